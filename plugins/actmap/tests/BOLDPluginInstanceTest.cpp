// The Actmap entry: its actions as the host shows them, and what each action
// asks of the BOLD windows and the interaction page.

#include "plugins/actmap/BOLDPluginInstance.h"

#include "app/domain/WinDomainContainer.h"
#include "app/host/TPluginManagerModule.h"
#include "platform/rtl/Classes.h"
#include "plugins/actmap/tests/BoldTestSupport.h"
#include "stagechain/PipeLineController.h"
#include "stagechain/Task.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

// Only the active child domain can change here. The load test switches it from null to a window
// and watches the actions follow; the other window getters answer null.
class Frame : public HostFrameInterface {
public:
  MainFormInterface *getMainFormIF() override { return nullptr; }
  WinDomainInterface *getActiveChildDomainIF() override { return active; }
  WinDomainInterface *getChildDomainIF(int) override { return nullptr; }
  void bringToFront(QWidget *) override {}
  void closeAllImageWindows() override {}
  WinDomainInterface *active = nullptr;
};

// Keeps plain pointers to the actions it is given and never deletes them. Indexes are not checked,
// so callers stay between 0 and Count() - 1.
class Menu : public TMenuItem {
public:
  void AddActionItem(TPluginAction *a) override { items.push_back(a); }
  int Count() override { return static_cast<int>(items.size()); }
  std::string ItemCaption(int i) override { return items[i]->getCaption(); }
  void Remove(int i) override { items.erase(items.begin() + i); }
  std::vector<TPluginAction *> items;
};

// A window domain with cookies, a mosaic flag and an arithmetic flag.
class Series : public StubWinDomain {
public:
  void setCookie(std::string name, void *object) override { cookies[name] = object; }
  // A name that was never set and one set to null both read as null, so a test can clear a cookie
  // by storing nullptr under its name.
  void *getCookie(std::string name) override {
    auto it = cookies.find(name);
    return it == cookies.end() ? nullptr : it->second;
  }
  bool canDoImageArithm() override { return arithm; }
  bool isMosaic() override { return mosaic; }
  bool isVisual() const override { return true; }
  // Hands out the preset domain. The default null stands for a split that yields nothing.
  WinDomainInterface *splitMosaic(bool, bool) override { return split; }
  void setImageSize(DisplaySize s) override { size = s; }
  std::map<std::string, void *> cookies;
  bool arithm = true, mosaic = false;
  WinDomainInterface *split = nullptr;
  // Starts at -1 because 0 is the value the split test expects; a 0 here can only come from a call
  // of setImageSize.
  int size = -1;
};

// Stands in for the real windows and writes most requests into calls, in order, so that a test can
// compare the whole sequence. It holds domains by plain pointer and owns none of them.
class Windows : public BoldWindows {
public:
  // A domain in stale still has a window but no longer counts as initialised, which is the only
  // difference between this and HasWindow.
  bool IsInitialized(WinDomainInterface *d) override { return windows.count(d) && !stale.count(d); }
  bool HasWindow(WinDomainInterface *d) override { return windows.count(d) > 0; }
  void CreateWindow(WinDomainInterface *d, BOLDPluginInstance *p) override {
    windows.insert(d);
    plugin = p;
    calls.push_back("create");
  }
  void ShowWindow(WinDomainInterface *d) override { calls.push_back("show"), shown = d; }
  void ShowAsSettings(WinDomainInterface *) override { calls.push_back("settings"); }
  std::vector<std::string> GetDesignList(WinDomainInterface *) override { return {"a", "b"}; }
  // The attempt is recorded before the result is known, so a failed load of "bad" also appears in
  // calls.
  bool LoadDesign(WinDomainInterface *, const std::string &name) override {
    calls.push_back("load " + name);
    return name != "bad";
  }
  void InitiateProcessing(WinDomainInterface *d) override { calls.push_back("process"), shown = d; }
  void ImportDesign(WinDomainInterface *) override { calls.push_back("import"); }
  bool CreateDesign(WinDomainInterface *) override { return calls.push_back("new"), true; }
  // The comma records the call first and then returns editSaved, which a test sets to false to
  // play an edit that was not saved.
  bool EditSelectedDesign(WinDomainInterface *) override { return calls.push_back("edit"), editSaved; }
  void DeleteDesignFile(WinDomainInterface *, const std::string &name) override {
    calls.push_back("delete " + name);
  }
  // Not written to calls; the request shows only in minimised.
  void MinimiseWindowOf(WinDomainInterface *d) override { minimised = d; }
  void StartInteractionMode() override { calls.push_back("start mode"), active = true; }
  void EndInteractionMode() override { calls.push_back("end mode"), active = false; }
  bool IsInteractionModeActive() override { return active; }
  void UpdateOverlaysCoreg() override { calls.push_back("coreg"); }

