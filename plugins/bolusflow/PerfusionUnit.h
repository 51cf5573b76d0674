#pragma once
// One dynamic susceptibility contrast analysis of one dynamic series. The
// whole computation runs in the constructor: settings, brain mask, signal to
// concentration, arterial input function, deconvolution, leakage correction
// and fits, leaving one PerfModelParam per pixel; output images are made per
// slice afterwards. Curves are 1-based: element 0 of every buffer is unused.

#include "plugins/bolusflow/PerfModelParam.h"
#include "utilities/math/MathArrays.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class AIFAttrib;
class ClusterAIFattrib;
class ImageList;
class RunProgress;
class WinDomainInterface;
class nImage;

using SliceLists = std::vector<ImageList *>;

class PerfusionUnit {
public:
  // Runs the analysis. `slicesEcho2` and `givenAIF` may be null; the lists,
  // the AIF, the kinds and the domain stay the caller's.
  PerfusionUnit(const SliceLists *slices, const SliceLists *slicesEcho2, AIFAttrib *givenAIF,
                const std::vector<int> *mapKinds, WinDomainInterface *domain, bool shortcutMode);
  ~PerfusionUnit();
  PerfusionUnit(const PerfusionUnit &) = delete;
  PerfusionUnit &operator=(const PerfusionUnit &) = delete;

  // One image per map kind for slice `slice`, in the order of the kinds; the
  // unit keeps them until CleanUpTempParameters or the caller takes them.
  ImageList *CreateOutputMaps(int slice);
  // Frees the images of the last CreateOutputMaps that are still listed.
  void CleanUpTempParameters();
  // The caller takes the images of the last CreateOutputMaps.
  void ReleaseOutputImages();

  // Bolus arrival index of curve c[1..n].
  static int BAT(float *c, int n);
  // The baseline end (from the first analysed scan) that a bolus arrival at
  // index a leaves: a few samples before it.
  static int ArrivalToBaselineEnd(int a);

  // Read access for the plug-in instance and tests.
  const std::vector<PerfModelParam> &records() const { return params; }
  int getSliceCount() const { return sliceCount; }
  int getPixelsPerSlice() const { return pixelsPerSlice; }
  int getBaselineEnd() const { return baselineEnd; }
  int getArrivalIndex() const { return arrivalIndex; }
  int getDeconvLength() const { return deconvLength; }
  int getPadOffset() const { return padOffset; }
  float getAifArea() const { return aifArea; }
  float getAifPeak() const { return aifPeak; }
  const std::vector<float> &getAIFCurve() const { return aif; }
  int getNoiseThreshold() const { return noiseThreshold; }
  const PixMaxMin &getPixelLimits(int kind) const { return pixelLimits[kind]; }
  bool isAIFDeconvolution() const { return aifDeconvolution; }
  bool isGammaFit() const { return gammaFit; }
  float getResidueMax() const { return residueMax; }

  // Single steps, public for the tests of their rules. Each works on the
  // current slice (SetCurrentSlice) and the unit's curve buffers.
  struct Steps;

private:
  friend struct Steps;

  // Construction and run.
  void SetParameters();
  void SetOptionFlags();
  void SetShortCutSettings();
  int FindBolusRange();
  void extractBrain();
  // The plane of analysis slice `slice` in the brain mask a run of the
  // vessel analysis brings (VAIAttrib), whose slices follow the source
  // volume's order; none without such a mask.
  const uint8_t *VesselAnalysisMask(int slice) const;
  void MakePerfusionMaps();
  void SetCurrentSlice(int s);
  void ShowProgress(const std::string &text);
  void Report(const std::string &text, bool afterNewline) const;

  // Curves.
  bool convertRawCurve(int pixel, PerfModelParam *record);
  bool getFPCurveProps(PerfModelParam &record);
  // The sums of a concentration curve that its first-pass properties come from.
  struct FPCurveSums {
    double minimum = 1000, area = 0, moment = 0, squares = 0, area2 = 0, peak = -1000, bSum = 0, bSquares = 0,
           tail = 0;
    int minIndex = 0, peakIndex = 0;
  };
  bool FinishFPCurveProps(PerfModelParam &record, const FPCurveSums &sums) const;
  void setAIFfeatureSelection(PerfModelParam &record, int peakSample);
  void getPerfusionParameters();
  void getGlobalMeanCurveProps();
  void getSliceMeanCurveProps();
  void getQAStats();

  // AIF.
  void setAIFProps();
  void getPopAIF();
  void BuildMatrix(const std::vector<float> &curve);
  std::vector<std::unique_ptr<ClusterAIFattrib>> Candidates(int way, int slice);
  void AverageCandidates(const std::vector<std::unique_ptr<ClusterAIFattrib>> &list, int way,
                         std::vector<float> &into);
  void AreaAndPeakTime(const std::vector<float> &curve, bool withPeak);
  void FinishAIF();
  bool getGlobalAIF();
  void getBestSliceAIF();
  void getAIF();
  void getAIFfromGloabalTissueResp();
  void FindTissueRespCorrAIF();
  void FitAIFCopy();

  // Deconvolution and corrections.
  void doAIFDeconv(PerfModelParam &record);
  void ScaleByAIFArea(PerfModelParam &record) const;
  // The flow, delay and volume of a deconvolved curve (residueMax and
  // residueMaxIndex as Deconvolve left them).
  void FinishAIFDeconv(PerfModelParam &record, const std::vector<float> &residue);
  // The fixed-threshold chain of pixels first..first+kLanes-1 (conversion,
  // first-pass sums, deconvolution), one pixel per vector lane so that each
  // pixel's sums keep their order; LanesApply says whether the settings allow it.
  static constexpr int kLanes = 32;
  bool LanesApply() const;
  void PixelsInLanes(int first);
  void getCorrectedPerfParameters();
  void FindGlobalResidue();
  void FindSliceMeanResidue();
  float ResidueTailLevel(const std::vector<float> &residue) const;
  void getWeisskoffLeakage(PerfModelParam &record);
  void getLeakageCorrectedTimeCurve(PerfModelParam &record);
  void getLeakageFromResidue(PerfModelParam &record, const std::vector<float> &residue);
  // Deconvolves c[1..n] with U, V, w and lambda; residue into r[1..n].
  void Deconvolve(float **U, float **V, float *w, float lambda, const float *c, int n, std::vector<float> &r);

