#pragma once
// The display handlers the analysis panels over a multi-channel domain
// (Layerblend's and Vesselscope's) share: the overlay shift and rotation,
// the window levels, the overlay window, opacity and palette, the region
// statistics, the region source, the statistics scopes, the marker's scan
// search and its mouse-down. Header only; each panel instantiates
// TwinPanelDisplay over its own class and calls these from its handlers of
// the same names.
//
// The panel gives `controls` (by their control names), fMCDomain,
// fGuiReady, fApplyGuiEdits, fSymmetricOvlWindow, fMarkerDragging,
// fLastImgSet, fVolumetrixPlugin, decimalPoint, chart and the optional
// hook histogramColoursChanged.

#include "modloader/VLMPluginInstanceInterface.h"
#include "parameters/PerfusionAttrib.h"
#include "pixstore/Palette.h"
#include "pixstore/TPaletteManager.h"
#include "platform/rtl/SysUtils.h"
#include "plugins/mcshared/MCPanelNumbers.h"
#include "stagechain/TMCDomainInterface.h"
#include "utilities/RunFeedback.h"

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The palette box's entry as a palette type; ptHot for an index out of range.
inline PaletteType TwinPaletteOfIndex(int index) {
  static const PaletteType palettes[] = {ptHot, ptPerfusion, ptJet, ptFlow};
  return index >= 0 && index < 4 ? palettes[index] : ptHot;
}

// One 0x00BBGGRR colour per entry of a palette (the entry's flags dropped).
inline std::vector<int> TwinPaletteAsTColor(const PaletteEntries &entries) {
  std::vector<int> colours;
  colours.reserve(entries.size());
  for (const PaletteEntry &e : entries)
    colours.push_back(e.red | (e.green << 8) | (e.blue << 16));
  return colours;
}

// The y values of a drawn curve as the user AIF; the AIF is made on first
// use and keeps its sample list when the length is unchanged.
inline void TwinSetUserAIF(std::unique_ptr<AIFAttrib> &aif,
                           const std::vector<std::pair<double, double>> &curve) {
  const size_t n = curve.size();
  if (!aif)
    aif = std::make_unique<AIFAttrib>();
  TFloatPtrList &values = aif->Samples;
  if (values.size() != n) {
    values.clear();
    values.reserve(n);
    for (size_t i = 0; i < n; ++i)
      values.push_back(std::make_unique<float>(0.0f));
  }
  for (size_t i = 0; i < n; ++i)
    *values[i] = static_cast<float>(curve[i].second);
}

