// The perfusion window's state: construction from the series, timing, the
// two observed domains, what goes back into the settings, and closing.

#include "plugins/bolusflow/TAIFFormRules.h"

#include "plugins/bolusflow/PerfusionPluginInstance.h"
#include "plugins/bolusflow/ResidueFunction.h"

#include "mapcalc/ArithmAttrib.h"
#include "parameters/GeneralAttrib.h"
#include "parameters/GeneralSettings.h"
#include "parameters/PerfusionAttrib.h"
#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "platform/rtl/SysUtils.h"
#include "utilities/MessageSink.h"
#include "utilities/geometry/TPointList.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

// Bit mask of one observer aspect. The 64-bit constant matters, as bit 31 would not fit a signed
// int; n must lie between 0 and 63.
constexpr unsigned long long Aspect(int n) { return 1ULL << n; }

// Passes the window's requests on to the plugin instance and drops them when the instance or the
// domain is null. It does not own the instance, which must outlive it.
class ForwardingPlugin final : public AIFFormPlugin {
public:
  explicit ForwardingPlugin(PerfusionPluginInstance *p) : instance(p) {}
  void updateDynPerfSeries(WinDomainInterface *d) override {
    if (instance && d)
      instance->updateDynPerfSeries(d);
  }
  void updateAIFPixels(WinDomainInterface *d) override {
    if (instance && d)
      instance->updateAIFPixels(d);
  }
  void doPerfusionMaps(WinDomainInterface *d) override {
    if (instance && d)
      instance->doPerfusionMaps(d);
  }
  void AIFWinClose(WinDomainInterface *d) override {
    if (instance && d)
      instance->AIFWinClose(d);
  }

private:
  PerfusionPluginInstance *instance;
};

void Warn(const std::string &text) { showGeneralMessage(itWarning, dtOK, "Perfusion Module", text); }

} // namespace

std::unique_ptr<AIFFormPlugin> AIFFormPlugin::Forwarding(PerfusionPluginInstance *instance) {
  return std::make_unique<ForwardingPlugin>(instance);
}

// The order of the steps counts. fIsCT is needed by updateRepetitionAndEchoTimes, whose timing
// values initiatePerfusionParam writes to the settings, and fLastImage must be known before the
// latter clamps the baseline. The view may be null and is not owned.
TAIFFormRules::TAIFFormRules(ImageList *series, WinDomainInterface *domain,
                             std::unique_ptr<AIFFormPlugin> plugin, AIFFormView *v)
    : fSeries(series), fSourceDomain(domain), fPlugin(std::move(plugin)), view(v) {
  PerfusionAttrib &p = *PerfusionAttrib::GetInstance();
  fMeasuredAIF = std::make_unique<AIFAttrib>();
  fGammaAIF = std::make_unique<AIFAttrib>();
  if (fSourceDomain && (sourceObservable = fSourceDomain->getObservable()))
    sourceObservable->attach(this);
  nImage *first = fSeries && fSeries->Count() ? fSeries->First() : nullptr;
  fIsCT = first && first->GetImageParameters() && first->GetImageParameters()->modality == MOD_CT;
  fNumImages = fSeries ? fSeries->Count() : 0;
  updateRepetitionAndEchoTimes(fSeries);
  fLastImage = std::max(0, fNumImages - 1);
  maxRangeEdit = fLastImage;
  setNoiseRange(p.fAutoDetectNoiseLevel);
  initiatePerfusionParam();
  GeneralAttrib &g = *GeneralAttrib::GetInstance();
  // Copied only now, after the baseline has been detected and clamped.
  g.preBolusMin = fBaseFirst;
  g.preBolusMax = fBaseLast;
  aifPixelCount = p.AIFTargetPixelCount;
  // Widens the range so that the threshold fits into it: a threshold of 200 above the maximum
  // raises the maximum to 600.
  if (fNoiseThreshold > fNoiseMax)
    fNoiseMax = 3 * fNoiseThreshold;
  noiseSliderMin = fIsCT && first ? first->imageMin : 0;
  preBolusMinEdit = fBaseFirst;
  preBolusMaxEdit = fBaseLast;
  tempSmoothSlider = fTempSmoothFactor;
  // Conversion: CT is always a difference of intensities.
  if (fIsCT)
    fConvType = 2;
  // Type 5 is the one that leaves the series unconverted.
  fDoSIConv = fConvType != 5;
  SetConversionOperation();
  baselineT1Visible = fConvType == 3 || fConvType == 4;
  fBaselineT1 = p.fT1BaselineValue;
  ArithmAttrib::GetInstance()->t1Baseline = fBaselineT1;
  if (fDoSIConv)
    ArithmAttrib::GetInstance()->imSource = 1;
  fImageWidth = first ? first->width : 0;
  fImageHeight = first ? first->height : 0;
  edits = {fTempRes, fEchoTime, fRepTime, fDelayTime, fFlipAngle};
  chart[kLeftLine].visible = chart[kRightLine].visible = false;
  // The source window shows the threshold from the start.
  ShowNoiseLevelClick(fApplyNoise, fNoiseThreshold);
}

