// The kinetic model of the curve-fitting unit: curve descriptors, the AIF,
// the residue function by Tikhonov-regularised deconvolution and the
// linearised kinetic models.

#include "plugins/fitbench/TCurveFitUnit.h"

#include "parameters/PerfusionAttrib.h"
#include "parameters/PermeabilityAttrib.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "utilities/StringEdit.h"
#include "utilities/math/MrqFit.h"

#include <algorithm>
#include <cmath>

namespace {

// One residue fit over x = 0, 1, ... with sigma 1; false when a step failed.
bool FitResidue(const utilities::MrqRule &rule, const float *values, int count, float *a, int *ia, int ma,
                MathUtils::ModelFunc model) {
  // At least one element is allocated, even for a count of 0.
  utilities::WorkVector<float> x(1, std::max(count, 1)), sig(1, std::max(count, 1));
  for (int k = 1; k <= count; ++k) {
    x[k] = static_cast<float>(k - 1);
    sig[k] = 1.0f;
  }
  utilities::FitMatrices m(ma);
  utilities::MrqProblem p{x.get(), const_cast<float *>(values), sig.get(), count, a, ia, ma, model};
  return utilities::MrqFit(rule, p, m).finished;
}

} // namespace

// The order matters: the start values need the peak found by findBasicKinModParam, and
// findInitKinFitParams may move fXmin, from which findKinParamsFromDeconv takes its first row.
void TCurveFitUnit::initKinModFit() {
  fN = static_cast<int>(fXdata->size());
  fXmin = fDomain->getXmin();
  fXmax = fDomain->getXmax();
  fMa = 5;
  initiateParameter();
  setVectors();
  fFunc = nullptr;
  fDeconv = true;
  findBasicKinModParam(fRaw.auc, fRaw.timeOfPeak, fRaw.peakIndex, fRaw.peak, fY.get());
  findInitKinFitParams();
  findKinParamsFromDeconv();
}

void TCurveFitUnit::findInitKinFitParams() {
  PermeabilityAttrib &s = *PermeabilityAttrib::GetInstance();
  // A flag of 1 lets the engine vary the parameter, 0 holds it at its start value.
  fIa[1] = 1;
  fIa[2] = 1;
  fIa[3] = s.fFitTo ? 1 : 0;
  fIa[4] = 0;
  fIa[5] = s.fFixVp ? 0 : 1;
  // Per minute to per second; makeSyntheticAIF instead converts its times to minutes for the same
  // rate.
  fA[4] = s.fPopAIF_m1 / 60.0f;
  // fXmin counts from 0 and fY from 1; the clamp keeps at + 1 inside the curve.
  const int at = std::clamp(fXmin, 0, std::max(fN - 1, 0));
  fA[5] = s.fFixVp ? s.fFixedVp : fY[at + 1];
  int first = std::max(fXmin, 0);
  // Gives the line at least two samples to run through when the range is empty or reversed.
  int last = fXmax > first ? fXmax : first + 1;
  findWashInWashOutParams(fY.get(), first, last, fRaw.peakIndex, fRaw.peak, fKin.tissueWashIn,
                          fKin.tissueWashOut, fKin.tissueArrival, s.fAutoDetectWashInRange);
  // A detected window replaces the user's. The domain gets the new range before its observers are
  // told, so they read the new values.
  if (s.fAutoDetectWashInRange) {
    fXmin = first;
    fXmax = last;
    fDomain->setXdataRange(first, last);
    fDomain->updateXDataRangeLines();
    fDomain->updateXDataRangeVals();
  }
  fA[3] = fKin.tissueArrival;
  fA[1] = fKin.tissueWashIn;
  // A wash-in of 2 with a peak of 40 starts at 0.3 * 2 / 40 = 0.015. Without a positive peak the
  // start is 0.
  fA[2] = fIa[2] && fRaw.peak > 0 ? 0.3f * fA[1] / fRaw.peak : 0.0f;
  if (fA[2] == fA[4])
    fA[2] = 0.5f * fA[4];
}

