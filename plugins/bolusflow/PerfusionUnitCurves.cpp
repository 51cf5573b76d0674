// Signal to concentration, first-pass curve properties, the mean reference
// curves and the quality figures of a perfusion analysis.

#include "plugins/bolusflow/PerfusionUnit.h"

#include "parameters/PerfusionAttrib.h"
#include "parameters/TBatchAttrib.h"
#include "pixstore/nImage.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/FileReplace.h"
#include "utilities/math/MathUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace {

// A longitudinal-rate value; false when the pixel cannot be used.
bool SpoiledRate(double ratio, double A, double cosFA, double repTime, double R10, float &out) {
  // Inverts the saturation ratio for a longitudinal rate: W stands for exp(-repTime * rate), and
  // out is the change of that rate from R10, per second, with repTime in milliseconds. With the A
  // that convertRawCurve derives from the baseline T1, a ratio of 1 gives W = exp(-repTime / T1),
  // so the rate equals R10 and out is about 0.
  const double d = A - cosFA * ratio;
  if (d == 0)
    return false;
  const double W = (A - ratio) / d;
  // The negated comparison also catches a W that is not a number, so the logarithm below gets a
  // positive argument.
  if (!(W > 0))
    return false;
  const double l = std::log(W);
  if (l == 0)
    return false;
  const double c = -1000.0 * l / repTime - R10;
  // The accepted range runs from -1 to 100. Noise may push a value slightly below zero, but a
  // larger drop or a huge rise makes the caller give up the whole pixel.
  if (!std::isfinite(c) || c > 100 || c < -1)
    return false;
  out = static_cast<float>(c);
  return true;
}

// Same contract as SpoiledRate, for a signal that recovers as 1 - exp(-delayTime * rate). A is the
// baseline recovery, so a ratio of 1 leaves 1 - o = exp(-delayTime / T1) and the result is about
// 0.
bool SaturationRate(double ratio, double A, double delayTime, double R10, float &out) {
  const double o = A * ratio;
  // At full recovery the logarithm has no finite value. Such a sample becomes 0 and still counts
  // as usable, so one bright sample does not reject the pixel.
  if (o >= 1) {
    out = 0.0f;
    return true;
  }
  const double c = -1000.0 * std::log(1.0 - o) / delayTime - R10;
  if (!std::isfinite(c) || c > 100 || c < -1)
    return false;
  out = static_cast<float>(c);
  return true;
}

} // namespace

