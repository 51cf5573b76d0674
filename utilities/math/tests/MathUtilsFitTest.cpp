/*
 * Checks the fitting routines by building noise-free data from known parameters, starting
 * elsewhere and asking for those parameters back. Arrays are 1-based: slot 0 is a filler, and the
 * count passed along is the number of real elements. An mrqmin fit is a sequence of calls steered
 * by lambda: negative starts it, positive tries one more step, and 0 finishes it and releases the
 * state kept between calls. The tests that start such a fit therefore end it with a zero-lambda
 * call or expect an exception that drops the state. Models written as plain callbacks get extra
 * input through the MathUtils fit context or, here, a thread-local offset.
 */
#include "utilities/math/MathUtils.h"
#include "utilities/math/tests/MathUtilsTestSupport.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <thread>
#include <vector>

namespace {

// Runs a whole Levenberg-Marquardt fit as the callers do; returns the
// final chi-square.
float RunFit(std::vector<float> &x, std::vector<float> &y, std::vector<float> &a, std::vector<int> &ia,
             MathUtils::ModelFunc model, float *aux = nullptr, int auxCount = 0, int maxCalls = 200) {
  // Slot 0 of both vectors is unused, so the counts are one less than the sizes: a = {0, 5, 0.3,
  // 1} gives ma = 3.
  const int ma = static_cast<int>(a.size()) - 1, n = static_cast<int>(x.size()) - 1;
  std::vector<float> sig(n + 1, 1.0f);
  Mat<float> covar(ma, ma), alpha(ma, ma);
  float chisq = 0, lambda = -1;
  float reference = 0;
  for (int call = 0; call < maxCalls; ++call) {
    MathUtils::mrqmin(x.data(), y.data(), sig.data(), n, a.data(), ia.data(), ma, covar.m, alpha.m, &chisq,
                      model, &lambda, nullptr, aux, auxCount, 0.0f);
    // An unchanged chi-square is no proof of convergence, since a single rejected step also hands
    // back the remembered value. The lambda condition asks for a run of rejections as well: from
    // 0.0001, growing tenfold each time, it takes seven or eight in a row to pass 1000.
    if (call > 0 && std::fabs(reference - chisq) < 1e-12f && lambda > 1e3f)
      break;
    reference = chisq;
  }
  // The finishing call must get the same arrays as the steps before it; it fills covar and frees
  // the state, so that the next fit starts afresh.
  lambda = 0;
  MathUtils::mrqmin(x.data(), y.data(), sig.data(), n, a.data(), ia.data(), ma, covar.m, alpha.m, &chisq,
                    model, &lambda, nullptr, aux, auxCount, 0.0f);
  return chisq;
}

// Fills y with the model's own values, so the parameters passed in are an exact solution. The
// vector a is taken by value because the model wants a mutable pointer; d merely receives the
// derivatives and is dropped.
void Model(MathUtils::ModelFunc f, const std::vector<float> &x, std::vector<float> a, std::vector<float> &y) {
  std::vector<float> d(a.size());
  y.assign(x.size(), 0.0f);
  for (size_t i = 1; i < x.size(); ++i) {
    // Keeps the context in step with x[i], for a model that looks up its position there instead of
    // working from x alone.
    MathUtils::fitPointIndex = static_cast<int>(i);
    f(x[i], a.data(), &y[i], d.data(), static_cast<int>(a.size()) - 1);
  }
}

// y = a1 x + a2 + gOffset: a linear model whose data can be spoilt.
thread_local float gOffset = 0.0f;
// The offset is no parameter and does not show in the derivatives. Changing it between two calls
// makes the next trial worse without the fit having any means to correct it.
void Line(float x, float *a, float *y, float *d, int) {
  *y = a[1] * x + a[2] + gOffset;
  d[1] = x;
  d[2] = 1.0f;
}
// Reports a zero derivative, so the 1 by 1 curvature matrix is 0. Scaling its diagonal by 1 +
// lambda leaves it 0, and the step cannot be solved for.
void Flat(float, float *a, float *y, float *d, int) {
  *y = a[1];
  d[1] = 0.0f;
}
// The derivative is x times the value, so it vanishes quickly for negative a[1]; a fit started
// there sees a tiny curvature and takes a huge first step.
void Growth(float x, float *a, float *y, float *d, int) {
  *y = std::exp(a[1] * x);
  d[1] = x * *y;
}
// With a[1] = 1e30 and x = 1 the product is 1e60, far beyond the float maximum of about 3.4e38.
void Overflowing(float x, float *a, float *y, float *d, int) {
  *y = a[1] * x * 1e30f;
  d[1] = x * 1e30f;
}

} // namespace

