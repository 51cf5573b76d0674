// Construction of a perfusion analysis: parameters, option flags, the
// settings taken from the images in shortcut mode, the bolus range, the
// brain mask and the order of the run.

#include "plugins/bolusflow/PerfusionUnit.h"

#include "plugins/bolusflow/TFeatureClusterUnit.h"

#include "parameters/GeneralAttrib.h"
#include "parameters/MCAttrib.h"
#include "parameters/PerfusionAttrib.h"
#include "parameters/TBatchAttrib.h"
#include "pixstore/ImageGeometry.h"
#include "pixstore/TImageVolume.h"
#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "platform/rtl/Exception.h"
#include "utilities/MessageSink.h"
#include "utilities/RunFeedback.h"
#include "utilities/math/MathUtils.h"

#include <algorithm>
#include <cmath>
#include <deque>

namespace {

const char *const kTooFewTimepoints = "Too few dynamic timepoints for perfusion analysis";

// The brain mask a run of the vessel analysis brings, one byte per voxel of
// the source volume; none in other runs, where a mask left from an earlier
// vessel analysis belongs to another series.
const uint8_t *VesselRunMask() {
  return PerfusionAttrib::GetInstance()->fRunFromVAI ? VAIAttrib::GetInstance()->lesionMask.get() : nullptr;
}

} // namespace

// Checks the input, takes the image size from the middle slice and then runs the whole analysis,
// so a constructed unit already holds its results. Bad input and runs that cannot finish leave as
// plat::Exception. The lists, the AIF record and the map kinds are kept as pointers to the
// caller's objects.
PerfusionUnit::PerfusionUnit(const SliceLists *sliceLists, const SliceLists *sliceListsEcho2,
                             AIFAttrib *aifRecord, const std::vector<int> *kinds, WinDomainInterface *source,
                             bool shortcut)
    : slices(sliceLists), slicesEcho2(sliceListsEcho2), domain(source), givenAIF(aifRecord), mapKinds(kinds),
      shortcutMode(shortcut) {
  if (!slices || slices->empty() || !(*slices)[0])
    throw plat::Exception(kTooFewTimepoints);
  sliceCount = static_cast<int>(slices->size());
  // A second echo with a different number of slices is ignored and the run goes on with one echo.
  dualEcho = slicesEcho2 && static_cast<int>(slicesEcho2->size()) == sliceCount;
  mapCount = kinds ? static_cast<int>(kinds->size()) : 0;
  // The middle slice, index 2 of 5, sets the time point count and image size and is the slice on
  // which the bolus range is searched.
  const int middle = sliceCount / 2;
  currentSlice = (*slices)[middle];
  currentSliceEcho2 = dualEcho ? (*slicesEcho2)[middle] : nullptr;
  currentSliceIndex = middle;
  dynamicCount = currentSlice->Count();
  // Longer lists are accepted and their extra images stay outside the analysis; one shorter than
  // the middle slice's list would be indexed past its end.
  for (ImageList *list : *slices)
    if (!list || list->Count() < dynamicCount)
      throw plat::Exception(kTooFewTimepoints);
  if (dualEcho)
    for (ImageList *list : *slicesEcho2)
      if (!list || list->Count() < dynamicCount)
        throw plat::Exception(kTooFewTimepoints);
  if (dynamicCount < 1)
    throw plat::Exception(kTooFewTimepoints);
  nImage *first = currentSlice->First();
  width = first->width;
  height = first->height;
  pixelsPerSlice = first->pixelCount;
  pixelCount = sliceCount * pixelsPerSlice;
  // Later loops index pixels up to pixelsPerSlice without a check of their own, so a missing
  // image, a missing buffer or another size has to stop the run here.
  for (ImageList *list : *slices)
    for (int i = 0; i < list->Count(); ++i)
      if (!list->getItem(i) || list->getItem(i)->pixelCount != pixelsPerSlice || !list->getItem(i)->pixels)
        throw plat::Exception("Raw images and derived images must have same size");
  SetParameters();
  MakePerfusionMaps();
}

