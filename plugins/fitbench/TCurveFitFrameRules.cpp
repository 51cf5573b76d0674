// The curve-fit frame's rules.

#include "plugins/fitbench/TCurveFitFrameRules.h"

#include "parameters/DWIAttrib.h"
#include "parameters/GeneralAttrib.h"
#include "parameters/PerfusionAttrib.h"
#include "parameters/PermeabilityAttrib.h"
#include "parameters/TT1RelaxationAttrib.h"
#include "platform/rtl/SysUtils.h"
#include "plugins/fitbench/TDataModAttrib.h"
#include "utilities/MessageSink.h"

#include <algorithm>
#include <cmath>

namespace {

// The kinetic list's entries stand for these model codes, in list order.
const int kKineticCodes[5] = {200, 150, 100, 999, 50};

// A gamma-variate start value; text that is no number, or one not above 0, is 0.1.
float GammaStart(const std::string &text) {
  // The start value has to be positive, so "abc", "0" and "-2" all become 0.1, while "1.5" is
  // kept.
  double v = 0;
  if (!plat::TryStrToFloat(text, v) || v <= 0)
    v = 0.1;
  return static_cast<float>(v);
}

} // namespace

// The names run in the same order as the codes above: entry 2, Patlak, stands for code 100. A
// change of order in one list has to be made in the other too, or the choice shown would fit a
// different model.
const char *const TCurveFitFrameRules::kKineticModels[5] = {
    "Extended Tofts (Ktrans, kep, Vp)", "Tofts-Kermode (Ktrans, kep)", "Patlak (Ktrans, Vp)",
    "One-parameter (Ktrans)", "One-parameter (Vp)"};

TCurveFitFrameRules::TCurveFitFrameRules() : fDomain(std::make_unique<TDataModDomain>()) {
  fDomain->attach(this);
  LoadFromSettings();
}

TCurveFitFrameRules::~TCurveFitFrameRules() {
  // The domain is already gone if End has run.
  if (fDomain)
    fDomain->detach(this);
}

// A code that is not in the list selects entry 0, the extended Tofts model, so the list has a
// valid selection whatever the settings hold.
int TCurveFitFrameRules::KineticIndexOfCode(int code) {
  for (int i = 0; i < 5; ++i)
    if (kKineticCodes[i] == code)
      return i;
  return 0;
}

int TCurveFitFrameRules::KineticCodeOfIndex(int index) {
  // An index outside the list, such as the -1 of an empty selection, gives code 200, in step with
  // the fallback of KineticIndexOfCode.
  return index >= 0 && index < 5 ? kKineticCodes[index] : kKineticCodes[0];
}

// Two pages serve two models each: the T1 page decides by sequence and the exponential page by
// multi-echo. The Pre-process page has no model; it returns false and leaves `model` unset, so
// callers must test the result before they use it.
bool TCurveFitFrameRules::ModelOfPage(const CurveFitControls &c, DataModel &model) {
  switch (c.page) {
  case cpKinetic:
    model = dmKinetic;
    return true;
  case cpT1:
    model = c.seqType == 2 ? dmT1MultiFlip : dmT1InversionRecovery;
    return true;
  case cpExponential:
    model = c.multiEcho ? dmT2 : dmDWI;
    return true;
  case cpLinear:
    model = dmLinear;
    return true;
  case cpGamma:
    model = dmGammaVariate;
    return true;
  case cpPreProcess:
    break;
  }
  return false;
}

