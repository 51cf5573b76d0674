/*
 * Marks which images of a list are selected, in a flag array supplied by the caller. The
 * constructor collects the images and sets every flag, FormShow derives the parameter lists and
 * fills the combo boxes from them, and OK turns the chosen indices into an ImageSelectionChoice
 * for ImageSelectionApply. Those indices have meaning only against the lists of the latest
 * FormShow, so boxes and lists must be refilled together.
 */
#include "seriesdesk/ui/TImageSelectionForm.h"

#include "pixstore/nImage.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// Leaves the first entry chosen, so a refill discards any earlier choice in that box.
void Fill(QComboBox *box, const std::vector<std::string> &items) {
  box->clear();
  for (const std::string &item : items)
    box->addItem(QString::fromStdString(item));
  box->setCurrentIndex(0);
}
} // namespace

TImageSelectionForm::TImageSelectionForm(QWidget *owner, ImageList *list, bool *flags)
    : QDialog(owner), selection(flags) {
  setObjectName("ImageSelectionForm");
  setWindowTitle("Image selection");
  resize(638, 253);
  if (list)
    for (int i = 0; i < list->Count(); ++i)
      images.push_back(list->getItem(i));
  // The caller's array needs one flag per image, in list order. All are set here, so a cancelled
  // dialog leaves every image selected.
  if (selection)
    std::fill(selection, selection + images.size(), true);

  auto *layout = new QHBoxLayout;
  auto *byPosition = new QGroupBox("Image selection", this);
  auto *positionGrid = new QGridLayout(byPosition);
  ComboBox1 = new QComboBox(byPosition);
  ComboBox1->setObjectName("ComboBox1");
  // The position becomes the step in BitBtn1Click, so the order matters: "10th" at index 9 gives
  // 10.
  ComboBox1->addItems({"All", "2nd", "3rd", "4th", "5th", "6th", "7th", "8th", "9th", "10th"});
  positionGrid->addWidget(new QLabel("Select every...", byPosition), 0, 0);
  positionGrid->addWidget(ComboBox1, 0, 1);
  positionGrid->addWidget(new QLabel("image", byPosition), 0, 2);
  OffsetSpinEdit = new QSpinBox(byPosition);
  OffsetSpinEdit->setObjectName("OffsetSpinEdit");
  OffsetSpinEdit->setToolTip("Max image range");
  // The size is cast before subtracting, as an unsigned 0 - 1 would wrap, and the outer max keeps
  // the range valid for zero or one image: both give 1 to 1.
  OffsetSpinEdit->setRange(1, std::max(1, static_cast<int>(images.size()) - 1));
  OffsetSpinEdit->setValue(1);
  positionGrid->addWidget(new QLabel("Starting at image #:", byPosition), 1, 0);
  positionGrid->addWidget(OffsetSpinEdit, 1, 1);
  layout->addWidget(byPosition);

  auto *byParameter = new QGroupBox("Parameter selection", this);
  auto *parameterGrid = new QGridLayout(byParameter);
  // Each label takes a grid row with its box in the row below, so callers pass rows 0 and 2 and
  // the boxes land in 1 and 3.
  auto combo = [byParameter, parameterGrid](const char *name, const char *label, int row, int column) {
    auto *box = new QComboBox(byParameter);
    box->setObjectName(name);
    parameterGrid->addWidget(new QLabel(label, byParameter), row, column);
    parameterGrid->addWidget(box, row + 1, column);
    return box;
  };
  EchoNoComboBox = combo("EchoNoComboBox", "Echo number", 0, 0);
  imTimeComboBox = combo("imTimeComboBox", "Image time", 0, 1);
  acqTimeComboBox = combo("acqTimeComboBox", "Acq. time", 0, 2);
  xPosComboBox = combo("xPosComboBox", "Image Position X", 2, 0);
  yPosComboBox = combo("yPosComboBox", "Image Position Y", 2, 1);
  zPosComboBox = combo("zPosComboBox", "Image Position Z", 2, 2);
  layout->addWidget(byParameter);

  auto *outer = new QVBoxLayout(this);
  outer->addLayout(layout);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  BitBtn1 = new QPushButton("OK", this);
  BitBtn1->setObjectName("BitBtn1");
  BitBtn1->setDefault(true);
  BitBtn2 = new QPushButton("Cancel", this);
  BitBtn2->setObjectName("BitBtn2");
  buttons->addWidget(BitBtn1);
  buttons->addWidget(BitBtn2);
  outer->addLayout(buttons);
  connect(BitBtn1, &QPushButton::clicked, this, &TImageSelectionForm::BitBtn1Click);
  connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

void TImageSelectionForm::showEvent(QShowEvent *event) {
  // Runs before the base handler so that the boxes are filled by the time the dialog appears.
  FormShow();
  QDialog::showEvent(event);
}

void TImageSelectionForm::FormShow() {
  lists = ImageSelectionParameterLists(images);
  Fill(EchoNoComboBox, lists.echo);
  Fill(imTimeComboBox, lists.imageTime);
  Fill(acqTimeComboBox, lists.acqTime);
  Fill(xPosComboBox, lists.x);
  Fill(yPosComboBox, lists.y);
  Fill(zPosComboBox, lists.z);
}

// The one place where the user's choices reach the caller's flags; Cancel goes straight to reject.
void TImageSelectionForm::BitBtn1Click() {
  ImageSelectionChoice choice;
  choice.every = ComboBox1->currentIndex() + 1; // "All" is every image, "2nd" every second
  choice.start = OffsetSpinEdit->value();
  choice.echo = EchoNoComboBox->currentIndex();
  choice.imageTime = imTimeComboBox->currentIndex();
  choice.acqTime = acqTimeComboBox->currentIndex();
  choice.x = xPosComboBox->currentIndex();
  choice.y = yPosComboBox->currentIndex();
  choice.z = zPosComboBox->currentIndex();
  ImageSelectionApply(images, lists, choice, selection);
  accept();
}
