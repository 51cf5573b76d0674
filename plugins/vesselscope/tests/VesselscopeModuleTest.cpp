// The module as the workstation runs it: the host loads
// libVesselscopeModule.so and lists its actions; with the real Volumetrix
// and Bolusflow modules beside it, action 0 opens the VAI window on a series
// and "Exit" leaves no multi-channel domain.

#include "app/domain/WinDomain.h"
#include "app/domain/WinDomainContainer.h"
#include "app/host/TPluginManagerModule.h"
#include "app/tests/AppTestSupport.h"
#include "modloader/VLMPluginInstanceInterface.h"
#include "pixstore/tests/ImageTestSupport.h"
#include "utilities/IniSeriesdesk.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QPointer>

#include <filesystem>
#include <gtest/gtest.h>

// Set by the display test main.
extern bool gLayerblendDisplay;

namespace {

class Frame : public HostFrameInterface {
public:
  MainFormInterface *getMainFormIF() override { return nullptr; }
  WinDomainInterface *getActiveChildDomainIF() override { return active; }
  WinDomainInterface *getChildDomainIF(int i) override { return i == 0 ? active : nullptr; }
  void bringToFront(QWidget *) override {}
  void closeAllImageWindows() override {}
  WinDomainInterface *active = nullptr;
};

class VesselscopeModuleTest : public ::testing::Test {
protected:
  void SetUp() override {
    IniSeriesdesk::getInstance(nullptr)->init("1.0");
    host = TPluginManagerModule::getInstance(&frame);
  }
  void TearDown() override { TPluginManagerModule::deleteInstance(); }
  VLMPluginInstanceInterface *Load() {
    EXPECT_TRUE(host->loadPlugin(VESSELSCOPE_MODULE_PATH)) << host->GetLastLoadError();
    return host->getPlugin("Vesselscope");
  }
  Frame frame;
  TPluginManagerModule *host = nullptr;
  MessageCatcher messages;
};

TEST_F(VesselscopeModuleTest, LoadsAndListsItsThreeActions) {
  VLMPluginInstanceInterface *plugin = Load();
  ASSERT_NE(plugin, nullptr);
  EXPECT_EQ(plugin->getPackageName(), "libVesselscopeModule.so");
  std::vector<unsigned> listed;
  for (const auto &action : host->PluginActionManager())
    if (action->getPlugin() == plugin)
      listed.push_back(action->getActionIndex());
  EXPECT_EQ(listed, (std::vector<unsigned>{0, 1, 2}));
  EXPECT_FALSE(plugin->isActionEnabled(0)); // no image window
}

TEST_F(VesselscopeModuleTest, ActionZeroOpensTheWindowWithTheRealVolumetrixAndExitEndsTheDomain) {
  if (!gLayerblendDisplay)
    GTEST_SKIP() << "no display";
  if (!std::filesystem::exists(VOLUMETRIX_MODULE_PATH) || !std::filesystem::exists(BOLUSFLOW_MODULE_PATH))
    GTEST_SKIP() << "Volumetrix or Bolusflow module absent";
  ASSERT_TRUE(host->loadPlugin(VOLUMETRIX_MODULE_PATH)) << host->GetLastLoadError();
  ASSERT_TRUE(host->loadPlugin(BOLUSFLOW_MODULE_PATH)) << host->GetLastLoadError();
  VLMPluginInstanceInterface *plugin = Load();
  ASSERT_NE(plugin, nullptr);

  auto series = std::make_unique<WinDomain>();
  FillSeries(*series, 20, [](int i) {
    return NewImage(64, 64, [i](nImage &im, ImagePar &) {
      for (int k = 0; k < im.pixelCount; ++k)
        im.pixels[k] = static_cast<int16_t>((k % 64) + i);
      im.imageMin = 0;
      im.imageMax = static_cast<int16_t>(63 + i);
      im.windowMax = 100;
    });
  });
  series->imageSeries.sliceCount = 20;
  series->imageSeries.geometry.ImOrient = ioAxial;
  frame.active = series.get();
  EXPECT_TRUE(plugin->isActionEnabled(0));
  ASSERT_TRUE(plugin->performAction(0));
  EXPECT_TRUE(messages.texts.empty()) << messages.texts.front();
  QMainWindow *form = nullptr;
  for (QWidget *w : QApplication::topLevelWidgets())
    if (w->objectName() == "VAIForm")
      form = static_cast<QMainWindow *>(w);
  ASSERT_NE(form, nullptr);
  QPointer<QMainWindow> alive(form);
  EXPECT_TRUE(form->isVisible());
  EXPECT_NE(series->getCookie("MCDomainInterface"), nullptr);
  EXPECT_NE(series->getCookie("VAIForm"), nullptr);
  EXPECT_NE(series->getCookie("MPRImgPanel4"), nullptr);
  QApplication::processEvents();

  form->findChild<QAction *>("Exit1")->trigger();
  QApplication::processEvents();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(alive);
  EXPECT_EQ(series->getCookie("MCDomainInterface"), nullptr);
  EXPECT_EQ(series->getCookie("VAIForm"), nullptr);
  EXPECT_EQ(series->getCookie("VAIVolRendFrameParent"), nullptr);
  frame.active = nullptr;
}

} // namespace
