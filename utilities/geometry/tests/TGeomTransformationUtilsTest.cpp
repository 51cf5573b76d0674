/*
 * Builds 4x4 matrices for rotation, scale and translation from known parameters, then checks
 * single elements, products and the way back from matrix to parameters. The elementary rotations
 * are checked against sine and cosine first, and the later tests use them as building blocks for
 * their expected values. A tolerance of 0 is used where both sides come from the same arithmetic,
 * and a small one where angles are extracted, a matrix is inverted or degrees are converted.
 * Values outside the enums are passed on purpose, because their fallback differs from function to
 * function.
 */
#include "utilities/geometry/TGeomTransformationUtils.h"

#include "GeomTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

namespace {

using geomtest::Near;
using geomtest::Rows;
using geomtest::Unit;
using geomtest::Vec;
using U = TGeomTransformationUtils;

constexpr double kPi = 3.141592653589793;

TEST(TGeomTransformationUtils, ElementaryRotationsAreRightHanded) {
  const TMatrixD rx = U::GetRotationMatrix(0, kPi / 2);
  // The sine of kPi / 2 rounds to exactly 1.0, so exact comparison holds here.
  EXPECT_EQ(rx(1, 2), -1.0);
  EXPECT_EQ(rx(2, 1), 1.0);
  // kPi is the double nearest to pi, so this cosine is about 6e-17 rather than 0. The matrix must
  // keep that residue and not snap it to zero.
  EXPECT_EQ(rx(1, 1), std::cos(kPi / 2));
  EXPECT_NE(rx(1, 1), 0.0);
  EXPECT_EQ(rx(0, 0), 1.0);
  EXPECT_EQ(rx(3, 3), 1.0);
  const TMatrixD ry = U::GetRotationMatrix(1, 0.4);
  // About Y the negative sine sits below the diagonal, while for X and Z it sits above. That is
  // the sign pattern of a right-handed rotation applied to column vectors.
  EXPECT_EQ(ry(0, 2), std::sin(0.4));
  EXPECT_EQ(ry(2, 0), -std::sin(0.4));
  const TMatrixD rz = U::GetRotationMatrix(2, 0.4);
  EXPECT_EQ(rz(0, 1), -std::sin(0.4));
  EXPECT_EQ(rz(1, 0), std::sin(0.4));
  EXPECT_EQ(rz(2, 2), 1.0);
}

TEST(TGeomTransformationUtils, ComposedRotationOrders) {
  const double a = 0.1, b = -0.2, c = 0.3;
  const TMatrixD rx = U::GetRotationMatrix(0, a), ry = U::GetRotationMatrix(1, b),
                 rz = U::GetRotationMatrix(2, c);
  // In the axis and angle form the first pair acts first on a column vector, so it ends up
  // rightmost in the product. The form with three plain angles has the fixed order Y * X * Z
  // instead.
  EXPECT_TRUE(Near(U::GetRotationMatrix(0, a, 1, b, 2, c), ((rz * ry) * rx), 0));
  EXPECT_TRUE(Near(U::GetRotationMatrix(a, b, c), ((ry * rx) * rz), 0));
  // The parentheses in the expected products matter: floating-point multiplication is not
  // associative, and these are compared with tolerance 0.
  struct Case {
    TEulerAngles::EOrder order;
    TMatrixD expected;
  } cases[] = {{TEulerAngles::eYXZ, ((ry * rx) * rz)},
               {TEulerAngles::eZXY, ((rz * rx) * ry)},
               {TEulerAngles::eXZY, ((rx * rz) * ry)}};
  for (const Case &k : cases) {
    const TEulerAngles e(a, b, c, TEulerAngles::eRadians, k.order);
    const TMatrixD m = U::GetRotationMatrix(e);
    EXPECT_TRUE(Near(m, k.expected, 0)) << k.order;
    double x, y, z;
    // Extraction has to be told the order used for composing. The middle angle of each order (x, x
    // and z here) lies well inside -pi/2 to pi/2, so the three angles are unique and come back as
    // a, b and c.
    U::GetRotationParams(m, x, y, z, k.order);
    EXPECT_NEAR(x, a, 1e-12) << k.order;
    EXPECT_NEAR(y, b, 1e-12) << k.order;
    EXPECT_NEAR(z, c, 1e-12) << k.order;
  }
}

TEST(TGeomTransformationUtils, EulerAnglesInDegreesAndUnknownOrders) {
  const TEulerAngles deg(90.0, 0.0, 0.0, TEulerAngles::eDegrees, TEulerAngles::eYXZ);
  EXPECT_TRUE(Near(U::GetRotationMatrix(deg), U::GetRotationMatrix(0, kPi / 2), 1e-15));
  // Conversion to radians happens while the matrix is built; the stored angle stays 90.
  EXPECT_EQ(deg[0], 90.0);
  // An order outside the enum yields a 4x4 matrix of zeros, not the unit matrix. The size is
  // asserted before the loop so that the element reads stay in range.
  const TEulerAngles odd(0.1, 0.2, 0.3, TEulerAngles::eRadians, static_cast<TEulerAngles::EOrder>(7));
  const TMatrixD zero = U::GetRotationMatrix(odd);
  ASSERT_EQ(zero.GetNrows(), 4);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      EXPECT_EQ(zero(i, j), 0.0);
  // Taking apart with an unknown order uses the eYXZ row.
  const TMatrixD m = U::GetRotationMatrix(0.1, 0.2, 0.3);
  double x, y, z;
  U::GetRotationParams(m, x, y, z, static_cast<TEulerAngles::EOrder>(7));
  EXPECT_NEAR(x, 0.1, 1e-12);
  EXPECT_NEAR(y, 0.2, 1e-12);
  EXPECT_NEAR(z, 0.3, 1e-12);
  // The target starts with another order, a degree mark and centre 5. The extraction replaces the
  // angles and the order, and leaves representation and centre as they were.
  TEulerAngles into(0, 0, 0, TEulerAngles::eDegrees, TEulerAngles::eZXY, false, 5.0);
  U::GetRotationParams(m, into, TEulerAngles::eYXZ);
  EXPECT_NEAR(into[1], 0.2, 1e-12); // radians although marked degrees
  EXPECT_EQ(into.GetOrder(), TEulerAngles::eYXZ);
  EXPECT_EQ(into.GetRepresentation(), TEulerAngles::eDegrees);
  EXPECT_EQ(into.GetCenter(), 5.0);
}

TEST(TGeomTransformationUtils, GuardedAngleExtraction) {
  struct Case {
    double m12, m02, m22, ax, ay;
  } cases[] = {
      {1.0000000001, 0.0, 1.0, -kPi / 2, 0.0},
      {-1.0000000001, 0.0, 1.0, kPi / 2, 0.0},
      {0.0, 0.0, 0.0, 0.0, 0.0},
      {0.0, -0.5, 0.0, 0.0, -kPi / 2},
      {0.0, 0.5, -0.0, 0.0, kPi / 2},
  };
  for (const Case &c : cases) {
    TMatrixD m = Unit();
    m(1, 2) = c.m12;
    m(0, 2) = c.m02;
    m(2, 2) = c.m22;
    double ax, ay, az;
    U::GetRotationParams(m, ax, ay, az, TEulerAngles::eYXZ);
    EXPECT_EQ(ax, c.ax) << c.m12;
    EXPECT_EQ(ay, c.ay) << c.m02;
  }
}

TEST(TGeomTransformationUtils, OrientationRotations) {
  EXPECT_TRUE(Near(U::GetRotationMatrix(TGeomTransformation::eAxial), Unit(), 0));
  // An unknown orientation falls back to the unit matrix, unlike an unknown Euler order.
  EXPECT_TRUE(Near(U::GetRotationMatrix(static_cast<TGeomTransformation::EOrientation>(9)), Unit(), 0));
  EXPECT_TRUE(
      Near(U::GetRotationMatrix(TGeomTransformation::eCoronal), U::GetRotationMatrix(0, -kPi / 2), 0));
  // Sagittal is the coronal turn about X followed by a quarter turn about Z.
  EXPECT_TRUE(Near(U::GetRotationMatrix(TGeomTransformation::eSagittal),
                   U::GetRotationMatrix(2, kPi / 2) * U::GetRotationMatrix(0, -kPi / 2), 0));
}

TEST(TGeomTransformationUtils, ScaleAndTranslationMatrices) {
  // Offsets given for the same axis add up, 5 + 2 = 7, and the pair with axis -1 is ignored.
  const TMatrixD t = U::GetTranslationMatrix(0, 5.0, 0, 2.0, -1, 9.0);
  TMatrixD expected = Unit();
  expected(0, 3) = 7.0;
  EXPECT_TRUE(Near(t, expected, 0));
  // Repeated scales for one axis do not combine: the later 2 replaces the 5.
  const TMatrixD s = U::GetScaleMatrix(0, 5.0, 0, 2.0, 1, 3.0);
  EXPECT_EQ(s(0, 0), 2.0);
  EXPECT_EQ(s(1, 1), 3.0);
  EXPECT_EQ(s(2, 2), 1.0);
  EXPECT_TRUE(
      Near(U::GetScaleMatrix(2, 3, 4), Rows({{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 4, 0}, {0, 0, 0, 1}}), 0));

  const TMatrixD tv = U::GetTranslationMatrix(Vec({1, 2, 3, 0}));
  EXPECT_TRUE(Near(tv, U::GetTranslationMatrix(1.0, 2.0, 3.0), 0));
  // Filling with 9 beforehand shows that the fourth element is really written, as 0.
  TVectorD v = Vec({9, 9, 9, 9});
  U::GetTranslationParams(tv, v);
  EXPECT_TRUE(geomtest::NearVec(v, {1, 2, 3, 0}, 0));
  U::GetScaleParams(U::GetScaleMatrix(2, 3, 4), v);
  EXPECT_TRUE(geomtest::NearVec(v, {2, 3, 4, 0}, 0));
  double a, b, c;
  U::GetTranslationParams(tv, a, b, c);
  EXPECT_EQ(a + b + c, 6.0);
  // Each pair names the column to read from the next row: tv(0,3) is the x offset 1, tv(1,1) is a
  // diagonal 1 and tv(2,0) is 0.
  U::GetTranslationParams(tv, 3, a, 1, b, 0, c); // columns of rows 0, 1, 2
  EXPECT_EQ(a, 1.0);
  EXPECT_EQ(b, 1.0);
  EXPECT_EQ(c, 0.0);
  U::GetScaleParams(s, 1, a, 0, b, 2, c);
  EXPECT_EQ(a, 3.0);
  EXPECT_EQ(b, 2.0);
  const TMatrixD o = U::GetToOriginMatrix(Vec({1, 2, 3, 1}));
  EXPECT_TRUE(Near(o, U::GetTranslationMatrix(-1.0, -2.0, -3.0), 0));
}

TEST(TGeomTransformationUtils, RelativeMatrixAndCosines) {
  const TMatrixD a = U::GetRotationMatrix(0.3, -0.1, 0.7);
  const TMatrixD b = U::GetTranslationMatrix(1.0, 2.0, 3.0) * a;
  // The relative matrix is b times the inverse of a, so multiplying it by a from the right must
  // give b back.
  const TMatrixD rel = U::GetRelativeMatrix(a, b);
  EXPECT_TRUE(Near(rel * a, b, 1e-12));
  double c[9];
  U::GetRotationCosines(a, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8]);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      EXPECT_NEAR(c[i * 3 + j], a(j, i), 1e-12); // a rotation's inverse is its transpose
}

