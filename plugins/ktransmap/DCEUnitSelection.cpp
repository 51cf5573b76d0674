// The kinetic step of one pixel: the chosen model or the incremental model
// selection (F-test or Akaike), the search of +-2 samples of AIF-tissue
// delay, the Levenberg-Marquardt refinement of the convolution models and
// blood flow and delay from the Tikhonov deconvolution.

#include "plugins/ktransmap/DCEUnit.h"

#include "parameters/PermeabilityAttrib.h"
#include "platform/rtl/Exception.h"
#include "utilities/math/MathUtils.h"
#include "utilities/math/MrqFit.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

// The best model so far of the incremental selection and the test a
// candidate must pass to replace it.
struct Selection {
  // True selects the F-test against pValue; false selects the Akaike criterion, where the lower
  // aic wins. The fields dof and aic serve one test each, while chi is kept up to date for both.
  bool fTest;
  float pValue;
  int M;
  float chi;
  int dof;
  double aic;
  KineticModel model;

  // M·ln(chi) + 2k² + 2k / (M - k - 1), the quotient in floating point.
  double Akaike(float chiSq, int k) const {
    return M * std::log(static_cast<double>(chiSq)) + 2.0 * k * k + 2.0 * k / static_cast<double>(M - k - 1);
  }

  // Whether a candidate with chi-square chiNew, dofNew degrees of freedom
  // and k counted parameters beats the best; fallback is its F ratio when
  // chiNew is not positive.
  bool Wins(float chiNew, int dofNew, int k, float fallback) const {
    // The criterion divides by M - k - 1, so a model with k = 5 needs at least 7 samples to be
    // considered.
    if (!fTest)
      return M - k - 1 > 0 && aic > Akaike(chiNew, k);
    if (dofNew <= 0 || dof <= 0)
      return false;
    // The fallback decides what a chi-square of 0 means. With 200 the candidate goes on to the
    // probability test; with 0 it fails the next line and can't win.
    const float F = chiNew > 0 ? chi / chiNew : fallback;
    // Written as a negation so that a NaN ratio loses as well.
    if (!(F > 1.0f))
      return false;
    // With F above 1 and both degrees of freedom positive, x lies between 0 and 1 as betai needs.
    // For chi 10 against 5, with dof 40 and dofNew 39, F is 2 and x = 39 / (80 + 39) = 0.33.
    const double x = dofNew / (dof * static_cast<double>(F) + dofNew);
    try {
      return pValue > static_cast<float>(MathUtils::betai(0.5 * dofNew, 0.5 * dof, x));
    } catch (const std::exception &) {
      return false;
    }
  }

  // Must get the same numbers as the Wins call before it, since the next candidate is judged
  // against this winner and not against the noise model.
  void Take(float chiNew, int dofNew, int k, KineticModel m) {
    chi = chiNew;
    dof = dofNew;
    if (!fTest)
      aic = Akaike(chiNew, k);
    model = m;
  }
};

constexpr float kNoEnhancementFallback = 200.0f;

} // namespace

