#pragma once
// The "Downsampling" and "Normalize and Mask" tabs of the batch settings
// window: each fills itself from the settings, reads itself back into them
// and starts its run over the detected case folders.

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class QWidget;
class TBatchSettingsForm;

class TBatchArithmTab {
public:
  TBatchArithmTab(TBatchSettingsForm *form, QWidget *sheet);
  void initArithmOptions();
  void arithmIpDataTypeComboBoxChange();
  void setArithmAttrib();
  void initArithmAnalysis();

  QLineEdit *arithmIpBaseDirEdit, *arithmIpDataExtEdit, *arithmOpDataSubdirEdit, *arithmPrefixEdit;
  QComboBox *arithmIpDataTypeComboBox, *arithmOpDataTypeComboBox;
  QSpinBox *ImAvgSpinEdit;
  QCheckBox *doMPRReformatCheckBox;

private:
  TBatchSettingsForm *form;
};

class TBatchNormAndMaskTab {
public:
  TBatchNormAndMaskTab(TBatchSettingsForm *form, QWidget *sheet);
  void initNormalizeAndMaskOptions();
  void setNormalizeAndMaskAttrib();
  void initNormalizeAndMask();

  QCheckBox *nrmDoNormalizeCheckBox, *nrmDoRoiMaskCheckBox, *nrmIsBinaryRoiMaskCheckBox;
  QLineEdit *nrmNormRoiBufEdit, *nrmMaskROIBufEdit, *nrmIpDirEdit, *nrmOpPrefixEdit, *nrmOpSubDirEdit;
  QRadioButton *nrmCurrentROIRadioButton, *nrmAvgROIRadioButton;

private:
  TBatchSettingsForm *form;
};
