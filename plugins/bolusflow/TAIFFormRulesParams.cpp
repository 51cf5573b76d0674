// Acquisition parameters and signal conversion, motion correction through the
// co-registration module, the option check before processing, and the
// residue window's life.

#include "plugins/bolusflow/TAIFFormRules.h"

#include "plugins/bolusflow/ResidueFunction.h"

#include "mapcalc/ArithmAttrib.h"
#include "modloader/ModloaderReference.h"
#include "modloader/VLMHostInterface.h"
#include "modloader/VLMPluginInstanceInterface.h"
#include "parameters/GeneralAttrib.h"
#include "parameters/PerfusionAttrib.h"
#include "parameters/TBatchAttrib.h"
#include "pixstore/WinDomainInterface.h"
#include "utilities/MessageSink.h"

#include <cmath>
#include <exception>

namespace {

void Warn(const std::string &text) { showGeneralMessage(itWarning, dtOK, "Perfusion Module", text); }

// One row per conversion type, so the index into the table is fConvType. The operation number goes
// to ArithmAttrib::imArithmType; -1 leaves that attribute as it was.
struct Conversion {
  const char *item;
  int operation; // -1: none
  const char *axis;
};
const Conversion kConversions[6] = {
    {"SI to delR2", 5, "Change in R2 [1/s]"}, {"SI to relSI (%)", 2, "Percent SI change"},
    {"SI to delSI", 0, "SI change [a.u.]"},   {"1/T1 from SPGR", 6, "Delta R1 [1/s]"},
    {"1/T1 from SR", 7, "Delta R1 [1/s]"},    {"None", -1, "Pixel Intensity [a.u.]"}};

} // namespace

// A type outside 0 to 5 falls back to row 0: type 7 answers "SI to delR2", the same row that
// SIConvComboBoxChange() would store for it.
const char *TAIFFormRules::ConversionItem(int type) {
  return kConversions[type >= 0 && type < 6 ? type : 0].item;
}
const char *TAIFFormRules::LeftAxisTitle(int type) {
  return kConversions[type >= 0 && type < 6 ? type : 0].axis;
}

// Publishes the chosen operation and the acquisition values that go with it to the shared
// attribute singletons. Only types 0, 3 and 4 carry values: echo time for 0, flip angle,
// repetition time and baseline T1 for 3, delay time and baseline T1 for 4. The other types leave
// those attributes untouched.
void TAIFFormRules::SetConversionOperation() {
  ArithmAttrib &a = *ArithmAttrib::GetInstance();
  GeneralAttrib &g = *GeneralAttrib::GetInstance();
  const Conversion &c = kConversions[fConvType >= 0 && fConvType < 6 ? fConvType : 0];
  if (c.operation >= 0)
    a.imArithmType = c.operation;
  switch (fConvType) {
  case 0:
    g.TE = fEchoTime;
    break;
  case 3:
    g.flipAngle = fFlipAngle;
    g.TR = fRepTime;
    a.t1Baseline = fBaselineT1;
    break;
  case 4:
    g.TD = fDelayTime;
    a.t1Baseline = fBaselineT1;
    break;
  default:
    break;
  }
}

// Switches the conversion. The shared attributes are written before Rebuild(), and the AIF is
// dealt with after it: in mode 0 it is taken again from the mean curve, while any other mode
// clears it, because a curve obtained under the previous conversion is in other units.
void TAIFFormRules::SIConvComboBoxChange(int type) {
  try {
    fConvType = type >= 0 && type < 6 ? type : 0;
    fDoSIConv = fConvType != 5;
    SetConversionOperation();
    baselineT1Visible = fConvType == 3 || fConvType == 4;
    if (fDoSIConv)
      ArithmAttrib::GetInstance()->imSource = 1;
    Rebuild();
    if (fDeconvolution) {
      if (fAIFMode == 0)
        getMeanAIFCurve();
      else
        ClearAIFButtonClick();
    }
    Controls();
  } catch (const std::exception &e) {
    Warn(e.what());
  }
}