// Tries the models from the simplest to the richest and lets each replace the best so far only if
// it passes the test. Returns the winner's chi-square and stores its code in r->model; if no
// candidate wins, the result is NoiseOnly with zero parameters.
float DCEUnit::doIncrementalFit(PermModelParam *r, float *fitCurve) {
  const PermeabilityAttrib &s = *PermeabilityAttrib::GetInstance();
  const int M = fitCount, E = baselineEnd, D = dynamicCount;
  // A winner copies just the fields it has, so the rest must start at 0. This also clears the
  // blood flow of the deconvolution; only the two-compartment model sets it again.
  r->bloodFlow = r->kep = r->Ktrans = r->ve = r->vp = 0;
  // Candidates are fitted into this scratch record, so that a losing fit leaves no trace in r.
  PermModelParam c;
  if (fitCurve) {
    for (int i = 1; i <= M; ++i)
      fitCurve[E + i] = 0;
    std::copy(fitCurve + 1, fitCurve + 1 + D, bestCurve.get() + 1);
  }
  double ss0 = 0;
  for (int i = 1; i <= M; ++i)
    ss0 += static_cast<double>(fitTissue[i]) * fitTissue[i];
  const float SS0 = static_cast<float>(ss0);

  // NoiseOnly predicts a flat zero curve, so its chi-square is the tissue's sum of squares and it
  // uses up no degree of freedom.
  Selection best{s.fUseFTest, s.fPValue, M, SS0, M, 0.0, NoiseOnly};
  if (!best.fTest)
    best.aic = best.Akaike(SS0, 1);
  auto keepCurve = [&] {
    if (fitCurve)
      std::copy(fitCurve + 1, fitCurve + 1 + D, bestCurve.get() + 1);
  };

  const float chi50 = getLinearizedKinModel(&c, VpOnly, fitCurve);
  // The counted parameters are one more than the fitted ones, as NoiseOnly already counts 1:
  // fitting vp alone gives k = 2 and M - 1 degrees of freedom.
  if (best.Wins(chi50, M - 1, 2, kNoEnhancementFallback)) {
    r->vp = c.vp;
    keepCurve();
    best.Take(chi50, M - 1, 2, VpOnly);
  }
  const float chi100 = getLinearizedKinModel(&c, Patlak, fitCurve);
  if (best.Wins(chi100, M - 2, 3, kNoEnhancementFallback)) {
    r->vp = c.vp;
    r->Ktrans = c.Ktrans;
    keepCurve();
    best.Take(chi100, M - 2, 3, Patlak);
  }
  const float chi150 = getNonLinearKinModel(&c, ToftsKermode, fitCurve);
  // ToftsKermode has the same counts as Patlak, so under Akaike the smaller chi-square alone
  // decides between them. vp is copied too, to replace a value left by an earlier winner.
  if (best.Wins(chi150, M - 2, 3, 0)) {
    r->vp = c.vp;
    r->Ktrans = c.Ktrans;
    r->kep = c.kep;
    r->ve = c.ve;
    keepCurve();
    best.Take(chi150, M - 2, 3, ToftsKermode);
  }
  const float chi200 = getNonLinearKinModel(&c, ExtendedTofts, fitCurve);
  if (best.Wins(chi200, M - 3, 4, 0)) {
    r->vp = c.vp;
    r->Ktrans = c.Ktrans;
    r->kep = c.kep;
    r->ve = c.ve;
    keepCurve();
    best.Take(chi200, M - 3, 4, ExtendedTofts);
  }
  const float chi250 = getNonLinearKinModel(&c, TwoCompartmentExchange, fitCurve);
  if (best.Wins(chi250, M - 4, 5, 0)) {
    r->vp = c.vp;
    r->Ktrans = c.Ktrans;
    r->kep = c.kep;
    r->ve = c.ve;
    r->bloodFlow = c.bloodFlow;
    r->capillaryMTT = c.capillaryMTT;
    r->totalMTT = c.totalMTT;
    keepCurve();
    best.Take(chi250, M - 4, 5, TwoCompartmentExchange);
  }
  // fitCurve now holds the curve of the last model tried, which need not be the winner.
  if (fitCurve)
    std::copy(bestCurve.get() + 1, bestCurve.get() + 1 + D, fitCurve + 1);
  r->model = static_cast<int16_t>(best.model);
  return best.chi;
}

// Delays a 1-based curve by s samples and fills the start with zeros: with N = 10 and s = 2,
// target[3] is source[1] and the first two are 0. A shift of 0 or less, or of N / 2 or more, gives
// an unshifted copy.
void DCEUnit::ShiftInto(const float *source, int s, float *target) const {
  const int N = sampleCount;
  if (s > 0 && s < N / 2) {
    // Counting down lets target and source be the same buffer, as each sample is read before it is
    // overwritten.
    for (int k = N; k > s; --k)
      target[k] = source[k - s];
    for (int k = 1; k <= s; ++k)
      target[k] = 0;
  } else if (target != source) {
    std::copy(source + 1, source + 1 + N, target + 1);
  }
}

float *DCEUnit::timeShiftAIF(int s) {
  utilities::WorkVector<float> c(1, sampleCount);
  ShiftInto(aifCurve.get(), s, c.get());
  return c.take();
}

float *DCEUnit::timeShiftTissueResp(int s, float *c) {
  utilities::WorkVector<float> shifted(1, sampleCount);
  ShiftInto(c, s, shifted.get());
  return shifted.take();
}

