// The display handlers of the analysis panel: the co-registration check,
// the window, overlay and palette controls, the region statistics, the
// analysis scopes, the intensity curve and its marker line.

#include "modloader/VLMPluginInstanceInterface.h"
#include "parameters/MCAttrib.h"
#include "pixstore/TPaletteManager.h"
#include "platform/rtl/SysUtils.h"
#include "plugins/layerblend/MCPanelNumbers.h"
#include "plugins/layerblend/MCVolRendPanel.h"
#include "plugins/volumetrix/multichannel/TMCDomainInterface.h"
#include "utilities/RunFeedback.h"

#include <cmath>
#include <cstdlib>
#include <optional>

namespace {

constexpr auto kCursorMode = TMCDomainInterface::imSliceWidget;

const PaletteType kPalettes[] = {ptHot, ptPerfusion, ptJet, ptFlow};

} // namespace

// ---- Co-registration check

void MCVolRendPanel::CheckCoregBitBtnClick() {
  fCoregCheckOn = !fCoregCheckOn;
  std::optional<BusyCursorScope> busy;
  if (fCoregCheckOn)
    busy.emplace();
  fMCDomain->setInteractionMode(kCursorMode, true);
  fMCDomain->toggleCheckCoreg(fCoregCheckOn);
  controls.CoregPanelVisible = fCoregCheckOn;
}

void MCVolRendPanel::XTransSpinEditChange() {
  if (!fApplyGuiEdits)
    return;
  const MCPanelControls &c = controls;
  double shift[3] = {c.XTrans, c.YTrans, c.ZTrans};
  double rotation[3] = {c.XRot, c.YRot, c.ZRot};
  // Only the second call lets the domain notify its observers.
  fMCDomain->setOvlShift(shift, false);
  fMCDomain->setOvlRotn(rotation, true);
}

void MCVolRendPanel::CoregResetBitBtnClick() {
  fMCDomain->resetCoregTranslations();
  fApplyGuiEdits = false;
  MCPanelControls &c = controls;
  c.XTrans = c.YTrans = c.ZTrans = 0;
  c.XRot = c.YRot = c.ZRot = 0;
  fApplyGuiEdits = true;
}

// ---- Window and display controls

void MCVolRendPanel::MPRwMaxSpinEditChange() {
  if (!fGuiReady)
    return;
  fMCDomain->setActiveDispWin(1, true);
  fMCDomain->setWinMax(static_cast<float>(controls.MPRwMax), true, true);
}

void MCVolRendPanel::MPRwMinSpinEditChange() {
  if (!fGuiReady)
    return;
  fMCDomain->setActiveDispWin(1, true);
  fMCDomain->setWinMin(static_cast<float>(controls.MPRwMin), true, true);
}

void MCVolRendPanel::FwMaxSpinEditChange() {
  if (!fGuiReady)
    return;
  fMCDomain->setActiveDispWin(4, true);
  fMCDomain->setWinMax(static_cast<float>(controls.FwMax), false, true);
}

void MCVolRendPanel::FwMinSpinEditChange() {
  if (!fGuiReady)
    return;
  fMCDomain->setActiveDispWin(4, true);
  fMCDomain->setWinMin(static_cast<float>(controls.FwMin), false, true);
}

void MCVolRendPanel::MPRWinLevelResetBitBtnClick() { fMCDomain->resetWinLevelWidth(true); }
void MCVolRendPanel::FuncWinLevelWidthActionExecute() { fMCDomain->resetWinLevelWidth(false); }
void MCVolRendPanel::FuncWinLevelWidthActionUpdate() {
  controls.FuncWinEnabled = fMCDomain->getFuncDomain() != nullptr;
}
void MCVolRendPanel::LinkLWCheckBoxClick() { fMCDomain->setLinkLevelWidth(controls.LinkLW); }
void MCVolRendPanel::LinkZoomCheckBoxClick() { fMCDomain->setLinkZoom(controls.LinkZoom); }
void MCVolRendPanel::MPRIntplOnClick() { fMCDomain->setInterpolation(true, true); }
void MCVolRendPanel::MPRIntplOffClick() { fMCDomain->setInterpolation(false, true); }
void MCVolRendPanel::OvlOpacityTrackBarChange() {
  fMCDomain->setOvlOpacity(static_cast<float>(controls.OvlOpacityPos) / 100.0f, true);
}
void MCVolRendPanel::LMDColorEditChange() { fMCDomain->setOverlayMaskColor(controls.MaskColour, true); }
void MCVolRendPanel::ClearOvlButtonClick() { fMCDomain->clearPixEditOvl(); }
void MCVolRendPanel::ToggleOverlayActionExecute() { fMCDomain->toggleOverlay(); }