// Rescales the time axis to a new constant step. Nothing happens for a series with non-constant
// steps, an unchanged value, or a value of 0 or less. With a step of 1.5, images 0, 1 and 2 move
// to 0, 1.5 and 3.
void TAIFFormRules::UpdateTempRes(float value) {
  if (fNonConstTempRes || value == fTempRes || value <= 0)
    return;
  fTempRes = value;
  LeaveRangeMode();
  for (size_t i = 0; i < fTimes.size(); ++i)
    fTimes[i] = i * fTempRes;
  // The loop relies on the series numbers from kCurve to kGamma being consecutive. Only a series
  // with exactly one point per image is moved, since only there does point i belong to image i;
  // the others keep their x values.
  for (int s = kCurve; s <= kGamma; ++s) {
    AIFChartSeries &series = chart[static_cast<size_t>(s)];
    if (static_cast<int>(series.points.size()) != fNumImages)
      continue;
    for (size_t i = 0; i < series.points.size(); ++i)
      series.points[i].x = i * fTempRes;
    Changed(s);
  }
  if (view && !fTimes.empty())
    view->setBottomAxis(fTimes.front(), fTimes.back(), fTempRes * 0.5);
}

// Applies the edit fields. Only values used by the current conversion are compared and taken over,
// so an echo time typed while type 3 is active stays in edits and does not reach fEchoTime.
void TAIFFormRules::UpdateValuesButtonClick(const AIFFormParamEdits &e) {
  try {
    edits = e;
    GeneralAttrib &g = *GeneralAttrib::GetInstance();
    UpdateTempRes(e.tempRes);
    auto rebuildAndMean = [&] {
      Rebuild();
      updateMeanSICurve(false);
    };
    if (fConvType == 0 && e.echoTime != fEchoTime) {
      fEchoTime = e.echoTime;
      g.TE = fEchoTime;
      rebuildAndMean();
    }
    if (fConvType == 3) {
      if (e.repTime != fRepTime) {
        fRepTime = e.repTime;
        g.TR = fRepTime;
        rebuildAndMean();
      }
      if (e.flipAngle != fFlipAngle) {
        fFlipAngle = e.flipAngle;
        g.flipAngle = fFlipAngle;
        rebuildAndMean();
      }
    }
    if (fConvType == 4 && e.delayTime != fDelayTime) {
      fDelayTime = e.delayTime;
      g.TD = fDelayTime;
      rebuildAndMean();
    }
    // Baseline T1 comes from the member that BaselineT1Change() filled, not from the edits. The
    // rebuild below has no condition, so a new T1 takes effect even when no other field changed.
    ArithmAttrib::GetInstance()->t1Baseline = fBaselineT1;
    rebuildAndMean();
    // The AIF is renewed last, from the rebuilt data. Mode 3 passes on the AIF series' present
    // visibility, so the update does not by itself show or hide it.
    if (fDeconvolution) {
      if (fAIFMode == 3)
        getPopulationAIF(chart[kAIF].visible);
      else if (fAIFMode == 0)
        getMeanAIFCurve();
      else
        ClearAIFButtonClick();
    }
    Controls();
  } catch (const std::exception &ex) {
    Warn(ex.what());
  }
}

// Returns echo time and time step to the values in PerfusionAttrib. The edits are set as well;
// otherwise the next UpdateValuesButtonClick() with the old fields would bring the discarded
// values back.
void TAIFFormRules::ResetTEandDelTBitBtnClick() {
  try {
    const PerfusionAttrib &p = *PerfusionAttrib::GetInstance();
    edits.echoTime = p.fTE;
    edits.tempRes = p.fDelT;
    UpdateTempRes(p.fDelT);
    fEchoTime = p.fTE;
    GeneralAttrib::GetInstance()->TE = fEchoTime;
    Rebuild();
    updateMeanSICurve(false);
    Controls();
  } catch (const std::exception &e) {
    Warn(e.what());
  }
}

// Keeps the value in the window only. The shared attribute follows in BaselineT1Exit(), in
// UpdateValuesButtonClick(), or when type 3 or 4 is selected; neither this method nor the exit
// handler rebuilds the curves.
void TAIFFormRules::BaselineT1Change(float value) { fBaselineT1 = value; }

