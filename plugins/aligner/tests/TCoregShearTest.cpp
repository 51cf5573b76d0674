/*
 * Checks that a rotation and translation record becomes the right flip and four one-axis shear
 * passes. Most tests build a record, let TCoregUtils derive a T4ShearD from it and the voxel sizes
 * of a volume, and then replay the passes on random points against a plain matrix and shift, or
 * read the shear's fields directly. Special cases cover rotations that factor only after a
 * perturbation, records that end in unit shears, non-finite records that throw, and axis
 * permutations.
 */
#include "plugins/aligner/T4ShearD.h"
#include "plugins/aligner/TCoregTransformation.h"
#include "plugins/aligner/TCoregUtils.h"

#include "plugins/aligner/tests/AlignerTestSupport.h"
#include "utilities/geometry/TGeomTransformationUtils.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>

namespace {

using Vec = std::array<double, 3>;
constexpr double kDeg = std::numbers::pi / 180.0;
const char *const kShearFailed =
    "TCoregUtils::GetTransformationShear() : A shear estimation failed. This iteration step is not included.";

// The rotation a record asks of an axial volume, in voxel units of sizes s,
// and its translation in voxels.
TMatrixD VoxelRotation(const TCoregTransformation &t, const double (&s)[3]) {
  TMatrixD R = TGeomTransformationUtils::GetRotationMatrix(1, t.rotY, 0, t.rotX, 2, t.rotZ);
  // A voxel step along j is s[j] long and the result along i is counted in s[i]. With sizes 0.9
  // and 1.2, R(0, 1) is multiplied by 1.2 / 0.9 = 1.33 and R(1, 0) by 0.75; on the diagonal the
  // factor is 1.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      if (i != j)
        R(i, j) = R(i, j) * s[j] / s[i];
  return R;
}

TVectorD VoxelShift(const TCoregTransformation &t, const double (&s)[3]) {
  TVectorD v(3);
  v[0] = t.transX / s[0];
  v[1] = t.transY / s[1];
  v[2] = t.transZ / s[2];
  return v;
}

// Where the flip and the four passes take a position (voxels from the centre).
Vec ApplyPasses(const T4ShearD &S, Vec p) {
  if (S.IsFlipped())
    for (int k = 0; k < 2; ++k)
      p[S.GetFlipAxis(k)] = -p[S.GetFlipAxis(k)];
  // Each pass overwrites one coordinate that the following passes read, so their order matters.
  // The sum is finished in v before it is stored, because it also reads the old value on the
  // pass's own axis.
  for (int i = 0; i < 4; ++i) {
    double v = S.GetShift(i);
    for (int j = 0; j < 3; ++j)
      v += S.GetRotScale(i, j) * p[j];
    p[S.GetAxis(i)] = v;
  }
  return p;
}

// The largest distance between the passes and m x + v over points within 100 voxels.
double MapError(const T4ShearD &S, const TMatrixD &m, const TVectorD &v, std::mt19937 &gen) {
  std::uniform_real_distribution<double> pos(-100.0, 100.0);
  double worst = 0.0;
  for (int k = 0; k < 20; ++k) {
    const Vec p = {pos(gen), pos(gen), pos(gen)};
    const Vec q = ApplyPasses(S, p);
    for (int i = 0; i < 3; ++i)
      worst = std::max(worst, std::fabs(q[i] - (m(i, 0) * p[0] + m(i, 1) * p[1] + m(i, 2) * p[2] + v[i])));
  }
  return worst;
}

class TCoregShear : public ::testing::Test {
protected:
  SettingsGuard guard;
};

} // namespace

TEST_F(TCoregShear, RandomRotationsMapAsTheirMatrix) {
  auto target = MakeVolume(
      8, 8, 4, [](int, int, int) { return 0.0; }, 0.9, 1.2, 3.0);
  // The voxel sizes as the volume holds them (single precision from the geometry).
  const double s[3] = {target->GetDimX(), target->GetDimY(), target->GetDimZ()};
  std::mt19937 gen(2024);
  std::uniform_real_distribution<double> angle(-std::numbers::pi, std::numbers::pi), shift(-20.0, 20.0);
  int flipped = 0;
  for (int k = 0; k < 1000; ++k) {
    TCoregTransformation t;
    t.rotX = angle(gen);
    t.rotY = angle(gen);
    t.rotZ = angle(gen);
    t.transX = shift(gen);
    t.transY = shift(gen);
    t.transZ = shift(gen);
    const T4ShearD S = TCoregUtils::GetTransformationShear(*target, *target, t);
    ASSERT_TRUE(S.IsGood());
    flipped += S.IsFlipped() ? 1 : 0;
    // The limit of 1e-9 needs the sizes read back from the volume: 0.9 in single precision is off
    // by about 2.4e-8, which over 100 voxels would already show as an error above 1e-6.
    EXPECT_LT(MapError(S, VoxelRotation(t, s), VoxelShift(t, s), gen), 1e-9) << "record " << k;
  }
  // Ensures that flipped shears were really among those measured, not just unflipped ones.
  EXPECT_GT(flipped, 200);
}

