/*
 * Checks the Fourier routines of MathUtils against direct transforms, closed formulas, their own
 * inverses and stored smoothing results. Forward transforms use the sign +1 in the exponent and no
 * direction divides by the number of points, so a round trip returns a multiple of the input.
 * Arrays are 1-based, and complex values are interleaved as real and imaginary part. Random input
 * comes from fixed seeds, which lets a test rebuild the same data for a second run. The later
 * tests cover repeated use, use from several threads and the two vector widths of the image
 * smoothing.
 */
#include "utilities/math/FrequencySmooth.h"
#include "utilities/math/MathUtils.h"
#include "utilities/math/tests/MathUtilsTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using cd = std::complex<double>;

// Direct transform with the forward sign +1: H[k] = sum h[j] exp(+2 pi i jk/N).
std::vector<cd> Dft(const std::vector<cd> &h, int sign = 1) {
  // The product j * k is reduced modulo n as an integer, which keeps the angle within one turn and
  // its rounding error small. With sign -1 this is the inverse without the division by n.
  const size_t n = h.size();
  std::vector<cd> H(n);
  for (size_t k = 0; k < n; ++k)
    for (size_t j = 0; j < n; ++j)
      H[k] += h[j] * std::polar(1.0, sign * 2.0 * M_PI * double(j * k % n) / double(n));
  return H;
}

std::vector<float> RandomValues(size_t n, unsigned seed) {
  // The generator is local and seeded by the caller, so equal arguments give equal values and
  // threads share no state.
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  std::vector<float> v(n);
  for (float &x : v)
    x = u(gen);
  return v;
}

} // namespace

TEST(MathUtilsFFT, ForwardMatchesTheDirectTransformWithPlusSign) {
  const int N = 16;
  std::vector<float> r = RandomValues(2 * N, 1);
  std::vector<cd> h(N);
  std::vector<double> d(2 * N + 1);
  std::vector<float> f(2 * N + 1);
  // Value k of the 0-based data lands at elements 2k + 1 and 2k + 2 of the transform arrays;
  // element 0 stays unused.
  for (int k = 0; k < N; ++k) {
    h[k] = cd(r[2 * k], r[2 * k + 1]);
    d[2 * k + 1] = f[2 * k + 1] = r[2 * k];
    d[2 * k + 2] = f[2 * k + 2] = r[2 * k + 1];
  }
  const std::vector<cd> H = Dft(h);
  // The float and the double overload run on the same values; only the tolerance differs.
  MathUtils::FFT1D(d.data(), N, 1);
  MathUtils::FFT1D(f.data(), N, 1);
  for (int k = 0; k < N; ++k) {
    EXPECT_NEAR(d[2 * k + 1], H[k].real(), 1e-12);
    EXPECT_NEAR(d[2 * k + 2], H[k].imag(), 1e-12);
    EXPECT_NEAR(f[2 * k + 1], H[k].real(), 1e-5);
    EXPECT_NEAR(f[2 * k + 2], H[k].imag(), 1e-5);
  }
}

TEST(MathUtilsFFT, ForwardThenInverseGivesNTimesTheInput) {
  for (unsigned long N : {2ul, 8ul, 128ul, 512ul}) {
    std::vector<float> r = RandomValues(2 * N, unsigned(N));
    std::vector<float> f(r.size() + 1);
    std::vector<double> d(r.size() + 1);
    for (size_t i = 0; i < r.size(); ++i)
      f[i + 1] = d[i + 1] = r[i];
    MathUtils::FFT1D(f.data(), N, 1);
    MathUtils::FFT1D(f.data(), N, -1);
    MathUtils::FFT1D(d.data(), N, 1);
    MathUtils::FFT1D(d.data(), N, -1);
    for (size_t i = 0; i < r.size(); ++i) {
      // The round trip scales by N, so the tolerance grows with N as well.
      EXPECT_NEAR(f[i + 1], N * r[i], 2e-4 * N) << N;
      EXPECT_NEAR(d[i + 1], N * double(r[i]), 1e-10 * N) << N;
    }
  }
}

