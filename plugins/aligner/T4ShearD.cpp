/*
 * Sets up a four-pass shear and measures its coefficients; the decomposition itself is filled in
 * through the setters.
 */
#include "plugins/aligner/T4ShearD.h"

#include <cfloat>
#include <cmath>

T4ShearD::T4ShearD()
    : axis{-1, -1, -1, -1}, flipAxis{-1, -1}, binScale(4, DBL_EPSILON, false),
      rotScale(4, 3, DBL_EPSILON, false), shift(4, DBL_EPSILON, false) {}

void T4ShearD::UnitShear() {
  rotScale.Zero();
  for (int i = 0; i < 4; ++i) {
    axis[i] = i % 3;
    binScale[i] = 1.0;
    rotScale(i, i % 3) = 1.0;
    shift[i] = 0.0;
  }
  flipAxis[0] = flipAxis[1] = -1;
}

// Columns (a + 1) % 3 and (a + 2) % 3 skip the scale: for axis 2 they are 0 and 1. Passes with a
// negative axis are left out.
double T4ShearD::GetNorm() const {
  double norm = 0.0;
  for (int i = 0; i < 3; ++i) {
    const int a = axis[i];
    if (a < 0)
      continue;
    norm = std::fmax(norm, std::fabs(rotScale((i), (a + 1) % 3)));
    norm = std::fmax(norm, std::fabs(rotScale((i), (a + 2) % 3)));
  }
  return norm;
}

bool T4ShearD::IsFlippedAlong(int a, int b) const {
  auto flips = [this](int v) { return flipAxis[0] == v || flipAxis[1] == v; };
  return flips(a) && flips(b);
}
