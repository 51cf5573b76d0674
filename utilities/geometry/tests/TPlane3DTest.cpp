/*
 * Checks that a plane kept as a normal, a point and the coefficients a, b, c, d keeps these in
 * step. The coefficients are derived as a, b, c = normal and d = -(normal . point), and they
 * change only when an update runs. Some calls update at once and others leave that to Update, so
 * the tests read the vectors and the coefficients separately.
 */
#include "utilities/geometry/TPlane3D.h"

#include "GeomTestSupport.h"
#include "platform/rtl/Exception.h"
#include "utilities/geometry/TGeomTransformationUtils.h"

#include <gtest/gtest.h>

namespace {

using geomtest::NearVec;
using geomtest::Vec;

void ExpectCoefficients(const TPlane3D &p, double a, double b, double c, double d) {
  double ga, gb, gc, gd;
  p.Get(ga, gb, gc, gd);
  EXPECT_DOUBLE_EQ(ga, a);
  EXPECT_DOUBLE_EQ(gb, b);
  EXPECT_DOUBLE_EQ(gc, c);
  EXPECT_DOUBLE_EQ(gd, d);
}

TEST(TPlane3D, DefaultIsTheXYPlaneThroughTheOrigin) {
  const TPlane3D p;
  // The normal carries a fourth element of 0 and the point one of 1, which decides how a 4x4
  // matrix acts on them.
  EXPECT_TRUE(NearVec(p.GetN(), {0, 0, 1, 0}, 0));
  EXPECT_TRUE(NearVec(p.GetX0(), {0, 0, 0, 1}, 0));
  ExpectCoefficients(p, 0, 0, 1, 0);
  EXPECT_FALSE(p.GetNormalized());
  EXPECT_EQ(p.GetN().GetTol(), 0.001);
  EXPECT_EQ(p.GetString(3), "TPlane3D");
}

TEST(TPlane3D, CoefficientsFromNormalAndPoint) {
  // The last two flags ask for normalising and for an immediate update. Normalised, the normal is
  // (0, 0, 1) and d = -3; left raw it is (0, 0, 2) and d = -6.
  const TPlane3D n(0, 0, 2, 1, 1, 3, 0.001, true, true);
  EXPECT_TRUE(NearVec(n.GetN(), {0, 0, 1, 0}, 0));
  ExpectCoefficients(n, 0, 0, 1, -3);
  const TPlane3D raw(0, 0, 2, 1, 1, 3, 0.001, false, true);
  ExpectCoefficients(raw, 0, 0, 2, -6);
  const double nv[4] = {0, 3, 4, 0}, xv[4] = {1, 1, 1, 1};
  const TPlane3D arr(nv, xv, 0.01, true, true);
  // The length of (0, 3, 4) is 5, so d = -(0.6 + 0.8).
  ExpectCoefficients(arr, 0, 0.6, 0.8, -1.4);
  EXPECT_EQ(arr.GetX0().GetTol(), 0.01);
  const TPlane3D vec(Vec({1, 0, 0, 0}), Vec({5, 0, 0, 1}), 0.01, false, true);
  ExpectCoefficients(vec, 1, 0, 0, -5);
  const TPlane3D lazy(0, 0, 2, 1, 1, 3, 0.001, false, false);
  ExpectCoefficients(lazy, 0, 0, 1, 0); // not updated yet
}

TEST(TPlane3D, SettersUpdateAndOnlySetNNormalises) {
  TPlane3D p(0, 0, 2, 1, 1, 3, 0.001, true, true);
  // Setting one component updates the coefficients but does not rescale the normal: d = -(5 * 1 +
  // 1 * 3) = -8.
  p.SetN1(5);
  EXPECT_TRUE(NearVec(p.GetN(), {5, 0, 1, 0}, 0));
  ExpectCoefficients(p, 5, 0, 1, -8);
  p.SetN(0, 3, 4);
  EXPECT_TRUE(NearVec(p.GetN(), {0, 0.6, 0.8, 0}, 1e-15));
  p.SetX03(10);
  EXPECT_DOUBLE_EQ(p.GetD(), -(0.6 + 8.0));
  p.SetX0(0, 0, 0);
  EXPECT_DOUBLE_EQ(p.GetD(), 0.0);
  // The vector overload keeps the length 7 even with normalising switched on, unlike the overload
  // with three numbers.
  p.SetN(Vec({0, 0, 7, 0}));
  EXPECT_EQ(p.GetC(), 7.0);
  p.SetNormalize(false);
  p.SetN(0, 0, 9);
  EXPECT_EQ(p.GetC(), 9.0);
  p.SetNormalize(true); // normalises at once, coefficients wait for Update
  EXPECT_EQ(p.GetN()[2], 1.0);
  EXPECT_EQ(p.GetC(), 9.0);
  p.Update();
  EXPECT_EQ(p.GetC(), 1.0);
}

TEST(TPlane3D, TransformMovesPointAndNormalAlike) {
  TPlane3D p(0, 0, 1, 1, 1, 3, 0.001, true, true);
  // The translation reaches the point through its fourth element 1 and leaves the normal alone
  // because of its 0: z goes from 3 to 5 and d to -5.
  p *= TGeomTransformationUtils::GetTranslationMatrix(0.0, 0.0, 2.0);
  EXPECT_TRUE(NearVec(p.GetX0(), {1, 1, 5, 1}, 0));
  EXPECT_TRUE(NearVec(p.GetN(), {0, 0, 1, 0}, 0));
  ExpectCoefficients(p, 0, 0, 1, -5);
  TPlane3D q = p;
  q *= TGeomTransformationUtils::GetScaleMatrix(1.0, 1.0, 3.0); // normal not renormalised
  EXPECT_EQ(q.GetC(), 3.0);
  EXPECT_EQ(p.GetC(), 1.0);
}

TEST(TPlane3D, TransformOfAnotherSizeIsReportedAndChangesNothing) {
  geomtest::Messages messages;
  TPlane3D p(0, 0, 1, 1, 1, 3, 0.001, true, true);
  // A 3x3 matrix cannot multiply the four-element vectors. That is reported as a message, not
  // thrown, and the plane stays as it was.
  TMatrixD small(3, 3);
  small.UnitMatrix();
  p *= small;
  EXPECT_EQ(messages.Last(), "TVectorD::FastPreMult(const TMatrixD &)|vector and matrix incompatible");
  EXPECT_TRUE(NearVec(p.GetX0(), {1, 1, 3, 1}, 0));
  ExpectCoefficients(p, 0, 0, 1, -3);
}

TEST(TPlane3D, TrimClearsTinyElements) {
  // Normalising is off, so 1e-7 reaches the coefficient exactly as given.
  TPlane3D p(1e-7, 0, 1, 2e-7, 1, 1, 0.001, false, true);
  p.Trim();
  EXPECT_EQ(p.GetN()[0], 0.0);
  EXPECT_EQ(p.GetX0()[0], 0.0);
  EXPECT_EQ(p.GetA(), 1e-7); // coefficients stay until the next update
}

TEST(TPlane3D, NormalisingAZeroNormalIsFatal) {
  // A zero vector has no direction to scale to length 1, so construction ends in an exception.
  EXPECT_THROW(TPlane3D(0, 0, 0, 1, 1, 1, 0.001, true, true), plat::EAbort);
}

} // namespace