TEST(MathUtilsFFT, ImpulseAndConstant) {
  const int N = 8;
  std::vector<float> a(2 * N + 1, 0.0f), c(2 * N + 1, 0.0f);
  // A single 1 at position 0 contains every frequency equally, so all bins are 1. The constant 3
  // has only frequency 0, with 8 x 3 = 24.
  a[1] = 1.0f;
  for (int k = 1; k <= N; ++k)
    c[2 * k - 1] = 3.0f;
  MathUtils::FFT1D(a.data(), N, 1);
  MathUtils::FFT1D(c.data(), N, 1);
  for (int k = 1; k <= N; ++k) {
    EXPECT_FLOAT_EQ(a[2 * k - 1], 1.0f);
    EXPECT_NEAR(a[2 * k], 0.0f, 1e-6);
    EXPECT_NEAR(c[2 * k - 1], k == 1 ? 24.0f : 0.0f, 1e-5);
    EXPECT_NEAR(c[2 * k], 0.0f, 1e-5);
  }
}

TEST(MathUtilsFFT, SizesThatAreNoPowerOfTwoAreRefused) {
  std::vector<float> f(2 * 12 + 1, 1.0f);
  std::vector<double> d(2 * 12 + 1, 1.0);
  // The exact wording is pinned down for this one call. The others only have to differ from the
  // text that ErrorText returns when nothing is thrown.
  EXPECT_EQ(ErrorText([&] { MathUtils::FFT1D(f.data(), 12, 1); }),
            "FFT1D: the number of points (12) is not a power of two");
  EXPECT_NE(ErrorText([&] { MathUtils::FFT1D(d.data(), 6, -1); }), "<no error>");
  EXPECT_NE(ErrorText([&] { MathUtils::realft(f.data(), 12, 1); }), "<no error>");
  // One buffer stands in for all four arrays, as only the refusal of the size 3 is of interest.
  EXPECT_NE(ErrorText([&] { MathUtils::twofft(f.data(), f.data(), f.data(), f.data(), 3); }), "<no error>");
  // Element 0 of the dimension list is unused. One unsuitable dimension, here the 3, is enough for
  // a refusal.
  unsigned dims[3] = {0, 4, 3};
  EXPECT_NE(ErrorText([&] { MathUtils::complex_FFT(f.data(), dims, 2, 1); }), "<no error>");
  EXPECT_NE(ErrorText([&] { MathUtils::Filter1D(f.data(), 12, 0.5f); }), "<no error>");
  // One point and empty sizes stay as they are.
  std::vector<float> one = {0.0f, 2.0f, 3.0f};
  MathUtils::FFT1D(one.data(), 1, 1);
  MathUtils::FFT1D(one.data(), 0, 1);
  EXPECT_EQ(one[1], 2.0f);
  EXPECT_EQ(one[2], 3.0f);
  // A zero dimension means no points at all; the call has to return without an error.
  unsigned empty[3] = {0, 4, 0};
  MathUtils::complex_FFT(one.data(), empty, 2, 1);
}

TEST(MathUtilsFFT, MultiDimensionalMatchesTheDirectTransform) {
  const int R = 4, C = 8;
  std::vector<float> r = RandomValues(2 * R * C, 7);
  std::vector<float> a(2 * R * C + 1), b(2 * R * C + 1);
  for (size_t i = 0; i < r.size(); ++i)
    a[i + 1] = b[i + 1] = r[i];
  // The two entry points differ in the type of the dimension list, not in the result. The real
  // parts are even compared without tolerance.
  unsigned dims[3] = {0, R, C};
  unsigned long ldims[3] = {0, R, C};
  MathUtils::complex_FFT(a.data(), dims, 2, 1);
  MathUtils::fourn(b.data(), ldims, 2, 1);
  for (int u = 0; u < R; ++u)
    for (int v = 0; v < C; ++v) {
      cd H;
      for (int y = 0; y < R; ++y)
        for (int x = 0; x < C; ++x) {
          // The last dimension varies fastest: point (y, x) has its real part at 2 (y C + x), plus
          // 1 in the 1-based arrays.
          const int e = 2 * (y * C + x);
          H += cd(r[e], r[e + 1]) * std::polar(1.0, 2.0 * M_PI * (double(u * y) / R + double(v * x) / C));
        }
      const int e = 2 * (u * C + v) + 1;
      EXPECT_NEAR(a[e], H.real(), 1e-4);
      EXPECT_NEAR(a[e + 1], H.imag(), 1e-4);
      EXPECT_EQ(a[e], b[e]);
    }
  // Forward and back scale by the number of points, here 4 x 8 = 32.
  MathUtils::complex_FFT(a.data(), dims, 2, -1);
  for (size_t i = 0; i < r.size(); ++i)
    EXPECT_NEAR(a[i + 1], R * C * r[i], 1e-4);
}

