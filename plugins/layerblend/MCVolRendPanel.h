#pragma once
// The analysis panel of the multi-channel window without its widgets: the
// panel's state, its binding to the multi-channel domain, the observer
// reactions, the sequence parameters of the "Image format" page, the signal
// conversion of the dynamic curve and the processing through the DCE module.
// The widget hands its control values in through `controls` before a handler
// runs and shows them again afterwards; the panel never owns image data.

#include "pixstore/Palette.h"
#include "plugins/mcshared/PanelFileDialog.h"
#include "plugins/mcshared/TwinLesionHistogram.h"
#include "utilities/Observable.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class AIFAttrib;
class StringEdit;
class TMCDomainInterface;
class VLMPluginInstanceInterface;
class WinDomainInterface;

// A check box or radio button as the handlers see it.
struct PanelCheck {
  bool on = false;
  bool enabled = true;
};

// The control values the handlers read and write, named after their controls.
struct MCPanelControls {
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
  bool lesionSegmSheetEnabled = true;

  // Display options.
  int MPRwMax = 0, MPRwMin = 0, FwMax = 0, FwMin = 0;
  bool FuncWinEnabled = true;
  bool LinkLW = true, LinkZoom = true;
  bool MPRIntplOn = true;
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
  int MaskColour = 0x0000FF; // 0x00BBGGRR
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

  // Lesion segmentation and statistics.
  int segMode = 2; // 2 seed growing, 1 erase, 0 add
  int sgMode = 0;  // 2 replace, 1 remove, 0 add
  bool SG3D = true;
  int BrushSize = 5;
  int SISens = 100;
  bool ExclZeroValPx = true, ROiExcludeZerovals = true, UseRoundCurs = true;
  std::vector<std::string> LesionStatsIPDataItems;
  int LesionStatsIPDataIndex = -1;
  std::string histFrequencyAxisTitle;
  int SGThrsPos = 70, SGRngPos = 30;
  // The effect-size track bar runs from 1 to the track bar's default maximum.
  int MorphEffectSizePos = 1, MorphEffectSizeMax = 10;
  int MaskOpacityPos = 50;
  std::string LesionVolText, LesionVoxCountText;
  bool RegisterLesionMaskEnabled = false, SaveMaskEnabled = false, MorphOpEnabled = false;
  bool ClearOvlEnabled = false, UndoMaskEnabled = false, ExitSegmEnabled = false;
  bool SetOvlAsMaskEnabled = false, ToggleLesionMaskEnabled = true;
  // "Lesion stats" page.
  std::string LesionMeanText, LesionMedianText, LesionSDText, LesionMaxText, LesionMinText;
  std::string LesionSkewnessText, LesionKurtosisText, LesionVoxelCountText;
  int LesionDecimals = 1;
  bool UpdateLesionStatsEnabled = false, StatsScopeMaskEnabled = false;
  std::string ShowHistCaption = "Show histogram";
  int ShowHistGlyph = 1; // index into the panel's bitmaps
  // The bars of the histogram's "Current ROI" series.
  std::vector<HistBar> histBars;

  // Dynamic ROI analysis.
  bool ChartPanelVisible = false, HistPanelVisible = false;
  bool ShowRoiIntensityEnabled = false, ShowHistEnabled = false;
  std::string ShowRoiIntensityCaption = "Show ROI Intensity curve";
  int ShowRoiIntensityGlyph = 1; // index into the panel's bitmaps
  bool ShowLesionMaskCurveEnabled = false;
  bool FixYaxis = false;
  double MinY = 0, MaxY = 0;
  std::string leftAxisTitle = "Signal Intensity (a.u.)";
  std::string ROISizeText = "1";
  std::string baselineMaxText = "3", maxTTPText = "10", LastImgText = "3";
  int MarkedImageAsIndex = 0;
  int MEDispIndex = 0;
  bool MEDispEnabled = true;
  int SIConvIndex = 2;
  bool SIConvEnabled = true;
  bool LinearSIR1Conv = false;
  double BaselineT1 = 1300;
  // Series 0 "Marker" and series 1 "Current ROI" of the intensity chart.
  std::vector<std::pair<double, double>> markerSeries, roiSeries;

  // Perfusion analysis.
  PanelCheck K12{true}, K21, Vp, Ve, BF, WashIn, WashOut, ModelSelection;
  PanelCheck R2Peak{true}, R2AUC, R2BF;
  bool RemoveOutl = false, SpatSmooth = false, ExcludeLatePeaks = false;
  int NoiseLevelMax = 500, NoiseLevelPos = 0;
  std::string NoiseLevelText = "100";
  bool ShowNoiseLevelEnabled = true, ShowNoiseLevel = false;
  int KinModelIndex = 0;
  bool PixelWiseDelay = true;
  PanelCheck PopAIF{true}, UserDefAIF;
  PanelCheck MaskScope, VoiScope{true}, WholeImageScope;
  bool ProcessEnabled = true;

  // Lesion stats: the statistics scope (0 mask, 1 VOI, 2 all).
  int StatsScope = 2;

