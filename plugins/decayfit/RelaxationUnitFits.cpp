// A voxel's signal curve and its three fits: variable flip angle, inversion
// or saturation recovery, and the T2 decay.

#include "plugins/decayfit/RelaxationUnit.h"

#include "utilities/math/MrqFit.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>
#include <numeric>

// A point's sigma relative to the reference signal yr. Mode 1 gives |yr / yi|, so weak points
// count less; the other nonzero modes turn the ratio over. With yr = 100 and yi = 50, mode 1 gives
// 2 (a quarter of the reference's weight in 1 / sigma squared) and the others give 0.5.
float relaxation::Sigma(int weighting, float yi, float yr) {
  // A zero signal would make the ratio zero or infinite, and sigma is later divided by; such a
  // point gets the neutral 1.
  if (weighting == 0 || yi == 0.0f || yr == 0.0f)
    return 1.0f;
  return weighting == 1 ? std::fabs(yr / yi) : std::fabs(yi / yr);
}

// Solves y = M sin(x) (1 - E) / (1 - E cos(x)), E = exp(-tr r1), from two points. Their ratio
// cancels M, which leaves E = (r - 1) / (r cos(x1) - cos(x2)), held in q. Angles are in radians,
// and 0 is returned where no rate can be had.
float relaxation::TwoAngleR1(float x1, float x2, float y1, float y2, float tr) {
  const double s1 = std::sin(static_cast<double>(x1)), s2 = std::sin(static_cast<double>(x2));
  if (s1 == 0.0 || y2 == 0.0f)
    return 0.0f;
  const double r = static_cast<double>(y1) / y2 * s2 / s1;
  const double g = r * std::cos(static_cast<double>(x1)) - std::cos(static_cast<double>(x2));
  if (g == 0.0)
    return 0.0f;
  const double q = (r - 1.0) / g;
  // The logarithm needs a positive q. A q above 1 passes here, but gives a negative rate that the
  // range test below turns into 0.
  if (q <= 0.0)
    return 0.0f;
  const float r1 = static_cast<float>(-std::log(q) / tr);
  if (r1 > 200.0f || r1 < 0.01f)
    return 0.0f;
  return r1;
}

// Both fields are written even without a result, so a rate of 0 clears the voxel. A rate of 2 per
// second gives a T1 of 500 ms.
void relaxation::StoreTwoAngle(rlxModelParam &r, float r1) {
  r.r1 = r1;
  r.t1 = r1 > 0.0f ? 1000.0f / r1 : 0.0f;
}

// a[1] is the amplitude and a[2] the rate. Outside 0.01 to 200 per second r1 becomes 0 and t1
// keeps what the record held; chiSquare is likewise written only for a positive amplitude.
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
  // These parameters describe no recovery. T1, R1 and M0 stay as they were, while the chi-square
  // is already stored.
  if (a[3] <= 0.0f || a[1] <= 0.0f || a[2] <= 0.0f)
    return;
  // A Look-Locker readout shortens the apparent recovery time 1 / a[3]; the factor a[2] - 1
  // corrects it. With a[2] = 1.8 and a[3] = 2 the T1 is 0.4 s, stored as 400 ms and 2.5 per
  // second.
  const float t1 = !saturation && lookLocker ? (a[2] - 1.0f) / a[3] : 1.0f / a[3];
  if (t1 <= 0.01f || t1 > 20.0f)
    return;
  r.t1 = 1000.0f * t1;
  r.r1 = 1.0f / t1;
  // An a[2] of exactly 1 would divide by zero below, so the amplitude is taken as it is. At a full
  // inversion, a[2] = 2, both branches give the same M0.
  if (saturation || a[2] == 1.0f)
    r.m0 = a[1];
  else
    r.m0 = a[1] / (a[2] - 1.0f);
}

