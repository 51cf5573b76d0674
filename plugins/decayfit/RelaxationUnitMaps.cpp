// The parameter images of one list: one 16-bit image per map code, scaled
// alike for every list of the analysis, with its names and description.

#include "plugins/decayfit/RelaxationUnit.h"

#include "parameters/GeneralSettings.h"
#include "pixstore/ImagePar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// The fixed texts of one map; setImageDescription copies them into the image and its parameters.
struct MapTexts {
  const char *fileName, *typeLine, *comment, *series, *units;
};
// The map code is the index, so the rows must stay in code order.
const MapTexts kTexts[kRelaxationMapCodes] = {
    {"T1map", "Image Type: T1 relaxation time map", "T1 Map", "T1Map", "Pixel units: msec"},
    {"R1Map", "Image Type: R1 (1/T1) relaxation rate map", "R1 Map", "R1Map", "Pixel units: 1/sec"},
    {"T2map", "Image Type: T2 relaxation time map", "T2 Map", "T2Map", "Pixel units: msec"},
    {"R2Map", "Image Type: R2 (1/T2) relaxation rate map", "R2 Map", "R2Map", "Pixel units: 1/sec"},
    {"ChiSquareMap", "Image Type: Chi^2 (error) map", "ChiSqare Map", "ChiSquareMap",
     "Pixel units: arbitrary"},
    {"MoMap", "Image Type: M0 (rel proton density) map", "M0 Map", "M0Map", "Pixel units: arbitrary"},
};

} // namespace

// Builds the maps of one list from its fitted records. The previous output is freed first, so a
// list returned earlier is no longer valid after this call. The unit keeps its pointer to the new
// list and deletes it in CleanUpTempParameters.
ImageList *RelaxationUnit::CreateOutputMaps(int listIndex) {
  CleanUpTempParameters();
  outputImages = new ImageList();
  currentImages = (*sliceLists)[static_cast<size_t>(listIndex)];
  // Records of all lists lie end to end: with 65536 pixels an image, list 2 starts at record
  // 131072.
  sliceRecords = records.data() + static_cast<size_t>(listIndex) * pixelsPerImage;
  nImage *reference = currentImages->First();
  std::vector<nImage *> images;
  for (int k = 0; k < mapCount; ++k) {
    auto *image = new nImage(nullptr, reference->filePath);
    outputImages->Add(image);
    images.push_back(image);
    image->width = imageWidth;
    image->height = imageHeight;
    image->pixelCount = pixelsPerImage;
    image->Allocate();
    // setImageProps writes only values other than 0, so the background has to be cleared here.
    std::fill(image->pixels.get(), image->pixels.get() + pixelsPerImage, int16_t(0));
    image->imageNo = k + 1;
    image->infoLines = std::make_unique<plat::TStringList>();
    // Parameters must exist either way, because setImageProps uses them without a test.
    if (reference->GetImageParameters())
      image->CopyAttributes(reference->GetImageParameters(), false);
    else
      image->parameters = std::make_unique<ImagePar>();
    image->pixelSpacingKnown = reference->pixelSpacingKnown;
    image->sliceThicknessKnown = reference->sliceThicknessKnown;
  }
  // The time is taken once before the threads start, so all maps of a list carry the same stamp.
  const std::time_t now = Clock()();
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[16];
  std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
  // Must be set before the threads run, since setImageProps divides this range by the limits.
  scaleRange = GeneralSettings::GetInstance()->SclMax;
  // The images are apart from each other: one a thread.
  Share(static_cast<unsigned>(mapCount), 1, [&](unsigned from, unsigned to, int) {
    for (unsigned k = from; k < to; ++k) {
      const int code = (*mapCodes)[k];
      // Each map has its own buffer and image, and the shared records are only read, so the
      // threads need no lock.
      std::vector<float> &values = mapBuffers[k];
      for (int i = 0; i < pixelsPerImage; ++i)
        values[static_cast<size_t>(i)] = RelaxationValue(sliceRecords[i], code);
      setImageProps(images[k], code, values.data(), stamp);
    }
  });
  return outputImages;
}

