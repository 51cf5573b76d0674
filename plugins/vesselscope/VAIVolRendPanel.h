#pragma once
// The analysis panel of the VAI window without its widgets: the panel's
// state, its binding to the multi-channel domain and to the region curve
// analyser, the progress of the pipeline's running task (an automatic
// co-registration, for one) and the perfusion series parameters of the
// "Image format" page. The widget hands its control values in through
// `controls` before a handler runs and shows them again afterwards.
//
// The panel observes two sources from SetWinDomain until it is destroyed:
// the multi-channel domain and the pipeline controller. Destroying it ends
// the region curve analyser too. Main thread only; the controller notifies
// on that thread.

#include "pixstore/Palette.h"
#include "plugins/mcshared/PanelFileDialog.h"
#include "plugins/mcshared/TwinLesionHistogram.h"
#include "utilities/Observable.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class AIFAttrib;
class TMCDomainInterface;
class VLMPluginInstanceInterface;
class WinDomainInterface;

struct VAIPanelControls {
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
  bool CheckCoregEnabled = true;
  std::string checkCoregCaption = "Show struct <-> func coreg";
  // The co-registration panel's progress bar.
  struct Bar {
    int minimum = 0, maximum = 100, value = 0;
    bool visible = false;
  } ProgressBar;

  // Overlay.
  double ovlWMax = 400, ovlWMin = 0;
  // The overlay toggle action and every control linked to it.
  bool ToggleOvlEnabled = false, ToggleOvlChecked = false;
  std::string ToggleOvlCaption = "Show overlay";
  std::string CurrentOvlName;
  std::string OvlPxValText;
  int OvlWinPos = 128, OvlWinLow = 0, OvlWinHigh = 255; // the window track bar
  std::string CurrentOvlWinLWText;
  int OvlPxCutoff = 99;
  bool ExcludeAbove = false, ExclNeg = false;
  int PalIndex = 1;
  int ColorBarIndex = 1; // the strip of PalImageList shown
  int OvlOpacityPos = 50;
  int MaskColour = 0x0000FF; // 0x00BBGGRR
  bool ShowMaskAsVolRendEnabled = false;

  // ROI stats.
  std::string StatsCaption = "Active window: ";
  std::string MeanText, MedianText, SDText, MaxText, MinText, AreaText, VolumeText, VoxCountText;
  int Decimals = 1;
  bool AutoDec = true;
  bool RoiSourceOverlay = false, RoiSourceEnabled = false;
  std::string ROISizeText = "1";

  // Lesion segmentation and statistics.
  int segMode = 2; // 2 seed growing, 1 erase, 0 add
  int sgMode = 0;  // 2 replace, 1 remove, 0 add
  bool SG3D = true;
  int BrushSize = 5;
  int SISens = 100;
  bool ExclZeroValPx = true, ROiExcludeZerovals = true, UseRoundCurs = true;
  bool setTargetVoiDown = false; // the speed button of the segmentation page
  bool TargetVOIChecked = false;
  bool RegisterLesionMaskEnabled = false, SaveEnabled = false; // the latter also the morphology group
  // "Clear mask", "Undo last", "EXIT segmentation" and "Save mask to DB ...".
  bool LesionEditButtonsEnabled = false;
  bool ToggleLesionMaskEnabled = true;
  std::string ToggleLesionMaskCaption = "Show lesion mask";
  std::vector<std::string> LesionStatsIPDataItems;
  int LesionStatsIPDataIndex = -1;
  // "Lesion stats" page.
  std::string LesionMeanText, LesionMedianText, LesionSDText, LesionMaxText, LesionMinText;
  std::string LesionSkewnessText, LesionKurtosisText, LesionVoxelCountText;
  int LesionDecimals = 1;
  bool UpdateLesionStatsEnabled = false, StatsScopeMaskEnabled = false;
  std::string histFrequencyAxisTitle;
  // The bars of the histogram's "Current ROI" series.
  std::vector<HistBar> histBars;

