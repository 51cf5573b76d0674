// The Layerblend instance: its texts, when its actions are enabled, and how
// actions 0 to 2 open, restore, close and forget the multi-channel window.

#include "plugins/layerblend/MCPluginInstance.h"
#include "app/tests/AppTestSupport.h"
#include "plugins/mcshared/tests/TwinTestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

class FakeWindowForm : public MCWindowInterface {
public:
  explicit FakeWindowForm(std::vector<std::string> &log) : log(log) {}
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

class MCPluginInstanceTest : public ::testing::Test {
protected:
  void SetUp() override {
    previous = MCWindowInterface::setMaker([this](QWidget *, WinDomainInterface *d, VLMHostInterface *) {
      if (failHandshake)
        throw std::runtime_error("TMCForm():\tTMCDomain interface not found.");
      madeOn.push_back(d);
      return new FakeWindowForm(log);
    });
    host.active = &window;
    plugin = std::make_unique<MCPluginInstance>(&host);
    host.Add("Volumetrix").onPerform = [this](unsigned i) {
      log.push_back("Volumetrix " + std::to_string(i));
    };
  }
  void TearDown() override {
    if (MCWindowInterface *f = plugin->getForm())
      delete f;
    MCWindowInterface::setMaker(previous);
  }
  MCWindowInterface::Maker previous;
  ListHost host;
  TestWindow window{"T1"};
  MessageCatcher messages;
  std::unique_ptr<MCPluginInstance> plugin;
  std::vector<std::string> log;
  std::vector<WinDomainInterface *> madeOn;
  bool failHandshake = false;
};

TEST_F(MCPluginInstanceTest, NamesItsThreeActions) {
  EXPECT_EQ(host.registered, (std::vector<VLMPluginInstanceInterface *>{plugin.get()}));
  EXPECT_EQ(plugin->getName(), "Layerblend");
  EXPECT_EQ(plugin->getPackageName(), "libLayerblendModule.so");
  EXPECT_FALSE(plugin->getVersion().empty());
  EXPECT_EQ(plugin->getNumActions(), 3u);
  const struct {
    unsigned i;
    const char *name, *description;
    bool menu;
  } table[] = {
      {0, "Multi Channel analysis (beta version)", "Opens the Multi Channel Analysis Module interface", true},
      {1, "Closing Multi Channel module", "Closes the Multi Channel Analysis Module interface", false},
      {2, "Action not found!", "Action not found!", false},
      {7, "Action not found!", "Action not found!", false},
  };
  for (const auto &row : table) {
    SCOPED_TRACE(row.i);
    EXPECT_EQ(plugin->getActionName(row.i), row.name);
    EXPECT_EQ(plugin->getActionDescription(row.i), row.description);
    EXPECT_EQ(plugin->isMenuAction(row.i), row.menu);
    EXPECT_FALSE(plugin->isShortCutAction(row.i));
    EXPECT_FALSE(plugin->isCombinedAction(row.i));
  }
  EXPECT_EQ(plugin->getQualifiedActionName(1), "Layerblend::Closing Multi Channel module");
}

TEST_F(MCPluginInstanceTest, EnablesEveryActionAlikeForAnOrdinaryImageWindowOnly) {
  TestWindow mosaic, derived;
  mosaic.mosaic = true;
  derived.derived = true;
  const struct {
    WinDomainInterface *active;
    bool enabled;
  } table[] = {{nullptr, false}, {&mosaic, false}, {&derived, false}, {&window, true}};
  for (const auto &row : table) {
    host.active = row.active;
    for (unsigned i : {0u, 1u, 2u, 5u})
      EXPECT_EQ(plugin->isActionEnabled(i), row.enabled) << i;
  }
}

TEST_F(MCPluginInstanceTest, ADynamicSeriesWindowKeepsTheActionsEnabled) {
  TestWindow dynamic;
  dynamic.multiDim = true;
  host.active = &dynamic;
  for (unsigned i : {0u, 1u, 2u})
    EXPECT_TRUE(plugin->isActionEnabled(i)) << i;
}

TEST_F(MCPluginInstanceTest, OpensOneWindowAndRestoresItFromAnotherImageWindow) {
  EXPECT_TRUE(plugin->performAction(0));
  ASSERT_NE(plugin->getForm(), nullptr);
  EXPECT_EQ(window.cookies["MCForm"], static_cast<void *>(plugin->getForm()));
  EXPECT_EQ(log, (std::vector<std::string>{"show"}));

  TestWindow other("T2");
  host.active = &other;
  EXPECT_TRUE(plugin->performAction(0));
  EXPECT_EQ(madeOn, (std::vector<WinDomainInterface *>{&window}));
  EXPECT_EQ(other.cookies.count("MCForm"), 0u);
  EXPECT_EQ(log.back(), "restore");
}

TEST_F(MCPluginInstanceTest, UndeterminedOrientationOpensNothing) {
  window.orientation = 3;
  EXPECT_FALSE(plugin->performAction(0));
  EXPECT_EQ(plugin->getForm(), nullptr);
  EXPECT_EQ(messages.texts,
            (std::vector<std::string>{
                "Sorry, unable to determine orientation of input data. Cannot start MC module"}));
}

TEST_F(MCPluginInstanceTest, AFailedHandshakeRecordsNoWindow) {
  failHandshake = true;
  EXPECT_THROW(plugin->performAction(0), std::runtime_error);
  EXPECT_EQ(plugin->getForm(), nullptr);
  EXPECT_EQ(window.cookies.count("MCForm"), 0u);
}

TEST_F(MCPluginInstanceTest, ForgettingAWindowLetsTheNextActionMakeANewOne) {
  plugin->performAction(0);
  MCWindowInterface *first = plugin->getForm();
  EXPECT_FALSE(plugin->performAction(2));
  EXPECT_EQ(plugin->getForm(), nullptr);
  EXPECT_TRUE(plugin->performAction(0));
  EXPECT_NE(plugin->getForm(), nullptr);
  EXPECT_EQ(madeOn.size(), 2u);
  // The forgotten one was neither closed nor freed.
  EXPECT_EQ(std::count(log.begin(), log.end(), "release"), 0);
  delete first;
}

TEST_F(MCPluginInstanceTest, ClosingTearsDownInOrderEvenWhenVolumetrixThrows) {
  EXPECT_TRUE(plugin->performAction(1)); // nothing open: nothing runs
  EXPECT_TRUE(log.empty());

  plugin->performAction(0);
  host.plugins.at("Volumetrix").onPerform = [this](unsigned i) {
    log.push_back("Volumetrix " + std::to_string(i));
    throw std::runtime_error("viewer");
  };
  EXPECT_TRUE(plugin->performAction(1));
  EXPECT_EQ(plugin->getForm(), nullptr);
  EXPECT_EQ(log,
            (std::vector<std::string>{"show", "Volumetrix 6", "deleteAnalysisFrame", "cleanUp", "release"}));

  // Without Volumetrix the rest still runs.
  host.plugins.clear();
  log.clear();
  plugin->performAction(0);
  plugin->performAction(1);
  EXPECT_EQ(log, (std::vector<std::string>{"show", "deleteAnalysisFrame", "cleanUp", "release"}));
}

} // namespace
