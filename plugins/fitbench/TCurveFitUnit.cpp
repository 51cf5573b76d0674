// The curve-fitting unit's state and the set-up of each model: samples,
// their transforms and weights, start values and held parameters.

#include "plugins/fitbench/TCurveFitUnit.h"

#include "parameters/DWIAttrib.h"
#include "parameters/PerfusionAttrib.h"
#include "parameters/TT1RelaxationAttrib.h"
#include "platform/rtl/Exception.h"
#include "utilities/MessageSink.h"

#include <algorithm>
#include <cmath>

namespace {

// The sigma of a sample with signal v against the reference signal v0 in the
// weighting modes of the relaxation settings; mode 3 takes the sample's SD.
float WeightSigma(int mode, float v, float v0, float sd) {
  // A larger sigma means less influence on the fit. With v0 = 100 and v = 25, mode 1 gives 4 and
  // plays down the weak sample, while mode 2 gives 0.25 and favours it. A zero signal falls back
  // to 1, which avoids a division by zero or a zero sigma.
  switch (mode) {
  case 1:
    return v != 0 && v0 != 0 ? std::fabs(v0 / v) : 1.0f;
  case 2:
    return v != 0 && v0 != 0 ? std::fabs(v / v0) : 1.0f;
  case 3:
    return sd > 0 ? sd : 1.0f;
  default:
    return 1.0f;
  }
}

} // namespace

TCurveFitUnit::TCurveFitUnit(TDataModDomain *domain)
    : fXdata(domain->getXdata()), fYdata(domain->getYdata()), fAIFList(domain->getAIF()),
      fXmin(domain->getXmin()), fXmax(domain->getXmax()), fDomain(domain), fModel(domain->getDataModel()) {
  // A missing x series counts as no samples. The gamma and linear set-ups replace this count with
  // one derived from the fit range.
  fN = fXdata ? static_cast<int>(fXdata->size()) : 0;
  switch (fModel) {
  case dmKinetic:
    initKinModFit();
    break;
  case dmT1InversionRecovery:
    initIRFit();
    break;
  case dmT1MultiFlip:
    initMultiFAFit();
    break;
  case dmT2:
    initExpFit();
    break;
  case dmGammaVariate:
    initGammaFit();
    break;
  case dmLinear:
    initLinFit();
    break;
  case dmDWI:
    initDWIFit();
    break;
  }
}

TCurveFitUnit::~TCurveFitUnit() {
  freeParameters();
  fDomain = nullptr;
}

// Needs fN and fMa set beforehand, since they size the buffers. With fMa = 0, as for the linear
// fit, the parameter vectors are not allocated.
void TCurveFitUnit::initiateParameter() {
  fX.allocate(fN);
  fY.allocate(fN);
  fSig.allocate(fN);
  if (fMa > 0) {
    fA.allocate(fMa);
    fIa.allocate(fMa);
  }
}

// Releases the parameters and matrices along with the samples, so results must be read before this
// call.
void TCurveFitUnit::freeParameters() {
  fX.release();
  fY.release();
  fSig.release();
  fA.release();
  fIa.release();
  fMatrices.covar.release();
  fMatrices.alpha.release();
}

// Takes a 0-based index, unlike fX, fY and fSig: value(0) is the sample that goes to slot 1.
float TCurveFitUnit::value(int i) const { return (*fYdata)[static_cast<size_t>(i)].mean; }

void TCurveFitUnit::setVectors() {
  for (int i = 1; i <= fN; ++i) {
    const ROIstruct &p = (*fYdata)[static_cast<size_t>(i - 1)];
    fY[i] = p.mean;
    // A sample without a spread gets sigma 1, since a zero sigma would divide by zero in a
    // weighted fit.
    fSig[i] = p.sd != 0 ? p.sd : 1.0f;
    fX[i] = (*fXdata)[static_cast<size_t>(i - 1)];
  }
}

// Expects ascending x values, because the search stops at the first one not below t. With x = 0,
// 2, 4 and t = 2.5 it stops at 4, finds 2 closer and returns 2, the 1-based index of that sample.
int TCurveFitUnit::findNearestIndex(float t) const {
  for (int i = 1; i <= fN; ++i) {
    if (fX[i] < t)
      continue;
    // The comparison is strict, so a t halfway between two samples goes to the later one.
    if (i > 1 && std::fabs(fX[i - 1] - t) < std::fabs(fX[i] - t))
      return i - 1;
    return i;
  }
  // A t beyond the last sample gives the last index, or 0 when there are no samples.
  return fN;
}