// Closed form of y = M0 exp(-r2 x) through two points. Signals of 200 and 100 at 0.02 and 0.04 s
// give r2 = ln 2 / 0.02 = 34.7 per second, T2 = 28.9 ms and M0 = 400. A signal that is not
// positive has no logarithm and leaves the record alone.
void relaxation::StoreTwoEcho(rlxModelParam &r, float x1, float x2, float y1, float y2) {
  if (y1 <= 0.0f || y2 <= 0.0f)
    return;
  const float r2 = static_cast<float>(std::log(static_cast<double>(y1) / y2) / (x2 - x1));
  r.r2 = r2;
  // Equal echoes decay at no rate: no T2, and M0 is the first echo.
  r.t2 = r2 != 0.0f ? 1000.0f / r2 : 0.0f;
  r.m0 = static_cast<float>(y1 * std::exp(static_cast<double>(r2) * x1));
}

// Turns the line through ln y into a decay: the rate is the negated slope and M0 the exponential
// of the intercept. A rising line counts as rate 0. It also leaves amplitude and rate in a[1] and
// a[2] as the start of the nonlinear fit in fitT2.
void relaxation::StoreLogLinear(rlxModelParam &r, float slope, float intercept, float chiSquare, float *a) {
  const float r2 = slope > 0.0f ? 0.0f : -slope;
  r.r2 = r2;
  if (r2 > 0.0f)
    r.t2 = 1000.0f / r2;
  // Rates below 0.2 per second would exceed 5000 ms; only T2 is capped, r2 keeps the computed
  // rate.
  r.t2 = std::min(r.t2, 5000.0f);
  r.m0 = static_cast<float>(std::exp(static_cast<double>(intercept)));
  r.chiSquare = chiSquare;
  a[1] = r.m0;
  // A rate of 0 is no start for an exponential fit, so the fit begins at 10 per second (100 ms).
  // The record keeps its 0.
  a[2] = r2 > 0.0f ? r2 : 10.0f;
}

// The T2 error is kept as 100 times the natural log of chi-square: 1 gives 0 and smaller values go
// negative. The floor at FLT_MIN keeps the log of a perfect fit's 0 finite, at about -8734.
float relaxation::T2ErrorFigure(float chiSquare) {
  return 100.0f * static_cast<float>(std::log(static_cast<double>(std::max(chiSquare, FLT_MIN))));
}

// Runs on a record that StoreLogLinear has filled, so T2 and M0 keep their log-linear values where
// the fit gives no positive rate or amplitude. The clamp to 500 per second means no fitted T2
// falls below 2 ms. The bounded rate is also written back to a[2].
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

// Caches image pointers and scalings of currentImages for getIPData, so it has to run again
// whenever another list becomes current. Slot 0 is filler: index k matches the one-based y and
// xValues, while the image list itself counts from 0.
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

// Gathers one voxel's curve into c.y[1..pointCount] and notes where its magnitude is largest and
// smallest. The fits take their start values and weighting reference from those two indices. On
// equal magnitudes the earlier point wins.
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
    // Undoes the two scaling steps in reverse order, the integer one first. A stored 110 with
    // intIntercept 10, slope 2, floatIntercept 0 and scale 5 becomes 10. Images without such a
    // scaling use their plain pixelScale.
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
  // Filtering can move the extremes, so both are searched for again afterwards.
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

// Mode 0 leaves c.sigma as it stands. Otherwise the reference point gets sigma 1 and the rest are
// set against it.
void RelaxationUnit::SetWeights(FitContext &c, int mode, int reference) const {
  if (mode == 0)
    return;
  const float yr = c.y[static_cast<size_t>(reference)];
  for (int i = 1; i <= pointCount; ++i)
    c.sigma[static_cast<size_t>(i)] = relaxation::Sigma(mode, c.y[static_cast<size_t>(i)], yr);
}

