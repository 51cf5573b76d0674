// The reformat model: plane size, layouts, overlays, resampling against an
// independent sampler, the update chain and the pictures of the views.

#include "app/mpr/tests/MPRTestSupport.h"
#include "platform/rtl/Exception.h"
#include "utilities/geometry/TGeomTransformationUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

using GU = TGeomTransformationUtils;
constexpr double kPi = 3.141592653589793;

// The shared fixture holds one domain and one model. The model goes on reading the domain after
// Build (AddOverlays finds a new series without being handed the domain again), so d has to
// outlive m; members are destroyed in reverse order of declaration, which makes the order of d and
// m below matter.
class MPRModelTest : public ::testing::Test {
protected:
  // GeneralSettings is one process-wide instance and several tests here write to it, so the
  // settings are set up again before each test.
  void SetUp() override { DefaultMPRSettings(); }
  // The series has to be in the domain before the model is built, since Build refuses an empty
  // one. Bitmaps and views follow because they belong to a built model.
  void Build(const SeriesSpec &s) {
    MakeSeries(d, s);
    m.Build(&d);
    m.SetupUdlBitmaps();
    SquareViews(m);
  }
  // Base plane plus slice position and user transformation, in the magnet.
  TPixelPlane3D Pointer(int k) {
    TPixelPlane3D p(*m.fUdlBasePlns[k]);
    TGeomTransformation inv(*m.fUdlMgnTrf);
    inv.Invert();
    p.AddTransformations(*m.fSlcTrfs[k], inv);
    return p;
  }
  WinDomain d;
  MPRModel m;
};

// The expected side is the larger of the column count and the stack depth measured in pixels. For
// 60 slices at 5 with pixels of 0.9, the depth is 300 / 0.9 = 333.3, so 333 wins over 256; with 20
// slices it is only 111 and 256 stays. A spacing that is zero or negative counts as 1: 40 slices
// at 2 give 80, and 100 slices at -3 give 100.
TEST(MPRPlaneSize, PlaneSideFromColumnsAndStackDepth) {
  struct Case {
    int cols;
    double p, s;
    int n, N;
  } const cases[] = {{256, 0.9, 5, 20, 256},
                     {256, 0.9, 5, 60, 333},
                     {64, 0, 2, 40, 80},
                     {64, 1, -3, 100, 100},
                     {64, 1, 1, 1, 64}};
  for (const Case &c : cases)
    EXPECT_EQ(MPRModel::PlaneDimension(c.cols, c.p, c.s, c.n), c.N) << c.cols << " " << c.p << " " << c.s;
}

TEST_F(MPRModelTest, AnEmptySeriesIsRefused) {
  try {
    m.Build(&d);
    // Reached only if Build returns normally, so a missing exception fails the test instead of
    // slipping past the catch block.
    FAIL() << "no refusal";
  } catch (const plat::Exception &e) {
    EXPECT_EQ(e.Message(), "The series holds no image.");
  }
  // A refused Build must also leave the model reporting itself as not built.
  EXPECT_FALSE(m.IsBuilt());
}

TEST_F(MPRModelTest, ZeroSpacingBuilds) {
  MakeSeries(d, SeriesSpec{});
  // The images carry no spacing; the geometry still places the voxels.
  for (int i = 0; i < d.getActiveImageArray()->Count(); ++i) {
    ImagePar *p = d.getActiveImageArray()->getItem(i)->GetImageParameters();
    p->pixelSpacingRow = p->pixelSpacingColumn = p->sliceSpacing = 0;
  }
  // The spacing is cleared after the series is made, so Build meets zeros in the image parameters
  // alone. It must fall back to a pixel spacing of 1 rather than divide by zero.
  ASSERT_NO_THROW(m.Build(&d));
  EXPECT_EQ(m.fPlnDim, 16);
  EXPECT_DOUBLE_EQ(m.fPxlSpc, 1.0);
}

