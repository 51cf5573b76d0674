// The DCE unit's map side: the per-pixel loop over every slice group and the
// 16-bit output images with their scaling, display window and texts.

#include "plugins/ktransmap/DCEUnit.h"

#include "parameters/GeneralSettings.h"
#include "parameters/PermeabilityAttrib.h"
#include "pixstore/nImage.h"
#include "platform/rtl/Classes.h"
#include "utilities/math/MathUtils.h"
#include "utilities/math/MathUtilsDetail.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>

namespace {

struct MapTexts {
  const char *fileName, *typeLine, *comment, *series, *units;
};

// By map code; the texts are what stored files and the batch module match.
const MapTexts kTexts[13] = {
    {"K12map", "Image Type: K12 (Ktrans)", "K12 Map", "K12Map", "Pixel units: 1/minutes"},
    {"K21Map", "Image Type: K21 (Kep)", "K21 Map", "K21Map", "Pixel units: 1/minutes"},
    {"VeMap", "Image Type: Extracellular, extravascular space (EES) volume (Ve) ", "Ve Map", "VeMap",
     "Pixel units: percent"},
    {"VpMap", "Image Type: Plasma volume (Vp) ", "Vp Map", "VpMap", "Pixel units: percent"},
    {"BFmap", "Image Type: Blood flow (perfusion) ", "BF Map", "BFMap", "Pixel units: arbitrary"},
    {"BATmap", "Image Type: Bolus arrival time ", "BAT Map", "BATmap", "Pixel units: seconds"},
    {"WashInMap", "Image Type: WashIn map", "WashIn Map", "WashInMap", "Pixel units: arbitrary (slope)"},
    {"WashOutMap", "Image Type: WashOut map", "WashOut Map", "WashOutMap", "Pixel units: arbitrary (slope)"},
    {"TTPmap", "Image Type: TTP map", "TTP map", "TTPmap", "Pixel units: seconds"},
    {"AUCmap", "Image Type: AUC map", "AUC map", "AUCmap", "Pixel units: arbitrary)"},
    {"PeakMap", "Image Type: Peak enhancement map", "Peak enhancement map", "Peakmap",
     "Pixel units: arbitrary"},
    {"KineticModelMap", "Image Type: Incremental kinetic model selection map",
     "Incremental kinetic selection model map", "ModelMap",
     "Pixel units: arbitrary (low pixel value = simpler model"},
    {"ModelErrorMap", "Image Type: root mean square (RMS) of model error map", "RMS model error map",
     "ErrorMap", "Pixel units: arbitrary"},
};

// The record field that map `code` shows.
float MapValue(const PermModelParam &r, int code) {
  // The codes are also the indices of kTexts and of limits, so the three must keep one order. An
  // unlisted code yields 0 for each pixel and hence a blank map.
  switch (code) {
  case 0:
    return r.Ktrans;
  case 1:
    return r.kep;
  case 2:
    return r.ve;
  case 3:
    return r.vp;
  case 4:
    return r.bloodFlow;
  case 5:
    return r.arrivalTime;
  case 6:
    return r.washIn;
  case 7:
    return r.washOut;
  case 8:
    return r.ttp;
  case 9:
    return r.auc;
  case 10:
    return r.peak;
  case 11:
    return static_cast<float>(r.model);
  case 12:
    return r.chiSq;
  default:
    return 0;
  }
}

// One NaN or infinity in a float field rejects the whole record. The integer and bool members need
// no test, as they can't hold such a value.
bool AllFinite(const PermModelParam &r) {
  const float fields[] = {r.Ktrans,       r.kep,      r.washIn,          r.washOut,
                          r.ttp,          r.auc,      r.normFirstMoment, r.peak,
                          r.vp,           r.ve,       r.bloodFlow,       r.arrivalTime,
                          r.capillaryMTT, r.totalMTT, r.chiSq,           r.extractionFraction,
                          r.baselineSD};
  return std::all_of(std::begin(fields), std::end(fields), [](float v) { return std::isfinite(v); });
}

// snprintf cuts the text at 95 characters plus the terminator, so a longer format is shortened and
// can't overrun the buffer.
std::string Format(const char *format, int a, int b) {
  char text[96];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

} // namespace

// Runs the analysis in a fixed order: the pixels of each slice group, then vessel masking, then
// outlier removal, then the value limits. The limits come last because they must describe the
// values that the maps will show, after spikes have been cut.
void DCEUnit::MakeDCEMaps() {
  const PermeabilityAttrib &s = *PermeabilityAttrib::GetInstance();
  ImageList *setUpSlice = currentSlice;
  for (int g = 0; g < sliceCount; ++g) {
    currentSlice = (*sliceGroups)[static_cast<size_t>(g)];
    currentGroup = g;
    // Group g owns pixelCount consecutive records starting at g * pixelCount. With 256 x 256
    // pixels, group 2 starts at record 131072.
    sliceParams = params.data() + static_cast<long>(g) * pixelCount;
    if (progress) {
      progress->setStatText(Format("Processing slice %i of %i ...", g + 1, sliceCount));
      progress->setPos(0);
    }
    getDCEParameters();
  }
  // The loop moved currentSlice through the groups; the slice selected before the run is put back.
  currentSlice = setUpSlice;
  if (s.fRemoveVessels) {
    if (progress)
      progress->setStatText("Removing vessels... ");
    maskVessels();
  }
  if (s.fRemoveSpikes)
    removeOutliers();
  // This step also rewrites the records, dividing by the AIF's values or subtracting its ttp when
  // normaliseToAIF is set. It must run once per analysis, since a second pass would normalise the
  // same records again.
  setPixelValueLimits();
}

// Fills the records of the current group. The caller must have set currentSlice, sliceParams and
// currentGroup; without the first two nothing is done. A pixel that throws, raises a
// floating-point fault or ends with a non-finite value is reset to zeros, and the loop goes on
// with the next one.
void DCEUnit::getDCEParameters() {
  const PermeabilityAttrib &s = *PermeabilityAttrib::GetInstance();
  if (!currentSlice || !sliceParams)
    return;
  const int N = sampleCount;
  for (int p = 0; p < pixelCount; ++p) {
    PermModelParam &r = sliceParams[p];
    bool failed = false;
    try {
      // A floating-point fault inside the step fails the pixel, as a trap would.
      utilities::detail::FPGuard guard;
      if (progress && height > 0 && p % height == 0)
        progress->StepBy(1);
      // The indices are set before the exclusion test, so that skipped pixels carry their position
      // too.
      r.pixelIndex = p;
      r.sliceIndex = static_cast<int16_t>(currentGroup);
      if (r.excluded && applyNoiseMask)
        continue;
      // curve counts from 1 and is shared by all pixels. Clearing samples 1 to N keeps the
      // previous pixel's values out of this one.
      std::fill(curve.get() + 1, curve.get() + 1 + N, 0.0f);
      if (convertRawCurve(static_cast<unsigned>(p))) {
        // The order matters: the deconvolution writes bloodFlow and arrivalTime first, and the
        // kinetic step may then replace them with the values of its own model or delay search.
        getFPCurveProps(curve.get(), &r, false);
        if (doDeconvolution)
          findKinParamsFromResidue(&r, false);
        if (s.fDoWashInMap)
          getWashIn(curve.get(), &r);
        if (s.fDoWashOutMap)
          getWashOut(curve.get(), &r);
        if (doKinetic)
          getKineticParamsFromDeconv(&r, nullptr);
      }
      // Fired is asked while the guard is still in scope. The finite test is needed besides,
      // because a NaN or infinity can be passed along without raising a new fault.
      failed = guard.Fired() || !AllFinite(r);
    } catch (...) {
      failed = true;
    }
    if (failed) {
      // A fresh record has excluded set to true, which would make a failed pixel look as if it lay
      // outside the mask, so the flag is cleared again.
      r = PermModelParam();
      r.excluded = false;
    }
  }
}

// Builds one image per entry of mapCodes for group g. The previous set is deleted first and the
// unit keeps hold of the new list, so a returned list is valid only until the next call or
// CleanUpTempParameters. setImageProps takes its input from currentMapCode, sliceParams and
// mapBuffer, which must all be set before it is called.
ImageList *DCEUnit::CreateOutputMaps(int g) {
  CleanUpTempParameters();
  outputImages = new ImageList();
  currentSlice = (*sliceGroups)[static_cast<size_t>(g)];
  sliceParams = params.data() + static_cast<long>(g) * pixelCount;
  nImage *src = currentSlice->First();
  for (int i = 0; i < mapCount; ++i) {
    const int code = (*mapCodes)[static_cast<size_t>(i)];
    currentMapCode = code;
    auto *image = new nImage(nullptr, src->filePath);
    outputImages->Add(image);
    image->width = width;
    image->height = height;
    image->pixelCount = pixelCount;
    image->isColour = false;
    image->Allocate();
    image->imageNo = i + 1;
    image->infoLines = std::make_unique<plat::TStringList>();
    if (src->GetImageParameters())
      image->CopyAttributes(src->GetImageParameters(), false);
    image->pixelSpacingKnown = src->pixelSpacingKnown;
    image->sliceThicknessKnown = src->sliceThicknessKnown;
    for (int p = 0; p < pixelCount; ++p)
      mapBuffer[static_cast<size_t>(p)] = MapValue(sliceParams[p], code);
    setImageProps(image);
  }
  return outputImages;
}

// Turns mapBuffer into 16-bit pixels with one linear scale per map code. The range comes from
// limits, which covers all slices, so the same code gets the same scale in each group and slices
// stay comparable.
void DCEUnit::setImageProps(nImage *image) {
  const PermeabilityAttrib &s = *PermeabilityAttrib::GetInstance();
  const int c = currentMapCode;
  const pPixMaxMin range = c >= 0 && c < 13 ? limits[static_cast<size_t>(c)] : pPixMaxMin();
  const double span = static_cast<double>(range.maxValue) - range.minValue;
  double scale = 1.0;
  // An empty or flat range leaves the scale at 1, which also avoids a division by a zero span.
  if (range.maxValue > range.minValue) {
    scale = GeneralSettings::GetInstance()->SclMax / span;
    // No stored pixel may be clipped: a range far from 0 would scale its
    // largest values past the 16-bit limits.
    const double high = std::max(0.0, static_cast<double>(std::max(range.maxValue, range.minValue)));
    const double low = std::min(0.0, static_cast<double>(std::min(range.maxValue, range.minValue)));
    // With an SclMax of 4000 and limits of 90 to 100 the scale would be 400 and the top value
    // 40000; it is lowered to 32767 / 100 = 327.67. The negative side is then tested with the
    // scale already lowered.
    if (high * scale > 32767.0)
      scale = 32767.0 / high;
    if (low * scale < -32768.0)
      scale = 32768.0 / -low;
  }
  image->setNumberOfDecimalDigits(static_cast<float>(span));

  int16_t *pixels = image->pixels.get();
  double lowest = 1000.0, highest = -1000.0;
  for (int p = 0; p < pixelCount; ++p) {
    double v = mapBuffer[static_cast<size_t>(p)];
    if (v != 0) {
      v *= scale;
      // Vessel pixels are blanked only in the image; the record keeps its values.
      if (s.fRemoveVessels && sliceParams[p].vesselCandidate)
        v = 0;
      // The clamp must precede the cast, because converting an out-of-range double to int16_t is
      // undefined. Adding 0.5 and taking the floor rounds to nearest, so 2.6 becomes 3 and -2.6
      // becomes -3, where a bare cast would give 2 and -2.
      v = std::min(32767.0, std::max(-32768.0, v));
      pixels[p] = static_cast<int16_t>(std::floor(v + 0.5));
    }
    lowest = std::min(lowest, v);
    highest = std::max(highest, v);
  }
  if (lowest > highest)
    lowest = highest = 0;
  // Stored pixel times pixelScale gives back the map value up to rounding: at a scale of 400, 0.5
  // is stored as 200 and 200 / 400 is 0.5 again.
  image->pixelScale = static_cast<float>(1.0 / scale);
  image->imageMax = static_cast<int16_t>(std::floor(highest + 0.5));
  image->imageMin = static_cast<int16_t>(std::floor(lowest + 0.5));

  windowHigh = image->imageMax;
  // An image with a single value has no histogram to cut, so the window top stays at the image
  // maximum, as it does when the search throws.
  if (highest - lowest != 0) {
    try {
      MathUtils::findImgHistLimits(pixels, static_cast<unsigned>(pixelCount), windowHigh, windowLow, 0.98f,
                                   true);
    } catch (const std::exception &) {
      windowHigh = image->imageMax;
    }
  }
  int upper = windowHigh, lower = 0;
  // A delay found per pixel can be negative, so this window is symmetric about 0: an image maximum
  // of 300 gives -300 to 300, width 600 and centre 0.
  if (c == 5 && s.fEstimatePixelWiseDelay) {
    upper = image->imageMax;
    lower = -image->imageMax;
  } else if (c == 11) {
    upper = image->imageMax;
    lower = 0;
  }
  const int widthOfWindow = upper - lower;
  const int centre = lower + widthOfWindow / 2;
  image->windowMax = static_cast<int16_t>(upper);
  image->windowMin = static_cast<int16_t>(lower);
  ImagePar *par = image->GetImageParameters();
  par->windowWidth = widthOfWindow;
  par->windowCenter = centre;
  image->windowWidth = image->defaultWindowWidth = widthOfWindow;
  image->windowLevel = image->defaultWindowLevel = centre;
  // The attributes copied from the source image may hold its own description and comment. Both are
  // dropped so that a code without texts doesn't inherit them.
  par->seriesDescription.reset();
  par->imageComments.reset();
  setImageDescription(image);
}

// Adds the texts of the current map code to the image. A code outside 0 to 12 gets no name or type
// line, just the closing description line with nothing after its label.
void DCEUnit::setImageDescription(nImage *image) {
  const int c = currentMapCode;
  ImagePar *par = image->GetImageParameters();
  if (!image->infoLines)
    image->infoLines = std::make_unique<plat::TStringList>();
  if (c >= 0 && c < 13) {
    const MapTexts &t = kTexts[c];
    image->fileName = t.fileName;
    image->infoLines->Add(t.typeLine);
    par->imageComments = std::string(t.comment);
    par->seriesDescription = std::string(t.series);
    image->infoLines->Add(t.units);
  }
  image->infoLines->Add("Analysis description: " + par->seriesDescription.value_or(std::string()));
}

// The images are deleted before the list that holds them, and the pointer is cleared so that a
// repeated call does nothing.
void DCEUnit::CleanUpTempParameters() {
  if (!outputImages)
    return;
  outputImages->deleteItems();
  delete outputImages;
  outputImages = nullptr;
}