// Runs the nonlinear fit on the curve in c. It starts from c.params and leaves its result there,
// so callers must set parameters, flags and sigma first and save whatever they still need.
utilities::MrqResult RelaxationUnit::Fit(FitContext &c, bool flipAngle) const {
  // xValues is const within this method, but the problem takes a plain pointer, hence the cast.
  const utilities::MrqProblem problem{const_cast<float *>(xValues.data()),
                                      c.y.data(),
                                      c.sigma.data(),
                                      pointCount,
                                      c.params.data(),
                                      c.flags.data(),
                                      paramCount,
                                      modelFunction};
  return utilities::MrqFit(flipAngle ? utilities::MrqRows::RelaxationFlipAngle
                                     : utilities::MrqRows::RelaxationRecovery,
                           problem, c.matrices);
}

// T1 from a flip angle series. Two points are solved directly; more go through a fit whose start
// values come from the strongest point.
void RelaxationUnit::fitT1fromFA(FitContext &c, rlxModelParam *record) const {
  const float *x = xValues.data();
  const float *y = c.y.data();
  if (pointCount <= 2) {
    relaxation::StoreTwoAngle(*record, relaxation::TwoAngleR1(x[1], x[2], y[1], y[2], repetitionTime));
    return;
  }
  float *a = c.params.data();
  // The context still holds the results of an earlier fit, so parameters and flags are reset for
  // every voxel.
  std::copy(startParams.begin(), startParams.end(), c.params.begin());
  std::copy(fitFlags.begin(), fitFlags.end(), c.flags.begin());
  const int m = c.maxIndex;
  const double tr = repetitionTime;
  const double cm = std::cos(static_cast<double>(x[m]));
  // The signal peaks at the angle where cos(x) = exp(-tr r1), so the strongest point yields a
  // first rate. With a cosine of 0.951 and a tr of 0.005 s it is 0.0502 / 0.005, about 10 per
  // second. A cosine of 0 or less makes the rate negative here, and the test below replaces it by
  // 1.
  const double l = cm > 0.0 ? std::log(cm) : 0.1745329277777778;
  a[2] = static_cast<float>(-l / tr);
  if (a[2] <= 0.0f)
    a[2] = 1.0f;
  const double e = std::exp(-tr * a[2]);
  double d = 1.0 - e * cm;
  if (d == 0.0)
    d = 1.0;
  // The signal equation at that rate, for amplitude 1; dividing the measured signal by it gives
  // the starting amplitude. Where it is not positive the signal itself serves.
  const double f = std::sin(static_cast<double>(x[m])) * (1.0 - e) / d;
  a[1] = f > 0.0 ? static_cast<float>(y[m] / f) : y[m];
  a[3] = repetitionTime;
  SetWeights(c, weighting, m);
  const utilities::MrqResult r = Fit(c, true);
  // An unfinished fit leaves the record unchanged.
  if (!r.finished)
    return;
  relaxation::StoreFlipAngle(*record, a, r.chisq);
}

namespace {

// The trial nulls lie this far apart (in ln of the null); every eighth is
// looked at first, and then the neighbours of the best of them downhill.
constexpr double kTrialStep = 0.04;
// Eight steps of 0.04 are 0.32 in the logarithm, so neighbouring coarse nulls differ by a factor
// of at most about 1.38.
constexpr int kCoarseStride = 8;
// The nulls of the T1 range a voxel keeps (10 ms to 20 s) at a2 = 2.
constexpr double kShortestNull = 0.01 * std::numbers::ln2, kLongestNull = 20.0 * std::numbers::ln2;
// A chi-square lower by less than this fraction is the same fit in float
// rounding: the first result stands.
constexpr float kRounding = 64 * FLT_EPSILON;

// The trial of lowest chi-square whose gap is of another polarity than
// `own`: every eighth trial of each gap, then downhill from the best of them
// one trial at a time within its gap; -1 where none has a finite one.
template <class Gap, class Match>
auto BestOtherTrial(const std::vector<Gap> &gaps, int own, const Match &match) {
  // A fresh match has an infinite chi-square, so the first finite one replaces it and an infinite
  // one never does.
  decltype(match(0)) best;
  int at = -1;
  const Gap *in = nullptr;
  for (const Gap &g : gaps) {
    if (g.polarity == own)
      continue;
    // Starts in the middle of the first stride, but never past the gap's last trial, so even a
    // short gap is looked at once. A gap of 20 trials looks at 4 and 12, one of 3 at its trial 2.
    for (int j = g.first + std::min(kCoarseStride / 2, g.count - 1); j < g.first + g.count;
         j += kCoarseStride)
      if (const auto m = match(j); m.chi < best.chi) {
        best = m;
        at = j;
        in = &g;
      }
  }
  // Once the walk down has improved the match, the walk up meets the trial it came from and stops
  // at once; so only one side is really followed.
  if (in)
    for (const int step : {-1, 1})
      for (int j = at + step; j >= in->first && j < in->first + in->count; j += step) {
        const auto m = match(j);
        if (!(m.chi < best.chi))
          break;
        best = m;
        at = j;
      }
  return std::make_pair(at, best);
}

} // namespace

