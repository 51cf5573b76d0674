// Gamma-variate and Gaussian fits of first-pass curves and the vessel
// architectural imaging figures of dual-echo series.

#include "plugins/bolusflow/PerfusionUnit.h"

#include "parameters/MCAttrib.h"
#include "parameters/PerfusionAttrib.h"
#include "pixstore/nImage.h"
#include "platform/rtl/Exception.h"
#include "utilities/math/MathArrays.h"
#include "utilities/math/MathUtils.h"
#include "utilities/math/MrqFit.h"

#include <algorithm>
#include <cmath>

namespace {

// The fit of a[1..ma]; its chi-square. A failing step raises the silent abort.
float Marquardt(float *x, float *y, float *sig, int n, float *a, int *ia, int ma,
                MathUtils::ModelFunc model) {
  utilities::FitMatrices m(ma);
  const utilities::MrqResult fit =
      utilities::MrqFit(utilities::MrqRows::PixelFirstPass, {x, y, sig, n, a, ia, ma, model}, m);
  if (!fit.finished)
    plat::Abort();
  return fit.chisq;
}

} // namespace

// Starting values come from a straight-line fit, and Marquardt refines them on the unsmoothed
// data. A curve without a usable peak returns false, while an implausible fit aborts. The fitted
// parameters go into r in either mode. With setValues the flow figures are replaced too, and
// buffer may be overwritten by the model.
bool PerfusionUnit::doGammaFit(PerfModelParam &r, std::vector<float> &buffer, bool setValues,
                               FitResult *result) {
  const PerfusionAttrib &p = *PerfusionAttrib::GetInstance();
  if (setValues)
    r.volume = 0;
  // Smoothing is applied to a copy that serves the starting values alone. A curve already filtered
  // in time is not filtered again.
  std::vector<float> copy(buffer.begin(), buffer.begin() + curveLength + 1);
  if (!p.fDoTempSmooth)
    MathUtils::LowPassFilter1D(copy.data(), curveLength, 50);
  float P = -100000.0f;
  int a = baselineEnd;
  for (int q = std::max(1, p.fBaselineMin + 1); q <= curveLength; ++q)
    if (copy[q] > P) {
      P = copy[q];
      a = q;
    }
  // A peak on the last sample has no falling side, so there is nothing to fit a washout to.
  if (a < baselineEnd || a == curveLength)
    return false;
  // The fitted stretch reaches one sample beyond the points where the curve drops to 20 percent of
  // the peak. With P = 10 at sample 20 and values of 2 at samples 14 and 27, it runs from 13 to
  // 28.
  int j = curveLength;
  for (int q = a; q <= curveLength; ++q)
    if (copy[q] <= 0.2f * P) {
      j = std::min(q + 1, curveLength);
      break;
    }
  int i = 1;
  for (int q = a; q >= 1; --q)
    if (copy[q] <= 0.2f * P) {
      i = q;
      break;
    }
  int c = std::max(i - 1, baselineEnd);
  float g = (a - c) * dt;
  if (!(g > 0))
    g = dt;
  // Leaves at least three points even when rise and fall are very short.
  c = std::min(c, j - 2);
  const int count = j - c + 1;
  if (count < 3)
    return false;
  std::vector<float> X(count + 1), Y(count + 1);
  for (int q = c, k = 1; q <= j; ++q, ++k) {
    // A gamma-variate scaled to its peak obeys ln y = ln P + alpha * (ln m + 1 - m), where m is
    // time over time to peak. With that expression as X, alpha is simply the slope. Values at or
    // below zero are raised to 0.00001 for the logarithm.
    const double m = (q - c + 1) * dt / g;
    X[k] = static_cast<float>(std::log(m) + 1 - m);
    Y[k] = std::log(copy[q] <= 0 ? 0.00001f : copy[q]);
  }
  float b0 = 0, alpha = 0;
  MathUtils::LinFit(X.data(), Y.data(), b0, alpha, count);
  if (alpha <= 0) {
    if (b0 > 100)
      plat::Abort();
    alpha = 1;
  }
  if (alpha > 100 || b0 > 100 || !std::isfinite(alpha) || !std::isfinite(b0))
    plat::Abort();
  // The rate alpha / g puts the model's peak g after its start, and the amplitude makes its height
  // P there. With alpha = 3 and g = 6 the rate is 0.5 and the amplitude about 0.093 * P.
  float params[5] = {0, (c - baselineEnd) * dt, alpha, alpha / g,
                     static_cast<float>(std::pow(2.718281 / g, static_cast<double>(alpha)) * P)};
  // Four parameters need at least four samples. They are counted from baselineEnd, so the fitted
  // start time is relative to it.
  const int n = j - baselineEnd;
  if (n < 4)
    plat::Abort();
  std::vector<float> y(n + 1), sig(n + 1, 1.0f);
  for (int k = 1; k <= n; ++k)
    y[k] = baselineEnd + k <= curveLength ? buffer[baselineEnd + k] : 0.0f;
  int ia[5] = {0, fitFree[1], fitFree[2], fitFree[3], fitFree[4]};
  const float chisq =
      Marquardt(timeAxis.data(), y.data(), sig.data(), n, params, ia, 4, MathUtils::GammaVarFit);
  const double p1 = params[1], p2 = params[2], p3 = params[3], p4 = params[4];
  if (!(p3 > 0) || !(p2 >= 0))
    plat::Abort();
  // Height of the fitted curve at its maximum, at time p2 / p3. More than three times the measured
  // peak means the fit has run away.
  const double G = p4 * std::pow(p2 / p3, p2) * std::exp(-p2);
  if (!(G > 0) || G > 3.0 * P)
    plat::Abort();
  // Closed-form area under the model. It cannot exceed a box of full curve length and peak height,
  // so a larger or undefined value is rejected.
  const double M = p4 * std::exp(MathUtils::gammaln(p2 + 1.0)) / std::pow(p3, p2 + 1);
  if (!(M <= curveLength * dt * G))
    plat::Abort();
  r.arrivalTime = static_cast<float>(p1);
  r.gammaAmplitude = static_cast<float>(p4);
  r.gammaAlpha = static_cast<float>(p2);
  r.gammaRate = static_cast<float>(p3);
  r.chiSquare = chisq;
  if (M < 0 && p1 < 0)
    r.inBrain = 0;
  if (result) {
    result->alpha = static_cast<float>(p2);
    result->rate = static_cast<float>(p3);
    result->amplitude = static_cast<float>(p4);
    result->start = static_cast<float>(p1);
    result->chiSquare = chisq;
    result->gaussian = false;
  }
  if (setValues) {
    if (p.MTTfromAUC) {
      r.mtt = static_cast<float>(M / G);
      r.flow = static_cast<float>(G);
    } else {
      // Mean time of a gamma-variate measured from its start. With p2 = 3 and p3 = 0.5 it is 8,
      // while the peak lies at 6.
      r.mtt = static_cast<float>((p2 + 1) / p3);
      r.flow = static_cast<float>(M / r.mtt);
    }
    r.timeToPeak = static_cast<float>(p2 / p3);
    r.volume = r.volumeUncorrected = r.volumeUnmasked = static_cast<float>(M);
    // The model replaces the data with its start moved to element 1. doAIFDeconv counts on this
    // when gammaFit is set and reads from the first element.
    if (aifDeconvolution || p.fMakeVesselMask) {
      double moment = 0;
      for (int q = 1; q <= curveLength; ++q) {
        const double t = (q - 1) * dt;
        // At t = 0 the model is 0, except for a zero exponent, where it equals the amplitude.
        const double v = t > 0 ? p4 * std::pow(t, p2) * std::exp(-p3 * t) : (p2 == 0 ? p4 : 0.0);
        buffer[q] = static_cast<float>(v);
        const double w = (q == 1 || q == curveLength) ? 0.5 : 1.0;
        moment += w * v * t;
      }
      r.firstMoment = static_cast<float>(dt * moment);
    }
  }
  return true;
}