TEST(MathUtilsFFT, TwoRealTransformsEqualTwoComplexOnes) {
  const unsigned long n = 32;
  std::vector<float> x1 = RandomValues(n + 1, 3), x2 = RandomValues(n + 1, 4);
  std::vector<float> s1(2 * n + 1), s2(2 * n + 1), c1(2 * n + 1, 0.0f), c2(2 * n + 1, 0.0f);
  std::vector<double> dx1(n + 1), dx2(n + 1), ds1(2 * n + 1), ds2(2 * n + 1);
  // For the comparison each real curve also becomes a complex sequence with imaginary part 0.
  // twofft delivers all n bins of both spectra, so the whole arrays can be compared.
  for (unsigned long j = 1; j <= n; ++j) {
    c1[2 * j - 1] = x1[j];
    c2[2 * j - 1] = x2[j];
    dx1[j] = x1[j];
    dx2[j] = x2[j];
  }
  MathUtils::twofft(x1.data(), x2.data(), s1.data(), s2.data(), n);
  MathUtils::twofft(dx1.data(), dx2.data(), ds1.data(), ds2.data(), n);
  MathUtils::FFT1D(c1.data(), n, 1);
  MathUtils::FFT1D(c2.data(), n, 1);
  for (unsigned long i = 1; i <= 2 * n; ++i) {
    EXPECT_NEAR(s1[i], c1[i], 1e-5) << i;
    EXPECT_NEAR(s2[i], c2[i], 1e-5) << i;
    EXPECT_NEAR(ds1[i], c1[i], 1e-5) << i;
    EXPECT_NEAR(ds2[i], c2[i], 1e-5) << i;
  }
}

TEST(MathUtilsFFT, RealTransformPacksTheSpectrum) {
  const unsigned long n = 16;
  std::vector<float> x = RandomValues(n, 5);
  std::vector<float> f(n + 1);
  std::vector<double> d(n + 1);
  std::vector<cd> h(n);
  double sum = 0, alt = 0;
  for (unsigned long j = 0; j < n; ++j) {
    f[j + 1] = x[j];
    d[j + 1] = x[j];
    h[j] = x[j];
    sum += x[j];
    // The alternating sum is the bin at n / 2, where the exponential is +1 and -1 in turn.
    alt += (j % 2 ? -1.0 : 1.0) * x[j];
  }
  const std::vector<cd> H = Dft(h);
  MathUtils::realft(f.data(), n, 1);
  MathUtils::realft(d.data(), n, 1);
  // For real input the bins 0 and n / 2 are real. They share the first pair: element 1 holds bin 0
  // and element 2 holds bin n / 2.
  EXPECT_NEAR(f[1], sum, 1e-5);
  EXPECT_NEAR(f[2], alt, 1e-5);
  EXPECT_NEAR(d[1], sum, 1e-12);
  EXPECT_NEAR(d[2], alt, 1e-12);
  // Pair k holds bin k - 1, so with n = 16 pairs 2 to 8 are bins 1 to 7. The upper bins are
  // conjugates of these and are not stored.
  for (unsigned long k = 2; k <= n / 2; ++k) {
    EXPECT_NEAR(f[2 * k - 1], H[k - 1].real(), 1e-5) << k;
    EXPECT_NEAR(f[2 * k], H[k - 1].imag(), 1e-5) << k;
    EXPECT_NEAR(d[2 * k - 1], H[k - 1].real(), 1e-12) << k;
    EXPECT_NEAR(d[2 * k], H[k - 1].imag(), 1e-12) << k;
  }
  // The way back gives n / 2 times the input, not n times as with FFT1D.
  MathUtils::realft(f.data(), n, -1);
  MathUtils::realft(d.data(), n, -1);
  for (unsigned long j = 0; j < n; ++j) {
    EXPECT_NEAR(f[j + 1], x[j] * n / 2.0, 1e-5);
    EXPECT_NEAR(d[j + 1], x[j] * n / 2.0, 1e-12);
  }
}

