// Bolus arrival, the level of the recirculation tail and the gamma-variate
// fit of the first pass.

#include "utilities/math/MathUtils.h"
#include "utilities/math/MathUtilsDetail.h"
#include "utilities/math/MrqFit.h"

#include "platform/rtl/Exception.h"

#include <algorithm>
#include <cmath>
#include <vector>

using utilities::WorkVector;
using utilities::detail::FPGuard;

namespace {

// First index in [from, n] of the largest value above start; fallback when
// no value exceeds start.
int FirstMaxIndex(const float *c, int from, int n, float start, int fallback) {
  // The strict comparison keeps the earliest of equal maxima, and a NaN sample is never chosen.
  float best = start;
  int index = fallback;
  for (int i = from; i <= n; ++i)
    if (c[i] > best) {
      best = c[i];
      index = i;
    }
  return index;
}

// End of the descent after the peak P: P - 1 when the curve does not fall
// (or falls below 0) right after it, else the last sample of the run of
// strictly falling non-negative values, at most n - 2.
int DescentEnd(const float *c, int P, int n) {
  // Reads c[P + 1], so P must be below n; both callers handle a peak in the last two samples
  // themselves.
  if (!(c[P + 1] < c[P]) || c[P + 1] < 0.0f)
    return P - 1;
  int L = P + 1;
  while (L + 1 <= n && c[L + 1] < c[L] && c[L + 1] >= 0.0f)
    ++L;
  // The cap leaves at least three samples from the returned index to n. With n = 10 and a fall
  // that runs to the end, L = 10 becomes 8.
  return std::min(L, n - 2);
}

// The break-point fit of one candidate: the final chi-square, or false
// where a step of the fit failed.
bool FitBreak(float *x, float *c, float *sig, int P, float *a, int *ia, utilities::FitMatrices &m,
              float &chisq) {
  const utilities::MrqResult fit = utilities::MrqFit(utilities::MrqRows::BolusArrivalBreak,
                                                     {x, c, sig, P, a, ia, 4, MathUtils::QuadFit}, m);
  chisq = fit.chisq;
  return fit.finished;
}

// Runs one candidate; any failure, also an arithmetic fault, ranks it last
// (chi-square 1e20) and returns false.
template <class F> bool TryCandidate(F fit, float &chisq) {
  // The guard lives inside the try block, so it is gone before the fit state is released. Fired is
  // asked after the fit has run, as && evaluates from left to right.
  try {
    FPGuard guard;
    if (fit(chisq) && !guard.Fired() && !std::isnan(chisq))
      return true;
  } catch (...) {
    // a failed allocation
  }
  utilities::detail::ReleaseFitState();
  // Both BAT searches start with this same value as their best and compare with a strict
  // less-than, so a failed candidate can never win.
  chisq = 1e20f;
  return false;
}

} // namespace

bool utilities::detail::GammaVariateAccepted(const float *a, float ymax) {
  for (int i = 1; i <= 4; ++i)
    if (!std::isfinite(a[i]))
      return false;
  if (a[3] <= 0.0f || a[2] < 0.0f)
    return false;
  // Height of the curve a4 * u^a2 * exp(-a3 * u) at its maximum, u = a2 / a3. With a2 = 2, a3 =
  // 0.5 and a4 = 1 the peak is at u = 4 and G is 16 * exp(-2), about 2.17, which passes for ymax
  // of 0.73 or more. The test of a[3] above keeps the division valid.
  const double G = a[4] * std::pow(static_cast<double>(a[2]) / a[3], static_cast<double>(a[2])) *
                   std::exp(-static_cast<double>(a[2]));
  return G > 0.0 && G <= 3.0 * ymax;
}

// Tries each sample from s to the one before the peak as the break point and keeps the one with
// the lowest chi-square. A peak fewer than three samples after s leaves too little rise to fit and
// returns s itself; after a search the result is one less than the chosen break, but not below 0.
int MathUtils::BAT(float *c, int n, int first) {
  const int s = std::max(first, 1);
  const int P = FirstMaxIndex(c, s, n, 0.0f, s);
  if (P - s < 3)
    return s;
  WorkVector<float> sig(1, n), x(1, n), a(1, 4);
  WorkVector<int> ia(1, 4);
  for (int k = 1; k <= n; ++k) {
    sig[k] = 1.0f;
    x[k] = static_cast<float>(k - 1);
  }
  ia[1] = ia[2] = ia[3] = 1;
  ia[4] = 0;
  utilities::FitMatrices matrices(4);
  float best = 1e20f;
  int bestBreak = s;
  for (int b = s; b <= P - 1; ++b) {
    float chisq;
    TryCandidate(
        [&](float &fitted) {
          // The start values are set anew for each candidate, so none begins from what an earlier
          // fit left in a. The slope is that of the line from the candidate to the peak; b stays
          // below P, so the divisor is at least 1.
          a[1] = c[s];
          a[2] = (c[P] - c[b]) / static_cast<float>(P - b);
          a[3] = a[2] / -100.0f;
          a[4] = static_cast<float>(b);
          return FitBreak(x.get(), c, sig.get(), P, a.get(), ia.get(), matrices, fitted);
        },
        chisq);
    if (chisq < best) {
      best = chisq;
      bestBreak = MathUtils::round(a[4]);
    }
  }
  return std::max(bestBreak - 1, 0);
}

