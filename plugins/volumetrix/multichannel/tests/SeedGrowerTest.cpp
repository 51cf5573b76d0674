// The seed grower against scipy.ndimage.label on the same allowed set, and
// its limits: tolerance, radius, box and row edges.

#include "plugins/volumetrix/multichannel/SeedGrower.h"
#include "plugins/volumetrix/multichannel/tests/LesionPhantom.h"
#include "plugins/volumetrix/multichannel/tests/MCTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

class SeedGrowerTest : public MCTest {
protected:
  // Runs the reference label of the grower's last growing; out in image layout.
  std::vector<unsigned char> Reference(const std::vector<int16_t> &volume, int nx, int ny, int nz,
                                       const SeedGrower &g, const int *voi, bool is3D) {
    WriteRaw(root + "v.i16", volume);
    const long long r2 = std::llround(g.getRadius() * g.getRadius());
    const int box[6] = {voi ? voi[4] : 0,      voi ? voi[5] : nz - 1, voi ? voi[2] : 0,
                        voi ? voi[3] : ny - 1, voi ? voi[0] : 0,      voi ? voi[1] : nx - 1};
    char numbers[160];
    std::snprintf(numbers, sizeof numbers, " %.9g %.9g", static_cast<double>(g.getReference()),
                  static_cast<double>(static_cast<float>(g.getTolerance())));
    std::string args = "label " + root + "v.i16 " + std::to_string(nz) + " " + std::to_string(ny) + " " +
                       std::to_string(nx) + numbers;
    for (long long v : {static_cast<long long>(is3D ? g.getSeedSlice() : 0),
                        static_cast<long long>(g.getSeedY()), static_cast<long long>(g.getSeedX()), r2})
      args += " " + std::to_string(v);
    for (int b : box)
      args += " " + std::to_string(b);
    args += std::string(is3D ? " 26 " : " 8 ") + root + "ref.u8";
    EXPECT_TRUE(VolumeTest::RunNumPy("multichannel/tests/seed_reference.py", args));
    return ReadRaw<unsigned char>(root + "ref.u8", volume.size());
  }
};

std::unique_ptr<WinDomain> SeriesOf(const std::vector<int16_t> &v, int nx, int ny, int nz) {
  return MakeSeries(nx, ny, nz, 1,
                    [&](int c, int r, int s, int) { return v[(static_cast<size_t>(s) * ny + r) * nx + c]; });
}

} // namespace

// The grower's 26-connected region on the phantom, cut by a box, is scipy's
// component of the seed in the allowed set, voxel for voxel.
TEST_F(SeedGrowerTest, PhantomRegionEqualsTheLabelledComponent) {
  const LesionPhantom p;
  auto series = SeriesOf(p.voxels, p.nx, p.ny, p.nz);
  SeedGrower g(series.get(), series->getActiveImageArray());
  g.setRef(p.cz, p.cx, p.cy, (5 - 1) / 2);
  const int voi[6] = {90, 255, 0, 255, 60, 175};
  const size_t n = p.voxels.size();
  auto out = std::make_unique<bool[]>(n);
  g.seed_growing(out.get(), 50, 50, true, 100, voi);
  EXPECT_NEAR(g.getReference(), 500.0, 15.0);
  EXPECT_NEAR(g.getRadius(), std::sqrt(64.0 * 64 + 64 * 64 + 44 * 44), 1e-9);
  const std::vector<unsigned char> ref = Reference(p.voxels, p.nx, p.ny, p.nz, g, voi, true);
  size_t both = 0, ours = 0, theirs = 0;
  for (size_t i = 0; i < n; ++i) {
    ours += out[i];
    theirs += ref[i];
    both += out[i] && ref[i];
  }
  EXPECT_GT(ours, 300000u);
  EXPECT_EQ(ours, theirs);
  EXPECT_EQ(both, ours) << "Dice " << 2.0 * both / (ours + theirs);
  EXPECT_EQ(static_cast<size_t>(g.getRegionSize()), ours);
  // Nothing left of the box's lower x bound.
  for (int s = 0; s < p.nz; ++s)
    for (int r = 0; r < p.ny; ++r)
      EXPECT_FALSE(out[(static_cast<size_t>(s) * p.ny + r) * p.nx + 89]);
}

