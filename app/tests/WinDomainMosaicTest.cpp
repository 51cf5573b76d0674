// Splitting mosaic series into derived domains of single slices, and the
// image copies that fill them.

#include "app/domain/WinDomain.h"

#include "app/domain/WinDomainContainer.h"
#include "app/tests/AppTestSupport.h"
#include "parameters/GeneralSettings.h"
#include "seriesdesk/SeriesDialogs.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

class MosaicTest : public ::testing::Test {
protected:
  void TearDown() override {
    WinDomainContainer::deleteInstance();
    *GeneralSettings::GetInstance() = GeneralSettings();
  }

  // `count` mosaic images of w x h whose pixel (x, y) is the tile index of
  // a tw x th grid times 128, plus the row and column within the tile.
  void Mosaics(WinDomain &d, int count, int w, int h, int tw, int th, int columns, int rows, int frames) {
    FillSeries(d, count, [&](int m) {
      return NewImage(w, h, [&](nImage &im, ImagePar &p) {
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x)
            im.pixels[size_t(y) * w + x] =
                int16_t((y / th) * columns * 128 + (x / tw) * 128 + y % th + x % tw);
        im.imageMax = 4000;
        im.imageMin = 0;
        im.windowMax = 3000;
        im.windowMin = 1000;
        p.imageType = std::string("ORIGINAL\\PRIMARY\\M\\ND\\MOSAIC");
        p.modality = MOD_MR;
        p.pixelSpacingRow = p.pixelSpacingColumn = 2.0f;
        p.instanceNumber = m + 1;
      });
    });
    ImageSeries &s = d.imageSeries;
    s.mosaicByImageType = true;
    s.mosaicTilesX = columns;
    s.mosaicTilesY = rows;
    s.mosaicSlices = frames;
    ImageGeometry &g = s.geometry;
    g.ImOrient = ioAxial;
    g.X_Xorient = 1;
    g.Y_Yorient = 1;
    g.Xpos1 = g.Xpos2 = 0;
    g.Ypos1 = g.Ypos2 = 5;
    g.Zpos1 = -10;
    g.Zpos2 = 25;
  }

  std::unique_ptr<WinDomain> Split(WinDomain &d, bool noDialog = true) {
    return std::unique_ptr<WinDomain>(dynamic_cast<WinDomain *>(d.splitMosaic(false, noDialog)));
  }
};

class CancelDialogs : public SeriesDialogs {
public:
  CancelDialogs() : previous(setSeriesDialogs(this)) {}
  ~CancelDialogs() override { setSeriesDialogs(previous); }
  bool MosaicFormat(QWidget *, int, int, int &, int &, int &, int16_t &, int, int) override {
    ++shown;
    return false;
  }
  int shown = 0;

private:
  SeriesDialogs *previous;
};

} // namespace

TEST_F(MosaicTest, SixBySixTilesBecomeThirtySixSlicesPerImage) {
  WinDomain d;
  Mosaics(d, 2, 384, 384, 64, 64, 6, 6, 36);
  auto split = Split(d);
  ASSERT_TRUE(split);
  ASSERT_EQ(split->getImageCount(), 72);
  EXPECT_EQ(split->getSliceCount(), 36);
  EXPECT_EQ(split->getDynScanCount(), 2);
  EXPECT_TRUE(split->isMultiDim());
  ImageList &all = *split->getAllImageArray();
  for (int t : {0, 7, 35}) {
    const nImage &tile = *all.getItem(36 + t);
    EXPECT_EQ(tile.width, 64);
    EXPECT_EQ(tile.height, 64);
    // Grid row t / 6, column t mod 6; the tile's own pixel (r, c) at r x 64 + c.
    EXPECT_EQ(tile.pixels[0], (t / 6) * 6 * 128 + (t % 6) * 128) << t;
    EXPECT_EQ(tile.pixels[5 * 64 + 9], (t / 6) * 6 * 128 + (t % 6) * 128 + 14) << t;
  }
  const nImage &first = *all.getItem(0);
  const ImagePar &p = *first.GetImageParameters();
  EXPECT_EQ(p.seriesDescription, "No descr (split)");
  EXPECT_EQ(split->getSeriesDescription(), "No descr (split)");
  EXPECT_EQ(p.imageType, "ORIGINAL\\PRIMARY\\M\\ND\\");
  EXPECT_EQ(p.columns, 64);
  EXPECT_EQ(p.windowWidth, 2000);
  EXPECT_EQ(p.windowCenter, 2000);
  EXPECT_EQ(first.windowLevel, 2000);
  EXPECT_EQ(first.imageMax, 4000);
  // The first and the last slice position, zero without decimals.
  EXPECT_EQ(p.imagePositionText, "0\\5.000000\\-10.000000");
  EXPECT_EQ(all.getItem(35)->GetImageParameters()->imagePositionText, "0\\5.000000\\25.000000");
  EXPECT_EQ(all.getItem(2)->GetImageParameters()->imagePositionText, "0\\5.000000\\-8.000000");
  // The source is left as it was, and the result is registered under its description.
  EXPECT_EQ(d.getImageCount(), 2);
  EXPECT_EQ(split->getContainerName(), "No descr (split)");
}