// Gets wash-in and arrival from a line through the rising part, and wash-out from a line through
// the samples after the peak. peakIndex is 1-based, while first and last are 0-based and are
// overwritten only when detect is set.
void TCurveFitUnit::findWashInWashOutParams(const float *curve, int &first, int &last, int peakIndex,
                                            float peak, float &washIn, float &washOut, float &arrival,
                                            bool detect) const {
  const int p = peakIndex;
  if (detect) {
    first = 0;
    // Walks back from the peak to the nearest sample at or below 20% of it. With a peak of 50 at p
    // = 8 and curve[5] = 9, first is 4 and last 7, which are elements 5 to 8. If no sample is that
    // low, first stays 0.
    for (int e = p; e >= 1; --e)
      if (curve[e] <= 0.2f * peak) {
        first = e - 1;
        break;
      }
    last = p >= 1 && curve[p] <= 0.2f * peak ? p - 1 : first + 3;
  }
  // The line takes the samples of the window that exist.
  const int lo = std::clamp(first, 0, std::max(fN - 1, 0));
  const int count = std::min(last, fN - 1) - lo + 1;
  float a = 0, b = 0;
  if (count > 0)
    MathUtils::LinFit(fX.get() + lo, const_cast<float *>(curve) + lo, a, b, count);
  washIn = b;
  // The arrival is where the line crosses zero: a = -20 and b = 2 give 10. A flat line has no
  // crossing, so the window's first time is used; a crossing before time 0 counts as 0.
  arrival = b != 0 ? -a / b : fX[lo + 1];
  arrival = std::max(arrival, 0.0f);
  washOut = 0;
  // Needs at least four samples after the peak. The offset p makes the sample following the peak
  // the first one fitted, and only the size of the slope is kept.
  if (p < fN - 3) {
    MathUtils::LinFit(fX.get() + p, const_cast<float *>(curve) + p, a, b, fN - p);
    washOut = std::fabs(b);
  }
}

void TCurveFitUnit::makeSyntheticAIF(float *aif) {
  PermeabilityAttrib &s = *PermeabilityAttrib::GetInstance();
  std::fill(aif + 1, aif + fN + 1, 0.0f);
  // A population AIF has no measured onset: the delay is always detected.
  s.fEstimatePixelWiseDelay = true;
  // The curve is moved to start at j0: with fXmin = 5, elements 1 to 4 stay 0 and element 5 takes
  // the value for time fX[1].
  const int j0 = std::max(fXmin, 1);
  const float scale = s.fCARelaxivity * s.fCADose;
  for (int k = 0; j0 + k <= fN; ++k) {
    const float t = fX[k + 1] / 60.0f;
    aif[j0 + k] =
        scale * (s.fPopAIF_a1 * std::exp(-s.fPopAIF_m1 * t) + s.fPopAIF_a2 * std::exp(-s.fPopAIF_m2 * t));
  }
}

// Deconvolves with the AIF as it stands, derives the lag from that result, shifts the AIF in place
// and only then solves the linear model. Swapping these steps would deconvolve a shifted AIF or
// fit an unshifted one.
void TCurveFitUnit::findKinParamsFromDeconv() {
  PermeabilityAttrib &s = *PermeabilityAttrib::GetInstance();
  const float dt = fN > 1 ? fX[2] - fX[1] : 0.0f;
  // Starts one sample ahead of the window; if fewer than three rows would remain, the whole curve
  // is used.
  int first = std::max(fXmin - 1, 0);
  int count = fN - first;
  if (count < 3) {
    first = 0;
    count = fN;
  }
  fAIFVec.allocate(fN);
  if (s.fUsePopAIF) {
    makeSyntheticAIF(fAIFVec.get());
  } else {
    if (!fAIFList || static_cast<int>(fAIFList->size()) != fN) {
      s.fAIFFromCurve = false;
      throw plat::Exception("Incorrect AIF length");
    }
    // With fHctFactor = 0.4 a sample of 3 becomes 3 / 0.6 = 5.
    for (int i = 1; i <= fN; ++i)
      fAIFVec[i] = (*fAIFList)[static_cast<size_t>(i - 1)] / (1.0f - s.fHctFactor);
  }
  findKinParamsFromResidue(fAIFVec.get(), count, dt);

  // Taken before the shift below, so the AIF's peak time and arrival are those of the unshifted
  // curve.
  RawCurveDescriptors &ad = fKin.aif;
  findBasicKinModParam(ad.auc, ad.timeOfPeak, ad.peakIndex, ad.peak, fAIFVec.get());
  int aifFirst = 0, aifLast = 0;
  findWashInWashOutParams(fAIFVec.get(), aifFirst, aifLast, ad.peakIndex, ad.peak, fKin.aifWashIn,
                          fKin.aifWashOut, fKin.aifArrival, true);

  int lag = 0;
  // Rounds the delay to whole scans: 6 with dt = 2 gives 3.
  if (s.fEstimatePixelWiseDelay)
    lag = static_cast<int>(std::floor(fKin.residueDelay / dt + 0.5f));
  else if (s.fFixedDelay >= 1)
    lag = s.fFixedDelay;
  // Recorded even when the limit below keeps the shift from being applied.
  fKin.lag = lag;
  // Shifts only by less than a third of the curve: with 40 samples, at most 12.
  if (lag >= 1 && lag < fN / 3) {
    // Runs from the end so that each source element is read before it is overwritten; the freed
    // start is then zeroed.
    for (int i = fN; i > lag; --i)
      fAIFVec[i] = fAIFVec[i - lag];
    std::fill(fAIFVec.get() + 1, fAIFVec.get() + lag + 1, 0.0f);
  }
  solveLinearKineticModel(first, count);
}

