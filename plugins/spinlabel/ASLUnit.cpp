/*
 * Builds a perfusion map and a mean signal map from a series of label and control images. The
 * constructor copies the settings and sizes the volumes. Execute then prepares the M0 volume, runs
 * an installed motion correction, sorts the images into pairs, drops outlier pairs and accumulates
 * the differences. Its order matters, since each step reads members left by the ones before.
 * Afterwards getASLSlicePixels and getAvgSlicePixels turn single slices into 16 bit images, using
 * value ranges found over the whole volume. The slice calls also gather the sums from which the
 * destructor publishes mean and variation.
 */
#include "plugins/spinlabel/ASLUnit.h"

#include "parameters/ASLAttrib.h"
#include "parameters/GeneralSettings.h"
#include "parameters/TBatchAttrib.h"
#include "pixstore/TImageVolume.h"
#include "pixstore/TPixelVol.h"
#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "plugins/spinlabel/OutlierUnit.h"
#include "utilities/geometry/GaussSmoothStruct.h"
#include "utilities/math/MathUtils.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

namespace {

// A function-local static is built on first use, so a corrector can be installed even while other
// globals are still being initialised.
TASLUnit::MotionCorrector &InstalledCorrector() {
  static TASLUnit::MotionCorrector corrector;
  return corrector;
}

} // namespace

// Rounds halves upwards (2.5 gives 3, -2.5 gives -2) and clamps before the cast, because
// converting a double outside the 16 bit range is undefined.
int16_t TASLUnit::Stored(double v) {
  return static_cast<int16_t>(std::clamp(std::floor(v + 0.5), -32768.0, 32767.0));
}

// The kernel is a matrix indexed from 1 to size in both directions, and FreeMatrix has to be given
// those same bounds.
TASLUnit::Kernel::~Kernel() {
  if (k)
    MathUtils::FreeMatrix(k, 1, static_cast<unsigned>(size), 1, static_cast<unsigned>(size));
}

// Hands back the previous corrector so that a caller can restore it. Installing an empty one makes
// Execute skip the correction.
TASLUnit::MotionCorrector TASLUnit::setMotionCorrector(MotionCorrector corrector) {
  return std::exchange(InstalledCorrector(), std::move(corrector));
}

TASLUnit::TASLUnit(WinDomainInterface *domain_) : domain(domain_) { Initiate(); }

TASLUnit::~TASLUnit() {
  // The sample variance divides by count - 1, so with fewer than two positive pixels the published
  // Stats stay as they were.
  if (count < 2)
    return;
  const double mean = sum / count;
  // Variance from running sums, without a second pass: values 1, 2, 3 give sum 6 and sumSq 14, so
  // (14 - 36 / 3) / 2 = 1.
  const double variance = (sumSq - static_cast<double>(sum) * sum / count) / (count - 1);
  // Rounding can leave a tiny negative variance for equal values.
  const double sd = variance >= 0 ? std::sqrt(variance) : 0.0;
  ASLStats &out = ASLAttrib::GetInstance()->Stats;
  out.Mean = static_cast<float>(mean);
  out.CoV = mean > 0 ? static_cast<float>(sd / mean) : 0.0f;
}

// The vendor fields are filled when setPxlScls reports success; factor is taken in either case.
// The result holds for one image, so callers fetch it per image rather than per series.
TASLUnit::Scaling TASLUnit::ScalingOf(nImage *image) {
  Scaling s;
  PxScl p{};
  if (image->setPxlScls(&p)) {
    s.vendor = true;
    s.s = p.scale;
    s.b = p.slope;
    s.a = p.floatIntercept;
    s.c = p.intIntercept;
  }
  s.factor = image->pixelScale;
  return s;
}

