#pragma once
// Cerebral blood flow from an arterial spin labelling series: per pixel the
// mean control-minus-label difference over the label/control pairs, divided
// by an M0 reference, and the mean raw signal of all images. Rendering a
// perfusion slice applies the slice's quantification scale (mL/100g/min).
//
// Every parameter comes from ASLAttrib, read once at construction except the
// switches the later steps read each time. The unit points into the
// domain's images, which must stay as they are until Execute returns.
// Main thread only.

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <vector>

class ImageList;
class TPixelVol;
class WinDomainInterface;
class nImage;

class TASLUnit {
public:
  // Runs the motion correction of a series in place (a no-op while none is
  // installed); returns the previous one.
  using MotionCorrector = std::function<void(WinDomainInterface *)>;
  static MotionCorrector setMotionCorrector(MotionCorrector corrector);

  explicit TASLUnit(WinDomainInterface *domain);
  // Writes the mean and the coefficient of variation of the rendered
  // positive perfusion values to ASLAttrib's Stats.
  ~TASLUnit();
  TASLUnit(const TASLUnit &) = delete;
  TASLUnit &operator=(const TASLUnit &) = delete;

  void Execute();
  float getQScaleFact(int slice) const;
  // The caller has allocated the image's pixels and copied the slice's
  // parameters into it.
  void getASLSlicePixels(nImage *image, int slice);
  void getAvgSlicePixels(nImage *image, int slice);
  void setNoiseLevelRange();

  // ---- State the callers and tests read
  int getSliceCount() const { return sliceCount; }
  int getPairCount() const { return pairCount; }
  int getNoiseThreshold() const { return noiseThreshold; }
  bool getLabelFirst() const { return labelFirst; }
  bool getSlicesConsecutive() const { return slicesConsecutive; }
  bool getNotQuantified() const { return notQuantified; }
  bool getFixedMo() const { return fixedMo; }
  float getGlobalScale() const { return globalScale; }
  float getPerfMax() const { return perfMax; }
  float getPerfMin() const { return perfMin; }
  const TPixelVol *getPerfusionVolume() const { return perfVol.get(); }
  const TPixelVol *getAverageVolume() const { return avgVol.get(); }
  const std::list<int> *getOutlierPairs() const { return outliers.get(); }
  const ImageList &getLabelList() const { return *labelList; }
  const ImageList &getControlList() const { return *controlList; }

  // ---- Shared with the ASL window, which computes from its controls
  // Physical value of a stored pixel of one image.
  struct Scaling {
    bool vendor = false;
    double s = 1, b = 1, a = 0, c = 0, factor = 1;
    double operator()(double v) const { return vendor ? ((v - c) / b - a) / s : v * factor; }
  };
  static Scaling ScalingOf(nImage *image);
  // A stored 16-bit value: rounded and clamped.
  static int16_t Stored(double v);
  // The kernel of MathUtils::MakeGaussKernel, freed when it goes.
  struct Kernel {
    float **k = nullptr;
    int size = 0;
    Kernel() = default;
    Kernel(const Kernel &) = delete;
    Kernel &operator=(const Kernel &) = delete;
    ~Kernel();
  };
  // What the quantification scale of a slice depends on.
  struct QuantParams {
    float PLD = 0, LD = 0, sliceTimeDelay = 0, T1Blood = 1, partCoeff = 1, labelEff = 1;
    float moTR = 0, T1Ref = 1, moScale = 1;
    bool fixedMo = false, T1Correction = false, pcasl = true, reversedSliceOrder = false;
    int sliceCount = 0;
  };
  static float QScaleFact(const QuantParams &p, int slice);
  // The sum over n kept pairs of control minus the label interpolated to
  // the control's time; pairs[k] is the pair number of sample k (1-based).
  // Limits, window and scale factor 1 / d of a rendered slice whose stored
  // values span smallest..largest.
  static void FinishSliceImage(nImage *image, int pixelsPerSlice, int smallest, int largest, float range,
                               float d);
  // Label and control images of every slice, pair after pair (image of pair
  // j in slice s at s * pairs + j).
  static void PairImages(ImageList &source, int slices, int pairs, bool consecutive, bool labelFirst,
                         ImageList &labels, ImageList &controls);
  // Whether every image the pairing takes (the first 2 x slices x pairs of
  // the list) holds `pixels` pixels: the computations read that many of each.
  static bool PairedSizesAgree(const ImageList &source, int slices, int pairs, int pixels);
  static constexpr const char *kSizesDiffer = "Image series contains images of different sizes.\nASL "
                                              "analysis cannot be performed on selected dataset";
  // Mean physical control value of every pixel whose stored value in the
  // slice's first control image is at least the threshold.
  static void AverageControls(ImageList &controls, int pairs, int threshold, TPixelVol &out);
  // Display window lower..upper (parameters and image), decimals for the
  // range, scale factor 1 / d.
  static void SetImageWindow(nImage *image, int lower, int upper, float range, float d);
  static float TimeLagCorrectedSubtr(bool labelFirst, double *label, double *control, double *divisor,
                                     const int *pairs, int n);

private:
  void Initiate();
  void setMoImg();
  void setTagCntlImgPtrs();
  void setAvgCtrlImg();
  void findOutliers();
  void doImSubtrAndAvg();
  float getTimeLagCorrectedSubtr(double *label, double *control, double *divisor, const int *pairs, int n) {
    return TimeLagCorrectedSubtr(labelFirst, label, control, divisor, pairs, n);
  }
  void eliminateOutliers();
  void finishSliceImage(nImage *image, int smallest, int largest, float range, float d) {
    FinishSliceImage(image, pixelsPerSlice, smallest, largest, range, d);
  }

  WinDomainInterface *domain;
  int sliceCount = 0, pairCount = 0, pixelsPerSlice = 0, totalPixels = 0, width = 0, height = 0;
  bool isPhilips = false, isSiemens = false, reversedSliceOrder = false, slicesConsecutive = true;
  bool isDicom = false, useHeaderTR = false, labelFirst = true;
  int noiseThreshold = 0;
  float PLD = 0, LD = 0;
  float perfMax = -1000, perfMin = 1000, avgMax = -1000, avgMin = 1000;
  float globalScale = 1;
  float outlierFraction = 0.99f;
  bool timeLagCorrection = false, smooth = false, smoothMo = false;
  bool fixedMo = false, useAvgControl = false;
  int moSource = 1;
  bool percent = false, T1Correction = false, notQuantified = false;
  float T1Blood = 0, T1Ref = 0, moValue = 1, labelEff = 0, partCoeff = 0, sliceTimeDelay = 0, moTR = 0;
  float sum = 0;
  double sumSq = 0;
  int count = 0;
  std::unique_ptr<std::list<int>> outliers;
  std::unique_ptr<TPixelVol> perfVol, avgVol, moVol, avgCtrlVol;
  std::unique_ptr<ImageList> labelList, controlList;
};
