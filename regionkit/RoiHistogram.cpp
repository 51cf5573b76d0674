/*
 * Turns pixel values into histogram points and text lines and checks the axis limits typed for
 * them. BinnedHistogram takes its range from the first and last value or from the manual axis,
 * then counts by binary search if the values ascend and one by one if not. ContinuousHistogram
 * makes a point per run instead, so it also relies on sorted input. The functions share no
 * changing state; the point lists they return are what HistogramDataLines writes out.
 */
#include "regionkit/RoiHistogram.h"

#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cmath>

namespace regionkit {

// Compares instead of returning a difference, which as an int would make 0.2 and 0.5 equal.
int Compare(const void *a, const void *b) {
  const float x = *static_cast<const float *>(a), y = *static_cast<const float *>(b);
  if (y > x)
    return -1;
  if (x == y)
    return 0;
  return 1;
}

namespace {

// The bin of v: floor((v - lo) / w) in single precision, as a float so that
// values far outside a manual range cannot overflow an integer.
inline float BinOf(float v, float lo, float w) { return std::floor((v - lo) / w); }

// One value at a time: any order.
void CountEach(const std::vector<float> &values, float lo, float hi, float w, std::vector<int> &counts) {
  const int n = static_cast<int>(counts.size());
  for (float v : values) {
    if (w > 0) {
      const float q = BinOf(v, lo, w);
      // The negated test also drops NaN. Both bounds are checked while q is still a float, so the
      // cast below stays in range.
      if (!(q >= 0.0f) || q > static_cast<float>(n))
        continue;
      const int j = static_cast<int>(q);
      // With range 0 to 10 and 5 bins, w is 2 and the value 10 falls in bin 5, one past the end;
      // being equal to hi it goes to bin 4. In a manual range 11 also gives bin 5 but is left out.
      if (j < n)
        ++counts[static_cast<size_t>(j)];
      else if (v == hi)
        ++counts[static_cast<size_t>(n - 1)];
    } else if (v == lo) {
      // Without a positive width, as when all values are equal, the first bin takes the values
      // equal to lo.
      ++counts[0];
    }
  }
}

// Guards the binary search, which needs ordered input. A NaN fails the negated comparison, and the
// last line catches one in a single-element list.
bool AscendingWithoutNaN(const std::vector<float> &values) {
  for (size_t i = 1; i < values.size(); ++i)
    if (!(values[i] >= values[i - 1]))
      return false;
  return values.empty() || values[0] == values[0];
}

// Ascending values: the bin is monotonic in the value, so each bin's values
// are found by binary search with the same arithmetic as CountEach.
void CountSorted(const std::vector<float> &values, float lo, float hi, float w, std::vector<int> &counts) {
  const int n = static_cast<int>(counts.size());
  if (!(w > 0)) {
    const auto range = std::equal_range(values.begin(), values.end(), lo);
    counts[0] = static_cast<int>(range.second - range.first);
    return;
  }
  auto firstAtLeast = [&](auto from, float bin) {
    return std::partition_point(from, values.end(), [&](float v) { return BinOf(v, lo, w) < bin; });
  };
  // Starts behind the values below the range; each later search starts at the previous boundary,
  // as the bins ascend.
  auto at = firstAtLeast(values.begin(), 0.0f);
  for (int j = 0; j < n; ++j) {
    const auto next = firstAtLeast(at, static_cast<float>(j + 1));
    counts[static_cast<size_t>(j)] = static_cast<int>(next - at);
    at = next;
  }
  // Bin n holds the maximum of the range, counted in the last bin.
  const auto end = firstAtLeast(at, static_cast<float>(n + 1));
  // If rounding already put hi in bin n - 1, it lies before `at` and this range is empty, so the
  // maximum is not counted twice.
  const auto maxima = std::equal_range(at, end, hi);
  counts[static_cast<size_t>(n - 1)] += static_cast<int>(maxima.second - maxima.first);
}

} // namespace

std::vector<HistPoint> BinnedHistogram(const std::vector<float> &values, int binCount,
                                       const HistogramAxis &axis, bool relative) {
  std::vector<HistPoint> points;
  // At least one bin remains, so the width division and the access to the last bin are valid.
  const int n = ClampBinCount(binCount);
  if (values.empty())
    return points;
  const float N = static_cast<float>(values.size());
  // These are minimum and maximum only for ascending values.
  float lo = values.front(), hi = values.back();
  if (!axis.automatic) {
    lo = static_cast<float>(axis.min);
    hi = static_cast<float>(axis.max);
  }
  const float w = (hi - lo) / static_cast<float>(n);
  std::vector<int> counts(static_cast<size_t>(n), 0);
  if (AscendingWithoutNaN(values))
    CountSorted(values, lo, hi, w, counts);
  else
    CountEach(values, lo, hi, w, counts);
  points.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    HistPoint p;
    // x is the left edge of the bin: lo 0 and w 2 give 0, 2, 4.
    p.x = lo + w * static_cast<float>(i);
    const float c = static_cast<float>(counts[static_cast<size_t>(i)]);
    // Values outside a manual range stay in N, so relative heights can add up to less than 1: 3 of
    // 4 values in range give 0.75.
    p.y = relative ? c / N : c;
    p.label = plat::Format("%.6g", p.x);
    points.push_back(std::move(p));
  }
  return points;
}