// Counterpart of doGammaFit for a symmetric peak. It leaves buffer and the flow figures alone and
// stores centre, height and rate in the arrival and gamma fields, with alpha 0.
bool PerfusionUnit::doGaussFit(PerfModelParam &r, std::vector<float> &buffer, FitResult *result) {
  const PerfusionAttrib &p = *PerfusionAttrib::GetInstance();
  std::vector<float> copy(buffer.begin(), buffer.begin() + curveLength + 1);
  if (!p.fDoTempSmooth)
    MathUtils::LowPassFilter1D(copy.data(), curveLength, 50);
  float P = -100000.0f;
  int a = baselineEnd;
  for (int q = std::max(1, p.fBaselineMin + 1); q <= curveLength; ++q)
    if (copy[q] > P) {
      P = copy[q];
      a = q;
    }
  if (a < baselineEnd)
    return false;
  int before = 2;
  for (int q = a; q >= 1; --q)
    if (copy[q] <= 0.4f * P) {
      before = q;
      break;
    }
  int after = curveLength - 2;
  // Unlike the gamma fit, a peak on the last sample is accepted, since a Gaussian can be fitted
  // from its rising side.
  if (a == curveLength) {
    after = a;
  } else {
    for (int q = a; q <= curveLength; ++q)
      if (copy[q] <= 0.4f * P) {
        after = q;
        break;
      }
  }
  const int h = std::max(before - 1, 1);
  const int e = std::min(after + 1, curveLength - 1);
  const int n = e - h + 1;
  if (n < 4)
    plat::Abort();
  // Starts from the measured height and position. The rate enters squared, so 1 / (5 * dt) means a
  // fall to 1 / e five samples from the centre.
  float params[4] = {0, P, a * dt, 1.0f / (5 * dt)};
  int ia[4] = {0, 1, 1, 1};
  std::vector<float> x(n + 1), y(n + 1), sig(n + 1, 1.0f);
  for (int k = 1; k <= n; ++k) {
    x[k] = timeAxis[h + k - 1];
    y[k] = buffer[h + k - 1];
  }
  float chisq = Marquardt(x.data(), y.data(), sig.data(), n, params, ia, 3, MathUtils::GaussFit);
  // The figure of merit over the whole curve after the baseline.
  const int m = curveLength - baselineEnd;
  if (m > 0) {
    double s = 0;
    for (int k = 1; k <= m; ++k) {
      const double t = timeAxis[k];
      const double v = params[1] * std::exp(-(t - params[2]) * (t - params[2]) * params[3] * params[3]);
      s += (buffer[baselineEnd + k] - v) * (buffer[baselineEnd + k] - v);
    }
    chisq = static_cast<float>(s);
  }
  // The squared rate hides its sign from the model, but later code uses it as a width, so only a
  // positive one is accepted.
  if (!(params[3] > 0))
    plat::Abort();
  r.arrivalTime = params[2];
  r.gammaAmplitude = params[1];
  r.gammaAlpha = 0;
  r.gammaRate = params[3];
  r.chiSquare = chisq;
  if (result) {
    result->alpha = 0;
    result->rate = params[3];
    result->amplitude = params[1];
    result->start = params[2];
    result->chiSquare = chisq;
    result->gaussian = true;
  }
  return true;
}

