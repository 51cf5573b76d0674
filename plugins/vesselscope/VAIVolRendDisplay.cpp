// The VAI panel's display handlers that differ from the multi-channel
// panel's (the co-registration check, the overlay toggle's state, the
// analysis scopes, the noise level and the dynamic-data panel), the curve
// marker, the dual-echo curves and the hysteresis loop. Those it shares are
// TwinVolRendPanel's.

#include "parameters/MCAttrib.h"
#include "parameters/PerfusionAttrib.h"
#include "plugins/vesselscope/ROIAnalyzer.h"
#include "plugins/vesselscope/VAIVolRendPanel.h"
#include "stagechain/TMCDomainInterface.h"
#include "utilities/RunFeedback.h"

#include <algorithm>
#include <cmath>
#include <list>
#include <optional>
#include <vector>

void VAIVolRendPanel::ToggleCoregActionExecute() {
  if (!fMCDomain)
    return;
  fCoregCheckOn = !fCoregCheckOn;
  // Filled only when the check is switched on; the busy cursor then lasts until this method
  // returns, so it covers the toggle below.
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
  // The overlay cannot be toggled while the co-registration check is on, even if one is loaded.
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
  // The level reaches the domain even while its display is off; the display is refreshed only when
  // it is on.
  fMCDomain->setNoiseLevel(static_cast<short>(c.NoiseLevelPos));
  if (c.ShowNoiseLevel)
    fMCDomain->showNoiseLevel(true);
}

void VAIVolRendPanel::RoiIntensityUpdateActionUpdate() {
  VAIPanelControls &c = controls;
  // Follows the settings panel's visibility, so it is set before the null check and stays right
  // without a domain.
  c.SetAsAIFEnabled = c.DynSettingsPanelVisible;
  if (!fMCDomain) {
    c.ShowLesionMaskCurveEnabled = c.ShowRoiIntensityEnabled = c.ShowLoopsEnabled = false;
    return;
  }
  TMCDomainInterface &d = *fMCDomain;
  c.ShowLesionMaskCurveEnabled = d.getResampledLesionMask() != nullptr;
  c.ShowRoiIntensityEnabled = d.getFuncDomain() != nullptr;
  // A loop plots one echo against the other, so it needs exactly two echo times.
  c.ShowLoopsEnabled = d.getTEcount(false) == 2;
}

void VAIVolRendPanel::ShowRoiIntensityBitBtnClick() {
  VAIPanelControls &c = controls;
  const bool open = !c.ChartPanelVisible;
  c.ChartPanelVisible = c.DynSettingsPanelVisible = open;
  c.ShowRoiIntensityCaption = open ? "Hide ROI dynamic data" : "Show ROI dynamic data";
  c.ShowRoiIntensityGlyph = open ? 0 : 1;
}

// Ends the drag and does the costly part once: while the mouse moves, only the marker, its texts
// and the baseline setting change, and the mean curves are extracted again here.
void VAIVolRendPanel::ROIIntensityChartMouseUp() {
  fMarkerDragging = false;
  VAIAttrib::Perfusion().fBaselineMax = fMarkerIdx;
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
  SetOvlAsMaskActionUpdate(); // "Load mask from file..."
  FuncWinLevelWidthActionUpdate();
  ShowMaskAsVolRendActionUpdate();
  RoiSourceActionUpdate();
  UpdateLesionStatsActionUpdate();
}

// ---- The curve marker

void VAIVolRendPanel::setupRangeLine() {
  // A missing chart does not stop the marker from being built; a chart whose marker is inactive
  // does.
  if (!fMCDomain || fMCDomain->getActiveDispWin() < 4 || (chart && !chart->MarkerActive()))
    return;
  VAIPanelControls &c = controls;
  // Cleared before the range check, so an index outside the time axis removes the old marker
  // instead of leaving it at a stale place.
  c.markerSeries.clear();
  const TFloatPtrList *times = fMCDomain->getTempXaxisData(false);
  if (times && fMarkerIdx >= 0 && static_cast<size_t>(fMarkerIdx) < times->size()) {
    const auto &t = (*times)[static_cast<size_t>(fMarkerIdx)];
    const double x = t ? *t : 0.0;
    c.markerSeries.emplace_back(x, leftMin());
    c.markerSeries.emplace_back(x, leftMax());
  }
  redrawChart();
}

void VAIVolRendPanel::ROIIntensityChartMouseDown(bool left, int x) {
  // Null tells the shared handler that no marker is drawn; otherwise both marker points share this
  // x, so the first one is enough.
  const double *markerX = controls.markerSeries.empty() ? nullptr : &controls.markerSeries.front().first;
  Display::ROIIntensityChartMouseDown(*this, chart, left, x, markerX, controls.CurveTE1.points.size());
}

