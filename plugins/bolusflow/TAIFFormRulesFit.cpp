// The gamma-variate fit of the perfusion window and the synthetic AIF built
// from the fitted AIF parameters.

#include "plugins/bolusflow/TAIFFormRules.h"

#include "parameters/PerfusionAttrib.h"
#include "utilities/MessageSink.h"
#include "utilities/math/MathArrays.h"
#include "utilities/math/MathUtils.h"
#include "utilities/math/MrqFit.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

void Warn(const std::string &text) { showGeneralMessage(itWarning, dtOK, "Perfusion Module", text); }

} // namespace

// Fills the one-based arrays t and y from the last baseline image onward, puts start values in
// a[1] to a[4] (onset, exponent, decay rate, amplitude) and returns how many points to fit, or 0
// when fewer than three remain.
int GammaWindowFit::StartValues(const std::vector<float> &values, std::vector<float> &t,
                                std::vector<float> &y) {
  const int n = static_cast<int>(values.size());
  const int bmin = std::clamp(baseFirst, 0, std::max(0, n - 1));
  const int bmax = std::clamp(baseLast, bmin, std::max(0, n - 1));
  double sum = 0, sumsq = 0;
  const int N = bmax - bmin + 1;
  for (int i = bmin; i <= bmax; ++i) {
    sum += values[static_cast<size_t>(i)];
    sumsq += static_cast<double>(values[static_cast<size_t>(i)]) * values[static_cast<size_t>(i)];
  }
  const double variance = (sumsq - sum * sum / N) / N;
  const float sd = static_cast<float>(variance > 0 ? std::sqrt(variance) : 0.0);
  // The last baseline image is sample 1 at time 0: with 40 images and bmax 9, m is 31 and image i
  // is sample i - 8.
  const int m = n - bmax;
  if (m < 3)
    return 0;
  t.assign(static_cast<size_t>(m) + 1, 0.0f);
  y.assign(static_cast<size_t>(m) + 1, 0.0f);
  for (int k = 1; k <= m; ++k) {
    t[static_cast<size_t>(k)] = (k - 1) * dt;
    y[static_cast<size_t>(k)] = values[static_cast<size_t>(bmax + k - 1)];
  }
  // The smoothed copy serves the peak search and the start values; the fit itself receives y as it
  // came in. A curve that is already smoothed is not filtered again.
  std::vector<float> ys(y);
  if (!curveSmoothed)
    MathUtils::LowPassFilter1D(ys.data(), m, 50);
  float ymax = -10000.0f;
  int p = 1;
  for (int k = 1; k <= m; ++k)
    if (ys[static_cast<size_t>(k)] > ymax) {
      ymax = ys[static_cast<size_t>(k)];
      p = k;
    }
  int e = p + 1;
  // Walks down the falling side and stops where the curve rises again or goes negative, so a
  // second pass of the bolus stays out of the fit. A peak at sample 8 with a new rise at 15 gives
  // end = 14, unless lastImage cuts it earlier.
  while (e < m - 1 && ys[static_cast<size_t>(e)] < ys[static_cast<size_t>(e - 1)] &&
         ys[static_cast<size_t>(e)] >= 0)
    ++e;
  e = std::min(e, m - 1);
  int end = std::min(e - 1, lastImage - bmax + 1);
  end = std::clamp(end, 1, m);
  int s = 0;
  // The onset is the last sample up to the peak that is still within one baseline SD of zero or
  // below it; s stays 0 if there is none.
  for (int k = p; k >= 1; --k)
    if (y[static_cast<size_t>(k)] <= sd) {
      s = k;
      break;
    }
  float tp = (p - s - 1) * dt;
  // A bolus start at (or after) the peak leaves no rise: the shortest rise time.
  if (tp <= 0)
    tp = 0.1f;
  std::vector<float> X(1, 0.0f), Y(1, 0.0f);
  for (int j = s + 1; j <= end - 1; ++j) {
    const float tau = (j - s + 1) * dt / tp;
    // With time tau in units of the rise time, the logarithm of a gamma variate is ln(ymax) +
    // alpha * (ln(tau) + 1 - tau). That is a straight line in X whose slope is alpha, so a linear
    // fit yields the start exponent.
    X.push_back(std::log(tau) + 1.0f - tau);
    const float v = j + 1 <= m ? ys[static_cast<size_t>(j + 1)] : 0.0f;
    // The small floor keeps the logarithm finite for zero or negative samples.
    Y.push_back(std::log(v > 0 ? v : 1e-5f));
  }
  const int count = static_cast<int>(X.size()) - 1;
  float intercept = 0, slope = 0;
  if (count >= 2)
    MathUtils::LinFit(X.data(), Y.data(), intercept, slope, count);
  // A falling line, or fewer than two points, gives no usable exponent, so 1 is taken.
  const float alpha0 = slope > 0 ? slope : 1.0f;
  a[1] = (s - 1) * dt;
  a[2] = alpha0;
  // The curve t^alpha * exp(-b * t) peaks at alpha / b; this rate puts the peak at tp, and the
  // amplitude below makes its height there ymax.
  a[3] = alpha0 / tp;
  a[4] = ymax * std::pow(2.718281f / tp, alpha0);
  return end;
}

