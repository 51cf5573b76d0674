// Deconvolution of tissue curves by an arterial input function: the
// convolution matrix, truncated and Tikhonov-filtered SVD, the L-curve
// choice of the filter, quality measures and a frequency-domain form.

#include "platform/rtl/CpuDispatch.h"
#include "utilities/math/MathUtils.h"
#include "utilities/math/MathUtilsDetail.h"

#include "platform/rtl/Exception.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

using utilities::WorkVector;
using utilities::detail::FPGuard;

namespace {

// U^T c over the N columns of U (n rows), row by row for the cache.
void Project(float **U, const float *c, int n, int N, double *proj) {
  for (int i = 1; i <= N; ++i)
    proj[i] = 0.0;
  for (int j = 1; j <= n; ++j) {
    const double cj = c[j];
    const float *row = U[j];
    for (int i = 1; i <= N; ++i)
      proj[i] += row[i] * cj;
  }
}

// The L-curve of the Tikhonov filter over the components of squared
// singular value s2 and squared projection b2: for each lambda the sums
// rho (residual), eta (solution norm) and eta' (its derivative, before the
// factor -4 / lambda), each summed over the components in order.
struct LCurveSums {
  double rho = 0.0, eta = 0.0, deta = 0.0;
};

// The sums for several lambdas at once, one per lane of a vector register,
// each lane summing f = s2 / (lambda^2 + s2) and the terms (1 - f)^2 b2,
// f^2 b2 / s2 and (1 - f) f^2 b2 / s2 over the components in order, as a
// loop over one lambda would.
template <class Lanes, int N>
__attribute__((always_inline)) inline void SumsAtLanes(const double *s2, const double *b2, size_t m,
                                                       const double *lambda, LCurveSums *out) {
  Lanes l2, rho, eta, deta;
  for (int k = 0; k < N; ++k) {
    l2[k] = lambda[k] * lambda[k];
    rho[k] = eta[k] = deta[k] = 0.0;
  }
  for (size_t i = 0; i < m; ++i) {
    Lanes s, b;
    for (int k = 0; k < N; ++k) {
      s[k] = s2[i];
      b[k] = b2[i];
    }
    const Lanes f = s / (l2 + s);
    rho += (1.0 - f) * (1.0 - f) * b;
    eta += f * f * b / s;
    deta += (1.0 - f) * f * f * b / s;
  }
  for (int k = 0; k < N; ++k)
    out[k] = {rho[k], eta[k], deta[k]};
}

using Lanes2 = double __attribute__((vector_size(16)));
using Lanes4 = double __attribute__((vector_size(32)));

__attribute__((target("avx2"))) void SumsAt4Wide(const double *s2, const double *b2, size_t m,
                                                 const double *lambda, LCurveSums *out) {
  SumsAtLanes<Lanes4, 4>(s2, b2, m, lambda, out);
}

void SumsAt4Narrow(const double *s2, const double *b2, size_t m, const double *lambda, LCurveSums *out) {
  SumsAtLanes<Lanes2, 2>(s2, b2, m, lambda, out);
  SumsAtLanes<Lanes2, 2>(s2, b2, m, lambda + 2, out + 2);
}

// The sums for lambda[0..3], in one register of four where the processor
// has one.
void SumsAt4(const double *s2, const double *b2, size_t m, const double *lambda, LCurveSums *out) {
  if (plat::UseAvx2())
    SumsAt4Wide(s2, b2, m, lambda, out);
  else
    SumsAt4Narrow(s2, b2, m, lambda, out);
}

// beta[1..n] = the products U[j][i] c[j] in single precision summed over j
// in double, row by row for the cache.
VELM_KERNEL void ProjectCurve(float **U, const float *c, int n, double *beta) {
  for (int j = 1; j <= n; ++j) {
    const float cj = c[j];
    const float *row = U[j];
    for (int i = 1; i <= n; ++i)
      beta[i] += static_cast<float>(row[i] * cj);
  }
}

// r = V t over N coefficients, then the peak of r[1..N-1]: r[N] never takes
// part, ties keep the earlier index, and peakIndex is zero-based.
void ResidueAndPeak(float **V, const float *t, int N, float *r, float *peak, int *peakIndex) {
  *peak = 0.0f;
  *peakIndex = 0;
  for (int j = 1; j <= N; ++j) {
    double sum = 0.0;
    for (int k = 1; k <= N; ++k)
      sum += static_cast<double>(V[j][k]) * t[k];
    r[j] = static_cast<float>(sum);
    if (r[j] > *peak && j < N) {
      *peak = r[j];
      *peakIndex = j - 1;
    }
  }
}

// Filters U^T c by factor(i, w[i]) and forms the residue function, into r or
// into a work vector of its own when r is null.
template <class F>
void FilteredDeconv(float **U, float **V, const float *w, const float *c, int n, bool extraColumn,
                    float *peak, int *peakIndex, float *r, F factor) {
  const int N = n + (extraColumn ? 1 : 0);
  WorkVector<float> t(1, N);
  WorkVector<double> proj(1, N);
  Project(U, c, n, N, proj.get());
  for (int i = 1; i <= N; ++i)
    t[i] = static_cast<float>(factor(w[i]) * proj[i]);
  if (r) {
    ResidueAndPeak(V, t.get(), N, r, peak, peakIndex);
  } else {
    WorkVector<float> own(1, N);
    ResidueAndPeak(V, t.get(), N, own.get(), peak, peakIndex);
  }
}

} // namespace

