// The image window's tool windows and editors offscreen: the pixel editor
// and the threshold segmentation dialog reached through the domain's modes.

#include "app/tests/AppTestSupport.h"
#include "app/ui/TBaseWin.h"
#include "app/ui/TSegmentForm.h"
#include "app/ui/TWinLWForm.h"
#include "app/ui/tests/ShownImageWindow.h"
#include "parameters/GeneralAttrib.h"
#include "pixstore/TPaletteManager.h"
#include "utilities/ui/tests/UiTestEnv.h"
#include "voxelpaint/ui/TPixelEditForm.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class ImageWindowTools : public ::testing::Test {
protected:
  void SetUp() override {
    TPaletteManager::GetInstance()->SetPaletteDirectory(VELM_PALETTE_DIR);
    TPaletteManager::GetInstance()->UpdateDefaultUnderlayPalette(0, 255);
    GeneralAttrib::GetInstance()->ctWindowPreset = 0;
  }
  // A shown image window over n ramp images of w x w pixels.
  static TMainWin *Window(int n = 1, int w = 64) {
    return ShownImageWindow(n, w, [w](int p, int i) { return static_cast<int16_t>((p % w) * 4 + i); });
  }
  static void Settle() {
    for (int i = 0; i < 3; ++i) {
      QApplication::processEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
  static int16_t Mask(nImage *im, int x, int y) {
    if (!im->overlays || im->overlays->empty() || !(*im->overlays)[0]->values)
      return -1;
    return (*im->overlays)[0]->values[y * im->width + x];
  }
};

TEST_F(ImageWindowTools, PixelEditorComesWithTheModeAndPaintsUnderTheMouse) {
  MessageCatcher answers; // the closing question answered No
  TMainWin *win = Window();
  WinDomain *d = win->getDomain();
  d->setPixelEditorMode(true);
  QPointer<TPixelEditForm> editor = win->getPixEditDlg();
  ASSERT_TRUE(editor);
  EXPECT_TRUE(editor->isVisible());
  EXPECT_EQ(editor->windowTitle(), "Image segmentation and masking");

  // 64 pixels shown on 256: window (128, 128) is pixel (32, 32); brush 5 paints 5 x 5.
  nImage *im = d->currentImage;
  win->Image1MouseDown(Qt::LeftButton, Qt::NoModifier, false, 128, 128);
  EXPECT_NE(Mask(im, 32, 32), 0);
  EXPECT_NE(Mask(im, 34, 34), 0);
  EXPECT_EQ(Mask(im, 35, 35), 0);
  win->Image1MouseMove(Qt::NoModifier, 200, 128);
  EXPECT_NE(Mask(im, 50, 32), 0) << "the drag paints on";
  win->Image1MouseUp(Qt::LeftButton, Qt::NoModifier, 200, 128);
  // A double click paints too, and duplicates nothing.
  win->Image1MouseDown(Qt::LeftButton, Qt::NoModifier, true, 40, 40);
  win->Image1MouseUp(Qt::LeftButton, Qt::NoModifier, 40, 40);
  EXPECT_NE(Mask(im, 10, 10), 0);
  EXPECT_EQ(d->getImageCount(), 1);
  // Ctrl erases in the add mode.
  win->Image1MouseDown(Qt::LeftButton, Qt::ControlModifier, false, 128, 128);
  win->Image1MouseUp(Qt::LeftButton, Qt::ControlModifier, 128, 128);
  EXPECT_EQ(Mask(im, 32, 32), 0);

  // The mode off takes the editor away.
  d->setPixelEditorMode(false);
  EXPECT_EQ(win->getPixEditDlg(), nullptr);
  Settle();
  EXPECT_TRUE(editor.isNull());

  // Closing the editor switches the mode off; the question keeps the mask.
  d->setPixelEditorMode(true);
  editor = win->getPixEditDlg();
  ASSERT_TRUE(editor);
  answers.texts.clear();
  editor->close();
  Settle();
  EXPECT_TRUE(editor.isNull());
  EXPECT_FALSE(d->pixelEditorOn);
  EXPECT_EQ(win->getPixEditDlg(), nullptr);
  ASSERT_FALSE(answers.texts.empty());
  EXPECT_NE(answers.texts.front().find("Do you want to remove the mask overlay"), std::string::npos);
  EXPECT_NE(Mask(im, 10, 10), 0);

  // A window that goes while its editor is open takes the editor first.
  d->setPixelEditorMode(true);
  editor = win->getPixEditDlg();
  delete win;
  EXPECT_TRUE(editor.isNull());
}

TEST_F(ImageWindowTools, SegmentationModeOpensTheThresholdDialogOnce) {
  TMainWin *win = Window(2);
  WinDomain *d = win->getDomain();
  d->setSegment(true);
  QPointer<TSegmentForm> dialog = win->getSegmentDialog();
  ASSERT_TRUE(dialog);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->windowTitle(), "ROI from Greyscale Segmentation");
  d->setSegment(true);
  EXPECT_EQ(win->getSegmentDialog(), dialog.data()) << "one dialog per window";

  // Its pixels reach the domain through the window.
  dialog->MinEdit->setValue(100);
  dialog->MaxEdit->setValue(150);
  dialog->UpdateSegment();
  TPointList *pixels = win->getSegmentDialogPixels(false);
  ASSERT_TRUE(pixels);
  EXPECT_EQ(pixels->Count(), 13 * 64) << "columns 25 to 37 hold 100 to 148";
  EXPECT_TRUE(d->segmentPixelsShown);

  // Closing it tells the window and the domain.
  dialog->close();
  Settle();
  EXPECT_TRUE(dialog.isNull());
  EXPECT_EQ(win->getSegmentDialog(), nullptr);
  EXPECT_EQ(win->getSegmentDialogPixels(false), nullptr);
  EXPECT_FALSE(d->segmentPixelsShown);

  // The mode off closes an open dialog.
  d->setSegment(true);
  dialog = win->getSegmentDialog();
  ASSERT_TRUE(dialog);
  d->setSegment(false);
  Settle();
  EXPECT_TRUE(dialog.isNull());
  delete win;
}

TEST_F(ImageWindowTools, EnterInTheLevelWidthDialogAppliesTheTypedValue) {
  TMainWin *win = Window();
  win->DoChangeWinLW();
  QPointer<TWinLWForm> dialog = win->winLWForm.data();
  ASSERT_TRUE(dialog);
  nImage *im = win->getDomain()->currentImage;
  dialog->activateWindow();
  dialog->LevelLMDSpinEdit->setFocus();
  dialog->LevelLMDSpinEdit->selectAll();
  QTest::keyClicks(dialog->LevelLMDSpinEdit, "90");
  QTest::keyClick(dialog->LevelLMDSpinEdit, Qt::Key_Return);
  EXPECT_EQ(im->windowLevel, 90) << "applied, not reset";
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_DOUBLE_EQ(dialog->LevelLMDSpinEdit->value(), 90.0);
  dialog->WidthLMDSpinEdit->setFocus();
  dialog->WidthLMDSpinEdit->selectAll();
  QTest::keyClicks(dialog->WidthLMDSpinEdit, "40");
  QTest::keyClick(dialog->WidthLMDSpinEdit, Qt::Key_Enter);
  EXPECT_EQ(im->windowWidth, 40);
  EXPECT_EQ(im->windowLevel, 90);
  delete win;
}

} // namespace