bool GammaWindowFit::fitCurve(float *x, float *y, float *sig, int nFit, int nDraw, int *ia) {
  if (nFit < 1)
    return false;
  try {
    utilities::FitMatrices m(4);
    if (!utilities::MrqFit(utilities::MrqRows::WindowGammaVariate,
                           {x, y, sig, nFit, a, ia, 4, MathUtils::GammaVarFit}, m)
             .finished)
      return false;
  } catch (...) {
    return false;
  }
  // The negated comparisons also reject NaN, which a plain test for <= 0 would let through.
  if (!(a[2] > 0) || !(a[3] > 0) || !std::isfinite(a[1]) || !std::isfinite(a[4]))
    return false;
  drawn.assign(static_cast<size_t>(std::max(0, nDraw)), 0.0f);
  for (int i = 0; i < nDraw; ++i) {
    // The fit counts time from the last baseline image, the chart from image 0. With dt 1.5,
    // baseLast 9 and an onset of 3, the curve leaves zero after 16.5, so image 12 is the first
    // above it.
    const double tt = i * static_cast<double>(dt) - (baseLast * static_cast<double>(dt) + a[1]);
    drawn[static_cast<size_t>(i)] =
        tt > 0 ? static_cast<float>(a[4] * std::pow(tt, static_cast<double>(a[2])) * std::exp(-tt * a[3]))
               : 0.0f;
  }
  return true;
}

bool GammaWindowFit::Fit(const std::vector<float> &values) {
  std::vector<float> t, y;
  const int end = StartValues(values, t, y);
  if (end < 1)
    return false;
  std::vector<float> sig(y.size(), 1.0f);
  // The flags are one-based like a: 1 lets a parameter vary, 0 holds it at its start value. All
  // points carry equal weight through sig.
  int ia[5] = {0, fixOnset ? 0 : 1, 1, 1, fixAmplitude ? 0 : 1};
  return fitCurve(t.data(), y.data(), sig.data(), end, static_cast<int>(values.size()), ia);
}