TEST(MathUtilsFFT, RealVolumeTransform) {
  const unsigned d2 = 4, d3 = 8;
  float ***t = MathUtils::GetTensor(1, 1, 1, d2, 1, d3);
  // The tensor has room for bins 0 to d3 / 2 - 1 of the last dimension only. Bin d3 / 2 goes to
  // this matrix, one complex value for each of the d2 rows.
  float **nyq = MathUtils::GetMatrix(1, 1, 1, 2 * d2);
  std::vector<float> r = RandomValues(d2 * d3, 9);
  for (unsigned y = 0; y < d2; ++y)
    for (unsigned x = 0; x < d3; ++x)
      t[1][y + 1][x + 1] = r[y * d3 + x];
  MathUtils::FFT2D(t, nyq, 1, d2, d3, 1);
  // Sums the original values, not the tensor, which holds the spectrum by now.
  auto direct = [&](unsigned u, unsigned v) {
    cd H;
    for (unsigned y = 0; y < d2; ++y)
      for (unsigned x = 0; x < d3; ++x)
        H += double(r[y * d3 + x]) * std::polar(1.0, 2.0 * M_PI * (double(u * y) / d2 + double(v * x) / d3));
    return H;
  };
  for (unsigned u = 0; u < d2; ++u) {
    for (unsigned v = 0; v < d3 / 2; ++v) {
      const cd H = direct(u, v);
      EXPECT_NEAR(t[1][u + 1][2 * v + 1], H.real(), 1e-4) << u << "," << v;
      EXPECT_NEAR(t[1][u + 1][2 * v + 2], H.imag(), 1e-4) << u << "," << v;
    }
    const cd N = direct(u, d3 / 2);
    EXPECT_NEAR(nyq[1][2 * u + 1], N.real(), 1e-4) << u;
    EXPECT_NEAR(nyq[1][2 * u + 2], N.imag(), 1e-4) << u;
  }
  // rlft3 undoes what FFT2D did, so the two share one packing. The factor is half the number of
  // points: 4 x 8 / 2 = 16.
  MathUtils::rlft3(t, nyq, 1, d2, d3, -1);
  for (unsigned y = 0; y < d2; ++y)
    for (unsigned x = 0; x < d3; ++x)
      EXPECT_NEAR(t[1][y + 1][x + 1], r[y * d3 + x] * d2 * d3 / 2.0f, 1e-4);

  // Rows that are not consecutive are refused.
  std::vector<float> other(d3 + 1);
  // The last row pointer is diverted to foreign memory for a moment. It has to be put back before
  // FreeTensor, or the tensor would be released with a pointer that is not its own.
  float *saved = t[1][d2];
  t[1][d2] = other.data();
  EXPECT_EQ(ErrorText([&] { MathUtils::FFT2D(t, nyq, 1, d2, d3, 1); }),
            "FFT2D:problems with dimensions or contiguity of data array\n");
  EXPECT_EQ(ErrorText([&] { MathUtils::rlft3(t, nyq, 1, d2, d3, 1); }),
            "rlft3: problem with dimensions or contiguity of data array\n");
  t[1][d2] = saved;
  MathUtils::FreeMatrix(nyq, 1, 1, 1, 2 * d2);
  MathUtils::FreeTensor(t, 1, 1, 1, d2, 1, d3);
}

