/*
 * Gives each test a fresh host with the module loaded and lets it play the user and the main
 * thread. SetUp resets the static parameters, publishes the host and loads the module; Window then
 * builds a named series and makes it the current one through Frame::active. A run's output is
 * found by name with Result and scored with Dice. Calls that a worker hands to the main thread are
 * run by Serve, so the test decides when they happen. TearDown waits for workers before it takes
 * the windows and the host away.
 */
#pragma once
// What the module's tests share: the real host with the module loaded, image
// windows over a synthetic head (2 mm voxels) whose window records its
// active region, stand-in plug-ins found by name, and the worker's calls
// served on the test's thread.

#include "plugins/skullstrip/SegmentationPluginInstance.h"
#include "plugins/skullstrip/TBETMesh.h"
#include "plugins/skullstrip/TBETThread.h"
#include "plugins/skullstrip/TSegmentationAttrib.h"
#include "plugins/skullstrip/tests/HeadPhantom.h"

#include "app/domain/ImageGeometryOps.h"
#include "app/host/TPluginManagerModule.h"
#include "app/tests/AppTestSupport.h"
#include "modloader/ModloaderReference.h"
#include "platform/thread/Thread.h"
#include "stagechain/PipeLineController.h"
#include "stagechain/Task.h"
#include "utilities/RunFeedback.h"
#include "utilities/ui/tests/UiTestEnv.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace bet_module_test {

using A = TSegmentationAttrib;

// An image window that keeps its active region and what was asked of it.
class RectWindow : public ParentWindow {
public:
  TRect getActiveRect() override { return rect; }
  // Stored as given, neither ordered nor clipped to the image, so a test reads back exactly what
  // was asked for.
  void setActiveRect(int l, int t, int r, int b) override { rect = TRect{l, t, r, b}; }
  void SetActiveRectShape(TShapeType s) override { shape = s; }
  void displayActiveRect(bool on) override { shown = on; }
  TRect rect{0, 0, 0, 0};
  TShapeType shape = stRectangle;
  bool shown = false;
};

// Keeps the actions in the order they were added, without owning them. ItemCaption and Remove
// don't check the index, which must be below Count().
class Menu : public TMenuItem {
public:
  void AddActionItem(TPluginAction *action) override { items.push_back(action); }
  int Count() override { return static_cast<int>(items.size()); }
  std::string ItemCaption(int i) override { return items[static_cast<size_t>(i)]->getCaption(); }
  void Remove(int i) override { items.erase(items.begin() + i); }
  std::vector<TPluginAction *> items;
};

// A main frame with at most one open window: any index gives the active one, and null means that
// none is open. Window sets active and Close clears it.
class Frame : public HostFrameInterface {
public:
  MainFormInterface *getMainFormIF() override { return nullptr; }
  WinDomainInterface *getActiveChildDomainIF() override { return active; }
  WinDomainInterface *getChildDomainIF(int) override { return active; }
  void bringToFront(QWidget *) override {}
  void closeAllImageWindows() override {}
  WinDomainInterface *active = nullptr;
};

// A plug-in of two actions that the host finds by name; `action` runs for
// each of them.
class StandIn : public VLMPluginInstanceInterface {
public:
  explicit StandIn(std::string n) : name(std::move(n)) {}
  void init(VLMHostInterface *h) override { host = h; }
  std::string getName() override { return name; }
  std::string getPackageName() override { return "lib" + name + "Module.so"; }
  unsigned getNumActions() override { return 2; }
  std::string getActionName(unsigned) override { return "Stand-in"; }
  std::string getActionDescription(unsigned) override { return {}; }
  std::string getQualifiedActionName(unsigned) override { return name + "::Stand-in"; }
  bool isActionEnabled(unsigned) override { return true; }
  bool isMenuAction(unsigned) override { return false; }
  bool isShortCutAction(unsigned) override { return false; }
  bool isCombinedAction(unsigned) override { return false; }
  // The index is noted before the hook runs, so a call counts even if the hook throws. Without a
  // hook the call still succeeds.
  bool performAction(unsigned i) override {
    performed.push_back(i);
    if (action)
      action(i);
    return true;
  }
  std::string name;
  VLMHostInterface *host = nullptr;
  std::vector<unsigned> performed;
  std::function<void(unsigned)> action;
};

