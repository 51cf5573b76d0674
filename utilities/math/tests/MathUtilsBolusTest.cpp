#include "utilities/math/MathUtils.h"
#include "utilities/math/MathUtilsDetail.h"
#include "utilities/math/tests/MathUtilsTestSupport.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// A baseline up to x = b (x = k - 1 at sample k), then a quadratic rise to
// the peak at sample P, then a fall.
std::vector<float> BreakCurve(int n, int b, int P) {
  std::vector<float> c(n + 1);
  for (int k = 1; k <= n; ++k) {
    const float x = static_cast<float>(k - 1);
    if (k <= P)
      c[k] = x <= b ? 2.0f : 2.0f + 0.5f * (x - b) * (x - b);
    else
      c[k] = c[P] * std::exp(-0.5f * (k - P));
  }
  return c;
}

double Gamma(double t, double a1, double a2, double a3, double a4) {
  return t > a1 ? a4 * std::pow(t - a1, a2) * std::exp(-a3 * (t - a1)) : 0.0;
}

std::vector<float> GammaCurve(int n, double a1, double a2, double a3, double a4) {
  std::vector<float> c(n + 1);
  for (int k = 1; k <= n; ++k)
    c[k] = static_cast<float>(Gamma(k - 1, a1, a2, a3, a4));
  return c;
}

std::vector<float> UnitTimes(int n, float dt = 1.0f) {
  std::vector<float> t(n + 1);
  for (int k = 1; k <= n; ++k)
    t[k] = dt * (k - 1);
  return t;
}

} // namespace

TEST(MathUtilsBolus, ArrivalIndexIsTheZeroBasedSampleBeforeTheBreak) {
  for (const int b : {4, 8, 11}) {
    std::vector<float> c = BreakCurve(30, b, 20);
    EXPECT_EQ(MathUtils::BAT(c.data(), 30, 1), b - 1) << b;
  }
}

TEST(MathUtilsBolus, ArrivalTimeFormReturnsTheOneBasedSampleBeforeTheBreak) {
  // On a time axis of 2 per sample the break at t[b] lies at sample b.
  for (const int b : {5, 9}) {
    const int n = 30;
    std::vector<float> t = UnitTimes(n, 2.0f), c(n + 1);
    for (int k = 1; k <= n; ++k)
      c[k] = k <= b ? 1.0f : (k <= 20 ? 1.0f + 0.1f * (t[k] - t[b]) * (t[k] - t[b]) : 0.5f);
    EXPECT_EQ(MathUtils::BAT(c.data(), t.data(), n, 1), b - 1) << b;
  }
}

TEST(MathUtilsBolus, ArrivalEarlyReturns) {
  const int n = 12;
  std::vector<float> t = UnitTimes(n);
  // No positive sample: the start, in both forms.
  std::vector<float> flat(n + 1, 0.0f);
  EXPECT_EQ(MathUtils::BAT(flat.data(), n, 3), 3);
  EXPECT_EQ(MathUtils::BAT(flat.data(), t.data(), n, 3), 3);
  EXPECT_EQ(MathUtils::BAT(flat.data(), n, 0), 1);
  // A peak two samples after the start: the index form gives the start.
  std::vector<float> early = Vec1({1, 1, 1, 1, 2, 5, 3, 2, 1, 1, 1, 1});
  EXPECT_EQ(MathUtils::BAT(early.data(), n, 4), 4);
  // Candidates that all fail leave the start's predecessor.
  std::vector<float> bad(n + 1, 1.0f);
  bad[10] = std::numeric_limits<float>::infinity();
  EXPECT_EQ(MathUtils::BAT(bad.data(), n, 5), 4);
}

// A first pass from sample 15 (onset 14) peaking at sample 19, cut at
// sample 24 by a recirculation that holds the level.
std::vector<float> FirstPass(int n) {
  std::vector<float> c = GammaCurve(n, 14, 3, 0.75, 20);
  for (int k = 25; k <= n; ++k)
    c[k] = c[24];
  return c;
}

