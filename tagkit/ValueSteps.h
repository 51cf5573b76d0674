#pragma once
// Grey values brought into the unsigned range 0..limit of fewer bits over
// their whole range, zero included and falling on a step of its own, so
// that the rescale written with the samples (stored x slope + intercept)
// gives every value back within half a step and turns no sign.

#include <algorithm>
#include <cmath>

namespace tagkit {

struct ValueSteps {
  double slope = 1, intercept = 0;
  long zero = 0;
  int limit = 255;

  ValueSteps() = default;
  // lo and hi: the smallest and largest value to be held.
  ValueSteps(int lo, int hi, int top) : limit(top) {
    const double low = std::min(lo, 0), high = std::max(hi, 0);
    // One step fewer than the range holds leaves room for zero's own step
    // below the largest value; values that are all zero take steps of one.
    slope = high > low ? (high - low) / double(top - 1) : 1.0;
    zero = std::lround(std::ceil(-low / slope));
    intercept = -double(zero) * slope;
  }
  short operator()(int v) const {
    return static_cast<short>(std::clamp<long>(std::lround(v / slope) + zero, 0, limit));
  }
};

} // namespace tagkit
