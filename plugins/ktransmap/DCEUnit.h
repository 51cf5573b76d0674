#pragma once
// The computing core of the DCE permeability analysis: one unit per map run
// or per curve fit, made, used once and destroyed, on the main thread.
//
// A map unit takes the window domain, one image list per slice group (the
// dynamics of that group in time order), the requested map codes, the AIF
// record and the time of each dynamic in seconds (null in batch and
// short-cut runs, which take them from the images); a curve unit takes the
// times, one converted curve (one value per dynamic, from dynamic 0) and the
// AIF. Neither owns what it is handed; the unit owns every buffer it makes.
//
// Sampling: dynamics F (first used) ... L (last used), N = L - F + 1 samples;
// sample k (1 ... N) is dynamic F + k - 1. E is the last pre-contrast dynamic,
// O = E - F the onset offset, B = O + 1 baseline samples, M = N - O fit rows;
// fit row i is sample O + i. Curves are toolbox arrays indexed from 1; the
// time axis t[1 ... N] counts seconds from dynamic F. Fit curves handed back
// are indexed like the dynamics: dynamic d at position d + 1.
//
// Settings come from the process-wide singletons (PermeabilityAttrib,
// PerfusionAttrib, GeneralAttrib, GeneralSettings, TBatchAttrib, MCAttrib);
// the unit writes back the bolus onset and the AIF arrival, and in batch or
// short-cut runs the acquisition values it took from the images. Messages go
// to the message sink, or during a batch run to the batch log, each after a
// line break. Failures raise plat::Exception with the texts below.

#include "parameters/PerfusionAttrib.h"
#include "plugins/ktransmap/PermModelParam.h"
#include "utilities/RunFeedback.h"
#include "utilities/math/MathArrays.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ImageList;
class PermeabilityAttrib;
class nImage;
class WinDomainInterface;

class DCEUnit {
public:
  // The map unit: runs the set-up (setParameters) at once. Raises "Too few
  // dynamic timepoints for DCE analysis" unless 0 <= F <= E < L <= the
  // dynamics per group - 1, M >= 3 and the time list holds L + 1 values;
  // "No AIF values available for DCE analysis" for an AIF record without
  // values; "Failed to load population bolus AIF." when the population curve
  // cannot be read; "Invalid acquisition parameters for the selected signal
  // conversion" when an R1 conversion has no positive TR (SPGR), TD (SR) or
  // baseline T1; "Out of memory! Unable to complete analysis." when the pixel
  // records cannot be had. The progress window is gone when it raises. Then
  // the brain mask (when the noise mask applies) and the whole map run: after
  // construction every result is in params and limits.
  DCEUnit(WinDomainInterface *domain, const std::vector<ImageList *> *sliceGroups,
          const std::vector<int> *mapCodes, AIFAttrib *aif, const TFloatPtrList *timeValues);
  // The curve unit; the same range and AIF failures.
  DCEUnit(const TFloatPtrList *timeValues, const float *curve, AIFAttrib *aif);
  ~DCEUnit();
  DCEUnit(const DCEUnit &) = delete;
  DCEUnit &operator=(const DCEUnit &) = delete;

  // ---- Set-up, run by the constructors in this order
  void setParameters();
  void CommonInit();
  void SetShortCutSettings();
  void ExtractSequencePar();
  int FindBolusOnset(); // the onset dynamic
  void setAIFProps();

  // ---- Signal conversion: pixel p of currentSlice into curve[1 ... N];
  // false when the pixel is not to be analysed.
  bool convertRawCurve(unsigned p);

  // ---- Curve descriptors and the population AIF (curves sampled on timeAxis)
  bool getFPCurveProps(float *c, PermModelParam *r, bool useBAT);
  void getWashIn(float *c, PermModelParam *r);
  void getWashOut(float *c, PermModelParam *r);
  void findPeakSlope(float *c, float &slope, int n);
  int BAT(float *c, int n);
  int findNearestIndex(float x);                    // position from 1; on equal distances the later
  float scaleGradToDelX(float *t, float *g, int n); // the last divisor
  void getPopulationAIF(float *aifValues);          // fills [1 ... N]

  // ---- Kinetic model fits of the current curve against aifCurve; chi-square
  // 1.0e20 marks a failed fit. fitCurve, when given, is indexed like the
  // dynamics (dynamicCount values).
  void create3pConvMatrix(float *tissue, float *aifValues);
  void create4pConvMatrix(float *tissue, float *aifValues);
  float getLinearizedKinModel(PermModelParam *r, KineticModel m, float *fitCurve); // 50, 100, 999
  float getNonLinearKinModel(PermModelParam *r, KineticModel m, float *fitCurve);  // 150, 200, 250
  float doModelFit(PermModelParam *r, float *fitCurve, KineticModel m);
  float getChiSq(double **A, float *y, double *x, KineticModel m, float *fitCurve);
  float doIncrementalFit(PermModelParam *r, float *fitCurve);
  float iterateTimeShift(float chi0, PermModelParam *r, float *fitCurve, KineticModel m);
  float getNLLSQKinModel(PermModelParam *r, KineticModel m, float *fitCurve); // 100, 150, 200
  float getConvChiSq(float *a, float *fitCurve);
  void getKineticParamsFromDeconv(PermModelParam *r, float *fitCurve);
  float findKinParamsFromResidue(PermModelParam *r, bool useBAT); // the delay, s
  // New curves (release with MathUtils::free_vector(c, 1, N)): the AIF, or c,
  // delayed by s samples when 0 < s < N / 2, otherwise a plain copy.
  float *timeShiftAIF(int s);
  float *timeShiftTissueResp(int s, float *c);

