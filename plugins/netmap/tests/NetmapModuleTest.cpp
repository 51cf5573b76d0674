// The module as the workstation runs it: the host loads libNetmapModule.so,
// its one action opens the resting-state window on the active series with
// the stand-in Aligner, the window's controls and preview follow their
// rules, and closing either series or the window ends the analysis.

#include "plugins/netmap/RestingStatePluginInstance.h"
#include "plugins/netmap/RestingStateProcess.h"
#include "plugins/netmap/tests/NetmapTestSupport.h"
#include "plugins/netmap/ui/TRestingStateWin.h"
#include "plugins/netmap/ui/ToutputMap.h"

#include "app/host/TPluginManagerModule.h"
#include "pixstore/TPaletteManager.h"
#include "regionkit/ui/RoiChart.h"
#include "testsupport/ui/WidgetTreeDump.h"
#include "utilities/IniSeriesdesk.h"
#include "utilities/NApplicationGlobals.h"
#include "utilities/geometry/TPointList.h"
#include "utilities/ui/TUiGlobals.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QWindow>

#include <gtest/gtest.h>

using namespace netmap_test;

namespace {

// A host frame without a main form. Whatever child index is asked for, the answer is `active`,
// which is null until a test sets it.
class Frame : public HostFrameInterface {
public:
  MainFormInterface *getMainFormIF() override { return nullptr; }
  WinDomainInterface *getActiveChildDomainIF() override { return active; }
  WinDomainInterface *getChildDomainIF(int) override { return active; }
  void bringToFront(QWidget *) override {}
  void closeAllImageWindows() override {}
  WinDomainInterface *active = nullptr;
};

// A mosaic series: splitting hands over `split`.
class MosaicDomain : public WinDomain {
public:
  bool isMosaic() override { return true; }
  // Hands out the pointer without giving up ownership; null plays a split that failed.
  WinDomainInterface *splitMosaic(bool, bool) override { return split; }
  // A real widget, so that a test can see whether the mosaic's window was minimised.
  QWidget *getComponent() override { return &form; }
  WinDomainInterface *split = nullptr;
  QWidget form;
};

// Searches the application's top-level widgets, as performAction hands back no window. Hidden
// windows are passed over, so one that is closed but not yet deleted does not count.
TRestingStateWin *OpenWindow() {
  for (QWidget *w : QApplication::topLevelWidgets())
    if (auto *win = qobject_cast<TRestingStateWin *>(w); win && win->isVisible())
      return win;
  return nullptr;
}

// Counts instead of stopping at the first, so that a second window opened by mistake is noticed.
int OpenWindows() {
  int n = 0;
  for (QWidget *w : QApplication::topLevelWidgets())
    if (auto *win = qobject_cast<TRestingStateWin *>(w); win && win->isVisible())
      ++n;
  return n;
}

// The host finds plug-ins through their actions: the stand-in gets one.
class HostedAligner : public velm_test::FakePlugin {
public:
  HostedAligner() : FakePlugin("Aligner") {}
  unsigned getNumActions() override { return 1; }
};

// No event loop runs between the steps of a test, so objects given to deleteLater would stay
// alive; this destroys them at once.
void FlushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

class NetmapModuleTest : public NetmapTest {
protected:
  void SetUp() override {
    NetmapTest::SetUp();
    IniSeriesdesk::getInstance(nullptr)->init("1.0");
    // Every test's module reads the defaults, whatever an earlier one saved.
    TRestingStateAttrib::GetInstance()->SaveToFile();
    TPaletteManager::GetInstance()->SetPaletteDirectory(VELM_PALETTE_DIR);
    // The stand-in Aligner works on whichever analysis the plug-in opened.
    auto align = aligner->onPerform;
    // The original handler is captured by copy, because it runs inside the wrapper. The analysis
    // pointer is set only for the length of the call, so the fixture keeps no pointer to an
    // analysis that the plug-in may delete later.
    hosted.onPerform = [this, align](unsigned action) {
      analysis = RestingStateDomain::GetInstance(nullptr);
      align(action);
      analysis = nullptr;
    };
    // The host and the Aligner have to be there before a test loads the module and starts an
    // analysis.
    host = TPluginManagerModule::getInstance(&frame);
    host->registerPlugin(&hosted);
  }
  // Goes from the outside in: windows first, then an analysis that is still open, then the host
  // with its module, and the base fixture's objects last.
  void TearDown() override {
    for (QWidget *w : QApplication::topLevelWidgets())
      if (qobject_cast<TRestingStateWin *>(w))
        w->close();
    FlushDeletes();
    // Covers the case where closing the windows did not end the analysis.
    if (RestingStatePluginInstance *p = loadedRestingStateInstance(); p && p->isWindowOpen())
      delete p->getAnalysis();
    TPluginManagerModule::deleteInstance();
    NetmapTest::TearDown();
  }
  VLMPluginInstanceInterface *Load() {
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(host->loadPlugin(NETMAP_MODULE_PATH)) << host->GetLastLoadError();
    return host->getPlugin("Netmap");
  }
  // The 64 x 64 x 10 x 60 series, opened through the action.
  TRestingStateWin *Start() {
    SeriesSpec spec;
    spec.columns = spec.rows = 64;
    spec.slices = 10;
    spec.dynamics = 60;
    // A ramp over the columns, a step of 3 per slice and a term that changes with the volume.
    // Without that last term the courses would be constant and have no Pearson correlation. For
    // pixel 0 it runs 0, 13, 3 over the first volumes, since 26 modulo 23 is 3.
    spec.value = [](int s, int d, int p) { return 200 + (p % 64) + 3 * s + ((p * 7 + d * 13) % 23); };
    MakeSeries(*source, spec);
    // Set before the action runs, since the plug-in asks the frame for the active series.
    frame.active = source.get();
    VLMPluginInstanceInterface *plugin = Load();
    EXPECT_TRUE(plugin->performAction(0));
    return OpenWindow();
  }
  RestingStatePluginInstance *Plugin() { return loadedRestingStateInstance(); }

