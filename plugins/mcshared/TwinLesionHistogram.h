#pragma once
// The lesion histogram of the analysis panels over a multi-channel domain
// (Layerblend's and Vesselscope's): its bars from the sorted voxel values,
// in fixed bins over the value (or axis) range or one bar per distinct
// value, each coloured with the overlay palette entry of its value, and the
// chart the panels draw them on. Header only.

#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <list>
#include <string>
#include <utility>
#include <vector>

// One bar of the lesion histogram: its place, height, 0x00BBGGRR colour and label.
struct HistBar {
  double x = 0, y = 0;
  int colour = 0;
  std::string label;
  bool operator==(const HistBar &o) const {
    return x == o.x && y == o.y && colour == o.colour && label == o.label;
  }
};

// The histogram chart as the lesion handlers see it.
class TwinHistChart {
public:
  virtual ~TwinHistChart() = default;
  // Shows the controls' bars.
  virtual void Redraw() = 0;
  virtual bool BottomAutomatic() const = 0;
  virtual void SetBottomAutomatic(bool on) = 0;
  virtual void SetLeftAutomatic(bool on) = 0;
  virtual double BottomMin() const = 0;
  virtual double BottomMax() const = 0;
};

struct LesionHistogramSettings {
  int bins = 20;
  bool relative = true;   // heights are count / number of values
  bool perValue = false;  // one bar per distinct value
  bool usePalette = true; // else every bar is red
  // A manual bottom axis: its range replaces the values' own.
  bool manualRange = false;
  double axisMin = 0, axisMax = 0;
  char decimalPoint = '.';
};

inline constexpr int kLesionBarRed = 0x0000FF;

// The palette entry for a value already scaled to the palette's k entries:
// rounded half away from zero and held to 0..k-1; entry 0 when not finite.
inline int LesionColourIndex(double scaled, int k) {
  if (!std::isfinite(scaled) || k <= 0)
    return 0;
  // Held to the palette before the conversion, so that no value overflows it.
  const double r = std::round(scaled);
  return static_cast<int>(std::fmin(std::fmax(r, 0.0), static_cast<double>(k - 1)));
}

namespace lesion_sort {

// Keys whose unsigned order is the values' order: positive values get the
// sign bit set, negative ones all bits flipped.
inline constexpr uint64_t kSign = uint64_t(1) << 63;
inline uint64_t KeyOf(double v) {
  uint64_t u;
  std::memcpy(&u, &v, sizeof u);
  return (u & kSign) ? ~u : u | kSign;
}
inline double ValueOf(uint64_t key) {
  const uint64_t u = (key & kSign) ? key & ~kSign : ~key;
  double v;
  std::memcpy(&v, &u, sizeof v);
  return v;
}

// Least-significant-digit radix sort of the keys in six passes of 11 bits;
// a pass in which every key has the same digit is left out. Returns the
// array that holds the sorted keys (`keys` or `spare`).
inline uint64_t *RadixSort(std::vector<uint64_t> &keys, std::vector<uint64_t> &spare) {
  constexpr int kBits = 11, kPasses = 6;
  constexpr size_t kBins = size_t(1) << kBits;
  const size_t n = keys.size();
  std::vector<size_t> counts(kPasses * kBins, 0);
  for (uint64_t k : keys)
    for (int p = 0; p < kPasses; ++p)
      ++counts[p * kBins + ((k >> (p * kBits)) & (kBins - 1))];
  spare.resize(n);
  uint64_t *from = keys.data(), *to = spare.data();
  for (int p = 0; p < kPasses; ++p) {
    size_t *c = &counts[p * kBins];
    const int shift = p * kBits;
    if (c[(from[0] >> shift) & (kBins - 1)] == n)
      continue;
    size_t sum = 0;
    for (size_t b = 0; b < kBins; ++b)
      sum += std::exchange(c[b], sum);
    for (size_t i = 0; i < n; ++i) {
      const uint64_t k = from[i];
      to[c[(k >> shift) & (kBins - 1)]++] = k;
    }
    std::swap(from, to);
  }
  return from;
}

} // namespace lesion_sort

// Sorts the domain's voxel values ascending in their own list: the nodes
// stay, their values are put in order (through one array of the values,
// which sorts far faster than the list's own merge of nodes; a long list
// by a radix sort of the values' bits).
inline void SortVoxelValues(std::list<double> &values) {
  // Short lists sort as fast by comparison; long ones by their bits.
  if (values.size() < 1024) {
    std::vector<double> sorted(values.begin(), values.end());
    std::sort(sorted.begin(), sorted.end());
    std::copy(sorted.begin(), sorted.end(), values.begin());
    return;
  }
  std::vector<uint64_t> keys, spare;
  keys.reserve(values.size());
  for (double v : values)
    keys.push_back(lesion_sort::KeyOf(v));
  const uint64_t *sorted = lesion_sort::RadixSort(keys, spare);
  for (double &v : values)
    v = lesion_sort::ValueOf(*sorted++);
}

// `values` must be sorted ascending; `palette` holds 0x00BBGGRR colours.
// Nothing is drawn when all values are equal.
inline std::vector<HistBar> LesionHistogramBars(const std::list<double> &values,
                                                const LesionHistogramSettings &shape,
                                                const std::vector<int> &palette) {
  std::vector<HistBar> bars;
  if (values.empty() || shape.bins < 1)
    return bars;
  const size_t n = values.size();
  double lo = values.front(), hi = values.back();
  const int bins = shape.bins;
  // The width is kept in single precision, as the bins were always drawn.
  float w = static_cast<float>((hi - lo) / bins);
  if (lo == hi)
    return bars;
  if (shape.manualRange) {
    lo = shape.axisMin;
    hi = shape.axisMax;
    w = static_cast<float>((hi - lo) / bins);
  }
  const int k = static_cast<int>(palette.size());
  const double s = k / hi;
  auto colour = [&](double scaled) {
    if (!shape.usePalette)
      return kLesionBarRed;
    if (k == 0)
      return 0;
    return palette[static_cast<size_t>(LesionColourIndex(scaled, k))];
  };
  const double total = static_cast<double>(n);
  if (!shape.perValue) {
    std::vector<size_t> counts(static_cast<size_t>(bins), 0);
    const double width = w;
    if (width > 0) {
      for (double x : values) {
        const double b = std::floor((x - lo) / width);
        if (b >= 0 && b < bins)
          ++counts[static_cast<size_t>(b)];
        else if (b == bins && x == hi)
          ++counts.back();
      }
    } else {
      for (double x : values)
        if (x == lo)
          ++counts[0];
    }
    bars.reserve(counts.size());
    for (int j = 0; j < bins; ++j) {
      const double e = lo + j * width;
      const double c = static_cast<double>(counts[static_cast<size_t>(j)]);
      bars.push_back({e, shape.relative ? c / total : c, colour(e * s),
                      plat::FloatToStrF(e, plat::TFloatFormat::ffGeneral, 6, 3, shape.decimalPoint)});
    }
    return bars;
  }
  auto it = values.begin();
  while (it != values.end()) {
    const double x = *it;
    size_t m = 0;
    while (it != values.end() && *it == x)
      ++it, ++m;
    const double c = static_cast<double>(m);
    bars.push_back({x, shape.relative ? c / total : c, colour((x - lo) * s),
                    plat::FloatToStrF(x, plat::TFloatFormat::ffGeneral, 15, 0, shape.decimalPoint)});
  }
  return bars;
}
