/*
 * Covers the transformation that holds translation, rotation, scale and vertex separately and
 * composes them on request. Forward, a point is moved to the vertex origin, scaled, rotated, moved
 * back and translated. With the inverse flag set the stored parts are taken as already inverted
 * and multiplied in the opposite order. Several tests therefore check the parts, the flag and the
 * composed matrix together. Exact comparisons mark values that must be taken over unchanged, small
 * tolerances those that went through arithmetic.
 */
#include "utilities/geometry/TGeomTransformation.h"

#include "GeomTestSupport.h"
#include "utilities/geometry/TGeomTransformationUtils.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using geomtest::Near;
using geomtest::NearVec;
using geomtest::Unit;
using geomtest::Vec;
using U = TGeomTransformationUtils;

constexpr double kPi = 3.141592653589793;

// FastPreMult overwrites its vector, so the point is copied first.
TVectorD Apply(const TMatrixD &m, const TVectorD &p) {
  TVectorD r(p);
  r.FastPreMult(m);
  return r;
}

// Unequal scales, a rotation about several axes and a vertex off the origin keep the factors from
// commuting, so a swapped multiplication changes the result.
TGeomTransformation Sample(bool inverse = false) {
  const TMatrixD t = U::GetTranslationMatrix(5.0, -2.0, 0.5);
  const TMatrixD r = U::GetRotationMatrix(0.3, -0.2, 0.9);
  const TMatrixD s = U::GetScaleMatrix(2.0, 0.5, 1.5);
  const TVectorD v = Vec({1, -3, 2, 1});
  return TGeomTransformation(t, r, s, v, inverse, 0.001);
}

TEST(TGeomTransformation, StartsAsTheUnitTransformation) {
  TGeomTransformation t;
  EXPECT_TRUE(t.IsUnitTransformation());
  EXPECT_FALSE(t.IsInverse());
  EXPECT_TRUE(Near(t.GetMatrix(), Unit(), 0));
  EXPECT_TRUE(NearVec(t.GetVertex(), {0, 0, 0, 1}, 0));
  EXPECT_EQ(t.eulerAngles.GetOrder(), TEulerAngles::eZXY);
  EXPECT_EQ(t.eulerAngles.GetRepresentation(), TEulerAngles::eRadians);
  EXPECT_TRUE(t.eulerAngles.GetLimitRange());
  // The tolerance travels inside the matrices, where the unit tests below pick it up.
  EXPECT_EQ(t.GetRotation().GetTol(), 0.001);
}

TEST(TGeomTransformation, RotatesAboutTheVertex) {
  const TMatrixD rz = U::GetRotationMatrix(2, kPi / 2);
  const TVectorD v = Vec({1, 2, 3, 1});
  // Null parts count as unit matrices.
  TGeomTransformation t(nullptr, &rz, nullptr, &v, false, 0.001);
  const TMatrixD m = t.GetMatrix();
  EXPECT_TRUE(NearVec(Apply(m, v), {1, 2, 3, 1}, 1e-12));
  // The point lies one unit along x from the vertex; a quarter turn about z puts it one unit along
  // y, at (1, 3, 3).
  EXPECT_TRUE(NearVec(Apply(m, Vec({2, 2, 3, 1})), {1, 3, 3, 1}, 1e-12));
  // GetMatrix also leaves its result in the public matrix field.
  EXPECT_TRUE(Near(t.matrix, m, 0));
}

TEST(TGeomTransformation, ComposesInBothDirections) {
  for (bool inverse : {false, true}) {
    TGeomTransformation t = Sample(inverse);
    TMatrixD to = U::GetToOriginMatrix(t.GetVertex()), back = U::GetTranslationMatrix(t.GetVertex());
    // Read from right to left, as points are multiplied from the left. Inverting the forward
    // product reverses its factors, and the shifts to and from the vertex trade places, which is
    // the first line.
    const TMatrixD expected = inverse
                                  ? ((((back * t.GetScale()) * t.GetRotation()) * to) * t.GetTranslation())
                                  : ((((t.GetTranslation() * back) * t.GetRotation()) * t.GetScale()) * to);
    EXPECT_TRUE(Near(t.GetMatrix(), expected, 1e-14)) << inverse;
  }
}

