// The image windows offscreen: the shown picture against the renderer's own,
// size snapping, labels, the measuring line, closing, F4 and Escape, and the
// level/width, zoom, overlay settings and rescale dialogs.

#include "app/tests/AppTestSupport.h"
#include "app/ui/TBaseWin.h"
#include "app/ui/TOverlaySettingsForm.h"
#include "app/ui/TPixelRescaleForm.h"
#include "app/ui/TWinLWForm.h"
#include "app/ui/TZoomForm.h"
#include "app/ui/tests/ShownImageWindow.h"
#include "app/view/LineProfile.h"
#include "parameters/GeneralAttrib.h"
#include "parameters/GeneralSettings.h"
#include "pixstore/TPaletteManager.h"
#include "regionkit/ui/TRoiIntensityForm.h"
#include "utilities/ui/TImageList.h"
#include "utilities/ui/TMovieForm.h"
#include "utilities/ui/tests/UiTestEnv.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QDrag>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>

#include <gtest/gtest.h>

#include <array>
#include <memory>

namespace {

// Fixture for the window tests. The palette manager and GeneralAttrib are singletons that outlive
// a test, so each test starts by putting the palette range and the CT preset back to known values.
class ImageWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    TPaletteManager::GetInstance()->UpdateDefaultUnderlayPalette(0, 255);
    GeneralAttrib::GetInstance()->ctWindowPreset = 0;
  }
  // A shown main window over n ramp images of w x w pixels.
  TMainWin *Window(int n = 1, int w = 64) {
    // Values run from 0 to 254 and wrap: p = 37 with i = 0 gives 259 % 255 = 4. Each step of i
    // adds 13, so neighbouring images differ.
    return ShownImageWindow(n, w, [](int p, int i) { return static_cast<int16_t>((p * 7 + i * 13) % 255); });
  }
};

TEST_F(ImageWindowTest, ShowsTheRenderersPicturePixelForPixel) {
  QPointer<TMainWin> win = Window();
  const QImage shown = win->Image1->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QImage own = win->PictureImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(shown.size(), QSize(256, 256));
  ASSERT_EQ(own.size(), shown.size());
  // Differences are counted so that a mismatch gives one failure, not up to 65536. The later check
  // of two unequal pixels keeps a pair of blank pictures from passing.
  int differing = 0;
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x)
      differing += shown.pixel(x, y) != own.pixel(x, y);
  EXPECT_EQ(differing, 0);
  EXPECT_NE(own.pixel(10, 10), own.pixel(20, 10)) << "the picture is not uniform";
  delete win;
}

TEST_F(ImageWindowTest, ImageAreaSnapsBackToMultiplesOf256) {
  TMainWin *win = Window();
  EXPECT_EQ(win->ImageAreaSize(), QSize(256, 256));
  // 37 extra pixels across and 5 down make no full step of 256, so the area must return to 256 x
  // 256 once the events have run.
  win->resize(win->width() + 37, win->height() + 5);
  QApplication::processEvents();
  EXPECT_EQ(win->ImageAreaSize(), QSize(256, 256));
  win->ChangeImSize(Size512);
  QApplication::processEvents();
  EXPECT_EQ(win->ImageAreaSize(), QSize(512, 512));
  EXPECT_EQ(win->Picture().width, 512);
  delete win;
}

