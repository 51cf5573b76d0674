// The Levenberg-Marquardt driver and its rows: where each stop rule ends an
// iteration, above all at a step rejected from a small lambda, and each
// row's fit of a curve whose parameters are known.

#include "utilities/math/MrqFit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using utilities::MrqFit;
using utilities::MrqIterate;
using utilities::MrqResult;
using utilities::MrqRule;
namespace rows = utilities::MrqRows;

namespace {

using End = MrqResult::End;

// A step as mrqmin takes it, from a script of outcomes: 'a' accepts (lambda
// a tenth, chi-square lowered by the given fall), 'r' rejects (lambda ten
// times, chi-square kept). The first call starts lambda at 1e-4.
struct ScriptedStep {
  std::string outcomes;
  std::vector<float> falls; // per accepted step
  size_t next = 0, accepted = 0;
  float chi = 100.0f;
  bool operator()(float &lambda, float &chisq) {
    if (lambda == 0.0f) {
      chisq = chi;
      return true;
    }
    if (lambda < 0.0f)
      lambda = 0.0001f;
    const char o = next < outcomes.size() ? outcomes[next] : 'r';
    ++next;
    if (o == 'a') {
      chi -= accepted < falls.size() ? falls[accepted] : 1.0f;
      ++accepted;
      lambda = static_cast<float>(lambda * 0.1);
    } else {
      lambda = static_cast<float>(lambda * 10.0);
    }
    chisq = chi;
    return true;
  }
};

} // namespace

// Two ways into a rejected step from a small lambda. After accepted steps
// (lambda 1e-6) the rows that let lambda grow a little stop at once; after
// a first rejection (lambda 1e-3, growing by 0.009) only a growth limit of
// 0.01 does. The rows that want an accepted step go on to one that gains
// less than the limit. When every step is rejected, every row stops at its
// lambda ceiling (past 1e10, at call 15) instead of letting lambda overflow.
TEST(MrqFit, ARejectedStepFromASmallLambdaEndsTheRowsThatLetLambdaGrow) {
  struct Case {
    const char *row;
    const MrqRule &rule;
    int afterAccepted; // calls: accepted, accepted, rejected, accepted (fall 0.005)
  } cases[] = {
      {"PixelFirstPass", rows::PixelFirstPass, 4},
      {"ResidueLeakage", rows::ResidueLeakage, 4},
      {"WindowGammaVariate", rows::WindowGammaVariate, 4},
      {"BolusArrivalBreak", rows::BolusArrivalBreak, 3},
      {"FirstPassGammaVariate", rows::FirstPassGammaVariate, 4},
      {"DCEConvolution", rows::DCEConvolution, 3},
      {"DiffusionDecay", rows::DiffusionDecay, 3},
      {"RelaxationFlipAngle", rows::RelaxationFlipAngle, 3},
      {"RelaxationRecovery", rows::RelaxationRecovery, 3},
      {"RegionCurveBolus", rows::RegionCurveBolus, 3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.row);
    MrqResult r = MrqIterate(c.rule, ScriptedStep{"aara", {10.0f, 5.0f, 0.005f}});
    EXPECT_EQ(r.calls, c.afterAccepted);
    EXPECT_EQ(r.end, End::Rule);
    EXPECT_TRUE(r.finished);
    EXPECT_EQ(r.chisq, c.afterAccepted == 3 ? 85.0f : 85.0f - 0.005f);
    r = MrqIterate(c.rule, ScriptedStep{"r", {}});
    EXPECT_EQ(r.calls, 15);
    EXPECT_EQ(r.end, End::Ceiling);
    EXPECT_TRUE(r.finished);
    EXPECT_EQ(r.chisq, 100.0f);
  }
}

namespace {

// A step that lowers the chi-square by 10 and raises lambda tenfold each
// call, failing at call failAt or at the finishing call.
struct FailingStep {
  int failAt;
  bool failFinish = false;
  int calls = 0;
  bool operator()(float &lambda, float &chisq) {
    if (lambda == 0.0f)
      return !failFinish;
    ++calls;
    lambda = lambda < 0 ? 0.0001f : static_cast<float>(lambda * 10.0);
    chisq = 1000.0f - 10.0f * calls;
    return calls != failAt;
  }
};

} // namespace

TEST(MrqFit, AFailingStepEndsTheIterationOrOnlyTheFinish) {
  MrqResult r = MrqIterate(rows::DiffusionDecay, FailingStep{3});
  EXPECT_EQ(r.end, End::Failed);
  EXPECT_FALSE(r.iterated);
  EXPECT_EQ(r.calls, 3);
  EXPECT_FLOAT_EQ(r.lambdaBefore, 0.001f);
  EXPECT_EQ(r.chisq, 970.0f);
  r = MrqIterate(rows::PixelFirstPass, FailingStep{1});
  EXPECT_EQ(r.calls, 1);
  EXPECT_FALSE(r.iterated);
  EXPECT_FLOAT_EQ(r.lambdaBefore, -1.0f);
  r = MrqIterate(rows::DCEConvolution, FailingStep{0, true});
  EXPECT_EQ(r.end, End::Ceiling);
  EXPECT_TRUE(r.iterated);
  EXPECT_FALSE(r.finished);
  // Lambda growing on every call reaches the ceiling long before call 101.
  r = MrqIterate(rows::BolusArrivalBreak, FailingStep{0});
  EXPECT_EQ(r.end, End::Ceiling);
  EXPECT_EQ(r.calls, 16);
  EXPECT_TRUE(r.finished);
}