TEST(TGeomTransformation, InvertGivesTheInverseAndBack) {
  TGeomTransformation t = Sample();
  const TMatrixD before = t.GetMatrix();
  const TMatrixD viaCopy = t.GetInverseMatrix();
  EXPECT_FALSE(t.IsInverse()); // the copy was inverted, not t
  EXPECT_TRUE(Near(t.GetMatrix(), before, 0));
  // Invert replaces the stored parts by their inverses and flips the flag, so a second call
  // restores the parts up to rounding.
  t.Invert();
  EXPECT_TRUE(t.IsInverse());
  const TMatrixD inv = t.GetMatrix();
  EXPECT_TRUE(Near((inv * before), Unit(), 1e-12));
  EXPECT_TRUE(Near(inv, viaCopy, 1e-12));
  t.Invert();
  const TGeomTransformation original = Sample();
  EXPECT_FALSE(t.IsInverse());
  EXPECT_TRUE(Near(t.GetRotation(), original.GetRotation(), 1e-12));
  EXPECT_TRUE(Near(t.GetScale(), original.GetScale(), 1e-12));
  EXPECT_TRUE(Near(t.GetTranslation(), original.GetTranslation(), 1e-12));
}

TEST(TGeomTransformation, UnitTestsUseTheToleranceSquared) {
  TGeomTransformation t;
  TMatrixD r = Unit();
  // The tolerance 0.001 is squared to 1e-6 before elements are compared: 5e-7 off passes, 2e-6
  // does not. This holds on and off the diagonal.
  r(0, 1) = 5e-7;
  r(2, 2) = 1 - 5e-7;
  t.SetRotation(r);
  EXPECT_TRUE(t.HasUnitRotation());
  r(0, 1) = 2e-6;
  t.SetRotation(r);
  EXPECT_FALSE(t.HasUnitRotation());
  EXPECT_FALSE(t.IsUnitTransformation());
  t.UnitRotation();
  // Element three is no coordinate, so a 7 there must not make the vertex count as moved, even
  // when written directly through the reference.
  t.SetVertex(Vec({0, 0, 0, 7}));
  EXPECT_TRUE(t.HasZeroVertex());
  t.GetVertex()[3] = 7;
  EXPECT_TRUE(t.HasZeroVertex());
  t.SetVertex(Vec({0, 2e-6, 0, 1}));
  EXPECT_FALSE(t.HasZeroVertex());
  t.ZeroVertex();
  t.AddScale(U::GetScaleMatrix(2, 1, 1));
  EXPECT_FALSE(t.HasUnitScale());
  t.UnitScale();
  t.AddTranslation(U::GetTranslationMatrix(0.0, 1e-7, 0.0));
  EXPECT_TRUE(t.HasUnitTranslation());
  // A copy with its own tolerance keeps it for later assignments.
  TGeomTransformation loose(t, 0.1);
  // 0.005 is under 0.1 squared, which is 0.01, but far above the default limit of 1e-6.
  r(0, 1) = 0.005;
  loose.SetRotation(r);
  EXPECT_TRUE(loose.HasUnitRotation());
  EXPECT_EQ(loose.GetRotation().GetTol(), 0.1);
}

TEST(TGeomTransformation, VertexElementThree) {
  TGeomTransformation t;
  // SetVertex and AddVertex put element three back to 1, whatever the argument holds.
  t.SetVertex(Vec({1, 2, 3, 0}));
  EXPECT_TRUE(NearVec(t.GetVertex(), {1, 2, 3, 1}, 0));
  t.AddVertex(Vec({1, 1, 1, 5}));
  EXPECT_TRUE(NearVec(t.GetVertex(), {2, 3, 4, 1}, 0));
  const TVectorD v = Vec({1, 2, 3, 0});
  // The constructor, in contrast, takes the vertex as given, including the 0.
  const TGeomTransformation kept(nullptr, nullptr, nullptr, &v, false, 0.001);
  EXPECT_TRUE(NearVec(kept.GetVertex(), {1, 2, 3, 0}, 0));
}

