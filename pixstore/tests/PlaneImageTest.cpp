/*
 * Checks the traffic between TPixelPlane3D and nImage in both directions: a plane built from an
 * image, then a plane writing its pixels, header values, window and geometry back. Image and Plane
 * build small inputs whose values can be worked out by hand. A plane is filled or oriented first
 * and then handed to one of the Fill methods, after which the fields of the target are compared.
 * The header texts are compared exactly, so a change in number formatting fails here.
 */
#include "pixstore/ImageGeometry.h"
#include "pixstore/TPixelPlane3D.h"
#include "pixstore/nImage.h"

#include "platform/rtl/Exception.h"
#include "utilities/math/MathUtils.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The values run from -500 to 499 and repeat every 1000 pixels, so a pixel's value follows from
// its index: index 25617 holds 617 - 500 = 117.
std::unique_ptr<nImage> Image(int w, int h) {
  auto im = std::make_unique<nImage>(nullptr, "x.dcm");
  im->width = w;
  im->height = h;
  im->pixelCount = w * h;
  im->Allocate();
  for (int i = 0; i < im->pixelCount; ++i)
    im->pixels[i] = static_cast<int16_t>(i % 1000 - 500);
  return im;
}

// Three columns by two rows, 0.9375 by 1 in size, with the origin on the x axis at x0x. The first
// direction starts with 1 and the second with 0; only their y and z parts vary.
TPixelPlane3D Plane(double minorY, double minorZ, double majorY, double majorZ, double x0x = 0) {
  // normalize false keeps the given cosines exactly as written
  return TPixelPlane3D(0, 0, 1, x0x, 0, 0, 1, minorY, minorZ, 0, majorY, majorZ, 3, 2, 0.9375, 1, 5, 0.001,
                       false, true);
}

} // namespace

TEST(PlaneImage, PlaneFromImage) {
  auto im = Image(256, 192);
  im->imageMax = 499;
  im->imageMin = -500;
  im->GetImageParameters()->pixelSpacingRow = 0.9f;
  im->GetImageParameters()->pixelSpacingColumn = 0.9f;
  im->GetImageParameters()->sliceSpacing = 5;
  im->GetImageParameters()->imagePositionText = "100\\100\\100"; // not read
  TPixelPlane3D p(im.get());
  EXPECT_EQ(p.GetPlaneDimension(0), 256);
  EXPECT_EQ(p.GetPlaneDimension(1), 192);
  EXPECT_EQ(p.GetPixelValue(17, 100), im->pixels[17 + 100 * 256]);
  EXPECT_EQ(p.GetPixelValue(255, 191), im->pixels[256 * 192 - 1]);
  EXPECT_EQ(p.GetMax(false), 499);
  EXPECT_EQ(p.GetMin(false), -500);
  // 10 * 0.9 = 9 and 20 * 0.9 = 18, so the origin is 0 and not the 100 of the position text. The
  // tolerance is needed because 0.9f is not exactly 0.9.
  const TVectorD v = p.GetPixel(10, 20);
  EXPECT_NEAR(v[0], 9, 1e-5);
  EXPECT_NEAR(v[1], 18, 1e-5);
  EXPECT_EQ(v[2], 0);
  EXPECT_EQ(v[3], 1);
  EXPECT_EQ(p.GetPixelDimension(0), static_cast<double>(0.9f));
  EXPECT_EQ(p.GetMatrix()(2, 2), 5);

  im->isColour = true;
  try {
    TPixelPlane3D colour(im.get());
    FAIL() << "no error";
  } catch (const plat::Exception &e) {
    EXPECT_EQ(e.Message(), "Creation of pixel plane from RGB data is not supported.");
  }
}

TEST(PlaneImage, FillBufferReplacesOrReusesPlanes) {
  TPixelPlane3D p = Plane(0, 0, 1, 0);
  for (int i = 0; i < 6; ++i)
    p.GetData()[i] = static_cast<int16_t>(10 * i);

  auto other = Image(4, 4);
  other->isColour = true;
  // Allocation is repeated once the flag is set; the null checks below prove something only if
  // colour planes existed before.
  other->Allocate();
  p.FillNImageBuffer(other.get());
  EXPECT_EQ(other->width, 3);
  EXPECT_EQ(other->height, 2);
  EXPECT_EQ(other->pixelCount, 6);
  EXPECT_EQ(other->pixels[5], 50);
  EXPECT_EQ(other->greenPixels, nullptr);
  EXPECT_EQ(other->bluePixels, nullptr);
  EXPECT_FALSE(other->isColour);

  auto same = Image(3, 2);
  same->isColour = true;
  same->Allocate();
  // Both sides hold 6 pixels, so the buffer has to be kept; its address is noted first to prove
  // it.
  const int16_t *before = same->pixels.get();
  p.FillNImageBuffer(same.get());
  EXPECT_EQ(same->pixels.get(), before);
  EXPECT_EQ(same->pixels[4], 40);
  EXPECT_EQ(same->greenPixels, nullptr);
  EXPECT_FALSE(same->isColour); // no longer marked colour without its planes

  p.FillNImageBuffer(nullptr);
}