  std::set<WinDomainInterface *> windows, stale;
  std::vector<std::string> calls;
  BOLDPluginInstance *plugin = nullptr;
  WinDomainInterface *shown = nullptr, *minimised = nullptr;
  bool active = false, editSaved = true;
};

// Puts the recording windows in place of the installed ones for one test. host and windows are
// declared before plugin, so they are destroyed after it and its pointers to them stay valid for
// its whole life.
class ActmapEntry : public ScratchEnv {
protected:
  void SetUp() override {
    ScratchEnv::SetUp();
    // Install returns what was there before; TearDown has to put it back, since windows ends with
    // the fixture.
    previous = BoldWindows::Install(&windows);
    plugin.init(&host);
    // Only the current domain is set. The active domain stays null until a test sets it, which
    // lets action 0 be seen doing nothing.
    host.currentDomain = &series;
  }
  void TearDown() override {
    BoldWindows::Install(previous);
    // The controller is one object for the whole process, so a task left in it would reach the
    // next test.
    PipeLineController::getInstance()->ClearAllTasks();
    ScratchEnv::TearDown();
  }
  // Keeps the active and the current domain apart: action 0 works on the active one, while the
  // design actions work on the current one even when no domain is active.
  class Host : public FakeHost {
  public:
    WinDomainInterface *getActiveDomainIF() override { return activeDomain; }
    WinDomainInterface *getCurrentDomainIF() override { return currentDomain; }
    void setCurrentDomainIF(WinDomainInterface *d) override { currentDomain = d; }
    WinDomainInterface *activeDomain = nullptr, *currentDomain = nullptr;
  } host;
  Windows windows;
  BoldWindows *previous = nullptr;
  BOLDPluginInstance plugin;
  Series series;
};

// Loads the built module from disk through the real plugin manager. frame, menu and domain live
// outside the inner block, so they still exist when the manager is deleted at the end.
TEST(ActmapModule, LoadedByTheHost) {
  Frame frame;
  Menu menu;
  Series domain;
  {
    TPluginManagerModule &host = *TPluginManagerModule::getInstance(&frame, &menu);
    ASSERT_TRUE(host.loadPlugin(ACTMAP_MODULE_PATH)) << host.GetLastLoadError();
    VLMPluginInstanceInterface *p = host.getPlugin("Actmap");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->getPackageName(), "libActmapModule.so");
    EXPECT_EQ(p->getNumActions(), 12u);
    // Twelve actions are registered, but only one entry reaches the menu.
    ASSERT_EQ(menu.Count(), 1);
    EXPECT_EQ(menu.ItemCaption(0), "BOLD fMRI analysis");
    ASSERT_EQ(host.PluginActionManager().size(), 12u);
    // The set folds the twelve states together: {false} means all are disabled, {true} all
    // enabled, and a mixture would hold both and match neither. Update has to run first because
    // getEnabled is read from the state it refreshes.
    auto enabled = [&] {
      std::set<bool> states;
      for (const auto &a : host.PluginActionManager()) {
        a->Update();
        states.insert(a->getEnabled());
      }
      return states;
    };
    EXPECT_EQ(enabled(), std::set<bool>{false});
    frame.active = &domain;
    EXPECT_EQ(enabled(), std::set<bool>{true});
    // The domain is still active here, so this shows that an active window alone is not enough: it
    // must also allow image arithmetic.
    domain.arithm = false;
    EXPECT_EQ(enabled(), std::set<bool>{false});
    // Runs to index 12, one past the last of the twelve counted actions, because performAction
    // also accepts 12. All of them share one qualified name.
    for (unsigned i = 0; i < 13; ++i)
      EXPECT_EQ(p->getQualifiedActionName(i), "Actmap::BOLD fMRI analysis");
  }
  // The reference to the manager ended with the block above, so nothing here can use it after this
  // call.
  TPluginManagerModule::deleteInstance();
  WinDomainContainer::deleteInstance();
}

// Unused indexes return true like handled ones, so the result does not tell whether anything
// happened; the empty call list does.
TEST_F(ActmapEntry, IdleIndexesAndTheInteractionPage) {
  EXPECT_TRUE(plugin.performAction(8));
  EXPECT_TRUE(plugin.performAction(13));
  EXPECT_TRUE(plugin.performAction(200));
  EXPECT_TRUE(windows.calls.empty());
  EXPECT_FALSE(plugin.IsInteractionModeEnabled());
  // Action 1 starts the interaction mode and action 2 ends it; the plugin's own answer follows in
  // between.
  plugin.performAction(1);
  EXPECT_TRUE(plugin.IsInteractionModeEnabled());
  plugin.performAction(2);
  EXPECT_EQ(windows.calls, (std::vector<std::string>{"start mode", "end mode"}));
  // Action 5 without a running task does nothing.
  plugin.performAction(5);
  EXPECT_EQ(windows.calls.size(), 2u);
}

