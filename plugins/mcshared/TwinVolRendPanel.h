#pragma once
// The analysis panel of a window over a multi-channel domain without its
// widgets, as Layerblend's and Vesselscope's panels share it: the control
// values both panels have, the intensity chart as the curve handlers see it,
// and the panel's base: its binding to the domain, the hooks the widget
// fills, the state both keep, and the handlers whose bodies are one
// (TwinPanelDisplay.h, TwinPanelLesion.h, TwinPanelNotices.h). Each panel
// derives from TwinVolRendPanel over itself, its controls (derived from
// TwinPanelControls) and a traits class. The widget hands its control values
// in through `controls` before a handler runs and shows them again
// afterwards. Main thread only.
//
// Traits give:
//   using Settings      the plug-in's settings singleton (histogram,
//                       zero-value and options settings)
//   kGuardsDomain       each shared handler does nothing until the panel
//                       has a domain (otherwise the widget runs none before)
//   kRegionStatsHeader  the first line "Copy stats" writes on "ROI stats"
//   kNoInterface        what SetWinDomain raises for a window without one

#include "parameters/MCAttrib.h"
#include "pixstore/Palette.h"
#include "pixstore/TPaletteManager.h"
#include "platform/rtl/Exception.h"
#include "plugins/mcshared/PanelFileDialog.h"
#include "plugins/mcshared/TwinLesionHistogram.h"
#include "plugins/mcshared/TwinPanelDisplay.h"
#include "plugins/mcshared/TwinPanelLesion.h"
#include "plugins/mcshared/TwinPanelNotices.h"
#include "stagechain/TMCDomainInterface.h"
#include "utilities/Observable.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class VLMPluginInstanceInterface;
class WinDomainInterface;

// The control values both panels read and write, named after their controls.
struct TwinPanelControls {
  enum Page : int {
    pgDisplayOptions = 0,
    pgOverlay,
    pgRoiStats,
    pgLesionSegmentation,
    pgDynamicRoiAnalysis,
    pgPerfusionAnalysis,
    pgLesionStats,
    pgImageFormat,
    pgHelp
  };
  int page = pgDisplayOptions;

  // Display options.
  int MPRwMax = 0, MPRwMin = 0, FwMax = 0, FwMin = 0;
  bool FuncWinEnabled = true;
  bool LinkLW = true, LinkZoom = true;
  double XTrans = 0, YTrans = 0, ZTrans = 0;
  double XRot = 0, YRot = 0, ZRot = 0;
  bool CoregPanelVisible = false;
  std::string checkCoregCaption = "Show struct <-> func coreg";

  // Overlay.
  double ovlWMax = 400, ovlWMin = 0;
  int OvlWinPos = 128, OvlWinLow = 0, OvlWinHigh = 255; // the window track bar
  std::string CurrentOvlWinLWText;
  int OvlPxCutoff = 99;
  bool ExcludeAbove = false, ExclNeg = false;
  int PalIndex = 1;
  int ColorBarIndex = 1; // the strip of PalImageList shown
  int OvlOpacityPos = 50;
  std::string CurrentOvlName;
  bool ToggleOvlEnabled = false;
  std::string ToggleOvlCaption = "Show overlay";
  bool ShowMaskAsVolRendEnabled = false;
  std::string OvlPxValText;

  // ROI stats.
  std::string StatsCaption = "Active window: ";
  std::string MeanText, MedianText, SDText, MaxText, MinText, AreaText, VolumeText, VoxCountText;
  int Decimals = 1;
  bool AutoDec = true;
  bool RoiSourceOverlay = false, RoiSourceEnabled = false;
  std::string ROISizeText = "1";
  bool ExclZeroValPx = true, ROiExcludeZerovals = true;

  // "Lesion stats" page.
  std::vector<std::string> LesionStatsIPDataItems;
  int LesionStatsIPDataIndex = -1;
  std::string LesionMeanText, LesionMedianText, LesionSDText, LesionMaxText, LesionMinText;
  std::string LesionSkewnessText, LesionKurtosisText, LesionVoxelCountText;
  int LesionDecimals = 1;
  bool UpdateLesionStatsEnabled = false, StatsScopeMaskEnabled = false;
  std::string histFrequencyAxisTitle;
  bool HistPanelVisible = false, ShowHistEnabled = false;
  std::string ShowHistCaption = "Show histogram";
  int ShowHistGlyph = 1; // index into the panel's bitmaps
  // The bars of the histogram's "Current ROI" series.
  std::vector<HistBar> histBars;

