/*
 * Checks the recovery of a residue function from a tissue curve and an arterial input, by singular
 * value decomposition and in the frequency domain, together with the choice of lambda, the
 * oscillation index and the area under a curve. Synthetic tissue curves are made by convolving a
 * known residue with a known input, so the deconvolution has to give that residue back. Where
 * single rules matter, Diagonal replaces the decomposition by identity matrices and each residue
 * sample can be worked out by hand. Curves and matrices are 1-based with element 0 unused, while
 * the reported peak index is 0-based.
 */
#include "utilities/math/MathUtils.h"
#include "utilities/math/tests/MathUtilsTestSupport.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <complex>
#include <vector>

namespace {

// A gamma-variate arterial input sampled at unit steps (1-based).
std::vector<float> GammaAif(int n) {
  std::vector<float> a(n + 1, 0.0f);
  for (int k = 1; k <= n; ++k) {
    // t reaches 0 at k = 4, so the first four samples are zero and the curve starts at k = 5 with
    // 2 x exp(-1 / 1.5) = 1.03.
    const double t = k - 1 - 3.0;
    a[k] = t > 0 ? static_cast<float>(2.0 * std::pow(t, 3.0) * std::exp(-t / 1.5)) : 0.0f;
  }
  return a;
}

// U, w and V of a diagonal system with U = V = identity.
struct Diagonal {
  Mat<float> U, V;
  std::vector<float> w;
  // With both matrices the identity, plain inversion reduces to r[k] = c[k] / w[k]. If cols
  // exceeds rows, the last column of U gets no 1 here, so a test that wants the extra coefficient
  // to matter has to set that column itself.
  Diagonal(int rows, int cols, std::initializer_list<float> sv) : U(rows, cols), V(cols, cols), w(Vec1(sv)) {
    for (int i = 1; i <= std::min(rows, cols); ++i)
      U[i][i] = 1.0f;
    for (int i = 1; i <= cols; ++i)
      V[i][i] = 1.0f;
  }
};

} // namespace

TEST(MathUtilsDeconv, ConvolutionMatrixOfAConstantAifIsTheLowerTriangleOfOnes) {
  const int n = 5;
  std::vector<float> aif(n + 1, 1.0f);
  Mat<float> A(n, n);
  // The fill with 7 exposes cells that aif2matrix leaves alone: the upper triangle has to be
  // written as 0, not merely skipped.
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j)
      A[i][j] = 7.0f;
  MathUtils::aif2matrix(aif.data(), A.m, n);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j)
      EXPECT_EQ(A[i][j], i >= j ? 1.0f : 0.0f) << i << "," << j;
}

TEST(MathUtilsDeconv, SvdOfTheAifGivesTheMatrixBack) {
  for (const bool extra : {false, true}) {
    const int n = 8, N = n + (extra ? 1 : 0);
    const std::vector<float> aif = GammaAif(n);
    const float s = 3.0f;
    Mat<float> A(n, N), V(N, N), orig(n, N);
    std::vector<float> w(N + 1);
    float wmax = -1.0f;
    // A goes in empty and comes back holding U. The input is const behind the cast and is read
    // again below, so SVD_aif must not write to it.
    MathUtils::SVD_aif(const_cast<float *>(aif.data()), n, A.m, V.m, w.data(), &wmax, extra, s);
    MathUtils::aif2matrix(const_cast<float *>(aif.data()), orig.m, n);
    // The extra column n + 1 holds s times the running sum of the input, so row i gets s x (aif[1]
    // + ... + aif[i]).
    if (extra) {
      double sum = 0;
      for (int i = 1; i <= n; ++i) {
        sum += aif[i];
        orig[i][n + 1] = static_cast<float>(s * sum);
      }
    }
    // The reported maximum covers the first n singular values, also when the extra column makes N
    // = n + 1.
    float largest = 0.0f;
    for (int i = 1; i <= n; ++i)
      largest = std::max(largest, w[i]);
    EXPECT_EQ(wmax, largest);
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= N; ++j) {
        // Multiplies U, w and the transpose of V back together. The tolerance is relative for
        // large cells and absolute for cells near zero.
        double sum = 0;
        for (int k = 1; k <= N; ++k)
          sum += static_cast<double>(A[i][k]) * w[k] * V[j][k];
        EXPECT_NEAR(sum, orig[i][j], 1e-3 * (1 + std::fabs(orig[i][j]))) << extra << " " << i << "," << j;
      }
  }
}

