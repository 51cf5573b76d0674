/*
 * Runs the edge detection and noise removal units on small made-up volumes whose right answer can
 * be worked out by hand. A volume is built from a function of x, y and z and handed to a unit;
 * Init comes before the processing steps, and the output is then compared voxel by voxel or
 * through its statistics. Where thresholds matter they are read back from the input volume after
 * Init, so the expectations follow the values in use.
 */
#include "plugins/skullstrip/TEdgeDetectionUnit.h"
#include "plugins/skullstrip/tests/SkullstripSupport.h"

#include <cstdio>

namespace {

struct Slices {
  // Must stay above volume, which is built from the address of series.list: members are made in
  // the order they are declared.
  Series series;
  TMeasuredImageVolume volume;
  Slices(int nx, int ny, int nz, const std::function<short(int, int, int)> &f)
      : series(nx, ny, nz, f), volume(&series.list, nullptr) {}
};

} // namespace

TEST(EdgeDetectionUnit, MarksTheFirstPositiveVoxelFromEachSide) {
  // Slice 0 is empty, slice 1 holds one voxel, slice 2 a filled rectangle.
  Slices s(8, 8, 3, [](int x, int y, int z) -> short {
    if (z == 1)
      return x == 3 && y == 5 ? 7 : 0;
    if (z == 2)
      return x >= 2 && x <= 5 && y >= 1 && y <= 6 ? 9 : 0;
    return 0;
  });
  TEdgeDetectionUnit unit(&s.volume);
  unit.SetEdgePixValue(321);
  unit.Init();
  unit.Process();
  const TMeasuredImageVolume *out = unit.GetOutputVolume();
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      EXPECT_EQ(out->GetValue(x, y, 0), 0);
      EXPECT_EQ(out->GetValue(x, y, 1), x == 3 && y == 5 ? 321 : 0);
      // The outline of a rectangle 4 wide and 6 high: 16 of its 24 voxels are marked and the 8
      // inside stay 0.
      const bool border =
          (x == 2 || x == 5) && y >= 1 && y <= 6 ? true : (y == 1 || y == 6) && x >= 2 && x <= 5;
      EXPECT_EQ(out->GetValue(x, y, 2), border ? 321 : 0) << x << " " << y;
    }
}

TEST(EdgeDetectionUnit, SubThresholdStatistics) {
  // A constant volume has no voxel below its low threshold.
  Slices flat(4, 4, 4, [](int, int, int) { return short(77); });
  TEdgeDetectionUnit none(&flat.volume);
  none.Init();
  none.Process();
  // With nothing to average, both results are 0 and not the NaN of a division by zero.
  EXPECT_EQ(none.GetSubThrMean(), 0.0);
  EXPECT_EQ(none.GetSubThrSigma(), 0.0);

  // Values 0 … 999 once each: those below t_low are 0 … t_low - 1.
  Slices ramp(10, 10, 10, [](int x, int y, int z) { return static_cast<short>(x + 10 * y + 100 * z); });
  TEdgeDetectionUnit unit(&ramp.volume);
  unit.Init();
  const double t = ramp.volume.GetLowCumulativeThr();
  ASSERT_GT(t, 600);
  unit.CalculateSubThrMean();
  unit.CalculateSubThrSigma();
  // For t = 601 the values 0 … 600 have the mean 300 and the sigma sqrt(361200 / 12), about 173.5.
  // This is the sigma that divides by n, not by n - 1.
  EXPECT_DOUBLE_EQ(unit.GetSubThrMean(), (t - 1) / 2);
  EXPECT_NEAR(unit.GetSubThrSigma(), std::sqrt((t * t - 1) / 12), 1e-9);
}

