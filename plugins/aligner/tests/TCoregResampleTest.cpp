/*
 * Checks the resampling of whole volumes: rigid motions built from shear passes and half-turn
 * flips, the deformation along y, and the scalings. The expected values come from formulas
 * evaluated at the moved positions, so no second resampler is needed as a reference. The
 * interpolation method and the kernel chosen from it are shared settings, so a test whose result
 * depends on them sets them first. Several tests compare all voxels before and after a call, to
 * show that a skipped pass or a refusal leaves the volume bit for bit as it was.
 */
#include "plugins/aligner/TCoregTransformation.h"
#include "plugins/aligner/TCoregUtils.h"

#include "plugins/aligner/tests/AlignerTestSupport.h"
#include "utilities/geometry/TGeomTransformationUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <thread>

namespace {

constexpr double kDeg = std::numbers::pi / 180.0;

class TCoregResample : public ::testing::Test {
protected:
  SettingsGuard guard;
};

// Angles are given in degrees and stored in radians. The translations are in voxels, as BlobError
// subtracts them straight from voxel positions.
TCoregTransformation Record(double rx, double ry, double rz, double tx, double ty, double tz) {
  TCoregTransformation t;
  t.rotX = rx * kDeg;
  t.rotY = ry * kDeg;
  t.rotZ = rz * kDeg;
  t.transX = tx;
  t.transY = ty;
  t.transZ = tz;
  return t;
}

struct Blob {
  int n = 64;
  double sigma = 6.0;
  double centre[3] = {1.3, -0.7, 2.1}; // from the grid centre, voxels
  double At(const double (&p)[3]) const {
    double r2 = 0.0;
    for (int i = 0; i < 3; ++i)
      r2 += (p[i] - centre[i]) * (p[i] - centre[i]);
    return 1000.0 * std::exp(-r2 / (2.0 * sigma * sigma));
  }
  std::unique_ptr<TCoregImageVolume> Volume() const {
    const double c = (n - 1) * 0.5;
    return MakeVolume(n, n, n, [&](int x, int y, int z) {
      const double p[3] = {x - c, y - c, z - c};
      return At(p);
    });
  }
};

// RMS over the blob (above 1% of its peak) of the difference to the blob
// moved by R and v, relative to the peak.
double BlobError(const Blob &blob, const TImageVolume &v, const TCoregTransformation &t) {
  // The axis numbers 1, 0, 2 go with the angles for y, x, z. This order has to agree with the one
  // Transform uses, or records with more than one angle would show large errors.
  const TMatrixD R = TGeomTransformationUtils::GetRotationMatrix(1, t.rotY, 0, t.rotX, 2, t.rotZ);
  const double c = (blob.n - 1) * 0.5, shift[3] = {t.transX, t.transY, t.transZ};
  double sum = 0.0;
  long long count = 0;
  for (int z = 0; z < blob.n; ++z)
    for (int y = 0; y < blob.n; ++y)
      for (int x = 0; x < blob.n; ++x) {
        // Works backwards from the output voxel: take off the shift, then apply the transpose of
        // R, which is its inverse for a rotation. The result is the position in the unmoved blob
        // whose value belongs here.
        const double P[3] = {x - c - shift[0], y - c - shift[1], z - c - shift[2]};
        double back[3];
        for (int i = 0; i < 3; ++i)
          back[i] = R(0, i) * P[0] + R(1, i) * P[1] + R(2, i) * P[2];
        const double expected = blob.At(back);
        // The value 10 is reached about 18 voxels from the centre (sigma 6, peak 1000). With the
        // shifts used here that still lies inside the half width of 31.5, so zeros read from
        // beyond the grid do not enter the error.
        if (expected < 10.0)
          continue;
        const double d = v.GetFastDValue(x + blob.n * y, z) - expected;
        sum += d * d;
        ++count;
      }
  return std::sqrt(sum / count) / 1000.0;
}

} // namespace

