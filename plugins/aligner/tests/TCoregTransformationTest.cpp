/*
 * Checks how transformation records compose and how two point transforms move homogeneous points.
 * For records, a *= b means a first and b second; the results are compared field by field, through
 * their matrices, or through the map that the deformations make of y. The transform tests give a
 * model a pointer to a point matrix, call Update with new parameters and expect the points to land
 * where those parameters alone would put them, whatever was applied before.
 */
#include "plugins/aligner/TCoregTransformation.h"

#include "plugins/aligner/tests/AlignerTestSupport.h"
#include "utilities/geometry/TGeomTransformation.h"
#include "utilities/geometry/TGeomTransformationUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

namespace {

using Utils = TGeomTransformationUtils;

TCoregTransformation RandomRecord(std::mt19937 &gen) {
  // The ranges keep the angles unique, since ExpectSameRecord compares them without wrapping: rotY
  // stays inside a quarter turn (1.5 < 1.571), rotX and rotZ inside a half turn (3.0 < 3.142).
  std::uniform_real_distribution<double> angle(-3.0, 3.0), half(-1.5, 1.5), shift(-20.0, 20.0), d(-0.2, 0.2);
  TCoregTransformation t;
  t.rotX = angle(gen);
  t.rotY = half(gen);
  t.rotZ = angle(gen);
  t.transX = shift(gen);
  t.transY = shift(gen);
  t.transZ = shift(gen);
  for (int k = 0; k < 3; ++k)
    t.deform[k] = d(gen);
  return t;
}

void ExpectSameRecord(const TCoregTransformation &a, const TCoregTransformation &b, double tol) {
  EXPECT_NEAR(a.rotX, b.rotX, tol);
  EXPECT_NEAR(a.rotY, b.rotY, tol);
  EXPECT_NEAR(a.rotZ, b.rotZ, tol);
  EXPECT_NEAR(a.transX, b.transX, tol);
  EXPECT_NEAR(a.transY, b.transY, tol);
  EXPECT_NEAR(a.transZ, b.transZ, tol);
  for (int k = 0; k < 8; ++k)
    EXPECT_NEAR(a.deform[k], b.deform[k], tol);
}

// Homogeneous points, one column each.
TMatrixD Points(const std::vector<std::array<double, 3>> &p) {
  TMatrixD m(4, static_cast<int>(p.size()));
  for (size_t i = 0; i < p.size(); ++i) {
    for (int r = 0; r < 3; ++r)
      m(r, static_cast<int>(i)) = p[i][r];
    m(3, static_cast<int>(i)) = 1.0;
  }
  return m;
}

void ExpectSamePoints(const TMatrixD &a, const TMatrixD &b, double tol) {
  // A failed ASSERT leaves only this helper; the calling test goes on.
  ASSERT_EQ(a.GetNcols(), b.GetNcols());
  for (int c = 0; c < a.GetNcols(); ++c)
    for (int r = 0; r < 4; ++r)
      EXPECT_NEAR(a(r, c), b(r, c), tol) << "row " << r << " point " << c;
}

} // namespace

TEST(TCoregTransformation, IdentityRecordAndMatrix) {
  const TCoregTransformation t;
  EXPECT_EQ(t.scaleX, 1.0);
  EXPECT_EQ(t.scaleZ, 1.0);
  EXPECT_EQ(t.transY, 0.0);
  TMatrixD m = t.ToMatrix();
  EXPECT_TRUE(m.IsUnitMatrix());

  // Registration index: translations, rotations, then deform[0..2].
  TCoregTransformation r;
  double *fields[9] = {&r.transX, &r.transY,    &r.transZ,    &r.rotX,     &r.rotY,
                       &r.rotZ,   &r.deform[0], &r.deform[1], &r.deform[2]};
  // Addresses are compared, so the call must return a reference into the record itself, through
  // which a caller can write the field.
  for (int i = 0; i < 9; ++i)
    EXPECT_EQ(&r.RegistrationParameter(i), fields[i]);
  EXPECT_EQ(Message([&] { r.RegistrationParameter(9); }),
            "TCoregTransformation::RegistrationParameter(): Unknown parameter index.");
}

