/*
 * Checks curve models and their helpers against central differences, hand-worked values and a
 * separate convolution reference, then runs the simplex minimiser on some of the cost functions. A
 * model call takes x and a parameter array and writes the value and one derivative per parameter.
 * Arrays are mostly 1-based: element 0 is filler, so a count is the vector's size minus one. The
 * convolution models also read a curve from static fit context in MathUtils, so their tests point
 * that context at local arrays before the first call. Those arrays must outlive the calls, and
 * amoeba replaces the context's curve pointer with its last argument.
 */
#include "utilities/math/MathUtils.h"
#include "utilities/math/tests/ExpConvolutionReference.h"
#include "utilities/math/tests/MathUtilsTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// One model with the parameters and the x at which its derivatives are compared. The leading 0 in
// a is the unused element, so {0, 2.0f, 0.8f, 0.3f} means three parameters.
struct ModelCase {
  const char *name;
  MathUtils::ModelFunc f;
  std::vector<float> a; // 1-based
  float x;
  // Indices count from 1, as in a. A listed derivative must be exactly 0 even if the value does
  // depend on that parameter.
  std::vector<int> skip = {}; // derivatives that are not partials (held)
};

// Evaluates only the value and throws the derivatives away. The parameters come in by value
// because the model takes a non-const pointer, so the caller's copy cannot change between the two
// sides of a difference.
double Value(MathUtils::ModelFunc f, std::vector<float> a, float x) {
  std::vector<float> d(a.size());
  float y = 0;
  f(x, a.data(), &y, d.data(), static_cast<int>(a.size()) - 1);
  return y;
}

} // namespace

TEST(MathUtilsModels, DerivativesAreThePartialsOfTheValue) {
  const std::vector<ModelCase> cases = {
      {"R1exp", MathUtils::R1exp, {0, 2.0f, 0.8f, 0.3f}, 1.5f},
      {"R1mod_exp", MathUtils::R1mod_exp, {0, 2.0f, 1.8f, 0.3f, 0.4f}, 1.0f},
      {"R1fromFAfit", MathUtils::R1fromFAfit, {0, 3.0f, 0.5f, 1.2f}, 0.6f, {3}},
      {"MonoExp", MathUtils::MonoExp, {0, 3.0f, 0.4f, 0.5f}, 2.0f},
      {"BiExp", MathUtils::BiExp, {0, 0.3f, 0.9f, 0.2f}, 1.7f},
      {"MonoExpLeakage", MathUtils::MonoExpLeakage, {0, 0.7f, 0.2f}, 1.3f},
      {"GaussFit", MathUtils::GaussFit, {0, 2.0f, 1.0f, 0.8f}, 1.6f},
      {"LorentzFit", MathUtils::LorentzFit, {0, 2.0f, 0.7f}, 1.1f},
      {"ResLeakFit before", MathUtils::ResLeakFit, {0, 2.0f, 0.7f, 0.5f, 0.1f, 3.0f}, 1.1f},
      {"ResLeakFit after", MathUtils::ResLeakFit, {0, 2.0f, 0.7f, 0.5f, 0.1f, 3.0f}, 4.5f},
      {"QuadFit", MathUtils::QuadFit, {0, 1.0f, 0.5f, 0.2f, 2.0f}, 3.5f},
      {"GammaVarFit", MathUtils::GammaVarFit, {0, 2.0f, 2.5f, 0.6f, 1.5f}, 5.0f},
      {"LeakageFit", MathUtils::LeakageFit, {0, 2.0f, 0.9f, 1.0f, 0.3f, 0.4f}, 3.0f},
  };
  for (const ModelCase &c : cases) {
    const int na = static_cast<int>(c.a.size()) - 1;
    std::vector<float> a = c.a, d(na + 1);
    float y;
    c.f(c.x, a.data(), &y, d.data(), na);
    EXPECT_NEAR(y, Value(c.f, c.a, c.x), 1e-6) << c.name;
    for (int k = 1; k <= na; ++k) {
      if (std::find(c.skip.begin(), c.skip.end(), k) != c.skip.end()) {
        EXPECT_EQ(d[k], 0.0f) << c.name << " " << k;
        continue;
      }
      // The step is one percent of the parameter but at least 0.01: 3.0 moves by 0.03, 0.3 by
      // 0.01. It is this coarse because the models return float, and a tiny step would drown in
      // rounding.
      const float h = 1e-2f * std::max(1.0f, std::fabs(c.a[k]));
      std::vector<float> up = c.a, down = c.a;
      up[k] += h;
      down[k] -= h;
      // Dividing by the distance between the stored floats, not by 2h, removes the rounding of
      // up[k] and down[k] from the quotient.
      const double numeric = (Value(c.f, up, c.x) - Value(c.f, down, c.x)) / (up[k] - down[k]);
      // The tolerance is absolute for slopes below 1 and relative above.
      EXPECT_NEAR(d[k], numeric, 2e-3 * std::max(1.0, std::fabs(numeric))) << c.name << " " << k;
    }
  }
}

