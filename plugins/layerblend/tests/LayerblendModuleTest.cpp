// The module as the workstation runs it: the host loads
// libLayerblendModule.so and lists its actions; with the real Volumetrix and
// DCE modules beside it, action 0 opens the multi-channel window on a series
// with the three reformat viewers, a dynamic series dropped on panel 4 opens
// the fourth, and "Exit" leaves no multi-channel domain.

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
#include <QDrag>
#include <QDropEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QToolBar>

#include <dlfcn.h>
#include <filesystem>
#include <gtest/gtest.h>

extern bool gLayerblendDisplay;

namespace {

class Frame : public HostFrameInterface {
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
std::unique_ptr<WinDomain> Series(const std::string &name, int slices, int volumes) {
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

// The reformat viewer inside a published panel, or null.
QWidget *ViewerIn(WinDomainInterface *d, int panel) {
  auto *p = static_cast<QWidget *>(d->getCookie("MPRImgPanel" + std::to_string(panel)));
  return p ? p->findChild<QWidget *>("MPRViewer") : nullptr;
}

class LayerblendModuleTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Volumetrix's VTK libraries register object factories when they load;
    // unloaded with the module between two cases, the second load would reach
    // the freed ones. One reference held for the whole run keeps them.
    static void *const keep = gLayerblendDisplay && std::filesystem::exists(VOLUMETRIX_MODULE_PATH)
                                  ? dlopen(VOLUMETRIX_MODULE_PATH, RTLD_NOW)
                                  : nullptr;
    (void)keep;
    IniSeriesdesk::getInstance(nullptr)->init("1.0");
    host = TPluginManagerModule::getInstance(&frame);
  }
  void TearDown() override { TPluginManagerModule::deleteInstance(); }
  VLMPluginInstanceInterface *Load() {
    EXPECT_TRUE(host->loadPlugin(LAYERBLEND_MODULE_PATH)) << host->GetLastLoadError();
    return host->getPlugin("Layerblend");
  }
  Frame frame;
  TPluginManagerModule *host = nullptr;
  MessageCatcher messages;
};

TEST_F(LayerblendModuleTest, LoadsAndListsItsThreeActions) {
  VLMPluginInstanceInterface *plugin = Load();
  ASSERT_NE(plugin, nullptr);
  EXPECT_EQ(plugin->getPackageName(), "libLayerblendModule.so");
  EXPECT_EQ(host->getPlugin("libLayerblendModule.so"), plugin);
  std::vector<unsigned> listed;
  for (const auto &action : host->PluginActionManager())
    if (action->getPlugin() == plugin)
      listed.push_back(action->getActionIndex());
  EXPECT_EQ(listed, (std::vector<unsigned>{0, 1, 2}));
  EXPECT_FALSE(plugin->isActionEnabled(0)); // no image window
}

TEST_F(LayerblendModuleTest, ActionZeroOpensTheWindowWithTheRealVolumetrixAndExitEndsTheDomain) {
  if (!gLayerblendDisplay)
    GTEST_SKIP() << "no display";
  if (!std::filesystem::exists(VOLUMETRIX_MODULE_PATH) || !std::filesystem::exists(KTRANSMAP_MODULE_PATH))
    GTEST_SKIP() << "Volumetrix or Ktransmap module absent";
  ASSERT_TRUE(host->loadPlugin(VOLUMETRIX_MODULE_PATH)) << host->GetLastLoadError();
  ASSERT_TRUE(host->loadPlugin(KTRANSMAP_MODULE_PATH)) << host->GetLastLoadError();
  VLMPluginInstanceInterface *plugin = Load();
  ASSERT_NE(plugin, nullptr);

  QWidget imageWindow;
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
  auto *form = static_cast<QMainWindow *>(nullptr);
  for (QWidget *w : QApplication::topLevelWidgets())
    if (w->objectName() == "MCForm")
      form = static_cast<QMainWindow *>(w);
  ASSERT_NE(form, nullptr);
  QPointer<QMainWindow> alive(form);
  EXPECT_TRUE(form->isVisible());
  EXPECT_NE(series->getCookie("MCDomainInterface"), nullptr);
  EXPECT_NE(series->getCookie("MPRImgPanel1"), nullptr);
  EXPECT_EQ(form->findChildren<QToolBar *>().size(), 3);
  QApplication::processEvents();

  form->findChild<QAction *>("ExitItem")->trigger();
  QApplication::processEvents();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(alive);
  EXPECT_EQ(series->getCookie("MCDomainInterface"), nullptr);
  EXPECT_EQ(series->getCookie("MCForm"), nullptr);
  frame.active = nullptr;
}

TEST_F(LayerblendModuleTest, TheReformatViewersFillThePanelsAndADroppedDynamicSeriesOpensTheFourth) {
  if (!gLayerblendDisplay)
    GTEST_SKIP() << "no display";
  if (!std::filesystem::exists(VOLUMETRIX_MODULE_PATH) || !std::filesystem::exists(KTRANSMAP_MODULE_PATH))
    GTEST_SKIP() << "Volumetrix or Ktransmap module absent";
  ASSERT_TRUE(host->loadPlugin(VOLUMETRIX_MODULE_PATH)) << host->GetLastLoadError();
  ASSERT_TRUE(host->loadPlugin(KTRANSMAP_MODULE_PATH)) << host->GetLastLoadError();
  VLMPluginInstanceInterface *plugin = Load();
  ASSERT_NE(plugin, nullptr);
  // The window registered last is the current one: the head.
  std::unique_ptr<WinDomain> dynamic = Series("Dynamic", 4, 6);
  std::unique_ptr<WinDomain> head = Series("Head", 20, 1);
  frame.active = head.get();
  frame.children = {head.get(), dynamic.get()};
  ASSERT_TRUE(plugin->performAction(0));
  EXPECT_TRUE(messages.texts.empty()) << messages.texts.front();
  QMainWindow *form = nullptr;
  for (QWidget *w : QApplication::topLevelWidgets())
    if (w->objectName() == "MCForm")
      form = static_cast<QMainWindow *>(w);
  ASSERT_NE(form, nullptr);
  QPointer<QMainWindow> alive(form);
  QApplication::processEvents();
  for (int n = 1; n <= 3; ++n) {
    QWidget *viewer = ViewerIn(head.get(), n);
    ASSERT_NE(viewer, nullptr) << n;
    EXPECT_TRUE(viewer->isVisible()) << n;
  }
  EXPECT_EQ(ViewerIn(head.get(), 4), nullptr);

  // The dynamic series' thumbnail picture, pressed (it becomes the active
  // thumbnail) and dragged onto panel 4: the drop arrives while the drag runs.
  QLabel *picture = nullptr;
  for (QLabel *label : form->findChildren<QLabel *>())
    if (label->text() == "Dynamic")
      for (QLabel *sibling :
           label->parentWidget()->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly))
        if (sibling != label)
          picture = sibling;
  ASSERT_NE(picture, nullptr);
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), picture->mapToGlobal(QPoint(10, 10)),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(picture, &press);
  auto *panel4 = static_cast<QWidget *>(head->getCookie("MPRImgPanel4"));
  ASSERT_NE(panel4, nullptr);
  auto *drag = new QDrag(picture);
  auto *mime = new QMimeData;
  mime->setText("Dynamic");
  drag->setMimeData(mime);
  bool dropped = false;
  QTimer::singleShot(100, [&] {
    QDropEvent drop(QPointF(panel4->width() / 2, panel4->height() / 2), Qt::CopyAction, mime, Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(panel4, &drop);
    dropped = drop.isAccepted();
    QDrag::cancel();
  });
  drag->exec(Qt::CopyAction);
  QApplication::processEvents();
  EXPECT_TRUE(dropped);
  // The generated series carries no timing: the default resolution is all it reports.
  for (const auto &text : messages.texts)
    EXPECT_EQ(text.rfind("Unable to extract temporal resolution", 0), 0u) << text;
  QWidget *fourth = ViewerIn(head.get(), 4);
  ASSERT_NE(fourth, nullptr);
  EXPECT_TRUE(fourth->isVisible());
  EXPECT_NE(dynamic->getCookie("MCDomainObserver"), nullptr);
  EXPECT_NE(dynamic->getCookie("MCDomainInterface"), nullptr);

  form->findChild<QAction *>("ExitItem")->trigger();
  QApplication::processEvents();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(alive);
  EXPECT_EQ(head->getCookie("MCDomainInterface"), nullptr);
  dynamic->setCookie("MCDomainObserver", nullptr);
  frame.active = nullptr;
  frame.children.clear();
}

} // namespace