PerfusionUnit::~PerfusionUnit() {
  CleanUpTempParameters();
  // The kernel is a matrix indexed from 1, and it is released with those same bounds.
  if (gaussKernel)
    MathUtils::FreeMatrix(gaussKernel, 1, gaussKernelSize, 1, gaussKernelSize);
}

void PerfusionUnit::Report(const std::string &text, bool afterNewline) const {
  // The batch run is offered the text first; the dialog appears only when it does not take it. The
  // newline only separates entries of the batch text.
  if (!RunFeedback::PassToBatch((afterNewline ? "\n" : "") + text))
    showGeneralMessage(itWarning, dtOK, "Perfusion analysis", text);
}

void PerfusionUnit::ShowProgress(const std::string &text) {
  if (progress)
    progress->setStatText(text);
}

// Makes slice s (from 0) current and collects the raw pixel pointers and scales of its analysed
// images. The pointers are borrowed from the images, and pointCount and firstDynamic must be set
// before the call.
void PerfusionUnit::SetCurrentSlice(int s) {
  currentSliceIndex = s;
  currentSlice = (*slices)[s];
  currentSliceEcho2 = dualEcho ? (*slicesEcho2)[s] : nullptr;
  auto take = [&](ImageList *list, std::vector<const int16_t *> &pixels, std::vector<float> &scales) {
    pixels.clear();
    scales.clear();
    // Without a second echo its vectors are left empty, so nothing of the previous slice remains
    // in them.
    if (!list)
      return;
    // With firstDynamic 2 and pointCount 38 this takes images 2 to 39; entry 0 of the vectors is
    // image 2.
    for (int k = 0; k < pointCount && firstDynamic + k < list->Count(); ++k) {
      nImage *image = list->getItem(firstDynamic + k);
      pixels.push_back(image->pixels.get());
      scales.push_back(image->pixelScale);
    }
  };
  take(currentSlice, scanPixels, scanScales);
  take(currentSliceEcho2, scanPixelsEcho2, scanScalesEcho2);
}