TEST(MathUtilsModels, PiecewiseModelsBeforeTheirBreak) {
  // The -1 fill tells a derivative that was set to 0 from one that was never written. Element 0
  // has to stay -1, since the models write from index 1.
  std::vector<float> d(5, -1.0f);
  float y = -1;
  std::vector<float> g = Vec1({2.0f, 2.5f, 0.6f, 1.5f});
  MathUtils::GammaVarFit(1.0f, g.data(), &y, d.data(), 4);
  EXPECT_EQ(y, 0.0f);
  EXPECT_EQ(d, std::vector<float>({-1, 0, 0, 0, 0}));
  // At the onset only the scale derivative is left.
  MathUtils::GammaVarFit(2.0f, g.data(), &y, d.data(), 4);
  EXPECT_EQ(y, 0.0f);
  EXPECT_EQ(d[1], 0.0f);
  EXPECT_EQ(d[2], 0.0f);
  EXPECT_EQ(d[3], 0.0f);
  // x and the first parameter are both 2.0, so u is 0.02, and the factor 100.0 / 2.0 below is one
  // over that same 0.02. The expected entry is therefore a difference quotient over a one percent
  // step.
  const double u = 2.0 - 0.99 * 2.0;
  EXPECT_FLOAT_EQ(d[4], static_cast<float>(1.5 * std::exp(-0.6 * u) * std::pow(u, 2.5) * 100.0 / 2.0));
  std::vector<float> q = Vec1({1.5f, 0.5f, 0.2f, 2.0f});
  MathUtils::QuadFit(1.0f, q.data(), &y, d.data(), 4);
  // Before the break at 2.0 the model is just its first parameter, so that derivative is 1 and the
  // others are 0.
  EXPECT_EQ(y, 1.5f);
  EXPECT_EQ(d, std::vector<float>({-1, 1, 0, 0, 0}));
  std::vector<float> l = Vec1({2.0f, 0.9f, 1.0f, 0.3f, 0.4f}), d5(6, -1.0f);
  MathUtils::LeakageFit(0.5f, l.data(), &y, d5.data(), 5);
  EXPECT_EQ(y, 0.0f);
  EXPECT_EQ(d5, std::vector<float>({-1, 0, 0, 0, 0, 0}));
}

TEST(MathUtilsModels, DegeneratePointsOfTheRelaxationModels) {
  // R1mod_exp where 1 - a2 e^(-a3 x) vanishes: value and first derivative, then the abort.
  std::vector<float> a = Vec1({2.0f, 1.0f, 0.5f, 0.25f}), d(5, -1.0f);
  float y = -1;
  // With a2 = 1 and x = 0 the term is 1 - 1 * e^0 = 0. The outputs are inspected after the throw,
  // so the model has to store them before it raises.
  EXPECT_THROW(MathUtils::R1mod_exp(0.0f, a.data(), &y, d.data(), 4), plat::EAbort);
  EXPECT_EQ(y, 0.25f);
  EXPECT_EQ(d[1], 0.0f);
  // R1fromFAfit with a zero denominator leaves nothing undefined.
  std::vector<float> f = Vec1({3.0f, 0.5f, 0.0f}), df(4, -1.0f);
  y = -1;
  MathUtils::R1fromFAfit(0.0f, f.data(), &y, df.data(), 3);
  EXPECT_EQ(y, 0.0f);
  EXPECT_EQ(df, std::vector<float>({-1, 0, 0, 0}));
}