TEST_F(MPRModelTest, MagnetLayoutIsAxisAlignedForEveryOrientation) {
  GeneralSettings::GetInstance()->MPRTransfToVol = false;
  const std::array<std::array<double, 3>, 3> orientations[] = {RotXYZ(0, 0, 0),
                                                               {{{1, 0, 0}, {0, 0, 1}, {0, -1, 0}}},
                                                               {{{0, 0, 1}, {1, 0, 0}, {0, -1, 0}}},
                                                               RotXYZ(20, 30, 40)};
  // One expected normal per base plane, the same for every acquisition, because this layout
  // follows the magnet axes and not the slices. Signs count: the third plane looks along negative
  // x.
  const double normals[3][3] = {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}};
  for (const auto &rot : orientations) {
    WinDomain dom;
    SeriesSpec s;
    s.rot = rot;
    MakeSeries(dom, s);
    MPRModel model;
    model.Build(&dom);
    for (int k = 0; k < 3; ++k) {
      const TVectorD &n = model.fUdlBasePlns[k]->GetN();
      for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(n(i), normals[k][i], 1e-9) << "plane " << k;
    }
  }
}

TEST_F(MPRModelTest, VolumeLayoutShowsASagittalAcquisitionUnrotated) {
  SeriesSpec s;
  s.rot = {{{0, 0, 1}, {1, 0, 0}, {0, -1, 0}}}; // columns along y, rows down z, slices along x
  Build(s);
  ASSERT_EQ(m.fUdlVol->GetOrientation(), 2);
  m.UpdateUdlOvlTrfs();
  // The sagittal display plane in voxel coordinates: the middle slice, columns and rows as stored.
  const TPixelPlane3D &p = *m.fUdlPlns[2];
  for (const auto &cr : {std::array<double, 2>{0, 0}, {5, 0}, {0, 7}, {9, 12}}) {
    const TVectorD v = p.GetPixel(cr[0], cr[1]);
    EXPECT_NEAR(v(0), cr[0], 1e-6);
    EXPECT_NEAR(v(1), cr[1], 1e-6);
    EXPECT_NEAR(v(2), 3.5, 1e-6);
  }
}

TEST_F(MPRModelTest, OverlaysGetVolumesAndPlanesAndOnlyNewOnesAreBuilt) {
  Build(SeriesSpec{});
  auto addOverlay = [&] { AddOverlaySeries(d, SeriesSpec{}); };
  addOverlay();
  addOverlay();
  // A second model is built because m was built before the domain had overlays.
  MPRModel two;
  two.Build(&d);
  EXPECT_EQ(two.OverlayCount(), 2);
  for (int k = 0; k < 3; ++k)
    EXPECT_EQ(two.fOvlPlns[k].size(), 2u);
  // Raw addresses are kept to tell reuse from rebuilding: when the vectors grow they move their
  // smart pointers, but the objects pointed to stay where they are. Planes are indexed by view
  // plane first and overlay second.
  TImageVolume *first = two.fOvlVols[0].get();
  TPixelPlane3D *plane = two.fOvlBasePlns[1][1].get();
  addOverlay();
  two.AddOverlays(false);
  EXPECT_EQ(two.OverlayCount(), 3);
  EXPECT_EQ(two.fOvlVols[0].get(), first);
  EXPECT_EQ(two.fOvlBasePlns[1][1].get(), plane);
  EXPECT_EQ(two.fOvlPlns[2].size(), 3u);
  ASSERT_TRUE(two.fCoregRelMat);
}

TEST_F(MPRModelTest, NearestIdentityAxialPlaneIsTheMiddleSlice) {
  SeriesSpec s;
  s.nx = s.ny = 32;
  // An odd slice count puts the centre on a slice: (21 - 1) / 2 = 10. With an even count the plane
  // would fall between two slices and the nearest pick would hang on rounding.
  s.nz = 21;
  Build(s);
  m.UpdateUdlOvlTrfs();
  m.UpdateUdlOvlPxls();
  const TPixelPlane3D &p = *m.fUdlPlns[0];
  for (int r = 0; r < 32; ++r)
    for (int c = 0; c < 32; ++c)
      ASSERT_EQ(p.GetPixelValue(c, r), s.value(c, r, 10)) << c << "," << r;
}