template <class Panel> struct TwinPanelDisplay {
  // ---- Co-registration shift

  static void XTransSpinEditChange(Panel &p) {
    if (!p.fApplyGuiEdits)
      return;
    const auto &c = p.controls;
    double shift[3] = {c.XTrans, c.YTrans, c.ZTrans};
    double rotation[3] = {c.XRot, c.YRot, c.ZRot};
    // Only the second call lets the domain notify its observers.
    p.fMCDomain->setOvlShift(shift, false);
    p.fMCDomain->setOvlRotn(rotation, true);
  }

  static void CoregResetBitBtnClick(Panel &p) {
    p.fMCDomain->resetCoregTranslations();
    p.fApplyGuiEdits = false;
    auto &c = p.controls;
    c.XTrans = c.YTrans = c.ZTrans = 0;
    c.XRot = c.YRot = c.ZRot = 0;
    p.fApplyGuiEdits = true;
  }

  // ---- Window and display controls

  // Window 1 is the structural MPR, 4 the functional viewer.
  static void setWindowEnd(Panel &p, bool structural, bool top, int value) {
    if (!p.fGuiReady)
      return;
    TMCDomainInterface &d = *p.fMCDomain;
    d.setActiveDispWin(structural ? 1 : 4, true);
    if (top)
      d.setWinMax(static_cast<float>(value), structural, true);
    else
      d.setWinMin(static_cast<float>(value), structural, true);
  }
  static void MPRwMaxSpinEditChange(Panel &p) { setWindowEnd(p, true, true, p.controls.MPRwMax); }
  static void MPRwMinSpinEditChange(Panel &p) { setWindowEnd(p, true, false, p.controls.MPRwMin); }
  static void FwMaxSpinEditChange(Panel &p) { setWindowEnd(p, false, true, p.controls.FwMax); }
  static void FwMinSpinEditChange(Panel &p) { setWindowEnd(p, false, false, p.controls.FwMin); }

  static void MPRWinLevelResetBitBtnClick(Panel &p) { p.fMCDomain->resetWinLevelWidth(true); }
  static void FuncWinLevelWidthActionExecute(Panel &p) { p.fMCDomain->resetWinLevelWidth(false); }
  static void FuncWinLevelWidthActionUpdate(Panel &p) {
    p.controls.FuncWinEnabled = p.fMCDomain->getFuncDomain() != nullptr;
  }
  static void LinkLWCheckBoxClick(Panel &p) { p.fMCDomain->setLinkLevelWidth(p.controls.LinkLW); }
  static void LinkZoomCheckBoxClick(Panel &p) { p.fMCDomain->setLinkZoom(p.controls.LinkZoom); }
  static void MPRIntplOnClick(Panel &p) { p.fMCDomain->setInterpolation(true, true); }
  static void MPRIntplOffClick(Panel &p) { p.fMCDomain->setInterpolation(false, true); }
  static void OvlOpacityTrackBarChange(Panel &p) {
    p.fMCDomain->setOvlOpacity(static_cast<float>(p.controls.OvlOpacityPos) / 100.0f, true);
  }
  static void LMDColorEditChange(Panel &p) { p.fMCDomain->setOverlayMaskColor(p.controls.MaskColour, true); }
  static void ClearOvlButtonClick(Panel &p) { p.fMCDomain->clearPixEditOvl(); }
  static void ToggleOverlayActionExecute(Panel &p) { p.fMCDomain->toggleOverlay(); }
  static void ShowMaskAsVolRendActionUpdate(Panel &p) {
    p.controls.ShowMaskAsVolRendEnabled = p.fMCDomain->getHasOverlay() && p.fMCDomain->getPixEditOn();
  }
  static void VolRendButtonClick(Panel &p) {
    p.fMCDomain->addMaskAsDomainOvl();
    if (p.fVolumetrixPlugin)
      p.fVolumetrixPlugin->performAction(3);
  }

  // ---- Overlay window and palette

  static void OvlWinMinMaxTrackBarChange(Panel &p) {
    auto &c = p.controls;
    TMCDomainInterface &d = *p.fMCDomain;
    const double pos = c.OvlWinPos;
    const double r = c.OvlWinHigh - c.OvlWinLow;
    const double w = c.ovlWMax - c.ovlWMin;
    double level = 0, width = 0;
    if (p.fSymmetricOvlWindow) {
      width = w * pos / r;
      if (p.fApplyGuiEdits) {
        d.setOvlWinMax(d.imgToByte(static_cast<float>(width / 2)), false);
        d.setOvlWinMin(d.imgToByte(static_cast<float>(-width / 2)), true);
      }
    } else {
      const double top = c.ovlWMax * pos / r;
      if (p.fApplyGuiEdits)
        d.setOvlWinMax(d.imgToByte(static_cast<float>(top)), true);
      level = c.ovlWMin + 0.5 * (top - c.ovlWMin);
      width = top - c.ovlWMin;
    }
    const int digits = level < 1 ? 3 : level < 10 ? 2 : 1;
    c.CurrentOvlWinLWText =
        PanelFixed(level, digits, p.decimalPoint) + " / " + PanelFixed(width, digits, p.decimalPoint);
  }

  static void ovlWMaxSpinEditExit(Panel &p) {
    if (p.fGuiReady)
      OvlWinMinMaxTrackBarChange(p);
  }

  static void ovlWMinSpinEditExit(Panel &p) {
    if (!p.fGuiReady)
      return;
    p.fMCDomain->setOvlWinMin(p.fMCDomain->imgToByte(static_cast<float>(p.controls.ovlWMin)), true);
    OvlWinMinMaxTrackBarChange(p);
  }

  // The overlay window back to the overlay's whole value range.
  static void resetOvlWindow(Panel &p) {
    TMCDomainInterface &d = *p.fMCDomain;
    auto &c = p.controls;
    d.setOvlWinMax(255, false);
    d.setOvlWinMin(0, true);
    if (const double *range = d.getOvlPixValRange()) {
      p.fApplyGuiEdits = false;
      c.ovlWMin = range[0];
      c.ovlWMax = range[1];
      p.fApplyGuiEdits = true;
    }
    // Half the range shows after every reset.
    c.OvlWinPos = 128;
    OvlWinMinMaxTrackBarChange(p);
  }

  static void PalComboBoxChange(Panel &p) {
    auto &c = p.controls;
    const PaletteType type = TwinPaletteOfIndex(c.PalIndex);
    p.fMCDomain->setOvlPalette(type, true);
    // The flow palette shows signed values: negative ones must stay.
    if (type == ptFlow && c.ExclNeg) {
      c.ExclNeg = false;
      UpdatePxScaleBitBtnClick(p);
    }
    p.fSymmetricOvlWindow = type == ptFlow;
    resetOvlWindow(p);
    c.ColorBarIndex = c.PalIndex;
    if (p.histogramColoursChanged)
      p.histogramColoursChanged();
  }

  static void UpdatePxScaleBitBtnClick(Panel &p) {
    TMCDomainInterface &d = *p.fMCDomain;
    if (d.getCheckCoregStatusOn())
      return;
    BusyCursorScope busy;
    const auto &c = p.controls;
    const float cutoff = c.ExcludeAbove ? static_cast<float>(c.OvlPxCutoff) / 100.0f : 1.0f;
    d.setOvlPxCutoff(cutoff, c.ExclNeg, d.getHasOverlay());
    resetOvlWindow(p);
  }

  // ---- Region statistics and source

  static void updateRoiStats(Panel &p) {
    auto &c = p.controls;
    TMCDomainInterface &d = *p.fMCDomain;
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
    const char point = p.decimalPoint;
    c.MeanText = PanelFixed(r->mean, digits, point);
    c.MedianText = PanelFixed(r->median, digits, point);
    c.SDText = PanelFixed(r->sd, digits, point);
    c.MaxText = PanelFixed(r->max, digits, point);
    c.MinText = PanelFixed(r->min, digits, point);
    c.AreaText = PanelFixed(r->area, PanelSizeDecimals(r->area), point);
    c.VolumeText = PanelFixed(r->volume, PanelSizeDecimals(r->volume), point);
    c.VoxCountText = std::to_string(r->count);
  }

  static void RoiSourceImUdlRadioButtonClick(Panel &p) { p.fMCDomain->setIsRoiFromOvl(false); }
  static void RoiSourceActionExecute(Panel &p) { p.fMCDomain->setIsRoiFromOvl(true); }
  static void RoiSourceActionUpdate(Panel &p) { p.controls.RoiSourceEnabled = p.fMCDomain->getHasOverlay(); }

  static void ROISizeComboBoxChange(Panel &p) {
    // Typed text that is no integer raises the conversion error; nothing is sent.
    p.fMCDomain->setRoiCursorSize(plat::StrToInt(p.controls.ROISizeText));
  }

  static void StatsScopeMaskRadioButtonClick(Panel &p) {
    p.fMCDomain->setVOIStatsScope(TMCDomainInterface::vsLesionMask);
  }
  static void StatsScopeVOIRadioButtonClick(Panel &p) {
    p.fMCDomain->setVOIStatsScope(TMCDomainInterface::vsTargetVoi);
  }
  static void StatsScopeAllRadioButtonClick(Panel &p) {
    p.fMCDomain->setVOIStatsScope(TMCDomainInterface::vsWholeVolume);
  }

  static void ShowLesionMaskCurveBitBtnClick(Panel &p) { p.fMCDomain->showMaskRoiIntensityCurve(); }

  // ---- The intensity chart; without one the axes count as 0..1

  static double leftMin(const Panel &p) { return p.chart ? p.chart->LeftMin() : 0.0; }
  static double leftMax(const Panel &p) { return p.chart ? p.chart->LeftMax() : 1.0; }
  static void redrawChart(Panel &p) {
    if (p.chart)
      p.chart->Redraw();
  }
  static void FixYaxisCheckBoxClick(Panel &p) {
    if (p.chart)
      p.chart->SetLeftAutomatic(!p.controls.FixYaxis);
  }
  // After the curves were drawn: a fixed axis takes the edits' range, an
  // automatic one shows its range in them.
  static void followYAxis(Panel &p) {
    auto &c = p.controls;
    if (c.FixYaxis) {
      if (p.chart)
        p.chart->SetLeftRange(c.MinY, c.MaxY);
    } else {
      c.MaxY = leftMax(p);
      c.MinY = leftMin(p);
    }
  }

  // ---- The curve's marker

  // The dynamic scan whose time is nearest to x; -1 without a time list.
  static int findNearestIndex(Panel &p, bool structural, float x) {
    const TFloatPtrList *times = p.fMCDomain->getTempXaxisData(structural);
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

  // A left press within 5 pixels of the marker starts a drag; `markerX` is
  // the marker's time (none without a marker) and `samples` the number of
  // points of the curve.
  template <class Chart>
  static void ROIIntensityChartMouseDown(Panel &p, Chart *chart, bool left, int x, const double *markerX,
                                         size_t samples) {
    if (!left)
      return;
    p.fMarkerDragging = false;
    if (!chart || !chart->MarkerActive())
      return;
    if (markerX)
      p.fMarkerDragging = std::abs(chart->PositionOfBottom(*markerX) - x) < 5;
    if (!p.fLastImgSet)
      p.controls.LastImgText = std::to_string(static_cast<int>(samples) - 1);
  }
};
