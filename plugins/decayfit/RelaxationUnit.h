#pragma once
// The relaxometry engine: fits a T1 model (variable flip angle, inversion or
// saturation recovery, with or without the Look-Locker correction) or the T2
// decay to every voxel of one image list per slice and keeps per voxel T1,
// R1, T2, R2, M0 and the fit's error figure; then makes the scaled parameter
// images of each list. All the fitting happens in the constructor.

#include "pixstore/nImage.h"
#include "utilities/RunFeedback.h"
#include "utilities/math/MathArrays.h"
#include "utilities/math/MathUtils.h"
#include "utilities/math/MrqFit.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class WinDomainInterface;

// The map codes, used by the drivers, the output images and the limits.
enum RelaxationMapCode { rmT1 = 0, rmR1 = 1, rmT2 = 2, rmR2 = 3, rmChiSquare = 4, rmM0 = 5 };
constexpr int kRelaxationMapCodes = 6;

// One voxel's results.
struct rlxModelParam {
  float t1; // ms
  float r1; // 1/s
  float t2; // ms
  float r2; // 1/s
  float m0;
  float chiSquare;
  int32_t pixelIndex; // within its image
  int16_t slice;      // index of the image list
  uint8_t excluded;   // 1: not fitted
};
static_assert(sizeof(rlxModelParam) == 32, "the records are 32 bytes a voxel");

// The field of `code` in a record.
float RelaxationValue(const rlxModelParam &record, int code);
float &RelaxationValue(rlxModelParam &record, int code);

// The per-voxel steps of the fits that decide what a voxel keeps; the unit
// calls them, and they are here on their own so their rules can be checked.
namespace relaxation {

// sigma of point i against reference point r for weighting mode 0, 1 or 2.
float Sigma(int weighting, float yi, float yr);

// The two-angle closed form: R1 (1/s, 0 where no solution), angles in
// radians, TR in seconds.
float TwoAngleR1(float x1, float x2, float y1, float y2, float trSeconds);
// Stores the two-angle result: r1, and t1 when R1 is positive.
void StoreTwoAngle(rlxModelParam &record, float r1);
// Stores the iterated flip-angle fit of parameters a[1..2].
void StoreFlipAngle(rlxModelParam &record, const float *a, float chiSquare);
// Stores the recovery fit of parameters a[1..3]; `saturation` for
// saturation recovery, `lookLocker` for the corrected inversion recovery.
void StoreRecovery(rlxModelParam &record, const float *a, float chiSquare, bool saturation, bool lookLocker);
// The two-echo T2: r2, t2 and m0 from echoes (x1, y1) and (x2, y2).
void StoreTwoEcho(rlxModelParam &record, float x1, float x2, float y1, float y2);
// The log-linear T2 of slope b, intercept c and the line's chi-square; the
// start values of the non-linear refinement into a[1], a[2].
void StoreLogLinear(rlxModelParam &record, float slope, float intercept, float chiSquare, float *a);
// Stores the refined T2 of parameters a[1..2] and the fit's chi-square.
void StoreT2Fit(rlxModelParam &record, float *a, float chiSquare);
// The error figure the T2 fit keeps: 100 ln(chi-square), the chi-square
// floored at the smallest normal float so that a perfect fit stays finite.
float T2ErrorFigure(float chiSquare);
// A batch run's noise level at `percent` of the level detected in the volume.
int LowCutoffLevel(int percent, int detected);

} // namespace relaxation

class RelaxationUnit {
public:
  // Reads the settings, builds the masks and fits every voxel of every list
  // of `sliceLists` (each one slice at N sampling points, the middle one
  // deciding N and the matrix); raises "RelaxationUnit::setParameters():\t..."
  // for fewer than two images or fewer sampling values than images, and
  // "Out of memory in RelaxationUnit". The lists, their images, the domain
  // and the map codes stay the caller's.
  RelaxationUnit(WinDomainInterface *domain, const std::vector<ImageList *> *sliceLists,
                 const std::vector<int> *mapCodes, bool t1Mode);
  ~RelaxationUnit();
  RelaxationUnit(const RelaxationUnit &) = delete;
  RelaxationUnit &operator=(const RelaxationUnit &) = delete;

  // The images of list `listIndex`, one per map code in order; owned by the
  // unit until CleanUpTempParameters.
  ImageList *CreateOutputMaps(int listIndex);
  void CleanUpTempParameters();

  // The clock of the images' timestamp line.
  static std::function<std::time_t()> &Clock();
  // The worker threads of one list: the VELM_THREADS setting, else the
  // machine's cores; 1 fits on the calling thread alone.
  static int WorkerCount();

  const rlxModelParam *getRecords() const { return records.data(); }
  rlxModelParam *getRecords() { return records.data(); }
  int getVoxelCount() const { return voxelCount; }
  int getPixelsPerImage() const { return pixelsPerImage; }
  int getPointCount() const { return pointCount; }
  int getNoiseLevel() const { return noiseLevel; }
  bool getApplyNoiseCutoff() const { return applyNoiseCutoff; }
  // (maximum, minimum) of map `code` over all records.
  float getLimitMax(int code) const { return limits[code][0]; }
  float getLimitMin(int code) const { return limits[code][1]; }
  float getRepetitionTime() const { return repetitionTime; }
  const float *getSamplingPoints() const { return xValues.data(); } // 1-based

