#pragma once
// The T1 analysis settings window of one image window (cookie
// "T1RelaxSettingsWin"): sequence type, inversion or delay times or flip
// angles with TR, noise handling, smoothing, weighting and output maps;
// "Process" stores them and runs the T1 maps on its window.

#include "plugins/decayfit/ui/TRelaxationFormBase.h"

class QComboBox;
class QDoubleSpinBox;
class QRadioButton;

class TT1RelaxationSettingsForm : public TRelaxationFormBase {
  Q_OBJECT
public:
  TT1RelaxationSettingsForm(QWidget *owner, WinDomainInterface *window, RelaxationPluginInstance *plugin);

  QComboBox *SeqTypeComboBox;
  QCheckBox *T1BaselineOffsetBox, *LookLockerCheck, *InvPulsCorrCheckBox;
  QRadioButton *ModButton, *RealButton;
  QGroupBox *TIGroup, *FAGroup;
  QDoubleSpinBox *minTIEdit, *delTIEdit, *minFAEdit, *delFAEdit, *TREdit;
  QLabel *delTIText, *delFAText;
  QPushButton *EditTIsBitBtn, *ResetTIsBitBtn, *EditFA_TRBitBtn, *ResetFA_TRBitBtn;
  QCheckBox *TIIgnoreDicomCheckBox, *MFIgnoreDicomCheckBox;
  QComboBox *T1LSQWgtComboBox;
  QCheckBox *T1MapCheckBox, *R1MapCheckBox, *M0MapCheckBox, *ChiSqCheckBox;

public slots:
  void SeqTypeComboBoxChange();
  void LookLockerCheckClick();
  void minTIEditExit();
  void minFAEditExit();
  void EditFA_TRBitBtnClick();
  void ResetTIsBitBtnClick() { ExtractTIValues(); }
  void ResetFA_TRBitBtnClick() { ExtractFlipAngles(); }
  void AutoDetectNoiseLevelCheckBoxClick();
  void OKBtnClick();
  void HelpButton2Click();

protected:
  void closeEvent(QCloseEvent *event) override;

private:
  void ExtractTIValues();
  void ExtractFlipAngles();
  void setScrollBar();
  void ApplySequenceStates();
};