// Counts the sampling points that lie before the null, where the recovery is still negative. With
// a2 = 2 and a3 = 1 the null is at 0.693, so times of 0.1, 0.5 and 1 give 2. A rate that is not
// positive returns -1, which no gap carries, so every gap then counts as another polarity.
int RelaxationUnit::Polarity(float a2, float a3) const {
  if (!(a3 > 0.0f))
    return -1;
  // 1 - a2 exp(-a3 x) < 0 where a3 x < ln a2.
  if (!(a2 > 0.0f))
    return 0;
  const double limit = std::log(static_cast<double>(a2));
  int negative = 0;
  for (int i = 1; i <= pointCount; ++i)
    negative += static_cast<double>(a3) * xValues[static_cast<size_t>(i)] < limit;
  return negative;
}

// Cuts the range of nulls at the sampling times. Between two neighbouring times the same points
// stay negative, so each gap has one polarity. The curves depend only on the times and are
// computed here once for use by all voxels.
void RelaxationUnit::MakePolarityTrials() {
  std::vector<double> edges{kShortestNull};
  std::vector<double> times(xValues.begin() + 1, xValues.end());
  std::sort(times.begin(), times.end());
  // Strictly ascending edges drop duplicates and times outside the range, so no gap has zero
  // width. Times of 0.1, 0.1, 0.5 and 30 leave the inner edges 0.1 and 0.5, hence three gaps.
  for (double t : times)
    if (t > edges.back() && t < kLongestNull)
      edges.push_back(t);
  edges.push_back(kLongestNull);
  const size_t n = static_cast<size_t>(pointCount);
  polarityGaps.clear();
  trials.clear();
  trialCurves.clear();
  for (size_t g = 0; g + 1 < edges.size(); ++g) {
    const double width = std::log(edges[g + 1] / edges[g]);
    // The gap from 0.1 to 0.5 is ln 5 = 1.609 wide, which takes 41 trials.
    const int count = std::max(1, static_cast<int>(std::ceil(width / kTrialStep)));
    PolarityGap gap{-1, static_cast<int>(trials.size()), count};
    for (int k = 0; k < count; ++k) {
      // Trials sit at the middles of equal logarithmic steps, which keeps the null off the
      // sampling times at the edges. At a2 = 2 the rate is ln 2 divided by the null.
      PolarityTrial t{
          static_cast<float>(std::numbers::ln2 / (edges[g] * std::exp(width * (k + 0.5) / count)))};
      for (size_t i = 1; i <= n; ++i) {
        const double v = std::fabs(1.0 - 2.0 * std::exp(-static_cast<double>(t.rate) * xValues[i]));
        // Curves lie end to end, so trial j starts at j * pointCount, counted from 0. The matching
        // in TryOtherPolarities relies on this layout.
        trialCurves.push_back(v);
        t.sum += v;
        t.squares += v * v;
      }
      // The inverse of the unweighted normal equations; 0 where they are
      // singular, which leaves no positive amplitude.
      const double det = static_cast<double>(n) * t.squares - t.sum * t.sum;
      t.inverseSquares = t.squares > 0 ? 1.0 / t.squares : 0.0;
      t.inverseDeterminant = det > 0 ? 1.0 / det : 0.0;
      trials.push_back(t);
    }
    gap.polarity = Polarity(2.0f, trials[static_cast<size_t>(gap.first)].rate);
    polarityGaps.push_back(gap);
  }
}