TEST_F(ImageWindowTest, LabelsAndTheMeasuringLine) {
  TMainWin *win = Window();
  nImage *im = win->getDomain()->currentImage;
  im->windowLevel = 300;
  im->windowWidth = 600;
  // A scale other than 1 adds the scaled pair in brackets: 300 * 0.5 = 150.0 and 600 * 0.5 =
  // 300.0. At 1 the bracket is left out.
  im->pixelScale = 0.5f;
  win->SetColorBarMaxLabel();
  EXPECT_EQ(win->ColorBarMaxLabel->text().toStdString(), " L/W: 300/600 (150.0/300.0) ");
  im->pixelScale = 1.0f;
  win->SetColorBarMaxLabel();
  EXPECT_EQ(win->ColorBarMaxLabel->text().toStdString(), " L/W: 300/600 ");

  win->getDomain()->setMeasureDistance(true);
  win->Image1MouseDown(Qt::LeftButton, Qt::NoModifier, false, 40, 40);
  win->Image1MouseUp(Qt::LeftButton, Qt::NoModifier, 40, 40);
  EXPECT_EQ(win->getDomain()->getStatusText(), "Distance:   0.0 pixels ");
  // The 64 pixel image is shown at 256, four screen pixels to one image pixel, so a drag of 128
  // measures 32.
  win->Image1MouseDown(Qt::LeftButton, Qt::NoModifier, false, 0, 0);
  win->Image1MouseUp(Qt::LeftButton, Qt::NoModifier, 0, 128);
  EXPECT_EQ(win->getDomain()->getStatusText(), "Distance:  32.0 pixels ") << "64 pixels on 256";
  EXPECT_EQ(Renderer::GetPixel(win->Picture(), 0, 64), 0xFF0000u) << "the line is drawn";

  // Oblong pixels: 0.5 mm along a row, 2 mm down a column.
  im->pixelSpacingKnown = true;
  // The same 128 pixel drag is 32 * 0.5 = 16.0 across and 32 * 2 = 64.0 down; swapping the two
  // spacings would fail both checks.
  im->GetImageParameters()->pixelSpacingRow = 0.5f;
  im->GetImageParameters()->pixelSpacingColumn = 2.0f;
  win->Image1MouseDown(Qt::LeftButton, Qt::NoModifier, false, 0, 0);
  win->Image1MouseUp(Qt::LeftButton, Qt::NoModifier, 128, 0);
  EXPECT_EQ(win->getDomain()->getStatusText(), "Distance:  16.0 mm ") << "32 pixels along a row";
  win->Image1MouseDown(Qt::LeftButton, Qt::NoModifier, false, 0, 0);
  win->Image1MouseUp(Qt::LeftButton, Qt::NoModifier, 0, 128);
  EXPECT_EQ(win->getDomain()->getStatusText(), "Distance:  64.0 mm ") << "32 pixels down a column";
  delete win;
}