// Fills the member buffers signal and curve, with their smoothed and second-echo partners, for one
// pixel of the current slice. These buffers are shared, so the next call overwrites them and
// callers must consume the curve first. A null record converts without touching any stored
// baseline figures. Signals sit at index k + 1, while curves sit at padOffset + k + 1.
bool PerfusionUnit::convertRawCurve(int pixel, PerfModelParam *record) {
  const PerfusionAttrib &p = *PerfusionAttrib::GetInstance();
  std::fill(signal.begin(), signal.end(), 0.0f);
  std::fill(curve.begin(), curve.end(), 0.0f);
  for (auto *b :
       {&signalEcho2, &smoothSignal, &smoothSignalEcho2, &curveEcho2, &smoothCurve, &smoothCurveEcho2})
    std::fill(b->begin(), b->end(), 0.0f);
  const bool echo2 = currentSliceEcho2 != nullptr && !signalEcho2.empty();
  double sumSmooth = 0, sumSquares = 0;
  // The loop below indexes scanPixels and scanScales up to pointCount - 1, so a list of another
  // length goes through SetCurrentSlice first.
  if (static_cast<int>(scanPixels.size()) != pointCount)
    SetCurrentSlice(currentSliceIndex);
  for (int k = 0; k < pointCount; ++k) {
    const int16_t *pixels = scanPixels[k];
    float raw = static_cast<float>(pixels[pixel]);
    float smooth = raw;
    // The kernel yields a smoothed value even when spatialSmoothing is off. In that case only the
    // smooth buffers use it and the main curve keeps the raw pixel.
    if (gaussKernel) {
      MathUtils::Gauss2DSmooth(const_cast<int16_t *>(pixels), pixel, width, height, gaussKernel,
                               gaussKernelSize, &smooth);
      if (spatialSmoothing)
        raw = smooth;
    }
    // The scale is applied per time point, since images of one series may carry different pixel
    // scales. Ratios to the baseline would be distorted without it.
    signal[k + 1] = raw * scanScales[k];
    if (!smoothSignal.empty())
      smoothSignal[k + 1] = smooth * scanScales[k];
    if (echo2) {
      nImage *image2 = currentSliceEcho2->getItem(firstDynamic + k);
      float raw2 = static_cast<float>(image2->pixels[pixel]);
      float smooth2 = raw2;
      if (gaussKernel) {
        MathUtils::Gauss2DSmooth(image2->pixels.get(), pixel, width, height, gaussKernel, gaussKernelSize,
                                 &smooth2);
        if (spatialSmoothing)
          raw2 = smooth2;
      }
      signalEcho2[k + 1] = raw2 * image2->pixelScale;
      if (!smoothSignalEcho2.empty())
        smoothSignalEcho2[k + 1] = smooth2 * image2->pixelScale;
    }
  }
  // Filtering comes before the baseline means, so S0 and the samples divided by it have had the
  // same treatment.
  if (p.fDoTempSmooth)
    for (auto *b : {&signal, &signalEcho2, &smoothSignal, &smoothSignalEcho2})
      if (!b->empty())
        MathUtils::LowPassFilter1D(b->data(), pointCount, p.fLowPassFilterFact);

  // Sums samples 0 to baselineEnd inclusive. The result is a mean only while baselineCount equals
  // baselineEnd + 1.
  auto baselineMean = [&](const std::vector<float> &b) {
    double s = 0;
    for (int k = 0; k <= baselineEnd; ++k)
      s += b[k + 1];
    return s / baselineCount;
  };
  const double S0 = baselineMean(signal);
  // Absent buffers get a baseline of 1, which passes the positivity test below and keeps later
  // divisions defined.
  const double S02 = echo2 ? baselineMean(signalEcho2) : 1.0;
  const double S0s = smoothSignal.empty() ? 1.0 : baselineMean(smoothSignal);
  const double S0s2 = smoothSignalEcho2.empty() || !echo2 ? 1.0 : baselineMean(smoothSignalEcho2);
  const std::vector<float> &noiseSource = smoothSignal.empty() ? signal : smoothSignal;
  for (int k = 0; k <= baselineEnd; ++k) {
    sumSmooth += noiseSource[k + 1];
    sumSquares += static_cast<double>(noiseSource[k + 1]) * noiseSource[k + 1];
  }
  // Each baseline becomes a divisor, so a pixel with a zero, negative or undefined baseline is
  // refused. This also drops empty background.
  if (!(S0 > 0) || !(S02 > 0) || !(S0s > 0) || !(S0s2 > 0))
    return false;

  const int type = p.fSIConvType;
  double A = t1ConstA, cosFA = std::cos(flipAngle * M_PI / 180.0), R10 = 0;
  // Types 3 and 4 need a T1 before contrast. It comes from t1Baseline when fixed, otherwise from
  // the first overlay plane of the slice's first image, with fT1BaselineValue as the fallback.
  if (type == 3 || type == 4) {
    double T1 = t1Baseline;
    if (!p.fFixedT1Baseline) {
      nImage *first = currentSlice->First();
      if (first->overlays && !first->overlays->empty() && (*first->overlays)[0]->values) {
        const OverlayStruct &plane = *(*first->overlays)[0];
        T1 = plane.values[pixel] * plane.scale;
        // A map value under 50 is treated as no measurement. For instance, a stored 40 at scale 1
        // is replaced by fT1BaselineValue.
        if (T1 < 50)
          T1 = p.fT1BaselineValue;
      } else {
        T1 = p.fT1BaselineValue;
      }
    }
    if (!(T1 > 0))
      return false;
    if (type == 3) {
      const double E = std::exp(-repTime / T1);
      // A is set so that a signal ratio of 1 maps back to the baseline rate. SpoiledRate depends
      // on this exact form together with the same cosFA and repTime.
      A = (1 - E * cosFA) / (1 - E);
    } else {
      A = 1 - std::exp(-delayTime / T1);
    }
    R10 = 1000.0 / T1;
    // A repTime of 0 gives E = 1 and a zero divisor above, which ends here instead of spreading
    // through the curve.
    if (!std::isfinite(A))
      return false;
  }
  for (int k = 0; k < pointCount; ++k) {
    const double S = signal[k + 1];
    const double Ss = smoothSignal.empty() ? 0 : smoothSignal[k + 1];
    const double S2 = echo2 ? signalEcho2[k + 1] : 0;
    const double Ss2 = echo2 && !smoothSignalEcho2.empty() ? smoothSignalEcho2[k + 1] : 0;
    float c = 0, cs = 0, r = 0, rs = 0;
    switch (type) {
    case 0: {
      // Relaxation-rate change is -ln(S / S0) / TE, so a signal drop gives a positive value. With
      // S0 = 200, S = 100 and echoTime = 0.05 the result is 0.693 / 0.05, about 13.9.
      c = static_cast<float>(S / S0);
      if (c > 0)
        c = static_cast<float>(-std::log(c) / echoTime);
      cs = static_cast<float>(Ss / S0s);
      if (cs > 0)
        cs = static_cast<float>(-std::log(cs) / echoTime);
      if (echo2) {
        r = static_cast<float>(S2 / S02);
        if (r > 0)
          r = echoTime2 != 0 ? static_cast<float>(-std::log(r) / echoTime2) : 0.0f;
        rs = static_cast<float>(Ss2 / S0s2);
        if (rs > 0)
          rs = echoTime2 != 0 ? static_cast<float>(-std::log(rs) / echoTime2) : 0.0f;
      }
      break;
    }
    case 1:
      // Percent change from the baseline: S0 = 200 and S = 150 give -25.
      c = static_cast<float>((S - S0) * 100.0 / S0);
      cs = static_cast<float>((Ss - S0s) * 100.0 / S0s);
      break;
    case 2:
      c = static_cast<float>(S - S0);
      cs = static_cast<float>(Ss - S0s);
      break;
    case 3:
      if (!SpoiledRate(S / S0, A, cosFA, repTime, R10, c))
        return false;
      if (!smoothSignal.empty() && !SpoiledRate(Ss / S0s, A, cosFA, repTime, R10, cs))
        return false;
      break;
    case 4:
      if (!SaturationRate(S / S0, A, delayTime, R10, c))
        return false;
      if (!smoothSignal.empty() && A * Ss / S0s < 1 && !SaturationRate(Ss / S0s, A, delayTime, R10, cs))
        return false;
      break;
    default:
      c = static_cast<float>(S);
      cs = static_cast<float>(Ss);
      break;
    }
    // A value that is not a number (a zero echo time) makes the pixel unusable.
    if (!std::isfinite(c) || !std::isfinite(cs) || !std::isfinite(r) || !std::isfinite(rs))
      return false;
    const int at = padOffset + k + 1;
    curve[at] = c;
    if (!smoothCurve.empty())
      smoothCurve[at] = cs;
    if (!curveEcho2.empty())
      curveEcho2[at] = r;
    if (!smoothCurveEcho2.empty())
      smoothCurveEcho2[at] = rs;
  }
  if (record) {
    record->baselineSignal = static_cast<float>(S0);
    record->baselineSignalEcho2 = echo2 ? static_cast<float>(S02) : 0.0f;
    // Population variance, computed from the sums in one pass. Values 1, 2 and 3 give (14 - 36 /
    // 3) / 3, about 0.67. It describes the signal, while baselineSD describes the converted curve.
    if (qualityStats && baselineCount > 2)
      record->baselineVariance =
          static_cast<float>((sumSquares - sumSmooth * sumSmooth / baselineCount) / baselineCount);
  }
  return true;
}