float TCurveFitUnit::findBasicKinModParam(float &auc, float &timeOfPeak, int &peakIndex, float &peak,
                                          const float *curve) const {
  auc = 0;
  peak = -1000.0f;
  peakIndex = 0;
  timeOfPeak = 0;
  if (fN < 2)
    return 0;
  for (int i = 1; i < fN; ++i) {
    // Each sample is multiplied by the interval that follows it, and the first product is halved.
    // Reading fX[i + 1] is why the loop ends at fN - 1.
    const float term = (fX[i + 1] - fX[i]) * curve[i];
    auc += i == 1 ? 0.5f * term : term;
    // Of several equal maxima the first one gives the time of the peak.
    if (curve[i] > peak) {
      peak = curve[i];
      peakIndex = i;
      timeOfPeak = fX[i];
    }
  }
  return 0.5f;
}

void TCurveFitUnit::initIRFit() {
  const TT1RelaxationAttrib &s = *TT1RelaxationAttrib::GetInstance();
  const bool ir = s.fSeqType == 0;
  fMa = 4;
  initiateParameter();
  // B is fitted for either correction; otherwise it is held at its start value, 2 for inversion
  // and 1 for saturation recovery.
  const bool fitB = s.bDoLookLockerCorrection || s.bDoInvPulseCorrection;
  // The offset C is fitted for a modulus inversion curve with the baseline option; in other cases
  // it is held at 0.
  const bool fitC = s.bIsModulusCurve && s.bT1BaselineOffset && ir;
  fIa[1] = 1;
  fIa[2] = fitB ? 1 : 0;
  fIa[3] = 1;
  fIa[4] = fitC ? 1 : 0;
  fFunc = s.bIsModulusCurve && ir ? MathUtils::R1mod_exp : MathUtils::R1exp;
  int nul = 1;
  float nulAbs = 1000.0f;
  const float y0 = fN > 0 ? value(0) : 0.0f;
  for (int i = 1; i <= fN; ++i) {
    const ROIstruct &p = (*fYdata)[static_cast<size_t>(i - 1)];
    fY[i] = p.mean;
    fSig[i] = WeightSigma(s.iLSQWeighting, p.mean, y0, p.sd);
    // From ms to seconds, which makes the fitted R1 a rate per second.
    fX[i] = (*fXdata)[static_cast<size_t>(i - 1)] / 1000.0f;
    if (std::fabs(p.mean) < nulAbs) {
      nulAbs = std::fabs(p.mean);
      nul = i;
    }
  }
  const float b = ir ? 2.0f : 1.0f;
  // An inversion curve crosses zero at TI = ln 2 / R1, so the sample nearest zero gives R1 as
  // about 0.7 / TI: 0.35 s gives 2 per second.
  const float r1 = ir ? 0.7f / fX[nul] : 1.0f;
  float a;
  if (ir) {
    // Solves the model for A at the first sample. With TI = 0.05 s and R1 = 2 the divisor is 1 - 2
    // * 0.905 = -0.81, so a signal of -810 gives about 1000. The absolute value also covers
    // modulus data, where that signal is positive.
    const float d = 1.0f - b * std::exp(-r1 * fX[1]);
    a = std::fabs(d != 0 ? fY[1] / d : fY[1]);
    // The recovered signal at the end of the curve is a lower bound for A.
    a = std::max(a, fY[fN]);
  } else {
    a = 1.2f * fY[fN];
  }
  fA[1] = a;
  fA[2] = b;
  fA[3] = r1;
  fA[4] = fitC ? fY[nul] : 0.0f;
}

