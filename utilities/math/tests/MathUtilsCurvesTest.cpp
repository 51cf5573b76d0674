/*
 * Checks the MathUtils routines for curves: gradient and Laplacian magnitudes, cross- and
 * autocorrelation, three-point smoothing and the peak searches. Curves are float arrays with
 * samples 1 to n and element 0 unused. The transforming routines overwrite their input, so a
 * reference or copy has to be made before the call. Only the ramp gradient needs GradReference, a
 * slow direct transform; the other expectations are closed formulas or small numbers worked by
 * hand.
 */
#include "utilities/math/MathUtils.h"
#include "utilities/math/tests/MathUtilsTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace {
// Derivative magnitude by a direct transform in double: the curve padded
// with its end values to N points, each point times i f (the Nyquist point
// as -N/2), back-transformed and divided by N.
std::vector<double> GradReference(const std::vector<float> &y, int N) {
  const int n = int(y.size()) - 1;
  // The curve sits roughly centred in the N points: for n = 100 and N = 256, s is 78, so points 78
  // to 177 hold samples 1 to 100 and the clamp repeats the end values on both sides. With n = N, s
  // is 1 and nothing is padded.
  const int s = std::max(1, (N - n) / 2);
  std::vector<std::complex<double>> h(N), H(N);
  for (int k = 1; k <= N; ++k)
    h[k - 1] = y[std::clamp(k - s + 1, 1, n)];
  for (int f = 0; f < N; ++f)
    for (int j = 0; j < N; ++j)
      H[f] += h[j] * std::polar(1.0, 2 * M_PI * double(j * f % N) / N);
  for (int k = 0; k < N; ++k)
    H[k] *= std::complex<double>(0, k < N / 2 ? k : k - N);
  std::vector<double> out(n + 1);
  for (int k = s; k < s + n; ++k) {
    std::complex<double> v;
    for (int f = 0; f < N; ++f)
      v += H[f] * std::polar(1.0, -2 * M_PI * double((k - 1) * f % N) / N);
    // Only the magnitude is kept, so the sign that the transform direction gives the derivative
    // does not matter.
    out[k - s + 1] = std::abs(v) / N;
  }
  return out;
}
} // namespace

TEST(MathUtilsCurves, GradOfARamp) {
  const int n = 100;
  std::vector<float> y(n + 1), z(n + 1);
  for (int i = 1; i <= n; ++i)
    y[i] = z[i] = float(i);
  const std::vector<double> ref = GradReference(y, 256);
  MathUtils::Grad(y.data(), n, false);
  for (int i = 1; i <= n; ++i)
    EXPECT_NEAR(y[i], ref[i], 1e-3 * std::max(1.0, ref[i])) << i;
  MathUtils::Grad(z.data(), n, true);
  EXPECT_NEAR(*std::max_element(z.begin() + 1, z.end()), 100.0f, 1e-3);
}

TEST(MathUtilsCurves, GradTransformSizes) {
  // 256 samples fill the transform; 4097 are beyond it and stay.
  std::vector<float> a(257);
  // Three cycles over the transform differentiate to 3 |cos|: slopes are per radian of the whole
  // period, not per sample.
  for (int i = 1; i <= 256; ++i)
    a[i] = float(std::sin(2 * M_PI * 3 * (i - 1) / 256.0));
  MathUtils::Grad(a.data(), 256, false);
  for (int i = 1; i <= 256; ++i)
    EXPECT_NEAR(a[i], 3.0 * std::fabs(std::cos(2 * M_PI * 3 * (i - 1) / 256.0)), 1e-4) << i;
  std::vector<float> big(4098, 2.0f);
  big[7] = 9.0f;
  const std::vector<float> keep = big;
  MathUtils::Grad(big.data(), 4097, true);
  EXPECT_EQ(big, keep);
}

TEST(MathUtilsCurves, LaplacianOfAConstantAndOfAWave) {
  std::vector<float> c(51, 4.0f);
  MathUtils::Laplacian(c.data(), 50);
  for (int i = 1; i <= 50; ++i)
    EXPECT_NEAR(c[i], 0.0f, 1e-4);
  // A wave of 2 cycles is multiplied by 2 squared. The sign is dropped: sample 17, where the
  // cosine is -1, also gives 4.
  std::vector<float> w(65);
  for (int i = 1; i <= 64; ++i)
    w[i] = float(std::cos(2 * M_PI * 2 * (i - 1) / 64.0));
  MathUtils::Laplacian(w.data(), 64);
  for (int i = 1; i <= 64; ++i)
    EXPECT_NEAR(w[i], 4.0 * std::fabs(std::cos(2 * M_PI * 2 * (i - 1) / 64.0)), 1e-4);
}