TEST(TGeomTransformation, EulerAnglesFollowTheRotation) {
  TGeomTransformation t;
  t.SetRotation(
      U::GetRotationMatrix(TEulerAngles(0.1, -0.2, 0.3, TEulerAngles::eRadians, TEulerAngles::eXZY)));
  // Setting angles does not turn the rotation matrix. GetEulerAngles extracts them afresh from the
  // matrix, so 1, 2, 3 give way to 0.1, -0.2, 0.3, while the order and centre set here stay and
  // steer the extraction.
  t.SetEulerAngles(TEulerAngles(1, 2, 3, TEulerAngles::eRadians, TEulerAngles::eXZY, false, 0.5));
  const TEulerAngles &e = t.GetEulerAngles();
  EXPECT_NEAR(e[0], 0.1, 1e-12);
  EXPECT_NEAR(e[1], -0.2, 1e-12);
  EXPECT_NEAR(e[2], 0.3, 1e-12);
  EXPECT_EQ(e.GetOrder(), TEulerAngles::eXZY);
  EXPECT_EQ(e.GetCenter(), 0.5);
  // The call returns a reference to the object's own angles, so the new order reaches the public
  // field.
  t.ExtractEulerAngles().SetOrder(TEulerAngles::eZXY);
  EXPECT_EQ(t.eulerAngles.GetOrder(), TEulerAngles::eZXY);
  t.UnitRotation();
  EXPECT_EQ(t.eulerAngles[0], 0.0);
  EXPECT_TRUE(t.HasUnitRotation());
}

TEST(TGeomTransformation, OrientationOfTheThreeBasicRotations) {
  const TGeomTransformation::EOrientation all[] = {TGeomTransformation::eAxial, TGeomTransformation::eCoronal,
                                                   TGeomTransformation::eSagittal};
  for (auto o : all) {
    TGeomTransformation t;
    t.SetRotation(U::GetRotationMatrix(o));
    EXPECT_EQ(t.GetOrientation(), o);
    // The stored rotation is now the transposed one; the classification has to take the flag into
    // account to give the same answer.
    t.Invert(); // inverted rotation, flag set: classified as the same
    EXPECT_EQ(t.GetOrientation(), o);
  }
}

TEST(TGeomTransformation, SplitsAComposedMatrix) {
  const TMatrixD t = U::GetTranslationMatrix(5.0, -2.0, 0.5);
  const TMatrixD r = U::GetRotationMatrix(0.3, -0.2, 0.9);
  const TMatrixD s = U::GetScaleMatrix(2.0, 0.5, 1.5);
  // The rotation is what remains after the given scale is divided out of the product, and the
  // translation is its last column. The scale itself is copied, hence the exact check below.
  const TGeomTransformation g(((t * r) * s), s, Vec({0, 0, 0, 1}), 0.001);
  EXPECT_TRUE(Near(g.GetRotation(), r, 1e-14));
  EXPECT_TRUE(Near(g.GetTranslation(), t, 1e-14));
  EXPECT_TRUE(Near(g.GetScale(), s, 0));
  EXPECT_FALSE(g.IsInverse());
}

// Provides the members the templated constructor reads. M is indexed from 1, so row 0 and column 0
// stay unused. The pointers lead into the object's own rows, so it must be used in place and not
// copied.
struct Geometry {
  float rows[5][5] = {};
  float *ptr[5];
  float **M;
  float xdim, ydim, zdim;
  Geometry(float x, float y, float z) : M(ptr), xdim(x), ydim(y), zdim(z) {
    for (int i = 0; i < 5; ++i)
      ptr[i] = rows[i];
  }
};