void TCurveFitUnit::initMultiFAFit() {
  const TT1RelaxationAttrib &s = *TT1RelaxationAttrib::GetInstance();
  fMa = 3;
  initiateParameter();
  fIa[1] = 1;
  fIa[2] = 1;
  // TR takes the third slot so that the model function receives it, but it is held because it is
  // known.
  fIa[3] = 0;
  fFunc = MathUtils::R1fromFAfit;
  const float y0 = fN > 0 ? value(0) : 0.0f;
  int peak = 1; // a curve without a positive signal peaks at its first sample
  float best = 0;
  for (int i = 1; i <= fN; ++i) {
    const ROIstruct &p = (*fYdata)[static_cast<size_t>(i - 1)];
    fY[i] = p.mean;
    fSig[i] = WeightSigma(s.iLSQWeighting, p.mean, y0, p.sd);
    // From degrees to radians.
    fX[i] = (*fXdata)[static_cast<size_t>(i - 1)] * 0.017453292f;
    if (p.mean > best) {
      best = p.mean;
      peak = i;
    }
  }
  const float tr = s.fFATR / 1000.0f;
  const float c = std::cos(fX[peak]);
  float r1 = 1.0f;
  if (c > 0) {
    // The signal peaks at the Ernst angle, where cos = exp(-TR * R1), so the best angle gives R1.
    // A peak at 15 degrees with TR = 50 ms gives 0.0347 / 0.05 = 0.69 per second. Angles of 0 or
    // from 90 degrees up give no usable rate, and 1 stays.
    const float v = -std::log(c) / tr;
    if (v > 0)
      r1 = v;
  }
  const float e = std::exp(-tr * r1);
  float den = 1.0f - c * e;
  if (den == 0)
    den = 1.0f;
  // The model's signal for Mo = 1 at the peak angle; dividing the measured peak by it gives the
  // start value of Mo.
  const float sv = std::sin(fX[peak]) * (1.0f - e) / den;
  fA[1] = sv > 0 ? fY[peak] / sv : fY[peak];
  fA[2] = r1;
  fA[3] = tr;
}

void TCurveFitUnit::initExpFit() {
  const TT2RelaxationAttrib &s = *TT2RelaxationAttrib::GetInstance();
  const bool bi = s.bBiExpFit;
  fMa = 4;
  initiateParameter();
  fFunc = bi ? MathUtils::BiExp : MathUtils::MonoExp;
  fIa[1] = 1;
  fIa[2] = 1;
  // Slot 3 is the slow rate of the bi-exponential model or the offset of the mono-exponential one.
  fIa[3] = bi || s.bR2BaselineCorrect ? 1 : 0;
  fIa[4] = 0;
  float y0 = fN > 0 ? value(0) : 0.0f;
  if (y0 == 0)
    y0 = 1e-6f;
  const float t0 = fN > 0 ? (*fXdata)[0] : 0.0f;
  for (int i = 1; i <= fN; ++i) {
    const ROIstruct &p = (*fYdata)[static_cast<size_t>(i - 1)];
    const float v = bi ? p.mean / y0 : p.mean;
    fY[i] = v;
    // The bi-exponential model has no amplitude, as its fractions add up to 1. Its signals are
    // therefore divided by the first one and its times start at 0.
    fX[i] = (*fXdata)[static_cast<size_t>(i - 1)] / 1000.0f - (bi ? t0 / 1000.0f : 0.0f);
    float sg = 1.0f;
    switch (s.iLSQWeighting) {
    case 1:
      sg = v != 0 ? std::fabs(1.0f / v) : 1.0f;
      // Bi-exponential signals are already divided by y0, so multiplying the others by it gives
      // both models the same sigma, |y0 / v|.
      if (!bi)
        sg *= std::fabs(y0);
      break;
    case 2:
      sg = v != 0 ? std::fabs(v) : 1.0f;
      if (!bi)
        sg /= std::fabs(y0);
      break;
    case 3:
      sg = p.sd / y0;
      if (!(sg > 0))
        sg = 1.0f;
      break;
    default:
      break;
    }
    fSig[i] = sg;
  }
  // A one-sample curve has no middle sample after the first.
  const int m = std::max(fN / 2, 1);
  if (bi) {
    // Start rate from the middle sample: a signal of 0.5 at 0.05 s gives 13.9, so the fast rate
    // starts at 16.6 and the slow one at 2.8.
    const float h = -std::log(fY[m]) / fX[m];
    fA[1] = 0.5f;
    fA[2] = 1.2f * h;
    fA[3] = 0.2f * h;
  } else {
    // Slope of the logarithm between the first and the middle sample: a fall from 1000 to 500 in
    // 0.04 s gives 17.3 per second.
    const float h = std::log(y0 / fY[m]) / (fX[m] - fX[1]);
    // Extends the decay back to time 0: with the first echo at 0.01 s, 1000 becomes 1000 *
    // exp(0.173) = 1189.
    fA[1] = y0 * std::exp(fX[1] * h);
    fA[2] = h;
    fA[3] = s.bR2BaselineCorrect ? 0.5f * fY[fN] : 0.0f;
  }
  fA[4] = 0;
}

