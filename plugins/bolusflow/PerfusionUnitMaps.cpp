// Output maps of a perfusion analysis: normalisation, outliers and value
// ranges over all records, and one scaled 16-bit image per map kind.

#include "plugins/bolusflow/PerfusionUnit.h"

#include "parameters/GeneralSettings.h"
#include "parameters/PerfusionAttrib.h"
#include "pixstore/nImage.h"
#include "utilities/math/MathUtils.h"

#include <algorithm>
#include <cmath>

namespace {

// Maps a kind to the record's own member, so callers can read the value or change it in place.
// Kinds 10, 12 and 13 are derived from flags and have no float behind them; they give nullptr, as
// does a kind out of range. removeOutliers dereferences the result without a test, so its list
// must hold only kinds that have a case here.
float *FloatField(PerfModelParam &r, int kind) {
  switch (kind) {
  case 0:
    return &r.volume;
  case 1:
    return &r.volumeUncorrected;
  case 2:
    return &r.volumeUnmasked;
  case 3:
    return &r.flow;
  case 4:
    return &r.mtt;
  case 5:
    return &r.timeToPeak;
  case 6:
    return &r.chiSquare;
  case 7:
    return &r.baselineSignal;
  case 8:
    return &r.k2;
  case 9:
    return &r.extraction;
  case 11:
    return &r.curveVariance;
  case 14:
    return &r.regIndex;
  case 15:
    return &r.vaiVesselSize;
  case 16:
    return &r.vaiVortexArea;
  case 17:
    return &r.vaiVortexDirection;
  case 18:
    return &r.vaiVolumeFraction;
  case 19:
    return &r.vaiVesselCaliber;
  case 20:
    return &r.vaiPeakShift;
  case 21:
    return &r.volumeEcho2;
  default:
    return nullptr;
  }
}

// MapValue of every kind 0 .. 21 of a record, klass being the brain cluster
// class setting.
void MapValues(const PerfModelParam &r, int klass, float (&v)[22]) {
  // The index is the kind, so these lines must stay in step with FloatField and MapValue. The
  // ranges are built from this array while the pixels come from MapValue, and a mismatch would
  // scale a map by another map's range.
  v[0] = r.volume;
  v[1] = r.volumeUncorrected;
  v[2] = r.volumeUnmasked;
  v[3] = r.flow;
  v[4] = r.mtt;
  v[5] = r.timeToPeak;
  v[6] = r.chiSquare;
  v[7] = r.baselineSignal;
  v[8] = r.k2;
  v[9] = r.extraction;
  v[10] = klass == 2                        ? r.greyMatter
          : klass == 1                      ? r.whiteMatter
          : (r.greyMatter || r.whiteMatter) ? 1.0f
                                            : 0.0f;
  v[11] = r.curveVariance;
  v[12] = r.vessel ? 1.0f : 0.0f;
  v[13] = r.lesion ? 1.0f : 0.0f;
  v[14] = r.regIndex;
  v[15] = r.vaiVesselSize;
  v[16] = r.vaiVortexArea;
  v[17] = r.vaiVortexDirection;
  v[18] = r.vaiVolumeFraction;
  v[19] = r.vaiVesselCaliber;
  v[20] = r.vaiPeakShift;
  v[21] = r.volumeEcho2;
}

// The two tests are independent because one value may move both ends, as the first value into an
// inverted range does. A NaN fails both and leaves the range as it was.
void Widen(PixMaxMin &limit, float v) {
  if (v > limit.max)
    limit.max = v;
  if (v < limit.min)
    limit.min = v;
}

} // namespace

// Averages volume and flow over the reference tissue as the divisors for normalisation. It must
// run before setPixelValueLimits, which clamps and divides the same fields in place.
void PerfusionUnit::getMeanPerfVals() {
  const int ref = PerfusionAttrib::GetInstance()->refTissue;
  double volume = 0, flow = 0;
  long n = 0;
  for (const PerfModelParam &r : params) {
    // A refTissue of 0 selects white matter and 1 grey matter; other values take a record that is
    // either.
    const bool selected = ref == 0   ? r.whiteMatter
                          : ref == 1 ? r.greyMatter
                                     : (r.whiteMatter || r.greyMatter);
    if (!selected)
      continue;
    volume += r.volume;
    flow += r.flow;
    ++n;
  }
  // Testing n first avoids 0 / 0 when no record is selected. An empty selection or a mean that is
  // not positive gives 1, so that normalising then leaves the values unchanged instead of flipping
  // their sign or dividing by zero.
  meanVolume = n && volume / n > 0 ? static_cast<float>(volume / n) : 1.0f;
  meanFlow = n && flow / n > 0 ? static_cast<float>(flow / n) : 1.0f;
}

