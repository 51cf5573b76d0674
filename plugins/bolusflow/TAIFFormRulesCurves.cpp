// The perfusion window's curves: drawing with temporal smoothing, the mean
// and region curves with their plausibility, the range lines and their
// editing, baseline detection and the noise threshold.

#include "plugins/bolusflow/TAIFFormRules.h"

#include "plugins/bolusflow/ResidueFunction.h"

#include "mapcalc/ArithmAttrib.h"
#include "parameters/GeneralAttrib.h"
#include "parameters/PerfusionAttrib.h"
#include "pixstore/TImageVolume.h"
#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "utilities/MessageSink.h"
#include "utilities/math/MathUtils.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

void Warn(const std::string &text) { showGeneralMessage(itWarning, dtOK, "Perfusion Module", text); }
void Inform(const std::string &text) { showGeneralMessage(itInformation, dtOK, "Perfusion Module", text); }

// Mean of the pixels of `image` where `mask` is set; 0 when none qualifies.
float MaskedMean(const nImage &image, const std::vector<unsigned char> &mask, size_t count) {
  // The count argument is an early exit and not the divisor: the mean divides by the pixels
  // actually summed, because an image smaller than the mask covers just part of it.
  if (!image.pixels || count == 0)
    return 0.0f;
  const size_t n = std::min(mask.size(), static_cast<size_t>(std::max(0, image.pixelCount)));
  const int16_t *px = image.pixels.get();
  // The 16-bit pixels are summed in 64 bits so that a large image cannot overflow the total;
  // pixelScale is applied once, after the division.
  int64_t sum = 0;
  size_t used = 0;
  for (size_t p = 0; p < n; ++p)
    if (mask[p]) {
      sum += px[p];
      ++used;
    }
  return used ? static_cast<float>(static_cast<double>(sum) / used * image.pixelScale) : 0.0f;
}

} // namespace

// Smoothing touches a copy that goes to the chart, while the caller's vector keeps the measured
// values. UpdateTmpSmoothFact depends on this: it redraws the stored curves with a new factor
// without filtering them twice.
void TAIFFormRules::updateCurve(const std::vector<float> &values, int series, bool smooth) {
  const bool rangeMode = fPreBolusMode || fLastImageMode;
  if (rangeMode) {
    chart[kLeftLine].points.clear();
    chart[kRightLine].points.clear();
  }
  AIFChartSeries &target = chart[static_cast<size_t>(series)];
  target.points.clear();
  const int n = static_cast<int>(values.size());
  std::vector<float> drawn(values);
  if (smooth && fTempSmoothFactor > 0 && n > 0) {
    // The filter works on one-based arrays, so the values move up one slot: three values occupy
    // copy[1] to copy[3] and copy[0] is padding.
    std::vector<float> copy(static_cast<size_t>(n) + 1, 0.0f);
    std::copy(values.begin(), values.end(), copy.begin() + 1);
    MathUtils::LowPassFilter1D(copy.data(), n, fTempSmoothFactor);
    std::copy(copy.begin() + 1, copy.end(), drawn.begin());
  }
  for (int i = 0; i < n; ++i)
    target.points.push_back({TimeOf(i), drawn[static_cast<size_t>(i)]});
  Changed(series);
  // The range lines follow the new points because their height is taken from the axis or from the
  // drawn curves.
  if (rangeMode)
    setupRangeLines();
  // The tissue curve's gamma fit would no longer match after a redraw, so it is fitted again;
  // passing false keeps a failed fit silent.
  if (series == kCurve && fGammaShown)
    doGammaFit(false);
}