TEST(MathUtilsFit, MrqminRecoversAMonoExponential) {
  std::vector<float> x(41);
  // Forty samples from 0 to 19.5 in steps of 0.5.
  for (int i = 1; i <= 40; ++i)
    x[i] = 0.5f * (i - 1);
  std::vector<float> y;
  Model(MathUtils::MonoExp, x, {0, 5.0f, 0.3f, 1.0f}, y);
  std::vector<float> a = {0, 4.0f, 0.2f, 0.5f};
  std::vector<int> ia = {0, 1, 1, 1};
  const float chisq = RunFit(x, y, a, ia, MathUtils::MonoExp);
  EXPECT_NEAR(a[1], 5.0f, 1e-4);
  EXPECT_NEAR(a[2], 0.3f, 1e-4);
  EXPECT_NEAR(a[3], 1.0f, 1e-4);
  EXPECT_LT(chisq, 1e-8);
}

TEST(MathUtilsFit, MrqminStepProtocol) {
  std::vector<float> x = Vec1({0, 1, 2, 3}), y = Vec1({0, 2, 4, 6}), sig = Vec1({1, 1, 1, 1});
  std::vector<int> ia = {0, 1, 1};
  Mat<float> covar(2, 2), alpha(2, 2);
  float chisq = -1, rchisq = -1;

  // An accepted first step: lambda starts at 0.0001 and shrinks tenfold.
  {
    std::vector<float> a = Vec1({1, 0});
    float lambda = -1;
    MathUtils::mrqmin(x.data(), y.data(), sig.data(), 4, a.data(), ia.data(), 2, covar.m, alpha.m, &chisq,
                      Line, &lambda, &rchisq, nullptr, 0, 0);
    // The expected value repeats the mixed float and double arithmetic with one final rounding to
    // float; writing 0.00001f instead could differ in the last bit and fail the exact comparison.
    EXPECT_EQ(lambda, static_cast<float>(0.0001f * 0.1));
    // The model is linear in its parameters, so one step with a damping of only 0.0001 lands
    // almost on the slope of 2.
    EXPECT_NEAR(a[1], 2.0f, 1e-3);
    lambda = 0;
    MathUtils::mrqmin(x.data(), y.data(), sig.data(), 4, a.data(), ia.data(), 2, covar.m, alpha.m, &chisq,
                      Line, &lambda, &rchisq, nullptr, 0, 0);
  }
  // From the exact answer no step is better: rejected, lambda grows tenfold;
  // a spoilt trial restores the remembered chi-squares.
  {
    // The data are y = 2x, so this start has chi-square 0. The trial also gives 0, which is not
    // smaller, and counts as a rejection.
    std::vector<float> a = Vec1({2, 0});
    float lambda = -1;
    MathUtils::mrqmin(x.data(), y.data(), sig.data(), 4, a.data(), ia.data(), 2, covar.m, alpha.m, &chisq,
                      Line, &lambda, &rchisq, nullptr, 0, 0);
    const float grown = static_cast<float>(0.0001f * 10.0);
    EXPECT_EQ(lambda, grown);
    EXPECT_EQ(chisq, 0.0f);
    // Shifts the four model values by 1, so the trial's chi-square would be 4 instead of 0. The
    // checks below show that neither that figure nor the trial parameters reach the caller.
    gOffset = 1.0f;
    MathUtils::mrqmin(x.data(), y.data(), sig.data(), 4, a.data(), ia.data(), 2, covar.m, alpha.m, &chisq,
                      Line, &lambda, &rchisq, nullptr, 0, 0);
    gOffset = 0.0f;
    EXPECT_EQ(lambda, static_cast<float>(grown * 10.0));
    EXPECT_EQ(chisq, 0.0f);
    EXPECT_EQ(rchisq, 0.0f);
    EXPECT_EQ(a[1], 2.0f);
    EXPECT_EQ(a[2], 0.0f);
    lambda = 0;
    MathUtils::mrqmin(x.data(), y.data(), sig.data(), 4, a.data(), ia.data(), 2, covar.m, alpha.m, &chisq,
                      Line, &lambda, &rchisq, nullptr, 0, 0);
  }
  // A trial step so long that the model overflows is rejected like a worse
  // one, and the fit goes on to the answer with shorter steps.
  {
    // The data are 1 throughout, so the answer is a = 0. At a = -5 the gradient is about 0.00678
    // and the curvature about 0.0000454, a step of roughly 149. The trial near a = 144 overflows
    // already at x = 1, since a float exponential ends near 88.7.
    std::vector<float> gx = Vec1({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), gy(11, 1.0f), gsig(11, 1.0f);
    std::vector<float> a = Vec1({-5});
    std::vector<int> one = {0, 1};
    Mat<float> c1(1, 1), a1(1, 1);
    float lambda = -1, start = 0;
    // Starts from clear flags, so that the overflow check after the call speaks of this call
    // alone.
    std::feclearexcept(FE_ALL_EXCEPT);
    ASSERT_NO_THROW(MathUtils::mrqmin(gx.data(), gy.data(), gsig.data(), 10, a.data(), one.data(), 1, c1.m,
                                      a1.m, &start, Growth, &lambda, nullptr, nullptr, 0, 0));
    EXPECT_EQ(lambda, static_cast<float>(0.0001f * 10.0));
    EXPECT_EQ(a[1], -5.0f);
    EXPECT_FALSE(std::fetestexcept(FE_OVERFLOW));
    // The bound of 60 calls turns a fit that stalls into a failed comparison below instead of an
    // endless loop.
    for (int call = 0; call < 60 && std::fabs(a[1]) > 1e-4f; ++call)
      ASSERT_NO_THROW(MathUtils::mrqmin(gx.data(), gy.data(), gsig.data(), 10, a.data(), one.data(), 1, c1.m,
                                        a1.m, &chisq, Growth, &lambda, nullptr, nullptr, 0, 0));
    EXPECT_NEAR(a[1], 0.0f, 1e-4);
    lambda = 0;
    MathUtils::mrqmin(gx.data(), gy.data(), gsig.data(), 10, a.data(), one.data(), 1, c1.m, a1.m, &chisq,
                      Growth, &lambda, nullptr, nullptr, 0, 0);
  }
}

TEST(MathUtilsFit, MrqminFinishingCallSpreadsTheCovarianceOnly) {
  std::vector<float> x = Vec1({0, 1, 2, 3}), y = Vec1({1, 3, 5, 7}), sig = Vec1({1, 1, 1, 1});
  std::vector<float> a = Vec1({2, 0.5f});
  std::vector<int> ia = {0, 0, 1}; // the slope is held, the offset fitted
  Mat<float> covar(2, 2), alpha(2, 2);
  // A marker outside the fitted block: with one free parameter just alpha[1][1] is in use, and the
  // 99 must still be there at the end.
  alpha[2][2] = 99.0f;
  float chisq, lambda = -1;
  MathUtils::mrqmin(x.data(), y.data(), sig.data(), 4, a.data(), ia.data(), 2, covar.m, alpha.m, &chisq, Line,
                    &lambda, nullptr, nullptr, 0, 0);
  lambda = 0;
  MathUtils::mrqmin(x.data(), y.data(), sig.data(), 4, a.data(), ia.data(), 2, covar.m, alpha.m, &chisq, Line,
                    &lambda, nullptr, nullptr, 0, 0);
  EXPECT_NEAR(a[2], 1.0f, 1e-4);
  // The offset's derivative is 1 at four points with unit sigma, so the curvature is 4 and the
  // variance 1/4. The finishing call moves it from position 1,1 of the packed block to 2,2, the
  // offset's own place.
  EXPECT_FLOAT_EQ(covar[2][2], 0.25f);
  // A held parameter has no uncertainty, so its row and column are zeroed, including the place the
  // packed value came from.
  EXPECT_EQ(covar[1][1], 0.0f);
  EXPECT_EQ(covar[1][2], 0.0f);
  EXPECT_EQ(covar[2][1], 0.0f);
  EXPECT_FLOAT_EQ(alpha[1][1], 4.0f); // still in the layout of the fitted block
  EXPECT_EQ(alpha[2][2], 99.0f);
  // The state is released: a further call sets the context and nothing else.
  std::vector<float> before = a;
  float aux = 0;
  covar[1][1] = 42.0f;
  // A positive lambda asks for a further step, but no fit is open. The odd values put into covar,
  // lambda and chisq reveal a write to them.
  lambda = 0.5f;
  chisq = -3;
  MathUtils::mrqmin(x.data(), y.data(), sig.data(), 4, a.data(), ia.data(), 2, covar.m, alpha.m, &chisq, Line,
                    &lambda, nullptr, &aux, 17, 2.5f);
  EXPECT_EQ(a, before);
  EXPECT_EQ(lambda, 0.5f);
  EXPECT_EQ(chisq, -3.0f);
  EXPECT_EQ(covar[1][1], 42.0f);
  // The context holds the caller's pointers, not copies, so the arrays must outlive the use a
  // model makes of them.
  EXPECT_EQ(MathUtils::fitAuxCurve, &aux);
  EXPECT_EQ(MathUtils::fitAuxCount, 17);
  EXPECT_EQ(MathUtils::fitAuxScalar, 2.5f);
  EXPECT_EQ(MathUtils::fitAbscissae, x.data());
}

TEST(MathUtilsFit, SingularOrFaultingFitsEndInTheSilentAbort) {
  std::vector<float> x = Vec1({1, 2, 3}), y = Vec1({1, 2, 3}), sig = Vec1({1, 1, 1});
  std::vector<float> a = Vec1({1});
  std::vector<int> ia = {0, 1};
  Mat<float> covar(1, 1), alpha(1, 1);
  float chisq, lambda = -1;
  EXPECT_THROW(MathUtils::mrqmin(x.data(), y.data(), sig.data(), 3, a.data(), ia.data(), 1, covar.m, alpha.m,
                                 &chisq, Flat, &lambda, nullptr, nullptr, 0, 0),
               plat::EAbort);
  // The state went with it.
  lambda = 1.0f;
  // Had the state survived the exception, a positive lambda would have tried another step on the
  // same singular matrix. The call returns quietly and lambda keeps its 1.
  EXPECT_NO_THROW(MathUtils::mrqmin(x.data(), y.data(), sig.data(), 3, a.data(), ia.data(), 1, covar.m,
                                    alpha.m, &chisq, Flat, &lambda, nullptr, nullptr, 0, 0));
  EXPECT_EQ(lambda, 1.0f);
  // An overflow in the model is treated as the fault it is; the caller's
  // floating-point flags survive.
  a[1] = 1e30f;
  lambda = -1;
  std::feclearexcept(FE_ALL_EXCEPT);
  // Stands for a flag the caller had raised beforehand. After the abort it must still be set,
  // while the overflow from inside the fit must not show.
  std::feraiseexcept(FE_UNDERFLOW);
  EXPECT_THROW(MathUtils::mrqmin(x.data(), y.data(), sig.data(), 3, a.data(), ia.data(), 1, covar.m, alpha.m,
                                 &chisq, Overflowing, &lambda, nullptr, nullptr, 0, 0),
               plat::EAbort);
  EXPECT_TRUE(std::fetestexcept(FE_UNDERFLOW));
  EXPECT_FALSE(std::fetestexcept(FE_OVERFLOW));
  // The flags belong to the thread, so they are cleared to keep them out of tests that run later.
  std::feclearexcept(FE_ALL_EXCEPT);
}

TEST(MathUtilsFit, MrqcofLeavesZeroDataOutOfTheRelativeChiSquare) {
  std::vector<float> x = Vec1({0, 1, 2}), y = Vec1({0, 2, 4}), sig = Vec1({1, 1, 1});
  std::vector<float> a = Vec1({1, 1});
  std::vector<int> ia = {0, 1, 1};
  Mat<float> alpha(2, 2);
  std::vector<float> beta(3);
  float chisq, rchisq;
  MathUtils::mrqcof(x.data(), y.data(), sig.data(), 3, a.data(), ia.data(), 2, alpha.m, beta.data(), &chisq,
                    &rchisq, Line);
  // Residuals -1, 0, 1; the first point has y = 0.
  EXPECT_FLOAT_EQ(chisq, 2.0f);
  // The middle point has no residual and the last contributes (1/4) squared = 1/16. The first
  // would divide -1 by 0, so it counts in chisq but not here.
  EXPECT_FLOAT_EQ(rchisq, 1.0f / 16.0f);
  // The sum of x times 1 over the points is 0 + 1 + 2 = 3, and it must appear in both triangles.
  EXPECT_FLOAT_EQ(alpha[1][2], 3.0f);
  EXPECT_FLOAT_EQ(alpha[2][1], 3.0f);
  // Residual times x, summed: -1 * 0 + 0 * 1 + 1 * 2 = 2, with the residual taken as data minus
  // model.
  EXPECT_FLOAT_EQ(beta[1], 2.0f);
}

TEST(MathUtilsFit, FitsOnTwoThreadsGiveTheSingleThreadResults) {
  // The convolution model reads its input curve from the fit context.
  auto job = [](float scale, std::vector<float> &out) {
    const int n = 30;
    std::vector<float> x(n + 1), aux(n + 1);
    for (int i = 1; i <= n; ++i) {
      x[i] = static_cast<float>(i);
      aux[i] = scale * static_cast<float>(std::exp(-0.1 * i) * i);
    }
    std::vector<float> y, a;
    // Model calls the callback directly, without mrqmin to set the context, so it has to be filled
    // in first on the thread that runs the job.
    MathUtils::fitAbscissae = x.data();
    MathUtils::fitAuxCurve = aux.data();
    MathUtils::fitAuxCount = n;
    Model(MathUtils::PermConvFit, x, {0, 0.3f, 0.2f, 0.1f}, y);
    // The repeats give two threads time to overlap. Each starts from the same guess, so the last
    // result equals that of a single run unless something leaked across.
    for (int rep = 0; rep < 20; ++rep) {
      a = {0, 0.2f, 0.3f, 0.0f};
      std::vector<int> ia = {0, 1, 1, 1};
      RunFit(x, y, a, ia, MathUtils::PermConvFit, aux.data(), n, 30);
    }
    out = a;
  };
  std::vector<float> one, two, alone1, alone2;
  // The reference results are computed one after the other on the main thread before the others
  // start.
  job(1.0f, alone1);
  job(2.0f, alone2);
  std::thread t1(job, 1.0f, std::ref(one)), t2(job, 2.0f, std::ref(two));
  t1.join();
  t2.join();
  // Exact equality is intended: context or fit state shared between the threads would mix the two
  // curves and alter at least the last bits. The later check against 0.3 rules out results that
  // agree but are wrong.
  EXPECT_EQ(one, alone1);
  EXPECT_EQ(two, alone2);
  EXPECT_NEAR(one[1], 0.3f, 1e-3);
}

TEST(MathUtilsFit, GaussJordanInvertsAndSolves) {
  // The right-hand sides are the row sums 3, 5 and 5, so the solution is 1 in each place. The copy
  // is needed because gaussj overwrites the matrix with its inverse and b with the solution.
  Mat<float> a(3, 3, {2, 1, 0, 1, 3, 1, 0, 1, 4}), orig(3, 3, {2, 1, 0, 1, 3, 1, 0, 1, 4}),
      b(3, 1, {3, 5, 5});
  MathUtils::gaussj(a.m, 3, b.m, 1);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_NEAR(b[i][1], 1.0f, 1e-6);
    for (int j = 1; j <= 3; ++j) {
      double sum = 0;
      for (int k = 1; k <= 3; ++k)
        sum += orig[i][k] * a[k][j];
      EXPECT_NEAR(sum, i == j ? 1.0 : 0.0, 1e-6);
    }
  }
  // The second row is twice the first. In such small whole numbers elimination leaves an exact 0
  // as the pivot, so the singularity is detected.
  Mat<float> s(2, 2, {1, 2, 2, 4}), r(2, 1, {1, 1});
  EXPECT_THROW(MathUtils::gaussj(s.m, 2, r.m, 1), plat::EAbort);
}