// Finds one upper limit per kind over the records of all slices and replaces what lies above it.
// Low values are not touched.
void PerfusionUnit::removeOutliers() {
  const PerfusionAttrib &p = *PerfusionAttrib::GetInstance();
  std::vector<float> values(params.size());
  // Kind 0 also stands for kinds 1 and 2, which are treated in the inner loop.
  for (int kind : {0, 3, 4, 8, 9, 14, 15, 16, 18, 19, 20, 21}) {
    // The values are copied out, so the limit search works on its own array and the records keep
    // their order.
    for (size_t i = 0; i < params.size(); ++i)
      values[i] = *FloatField(params[i], kind);
    if (values.empty())
      continue;
    const float limit = MathUtils::eliminateOutlayers(values.data(), static_cast<unsigned>(values.size()),
                                                      p.fOutlierQuantile);
    // With a limit of 8, a value of 11 becomes 0 or 8 depending on the setting, while a value of
    // exactly 8 stays.
    const float replacement = p.fSetOutliersToZero ? 0.0f : limit;
    for (PerfModelParam &r : params) {
      // The three volume variants share the limit found from the corrected volume, which keeps
      // them comparable with one another.
      for (int k : kind == 0 ? std::vector<int>{0, 1, 2} : std::vector<int>{kind}) {
        float *v = FloatField(r, k);
        if (*v > limit)
          *v = replacement;
      }
    }
  }
}

// Brings the records to their output units in place and then gathers the range of every kind. A
// second run on the same records would divide by the means and multiply by 60 and 100 again, so it
// belongs once after the values are computed.
void PerfusionUnit::setPixelValueLimits() {
  const PerfusionAttrib &p = *PerfusionAttrib::GetInstance();
  const bool normalise = p.normalizeAUC;
  const int klass = p.BrainClusterClass;
  for (PerfModelParam &r : params) {
    for (float *v : {&r.volume, &r.volumeUncorrected, &r.volumeUnmasked}) {
      *v = std::max(*v, 0.0f);
      if (normalise)
        *v /= meanVolume;
    }
    r.flow = std::max(r.flow, 0.0f);
    if (normalise)
      r.flow /= meanFlow;
    r.mtt = std::max(r.mtt, 0.0f);
    r.chiSquare = std::max(r.chiSquare, 0.0f);
    // Leakage becomes a rate per minute, the unit WriteTexts gives for it: 0.002 turns into 0.12.
    // Extraction becomes a percentage on the next line, 0.25 turning into 25.
    r.k2 *= 60.0f;
    r.extraction *= 100.0f;
    // Uses the volume after its clamp and optional normalisation, so this line has to follow the
    // loop above. A volume of 4 doubles the vessel size, and a volume of 0 makes it 0.
    r.vaiVesselSize *= std::sqrt(std::max(r.volume, 0.0f));
    r.volumeEcho2 = std::max(r.volumeEcho2, 0.0f);
    // Every record's values widen the ranges in the order of their kinds.
    float values[22];
    // Read only after all conversions, so the ranges are in the same units as the values the maps
    // will show.
    MapValues(r, klass, values);
    for (int kind = 0; kind < 22; ++kind)
      Widen(pixelLimits[kind], values[kind]);
  }
  // These kinds get fixed ranges, maximum first, whatever the records hold. A mask with no pixel
  // set would otherwise have an empty range and lose its scaling.
  pixelLimits[10] = {1.0f, 0.0f};
  pixelLimits[12] = {1.0f, 0.0f};
  pixelLimits[17] = {1.0f, -1.0f};
}

