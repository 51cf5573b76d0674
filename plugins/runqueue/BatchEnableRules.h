#pragma once
// The batch settings window's enabling rules as a plain function: the
// states of the controls they read go in, the enabled and visible states of
// the controls they set come out. The window applies the result to its tabs
// whenever the application is idle; no settings object is read or changed.

namespace batchrules {

// What the rules read. AIF sources: 0 none, 1 auto-detect, 2 from file,
// 3 population AIF; signal conversions are the conversion lists' indexes.
struct EnableInputs {
  // Perfusion.
  int perfAIFSource = 0;
  bool perfCarryOnChecked = false;
  bool perfAIFFromFileChecked = false, perfAutoDetectChecked = false, perfGlobalAIFChecked = false;
  bool perfOutputDicom = false;
  bool perfLeakageCorrection = false, perfResidueLeakageFit = false, perfGammaFit = false;
  bool perfRemoveVessels = false;
  int perfSIConv = 0;
  bool perfInputNifti = false;
  // DCE.
  int dceSIConv = 0;
  int dceKineticModel = 0;
  bool dcePixelWise = false, dceFixDelay = false;
  int dceAIFSource = 3;
  bool dceOutputDicom = false;
  // T1 and T2 relaxation.
  bool t1OutputDicom = false, t1ModulusIR = false;
  int t1SeqType = 0;
  bool t2OutputDicom = false;
  // ASL.
  bool aslMoFromImage = false, aslMoFromControl = false, aslFixedCBFNorm = false;
  // DWI.
  bool dwiMonoExp = false, dwiBiExp = false, dwiMixedModel = false;
  bool dwiADCChecked = false, dwiLogLinFit = false;
  int dwiDirectionsIndex = 0;
  bool dwiChi2Enabled = true;
  // Pre-process.
  bool spatialSmooth = false, gaussianChecked = false;
  // Motion correction.
  bool mocoOutputDicom = false;
};

// What the rules set, named after the controls.
struct EnableStates {
  // Perfusion, AIF.
  bool AUCNormAIFCheckBox = false, UseCarryOnAIFCheckBox = false, TissueRespCorrAIFCheckBox = false,
       SaveSWAIFBox = false, AvgAIFsCheckBox = false, PopAIF1 = false, PopAIF2 = false,
       PerfCADoseSpinEdit = false, PerfCARlxSpinEdit = false, doTestRetestBox = false;
  // Perfusion, maps and leakage.
  bool OpDcmAsGreyscaleCheckBox = false, LeakageCheckBox = false, UncorrCBVCheckBox = false,
       ExtractionCheckBox = false, GlobalResCorrCheckBox = false, ParFitResLeakCheckBox = false,
       ChiSqCheckBox = false, UnmaskedCBVCheckBox = false;
  // Perfusion, signal conversion (the last one: visible).
  bool LMDTEEdit = false, FlipSpinEdit = false, TRSpinEdit = false, TDSpinEdit = false,
       T1BaselineShown = false;
  // Perfusion, VAI.
  bool SplitSEGRECheckBox = false, GREFileNameEdit = false, SEFileNameEdit = false;
  // DCE (PValShown: the p-value and its label visible).
  bool DCE_LMDTEEdit = false, DCE_FlipSpinEdit = false, DCE_TRSpinEdit = false, DCE_TDSpinEdit = false,
       DCET1BaselineShown = false, PValShown = false, DCEModelMapCheckBox = false, VeCheckBox = false,
       K21CheckBox = false, VpCheckBox = false, BATCheckBox = false, DCEAIFDelayEdit = false,
       DCEPopAIF1 = false, DCEPopAIF2 = false, DCEPopAIF3 = false, DCECADoseSpinEdit = false,
       DCECARlxSpinEdit = false, DCEAvgAIFsCheckBox = false, DCEAUCNormAIFCheckBox = false,
       DCEUseCarryOnAIFCheckBox = false, DCEOpDcmAsGreyscaleCheckBox = false;
  // T1 and T2 relaxation.
  bool RlxOpDcmAsGreyscaleCheckBox = false, rlxBaselineOffsetCheckBox = false, LLGroupBox = false,
       RlxT2OpDcmAsGreyscaleCheckBox = false;
  // ASL.
  bool MoImgNameEdit = false, UseAvgCtlCheckBox = false, PercentNormButton = false,
       MoGaussSmoothCheckBox = false, SliceWiseNormCheckBox = false;
  // DWI (the last two: visible with their labels).
  bool bValCutoffEdit = false, sADCCheckBox = false, fADCCheckBox = false, FastFractCheckBox = false,
       SlowFractCheckBox = false, DWI_ADC_CheckBox = false, DWI_bMax_CheckBox = false,
       DWI_T2Corr_CheckBox = false, BaselineCorrectCheckBox = false, DWI_Anisotropy_CheckBox = false,
       DWILSQWgtComboBox = false, bValCutoffShown = false, dwiFtestShown = false;
  // Pre-process.
  bool NNRadioButton = false, GaussRadioButton = false, GaussModeGroup = false, FWHHGroup = false;
  // Motion correction.
  bool SplitMEDataCheckBox = false;
};

EnableStates BatchEnableRules(const EnableInputs &in);

} // namespace batchrules
