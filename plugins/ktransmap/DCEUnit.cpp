// The DCE unit's set-up: its two constructions, the sampling and acquisition
// values from the settings or the images, the bolus onset and the AIF.

#include "plugins/ktransmap/DCEUnit.h"

#include "parameters/GeneralAttrib.h"
#include "parameters/GeneralSettings.h"
#include "parameters/MCAttrib.h"
#include "parameters/PermeabilityAttrib.h"
#include "parameters/TBatchAttrib.h"
#include "pixstore/TImageVolume.h"
#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "platform/rtl/Exception.h"
#include "utilities/MessageSink.h"
#include "utilities/RunFeedback.h"
#include "utilities/math/MathUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

namespace {

[[noreturn]] void TooFewTimepoints() { throw plat::Exception("Too few dynamic timepoints for DCE analysis"); }

PermeabilityAttrib &Settings() { return *PermeabilityAttrib::GetInstance(); }

// A value cut to a signed 16-bit integer, saturating outside its range.
int16_t To16(double v) {
  // Written as a negated comparison so that NaN also lands here; the cast below then sees only
  // values it can represent. 12.9 becomes 12 and 40000 becomes 32767.
  if (!(v > -32768.0))
    return -32768;
  if (v > 32767.0)
    return 32767;
  return static_cast<int16_t>(v);
}

} // namespace

DCEUnit::DCEUnit(WinDomainInterface *domain_, const std::vector<ImageList *> *sliceGroups_,
                 const std::vector<int> *mapCodes_, AIFAttrib *aif_, const TFloatPtrList *timeValues_)
    : domain(domain_), sliceGroups(sliceGroups_), mapCodes(mapCodes_), aif(aif_), timeValues(timeValues_) {
  // Without time values the unit derives its sampling itself, as in a batch run. A multi-channel
  // run turns that off again, so its time list must be present or CheckRanges throws.
  batchRun = !timeValues || TBatchAttrib::GetInstance()->bRunning;
  multiChannel = MCAttrib::GetInstance()->dceFromMC;
  if (multiChannel)
    batchRun = false;
  try {
    setParameters();
    MakeDCEMaps();
  } catch (...) {
    progress.reset();
    throw;
  }
}

// Serves a single curve without images, so CommonInit skips the bolus search over slices. values
// is indexed by dynamic number: with F = 2, curve[1] is values[2], and the array must reach
// lastDynamic.
DCEUnit::DCEUnit(const TFloatPtrList *timeValues_, const float *values, AIFAttrib *aif_)
    : aif(aif_), timeValues(timeValues_) {
  doDeconvolution = needAIF = true;
  dynamicCount = timeValues ? static_cast<int>(timeValues->size()) : 0;
  CommonInit();
  const int F = firstDynamic, N = sampleCount;
  if (values)
    for (int k = 1; k <= N; ++k)
      curve[k] = values[F + k - 1];
  // The onset from the curve itself: its samples moved one place down.
  const int E = baselineEnd;
  try {
    for (int k = 1; k < N; ++k)
      scratch[k] = curve[k + 1];
    scratch[N] = 0;
    const int b = BAT(scratch.get(), N);
    // Sample b of the shifted curve is dynamic F + b. An onset more than 5 dynamics from the
    // baseline end is not accepted: with F = 0 and E = 6, b = 11 is kept and b = 12 falls back to
    // 6.
    bolusOnset = std::abs(F + b - E) > 5 ? E : F + b;
  } catch (const std::exception &) {
    bolusOnset = E;
  }
  setAIFProps();
}

DCEUnit::~DCEUnit() {
  // Images a caller never got to clean up (a failure while it copied them).
  CleanUpTempParameters();
  progress.reset();
  if (domain)
    domain->setProgressBarVisible(false);
}

// Guards the later indexing: F <= E < L, L inside the series, and at least three dynamics from E
// to L. With E = 5, L = 7 passes and L = 6 throws. The time list needs an entry for dynamic L
// itself, hence L + 1.
void DCEUnit::CheckRanges(bool needTimes) const {
  const int F = firstDynamic, E = baselineEnd, L = lastDynamic;
  if (F < 0 || F > E || E >= L || L > dynamicCount - 1 || L - E + 1 < 3)
    TooFewTimepoints();
  if (needTimes && (!timeValues || static_cast<long>(timeValues->size()) < static_cast<long>(L) + 1))
    TooFewTimepoints();
}