  // Dynamic ROI analysis.
  bool ChartPanelVisible = true, HistPanelVisible = true, DynSettingsPanelVisible = true;
  bool HysteresisChartVisible = true, RoiIntensityChartVisible = true;
  bool ShowRoiIntensityEnabled = true, ShowHistEnabled = true;
  std::string ShowRoiIntensityCaption, ShowHistCaption;
  bool ShowLesionMaskCurveEnabled = false, SetAsAIFEnabled = false;
  bool ShowLoopsEnabled = false;                      // "Hysteresis curves": two echoes only
  int ShowRoiIntensityGlyph = -1, ShowHistGlyph = -1; // entries of the glyph list
  std::string baselineMaxText, LastImgText;
  // The intensity chart's series 1 to 4 ("TE#1", "TE#2", "g-var (TE#1)",
  // "g-var (TE#2)"), each written out while its legend box is on, and the
  // loop chart's points; "Hysteresis curves" chosen shows the loop.
  struct Series {
    std::vector<std::pair<double, double>> points;
    bool active = true;
  };
  Series CurveTE1, CurveTE2, GvarTE1, GvarTE2;
  std::vector<std::pair<double, double>> loopPoints;
  // The loop chart's arrows, each from one sample to the next.
  struct Arrow {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int colour = 0; // 0x00BBGGRR
    bool operator==(const Arrow &o) const {
      return x0 == o.x0 && y0 == o.y0 && x1 == o.x1 && y1 == o.y1 && colour == o.colour;
    }
  };
  std::vector<Arrow> loopArrows;
  // The intensity chart's series 0 "Marker".
  std::vector<std::pair<double, double>> markerSeries;
  bool ShowLoops = false;
  bool LeakageCorr = true;
  double UpscaleFact = 3; // 1 to 6; its whole part is used
  bool FixYaxis = false;
  double MinY = 0, MaxY = 0;
  int MarkedImageAsIndex = 0;

  // Perfusion analysis: the maps asked for (an "...Enabled" flag beside a
  // check box the idle update or the form may disable).
  bool rBF = false, rBV = true, MTT = false, TTP = false;
  bool Leakage = true, LeakageEnabled = true, Extraction = false, ExtractionEnabled = false;
  bool VAMapsEnabled = true; // the VAI metrics group: two echoes only
  bool VAI_VF = true, VAI_VSI = true, VAI_VA = true, VAI_VD = true, VAI_PeakShift = true,
       VAI_VesselCal = true, CBVfromSE = true;
  // The analysis scope: "Whole image" or "Current Lesion mask".
  bool ScopeAll = false;
  bool MaskScope = false, MaskScopeEnabled = false;
  // The AIF source, one of four radio buttons.
  bool NoDeconv = true, PopAIF = false, UserDefAIF = false, AutoAIF = false;
  bool UserDefAIFEnabled = false;
  bool RemoveOutl = false, SpatSmooth = false;
  bool ShowNoiseLevel = false, ShowNoiseLevelEnabled = true;
  bool NormVtxArea = true, SignedVtxAreas = true;
  int GaussKernel = 1; // FWHH in pixels
  int ADC = 70;        // 10^-3 mm^2/s
  bool doGaussFit = false;
  int NoiseLevelMax = 500, NoiseLevelPos = 0;
  std::string NoiseLevelText;
  bool ProcessEnabled = true;
  bool LesionSegmSheetEnabled = true;

  // Image format: "Perfusion series parameters:".
  bool UseDcmSeqPar = true;
  bool isSingleEchoSeries = false;
  double TE1 = 30, TE2 = 100; // ms
  double TD = 1500;           // ms between dynamics
  int TESortIndex = 0;        // 0 all echoes per dynamic, 1 all dynamics per echo
};