TEST(MathUtilsFFT, ConvolutionAndDeconvolution) {
  const unsigned long n = 16;
  // The result arrays have 2n elements after element 0, of which the first n hold the answer.
  std::vector<float> data = RandomValues(n + 1, 11), result(2 * n + 1);
  // The response is in wrap-around order: element 1 is lag 0, element 2 lag +1,
  // element m lag -1.
  std::vector<float> identity(n + 1, 0.0f);
  identity[1] = 1.0f;
  MathUtils::convlv(data.data(), n, identity.data(), 3, 1, result.data());
  for (unsigned long j = 1; j <= n; ++j)
    EXPECT_NEAR(result[j], data[j], 1e-5) << j;
  std::vector<float> shift(n + 1, 0.0f);
  shift[2] = 1.0f;
  MathUtils::convlv(data.data(), n, shift.data(), 3, 1, result.data());
  // The convolution is circular: a delay by one sample moves the last value to the front.
  for (unsigned long j = 1; j <= n; ++j)
    EXPECT_NEAR(result[j], data[j == 1 ? n : j - 1], 1e-5) << j;

  // A blurring response, then its deconvolution, gives the data back.
  std::vector<float> resp(n + 1, 0.0f), blurred(2 * n + 1), back(2 * n + 1);
  // These are the lags 0, +1 and -1. The middle weight 1 exceeds the sum 0.5 of the other two, so
  // no bin of the response falls below 0.5 in magnitude and the division in the deconvolution is
  // possible.
  const float k[3] = {0.25f, 1.0f, 0.25f};
  // The response is rebuilt before each call, so the deconvolution does not depend on what the
  // convolution left in the array.
  auto load = [&] {
    std::fill(resp.begin(), resp.end(), 0.0f);
    resp[1] = k[0], resp[2] = k[1], resp[3] = k[2];
  };
  load();
  MathUtils::convlv(data.data(), n, resp.data(), 3, 1, blurred.data());
  for (unsigned long j = 1; j <= n; ++j) {
    const float expect = 0.25f * data[j] + data[j == 1 ? n : j - 1] + 0.25f * data[j == n ? 1 : j + 1];
    EXPECT_NEAR(blurred[j], expect, 1e-5) << j;
  }
  load();
  MathUtils::convlv(blurred.data(), n, resp.data(), 3, -1, back.data());
  for (unsigned long j = 1; j <= n; ++j)
    EXPECT_NEAR(back[j], data[j], 1e-4) << j;

  // A zero of the response spectrum abandons the deconvolution silently.
  std::vector<float> zero(n + 1, 0.0f);
  // A response of zeros has a spectrum of zeros, so the first bin already cannot be divided.
  EXPECT_THROW(MathUtils::convlv(data.data(), n, zero.data(), 3, -1, back.data()), plat::EAbort);
}

TEST(MathUtilsFFT, GaussianFilterOfAComplexSequence) {
  const int N = 64;
  std::vector<float> d(2 * N + 1, 0.0f);
  for (int j = 0; j < N; ++j)
    d[2 * j + 1] = static_cast<float>(2.0 + std::cos(2.0 * M_PI * 4 * j / N));
  MathUtils::Filter1D(d.data(), N, 4.0f / N); // b = 4: frequency 4 keeps exp(-1)
  for (int j = 0; j < N; ++j) {
    // The mean 2 is at frequency 0 and passes unchanged; the wave keeps exp(-16 / 16) = 0.37 of
    // its height. Filter1D does not divide by N, so the test does.
    EXPECT_NEAR(d[2 * j + 1] / N, 2.0 + std::exp(-1.0) * std::cos(2.0 * M_PI * 4 * j / N), 1e-5);
    EXPECT_NEAR(d[2 * j + 2] / N, 0.0, 1e-5);
  }
}

// Reference for the curve low-pass, with a direct transform in double.
static std::vector<double> LowPassReference(const std::vector<float> &y, int percent) {
  const int n = int(y.size()) - 1;
  int P = 1;
  while (P < n)
    P <<= 1;
  // Twice the next power of two leaves room for padding: n = 60 gives P = 64 and L = 128.
  const int L = 2 * P;
  double m = 1000.0;
  for (int i = 1; i <= n; ++i)
    m = std::min(m, double(y[i]));
  // The result is a magnitude and would lose the sign of negative samples. Lifting the curve to at
  // least 0 beforehand and subtracting the lift at the end preserves it.
  const double lift = m < 0 ? -m : 0.0;
  // For n = 60 and L = 128, s is 34: points 34 to 93 carry the curve and the rest repeats its end
  // values.
  const int s = std::max(1, (L - n) / 2);
  std::vector<cd> h(L);
  for (int k = 1; k <= L; ++k) {
    const int i = std::clamp(k - s + 1, 1, n);
    h[k - 1] = y[i] + lift;
  }
  std::vector<cd> H = Dft(h);
  // A percentage of 40 with n = 60 leaves 36 / 128 of the range, so b becomes 36. At 100 percent
  // nothing would remain; the cut is then set to 2 / L, which makes b equal to 2. The roundings to
  // float are part of the reference.
  double cut = float((1.0 - 0.01 * percent) * n) / float(L);
  if (cut == 0)
    cut = 2.0 / L;
  const double b = float(L * cut);
  for (int k = 0; k < L; ++k) {
    // Bins above L / 2 are negative frequencies and take the weight of their mirror image, so a
    // real curve stays real.
    const int f = k <= L / 2 ? k : L - k;
    H[k] *= std::exp(-double(f) * f / (b * b));
  }
  const std::vector<cd> back = Dft(H, -1);
  std::vector<double> out(n + 1);
  for (int k = s; k < s + n; ++k)
    out[k - s + 1] = std::abs(back[k - 1]) / L - lift;
  return out;
}

