/*
 * Correlates a seed course with the course of each pixel and turns the coefficients into map
 * images. Initialize caches the series' dimensions and drops the old seed, so ComputeIdealFromROI
 * has to run after it and before any maps are built. ComputeAllSlices picks the kinds of map,
 * BuildMaps makes one image per slice, and ComputeOneSlice supplies that slice's coefficients. The
 * work buffers are members reused from slice to slice, so a result reference holds its values only
 * until the next slice is computed.
 */
#include "plugins/netmap/RestingStateProcess.h"

#include "parameters/TRestingStateAttrib.h"
#include "pixstore/ImagePar.h"
#include "pixstore/WinDomainInterface.h"
#include "utilities/math/MathUtils.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

RestingStateProcess *gProcess = nullptr;

void FreeImages(std::unique_ptr<ImageList> &list) {
  if (list)
    list->deleteItems();
  list.reset();
}

// trunc(single(r * scale)); a single-precision product above 32767 is stored as 32767.
int16_t MapValue(double r, double scale) {
  // The limits are tested before the cast because converting a float outside the int16_t range is
  // undefined. Truncation goes towards zero: at a scale of 1000, -0.1239 becomes -123.
  const float v = static_cast<float>(r * scale);
  if (v > 32767.0f)
    return 32767;
  if (v < -32768.0f)
    return -32768;
  return static_cast<int16_t>(std::trunc(v));
}

} // namespace

// The images die with this struct, so a caller that wants to keep a map must release its list from
// here first; an emptied pointer is skipped.
CorrelationMaps::~CorrelationMaps() {
  FreeImages(positive);
  FreeImages(negative);
  FreeImages(correlation);
}

RestingStateProcess *RestingStateProcess::GetInstance() {
  if (!gProcess)
    gProcess = new RestingStateProcess();
  return gProcess;
}

void RestingStateProcess::DeleteInstance() { delete gProcess; }

RestingStateProcess::~RestingStateProcess() {
  CleanUp();
  if (gProcess == this)
    gProcess = nullptr;
}

void RestingStateProcess::CleanUp() {
  fSeed = {};
  fResult = {};
  fValues = {};
  fPlanes = {};
}

void RestingStateProcess::Initialize(WinDomainInterface *preprocessed, WinDomainInterface *source) {
  CleanUp();
  fPreprocessed = preprocessed;
  fSource = source;
  // Without a preprocessed domain the counts below become 0, which makes the later methods return
  // empty results instead of failing.
  fSeries = preprocessed ? preprocessed->getImageSeries() : nullptr;
  fSlices = preprocessed ? preprocessed->getSliceCount() : 0;
  fDynamics = preprocessed ? preprocessed->getDynScanCount() : 0;
  const nImage *current = preprocessed ? preprocessed->getCurrentImage() : nullptr;
  fPixelCount = current ? current->pixelCount : 0;
  ImageList *active = preprocessed ? preprocessed->getActiveImageArray() : nullptr;
  const nImage *first = active && active->Count() > 0 ? active->First() : nullptr;
  fColumns = first ? first->width : 0;
  fRows = first ? first->height : 0;
  fReady = true;
}

const std::vector<double> &RestingStateProcess::ComputeIdealFromROI() {
  ImageList *active = fPreprocessed ? fPreprocessed->getActiveImageArray() : nullptr;
  const int n = active ? active->Count() : 0;
  // Entry i is the ROI mean of image i in the active array. ComputeOneSlice pairs entry k with
  // dynamic k, so the active array must hold the images in dynamic order.
  std::vector<double> seed(static_cast<size_t>(n), 0.0);
  for (int i = 0; i < n; ++i)
    seed[static_cast<size_t>(i)] = fPreprocessed->getRoiMean(active->getItem(i));
  fSeed = std::move(seed);
  return fSeed;
}

const std::vector<double> &RestingStateProcess::ComputeOneSlice(int slice) {
  if (fResult.size() != static_cast<size_t>(fPixelCount))
    fResult.assign(static_cast<size_t>(fPixelCount), 0.0);
  if (!fPreprocessed || fPixelCount <= 0)
    return fResult;
  ImageList list;
  fPreprocessed->generateImageArray(slice, fDynamics, fSlices, fPreprocessed->getSeqDynScans(), &list);
  const bool noiseOn = fPreprocessed->getShowNoiseLevel();
  const int noise = fPreprocessed->getNoiseLevel();
  // The seed may be shorter or longer than the series: both are read only
  // as far as the shorter one goes.
  const int m = std::min({list.Count(), fDynamics, static_cast<int>(fSeed.size())});
  fPlanes.resize(static_cast<size_t>(std::max(m, 0)));
  fValues.resize(static_cast<size_t>(std::max(m, 0)));
  // These pointers are borrowed from the images and are refilled on each call; they own nothing.
  for (int k = 0; k < m; ++k)
    fPlanes[static_cast<size_t>(k)] = list.getItem(k)->pixels.get();
  // With no common dynamics the pixel count is 0, so the loop never touches fPlanes[0] and the
  // result stays all zeros.
  const int pixels = m > 0 ? std::min(fPixelCount, list.getItem(0)->pixelCount) : 0;
  // Needed because the buffer still holds the previous slice, and pixels skipped as noise must
  // read 0.
  std::fill(fResult.begin(), fResult.end(), 0.0);
  for (int i = 0; i < pixels; ++i) {
    // Only the first dynamic decides: with a noise level of 50, a pixel starting at 49 is skipped
    // even if its later values are higher.
    if (noiseOn && fPlanes[0][i] < noise)
      continue;
    // The pixel's values lie in separate images, so they are gathered into one contiguous course
    // for the correlation.
    for (int k = 0; k < m; ++k)
      fValues[static_cast<size_t>(k)] = fPlanes[static_cast<size_t>(k)][i];
    fResult[static_cast<size_t>(i)] =
        MathUtils::PearsonCorrelationCoefficient(fSeed.data(), fValues.data(), static_cast<unsigned>(m));
  }
  return fResult;
}