void MathUtils::aif2matrix(float *aif, float **A, int n) {
  if (n > 0)
    std::memset(&A[1][1], 0, sizeof(float) * static_cast<size_t>(n) * static_cast<size_t>(n));
  for (int j = 1; j <= n; ++j)
    for (int i = j; i <= n; ++i)
      A[i][j] = aif[i - j + 1];
}

void MathUtils::SVD_aif(float *aif, int n, float **A, float **V, float *w, float *wmax, bool extraColumn,
                        float s) {
  aif2matrix(aif, A, n);
  const int extra = extraColumn ? 1 : 0;
  if (extraColumn) {
    float sum = 0.0f;
    for (int i = 1; i <= n; ++i) {
      sum += aif[i];
      A[i][n + 1] = s * sum;
    }
  }
  dsvdcmp(A, n, n + extra, w, V);
  *wmax = 0.0f;
  for (int i = 1; i <= n; ++i)
    if (w[i] > *wmax)
      *wmax = w[i];
}

void MathUtils::SVD_deconv(float **U, float **V, float *w, float threshold, float *c, int n, float,
                           float *peak, float *, float *, int *peakIndex, float *r, bool extraColumn) {
  FilteredDeconv(U, V, w, c, n, extraColumn, peak, peakIndex, r, [threshold](float wi) {
    const float used = threshold > wi ? 0.0f : wi;
    return std::fabs(used) > 1e-20f ? 1.0 / used : 0.0;
  });
}

void MathUtils::SVD_deconv_tikhonov(float **U, float **V, float *w, float lambda, float *c, int n, float,
                                    float *peak, float *, float *, int *peakIndex, float *r,
                                    bool extraColumn) {
  FilteredDeconv(U, V, w, c, n, extraColumn, peak, peakIndex, r, [lambda](float wi) {
    // With lambda 0 a zero singular value would weigh its component 0/0: a
    // component the matrix cannot see contributes nothing.
    const double d = static_cast<double>(wi) * wi + static_cast<double>(lambda) * lambda;
    return d != 0 ? static_cast<double>(wi) / d : 0.0;
  });
}

float MathUtils::get_Tikhonov_lambda(float **U, float **, float *w, float *c, int n, float lambdaStart,
                                     int steps) {
  // One guard for the search, restarted for each lambda's curvature: a
  // guard per lambda costs more than the lambda where the caller's flags
  // hold a fault.
  FPGuard guard;
  // The curve projected onto U once, and the squares every lambda takes, for
  // the components with a singular value. A fault on the way faults every
  // lambda's curvature, as it would if each lambda projected the curve itself.
  std::vector<double> s2, b2;
  {
    std::vector<double> beta(static_cast<size_t>(std::max(n, 0)) + 1, 0.0);
    plat::Dispatched<ProjectCurve>(U, c, n, beta.data());
    for (int i = 1; i <= n; ++i) {
      if (w[i] == 0.0f)
        continue;
      s2.push_back(static_cast<double>(w[i]) * w[i]);
      b2.push_back(beta[i] * beta[i]);
    }
  }
  const bool projectionFaulted = guard.Restart();
  const size_t m = s2.size();
  // The lambdas visited: steps of 0.2 below 2, of 1 below 10, then of 3.
  std::vector<double> lambdas(static_cast<size_t>(std::max(steps, 0)));
  double lambda = lambdaStart;
  for (double &l : lambdas) {
    l = lambda;
    if (lambda < 2.0)
      lambda += 0.2;
    else if (lambda < 10.0)
      lambda += 1.0;
    else
      lambda += 3.0;
  }
  float best = lambdaStart;
  float bestKappa = -1000000.0f;
  for (size_t g = 0; g < lambdas.size(); g += 4) {
    const size_t count = std::min<size_t>(4, lambdas.size() - g);
    double four[4];
    for (size_t k = 0; k < 4; ++k)
      four[k] = lambdas[g + std::min(k, count - 1)];
    LCurveSums sums[4];
    SumsAt4(s2.data(), b2.data(), m, four, sums);
    // No term exceeds b2 / s2 (below 1e170 for single-precision curves), so
    // the sums do not fault; were they to, the four lambdas would share it.
    const bool sumsFaulted = guard.Restart();
    for (size_t k = 0; k < count; ++k) {
      const double l = four[k];
      const double rho = sums[k].rho, eta = sums[k].eta, deta = -4.0 * sums[k].deta / l;
      const double l2 = l * l;
      volatile float kappa = static_cast<float>(
          (2.0 * eta * rho / deta) * (l2 * deta * rho + 2.0 * l * eta * rho + l2 * l2 * eta * deta) /
          std::pow(rho * rho + l2 * eta * eta, 1.5));
      // A faulting curvature ranks its lambda last but one, also where the
      // fault was on the way to a finite value.
      if (guard.Restart() || projectionFaulted || sumsFaulted)
        kappa = -10000.0f;
      if (kappa > bestKappa) {
        best = static_cast<float>(l);
        bestKappa = kappa;
      }
      // Comparing a curvature that is no number raises a flag of its own,
      // which belongs to no lambda.
      guard.Restart();
    }
  }
  return best;
}

