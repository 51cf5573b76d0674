/*
 * Samples small synthetic volumes and compares tri-linear and tri-cubic interpolation with values
 * worked out by hand or from the generating function. A linear ramp must be reproduced by both
 * methods, while a bumpy volume tells them apart and exposes the border rules. Voxels outside the
 * volume count as 0, and the cubic method falls back to the linear one when its 4x4x4
 * neighbourhood does not fit. Both double and short data are covered, including null arrays.
 */
#include "utilities/geometry/TInterpolator.h"

#include "matrixkit/TMatrixD.h"
#include "matrixkit/TVectorD.h"
#include "platform/rtl/Exception.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Holds the same samples as double and as short. The cast truncates, so the generating function
// has to return whole numbers for the two arrays to agree.
struct Volume {
  int nx, ny, nz;
  std::vector<double> d;
  std::vector<short> s;
  Volume(int x, int y, int z, double (*f)(int, int, int)) : nx(x), ny(y), nz(z) {
    // x runs fastest and z slowest, which gives voxel (x, y, z) the index x + nx * (y + ny * z).
    for (int k = 0; k < nz; ++k)
      for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
          d.push_back(f(i, j, k));
          s.push_back(static_cast<short>(f(i, j, k)));
        }
  }
};

// The point as a vector, as most callers hold it.
TVectorD Point(double x, double y, double z) {
  TVectorD p(3);
  p[0] = x;
  p[1] = y;
  p[2] = z;
  return p;
}
template <class T> double Lin(double x, double y, double z, const T *data, int nx, int ny, int nz) {
  return TInterpolator::GetTriLinearInterpolation(Point(x, y, z), data, nx, ny, nz);
}
template <class T> double Cub(double x, double y, double z, const T *data, int nx, int ny, int nz) {
  return TInterpolator::GetTriCubicInterpolation(Point(x, y, z), data, nx, ny, nz);
}

double Ramp(int x, int y, int z) { return 2.0 * x + 3.0 * y - z + 1.0; }
double Bumpy(int x, int y, int z) { return (x * 7 + y * 13 + z * 5) % 17; }

TEST(TInterpolator, CatmullRomWeights) {
  double w[4];
  // At fraction 0 the whole weight lies on the second of the four samples, the base voxel, so
  // whole positions return the voxel itself.
  TInterpolator::FillCMParameters(0.0, w);
  EXPECT_EQ(w[0], 0.0);
  EXPECT_EQ(w[1], 1.0);
  EXPECT_EQ(w[2], 0.0);
  EXPECT_EQ(w[3], 0.0);
  TInterpolator::FillCMParameters(0.5, w);
  // Halfway, the weights are -1/16, 9/16, 9/16 and -1/16, all exact in binary. At 0.3 they are
  // rounded, so only their sum is checked, with a tolerance.
  EXPECT_EQ(w[0], -0.0625);
  EXPECT_EQ(w[1], 0.5625);
  EXPECT_EQ(w[2], 0.5625);
  EXPECT_EQ(w[3], -0.0625);
  TInterpolator::FillCMParameters(0.3, w);
  EXPECT_NEAR(w[0] + w[1] + w[2] + w[3], 1.0, 1e-15);
  EXPECT_EQ(TInterpolator::GetLinearInterpolation(0.25, 2.0, 6.0), 3.0);
  EXPECT_EQ(TInterpolator::GetCubed(-2.0), -8.0);
  EXPECT_EQ(TInterpolator::GetSquared(-3.0), 9.0);
}

TEST(TInterpolator, RangeTests) {
  // The arguments come as low, high and size for each axis, and high must be below size: 0 to 3
  // fits 4, but 0 to 4 does not. IsOutOfRange takes pairs of index and size instead.
  EXPECT_TRUE(TInterpolator::IsAllInsideRange(0, 3, 4, 0, 0, 1, 1, 2, 3));
  EXPECT_FALSE(TInterpolator::IsAllInsideRange(0, 4, 4, 0, 0, 1, 1, 2, 3));
  EXPECT_FALSE(TInterpolator::IsAllInsideRange(0, 3, 4, 0, 0, 1, -1, 2, 3));
  EXPECT_TRUE(TInterpolator::IsOutOfRange(0, 1, 1, 1, 0, 1));
  EXPECT_TRUE(TInterpolator::IsOutOfRange(0, 1, 0, 1, -1, 1));
  EXPECT_FALSE(TInterpolator::IsOutOfRange(0, 1, 0, 1, 0, 1));
}

