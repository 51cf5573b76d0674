#pragma once
// A synthetic head for the brain extraction's tests and benchmark.

#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

namespace bet_test {

// A head of nested shells around an ellipsoidal brain with a gyral ripple:
// white matter inside 93 % of the brain radius, a grey rim, then CSF, skull
// and scalp, Gaussian noise in the head. tests/head_phantom.py builds the
// same head.
struct Head {
  int nx, ny, nz;
  float dx, dy, dz;
  std::vector<short> voxels;
  std::vector<char> brain;
  short At(int x, int y, int z) const { return voxels[Index(x, y, z)]; }
  size_t Index(int x, int y, int z) const {
    return x + static_cast<size_t>(nx) * (y + static_cast<size_t>(ny) * z);
  }
};

inline Head MakeHead(int nx, int ny, int nz, float dx, float dy, float dz, double sigma, unsigned seed) {
  Head h{nx,
         ny,
         nz,
         dx,
         dy,
         dz,
         std::vector<short>(static_cast<size_t>(nx) * ny * nz),
         std::vector<char>(static_cast<size_t>(nx) * ny * nz)};
  const double ax = 62, ay = 78, az = 58;
  const double csf = 2.0 / 66, skull = 7.0 / 66, scalp = 11.0 / 66;
  std::mt19937 rng(seed);
  std::normal_distribution<double> noise(0.0, sigma);
  const double cx = (nx - 1) * 0.5 * dx, cy = (ny - 1) * 0.5 * dy, cz = (nz - 1) * 0.5 * dz;
  for (int z = 0; z < nz; ++z)
    for (int y = 0; y < ny; ++y)
      for (int x = 0; x < nx; ++x) {
        const double px = x * dx - cx, py = y * dy - cy, pz = z * dz - cz;
        const double rho = std::sqrt((px / ax) * (px / ax) + (py / ay) * (py / ay) + (pz / az) * (pz / az));
        const double r = std::sqrt(px * px + py * py + pz * pz);
        const double azimuth = std::atan2(py, px), elevation = r > 0 ? std::asin(pz / r) : 0.0;
        const double rb = 1.0 + 0.03 * std::sin(7 * azimuth) * std::sin(7 * elevation);
        double v = 0;
        if (rho <= 0.93 * rb)
          v = 600;
        else if (rho <= rb)
          v = 450;
        else if (rho <= rb + csf)
          v = 150;
        else if (rho <= rb + skull)
          v = 80;
        else if (rho <= rb + scalp)
          v = 700;
        const size_t i = h.Index(x, y, z);
        h.brain[i] = rho <= rb;
        if (rho <= rb + scalp)
          v += noise(rng);
        h.voxels[i] = static_cast<short>(std::lround(v));
      }
  return h;
}

} // namespace bet_test
