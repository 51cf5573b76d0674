#pragma once
// Results written back as stored 16-bit pixels: values past the range keep
// its ends rather than wrapping, and a value that is no number stores 0.

#include <cmath>
#include <cstdint>

namespace utilities {

inline int16_t SaturateToShort(double value) {
  if (std::isnan(value))
    return 0;
  if (value >= 32767.0)
    return 32767;
  if (value <= -32768.0)
    return -32768;
  return static_cast<int16_t>(value);
}

// floor(value + 0.5), stored; inside the range by truncation and a step
// down for negative fractions, which costs less than a floor per pixel.
inline int16_t RoundToShort(double value) {
  const double v = value + 0.5;
  if (!(v > -32768.0))
    return std::isnan(v) ? 0 : -32768;
  if (v >= 32767.0)
    return 32767;
  int i = static_cast<int>(v);
  if (i > v)
    --i;
  return static_cast<int16_t>(i);
}

} // namespace utilities
