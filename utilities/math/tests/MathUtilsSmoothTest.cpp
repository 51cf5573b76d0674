#include "utilities/math/MathUtils.h"
#include "utilities/math/tests/MathUtilsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

TEST(MathUtilsSmooth, GaussSmoothLeavesMissingWeightsOut) {
  const int w = 16, h = 8;
  std::vector<short> img(w * h, 100);
  // Percentage 100: three taps 1/16, 1, 1/16 normalised. Region rows 2..5.
  MathUtils::GaussSmooth(img.data(), w, h, 100, 100, 1000, 0, false, 0, 0, 2, 6);
  auto at = [&](int x, int y) { return img[x + y * w]; };
  EXPECT_EQ(at(5, 0), 100); // outside the region
  EXPECT_EQ(at(5, 7), 100);
  EXPECT_EQ(at(5, 3), 100); // inside
  EXPECT_EQ(at(0, 3), 94);  // left and right image edges: 100 * 17/18
  EXPECT_EQ(at(15, 4), 94);
  EXPECT_EQ(at(5, 2), 94); // first and last region rows, though inside the image
  EXPECT_EQ(at(5, 5), 94);
  EXPECT_EQ(at(0, 2), 89); // both
}

TEST(MathUtilsSmooth, GaussSmoothWidthsAndClamping) {
  // Percentage 1 is a half-width of 100 pixels, wider than this image: every
  // pixel loses the weights beyond the edges.
  std::vector<unsigned char> bytes(32 * 4, 200);
  MathUtils::GaussSmooth(bytes.data(), 32, 4, 1, 100, 255, 0, true, 0, 0, 0, 0);
  for (int x = 0; x < 32; ++x)
    EXPECT_LT(bytes[x + 32], 200);
  // The minimum wins where the limits cross.
  std::vector<short> img(8 * 8, 50);
  MathUtils::GaussSmooth(img.data(), 8, 8, 50, 50, 10, 30, false, 0, 0, 0, 0);
  for (short v : img)
    EXPECT_EQ(v, 30);
}

TEST(MathUtilsSmooth, FastSmoothTakesNeighboursAcrossRowEdges) {
  const int w = 4;
  std::vector<short> img(12);
  std::vector<float> imgF(12);
  for (int i = 0; i < 12; ++i)
    img[i] = short(i), imgF[i] = float(i);
  float mean = 0;
  EXPECT_FLOAT_EQ(MathUtils::FastSmooth(img.data(), 0, 12, w, &mean), 13.0f / 5.0f);
  EXPECT_FLOAT_EQ(mean, 13.0f / 5.0f);
  // Last pixel of row 0: the next row's first pixel (+1) and pixel 0 (-w+1).
  EXPECT_FLOAT_EQ(MathUtils::FastSmooth(img.data(), 3, 12, w, &mean), 30.0f / 7.0f);
  EXPECT_FLOAT_EQ(MathUtils::FastSmoothF(imgF.data(), 5, 12, w, &mean), 5.0f);
  EXPECT_FLOAT_EQ(MathUtils::FastSmoothF(imgF.data(), 11, 12, w, &mean), (11 + 10 + 7 + 6 + 8) / 5.0f);
}

TEST(MathUtilsSmooth, GaussKernelAndItsUseAtOnePixel) {
  int size = 0;
  float **k = MathUtils::MakeGaussKernel(1.0f, &size);
  ASSERT_EQ(size, 7);
  double sum = 0;
  for (int r = 1; r <= 7; ++r)
    for (int c = 1; c <= 7; ++c) {
      sum += k[r][c];
      EXPECT_LE(k[r][c], k[4][4]);
    }
  EXPECT_NEAR(sum, 1.0, 1e-6);
  EXPECT_NEAR(k[4][5] / k[4][4], 0.5, 1e-6);
  EXPECT_NEAR(k[3][4] / k[4][4], 0.5, 1e-6);

  const int w = 10, h = 10;
  std::vector<short> flat(w * h, 40);
  std::vector<float> ramp(w * h);
  for (int i = 0; i < w * h; ++i)
    ramp[i] = float(i % w);
  float v = 0;
  // At a corner only the weights inside the image count, and are restored.
  MathUtils::Gauss2DSmooth(flat.data(), 0, w, h, k, size, &v);
  EXPECT_NEAR(v, 40.0f, 1e-4);
  MathUtils::Gauss2DSmoothF(ramp.data(), 55, w, h, k, size, &v);
  EXPECT_NEAR(v, 5.0f, 1e-4);
  // With no weight at all the value is undefined: raised, never NaN.
  EXPECT_EQ(ErrorText([&] { MathUtils::Gauss2DSmooth(flat.data(), 0, w, h, k, 0, &v); }),
            "Floating point error");
  EXPECT_EQ(ErrorText([&] { MathUtils::Gauss2DSmoothF(ramp.data(), 0, w, h, k, -1, &v); }),
            "Floating point error");
  MathUtils::FreeMatrix(k, 1, size, 1, size);
}