void TCurveFitFrameRules::LoadFromSettings() {
  const TT1RelaxationAttrib &t1 = *TT1RelaxationAttrib::GetInstance();
  const TT2RelaxationAttrib &t2 = *TT2RelaxationAttrib::GetInstance();
  const DWIAttrib &dwi = *DWIAttrib::GetInstance();
  const PermeabilityAttrib &perm = *PermeabilityAttrib::GetInstance();
  const PerfusionAttrib &perf = *PerfusionAttrib::GetInstance();
  CurveFitControls &c = controls;
  c.baselineOffset = t1.bT1BaselineOffset;
  c.lookLocker = t1.bDoLookLockerCorrection;
  c.invPulse = t1.bDoInvPulseCorrection;
  c.seqType = t1.fSeqType;
  c.modulus = t1.bIsModulusCurve;
  c.t1Weighting = t1.iLSQWeighting;
  c.tr = t1.fFATR;
  // One box serves two settings, and the present multi-echo state decides which one is read.
  // UpdateSettings writes it back by the same rule.
  c.baselineCorr = c.multiEcho ? t2.bR2BaselineCorrect : dwi.BaselineCorrect;
  c.t2Weighting = t2.iLSQWeighting;
  c.kineticIndex = KineticIndexOfCode(perm.KineticModel);
  c.m1 = perm.fPopAIF_m1;
  c.m2 = perm.fPopAIF_m2;
  c.D = perm.fCADose;
  c.a1 = perm.fPopAIF_a1;
  c.a2 = perm.fPopAIF_a2;
  c.r1 = perm.fCARelaxivity;
  // The control means a range set by hand and the setting means automatic detection, so the value
  // is inverted here and again when it is stored.
  c.washIn = !perm.fAutoDetectWashInRange;
  c.kinMin = perm.WashInRangeMin;
  c.kinMax = perm.WashInRangeMax;
  // The population AIF is where every session starts.
  c.stdAIF = true;
  c.aifFromCurve = false;
  c.tissueDelay = perm.fFixedDelay;
  c.hematocrit = perm.fHctFactor;
  c.fixVp = perm.fFixVp;
  c.fixedVp = perm.fFixedVp;
  c.autoDelay = perm.fEstimatePixelWiseDelay;
  // The edits hold text with two decimals, and the gamma page stores what the text says: 2.678 is
  // shown as 2.68 and comes back as 2.68.
  c.gammaA = plat::Format("%3.2f", double(perf.fGammaA));
  c.gammaB = plat::Format("%3.2f", double(perf.fGammaB));
  c.fixOnset = perf.fFixGammaOnset;
  c.fixAmplitude = perf.fFixGammaAmplitude;
  c.lsqWeight = static_cast<int>(perf.fLSQWeight);
  c.lsqMin = perf.LSQWeightMin;
  c.lsqMax = perf.LSQWeightMax;
  c.smoothing = GeneralAttrib::GetInstance()->tempSmooth;
  c.filterLabel = plat::Format("%i", c.smoothing) + " %";
}

// Derives the enabled and visible flags from the current controls and passes the page's model to
// the domain. UpdateSettings relies on some of these flags, so this has to run after a control
// changes and before the settings are stored.
void TCurveFitFrameRules::Update() {
  CurveFitControls &c = controls;
  DataModel model;
  // The Pre-process page leaves the model as it was.
  if (fDomain && ModelOfPage(c, model)) {
    // The old model has to be read before the new one is set. The range is taken only on the
    // change to linear; doing it on each update would overwrite the range typed in the boxes.
    const bool toLinear = model == dmLinear && fDomain->getDataModel() != dmLinear;
    fDomain->setDataModel(model);
    // The range the curve window marks is the one the fit takes; the linear
    // range boxes and the offset the line is drawn from start from it too.
    if (toLinear)
      TakeRange();
  }
  c.aifFromCurveEnabled = fDomain && fDomain->getAIF();
  c.autoDelayEnabled = c.aifFromCurveEnabled;
  c.tissueDelayEnabled = c.aifFromCurveEnabled;
  c.stdAIFSpecsVisible = c.stdAIF;
  // Of the models in the list, a fixed Vp is offered for code 200 alone.
  c.fixedVpEnabled = KineticCodeOfIndex(c.kineticIndex) == 200;
  c.fixVpEnabled = c.fixedVpEnabled;
  c.kinRangeEnabled = c.washIn;
  c.fitEnabled = c.page != cpPreProcess;
  c.baselineOffsetEnabled = c.seqType == 0 && c.modulus;
  c.lookLockerEnabled = c.seqType == 0;
  c.invPulseEnabled = c.seqType != 2;
  c.trVisible = c.seqType == 2;
  c.irGroupVisible = !c.trVisible;
}

void TCurveFitFrameRules::FitCurve() {
  DataModel model;
  if (!fDomain || !ModelOfPage(controls, model))
    return;
  // The model and the settings must be in place before doDataMod starts the fit. The model is also
  // remembered as the default.
  fDomain->setDataModel(model);
  UpdateSettings();
  TDataModAttrib::GetInstance()->fDefaultModel = model;
  fDomain->doDataMod();
}