// Turns the settings into the state of this run. The order matters: shortcut values first, then
// the ranges, the option flags, the lengths that depend on them, the buffers of those lengths and
// last the brain mask, which needs the threshold, the first image and params.
void PerfusionUnit::SetParameters() {
  PerfusionAttrib &p = *PerfusionAttrib::GetInstance();
  TBatchAttrib &b = *TBatchAttrib::GetInstance();
  batchRun = b.bRunning;
  silentRun = b.bRunState;
  dt = p.fDelT;
  // A setting of 30 becomes 0.03; the repetition time below is taken over unscaled.
  echoTime = p.fTE / 1000.0f;
  echoTime2 = p.fTE2 / 1000.0f;
  repTime = p.fTR;
  flipAngle = static_cast<float>(p.fFA);
  delayTime = p.fTD;
  // Clamped before narrowing, so that 40000 becomes 32767 instead of wrapping to a negative
  // threshold.
  noiseThreshold = static_cast<int16_t>(std::clamp(p.fNoiseLevel, -32768, 32767));
  useNoiseThreshold = p.fUseNoiseCutoff;
  tissueScale = p.fTissueScalingFactor * 100.0f;
  spatialSmoothing = p.fDoSpatSmooth;
  leakageCorrection = p.fLeakageCorrect;
  normalisation = p.normalizeAUC;
  residueVolume = p.getCBVFromRes || (p.fLeakageCorrect && p.fLeakageCorrMethod == 1);
  ImagePar *par = currentSlice->First()->GetImageParameters();
  ctSeries = par && par->modality == MOD_CT;

  // Has to follow ctSeries, which it reads, and precede the clamping, as it may change the
  // baseline end and the last image.
  if (shortcutMode)
    SetShortCutSettings();

  // The ranges are held inside the series before any image is read.
  p.fLastImage = std::clamp(p.fLastImage, 0, dynamicCount - 1);
  // The clamped values go back into the shared settings. The upper end is clamped from the lower
  // one upwards, so baselineEnd cannot become negative.
  p.fBaselineMin = std::clamp(p.fBaselineMin, 0, dynamicCount - 1);
  p.fBaselineMax = std::clamp(p.fBaselineMax, p.fBaselineMin, dynamicCount - 1);
  // From here on, positions count from the first baseline image. Baseline 2 to 9 and last image 39
  // give baselineEnd 7, lastIndex 37, baselineCount 8, pointCount 38 and deconvLength 31.
  firstDynamic = p.fBaselineMin;
  baselineEnd = p.fBaselineMax - p.fBaselineMin;
  lastIndex = p.fLastImage - p.fBaselineMin;
  // At least five time points must follow the end of the baseline.
  if (lastIndex - baselineEnd < 5)
    throw plat::Exception(kTooFewTimepoints);
  baselineCount = baselineEnd + 1;
  pointCount = lastIndex + 1;
  deconvLength = lastIndex - baselineEnd + 1;
  curveLength = pointCount;
  padOffset = 0;
  bolusIndex = baselineEnd;

  // Must come before the padding and the buffers, since aifDeconvolution decides on both.
  SetOptionFlags();
  // The delay-insensitive method works on a doubled length. In the example above padOffset becomes
  // 31, curveLength 69 and deconvLength 62, while pointCount stays 38.
  if (aifDeconvolution && p.IsDelayInsensitiveSVD) {
    padOffset = deconvLength;
    curveLength += deconvLength;
    deconvLength *= 2;
  }

  gammaFit = dualEcho || p.FPfit_type == 2;
  tikhonov = p.SVDThresType == 1 && aifDeconvolution;
  hasSmooth = dualEcho || tikhonov;
  // The curves are indexed from 1, hence the extra element. With dt 1.5, timeAxis[1] is 0 and
  // timeAxis[3] is 3.
  timeAxis.assign(curveLength + 1, 0.0f);
  for (int i = 1; i <= curveLength; ++i)
    timeAxis[i] = (i - 1) * dt;
  curve.assign(curveLength + 1, 0.0f);
  signal.assign(pointCount + 1, 0.0f);
  if (dualEcho) {
    curveEcho2.assign(curveLength + 1, 0.0f);
    signalEcho2.assign(pointCount + 1, 0.0f);
  }
  if (hasSmooth) {
    smoothCurve.assign(curveLength + 1, 0.0f);
    smoothSignal.assign(pointCount + 1, 0.0f);
  }
  if (dualEcho) {
    smoothCurveEcho2.assign(curveLength + 1, 0.0f);
    smoothSignalEcho2.assign(pointCount + 1, 0.0f);
  }
  fitWeights.assign(curveLength + 1, 1.0f);
  mapValues.assign(pixelsPerSlice, 0.0f);
  if ((spatialSmoothing || hasSmooth) && p.fGaussFWHH > 0)
    gaussKernel = MathUtils::MakeGaussKernel(p.fGaussFWHH, &gaussKernelSize);

  if (aifDeconvolution)
    setAIFProps();
  // A fifth of the deconvolution length, rounded to nearest and taken after any doubling: 31 gives
  // 6, 62 gives 12.
  tailCount = static_cast<int>(std::floor(0.2 * deconvLength + 0.5));

  // These flags build on each other and must keep their order: globalReference feeds
  // brainSegmentation, which feeds lesionMask, and longRun below reads several of them.
  globalReference =
      (leakageCorrection && p.fLeakageCorrMethod == 0) || tissueResponseAIF || globalResidue || aifFromTissue;
  // AIFScope 1 is the setting with one AIF per slice, found during the second pass, so the slice's
  // mean residue is determined there too.
  sliceMeanResidue =
      leakageCorrection && autoAIF && p.fLeakageCorrMethod == 1 && globalResidue && p.AIFScope == 1;
  brainSegmentation =
      p.fMakeBrainMask || globalReference || sliceMeanResidue || normalisation || tissueResponseAIF;
  vesselClustering = p.fMakeVesselMask || p.fRemoveVessels;
  lesionMask = p.fMakeLesionMask || ((brainSegmentation || autoAIF) && p.fExclNonBrainFromRefMask);
  // Each of these needs something known only after all slices went through the first pass, or
  // corrects its values.
  secondPass = leakageCorrection || vesselClustering || globalReference || autoAIF;
  qualityStats = batchRun && shortcutMode && b.bSaveImageQA;

  // One fresh record per voxel of all slices, slice after slice; extractBrain fills in the mask
  // flags.
  params.assign(static_cast<size_t>(pixelCount), PerfModelParam{});
  for (auto &limit : pixelLimits)
    limit = PixMaxMin{};
  if (globalReference) {
    meanTissueCurve.assign(pointCount + 1, 0.0f);
    meanTissueIntegral.assign(pointCount + 1, 0.0f);
    meanTissueCurveEcho2.assign(pointCount + 1, 0.0f);
    meanTissueIntegralEcho2.assign(pointCount + 1, 0.0f);
  }
  if (sliceMeanResidue)
    sliceMeanCurve.assign(pointCount + 1, 0.0f);
  // Indexed from 1: 1 leaves a gamma parameter free in the fit, 0 holds it fixed.
  for (int i = 1; i <= 4; ++i)
    fitFree[i] = 1;
  if (p.fFixGammaOnset)
    fitFree[1] = 0;
  if (p.fFixGammaAmplitude)
    fitFree[4] = 0;

  const bool longRun = aifDeconvolution || autoAIF || brainSegmentation || vesselClustering || lesionMask ||
                       gammaFit || leakageCorrection;
  if (longRun && !(batchRun && silentRun)) {
    progress = RunFeedback::CreateProgress();
    // No window may come back, so each use of progress tests it first.
    if (progress) {
      progress->setMax(sliceCount - 1);
      progress->setStep(1);
      progress->setCancelVisible(false);
      progress->setPos(0);
      progress->Show();
    }
  }

  t1Baseline = p.fT1BaselineValue;
  // Constants of the signal conversion, computed once for the whole run. The angle is in degrees,
  // and repTime and t1Baseline must share a unit because only their ratio counts. With a ratio of
  // 0.1 and 60 degrees, t1ConstE is 0.905 and t1ConstA about 5.75.
  if (p.fSIConvType == 3) {
    const double c = std::cos(flipAngle * M_PI / 180.0);
    const double e = std::exp(-repTime / t1Baseline);
    t1ConstE = static_cast<float>(e);
    t1ConstA = static_cast<float>((1.0 - e * c) / (1.0 - e));
  } else if (p.fSIConvType == 4) {
    // A delay equal to t1Baseline gives 0.368 here and 0.632 for t1ConstA.
    const double e = std::exp(-delayTime / t1Baseline);
    t1ConstE = static_cast<float>(e);
    t1ConstA = static_cast<float>(1.0 - e);
    t1Rate = delayTime != 0 ? 1.0f / delayTime : 0.0f;
  }
  extractBrain();
}

