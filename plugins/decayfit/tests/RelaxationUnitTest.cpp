// The fits of the relaxation unit on phantoms made here: noise-free and
// noisy T1 by flip angles, inversion and saturation recovery, Look-Locker,
// and T2; the rules that decide what a voxel keeps; the set-up's failures.

#include "platform/rtl/Exception.h"
#include "plugins/decayfit/tests/RelaxationTestSupport.h"
#include "utilities/math/MathUtils.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <tuple>

namespace {

// Steady-state signal of a flip-angle series, M0 sin a (1 - E) / (1 - E cos a) with E = exp(-TR /
// T1). TR and T1 need the same unit, here ms, as only their ratio counts. At 90 degrees the cosine
// vanishes and M0 (1 - E) is left.
double FlipAngleSignal(double m0, double degrees, double trMs, double t1Ms) {
  const double a = degrees * M_PI / 180.0, e = std::exp(-trMs / t1Ms);
  return m0 * std::sin(a) * (1 - e) / (1 - std::cos(a) * e);
}

// Rician magnitude of s with noise sigma.
double Rician(double s, double sigma, std::mt19937 &rng) {
  // Two independent draws disturb the real and the imaginary part, and the magnitude of both is
  // returned. It can't be negative, so a signal near its null is lifted above 0 instead of
  // scattering around it.
  std::normal_distribution<double> n(0.0, sigma);
  const double re = s + n(rng), im = n(rng);
  return std::sqrt(re * re + im * im);
}

// Adds to the fixture the two views of a finished fit that the tests share: the records inside the
// disc and a check on those outside it. Both rely on InDisc, so they suit only domains with the
// default side of 32.
class RelaxationFitTest : public RelaxationTest {
protected:
  // The records of the disc's voxels of list s.
  std::vector<rlxModelParam> Disc(const RelaxationUnit &unit, int s) {
    std::vector<rlxModelParam> out;
    // Records lie slice after slice, n to a slice, so pixel p of slice s is record s * n + p. With
    // n = 1024, pixel 5 of slice 2 is record 2053.
    const int n = unit.getPixelsPerImage();
    for (int p = 0; p < n; ++p)
      if (InDisc(p))
        out.push_back(unit.getRecords()[s * n + p]);
    return out;
  }
  void ExpectBackgroundZero(const RelaxationUnit &unit) {
    for (int i = 0; i < unit.getVoxelCount(); ++i) {
      // pixelIndex counts within one image, so the same disc test serves the records of each
      // slice. A background voxel must be marked as excluded and hold 0 in its results.
      const rlxModelParam &r = unit.getRecords()[i];
      if (InDisc(r.pixelIndex))
        continue;
      ASSERT_EQ(r.excluded, 1) << i;
      ASSERT_EQ(r.t1 + r.r1 + r.t2 + r.r2 + r.m0 + r.chiSquare, 0.0f) << i;
    }
  }
};

// ---- Noise-free phantoms: one truth a slice, every disc voxel within 1 %.

TEST_F(RelaxationFitTest, NoiseFreeT1FromFlipAnglesAndTheTwoAngleClosedForm) {
  // One T1 in ms for each slice; the same index s picks the truth when the phantom is filled and
  // when its records are checked.
  const std::vector<double> truth{800, 1200, 1600};
  struct Case {
    std::vector<float> angles;
    bool closedForm;
  };
  // Four angles go through the iterative fit, two through the closed form. Both cases must find
  // the same T1, but only the first yields an M0.
  for (const Case &c : {Case{{3, 8, 15, 25}, false}, Case{{4, 18}, true}}) {
    SCOPED_TRACE(c.angles.size());
    t1().fSeqType = 2;
    t1().fFATR = 15;
    // For sequence 2 the TI list carries the flip angles in degrees, in image order. The settings
    // must be in place before the unit is built, because its constructor reads them and runs the
    // fit.
    t1().fTIFAList = c.angles;
    RelaxationDomain d(3, static_cast<int>(c.angles.size()));
    d.fill(
        [&](int s, int k, int p) { return InDisc(p) ? FlipAngleSignal(kM0, c.angles[k], 15, truth[s]) : 0; });
    RelaxationUnit unit(&d, d.slices(), &codes, true);
    // TR is set in ms and kept in seconds: 15 becomes 0.015.
    EXPECT_FLOAT_EQ(unit.getRepetitionTime(), 0.015f);
    for (int s = 0; s < 3; ++s)
      for (const rlxModelParam &r : Disc(unit, s)) {
        ASSERT_NEAR(r.t1, truth[s], 0.01 * truth[s]) << s << " " << r.pixelIndex;
        ASSERT_NEAR(r.r1, 1000 / truth[s], 0.01 * 1000 / truth[s]);
        if (c.closedForm) {
          // The closed form solves for R1 alone, so M0 and chi-square keep their initial 0.
          ASSERT_EQ(r.m0, 0.0f);
          ASSERT_EQ(r.chiSquare, 0.0f);
        } else {
          ASSERT_NEAR(r.m0, kM0, 0.01 * kM0);
        }
      }
    ExpectBackgroundZero(unit);
  }
}

TEST_F(RelaxationFitTest, NoiseFreeInversionAndSaturationRecovery) {
  const std::vector<double> truth{800, 1200, 1600};
  struct Case {
    int sequence;
    std::vector<float> tis;
  };
  // Sequence 0 is inversion recovery, sequence 1 saturation recovery; the fill below picks the
  // matching curve.
  for (const Case &c :
       {Case{0, {100, 200, 400, 800, 1600, 3200}}, Case{1, {100, 300, 600, 1000, 2000, 4000}}}) {
    SCOPED_TRACE(c.sequence);
    t1().fSeqType = c.sequence;
    t1().fTIFAList = c.tis;
    RelaxationDomain d(3, 6);
    d.fill([&](int s, int k, int p) {
      if (!InDisc(p))
        return 0.0;
      const double e = std::exp(-c.tis[k] / truth[s]);
      // Inversion starts at -M0 and the image holds its modulus, so the curve falls to a null at
      // T1 ln 2 and rises again, about 555 ms for a T1 of 800. Saturation starts at 0 and only
      // rises.
      return c.sequence == 0 ? kM0 * std::fabs(1 - 2 * e) : kM0 * (1 - e);
    });
    RelaxationUnit unit(&d, d.slices(), &codes, true);
    for (int s = 0; s < 3; ++s)
      for (const rlxModelParam &r : Disc(unit, s)) {
        ASSERT_NEAR(r.t1, truth[s], 0.01 * truth[s]) << s << " " << r.pixelIndex;
        ASSERT_NEAR(r.m0, kM0, 0.01 * kM0);
      }
    ExpectBackgroundZero(unit);
  }
}

TEST_F(RelaxationFitTest, LookLockerCorrectionOfTheApparentRecovery) {
  // A |1 - B exp(-TI / T1*)| with A 20000, B 1.8, T1* 700 ms: T1 = T1* (B - 1).
  t1().fSeqType = 0;
  // With the correction on, the fitted recovery time counts as the apparent T1* and is turned into
  // T1 afterwards.
  t1().bDoLookLockerCorrection = true;
  t1().fTIFAList = {100, 200, 400, 800, 1600, 3200};
  RelaxationDomain d(3, 6);
  d.fill([&](int, int k, int p) {
    return InDisc(p) ? 20000 * std::fabs(1 - 1.8 * std::exp(-t1().fTIFAList[k] / 700.0)) : 0;
  });
  RelaxationUnit unit(&d, d.slices(), &codes, true);
  for (int s = 0; s < 3; ++s)
    for (const rlxModelParam &r : Disc(unit, s)) {
      // 700 * (1.8 - 1) = 560 ms; an uncorrected result would be 700 and fail. The tolerance is 1
      // %.
      ASSERT_NEAR(r.t1, 560, 5.6) << r.pixelIndex;
      // M0 is corrected as well, to A / (B - 1): 20000 / 0.8 = 25000.
      ASSERT_NEAR(r.m0, 25000, 250);
    }
}

TEST_F(RelaxationFitTest, NoiseFreeT2OnSixteenEchoes) {
  const std::vector<double> truth{40, 80, 150};
  for (int e = 1; e <= 16; ++e)
    t2().fTEList.push_back(10.0f * e);
  RelaxationDomain d(3, 16);
  // The echo time 10 (k + 1) must match entry k of the TE list filled above. For a T2 of 40 ms the
  // last echo, at 160 ms, is down to 20000 exp(-4), about 366, still well above the rounding step
  // of 1.
  d.fill([&](int s, int k, int p) { return InDisc(p) ? kM0 * std::exp(-10.0 * (k + 1) / truth[s]) : 0; });
  // The last argument selects the model: false fits T2 from the TE list, true fits T1.
  RelaxationUnit unit(&d, d.slices(), &codes, false);
  for (int s = 0; s < 3; ++s)
    for (const rlxModelParam &r : Disc(unit, s)) {
      ASSERT_NEAR(r.t2, truth[s], 0.01 * truth[s]) << s << " " << r.pixelIndex;
      ASSERT_NEAR(r.r2, 1000 / truth[s], 0.01 * 1000 / truth[s]);
      ASSERT_NEAR(r.m0, kM0, 0.01 * kM0);
    }
  ExpectBackgroundZero(unit);
}

// ---- Noise on the disc's voxels of three slices: the medians within 2 %.

TEST_F(RelaxationFitTest, NoisyMediansStayNearTheTruth) {
  // One seeded generator runs through the whole test, so an added or moved case changes the noise
  // of the cases after it.
  std::mt19937 rng(20261228);
  const std::vector<float> angles{3, 8, 15, 25};
  for (double truth : {800.0, 1200.0, 1600.0}) {
    SCOPED_TRACE(truth);
    *TT1RelaxationAttrib::GetInstance() = TT1RelaxationAttrib();
    // Without spike clipping the medians are taken over the fitted values themselves. The settings
    // are reset for each truth, so this has to be switched off again each time.
    t1().bEliminateSpikes = false;
    {
      t1().fSeqType = 2;
      t1().fFATR = 15;
      t1().fTIFAList = angles;
      // The noise is scaled to the strongest signal of the four angles, so its standard deviation
      // is 1/50 of the peak for each T1.
      double peak = 0;
      for (float a : angles)
        peak = std::max(peak, FlipAngleSignal(kM0, a, 15, truth));
      std::normal_distribution<double> noise(0.0, peak / 50);
      RelaxationDomain d(3, 4);
      d.fill([&](int, int k, int p) {
        return InDisc(p) ? FlipAngleSignal(kM0, angles[k], 15, truth) + noise(rng) : 0;
      });
      RelaxationUnit unit(&d, d.slices(), &codes, true);
      std::vector<double> t;
      for (int s = 0; s < 3; ++s)
        for (const rlxModelParam &r : Disc(unit, s))
          t.push_back(r.t1);
      // The disc covers 441 pixels, so three slices give 1323 values. The check makes sure that
      // the median rests on all of them and not on an empty or shortened list.
      EXPECT_GT(t.size(), 1300u);
      EXPECT_NEAR(Median(t), truth, 0.02 * truth) << "flip angles";
    }
    {
      t1().fSeqType = 0;
      t1().fTIFAList = {100, 200, 400, 800, 1600, 3200};
      RelaxationDomain d(3, 6);
      d.fill([&](int, int k, int p) {
        // Rician noise keeps the modulus data from going negative; its sigma is 20000 / 50 = 400.
        // The largest bias falls on the samples near the null.
        return InDisc(p)
                   ? Rician(kM0 * std::fabs(1 - 2 * std::exp(-t1().fTIFAList[k] / truth)), kM0 / 50, rng)
                   : 0;
      });
      RelaxationUnit unit(&d, d.slices(), &codes, true);
      std::vector<double> t;
      for (int s = 0; s < 3; ++s)
        for (const rlxModelParam &r : Disc(unit, s))
          t.push_back(r.t1);
      EXPECT_NEAR(Median(t), truth, 0.02 * truth) << "inversion recovery";
    }
  }
  for (double truth : {40.0, 80.0, 150.0}) {
    SCOPED_TRACE(truth);
    // The fixture resets the settings only between tests, so the list must be emptied before the
    // loop appends the 16 echo times for the next truth.
    t2().fTEList.clear();
    for (int e = 1; e <= 16; ++e)
      t2().fTEList.push_back(10.0f * e);
    RelaxationDomain d(3, 16);
    d.fill([&](int, int k, int p) {
      return InDisc(p) ? Rician(kM0 * std::exp(-10.0 * (k + 1) / truth), kM0 / 50, rng) : 0;
    });
    RelaxationUnit unit(&d, d.slices(), &codes, false);
    std::vector<double> t;
    for (int s = 0; s < 3; ++s)
      for (const rlxModelParam &r : Disc(unit, s))
        t.push_back(r.t2);
    EXPECT_NEAR(Median(t), truth, 0.02 * truth) << "T2";
  }
}

// ---- What a voxel keeps.

TEST(RelaxationRules, WhatTheStoreStepsKeep) {
  // Closed-form R1 above 200 /s (T1 4 ms) is no solution; 1 s is.
  const float x1 = 4 * 0.017453292f, x2 = 18 * 0.017453292f;
  // Signal of the closed-form checks at a TR of 15 ms; the calls below pass the same TR in
  // seconds, as 0.015.
  auto y = [](double deg, double t1) { return static_cast<float>(FlipAngleSignal(kM0, deg, 15, t1)); };
  // A T1 of 4 ms means R1 = 1000 / 4 = 250 /s, above the limit of 200, so the result is 0, the
  // mark for no solution.
  EXPECT_EQ(relaxation::TwoAngleR1(x1, x2, y(4, 4), y(18, 4), 0.015f), 0.0f);
  EXPECT_NEAR(relaxation::TwoAngleR1(x1, x2, y(4, 1000), y(18, 1000), 0.015f), 1.0f, 1e-3f);
  rlxModelParam r{};
  // A rate of 0 must leave T1 at 0 too, not at the infinity that 1000 / R1 would give.
  relaxation::StoreTwoAngle(r, 0.0f);
  EXPECT_EQ(r.t1, 0.0f);
  EXPECT_EQ(r.r1, 0.0f);

  // Recovery: T1 of 25 s or 5 ms keeps only the chi-square.
  struct Recovery {
    float a1, a2, a3;
    bool lookLocker;
    float t1, r1, m0;
  };
  // a3 is a rate in 1/s, so T1 is 1000 / a3 ms without the correction: 1000 / 0.04 = 25000. In the
  // Look-Locker row T1 is (1.6 - 1) / 1 = 0.6 s and M0 is 1200 / 0.6 = 2000. With a2 at exactly 1
  // the divisor a2 - 1 would be 0, so M0 falls back to a1.
  const Recovery recoveries[] = {
      {1000, 2, 0.04f, false, 0, 0, 0},          // 25 s
      {1000, 2, 200, false, 0, 0, 0},            // 5 ms
      {1000, 2, 1, false, 1000, 1, 1000},        // inversion: M0 = a1 / (a2 - 1)
      {1200, 1.6f, 1, true, 600, 1.6667f, 2000}, // Look-Locker: (a2 - 1) / a3
      {1000, 1, 1, false, 1000, 1, 1000},        // a2 exactly 1: M0 = a1
      {-5, 2, 1, false, 0, 0, 0},                // no positive amplitude
  };
  for (const Recovery &c : recoveries) {
    rlxModelParam v{};
    // Parameter arrays count from 1, so slot 0 is a filler.
    const float a[] = {0, c.a1, c.a2, c.a3};
    relaxation::StoreRecovery(v, a, 12.5f, false, c.lookLocker);
    // The chi-square is stored even when the parameters are rejected, so it must read 12.5 in each
    // row.
    EXPECT_EQ(v.chiSquare, 12.5f);
    EXPECT_NEAR(v.t1, c.t1, 0.1f) << c.a3;
    EXPECT_NEAR(v.r1, c.r1, 1e-3f) << c.a3;
    EXPECT_NEAR(v.m0, c.m0, 0.5f) << c.a3;
  }

  // T2 capped at 5000 ms, R2 at 500 /s; a rising curve starts from 10 /s.
  struct T2Case {
    float a1, a2, r2, t2;
  };
  // a2 is R2 in 1/s. At 0.1 the T2 would be 10000 ms and is cut to 5000, while the rate stays 0.1.
  // At 800 the rate is cut to 500 first and T2 follows from it, 1000 / 500 = 2 ms. A negative
  // amplitude or rate stores neither value.
  for (const T2Case &c : {T2Case{100, 0.1f, 0.1f, 5000}, T2Case{100, 800, 500, 2}, T2Case{-1, 20, 0, 0},
                          T2Case{100, -3, 0, 0}}) {
    rlxModelParam v{};
    float a[] = {0, c.a1, c.a2, 0};
    relaxation::StoreT2Fit(v, a, 1.0f);
    EXPECT_FLOAT_EQ(v.r2, c.r2) << c.a2;
    EXPECT_FLOAT_EQ(v.t2, c.t2) << c.a2;
    // The T2 fit stores the error figure, not the raw chi-square, and that figure is 0 for an
    // input of 1.
    EXPECT_EQ(v.chiSquare, 0.0f);
  }
  rlxModelParam rising{};
  float start[] = {0, 0, 0, 0};
  // A positive slope of the log signal means growth, so no T2 is stored. The start array still has
  // to be usable: its amplitude is the exponential of the intercept, 300, and its rate the
  // fallback of 10 /s.
  relaxation::StoreLogLinear(rising, 0.5f, std::log(300.0f), 2.0f, start);
  EXPECT_EQ(rising.r2, 0.0f);
  EXPECT_EQ(rising.t2, 0.0f);
  EXPECT_FLOAT_EQ(start[1], 300.0f);
  EXPECT_EQ(start[2], 10.0f);
  EXPECT_EQ(rising.chiSquare, 2.0f);
  rlxModelParam flat{};
  // A slope of -0.1 /s would mean 10000 ms, so the cap of 5000 applies here too.
  relaxation::StoreLogLinear(flat, -0.1f, 0.0f, 0.0f, start);
  EXPECT_EQ(flat.t2, 5000.0f);

  // Two echoes: equal signal decays at no rate.
  rlxModelParam two{};
  // Equal echoes give a rate of ln(1) / 0.01 = 0. T2 must then be 0 instead of infinite, and M0 is
  // the signal itself.
  relaxation::StoreTwoEcho(two, 0.01f, 0.02f, 500, 500);
  EXPECT_EQ(two.r2, 0.0f);
  EXPECT_EQ(two.t2, 0.0f);
  EXPECT_EQ(two.m0, 500.0f);
  // The same record is filled again, so old values must be overwritten. The signal falls by a
  // factor e in 0.04 s: R2 is 25 /s, T2 is 40 ms, and M0, taken back 0.01 s to time 0, is 1000
  // exp(0.25), about 1284.
  relaxation::StoreTwoEcho(two, 0.01f, 0.05f, 1000, 1000 * std::exp(-1.0f));
  EXPECT_NEAR(two.t2, 40.0f, 1e-3f);
  EXPECT_NEAR(two.m0, 1000 * std::exp(0.25f), 0.01f);

  // Weights: a zero sample or reference gives sigma 1.
  struct Weight {
    int mode;
    float yi, yr, sigma;
  };
  // Mode 0 gives 1 whatever the values are. In mode 2 the samples 2 and -2 give the same sigma, so
  // the sign of a sample doesn't reach the weight.
  for (const Weight &w : {Weight{0, 2, 4, 1}, Weight{1, 0, 4, 1}, Weight{1, 2, 0, 1}, Weight{1, 2, 4, 2},
                          Weight{2, 2, 4, 0.5f}, Weight{2, -2, 4, 0.5f}})
    EXPECT_FLOAT_EQ(relaxation::Sigma(w.mode, w.yi, w.yr), w.sigma) << w.mode << " " << w.yi;

  // A perfect T2 fit keeps a finite error figure.
  EXPECT_NEAR(relaxation::T2ErrorFigure(0.0f), -8733.654f, 1e-3f);
  // The figure is 0 at 1, like a logarithm. The value expected above for 0 is 100 times the
  // natural logarithm of FLT_MIN, -87.33654, so a perfect fit never yields minus infinity.
  EXPECT_FLOAT_EQ(relaxation::T2ErrorFigure(1.0f), 0.0f);
  rlxModelParam perfect{};
  float a[] = {0, 100, 25, 0};
  relaxation::StoreT2Fit(perfect, a, 0.0f);
  EXPECT_NEAR(perfect.chiSquare, -8733.654f, 1e-3f);
}

TEST_F(RelaxationFitTest, ZeroRepetitionTimeFallsBackTo100ms) {
  t1().fSeqType = 2;
  // The phantom below is made with a TR of 100 ms. T1 can come out at 1000 only if the fit really
  // works with the default and doesn't merely report it.
  t1().fFATR = 0;
  t1().fTIFAList = {3, 8, 15, 25};
  RelaxationDomain d(1, 4);
  d.fill(
      [&](int, int k, int p) { return InDisc(p) ? FlipAngleSignal(kM0, t1().fTIFAList[k], 100, 1000) : 0; });
  RelaxationUnit unit(&d, d.slices(), &codes, true);
  // Stops the test here when no message came, since the next line reads the first entry.
  ASSERT_EQ(sink.texts.size(), 1u);
  EXPECT_EQ(sink.texts[0], "Invalid TR specification.\nDefault value (100 ms) used.");
  EXPECT_FLOAT_EQ(unit.getRepetitionTime(), 0.1f);
  // The phantom is the same in each disc voxel and has no noise, so one voxel, here number 100 of
  // the disc's 441, stands for the rest.
  EXPECT_NEAR(Disc(unit, 0)[100].t1, 1000, 10);
}

TEST_F(RelaxationFitTest, SpikeClippingLeavesZeroAndNegativeValues) {
  // T2 with the error figure (mostly negative) and a few long-T2 voxels.
  for (int e = 1; e <= 8; ++e)
    t2().fTEList.push_back(10.0f * e);
  // Fits the same phantom with and without clipping. The records are copied out because the unit
  // and its domain end with the call.
  auto run = [&](bool spikes) {
    t2().bEliminateSpikes = spikes;
    RelaxationDomain d(1, 8);
    d.fill([&](int, int k, int p) {
      // Most voxels have a T2 of 60 to 66 ms; each 97th pixel has 900 ms and forms the upper tail
      // that the clipping should cut.
      const double t = p % 97 == 0 ? 900 : 60 + p % 7;
      return InDisc(p) ? kM0 * std::exp(-10.0 * (k + 1) / t) : 0;
    });
    RelaxationUnit unit(&d, d.slices(), &codes, false);
    return std::vector<rlxModelParam>(unit.getRecords(), unit.getRecords() + unit.getVoxelCount());
  };
  const auto plain = run(false), clipped = run(true);
  int negatives = 0, clippedCount = 0;
  for (int code = 0; code < kRelaxationMapCodes; ++code) {
    std::vector<float> values;
    for (const auto &r : plain)
      values.push_back(RelaxationValue(r, code));
    // The expected limit is worked out from the unclipped records, background zeros included, and
    // separately for each map code. The values are collected afresh for each code, so nothing
    // carries over from one map to the next.
    const float limit =
        MathUtils::eliminateOutlayers(values.data(), static_cast<unsigned>(values.size()), 0.98f);
    for (size_t i = 0; i < plain.size(); ++i) {
      const float before = RelaxationValue(plain[i], code), after = RelaxationValue(clipped[i], code);
      // Clipping only lowers positive values to the limit. Zeros and negative values, such as the
      // error figures of good fits, must come back unchanged.
      if (before <= 0) {
        negatives += before < 0;
        ASSERT_EQ(after, before) << code << " " << i;
      } else {
        clippedCount += after < before;
        ASSERT_EQ(after, std::min(before, limit)) << code << " " << i;
      }
    }
  }
  // These two counts show that both branches above had something to test; without them a phantom
  // lacking negative or clipped values would pass unnoticed.
  EXPECT_GT(negatives, 100);
  EXPECT_GT(clippedCount, 0);
}

// ---- Mends.

TEST_F(RelaxationFitTest, AVoxelWhoseModulusTermVanishesStaysZero) {
  // The voxel's signal has its null at TI m, so the fit starts from
  // a3 = 0.7 / m and a2 = 2; the TI where 1 - 2 exp(-a3 TI) is exactly 0 in
  // float is found by asking the model itself.
  float nullTi = 0, minTi = 0;
  // Tries one minimum position m after another, in whole ms, until some float TI makes the modulus
  // term exactly 0. Whether one exists depends on the rounding for that m.
  for (int m = 400; m < 440 && nullTi == 0; ++m) {
    const float a3 = 0.7f / std::fabs(m / 1000.0f);
    // Solves 1 - 2 exp(-a3 TI) = 0 for TI in ms: m ln 2 / 0.7, about 396.1 for m = 400. The true
    // float lies near this estimate, so the search steps back 2000 neighbouring floats and then
    // scans 4000 upwards, which puts the estimate in the middle.
    float ti = static_cast<float>(m * std::log(2.0) / 0.7);
    for (int k = 0; k < 2000; ++k)
      ti = std::nextafter(ti, 0.0f);
    for (int k = 0; k < 4000 && nullTi == 0; ++k, ti = std::nextafter(ti, 1e9f)) {
      float a[] = {0, 1000, 2, a3, 0}, yv = 0, dy[5];
      try {
        // The model raises EAbort when its modulus term is 0, and that is the signal the search
        // waits for. TI is passed in seconds because a3 is in 1/s.
        MathUtils::R1mod_exp(ti / 1000.0f, a, &yv, dy, 4);
      } catch (const plat::EAbort &) {
        nullTi = ti;
        minTi = static_cast<float>(m);
      }
    }
  }
  ASSERT_GT(nullTi, 0.0f) << "no TI found";
  t1().fSeqType = 0;
  // nullTi is about 0.99 * minTi, so the list is not in ascending order. Both times must be
  // sampled: minTi puts the lowest sample where the fit derives its start, and nullTi makes that
  // start hit the zero term.
  t1().fTIFAList = {100, minTi, nullTi, 1600, 3200};
  // Row 16, column 20: four pixels right of the centre, so the voxel and its four neighbours all
  // lie inside the disc.
  const int special = 16 * kSide + 20;
  RelaxationDomain d(1, 5);
  d.fill([&](int, int k, int p) {
    if (!InDisc(p))
      return 0.0;
    // The neighbours' null lies at 1600 ms: they start from another a3.
    const double t1v = p == special ? minTi / std::log(2.0) : 2300.0;
    // With T1 = minTi / ln 2 the exponential is 1/2 at minTi and the signal 0. For the neighbours,
    // 2300 ln 2 is about 1594 ms, so their lowest sample is the one at 1600.
    return kM0 * std::fabs(1 - 2 * std::exp(-t1().fTIFAList[k] / t1v));
  });
  RelaxationUnit unit(&d, d.slices(), &codes, true);
  const rlxModelParam &r = unit.getRecords()[special];
  // The voxel counts as processed, not excluded, although its fit broke off; it just keeps zeros.
  EXPECT_EQ(r.excluded, 0);
  EXPECT_EQ(r.t1 + r.r1 + r.m0 + r.chiSquare, 0.0f);
  // The voxels left, right, above and below must still be fitted, so the abort has to stay within
  // the one voxel.
  for (int n : {special - 1, special + 1, special - kSide, special + kSide})
    EXPECT_NEAR(unit.getRecords()[n].t1, 2300, 23) << n;
}

TEST_F(RelaxationFitTest, ModulusInversionRecoveryFromFewInversionTimes) {
  // Every T1 from 200 to 3000 ms in steps of 100 ms, one a disc voxel in
  // turn, noise-free: with few times the first start lies in the basin of a
  // curve whose null falls between other times than the true one.
  const std::vector<std::vector<float>> samplings{{100, 600, 1733, 3000},
                                                  {1733, 100, 600, 3000}, // image order
                                                  {100, 200, 2500, 4000, 6000},
                                                  {100, 300, 600, 1000, 2000, 4000}};
  // Clipping would lower the longest T1 values and count as wrong fits.
  t1().bEliminateSpikes = false;
  t1().fSeqType = 0;
  // Yields 29 values, 200 to 3000 ms, by pixel index. Their nulls at T1 ln 2 run from about 139 to
  // 2079 ms, so they fall into different gaps between the inversion times.
  auto truth = [](int p) { return 200.0 + 100.0 * (p % 29); };
  for (const auto &tis : samplings) {
    SCOPED_TRACE(::testing::PrintToString(tis));
    t1().fTIFAList = tis;
    const int n = static_cast<int>(tis.size());
    RelaxationDomain d(1, n);
    d.fill(
        [&](int, int k, int p) { return InDisc(p) ? IRSignal(tis[static_cast<size_t>(k)], truth(p)) : 0; });
    RelaxationUnit unit(&d, d.slices(), &codes, true);
    std::set<double> seen;
    // Wrong fits are collected instead of asserted, so one run reports all the T1 values that
    // fail. The map keeps the first wrong result for each true T1, and its size is therefore a
    // count out of 29.
    std::map<double, float> wrong;
    for (const rlxModelParam &r : Disc(unit, 0)) {
      const double t = truth(r.pixelIndex);
      seen.insert(t);
      ASSERT_EQ(r.excluded, 0) << r.pixelIndex;
      if (std::fabs(r.t1 - t) > 0.01 * t || std::fabs(r.m0 - kM0) > 0.01 * kM0)
        wrong.emplace(t, r.t1);
    }
    // Proves that the disc, with its 441 voxels, took in all 29 values; otherwise a T1 could go
    // untested.
    EXPECT_EQ(seen.size(), 29u);
    std::string off;
    for (const auto &[t, got] : wrong)
      off += " " + std::to_string(static_cast<int>(t)) + " as " + std::to_string(got) + ";";
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " of 29 off:" << off;
  }
}

// ---- Sampling values.

TEST_F(RelaxationFitTest, SamplingValueListsAgainstTheImages) {
  t1().fSeqType = 1;
  t1().fTIFAList = {100, 300, 600};
  RelaxationDomain four(1, 4);
  // The constructor itself must raise the error. FailureOf returns an empty text when nothing is
  // thrown, so a silent success fails the comparison too.
  EXPECT_EQ(FailureOf([&] { RelaxationUnit unit(&four, four.slices(), &codes, true); }),
            "RelaxationUnit::setParameters():\tOnly 3 sampling values for 4 images.");
  RelaxationDomain one(1, 1);
  EXPECT_EQ(FailureOf([&] { RelaxationUnit unit(&one, one.slices(), &codes, true); }),
            "RelaxationUnit::setParameters():\tAt least two images are needed.");

  // A longer TE list: its first N values.
  t2().fTEList = {10, 20, 30, 40, 50, 60, 999, 999};
  RelaxationDomain six(1, 6);
  six.fill([&](int, int k, int p) { return InDisc(p) ? kM0 * std::exp(-10.0 * (k + 1) / 80) : 0; });
  RelaxationUnit unit(&six, six.slices(), &codes, false);
  EXPECT_EQ(unit.getPointCount(), 6);
  // Sampling points count from 1 and are in seconds, so entry 6 is the sixth TE, 60 ms. The
  // surplus 999 entries must not show up in the fit.
  EXPECT_FLOAT_EQ(unit.getSamplingPoints()[6], 0.06f);
  EXPECT_NEAR(Disc(unit, 0)[50].t2, 80, 0.8);
}

TEST_F(RelaxationFitTest, TemporalSmoothingRestartsTheMinimumSearchAt1000) {
  // The second scan of the filtered curve looks for a minimum below 1000
  // and a maximum above 0: a curve far above 1000 keeps the first pass's
  // minimum point, one below it takes the filtered curve's.
  t1().fSeqType = 0;
  t1().bDoTempSmooth = true;
  t1().fTIFAList = {100, 200, 400, 800, 1600, 3200};
  // Both curves have the same shape with the minimum at the fourth image; only the scale differs,
  // by a factor of 10, to put one above and one below 1000.
  const std::vector<double> high{9000, 6000, 5200, 5000, 5100, 9000}, low{900, 600, 520, 500, 510, 900};
  for (const auto &curve : {high, low}) {
    RelaxationDomain d(1, 6);
    d.fill([&](int, int k, int p) { return InDisc(p) ? curve[k] : 0; });
    RelaxationUnit unit(&d, d.slices(), &codes, true);
    RelaxationUnit::FitContext c(6, 4);
    // Reads the curve of the centre pixel, row 16 and column 16, into the context, with the
    // smoothing applied and the extremes located.
    unit.getIPData(c, 16 * kSide + 16);
    // The leading 0 fills the unused slot of an array that counts from 1, as the filter and the
    // context expect.
    std::vector<float> filtered{0};
    for (double v : curve)
      filtered.push_back(static_cast<float>(v));
    MathUtils::LowPassFilter1D(filtered.data(), 6, t1().iTempSmoothFact);
    // The search skips slot 0 but measures from begin(), so the result is an index counted from 1
    // like maxIndex.
    const int argmax =
        static_cast<int>(std::max_element(filtered.begin() + 1, filtered.end()) - filtered.begin());
    const int argmin =
        static_cast<int>(std::min_element(filtered.begin() + 1, filtered.end()) - filtered.begin());
    EXPECT_EQ(c.maxIndex, argmax);
    // For the high curve no filtered value lies below 1000, so point 4, the minimum of the raw
    // curve, stands. For the low curve the minimum of the filtered values decides.
    EXPECT_EQ(c.minIndex, curve[0] > 1000 ? 4 : argmin) << curve[0];
    for (int k = 1; k <= 6; ++k)
      EXPECT_FLOAT_EQ(c.y[k], filtered[k]);
  }
}

} // namespace