// The intensity chart as the curve handlers see it: it draws the controls'
// marker and four curves, and its automatic axes follow them.
class VAICurveChart {
public:
  virtual ~VAICurveChart() = default;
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

class VAIVolRendPanel : public Observer {
public:
  static constexpr const char *kNoInterface = "TVAIVolRendFrame::SetWinDomain():\tNo interface.";
  static constexpr const char *kMissingParent = "TVAIVolRendFrame::Show():\tMissing parent.";

  VAIVolRendPanel();
  // Leaves the pipeline controller and deletes the region curve analyser.
  virtual ~VAIVolRendPanel();
  VAIVolRendPanel(const VAIVolRendPanel &) = delete;
  VAIVolRendPanel &operator=(const VAIVolRendPanel &) = delete;

  VAIPanelControls controls;
  // Run around each notification of the domain: the widget hands its values
  // in first and shows the results afterwards.
  std::function<void()> beforeNotification, afterNotification;
  // The progress bar's values changed: the widget shows them and repaints
  // the bar at once, without waiting for the event loop.
  std::function<void()> progressBarChanged;
  // After a step: the panel takes the focus and is repainted at once.
  std::function<void()> progressStepped;
  // Rebuilds the dual-echo curves of the chart; starts as rebuildDynCurves.
  std::function<void()> updateDynCurves;
  // Refreshes the lesion histogram's colours after a palette change
  // (updateLesionHistogram unless replaced).
  std::function<void()> histogramColoursChanged;
  // Redraws the loop chart from the controls' loop points and arrows.
  std::function<void()> loopChanged;
  // The intensity chart; without one the curve handlers draw into the
  // controls only and take the axes as 0..1.
  VAICurveChart *chart = nullptr;
  // The handlers of the overlay window and the statistics that the
  // notifications run; they start as the panel's own
  // (OvlWinMinMaxTrackBarChange, updateRoiStats, updateLesionStats), and
  // each may be left empty.
  std::function<void()> overlayTrackBarChanged, roiStatsChanged, lesionStatsChanged, lesionSizeChanged;
  // The system's decimal separator, for the numbers the panel writes as text.
  char decimalPoint = '.';

  VLMPluginInstanceInterface *fVolumetrixPlugin = nullptr;
  VLMPluginInstanceInterface *fBolusflowPlugin = nullptr;
  VLMPluginInstanceInterface *fStudybasePlugin = nullptr; // none without Studybase

  // Binds the window, its multi-channel domain (cookie "MCDomainInterface")
  // and the region curve analyser, and observes the domain and the pipeline.
  void SetWinDomain(WinDomainInterface *domain);
  // Nothing of the panel or its analyser may reach the domain once
  // Volumetrix deletes it.
  void DetachFromDomain();
  // Loads the controls from the settings and the domain; `hasParent` is
  // whether the widget sits in a window.
  void Show(bool hasParent, int frameWidth);
  void obsUpdate(Observable *source, unsigned long long aspects) override;

  // The pipeline's running task on the progress bar.
  void InitProgressBar();
  void SetProgressBar();
  void StepProgressBar();
  void StopProgressBar();

  // "Image format" page.
  void SeqParUpdate();
  void SeqParUpdateBitBtnClick();
  void TESortComboBoxChange();
  void UseDcmParCheckBoxClick();
  // A new functional series was set (the domain's aspect 28).
  void updateFuncDomainSpecs();
  void updateDerivedDomainList();