TEST(MathUtilsModels, ConvolutionModelReadsTheFitContext) {
  std::vector<float> s = Vec1({1, 2, 3, 4}), c = Vec1({1, 2, 3, 4});
  MathUtils::fitAbscissae = s.data();
  MathUtils::fitAuxCurve = c.data();
  MathUtils::fitAuxCount = 4;
  // The third auxiliary sample, c[3] = 3, is the one multiplied by a[3]. The index selects it
  // independently of x, which is why d[3] is 3 for both values of x below.
  MathUtils::fitPointIndex = 3;
  std::vector<float> a = Vec1({2.0f, 0.5f, 0.1f}), d(4, -1.0f);
  float y;
  // Up to the first sample time: only the current auxiliary sample counts.
  for (float x : {0.5f, 1.0f}) {
    MathUtils::PermConvFit(x, a.data(), &y, d.data(), 3);
    EXPECT_FLOAT_EQ(y, 0.1f * 3.0f);
    EXPECT_EQ(d[1], 0.0f);
    EXPECT_EQ(d[2], 0.0f);
    EXPECT_EQ(d[3], 3.0f);
  }
  // At x = 2: the curve rises from 1 to 2 over [1, 2]; with v = 2 - tau the
  // integral of (2 - v) e^(-v/2) over [0, 1], and by the rate minus that of
  // v (2 - v) e^(-v/2).
  MathUtils::PermConvFit(2.0f, a.data(), &y, d.data(), 3);
  // S is the integral and dS its derivative by the rate, with e = e^(-1/2). The pieces are the
  // integrals over [0, 1] of e^(-v/2), v e^(-v/2) and v^2 e^(-v/2): 2(1 - e), 4 - 6e and 16 - 26e.
  // That gives S of about 1.213 and dS of about -0.491, so y is about 2 * 1.213 + 0.3 = 2.726.
  const double e = std::exp(-0.5), S = 4 * (1 - e) - (4 - 6 * e), dS = -(2 * (4 - 6 * e) - (16 - 26 * e));
  EXPECT_FLOAT_EQ(d[1], static_cast<float>(S));
  EXPECT_FLOAT_EQ(d[2], static_cast<float>(2.0 * dS));
  EXPECT_FLOAT_EQ(y, static_cast<float>(2.0 * S + 0.3));
}