// After FormClose the observables are already null and are skipped here. The detaching matters
// when the object goes without that call, since the domains would go on notifying a destroyed
// observer.
TAIFFormRules::~TAIFFormRules() {
  if (sourceObservable)
    sourceObservable->detach(this);
  if (convObservable)
    convObservable->detach(this);
  if (fAIFPixels)
    fAIFPixels->deleteItems();
  if (fSourceDomain)
    if (BaseWinInterface *base = fSourceDomain->getBaseWinIF())
      base->displayActiveRect(false);
}

// Takes the timing from the settings first and then replaces what the image headers can supply.
// fTimes is filled on every path, with one entry per image.
void TAIFFormRules::updateRepetitionAndEchoTimes(ImageList *series) {
  const PerfusionAttrib &p = *PerfusionAttrib::GetInstance();
  fEchoTime = p.fTE;
  fTempRes = p.fDelT;
  fRepTime = p.fTR;
  fDelayTime = p.fTD;
  fFlipAngle = p.fFA;
  const int n = series ? series->Count() : 0;
  // Evenly spaced times: a step of 1.5 s gives 0, 1.5, 3 and so on. It has to run again whenever
  // fTempRes changes.
  auto fillTimes = [&] {
    fTimes.assign(static_cast<size_t>(n), 0.0f);
    for (int i = 0; i < n; ++i)
      fTimes[static_cast<size_t>(i)] = i * fTempRes;
  };
  nImage *first = n ? series->First() : nullptr;
  const ImagePar *par = first ? first->GetImageParameters() : nullptr;
  if (!par || par->fileType > 1) {
    fillTimes();
    return;
  }
  // For non-CT series the settings may ask for the repetition time as the image interval.
  // Otherwise the interval is the time between the first two images.
  const bool byTR = GeneralSettings::GetInstance()->tempResIdent == 2 && !fIsCT;
  float step = -1.0f;
  // Milliseconds to seconds: 1500 becomes 1.5.
  if (byTR)
    step = par->repetitionTime / 1000.0f;
  else if (n >= 2)
    step = series->getItem(1)->GetDeltaImTime(first);
  // A single image without the repetition time option also ends here, because step is still -1.
  if (step <= 0) {
    Warn(plat::Format("Unable to extract temporal resolution for image series.\nDefault value %.2f s used.\n"
                      "Temporal resolution can be changed in <Analysis> options",
                      fTempRes));
  } else {
    fTempRes = step;
  }
  fillTimes();
  // Only a step measured between images can disagree with the later images, so the repetition time
  // is not checked.
  if (step > 0 && !byTR) {
    float previous = 0.0f;
    for (int i = 1; i < n; ++i) {
      const float t = series->getItem(i)->GetDeltaImTime(first);
      if (t <= 0) {
        Warn("Unable to extract temporal resolution.\nDefault value used.\nTemporal resolution can be set "
             "under the <Analysis> tab");
        break;
      }
      // Compares with the previous image's real time, so small deviations do not add up. With a
      // step of 1.5, an image at 5.0 after one at 3.0 is 0.5 s late and exceeds the 0.1 s
      // tolerance.
      if (std::fabs(t - (previous + step)) > 0.1f)
        fNonConstTempRes = true;
      previous = t;
    }
    if (fNonConstTempRes)
      Warn("Image series has non-constant temporal resolution.\nConstant temp resolution required for "
           "perfusion analysis.\nInitial resolution used.\nTemporal resolution can be set under the "
           "<Analysis> tab");
  }
  // Zero or negative header values count as absent and leave the settings in force.
  if (!fIsCT) {
    if (par->flipAngle > 0)
      fFlipAngle = static_cast<int>(par->flipAngle);
    if (par->repetitionTime > 0)
      fRepTime = par->repetitionTime;
    if (par->echoTime > 0)
      fEchoTime = par->echoTime;
    if (par->inversionTime > 0)
      fDelayTime = par->inversionTime;
  }
}

