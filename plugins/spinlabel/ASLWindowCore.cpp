/*
 * Computes a cerebral blood flow map from label/control image pairs, using settings held in c that
 * the user can change between runs. Initiate loads the settings, sizes and noise threshold and
 * pairs the images; doImSubtrAndAvg then fills perfVol and its display range, which updateASLImg
 * turns into an 8-bit preview and getSlicePixels into 16-bit images. The M0 divisor is a fixed
 * value, a control image or a separate M0 series that dropMo resamples into moVol. Pairing,
 * scaling and quantification come from TASLUnit's static helpers. Initiate has to run before any
 * computing method, and doImSubtrAndAvg again after a setting changes.
 */
#include "plugins/spinlabel/ASLWindowCore.h"

#include "mapcalc/ArithmAttrib.h"
#include "modloader/HostWindows.h"
#include "modloader/VLMHostInterface.h"
#include "parameters/ASLAttrib.h"
#include "parameters/GeneralSettings.h"
#include "pixstore/ImagePar.h"
#include "pixstore/TImageVolume.h"
#include "pixstore/TPixelVol.h"
#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "platform/rtl/SysUtils.h"
#include "plugins/spinlabel/CSFClusterUnit.h"
#include "utilities/MessageSink.h"
#include "utilities/math/MathUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace {

// Compared with the answer to the yes/no question in Initiate; any other answer leaves the scaling
// switch as it was.
constexpr int kYes = 6;

void Message(const std::string &text) { showGeneralMessage(itInformation, dtOK, "ASL Analysis", text); }

using Kernel = TASLUnit::Kernel;

int16_t Stored(double v) { return TASLUnit::Stored(v); }

// Null when there is no domain, no active image list or an empty one, so callers test a single
// pointer.
nImage *FirstImage(WinDomainInterface *d) {
  ImageList *list = d ? d->getActiveImageArray() : nullptr;
  return list && list->Count() > 0 ? list->getItem(0) : nullptr;
}

} // namespace

// Stores the two pointers only; the volumes and lists that the computing methods dereference are
// created in Initiate. The host may be null, which averageMoDomain handles.
ASLWindowCore::ASLWindowCore(WinDomainInterface *domain_, VLMHostInterface *host_)
    : domain(domain_), host(host_) {}

ASLWindowCore::~ASLWindowCore() = default;

// The list stays owned by this object, and a pointer from an earlier call is no longer valid after
// the next one. Entries are matched against pair indices counted from 0 in doImSubtrAndAvg.
std::list<int> *ASLWindowCore::newOutlierPairs() {
  outliers = std::make_unique<std::list<int>>();
  return outliers.get();
}

// Resets the state for the current series. The order matters: the sizes, the slice order, the
// label order and the noise threshold must all be set before setTagCntlImgPtrs pairs the images
// and averages the controls.
void ASLWindowCore::Initiate() {
  ASLAttrib *a = ASLAttrib::GetInstance();
  sliceCount = domain->getSliceCount();
  // An odd trailing dynamic is dropped: 61 dynamics give 30 pairs.
  pairCount = domain->getDynScanCount() / 2;
  // Without a current image all sizes become 0, so the pixel loops have nothing to visit.
  nImage *current = domain->getCurrentImage();
  width = current ? current->width : 0;
  height = current ? current->height : 0;
  pixelsPerSlice = current ? current->pixelCount : 0;
  totalPixels = pixelsPerSlice * sliceCount;
  perfVol = std::make_unique<TPixelVol>(width, height, sliceCount);
  moVol.reset();
  avgCtrlVol.reset();
  timeSeries.clear();
  c.slicesConsecutive = domain->getSeqSlices();
  const ImagePar *par = current ? current->GetImageParameters() : nullptr;
  isDicom = par && par->fileType == FT_DICOM;
  labelList = std::make_unique<ImageList>();
  controlList = std::make_unique<ImageList>();
  c.smoothMo = a->fSmoothMo;
  c.TR = a->fTR;
  c.highCutoff = a->fOutlierHigh;
  c.lowCutoff = a->fOutlierLow;
  c.PLD = a->fPLD;
  c.LD = a->fLD;
  c.showNoise = a->fShowNoiseThreshold;
  c.T1Blood = a->fT1Blood;
  c.labelEff = a->fLabelEff;
  c.lambda = a->fWTPartCoeff;
  c.sliceDelay = a->fSTD;
  c.moScale = a->fMoScaleFact;
  setNoiseLevelRange();
  c.splitMoCo = a->fSplitMoCo;
  c.moTR = a->fMoTR;
  c.T1Ref = a->fMoT1ref;
  c.moValue = a->fMoValue;
  c.initMoCo = a->fInitMoCo;
  isPhilips = isSiemens = moLoaded = showCSF = false;
  fixedMo = true;
  reversedSliceOrder = domain->getImageGeometry_isAxial_H_F_slice_order();
  // For a series that is not DICOM or names no manufacturer, c.labelFirst keeps the value it had
  // before.
  if (isDicom && par->manufacturer) {
    const std::string maker = plat::LowerCase(*par->manufacturer);
    isPhilips = maker.find("philips") != std::string::npos;
    isSiemens = maker.find("siemens") != std::string::npos;
    // "Control-Label" for Philips, "Label-Control" for Siemens; another
    // maker leaves both unchecked, which reads as control first.
    c.labelFirst = isSiemens && !isPhilips;
  }
  // The question is asked only for a Philips series while the switch is off. A yes changes the
  // shared GeneralSettings, not just this window.
  if (isPhilips && !GeneralSettings::GetInstance()->UsePhilipsDicomPixScale &&
      showGeneralMessage(
          itWarning, dtYesNo, "Warning",
          "You are loading a Philips-generated Dicom dataset\nbut Philips-specific image scaling "
          "is not set.\nDo you want to activate Philips-specific Dicom scaling?") == kYes)
    GeneralSettings::GetInstance()->UsePhilipsDicomPixScale = true;
  // Comes last because it reads the sizes, c.slicesConsecutive, c.labelFirst and noiseThreshold
  // set above.
  setTagCntlImgPtrs();
}

