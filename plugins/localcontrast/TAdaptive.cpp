#include "plugins/localcontrast/TAdaptive.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <new>
#include <vector>

int64_t AdaptiveClipLimit(int windowSize, int clipFactor, int range) {
  const int64_t n = int64_t{windowSize} * windowSize;
  if (range < 1)
    return n;
  int64_t g = 3 * (n / range);
  if (g == 0)
    g = 1;
  int64_t q = n - g;
  if (q == 0)
    q = 1;
  int64_t p = (100 * g - 100) / q;
  if (p == 0)
    p = 1;
  // Only ranges below 4, which the plug-in never equalises, reach a zero sum.
  if (p + clipFactor == 0)
    return n;
  return (p * n + clipFactor) / (p + clipFactor);
}

int AdaptiveOutputMaximum(int16_t maximum, int16_t minimum) {
  const int range = minimum < 0 ? int{maximum} - minimum : int{maximum};
  return std::min(range, int{std::numeric_limits<int16_t>::max()});
}

namespace {

// One window's histogram over the bins 0 … d, its pixel count A, clipped
// total T and the clipped cumulative count H up to the current bin j.
class SlidingWindow {
public:
  SlidingWindow(int32_t *counts, int range, int64_t limit, int offset)
      : counts(counts), range(range), limit(limit), offset(offset) {}

  int bin(int16_t value) const { return std::clamp(int{value} - offset, 0, range); }

  // The window of a column's first pixel: rows 0 … last of the column span.
  void start(const int16_t *column, int stride, int span, int last) {
    std::fill(counts, counts + range + 1, 0);
    t = 0;
    for (int y = 0; y <= last; ++y) {
      const int16_t *p = column + static_cast<ptrdiff_t>(y) * stride;
      for (int k = 0; k < span; ++k)
        t += ++counts[bin(p[k])] <= limit;
    }
    a = int64_t{span} * (last + 1);
    j = 0;
    h = std::min<int64_t>(counts[0], limit);
  }

  // H follows j: the clipped counts of the bins passed are added or taken off.
  void moveTo(int v) {
    if (v > j)
      h += clippedSum(j + 1, v + 1);
    else if (v < j)
      h -= clippedSum(v + 1, j + 1);
    j = v;
  }

  // (H + (A - T) v / d) d / A: a pixel of bin d maps to d.
  int64_t equalised(int v) const { return (h + (a - t) * v / range) * range / a; }

  // Branch-free: whether a count passes the limit decides the sums.
  void addRow(const int16_t *p, int span) {
    for (int k = 0; k < span; ++k) {
      const int b = bin(p[k]);
      const int64_t in = ++counts[b] <= limit;
      t += in;
      h += in & (b <= j);
    }
    a += span;
  }

  // One row in and one row out, pixel by pixel: the sums are those of the
  // final counts whatever the order, and a pixel leaving the bin another
  // enters changes nothing (flat regions cost no counter updates).
  void slideRow(const int16_t *in, const int16_t *out, int span) {
    for (int k = 0; k < span; ++k) {
      const int bi = bin(in[k]), bo = bin(out[k]);
      if (bi == bo)
        continue;
      const int64_t added = ++counts[bi] <= limit;
      const int64_t removed = --counts[bo] < limit;
      t += added - removed;
      h += (added & (bi <= j)) - (removed & (bo <= j));
    }
  }

  void removeRow(const int16_t *p, int span) {
    for (int k = 0; k < span; ++k) {
      const int b = bin(p[k]);
      const int64_t out = --counts[b] < limit;
      t -= out;
      h -= out & (b <= j);
    }
    a -= span;
  }

private:
  // The sum of min(count, L) over the bins from … to - 1, in eight
  // independent sums so the loads overlap; each is at most the window's
  // pixel count.
  int64_t clippedSum(int from, int to) const {
    const int32_t l = static_cast<int32_t>(limit);
    int32_t lane[8] = {};
    int b = from;
    for (; b + 8 <= to; b += 8)
      for (int k = 0; k < 8; ++k)
        lane[k] += std::min(counts[b + k], l);
    int64_t sum = 0;
    for (; b < to; ++b)
      sum += std::min(counts[b], l);
    for (int32_t v : lane)
      sum += v;
    return sum;
  }

  int32_t *counts;
  int range;
  int64_t limit;
  int offset;
  int64_t a = 0, t = 0, h = 0;
  int j = 0;
};

} // namespace

int doAdaptiveHistAnalysis(const int16_t *source, int16_t *output, int columns, int rows, int16_t maximum,
                           int16_t minimum, int windowSize, int clipFactor,
                           std::pmr::memory_resource *memory) {
  const size_t count = columns > 0 && rows > 0 ? static_cast<size_t>(columns) * static_cast<size_t>(rows) : 0;
  // Bins are formed in 32 bits, so a range above 32767 keeps its order.
  const int offset = minimum < 0 ? minimum : 0;
  const int range = minimum < 0 ? int{maximum} - minimum : int{maximum};
  if (range < 1) {
    // Every value is in bin 0, which is bin d.
    std::fill(output, output + count, int16_t{0});
    return 1;
  }
  std::pmr::vector<int32_t> counts(memory);
  try {
    counts.resize(static_cast<size_t>(range) + 1);
  } catch (const std::bad_alloc &) {
    std::copy(source, source + count, output);
    return 0;
  }
  if (count == 0)
    return 1;

  const int radius = std::max(0, (windowSize - 1) / 2);
  const int64_t limit = std::clamp<int64_t>(AdaptiveClipLimit(windowSize, clipFactor, range), 0,
                                            std::numeric_limits<int32_t>::max());
  const int64_t shown = std::numeric_limits<int16_t>::max();
  const bool scaled = range > shown;
  SlidingWindow window(counts.data(), range, limit, offset);
  for (int x = 0; x < columns; ++x) {
    const int x0 = std::max(0, x - radius);
    const int span = std::min(columns - 1, x + radius) - x0 + 1;
    window.start(source + x0, columns, span, std::min(radius, rows - 1));
    for (int y = 0; y < rows; ++y) {
      const size_t at = static_cast<size_t>(y) * columns;
      const int v = window.bin(source[at + x]);
      window.moveTo(v);
      const int64_t value = window.equalised(v);
      output[at + x] = static_cast<int16_t>(scaled ? value * shown / range : value);
      const bool in = y + radius + 1 < rows, out = y >= radius;
      const int16_t *entering = source + static_cast<size_t>(y + radius + 1) * columns + x0;
      const int16_t *leaving = source + static_cast<size_t>(y - radius) * columns + x0;
      if (in && out)
        window.slideRow(entering, leaving, span);
      else if (in)
        window.addRow(entering, span);
      else if (out)
        window.removeRow(leaving, span);
    }
  }
  return 1;
}

VELM_DEFINE_MAKER_SLOT(AdaptiveSettingsDialog)

std::string AdaptiveSettingsRefusal(double clipFactor, double windowSize) {
  if (!(clipFactor >= 0 && clipFactor <= kAdaptiveClipFactorMax))
    return "The clip factor must lie between 0 and 1000.";
  if (!(windowSize >= 2 && windowSize <= kAdaptiveWindowSizeMax))
    return "The window size must lie between 2 and 500 pixels.";
  return {};
}

bool TAdaptive::setOptions() {
  const std::unique_ptr<AdaptiveSettingsDialog> dialog(
      AdaptiveSettingsDialog::Create(&clipFactor, &windowSize));
  return dialog && dialog->ask();
}
