#include "utilities/ui/TIconManager.h"

#include "platform/rtl/Classes.h"
#include "platform/rtl/Exception.h"
#include "utilities/ui/TIconPainter.h"
#include "utilities/ui/tests/UiTestEnv.h"

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QPixmap>

#include <gtest/gtest.h>

#include <vector>

namespace {

class IconManagerTest : public ::testing::Test {
protected:
  void SetUp() override {
    fDir = uitest::ScratchDir() + "/Icons";
    QDir(fDir).removeRecursively();
    ASSERT_TRUE(TIconPainter::WriteAll(fDir));
    fManager = TIconManager::GetInstance();
    fManager->SetImageDirectory(fDir + "/");
  }
  void TearDown() override { delete fManager; }

  QString fDir;
  TIconManager *fManager = nullptr;
};

TEST_F(IconManagerTest, SingletonLivesUntilDeleted) {
  EXPECT_EQ(TIconManager::GetInstance(), fManager);
  EXPECT_EQ(fManager->ImageDirectory(), fDir); // stored without the separator
  delete fManager;
  fManager = TIconManager::GetInstance();
  EXPECT_EQ(fManager->GetImageList()->Count(), 0);
  EXPECT_FALSE(fManager->GetImageList()->Masked());
  EXPECT_TRUE(fManager->GetMaskedImageList()->Masked());
}

TEST_F(IconManagerTest, LoadsAllListsAtTheirFixedIndexes) {
  fManager->UpdateImageList();
  EXPECT_EQ(fManager->GetImageList()->Count(), 73);
  EXPECT_EQ(fManager->GetMaskedImageList()->Count(), 73);
  EXPECT_EQ(fManager->GetRoiImageList()->Count(), 5);

  EXPECT_EQ(TIconPainter::FileName(TIconManager::eiOk), "/ok.bmp");
  EXPECT_EQ(TIconPainter::FileName(TIconManager::eiTriangleLeft), "/triangleLeft.bmp");
  EXPECT_EQ(TIconPainter::FileName(TIconManager::eiZoomOut), "/zoom out.bmp");

  QImage b;
  fManager->GetBitmap(TIconManager::elPlain, 72, b);
  EXPECT_EQ(b.convertToFormat(QImage::Format_RGB32),
            QImage(fDir + "/zoom out.bmp").convertToFormat(QImage::Format_RGB32));
  fManager->GetBitmap(TIconManager::elRoi, 4, b);
  EXPECT_EQ(b, TImageList::MaskedCopy(QImage(fDir + "/scatter.bmp")));

  TImageList target(nullptr, false);
  fManager->AddImageTo(&target, TIconManager::eiHelp);
  fManager->AddImagesTo(&target);
  ASSERT_EQ(target.Count(), 74);
  EXPECT_EQ(target.Picture(0), fManager->GetImageList()->Picture(32));
  EXPECT_EQ(target.Picture(73), fManager->GetImageList()->Picture(72));
}

TEST_F(IconManagerTest, IndexOutsideAListThrowsAndKeepsTheBitmap) {
  fManager->UpdateImageList();
  struct Case {
    TIconManager::EList list;
    int index;
  } cases[] = {{TIconManager::elPlain, 73},
               {TIconManager::elMasked, -1},
               {TIconManager::elRoi, 5},
               {static_cast<TIconManager::EList>(3), 0}};
  for (const Case &c : cases) {
    QImage b(3, 3, QImage::Format_RGB32);
    b.fill(Qt::green);
    const QImage before = b;
    try {
      fManager->GetBitmap(c.list, c.index, b);
      ADD_FAILURE() << "no error for list " << c.list << " index " << c.index;
    } catch (const plat::ERangeError &e) {
      EXPECT_EQ(e.Message(), "The image index is out of bounds.");
    }
    EXPECT_EQ(b, before);
  }
}

TEST_F(IconManagerTest, UnloadedIndexInsideTheBoundsLeavesTheBitmap) {
  QImage b(3, 3, QImage::Format_RGB32);
  b.fill(Qt::green);
  const QImage before = b;
  fManager->GetBitmap(TIconManager::elPlain, 10, b);
  EXPECT_EQ(b, before);
}

TEST_F(IconManagerTest, MaskedListsTakeTheBottomLeftColourAsTransparent) {
  // A picture whose ground colour (bottom-left) also occurs in its middle.
  QImage pic(16, 16, QImage::Format_RGB32);
  pic.fill(qRgb(0, 0, 255));
  pic.setPixel(0, 15, qRgb(255, 0, 0));
  pic.setPixel(8, 8, qRgb(255, 0, 0));
  ASSERT_TRUE(pic.save(fDir + "/ellipse.bmp", "BMP"));
  fManager->UpdateImageList();

  QImage plain, masked, roi;
  fManager->GetBitmap(TIconManager::elPlain, TIconManager::eiEllipse, plain);
  fManager->GetBitmap(TIconManager::elMasked, TIconManager::eiEllipse, masked);
  fManager->GetBitmap(TIconManager::elRoi, 0, roi);
  for (const QImage *img : {&masked, &roi}) {
    EXPECT_EQ(qAlpha(img->pixel(8, 8)), 0);
    EXPECT_EQ(qAlpha(img->pixel(0, 15)), 0);
    EXPECT_EQ(qAlpha(img->pixel(3, 3)), 255);
  }
  EXPECT_EQ(qAlpha(plain.pixel(8, 8)), 255);
  EXPECT_EQ(plain.pixel(8, 8), qRgb(255, 0, 0));
}

TEST_F(IconManagerTest, ButtonIconsShowWithoutTheirGroundColour) {
  EXPECT_TRUE(TIconManager::Icon(TIconManager::eiClose).isNull()) << "nothing before the lists are loaded";
  QImage pic(16, 16, QImage::Format_RGB32);
  pic.fill(qRgb(255, 0, 255)); // the pictures' magenta ground
  pic.setPixel(8, 8, qRgb(0, 0, 0));
  ASSERT_TRUE(pic.save(fDir + "/close.bmp", "BMP"));
  fManager->UpdateImageList();
  const QImage shown = TIconManager::Icon(TIconManager::eiClose).pixmap(16, 16).toImage();
  ASSERT_EQ(shown.size(), QSize(16, 16));
  EXPECT_EQ(qAlpha(shown.pixel(0, 0)), 0);
  EXPECT_EQ(qAlpha(shown.pixel(15, 15)), 0);
  EXPECT_EQ(qAlpha(shown.pixel(8, 8)), 255);
  EXPECT_TRUE(TIconManager::Icon(-1).isNull());
  EXPECT_TRUE(TIconManager::Icon(100000).isNull());
}

TEST_F(IconManagerTest, FailuresStopLoadingAndKeepEarlierPictures) {
  fManager->UpdateImageList();         // a full ROI list that a failing load must keep
  QFile::remove(fDir + "/cancel.bmp"); // index 7
  EXPECT_THROW(fManager->UpdateImageList(), plat::EFOpenError);
  EXPECT_EQ(fManager->GetImageList()->Count(), 7);
  EXPECT_EQ(fManager->GetMaskedImageList()->Count(), 7);
  EXPECT_EQ(fManager->GetRoiImageList()->Count(), 5);

  ASSERT_TRUE(TIconPainter::WriteAll(fDir));
  {
    QFile junk(fDir + "/arithmetic.bmp"); // index 1: no bitmap
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly | QIODevice::Truncate));
    junk.write("not a bitmap");
  }
  EXPECT_THROW(fManager->UpdateImageList(), plat::Exception);
  EXPECT_EQ(fManager->GetImageList()->Count(), 1);

  ASSERT_TRUE(TIconPainter::WriteAll(fDir));
  QImage big(20, 20, QImage::Format_RGB32);
  big.fill(Qt::white);
  ASSERT_TRUE(big.save(fDir + "/ok.bmp", "BMP"));
  try {
    fManager->UpdateImageList();
    ADD_FAILURE() << "a picture of the wrong size was taken";
  } catch (const plat::EInOutError &e) {
    EXPECT_EQ(e.Message(), ("Could not load " + fDir + "/ok.bmp").toStdString());
  }
  EXPECT_EQ(fManager->GetImageList()->Count(), 47);
}

TEST(IconPainter, EveryToolPictureIsDrawnAndUnlikeTheOthers) {
  std::vector<QImage> pictures;
  for (int i = 0; i < TIconPainter::kPictureCount; ++i) {
    const QImage picture = TIconPainter::Paint(i);
    ASSERT_EQ(picture.size(), QSize(16, 16)) << i;
    EXPECT_EQ(picture.pixel(0, 15), TIconPainter::Ground()) << i;
    int drawn = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x)
        drawn += picture.pixel(x, y) != TIconPainter::Ground();
    EXPECT_GT(drawn, 12) << TIconPainter::FileName(i).toStdString();
    for (size_t k = 0; k < pictures.size(); ++k)
      EXPECT_NE(picture, pictures[k]) << TIconPainter::FileName(i).toStdString() << " looks like "
                                      << TIconPainter::FileName(int(k)).toStdString();
    pictures.push_back(picture);
  }
}

} // namespace
