#pragma once
// The T2 (and T2*) analysis settings window of one image window (cookie
// "T2RelaxSettingsWin"): echo times, 5D series, noise handling, smoothing,
// weighting, the fit method and output maps; "Process" stores them and runs
// the T2 maps on its window.

#include "plugins/decayfit/ui/TRelaxationFormBase.h"

class QComboBox;
class QDoubleSpinBox;
class QTimer;

class TT2RelaxationSettingsForm : public TRelaxationFormBase {
  Q_OBJECT
public:
  TT2RelaxationSettingsForm(QWidget *owner, WinDomainInterface *window, RelaxationPluginInstance *plugin);

  QDoubleSpinBox *minTEEdit, *delTEEdit;
  QLabel *delTEText;
  QPushButton *EdiTEBitBtn, *ResetTEBitBtn;
  QCheckBox *ignoreDicomTECheckBox, *is5DDataCheckBox;
  QCheckBox *R2BaselineCorrCheck, *doLogLinFitCheckBox;
  QComboBox *T2LSQWgtComboBox;
  QCheckBox *T2MapCheckBox, *R2MapCheckBox, *MoMapCheckBox, *ChiSqCheckBox;

public slots:
  void ignoreDicomTECheckBoxClick();
  void EdiTEBitBtnClick();
  void ResetTEBitBtnClick() { ExtractTEs(); }
  void AutoDetectNoiseLevelCheckBoxClick();
  // The enabled states that follow the echo-time list (run when idle).
  void LogLinFitActionUpdate();
  void OKBtnClick();
  void HelpButton2Click();

protected:
  void closeEvent(QCloseEvent *event) override;

private:
  void ExtractTEs();
  void setScrollBar();
  QTimer *idle;
};
