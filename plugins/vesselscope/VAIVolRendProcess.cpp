// The VAI panel's processing of the perfusion series through Bolusflow and
// the idle update of its "Perfusion Analysis" page.

#include "modloader/VLMPluginInstanceInterface.h"
#include "parameters/GeneralAttrib.h"
#include "parameters/MCAttrib.h"
#include "parameters/PerfusionAttrib.h"
#include "parameters/TBatchAttrib.h"
#include "platform/rtl/SysUtils.h"
#include "plugins/vesselscope/VAIVolRendPanel.h"
#include "stagechain/TMCDomainInterface.h"
#include "utilities/MessageSink.h"
#include "utilities/RunFeedback.h"

#include <cstdint>
#include <memory>

namespace {

void Message(const std::string &text) { showGeneralMessage(itInformation, dtOK, "Velmorane", text); }

constexpr int kYes = 6; // the message's button value for Yes

// Bolusflow reads the perfusion settings and the VAI flag only while it runs
// from the panel: for that time it gets the vessel analysis's own settings,
// and what the run finds (the bolus range, the series' timing) goes back
// into them. The user's settings come back however the call ends, so a later
// perfusion analysis, and the section Bolusflow saves, never see the run.
class VAIRunScope {
public:
  // The user's settings are copied in the initialiser, before the body overwrites the shared
  // instance.
  VAIRunScope() : fUser(*PerfusionAttrib::GetInstance()) {
    PerfusionAttrib &p = *PerfusionAttrib::GetInstance();
    p = VAIAttrib::Perfusion();
    p.fRunFromVAI = true;
  }
  // The order matters: the flag is cleared first so that it is not stored with the vessel
  // settings, the run's results are saved next, and only then does the user's copy overwrite the
  // instance.
  ~VAIRunScope() {
    PerfusionAttrib &p = *PerfusionAttrib::GetInstance();
    p.fRunFromVAI = false;
    VAIAttrib::Perfusion() = p;
    p = fUser;
  }
  // A copy would write back and restore a second time when it is destroyed.
  VAIRunScope(const VAIRunScope &) = delete;
  VAIRunScope &operator=(const VAIRunScope &) = delete;

private:
  const PerfusionAttrib fUser;
};

} // namespace

// Returns a new array owned by the caller; the input must hold at least n bytes. A byte of 0x81
// gives 1, while 0x80 gives 0.
std::unique_ptr<uint8_t[]> VAIVolRendPanel::AnalysisMask(const bool *resampled, size_t n) {
  // Read as bytes: a bool holding another bit pattern is not a bool.
  const auto *bytes = reinterpret_cast<const uint8_t *>(resampled);
  auto mask = std::make_unique<uint8_t[]>(n);
  for (size_t i = 0; i < n; ++i)
    mask[i] = bytes[i] & 1u;
  return mask;
}