// Magnitudes do not show which points were negative, so a fit can settle on the wrong sign
// pattern. This takes the best linear match of another polarity and fits again from there. It
// returns whether c.params holds a fit, and lowers chiSquare when the new one wins.
bool RelaxationUnit::TryOtherPolarities(FitContext &c, bool fitted, float &chiSquare) const {
  const int n = pointCount;
  const float *y = c.y.data() + 1;
  const bool weighted = weighting != 0;
  // One buffer holds the n weights and, behind them, the n weighted signals, so it needs room for
  // 2n values.
  double *w = c.weights.data(), *wy = w + n;
  double swy = 0, swyy = 0;
  for (int i = 0; i < n; ++i) {
    const double s = c.sigma[static_cast<size_t>(i) + 1];
    w[i] = weighted ? 1.0 / (s * s) : 1.0;
    wy[i] = w[i] * y[i];
    swy += wy[i];
    swyy += wy[i] * y[i];
  }
  const double sw = weighted ? std::accumulate(w, w + n, 0.0) : n;
  // The chi-square of trial j by linear least squares of its amplitude (and
  // baseline); infinite where no positive amplitude fits. Unweighted, the
  // trial's own sums and inverse stand for the weighted ones.
  struct Match {
    double chi = HUGE_VAL, a1 = 0, a4 = 0;
  };
  auto match = [&](int j) {
    const PolarityTrial &t = trials[static_cast<size_t>(j)];
    const double *g = trialCurves.data() + static_cast<size_t>(j) * n;
    Match m;
    // Two running sums: the adds of one wait less on each other.
    double odd = 0, even = 0;
    int i = 0;
    for (; i + 1 < n; i += 2) {
      even += g[i] * wy[i];
      odd += g[i + 1] * wy[i + 1];
    }
    if (i < n)
      even += g[i] * wy[i];
    const double swgy = even + odd;
    if (!weighted) {
      if (baselineFitted) {
        m.a1 = (sw * swgy - t.sum * swy) * t.inverseDeterminant;
        m.a4 = (t.squares * swy - t.sum * swgy) * t.inverseDeterminant;
      } else {
        m.a1 = swgy * t.inverseSquares;
      }
    } else {
      double swg = 0, swgg = 0;
      for (int k = 0; k < n; ++k) {
        swg += w[k] * g[k];
        swgg += w[k] * g[k] * g[k];
      }
      if (const double det = sw * swgg - swg * swg; baselineFitted && det > 0) {
        m.a1 = (sw * swgy - swg * swy) / det;
        m.a4 = (swgg * swy - swg * swgy) / det;
      } else if (!baselineFitted && swgg > 0) {
        m.a1 = swgy / swgg;
      }
    }
    // At the least squares solution the residual follows from the sums alone, with no second pass
    // over the points. For g = (1, 0.5) and y = (2, 1) without baseline, a1 = 2.5 / 1.25 = 2 and
    // chi = 5 - 2 * 2.5 = 0.
    if (m.a1 > 0)
      m.chi = swyy - m.a4 * swy - m.a1 * swgy;
    return m;
  };

  float *a = c.params.data();
  const int own = fitted ? Polarity(a[2], a[3]) : -1;
  const auto [at, best] = BestOtherTrial(polarityGaps, own, match);
  if (at < 0)
    return fitted;
  // The fit only lowers the chi-square from its start: a start below the
  // first result ends below it, and none above it is tried.
  if (fitted && !(best.chi < chiSquare))
    return fitted;
  // The second fit overwrites c.params, so the first result is kept and put back if the new one
  // does not win.
  std::copy(c.params.begin(), c.params.end(), c.kept.begin());
  a[1] = static_cast<float>(best.a1);
  a[2] = 2.0f;
  a[3] = trials[static_cast<size_t>(at)].rate;
  a[4] = static_cast<float>(best.a4);
  const utilities::MrqResult r = Fit(c, false);
  if (r.finished && (!fitted || r.chisq < chiSquare * (1.0f - kRounding))) {
    chiSquare = r.chisq;
    return true;
  }
  std::copy(c.kept.begin(), c.kept.end(), c.params.begin());
  return fitted;
}