// Checks that time rises between dynamics 0, 2 and 4, which hold the same kind of image in an
// alternating series, then takes the repetition time from the first image. A failed time check
// only warns; the repetition time is still read.
void ASLWindowCore::getSeqPar() {
  ImageList *dyn = domain->getDynScanSortImageArray();
  nImage *d0 = dyn && dyn->Count() > 0 ? dyn->getItem(0) : nullptr;
  if (!d0)
    return;
  // A series of four dynamics has no dynamic 4: only the first interval.
  float d1 = 1, d2 = 1;
  // The intervals start at 1, so a series too short to measure one passes the check.
  if (dyn->Count() > 2)
    d1 = dyn->getItem(2)->GetDeltaImTime(d0);
  if (dyn->Count() > 4)
    d2 = dyn->getItem(4)->GetDeltaImTime(dyn->getItem(2));
  if (d1 <= 0 || d2 <= 0)
    Message("Unable to extract dynamic image information.\nPlease make sure that images are sorted\nin "
            "ascending temporal order and re-load if necessary");
  const ImagePar *par = d0->GetImageParameters();
  if (par && par->repetitionTime > 0) {
    // c.TR has to be set before getSliceTimeDelay, which derives the delay from it.
    c.TR = c.moTR = par->repetitionTime;
    getSliceTimeDelay();
  } else {
    Message("Unable to extract valid repetition time from Dicom header.\nDefault values used");
  }
}

// Spreads the time left in one repetition after labelling and delay evenly over the slices. With
// TR 4000, LD 1800, PLD 1500 and 20 slices this is 700 / 20 = 35. A negative remainder warns and
// gives 0, as does a series without slices (that one silently).
void ASLWindowCore::getSliceTimeDelay() {
  float delay = sliceCount > 0 ? (c.TR - (c.LD + c.PLD)) / sliceCount : 0;
  if (delay < 0) {
    Message("Unable to determined slice time delay.\nPlease specify manually");
    delay = 0;
  }
  c.sliceDelay = delay;
}

void ASLWindowCore::setNoiseLevelRange() {
  TImageVolume volume(domain, nullptr, false);
  int low = 0, high = 0;
  volume.FindNoiseRange(low, high, -1, false);
  // nominalNoise keeps the measured level as the base for setNoisePercent, while noiseThreshold is
  // the value the computations use.
  noiseThreshold = nominalNoise = low;
  noiseHigh = high;
}

// Always scales the measured level, so repeated calls do not compound: with a nominal 40, 150
// gives 60 and a following 50 gives 20. Fractions are cut off. The perfusion volume follows at the
// next doImSubtrAndAvg.
void ASLWindowCore::setNoisePercent(int percent) {
  noiseThreshold = static_cast<int>(nominalNoise * static_cast<double>(percent) / 100.0);
}

// Writes the edited values back to the shared attributes, from which Initiate reads them for the
// next series. smoothMo, moScale, splitMoCo and initMoCo are read there but not written here.
void ASLWindowCore::UpdateAttrib() const {
  ASLAttrib *a = ASLAttrib::GetInstance();
  a->fOutlierHigh = c.highCutoff;
  a->fOutlierLow = c.lowCutoff;
  a->fPLD = c.PLD;
  a->fLD = c.LD;
  a->fShowNoiseThreshold = c.showNoise;
  a->fT1Blood = c.T1Blood;
  a->fLabelEff = c.labelEff;
  a->fWTPartCoeff = c.lambda;
  a->fSTD = c.sliceDelay;
  a->fTR = c.TR;
  a->fMoTR = c.moTR;
  a->fMoT1ref = c.T1Ref;
  a->fMoValue = c.moValue;
}

// Items count from 1; any other item keeps the current value, such as one typed in by hand.
void ASLWindowCore::setT1BloodPreset(int item) {
  if (item == 1)
    c.T1Blood = 1650;
  else if (item == 2)
    c.T1Blood = 1350;
}

void ASLWindowCore::setT1RefPreset(int item) {
  static const float presets[] = {4163, 1445, 791, 4282, 1006, 639};
  // Item 4 picks presets[3], 4282; an item outside 1 to 6 changes nothing.
  if (item >= 1 && item <= 6)
    c.T1Ref = presets[item - 1];
}

