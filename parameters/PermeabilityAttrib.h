#pragma once
// Settings of the dynamic contrast-enhanced (DCE) permeability analysis,
// section "PermeabilitySettings".

#include <cstdint>
#include <string>

class PermeabilityAttrib {
public:
  int32_t KineticModel = 200;
  float fPopAIF_m1 = 0.144f;
  float fPopAIF_m2 = 0.0111f;
  float fCADose = 0.1f;
  float fPopAIF_a1 = 4.0f;
  float fPopAIF_a2 = 4.77f;
  float fCARelaxivity = 3.5f;
  int16_t fPopAIFType = 0;
  std::string popAIFFileName = "AIF.bin";
  float fPopAIFTempRes = 0.1f;
  bool fUsePopAIF = true;
  bool fApplyNLLSQ = false;
  bool fAIFFromCurve = false;
  float fDelT = 2.0f;
  float fTE = 40.0f;
  float fTR = 100.0f;
  float fTD = 50.0f;
  int32_t fFA = 10;
  bool doSmooth = false;
  float fGaussFWHH = 1.0f;
  bool doTempSmooth = false;
  int32_t lowPassFilterFact = 0;
  bool ShowNoiseLevel = true;
  int32_t NoiseLevel = 40;
  int32_t AIFTargetPixelCount = 5;
  bool autoDetectNoiseLevel = false;
  int32_t fSIConvType = 2;
  float fHctFactor = 0.45f;
  float fNativeT1Blood = 1600.0f;
  bool fSpecifyWashInRange = true;
  bool fAutoDetectBaselineRange = true;
  bool fDoCoarseMotionCorr = false;
  bool fFitTo = true;
  bool fRemoveSpikes = false;
  float fSpikeCutoff = 98.0f;
  bool fSetOutliersToZero = true;
  bool fRemoveVessels = false;
  bool fDoAllSlices = true; // maps of every slice, not only of the current one; not stored
  bool fEstimateGlobalDelay = true;
  bool fEstimatePixelWiseDelay = false;
  bool fFixVp = false;
  float fFixedVp = 0.2f;
  int16_t fFixedDelay = 0;
  // Leading samples the curve fit's deconvolution leaves out; not stored.
  int32_t fDeconvSkipSamples = 2;
  bool fEstimateVp = true;
  int32_t KinModRangeMin = 0;
  int32_t KinModRangeMax = 0;
  int32_t baselineMin = 0;
  int32_t baselineMax = 2;
  int32_t ttpMax = 0; // last image of the time to peak, unless autoTTP; not stored
  bool autoTTP = true;
  int32_t WashInRangeMin = 0;
  int32_t WashInRangeMax = 0;
  bool fAutoDetectWashInRange = true;
  int32_t fLastImage = 0;
  bool fPVCorrectAIF = false;
  float fPVCorrFactor = 1.0f;
  int32_t fExcludeLastPercent = 0;
  bool bUseLowNoiseCutoff = false;
  int32_t iNoiseLowCutoff = 50;
  int32_t AIFSource = 0;
  bool fNormalizeToAIF = false;
  bool fDoK12map = true;
  bool fDoK21map = true;
  bool fDoVeMap = false;
  bool fDoVpMap = false;
  bool fDoWashInMap = true;
  bool fDoWashOutMap = true;
  bool fDoTTPmap = true;
  bool fDoAUCmap = true;
  bool fDoPeakMap = true;
  bool fDoBFmap = false;
  bool fDoBATmap = false;
  bool fDoModelMap = false;
  bool fDoErrorMap = false;
  bool FDAWarning = false;
  bool doMultiSlice = true;
  int32_t DCEWinPosition[2] = {-1, -1};
  bool fFixedT1Baseline = true;
  float fT1BaselineValue = 1000.0f;
  int32_t AUCCutoffSeconds = 90;
  int32_t AutoAIFIterations = 50;
  float fPValue = 0.005f;
  bool fUseFTest = true;
  bool fFilterMatrixSolution = true;
  int16_t EnhancementThreshold = 0;
  bool useAUC = true;
  bool useFMAUC = true;
  bool useSmax = true;
  bool useTTP = true;
  bool useTd = true;
  bool useVOFAUC = true;
  bool useVOFSmax = false;
  bool useVOFTTP = false;
  bool useVOFTd = true;
  bool useAIFforVOF = false;
  bool exclSpikes = true;
  bool exclVOFSpikes = true;
  int32_t BolusOnset = -1;      // written by the DCE analysis
  int32_t AIFBolusArrival = -1; // written by the DCE analysis
  bool fLinearSIR1Conv = false;
  // Read by the DCE module's k-means AIF search: when false the search runs
  // an extra pass that moves single candidates to other clusters.
  bool fSkipClusterRefinement = true;
  // Kept while the program runs, never stored. The DCE analysis takes the
  // wash-in from the bolus arrival to the half rise (with the wash-in map on)
  // and can weight the two-compartment fit by the AIF; the population bolus
  // curves are files of the common folder's "Perf_Configurations".
  bool fWashInFromBAT = true;
  bool fWeightByAIF = false;
  std::string fPopAIF1File = "aif_600_sharp.bin";
  std::string fPopAIF2File = "aif_600_abd.bin";

  static PermeabilityAttrib *GetInstance();
  void LoadFromFile();
  // Note: key "AIFTargetPixelCount" holds ShowNoiseLevel, as stored files expect.
  void SaveToFile();
};