TEST(TCoregTransformation, ComposingWithTheIdentityKeepsTheRecord) {
  std::mt19937 gen(11);
  for (int k = 0; k < 200; ++k) {
    const TCoregTransformation r = RandomRecord(gen);
    TCoregTransformation after = r, before;
    after *= TCoregTransformation();
    before *= r;
    ExpectSameRecord(after, r, 1e-12);
    ExpectSameRecord(before, r, 1e-12);
  }
}

TEST(TCoregTransformation, SineBeyondOneIsTheQuarterTurn) {
  // Two turns about y adding up to a quarter turn: rounding carries M(0,2)
  // past +-1 for some of them.
  std::mt19937 gen(21);
  std::uniform_real_distribution<double> part(0.01, 1.5);
  int beyond = 0;
  for (int sign = -1; sign <= 1; sign += 2)
    for (int k = 0; k < 2000; ++k) {
      const double d = part(gen);
      TCoregTransformation a, b;
      a.rotY = sign * (std::numbers::pi / 2 - d);
      b.rotY = sign * d;
      // Has to be computed before a *= b overwrites a. The arcsine of a value past 1 is NaN, so
      // the composition must give the exact quarter turn for such a pair.
      const double m02 = (b.ToMatrix() * a.ToMatrix())(0, 2);
      a *= b;
      ASSERT_TRUE(std::isfinite(a.rotX) && std::isfinite(a.rotZ));
      if (std::fabs(m02) > 1.0) {
        ++beyond;
        EXPECT_EQ(a.rotY, sign * std::numbers::pi / 2);
      }
    }
  EXPECT_GT(beyond, 0) << "no pair reached past 1";
}

TEST(TCoregTransformation, DeformationsComposeAsTheirYMaps) {
  std::mt19937 gen(5);
  std::uniform_real_distribution<double> pos(-50.0, 50.0);
  auto yMap = [](const TCoregTransformation &t, double x, double y, double z) {
    return (1.0 + t.deform[1]) * y + t.deform[0] * x + t.deform[2] * z;
  };
  for (int k = 0; k < 100; ++k) {
    const TCoregTransformation a = RandomRecord(gen), b = RandomRecord(gen);
    // The y maps are chained, so their coefficients do not simply add. With deform[0..1] of (0.2,
    // 0.1) in a and (0.05, 0.2) in b, y becomes 1.2 * (1.1 * y + 0.2 * x) + 0.05 * x = 1.32 * y +
    // 0.29 * x, hence (0.29, 0.32) in ab.
    TCoregTransformation ab = a;
    ab *= b;
    const double x = pos(gen), y = pos(gen), z = pos(gen);
    // a first, then b on a's result.
    EXPECT_NEAR(yMap(ab, x, y, z), yMap(b, x, yMap(a, x, y, z), z), 1e-10);
    for (int j = 3; j < 8; ++j)
      EXPECT_EQ(ab.deform[j], 0.0);
    EXPECT_EQ(ab.scaleY, 1.0);
  }
}

TEST(TCoregTransformation, RotationsAndTranslationsComposeAsTheirMatrices) {
  std::mt19937 gen(9);
  for (int k = 0; k < 100; ++k) {
    const TCoregTransformation a = RandomRecord(gen), b = RandomRecord(gen);
    TCoregTransformation ab = a;
    ab *= b;
    // The transformation applied first stands on the right, as the matrices act on column vectors.
    // Matrices are compared instead of angles because one rotation can be written with different
    // angle triples.
    const TMatrixD expected = b.ToMatrix() * a.ToMatrix(), got = ab.ToMatrix();
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(got(r, c), expected(r, c), 1e-12);
  }
}

