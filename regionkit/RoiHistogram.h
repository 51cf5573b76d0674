#pragma once
// The region histogram without the chart: binned and continuous counts of the
// region's sorted pixel values, the colours of held curves, the data text and
// the checks of the histogram options.

#include "pixstore/BaseWinInterface.h"

#include <optional>
#include <string>
#include <vector>

namespace regionkit {

struct HistPoint {
  double x = 0;
  double y = 0;
  std::string label;
};

struct HistogramAxis {
  bool automatic = true;
  double min = 0; // used while not automatic
  double max = 0;
};

// Sort order of value lists: -1 when b > a, 0 when equal, 1 otherwise (NaN too).
int Compare(const void *a, const void *b);
// binCount bins of equal width over the values (ascending, at least one),
// or over the manual axis range; y divided by all N when relative.
std::vector<HistPoint> BinnedHistogram(const std::vector<float> &values, int binCount,
                                       const HistogramAxis &axis, bool relative);
// One point per run of equal values.
std::vector<HistPoint> ContinuousHistogram(const std::vector<float> &values, bool relative);
// The values a list of pointers points to.
std::vector<float> CopyValues(const RoiValueList *list);
// A bin count from the settings file, kept within 1..256.
int ClampBinCount(int count);
// Colour of held series `index` (0x00BBGGRR); none from 10 on (the chart's free colours).
std::optional<int> HistogramPaletteColour(unsigned index);
// "x;y" lines of a series, y with 7 significant digits when relative.
std::vector<std::string> HistogramDataLines(const std::vector<HistPoint> &points, bool relative);
// One line per value with 7 significant digits.
std::vector<std::string> PixelValueLines(const std::vector<float> &values);

// The four axis-limit texts of the options dialog, checked as OK checks them.
struct HistOptionsInput {
  std::string minY, maxY, minX, maxX;
  bool manualY = false;
  bool manualX = false;
};
struct HistOptionsLimits {
  double minY = 0, maxY = 0, minX = 0, maxX = 0;
};
// The message that refuses OK, or "" with the limits filled.
std::string CheckHistogramOptions(const HistOptionsInput &input, HistOptionsLimits &limits);
// A range edit's text: fixed, one decimal, four significant digits.
std::string FormatAxisLimit(double value);

} // namespace regionkit
