// A voxel's signal curve and its three fits: variable flip angle, inversion
// or saturation recovery, and the T2 decay.

#include "plugins/decayfit/RelaxationUnit.h"

#include "utilities/math/MrqFit.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

float relaxation::Sigma(int weighting, float yi, float yr) {
  if (weighting == 0 || yi == 0.0f || yr == 0.0f)
    return 1.0f;
  return weighting == 1 ? std::fabs(yr / yi) : std::fabs(yi / yr);
}

float relaxation::TwoAngleR1(float x1, float x2, float y1, float y2, float tr) {
  const double s1 = std::sin(static_cast<double>(x1)), s2 = std::sin(static_cast<double>(x2));
  if (s1 == 0.0 || y2 == 0.0f)
    return 0.0f;
  const double r = static_cast<double>(y1) / y2 * s2 / s1;
  const double g = r * std::cos(static_cast<double>(x1)) - std::cos(static_cast<double>(x2));
  if (g == 0.0)
    return 0.0f;
  const double q = (r - 1.0) / g;
  if (q <= 0.0)
    return 0.0f;
  const float r1 = static_cast<float>(-std::log(q) / tr);
  if (r1 > 200.0f || r1 < 0.01f)
    return 0.0f;
  return r1;
}

void relaxation::StoreTwoAngle(rlxModelParam &r, float r1) {
  r.r1 = r1;
  r.t1 = r1 > 0.0f ? 1000.0f / r1 : 0.0f;
}

void relaxation::StoreFlipAngle(rlxModelParam &r, const float *a, float chiSquare) {
  float r1 = a[2];
  if (r1 < 0.01f || r1 > 200.0f)
    r1 = 0.0f;
  r.r1 = r1;
  if (r1 > 0.0f)
    r.t1 = 1000.0f / r1;
  if (a[1] > 0.0f)
    r.chiSquare = chiSquare;
  r.m0 = a[1];
}

void relaxation::StoreRecovery(rlxModelParam &r, const float *a, float chiSquare, bool saturation,
                               bool lookLocker) {
  r.chiSquare = chiSquare;
  if (a[3] <= 0.0f || a[1] <= 0.0f || a[2] <= 0.0f)
    return;
  const float t1 = !saturation && lookLocker ? (a[2] - 1.0f) / a[3] : 1.0f / a[3];
  if (t1 <= 0.01f || t1 > 20.0f)
    return;
  r.t1 = 1000.0f * t1;
  r.r1 = 1.0f / t1;
  if (saturation || a[2] == 1.0f)
    r.m0 = a[1];
  else
    r.m0 = a[1] / (a[2] - 1.0f);
}

void relaxation::StoreTwoEcho(rlxModelParam &r, float x1, float x2, float y1, float y2) {
  if (y1 <= 0.0f || y2 <= 0.0f)
    return;
  const float r2 = static_cast<float>(std::log(static_cast<double>(y1) / y2) / (x2 - x1));
  r.r2 = r2;
  // Equal echoes decay at no rate: no T2, and M0 is the first echo.
  r.t2 = r2 != 0.0f ? 1000.0f / r2 : 0.0f;
  r.m0 = static_cast<float>(y1 * std::exp(static_cast<double>(r2) * x1));
}

void relaxation::StoreLogLinear(rlxModelParam &r, float slope, float intercept, float chiSquare, float *a) {
  const float r2 = slope > 0.0f ? 0.0f : -slope;
  r.r2 = r2;
  if (r2 > 0.0f)
    r.t2 = 1000.0f / r2;
  r.t2 = std::min(r.t2, 5000.0f);
  r.m0 = static_cast<float>(std::exp(static_cast<double>(intercept)));
  r.chiSquare = chiSquare;
  a[1] = r.m0;
  a[2] = r2 > 0.0f ? r2 : 10.0f;
}

float relaxation::T2ErrorFigure(float chiSquare) {
  return 100.0f * static_cast<float>(std::log(static_cast<double>(std::max(chiSquare, FLT_MIN))));
}

