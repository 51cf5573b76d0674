#include "utilities/geometry/InterpKernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace {

using utilities::detail::CatmullRomWeights;
using utilities::detail::TriCubic;
using utilities::detail::TriLinear;

// A 6 x 5 x 4 volume of irregular values, read with a clamping edge rule; the
// fast path can be switched off, so that every corner goes through Edge.
struct Clamped {
  static constexpr int nx = 6, ny = 5, nz = 4;
  std::vector<double> v;
  bool fast = true;
  Clamped() {
    std::mt19937 gen(11);
    for (int i = 0; i < nx * ny * nz; ++i)
      v.push_back(static_cast<double>(gen() % 20001) / 7.0 - 1400.0);
  }
  double At(int x, int y, int z) const { return v[x + nx * (y + ny * z)]; }
  bool CellInside(int i, int j, int k) const {
    return fast && i >= 0 && i + 1 < nx && j >= 0 && j + 1 < ny && k >= 0 && k + 1 < nz;
  }
  const double *Row(int x, int y, int z) const { return &v[x + nx * (y + ny * z)]; }
  double Edge(int x, int y, int z) const {
    return At(std::clamp(x, 0, nx - 1), std::clamp(y, 0, ny - 1), std::clamp(z, 0, nz - 1));
  }
};

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(InterpKernels, InsideCellsReadDirectlyEqualCornerByCorner) {
  // A corner taken from the wrong row or slice on either path shows here.
  Clamped direct, corners;
  corners.fast = false;
  std::mt19937 gen(3);
  std::uniform_real_distribution<double> f(0.0, 1.0);
  for (int k = 0; k + 1 < Clamped::nz; ++k)
    for (int j = 0; j + 1 < Clamped::ny; ++j)
      for (int i = 0; i + 1 < Clamped::nx; ++i) {
        const double fx = f(gen), fy = f(gen), fz = f(gen);
        const double a = TriLinear(direct, i, j, k, fx, fy, fz), b = TriLinear(corners, i, j, k, fx, fy, fz);
        EXPECT_TRUE(SameBits(a, b)) << i << " " << j << " " << k << ": " << a << " " << b;
      }
}

TEST(InterpKernels, TriLinearTakesCornersAndTheAccessorsEdgeRule) {
  const Clamped c;
  struct Case {
    int i, j, k;
    double fx, fy, fz, expected;
  } cases[] = {
      {2, 1, 1, 0, 0, 0, c.At(2, 1, 1)},
      {2, 1, 1, 1, 1, 1, c.At(3, 2, 2)},
      {2, 1, 1, 0.5, 0, 0, c.At(2, 1, 1) + (c.At(3, 1, 1) - c.At(2, 1, 1)) * 0.5},
      {2, 1, 1, 0, 0.25, 0, c.At(2, 1, 1) + (c.At(2, 2, 1) - c.At(2, 1, 1)) * 0.25},
      {2, 1, 1, 0, 0, 0.75, c.At(2, 1, 1) + (c.At(2, 1, 2) - c.At(2, 1, 1)) * 0.75},
      // Outside the grid the clamping rule repeats the border voxel.
      {-3, 1, 1, 0.5, 0, 0, c.At(0, 1, 1)},
      {5, 4, 3, 0.5, 0.5, 0.5, c.At(5, 4, 3)},
      {2, -1, 1, 0, 0.5, 0, c.At(2, 0, 1)},
  };
  for (const Case &t : cases)
    EXPECT_NEAR(TriLinear(c, t.i, t.j, t.k, t.fx, t.fy, t.fz), t.expected, 1e-9)
        << t.i << " " << t.j << " " << t.k;
}

TEST(InterpKernels, CatmullRomReproducesLinesAndVoxels) {
  // On a linear ramp the cubic sum is the ramp; at fraction 0 it is the voxel.
  // Read through a view, as volumes read voxel by voxel are.
  struct Ramp {
    struct View {
      int x, y, z;
      double operator[](int n) const { return 3.0 * (x + n) - 2.0 * y + 0.5 * z + 7.0; }
    };
    View Row(int x, int y, int z) const { return {x, y, z}; }
  } ramp;
  // Dyadic fractions keep every product and sum exact.
  const double fractions[] = {0.0, 0.25, 0.5, 0.875};
  for (double t : fractions) {
    double w[4];
    CatmullRomWeights(t, w);
    EXPECT_EQ(w[0] + w[1] + w[2] + w[3], 1.0) << t;
    EXPECT_EQ(TriCubic(ramp, 4, 3, 2, w, w, w), 3.0 * (4 + t) - 2.0 * (3 + t) + 0.5 * (2 + t) + 7.0) << t;
  }
  // Single-precision weights are the double ones rounded once.
  float wf[4];
  double wd[4];
  CatmullRomWeights(0.3, wf);
  CatmullRomWeights(0.3, wd);
  for (int n = 0; n < 4; ++n)
    EXPECT_EQ(wf[n], static_cast<float>(wd[n]));
}

} // namespace