void VAIVolRendPanel::ROIIntensityChartMouseMove(int x) {
  if (!fMarkerDragging || !chart || !fMCDomain)
    return;
  const TFloatPtrList *times = fMCDomain->getTempXaxisData(fMCDomain->getActiveDispWin() < 4);
  if (!times || times->empty())
    return;
  VAIPanelControls &c = controls;
  // Both values are cut to whole axis units and the smaller wins, so a drag past the right edge
  // stays inside: 47.8 on an axis ending at 45.6 gives 45. The index found for it is then clamped
  // to the time list, 0 to 39 for 40 dynamics, which keeps the lookup below in range.
  const double value = std::min(std::trunc(chart->BottomValueAt(x)), std::trunc(chart->BottomMax()));
  fMarkerIdx =
      std::clamp(findNearestIndex(static_cast<float>(value)), 0, static_cast<int>(times->size()) - 1);
  const auto &t = (*times)[static_cast<size_t>(fMarkerIdx)];
  const double at = t ? *t : 0.0;
  c.markerSeries.clear();
  c.markerSeries.emplace_back(at, std::trunc(leftMin()));
  c.markerSeries.emplace_back(at, std::trunc(leftMax()));
  redrawChart();
  const std::string picked = std::to_string(fMarkerIdx);
  // Index 0 makes the marker the end of the baseline and index 1 the last image; with another
  // value only the marker moves.
  if (c.MarkedImageAsIndex == 0) {
    c.baselineMaxText = picked;
    fBaselineSet = true;
    fBaselineMax = fMarkerIdx;
    // The analyser's fits and leakage correction read the baseline from these settings, not from
    // the panel's own copy.
    VAIAttrib::Perfusion().fBaselineMax = fMarkerIdx;
    // The user's baseline holds over the automatic one from now on.
    VAIAttrib::GetInstance()->autoBolusRange = false;
  } else if (c.MarkedImageAsIndex == 1) {
    c.LastImgText = picked;
    fLastImgSet = true;
  }
}

// ---- The dual-echo curves and the hysteresis loop

namespace {

// clGreen and clRed as 0x00BBGGRR.
constexpr int kRising = 0x008000;
constexpr int kFalling = 0x0000FF;

} // namespace

// Recomputes the region's curves and draws them. The order matters: the signal is converted to
// ΔR2, the leakage share is removed in place, and the fits then work on the corrected curves. The
// leakage correction and the fits may lower the shared baseline to 2 when five or fewer dynamics
// follow it: 40 dynamics with a baseline of 36 leave 4, so the fit takes 38 points instead.
void VAIVolRendPanel::rebuildDynCurves() {
  if (!fMCDomain)
    return;
  const std::list<float *> *region = fMCDomain->getVAIDynVoxelLists();
  if (!region)
    return;
  const int n = static_cast<int>(region->size());
  const bool dual = fMCDomain->getTEcount(false) > 1;
  // At least one sample per interval, since the buffer sizes are multiplied by it and the fit's
  // time step is divided by it.
  const int u = std::max(1, static_cast<int>(controls.UpscaleFact));
  ROIAnalyzer &analyser = *ROIAnalyzer::getInstance();
  // Must be set before the fits: they write n times this many values into the model buffers, which
  // are sized with the same u. With n = 40 and u = 5 that is 200 values; a larger factor left in
  // the analyser would write past the end.
  analyser.fSamplesPerInterval = u;
  const size_t raw = static_cast<size_t>(n), fitted = raw * static_cast<size_t>(u);
  std::vector<float> echo1(raw), echo2(dual ? raw : 0), model1(fitted), model2(dual ? fitted : 0);
  // A null pointer stands for the absent second echo from here on, and the later steps test it
  // rather than the echo count alone.
  float *e2 = dual ? echo2.data() : nullptr;
  float *m2 = dual ? model2.data() : nullptr;
  analyser.convertSIR2(echo1.data(), e2);
  if (controls.LeakageCorr) {
    analyser.getWeisskoffLeakage(echo1.data(), false);
    if (e2)
      analyser.getWeisskoffLeakage(e2, true);
  }
  // The result is not checked because a failed fit fills its model with zeros, which draws as a
  // flat line.
  auto fit = [&](float *curve, float *model) {
    if (controls.doGaussFit)
      analyser.doGaussFit(curve, n, model);
    else
      analyser.doGammaFit(curve, n, model);
  };
  fit(echo1.data(), model1.data());
  if (e2)
    fit(e2, m2);
  // The loop is built from the fitted curves only; the measured ones go to the time chart.
  if (!controls.ShowLoops)
    updateRoiIntensityCurves(echo1.data(), e2, model1.data(), m2, n, u);
  else if (fMCDomain->getTEcount(false) == 2 && m2)
    updateHysteresisCurve(model1.data(), m2, n, u);
}

