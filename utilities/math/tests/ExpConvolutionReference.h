#pragma once
// An independent form of the convolution of a sampled curve, taken linearly
// between its samples, with e^(-rate (x - tau)) from the first sample on:
// the curve is its first value plus one ramp (tau - s_k)+ per change of
// slope, and each of those is convolved in closed form (long double). The
// model of the DCE refinement integrates interval by interval instead.

#include <cmath>
#include <cstddef>
#include <vector>

namespace expconv_reference {

// The integral over [0, T] of e^(-rate (T - u)).
inline long double Step(long double T, long double rate) {
  const long double x = rate * T;
  if (std::fabs(x) < 1e-6L)
    return T * (1 - x / 2 + x * x / 6);
  return -std::expm1(-x) / rate;
}

// The integral over [0, T] of u e^(-rate (T - u)).
inline long double Ramp(long double T, long double rate) {
  const long double x = rate * T;
  if (std::fabs(x) < 1e-3L)
    return T * T * (0.5L - x / 6 + x * x / 24 - x * x * x / 120 + x * x * x * x / 720);
  return (x + std::expm1(-x)) / (rate * rate);
}

// At s.front() <= x <= s.back(); s rising, 0-based.
inline long double Convolution(const std::vector<double> &s, const std::vector<double> &c, double x,
                               double rate) {
  long double sum = c[0] * Step(x - s[0], rate), slope = 0;
  for (size_t k = 0; k + 1 < s.size() && s[k] < x; ++k) {
    const long double next = (static_cast<long double>(c[k + 1]) - c[k]) / (s[k + 1] - s[k]);
    sum += (next - slope) * Ramp(x - s[k], rate);
    slope = next;
  }
  return sum;
}

// Tissue curves of the Tofts family at the samples: Ktrans (Cp * e^(-kep t))
// + vp Cp, rates per second.
inline std::vector<double> Tofts(const std::vector<double> &s, const std::vector<double> &cp, double ktrans,
                                 double kep, double vp) {
  std::vector<double> out(s.size());
  for (size_t i = 0; i < s.size(); ++i)
    out[i] = static_cast<double>(ktrans * Convolution(s, cp, s[i], kep) + vp * cp[i]);
  return out;
}

} // namespace expconv_reference