float PerfusionUnit::MapValue(const PerfModelParam &r, int kind) const {
  switch (kind) {
  case 10: {
    const int klass = PerfusionAttrib::GetInstance()->BrainClusterClass;
    return klass == 2                        ? r.greyMatter
           : klass == 1                      ? r.whiteMatter
           : (r.greyMatter || r.whiteMatter) ? 1.0f
                                             : 0.0f;
  }
  case 12:
    return r.vessel ? 1.0f : 0.0f;
  case 13:
    return r.lesion ? 1.0f : 0.0f;
  default: {
    // The const_cast only lets FloatField serve a const record; the pointer is read and never
    // written through. A kind without a field gives 0.
    float *v = FloatField(const_cast<PerfModelParam &>(r), kind);
    return v ? *v : 0.0f;
  }
  }
}

// Builds one image per entry of mapKinds for a slice, in that order. The returned list stays owned
// by this object, and the next call or CleanUpTempParameters destroys it. A slice out of range or
// missing mapKinds gives an empty list, not null. setPixelValueLimits must have run before, since
// setImageProps scales by its ranges.
ImageList *PerfusionUnit::CreateOutputMaps(int slice) {
  CleanUpTempParameters();
  outputImages = std::make_unique<ImageList>();
  if (slice < 0 || slice >= sliceCount || !mapKinds)
    return outputImages.get();
  // Has to come before the images are made: currentSlice is read next, and setImageProps finds the
  // vessel flags through currentSliceIndex.
  SetCurrentSlice(slice);
  nImage *first = currentSlice->First();
  const size_t base = static_cast<size_t>(slice) * pixelsPerSlice;
  int position = 1;
  for (int kind : *mapKinds) {
    auto *image = new nImage(nullptr, first->filePath.empty() ? first->fileName : first->filePath);
    image->width = width;
    image->height = height;
    image->pixelCount = pixelsPerSlice;
    image->isColour = false;
    image->Allocate();
    image->imageNo = position++;
    image->sliceNo = first->sliceNo;
    image->infoLines = std::make_unique<plat::TStringList>();
    // The source image's attributes are copied before setImageProps runs, which then overwrites
    // the window and descriptions that do not fit a map.
    if (first->GetImageParameters())
      image->CopyAttributes(first->GetImageParameters(), false);
    image->pixelSpacingKnown = first->pixelSpacingKnown;
    image->sliceThicknessKnown = first->sliceThicknessKnown;
    outputImages->Add(image);
    // mapValues is one buffer shared by all kinds, so setImageProps must use it up before the next
    // kind refills it.
    for (int i = 0; i < pixelsPerSlice; ++i)
      mapValues[i] = kind >= 0 && kind < 22 ? MapValue(params[base + i], kind) : 0.0f;
    setImageProps(image, kind);
  }
  return outputImages.get();
}

void PerfusionUnit::CleanUpTempParameters() {
  if (outputImages) {
    // The images are deleted through the list first, because resetting the pointer afterwards
    // destroys the list itself.
    outputImages->deleteItems();
    outputImages.reset();
  }
}

// Clears the list without calling deleteItems and keeps the list object, unlike
// CleanUpTempParameters.
void PerfusionUnit::ReleaseOutputImages() {
  if (outputImages)
    outputImages->Clear();
}

