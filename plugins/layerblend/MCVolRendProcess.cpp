// The panel's signal conversion of the dynamic curve and the processing of
// the analysis target through the DCE module.

#include "modloader/VLMPluginInstanceInterface.h"
#include "parameters/GeneralAttrib.h"
#include "parameters/MCAttrib.h"
#include "parameters/PerfusionAttrib.h"
#include "parameters/PermeabilityAttrib.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Types.h"
#include "plugins/layerblend/MCVolRendPanel.h"
#include "plugins/mcshared/TwinPanelDisplay.h"
#include "stagechain/TMCDomainInterface.h"
#include "utilities/MessageSink.h"
#include "utilities/RunFeedback.h"

#include <algorithm>
#include <cmath>
#include <list>
#include <vector>

namespace {

void Message(const std::string &text) { showGeneralMessage(itInformation, dtOK, "Velmorane", text); }

// Reads one time as a float. The index is checked before the cast to size_t, so -1 or an index
// equal to the size raises EListError, while a null entry inside the list reads as 0.
float TimeAt(const TFloatPtrList &times, int index) {
  if (index < 0 || index >= static_cast<int>(times.size()))
    throw plat::EListError(plat::Format("List index out of bounds (%d)", index));
  const auto &t = times[static_cast<size_t>(index)];
  return t ? *t : 0.0f;
}

} // namespace

// ---- Signal conversion

void ConvertSIR1(const float *in, int n, float *out, int mode, const SIR1Parameters &p) {
  // An empty curve leaves out untouched; the return also keeps the baseline mean from dividing by
  // zero.
  if (n <= 0)
    return;
  // baselineEnd is an inclusive index, hence the + 1: with 4, samples 0 to 4 are averaged. A curve
  // shorter than that is averaged whole.
  const int baseline = std::min(n, p.baselineEnd + 1);
  float sum = 0.0f;
  for (int i = 0; i < baseline; ++i)
    sum += in[i];
  const float s0 = sum / static_cast<float>(baseline);
  // Mode 2 is a plain difference from the baseline. It needs no ratio, so it is handled before the
  // zero-baseline test.
  if (mode == 2) {
    for (int i = 0; i < n; ++i)
      out[i] = in[i] - s0;
    return;
  }
  // The other modes divide by s0. With a zero baseline the raw signal is handed back unconverted.
  if (s0 == 0.0f) {
    std::copy(in, in + n, out);
    return;
  }
  // Degrees become radians, and the millisecond TR and T10 become seconds and a rate per second:
  // T10 = 1300 gives r10 = 0.769.
  const double alpha = p.flipAngle * 3.1415927 / 180.0;
  const double cosA = std::cos(alpha);
  const double trS = p.TR / 1000.0;
  const double r10 = 1000.0 / p.T10;
  // Mode 0 inverts the spoiled gradient echo equation. h is the relative signal expected at r10,
  // so m * h is the signal at each sample, from which r1 is solved. With flip angle 20, TR 30, T10
  // 1300 and the exact form, h is about 0.279; a doubled signal (m = 2) gives q = 0.929, r1 = 2.45
  // and an output near 1.68.
  if (mode == 0) {
    double h = 0.0;
    // The linear form replaces exp(-TR * R1) by 1 - TR * R1. The common factor TR is left out of h
    // here and comes back as trS in the loop's denominator, so the two must change together.
    if (p.linear) {
      const double d = 1.0 - cosA * (1.0 - trS * r10);
      h = d > 0.0 ? r10 / d : 0.0;
    } else {
      const double e1 = std::exp(-p.TR / p.T10);
      const double j = 1.0 - e1 * cosA;
      h = j > 0.0 ? (1.0 - e1) / j : 0.0;
    }
    for (int i = 0; i < n; ++i) {
      const double m = in[i] / s0;
      // Starting from r10 means that a sample with no valid solution (a zero denominator, or q not
      // positive) comes out as no change.
      double r1 = r10;
      if (p.linear) {
        const double d = 1.0 - cosA * trS * h * m;
        if (d != 0.0)
          r1 = h * m * (1.0 - cosA) / d;
      } else {
        const double pm = m * h;
        const double div = pm * cosA - 1.0;
        const double q = div != 0.0 ? (pm - 1.0) / div : 0.0;
        if (q > 0.0)
          r1 = -std::log(q) / trS;
      }
      const double v = static_cast<float>(r1) - r10;
      out[i] = static_cast<float>(std::clamp(v, -1.0, 200.0));
    }
    return;
  }
  // Mode 1 inverts a recovery curve, 1 - exp(-TD * R1). The linear form takes R1 as proportional
  // to the signal: r10 = 1 and m = 1.5 give 0.5. Unlike mode 0, the result is not clamped. A mode
  // other than 0, 1 or 2 writes nothing.
  if (mode == 1) {
    const double e = 1.0 - std::exp(-p.TD / p.T10);
    const double rate = 1000.0 / p.TD;
    for (int i = 0; i < n; ++i) {
      const double m = in[i] / s0;
      double r1;
      if (p.linear) {
        r1 = r10 * m;
      } else {
        const double x = e * m;
        // At x >= 1 the logarithm has no finite value; r1 is then 0 and the output is -r10.
        r1 = x < 1.0 ? -rate * std::log(1.0 - x) : 0.0;
      }
      out[i] = static_cast<float>(static_cast<float>(r1) - r10);
    }
  }
}