TEST(MathUtilsSmooth, Gauss3DSmoothOfAConstantVolume) {
  const int nx = 8, ny = 8, nz = 6;
  std::vector<std::vector<short>> data(nz, std::vector<short>(nx * ny, 1000));
  std::vector<short *> slices(nz);
  for (int z = 0; z < nz; ++z)
    slices[z] = data[z].data();
  float **work = MathUtils::GetMatrix(1, nx, 1, ny);
  std::vector<float> zbuf(nx * nz);
  float k[3] = {0.25f, 0.5f, 0.25f};
  float edge[1] = {1.0f / 0.75f};
  MathUtils::Gauss3DSmooth(slices.data(), nx, ny, nz, work, zbuf.data(), 1.0f, 1.0f, 1.0f, k, k, k, edge);
  for (int z = 0; z < nz; ++z) {
    EXPECT_EQ(data[z][3 + nx * 4], 1000) << z; // edge factors restore the slice ends
    EXPECT_EQ(data[z][0 + nx * 4], 750) << z;  // in-plane edges are not restored
    EXPECT_EQ(data[z][0], 563) << z;
  }
  // Without a z kernel only the slices are smoothed.
  std::vector<std::vector<short>> d2(2, std::vector<short>(nx * ny, 0));
  d2[0][3 + nx * 3] = 1600;
  short *s2[2] = {d2[0].data(), d2[1].data()};
  MathUtils::Gauss3DSmooth(s2, nx, ny, 2, work, zbuf.data(), 1.0f, 1.0f, 0.0f, k, k, nullptr, edge);
  EXPECT_EQ(d2[0][3 + nx * 3], 400);
  EXPECT_EQ(d2[0][4 + nx * 3], 200);
  EXPECT_EQ(d2[0][4 + nx * 4], 100);
  EXPECT_EQ(d2[1][3 + nx * 3], 0);
  MathUtils::FreeMatrix(work, 1, nx, 1, ny);
}

namespace {
// A volume holding the linear function 2x + 3y + 5z + 7.
struct LinearVolume {
  int nx = 8, ny = 7, nz = 6;
  std::vector<float> f;
  std::vector<short> s;
  std::vector<short *> slices;
  LinearVolume() {
    for (int z = 0; z < nz; ++z)
      for (int y = 0; y < ny; ++y)
        for (int x = 0; x < nx; ++x) {
          f.push_back(float(2 * x + 3 * y + 5 * z + 7));
          s.push_back(short(2 * x + 3 * y + 5 * z + 7));
        }
    for (int z = 0; z < nz; ++z)
      slices.push_back(s.data() + z * nx * ny);
  }
  static float value(FloatPoint p) { return 2 * p.x + 3 * p.y + 5 * p.z + 7; }
};
} // namespace

TEST(MathUtilsSmooth, NearestNeighbour) {
  LinearVolume v;
  EXPECT_EQ(MathUtils::NN({-0.5f, 0, 0}, v.s.data(), v.nx, v.ny, v.nz), 7.0f);
  EXPECT_EQ(MathUtils::NN({-0.6f, 0, 0}, v.s.data(), v.nx, v.ny, v.nz), 0.0f);
  // Rounded in double: 0.49999997f + 0.5 stays below 1.
  EXPECT_EQ(MathUtils::NN({0.49999997f, 0, 0}, v.f.data(), v.nx, v.ny, v.nz), 7.0f);
  EXPECT_EQ(MathUtils::NN({2.5f, 1.4f, 3.6f}, v.f.data(), v.nx, v.ny, v.nz),
            float(2 * 3 + 3 * 1 + 5 * 4 + 7));
  EXPECT_EQ(MathUtils::NN({7.4f, 6.4f, 5.4f}, v.slices.data(), v.nx, v.ny, v.nz), float(14 + 18 + 25 + 7));
  EXPECT_EQ(MathUtils::NN({7.5f, 0, 0}, v.slices.data(), v.nx, v.ny, v.nz), 0.0f);
  EXPECT_EQ(MathUtils::NN({NAN, 0, 0}, v.f.data(), v.nx, v.ny, v.nz), 0.0f);
  v.slices[2] = nullptr;
  EXPECT_EQ(MathUtils::NN({1, 1, 2}, v.slices.data(), v.nx, v.ny, v.nz), 0.0f);
}

