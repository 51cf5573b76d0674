// The bolus fits of the region curve analyser: a gamma variate or a Gaussian
// fitted by Levenberg-Marquardt to the part of a ΔR2 curve around its peak.

#include "plugins/vesselscope/ROIAnalyzer.h"

#include "parameters/MCAttrib.h"
#include "parameters/PerfusionAttrib.h"
#include "utilities/math/MathArrays.h"
#include "utilities/math/MrqFit.h"

#include <algorithm>
#include <cmath>
#include <exception>

using utilities::WorkVector;

struct ROIAnalyzer::FitData {
  int baseline = 0, m = 0;
  float dt = 0.0f;
  WorkVector<float> x, y, sig, smoothed;
};

namespace {

// The first index of s[1..m] holding the strictly largest value (0 when none
// exceeds the scan's start).
void FindPeak(const float *s, int m, BolusWindow &w) {
  float best = -10000.0f;
  for (int k = 1; k <= m; ++k)
    if (s[k] > best) {
      best = s[k];
      w.peak = k;
    }
  w.peakValue = best;
}

} // namespace

BolusWindow ROIAnalyzer::gaussWindow(const float *s, int m, float dt) {
  BolusWindow w;
  FindPeak(s, m, w);
  w.last = m;
  for (int k = w.peak + 1; k <= m; ++k)
    if (s[k] <= 0.4f * w.peakValue) {
      w.last = k;
      break;
    }
  w.start[1] = w.peakValue;
  w.start[2] = static_cast<float>(w.peak) * dt;
  w.start[3] = 1.0f / (5.0f * dt);
  return w;
}

BolusWindow ROIAnalyzer::gammaWindow(const float *s, int m, float dt, float *xWork, float *yWork) {
  BolusWindow w;
  FindPeak(s, m, w);
  const float threshold = 0.2f * w.peakValue;
  w.first = 1;
  for (int k = w.peak - 1; k >= 1; --k)
    if (s[k] <= threshold) {
      w.first = k;
      break;
    }
  w.last = m;
  for (int k = w.peak + 1; k <= m; ++k)
    if (s[k] <= threshold) {
      w.last = k;
      break;
    }
  w.last = std::min(w.last, m - 1);
  w.riseTime = static_cast<float>(w.peak - w.first) * dt;
  if (w.riseTime == 0.0f)
    w.riseTime = 0.1f;
  // The exponent from a straight line through the log form of the gamma
  // variate, ln y = ln P + alpha (1 + ln tau - tau) with tau the time over the rise time.
  const int points = w.last - w.first;
  float intercept = 0.0f, slope = 0.0f;
  for (int j = 1; j <= points; ++j) {
    const float tau = static_cast<float>(j) * dt / w.riseTime;
    xWork[j] = 1.0f + std::log(tau) - tau;
    const float v = s[w.first + j];
    yWork[j] = std::log(v <= 0.0f ? 0.00001f : v);
  }
  MathUtils::LinFit(xWork, yWork, intercept, slope, points);
  const float alpha = slope > 0.0f ? slope : 1.0f;
  w.start[1] = static_cast<float>(w.first) * dt;
  w.start[2] = alpha;
  w.start[3] = alpha / w.riseTime;
  w.start[4] = w.peakValue * std::pow(2.718281f / w.riseTime, alpha);
  return w;
}

bool ROIAnalyzer::prepareFit(const float *curve, int n, FitData &d) {
  PerfusionAttrib &settings = VAIAttrib::Perfusion();
  d.baseline = settings.fBaselineMax;
  d.dt = settings.fDelT;
  d.m = n - d.baseline;
  if (d.m <= 5) {
    // Too few dynamics after the baseline: the baseline ends at dynamic 2
    // from now on, for the rest of the vessel analysis.
    d.baseline = 2;
    settings.fBaselineMax = 2;
    d.m = n - 2;
  }
  if (d.m < 1)
    return false;
  d.x.allocate(d.m);
  d.y.allocate(d.m);
  d.sig.allocate(d.m);
  d.smoothed.allocate(d.m);
  for (int k = 1; k <= d.m; ++k) {
    d.x[k] = d.dt * static_cast<float>(k - 1);
    d.y[k] = curve[d.baseline + k - 1];
    d.sig[k] = 1.0f;
    d.smoothed[k] = d.y[k];
  }
  // The smoothed copy only places the window and the start values.
  MathUtils::LowPassFilter1D(d.smoothed.get(), d.m, 50);
  return true;
}

bool ROIAnalyzer::finishFit(bool made, int n, float *out) {
  const int count = n * fSamplesPerInterval;
  if (made && static_cast<int>(fModelCurve.size()) >= count)
    std::copy(fModelCurve.begin(), fModelCurve.begin() + std::max(count, 0), out);
  else
    std::fill(out, out + std::max(count, 0), 0.0f);
  return made;
}