void MCVolRendPanel::ToggleOverlayActionUpdate() {
  MCPanelControls &c = controls;
  TMCDomainInterface &d = *fMCDomain;
  c.ToggleOvlEnabled = d.getHasOverlay() && !fCoregCheckOn;
  c.CurrentOvlName = d.getOvlName();
  c.ToggleOvlCaption = d.getOverlayOn() ? "Hide overlay" : "Show overlay";
}

void MCVolRendPanel::ShowMaskAsVolRendActionUpdate() {
  controls.ShowMaskAsVolRendEnabled = fMCDomain->getHasOverlay() && fMCDomain->getPixEditOn();
}

void MCVolRendPanel::VolRendButtonClick() {
  fMCDomain->addMaskAsDomainOvl();
  if (fVolumetrixPlugin)
    fVolumetrixPlugin->performAction(3);
}

// ---- Overlay window and palette

void MCVolRendPanel::OvlWinMinMaxTrackBarChange() {
  MCPanelControls &c = controls;
  const double p = c.OvlWinPos;
  const double r = c.OvlWinHigh - c.OvlWinLow;
  const double w = c.ovlWMax - c.ovlWMin;
  double level = 0, width = 0;
  if (fSymmetricOvlWindow) {
    width = w * p / r;
    if (fApplyGuiEdits) {
      fMCDomain->setOvlWinMax(fMCDomain->imgToByte(static_cast<float>(width / 2)), false);
      fMCDomain->setOvlWinMin(fMCDomain->imgToByte(static_cast<float>(-width / 2)), true);
    }
  } else {
    const double top = c.ovlWMax * p / r;
    if (fApplyGuiEdits)
      fMCDomain->setOvlWinMax(fMCDomain->imgToByte(static_cast<float>(top)), true);
    level = c.ovlWMin + 0.5 * (top - c.ovlWMin);
    width = top - c.ovlWMin;
  }
  const int digits = level < 1 ? 3 : level < 10 ? 2 : 1;
  c.CurrentOvlWinLWText =
      PanelFixed(level, digits, decimalPoint) + " / " + PanelFixed(width, digits, decimalPoint);
}

void MCVolRendPanel::ovlWMaxSpinEditExit() {
  if (fGuiReady)
    OvlWinMinMaxTrackBarChange();
}

void MCVolRendPanel::ovlWMinSpinEditExit() {
  if (!fGuiReady)
    return;
  fMCDomain->setOvlWinMin(fMCDomain->imgToByte(static_cast<float>(controls.ovlWMin)), true);
  OvlWinMinMaxTrackBarChange();
}

void MCVolRendPanel::resetOvlWindow() {
  fMCDomain->setOvlWinMax(255, false);
  fMCDomain->setOvlWinMin(0, true);
  if (const double *range = fMCDomain->getOvlPixValRange()) {
    fApplyGuiEdits = false;
    controls.ovlWMin = range[0];
    controls.ovlWMax = range[1];
    fApplyGuiEdits = true;
  }
  // Half the range shows after every reset.
  controls.OvlWinPos = 128;
  OvlWinMinMaxTrackBarChange();
}

void MCVolRendPanel::OvlWinLevelResetBitBtnClick() { resetOvlWindow(); }

PaletteType MCVolRendPanel::PaletteOfIndex(int index) {
  return index >= 0 && index < 4 ? kPalettes[index] : ptHot;
}

void MCVolRendPanel::PalComboBoxChange() {
  MCPanelControls &c = controls;
  const PaletteType type = PaletteOfIndex(c.PalIndex);
  fMCDomain->setOvlPalette(type, true);
  // The flow palette shows signed values: negative ones must stay.
  if (type == ptFlow && c.ExclNeg) {
    c.ExclNeg = false;
    UpdatePxScaleBitBtnClick();
  }
  fSymmetricOvlWindow = type == ptFlow;
  resetOvlWindow();
  c.ColorBarIndex = c.PalIndex;
  if (histogramColoursChanged)
    histogramColoursChanged();
}

void MCVolRendPanel::UpdatePxScaleBitBtnClick() {
  if (fMCDomain->getCheckCoregStatusOn())
    return;
  BusyCursorScope busy;
  const MCPanelControls &c = controls;
  const float cutoff = c.ExcludeAbove ? static_cast<float>(c.OvlPxCutoff) / 100.0f : 1.0f;
  fMCDomain->setOvlPxCutoff(cutoff, c.ExclNeg, fMCDomain->getHasOverlay());
  resetOvlWindow();
}

