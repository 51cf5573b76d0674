#pragma once
// The "Perfusion analysis" tab of the batch settings window: eight pages of
// controls over the perfusion, batch and vessel settings, filled from the
// settings (initPerfOptions) and read back with their consistency
// corrections and OK/Cancel prompts (setPerfAttrib); the start routine that
// runs the perfusion batch, and the configuration record written after it.

#include <string>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QWidget;
class TBatchSettingsForm;

class TBatchPerfusionTab {
public:
  // Builds the pages on `page`, the window's perfusion tab sheet.
  TBatchPerfusionTab(TBatchSettingsForm *form, QWidget *page);

  void initPerfOptions();
  // False when a correction prompt was cancelled; what was read before stays.
  bool setPerfAttrib();
  void initPerfAnalysis();
  void savePerfConfig();

  void SIConvComboBoxChange();
  void UpdatePerfValuesButtonClick();
  void FileTypeComboChange();

  int currentSIConv = 0;
  int currentAIFSource = 0;

  QTabWidget *Pages;
  // Main.
  QLineEdit *PerfDirNameEdit, *ExtEdit, *PrefixEdit, *PerfOPSubDirEdit, *perfNiftiImNameEdit;
  QComboBox *FileTypeCombo, *OPFileTypeCombo;
  QCheckBox *OpDcmAsGreyscaleCheckBox, *rBFCheckBox, *rBVCheckBox, *MTTCheckBox, *TTPCheckBox,
      *LeakageCheckBox, *ExtractionCheckBox, *UncorrCBVCheckBox, *UnmaskedCBVCheckBox, *SIoCheckBox,
      *ChiSqCheckBox;
  QLabel *Label45;
  // AIF.
  QRadioButton *AutoDetectAIFButton, *AIFFromFileButton, *PopAIFRadioButton, *NoAIFRadioButton,
      *GlobalAIFButton, *SliceWiseAIFButton, *BestSliceAIFButton, *PopAIF1, *PopAIF2;
  QLineEdit *AIFfNameEdit;
  QSpinBox *AIFIterSpinEdit, *AIFPixelsEdit;
  QCheckBox *AvgAIFsCheckBox, *UseCarryOnAIFCheckBox, *TissueRespCorrAIFCheckBox, *AUCNormAIFCheckBox,
      *SaveSWAIFBox;
  QDoubleSpinBox *PerfCADoseSpinEdit, *PerfCARlxSpinEdit;
  // Advanced AIF.
  QCheckBox *useSmaxCheckBox, *useAUCCheckBox, *useFMAUCCheckBox, *useTdCheckBox, *useTTPCheckBox,
      *exclSpikesCheckBox;
  // Deconvolution.
  QRadioButton *sSVDRadioButton, *cSVDRadioButton, *ManualSVDThresButton, *IterativeSVDButton,
      *BVfromAUCRadioButton, *BVfromResAUCRadioButton;
  QDoubleSpinBox *SVDThresEdit, *ScalingFactorEdit;
  // Options.
  QCheckBox *NormalizeCheckBox, *RemoveNonBrainCheckBox, *MotionCorrectionCheckBox, *doTestRetestBox,
      *MultipleTestsCheckBox, *BrainMaskCheckBox, *LesionMapCheckBox, *MakeVesselSegmCheckBox,
      *RemoveVesselsCheckBox, *useSIclusterCheckBox, *useMTTclusterCheckBox;
  QComboBox *RefTissueComboBox;
  QRadioButton *RawButton, *GammaButton;
  QSpinBox *TestRetestIterationsSpinEdit, *BrainClusterClassSpinEdit;
  // Leakage correction.
  QCheckBox *DoLeakageCorrectionCheckBox, *GlobalResCorrCheckBox, *ParFitResLeakCheckBox;
  QRadioButton *T2CorrectionButton, *T1T2CorrButton, *BoxermanLeakageFitButton, *ResLeakageFitButton;
  // Signal conversion.
  QDoubleSpinBox *LMDTempResEdit, *LMDTEEdit, *TDSpinEdit, *TRSpinEdit;
  QSpinBox *FlipSpinEdit, *BaselineOffsetSpinEdit, *BaselineMaxSpinEdit, *ExlDataSpinEdit,
      *BaselineT1SpinEdit;
  QPushButton *UpdateValuesButton;
  QCheckBox *PerfUseDcmCheckBox, *FixBaselineMaxCheckBox;
  QComboBox *SIConvComboBox;
  QRadioButton *FixedT1RadioButton, *T1MapFromFileRadioButton;
  QLineEdit *T1MapNameEdit;
  // Vessel architectural imaging.
  QCheckBox *DoVAIAnalysisCheckBox, *VAI_VFCheckBox, *VAI_VSICheckBox, *VAI_VACheckBox, *VAI_VDCheckBox,
      *VAI_VesselCalCheckBox, *VAI_PeakShiftCheckBox, *CBVfromSECheckBox, *NormVtxAreaCheckBox,
      *SignedVtxAreasCheckBox, *VAI_UseADCImgCheckBox, *UseDcmSeqParCheckBox, *SplitSEGRECheckBox;
  QSpinBox *GaussKernelSpinEdit, *ADCSpinEdit;
  QLineEdit *ADCFileEdit, *GREFileNameEdit, *SEFileNameEdit;
  QRadioButton *doGaussFitRadioButton, *doGammaFitRadioButton;
  QDoubleSpinBox *TE1SpinEdit, *TE2SpinEdit;
  QComboBox *TESortComboBox;

private:
  // The OK/Cancel prompt of a correction: true for OK.
  static bool Confirm(const std::string &text);
  void buildMain(QWidget *page);
  void buildAIF(QWidget *page);
  void buildAdvancedAIF(QWidget *page);
  void buildDeconvolution(QWidget *page);
  void buildOptions(QWidget *page);
  void buildLeakage(QWidget *page);
  void buildSignalConversion(QWidget *page);
  void buildVAI(QWidget *page);

  TBatchSettingsForm *form;
};
