/*
 * Declares a Qt dialog that is at the same time a settings window for the plug-in and an observer.
 * SetMode() picks the DWI or the DTI page, after which the widgets and the list behind BValues()
 * hold the input of a run. SetDWIAttributes() and SetDTIAttributes() check that input and move it
 * into shared attribute objects, returning false when it is refused. ShowAsSettings() offers the
 * same pages modally and ends without queuing a task.
 */
#pragma once
// "Diffusion Analysis": the per-window dialog in which the DWI maps and the
// DTI run of one series are set up and started. It writes the DWI and DTI
// settings, then starts the plug-in's DoDWIMaps or DoDTIMaps; it also shows
// the noise threshold on the series and on an optional thumbnail.

#include "plugins/anisoplug/DiffusionPluginInstance.h"
#include "utilities/Observable.h"

#include <QDialog>

#include <vector>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class QTimer;

class TDiffusionSettingsForm : public QDialog, public DiffusionSettingsWindow, public Observer {
  Q_OBJECT
public:
  // The domain stays with the caller and must outlive the dialog; tests pass a stack object
  // declared before the form. The plug-in, aligner and thumbnail pointers may be null as long as
  // no run is started.
  TDiffusionSettingsForm(QWidget *owner, WinDomainInterface *domain, DiffusionPluginInstance *plugin,
                         VLMPluginInstanceInterface *aligner, TThumbnailForm *thumbnail);
  ~TDiffusionSettingsForm() override;

  // ---- DiffusionSettingsWindow
  void SetMode(int mode) override;
  void ShowNonModal() override;
  int ShowAsSettings() override;
  // close() arrives at closeEvent(), while accept() and reject() arrive at done(), so cleanup has
  // to hold for both overrides.
  void CloseWindow() override { close(); }

  void obsUpdate(Observable *source, unsigned long long aspects) override;

  // The b-value list (b=0 included).
  std::vector<float> &BValues();
  WinDomainInterface *Domain() const { return domain; }
  int NoiseLevel() const { return noiseLevel; }
  bool SettingsMode() const { return settingsMode; }

  // Internal steps, public for the idle handlers and tests.
  void InitiateControls();
  void ExtractDWIbvalues();
  void UpdateDWIbvalues();
  void UpdateDirectionLabels();
  void FindNoiseRange();
  void ShowThumbnailNoiseLevel();
  // False means the request was refused with a message, for example on an empty b-value list. A
  // bi-exponential fit on three b-values is not refused: it falls back to the log-linear fit,
  // gives a message and returns true.
  bool SetDWIAttributes();
  // Parses the text fields and checks their ranges, bounds included: FA values 0 to 1, turning
  // angle 0 to 180 degrees, fiber length from 0 up. The angle is stored as its cosine, so 60
  // becomes 0.5.
  bool SetDTIAttributes();

  QTabWidget *PageControl;
  QWidget *DWIPage, *DTIPage;
  // DWI page
  QDoubleSpinBox *minBEdit, *delBEdit, *bValCutoffEdit, *PValSpinEdit, *bValSynSpinEdit;
  QLabel *delBLabel, *bValLabel, *PValLabel;
  QPushButton *EditBvalsBitBtn;
  QComboBox *NoOfDWICombo, *DWILSQWgtComboBox;
  QCheckBox *DWIIgnoreDicomCheckBox, *boIsLastCheckBox;
  QRadioButton *MonoExpRadioButton, *BiExpRadioButton, *MixedModelButton;
  QCheckBox *BaselineCorrectCheckBox, *RemoveSpikesCheckBox, *doLogLinFit, *DWISmoothCheckBox,
      *DWITempSmoothCheckBox, *DWIShowNoiseLevelCheckBox;
  QSlider *LowPassLMDTrackBar, *SetDWNoiseLevelTrackBar;
  QCheckBox *DWI_ADC_CheckBox, *DWI_bMax_CheckBox, *DWI_Anisotropy_CheckBox, *Chi2CheckBox,
      *DWI_T2Corr_CheckBox;
  QCheckBox *fADCCheckBox, *sADCCheckBox, *FastFractCheckBox, *SlowFractCheckBox;
  QPushButton *ProcessButton, *CloseButton, *HelpButton;
  // DTI page
  QLabel *DTIndirLabel, *Nob0Label, *bZeroLabel, *CurrentConfigLabel;
  QPushButton *GradConfigButton;
  QCheckBox *DTICheckbox, *DTI_FA_Checkbox, *DTI_TraceW_Checkbox, *DTI_meandiff_Checkbox,
      *DTI_eigenvalues_CheckBox;
  QLineEdit *MaxFAIntensityScaleEdit;
  QCheckBox *DTIAutoDetectNoiseCheckBox, *DTIShowNoiseLevelCheckBox;
  QSlider *SetNoiseLevelTrackBar;
  QCheckBox *AverageCheckBox, *DTISmoothCheckBox, *MotionCorrectionCheckBox, *EddyCorrectionCheckBox;
  QPushButton *ShowCoregButton;
  QCheckBox *FiberTrackingCheckBox;
  QRadioButton *SeedRadioButton, *RoiRadioButton;
  QSpinBox *NumberOfSeedPointsSpinEdit;
  QLineEdit *FAThresholdEdit, *AngleThresholdEdit, *MinFiberLengthEdit;
  QPushButton *LaunchMPRButton, *ProcessButton2, *CloseButton2, *HelpButton2;

public slots:
  void OKBtnClick();
  void CancelBtnClick() { close(); }
  void EditBvalsBitBtnClick();
  void NoOfDWIComboChange();
  void DWIIgnoreDicomCheckBoxClick();
  void minBEditAfterExit() { UpdateDWIbvalues(); }
  void delBEditAfterExit() { UpdateDWIbvalues(); }
  // The box is passed as an argument, which QCheckBox's own signals do not carry, so a connection
  // has to bind it.
  void ShowNoiseLevelCheckBoxClick(QCheckBox *clicked);
  void SetNoiseLevelTrackBarChange(QSlider *moved);
  void DTIAutoDetectNoiseCheckBoxClick();
  void ShowCoregButtonClick();
  void LaunchMPRButtonClick();
  void GradientConfigActionExecute();
  void GradientConfigActionUpdate();
  void DiffusionSettingsUpdateActionUpdate();
  void HelpActionExecute();

protected:
  void closeEvent(QCloseEvent *event) override;
  void done(int result) override;

private:
  void BuildDWIPage();
  void BuildDTIPage();
  void FitScreen(const QRect &screen);
  void FormClose();

  WinDomainInterface *domain;
  DiffusionPluginInstance *plugin;
  VLMPluginInstanceInterface *aligner;
  TThumbnailForm *thumbnail;
  Observable *observable = nullptr;
  int dynScanCount = 0, sliceCount = 0, imageCount = 0;
  bool dicomSeries = false;
  bool settingsMode = false;
  int noiseLevel = 0, noiseMaximum = 500;
  bool updatingNoise = false;
  bool autoDetectNoise = false;
  bool initialised = false;
  bool closed = false;
  QTimer *idle;
};