TEST(MathUtilsBolus, GammaFitRecoversANoiseFreeGammaVariate) {
  const int n = 60;
  for (const bool skipFilter : {true, false}) {
    std::vector<float> c = FirstPass(n), t = UnitTimes(n);
    float chisq = -1, params[5] = {}, area = -1, t0 = -1;
    ASSERT_TRUE(
        MathUtils::GammaFit(c.data(), t.data(), n, 1.0f, &chisq, params, &area, &t0, false, skipFilter))
        << skipFilter;
    EXPECT_NEAR(params[1], 14.0, 1e-3);
    EXPECT_NEAR(params[2], 3.0, 1e-3);
    EXPECT_NEAR(params[3], 0.75, 1e-4);
    EXPECT_NEAR(params[4], 20.0, 1e-2);
    EXPECT_EQ(t0, params[1]);
    EXPECT_LT(chisq, 1e-6);
    // a4 Gamma(a2 + 1) / a3^(a2 + 1)
    EXPECT_NEAR(area, 20.0 * 6.0 / std::pow(0.75, 4.0), 0.1);
    // The replaced curve is the fit with its onset moved to the first sample.
    std::vector<float> r = c;
    ASSERT_TRUE(MathUtils::GammaFit(r.data(), t.data(), n, 1.0f, nullptr, nullptr, nullptr, nullptr, true,
                                    skipFilter));
    for (int k = 1; k <= n; ++k)
      EXPECT_NEAR(r[k], Gamma(k - 1 + params[1], params[1], params[2], params[3], params[4]), 1e-3) << k;
  }
}

TEST(MathUtilsBolus, GammaFitIgnoresFaultsTheCallerRaisedAndKeepsThem) {
  const int n = 60;
  std::vector<float> c = FirstPass(n), t = UnitTimes(n);
  float clean[5] = {}, flagged[5] = {};
  std::feclearexcept(FE_ALL_EXCEPT);
  ASSERT_TRUE(
      MathUtils::GammaFit(c.data(), t.data(), n, 1.0f, nullptr, clean, nullptr, nullptr, false, false));
  const int faults = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;
  std::feraiseexcept(faults);
  ASSERT_TRUE(
      MathUtils::GammaFit(c.data(), t.data(), n, 1.0f, nullptr, flagged, nullptr, nullptr, false, false));
  for (int i = 1; i <= 4; ++i)
    EXPECT_EQ(flagged[i], clean[i]) << i;
  EXPECT_EQ(std::fetestexcept(faults), faults);
  std::feclearexcept(FE_ALL_EXCEPT);
}

TEST(MathUtilsBolus, GammaFitAcceptanceLimits) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float a2, a3, a4, ymax;
    bool accepted;
  };
  // G = a4 (a2/a3)^a2 e^(-a2); a2 = 0 gives G = a4.
  const Case cases[] = {
      {2, 0.5f, 1, 10, true},      {2, 0, 1, 10, false},      {2, -0.5f, 1, 10, false},
      {-0.1f, 0.5f, 1, 10, false}, {0, 0.5f, 30, 10, true},   {0, 0.5f, 31, 10, false},
      {0, 0.5f, 0, 10, false},     {0, 0.5f, -1, 10, false},  {nan, 0.5f, 1, 10, false},
      {2, inf, 1, 10, false},      {2, 0.5f, inf, 10, false},
  };
  for (const Case &c : cases) {
    const float a[5] = {0, 1.0f, c.a2, c.a3, c.a4};
    EXPECT_EQ(utilities::detail::GammaVariateAccepted(a, c.ymax), c.accepted)
        << c.a2 << " " << c.a3 << " " << c.a4;
  }
}

