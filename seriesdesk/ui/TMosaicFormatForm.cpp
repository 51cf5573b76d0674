/*
 * Asks the user to confirm the tile layout of mosaic images before they are split, and hands the
 * answer back through pointers into the caller's variables. The constructor shows the guessed
 * values in range-limited controls, OKButtonClick checks them and closes the dialog, and
 * QtSeriesDialogs::MosaicFormat runs the form modally and turns its result into a bool. The
 * pointed-to variables must outlive the form, since they are read at construction and written on
 * OK.
 */
#include "seriesdesk/ui/TMosaicFormatForm.h"

#include "parameters/ImageFormat.h"
#include "utilities/HelpSeriesdesk.h"
#include "utilities/MessageSink.h"
#include "utilities/ui/TIconManager.h"
#include "utilities/ui/TImageList.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace {} // namespace

// A nonzero check argument switches off the divisibility test in that direction. MosaicFormat
// passes its vertical offset for the rows and its horizontal offset for the columns.
TMosaicFormatForm::TMosaicFormatForm(QWidget *owner, int imageWidth, int imageHeight, int *r, int *c, int *f,
                                     int16_t *order, int skipRowsCheck, int skipColumnsCheck)
    : QDialog(owner), width(imageWidth), height(imageHeight), rows(r), columns(c), frames(f),
      sliceOrder(order), skipRows(skipRowsCheck != 0), skipColumns(skipColumnsCheck != 0) {
  setObjectName("MosaicFormatForm");
  setWindowTitle("Mosaic format description");
  resize(342, 250);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("Velmorane will now split the input mosaic images into single-frame\n"
                               "images. For this operation to be correct, the format of the current\n"
                               "dataset needs to be specified. \n\n"
                               "An initial guess has been made and shown below; please check\n"
                               "whether these settings are correct.",
                               this));
  auto *form = new QFormLayout;
  SliceOrderCombo = new QComboBox(this);
  SliceOrderCombo->addItems({"Ascending (head-feet)", "Descending (feet-head)", "Interleaved"});
  // The combo index is itself the stored slice order, so the entries must keep their sequence. A
  // value outside 0 to 2 is pulled to the nearest entry: 7 shows as Interleaved, -1 as Ascending.
  SliceOrderCombo->setCurrentIndex(std::clamp<int>(*sliceOrder, 0, 2));
  auto spin = [this](int lo, int hi, int value) {
    auto *s = new QSpinBox(this);
    // The range must be set before the value: a new QSpinBox ends at 99, so a guess of 200 frames
    // would be cut to 99. A guess beyond the range is clamped as well, 25 rows showing as 20.
    s->setRange(lo, hi);
    s->setValue(value);
    return s;
  };
  RowsEdit = spin(1, 20, *rows);
  ColsEdit = spin(1, 20, *columns);
  ImageCountEdit = spin(1, 1000, *frames);
  form->addRow("Slice order:", SliceOrderCombo);
  form->addRow("Rows:", RowsEdit);
  form->addRow("Colums:", ColsEdit);
  form->addRow("Frames per image:", ImageCountEdit);
  layout->addLayout(form);
  auto *buttons = new QHBoxLayout;
  auto *help = new QPushButton(TIconManager::Icon(32), "Help", this);
  auto *cancel = new QPushButton(TIconManager::Icon(7), "Cancel", this);
  auto *ok = new QPushButton(TIconManager::Icon(47), "OK", this);
  ok->setDefault(true);
  buttons->addWidget(help);
  buttons->addStretch();
  buttons->addWidget(cancel);
  buttons->addWidget(ok);
  layout->addLayout(buttons);
  connect(help, &QPushButton::clicked, this, [] { HelpSeriesdesk::getInstance()->displaySection(20, 83); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(ok, &QPushButton::clicked, this, &TMosaicFormatForm::OKButtonClick);
}

void TMosaicFormatForm::OKButtonClick() {
  accepted = false;
  const int c = ColsEdit->value(), r = RowsEdit->value(), f = ImageCountEdit->value();
  // The spin boxes start at 1, so the remainder is never taken by zero. With a width of 384, 6
  // columns pass at 64 pixels each, while 5 leave a remainder of 4 and are refused unless the
  // column check is skipped. A refusal returns without closing, so the user can correct the value.
  if (width % c != 0 && !skipColumns) {
    showGeneralMessage(itError, dtOK, "Velmorane", "Incorrect number of columns");
    return;
  }
  if (height % r != 0 && !skipRows) {
    showGeneralMessage(itError, dtOK, "Velmorane", "Incorrect number of rows");
    return;
  }
  *frames = f;
  *columns = c;
  *rows = r;
  // Tiles may stay empty, but there must be enough of them: 4 x 4 takes up to 16 frames, and 17
  // are refused.
  if (r * c < f) {
    showGeneralMessage(itError, dtOK, "Velmorane", "Number of frames can not be larger than Rows x Columns");
    return;
  }
  *sliceOrder = static_cast<int16_t>(SliceOrderCombo->currentIndex());
  ImageFormat &settings = *ImageFormat::GetInstance();
  // The warning does not stop the split: its answer is not read, and the dialog goes on to accept.
  if (settings.MosaicWarning) {
    showGeneralMessage(itWarning, dtOK, "Velmorane",
                       std::string("Some Mosaic images may have inconsistent geometry information, ") +
                           "which cause misregistration between the splitted series and series acquired " +
                           "within the same session.");
    settings.SaveToFile();
  }
  accepted = true;
  accept();
}

bool QtSeriesDialogs::MosaicFormat(QWidget *owner, int width, int height, int &rows, int &columns,
                                   int &frames, int16_t &sliceOrder, int verticalOffset,
                                   int horizontalOffset) {
  // exec blocks until the form closes, so the addresses of the reference arguments stay valid for
  // as long as the form uses them.
  TMosaicFormatForm dialog(owner, width, height, &rows, &columns, &frames, &sliceOrder, verticalOffset,
                           horizontalOffset);
  return dialog.exec() == QDialog::Accepted;
}
