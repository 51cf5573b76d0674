/*
 * Moves the values of two settings dialogs between plain structs and the shared settings
 * singletons: Load copies them out, Store copies them back. Store writes straight into the shared
 * objects, so a later Load or analysis run sees the new values. It is no strict mirror of Load:
 * some settings are reduced to a flag on the way, some are written only under a condition and a
 * few get fixed values. A separate helper judges the length of a population AIF file.
 */
#include "plugins/bolusflow/PerfusionSettingsRules.h"

#include "parameters/PerfusionAttrib.h"
#include "parameters/TBatchAttrib.h"

namespace bolusflow {

PerfusionSettingsValues PerfusionSettingsValues::Load() {
  const PerfusionAttrib &p = *PerfusionAttrib::GetInstance();
  PerfusionSettingsValues v;
  v.normalizeCBV = p.normalizeAUC;
  v.removeVessels = p.fRemoveVessels;
  v.removeSpikes = p.fRemoveSpikes;
  // A quantile of 0.99 is shown as 1 percent; Store turns 1 percent back into 0.99.
  v.outlierPercent = (1.0 - p.fOutlierQuantile) * 100.0;
  v.varianceMap = p.fMakeVarianceMap;
  v.brainMask = p.fMakeBrainMask;
  v.vesselMask = p.fMakeVesselMask;
  v.meanBaseline = p.fMakeMeanBaselineImage;
  v.uncorrectedCBV = p.fMakeUncorrectedCBV;
  v.unmaskedCBV = p.fMakeUnmaskedCBV;
  v.chiSquare = p.fMakeChiSquareMap;
  v.regIndex = p.fMakeRegIndexMap;
  v.delayInsensitive = p.IsDelayInsensitiveSVD;
  // Types other than 1 load as the fixed threshold, and Store then writes them as 0.
  v.iterativeThreshold = p.SVDThresType == 1;
  v.svdThreshold = p.ThresSVD;
  v.scalingFactor = p.fTissueScalingFactor;
  return v;
}

void PerfusionSettingsValues::Store() const {
  PerfusionAttrib &p = *PerfusionAttrib::GetInstance();
  p.normalizeAUC = normalizeCBV;
  p.fRemoveVessels = removeVessels;
  p.fRemoveSpikes = removeSpikes;
  p.fOutlierQuantile = static_cast<float>(1.0 - outlierPercent / 100.0);
  p.fMakeVarianceMap = varianceMap;
  p.fMakeBrainMask = brainMask;
  p.fMakeVesselMask = vesselMask;
  p.fMakeMeanBaselineImage = meanBaseline;
  p.fMakeUncorrectedCBV = uncorrectedCBV;
  p.fMakeUnmaskedCBV = unmaskedCBV;
  p.fMakeChiSquareMap = chiSquare;
  p.fMakeRegIndexMap = regIndex;
  p.IsDelayInsensitiveSVD = delayInsensitive;
  p.SVDThresType = iterativeThreshold ? 1 : 0;
  // With the iterative threshold the edit is disabled, so the fixed value already in the settings
  // is kept for a later switch back.
  if (!iterativeThreshold)
    p.ThresSVD = static_cast<float>(svdThreshold);
  p.fTissueScalingFactor = static_cast<float>(scalingFactor);
}

AdvancedPerfusionSettingsValues AdvancedPerfusionSettingsValues::Load() {
  const PerfusionAttrib &p = *PerfusionAttrib::GetInstance();
  AdvancedPerfusionSettingsValues v;
  v.mttFromAUC = p.MTTfromAUC;
  v.saveBlindAIF = p.fSaveBlindAIF;
  v.clusterCount = p.fClusterCount;
  v.useMTTcluster = p.fUseMTTcluster;
  v.useSIcluster = p.fUseSIcluster;
  v.brainClass = p.BrainClusterClass;
  v.excludeNonBrain = p.fExclNonBrainFromRefMask;
  v.refTissue = p.refTissue;
  // Each nonzero method loads as true and is stored as 1.
  v.residueLeakage = p.fLeakageCorrMethod != 0;
  v.parametricResidueFit = p.fParametricResidueFit;
  v.globalResidueCorrection = TBatchAttrib::GetInstance()->bGlobalResCorr;
  v.k2Cutoff = p.fKtransCutoff;
  v.posNegLeakage = p.fDetectPosNegLeakage;
  v.bvFromResidue = p.getCBVFromRes;
  v.tikhonovIterations = p.TikhonovIterations;
  v.autoAIFIterations = p.AutoAIFIterations;
  v.useSmax = p.useSmax;
  v.useAUC = p.useAUC;
  v.useFMAUC = p.useFMAUC;
  v.useTTP = p.useTTP;
  v.useTd = p.useTd;
  v.exclSpikes = p.exclSpikes;
  // The file flag wins over the type: from file gives 2 whatever type is set, otherwise type 0
  // gives 0 and other types give 1.
  v.popAIFButton = p.fPopAIFFromFile ? 2 : (p.fPopAIFType == 0 ? 0 : 1);
  v.popAIFFileName = p.popAIFFileName;
  v.dose = p.fCADose;
  v.relaxivity = p.fCARelaxivity;
  v.quadraticAIF = p.fQuadraticAIF;
  v.popAIFTempRes = p.fPopAIFTempRes;
  return v;
}

void AdvancedPerfusionSettingsValues::Store() const {
  PerfusionAttrib &p = *PerfusionAttrib::GetInstance();
  p.MTTfromAUC = mttFromAUC;
  p.fSaveBlindAIF = saveBlindAIF;
  p.fClusterCount = clusterCount;
  // Has no field in the struct, so each Store resets it to 5.
  p.fMaskClusterCount = 5;
  p.fUseMTTcluster = useMTTcluster;
  p.fUseSIcluster = useSIcluster;
  p.BrainClusterClass = brainClass;
  p.fExclNonBrainFromRefMask = excludeNonBrain;
  p.refTissue = refTissue;
  p.fLeakageCorrMethod = residueLeakage ? 1 : 0;
  // ParametricVisible follows residueLeakage, so a ticked but hidden parametric fit is stored as
  // off.
  p.fParametricResidueFit = parametricResidueFit && ParametricVisible();
  TBatchAttrib::GetInstance()->bGlobalResCorr = globalResidueCorrection;
  p.fKtransCutoff = static_cast<float>(k2Cutoff);
  p.fDetectPosNegLeakage = posNegLeakage;
  p.getCBVFromRes = bvFromResidue;
  p.TikhonovIterations = tikhonovIterations;
  p.AutoAIFIterations = autoAIFIterations;
  p.useSmax = useSmax;
  p.useAUC = useAUC;
  p.useFMAUC = useFMAUC;
  p.useTTP = useTTP;
  p.useTd = useTd;
  p.exclSpikes = exclSpikes;
  p.fPopAIFFromFile = popAIFButton == 2;
  // Choosing the file leaves the last predefined type in the settings.
  if (!p.fPopAIFFromFile)
    p.fPopAIFType = static_cast<int16_t>(popAIFButton == 0 ? 0 : 1);
  p.popAIFFileName = popAIFFileName;
  p.fCADose = static_cast<float>(dose);
  p.fCARelaxivity = static_cast<float>(relaxivity);
  p.fQuadraticAIF = quadraticAIF;
  p.fPopAIFTempRes = static_cast<float>(popAIFTempRes);
  p.fFixGammaOnset = false;
  p.fFixGammaAmplitude = false;
}

std::string PopAIFLengthWarning(int64_t bytes, double tempRes) {
  // Four bytes per sample, a partial one dropped: 240 bytes at 0.5 s are 60 samples or exactly 30
  // s and pass, 236 bytes give 29.5 s and the warning.
  const int64_t n = bytes / 4;
  if (30.0 > static_cast<double>(n) * tempRes)
    return "The specified AIF appears to be too short (< 30 sec).\nCorrect temp res specified?";
  return {};
}

} // namespace bolusflow
