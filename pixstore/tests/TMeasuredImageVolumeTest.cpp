/*
 * Exercises the measuring steps of an image volume: intensity thresholds, centre of gravity,
 * radius, median intensity and histogram. Small synthetic images are generated voxel by voxel from
 * a function of x, y and z, so the expected numbers can be worked out by hand. Some tests go
 * through Init and the public getters, which refuse to answer before it. Others use a derived
 * probe that plants the inputs of one step and reads its result straight from the fields, so a
 * step can run without Init or the steps before it.
 */
#include "pixstore/TMeasuredImageVolume.h"

#include "pixstore/tests/TestSupport.h"
#include "pixstore/tests/VolumeTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Sets the measurements the later steps start from.
class ProbeMeasured : public TMeasuredImageVolume {
public:
  using TMeasuredImageVolume::TMeasuredImageVolume;
  // FindCenterOfGravity, FindRadius and FindMedianIntensity can then run without FindThresholds.
  void SetThresholds(short lo, short up) {
    fLowCumulativeThr = lo;
    fUpCumulativeThr = up;
  }
  // The volume owns the centre through a unique_ptr, so a centre set earlier is released here.
  void SetCentre(double x, double y, double z, double radius) {
    fCenterOfGravity = std::make_unique<TVector3D<double>>(x, y, z);
    fRadius = radius;
  }
  // Reading the fields directly avoids the initialised check in the public getters, which would
  // throw in tests that never call Init.
  short Low() const { return fLowCumulativeThr; }
  short Up() const { return fUpCumulativeThr; }
  double Median() const { return fTM; }
  double Radius() const { return fRadius; }
};

// In a 10 x 10 x 10 image each value from 0 to 999 occurs exactly once, for example (3, 2, 1)
// gives 123.
short Linear1000(int x, int y, int z) { return static_cast<short>(x + 10 * y + 100 * z); }

} // namespace

TEST(TMeasuredImageVolume, StartsWithDefaultsAndRefusesReadsBeforeInit) {
  Series s(2, 2, 2, Linear1000);
  TMeasuredImageVolume v(&s.list, nullptr);
  // The f suffix matters: 0.02 as a double differs from 0.02f and the comparison would fail.
  EXPECT_EQ(v.GetLowerCumulativeFrac(), 0.02f);
  EXPECT_EQ(v.GetUpperCumulativeFrac(), 0.98f);
  EXPECT_FALSE(v.HasCenterOfGravity());
  const std::string tail = "(): TMeasuredImageVolume must be initialized.";
  EXPECT_EQ(Message([&] { v.GetCenterOfGravity(); }), "TMeasuredImageVolume::GetCenterOfGravity" + tail);
  EXPECT_EQ(Message([&] { v.GetLowCumulativeThr(); }), "TMeasuredImageVolume::GetLowCumulativeThr" + tail);
  EXPECT_EQ(Message([&] { v.GetUpCumulativeThr(); }), "TMeasuredImageVolume::GetUpCumulativeThr" + tail);
  EXPECT_EQ(Message([&] { v.GetRadius(); }), "TMeasuredImageVolume::GetRadius" + tail);
  EXPECT_EQ(Message([&] { v.GetTM(); }), "TMeasuredImageVolume::GetTM" + tail);
  // Constructing without an image list is accepted; the error comes only from Init.
  TMeasuredImageVolume empty(nullptr, nullptr);
  EXPECT_EQ(Message([&] { empty.Init(); }),
            "TMeasuredImageVolume::Init(): Missing image array. Image volume could not be initialized.");
}

TEST(TMeasuredImageVolume, ThresholdsOfAUniformRangeComeFromTheFirstPass) {
  Series s(10, 10, 10, Linear1000);
  TMeasuredImageVolume v(&s.list, nullptr);
  v.FindThresholds();
  v.Init();
  EXPECT_EQ(v.GetLowCumulativeThr(), 18);
  EXPECT_EQ(v.GetUpCumulativeThr(), 979);
  // Init ran the remaining measurements.
  EXPECT_TRUE(v.HasCenterOfGravity());
  EXPECT_GT(v.GetRadius(), 0.0);
  EXPECT_GT(v.GetTM(), 18.0);

  // The copy answers the guarded getters without an Init call of its own.
  TMeasuredImageVolume copy(v, true);
  EXPECT_EQ(copy.GetName(), "dummy");
  EXPECT_EQ(copy.GetUpCumulativeThr(), 979); // initialised too
  EXPECT_DOUBLE_EQ(copy.GetCenterOfGravity().x, v.GetCenterOfGravity().x);
  // The cast to short selects the fill value constructor instead of the bool one used above.
  // Voxels are replaced, but the measurements still come from the source.
  TMeasuredImageVolume filled(v, static_cast<short>(3));
  EXPECT_EQ(filled.GetValue(0, 0, 0), 3);
  EXPECT_DOUBLE_EQ(filled.GetRadius(), v.GetRadius());
}