namespace {

TEST_F(RelaxationFitTest, WorkerThreadsGiveTheRecordsOfOneThread) {
  std::mt19937 rng(7);
  t1().fSeqType = 0;
  t1().fTIFAList = {100, 200, 400, 800, 1600, 3200};
  RelaxationDomain d(3, 6);
  // T1 is 900, 1200 and 1500 ms on the three slices. The domain is filled once and shared by both
  // runs, so any difference must come from the threads and not from new noise.
  d.fill([&](int s, int k, int p) {
    return InDisc(p)
               ? Rician(kM0 * std::fabs(1 - 2 * std::exp(-t1().fTIFAList[k] / (900.0 + 300 * s))), 400, rng)
               : 0;
  });
  auto run = [&](const char *threads) {
    // The thread count must be in the environment before the unit is built, since the fit runs in
    // the constructor. The next line checks that the setting took effect; otherwise both runs
    // could use the same count and prove nothing.
    setEnv("VELM_THREADS", threads);
    EXPECT_EQ(RelaxationUnit::WorkerCount(), std::atoi(threads));
    RelaxationUnit unit(&d, d.slices(), &codes, true);
    std::vector<rlxModelParam> out(unit.getRecords(), unit.getRecords() + unit.getVoxelCount());
    std::vector<float> limits;
    for (int c = 0; c < kRelaxationMapCodes; ++c) {
      limits.push_back(unit.getLimitMax(c));
      limits.push_back(unit.getLimitMin(c));
    }
    std::vector<int16_t> pixels;
    for (int s = 0; s < 3; ++s) {
      // The maps are made and their pixels copied while the unit still exists, so the comparison
      // covers the output images as well as the records.
      ImageList *maps = unit.CreateOutputMaps(s);
      for (int k = 0; k < maps->Count(); ++k)
        pixels.insert(pixels.end(), maps->getItem(k)->pixels.get(),
                      maps->getItem(k)->pixels.get() + maps->getItem(k)->pixelCount);
    }
    return std::make_tuple(out, limits, pixels);
  };
  const auto [one, oneLimits, onePixels] = run("1");
  const auto [many, manyLimits, manyPixels] = run("8");
  ASSERT_EQ(one.size(), many.size());
  for (size_t i = 0; i < one.size(); ++i) {
    const rlxModelParam &a = one[i], &b = many[i];
    // Exact equality is meant: a voxel's result may not depend on which thread fitted it or in
    // what order. A NaN would fail here too, as it never equals itself.
    ASSERT_TRUE(a.t1 == b.t1 && a.r1 == b.r1 && a.t2 == b.t2 && a.r2 == b.r2 && a.m0 == b.m0 &&
                a.chiSquare == b.chiSquare && a.pixelIndex == b.pixelIndex && a.slice == b.slice &&
                a.excluded == b.excluded)
        << i;
  }
  EXPECT_EQ(oneLimits, manyLimits);
  EXPECT_EQ(onePixels, manyPixels);
}

} // namespace