// Variant for given sample times: the break is a time from t and is turned back into an index at
// the end.
int MathUtils::BAT(float *c, float *t, int n, int first) {
  const int s = std::max(first, 1);
  const int P = FirstMaxIndex(c, s, n, 0.0f, s);
  if (P == s)
    return s;
  WorkVector<float> sig(1, n), a(1, 4);
  WorkVector<int> ia(1, 4);
  for (int k = 1; k <= n; ++k)
    sig[k] = 1.0f;
  ia[1] = ia[2] = ia[3] = 1;
  ia[4] = 0;
  utilities::FitMatrices matrices(4);
  float best = 1e20f;
  float bestTime = t[s];
  for (int b = s; b <= P - 1; ++b) {
    float chisq;
    if (!TryCandidate(
            [&](float &fitted) {
              a[1] = c[s];
              a[2] = (c[P] - c[b]) / (t[P] - t[b]);
              a[3] = a[2] / -100.0f;
              a[4] = t[b];
              return FitBreak(t, c, sig.get(), P, a.get(), ia.get(), matrices, fitted);
            },
            chisq))
      a[4] = t[s];
    if (chisq < best) {
      best = chisq;
      bestTime = a[4];
    }
  }
  // The lookup needs exact equality with an entry of t. Index 3 returns 2; a time that is not
  // found gives -1 and so returns 1.
  const int k = IndexOf(bestTime, t, n);
  return std::max(k - 1, 1);
}

// Estimates start values from a straight-line fit of the logarithms, then refines them with
// MrqFit. The optional outputs are written only after the result has been accepted, so a false
// return leaves them unset.
bool MathUtils::GammaFit(float *c, float *t, unsigned n, float dt, float *chisq, float *params, float *area,
                         float *t0, bool replaceCurve, bool skipFilter) {
  const int N = static_cast<int>(n);
  if (N < 1)
    return false;
  // Values that are not numbers fail the fit as an arithmetic fault would.
  for (int i = 1; i <= N; ++i)
    if (!std::isfinite(c[i]) || !std::isfinite(t[i]))
      return false;
  float a[5];
  float finalChisq = 0.0f;
  try {
    FPGuard guard;
    WorkVector<float> w(1, N), sig(1, N);
    WorkVector<int> ia(1, 4);
    for (int i = 1; i <= N; ++i) {
      w[i] = c[i];
      sig[i] = 1.0f;
    }
    ia[1] = ia[2] = ia[3] = ia[4] = 1;
    // The filter works on the copy w, which serves to find the peak, the arrival and the start
    // values. MrqFit and DescentEnd get the unfiltered c.
    if (!skipFilter)
      LowPassFilter1D(w.get(), N, 50);
    const int P = FirstMaxIndex(w.get(), 1, N, -10000.0f, 1);
    const float ymax = w[P];
    const int E = P >= N - 1 ? P : DescentEnd(c, P, N);
    int S = std::max(BAT(w.get(), N, 1) - 1, 0);
    if (w[S + 1] <= 0.0f)
      S = S + 1;
    // A is the time from arrival to the end of the descent. It divides several terms below, hence
    // the fallback to one time step.
    float A = (E - S) * dt;
    if (A <= 0.0f)
      A = dt;
    const int k = E - S;
    float h = 1.0f, m = 1.0f;
    // With D = u / A the model is ymax * (D * exp(1 - D))^h, so its logarithm is linear in ln D +
    // 1 - D with slope h. Fewer than three points keep h = 1.
    if (k >= 3) {
      WorkVector<float> X(1, k), Y(1, k);
      for (int i = S, j = 1; i <= E - 1; ++i, ++j) {
        // The added 0.1 keeps the logarithm finite for a sample at time 0, as the floor on w does
        // for samples that are not positive.
        const float D = static_cast<float>((static_cast<double>(t[i + 1]) + 0.1) / A);
        X[j] = std::log(D) + 1.0f - D;
        Y[j] = std::log(w[i + 1] <= 0.0f ? 0.00001f : w[i + 1]);
      }
      LinFit(X.get(), Y.get(), m, h, k);
    }
    if (h <= 0.0f)
      h = 1.0f;
    if (h > 100.0f || m > 100.0f) {
      utilities::detail::ReleaseFitState();
      return false;
    }
    a[1] = S >= 2 ? dt * (S - 1) : dt;
    a[2] = h;
    a[3] = h / A;
    // Makes the start curve peak at ymax when u = A. For h = 2, A = 4 and ymax = 10, a[3] is 0.5
    // and a[4] about 4.62; at u = 4 that gives 4.62 * 16 * exp(-2), about 10.
    a[4] = static_cast<float>(ymax * std::pow(2.718281 / A, static_cast<double>(h)));
    utilities::FitMatrices matrices(4);
    const utilities::MrqResult fit =
        utilities::MrqFit(utilities::MrqRows::FirstPassGammaVariate,
                          {t, c, sig.get(), E, a, ia.get(), 4, GammaVarFit}, matrices);
    // a step that fails ends the fit (and has closed its iteration)
    if (!fit.finished)
      return false;
    const float cs = fit.chisq;
    if (!utilities::detail::GammaVariateAccepted(a, ymax) || !std::isfinite(cs) || guard.Fired())
      return false;
    finalChisq = cs;
  } catch (...) {
    utilities::detail::ReleaseFitState();
    return false;
  }
  // Closed integral of the curve from 0 to infinity, a4 * Gamma(a2 + 1) / a3^(a2 + 1). With a4 =
  // 1, a2 = 2 and a3 = 0.5 it is 2 * 8 = 16. Acceptance has ensured that a[3] is positive.
  if (area) {
    const double ap1 = static_cast<double>(a[2]) + 1.0;
    *area = static_cast<float>(a[4] * std::exp(gammaln(ap1)) * std::pow(1.0 / a[3], ap1));
  }
  if (t0)
    *t0 = a[1];
  if (chisq)
    *chisq = finalChisq;
  if (params)
    for (int i = 1; i <= 4; ++i)
      params[i] = a[i];
  if (replaceCurve)
    for (int i = 1; i <= N; ++i) {
      const double u = (i - 1) * static_cast<double>(dt);
      c[i] = static_cast<float>(a[4] * std::pow(u, static_cast<double>(a[2])) * std::exp(-a[3] * u));
    }
  return true;
}