// The interval-by-interval integral against the ramp form, for even and
// uneven sampling, a curve that starts above 0, rates from 0 to fast
// exchange (and a negative one, which a fit may pass through), at the
// samples, between them and past the last.
TEST(MathUtilsModels, ConvolutionModelIsTheExactIntegralOfTheLinearCurve) {
  struct Sampling {
    const char *name;
    std::vector<double> s, c;
  };
  std::vector<Sampling> samplings;
  {
    // Sixty samples two units apart. The curve is 0 up to t = 12, so the first integrals are
    // exactly 0; then a peak decays onto a slowly saturating tail.
    Sampling even{"even", {}, {}};
    for (int i = 0; i < 60; ++i) {
      const double t = 2.0 * i, u = t - 12;
      even.s.push_back(t);
      even.c.push_back(u > 0 ? 6 * u / 4 * std::exp(-u / 4) + 0.5 * (1 - std::exp(-u / 30)) : 0.0);
    }
    samplings.push_back(even);
  }
  samplings.push_back(
      {"uneven", {3, 3.5, 5, 9, 9.25, 14, 20, 21, 40}, {0.2, 0.2, 4, 7.5, 6, 2, 1.5, 1.7, 0.4}});
  // At rate 0 the integral is the plain area under the curve. Closed forms divide by the rate, so
  // 0 and the tiny rates probe where such a formula breaks down or loses digits.
  const double rates[] = {0, 1e-7, 1e-4, 0.003, 0.05, 0.4, 3, -0.01};
  for (const Sampling &g : samplings) {
    const int m = static_cast<int>(g.s.size());
    std::vector<float> s(m + 1), c(m + 1);
    for (int i = 1; i <= m; ++i) {
      s[i] = static_cast<float>(g.s[i - 1]);
      c[i] = static_cast<float>(g.c[i - 1]);
    }
    // The reference sees exactly the samples the model does.
    const std::vector<double> rs(s.begin() + 1, s.end()), rc(c.begin() + 1, c.end());
    MathUtils::fitAbscissae = s.data();
    MathUtils::fitAuxCurve = c.data();
    MathUtils::fitAuxCount = m;
    // Evaluation points are each sample and, except after the last, a point 37 percent into the
    // next interval, so partly covered intervals are tested too.
    std::vector<double> xs;
    for (int i = 1; i <= m; ++i) {
      xs.push_back(s[i]);
      if (i < m)
        xs.push_back(s[i] + 0.37 * (s[i + 1] - s[i]));
    }
    for (double rate : rates) {
      std::vector<double> atSamples(m + 1);
      MathUtils::ExpConvolutionAtSamples(s.data(), c.data(), m, rate, atSamples.data());
      for (double x : xs) {
        SCOPED_TRACE(testing::Message() << g.name << " rate " << rate << " x " << x);
        const long double want = expconv_reference::Convolution(rs, rc, x, rate);
        // The floor keeps the step above zero: rate 0 uses 1e-9, rate 3 uses 3e-6. Steps this
        // small need the long double reference, because the two integrals agree in most of their
        // digits.
        const long double h = 1e-6L * std::max(std::fabs(rate), 1e-3);
        const long double slope = (expconv_reference::Convolution(rs, rc, x, rate + static_cast<double>(h)) -
                                   expconv_reference::Convolution(rs, rc, x, rate - static_cast<double>(h))) /
                                  (2 * h);
        // Held at 2 while x varies, so the pointwise term stays 0.25 * c[2] and everything else in
        // y comes from the integral.
        MathUtils::fitPointIndex = 2;
        std::vector<float> a = Vec1({1.5f, static_cast<float>(rate), 0.25f}), d(4, -1.0f);
        float y;
        MathUtils::PermConvFit(static_cast<float>(x), a.data(), &y, d.data(), 3);
        // The model takes the rate as a float; so does the reference here.
        const long double w = expconv_reference::Convolution(rs, rc, x, a[2]);
        // d[1] is the bare integral, without the scale 1.5. The 1e-30 leaves room where the
        // expected value is 0 and a relative tolerance alone would be 0.
        EXPECT_NEAR(d[1], static_cast<double>(w), 1e-5 * std::fabs(static_cast<double>(w)) + 1e-30);
        EXPECT_NEAR(y, static_cast<double>(1.5L * w + 0.25L * c[2]),
                    1e-5 * std::fabs(static_cast<double>(1.5L * w + 0.25L * c[2])));
        EXPECT_NEAR(d[2], static_cast<double>(1.5L * slope),
                    1e-5 * std::fabs(static_cast<double>(1.5L * slope)) + 1e-30);
        EXPECT_EQ(d[3], c[2]);
        double dRate = 0;
        // Here the rate stays a double, so the result is held to 1e-12 against the reference, not
        // the 1e-5 allowed for the float model.
        const double v = MathUtils::ExpConvolution(s.data(), c.data(), m, x, rate, &dRate);
        EXPECT_NEAR(v, static_cast<double>(want), 1e-12 * std::fabs(static_cast<double>(want)) + 1e-30);
        EXPECT_NEAR(dRate, static_cast<double>(slope), 1e-7 * std::fabs(static_cast<double>(slope)) + 1e-30);
      }
      // The call that fills all samples at once must agree with separate evaluations at each
      // sample.
      for (int i = 1; i <= m; ++i)
        EXPECT_NEAR(atSamples[i], MathUtils::ExpConvolution(s.data(), c.data(), m, s[i], rate),
                    1e-12 * std::fabs(atSamples[i]) + 1e-30)
            << g.name << " rate " << rate << " sample " << i;
      // Past the last sample the curve counts as 0: the integral only decays.
      const double past = s[m] + 7.5;
      // Nothing is added after s[m], so the last value is only multiplied by e^(-7.5 rate). That
      // factor is 1 at rate 0 and about 1.08 at rate -0.01, where the integral grows.
      EXPECT_NEAR(MathUtils::ExpConvolution(s.data(), c.data(), m, past, rate),
                  atSamples[m] * std::exp(-rate * 7.5), 1e-12 * std::fabs(atSamples[m]));
    }
  }
}

