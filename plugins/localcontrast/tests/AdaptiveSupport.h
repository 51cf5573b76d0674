#pragma once
// The equalisation's tests share: images made in the test, and a direct
// computation that builds every pixel's cut-off window histogram afresh.

#include "plugins/localcontrast/TAdaptive.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace adaptive_test {

struct Image {
  int columns = 0, rows = 0;
  std::vector<int16_t> pixels;
  int16_t &at(int x, int y) { return pixels[static_cast<size_t>(y) * columns + x]; }
  int16_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * columns + x]; }
  int16_t maximum() const { return *std::max_element(pixels.begin(), pixels.end()); }
  int16_t minimum() const { return *std::min_element(pixels.begin(), pixels.end()); }
};

template <class F> Image MakeImage(int columns, int rows, F value) {
  Image im{columns, rows, std::vector<int16_t>(static_cast<size_t>(columns) * rows)};
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < columns; ++x)
      im.at(x, y) = static_cast<int16_t>(value(x, y));
  return im;
}

// Uniform values in lo … hi, with both ends present.
inline Image RandomImage(int columns, int rows, int lo, int hi, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> value(lo, hi);
  Image im = MakeImage(columns, rows, [&](int, int) { return value(rng); });
  im.pixels.front() = static_cast<int16_t>(lo);
  im.pixels.back() = static_cast<int16_t>(hi);
  return im;
}

// The equalised value of one pixel, from its window of half-width `radius`
// and the clip limit `limit`: (H + (A - T) v / d) d / A, scaled into
// 0 … 32767 above that range. `counts` holds d + 1 zeros and is left so.
inline int DirectPixel(const Image &im, int x, int y, int radius, int64_t limit, int minimum, int maximum,
                       std::vector<int64_t> &counts) {
  const int offset = minimum < 0 ? minimum : 0;
  const int d = minimum < 0 ? maximum - minimum : maximum;
  auto bin = [&](int value) { return std::clamp(value - offset, 0, d); };
  std::vector<int> present;
  int64_t a = 0;
  for (int yy = std::max(0, y - radius); yy <= std::min(im.rows - 1, y + radius); ++yy)
    for (int xx = std::max(0, x - radius); xx <= std::min(im.columns - 1, x + radius); ++xx, ++a) {
      const int b = bin(im.at(xx, yy));
      if (counts[static_cast<size_t>(b)]++ == 0)
        present.push_back(b);
    }
  const int v = bin(im.at(x, y));
  int64_t t = 0, h = 0;
  for (int b : present) {
    const int64_t clipped = std::min(counts[static_cast<size_t>(b)], limit);
    t += clipped;
    h += b <= v ? clipped : 0;
    counts[static_cast<size_t>(b)] = 0;
  }
  const int64_t out = (h + (a - t) * v / d) * d / a;
  return static_cast<int>(d > 32767 ? out * 32767 / d : out);
}

inline Image Direct(const Image &im, int radius, int64_t limit, int minimum, int maximum) {
  Image out = im;
  const int d = minimum < 0 ? maximum - minimum : maximum;
  std::vector<int64_t> counts(static_cast<size_t>(d) + 1);
  for (int y = 0; y < im.rows; ++y)
    for (int x = 0; x < im.columns; ++x)
      out.at(x, y) = static_cast<int16_t>(DirectPixel(im, x, y, radius, limit, minimum, maximum, counts));
  return out;
}

inline int Range(const Image &im) {
  return im.minimum() < 0 ? int{im.maximum()} - im.minimum() : int{im.maximum()};
}

// The direct computation as the window size W and clip factor c ask.
inline Image Direct(const Image &im, int windowSize, int clipFactor) {
  return Direct(im, std::max(0, (windowSize - 1) / 2), AdaptiveClipLimit(windowSize, clipFactor, Range(im)),
                im.minimum(), im.maximum());
}

inline Image Sliding(const Image &im, int windowSize, int clipFactor) {
  Image out = im;
  doAdaptiveHistAnalysis(im.pixels.data(), out.pixels.data(), im.columns, im.rows, im.maximum(), im.minimum(),
                         windowSize, clipFactor);
  return out;
}

} // namespace adaptive_test
