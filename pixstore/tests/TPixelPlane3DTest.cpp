/*
 * Checks a pixel plane placed in 3D space: the matrix that maps column and row to a point, the
 * pixel buffer, and how both behave under transformation, copying and resizing. Tests start from
 * ShiftedPlane or a plane built in place, and Fill gives the pixels values that reveal their
 * origin. The matrix is derived from origin, directions and pixel sizes by Init, so setters that
 * change a direction need an Init before GetPixel follows. The buffer is linear with the column
 * running fastest, and several expectations depend on that order. Error cases compare the text
 * that Message catches.
 */
#include "pixstore/TPixelPlane3D.h"

#include "pixstore/tests/TestSupport.h"
#include "platform/rtl/Exception.h"
#include "utilities/geometry/TGeomTransformationUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

// Compares homogeneous vectors: the fourth element is 1 for points and 0 for directions, so a
// translation moves the former and leaves the latter alone.
void ExpectVector(const TVectorD &v, double x, double y, double z, double w, double tol = 1e-12) {
  EXPECT_NEAR(v[0], x, tol);
  EXPECT_NEAR(v[1], y, tol);
  EXPECT_NEAR(v[2], z, tol);
  EXPECT_NEAR(v[3], w, tol);
}

// Leaves out the fourth element, which is not part of the spatial length.
double Length(const TVectorD &v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// X0 (10, 20, 30), minor x, major y, 4 x 3 pixels of 2 x 3 x 1 mm.
TPixelPlane3D ShiftedPlane(bool init = true) {
  return TPixelPlane3D(0, 0, 1, 10, 20, 30, 1, 0, 0, 0, 1, 0, 4, 3, 2, 3, 1, 0.001, true, init);
}

// The value encodes the position, so 203 can only come from row 2, column 3. The limits are read
// from the plane, so it fits whatever dimensions were set.
void Fill(TPixelPlane3D &p) {
  for (int r = 0; r < p.GetPlaneDimension(1); ++r)
    for (int c = 0; c < p.GetPlaneDimension(0); ++c)
      p.SetPixelValue(c, r, static_cast<short>(r * 100 + c));
}

} // namespace

TEST(TPixelPlane3D, DefaultPlane) {
  TPixelPlane3D p;
  EXPECT_EQ(p.GetNPixels(), 1);
  EXPECT_EQ(p.GetPixelValue(0, 0), 0);
  EXPECT_TRUE(p.GetMatrix().IsUnitMatrix());
  ExpectVector(p.GetPixel(0, 0), 0, 0, 0, 1);
  EXPECT_EQ(p.GetOrientation(), TGeomTransformation::eAxial);
  EXPECT_EQ(p.GetString(3), "TPlane3D");
}

TEST(TPixelPlane3D, InitMapsPixelsToSpace) {
  TPixelPlane3D p = ShiftedPlane();
  // 10 + 1 * 2 = 12 and 20 + 1 * 3 = 23. Fractional positions work as well: column 0.5 gives 10 +
  // 0.5 * 2 = 11.
  ExpectVector(p.GetPixel(1, 1), 12, 23, 30, 1);
  ExpectVector(p.GetPixel(0.5, 2), 11, 26, 30, 1);
  TMatrixD inv = p.GetInverseMatrix();
  EXPECT_NEAR(inv(0, 0), 0.5, 1e-12);
  // The inverse first removes the origin and then divides by the pixel size, so the y offset is
  // -20 / 3.
  EXPECT_NEAR(inv(1, 3), -20.0 / 3.0, 1e-12);
  // D is minus the product of the normal and X0: -(1 * 30).
  EXPECT_NEAR(p.GetD(), -30, 1e-12);

  TPixelPlane3D lazy = ShiftedPlane(false);
  // Without Init the matrix is all zero, so even the fourth element comes out as 0 and the result
  // is not a valid point.
  ExpectVector(lazy.GetPixel(1, 1), 0, 0, 0, 0);
  lazy.Init();
  ExpectVector(lazy.GetPixel(1, 1), 12, 23, 30, 1);

  const double n[4] = {0, 0, 1, 0}, x0[4] = {1, 2, 3, 1}, minor[4] = {0, 1, 0, 0}, major[4] = {1, 0, 0, 0};
  // Minor runs along y and major along x, with steps of 1, so column 2 and row 5 give (1 + 5, 2 +
  // 2, 3).
  TPixelPlane3D fromArrays(n, x0, minor, major, 0.001, true, true);
  ExpectVector(fromArrays.GetPixel(2, 5), 6, 4, 3, 1);
}

