/*
 * Measures the pixels of a region or point list and writes mean, SD, extremes, median and area
 * into the image's current region record, with a second group if the image has overlays.
 * GetRoiPixels clears the mask, then sends pixels through visit into the accumulators, or sums
 * whole spans when only the image group is wanted. Store turns each accumulator into its results
 * at the end. Both groups share one pixel count, so a pixel left out of one is left out of the
 * other.
 */
#include "regionkit/RoiStatistics.h"

#include <algorithm>
#include <cmath>

namespace regionkit {

// Reads the image at once, so it must not be null; GetRoiPixels checks that before building one.
PixelValueScale::PixelValueScale(nImage *image) {
  scale = image->pixelScale;
  vendor = image->setPxlScls(&px);
}

namespace {

float MedianOfSorted(const std::vector<short> &v) {
  if (v.empty())
    return 0.0f;
  const size_t n = v.size();
  if (n % 2)
    return v[n / 2];
  return (static_cast<float>(v[n / 2 - 1]) + static_cast<float>(v[n / 2])) / 2.0f;
}

// One group of running results: sums in double, extremes from the first counted value.
struct Accumulator {
  double sum = 0, sumSq = 0;
  float minimum = 0, maximum = 0;
  bool any = false;
  // The unscaled values are kept for the median, which is selected among shorts and converted
  // afterwards.
  std::vector<short> raw;

