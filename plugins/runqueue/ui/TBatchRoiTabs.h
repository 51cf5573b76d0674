#pragma once
// The "ROI analysis" and "Dice Coefficient" tabs of the batch settings
// window: the region statistics switches and mask names read into and from
// the batch settings, the searches that list the files or folders to
// analyse, and the start of the two runs.

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QWidget;
class TBatchSettingsForm;

class TBatchRoiTab {
public:
  TBatchRoiTab(TBatchSettingsForm *form, QWidget *sheet);
  void initRoiAnalysisOptions();
  void setRoiAttrib();
  void RoiStatsDefaultBtnClick();
  void ExportPixelValuesCheckBoxClick();
  void scanForRoiAnalysisFiles();
  void initROIAnalysis();

  QTabWidget *Pages;
  // Page "File input".
  QLineEdit *ImMapEdits[6];
  QLineEdit *RoiBrainMaskEdit, *VesselMaskEdit, *PixelValueFileNameEdit;
  QCheckBox *ResampleMaskCheckBox, *ResampleExclMaskCheckBox, *OPFilenameCheckBox, *OPStatsSettingCheckBox,
      *SaveRoiStatsCheckBox, *ExportPixelValuesCheckBox;
  QComboBox *PixIncludeComboBox;
  QDoubleSpinBox *LMDMaskCutoffEdit, *LMDExclMaskCutoffEdit;
  // Page "Statistics".
  QCheckBox *doMeanCheckBox, *doSDCheckBox, *doMedianCheckBox, *doIQRCheckBox, *doPercentilesCheckBox,
      *doPercentilesMeanCheckBox, *doHistogramCheckBox, *MaxMinCheckBox, *MaskVolumeCheckBox,
      *MaskVoxCountCheckBox, *RoiExlNegValues, *RoiExlZeroValuesCheck, *ExlcudeHighOutliersCheckBox,
      *ExlcudeLowOutliersCheckBox, *ApplyCutoffCheckBox, *ContinousCheckBox, *AllPosXCheckBox,
      *AllNegXCheckBox, *LowPassCheckBox, *GetHistBinFractCheckBox, *SingleSliceCheckBox,
      *GetDynRoiStatsCheckBox;
  QSpinBox *PercentExludedLMDSpinEdit, *HistBinsSpinEdit, *HistMaxXvalSpinEdit, *HistMinXvalSpinEdit,
      *SliceSpinEdit;
  QDoubleSpinBox *CutoffSpinEdit;
  QPushButton *RoiStatsDefaultBtn;

private:
  TBatchSettingsForm *form;
};

class TBatchDiceTab {
public:
  TBatchDiceTab(TBatchSettingsForm *form, QWidget *sheet);
  void scanForDCAnalysisFiles();
  void initDCAnalysis();

  QLineEdit *RefMaskEdit, *MaskEdits[4];

private:
  TBatchSettingsForm *form;
};

// Installs (or with false removes) the save dialog the two runs offer their tables through.
void InstallBatchRoiScreen(bool install);
