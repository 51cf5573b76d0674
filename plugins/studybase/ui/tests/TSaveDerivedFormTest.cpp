// The "Create new DICOM series" dialog on the offscreen platform: the
// refused empty description, values handed back, the options area, the
// layout without the save-as-displayed choice, and the host's pictures.

#include "plugins/studybase/ui/TSaveDerivedForm.h"
#include "io/TBitmap.h"
#include "pixstore/tests/StubWinDomain.h"
#include "plugins/studybase/ui/TSaveDialogHost.h"
#include "utilities/ui/TGeneralDialogForm.h"
#include "utilities/ui/tests/UiTestEnv.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <gtest/gtest.h>

namespace {

// The dialog gets pointers to these members, so each test has its own set, and 20, 1 and false are
// the values to find again where nothing may be written.
struct Values {
  std::string description = "T2 (SC)";
  int series = 20, image = 1;
  bool asDisplayed = false;
};

// Zoom being on is what brings up the save-as-displayed choice; the unzoomed stub further down
// does not get it. The picture belongs to the window, callers get only a pointer to it, and its
// pixels are undefined until a test fills them.
class ZoomedWindow : public StubWinDomain {
public:
  bool getZoomOn() override { return true; }
  QImage *getImagePictureBitmap() override { return &picture; }
  QImage picture = QImage(4, 3, QImage::Format_RGB32);
};

} // namespace

TEST(SaveDerivedForm, BlankDescriptionIsRefusedAndTheValueTrimmed) {
  TSaveDerivedForm::SlideDelay() = 0;
  Values v;
  TSaveDerivedForm form(nullptr, "DOE^JANE", &v.description, &v.series, &v.image);
  form.show();
  EXPECT_EQ(form.windowTitle(), "Create new DICOM series");
  EXPECT_EQ(form.PNLabel->text(), "DOE^JANE");
  EXPECT_EQ(form.SeriesNumberEdit->value(), 20);
  std::vector<std::string> shown;
  // The message box is answered from inside the click on OK, so the hook must be in place before
  // it. It refers to the local `shown` and is therefore cleared right after the click.
  TGeneralDialogForm::ModalHook() = [&](TGeneralDialogForm &d) {
    shown.push_back(d.headline->text().toStdString() + "|" + d.information->text().toStdString());
    d.OKBtnClick();
  };
  form.SerDescEdit->setText("   ");
  form.OKBitBtn->click();
  TGeneralDialogForm::ModalHook() = nullptr;
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], "Velmorane - DICOM db|Series description can not be empty.");
  EXPECT_TRUE(form.isVisible());
  // 0 is also QDialog::Rejected, so it is the visible form that shows the dialog is still open.
  // The description keeps its old text, as the blanks are refused before anything is handed back.
  EXPECT_EQ(form.result(), 0);
  EXPECT_EQ(v.description, "T2 (SC)");

  form.SerDescEdit->setText("  Flow map  ");
  form.SeriesNumberEdit->setValue(31);
  form.ImageNumberEdit->setValue(4);
  form.OKBitBtn->click();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  // Blanks are cut at both ends only; the one between the words stays.
  EXPECT_EQ(v.description, "Flow map");
  EXPECT_EQ(v.series, 31);
  EXPECT_EQ(v.image, 4);
}

// All four controls are changed before Cancel, so a value written while editing, and not on OK,
// would show up here.
TEST(SaveDerivedForm, CancelLeavesTheFourValues) {
  Values v;
  ZoomedWindow w;
  TSaveDerivedForm form(nullptr, "X", &w, &v.description, &v.series, &v.image, &v.asDisplayed);
  form.show();
  form.SerDescEdit->setText("other");
  form.SeriesNumberEdit->setValue(99);
  form.ImageNumberEdit->setValue(9);
  form.SaveAsRGBBox->setChecked(true);
  form.CancelBitBtn->click();
  EXPECT_EQ(form.result(), QDialog::Rejected);
  EXPECT_EQ(v.description, "T2 (SC)");
  EXPECT_EQ(v.series, 20);
  EXPECT_EQ(v.image, 1);
  EXPECT_FALSE(v.asDisplayed);
}

TEST(SaveDerivedForm, TheChoiceShowsItsWarningAndIsHandedBack) {
  Values v;
  ZoomedWindow w;
  TSaveDerivedForm form(nullptr, "X", &w, &v.description, &v.series, &v.image, &v.asDisplayed);
  form.show();
  EXPECT_TRUE(form.SaveAsRGBBox->isVisible());
  // The position with the choice shown. The next test subtracts 109 from it for the layout without
  // the choice.
  EXPECT_EQ(form.OptionButton->y(), 216);
  EXPECT_FALSE(form.WarningLabel->isVisible());
  form.SaveAsRGBBox->setChecked(true);
  EXPECT_TRUE(form.WarningLabel->isVisible());
  form.SaveAsRGBBox->setChecked(false);
  EXPECT_FALSE(form.WarningLabel->isVisible());
  form.SaveAsRGBBox->setChecked(true);
  form.OKBitBtn->click();
  EXPECT_TRUE(v.asDisplayed);
}