// Each range line is two points at the same time, one at the bottom and one at the top of the left
// axis. The old lines are emptied and reported as changed before the axis is read, so their former
// height does not feed into the new one.
void TAIFFormRules::setupRangeLines() {
  chart[kLeftLine].points.clear();
  chart[kRightLine].points.clear();
  Changed(kLeftLine);
  Changed(kRightLine);
  // The span stays 0 to 1 when there is neither a view nor a drawn point.
  double lo = 0, hi = 1;
  if (view) {
    view->leftAxisRange(lo, hi);
  } else {
    // Without a chart the axis spans the drawn curves.
    bool any = false;
    for (int s = kCurve; s <= kGamma; ++s)
      for (const AIFChartPoint &pt : chart[static_cast<size_t>(s)].points) {
        lo = any ? std::min(lo, pt.y) : pt.y;
        hi = any ? std::max(hi, pt.y) : pt.y;
        any = true;
      }
  }
  chart[kLeftLine].visible = leftLineVisible;
  chart[kRightLine].visible = rightLineVisible;
  chart[kLeftLine].points = {{TimeOf(leftLine), lo}, {TimeOf(leftLine), hi}};
  chart[kRightLine].points = {{TimeOf(rightLine), lo}, {TimeOf(rightLine), hi}};
  Changed(kLeftLine);
  Changed(kRightLine);
}

// The mask comes from the first raw image, pixels at or above fNoiseThreshold, and is applied
// unchanged to every converted image, so all points of the curve average the same pixel positions.
// Baseline statistics and the peak are then taken from the unsmoothed means.
void TAIFFormRules::updateMeanSICurve(bool warn) {
  try {
    // Dropping the region curve first makes later smoothing changes redraw the mean curve, since
    // UpdateTmpSmoothFact prefers a region curve while one is shown.
    fRoiCurveShown = false;
    fRoiCurve.clear();
    if (!fConvDomain) {
      if (fSourceDomain)
        fPlugin->updateDynPerfSeries(fSourceDomain);
      // A new converted series has drawn its mean curve already.
      return;
    }
    fConvSeries = fConvDomain->getActiveImageArray();
    if (!fConvSeries || !fSeries || fSeries->Count() == 0)
      return;
    const nImage &raw = *fSeries->First();
    std::vector<unsigned char> mask(static_cast<size_t>(std::max(0, raw.pixelCount)), 0);
    size_t count = 0;
    if (raw.pixels)
      for (size_t p = 0; p < mask.size(); ++p)
        if (raw.pixels[p] >= fNoiseThreshold) {
          mask[p] = 1;
          ++count;
        }
    const int n = fConvSeries->Count();
    fMeanCurve.assign(static_cast<size_t>(n), 0.0f);
    for (int i = 0; i < n; ++i)
      fMeanCurve[static_cast<size_t>(i)] = MaskedMean(*fConvSeries->getItem(i), mask, count);
    double sum = 0, sumsq = 0;
    int N = 0;
    // Both baseline ends are inclusive, and indices outside the series are skipped, so N can be
    // smaller than the configured range. With N at 0 the previous fBaseMean and fBaseSD remain.
    for (int i = fBaseFirst; i <= fBaseLast && i < n; ++i) {
      if (i < 0)
        continue;
      sum += fMeanCurve[static_cast<size_t>(i)];
      sumsq += static_cast<double>(fMeanCurve[static_cast<size_t>(i)]) * fMeanCurve[static_cast<size_t>(i)];
      ++N;
    }
    if (N > 0) {
      fBaseMean = static_cast<float>(sum / N);
      // This is the variance over N, not N - 1: means 10, 12 and 14 give (440 - 432) / 3 = 2.67
      // and an SD of 1.63. Rounding can push it slightly below zero; such a value is passed on
      // without a square root, avoiding NaN, and the test for fBaseSD <= 0 below catches it.
      const double variance = (sumsq - sum * sum / N) / N;
      fBaseSD = static_cast<float>(variance > 0 ? std::sqrt(variance) : variance);
    }
    fPeak = 0;
    // The image right after the baseline is left out of the peak search: with fBaseLast 5 the
    // first candidate is image 7. fPeak stays 0 if no candidate is positive.
    for (int i = fBaseLast + 2; i < n; ++i)
      if (fMeanCurve[static_cast<size_t>(i)] > fPeak) {
        fPeak = fMeanCurve[static_cast<size_t>(i)];
        fPeakIndex = i;
      }
    updateCurve(fMeanCurve, kCurve, fTempSmooth);
    if (warn) {
      bool plausible;
      // Fewer than four baseline images, or no spread, give no usable SD, so the peak must exceed
      // the baseline mean by 20 percent. Otherwise the mean must lie below three SDs, as a
      // converted baseline should be near zero, and the peak above the mean plus two SDs. Mean 2
      // with SD 1 needs a peak over 4; mean 5 with SD 1 fails whatever the peak.
      if (N < 4 || fBaseSD <= 0)
        plausible = fPeak > 1.2f * fBaseMean;
      else if (fBaseMean >= 3 * fBaseSD)
        plausible = false;
      else
        plausible = fPeak > fBaseMean + 2 * fBaseSD;
      if (!plausible)
        Warn("The mean dynamic curve has negative peak or non-zero baseline.\nMake sure the correct signal "
             "conversion and baseline range are used");
    }
    Controls();
  } catch (const std::exception &e) {
    Warn(e.what());
  }
}