// The test's own sampler: a pointer-plane position in the magnet taken to
// voxel indices through the inverse of the series' affine matrix.
struct Sampler {
  // Held by reference, so the spec must outlive the sampler and must not change its geometry after
  // construction, when the inverse is computed.
  const SeriesSpec &s;
  double inv[3][4];
  explicit Sampler(const SeriesSpec &spec) : s(spec) {
    const auto a = s.Affine();
    // Affine() is a flat array of 16 in row order: element 6 goes to row 1, column 2. Only the top
    // three rows of the inverse are kept, as the last row of an affine matrix is constant.
    TMatrixD A(4, 4);
    for (int i = 0; i < 16; ++i)
      A(i / 4, i % 4) = a[static_cast<size_t>(i)];
    A.Invert();
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 4; ++c)
        inv[r][c] = A(r, c);
  }
  // Treats p as a point with a fourth coordinate of 1, which is why the last column is added
  // unscaled.
  void Voxel(const TVectorD &p, double v[3]) const {
    for (int r = 0; r < 3; ++r)
      v[r] = inv[r][0] * p(0) + inv[r][1] * p(1) + inv[r][2] * p(2) + inv[r][3];
  }
  // Voxels outside the grid read as 0, so Trilinear fades towards 0 across the border instead of
  // stopping at it. The model is held to the same border behaviour.
  double At(int x, int y, int z) const {
    if (x < 0 || y < 0 || z < 0 || x >= s.nx || y >= s.ny || z >= s.nz)
      return 0;
    return s.value(x, y, z);
  }
  double Trilinear(const double v[3]) const {
    // floor and not a plain cast, because positions can be negative: -0.3 must give cell -1 with
    // fraction 0.7, while a cast would give cell 0 and a negative weight.
    const int x = static_cast<int>(std::floor(v[0])), y = static_cast<int>(std::floor(v[1])),
              z = static_cast<int>(std::floor(v[2]));
    const double fx = v[0] - x, fy = v[1] - y, fz = v[2] - z;
    double r = 0;
    // The bits of i choose the corner of the cell: i = 5 is (x + 1, y, z + 1) with weight fx * (1
    // - fy) * fz. The eight weights add up to 1.
    for (int i = 0; i < 8; ++i) {
      const int ix = i & 1, iy = (i >> 1) & 1, iz = (i >> 2) & 1;
      r += At(x + ix, y + iy, z + iz) * (ix ? fx : 1 - fx) * (iy ? fy : 1 - fy) * (iz ? fz : 1 - fz);
    }
    return r;
  }
};