// Fits both echoes, plots the first against the second as a loop and measures that loop. The
// second fit overwrites the fit fields of r, which is why both results are kept in fitGE and
// fitSE.
void PerfusionUnit::getVAImetrics(PerfModelParam &r, int pixel) {
  const PerfusionAttrib &p = *PerfusionAttrib::GetInstance();
  const bool gauss = VAIAttrib::GetInstance()->doGaussFit;
  std::vector<float> &ge = smoothCurve.empty() ? curve : smoothCurve;
  std::vector<float> &se = smoothCurveEcho2.empty() ? curveEcho2 : smoothCurveEcho2;
  if (se.empty())
    return;
  FitResult fitGE, fitSE;
  const bool okGE = gauss ? doGaussFit(r, ge, &fitGE) : doGammaFit(r, ge, false, &fitGE);
  const bool okSE = gauss ? doGaussFit(r, se, &fitSE) : doGammaFit(r, se, false, &fitSE);
  if (!okGE || !okSE)
    return;
  // The fitted models are sampled three times as finely as the data, so that the loop is smooth
  // enough for slope and area.
  const int N = 3 * curveLength;
  const double step = dt / 3.0;
  auto value = [&](const FitResult &f, double t) {
    if (f.gaussian)
      return f.amplitude * std::exp(-(t - f.start) * (t - f.start) * f.rate * f.rate);
    if (t <= f.start)
      return 0.0;
    return f.amplitude * std::pow(t - f.start, f.alpha) * std::exp(-f.rate * (t - f.start));
  };
  std::vector<double> x, y;
  size_t m = 0;
  for (int k = 0; k < N; ++k) {
    const double t = k * step;
    const double s = value(fitSE, t), g = value(fitGE, t);
    if (s == 0 && g == 0)
      continue;
    // The power 1.5 puts the second echo on the scale on which the two are compared as a line.
    // Negative values are cut to 0, as the power is undefined for them.
    x.push_back(std::pow(std::max(s, 0.0), 1.5));
    y.push_back(g);
    if (x.back() > x[m])
      m = x.size() - 1;
  }
  auto peakTime = [](const FitResult &f) {
    if (f.gaussian)
      return static_cast<double>(f.start);
    return f.rate > 0 ? f.alpha / f.rate + f.start : 0.0;
  };
  r.vaiPeakShift = static_cast<float>(std::clamp(peakTime(fitSE) - peakTime(fitGE), -10.0 * dt, 10.0 * dt));
  // Fewer than two loop points: no loop, every figure 0.
  if (x.size() < 2) {
    r.vaiVortexDirection = r.vaiVesselCaliber = r.vaiVolumeFraction = r.vaiVesselSize = r.vaiVortexArea = 0;
    return;
  }
  // Compares the first echo three points before and after the largest x. A higher value before it
  // gives 1, a lower one -1 and equality 0. Near the ends the window is clipped to the loop.
  const size_t lo = m >= 3 ? m - 3 : 0, hi = std::min(m + 3, x.size() - 1);
  r.vaiVortexDirection = y[lo] > y[hi] ? 1.0f : (y[lo] < y[hi] ? -1.0f : 0.0f);
  std::vector<float> fx(x.size() + 1), fy(x.size() + 1);
  for (size_t k = 0; k < x.size(); ++k) {
    fx[k + 1] = static_cast<float>(x[k]);
    fy[k + 1] = static_cast<float>(y[k]);
  }
  float b0 = 0, slope = 0;
  try {
    MathUtils::LinFit(fx.data(), fy.data(), b0, slope, static_cast<int>(x.size()));
  } catch (...) {
    slope = 0;
  }
  if (!std::isfinite(slope))
    slope = 0;
  slope = std::clamp(slope, 0.0f, 50.0f);
  r.vaiVesselCaliber = slope;
  const double xmax = x[m];
  // Length of the line from the origin to x = xmax along the fitted slope. With slope 2 and xmax 3
  // it is the root of 36 + 9, about 6.7.
  const double h = std::sqrt((slope * xmax) * (slope * xmax) + xmax * xmax);
  r.vaiVolumeFraction = static_cast<float>(100.0 * h);
  // The setting serves when the first image has no overlay plane with values; otherwise the
  // pixel's scaled map value is used. Negative values count as 0 in the square root below.
  double adc = p.fVAIADCValue;
  nImage *first = currentSlice->First();
  if (first->overlays && !first->overlays->empty() && (*first->overlays)[0]->values)
    adc = (*first->overlays)[0]->values[pixel] * (*first->overlays)[0]->scale;
  r.vaiVesselSize = static_cast<float>(std::sqrt(std::max(adc, 0.0)) * slope);
  double area = 0;
  // Trapezoids taken along the path: stretches where x falls subtract from those where it rises,
  // leaving the enclosed area. A path that returns over itself gives 0, and the sign tells the
  // direction of travel.
  for (size_t k = 1; k < x.size(); ++k)
    area += 0.5 * (x[k] - x[k - 1]) * (y[k] + y[k - 1]);
  if (!p.fSignedVortexAreas)
    area = std::fabs(area);
  if (p.fNormVortexArea && h != 0)
    area /= h;
  r.vaiVortexArea = static_cast<float>(area);
}
