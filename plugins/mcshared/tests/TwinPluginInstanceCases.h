#pragma once
// The plug-in instance of a window over a multi-channel domain, as one typed
// suite: its texts, when its actions are enabled, how actions 0 to 2 open,
// restore, close and forget the window, and the package's load and unload.
// Each plug-in instantiates it over a case of its own:
//   using Instance                the plug-in's instance class
//   static TwinInstanceTexts Texts()  what the plug-in's instance must show
//   static Instance *Load(); static void Unload();   the package's entries

#include "app/tests/AppTestSupport.h"
#include "modloader/ModloaderReference.h"
#include "plugins/mcshared/tests/TwinTestSupport.h"
#include "utilities/IniSeriesdesk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

struct TwinInstanceTexts {
  const char *name, *package;
  // The window's cookie, and the other plug-in's, which the window never sets.
  const char *cookie, *otherCookie;
  const char *openName, *openDescription, *closeName, *closeDescription;
  const char *noOrientation;
  // The section the plug-in's settings load into.
  const char *settingsSection;
  // A multi-dimensional series window enables the actions.
  bool acceptsDynamic;
};

template <class Case> class TwinPluginInstanceTest : public ::testing::Test {
protected:
  using Instance = typename Case::Instance;
  using Window = typename Instance::Window;

  class FakeWindow : public Window {
  public:
    explicit FakeWindow(std::vector<std::string> &log) : log(log) {}
    void showWindow() override { log.push_back("show"); }
    void restoreWindow() override { log.push_back("restore"); }
    void deleteAnalysisFrame() override { log.push_back("deleteAnalysisFrame"); }
    void cleanUp() override { log.push_back("cleanUp"); }
    void release() override {
      log.push_back("release");
      delete this;
    }
    std::vector<std::string> &log;
  };

  void SetUp() override {
    previous = Window::setMaker([this](QWidget *, WinDomainInterface *d, VLMHostInterface *) -> Window * {
      if (failHandshake)
        throw std::runtime_error("TMCDomain interface not found.");
      madeOn.push_back(d);
      return new FakeWindow(log);
    });
    host.active = &window;
    plugin = std::make_unique<Instance>(&host);
    host.Add("Volumetrix").onPerform = [this](unsigned i) {
      log.push_back("Volumetrix " + std::to_string(i));
    };
  }
  void TearDown() override {
    if (Window *f = plugin->getForm())
      delete f;
    Window::setMaker(previous);
  }

  const TwinInstanceTexts texts = Case::Texts();
  typename Window::Maker previous;
  ListHost host;
  TestWindow window{"T1"};
  MessageCatcher messages;
  std::unique_ptr<Instance> plugin;
  std::vector<std::string> log;
  std::vector<WinDomainInterface *> madeOn;
  bool failHandshake = false;
};

TYPED_TEST_SUITE_P(TwinPluginInstanceTest);

TYPED_TEST_P(TwinPluginInstanceTest, NamesItsThreeActions) {
  auto &f = *this;
  const TwinInstanceTexts &x = f.texts;
  EXPECT_EQ(f.host.registered, (std::vector<VLMPluginInstanceInterface *>{f.plugin.get()}));
  EXPECT_EQ(f.plugin->getName(), x.name);
  EXPECT_EQ(f.plugin->getPackageName(), x.package);
  EXPECT_FALSE(f.plugin->getVersion().empty());
  EXPECT_EQ(f.plugin->getNumActions(), 3u);
  const struct {
    unsigned i;
    const char *name, *description;
    bool menu;
  } table[] = {
      {0, x.openName, x.openDescription, true},
      {1, x.closeName, x.closeDescription, false},
      {2, "Action not found!", "Action not found!", false},
      {7, "Action not found!", "Action not found!", false},
      {9, "Action not found!", "Action not found!", false},
  };
  for (const auto &row : table) {
    SCOPED_TRACE(row.i);
    EXPECT_EQ(f.plugin->getActionName(row.i), row.name);
    EXPECT_EQ(f.plugin->getActionDescription(row.i), row.description);
    EXPECT_EQ(f.plugin->isMenuAction(row.i), row.menu);
    EXPECT_FALSE(f.plugin->isShortCutAction(row.i));
    EXPECT_FALSE(f.plugin->isCombinedAction(row.i));
  }
  EXPECT_EQ(f.plugin->getQualifiedActionName(1), std::string(x.name) + "::" + x.closeName);
}

// Every action answers alike: an ordinary image window enables them, none,
// a mosaic or a derived window does not, a dynamic series as the plug-in says.
TYPED_TEST_P(TwinPluginInstanceTest, EnablesEveryActionAlikeForTheWindowsItWorksOn) {
  auto &f = *this;
  TestWindow dynamic, mosaic, derived;
  dynamic.multiDim = true;
  mosaic.mosaic = true;
  derived.derived = true;
  const struct {
    WinDomainInterface *active;
    bool enabled;
  } table[] = {{nullptr, false},
               {&dynamic, f.texts.acceptsDynamic},
               {&mosaic, false},
               {&derived, false},
               {&f.window, true}};
  for (const auto &row : table) {
    f.host.active = row.active;
    for (unsigned i : {0u, 1u, 2u, 5u})
      EXPECT_EQ(f.plugin->isActionEnabled(i), row.enabled) << i;
  }
}

