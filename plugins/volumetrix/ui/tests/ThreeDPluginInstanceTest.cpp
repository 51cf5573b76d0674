// The package as the workstation's host loads it (libVolumetrixModule.so
// beside the host's fixture modules), its actions and what the task pipeline
// starts through it.

#include "plugins/volumetrix/ui/ThreeDPluginInstance.h"
#include "app/host/TPluginManagerModule.h"
#include "modloader/ModloaderReference.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/IniFiles.h"
#include "plugins/volumetrix/multichannel/tests/MCTestSupport.h"
#include "plugins/volumetrix/ui/TMIPViewer.h"
#include "plugins/volumetrix/ui/TMPRViewer.h"
#include "plugins/volumetrix/ui/TVolViewer.h"
#include "plugins/volumetrix/ui/tests/DisplayTestSupport.h"
#include "stagechain/ui/TInteractionFrames.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QSlider>

#include <vtkTextActor.h>

#include <dlfcn.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Host frame whose answers a test sets by writing active and children. Both hold borrowed
// pointers: the series they name belong to the fixture or to the test body.
class Frame : public HostFrameInterface {
public:
  MainFormInterface *getMainFormIF() override { return nullptr; }
  WinDomainInterface *getActiveChildDomainIF() override { return active; }
  // The open windows in order, or the active one at every index when none are listed.
  WinDomainInterface *getChildDomainIF(int i) override {
    if (children.empty())
      return active;
    // With two windows listed, indices 0 and 1 give them and both -1 and 2 give null, so a caller
    // that walks the windows can stop at the first null.
    return i >= 0 && i < static_cast<int>(children.size()) ? children[static_cast<size_t>(i)] : nullptr;
  }
  void bringToFront(QWidget *) override {}
  void closeAllImageWindows() override {}
  WinDomainInterface *active = nullptr;
  std::vector<WinDomainInterface *> children;
};

// Menu that keeps captions and builds no widgets, so a test can read back what the host put into
// it.
class Menu : public TMenuItem {
public:
  void AddActionItem(TPluginAction *action) override { captions.push_back(action->getCaption()); }
  int Count() override { return static_cast<int>(captions.size()); }
  std::string ItemCaption(int index) override { return captions[static_cast<size_t>(index)]; }
  void Remove(int index) override { captions.erase(captions.begin() + index); }
  std::vector<std::string> captions;
};

// What the viewer makers were asked for, and which of their objects went.
struct Log {
  std::vector<std::string> lines;
};
// Writes a line when it is made and another when it is destroyed, so the log shows who released it
// and in which order. The log is held by reference and has to outlive the component.
class Component : public ThreeDComponent {
public:
  Component(Log &l, std::string n) : log(l), name(std::move(n)) { log.lines.push_back("make " + name); }
  ~Component() override { log.lines.push_back("free " + name); }
  Log &log;
  std::string name;
};

