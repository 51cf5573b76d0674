/*
 * Fits the signal decay over the b values for every pixel and turns the results into scaled 16-bit
 * maps. The constructor fixes image size, b values and buffers; MakeDiffusionMaps then runs
 * FitPixel for each direction and pixel and ends with generateOutputMaps, which calls
 * setImageProps for each map. The fit buffers are members, 1-based and overwritten for each pixel,
 * so one unit can handle only one fit at a time. The returned maps belong to the unit and last
 * until the next run, CleanUpTempParameters or its destruction.
 */
#include "plugins/anisoplug/DiffusionUnit.h"

#include "parameters/DWIAttrib.h"
#include "parameters/GeneralSettings.h"
#include "parameters/TBatchAttrib.h"
#include "pixstore/TImageVolume.h"
#include "pixstore/WinDomainInterface.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "utilities/MessageSink.h"
#include "utilities/RunFeedback.h"
#include "utilities/math/MathUtils.h"
#include "utilities/math/MrqFit.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Undoes the stored scaling from the outside in: with integer intercept 10, slope 2, float
// intercept 0 and scale 1, a stored 110 gives 50. Slope and scale must not be zero.
float Scaled(float v, const PxScl &s) {
  return ((v - s.intIntercept) / s.slope - s.floatIntercept) / s.scale;
}

// The error assigned to a point; a larger one gives it less weight in the fit. For a ratio of 0.5,
// weighting 1 gives 2 and any other non-zero weighting gives 0.5. A zero ratio gets 1, which
// avoids dividing by it.
float Sigma(int weighting, float r) {
  if (weighting == 0 || r == 0.0f)
    return 1.0f;
  return weighting == 1 ? std::fabs(1.0f / r) : std::fabs(r);
}

// Slope, intercept and chi-square of a weighted straight line through points
// 1 ... n of the 1-based arrays; a result that is not a number counts as the
// failure it is.
bool LineFit(float *x, float *y, float *sig, int n, float &slope, float &intercept, float &chi2) {
  try {
    float b = 0, a = 0, c = 0;
    MathUtils::lin_fit(x, y, n, sig, &b, &a, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &c,
                       nullptr);
    if (!std::isfinite(b) || !std::isfinite(a) || !std::isfinite(c))
      return false;
    // Written only when all three results are finite, so on failure the caller's variables keep
    // their values.
    slope = b;
    intercept = a;
    chi2 = c;
    return true;
  } catch (const std::exception &) {
    return false;
  }
}

// A pixel skipped in one direction keeps nothing of that direction.
void ClearDirection(DWPixel &px, int d) {
  px.adc[d] = px.adcSlow[d] = px.fractionFast[d] = px.fractionSlow[d] = px.chiSquare[d] = 0;
}

struct MapKind {
  const char *line2, *fileName, *imageType, *seriesDescription;
};
// Kind 1's first line and descriptions are made from the synthetic b value.
const MapKind kKinds[9] = {
    {"Pixel Units: 10^-5 mm^2/s", "ADC(T)map", "ADC(T) map", "ADC(T) map"},
    {"Pixel Units: none", "DWIT2corrected", nullptr, nullptr},
    {"Pixel Units: none", "bMaxImage", "bMax (trace) map", "bMax (trace) map"},
    {"Pixel Units: none", "AnisotropyMap", "Anisotropy map", "Anisotropy map"},
    {"Pixel Units: 10^-5 mm^2/s", "ADC(fast)map", "ADC(fast) map", "ADC(fast) map"},
    {"Pixel Units: 10^-5 mm^2/s", "ADC(slow)map", "ADC(slow) map", "ADC(slow) map"},
    {"Pixel Units: fraction", "FractionalVolume(fast)map", "Fractional Volume(fast ADC) map",
     "Fractional Volume (fast ADC) map"},
    {"Pixel Units: fraction", "FractionalVolume(slowADC)map", "Fractional Volume(slow ADC) map",
     "Fractional Volume (slow ADC) map"},
    {"Pixel Units: none", "Chi_squareMap", "Chi-square (error) Map", "Chi-square (error) Map"},
};
const char *const kFirstLines[9] = {"ADC(T)map",
                                    nullptr,
                                    "b-max (trace) image",
                                    "Anisotropy Map",
                                    "ADC(fast) Map",
                                    "ADC(slow) Map",
                                    "Fractional volume (fast ADC) Map",
                                    "Fractional volume (slow ADC) Map",
                                    "Chi-square (error) Map"};