TEST_F(MPRModelTest, ObliqueResampleMatchesAnIndependentSampler) {
  SeriesSpec s;
  s.nx = s.ny = 20;
  s.nz = 16;
  s.dx = s.dy = 1.2;
  s.dz = 1.5;
  s.rot = RotXYZ(20, 30, 40);
  // The volume's centre on the magnet origin, so that both layouts cut through it.
  const double centre[3] = {9.5 * s.dx, 9.5 * s.dy, 7.5 * s.dz};
  // The offset cancels the rotated centre and then adds 0.3 per axis index, so the volume's centre
  // ends up at (0, 0.3, 0.6).
  for (int r = 0; r < 3; ++r)
    s.offset[r] = -(s.rot[r][0] * centre[0] + s.rot[r][1] * centre[1] + s.rot[r][2] * centre[2]) + 0.3 * r;
  // A quadratic with integer coefficients: cubic convolution reproduces it.
  auto quad = [](double x, double y, double z) { return x * x + 2 * y * y + z * z + x * y + 3 * z + 10; };
  // The largest value, at voxel (19, 19, 15), is 1724, so the cast to short loses nothing.
  s.value = [quad](int x, int y, int z) { return static_cast<short>(quad(x, y, z)); };
  MakeSeries(d, s);
  const Sampler ref(s);
  for (bool toVol : {true, false}) {
    GeneralSettings::GetInstance()->MPRTransfToVol = toVol;
    for (int interp : {0, 1, 2}) {
      GeneralSettings::GetInstance()->MPRIntrplState = interp;
      MPRModel model;
      model.Build(&d);
      model.UpdateUdlOvlTrfs();
      model.UpdateUdlOvlPxls();
      // The sampler is built from the spec's matrix, so the model's own matrix must agree with it
      // first; otherwise each pixel comparison below would fail for a reason that has nothing to
      // do with resampling.
      const TMatrixD vm = model.fUdlVol->GetMatrix();
      for (int i = 0; i < 16; ++i)
        ASSERT_NEAR(vm(i / 4, i % 4), s.Affine()[static_cast<size_t>(i)], 1e-5) << i;
      // Counts the pixels really compared. Two of the branches skip pixels, and without this count
      // a run that skipped them all would pass.
      int compared = 0;
      for (int k = 0; k < 3; ++k) {
        // The plane is rebuilt here in magnet coordinates from copies, so the model stays
        // untouched: base plane, then slice position, then the inverse of the magnet
        // transformation.
        TPixelPlane3D ptr(*model.fUdlBasePlns[k]);
        TGeomTransformation inv(*model.fUdlMgnTrf);
        inv.Invert();
        ptr.AddTransformations(*model.fSlcTrfs[k], inv);
        for (int r = 0; r < model.fPlnDim; ++r)
          for (int c = 0; c < model.fPlnDim; ++c) {
            double v[3];
            ref.Voxel(ptr.GetPixel(c, r), v);
            const int got = model.fUdlPlns[k]->GetPixelValue(c, r);
            if (interp == 0) {
              // Close to a halfway point either neighbour is a fair nearest pick, so such pixels
              // are left out. For u = 3.50004, u + 0.5 has the fraction 0.00004, which is below
              // the 1e-4 limit.
              bool edge = false;
              for (double u : v) {
                const double f = u + 0.5 - std::floor(u + 0.5);
                edge = edge || f < 1e-4 || f > 1 - 1e-4;
              }
              if (edge)
                continue;
              const double w[3] = {std::floor(v[0] + 0.5), std::floor(v[1] + 0.5), std::floor(v[2] + 0.5)};
              ASSERT_EQ(got, ref.At(int(w[0]), int(w[1]), int(w[2]))) << k << " " << c << "," << r;
            } else if (interp == 1) {
              // The result is cut to an integer, so a tiny rounding difference near a whole number
              // can shift it by one; hence the tolerance of 1.
              ASSERT_NEAR(got, std::trunc(ref.Trilinear(v)), 1.0) << k << " " << c << "," << r;
            } else {
              bool inside = true;
              for (int i = 0; i < 3; ++i) {
                // Cubic convolution reads four samples per axis, from floor - 1 to floor + 2, and
                // matches the quadratic only when all four exist. With n = 20, position 17.4 reads
                // 16 to 19 and is compared; 18.2 would need sample 20 and is skipped.
                const int lo = static_cast<int>(std::floor(v[i])) - 1, n = i == 0   ? s.nx
                                                                           : i == 1 ? s.ny
                                                                                    : s.nz;
                inside = inside && lo >= 0 && lo + 3 < n;
              }
              if (!inside)
                continue;
              ASSERT_NEAR(got, std::trunc(quad(v[0], v[1], v[2])), 1.0) << k << " " << c << "," << r;
            }
            ++compared;
          }
      }
      EXPECT_GT(compared, 200) << "layout " << toVol << " interpolation " << interp;
    }
  }
}

TEST_F(MPRModelTest, IdentityPlanesPassThroughTheCentreOrTheMagnetOrigin) {
  for (bool toVol : {true, false}) {
    GeneralSettings::GetInstance()->MPRTransfToVol = toVol;
    WinDomain dom;
    SeriesSpec s;
    s.rot = RotXYZ(0, 0, 30);
    s.offset = {4, -7, 9};
    MakeSeries(dom, s);
    MPRModel model;
    model.Build(&dom);
    TVectorD target(4);
    // Makes the target a point, so that a translation acts on it; with no further change it is the
    // magnet origin.
    target(3) = 1;
    if (toVol) {
      TGeomTransformation vu(*model.fUdlVolTrf);
      vu.UnitScale();
      target = vu.GetMatrix() * *model.fCenter;
    }
    for (int k = 0; k < 3; ++k) {
      TPixelPlane3D p(*model.fUdlBasePlns[k]);
      p.AddTransformation(*model.fSlcTrfs[k]);
      // The offset from the plane's point X0 to the target, projected on the normal. It is zero
      // exactly when the target lies in the plane, wherever X0 sits.
      double dist = 0;
      for (int i = 0; i < 3; ++i)
        dist += (target(i) - p.GetX0()(i)) * p.GetN()(i);
      EXPECT_NEAR(dist, 0, 1e-9) << "layout " << toVol << " plane " << k;
    }
  }
}