std::vector<int> MCVolRendPanel::PaletteAsTColor(const PaletteEntries &entries) {
  std::vector<int> colours;
  colours.reserve(entries.size());
  for (const PaletteEntry &e : entries)
    colours.push_back(e.red | (e.green << 8) | (e.blue << 16));
  return colours;
}

std::vector<int> MCVolRendPanel::getPaletteAsTColor(PaletteType type) {
  return PaletteAsTColor(TPaletteManager::GetInstance()->GetPaletteEntries(type));
}

// ---- Region statistics

void MCVolRendPanel::updateRoiStats() {
  MCPanelControls &c = controls;
  TMCDomainInterface &d = *fMCDomain;
  const int w = d.getActiveDispWin();
  std::string caption = "Active window: ";
  if (w >= 1 && w <= 3) {
    int orients[3] = {-1, -1, -1};
    d.getPlaneOrients(orients);
    static const char *const names[] = {"SAGITTAL ", "AXIAL ", "CORONAL "};
    const int o = orients[w - 1];
    if (o >= 0 && o <= 2)
      caption += names[o];
  }
  c.StatsCaption = caption + "(window " + std::to_string(w) + " )";
  const ROIstruct *r = d.getRoiStats();
  if (!r)
    return;
  const int digits = c.AutoDec ? d.getNumberOfDecimals() : c.Decimals;
  const char point = decimalPoint;
  c.MeanText = PanelFixed(r->mean, digits, point);
  c.MedianText = PanelFixed(r->median, digits, point);
  c.SDText = PanelFixed(r->sd, digits, point);
  c.MaxText = PanelFixed(r->max, digits, point);
  c.MinText = PanelFixed(r->min, digits, point);
  c.AreaText = PanelFixed(r->area, PanelSizeDecimals(r->area), point);
  c.VolumeText = PanelFixed(r->volume, PanelSizeDecimals(r->volume), point);
  c.VoxCountText = std::to_string(r->count);
}

void MCVolRendPanel::RoiSourceImUdlRadioButtonClick() { fMCDomain->setIsRoiFromOvl(false); }
void MCVolRendPanel::RoiSourceActionExecute() { fMCDomain->setIsRoiFromOvl(true); }
void MCVolRendPanel::RoiSourceActionUpdate() { controls.RoiSourceEnabled = fMCDomain->getHasOverlay(); }
void MCVolRendPanel::ROiExcludeZerovalsCheckBoxClick() {
  MCAttrib::GetInstance()->roiExcludeZeroVals = controls.ROiExcludeZerovals;
}