TEST(EdgeDetectionUnit, InnerRegionKeepsWhatTheOutlineEncloses) {
  // A ring of 100 around a hole of 0: the hole lies inside and is kept.
  Slices s(9, 9, 1, [](int x, int y, int) -> short {
    const bool box = x >= 1 && x <= 7 && y >= 1 && y <= 7, hole = x >= 3 && x <= 5 && y >= 3 && y <= 5;
    return box && !hole ? 100 : 0;
  });
  TEdgeDetectionUnit unit(&s.volume);
  unit.SetNEdgeDefSigmas(2.0);
  unit.Init();
  unit.CalculateSubThrMean();
  unit.CalculateSubThrSigma();
  unit.FindInnerRegion();
  // The 9 voxels of the hole hold 0 like the background, so a test of the value alone would drop
  // them; all 49 of the box must come out as 500.
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 9; ++x)
      EXPECT_EQ(unit.GetOutputVolume()->GetValue(x, y, 0), x >= 1 && x <= 7 && y >= 1 && y <= 7 ? 500 : 0)
          << x << " " << y;
}

TEST(NoiseRemoverUnit, BlanksVoxelsOutsideTheCumulativeWindow) {
  // Seven tenths at 100, below the window; the rest at 200 … 299, partly in it.
  Slices s(10, 10, 10,
           [](int x, int y, int z) -> short { return z < 7 ? 100 : static_cast<short>(200 + x + 10 * y); });
  CountingSink sink;
  TNoiseRemoverUnit unit(&s.volume);
  EXPECT_EQ(unit.GetZeroValue(), 0);
  // A value no voxel has, so a blanked voxel can't be taken for a kept one.
  unit.SetZeroValue(-7);
  unit.Init();
  const short lo = s.volume.GetLowCumulativeThr(), up = s.volume.GetUpCumulativeThr();
  ASSERT_GT(lo, 200);
  ASSERT_LT(lo, up);
  unit.Process();
  char text[96];
  std::snprintf(text, sizeof text, "LowCumulativeThr = %d\tUpCumulativeThr = %d", lo, up);
  EXPECT_EQ(sink.count, 1);
  EXPECT_EQ(sink.last, text);
  int kept = 0;
  for (int z = 0; z < 10; ++z)
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 10; ++x) {
        const short v = s.volume.GetValue(x, y, z);
        // Both ends belong to the window: a voxel equal to lo or up is kept.
        const bool blank = v < lo || v > up;
        kept += !blank;
        EXPECT_EQ(unit.GetOutputVolume()->GetValue(x, y, z), blank ? -7 : v);
      }
  EXPECT_GT(kept, 20);
  // Another mode does nothing.
  TNoiseRemoverUnit idle(&s.volume);
  idle.SetMode(1);
  idle.Init();
  idle.Process();
  EXPECT_EQ(sink.count, 1);
  // 100 lies below lo, so the filter would have changed this voxel.
  EXPECT_EQ(idle.GetOutputVolume()->GetValue(0, 0, 0), 100);
}

TEST(NoiseRemoverUnit, OnTwoLevelsBlanksTheLowerOne) {
  // Seven tenths at 100 and the rest at 300: the window holds the 300s only.
  Slices s(10, 10, 10, [](int, int, int z) -> short { return z < 7 ? 100 : 300; });
  CountingSink sink;
  TNoiseRemoverUnit unit(&s.volume);
  unit.SetZeroValue(-7);
  unit.Init();
  unit.Process();
  const short lo = s.volume.GetLowCumulativeThr(), up = s.volume.GetUpCumulativeThr();
  EXPECT_EQ(sink.last,
            "LowCumulativeThr = " + std::to_string(lo) + "\tUpCumulativeThr = " + std::to_string(up));
  // Any lo from 101 to 300 with an up of at least 300 drops the 100s and keeps the 300s, so the
  // exact thresholds don't matter.
  ASSERT_GT(lo, 100);
  ASSERT_LE(lo, 300);
  ASSERT_GE(up, 300);
  for (int z = 0; z < 10; ++z)
    EXPECT_EQ(unit.GetOutputVolume()->GetValue(4, 5, z), z < 7 ? -7 : 300) << z;
}