TYPED_TEST_P(TwinPluginInstanceTest, OpensOneWindowAndRestoresItFromAnotherImageWindow) {
  auto &f = *this;
  EXPECT_TRUE(f.plugin->performAction(0));
  ASSERT_NE(f.plugin->getForm(), nullptr);
  EXPECT_EQ(f.window.cookies[f.texts.cookie], static_cast<void *>(f.plugin->getForm()));
  EXPECT_EQ(f.window.cookies.count(f.texts.otherCookie), 0u);
  EXPECT_EQ(f.log, (std::vector<std::string>{"show"}));

  TestWindow other("T2");
  f.host.active = &other;
  EXPECT_TRUE(f.plugin->performAction(0));
  EXPECT_EQ(f.madeOn, (std::vector<WinDomainInterface *>{&f.window}));
  EXPECT_EQ(other.cookies.count(f.texts.cookie), 0u);
  EXPECT_EQ(f.log, (std::vector<std::string>{"show", "restore"}));
}

TYPED_TEST_P(TwinPluginInstanceTest, UndeterminedOrientationOrAFailedHandshakeOpensNothing) {
  auto &f = *this;
  f.window.orientation = 3;
  EXPECT_FALSE(f.plugin->performAction(0));
  EXPECT_EQ(f.plugin->getForm(), nullptr);
  EXPECT_EQ(f.messages.texts, (std::vector<std::string>{f.texts.noOrientation}));
  EXPECT_TRUE(f.madeOn.empty());

  f.window.orientation = 0;
  f.failHandshake = true;
  EXPECT_THROW(f.plugin->performAction(0), std::runtime_error);
  EXPECT_EQ(f.plugin->getForm(), nullptr);
  EXPECT_EQ(f.window.cookies.count(f.texts.cookie), 0u);
}

TYPED_TEST_P(TwinPluginInstanceTest, ForgettingAWindowLetsTheNextActionMakeANewOne) {
  auto &f = *this;
  f.plugin->performAction(0);
  auto *first = f.plugin->getForm();
  EXPECT_FALSE(f.plugin->performAction(2));
  EXPECT_EQ(f.plugin->getForm(), nullptr);
  // The forgotten one was neither closed nor freed.
  EXPECT_EQ(f.log, (std::vector<std::string>{"show"}));
  EXPECT_TRUE(f.plugin->performAction(0));
  EXPECT_NE(f.plugin->getForm(), nullptr);
  EXPECT_EQ(f.madeOn.size(), 2u);
  delete first;
}

TYPED_TEST_P(TwinPluginInstanceTest, ClosingTearsDownInOrderEvenWhenVolumetrixThrows) {
  auto &f = *this;
  EXPECT_TRUE(f.plugin->performAction(1)); // nothing open: nothing runs
  EXPECT_TRUE(f.log.empty());

  f.plugin->performAction(0);
  f.host.plugins.at("Volumetrix").onPerform = [&f](unsigned i) {
    f.log.push_back("Volumetrix " + std::to_string(i));
    throw std::runtime_error("viewer");
  };
  EXPECT_TRUE(f.plugin->performAction(1));
  EXPECT_EQ(f.plugin->getForm(), nullptr);
  EXPECT_EQ(f.log,
            (std::vector<std::string>{"show", "Volumetrix 6", "deleteAnalysisFrame", "cleanUp", "release"}));

  // Without Volumetrix the rest still runs.
  f.host.plugins.clear();
  f.log.clear();
  f.plugin->performAction(0);
  f.plugin->performAction(1);
  EXPECT_EQ(f.log, (std::vector<std::string>{"show", "deleteAnalysisFrame", "cleanUp", "release"}));
}

// The package's entries: one instance registered with the host, whose
// settings load into their section and are saved when it unloads.
TYPED_TEST_P(TwinPluginInstanceTest, LoadRegistersOneInstanceAndUnloadSavesTheSettings) {
  ListHost host;
  VLMHostInterface *previous = ModloaderReference::getInstance()->getReference();
  ModloaderReference::getInstance()->setReference(&host);
  auto *first = TypeParam::Load();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(TypeParam::Load(), first);
  EXPECT_EQ(host.registered, (std::vector<VLMPluginInstanceInterface *>{first}));

  // Loading selects the section; saving flushes and returns to "Misc".
  IniSeriesdesk &ini = *IniSeriesdesk::getInstance(nullptr);
  EXPECT_EQ(ini.getSection(), this->texts.settingsSection);
  ini.setSection("GeneralSettings");
  TypeParam::Unload();
  EXPECT_EQ(ini.getSection(), "Misc");
  ModloaderReference::getInstance()->setReference(previous);
}

REGISTER_TYPED_TEST_SUITE_P(TwinPluginInstanceTest, NamesItsThreeActions,
                            EnablesEveryActionAlikeForTheWindowsItWorksOn,
                            OpensOneWindowAndRestoresItFromAnotherImageWindow,
                            UndeterminedOrientationOrAFailedHandshakeOpensNothing,
                            ForgettingAWindowLetsTheNextActionMakeANewOne,
                            ClosingTearsDownInOrderEvenWhenVolumetrixThrows,
                            LoadRegistersOneInstanceAndUnloadSavesTheSettings);