// Touches only the working settings; ASLAttrib keeps its values until UpdateAttrib. The labelling
// efficiency depends on c.pCASL, so the labelling type must be chosen first.
void ASLWindowCore::resetDefaults() {
  const ASLAttrib *a = ASLAttrib::GetInstance();
  c.PLD = a->DefPLD;
  c.LD = a->DefLD;
  c.T1Blood = a->DefT1Blood;
  c.labelEff = c.pCASL ? a->DefLabelEffPCASL : a->DefLabelEffPASL;
  c.lambda = a->DefPartCoeff;
}

std::string ASLWindowCore::LDCaption(bool pCASL) {
  return pCASL ? "Labelling Duration (ms):" : "Inversion Time (TI1)(ms):";
}

// Index 0 means a divisor per pixel, any other index one fixed value. The CSF marking is shown
// only for a fixed value with an M0 series loaded.
void ASLWindowCore::setMoEstimation(int index) {
  c.moEstimation = index;
  fixedMo = index != 0;
  showCSF = fixedMo && moLoaded;
}

// ---- Computation

void ASLWindowCore::setTagCntlImgPtrs() {
  // Cleared first, so a series that fails the checks below leaves both lists empty;
  // doImSubtrAndAvg and setAvgCtrlImg then see that there is nothing to pair.
  labelList->Clear();
  controlList->Clear();
  // A series left split holds fewer images than its layout says; one whose
  // images differ in size would be read past its smaller images.
  ImageList *source = domain->getAllImageArray();
  // With 30 pairs and 20 slices the list must hold at least 1200 images.
  if (source && source->Count() >= 2 * pairCount * sliceCount &&
      TASLUnit::PairedSizesAgree(*source, sliceCount, pairCount, pixelsPerSlice))
    TASLUnit::PairImages(*source, sliceCount, pairCount, c.slicesConsecutive, c.labelFirst, *labelList,
                         *controlList);
  // Runs on every pairing because the average depends on which images count as controls.
  setAvgCtrlImg();
}

void ASLWindowCore::setAvgCtrlImg() {
  avgCtrlVol = std::make_unique<TPixelVol>(width, height, sliceCount);
  // Passes zero pairs when the pairing failed, since controlList is then empty.
  TASLUnit::AverageControls(*controlList, labelList->Count() ? pairCount : 0, noiseThreshold, *avgCtrlVol);
}