// The position is the map kind. It must agree with kKinds, kFirstLines and the switch in
// generateOutputMaps, or a map would get another one's labels.
bool MapSwitch(const DWIAttrib &s, int kind) {
  const bool on[9] = {s.fDo_DWI_ADC_map,        s.fDo_DWI_T2Corr_map,    s.fDo_DWI_bMax_map,
                      s.fDo_DWI_Anisotropy_map, s.fDo_DWI_fADC_map,      s.fDo_DWI_sADC_map,
                      s.fDo_DWI_FastFract_map,  s.fDo_DWI_SlowFract_map, s.fDo_DWI_Chi2_map};
  return on[kind];
}

} // namespace

DiffusionUnit::DiffusionUnit(plat::TComponent *owner, ImageList *images, int maps, WinDomainInterface *d)
    : plat::TComponent(owner), domain(d), mapCount(maps) {
  const DWIAttrib &s = *DWIAttrib::GetInstance();
  nImage *first = images->First();
  columns = first->width;
  rows = first->height;
  pixelCount = first->pixelCount;
  imageCount = images->Count();
  batchRun = TBatchAttrib::GetInstance()->bRunning;
  bValueCount = static_cast<int>(s.bValues.size());
  directions = s.NoOfDirections == 3 ? 3 : 1;
  // With one direction, image k belongs to b value k, so both counts are cut to the smaller one.
  if (directions == 1) {
    if (bValueCount < imageCount)
      Notify("Too few b-values in list - some images are ignored");
    else if (bValueCount > imageCount)
      Notify("Too many b-values defined - some values are ignored");
    imageCount = bValueCount = std::min(imageCount, bValueCount);
  } else {
    // With three directions the b=0 image is shared and every further b value has three images: 4
    // b values need 3 * 3 + 1 = 10. Too few images end the construction, because the fit would
    // index past the list; surplus ones are only reported.
    const int needed = 3 * (bValueCount - 1) + 1;
    if (needed > imageCount)
      throw plat::Exception("Too many b-values in list");
    if (needed < imageCount)
      showGeneralMessage(itWarning, dtOK, "Warning",
                         "Mismatch between No of images and b-values; some images are ignored");
    imageCount = std::max(needed, 0); // an empty b-value list uses no image
  }
  spatialSmoothing = s.doSmooth;
  temporalSmoothing = s.fDoTempSmooth;
  lowPassFactor = s.fLowPassFilterFact;
  noiseLevel = s.NoiseLevel;
  applyNoiseThreshold = s.ShowNoiseLevel;
  fitParamCount = 3;
  // The arrays have one extra element because the fitting routines count from 1; element 0 is
  // unused. At least one value is reserved so that an empty b-value list still gives valid
  // buffers.
  const int n = std::max(bValueCount, 1);
  bValuesV.assign(n + 1, 0.0f);
  signalRatiosV.assign(n + 1, 0.0f);
  sigmasV.assign(n + 1, 1.0f);
  logSignalsV.assign(n + 1, 0.0f);
  fitParamsV.assign(4, 0.0f);
  fitFlagsV.assign(4, 1);
  // These pointers refer to the vectors' storage, so the vectors must not be resized from here on.
  bValues = bValuesV.data();
  signalRatios = signalRatiosV.data();
  sigmas = sigmasV.data();
  logSignals = logSignalsV.data();
  fitParams = fitParamsV.data();
  fitFlags = fitFlagsV.data();
  // The b values are copied once. Later changes to the list in the settings do not reach this
  // unit, while the model options are read again in each run.
  for (int k = 0; k < bValueCount; ++k)
    bValues[k + 1] = s.bValues[k];
  fitMatrices.allocate(3);
  curveImages.assign(n, nullptr);
  pixelResults.assign(pixelCount, DWPixel());
  meanADC.assign(pixelCount, 0.0f);
  mapValues.assign(pixelCount, 0.0f);
  // Comes last because it replaces the noise settings taken over above.
  if (batchRun)
    setBatchAnalysisOptions();
}