// Stores the settings of the current page; the other pages' controls are not written. Smoothing
// belongs to no page and is stored at the end. The result is false when the gamma range is
// refused.
bool TCurveFitFrameRules::UpdateSettings() {
  const CurveFitControls &c = controls;
  switch (c.page) {
  case cpExponential: {
    TT2RelaxationAttrib &t2 = *TT2RelaxationAttrib::GetInstance();
    if (c.multiEcho) {
      t2.bR2BaselineCorrect = c.baselineCorr;
      t2.bBiExpFit = c.biExp;
    } else {
      DWIAttrib &dwi = *DWIAttrib::GetInstance();
      dwi.BaselineCorrect = c.baselineCorr;
      dwi.ExpModel = c.biExp ? 1 : 0;
    }
    // The weighting is kept with the T2 settings for both kinds of exponential fit, diffusion
    // included.
    t2.iLSQWeighting = c.t2Weighting;
    break;
  }
  case cpT1: {
    TT1RelaxationAttrib &t1 = *TT1RelaxationAttrib::GetInstance();
    // A tick on a disabled box counts as off: with sequence 2, a ticked Look-Locker box stores
    // false. The tick itself stays in the controls and counts again once the box is enabled.
    t1.bDoLookLockerCorrection = c.lookLockerEnabled && c.lookLocker;
    t1.bDoInvPulseCorrection = c.invPulseEnabled && c.invPulse;
    t1.bIsModulusCurve = c.modulus;
    t1.bT1BaselineOffset = c.baselineOffset;
    t1.fSeqType = c.seqType;
    t1.iLSQWeighting = c.t1Weighting;
    t1.fFATR = static_cast<float>(c.tr);
    break;
  }
  case cpKinetic: {
    PermeabilityAttrib &perm = *PermeabilityAttrib::GetInstance();
    perm.fPopAIF_m1 = static_cast<float>(c.m1);
    perm.fPopAIF_m2 = static_cast<float>(c.m2);
    perm.fCADose = static_cast<float>(c.D);
    perm.fPopAIF_a1 = static_cast<float>(c.a1);
    perm.fPopAIF_a2 = static_cast<float>(c.a2);
    perm.fCARelaxivity = static_cast<float>(c.r1);
    perm.fAutoDetectWashInRange = !c.washIn;
    perm.WashInRangeMin = c.kinMin;
    perm.WashInRangeMax = c.kinMax;
    perm.fAIFFromCurve = c.aifFromCurveEnabled && c.aifFromCurve;
    perm.fUsePopAIF = c.stdAIF;
    perm.KineticModel = KineticCodeOfIndex(c.kineticIndex);
    // The setting is a whole number and the fraction is cut off, not rounded: 2.7 becomes 2.
    perm.fFixedDelay = static_cast<int16_t>(std::trunc(c.tissueDelay));
    perm.fHctFactor = static_cast<float>(c.hematocrit);
    perm.fFixVp = c.fixVpEnabled && c.fixVp;
    perm.fFixedVp = static_cast<float>(c.fixedVp);
    perm.fEstimatePixelWiseDelay = c.autoDelay;
    break;
  }
  case cpGamma: {
    PerfusionAttrib &perf = *PerfusionAttrib::GetInstance();
    perf.fGammaA = GammaStart(c.gammaA);
    perf.fGammaB = GammaStart(c.gammaB);
    perf.fGammaC = GammaStart(c.gammaC);
    perf.fFixGammaOnset = c.fixOnset;
    perf.fFixGammaAmplitude = c.fixAmplitude;
    // The range needs two different ends, so 5 to 5 is refused just like 8 to 5.
    if (c.gammaMin >= c.gammaMax) {
      showGeneralMessage(itWarning, dtOK, "", "Invalid specification of image range.");
      return false;
    }
    perf.GammaFitRangeMin = c.gammaMin;
    perf.GammaFitRangeMax = c.gammaMax;
    perf.fLSQWeight = static_cast<float>(c.lsqWeight);
    perf.LSQWeightMin = c.lsqMin;
    perf.LSQWeightMax = c.lsqMax;
    break;
  }
  case cpLinear:
    if (fDomain)
      fDomain->setXAxisOffset(c.linMin);
    break;
  case cpPreProcess:
    break;
  }
  GeneralAttrib::GetInstance()->tempSmooth = c.smoothing;
  return true;
}

