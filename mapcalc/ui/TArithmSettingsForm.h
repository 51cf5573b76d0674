#pragma once
// The dialog "Arithmetic Analysis Settings" of an image window: the
// single-series operation and its parameters, the operation of a later drag
// and drop, and the preprocessing and noise threshold options. Not modal and
// on top; it frees itself when closed and then tells its owner with
// arithmSettingsClosed(34468). Its rules are TArithmSettingsRules.

#include "mapcalc/ui/TArithmSettingsRules.h"

#include <QDialog>

#include <cstdint>

class QAction;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class QTimer;
class QVBoxLayout;
class QWidget;

class TArithmSettingsForm : public QDialog {
  Q_OBJECT
public:
  // The message the owner gets when the dialog closes.
  static constexpr unsigned kClosedMessage = 34468;

  TArithmSettingsForm(QWidget *owner, WinDomainInterface *domain);

  TArithmSettingsRules rules;

  QTabWidget *PageControl;
  QWidget *ImOpTabSheet, *DragDropTabSheet, *PreProcTabSheet;
  QComboBox *SiConvComboBox;
  QLabel *ImOpLMDLabel;
  QWidget *LinTransfPanel, *AveragePanel, *SIConvPanel, *pCASLPanel, *AvgSrcPanel;
  QGroupBox *NoiseGroupBox;
  QDoubleSpinBox *PixMultSpinEdit, *PixOffsetSpinEdit;
  QSpinBox *AvgRangeEdit, *AvgOffsetEdit;
  QLabel *SeqPar1, *SeqPar2, *SeqPar3;
  QDoubleSpinBox *SeqPar1SpinEdit, *SeqPar2SpinEdit, *SeqPar3SpinEdit;
  QCheckBox *GetT1FromOvlCheckBox;
  QDoubleSpinBox *pCASL_PLD_SpinEdit, *pCASL_LD_SpinEdit, *pCASL_T1b_SpinEdit, *pCASL_LabelEff_SpinEdit,
      *pCASL_lambda_SpinEdit, *pCASL_TR_SpinEdit, *pCASL_GE_T1ref_SpinEdit, *pCASL_GE_scale_SpinEdit;
  QSpinBox *pCASL_NEX_SpinEdit;
  QSlider *NoiseLevelMDTrackBar;
  QLabel *SetNoiseLevelLabel;
  QRadioButton *CurrentImageSourceButton, *AverageImageSourceButton, *RoiSourceButton, *MeanAllRoiRadioButton,
      *refIsOverlayRadioButton;
  QSpinBox *AvrgMinEdit, *AvrgMaxEdit;
  QComboBox *ddArithmOpCombo;
  QLabel *Label18, *ddLMDLabel;
  QSpinBox *DynScanEdit;
  QWidget *Panel1, *Panel2;
  QDoubleSpinBox *f1SpinEdit, *f2SpinEdit, *f3SpinEdit, *pValueCutoffSpinEdit;
  QCheckBox *BonfCorrCheckBox, *PairedTCheckBox, *OneSideTTestBox;
  QCheckBox *SmoothCheckBox, *RemoveSpikesCheckBox, *ShowNoiseLevelCheckBox;
  QSpinBox *AvgWeightEdit, *NoiseLevelEdit;
  QPushButton *HelpButton, *CloseBitBtn, *ProcessBitBtn;

signals:
  void arithmSettingsClosed(unsigned message);

public slots:
  void SiConvComboBoxChange(int index);
  void ddArithmOpComboChange(int index);
  void ArithmSettingsUpdateActionUpdate();
  void ProcessBitBtnClick();
  void CloseActionExecute();
  void HelpActionExecute();
  void ShowNoiseLevelCheckBoxClick();
  void NoiseLevelEditChange();
  void NoiseLevelMDTrackBarChange(int position);

protected:
  // Escape is "Close".
  void reject() override;
  void closeEvent(QCloseEvent *event) override;
  void showEvent(QShowEvent *event) override;

private:
  // The constructor calls the builders below in their order, which is the
  // order the widgets are made in and so the dialog's tab order; Connect runs
  // once the controls show the settings.
  void BuildOperationPage();
  QGroupBox *BuildOperationGroup();
  QGroupBox *BuildReferenceGroup();
  void BuildDragDropPage();
  void BuildPreProcessPage();
  void BuildButtons(QVBoxLayout *top);
  void Connect(QAction *help, QAction *closeKey);
  // Controls to rules and back; signals stay blocked while the widgets follow.
  void pull();
  void push();
  QTimer *updateTimer;
  bool pushing = false;
  bool closed = false;
};
