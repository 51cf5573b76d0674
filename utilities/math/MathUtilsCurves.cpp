// Analysis of sampled time curves: spectral derivatives, correlation,
// smoothing and peak search.

#include "utilities/math/MathUtils.h"
#include "utilities/math/MathUtilsDetail.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using utilities::WorkVector;

namespace {

// Spectrum of the curve y[1..n] padded at both ends with its end values to N
// points; returns the first point s that holds y[1].
int PaddedSpectrum(float *c, const float *y, int n, int N) {
  std::memset(c + 1, 0, sizeof(float) * 2 * static_cast<size_t>(N));
  const int s = std::max(1, (N - n) / 2);
  for (int k = 1; k < s; ++k)
    c[2 * k - 1] = y[1];
  for (int k = s; k < s + n; ++k)
    c[2 * k - 1] = y[k - s + 1];
  for (int k = s + n; k <= N; ++k)
    c[2 * k - 1] = y[n];
  MathUtils::FFT1D(c, static_cast<unsigned long>(N), 1);
  return s;
}

// Signed frequency of point k of an N-point transform; the Nyquist point
// counts as -N/2.
inline int SignedFrequency(int k, int N) { return (k <= N / 2) ? k - 1 : k - 1 - N; }

inline float Modulus(const float *c, int k) {
  const double re = c[2 * k - 1], im = c[2 * k];
  return static_cast<float>(std::sqrt(re * re + im * im));
}

} // namespace

void MathUtils::Grad(float *y, int n, bool normalize) {
  if (n <= 0 || n > 4096)
    return;
  int N = 256;
  while (N < n)
    N <<= 1;
  WorkVector<float> work(1, 2 * N);
  float *c = work.get();
  const int s = PaddedSpectrum(c, y, n, N);
  for (int k = 1; k <= N; ++k) {
    const float f = static_cast<float>(SignedFrequency(k, N));
    const float re = c[2 * k - 1], im = c[2 * k];
    c[2 * k - 1] = -f * im;
    c[2 * k] = f * re;
  }
  FFT1D(c, static_cast<unsigned long>(N), -1);
  float maxIn = -10000.0f, maxOut = -10000.0f;
  for (int k = s; k < s + n; ++k) {
    const int i = k - s + 1;
    maxIn = std::max(maxIn, y[i]);
    y[i] = Modulus(c, k) / static_cast<float>(N);
    maxOut = std::max(maxOut, y[i]);
  }
  if (normalize) {
    const float factor = (maxOut == 0.0f) ? 1.0f : maxIn / maxOut;
    for (int i = 1; i <= n; ++i)
      y[i] *= factor;
  }
}

void MathUtils::Laplacian(float *y, int n) {
  if (n <= 0)
    return;
  const int N = GetSmallestInPowerOf2(n);
  WorkVector<float> work(1, 2 * N);
  float *c = work.get();
  const int s = PaddedSpectrum(c, y, n, N);
  for (int k = 1; k <= N; ++k) {
    const float f = static_cast<float>(SignedFrequency(k, N));
    c[2 * k - 1] *= -f * f;
    c[2 * k] *= -f * f;
  }
  FFT1D(c, static_cast<unsigned long>(N), -1);
  for (int k = s; k < s + n; ++k)
    y[k - s + 1] = Modulus(c, k) / static_cast<float>(N);
}

int MathUtils::xcorr(float *x, float *y, int n) {
  if (n <= 0)
    return 0;
  WorkVector<float> work(1, 2 * n);
  float *cc = work.get();
  // Lag j is kept at element j + n.
  for (int j = 1 - n; j <= n; ++j) {
    const int lo = std::max(1, 1 - j), hi = std::min(n, n - j);
    float sum = 0.0f;
    for (int i = lo; i <= hi; ++i)
      sum += x[i] * y[i + j];
    cc[j + n] = sum;
  }
  int lag = 0;
  float best = 0.0f;
  for (int j = 1 - n; j <= n; ++j)
    if (cc[j + n] > best) {
      best = cc[j + n];
      lag = j;
    }
  return lag;
}

void MathUtils::autocorr(float *y, int n) {
  if (n <= 0)
    return;
  // One sample has no variance: 0/0, the invalid operation of the process.
  if (n < 2)
    nrerror("Floating point error");
  float sum = 0.0f, sum2 = 0.0f;
  for (int i = 1; i <= n; ++i) {
    sum += y[i];
    sum2 += y[i] * y[i];
  }
  const float fn = static_cast<float>(n);
  const float m = sum / fn;
  float v = (sum2 - sum * sum / fn) / static_cast<float>(n - 1);
  if (v == 0.0f)
    v = 1.0f;
  WorkVector<float> r(1, n);
  for (int k = 0; k < n; ++k) {
    float s = 0.0f;
    for (int i = 1; i <= n - k; ++i)
      s += (y[i] - m) * (y[i + k] - m);
    r[k + 1] = s / (v * fn);
  }
  std::memcpy(y + 1, r.get() + 1, sizeof(float) * static_cast<size_t>(n));
}

void MathUtils::fastTempSmooth(float *y, unsigned int n) {
  // A single sample has no neighbours and stays as it is.
  if (n < 2)
    return;
  WorkVector<float> work(1, static_cast<int32_t>(n));
  float *t = work.get();
  t[1] = (4.0f * y[1] + y[2]) / 5.0f;
  for (unsigned i = 2; i < n; ++i)
    t[i] = (4.0f * y[i] + y[i - 1] + y[i + 1]) / 6.0f;
  t[n] = (4.0f * y[n] + y[n - 1]) / 5.0f;
  std::memcpy(y + 1, t + 1, sizeof(float) * n);
}

void MathUtils::FindPeak(float *y, int n, float &peak, int &index) {
  float best = -100000.0f;
  int at = 0;
  for (int i = 1; i <= n; ++i)
    if (y[i] > best) {
      best = y[i];
      at = i;
    }
  if (at > 0) {
    peak = best;
    index = at - 1;
  }
}

void MathUtils::FindPeaks(float *y, int n, float &peak1, float &peak2, int &index1, int &index2) {
  peak1 = -10000.0f;
  int p = 0;
  for (int i = 1; i <= n; ++i)
    if (y[i] > peak1) {
      peak1 = y[i];
      p = i;
    }
  index1 = p - 1;
  // The flanks of the main peak, never reaching the first or last sample.
  int r = p, q = p;
  if (p >= 1) {
    while (r + 1 < n && y[r] >= y[r + 1])
      ++r;
    if (p >= 2)
      while (q - 1 >= 2 && y[q] >= y[q - 1])
        --q;
  }
  peak2 = -10000.0f;
  int k2 = 0;
  for (int k = 1; k <= n; ++k)
    if ((k > r || k < q) && y[k] > peak2) {
      peak2 = y[k];
      k2 = k;
    }
  index2 = k2 - 1;
  if (peak2 == -10000.0f || n <= 0) {
    peak2 = peak1;
    index2 = index1;
  }
}