void DCEUnit::Notify(const std::string &text, bool warning) const {
  if (RunFeedback::PassToBatch("\n" + text))
    return;
  showGeneralMessage(warning ? itWarning : itInformation, dtOK, warning ? "Warning" : "Velmorane", text);
}

void DCEUnit::setParameters() {
  PermeabilityAttrib &s = Settings();
  if (!sliceGroups || sliceGroups->empty())
    TooFewTimepoints();
  sliceCount = static_cast<int>(sliceGroups->size());
  // The middle group stands for all slices: its images give the time count, the size and the
  // header values. Of 4 groups that is index 2.
  currentSlice = (*sliceGroups)[sliceCount / 2];
  if (!currentSlice || currentSlice->Count() == 0)
    TooFewTimepoints();
  nImage *first = currentSlice->First();
  dynamicCount = currentSlice->Count();
  width = first->width;
  height = first->height;
  pixelCount = first->pixelCount;
  totalPixels = static_cast<long>(pixelCount) * sliceCount;
  mapCount = mapCodes ? static_cast<int>(mapCodes->size()) : 0;
  const ImagePar *par = first->GetImageParameters();
  isDICOM = par && par->fileType == FT_DICOM;
  isCT = par && par->modality == MOD_CT;

  doSmooth = s.doSmooth;
  doKinetic = s.fDoK12map || s.fDoK21map || s.fDoVeMap || s.fDoVpMap || s.fDoBFmap || s.fDoModelMap ||
              s.fDoErrorMap || (s.fEstimatePixelWiseDelay && s.fDoBATmap);
  pixelWiseDelay = s.fEstimatePixelWiseDelay;
  doDeconvolution = s.fDoBFmap;
  normaliseToAIF = s.fNormalizeToAIF;
  // Has to be known before CommonInit, which searches for the bolus onset only when an AIF is
  // needed.
  needAIF = doKinetic || normaliseToAIF || doDeconvolution;
  washInFromBAT = s.fWashInFromBAT && s.fDoWashInMap;
  applyNoiseMask = true;

  if (!batchRun)
    noiseLevel = s.NoiseLevel;
  CommonInit();
  if (needAIF)
    setAIFProps();

  fewPoints = sampleCount <= 10 && baselineCount == 1;
  mapBuffer.assign(static_cast<size_t>(std::max(pixelCount, 0)), 0.0f);
  invTE = te > 0 ? 1.0f / te : 0.0f;

  const int N = sampleCount, O = onsetOffset;
  const float aucTime = static_cast<float>(s.AUCCutoffSeconds);
  // Picks the sample nearest to the cutoff and counts it from the onset. With samples at 0, 2, 4
  // and 6 s and a cutoff of 4.5 s the loop stops at i = 3; the third sample is nearer than the
  // fourth, so j = 3, and with O = 5 the area ends at sample 8. A cutoff below 1 uses the whole
  // range.
  if (aucTime >= 1) {
    int i = 0;
    while (aucTime > timeAxis[i + 1] && i + 1 < N)
      ++i;
    int j = i + 1;
    if (i >= 1 && std::fabs(aucTime - timeAxis[i + 1]) > std::fabs(aucTime - timeAxis[i]))
      j = i;
    aucEnd = std::min(j + O, N);
  } else {
    aucEnd = N;
  }

  if (!batchRun)
    applyNoiseMask = s.ShowNoiseLevel;

  t10 = s.fT1BaselineValue;
  const int type = s.fSIConvType;
  if (type == 3 || type == 4) {
    // The R1 conversions divide by TR (SPGR) or TD (SR) and by T1.
    const bool acquisitionOk = type == 3 ? tr > 0 : td > 0;
    const bool fallbackOk = s.fFixedT1Baseline || PerfusionAttrib::GetInstance()->fT1BaselineValue > 0;
    if (!acquisitionOk || !(t10 > 0) || !fallbackOk)
      throw plat::Exception("Invalid acquisition parameters for the selected signal conversion");
    SetT1Factors(false);
  }

  progress = RunFeedback::CreateProgress();
  if (progress) {
    progress->setMax(height);
    progress->setStep(1);
    progress->setCancelVisible(false);
    progress->Show();
  }
  if (domain)
    domain->setProgressBarVisible(false);

  // One record per pixel of all slices, so 20 slices of 256 x 256 need 1,310,720. Running out of
  // memory becomes a message the caller can show.
  try {
    params.assign(static_cast<size_t>(totalPixels), PermModelParam());
  } catch (const std::bad_alloc &) {
    progress.reset();
    throw plat::Exception("Out of memory! Unable to complete analysis.");
  }
  limits.fill(pPixMaxMin());
  if (applyNoiseMask)
    extractBrain();
}

