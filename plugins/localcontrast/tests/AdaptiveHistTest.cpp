// The adaptive equalisation: the clip limit, the cases whose result is known
// outright, the sliding window against the direct computation, and the
// ranges and failures the plug-in meets.

#include "plugins/localcontrast/tests/AdaptiveSupport.h"

#include <gtest/gtest.h>

#include <memory_resource>
#include <new>
#include <string>

using namespace adaptive_test;

namespace {

TEST(AdaptiveClipLimit, Table) {
  struct Case {
    int w, d, c;
    int64_t limit;
  };
  const Case cases[] = {
      {30, 4095, 300, 3}, {30, 255, 300, 3},       {33, 255, 300, 4}, {30, 255, 10, 82}, {29, 255, 10, 77},
      {30, 255, 0, 900},  {500, 32767, 0, 250000}, {0, 255, 300, 0},  {0, 4, 0, 0},
  };
  for (const Case &k : cases)
    EXPECT_EQ(AdaptiveClipLimit(k.w, k.c, k.d), k.limit) << "W " << k.w << " d " << k.d << " c " << k.c;
}

TEST(AdaptiveHist, WindowsOfOnePixel) {
  const Image im = RandomImage(13, 9, 0, 255, 1);
  // W 1: the pixel is its window's only one.
  for (int16_t v : Sliding(im, 1, 300).pixels)
    EXPECT_EQ(v, 255);
  // W 0: nothing counts under a clip limit of 0, the excess share alone decides.
  const Image zero = Sliding(im, 0, 300);
  for (size_t i = 0; i < im.pixels.size(); ++i)
    EXPECT_EQ(zero.pixels[i], im.pixels[i] == 255 ? 255 : 0) << i;
}

TEST(AdaptiveHist, WithoutClippingEachWindowsBrightestPixelMapsToTheRange) {
  const Image im = RandomImage(24, 17, 0, 4095, 2);
  const Image out = Sliding(im, 7, 0);
  int brightest = 0;
  for (int y = 0; y < im.rows; ++y)
    for (int x = 0; x < im.columns; ++x) {
      int top = 0;
      for (int yy = std::max(0, y - 3); yy <= std::min(im.rows - 1, y + 3); ++yy)
        for (int xx = std::max(0, x - 3); xx <= std::min(im.columns - 1, x + 3); ++xx)
          top = std::max<int>(top, im.at(xx, yy));
      if (im.at(x, y) == top) {
        ++brightest;
        EXPECT_EQ(out.at(x, y), 4095) << x << "," << y;
      } else {
        EXPECT_LT(out.at(x, y), 4095) << x << "," << y;
      }
    }
  EXPECT_GT(brightest, 5);
}

TEST(AdaptiveHist, AnEvenWindowSizeSpansOneLessButClipsByItsOwnArea) {
  // Six values over the window: counts of about 140 a bin, above either limit.
  Image im = MakeImage(40, 36, [](int x, int y) { return (x * 7 + y * 3) % 6 * 50; });
  im.at(5, 5) = 255;
  const Image out = Sliding(im, 30, 10);
  EXPECT_EQ(out.pixels, Direct(im, 14, 82, 0, 255).pixels);
  EXPECT_NE(out.pixels, Direct(im, 14, 77, 0, 255).pixels);
  EXPECT_NE(out.pixels, Direct(im, 15, 82, 0, 255).pixels);
}

TEST(AdaptiveHist, RangesAndOffsets) {
  // A negative minimum offsets the bins: -100 … 900 fills bins 0 and 1000.
  const Image signedImage = RandomImage(30, 20, -100, 900, 3);
  const Image out = Sliding(signedImage, 9, 30);
  EXPECT_EQ(out.pixels, Direct(signedImage, 9, 30).pixels);
  for (size_t i = 0; i < out.pixels.size(); ++i) {
    EXPECT_GE(out.pixels[i], 0);
    EXPECT_LE(out.pixels[i], 1000);
    if (signedImage.pixels[i] == 900) {
      EXPECT_EQ(out.pixels[i], 1000);
    }
  }

  // A positive minimum does not: bins below 50 stay empty, so a window of 50s
  // maps to 1000, not to 950.
  Image flat = MakeImage(20, 20, [](int, int) { return 50; });
  flat.at(0, 0) = 1000;
  const Image flatOut = Sliding(flat, 3, 0);
  EXPECT_EQ(flatOut.at(0, 0), 1000);
  EXPECT_EQ(flatOut.at(10, 10), 1000);
  EXPECT_EQ(flatOut.at(1, 1), 888); // 8 of the 9 pixels hold bins up to 50
}

TEST(AdaptiveHist, EachColumnStartsFromZeroedCounters) {
  // Column 0 alone holds bin d; the later columns' windows never reach it.
  const Image im = MakeImage(8, 6, [](int x, int y) { return x == 0 ? 600 : (x * 5 + y * 11) % 40; });
  const Image out = Sliding(im, 3, 0);
  EXPECT_EQ(out.pixels, Direct(im, 3, 0).pixels);
  EXPECT_EQ(out.at(0, 3), 600);
  EXPECT_EQ(out.at(4, 3), Direct(im, 3, 0).at(4, 3));
}

TEST(AdaptiveHist, AWindowCoveringTheImageIsTheSameForEveryPixel) {
  const Image im = RandomImage(20, 12, 0, 255, 4);
  const Image whole = Sliding(im, 39, 0);
  for (int w : {40, 41, 100, 500})
    EXPECT_EQ(Sliding(im, w, 0).pixels, whole.pixels) << w;
  // Clipped, the limit follows W x W.
  EXPECT_EQ(Sliding(im, 39, 300).pixels, Direct(im, 19, AdaptiveClipLimit(39, 300, 255), 0, 255).pixels);
  EXPECT_EQ(Sliding(im, 500, 300).pixels, Direct(im, 249, AdaptiveClipLimit(500, 300, 255), 0, 255).pixels);
}

TEST(AdaptiveHist, SlidingEqualsDirectOnRandomImages) {
  struct Range {
    int lo, hi;
  };
  const Range ranges[] = {{0, 4}, {0, 255}, {-1000, 3095}, {0, 32767}};
  unsigned seed = 10;
  for (const Range &r : ranges) {
    const Image im = RandomImage(64, 64, r.lo, r.hi, seed++);
    for (int w : {1, 2, 7, 30, 200})
      for (int c : {0, 3, 300})
        EXPECT_EQ(Sliding(im, w, c).pixels, Direct(im, w, c).pixels)
            << "range " << r.lo << " … " << r.hi << " W " << w << " c " << c;
  }
}

TEST(AdaptiveHist, HeavyClippingOfALargeWindowNeedsA64BitExcess) {
  // Mostly one value with bright pixels: the excess (A - T) v passes 2^31.
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> chance(0, 99);
  Image im = MakeImage(512, 512, [&](int, int) { return chance(rng) < 2 ? 32767 : 100; });
  im.at(0, 0) = 0;
  const Image out = Sliding(im, 500, 1000);
  const int64_t limit = AdaptiveClipLimit(500, 1000, 32767);
  EXPECT_EQ(limit, 250);
  std::vector<int64_t> counts(32768);
  std::uniform_int_distribution<int> place(0, 511);
  for (int k = 0; k < 200; ++k) {
    const int x = place(rng), y = place(rng);
    EXPECT_EQ(out.at(x, y), DirectPixel(im, x, y, 249, limit, 0, 32767, counts)) << x << "," << y;
  }
  for (size_t i = 0; i < im.pixels.size(); ++i)
    if (im.pixels[i] == 32767) {
      ASSERT_EQ(out.pixels[i], 32767) << i;
    }
}

TEST(AdaptiveHist, TheBrightestBinMapsToTheRangeExactly) {
  // In single precision A d / A falls below d for many window areas.
  std::mt19937 rng(6);
  std::uniform_int_distribution<int> value(0, 32767), chance(0, 9);
  const Image im = MakeImage(200, 200, [&](int, int) { return chance(rng) == 0 ? 32767 : value(rng); });
  const Image out = Sliding(im, 67, 0);
  int seen = 0;
  for (size_t i = 0; i < im.pixels.size(); ++i)
    if (im.pixels[i] == 32767) {
      ++seen;
      ASSERT_EQ(out.pixels[i], 32767) << i;
    }
  EXPECT_GT(seen, 3000);
}

TEST(AdaptiveHist, RangesAbove32767AreScaledInto16Bits) {
  const Image im = RandomImage(40, 30, -20000, 20000, 7);
  EXPECT_EQ(AdaptiveOutputMaximum(20000, -20000), 32767);
  EXPECT_EQ(AdaptiveOutputMaximum(900, -100), 1000);
  EXPECT_EQ(AdaptiveOutputMaximum(3, 0), 3);
  const Image out = Sliding(im, 9, 300);
  EXPECT_EQ(out.pixels, Direct(im, 9, 300).pixels);
  for (size_t i = 0; i < out.pixels.size(); ++i) {
    ASSERT_GE(out.pixels[i], 0) << i;
    if (im.pixels[i] == 20000) {
      EXPECT_EQ(out.pixels[i], 32767);
    }
  }
  EXPECT_EQ(out.maximum(), 32767);
}

// Hands out nothing.
class NoMemory : public std::pmr::memory_resource {
  void *do_allocate(size_t, size_t) override { throw std::bad_alloc(); }
  void do_deallocate(void *, size_t, size_t) override {}
  bool do_is_equal(const memory_resource &other) const noexcept override { return &other == this; }
};

TEST(AdaptiveHist, WithoutCountersTheOutputIsTheSource) {
  const Image im = RandomImage(16, 16, 0, 1000, 8);
  Image out = im;
  std::fill(out.pixels.begin(), out.pixels.end(), int16_t{-1});
  NoMemory none;
  EXPECT_EQ(doAdaptiveHistAnalysis(im.pixels.data(), out.pixels.data(), 16, 16, 1000, 0, 30, 300, &none), 0);
  EXPECT_EQ(out.pixels, im.pixels);
  EXPECT_EQ(doAdaptiveHistAnalysis(im.pixels.data(), out.pixels.data(), 16, 16, 1000, 0, 30, 300), 1);
  EXPECT_NE(out.pixels, im.pixels);
}

TEST(AdaptiveHist, OutsideValuesAreClampedAndEmptyImagesWriteNothing) {
  // Values beyond the given minimum and maximum count as bins 0 and d.
  Image im = RandomImage(10, 10, 0, 200, 9);
  Image clamped = im;
  im.at(3, 3) = 250;
  im.at(4, 4) = -20;
  clamped.at(3, 3) = 200;
  clamped.at(4, 4) = 0;
  Image a = im, b = clamped;
  doAdaptiveHistAnalysis(im.pixels.data(), a.pixels.data(), 10, 10, 200, 0, 5, 3);
  doAdaptiveHistAnalysis(clamped.pixels.data(), b.pixels.data(), 10, 10, 200, 0, 5, 3);
  EXPECT_EQ(a.pixels, b.pixels);

  int16_t untouched = 77;
  EXPECT_EQ(doAdaptiveHistAnalysis(nullptr, &untouched, 0, 5, 200, 0, 5, 3), 1);
  EXPECT_EQ(untouched, 77);
}

} // namespace
