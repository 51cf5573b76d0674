/*
 * Declares two Qt dialogs whose controls are public members, so that code outside the class can
 * set a control and then call a slot directly, without showing the dialog. Values() turns the
 * state of the controls into a plain struct from PerfusionSettingsRules.h, which keeps that state
 * usable without widgets.
 */
#pragma once
// "Perfusion Settings" and "Advanced Perfusion Settings": modal dialogs over
// the perfusion settings. Each shows the settings when it opens and writes
// them back only on OK.

#include "plugins/bolusflow/PerfusionSettingsRules.h"

#include <QDialog>

#include <functional>

// Forward declarations suffice because the classes hold pointers; code that calls into a control
// has to include its Qt header itself.
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;

class TPerfusionSettingsForm : public QDialog {
  Q_OBJECT
public:
  explicit TPerfusionSettingsForm(QWidget *owner);

  bolusflow::PerfusionSettingsValues Values() const;

  QTabWidget *Pages;
  QCheckBox *NormalizeCBVCheckBox, *RemoveVesselsCheckBox, *RemoveSpikesCheckBox;
  QDoubleSpinBox *OutlCutofftSpinEdit;
  QCheckBox *CreateVarMapCheckBox, *CreateBrainMaskCheckBox, *CreateVesselMaskCheckBox, *MeanSoImageCheckBox,
      *CreateUncorrCBVCheck, *CreateUnmaskedCBVCheckBox, *ChiSquareCheckBox, *RegIndexCheckBox;
  // Checking IterativeSVDButton disables SVDThresEdit. OK then leaves the stored threshold as it
  // was, even if the disabled edit holds another number.
  QRadioButton *sSVDRadioButton, *cSVDRadioButton, *ManualSVDThresButton, *IterativeSVDButton;
  QDoubleSpinBox *SVDThresEdit, *ScalingFactorEdit;
  QPushButton *OKBtn, *CancelBtn, *AdvancedBitBtn, *HelpBtn;

public slots:
  void OKBtnClick();
  void AdvancedBitBtnClick();
  void UpdateActionUpdate();
};

class TAdvancedPerfusionSettingsForm : public QDialog {
  Q_OBJECT
public:
  explicit TAdvancedPerfusionSettingsForm(QWidget *owner);

  bolusflow::AdvancedPerfusionSettingsValues Values() const;
  // Chooses the population AIF file; "" cancels.
  static std::function<QString(QWidget *parent)> &FileChooser();

  QRadioButton *MTTfromAUCBButton, *MTTfromfMomentButton;
  QCheckBox *SaveSWAIFBox;
  QSpinBox *ClusterCountLMDSpinEdit;
  QCheckBox *useMTTclusterCheckBox, *useSIclusterCheckBox;
  QSpinBox *BrainClusterClassSpinEdit;
  QCheckBox *ExlNonBrainFromMask;
  QComboBox *RefTissueComboBox;
  QRadioButton *BoxermanLeakageFitButton, *ResLeakageFitButton;
  QLabel *ArrowLabel;
  QCheckBox *ParFitResLeakCheckBox, *GlobalResCorr;
  QDoubleSpinBox *KtransCutoffEdit;
  QRadioButton *T1T2CorrButton, *T2CorrectionButton, *BVfromAUCRadioButton, *BVfromResAUCRadioButton;
  QSpinBox *TikIterCountSpinEdit, *AutoAIFIterSpinEdit;
  QCheckBox *useSmaxCheckBox, *useAUCCheckBox, *useFMAUCCheckBox, *useTTPCheckBox, *useTdCheckBox,
      *exclSpikesCheckBox;
  QRadioButton *PopAIFPredef1, *PopAIFPredef2, *PopAIFFromFile;
  QLineEdit *popAIFFileEdit;
  QPushButton *LoadPopAIFfromFileButton;
  QDoubleSpinBox *DSpinEdit, *r1SpinEdit, *popAIFTempResSpinEdit;
  QCheckBox *QuadraticAIF;
  QPushButton *OKBtn, *CancelBtn, *HelpButton;

public slots:
  void OKBtnClick();
  void UpdateActionUpdate();
  // A chosen file that cannot be opened leaves popAIFFileEdit unchanged. A file judged too short
  // still goes into the edit, with a warning; that judgement depends on popAIFTempResSpinEdit too,
  // so set the resolution first.
  void LoadPopAIFfromFileButtonClick();
};
