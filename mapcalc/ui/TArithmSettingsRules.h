#pragma once
// The arithmetic settings dialog without widgets: the state of its controls
// and every rule of the dialog (opening, operation changes, enabling, noise
// threshold, copying into the settings, the buttons and closing). The form
// mirrors this state in its widgets and calls these operations.

#include <string>

class WinDomainInterface;

// One control's state as the rules see it.
struct ArithmControl {
  bool enabled = true;
  bool visible = true;
};
struct ArithmCheck : ArithmControl {
  bool checked = false;
};
struct ArithmValue : ArithmControl {
  double value = 0, minimum = 0, maximum = 0;
};

class TArithmSettingsRules {
public:
  // The pages of the dialog.
  enum Page { ImOpPage = 0, DragDropPage = 1, PreProcPage = 2 };

  // Builds and fills the dialog's state for `domain` (the constructor's work).
  explicit TArithmSettingsRules(WinDomainInterface *domain);

  // Formula texts of the two operation lists.
  static std::string ImOpFormula(int code);
  static std::string DragDropFormula(int code);
  // Where a dialog of `width` x `height` stored at (left, top) goes on a
  // screen of screenWidth x screenHeight.
  static void Place(int left, int top, int width, int height, int screenWidth, int screenHeight, int &x,
                    int &y);

  void SiConvComboBoxChange(int index);
  void ddArithmOpComboChange(int index);
  // The enabling rules, run whenever the application is idle.
  void ArithmSettingsUpdateActionUpdate();
  // Copies the controls into the settings; false when a pCASL data set is wrong.
  bool UpdateAttributes(bool quiet);
  void ProcessBitBtnClick();
  // "Close": settings copied quietly and saved; the caller closes the dialog.
  void CloseActionExecute();
  // Whichever way the dialog closes, with its last position.
  void FormClose(int left, int top);
  void ShowNoiseLevelCheckBoxClick(bool checked);
  void NoiseLevelEditChange();
  void NoiseLevelMDTrackBarChange(int position);
  void findNoiseRange(int position);
  // The manual section of the page shown.
  int HelpSection() const;

  WinDomainInterface *domain;
  bool building = false;
  int page = ImOpPage;
  int workingCode = 0; // the selected single-series code
  double TE = 0, TR = 0, TD = 0, flipAngle = 0, T1 = 0;

  // ---- Arithmetic page
  int siConvIndex = 0;
  std::string imOpLabel;
  ArithmControl linTransfPanel, averagePanel, siConvPanel, pCASLPanel, noiseGroupBox, avgSrcPanel;
  ArithmValue pixMult, pixOffset;
  ArithmValue avgRange, avgOffset;
  ArithmValue seqPar1, seqPar2, seqPar3;
  std::string seqPar1Label, seqPar2Label, seqPar3Label;
  ArithmCheck getT1FromOvl;
  ArithmValue pcaslPLD, pcaslLD, pcaslT1b, pcaslLabelEff, pcaslLambda, pcaslST, pcaslT1ref, pcaslNEX,
      pcaslScale;
  ArithmValue noiseTrackBar;
  std::string noiseLevelLabel = "50";
  ArithmCheck currentImageSource, averageImageSource, roiSource, meanAllRoiSource, overlaySource;
  ArithmValue avrgMin, avrgMax;
  // ---- Drag-and-drop page
  int ddIndex = 0;
  std::string ddLabel;
  ArithmControl panel1, panel2, dynScanControls;
  ArithmValue f1, f2, f3, pValueCutoff, dynScanEdit;
  ArithmCheck bonfCorr, pairedT, oneSided;
  // ---- Pre-process page
  ArithmCheck smooth, removeSpikes, showNoiseLevel;
  ArithmValue avgWeight, noiseLevelEdit;
  // ---- Buttons
  ArithmControl processButton;
  std::string processCaption = "Process";

private:
  bool takesReference() const;
  bool pcaslLayoutOk() const;
  void setNoiseDisplay(bool on);
};