// Gathers sums over the converted curve in one loop and leaves the figures to FinishFPCurveProps.
// convertRawCurve must have filled curve for the same pixel beforehand.
bool PerfusionUnit::getFPCurveProps(PerfModelParam &r) {
  FPCurveSums s;
  // The tail covers the last tailCount samples but does not start before sample 2. With 60 points
  // and a tailCount of 10 it is samples 50 to 59.
  const int tailStart = std::max(pointCount - tailCount, 2);
  const bool echo2 = !curveEcho2.empty();
  for (int k = 0; k < pointCount; ++k) {
    const double C = curve[padOffset + k + 1];
    const double C2 = echo2 ? curveEcho2[padOffset + k + 1] : 0.0;
    if (C < s.minimum) {
      s.minimum = C;
      s.minIndex = k;
    }
    if (k >= baselineEnd) {
      // Trapezoid weights: the two ends of the interval count half. Steps of dt are left out of
      // the area here and multiplied in by FinishFPCurveProps.
      const double w = (k == baselineEnd || k == lastIndex) ? 0.5 : 1.0;
      const int j = k - baselineEnd;
      s.area += w * C;
      s.moment += j * dt * w * C;
      s.squares += w * w * C * C;
      s.area2 += w * C2;
      if (C > s.peak) {
        s.peak = C;
        s.peakIndex = k;
      }
    }
    // Sample baselineEnd belongs to both ranges: it closes the baseline and opens the integral.
    if (k <= baselineEnd) {
      s.bSum += C;
      s.bSquares += C * C;
    }
    if (k >= tailStart)
      s.tail += C;
  }
  if (!FinishFPCurveProps(r, s))
    return false;
  if (autoAIF)
    setAIFfeatureSelection(r, s.peakIndex);
  return true;
}