void TCurveFitUnit::findKinParamsFromResidue(float *aif, int count, float dt) {
  const PerfusionAttrib &perf = *PerfusionAttrib::GetInstance();
  // The first q samples are left out of the deconvolution. Adding q to a 1-based pointer makes
  // sample q + 1 its element 1, so residue indices count from there.
  const int q = PermeabilityAttrib::GetInstance()->fDeconvSkipSamples;
  const int m = fN - q;
  KineticResults &k = fKin;
  if (m < 2)
    return;
  utilities::WorkMatrix<float> u(1, m, 1, m), v(1, m, 1, m);
  utilities::WorkVector<float> w(1, m), r(1, m);
  float wmax = 0;
  MathUtils::SVD_aif(aif + q, m, u.get(), v.get(), w.get(), &wmax, false, dt);
  float peak = 0;
  int d = 0;
  // The cut-off is relative to the largest singular value. d receives the position of the
  // residue's peak, counted from 0.
  MathUtils::SVD_deconv_tikhonov(u.get(), v.get(), w.get(), wmax * perf.ThresSVD, fY.get() + q, m, dt, &peak,
                                 nullptr, nullptr, &d, r.get(), false);
  k.residue.assign(r.get() + 1, r.get() + m + 1);
  k.residuePeakFlow = peak / dt;
  k.residueDelay = static_cast<float>(d) * dt;

  // Each run also puts the residue on the clipboard as text.
  StringEdit text;
  for (int i = 1; i <= m; ++i)
    text.add(plat::FloatToStrF(r[i], 6, 4));
  text.copyToClipboard();

  k.residueAUC = 0;
  for (int i = d; i <= m - 1; ++i)
    k.residueAUC += (i == d + 1 || i == count ? 0.5f : 1.0f) * r[i + 1];

  // The tail from the peak on, smoothed: T[1] is the residue's element d + 1.
  const int c = std::min(count, m) - d;
  float width = 1.0f / 12.0f; // what a failed head fit leaves
  std::vector<float> tail(static_cast<size_t>(std::max(c, 0)) + 1, 0.0f);
  if (c >= 1) {
    std::copy(r.get() + d + 1, r.get() + d + c + 1, tail.begin() + 1);
    // Only the copy is smoothed; the end values read further down come from the unsmoothed r.
    MathUtils::LowPassFilter1D(tail.data(), c, 30);
    // The head spans about 6 time units: 6 samples at dt = 1, never fewer than 3 unless the tail
    // itself is shorter.
    const int head = std::min(std::max(3, static_cast<int>(std::floor(6.0f / dt + 0.5f))), c);
    // The height is held at the peak, so the width is the one free parameter.
    float a[3] = {0, peak, 1.0f / 6.0f};
    int ia[3] = {0, 0, 1};
    if (FitResidue(utilities::MrqRows::KineticResidueHead, tail.data(), head, a, ia, 2,
                   MathUtils::LorentzFit))
      width = a[2];
  }
  // A width of 0.25 gives 12 samples and a transit time of 4. A width that is not positive falls
  // back to 3 samples and a transit time of 0.
  const int wSamples = width > 0 ? std::max(2, static_cast<int>(std::floor(3.0f / width + 0.5f))) : 3;
  k.residueMTT = width > 0 ? 1.0f / width : 0.0f;
  k.residueBV = k.residueMTT * k.residuePeakFlow * 100.0f;

  const int top = std::min(count, m);
  int e = 0;
  // Counts back from the end to the last positive sample: if elements 40 and 39 are not positive
  // but 38 is, e is 3 and the margin b becomes 8, provided the tail is that long.
  for (int j = top; j >= 2; --j) {
    ++e;
    if (r[j] > 0)
      break;
  }
  const int b = 5 + e > c ? 5 : 5 + e;
  const int un = c - b - d;
  // Zeroed ahead of the return, so a residue with too short a tail reports 0 for all three.
  k.residueKtrans = k.residueKep = k.residueVe = 0;
  if (wSamples >= un)
    return;
  const float a0 = r[wSamples + d];
  float end = r[un];
  // The logarithm below needs a positive ratio; 1% of a positive a0 makes it ln 100, about 4.6.
  if (end <= 0)
    end = 0.01f * a0;
  float a[4] = {0, a0, 0, 0};
  a[2] = std::log(a0 / end) / (static_cast<float>(un - 1) - static_cast<float>(wSamples + d - 1));
  // Amplitude and rate are free, the third parameter is held at 0.
  int ia[4] = {0, 1, 1, 0};
  // After a failed fit the rate is 0, and with it residueKep and residueVe, while residueKtrans
  // still follows from a[1].
  if (!FitResidue(utilities::MrqRows::KineticResidueTail, tail.data() + wSamples, un - 1 - wSamples, a, ia, 3,
                  MathUtils::MonoExp))
    a[2] = 0;
  k.residueKtrans = std::max(0.0f, a[1] / dt);
  k.residueKep = std::max(a[2], 0.0f);
  k.residueVe = a[2] > 0 ? std::max(a[1] / a[2], 0.0f) : 0.0f;
}