TEST_F(TCoregResample, RigidMotionsOfABlobMatchTheMovedBlob) {
  const Blob blob;
  const TCoregTransformation records[] = {Record(5, -8, 20, 3, -5, 2), Record(0, 0, 12, -4.5, 0, 1),
                                          Record(-20, 15, 0, 0, 5, -5), Record(0, 0, 0, 2.5, -1.25, 0.5)};
  struct Limit {
    TCoregAttrib::EInterpolMethod method;
    double rms;
  };
  // The limits are fractions of the peak: 1e-4 allows an RMS error of 0.1 on a blob of height
  // 1000.
  for (const Limit &limit : {Limit{TCoregAttrib::eCubic, 1e-4}, Limit{TCoregAttrib::eQuintic, 1e-5}}) {
    SetMethod(limit.method);
    for (const TCoregTransformation &t : records) {
      auto v = blob.Volume();
      TCoregUtils::Transform(*v, *v, t);
      EXPECT_LT(BlobError(blob, *v, t), limit.rms) << "method " << limit.method << " rotZ " << t.rotZ;
    }
  }
}

TEST_F(TCoregResample, TwoThreadsGiveTheOneThreadResult) {
  // The deformation passes use the kernel the last resampling selected.
  SetMethod(TCoregAttrib::eCubic);
  TCoregUtils::UpdateShiftFunction();
  const Blob blob;
  TCoregTransformation a = Record(4, -3, 11, 1.5, -2, 0.7), b = Record(-7, 2, -5, -3, 1, 2);
  a.deform[0] = 0.01;
  a.deform[1] = 0.02;
  b.deform[2] = -0.015;
  // Repeating both steps three times makes the two threads likely to overlap. The records differ,
  // so a scratch buffer shared between threads would mix their lines and show up in the
  // comparison.
  auto run = [&](const TCoregTransformation &t) {
    auto v = blob.Volume();
    for (int k = 0; k < 3; ++k) {
      TCoregUtils::DeformationTransform(*v, t);
      TCoregUtils::Transform(*v, *v, t);
    }
    return Voxels(*v);
  };
  const std::vector<double> alone[2] = {run(a), run(b)};
  std::vector<double> together[2];
  std::thread first([&] { together[0] = run(a); });
  std::thread second([&] { together[1] = run(b); });
  first.join();
  second.join();
  for (int k = 0; k < 2; ++k) {
    ASSERT_EQ(together[k].size(), alone[k].size());
    // Compares the bits, not just close values; the sizes are asserted first because memcmp reads
    // as many bytes as `alone` holds.
    EXPECT_EQ(std::memcmp(together[k].data(), alone[k].data(), alone[k].size() * sizeof(double)), 0);
  }
}

TEST_F(TCoregResample, PassesBelowTheSmallestShearChangeNothing) {
  auto v = MakeVolume(9, 7, 5, [](int x, int y, int z) { return x * 1.5 + y * y - z + 0.25; });
  const std::vector<double> before = Voxels(*v);
  // Largest displacements of 0.0009 voxel: |t| + |a| c1 + |b| c2.
  TCoregUtils::ShearX(*v, 9, 7, 5, 0.0, 0.0, 0.0009);
  // The distances from the centre of a 9 x 7 x 5 grid reach 4, 3 and 2, so a slope of 0.0009 / 4
  // along x moves the outermost line by 0.0009. The z pass below adds 0.0003 from its slope along
  // y to a shift of 0.0006. The limit lies between these and the 0.0011 that does change the
  // volume.
  TCoregUtils::ShearY(*v, 9, 7, 5, 0.0009 / 4.0, 0.0, 0.0);
  TCoregUtils::ShearZ(*v, 9, 7, 5, 0.0, 0.0003 / 3.0, 0.0006);
  EXPECT_EQ(Voxels(*v), before);
  TCoregUtils::ShearX(*v, 9, 7, 5, 0.0, 0.0, 0.0011);
  EXPECT_NE(Voxels(*v), before);
  // The identity record's tiny angles skip every pass.
  auto w = MakeVolume(64, 64, 32, [](int x, int y, int z) { return x + 2 * y + 3 * z; });
  const std::vector<double> same = Voxels(*w);
  TCoregUtils::Transform(*w, *w, TCoregTransformation());
  EXPECT_EQ(Voxels(*w), same);
}