// Each point is the first statistic of that image's current region, or 0 for an image without one.
// The curve has to be redrawn before the residue is found, because the residue is computed from
// the chart series, including the gamma fit that updateCurve refreshes.
void TAIFFormRules::updateRoiCurve() {
  if (!fConvSeries)
    return;
  fRoiCurveShown = true;
  const int n = fConvSeries->Count();
  fRoiCurve.assign(static_cast<size_t>(n), 0.0f);
  for (int i = 0; i < n; ++i) {
    const nImage *image = fConvSeries->getItem(i);
    fRoiCurve[static_cast<size_t>(i)] = image->currentRoi ? image->currentRoi->stats[0] : 0.0f;
  }
  updateCurve(fRoiCurve, kCurve, fTempSmooth);
  if (fResidueShown && fResidueForm) {
    fResidueForm->findResidue(SeriesValues(fGammaShown ? kGamma : kCurve));
    if (view)
      view->residueChanged();
  }
  Controls();
}

// Finds the bolus arrival on the raw series and returns the index of the last baseline image. The
// curve starts at fBaseFirst, which the caller must set beforehand, and the result is that start
// plus an offset r.
int TAIFFormRules::findBaseline() {
  const int images = fSeries ? fSeries->Count() : 0;
  const int n = images - fBaseFirst;
  int r = 0;
  if (n > 0 && fSeries->First()->pixels) {
    const nImage &first = *fSeries->First();
    std::vector<unsigned char> mask(static_cast<size_t>(std::max(0, first.pixelCount)), 0);
    size_t count = 0;
    for (size_t p = 0; p < mask.size(); ++p)
      if (first.pixels[p] >= fNoiseThreshold) {
        mask[p] = 1;
        ++count;
      }
    // One-based again for the MathUtils calls: v[j + 1] holds the mean of image fBaseFirst + j.
    std::vector<float> v(static_cast<size_t>(n) + 1, 0.0f);
    for (int j = 0; j < n; ++j) {
      const nImage &image = *fSeries->getItem(fBaseFirst + j);
      // Raw grey values: the pixel scale does not take part.
      float mean = 0;
      if (image.pixels && count) {
        int64_t sum = 0;
        size_t used = 0;
        const size_t m = std::min(mask.size(), static_cast<size_t>(std::max(0, image.pixelCount)));
        for (size_t p = 0; p < m; ++p)
          if (mask[p]) {
            sum += image.pixels[p];
            ++used;
          }
        mean = used ? static_cast<float>(static_cast<double>(sum) / used) : 0.0f;
      }
      v[static_cast<size_t>(j) + 1] = mean;
    }
    float best = -1000.0f;
    int k = 1;
    for (int i = 1; i <= n; ++i) {
      // The absolute distance from the first value finds the bolus whether the signal rises or
      // drops. The first entry has distance 0, so a flat curve leaves k at 1, and the strict
      // comparison keeps the earliest of equal extremes.
      const float d = std::fabs(v[1] - v[static_cast<size_t>(i)]);
      if (d > best) {
        best = d;
        k = i;
      }
    }
    // A curve that never leaves its first value has no bolus to look before.
    if (k - 1 >= 1) {
      // Each gradient pass amplifies noise, so each is preceded by a low-pass pass. The peaks are
      // then searched in the twice-derived curve before the extreme, where the signal bends away
      // from the baseline.
      MathUtils::LowPassFilter1D(v.data(), n, 50);
      MathUtils::Grad(v.data(), n, false);
      MathUtils::LowPassFilter1D(v.data(), n, 20);
      MathUtils::Grad(v.data(), n, false);
      float p1 = 0, p2 = 0;
      int i1 = 0, i2 = 0;
      MathUtils::FindPeaks(v.data(), k - 1, p1, p2, i1, i2);
      // The earlier peak marks the arrival, and subtracting 1 turns its one-based position into an
      // offset: peaks at 6 and 9 give r = 5, so with fBaseFirst 1 the result is image 6.
      r = std::min(i1, i2) - 1;
    }
  }
  // Covers an empty series, a flat curve and a bend at the very first image alike. Automatic
  // detection is switched off and fBaseFirst itself is returned; AutoDetectBaselineClick widens
  // that by one image.
  if (r < 1) {
    Inform("Unable to determine baseline image range.\nDefault values used");
    fAutoBaseline = false;
    r = 0;
  }
  return fBaseFirst + r;
}