TEST_F(TCoregShear, SingleAxisRotationsFactorAfterTheirPerturbation) {
  const double s[3] = {1.0, 1.0, 1.0};
  auto target = MakeVolume(8, 8, 8, [](int, int, int) { return 0.0; });
  std::mt19937 gen(3);
  for (int axis = 0; axis < 3; ++axis)
    for (double degrees : {30.0, -45.0, 75.0, 100.0, -150.0}) {
      TCoregTransformation t;
      (axis == 0 ? t.rotX : axis == 1 ? t.rotY : t.rotZ) = degrees * kDeg;
      t.transY = 2.5;
      const TMatrixD R = VoxelRotation(t, s);
      const TVectorD v = VoxelShift(t, s);
      // Below a quarter turn GetBestShear finds no factorisation of the exact matrix, so the shear
      // obtained next belongs to a slightly different rotation. Hence its tolerance of 0.05 voxels
      // instead of 1e-9.
      if (std::fabs(degrees) < 90.0) {
        EXPECT_FALSE(TCoregUtils::GetBestShear(R, v).IsGood()) << axis << " " << degrees;
      }
      const T4ShearD S = TCoregUtils::GetTransformationShear(*target, *target, t);
      ASSERT_TRUE(S.IsGood());
      EXPECT_LT(MapError(S, R, v, gen), 0.05) << axis << " " << degrees;
    }
}

TEST_F(TCoregShear, IdentityRecordFactorsInEveryOrder) {
  auto target = MakeVolume(8, 8, 8, [](int, int, int) { return 0.0; });
  TCoregTransformation tiny;
  tiny.rotX = 1e-06;
  tiny.rotY = 1.1e-06;
  tiny.rotZ = 9e-07;
  const double s[3] = {1.0, 1.0, 1.0};
  const TMatrixD R = VoxelRotation(tiny, s);
  const TVectorD v = VoxelShift(tiny, s);
  double off = 0.0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      off += i == j ? 0.0 : std::fabs(R(i, j));
  // Each small angle appears twice off the diagonal, with opposite signs, so off is about 2 * (1 +
  // 1.1 + 0.9) * 1e-6 = 6e-6; divided by the trace of 3 this gives 2e-6.
  const double ratio = off / (R(0, 0) + R(1, 1) + R(2, 2));
  EXPECT_NEAR(ratio, 2e-6, 2e-7);
  const int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  for (const auto &o : orders) {
    const T4ShearD S = TCoregUtils::GetShear(R, v, o[0], o[1], o[2]);
    ASSERT_TRUE(S.IsGood());
    EXPECT_GT(S.GetNorm(), 0.5e-6);
    EXPECT_LT(S.GetNorm(), 2.5e-6);
  }
  // The exact identity takes these angles.
  const T4ShearD S = TCoregUtils::GetTransformationShear(*target, *target, TCoregTransformation());
  // The norm is not 0 even for a perfect identity, whereas the rotation of 1e-7 in
  // NearIdentityOnlyTranslates gives exactly 0.
  EXPECT_NEAR(S.GetNorm(), 1.1e-6, 0.3e-6);
  EXPECT_FALSE(S.IsFlipped());
}

TEST_F(TCoregShear, HalfTurnAboutZIsAFlipAndAUnitShear) {
  auto target = MakeVolume(8, 8, 8, [](int, int, int) { return 0.0; });
  TCoregTransformation t;
  t.rotZ = std::numbers::pi;
  const T4ShearD S = TCoregUtils::GetTransformationShear(*target, *target, t);
  ASSERT_TRUE(S.IsGood());
  EXPECT_TRUE(S.IsFlippedAlong(0, 1));
  EXPECT_FALSE(S.IsFlippedAlong(1, 2));
  // In double precision sin(pi) is about 1.2e-16, not 0. The exact zeros and ones expected here
  // mean that such rounding left after the flip must not reach the passes.
  EXPECT_EQ(S.GetNorm(), 0.0);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(S.GetAxis(i), i % 3);
    EXPECT_EQ(S.GetRotScale(i, i % 3), 1.0);
  }
}

