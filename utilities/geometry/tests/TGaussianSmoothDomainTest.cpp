/*
 * Checks Gaussian smoothing of lines, slices and volumes, from the kernel samples up to whole runs
 * of Process. Expected values are mostly rebuilt from the class's own static kernel functions, so
 * the kernel tests come first and the later ones rest on them. Kernels are not scaled to sum to
 * one, which makes uniform data change its level in the x and y passes. Along z, border factors
 * make up for the taps that fall outside the volume. The short overloads add rounding and
 * saturation.
 */
#include "utilities/geometry/TGaussianSmoothDomain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

namespace {

// Dividing a width by this gives sigma. It lies about 5e-6 above the exact 2.35482004503, and the
// tests rely on that difference.
constexpr double kFwhh = 2.3548248342498854;

double Sum(const double *k, int n) { return std::accumulate(k, k + n, 0.0); }

TEST(TGaussianSmoothDomain, KernelsAreTheSampledDensity) {
  struct Case {
    double widthInVoxels;
    int half;
    double sum, centre;
  } cases[] = {{1.0, 3, 1.0569, 0.93944}, {2.0, 6, 1.000001, 0.46972}};
  for (const Case &c : cases) {
    // The kernel reaches three widths to each side, rounded to whole voxels: width 1 gives 3 and 7
    // taps, width 2 gives 6 and 13 taps.
    const int half = static_cast<int>(std::floor(3.0 * c.widthInVoxels + 0.5));
    EXPECT_EQ(half, c.half);
    const double sigma = c.widthInVoxels / kFwhh;
    const auto k = TGaussianSmoothDomain::GetNormalizedKernels(2 * half + 1, half, sigma);
    // A narrow kernel is sampled coarsely, so its taps sum to 1.0569 instead of 1; at width 2 the
    // excess almost vanishes.
    EXPECT_NEAR(Sum(k.get(), 2 * half + 1), c.sum, 5e-5);
    EXPECT_NEAR(k[half], c.centre, 5e-6);
    EXPECT_EQ(k[0], k[2 * half]);
    // The rounded ln 2 of the width constant, not the exact one.
    EXPECT_EQ(k[half], 1.0 / std::sqrt(2.0 * 3.141592653589793 * sigma * sigma));
  }
  const auto exact = TGaussianSmoothDomain::GetNormalizedKernels(7, 3, 1.0 / 2.3548200450309493);
  const auto used = TGaussianSmoothDomain::GetNormalizedKernels(7, 3, 1.0 / kFwhh);
  EXPECT_NE(exact[3], used[3]);
}

TEST(TGaussianSmoothDomain, BorderFactorsCorrectForTheMissingTail) {
  const auto k = TGaussianSmoothDomain::GetNormalizedKernels(7, 3, 1.0 / kFwhh);
  // Entry i belongs to the voxel i steps from the border. At i = 0 three taps fall outside, so the
  // factor divides by one minus k[4] to k[6]; at i = 2 just k[6] is missing.
  const auto f = TGaussianSmoothDomain::GetFractionalSums(3, 3, k.get());
  EXPECT_EQ(f[2], 1.0 / (1.0 - k[6]));
  EXPECT_EQ(f[1], 1.0 / (1.0 - (k[5] + k[6])));
  EXPECT_EQ(f[0], 1.0 / (1.0 - (k[4] + k[5] + k[6])));
}

TEST(TGaussianSmoothDomain, ImpulseOnALineReturnsTheKernel) {
  TGaussianSmoothDomain g(TGaussianSmoothDomain::dim1D);
  g.SetDimensions(21, 0, 0); // unused axes are not checked
  g.SetResolutions(0.5, -1.0, 0.0);
  g.SetWidths(1.0, 0.0, 0.0); // two voxels: 13 taps
  std::vector<double> line(21, 0.0);
  line[10] = 3.0;
  g.Process(line.data());
  // A width of 1 over a voxel size of 0.5 is two voxels, so sigma is 2 / kFwhh in voxel units.
  const auto k = TGaussianSmoothDomain::GetNormalizedKernels(13, 6, 2.0 / kFwhh);
  // The impulse sits 10 voxels from both ends and the kernel reaches 6, so no border is involved
  // and voxels 4 to 16 hold the scaled taps.
  for (int i = 0; i < 21; ++i) {
    const int off = i - 10;
    EXPECT_DOUBLE_EQ(line[i], std::abs(off) <= 6 ? 3.0 * k[6 + off] : 0.0) << i;
  }
}

TEST(TGaussianSmoothDomain, UniformSliceGrowsByTheTapSumPerAxis) {
  const int n = 15;
  TGaussianSmoothDomain g; // 2-D, 1 mm widths and voxels
  g.SetDimensions(n, n, 2);
  std::vector<double> v(n * n * 2, 1.0);
  g.Process(v.data());
  const auto k = TGaussianSmoothDomain::GetNormalizedKernels(7, 3, 1.0 / kFwhh);
  const double s = Sum(k.get(), 7);
  // Voxel (7,7) is farther than 3 from every edge, so both passes see all seven taps.
  EXPECT_NEAR(v[7 + 7 * n], s * s, 1e-12);
  EXPECT_NEAR(v[7 + 7 * n + n * n], s * s, 1e-12);                     // each slice alone
  // At the corner only the centre tap and three on one side meet data in each direction, hence the
  // sum over k[3] to k[6].
  EXPECT_NEAR(v[0], Sum(k.get() + 3, 4) * Sum(k.get() + 3, 4), 1e-12); // zero padding darkens the corner
  EXPECT_LT(v[7], v[7 + 7 * n]);
}

TEST(TGaussianSmoothDomain, VolumeKeepsItsValueAlongZWithRenormalisedBorders) {
  const int nx = 5, ny = 5, nz = 20;
  TGaussianSmoothDomain g(TGaussianSmoothDomain::dim3D);
  g.SetDimensions(nx, ny, nz);
  g.SetWidths(2.0, 2.0, 2.0); // z kernel sums to 1.000001
  std::vector<double> v(nx * ny * nz, 10.0);
  g.Process(v.data());
  // The column through the slice centre is followed along z. In-plane losses are the same in each
  // slice, so the ratios below show the z pass alone.
  const int c = 2 + 2 * nx, plane = nx * ny;
  EXPECT_NEAR(v[c], v[c + (nz - 1) * plane], 1e-12);
  for (int z = 0; z < nz; ++z)
    EXPECT_NEAR(v[c + z * plane] / v[c + 10 * plane], 1.0, 1e-5) << z;
  EXPECT_LT(v[0], v[c]); // in-plane edges darken
}

TEST(TGaussianSmoothDomain, SingleSliceVolumeTakesTheBorderFactorTwice) {
  const int n = 9;
  TGaussianSmoothDomain g3(TGaussianSmoothDomain::dim3D), g2(TGaussianSmoothDomain::dim2D);
  g3.SetDimensions(n, n, 1);
  g2.SetDimensions(n, n, 1);
  std::vector<double> a(n * n), b;
  for (int i = 0; i < n * n; ++i)
    a[i] = (i * 37) % 11;
  b = a;
  g3.Process(a.data());
  g2.Process(b.data());
  const auto k = TGaussianSmoothDomain::GetNormalizedKernels(7, 3, 1.0 / kFwhh);
  const auto f = TGaussianSmoothDomain::GetFractionalSums(3, 3, k.get());
  // With one slice just the centre tap k[3] meets data, and that slice is both first and last, so
  // the factor for three missing taps applies once per end. The product keeps this order because
  // the comparison is exact.
  for (int i = 0; i < n * n; ++i)
    EXPECT_EQ(a[i], k[3] * b[i] * f[0] * f[0]) << i;
}

TEST(TGaussianSmoothDomain, ShortResultsRoundHalfUpAndSaturate) {
  TGaussianSmoothDomain g(TGaussianSmoothDomain::dim1D);
  g.SetDimensions(7, 1, 1);
  const double half[] = {0.5}, twice[] = {2.0};
  std::vector<short> v = {1, -1, 3, -3, 5, 0, 0};
  // A single tap turns the pass into a scaling: 0.5 goes to 1 but -0.5 to 0, and -1.5 to -1, as
  // floor(x + 0.5) gives.
  g.Smooth1D(v.data(), 0.0, half);
  EXPECT_EQ(v, (std::vector<short>{1, 0, 2, -1, 3, 0, 0}));
  std::vector<short> big = {30000, -30000, 16384, -16384, 16383, 0, 0};
  // 16384 doubled is 32768, one too many for a short, and is held at 32767; -16384 doubled just
  // fits.
  g.Smooth1D(big.data(), 0.0, twice);
  EXPECT_EQ(big, (std::vector<short>{32767, -32768, 32767, -32768, 32766, 0, 0}));
}

TEST(TGaussianSmoothDomain, ShortRoundingPointsDifferBetween2DAnd3D) {
  TGaussianSmoothDomain g;
  g.SetDimensions(1, 1, 1);
  const double kx[] = {0.5}, ky[] = {3.0}, one[] = {1.0}, kz[] = {3.0};
  short a = 1;
  // Rounding after the x pass would give 1 and then 3, so the result 2 proves that the fraction
  // survives between passes.
  g.Smooth2D(&a, 0.0, 0.0, kx, ky); // x pass keeps 0.5, y pass gives 1.5
  EXPECT_EQ(a, 2);
  short b = 1;
  // In 3-D the in-plane result is rounded to short before the z pass; carried on as 0.5 it would
  // end at 2.
  g.Smooth3D(&b, 0.0, 0.0, 0.0, kx, one, kz, nullptr); // in-plane 0.5 -> 1, then 3
  EXPECT_EQ(b, 3);
}

TEST(TGaussianSmoothDomain, UnusableSettingsLeaveTheDataAlone) {
  const std::vector<double> start = {0, 0, 0, 5, 0, 0, 0, 0, 0};
  struct Case {
    const char *what;
    TGaussianSmoothDomain::EDimState state;
    double wx, wy, wz, rx, ry, rz;
    int nx, ny, nz;
  } cases[] = {
      {"zero width", TGaussianSmoothDomain::dim1D, 0, 1, 1, 1, 1, 1, 9, 1, 1},
      {"negative resolution", TGaussianSmoothDomain::dim2D, 1, 1, 1, 1, -1, 1, 3, 3, 1},
      {"NaN width", TGaussianSmoothDomain::dim3D, 1, 1, NAN, 1, 1, 1, 3, 3, 1},
      {"infinite resolution", TGaussianSmoothDomain::dim3D, 1, 1, 1, INFINITY, 1, 1, 3, 3, 1},
      {"no rows", TGaussianSmoothDomain::dim2D, 1, 1, 1, 1, 1, 1, 9, 0, 1},
      {"no slices", TGaussianSmoothDomain::dim3D, 1, 1, 1, 1, 1, 1, 9, 1, 0},
      {"unknown state", static_cast<TGaussianSmoothDomain::EDimState>(7), 1, 1, 1, 1, 1, 1, 9, 1, 1},
  };
  // Each case spoils one setting and keeps the others usable, so a case that changes the data
  // points at its own check. The sizes never exceed the nine elements of the buffer.
  for (const Case &c : cases) {
    TGaussianSmoothDomain g(c.state);
    g.SetWidths(c.wx, c.wy, c.wz);
    g.SetResolutions(c.rx, c.ry, c.rz);
    g.SetDimensions(c.nx, c.ny, c.nz);
    std::vector<double> v = start;
    g.Process(v.data());
    EXPECT_EQ(v, start) << c.what;
    std::vector<short> s(start.begin(), start.end());
    g.Process(s.data());
    EXPECT_EQ(s[3], 5) << c.what;
  }
  TGaussianSmoothDomain never; // dimensions never set
  std::vector<double> v = start;
  never.Process(v.data());
  EXPECT_EQ(v, start);
}

TEST(TGaussianSmoothDomain, BuildRestoresDefaultsButKeepsDimensions) {
  TGaussianSmoothDomain g(TGaussianSmoothDomain::dim1D);
  g.SetDimensions(9, 1, 1);
  g.SetWidths(0, 0, 0);
  // Build must undo both the 1-D state and the zero widths, while the 9 x 1 x 1 size stays;
  // otherwise Process would leave the impulse at 1.
  g.Build();
  EXPECT_EQ(g.GetDimensionState(), TGaussianSmoothDomain::dim2D);
  std::vector<double> v(9, 0.0), w;
  v[4] = 1.0;
  w = v;
  // Copied before either run, so equal results mean the copy carries the dimensions and restored
  // settings.
  TGaussianSmoothDomain copy(g);
  g.Process(v.data());
  // The x and y passes each multiply by the centre tap for a width of one voxel.
  EXPECT_NEAR(v[4], 0.93944 * 0.93944, 1e-5);
  copy.Process(w.data());
  EXPECT_EQ(v, w);
}

} // namespace