// Decides where the AIF comes from and which corrections run. Interactive runs follow the
// perfusion settings and the AIF record passed in; batch runs follow the batch AIF mode.
void PerfusionUnit::SetOptionFlags() {
  const PerfusionAttrib &p = *PerfusionAttrib::GetInstance();
  const TBatchAttrib &b = *TBatchAttrib::GetInstance();
  // A missing record and an empty one count the same: no AIF was given.
  const bool hasGiven = givenAIF && !givenAIF->isEmpty();
  if (!batchRun) {
    autoAIF = p.fDoAIFDeconv && p.doBlindAIFDetection;
    aifFromTissue =
        leakageCorrection && p.fResLeakageWithoutAIF && p.fLeakageCorrMethod != 0 && !p.fDoAIFDeconv;
    aifDeconvolution = (p.fDoAIFDeconv && hasGiven) || autoAIF || aifFromTissue;
    // In a vessel analysis run the setting alone decides, so deconvolution can be on without a
    // record passed in.
    if (p.fRunFromVAI)
      aifDeconvolution = p.fDoAIFDeconv;
    globalResidue = leakageCorrection && p.fLeakageCorrMethod == 1 && b.bGlobalResCorr;
    tissueResponseAIF = false;
    populationAIF = p.fRunFromVAI && b.iAIFMode == 3;
    givenAIFType = false;
  } else {
    aifFromTissue =
        leakageCorrection && p.fResLeakageWithoutAIF && p.fLeakageCorrMethod == 1 && !p.fDoAIFDeconv;
    if (p.fDoAIFDeconv) {
      // Mode 1 detects the AIF, 2 uses a given one and 3 the population AIF, so at most one of the
      // three flags is set.
      autoAIF = b.iAIFMode == 1;
      populationAIF = b.iAIFMode == 3;
      givenAIFType = b.iAIFMode == 2;
    }
    aifDeconvolution = autoAIF || populationAIF || givenAIFType || aifFromTissue;
    if (aifDeconvolution) {
      // For a given AIF with tissue response correction, the switch picks one of two ways: on
      // corrects the AIF itself, off goes through the global residue.
      tissueResponseAIF = givenAIFType && b.tissueResponseSwitch && p.fTissueRespCorrAIF;
      globalResidue = (givenAIFType && p.fTissueRespCorrAIF && !b.tissueResponseSwitch) ||
                      (leakageCorrection && p.fLeakageCorrMethod == 1 && b.bGlobalResCorr && p.AIFScope == 0);
    }
  }
}