TEST(MathUtilsFFT, CurveLowPass) {
  // Constant curves stay, also negative ones; a single sample stays.
  for (float c : {5.0f, -3.0f}) {
    std::vector<float> y(41, c);
    MathUtils::LowPassFilter1D(y.data(), 40, 30);
    for (int i = 1; i <= 40; ++i)
      EXPECT_NEAR(y[i], c, 1e-4) << c;
  }
  std::vector<float> one = {0.0f, 7.5f};
  MathUtils::LowPassFilter1D(one.data(), 1, 50);
  EXPECT_NEAR(one[1], 7.5f, 1e-5);

  // Padding with the end values, the lift of negative curves and the cut.
  for (int percent : {0, 40, 100}) {
    // Scaled noise with a jump from +3 to -6 at sample 30 gives the curve both signs and, in
    // general, different ends, which puts the lift and the padding to use.
    std::vector<float> y = RandomValues(61, 21 + percent);
    for (int i = 1; i <= 60; ++i)
      y[i] = 10.0f * y[i] + (i < 30 ? 3.0f : -6.0f);
    const std::vector<double> ref = LowPassReference(y, percent);
    MathUtils::LowPassFilter1D(y.data(), 60, percent);
    for (int i = 1; i <= 60; ++i)
      EXPECT_NEAR(y[i], ref[i], 2e-3) << percent << " " << i;
  }
}

TEST(MathUtilsFFT, ImageSmoothingInTheFrequencyDomain) {
  const int w = 16, h = 8;
  std::vector<short> img(w * h, 200);
  // A constant image has only frequency 0, which smoothing leaves alone. One level of tolerance
  // allows for the conversion back to whole numbers.
  MathUtils::FFTSmooth(img.data(), w, h, 30, 60, 1000, 0, false);
  for (short v : img)
    EXPECT_NEAR(v, 200, 1);
  std::vector<unsigned char> bytes(w * h, 90);
  MathUtils::FFTSmooth(bytes.data(), w, h, 100, 1, 255, 0, true);
  for (unsigned char v : bytes)
    EXPECT_NEAR(v, 90, 1);
  // Clamping: the minimum wins when the limits cross.
  MathUtils::FFTSmooth(img.data(), w, h, 30, 60, 50, 120, false);
  for (short v : img)
    EXPECT_EQ(v, 120);
  std::vector<short> odd(12 * 8, 1);
  EXPECT_NE(ErrorText([&] { MathUtils::FFTSmooth(odd.data(), 12, 8, 50, 50, 100, 0, false); }), "<no error>");
  // Filter outside a smoothing run has nothing to act on.
  MathUtils::Filter(50, 50, 8, 16);
}

// Worker threads smooth images and curves at once; every result equals the
// one computed alone.
TEST(MathUtilsFFT, FiltersRunOnSeveralThreadsAtOnce) {
  const int w = 32, h = 32;
  auto makeImage = [&](int seed) {
    std::vector<short> img(w * h);
    std::mt19937 gen(seed);
    for (short &v : img)
      v = short(gen() % 1000);
    return img;
  };
  auto makeCurve = [](int seed) {
    std::vector<float> y = RandomValues(51, seed);
    return y;
  };
  std::vector<std::vector<short>> expectImg;
  std::vector<std::vector<float>> expectCurve;
  // The expected results are computed on one thread before the others start. Each index has its
  // own data and filter widths, so working storage shared between threads would show as a
  // difference.
  for (int t = 0; t < 4; ++t) {
    std::vector<short> img = makeImage(t);
    MathUtils::FFTSmooth(img.data(), w, h, 20 + 10 * t, 50, 2000, -2000, false);
    expectImg.push_back(img);
    std::vector<float> y = makeCurve(t);
    MathUtils::LowPassFilter1D(y.data(), 50, 10 * t);
    expectCurve.push_back(y);
  }
  // Each thread writes only its own element, and the elements are read after the join, so no lock
  // is needed.
  std::vector<int> mismatches(4, 0);
  std::vector<std::thread> threads;
  // The index is captured by value because the loop goes on changing t while the threads run.
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int rep = 0; rep < 20; ++rep) {
        std::vector<short> img = makeImage(t);
        MathUtils::FFTSmooth(img.data(), w, h, 20 + 10 * t, 50, 2000, -2000, false);
        std::vector<float> y = makeCurve(t);
        MathUtils::LowPassFilter1D(y.data(), 50, 10 * t);
        // Each repetition adds up to 2, one for the image and one for the curve. The comparison is
        // exact.
        mismatches[t] += (img != expectImg[t]) + (y != expectCurve[t]);
      }
    });
  for (auto &th : threads)
    th.join();
  for (int t = 0; t < 4; ++t)
    EXPECT_EQ(mismatches[t], 0) << t;
}