TEST(TMeasuredImageVolume, ConstantVolumesGetZeroThresholds) {
  Series s(4, 4, 4, [](int, int, int) { return short(77); });
  ProbeMeasured v(&s.list, nullptr);
  v.FindThresholds();
  EXPECT_EQ(v.Low(), 0);
  EXPECT_EQ(v.Up(), 0);
}

TEST(TMeasuredImageVolume, NarrowsThroughAllPassesAndResetsInTheLast) {
  // 980 voxels of 500 between ten of 0 and ten of 30000: every pass finds
  // both thresholds in one bin, so the range narrows until the last pass
  // widens it to the whole volume again.
  Series s(10, 10, 10, [](int x, int y, int z) {
    // The zeros end at 10 of 1000 voxels (0.01) and the 500s at 990 (0.99), so the default
    // fractions 0.02 and 0.98 are both crossed within the 500s.
    const int i = x + 10 * y + 100 * z;
    return static_cast<short>(i < 10 ? 0 : (i < 20 ? 30000 : 500));
  });
  ProbeMeasured v(&s.list, nullptr);
  v.FindThresholds();
  EXPECT_EQ(v.Low(), 498);
  EXPECT_EQ(v.Up(), 498);
}

TEST(TMeasuredImageVolume, HistogramCoversTheWorkingRegion) {
  Series s(10, 1, 1, [](int x, int, int) { return static_cast<short>(x); });
  TMeasuredImageVolume v(&s.list, nullptr);
  double hist[5];
  short lo = 0, hi = 0;
  int count = 0;
  // With lo and hi both 0 the call fills in the range itself, here 0 to 9. Five bins are then 1.8
  // wide, so 0 and 1 share the first.
  v.GetHistogram(hist, 5, lo, hi, count);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 9);
  EXPECT_EQ(count, 10);
  EXPECT_DOUBLE_EQ(hist[0], 2.0);
  EXPECT_DOUBLE_EQ(hist[4], 2.0); // 8 and 9, the latter limited to the last bin
  // A range passed in is used as given, and voxels outside it are counted in the end bins rather
  // than dropped, so count stays 10.
  lo = 4;
  hi = 6;
  v.GetHistogram(hist, 5, lo, hi, count);
  EXPECT_EQ(count, 10);
  EXPECT_DOUBLE_EQ(hist[0], 5.0); // 0 .. 4
  EXPECT_DOUBLE_EQ(hist[4], 4.0); // hi itself and 7 .. 9 beyond it
}

TEST(TMeasuredImageVolume, CentreRadiusAndMedian) {
  Series two(3, 1, 1, [](int x, int, int) { return static_cast<short>(x == 1 ? 0 : 1); });
  Geometry g(1.5f, 1, 1);
  ProbeMeasured d(&two.list, &g.g);
  d.SetThresholds(0, 100);
  const TVector3D<double> *centre = d.FindCenterOfGravity();
  ASSERT_NE(centre, nullptr);
  // The voxels of value 1 sit at x = 0 and 2, so the centre is index 1, scaled by the 1.5 spacing.
  EXPECT_DOUBLE_EQ(centre->x, 1.5);
  EXPECT_DOUBLE_EQ(centre->y, 0.0);

  Series cube(10, 10, 10, [](int, int, int) { return short(5); });
  ProbeMeasured r(&cube.list, nullptr);
  r.SetThresholds(0, 100);
  r.FindRadius();
  // Radius of the sphere with the volume of the 1000 unit voxels: 4/3 * pi * r^3 = 1000 gives r^3
  // = 750 / pi.
  EXPECT_NEAR(r.Radius(), std::cbrt(750.0 / M_PI), 1e-12);
  EXPECT_NEAR(r.Radius(), 6.2035, 1e-4);

  struct Case {
    std::vector<short> values;
    double median;
  } cases[] = {{{3, 1, 2}, 1.0}, {{4, 1, 3, 2}, 2.0}, {{2, 5, 1, 4, 3}, 2.0}, {{9}, 9.0}, {{200, 300}, 0.0}};
  // The expected value is the sorted element at index n / 2 - 1, but not below 0: four values give
  // index 1, five also give 1. 200 and 300 exceed the upper threshold, leaving no sample and a
  // median of 0.
  for (const Case &k : cases) {
    Series s(static_cast<int>(k.values.size()), 1, 1, [&](int x, int, int) { return k.values[x]; });
    ProbeMeasured m(&s.list, nullptr);
    m.SetThresholds(0, 100);
    // A radius of 50 about the origin takes in every voxel of these short rows, so only the
    // thresholds decide what is sampled.
    m.SetCentre(0, 0, 0, 50);
    m.FindMedianIntensity();
    EXPECT_DOUBLE_EQ(m.Median(), k.median) << k.values.size();
  }
  // Without a centre there is no sample.
  Series s(3, 1, 1, [](int x, int, int) { return static_cast<short>(x + 1); });
  ProbeMeasured m(&s.list, nullptr);
  m.SetThresholds(0, 100);
  m.FindMedianIntensity();
  EXPECT_DOUBLE_EQ(m.Median(), 0.0);
}