void relaxation::StoreT2Fit(rlxModelParam &r, float *a, float chiSquare) {
  if (a[1] <= 0.0f)
    a[2] = 0.0f;
  else
    a[2] = std::clamp(a[2], 0.0f, 500.0f);
  r.r2 = a[2];
  if (a[2] > 0.0f)
    r.t2 = 1000.0f / a[2];
  r.t2 = std::min(r.t2, 5000.0f);
  if (a[1] > 0.0f)
    r.m0 = a[1];
  r.chiSquare = T2ErrorFigure(chiSquare);
}

void RelaxationUnit::PrepareList() {
  listImages.assign(static_cast<size_t>(pointCount) + 1, nullptr);
  listScalings.assign(static_cast<size_t>(pointCount) + 1, PxScl{1.0f, 1.0f, 0.0f, 0.0f});
  listScaled.assign(static_cast<size_t>(pointCount) + 1, 0);
  for (int k = 1; k <= pointCount; ++k) {
    nImage *image = currentImages->getItem(k - 1);
    listImages[static_cast<size_t>(k)] = image;
    listScaled[static_cast<size_t>(k)] = image->setPxlScls(&listScalings[static_cast<size_t>(k)]) ? 1 : 0;
  }
}

void RelaxationUnit::getIPData(FitContext &c, unsigned pixel) const {
  c.maxIndex = c.minIndex = 1;
  float high = 0.0f, low = 10000.0f;
  float *y = c.y.data();
  for (int k = 1; k <= pointCount; ++k) {
    nImage *image = listImages[static_cast<size_t>(k)];
    float v = image->pixels[pixel];
    if (spatialSmoothing) {
      float mean = 0.0f;
      v = MathUtils::FastSmooth(image->pixels.get(), pixel, static_cast<unsigned>(image->pixelCount),
                                image->width, &mean);
    }
    if (listScaled[static_cast<size_t>(k)]) {
      const PxScl &s = listScalings[static_cast<size_t>(k)];
      v = ((v - s.intIntercept) / s.slope - s.floatIntercept) / s.scale;
    } else {
      v *= image->pixelScale;
    }
    y[k] = v;
    if (std::fabs(v) > high) {
      high = std::fabs(v);
      c.maxIndex = k;
    }
    if (low > std::fabs(v)) {
      low = std::fabs(v);
      c.minIndex = k;
    }
  }
  if (!temporalSmoothing)
    return;
  MathUtils::LowPassFilter1D(y, pointCount, temporalSmoothingFactor);
  high = 0.0f;
  low = 1000.0f;
  for (int k = 1; k <= pointCount; ++k) {
    if (std::fabs(y[k]) > high) {
      high = std::fabs(y[k]);
      c.maxIndex = k;
    }
    if (low > std::fabs(y[k])) {
      low = std::fabs(y[k]);
      c.minIndex = k;
    }
  }
}

void RelaxationUnit::SetWeights(FitContext &c, int mode, int reference) const {
  if (mode == 0)
    return;
  const float yr = c.y[static_cast<size_t>(reference)];
  for (int i = 1; i <= pointCount; ++i)
    c.sigma[static_cast<size_t>(i)] = relaxation::Sigma(mode, c.y[static_cast<size_t>(i)], yr);
}

bool RelaxationUnit::Fit(FitContext &c, bool flipAngle, float &chiSquare) const {
  const utilities::MrqProblem problem{const_cast<float *>(xValues.data()),
                                      c.y.data(),
                                      c.sigma.data(),
                                      pointCount,
                                      c.params.data(),
                                      c.flags.data(),
                                      paramCount,
                                      modelFunction};
  const utilities::MrqResult r = utilities::MrqFit(flipAngle ? utilities::MrqRows::RelaxationFlipAngle
                                                             : utilities::MrqRows::RelaxationRecovery,
                                                   problem, c.matrices);
  chiSquare = r.chisq;
  return r.finished;
}