TEST_F(MPRModelTest, MagnetAndAxialFramesConvertBothWays) {
  Build(SeriesSpec{});
  m.fUdlMgnTrf->SetRotation(GU::GetRotationMatrix(2, kPi / 2));
  TVectorD v(4);
  v(0) = 3, v(1) = -2, v(2) = 5, v(3) = 1;
  m.fUdlMgnTrf->SetVertex(v);
  m.fUdlMgnTrf->SetTranslation(GU::GetTranslationMatrix(1, 2, 3));
  const TGeomTransformation start(*m.fUdlMgnTrf);
  m.UpdateAxlTrf();
  // Wipes the magnet frame so that UpdateMgnTrf has to restore it from the axial frame alone; left
  // in place, the old values would pass the checks by themselves. The parts are compared one by
  // one, since a shift could move between vertex and translation without changing the combined
  // matrix.
  m.fUdlMgnTrf->UnitTransformation();
  m.UpdateMgnTrf();
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      EXPECT_NEAR(m.fUdlMgnTrf->GetRotation()(i, j), start.GetRotation()(i, j), 0.001);
      EXPECT_NEAR(m.fUdlMgnTrf->GetTranslation()(i, j), start.GetTranslation()(i, j), 0.001);
      EXPECT_NEAR(m.fUdlMgnTrf->GetScale()(i, j), start.GetScale()(i, j), 0.001);
    }
    EXPECT_NEAR(m.fUdlMgnTrf->GetVertex()(i), start.GetVertex()(i), 0.001);
  }
}

TEST_F(MPRModelTest, OverlayRoutinesWithoutOverlays) {
  Build(SeriesSpec{});
  m.UpdateUdlOvlTrfs();
  const TMatrixD before = m.fUdlPlns[0]->GetMatrix();
  // The magnet frame now differs from the one the underlay planes were computed with, so an
  // overlay routine that also refreshed the underlay would change the matrix compared below.
  m.fUdlMgnTrf->SetTranslation(GU::GetTranslationMatrix(5, 0, 0));
  m.UpdateOvlTrfs(1);
  EXPECT_TRUE(m.fUdlPlns[0]->GetMatrix() == before);
  std::vector<int> drawn;
  m.onViewDrawn = [&](int v) { drawn.push_back(v); };
  m.UpdateOvlPxls(1);
  EXPECT_EQ(drawn, std::vector<int>{1});
}

// ---- pictures

PaletteHandle Flat(uint8_t r, uint8_t g, uint8_t b, int n = 256) {
  return MakePalette(PaletteEntries(static_cast<size_t>(n), PaletteEntry{r, g, b, 0}));
}

// Tests the drawing step on its own: the tests write pixel values straight into the planes and
// call UpdateBitmap, with no resampling between. Views count from 1 and planes from 0, so view 1
// shows plane 0.
class MPRRenderTest : public MPRModelTest {
protected:
  void SetUp() override {
    MPRModelTest::SetUp();
    SeriesSpec s;
    s.nx = s.ny = 64;
    s.nz = 4;
    MakeSeries(d, s);
    AddOverlaySeries(d, s);
    ASSERT_TRUE(d.getOverlaySpecList());
    m.Build(&d);
    m.SetupUdlBitmaps();
    m.SetupOvlBitmaps();
    SquareViews(m);
    // With a single colour at every index, the blended result does not depend on how values map to
    // indexes.
    ovl().palette = Flat(200, 100, 0);
    ovl().paletteLength = 256;
    ovl().disabled = false;
    ovl().checkerboard = false;
  }
  TImageVolume &ovl() { return *m.fOvlVols[0]; }
  // The count assumes a plane side of 64, which follows from nx in SetUp; both fill helpers have
  // to change with it.
  void FillUdl(short v) { std::fill_n(m.fUdlPlns[0]->GetData(), 64 * 64, v); }
  void FillOvl(short v) { std::fill_n(m.fOvlPlns[0][0]->GetData(), 64 * 64, v); }
  // The colour (R, G, B) of a view pixel.
  std::array<int, 3> Colour(int view, int x, int y) {
    // Scan lines hold three bytes per pixel with blue first, so the bytes are returned in reverse.
    const uint8_t *p = m.fViewPics[view - 1].ScanLine(y) + 3 * x;
    return {p[2], p[1], p[0]};
  }
};

