// The equalisation against other computations of it: NumPy's direct one
// (adaptive_reference.py) on a small image, and OpenCV's CLAHE
// (make_clahe_ref.py) on a phantom slice of values 0 … 255, where both use
// the same 256 bins.

#include "plugins/localcontrast/tests/AdaptiveSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

using namespace adaptive_test;

namespace {

// The formula yields eleven grey levels, -100 to 800 in steps of 90, so windows hold many equal
// pixels and the clip limit matters. As the minimum is negative, results span 0 … 900.
TEST(AdaptiveReference, NumPyValues) {
  const Image im = MakeImage(9, 7, [](int x, int y) { return (x * 3 + y * 5 + x * y) % 11 * 90 - 100; });
  ASSERT_EQ(im.minimum(), -100);
  ASSERT_EQ(im.maximum(), 800);
  struct Case {
    int w, c;
    std::vector<int16_t> out;
  };
  // Windows are cut off at the border. With W 5 the pixel (0, 0) sees 3 × 3 pixels, of which one
  // holds -100, so it becomes 1 * 900 / 9 = 100. W 30 reaches over the whole image: six of the 63
  // pixels hold -100, but clipping counts three, and 3 * 900 / 63 truncates to 42.
  const Case cases[] = {
      {5, 0, {100, 300, 540, 840, 60,  420, 720, 900, 300, 525, 787, 180, 630, 900, 405, 720,
              56,  375, 900, 360, 792, 360, 792, 288, 720, 180, 420, 360, 900, 504, 108, 504,
              180, 720, 315, 840, 780, 540, 144, 756, 396, 108, 720, 360, 900, 225, 112, 810,
              585, 315, 900, 720, 393, 75,  800, 600, 480, 360, 120, 840, 720, 450, 300}},
      {5, 20, {100, 300, 540, 780, 60,  420, 660, 900, 300, 525, 731, 180, 585, 900, 360, 630,
               56,  375, 900, 405, 792, 324, 756, 252, 648, 180, 480, 360, 900, 504, 72,  576,
               144, 648, 270, 780, 720, 495, 108, 684, 396, 72,  648, 360, 900, 225, 112, 765,
               495, 270, 900, 675, 393, 75,  800, 600, 480, 300, 120, 780, 660, 450, 300}},
      {4, 1, {225, 450, 600, 750, 150, 450, 750, 900, 450, 600, 800, 100, 500, 900, 300, 800,
              100, 600, 900, 300, 800, 300, 800, 200, 900, 200, 750, 300, 900, 600, 100, 700,
              200, 900, 200, 750, 750, 600, 300, 900, 500, 100, 800, 300, 900, 300, 100, 900,
              700, 400, 900, 700, 400, 150, 900, 600, 450, 450, 150, 750, 600, 600, 450}},
      {7, 100, {56,  315, 562, 803, 96,  353, 600, 900, 225, 495, 792, 210, 540, 900, 282, 630,
                36,  405, 900, 390, 800, 278, 707, 192, 625, 120, 562, 385, 900, 471, 18,  532,
                91,  621, 180, 707, 787, 480, 100, 707, 364, 21,  625, 270, 900, 315, 36,  720,
                462, 180, 900, 630, 360, 90,  675, 585, 375, 192, 32,  803, 637, 450, 281}},
      {30, 300, {42,  300, 557, 814, 128, 385, 642, 900, 214, 471, 814, 214, 557, 900, 300, 642,
                 42,  385, 900, 385, 814, 300, 728, 214, 642, 128, 557, 385, 900, 471, 42,  557,
                 128, 642, 214, 728, 814, 471, 128, 728, 385, 42,  642, 300, 900, 300, 42,  728,
                 471, 214, 900, 642, 385, 128, 728, 557, 385, 214, 42,  814, 642, 471, 300}},
  };
  for (const Case &k : cases)
    EXPECT_EQ(Sliding(im, k.w, k.c).pixels, k.out) << "W " << k.w << " c " << k.c;
}

// Reads an 8-bit binary PGM from the test data folder.
Image ReadPgm(const std::string &name) {
  std::ifstream in(std::string(LOCALCONTRAST_TEST_DATA) + "/clahe/" + name, std::ios::binary);
  std::string magic;
  int columns = 0, rows = 0, top = 0;
  in >> magic >> columns >> rows >> top;
  // The extraction of `top` stops before the one whitespace byte that ends the header; left
  // unread, it would become the first pixel and shift the rest.
  in.get();
  Image im{columns, rows, std::vector<int16_t>(static_cast<size_t>(columns) * rows)};
  // A get() at the end of the file would give 255 here, but it also sets the stream's fail state,
  // which the check below sees.
  for (int16_t &v : im.pixels)
    v = static_cast<int16_t>(static_cast<unsigned char>(in.get()));
  // Checked after the pixels, so a missing or short file fails too. An ASSERT could not stand in a
  // function that returns a value.
  EXPECT_TRUE(in && magic == "P5" && top == 255) << name;
  return im;
}

// Both images must have the same size: the loop runs over the pixels of `a` and indexes `b` with
// them.
int LargestDifference(const Image &a, const Image &b) {
  int largest = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i)
    largest = std::max(largest, std::abs(a.pixels[i] - b.pixels[i]));
  return largest;
}