std::unique_ptr<ImageList> RestingStateProcess::BuildMaps(MapKind kind, double p, double n) {
  auto maps = std::make_unique<ImageList>();
  if (!fPreprocessed)
    return maps;
  ImageList *sorted = fPreprocessed->getSliceSortImageArray();
  if (!sorted)
    sorted = fPreprocessed->getActiveImageArray();
  const int slices = sorted ? std::min(fSlices, sorted->Count()) : 0;
  const double scale = kMapScale;
  int low = -kMapScale;
  const char *description = "Correlation Map";
  if (kind == MapKind::Positive) {
    low = static_cast<int>(std::trunc(scale * p));
    description = "Positive Correlation Map";
  } else if (kind == MapKind::Negative) {
    low = static_cast<int>(std::trunc(scale * n));
    description = "Negative Correlation Map";
  }
  // The display window spans from the threshold to full scale. If kMapScale were 1000, a positive
  // threshold of 0.25 would give low 250, width 750 and centre 625, while the plain correlation
  // map would run from -1000 to 1000 around 0.
  const int width = kMapScale - low;
  const int centre = kind == MapKind::Correlation ? 0 : low + width / 2;
  for (int i = 0; i < slices; ++i) {
    nImage *source = sorted->getItem(i);
    auto image = std::make_unique<nImage>(nullptr, source->filePath);
    image->fileName = source->fileName;
    image->copyImageParams(source, false);
    if (source->GetImageParameters())
      image->CopyAttributes(source->GetImageParameters(), false);
    // The size is set after the source's parameters are copied, so that it overrides them, and
    // before Allocate, which is given no size of its own.
    image->width = fColumns;
    image->height = fRows;
    image->pixelCount = fColumns * fRows;
    image->isColour = false;
    image->Allocate();
    image->parameters->seriesDescription = std::string(description);
    // Multiplying a stored value by this gives the coefficient back: at a scale of 1000, 500 reads
    // as 0.5.
    image->pixelScale = static_cast<float>(1.0 / scale);
    image->infoLines = std::make_unique<plat::TStringList>();
    image->imageMin = image->windowMin = static_cast<int16_t>(low);
    image->imageMax = image->windowMax = static_cast<int16_t>(kMapScale);
    image->windowWidth = image->defaultWindowWidth = width;
    image->windowLevel = image->defaultWindowLevel = centre;
    image->parameters->windowWidth = width;
    image->parameters->windowCenter = centre;

    // Slices are numbered from 1 here, while the template images are indexed from 0.
    const std::vector<double> &r = ComputeOneSlice(i + 1);
    const int count = std::min(image->pixelCount, static_cast<int>(r.size()));
    int16_t *out = image->pixels.get();
    // Both thresholds are strict, so a coefficient equal to its threshold is not written. The
    // negative threshold is a positive magnitude and its map stores flipped signs: with n = 0.25
    // and a scale of 1000, -0.5 is stored as 500.
    for (int j = 0; j < count; ++j) {
      const double v = r[static_cast<size_t>(j)];
      if (kind == MapKind::Correlation)
        out[j] = MapValue(v, scale);
      else if (kind == MapKind::Positive && v > p)
        out[j] = MapValue(v, scale);
      else if (kind == MapKind::Negative && -v > n)
        out[j] = MapValue(v, -scale);
    }
    maps->Add(image.release());
  }
  return maps;
}

// Only the requested lists are created and the others stay null, so callers must test them. Asking
// for positive and negative together computes every slice's correlation twice, once per map.
CorrelationMaps RestingStateProcess::ComputeAllSlices(int outputType) {
  const TRestingStateAttrib *settings = TRestingStateAttrib::GetInstance();
  const double p = settings->PosThreshold, n = settings->NegThreshold;
  CorrelationMaps maps;
  if (outputType == cotCorrelation)
    maps.correlation = BuildMaps(MapKind::Correlation, p, n);
  if (outputType == cotPositive || outputType == cotPositiveNegative)
    maps.positive = BuildMaps(MapKind::Positive, p, n);
  if (outputType == cotNegative || outputType == cotPositiveNegative)
    maps.negative = BuildMaps(MapKind::Negative, p, n);
  return maps;
}
