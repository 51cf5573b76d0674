#include "mapcalc/detail/ArithmDetail.h"

#include <algorithm>
#include <cmath>

namespace mapcalc::detail {

void HistLimits(const int16_t *img, unsigned n, short &high, short &low, float frac, bool skipZeros) {
  if (n == 0) {
    high = low = 0;
    return;
  }
  frac = std::clamp(frac, 0.01f, 0.99f);
  std::vector<int16_t> v(img, img + n);
  const int threshold = skipZeros ? 1 : 0;
  long below = 0, negatives = 0;
  int16_t smallest = v[0];
  for (int16_t x : v) {
    below += x < threshold;
    negatives += x < 0;
    smallest = std::min(smallest, x);
  }
  // The k-th value (from 1) of the ascending order.
  auto kth = [&](long k) {
    std::nth_element(v.begin(), v.begin() + (k - 1), v.end());
    return v[static_cast<size_t>(k - 1)];
  };
  const long i = below + 1;
  long pos =
      i - 1 + static_cast<long>(std::floor((static_cast<long>(n) - i + 1) * static_cast<double>(frac) + 0.5));
  if (pos < 1)
    pos = 1;
  pos = std::min(pos, static_cast<long>(n));
  high = kth(pos);
  low = smallest;
  if (low < 0) {
    long p = static_cast<long>(std::floor((negatives - 1) * (1.0 - static_cast<double>(frac)) + 0.5)) + 1;
    if (p <= 0 || p > static_cast<long>(n))
      p = 1;
    low = kth(p);
    if (low > high)
      low = static_cast<short>(high - 1);
  }
}

} // namespace mapcalc::detail