// Turns the values in mapValues into 16-bit pixels, then sets the display window and the texts.
// The range covers all slices, so a given kind has the same scale on each of them.
void PerfusionUnit::setImageProps(nImage *image, int kind) {
  const PerfusionAttrib &p = *PerfusionAttrib::GetInstance();
  const PixMaxMin limit = kind >= 0 && kind < 22 ? pixelLimits[kind] : PixMaxMin{};
  const float range = limit.max - limit.min;
  // Only the width of the range sets the factor; the minimum is not subtracted, so 0 stays 0. With
  // limits 0 to 5 and an SclMax of 1000, c is 200, 2.5 is stored as 500, and the pixelScale of
  // 0.005 turns it back into 2.5. An empty range leaves values unscaled.
  const float c = limit.min < limit.max ? GeneralSettings::GetInstance()->SclMax / range : 1.0f;
  image->setNumberOfDecimalDigits(limit.min < limit.max ? range : 1.0f);
  const size_t base = static_cast<size_t>(currentSliceIndex) * pixelsPerSlice;
  float largest = -1e30f, smallest = 1e30f;
  for (int i = 0; i < pixelsPerSlice; ++i) {
    float v = mapValues[i];
    // Vessels are blanked except in the unmasked volume and in the brain and vessel masks.
    if (p.fRemoveVessels && params[base + i].vessel && kind != 2 && kind != 10 && kind != 12)
      v = 0;
    // Clamping comes before the cast because converting a float outside the 16-bit range is
    // undefined. Large values can occur as the minimum is kept: limits 90 to 100 with an SclMax of
    // 1000 store 100 as 10000.
    v = std::clamp(v * c, -32768.0f, 32767.0f);
    // Rounds to nearest with halves going up, so 2.5 becomes 3 and -2.5 becomes -2.
    image->pixels[i] = static_cast<int16_t>(std::floor(v + 0.5f));
    largest = std::max(largest, v);
    smallest = std::min(smallest, v);
  }
  // Without pixels the starting values of 1e30 would remain, and they do not fit the 16-bit
  // extremes below.
  if (pixelsPerSlice == 0)
    largest = smallest = 0;
  image->pixelScale = 1.0f / c;
  image->imageMax = static_cast<int16_t>(std::floor(largest + 0.5f));
  image->imageMin = static_cast<int16_t>(std::floor(smallest + 0.5f));
  windowHigh = image->imageMax;
  windowLow = 0;
  // The histogram is consulted only when the scaled values spread over more than one step; a
  // flatter image keeps its own maximum as the upper window end.
  if (largest - smallest > 1) {
    short high = 0, low = 0;
    MathUtils::findImgHistLimits(image->pixels.get(), static_cast<unsigned>(pixelsPerSlice), high, low, 0.98f,
                                 false);
    windowHigh = high;
    windowLow = low;
  }
  // For these kinds the sign carries meaning, so the window is centred on zero. An upper end of
  // 400 gives -400 to 400, width 800 and level 0; other kinds get 0 to 400, width 400 and level
  // 200.
  const bool symmetric = (kind == 8 && p.fDetectPosNegLeakage) || (kind == 16 && p.fSignedVortexAreas) ||
                         kind == 17 || kind == 20;
  const int low = symmetric ? -windowHigh : 0;
  const int high = windowHigh;
  const int widthW = high - low;
  const int level = low + widthW / 2;
  image->windowWidth = image->defaultWindowWidth = widthW;
  image->windowLevel = image->defaultWindowLevel = level;
  image->windowMin = static_cast<int16_t>(low);
  image->windowMax = static_cast<int16_t>(high);
  if (ImagePar *par = image->GetImageParameters()) {
    par->windowWidth = widthW;
    par->windowCenter = level;
    par->imageComments.reset();
    par->seriesDescription.reset();
  }
  WriteTexts(image, kind);
}