DiffusionUnit::~DiffusionUnit() { CleanUpTempParameters(); }

void DiffusionUnit::Notify(const std::string &text) const {
  // The box appears only when the batch run has not taken the text.
  if (RunFeedback::PassToBatch("\n" + text))
    return;
  showGeneralMessage(itWarning, dtOK, "Warning", text);
}

void DiffusionUnit::setBatchAnalysisOptions() {
  applyNoiseThreshold = true;
  const DWIAttrib &s = *DWIAttrib::GetInstance();
  const int cutoff = TBatchAttrib::GetInstance()->iNoiseLowCutoff;
  // A cutoff of zero percent means no threshold at all, so the noise search is skipped.
  if (s.bUseLowNoiseCutoff && cutoff == 0) {
    applyNoiseThreshold = false;
    return;
  }
  if (!domain)
    return;
  TImageVolume volume(domain, nullptr, false);
  int lower = 0, upper = 0;
  volume.FindNoiseRange(lower, upper, domain->isMultiDim() ? -1 : 0, false);
  noiseLevel = static_cast<int16_t>(lower);
  // The cutoff is a percentage of the measured noise, rounded to the nearest integer: a level of
  // 40 with a cutoff of 50 gives 20.
  if (s.bUseLowNoiseCutoff)
    noiseLevel = static_cast<int>(std::floor(noiseLevel * cutoff * 0.01 + 0.5));
}

ImageList *DiffusionUnit::MakeDiffusionMaps(ImageList *images, WinDomainInterface *) {
  const DWIAttrib &s = *DWIAttrib::GetInstance();
  const bool mono = s.ExpModel == 0;
  fitFlags[1] = fitFlags[2] = 1;
  fitFlags[3] = mono ? (s.BaselineCorrect ? 1 : 0) : 1;
  // Number of free parameters in the fit, used as degrees of freedom by the F-test in FitPixel. It
  // is 2 only for the mono-exponential model without baseline.
  const int m = fitFlags[3] == 1 ? 3 : 2;

  // Frees the maps of the previous run, so a caller must have finished with them. The results are
  // zeroed next, because a pixel that FitPixel skips keeps those zeros and stays out of the maps.
  CleanUpTempParameters();
  outputMaps = new ImageList();
  std::fill(pixelResults.begin(), pixelResults.end(), DWPixel());
  std::fill(meanADC.begin(), meanADC.end(), 0.0f);
  std::fill(mapValues.begin(), mapValues.end(), 0.0f);

  // Finds the 1-based b value where the slow component's points begin, keeping at least three
  // points up to the end where possible. With b = 0, 200, ..., 1000 and a cutoff of 500 it is 4 (b
  // = 600). A cutoff of 900 would give 6, leaving one point, so it is moved back to 4. The lower
  // bound of 2 leaves the fast component two points.
  int c = bValueCount;
  for (int k = 1; k <= bValueCount; ++k)
    if (bValues[k] >= static_cast<float>(s.bValCutoff)) {
      c = k;
      break;
    }
  if (bValueCount - c < 2)
    c = bValueCount - 2;
  if (c < 2)
    c = 2;
  cutIndex = c;

  // Only the images that take part carry a scaling record.
  std::vector<PxScl> scl(std::max(imageCount, 1));
  bool scaled = false;
  for (int i = 0; i < imageCount; ++i)
    scaled = images->getItem(i)->setPxlScls(&scl[i]);

  // Image 0 serves every direction as b=0. With three directions, b value k = 1 uses images 3, 2
  // and 1 for d = 0, 1 and 2, and k = 2 uses 6, 5 and 4. FitPixel repeats this formula to find the
  // matching scaling record, so the two must change together.
  if (bValueCount >= 1)
    for (int d = 0; d < directions; ++d) {
      // The images of the direction's b values, looked up once per slice.
      for (int k = 0; k < bValueCount; ++k)
        curveImages[k] = images->getItem(k == 0 ? 0 : directions * k - d);
      for (int p = 0; p < pixelCount; ++p)
        FitPixel(d, p, m, scaled, scl);
    }

  generateOutputMaps(images);
  return outputMaps;
}