// Fills perfVol with the mean control-minus-label difference per pixel, divided by the chosen M0.
// Values stay unscaled here: the quantification factor differs per slice and is applied when a
// slice is shown or exported.
void ASLWindowCore::doImSubtrAndAvg() {
  perfVol->reset();
  // A series whose images could not be paired has nothing to compute.
  if (labelList->Count() < sliceCount * pairCount || controlList->Count() < sliceCount * pairCount) {
    // A range of 0 to 1 keeps the display factor finite for the empty volume.
    perfMin = 0;
    perfMax = 1;
    return;
  }
  const bool pixelMode = pixelwise();
  const bool timeLag = c.timeLagCorr, ignoreMo = c.ignoreMo, smooth = c.smooth, smoothMo = c.smoothMo;
  const bool moFromImage = c.moFromImage && moVol && pixelMode;
  const bool moFromControl = c.moFromControl && pixelMode;
  const bool divideFixed = fixedMo && !ignoreMo;
  const bool useAvg = c.useAvgControl;
  const float fixedValue = ignoreMo ? 1.0f : c.moValue;
  percent = moFromControl && c.normalization == 2;
  // No mL/100g/min scale applies to a percentage, to a map without M0, or to a fixed M0 of exactly
  // 1, which divides by nothing.
  notQuantified = percent || ignoreMo || (fixedMo && fixedValue == 1.0f);
  const bool exclude = outliers && !outliers->empty() && c.excludeOutliers;
  // True when each pair is divided by its own value before averaging. The averaged control is
  // instead divided into the finished mean further down.
  const bool pairDivisors = (moFromImage && !ignoreMo) || (moFromControl && !useAvg);

  // The work arrays are filled from index 1, hence the extra element; index 0 is unused.
  std::vector<double> labelW(static_cast<size_t>(pairCount) + 1), controlW(labelW.size()),
      divisorW(labelW.size());
  std::vector<int> pairW(labelW.size());
  Kernel kernel;
  if (smooth || smoothMo)
    kernel.k = MathUtils::MakeGaussKernel(1.0f, &kernel.size);
  // Inverted start values, so the first computed pixel within them replaces both. If no pixel is
  // computed, the steps after the loops turn them into 0 and 1.
  perfMax = -1000;
  perfMin = 1000;

  std::vector<int> kept;
  for (int j = 0; j < pairCount; ++j)
    if (!exclude || std::find(outliers->begin(), outliers->end(), j) == outliers->end())
      kept.push_back(j);
  const size_t nk = kept.size();
  std::vector<TASLUnit::Scaling> ls(nk), cs(nk);
  std::vector<int16_t *> lp(nk), cp(nk);
  // Without smoothing or interpolation the pairs are summed a whole slice
  // at a time, each pixel's pairs in the same order as one by one.
  const bool fast =
      !smooth && !timeLag && !smoothMo && !(moFromImage && !ignoreMo && moFromControl && !useAvg);
  std::vector<double> fastSum(fast ? static_cast<size_t>(pixelsPerSlice) : 0);

  for (int s = 0; s < sliceCount && pairCount > 0; ++s) {
    // The slice's first control image decides which pixels are computed, even if its pair is
    // excluded. The comparison uses stored values, before any scaling.
    const int16_t *ref = controlList->getItem(s * pairCount)->pixels.get();
    for (size_t q = 0; q < nk; ++q) {
      // Images lie pair after pair within a slice: with 30 pairs, pair 5 of slice 2 is at 2 * 30 +
      // 5 = 65.
      nImage *l = labelList->getItem(s * pairCount + kept[q]);
      nImage *ci = controlList->getItem(s * pairCount + kept[q]);
      ls[q] = TASLUnit::ScalingOf(l);
      cs[q] = TASLUnit::ScalingOf(ci);
      lp[q] = l->pixels.get();
      cp[q] = ci->pixels.get();
    }
    float *perf = perfVol->getSlice(s);
    float *mo = moVol ? moVol->getSlice(s) : nullptr;
    float *avgCtrl = avgCtrlVol ? avgCtrlVol->getSlice(s) : nullptr;
    if (fast)
      SumPairs(fastSum, ls, cs, lp, cp, (moFromImage && !ignoreMo) ? mo : nullptr, moFromControl && !useAvg);
    for (int i = 0; i < pixelsPerSlice; ++i) {
      if (ref[i] < noiseThreshold)
        continue;
      double M = 1.0;
      if (moFromImage && !ignoreMo) {
        M = mo[i];
        // Smoothing reads the unsmoothed volume and writes to a local, so the result does not
        // depend on the order of the pixels.
        if (smoothMo) {
          float v = 0;
          MathUtils::Gauss2DSmoothF(mo, i, width, height, kernel.k, kernel.size, &v);
          M = v;
        }
      }
      double diffSum = 0;
      int counted = 0;
      if (fast) {
        diffSum = fastSum[static_cast<size_t>(i)];
        // Zero when every pair is excluded; the counted test below then skips the pixel.
        counted = static_cast<int>(nk);
      }
      for (size_t q = 0; q < nk && !fast; ++q) {
        double L = lp[q][i], C = cp[q][i];
        if (smooth) {
          float v = 0;
          MathUtils::Gauss2DSmooth(lp[q], i, width, height, kernel.k, kernel.size, &v);
          L = v;
          MathUtils::Gauss2DSmooth(cp[q], i, width, height, kernel.k, kernel.size, &v);
          C = v;
        }
        double J = C;
        // Only the divisor is smoothed here; the difference keeps the raw control. With c.smooth
        // on, C is already smoothed and J has taken it over.
        if (smoothMo && moFromControl && !smooth) {
          float v = 0;
          MathUtils::Gauss2DSmooth(cp[q], i, width, height, kernel.k, kernel.size, &v);
          J = v;
        }
        // Scaling follows smoothing because the smoothing works on the stored 16-bit pixels.
        L = ls[q](L);
        C = cs[q](C);
        J = cs[q](J);
        double d = C - L;
        if (moFromImage && !ignoreMo) {
          J = M;
          // A divisor of zero or less is replaced by 1, which leaves the difference undivided.
          d /= J > 0 ? J : 1.0;
        }
        if (moFromControl && !useAvg)
          d /= J > 0 ? J : 1.0;
        // Interpolation needs the whole series of a pixel, so the samples are only collected here,
        // undivided and with their divisors, and summed after the loop.
        if (timeLag) {
          labelW[static_cast<size_t>(counted) + 1] = L;
          controlW[static_cast<size_t>(counted) + 1] = C;
          divisorW[static_cast<size_t>(counted) + 1] = J;
          pairW[static_cast<size_t>(counted) + 1] = kept[q];
        } else {
          diffSum += d;
        }
        ++counted;
      }
      if (counted == 0)
        continue;
      if (timeLag)
        diffSum =
            TASLUnit::TimeLagCorrectedSubtr(c.labelFirst, labelW.data(), controlW.data(),
                                            pairDivisors ? divisorW.data() : nullptr, pairW.data(), counted);
      double D = diffSum / counted;
      if (moFromControl && useAvg) {
        double E = avgCtrl[i];
        if (smoothMo) {
          float v = 0;
          MathUtils::Gauss2DSmoothF(avgCtrl, i, width, height, kernel.k, kernel.size, &v);
          E = v;
        }
        const double F = D / (E > 0 ? E : 1.0);
        // A ratio above 0.1 is set to zero, as is a pixel without control signal. A mean
        // difference of 8 over a control of 1000 gives 0.008 and stays; over 40 it gives 0.2 and
        // becomes 0.
        D = (E == 0 || F > 0.1) ? 0 : F;
      }
      if (divideFixed)
        D /= fixedValue;
      if (percent)
        D *= 100;
      perf[i] = static_cast<float>(D);
      perfMax = std::max(perfMax, perf[i]);
      perfMin = std::min(perfMin, perf[i]);
    }
  }
  // Runs before perfMin is lowered to 0, so the cutoffs work on the range actually found. It is
  // skipped when there is no range to trim.
  if (perfMin < perfMax)
    eliminateOutliers();
  if (perfMin > 0)
    perfMin = 0;
  // Ensures a range that is not empty: for untouched start values 1000 and -1000, perfMin has just
  // become 0 and perfMax becomes 1.
  if (perfMin >= perfMax)
    perfMax = perfMin + 1;
  globalScale = 1;
  // One scale for the whole volume, taken from the slice at the end of the slice order, so
  // getSlicePixels can store every slice with the same factor.
  if (!notQuantified)
    globalScale = getQScaleFact(reversedSliceOrder ? 0 : sliceCount - 1);
}

