#pragma once
// The curves of the two population bolus files, written by the build's bolus
// tool: the population-average blood AIF for 0.1 mmol/kg, two Gaussians (the
// first pass and the recirculation) and a sigmoid-modulated exponential (the
// wash-out), with the published constants of Parker et al. (Magn Reson Med
// 2006, 56:993). Time 0 is the bolus arrival.

#include <cmath>
#include <vector>

namespace ktransmap::detail {

constexpr int kBolusSamples = 6000;  // 600 s
constexpr double kBolusStep = 0.1;   // s between samples
constexpr double kDispersionTau = 4; // s, the exponential of the dispersed file

// Blood concentration (mM) `seconds` after the arrival; 0 before it.
inline double PopulationBloodAIF(double seconds) {
  if (seconds < 0)
    return 0;
  const double t = seconds / 60.0; // the constants are per minute
  constexpr double A1 = 0.809, A2 = 0.330, T1 = 0.17046, T2 = 0.365, S1 = 0.0563, S2 = 0.132;
  constexpr double alpha = 1.050, beta = 0.1685, s = 38.078, tau = 0.483;
  constexpr double root2pi = 2.5066282746310002;
  const double g1 = A1 / (S1 * root2pi) * std::exp(-(t - T1) * (t - T1) / (2 * S1 * S1));
  const double g2 = A2 / (S2 * root2pi) * std::exp(-(t - T2) * (t - T2) / (2 * S2 * S2));
  return g1 + g2 + alpha * std::exp(-beta * t) / (1 + std::exp(-s * (t - tau)));
}

// The samples of a bolus file. The dispersed curve is the blood curve
// convolved with a unit-area exponential of kDispersionTau, held constant
// over each sample step (the recursion is exact for such a curve and keeps
// the area).
inline std::vector<float> BolusFileSamples(bool dispersed) {
  std::vector<float> out(kBolusSamples);
  const double keep = std::exp(-kBolusStep / kDispersionTau);
  double y = 0;
  for (int k = 0; k < kBolusSamples; ++k) {
    const double x = PopulationBloodAIF(k * kBolusStep);
    y = dispersed ? keep * y + (1 - keep) * x : x;
    out[k] = static_cast<float>(y);
  }
  return out;
}

} // namespace ktransmap::detail