TEST(AdaptiveReference, TheWholeImageWindowFollowsOpenCVsSingleTile) {
  const Image phantom = ReadPgm("phantom.pgm");
  // This stands before minimum(), which may not be asked of the empty image that a missing file
  // gives.
  ASSERT_EQ(phantom.columns, 128);
  ASSERT_EQ(phantom.minimum(), 0);
  ASSERT_EQ(phantom.maximum(), 255);
  // OpenCV rounds and spreads (v + 1) / 256 of the excess; the equalisation
  // truncates and spreads v / d.
  struct Case {
    int c;
    const char *file;
    // The tolerance in grey levels for this clip factor.
    int largest;
  };
  for (const Case &k :
       {Case{0, "whole_c0.pgm", 1}, Case{10, "whole_c10.pgm", 1}, Case{300, "whole_c300.pgm", 2}}) {
    // W 255 has the half-width 127, so from each of the 128 columns the window reaches both side
    // edges.
    const int largest = LargestDifference(Sliding(phantom, 255, k.c), ReadPgm(k.file));
    EXPECT_LE(largest, k.largest) << "c " << k.c;
    std::cout << "c " << k.c << ": at most " << largest << " grey levels from OpenCV\n";
  }
}

TEST(AdaptiveReference, TheDefaultsFollowOpenCVsTiles) {
  // OpenCV interpolates between tile mappings where each pixel here has its
  // own window: close, not equal.
  const Image phantom = ReadPgm("phantom.pgm");
  const Image out = Sliding(phantom, 30, 300), peer = ReadPgm("tiles_c300.pgm");
  // Held as a double, so that the products with the sums below are made in floating point.
  const double n = static_cast<double>(out.pixels.size());
  double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0, absolute = 0;
  for (size_t i = 0; i < out.pixels.size(); ++i) {
    const double a = out.pixels[i], b = peer.pixels[i];
    sa += a;
    sb += b;
    saa += a * a;
    sbb += b * b;
    sab += a * b;
    absolute += std::abs(a - b);
  }
  // Pearson's correlation from running sums, without a second pass for the means. A constant image
  // would make it 0 / 0, and the resulting NaN fails the comparison below.
  const double r = (n * sab - sa * sb) / std::sqrt((n * saa - sa * sa) * (n * sbb - sb * sb));
  EXPECT_GE(r, 0.95);
  // The mean difference may reach 3 % of the range, 7.65 grey levels.
  EXPECT_LE(absolute / n, 0.03 * 255);
  std::cout << "Pearson r " << r << ", mean |difference| " << 100 * absolute / n / 255 << " % of the range\n";
}

} // namespace