void TASLUnit::Initiate() {
  const ASLAttrib *a = ASLAttrib::GetInstance();
  sum = 0;
  sumSq = 0;
  count = 0;
  sliceCount = domain->getSliceCount();
  // Integer division drops an unpaired last dynamic: 61 dynamics make 30 pairs.
  pairCount = domain->getDynScanCount() / 2;
  nImage *current = domain->getCurrentImage();
  width = current ? current->width : 0;
  height = current ? current->height : 0;
  pixelsPerSlice = current ? current->pixelCount : 0;
  totalPixels = pixelsPerSlice * sliceCount;
  labelFirst = a->fLabelFirst;
  slicesConsecutive = domain->getSeqSlices();
  if (!a->fAutoDetectSliceOrder)
    slicesConsecutive = a->fMultiSlicePerDynamic;
  perfVol = std::make_unique<TPixelVol>(width, height, sliceCount);
  avgVol = std::make_unique<TPixelVol>(width, height, sliceCount);
  // Stays null unless setMoImg succeeds; doImSubtrAndAvg then uses a divisor of 1 in its place.
  moVol.reset();
  avgCtrlVol.reset();
  const ImagePar *par = current ? current->GetImageParameters() : nullptr;
  isDicom = par && par->fileType == FT_DICOM;
  // True only when par is set, since isDicom requires it. The reads of par->repetitionTime under
  // this flag rely on that.
  useHeaderTR = a->fAutoDetectDcmPar && isDicom;
  labelList = std::make_unique<ImageList>();
  controlList = std::make_unique<ImageList>();
  smooth = a->fSmooth;
  smoothMo = a->fSmoothMo;
  PLD = a->fPLD;
  LD = a->fLD;
  sliceTimeDelay = a->fSTD;
  labelEff = a->fLabelEff;
  moTR = useHeaderTR ? par->repetitionTime : a->fMoTR;
  T1Correction = a->bCorrectMoForT1;
  moValue = a->fMoValue;
  T1Blood = a->fT1Blood;
  T1Ref = a->fMoT1ref;
  partCoeff = a->fWTPartCoeff;
  timeLagCorrection = a->fTimeLagCorr;
  // Stays 0 without the cutoff, and findOutliers passes it on even then.
  noiseThreshold = 0;
  if (a->fUseNoiseCutoff)
    setNoiseLevelRange();
  moSource = a->MoSource;
  fixedMo = moSource == 1;
  useAvgControl = a->fUseAvgCtl && moSource == 2;
  percent = a->CBFNormType == 2;
  // A percent map, or a fixed M0 of exactly 1, is shown as computed: both the slice factor and
  // globalScale are then 1.
  notQuantified = percent || (fixedMo && moValue == 1.0f);
  isPhilips = isSiemens = false;
  reversedSliceOrder = domain->getImageGeometry_isAxial_H_F_slice_order();
  // With automatic detection a recognised manufacturer overrides the fLabelFirst setting; other
  // makers keep it. Lower-casing makes the match independent of the header's spelling.
  if (isDicom && a->fAutoDetectSliceOrder && par->manufacturer) {
    const std::string maker = plat::LowerCase(*par->manufacturer);
    isPhilips = maker.find("philips") != std::string::npos;
    isSiemens = maker.find("siemens") != std::string::npos;
    if (isSiemens)
      labelFirst = true;
    // Philips decides when both match.
    if (isPhilips)
      labelFirst = false;
  }
}

// Just the low end of the noise range is kept; it is compared with stored pixel values, before any
// scaling.
void TASLUnit::setNoiseLevelRange() {
  TImageVolume volume(domain, nullptr, false);
  int low = 0, high = 0;
  volume.FindNoiseRange(low, high, -1, false);
  noiseThreshold = low;
}

void TASLUnit::Execute() {
  ASLAttrib *a = ASLAttrib::GetInstance();
  if (moSource == 3)
    setMoImg();
  if (a->fDoMoCo) {
    if (const MotionCorrector &correct = InstalledCorrector())
      correct(domain);
    // The corrected series decides its own order.
    slicesConsecutive = domain->getSeqSlices();
  }
  // Pairing depends on slicesConsecutive, so it follows the re-read above. The outlier search and
  // the subtraction both work on the lists it fills.
  setTagCntlImgPtrs();
  if (a->fExcludeOutliers)
    findOutliers();
  doImSubtrAndAvg();
}