// Shared by both constructors. The order matters: the batch shortcuts may change the range, the
// range is checked before it sizes buffers, the time axis must be filled before the onset search,
// and the fit buffers need the final baseline end.
void DCEUnit::CommonInit() {
  PermeabilityAttrib &s = Settings();
  TBatchAttrib &batch = *TBatchAttrib::GetInstance();
  fewPoints = batchConversion2 = batchFlag2 = false;
  bolusOnset = s.baselineMax;
  firstDynamic = s.baselineMin;
  baselineEnd = s.baselineMax;
  lastDynamic = s.fLastImage;
  if (batchRun)
    SetShortCutSettings();
  // Checked before any buffer is sized: the sampling indexes the series.
  CheckRanges(!batchRun);

  const int F = firstDynamic, L = lastDynamic;
  const int N = sampleCount = L - F + 1;
  aucEnd = N;
  timeAxis.allocate(N);
  curve.allocate(N);
  rawCurve.allocate(N);
  scratch.allocate(N);
  uniformSampling = true;

  if (batchRun) {
    ExtractSequencePar();
  } else {
    const auto v = [this](int i) { return *(*timeValues)[static_cast<size_t>(i)]; };
    for (int k = 1; k <= N; ++k)
      timeAxis[k] = v(F + k - 1) - v(F);
    const float first = v(F + 1) - v(F);
    for (int i = F + 1; i <= L; ++i)
      if (std::fabs((v(i) - v(i - 1)) - first) > 0.1f)
        uniformSampling = false;
    dt = s.fDelT;
    te = s.fTE / 1000.0f;
    tr = s.fTR;
    flipAngle = s.fFA;
    td = s.fTD;
  }

  if (sliceGroups && !sliceGroups->empty() && needAIF)
    bolusOnset = FindBolusOnset();
  s.BolusOnset = bolusOnset;
  // In batch runs without a fixed baseline the measured onset becomes the baseline end, so the
  // range is checked a second time: a late onset may leave fewer than three dynamics.
  if (batchRun && !batch.bFixBaselineMax) {
    baselineEnd = bolusOnset;
    CheckRanges(false);
  }

  // The baseline end belongs to both parts. With F = 2, E = 7 and L = 41, N is 40, the offset is
  // 5, the baseline has 6 samples and the fit has 35, starting at sample 6.
  onsetOffset = baselineEnd - F;
  baselineCount = onsetOffset + 1;
  const int M = fitCount = N - onsetOffset;
  design3.allocate(M, 3);
  design4.allocate(M, 4);
  svdU.allocate(M, 4);
  svdV.allocate(4, 4);
  svdW.allocate(4);
  svdX.allocate(4);
  area1.allocate(M);
  area2.allocate(M);
  refinedConv.allocate(M);
  fitTissue.allocate(M);
  fitAIF.allocate(M);
  svdRhs.allocate(M);
  rowWeight.allocate(M);
  lineX.allocate(M);
  lineY.allocate(M);
  ones.allocate(N);
  for (int k = 1; k <= N; ++k)
    ones[k] = 1.0f;
  curveBackup.allocate(N);
  aifBackup.allocate(N);
  shiftedTissue.allocate(N);
  shiftedAIF.allocate(N);
  bestCurve.allocate(std::max(dynamicCount, 1));
  savedCurve.allocate(std::max(dynamicCount, 1));
  lm.allocate(3);
  pixelWiseDelay = s.fEstimatePixelWiseDelay;
}

void DCEUnit::SetShortCutSettings() {
  PermeabilityAttrib &s = Settings();
  TBatchAttrib &batch = *TBatchAttrib::GetInstance();
  if (isCT) {
    noiseLevel = -1;
  } else if (domain) {
    TImageVolume volume(domain, nullptr, false);
    int level = 0, upper = 0;
    volume.FindNoiseRange(level, upper, domain->isMultiDim() ? -1 : 0, false);
    noiseLevel = To16(level);
    if (s.bUseLowNoiseCutoff)
      noiseLevel = static_cast<int>(std::floor(noiseLevel * s.iNoiseLowCutoff * 0.01 + 0.5));
  }
  if (!batch.bRunning)
    return;
  const int last = dynamicCount - 1;
  int L = batch.iDCELastImage > 0 ? std::min(batch.iDCELastImage, last) : last;
  if (batch.bFixBaselineMax)
    baselineEnd = s.baselineMax;
  // The final percentage is cut off only when the batch names no last image: 10 percent off L = 59
  // gives 53.1, rounded to 53.
  if (batch.iDCELastImage == 0 && s.fExcludeLastPercent > 0)
    L = static_cast<int>(std::floor((1 - s.fExcludeLastPercent / 100.0) * L + 0.5));
  // Both stay inside the group: its last dynamic is dynamicCount - 1.
  L = std::min(L, last);
  // Stretches a range that ends too soon after the baseline: E = 10 and L = 13 gives 15, or the
  // last dynamic if the series is shorter, in which case CheckRanges decides.
  if (L - baselineEnd <= 4)
    L = std::min(baselineEnd + 5, last);
  lastDynamic = L;
  batchConversion2 = batch.iDCEAIFMode == 2;
  batchFlag2 = batchConversion2 && batch.bDCEFlag;
}