// Loads the window's state from the settings, after writing back the timing found in the series.
// Deconvolution and the AIF mode do not come from the settings: each window starts with
// deconvolution off and mode 0.
void TAIFFormRules::initiatePerfusionParam() {
  PerfusionAttrib &p = *PerfusionAttrib::GetInstance();
  p.fDelT = fTempRes;
  p.fTE = fEchoTime;
  GeneralAttrib::GetInstance()->TE = fEchoTime;
  // Keeps a stored value outside 0 to 5 from selecting a conversion that does not exist.
  fConvType = std::clamp(static_cast<int>(p.fSIConvType), 0, 5);
  rBF = p.fMakeBFmap;
  rBV = p.fMakeBVmap;
  MTT = p.fMakeMTTmap;
  TTP = p.fMakeTTPmap;
  leakageMap = p.fMakeLeakageMap;
  extractMap = p.fMakeExtractionMap;
  fAutoBaseline = p.fAutoDetectBaselineRange;
  fBaseFirst = 1;
  fBaseLast = 5;
  ClampRange();
  // Detection replaces only the end of the baseline and leaves at least one step after its start.
  // The second ClampRange is needed because the detected end may lie too late in the series.
  if (fAutoBaseline)
    fBaseLast = std::max(findBaseline(), fBaseFirst + 1);
  ClampRange();
  p.fBaselineMax = fBaseLast;
  fApplyNoise = p.fUseNoiseCutoff;
  fAutoNoise = p.fAutoDetectNoiseLevel;
  spatSmooth = p.fDoSpatSmooth;
  smoothWidth = p.fGaussFWHH;
  fTempSmooth = p.fDoTempSmooth;
  fTempSmoothFactor = std::clamp(static_cast<int>(p.fLowPassFilterFact), 0, 70);
  fDeconvolution = false;
  fAIFMode = 0;
  updateAIFCaption = "Find AIF";
  fLeakageCorrection = p.fLeakageCorrect;
  aifPixelCount = p.AIFTargetPixelCount;
  fGammaShown = p.FPfit_type == 2;
  chart[kGamma].visible = fGammaShown;
  aifFromFileShown = false;
}

// The baseline keeps at least one image and ends before the last image, so
// every range the window hands on lies inside the series.
void TAIFFormRules::ClampRange() {
  const int lastUsable = std::max(0, fLastImage);
  // The start is settled first because the end's lower bound depends on it. With fLastImage = 39,
  // a start of 50 becomes 37 and the end becomes 38, while 1 to 5 stays as it is.
  fBaseFirst = std::clamp(fBaseFirst, 0, std::max(0, lastUsable - 2));
  fBaseLast = std::clamp(fBaseLast, std::min(fBaseFirst + 1, lastUsable), std::max(0, lastUsable - 1));
}

// Switches the window to another converted series. The old observable is released first, so that
// notifications from the former domain no longer arrive here.
void TAIFFormRules::setArithmDomain(WinDomainInterface *convDomain) {
  if (convObservable)
    convObservable->detach(this);
  convObservable = nullptr;
  fConvDomain = convDomain;
  if (fConvDomain) {
    if ((convObservable = fConvDomain->getObservable()))
      convObservable->attach(this);
    fConvSeries = fConvDomain->getActiveImageArray();
  }
}

// Answers the fitted curve while the gamma curve is shown, otherwise the measured one. The object
// stays owned by this class.
AIFAttrib *TAIFFormRules::getAIFAttrib() { return fGammaShown ? fGammaAIF.get() : fMeasuredAIF.get(); }

void TAIFFormRules::minimise() {
  if (view)
    view->minimise();
}