// Automatic detection needs a source domain with images; without one, or with autoDetect off, the
// limits come from the histogram of the first raw image. If that has no pixels either, the
// threshold keeps its value.
void TAIFFormRules::setNoiseRange(bool autoDetect) {
  nImage *first = fSeries && fSeries->Count() ? fSeries->First() : nullptr;
  if (autoDetect && fSourceDomain && fSourceDomain->getActiveImageArray() &&
      fSourceDomain->getActiveImageArray()->Count() > 0) {
    TImageVolume volume(fSourceDomain, nullptr, true);
    int lower = 0, upper = 0;
    volume.FindNoiseRange(lower, upper, fSourceDomain->isMultiDim() ? -1 : 0, fIsCT);
    fNoiseThreshold = lower;
    fNoiseMax = upper;
    if (fIsCT) {
      fNoiseThreshold = -1;
      if (fNoiseMax < 0)
        fNoiseMax = volume.GetMax(true);
    }
  } else if (first && first->pixels && first->pixelCount > 0) {
    short high = 0, low = 0;
    MathUtils::findImgHistLimits(first->pixels.get(), static_cast<unsigned>(first->pixelCount), high, low,
                                 0.9f, true);
    fNoiseMax = high;
    // Outside CT the threshold is a third of the upper histogram limit, so a limit of 900 gives
    // 300.
    fNoiseThreshold = fIsCT ? -1 : high / 3;
  }
  if (fNoiseMax <= 0)
    fNoiseMax = 500;
}

// The redrawn AIF is stored again as the measured AIF, so smoothing changes the stored AIF as well
// as its display.
void TAIFFormRules::UpdateTmpSmoothFact(bool smooth) {
  if (!fAIFCurve.empty()) {
    updateCurve(fAIFCurve, kAIF, smooth);
    StoreMeasuredAIF(SeriesValues(kAIF));
  }
  if (fRoiCurveShown && !fRoiCurve.empty())
    updateCurve(fRoiCurve, kCurve, smooth);
  else if (!fMeanCurve.empty())
    updateCurve(fMeanCurve, kCurve, smooth);
}

void TAIFFormRules::AutoDetectNoiseLevelClick(bool on) {
  fAutoNoise = on;
  if (!fShown)
    return;
  setNoiseRange(fAutoNoise);
  Controls();
}

void TAIFFormRules::ShowNoiseLevelClick(bool on, int sliderPosition) {
  fApplyNoise = on;
  fNoiseThreshold = sliderPosition;
  if (fSourceDomain) {
    fSourceDomain->setShowNoiseLevel(on);
    fSourceDomain->setNoiseLevel(fNoiseThreshold);
    fSourceDomain->cmUpdateNoiseLevel();
  }
  ArithmAttrib::GetInstance()->NoiseLevel = fNoiseThreshold;
  if (fShown)
    updateMeanSICurve(false);
}

// Each move updates the threshold and the mean curve; the costlier rebuild of the converted series
// waits for the end of the drag.
void TAIFFormRules::NoiseSliderMoved(int position, bool endOfDrag) {
  fNoiseThreshold = position;
  if (fSourceDomain) {
    fSourceDomain->setNoiseLevel(fNoiseThreshold);
    fSourceDomain->cmUpdateNoiseLevel();
  }
  ArithmAttrib::GetInstance()->NoiseLevel = fNoiseThreshold;
  if (!fShown)
    return;
  updateMeanSICurve(false);
  if (endOfDrag) {
    if (fDoSIConv)
      ArithmAttrib::GetInstance()->imSource = 1;
    Rebuild();
  }
}