bool ROIAnalyzer::doGaussFit(float *curve, int n, float *out) {
  bool made = false;
  try {
    FitData d;
    if (prepareFit(curve, n, d)) {
      BolusWindow w = gaussWindow(d.smoothed.get(), d.m, d.dt);
      if (w.peak != 0 && w.peak != d.m) {
        int flags[4] = {0, 1, 1, 1};
        made = fitGaussCurve(d.x.get(), d.y.get(), d.sig.get(), w.last, n, w.start, flags, 3);
      }
    }
  } catch (const std::exception &) {
    made = false;
  }
  return finishFit(made, n, out);
}

bool ROIAnalyzer::doGammaFit(float *curve, int n, float *out) {
  bool made = false;
  try {
    FitData d;
    if (prepareFit(curve, n, d)) {
      WorkVector<float> xs(1, d.m), ys(1, d.m);
      BolusWindow w = gammaWindow(d.smoothed.get(), d.m, d.dt, xs.get(), ys.get());
      if (w.peak != 0 && w.peak != d.m) {
        // The curve-fit frame sets these two in the user's settings.
        const PerfusionAttrib &settings = *PerfusionAttrib::GetInstance();
        int flags[5] = {0, settings.fFixGammaOnset ? 0 : 1, 1, 1, settings.fFixGammaAmplitude ? 0 : 1};
        made = fitGammaCurve(d.x.get(), d.y.get(), d.sig.get(), w.last, n, w.start, flags, 4);
      }
    }
  } catch (const std::exception &) {
    made = false;
  }
  return finishFit(made, n, out);
}

bool ROIAnalyzer::runFit(float *x, float *y, float *sig, int ndata, int n, float *params, int *fitFlags,
                         int parameterCount, MathUtils::ModelFunc model) {
  fModelFunction = model;
  fModelCurve.assign(static_cast<size_t>(std::max(n * fSamplesPerInterval, 0)), 0.0f);
  bool ok = false;
  try {
    utilities::FitMatrices matrices(parameterCount);
    const utilities::MrqProblem problem{x, y, sig, ndata, params, fitFlags, parameterCount, model};
    ok = utilities::MrqFit(utilities::MrqRows::RegionCurveBolus, problem, matrices).finished;
  } catch (const std::exception &) {
    ok = false;
  }
  // A shape parameter (centre and width, or exponent and rate) that is not
  // positive is no bolus.
  if (!ok || !(params[2] > 0.0f) || !(params[3] > 0.0f)) {
    fModelCurve.clear();
    return false;
  }
  return true;
}

bool ROIAnalyzer::fitGaussCurve(float *x, float *y, float *sig, int ndata, int n, float *params,
                                int *fitFlags, int parameterCount) {
  if (!runFit(x, y, sig, ndata, n, params, fitFlags, parameterCount, MathUtils::GaussFit))
    return false;
  const PerfusionAttrib &settings = VAIAttrib::Perfusion();
  // From the fit's axis, which starts at the baseline end, to the series axis.
  fGaussAmplitude = params[1];
  fGaussCentre = params[2] + static_cast<float>(settings.fBaselineMax) * settings.fDelT;
  fGaussWidth = params[3];
  getGaussCurve(n * fSamplesPerInterval, settings.fDelT / static_cast<float>(fSamplesPerInterval));
  return true;
}

bool ROIAnalyzer::fitGammaCurve(float *x, float *y, float *sig, int ndata, int n, float *params,
                                int *fitFlags, int parameterCount) {
  if (!runFit(x, y, sig, ndata, n, params, fitFlags, parameterCount, MathUtils::GammaVarFit))
    return false;
  const PerfusionAttrib &settings = VAIAttrib::Perfusion();
  fGammaOnset = params[1] + static_cast<float>(settings.fBaselineMax) * settings.fDelT;
  fGammaAlpha = params[2];
  fGammaRate = params[3];
  fGammaScale = params[4];
  getGammaCurve(n * fSamplesPerInterval, settings.fDelT / static_cast<float>(fSamplesPerInterval));
  return true;
}

void ROIAnalyzer::getGammaCurve(int count, float step) {
  fModelCurve.assign(static_cast<size_t>(std::max(count, 0)), 0.0f);
  for (int i = 0; i < count; ++i) {
    const float d = static_cast<float>(i) * step - fGammaOnset;
    // d^alpha e^(-d r) as one exponential: half the work of pow and exp.
    if (d > 0.0f)
      fModelCurve[static_cast<size_t>(i)] =
          fGammaScale * std::exp(fGammaAlpha * std::log(d) - d * fGammaRate);
  }
}

void ROIAnalyzer::getGaussCurve(int count, float step) {
  fModelCurve.assign(static_cast<size_t>(std::max(count, 0)), 0.0f);
  for (int i = 0; i < count; ++i) {
    const float d = static_cast<float>(i) * step - fGaussCentre;
    fModelCurve[static_cast<size_t>(i)] = fGaussAmplitude * std::exp(-d * d * fGaussWidth * fGaussWidth);
  }
}