TEST(TPixelPlane3D, PixelAccessAndBounds) {
  TPixelPlane3D p = ShiftedPlane();
  // Column and row are checked separately: (4, 0) would still be index 4 of the 12 values, yet it
  // is refused. Writes throw, while reads return 0.
  for (auto [c, r] : {std::pair{4, 0}, std::pair{-1, 0}, std::pair{0, 3}}) {
    EXPECT_EQ(Message([&] { p.SetPixelValue(c, r, 1); }), "TPixelPlane3D out of bounds.");
    // The non-const operator hands out a reference and has to throw; the const one can return 0.
    EXPECT_EQ(Message([&] { p(c, r) = 1; }), "TPixelPlane3D::operator(): Index out of bounds.");
    EXPECT_EQ(p.GetPixelValue(c, r), 0);
    EXPECT_EQ(static_cast<const TPixelPlane3D &>(p)(c, r), 0);
  }
  p(3, 2) = -5;
  EXPECT_EQ(p.GetData()[3 + 2 * 4], -5);
  EXPECT_EQ(p.GetPixelValue(3, 2), -5);
  EXPECT_EQ(Message([&] { p.GetPixelDimension(3); }), "Non-existent pixel dimension.");
  EXPECT_EQ(Message([&] { p.GetPlaneDimension(2); }), "Non-existent plane dimension.");
  EXPECT_EQ(p.GetPixelDimension(1), 3);
  EXPECT_EQ(p.GetPlaneDimensions()[0], 4);
}

TEST(TPixelPlane3D, CachedExtremes) {
  TPixelPlane3D p = ShiftedPlane();
  p.SetPixelValue(1, 1, -300);
  EXPECT_EQ(p.GetMax(true), 0);
  EXPECT_EQ(p.GetMin(true), -300);
  p.SetPixelValue(2, 2, 900);
  p.SetPixelValue(1, 1, 0);
  EXPECT_EQ(p.GetMax(false), 0); // stale until asked to recompute
  EXPECT_EQ(p.GetMax(true), 900);
  // Each extreme has its own cache: recomputing the maximum has not refreshed the minimum.
  EXPECT_EQ(p.GetMin(false), -300);
  EXPECT_EQ(p.GetMin(true), 0);
}

TEST(TPixelPlane3D, TransformationsComposeInOrder) {
  TMatrixD shift = TGeomTransformationUtils::GetTranslationMatrix(5, 0, 0);
  TMatrixD turn = TGeomTransformationUtils::GetRotationMatrix(2, M_PI / 2); // about z
  TGeomTransformation t1(&shift, nullptr, nullptr, nullptr, false, 0.001);
  TGeomTransformation t2(nullptr, &turn, nullptr, nullptr, false, 0.001);

  TPixelPlane3D once = ShiftedPlane(), stepwise = ShiftedPlane();
  // One call with both must equal two single calls. The reverse order would give a different
  // point: turning first gives (-20, 10, 30), and the shift then leads to (-15, 10, 30).
  once.AddTransformations(t1, t2);
  stepwise.AddTransformation(t1);
  stepwise.AddTransformation(t2);
  ASSERT_EQ(once.GetTransformationCount(), 2);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      EXPECT_NEAR(once.GetMatrix()(i, j), stepwise.GetMatrix()(i, j), 1e-12);
  // Shift first, then the quarter turn: (15, 20, 30) goes to (-20, 15, 30).
  ExpectVector(once.GetPixel(0, 0), -20, 15, 30, 1);
  ExpectVector(once.GetMinorParallel(), 0, 1, 0, 0);
  EXPECT_EQ(once.GetTransformation(0).GetTranslation()(0, 3), 5);
  EXPECT_NEAR(once.GetTransformation(1).GetRotation()(1, 0), 1, 1e-12);
  // An index outside the record yields a unit transformation instead of an error.
  EXPECT_TRUE(once.GetTransformation(5).IsUnitTransformation());
  EXPECT_TRUE(once.GetTransformation(-1).IsUnitTransformation());

  once.SetTransformation(t1); // replaces the record, keeps the geometry
  EXPECT_EQ(once.GetTransformationCount(), 1);
  // t1 is applied on top of the current position, so x goes from -20 to -15.
  ExpectVector(once.GetPixel(0, 0), -15, 15, 30, 1);
}