// Before the window is shown just the flag is recorded. Switching off leaves fTempSmoothFactor
// alone, since updateCurve ignores it while smoothing is off.
void TAIFFormRules::TempSmoothClick(bool on, int sliderPosition) {
  if (!fShown) {
    fTempSmooth = on;
    return;
  }
  fTempSmooth = on;
  if (on)
    fTempSmoothFactor = sliderPosition;
  UpdateTmpSmoothFact(fTempSmooth);
}

void TAIFFormRules::TempSmoothSliderEnd(int position) {
  tempSmoothSlider = position;
  if (!fShown || !fTempSmooth)
    return;
  fTempSmoothFactor = position;
  UpdateTmpSmoothFact(true);
}

void TAIFFormRules::Rebuild() {
  if (fSourceDomain)
    fPlugin->updateDynPerfSeries(fSourceDomain);
  // Read again after the update, which may have left the domain with a different active array.
  if (fConvDomain)
    fConvSeries = fConvDomain->getActiveImageArray();
}

// The range is published to the shared GeneralAttrib before the rebuild, and nothing happens until
// initialisation is done, so filling the edits does not start rebuilds.
void TAIFFormRules::RangeChangedRebuild() {
  if (!fInitDone)
    return;
  GeneralAttrib &g = *GeneralAttrib::GetInstance();
  g.preBolusMin = fBaseFirst;
  g.preBolusMax = fBaseLast;
  Rebuild();
}

// Returns the corrected value for the edit to show. While a line is dragged the value passes
// through untouched, because the drag itself writes the edits. With the end at 5, typing 9 gives 8
// and then 4, so the start stays below the end.
int TAIFFormRules::PreBolusMinEditChange(int value) {
  if (!fShown || dragLine >= 0)
    return value;
  if (value > preBolusMaxEdit)
    value -= 1;
  value = std::clamp(value, 0, std::max(0, preBolusMaxEdit - 1));
  preBolusMinEdit = value;
  leftLine = fBaseFirst = value;
  setupRangeLines();
  RangeChangedRebuild();
  return value;
}

// With a start of 2 and a last image of 20, typing 1 gives 3 and typing 25 gives 19. The inner
// minimum keeps the lower clamp bound from exceeding the upper one, which std::clamp requires.
int TAIFFormRules::PreBolusMaxEditChange(int value) {
  if (!fShown || dragLine >= 0)
    return value;
  if (value < preBolusMinEdit)
    value += 1;
  if (value >= maxRangeEdit)
    value -= 1;
  // The end stays inside the analysed range whatever was typed.
  value = std::clamp(value, std::min(preBolusMinEdit + 1, maxRangeEdit - 1), std::max(0, maxRangeEdit - 1));
  preBolusMaxEdit = value;
  rightLine = fBaseLast = value;
  setupRangeLines();
  RangeChangedRebuild();
  return value;
}

int TAIFFormRules::MaxRangeEditChange(int value) {
  if (!fShown || dragLine >= 0)
    return value;
  if (value <= preBolusMaxEdit)
    value += 1;
  if (value >= fNumImages)
    value -= 1;
  // With 40 images and a baseline end of 10, typing 8 gives 11 and typing 50 gives 39. Unlike the
  // baseline edits, this one moves the line and fLastImage without a rebuild.
  value = std::clamp(value, std::min(preBolusMaxEdit + 1, fNumImages - 1), std::max(0, fNumImages - 1));
  maxRangeEdit = value;
  rightLine = fLastImage = value;
  setupRangeLines();
  return value;
}

void TAIFFormRules::AutoDetectBaselineClick(bool on) {
  if (!fShown) {
    fAutoBaseline = on;
    return;
  }
  if (on) {
    fAutoBaseline = true;
    // The start is set first because findBaseline measures from fBaseFirst.
    PreBolusMinEditChange(1);
    const int end = std::max(findBaseline(), fBaseFirst + 1);
    PreBolusMaxEditChange(end);
  } else {
    fAutoBaseline = false;
  }
  Controls();
}

