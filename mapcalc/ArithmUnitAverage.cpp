// Summaries of a list over time: the whole-list average with its overlays,
// the variance and temporal SNR maps, and the block average.

#include "mapcalc/ArithmAttrib.h"
#include "mapcalc/ArithmUnit.h"
#include "mapcalc/detail/ArithmDetail.h"
#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "utilities/math/MathUtils.h"

#include <algorithm>
#include <cmath>

using mapcalc::detail::allocate;
using mapcalc::detail::kOutOfMemory;
using mapcalc::detail::kOutOfMemoryCopy;
using mapcalc::detail::PixelReader;
using mapcalc::detail::ValueRange;

namespace {

// Turns a list of images into summary maps: one image of means, variances or temporal SNR, or a
// shorter series of block means. The two whole-list maps share newSummaryImage for the output
// header and buffer, scale floats to 16-bit values with pixelScale as the way back, and let
// SummaryWindow set the display. Clamp16 limits a value to the 16-bit range because converting an
// out-of-range double is undefined; it truncates fractions, so its callers round first. The block
// average collects floats for fillImArray, after which slice geometry is corrected from
// blockLength and images.
int16_t Clamp16(double v) { return static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0)); }

// Window of the average and variance maps: from 0 to the 95 % point.
void SummaryWindow(nImage *out) {
  short high = 0, low = 0;
  // The limits come from the stored 16-bit pixels, so out->pixels must be completely filled before
  // this runs.
  mapcalc::detail::HistLimits(out->pixels.get(), static_cast<unsigned>(out->pixelCount), high, low, 0.95f,
                              true);
  out->windowMax = high;
  out->windowMin = 0;
  out->windowWidth = out->defaultWindowWidth = out->parameters->windowWidth = high;
  // Half of the upper limit, by integer division: a high of 1001 gives width 1001 and level 500.
  out->windowLevel = out->defaultWindowLevel = out->parameters->windowCenter = high / 2;
}

} // namespace

// Makes the single output image of a whole-list map, taking size and header attributes from the
// first input. The caller still has to fill the pixels, pixelScale, the extremes and the window.
nImage *ArithmUnit::newSummaryImage(nImage *first, const char *fileName, const char *description,
                                    const char *info) {
  nImage *out = new nImage(this, first->filePath);
  // Recorded before Allocate can throw, so the unit keeps hold of the image when memory runs out.
  owned.push_back(out);
  out->width = first->width;
  out->height = first->height;
  out->pixelCount = first->width * first->height;
  out->CopyAttributes(first->parameters.get(), false);
  out->pixelSpacingKnown = first->pixelSpacingKnown;
  out->sliceThicknessKnown = first->sliceThicknessKnown;
  out->imageNo = 1;
  out->fileName = fileName;
  out->parameters->seriesDescription = description;
  out->parameters->imageComments = description;
  out->infoLines = std::make_unique<plat::TStringList>();
  out->infoLines->Add(info);
  try {
    out->Allocate();
  } catch (const std::bad_alloc &) {
    throw plat::Exception(kOutOfMemoryCopy);
  }
  return out;
}

