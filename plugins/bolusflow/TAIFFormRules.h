#pragma once
// The perfusion window's state and rules without its widgets: timing from the
// series, curves and ranges, noise threshold, AIF determination, the
// gamma-variate fit, AIF text files, acquisition parameters and the option
// check before the maps are computed. The window (TAIFForm in bolusflow_ui)
// draws what this holds and hands every user action to it; tests drive it
// headless through a fake view.
//
// Curves are zero-based here (one value per image); the numeric toolbox's
// 1-based arrays are filled on the way in. Handlers never let an exception
// out: Qt cannot pass one through its event loop.

#include "pixstore/nImage.h"
#include "plugins/bolusflow/BolusflowSeams.h"
#include "plugins/bolusflow/TAIFClusterUnit.h"
#include "utilities/Observable.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

class ImageList;
class PerfusionPluginInstance;
class ResidueFunction;
class TPointList;
class WinDomainInterface;
class nImage;

// One chart series as the window draws it.
struct AIFChartPoint {
  double x = 0;
  double y = 0;
};
struct AIFChartSeries {
  std::vector<AIFChartPoint> points;
  bool visible = true;
};

// What the rules need of the widgets; the window implements it.
class AIFFormView {
public:
  virtual ~AIFFormView() = default;
  // A series' points or visibility changed.
  virtual void seriesChanged(int series) = 0;
  // Controls must be read again from the rules.
  virtual void controlsChanged() = 0;
  // The left axis as drawn now (after a repaint).
  virtual void leftAxisRange(double &min, double &max) = 0;
  // The bottom axis runs from min to max with the given step.
  virtual void setBottomAxis(double min, double max, double increment) = 0;
  // "" cancels.
  virtual std::string chooseSaveFile() = 0;
  virtual std::string chooseOpenFile() = 0;
  // The AIF curves dialog: open, refresh its curves, close.
  virtual void openAIFDisplay() = 0;
  virtual void updateAIFDisplay() = 0;
  virtual void closeAIFDisplay() = 0;
  // The residue window shows or drops the rules' residue function.
  virtual void residueChanged() = 0;
  // "Options ...": the settings dialog, modal.
  virtual void runSettingsDialog() = 0;
  // Closes the window later, from the event loop.
  virtual void requestClose() = 0;
  virtual void minimise() = 0;
  virtual void restore() = 0;
};

// What the rules call on the plug-in instance; the default forwards to it.
class AIFFormPlugin {
public:
  virtual ~AIFFormPlugin() = default;
  virtual void updateDynPerfSeries(WinDomainInterface *domain) = 0;
  virtual void updateAIFPixels(WinDomainInterface *domain) = 0;
  virtual void doPerfusionMaps(WinDomainInterface *domain) = 0;
  virtual void AIFWinClose(WinDomainInterface *domain) = 0;
  static std::unique_ptr<AIFFormPlugin> Forwarding(PerfusionPluginInstance *instance);
};

// The enabling and captions of the window's controls, as its idle update sets them.
struct AIFFormControlState {
  bool leakageMapEnabled = false;
  bool extractMapEnabled = false;
  bool aifGroupVisible = false;
  bool findAIFEnabled = false;
  bool searchRegionEnabled = false;
  bool showResidueEnabled = false;
  bool showAIFCurvesEnabled = false;
  bool clearAIFEnabled = false;
  bool teEnabled = false, trEnabled = false, faEnabled = false, tdEnabled = false;
  bool tempResEnabled = false;
  bool aifInLegend = false;
  bool curveInLegend = false;
  std::string curveTitle;
  std::string leftAxisTitle;
  std::string noiseLabel;
  std::string filterText;
};

// Values of the acquisition parameter edits.
struct AIFFormParamEdits {
  float tempRes = 1.5f;
  float echoTime = 25.0f;
  float repTime = 100.0f;
  float delayTime = 50.0f;
  int flipAngle = 10;
};

class TAIFFormRules : public AIFWindowInterface, public Observer {
public:
  enum { kLeftLine = 0, kRightLine = 1, kCurve = 2, kAIF = 3, kGamma = 4 };

  // Construction steps of the window (without its placement). The view and
  // the plug-in stay the caller's; the view may be null until attachView.
  TAIFFormRules(ImageList *series, WinDomainInterface *domain, std::unique_ptr<AIFFormPlugin> plugin,
                AIFFormView *view);
  ~TAIFFormRules() override;
  TAIFFormRules(const TAIFFormRules &) = delete;
  TAIFFormRules &operator=(const TAIFFormRules &) = delete;
  void attachView(AIFFormView *v) { view = v; }