void TCurveFitUnit::initDWIFit() {
  DWIAttrib &d = *DWIAttrib::GetInstance();
  const int weighting = TT2RelaxationAttrib::GetInstance()->iLSQWeighting;
  bool bi = d.ExpModel != 0;
  if (bi && fN < 6) {
    showGeneralMessage(itInformation, dtOK, "",
                       "Cannot do bi-exp fit with < 6 datapoints.\nMono-exp fit used.");
    // Written back to the settings, so the report also describes the mono-exponential fit.
    d.ExpModel = 0;
    bi = false;
  }
  fMa = 3;
  fFunc = bi ? MathUtils::BiExp : MathUtils::MonoExp;
  // A series whose b = 0 image comes last: that image goes first.
  if (fN > 1 && fXdata->front() > fXdata->back()) {
    // Moves the last element to the front and keeps the order of the rest: 50, 400, 800, 0 becomes
    // 0, 50, 400, 800. The signals must be rotated the same way to stay paired, and both before
    // value(0) is read as the b0 signal.
    std::rotate(fXdata->rbegin(), fXdata->rbegin() + 1, fXdata->rend());
    if (!fYdata->empty())
      std::rotate(fYdata->rbegin(), fYdata->rbegin() + 1, fYdata->rend());
  }
  const float s0 = fN > 0 ? value(0) : 0.0f;
  if (s0 <= 0)
    throw plat::Exception("Invalid b0-image!");
  initiateParameter();
  fIa[1] = 1;
  fIa[2] = 1;
  fIa[3] = bi || d.BaselineCorrect ? 1 : 0;
  const float b0 = (*fXdata)[0];
  std::vector<float> logs(static_cast<size_t>(fN) + 1, 0.0f);
  for (int i = 1; i <= fN; ++i) {
    const ROIstruct &p = (*fYdata)[static_cast<size_t>(i - 1)];
    const float v = p.mean / s0;
    fY[i] = v;
    logs[static_cast<size_t>(i)] = v > 0 ? std::log(v) : 0.0f;
    fX[i] = (*fXdata)[static_cast<size_t>(i - 1)] - (bi ? b0 : 0.0f);
    fSig[i] = weighting == 3 ? (p.sd > 0 ? p.sd : 1.0f) : WeightSigma(weighting, v, 1.0f, p.sd);
  }
  if (!bi) {
    fA[1] = 1.0f;
    // ADC from the first and last samples: a signal that falls to 0.4 over b = 800 gives 0.916 /
    // 800 = 0.00115.
    fA[2] = std::log(fY[1] / fY[fN]) / (fX[fN] - fX[1]);
    fA[3] = d.BaselineCorrect ? fY[fN] : 0.0f;
    return;
  }
  int k = 0;
  // Finds the last sample up to the cutoff, counting on ascending b-values; the slow component is
  // estimated from there on.
  for (int i = fN; i >= 1; --i)
    if (fX[i] <= static_cast<float>(d.bValCutoff)) {
      k = i;
      break;
    }
  // A cutoff that leaves fewer than two samples on either side is replaced by the middle of the
  // series.
  if (fN - k < 2 || k < 2)
    k = fN / 2;
  float p = 0, q = 0;
  // LinFit counts from 1, so both pointers are shifted to make sample k its first; samples k to fN
  // go in.
  MathUtils::LinFit(fX.get() + k - 1, logs.data() + k - 1, p, q, fN - k + 1);
  // The line extended to b = 0 gives the slow fraction exp(p), and the fast one is the rest: p =
  // -0.357 gives 0.7 and 0.3.
  fA[1] = 1.0f - std::exp(p);
  fA[2] = -10.0f * q;
  fA[3] = -q;
}