void MathUtils::getSVDResErr(float *c, float **A, float *r, int n, float *fitted, float *squaredError) {
  if (squaredError)
    *squaredError = 0.0f;
  for (int i = 1; i <= n; ++i) {
    float s = 0.0f;
    for (int j = 1; j <= i; ++j)
      s += A[i][j] * r[j];
    if (squaredError)
      *squaredError += (s - c[i]) * (s - c[i]);
    if (fitted)
      fitted[i] = s;
  }
}

float MathUtils::getSVD_oscillation(float *r, float peak, int n) {
  float sum = 0.0f;
  for (int k = 3; k <= n; ++k) {
    const float term = r[k] - 2.0f * r[k - 1] + r[k - 2];
    sum = static_cast<float>(sum + std::fabs(static_cast<double>(term)));
  }
  return peak > 0.0f ? sum / (n * peak) : sum;
}

float MathUtils::getAUC(float *y, float *t, int n, bool equalSpacing) {
  float sum = 0.0f;
  if (equalSpacing) {
    if (n <= 0)
      return 0.0f;
    // The time array holds at least two samples, also for a single value.
    const double dt = static_cast<double>(t[2]) - t[1];
    for (int i = 1; i <= n; ++i) {
      const double weight = (i == 1 || i == n) ? 0.5 : 1.0;
      sum = static_cast<float>(sum + weight * y[i]);
    }
    return static_cast<float>(sum * dt);
  }
  for (int i = 1; i < n; ++i)
    sum = static_cast<float>(sum + 0.5 * (static_cast<double>(y[i]) + y[i + 1]) *
                                       (static_cast<double>(t[i + 1]) - t[i]));
  return sum;
}

void MathUtils::FFT_deconv(std::complex<float> *aifSpectrum, float *c, int cutPercent, int n, int L, float dt,
                           float *peak, float *area, float *ratio, bool wiener, int noisePower) {
  try {
    FPGuard guard;
    WorkVector<float> work(1, 2 * L);
    for (int j = 1; j <= L; ++j) {
      work[2 * j - 1] = j <= n ? c[j] : 0.0f;
      work[2 * j] = 0.0f;
    }
    FFT1D(work.get(), static_cast<unsigned long>(L), 1);
    const int o = MathUtils::round(static_cast<float>(L * 0.5 * cutPercent / 100.0));
    const int h = L / 2;
    auto bin = [&](int k) { return std::complex<float>(work[2 * k + 1], work[2 * k + 2]); };
    auto setBin = [&](int k, std::complex<float> v) {
      work[2 * k + 1] = v.real();
      work[2 * k + 2] = v.imag();
    };
    if (!wiener) {
      for (int k = 0; k < L; ++k) {
        if (h - o < k && k <= h + o) {
          setBin(k, 0.0f);
        } else {
          if (std::abs(aifSpectrum[k]) == 0.0f)
            plat::Abort();
          setBin(k, bin(k) / aifSpectrum[k]);
        }
      }
    } else {
      float pn = 0.0f;
      if (L >= 2) {
        // The noise band, kept inside the spectrum for cut-offs above the
        // half length.
        const int from = std::max(h - o, 0), to = std::min(2 * h - o - 1, L - 1);
        for (int k = from; k <= to; ++k)
          pn = std::max(pn, std::norm(bin(k)));
      }
      if (noisePower >= 1)
        pn = static_cast<float>(noisePower);
      for (int k = 0; k < L; ++k) {
        const float p = std::norm(bin(k));
        if (p == 0.0f || std::abs(aifSpectrum[k]) == 0.0f)
          plat::Abort();
        const float excess = std::max(0.0f, p - pn);
        const float g = excess / (excess + pn);
        setBin(k, (g * bin(k)) / aifSpectrum[k]);
      }
    }
    if (guard.Fired())
      plat::Abort();
    *peak = *area = *ratio = 0.0f;
    FFT1D(work.get(), static_cast<unsigned long>(L), -1);
    for (int k = 0; k < L; ++k) {
      float v = pythag(work[2 * k + 1], work[2 * k + 2]) / L;
      if (v > 1.0f)
        plat::Abort();
      *peak = std::max(*peak, v);
      if (k == 0 || k == L - 1)
        v *= 0.5f;
      *area += v;
    }
    *area *= dt;
    *ratio = *peak != 0.0f ? *area / *peak : 0.0f;
    if (guard.Fired() || *ratio <= 0.0f || *peak <= 0.0f || *area <= 0.0f)
      plat::Abort();
  } catch (...) {
    plat::Abort();
  }
}
