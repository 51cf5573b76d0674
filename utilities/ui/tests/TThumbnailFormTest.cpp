#include "utilities/ui/TThumbnailForm.h"

#include "platform/rtl/Exception.h"
#include "utilities/ui/tests/UiTestEnv.h"

#include <QLabel>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

QImage Picture(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(Qt::red);
  return img;
}

// A list window: a container of the given width holding the grid panel.
struct ListWindow {
  explicit ListWindow(int width) : panel(&container) {
    container.resize(width, 400);
    panel.resize(width, 400);
  }
  QWidget container;
  QWidget panel;
};

template <class Frame> std::vector<QPoint> PlaceFour(int containerWidth) {
  ListWindow win(containerWidth);
  int column = 0, row = 0;
  std::vector<QPoint> places;
  for (int i = 0; i < 4; ++i) {
    auto *f = new Frame(&win.container);
    f->GenerateThumbnail(&win.panel, Picture(10, 10), QString("S%1").arg(i), column, row);
    places.push_back(f->pos());
  }
  return places;
}

TEST(ThumbnailGridTest, RowsAreBoundedByTheParentsContainer) {
  using P = std::vector<QPoint>;
  EXPECT_EQ(PlaceFour<TThumbnailForm>(300), (P{{0, 0}, {87, 0}, {174, 0}, {0, 112}}));
  EXPECT_EQ(PlaceFour<TThumbnailForm>(261), (P{{0, 0}, {87, 0}, {0, 112}, {87, 112}}));
  EXPECT_EQ(PlaceFour<TMCThumbnailForm>(261), (P{{0, 0}, {87, 0}, {174, 0}, {0, 112}}));
  EXPECT_EQ(PlaceFour<TVAIThumbnailForm>(261), (P{{0, 0}, {87, 0}, {174, 0}, {0, 112}}));
  // Narrower than one frame: row 0 stays empty.
  EXPECT_EQ(PlaceFour<TThumbnailForm>(50), (P{{0, 112}, {0, 224}, {0, 336}, {0, 448}}));
}

TEST(ThumbnailGridTest, PictureFitsTheSquare) {
  struct Case {
    QSize picture;
    bool stretch;
    QSize shown;
  } cases[] = {{{40, 30}, false, {40, 30}},  {{40, 30}, true, {87, 65}},  {{200, 100}, false, {87, 43}},
               {{100, 200}, true, {43, 87}}, {{87, 87}, false, {87, 87}}, {{30, 40}, true, {65, 87}}};
  for (const Case &c : cases)
    EXPECT_EQ(TThumbnailGrid::PictureSize(c.picture, 87, c.stretch), c.shown)
        << c.picture.width() << "x" << c.picture.height();
}

TEST(ThumbnailFormTest, GeneratedThumbnailShowsPictureAndName) {
  ListWindow win(300);
  TThumbnailForm plain(&win.container);
  TMCThumbnailForm mc(&win.container);
  EXPECT_EQ(plain.GetName(), "0");
  EXPECT_EQ(plain.fThumbText->geometry(), QRect(0, 85, 40, 20));
  EXPECT_EQ(mc.fThumbText->geometry(), QRect(0, 93, 65, 12));
  EXPECT_TRUE(plain.objectName().startsWith("ThumbnailForm"));
  EXPECT_EQ(plain.objectName().size(), QString("ThumbnailForm").size() + 8);

  int column = 0, row = 0;
  plain.GenerateThumbnail(&win.panel, Picture(40, 30), "T1 axial", column, row);
  EXPECT_EQ(plain.GetName(), "T1 axial");
  EXPECT_EQ(plain.parentWidget(), &win.panel);
  EXPECT_EQ(plain.fThumbImg->geometry(), QRect(0, 0, 87, 87));
  EXPECT_EQ(plain.PictureRect(), QRect(23, 28, 40, 30));
  EXPECT_EQ(plain.fThumbText->geometry(), QRect(0, 90, 87, 22));
  EXPECT_EQ(plain.fThumbText->text(), "T1 axial");
  EXPECT_EQ(plain.toolTip(), "T1 axial");
  EXPECT_EQ(plain.fThumbImg->toolTip(), "T1 axial");

  column = row = 0;
  mc.GenerateThumbnail(&win.panel, Picture(40, 30), "DCE", column, row);
  EXPECT_EQ(mc.PictureRect(), QRect(0, 11, 87, 65));
}

