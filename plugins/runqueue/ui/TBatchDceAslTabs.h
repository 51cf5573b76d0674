#pragma once
// The "DCE analysis" and "ASL analysis" tabs of the batch settings window:
// their four pages each, filling them from the permeability and ASL
// settings, reading them back, starting the runs and writing the settings
// records afterwards. The pages live in the window's tab sheets; this
// object only holds the controls and their rules.

#include <QObject>

#include <string>

class BatchPluginInstance;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QWidget;
class TBatchSettingsForm;

class TBatchDceAslTabs : public QObject {
  Q_OBJECT
public:
  // Builds the pages below the input folder field of the two sheets.
  TBatchDceAslTabs(TBatchSettingsForm *form, BatchPluginInstance *plugin, QWidget *dceSheet,
                   QWidget *aslSheet);

  void initDCEOptions();
  bool setDCEAttrib();
  void initDCEAnalysis();
  void saveDCEConfig();
  void DCEFileTypeComboChange();
  void DCESIConvComboBoxChange();
  void DCEAIFFromFileButtonClick();
  void DCEPopAIFRadioButtonClick();
  void DCEUpdateValuesButtonClick();

  void initASLOptions();
  void setASLAttrib();
  void initASLAnalysis();
  void saveASLConfig();
  void ASLFileTypeComboChange();
  void MoFileFormatComboChange();
  void T1BRefSelBoxChange();
  void T1RefSelBoxChange();
  void ResetToDefaultClick();

  int currentSIConv() const { return siConvIndex; }
  int currentAIFSource() const { return aifSource; }

  // DCE tab.
  QTabWidget *DCEPages;
  QComboBox *DCEFileTypeCombo, *DCEOPFileTypeCombo, *KineticModelComboBox, *SpikeSettingCombo,
      *DCESIConvComboBox;
  QLineEdit *DCEExtEdit, *DCEPrefixEdit, *DCEOPSubDirEdit, *DCEAIFfNameEdit, *DCET1MapNameEdit;
  QCheckBox *DCEOpDcmAsGreyscaleCheckBox, *K12CheckBox, *K21CheckBox, *VpCheckBox, *WashInCheckBox,
      *WashOutCheckBox, *pTTPCheckBox, *AUCCheckBox, *PeakCheckBox, *BFCheckBox, *DCEErrorMapCheckBox,
      *VeCheckBox, *BATCheckBox, *DCEModelMapCheckBox, *DCEUseCarryOnAIFCheckBox, *DCEAUCNormAIFCheckBox,
      *DCEAvgAIFsCheckBox, *DCEMotionCorrectionCheckBox, *DoLSQCheck, *DCEPixelWiseCheckBox,
      *DCERemoveOutliersCheckBox, *DCEUseDcmCheckBox, *DCEFixBaselineMaxCheckBox, *NormalizeToAIFCheckBox;
  QRadioButton *DCEAIFFromFileButton, *DCEPopAIFRadioButton, *DCEPopAIF1, *DCEPopAIF2, *DCEPopAIF3,
      *DCEGlobalCorrectionCheckBox, *DCE_FixDelayRadioButton, *DCEFixedT1RadioButton,
      *DCET1MapFromFileRadioButton;
  QDoubleSpinBox *DCEScaleFactorEdit, *DCECADoseSpinEdit, *DCECARlxSpinEdit, *PValSpinEdit,
      *SpikeCutoffSpinEdit, *DCE_LMDTempResEdit, *DCE_LMDTEEdit, *DCE_TDSpinEdit, *DCE_TRSpinEdit,
      *DCE_FlipSpinEdit;
  QSpinBox *AUCCutoffSpinEdit, *DCEAIFDelayEdit, *EnhThrestSpinEdit, *DCEBaselineT1SpinEdit,
      *DCEBaselineOffsetSpinEdit1, *DCEBaselineMaxSpinEdit1, *DCELastImageSpinEdit1, *DCEExlDataSpinEdit;
  QPushButton *DCEUpdateValuesButton;

  // ASL tab.
  QTabWidget *ASLPages;
  QComboBox *ASLFileTypeCombo, *ASLOPFileTypeCombo, *MoFileFormatCombo, *T1BRefSelBox, *T1RefSelBox;
  QLineEdit *ASLExtEdit, *ASLPrefixEdit, *ASLOPSubDirEdit, *MoImgNameEdit, *MoExtEdit;
  QCheckBox *doPerfMapCheckBox, *doAvgMapCheckBox, *NoiseLevelCheckBox, *SetNegToZero,
      *ExcludeOutliersCheckBox, *useOutlSDCheckBox, *DoMoCoCheckBox, *SplitMoCoCheckBox, *InitMoCoCheckBox,
      *SmoothCheckBox, *AutoDetectDcmParCheckBox, *TimeLagCorrCheckBox, *SaveStatsCheckBox, *AutoSortCheckBox,
      *AutoDetectSTDelayCheckBox, *MoGaussSmoothCheckBox, *UseAvgCtlCheckBox, *CorrectT1RecCheckBox,
      *SliceWiseNormCheckBox;
  QRadioButton *useRawOutlButton, *useDelMOutlButton, *L_C_RadioButton, *C_L_RadioButton,
      *SeqSliceRadioButton, *SeqNSARadioButton, *pCASLRadioButton, *PASLRadioButton, *FixedMoButton,
      *MoFromCtrlButton, *MoFromImgButton, *NoNormButton, *PercentNormButton, *FixedCBFNormButton;
  QDoubleSpinBox *HighCutoffSpinEdit, *pldMaskEdit, *LDSpinEdit, *TRLMDExtSpinEdit, *T1BloodSpinEdit,
      *LabelEffExtSpinEdit, *LambdaSpinEdit, *SliceDelaySpinEdit, *MoValue, *MoTRSpinEdit, *T1RefSpinEdit,
      *globalCBF, *MoScaleSpinEdit;
  QPushButton *ResetToDefaultButton;

private:
  void buildDCE(QWidget *sheet);
  void buildASL(QWidget *sheet);
  // With NIfTI input and DICOM output the identity record comes from the Image conversion tab.
  void rebuildIdentity(int ipIndex, int opIndex);

  TBatchSettingsForm *form;
  BatchPluginInstance *plugin;
  int siConvIndex = 0;
  int aifSource = 3;
};