TEST(MathUtilsDeconv, TruncatedSvdRecoversTheFlowOfANoiseFreeTissueCurve) {
  const int n = 60;
  const float cbf = 0.6f, mtt = 4.0f;
  const std::vector<float> aif = GammaAif(n);
  Mat<float> A(n, n), U(n, n), V(n, n);
  MathUtils::aif2matrix(const_cast<float *>(aif.data()), A.m, n);
  std::vector<float> r0(n + 1), c(n + 1), w(n + 1), r(n + 1);
  // The residue falls exponentially from its first sample, so the peak to be recovered is cbf
  // itself at 0-based index 0.
  for (int k = 1; k <= n; ++k)
    r0[k] = cbf * std::exp(-(k - 1) / mtt);
  // The tissue curve is built with the same matrix that is decomposed later, so no discretisation
  // error enters. Columns beyond i can be left out because the matrix is lower triangular.
  for (int i = 1; i <= n; ++i) {
    double sum = 0;
    for (int j = 1; j <= i; ++j)
      sum += static_cast<double>(A[i][j]) * r0[j];
    c[i] = static_cast<float>(sum);
  }
  float wmax;
  MathUtils::SVD_aif(const_cast<float *>(aif.data()), n, U.m, V.m, w.data(), &wmax, false, 0.0f);
  // Both reserved outputs may share one variable, as no expectation rests on them.
  float peak = -1, reserved = 0;
  int index = -1;
  MathUtils::SVD_deconv(U.m, V.m, w.data(), 1e-3f * wmax, c.data(), n, 0.0f, &peak, &reserved, &reserved,
                        &index, r.data(), false);
  EXPECT_NEAR(peak, cbf, 0.01 * cbf);
  EXPECT_EQ(index, 0);
  // The refit of the residue function gives the tissue curve back.
  std::vector<float> fitted(n + 1);
  float err = -1;
  MathUtils::getSVDResErr(c.data(), A.m, r.data(), n, fitted.data(), &err);
  EXPECT_LT(err, 1e-6);
  EXPECT_NEAR(fitted[20], c[20], 1e-3);
  // Without a residue array only the peak is delivered.
  float peak2 = -1;
  int index2 = -1;
  MathUtils::SVD_deconv_tikhonov(U.m, V.m, w.data(), 1e-3f * wmax, c.data(), n, 0.0f, &peak2, nullptr,
                                 nullptr, &index2, nullptr, false);
  // The margin is 2 percent instead of 1 because the filter w / (w x w + lambda x lambda) shrinks
  // each component a little: one with w = 10 lambda loses about 1 percent.
  EXPECT_NEAR(peak2, cbf, 0.02 * cbf);
  EXPECT_EQ(index2, 0);
}

TEST(MathUtilsDeconv, ThresholdKeepsAnEqualSingularValueAndDropsASmallerOne) {
  Diagonal d(3, 3, {2.0f, 1.0f, 0.5f});
  std::vector<float> c = Vec1({2, 2, 2}), r(4);
  float peak;
  int index;
  // With threshold 1 the samples are 2 / 2 = 1, 2 / 1 = 2 and a dropped 0, since 0.5 lies below
  // it.
  MathUtils::SVD_deconv(d.U.m, d.V.m, d.w.data(), 1.0f, c.data(), 3, 0, &peak, nullptr, nullptr, &index,
                        r.data(), false);
  EXPECT_EQ(r[1], 1.0f);
  EXPECT_EQ(r[2], 2.0f);
  EXPECT_EQ(r[3], 0.0f);
  // The next float above 1 is enough to drop the second component, so the comparison has no
  // tolerance.
  MathUtils::SVD_deconv(d.U.m, d.V.m, d.w.data(), std::nextafter(1.0f, 2.0f), c.data(), 3, 0, &peak, nullptr,
                        nullptr, &index, r.data(), false);
  EXPECT_EQ(r[2], 0.0f);
}

