/*
 * Checks seed growing on tiny images with hand-counted results. The growing tests call setRef
 * first, which fixes the seed and its reference value, then seed_growing, which marks a byte mask
 * whose ones are counted. Threshold and sensitivity set how far a value may differ from the
 * reference, while range sets how far from the seed growth may reach.
 */
#include "voxelpaint/SeedGrowing.h"
#include "voxelpaint/tests/VoxelpaintTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

int Grown(SeedGrowing &grower, int range, int threshold, bool threeD = false, int sensitivity = 100) {
  // Bytes are used because std::vector<bool> has no contiguous bool array to pass.
  std::vector<uint8_t> mask(threeD ? grower.volumeSize : grower.sliceSize);
  EXPECT_TRUE(
      grower.seed_growing(reinterpret_cast<bool *>(mask.data()), range, threshold, threeD, sensitivity));
  int n = 0;
  for (uint8_t m : mask)
    n += m;
  return n;
}

} // namespace

TEST(SeedGrowing, ToleranceFromThresholdAndSensitivity) {
  struct Case {
    int reference, threshold, sensitivity, tolerance;
  };
  // The expected values fit 1 + reference * (100 - threshold) / 100 * sensitivity / 100, so 200 *
  // 0.5 * 1.5 + 1 = 151. A negative reference gives a negative tolerance.
  const Case cases[] = {{200, 100, 100, 1}, {200, 0, 100, 201}, {200, 50, 150, 151}, {-400, 0, 100, -399}};
  MaskDomain domain(4, 4, 1);
  SeedGrowing grower(&domain);
  for (const Case &c : cases) {
    grower.reference = static_cast<int16_t>(c.reference);
    EXPECT_EQ(grower.Tolerance(c.threshold, c.sensitivity), c.tolerance) << c.reference;
  }
}

TEST(SeedGrowing, RangeBoundsTheRadius) {
  MaskDomain big(256, 256, 20), small(128, 128, 1);
  SeedGrowing g256(&big), g128(&small);
  // Half extents are cut to whole pixels: 256 * 1 / 200 gives 1, but 128 * 1 / 200 gives 0, which
  // leaves only the seed.
  EXPECT_FLOAT_EQ(g256.Radius(1, false), std::sqrt(2.0f));
  EXPECT_FLOAT_EQ(g128.Radius(1, false), 0.0f);
  EXPECT_FLOAT_EQ(g256.Radius(100, false), std::sqrt(2.0f * 128 * 128));
  EXPECT_FLOAT_EQ(g256.Radius(50, true), std::sqrt(64.0f * 64 * 2 + 25));
  // A constant image: only the radius stops the growth.
  ASSERT_TRUE(g256.setRef(0, 100, 100, 2));
  EXPECT_EQ(Grown(g256, 1, 100), 9);
  ASSERT_TRUE(g128.setRef(0, 60, 60, 2));
  EXPECT_EQ(Grown(g128, 1, 100), 1);
}

TEST(SeedGrowing, ReferenceAndThresholdDecideWhoJoins) {
  MaskDomain domain(4, 4, 1);
  for (int i = 0; i < 16; ++i)
    domain.images[0]->pixels[i] = static_cast<int16_t>(i % 4 < 2 ? 100 : 180);
  SeedGrowing grower(&domain);
  ASSERT_TRUE(grower.setRef(0, 1, 1, 1));
  // Six pixels of 100 and three of 180 sum to 1140, and 1140 / 9 = 126.7.
  EXPECT_EQ(grower.reference, 127); // the mean over the 3 x 3 window, rounded
  ASSERT_TRUE(grower.setRef(0, 1, 1, 0));
  EXPECT_EQ(grower.reference, 100);
  EXPECT_EQ(Grown(grower, 100, 50), 8); // tolerance 51: the left half only
  EXPECT_EQ(Grown(grower, 100, 0), 16); // tolerance 101 reaches 180
}

TEST(SeedGrowing, NeighboursNeverWrapAcrossARow) {
  // Bright pixels only in the first and the last column.
  MaskDomain domain(16, 16, 1);
  for (int y = 0; y < 16; ++y)
    domain.images[0]->pixels[y * 16] = domain.images[0]->pixels[y * 16 + 15] = 1000;
  SeedGrowing grower(&domain);
  ASSERT_TRUE(grower.setRef(0, 0, 5, 0));
  std::vector<uint8_t> mask(grower.sliceSize);
  // The radius is about 11.3, enough to reach row 15 from the seed in row 5.
  grower.seed_growing(reinterpret_cast<bool *>(mask.data()), 100, 90, false, 100);
  for (int y = 0; y < 16; ++y) {
    EXPECT_EQ(mask[y * 16], 1) << y;
    EXPECT_EQ(mask[y * 16 + 15], 0) << y;
  }
}

TEST(SeedGrowing, GrowsThroughSlicesIn3DAndRefusesOutsideSeeds) {
  MaskDomain domain(8, 8, 3);
  SeedGrowing grower(&domain);
  EXPECT_FALSE(grower.setRef(0, 8, 0, 1));
  EXPECT_FALSE(grower.setRef(3, 0, 0, 1));
  EXPECT_FALSE(grower.setRef(0, -1, 2, 1));
  std::vector<uint8_t> mask(grower.volumeSize);
  EXPECT_FALSE(grower.seed_growing(reinterpret_cast<bool *>(mask.data()), 100, 50, true, 100));
  ASSERT_TRUE(grower.setRef(1, 4, 4, 1));
  // Half extents are 4, 4 and 1, so corner (0, 0, 0) lies exactly on the radius and still counts:
  // 8 * 8 * 3 = 192.
  EXPECT_EQ(Grown(grower, 100, 50, true), 192);
  EXPECT_EQ(Grown(grower, 100, 50, false), 64);
}