// Fits one pixel in one direction, from a linear estimate to the optional least-squares fits, and
// stores the result in pixelResults. An early return before anything is stored leaves zeros, which
// the maps read as no result.
void DiffusionUnit::FitPixel(int d, int p, int m, bool scaled, const std::vector<PxScl> &scl) {
  const DWIAttrib &s = *DWIAttrib::GetInstance();
  const int n = bValueCount;
  // The threshold is compared with the stored b=0 pixel, before smoothing and scaling.
  if (applyNoiseThreshold && curveImages[0]->pixels[p] < noiseLevel)
    return;
  float s0 = 0;
  for (int k = 0; k < n; ++k) {
    const int i = k == 0 ? 0 : directions * k - d;
    nImage *image = curveImages[k];
    float v = image->pixels[p];
    if (spatialSmoothing) {
      float mean = 0;
      v = MathUtils::FastSmooth(image->pixels.get(), p, image->pixelCount, image->width, &mean);
    }
    if (scaled)
      v = Scaled(v, scl[i]);
    if (k == 0) {
      // The b=0 signal divides all the others, so a pixel where it is not positive is given up.
      s0 = v;
      if (s0 <= 0)
        return;
    }
    const float r = v / s0;
    signalRatios[k + 1] = r;
    logSignals[k + 1] = r > 0 ? std::log(r) : 0.0f;
    sigmas[k + 1] = Sigma(s.LSQWeighting, r);
  }
  if (temporalSmoothing) {
    // The filter changes the ratios in place, so the logarithms have to be taken again. The sigmas
    // keep the weights of the unfiltered ratios.
    MathUtils::LowPassFilter1D(signalRatios, n, lowPassFactor);
    for (int k = 1; k <= n; ++k)
      logSignals[k] = signalRatios[k] > 0 ? std::log(signalRatios[k]) : 0.0f;
  }
  // The two-point estimate takes the logarithm of the quotient of these two ratios, which needs
  // both to be positive.
  if (signalRatios[n] <= 0 || signalRatios[1] <= 0)
    return;
  DWPixel &px = pixelResults[p];
  // The two-point estimate; nothing to estimate from a single b value.
  auto twoPoint = [&](float &adc) {
    if (bValues[n] == bValues[1])
      return false;
    // Ratios of 1 and 0.5 at b = 0 and 1000 give ln 2 / 1000, about 0.00069.
    adc = std::log(signalRatios[1] / signalRatios[n]) / (bValues[n] - bValues[1]);
    return std::isfinite(adc);
  };
  // Two points define the line exactly, so there is no error to estimate and chi-square stays 0.
  if (n <= 2) {
    float adc = 0;
    if (twoPoint(adc))
      px.adc[d] = adc;
    return;
  }

  float slope = 0, intercept = 0, chiMono = 0, adcLinear = 0;
  if (LineFit(bValues, logSignals, sigmas, n, slope, intercept, chiMono)) {
    // The logarithm of the ratio falls as -b * ADC, hence the sign.
    adcLinear = -slope;
  } else {
    if (!twoPoint(adcLinear))
      return;
    chiMono = 0;
  }
  px.adc[d] = adcLinear;
  px.chiSquare[d] = chiMono;

  if ((s.ExpModel == 0 || s.ExpModel == 2) && s.fDoExpFit) {
    // The linear result is the starting point: amplitude 1, the linear rate and no offset. The
    // offset is varied only when baseline correction is on.
    fitParams[1] = 1;
    fitParams[2] = adcLinear;
    fitParams[3] = 0;
    fitFlags[3] = s.BaselineCorrect ? 1 : 0;
    modelFunction = MathUtils::MonoExp;
    try {
      chiMono = doLSQ();
    } catch (const std::exception &) {
      // A failed fit also discards the linear value stored above, and the pixel skips the
      // two-component part for this direction.
      ClearDirection(px, d);
      return;
    }
    if (fitParams[2] < 0 || !std::isfinite(fitParams[2])) {
      ClearDirection(px, d);
      return;
    }
    px.adc[d] = fitParams[2];
    px.chiSquare[d] = chiMono;
  }
  if (s.ExpModel != 1 && s.ExpModel != 2)
    return;

  const int c = cutIndex;
  // Points c to n, both included. The line fit gets pointers moved by c - 1, so that its point 1
  // is point c of the full arrays.
  const int nSlow = n - c + 1;
  float dSlow = 0, fSlow = 0, chiSlow = 0, dFast = 0, chiFast = 0;
  auto slopeBetween = [&](int a, int b) {
    return (logSignals[b] - logSignals[a]) / (bValues[b] - bValues[a]);
  };
  // Reached only with three b values, where cutIndex is 2 and two points remain. The fraction uses
  // 1 + x in place of exp(x): an intercept of -0.2 gives 0.8.
  if (nSlow < 3) {
    const float sl = slopeBetween(c, n);
    dSlow = -sl;
    fSlow = (logSignals[c] - sl * bValues[c]) + 1;
  } else if (LineFit(bValues + c - 1, logSignals + c - 1, sigmas + c - 1, nSlow, slope, intercept, chiSlow)) {
    dSlow = slope < 0 ? -slope : 0;
    fSlow = std::exp(intercept);
  } else {
    const float sl = slopeBetween(c, n);
    dSlow = sl < 0 ? -sl : 0;
    fSlow = 0.9f;
    chiSlow = 0;
  }
  float fastSlope = 0;
  // The fast part uses points 1 to c, sharing point c with the slow part. Below three points, or
  // if the fit fails, the slope between the first two points is used.
  if (c < 3 || !LineFit(bValues, logSignals, sigmas, c, fastSlope, intercept, chiFast)) {
    fastSlope = slopeBetween(1, 2);
    chiFast = 0;
  }
  dFast = fastSlope < 0 ? -fastSlope : 0;
  // Noise can push the intercept beyond the possible range; clamping keeps both fractions between
  // 0 and 1 with a sum of 1.
  fSlow = std::clamp(fSlow, 0.0f, 1.0f);
  float fFast = 1 - fSlow;
  float chiBi = chiSlow + chiFast;
  float aFast = dFast, aSlow = dSlow;
  if (s.fDoExpFit) {
    fitParams[1] = fFast > 0 ? fFast : 0.05f;
    fitParams[2] = dFast;
    fitParams[3] = dSlow;
    modelFunction = MathUtils::BiExp;
    try {
      chiBi = doLSQ();
    } catch (const std::exception &) {
      ClearDirection(px, d);
      return;
    }
    const float a1 = std::clamp(fitParams[1], 0.0f, 1.0f);
    // A negative rate would mean a signal growing with b, so the direction is cleared rather than
    // stored.
    if (fitParams[2] < 0 || fitParams[3] < 0) {
      ClearDirection(px, d);
      return;
    }
    aFast = fitParams[2];
    aSlow = fitParams[3];
    fFast = a1;
    fSlow = 1 - a1;
  }
  // 0/0 from equal b values must not reach the maps.
  if (!std::isfinite(aFast) || !std::isfinite(aSlow) || !std::isfinite(fFast) || !std::isfinite(chiBi)) {
    ClearDirection(px, d);
    return;
  }
  bool takeMono = false;
  if (s.ExpModel == 2) {
    // Below four b values the F-test has no degrees of freedom.
    if (chiBi > chiMono || chiBi == 0 || n < 4) {
      takeMono = true;
    } else {
      const double f = chiMono / chiBi;
      // The probability that the improvement is chance. With n = 6, m = 3 and f = 4 the last
      // argument is 3 / (3 + 12) = 0.2 and P is about 0.14, so a limit of 0.05 keeps the single
      // component. The negated comparison also chooses it when P is not a number.
      const double P = MathUtils::betai(0.5 * (n - 3), 0.5 * (n - m), (n - 3) / ((n - 3) + (n - m) * f));
      takeMono = !(s.FTestPValue > P);
    }
  }
  if (takeMono) {
    px.adc[d] = adcLinear;
    px.adcSlow[d] = px.fractionFast[d] = px.fractionSlow[d] = 0;
    px.chiSquare[d] = chiMono;
  } else {
    // For two components adc holds the fast rate, so the maps that read adc show the fast
    // component for such pixels.
    px.adc[d] = aFast;
    px.adcSlow[d] = aSlow;
    px.fractionFast[d] = fFast;
    px.fractionSlow[d] = fSlow;
    px.chiSquare[d] = chiBi;
  }
}