TEST(PlaneImage, HeaderTexts) {
  TPixelPlane3D axial = Plane(0, 0, 1, 0);
  auto im = Image(3, 2);
  ImagePar &par = *im->GetImageParameters();
  axial.FillNImageHeader(im.get(), nullptr);
  EXPECT_EQ(*par.imageOrientationText, "1\\0\\0\\0\\1\\0");
  EXPECT_EQ(*par.imagePositionText, "0\\0\\0");
  EXPECT_FALSE(par.pixelSpacingText.has_value()); // not created when absent
  EXPECT_EQ(par.pixelSpacingRow, 0.9375f);
  EXPECT_EQ(par.sliceThickness, 5);
  EXPECT_EQ(par.columns, 3);
  EXPECT_EQ(par.rows, 2);

  TPixelPlane3D oblique = TPixelPlane3D(0, 0, 1, -120.5, 30, 12, 1, 0, 0, 0, 0.7071, -0.7071, 3, 2, 0.9375, 1,
                                        5, 0.001, false, true);
  par.pixelSpacingText = "1\\1";
  // With the text removed, the fill has to create it, unlike the spacing text, which is written
  // only where one exists.
  par.imagePositionText.reset();
  oblique.FillNImageHeader(im.get(), nullptr);
  EXPECT_EQ(*par.imageOrientationText, "1\\0\\0\\0\\ 0.7071\\-0.7071");
  EXPECT_EQ(*par.imagePositionText, "-120.500000\\30\\12");
  // The text in the file's order: down a column first, then along a row.
  EXPECT_EQ(*par.pixelSpacingText, "1.00000E+0000\\9.37500E-0001");

  TMatrixD twice(4, 4);
  twice.UnitMatrix();
  twice(0, 0) = 2;
  // The factors 2 and -0.001 give 0.9375 * 2 = 1.875 along a row and 1 * -0.001 down a column,
  // with the sign kept.
  twice(1, 1) = -0.001;
  oblique.FillNImageHeader(im.get(), &twice);
  EXPECT_EQ(*par.pixelSpacingText, "-1.00000E-0003\\1.87500E+0000");
  EXPECT_EQ(par.pixelSpacingRow, 1.875f);
  EXPECT_EQ(par.spacingBetweenSlices, 0);
  EXPECT_EQ(*par.imagePositionText, "-120.500000\\30\\12"); // m is not applied to the point
}

TEST(PlaneImage, HeaderWindowValues) {
  TPixelPlane3D p = Plane(0, 0, 1, 0);
  p.attWin = TAttWin(100, 51, 0.5f, 1.0f, false, false, 1);
  auto im = Image(3, 2);
  im->rescalePending = true;
  p.FillNImageHeader(im.get(), nullptr);
  // Half of the odd width 51 counts as 25, giving 100 + 25 and 100 - 25. The image limits are
  // these two times the scale 0.5.
  EXPECT_EQ(im->windowMax, 125);
  EXPECT_EQ(im->windowMin, 75);
  EXPECT_EQ(im->imageMax, 62); // 62.5 truncated
  EXPECT_EQ(im->imageMin, 37);
  EXPECT_EQ(im->pixelScale, 0.5f);
  EXPECT_EQ(im->windowLevel, 100);
  EXPECT_EQ(im->defaultWindowLevel, 100);
  EXPECT_EQ(im->windowWidth, 51);
  EXPECT_EQ(im->defaultWindowWidth, 51);
  EXPECT_FALSE(im->rescalePending);
  EXPECT_EQ(im->GetImageParameters()->windowCenter, 100);
  EXPECT_EQ(im->GetImageParameters()->windowWidth, 51);
}

TEST(PlaneImage, GeometryRecord) {
  TPixelPlane3D p = Plane(0, 0, 0.7071, -0.7071, 7);
  p.SetOrientation(TGeomTransformation::eCoronal);
  ImageGeometry g;
  // The record's matrices use indices 1 to 4 and belong to the caller, hence the + 1 below and the
  // release with the same bounds at the end.
  g.M = MathUtils::GetMatrix(1, 4, 1, 4);
  g.baseM = MathUtils::GetMatrix(1, 4, 1, 4);
  p.FillImageGeometry(&g, nullptr);
  EXPECT_EQ(g.ImOrient, ioCoronal);
  EXPECT_TRUE(g.isCor_A_P_slice_order);
  EXPECT_FALSE(g.isAxial_H_F_slice_order);
  EXPECT_TRUE(g.isSag_L_R_slice_order);
  EXPECT_FALSE(g.needSliceReordering);
  EXPECT_TRUE(g.uniformOrientation);
  EXPECT_EQ(g.xdim, 0.9375f);
  EXPECT_EQ(g.ydim, 1.0f);
  EXPECT_EQ(g.zdim, 5.0f);
  EXPECT_EQ(g.X_Xorient, 1.0f);
  EXPECT_EQ(g.Y_Yorient, 0.7071f);
  EXPECT_EQ(g.Y_Zorient, -0.7071f);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      EXPECT_EQ(g.M[i + 1][j + 1], static_cast<float>(p.GetMatrix()(i, j)));
      EXPECT_EQ(g.baseM[i + 1][j + 1], g.M[i + 1][j + 1]);
    }
  EXPECT_EQ(g.M[1][4], 7.0f);

  p.SetOrientation(TGeomTransformation::eSagittal);
  TMatrixD half(4, 4);
  half.UnitMatrix();
  // The third diagonal factor scales the slice distance: 5 * 0.5 = 2.5.
  half(2, 2) = 0.5;
  p.FillImageGeometry(&g, &half);
  EXPECT_EQ(g.ImOrient, ioSagittal);
  EXPECT_EQ(g.zdim, 2.5f);
  p.FillImageGeometry(nullptr, nullptr);
  MathUtils::FreeMatrix(g.M, 1, 4, 1, 4);
  MathUtils::FreeMatrix(g.baseM, 1, 4, 1, 4);
}