// Replaces settings by values found in the images. The noise threshold comes first because the
// bolus search uses it, and the baseline precedes the last image, which is held clear of it.
void PerfusionUnit::SetShortCutSettings() {
  PerfusionAttrib &p = *PerfusionAttrib::GetInstance();
  TBatchAttrib &b = *TBatchAttrib::GetInstance();
  const bool silentBatch = batchRun && silentRun;
  if (ctSeries) {
    // In extractBrain, which keeps values above the threshold, CT voxels of 0 and more stay in and
    // negative ones drop out.
    noiseThreshold = -1;
  } else if ((silentBatch && !p.fAutoDetectNoiseLevel) || p.fRunFromVAI) {
    noiseThreshold = static_cast<int16_t>(std::clamp(p.fNoiseLevel, -32768, 32767));
  } else if (domain && domain->getActiveImageArray() && domain->getActiveImageArray()->Count() > 0) {
    TImageVolume volume(domain, nullptr, true);
    int lower = 0, upper = 0;
    volume.FindNoiseRange(lower, upper, domain->isMultiDim() ? -1 : 0, false);
    // The cutoff is a percentage of the detected level: 200 at 70 percent gives 140.
    double threshold = lower;
    if (p.bUseLowNoiseCutoff)
      threshold = std::floor(threshold * p.iNoiseLowCutoff * 0.01 + 0.5);
    noiseThreshold = static_cast<int16_t>(std::clamp(threshold, -32768.0, 32767.0));
  }
  // Detection is off when the batch fixes the baseline end, or when a silent batch run has
  // automatic detection switched off.
  const bool detect = !(batchRun && b.bFixBaselineMax) && !(silentBatch && !p.fAutoDetectBaselineRange);
  // A run of the vessel analysis keeps its baseline while it brings its own
  // brain mask or the user set the baseline there.
  if (detect && (!p.fRunFromVAI || (!VesselRunMask() && VAIAttrib::GetInstance()->autoBolusRange)))
    p.fBaselineMax = FindBolusRange();
  // An interactive vessel analysis run also keeps its last image and its timing values.
  if (p.fRunFromVAI && !batchRun)
    return;
  p.fLastImage = dynamicCount - 1;
  if (batchRun && p.fExcludeLastPercent > 0) {
    // With 60 time points and 10 percent excluded, 0.9 * 59 = 53.1 gives image 53.
    p.fLastImage = static_cast<int>(std::floor((1.0 - p.fExcludeLastPercent / 100.0) * p.fLastImage + 0.5));
    // Restores the five points after the baseline that SetParameters demands: with the baseline
    // ending at 50, image 53 is moved to 55. If the series ends sooner, SetParameters still
    // refuses the run.
    if (p.fLastImage - p.fBaselineMax <= 4)
      p.fLastImage = std::min(p.fBaselineMax + 5, dynamicCount - 1);
  }
  ImagePar *par = currentSlice->First()->GetImageParameters();
  if (par && par->fileType == FT_DICOM && (!batchRun || b.bUseDicomPar)) {
    const GeneralAttrib &g = *GeneralAttrib::GetInstance();
    dt = g.tempRes;
    // The values are also written to the settings, so both agree; a batch run may hold on to its
    // own echo time.
    if (!(batchRun && b.keepEchoTime)) {
      echoTime = g.TE / 1000.0f;
      p.fTE = g.TE;
    }
    flipAngle = static_cast<float>(g.flipAngle);
    repTime = g.TR;
    p.fDelT = dt;
    p.fTR = g.TR;
    p.fFA = g.flipAngle;
  }
}

