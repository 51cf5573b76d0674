#pragma once
// The tracts of the benchmarks' synthetic 128 x 128 x 60 field: straight
// tracts along x, y and z, an x tract crossing a y tract (the x direction
// wins where they meet) and a half ring in the lowest slices.

#include <array>
#include <cmath>

namespace anisoplug::bench {

// The principal direction of a voxel, or false outside the tracts.
inline bool TractDirection(int x, int y, int z, std::array<double, 3> &d) {
  const double dx = x + 0.5 - 64, dy = y + 0.5 - 64, r = std::hypot(dx, dy);
  if (y >= 20 && y <= 35 && z >= 10 && z <= 20)
    d = {1, 0, 0};
  else if (x >= 60 && x <= 75 && z >= 30 && z <= 40)
    d = {0, 1, 0};
  else if (x >= 100 && x <= 110 && y >= 100 && y <= 110)
    d = {0, 0, 1};
  else if (z >= 45 && z <= 52 && y >= 60 && y <= 70)
    d = {1, 0, 0};
  else if (z >= 45 && z <= 52 && x >= 30 && x <= 40)
    d = {0, 1, 0};
  else if (z <= 8 && r >= 40 && r <= 44 && dy > 0)
    d = {-dy / r, dx / r, 0};
  else
    return false;
  return true;
}

} // namespace anisoplug::bench
