#pragma once
// The module of a window over a multi-channel domain as the workstation runs
// it, as one typed suite: the host loads the module and lists its actions;
// with the real Volumetrix and the partner module beside it, action 0 opens
// the window on a series and "Exit" leaves no multi-channel domain. The
// display test main (ModuleTestMain.cpp) sets gTwinDisplay. Each plug-in
// instantiates the suite over a case of its own:
//   kModulePath, kPartnerPath  the module files of the plug-in and the partner
//   kName, kPackage            the plug-in's name and module file name
//   kExit                      the object name of the window's "Exit" action
//   kFormCookie, kFrameParentCookie  the cookies the window sets (the first
//                              is the window's object name too)

#include "app/domain/WinDomain.h"
#include "app/domain/WinDomainContainer.h"
#include "app/host/TPluginManagerModule.h"
#include "app/tests/AppTestSupport.h"
#include "modloader/VLMPluginInstanceInterface.h"
#include "pixstore/tests/ImageTestSupport.h"
#include "utilities/IniSeriesdesk.h"
#include "utilities/math/MathUtils.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QPointer>
#include <QToolBar>

#include <dlfcn.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

// Set by the display test main.
extern bool gTwinDisplay;

// The workstation's main window as the host sees it: the active image
// window, and the windows listed (the active one alone unless set).
class TwinModuleFrame : public HostFrameInterface {
public:
  MainFormInterface *getMainFormIF() override { return nullptr; }
  WinDomainInterface *getActiveChildDomainIF() override { return active; }
  WinDomainInterface *getChildDomainIF(int i) override {
    if (children.empty())
      return i == 0 ? active : nullptr;
    return i >= 0 && i < static_cast<int>(children.size()) ? children[static_cast<size_t>(i)] : nullptr;
  }
  void bringToFront(QWidget *) override {}
  void closeAllImageWindows() override {}
  WinDomainInterface *active = nullptr;
  std::vector<WinDomainInterface *> children;
};

// An axial series of `volumes` x `slices` images of 64 x 64, slice after
// slice within each volume, registered under its name as an open window's is.
inline std::unique_ptr<WinDomain> TwinSeries(const std::string &name, int slices, int volumes) {
  auto d = std::make_unique<WinDomain>();
  ImageSeries &s = d->imageSeries;
  s.allImageArray = std::make_unique<ImageList>();
  s.activeImageArray = std::make_unique<ImageList>();
  for (int v = 0; v < volumes; ++v)
    for (int z = 0; z < slices; ++z) {
      nImage *im = NewImage(64, 64, [&](nImage &image, ImagePar &p) {
        for (int k = 0; k < image.pixelCount; ++k)
          image.pixels[k] = static_cast<int16_t>((k % 64) + z + 10 * v);
        p.sliceSpacing = 3;
        p.instanceNumber = v * slices + z + 1;
      });
      im->imageNo = v * slices + z + 1;
      im->sliceNo = z + 1;
      im->dynamicNo = v + 1;
      s.allImageArray->Add(im);
      if (v == 0)
        s.activeImageArray->Add(im);
    }
  s.imageCount = slices * volumes;
  s.sliceCount = slices;
  s.dynScanCount = volumes;
  s.seqSlices = true;
  s.geometry.ImOrient = ioAxial;
  if (!s.geometry.M)
    s.geometry.M = MathUtils::GetMatrix(1, 4, 1, 4);
  if (!s.geometry.baseM)
    s.geometry.baseM = MathUtils::GetMatrix(1, 4, 1, 4);
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= 4; ++j)
      s.geometry.M[i][j] = s.geometry.baseM[i][j] = i == j ? 1.0f : 0.0f;
  if (volumes > 1) {
    // The slice and dynamic-scan lists the window's scroll choice reads, as a load sorts them.
    s.setupSortedImageArrays();
    s.updateSortedArray(s.allImageArray->First());
    d->setMultiDim(WinDomain::SERIES_SLICE, WinDomain::SERIES_DYNSCAN);
  }
  d->setCurrentImageOnly(s.activeImageArray->First());
  d->setContainerName(name, true);
  return d;
}

// The top-level window of that object name, or null.
inline QMainWindow *TwinTopLevel(const char *name) {
  for (QWidget *w : QApplication::topLevelWidgets())
    if (w->objectName() == name)
      return static_cast<QMainWindow *>(w);
  return nullptr;
}