// A region at the right edge of a slice does not go on at the left edge of
// the next row: a separate patch at the left stays out.
TEST_F(SeedGrowerTest, RegionStaysInsideItsRows) {
  const int nx = 64, ny = 64;
  std::vector<int16_t> v(static_cast<size_t>(nx) * ny);
  for (int r = 0; r < ny; ++r)
    for (int c = 0; c < nx; ++c)
      v[static_cast<size_t>(r) * nx + c] = (c >= 32 || (c <= 7 && r >= 20 && r <= 40)) ? 100 : 0;
  auto series = SeriesOf(v, nx, ny, 1);
  SeedGrower g(series.get(), series->getActiveImageArray());
  g.setRef(0, 40, 32, 0);
  auto out = std::make_unique<bool[]>(v.size());
  g.seed_growing(out.get(), 100, 50, false, 100, nullptr);
  EXPECT_NEAR(g.getRadius(), 45.2548, 1e-4);
  EXPECT_DOUBLE_EQ(g.getTolerance(), 50.0);
  int count = 0, left = 0;
  for (int r = 0; r < ny; ++r)
    for (int c = 0; c < nx; ++c) {
      count += out[static_cast<size_t>(r) * nx + c];
      left += c < 32 && out[static_cast<size_t>(r) * nx + c];
    }
  EXPECT_EQ(count, 2048);
  EXPECT_EQ(left, 0);
  const std::vector<unsigned char> ref = Reference(v, nx, ny, 1, g, nullptr, false);
  for (size_t i = 0; i < v.size(); ++i)
    ASSERT_EQ(out[i], ref[i] != 0) << "pixel " << i;
}

// Zero tolerance joins only voxels equal to the reference; radius 0 or a box
// around the seed alone leave the seed alone.
TEST_F(SeedGrowerTest, LimitsOfTheRegion) {
  const int nx = 9, ny = 9, nz = 5;
  std::vector<int16_t> v(static_cast<size_t>(nx) * ny * nz, 200);
  // A cross of equal values through the seed (4, 4, 2), the rest one off.
  for (int s = 0; s < nz; ++s)
    for (int r = 0; r < ny; ++r)
      for (int c = 0; c < nx; ++c)
        if (c != 4 && r != 4)
          v[(static_cast<size_t>(s) * ny + r) * nx + c] = 201;
  auto series = SeriesOf(v, nx, ny, nz);
  SeedGrower g(series.get(), series->getActiveImageArray());
  g.setRef(2, 4, 4, 0);
  ASSERT_FLOAT_EQ(g.getReference(), 200.0f);
  const int seedBox[6] = {4, 4, 4, 4, 2, 2};
  struct Case {
    const char *name;
    int range, thres, sens;
    const int *voi;
    int expected;
  } cases[] = {
      {"threshold 100", 100, 100, 100, nullptr, 5 * (9 + 9 - 1)},
      {"sensitivity 0", 100, 50, 0, nullptr, 5 * (9 + 9 - 1)},
      {"wide tolerance", 100, 50, 100, nullptr, 9 * 9 * 5},
      {"range 0", 0, 50, 100, nullptr, 1},
      {"box of the seed", 100, 50, 100, seedBox, 1},
  };
  auto out = std::make_unique<bool[]>(v.size());
  for (const Case &c : cases) {
    g.seed_growing(out.get(), c.range, c.thres, true, c.sens, c.voi);
    int n = 0;
    for (size_t i = 0; i < v.size(); ++i)
      n += out[i];
    EXPECT_EQ(n, c.expected) << c.name;
    EXPECT_TRUE(out[(2 * ny + 4) * nx + 4]) << c.name;
  }
}