TEST(TInterpolator, TriLinearAtTheBorders) {
  const Volume v(4, 3, 3, Bumpy);
  const double *d = v.d.data();
  auto at = [&](int x, int y, int z) { return v.d[x + v.nx * (y + v.ny * z)]; };
  // With y and z whole, only x interpolates. Along this row the voxels are 1, 8, 15 and 5, so 1.25
  // gives 8 + 0.25 * 7 = 9.75 and 3.5 gives 2.5. The base index is truncated towards zero: -0.5
  // has base 0 and fraction -0.5, giving 1 - 3.5 = -2.5, while -1.5 has base -1, whose voxel
  // counts 0, giving -0.5.
  struct Case {
    double x, expected;
  } cases[] = {
      {2.0, at(2, 1, 1)},
      {3.0, at(3, 1, 1)},                                      // outside corners weigh 0
      {3.5, 0.5 * at(3, 1, 1)},                                // outside corner counts 0
      {-0.5, at(0, 1, 1) - 0.5 * (at(1, 1, 1) - at(0, 1, 1))}, // truncation: extrapolates
      {-1.5, -0.5 * at(0, 1, 1)},
      {-2.5, 0.0},
      {1.25, at(1, 1, 1) + 0.25 * (at(2, 1, 1) - at(1, 1, 1))},
  };
  for (const Case &c : cases) {
    EXPECT_DOUBLE_EQ(Lin(c.x, 1.0, 1.0, d, v.nx, v.ny, v.nz), c.expected) << c.x;
    EXPECT_DOUBLE_EQ(Lin(c.x, 1.0, 1.0, v.s.data(), v.nx, v.ny, v.nz), c.expected) << c.x;
  }
  // A NaN coordinate must show in the result, whereas a position far beyond the int range simply
  // counts as outside.
  EXPECT_TRUE(std::isnan(Lin(NAN, 1.0, 1.0, d, v.nx, v.ny, v.nz)));
  EXPECT_EQ(Lin(1e300, 1.0, 1.0, d, v.nx, v.ny, v.nz), 0.0);
}

TEST(TInterpolator, LinearRampIsReproducedExactly) {
  const Volume v(7, 6, 6, Ramp);
  // For each point, base - 1 to base + 2 lies inside 7x6x6 on every axis, so the cubic path itself
  // is tested and not its fallback. The first point gives 4.5 + 10.5 - 2.75 + 1 = 13.25.
  const double pts[][3] = {{2.25, 3.5, 2.75}, {1.0, 1.0, 1.0}, {3.9, 2.1, 2.5}, {2.5, 2.5, 1.0}};
  for (const auto &p : pts) {
    const double exact = 2.0 * p[0] + 3.0 * p[1] - p[2] + 1.0;
    EXPECT_NEAR(Lin(p[0], p[1], p[2], v.d.data(), v.nx, v.ny, v.nz), exact, 1e-12);
    EXPECT_NEAR(Cub(p[0], p[1], p[2], v.d.data(), v.nx, v.ny, v.nz), exact, 1e-12);
    EXPECT_NEAR(Cub(p[0], p[1], p[2], v.s.data(), v.nx, v.ny, v.nz), exact, 1e-12);
  }
}

