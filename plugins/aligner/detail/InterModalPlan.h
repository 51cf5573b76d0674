#pragma once
// The choices of an inter-modal registration that depend on the volumes'
// sizes, and the limits past which an interactive result is questioned.

#include <algorithm>
#include <cmath>

namespace aligner::detail {

// Large fixed volumes sample their in-plane edges; smaller ones every voxel
// above zero.
inline bool UsesEdgePoints(int nx) { return nx > 127; }

// A swapped pair at full resolution is first registered at half resolution.
inline bool NeedsCoarsePass(bool flip, int nx) { return flip && nx > 64; }

// Whether the move from `initial` to `final` (translations in mm, then
// rotations in degrees) exceeds the limits in either part.
inline bool ExceedsInterLimits(const double initial[6], const double final[6], double maxTranslation,
                               double maxRotation) {
  double t = 0.0, r = 0.0;
  for (int k = 0; k < 3; ++k) {
    t = std::max(t, std::fabs(final[k] - initial[k]));
    r = std::max(r, std::fabs(final[k + 3] - initial[k + 3]));
  }
  return t > maxTranslation || r > maxRotation;
}

} // namespace aligner::detail