// Estimates the arrival index in a curve indexed from 1. It differentiates a copy twice and takes
// the earlier of the two peaks found before the curve's maximum.
int PerfusionUnit::BAT(float *c, int n) {
  if (n < 1)
    return 0;
  int b = 0;
  float best = 0.0f;
  for (int i = 1; i <= n; ++i)
    if (c[i] > best) {
      best = c[i];
      b = i;
    }
  std::vector<float> d(c, c + n + 1);
  MathUtils::Grad(d.data(), n, false);
  MathUtils::Grad(d.data(), n, false);
  float p1 = 0, p2 = 0;
  int i1 = 0, i2 = 0;
  // The search ends one point before the maximum but spans at least 3 points where the curve has
  // them: a maximum at 12 searches 11 points, a curve without positive values 3.
  MathUtils::FindPeaks(d.data(), std::min(n, std::max(3, b - 1)), p1, p2, i1, i2);
  return std::min(i1, i2);
}

// Steps back from the arrival by 80 percent of its index, but by 6 at most, to keep the baseline
// clear of the bolus: 10 gives 4, 7 gives 2 and 0 stays 0.
int PerfusionUnit::ArrivalToBaselineEnd(int a) {
  if (0.8 * a > 6)
    a -= 6;
  else
    a -= static_cast<int>(std::floor(0.8 * a));
  return std::max(a, 0);
}

// Averages the current slice at each time point from the baseline start, turns the means into a
// curve that rises with the bolus and returns the image index where the baseline should end.
int PerfusionUnit::FindBolusRange() {
  const PerfusionAttrib &p = *PerfusionAttrib::GetInstance();
  const int first = std::clamp(p.fBaselineMin, 0, dynamicCount - 1);
  const int n = dynamicCount - first;
  std::vector<float> m(n + 1, 0.0f);
  nImage *reference = currentSlice->getItem(first);
  const bool useThreshold = useNoiseThreshold || ctSeries;
  for (int i = 0; i < n; ++i) {
    nImage *image = currentSlice->getItem(first + i);
    double sum = 0.0;
    int count = 0;
    // The first image selects the voxels for all time points, so the mean follows the same voxels
    // throughout.
    for (int j = 0; j < pixelsPerSlice; ++j)
      if (!useThreshold || reference->pixels[j] >= noiseThreshold) {
        sum += image->pixels[j];
        ++count;
      }
    m[i + 1] = count ? static_cast<float>(sum / count) : 0.0f;
  }
  std::vector<float> c(n + 1, 0.0f);
  // Keeps the division below valid when the first mean is zero or negative.
  const float m0 = m[1] > 0 ? m[1] : 1.0f;
  for (int i = 1; i <= n; ++i) {
    // Type 0 takes the negative logarithm, so a drop in signal becomes a rise: a mean falling from
    // 100 to 50 gives 0.69. Other types use the plain difference.
    if (p.fSIConvType != 0)
      c[i] = m[i] - m[1];
    else
      c[i] = m[i] > 0 ? -std::log(m[i] / m0) : 0.0f;
  }
  // An arrival at 10 is stepped back to 4; with first at 2 the baseline ends at image 6.
  // arrivalIndex keeps the stepped-back value, counted from first.
  const int a = ArrivalToBaselineEnd(std::max(0, BAT(c.data(), n)));
  arrivalIndex = a;
  return first + a;
}