TEST(TGeomTransformationUtils, SingularMatricesAreReported) {
  geomtest::Messages messages;
  // A zero scale on y leaves an all-zero row, so no inverse exists.
  const TMatrixD flatA = U::GetScaleMatrix(1, 0, 1);
  U::GetRelativeMatrix(flatA, Unit());
  // Reported by the general inversion; the count of small pivots is its own.
  EXPECT_THAT(messages.All(),
              ::testing::Contains(::testing::StartsWith("TDecompLU::InvertLU|matrix is singular, ")));
  TMatrixD flat = U::GetScaleMatrix(1, 0, 1);
  flat.InvertFast();
  EXPECT_THAT(messages.Last(), ::testing::EndsWith("|matrix is singular"));
  EXPECT_FALSE(flat.IsValid());
  EXPECT_EQ(flat.GetMatrixArray()[0], 1.0); // elements kept
}

TEST(TGeomTransformationUtils, UpdateRotationReplacesOneAngle) {
  TGeomTransformation t;
  t.SetRotation(U::GetRotationMatrix(0.1, 0.2, 0.3));
  // These angles deliberately disagree with the matrix. UpdateRotation must take the two angles it
  // keeps from the rotation matrix, and must leave this stored set alone.
  t.SetEulerAngles(TEulerAngles(7, 8, 9));
  U::UpdateRotation(t, 0.5, U::eRotationX);
  EXPECT_TRUE(Near(t.GetRotation(), U::GetRotationMatrix(0.5, 0.2, 0.3), 1e-15));
  U::UpdateRotation(t, -0.4, U::eRotationZ);
  EXPECT_TRUE(Near(t.GetRotation(), U::GetRotationMatrix(0.5, 0.2, -0.4), 1e-15));
  // A parameter outside the enum changes no angle.
  U::UpdateRotation(t, 1.0, static_cast<U::EParam>(5));
  EXPECT_TRUE(Near(t.GetRotation(), U::GetRotationMatrix(0.5, 0.2, -0.4), 1e-15));
  EXPECT_EQ(t.eulerAngles[0], 7.0);
  double ax, ay, az;
  U::GetRotationParams(t, ax, ay, az, TEulerAngles::eYXZ);
  EXPECT_NEAR(az, -0.4, 1e-12);
}