// The caller's buffer must hold as many floats as the active curve has samples. Without a curve
// nothing is written to it.
void MCVolRendPanel::convertSIR1(float *out, int mode) {
  const bool structural = activeIsStructural();
  const std::list<float> *curve = fMCDomain->getMCDynVoxelList(structural);
  if (!curve || curve->empty())
    return;
  const std::vector<float> values(curve->begin(), curve->end());
  const int n = static_cast<int>(values.size());
  // Zeros stand in the buffer for a mode that ConvertSIR1 does not handle.
  std::fill(out, out + n, 0.0f);
  const GeneralAttrib &g = *GeneralAttrib::GetInstance();
  SIR1Parameters p;
  // A structural curve takes its first sample alone as baseline, whatever marker is set for the
  // dynamic one.
  p.baselineEnd = structural ? 0 : fBaselineMax;
  p.flipAngle = g.flipAngle;
  p.TR = g.TR;
  p.TD = g.TD;
  p.T10 = controls.BaselineT1;
  p.linear = controls.LinearSIR1Conv;
  ConvertSIR1(values.data(), n, out, mode, p);
}

void MCVolRendPanel::SIConvComboBoxChange() {
  // Code 2 is absent from the table because ProcessBitBtnClick sets it itself for the R2 pass. An
  // index outside the table keeps the previous code.
  static const int codes[] = {3, 4, 1};
  if (controls.SIConvIndex >= 0 && controls.SIConvIndex < 3)
    fSIConvCode = codes[controls.SIConvIndex];
}

// ---- Processing

void MCVolRendPanel::leavePixelEditing() {
  TMCDomainInterface &d = *fMCDomain;
  if (!d.getPixEditOn())
    return;
  // The call is a toggle, so it must be guarded, or it would switch a hidden target VOI on.
  if (d.targetVoiOn())
    d.toggleTargetVoi();
  d.setInteractionMode(TMCDomainInterface::imSliceWidget, true);
  d.setDisplayLesionMask(false);
  d.setGuiPixEditOff();
}