TEST(TGeomTransformation, FromAnImageGeometry) {
  // The z size of 0 is deliberate: the expected scale along z is 1.
  Geometry g(0.5f, 0.5f, 0.0f);
  // Voxel axes swapped x <-> y, voxel size 0.5 in plane, position (10, 20, 30).
  const float m[4][4] = {{0, 0.5f, 0, 10}, {0.5f, 0, 0, 20}, {0, 0, 1, 30}, {0, 0, 0, 1}};
  // Shifts the zero-based table to the indices 1 to 4. The sizes of 0.5 are exact in float, which
  // allows zero tolerance below.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      g.rows[i + 1][j + 1] = m[i][j];
  const TGeomTransformation t(g, 0.001);
  EXPECT_TRUE(Near(t.GetScale(), U::GetScaleMatrix(0.5, 0.5, 1.0), 0));
  EXPECT_TRUE(
      Near(t.GetRotation(), geomtest::Rows({{0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}), 0));
  EXPECT_TRUE(Near(t.GetTranslation(), U::GetTranslationMatrix(10.0, 20.0, 30.0), 0));
  EXPECT_TRUE(NearVec(t.GetVertex(), {0, 0, 0, 1}, 0));
}

TEST(TGeomTransformation, SumAndDifference) {
  const TGeomTransformation a = Sample();
  TGeomTransformation b;
  b.SetRotation(U::GetRotationMatrix(1, 0.4));
  b.SetTranslation(U::GetTranslationMatrix(1.0, 1.0, 1.0));
  b.SetScale(U::GetScaleMatrix(3, 3, 3));
  b.SetVertex(Vec({4, 4, 4, 1}));
  // A sum multiplies rotation by rotation and translation by translation, and does not compose
  // whole matrices. The vertices are not combined; the result gets a zero one.
  TGeomTransformation s = a + b;
  EXPECT_TRUE(NearVec(s.GetVertex(), {0, 0, 0, 1}, 0));
  EXPECT_TRUE(Near(s.GetRotation(), (a.GetRotation() * b.GetRotation()), 0));
  EXPECT_TRUE(Near(s.GetTranslation(), (a.GetTranslation() * b.GetTranslation()), 0));
  // Subtraction multiplies by b's inverted parts, so it undoes the sum up to rounding.
  s -= b;
  EXPECT_TRUE(Near(s.GetRotation(), a.GetRotation(), 1e-12));
  EXPECT_TRUE(Near(s.GetScale(), a.GetScale(), 1e-12));
  EXPECT_TRUE(Near(s.GetTranslation(), a.GetTranslation(), 1e-12));
}

TEST(TGeomTransformation, CopiesTakeAllFields) {
  TGeomTransformation a = Sample(true);
  a.SetEulerAngles(TEulerAngles(1, 2, 3, TEulerAngles::eDegrees, TEulerAngles::eXZY));
  TGeomTransformation b;
  b = a;
  EXPECT_TRUE(b.IsInverse());
  EXPECT_TRUE(Near(b.GetScale(), a.GetScale(), 0));
  // These angles do not match a's rotation, so finding 3 in degrees shows they were copied and not
  // extracted again.
  EXPECT_EQ(b.eulerAngles[2], 3.0);
  EXPECT_EQ(b.eulerAngles.GetRepresentation(), TEulerAngles::eDegrees);
  const TGeomTransformation c(a);
  EXPECT_TRUE(NearVec(c.GetVertex(), {1, -3, 2, 1}, 0));
  EXPECT_EQ(c.eulerAngles.GetOrder(), TEulerAngles::eXZY);
  // Besides the matrices, the reset must clear the inverse flag and the angles taken over from a.
  b.UnitTransformation();
  EXPECT_FALSE(b.IsInverse());
  EXPECT_TRUE(b.IsUnitTransformation());
  EXPECT_EQ(b.eulerAngles[2], 0.0);
}

TEST(TGeomTransformation, SingularScaleIsReportedOnInversion) {
  // Must exist before Invert: its handler returns after the report, so the inversion goes on and
  // its outcome can be checked.
  geomtest::Messages messages;
  TGeomTransformation t;
  t.SetScale(U::GetScaleMatrix(1, 0, 1));
  t.Invert();
  EXPECT_THAT(messages.Last(), ::testing::EndsWith("|matrix is singular"));
  // Only the scale, with its zero on the diagonal, becomes invalid; the rotation is still inverted
  // normally.
  EXPECT_FALSE(t.GetScale().IsValid());
  EXPECT_TRUE(t.GetRotation().IsValid());
}

} // namespace