std::vector<HistPoint> ContinuousHistogram(const std::vector<float> &values, bool relative) {
  std::vector<HistPoint> points;
  const double N = static_cast<double>(values.size());
  size_t i = 0;
  while (i < values.size()) {
    size_t j = i;
    // Only neighbours are joined: 1, 1, 3 gives two points with counts 2 and 1, but unsorted 1, 3,
    // 1 gives three.
    while (j < values.size() && values[j] == values[i])
      ++j;
    HistPoint p;
    p.x = values[i];
    const double run = static_cast<double>(j - i);
    p.y = relative ? static_cast<float>(run / N) : run;
    p.label = plat::Format("%.15g", static_cast<double>(values[i]));
    points.push_back(std::move(p));
    i = j;
  }
  return points;
}

// Copies the numbers, leaving the list and its floats untouched; a null list gives an empty result
// and null entries are skipped.
std::vector<float> CopyValues(const RoiValueList *list) {
  std::vector<float> out;
  if (!list)
    return out;
  out.reserve(list->size());
  for (const float *v : *list)
    if (v)
      out.push_back(*v);
  return out;
}

int ClampBinCount(int count) { return std::clamp(count, 1, 256); }

std::optional<int> HistogramPaletteColour(unsigned index) {
  static const int kColours[10] = {255,   32768,    65535,    16711680, 8388736,
                                   65280, 16711935, 16776960, 8421376,  32896};
  // The index is unsigned, so a negative number passed in becomes large and also gets no colour.
  if (index > 9)
    return std::nullopt;
  return kColours[index];
}

std::vector<std::string> HistogramDataLines(const std::vector<HistPoint> &points, bool relative) {
  std::vector<std::string> lines;
  for (const HistPoint &p : points)
    lines.push_back(plat::Format("%.7g", static_cast<double>(static_cast<float>(p.x))) + ";" +
                    plat::Format(relative ? "%.7g" : "%.6g", static_cast<double>(static_cast<float>(p.y))));
  return lines;
}

std::vector<std::string> PixelValueLines(const std::vector<float> &values) {
  std::vector<std::string> lines;
  lines.reserve(values.size());
  for (float v : values)
    lines.push_back(plat::Format("%.7g", static_cast<double>(v)));
  return lines;
}

// All four texts must parse, even for an axis that is not manual. The limits are written while
// parsing, so they can already hold new numbers when a message is returned.
std::string CheckHistogramOptions(const HistOptionsInput &in, HistOptionsLimits &limits) {
  if (!plat::TryStrToFloat(in.maxY, limits.maxY) || !plat::TryStrToFloat(in.minY, limits.minY) ||
      !plat::TryStrToFloat(in.maxX, limits.maxX) || !plat::TryStrToFloat(in.minX, limits.minX))
    return "Invalid number format in axis limit specifications";
  // Equal limits are refused too, since they would leave the axis without extent.
  if (in.manualY && !(limits.minY < limits.maxY))
    return "Minimum Y-axis value must be less than maximum value";
  if (in.manualX && !(limits.minX < limits.maxX))
    return "Minimum X-axis value must be less than maximum value";
  return "";
}

std::string FormatAxisLimit(double value) {
  // The magnitude decides, so -20000 is written in scientific form as well.
  if (std::fabs(value) >= 10000.0)
    return plat::Format("%.3E", value);
  return plat::Format("%.1f", value);
}

} // namespace regionkit