TEST_F(TCoregResample, WholeVoxelShiftsMoveLinesExactly) {
  SetMethod(TCoregAttrib::eCubic);
  // Each voxel gets a value of its own, since x stays below 10 and y below 10, and the added 1
  // keeps the first voxel apart from the 0 of an empty position. After the three passes, voxel (2,
  // 0, 1) must hold the 11 that was at (0, 1, 0).
  auto v = MakeVolume(9, 7, 5, [](int x, int y, int z) { return 1 + x + 10 * y + 100 * z; });
  // Odd row counts: the last row of each slice goes alone.
  TCoregUtils::ShearX(*v, 9, 7, 5, 0.0, 0.0, 2.0);
  TCoregUtils::ShearY(*v, 9, 7, 5, 0.0, 0.0, -1.0);
  TCoregUtils::ShearZ(*v, 9, 7, 5, 0.0, 0.0, 1.0);
  for (int z = 0; z < 5; ++z)
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 9; ++x) {
        const int ox = x - 2, oy = y + 1, oz = z - 1;
        const bool inside = ox >= 0 && ox < 9 && oy >= 0 && oy < 7 && oz >= 0 && oz < 5;
        EXPECT_NEAR(v->GetFastDValue(x + 9 * y, z), inside ? 1 + ox + 10 * oy + 100 * oz : 0.0, 1e-9);
      }
}

TEST_F(TCoregResample, FlipsAreHalfTurnsAndUndoThemselves) {
  auto f = [](int x, int y, int z) { return 1 + x + 10 * y + 100 * z; };
  auto v = MakeVolume(5, 3, 3, f);
  const std::vector<double> before = Voxels(*v);
  // A half turn reverses two axes at once, so (x, y) takes its value from (4 - x, 2 - y). With an
  // odd number of rows the middle one is its own partner and must be reversed exactly once.
  TCoregUtils::FlipXY(*v, 5, 3, 3);
  EXPECT_EQ(v->GetFastDValue(0 + 5 * 1, 2), f(4, 1, 2)); // the middle row reversed
  EXPECT_EQ(v->GetFastDValue(1 + 5 * 0, 0), f(3, 2, 0));
  TCoregUtils::FlipXY(*v, 5, 3, 3);
  EXPECT_EQ(Voxels(*v), before);
  TCoregUtils::FlipYZ(*v, 5, 3, 3);
  EXPECT_EQ(v->GetFastDValue(2 + 5 * 0, 1), f(2, 2, 1));
  TCoregUtils::FlipYZ(*v, 5, 3, 3);
  EXPECT_EQ(Voxels(*v), before);
  TCoregUtils::FlipZX(*v, 5, 3, 3);
  EXPECT_EQ(v->GetFastDValue(1 + 5 * 2, 0), f(3, 2, 2));
  TCoregUtils::FlipZX(*v, 5, 3, 3);
  EXPECT_EQ(Voxels(*v), before);
}

TEST_F(TCoregResample, HalfTurnRecordFlipsTheVolume) {
  auto f = [](int x, int y, int z) { return 1 + x + 10 * y + 100 * z; };
  auto v = MakeVolume(6, 4, 3, f);
  TCoregTransformation t;
  t.rotZ = std::numbers::pi;
  // The exact comparison holds only if the half turn is done by moving voxels and the remaining
  // angle is small enough for the shear passes to be skipped; any interpolation would leave
  // rounding. That is also why no method needs to be set here.
  TCoregUtils::Transform(*v, *v, t);
  for (int z = 0; z < 3; ++z)
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 6; ++x)
        EXPECT_EQ(v->GetFastDValue(x + 6 * y, z), f(5 - x, 3 - y, z));
}

TEST_F(TCoregResample, RefusalsBeforeAnythingChanges) {
  Series s(8, 8, 4);
  TImageVolume shortsOnly(&s.list, &s.geometry);
  ASSERT_FALSE(shortsOnly.HasDoubleData());
  EXPECT_EQ(Message([&] { TCoregUtils::Transform(shortsOnly, shortsOnly, Record(3, 0, 0, 1, 0, 0)); }),
            "TCoregUtils::Shear : Need access to double vector in TImageVolume.");

  auto v = MakeVolume(8, 8, 4, [](int x, int, int) { return x; });
  const std::vector<double> before = Voxels(*v);
  TCoregAttrib &attrib = *TCoregAttrib::GetInstance();
  attrib.SetFinalInterpolationMethod(static_cast<TCoregAttrib::EInterpolMethod>(7));
  EXPECT_EQ(Message([&] { TCoregUtils::Transform(*v, *v, Record(3, 0, 0, 1, 0, 0)); }),
            "Unknown interpolation method specified.");
  // The method has to be valid again, or its message would come first and hide the one about the
  // scale method.
  SetMethod(TCoregAttrib::eCubic);
  attrib.SetScaleMethod(static_cast<TCoregAttrib::EScaleMethod>(4));
  EXPECT_EQ(Message([&] { TCoregUtils::Transform(*v, *v, Record(3, 0, 0, 1, 0, 0)); }),
            "Unknown scale method specified.");
  EXPECT_EQ(Voxels(*v), before);
}