void PerfusionUnit::WriteTexts(nImage *image, int kind) {
  const PerfusionAttrib &p = *PerfusionAttrib::GetInstance();
  const std::string leak = p.fLeakageCorrect ? " -Leakage corrected" : "";
  const std::string masked = p.fRemoveVessels ? " -Vessel masked" : "";
  const bool norm = p.normalizeAUC;
  std::string kindText, description, units = "Pixels in arbitrary units", typeLine, sequence;
  switch (kind) {
  case 0:
    kindText = "BloodVolumeMap";
    description = (norm ? "Normalized rCBV map" : "rBV map") + leak + masked;
    units = "Pixels units: mL/100g";
    typeLine = "Image Type: Blood Volume";
    break;
  case 1:
    kindText = "BloodVolumeMap";
    description =
        (norm ? "Normalized rBV map not leakage corrected" : "rBV map -not leakage corrected") + masked;
    units = "Pixels units: mL/100g";
    typeLine = "Image Type: Blood Volume";
    break;
  case 2:
    kindText = "BloodVolumeMap";
    // No vessel suffix here, since setImageProps leaves the vessels in this map.
    description = (norm ? "Normalized rBV map" : "rBV map") + leak;
    units = "Pixels units: mL/100g";
    typeLine = "Image Type: Blood Volume";
    break;
  case 3:
    kindText = "FlowMap";
    description = (norm ? "Normalized rBF map" : "rBF map") + leak + masked;
    units = "Pixels units: mL/100g/min";
    typeLine = "Image Type: Blood Flow";
    break;
  case 4:
    kindText = "MTTMap";
    description = (norm ? "Normalized MTT map" : "MTT map") + leak + masked;
    units = "Pixel units: seconds";
    typeLine = "Image Type: Mean Transit Time (MTT)";
    break;
  case 5:
    units = "Pixel units: seconds";
    // The same timeToPeak field is labelled a delay when the curves were deconvolved.
    if (aifDeconvolution) {
      kindText = "DelayMap";
      description = "Delay Map";
      typeLine = "Image Type: Delay map";
    } else {
      kindText = "TTPMap";
      description = p.fLeakageCorrect ? "Leakage corrected TTP Map" : "TTP Map";
      typeLine = p.fLeakageCorrect ? "Image Type: Time to Peak map - Leakage corrected"
                                   : "Image Type: Time to Peak map";
    }
    break;
  case 6:
    description = "ChiSquare Map";
    sequence = "Chi Square Map";
    typeLine = "Image Type: Chi-square map";
    break;
  case 7:
    description = "Baseline SI image";
    sequence = description;
    typeLine = "Image Type: Baseline SI image";
    break;
  case 8:
    kindText = "LeakageMap";
    description = "Leakage Map";
    units = "Pixels units: 1/minutes";
    typeLine = "Image Type: Contrast agent leakage (K2) map";
    break;
  case 9:
    kindText = "ExtractionMap";
    description = "ExtractionFraction Map";
    units = "Pixels units: percent";
    typeLine = "Image Type: Contrast agent Extraction Fraction (E) map";
    break;
  case 10:
    description = "Brain mask image";
    units = "Pixel units: binary (1:0)";
    typeLine = "Image Type: Brain mask image";
    break;
  case 11:
    description = "Variance image";
    typeLine = "Image Type: Variance image";
    break;
  case 12:
    description = "Vessel mask";
    units = "Pixel units: binary (1:0)";
    typeLine = "Image Type: Vessel mask";
    break;
  case 13:
    description = "Lesion mask";
    units = "Pixel units: binary (1:0)";
    typeLine = "Image Type: Lesion mask";
    break;
  case 14:
    kindText = "RegularizationIndexMap";
    description = "Regularization index Map";
    units = "Pixels units: arbitrary";
    typeLine = "Image Type: Regularization index from iterative Tikhonov regularization";
    break;
  case 15:
  case 16:
  case 17:
  case 18:
  case 19:
  case 20: {
    // Indexed by kind - 15, so the order must follow the cases above: kind 17 takes the third
    // name.
    static const char *const names[] = {"VAI vessel size image",      "VAI vortex area image",
                                        "VAI vortex direction image", "VAI volume fraction image",
                                        "VAI vessel caliber image",   "VAI peak shift image"};
    description = names[kind - 15];
    typeLine = "Image Type: " + description;
    if (kind == 17)
      units = "Pixels units: 1= cw; -1= ccw";
    break;
  }
  case 21:
    description = "rCBV (SE series)image";
    sequence = "rCBV (SE series)";
    typeLine = "Image Type: rCBV (SE series)";
    break;
  default:
    break;
  }
  // These kinds are identified by sequenceName; the others put kindText into imageType. An unknown
  // kind has neither and leaves both as copied.
  const bool named = kind == 6 || kind == 7 || (kind >= 10 && kind <= 13) || (kind >= 15 && kind <= 21);
  // Kinds 6, 7 and 21 have set their own sequence text, which must not be overwritten.
  if (named && sequence.empty())
    sequence = description;
  // Without deconvolution volume and flow are only relative, so this replaces the units chosen in
  // the switch and must come after it. The times of kinds 4 and 5 stay in seconds.
  if (kind <= 3 && !aifDeconvolution)
    units = "Pixels in arbitrary units";
  if (ImagePar *par = image->GetImageParameters()) {
    par->seriesDescription = description;
    par->imageComments = kind == 21 ? "rCBV (image SE series)" : description;
    if (named)
      par->sequenceName = sequence;
    else if (!kindText.empty())
      par->imageType = kindText;
  }
  if (!image->infoLines)
    image->infoLines = std::make_unique<plat::TStringList>();
  plat::TStringList &lines = *image->infoLines;
  // Emptied first so that writing the texts again does not append a second set.
  lines.Clear();
  lines.Add(p.FPfit_type == 2   ? "Curve fit: Gamma Variate"
            : p.FPfit_type == 1 ? "Curve fit: Gaussian"
                                : "Curve fit: None ");
  lines.Add(typeLine);
  if (kind <= 5 && aifDeconvolution)
    lines.Add("AIF Deconvolution (SVD)");
  lines.Add(units);
  lines.Add("Analysis description: " + description);
}
