#pragma once
// The lesion phantom of the seed growing tests and benchmark: an ellipsoid
// 400 above a background of 100, both with Gaussian noise of sigma 20, in
// image layout (image, row from the top, column), fixed seed.

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

struct LesionPhantom {
  int nx = 256, ny = 256, nz = 176;
  // Centre and semi-axes in voxels: about 500,000 voxels inside.
  int cx = 128, cy = 128, cz = 88;
  double ax = 60, ay = 50, az = 40;
  std::vector<int16_t> voxels;

  LesionPhantom() { Build(); }
  LesionPhantom(int x, int y, int z, double a, double b, double c) : nx(x), ny(y), nz(z) {
    cx = nx / 2;
    cy = ny / 2;
    cz = nz / 2;
    ax = a;
    ay = b;
    az = c;
    Build();
  }
  int16_t at(int c, int r, int s) const { return voxels[(static_cast<size_t>(s) * ny + r) * nx + c]; }
  bool inside(int c, int r, int s) const {
    const double u = (c - cx) / ax, v = (r - cy) / ay, w = (s - cz) / az;
    return u * u + v * v + w * w <= 1.0;
  }

private:
  void Build() {
    voxels.resize(static_cast<size_t>(nx) * ny * nz);
    std::mt19937 random(20261228u);
    // Box-Muller on the generator's own words, the same on every library.
    auto normal = [&random]() {
      const double u1 = (random() + 1.0) / 4294967297.0, u2 = random() / 4294967296.0;
      return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
    };
    for (int s = 0; s < nz; ++s)
      for (int r = 0; r < ny; ++r)
        for (int c = 0; c < nx; ++c)
          voxels[(static_cast<size_t>(s) * ny + r) * nx + c] =
              static_cast<int16_t>(std::lround(100.0 + (inside(c, r, s) ? 400.0 : 0.0) + 20.0 * normal()));
  }
};