TEST(MathUtilsSmooth, TriLinear) {
  LinearVolume v;
  const FloatPoint inside[] = {{3, 2, 1}, {3.25f, 2.5f, 1.75f}, {6.9f, 5.1f, 4.5f}, {0, 0, 0}};
  for (FloatPoint p : inside) {
    EXPECT_NEAR(MathUtils::TriLinear(p, v.f.data(), v.nx, v.ny, v.nz, -1), LinearVolume::value(p), 1e-4);
    EXPECT_NEAR(MathUtils::TriLinear(p, v.s.data(), v.nx, v.ny, v.nz, -1), LinearVolume::value(p), 1e-4);
    EXPECT_NEAR(MathUtils::TriLinear(p, v.slices.data(), v.nx, v.ny, v.nz, -1), LinearVolume::value(p), 1e-4);
  }
  // Half outside: the outside value enters with its weight.
  EXPECT_NEAR(MathUtils::TriLinear({-0.5f, 0, 0}, v.f.data(), v.nx, v.ny, v.nz, 100), 0.5f * 100 + 0.5f * 7,
              1e-4);
  EXPECT_EQ(MathUtils::TriLinear({-3, 0, 0}, v.f.data(), v.nx, v.ny, v.nz, 100), 100.0f);
  EXPECT_EQ(MathUtils::TriLinear({NAN, 0, 0}, v.f.data(), v.nx, v.ny, v.nz, 100), 100.0f);
  // A missing slice counts as outside.
  v.slices[2] = nullptr;
  EXPECT_NEAR(MathUtils::TriLinear({1, 1, 1.5f}, v.slices.data(), v.nx, v.ny, v.nz, 0),
              0.5f * (2 + 3 + 5 + 7), 1e-4);
}

TEST(MathUtilsSmooth, TriCubic) {
  LinearVolume v;
  // Interior integer points give the voxel; Catmull-Rom reproduces linear data.
  EXPECT_EQ(MathUtils::TriCubic({3, 2, 2}, v.f.data(), v.nx, v.ny, v.nz), 2 * 3 + 3 * 2 + 5 * 2 + 7.0f);
  const FloatPoint inside[] = {{3.3f, 2.7f, 1.2f}, {1.5f, 1.5f, 2.9f}, {4.99f, 3.01f, 3.5f}};
  for (FloatPoint p : inside) {
    EXPECT_NEAR(MathUtils::TriCubic(p, v.f.data(), v.nx, v.ny, v.nz), LinearVolume::value(p), 1e-3);
    EXPECT_NEAR(MathUtils::TriCubic(p, v.s.data(), v.nx, v.ny, v.nz), LinearVolume::value(p), 1e-3);
    EXPECT_NEAR(MathUtils::TriCubic(p, v.slices.data(), v.nx, v.ny, v.nz), LinearVolume::value(p), 1e-3);
  }
  // Non-linear data: the 4 x 4 x 4 Catmull-Rom sum.
  std::vector<float> q(v.nx * v.ny * v.nz);
  for (int z = 0; z < v.nz; ++z)
    for (int y = 0; y < v.ny; ++y)
      for (int x = 0; x < v.nx; ++x)
        q[x + v.nx * (y + v.ny * z)] = float(x * x * y + z);
  float wx[4], wy[4], wz[4];
  MathUtils::FillCatmullRomFactors(wx, 0.25f);
  MathUtils::FillCatmullRomFactors(wy, 0.5f);
  MathUtils::FillCatmullRomFactors(wz, 0.75f);
  double expect = 0;
  for (int c = 0; c < 4; ++c)
    for (int b = 0; b < 4; ++b)
      for (int a = 0; a < 4; ++a)
        expect += wx[a] * wy[b] * wz[c] * double((2 + a) * (2 + a) * (1 + b) + 1 + c);
  EXPECT_NEAR(MathUtils::TriCubic({3.25f, 2.5f, 2.75f}, q.data(), v.nx, v.ny, v.nz), expect, 1e-3);
  // Index 0 or at least size - 2 falls back to TriLinear with outside 0.
  const FloatPoint edges[] = {{-0.5f, 2, 2}, {0.5f, 2.5f, 2}, {6.2f, 2, 2}, {3, 5.5f, 2}, {3, 2, 4.5f}};
  for (FloatPoint p : edges)
    EXPECT_EQ(MathUtils::TriCubic(p, q.data(), v.nx, v.ny, v.nz),
              MathUtils::TriLinear(p, q.data(), v.nx, v.ny, v.nz, 0));
  EXPECT_EQ(MathUtils::TriCubic({-1.0f, 2, 2}, v.f.data(), v.nx, v.ny, v.nz), 0.0f);
  EXPECT_EQ(MathUtils::TriCubic({3, 2, 6.0f}, v.f.data(), v.nx, v.ny, v.nz), 0.0f);
  // A missing slice among the four gives 0.
  v.slices[1] = nullptr;
  EXPECT_EQ(MathUtils::TriCubic({3.3f, 2.7f, 2.2f}, v.slices.data(), v.nx, v.ny, v.nz), 0.0f);
}

TEST(MathUtilsSmooth, CatmullRomFactors) {
  float w[4];
  MathUtils::FillCatmullRomFactors(w, 0.0f);
  EXPECT_EQ(w[0], 0.0f);
  EXPECT_EQ(w[1], 1.0f);
  EXPECT_EQ(w[2], 0.0f);
  EXPECT_EQ(w[3], 0.0f);
  MathUtils::FillCatmullRomFactors(w, 0.3f);
  EXPECT_NEAR(w[0] + w[1] + w[2] + w[3], 1.0f, 1e-6);
  EXPECT_NEAR(w[3], 0.5 * 0.027 - 0.5 * 0.09, 1e-7);
}