TEST(MathUtilsModels, BasisFunctions) {
  float p[5];
  MathUtils::Polygon(2.0f, p, 4);
  // The powers of x start at p[1]; p[0] is never initialised and is kept out of the comparison.
  EXPECT_EQ(std::vector<float>(p + 1, p + 5), std::vector<float>({1, 2, 4, 8}));
  std::vector<float> input = {1, 2, 3, 4};
  float af[3];
  MathUtils::LeakageCorr(0.5f, input.data(), 3, af);
  EXPECT_EQ(af[1], 3.0f);
  // The bracket is the trapezoid sum of the first three inputs: 0.5 * 1 + 2 + 0.5 * 3 = 4. With
  // the interval 0.5 and the sign this gives -2; the fourth input does not count.
  EXPECT_FLOAT_EQ(af[2], -0.5f * (0.5f + 2.0f + 1.5f));
}

TEST(MathUtilsModels, SimplexCosts) {
  std::vector<float> x = Vec1({0, 1, 2, 3}), y(5);
  for (int i = 1; i <= 4; ++i)
    y[i] = static_cast<float>(0.5 + 2.0 * std::exp(-0.3 * x[i]));
  std::vector<float> p = Vec1({2.0f, 0.3f, 0.5f});
  EXPECT_NEAR(MathUtils::R2exp_simplex(p.data(), x.data(), y.data(), 4), 0.0f, 1e-10);
  p[3] = 1.5f;
  // Raising the offset from 0.5 to 1.5 leaves a residual of 1 at each of the four points, so the
  // sum of squares is 4.
  EXPECT_NEAR(MathUtils::R2exp_simplex(p.data(), x.data(), y.data(), 4), 4.0f, 1e-5);

  std::vector<float> lp = Vec1({1.0f, 0.5f, 0.5f, 0.0f});
  // The second and third parameters are equal, and the model divides by their difference.
  EXPECT_THROW(MathUtils::LeakageFit_simplex(lp.data(), x.data(), y.data(), 4), plat::EAbort);
  lp = Vec1({1.0f, 0.5f, 0.2f, 1.5f});
  std::vector<float> zero(5, 0.0f);
  double expect = 0;
  for (int i = 1; i <= 4; ++i) {
    const double t = x[i] - 1.5;
    // The factor is 1 / (0.5 - 0.2). Only x = 2 and x = 3 lie past the delay of 1.5, and with
    // measured values of 0 the cost is the sum of the squared model, about 0.977.
    const double f = t >= 0 ? 1.0 / 0.3 * (std::exp(-0.2 * t) - std::exp(-0.5 * t)) : 0.0;
    expect += f * f;
  }
  EXPECT_FLOAT_EQ(MathUtils::LeakageFit_simplex(lp.data(), x.data(), zero.data(), 4),
                  static_cast<float>(expect));

  // Discrete convolution of the context curve with a delayed exponential.
  std::vector<float> c = Vec1({1, 2, 0, 0});
  MathUtils::fitAuxCurve = c.data();
  std::vector<float> pp = Vec1({2.0f, 1.0f, 0.5f});
  // The responses at lags 1, 2 and 3 for rate 1 and delay 0.5. Lag 0 falls before the delay and
  // adds nothing, so m[1] is 0 and m[3] combines 1 * h3 with 2 * h2.
  const double h2 = std::exp(-0.5), h3 = std::exp(-1.5), h4 = std::exp(-2.5);
  const double m[5] = {0, 0, 2 * (1 * h2), 2 * (1 * h3 + 2 * h2), 2 * (1 * h4 + 2 * h3)};
  double cost = 0;
  for (int i = 1; i <= 4; ++i)
    cost += m[i] * m[i];
  EXPECT_FLOAT_EQ(MathUtils::PermConvFit_simplex(pp.data(), x.data(), zero.data(), 4),
                  static_cast<float>(cost));
}