// Works in stages: the checks that can refuse come first, then the controls go into the vessel
// settings, then the scope goes to the domain, and Bolusflow runs last.
void VAIVolRendPanel::ProcessBitBtnClick() {
  if (!fMCDomain)
    return;
  const VAIPanelControls &c = controls;
  TMCDomainInterface &d = *fMCDomain;

  if (c.MaskScope && !d.getResampledLesionMask()) {
    Message("Target analysis is set to lesion mask but no lesion mask is defined.\nSelect other target or "
            "define lesion mask and try again");
    return;
  }
  // The question appears only for the mask scope, and any answer but Yes stops before a setting
  // has changed.
  if (c.MaskScope &&
      showGeneralMessage(itWarning, dtYesNo, "Velmorane",
                         "Limiting analysis to lesion VOI results in invalid estimation of contrast agent "
                         "leakage.\nContinue anyway?") != kYes)
    return;
  if (fFuncNotDicom && !fSeqParConfirmed) {
    Message("Processing of Nifti data requires manual setting of image parameters.\nPlease confirm correct "
            "sequence parameters under <Image format> tab before processing data");
    return;
  }
  if (d.getPixEditOn())
    ExitSegmBitBtnClick();
  const TFloatPtrList *times = d.getTempXaxisData(false);
  // The index of the last dynamic: 60 time points give 59, and a missing or empty axis gives 0.
  const int last = times && !times->empty() ? static_cast<int>(times->size()) - 1 : 0;

  fBaselineMax = plat::StrToInt(c.baselineMaxText);
  fLastImg = plat::StrToInt(c.LastImgText);
  // With a baseline end of 10 and a chosen last image of 8, the message appears and the run goes
  // on to the last dynamic instead.
  if (fLastImgSet && fLastImg <= fBaselineMax) {
    Message("Image range must be greater than baseline max.\nValue ignored");
    fLastImg = last;
  }

  // This is the vessel analysis's own set, not the shared instance Bolusflow reads. VAIRunScope
  // copies it across, so every write to p must come before that object is created.
  PerfusionAttrib &p = VAIAttrib::Perfusion();
  VAIAttrib &vai = *VAIAttrib::GetInstance();
  TBatchAttrib &batch = *TBatchAttrib::GetInstance();
  vai.doGaussFit = c.doGaussFit;
  p.fBaselineMin = 0;
  p.fBaselineMax = fBaselineMax;
  p.fLastImage = fLastImgSet ? fLastImg : last;
  p.fUseNoiseCutoff = true;
  p.fRemoveSpikes = c.RemoveOutl;
  p.fDoSpatSmooth = c.SpatSmooth;
  p.fRemoveVessels = false;
  p.fGaussFWHH = static_cast<float>(c.GaussKernel);
  p.fDoAIFDeconv = !c.NoDeconv;
  p.fSignedVortexAreas = c.SignedVtxAreas;
  p.fNormVortexArea = c.NormVtxArea;
  p.normalizeAUC = !p.fDoAIFDeconv;
  p.fExclNonBrainFromRefMask = true;
  p.fVAIADCValue = static_cast<float>(c.ADC);
  p.fNoiseLevel = c.NoiseLevelPos;

  // Starts at 0 on each run so that no mode is left from the last one; 3 stands for the population
  // AIF and 1 for the automatic one.
  batch.iAIFMode = 0;
  if (c.PopAIF)
    batch.iAIFMode = 3;
  if (c.AutoAIF)
    batch.iAIFMode = 1;
  p.fAutoAIF = c.AutoAIF;
  vai.userDefinedAIF = false;
  if (fUserAIF && c.UserDefAIF) {
    // The batch settings only borrow the curve. The panel keeps ownership, and its destructor
    // withdraws the pointer.
    batch.pAIF = fUserAIF.get();
    vai.userDefinedAIF = true;
  } else {
    batch.pAIF = nullptr;
  }

  // With the DICOM parameters chosen, the stored timing is left as it is. Otherwise a TD of 1500
  // ms is stored as 1.5 s in both the general and the perfusion settings.
  if (!c.UseDcmSeqPar) {
    p.fTE = static_cast<float>(c.TE1);
    p.fTE2 = static_cast<float>(c.TE2);
    const float seconds = static_cast<float>(c.TD / 1000.0);
    GeneralAttrib::GetInstance()->tempRes = seconds;
    p.fDelT = seconds;
    vai.isSingleEchoSeries = c.isSingleEchoSeries;
  }
  p.fLeakageCorrect = true;
  p.fLeakageCorrMethod = 0; // Weisskoff

  int count = 0;
  // Writes a map's flag and counts it if on. The controls' initial values give 9 maps with two
  // echoes (blood volume, leakage and seven vessel maps) and 2 without the vessel group.
  auto set = [&count](bool &flag, bool on) {
    flag = on;
    count += on;
  };
  set(p.fMakeBFmap, c.rBF);
  set(p.fMakeBVmap, c.rBV);
  set(p.fMakeMTTmap, c.MTT);
  set(p.fMakeTTPmap, c.TTP);
  set(p.fMakeLeakageMap, c.Leakage && c.LeakageEnabled);
  set(p.fMakeExtractionMap, c.Extraction && c.ExtractionEnabled);
  // Without a second echo the VAI flags keep their values.
  if (c.VAMapsEnabled) {
    set(p.fMakeVAIVolFraction, c.VAI_VF);
    set(p.fMakeVAIVesselSizeIndex, c.VAI_VSI);
    set(p.fMakeVAIVortexArea, c.VAI_VA);
    set(p.fMakeVAIVortexDirection, c.VAI_VD);
    set(p.fMakeVAIVesselCaliber, c.VAI_VesselCal);
    set(p.fMakeVAIPeakShift, c.VAI_PeakShift);
    set(p.fMakeCBVfromSE, c.CBVfromSE);
  }
  // The settings written so far stay, but the domain's scope is unchanged and Bolusflow does not
  // run.
  if (count == 0) {
    Message("Nothing to do!");
    return;
  }

  if (d.targetVoiOn())
    switchTargetVoi();
  if (d.getPixEditOn())
    ExitSegmBitBtnClick();
  BusyCursorScope cursor;

  // Dropped first so that a whole-volume run does not inherit the mask of an earlier one.
  vai.lesionMask = nullptr;
  // MaskScopeEnabled comes from the idle update. If it is off, or the mask or its dimensions are
  // missing, the whole volume is analysed.
  const bool *resampled = c.MaskScope && c.MaskScopeEnabled ? d.getResampledLesionMask() : nullptr;
  const int *dims = resampled ? d.getImageVolumeDimensions(false) : nullptr;
  if (resampled && dims) {
    d.setVOIAnalysisScope(TMCDomainInterface::vsLesionMask);
    // Each factor is widened before multiplying, so the product is not formed in int; 128 x 128 x
    // 20 gives 327680 voxels.
    const size_t n =
        static_cast<size_t>(dims[0]) * static_cast<size_t>(dims[1]) * static_cast<size_t>(dims[2]);
    vai.lesionMask = AnalysisMask(resampled, n);
  } else {
    d.setVOIAnalysisScope(TMCDomainInterface::vsWholeVolume);
  }

  p.FPfit_type = 0;
  vai.setPerfDomain(d.getFuncDomain());
  // Lives to the end of the method, so the derived domains are also updated before the user's
  // settings return.
  VAIRunScope running;
  if (fBolusflowPlugin)
    fBolusflowPlugin->performAction(d.getTEcount(false) == 1 ? 1 : 2);
  d.UpdateDerivedDomans();
}

void VAIVolRendPanel::ProcessActionUpdate() {
  VAIPanelControls &c = controls;
  // Set before the domain check because the user AIF belongs to the panel, not to the domain.
  c.UserDefAIFEnabled = fUserAIF != nullptr;
  if (!fMCDomain) {
    // Without a domain the flags further down keep their last values.
    c.ProcessEnabled = c.ShowNoiseLevelEnabled = false;
    return;
  }
  TMCDomainInterface &d = *fMCDomain;
  c.ProcessEnabled = d.getFuncDomain() != nullptr;
  c.ShowNoiseLevelEnabled = c.ProcessEnabled;
  c.MaskScopeEnabled = d.getResampledLesionMask() != nullptr;
  // Exactly two echoes are required; when this is off, ProcessBitBtnClick neither sets nor counts
  // the vessel maps.
  c.VAMapsEnabled = d.getTEcount(false) == 2;
  c.LesionSegmSheetEnabled = d.getPixEditOn();
}