TEST(MathUtilsFit, LinearLeastSquaresByNormalEquations) {
  std::vector<float> x(11), y(11), sig(11, 1.0f);
  for (int i = 1; i <= 10; ++i) {
    x[i] = 0.5f * i;
    y[i] = 1.0f + 2.0f * x[i] + 3.0f * x[i] * x[i];
  }
  Mat<float> covar(3, 3);
  std::vector<float> a = Vec1({0, 0, 0});
  std::vector<int> ia = {0, 1, 1, 1};
  float chisq = -1;
  MathUtils::lfit(x.data(), y.data(), sig.data(), 10, a.data(), ia.data(), 3, covar.m, &chisq,
                  MathUtils::Polygon);
  // The tolerances are loose because normal equations square the condition number of the problem,
  // which costs digits in single precision.
  EXPECT_NEAR(a[1], 1.0f, 1e-2);
  EXPECT_NEAR(a[2], 2.0f, 1e-2);
  EXPECT_NEAR(a[3], 3.0f, 1e-3);
  EXPECT_LT(chisq, 1e-3);
  // A held parameter keeps its value and is taken off the data.
  a = Vec1({0, 2, 0});
  // With 2x taken off the data, 1 + 3x squared is left for the two free parameters, which allows
  // tighter tolerances than the full fit.
  ia = {0, 1, 0, 1};
  MathUtils::lfit(x.data(), y.data(), sig.data(), 10, a.data(), ia.data(), 3, covar.m, &chisq,
                  MathUtils::Polygon);
  EXPECT_EQ(a[2], 2.0f);
  EXPECT_NEAR(a[1], 1.0f, 1e-3);
  EXPECT_NEAR(a[3], 3.0f, 1e-4);
  ia = {0, 0, 0, 0};
  EXPECT_EQ(ErrorText([&] {
              MathUtils::lfit(x.data(), y.data(), sig.data(), 10, a.data(), ia.data(), 3, covar.m, &chisq,
                              MathUtils::Polygon);
            }),
            "lfit: no parameters to be fitted");
}