// Each pixel of the output is the mean of that pixel over the list, and each overlay plane of the
// first image is averaged the same way. An empty list leaves after freeOutput without making an
// image.
void ArithmUnit::doImAverage(ImageList *list) {
  freeOutput();
  images = list;
  const int n = list->Count();
  if (n == 0)
    return;
  nImage *first = list->First();
  pixelCount = first->width * first->height;
  nImage *out = newSummaryImage(first, "Averaged Image", "Averaged image", "Averaged Image");
  // The first image alone decides how many planes are averaged; further planes in later images are
  // ignored.
  const int overlayCount = first->overlays ? static_cast<int>(first->overlays->size()) : 0;
  std::vector<ValueRange> overlayRange(overlayCount);
  if (overlayCount > 0) {
    out->overlays = std::make_unique<OverlayList>();
    for (int k = 0; k < overlayCount; ++k) {
      auto plane = std::make_unique<OverlayStruct>(out);
      try {
        plane->values.reset(new int16_t[pixelCount]());
      } catch (const std::bad_alloc &) {
        throw plat::Exception(kOutOfMemoryCopy);
      }
      out->overlays->push_back(std::move(plane));
    }
  }
  std::vector<float> means;
  allocate(means, pixelCount, kOutOfMemoryCopy);
  std::vector<PixelReader> readers;
  readers.reserve(n);
  for (int i = 0; i < n; ++i)
    readers.emplace_back(list->getItem(i));
  // Image after image, so each buffer is read in one pass; every pixel's
  // sum still adds the images in list order.
  std::vector<float> overlaySums(static_cast<size_t>(overlayCount) * pixelCount, 0.0f);
  float *sum = means.data();
  for (int i = 0; i < n; ++i) {
    nImage *img = list->getItem(i);
    readers[i].each(pixelCount, [sum](int j, float v) { sum[j] += v; });
    for (int k = 0; k < overlayCount; ++k) {
      const OverlayStruct *o =
          img->overlays && k < static_cast<int>(img->overlays->size()) ? (*img->overlays)[k].get() : nullptr;
      // An image without this plane adds nothing, yet the divisor below stays n: a plane value of
      // 6 in one of two images averages to 3.
      if (!o || !o->values)
        continue;
      float *sum = overlaySums.data() + static_cast<size_t>(k) * pixelCount;
      for (int j = 0; j < pixelCount; ++j)
        sum[j] += o->values[j] * o->scale;
    }
  }
  ValueRange range;
  for (int j = 0; j < pixelCount; ++j) {
    means[j] /= n;
    range.add(means[j]);
  }
  for (int k = 0; k < overlayCount; ++k) {
    const float *sum = overlaySums.data() + static_cast<size_t>(k) * pixelCount;
    int16_t *plane = (*out->overlays)[k]->values.get();
    for (int j = 0; j < pixelCount; ++j) {
      // Overlay means are rounded to whole numbers, halves upwards: 2.5 becomes 3 and -2.5 becomes
      // -2.
      plane[j] = Clamp16(std::floor(sum[j] / n + 0.5));
      overlayRange[k].add(plane[j]);
    }
  }
  // Spreads the range of the means over 5000 stored steps. With means from 0 to 500, e is 10, a
  // mean of 250.04 is stored as 2500, and pixelScale 0.1 reads it back as 250.0. A flat image
  // keeps e at 1, which avoids dividing by zero.
  const float e = range.hi != range.lo ? 5000.0f / (range.hi - range.lo) : 1.0f;
  for (int j = 0; j < pixelCount; ++j)
    out->pixels[j] = Clamp16(std::floor(means[j] * e + 0.5));
  out->pixelScale = 1.0f / e;
  out->setNumberOfDecimalDigits(range.hi - range.lo);
  out->imageMax = Clamp16(std::floor(range.hi * e + 0.5));
  out->imageMin = Clamp16(std::floor(range.lo * e + 0.5));
  SummaryWindow(out);
  for (int k = 0; k < overlayCount; ++k) {
    OverlayStruct &o = *(*out->overlays)[k];
    o.maxValue = o.windowMax = static_cast<int16_t>(overlayRange[k].hi);
    o.minValue = o.windowMin = static_cast<int16_t>(overlayRange[k].lo);
  }
  outputImages = std::make_unique<ImageList>();
  outputImages->Add(out);
}

