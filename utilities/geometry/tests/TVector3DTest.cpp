/*
 * Covers vectors and triangles, plain ones and ones that carry a value and an id. Vectors hold
 * their numbers themselves, while triangles hold only the addresses of their vertices, so the
 * points must outlive the triangles. Normals are computed from these vertices when asked for, and
 * both their direction and their length are checked.
 */
#include "utilities/geometry/TVector3D.h"

#include <gtest/gtest.h>

namespace {

using V = TVector3D<double>;

// Compares exactly, but 0 and -0 count as equal, which matters for cross products.
void ExpectVec(const V &v, double x, double y, double z) {
  EXPECT_EQ(v.x, x);
  EXPECT_EQ(v.y, y);
  EXPECT_EQ(v.z, z);
}

TEST(TVector3D, GetStringFormatsFixedDecimals) {
  EXPECT_EQ(V(1, 2.5, -3).GetString(2), "(1.00, 2.50, -3.00)");
  EXPECT_EQ(V(0.125, 0, 1e3).GetString(0), "(0, 0, 1000)");
  const TValuedVector3D p(1, 2, 3, 4, 5);
  // Seen through the base type, the text holds x, y and z only, without value and id.
  const V &asBase = p;
  EXPECT_EQ(asBase.GetString(1), "(1.0, 2.0, 3.0)");
  // Each call gives its own text.
  const std::string a = V(1, 1, 1).GetString(1), b = V(2, 2, 2).GetString(1);
  EXPECT_EQ(a, "(1.0, 1.0, 1.0)");
  EXPECT_EQ(b, "(2.0, 2.0, 2.0)");
}

TEST(TValuedVector3D, EqualityIsStrictlyWithinOneHundredMillionth) {
  // Coordinates and value are compared with a tolerance, so 5e-9 passes and 2e-8 does not; a
  // different id makes the two unequal.
  const TValuedVector3D a(1, 2, 3, 0.5, 1);
  struct Case {
    TValuedVector3D other;
    bool equal;
  } cases[] = {
      {TValuedVector3D(1 + 5e-9, 2, 3, 0.5, 1), true},
      {TValuedVector3D(1, 2, 3 - 5e-9, 0.5 + 5e-9, 1), true},
      {TValuedVector3D(0.5 + 1e-8, 2, 3, 0.5, 1), false}, // value field
      {TValuedVector3D(1, 2, 3, 0.5, 2), false},
      {TValuedVector3D(1, 2 + 2e-8, 3, 0.5, 1), false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(a == c.other, c.equal) << c.other.GetString(10);
  // A difference of exactly 1e-8 is not "less than".
  const TValuedVector3D z0(0, 0, 0, 0, 1), z1(1e-8, 0, 0, 0, 1);
  // With 0 as the other operand the subtraction is free of rounding, so the difference is exactly
  // the limit.
  EXPECT_FALSE(z0 == z1);
}

TEST(TValuedVector3D, AccessAndCopy) {
  TValuedVector3D p(V(1, 2, 3), 7.5, 9);
  double x, y, z, v;
  int id;
  p.Get(x, y, z, v, id);
  EXPECT_EQ(x + y + z, 6);
  EXPECT_EQ(v, 7.5);
  EXPECT_EQ(id, 9);
  p.Set(4, 5, 6, 1.5, 3);
  // Copied before the value changes, so q must still hold 1.5 until it is assigned again.
  TValuedVector3D q = p;
  p.SetValue(2.5);
  ExpectVec(q, 4, 5, 6);
  EXPECT_EQ(q.GetValue(), 1.5);
  EXPECT_EQ(q.GetId(), 3);
  q = p;
  EXPECT_EQ(q.GetValue(), 2.5);
}

TEST(TTriangle, NormalIsSecondEdgeCrossFirst) {
  const V p0(0, 0, 0), p1(1, 0, 0), p2(0, 1, 0), far(2, 0, 0);
  TTriangle t(&p0, &p1, &p2);
  // (p2 - p0) x (p1 - p0) = (0, 1, 0) x (1, 0, 0) = (0, 0, -1). Swapping two vertices reverses the
  // sign.
  ExpectVec(t.GetNormal(), 0, 0, -1);
  t.Swap(1, 2);
  ExpectVec(t.GetNormal(), 0, 0, 1);
  EXPECT_EQ(t.GetVertex(1), &p2);
  const TTriangle line(&p0, &p1, &far);
  // Vertices on one line give a zero vector; the normal is not scaled to length 1, so nothing is
  // divided by zero.
  ExpectVec(line.GetNormal(), 0, 0, 0);
  // Length twice the area: a right triangle with legs 2 and 3.
  const V a(1, 1, 1), b(3, 1, 1), c(1, 4, 1);
  ExpectVec(TTriangle(&a, &b, &c).GetNormal(), 0, 0, -6);
}

TEST(TValuedTriangle, KeepsVertexPointersValueAndId) {
  const V p0(0, 0, 0), p1(1, 0, 0), p2(0, 1, 0);
  const TTriangle t(&p0, &p1, &p2);
  const TValuedTriangle v(t, 2.5, 4);
  EXPECT_EQ(v.GetVertex(0), &p0);
  EXPECT_EQ(v.GetVertex(2), &p2);
  EXPECT_EQ(v.GetValue(), 2.5);
  EXPECT_EQ(v.GetId(), 4);
  // Starts with the vertices reversed, which would give a normal of +1 in z, so the -1 after the
  // assignment shows that the vertex pointers were replaced too.
  TValuedTriangle w(&p2, &p1, &p0, 1.0, 1);
  w = v;
  EXPECT_EQ(w.GetVertex(0), &p0);
  EXPECT_EQ(w.GetId(), 4);
  ExpectVec(w.GetNormal(), 0, 0, -1);
}

} // namespace
