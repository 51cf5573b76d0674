/*
 * Checks the path from a volume to its thresholds: voxels are selected as a region, scaled to
 * levels from 0 to 255, counted in a histogram, and then split by first-order or second-order
 * criteria. The levels must be built with level_growing or intensity_levels before thresholds are
 * searched. Second-order thresholds rest on a matrix of neighbouring level pairs, which can then
 * be adjusted voxel by voxel. The inputs are tiny, so the expected numbers can be counted by hand.
 */
#include "pixstore/TThresholder.h"

#include "pixstore/TPixelVol.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <memory>
#include <vector>

namespace {

// x-only volume of the given values, maximum value 255 (so level = value).
std::unique_ptr<TPixelVol> Row(std::initializer_list<float> values) {
  auto v = std::make_unique<TPixelVol>(static_cast<int>(values.size()), 1, 1);
  int i = 0;
  for (float f : values)
    v->setPxAtIdx(i++, f);
  v->maxValue = 255.0f;
  return v;
}

} // namespace

TEST(TThresholder, RegionsAndIntensities) {
  TPixelVol v(4, 1, 1);
  v.setPxAtIdx(0, 3.7f);
  v.setPxAtIdx(1, -2.0f);
  v.setPxAtIdx(3, 0.5f);
  v.maxValue = 0.0f;
  TThresholder t(&v);
  // A volume maximum of 0 is reported as 1.
  EXPECT_EQ(t.getMaxIntensity(), 1);
  EXPECT_EQ(t.getIntensities()[0], 3);
  EXPECT_EQ(t.getIntensities()[1], 0);
  // Intensities are truncated, so 0.5 becomes 0 and falls outside the region just like the
  // negative voxel.
  const unsigned char expected[4] = {1, 0, 0, 0};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(t.getRegion()[i], expected[i]) << i;

  bool mask[4] = {false, true, false, true};
  // With a mask the region follows the mask alone: -2 is kept with its sign, while 3.7 is left
  // out.
  TThresholder m(&v, mask);
  EXPECT_EQ(m.getIntensities()[1], -2);
  EXPECT_EQ(m.getRegion()[1], 1);
  EXPECT_EQ(m.getRegion()[0], 0);
}

TEST(TThresholder, LevelsKeepTheTopLevelForTheTopHalfLevel) {
  TPixelVol v(5, 1, 1);
  const float values[5] = {1000, 998, 2000, 4, 0};
  for (int i = 0; i < 5; ++i)
    v.setPxAtIdx(i, values[i]);
  v.maxValue = 1000.0f;
  TThresholder t(&v);
  const int *map = t.level_growing();
  // 998 scales to 254.49 and still gets the top level, 2000 is capped at 255, and 4 scales to 1.02
  // and becomes 1. The voxel of value 0 is not counted.
  const unsigned char expected[5] = {255, 255, 255, 1, 0};
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(t.getLevels()[i], expected[i]) << values[i];
  EXPECT_EQ(t.getCountedVoxels(), 4);
  EXPECT_EQ(t.getHistogram()[255], 3);
  EXPECT_EQ(map[1], 0);
  EXPECT_EQ(map[255], 1);
  // A level without voxels also maps to 0, so this result alone does not prove that the level is
  // the first bin.
  EXPECT_EQ(map[100], 0);
}

TEST(TThresholder, ConstantRegionHasOneBinAndNoAdmissibleSplits) {
  auto v = Row({40, 40, 40, 40});
  TThresholder t(v.get());
  t.level_growing();
  t.find_1st_order_thresholds();
  EXPECT_EQ(t.getHistogram()[40], 4);
  EXPECT_EQ(t.varianceThreshold, 0);
  EXPECT_EQ(t.entropyThreshold, 0);
  EXPECT_EQ(t.errorThreshold, 0);
}

TEST(TThresholder, FirstOrderThresholdsSplitTwoClusters) {
  auto v = Row({10, 12, 200, 202});
  TThresholder t(v.get());
  t.intensity_levels();
  t.find_1st_order_thresholds();
  // The threshold belongs to the lower class: 12 is its highest level.
  EXPECT_EQ(t.varianceThreshold, 12);
  EXPECT_EQ(t.entropyThreshold, 12);
  EXPECT_EQ(t.errorThreshold, 12);
  // Each class has variance 1, which gives the 2; the divisor 32512.5 is 255 * 255 / 2. With all
  // four values in one class the mean is 106 and the variance 9026.
  EXPECT_NEAR(t.compute_sahoo_uniformity(12), 1.0 - 2.0 / 32512.5, 1e-12);
  // The upper class is empty at 255: it adds no spread.
  EXPECT_NEAR(t.compute_sahoo_uniformity(255), 1.0 - 9026.0 / 32512.5, 1e-12);
}