void DCEUnit::ExtractSequencePar() {
  PermeabilityAttrib &s = Settings();
  const int F = firstDynamic, N = sampleCount;
  nImage *first = currentSlice->getItem(F);
  const ImagePar *par = first->GetImageParameters();
  const TBatchAttrib &batch = *TBatchAttrib::GetInstance();
  auto uniformAxis = [&] {
    for (int k = 0; k < N; ++k)
      timeAxis[k + 1] = static_cast<float>(k) * dt;
    uniformSampling = true;
  };
  if (!(par && par->fileType < 2 && (!batch.bRunning || batch.bUseDicomPar))) {
    dt = s.fDelT;
    te = s.fTE / 1000.0f;
    tr = s.fTR;
    flipAngle = s.fFA;
    td = s.fTD;
    uniformAxis();
    return;
  }
  const GeneralAttrib &general = *GeneralAttrib::GetInstance();
  dt = general.tempRes;
  te = general.TE / 1000.0f;
  flipAngle = general.flipAngle;
  tr = general.TR;
  s.fDelT = general.tempRes;
  s.fTE = general.TE;
  s.fTR = general.TR;
  s.fFA = general.flipAngle;
  td = par->delayTime > 0 ? par->delayTime : s.fTD;

  // Times between the dynamics in use, from the first of them.
  const bool fromTR = GeneralSettings::GetInstance()->tempResIdent == 2;
  float d = fromTR ? par->repetitionTime / 1000.0f : 0.0f;
  if (!fromTR || d == 0)
    d = currentSlice->getItem(F + 1)->GetDeltaImTime(first);
  if (!(d > 0)) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "Unable to extract temporal resolution for image series.\nDefault value %.2f s used.\n"
                  "Temporal resolution can be changed in <Parameters> Parameters",
                  static_cast<double>(dt));
    Notify(text, true);
    uniformAxis();
    return;
  }
  dt = d;
  // The even axis is the final result when the step comes from TR. Otherwise the loop below
  // replaces it sample by sample with measured times, and a time that is not positive brings the
  // even axis back.
  uniformAxis();
  if (fromTR)
    return;
  for (int k = 1; k <= N - 1; ++k) {
    const float tau = currentSlice->getItem(F + k)->GetDeltaImTime(first);
    if (tau <= 0 || (k >= 3 && tau == timeAxis[k - 1])) {
      Notify("Unable to extract temporal resolution.\nDefault value used.\n"
             "Temporal resolution can be set in <Parameters> Parameters",
             false);
      uniformAxis();
      return;
    }
    if (std::fabs(tau - timeAxis[k] - dt) > 0.1f)
      uniformSampling = false;
    timeAxis[k + 1] = tau;
  }
}

