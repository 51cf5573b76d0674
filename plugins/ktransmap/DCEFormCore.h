#pragma once
// The state and rules of the DCE analysis window without its widgets: the
// time points and acquisition values, the analysis ranges and their edit
// rules, the baseline detection, the mean and region curves, the arterial
// and venous input functions with their areas and partial-volume factor, the
// curve text formats, the processing checks and the hand-over of the
// window's choices into the settings. The window (ktransmap_ui) draws what
// this model holds: the chart's curve series 2 (mean or region curve), 3
// (AIF), 4 (VOF) and 5 (model fit) are kept here as points.
//
// Messages go through the message sink. Numbers are written and read with
// "." whatever the locale. Main thread only.

#include "parameters/PerfusionAttrib.h"
#include "plugins/ktransmap/PermModelParam.h"
#include "plugins/ktransmap/TAIFClusterUnit.h"
#include "utilities/MessageSink.h"

#include <memory>
#include <string>
#include <vector>

class ImageList;
class WinDomainInterface;
class nImage;

// One chart series of the window: points in time order and the legend state.
struct DCESeries {
  std::vector<float> x, y;
  bool active = true;
  int count() const { return static_cast<int>(y.size()); }
  void clear() {
    x.clear();
    y.clear();
  }
};

// The window's choices that the settings receive (a map box counts as chosen
// when checked and enabled; the enabling is the window's idle rule).
struct DCEFormChoices {
  bool k12 = false, k21 = false, ve = false, vp = false, bf = false, bat = false;
  bool washIn = false, washOut = false, ttp = false, peak = false, auc = false;
  bool autoWashIn = true;
  bool spatSmooth = false;
  float gaussWidth = 1.0f;
  bool tempSmooth = false;
  bool allSlices = true;
  bool t1Fixed = true;
  int aifPixels = 5;
};

class DCEFormCore {
public:
  DCEFormCore();
  virtual ~DCEFormCore();
  DCEFormCore(const DCEFormCore &) = delete;
  DCEFormCore &operator=(const DCEFormCore &) = delete;

  // ---- Text formats
  // Rounded to `precision` significant digits, written with `decimals`
  // decimals (scientific beyond `precision` digits before the point).
  static std::string FormatFloat(double v, int precision, int decimals);
  static std::string FormatCurveValue(double v) { return FormatFloat(v, 4, 2); }
  // The number of a text trimmed of blanks; false when it is none.
  static bool ParseFloat(const std::string &text, float &value);
  // The values of lines up to their first ";", at most `wanted`; lines that
  // are no number are skipped.
  static std::vector<float> ReadCurveLines(const std::vector<std::string> &lines, int wanted);
  static std::vector<std::string> SplitLines(const std::string &text);

  // ---- Ranges
  // Index of the time nearest to t (ties go to the later point).
  static int findNearestIndex(const std::vector<float> &x, float t);
  int findNearestIndex(float t) const { return findNearestIndex(fXValues, t); }
  // Divides the 1-based derivative g by the spacing of x.
  static void scaleGradToDelX(const float *x, float *g, int n);
  // The detected last baseline image of images (raw series).
  int findBaseline(ImageList *images);
  // The edit rules: the value an edit settles at.
  static int SettlePreBolusMin(int v, int max);
  static int SettlePreBolusMax(int v, int min, int lastEdit);
  static int SettleLastImage(int v, int preBolusMax, int numImages);
  static int SettleWashInMin(int v, int max);
  static int SettleWashInMax(int v, int min, int lastEdit);

  // ---- Acquisition
  void ExtractSequencePar(ImageList *images);
  // The ranges of a new window (the rest of the set-up is the window's).
  void InitialRanges(ImageList *images);
  // Times i x fTempResolution.
  void SetUniformTimes();
  // "Update" / the temp. res. edit: false when the text is no number or a
  // time outside the edit's range (with the message).
  bool ApplyTempResText(const std::string &text, bool &changed);
  // True when `value` lies in lo .. hi; else the message "<what> must lie
  // between <lo> and <hi> <unit>." and false.
  static bool AcquisitionValueInRange(float value, float lo, float hi, const std::string &what,
                                      const std::string &unit);
  // The edited list; false (with the message) when its length differs.
  bool SetEditedTimes(const std::vector<float> &values);