TEST_F(MosaicTest, TileCountsAndSquares) {
  struct Case {
    const char *name;
    int w, h, tw, th, columns, rows, frames;
    int slices, side;
  };
  const Case cases[] = {{"one frame per image means the whole grid", 8, 8, 2, 2, 4, 4, 1, 16, 2},
                        {"20 frames of a 5 x 5 grid", 10, 10, 2, 2, 5, 5, 20, 20, 2},
                        {"narrow tiles in squares", 360, 384, 60, 64, 6, 6, 36, 36, 64}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    WinDomain d;
    Mosaics(d, 1, c.w, c.h, c.tw, c.th, c.columns, c.rows, c.frames);
    auto split = Split(d);
    ASSERT_TRUE(split);
    ASSERT_EQ(split->getImageCount(), c.slices);
    const nImage &last = *split->getActiveImageArray()->Last();
    EXPECT_EQ(last.width, c.side);
    if (c.tw == 60) {
      // Two empty columns on each side of the 60 pixels of a row.
      const int t = c.slices - 1, value = (t / 6) * 6 * 128 + (t % 6) * 128;
      EXPECT_EQ(last.pixels[10 * 64 + 0], 0);
      EXPECT_EQ(last.pixels[10 * 64 + 1], 0);
      EXPECT_EQ(last.pixels[10 * 64 + 2], value + 10);
      EXPECT_EQ(last.pixels[10 * 64 + 61], value + 10 + 59);
      EXPECT_EQ(last.pixels[10 * 64 + 62], 0);
      // The slice positions move by half the added margin along x: 4 pixels of 2 mm, halved.
      EXPECT_EQ(split->getImageGeometry_Xpos1(), -4.0f);
      EXPECT_EQ(last.GetImageParameters()->imagePositionText, "-4.000000\\5.000000\\25.000000");
    }
  }
}

TEST_F(MosaicTest, SquaresMoveTheMatrixWithThePositions) {
  // Tiles of 60 x 64 in squares of 64: two empty columns before each row.
  // Rows run to the patient's right (the row cosine is -1), so the squares'
  // first pixel lies 4 mm to the left of the tiles' (+x).
  for (const float rowCosine : {1.0f, -1.0f}) {
    SCOPED_TRACE(rowCosine);
    WinDomain d;
    Mosaics(d, 1, 360, 384, 60, 64, 6, 6, 36);
    ImageGeometry &g = d.imageSeries.geometry;
    g.X_Xorient = rowCosine;
    const float rows[3][4] = {{2 * rowCosine, 0, 0, 0}, {0, 2, 0, 5}, {0, 0, rowCosine, -10}};
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 4; ++c)
        g.M[r + 1][c + 1] = g.baseM[r + 1][c + 1] = rows[r][c];
    g.Zpos2 = -10 + 35 * rowCosine;
    auto split = Split(d);
    ASSERT_TRUE(split);
    float **M = split->getImageGeometry_M(), **B = split->getSeriesGeometry()->baseM;
    EXPECT_FLOAT_EQ(M[1][4], -4 * rowCosine);
    EXPECT_FLOAT_EQ(B[1][4], -4 * rowCosine);
    ImageList &all = *split->getActiveImageArray();
    for (int t : {0, 17, 35}) {
      const std::unique_ptr<double[]> p(all.getItem(t)->GetImageParameters()->getPositionParameters());
      for (int r = 0; r < 3; ++r)
        EXPECT_NEAR(p[size_t(r)], M[r + 1][3] * t + M[r + 1][4], 1e-4) << t << " " << r;
    }
  }
}