namespace {
// Two identical basis columns: a rank-deficient design.
void Twice(float, float *input, int i, float *afunc) { afunc[1] = afunc[2] = input[i - 1]; }
} // namespace

TEST(MathUtilsFit, SvdFitOfTheLeakageBasis) {
  const int n = 20;
  std::vector<float> x(n + 1), input(n + 1, 0.0f), y(n + 1);
  for (int i = 1; i <= n; ++i)
    x[i] = 2.0f * i;
  // The callback sees input[first - 1 ..] from index 0.
  for (int k = 0; k < n; ++k)
    input[k] = static_cast<float>(std::exp(-0.2 * k) * k);
  float afunc[3];
  for (int i = 1; i <= n; ++i) {
    // The data come from the same callback the fit uses, so the test holds for whatever formula
    // the basis has. The first argument equals the spacing of x.
    MathUtils::LeakageCorr(2.0f, input.data(), i, afunc);
    y[i] = 2.0f * afunc[1] + 0.5f * afunc[2];
  }
  std::vector<float> a(3);
  MathUtils::svdfit(x.data(), y.data(), input.data(), 1, n, a.data(), 2, MathUtils::LeakageCorr);
  EXPECT_NEAR(a[1], 2.0f, 1e-4);
  EXPECT_NEAR(a[2], 0.5f, 1e-4);
  // The vanishing singular value is dropped: the shortest solution remains.
  for (int i = 1; i <= n; ++i)
    y[i] = 3.0f * input[i - 1];
  // With equal columns, a pair summing to 3 fits perfectly. Of those, (1.5, 1.5) is the shortest,
  // with squared length 4.5 against 9 for (3, 0).
  MathUtils::svdfit(x.data(), y.data(), input.data(), 1, n, a.data(), 2, Twice);
  EXPECT_NEAR(a[1], 1.5f, 1e-4);
  EXPECT_NEAR(a[2], 1.5f, 1e-4);
}