  // Dynamic ROI analysis.
  bool ChartPanelVisible = false, ShowRoiIntensityEnabled = false;
  std::string ShowRoiIntensityCaption;
  int ShowRoiIntensityGlyph = 1; // index into the panel's bitmaps
  bool ShowLesionMaskCurveEnabled = false;
  bool FixYaxis = false;
  double MinY = 0, MaxY = 0;
  std::string baselineMaxText, LastImgText;
  int MarkedImageAsIndex = 0;
  // The intensity chart's series 0 "Marker".
  std::vector<std::pair<double, double>> markerSeries;
};

// The intensity chart as the curve handlers see it: it draws the controls'
// curves, and its automatic axes follow them.
class TwinCurveChart {
public:
  virtual ~TwinCurveChart() = default;
  // Shows the controls' series and brings the axes up to date.
  virtual void Redraw() = 0;
  virtual double LeftMin() const = 0;
  virtual double LeftMax() const = 0;
  virtual double BottomMax() const = 0;
  virtual void SetLeftAutomatic(bool on) = 0;
  virtual void SetLeftRange(double min, double max) = 0;
  // The bottom-axis value at a pixel column of the chart, and back.
  virtual double BottomValueAt(int x) const = 0;
  virtual int PositionOfBottom(double value) const = 0;
  // The marker series is shown (its legend box checked).
  virtual bool MarkerActive() const = 0;
};