  Frame frame;
  HostedAligner hosted;
  TPluginManagerModule *host = nullptr;
};

TEST_F(NetmapModuleTest, OneMenuActionEnabledOnSeriesThatAllowArithmetic) {
  VLMPluginInstanceInterface *plugin = Load();
  ASSERT_NE(plugin, nullptr);
  EXPECT_EQ(plugin, Plugin());
  EXPECT_EQ(plugin->getName(), "Netmap");
  EXPECT_EQ(plugin->getPackageName(), "libNetmapModule.so");
  EXPECT_FALSE(Plugin()->getVersion().empty());
  std::vector<unsigned> listed;
  for (const auto &action : host->PluginActionManager())
    if (action->getPlugin() == plugin)
      listed.push_back(action->getActionIndex());
  EXPECT_EQ(listed, std::vector<unsigned>{0});
  // The texts do not depend on the action index, so indices without an action get them too.
  for (unsigned i : {0u, 1u, 7u}) {
    EXPECT_EQ(plugin->getActionName(i), "RestingState fMRI analysis") << i;
    EXPECT_EQ(plugin->getActionDescription(i), "RestingState activation detection based on glm estimation");
    EXPECT_EQ(plugin->getQualifiedActionName(i), "Netmap::RestingState fMRI analysis");
  }
  EXPECT_TRUE(plugin->isMenuAction(0));
  EXPECT_FALSE(plugin->isMenuAction(1));
  EXPECT_FALSE(plugin->isShortCutAction(0));
  EXPECT_FALSE(plugin->isCombinedAction(0));

  // No series is active yet.
  EXPECT_FALSE(plugin->isActionEnabled(0));
  MakeSeries(*source, {});
  frame.active = source.get();
  EXPECT_TRUE(plugin->isActionEnabled(0));
  source->imageSeries.RGBimages = true;
  EXPECT_FALSE(plugin->isActionEnabled(0));
  // Taken back first, so that the next refusal can only come from the differing matrix.
  source->imageSeries.RGBimages = false;
  source->imageSeries.matrixDiffers = true;
  EXPECT_FALSE(plugin->isActionEnabled(0));
}

TEST_F(NetmapModuleTest, StartOpensTheWindowOnceAndSettingsTravelWithTheModule) {
  // Loading reads the section once.
  IniSeriesdesk &ini = *IniSeriesdesk::getInstance(nullptr);
  TRestingStateAttrib *s = TRestingStateAttrib::GetInstance();
  s->HpCutoff = 0.02;
  s->DoMoCo = false;
  // The object in memory is reset right after saving, so the values checked after the start can
  // only come from the stored section.
  s->SaveToFile();
  *s = TRestingStateAttrib();
  TRestingStateWin *win = Start();
  ASSERT_NE(win, nullptr);
  EXPECT_DOUBLE_EQ(s->HpCutoff, 0.02);
  EXPECT_FALSE(s->DoMoCo);
  EXPECT_TRUE(Plugin()->isWindowOpen());
  EXPECT_EQ(Plugin()->getDomain(), source.get());
  EXPECT_EQ(win->windowTitle(), "Resting State Analysis");
  EXPECT_EQ(win->SettingPageControl->currentIndex(), 0);
  EXPECT_FALSE(win->SettingPageControl->isTabVisible(1));

  // A second start while it is open does nothing.
  EXPECT_TRUE(Plugin()->performAction(0));
  // Flushed before counting, so that a window already on its way out cannot be mistaken for a
  // second one.
  FlushDeletes();
  EXPECT_EQ(OpenWindows(), 1);

  // Action 100 only clears the open flag.
  EXPECT_TRUE(Plugin()->performAction(100));
  // The flag and the window are separate: the window stays visible and the analysis keeps its
  // source.
  EXPECT_FALSE(Plugin()->isWindowOpen());
  EXPECT_EQ(OpenWindows(), 1);
  EXPECT_EQ(RestingStateDomain::GetInstance(nullptr)->getSourceDomain(), source.get());

  // Unloading writes the six keys.
  win->close();
  FlushDeletes();
  // Changed after the window has closed, so it is unloading, not the window, that has to write
  // them.
  s->DoMoCo = true;
  s->doGaussianSmooth = false;
  s->doBandPassFilter = false;
  s->doNoiseThreshold = false;
  s->HpCutoff = 0.03;
  s->LpCutoff = 0.09;
  // Destroying the manager unloads the module. TearDown calls deleteInstance once more, and the
  // pointer is cleared because its object is gone.
  TPluginManagerModule::deleteInstance();
  host = nullptr;
  *s = TRestingStateAttrib();
  s->LoadFromFile(&ini);
  EXPECT_TRUE(s->DoMoCo);
  EXPECT_FALSE(s->doGaussianSmooth);
  EXPECT_FALSE(s->doBandPassFilter);
  EXPECT_FALSE(s->doNoiseThreshold);
  EXPECT_DOUBLE_EQ(s->HpCutoff, 0.03);
  EXPECT_DOUBLE_EQ(s->LpCutoff, 0.09);
}

TEST_F(NetmapModuleTest, TheWindowStaysAboveTheMainWindowAndFitsASmallScreen) {
  // A click on the seed image, in the main window, must not hide it.
  QWidget main;
  main.setGeometry(TUiGlobals::WorkArea());
  main.show();
  // Has to be set before the window is created, because that is when the window can take it as its
  // parent.
  NApplicationGlobals::GetInstance()->mainForm = &main;
  TRestingStateWin *win = Start();
  ASSERT_NE(win, nullptr);
  // A widget has a window handle only once its native window exists, so this has to hold before
  // the parent is compared.
  ASSERT_TRUE(win->windowHandle());
  // The transient parent is what tells the window system to keep one window above another.
  EXPECT_EQ(win->windowHandle()->transientParent(), main.windowHandle());
  // No wider than a 1280 x 800 screen, beginning on the screen.
  EXPECT_LE(win->frameGeometry().width(), 1280);
  EXPECT_LE(win->frameGeometry().height(), 800 - 30);
  EXPECT_TRUE(TUiGlobals::WorkArea().contains(win->frameGeometry().topLeft()));
  win->close();
  FlushDeletes();
  // `main` is a local widget, so the global pointer must not outlive this test.
  NApplicationGlobals::GetInstance()->mainForm = nullptr;
}

TEST_F(NetmapModuleTest, UnloadingWithoutAnAnalysisWritesTheSection) {
  // No action is performed: the settings must be written even though no analysis was ever opened.
  Load();
  TRestingStateAttrib *s = TRestingStateAttrib::GetInstance();
  s->LpCutoff = 0.07;
  s->doNoiseThreshold = false;
  TPluginManagerModule::deleteInstance();
  host = nullptr;
  *s = TRestingStateAttrib();
  // Null is passed here, where the test above passes the ini object; the saved values are expected
  // either way.
  s->LoadFromFile(nullptr);
  EXPECT_DOUBLE_EQ(s->LpCutoff, 0.07);
  EXPECT_FALSE(s->doNoiseThreshold);
}

TEST_F(NetmapModuleTest, RefusedSeriesLeavesThePluginIdle) {
  SeriesSpec one;
  one.slices = 20;
  // With a single volume a pixel has no course to correlate, so the series is refused.
  one.dynamics = 1;
  MakeSeries(*source, one);
  frame.active = source.get();
  VLMPluginInstanceInterface *plugin = Load();
  // The second attempt shows that a refusal leaves nothing behind: it has to give exactly one
  // message again, not none because an analysis still seems open.
  for (int attempt = 0; attempt < 2; ++attempt) {
    messages.texts.clear();
    // The result is true for a refused series too, so the refusal is read from the message and the
    // idle state.
    EXPECT_TRUE(plugin->performAction(0));
    EXPECT_EQ(messages.texts.size(), 1u) << attempt;
    EXPECT_FALSE(Plugin()->isWindowOpen());
    EXPECT_EQ(Plugin()->getAnalysis(), nullptr);
    EXPECT_EQ(OpenWindows(), 0);
  }
}

TEST_F(NetmapModuleTest, MosaicIsSplitMinimisedAndAnalysed) {
  SeriesSpec spec;
  spec.slices = 4;
  spec.dynamics = 6;
  MakeSeries(*source, spec);
  MosaicDomain mosaic;
  // The split series is a different domain from the active one, which lets the test tell which of
  // the two is analysed.
  mosaic.split = source.get();
  frame.active = &mosaic;
  Load();
  EXPECT_TRUE(Plugin()->performAction(0));
  EXPECT_EQ(Plugin()->getDomain(), source.get());
  EXPECT_TRUE(mosaic.form.windowState() & Qt::WindowMinimized);
  EXPECT_EQ(source->getImageSize(), Size256);
  EXPECT_EQ(RestingStateDomain::GetInstance(nullptr)->getSourceDomain(), source.get());
  EXPECT_NE(OpenWindow(), nullptr);

  // No split: nothing happens.
  OpenWindow()->close();
  FlushDeletes();
  // The first analysis is closed by now. With its window still open, the action would do nothing
  // for that reason and the null split would not be tested.
  mosaic.split = nullptr;
  EXPECT_TRUE(Plugin()->performAction(0));
  EXPECT_EQ(OpenWindows(), 0);
  EXPECT_FALSE(Plugin()->isWindowOpen());
}

TEST_F(NetmapModuleTest, WindowShowsTheSeriesAndKeepsItsLimits) {
  TRestingStateWin *win = Start();
  ASSERT_NE(win, nullptr);
  EXPECT_EQ(win->DynCountLabel->text(), "# of dynamics: 60 ");
  // The bar counts slices from 1 to 10 and starts in the middle.
  EXPECT_EQ(win->CorrelationScrollBar->maximum(), 10);
  EXPECT_EQ(win->CorrelationScrollBar->value(), 5);
  // Two volumes must remain: 60 - 0 - 2 = 58.
  EXPECT_EQ(win->ExcludeStartSpinEdit->maximum(), 58);
  EXPECT_EQ(win->ExcludeEndSpinEdit->maximum(), 58);
  win->ExcludeStartSpinEdit->setValue(10);
  // Each box limits the other: 60 - 10 - 2 = 48, and below 60 - 8 - 2 = 50.
  EXPECT_EQ(win->ExcludeEndSpinEdit->maximum(), 48);
  win->ExcludeEndSpinEdit->setValue(8);
  EXPECT_EQ(win->ExcludeStartSpinEdit->maximum(), 50);
  // Both go back to 0, or the check for unchanged options below would find a difference.
  win->ExcludeStartSpinEdit->setValue(0);
  win->ExcludeEndSpinEdit->setValue(0);

  // Unchanged options: Process redoes nothing and says nothing, the button tells.
  WinDomainInterface *copy = RestingStateDomain::GetInstance(nullptr)->getPreprocessedDomain();
  ASSERT_NE(copy, nullptr);
  messages.texts.clear();
  EXPECT_FALSE(win->parametersChanged());
  win->SettingPageControl->setCurrentIndex(1);
  win->ProcessButton->click();
  EXPECT_TRUE(messages.texts.empty());
  // The same pointer means that no new copy was made.
  EXPECT_EQ(RestingStateDomain::GetInstance(nullptr)->getPreprocessedDomain(), copy);
  win->SettingPageControl->setCurrentIndex(0);
  win->RedoPreProcessingButton->click();
  EXPECT_EQ(messages.texts, std::vector<std::string>{"None of the preprocessing options has been changed."});

  // Thresholds: typed values stop at 0.999, bars show thousandths.
  win->PosThresholdEdit->setValue(1.5);
  // Called directly, because the value is limited on leaving the field and setValue moves no
  // focus.
  win->PosThresholdEditExit();
  EXPECT_DOUBLE_EQ(win->PosThresholdEdit->value(), 0.999);
  EXPECT_EQ(win->PosThresholdBar->value(), 999);
  win->NegThresholdBar->setValue(250);
  // Position 250 of a bar ending at 999 is 250 / 1000.
  EXPECT_DOUBLE_EQ(win->NegThresholdEdit->value(), 0.25);
  EXPECT_EQ(win->DynCountLabel->text(), "# of dynamics: 60 ");

  // Height follows width: at most width - 400, width at least height + 400.
  win->resize(1500, 700);
  // Lets the resize events arrive before the limits computed from them are read.
  QCoreApplication::processEvents();
  EXPECT_EQ(win->maximumHeight(), win->width() - 400);
  EXPECT_EQ(win->minimumWidth(), win->height() + 400);
  EXPECT_LE(win->height(), win->width() - 400);
}

// The correlation preview is square as the window opens, after the window's
// resizes, and after a resize of its own that the window's size does not
// change (the slice strip under it growing).
TEST_F(NetmapModuleTest, TheCorrelationPreviewStaysSquare) {
  TRestingStateWin *win = Start();
  ASSERT_NE(win, nullptr);
  QCoreApplication::processEvents();
  auto square = [win](const char *when) {
    // The layout settles only when its events are handled, so they run before the size is
    // measured.
    QCoreApplication::processEvents();
    const QSize s = win->CorrelationImage->size();
    EXPECT_EQ(s.width(), s.height()) << when;
  };
  square("shown");
  for (QSize size : {QSize(1500, 700), QSize(1200, 620), QSize(1400, 900)}) {
    win->resize(size);
    square("window resized");
  }
  const QSize window = win->size();
  // The strip takes 60 pixels more in height from a window of unchanged size, so the preview is
  // resized without a resize of the window.
  win->SliceCountLabel->setMinimumHeight(win->SliceCountLabel->height() + 60);
  QCoreApplication::processEvents();
  // Makes sure the window really kept its size; otherwise this would only repeat the case above.
  EXPECT_EQ(win->size(), window);
  square("strip grown");
}

TEST_F(NetmapModuleTest, ValidationMessagesInTheirOrder) {
  TRestingStateWin *win = Start();
  ASSERT_NE(win, nullptr);
  struct Case {
    bool smooth;
    double fwhm;
    bool bandpass;
    double low, high;
    bool valid;
    std::vector<std::string> texts;
  };
  // The texts are compared whole and in order. The row with 0.0005 and 0.0002 breaks all three
  // rules, and the row with 0.08 twice shows that equal cutoffs are refused.
  const std::string fwhm = "Gaussian filter dimensions cannot be smaller than 0.1 mm.";
  const std::string small = "Bandpass filter cutoff values cannot be smaller than 0.001Hz.";
  const std::string order = "The highpass cutoff frequency must be lower than the lowpass cutoff frequency.";
  const Case cases[] = {
      {false, 0.05, false, 0.01, 0.08, true, {}},
      {true, 0.05, false, 0.01, 0.08, false, {fwhm}},
      {false, 2.0, true, 0.08, 0.08, false, {order}},
      {false, 2.0, true, 0.0005, 0.08, false, {small}},
      {true, 0.05, true, 0.0005, 0.0002, false, {fwhm, small, order}},
      {true, 2.0, true, 0.01, 0.08, true, {}},
  };
  for (const Case &c : cases) {
    win->GaussianSmoothingCheckBox->setChecked(c.smooth);
    win->FWHMXedit->setValue(2.0);
    // Only the Y width carries the tested value while X and Z stay at 2.0, so a single small width
    // has to be enough to fail.
    win->FWHMYedit->setValue(c.fwhm);
    win->FWHMZedit->setValue(2.0);
    win->BandPassFilteringCheckBox->setChecked(c.bandpass);
    win->BandLowEdit->setValue(c.low);
    win->BandHighEdit->setValue(c.high);
    messages.texts.clear();
    EXPECT_EQ(win->ValidParameters(), c.valid) << c.smooth << c.fwhm << c.bandpass << c.low;
    EXPECT_EQ(messages.texts, c.texts) << c.smooth << c.fwhm << c.bandpass << c.low;
  }
}

TEST_F(NetmapModuleTest, PreviewGreyFillAfterFinalRegionUpdate) {
  TRestingStateWin *win = Start();
  ASSERT_NE(win, nullptr);
  WinDomainInterface *copy = RestingStateDomain::GetInstance(nullptr)->getPreprocessedDomain();
  ASSERT_NE(copy, nullptr);
  ASSERT_TRUE(copy->getRoiOn());
  // A seed region over part of the slice.
  auto *editorWindow = static_cast<RoiChildWindow *>(copy->getBaseWinIF());
  // The region type is chosen before the corners are handed to the editor, which is given no type
  // in the call.
  static_cast<WinDomain *>(copy)->activeRoiType = Rectangle;
  TPointList corners;
  corners.Add(new plat::TPoint(10, 10));
  corners.Add(new plat::TPoint(120, 90));
  editorWindow->editor->CreateRoi(&corners, ruAllImages);
  // The points were made with new above and are released here by hand, once the region has been
  // created.
  corners.deleteItems();
  // Aspect 31 is the region update and 32 further down the final one. The test sends them itself
  // in place of a user drawing.
  copy->getObservable()->notify(Domain::makeAspectSet(31));
  ASSERT_TRUE(win->SeedValid());
  const QImage &grey = win->PreviewImage();
  ASSERT_EQ(grey.size(), QSize(64, 64));
  // Grey mode: the slice's extremes take the first and last grey.
  int lo = 255, hi = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      lo = std::min(lo, grey.pixelIndex(x, y));
      hi = std::max(hi, grey.pixelIndex(x, y));
    }
  EXPECT_EQ(lo, 0);
  // The scale ends at 254, not 255, as GreyScale::Index maps the largest correlation to 254.
  EXPECT_EQ(hi, 254);
  EXPECT_EQ(win->SliceCountLabel->text(), "Slice 5 of 10 ");
  // One point for each volume.
  EXPECT_EQ(win->SeedSeries->points.size(), 60u);

