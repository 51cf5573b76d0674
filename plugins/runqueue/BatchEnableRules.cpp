/*
 * Turns one snapshot of control states into the enabled and visible states of the batch window,
 * tab by tab. BatchEnableRules starts from an EnableStates with every flag false and assigns each
 * group from the inputs, so the result depends on nothing but its argument. The perfusion and DCE
 * tabs run their conversion index through the same Conversion helper, which keeps their signal
 * rules alike. A few rules read a state set just above them instead of repeating its condition, so
 * the order of those assignments matters.
 */
#include "plugins/runqueue/BatchEnableRules.h"

namespace batchrules {

namespace {

// The signal conversion rules the perfusion and DCE tabs share.
struct ConversionStates {
  bool te, flipAndTR, td, t1Shown;
};
ConversionStates Conversion(int index) {
  // Index 3 gives flipAndTR with t1Shown, index 4 gives td with t1Shown, and index 0 gives te
  // alone. Any other index, -1 included, leaves all four false.
  return {index == 0, index == 3, index == 4, index == 3 || index == 4};
}

} // namespace

EnableStates BatchEnableRules(const EnableInputs &in) {
  EnableStates s;
  // Perfusion, AIF.
  const int source = in.perfAIFSource;
  s.AUCNormAIFCheckBox = source == 1 || source == 2;
  s.UseCarryOnAIFCheckBox = source == 2;
  // Needs the line above to have run: a ticked carry-on box counts only while source 2 keeps that
  // box enabled.
  s.TissueRespCorrAIFCheckBox = in.perfCarryOnChecked && s.UseCarryOnAIFCheckBox;
  s.SaveSWAIFBox = source == 1;
  s.AvgAIFsCheckBox = in.perfAIFFromFileChecked;
  s.PopAIF1 = s.PopAIF2 = s.PerfCADoseSpinEdit = s.PerfCARlxSpinEdit = source == 3;
  s.doTestRetestBox = in.perfAutoDetectChecked && in.perfGlobalAIFChecked;

  // Perfusion, maps and leakage.
  s.OpDcmAsGreyscaleCheckBox = in.perfOutputDicom;
  s.LeakageCheckBox = s.UncorrCBVCheckBox = in.perfLeakageCorrection;
  s.ExtractionCheckBox = in.perfLeakageCorrection && in.perfResidueLeakageFit;
  s.GlobalResCorrCheckBox = s.ParFitResLeakCheckBox = in.perfResidueLeakageFit;
  s.ChiSqCheckBox = in.perfGammaFit;
  s.UnmaskedCBVCheckBox = in.perfRemoveVessels;

  // Perfusion, signal conversion.
  const ConversionStates perf = Conversion(in.perfSIConv);
  s.LMDTEEdit = perf.te;
  s.FlipSpinEdit = s.TRSpinEdit = perf.flipAndTR;
  s.TDSpinEdit = perf.td;
  s.T1BaselineShown = perf.t1Shown;

  // Perfusion, VAI.
  s.SplitSEGRECheckBox = in.perfInputNifti;
  s.GREFileNameEdit = s.SEFileNameEdit = s.SplitSEGRECheckBox;

  // DCE.
  const ConversionStates dce = Conversion(in.dceSIConv);
  s.DCE_LMDTEEdit = dce.te;
  s.DCE_FlipSpinEdit = s.DCE_TRSpinEdit = dce.flipAndTR;
  s.DCE_TDSpinEdit = dce.td;
  s.DCET1BaselineShown = dce.t1Shown;
  s.PValShown = s.DCEModelMapCheckBox = in.dceKineticModel == 4;
  // Model 1 turns off Vp alone, model 2 turns off Ve and K21, and any other index leaves all three
  // enabled.
  s.VeCheckBox = s.K21CheckBox = in.dceKineticModel != 2;
  s.VpCheckBox = in.dceKineticModel != 1;
  s.BATCheckBox = in.dcePixelWise;
  s.DCEAIFDelayEdit = in.dceFixDelay;
  s.DCEPopAIF1 = s.DCEPopAIF2 = s.DCEPopAIF3 = s.DCECADoseSpinEdit = s.DCECARlxSpinEdit =
      in.dceAIFSource == 3;
  s.DCEAvgAIFsCheckBox = s.DCEAUCNormAIFCheckBox = s.DCEUseCarryOnAIFCheckBox = in.dceAIFSource == 2;
  s.DCEOpDcmAsGreyscaleCheckBox = in.dceOutputDicom;

  // T1 and T2 relaxation.
  s.RlxOpDcmAsGreyscaleCheckBox = in.t1OutputDicom;
  s.rlxBaselineOffsetCheckBox = in.t1ModulusIR;
  s.LLGroupBox = in.t1SeqType == 0;
  s.RlxT2OpDcmAsGreyscaleCheckBox = in.t2OutputDicom;

  // ASL.
  s.MoImgNameEdit = in.aslMoFromImage;
  s.UseAvgCtlCheckBox = in.aslMoFromControl;
  s.PercentNormButton = in.aslMoFromControl || in.aslMoFromImage;
  s.MoGaussSmoothCheckBox = s.PercentNormButton;
  s.SliceWiseNormCheckBox = in.aslFixedCBFNorm;

  // DWI.
  const bool mono = in.dwiMonoExp;
  // This follows "not mono" and not dwiBiExp, so these controls are also enabled when none of the
  // model flags is set.
  s.bValCutoffEdit = s.sADCCheckBox = s.fADCCheckBox = s.FastFractCheckBox = s.SlowFractCheckBox = !mono;
  s.DWI_ADC_CheckBox = s.DWI_bMax_CheckBox = mono;
  s.DWI_T2Corr_CheckBox = mono && in.dwiADCChecked;
  s.BaselineCorrectCheckBox = mono && !in.dwiLogLinFit;
  s.DWI_Anisotropy_CheckBox = mono && in.dwiDirectionsIndex > 0;
  s.DWILSQWgtComboBox = in.dwiChi2Enabled;
  s.bValCutoffShown = in.dwiBiExp;
  s.dwiFtestShown = in.dwiMixedModel;

  // Pre-process.
  s.NNRadioButton = s.GaussRadioButton = in.spatialSmooth;
  // Reads the state set one line above, so a ticked Gaussian choice has no effect here while
  // spatial smoothing is off.
  s.GaussModeGroup = s.FWHHGroup = s.GaussRadioButton && in.gaussianChecked;

  // Motion correction.
  s.SplitMEDataCheckBox = in.mocoOutputDicom;
  return s;
}

} // namespace batchrules
