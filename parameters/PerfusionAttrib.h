#pragma once
// Settings of the dynamic susceptibility contrast (DSC) perfusion analysis,
// section "PerfusionSettings", and the records in which the perfusion,
// permeability and vessel-architecture modules keep arterial input function
// (AIF) curves.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class IniSeriesdesk;

// A curve as a list of separately allocated samples, in time order.
using TFloatPtrList = std::vector<std::unique_ptr<float>>;

// One arterial input function curve with its summary values. Made once and
// handed around by pointer: it has no copies.
class AIFAttrib {
public:
  float AUC = 0;
  float PeakHeight = 0;
  float ArrivalTime = 0; // images
  float GammaAlpha = 0;
  float GammaBeta = 0;
  float GammaScale = 0;
  TFloatPtrList Samples;

  AIFAttrib() = default;
  AIFAttrib(const AIFAttrib &) = delete;
  AIFAttrib &operator=(const AIFAttrib &) = delete;

  bool isEmpty() const { return Samples.empty(); }
  // Frees the samples; the summary values stay.
  void ClearList() { Samples.clear(); }
};

// One candidate pixel of the automatic AIF search.
class ClusterAIFattrib {
public:
  std::unique_ptr<float[]> Features; // FeatureCount values, null when FeatureCount <= 0
  int32_t FeatureCount;
  int32_t PixelX = 0;
  int32_t PixelY = 0;
  int16_t Slice = 0;
  TFloatPtrList Samples;

  explicit ClusterAIFattrib(int count);
  ClusterAIFattrib(const ClusterAIFattrib &) = delete;
  ClusterAIFattrib &operator=(const ClusterAIFattrib &) = delete;

  void ClearList() { Samples.clear(); }
};

class PerfusionAttrib {
public:
  // Read by the batch module's perfusion run: set, it puts an extra line
  // break into its report.
  bool fExtraReportLineBreak = false;
  int32_t AIFScope = 0;
  bool fPVCorrectAIF = false;
  bool fPVCorrFromCurveTail = false;
  int32_t AutoAIFIterations = 50;
  bool doBlindAIFDetection = false;
  bool fSaveBlindAIF = true;
  bool fSavedAIFIsPVCorrected = true;
  int32_t AIFTargetPixelCount = 5;
  bool fDoAIFDeconv = false;
  bool fAutoAIF = false; // detect the AIF automatically (set by the VAI panel before each run)
  bool fTissueRespCorrAIF = false;
  int32_t fAIFDetectionType = 0;
  int16_t fPopAIFType = 0;
  bool useAUC = false;
  bool useFMAUC = true;
  bool useSmax = true;
  bool useTTP = true;
  bool useTd = false;
  bool exclSpikes = true;
  int32_t AIFRankCriterion = 2;
  float fCADose = 0.1f;
  float fCARelaxivity = 4.5f;
  bool fQuadraticAIF = true;
  bool fPopAIFFromFile = false;
  std::string popAIFFileName = "AIF.bin";
  std::string fPopAIF1FileName = "aif_600_sharp.bin";
  std::string fPopAIF2FileName = "aif_600_abd.bin";
  float fPopAIFTempRes = 0.1f;
  bool IsDelayInsensitiveSVD = false;
  float ThresSVD = 0.2f;
  int32_t TikhonovIterations = 70;
  int32_t SVDThresType = 0;
  bool normalizeAUC = false;
  int32_t refTissue = 2;
  float fGammaA = 5.0f;
  float fGammaB = 0.5f;
  float fGammaC = 2.5f;
  float fAIFGammaAlpha = 5.0f;
  float fAIFGammaBeta = 0.5f;
  float fAIFGammaScale = 7.0f;
  int32_t FPfit_type = 0;
  bool fFixGammaOnset = false;
  bool fFixGammaAmplitude = false;
  float fLSQWeight = 1.0f;
  int32_t LSQWeightMin = 0;
  int32_t LSQWeightMax = 0;
  bool fAutoDetectNoiseLevel = true;
  int32_t fNoiseLevel = 40;
  bool bUseLowNoiseCutoff = false;
  bool fDoSpatSmooth = false;
  bool fDoTempSmooth = false;
  int32_t fLowPassFilterFact = 0;
  bool fUseNoiseCutoff = true;
  int32_t iNoiseLowCutoff = 70;
  bool fRemoveSpikes = false;
  bool fSetOutliersToZero = true;
  float fOutlierQuantile = 0.99f;
  float fGaussFWHH = 1.0f;
  bool fLeakageCorrect = false;
  bool fDetectPosNegLeakage = true;
  float fKtransCutoff = 0.0f;
  int32_t fLeakageCorrMethod = 0;
  bool fEstimateDelay = false;
  bool fParametricResidueFit = false;
  bool fResLeakageWithoutAIF = false;
  bool fMakeUnmaskedCBV = false;
  bool fMakeUncorrectedCBV = false;
  bool fMakeLesionMask = false;
  bool fMakeVesselMask = false;
  bool fMakeMeanBaselineImage = false;
  bool fMakeBrainMask = false;
  bool fMakeVarianceMap = false;
  bool fMakeChiSquareMap = false;
  bool fMakeRegIndexMap = false;
  bool fMakeLeakageMap = false;
  bool fMakeExtractionMap = false;
  bool fMakeBFmap = true;
  bool fMakeBVmap = true;
  bool fMakeMTTmap = true;
  bool fMakeTTPmap = true;
  bool fMakeVAIVolFraction = true;
  bool fMakeVAIVesselSizeIndex = true;
  bool fMakeVAIVortexArea = true;
  bool fMakeVAIVortexDirection = true;
  bool fMakeVAIVesselCaliber = true;
  bool fMakeVAIPeakShift = true;
  bool fMakeCBVfromSE = true;
  bool fSignedVortexAreas = true;
  bool fNormVortexArea = true;
  bool fRunFromVAI = false;
  float fVAIADCValue = 0.0f; // set by the batch settings before a vessel-architecture run
  bool doMultiSlicePerfusion = true;
  bool getCBVFromRes = false;
  bool MTTfromAUC = true;
  bool fRemoveVessels = false;
  int32_t fClusterCount = 4;
  int32_t fMaskClusterCount = 5;
  bool fUseMTTcluster = false;
  bool fUseSIcluster = false;
  bool fExclNonBrainFromRefMask = false;
  int32_t BrainClusterClass = 0;
  int32_t fSIConvType = 0;
  bool fFixedT1Baseline = true;
  int32_t GammaFitRangeMin = 0;
  int32_t GammaFitRangeMax = 0;
  int32_t fBaselineMin = 0;
  int32_t fBaselineMax = 2;
  int32_t fLastImage = 0;
  bool fAutoDetectBaselineRange = true;
  int32_t fExcludeLastPercent = 0;
  float fTissueScalingFactor = 0.5f;
  float fAIFScalingFactor = 1.0f;
  float fTE = 25.0f;
  float fTE2 = 105.0f;
  float fDelT = 1.5f;
  float fTR = 100.0f;
  float fTD = 50.0f;
  int32_t fFA = 10;
  float fT1BaselineValue = 1000.0f;
  bool FDAWarning = false;
  int32_t PerfusionWinPosition[2] = {-1, -1};

  static PerfusionAttrib *GetInstance();
  // Reads through `ini`, or the program's manager when null; a manager passed
  // in is left on section "PerfusionSettings", unflushed. When no window
  // position is stored the perfusion window is placed at half the screen's
  // width and a quarter of its height.
  void LoadFromFile(IniSeriesdesk *ini);
  void SaveToFile();
};