  // After the final update every redraw is grey until the next update.
  copy->getObservable()->notify(Domain::makeAspectSet(32));
  // Looks at every seventh pixel in both directions, 100 of the 4096. It fetches the image anew on
  // each call and does not take a missing image for a grey one.
  auto allGrey = [win] {
    const QImage &im = win->PreviewImage();
    for (int y = 0; y < im.height(); y += 7)
      for (int x = 0; x < im.width(); x += 7)
        if (im.pixel(x, y) != qRgb(128, 128, 128))
          return false;
    return !im.isNull();
  };
  // The slice, a threshold and the noise settings each cause a redraw by a different route, and
  // none of them may bring the map back.
  win->CorrelationScrollBar->setValue(3);
  EXPECT_TRUE(allGrey());
  win->PosThresholdBar->setValue(100);
  EXPECT_TRUE(allGrey());
  win->NoiseChanges();
  EXPECT_TRUE(allGrey());
  copy->getObservable()->notify(Domain::makeAspectSet(31));
  EXPECT_FALSE(allGrey());

  // Overlay mode: below both thresholds the anatomy's grey.
  win->PosThresholdEdit->setValue(0.999);
  win->NegThresholdEdit->setValue(0.999);
  // One checked box is enough to switch from the grey map to the overlay, which also changes the
  // image format to RGB.
  win->PosCorrCheckBox->setChecked(true);
  // Index 2 is slice 3, where the scroll bar was left above.
  const nImage *anatomy = source->getSliceSortImageArray()->getItem(2);
  const QImage &overlay = win->PreviewImage();
  ASSERT_EQ(overlay.format(), QImage::Format_RGB888);
  // Covers the first and the last pixel; k % 64 is the column and k / 64 the row.
  for (int k : {0, 100, 2000, 4095}) {
    const int g = AnatomyGrey(anatomy->pixels[k], anatomy->windowMin, anatomy->windowMax);
    // AnatomyGrey returns -1 below the display range, which has to be drawn as black.
    EXPECT_EQ(overlay.pixel(k % 64, k / 64), g < 0 ? qRgb(0, 0, 0) : qRgb(g, g, g)) << k;
  }
}

