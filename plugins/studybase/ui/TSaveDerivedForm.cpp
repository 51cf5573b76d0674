/*
 * Lays out the dialog for a new series at fixed pixel positions and passes its values through
 * pointers to the caller's variables. Both constructors store the pointers and call build, which
 * fills the controls from them; OKBitBtnClick is the only place that writes back. The options are
 * always present below OptionLine, and the fixed window height decides whether they can be seen.
 * The first showEvent closes the gap left by a hidden save-as-displayed box, and OptionButtonClick
 * slides the height between closed and open.
 */
#include "plugins/studybase/ui/TSaveDerivedForm.h"

#include "pixstore/WinDomainInterface.h"
#include "utilities/HelpSeriesdesk.h"
#include "utilities/ui/TGeneralDialogForm.h"
#include "utilities/ui/TIconManager.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QThread>

namespace {

// Strips every character up to and including the space from both ends, so tabs and line breaks go
// too; " CT\t" gives "CT" and a blank text gives "". The unsigned cast keeps UTF-8 bytes above 127
// from counting as negative and being stripped.
std::string Trimmed(const std::string &s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ')
    ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ')
    --e;
  return s.substr(b, e - b);
}

// Positions a control; a width or height left at -1 takes the size that fits its content. Text and
// font must therefore be set before the call, as with the bold TextLabel.
template <class W> W *Place(W *w, int x, int y, int width = -1, int height = -1) {
  w->adjustSize();
  w->setGeometry(x, y, width > 0 ? width : w->width(), height > 0 ? height : w->height());
  return w;
}

// Plain icons of the buttons.
constexpr int kIconOK = 47, kIconCancel = 7, kIconHelp = 32, kIconClosed = 2, kIconOpen = 5;
// The widest controls end at x = 348 (109 + 239 for the description), which leaves the same margin
// of 8 as on the left.
constexpr int kDesignWidth = 356;

} // namespace

// Returns a reference to one value shared by all dialogs, so a caller can assign to it; 0 makes
// the slide run without waiting.
int &TSaveDerivedForm::SlideDelay() {
  static int delay = 60;
  return delay;
}

// The pointers are kept until OK, so the variables must outlive the dialog. When the choice is not
// offered, the hidden box stays unchecked and OK writes false to saveAsDisplayed.
TSaveDerivedForm::TSaveDerivedForm(QWidget *owner, const QString &patientName, WinDomainInterface *domain,
                                   std::string *description, int *seriesNumber, int *imageNumber,
                                   bool *saveAsDisplayed)
    : QDialog(owner), fSeriesNumber(seriesNumber), fImageNumber(imageNumber),
      fSaveAsDisplayed(saveAsDisplayed), fDescription(description) {
  const bool offered = domain && (domain->getActivePaletteType() != 0 || domain->getZoomOn());
  build(patientName, offered);
}

TSaveDerivedForm::TSaveDerivedForm(QWidget *owner, const QString &patientName, std::string *description,
                                   int *seriesNumber, int *imageNumber)
    : QDialog(owner), fSeriesNumber(seriesNumber), fImageNumber(imageNumber), fSaveAsDisplayed(nullptr),
      fDescription(description) {
  build(patientName, false);
}

TSaveDerivedForm::~TSaveDerivedForm() = default;

// The first pixel row below the control, used as the window height that just includes it.
int TSaveDerivedForm::bottom(const QWidget *w) { return w->y() + w->height(); }