void TAIFFormRules::BaselineT1Exit() { ArithmAttrib::GetInstance()->t1Baseline = fBaselineT1; }

// Switching off also deselects the two maps tied to the correction; switching on again does not
// bring them back.
void TAIFFormRules::LeakageCorrectionCheckBoxClick(bool on) {
  fLeakageCorrection = on;
  if (!on)
    leakageMap = extractMap = false;
  Controls();
}

void TAIFFormRules::AnalysisOptionsClick() {
  closeResidue();
  if (view)
    view->runSettingsDialog();
}

// Runs two actions of the co-registration module on the source domain after a confirmation, then
// rebuilds the window's data.
void TAIFFormRules::MotionCorrectBtnClick() {
  try {
    if (!fSourceDomain)
      return;
    VLMHostInterface *host = ModloaderReference::getInstance()->getReference();
    VLMPluginInstanceInterface *aligner = host ? host->getPlugin("Aligner") : nullptr;
    if (!aligner) {
      Warn("Motion correction needs the co-registration module, which is not loaded.");
      return;
    }
    const std::string question =
        fSourceDomain->getIsRealigned()
            ? "Data has already been motion corrected. Do you want to repeat the correction?"
            : "You have selected to motion correct the dynamic data. This may take several minutes. Proceed?";
    if (showGeneralMessage(itWarning, dtYesNo, "Perfusion Module", question) != 6)
      return;
    host->setCurrentDomainIF(fSourceDomain);
    aligner->performAction(11);
    // The member is tested again after each action, because it may have become null while the
    // module was running; using it further would then dereference null.
    if (!fSourceDomain)
      return;
    aligner->performAction(7);
    if (!fSourceDomain)
      return;
    // A multi-dimensional series first goes to item 0 and its first image, then to item 1 at the
    // middle image, with the scroll combo locked. For 80 images that is index 40.
    if (fSourceDomain->isMultiDim()) {
      fSourceDomain->scrollComboChange(0u);
      fSourceDomain->scrollAndUpdate(0, true);
      fSourceDomain->setSelectedItem(1);
      fSourceDomain->scrollComboChange(1u);
      fSourceDomain->setScrollComboEnabled(false);
      fSourceDomain->scrollAndUpdate(fSourceDomain->getImageCount() / 2, true);
    }
    Rebuild();
  } catch (const std::exception &e) {
    Warn(e.what());
  }
}