void TASLUnit::setMoImg() {
  WinDomainInterface *mo =
      domain->getNumberOfContainedDomains() > 0 ? domain->getContainedDomainIF(0) : nullptr;
  // Without a contained M0 domain the run goes on with fixedMo, so differences are divided by
  // moValue and moVol stays null.
  if (!mo) {
    TBatchAttrib::AppendExternalError("\nfailed to access Mo image. Default Mo value used");
    fixedMo = true;
    return;
  }
  // The M0 series recovers with its own repetition time, which is seldom
  // the labelled series' own.
  if (useHeaderTR)
    if (nImage *first = mo->getCurrentImage())
      if (const ImagePar *par = first->GetImageParameters(); par && par->repetitionTime > 0)
        moTR = par->repetitionTime;
  moVol = std::make_unique<TPixelVol>(width, height, sliceCount);
  // Smoothing changes the M0 images themselves and so has to precede the resampling, which writes
  // them into moVol with this series' slice count and matrix. The domain is removed last, once
  // nothing reads it any more.
  if (smoothMo) {
    GaussSmoothStruct g{1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    mo->smoothImages(&g, false, nullptr);
  }
  domain->resampleToRefDomain(mo, moVol.get(), 1, nullptr);
  domain->removeContainedDomainIF(mo);
}

void TASLUnit::setTagCntlImgPtrs() {
  ImageList *source = domain->getAllImageArray();
  if (!source)
    source = domain->getActiveImageArray();
  // Checked before pairing because the later loops read pixelsPerSlice values from each paired
  // image without testing its size.
  if (!PairedSizesAgree(*source, sliceCount, pairCount, pixelsPerSlice))
    throw plat::Exception(kSizesDiffer);
  PairImages(*source, sliceCount, pairCount, slicesConsecutive, labelFirst, *labelList, *controlList);
  setAvgCtrlImg();
}

// A missing image counts as a mismatch. Images beyond the last complete pair are not examined.
bool TASLUnit::PairedSizesAgree(const ImageList &source, int slices, int pairs, int pixels) {
  const int n = std::min(source.Count(), 2 * slices * pairs);
  for (int i = 0; i < n; ++i)
    if (const nImage *image = source.getItem(i); !image || image->pixelCount != pixels)
      return false;
  return true;
}

// Fills both lists slice by slice, so pair j of slice s sits at s * pairs + j; the averaging and
// subtraction loops index them that way. The lists are cleared first, so a repeated call does not
// append.
void TASLUnit::PairImages(ImageList &source, int slices, int pairs, bool consecutive, bool labelFirst,
                          ImageList &labels, ImageList &controls) {
  labels.Clear();
  controls.Clear();
  for (int s = 0; s < slices; ++s)
    for (int j = 0; j < pairs; ++j) {
      nImage *first, *second;
      // Consecutive means that all slices of one dynamic lie together. With 3 slices and 2 pairs,
      // slice 1 of pair 1 is images 7 and 10; otherwise, with all dynamics of a slice together, it
      // is images 6 and 7.
      if (consecutive) {
        first = source.getItem(2 * j * slices + s);
        second = source.getItem((2 * j + 1) * slices + s);
      } else {
        first = source.getItem(2 * (s * pairs + j));
        second = source.getItem(2 * (s * pairs + j) + 1);
      }
      labels.Add(labelFirst ? first : second);
      controls.Add(labelFirst ? second : first);
    }
}

void TASLUnit::setAvgCtrlImg() {
  avgCtrlVol = std::make_unique<TPixelVol>(width, height, sliceCount);
  const bool useThreshold = ASLAttrib::GetInstance()->fUseNoiseCutoff;
  // INT_MIN switches the threshold off, as no 16 bit pixel lies below it.
  AverageControls(*controlList, pairCount, useThreshold ? noiseThreshold : INT_MIN, *avgCtrlVol);
}

void TASLUnit::AverageControls(ImageList &controls, int pairs, int threshold, TPixelVol &out) {
  // Without pairs there is no reference image to read and the mean would divide by zero.
  if (pairs <= 0)
    return;
  std::vector<Scaling> scale(static_cast<size_t>(pairs));
  std::vector<const int16_t *> px(static_cast<size_t>(pairs));
  for (int s = 0; s < out.zDim(); ++s) {
    const int16_t *ref = controls.getItem(s * pairs)->pixels.get();
    for (int j = 0; j < pairs; ++j) {
      nImage *c = controls.getItem(s * pairs + j);
      scale[static_cast<size_t>(j)] = ScalingOf(c);
      px[static_cast<size_t>(j)] = c->pixels.get();
    }
    float *avg = out.getSlice(s);
    for (int i = 0; i < out.sliceSize(); ++i) {
      // The slice's first control decides for all pairs, by its raw value. Skipped pixels keep
      // what out already held; doImSubtrAndAvg applies the same test to the same image.
      if (ref[i] < threshold)
        continue;
      double total = 0;
      for (int j = 0; j < pairs; ++j)
        total += scale[static_cast<size_t>(j)](px[static_cast<size_t>(j)][i]);
      // Each control is scaled by its own factors before summing, so images with different scaling
      // can be averaged.
      avg[i] = static_cast<float>(total / pairs);
    }
  }
}

void TASLUnit::findOutliers() {
  outliers = std::make_unique<std::list<int>>();
  {
    // The threshold is clamped because the parameter is a short. The block ends the unit's life
    // before the list is counted.
    TOutlUnit unit(pairCount, sliceCount, pixelsPerSlice,
                   static_cast<short>(std::clamp(noiseThreshold, -32768, 32767)), labelList.get(),
                   controlList.get(), outliers.get());
  }
  ASLAttrib::GetInstance()->Stats.OutliersRemoved = static_cast<int32_t>(outliers->size());
}

void TASLUnit::doImSubtrAndAvg() {
  const ASLAttrib *a = ASLAttrib::GetInstance();
  perfVol->reset();
  // The time lag arrays are filled from index 1, as the spline routines expect, hence one extra
  // element.
  std::vector<double> labelW(static_cast<size_t>(pairCount) + 1), controlW(labelW.size()),
      divisorW(labelW.size());
  std::vector<int> pairW(labelW.size());
  Kernel kernel;
  // Built for exactly the cases that smooth below: both divisors that use smoothMo require
  // moSource 2.
  if (smooth || (smoothMo && moSource == 2))
    kernel.k = MathUtils::MakeGaussKernel(1.0f, &kernel.size);
  // Start values are inverted so that the first counted pixel replaces them; the steps after the
  // loop deal with a run in which none was counted.
  perfMax = avgMax = -1000;
  perfMin = avgMin = 1000;
  const bool dividePerPair = moSource == 2 && !useAvgControl;
  const bool useThreshold = a->fUseNoiseCutoff;

  // The pairs each pixel visits, once for the run.
  std::vector<int> kept;
  // The outlier list holds pair numbers, so an excluded pair is left out in all slices.
  for (int j = 0; j < pairCount; ++j)
    if (!outliers || std::find(outliers->begin(), outliers->end(), j) == outliers->end())
      kept.push_back(j);
  const size_t nk = kept.size();
  std::vector<Scaling> ls(nk), cs(nk);
  std::vector<int16_t *> lp(nk), cp(nk);

  for (int s = 0; s < sliceCount; ++s) {
    const int16_t *ref = controlList->getItem(s * pairCount)->pixels.get();
    for (size_t q = 0; q < nk; ++q) {
      nImage *l = labelList->getItem(s * pairCount + kept[q]);
      nImage *c = controlList->getItem(s * pairCount + kept[q]);
      ls[q] = ScalingOf(l);
      cs[q] = ScalingOf(c);
      lp[q] = l->pixels.get();
      cp[q] = c->pixels.get();
    }
    float *perf = perfVol->getSlice(s);
    float *avg = avgVol->getSlice(s);
    float *avgCtrl = avgCtrlVol ? avgCtrlVol->getSlice(s) : nullptr;
    const float *mo = moVol ? moVol->getSlice(s) : nullptr;
    for (int i = 0; i < pixelsPerSlice; ++i) {
      if (useThreshold && ref[i] < noiseThreshold)
        continue;
      double M = 1.0;
      if (moSource == 3 && mo)
        M = mo[i];
      if (useAvgControl) {
        M = avgCtrl[i];
        if (smoothMo) {
          float v = 0;
          MathUtils::Gauss2DSmoothF(avgCtrl, i, width, height, kernel.k, kernel.size, &v);
          M = v;
        }
      }
      // A zero divisor skips the pixel, which then affects neither the maps nor their ranges.
      if (M == 0)
        continue;
      double diffSum = 0, signalSum = 0;
      int counted = 0;
      for (size_t q = 0; q < nk; ++q) {
        // Smoothing works on the stored pixels of the pair, and the image's scaling is applied to
        // the result afterwards.
        double L = lp[q][i], C = cp[q][i], D = 0;
        if (smooth) {
          float v = 0;
          MathUtils::Gauss2DSmooth(lp[q], i, width, height, kernel.k, kernel.size, &v);
          L = v;
          MathUtils::Gauss2DSmooth(cp[q], i, width, height, kernel.k, kernel.size, &v);
          C = v;
        }
        if (dividePerPair) {
          D = C;
          // With smooth set, C is already the smoothed control, so smoothing here again would blur
          // the divisor twice.
          if (smoothMo && !smooth) {
            float v = 0;
            MathUtils::Gauss2DSmooth(cp[q], i, width, height, kernel.k, kernel.size, &v);
            D = v;
          }
          D = cs[q](D);
        }
        L = ls[q](L);
        C = cs[q](C);
        if (timeLagCorrection) {
          labelW[static_cast<size_t>(counted) + 1] = L;
          controlW[static_cast<size_t>(counted) + 1] = C;
          divisorW[static_cast<size_t>(counted) + 1] = dividePerPair ? D : M;
          // Keeps the original pair number, so that gaps left by excluded pairs keep their true
          // distance in time.
          pairW[static_cast<size_t>(counted) + 1] = kept[q];
        } else {
          diffSum += dividePerPair ? (C - L) / (D > 0 ? D : 1.0) : C - L;
        }
        ++counted;
        signalSum += L + C;
      }
      // Every pair excluded: the pixel keeps 0 in both volumes.
      if (counted == 0)
        continue;
      // Null divisors mean the division by M or moValue happens once, after the averaging below.
      if (timeLagCorrection)
        diffSum = getTimeLagCorrectedSubtr(labelW.data(), controlW.data(),
                                           dividePerPair ? divisorW.data() : nullptr, pairW.data(), counted);
      const float average = static_cast<float>(signalSum / (2.0 * counted));
      avg[i] = average;
      avgMax = std::max(avgMax, average);
      avgMin = std::min(avgMin, average);
      const double w = diffSum / counted;
      // Per-pair quotients are already normalised; the other modes divide the mean difference
      // here. A mean difference of 10 with M of 1000 gives 0.01, or 1 in percent.
      double p = fixedMo ? w / moValue : dividePerPair ? w : w / M;
      if (percent)
        p *= 100;
      perf[i] = static_cast<float>(p);
      perfMax = std::max(perfMax, perf[i]);
      perfMin = std::min(perfMin, perf[i]);
    }
  }
  if (perfMax > perfMin)
    eliminateOutliers();
  // Keeps 0, the value of skipped pixels, inside the range. If no pixel was counted, perfMin goes
  // from 1000 to 0 and perfMax from -1000 to 1, so the range never becomes empty.
  if (perfMin > 0)
    perfMin = 0;
  if (perfMin >= perfMax)
    perfMax = perfMin + 1;
  // The map is stored at the scale of the slice acquired last.
  globalScale = 1;
  // With a positive slice delay the last acquired slice has the longest delay and so the largest
  // factor. Scaling the range by it leaves room for the other slices.
  if (!notQuantified)
    globalScale = getQScaleFact(reversedSliceOrder ? 0 : sliceCount - 1);
}

// Interpolates the labels to the times of the controls and returns the sum of the differences,
// which the caller divides by the count. Times count dynamics: with the label first, pairs 0, 1, 3
// have labels at 0, 2, 6 and controls at 1, 3, 7. The arrays run from 1 to n, and one control lies
// just outside the label times.
float TASLUnit::TimeLagCorrectedSubtr(bool labelFirst, double *label, double *control, double *divisor,
                                      const int *pairs, int n) {
  const double t0 = labelFirst ? 0 : 1, u0 = labelFirst ? 1 : 0;
  float total = 0;
  auto difference = [&](int k, double y) {
    double d = control[k] - y;
    if (divisor)
      d /= divisor[k] > 0 ? divisor[k] : 1.0;
    return d;
  };
  if (n < 2) {
    // Nothing to interpolate between: plain subtraction.
    for (int k = 1; k <= n; ++k)
      total += static_cast<float>(difference(k, label[k]));
    return total;
  }
  // Called per pixel, so the buffers are kept per thread instead of being allocated each time.
  thread_local std::vector<double> x, y2;
  x.resize(static_cast<size_t>(n) + 1);
  y2.resize(x.size());
  for (int k = 1; k <= n; ++k)
    x[static_cast<size_t>(k)] = t0 + 2.0 * pairs[k];
  // The end slopes follow the first and last label intervals: labels 100 and 104 at times 0 and 2
  // give a slope of 2.
  const double slope1 = (label[2] - label[1]) / (x[2] - x[1]);
  const double slopeN =
      (label[n] - label[n - 1]) / (x[static_cast<size_t>(n)] - x[static_cast<size_t>(n) - 1]);
  MathUtils::spline(x.data(), label, n, slope1, slopeN, y2.data());
  for (int k = 1; k <= n; ++k) {
    double y = 0;
    MathUtils::splint(x.data(), label, y2.data(), n, u0 + 2.0 * pairs[k], &y);
    total += static_cast<float>(difference(k, y));
  }
  return total;
}

void TASLUnit::eliminateOutliers() {
  const ASLAttrib *a = ASLAttrib::GetInstance();
  outlierFraction = a->OutlHighCutoff / 100.0f;
  float *v = perfVol->getPxPtr();
  // A cutoff of 98 percent gives 0.98 and clips; 100 or more leaves high values alone. perfMax
  // becomes the limit found, so the display range shrinks along with the values.
  const bool clipHigh = outlierFraction < 1;
  if (clipHigh)
    perfMax = MathUtils::eliminateOutlayers(v, static_cast<unsigned>(totalPixels), outlierFraction);
  if (a->fSetNegToZero)
    perfMin = 0;
  for (int i = 0; i < totalPixels; ++i) {
    if (clipHigh && v[i] > perfMax)
      v[i] = perfMax;
    if (a->fSetNegToZero && v[i] < perfMin && v[i] != 0)
      v[i] = perfMin;
  }
}

// Most parameters were copied by Initiate, but moScale and pcasl are read from the settings at
// each call. They must not change between Execute and the slice output, or the slice factors no
// longer fit globalScale.
float TASLUnit::getQScaleFact(int k) const {
  QuantParams p;
  p.PLD = PLD;
  p.LD = LD;
  p.sliceTimeDelay = sliceTimeDelay;
  p.T1Blood = T1Blood;
  p.partCoeff = partCoeff;
  p.labelEff = labelEff;
  p.moTR = moTR;
  p.T1Ref = T1Ref;
  p.moScale = ASLAttrib::GetInstance()->fMoScaleFact;
  p.fixedMo = fixedMo;
  p.T1Correction = T1Correction;
  p.pcasl = ASLAttrib::GetInstance()->fIsPCASL;
  p.reversedSliceOrder = reversedSliceOrder;
  p.sliceCount = sliceCount;
  return QScaleFact(p, k);
}

float TASLUnit::QScaleFact(const QuantParams &p, int k) {
  // Slice k of a reversed order was acquired at position count - 1 - k.
  int kk = k;
  if (p.sliceTimeDelay > 0 && p.reversedSliceOrder)
    kk = p.sliceCount - 1 - k;
  // Times are in milliseconds. Slice 0 of 5 in reversed order has position 4, so a PLD of 1800 and
  // a slice delay of 40 give 1960. Without pcasl the labelling duration is added as well.
  double t = p.PLD + kk * static_cast<double>(p.sliceTimeDelay);
  const double f = p.fixedMo ? 6000.0 : 6000.0 * p.partCoeff;
  if (!p.pcasl)
    t += p.LD;
  const float g = static_cast<float>(std::exp(t / p.T1Blood));
  const double h = std::exp(-p.LD / static_cast<double>(p.T1Blood));
  // M0 measured with a short repetition time has not fully recovered, which makes the quotient too
  // large; m reduces it. A moTR of twice T1Ref gives 1 - exp(-2), about 0.86.
  float m = 1;
  if (p.T1Correction)
    m = static_cast<float>(1.0 - std::exp(-p.moTR / static_cast<double>(p.T1Ref)));
  const float numerator = static_cast<float>(f * g * m);
  const double denominator = p.pcasl ? 2.0 * p.labelEff * (p.T1Blood / 1000.0) * static_cast<float>(1.0 - h)
                                     : 2.0 * p.labelEff * p.LD / 1000.0;
  return static_cast<float>(numerator / denominator) / p.moScale;
}

void TASLUnit::FinishSliceImage(nImage *image, int pixelsPerSlice, int smallest, int largest, float range,
                                float d) {
  image->imageMax = static_cast<int16_t>(largest);
  image->imageMin = static_cast<int16_t>(smallest);
  short upper = 0, lower = 0;
  // A constant slice has no histogram spread, so both limits stay 0 and the next step opens the
  // window to 0..1. The width is thus at least 1.
  if (smallest < largest)
    MathUtils::findImgHistLimits(image->pixels.get(), static_cast<unsigned>(pixelsPerSlice), upper, lower,
                                 0.98f, true);
  if (upper <= lower)
    upper = static_cast<short>(lower + 1);
  SetImageWindow(image, lower, upper, range, d);
}

void TASLUnit::SetImageWindow(nImage *image, int lower, int upper, float range, float d) {
  image->windowMin = static_cast<short>(lower);
  image->windowMax = static_cast<short>(upper);
  image->setNumberOfDecimalDigits(range);
  const int widthW = upper - lower;
  // Integer halves round down: limits 10 and 21 give width 11 and centre 15.
  const int centre = lower + widthW / 2;
  if (ImagePar *par = image->GetImageParameters()) {
    par->windowWidth = widthW;
    par->windowCenter = centre;
  }
  image->windowWidth = image->defaultWindowWidth = widthW;
  image->windowLevel = image->defaultWindowLevel = centre;
  // The inverse of the factor used for storing, so stored value times pixelScale gives the map
  // value again.
  image->pixelScale = 1.0f / d;
}

// Needs the volume and ranges from doImSubtrAndAvg. Each call adds the slice's positive values to
// the statistics, so a slice requested twice counts twice.
void TASLUnit::getASLSlicePixels(nImage *image, int k) {
  const ASLAttrib *a = ASLAttrib::GetInstance();
  const float h = notQuantified ? 1.0f : getQScaleFact(k);
  const float lo = globalScale * perfMin, hi = globalScale * perfMax;
  // One factor for all slices keeps their stored values comparable. With SclMax 4000 and a range
  // of 0 to 100, d is 40 and a value of 60 is stored as 2400.
  const float d = lo < hi ? GeneralSettings::GetInstance()->SclMax / (hi - lo) : 1.0f;
  const float *perf = perfVol->getSlice(k);
  int16_t *out = image->pixels.get();
  int smallest = 1000, largest = -1000;
  float sliceSum = 0;
  int sliceCountPos = 0;
  for (int i = 0; i < pixelsPerSlice; ++i) {
    const float v = perf[i] * h;
    out[i] = Stored(static_cast<double>(d) * v);
    smallest = std::min<int>(smallest, out[i]);
    largest = std::max<int>(largest, out[i]);
    // Background zeros and negative values are left out, so they do not pull the mean down.
    if (v > 0) {
      sum += v;
      sumSq += static_cast<double>(v) * v;
      ++count;
      sliceSum += v;
      ++sliceCountPos;
    }
  }
  // Rescales the slice so that its positive mean becomes fGlobalCBF: a target of 50 and a mean of
  // 40 turn 60 into 75. A slice without positive values uses a mean of 1 and ends up all 0. The
  // run statistics keep the values from before this step.
  if (a->CBFNormType == 3 && a->fSliceWiseNorm) {
    float sliceMean = sliceSum == 0 ? 1.0f : sliceSum;
    if (sliceCountPos != 0)
      sliceMean /= sliceCountPos;
    const float u = a->fGlobalCBF / sliceMean;
    // The pixels are written afresh, so the extremes of the first pass no longer apply.
    smallest = 1000;
    largest = -1000;
    for (int i = 0; i < pixelsPerSlice; ++i) {
      out[i] = Stored(static_cast<double>(d) * std::max(0.0f, u * h * perf[i]));
      smallest = std::min<int>(smallest, out[i]);
      largest = std::max<int>(largest, out[i]);
    }
  }
  finishSliceImage(image, smallest, largest, hi - lo, d);
}

void TASLUnit::getAvgSlicePixels(nImage *image, int k) {
  // Puts 0 at the bottom of the range. This changes the member, but later calls find it already
  // done and use the same d. If no pixel was counted, avgMax is still -1000 and d falls back to 1.
  if (avgMin > 0)
    avgMin = 0;
  const float d = avgMax > avgMin ? GeneralSettings::GetInstance()->SclMax / (avgMax - avgMin) : 1.0f;
  const float *avg = avgVol->getSlice(k);
  int16_t *out = image->pixels.get();
  int smallest = 1000, largest = -1000;
  for (int i = 0; i < pixelsPerSlice; ++i) {
    out[i] = Stored(static_cast<double>(d) * avg[i]);
    smallest = std::min<int>(smallest, out[i]);
    largest = std::max<int>(largest, out[i]);
  }
  finishSliceImage(image, smallest, largest, 1.0f, d);
}