// The caller leaves a string list in the DESIGN_LIST cookie and the action fills it. For a mosaic
// the original is minimised, and the split part gets the BOLD window, image size 0 and the place
// of the current domain.
TEST_F(ActmapEntry, DesignListOnAMosaicSplitsIt) {
  Series part;
  series.mosaic = true;
  series.split = &part;
  plat::TStringList names;
  series.setCookie("DESIGN_LIST", &names);
  plugin.performAction(3);
  EXPECT_EQ(windows.minimised, &series);
  EXPECT_TRUE(windows.windows.count(&part));
  EXPECT_EQ(windows.plugin, &plugin);
  EXPECT_EQ(part.size, 0);
  EXPECT_EQ(host.currentDomain, &part);
  // The answer goes to the window that carried the request, not to the split part, so a caller
  // looks for DESIGN_OK where it stored DESIGN_LIST.
  EXPECT_NE(series.getCookie("DESIGN_OK"), nullptr);
  EXPECT_EQ(part.getCookie("DESIGN_OK"), nullptr);
  ASSERT_EQ(names.Count(), 2);
  EXPECT_EQ(names.Get(1), "b");

  // A split that gives nothing ends the action.
  Series other;
  other.mosaic = true;
  other.setCookie("DESIGN_LIST", &names);
  host.currentDomain = &other;
  plugin.performAction(3);
  EXPECT_EQ(other.getCookie("DESIGN_OK"), nullptr);
}

TEST_F(ActmapEntry, ActionsOnTheCurrentWindow) {
  // Without a window or cookie nothing happens.
  std::string name = "design1";
  plugin.performAction(4);
  plugin.performAction(6);
  plugin.performAction(11);
  series.setCookie("SELECTED_DESIGN", &name);
  // The cookie alone is not enough: without a BOLD window even a named design is not deleted.
  plugin.performAction(12);
  EXPECT_TRUE(windows.calls.empty());

  windows.windows.insert(&series);
  plugin.performAction(4);
  EXPECT_NE(series.getCookie("DESIGN_OK"), nullptr);
  // Cleared by hand so that the null expected after the failed load proves that the action did not
  // set it again.
  series.setCookie("DESIGN_OK", nullptr);
  // The cookie holds the address of name, so changing the string changes what the next action
  // reads without setting the cookie again.
  name = "bad";
  plugin.performAction(4);
  EXPECT_EQ(series.getCookie("DESIGN_OK"), nullptr);
  // A window left from a closed domain loads nothing.
  windows.stale.insert(&series);
  plugin.performAction(4);
  windows.stale.clear();

  plugin.performAction(6);
  plugin.performAction(9);
  plugin.performAction(10);
  plugin.performAction(11);
  // EDIT_DESIGN is set after a saved edit and is null again after one that was not saved, so an
  // old success does not linger.
  EXPECT_NE(series.getCookie("EDIT_DESIGN"), nullptr);
  windows.editSaved = false;
  plugin.performAction(11);
  EXPECT_EQ(series.getCookie("EDIT_DESIGN"), nullptr);
  plugin.performAction(12);
  // Action 4 ran three times with a window but left two load entries, because the stale window
  // skipped the third. The last entry reads "delete bad" since name still holds "bad".
  EXPECT_EQ(windows.calls, (std::vector<std::string>{"load design1", "load bad", "settings", "import", "new",
                                                     "edit", "edit", "delete bad"}));
}

TEST_F(ActmapEntry, ActionZeroOpensTheWindowOnce) {
  plugin.performAction(0);
  EXPECT_TRUE(windows.calls.empty());
  host.activeDomain = &series;
  // The first call finds no window, creates one and shows it; the second finds the domain in the
  // set and only shows it, which gives create, show, show.
  plugin.performAction(0);
  plugin.performAction(0);
  EXPECT_EQ(windows.calls, (std::vector<std::string>{"create", "show", "show"}));
  EXPECT_EQ(windows.shown, &series);
}

TEST_F(ActmapEntry, PipelineTasks) {
  PipeLineController *pipeline = PipeLineController::getInstance();
  windows.windows.insert(&series);
  auto *task = new BoldTask(5, &series);
  pipeline->AddTask(task);
  // Action 5 needs a current task, not just one in the list; without one it does nothing, as the
  // idle test shows.
  pipeline->SetCurrentTask(task);
  plugin.performAction(5);
  EXPECT_EQ(windows.calls, std::vector<std::string>{"process"});
  // After a co-registration the maps follow and the task ends.
  plugin.performAction(7);
  EXPECT_EQ(windows.calls.back(), "coreg");
  EXPECT_EQ(pipeline->GetCurrentTask(), nullptr);
}

} // namespace