bool TAIFFormRules::doGammaFit(bool isAIF) {
  PerfusionAttrib &p = *PerfusionAttrib::GetInstance();
  GammaWindowFit fit;
  fit.baseFirst = fBaseFirst;
  fit.baseLast = fBaseLast;
  fit.lastImage = fLastImage;
  fit.dt = fTempRes;
  fit.curveSmoothed = fTempSmooth;
  fit.fixOnset = p.fFixGammaOnset;
  fit.fixAmplitude = p.fFixGammaAmplitude;
  bool ok = false;
  try {
    ok = fit.Fit(SeriesValues(isAIF ? kAIF : kCurve));
  } catch (const std::exception &) {
    ok = false;
  }
  // A failed tissue fit returns silently because updateCurve repeats it on each redraw; a failed
  // AIF fit is reported. Either way the gamma series already drawn is left as it was.
  if (!ok) {
    if (isAIF)
      Warn("Unable to fit gamma variate curve");
    return false;
  }
  const float *a = fit.a;
  if (isAIF) {
    p.fAIFGammaAlpha = a[2];
    // The fit works with a decay rate, the attributes with its inverse: a rate of 0.25 is stored
    // as beta 4.
    p.fAIFGammaBeta = 1.0f / a[3];
    p.fAIFGammaScale = a[4];
    fGammaAIF->ArrivalTime = a[1];
    fGammaAIF->GammaAlpha = a[2];
    fGammaAIF->GammaBeta = 1.0f / a[3];
    fGammaAIF->GammaScale = a[4];
  } else if (a[3] > 0.01f && a[2] > 0 && a[4] > 0 && a[1] > 0) {
    p.fGammaA = a[2];
    p.fGammaB = 1.0f / a[3];
    p.fAIFGammaScale = a[4];
  }
  AIFChartSeries &g = chart[kGamma];
  g.points.clear();
  for (size_t i = 0; i < fit.drawn.size(); ++i)
    g.points.push_back({TimeOf(static_cast<int>(i)), fit.drawn[i]});
  g.visible = true;
  Changed(kGamma);
  return true;
}

// Reads the parameters that doGammaFit(true) stores, so it has to run after a successful AIF fit.
// Time 0 is the bolus arrival; the fitted onset is not part of the samples.
void TAIFFormRules::makeSynthGammaCurve() {
  const PerfusionAttrib &p = *PerfusionAttrib::GetInstance();
  const double alpha = p.fAIFGammaAlpha, beta = p.fAIFGammaBeta, K = p.fAIFGammaScale;
  const int n = fLastImage - fBaseLast + 1;
  fGammaAIF->ClearList();
  // Area and peak height are closed forms of K * t^alpha * exp(-t / beta). K = 2, alpha = 1 and
  // beta = 3 give an area of 18 and a peak of about 2.21.
  const double area = K * std::pow(beta, alpha + 1) * std::exp(MathUtils::gammaln(1.0 + alpha));
  const double peak = K * std::pow(alpha * beta, alpha) * std::exp(-alpha);
  if (beta == 0 || !std::isfinite(area) || !std::isfinite(peak) || n < 1) {
    Warn("Unabled to generate synethetic gamma variate curve");
    fGammaAIF->ClearList();
    return;
  }
  fAIFArea = static_cast<float>(area);
  fGammaAIF->AUC = static_cast<float>(area);
  fGammaAIF->PeakHeight = static_cast<float>(peak);
  for (int i = 0; i < n; ++i) {
    const double t = i * static_cast<double>(fTempRes);
    const double v = K * std::pow(t, alpha) * std::exp(-t / beta);
    // A negative alpha, for example, is infinite at t = 0; the list is then emptied, so no partial
    // curve remains.
    if (!std::isfinite(v)) {
      Warn("Unabled to generate synethetic gamma variate curve");
      fGammaAIF->ClearList();
      return;
    }
    fGammaAIF->Samples.push_back(std::make_unique<float>(static_cast<float>(v)));
  }
}

void TAIFFormRules::AIFChartClickLegend(bool gammaActive) {
  PerfusionAttrib &p = *PerfusionAttrib::GetInstance();
  try {
    fGammaShown = gammaActive;
    chart[kGamma].visible = gammaActive;
    // Fitting and rebuilding run just when the legend state differs from the stored fit type.
    if (fGammaShown != (p.FPfit_type == 2)) {
      if (!fGammaShown && !chart[kGamma].points.empty()) {
        chart[kGamma].points.clear();
        Changed(kGamma);
      }
      // The order of the conditions matters: the synthetic curve is built only once the AIF fit
      // has succeeded and stored its parameters.
      if (!fMeasuredAIF->isEmpty() && fDeconvolution && fGammaShown && doGammaFit(true))
        makeSynthGammaCurve();
      // Set before the rebuild: the redrawn tissue curve is fitted when the fit is on.
      p.FPfit_type = fGammaShown ? 2 : 0;
      Rebuild();
    }
    p.FPfit_type = fGammaShown ? 2 : 0;
    Controls();
  } catch (const std::exception &e) {
    Warn(e.what());
  }
}