// Checks the input, fills the shared MCAttrib and PermeabilityAttrib instances, runs DCEProcess if
// the data need it, then performs the T1 pass and the R2 pass in that order. The first three
// refusals happen before any state changes; later ones leave the attributes written so far.
void MCVolRendPanel::ProcessBitBtnClick() {
  MCPanelControls &c = controls;
  TMCDomainInterface &d = *fMCDomain;
  MCAttrib &mc = *MCAttrib::GetInstance();
  PermeabilityAttrib &s = *PermeabilityAttrib::GetInstance();
  const int n = d.getDynScansCount(false);

  if (c.MaskScope.on && !d.getResampledLesionMask()) {
    Message(
        "Target analysis is set to lesion mask but no lesion mask is defined.\nSelect VOI target or define "
        "lesion mask and try again");
    return;
  }
  if (c.VoiScope.on && !d.getVoiIsSet()) {
    Message(
        "Target analysis is set to VOI but volume of interest not defined.\nPlease define VOI on structural "
        "data \nbefore proceeding with analysis");
    return;
  }
  if (fFuncNotDicom && !fSeqParConfirmed) {
    Message("Processing of Nifti data requires manual setting of image parameters.\nPlease confirm correct "
            "sequence "
            "parameters under <Image format> tab before processing data");
    return;
  }
  leavePixelEditing();

  TFloatPtrList *times = d.getTempXaxisData(false);
  if (fFuncNotDicom) {
    if (!times || times->empty())
      SeqParUpdateBitBtnClick();
    if (!fEchoTimesSet)
      return;
    // Fetched again because the pointer above was taken before the sequence parameters were
    // updated.
    times = d.getTempXaxisData(false);
  }
  if (!times || times->empty()) {
    Message("No valid link to temporal resolution values found");
    return;
  }
  if (static_cast<int>(times->size()) < n) {
    SeqParUpdateBitBtnClick();
    times = d.getTempXaxisData(false);
    if (!times || static_cast<int>(times->size()) < n) {
      Message("Too few temporal resolution values found/specified");
      return;
    }
  }
  // Surplus times are cut from the list itself, not from a copy: 65 times for 60 scans become 60.
  // MCAttrib then keeps this pointer, so the list has to stay alive while it is used.
  if (static_cast<int>(times->size()) > n)
    times->resize(static_cast<size_t>(std::max(n, 0)));
  mc.timePoints = times;

  fBaselineMax = plat::StrToInt(c.baselineMaxText);
  // Parsed even when fMaxTTPSet is off, since maxPeakTime below reads the time at this index in
  // either case.
  fMaxTTP = plat::StrToInt(c.maxTTPText);
  // The baseline may cover at most 80% of the scans: with n = 60, a typed 50 becomes 48. The cap
  // comes first because both range checks below compare with the capped value.
  if (fBaselineMax > 0.8 * n)
    fBaselineMax = static_cast<int>(0.8 * n);
  if (fMaxTTPSet && fMaxTTP <= fBaselineMax) {
    Message("TTPmax must be greater than baseline max.\nValue ignored");
    fMaxTTP = n - 1;
  }
  fLastImg = plat::StrToInt(c.LastImgText);
  if (fLastImgSet && fLastImg <= fBaselineMax) {
    Message("Image range must be greater than baseline max.\nValue ignored");
    fLastImg = n - 1;
  }

  if (fMaxTTPSet) {
    s.ttpMax = fMaxTTP;
    s.autoTTP = false;
  } else {
    s.autoTTP = true;
  }
  s.baselineMin = 0;
  s.baselineMax = fBaselineMax;
  s.fLastImage = fLastImgSet ? fLastImg : n - 1;
  if (s.fLastImage >= n)
    s.fLastImage = n - 1;

  // Cleared first, so that a level from an earlier whole-image run does not carry over to a mask
  // or VOI run.
  s.NoiseLevel = 0;
  d.setNoiseLevel(0);
  if (c.WholeImageScope.on)
    d.setNoiseLevel(static_cast<short>(c.NoiseLevelPos));
  s.ShowNoiseLevel = true;

  s.fRemoveSpikes = c.RemoveOutl;
  s.fSetOutliersToZero = false;
  s.doSmooth = c.SpatSmooth;
  s.fT1BaselineValue = static_cast<float>(c.BaselineT1);
  s.fFixedT1Baseline = true;

  // A box can stay ticked while ProcessActionUpdate has disabled it for the current model or echo
  // count; such a tick must not request a map.
  auto live = [](const PanelCheck &b) { return b.on && b.enabled; };
  s.fDoK12map = c.K12.on;
  s.fDoK21map = live(c.K21);
  s.fDoVeMap = live(c.Ve);
  s.fDoVpMap = live(c.Vp);
  s.fDoBFmap = c.BF.on;
  s.fDoWashInMap = c.WashIn.on;
  s.fDoWashOutMap = c.WashOut.on;
  s.fDoModelMap = live(c.ModelSelection);
  // Each flag adds 0 or 1, giving the number of T1 maps asked for.
  const int t1Count = s.fDoK12map + s.fDoK21map + s.fDoVeMap + s.fDoVpMap + s.fDoBFmap + s.fDoWashInMap +
                      s.fDoWashOutMap + s.fDoModelMap;
  s.fDoTTPmap = s.fDoBATmap = s.fDoErrorMap = false;
  s.fEstimatePixelWiseDelay = c.PixelWiseDelay;
  const int r2Count = live(c.R2Peak) + live(c.R2AUC) + live(c.R2BF);

  // A marker typed beyond the time list ends the click here, before any module runs.
  mc.maxPeakTime = TimeAt(*times, fMaxTTP) - TimeAt(*times, fBaselineMax);

  if (t1Count == 0 && r2Count == 0) {
    Message("Nothing to do!");
    return;
  }
  if (d.targetVoiOn())
    d.toggleTargetVoi();
  leavePixelEditing();
  BusyCursorScope cursor;

  // An enabled lesion mask wins over the VOI, and the whole volume is the fallback.
  TMCDomainInterface::eVOIScope scope = TMCDomainInterface::vsWholeVolume;
  if (c.MaskScope.on && c.MaskScope.enabled)
    scope = TMCDomainInterface::vsLesionMask;
  else if (c.VoiScope.on)
    scope = TMCDomainInterface::vsTargetVoi;
  // Compared before the new scope is stored, otherwise a change could not be seen.
  if (scope != d.getVOIAnalysisScope())
    fReprocessData = true;
  d.setVOIAnalysisScope(scope);
  mc.voiAnalysisScope = d.getVOIAnalysisScope();

  mc.excludeLatePeaks = c.ExcludeLatePeaks;
  const int echoes = d.getTEcount(false);
  mc.multiEchoR2 = r2Count > 0 && echoes > 1;

  // The counts still hold the previous run's values here. Going from 0 to 2 R2 maps forces
  // reprocessing; going from 1 to 3 does not by itself. They are overwritten only after this test.
  if (d.getIsModifiedMaskVoi() || (mc.numR2Maps == 0 && r2Count > 0) || (mc.numDCEMaps == 0 && t1Count > 0))
    fReprocessData = true;
  mc.numR2Maps = r2Count;
  mc.numDCEMaps = t1Count;
  if (fReprocessData)
    d.DCEProcess();
  d.setIsModifiedMaskVoi(false);
  fReprocessData = false;

  // A borrowed pointer: fUserAIF keeps ownership, so replacing it leaves this one stale until the
  // next run sets it again.
  mc.aif = fUserAIF && c.UserDefAIF.on ? fUserAIF.get() : nullptr;

  if (t1Count > 0) {
    s.fSIConvType = fSIConvCode;
    s.KineticModel = fKinModel;
    s.fLinearSIR1Conv = c.LinearSIR1Conv;
    s.fDoAUCmap = false;
    s.fDoPeakMap = false;
    if (fKtransmapPlugin)
      fKtransmapPlugin->performAction(2);
  }
  // Reuses the same PermeabilityAttrib flags as the T1 pass, so it has to follow it. Afterwards
  // the instance holds the R2 settings, and the next click rebuilds the T1 flags from the
  // controls.
  if (r2Count > 0 && echoes > 1) {
    s.fDoK12map = s.fDoK21map = s.fDoVeMap = s.fDoVpMap = s.fDoWashInMap = s.fDoWashOutMap = false;
    s.fDoPeakMap = c.R2Peak.on;
    s.fDoAUCmap = c.R2AUC.on;
    s.fDoBFmap = c.R2BF.on;
    s.fSIConvType = 2;
    if (fKtransmapPlugin)
      fKtransmapPlugin->performAction(3);
  }
  d.UpdateDerivedDomans();
}