TEST_F(NetmapModuleTest, ClosingEitherSeriesEndsTheAnalysis) {
  for (bool closeSource : {true, false}) {
    TRestingStateWin *win = Start();
    ASSERT_NE(win, nullptr) << closeSource;
    RestingStateDomain *a = RestingStateDomain::GetInstance(nullptr);
    WinDomainInterface *closing = closeSource ? a->getSourceDomain() : a->getPreprocessedDomain();
    // Aspect 0 stands for the closing of a series; the domain itself is not destroyed here.
    closing->getObservable()->notify(Domain::makeAspectSet(0));
    FlushDeletes();
    EXPECT_EQ(OpenWindows(), 0) << closeSource;
    EXPECT_FALSE(Plugin()->isWindowOpen()) << closeSource;
    // Idle again: a new analysis can be made.
    RestingStateDomain *fresh = RestingStateDomain::GetInstance(nullptr);
    // GetInstance makes a new analysis when there is none, so an empty source shows that the old
    // one is gone.
    EXPECT_EQ(fresh->getSourceDomain(), nullptr);
    // Deleted again, so that the second round does not start with an analysis already there.
    delete fresh;
    // The second round needs a freshly loaded module, so the host is rebuilt and the Aligner
    // registered again as in SetUp.
    TPluginManagerModule::deleteInstance();
    host = TPluginManagerModule::getInstance(&frame);
    host->registerPlugin(&hosted);
    source = std::make_unique<WinDomain>(&window);
    // The window holds a plain pointer, which would otherwise still point to the domain just
    // replaced.
    window.domain = source.get();
  }
}