bool PerfusionUnit::FinishFPCurveProps(PerfModelParam &r, const FPCurveSums &s) const {
  const PerfusionAttrib &p = *PerfusionAttrib::GetInstance();
  const double peak = s.peak, area = s.area;
  const int nb = baselineCount;
  // Sample variance with nb - 1, so baseline values 1, 2 and 3 give 1. Rounding can make a flat
  // baseline slightly negative, hence the sign test before the square root.
  const double variance = (s.bSquares - s.bSum * s.bSum / nb) / (nb > 1 ? nb - 1 : 1);
  const double sd = variance > 0 ? std::sqrt(variance) : variance;
  // Rejects an entirely flat curve, a dip ahead of the peak deeper than half the peak height, and
  // a peak lower than twice the baseline deviation. The last two look like noise or artefact, not
  // a bolus passage. A rejected pixel gets excluded = 1 and none of the figures below.
  if ((peak == 0 && area == 0) || (std::fabs(s.minimum) > 0.5 * peak && s.minIndex < s.peakIndex) ||
      2 * sd > peak) {
    r.excluded = 1;
    return false;
  }
  r.baselineSD = static_cast<float>(sd);
  // Time counts from baselineEnd, whose own sample is one dt. With baselineEnd 10, the peak at
  // sample 18 and dt 1.5, both times are 9 * 1.5 = 13.5.
  r.timeToPeak = r.arrivalTime = static_cast<float>((s.peakIndex + 1 - baselineEnd) * dt);
  r.volume = r.volumeUncorrected = r.volumeUnmasked = static_cast<float>(area * dt);
  // The moment sum already holds one dt from the time coordinate; this second one is the
  // integration step.
  r.firstMoment = static_cast<float>(s.moment * dt);
  r.volumeEcho2 = static_cast<float>(s.area2 * dt);
  r.tailAverage = tailCount > 0 ? static_cast<float>(s.tail / tailCount) : 0.0f;
  if (peak > 0)
    r.vessel = 1;
  // Either way flow times mtt gives the volume. The switch decides which is measured: the peak
  // height as flow, or the mean time from the first moment.
  if (p.MTTfromAUC) {
    r.flow = static_cast<float>(peak);
    r.mtt = r.volume > 0 && peak > 0 ? static_cast<float>(r.volume / peak) : 0.0f;
  } else {
    r.mtt = r.volume != 0 ? r.firstMoment / r.volume : 0.0f;
    r.flow = r.mtt > 0 ? r.volume / r.mtt : 0.0f;
  }
  r.curveVariance =
      pointCount > 1 ? static_cast<float>((s.squares - area * area / pointCount) / (pointCount - 1)) : 0;
  return true;
}

