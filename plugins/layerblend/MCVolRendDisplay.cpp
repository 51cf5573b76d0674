// The display handlers of the multi-channel panel that are its own: the
// co-registration check, the overlay toggle's state, the analysis scopes,
// the noise level, the intensity curve and its marker line. Those it shares
// with Vesselscope's panel are TwinVolRendPanel's.

#include "plugins/layerblend/MCVolRendPanel.h"
#include "stagechain/TMCDomainInterface.h"
#include "utilities/RunFeedback.h"

#include <cmath>
#include <cstdlib>
#include <optional>

namespace {

constexpr auto kCursorMode = TMCDomainInterface::imSliceWidget;

} // namespace

// ---- Co-registration check

void MCVolRendPanel::CheckCoregBitBtnClick() {
  fCoregCheckOn = !fCoregCheckOn;
  // Stays empty when the check is switched off; when it is switched on, the busy cursor lasts
  // until the handler returns and so covers the domain calls below.
  std::optional<BusyCursorScope> busy;
  if (fCoregCheckOn)
    busy.emplace();
  fMCDomain->setInteractionMode(kCursorMode, true);
  fMCDomain->toggleCheckCoreg(fCoregCheckOn);
  controls.CoregPanelVisible = fCoregCheckOn;
}

void MCVolRendPanel::ToggleOverlayActionUpdate() {
  MCPanelControls &c = controls;
  TMCDomainInterface &d = *fMCDomain;
  // The overlay cannot be toggled while the co-registration check is on.
  c.ToggleOvlEnabled = d.getHasOverlay() && !fCoregCheckOn;
  c.CurrentOvlName = d.getOvlName();
  // The caption names what the next click does, not the present state.
  c.ToggleOvlCaption = d.getOverlayOn() ? "Hide overlay" : "Show overlay";
}

// ---- Scopes and noise level

void MCVolRendPanel::VoiScopeRadioButtonClick() {
  fMCDomain->setIsModifiedMaskVoi(true);
  fMCDomain->setVOIAnalysisScope(TMCDomainInterface::vsTargetVoi);
}
void MCVolRendPanel::MaskScopeRadioButtonClick() {
  fMCDomain->setIsModifiedMaskVoi(true);
  fMCDomain->setVOIAnalysisScope(TMCDomainInterface::vsLesionMask);
}
void MCVolRendPanel::WholeImageScopeRadioButtonClick() {
  fMCDomain->setVOIAnalysisScope(TMCDomainInterface::vsWholeVolume);
  fMCDomain->setIsModifiedMaskVoi(true);
}

void MCVolRendPanel::SetNoiseLevelTrackBarChange() {
  MCPanelControls &c = controls;
  c.NoiseLevelText = std::to_string(c.NoiseLevelPos);
  fMCDomain->setNoiseLevel(static_cast<short>(c.NoiseLevelPos));
  // The domain already holds the new level here; the display is refreshed only while the level is
  // being shown.
  if (c.ShowNoiseLevel)
    fMCDomain->showNoiseLevel(true);
  fReprocessData = true;
}

// The controls are plain values without a radio group behind them, so all three flags are set by
// hand before the click handler passes the scope on.
void MCVolRendPanel::CheckMaskScope() {
  controls.MaskScope.on = true;
  controls.VoiScope.on = controls.WholeImageScope.on = false;
  MaskScopeRadioButtonClick();
}

// ---- Intensity curve

void MCVolRendPanel::updateDynCurve() {
  MCPanelControls &c = controls;
  TMCDomainInterface &d = *fMCDomain;
  const bool structural = activeIsStructural();
  const std::list<float> *curve = d.getMCDynVoxelList(structural);
  // A missing curve counts as an empty one: the series end up empty and the chart is still
  // redrawn, which removes the old curve.
  const size_t n = curve ? curve->size() : 0;
  std::vector<float> values(n);
  if (n > 0)
    convertSIR1(values.data(), c.SIConvIndex);
  // The marker line goes as well, so a caller that wants to keep it runs setupRangeLine
  // afterwards, as obsUpdate does.
  c.markerSeries.clear();
  c.roiSeries.clear();
  c.roiSeries.reserve(n);
  // Against the scan times only when there is one for every sample.
  const TFloatPtrList *times = d.getTempXaxisData(structural);
  // With 5 samples but only 4 scan times the whole curve falls back to the sample spacing: at a
  // TempRes of 2 the points lie at 0, 2, 4, 6 and 8. Surplus times are ignored, and a null entry
  // in a long enough list falls back for its own sample only.
  const bool timed = times && times->size() >= n;
  for (size_t i = 0; i < n; ++i) {
    const double x = timed && (*times)[i] ? *(*times)[i] : static_cast<double>(i) * c.TempRes;
    c.roiSeries.emplace_back(x, values[i]);
  }
  redrawChart();
  Display::followYAxis(*this);
}