// Adds the differences of one slice, pair by pair, into sum, whose size sets the number of pixels.
// Pixels below the noise threshold are summed too; the caller skips them. A given mo takes
// precedence over byControl as the divisor.
void ASLWindowCore::SumPairs(std::vector<double> &sum, const std::vector<TASLUnit::Scaling> &ls,
                             const std::vector<TASLUnit::Scaling> &cs, const std::vector<int16_t *> &lp,
                             const std::vector<int16_t *> &cp, const float *mo, bool byControl) {
  std::fill(sum.begin(), sum.end(), 0.0);
  const size_t n = sum.size();
  double *out = sum.data();
  for (size_t q = 0; q < lp.size(); ++q) {
    const int16_t *l = lp[q], *k = cp[q];
    const TASLUnit::Scaling &lsq = ls[q], &csq = cs[q];
    // Without vendor scaling each value needs one multiplication, so the three loops below avoid
    // testing the scaling kind for every pixel.
    if (!lsq.vendor && !csq.vendor) {
      const double fl = lsq.factor, fc = csq.factor;
      if (mo) {
        for (size_t i = 0; i < n; ++i) {
          const double J = mo[i];
          out[i] += (k[i] * fc - l[i] * fl) / (J > 0 ? J : 1.0);
        }
      } else if (byControl) {
        for (size_t i = 0; i < n; ++i) {
          const double C = k[i] * fc;
          out[i] += (C - l[i] * fl) / (C > 0 ? C : 1.0);
        }
      } else {
        for (size_t i = 0; i < n; ++i)
          out[i] += k[i] * fc - l[i] * fl;
      }
      continue;
    }
    // Taken when either image of the pair uses vendor scaling; Scaling then chooses the formula
    // for each value.
    for (size_t i = 0; i < n; ++i) {
      const double C = csq(k[i]);
      double d = C - lsq(l[i]);
      const double J = mo ? mo[i] : C;
      if (mo || byControl)
        d /= J > 0 ? J : 1.0;
      out[i] += d;
    }
  }
}

// Returns the value at a given fraction of the positive values. The elements of work are reordered
// but not changed, so the same copy serves both cutoffs.
float ASLWindowCore::CutoffValue(std::vector<float> &work, unsigned nonPositive, float frac) {
  const long n = static_cast<long>(work.size());
  if (n == 0)
    return 0.0f;
  if (frac >= 100.0f)
    frac = 0.999f;
  // The ranks of MathUtils::eliminateOutlayers' sorted copy (from 1).
  const long i = static_cast<long>(nonPositive) + 1;
  // For 1000 values, 600 of them not positive, and a fraction of 0.99, i is 601 and p is 601 + 396
  // = 997, the 997th smallest value.
  long p = i + static_cast<long>(std::floor((n - i + 1) * static_cast<double>(frac) + 0.5));
  if (p >= n)
    p = n - 1;
  // A single value makes n - 1 zero, which is no valid rank.
  if (p < 1)
    p = 1;
  // Only the element at this position needs to be in its sorted place, which is cheaper than a
  // full sort.
  std::nth_element(work.begin(), work.begin() + (p - 1), work.end());
  return work[static_cast<size_t>(p - 1)];
}

// Turns the percent cutoffs into values and clamps the volume to them. A high cutoff of 100 or a
// low one of 0 leaves that end of the range as it was found.
void ASLWindowCore::eliminateOutliers() {
  const float high = c.highCutoff / 100.0f, low = c.lowCutoff / 100.0f;
  float *v = perfVol->getPxPtr();
  // One copy and a selection per cutoff instead of a sort each: the recompute
  // runs on every control change.
  if (high < 1 || low > 0) {
    std::vector<float> work(v, v + totalPixels);
    // Counted once for both cutoffs, as the selection does not alter the values. Written as a
    // negation, the test also counts NaN.
    const unsigned nonPositive =
        static_cast<unsigned>(std::count_if(work.begin(), work.end(), [](float x) { return !(x > 0.0f); }));
    if (high < 1)
      perfMax = CutoffValue(work, nonPositive, high);
    if (low > 0)
      perfMin = CutoffValue(work, nonPositive, low);
  }
  for (int i = 0; i < totalPixels; ++i) {
    // Outliers are moved to the limits, not removed. Exact zeros are not raised to perfMin, since
    // zero also stands for pixels that were not computed.
    if (v[i] > perfMax)
      v[i] = perfMax;
    else if (v[i] < perfMin && v[i] != 0)
      v[i] = perfMin;
  }
}

// Hands the window's current settings to the same formula TASLUnit uses, so a change takes effect
// without recomputing perfVol.
float ASLWindowCore::getQScaleFact(int slice) const {
  TASLUnit::QuantParams p;
  p.PLD = c.PLD;
  p.LD = c.LD;
  p.sliceTimeDelay = c.sliceDelay;
  p.T1Blood = c.T1Blood;
  p.partCoeff = c.lambda;
  p.labelEff = c.labelEff;
  p.moTR = c.moTR;
  p.T1Ref = c.T1Ref;
  p.moScale = c.moScale;
  p.fixedMo = fixedMo;
  p.T1Correction = c.correctT1;
  p.pcasl = c.pCASL;
  p.reversedSliceOrder = reversedSliceOrder;
  p.sliceCount = sliceCount;
  return TASLUnit::QScaleFact(p, slice);
}

