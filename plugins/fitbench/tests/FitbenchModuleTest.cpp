// The module as the workstation loads it: libFitbenchModule.so through the
// host, one action with no menu entry or shortcut, reached by index.

#include "plugins/fitbench/DataModPluginInstance.h"
#include "plugins/fitbench/tests/FitbenchUiSupport.h"

#include "app/host/TPluginManagerModule.h"
#include "modloader/ModloaderReference.h"
#include "pixstore/tests/StubWinDomain.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <map>

namespace {

class Menu : public TMenuItem {
public:
  void AddActionItem(TPluginAction *action) override { items.push_back(action); }
  int Count() override { return static_cast<int>(items.size()); }
  std::string ItemCaption(int i) override { return items[static_cast<size_t>(i)]->getCaption(); }
  void Remove(int i) override { items.erase(items.begin() + i); }
  std::vector<TPluginAction *> items;
};

class Window : public StubWinDomain {
public:
  void setCookie(std::string name, void *object) override { cookies[name] = object; }
  // Looks the name up before reading it, so asking for an unknown cookie doesn't add an empty
  // entry.
  void *getCookie(std::string name) override { return cookies.count(name) ? cookies[name] : nullptr; }
  bool canDoImageArithm() override { return arithmetic; }
  std::map<std::string, void *> cookies;
  bool arithmetic = true;
};

class Frame : public HostFrameInterface {
public:
  MainFormInterface *getMainFormIF() override { return nullptr; }
  WinDomainInterface *getActiveChildDomainIF() override { return active; }
  WinDomainInterface *getChildDomainIF(int) override { return active; }
  void bringToFront(QWidget *) override {}
  void closeAllImageWindows() override {}
  // Null until the test sets it, which stands for a host with no image window open.
  WinDomainInterface *active = nullptr;
};

} // namespace

TEST(FitbenchModule, LoadsThroughTheHostWithOneActionAndNoMenuEntry) {
  Menu menu;
  TShortCutList shortcuts;
  Frame frame;
  {
    TPluginManagerModule host(&frame, &menu, &shortcuts, nullptr);
    VLMHostInterface *previous = ModloaderReference::getInstance()->getReference();
    // The host goes into the shared reference before the module loads, and the previous one
    // returns only after unloading.
    ModloaderReference::getInstance()->setReference(&host);
    ASSERT_TRUE(host.loadPlugin(FITBENCH_MODULE_PATH)) << host.GetLastLoadError();
    VLMPluginInstanceInterface *plugin = host.getPlugin("Fitbench");
    ASSERT_NE(plugin, nullptr);
    // The host's pointer and the module's own global must be one object; after unloading, that
    // global must be null again.
    ASSERT_EQ(plugin, loadedDataModInstance());
    EXPECT_EQ(plugin->getPackageName(), "libFitbenchModule.so");
    EXPECT_EQ(loadedDataModInstance()->getVersion(), VELM_PROJECT_VERSION);
    EXPECT_EQ(plugin->getNumActions(), 1u);
    EXPECT_EQ(plugin->getQualifiedActionName(0), "Fitbench::Curve Fit Analysis");
    EXPECT_EQ(menu.Count(), 0);
    ASSERT_EQ(host.PluginActionManager().size(), 1u);
    EXPECT_EQ(host.PluginActionManager()[0]->getShortCut(), 0);

    Window window;
    // Enabling needs both an active window and one that allows image arithmetic; the three checks
    // change one condition at a time.
    EXPECT_FALSE(plugin->isActionEnabled(0));
    frame.active = &window;
    EXPECT_TRUE(plugin->isActionEnabled(0));
    window.arithmetic = false;
    EXPECT_FALSE(plugin->isActionEnabled(0));

    // Action 0 for a window with a panel opens the frame there.
    QWidget panel;
    window.cookies["CurveFitFrameParent"] = &panel;
    // The arithmetic flag is still false here: performAction opens the frame without asking
    // isActionEnabled.
    EXPECT_TRUE(plugin->performAction(0));
    ASSERT_NE(TCurveFitFrame::existingInstance(), nullptr);
    EXPECT_EQ(TCurveFitFrame::existingInstance()->parentWidget(), &panel);
    EXPECT_NE(window.cookies["DataModDomainInterface"], nullptr);
    // Pending frames are dealt with while the module is still loaded, before the host unloads it.
    FlushFrames();
    host.unloadPlugins();
    EXPECT_EQ(loadedDataModInstance(), nullptr);
    ModloaderReference::getInstance()->setReference(previous);
  }
}