void TAIFFormRules::restore() {
  if (view)
    view->restore();
}

// Derives the display scales from the zoom and the window size. A null rectangle means the whole
// image is shown, and a display size of 0 or less counts as 256.
void TAIFFormRules::UpdateImageParameters(const TRect *zoomRect, int displaySize) {
  fZoomed = zoomRect != nullptr;
  fZoomRect = zoomRect ? *zoomRect : TRect{};
  fDisplaySize = displaySize > 0 ? displaySize : 256;
  // The share of the image width in view: a rectangle 64 wide in an image of 256 gives 0.25. An
  // empty or reversed rectangle is treated as no zoom below.
  fZoomFactor =
      zoomRect && fImageWidth > 0 ? static_cast<float>(zoomRect->right - zoomRect->left) / fImageWidth : 1.0f;
  if (fZoomFactor <= 0)
    fZoomFactor = 1.0f;
  // Image pixels per displayed pixel: 256 shown at 512 gives 0.5.
  fPixelScale = fImageWidth > 0 ? static_cast<float>(fImageWidth) / fDisplaySize : 1.0f;
}

void TAIFFormRules::AifWinClose() {
  fAIFDisplayOpen = false;
  // Candidates may have been removed in the curves dialog, so the mean curve is formed again from
  // those left.
  if (!fAIFCandidates.empty())
    getMeanAIFCurve();
}

void TAIFFormRules::ResFuncWinClose() {
  fResidueShown = false;
  fResidueForm.reset();
}

// Stops observing one of the two domains and clears both its observable and the pointer passed in.
// The caller must pass the member itself, as clearing a copy would leave the member pointing at
// the old domain.
void TAIFFormRules::Detach(WinDomainInterface *&domain) {
  Observable *&observable = domain == fSourceDomain ? sourceObservable : convObservable;
  if (observable)
    observable->detach(this);
  observable = nullptr;
  domain = nullptr;
}

// Reacts to changes in the source and converted domains. aspects is a bit mask that may report
// several changes at once; a notification from an observable no longer held is ignored.
void TAIFFormRules::obsUpdate(Observable *source, unsigned long long aspects) {
  try {
    if (!source)
      return;
    const bool fromConv = source == convObservable && fConvDomain;
    const bool fromSource = source == sourceObservable && fSourceDomain;
    if (!fromConv && !fromSource)
      return;
    if (fromConv) {
      // Bit 0 means the domain is going away. The pointers to it and the source's cookie are
      // cleared, and the method returns at once because the remaining branches would use the
      // domain.
      if (aspects & Aspect(0)) {
        Detach(fConvDomain);
        fConvSeries = nullptr;
        if (fSourceDomain)
          fSourceDomain->setCookie("ArithmeticDomain", nullptr);
        return;
      }
      if (aspects & Aspect(31)) {
        fConvDomain->hideRoiDisplayWin();
        updateRoiCurve();
      }
      if (aspects & Aspect(23))
        fPlugin->updateAIFPixels(fSourceDomain);
    }
    if (fromSource) {
      if (aspects & Aspect(0)) {
        // The series goes: nothing may reach it later, and the window follows it.
        Detach(fSourceDomain);
        if (view)
          view->requestClose();
        return;
      }
      if (aspects & Aspect(17)) {
        fPlugin->updateAIFPixels(fSourceDomain);
        if (fSourceDomain->getSelectedItemText() == "Slice" && fSourceDomain->getDynScanSortImageArray()) {
          // The new slice's series has to be in place before the plugin is told to update.
          fSeries = fSourceDomain->getDynScanSortImageArray();
          fPlugin->updateDynPerfSeries(fSourceDomain);
        }
      }
    }
    WinDomainInterface *notifier = fromConv ? fConvDomain : fSourceDomain;
    WinDomainInterface *other = fromConv ? fSourceDomain : fConvDomain;
    // Carries zoom and image size over to the other window. Setting them there can cause a
    // notification back to this method, and the guard keeps the two windows from answering each
    // other without end.
    if ((aspects & Aspect(19)) && !fSyncGuard && notifier) {
      fSyncGuard = true;
      TRect *rect = notifier->getZoomRect();
      UpdateImageParameters(rect, notifier->getDisplayedImageSize());
      if (other) {
        other->setZoom(rect != nullptr, true);
        if (rect)
          other->setZoomRect(rect, true);
      }
      fSyncGuard = false;
    } else if ((aspects & Aspect(10)) && notifier && !fSyncGuard) {
      fSyncGuard = true;
      UpdateImageParameters(notifier->getZoomRect(), notifier->getDisplayedImageSize());
      if (other)
        other->setImageSize(notifier->getImageSize());
      fSyncGuard = false;
    }
  } catch (const std::exception &e) {
    // The exception may have skipped the reset above, and a guard left on would block all later
    // synchronisation.
    fSyncGuard = false;
    Warn(e.what());
  }
}