  void Add(float value, short rawValue) {
    sum += value;
    sumSq += static_cast<double>(value) * value;
    if (!any) {
      // The first value sets both extremes, so the initial zeros never take part.
      minimum = maximum = value;
      any = true;
    } else {
      minimum = std::min(minimum, value);
      maximum = std::max(maximum, value);
    }
    raw.push_back(rawValue);
  }
};

// The median of raw values by selection; the list is reordered.
float SelectMedian(std::vector<short> &v, const PixelValueScale *valueScale, float scale) {
  if (v.empty())
    return 0.0f;
  const size_t n = v.size(), mid = n / 2;
  std::nth_element(v.begin(), v.begin() + mid, v.end());
  auto real = [&](short raw) { return valueScale ? (*valueScale)(raw) : raw * scale; };
  if (n % 2)
    return real(v[mid]);
  // After the selection everything before mid is no larger than v[mid], so the largest of that
  // part is the other middle value. For 7, 1, 5, 3 it finds 5 and 3, and the median is 4.
  const short below = *std::max_element(v.begin(), v.begin() + mid);
  return (real(below) + real(v[mid])) / 2.0f;
}

void Store(float *out, Accumulator &acc, long long n, float area, float emptyMin, float emptyMax,
           float medianScale, const PixelValueScale *valueScale) {
  float mean, sd;
  // With fewer than two values there is no spread to divide by n - 1; the sum itself is then the
  // mean, 0 for an empty group.
  if (n < 2) {
    mean = static_cast<float>(acc.sum);
    sd = 0.0f;
  } else {
    mean = static_cast<float>(acc.sum / n);
    // The values 2 and 4 have sum 6 and sum of squares 20, so this is (20 - 18) / 1 = 2 and SD is
    // 1.41. Rounding can push it just below zero for nearly equal values, and the root of that
    // would be NaN.
    const double bracket = (acc.sumSq - acc.sum * acc.sum / n) / (n - 1);
    sd = static_cast<float>(bracket < 0 ? bracket : std::sqrt(bracket));
  }
  out[rsMean] = mean;
  // An empty group gets the caller's fallback limits, whose minimum lies above the maximum.
  out[rsMax] = acc.any ? acc.maximum : emptyMax;
  out[rsMin] = acc.any ? acc.minimum : emptyMin;
  out[rsArea] = area;
  out[rsSD] = sd;
  // Reorders acc.raw, so it must stay the last use of that list.
  out[rsMedian] = SelectMedian(acc.raw, valueScale, medianScale);
}

} // namespace

float GetMedianValue(std::list<short> *values) {
  if (!values)
    return 0.0f;
  // Sorts the caller's list in place.
  values->sort();
  std::vector<short> v(values->begin(), values->end());
  return MedianOfSorted(v);
}

// Floats made with new are appended to values, which is not cleared first; whoever holds the list
// has to free them. The statistics are written even if no pixel was counted.
void GetRoiPixels(nImage *image, const RoiPixelSource &source, const RoiPixelOptions &options,
                  RoiValueList *values) {
  if (!image || !image->currentRoi)
    return;
  RoiBufferItem &record = *image->currentRoi;
  const int columns = image->width, rows = image->height;
  const int pixels = columns * rows;
  // Clears the marks of an earlier run; the mask must have an entry for each image pixel.
  if (record.mask && pixels > 0)
    std::fill(record.mask.get(), record.mask.get() + pixels, 0);
  const PixelValueScale valueOf(image);
  const OverlayStruct *overlay = nullptr;
  if (image->overlays && !image->overlays->empty()) {
    // The cast turns a negative index into a huge one, so it falls back to the first overlay just
    // like an index past the end.
    const size_t index = static_cast<size_t>(options.overlayIndex) < image->overlays->size()
                             ? static_cast<size_t>(options.overlayIndex)
                             : 0;
    overlay = (*image->overlays)[index].get();
  }
  const int16_t *plane = overlay ? overlay->values.get() : nullptr;
  const float overlayScale = overlay ? overlay->scale : 1.0f;

  Accumulator img, ovl;
  size_t expected = 0;
  if (source.imagePoints)
    expected = source.imagePoints->size();
  else if (source.region) // it visits only the image's pixels, however far it reaches
    expected = static_cast<size_t>(std::min<long long>(source.region->PixelCount(), std::max(pixels, 0)));
  img.raw.reserve(expected);
  if (overlay)
    ovl.raw.reserve(expected);
  long long n = 0;
  auto visit = [&](int x, int y) {
    // There is no bounds check here, so x and y must already be clipped to the image.
    const int i = y * columns + x;
    const short v = image->pixels ? image->pixels[i] : 0;
    // Marked before the zero tests, so a pixel excluded from the statistics still shows in the
    // mask.
    if (record.mask)
      record.mask[i] = 1;
    if (options.excludeZero && v == 0)
      return;
    const short o = plane ? plane[i] : 0;
    // With an overlay, a pixel whose overlay value is left out is not counted at all.
    if (overlay && options.excludeZero && o == 0)
      return;
    const float value = valueOf(v);
    if (values && !options.overlayValues)
      values->push_back(new float(value));
    img.Add(value, v);
    if (overlay) {
      if (values && options.overlayValues)
        values->push_back(new float(o * overlayScale));
      // Overlay sums run on raw values and are scaled once at the end, unlike the image sums,
      // which take converted values.
      ovl.Add(static_cast<float>(o), o);
    }
    ++n;
  };

  if (source.imagePoints) {
    if (values)
      values->reserve(values->size() + source.imagePoints->size());
    // Points outside the image are skipped, and a point listed twice is counted twice.
    for (const plat::TPoint &p : *source.imagePoints)
      if (p.X >= 0 && p.X < columns && p.Y >= 0 && p.Y < rows)
        visit(p.X, p.Y);
  } else if (source.region) {
    const ScanRect &s = source.scan;
    const int left = std::max(s.left, 0), right = std::min(s.right, columns - 1);
    const int top = std::max(s.top, 0), bottom = std::min(s.bottom, rows - 1);
    if (values && right > left && bottom > top)
      values->reserve(values->size() + static_cast<size_t>(right - left) * (bottom - top));
    // A scan rectangle of at most 2 by 2 pixels is taken whole without asking the region, so a
    // tiny shape that holds no pixel by the fill rules still gets values. Left 5, right 6, top and
    // bottom 5 visits two pixels.
    if (s.right - s.left < 2 && s.bottom - s.top < 2) {
      for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x)
          visit(x, y);
    } else if (!record.mask && !overlay && !options.excludeZero && !values && !valueOf.Vendor() &&
               image->pixels) {
      // Every visited pixel counts: one pass per span, the same sums.
      const float scale = valueOf.Scale();
      short lo = 0, hi = 0;
      for (int y = top; y <= bottom; ++y)
        for (const RoiRegion::Span &span : source.region->RowSpans(y)) {
          // The span end is exclusive and the scan rectangle inclusive, hence the - 1.
          const int x0 = std::max(span.first, left), x1 = std::min(span.second - 1, right);
          if (x1 < x0)
            continue;
          const int16_t *row = image->pixels.get() + static_cast<size_t>(y) * columns;
          double sum = 0, sumSq = 0;
          // n stays 0 until the first span with visible pixels is done, so the extremes start from
          // a real pixel.
          if (n == 0)
            lo = hi = row[x0];
          for (int x = x0; x <= x1; ++x) {
            const float f = static_cast<float>(row[x]) * scale;
            sum += f;
            sumSq += static_cast<double>(f) * f;
            lo = std::min(lo, row[x]);
            hi = std::max(hi, row[x]);
          }
          img.sum += sum;
          img.sumSq += sumSq;
          img.raw.insert(img.raw.end(), row + x0, row + x1 + 1);
          n += x1 - x0 + 1;
        }
      if (n > 0) {
        img.any = true;
        // A negative scale reverses the order: 10 and 20 times -1 give minimum -20 and maximum
        // -10, so the extremes are sorted again.
        const float a = static_cast<float>(lo) * scale, b = static_cast<float>(hi) * scale;
        img.minimum = std::min(a, b);
        img.maximum = std::max(a, b);
      }
    } else {
      for (int y = top; y <= bottom; ++y)
        for (const RoiRegion::Span &span : source.region->RowSpans(y)) {
          const int x0 = std::max(span.first, left), x1 = std::min(span.second - 1, right);
          for (int x = x0; x <= x1; ++x)
            visit(x, y);
        }
    }
  }

  const bool spacing = image->pixelSpacingKnown && image->parameters;
  // The area is never less than one pixel. With both spacings 0.5, 50 counted pixels give 12.5.
  const long long counted = n < 2 ? 1 : n;
  const float area = spacing ? static_cast<float>(counted) * image->parameters->pixelSpacingRow *
                                   image->parameters->pixelSpacingColumn
                             : static_cast<float>(counted);
  // the overlay's sums are of raw overlay values: scale them here
  Store(record.stats, img, n, area, 200000.0f, -10000.0f, 1.0f, &valueOf);
  if (overlay) {
    // The sum of squares needs the factor squared: at scale 0.5 the sum halves and the squares
    // drop to a quarter. ovl.raw stays unscaled, so Store receives overlayScale for the median.
    ovl.sum *= overlayScale;
    ovl.sumSq *= static_cast<double>(overlayScale) * overlayScale;
    ovl.minimum *= overlayScale;
    ovl.maximum *= overlayScale;
    // The overlay group goes into the same stats array, kOverlayStats entries further on.
    Store(record.stats + kOverlayStats, ovl, n, area, 20000.0f, -10000.0f, overlayScale, nullptr);
  }
}

} // namespace regionkit