// Loads the package through the real plugin manager, then reaches the same object in two ways:
// plugin is the interface the host hands out, instance the concrete class behind it. Tests change
// the active series through frame and trigger work with performAction().
class ThreeDPluginTest : public DisplayTest {
protected:
  void SetUp() override {
    DisplayTest::SetUp();
    // A skip in the base SetUp() ends that function alone, so the flag has to be asked here before
    // any module is loaded.
    if (IsSkipped())
      return;
    // TearDown() goes back to this directory, so a change made while modules load or run does not
    // reach the next test.
    cwd = std::filesystem::current_path();
    frame.active = &domainA;
    host = TPluginManagerModule::getInstance(&frame, &menu);
    host->LoadModuleFolder(
        VELM_FIXTURE_MODULES, [](const std::string &) {}, [](const std::string &) {});
    ASSERT_TRUE(host->loadPlugin(VOLUMETRIX_MODULE_PATH)) << host->GetLastLoadError();
    plugin = host->getPlugin("Volumetrix");
    ASSERT_NE(plugin, nullptr);
    instance = loadedThreeDInstance();
    // The upcast makes both pointers comparable as the interface type. Equality shows that the
    // test and the loaded module see one instance; otherwise the checks through instance, and the
    // makers set on its class, would concern another object.
    ASSERT_EQ(static_cast<VLMPluginInstanceInterface *>(instance), plugin);
  }
  void TearDown() override {
    if (!IsSkipped()) {
      // The host goes first, while the makers, windows and fixture series that its plugins may
      // still use exist. UnloadingSavesTheSettings has deleted it already, so this call also has
      // to cope with no host.
      TPluginManagerModule::deleteInstance();
      // The makers are shared by the whole process and the installed lambdas capture this fixture.
      // Left in place, they would be called in a later test with a destroyed object.
      ThreeDPluginInstance::Makers() = ThreeDViewerMakers();
      TInteractionFrames::DeleteInstance();
      std::filesystem::current_path(cwd);
    }
    // Reached after a skip too; both pointers are then null and the resets do nothing.
    viewingWindow.reset();
    panelWindow.reset();
    DisplayTest::TearDown();
  }
  // Replaces the real viewers by logging objects. A name carries kind, panel number and domain, so
  // panel 2 on domainA logs "make mpr2A"; a domain other than domainA gets the letter B.
  void InstallMakers() {
    ThreeDViewerMakers &m = ThreeDPluginInstance::Makers();
    m.mprViewer = [this](ThreeDPluginInstance *p, WinDomainInterface *d, int panel) {
      EXPECT_EQ(p, instance);
      return std::make_unique<Component>(log, "mpr" + std::to_string(panel) + (d == &domainA ? "A" : "B"));
    };
    m.mcDomain = [this](WinDomainInterface *d) {
      return std::make_unique<Component>(log, std::string("mc") + (d == &domainA ? "A" : "B"));
    };
    // The volume viewer is not handed back to the plugin as an object, so its opening and closing
    // appear as two plain lines without a make and free pair.
    m.volViewer = [this](ThreeDPluginInstance *, WinDomainInterface *) { log.lines.push_back("vol"); };
    m.deleteVolViewer = [this] { log.lines.push_back("close vol"); };
  }
  // The four panels a hosting module publishes for the reformat viewers.
  void Panels(WinDomainInterface *domain) {
    // The window owns the panels as Qt children, while the cookies are plain pointers to them. A
    // second call would destroy the panels of the first.
    panelWindow = std::make_unique<QWidget>();
    panelWindow->resize(600, 600);
    for (int n = 0; n < 4; ++n) {
      auto *panel = new QWidget(panelWindow.get());
      // Lays the panels out two by two: n = 3 gives x = 300 and y = 300, the lower right quarter.
      // The cookie names count from 1, so this one is MPRImgPanel4.
      panel->setGeometry(300 * (n % 2), 300 * (n / 2), 300, 300);
      domain->setCookie("MPRImgPanel" + std::to_string(n + 1), panel);
    }
    panelWindow->show();
  }
  // The fixture keeps ownership; a further call destroys the window handed out before.
  QWidget *ViewingWindow() {
    viewingWindow = std::make_unique<QWidget>();
    viewingWindow->resize(300, 240);
    viewingWindow->show();
    return viewingWindow.get();
  }

  // Two distinct series, so a test can tell which one an action picked. SetUp() makes domainA the
  // active one.
  SeriesDomain domainA{8, 6, 4, [](int c, int r, int) { return c + r; }};
  SeriesDomain domainB{8, 6, 4, [](int, int, int) { return 5; }};
  Frame frame;
  Menu menu;
  // These three are borrowed from the plugin manager and must not be used once deleteInstance()
  // has run.
  TPluginManagerModule *host = nullptr;
  VLMPluginInstanceInterface *plugin = nullptr;
  ThreeDPluginInstance *instance = nullptr;
  std::unique_ptr<QWidget> viewingWindow;
  std::unique_ptr<QWidget> panelWindow;
  Log log;
  std::filesystem::path cwd;
};