  // Image format.
  int TEcount = 0;
  int TESortIndex = 0;
  double TempRes = 2;
  double Flip = 20, TR = 30, TD = 50;
  bool UseDcmPar = true;
};

using MCHistChart = TwinHistChart;

// The intensity chart as the curve handlers see it: it draws the controls'
// "Marker" and "Current ROI" series, and its automatic axes follow them.
class MCCurveChart {
public:
  virtual ~MCCurveChart() = default;
  // Shows both series of the controls and brings the axes up to date.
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

class MCVolRendPanel : public Observer {
public:
  // Opens the values-list dialog on `values` (edited in place on OK) and
  // answers whether it ended with OK.
  using ValuesDialog = std::function<bool(std::vector<float> &values, const std::string &caption,
                                          const std::string &prompt, bool firstOption, bool secondOption)>;

  MCVolRendPanel();
  // Clears the settings' pointers into data the panel or the domain owns.
  virtual ~MCVolRendPanel();
  MCVolRendPanel(const MCVolRendPanel &) = delete;
  MCVolRendPanel &operator=(const MCVolRendPanel &) = delete;

  MCPanelControls controls;
  // Run around each notification: the widget hands its values in first and
  // shows the results afterwards.
  std::function<void()> beforeNotification, afterNotification;
  ValuesDialog valuesDialog;
  // The system's decimal separator, for the numbers the panel writes as text.
  char decimalPoint = '.';
  // The handlers of the overlay window, statistics and curve controls that
  // the notifications run; they start as the panel's own
  // (OvlWinMinMaxTrackBarChange, updateRoiStats, updateLesionStats,
  // updateLesionDimStats), and each may be left empty.
  std::function<void()> overlayTrackBarChanged, roiStatsChanged, lesionStatsChanged, lesionSizeChanged;

  VLMPluginInstanceInterface *fVolumetrixPlugin = nullptr;
  VLMPluginInstanceInterface *fKtransmapPlugin = nullptr;

  // Stores the window domain and observes its multi-channel domain.
  void SetWinDomain(WinDomainInterface *domain);
  // Loads the controls from the settings and the domain; `hasParent` is
  // whether the widget sits in a window.
  void Show(bool hasParent, int frameWidth);
  void obsUpdate(Observable *source, unsigned long long aspects) override;
  void updateFuncDomainSpecs();
  void updateDerivedDomainList();

  // "Image format" page.
  void SeqParUpdateBitBtnClick();
  void EdiTEBitBtnClick();
  void EditDynScanTimesClick();
  void TESortComboBoxChange();
  void UseDcmParCheckBoxClick();
  void MEDispComboBoxChange();

  // Signal conversion of the cursor-trace curve; `out` takes as many values
  // as the curve has.
  void convertSIR1(float *out, int mode);
  void SIConvComboBoxChange();
  // ---- Co-registration check ("Display options").
  void CheckCoregBitBtnClick();
  // Any of the three translation or three rotation edits changed.
  void XTransSpinEditChange();
  void CoregResetBitBtnClick();

  // ---- Window, display and overlay controls.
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
  void ToggleOverlayActionUpdate();
  void ShowMaskAsVolRendActionUpdate();
  void VolRendButtonClick();
  void OvlWinMinMaxTrackBarChange();
  void ovlWMaxSpinEditExit();
  void ovlWMinSpinEditExit();
  void OvlWinLevelResetBitBtnClick();
  void PalComboBoxChange();
  void UpdatePxScaleBitBtnClick();
  // The palette box's entry as a palette type; ptHot for an index out of range.
  static PaletteType PaletteOfIndex(int index);
  // One 0x00BBGGRR colour per entry of a palette (the entry's flags dropped).
  static std::vector<int> getPaletteAsTColor(PaletteType type);
  static std::vector<int> PaletteAsTColor(const PaletteEntries &entries);

  // ---- Region statistics, scopes and the intensity curve.
  void updateRoiStats();
  void updateRoiDescr() {}
  void updateDynCurve();
  void DecimalsSpinEdit1Change() { updateRoiStats(); }
  void AutoDecCheckBoxClick() { updateRoiStats(); }
  void RoiIntensityUpdateActionUpdate();
  void ShowRoiIntensityBitBtnClick();
  void ROISizeComboBoxChange();
  void RoiSourceImUdlRadioButtonClick();
  void RoiSourceActionExecute();
  void RoiSourceActionUpdate();
  void ROiExcludeZerovalsCheckBoxClick();
  void FixYaxisCheckBoxClick();
  void ShowLesionMaskCurveBitBtnClick();
  void VoiScopeRadioButtonClick();
  void MaskScopeRadioButtonClick();
  void WholeImageScopeRadioButtonClick();
  void StatsScopeMaskRadioButtonClick();
  void StatsScopeVOIRadioButtonClick();
  void StatsScopeAllRadioButtonClick();
  void SetNoiseLevelTrackBarChange();
  void ShowNoiseLevelCheckBoxClick();