// Transforms of many sizes in turn give the same results every time.
TEST(MathUtilsFFT, ManySizesInTurn) {
  std::vector<std::vector<float>> first;
  for (int round = 0; round < 2; ++round)
    for (int p = 1; p <= 12; ++p) {
      const unsigned long N = 1ul << p;
      std::vector<float> d = RandomValues(2 * N + 1, unsigned(p));
      MathUtils::FFT1D(d.data(), N, p % 2 ? 1 : -1);
      if (round == 0)
        first.push_back(d);
      else
        EXPECT_EQ(d, first[p - 1]) << N;
    }
}

namespace {

// One smoothing run of the stored set: the image, the filter widths and the
// clamp limits.
struct SmoothCase {
  // The filter widths are percentages for each direction; the maximum comes before the minimum, as
  // in the call.
  int w, h, percentX, percentY, maxValue, minValue;
  bool isByte;
  int pattern;
};

const std::vector<SmoothCase> &SmoothCases() {
  // The position of a case sets both its seed, 100 plus the index, and its place in the stored
  // file. Inserting, removing or reordering cases therefore breaks the comparison for those after
  // the change. Byte cases have to use patterns 0 to 5, which stay within 0 to 255; patterns 6 to
  // 8 produce negative values.
  static const std::vector<SmoothCase> cases = {
      {2, 1, 50, 50, 255, 0, true, 0},           {32, 1, 30, 80, 255, 0, true, 0},
      {8, 8, 50, 50, 255, 0, true, 0},           {16, 4, 70, 20, 255, 0, true, 1},
      {4, 16, 20, 70, 255, 0, true, 2},          {64, 32, 30, 30, 255, 0, true, 0},
      {64, 32, 70, 70, 200, 0, true, 3},         {32, 64, 100, 1, 255, 10, true, 4},
      {128, 128, 70, 70, 255, 0, true, 0},       {128, 128, 35, 35, 254, 0, true, 5},
      {256, 64, 70, 70, 255, 0, true, 1},        {128, 128, 0, 150, 255, 0, true, 3},
      {32, 32, 20, 50, 2000, -2000, false, 6},   {32, 32, 70, 70, 32767, -32768, false, 7},
      {64, 64, 50, 50, 32767, -32768, false, 8}, {64, 64, 40, 90, 1000, 100, false, 6},
      {16, 16, 50, 50, 50, 120, false, 6},
  };
  return cases;
}

// The input image of a case: random levels, steps, stripes and a
// checkerboard (all energy at the highest frequencies), edge values.
std::vector<short> SmoothInput(const SmoothCase &c, unsigned seed) {
  // The raw numbers of the generator are fixed by the C++ standard, unlike those of the
  // distribution classes. Taking remainders of them gives the same image with every standard
  // library, as the stored outputs require.
  std::mt19937 gen(seed);
  std::vector<short> v(size_t(c.w) * size_t(c.h));
  for (int y = 0; y < c.h; ++y)
    for (int x = 0; x < c.w; ++x) {
      short value = 0;
      switch (c.pattern) {
      case 0:
        value = short(gen() % 256);
        break;
      case 1:
        value = x < c.w / 2 ? 20 : 230;
        break;
      case 2:
        value = y % 4 < 2 ? 0 : 255;
        break;
      case 3:
        value = (x + y) % 2 ? 255 : 0;
        break;
      case 4:
        // Half of the pixels take a second number from the generator. The condition is evaluated
        // first, so the order of the draws is defined.
        value = short(gen() % 2 ? 255 : gen() % 40);
        break;
      case 5:
        value = short((x * 7 + y * 3) % 255);
        break;
      case 6:
        // The remainder is unsigned, so it becomes an int before 2000 is subtracted; the values
        // run from -2000 to 2000.
        value = short(int(gen() % 4001) - 2000);
        break;
      case 7:
        // Blocks of 4 x 4 pixels alternate between the limits of a short, so overshoot at their
        // edges meets the clamp.
        value = (x / 4 + y / 4) % 2 ? 32767 : -32768;
        break;
      default:
        value = short(int(gen() % 60001) - 30000);
        break;
      }
      v[size_t(y) * size_t(c.w) + size_t(x)] = value;
    }
  return v;
}

// The smoothed case as stored: bytes, or 16-bit values in little-endian order;
// through the transforms on 16-byte vectors when plain is set.
std::vector<uint8_t> SmoothOutput(const SmoothCase &c, unsigned seed, bool plain = false) {
  const std::vector<short> in = SmoothInput(c, seed);
  // Both routes take the same arguments and overwrite the image; the last argument of
  // FrequencySmooth asks for the 16-byte vectors.
  auto smooth = [&](void *image, bool isByte) {
    if (plain)
      utilities::detail::FrequencySmooth(image, c.w, c.h, c.percentX, c.percentY, c.maxValue, c.minValue,
                                         isByte, true);
    else
      MathUtils::FFTSmooth(image, c.w, c.h, c.percentX, c.percentY, c.maxValue, c.minValue, isByte);
  };
  std::vector<uint8_t> out;
  if (c.isByte) {
    std::vector<uint8_t> bytes(in.begin(), in.end());
    smooth(bytes.data(), true);
    return bytes;
  }
  std::vector<short> values = in;
  smooth(values.data(), false);
  for (short v : values) {
    // The value passes through uint16_t so that a negative one splits into its bit pattern: -2 is
    // 0xfffe and gives fe, then ff.
    out.push_back(uint8_t(uint16_t(v) & 0xff));
    out.push_back(uint8_t(uint16_t(v) >> 8));
  }
  return out;
}

} // namespace