// The status texts of a run that completes, in order; the empty one at the end clears the line.
// Tests also wait for the first to learn that the worker is preparing.
constexpr const char *kStatuses[] = {"Preparing for fitting brain volume (<ESC> to abort)",
                                     "Initializing mesh (<ESC> to abort)",
                                     "Fitting brain volume (<ESC> to abort)",
                                     "Creating output data (<ESC> to abort)",
                                     "Visualizing (<ESC> to abort)",
                                     ""};

// The head at 2 mm: brain, CSF, skull and scalp.
inline const bet_test::Head &Phantom() {
  // Built once and shared by the tests, with a fixed seed so that the noise is the same in every
  // run. The grid reaches 79, 95 and 71 mm from its centre, and the scalp at most 74.2, 93.3 and
  // 69.4 mm (62, 78 and 58 times 1.197), so no shell is cut off.
  static const bet_test::Head head = bet_test::MakeHead(80, 96, 72, 2, 2, 2, 20, 1234);
  return head;
}

class SkullstripModuleTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The parameters are static and would otherwise carry over from the test before.
    Restore();
    host = std::make_unique<TPluginManagerModule>(&frame, &menu, nullptr, nullptr);
    // Done before loading, so that a lookup made while the module loads finds this host.
    ModloaderReference::getInstance()->setReference(host.get());
    ASSERT_TRUE(host->loadPlugin(SKULLSTRIP_MODULE_PATH)) << host->GetLastLoadError();
    plugin = host->getPlugin("Skullstrip");
    ASSERT_NE(plugin, nullptr);
  }
  void TearDown() override {
    // The hook may refer to locals of the test body, which has ended; it has to go before Serve
    // lets a worker run on.
    RunFeedback::eventPump() = nullptr;
    // A worker still running would use windows and a host that are about to go. After a time-out
    // the clean-up goes on regardless.
    Serve([] { return TBETThread::Instances() == 0; });
    recorder.reset();
    windows.clear();
    host.reset();
    ModloaderReference::getInstance()->setReference(nullptr);
    // peekInstance may give null, when there is nothing to clear. A test that stopped at a failed
    // assertion can leave its task, a local variable, set here.
    if (PipeLineController *pipeline = PipeLineController::peekInstance())
      pipeline->SetCurrentTask(nullptr);
    Restore();
  }
  static void Restore() {
    A::ResetAllParams();
    // ResetAllParams leaves the user's centre, the radius and their flags alone, so they are
    // cleared by hand.
    A::fgUserDefinedCOG = false;
    A::fgUserDefinedRad = false;
    A::SetCOG(std::nullopt);
    A::fgR = 0.0;
  }

  // A window named `name` over nz images of f, 2 mm voxels, the current one.
  WinDomain *Window(const std::string &name, const std::function<short(int, int, int)> &f, int nx = 80,
                    int ny = 96, int nz = 72) {
    windows.push_back(std::make_unique<RectWindow>());
    RectWindow *window = windows.back().get();
    auto domain = std::make_unique<WinDomain>(window);
    window->domain = domain.get();
    FillSeries(*domain, nz, [&](int z) {
      return NewImage(nx, ny, [&](nImage &im, ImagePar &p) {
        // Started at the opposite ends of the range of short, so the first voxel sets both.
        short lo = 32767, hi = -32768;
        for (int y = 0; y < ny; ++y)
          for (int x = 0; x < nx; ++x) {
            const short v = f(x, y, z);
            im.pixels[x + y * nx] = v;
            lo = std::min(lo, v), hi = std::max(hi, v);
          }
        im.imageMin = lo, im.imageMax = hi;
        p.seriesDescription = "T1 axial " + std::to_string(z);
        p.pixelSpacingRow = p.pixelSpacingColumn = p.sliceSpacing = 2;
      });
    });
    ImageGeometry &g = domain->imageSeries.geometry;
    ImageGeometryOps::setAnalyzeDefault(g);
    // Comes after the default geometry, which would otherwise overwrite the 2 mm spacing.
    g.M[1][1] = g.M[2][2] = g.M[3][3] = 2;
    g.xdim = g.ydim = g.zdim = 2;
    domain->setContainerName(name, true);
    frame.active = domain.get();
    // Taken before the move, which leaves domain empty.
    WinDomain *made = domain.get();
    owned.push_back(std::move(domain));
    return made;
  }
  WinDomain *Head(const std::string &name = "T1") {
    // Relies on Window's default size being that of Phantom(), since At does not check its
    // indices.
    return Window(name, [](int x, int y, int z) { return Phantom().At(x, y, z); });
  }
  // Records the window's status texts and progress ranges.
  void Record(WinDomain *domain) {
    statuses.clear();
    ranges.clear();
    recorder = std::make_unique<AspectRecorder>(domain->getObservable());
    recorder->onUpdate = [this, domain](unsigned long long aspects) {
      // One update can carry both aspects, so they are tested separately.
      if (Domain::containsAspect(aspects, aspStatusText))
        statuses.push_back(domain->getStatusText());
      if (Domain::containsAspect(aspects, aspProgress))
        ranges.push_back(domain->getProgressBarMax());
    };
  }
  // Serves the worker's calls until done() holds (at most 30 s).
  static bool Serve(const std::function<bool()> &done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done() && std::chrono::steady_clock::now() < end)
      plat::CheckSynchronize(5);
    // Runs what was queued along with the last step, then asks done() afresh: a time-out gives
    // false.
    plat::CheckSynchronize(0);
    return done();
  }
  WinDomain *Result(const std::string &name = "T1") {
    // Null if no window has the name or if it is of another type.
    return dynamic_cast<WinDomain *>(host->getNamedDomainIF(name + "_SkullStripped"));
  }
  // Dice of the result's non-zero voxels against the phantom's brain.
  static double Dice(WinDomain *result) {
    const bet_test::Head &head = Phantom();
    ImageList *images = result->getActiveImageArray();
    long both = 0, found = 0, truth = 0;
    for (int z = 0; z < head.nz; ++z)
      for (int y = 0; y < head.ny; ++y)
        for (int x = 0; x < head.nx; ++x) {
          const bool in = images->getItem(z)->pixels[x + y * head.nx] != 0;
          const bool brain = head.brain[head.Index(x, y, z)];
          both += in && brain, found += in, truth += brain;
        }
    // With 100 voxels found, 110 in the brain and 90 in both, this is 180 / 210 = 0.857. An empty
    // result scores 0.
    return 2.0 * both / double(found + truth);
  }
  StandIn &Register(const std::string &name) {
    standIns.push_back(std::make_unique<StandIn>(name));
    host->registerPlugin(standIns.back().get());
    return *standIns.back();
  }
  void PressESC(WinDomain *domain) {
    char key = 27;
    domain->keyModifierDown(key, plat::TShiftState());
  }
  // Closes the window as its form would.
  void Close(WinDomain *domain) {
    // A domain may be held here or by a window's own list, so both are searched. The slot is
    // emptied and not erased, which keeps the loops valid; afterwards the pointer serves for
    // comparison alone.
    for (auto &d : owned)
      if (d.get() == domain)
        d.reset();
    for (auto &w : windows)
      for (auto &d : w->domains)
        if (d.get() == domain)
          d.reset();
    if (frame.active == domain)
      frame.active = nullptr;
  }

  Frame frame;
  Menu menu;
  std::unique_ptr<TPluginManagerModule> host;
  VLMPluginInstanceInterface *plugin = nullptr;
  std::vector<std::unique_ptr<RectWindow>> windows;
  std::vector<std::unique_ptr<WinDomain>> owned; // freed before their windows
  std::vector<std::unique_ptr<StandIn>> standIns;
  std::unique_ptr<AspectRecorder> recorder;
  std::vector<std::string> statuses;
  std::vector<unsigned> ranges;
};

} // namespace bet_module_test