TEST(TPixelPlane3D, ScalingKeepsUnitDirections) {
  TPixelPlane3D p = ShiftedPlane();
  TMatrixD scale = TGeomTransformationUtils::GetScaleMatrix(2, 2, 2);
  // Scaling acts about the origin of space, so X0 doubles too. The directions are brought back to
  // length 1, and a bare matrix adds no transformation record.
  p *= scale;
  EXPECT_NEAR(Length(p.GetMinorParallel()), 1, 1e-12);
  EXPECT_NEAR(Length(p.GetMajorParallel()), 1, 1e-12);
  EXPECT_NEAR(Length(p.GetN()), 1, 1e-12);
  ExpectVector(p.GetX0(), 20, 40, 60, 1);
  // The step along a row is now 2 * 2 = 4, so 20 becomes 24.
  ExpectVector(p.GetPixel(1, 0), 24, 40, 60, 1); // the matrix carries the scale
  EXPECT_EQ(p.GetTransformationCount(), 0);
  TPixelPlane3D q = scale * ShiftedPlane();
  ExpectVector(q.GetX0(), 20, 40, 60, 1);
}

TEST(TPixelPlane3D, CopyAndAssignment) {
  TPixelPlane3D src = ShiftedPlane();
  Fill(src);
  src.SetOrientation(TGeomTransformation::eSagittal);
  src.attWin.level = 77;
  TMatrixD shift = TGeomTransformationUtils::GetTranslationMatrix(1, 1, 1);
  TGeomTransformation t(&shift, nullptr, nullptr, nullptr, false, 0.001);
  src.AddTransformation(t);

  // The copy constructor takes geometry, window settings and transformation record, but starts
  // with zero pixels and the axial orientation. Assignment below carries pixels and orientation
  // over as well.
  TPixelPlane3D copy(src);
  EXPECT_EQ(copy.GetOrientation(), TGeomTransformation::eAxial);
  EXPECT_EQ(copy.GetPixelValue(3, 2), 0);
  EXPECT_EQ(copy.attWin.level, 77);
  EXPECT_EQ(copy.GetTransformationCount(), 1);
  ExpectVector(copy.GetPixel(1, 1), 13, 24, 31, 1);

  // The target starts with 16 pixels in another shape, so assignment has to replace both
  // dimensions and buffer.
  TPixelPlane3D assigned(0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 2, 8, 1, 1, 1, 0.001, true, true);
  assigned = src;
  EXPECT_EQ(assigned.GetOrientation(), TGeomTransformation::eSagittal);
  EXPECT_EQ(assigned.GetPixelValue(3, 2), 203);
  EXPECT_EQ(assigned.GetPlaneDimension(0), 4);
  ExpectVector(assigned.GetPixel(1, 1), 13, 24, 31, 1);

  // Both planes have 16 pixels, 4 x 4 against 2 x 8, so an equal pixel count must not be taken for
  // an equal shape.
  TPixelPlane3D sixteen(0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 4, 4, 1, 1, 1, 0.001, true, true);
  Fill(sixteen);
  TPixelPlane3D narrow(0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 2, 8, 1, 1, 1, 0.001, true, true);
  narrow = sixteen;
  EXPECT_EQ(narrow.GetPlaneDimension(0), 4);
  EXPECT_EQ(narrow.GetPlaneDimension(1), 4);
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(narrow.GetData()[i], sixteen.GetData()[i]);

  // The reference makes this a self-assignment, which must not release the buffer before reading
  // from it.
  TPixelPlane3D &self = sixteen;
  sixteen = self;
  EXPECT_EQ(sixteen.GetPixelValue(3, 3), 303);
}

TEST(TPixelPlane3D, ResizeKeepsValuesInBufferOrder) {
  TPixelPlane3D p(0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 2, 8, 1, 1, 1, 0.001, true, true);
  Fill(p);
  // The buffer starts 0, 1, 100, 101, so index 2, formerly the start of row 1, is now column 2 of
  // row 0.
  p.SetPlaneDimensions(4, 4);
  EXPECT_EQ(p.GetPixelValue(0, 0), 0);
  EXPECT_EQ(p.GetPixelValue(2, 0), 100); // old (0, 1)
  EXPECT_EQ(p.GetPixelValue(3, 3), 701);
  // One argument sets both dimensions, giving 25 pixels. Index 15 with its 701 moves from (3, 3)
  // to (0, 3).
  p.SetPlaneDimension(5); // the new part is zero
  EXPECT_EQ(p.GetPixelValue(0, 3), 701);
  for (int i = 16; i < 25; ++i)
    EXPECT_EQ(p.GetData()[i], 0) << i;
  // A failed resize must leave the old dimensions and values in place.
  EXPECT_EQ(Message([&] { p.SetPlaneDimensions(-1, 4); }),
            "Out of program memory. The plane may not be resized.");
  EXPECT_EQ(p.GetNPixels(), 25);
  EXPECT_EQ(p.GetPixelValue(0, 3), 701);
}

