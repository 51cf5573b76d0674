#pragma once
// The modal dialog "Kinetic modelling Settings": the less common parameters
// of the DCE analysis. Opening copies PermeabilityAttrib into the controls,
// OK copies them back; Cancel leaves the settings as they were.

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;

class TPermeabilitySettingsForm : public QDialog {
  Q_OBJECT
public:
  explicit TPermeabilitySettingsForm(QWidget *owner);

  void InitiateControls();
  void OKActionExecute();
  // The visibility and enabling rules (run when a control changes).
  void OKActionUpdate();
  void Button1Click();
  void LoadPopAIFfromFileButtonClick();
  void HelpButtonClick();

  // Chooses the population AIF file; replaceable for tests (empty: cancelled).
  static std::function<QString(QWidget *parent)> &FileChooser();

  bool fInitialised = false;
  bool fAccepted = false;

  QTabWidget *PageControl;
  QComboBox *KineticModelComboBox, *ModelSelStatsTestComboBox, *SpikeSettingCombo;
  QLabel *ModelSelStatsTestLabel, *PValLabel;
  QDoubleSpinBox *PValSpinEdit, *SpikeCutoffSpinEdit, *EnhThrestSpinEdit;
  QCheckBox *CreateModelMapCheckBox, *CreateErrorMapCheckBox, *ApplyNLLSQ, *FilterMatrixSolCheckBox;
  QSpinBox *AUCCutoffSpinEdit, *TissueDelayEdit, *T1BloodSpinEdit, *AIFIterSpinEdit;
  QCheckBox *NormalizeToAIFCheckBox, *RemoveSpikesCheckBox, *DCEPixelWiseCheckBox, *LinearSIR1ConvCheckBox;
  QRadioButton *DCEGlobalAutoCorrectionCheckBox, *DCEFixedDelayRadioButton;
  QDoubleSpinBox *ScaleFactorEdit;
  QCheckBox *useSmaxCheckBox, *useAUCCheckBox, *useFMAUCCheckBox, *useTdCheckBox, *useTTPCheckBox,
      *exclSpikesCheckBox, *useAIFforVOFCheckBox, *useVOFSmaxCheckBox, *useVOFAUCCheckBox, *useVOFTdCheckBox,
      *useVOFTTPCheckBox, *exclVOFSpikesCheckBox;
  QRadioButton *PopAIF1Button, *PopAIF2Button, *PopAIFFromFileButton, *PopAIF3Button;
  QGroupBox *BiExpGroupBox, *FileGroupBox;
  QDoubleSpinBox *DSpinEdit, *r1SpinEdit, *a1SpinEdit, *a2SpinEdit, *m1SpinEdit, *m2SpinEdit;
  QPushButton *Button1, *LoadPopAIFfromFileButton, *HelpButton, *CancelBtn, *OKButton;
  QLineEdit *popAIFFileEdit;
  QDoubleSpinBox *popAIFTempResSpinEdit;

protected:
  void done(int result) override;
};