// Returns the plane of the vessel analysis mask that belongs to a slice of this run, or null
// without a mask or outside the volume. The pointer leads into the shared mask, so the caller must
// not free it.
const uint8_t *PerfusionUnit::VesselAnalysisMask(int slice) const {
  const uint8_t *mask = VesselRunMask();
  if (!mask)
    return nullptr;
  // The mask covers the source volume: an analysis of one of its slices
  // takes that slice's plane.
  int volumeSlices = sliceCount, s = slice;
  if (sliceCount == 1 && domain && domain->getSliceCount() > 1) {
    volumeSlices = domain->getSliceCount();
    // sliceNo counts from 1, the planes from 0.
    s = (*slices)[0]->First()->sliceNo - 1;
  }
  const ImageGeometry *geometry = domain ? domain->getSeriesGeometry() : nullptr;
  // With reordered slices the planes run the other way: of 20 slices, index 3 reads plane 16.
  if (geometry && geometry->needSliceReordering)
    s = volumeSlices - 1 - s;
  if (s < 0 || s >= volumeSlices)
    return nullptr;
  return mask + static_cast<size_t>(s) * pixelsPerSlice;
}

// Marks each voxel as brain or excluded, from the vessel analysis mask if there is one, otherwise
// from the noise threshold followed by region growing.
void PerfusionUnit::extractBrain() {
  const TBatchAttrib &b = *TBatchAttrib::GetInstance();
  const int nx = width, ny = height, nz = sliceCount;
  const size_t plane = static_cast<size_t>(nx) * ny, total = plane * nz;
  std::vector<uint8_t> mask(total, 0);
  const bool given = VesselRunMask() != nullptr;
  for (int z = 0; z < nz; ++z) {
    if (given) {
      // The vessel analysis' mask stands for the brain; a slice it does not cover stays out.
      if (const uint8_t *brain = VesselAnalysisMask(z))
        for (size_t j = 0; j < plane; ++j)
          mask[z * plane + j] = brain[j] != 0;
      continue;
    }
    // The first baseline image, or the last one of a shorter list.
    nImage *image = (*slices)[z]->getItem(std::min(firstDynamic, (*slices)[z]->Count() - 1));
    for (size_t j = 0; j < plane; ++j)
      mask[z * plane + j] = image->pixels[j] > noiseThreshold;
  }
  // A mask that was brought along is used as it is; in batch runs growing is optional, and without
  // it the plain threshold stands.
  if (!given && (!batchRun || b.bNoiseSeedGrow)) {
    // Starts at the centre voxel, for 128 x 128 x 20 index 172096. If that lies below the
    // threshold, the scan moves on in memory order, through later rows and slices but not earlier
    // ones.
    size_t seed = static_cast<size_t>(nz / 2) * plane + static_cast<size_t>(ny / 2) * nx + nx / 2;
    while (seed < total && !mask[seed])
      ++seed;
    if (seed >= total) {
      const std::string text = "Cannot find valid seed point in brain extractor";
      if (batchRun && silentRun)
        TBatchAttrib::GetInstance()->sExternalErrors += "\n" + text;
      else
        showGeneralMessage(itWarning, dtOK, "Perfusion analysis", text);
      // Without a seed, the voxel records keep the flags they were created with and the run goes
      // on.
      return;
    }
    // Six neighbours; rows and slices do not wrap into each other.
    std::vector<uint8_t> grown(total, 0);
    std::deque<size_t> open{seed};
    // Voxels are marked when they are queued, not when they are taken out, so none enters the
    // queue twice.
    grown[seed] = 1;
    while (!open.empty()) {
      const size_t v = open.front();
      open.pop_front();
      const int x = static_cast<int>(v % nx), y = static_cast<int>((v / nx) % ny),
                z = static_cast<int>(v / plane);
      const int dx[6] = {-1, 1, 0, 0, 0, 0}, dy[6] = {0, 0, -1, 1, 0, 0}, dz[6] = {0, 0, 0, 0, -1, 1};
      for (int k = 0; k < 6; ++k) {
        const int X = x + dx[k], Y = y + dy[k], Z = z + dz[k];
        if (X < 0 || Y < 0 || Z < 0 || X >= nx || Y >= ny || Z >= nz)
          continue;
        const size_t w = static_cast<size_t>(Z) * plane + static_cast<size_t>(Y) * nx + X;
        if (mask[w] && !grown[w]) {
          grown[w] = 1;
          open.push_back(w);
        }
      }
    }
    // Only voxels connected to the seed remain; separate bright regions are dropped.
    mask.swap(grown);
  }
  for (size_t j = 0; j < total && j < params.size(); ++j) {
    params[j].excluded = !mask[j];
    params[j].inBrain = mask[j];
    if (!mask[j])
      params[j].vessel = 0;
  }
}