void PerfusionUnit::setAIFfeatureSelection(PerfModelParam &r, int peakSample) {
  const PerfusionAttrib &p = *PerfusionAttrib::GetInstance();
  // Pixels unfit as an arterial input lose inBrain: a peak ahead of the baseline end, no positive
  // area or moment, a negative tail, or a flow under three baseline deviations. FinishFPCurveProps
  // must have set those figures already.
  if (peakSample + 1 < baselineEnd || r.volume <= 0 || r.firstMoment <= 0 || r.tailAverage < 0 ||
      r.flow < 3 * r.baselineSD) {
    r.inBrain = 0;
    return;
  }
  if (p.useTd) {
    const int a = std::max(0, baselineEnd - 5);
    // The copy starts one element early because the arrays are one-based, so part[1] is sample a.
    // Starting five samples before baselineEnd gives BAT some baseline to work with, and the 5
    // subtracted below moves its answer back to baselineEnd.
    std::vector<float> part(curve.begin() + padOffset + a, curve.begin() + padOffset + pointCount + 1);
    const int b = MathUtils::BAT(part.data(), pointCount - a, 1);
    r.arrivalTime = (b - 5) * dt;
  }
  if (p.exclSpikes) {
    std::vector<float> l(curve.begin() + padOffset, curve.begin() + padOffset + pointCount + 1);
    // Works on a copy, since the filter writes in place and later steps still need curve. The root
    // of the summed squares grows with sharp jumps between neighbouring samples.
    MathUtils::Laplacian(l.data(), pointCount);
    double s = 0;
    for (int i = 1; i <= pointCount; ++i)
      s += static_cast<double>(l[i]) * l[i];
    r.roughness = static_cast<float>(std::sqrt(s));
  }
}

// First pass over the current slice. Groups of kLanes pixels go through PixelsInLanes when
// LanesApply allows it, and the loop below takes the remainder, or the whole slice otherwise.
void PerfusionUnit::getPerfusionParameters() {
  const size_t base = static_cast<size_t>(currentSliceIndex) * pixelsPerSlice;
  if (static_cast<int>(scanPixels.size()) != pointCount)
    SetCurrentSlice(currentSliceIndex);
  int i = 0;
  if (LanesApply()) {
    if (aifDeconvolution && haveAIF) {
      const int n = deconvLength;
      // U is transposed once per slice, as it is the same for all pixels. laneMatricesFinite ends
      // up false if a single entry of U or V is not finite.
      uColumns.assign(static_cast<size_t>(n + 1) * (n + 1), 0.0f);
      laneMatricesFinite = true;
      for (int j = 1; j <= n; ++j)
        for (int k = 1; k <= n; ++k) {
          uColumns[static_cast<size_t>(k) * (n + 1) + j] = aifMatrixU[j][k];
          laneMatricesFinite =
              laneMatricesFinite && std::isfinite(aifMatrixU[j][k]) && std::isfinite(aifMatrixV[j][k]);
        }
    }
    for (; i + kLanes <= pixelsPerSlice; i += kLanes) {
      for (int l = i; l < i + kLanes; ++l) {
        params[base + l].pixelIndex = l;
        params[base + l].slice = static_cast<int16_t>(currentSliceIndex);
      }
      PixelsInLanes(i);
    }
  }
  for (; i < pixelsPerSlice; ++i) {
    PerfModelParam &r = params[base + i];
    r.pixelIndex = i;
    r.slice = static_cast<int16_t>(currentSliceIndex);
    if (useNoiseThreshold && r.excluded)
      continue;
    try {
      // The order matters: conversion fills curve, the curve figures reject bad pixels, and the
      // gamma fit rewrites curve before deconvolution reads it. With secondPass set the last two
      // are skipped here; getCorrectedPerfParameters has its own calls to them.
      if (convertRawCurve(i, &r) && getFPCurveProps(r) && !secondPass) {
        if (gammaFit)
          doGammaFit(r, curve, true, nullptr);
        if (aifDeconvolution)
          doAIFDeconv(r);
      }
    } catch (const std::exception &) {
      // A fit that throws may have left half its results, so the record is cleared and only its
      // identity restored. One bad pixel does not stop the slice.
      r = PerfModelParam{};
      r.excluded = 0;
      r.pixelIndex = i;
      r.slice = static_cast<int16_t>(currentSliceIndex);
    }
  }
}