TEST_F(NetmapModuleTest, MotionGraphsOfBothGroups) {
  TRestingStateWin *win = Start();
  ASSERT_NE(win, nullptr);
  ASSERT_TRUE(win->ShowMoCoResultsButton->isVisibleTo(win));
  win->ShowMoCoResultsButton->click();
  EXPECT_TRUE(win->MoCoPanel->isVisible());
  RoiChart *chart = win->MoCoChart;
  // One series for each of the three rotations.
  ASSERT_EQ(chart->SeriesCount(), 3);
  const int colours[] = {0x0000FF, 0xFF0000, 0x008080};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(chart->Series(k)->title, QString("r%1").arg(k + 1));
    EXPECT_EQ(chart->Series(k)->colour, colours[k]);
    EXPECT_EQ(chart->Series(k)->lineWidth, 2);
    ASSERT_EQ(chart->Series(k)->points.size(), 60u);
    // Volume v shows the value stored for volume v, the last one too.
    EXPECT_DOUBLE_EQ(chart->Series(k)->points[4].y(), MotionValue(k, 4));
    // Point 59 is the last of the 60 volumes and would show a course shifted by one or cut short.
    EXPECT_DOUBLE_EQ(chart->Series(k)->points[59].y(), MotionValue(k, 59));
  }
  EXPECT_EQ(chart->LeftTitle(), "Degrees");
  EXPECT_EQ(chart->BottomTitle(), "Number of volumes");
  EXPECT_FALSE(chart->LeftAutomatic());
  // Parameters 0-2 reach 20.6: clipped.
  EXPECT_DOUBLE_EQ(chart->LeftMax(), 3.15);
  EXPECT_DOUBLE_EQ(chart->LeftMin(), 0.0);

  win->MoCoGraphChoiceCombo->setCurrentIndex(1);
  ASSERT_EQ(chart->SeriesCount(), 3);
  EXPECT_EQ(chart->Series(2)->title, "t3");
  // The second group starts at stored parameter 6, not at 3.
  EXPECT_DOUBLE_EQ(chart->Series(0)->points[0].y(), MotionValue(6, 0));
  EXPECT_EQ(chart->LeftTitle(), "mm");
  win->CloseMoCoPanelButton->click();
  EXPECT_FALSE(win->MoCoPanel->isVisible());
}

} // namespace