void MCVolRendPanel::ROISizeComboBoxChange() {
  // Typed text that is no integer raises the conversion error; nothing is sent.
  fMCDomain->setRoiCursorSize(plat::StrToInt(controls.ROISizeText));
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
void MCVolRendPanel::StatsScopeMaskRadioButtonClick() {
  fMCDomain->setVOIStatsScope(TMCDomainInterface::vsLesionMask);
}
void MCVolRendPanel::StatsScopeVOIRadioButtonClick() {
  fMCDomain->setVOIStatsScope(TMCDomainInterface::vsTargetVoi);
}
void MCVolRendPanel::StatsScopeAllRadioButtonClick() {
  fMCDomain->setVOIStatsScope(TMCDomainInterface::vsWholeVolume);
}

void MCVolRendPanel::SetNoiseLevelTrackBarChange() {
  MCPanelControls &c = controls;
  c.NoiseLevelText = std::to_string(c.NoiseLevelPos);
  fMCDomain->setNoiseLevel(static_cast<short>(c.NoiseLevelPos));
  if (c.ShowNoiseLevel)
    fMCDomain->showNoiseLevel(true);
  fReprocessData = true;
}

void MCVolRendPanel::ShowNoiseLevelCheckBoxClick() { fMCDomain->showNoiseLevel(controls.ShowNoiseLevel); }

// ---- Intensity curve

double MCVolRendPanel::leftMin() const { return chart ? chart->LeftMin() : 0.0; }
double MCVolRendPanel::leftMax() const { return chart ? chart->LeftMax() : 1.0; }
void MCVolRendPanel::redrawChart() {
  if (chart)
    chart->Redraw();
}

void MCVolRendPanel::updateDynCurve() {
  MCPanelControls &c = controls;
  TMCDomainInterface &d = *fMCDomain;
  const bool structural = activeIsStructural();
  const std::list<float> *curve = d.getMCDynVoxelList(structural);
  const size_t n = curve ? curve->size() : 0;
  std::vector<float> values(n);
  if (n > 0)
    convertSIR1(values.data(), c.SIConvIndex);
  c.markerSeries.clear();
  c.roiSeries.clear();
  c.roiSeries.reserve(n);
  // Against the scan times only when there is one for every sample.
  const TFloatPtrList *times = d.getTempXaxisData(structural);
  const bool timed = times && times->size() >= n;
  for (size_t i = 0; i < n; ++i) {
    const double x = timed && (*times)[i] ? *(*times)[i] : static_cast<double>(i) * c.TempRes;
    c.roiSeries.emplace_back(x, values[i]);
  }
  redrawChart();
  if (c.FixYaxis) {
    if (chart)
      chart->SetLeftRange(c.MinY, c.MaxY);
  } else {
    c.MaxY = leftMax();
    c.MinY = leftMin();
  }
}

void MCVolRendPanel::RoiIntensityUpdateActionUpdate() {
  MCPanelControls &c = controls;
  TMCDomainInterface &d = *fMCDomain;
  const bool structural = activeIsStructural();
  c.ShowRoiIntensityEnabled = d.hasDynScans(structural);
  const int echoes = d.getTEcount(structural);
  if (echoes < 2)
    c.MEDispIndex = 0;
  c.MEDispEnabled = echoes > 1;
  c.SIConvEnabled = c.MEDispIndex != 1;
  c.ShowLesionMaskCurveEnabled = c.ShowRoiIntensityEnabled && d.getResampledLesionMask() != nullptr;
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

void MCVolRendPanel::FixYaxisCheckBoxClick() {
  if (chart)
    chart->SetLeftAutomatic(!controls.FixYaxis);
}

void MCVolRendPanel::ShowLesionMaskCurveBitBtnClick() { fMCDomain->showMaskRoiIntensityCurve(); }

// ---- Marker line

void MCVolRendPanel::setupRangeLine() {
  if (activeIsStructural())
    return;
  MCPanelControls &c = controls;
  c.markerSeries.clear();
  const TFloatPtrList *times = fMCDomain->getTempXaxisData(false);
  const bool listed = times && fMarkerIdx >= 0 && static_cast<size_t>(fMarkerIdx) < times->size() &&
                      (*times)[static_cast<size_t>(fMarkerIdx)];
  const double x = listed ? *(*times)[static_cast<size_t>(fMarkerIdx)] : fMarkerIdx * c.TempRes;
  c.markerSeries.emplace_back(x, leftMin());
  c.markerSeries.emplace_back(x, leftMax());
  redrawChart();
}

int MCVolRendPanel::findNearestIndex(float x) {
  const TFloatPtrList *times = fMCDomain->getTempXaxisData(activeIsStructural());
  if (!times || times->empty())
    return -1;
  auto at = [&](size_t i) { return (*times)[i] ? *(*times)[i] : 0.0f; };
  const size_t n = times->size();
  size_t i = 0;
  while (i < n && x > at(i))
    ++i;
  if (i == n)
    i = n - 1;
  if (i <= 1)
    return static_cast<int>(i);
  // A tie goes to the later scan.
  return static_cast<int>(std::fabs(x - at(i - 1)) < std::fabs(x - at(i)) ? i - 1 : i);
}

void MCVolRendPanel::ROIIntensityChartMouseDown(bool left, int x) {
  if (!left)
    return;
  fMarkerDragging = false;
  if (!chart || !chart->MarkerActive())
    return;
  MCPanelControls &c = controls;
  if (!c.markerSeries.empty())
    fMarkerDragging = std::abs(chart->PositionOfBottom(c.markerSeries.front().first) - x) < 5;
  if (!fLastImgSet)
    c.LastImgText = std::to_string(static_cast<int>(c.roiSeries.size()) - 1);
}

void MCVolRendPanel::ROIIntensityChartMouseMove(int x) {
  if (!fMarkerDragging || !chart)
    return;
  const TFloatPtrList *times = fMCDomain->getTempXaxisData(activeIsStructural());
  if (!times)
    return;
  MCPanelControls &c = controls;
  c.markerSeries.clear();
  const double value = std::min(std::trunc(chart->BottomValueAt(x)), std::trunc(chart->BottomMax()));
  fMarkerIdx = findNearestIndex(static_cast<float>(value));
  const bool listed = fMarkerIdx >= 0 && static_cast<size_t>(fMarkerIdx) < times->size() &&
                      (*times)[static_cast<size_t>(fMarkerIdx)];
  const double at = listed ? *(*times)[static_cast<size_t>(fMarkerIdx)] : 0.0;
  c.markerSeries.emplace_back(at, std::trunc(leftMin()));
  c.markerSeries.emplace_back(at, std::trunc(leftMax()));
  redrawChart();
  const std::string picked = std::to_string(fMarkerIdx);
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