// Line positions and visibility are set before the lines are drawn. The population AIF is
// recomputed on leaving a mode, not on switching between the two.
void TAIFFormRules::SetRangeMode(bool preBolus, bool lastImage) {
  closeResidue();
  const bool wasActive = fPreBolusMode || fLastImageMode;
  fPreBolusMode = preBolus;
  fLastImageMode = lastImage;
  if (preBolus) {
    leftLine = fBaseFirst;
    rightLine = fBaseLast;
    leftLineVisible = rightLineVisible = true;
  } else if (lastImage) {
    rightLine = fLastImage;
    leftLineVisible = false;
    rightLineVisible = true;
  } else {
    leftLineVisible = rightLineVisible = false;
  }
  setupRangeLines();
  if (wasActive && !preBolus && !lastImage)
    RecomputePopulationAIFIfNeeded();
  Controls();
}

void TAIFFormRules::PreBolusRangeButtonClick() { SetRangeMode(!fPreBolusMode, false); }

void TAIFFormRules::MaxRangeButtonClick() { SetRangeMode(false, !fLastImageMode); }

void TAIFFormRules::LeaveRangeMode() {
  if (fPreBolusMode || fLastImageMode)
    SetRangeMode(false, false);
}

void TAIFFormRules::RecomputePopulationAIFIfNeeded() {
  if (fDeconvolution && fAIFMode == 3 && !fMeasuredAIF->isEmpty())
    getPopulationAIF(chart[kAIF].visible);
}

// The right line wins where both are within reach, and hidden lines cannot be grabbed. The -1 for
// no hit is also the value dragLine has when idle.
int TAIFFormRules::LineUnder(double mouseX, double leftX, double rightX, double tolerance) const {
  if (rightLineVisible && std::fabs(mouseX - rightX) <= tolerance)
    return kRightLine;
  if (leftLineVisible && std::fabs(mouseX - leftX) <= tolerance)
    return kLeftLine;
  return -1;
}

void TAIFFormRules::BeginLineDrag(int line) { dragLine = line; }

void TAIFFormRules::LineDragMove(double t, double bottomMin, double bottomMax) {
  if (dragLine < 0 || fTempRes <= 0)
    return;
  if (dragLine == kLeftLine) {
    t = std::clamp(t, bottomMin, std::max(bottomMin, static_cast<double>(TimeOf(rightLine))));
    // Rounds to the nearest image: at 1.5 per image, t = 4.0 gives 2.67 and thus image 3.
    leftLine = static_cast<int>(std::floor(t / fTempRes + 0.5));
  } else {
    t = std::clamp(t, std::min(bottomMax, static_cast<double>(TimeOf(leftLine))), bottomMax);
    const int i = static_cast<int>(std::floor(t / fTempRes + 0.5));
    // A position outside the allowed range leaves the right line where it was: below fLastImage in
    // baseline mode, between fBaseLast and fNumImages in last-image mode.
    if ((fPreBolusMode && i < fLastImage) || (fLastImageMode && i > fBaseLast && i < fNumImages))
      rightLine = i;
  }
  if (fPreBolusMode) {
    preBolusMinEdit = fBaseFirst = leftLine;
    preBolusMaxEdit = fBaseLast = rightLine;
  } else if (fLastImageMode) {
    maxRangeEdit = fLastImage = rightLine;
  }
  // The lines span the left axis as it reads now.
  setupRangeLines();
  Controls();
}

void TAIFFormRules::EndLineDrag() {
  const int line = dragLine;
  // Cleared before the rebuild, so an exception there cannot leave the drag active and the edits
  // blocked.
  dragLine = -1;
  if (line >= 0 && fPreBolusMode) {
    try {
      GeneralAttrib &g = *GeneralAttrib::GetInstance();
      g.preBolusMin = fBaseFirst;
      g.preBolusMax = fBaseLast;
      Rebuild();
      RecomputePopulationAIFIfNeeded();
    } catch (const std::exception &e) {
      Warn(e.what());
    }
  }
}