TEST(TRigidBodyTransform, UpdateMovesPointsAsTheNewTransformationDirectly) {
  // Volume geometry G: anisotropic voxels away from the origin.
  TGeomTransformation G(nullptr, nullptr, nullptr, nullptr, false, 0.001);
  G.SetScale(Utils::GetScaleMatrix(1.5, 0.8, 3.0));
  G.SetTranslation(Utils::GetTranslationMatrix(-40.0, 12.0, 7.0));
  TVectorD vertex(4);
  vertex[0] = 10.0;
  vertex[1] = -5.0;
  vertex[2] = 20.0;
  auto transformation = [&](const double *p) {
    TGeomTransformation t(nullptr, nullptr, nullptr, &vertex, false, 0.001);
    t.SetTranslation(Utils::GetTranslationMatrix(p[0], p[1], p[2]));
    t.SetRotation(Utils::GetRotationMatrix(p[3], p[4], p[5]));
    return t;
  };
  const std::vector<std::array<double, 3>> base = {{0, 0, 0}, {10, 20, 5}, {-3, 7, 11}, {63, 63, 19}};
  // The points of the fixed voxels seen through T: G^-1 T^-1 X.
  auto through = [&](TGeomTransformation &t) {
    return G.GetInverseMatrix() * t.GetInverseMatrix() * Points(base);
  };
  const double start[6] = {1.0, -2.0, 0.5, 0.02, -0.03, 0.1};
  TGeomTransformation T = transformation(start);
  TMatrixD points = through(T);
  // The points already lie where T puts them, and the model changes them in place. The net effect
  // of an Update must therefore be to take back the previous transformation and apply the new one.
  TRigidBodyTransform model(G, T, &points);
  EXPECT_EQ(model.GetNumberOfParameters(), 6);
  const double steps[3][6] = {
      {3.0, 1.0, -1.0, 0.1, 0.0, -0.2}, {-4.0, 2.5, 0.0, -0.05, 0.3, 0.0}, {0.0, 0.0, 0.0, 0.0, 0.0, 0.0}};
  // Parameters are absolute and do not add up over the steps: the last set, all zeros, makes T the
  // identity and must bring the points to G^-1 X.
  for (const auto &p : steps) {
    TVectorD v(6, p);
    model.Update(&v);
    TGeomTransformation direct = transformation(p);
    ExpectSamePoints(points, through(direct), 1e-9);
    EXPECT_EQ(model.GetParams()[5], p[5]);
  }
}

TEST(TDynamicSeries2DTransform, UpdatesAreIncrementalInPlaneMotions) {
  auto v = MakeVolume(
      20, 16, 4, [](int, int, int) { return 0.0; }, 2.0, 3.0, 5.0);
  const TVectorD centre = v->GetMgnCenterPoint();
  const std::vector<std::array<double, 3>> base = {{0, 0, 0}, {19, 15, 3}, {4, 9, 1}};
  TMatrixD points = Points(base);
  TDynamicSeries2DTransform model(v.get(), &points);
  EXPECT_EQ(model.GetNumberOfParameters(), 3);
  TVectorD first(3), second(3);
  first[0] = 4.0;
  first[1] = -6.0;
  first[2] = 0.3;
  second[0] = -2.0;
  second[1] = 3.0;
  second[2] = -0.1;
  model.Update(&first);
  model.Update(&second);
  // The map of the last parameters alone: translation in voxels, rotation about z at the centre.
  TGeomTransformation D(nullptr, nullptr, nullptr, &centre, false, 0.001);
  // The model takes its shifts in the units of the voxel size, so they are divided here: -2 / 2 =
  // -1 voxel in x and 3 / 3 = 1 voxel in y.
  D.SetTranslation(Utils::GetTranslationMatrix(-2.0 / 2.0, 3.0 / 3.0, 0.0));
  D.SetRotation(Utils::GetRotationMatrix(0.0, 0.0, -0.1));
  // D leads the moved points back to the untouched base, so Update applies the inverse map and
  // nothing of the first parameters is left. If updates piled up, the first shift of 4 / 2 = 2
  // voxels in x and its turn of 0.3 would still show.
  ExpectSamePoints(D.GetMatrix() * points, Points(base), 1e-9);
}