TEST(MathUtilsDeconv, PeakSearchSkipsTheLastSampleAndKeepsTheEarlierTie) {
  struct Case {
    std::vector<float> c;
    bool extra;
    float peak;
    int index;
  };
  // In the third row the 0 sits at position 1 but index 0 is expected: the search starts from peak
  // 0 at index 0 and only a strictly larger sample replaces it.
  const std::vector<Case> cases = {
      {Vec1({1, 2, 4}), false, 2.0f, 1},   // maximum at r[N] is not a candidate
      {Vec1({3, 3, 1}), false, 3.0f, 0},   // tie keeps the earlier index
      {Vec1({-1, 0, -2}), false, 0.0f, 0}, // nothing above 0
      {Vec1({1, 5, 9}), true, 5.0f, 1},    // with the extra column N = n + 1
  };
  for (const Case &k : cases) {
    const int n = k.extra ? 2 : 3, N = 3;
    // Unit singular values and lambda 0 make r equal to c. In the extra row n is 2, so the 9 is
    // not part of the curve and r becomes 1, 5, 5.
    Diagonal d(n, N, {1, 1, 1});
    if (k.extra)
      d.U[2][3] = 1.0f; // the extra coefficient picks up c[2]: r[3] = c[2]
    std::vector<float> r(N + 1, 0.0f);
    // No row expects -7, so an output that is not written shows up.
    float peak = -7;
    int index = -7;
    MathUtils::SVD_deconv_tikhonov(d.U.m, d.V.m, d.w.data(), 0.0f, const_cast<float *>(k.c.data()), n, 0,
                                   &peak, nullptr, nullptr, &index, r.data(), k.extra);
    EXPECT_EQ(peak, k.peak) << k.c[1] << k.c[2] << k.c[3];
    EXPECT_EQ(index, k.index);
  }
}

TEST(MathUtilsDeconv, TikhonovFilterWeightsEachComponent) {
  Diagonal d(1, 1, {2.0f});
  std::vector<float> c = Vec1({5}), r(2);
  float peak;
  int index;
  MathUtils::SVD_deconv_tikhonov(d.U.m, d.V.m, d.w.data(), 1.0f, c.data(), 1, 0, &peak, nullptr, nullptr,
                                 &index, r.data(), false);
  EXPECT_FLOAT_EQ(r[1], 2.0f); // 2 / (4 + 1) x 5
}

// A rank-deficient system solved without regularisation: the component of
// the zero singular value weighs 0/0 and contributes nothing, the others are
// inverted exactly; with or without the extra column, into r or a work vector.
TEST(MathUtilsDeconv, TikhonovWithLambdaZeroSkipsAZeroSingularValue) {
  for (const bool extra : {false, true}) {
    SCOPED_TRACE(extra);
    const int n = 3, N = n + (extra ? 1 : 0);
    Diagonal d(n, N,
               extra ? std::initializer_list<float>{2.0f, 0.0f, 4.0f, 0.0f}
                     : std::initializer_list<float>{2.0f, 0.0f, 4.0f});
    // The start value -1 proves that the zeros expected below are really written. The quotients 3
    // and 0.5 are exact in float, which allows comparison without tolerance.
    std::vector<float> c = Vec1({6, 5, 2}), r(N + 1, -1.0f);
    float peak = -1;
    int index = -1;
    MathUtils::SVD_deconv_tikhonov(d.U.m, d.V.m, d.w.data(), 0.0f, c.data(), n, 0, &peak, nullptr, nullptr,
                                   &index, r.data(), extra);
    EXPECT_EQ(r[1], 3.0f); // 6 / 2
    EXPECT_EQ(r[2], 0.0f); // not NaN
    EXPECT_EQ(r[3], 0.5f); // 2 / 4
    if (extra) {
      EXPECT_EQ(r[4], 0.0f);
    }
    EXPECT_EQ(peak, 3.0f);
    EXPECT_EQ(index, 0);
    float ownPeak = -1;
    MathUtils::SVD_deconv_tikhonov(d.U.m, d.V.m, d.w.data(), 0.0f, c.data(), n, 0, &ownPeak, nullptr, nullptr,
                                   &index, nullptr, extra);
    EXPECT_EQ(ownPeak, 3.0f);
  }
}

TEST(MathUtilsDeconv, TikhonovLambdaVisitsTheStepSequence) {
  // With one large singular value the curvature grows with lambda over the
  // range visited, so the last lambda tried is returned.
  Diagonal d(1, 1, {1000.0f});
  std::vector<float> c = Vec1({1});
  // The steps are 0.2 below 2, then 1 below 10, then 3: 1.9 goes to 2.1, 2.1 to 3.1, 9.1 to 10.1
  // and 10.1 to 13.1.
  const std::vector<float> from05 = {0.5f, 0.7f, 0.9f, 1.1f, 1.3f, 1.5f, 1.7f,  1.9f,  2.1f, 3.1f,
                                     4.1f, 5.1f, 6.1f, 7.1f, 8.1f, 9.1f, 10.1f, 13.1f, 16.1f};
  // The last argument is the number of lambdas tried. Asking for k + 1 of them returns the entry
  // at k, so the loop reads the sequence off one value at a time.
  for (size_t k = 0; k < from05.size(); ++k)
    EXPECT_NEAR(MathUtils::get_Tikhonov_lambda(d.U.m, d.V.m, d.w.data(), c.data(), 1, 0.5f, int(k) + 1),
                from05[k], 1e-5)
        << k;
  // From 1.0 the sum stays just below 2.0 after five steps: one more 0.2.
  const std::vector<float> from1 = {1.0f, 1.2f, 1.4f, 1.6f, 1.8f, 2.0f, 2.2f, 3.2f, 4.2f};
  for (size_t k = 0; k < from1.size(); ++k)
    EXPECT_NEAR(MathUtils::get_Tikhonov_lambda(d.U.m, d.V.m, d.w.data(), c.data(), 1, 1.0f, int(k) + 1),
                from1[k], 1e-5)
        << k;
  // With no lambda to try, the start value comes back unchanged.
  EXPECT_EQ(MathUtils::get_Tikhonov_lambda(d.U.m, d.V.m, d.w.data(), c.data(), 1, 0.37f, 0), 0.37f);
}