TEST(SaveDerivedForm, HiddenChoiceMovesEverythingUpAndOptionsSlide) {
  // Without a delay the slide is finished when click() returns, so the height can be checked on
  // the next line.
  TSaveDerivedForm::SlideDelay() = 0;
  Values v;
  StubWinDomain plain; // grey and not zoomed: no choice
  TSaveDerivedForm form(nullptr, "X", &plain, &v.description, &v.series, &v.image, &v.asDisplayed);
  form.show();
  EXPECT_FALSE(form.SaveAsRGBBox->isVisible());
  // The whole row of buttons moves by the same distance, here from 216 to 107; the option line
  // goes from 264 to 155 and the compression box from 369 to 260.
  for (QWidget *w :
       std::initializer_list<QWidget *>{form.OptionButton, form.HelpButton, form.CancelBitBtn, form.OKBitBtn})
    EXPECT_EQ(w->y(), 216 - 109);
  EXPECT_EQ(form.OptionLine->y(), 264 - 109);
  EXPECT_EQ(form.CompressionCombo->y(), 369 - 109);
  const int closed = form.height();
  // Closed, the form ends at the lower edge of the option line, which hides the compression box
  // below it. Open, it reaches 16 pixels past that box.
  EXPECT_EQ(closed, form.OptionLine->y() + form.OptionLine->height());
  form.OptionButton->click();
  EXPECT_TRUE(form.getOptionsOpen());
  EXPECT_EQ(form.height(), form.CompressionCombo->y() + form.CompressionCombo->height() + 16);
  form.OptionButton->click();
  EXPECT_EQ(form.height(), closed);
  EXPECT_EQ(form.CompressionCombo->count(), 4);
  EXPECT_EQ(form.CompressionCombo->itemText(2), "JPEG - Lossy");
  EXPECT_EQ(form.CompressionCombo->currentIndex(), 0);
}

TEST(SaveDialogHost, PicturesAndTextAsPlainBitmaps) {
  ZoomedWindow w;
  // Three different values, so that a swapped channel order shows: blue 10 comes first in the row
  // and red 30 third.
  w.picture.fill(QColor(30, 20, 10));
  TSaveDialogHost host;
  TBitmap out;
  ASSERT_TRUE(host.GetPicture(&w, TSaveHost::pcImage, out));
  EXPECT_EQ(out.Width(), 4);
  EXPECT_EQ(out.Height(), 3);
  EXPECT_EQ(out.ScanLine(2)[0], 10); // blue first
  EXPECT_EQ(out.ScanLine(2)[2], 30);
  EXPECT_FALSE(host.GetPicture(&w, TSaveHost::pcColourPalette, out));
  TBitmap canvas;
  canvas.SetSize(60, 30, TBitmap::pf24bit);
  host.DrawText(canvas, 2, 2, "100.0 ");
  int white = 0;
  // With three bytes a pixel, 3 * x is the first byte of pixel x, and each comparison adds 0 or 1.
  // The glyphs depend on the font, so only a lower bound is checked.
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 60; ++x)
      white += canvas.ScanLine(y)[3 * x] > 128;
  EXPECT_GT(white, 5);
  EXPECT_GT(host.TextHeight("dummy"), 5);
}

TEST(SaveDialogHost, QuestionsAndTheDialogAnswerThroughTheRealWindows) {
  TSaveDerivedForm::SlideDelay() = 0;
  TSaveDialogHost host;
  TGeneralDialogForm::ModalHook() = [](TGeneralDialogForm &d) { d.CancelBtnClick(); };
  EXPECT_EQ(host.Ask(TSaveHost::icWarning, TSaveHost::dtOKCancel, "Velm - WARNING", "text"),
            TSaveHost::btCancel);
  TGeneralDialogForm::ModalHook() = nullptr;

  std::string description = "T2";
  // -1 is not an index of the compression box, so the 3 found later must have been written by the
  // dialog.
  int series = 20, image = 1, compression = -1;
  // Queued before SaveDialog, which returns only when its modal form is closed. The function runs
  // inside that form's event loop and reaches it as the active modal widget.
  uitest::WhenIdle([] {
    auto *form = qobject_cast<TSaveDerivedForm *>(QApplication::activeModalWidget());
    ASSERT_NE(form, nullptr);
    form->CompressionCombo->setCurrentIndex(3);
    form->SerDescEdit->setText(" T2 (ROI) ");
    form->OKBitBtn->click();
  });
  ASSERT_TRUE(host.SaveDialog("DOE", nullptr, description, series, image, nullptr, compression));
  EXPECT_EQ(compression, 3);
  EXPECT_EQ(description, "T2 (ROI)");
  uitest::WhenIdle([] {
    auto *form = qobject_cast<TSaveDerivedForm *>(QApplication::activeModalWidget());
    ASSERT_NE(form, nullptr);
    form->CancelBitBtn->click();
  });
  // Set back from the 3 of the first dialog, so that the check after Cancel shows that nothing was
  // written.
  compression = -1;
  EXPECT_FALSE(host.SaveDialog("DOE", nullptr, description, series, image, nullptr, compression));
  EXPECT_EQ(compression, -1);
}