void VAIVolRendPanel::updateRoiIntensityCurves(const float *echo1, const float *echo2, const float *model1,
                                               const float *model2, int n, int u) {
  if (!echo1 || n <= 0 || !fMCDomain)
    return;
  VAIPanelControls &c = controls;
  const std::list<float> *echoTimes = fMCDomain->getTEValues(false);
  c.markerSeries.clear();
  for (VAIPanelControls::Series *s : {&c.CurveTE1, &c.CurveTE2, &c.GvarTE1, &c.GvarTE2})
    s->points.clear();
  // With one echo the second pair is switched off, which also drops its columns in
  // reformatForSave.
  if (echoTimes && echoTimes->size() == 1)
    c.CurveTE2.active = c.GvarTE2.active = false;
  const double dt = VAIAttrib::Perfusion().fDelT;
  // The fitted points lie u times closer: with a dt of 1.5 s and u = 5 the step is 0.3 s, so
  // fitted point 5 falls at 1.5 s, on measured point 1.
  const double dtFit = dt / u;
  for (int i = 0; i < n; ++i) {
    c.CurveTE1.points.emplace_back(i * dt, echo1[i]);
    if (echo2)
      c.CurveTE2.points.emplace_back(i * dt, echo2[i]);
  }
  for (int j = 0; j < n * u; ++j) {
    if (model1)
      c.GvarTE1.points.emplace_back(j * dtFit, model1[j]);
    if (model2)
      c.GvarTE2.points.emplace_back(j * dtFit, model2[j]);
  }
  redrawChart();
  // The marker runs from the bottom to the top of the left axis, so it is placed after the axis
  // has followed the new curves. setupRangeLine may return without drawing, hence the redraw after
  // it.
  Display::followYAxis(*this);
  setupRangeLine();
  redrawChart();
}

void VAIVolRendPanel::updateHysteresisCurve(const float *model1, const float *model2, int n, int u) {
  VAIPanelControls &c = controls;
  c.loopPoints.clear();
  c.loopArrows.clear();
  const int m = n * u;
  // A leaky spin-echo fit may dip below zero; the power keeps its sign.
  auto se = [](float v) { return std::copysign(std::pow(std::fabs(static_cast<double>(v)), 1.5), v); };
  // The second echo's model gives x, raised to the power 1.5 with its sign kept, so 4 becomes 8
  // and -4 becomes -8; the first echo's model gives y unchanged.
  for (int p = 0; p < m; ++p) {
    const double x = se(model2[p]), y = model1[p];
    // Drops samples near the origin, where neither coordinate exceeds 0.1. Written as a negation,
    // it also drops a pair of NaN values, which fail both comparisons.
    if (!(x > 0.1 || y > 0.1))
      continue;
    c.loopPoints.emplace_back(x, y);
    // The arrow points to the next sample even if that one is dropped from the points; the last
    // sample has none. Its colour follows the second echo's model, and an equal value counts as
    // rising.
    if (p + 1 < m)
      c.loopArrows.push_back({x, y, se(model2[p + 1]), static_cast<double>(model1[p + 1]),
                              model2[p + 1] >= model2[p] ? kRising : kFalling});
  }
  if (loopChanged)
    loopChanged();
}

void VAIVolRendPanel::ShowTICRadioButtonClick() {
  VAIPanelControls &c = controls;
  c.ShowLoops = false;
  c.HysteresisChartVisible = false;
  c.RoiIntensityChartVisible = c.DynSettingsPanelVisible = true;
}

void VAIVolRendPanel::ShowLoopsRadioButtonClick() {
  VAIPanelControls &c = controls;
  c.ShowLoops = true;
  c.HysteresisChartVisible = true;
  // Hiding the settings panel also disables the AIF button at the next
  // RoiIntensityUpdateActionUpdate, which copies that visibility.
  c.RoiIntensityChartVisible = c.DynSettingsPanelVisible = false;
}

// Hands over the measured first-echo points, not the fitted ones.
void VAIVolRendPanel::SetAsAIFBitBtnClick() { TwinSetUserAIF(fUserAIF, controls.CurveTE1.points); }
