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

#include "plugins/mcshared/TwinLesionEditing.h"
#include "plugins/mcshared/TwinVolRendPanel.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class VLMPluginInstanceInterface;
class WinDomainInterface;

// The control values of the VAI panel beyond those both panels have.
struct VAIPanelControls : TwinPanelControls, TwinLesionEditControls {
  // Display options.
  bool CheckCoregEnabled = true;
  // The co-registration panel's progress bar.
  struct Bar {
    int minimum = 0, maximum = 100, value = 0;
    bool visible = false;
  } ProgressBar;

  // Overlay: the toggle action and every control linked to it.
  bool ToggleOvlChecked = false;

  // Lesion segmentation, beside the page's shared values.
  // The segmentation page's speed button: down with the action, and while
  // seed growing waits for its VOI.
  bool setTargetVoiDown = false;
  bool TargetVOIChecked = false; // the target VOI action
  bool SaveMaskToDBEnabled = false;
  std::string ToggleLesionMaskCaption = "Show lesion mask";

  // Dynamic ROI analysis.
  bool DynSettingsPanelVisible = false;
  bool HysteresisChartVisible = false, RoiIntensityChartVisible = true;
  bool SetAsAIFEnabled = false;
  bool ShowLoopsEnabled = false; // "Hysteresis curves": two echoes only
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
  bool ShowLoops = false;
  bool LeakageCorr = true;
  double UpscaleFact = 3; // 1 to 6; its whole part is used

  // Perfusion analysis: the maps asked for (an "...Enabled" flag beside a
  // check box the idle update or the form may disable).
  bool rBF = false, rBV = true, MTT = false, TTP = false;
  bool Leakage = true, LeakageEnabled = true, Extraction = false, ExtractionEnabled = false;
  bool VAMapsEnabled = true; // the VAI metrics group: two echoes only
  bool VAI_VF = true, VAI_VSI = true, VAI_VA = true, VAI_VD = true, VAI_PeakShift = true,
       VAI_VesselCal = true, CBVfromSE = true;
  // The analysis scope: "Whole image" or "Current Lesion mask".
  bool ScopeAll = true;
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

using VAICurveChart = TwinCurveChart;

struct VesselscopePanelTraits {
  using Settings = VAIAttrib;
  // Each shared handler does nothing until the panel has a domain.
  static constexpr bool kGuardsDomain = true;
  static constexpr const char *kRegionStatsHeader = "Mean;Median;SD;Max;Min;Area(mm^2);Volume(mL);#pixels;";
  static constexpr const char *kNoInterface = "TVAIVolRendFrame::SetWinDomain():\tNo interface.";
};

// The lesion segmentation page is TwinLesionEditing's; the handlers below
// that carry its names are where this panel's page differs.
class VAIVolRendPanel : public TwinVolRendPanel<VAIVolRendPanel, VAIPanelControls, VesselscopePanelTraits>,
                        public TwinLesionEditing<VAIVolRendPanel> {
public:
  static constexpr const char *kNoInterface = VesselscopePanelTraits::kNoInterface;
  static constexpr const char *kMissingParent = "TVAIVolRendFrame::Show():\tMissing parent.";
  static constexpr const char *kRegionStatsHeader = VesselscopePanelTraits::kRegionStatsHeader;

  VAIVolRendPanel();
  // Leaves the pipeline controller and deletes the region curve analyser.
  ~VAIVolRendPanel() override;

  // The progress bar's values changed: the widget shows them and repaints
  // the bar at once, without waiting for the event loop.
  std::function<void()> progressBarChanged;
  // After a step: the panel takes the focus and is repainted at once.
  std::function<void()> progressStepped;
  // Rebuilds the dual-echo curves of the chart; starts as rebuildDynCurves.
  std::function<void()> updateDynCurves;
  // Redraws the loop chart from the controls' loop points and arrows.
  std::function<void()> loopChanged;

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

  // ---- "Display options" and "Overlay" pages beyond the shared handlers.
  // The processing options change no display setting.
  void GaussKernelSpinEditChange() {}
  void ADCSpinEditChange() {}
  // The co-registration check button.
  void ToggleCoregActionExecute();
  void ToggleCoregActionUpdate();
  void ToggleOverlayActionUpdate();

  // ---- Analysis scopes, noise level and the dynamic-data panel.
  void VoiScopeRadioButtonClick() {}
  void MaskScopeRadioButtonClick();
  void ScopeAllRadioButtonClick();
  // The fit choice is read when the curves are next built.
  void doGammaFitRadioButtonClick() {}
  void doGaussFitRadioButtonClick() {}
  void SetNoiseLevelTrackBarChange();
  void RoiIntensityUpdateActionUpdate();
  // Opens or closes the chart and its settings panel together.
  void ShowRoiIntensityBitBtnClick();

  // ---- The curve marker. The mouse handlers serve both charts and work
  // on the intensity chart's marker and axes.
  void setupRangeLine();
  void ROIIntensityChartMouseDown(bool left, int x);
  void ROIIntensityChartMouseMove(int x);
  // A mouse-up on either chart, dragged or not: the marker's scan ends the
  // baseline, and the mean curves are extracted and drawn again.
  void ROIIntensityChartMouseUp();

  // ---- "Lesion stats" page.
  void updateLesionStats();
  // Leaves the segmentation first while it runs.
  void UpdateLesionStatsBitBtnClick();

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

  // ---- Copy of the curves.
  // The lines "Copy data" puts on the clipboard: the curves shown, or the
  // loop's points while the loop is chosen.
  std::vector<std::string> reformatForSave() const;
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
  // "EXIT segmentation": the mask hidden and any VOI placement ended; the
  // interaction mode is left as it is.
  void ExitSegmBitBtnClick();
  // The drawing modes end a VOI placement the segmentation page started.
  void AddRadioButtonClick();
  void EraseRadioButtonClick();
  // Seed growing needs a target VOI: without one its placement starts.
  void SeedGrowingRadioButtonClick();
  void SetTargetVOIActionExecute();
  void SetTargetVOIActionUpdate();
  // The "Lesion stats" page's button: leaves segmentation first.
  void SetTargetVOI2SpeedButtonClick();
  // "Register >>": the mask registered and shown; editing goes on.
  void RegLesionMaskClick();
  // Every button that acts on the mask follows pixel editing.
  void RegisterLesionMaskActionUpdate();
  // As the shared one, with the caption following the mask.
  void ToggleLesionMaskActionUpdate();
  // "Load mask from file..." (LoadLesionMaskAction) is the shared loading
  // on the bound window, SetOvlAsMaskActionExecute and its update.
  // Makes the mask an image series of the main program and hands it to
  // Studybase's "Save to Database".
  void SaveMaskToDBBitBtnClick();

private:
  // Switches the target VOI; the interaction mode follows (0 while placing).
  void switchTargetVoi();
  Observable *fPipeline = nullptr;
};