TEST(ThumbnailFormTest, ImproperParentsAreRefused) {
  ListWindow win(300);
  TThumbnailForm f(&win.container);
  try {
    QObject notAWidget;
    f.SetParentLocal(&notAWidget);
    ADD_FAILURE();
  } catch (const plat::Exception &e) {
    EXPECT_EQ(e.Message(), "TViewingFrame::setParent(): Improper parent.");
  }
  EXPECT_THROW(f.SetParentLocal(nullptr), plat::Exception);
  EXPECT_EQ(f.parentWidget(), &win.container);
  f.SetParentLocal(&win.panel);
  EXPECT_EQ(f.parentWidget(), &win.panel);

  // A parent without a container of its own cannot bound a row.
  QWidget loose;
  int column = 2, row = 1;
  const QRect before = f.geometry();
  EXPECT_THROW(f.GenerateThumbnail(&loose, Picture(5, 5), "x", column, row), plat::Exception);
  EXPECT_THROW(f.GenerateThumbnail(nullptr, Picture(5, 5), "x", column, row), plat::Exception);
  EXPECT_EQ(column, 2);
  EXPECT_EQ(row, 1);
  EXPECT_EQ(f.geometry(), before);
  EXPECT_EQ(f.GetName(), "0");
  EXPECT_EQ(f.parentWidget(), &win.panel);
}

TEST(ThumbnailFormTest, SingleThumbnailFillsAPanel) {
  ListWindow win(300);
  TThumbnailForm f(nullptr);
  f.SetParentLocal(&win.panel);
  f.SetThumbSize(150, 120);
  EXPECT_EQ(f.size(), QSize(120, 150));
  EXPECT_EQ(f.fThumbPan->size(), QSize(120, 150));
  int counter = 0;
  f.GenerateThumbnail(&win.panel, Picture(300, 200), "Single", counter, counter);
  EXPECT_EQ(f.pos(), QPoint(0, 0));
  EXPECT_EQ(f.PictureRect().size(), QSize(120, 80));
}

TEST(ThumbnailFormTest, ActiveThumbnailFollowsPressesPerClass) {
  ListWindow win(300);
  auto a = std::make_unique<TThumbnailForm>(&win.container);
  auto b = std::make_unique<TThumbnailForm>(&win.container);
  TMCThumbnailForm mc(&win.container);
  EXPECT_EQ(TThumbnailForm::GetActiveThumbnail(), nullptr);
  QTest::mouseClick(a->fThumbText, Qt::RightButton); // no menu: only becomes active
  EXPECT_EQ(TThumbnailForm::GetActiveThumbnail(), a.get());
  b->fThumbImgStartDrag();
  EXPECT_EQ(TThumbnailForm::GetActiveThumbnail(), b.get());
  EXPECT_EQ(TMCThumbnailForm::GetActiveThumbnail(), nullptr);
  QTest::mouseClick(mc.fThumbImg, Qt::LeftButton);
  EXPECT_EQ(TMCThumbnailForm::GetActiveThumbnail(), &mc);
  a.reset();
  EXPECT_EQ(TThumbnailForm::GetActiveThumbnail(), b.get());
  b.reset();
  EXPECT_EQ(TThumbnailForm::GetActiveThumbnail(), nullptr);
  EXPECT_EQ(TMCThumbnailForm::GetActiveThumbnail(), &mc);
}

TEST(ThumbnailFormTest, RightClickPopsUpTheMenu) {
  ListWindow win(300);
  win.container.show();
  TThumbnailForm f(&win.container);
  f.show();
  QMenu menu;
  menu.addAction("Close window");
  f.SetPopupMenu(&menu);
  QTest::mouseClick(f.fThumbImg, Qt::LeftButton);
  EXPECT_FALSE(menu.isVisible());
  QTest::mouseClick(f.fThumbImg, Qt::RightButton, {}, QPoint(10, 12));
  EXPECT_TRUE(menu.isVisible());
  EXPECT_EQ(TThumbnailForm::GetActiveThumbnail(), &f);
  menu.hide();
}

TEST(ThumbnailFormTest, KeepsWhatTheCallerHandsOver) {
  auto *domain = reinterpret_cast<WinDomainInterface *>(0x1000);
  TVAIThumbnailForm f(nullptr, domain);
  short pixels[4] = {};
  f.SetImagePixels(pixels);
  f.SetWinMin(-20);
  f.SetWinMax(900);
  EXPECT_EQ(f.GetWinDomainIF(), domain);
  EXPECT_EQ(f.GetImagePixels(), pixels);
  EXPECT_EQ(f.GetWinMin(), -20);
  EXPECT_EQ(f.GetWinMax(), 900);
  EXPECT_TRUE(TThumbnailFrame::fThumbImgDragOver(f.fThumbImg));
  EXPECT_FALSE(TThumbnailFrame::fThumbImgDragOver(f.fThumbText));
  EXPECT_FALSE(TThumbnailFrame::fThumbImgDragOver(nullptr));
}

} // namespace