template <class Case> class TwinModuleTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Volumetrix's VTK libraries register object factories when they load;
    // unloaded with the module between two cases, the second load would reach
    // the freed ones. One reference held for the whole run keeps them.
    static void *const keep = gTwinDisplay && std::filesystem::exists(VOLUMETRIX_MODULE_PATH)
                                  ? dlopen(VOLUMETRIX_MODULE_PATH, RTLD_NOW)
                                  : nullptr;
    (void)keep;
    IniSeriesdesk::getInstance(nullptr)->init("1.0");
    host = TPluginManagerModule::getInstance(&frame);
  }
  void TearDown() override { TPluginManagerModule::deleteInstance(); }
  VLMPluginInstanceInterface *Load() {
    EXPECT_TRUE(host->loadPlugin(Case::kModulePath)) << host->GetLastLoadError();
    return host->getPlugin(Case::kName);
  }
  // With the real Volumetrix and partner modules; false when they cannot run.
  bool LoadWithPartners() {
    if (!gTwinDisplay || !std::filesystem::exists(VOLUMETRIX_MODULE_PATH) ||
        !std::filesystem::exists(Case::kPartnerPath))
      return false;
    EXPECT_TRUE(host->loadPlugin(VOLUMETRIX_MODULE_PATH)) << host->GetLastLoadError();
    EXPECT_TRUE(host->loadPlugin(Case::kPartnerPath)) << host->GetLastLoadError();
    return true;
  }
  TwinModuleFrame frame;
  TPluginManagerModule *host = nullptr;
  MessageCatcher messages;
};

TYPED_TEST_SUITE_P(TwinModuleTest);

TYPED_TEST_P(TwinModuleTest, LoadsAndListsItsThreeActions) {
  auto &f = *this;
  VLMPluginInstanceInterface *plugin = f.Load();
  ASSERT_NE(plugin, nullptr);
  EXPECT_EQ(plugin->getPackageName(), TypeParam::kPackage);
  EXPECT_EQ(f.host->getPlugin(TypeParam::kPackage), plugin);
  std::vector<unsigned> listed;
  for (const auto &action : f.host->PluginActionManager())
    if (action->getPlugin() == plugin)
      listed.push_back(action->getActionIndex());
  EXPECT_EQ(listed, (std::vector<unsigned>{0, 1, 2}));
  EXPECT_FALSE(plugin->isActionEnabled(0)); // no image window
}

TYPED_TEST_P(TwinModuleTest, ActionZeroOpensTheWindowWithTheRealVolumetrixAndExitEndsTheDomain) {
  auto &f = *this;
  if (!f.LoadWithPartners())
    GTEST_SKIP() << "no display, or Volumetrix or the partner module absent";
  VLMPluginInstanceInterface *plugin = f.Load();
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
  f.frame.active = series.get();
  EXPECT_TRUE(plugin->isActionEnabled(0));
  ASSERT_TRUE(plugin->performAction(0));
  EXPECT_TRUE(f.messages.texts.empty()) << f.messages.texts.front();
  QMainWindow *form = TwinTopLevel(TypeParam::kFormCookie);
  ASSERT_NE(form, nullptr);
  QPointer<QMainWindow> alive(form);
  EXPECT_TRUE(form->isVisible());
  for (const char *cookie : {"MCDomainInterface", TypeParam::kFormCookie, TypeParam::kFrameParentCookie,
                             "MPRImgPanel1", "MPRImgPanel4"})
    EXPECT_NE(series->getCookie(cookie), nullptr) << cookie;
  EXPECT_EQ(form->findChildren<QToolBar *>().size(), 3);
  QApplication::processEvents();

  form->findChild<QAction *>(TypeParam::kExit)->trigger();
  QApplication::processEvents();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(alive);
  for (const char *cookie : {"MCDomainInterface", TypeParam::kFormCookie, TypeParam::kFrameParentCookie})
    EXPECT_EQ(series->getCookie(cookie), nullptr) << cookie;
  f.frame.active = nullptr;
}

REGISTER_TYPED_TEST_SUITE_P(TwinModuleTest, LoadsAndListsItsThreeActions,
                            ActionZeroOpensTheWindowWithTheRealVolumetrixAndExitEndsTheDomain);