void RelaxationUnit::fitT1fromFA(FitContext &c, rlxModelParam *record) const {
  const float *x = xValues.data();
  const float *y = c.y.data();
  if (pointCount <= 2) {
    relaxation::StoreTwoAngle(*record, relaxation::TwoAngleR1(x[1], x[2], y[1], y[2], repetitionTime));
    return;
  }
  float *a = c.params.data();
  std::copy(startParams.begin(), startParams.end(), c.params.begin());
  std::copy(fitFlags.begin(), fitFlags.end(), c.flags.begin());
  const int m = c.maxIndex;
  const double tr = repetitionTime;
  const double cm = std::cos(static_cast<double>(x[m]));
  const double l = cm > 0.0 ? std::log(cm) : 0.1745329277777778;
  a[2] = static_cast<float>(-l / tr);
  if (a[2] <= 0.0f)
    a[2] = 1.0f;
  const double e = std::exp(-tr * a[2]);
  double d = 1.0 - e * cm;
  if (d == 0.0)
    d = 1.0;
  const double f = std::sin(static_cast<double>(x[m])) * (1.0 - e) / d;
  a[1] = f > 0.0 ? static_cast<float>(y[m] / f) : y[m];
  a[3] = repetitionTime;
  SetWeights(c, weighting, m);
  float chi = 0.0f;
  if (!Fit(c, true, chi))
    return;
  relaxation::StoreFlipAngle(*record, a, chi);
}

void RelaxationUnit::fitT1fromIR_SR(FitContext &c, rlxModelParam *record) const {
  const float *x = xValues.data();
  const float *y = c.y.data();
  const int n = pointCount;
  float *a = c.params.data();
  std::copy(startParams.begin(), startParams.end(), c.params.begin());
  std::copy(fitFlags.begin(), fitFlags.end(), c.flags.begin());
  const bool saturation = sequenceType != 0;
  if (saturation) {
    a[1] = 1.2f * (y[n] > std::fabs(y[1]) ? y[n] : std::fabs(y[1]));
    a[3] = 1.0f;
    a[2] = 1.0f;
  } else {
    a[3] = 0.7f / std::fabs(x[c.minIndex]);
    a[4] = baselineFitted ? 0.5f * y[c.minIndex] : 0.0f;
    a[1] = 1.2f * (std::fabs(y[1]) > std::fabs(y[n]) ? std::fabs(y[1]) : std::fabs(y[n])) - a[4];
    a[2] = 2.0f;
  }
  SetWeights(c, weighting, c.maxIndex);
  float chi = 0.0f;
  if (!Fit(c, false, chi))
    return;
  relaxation::StoreRecovery(*record, a, chi, saturation, lookLocker);
}

void RelaxationUnit::fitT2(FitContext &c, rlxModelParam *record) const {
  const float *x = xValues.data();
  float *y = c.y.data();
  const int n = pointCount;
  if (n < 3) {
    relaxation::StoreTwoEcho(*record, x[1], x[2], y[1], y[2]);
    return;
  }
  std::fill(c.sigma.begin(), c.sigma.end(), 1.0f);
  float *z = c.logY.data();
  for (int i = 1; i <= n; ++i)
    z[i] = y[i] > 0.0f ? static_cast<float>(std::log(static_cast<double>(y[i]))) : 0.0f;
  float slope = 0.0f, intercept = 0.0f, lineChi = 0.0f;
  MathUtils::lin_fit(const_cast<float *>(x), z, n, c.sigma.data(), &slope, &intercept, nullptr, nullptr,
                     nullptr, nullptr, nullptr, nullptr, &lineChi, nullptr);
  float *a = c.params.data();
  std::copy(startParams.begin(), startParams.end(), c.params.begin());
  std::copy(fitFlags.begin(), fitFlags.end(), c.flags.begin());
  relaxation::StoreLogLinear(*record, slope, intercept, lineChi, a);
  if (logLinearOnly)
    return;
  a[3] = baselineFitted ? 0.2f * static_cast<float>(noiseLevel) : 0.0f;
  SetWeights(c, weighting, 1);
  float chi = 0.0f;
  if (!Fit(c, false, chi)) {
    record->t2 = record->r2 = record->m0 = record->chiSquare = 0.0f;
    return;
  }
  relaxation::StoreT2Fit(*record, a, chi);
}
