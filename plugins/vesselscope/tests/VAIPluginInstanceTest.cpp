// The Vesselscope instance: its texts, which image windows enable it, and how
// actions 0 to 2 open, restore, close and forget the VAI window.

#include "plugins/vesselscope/VAIPluginInstance.h"
#include "app/tests/AppTestSupport.h"
#include "modloader/ModloaderReference.h"
#include "plugins/mcshared/tests/TwinTestSupport.h"
#include "utilities/IniSeriesdesk.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

class FakeVAIWindow : public VAIWindowInterface {
public:
  explicit FakeVAIWindow(std::vector<std::string> &log) : log(log) {}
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

class VAIPluginInstanceTest : public ::testing::Test {
protected:
  void SetUp() override {
    previous = VAIWindowInterface::setMaker([this](QWidget *, WinDomainInterface *d, VLMHostInterface *) {
      if (failHandshake)
        throw std::runtime_error("TVAIForm():\tTMCDomain interface not found.");
      madeOn.push_back(d);
      return new FakeVAIWindow(log);
    });
    host.active = &window;
    plugin = std::make_unique<VAIPluginInstance>(&host);
    host.Add("Volumetrix").onPerform = [this](unsigned i) {
      log.push_back("Volumetrix " + std::to_string(i));
    };
  }
  void TearDown() override {
    if (VAIWindowInterface *f = plugin->getForm())
      delete f;
    VAIWindowInterface::setMaker(previous);
  }
  VAIWindowInterface::Maker previous;
  ListHost host;
  TestWindow window{"T1"};
  MessageCatcher messages;
  std::unique_ptr<VAIPluginInstance> plugin;
  std::vector<std::string> log;
  std::vector<WinDomainInterface *> madeOn;
  bool failHandshake = false;
};

TEST_F(VAIPluginInstanceTest, NamesItsThreeActions) {
  EXPECT_EQ(host.registered, (std::vector<VLMPluginInstanceInterface *>{plugin.get()}));
  EXPECT_EQ(plugin->getName(), "Vesselscope");
  EXPECT_EQ(plugin->getPackageName(), "libVesselscopeModule.so");
  EXPECT_FALSE(plugin->getVersion().empty());
  EXPECT_EQ(plugin->getNumActions(), 3u);
  const struct {
    unsigned i;
    const char *name, *description;
    bool menu;
  } table[] = {
      {0, "VAI analysis (beta version)", "Opens the VAI Analysis Module interface", true},
      {1, "Closing VAI module", "Closes the VAI Analysis Module interface", false},
      {2, "Action not found!", "Action not found!", false},
      {9, "Action not found!", "Action not found!", false},
  };
  for (const auto &row : table) {
    SCOPED_TRACE(row.i);
    EXPECT_EQ(plugin->getActionName(row.i), row.name);
    EXPECT_EQ(plugin->getActionDescription(row.i), row.description);
    EXPECT_EQ(plugin->isMenuAction(row.i), row.menu);
    EXPECT_FALSE(plugin->isShortCutAction(row.i));
    EXPECT_FALSE(plugin->isCombinedAction(row.i));
  }
  EXPECT_EQ(plugin->getQualifiedActionName(1), "Vesselscope::Closing VAI module");
}

TEST_F(VAIPluginInstanceTest, RefusesMultiDimensionalMosaicAndDerivedWindows) {
  TestWindow dynamic, mosaic, derived;
  dynamic.multiDim = true;
  mosaic.mosaic = true;
  derived.derived = true;
  const struct {
    WinDomainInterface *active;
    bool enabled;
  } table[] = {{nullptr, false}, {&dynamic, false}, {&mosaic, false}, {&derived, false}, {&window, true}};
  for (const auto &row : table) {
    host.active = row.active;
    for (unsigned i : {0u, 1u, 2u, 5u})
      EXPECT_EQ(plugin->isActionEnabled(i), row.enabled) << i;
  }
}

TEST_F(VAIPluginInstanceTest, OpensOneWindowRecordedAsTheVAIFormCookie) {
  EXPECT_TRUE(plugin->performAction(0));
  ASSERT_NE(plugin->getForm(), nullptr);
  EXPECT_EQ(window.cookies["VAIForm"], static_cast<void *>(plugin->getForm()));
  EXPECT_EQ(window.cookies.count("MCForm"), 0u);

  TestWindow other("T2");
  host.active = &other;
  EXPECT_TRUE(plugin->performAction(0));
  EXPECT_EQ(madeOn, (std::vector<WinDomainInterface *>{&window}));
  EXPECT_EQ(log, (std::vector<std::string>{"show", "restore"}));
}

TEST_F(VAIPluginInstanceTest, UndeterminedOrientationOrAFailedHandshakeOpensNothing) {
  window.orientation = 3;
  EXPECT_FALSE(plugin->performAction(0));
  EXPECT_EQ(messages.texts,
            (std::vector<std::string>{
                "Sorry, unable to determine orientation of input data. Cannot start VAI module"}));
  EXPECT_TRUE(madeOn.empty());

  window.orientation = 0;
  failHandshake = true;
  EXPECT_THROW(plugin->performAction(0), std::runtime_error);
  EXPECT_EQ(plugin->getForm(), nullptr);
  EXPECT_EQ(window.cookies.count("VAIForm"), 0u);
}

TEST_F(VAIPluginInstanceTest, ClosingRunsVolumetrixThenFreesPanelAndWindow) {
  plugin->performAction(0);
  host.plugins.at("Volumetrix").onPerform = [this](unsigned i) {
    log.push_back("Volumetrix " + std::to_string(i));
    throw std::runtime_error("viewer");
  };
  EXPECT_TRUE(plugin->performAction(1));
  EXPECT_EQ(plugin->getForm(), nullptr);
  EXPECT_EQ(log,
            (std::vector<std::string>{"show", "Volumetrix 6", "deleteAnalysisFrame", "cleanUp", "release"}));

  // Action 2 forgets without freeing.
  log.clear();
  plugin->performAction(0);
  VAIWindowInterface *forgotten = plugin->getForm();
  EXPECT_FALSE(plugin->performAction(2));
  EXPECT_EQ(plugin->getForm(), nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"show"}));
  delete forgotten;
}

TEST(VAIPackageTest, LoadRegistersOneInstanceAndUnloadSavesTheVAISettings) {
  ListHost host;
  VLMHostInterface *previous = ModloaderReference::getInstance()->getReference();
  ModloaderReference::getInstance()->setReference(&host);
  VAIPluginInstance *first = loadVAI();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(loadVAI(), first);
  EXPECT_EQ(host.registered, (std::vector<VLMPluginInstanceInterface *>{first}));

  // Loading selects the section; saving flushes and returns to "Misc".
  IniSeriesdesk &ini = *IniSeriesdesk::getInstance(nullptr);
  EXPECT_EQ(ini.getSection(), "VAISettings");
  ini.setSection("GeneralSettings");
  unloadVAI();
  EXPECT_EQ(ini.getSection(), "Misc");
  ModloaderReference::getInstance()->setReference(previous);
}

} // namespace