TEST_F(MPRRenderTest, UnderlayWindowMapping) {
  // A window of zero width must act as a threshold and not divide by zero: values up to 100 give
  // index 0, anything above gives the top index, 254.
  m.fUdlVol->windowMin = m.fUdlVol->windowMax = 100;
  ovl().disabled = true;
  const short values[] = {50, 100, 101, 3000};
  for (int i = 0; i < 4; ++i)
    m.fUdlPlns[0]->GetData()[i] = values[i];
  m.UpdateBitmap(1);
  const int expected[] = {0, 0, 254, 254};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(m.fUdlBmp.pixels[static_cast<size_t>(i)], expected[i]) << values[i];
}

TEST_F(MPRRenderTest, OverlayIndexesAtAndAboveTheMinimum) {
  ovl().windowMin = 10;
  ovl().windowMax = 1000;
  for (bool inverted : {false, true}) {
    (*d.getOverlaySpecList())[0]->flag1 = inverted;
    // Index 0 means transparent, so a value above the minimum must never fall to it. Plain scaling
    // would put 11 at about 0.26 of a step and lose it, and inversion would send the maximum,
    // 1000, to 0. Values beyond the maximum share its index.
    const short values[] = {10, 5, 11, 1000, 4000};
    for (int i = 0; i < 5; ++i)
      m.fOvlPlns[0][0]->GetData()[i] = values[i];
    m.UpdateBitmap(1);
    const uint8_t *ix = m.fOvlBmp.pixels.data();
    EXPECT_EQ(ix[0], 0) << "the minimum is transparent";
    EXPECT_EQ(ix[1], 0);
    EXPECT_GE(ix[2], 1);
    EXPECT_GE(ix[3], 1) << "inverted " << inverted;
    EXPECT_EQ(ix[4], ix[3]);
  }
}

TEST_F(MPRRenderTest, BlendingOpacityBlackEntriesAndCheckerboard) {
  m.fUdlVol->palette = Flat(0, 0, 200);
  ovl().opacity = 0.5f;
  ovl().windowMin = 0;
  ovl().windowMax = 255;
  FillUdl(0);
  FillOvl(100);
  m.UpdateBitmap(1);
  // Half of the overlay's (200, 100, 0) plus half of the underlay's (0, 0, 200).
  EXPECT_EQ(Colour(1, 3, 3), (std::array<int, 3>{100, 50, 100}));

  PaletteEntries e(256, PaletteEntry{200, 100, 0, 0});
  // Pixel value 100 in a window of 0 to 255 picks entry 100, the only black one. The underlay must
  // then keep its full 200; blending with black would halve it to 100.
  e[100] = PaletteEntry{0, 0, 0, 0};
  ovl().palette = MakePalette(e);
  m.UpdateBitmap(1);
  EXPECT_EQ(Colour(1, 3, 3), (std::array<int, 3>{0, 0, 200})) << "black overlay colours never blend";

  ovl().palette = Flat(200, 100, 0);
  ovl().checkerboard = true;
  ovl().checkerCount = 8; // 64 / 8: cells of 8 x 8
  m.UpdateBitmap(1);
  for (int y = 0; y < 64; y += 5)
    for (int x = 0; x < 64; x += 3) {
      // The overlay shows where the column and row cells have equal parity. At (9, 0) the cells
      // are 1 and 0, so red is 0; at (9, 10) both are 1 and red is 100.
      const bool blended = ((x / 8) & 1) == ((y / 8) & 1);
      EXPECT_EQ(Colour(1, x, y)[0], blended ? 100 : 0) << x << "," << y;
    }
}