// Builds the sample variance of each pixel over the list or, with tSNR, the mean divided by the
// standard deviation. Both need only the running sum and sum of squares, so each image is read
// once.
void ArithmUnit::GetVarianceMap(ImageList *list, bool tSNR) {
  const ArithmAttrib &a = *ArithmAttrib::GetInstance();
  freeOutput();
  images = list;
  const int n = list->Count();
  if (n == 0)
    return;
  nImage *first = list->First();
  pixelCount = first->width * first->height;
  nImage *out = tSNR ? newSummaryImage(first, "temporal SNR", "temporal SNR", "temporal SNR image")
                     : newSummaryImage(first, "Variance Image", "Variance image", "Variance Image");
  std::vector<float> values;
  allocate(values, pixelCount, kOutOfMemoryCopy);
  std::vector<PixelReader> readers;
  readers.reserve(n);
  for (int i = 0; i < n; ++i)
    readers.emplace_back(list->getItem(i));
  // The divisor is n - 1, but 1 for a single image, whose variance then comes out as 0 instead of
  // 0/0.
  const double d = n >= 2 ? n - 1 : 1;
  // Sums are kept in double because the variance is a small difference of two large numbers, and
  // float would lose it.
  std::vector<double> sums(static_cast<size_t>(pixelCount), 0.0),
      squares(static_cast<size_t>(pixelCount), 0.0);
  double *s1 = sums.data(), *s2 = squares.data();
  for (int i = 0; i < n; ++i)
    readers[i].each(pixelCount, [s1, s2](int j, float f) {
      const double v = f;
      s1[j] += v;
      s2[j] += v * v;
    });
  ValueRange range;
  for (int j = 0; j < pixelCount; ++j) {
    const double s = sums[j], q = squares[j];
    // Values 1, 2, 3 give s = 6 and q = 14, so the variance is (14 - 12) / 2 = 1 and the temporal
    // SNR is 2 / 1 = 2.
    double value = (q - s * s / n) / d;
    // Rounding can leave a constant pixel a hair below 0.
    if (value < 0)
      value = 0;
    // A pixel that never changes has variance 0 and keeps 0 in the SNR map, since the division
    // would have no finite result.
    if (tSNR && value > 0)
      value = (s / n) / std::sqrt(value);
    values[j] = static_cast<float>(value);
    range.add(values[j]);
  }
  float largest = range.hi;
  // Replaces the top of the scale by the limit found for 0.98, so a few extreme pixels don't
  // squeeze the rest into a handful of stored steps.
  if (a.removeOutliers)
    largest = MathUtils::eliminateOutlayers(values.data(), static_cast<unsigned>(pixelCount), 0.98f);
  const float e = largest != range.lo ? 25000.0f / (largest - range.lo) : 1.0f;
  for (int j = 0; j < pixelCount; ++j) {
    // Values above the limit are cut to it. With range.lo 0 and largest 50, e is 500; a value of
    // 80 is stored as 25000 and reads back as 50.
    const float v = std::min(values[j], largest);
    out->pixels[j] = Clamp16(std::floor(v * e + 0.5));
  }
  out->pixelScale = 1.0f / e;
  out->imageMax = Clamp16(std::floor(largest * e + 0.5));
  out->imageMin = Clamp16(std::floor(range.lo * e + 0.5));
  SummaryWindow(out);
  outputImages = std::make_unique<ImageList>();
  outputImages->Add(out);
}

// Fills n weights that rise over the first half of a block and fall over the second, with
// averageWeight as the peak. Without a usable half or peak, each weight is 1/n.
void ArithmUnit::getWfact(int n, float *weights) {
  const int w = ArithmAttrib::GetInstance()->averageWeight;
  const int h = n / 2;
  if (h < 1 || w < 2) {
    for (int i = 0; i < n; ++i)
      weights[i] = 1.0f / n;
    return;
  }
  // For n = 4 and w = 3, h is 2 and e is 8: the rising side gives 1/8 and 2/8, the falling side
  // 3/8 and 2/8. Both ramps use integer division, and no numerator drops below 1.
  const float e = static_cast<float>(n * (w - 1));
  for (int i = 0; i < h; ++i)
    weights[i] = static_cast<float>(i * (w - 1) / h + 1) / e;
  for (int m = 0; m < n - h; ++m)
    weights[h + m] = static_cast<float>(w - m * ((w - 1) / h)) / e;
}