// Runs the least-squares fit with modelFunction, which the caller must have set. fitParams holds
// the starting values on entry and the fitted ones on return. A fit that does not finish leaves by
// an exception, which FitPixel turns into a cleared direction.
float DiffusionUnit::doLSQ() {
  const utilities::MrqResult fit = utilities::MrqFit(
      utilities::MrqRows::DiffusionDecay,
      {bValues, signalRatios, sigmas, bValueCount, fitParams, fitFlags, fitParamCount, modelFunction},
      fitMatrices);
  lastLambda = fit.lambdaBefore;
  if (!fit.finished)
    plat::Abort();
  return fit.chisq;
}

void DiffusionUnit::generateOutputMaps(ImageList *images) {
  const DWIAttrib &s = *DWIAttrib::GetInstance();
  nImage *first = images->First();
  for (int kind = 0; kind < 9; ++kind) {
    if (!MapSwitch(s, kind))
      continue;
    mapKind = kind;
    auto *image = new nImage(this, first->filePath);
    image->width = first->width;
    image->height = first->height;
    image->pixelCount = first->pixelCount;
    image->Allocate();
    // The parameter block is written to below, so a source image without one still needs an empty
    // block here.
    if (ImagePar *par = first->GetImageParameters())
      image->CopyAttributes(par, false);
    else
      image->parameters = std::make_unique<ImagePar>();
    image->pixelSpacingKnown = first->pixelSpacingKnown;
    image->sliceThicknessKnown = first->sliceThicknessKnown;
    // Listed before it is filled, so that CleanUpTempParameters also frees it if a later step
    // throws.
    outputMaps->Add(image);
    mapMaximum = -1000000;
    mapMinimum = 1000000;
    const std::string line1 =
        kind == 1 ? "b-" + plat::FloatToStr(s.bValSyn) + " DWI image (T2-corrected)" : kFirstLines[kind];
    image->infoLines = std::make_unique<plat::TStringList>();
    image->infoLines->Add(line1);
    image->infoLines->Add(kKinds[kind].line2);
    image->fileName = kKinds[kind].fileName;
    image->parameters->imageType = kind == 1 ? line1 : kKinds[kind].imageType;
    image->parameters->seriesDescription = kind == 1 ? line1 : kKinds[kind].seriesDescription;

    // The last images of the list, one per direction, are those of the highest b value; record j
    // belongs to image imageCount - 1 - j.
    std::vector<PxScl> scl(directions);
    bool scaled = false;
    for (int j = 0; j < directions && imageCount - 1 - j >= 0; ++j)
      scaled = images->getItem(imageCount - 1 - j)->setPxlScls(&scl[j]);
    auto pixel = [&](int i, int j, int p) {
      const float v = images->getItem(i)->pixels[p];
      return scaled ? Scaled(v, scl[j]) : v;
    };

    std::fill(mapValues.begin(), mapValues.end(), 0.0f);
    for (int p = 0; p < pixelCount; ++p) {
      const DWPixel &px = pixelResults[p];
      // A zero in the first direction marks a pixel without a result, and it stays 0 in every map.
      if (px.adc[0] == 0)
        continue;
      try {
        float v = 0;
        switch (kind) {
        case 0:
          meanADC[p] = directions == 3 ? (px.adc[0] + px.adc[1] + px.adc[2]) / 3 : px.adc[0];
          // Brings the rate to units of 10^-5 mm²/s: 0.0007 becomes 70.
          v = meanADC[p] * 100000;
          break;
        case 1: {
          const float s0 = pixel(0, 0, p);
          // The signal expected at the synthetic b value: 1000 with an ADC of 0.001 at b = 1000
          // gives about 368. A negative ADC would exceed the b=0 signal, so the result is capped
          // there.
          v = s0 * static_cast<float>(std::exp(-static_cast<double>(px.adc[0]) * s.bValSyn));
          if (v > s0)
            v = s0;
          break;
        }
        case 2:
          if (directions == 3) {
            float sum = 0;
            for (int j = 0; j < 3; ++j) {
              const float sj = pixel(imageCount - 1 - j, j, p);
              sum += sj * sj;
            }
            if (sum > 0)
              v = static_cast<float>(std::pow(sum, 0.3333));
          } else {
            v = pixel(imageCount - 1, 0, p);
          }
          break;
        case 3:
          if (directions == 3 && px.adc[0] > 0) {
            const float mean = (px.adc[0] + px.adc[1] + px.adc[2]) / 3;
            float ss = 0;
            for (int j = 0; j < 3; ++j)
              ss += (px.adc[j] - mean) * (px.adc[j] - mean);
            v = 100 * std::sqrt(ss / 2) / px.adc[0];
          }
          break;
        case 4:
          v = px.adc[0] * 100000;
          break;
        case 5:
          v = px.adcSlow[0] * 100000;
          break;
        case 6:
          v = px.fractionFast[0];
          break;
        case 7:
          v = px.fractionSlow[0];
          break;
        default:
          v = px.chiSquare[0];
          break;
        }
        if (!std::isfinite(v))
          continue;
        mapMaximum = std::max(mapMaximum, v);
        mapMinimum = std::min(mapMinimum, v);
        mapValues[p] = v;
      } catch (const std::exception &) {
      }
    }
    // Both limits still at their starting values mean that no pixel had a result; the empty map
    // then gets the range 0 to 0.
    if (mapMaximum == -1000000 && mapMinimum == 1000000)
      mapMaximum = mapMinimum = 0;
    setImageProps(image, mapValues.data(), mapMaximum, mapMinimum);
  }
}