  // Fits.
  struct FitResult {
    float alpha = 0, rate = 0, amplitude = 0, start = 0, chiSquare = 0;
    bool gaussian = false;
  };
  bool doGammaFit(PerfModelParam &record, std::vector<float> &buffer, bool setValues, FitResult *result);
  bool doGaussFit(PerfModelParam &record, std::vector<float> &buffer, FitResult *result);
  void getVAImetrics(PerfModelParam &record, int pixel);

  // Output maps.
  void getMeanPerfVals();
  void removeOutliers();
  void setPixelValueLimits();
  float MapValue(const PerfModelParam &record, int kind) const;
  void setImageProps(nImage *image, int kind);
  void WriteTexts(nImage *image, int kind);

  // Input.
  const SliceLists *slices;
  const SliceLists *slicesEcho2;
  ImageList *currentSlice = nullptr;
  ImageList *currentSliceEcho2 = nullptr;
  int sliceCount = 0;
  int currentSliceIndex = 0;
  WinDomainInterface *domain;
  AIFAttrib *givenAIF;
  const std::vector<int> *mapKinds;
  int mapCount = 0;
  bool shortcutMode;
  bool dualEcho = false;
  bool ctSeries = false;

  // Geometry.
  int pixelsPerSlice = 0;
  int pixelCount = 0;
  int width = 0;
  int height = 0;

  // Acquisition.
  float dt = 1;
  float echoTime = 0;
  float echoTime2 = 0;
  float repTime = 0;
  float flipAngle = 0;
  float delayTime = 0;
  float t1Baseline = 1000;
  float t1ConstA = 1;
  float t1ConstE = 0;
  float t1Rate = 0;
  float tissueScale = 100;

  // Time axis.
  int dynamicCount = 0;
  int firstDynamic = 0;
  int baselineEnd = 0;
  int baselineCount = 1;
  int lastIndex = 0;
  int pointCount = 0;
  int deconvLength = 0;
  int curveLength = 0;
  int padOffset = 0;
  int tailCount = 0;
  int bolusIndex = 0;
  int arrivalIndex = 0;

  // Curves.
  std::vector<float> timeAxis, curve, curveEcho2, smoothCurve, smoothCurveEcho2;
  std::vector<float> signal, signalEcho2, smoothSignal, smoothSignalEcho2;
  bool hasSmooth = false;
  std::vector<float> fitWeights;
  std::vector<float> mapValues;
  std::vector<float> meanTissueCurve, meanTissueCurveEcho2, meanTissueIntegral, meanTissueIntegralEcho2;
  std::vector<float> sliceMeanCurve;
  float **gaussKernel = nullptr;
  int gaussKernelSize = 0;

  // AIF state.
  std::vector<float> aif, aifCopy;
  bool haveAIF = false;
  float aifArea = 0;
  float aifPeak = 0;
  float aifPeakTime = 0;
  float aifArrival = 0;
  int sliceAIFCount = 0;
  utilities::WorkMatrix<float> aifMatrixU, aifMatrixV; // matrixSize x matrixSize
  std::vector<float> aifSingularValues;
  int matrixSize = 0;
  float maxSingularValue = 0;
  float svdThreshold = 0.2f;
  float residueMax = 0;
  int residueMaxIndex = 0;
  float residueTailMean = 0;
  std::vector<float> deconvWork; // work space of Deconvolve
  // The analysed scans of the current slice: pixels and pixel scales.
  std::vector<const int16_t *> scanPixels, scanPixelsEcho2;
  std::vector<float> scanScales, scanScalesEcho2;
  std::vector<float> vColumns;     // aifMatrixV by columns
  std::vector<float> uColumns;     // aifMatrixU by columns, for PixelsInLanes
  std::vector<float> laneWork;     // PixelsInLanes' curves, lane by lane
  bool laneMatricesFinite = false; // aifMatrixU and aifMatrixV hold finite values only

  // Fit state.
  float fitParams[5] = {};
  int fitFree[5] = {};

  // Outputs.
  std::vector<PerfModelParam> params;
  PixMaxMin pixelLimits[22];
  float meanVolume = 1;
  float meanFlow = 1;
  int16_t noiseThreshold = 0;
  bool useNoiseThreshold = false;
  std::unique_ptr<ImageList> outputImages;
  int16_t windowHigh = 0;
  int16_t windowLow = 0;
  std::unique_ptr<RunProgress> progress;

  // Option flags.
  bool batchRun = false;
  bool silentRun = false;
  bool spatialSmoothing = false;
  bool leakageCorrection = false;
  bool normalisation = false;
  bool residueVolume = false;
  bool autoAIF = false;
  bool aifFromTissue = false;
  bool aifDeconvolution = false;
  bool givenAIFType = false;
  bool globalResidue = false;
  bool tissueResponseAIF = false;
  bool populationAIF = false;
  bool gammaFit = false;
  bool globalReference = false;
  bool sliceMeanResidue = false;
  bool brainSegmentation = false;
  bool vesselClustering = false;
  bool lesionMask = false;
  bool secondPass = false;
  bool qualityStats = false;
  bool tikhonov = false;
};