// Runs the analysis in order: a first pass over all slices, then the masks, the AIF and the global
// curves built from it, a second pass that applies them, and last the work on the finished values.
void PerfusionUnit::MakePerfusionMaps() {
  const PerfusionAttrib &p = *PerfusionAttrib::GetInstance();
  TBatchAttrib &b = *TBatchAttrib::GetInstance();
  for (int s = 1; s <= sliceCount; ++s) {
    SetCurrentSlice(s - 1);
    ShowProgress("Processing slice " + std::to_string(s) + " of " + std::to_string(sliceCount) + " ...");
    if (progress)
      progress->StepBy(1);
    // Lets the windows repaint during the long loop while user input is held back.
    RunFeedback::ProcessPendingEvents(PendingEvents::ExceptUserInput);
    getPerfusionParameters();
  }
  b.resultValid = true;
  if (lesionMask) {
    ShowProgress("Determining lesion mask... ");
    // The unnamed object does its work on params while it is constructed.
    TFeatureClusterUnit(params.data(), pixelCount, dualEcho ? 1 : 0);
  }
  if (brainSegmentation) {
    ShowProgress("Determining brain mask... ");
    TFeatureClusterUnit(params.data(), pixelCount, 4);
  }
  // Scope 1 is left to the second pass, which finds an AIF for each slice; scope 2 takes the best
  // slice, and other values need one global AIF, without which the run ends.
  if (autoAIF && p.AIFScope != 1) {
    if (p.AIFScope == 2) {
      ShowProgress("Determining AIF from best slice...");
      getBestSliceAIF();
    } else {
      ShowProgress("Determining global arterial input function... ");
      if (!getGlobalAIF())
        throw plat::Exception("Unable to determine global AIF");
    }
  }
  if (progress)
    progress->setPos(0);
  // The three steps below each switch globalReference on in SetParameters, so the mean curves
  // exist before any of them runs.
  if (globalReference) {
    ShowProgress("Determining global reference curves... ");
    getGlobalMeanCurveProps();
  }
  if (aifFromTissue) {
    ShowProgress("Estimating AIF from global tissue response ... ");
    RunFeedback::ProcessPendingEvents(PendingEvents::ExceptUserInput);
    getAIFfromGloabalTissueResp();
  }
  if (globalResidue) {
    ShowProgress("Determining global tissue residue function ... ");
    RunFeedback::ProcessPendingEvents(PendingEvents::ExceptUserInput);
    FindGlobalResidue();
  }
  if (tissueResponseAIF) {
    ShowProgress("Determining tissue response corrected AIF... ");
    RunFeedback::ProcessPendingEvents(PendingEvents::ExceptUserInput);
    FindTissueRespCorrAIF();
  }
  if (qualityStats)
    getQAStats();
  if (secondPass)
    for (int s = 1; s <= sliceCount; ++s) {
      SetCurrentSlice(s - 1);
      ShowProgress("Estimating perfusion parameters: Processing slice " + std::to_string(s) + " of " +
                   std::to_string(sliceCount) + " ...");
      if (progress)
        progress->StepBy(1);
      RunFeedback::ProcessPendingEvents(PendingEvents::ExceptUserInput);
      // The slice's own AIF must be in place before its mean residue and its corrected parameters
      // are computed.
      if (autoAIF && p.AIFScope == 1)
        getAIF();
      if (sliceMeanResidue)
        FindSliceMeanResidue();
      getCorrectedPerfParameters();
    }
  // Vessel clustering also switches secondPass on, so it works on the corrected values.
  if (vesselClustering) {
    ShowProgress("Determining vessel mask... ");
    RunFeedback::ProcessPendingEvents(PendingEvents::ExceptUserInput);
    TVesselClusterUnit(params.data(), pixelCount, width, height);
  }
  if (normalisation)
    getMeanPerfVals();
  if (p.fRemoveSpikes)
    removeOutliers();
  // Comes last so that the limits are taken after normalisation and spike removal.
  setPixelValueLimits();
}
