#pragma once
// The analysis panel of the multi-channel window without its widgets: the
// panel's state, its binding to the multi-channel domain, the observer
// reactions, the sequence parameters of the "Image format" page, the signal
// conversion of the dynamic curve and the processing through the DCE module.
// The widget hands its control values in through `controls` before a handler
// runs and shows them again afterwards; the panel never owns image data.

#include "plugins/mcshared/TwinLesionEditing.h"
#include "plugins/mcshared/TwinVolRendPanel.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

class StringEdit;
class VLMPluginInstanceInterface;
class WinDomainInterface;

// A check box or radio button as the handlers see it.
struct PanelCheck {
  bool on = false;
  bool enabled = true;
};

// The control values of the multi-channel panel beyond those both panels
// have, named after their controls.
struct MCPanelControls : TwinPanelControls, TwinLesionEditControls {
  bool lesionSegmSheetEnabled = true;

  // Display options.
  bool MPRIntplOn = true;

  // Dynamic ROI analysis.
  std::string leftAxisTitle = "Signal Intensity (a.u.)";
  std::string maxTTPText = "10";
  int MEDispIndex = 0;
  bool MEDispEnabled = true;
  int SIConvIndex = 2;
  bool SIConvEnabled = true;
  bool LinearSIR1Conv = false;
  double BaselineT1 = 1300;
  // Series 1 "Current ROI" of the intensity chart.
  std::vector<std::pair<double, double>> roiSeries;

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
using MCCurveChart = TwinCurveChart;

struct LayerblendPanelTraits {
  using Settings = MCAttrib;
  // The widget runs no handler before the panel has a domain.
  static constexpr bool kGuardsDomain = false;
  static constexpr const char *kRegionStatsHeader = "Mean;Median;SD;Max;Min;Area(mm^2);Volume(mL);#pixels";
  static constexpr const char *kNoInterface = "TMCVolRendFrame::SetWinDomain():\tNo interface.";
};

class MCVolRendPanel : public TwinVolRendPanel<MCVolRendPanel, MCPanelControls, LayerblendPanelTraits>,
                       public TwinLesionEditing<MCVolRendPanel> {
public:
  // Opens the values-list dialog on `values` (edited in place on OK) and
  // answers whether it ended with OK.
  using ValuesDialog = std::function<bool(std::vector<float> &values, const std::string &caption,
                                          const std::string &prompt, bool firstOption, bool secondOption)>;

  MCVolRendPanel();
  // Clears the settings' pointers into data the panel or the domain owns.
  ~MCVolRendPanel() override;

  ValuesDialog valuesDialog;
  VLMPluginInstanceInterface *fKtransmapPlugin = nullptr;

  // Stores the window domain and observes its multi-channel domain.
  void SetWinDomain(WinDomainInterface *domain) { BindDomain(domain); }
  // Loads the controls from the settings and the domain; `hasParent` is
  // whether the widget sits in a window.
  void Show(bool hasParent, int frameWidth);
  void obsUpdate(Observable *source, unsigned long long aspects) override;
  void updateFuncDomainSpecs();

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
  // ---- Co-registration check and overlay ("Display options", "Overlay").
  void CheckCoregBitBtnClick();
  void ToggleOverlayActionUpdate();

  // ---- The intensity curve, analysis scopes and noise level.
  void updateDynCurve();
  void RoiIntensityUpdateActionUpdate();
  void ShowRoiIntensityBitBtnClick();
  void VoiScopeRadioButtonClick();
  void MaskScopeRadioButtonClick();
  void WholeImageScopeRadioButtonClick();
  // "Current Lesion mask" checked as a click would: the scope follows.
  void CheckMaskScope();
  void SetNoiseLevelTrackBarChange();

  // ---- The curve's marker line.
  void setupRangeLine();
  // Chart mouse events at a pixel column; `left` for the left button.
  void ROIIntensityChartMouseDown(bool left, int x);
  void ROIIntensityChartMouseMove(int x);
  void ROIIntensityChartMouseUp();

  // ---- "Lesion stats" page.
  void updateLesionStats();
  void UpdateLesionStatsBitBtnClick();

  // ---- Copy of the intensity curve.
  void CopyDataBitBtnClick();
  // Appends the intensity curve's lines to `list`.
  void reformatForSave(StringEdit *list);

  // Processing through the DCE module.
  void ProcessBitBtnClick();
  void ProcessActionUpdate();
  void KinModelComboBoxChange();
  void SetAsAIFBitBtnClick();

  bool fEchoTimesSet = false;
  bool fReprocessData = true;
  int fMaxTTP = 0;
  bool fMaxTTPSet = false;
  int fSIConvCode = 2;
  int fKinModel = 200;

  // Every action update the idle loop runs.
  void ActionsUpdate();

private:
  void leavePixelEditing();
  bool activeIsStructural();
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
