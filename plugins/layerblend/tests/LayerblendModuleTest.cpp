// The module as the workstation runs it, through the module suite of the
// windows over a multi-channel domain with the real Volumetrix and DCE
// modules; and a dynamic series dropped on panel 4 opens the fourth viewer.

#include "plugins/mcshared/tests/TwinModuleCases.h"

#include <QDrag>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>

struct LayerblendModuleCase {
  static constexpr const char *kModulePath = LAYERBLEND_MODULE_PATH;
  static constexpr const char *kPartnerPath = KTRANSMAP_MODULE_PATH;
  static constexpr const char *kName = "Layerblend";
  static constexpr const char *kPackage = "libLayerblendModule.so";
  static constexpr const char *kExit = "ExitItem";
  static constexpr const char *kFormCookie = "MCForm";
  static constexpr const char *kFrameParentCookie = "MCVolRendFrameParent";
};

INSTANTIATE_TYPED_TEST_SUITE_P(Layerblend, TwinModuleTest, LayerblendModuleCase);

namespace {

// The reformat viewer inside a published panel, or null.
QWidget *ViewerIn(WinDomainInterface *d, int panel) {
  auto *p = static_cast<QWidget *>(d->getCookie("MPRImgPanel" + std::to_string(panel)));
  return p ? p->findChild<QWidget *>("MPRViewer") : nullptr;
}

using LayerblendModuleTest = TwinModuleTest<LayerblendModuleCase>;

TEST_F(LayerblendModuleTest, TheReformatViewersFillThePanelsAndADroppedDynamicSeriesOpensTheFourth) {
  if (!LoadWithPartners())
    GTEST_SKIP() << "no display, or Volumetrix or Ktransmap module absent";
  VLMPluginInstanceInterface *plugin = Load();
  ASSERT_NE(plugin, nullptr);
  // The window registered last is the current one: the head.
  std::unique_ptr<WinDomain> dynamic = TwinSeries("Dynamic", 4, 6);
  std::unique_ptr<WinDomain> head = TwinSeries("Head", 20, 1);
  frame.active = head.get();
  frame.children = {head.get(), dynamic.get()};
  ASSERT_TRUE(plugin->performAction(0));
  EXPECT_TRUE(messages.texts.empty()) << messages.texts.front();
  QMainWindow *form = TwinTopLevel("MCForm");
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