// Settles conflicting options before processing; false means do not process. It changes the
// window's flags and the shared attributes as it goes, and those changes remain even if a later
// test answers false.
bool TAIFFormRules::CheckForValidOptions() {
  PerfusionAttrib &p = *PerfusionAttrib::GetInstance();
  TBatchAttrib &b = *TBatchAttrib::GetInstance();
  // At least five images must follow the baseline: with fBaseLast 5, a last image of 9 is refused
  // and 10 is accepted.
  if (fLastImage - fBaseLast < 5) {
    showGeneralMessage(itError, dtOK, "Perfusion Module",
                       "Too few datapoints selected to perform perfusion analysis.");
    return false;
  }
  std::string pending;
  const bool noAIF = fMeasuredAIF->isEmpty();
  // False only when a leakage correction with a nonzero method is on and there is no AIF. Modes 2
  // and 3 are exempt from the fallback below.
  const bool available = !(noAIF && fLeakageCorrection && p.fLeakageCorrMethod != 0);
  if (!available && fAIFMode != 2 && fAIFMode != 3) {
    Warn(fDeconvolution ? "Vascular deconvolution is selected using user-defined AIF but no AIF is defined.\n"
                          "Auto-generated AIF based on mean tissue response will be used."
                        : "Residue based leakage correction requires AIF, but no AIF has been defined.\n"
                          "Auto-generated AIF based on mean tissue response will be used.");
    fDeconvolution = false;
    fAIFMode = 4;
    p.fResLeakageWithoutAIF = true;
  }
  // Tests the flag afresh, since the fallback above may just have cleared it.
  if (fDeconvolution) {
    bool skip = false;
    if (fMeasuredAIF->isEmpty() && (fAIFMode == 0 || fAIFMode == 1)) {
      if (showGeneralMessage(
              itWarning, dtYesCancelNo, "Perfusion Module",
              "Vascular deconvolution is selected using user-defined AIF but no AIF is defined.\n"
              "Process without AIF deconvolution?") != 6)
        return false;
      fDeconvolution = false;
    } else if (fMeasuredAIF->isEmpty() && fAIFMode == 3) {
      // Mode 3 can still supply a curve at this point. If the AIF stays empty, deconvolution is
      // dropped without a question.
      getPopulationAIF(true);
      if (fMeasuredAIF->isEmpty()) {
        fDeconvolution = false;
        skip = true;
      }
    }
    if (fDeconvolution && !skip) {
      if (p.IsDelayInsensitiveSVD && fGammaShown) {
        pending = "Delay-insensitive SVD cannot be used in combination with gamma variate fit.\nStandard SVD "
                  "will be used";
        p.IsDelayInsensitiveSVD = false;
      }
      if (fGammaShown && fLeakageCorrection && p.fLeakageCorrMethod != 0) {
        pending =
            "Gamma variate fit can only be combined with non-residue based leakage correction.\nStandard "
            "leakage correction will be used";
        p.fLeakageCorrMethod = 0;
      }
      // Reached with delay-insensitive SVD still on only if no gamma fit is shown, because the
      // first test switches it off otherwise.
      if (p.IsDelayInsensitiveSVD && fLeakageCorrection && p.fLeakageCorrMethod == 1 && b.bGlobalResCorr) {
        pending = "Cannot apply global leakage correction when delay-insensitive SVD is selected.\nGlobal "
                  "correction disabled.";
        b.bGlobalResCorr = false;
      }
    }
  }
  // Follows the corrections above, so that both calls work with the adjusted flags.
  updatePerfusionAttrib();
  Controls();
  if (!fAnyMap) {
    showGeneralMessage(itError, dtOK, "Perfusion Module",
                       "Nothing to do!\nAt least one output image type must be selected");
    return false;
  }
  // Held back until here so that the notice appears only when processing really goes ahead.
  if (!pending.empty())
    Warn(pending);
  return true;
}

void TAIFFormRules::ProcessBitBtnClick() {
  try {
    if (fSourceDomain && CheckForValidOptions())
      fPlugin->doPerfusionMaps(fSourceDomain);
  } catch (const std::exception &e) {
    Warn(e.what());
  }
}

void TAIFFormRules::ShowResidueClick(bool on) {
  if (on)
    initiateResidue();
  else
    closeResidue();
}

// Opens the residue window on the gamma curve and its AIF if the fit is shown, otherwise on the
// measured ones. The leakage flag is passed only for method 2.
void TAIFFormRules::initiateResidue() {
  try {
    const PerfusionAttrib &p = *PerfusionAttrib::GetInstance();
    const AIFAttrib &aif = fGammaShown ? *fGammaAIF : *fMeasuredAIF;
    const bool leakage = p.fLeakageCorrMethod == 2 && fLeakageCorrection;
    fResidueForm = std::make_unique<ResidueFunction>(aif, fBaseLast, fLastImage, fTempRes, fAIFArea, leakage);
    fResidueShown = true;
    fResidueForm->findResidue(SeriesValues(fGammaShown ? kGamma : kCurve));
  } catch (const std::exception &e) {
    // An exception may come from the constructor or from findResidue(), when the window already
    // counts as shown. Both members are reset together, and the view is told in either case.
    fResidueForm.reset();
    fResidueShown = false;
    Warn(e.what());
  }
  if (view)
    view->residueChanged();
  Controls();
}

// Returns without notifying the view when nothing is open, so callers need not check first. The
// state is cleared before the notification, so the view finds the window already closed.
void TAIFFormRules::closeResidue() {
  if (!fResidueShown && !fResidueForm)
    return;
  fResidueShown = false;
  fResidueForm.reset();
  if (view)
    view->residueChanged();
}
