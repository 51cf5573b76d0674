// What each model's set-up prepares: samples, transforms, weights, start
// values and held parameters, and the raw curve descriptors.

#include "plugins/fitbench/tests/FitbenchTestSupport.h"

#include "platform/rtl/Exception.h"

#include <cmath>
#include <memory>

namespace {

// The tests here load samples into a TDataModDomain, construct a TCurveFitUnit on it and read what
// the constructor prepared, in most cases before a fit changes the start values. Settings such as
// t2() or perf() therefore have to be in place before the unit is constructed. The unit's arrays
// are one-based: u.y()[i] belongs to ys[i - 1], and ia holds 1 for a fitted parameter and 0 for a
// held one.
class CurveFitSetupTest : public FitbenchTest {};

std::vector<float> Exp(const std::vector<float> &x, float s0, float rate) {
  std::vector<float> y;
  for (float v : x)
    y.push_back(s0 * std::exp(-rate * v));
  return y;
}

TEST_F(CurveFitSetupTest, DiffusionSeriesWithB0LastIsRotatedAndNormalised) {
  TDataModDomain d;
  std::vector<float> b = {100, 300, 500, 700, 900, 1100, 0};
  std::vector<float> s = Exp(b, 800, 0.0009f);
  Load(d, dmDWI, b, s);
  TCurveFitUnit u(&d);
  // The constructor reorders the loaded vectors themselves: the last sample moves to the front and
  // the others shift up by one, so b = 100 with s[0] is now at index 1.
  EXPECT_EQ(xs.front(), 0.0f);
  EXPECT_EQ(ys.front().mean, 800.0f);
  EXPECT_EQ(xs[1], 100.0f);
  EXPECT_EQ(ys[1].mean, s[0]);
  ASSERT_EQ(u.n(), 7);
  for (int i = 1; i <= 7; ++i)
    EXPECT_FLOAT_EQ(u.y()[i], ys[static_cast<size_t>(i - 1)].mean / 800.0f);
  EXPECT_EQ(u.modelFunction(), &MathUtils::MonoExp);
  // The amplitude starts at 1 because the signals were divided by the b = 0 signal; ys itself
  // keeps signal units.
  EXPECT_FLOAT_EQ(u.a()[1], 1.0f);
  EXPECT_NEAR(u.a()[2], 0.0009f, 1e-7);
  ASSERT_TRUE(u.fitCurve()) << u.lastError();
  EXPECT_NEAR(u.a()[2], 0.0009f, 1e-6);
  // The fitted curve is drawn in signal units.
  const std::vector<ROIstruct> &f = *u.getFittedCurve();
  EXPECT_NEAR(f[0].mean, 800.0f, 0.05f);
  // Index 6 pairs with s[5] because of the rotation: b = 1100 gives 800 * exp(-0.99), about 297.
  EXPECT_NEAR(f[6].mean, s[5], 0.05f);
}

TEST_F(CurveFitSetupTest, DiffusionSetUpEdges) {
  // Bi-exponential asked for on five samples: told, setting cleared, mono.
  {
    dwi().ExpModel = 1;
    TDataModDomain d;
    std::vector<float> b = {0, 200, 400, 600, 800};
    Load(d, dmDWI, b, Exp(b, 500, 0.001f));
    TCurveFitUnit u(&d);
    EXPECT_EQ(sink.texts,
              std::vector<std::string>({"Cannot do bi-exp fit with < 6 datapoints.\nMono-exp fit used."}));
    // The fallback is written back to the shared setting, so the bi-exponential block further down
    // has to ask for it again.
    EXPECT_EQ(dwi().ExpModel, 0);
    EXPECT_EQ(u.modelFunction(), &MathUtils::MonoExp);
    EXPECT_EQ(u.ma(), 3);
    EXPECT_TRUE(u.fitCurve());
  }
  // A first signal of 0 cannot be the reference.
  {
    TDataModDomain d;
    Load(d, dmDWI, {0, 500, 1000}, {0, 300, 200});
    try {
      // The reference is checked in the constructor, before any fit, since every signal would be
      // divided by it.
      TCurveFitUnit u(&d);
      ADD_FAILURE() << "no error";
    } catch (const std::exception &e) {
      EXPECT_STREQ(e.what(), "Invalid b0-image!");
    }
  }
  // Bi-exponential start: the line over the samples from the last b <= 200.
  {
    sink.texts.clear();
    dwi().ExpModel = 1;
    TDataModDomain d;
    std::vector<float> b = {0, 50, 100, 150, 200, 400, 600, 800, 1000};
    std::vector<float> s;
    for (float v : b)
      s.push_back(1000.0f * (0.2f * std::exp(-0.01f * v) + 0.8f * std::exp(-0.0008f * v)));
    Load(d, dmDWI, b, s);
    TCurveFitUnit u(&d);
    EXPECT_TRUE(sink.texts.empty());
    EXPECT_EQ(u.modelFunction(), &MathUtils::BiExp);
    // Index 4 is b = 200, which leaves five samples up to b = 1000. There the fast part has mostly
    // decayed: 0.2 * exp(-2) is 0.027 at b = 200, against 0.68 for the slow part.
    std::vector<float> lx(b.begin() + 4, b.end()), ly;
    for (size_t i = 4; i < s.size(); ++i)
      ly.push_back(std::log(s[i] / 1000.0f));
    // LinFit reads one-based arrays, so a filler goes into slot 0 and the count stays 5.
    lx.insert(lx.begin(), 0.0f);
    ly.insert(ly.begin(), 0.0f);
    float p = 0, q = 0;
    MathUtils::LinFit(lx.data(), ly.data(), p, q, 5);
    // The line's intercept p estimates the log of the slow fraction, here about 0.8, so 1 - exp(p)
    // is the fast fraction. The slope gives the slow rate, and the fast rate starts at ten times
    // that.
    EXPECT_FLOAT_EQ(u.a()[1], 1 - std::exp(p));
    EXPECT_FLOAT_EQ(u.a()[2], -10 * q);
    EXPECT_FLOAT_EQ(u.a()[3], -q);
  }
}

TEST_F(CurveFitSetupTest, RecoverySetUps) {
  std::vector<float> ti = {50, 150, 300, 600, 1200, 2400, 4800};
  std::vector<float> modulus, real;
  for (float t : ti) {
    // The real curve is negative up to 600 ms, about -27 there, and positive from 1200 ms. The
    // modulus curve folds it and adds a floor of 20, so its smallest value, about 47, is also at
    // 600 ms.
    real.push_back(1000.0f * (1 - 2 * std::exp(-t / 900.0f)));
    modulus.push_back(std::fabs(real.back()) + 20.0f);
  }
  struct Case {
    const char *name;
    int seq;
    bool modulus, offset, lookLocker;
    std::vector<float> y;
    MathUtils::ModelFunc func;
    int fitB, fitC;
  } cases[] = {
      {"modulus IR with offset", 0, true, true, false, modulus, MathUtils::R1mod_exp, 0, 1},
      {"real IR never fits C", 0, false, true, true, real, MathUtils::R1exp, 1, 0},
      {"saturation recovery", 1, true, true, false, modulus, MathUtils::R1exp, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The settings outlive a case, so they are reset to keep one case's flags out of the next.
    t1() = TT1RelaxationAttrib();
    t1().fSeqType = c.seq;
    t1().bIsModulusCurve = c.modulus;
    t1().bT1BaselineOffset = c.offset;
    t1().bDoLookLockerCorrection = c.lookLocker;
    TDataModDomain d;
    Load(d, dmT1InversionRecovery, ti, c.y);
    TCurveFitUnit u(&d);
    EXPECT_EQ(u.modelFunction(), c.func);
    EXPECT_EQ(u.ia()[2], c.fitB);
    EXPECT_EQ(u.ia()[4], c.fitC);
    // Times are loaded in milliseconds and fitted in seconds: 150 becomes 0.15.
    EXPECT_FLOAT_EQ(u.x()[2], 0.15f);
    if (c.seq == 1) {
      // Saturation recovery starts from zero signal, hence a factor of 1 in place of 2. It is
      // held, and so is the offset, although this case asks for one.
      EXPECT_FLOAT_EQ(u.a()[2], 1.0f);
      EXPECT_FLOAT_EQ(u.a()[3], 1.0f);
      EXPECT_FLOAT_EQ(u.a()[1], 1.2f * c.y.back());
      EXPECT_FLOAT_EQ(u.a()[4], 0.0f);
    } else {
      // The null point is the sample nearest to zero signal.
      int nul = 0;
      for (size_t i = 0; i < c.y.size(); ++i)
        if (std::fabs(c.y[i]) < std::fabs(c.y[static_cast<size_t>(nul)]))
          nul = static_cast<int>(i);
      // With a factor of 2 the signal crosses zero where rate times time is ln 2, about 0.7. The
      // null at 0.6 s gives a start of 1.17 per second against a true 1.11.
      const float r1 = 0.7f / (ti[static_cast<size_t>(nul)] / 1000.0f);
      EXPECT_FLOAT_EQ(u.a()[2], 2.0f);
      EXPECT_FLOAT_EQ(u.a()[3], r1);
      EXPECT_FLOAT_EQ(u.a()[4], c.fitC ? c.y[static_cast<size_t>(nul)] : 0.0f);
      // The amplitude is worked back from the first sample at 0.05 s. For the modulus curve that
      // is 912 / 0.887, about 1028, which beats the last sample's 1010; the larger of the two is
      // used.
      const float a = std::fabs(c.y[0] / (1 - 2 * std::exp(-r1 * 0.05f)));
      EXPECT_FLOAT_EQ(u.a()[1], std::max(a, c.y.back()));
    }
    EXPECT_TRUE(u.fitCurve());
  }
}

TEST_F(CurveFitSetupTest, GammaVariateWeightsAndStart) {
  std::vector<float> x, y;
  for (int i = 0; i < 20; ++i) {
    x.push_back(static_cast<float>(i));
    const float t = static_cast<float>(i) - 3;
    y.push_back(t > 0 ? 40.0f * std::pow(t, 2.5f) * std::exp(-t / 1.6f) : 0.0f);
  }
  perf().LSQWeightMin = 4;
  perf().LSQWeightMax = 9;
  for (float percent : {100.0f, 50.0f, 0.0f}) {
    SCOPED_TRACE(percent);
    perf().fLSQWeight = percent;
    TDataModDomain d;
    Load(d, dmGammaVariate, x, y);
    TCurveFitUnit u(&d);
    // Sigma is 100 divided by the percentage, so 50 gives 2 and a quarter of the weight in
    // chi-square. A percentage of 0 gives a finite 1000 instead of a division by zero.
    const float inside = percent == 100 ? 1.0f : (percent == 50 ? 2.0f : 1000.0f);
    for (int i = 1; i <= u.n(); ++i)
      EXPECT_EQ(u.sigma()[i], i >= 5 && i <= 9 ? inside : 1.0f) << i;
  }
  // The range stays inside the data: samples 0..19 of a range to 30.
  TDataModDomain d;
  Load(d, dmGammaVariate, x, y);
  d.setXdataRange(2, 30);
  TCurveFitUnit u(&d);
  // The lower bound of 2 drops no samples, as n is still 20; the onset starts at 2.
  EXPECT_EQ(u.n(), 20);
  EXPECT_FLOAT_EQ(u.a()[1], 2.0f);
  ASSERT_TRUE(u.fitCurve());
  EXPECT_EQ(u.getFittedCurve()->size(), 20u);
}

TEST_F(CurveFitSetupTest, GammaVariateLinearisedAlphaAbove100FallsBack) {
  // Samples of the linearised model itself with alpha 120 around T = 10.
  std::vector<float> x = {0, 9, 9.5f, 10, 10.5f, 11, 11.5f}, y = {0};
  for (size_t i = 1; i < x.size(); ++i) {
    const float u = x[i] / 10.0f;
    y.push_back(100.0f * std::exp(120.0f * (std::log(u) + 1 - u)));
  }
  TDataModDomain d;
  Load(d, dmGammaVariate, x, y);
  TCurveFitUnit u(&d);
  // The fallback solves peak = T^alpha * exp(-alpha) for alpha. A peak of 100 at T = 10 gives
  // 4.605 / 1.303, about 3.54, and the rate is alpha / T.
  const float alpha = std::log(100.0f) / (std::log(10.0f) - 1);
  EXPECT_FLOAT_EQ(u.a()[1], 0.0f);
  EXPECT_NEAR(u.a()[2], alpha, 1e-4);
  EXPECT_NEAR(u.a()[3], alpha / 10, 1e-5);
  EXPECT_EQ(u.a()[4], perf().fGammaC);
  // With alpha 12 the linearised start stands.
  for (size_t i = 1; i < x.size(); ++i) {
    const float v = x[i] / 10.0f;
    y[i] = 100.0f * std::exp(12.0f * (std::log(v) + 1 - v));
  }
  TDataModDomain e;
  Load(e, dmGammaVariate, x, y);
  TCurveFitUnit w(&e);
  // The log of the signal is linear in log(v) + 1 - v with slope alpha, so these exact samples
  // return 12. The rate is 12 / 10, and the scale factor follows from the peak height.
  EXPECT_NEAR(w.a()[2], 12.0f, 1e-3);
  EXPECT_NEAR(w.a()[3], 1.2f, 1e-4);
  EXPECT_NEAR(w.a()[4], std::exp(12.0f) * 100.0f / std::pow(10.0f, 12.0f), 1e-3);
}

TEST_F(CurveFitSetupTest, NearestIndexAndRawDescriptors) {
  TDataModDomain d;
  // The largest signal is the last one, which is left out.
  Load(d, dmGammaVariate, {0, 2, 4, 6, 8}, {1, 5, 3, 4, 9});
  TCurveFitUnit u(&d);
  struct {
    // A time halfway between two samples goes to the later one: 1 gives index 2 and 5 gives index
    // 4. Times outside the data clamp to the first or last index.
    float t;
    int index;
  } cases[] = {{-1, 1}, {0, 1}, {0.9f, 1}, {1, 2}, {1.1f, 2}, {5, 4}, {8, 5}, {20, 5}};
  for (const auto &c : cases)
    EXPECT_EQ(u.findNearestIndex(c.t), c.index) << c.t;
  EXPECT_EQ(u.raw().peak, 5.0f);
  EXPECT_EQ(u.raw().peakIndex, 2);
  EXPECT_EQ(u.raw().timeOfPeak, 2.0f);
  // The first sample counts for half an interval and the others for a full one, without the last
  // sample: 1 + 10 + 6 + 8 = 25.
  EXPECT_FLOAT_EQ(u.raw().auc, 0.5f * 2 * 1 + 2 * 5 + 2 * 3 + 2 * 4);
}

TEST_F(CurveFitSetupTest, ExponentialAndFlipAngleStarts) {
  std::vector<float> te = {10, 20, 30, 40, 50, 60};
  std::vector<float> s = Exp(te, 1000, 0.025f);
  for (float &v : s)
    v += 30;
  // Mono-exponential with baseline: A from the middle echo's rate, C half the last.
  t2().bR2BaselineCorrect = true;
  {
    TDataModDomain d;
    Load(d, dmT2, te, s);
    TCurveFitUnit u(&d);
    // The baseline of 30 flattens the apparent decay, so the start is about 23.8 per second
    // against a true 25.
    const float h = std::log(s[0] / s[2]) / (0.03f - 0.01f);
    EXPECT_FLOAT_EQ(u.a()[2], h);
    EXPECT_FLOAT_EQ(u.a()[1], s[0] * std::exp(0.01f * h));
    EXPECT_FLOAT_EQ(u.a()[3], 0.5f * s.back());
    EXPECT_EQ(u.ia()[3], 1);
    EXPECT_EQ(u.ia()[4], 0);
  }
  // Bi-exponential: signals over the first, times from the first echo.
  t2().bBiExpFit = true;
  {
    // The baseline setting is still on here, but the bi-exponential choice decides the set-up.
    TDataModDomain d;
    Load(d, dmT2, te, s);
    TCurveFitUnit u(&d);
    EXPECT_FLOAT_EQ(u.y()[1], 1.0f);
    EXPECT_FLOAT_EQ(u.x()[1], 0.0f);
    const float h = -std::log(s[2] / s[0]) / 0.02f;
    EXPECT_FLOAT_EQ(u.a()[1], 0.5f);
    EXPECT_FLOAT_EQ(u.a()[2], 1.2f * h);
    EXPECT_FLOAT_EQ(u.a()[3], 0.2f * h);
  }
  // Flip angles: radians, TR held at the setting in seconds.
  t1().fFATR = 15;
  TDataModDomain d;
  std::vector<float> fa = {2, 5, 10, 15, 20, 30}, sig;
  for (float a : fa) {
    const float r = a * 0.017453292f, e = std::exp(-0.015f / 1.2f);
    sig.push_back(5000.0f * std::sin(r) * (1 - e) / (1 - std::cos(r) * e));
  }
  Load(d, dmT1MultiFlip, fa, sig);
  TCurveFitUnit u(&d);
  // Rate and TR enter the model only as a product, so fitting both would have no unique answer; TR
  // is held and must come back unchanged.
  EXPECT_EQ(u.ia()[3], 0);
  EXPECT_FLOAT_EQ(u.a()[3], 0.015f);
  ASSERT_TRUE(u.fitCurve());
  EXPECT_NEAR(u.a()[2], 1 / 1.2f, 2e-3);
  EXPECT_FLOAT_EQ(u.a()[3], 0.015f);
}

TEST_F(CurveFitSetupTest, WeightingModes) {
  std::vector<float> te = {10, 20, 40}, s = {800, 400, 200};
  struct Case {
    int mode;
    // Mode 1 divides the first signal by each signal (800 / 200 = 4) and mode 2 is its inverse.
    // Mode 3 uses the SDs.
    std::vector<float> sigma;
  } cases[] = {{0, {1, 1, 1}}, {1, {1, 2, 4}}, {2, {1, 0.5f, 0.25f}}, {3, {1, 12, 1}}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.mode);
    t2().iLSQWeighting = c.mode;
    TDataModDomain d;
    Load(d, dmT2, te, s);
    // The SDs are set after Load and before the unit reads them. In mode 3 an SD of 12 is scaled
    // by the first signal to 0.015, and the negative one falls back to 1.
    ys[1].sd = 12;
    ys[2].sd = -1;
    TCurveFitUnit u(&d);
    for (int i = 1; i <= 3; ++i)
      EXPECT_FLOAT_EQ(u.sigma()[i],
                      c.mode == 3 && i == 2 ? 12.0f / 800.0f : c.sigma[static_cast<size_t>(i - 1)]);
  }
}

} // namespace