  // ---- "Display options" and "Overlay" pages; the handlers shared with
  // the multi-channel panel behave as its own.
  void XTransSpinEditChange();
  void CoregResetBitBtnClick();
  void MPRwMaxSpinEditChange();
  void MPRwMinSpinEditChange();
  void FwMaxSpinEditChange();
  void FwMinSpinEditChange();
  void MPRWinLevelResetBitBtnClick();
  void FuncWinLevelWidthActionExecute();
  void FuncWinLevelWidthActionUpdate();
  void LinkLWCheckBoxClick();
  void LinkZoomCheckBoxClick();
  void MPRIntplOnClick();
  void MPRIntplOffClick();
  void OvlOpacityTrackBarChange();
  void LMDColorEditChange();
  void ClearOvlButtonClick();
  void ToggleOverlayActionExecute();
  void ShowMaskAsVolRendActionUpdate();
  void VolRendButtonClick();
  void OvlWinMinMaxTrackBarChange();
  void ovlWMaxSpinEditExit();
  void ovlWMinSpinEditExit();
  void OvlWinLevelResetBitBtnClick();
  void PalComboBoxChange();
  void UpdatePxScaleBitBtnClick();
  static std::vector<int> getPaletteAsTColor(PaletteType type);
  // The processing options change no display setting.
  void GaussKernelSpinEditChange() {}
  void ADCSpinEditChange() {}
  // The co-registration check button.
  void ToggleCoregActionExecute();
  void ToggleCoregActionUpdate();
  void ToggleOverlayActionUpdate();

  // ---- Region statistics, analysis scopes, noise level and the
  // dynamic-data panel.
  void updateRoiStats();
  void updateRoiDescr() {}
  void DecimalsSpinEdit1Change() { updateRoiStats(); }
  void AutoDecCheckBoxClick() { updateRoiStats(); }
  void ROISizeComboBoxChange();
  void RoiSourceImUdlRadioButtonClick();
  void RoiSourceActionExecute();
  void RoiSourceActionUpdate();
  void ROiExcludeZerovalsCheckBoxClick();
  void FixYaxisCheckBoxClick();
  void ShowLesionMaskCurveBitBtnClick();
  void StatsScopeMaskRadioButtonClick();
  void StatsScopeVOIRadioButtonClick();
  void StatsScopeAllRadioButtonClick();
  void VoiScopeRadioButtonClick() {}
  void MaskScopeRadioButtonClick();
  void ScopeAllRadioButtonClick();
  // The fit choice is read when the curves are next built.
  void doGammaFitRadioButtonClick() {}
  void doGaussFitRadioButtonClick() {}
  void SetNoiseLevelTrackBarChange();
  void ShowNoiseLevelCheckBoxClick();
  void RoiIntensityUpdateActionUpdate();
  // Opens or closes the chart and its settings panel together.
  void ShowRoiIntensityBitBtnClick();

  // ---- The curve marker. The mouse handlers serve both charts and work
  // on the intensity chart's marker and axes.
  void setupRangeLine();
  // The dynamic scan whose time is nearest to x; -1 without a time list.
  int findNearestIndex(float x);
  void ROIIntensityChartMouseDown(bool left, int x);
  void ROIIntensityChartMouseMove(int x);
  // A mouse-up on either chart, dragged or not: the marker's scan ends the
  // baseline, and the mean curves are extracted and drawn again.
  void ROIIntensityChartMouseUp();

  // ---- "Lesion stats" page and its histogram.
  void updateLesionStats();
  void updateLesionHistogram();
  void DecimalsSpinEditChange() { updateLesionStats(); }
  void ExclZeroValPxCheckBoxClick();
  // Leaves the segmentation first while it runs.
  void UpdateLesionStatsBitBtnClick();
  void UpdateLesionStatsActionUpdate();
  void ShowHistBitBtnClick();
  void UsePalColorsCheckBoxClick() { updateLesionHistogram(); }
  // Shows the histogram options dialog (on the VAI settings), then redraws.
  void HistOptionsBitBtnClick();
  std::function<void()> histOptionsDialog;
  // "Save" of the lesion's voxel values, through the frame's file dialog.
  void SavePxlBitBtnClick();
  std::function<bool(const PanelFileDialog &request, std::string &path)> fileDialog;
  // The lesion histogram's chart; without one the bottom axis follows the
  // settings.
  TwinHistChart *histChart = nullptr;