TEST(MathUtilsFit, StraightLines) {
  std::vector<float> x = Vec1({1, 2, 3, 4}), y = Vec1({3, 5, 7, 9});
  float a = -1, b = -1;
  MathUtils::LinFit(x.data(), y.data(), a, b, 4);
  EXPECT_FLOAT_EQ(a, 1.0f);
  EXPECT_FLOAT_EQ(b, 2.0f);
  // With a single x value no slope is defined; it is reported as 0 and the intercept becomes the
  // mean of 3, 5 and 7.
  std::vector<float> same = Vec1({2, 2, 2});
  MathUtils::LinFit(same.data(), y.data(), a, b, 3);
  EXPECT_EQ(b, 0.0f);
  EXPECT_FLOAT_EQ(a, 5.0f);
  // Marks a, to show that a call with no points leaves the intercept as the caller had it.
  a = -7;
  MathUtils::LinFit(x.data(), y.data(), a, b, 0);
  EXPECT_EQ(b, 0.0f);
  EXPECT_EQ(a, -7.0f);

  std::vector<float> sig = Vec1({1, 1, 1, 1});
  float la, lb, siga, sigb, r, z, t, prob, chi2, q;
  // The slope pointer comes before the intercept pointer, the reverse of LinFit's order.
  MathUtils::lin_fit(x.data(), y.data(), 4, sig.data(), &lb, &la, &siga, &sigb, &r, &z, &t, &prob, &chi2, &q);
  EXPECT_FLOAT_EQ(la, 1.0f);
  EXPECT_FLOAT_EQ(lb, 2.0f);
  // The squared distances of x from its mean 2.5 sum to 5. The errors follow from the given sigmas
  // and not from the scatter, which is nil here.
  EXPECT_FLOAT_EQ(sigb, std::sqrt(1.0f / 5.0f));
  // The sum of x is 10, so the term is 100 / (4 * 5) = 5 and the variance (1 + 5) / 4 = 1.5.
  EXPECT_FLOAT_EQ(siga, std::sqrt((1.0f + 100.0f / 20.0f) / 4.0f));
  EXPECT_FLOAT_EQ(r, 1.0f);
  EXPECT_NEAR(chi2, 0.0f, 1e-6);
  EXPECT_NEAR(q, 1.0f, 1e-5);
  EXPECT_GT(z, 5.0f);
  EXPECT_NEAR(prob, 0.0f, 1e-6);
  // Without an intercept output: the slope through the origin, nothing else.
  float untouched = -5;
  MathUtils::lin_fit(x.data(), y.data(), 4, nullptr, &lb, nullptr, &untouched, &untouched, &untouched,
                     nullptr, nullptr, nullptr, &untouched, &untouched);
  // Sum of xy over sum of xx: (3 + 10 + 21 + 36) / (1 + 4 + 9 + 16).
  EXPECT_FLOAT_EQ(lb, 70.0f / 30.0f);
  EXPECT_EQ(untouched, -5.0f);
  // Two points leave no degree of freedom: the line through them without the
  // probabilities of its slope and of its chi-square (1, as for no evidence).
  prob = q = -1;
  EXPECT_EQ(ErrorText([&] {
              MathUtils::lin_fit(x.data(), y.data(), 2, sig.data(), &lb, &la, &siga, &sigb, &r, &z, &t, &prob,
                                 &chi2, &q);
            }),
            "<no error>");
  EXPECT_FLOAT_EQ(la, 1.0f);
  EXPECT_FLOAT_EQ(lb, 2.0f);
  EXPECT_FLOAT_EQ(r, 1.0f);
  EXPECT_EQ(chi2, 0.0f);
  EXPECT_EQ(prob, 1.0f);
  EXPECT_EQ(q, 1.0f);
}

namespace {
float Sine(float x) { return std::sin(x); }
} // namespace

TEST(MathUtilsFit, NumericalDerivative) {
  float err = -1;
  // The 0.1 is a first step width. A single central difference at that width would be off by about
  // 0.0009, so the tolerance of 0.0001 needs the refinement to work.
  const float d = MathUtils::dfridr(Sine, 1.0f, 0.1f, &err);
  EXPECT_NEAR(d, std::cos(1.0f), 1e-4);
  EXPECT_LT(err, 1e-3);
}