TEST(TInterpolator, ColumnMatrixPointIgnoresFurtherRows) {
  const Volume v(7, 6, 6, Ramp);
  // A homogeneous 4x1 point is accepted: the first three rows are read as x, y and z, and the
  // trailing 1 must not affect the result of 9.75.
  TMatrixD p(4, 1);
  p(0, 0) = 2.5;
  p(1, 0) = 2.25;
  p(2, 0) = 3.0;
  p(3, 0) = 1.0;
  const double *d = v.d.data();
  const short *s = v.s.data();
  const double exact = 2.0 * 2.5 + 3.0 * 2.25 - 3.0 + 1.0;
  EXPECT_NEAR(TInterpolator::GetTriLinearInterpolation(p, d, 7, 6, 6), exact, 1e-12);
  EXPECT_NEAR(TInterpolator::GetTriLinearInterpolation(p, s, 7, 6, 6), exact, 1e-12);
  EXPECT_NEAR(TInterpolator::GetTriCubicInterpolation(p, d, 7, 6, 6), exact, 1e-12);
  EXPECT_NEAR(TInterpolator::GetTriCubicInterpolation(p, s, 7, 6, 6), exact, 1e-12);
}

TEST(TInterpolator, TriCubicOnVoxelsAndNearEdges) {
  const Volume v(6, 6, 6, Bumpy);
  const double *d = v.d.data();
  auto cubic = [&](double x, double y, double z) { return Cub(x, y, z, d, 6, 6, 6); };
  auto linear = [&](double x, double y, double z) { return Lin(x, y, z, d, 6, 6, 6); };
  // The neighbourhood 1..4, 2..5, 0..3 just fits, so this goes through the cubic weights, which
  // reduce to the single voxel.
  EXPECT_EQ(cubic(2, 3, 1), v.d[2 + 6 * (3 + 6 * 1)]);
  // Neighbourhood not wholly inside: the tri-linear value, nothing read outside.
  const double edge[][3] = {{0.5, 2, 2}, {4.5, 2, 2}, {2, 3.25, 5}, {5, 5, 5}, {-0.5, 2, 2}, {3, 3, 4.5}};
  for (const auto &p : edge)
    EXPECT_EQ(cubic(p[0], p[1], p[2]), linear(p[0], p[1], p[2])) << p[0] << " " << p[1] << " " << p[2];
  // Base voxel outside: 0.
  EXPECT_EQ(cubic(-1.5, 2, 2), 0.0);
  // Base 6 is the first index past a size of 6, so there is no fallback to the linear value.
  EXPECT_EQ(cubic(6.0, 2, 2), 0.0);
  EXPECT_EQ(cubic(2, 2, 7.5), 0.0);
  // Interior: differs from the tri-linear value on curved data.
  EXPECT_NE(cubic(2.5, 2.5, 2.5), linear(2.5, 2.5, 2.5));
}

TEST(TInterpolator, NullVolumeThrowsOnlyWhenAVoxelIsRead) {
  const double *nd = nullptr;
  const short *ns = nullptr;
  // Runs the callable and returns the exception text, or a fixed text if nothing was thrown, so
  // that a missing exception also fails the comparison.
  auto message = [](auto f) {
    try {
      f();
    } catch (const plat::Exception &e) {
      return e.Message();
    }
    return std::string("no exception");
  };
  const std::string dText = "<TInterpolator::TDoubleArray3D::operator()>:\tThe array is NULL.";
  const std::string sText = "<TInterpolator::TShortArray3D::operator()>:\tThe array is NULL.";
  EXPECT_EQ(message([&] { Lin(1.5, 1.5, 1.5, nd, 4, 4, 4); }), dText);
  EXPECT_EQ(message([&] { Lin(3.5, 1.5, 1.5, ns, 4, 4, 4); }), sText);
  EXPECT_EQ(message([&] { Cub(1.5, 1.5, 1.5, nd, 4, 4, 4); }), dText);
  // Base 0 would need voxel -1, so the cubic call falls back to the linear one, and the null array
  // is reported from there in the same words.
  EXPECT_EQ(message([&] { Cub(0.5, 1.5, 1.5, ns, 4, 4, 4); }), sText);
  EXPECT_EQ(Lin(-5, 1, 1, nd, 4, 4, 4), 0.0); // all corners outside
  EXPECT_EQ(Cub(9, 1, 1, ns, 4, 4, 4), 0.0);
  EXPECT_THROW(TInterpolator::TDoubleArray3D(nullptr, 1, 1, 1)(0, 0, 0), plat::Exception);
  const short one = 7;
  EXPECT_EQ(TInterpolator::TShortArray3D(&one, 1, 1, 1)(0, 0, 0), 7.0);
}

} // namespace