// The squared error is divided by the largest measured value, not by a variance: y of 2 and 4
// against fits of 1 and 5 gives 2 / 4 = 0.5. A model code without a case counts as a fit of 0.
float TCurveFitUnit::getChiSq(float **design, const float *y, const float *p, int model, int count) {
  float sum = 0, largest = 0;
  for (int i = 1; i <= count; ++i) {
    float fit = 0;
    switch (model) {
    case 50:
      fit = design[i][3] * p[3];
      break;
    case 100:
    case 150:
      fit = design[i][1] * p[1] + design[i][2] * p[2];
      break;
    case 200:
      fit = design[i][1] * p[1] + design[i][2] * p[2] + design[i][3] * p[3];
      break;
    case 999:
      fit = design[i][1] * p[1];
      break;
    default:
      break;
    }
    sum += (y[i] - fit) * (y[i] - fit);
    largest = std::max(largest, y[i]);
  }
  return sum / largest;
}

// Writes the tissue curve as p1 times the AIF's running integral, minus p2 times its own running
// integral, plus p3 times the AIF. That is linear in p, so no iteration is needed; the model code
// decides which terms take part.
void TCurveFitUnit::solveLinearKineticModel(int first, int count) {
  const PermeabilityAttrib &s = *PermeabilityAttrib::GetInstance();
  const int code = s.KineticModel;
  const bool fixedVp = s.fFixVp;
  KineticResults &k = fKin;
  k.first = first;
  k.count = count;
  // Rows j = 1..count stand for the samples first .. first + count - 1.
  utilities::WorkMatrix<float> design(1, count, 1, 3);
  utilities::WorkVector<float> rhs(1, count);
  // The AIF read here must already carry the lag shift.
  float *cp = fAIFVec.get() + first;
  float *ct = fY.get() + first;
  float *t = fX.get() + first;
  for (int j = 1; j <= count; ++j) {
    design[j][1] = MathUtils::getAUC(cp, t, j, true) + (fixedVp && code == 200 ? s.fFixedVp * cp[j] : 0.0f);
    design[j][2] = -MathUtils::getAUC(ct, t, j, true);
    design[j][3] = cp[j];
    rhs[j] = ct[j];
  }
  float p[4] = {0, 0, 0, 0};
  if (code == 200 || code == 150) {
    const int cols = code == 200 && !fixedVp ? 3 : 2;
    utilities::WorkMatrix<float> uu(1, count, 1, cols), vv(1, cols, 1, cols);
    utilities::WorkVector<float> w(1, cols), sol(1, cols);
    // dsvdcmp overwrites its input, and design is needed again for the fitted curve.
    for (int j = 1; j <= count; ++j)
      for (int c = 1; c <= cols; ++c)
        uu[j][c] = design[j][c];
    MathUtils::dsvdcmp(uu.get(), count, cols, w.get(), vv.get());
    MathUtils::svbksb(uu.get(), w.get(), vv.get(), count, cols, rhs.get(), sol.get());
    for (int c = 1; c <= cols; ++c)
      p[c] = sol[c];
    // Negative results are cut to 0 without solving again for the others.
    p[2] = std::max(p[2], 0.0f);
    p[3] = std::max(p[3], 0.0f);
    fA[1] = p[1];
    fA[2] = p[2];
    fA[3] = code == 200 && fixedVp ? s.fFixedVp : (code == 150 && fixedVp ? 0.0f : p[3]);
  } else if (code == 100 || code == 999 || code == 50) {
    // Codes 100 and 999 skip the early rows: with 40 rows they start at row 10 and use 31. Code 50
    // uses them all.
    const int r0 = code == 50 ? 1 : std::max(1, static_cast<int>(0.25f * static_cast<float>(count)));
    const int rows = count - r0 + 1;
    utilities::WorkVector<float> xs(1, rows), ys(1, rows), sig(1, rows);
    for (int j = r0; j <= count; ++j) {
      const int i = j - r0 + 1;
      sig[i] = 1.0f;
      if (code == 50) {
        xs[i] = design[j][3];
        ys[i] = rhs[j];
      } else if (code == 999) {
        xs[i] = design[j][1];
        ys[i] = rhs[j];
      } else {
        // Dividing by the AIF turns the model into a line with slope p1 and intercept p3. Where
        // the AIF is 0 the row is left undivided.
        const float c3 = design[j][3] != 0 ? design[j][3] : 1.0f;
        xs[i] = design[j][1] / c3;
        ys[i] = rhs[j] / c3;
      }
    }
    float slope = 0, intercept = 0;
    if (code == 100) {
      MathUtils::lin_fit(xs.get(), ys.get(), rows, sig.get(), &slope, &intercept, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr, nullptr, nullptr);
      intercept = std::max(intercept, 0.0f);
    } else {
      MathUtils::lin_fit(xs.get(), ys.get(), rows, sig.get(), &slope, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr, nullptr, nullptr);
    }
    slope = std::max(slope, 0.0f);
    // For code 50 the slope belongs to the AIF column, for the others to its integral.
    p[1] = code == 50 ? 0.0f : slope;
    p[3] = code == 50 ? slope : (code == 100 ? intercept : 0.0f);
    fA[1] = p[1];
    fA[2] = 0;
    fA[3] = p[3];
  } else {
    // Codes without a linear model leave nothing fitted.
    fA[1] = fA[2] = fA[3] = 0;
  }
  fKinFit.allocate(fN);
  float sse = 0, sumSq = 0;
  for (int j = 1; j <= count; ++j) {
    // One sum serves every code, because the terms a model lacks have p = 0.
    const float f = design[j][1] * p[1] + design[j][2] * p[2] + design[j][3] * p[3];
    fKinFit[first + j] = f;
    sse += (f - rhs[j]) * (f - rhs[j]);
    sumSq += rhs[j] * rhs[j];
  }
  // Measured against the squares about 0, not about the mean: sse 2 and sumSq 40 give 0.95.
  k.r2 = sumSq != 0 ? 1.0f - sse / sumSq : 1.0f - sse;
}