void TAIFFormRules::FormShow() {
  try {
    leftLineVisible = rightLineVisible = false;
    chart[kLeftLine].visible = chart[kRightLine].visible = false;
    fPreBolusMode = fLastImageMode = false;
    // Without a domain, or with one that has a single slice, the choice of all slices is switched
    // off and disabled.
    fSingleSlice = !fSourceDomain || !fSourceDomain->isMultiDim();
    if (fSingleSlice) {
      allSlicesEnabled = false;
      allSlices = false;
    } else {
      allSlicesEnabled = true;
      allSlices = PerfusionAttrib::GetInstance()->doMultiSlicePerfusion;
    }
    if (fSourceDomain)
      fPlugin->updateDynPerfSeries(fSourceDomain);
    fInitDone = true;
    fShown = true;
    Controls();
  } catch (const std::exception &e) {
    // The window counts as shown even after a failure, so the flags match the normal path.
    fInitDone = fShown = true;
    Warn(e.what());
  }
}

// Writes the window's choices back to the shared settings. Derived values are stored in an order
// that matters: the leakage and extraction flags must be set before fAnyMap reads them.
void TAIFFormRules::updatePerfusionAttrib() {
  PerfusionAttrib &p = *PerfusionAttrib::GetInstance();
  // For a single slice FormShow has forced allSlices to false; storing that would overwrite the
  // user's choice for multi-slice series.
  if (!fSingleSlice)
    p.doMultiSlicePerfusion = allSlices;
  p.fMakeBFmap = rBF;
  p.fMakeBVmap = rBV;
  p.fMakeMTTmap = MTT;
  p.fMakeTTPmap = TTP;
  const AIFFormControlState state = ControlState();
  // A ticked map is requested only while leakage correction is on and its control is enabled.
  p.fMakeLeakageMap = fLeakageCorrection && state.leakageMapEnabled && leakageMap;
  p.fMakeExtractionMap = fLeakageCorrection && state.extractMapEnabled && extractMap;
  fAnyMap = rBF || rBV || MTT || TTP || (p.fMakeChiSquareMap && fGammaShown) || p.fMakeLeakageMap ||
            p.fMakeExtractionMap || p.fMakeVesselMask || p.fMakeLesionMask || p.fMakeMeanBaselineImage ||
            p.fMakeBrainMask || p.fMakeVarianceMap;
  p.fBaselineMin = fBaseFirst;
  p.fBaselineMax = fBaseLast;
  p.fLastImage = fLastImage;
  p.fAutoDetectBaselineRange = fAutoBaseline;
  p.fUseNoiseCutoff = fApplyNoise;
  p.fNoiseLevel = fNoiseThreshold;
  p.fAutoDetectNoiseLevel = fAutoNoise;
  p.fAIFDetectionType = fAIFMode;
  p.fSIConvType = fConvType;
  p.fDoAIFDeconv = fDeconvolution;
  p.fDoSpatSmooth = spatSmooth;
  // The width is left as stored when smoothing is off.
  if (spatSmooth)
    p.fGaussFWHH = smoothWidth;
  p.fLowPassFilterFact = fTempSmoothFactor;
  p.fDoTempSmooth = fTempSmooth;
  p.fLeakageCorrect = fLeakageCorrection;
  p.fDelT = fTempRes;
  GeneralAttrib::GetInstance()->tempRes = fTempRes;
  p.fTE = fEchoTime;
  p.fTD = fDelayTime;
  p.fFA = fFlipAngle;
  p.fTR = fRepTime;
  p.AIFTargetPixelCount = aifPixelCount;
  // Mode 2 takes effect only together with deconvolution.
  p.doBlindAIFDetection = fAIFMode == 2 && fDeconvolution;
  if (baselineT1Visible)
    ArithmAttrib::GetInstance()->useConstantT1 = true;
  p.fT1BaselineValue = fBaselineT1;
}

