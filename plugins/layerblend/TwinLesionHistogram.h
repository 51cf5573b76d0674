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
#include <list>
#include <string>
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

struct LesionHistogramShape {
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

// Sorts the domain's voxel values ascending in their own list: the nodes
// stay, their values are put in order (through one array of the values,
// which sorts far faster than the list's own merge of nodes).
inline void SortVoxelValues(std::list<double> &values) {
  std::vector<double> sorted(values.begin(), values.end());
  std::sort(sorted.begin(), sorted.end());
  std::copy(sorted.begin(), sorted.end(), values.begin());
}

// `values` must be sorted ascending; `palette` holds 0x00BBGGRR colours.
// Nothing is drawn when all values are equal.
inline std::vector<HistBar> LesionHistogramBars(const std::list<double> &values,
                                                const LesionHistogramShape &shape,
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