// Smoothed images of many sizes, filters, clamps and kinds of content against
// the outputs stored from the first implementation: every value within one
// grey level (a changed order of the sums may move a value across a whole
// number), and few values moved at all.
TEST(MathUtilsFFT, SmoothingStaysWithinOneLevelOfTheStoredOutputs) {
  std::ifstream in(std::string(VELM_MATH_TEST_DATA) + "/fft_smooth_outputs.bin", std::ios::binary);
  ASSERT_TRUE(in.good());
  // The parentheses around the first iterator keep the line from being read as a function
  // declaration.
  const std::vector<uint8_t> stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // at is the offset of the current case in the stored bytes, which follow one another without
  // headers or lengths.
  size_t at = 0, values = 0, moved = 0;
  for (size_t i = 0; i < SmoothCases().size(); ++i) {
    const SmoothCase &c = SmoothCases()[i];
    const std::vector<uint8_t> o = SmoothOutput(c, unsigned(100 + i));
    // Stops the test before a short file would be read past its end.
    ASSERT_LE(at + o.size(), stored.size()) << i;
    const size_t step = c.isByte ? 1 : 2;
    int worst = 0;
    for (size_t k = 0; k < o.size(); k += step) {
      // Joins the two bytes again, low byte first; the cast to int16_t restores the sign, so fe ff
      // becomes -2.
      const int now = c.isByte ? o[k] : int16_t(uint16_t(o[k] | o[k + 1] << 8));
      const int then =
          c.isByte ? stored[at + k] : int16_t(uint16_t(stored[at + k] | stored[at + k + 1] << 8));
      worst = std::max(worst, std::abs(now - then));
      moved += now != then;
      ++values;
    }
    EXPECT_LE(worst, 1) << "case " << i;
    // The narrower vectors do the same arithmetic.
    EXPECT_EQ(SmoothOutput(c, unsigned(100 + i), true), o) << "case " << i;
    at += o.size();
  }
  // Nothing may be left over: a case missing from the list would otherwise go unnoticed.
  EXPECT_EQ(at, stored.size());
  // Fewer than one value in a hundred, counted over all cases together, may differ from the stored
  // one.
  EXPECT_LT(double(moved), 0.01 * double(values)) << moved << " of " << values;
}