TEST(MathUtilsBolus, GammaFitRefusesWhatItCannotFit) {
  const int n = 40;
  std::vector<float> t = UnitTimes(n);
  // A value that is not a number fails and leaves the outputs alone.
  std::vector<float> c = GammaCurve(n, 5, 3, 0.6, 2);
  c[12] = std::numeric_limits<float>::quiet_NaN();
  float params[5] = {0, -1, -1, -1, -1}, chisq = -1;
  EXPECT_FALSE(
      MathUtils::GammaFit(c.data(), t.data(), n, 1.0f, &chisq, params, nullptr, nullptr, true, true));
  EXPECT_EQ(params[1], -1.0f);
  EXPECT_EQ(chisq, -1.0f);
  EXPECT_TRUE(std::isnan(c[12]));
  // A peak in the first sample and no descent: no first pass to fit.
  std::vector<float> flat(n + 1, 3.0f);
  EXPECT_FALSE(
      MathUtils::GammaFit(flat.data(), t.data(), n, 1.0f, nullptr, nullptr, nullptr, nullptr, false, true));
  // A narrow spike: the linearised exponent exceeds 100.
  std::vector<float> spike(n + 1, 0.0f);
  for (int k = 1; k <= n; ++k)
    spike[k] = static_cast<float>(1e3 * std::exp(-2.0 * (k - 20) * (k - 20)));
  EXPECT_FALSE(
      MathUtils::GammaFit(spike.data(), t.data(), n, 1.0f, nullptr, nullptr, nullptr, nullptr, false, true));
}

TEST(MathUtilsBolus, CurveTail) {
  const int n = 40;
  // By descent: the mean from the end of the fall after the peak.
  std::vector<float> c(n + 1, 3.0f);
  for (int k = 1; k <= 10; ++k)
    c[k] = static_cast<float>(k);
  c[11] = 5.0f;
  c[12] = 2.0f;
  c[13] = 1.0f; // falls to sample 13, then the plateau of 3
  float level = -1;
  MathUtils::findCurveTail(c.data(), n, &level, true);
  double sum = 0;
  for (int k = 13; k <= n; ++k)
    sum += c[k];
  EXPECT_FLOAT_EQ(level, static_cast<float>(sum / (n - 12)));
  // A peak in the last two samples: the mean of the last three.
  std::vector<float> rising = Vec1({1, 2, 3, 4, 5, 6, 7, 9, 8});
  MathUtils::findCurveTail(rising.data(), 9, &level, true);
  EXPECT_FLOAT_EQ(level, 8.0f);

  // A gamma fit that cannot run: the mean of the last six samples.
  std::vector<float> failing = Vec1({5, 5, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4});
  MathUtils::findCurveTail(failing.data(), 12, &level, false);
  EXPECT_FLOAT_EQ(level, 17.0f / 6.0f);
  // Shorter curves take the mean of the samples there are.
  std::vector<float> shortCurve = Vec1({2, 2, 1, 1});
  MathUtils::findCurveTail(shortCurve.data(), 4, &level, false);
  EXPECT_FLOAT_EQ(level, 1.5f);

  // A first pass followed by a recirculation level: the walk from the end
  // stops at the first sample not above the fitted first pass (sample 26).
  std::vector<float> g = FirstPass(n);
  for (int k = 26; k <= n; ++k)
    g[k] = 5.0f + 0.01f * k;
  MathUtils::findCurveTail(g.data(), n, &level, false);
  sum = 0;
  for (int k = 26; k <= n; ++k)
    sum += g[k];
  EXPECT_NEAR(level, sum / (n - 25), 1e-4);
}

TEST(MathUtilsBolus, IndexSearches) {
  std::vector<float> a = Vec1({3, 1, 4, 1, 5});
  EXPECT_EQ(MathUtils::IndexOf(1.0f, a.data(), 5), 2);
  EXPECT_EQ(MathUtils::IndexOf(2.0f, a.data(), 5), -1);
  EXPECT_EQ(MathUtils::nearestIndexOf(2.0f, a.data(), 5), 1); // 3 and 1 are as near: the first
  EXPECT_EQ(MathUtils::nearestIndexOf(4.4f, a.data(), 5), 3);
  EXPECT_EQ(MathUtils::nearestIndexOf(4.4f, a.data(), 0), -1);
  std::vector<float> far = Vec1({3e20f});
  EXPECT_EQ(MathUtils::nearestIndexOf(0.0f, far.data(), 1), -1);
}