void TCurveFitUnit::initGammaFit() {
  const PerfusionAttrib &s = *PerfusionAttrib::GetInstance();
  const int count = fXdata ? static_cast<int>(fXdata->size()) : 0;
  // The range stays inside the data.
  fXmax = std::min(fXmax, count - 1);
  // Samples from the start of the series up to fXmax take part; fXmin sets the start value of the
  // onset.
  fN = fXmax + 1;
  fMa = 4;
  initiateParameter();
  fFunc = MathUtils::GammaVarFit;
  fIa[1] = s.fFixGammaOnset ? 0 : 1;
  fIa[2] = 1;
  fIa[3] = 1;
  fIa[4] = s.fFixGammaAmplitude ? 0 : 1;
  int p = 0; // without a positive sample the first one stands for the peak
  float best = 0;
  for (int i = 0; i < fN; ++i) {
    fX[i + 1] = (*fXdata)[static_cast<size_t>(i)];
    fY[i + 1] = value(i);
    fSig[i + 1] = 1.0f;
    if (fY[i + 1] > best) {
      best = fY[i + 1];
      p = i;
    }
  }
  // The weight is a percentage turned into a sigma: 200 gives 0.5, 100 gives 1, and 0 gives 1000,
  // which leaves the sample almost no influence.
  const float w = s.fLSQWeight > 0 ? 100.0f / s.fLSQWeight : 1000.0f;
  if (s.LSQWeightMin >= 0 && s.LSQWeightMin < s.LSQWeightMax && s.LSQWeightMax <= fN)
    for (int i = s.LSQWeightMin; i < s.LSQWeightMax; ++i)
      fSig[i + 1] = w;
  const int lo = std::max(fXmin, 0);
  const float to = fX[lo + 1];
  // Time from onset to peak. When the onset is not before the peak, the first sampling interval
  // stands in for it.
  const float tt = lo < p ? fX[p + 1] - to : (fN > 1 ? fX[2] - fX[1] : 0.0f);
  std::vector<float> xs, ys;
  xs.push_back(0);
  ys.push_back(0);
  // With u = (t - To) / tt the model becomes a line, ln f = ln(peak) + alpha * (1 + ln u - u), so
  // a linear fit yields alpha as the slope. The onset is skipped because u = 0 has no logarithm.
  for (int j = lo + 1; j <= fXmax - 1; ++j) {
    const float u = (fX[j + 1] - to) / tt;
    xs.push_back(std::log(u) + 1.0f - u);
    ys.push_back(fY[j + 1] > 0 ? std::log(fY[j + 1]) : std::log(1e-5f));
  }
  float p0 = 0, alpha = 0;
  bool fitted = false;
  const int lines = static_cast<int>(xs.size()) - 1;
  if (lines > 0) {
    try {
      MathUtils::LinFit(xs.data(), ys.data(), p0, alpha, lines);
      fitted = true;
    } catch (const std::exception &) {
    }
  }
  const float tPow = std::pow(tt, alpha);
  fA[1] = to;
  // A failed line fit or a slope outside 0 to 100 leads to the cruder estimate below.
  if (fitted && tPow > 0 && alpha > 0 && alpha <= 100 && p0 <= 100) {
    fA[2] = alpha;
    fA[3] = alpha / tt;
    // Follows from the peak lying at alpha / a3 after the onset; the report uses the same
    // relation.
    fA[4] = s.fFixGammaAmplitude ? s.fGammaC : std::exp(alpha) * std::exp(p0) / tPow;
  } else {
    // Solves peak = (tt / e)^a, the peak height for C = 1. If tt = e the divisor is 0, and the
    // setting supplies a.
    const float d = std::log(tt) - 1.0f;
    float a = d != 0 ? std::log(std::max(fY[p + 1], 1.0f)) / d : s.fGammaA;
    if (!(a > 0))
      a = s.fGammaA;
    fA[2] = a;
    fA[3] = a / tt;
    fA[4] = s.fGammaC;
  }
  // Must follow the filling of fX and fY and the cut of fN, so that the raw peak and area describe
  // the selected range.
  findBasicKinModParam(fRaw.auc, fRaw.timeOfPeak, fRaw.peakIndex, fRaw.peak, fY.get());
}

void TCurveFitUnit::initLinFit() {
  fXmin = fDomain->getXmin();
  fXmax = fDomain->getXmax();
  const int count = static_cast<int>(fYdata->size());
  // The range stays inside the data.
  fXmax = std::min(fXmax, count - 1);
  fN = count - fXmin;
  // The line's results do not go through the parameter vector, so none is allocated.
  fMa = 0;
  initiateParameter();
  for (int i = 0; i < fN; ++i) {
    const ROIstruct &p = (*fYdata)[static_cast<size_t>(fXmin + i)];
    fY[i + 1] = p.mean;
    fSig[i + 1] = p.sd > 0 ? p.sd : 1.0f;
    // The series element at fXmin goes to slot 1, so slot i + 1 belongs to element fXmin + i.
    fX[i + 1] = (*fXdata)[static_cast<size_t>(fXmin + i)];
  }
}