// Averages the pixels above the noise level for each time point, turns the means into a curve per
// slice, averages the slices and takes the arrival time of the smoothed result. Only the first 70
// percent of the samples is searched, for example 31 of 45.
int DCEUnit::FindBolusOnset() {
  PermeabilityAttrib &s = Settings();
  const int F = firstDynamic, N = sampleCount;
  const int P = static_cast<int>(std::floor(0.7 * N));
  if (P < 1)
    return F;
  utilities::WorkVector<float> sum, c;
  sum.allocate(P);
  c.allocate(P);
  for (ImageList *group : *sliceGroups) {
    const nImage *refImage = group->getItem(F);
    // The mask comes from the first dynamic in use and is applied to every time point, so the same
    // pixels are averaged throughout.
    const int16_t *ref = refImage->pixels.get();
    const int count = refImage->pixelCount;
    for (int k = 1; k <= P; ++k) {
      const nImage *im = group->getItem(F + k - 1);
      const int16_t *px = im->pixels.get();
      double total = 0;
      long used = 0;
      if (ref && px)
        for (int i = 0; i < count; ++i)
          if (ref[i] > noiseLevel) {
            total += px[i] * im->pixelScale;
            ++used;
          }
      c[k] = used > 0 ? static_cast<float>(total / used) : 0.0f;
    }
    const float S0 = To16(c[1]);
    for (int k = 1; k <= P; ++k) {
      // For type 0 a signal loss becomes a rise: S0 = 200 and a mean of 100 give -ln(0.5) = 0.69.
      // Values that have no logarithm become 0. Other types keep the difference from the first
      // sample.
      if (s.fSIConvType == 0)
        c[k] = c[k] > 0 && S0 > 0 ? -std::log(c[k] / S0) : 0.0f;
      else
        c[k] -= S0;
      sum[k] += c[k];
    }
  }
  for (int k = 1; k <= P; ++k)
    sum[k] /= static_cast<float>(sliceCount);
  int b;
  try {
    MathUtils::LowPassFilter1D(sum.get(), P, 20);
    b = MathUtils::BAT(sum.get(), timeAxis.get(), P, 1);
  } catch (const std::exception &) {
    b = s.baselineMax;
  }
  // Sample 1 is dynamic F, hence the minus one: F = 2 and b = 9 give dynamic 10. A b of 0 gives F.
  return F + std::max(b - 1, 0);
}

void DCEUnit::setAIFProps() {
  PermeabilityAttrib &s = Settings();
  const int F = firstDynamic, N = sampleCount, O = onsetOffset, M = fitCount;
  aifCurve.allocate(N);
  bool popAIF = !sliceGroups && s.AIFSource == 0;
  const float divisor = s.fPVCorrectAIF ? s.fPVCorrFactor : 1.0f;
  tissueScale = PerfusionAttrib::GetInstance()->fTissueScalingFactor * 100.0f;
  plasmaFraction = 1.0f - s.fHctFactor;
  if (plasmaFraction == 0)
    plasmaFraction = 1.0f;

  if (!aif) {
    getPopulationAIF(aifCurve.get());
    popAIF = true;
  } else {
    if (aif->Samples.empty())
      throw plat::Exception("No AIF values available for DCE analysis");
    const int count = static_cast<int>(aif->Samples.size());
    for (int k = 0; k < N; ++k) {
      // Past the end of the AIF the last sample is repeated: with 30 samples, F = 2 and N = 40, k
      // = 27 to 39 all read index 29. Null entries count as 0.
      const float *value = aif->Samples[static_cast<size_t>(std::min(F + k, count - 1))].get();
      aifCurve[k + 1] = value ? *value / divisor : 0.0f;
    }
  }

  if (doDeconvolution) {
    deconvU.allocate(M, M);
    deconvV.allocate(M, M);
    deconvW.allocate(M);
    residue.allocate(M);
    // Starts O samples into the curve and covers M = N - O of them, so only the part from the
    // baseline end on is decomposed.
    MathUtils::SVD_aif(aifCurve.get() + O, M, deconvU.get(), deconvV.get(), deconvW.get(), &svdMax, false,
                       dt);
    svdThreshold = svdMax * PerfusionAttrib::GetInstance()->ThresSVD;
  }

  aifParam = std::make_unique<PermModelParam>();
  aifParam->arrivalIndex = O;
  aifParam->arrivalTime = timeAxis[O + 1];
  // Counted from F while the curve properties are taken; below, the same field receives a number
  // counted from the start of the series.
  aifArrivalIndex = O;
  getFPCurveProps(aifCurve.get(), aifParam.get(), s.AIFSource != 0);
  if (s.fDoWashInMap)
    getWashIn(aifCurve.get(), aifParam.get());

  aifArrivalIndex = bolusOnset;
  // The search is skipped for a population curve, which keeps bolusOnset. For a measured AIF the
  // shifted curve gives dynamic F + b, and both arrival fields then hold that dynamic number, not
  // seconds; a failed search keeps bolusOnset.
  if (!popAIF) {
    try {
      for (int k = 1; k < N; ++k)
        scratch[k] = aifCurve[k + 1];
      scratch[N] = 0;
      MathUtils::LowPassFilter1D(scratch.get(), N, 20);
      const int b = MathUtils::BAT(scratch.get(), timeAxis.get(), N, 1);
      aifArrivalTime = static_cast<float>(F + b);
      aifArrivalIndex = F + b;
    } catch (const std::exception &) {
      aifArrivalTime = static_cast<float>(bolusOnset);
    }
  }
  s.AIFBolusArrival = aifArrivalIndex;
}