namespace {

TEST_F(CurveFitSetupTest, RejectedFirstStepDoesNotEndTheFit) {
  // A fast decay on a high baseline: the start rate from the middle echo is a
  // third of the truth, and the first near-Gauss-Newton step overshoots.
  t2().bR2BaselineCorrect = true;
  std::vector<float> te, s;
  for (int i = 1; i <= 16; ++i) {
    te.push_back(10.0f * static_cast<float>(i));
    s.push_back(1000.0f * std::exp(-te.back() / 20.0f) + 300.0f);
  }
  TDataModDomain d;
  Load(d, dmT2, te, s);
  TCurveFitUnit u(&d);
  // The toolbox's first step from the unit's start is rejected: lambda rises.
  std::vector<float> a(u.a(), u.a() + 5);
  std::vector<int> ia(u.ia(), u.ia() + 5);
  utilities::FitMatrices m(4);
  // A negative lambda tells mrqmin to initialise itself before its first step.
  float chisq = 0, lambda = -1;
  auto step = [&] {
    MathUtils::mrqmin(const_cast<float *>(u.x()), const_cast<float *>(u.y()), const_cast<float *>(u.sigma()),
                      16, a.data(), ia.data(), 4, m.covar.get(), m.alpha.get(), &chisq, MathUtils::MonoExp,
                      &lambda, nullptr, nullptr, 0, 0);
  };
  step();
  const float afterFirst = lambda;
  // Lambda 0 is mrqmin's closing call. The value after the first step is saved beforehand because
  // this overwrites it.
  lambda = 0;
  step();
  ASSERT_GT(afterFirst, 0.0001f);
  ASSERT_TRUE(u.fitCurve()) << u.lastError();
  // More than two iterations show that the fit went on past the rejected step; it then reaches 1 /
  // 0.02 s = 50.
  EXPECT_GT(u.iterations(), 2);
  EXPECT_NEAR(u.a()[2], 50.0f, 0.05f);
  EXPECT_NEAR(u.a()[3], 300.0f, 0.5f);
}

} // namespace
