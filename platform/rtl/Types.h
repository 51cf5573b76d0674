#pragma once
// Small value types of the class library.

#include "platform/rtl/Exception.h"

#include <cstdint>

namespace plat {

// A point on the screen, in pixels.
struct TPoint {
  int32_t X = 0;
  int32_t Y = 0;
  TPoint() = default;
  TPoint(int32_t x, int32_t y) : X(x), Y(y) {}
  bool operator==(const TPoint &o) const { return X == o.X && Y == o.Y; }
  bool operator!=(const TPoint &o) const { return !(*this == o); }
};
// Region files and buffers store points as two 32-bit integers.
static_assert(sizeof(TPoint) == 8, "TPoint is two 32-bit integers");

// Index outside a pointer list: "List index out of bounds (<i>)".
class EListError : public Exception {
public:
  using Exception::Exception;
};

} // namespace plat
