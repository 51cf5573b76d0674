#pragma once
// The "T1 relaxation analysis", "T2 relaxation analysis" and "DWI" tabs of
// the batch settings window: each fills itself from the settings, reads
// itself back into them, edits its list of sequence values in the values
// dialog and starts its run over the detected case folders.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QString;
class QTabWidget;
class QWidget;
class TBatchSettingsForm;

// The values dialog as the tabs open it: edits `values` in place, true on OK.
// Replaceable for tests.
using RelaxValuesDialog = std::function<bool(QWidget *owner, std::vector<float> *values,
                                             const QString &caption, const QString &label)>;
RelaxValuesDialog &relaxValuesDialog();

// The controls every one of these tabs has on its "Main" page.
struct RelaxMainPage {
  QTabWidget *Pages = nullptr;
  QWidget *main = nullptr, *parameters = nullptr;
  QLineEdit *IpBaseDirEdit = nullptr, *IpDataExtEdit = nullptr, *PrefixEdit = nullptr,
            *OpDataSubdirEdit = nullptr;
  QComboBox *IpDataTypeComboBox = nullptr, *OpDataTypeComboBox = nullptr;
  QCheckBox *OpDcmAsGreyscaleCheckBox = nullptr; // none on the DWI tab
  // Builds the pages on the tab sheet whose input folder edit the window already made.
  void build(QWidget *sheet, QLineEdit *inputFolder, bool withGreyscale);
  void IpDataTypeComboBoxChange();
  // The tab's six folder and file settings into the batch settings.
  void read(std::string &dir, int32_t &ipType, std::string &extension, int32_t &opType, std::string &subDir,
            std::string &prefix) const;
  // 1 for "NiFTI", else 6.
  int outputType() const;
  void selectOutputType(int type);
};

class TBatchT1RelaxTab {
public:
  TBatchT1RelaxTab(TBatchSettingsForm *form, QWidget *sheet);
  void initT1RelaxOptions();
  void setT1RelaxAttrib();
  void initT1RelaxAnalysis();
  void rlxSeqTypeComboBoxChange();
  void SetFAvaluesButtonClick();

  RelaxMainPage page;
  QCheckBox *rlxT1MapCheckBox, *rlxR1MapCheckBox, *rlxChiSqMapCheckBox, *rlxMoMapCheckBox;
  QGroupBox *IRGroupBox, *MFAGroupBox, *LLGroupBox;
  QDoubleSpinBox *minTIEdit, *delTIEdit, *minFAEdit, *delFAEdit, *TREdit;
  QPushButton *SetTIvaluesButton, *SetFAvaluesButton;
  QCheckBox *UseDicomTICheckBox, *UseDicomFA_TRCheckBox;
  QComboBox *rlxSeqTypeComboBox;
  QCheckBox *rlxBaselineOffsetCheckBox, *rlxDoLLCorrCheckBox, *rlxInvPulsCorrCheckBox;
  QRadioButton *isIRModRadioButton, *isIRRealRadioButton;

private:
  TBatchSettingsForm *form;
};

class TBatchT2RelaxTab {
public:
  TBatchT2RelaxTab(TBatchSettingsForm *form, QWidget *sheet);
  void initT2RelaxOptions();
  void setT2RelaxAttrib();
  void initT2RelaxAnalysis();
  void rlxT2EdiTEBitBtnClick();

  RelaxMainPage page;
  QCheckBox *rlxT2MapCheckBox, *rlxR2MapCheckBox, *rlxT2ChiSqMapCheckBox, *rlxT2MoMapCheckBox;
  QDoubleSpinBox *rlxT2MinTEEdit, *rlxT2DelTEEdit;
  QCheckBox *rlxT2ignoreDicomTECheckBox, *rlxT2is5DDataCheckBox, *rlxT2doLogLinFitCheckBox,
      *rlxT2BaselineCorrCheck;
  QPushButton *rlxT2EdiTEBitBtn;
  QComboBox *rlxT2LSQWgtComboBox;

private:
  TBatchSettingsForm *form;
};

class TBatchDWITab {
public:
  TBatchDWITab(TBatchSettingsForm *form, QWidget *sheet);
  void initDWIOptions();
  void setDWIAttrib();
  void initDWIAnalysis();
  void NoOfDWIComboChange();
  void dwiEditBvalsBitBtnClick();

  RelaxMainPage page;
  QCheckBox *DWI_ADC_CheckBox, *DWI_T2Corr_CheckBox, *DWI_bMax_CheckBox, *DWI_Anisotropy_CheckBox,
      *fADCCheckBox, *sADCCheckBox, *FastFractCheckBox, *SlowFractCheckBox, *Chi2CheckBox;
  QRadioButton *MonoExpRadioButton, *BiExpRadioButton, *MixedModelButton;
  QComboBox *DWILSQWgtComboBox, *NoOfDWICombo;
  QCheckBox *BaselineCorrectCheckBox, *doLogLinFit, *DWIuseDicomCheckBox, *boIsLastCheckBox;
  QDoubleSpinBox *dwiFtestPValueEdit, *bValCutoffEdit, *minBEdit, *delBEdit;
  QPushButton *dwiEditBvalsBitBtn;

private:
  TBatchSettingsForm *form;
};