TEST_F(MosaicTest, LayoutsThatCannotBeSplit) {
  {
    WinDomain d;
    Mosaics(d, 1, 8, 8, 2, 2, 4, 4, 16);
    d.imageSeries.mosaicByImageType = false;
    d.imageSeries.mosaicByName = true;
    EXPECT_FALSE(Split(d));
  }
  struct Case {
    const char *name;
    int columns, rows, frames;
    int rowOffset, colOffset;
  };
  const Case cases[] = {{"columns that do not divide the width", 3, 4, 12, 0, 0},
                        {"more frames than tiles", 4, 4, 17, 0, 0},
                        {"borders that leave no room", 4, 4, 16, 0, 4},
                        {"a negative border", 4, 4, 16, -1, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    WinDomain d;
    Mosaics(d, 1, 8, 8, 2, 2, 4, 4, 16);
    d.imageSeries.mosaicTilesX = c.columns;
    d.imageSeries.mosaicTilesY = c.rows;
    d.imageSeries.mosaicSlices = c.frames;
    d.imageSeries.mosaicRowOffset = c.rowOffset;
    d.imageSeries.mosaicColOffset = c.colOffset;
    EXPECT_FALSE(Split(d));
  }
  // A mosaic image of another size would be read outside.
  WinDomain mixed;
  Mosaics(mixed, 2, 8, 8, 2, 2, 4, 4, 16);
  nImage *second = mixed.getActiveImageArray()->getItem(1);
  second->width = second->height = 4;
  second->pixelCount = 16;
  second->Allocate();
  EXPECT_FALSE(Split(mixed));

  // The dialog, when shown and cancelled, ends the split.
  CancelDialogs dialogs;
  WinDomain d;
  Mosaics(d, 1, 8, 8, 2, 2, 4, 4, 16);
  EXPECT_FALSE(Split(d, false));
  EXPECT_EQ(dialogs.shown, 1);
  GeneralSettings::GetInstance()->autoDetectMosaic = true;
  EXPECT_TRUE(Split(d, false));
  EXPECT_EQ(dialogs.shown, 1);
}

TEST_F(MosaicTest, OneTileTakesTheFirstPosition) {
  WinDomain d;
  Mosaics(d, 1, 4, 4, 4, 4, 1, 1, 1);
  auto split = Split(d);
  ASSERT_TRUE(split);
  ASSERT_EQ(split->getImageCount(), 1);
  EXPECT_EQ(split->getCurrentImage()->GetImageParameters()->imagePositionText, "0\\5.000000\\-10.000000");
}

TEST_F(MosaicTest, AddedImagesAreCopies) {
  WinDomain d;
  std::unique_ptr<nImage> source(NewImage(3, 3, [](nImage &im, ImagePar &p) {
    im.pixels[4] = 77;
    im.imageMax = 77;
    im.imageMin = -3;
    p.seriesDescription = std::string("perfusion");
  }));
  std::string description = "ignored by the attribute copy";
  AspectRecorder r(&d);
  d.addImage(source.get(), nullptr, &description, false);
  d.addImage(source.get(), nullptr, nullptr, true);
  ASSERT_EQ(d.getImageCount(), 2);
  const nImage *copy = d.getActiveImageArray()->getItem(0);
  EXPECT_NE(copy, source.get());
  EXPECT_EQ(copy->pixels[4], 77);
  EXPECT_EQ(copy->imageNo, 1);
  EXPECT_EQ(d.getActiveImageArray()->getItem(1)->imageNo, 2);
  EXPECT_EQ(d.getCurrentIndex(), 1);
  EXPECT_EQ(d.getSeriesDescription(), "perfusion");
  EXPECT_EQ(d.imageSeries.maxPixelValue, 77);
  EXPECT_EQ(d.imageSeries.minPixelValue, -3);
  EXPECT_EQ(d.getScrollBarMax(), 1u);
  EXPECT_EQ(r.count(aspScrollBar), 2);
  EXPECT_EQ(r.count(aspUpdateBitmap), 1);
}

// A map whose maker gave it a window that shows nothing of it (no width, a
// negative one, or one its pixels reach or pass, all white) opens on its own
// range, as an image read without a window; a window that shows some of it,
// or that lies above it all, is kept.
TEST_F(MosaicTest, MapsMadeWithABlindWindowOpenOnTheirOwnRange) {
  struct Case {
    const char *what;
    int16_t windowMin, windowMax;
    int width;
    bool kept;
  };
  const Case cases[] = {
      {"FA: negative width", 0, 0, -2000, false},
      {"leakage: 0/0", 0, 0, 0, false},
      {"TTP: window ending at the tissue", 0, 20, 20, false},
      {"window above every value (a dark slice)", 300, 400, 100, true},
      {"window holding the tissue", 0, 40, 40, true},
      {"window inside the values", 25, 35, 10, true},
  };
  for (const Case &c : cases) {
    WinDomain d;
    // Background 0 and tissue from 20 to 34.
    std::unique_ptr<nImage> map(NewImage(3, 3, [&](nImage &im, ImagePar &p) {
      for (int k = 1; k < 9; ++k)
        im.pixels[size_t(k)] = int16_t(18 + 2 * k);
      im.windowMin = c.windowMin;
      im.windowMax = c.windowMax;
      im.windowWidth = c.width;
      im.windowLevel = c.windowMin + c.width / 2;
      p.windowWidth = c.width;
    }));
    d.addImage(map.get(), nullptr, nullptr, true);
    const nImage *shown = d.getCurrentImage();
    if (c.kept) {
      EXPECT_EQ(shown->windowMin, c.windowMin) << c.what;
      EXPECT_EQ(shown->windowWidth, c.width) << c.what;
      continue;
    }
    EXPECT_EQ(shown->windowMin, 0) << c.what;
    EXPECT_EQ(shown->windowMax, 34) << c.what;
    EXPECT_EQ(shown->windowWidth, 34) << c.what;
    EXPECT_EQ(shown->windowLevel, 17) << c.what;
    EXPECT_EQ(shown->defaultWindowWidth, 34) << c.what;
    EXPECT_EQ(shown->GetImageParameters()->windowWidth, 34) << c.what;
  }
}