  // The fit state of one thread: the voxel's curve, its weights, the model
  // parameters and the work matrices.
  struct FitContext {
    explicit FitContext(int n, int ma);
    std::vector<float> y, sigma, params, logY;
    std::vector<double> weights; // 1 / sigma^2, then w y, point by point
    std::vector<float> kept;     // the parameters while another start is tried
    std::vector<int> flags;
    utilities::FitMatrices matrices;
    int maxIndex = 1, minIndex = 1;
  };

  // ---- The steps, in calling order
  void setParameters();
  void setBatchAnalysisOptions();
  void initiateFAR1Map();
  void initiateIR_SR_R1Map();
  void initiateR2Map();
  void extractBrain();
  void makeRlxMaps();
  void getRlxParameters();
  void getIPData(FitContext &c, unsigned pixel) const;
  void fitT1fromFA(FitContext &c, rlxModelParam *record) const;
  void fitT1fromIR_SR(FitContext &c, rlxModelParam *record) const;
  void fitT2(FitContext &c, rlxModelParam *record) const;
  void removeOutliers();
  void setPixelValueLimits();
  // The scaling, limits and window of the image of map `code` from its
  // real values, then its texts with the timestamp `stamp` (HH:MM:SS).
  void setImageProps(nImage *image, int code, const float *values, const std::string &stamp) const;
  void setImageDescription(nImage *image, int code, const std::string &stamp) const;

private:
  void Notify(const std::string &text) const;
  // The input list one of whose images owns `pixels`; null when none does.
  const ImageList *ListHolding(const int16_t *pixels) const;
  void FitVoxel(FitContext &c, unsigned pixel) const;
  // The Levenberg-Marquardt fit of c's parameters.
  utilities::MrqResult Fit(FitContext &c, bool flipAngle) const;
  void SetWeights(FitContext &c, int weighting, int reference) const;
  // The modulus inversion recovery fitted from the null next to the smallest
  // signal may end in the basin of a curve whose null lies between other
  // sampling points. The trial curves |1 - 2 exp(-rate x)| of every other
  // polarity are matched in closed form, and a full fit from the best of
  // them replaces the first result only where it ends clearly lower (or
  // where the first fit failed); true when a result stands.
  void MakePolarityTrials();
  bool TryOtherPolarities(FitContext &c, bool fitted, float &chiSquare) const;
  // How many sampling points lie before the null of 1 - a2 exp(-a3 x):
  // the curve's polarity; -1 for a curve that does not recover (a3 <= 0).
  int Polarity(float a2, float a3) const;
  // The images of the current list and their vendor scaling, looked up once
  // a list on the calling thread.
  void PrepareList();
  // work(from, to, worker) over [0, items) in pieces of `chunk`, shared by
  // up to WorkerCount() threads (worker 0 is the calling thread); the first
  // exception of any of them is raised here once all have stopped.
  static void Share(unsigned items, unsigned chunk, const std::function<void(unsigned, unsigned, int)> &work);

  WinDomainInterface *domain;
  const std::vector<ImageList *> *sliceLists;
  const std::vector<int> *mapCodes;
  bool t1Mode;
  ImageList *currentImages = nullptr;
  ImageList *outputImages = nullptr;
  int mapCount = 0;
  int pixelsPerImage = 0;
  int voxelCount = 0;
  int imageWidth = 0, imageHeight = 0;
  int pointCount = 0;
  int sliceCount = 0;
  int currentSlice = 0;
  int noiseLevel = 40;
  bool applyNoiseCutoff = true;
  bool temporalSmoothing = false, spatialSmoothing = false;
  int temporalSmoothingFactor = 50;
  bool eliminateSpikes = false;
  bool batchRun = false;
  int sequenceType = 0;
  int weighting = 0;
  bool lookLocker = false;
  bool logLinearOnly = false;
  bool baselineFitted = false;
  std::unique_ptr<RunProgress> progress;
  std::vector<std::vector<float>> mapBuffers; // one a map of a list
  float scaleRange = 5000;                    // the stored range of every map
  std::vector<float> xValues;                 // 1-based
  std::vector<float> startParams;
  std::vector<int> fitFlags;
  int paramCount = 0;
  float repetitionTime = 0;
  MathUtils::ModelFunc modelFunction = nullptr;
  rlxModelParam *sliceRecords = nullptr;
  std::vector<rlxModelParam> records;
  float limits[kRelaxationMapCodes][2] = {};
  // The trials whose null lies between two neighbouring sampling points.
  struct PolarityGap {
    int polarity, first, count;
  };
  struct PolarityTrial {
    float rate;                  // 1/s
    double sum = 0, squares = 0; // of the trial curve's values
    double inverseSquares = 0, inverseDeterminant = 0;
  };
  std::vector<PolarityGap> polarityGaps; // none unless the modulus is fitted
  std::vector<PolarityTrial> trials;
  std::vector<double> trialCurves; // N values a trial
  std::vector<nImage *> listImages;
  std::vector<PxScl> listScalings;
  std::vector<char> listScaled;
};