TEST(MathUtilsCurves, CrossCorrelationLag) {
  const int n = 30;
  std::vector<float> x(n + 1, 0.0f), y(n + 1, 0.0f);
  for (int i = 1; i <= n; ++i)
    x[i] = float(std::exp(-0.1 * (i - 10) * (i - 10)));
  for (int i = 4; i <= n; ++i)
    y[i] = x[i - 3];
  // y is x three samples later, which counts as a positive lag; swapping the arguments flips the
  // sign.
  EXPECT_EQ(MathUtils::xcorr(x.data(), y.data(), n), 3);
  EXPECT_EQ(MathUtils::xcorr(y.data(), x.data(), n), -3);
  std::vector<float> neg(n + 1, -1.0f), pos(n + 1, 1.0f);
  EXPECT_EQ(MathUtils::xcorr(pos.data(), neg.data(), n), 0);
}

TEST(MathUtilsCurves, Autocorrelation) {
  std::vector<float> y = {0, 1, 4, 2, 8, 5, 7};
  MathUtils::autocorr(y.data(), 6);
  // 5/6 is (n - 1) / n: the squared deviations sum to 37.5, and 37.5 / 6 divided by the variance
  // 37.5 / 5 gives it.
  EXPECT_NEAR(y[1], 5.0f / 6.0f, 1e-6);
  std::vector<float> c(6, 3.0f);
  MathUtils::autocorr(c.data(), 5);
  for (int i = 1; i <= 5; ++i)
    EXPECT_EQ(c[i], 0.0f);
  std::vector<float> one = {0, 2};
  EXPECT_EQ(ErrorText([&] { MathUtils::autocorr(one.data(), 1); }), "Floating point error");
}

TEST(MathUtilsCurves, ThreePointSmoothing) {
  std::vector<float> y = {0, 0, 6, 0};
  MathUtils::fastTempSmooth(y.data(), 3);
  EXPECT_FLOAT_EQ(y[1], 1.2f);
  EXPECT_FLOAT_EQ(y[2], 4.0f);
  // The numbers fit weights 1, 4, 1: the middle is 4 x 6 / 6, an end lacking one neighbour 6 / 5.
  // This last value needs the original 6; the already smoothed 4 would give 0.8.
  EXPECT_FLOAT_EQ(y[3], 1.2f);
  std::vector<float> c(9, 2.5f);
  MathUtils::fastTempSmooth(c.data(), 8);
  for (int i = 1; i <= 8; ++i)
    EXPECT_FLOAT_EQ(c[i], 2.5f);
  std::vector<float> one = {0, 7};
  MathUtils::fastTempSmooth(one.data(), 1);
  EXPECT_EQ(one[1], 7.0f);
}

TEST(MathUtilsCurves, MainPeak) {
  float y[] = {0, 1, 3, 3, 2};
  float peak = -1;
  int index = -1;
  MathUtils::FindPeak(y, 4, peak, index);
  EXPECT_EQ(peak, 3.0f);
  EXPECT_EQ(index, 1);
  float low[] = {0, -200000.0f};
  peak = 42, index = 42;
  MathUtils::FindPeak(low, 1, peak, index);
  MathUtils::FindPeak(y, 0, peak, index);
  EXPECT_EQ(peak, 42.0f);
  EXPECT_EQ(index, 42);
}

TEST(MathUtilsCurves, MainAndSecondaryPeaks) {
  // Positions are 0-based. In the first row the flank runs from 5 down to 2 and stops where 3
  // rises again; of the remaining 1, 3 and 4, the 4 at position 4 is the second peak.
  const struct {
    std::vector<float> y;
    float p1, p2;
    int i1, i2;
  } cases[] = {
      {{1, 3, 2, 5, 4}, 5, 4, 3, 4},                       // the last sample never belongs to the flank
      {{1, 2, 5, 3, 2}, 5, 2, 2, 4},                       // monotone flanks reaching both ends
      {{1, 2, 3, 4, 5}, 5, 1, 4, 0},    {{7}, 7, 7, 0, 0}, // nothing outside the peak
      {{2, 9, 1, 6, 1, 1}, 9, 6, 1, 3},
  };
  for (const auto &c : cases) {
    std::vector<float> y = {0};
    y.insert(y.end(), c.y.begin(), c.y.end());
    float p1, p2;
    int i1, i2;
    MathUtils::FindPeaks(y.data(), int(c.y.size()), p1, p2, i1, i2);
    EXPECT_EQ(p1, c.p1);
    EXPECT_EQ(p2, c.p2) << c.y.size();
    EXPECT_EQ(i1, c.i1);
    EXPECT_EQ(i2, c.i2) << c.y.size();
  }
  float p1, p2;
  int i1, i2;
  MathUtils::FindPeaks(nullptr, 0, p1, p2, i1, i2);
  EXPECT_EQ(p1, -10000.0f);
  EXPECT_EQ(p2, -10000.0f);
  EXPECT_EQ(i1, -1);
  EXPECT_EQ(i2, -1);
}