// Converts one map to 16-bit pixels and sets its window and texts. The scale comes from the limits
// of the map code, not from this image's extremes, so equal values get equal pixels in every
// slice.
void RelaxationUnit::setImageProps(nImage *image, int code, const float *values,
                                   const std::string &stamp) const {
  const bool known = code >= 0 && code < kRelaxationMapCodes;
  const float high = known ? limits[code][0] : 0.0f;
  const float low = known ? limits[code][1] : 0.0f;
  float scale = 1.0f;
  // With limits of 0 and 4000 and a range of 32000 the scale is 8: a T1 of 1200 is stored as 9600,
  // and the pixelScale of 0.125 brings it back. Limits that span nothing keep the scale at 1.
  if (high > low)
    scale = scaleRange / (high - low);

  float lowest = 1000.0f, highest = -1000.0f;
  int16_t *pixels = image->pixels.get();
  for (int i = 0; i < pixelsPerImage; ++i) {
    const float v = values[i] * scale;
    if (v != 0.0f) {
      // Values are held to the 16-bit range before the cast, as converting a float outside it is
      // undefined. Adding 0.5 before the floor rounds to the nearest integer.
      float c = std::min(v, 32767.0f);
      if (c < -32768.0f)
        c = -32768.0f;
      pixels[i] = static_cast<int16_t>(std::floor(c + 0.5f));
    }
    lowest = std::min(lowest, v);
    highest = std::max(highest, v);
  }
  image->imageMax = static_cast<int16_t>(std::clamp(std::floor(highest + 0.5f), -32768.0f, 32767.0f));
  image->imageMin = static_cast<int16_t>(std::clamp(std::floor(lowest + 0.5f), -32768.0f, 32767.0f));
  image->pixelScale = 1.0f / scale;

  short upper = image->imageMax;
  // The histogram is skipped for a nearly flat map, whose window simply ends at the maximum.
  if (highest - lowest > 1.0f) {
    try {
      short histLow = 0;
      MathUtils::findImgHistLimits(pixels, static_cast<unsigned>(pixelsPerImage), upper, histLow, 0.98f,
                                   true);
    } catch (const std::exception &) {
      // The failed call may have changed the limit already, so it is set back to the image
      // maximum.
      upper = image->imageMax;
    }
  }
  image->windowMin = 0;
  image->windowMax = upper;
  ImagePar *par = image->GetImageParameters();
  par->windowWidth = upper;
  par->windowCenter = upper / 2;
  image->windowWidth = image->defaultWindowWidth = upper;
  image->windowLevel = image->defaultWindowLevel = upper / 2;
  // Comments copied from the source image would mislabel the map. They are cleared before
  // setImageDescription, which fills them only for a known code.
  par->imageComments.reset();
  par->seriesDescription.reset();
  setImageDescription(image, code, stamp);
  // The span goes back to real units, since the digits concern displayed values, not stored ones.
  image->setNumberOfDecimalDigits((highest - lowest) / scale);
}

// An unknown code gets no name or units, only the closing analysis lines with an empty
// description.
void RelaxationUnit::setImageDescription(nImage *image, int code, const std::string &stamp) const {
  ImagePar *par = image->GetImageParameters();
  if (code >= 0 && code < kRelaxationMapCodes) {
    const MapTexts &t = kTexts[code];
    image->fileName = t.fileName;
    image->infoLines->Add(t.typeLine);
    par->imageComments = std::string(t.comment);
    par->seriesDescription = std::string(t.series);
    image->infoLines->Add(t.units);
  }
  image->infoLines->Add("Analysis description: " + par->seriesDescription.value_or(std::string()));
  image->infoLines->Add("-----------------------");
  image->infoLines->Add("Analysis timestamp: " + stamp);
}

// The items go before the list that holds them. The null pointer makes a second call do nothing.
void RelaxationUnit::CleanUpTempParameters() {
  if (!outputImages)
    return;
  outputImages->deleteItems();
  delete outputImages;
  outputImages = nullptr;
}