namespace {

// Writes values[1..n] with four decimals, two folder levels above the image, provided that folder
// exists. bAIF.txt gets a single line; other names get one value per line.
void WriteCurveFile(const std::string &imageFile, const std::string &name, const float *values, int n) {
  if (imageFile.empty())
    return;
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::path(imageFile).parent_path().parent_path();
  if (folder.empty() || !std::filesystem::is_directory(folder, ec))
    return;
  std::string out;
  char text[64];
  for (int i = 1; i <= n; ++i) {
    std::snprintf(text, sizeof text, "%.4f;", static_cast<double>(values[i]));
    out += text;
    out += name == "bAIF.txt" ? "" : "\n";
  }
  if (name == "bAIF.txt")
    out += "\n";
  // As before, a curve that cannot be written is not reported.
  (void)plat::ReplaceFileContents((folder / name).string(), out);
}

} // namespace

// Averages the curves of white and grey matter pixels over all slices and integrates the result.
// getWeisskoffLeakage and getLeakageCorrectedTimeCurve rely on both, so this must run before them.
// It overwrites the shared curve buffers and restores the current slice at the end.
void PerfusionUnit::getGlobalMeanCurveProps() {
  const PerfusionAttrib &p = *PerfusionAttrib::GetInstance();
  const int keep = currentSliceIndex;
  std::fill(meanTissueCurve.begin(), meanTissueCurve.end(), 0.0f);
  std::fill(meanTissueCurveEcho2.begin(), meanTissueCurveEcho2.end(), 0.0f);
  int count = 0;
  for (const PerfModelParam &r : params) {
    if (!(r.whiteMatter || r.greyMatter) || (p.fExclNonBrainFromRefMask && r.lesion))
      continue;
    SetCurrentSlice(r.slice);
    convertRawCurve(r.pixelIndex, nullptr);
    for (int k = 0; k < pointCount; ++k) {
      meanTissueCurve[k + 1] += curve[padOffset + k + 1];
      if (!curveEcho2.empty())
        meanTissueCurveEcho2[k + 1] += curveEcho2[padOffset + k + 1];
    }
    ++count;
  }
  SetCurrentSlice(keep);
  if (count > 0)
    for (int k = 1; k <= pointCount; ++k) {
      // The second-echo mean is divided even without a second echo, so it needs pointCount + 1
      // elements as well.
      meanTissueCurve[k] /= count;
      meanTissueCurveEcho2[k] /= count;
    }
  auto integrate = [&](const std::vector<float> &c, std::vector<float> &out) {
    // Trapezoid over samples 0..i with both ends weighted 0.5; the first sample alone weighs 0.5.
    double run = 0;
    // Values 2, 4 and 6 with dt = 1 give integrals 1, 3 and 8.
    for (int i = 0; i < pointCount; ++i) {
      if (i > 0)
        run += 0.5 * (static_cast<double>(c[i]) + c[i + 1]);
      out[i + 1] = static_cast<float>(dt * (i == 0 ? 0.5 * c[1] : run));
    }
  };
  integrate(meanTissueCurve, meanTissueIntegral);
  integrate(meanTissueCurveEcho2, meanTissueIntegralEcho2);
  nImage *image = currentSlice->First();
  WriteCurveFile(image->filePath.empty() ? image->fileName : image->filePath, "globalTissueResp.txt",
                 meanTissueCurve.data(), pointCount);
}