TEST(MathUtilsDeconv, TikhonovLambdaRanksAFaultingCurvatureAndKeepsTheCallersFlags) {
  Diagonal d(1, 1, {1.0f});
  std::vector<float> c = Vec1({1});
  // Starting from cleared flags, the underflow raised next is the only one the caller owns. It has
  // to survive the call, while the division by zero inside must not leak out.
  std::feclearexcept(FE_ALL_EXCEPT);
  std::feraiseexcept(FE_UNDERFLOW);
  // lambda = 0 divides by zero: that lambda ranks with -10000 and the next wins.
  EXPECT_NEAR(MathUtils::get_Tikhonov_lambda(d.U.m, d.V.m, d.w.data(), c.data(), 1, 0.0f, 2), 0.2f, 1e-6);
  EXPECT_TRUE(std::fetestexcept(FE_UNDERFLOW));
  EXPECT_FALSE(std::fetestexcept(FE_DIVBYZERO | FE_INVALID));
  // The flags belong to the thread, so they are cleared again for the tests that run after this
  // one.
  std::feclearexcept(FE_ALL_EXCEPT);
}

TEST(MathUtilsDeconv, OscillationIndex) {
  std::vector<float> line = Vec1({1, 2, 3, 4, 5});
  EXPECT_EQ(MathUtils::getSVD_oscillation(line.data(), 1.0f, 5), 0.0f);
  // The second differences of 0, 1, 0, 1 have magnitudes 2 and 2. Their sum 4 over peak 2 and
  // length 4 gives 0.5; with peak 0 the sum stays undivided, and two samples have no second
  // difference at all.
  std::vector<float> zig = Vec1({0, 1, 0, 1});
  EXPECT_FLOAT_EQ(MathUtils::getSVD_oscillation(zig.data(), 2.0f, 4), 0.5f);
  EXPECT_FLOAT_EQ(MathUtils::getSVD_oscillation(zig.data(), 0.0f, 4), 4.0f);
  EXPECT_EQ(MathUtils::getSVD_oscillation(zig.data(), 2.0f, 2), 0.0f);
}

TEST(MathUtilsDeconv, AreaUnderTheCurve) {
  // Either mode gives 4 here: (0.5 + 1 + 0.5) x 2 with half weights at the ends, or 2 + 2 summed
  // over the intervals.
  std::vector<float> y = Vec1({1, 1, 1}), t = Vec1({0, 2, 4});
  EXPECT_EQ(MathUtils::getAUC(y.data(), t.data(), 3, true), 4.0f);
  EXPECT_EQ(MathUtils::getAUC(y.data(), t.data(), 3, false), 4.0f);
  // One value: weighted 0.5 once, the step taken from the two time samples.
  EXPECT_EQ(MathUtils::getAUC(y.data(), t.data(), 1, true), 1.0f);
  EXPECT_EQ(MathUtils::getAUC(y.data(), t.data(), 1, false), 0.0f);
  EXPECT_EQ(MathUtils::getAUC(y.data(), t.data(), 0, true), 0.0f);
  // The running sum is a float: the small middle values are lost.
  std::vector<float> big = Vec1({1e8f, 1, 1, 1e8f}), unit = Vec1({0, 1, 2, 3});
  EXPECT_EQ(MathUtils::getAUC(big.data(), unit.data(), 4, true), 1e8f);
  EXPECT_EQ(MathUtils::getAUC(big.data(), unit.data(), 4, false), 1e8f);
}