namespace {

TEST(OutputMapWindow, OneWindowHoldingTheListItIsGiven) {
  ToutputMap *w = ToutputMap::instance();
  // Both calls have to give the same window.
  EXPECT_EQ(ToutputMap::instance(), w);
  EXPECT_EQ(w->windowTitle(), "Output Map");
  EXPECT_EQ(w->size(), QSize(457, 403));
  EXPECT_EQ(w->outputMap(), nullptr);
  ImageList maps;
  w->setOutputMap(&maps);
  EXPECT_EQ(w->outputMap(), &maps);
  // The list is a local variable, so the window must not delete it, and the window goes before the
  // list does.
  delete w;
  // The list stays its owner's; a new window starts empty.
  EXPECT_NE(ToutputMap::instance(), nullptr);
  // The emptiness is checked and not the address, because a new window may be placed where the old
  // one was.
  EXPECT_EQ(ToutputMap::instance()->outputMap(), nullptr);
  delete ToutputMap::instance();
}

} // namespace

namespace {

// Adds nothing to the fixture; it only gives these tests a group name of their own.
class NetmapWindowControlsTest : public NetmapModuleTest {};

TEST_F(NetmapWindowControlsTest, NoiseControlsDriveThePreprocessedSeries) {
  TRestingStateWin *win = Start();
  ASSERT_NE(win, nullptr);
  RestingStateDomain *a = RestingStateDomain::GetInstance(nullptr);
  WinDomainInterface *copy = a->getPreprocessedDomain();
  EXPECT_TRUE(win->AutoDetectNoiseCheckBox->isChecked());
  EXPECT_TRUE(win->AutoDetectNoiseCheckBox->isEnabled());
  EXPECT_FALSE(win->NoiseTrackBar->isEnabled());
  EXPECT_EQ(win->NoiseTrackBar->maximum(), a->noiseMax);
  // A slider cannot go past its maximum, so a detected level above noiseMax shows as noiseMax.
  EXPECT_EQ(win->NoiseTrackBar->value(), std::min(a->noiseLevel, a->noiseMax));
  EXPECT_TRUE(copy->getShowNoiseLevel());

  // click() and not setChecked(), so that the handlers run as they do for a user.
  win->ApplyNosieThresholdCheckBox->click();
  EXPECT_FALSE(win->AutoDetectNoiseCheckBox->isEnabled());
  EXPECT_FALSE(win->NoiseTrackBar->isEnabled());
  // The box writes to the settings at once, without a preprocessing run.
  EXPECT_FALSE(TRestingStateAttrib::GetInstance()->doNoiseThreshold);
  EXPECT_FALSE(copy->getShowNoiseLevel());

  win->ApplyNosieThresholdCheckBox->click();
  win->AutoDetectNoiseCheckBox->click();
  EXPECT_TRUE(win->NoiseTrackBar->isEnabled());
  // The detected maximum may be below 7, and the bar would then cut the value; a maximum of at
  // least 10 leaves room for it.
  win->NoiseTrackBar->setMaximum(std::max(10, a->noiseMax));
  win->NoiseTrackBar->setValue(7);
  EXPECT_EQ(win->NoiseLevelLabel->text(), "Noise Threshold: 7");
  EXPECT_EQ(copy->getNoiseLevel(), 7);
  // Auto-detect puts the detected level back.
  win->AutoDetectNoiseCheckBox->click();
  EXPECT_FALSE(win->NoiseTrackBar->isEnabled());
  // The series has to follow the bar back from the 7 set by hand.
  EXPECT_EQ(copy->getNoiseLevel(), win->NoiseTrackBar->value());
}

TEST_F(NetmapWindowControlsTest, LinkedScrollingKeepsTheCopyOnTheSourceSlice) {
  TRestingStateWin *win = Start();
  ASSERT_NE(win, nullptr);
  WinDomainInterface *copy = RestingStateDomain::GetInstance(nullptr)->getPreprocessedDomain();
  source->scrollComboChange(1u);
  // The position counts from 0, so 7 leads to slice 8.
  source->scrollAndUpdate(7, true);
  // The test sends the scroll notification itself; the copy follows the source by listening to it.
  source->getObservable()->notify(Domain::makeAspectSet(17));
  EXPECT_EQ(copy->getCurrentImage()->sliceNo, source->getCurrentImage()->sliceNo);
  // Pins the slice number as well, since two series that had both stayed where they were would
  // also agree.
  EXPECT_EQ(copy->getCurrentImage()->sliceNo, 8);
}

} // namespace

// The window as opened, written for a diff between two builds when
// VELM_WIDGET_TREE_DIR names a folder.
TEST_F(NetmapModuleTest, WidgetTreeForADiffBetweenBuilds) {
  TRestingStateWin *win = Start();
  ASSERT_NE(win, nullptr);
  // Without a folder the test is skipped and not failed, so ordinary runs need no setup.
  if (!velm_test::WriteWidgetTree(win, "TRestingStateWin"))
    GTEST_SKIP() << "VELM_WIDGET_TREE_DIR names no writable folder";
}