TEST(TGeomTransformationUtils, AngleInRangeAndOrientationCodes) {
  // Whole turns are removed until the angle fits: 4.0 becomes about -2.283.
  EXPECT_EQ(U::GetAngleInRange(4.0, -kPi, kPi), 4.0 - 6.283185307179586);
  // The lower bound is exclusive and the upper one inclusive, so -pi moves up to pi.
  EXPECT_EQ(U::GetAngleInRange(-kPi, -kPi, kPi), kPi);
  // Infinity cannot be brought into range by whole turns and is returned as it is.
  EXPECT_EQ(U::GetAngleInRange(INFINITY, -kPi, kPi), INFINITY);
  // Near 1e200 neighbouring doubles lie far more than one turn apart, so only the range of the
  // result can be checked, not its value.
  const double huge = U::GetAngleInRange(1e200, 0.0, 2 * kPi);
  EXPECT_GT(huge, 0.0);
  EXPECT_LE(huge, 2 * kPi);
  // Oblique has no counterpart and becomes axial, so converting there and back does not restore
  // it.
  EXPECT_EQ(U::ImageOrientToEOrientation(ioOblique), TGeomTransformation::eAxial);
  EXPECT_EQ(U::ImageOrientToEOrientation(ioSagittal), TGeomTransformation::eSagittal);
  EXPECT_EQ(U::ImageOrientToEOrientation(ioCoronal), TGeomTransformation::eCoronal);
  EXPECT_EQ(U::ImageOrientToEOrientation(ioAxial), TGeomTransformation::eAxial);
  EXPECT_EQ(U::EOrientationToImageOrient(TGeomTransformation::eAxial), ioAxial);
  EXPECT_EQ(U::EOrientationToImageOrient(TGeomTransformation::eCoronal), ioCoronal);
  EXPECT_EQ(U::EOrientationToImageOrient(TGeomTransformation::eSagittal), ioSagittal);
  // A value outside the enum passes through with its number unchanged.
  EXPECT_EQ(U::EOrientationToImageOrient(static_cast<TGeomTransformation::EOrientation>(5)), 5);
}

} // namespace