// Builds the 8-bit preview and its caption. A slice outside the volume returns a black image with
// no text.
ASLPreview ASLWindowCore::updateASLImg(int slice) {
  ASLPreview out;
  out.width = width;
  out.height = height;
  out.pixels.assign(static_cast<size_t>(pixelsPerSlice), 0);
  if (slice < 0 || slice >= sliceCount)
    return out;
  ImageList *perSlice = domain ? domain->getSliceSortImageArray() : nullptr;
  const nImage *ref = perSlice && slice < perSlice->Count() ? perSlice->getItem(slice) : nullptr;
  if (perfMin >= perfMax)
    perfMax = perfMin + 1;
  // Maps the range to 0 to 254, leaving 255 for marked noise. With a range of 0 to 127 the factor
  // is 2 and a value of 50 becomes 100.
  const float factor = 254.0f / (perfMax - perfMin);
  const float q = notQuantified ? 1.0f : getQScaleFact(slice);
  const float *perf = perfVol->getSlice(slice);
  double sum = 0;
  int count = 0;
  for (int i = 0; i < pixelsPerSlice; ++i) {
    const float v = perf[i];
    // The mean covers positive values only and is taken before the noise marking, which changes
    // just the displayed pixel.
    if (v > 0) {
      sum += v;
      ++count;
    }
    int p = static_cast<int>(std::floor((v - perfMin) * factor + 0.5f));
    if (c.showNoise && ref && ref->pixels[i] < noiseThreshold)
      p = 255;
    out.pixels[static_cast<size_t>(i)] = static_cast<uint8_t>(std::clamp(p, 0, 255));
  }
  const double mean = count ? sum / count : 0.0;
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", q * mean);
  out.mean = text;
  // percent is tested first because it also sets notQuantified.
  out.units = percent ? "[% cntl-label diff]" : notQuantified ? "[arb. units]" : "[mL/100g/min]";
  return out;
}

// Writes a slice as 16-bit pixels. The slice's own scale h gives the physical value, while d comes
// from the range of the whole volume, so equal stored values mean the same flow in every slice.
void ASLWindowCore::getSlicePixels(nImage *image, int k) {
  const float h = notQuantified ? 1.0f : getQScaleFact(k);
  const float lo = globalScale * perfMin, hi = globalScale * perfMax;
  // With perfMin 0, perfMax 0.01 and a globalScale of 10000, hi - lo is 100 and d is SclMax / 100.
  // An empty range stores the values unscaled.
  const float d = lo < hi ? GeneralSettings::GetInstance()->SclMax / (hi - lo) : 1.0f;
  const float *perf = perfVol->getSlice(k);
  int16_t *out = image->pixels.get();
  int smallest = 1000, largest = -1000;
  for (int i = 0; i < pixelsPerSlice; ++i) {
    out[i] = Stored(static_cast<double>(d) * perf[i] * h);
    smallest = std::min<int>(smallest, out[i]);
    largest = std::max<int>(largest, out[i]);
  }
  TASLUnit::FinishSliceImage(image, pixelsPerSlice, smallest, largest, hi - lo, d);
}

void ASLWindowCore::getOutlierSpec() {
  // The threshold is an int but is passed on as a short; clamping makes 40000 become 32767 instead
  // of wrapping to a negative number.
  pairStats =
      PairStatistics(pairCount, sliceCount, pixelsPerSlice,
                     static_cast<short>(std::clamp(noiseThreshold, -32768, 32767)), *labelList, *controlList);
}

// Keeps the difference of each pair, excluded ones too, without dividing by M0. Both lists must
// hold a full pairing. Pixels below the noise threshold stay 0 and do not enter the range.
void ASLWindowCore::makeImSubtrTimeSeries() {
  timeSeries.assign(static_cast<size_t>(pixelsPerSlice) * pairCount * sliceCount, 0.0f);
  const bool smooth = c.smooth;
  tsMax = -1000;
  tsMin = 1000;
  for (int s = 0; s < sliceCount && pairCount > 0; ++s) {
    const int16_t *ref = controlList->getItem(s * pairCount)->pixels.get();
    for (int q = 0; q < pairCount; ++q) {
      nImage *l = labelList->getItem(s * pairCount + q);
      nImage *ci = controlList->getItem(s * pairCount + q);
      const TASLUnit::Scaling lsc = TASLUnit::ScalingOf(l), csc = TASLUnit::ScalingOf(ci);
      // All slices of one pair lie together: with 4096 pixels and 20 slices, pair 3 of slice 2
      // starts at 2 * 4096 + 3 * 81920 = 253952.
      float *out =
          timeSeries.data() + static_cast<size_t>(s) * pixelsPerSlice + static_cast<size_t>(q) * totalPixels;
      for (int i = 0; i < pixelsPerSlice; ++i) {
        if (ref[i] < noiseThreshold)
          continue;
        double L = l->pixels[i], C = ci->pixels[i];
        if (smooth) {
          float m = 0;
          MathUtils::FastSmooth(l->pixels.get(), static_cast<unsigned>(i),
                                static_cast<unsigned>(pixelsPerSlice), width, &m);
          L = m;
          MathUtils::FastSmooth(ci->pixels.get(), static_cast<unsigned>(i),
                                static_cast<unsigned>(pixelsPerSlice), width, &m);
          C = m;
        }
        const float v = static_cast<float>(csc(C) - lsc(L));
        out[i] = v;
        tsMax = std::max(tsMax, v);
        tsMin = std::min(tsMin, v);
      }
    }
  }
  // One factor for all slices and pairs keeps the images comparable over time; a flat series gets
  // 1.
  tsFactor = tsMax > tsMin ? GeneralSettings::GetInstance()->SclMax / (tsMax - tsMin) : 1.0f;
}