void MathUtils::findCurveTail(float *c, int n, float *level, bool byDescent) {
  // The mean of c[from..n]; short curves use the samples that exist.
  auto meanFrom = [&](int from) {
    // A start of n - 5 means the last six samples; with n = 4 it is raised from -1 to 1 and all
    // four are averaged.
    from = std::max(from, 1);
    double sum = 0.0;
    for (int i = from; i <= n; ++i)
      sum += c[i];
    return static_cast<float>(sum / (n - from + 1));
  };
  if (n < 1) {
    *level = 0.0f;
    return;
  }
  const int P = FirstMaxIndex(c, 1, n, 0.0f, 0);
  // A curve without a positive sample has no peak to start from.
  if (P == 0) {
    *level = meanFrom(n - 5);
    return;
  }
  if (byDescent) {
    *level = P >= n - 1 ? meanFrom(n - 2) : meanFrom(DescentEnd(c, P, n));
    return;
  }
  // Zero doubles as the mark for no result: a failed fit, an exception or a walk without positive
  // samples all end in the mean of the last six samples.
  float result = 0.0f;
  try {
    WorkVector<float> times(1, n), copy(1, n);
    for (int k = 1; k <= n; ++k) {
      times[k] = static_cast<float>(k - 1);
      copy[k] = c[k];
    }
    float params[5];
    if (GammaFit(copy.get(), times.get(), static_cast<unsigned>(n), 1.0f, nullptr, params, nullptr, nullptr,
                 false, false)) {
      double sum = 0.0;
      int count = 0;
      float fitted = 0.0f;
      // Walks back from the last sample while the measured curve lies above the fitted first pass,
      // at most down to P + 3. The last sample is examined even when it is closer to the peak. The
      // sample that ends the walk has already been added to the mean.
      for (int i = n; i == n || i >= P + 3; --i) {
        float value = 100.0f;
        if (c[i] > 0.0f) {
          const double u = (i - 1) - static_cast<double>(params[1]);
          fitted = u > 0.0 ? static_cast<float>(params[4] * std::pow(u, static_cast<double>(params[2])) *
                                                std::exp(-params[3] * u))
                           : 0.0f;
          sum += c[i];
          ++count;
          value = c[i];
        }
        if (!(value > fitted))
          break;
      }
      result = count > 0 ? static_cast<float>(sum / count) : 0.0f;
    }
  } catch (...) {
    result = 0.0f;
  }
  *level = result != 0.0f ? result : meanFrom(n - 5);
}

// Exact comparison, meant for values copied from the array itself; the first match wins.
int MathUtils::IndexOf(float x, float *a, int n) {
  for (int i = 1; i <= n; ++i)
    if (a[i] == x)
      return i;
  return -1;
}

// Ties keep the lower index. Entries that are NaN or 1e20 or more away are passed over, and -1
// means that none was left.
int MathUtils::nearestIndexOf(float x, float *a, int n) {
  float best = 1e20f;
  int index = -1;
  for (int i = 1; i <= n; ++i) {
    const float d = std::fabs(x - a[i]);
    if (d < best) {
      best = d;
      index = i;
    }
  }
  return index;
}