TEST(TPixelPlane3D, CheckerDimensions) {
  TPixelPlane3D p(0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 256, 256, 1, 1, 1, 0.001, true, true);
  int w = 0, h = 0;
  p.GetCheckerDimensions(w, h);
  EXPECT_EQ(w, 256);
  p.attWin.checkerCount = 4;
  p.GetCheckerDimensions(w, h);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 64);
  // A count of 0 gives the full plane instead of a division by zero.
  p.attWin.checkerCount = 0;
  p.GetCheckerDimensions(w, h);
  EXPECT_EQ(w, 256);
}

TEST(TPixelPlane3D, ReferencePixels) {
  TPixelPlane3D p = ShiftedPlane();
  Fill(p);
  TVectorD pts[6];
  const double coords[6][3] = {{0, 0, 5}, {1, 0, 5}, {2, 0, 5}, {0, 2, 5}, {1, 2, 5}, {2, 2, 5}};
  for (int i = 0; i < 6; ++i) {
    const double v[4] = {coords[i][0], coords[i][1], coords[i][2], 1};
    // The vector needs its four elements before SetElements can fill them.
    pts[i].ResizeTo(4);
    pts[i].SetElements(v);
  }
  // The dimensions say how many points are read: 2 are too few for a plane, the first 3 share y =
  // 0 and form a line, and 3 x 2 uses all six.
  const int two[2] = {2, 1}, line[2] = {3, 1}, grid[2] = {3, 2};
  EXPECT_EQ(Message([&] { p.SetPixels(pts, two, 0); }),
            "TPixelPlane3D::SetPixels(): To few reference pixels: 2");
  EXPECT_EQ(Message([&] { p.SetPixels(pts, line, 0); }),
            "TPixelPlane3D::SetPixels(): All pixels are on a line. No normal vector could be created.");
  EXPECT_EQ(Message([&] { p.SetPixels(pts, grid, 6); }),
            "TPixelPlane3D::SetPixels(): Reference pixel index is out of bounds: 6 / 5");
  // Failures leave the plane as it was.
  ExpectVector(p.GetN(), 0, 0, 1, 0);
  ExpectVector(p.GetX0(), 10, 20, 30, 1);
  EXPECT_EQ(p.GetPlaneDimension(0), 4);
  EXPECT_TRUE(p.GetPixels().empty());

  // Point 4, (1, 2, 5), becomes the origin X0.
  p.SetPixels(pts, grid, 4);
  ASSERT_EQ(p.GetPixels().size(), 6u);
  EXPECT_EQ(p.GetNPixels(), 6);
  // Index 2 + 1 * 3 = 5 still holds what Fill put at column 1, row 1 of the 4-wide plane.
  EXPECT_EQ(p.GetPixelValue(2, 1), 101); // the buffer follows the new dimensions
  ExpectVector(p.GetX0(), 1, 2, 5, 1);
  // Only the axis of the normal is checked, so either sign passes.
  EXPECT_NEAR(std::fabs(p.GetN()[2]), 1, 1e-12);
  EXPECT_NEAR(p.GetN()[0], 0, 1e-12);

  TMatrixD shift = TGeomTransformationUtils::GetTranslationMatrix(0, 0, 10);
  p *= shift;
  ExpectVector(*p.GetPixels()[5], 2, 2, 15, 1);
  TPixelPlane3D copy(p);
  ExpectVector(*copy.GetPixels()[5], 2, 2, 15, 1);
  // The copy holds its own points, so deleting those of p cannot affect it.
  EXPECT_NE(copy.GetPixels()[5].get(), p.GetPixels()[5].get());
  p.DeletePixels();
  EXPECT_TRUE(p.GetPixels().empty());
}

TEST(TPixelPlane3D, ParallelSetters) {
  TPixelPlane3D p = ShiftedPlane();
  p.SetMajorParallel(0, 3, 4); // normalised: the plane was built with normalize
  ExpectVector(p.GetMajorParallel(), 0, 0.6, 0.8, 0);
  ExpectVector(p.GetPixel(0, 1), 10, 23, 30, 1); // the matrix waits for Init
  p.Init();
  // The pixel height of 3 along (0, 0.6, 0.8) gives 20 + 1.8 and 30 + 2.4.
  ExpectVector(p.GetPixel(0, 1), 10, 21.8, 32.4, 1);
  TVectorD v(4);
  v[0] = 2;
  p.SetMinorParallel(v);
  ExpectVector(p.GetMinorParallel(), 1, 0, 0, 0);
}