// Works out which controls are enabled and what they show, purely from the current state and
// settings. It changes nothing, so the view can ask at any time.
AIFFormControlState TAIFFormRules::ControlState() const {
  const PerfusionAttrib &p = *PerfusionAttrib::GetInstance();
  AIFFormControlState s;
  const bool hasAIF = !fMeasuredAIF->isEmpty();
  s.leakageMapEnabled = fLeakageCorrection;
  s.extractMapEnabled = fLeakageCorrection && p.fLeakageCorrMethod == 1;
  s.aifGroupVisible = fDeconvolution;
  s.findAIFEnabled = fDeconvolution && fAIFMode != 2;
  s.searchRegionEnabled = fAIFMode == 0;
  // The residue needs a measured AIF and a region curve to deconvolve, and is blocked while the
  // baseline or last-image mode is active.
  s.showResidueEnabled =
      fDeconvolution && hasAIF && !fPreBolusMode && !fLastImageMode && fRoiCurveShown && fAIFMode != 2;
  s.showAIFCurvesEnabled = fDeconvolution && fSearchRan && fAIFMode != 2;
  s.clearAIFEnabled = hasAIF;
  // Each conversion enables only its own timing fields: type 0 the echo time, type 3 flip angle
  // and repetition time, type 4 the delay time.
  s.teEnabled = fConvType == 0;
  s.faEnabled = s.trEnabled = fConvType == 3;
  s.tdEnabled = fConvType == 4;
  s.tempResEnabled = !fNonConstTempRes;
  s.aifInLegend = !chart[kAIF].points.empty();
  s.curveInLegend = !chart[kCurve].points.empty();
  s.curveTitle = fRoiCurveShown ? "Current ROI  " : "Mean Curve  ";
  s.leftAxisTitle = LeftAxisTitle(fConvType);
  s.noiseLabel = "Noise level: " + std::to_string(fNoiseThreshold);
  s.filterText = std::to_string(tempSmoothSlider);
  return s;
}

void TAIFFormRules::FormClose() {
  // The converted series is this window's working copy and goes with it.
  WinDomainInterface *conv = fConvDomain;
  // An exception while saving or notifying is reported, and the detaching below still takes place.
  try {
    updatePerfusionAttrib();
    if (fSourceDomain) {
      fSourceDomain->setShowNoiseLevel(false);
      fSourceDomain->cmUpdateNoiseLevel();
      fPlugin->AIFWinClose(fSourceDomain);
    }
  } catch (const std::exception &e) {
    Warn(e.what());
  }
  // Both domains are released before the converted window closes, so its closing cannot call back
  // into obsUpdate.
  if (fConvDomain)
    Detach(fConvDomain);
  if (fSourceDomain) {
    if (BaseWinInterface *base = fSourceDomain->getBaseWinIF())
      base->displayActiveRect(false);
    Detach(fSourceDomain);
  }
  if (BaseWinInterface *window = conv ? conv->getBaseWinIF() : nullptr)
    window->CloseWindow();
}

// Changed and Controls accept a missing view, so the rules also run without a window.
void TAIFFormRules::Changed(int series) {
  if (view)
    view->seriesChanged(series);
}

void TAIFFormRules::Controls() {
  if (view)
    view->controlsChanged();
}

// Outside the time table the even step is continued: with 1.5 s, index 45 past its end gives 67.5.
float TAIFFormRules::TimeOf(int index) const {
  if (index >= 0 && index < static_cast<int>(fTimes.size()))
    return fTimes[static_cast<size_t>(index)];
  return index * fTempRes;
}

// Returns only the y values in chart order; series must be a valid chart index, as it is not
// checked.
std::vector<float> TAIFFormRules::SeriesValues(int series) const {
  std::vector<float> out;
  for (const AIFChartPoint &pt : chart[static_cast<size_t>(series)].points)
    out.push_back(static_cast<float>(pt.y));
  return out;
}
