// The module as the workstation runs it: the host loads
// libSpinlabelModule.so, lists the plug-in's actions, and the batch action
// quantifies a phantom; the settings are saved when the host goes.

#include "plugins/spinlabel/tests/ASLTestSupport.h"

#include "app/host/TPluginManagerModule.h"
#include "app/tests/AppTestSupport.h"
#include "modloader/VLMPluginInstanceInterface.h"

#include <gtest/gtest.h>

namespace {

class Frame : public HostFrameInterface {
public:
  MainFormInterface *getMainFormIF() override { return nullptr; }
  WinDomainInterface *getActiveChildDomainIF() override { return active; }
  WinDomainInterface *getChildDomainIF(int) override { return active; }
  void bringToFront(QWidget *) override {}
  void closeAllImageWindows() override {}
  WinDomainInterface *active = nullptr;
};

class SpinlabelModuleTest : public ASLTest {
protected:
  void SetUp() override {
    ASLTest::SetUp();
    IniSeriesdesk::getInstance(nullptr)->init("1.0");
    host = TPluginManagerModule::getInstance(&frame);
  }
  void TearDown() override {
    TPluginManagerModule::deleteInstance();
    ASLTest::TearDown();
  }
  Frame frame;
  TPluginManagerModule *host = nullptr;
};

TEST_F(SpinlabelModuleTest, LoadsListsItsActionsAndRunsTheBatchAnalysis) {
  ASSERT_TRUE(host->loadPlugin(SPINLABEL_MODULE_PATH)) << host->GetLastLoadError();
  VLMPluginInstanceInterface *plugin = host->getPlugin("Spinlabel");
  ASSERT_NE(plugin, nullptr);
  EXPECT_EQ(plugin->getPackageName(), "libSpinlabelModule.so");
  EXPECT_EQ(host->getPlugin("libSpinlabelModule.so"), plugin);
  std::vector<unsigned> listed;
  for (const auto &action : host->PluginActionManager())
    if (action->getPlugin() == plugin)
      listed.push_back(action->getActionIndex());
  EXPECT_EQ(listed, (std::vector<unsigned>{0, 1}));

  // Loading read the settings: the run's own come after it. The module
  // installs the motion correction, which needs Aligner: off here.
  asl().MoSource = 1;
  asl().fDoMoCo = false;
  ASLDomain w(kSide, 2, 8);
  FillPhantom(w);
  frame.active = &w;
  EXPECT_TRUE(plugin->isActionEnabled(1));
  EXPECT_TRUE(plugin->performAction(1));
  ASSERT_EQ(w.children.size(), 1u);
  EXPECT_EQ(w.child(0)->containerName, "ASL perfusion image");
  EXPECT_NEAR(w.child(0)->value(1, 5 * kSide + 6), 100.0f, 0.05f);
  // With motion correction on, the batch asks for Aligner, which is not
  // loaded here: the run reports it and makes no series.
  asl().fDoMoCo = true;
  sink.texts.clear();
  ASLDomain moving(kSide, 2, 8);
  FillPhantom(moving);
  frame.active = &moving;
  EXPECT_TRUE(plugin->performAction(1));
  EXPECT_EQ(sink.texts, std::vector<std::string>{
                            "Exception in Spinlabel: Automatic coregistration could not be started."});
  EXPECT_EQ(moving.containerName, "");

  asl().fPLD = 2000;
  TPluginManagerModule::deleteInstance();
  asl() = ASLAttrib();
  asl().LoadFromFile();
  EXPECT_FLOAT_EQ(asl().fPLD, 2000);
}

} // namespace