// Copies the first blockOffset images unchanged, then replaces each run of blockSize images by one
// average.
void ArithmUnit::doBlockAverage(ImageList *list, WinDomainInterface *dom) {
  const ArithmAttrib &a = *ArithmAttrib::GetInstance();
  images = list;
  domain = dom;
  const int n = list->Count();
  nImage *first = n > 0 ? list->First() : nullptr;
  pixelCount = first ? first->width * first->height : 0;
  columns = first ? first->width : 0;
  const int c = std::max(a.blockSize, 1);
  const int o = std::clamp(a.blockOffset, 0, n);
  blockLength = c;
  // Integer division drops an incomplete last block: 11 images with offset 2 and block size 4 give
  // 2 blocks and 4 outputs, and the image at index 10 is not used.
  const int blocks = (n - o) / c;
  outputCount = o + blocks;
  // Widened before multiplying, because outputs times pixels can exceed an int.
  totalCount = static_cast<long long>(outputCount) * pixelCount;
  std::vector<float> weights;
  if (a.averageWeight >= 2 && c >= 3) {
    weights.resize(c);
    getWfact(c, weights.data());
  }
  std::vector<float> result;
  allocate(result, totalCount, kOutOfMemory);
  ValueRange range;
  for (int i = 0; i < o; ++i) {
    PixelReader r(list->getItem(i));
    float *out = result.data() + static_cast<long long>(i) * pixelCount;
    for (int j = 0; j < pixelCount; ++j) {
      out[j] = r.physical(j, false);
      range.add(out[j]);
    }
  }
  for (int b = 0; b < blocks; ++b) {
    float *out = result.data() + static_cast<long long>(o + b) * pixelCount;
    for (int m = 0; m < c; ++m) {
      PixelReader r(list->getItem(o + b * c + m));
      const float w = weights.empty() ? 1.0f : weights[m];
      for (int j = 0; j < pixelCount; ++j)
        out[j] += r.physical(j, false) * w;
    }
    for (int j = 0; j < pixelCount; ++j) {
      // Only the plain sum is divided by c; getWfact has already put the divisor into its weights.
      if (weights.empty())
        out[j] /= static_cast<float>(c);
      range.add(out[j]);
    }
  }
  fillImArray(result.data(), range.hi, range.lo, false);
  // The correction maps output k to input k * blockLength, which holds only without leading copied
  // images. It is also limited to a single dynamic with several slices, where neighbouring list
  // entries are slices, not time points.
  if (dom && dom->getDynScanCount() == 1 && dom->getSliceCount() >= 2 && o == 0)
    UpdateAveragedImageGeometry();
}

// Widens the slice geometry of averaged outputs to that of their blocks. It relies on blockLength,
// images and outputImages as doBlockAverage leaves them.
void ArithmUnit::UpdateAveragedImageGeometry() {
  if (!outputImages || !images || images->Count() == 0)
    return;
  const int c = blockLength;
  const ImagePar *first = images->First()->parameters.get();
  for (int k = 0; k < outputImages->Count(); ++k) {
    nImage *out = outputImages->getItem(k);
    if (k * c >= images->Count())
      break;
    nImage *src = images->getItem(k * c);
    if (!out->parameters || !src->parameters)
      continue;
    ImagePar &p = *out->parameters;
    const ImagePar &s = *src->parameters;
    // Thickness is taken from the first input, spacings from the first image of the block. With c
    // = 4, slices 2 thick become 8 thick.
    if (first)
      p.sliceThickness = first->sliceThickness * c;
    p.spacingBetweenSlices = s.spacingBetweenSlices * c;
    p.sliceSpacing = s.sliceSpacing * c;
    if (p.imagePositionText && s.imagePositionText)
      p.imagePositionText = s.imagePositionText;
    if (p.imageOrientationText && s.imageOrientationText)
      p.imageOrientationText = s.imageOrientationText;
  }
}