void MCVolRendPanel::ProcessActionUpdate() {
  MCPanelControls &c = controls;
  c.checkCoregCaption = fCoregCheckOn ? "Hide struct <-> func coreg" : "Show struct <-> func coreg";
  // Model 100 has neither K21 nor Ve, 150 has no Vp, and ModelSelection belongs to 1000 alone. The
  // codes come from KinModelComboBoxChange.
  c.K21.enabled = fKinModel != 100;
  c.Ve.enabled = c.K21.enabled;
  c.Vp.enabled = fKinModel != 150;
  c.ModelSelection.enabled = fKinModel == 1000;
  c.UserDefAIF.enabled = fUserAIF != nullptr;
  // Everything above works without a domain; everything below dereferences it.
  if (!fMCDomain) {
    c.ProcessEnabled = c.ShowNoiseLevelEnabled = false;
    return;
  }
  TMCDomainInterface &d = *fMCDomain;
  c.R2Peak.enabled = d.getTEcount(false) > 1;
  c.R2AUC.enabled = c.R2BF.enabled = c.R2Peak.enabled;
  c.MaskScope.enabled = d.getResampledLesionMask() != nullptr;
  c.ProcessEnabled = d.getFuncDomain() != nullptr;
  c.ShowNoiseLevelEnabled = c.ProcessEnabled;
  c.lesionSegmSheetEnabled = d.getPixEditOn();
}

void MCVolRendPanel::KinModelComboBoxChange() {
  static const int codes[] = {200, 150, 100, 250, 1000};
  if (controls.KinModelIndex >= 0 && controls.KinModelIndex < 5)
    fKinModel = codes[controls.KinModelIndex];
}

void MCVolRendPanel::SetAsAIFBitBtnClick() { TwinSetUserAIF(fUserAIF, controls.roiSeries); }