void TSaveDerivedForm::build(const QString &patientName, bool withChoice) {
  setWindowTitle("Create new DICOM series");
  Label1 = Place(new QLabel("Patients name: ", this), 8, 11);
  PNLabel = Place(new QLabel(patientName, this), 109, 11);
  Label6 = Place(new QLabel("Series description:", this), 8, 33);
  SerDescEdit = Place(new QLineEdit(this), 109, 30, 239);
  TextLabel = new QLabel("Save new series to database?", this);
  QFont bold = TextLabel->font();
  bold.setBold(true);
  TextLabel->setFont(bold);
  Place(TextLabel, 8, 69);
  SaveAsRGBBox = Place(new QCheckBox("Save images as displayed on screen.", this), 8, 107);
  WarningLabel =
      Place(new QLabel("WARNING!\r\nImages will be saved as Secondary Capture images,\r\nand quantitative "
                       "information contained in the pixel-data\r\nmay be lost.",
                       this),
            8, 138);
  WarningLabel->setVisible(false);
  OptionButton = Place(new QPushButton("Options", this), 8, 216, 75, 25);
  OptionButton->setLayoutDirection(Qt::RightToLeft); // the glyph on the right
  HelpButton = Place(new QPushButton("Help", this), 111, 216, 75, 25);
  CancelBitBtn = Place(new QPushButton("Cancel", this), 192, 216, 75, 25);
  OKBitBtn = Place(new QPushButton("OK", this), 273, 216, 75, 25);
  OptionLine = new QFrame(this);
  OptionLine->setFrameShape(QFrame::HLine);
  OptionLine->setFrameShadow(QFrame::Raised);
  OptionLine->setGeometry(8, 264, 340, 2);
  Label2 = Place(new QLabel("New Series number:", this), 8, 289);
  SeriesNumberEdit = new QSpinBox(this);
  SeriesNumberEdit->setRange(1, 9999);
  Place(SeriesNumberEdit, 109, 283, 65);
  Label3 = new QLabel("NB: the series number should be unique for the study", this);
  Label3->setWordWrap(true);
  Place(Label3, 184, 286, 164, 30);
  Label4 = Place(new QLabel("New Image number:", this), 8, 325);
  ImageNumberEdit = new QSpinBox(this);
  ImageNumberEdit->setRange(1, 9999);
  Place(ImageNumberEdit, 109, 322, 65);
  Label5 = new QLabel("Image number for first image in new series", this);
  Label5->setWordWrap(true);
  Place(Label5, 185, 322, 163, 30);
  CompressionLabel = Place(new QLabel("Compression:", this), 8, 372);
  CompressionCombo = new QComboBox(this);
  // The caller gets the chosen index and not the text, so the order of these entries is part of
  // the result.
  CompressionCombo->addItems({"None", "JPEG - Lossless", "JPEG - Lossy", "RLE"});
  CompressionCombo->setCurrentIndex(0);
  Place(CompressionCombo, 109, 369, 145);

  SaveAsRGBBox->setVisible(withChoice);
  PNLabel->setText(patientName);
  // The spin box clamps the caller's number to 1..9999: 0 shows as 1 and 12000 as 9999, and OK
  // then writes the clamped number back. A null pointer starts at 1.
  SeriesNumberEdit->setValue(fSeriesNumber ? *fSeriesNumber : 1);
  ImageNumberEdit->setValue(fImageNumber ? *fImageNumber : 1);
  SerDescEdit->setText(QString::fromStdString(fDescription ? *fDescription : std::string()));

  TIconManager::SetGlyph(OKBitBtn, kIconOK);
  TIconManager::SetGlyph(CancelBitBtn, kIconCancel);
  TIconManager::SetGlyph(HelpButton, kIconHelp);
  TIconManager::SetGlyph(OptionButton, kIconClosed);
  OKBitBtn->setDefault(true);

  connect(OKBitBtn, &QPushButton::clicked, this, &TSaveDerivedForm::OKBitBtnClick);
  connect(CancelBitBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(HelpButton, &QPushButton::clicked, this, &TSaveDerivedForm::HelpButtonClick);
  connect(OptionButton, &QPushButton::clicked, this, &TSaveDerivedForm::OptionButtonClick);
  connect(SaveAsRGBBox, &QCheckBox::toggled, this, &TSaveDerivedForm::SaveAsRGBCheckedUpdate);
  // F1 opens the same help as the button, wherever the focus is in the dialog.
  auto *help = new QAction("Help", this);
  help->setShortcut(Qt::Key_F1);
  help->setShortcutContext(Qt::WindowShortcut);
  addAction(help);
  connect(help, &QAction::triggered, this, &TSaveDerivedForm::HelpButtonClick);

  // Starts closed: the line ends at 264 + 2 = 266, and everything placed lower is cut off.
  setClientHeight(bottom(OptionLine));
}

// A fixed size also keeps the user from resizing the window and uncovering the options by hand.
void TSaveDerivedForm::setClientHeight(int height) { setFixedSize(kDesignWidth, height); }

void TSaveDerivedForm::showEvent(QShowEvent *event) {
  // Showing the dialog again must not move the controls a second time.
  if (!fLaidOut) {
    fLaidOut = true;
    // isHidden tells whether the box itself was hidden, whereas isVisible would also depend on the
    // dialog being on screen.
    if (SaveAsRGBBox->isHidden()) {
      // The distance is 216 - 107 = 109, so the buttons take the place of the box and its warning.
      // OptionLine moves from 264 to 155 and the closed height drops from 266 to 157.
      const int up = OptionButton->y() - SaveAsRGBBox->y();
      for (QWidget *w : std::initializer_list<QWidget *>{
               OptionButton, HelpButton, OKBitBtn, CancelBitBtn, OptionLine, Label2, Label3, Label4, Label5,
               CompressionLabel, SeriesNumberEdit, ImageNumberEdit, CompressionCombo})
        w->move(w->x(), w->y() - up);
      setClientHeight(bottom(OptionLine));
    }
  }
  QDialog::showEvent(event);
}

void TSaveDerivedForm::OptionButtonClick() {
  // Both heights come from the current positions, so they hold whether or not showEvent has moved
  // the controls up.
  const int open = bottom(CompressionCombo) + 16, closed = bottom(OptionLine);
  const int step = (open - closed) / 8;
  const bool opening = !fOptionsOpen;
  fOptionsOpen = opening;
  for (int i = 0; i < 8; ++i) {
    setClientHeight(height() + (opening ? step : -step));
    // Paints at once, because the loop does not return to the event loop between steps.
    repaint();
    if (SlideDelay() > 0)
      QThread::msleep(static_cast<unsigned long>(SlideDelay()));
  }
  // Makes up for the integer division. With a combo box 21 high, open is 369 + 21 + 16 = 406 and
  // closed 266; eight steps of 17 cover 136 of the 140, and this sets the last 4.
  setClientHeight(opening ? open : closed);
  TIconManager::SetGlyph(OptionButton, opening ? kIconOpen : kIconClosed);
}

void TSaveDerivedForm::SaveAsRGBCheckedUpdate() {
  if (SaveAsRGBBox->isVisible())
    SaveAsRGBBox->setEnabled(true);
  WarningLabel->setVisible(SaveAsRGBBox->isChecked());
}

// Checks the description before anything is written, so a refused OK leaves all the caller's
// variables untouched. Null pointers are skipped, and the description is stored trimmed.
void TSaveDerivedForm::OKBitBtnClick() {
  const std::string text = Trimmed(SerDescEdit->text().toStdString());
  if (text.empty()) {
    TGeneralDialogForm message(nullptr, itWarning, dtOK, "Velmorane - DICOM db",
                               "Series description can not be empty.");
    return; // the dialog stays open
  }
  if (fSaveAsDisplayed)
    *fSaveAsDisplayed = SaveAsRGBBox->isChecked();
  if (fSeriesNumber)
    *fSeriesNumber = SeriesNumberEdit->value();
  if (fImageNumber)
    *fImageNumber = ImageNumberEdit->value();
  if (fDescription)
    *fDescription = text;
  accept();
}

void TSaveDerivedForm::HelpButtonClick() { HelpSeriesdesk::getInstance()->displaySection(20, 81); }