  // ---- The plug-in's side (AIFWindowInterface)
  AIFAttrib *getAIFAttrib() override;
  TPointList *GetAIFPixels() override { return fAIFPixels.get(); }
  bool wantsSignalConversion() override { return fDoSIConv; }
  void setArithmDomain(WinDomainInterface *convDomain) override;
  void updateMeanSICurve(bool warn) override;
  void minimise() override;
  void restore() override;

  void UpdateImageParameters(const TRect *zoomRect, int displaySize);
  void AifWinClose();
  void ResFuncWinClose();
  void obsUpdate(Observable *source, unsigned long long aspects) override;
  void updatePerfusionAttrib();

  // ---- Life cycle
  void FormShow();
  // The window closes: settings written, noise display off, the plug-in told.
  void FormClose();
  AIFFormControlState ControlState() const;

  // ---- Curves, ranges, noise
  void updateCurve(const std::vector<float> &values, int series, bool smooth);
  void setupRangeLines();
  void updateRoiCurve();
  void setNoiseRange(bool autoDetect);
  int findBaseline();
  void UpdateTmpSmoothFact(bool smooth);
  void AutoDetectNoiseLevelClick(bool on);
  void ShowNoiseLevelClick(bool on, int sliderPosition);
  void NoiseSliderMoved(int position, bool endOfDrag);
  void TempSmoothClick(bool on, int sliderPosition);
  void TempSmoothSliderEnd(int position);
  // The edits' handlers answer the value the edit must show.
  int PreBolusMinEditChange(int value);
  int PreBolusMaxEditChange(int value);
  int MaxRangeEditChange(int value);
  void AutoDetectBaselineClick(bool on);
  void PreBolusRangeButtonClick();
  void MaxRangeButtonClick();
  // Line dragging: the view tells which line was grabbed (0, 1, -1) and the
  // mouse position as a time on the bottom axis.
  void BeginLineDrag(int line);
  void LineDragMove(double time, double bottomMin, double bottomMax);
  void EndLineDrag();
  // The screen distance test of mouse down: the line under x (in axis time),
  // or -1; the right line wins.
  int LineUnder(double mouseX, double leftX, double rightX, double tolerance) const;

  // ---- AIF
  void AIFOffButtonClick(bool on);
  void AIFModeClick(int mode);
  void UpdateAIFButtonClick();
  void autoDetectAIF();
  void getMeanAIFCurve();
  void getAIFfromRoi();
  void getPopulationAIF(bool show);
  void ClearAIFButtonClick();
  void ShowAifPixelsButtonClick();
  void ShowAIFRoiClick(bool on);
  std::string PopulationAIFPath() const;

  // ---- Gamma-variate fit
  bool doGammaFit(bool isAIF);
  void makeSynthGammaCurve();
  void AIFChartClickLegend(bool gammaActive);

  // ---- Text files and clipboard
  std::string CopyDataText() const;
  void CopyAIFActionExecute();
  void SaveAIFActionExecute();
  void LoadAIF1Click();
  // Loading from a path (the part after the dialog).
  void LoadAIFFile(const std::string &path);
  static std::string FormatValue(double value);

  // ---- Parameters, conversion, motion correction
  void SIConvComboBoxChange(int type);
  void UpdateValuesButtonClick(const AIFFormParamEdits &edits);
  void ResetTEandDelTBitBtnClick();
  void UpdateTempRes(float value);
  void BaselineT1Change(float value);
  void BaselineT1Exit();
  void LeakageCorrectionCheckBoxClick(bool on);
  void AnalysisOptionsClick();
  void MotionCorrectBtnClick();
  static const char *ConversionItem(int type);
  static const char *LeftAxisTitle(int type);

  // ---- Option check and processing
  bool CheckForValidOptions();
  void ProcessBitBtnClick();

  // ---- Residue window
  void ShowResidueClick(bool on);
  void initiateResidue();
  void closeResidue();
  ResidueFunction *residue() const { return fResidueForm.get(); }