// Refits the pixel at shifts of -2, -1, 1 and 2 samples and keeps the best; chi0 is the result at
// shift 0, already in r. ShiftInto can only delay, so a negative shift delays the tissue curve and
// a positive one the AIF. The winning curves go to curveBackup and aifBackup, where the later
// refinement reads them.
float DCEUnit::iterateTimeShift(float chi0, PermModelParam *r, float *fitCurve, KineticModel m) {
  const int N = sampleCount, O = onsetOffset, D = dynamicCount;
  PermModelParam best = *r;
  float chiBest = chi0;
  int sBest = 0;
  if (fitCurve)
    std::copy(fitCurve + 1, fitCurve + 1 + D, savedCurve.get() + 1);
  for (int s : {-2, -1, 1, 2}) {
    if (s < 0) {
      ShiftInto(curve.get(), -s, shiftedTissue.get());
      create3pConvMatrix(shiftedTissue.get(), nullptr);
      create4pConvMatrix(shiftedTissue.get(), nullptr);
    } else {
      ShiftInto(aifCurve.get(), s, shiftedAIF.get());
      create3pConvMatrix(curve.get(), shiftedAIF.get());
      create4pConvMatrix(curve.get(), shiftedAIF.get());
    }
    const float chi = FitModel(r, m, fitCurve);
    // The strict comparison keeps the earlier result on a tie and ignores a NaN chi-square.
    if (chiBest > chi) {
      best = *r;
      const float *tissue = s < 0 ? shiftedTissue.get() : curve.get();
      std::copy(tissue + 1, tissue + 1 + N, curveBackup.get() + 1);
      // The negative shifts run first, so aifBackup still holds the unshifted AIF whenever one of
      // them wins.
      if (s > 0)
        std::copy(shiftedAIF.get() + 1, shiftedAIF.get() + 1 + N, aifBackup.get() + 1);
      if (fitCurve)
        std::copy(fitCurve + 1, fitCurve + 1 + D, savedCurve.get() + 1);
      chiBest = chi;
      sBest = s;
    }
  }
  *r = best;
  if (fitCurve) {
    std::copy(savedCurve.get() + 1, savedCurve.get() + 1 + D, fitCurve + 1);
    // The fit was made to a delayed tissue curve and is moved back onto the measured one. With D =
    // 40 and n = 2, entry 1 takes entry 3, and entries 39 and 40 repeat entry 38.
    if (sBest < 0) {
      const int n = -sBest;
      for (int k = 1; k + n <= D; ++k)
        fitCurve[k] = fitCurve[k + n];
      for (int k = std::max(D - n + 1, 1); k <= D; ++k)
        fitCurve[k] = fitCurve[std::max(D - n, 1)];
    }
  }
  r->arrivalIndex = sBest;
  // The delay is read off the time axis: with O = 5, 2 s spacing and a shift of 2, j is 4 and the
  // delay is +4 s; a shift of -2 gives j = 8 and -4 s. An index outside the axis falls back to O +
  // 1, a delay of 0.
  int j = O - sBest + 1;
  if (O - sBest < 0 || j > N)
    j = O + 1;
  r->arrivalTime = timeAxis[O + 1] - timeAxis[j];
  return chiBest;
}

// Evaluates the refined model, a[3] times the AIF plus a[1] times its convolution with an
// exponential of rate a[2], and returns the sum of squared residuals. It reads the backup curves,
// so a delay chosen by iterateTimeShift is included.
float DCEUnit::getConvChiSq(float *a, float *fitCurve) {
  const int M = fitCount, O = onsetOffset, E = baselineEnd;
  const float *t = timeAxis.get(), *cp = aifBackup.get() + O, *y = curveBackup.get() + O;
  if (fitCurve)
    std::fill(fitCurve + 1, fitCurve + 1 + dynamicCount, 0.0f);
  const double rate = a[2];
  // The refinement's own model: the AIF taken linearly between samples from
  // the first one on. On times that never fall the integral carries over
  // from one sample to the next.
  bool rising = true;
  for (int i = 2; i <= M && rising; ++i)
    rising = t[i] >= t[i - 1];
  double *conv = refinedConv.get();
  if (rising)
    MathUtils::ExpConvolutionAtSamples(t, cp, M, rate, conv);
  else
    for (int i = 1; i <= M; ++i)
      conv[i] = MathUtils::ExpConvolution(t, cp, M, t[i], rate);
  double chi = 0;
  for (int i = 1; i <= M; ++i) {
    const float f = static_cast<float>(a[3] * cp[i] + a[1] * conv[i]);
    if (fitCurve)
      fitCurve[E + i] = f;
    const double d = y[i] - f;
    chi += d * d;
  }
  return static_cast<float>(chi);
}

float DCEUnit::getNLLSQKinModel(PermModelParam *r, KineticModel m, float *fitCurve) {
  if (m != Patlak && m != ToftsKermode && m != ExtendedTofts)
    return 0;
  const int N = sampleCount;
  float a[4] = {0, 0, 0, 0};
  // A 1 lets the parameter vary. Patlak holds the rate a[2] at 0 and ToftsKermode holds the AIF
  // share a[3] at 0.
  int ia[4] = {0, 1, m != Patlak, m != ToftsKermode};
  // The earlier fit supplies the start, converted from per minute to per second: Ktrans 0.3 with a
  // plasmaFraction of 0.6 gives 0.3 / 36 = 0.0083. The negated tests below also catch NaN, and a
  // start that isn't positive gets a small positive value.
  a[1] = r->Ktrans / (plasmaFraction * 60);
  if (!(a[1] > 0))
    a[1] = 0.001f;
  a[2] = r->kep / 60;
  if (!(a[2] > 0))
    a[2] = 5 * a[1];
  a[3] = m == ToftsKermode ? 0.0f : std::max(0.0f, r->vp / (plasmaFraction * 100));
  if (m == Patlak)
    a[2] = 0;
  const utilities::MrqResult fit = utilities::MrqFit(utilities::MrqRows::DCEConvolution,
                                                     {timeAxis.get(), curveBackup.get(), ones.get(), N, a, ia,
                                                      3, MathUtils::PermConvFit, aifBackup.get(), N, dt},
                                                     lm);
  // Without an iteration the record keeps the earlier fit and just the returned chi-square marks
  // the failure.
  if (!fit.iterated)
    return 1000.0f;
  r->Ktrans = a[1] * 60 * plasmaFraction;
  r->kep = a[2] * 60;
  // Patlak has kep = 0, so ve is not computed and the division by zero is avoided. Otherwise
  // Ktrans 0.3 and kep 0.6 give a ve of 50 percent.
  if (r->kep > 0)
    r->ve = r->Ktrans * 100 / r->kep;
  if (r->ve > 500.0f)
    r->ve = 500.0f;
  r->vp = a[3] * 100 * plasmaFraction;
  // The finishing call fails the fit after its values are kept.
  if (!fit.finished)
    return 1000.0f;
  return getConvChiSq(a, fitCurve);
}