template <class Self, class Controls, class Traits> class TwinVolRendPanel : public Observer {
public:
  using PanelSettings = typename Traits::Settings;

  TwinVolRendPanel() = default;
  virtual ~TwinVolRendPanel() = default;
  TwinVolRendPanel(const TwinVolRendPanel &) = delete;
  TwinVolRendPanel &operator=(const TwinVolRendPanel &) = delete;

  Controls controls;
  // Run around each notification of the domain: the widget hands its values
  // in first and shows the results afterwards.
  std::function<void()> beforeNotification, afterNotification;
  // The system's decimal separator, for the numbers the panel writes as text.
  char decimalPoint = '.';
  // The handlers of the overlay window, statistics and lesion size that the
  // notifications run; each panel starts them as its own, and each may be
  // left empty.
  std::function<void()> overlayTrackBarChanged, roiStatsChanged, lesionStatsChanged, lesionSizeChanged;
  // Refreshes the lesion histogram's colours after a palette change
  // (updateLesionHistogram unless replaced).
  std::function<void()> histogramColoursChanged;
  // Shows the histogram options dialog (on the plug-in's settings).
  std::function<void()> histOptionsDialog;
  // Answers a file dialog with the chosen path; false when it is cancelled
  // (and when there is none).
  std::function<bool(const PanelFileDialog &request, std::string &path)> fileDialog;
  // The intensity chart; without one the curve handlers draw into the
  // controls only and take the axes as 0..1.
  TwinCurveChart *chart = nullptr;
  // The lesion histogram's chart; without one the bottom axis follows the
  // settings.
  TwinHistChart *histChart = nullptr;

  VLMPluginInstanceInterface *fVolumetrixPlugin = nullptr;
  TMCDomainInterface *fMCDomain = nullptr;
  WinDomainInterface *fWinDomain = nullptr;
  // The AIF the user set from the region curve; none until then.
  std::unique_ptr<AIFAttrib> fUserAIF;

  bool fGuiReady = false;
  bool fSeqParConfirmed = false;
  bool fFuncNotDicom = false;
  bool fMarkerDragging = false;
  bool fCoregCheckOn = false;
  bool fApplyGuiEdits = true;
  bool fSymmetricOvlWindow = false;
  int fMarkerIdx = 2;
  int fBaselineMax = 2;
  int fLastImg = 0;
  bool fLastImgSet = false, fBaselineSet = false;

  // ---- Co-registration shift ("Display options").
  // Any of the translation or rotation edits changed.
  void XTransSpinEditChange() { Shared(&Display::XTransSpinEditChange); }
  void CoregResetBitBtnClick() { Shared(&Display::CoregResetBitBtnClick); }

  // ---- Window, display and overlay controls.
  void MPRwMaxSpinEditChange() { Shared(&Display::MPRwMaxSpinEditChange); }
  void MPRwMinSpinEditChange() { Shared(&Display::MPRwMinSpinEditChange); }
  void FwMaxSpinEditChange() { Shared(&Display::FwMaxSpinEditChange); }
  void FwMinSpinEditChange() { Shared(&Display::FwMinSpinEditChange); }
  void MPRWinLevelResetBitBtnClick() { Shared(&Display::MPRWinLevelResetBitBtnClick); }
  void FuncWinLevelWidthActionExecute() { Shared(&Display::FuncWinLevelWidthActionExecute); }
  void FuncWinLevelWidthActionUpdate() { Shared(&Display::FuncWinLevelWidthActionUpdate); }
  void LinkLWCheckBoxClick() { Shared(&Display::LinkLWCheckBoxClick); }
  void LinkZoomCheckBoxClick() { Shared(&Display::LinkZoomCheckBoxClick); }
  void MPRIntplOnClick() { Shared(&Display::MPRIntplOnClick); }
  void MPRIntplOffClick() { Shared(&Display::MPRIntplOffClick); }
  void OvlOpacityTrackBarChange() { Shared(&Display::OvlOpacityTrackBarChange); }
  void LMDColorEditChange() { Shared(&Display::LMDColorEditChange); }
  void ClearOvlButtonClick() { Shared(&Display::ClearOvlButtonClick); }
  void ToggleOverlayActionExecute() { Shared(&Display::ToggleOverlayActionExecute); }
  void ShowMaskAsVolRendActionUpdate() { Shared(&Display::ShowMaskAsVolRendActionUpdate); }
  void VolRendButtonClick() { Shared(&Display::VolRendButtonClick); }
  void OvlWinMinMaxTrackBarChange() { Shared(&Display::OvlWinMinMaxTrackBarChange); }
  void ovlWMaxSpinEditExit() { Shared(&Display::ovlWMaxSpinEditExit); }
  void ovlWMinSpinEditExit() { Shared(&Display::ovlWMinSpinEditExit); }
  // The overlay window back to the overlay's whole value range.
  void OvlWinLevelResetBitBtnClick() { Shared(&Display::resetOvlWindow); }
  void PalComboBoxChange() { Shared(&Display::PalComboBoxChange); }
  void UpdatePxScaleBitBtnClick() { Shared(&Display::UpdatePxScaleBitBtnClick); }
  // The palette box's entry as a palette type; ptHot for an index out of range.
  static PaletteType PaletteOfIndex(int index) { return TwinPaletteOfIndex(index); }
  // One 0x00BBGGRR colour per entry of a palette (the entry's flags dropped).
  static std::vector<int> PaletteAsTColor(const PaletteEntries &entries) {
    return TwinPaletteAsTColor(entries);
  }
  static std::vector<int> getPaletteAsTColor(PaletteType type) {
    return TwinPaletteAsTColor(TPaletteManager::GetInstance()->GetPaletteEntries(type));
  }

  // ---- Region statistics, their source and scopes.
  void updateRoiStats() { Shared(&Display::updateRoiStats); }
  void updateRoiDescr() {}
  void DecimalsSpinEdit1Change() { self().updateRoiStats(); }
  void AutoDecCheckBoxClick() { self().updateRoiStats(); }
  void ROISizeComboBoxChange() { Shared(&Display::ROISizeComboBoxChange); }
  void RoiSourceImUdlRadioButtonClick() { Shared(&Display::RoiSourceImUdlRadioButtonClick); }
  void RoiSourceActionExecute() { Shared(&Display::RoiSourceActionExecute); }
  void RoiSourceActionUpdate() { Shared(&Display::RoiSourceActionUpdate); }
  void ROiExcludeZerovalsCheckBoxClick() {
    PanelSettings::GetInstance()->roiExcludeZeroVals = controls.ROiExcludeZerovals;
  }
  void StatsScopeMaskRadioButtonClick() { Shared(&Display::StatsScopeMaskRadioButtonClick); }
  void StatsScopeVOIRadioButtonClick() { Shared(&Display::StatsScopeVOIRadioButtonClick); }
  void StatsScopeAllRadioButtonClick() { Shared(&Display::StatsScopeAllRadioButtonClick); }
  void ShowNoiseLevelCheckBoxClick() {
    if (Bound())
      fMCDomain->showNoiseLevel(controls.ShowNoiseLevel);
  }

  // ---- The intensity chart and its marker.
  void FixYaxisCheckBoxClick() { Display::FixYaxisCheckBoxClick(self()); }
  void ShowLesionMaskCurveBitBtnClick() { Shared(&Display::ShowLesionMaskCurveBitBtnClick); }
  // The dynamic scan whose time is nearest to x; -1 without a time list.
  int findNearestIndex(float x) {
    if (!Bound())
      return -1;
    return Display::findNearestIndex(self(), fMCDomain->getActiveDispWin() < 4, x);
  }

  // ---- "Lesion stats" page and its histogram.
  void updateLesionHistogram() {
    if (Bound())
      Lesion::updateLesionHistogram(self(), *PanelSettings::GetInstance());
  }
  void DecimalsSpinEditChange() { self().updateLesionStats(); }
  void ExclZeroValPxCheckBoxClick() { PanelSettings::GetInstance()->exclZeroValPx = controls.ExclZeroValPx; }
  void UpdateLesionStatsActionUpdate() {
    if (Bound())
      Lesion::UpdateLesionStatsActionUpdate(self());
  }
  void ShowHistBitBtnClick() { Lesion::ShowHistBitBtnClick(self()); }
  void UsePalColorsCheckBoxClick() { self().updateLesionHistogram(); }
  // Shows the histogram options dialog, then redraws whatever it ended with.
  void HistOptionsBitBtnClick() {
    if (histOptionsDialog)
      histOptionsDialog();
    self().updateLesionHistogram();
  }
  // "Save": the lesion's voxel values, through the panel's file dialog.
  void SavePxlBitBtnClick() {
    if (Bound())
      Lesion::SavePxlBitBtnClick(self());
  }

  // ---- Copy of the results.
  std::vector<std::string> roiStatsLines() const {
    const Controls &c = controls;
    return {Traits::kRegionStatsHeader,
            TwinJoined({&c.MeanText, &c.MedianText, &c.SDText, &c.MaxText, &c.MinText, &c.AreaText,
                        &c.VolumeText, &c.VoxCountText})};
  }
  std::vector<std::string> lesionStatsLines() const { return Lesion::lesionStatsLines(self()); }
  std::vector<std::string> histDataLines() const {
    return Lesion::histDataLines(self(), *PanelSettings::GetInstance());
  }
  void CopyRoiStatsButtonClick() { TwinCopyLines(self().roiStatsLines()); }
  void CopyLesionStatsButtonClick() { TwinCopyLines(self().lesionStatsLines()); }
  void CopyHistDataBitBtnClick() { TwinCopyLines(self().histDataLines()); }

  // The lesion statistics' input list from the domain's derived series.
  void updateDerivedDomainList() { UpdateDerivedDomainList(self()); }

  // Whether the shared handlers may run: always, or once there is a domain.
  bool Bound() const { return !Traits::kGuardsDomain || fMCDomain; }

protected:
  using Display = TwinPanelDisplay<Self>;
  using Lesion = TwinPanelLesion<Self, PanelSettings>;

  Self &self() { return static_cast<Self &>(*this); }
  const Self &self() const { return static_cast<const Self &>(*this); }
  void Shared(void (*body)(Self &)) {
    if (Bound())
      body(self());
  }

  // Stores the window domain and observes its multi-channel domain (the
  // window's cookie "MCDomainInterface").
  void BindDomain(WinDomainInterface *domain) {
    auto *mc = domain ? static_cast<TMCDomainInterface *>(domain->getCookie("MCDomainInterface")) : nullptr;
    if (!mc)
      throw plat::Exception(Traits::kNoInterface);
    fWinDomain = domain;
    fMCDomain = mc;
    fMCDomain->attach(this);
  }
  // A notification of the domain between the widget's hand-over and its
  // showing: the shared reactions with the panel's own to a changed region
  // curve and to an overlay shift set from a viewer.
  template <class CurveChanged, class ShiftChanged>
  void DomainNotified(unsigned long long aspects, CurveChanged curveChanged, ShiftChanged shiftChanged) {
    if (beforeNotification)
      beforeNotification();
    HandleDomainAspects(self(), aspects, curveChanged, shiftChanged);
    if (afterNotification)
      afterNotification();
  }

  double leftMin() const { return Display::leftMin(self()); }
  double leftMax() const { return Display::leftMax(self()); }
  void redrawChart() { Display::redrawChart(self()); }
};