  // ---- Curves
  // Mean of converted images over the pixels of raw image 0 not below the noise level.
  void updateMeanSICurve(ImageList *conv, nImage *firstRaw, bool check);
  // The region results of the converted domain, one per converted image.
  void updateRoiCurve(WinDomainInterface *convDomain, ImageList *conv);
  // What the chart draws for values into `series` (2 ... 5).
  void updateCurve(const std::vector<float> &values, int count, int series, bool smooth);
  virtual void seriesChanged(int) {}

  // ---- Input functions
  float getAUC(const std::vector<float> &curve, int start, int end) const;
  // Areas after a new curve; with changeFactor the PV factor follows them.
  void updateAreas(bool changeFactor);
  void getPopulationAIF(bool draw);
  void getMeanAIFCurve(ImageList *conv);
  void getMeanVOFCurve(ImageList *conv);
  void getAIFfromRoi();
  void getVOFfromRoi();
  // The automatic search on the slice; rect in image pixels.
  void autoDetectAIF(ImageList *conv, TRect rect, bool smooth);
  // "Clear AIF/VOF" without the widgets: true when a VOF list was freed.
  bool ClearAIF();
  float PVDivisor() const;
  // The texts of "Copy Data", "Save AIF", "Save VOF" and "Copy AIF".
  std::string CopyDataText() const;
  std::string AIFText(bool pvCorrected) const;
  std::string VOFText() const;
  // "Load AIF" / "Paste AIF": true when the count fits the curve series.
  bool ReadAIF(const std::vector<std::string> &lines);

  // ---- Processing and settings
  // The checks of "Process" in their order: the message of the first that
  // fails, "" when the maps can be made. t1Loaded: the T1 panel reads "Loaded".
  std::string ProcessingProblem(const DCEFormChoices &c, bool t1Loaded, EIconType &icon);
  void updatePermeabilityAttrib(const DCEFormChoices &c);
  // The enabling of the map boxes by the settings.
  static bool K21Enabled();
  static bool VpEnabled();
  static bool BATEnabled();

  // ---- The ROI fit text
  static std::string ParamText(const PermModelParam &p, int model, bool fixedVp);
  // The fit of the current region curve: fills series 5 and returns the text.
  std::string FitRoiCurve();
  const std::vector<float> &getTimes() const { return fXValues; }
  TFloatPtrList *getXvalues();

  // ---- State (names of the window)
  ImageList *fImages = nullptr;
  std::vector<float> fXValues;
  int fNumImages = 0;
  bool fIsCT = false;
  int fConvType = 2;
  bool fSIConversion = true;
  float fEchoTime = 0, fRepetitionTime = 0, fDelayTime = 0, fFlipAngle = 0, fTempResolution = 0;
  int fNoiseLevel = 0;
  bool fAutoNoiseLevel = false, fShowNoiseLevel = false;
  int fTempSmoothFactor = 0;
  bool fTempSmooth = false;
  int fPreBolusMin = 0, fPreBolusMax = 0, fWashInMin = 0, fWashInMax = 0, fLastImage = 0;
  bool fAutoBaselineRange = false;
  std::vector<float> fRoiCurve, fMeanCurve, fSmoothedCurve;
  bool fHasSmoothedCurve = false;
  int fSmoothedBy = -1; // the series whose drawing made fSmoothedCurve
  bool fRoiCurveShown = false;
  float fBaselineMean = 0, fBaselineSD = 0, fMeanCurvePeak = 0;
  int fMeanCurvePeakIndex = 0;
  int fImageWidth = 0, fImageHeight = 0;

  int fAIFSource = 0;
  std::unique_ptr<AIFAttrib> fAIFAttrib;
  bool fVOFSearch = false;
  bool fAutoAIFSet = false, fRoiAIFSet = false, fPopAIFSet = false;
  std::unique_ptr<ClusterAIFList> fAIFClusters, fVOFClusters;
  std::vector<std::pair<int, int>> fAIFPixels;
  bool fHasAIFPixels = false;
  std::vector<float> fAIFCurve, fVOFCurve;
  float fAIFArea = 0, fVOFArea = 0;

  float fBaselineT1 = 1000;
  bool fMapSelected = false, fAIFRequired = false, fIrregularTiming = false;

  DCESeries series[6];

private:
  TFloatPtrList fXList;
  void MeanCandidateCurve(const ClusterAIFList &list, ImageList *conv, std::vector<float> &curve);
};
