#pragma once
// Independent DCE data for the tests and the benchmark: the population blood
// AIF with a bolus onset, tissue curves made from it on a 0.01 s grid by the
// exact model equations (convolution for the Tofts family, the two coupled
// compartments for the exchange model), sampled at the dynamics' times, and
// a reproducible Gaussian noise. The SciPy reference script beside the tests
// makes the same curves with the same generator.

#include "parameters/PerfusionAttrib.h"
#include "plugins/ktransmap/detail/PopulationBolus.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace dce_test {

constexpr double kGridStep = 0.01; // s
constexpr double kHaematocrit = 0.45;

// splitmix64 with Box-Muller normals: a handful of integer operations that a
// script repeats bit for bit.
class Noise {
public:
  explicit Noise(uint64_t seed) : fState(seed) {}
  uint64_t Next() {
    uint64_t z = (fState += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  double Uniform() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }
  double Normal() {
    const double u1 = Uniform(), u2 = Uniform();
    return std::sqrt(-2.0 * std::log(1.0 - u1)) * std::cos(2.0 * 3.141592653589793 * u2);
  }

private:
  uint64_t fState;
};

// The plasma curve of the population blood AIF arriving at `onset` seconds,
// on the grid 0, kGridStep, ... up to `duration` seconds.
inline std::vector<double> PlasmaOnGrid(double onset, double duration) {
  const int n = static_cast<int>(std::lround(duration / kGridStep)) + 1;
  std::vector<double> cp(n);
  for (int g = 0; g < n; ++g)
    cp[g] = ktransmap::detail::PopulationBloodAIF(g * kGridStep - onset) / (1 - kHaematocrit);
  return cp;
}

// Extended Tofts (Patlak with kep 0, Tofts-Kermode with vp 0): vp·Cp +
// Ktrans·(Cp * e^(−kep·t)); Ktrans and kep per minute, vp a fraction. The
// convolution advances by the trapezoid of each grid step.
inline std::vector<double> ToftsOnGrid(const std::vector<double> &cp, double ktrans, double kep, double vp) {
  const double k = ktrans / 60, e = std::exp(-kep / 60 * kGridStep);
  std::vector<double> c(cp.size());
  double conv = 0;
  c[0] = vp * cp[0];
  for (size_t g = 1; g < cp.size(); ++g) {
    conv = conv * e + kGridStep / 2 * (cp[g] + cp[g - 1] * e);
    c[g] = vp * cp[g] + k * conv;
  }
  return c;
}

// Two-compartment exchange: plasma flow Fp and PS per minute, vp and ve
// fractions; vp·dCp'/dt = Fp·(Cp − Cp') − PS·(Cp' − Ce), ve·dCe/dt = PS·(Cp' − Ce),
// C = vp·Cp' + ve·Ce, integrated by fourth-order Runge-Kutta on the grid.
inline std::vector<double> ExchangeOnGrid(const std::vector<double> &cp, double fp, double ps, double vp,
                                          double ve) {
  const double F = fp / 60, P = ps / 60, h = kGridStep;
  std::vector<double> c(cp.size());
  double a = 0, b = 0;
  auto da = [&](double in, double x, double y) { return (F * (in - x) - P * (x - y)) / vp; };
  auto db = [&](double x, double y) { return P * (x - y) / ve; };
  for (size_t g = 1; g < cp.size(); ++g) {
    const double in0 = cp[g - 1], in1 = cp[g], inm = 0.5 * (in0 + in1);
    const double ka1 = da(in0, a, b), kb1 = db(a, b);
    const double ka2 = da(inm, a + h / 2 * ka1, b + h / 2 * kb1), kb2 = db(a + h / 2 * ka1, b + h / 2 * kb1);
    const double ka3 = da(inm, a + h / 2 * ka2, b + h / 2 * kb2), kb3 = db(a + h / 2 * ka2, b + h / 2 * kb2);
    const double ka4 = da(in1, a + h * ka3, b + h * kb3), kb4 = db(a + h * ka3, b + h * kb3);
    a += h / 6 * (ka1 + 2 * ka2 + 2 * ka3 + ka4);
    b += h / 6 * (kb1 + 2 * kb2 + 2 * kb3 + kb4);
    c[g] = vp * a + ve * b;
  }
  return c;
}

// Samples every `step` seconds from 0, `count` of them.
inline std::vector<double> Sampled(const std::vector<double> &grid, double step, int count) {
  const int every = static_cast<int>(std::lround(step / kGridStep));
  std::vector<double> out(count);
  for (int k = 0; k < count; ++k)
    out[k] = grid[static_cast<size_t>(k) * every];
  return out;
}

inline std::vector<float> ToFloat(const std::vector<double> &v) {
  return std::vector<float>(v.begin(), v.end());
}

// `values` with Gaussian noise of the given SD, rounded to float.
inline std::vector<float> Noisy(const std::vector<double> &values, double sd, Noise &noise) {
  std::vector<float> out(values.size());
  for (size_t k = 0; k < values.size(); ++k)
    out[k] = static_cast<float>(values[k] + sd * noise.Normal());
  return out;
}

// The blood AIF arriving at `onset` seconds, sampled every `step` seconds from 0.
inline std::vector<double> BloodSamples(double onset, double step, int count) {
  std::vector<double> out(count);
  for (int k = 0; k < count; ++k)
    out[k] = ktransmap::detail::PopulationBloodAIF(k * step - onset);
  return out;
}

// An AIF record: one value per dynamic.
inline std::unique_ptr<AIFAttrib> AIFRecord(const std::vector<double> &samples) {
  auto record = std::make_unique<AIFAttrib>();
  for (double v : samples)
    record->Samples.push_back(std::make_unique<float>(static_cast<float>(v)));
  return record;
}

inline TFloatPtrList Times(const std::vector<double> &seconds) {
  TFloatPtrList list;
  for (double s : seconds)
    list.push_back(std::make_unique<float>(static_cast<float>(s)));
  return list;
}

inline TFloatPtrList UniformTimes(int count, double step) {
  std::vector<double> s(count);
  for (int k = 0; k < count; ++k)
    s[k] = k * step;
  return Times(s);
}

} // namespace dce_test
