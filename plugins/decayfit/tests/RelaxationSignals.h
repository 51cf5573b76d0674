#pragma once
// Noise-free signals of the relaxation phantoms: the equilibrium magnetisation
// of their bright voxels and the modulus inversion-recovery curve.

#include <cmath>

constexpr float kM0 = 20000.0f;

// |M0 (1 - 2 exp(-TI / T1))|, TI and T1 in ms.
inline double IRSignal(double ti, double t1, double m0 = kM0) {
  return m0 * std::fabs(1 - 2 * std::exp(-ti / t1));
}
