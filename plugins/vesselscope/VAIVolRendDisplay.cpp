// The VAI panel's handlers that differ from the multi-channel panel's: the
// co-registration check, the overlay toggle's state, the analysis scopes,
// the noise level and the dynamic-data panel.

#include "parameters/PerfusionAttrib.h"
#include "plugins/vesselscope/ROIAnalyzer.h"
#include "plugins/vesselscope/VAIVolRendPanel.h"
#include "plugins/volumetrix/multichannel/TMCDomainInterface.h"
#include "utilities/RunFeedback.h"

#include <optional>

void VAIVolRendPanel::ToggleCoregActionExecute() {
  if (!fMCDomain)
    return;
  fCoregCheckOn = !fCoregCheckOn;
  std::optional<BusyCursorScope> busy;
  if (fCoregCheckOn)
    busy.emplace();
  fMCDomain->setInteractionMode(TMCDomainInterface::imSliceWidget, true);
  fMCDomain->toggleCheckCoreg(fCoregCheckOn);
  controls.CoregPanelVisible = fCoregCheckOn;
  // The bar shares the co-registration panel: a task's bar left visible
  // would show in it.
  controls.ProgressBar.visible = false;
  if (progressBarChanged)
    progressBarChanged();
}

void VAIVolRendPanel::ToggleCoregActionUpdate() {
  controls.CheckCoregEnabled = fMCDomain && fMCDomain->getFuncDomain();
  controls.checkCoregCaption = fCoregCheckOn ? "Hide struct <-> func coreg" : "Show struct <-> func coreg";
}

void VAIVolRendPanel::ToggleOverlayActionUpdate() {
  if (!fMCDomain)
    return;
  VAIPanelControls &c = controls;
  TMCDomainInterface &d = *fMCDomain;
  c.ToggleOvlEnabled = d.getHasOverlay() && !d.getCheckCoregStatusOn();
  c.CurrentOvlName = d.getOvlName();
  c.ToggleOvlChecked = d.getOverlayOn();
  c.ToggleOvlCaption = c.ToggleOvlChecked ? "Hide overlay" : "Show overlay";
}

void VAIVolRendPanel::MaskScopeRadioButtonClick() {
  if (fMCDomain)
    fMCDomain->setVOIAnalysisScope(TMCDomainInterface::vsLesionMask);
}

void VAIVolRendPanel::ScopeAllRadioButtonClick() {
  if (fMCDomain)
    fMCDomain->setVOIAnalysisScope(TMCDomainInterface::vsWholeVolume);
}

void VAIVolRendPanel::SetNoiseLevelTrackBarChange() {
  if (!fMCDomain)
    return;
  VAIPanelControls &c = controls;
  c.NoiseLevelText = std::to_string(c.NoiseLevelPos);
  fMCDomain->setNoiseLevel(static_cast<short>(c.NoiseLevelPos));
  if (c.ShowNoiseLevel)
    fMCDomain->showNoiseLevel(true);
}

void VAIVolRendPanel::ShowNoiseLevelCheckBoxClick() {
  if (fMCDomain)
    fMCDomain->showNoiseLevel(controls.ShowNoiseLevel);
}

void VAIVolRendPanel::RoiIntensityUpdateActionUpdate() {
  VAIPanelControls &c = controls;
  c.SetAsAIFEnabled = c.DynSettingsPanelVisible;
  if (!fMCDomain) {
    c.ShowLesionMaskCurveEnabled = c.ShowRoiIntensityEnabled = c.ShowLoopsEnabled = false;
    return;
  }
  TMCDomainInterface &d = *fMCDomain;
  c.ShowLesionMaskCurveEnabled = d.getResampledLesionMask() != nullptr;
  c.ShowRoiIntensityEnabled = d.getFuncDomain() != nullptr;
  c.ShowLoopsEnabled = d.getTEcount(false) == 2;
}

void VAIVolRendPanel::ShowRoiIntensityBitBtnClick() {
  VAIPanelControls &c = controls;
  const bool open = !c.ChartPanelVisible;
  c.ChartPanelVisible = c.DynSettingsPanelVisible = open;
  c.ShowRoiIntensityCaption = open ? "Hide ROI dynamic data" : "Show ROI dynamic data";
  c.ShowRoiIntensityGlyph = open ? 0 : 1;
}

void VAIVolRendPanel::ROIIntensityChartMouseUp() {
  fMarkerDragging = false;
  PerfusionAttrib::GetInstance()->fBaselineMax = fMarkerIdx;
  ROIAnalyzer::getInstance()->extractMeanCurves();
  if (updateDynCurves)
    updateDynCurves();
}

void VAIVolRendPanel::ActionsUpdate() {
  ProcessActionUpdate();
  ToggleCoregActionUpdate();
  ToggleOverlayActionUpdate();
  RoiIntensityUpdateActionUpdate();
  SetTargetVOIActionUpdate();
  RegisterLesionMaskActionUpdate();
  ToggleLesionMaskActionUpdate();
}