TEST_F(TCoregShear, ThirtyDegreesAboutZFactorsOnlyPerturbed) {
  const double s[3] = {1.0, 1.0, 1.0};
  auto target = MakeVolume(8, 8, 8, [](int, int, int) { return 0.0; });
  TCoregTransformation t;
  t.rotZ = 30.0 * kDeg;
  const TMatrixD R = VoxelRotation(t, s);
  const TVectorD v = VoxelShift(t, s);
  const int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  for (const auto &o : orders)
    EXPECT_FALSE(TCoregUtils::GetShear(R, v, o[0], o[1], o[2]).IsGood());
  TMatrixD perturbed(R);
  TCoregUtils::PerturbRotationMatrix(perturbed, 0, 1, 2);
  const T4ShearD S = TCoregUtils::GetBestShear(perturbed, v);
  ASSERT_TRUE(S.IsGood());
  EXPECT_NEAR(S.GetNorm(), 0.5, 0.01);
  EXPECT_NEAR(TCoregUtils::GetTransformationShear(*target, *target, t).GetNorm(), 0.5, 0.01);
}

TEST_F(TCoregShear, NearIdentityOnlyTranslates) {
  const double s[3] = {2.0, 4.0, 5.0};
  auto target = MakeVolume(
      8, 8, 8, [](int, int, int) { return 0.0; }, s[0], s[1], s[2]);
  TCoregTransformation t;
  t.rotX = 1e-7;
  t.transX = 3.0;
  t.transY = 2.0;
  t.transZ = -10.0;
  const T4ShearD S = TCoregUtils::GetTransformationShear(*target, *target, t);
  ASSERT_TRUE(S.IsGood());
  // Axis 0 is passed twice and its shift sits in the last pass: 0 first, then 3 / 2 = 1.5. Between
  // them come 2 / 4 = 0.5 for axis 1 and -10 / 5 = -2 for axis 2.
  const double shifts[4] = {0.0, 0.5, -2.0, 1.5};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(S.GetAxis(i), i % 3);
    EXPECT_DOUBLE_EQ(S.GetShift(i), shifts[i]);
  }
  EXPECT_EQ(S.GetNorm(), 0.0);
}

TEST_F(TCoregShear, FailingTwiceThrows) {
  auto target = MakeVolume(8, 8, 8, [](int, int, int) { return 0.0; });
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  for (int field = 0; field < 4; ++field) {
    TCoregTransformation t;
    // Keeps the record away from the identity, so the case where only transY is broken still needs
    // real shears.
    t.rotX = 0.1;
    double *fields[4] = {&t.rotX, &t.rotZ, &t.transY, &t.rotY};
    *fields[field] = field == 3 ? inf : nan;
    EXPECT_EQ(Message([&] { TCoregUtils::GetTransformationShear(*target, *target, t); }), kShearFailed)
        << "field " << field;
  }
}

TEST_F(TCoregShear, PermutationsMapAxesAndCoefficients) {
  TMatrixD m(4, 4);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      m(i, j) = 10 * i + j;
  // With the order o = (2, 0, 1), p(i, j) is m(o[i], o[j]) for indices below 3, so p(0, 1) comes
  // from m(2, 0) = 20.
  const TMatrixD p = TCoregUtils::GetPermutedMatrix(m, 2, 0, 1);
  EXPECT_EQ(p(0, 0), 22);
  EXPECT_EQ(p(0, 1), 20);
  EXPECT_EQ(p(1, 2), 1);
  // Entries in row 3 or column 3 stay where they are: this one is m(3, 1) = 31, not m(3, 0) = 30.
  EXPECT_EQ(p(3, 1), 31);
  EXPECT_EQ(p(1, 3), 13);
  TVectorD v(3);
  v[0] = 1;
  v[1] = 2;
  v[2] = 3;
  const TVectorD pv = TCoregUtils::GetPermutedVector(v, 2, 0, 1);
  EXPECT_EQ(pv[0], 3);
  EXPECT_EQ(pv[1], 1);
  T4ShearD s;
  s.UnitShear();
  s.SetRotScale(0, 1, 0.25);
  // Shears map the opposite way to the vector above: index j goes to o[j], while pv[i] was taken
  // from o[i]. This brings a shear found in permuted axes back to the original ones. The pass on
  // axis 0 moves to axis 2 and its coefficient for axis 1 to axis 0.
  const T4ShearD ps = TCoregUtils::GetPermutedShear(s, 2, 0, 1);
  EXPECT_EQ(ps.GetAxis(0), 2);
  EXPECT_EQ(ps.GetAxis(1), 0);
  EXPECT_EQ(ps.GetRotScale(0, 0), 0.25);
  EXPECT_EQ(ps.GetRotScale(0, 2), 1.0);
}
