// The module as the workstation runs it: the host loads libDecayfitModule.so,
// lists the plug-in's actions, and the batch T2 action maps a phantom; the
// exported comparator orders images by instance number.

#include "plugins/decayfit/tests/RelaxationPluginSupport.h"

#include "app/host/ModuleLaunchers.h"
#include "app/host/TPluginManagerModule.h"
#include "app/tests/AppTestSupport.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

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

class DecayfitModuleTest : public RelaxationTest {
protected:
  void SetUp() override {
    RelaxationTest::SetUp();
    IniSeriesdesk::getInstance(nullptr)->init("1.0");
    host = TPluginManagerModule::getInstance(&frame);
  }
  void TearDown() override {
    TPluginManagerModule::deleteInstance();
    RelaxationTest::TearDown();
  }
  Frame frame;
  TPluginManagerModule *host = nullptr;
};

TEST_F(DecayfitModuleTest, LoadsListsItsActionsAndRunsTheBatchT2Maps) {
  ASSERT_TRUE(host->loadPlugin(DECAYFIT_MODULE_PATH)) << host->GetLastLoadError();
  VLMPluginInstanceInterface *plugin = host->getPlugin("Decayfit");
  ASSERT_NE(plugin, nullptr);
  EXPECT_EQ(plugin->getPackageName(), "libDecayfitModule.so");
  std::vector<unsigned> listed;
  for (const auto &action : host->PluginActionManager())
    if (action->getPlugin() == plugin)
      listed.push_back(action->getActionIndex());
  EXPECT_EQ(listed, (std::vector<unsigned>{0, 1, 2}));

  // Loading read the settings: the run's own come after it.
  for (int e = 1; e <= 8; ++e)
    t2().fTEList.push_back(10.0f * e);
  t2().bMakeChiSqMap = true;
  PluginDomain w(1, 8);
  w.multiDim = false;
  w.fill([](int, int d, int) { return kM0 * std::exp(-10.0 * (d + 1) / 50); });
  frame.active = &w;
  batch().bRunning = true;
  EXPECT_TRUE(plugin->performAction(3));
  EXPECT_TRUE(batch().sExternalErrors.empty()) << batch().sExternalErrors;
  ASSERT_EQ(w.children.size(), 3u);
  EXPECT_EQ(w.child(0)->containerName, "T2Map");
  EXPECT_EQ(w.child(2)->palette, ptHot);
  std::vector<double> t2s;
  for (int q = 0; q < kSide * kSide; ++q)
    if (InDisc(q))
      t2s.push_back(w.child(0)->value(0, q));
  EXPECT_NEAR(Median(t2s), 50, 0.5);

  // The main window's launcher: true runs the T1 batch action, false the T2 one.
  t1().fTIFAList = {100, 200, 400, 800, 1600, 3200, 4000, 5000};
  ASSERT_TRUE(ModuleLaunchers::LaunchDecayfit(host, true));
  ASSERT_EQ(w.children.size(), 5u);
  EXPECT_EQ(w.child(3)->containerName, "T1Map");
  ASSERT_TRUE(ModuleLaunchers::LaunchDecayfit(host, false));
  ASSERT_EQ(w.children.size(), 8u);
  EXPECT_EQ(w.child(5)->containerName, "T2Map");

  // The comparator the package exports.
  void *handle = dlopen(DECAYFIT_MODULE_PATH, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(handle, nullptr);
  auto compare = reinterpret_cast<int (*)(void *, void *)>(dlsym(handle, "CompareInstanceNo"));
  ASSERT_NE(compare, nullptr);
  nImage *a = w.all.getItem(0), *b = w.all.getItem(1);
  a->GetImageParameters()->instanceNumber = 7;
  b->GetImageParameters()->instanceNumber = 12;
  EXPECT_EQ(compare(a, b), -1);
  EXPECT_EQ(compare(b, a), 1);
  dlclose(handle);

  // The settings are saved when the package goes with the host.
  t2().fDelTE = 6.5f;
  TPluginManagerModule::deleteInstance();
  t2() = TT2RelaxationAttrib();
  t2().LoadFromFile();
  EXPECT_FLOAT_EQ(t2().fDelTE, 6.5f);
}

// A window whose images were stored dynamic scan after dynamic scan of each
// slice but loaded as one list, out of instance-number order.
TEST_F(DecayfitModuleTest, SortImageArraysShowsTheStoredImagesAsSlicesByDynamicScans) {
  const int instance[] = {7, 2, 11, 0, 5, 9, 1, 10, 3, 6, 8, 4};
  WinDomain window;
  FillSeries(window, 12, [&](int i) {
    return NewImage(4, 4, [&](nImage &, ImagePar &p) { p.instanceNumber = instance[i] + 1; });
  });
  std::vector<nImage *> stored;
  for (int i = 0; i < 12; ++i)
    stored.push_back(window.getActiveImageArray()->getItem(i));
  window.setCurrentImage(5);

  // Without a host the window stays as it is.
  RelaxationPluginInstance alone;
  alone.sortImageArrays(&window, 3, 4);
  EXPECT_FALSE(window.isMultiDim());
  EXPECT_EQ(window.getCurrentIndex(), 5);

  RelaxationPluginInstance plugin;
  plugin.init(host);
  plugin.sortImageArrays(&window, 3, 4);
  EXPECT_TRUE(window.isMultiDim());
  EXPECT_EQ(window.getDim1Text(), "Slice");
  EXPECT_EQ(window.getDim2Text(), "Dyn. scan");
  EXPECT_EQ(window.getSliceCount(), 3);
  EXPECT_EQ(window.getDynScanCount(), 4);
  EXPECT_EQ(window.getImageCount(), 12);
  EXPECT_EQ(window.getCurrentIndex(), 0);
  EXPECT_EQ(window.getCurrentImage(), stored[0]);
  EXPECT_EQ(window.getStatusText(), "Slice: 1  Dynamic scan: 1        ");
  // The scroll bar's arrays: the first slice's four scans, and the first
  // scan of each slice, in the stored order.
  auto items = [](ImageList *list) {
    std::vector<nImage *> out;
    for (int i = 0; list && i < list->Count(); ++i)
      out.push_back(list->getItem(i));
    return out;
  };
  EXPECT_EQ(items(window.getDynScanSortImageArray()),
            (std::vector<nImage *>{stored[0], stored[1], stored[2], stored[3]}));
  EXPECT_EQ(items(window.getSliceSortImageArray()), (std::vector<nImage *>{stored[0], stored[4], stored[8]}));
  EXPECT_EQ(items(window.getActiveImageArray()), stored);
  EXPECT_EQ(items(window.getAllImageArray()), stored);
}

} // namespace