  // ---- The curve's marker line.
  void setupRangeLine();
  // The dynamic scan whose time is nearest to x; -1 without a time list.
  int findNearestIndex(float x);
  // Chart mouse events at a pixel column; `left` for the left button.
  void ROIIntensityChartMouseDown(bool left, int x);
  void ROIIntensityChartMouseMove(int x);
  void ROIIntensityChartMouseUp();

  // The intensity chart; without one the curve handlers draw into the
  // controls only and take the axes as 0..1.
  MCCurveChart *chart = nullptr;
  // Refreshes the lesion histogram's colours after a palette change
  // (updateLesionHistogram unless replaced).
  std::function<void()> histogramColoursChanged;

  // ---- "Lesion segmentation" page: settings the segmenter reads.
  void AddRadioButtonClick();
  void EraseRadioButtonClick();
  void SeedGrowingRadioButtonClick();
  void BrushSizeSpinEditChange();
  void UseRoundCursCheckBoxClick();
  void SGAddRadioButtonClick();
  void RemoveRadioButtonClick();
  void SGReplaceRadioButtonClick();
  void SG2DRadioButtonClick();
  void SG3DRadioButtonClick();
  void SISensSpinEditChange();
  // Segmenter commands; `endOfScroll` is whether the thumb was let go.
  void SGThrsTrackBarTrack(bool endOfScroll);
  void SGRngTrackBarTrack(bool endOfScroll);
  void DilateButtonClick();
  void ErodeButtonClick();
  void AddOutlButtonClick();
  void RemoveOutlButtonClick();
  void SaveButtonClick();
  void UndoButtonClick();
  void MaskOpacityTrackBarChange();
  void ToggleLesionMaskActionExecute();
  void ToggleLesionMaskActionUpdate();
  void RegLesionMaskClick();
  void ExitSegmBitBtnClick();
  void RegisterLesionMaskActionUpdate();
  void SetOvlAsMaskActionUpdate();
  void SetOvlAsMaskActionExecute();
  void updateLesionDimStats();

  // ---- "Lesion stats" page and its histogram.
  void updateLesionStats();
  void updateLesionHistogram();
  void DecimalsSpinEditChange() { updateLesionStats(); }
  void ExclZeroValPxCheckBoxClick();
  void UpdateLesionStatsBitBtnClick();
  void UpdateLesionStatsActionUpdate();
  void ShowHistBitBtnClick();
  void UsePalColorsCheckBoxClick() { updateLesionHistogram(); }
  // Shows the histogram options dialog, then redraws whatever it ended with.
  void HistOptionsBitBtnClick();
  std::function<void()> histOptionsDialog;

  // ---- Copy and save of the results.
  void CopyRoiStatsButtonClick();
  void CopyLesionStatsButtonClick();
  void CopyDataBitBtnClick();
  void CopyHistDataBitBtnClick();
  void SavePxlBitBtnClick();
  // Appends the intensity curve's lines to `list`.
  void reformatForSave(StringEdit *list);
  std::vector<std::string> roiStatsLines() const;
  std::vector<std::string> lesionStatsLines() const;
  std::vector<std::string> histDataLines() const;

  // The lesion histogram's chart; without one the bottom axis follows the
  // settings.
  MCHistChart *histChart = nullptr;
  // Answers a file dialog with the chosen path; false when it is cancelled
  // (and when there is none).
  std::function<bool(const PanelFileDialog &request, std::string &path)> fileDialog;

  // Processing through the DCE module.
  void ProcessBitBtnClick();
  void ProcessActionUpdate();
  void KinModelComboBoxChange();
  void SetAsAIFBitBtnClick();

  TMCDomainInterface *fMCDomain = nullptr;
  WinDomainInterface *fWinDomain = nullptr;

  bool fGuiReady = false;
  bool fSeqParConfirmed = false;
  bool fEchoTimesSet = false;
  bool fFuncNotDicom = false;
  bool fMarkerDragging = false;
  bool fCoregCheckOn = false;
  bool fApplyGuiEdits = true;
  bool fReprocessData = true;
  bool fSymmetricOvlWindow = false;
  int fMarkerIdx = 2;
  int fBaselineMax = 2;
  int fMaxTTP = 0;
  int fLastImg = 0;
  bool fLastImgSet = false, fMaxTTPSet = false, fBaselineSet = false;
  int fSIConvCode = 2;
  int fKinModel = 200;
  std::unique_ptr<AIFAttrib> fUserAIF;

  // Every action update the idle loop runs.
  void ActionsUpdate();

private:
  void leavePixelEditing();
  bool activeIsStructural();
  // The overlay window back to the overlay's whole value range.
  void resetOvlWindow();
  double leftMin() const;
  double leftMax() const;
  void redrawChart();
};

// The conversion of one curve: `in` and `out` hold n values; mode 0 SPGR,
// 1 saturation recovery, 2 signal difference; baselineEnd the last baseline
// sample; flip in degrees, TR, TD and T10 in ms.
struct SIR1Parameters {
  int baselineEnd = 0;
  int flipAngle = 20;
  double TR = 30, TD = 50, T10 = 1300;
  bool linear = false;
};
void ConvertSIR1(const float *in, int n, float *out, int mode, const SIR1Parameters &p);