TEST_F(ImageWindowTest, DeletingTheOnlyImageClosesTheWindow) {
  QPointer<TMainWin> two = Window(2);
  two->DoDeleteImage();
  QApplication::processEvents();
  EXPECT_FALSE(two.isNull());
  EXPECT_EQ(two->getDomain()->getImageCount(), 1);
  delete two;
  QPointer<TMainWin> win = Window(1);
  win->DoDeleteImage();
  // processEvents does not by itself carry out a deferred delete here, so those events are sent
  // explicitly. Five rounds bound the wait, and the QPointer ends the loop as soon as the window
  // is gone.
  for (int i = 0; i < 5 && win; ++i) {
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  EXPECT_TRUE(win.isNull());
}

TEST_F(ImageWindowTest, F4AppliesPreset3ToTheActiveWindowOnly) {
  TMainWin *a = Window(), *b = Window();
  GeneralSettings::GetInstance()->winLW[3] = {200, 400, "Preset #4"};
  b->Image1MouseDown(Qt::RightButton, Qt::NoModifier, false, 1, 1); // b has the user's attention
  QKeyEvent f4(QEvent::KeyPress, Qt::Key_F4, Qt::ControlModifier);
  // The key goes to a although b was clicked last. The preset must follow the last click, so b
  // takes level 200 and a keeps 127; the return value is of no interest.
  const bool delivered = QApplication::sendEvent(a, &f4);
  (void)delivered;
  EXPECT_EQ(b->getDomain()->currentImage->windowLevel, 200);
  EXPECT_EQ(a->getDomain()->currentImage->windowLevel, 127);
  EXPECT_TRUE(a->isVisible()) << "F4 never closes a window";
  delete a;
  delete b;
}

// Counts the keys a widget receives.
class KeyCounter : public QObject {
public:
  int keys = 0;
  // Returning false passes the event on, so the counter watches without swallowing keys.
  bool eventFilter(QObject *, QEvent *e) override {
    keys += e->type() == QEvent::KeyPress;
    return false;
  }
};

TEST_F(ImageWindowTest, EscapePollingTakesNoKeystroke) {
  TMainWin *win = Window();
  KeyCounter counter;
  win->installEventFilter(&counter);
  // The keys are posted, not sent, so they are still queued when ESC_pressed polls. The A ahead of
  // Escape shows that other keys survive the poll too.
  QCoreApplication::postEvent(win, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a"));
  QCoreApplication::postEvent(win, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
  EXPECT_TRUE(win->ESC_pressed());
  EXPECT_FALSE(win->ESC_pressed()) << "one press answers once";
  EXPECT_EQ(counter.keys, 2) << "both keys still reached the window";
  win->removeEventFilter(&counter);
  delete win;
}

TEST_F(ImageWindowTest, LevelWidthDialog) {
  TMainWin *win = Window();
  nImage *im = win->getDomain()->currentImage;
  // A flat image, both extremes at 40, must still give the spin boxes a usable step; 10 with four
  // decimals is expected.
  im->imageMin = im->imageMax = 40;
  auto *dlg = new TWinLWForm(win, &win->getDomain()->currentImage);
  EXPECT_FLOAT_EQ(dlg->step, 10.0f);
  EXPECT_EQ(dlg->decimals, 4);
  float s = 0.5f;
  EXPECT_EQ(TWinLWForm::DecimalsFor(s), 2);
  s = 150.0f;
  EXPECT_EQ(TWinLWForm::DecimalsFor(s), 0);

  // A preset is chosen first so that the manual edits have something to clear. Level 100 with
  // width 50 then gives 100 + 25 = 125 and 100 - 25 = 75.
  dlg->fCTCombo->setCurrentIndex(2);
  dlg->LevelLMDSpinEdit->setValue(100);
  dlg->WidthLMDSpinEdit->setValue(50);
  EXPECT_EQ(im->windowMax, 125);
  EXPECT_EQ(im->windowMin, 75);
  EXPECT_EQ(dlg->fCTCombo->currentIndex(), 0) << "a manual edit clears the presets";

  // The handler is called directly. Limits of 300 and -1200 have their middle at (300 - 1200) / 2
  // = -450 and span 1500; the image's rescaleIntercept must read -450 too.
  dlg->fCTComboChange(3); // "Lung"
  EXPECT_EQ(im->windowMax, 300);
  EXPECT_EQ(im->windowMin, -1200);
  EXPECT_EQ(im->windowLevel, -450);
  EXPECT_EQ(im->windowWidth, 1500);
  EXPECT_EQ(im->rescaleIntercept, -450);
  EXPECT_EQ(GeneralAttrib::GetInstance()->ctWindowPreset, 3);
  dlg->close();
  QApplication::processEvents();
  EXPECT_TRUE(win->winLWForm.isNull());
  delete win;

  TAttWin w;
  w.pixelScale = 1.0f;
  w.windowMax = 10;
  w.windowMin = 9;
  TWinLWForm attDlg(nullptr, &w);
  // The fields are set directly, past the spin boxes, and UpdateImage is run by hand. 0.2 would
  // round to a width of 0, which must not reach the TAttWin.
  attDlg.width = 0.2f;
  attDlg.level = 9.5f;
  attDlg.UpdateImage();
  EXPECT_EQ(w.width, 1) << "a width that rounds to 0 is written as 1";
}

TEST_F(ImageWindowTest, ZoomDialogFollowsAndChangesTheRectangle) {
  TMainWin *win = Window(1, 256);
  WinDomain *d = win->getDomain();
  auto *zoom = new TZoomForm(win, d);
  EXPECT_EQ(zoom->ZoomEdit->value(), 100);
  EXPECT_EQ(zoom->PanXEdit->value(), 0);
  EXPECT_FALSE(zoom->ZoomEdit->isEnabled());
  d->setZoom(true, true);
  ASSERT_TRUE(d->getZoomRect());
  EXPECT_TRUE(zoom->ZoomEdit->isEnabled()) << "follows zoom changes made elsewhere";
  const TRect before = *d->getZoomRect();
  ASSERT_EQ(before.right - before.left, 256);
  // setValue works although the box refuses typing. 25600 / 101 is cut to 253, a change of -3:
  // left and top move by +1, right and bottom by -2. Reading back, 256 / 253 gives 101 again, so
  // the shown value does not drift.
  zoom->ZoomEdit->setValue(101);
  const TRect after = *d->getZoomRect();
  EXPECT_EQ(after.right - after.left, 253);
  EXPECT_EQ(after.left, before.left + 1);
  EXPECT_EQ(after.top, before.top + 1);
  EXPECT_EQ(after.right, before.right - 2);
  EXPECT_EQ(after.bottom, before.bottom - 2);
  EXPECT_EQ(zoom->ZoomEdit->value(), 101);
  delete win; // the domain goes, the dialog forgets it
}

TEST_F(ImageWindowTest, SaveProposesTheImagesNameOrImage) {
  TMainWin *win = Window(2);
  win->getDomain()->currentImage->fileName = "IM0007.dcm";
  // With false the file name loses its extension; with true the file name is ignored.
  EXPECT_EQ(win->SaveName(false), "IM0007");
  EXPECT_EQ(win->SaveName(true), "Image");
  delete win;
}

TEST_F(ImageWindowTest, DerivedWindowsAndTheirOwner) {
  TMainWin *win = Window();
  EXPECT_TRUE(win->newDerivedDomainIFList(0, false, false, false)->empty());
  WinDomain *made = win->newDerivedDomain(true, true, true, nullptr);
  ASSERT_TRUE(made);
  auto *derived = qobject_cast<TDerivedWin *>(made->getComponent());
  ASSERT_TRUE(derived);
  EXPECT_TRUE(made->isDerivedWin());
  EXPECT_EQ(made->getImageCount(), 0);
  const QPoint before = derived->pos();
  derived->setRelativePosition(win); // no frame to stay inside: below the owner
  EXPECT_EQ(derived->pos(), QPoint(win->x(), win->y() + win->height()));
  (void)before;
  win->setCursor(BusyCursor);
  EXPECT_EQ(win->getCurrentCursor(), BusyCursor);
  win->setCursor(NormalCursor);
  EXPECT_EQ(win->getCurrentCursor(), NormalCursor);
  QPointer<TDerivedWin> watch = derived;
  delete win; // derived windows go with the window that made them
  for (int i = 0; i < 5 && watch; ++i) {
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  EXPECT_TRUE(watch.isNull());
}

TEST_F(ImageWindowTest, LineProfileModeDrawsTheCurveAndKeepsTheSamples) {
  // The settings are a singleton shared between tests, so the flag is put back to false at the
  // end.
  GeneralSettings::GetInstance()->isPlayBackRaw = true;
  TMainWin *win = Window(1, 256);
  WinDomain *d = win->getDomain();
  d->setLineProfile(true);
  // The drag runs 100 pixels along one row, x from 20 to 120, and yields 100 samples: one per
  // pixel, with one end left out.
  win->Image1MouseDown(Qt::LeftButton, Qt::NoModifier, false, 20, 200);
  win->Image1MouseMove(Qt::NoModifier, 120, 200);
  win->Image1MouseUp(Qt::LeftButton, Qt::NoModifier, 120, 200);
  ASSERT_TRUE(d->getLineProfile());
  EXPECT_EQ(d->getLineProfile()->getPoints().size(), 100u);
  EXPECT_EQ(d->getLineProfile()->getAmplitude(), 140);
  d->setLineProfile(false);
  EXPECT_FALSE(d->getLineProfile()) << "the mode off frees the profile";
  GeneralSettings::GetInstance()->isPlayBackRaw = false;
  delete win;
}

TEST_F(ImageWindowTest, MovieTakesOneFramePerImageAndReturns) {
  TMainWin *win = Window(3);
  // Starting from the middle image of three makes the return testable: a movie run that stopped on
  // the first or last one would leave index 0 or 2.
  win->getDomain()->scrollAndUpdate(1, true);
  win->DoMovie();
  TMovieForm *movie = win->findChild<TMovieForm *>();
  ASSERT_TRUE(movie);
  EXPECT_EQ(movie->MovieImageList->Count(), 3);
  EXPECT_EQ(movie->MovieImageList->Width(), 256) << "the window's picture at its displayed size";
  EXPECT_EQ(win->getDomain()->getCurrentIndex(), 1);
  delete win;
}

TEST_F(ImageWindowTest, DroppedWindowBecomesAnOverlay) {
  TPaletteManager::GetInstance()->SetPaletteDirectory(VELM_PALETTE_DIR);
  MessageCatcher answers; // "Proceed?" answered with OK
  TMainWin *target = Window(2, 8), *source = Window(2, 8);
  // The drag id is the window's address as an integer. An id that matches no live window must give
  // null, not a pointer.
  EXPECT_EQ(TBaseWin::FromDragId(reinterpret_cast<quintptr>(source)), source);
  EXPECT_EQ(TBaseWin::FromDragId(12345), nullptr) << "only live windows are taken";
  target->DropWindow(target); // onto itself: nothing
  EXPECT_FALSE(target->getDomain()->hasOverlaySpecList());
  target->DropWindow(source);
  EXPECT_TRUE(target->getDomain()->hasOverlaySpecList());
  delete source;
  delete target;
}

// The active region: centred at a quarter of the picture when first shown,
// drawn in the shape the modules give, moved and sized with the mouse (and
// no drag of the series starts inside it).
namespace {
using Corners = std::array<int, 4>;
// An array compares with == and prints its numbers when an EXPECT_EQ fails.
Corners Box(const TRect &r) { return {r.left, r.top, r.right, r.bottom}; }
} // namespace

TEST_F(ImageWindowTest, ActiveRegionStartsCentredTakesItsShapeAndFollowsTheMouse) {
  TMainWin *win = Window(1, 64);
  int drags = 0;
  // The runner is replaced by a counter, so no real drag loop starts and the test can check that
  // none was asked for.
  TBaseWin::DragRunner() = [&drags](QDrag *) { ++drags; };
  EXPECT_EQ(Box(win->getActiveRect()), (Corners{0, 0, 1, 1}));
  win->SetActiveRectShape(stEllipse);
  win->displayActiveRect(true);
  QWidget *region = win->ActiveRectWidget();
  EXPECT_TRUE(region->isVisible());
  // A quarter of 256 is 64, and (256 - 64) / 2 = 96 places its corner, so the region runs from 96
  // to 160 both ways.
  EXPECT_EQ(Box(win->getActiveRect()), (Corners{96, 96, 160, 160}));
  EXPECT_EQ(region->geometry(), QRect(96, 96, 64, 64));
  QApplication::processEvents();
  const QImage shown = win->ImagePanel->grab(QRect(96, 96, 64, 64)).toImage();
  auto yellow = [&shown](int x, int y) {
    const QColor c = shown.pixelColor(x, y);
    return c.red() > 200 && c.green() > 200 && c.blue() < 80;
  };
  EXPECT_TRUE(yellow(0, 32) || yellow(1, 32)) << "the ellipse touches the left edge at its middle";
  EXPECT_TRUE(yellow(32, 0) || yellow(32, 1));
  // On the diagonal the ellipse lies about 32 * (1 - 0.707) = 9 pixels in from the corner, so the
  // first five points stay clear.
  for (int k = 0; k < 5; ++k)
    EXPECT_FALSE(yellow(k, k)) << "an ellipse leaves the corners, a rectangle would not";

  auto mouse = [region](QEvent::Type type, QPoint p, Qt::MouseButtons held) {
    const Qt::MouseButton b = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, p, region->mapToGlobal(p), b, held, Qt::NoModifier);
    QApplication::sendEvent(region, &e);
  };
  // Inside: the region moves.
  mouse(QEvent::MouseMove, {32, 32}, Qt::NoButton);
  // The pointer goes from (32, 32) to (52, 42), so each corner shifts by 20 and 10: 96 becomes 116
  // across and 106 down.
  mouse(QEvent::MouseButtonPress, {32, 32}, Qt::LeftButton);
  mouse(QEvent::MouseMove, {52, 42}, Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, {52, 42}, Qt::NoButton);
  EXPECT_EQ(Box(win->getActiveRect()), (Corners{116, 106, 180, 170}));
  // Its bottom right corner sizes it.
  mouse(QEvent::MouseMove, {62, 62}, Qt::NoButton);
  // Sizing puts the corner at the pointer and does not add its travel: 116 + 80 = 196 and 106 + 70
  // = 176. Adding the travel of 18 and 8 would give 198 and 178.
  mouse(QEvent::MouseButtonPress, {62, 62}, Qt::LeftButton);
  mouse(QEvent::MouseMove, {80, 70}, Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, {80, 70}, Qt::NoButton);
  EXPECT_EQ(Box(win->getActiveRect()), (Corners{116, 106, 196, 176}));
  EXPECT_EQ(region->geometry(), QRect(116, 106, 80, 70));
  EXPECT_EQ(drags, 0);

  // Hidden and shown again it stays where the user left it; a module's
  // rectangle is taken as given.
  win->displayActiveRect(false);
  EXPECT_FALSE(region->isVisible());
  win->displayActiveRect(true);
  EXPECT_EQ(Box(win->getActiveRect()), (Corners{116, 106, 196, 176}));
  win->setActiveRect(10, 20, 30, 60);
  EXPECT_EQ(region->geometry(), QRect(10, 20, 20, 40));
  // The hook outlives this test while the lambda refers to the local drags, so it must be cleared
  // before the function returns.
  TBaseWin::DragRunner() = nullptr;
  delete win;
}

// The window answers the region-curve window its domain opened, and closes
// it on command (the perfusion modules do when they rebuild a series).
TEST_F(ImageWindowTest, RegionCurveWindowIsAnsweredAndClosedOnCommand) {
  TMainWin *win = Window(2, 8);
  EXPECT_EQ(win->getRoiCurvesWin(), nullptr);
  win->getDomain()->roiCurvesWinAssertOpen();
  QApplication::processEvents();
  QPointer<TRoiIntensityForm> curves = win->getRoiCurvesWin();
  ASSERT_NE(curves, nullptr);
  EXPECT_TRUE(curves->isVisible());
  EXPECT_TRUE(win->performGuiCommand(RoiCurvesWinClose));
  // The form goes by a deferred delete, which has to be sent before the QPointer can turn null.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(curves, nullptr);
  EXPECT_EQ(win->getRoiCurvesWin(), nullptr);
  EXPECT_TRUE(win->performGuiCommand(RoiCurvesWinClose)); // none open: nothing to do
  delete win;
}

TEST(OverlaySettingsRules, SliderAndRanges) {
  // Slider steps are 0.05: 0.33 / 0.05 = 6.6 rounds to 7, and 7 gives back 0.35.
  EXPECT_EQ(TOverlaySettingsForm::SliderPosition(0.33f), 7);
  EXPECT_FLOAT_EQ(TOverlaySettingsForm::SliderOpacity(7), 0.35f);
  // 20000 / 0.5 = 40000 lies beyond 16 bits and is clamped. Plane limits stop one short of the
  // volume limits: 32766 against 32767, and -32767 against -32768.
  EXPECT_EQ(TOverlaySettingsForm::PlaneMax(20000, 0.5f), 32766);
  EXPECT_EQ(TOverlaySettingsForm::VolumeMax(20000, 0.5f), 32767);
  EXPECT_EQ(TOverlaySettingsForm::PlaneMin(-20000, 0.5f), -32767);
  EXPECT_EQ(TOverlaySettingsForm::VolumeMin(-20000, 0.5f), -32768);
  EXPECT_EQ(TOverlaySettingsForm::PlaneMax(12.4f, 1.0f), 12);
}

TEST_F(ImageWindowTest, OverlaySettingsDialog) {
  TPaletteManager::GetInstance()->SetPaletteDirectory(VELM_PALETTE_DIR);
  TMainWin *win = Window(2, 8);
  WinDomain *d = win->getDomain();
  d->createEmptyOverlay();
  ASSERT_TRUE(d->hasOverlaySpecList());
  (*d->overlaySpecs)[0]->opacity = 0.33f;
  win->ModifyOverlay();
  auto *dlg = qobject_cast<TOverlaySettingsForm *>(win->overlaySetWin.data());
  ASSERT_TRUE(dlg);
  EXPECT_EQ(dlg->fOpTrkBar->value(), 7);
  // The slider already stands at 7, so this emits no change and the opacity stays 0.33. Only the
  // way over 8 and back writes 0.35.
  dlg->fOpTrkBar->setValue(7);
  dlg->fOpTrkBar->setValue(8);
  dlg->fOpTrkBar->setValue(7);
  EXPECT_FLOAT_EQ((*d->overlaySpecs)[0]->opacity, 0.35f);

  OverlayStruct *plane = (*d->currentImage->overlays)[0].get();
  // The maximum of 10 lies under the minimum of 25. Leaving the maximum's field raises that field
  // to the minimum.
  dlg->fPixMinMaskEdit->setText("25.00");
  dlg->fPixMaxMaskEdit->setText("10");
  dlg->fPixMaxMinEditExit(dlg->fPixMaxMaskEdit);
  EXPECT_EQ(dlg->fPixMaxMaskEdit->text().toStdString(), "25.00");
  dlg->fPixMinMaskEdit->setText("2.00");
  dlg->fPixMaxMaskEdit->setText("12.50");
  // One click adds 1 to the shown 12.50. The overlay receives a whole number, so 13.50 is stored
  // as 14 while the text keeps its decimals.
  dlg->fPixMaxUp->click();
  EXPECT_EQ(dlg->fPixMaxMaskEdit->text().toStdString(), "13.50");
  EXPECT_EQ(plane->windowMax, 14);
  EXPECT_EQ(plane->windowMin, 2);
  EXPECT_EQ((*d->imageSeries.activeImageArray->getItem(1)->overlays)[0]->windowMax, 14)
      << "the window reaches every image";

  dlg->fHideBarChk->setChecked(true);
  EXPECT_FALSE(d->getOverlayPaletteVisible());
  dlg->fActvOvlComboChange(0);
  EXPECT_FALSE(dlg->fHideBarChk->isChecked());
  EXPECT_TRUE(d->getOverlayPaletteVisible()) << "choosing an overlay shows the colour bar again";

  // Removing the only overlay must also close the dialog, after which the window's pointer to it
  // is null.
  dlg->fDelOvlBtn->click();
  QApplication::processEvents();
  EXPECT_FALSE(d->hasOverlaySpecList());
  EXPECT_TRUE(win->overlaySetWin.isNull());
  delete win;
}

TEST(PixelRescaleDialog, RescaleSwitchStartsOff) {
  RescaleSettingsStruct s;
  s.rescale = 1;
  s.setGreater = 1;
  s.greaterThan = 100;
  TPixelRescaleForm dlg(nullptr, &s);
  // The structure asks for rescale = 1, yet the switch starts off, and accepting writes 0 back.
  // The greater-than setting is kept: its field starts enabled and 100 survives.
  EXPECT_FALSE(dlg.fRescaleChk->isChecked());
  EXPECT_TRUE(dlg.fMaxEdit->isEnabled());
  EXPECT_FALSE(dlg.fMinEdit->isEnabled());
  EXPECT_FALSE(dlg.RescaleToEdit->isEnabled());
  dlg.OKBitBtnClick();
  EXPECT_EQ(s.rescale, 0);
  EXPECT_EQ(s.setGreater, 1);
  EXPECT_FLOAT_EQ(s.greaterThan, 100.0f);
}

} // namespace