  // ---- The map run: every record of every group, then the masks and limits
  void MakeDCEMaps();
  void getDCEParameters(); // the records of currentSlice
  // One new image per map code, in the order of mapCodes, for group g; the
  // unit keeps them until CleanUpTempParameters, the caller copies them.
  ImageList *CreateOutputMaps(int g);
  void setImageProps(nImage *image);
  void setImageDescription(nImage *image);
  void CleanUpTempParameters();

  // ---- Masks and limits over all records
  void extractBrain();
  void maskVessels();
  void removeOutliers();
  void setPixelValueLimits();

  // ---- References (not owned)
  WinDomainInterface *domain = nullptr;
  const std::vector<ImageList *> *sliceGroups = nullptr;
  ImageList *currentSlice = nullptr;
  const std::vector<int> *mapCodes = nullptr;
  AIFAttrib *aif = nullptr;
  const TFloatPtrList *timeValues = nullptr;

  // ---- Sizes
  int width = 0, height = 0, pixelCount = 0;
  int dynamicCount = 0; // images per group (time values of a curve unit)
  int sliceCount = 0;
  long totalPixels = 0;
  int mapCount = 0;

  // ---- Sampling
  int firstDynamic = 0;  // F
  int lastDynamic = 0;   // L
  int baselineEnd = 0;   // E
  int sampleCount = 0;   // N
  int onsetOffset = 0;   // O
  int baselineCount = 0; // B
  int fitCount = 0;      // M
  int bolusOnset = 0;    // dynamic index
  int aifArrivalIndex = 0;
  float aifArrivalTime = 0;
  int aucEnd = 0; // samples that bound the area under the curve
  bool uniformSampling = true;

  // ---- Acquisition
  float dt = 0; // s
  float te = 0; // s
  float invTE = 0;
  float tr = 0; // ms
  int flipAngle = 0;
  float td = 0;   // ms
  double t10 = 0; // baseline T1, ms
  double cosFA = 0, t1Factor = 0, linearFactor = 0, invTD = 0;
  float plasmaFraction = 1; // 1 - haematocrit
  float tissueScale = 0;

  // ---- Switches
  bool batchRun = false, multiChannel = false, applyNoiseMask = false, doSmooth = false;
  bool pixelWiseDelay = false, washInFromBAT = false, doKinetic = false, doDeconvolution = false;
  bool needAIF = false, isDICOM = false, isCT = false, fewPoints = false, normaliseToAIF = false;
  bool batchConversion2 = false, batchFlag2 = false;
  int noiseLevel = 0;

  // ---- Curves [1 ... N]
  utilities::WorkVector<float> timeAxis, rawCurve, curve, aifCurve, curveBackup, aifBackup;

  // ---- Deconvolution (M x M) and its results
  utilities::WorkMatrix<float> deconvU, deconvV;
  utilities::WorkVector<float> deconvW, residue;
  float svdMax = 0, svdThreshold = 0, residueFlow = 0;

  // ---- Results
  std::vector<PermModelParam> params; // every pixel of every group, group after group
  PermModelParam *sliceParams = nullptr;
  std::unique_ptr<PermModelParam> aifParam;
  std::array<pPixMaxMin, 13> limits{}; // by map code
  std::vector<float> mapBuffer;        // one value per pixel of a slice
  ImageList *outputImages = nullptr;
  int currentMapCode = 0;
  int currentGroup = 0;
  int16_t windowHigh = 0, windowLow = 0;
  std::unique_ptr<RunProgress> progress;

private:
  // Raises the range failure unless the sampling fits the series.
  void CheckRanges(bool needTimes) const;
  void SetT1Factors(bool perPixel);
  // A message to the user, or to the batch log while a batch runs.
  void Notify(const std::string &text, bool warning) const;
  void ShiftInto(const float *source, int s, float *target) const;
  // The running trapezoid area of v[shift + i] over the times of the fit
  // rows i = 1 ... M into area[1 ... M].
  template <class T> void RunningArea(const T *v, int shift, double *area) const;
  // Least squares of rhs[1 ... M] on the first n columns of design, by SVD;
  // rows scaled by weight when given. False when the decomposition failed.
  bool SolveBySVD(double **design, int n, const float *rhs, const float *weight, double *x);
  // The fit of one model code on r (0 for codes without a fit).
  float FitModel(PermModelParam *r, KineticModel m, float *fitCurve);

  // Fit buffers, made once by CommonInit so that the per-pixel step takes nothing.
  utilities::WorkMatrix<double> design3, design4, svdU, svdV;
  utilities::WorkVector<double> svdW, svdX, area1, area2, refinedConv;
  utilities::WorkVector<float> fitTissue, fitAIF, svdRhs, rowWeight, lineX, lineY, ones;
  utilities::WorkVector<float> bestCurve, savedCurve, shiftedTissue, shiftedAIF, scratch;
  utilities::FitMatrices lm; // the 3 x 3 matrices of the convolution model fit
};