  // ---- State the view reads (names of the window's fields)
  ImageList *fSeries = nullptr;
  ImageList *fConvSeries = nullptr;
  WinDomainInterface *fSourceDomain = nullptr;
  WinDomainInterface *fConvDomain = nullptr;
  std::vector<float> fTimes;
  int fNumImages = 0;
  float fTempRes = 1.5f, fEchoTime = 25.0f, fRepTime = 100.0f, fDelayTime = 50.0f;
  int fFlipAngle = 10;
  float fBaselineT1 = 1000.0f;
  int fBaseFirst = 1, fBaseLast = 5, fLastImage = 0;
  int fNoiseThreshold = 0, fNoiseMax = 500;
  bool fAutoNoise = false, fApplyNoise = false;
  bool fTempSmooth = false;
  int fTempSmoothFactor = 5;
  bool fAutoBaseline = false;
  int fConvType = 0;
  bool fDoSIConv = true;
  int fAIFMode = 0;
  bool fDeconvolution = false;
  bool fLeakageCorrection = false;
  bool fGammaShown = false;
  bool fIsCT = false;
  bool fNonConstTempRes = false;
  bool fSingleSlice = false;
  std::unique_ptr<AIFAttrib> fMeasuredAIF, fGammaAIF;
  std::unique_ptr<TPointList> fAIFPixels;
  ClusterCandidates fAIFCandidates;
  bool fSearchRan = false;
  std::vector<float> fMeanCurve, fRoiCurve, fAIFCurve;
  float fAIFArea = 0;
  float fBaseMean = 0, fBaseSD = 0, fPeak = 0;
  int fPeakIndex = 0;
  bool fRoiCurveShown = false;
  bool fPreBolusMode = false, fLastImageMode = false;
  bool fResidueShown = false;
  bool fAIFDisplayOpen = false;
  TRect fZoomRect{};
  bool fZoomed = false;
  int fDisplaySize = 256;
  int fImageWidth = 0, fImageHeight = 0;
  float fPixelScale = 1.0f, fZoomFactor = 1.0f;
  bool fShown = false, fInitDone = false, fAnyMap = false, fSyncGuard = false;

  // Controls whose state the rules own.
  bool rBF = true, rBV = true, MTT = true, TTP = true, leakageMap = false, extractMap = false;
  bool allSlices = true, allSlicesEnabled = true;
  bool spatSmooth = false;
  float smoothWidth = 1.0f;
  int aifPixelCount = 5;
  bool showAIFRoi = false;
  bool aifFromFileShown = false;
  bool baselineT1Visible = false;
  std::string updateAIFCaption = "Find AIF";
  int preBolusMinEdit = 1, preBolusMaxEdit = 5, maxRangeEdit = 0;
  int noiseSliderMin = 0;
  int tempSmoothSlider = 5;
  AIFFormParamEdits edits;
  int leftLine = 1, rightLine = 5;
  int dragLine = -1;
  bool leftLineVisible = false, rightLineVisible = false;
  std::array<AIFChartSeries, 5> chart;

  // The values a series holds as drawn.
  std::vector<float> SeriesValues(int series) const;
  // Series 2's point count: the number of images of the curves.
  int CurvePointCount() const { return static_cast<int>(chart[kCurve].points.size()); }

private:
  void updateRepetitionAndEchoTimes(ImageList *series);
  void initiatePerfusionParam();
  void SetConversionOperation();
  void Rebuild();
  void Changed(int series);
  void Controls();
  void RangeChangedRebuild();
  void RecomputePopulationAIFIfNeeded();
  void LeaveRangeMode();
  void SetRangeMode(bool preBolus, bool lastImage);
  void DrawAIF(const std::vector<float> &values, bool smooth);
  void StoreMeasuredAIF(const std::vector<float> &values);
  float TimeOf(int index) const;
  bool ActiveSource() const { return fSourceDomain != nullptr; }
  void Detach(WinDomainInterface *&domain);
  void ClampRange();

  std::unique_ptr<AIFFormPlugin> fPlugin;
  AIFFormView *view = nullptr;
  std::unique_ptr<ResidueFunction> fResidueForm;
  Observable *sourceObservable = nullptr;
  Observable *convObservable = nullptr;
};

// The gamma-variate fit of the window on one curve, without the window: the
// window's start values and the Levenberg-Marquardt loop. `values` holds one
// value per image; the fit uses the images from the baseline end on.
struct GammaWindowFit {
  int baseFirst = 1, baseLast = 5, lastImage = 0;
  float dt = 1.0f;
  bool curveSmoothed = false; // temporal smoothing on: no extra filter
  bool fixOnset = false, fixAmplitude = false;
  // a[1..4]: t0 (s after the baseline end), alpha, rate b = 1/beta, K.
  float a[5] = {0, 0, 0, 0, 0};
  // The fitted curve over all images.
  std::vector<float> drawn;

  // Start values into a; answers the number of points to fit.
  int StartValues(const std::vector<float> &values, std::vector<float> &t, std::vector<float> &y);
  bool Fit(const std::vector<float> &values);
  // Levenberg-Marquardt on x[1..nFit]; ends on an accepted step that lowers
  // chi-square by less than 0.01, or after 31 calls; draws nDraw images.
  bool fitCurve(float *x, float *y, float *sig, int nFit, int nDraw, int *ia);
};