// The caller has to make sure that there is a domain. The marker lines are redrawn after the range
// is set, so that they show the new one.
void TCurveFitFrameRules::StoreRange(int first, int last) {
  fDomain->setXdataRange(first, last);
  fDomain->updateXDataRangeLines();
}

void TCurveFitFrameRules::KinModRangeChanged() {
  // Edits are ignored while TakeRange writes the controls; otherwise a half-written pair, with a
  // new minimum and an old maximum, could go back to the domain as the range.
  if (fAcceptEdits && fDomain)
    StoreRange(controls.kinMin, controls.kinMax);
}

void TCurveFitFrameRules::GammaVarRangeChanged() {
  if (fAcceptEdits && fDomain)
    StoreRange(controls.gammaMin, controls.gammaMax);
}

void TCurveFitFrameRules::LinMaxChanged() {
  if (!fAcceptEdits || !fDomain)
    return;
  // The line is fitted over the points typed, within the curve: the range
  // lines mark them, and the fitted line is drawn from the first of them
  // (the x axis offset). A margin beyond them would fit other points than
  // those the line is drawn at.
  const int n = fDomain->getXdata() ? static_cast<int>(fDomain->getXdata()->size()) : 0;
  // With 20 points, a typed range of -3 to 50 becomes 0 to 19. Without curve data there is no
  // upper end to clamp to, and only the negative start is corrected.
  int first = std::max(controls.linMin, 0), last = controls.linMax;
  if (n > 0) {
    first = std::min(first, n - 1);
    last = std::min(last, n - 1);
  }
  StoreRange(first, last);
}

void TCurveFitFrameRules::LinMinChanged() {
  if (!fAcceptEdits || !fDomain)
    return;
  // The offset moves with the first point, so that the line is drawn from where it is fitted; the
  // shared handler then stores both ends.
  fDomain->setXAxisOffset(controls.linMin);
  LinMaxChanged();
}

void TCurveFitFrameRules::SmoothingChanged(int position) {
  controls.smoothing = position;
  controls.filterLabel = plat::Format("%i", position) + " %";
  if (fDomain)
    fDomain->updateROICurve();
  GeneralAttrib::GetInstance()->tempSmooth = position;
}

// Puts the population AIF constants, the dose and the relaxivity back in the controls. The
// settings keep their old values until the kinetic page is stored.
void TCurveFitFrameRules::Reset() {
  CurveFitControls &c = controls;
  c.m1 = 0.144;
  c.m2 = 0.0111;
  c.D = 0.1;
  c.a1 = 4.0;
  c.a2 = 4.77;
  c.r1 = 4.5;
}

void TCurveFitFrameRules::End() {
  if (!fDomain)
    return;
  // The domain is ended while it still exists, and this observer is removed before it is freed.
  // The pointer is null afterwards, which the other methods test for, and a second call returns at
  // once.
  fDomain->end();
  fDomain->detach(this);
  fDomain.reset();
}

void TCurveFitFrameRules::obsUpdate(Observable *, unsigned long long aspects) {
  if (Domain::containsAspect(aspects, 4) && fDomain)
    TakeRange();
}

// Copies the domain's range into the controls of the current model and makes it the fit range. The
// caller has to check that a domain exists.
void TCurveFitFrameRules::TakeRange() {
  const int lo = fDomain->getXmin(), hi = fDomain->getXmax();
  // Stays off until the callback below has returned, because showing the new numbers in the edits
  // can call the range handlers.
  fAcceptEdits = false;
  const DataModel model = fDomain->getDataModel();
  if (model == dmKinetic) {
    controls.kinMin = lo;
    controls.kinMax = hi;
  } else if (model == dmGammaVariate) {
    controls.gammaMin = lo;
    controls.gammaMax = hi;
  }
  fDomain->setXdataRange(lo, hi);
  if (model == dmLinear) {
    // A linear fit over points 5 to 20 gets an offset of 5, so its line starts at the first fitted
    // point. The other models go back to 0, which clears an offset left by an earlier linear fit.
    fDomain->setXAxisOffset(lo);
    controls.linMin = lo;
    controls.linMax = hi;
  } else {
    fDomain->setXAxisOffset(0);
  }
  if (onRangesWritten)
    onRangesWritten();
  fAcceptEdits = true;
}