// Does nothing until makeImSubtrTimeSeries has run, and Initiate empties the series again. The
// slice s and pair q count from 0 and must lie within the series.
void ASLWindowCore::getTimeSlicePixels(nImage *image, int s, int q) {
  if (timeSeries.empty())
    return;
  const float *in =
      timeSeries.data() + static_cast<size_t>(s) * pixelsPerSlice + static_cast<size_t>(q) * totalPixels;
  int16_t *out = image->pixels.get();
  int largest = -1000, smallest = 1000;
  for (int i = 0; i < pixelsPerSlice; ++i) {
    out[i] = Stored(static_cast<double>(tsFactor) * in[i]);
    largest = std::max<int>(largest, out[i]);
    smallest = std::min<int>(smallest, out[i]);
  }
  image->imageMax = static_cast<int16_t>(largest);
  image->imageMin = static_cast<int16_t>(smallest);
  // The window ends at 90 percent of the largest stored value, so 1000 gives 900. A flat image
  // uses its value plus one.
  const int high = static_cast<int>(0.9 * (largest > smallest ? largest : smallest + 1));
  TASLUnit::SetImageWindow(image, 0, high, (largest - smallest) / tsFactor, tsFactor);
}

// ---- The M0 reference

bool ASLWindowCore::averageMoDomain(WinDomainInterface *&mo) {
  // On success mo is redirected to the window holding the averaged series; on failure it keeps the
  // original. Without a host no result window can be found, so the call ends in the message.
  ArithmAttrib *arithm = ArithmAttrib::GetInstance();
  arithm->imArithmType = 3; // "Average"
  // The average runs over blocks of this many images: one block per slice.
  arithm->blockSize = mo->getDynScanCount();
  // Taken before the arithmetic, so that a window absent from this list must have been opened by
  // it.
  const std::vector<WinDomainInterface *> before =
      host ? HostWindows(*host) : std::vector<WinDomainInterface *>();
  mo->doImageArithmetics(static_cast<ParMapType>(4));
  // The average is the result window the arithmetic opened, not one an
  // earlier run left behind.
  for (WinDomainInterface *d : host ? HostWindows(*host) : std::vector<WinDomainInterface *>())
    if (std::find(before.begin(), before.end(), d) == before.end() && d->isDerivedWin() &&
        d->getSeriesDescription() == "Image Arithmetics map") {
      mo = d;
      return true;
    }
  Message("Unable to extract average Mo image series");
  return false;
}

// Takes a series as the M0 reference, averaging its dynamics first if it has several, and chooses
// how it is used. moLoaded turns true only at the end, so an early return leaves no M0 marked as
// loaded.
bool ASLWindowCore::dropMo(WinDomainInterface *mo) {
  moLoaded = false;
  if (!mo || !domain)
    return false;
  if (mo->isMultiDim() && !averageMoDomain(mo))
    return false;
  // The ASL window is brought into slice order with its selector locked; coregistrationEnded
  // unlocks it.
  if (domain->getSelectedItemText() != "Slice") {
    domain->scrollComboChange(0u);
    domain->scrollAndUpdate(0, true);
    domain->setSelectedItem(1);
    domain->scrollComboChange(1u);
    domain->setScrollComboEnabled(false);
    domain->scrollAndUpdate(domain->getImageCount() / 2, true);
  }
  if (!domain->getActiveImageArray() || !mo->getActiveImageArray())
    return false;
  // Must be set before resampleMoToASL, which throws without it; moThumbnail and findCSFCluster
  // look the series up here too.
  domain->setCookie("MoImageDomain", mo);
  moDomain = mo;
  nImage *first = FirstImage(mo);
  if (first) {
    const ImagePar *par = first->GetImageParameters();
    if (par && par->fileType == FT_DICOM && par->repetitionTime > 0)
      c.moTR = par->repetitionTime;
    moWidth = first->width;
    moHeight = first->height;
  }
  moImageCount = mo->getActiveImageArray()->Count();
  // Only the number of images is compared. A match selects division by the M0 image pixel by
  // pixel; otherwise a fixed value is used and the pixelwise choice falls back to the control
  // images.
  if (moImageCount == sliceCount) {
    c.moFromImageEnabled = c.moFromImage = true;
    c.moFromControl = false;
    c.moEstimation = 0;
    fixedMo = false;
    showCSF = false;
  } else {
    Message("ASL and Mo series have different geometry.\nPixel-wise correction may be inaccurate.");
    c.moEstimation = 1;
    c.moFromImage = c.moFromImageEnabled = false;
    c.moFromControl = true;
    fixedMo = true;
  }
  // The order is fixed: resampling sets moMax, the threshold is 80 percent of it, and the mean
  // needs both. With a moMax of 2000, values above 1600 count as CSF.
  resampleMoToASL();
  csfThreshold = 0.8f * moMax;
  updateMeanCSF();
  moLoaded = true;
  showCSF = fixedMo;
  return true;
}

