// Model-free descriptors of a curve on the unit's time axis (area, first
// moment, peak, time to peak, baseline noise, arrival, wash-in and wash-out)
// and the population AIF.

#include "plugins/ktransmap/DCEUnit.h"

#include "parameters/MCAttrib.h"
#include "parameters/PermeabilityAttrib.h"
#include "platform/rtl/Exception.h"
#include "plugins/ktransmap/PopulationAIF.h"
#include "utilities/math/MathUtils.h"

#include <algorithm>
#include <cmath>

// Reduces a curve to descriptors and stores them in the pixel's record, with every time read from
// timeAxis. getFPCurveProps has to run before getWashIn and getWashOut when washInFromBAT is set,
// because they then start from its arrival, half-rise and peak indices. Those stored indices count
// from 0, whereas curve and time positions count from 1, hence the many + 1 terms.
// getPopulationAIF goes the other way and fills a curve from the same time axis.
bool DCEUnit::getFPCurveProps(float *c, PermModelParam *r, bool useBAT) {
  const int N = sampleCount, O = onsetOffset, B = baselineCount;
  const float *t = timeAxis.get();
  double sum = 0, sumSq = 0, moment = 0, area = 0;
  float peak = -1000.0f;
  int peakIndex = 0;
  for (int i = 0; i < N; ++i) {
    const float v = c[i + 1];
    if (i < B) {
      sum += v;
      sumSq += static_cast<double>(v) * v;
    }
    if (i < O)
      continue;
    const double dtNext = i + 1 < N ? t[i + 2] - t[i + 1] : 0.0;
    const double dtPrev = i > O ? t[i + 1] - t[i] : 0.0;
    // Trapezoid rule by sample: each value carries half of the interval on either side, and the
    // first and last samples have only one.
    const double weight = 0.5 * v * (dtPrev + dtNext);
    moment += t[i + 1] * weight;
    // The last sample inside the bound takes only the interval before it, so the area stops
    // exactly at that sample's time.
    if (i < aucEnd)
      area += i == aucEnd - 1 ? 0.5 * v * dtPrev : weight;
    if (v > peak) {
      peak = v;
      peakIndex = i;
    }
  }
  float sd = 0;
  if (B >= 2) {
    // Rounding can push the variance of a flat baseline just below zero, which the next line turns
    // into a deviation of 0.
    const double var = (sumSq - sum * sum / B) / (B - 1);
    sd = var > 0 ? static_cast<float>(std::sqrt(var)) : 0.0f;
  }
  int h = peakIndex;
  // Walks back from the peak to the nearest sample below half of it, but not past B. With B = 2
  // and values 1, 4, 9, 10 at indices 2 to 5, half the peak is 5 and h ends at 3.
  while (h - 1 >= B && c[h + 1] >= 0.5f * peak)
    --h;

  r->auc = static_cast<float>(std::max(0.0, area));
  r->normFirstMoment = r->auc > 0 ? static_cast<float>(std::max(0.0, moment)) / r->auc : 0.0f;
  r->peak = peak;
  r->arrivalTime = t[O + 1];
  r->arrivalIndex = 0;
  if (useBAT) {
    // The search starts at the curve's first sample; an arrival before the
    // onset keeps its negative index and takes the first time.
    const int m = MathUtils::BAT(c, N, 1);
    r->arrivalIndex = m - O;
    r->arrivalTime = t[std::clamp(m - O + 1, 1, N)];
  }
  r->ttp = t[peakIndex + 1] - r->arrivalTime;
  r->baselineSD = sd;
  r->peakIndex = peakIndex;
  r->halfRiseIndex = h;
  // The flag is only raised here, not cleared, so a reused record keeps an earlier mark.
  if (r->auc > 0 && peak > 3 * sd && moment > 0 && peakIndex > O)
    r->vesselCandidate = true;
  if (multiChannel) {
    const MCAttrib &mc = *MCAttrib::GetInstance();
    if (mc.excludeLatePeaks && r->ttp > mc.maxPeakTime)
      r->peak = 0;
  }
  return true;
}