namespace {

// Provides a tissue curve c, the residue r behind it and the spectrum of the arterial input. Input
// and residue are nonzero only in samples 1 to 16, so their convolution ends at sample 31. It fits
// into the 64 points without wrapping round, which is what lets a division of spectra recover r.
struct FftCase {
  static constexpr int L = 64;
  std::vector<float> c = std::vector<float>(L + 1, 0.0f), r = std::vector<float>(L + 1, 0.0f);
  std::vector<std::complex<float>> spectrum = std::vector<std::complex<float>>(L);
  FftCase() {
    std::vector<float> a(L + 1, 0.0f);
    for (int k = 1; k <= 16; ++k) {
      a[k] = static_cast<float>(std::pow(k, 2.0) * std::exp(-k / 2.0));
      r[k] = static_cast<float>(0.5 * std::exp(-(k - 1) / 4.0));
    }
    for (int i = 1; i <= L; ++i) {
      double sum = 0;
      for (int j = 1; j <= i; ++j)
        sum += static_cast<double>(a[j]) * r[i - j + 1];
      c[i] = static_cast<float>(sum);
    }
    // FFT1D takes interleaved pairs from element 1 on: real parts at 2j - 1, imaginary parts at
    // 2j. The input is real, so the even elements stay 0.
    std::vector<float> work(2 * L + 1, 0.0f);
    for (int j = 1; j <= L; ++j)
      work[2 * j - 1] = a[j];
    MathUtils::FFT1D(work.data(), L, 1);
    for (int k = 0; k < L; ++k)
      spectrum[k] = {work[2 * k + 1], work[2 * k + 2]};
  }
};

} // namespace

TEST(MathUtilsDeconv, FrequencyDomainDeconvolutionRecoversTheResidue) {
  FftCase f;
  float peak = -1, area = -1, ratio = -1;
  MathUtils::FFT_deconv(f.spectrum.data(), f.c.data(), 0, FftCase::L, FftCase::L, 2.0f, &peak, &area, &ratio,
                        false, 0);
  // The area is the trapezoid sum times the time step 2. The residue gives about 1.969, so area is
  // near 3.94 and ratio, with peak 0.5, near 7.88.
  double expectArea = 0;
  for (int k = 1; k <= FftCase::L; ++k)
    expectArea += (k == 1 || k == FftCase::L ? 0.5 : 1.0) * f.r[k];
  EXPECT_NEAR(peak, 0.5, 1e-3);
  EXPECT_NEAR(area, 2.0 * expectArea, 1e-2);
  EXPECT_NEAR(ratio, area / peak, 1e-5);
  // The Wiener form with a tiny noise power changes the result hardly at all.
  float wp = -1, wa = -1, wr = -1;
  MathUtils::FFT_deconv(f.spectrum.data(), f.c.data(), 10, FftCase::L, FftCase::L, 2.0f, &wp, &wa, &wr, true,
                        0);
  EXPECT_GT(wp, 0.0f);
  EXPECT_GT(wa, 0.0f);
}

TEST(MathUtilsDeconv, FrequencyDomainDeconvolutionFailsSilently) {
  FftCase f;
  // A zero bin of the AIF abandons before any output is written.
  {
    auto spectrum = f.spectrum;
    spectrum[5] = 0.0f;
    // Three different start values show that no output was touched, nor two of them exchanged.
    float peak = -1, area = -2, ratio = -3;
    EXPECT_THROW(MathUtils::FFT_deconv(spectrum.data(), f.c.data(), 0, FftCase::L, FftCase::L, 1.0f, &peak,
                                       &area, &ratio, false, 0),
                 plat::EAbort);
    EXPECT_EQ(peak, -1.0f);
    EXPECT_EQ(area, -2.0f);
    EXPECT_EQ(ratio, -3.0f);
  }
  // A residue sample above 1.
  {
    // Four times the tissue curve means four times the residue: its first sample becomes 2, beyond
    // the limit of 1.
    auto tissue = f.c;
    for (float &v : tissue)
      v *= 4.0f;
    float peak, area, ratio;
    EXPECT_THROW(MathUtils::FFT_deconv(f.spectrum.data(), tissue.data(), 0, FftCase::L, FftCase::L, 1.0f,
                                       &peak, &area, &ratio, false, 0),
                 plat::EAbort);
  }
  // A non-positive time step gives a non-positive area.
  {
    // The residue itself is valid here; a step of -1 only turns the area into about -1.97.
    float peak, area, ratio;
    EXPECT_THROW(MathUtils::FFT_deconv(f.spectrum.data(), f.c.data(), 0, FftCase::L, FftCase::L, -1.0f, &peak,
                                       &area, &ratio, false, 0),
                 plat::EAbort);
  }
}