TEST_F(TCoregResample, DeformationScalesAndShearsAlongY) {
  auto f = [](int x, int y, int z) { return 5.0 + x + 0.5 * y + z; };
  auto v = MakeVolume(6, 12, 2, f);
  const std::vector<double> before = Voxels(*v);
  TCoregTransformation none;
  TCoregUtils::DeformationTransform(*v, none);
  EXPECT_EQ(Voxels(*v), before);

  // Only a reserved parameter: the scaling still runs with s = 0 and clears
  // the two rows at each end; the shear is skipped.
  TCoregTransformation reserved;
  reserved.deform[3] = 0.1;
  TCoregUtils::DeformationTransform(*v, reserved);
  for (int z = 0; z < 2; ++z)
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 6; ++x)
        EXPECT_EQ(v->GetFastDValue(x + 6 * y, z), y <= 1 || y >= 10 ? 0.0 : f(x, y, z));

  // A shear of y by x of one voxel per column moves column x by x - 2.5.
  auto w = MakeVolume(6, 12, 1, [](int, int y, int) { return y * y; });
  // The deformation does not choose the kernel itself, so the new method takes effect only after
  // UpdateShiftFunction.
  SetMethod(TCoregAttrib::eLinear);
  TCoregUtils::UpdateShiftFunction();
  TCoregTransformation shear;
  shear.deform[0] = 1.0;
  TCoregUtils::DeformationTransform(*w, shear);
  // Column 3 moves by 3 - 2.5 = 0.5, so row y becomes the mean of y * y and (y - 1) * (y - 1),
  // which is (y - 0.5) squared plus 0.25. Row 4 gives (16 + 9) / 2 = 12.5. Rows 4 to 7 keep clear
  // of the two rows that the scaling clears at each end.
  for (int y = 4; y < 8; ++y)
    EXPECT_NEAR(w->GetFastDValue(3 + 6 * y, 0),
                std::pow(y - 0.5, 2) * 0.5 + std::pow(y - 0.5, 2) * 0.5 + 0.25, 1e-9);
}

TEST_F(TCoregResample, SmallScalingsStretchARampByTheirFraction) {
  // A stretch of 1 % moves row k by (k - centre) / 100 of a voxel: a ramp
  // along y must come out as the ramp at the moved rows.
  const int ny = 40;
  auto v = MakeVolume(3, ny, 2, [](int x, int y, int) { return 7.0 + 3.0 * y + x; });
  TCoregUtils::ScaleY(*v, 3, ny, 2, 0.01);
  const double centre = (ny - 1) * 0.5;
  // Row 2 lies 17.5 below the centre 19.5, so it reads at 2 + 0.175 = 2.175 and becomes 8 + 6.525
  // = 14.525 in column 1. The two rows at each end are left out because the scaling sets them to
  // 0.
  for (int k = 2; k < ny - 2; ++k) {
    const double c = k - (k - centre) * 0.01;
    EXPECT_NEAR(v->GetFastDValue(1 + 3 * k, 1), 8.0 + 3.0 * c, 1e-9) << k;
  }
}

TEST_F(TCoregResample, TwoVolumeScalingOnlyChecksTheFactor) {
  auto a = MakeVolume(
      6, 6, 2, [](int x, int, int) { return x; }, 2.0, 2.0, 3.0);
  auto b = MakeVolume(
      6, 6, 2, [](int x, int, int) { return x; }, 1.0, 2.0, 3.0);
  const std::vector<double> before = Voxels(*b);
  // The voxel sizes along x are 2 and 1, a factor of 2, and yet the target's voxels stay as they
  // are. The calls do no more than reject a factor that is not usable, as with 2 / -1 = -2 below.
  TCoregUtils::ScaleVolume(*a, *b);
  TCoregUtils::ScaleY(*a, *b);
  TCoregUtils::ScaleZ(*a, *b);
  EXPECT_EQ(Voxels(*b), before);
  b->SetScale(-1.0, 1.0, 1.0);
  EXPECT_EQ(Message([&] { TCoregUtils::ScaleVolume(*a, *b); }),
            "TCoregUtils::ScaleX(): Invalid scaling factor: -2.000000e+00");
}
