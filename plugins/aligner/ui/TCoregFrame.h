#pragma once
// The co-registration page: the interaction page of the "Coreg" mode. It
// shows the task's source and reference series as thumbnails, runs the
// automatic registration or lets the user set the overlay's translation,
// rotation, scale and vertex per axis, sets how the overlay is shown, and
// finally verifies the result into the source series (and, on request, its
// stored files) or cancels the task. One page per process; main thread only.

#include "plugins/aligner/detail/CoregFrameRules.h"
#include "utilities/Observable.h"

#include <QFrame>

#include <array>
#include <string>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSlider;
class QToolButton;
class InterCoregTask;
class TManCoregDomain;
class TThumbnailForm;
class WinDomainInterface;

class TCoregFrame : public QFrame, public Observer {
public:
  static TCoregFrame *getInstance();
  // The plug-in's side: the page goes into the mode's scroll area, watches
  // the pipeline and starts on a current inter-series task; closing ends the
  // manual state and takes the page out of the area again.
  static void OpenOn(QWidget *modeArea);
  static void Close();
  // Installs the plug-in's page seam (CoregPluginInstance::CoregPage) on the
  // interaction frames' "Coreg" mode; false takes it out again.
  static void InstallPage(bool on = true);
  // Frees the page (which finishes its task without starting the next).
  static void DeleteInstance();
  // A parent, when given, must be a widget.
  explicit TCoregFrame(QWidget *parent = nullptr);
  ~TCoregFrame() override;

  // Anything but a widget raises "TCoregFrame::setParent(): Improper parent.".
  void setParent(QObject *parent);
  void setParentMargins(short left, short widthReduction, short top, short heightReduction);
  // Without a parent raises "TCoregFrame::resizeToParent(): Missing parent.".
  void resizeToParent();
  // Without a parent raises "TCoregFrame::Show(): Missing parent.".
  void Show();
  // Starts on the pipeline's current task.
  void init();
  void FinishTask(bool startNext);
  void end();

  void UpdateFrameSize();
  void ShowBgPanel();
  void HideBgPanel();
  void MinimizeAutoPanel();
  void MaximizeAutoPanel();
  void MinimizeManualBox();
  void MaximizeManualBox();
  void MinimizeVisualBox();
  void MaximizeVisualBox();
  void UpdateMagneticTransformation();
  void PreviewTransformation();
  static double GetAngleInRange(double &angle);
  void SetVisualOptionsVisible(bool) {}
  bool SettingsOK();
  void AddThumbnail(WinDomainInterface *series, int isReference);

  // Button and edit handlers.
  void fStartAutoBtnClick();
  void fVerifyBtnClick();
  void fCancelBtnClick();
  void fAutoBtnClick();
  void fManualBtnClick();
  void fVisualBtnClick();
  void fHelpActionExecute();
  // Enter in a parameter edit (axis 0 RL, 1 AP, 2 IS), a click on its spin.
  void ParamEnter(aligner::detail::CoregColumn column, int axis);
  void ParamSpin(aligner::detail::CoregColumn column, int axis, bool up);
  void StepEnter(aligner::detail::CoregColumn column);
  void StepSpin(aligner::detail::CoregColumn column, bool up);
  void ResetColumn(aligner::detail::CoregColumn column);
  void UpdateManParamCtrls();
  void UpdateVisualControls();

  void obsUpdate(Observable *source, unsigned long long aspects) override;

  InterCoregTask *CurrentTask() const { return fTask; }
  QLineEdit *Edit(aligner::detail::CoregColumn column, int axis) const;
  QLineEdit *StepEdit(aligner::detail::CoregColumn column) const;
  static double &Step(aligner::detail::CoregColumn column);

  QGroupBox *fActionsPanel;
  QScrollArea *ScrollBox1, *ScrollBox2;
  QFrame *fBgPanel, *fTextPanel;
  QGroupBox *fAutoPanel, *fManualParamsBox, *fVisualBox;
  QPushButton *fStartAutoBtn, *fHelpBtn, *fCancelBtn, *fVerifyBtn;
  QToolButton *fAutoBtn, *fManualBtn, *fVisualBtn;
  QLineEdit *fVoxelSizeBox, *fSmoothWidth, *fExpandFactor, *fNSamples, *fNHistogramBins;
  QCheckBox *fSmooth, *fExpand, *fSubSample, *fSmoothHist, *fBETBtn;
  QSlider *fOpacityTrackbar;
  QLabel *fOpacityValueLabel, *fCheckerBoardLabel;
  QComboBox *fActivePaletteCombo, *fCheckerBoardCombo;
  QCheckBox *fCheckerBoardCheck, *fHideCheck, *fPreviewCheck;

  static double fgDeltaTrans, fgDeltaRot, fgDeltaScale, fgDeltaVtx;

private:
  // The page's group boxes, built once by the constructor in this order.
  void BuildTaskPanel();
  void BuildTextPanel();
  void BuildAutoPanel();
  void BuildManualPanel();
  void BuildVisualPanel();
  void BuildButtons();
  void initControls();
  void LoadSettingsIntoControls();
  // Shows the stored value of one setting in its box.
  void ShowSetting(aligner::detail::CoregSettingField field);
  void Detach();
  double StoredValue(aligner::detail::CoregColumn column, int axis) const;
  void SetValue(aligner::detail::CoregColumn column, int axis, double v);
  int Digits(aligner::detail::CoregColumn column) const;
  void ShowValue(aligner::detail::CoregColumn column, int axis, double v);
  void CheckInputIsInt(QLineEdit *edit);
  void CheckInputIsDouble(QLineEdit *edit);

  TManCoregDomain *fCoregDomain;
  double fTransZeroTol = 0.0001, fRotZeroTol = 0.0001, fVtxZeroTol = 0.0001;
  int fRotDigits = 1, fScaleDigits = 2, fTransDigits = 1, fVtxDigits = 1;
  short fHeightReduction = 0, fLeft = 0, fWidthReduction = 0, fTop = 0;
  InterCoregTask *fTask = nullptr;
  WinDomainInterface *fRefDomainIF = nullptr, *fSrcDomainIF = nullptr;
  TThumbnailForm *fSrcThumbnail = nullptr, *fRefThumbnail = nullptr;
  bool fBgShown = false;
  // Start has launched a run whose end has not yet reached the page.
  bool fAutoRunning = false;
  bool fUpdatingVisual = false;
  std::array<std::array<QLineEdit *, 3>, 4> fParamEdits{};
  std::array<QLineEdit *, 4> fStepEdits{};

  static TCoregFrame *fgInstance;
};