namespace {

// A curve sampled from the row's own model at known parameters, fitted
// from a start off the answer and from the answer itself. On the answer
// every step is rejected, the first from lambda 1e-4 and the next from 1e-3,
// until the ceiling; off it, once the answer is found, the steps that follow
// are rejected from a lambda far below 0.001 unless an accepted one gains
// too little.
struct Curve {
  const char *row;
  const MrqRule &rule;
  MathUtils::ModelFunc model;
  std::vector<float> truth, start; // [0] unused
  std::vector<int> free;
  int n;
  float dx;
  End offEnd; // from the start
};

std::vector<float> Aif(int n) {
  std::vector<float> c(n + 1, 0.0f);
  for (int i = 1; i <= n; ++i) {
    const double t = i - 1.0;
    c[i] = static_cast<float>(t > 3 ? 5 * (t - 3) * std::exp(-(t - 3) / 2.5) : 0.0);
  }
  return c;
}

struct Data {
  std::vector<float> x, y, sig, aif;
  explicit Data(const Curve &c) : x(c.n + 1), y(c.n + 1), sig(c.n + 1, 1.0f) {
    if (c.model == MathUtils::PermConvFit)
      aif = Aif(c.n);
    for (int i = 1; i <= c.n; ++i)
      x[i] = (i - 1) * c.dx;
    std::vector<float> a = c.truth, dyda(a.size());
    for (int i = 1; i <= c.n; ++i) {
      // The fit context as mrqmin sets it for the convolution model.
      MathUtils::fitAuxCurve = aif.empty() ? nullptr : aif.data();
      MathUtils::fitAuxCount = c.n;
      MathUtils::fitAbscissae = x.data();
      MathUtils::fitPointIndex = i;
      c.model(x[i], a.data(), &y[i], dyda.data(), static_cast<int>(a.size()) - 1);
    }
  }
};

// clang-format off
const Curve kCurves[] = {
    // row, rule, model, truth, start, free, n, dx, end from the start.
    // The first start is accepted, then rejected from lambda 1e-5 at the second call (a growth
    // limit would end it there, at a chi-square of 263); it reaches the answer at the call limit.
    {"PixelFirstPass", rows::PixelFirstPass, MathUtils::GammaVarFit, {0, 2, 3, 0.8f, 40},
     {0, 1.6f, 2.6f, 0.7f, 30}, {0, 1, 1, 1, 1}, 40, 1.0f, End::CallLimit},
    {"PixelFirstPass (Gaussian)", rows::PixelFirstPass, MathUtils::GaussFit, {0, 80, 12, 0.25f},
     {0, 70, 11, 0.2f}, {0, 1, 1, 1}, 30, 1.0f, End::Rule},
    {"ResidueLeakage", rows::ResidueLeakage, MathUtils::MonoExpLeakage, {0, 0.2f, 0.1f},
     {0, 0.3f, 0.05f}, {0, 1, 1}, 30, 1.0f, End::Rule},
    {"WindowGammaVariate", rows::WindowGammaVariate, MathUtils::GammaVarFit, {0, 4, 2.5f, 0.5f, 20},
     {0, 4, 2.0f, 0.45f, 20}, {0, 0, 1, 1, 0}, 50, 1.0f, End::Rule},
    {"BolusArrivalBreak", rows::BolusArrivalBreak, MathUtils::QuadFit, {0, 10, 3, -0.05f, 8},
     {0, 9, 2, -0.03f, 8}, {0, 1, 1, 1, 0}, 20, 1.0f, End::Rule},
    {"FirstPassGammaVariate", rows::FirstPassGammaVariate, MathUtils::GammaVarFit, {0, 3, 2, 0.6f, 15},
     {0, 2.7f, 1.8f, 0.5f, 12}, {0, 1, 1, 1, 1}, 60, 1.5f, End::Rule},
    {"DCEConvolution", rows::DCEConvolution, MathUtils::PermConvFit, {0, 0.02f, 0.1f, 0.05f},
     {0, 0.01f, 0.05f, 0.02f}, {0, 1, 1, 1}, 60, 1.0f, End::Rule},
    {"DiffusionDecay", rows::DiffusionDecay, MathUtils::BiExp, {0, 0.1f, 0.02f, 0.001f},
     {0, 0.105f, 0.019f, 0.00105f}, {0, 1, 1, 1}, 8, 150.0f, End::Rule},
};
// clang-format on

MrqResult Fit(const Curve &c, Data &d, std::vector<float> &a) {
  std::vector<int> ia = c.free;
  const int ma = static_cast<int>(a.size()) - 1;
  utilities::FitMatrices m(ma);
  return MrqFit(c.rule,
                {d.x.data(), d.y.data(), d.sig.data(), c.n, a.data(), ia.data(), ma, c.model,
                 d.aif.empty() ? nullptr : d.aif.data(), c.n, c.dx},
                m);
}

} // namespace

TEST(MrqFit, EachRowFitsACurveOfKnownParameters) {
  for (const Curve &c : kCurves) {
    SCOPED_TRACE(c.row);
    Data d(c);
    std::vector<float> a = c.start;
    MrqResult r = Fit(c, d, a);
    EXPECT_TRUE(r.finished);
    EXPECT_EQ(r.end, c.offEnd);
    EXPECT_LT(r.chisq, 1e-5f);
    for (size_t k = 1; k < a.size(); ++k)
      EXPECT_NEAR(a[k], c.truth[k], 2e-3 * std::fabs(c.truth[k])) << k;

    a = c.truth;
    r = Fit(c, d, a);
    EXPECT_EQ(r.end, End::Ceiling);
    EXPECT_EQ(r.calls, 15);
    EXPECT_TRUE(r.finished);
    EXPECT_EQ(a, c.truth);
  }
}