void MCVolRendPanel::RoiIntensityUpdateActionUpdate() {
  MCPanelControls &c = controls;
  TMCDomainInterface &d = *fMCDomain;
  const bool structural = activeIsStructural();
  c.ShowRoiIntensityEnabled = d.hasDynScans(structural);
  const int echoes = d.getTEcount(structural);
  // The reset comes before the lines that read MEDispIndex. An index of 1 left from a multi-echo
  // series would otherwise keep the conversion box disabled while the echo box, disabled too,
  // could not change it.
  if (echoes < 2)
    c.MEDispIndex = 0;
  c.MEDispEnabled = echoes > 1;
  c.SIConvEnabled = c.MEDispIndex != 1;
  c.ShowLesionMaskCurveEnabled = c.ShowRoiIntensityEnabled && d.getResampledLesionMask() != nullptr;
  // The title follows both boxes. Display 0 with conversion 0 or 1 gives delta R1, and with
  // conversion 2 delta SI; display 2 with conversion 2 gives delta Mo; display 1 gives delta R2*
  // whatever the conversion. Other display indices leave the title as it is.
  const int e = c.MEDispIndex, conv = c.SIConvIndex;
  if (e == 1)
    c.leftAxisTitle = "delta R2*(1/sec)";
  else if ((e == 0 || e == 2) && conv < 2)
    c.leftAxisTitle = "delta R1 (1/sec)";
  else if (e == 0)
    c.leftAxisTitle = "delta SI (a.u)";
  else if (e == 2)
    c.leftAxisTitle = "delta Mo (a.u)";
}

void MCVolRendPanel::ShowRoiIntensityBitBtnClick() {
  MCPanelControls &c = controls;
  c.ChartPanelVisible = !c.ChartPanelVisible;
  c.ShowRoiIntensityCaption = c.ChartPanelVisible ? "Hide ROI Intensity curve" : "Show ROI Intensity curve";
  c.ShowRoiIntensityGlyph = c.ChartPanelVisible ? 0 : 1;
  fMCDomain->setInteractionMode(kCursorMode, true);
}

// ---- Marker line

void MCVolRendPanel::setupRangeLine() {
  // The marker belongs to the functional curve. For a structural window nothing is drawn or
  // cleared here, so removing an old line is up to the caller.
  if (activeIsStructural())
    return;
  MCPanelControls &c = controls;
  c.markerSeries.clear();
  const TFloatPtrList *times = fMCDomain->getTempXaxisData(false);
  const bool listed = times && fMarkerIdx >= 0 && static_cast<size_t>(fMarkerIdx) < times->size() &&
                      (*times)[static_cast<size_t>(fMarkerIdx)];
  // Without a listed time the position is computed: marker index 2 at a TempRes of 2 lies at 4
  // seconds.
  const double x = listed ? *(*times)[static_cast<size_t>(fMarkerIdx)] : fMarkerIdx * c.TempRes;
  // Two points with the same x make the vertical line, from the bottom to the top of the left
  // axis.
  c.markerSeries.emplace_back(x, leftMin());
  c.markerSeries.emplace_back(x, leftMax());
  redrawChart();
}

void MCVolRendPanel::ROIIntensityChartMouseDown(bool left, int x) {
  // This points into the series itself, so it holds only until the series is next changed.
  const double *markerX = controls.markerSeries.empty() ? nullptr : &controls.markerSeries.front().first;
  Display::ROIIntensityChartMouseDown(*this, chart, left, x, markerX, controls.roiSeries.size());
}

void MCVolRendPanel::ROIIntensityChartMouseMove(int x) {
  if (!fMarkerDragging || !chart)
    return;
  // Dragging needs a list of scan times, because the mouse position is matched to the nearest one;
  // without a list the marker stays where it was.
  const TFloatPtrList *times = fMCDomain->getTempXaxisData(activeIsStructural());
  if (!times)
    return;
  MCPanelControls &c = controls;
  c.markerSeries.clear();
  // Both sides are cut to whole numbers and the axis end caps the result: a mouse at 13.7 on an
  // axis ending at 12.9 gives min(13, 12) = 12.
  const double value = std::min(std::trunc(chart->BottomValueAt(x)), std::trunc(chart->BottomMax()));
  fMarkerIdx = findNearestIndex(static_cast<float>(value));
  const bool listed = fMarkerIdx >= 0 && static_cast<size_t>(fMarkerIdx) < times->size() &&
                      (*times)[static_cast<size_t>(fMarkerIdx)];
  const double at = listed ? *(*times)[static_cast<size_t>(fMarkerIdx)] : 0.0;
  c.markerSeries.emplace_back(at, std::trunc(leftMin()));
  c.markerSeries.emplace_back(at, std::trunc(leftMax()));
  redrawChart();
  const std::string picked = std::to_string(fMarkerIdx);
  // The marked image goes to the field chosen in MarkedImageAsIndex. Only the text and its flag
  // change here; a number such as fMaxTTP keeps its old value.
  switch (c.MarkedImageAsIndex) {
  case 0:
    c.baselineMaxText = picked;
    fBaselineSet = true;
    break;
  case 1:
    c.maxTTPText = picked;
    fMaxTTPSet = true;
    break;
  case 2:
    c.LastImgText = picked;
    fLastImgSet = true;
    break;
  default:
    break;
  }
}

void MCVolRendPanel::ROIIntensityChartMouseUp() { fMarkerDragging = false; }

// ---- The idle update of the actions

void MCVolRendPanel::ActionsUpdate() {
  // Runs before the domain check, so it is called without a domain too. The updates below the
  // check may dereference fMCDomain freely, as ToggleOverlayActionUpdate does.
  ProcessActionUpdate();
  if (!fMCDomain)
    return;
  FuncWinLevelWidthActionUpdate();
  ToggleOverlayActionUpdate();
  ShowMaskAsVolRendActionUpdate();
  RoiSourceActionUpdate();
  RoiIntensityUpdateActionUpdate();
  ToggleLesionMaskActionUpdate();
  RegisterLesionMaskActionUpdate();
  SetOvlAsMaskActionUpdate();
  UpdateLesionStatsActionUpdate();
}
