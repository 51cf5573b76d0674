#pragma once
// What the operations of the arithmetic unit share: the physical value of a
// stored pixel, the work arrays and their allocation failure.

#include "pixstore/nImage.h"
#include "platform/rtl/Exception.h"
#include "utilities/math/MathUtils.h"

#include <new>
#include <vector>

namespace mapcalc::detail {

// The vendor scaling record is looked up once per image, not per pixel.
class PixelReader {
public:
  explicit PixelReader(nImage *image, bool vendorScaling = true) : image(image) {
    if (vendorScaling && image)
      vendor = image->setPxlScls(&scaling);
    if (image)
      scale = image->pixelScale;
  }
  // The stored value, its 3x3 mean when smooth.
  float raw(int j, bool smooth) const {
    int16_t *p = image->pixels.get();
    if (!smooth)
      return p[j];
    float mean = 0;
    return MathUtils::FastSmooth(p, static_cast<unsigned>(j), static_cast<unsigned>(image->pixelCount),
                                 image->width, &mean);
  }
  float physical(int j, bool smooth) const { return toPhysical(raw(j, smooth)); }
  float toPhysical(float v) const {
    if (vendor)
      return ((v - scaling.intIntercept) / scaling.slope - scaling.floatIntercept) / scaling.scale;
    return v * scale;
  }
  // The physical values of the first n pixels, in one pass over the buffer.
  void fill(float *out, int n, bool smooth) const {
    if (smooth) {
      for (int j = 0; j < n; ++j)
        out[j] = physical(j, true);
      return;
    }
    const int16_t *p = image->pixels.get();
    if (vendor) {
      for (int j = 0; j < n; ++j)
        out[j] = ((p[j] - scaling.intIntercept) / scaling.slope - scaling.floatIntercept) / scaling.scale;
    } else {
      const float s = scale;
      for (int j = 0; j < n; ++j)
        out[j] = p[j] * s;
    }
  }
  // Calls f(j, physical value) for the first n pixels, without smoothing.
  template <class F> void each(int n, F &&f) const {
    const int16_t *p = image->pixels.get();
    if (vendor) {
      for (int j = 0; j < n; ++j)
        f(j, ((p[j] - scaling.intIntercept) / scaling.slope - scaling.floatIntercept) / scaling.scale);
    } else {
      const float s = scale;
      for (int j = 0; j < n; ++j)
        f(j, p[j] * s);
    }
  }
  bool hasPixels() const { return image && image->pixels; }

private:
  nImage *image;
  PxScl scaling{1, 1, 0, 0};
  bool vendor = false;
  float scale = 1.0f;
};

// A zeroed float array; an allocation failure carries the operation's message.
inline void allocate(std::vector<float> &v, long long n, const char *message, float value = 0.0f) {
  try {
    v.assign(static_cast<size_t>(n < 0 ? 0 : n), value);
  } catch (const std::bad_alloc &) {
    throw plat::Exception(message);
  } catch (const std::length_error &) {
    throw plat::Exception(message);
  }
}

// The smallest and largest value an operation stored, from the first one
// stored; both 0 when none was.
struct ValueRange {
  bool any = false;
  float lo = 0, hi = 0;
  void add(float v) {
    if (!any) {
      lo = hi = v;
      any = true;
    } else if (v < lo)
      lo = v;
    else if (v > hi)
      hi = v;
  }
};

// The display limits of the arithmetic's output maps:
// MathUtils::findImgHistLimits.
void HistLimits(const int16_t *img, unsigned n, short &high, short &low, float frac, bool skipZeros);

constexpr const char *kOutOfMemory = "Out of memory in ArithmModule";
constexpr const char *kOutOfMemoryCopy = "Out of memory; cannot copy image";

} // namespace mapcalc::detail