// Deconvolves the tissue curve with the prepared SVD factors and derives blood flow from
// residueFlow and the delay from a sample index. It returns the delay in seconds, or 0 with the
// record untouched when the factors or residue buffer are absent.
float DCEUnit::findKinParamsFromResidue(PermModelParam *r, bool useBAT) {
  const int N = sampleCount, O = onsetOffset, M = fitCount;
  residueFlow = 0;
  if (!deconvU || !residue)
    return 0;
  int peakIndex = 0;
  MathUtils::SVD_deconv_tikhonov(deconvU.get(), deconvV.get(), deconvW.get(), svdThreshold, curve.get() + O,
                                 M, dt, &residueFlow, nullptr, nullptr, &peakIndex, residue.get(), false);
  // A flow outside 0 to 1 is treated as no result and becomes 0.
  if (residueFlow < 0 || residueFlow > 1.0f)
    residueFlow = 0;
  r->bloodFlow = dt != 0 ? residueFlow * 60 * tissueScale / dt : 0.0f;
  int c = useBAT ? MathUtils::BAT(curve.get(), N, 1) - O : peakIndex;
  // An index below 0 or above 20 is taken as no delay. Otherwise index 3 at a dt of 2 s gives 6 s.
  if (c < 0 || c > 20)
    c = 0;
  r->arrivalTime = c * dt;
  r->arrivalIndex = c;
  return c * dt;
}

void DCEUnit::getKineticParamsFromDeconv(PermModelParam *r, float *fitCurve) {
  const PermeabilityAttrib &s = *PermeabilityAttrib::GetInstance();
  const int N = sampleCount;
  // The refinement reads the backups whether or not a delay is searched, so they must start as
  // this pixel's unshifted curves.
  std::copy(curve.get() + 1, curve.get() + 1 + N, curveBackup.get() + 1);
  std::copy(aifCurve.get() + 1, aifCurve.get() + 1 + N, aifBackup.get() + 1);
  KineticModel model = static_cast<KineticModel>(s.KineticModel);
  create3pConvMatrix(curve.get(), aifCurve.get());
  if (model == TwoCompartmentExchange || model == Incremental)
    create4pConvMatrix(curve.get(), aifCurve.get());
  const bool fitted = model == VpOnly || model == Patlak || model == ToftsKermode || model == ExtendedTofts ||
                      model == TwoCompartmentExchange || model == KtransOnly;
  // The record names the model it holds: the one chosen, or the one selected.
  r->model = static_cast<int16_t>(fitted ? model : ExtendedTofts);
  float chi;
  if (pixelWiseDelay) {
    // The unshifted fit needs one definite model, so Incremental starts from ExtendedTofts. If no
    // shift improves on it, that is also the model the record keeps.
    const KineticModel start = model == Incremental ? ExtendedTofts : model;
    const float chi0 = doModelFit(r, fitCurve, start);
    chi = iterateTimeShift(chi0, r, fitCurve, model);
    if (model == Incremental)
      model = static_cast<KineticModel>(r->model);
  } else if (model == Incremental) {
    chi = doIncrementalFit(r, fitCurve);
    model = static_cast<KineticModel>(r->model);
  } else {
    chi = doModelFit(r, fitCurve, model);
  }
  // Runs after the model has been resolved, so a selected Patlak or Tofts variant is refined like
  // a chosen one. Its chi-square replaces the earlier one, including the 1000 that marks a failed
  // refinement.
  if (s.fApplyNLLSQ && (model == Patlak || model == ToftsKermode || model == ExtendedTofts))
    chi = getNLLSQKinModel(r, model, fitCurve);
  r->chiSq = chi;
}