// Brings the M0 series onto the grid of the ASL slices, so that moVol and perfVol share their
// pixel index.
void ASLWindowCore::resampleMoToASL() {
  auto *mo = static_cast<WinDomainInterface *>(domain->getCookie("MoImageDomain"));
  if (!mo)
    throw std::runtime_error("Unablle to acces Mo Image domain");
  moVol = std::make_unique<TPixelVol>(width, height, sliceCount);
  moVol->maxValue = 0;
  domain->resampleToRefDomain(mo, moVol.get(), 2, nullptr);
  // The largest resampled value, whether or not the resampling records it.
  const float *v = moVol->getPxPtr();
  float largest = moVol->volSize() ? *std::max_element(v, v + moVol->volSize()) : 0.0f;
  moMax = std::max(largest, moVol->maxValue);
}

// Returns an empty vector when there is no M0 volume, no such slice or no M0 series to show.
std::vector<uint8_t> ASLWindowCore::moThumbnail(int m) const {
  std::vector<uint8_t> out;
  if (!moVol || m < 0 || m >= moVol->zDim() || !domain)
    return out;
  auto *mo = static_cast<WinDomainInterface *>(domain->getCookie("MoImageDomain"));
  if (!mo || !mo->getActiveImageArray())
    return out;
  const float *v = moVol->getPxPtr() + static_cast<size_t>(m) * moVol->sliceSize();
  const int n = moVol->sliceSize();
  float lo = 10000, hi = 0;
  for (int i = 0; i < n; ++i) {
    lo = std::min(lo, v[i]);
    hi = std::max(hi, v[i]);
  }
  // The range is that of this slice alone, so brightness cannot be compared between thumbnails.
  // From 0 to 2540 the factor is 0.1 and 1270 becomes 127; 255 is left for marked CSF.
  const float factor = lo < hi ? 254.0f / (hi - lo) : 1.0f;
  out.resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    int p = static_cast<int>(std::floor((v[i] - lo) * factor + 0.5f));
    if (showCSF && v[i] > csfThreshold)
      p = 255;
    out[static_cast<size_t>(i)] = static_cast<uint8_t>(std::clamp(p, 0, 255));
  }
  return out;
}

// Averages the voxels strictly above csfThreshold, 0 if there are none, and makes the result the
// fixed M0 value.
void ASLWindowCore::updateMeanCSF() {
  meanCSF = 0;
  if (moVol) {
    double sum = 0;
    int n = 0;
    const float *v = moVol->getPxPtr();
    for (int i = 0; i < moVol->volSize(); ++i)
      if (v[i] > csfThreshold) {
        sum += v[i];
        ++n;
      }
    meanCSF = n ? static_cast<float>(sum / n) : 0.0f;
  }
  c.moValue = meanCSF;
}

void ASLWindowCore::findCSFCluster() {
  auto *mo = static_cast<WinDomainInterface *>(domain->getCookie("MoImageDomain"));
  if (!mo || !moVol)
    return;
  TImageVolume volume(mo, nullptr, false);
  int low = 0, high = 0;
  volume.FindNoiseRange(low, high, -1, false);
  nImage *first = FirstImage(mo);
  // The noise level is found in stored units; scaling converts it to a physical value before it is
  // passed on with moVol.
  const float noise = first ? static_cast<float>(TASLUnit::ScalingOf(first)(low)) : static_cast<float>(low);
  // The trailing parentheses start every entry as false. The unit writes into this array and is
  // destroyed before the mask is read.
  std::unique_ptr<bool[]> mask(new bool[static_cast<size_t>(moVol->volSize())]());
  { TCSFClusterUnit unit(mo, moVol->getPxPtr(), mask.get(), noise, c.clusterCount); }
  float smallest = 100000;
  double sum = 0;
  int n = 0;
  const float *v = moVol->getPxPtr();
  for (int i = 0; i < moVol->volSize(); ++i)
    if (mask[static_cast<size_t>(i)]) {
      smallest = std::min(smallest, v[i]);
      sum += v[i];
      ++n;
    }
  // The threshold becomes the smallest value in the cluster, so the thumbnail marks every voxel
  // above it, also outside the cluster. With an empty mask it stays at 100000 and the mean is 0.
  csfThreshold = smallest;
  meanCSF = n ? static_cast<float>(sum / n) : 0.0f;
  c.moValue = meanCSF;
}

// Returns true only for a registration this window was waiting for. Clearing coregPending first
// makes a repeated notification return false.
bool ASLWindowCore::coregistrationEnded(int aspect, bool interCoregRunning) {
  if (!interCoregRunning || !coregPending)
    return false;
  coregPending = false;
  domain->setScrollComboEnabled(true);
  c.slicesConsecutive = domain->getSeqSlices();
  // Pairs the images again from the domain's current lists and slice order, which also rebuilds
  // the averaged control. The perfusion volume is not recomputed here.
  setTagCntlImgPtrs();
  // For this aspect M0 is resampled again; csfThreshold is kept, so the new mean uses the
  // threshold already chosen.
  if (aspect == 35) {
    resampleMoToASL();
    updateMeanCSF();
  }
  return true;
}