TEST_F(MPRRenderTest, UpdateOverlayIndexesAndValueScale) {
  nImage *im = d.getCurrentImage();
  ASSERT_TRUE(im && im->overlays && !im->overlays->empty());
  (*im->overlays)[0]->windowMin = 10;
  (*im->overlays)[0]->windowMax = 50;
  ovl().windowMin = 1;
  ovl().windowMax = 2;
  // There is one overlay, so -1 and 1 are just outside the valid range on either side and must
  // leave the window alone.
  for (int bad : {-1, 1}) {
    m.UpdateOverlay(bad, true, true);
    EXPECT_EQ(ovl().windowMin, 1);
    EXPECT_EQ(ovl().windowMax, 2);
  }
  // The window limits are divided by the integer part of the scale. An integer part of 0 cannot
  // divide, so 10 and 50 are taken over unscaled; with 2 the maximum becomes 50 / 2 = 25, while
  // the minimum keeps its value because its flag is false.
  ovl().pixelScale = 0.5f; // integer part 0
  m.UpdateOverlay(0, true, true);
  EXPECT_EQ(ovl().windowMin, 10);
  EXPECT_EQ(ovl().windowMax, 50);
  ovl().pixelScale = 2.0f;
  m.UpdateOverlay(0, false, true);
  EXPECT_EQ(ovl().windowMin, 10);
  EXPECT_EQ(ovl().windowMax, 25);
}

TEST_F(MPRRenderTest, WindowDragsStayInRange) {
  TAttWin &a = *m.fUdlVol;
  a.level = 100;
  a.width = 20;
  m.MouseDown(1, mprMiddle, false, 30, 0);
  // The steps are written after MouseDown, so whatever the press stores in them is replaced before
  // the first move. Dragging 30 to the left at 10 per pixel would take the width of 20 far below
  // zero.
  m.fWidthStep = 10;
  m.fLevelStep = 1000;
  m.MouseMove(1, mprMiddle, false, 0, 0);
  EXPECT_EQ(a.width, 1) << "a width dragged below 1 stays 1";
  m.fLevelStep = 1000;
  // 200 pixels at 1000 each go far beyond the pixel range, so the level must stop at 32767, the
  // largest short.
  m.MouseMove(1, mprMiddle, false, 0, 200);
  m.MouseUp(1, mprMiddle, 0, 200);
  EXPECT_EQ(a.level, 32767);
  EXPECT_LE(a.windowMin, a.windowMax);
  // Half of this width above level 32767 would overflow a short, so WinMinMax has to clamp the
  // maximum.
  a.width = 60000;
  MPRModel::WinMinMax(a);
  EXPECT_LE(a.windowMin, a.windowMax);
  EXPECT_EQ(a.windowMax, 32767);
}

TEST_F(MPRRenderTest, DeleteOverlaysResetsAndDropsThem) {
  m.fActvComp = 1;
  m.UpdateActvComp();
  int told = 0;
  m.onCoregChanged = [&] { ++told; };
  // Moves the overlay away from its rest position, so there is a displacement for DeleteOverlays
  // to clear.
  m.fOvlAxlTrf->SetTranslation(GU::GetTranslationMatrix(3, 0, 0));
  m.DeleteOverlays();
  EXPECT_EQ(told, 1);
  EXPECT_FALSE(m.HasOverlays());
  EXPECT_EQ(m.fActvComp, 0);
  EXPECT_TRUE(m.fOvlMgnTrf->HasUnitTranslation());
  m.DeleteOverlays(); // nothing left: nothing happens
}

// Line i labels pixel value i; a new file replaces the list, a missing one keeps it.
TEST(MPRPixelLabels, ImportReadsOneLabelPerLine) {
  const std::filesystem::path dir = VELM_TEST_TMP_DIR;
  std::filesystem::create_directories(dir);
  const std::string first = (dir / "labels-a.txt").string(), second = (dir / "labels-b.txt").string();
  // The temporary stream is destroyed at the end of the statement, so the file is flushed and
  // closed before the import. The text covers CRLF endings, a blank line that must stay as an
  // empty label so that grey matter keeps value 3, and a last line with no line end.
  std::ofstream(first, std::ios::binary) << "background\r\nwhite matter\r\n\r\ngrey matter";
  std::ofstream(second, std::ios::binary) << "csf\n";
  MPRModel m;
  m.ImportPixLbls(first);
  EXPECT_EQ(m.fPixLbls, (std::vector<std::string>{"background", "white matter", "", "grey matter"}));
  m.ImportPixLbls(second);
  EXPECT_EQ(m.fPixLbls, std::vector<std::string>{"csf"});
  // The list must survive a failed import unchanged.
  EXPECT_THROW(m.ImportPixLbls((dir / "missing.txt").string()), plat::Exception);
  EXPECT_EQ(m.fPixLbls, std::vector<std::string>{"csf"});
}

} // namespace
