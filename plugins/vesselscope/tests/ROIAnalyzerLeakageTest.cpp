// The leakage correction with the mean curve and its running sum as reference.

#include "plugins/vesselscope/tests/VesselTestSupport.h"

namespace {

// Each test builds a curve as k2 times the reference mean plus k1 times its running sum, passes it
// to getWeisskoffLeakage, and checks that fLeakageCoefficient comes out as k1 and that only the k1
// part was taken from the curve in place.
class LeakageTest : public VesselTest {
protected:
  ROIAnalyzer &a() { return *ROIAnalyzer::getInstance(); }
  // Reference curves of n dynamics for echo 1 (a bolus) and echo 2 (a
  // smaller one).
  void setReference(int n) {
    // The curve length is passed through this field, since getWeisskoffLeakage receives only a
    // bare pointer.
    a().fDynCount = n;
    for (int echo = 0; echo < 2; ++echo) {
      std::vector<float> &mean = echo ? a().fMeanCurve2 : a().fMeanCurve1;
      std::vector<float> &cumulative = echo ? a().fCumulativeCurve2 : a().fCumulativeCurve1;
      mean.assign(static_cast<size_t>(n), 0.0f);
      cumulative.assign(static_cast<size_t>(n), 0.0f);
      float sum = 0.0f;
      for (int t = 0; t < n; ++t) {
        // Series under 20 dynamics step by 4.0 instead of 1.5, so that 8 points still span 28 time
        // units. The added 0, 0.1, 0.2 ripple repeats every three dynamics.
        mean[t] =
            static_cast<float>(GammaDeltaR2(t * (n < 20 ? 4.0 : 1.5), echo ? 6.0 : 10.0) + 0.1 * (t % 3));
        // The sum includes the current dynamic, so cumulative[0] equals mean[0]; mix and the
        // correction both rely on these same values.
        cumulative[t] = sum += mean[t];
      }
    }
  }
  std::vector<float> mix(double k2, double k1, bool echo2 = false) {
    const std::vector<float> &mean = echo2 ? a().fMeanCurve2 : a().fMeanCurve1;
    const std::vector<float> &cumulative = echo2 ? a().fCumulativeCurve2 : a().fCumulativeCurve1;
    std::vector<float> c(mean.size());
    for (size_t t = 0; t < c.size(); ++t)
      c[t] = static_cast<float>(k2 * mean[t] + k1 * cumulative[t]);
    return c;
  }
};

TEST_F(LeakageTest, RemovesTheShareOfTheRunningSum) {
  setReference(60);
  // With k1 at 0 the curve must come back still twice the mean: the correction does not divide out
  // k2.
  std::vector<float> twice = mix(2.0, 0.0), kept = twice;
  a().getWeisskoffLeakage(twice.data(), false);
  EXPECT_NEAR(a().fLeakageCoefficient, 0.0, 1e-6);
  for (size_t t = 0; t < kept.size(); ++t)
    ASSERT_NEAR(twice[t], kept[t], 1e-5 * std::fabs(kept[t]) + 1e-5) << t;

  for (bool echo2 : {false, true}) {
    std::vector<float> leaky = mix(1.0, 0.05, echo2);
    leaky[0] = leaky[1] = 99.0f; // before the baseline end: neither fitted nor changed
    a().getWeisskoffLeakage(leaky.data(), echo2);
    EXPECT_NEAR(a().fLeakageCoefficient, 0.05, 5e-7) << echo2;
    const std::vector<float> &mean = echo2 ? a().fMeanCurve2 : a().fMeanCurve1;
    EXPECT_EQ(leaky[1], 99.0f);
    for (size_t t = 2; t < mean.size(); ++t)
      ASSERT_NEAR(leaky[t], mean[t], 1e-5 * std::fabs(mean[t]) + 1e-5) << t;
  }
}

TEST_F(LeakageTest, ShortCurvesMoveTheBaselineEndToTwo) {
  // baselineAfter is both the setting expected after the call and the number of leading dynamics
  // left alone. In the last case an end of 1 leaves 7 of 8 dynamics, enough to keep it, so index 1
  // is already corrected.
  struct Case {
    int dynamics, baselineMax, baselineAfter;
  };
  // 8 of baseline end 2 leave 6 equations; 7 leave 5, so the end is set to 2
  // (its value already); 3 of 8 leave 5 and 10 of 12 leave 2: both become 2.
  for (const Case &c : {Case{8, 2, 2}, Case{7, 2, 2}, Case{8, 3, 2}, Case{12, 10, 2}, Case{8, 1, 1}}) {
    // Set in each pass because the call may overwrite it, as 10 becomes 2 in the fourth case.
    perf().fBaselineMax = c.baselineMax;
    setReference(c.dynamics);
    std::vector<float> leaky = mix(1.0, 0.05);
    for (int t = 0; t < c.baselineAfter; ++t)
      leaky[t] = 50.0f + t; // outside the fit
    a().getWeisskoffLeakage(leaky.data(), false);
    EXPECT_EQ(perf().fBaselineMax, c.baselineAfter) << c.dynamics << " " << c.baselineMax;
    EXPECT_NEAR(a().fLeakageCoefficient, 0.05, 1e-6) << c.dynamics << " " << c.baselineMax;
    for (int t = 0; t < c.baselineAfter; ++t)
      EXPECT_EQ(leaky[t], 50.0f + t);
    // For 12 dynamics with the end at 10 this covers indices 2 to 11, so it shows that the moved
    // end also governs which values are corrected.
    for (int t = c.baselineAfter; t < c.dynamics; ++t)
      EXPECT_NEAR(leaky[t], a().fMeanCurve1[t], 1e-5 * a().fMeanCurve1[t] + 1e-5) << t;
  }
}

TEST_F(LeakageTest, BeforeAnyExtractionTheCurveStays) {
  a().fDynCount = 30;
  // A marker value: the call must leave the old coefficient, not reset it to 0.
  a().fLeakageCoefficient = 0.25f;
  std::vector<float> curve(30, 3.0f);
  a().getWeisskoffLeakage(curve.data(), false);
  a().getWeisskoffLeakage(curve.data(), true);
  EXPECT_EQ(curve, std::vector<float>(30, 3.0f));
  EXPECT_EQ(a().fLeakageCoefficient, 0.25f);
}

TEST_F(LeakageTest, CoefficientMatchesLstsq) {
  for (const PeerLine &line : ReadPeer()) {
    if (line.name != "lstsq")
      continue;
    const int n = static_cast<int>(line.v[0]);
    a().fDynCount = n;
    // The line holds n, then n means, n running sums and n curve values, with the expected
    // coefficient last. For n = 60 these start at indices 1, 61 and 121.
    a().fMeanCurve1.assign(line.v.begin() + 1, line.v.begin() + 1 + n);
    a().fCumulativeCurve1.assign(line.v.begin() + 1 + n, line.v.begin() + 1 + 2 * n);
    std::vector<float> curve(line.v.begin() + 1 + 2 * n, line.v.begin() + 1 + 3 * n);
    a().getWeisskoffLeakage(curve.data(), false);
    EXPECT_NEAR(a().fLeakageCoefficient, line.v.back(), 1e-5 * std::fabs(line.v.back()));
    // Only the first lstsq line is used; reaching the end of the loop means that there was none.
    return;
  }
  FAIL() << "no lstsq line";
}

} // namespace
