// The region statistics against NumPy, and their edge cases.

#include "plugins/volumetrix/multichannel/RegionStatistics.h"
#include "plugins/volumetrix/multichannel/tests/MCTestSupport.h"

#include <gtest/gtest.h>

namespace {
using RegionStatisticsTest = MCTest;
}

TEST_F(RegionStatisticsTest, AgreesWithNumPy) {
  std::vector<double> values;
  // 101 is prime, so the 97 values are all different and in mixed order. They run from -20 (i = 0)
  // to 80 (i = 30, as 1110 mod 101 = 100), which fixes the minimum and maximum expected below.
  for (int i = 0; i < 97; ++i)
    values.push_back(std::fmod(i * 37.0, 101.0) - 20.0);
  std::list<double> list(values.begin(), values.end());
  RegionGeometry g{0.9, 0.8, 3.0, 2};
  ROIstruct r;
  ComputeRegionStatistics(list, g, 0, r);
  WriteRaw(root + "v.f64", values);
  ASSERT_TRUE(VolumeTest::RunNumPy("multichannel/tests/seed_reference.py",
                                   "stats " + root + "v.f64 " + root + "s.f64"));
  const auto s = ReadRaw<double>(root + "s.f64", 4);
  EXPECT_NEAR(r.mean, s[0], 1e-4);
  EXPECT_NEAR(r.sd, s[1], 1e-4);
  EXPECT_NEAR(r.median, s[2], 1e-6);
  EXPECT_EQ(r.count, 97);
  EXPECT_NEAR(r.area, 97 * 0.9 * 0.8, 1e-4);
  EXPECT_NEAR(r.volume, 97 * 0.9 * 0.8 * 3.0 / 1000, 1e-7);
  EXPECT_FLOAT_EQ(r.max, 80);
  EXPECT_FLOAT_EQ(r.min, -20);
}

TEST_F(RegionStatisticsTest, EdgeCases) {
  RegionGeometry g{0.5, 2.0, 4.0, 0};
  ROIstruct r;
  std::list<double> none;
  // With no values the count and the listed results are 0, so the -1000 passed here must not leak
  // into them.
  ComputeRegionStatistics(none, g, -1000, r);
  EXPECT_EQ(r.count, 0);
  for (float v : {r.mean, r.sd, r.median, r.max, r.min, r.area, r.volume})
    EXPECT_EQ(v, 0.0f);
  // All negative: the maximum keeps its start of 0.
  std::list<double> negative{-5, -7, -9};
  ComputeRegionStatistics(negative, g, 0, r);
  EXPECT_EQ(r.max, 0.0f);
  EXPECT_EQ(r.min, -9.0f);
  std::list<double> one{42};
  // The area is the product of the two voxel sizes across the axis: 2 * 4 = 8 for axis 0, 0.5 * 4
  // = 2 for axis 1 and 0.5 * 2 = 1 for axis 2.
  for (int axis : {0, 1, 2}) {
    g.axis = axis;
    ComputeRegionStatistics(one, g, 0, r);
    EXPECT_EQ(r.sd, 0.0f);
    EXPECT_FLOAT_EQ(r.area, axis == 0 ? 8.0f : axis == 1 ? 2.0f : 1.0f) << axis;
  }
}

// A box half outside the volume keeps only the voxels inside.
TEST_F(RegionStatisticsTest, BoxRangeIsClampedToTheVolume) {
  const int dims[3] = {20, 10, 5};
  const double size[3] = {2.0, 1.5, 3.0};
  const double bounds[6] = {-30.0, 9.9, 7.6, 40.0, 3.2, 3.2};
  int lo[3], hi[3];
  // Bounds are cut to whole numbers before the division by the voxel size. For the lower y bound
  // 7.6 becomes 7 and 7 / 1.5 = 4.67 gives voxel 4, while 7.6 / 1.5 = 5.07 would give 5. The upper
  // y bound of 40 lies past the volume and ends at the last row, 9.
  BoxVoxelRange(bounds, dims, size, lo, hi);
  EXPECT_EQ(lo[0], 0);
  EXPECT_EQ(hi[0], 4); // 9 / 2
  EXPECT_EQ(lo[1], 4); // 7 / 1.5
  EXPECT_EQ(hi[1], 9);
  EXPECT_EQ(lo[2], 1);
  EXPECT_EQ(hi[2], 1);
}