  // ---- The dual-echo curves and the hysteresis loop.
  // Builds the ΔR2 curves of the region (leakage corrected when asked),
  // fits the bolus model to each and draws the chosen view.
  void rebuildDynCurves();
  // The four curves into series 1 to 4 (echo2 and model2 may be null); n
  // dynamics, u model samples per dynamic.
  void updateRoiIntensityCurves(const float *echo1, const float *echo2, const float *model1,
                                const float *model2, int n, int u);
  // The loop of the two model curves of n x u samples: x the spin-echo
  // change to the power 1.5 (sign kept), y the gradient-echo change.
  void updateHysteresisCurve(const float *model1, const float *model2, int n, int u);
  void ShowTICRadioButtonClick();
  void ShowLoopsRadioButtonClick();
  // Takes the "TE#1" curve as shown as the user AIF.
  void SetAsAIFBitBtnClick();

  // ---- Copy and save.
  static constexpr const char *kRegionStatsHeader = "Mean;Median;SD;Max;Min;Area(mm^2);Volume(mL);#pixels;";
  // The lines "Copy data" puts on the clipboard: the curves shown, or the
  // loop's points while the loop is chosen.
  std::vector<std::string> reformatForSave() const;
  std::vector<std::string> roiStatsLines() const;
  std::vector<std::string> lesionStatsLines() const;
  std::vector<std::string> histDataLines() const;
  void CopyRoiStatsButtonClick();
  void CopyLesionStatsButtonClick();
  void CopyHistDataBitBtnClick();
  void CopyDataBitBtnClick();
  // "Copy chart" on the curve page: always the intensity chart, also while
  // the loop shows.
  void CopyCurvesBitBtnClick();
  std::function<void()> copyIntensityChart;

  // Every action update the idle loop runs.
  void ActionsUpdate();

  // "Process": validates the set-up, hands every processing parameter to
  // the settings and the analysis scope to the domain, and runs Bolusflow
  // (action 1 for one echo, 2 for two).
  void ProcessBitBtnClick();
  // The analysis mask of n voxels: 1 where the resampled lesion mask's
  // lowest bit is set (the domain keeps other flags in the upper bits).
  static std::unique_ptr<uint8_t[]> AnalysisMask(const bool *resampled, size_t n);
  // The idle update of the "Perfusion Analysis" page.
  void ProcessActionUpdate();
  // ---- Lesion mask editing, the target VOI and saving the mask.
  // "EXIT segmentation".
  void ExitSegmBitBtnClick();
  void AddRadioButtonClick();
  void EraseRadioButtonClick();
  void SeedGrowingRadioButtonClick();
  void SetTargetVOIActionExecute();
  void SetTargetVOIActionUpdate();
  void SetTargetVOI2SpeedButtonClick();
  void RegLesionMaskClick();
  void RegisterLesionMaskActionUpdate();
  void ToggleLesionMaskActionUpdate();
  // Makes the mask an image series of the main program and hands it to
  // Studybase's "Save to Database".
  void SaveMaskToDBBitBtnClick();

  TMCDomainInterface *fMCDomain = nullptr;
  WinDomainInterface *fWinDomain = nullptr;
  // The AIF the user set from the region curve; none until then.
  std::unique_ptr<AIFAttrib> fUserAIF;

  bool fGuiReady = false;
  bool fSeqParConfirmed = false;
  bool fFuncNotDicom = false;
  bool fCoregCheckOn = false;
  bool fMarkerDragging = false;
  bool fApplyGuiEdits = true;
  bool fSymmetricOvlWindow = false;
  int fMarkerIdx = 2;
  int fBaselineMax = 2;
  int fLastImg = 0;
  bool fLastImgSet = false, fBaselineSet = false;

private:
  double leftMin() const;
  double leftMax() const;
  void redrawChart();
  // Switches the target VOI; the interaction mode follows (0 while placing).
  void switchTargetVoi();
  Observable *fPipeline = nullptr;
};