void DCEUnit::getWashIn(float *c, PermModelParam *r) {
  const PermeabilityAttrib &s = *PermeabilityAttrib::GetInstance();
  const int N = sampleCount, O = onsetOffset;
  float *t = timeAxis.get();
  // Positions stay on the curve; a range that does not rise in time has no slope.
  auto onCurve = [N](int position) { return std::clamp(position, 1, N); };
  auto slope = [&](int from, int to) { return to > from ? (c[to] - c[from]) / (t[to] - t[from]) : 0.0f; };
  int a = s.WashInRangeMin + 1, b = s.WashInRangeMax + 1;
  if (fewPoints) {
    if (a >= b) {
      a = O + 1;
      b = O + 2;
    }
    r->washIn = slope(onCurve(a), onCurve(b));
    return;
  }
  if (washInFromBAT) {
    a = r->arrivalIndex + 1;
    b = r->halfRiseIndex + 1;
    // A rise this short holds too few samples for a slope, so the range is stretched to the peak.
    if (b - a <= 2)
      b = r->peakIndex + 1;
  }
  a = onCurve(a);
  b = onCurve(b);
  // The range spans at least two intervals unless the curve ends first: a = 3, b = 4 gives e = 5.
  const int e = std::min(b > a + 1 ? b : a + 2, N);
  r->washIn = slope(a, e);
  if (e - a >= 5) {
    float intercept = 0, fitted = 0;
    // Moving both pointers by a - 1 keeps the arrays indexed from 1, so the fit sees samples a to
    // e.
    MathUtils::LinFit(t + a - 1, c + a - 1, intercept, fitted, e - a + 1);
    r->washIn = std::max(0.0f, fitted);
  }
}

// The sign is turned, so a falling tail gives a positive wash-out. When no interval is left the
// record keeps its old value.
void DCEUnit::getWashOut(float *c, PermModelParam *r) {
  const PermeabilityAttrib &s = *PermeabilityAttrib::GetInstance();
  const int N = sampleCount;
  float *t = timeAxis.get();
  const int start = washInFromBAT ? r->peakIndex : s.WashInRangeMax + 1;
  // A start at N - 1 or later leaves no interval to take a slope over.
  if (start >= N - 1)
    return;
  const int from = std::max(start, 0);
  float slope = (c[N] - c[from + 1]) / (t[N] - t[from + 1]);
  // A line is fitted from four samples up, otherwise the end points decide: with N = 10, from = 6
  // fits samples 7 to 10, while from = 7 uses samples 8 and 10 only.
  if (from < N - 3) {
    float intercept = 0;
    MathUtils::LinFit(t + from, c + from, intercept, slope, N - from);
  }
  r->washOut = -slope;
}

void DCEUnit::findPeakSlope(float *c, float &slope, int n) {
  const PermeabilityAttrib &s = *PermeabilityAttrib::GetInstance();
  const float *t = timeAxis.get();
  slope = 0;
  // Starting at 2 or later keeps c[k - 1] on the curve.
  const int k0 = std::max(2, s.baselineMax - 1);
  for (int k = k0; k <= std::min(n, sampleCount); ++k) {
    float step = t[k] - t[k - 1];
    if (step == 0)
      step = s.fDelT;
    slope = std::max(slope, (c[k] - c[k - 1]) / step);
  }
}

// The filter works on a copy, so the caller's curve stays unsmoothed; n must not exceed the length
// of the time axis.
int DCEUnit::BAT(float *c, int n) {
  utilities::WorkVector<float> copy;
  copy.allocate(n);
  std::copy(c + 1, c + 1 + n, copy.get() + 1);
  MathUtils::LowPassFilter1D(copy.get(), n, 20);
  return MathUtils::BAT(copy.get(), timeAxis.get(), n, 1);
}

// Needs ascending times. For times 0, 2, 4, x = 2.5 gives position 2 and x = 3 gives 3; values
// beyond either end give the first or last position.
int DCEUnit::findNearestIndex(float x) {
  const int N = sampleCount;
  const float *t = timeAxis.get();
  int i = 0;
  while (x > t[i + 1] && i + 1 < N)
    ++i;
  if (i >= 1 && std::fabs(x - t[i + 1]) > std::fabs(x - t[i]))
    return i;
  return i + 1;
}

// Turns differences into slopes in place. The end intervals are doubled to match the two-interval
// span inside, so an even 2 s spacing divides every entry by 4. Needs n of at least 2 and distinct
// times.
float DCEUnit::scaleGradToDelX(float *t, float *g, int n) {
  float d = 0;
  for (int k = 1; k <= n; ++k) {
    if (k == 1)
      d = 2 * (t[2] - t[1]);
    else if (k == n)
      d = 2 * (t[n] - t[n - 1]);
    else
      d = t[k + 1] - t[k - 1];
    g[k] /= d;
  }
  return d;
}

void DCEUnit::getPopulationAIF(float *aifValues) {
  const int N = sampleCount, O = onsetOffset;
  std::fill(aifValues + 1, aifValues + 1 + N, 0.0f);
  utilities::WorkVector<float> tau;
  tau.allocate(N);
  // The population curve's clock starts at the onset sample; the samples before it stay 0.
  for (int k = O + 1; k <= N; ++k)
    tau[k] = timeAxis[k] - timeAxis[O + 1];
  try {
    PopulationAIF::Fill(*PermeabilityAttrib::GetInstance(), tau.get(), aifValues, O + 1, N);
  } catch (const std::exception &) {
    throw plat::Exception("Failed to load population bolus AIF.");
  }
}