// Runs without the fixture, so no plugin manager has registered itself. The entry points are
// called by hand, as a host would, and must neither fail nor leave an instance.
TEST(ThreeDPackage, WithoutAHostLoadingDoesNothing) {
  ASSERT_EQ(ModloaderReference::getInstance()->getReference(), nullptr);
  // RTLD_NOW resolves the module's undefined functions at once, so a missing one fails here with
  // the text of dlerror() and not later inside a call.
  void *module = ::dlopen(VOLUMETRIX_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << ::dlerror();
  // The lookup uses plain names, which works because the module exports its entry points without
  // C++ name mangling.
  auto load = reinterpret_cast<void (*)()>(::dlsym(module, "loadVolumetrix"));
  auto unload = reinterpret_cast<void (*)()>(::dlsym(module, "unloadVolumetrix"));
  ASSERT_TRUE(load && unload);
  load();
  EXPECT_EQ(loadedThreeDInstance(), nullptr);
  // Unloading has to be harmless even though the load before it created nothing.
  unload();
  ::dlclose(module);
}

TEST_F(ThreeDPluginTest, WhatTheHostSees) {
  EXPECT_EQ(plugin->getName(), "Volumetrix");
  EXPECT_EQ(plugin->getPackageName(), "libVolumetrixModule.so");
  EXPECT_EQ(instance->getVersion(), VELM_PROJECT_VERSION);
  EXPECT_EQ(instance->getHost(), host);
  EXPECT_EQ(plugin->getNumActions(), 7u);
  // Runs past the reported count, to 8, because the answers must be the same for indices outside
  // the range.
  for (unsigned i = 0; i < 9; ++i) {
    EXPECT_EQ(plugin->getQualifiedActionName(i), "Volumetrix::");
    EXPECT_EQ(plugin->getActionName(i), "");
    EXPECT_FALSE(plugin->isActionEnabled(i) || plugin->isMenuAction(i) || plugin->isShortCutAction(i) ||
                 plugin->isCombinedAction(i));
  }
  // With no menu action among them, the host had nothing to add while loading.
  EXPECT_TRUE(menu.captions.empty());
  // The count is 7, yet index 7 is performed as well; 8 is the first one refused. The other tests
  // use 7 to make the multi-channel domain.
  EXPECT_TRUE(plugin->performAction(7));
  EXPECT_FALSE(plugin->performAction(8));
}

TEST_F(ThreeDPluginTest, ViewerActionsCheckTheirParents) {
  TInteractionFrames *frames = TInteractionFrames::GetInstance();
  // The frames object is shared by the process, so the window is cleared explicitly and not
  // assumed to be missing.
  frames->SetViewingWindow(nullptr);
  EXPECT_EQ(Thrown([&] { plugin->performAction(0); }),
            "ThreeDPluginInstance::launchMIPViewer():\tMissing parent: ThreeDViewerParent");
  // A launch that fails on its parent must not leave a viewer behind.
  EXPECT_EQ(TMIPViewer::peekInstance(), nullptr);
  EXPECT_EQ(Thrown([&] { plugin->performAction(2); }),
            "ThreeDPluginInstance::launchFiberTracts():\tMissing parent: ThreeDViewerParent");
  frames->SetViewingWindow(ViewingWindow());
  // The parent is checked first, so once a window is set the same action gets further and fails on
  // the missing diffusion data instead.
  EXPECT_EQ(Thrown([&] { plugin->performAction(2); }),
            "ThreeDPluginInstance::launchFiberTractsViewer():\tMissing DiffusionDomainInterface.");

  // Action 1 without a viewer makes one and deletes it at once.
  const int made = TMIPViewer::InstancesMade();
  // peekInstance() is null before and after this action, so the counter is what proves that a
  // viewer was made in between.
  EXPECT_TRUE(plugin->performAction(1));
  EXPECT_EQ(TMIPViewer::InstancesMade(), made + 1);
  EXPECT_EQ(TMIPViewer::peekInstance(), nullptr);
}

TEST_F(ThreeDPluginTest, ReformatAndMultiChannelActions) {
  InstallMakers();
  EXPECT_TRUE(plugin->performAction(5)); // before 4: nothing
  EXPECT_TRUE(log.lines.empty());
  EXPECT_EQ(instance->getMPRDomain(), nullptr);

  // Action 7 makes the multi-channel domain and 4 fixes the series for the reformat viewers
  // without making one; the log gains no line from 4.
  EXPECT_TRUE(plugin->performAction(7));
  EXPECT_TRUE(plugin->performAction(4));
  EXPECT_EQ(instance->getMPRDomain(), &domainA);
  // Once 4 has fixed domainA, a change of the active window does not move it. Action 5 therefore
  // still builds its four viewers on domainA, as the letter A in their log lines shows.
  frame.active = &domainB;
  EXPECT_TRUE(plugin->performAction(4)); // another domain is active: nothing
  EXPECT_TRUE(plugin->performAction(5));
  EXPECT_TRUE(plugin->performAction(3));
  EXPECT_EQ(instance->getMPRViewerCount(), 4);
  EXPECT_TRUE(plugin->performAction(6));
  // The order matters: the viewers are freed before the multi-channel domain they work on, and the
  // volume viewer is closed last.
  EXPECT_EQ(log.lines, (std::vector<std::string>{"make mcA", "make mpr1A", "make mpr2A", "make mpr3A",
                                                 "make mpr4A", "vol", "free mpr1A", "free mpr2A",
                                                 "free mpr3A", "free mpr4A", "free mcA", "close vol"}));
  EXPECT_EQ(instance->getMPRDomain(), nullptr);
  EXPECT_EQ(instance->getMPRViewerCount(), 0);

  // 6 after 7 alone frees the multi-channel domain.
  log.lines.clear();
  // domainB is still active from above, so the new domain is logged as B. Action 6 asks for the
  // volume viewer to be closed even though none was opened this time.
  plugin->performAction(7);
  plugin->performAction(6);
  EXPECT_EQ(log.lines, (std::vector<std::string>{"make mcB", "free mcB", "close vol"}));
  EXPECT_EQ(instance->getMCDomain(), nullptr);
}

// The volume viewers anywhere in the program.
int VolViewersShown() {
  int n = 0;
  // A viewer that is itself a top-level widget counts even when hidden; otherwise its window has
  // to be visible. A window holding several viewers counts once.
  for (QWidget *w : QApplication::topLevelWidgets())
    if (qobject_cast<TVolViewer *>(w) || (w->isVisible() && !w->findChildren<TVolViewer *>().isEmpty()))
      ++n;
  return n;
}

TEST_F(ThreeDPluginTest, TheVolumeViewerOpensOnceAndClosesWithItsDock) {
  std::unique_ptr<WinDomain> series = MakeSeries(12, 10, 6, 1, [](int c, int, int, int) { return c; });
  frame.active = series.get();
  // Without action 7 the series has no multi-channel session, and init() refuses.
  EXPECT_EQ(Thrown([&] { plugin->performAction(3); }), "TVolViewer::init():\tTMCDomain interface not found.");
  // Starts afresh after the failed init(), so that the next action 3 cannot pick up what it left.
  TVolViewer::deleteInstance();
  ASSERT_TRUE(plugin->performAction(7));
  Panels(series.get());
  ASSERT_TRUE(plugin->performAction(4));
  ASSERT_TRUE(plugin->performAction(3));
  // The second call has to find the open viewer, which the count of 1 below confirms.
  ASSERT_TRUE(plugin->performAction(3));
  EXPECT_EQ(VolViewersShown(), 1);
  TVolViewer *viewer = TVolViewer::peekInstance();
  ASSERT_NE(viewer, nullptr);
  // QPointer turns null when the dock is destroyed, so the check after action 6 does not touch
  // freed memory.
  QPointer<TViewerDock> dock = viewer->GetDock();
  ASSERT_TRUE(dock && dock->isVisible());
  EXPECT_EQ(dock->windowTitle(), "Volume Viewer");
  EXPECT_EQ(viewer->GetMCDomain(), series->getCookie("MCDomainInterface"));
  // The series is local and is destroyed before TearDown() deletes the host, so its viewers and
  // session have to be closed inside the body.
  ASSERT_TRUE(plugin->performAction(6));
  EXPECT_EQ(TVolViewer::peekInstance(), nullptr);
  EXPECT_TRUE(dock.isNull());
  EXPECT_EQ(VolViewersShown(), 0);
}

TEST_F(ThreeDPluginTest, TheHostModuleOpensAndClosesTheMultiChannelViews) {
  std::unique_ptr<WinDomain> series = MakeSeries(12, 10, 6, 1, [](int c, int, int, int) { return c; });
  frame.active = series.get();
  ASSERT_TRUE(host->loadPlugin(MCVIEW_HOST_MODULE_PATH)) << host->GetLastLoadError();
  VLMPluginInstanceInterface *views = host->getPlugin("MCViewHost");
  ASSERT_NE(views, nullptr);
  EXPECT_TRUE(views->isMenuAction(0) && views->isMenuAction(1));
  // One action of the hosting module publishes the panels and drives the Volumetrix plugin through
  // its steps; the checks below read the result from the other plugin's instance.
  ASSERT_TRUE(views->performAction(0));
  ASSERT_NE(series->getCookie("MCDomainInterface"), nullptr);
  for (int n = 1; n <= 4; ++n)
    EXPECT_NE(series->getCookie("MPRImgPanel" + std::to_string(n)), nullptr) << n;
  EXPECT_EQ(instance->getMPRDomain(), series.get());
  // No dynamic series open: no functional one, so no fourth viewer.
  EXPECT_EQ(instance->getMPRViewerCount(), 3);
  ASSERT_NE(TVolViewer::peekInstance(), nullptr);
  EXPECT_EQ(VolViewersShown(), 1);
  ASSERT_TRUE(views->performAction(1));
  EXPECT_EQ(TVolViewer::peekInstance(), nullptr);
  // The cookies are plain pointers, so they have to be cleared along with the objects they name.
  EXPECT_EQ(series->getCookie("MCDomainInterface"), nullptr);
  EXPECT_EQ(series->getCookie("MPRImgPanel1"), nullptr);
  EXPECT_EQ(instance->getMPRDomain(), nullptr);
}

// Records every aspect its domain raises.
class AspectRecorder : public Observer {
public:
  void obsUpdate(Observable *, unsigned long long aspects) override { raised.push_back(aspects); }
  std::vector<unsigned long long> raised;
};

TEST_F(ThreeDPluginTest, TheHostModuleShowsFourReformatViewersOnAFunctionalSeries) {
  std::unique_ptr<WinDomain> series = MakeSeries(12, 10, 6, 1, [](int c, int, int, int) { return c; });
  // The orientation decides the plane names checked below, so it is set before the views open.
  series->imageSeries.geometry.ImOrient = ioAxial;
  // Five volumes that differ by 10 from one to the next; more than one volume is what makes this
  // the functional series.
  std::unique_ptr<WinDomain> dynamic =
      MakeSeries(12, 10, 6, 5, [](int c, int r, int, int v) { return c + r + 10 * v; });
  dynamic->imageSeries.geometry.ImOrient = ioAxial;
  frame.active = series.get();
  // The list is needed here: while it is empty, getChildDomainIF() gives the active series at
  // every index and the dynamic one would not be found.
  frame.children = {series.get(), dynamic.get()};
  ASSERT_TRUE(host->loadPlugin(MCVIEW_HOST_MODULE_PATH)) << host->GetLastLoadError();
  VLMPluginInstanceInterface *views = host->getPlugin("MCViewHost");
  ASSERT_NE(views, nullptr);
  ASSERT_TRUE(views->performAction(0));
  auto *mc = static_cast<TMCDomainInterface *>(series->getCookie("MCDomainInterface"));
  ASSERT_NE(mc, nullptr);
  EXPECT_EQ(mc->getFuncDomain(), dynamic.get());
  ASSERT_EQ(instance->getMPRViewerCount(), 4);
  // The blanks belong to the label texts, and the comparison is exact. The fourth viewer shows the
  // dynamic series, whose own plane is axial.
  const char *const labels[4] = {" Sagittal   ", " Coronal   ", " Axial   ", " Axial   "};
  TMPRViewer *viewers[4] = {};
  for (int n = 1; n <= 4; ++n) {
    auto *panel = static_cast<QWidget *>(series->getCookie("MPRImgPanel" + std::to_string(n)));
    ASSERT_NE(panel, nullptr) << n;
    viewers[n - 1] = panel->findChild<TMPRViewer *>();
    ASSERT_NE(viewers[n - 1], nullptr) << n;
    EXPECT_TRUE(viewers[n - 1]->isInitialised()) << n;
    EXPECT_TRUE(viewers[n - 1]->isVisible()) << n;
    EXPECT_EQ(viewers[n - 1]->getMCDomain(), mc) << n;
    EXPECT_EQ(viewers[n - 1]->planeXlabel->text().toStdString(), labels[n - 1]) << n;
  }
  EXPECT_EQ(viewers[3]->getShownDomain(), dynamic.get());
  // Five volumes give the slider positions 0 to 4.
  EXPECT_EQ(viewers[3]->DynSelectorTrackBar->maximum(), 4);
  // Each follows the session: the marker shows in the active viewer only.
  mc->setActiveDispWin(2, true);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(viewers[i]->getMarker()->GetVisibility() != 0, i == 1) << i;
  // Action 6 frees the viewers, then the session, with no notification between.
  QPointer<TMPRViewer> watched[4] = {viewers[0], viewers[1], viewers[2], viewers[3]};
  AspectRecorder recorder;
  // Attached just before closing, so what was raised while opening or by setActiveDispWin() is not
  // recorded.
  mc->attach(&recorder);
  ASSERT_TRUE(views->performAction(1));
  EXPECT_TRUE(recorder.raised.empty());
  for (int i = 0; i < 4; ++i)
    EXPECT_TRUE(watched[i].isNull()) << i;
  EXPECT_EQ(series->getCookie("MCDomainInterface"), nullptr);
  EXPECT_EQ(instance->getMCDomain(), nullptr);
  // No cookie names a freed viewer.
  EXPECT_EQ(series->getCookie("MCDomainObserver"), nullptr);
  EXPECT_EQ(dynamic->getCookie("MCDomainObserver"), nullptr);
}

TEST_F(ThreeDPluginTest, ThePipelinesMIPPageOpensTheViewerInItsWindow) {
  TInteractionFrames *frames = TInteractionFrames::GetInstance();
  QWidget *window = ViewingWindow();
  frames->SetViewingWindow(window);
  // frame.active is still domainA. The viewer's domain below is domainB, which shows that the
  // pipeline takes it from the frames object and not from the host's window.
  frames->SetActiveWinDomain(&domainB);
  ASSERT_TRUE(frames->SetupMIP());
  TMIPViewer *viewer = TMIPViewer::peekInstance();
  ASSERT_NE(viewer, nullptr);
  EXPECT_EQ(viewer->parentWidget(), window);
  EXPECT_EQ(viewer->GetDomain(), &domainB);
  EXPECT_TRUE(viewer->isVisible());
  frames->ClearMIP();
  EXPECT_EQ(TMIPViewer::peekInstance(), nullptr);
}

TEST_F(ThreeDPluginTest, UnloadingSavesTheSettings) {
  ThreeDAttrib::AVIFrameRate = 9;
  // Unloading the plugin is what writes the file, so the host has to go before the settings are
  // read back.
  TPluginManagerModule::deleteInstance();
  EXPECT_EQ(loadedThreeDInstance(), nullptr);
  plat::TStringList keys;
  plat::TIniFile(IniSeriesdesk::getFileName()).ReadSection("3DSettings", &keys);
  // The whole section is written, not just the value changed above.
  EXPECT_EQ(keys.Lines().size(), 12u);
  EXPECT_EQ(plat::TIniFile(IniSeriesdesk::getFileName()).ReadString("3DSettings", "AVIFrameRate", ""), "9");
}

} // namespace