TEST(TThresholder, SecondOrderThresholdsOfTwoFaceConnectedRegions) {
  auto v = Row({10, 10, 10, 10, 200, 200, 200, 200});
  TThresholder t(v.get());
  t.level_growing();
  t.find_2nd_order_thresholds();
  // Eight voxels in a row form 7 pairs, counted in both directions. Three lie within each cluster,
  // giving 6 entries, and the one across gives 1 each way: 6 + 1 + 1 + 6 = 14.
  EXPECT_DOUBLE_EQ(t.getCooccurrenceTotal(), 14.0);
  // The matrix is indexed by bin, not by level: level 10 is bin 0 and level 200 is bin 1.
  EXPECT_DOUBLE_EQ(t.getCooccurrence()[0][0], 6.0 / 14.0);
  EXPECT_DOUBLE_EQ(t.getCooccurrence()[0][1], 1.0 / 14.0);
  EXPECT_EQ(t.localEntropyThreshold, 1);
  EXPECT_EQ(t.jointEntropyThreshold, 0);
  EXPECT_EQ(t.globalEntropyThreshold, 1);
  EXPECT_EQ(t.globalRelativeEntropyThreshold, 0);
  EXPECT_EQ(t.localRelativeEntropyThreshold, 1);
  EXPECT_EQ(t.localRelativeEntropyThresholdPlus10, 11);
  EXPECT_EQ(t.jointRelativeEntropyThreshold, 0);
  EXPECT_DOUBLE_EQ(t.calc_entropy(0), 0.0);
}

TEST(TThresholder, MovingABoundaryVoxelShiftsItsCooccurrenceWeight) {
  auto v = Row({10, 10, 11, 11});
  TThresholder direct(v.get()), tuned(v.get());
  for (TThresholder *t : {&direct, &tuned}) {
    t->level_growing();
    t->find_2nd_order_thresholds();
  }
  direct.move_pixel_inside(1);
  // Must have the same effect as moving voxel 1 alone. Voxel 0 also has level 10, but its only
  // neighbour starts at that level too.
  tuned.fine_tune_clustering(10);
  // As if voxel 1 had level 11: pairs 10-11 twice, 11-11 four times.
  const double expected[2][2] = {{0.0, 1.0 / 6}, {1.0 / 6, 4.0 / 6}};
  for (TThresholder *t : {&direct, &tuned})
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 2; ++j)
        EXPECT_NEAR(t->getCooccurrence()[i][j], expected[i][j], 1e-15) << i << j;

  // The top level has nowhere to go.
  auto top = Row({255, 255, 10});
  TThresholder t(top.get());
  t.level_growing();
  t.find_2nd_order_thresholds();
  const double before = t.getCooccurrence()[1][1];
  t.move_pixel_inside(0);
  EXPECT_DOUBLE_EQ(t.getCooccurrence()[1][1], before);
}

TEST(TThresholder, EqualisationAndShapeOfDistinctLevels) {
  // 5 x 5 x 5 voxels of distinct levels 1 .. 125: no voxel has a same-level neighbour.
  TPixelVol v(5, 5, 5);
  for (int i = 0; i < 125; ++i)
    v.setPxAtIdx(i, static_cast<float>(i + 1));
  v.maxValue = 255.0f;
  TThresholder t(&v);
  t.level_growing();
  // Taken before the equalisation, which overwrites the levels.
  EXPECT_DOUBLE_EQ(t.compute_sahoo_shape(0), -75.0 * 51);
  EXPECT_DOUBLE_EQ(t.compute_sahoo_shape(63), -51.0);
  t.AdaptiveHistogramEqualization();
  EXPECT_EQ(t.getLevels()[62], 62); // the centre has 62 lower neighbours of its 124
  // The lowest level has no lower neighbour and becomes 0.
  EXPECT_EQ(t.getLevels()[0], 0);
  EXPECT_EQ(t.getPreviousLevels()[62], 63);
}

TEST(TThresholder, BorderAndOutsideTests) {
  TPixelVol v(3, 3, 1);
  v.maxValue = 1.0f;
  TThresholder t(&v);
  char mask[9] = {1, 1, 1, 1, 1, 1, 1, 1, 0};
  // Voxel 8, the clear one, touches the centre only diagonally and does not make it a border; it
  // is a direct neighbour of voxel 5. The missing slices above and below do not count either.
  EXPECT_FALSE(t.is_border(mask, 4));
  EXPECT_TRUE(t.is_border(mask, 5));
  EXPECT_TRUE(t.is_outside(mask, 8));
  // Index 9 is past the end and does not count as outside the mask.
  EXPECT_FALSE(t.is_outside(mask, 9));
  EXPECT_FALSE(t.is_outside(mask, 0));
}