// T1 from inversion recovery, or from saturation recovery where sequenceType is not 0. Start
// values are read off the curve, and a first fit may then be challenged by the other polarities.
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
    // An inverted curve crosses zero at ln 2 / rate, so the time of the weakest point gives the
    // first rate: 0.35 s gives 2 per second.
    a[3] = 0.7f / std::fabs(x[c.minIndex]);
    // The baseline comes before the amplitude, which has it subtracted.
    a[4] = baselineFitted ? 0.5f * y[c.minIndex] : 0.0f;
    a[1] = 1.2f * (std::fabs(y[1]) > std::fabs(y[n]) ? std::fabs(y[1]) : std::fabs(y[n])) - a[4];
    a[2] = 2.0f;
  }
  SetWeights(c, weighting, c.maxIndex);
  const utilities::MrqResult r = Fit(c, false);
  float chi = r.chisq;
  bool fitted = r.finished;
  // A start the model has no value at (its term exactly 0 at a sampling
  // point) leaves the voxel as it is; a fit that failed on its way found
  // nothing, and the other polarities are all looked at.
  if (!polarityGaps.empty() && (fitted || r.calls > 1))
    fitted = TryOtherPolarities(c, fitted, chi);
  if (!fitted)
    return;
  relaxation::StoreRecovery(*record, a, chi, saturation, lookLocker);
}

// T2 decay: two echoes are solved directly, and longer trains get a log-linear fit that fills the
// record and starts the nonlinear one.
void RelaxationUnit::fitT2(FitContext &c, rlxModelParam *record) const {
  const float *x = xValues.data();
  float *y = c.y.data();
  const int n = pointCount;
  if (n < 3) {
    relaxation::StoreTwoEcho(*record, x[1], x[2], y[1], y[2]);
    return;
  }
  // Sigma may still hold another voxel's weights, and the line fit reads it; mode 0 of SetWeights
  // would not reset it either.
  std::fill(c.sigma.begin(), c.sigma.end(), 1.0f);
  float *z = c.logY.data();
  // A signal of 0 or less has no logarithm and enters the line as 0, the same as a signal of 1.
  for (int i = 1; i <= n; ++i)
    z[i] = y[i] > 0.0f ? static_cast<float>(std::log(static_cast<double>(y[i]))) : 0.0f;
  float slope = 0.0f, intercept = 0.0f, lineChi = 0.0f;
  MathUtils::lin_fit(const_cast<float *>(x), z, n, c.sigma.data(), &slope, &intercept, nullptr, nullptr,
                     nullptr, nullptr, nullptr, nullptr, &lineChi, nullptr);
  float *a = c.params.data();
  std::copy(startParams.begin(), startParams.end(), c.params.begin());
  std::copy(fitFlags.begin(), fitFlags.end(), c.flags.begin());
  relaxation::StoreLogLinear(*record, slope, intercept, lineChi, a);
  // Here the record keeps the line's plain chi-square, not the logarithmic figure of the full fit.
  if (logLinearOnly)
    return;
  // In the T2 model a[3] is the baseline; a noise level of 50 starts it at 10.
  a[3] = baselineFitted ? 0.2f * static_cast<float>(noiseLevel) : 0.0f;
  SetWeights(c, weighting, 1);
  const utilities::MrqResult r = Fit(c, false);
  if (!r.finished) {
    // A failed fit also clears the log-linear values already stored, so the voxel reads 0 in every
    // T2 field.
    record->t2 = record->r2 = record->m0 = record->chiSquare = 0.0f;
    return;
  }
  relaxation::StoreT2Fit(*record, a, r.chisq);
}