namespace {
// Restless returns a larger number on each call, so the costs at the corners of the simplex never
// draw together. The counter must be reset before a run.
thread_local int gCalls = 0;
float Restless(float *, float *, float *, int) { return static_cast<float>(++gCalls); }
// Smallest at (1, -2), where it is 3. It ignores the data arrays, so the x, y and count passed
// with it do not matter.
float Bowl(float *p, float *, float *, int) {
  return (p[1] - 1.0f) * (p[1] - 1.0f) + 2.0f * (p[2] + 2.0f) * (p[2] + 2.0f) + 3.0f;
}
} // namespace

TEST(MathUtilsModels, DownhillSimplex) {
  std::vector<float> x(21), y(21);
  for (int i = 1; i <= 20; ++i) {
    x[i] = static_cast<float>(i - 1);
    y[i] = static_cast<float>(0.5 + 2.0 * std::exp(-0.3 * x[i]));
  }
  std::vector<float> p = Vec1({1.5f, 0.4f, 0.3f});
  int nfunk = -1;
  float aux = 0;
  // The starting cost is taken first because amoeba overwrites p with the point it settles on.
  const float start = MathUtils::R2exp_simplex(p.data(), x.data(), y.data(), 20);
  MathUtils::amoeba(x.data(), y.data(), p.data(), 3, MathUtils::R2exp_simplex, &nfunk, 20, &aux);
  EXPECT_EQ(MathUtils::fitAuxCurve, &aux);
  // Three coordinates give a nearly flat start simplex, which settles on the
  // best point of its plane rather than the minimum.
  EXPECT_LT(MathUtils::R2exp_simplex(p.data(), x.data(), y.data(), 20), 0.1f * start);
  EXPECT_GT(nfunk, 0);

  p = Vec1({3.0f, 1.0f});
  MathUtils::amoeba(x.data(), y.data(), p.data(), 2, Bowl, &nfunk, 6, nullptr);
  EXPECT_NEAR(p[1], 1.0f, 1e-2);
  EXPECT_NEAR(p[2], -2.0f, 1e-2);

  // A zero start gives a simplex of one point: it stops at once.
  p = Vec1({0, 0, 0});
  MathUtils::amoeba(x.data(), y.data(), p.data(), 3, MathUtils::R2exp_simplex, &nfunk, 6, nullptr);
  EXPECT_EQ(nfunk, 0);
  EXPECT_EQ(p, Vec1({0, 0, 0}));

  // A cost that never settles ends at 5000 evaluations.
  p = Vec1({1, 1});
  gCalls = 0;
  EXPECT_THROW(MathUtils::amoeba(x.data(), y.data(), p.data(), 2, Restless, &nfunk, 6, nullptr),
               plat::EAbort);
  // The count is read after the throw, so amoeba must keep it current through the pointer. The
  // limit is tested as a lower bound, so the count may end somewhat above 5000.
  EXPECT_GE(nfunk, 5000);
  // So does a cost that raises an error.
  std::vector<float> lp = Vec1({1.0f, 0.5f, 0.5f, 0.0f});
  EXPECT_THROW(
      MathUtils::amoeba(x.data(), y.data(), lp.data(), 4, MathUtils::LeakageFit_simplex, &nfunk, 6, nullptr),
      plat::EAbort);
}