// Mean curve of the current slice alone. Unlike the global mean it leaves out lesion pixels
// whatever the settings. FindSliceMeanResidue deconvolves the result.
void PerfusionUnit::getSliceMeanCurveProps() {
  std::fill(sliceMeanCurve.begin(), sliceMeanCurve.end(), 0.0f);
  const size_t base = static_cast<size_t>(currentSliceIndex) * pixelsPerSlice;
  int count = 0;
  for (int i = 0; i < pixelsPerSlice; ++i) {
    const PerfModelParam &r = params[base + i];
    if (!(r.whiteMatter || r.greyMatter) || r.lesion)
      continue;
    convertRawCurve(i, nullptr);
    for (int k = 0; k < pointCount; ++k)
      sliceMeanCurve[k + 1] += curve[padOffset + k + 1];
    ++count;
  }
  if (count > 0)
    for (int k = 1; k <= pointCount; ++k)
      sliceMeanCurve[k] /= count;
}

void PerfusionUnit::getQAStats() {
  TBatchAttrib &b = *TBatchAttrib::GetInstance();
  if (!b.qualityRecord)
    b.qualityRecord = std::make_unique<ImageQA>();
  ImageQA &q = *b.qualityRecord;
  double noise = 0, rough = 0, cnr = 0, snr = 0, sd = 0;
  long n = 0;
  float high = 0, low = 0;
  for (int s = 0; s < sliceCount; ++s) {
    double sliceNoise = 0;
    int sliceN = 0;
    for (int i = 0; i < pixelsPerSlice; ++i) {
      const PerfModelParam &r = params[static_cast<size_t>(s) * pixelsPerSlice + i];
      // baselineVariance is computed only with qualityStats on and more than two baseline samples,
      // so the figures depend on that earlier setting. The comparisons also keep the divisors
      // below above zero.
      if (!(r.baselineVariance > 0) || !(r.baselineSignal > 0) || !(r.baselineSD > 0) || r.excluded ||
          r.lesion)
        continue;
      // The square root is taken here, so the three variance fields of the record hold averages of
      // a deviation.
      const double cv = std::sqrt(std::max(r.curveVariance, 0.0f));
      noise += cv;
      rough += r.roughness;
      cnr += r.flow / r.baselineSD;
      snr += r.baselineSignal / std::sqrt(r.baselineVariance);
      sd += r.baselineSD;
      sliceNoise += cv;
      ++sliceN;
      ++n;
    }
    const float mean = sliceN ? static_cast<float>(sliceNoise / sliceN) : 0.0f;
    // Slice 0 sets both extremes. A slice without usable pixels enters with a mean of 0.
    if (s == 0 || mean > high)
      high = s == 0 ? mean : std::max(high, mean);
    if (s == 0 || mean < low)
      low = s == 0 ? mean : std::min(low, mean);
  }
  const double d = n > 0 ? static_cast<double>(n) : 1.0;
  q.maxVariance = high;
  q.minVariance = low;
  q.totalVariance = static_cast<float>(noise / d);
  q.baselineSD = static_cast<float>(sd / d);
  q.snrRaw = static_cast<float>(snr / d);
  q.snrDelR2 = static_cast<float>(cnr / d);
  q.roughness = static_cast<float>(rough / d);
  q.bat = baselineEnd;
  q.noiseLevel = noiseThreshold;
  q.peakAIF = aifPeak;
  q.areaUnderAIF = aifArea;
}