// Stretches the values so that upper lands on SclMax and stores the inverse factor as pixelScale.
// With an upper of 200 and SclMax 4000 the factor is 20: a value of 150 is stored as 3000, and
// 3000 * 0.05 gives it back.
void DiffusionUnit::setImageProps(nImage *image, float *values, float maximum, float) {
  float upper = maximum;
  if (DWIAttrib::GetInstance()->fEliminateSpikes) {
    // A map with a single positive value (or none) puts the 98 % point on a
    // zero: there is no spike to cut, and the value itself stays.
    const float limit = MathUtils::eliminateOutlayers(values, pixelCount, 0.98f);
    if (limit > 0.0f)
      upper = limit;
  }
  const float lower = 0;
  float factor = 1;
  // A map without positive values keeps the factor 1, which avoids a division by zero.
  if (upper > lower)
    factor = GeneralSettings::GetInstance()->SclMax / (upper - lower);
  bool any = false;
  float largest = 0, smallest = 0;
  for (int p = 0; p < pixelCount; ++p) {
    // Zero means no result, so such pixels do not enter the window limits.
    if (values[p] == 0)
      continue;
    // Values above upper are cut to it. The second clamp keeps the result within 16 bits, since
    // converting a float beyond that range is undefined.
    const float v = std::clamp(std::min(values[p], upper) * factor, -32768.0f, 32767.0f);
    image->pixels[p] = static_cast<int16_t>(std::floor(v + 0.5f));
    if (!any || v > largest)
      largest = v;
    if (!any || v < smallest)
      smallest = v;
    any = true;
  }
  image->pixelScale = 1 / factor;
  image->windowMax = static_cast<int16_t>(std::floor(largest + 0.5f));
  image->windowMin = static_cast<int16_t>(std::floor(smallest + 0.5f));
  short high = 0, low = 0;
  // The display window follows the 98 % point of the histogram rather than the largest pixel, so a
  // few bright pixels do not darken the map.
  MathUtils::findImgHistLimits(image->pixels.get(), pixelCount, high, low, 0.98f, true);
  image->imageMin = 0;
  image->imageMax = high;
  image->windowWidth = image->defaultWindowWidth = high;
  image->windowLevel = image->defaultWindowLevel = high / 2;
  image->parameters->windowWidth = high;
  image->parameters->windowCenter = high / 2;
  // Dividing by the factor turns the stored range back into real units, so maps of small values
  // such as fractions can get their own number of decimals.
  image->setNumberOfDecimalDigits((image->imageMax - image->imageMin) / factor);
}

void DiffusionUnit::CleanUpTempParameters() {
  // Makes repeated calls harmless: MakeDiffusionMaps, the caller and the destructor may each call
  // it for the same run.
  if (!outputMaps)
    return;
  for (int i = 0; i < outputMaps->Count(); ++i)
    delete outputMaps->getItem(i);
  delete outputMaps;
  outputMaps = nullptr;
}
