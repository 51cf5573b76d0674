// Planes as images: a plane made from an image, and a plane's pixels, window
// and geometry written into an image, its attribute record and a series
// geometry record.

#include "pixstore/ImageGeometry.h"
#include "pixstore/TPixelPlane3D.h"
#include "pixstore/nImage.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "utilities/geometry/TGeomTransformationUtils.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Scientific form with six significant digits and at least four exponent
// digits: 0.9375 gives 9.37500E-0001.
std::string ExponentText(double v) {
  // NaN and infinity are answered first: their printed text has no E, and the split below relies
  // on finding one.
  if (std::isnan(v))
    return "NAN";
  if (std::isinf(v))
    return v < 0 ? "-INF" : "INF";
  std::string s = plat::Format("%.5E", v); // e.g. 9.37500E-01
  const size_t e = s.find('E');
  const std::string mantissa = s.substr(0, e + 2); // up to and with the sign
  std::string digits = s.substr(e + 2);
  // Zeros go in front until there are four digits: 01 becomes 0001 and 100 becomes 0100.
  while (digits.size() < 4)
    digits.insert(digits.begin(), '0');
  return mantissa + digits;
}

// NaN counts as fractional, whereas an infinity equals its own truncation and does not.
bool HasFraction(double v) { return std::isnan(v) || v != std::trunc(v); }

// Numbers joined by backslashes, each with `fractional` when it has a
// fractional part and without decimals otherwise.
std::string JoinNumbers(const double *v, int count, const char *fractional) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    if (i > 0)
      text += '\\';
    // The form is chosen for each number: with %7g, 0.5 is padded on the left to seven characters,
    // while 1 is written as a bare 1. Using %.0f avoids a cast to an integer type, which a large
    // value could overflow.
    text += HasFraction(v[i]) ? plat::Format(fractional, v[i]) : plat::Format("%.0f", v[i]);
  }
  return text;
}

} // namespace

// The default constructor runs first, so a null image leaves a default plane, and the destructor
// still runs when the colour check below throws.
TPixelPlane3D::TPixelPlane3D(const nImage *image) : TPixelPlane3D() {
  if (!image)
    return;
  if (image->isColour)
    throw plat::Exception("Creation of pixel plane from RGB data is not supported.");
  nx = image->width;
  ny = image->height;
  // The extremes are taken over from the image and marked valid; the pixels are not scanned here.
  cachedMax = image->imageMax;
  cachedMin = image->imageMin;
  maxValid = true;
  minValid = true;
  if (const ImagePar *p = image->GetImageParameters()) {
    pixelDims[0] = p->pixelSpacingRow;
    pixelDims[1] = p->pixelSpacingColumn;
    pixelDims[2] = p->sliceSpacing;
  }
  Allocate();
  const int n = GetNPixels();
  // The copy needs at least one full plane in the image: surplus pixels are ignored, and a shorter
  // buffer is not read at all.
  if (image->pixels && n > 0 && image->pixelCount >= n)
    std::memcpy(data.get(), image->pixels.get(), static_cast<size_t>(n) * sizeof(int16_t));
  // The plane is set to axial whatever the image's attributes say. Init comes last, once size,
  // spacing, pixels and orientation are in place.
  orientation = TGeomTransformation::eAxial;
  Init();
}

void TPixelPlane3D::FillNImageBuffer(nImage *image) const {
  if (!image)
    return;
  const int n = GetNPixels();
  // A buffer whose width, height and count already match is kept and overwritten in place.
  if (image->width != nx || image->height != ny || image->pixelCount != n)
    image->Deallocate();
  image->greenPixels.reset();
  image->bluePixels.reset();
  // Without its green and blue planes the image is grey, whatever its size.
  image->isColour = false;
  if (!image->pixels) {
    // Allocate takes no arguments, so the size fields must be set before it is called.
    image->width = nx;
    image->height = ny;
    image->pixelCount = n;
    image->Allocate();
  }
  if (data && n > 0)
    std::memcpy(image->pixels.get(), data.get(), static_cast<size_t>(n) * sizeof(int16_t));
}

TVectorD TPixelPlane3D::SpacingVector(const TMatrixD *m) const {
  // The fourth component is 0, so in a product with a 4 x 4 matrix a translation in the fourth
  // column adds nothing to the spacing. Without a matrix the plane's own spacings come back
  // unchanged.
  const double d[4] = {pixelDims[0], pixelDims[1], pixelDims[2], 0.0};
  TVectorD v(4, d, 2.220446049250313e-16);
  if (m)
    v.FastPreMult(*m);
  return v;
}

void TPixelPlane3D::FillNImageHeader(nImage *image, const TMatrixD *m) {
  if (!image)
    return;
  Trim();
  image->windowMax = attWin.windowMax;
  image->windowMin = attWin.windowMin;
  // The product is cut towards zero before it is narrowed to 16 bits, so 1234.9 is stored as 1234.
  image->imageMax = static_cast<int16_t>(static_cast<int>(attWin.windowMax * attWin.pixelScale));
  image->imageMin = static_cast<int16_t>(static_cast<int>(attWin.windowMin * attWin.pixelScale));
  image->pixelScale = attWin.pixelScale;
  image->windowLevel = image->defaultWindowLevel = attWin.level;
  image->windowWidth = image->defaultWindowWidth = attWin.width;
  image->rescalePending = false;

  // An image without an attribute record still gets the window and range fields above.
  ImagePar *par = image->GetImageParameters();
  if (!par)
    return;
  const TVectorD v = SpacingVector(m);
  par->pixelSpacingRow = static_cast<float>(v[0]);
  par->pixelSpacingColumn = static_cast<float>(v[1]);
  par->sliceSpacing = static_cast<float>(v[2]);
  par->sliceThickness = static_cast<float>(v[2]);
  par->spacingBetweenSlices = 0;
  // The text keeps the file's order: between rows first, then between columns.
  if (par->pixelSpacingText)
    par->pixelSpacingText = ExponentText(v[1]) + "\\" + ExponentText(v[0]);
  par->columns = static_cast<uint16_t>(nx);
  par->rows = static_cast<uint16_t>(ny);
  par->windowWidth = attWin.width;
  par->windowCenter = attWin.level;

  // The minor direction comes first, then the major one, the same pairing that FillImageGeometry
  // uses for its X and Y orientation fields.
  const double cosines[6] = {minorParallel[0], minorParallel[1], minorParallel[2],
                             majorParallel[0], majorParallel[1], majorParallel[2]};
  par->imageOrientationText = JoinNumbers(cosines, 6, "%7g");
  const double point[3] = {X0[0], X0[1], X0[2]};
  par->imagePositionText = JoinNumbers(point, 3, "%f");
}

void TPixelPlane3D::FillImageGeometry(ImageGeometry *geometry, const TMatrixD *m) {
  if (!geometry)
    return;
  Trim();
  geometry->ImOrient = TGeomTransformationUtils::EOrientationToImageOrient(orientation);
  geometry->isCor_A_P_slice_order = true;
  geometry->isAxial_H_F_slice_order = false;
  geometry->isSag_L_R_slice_order = true;
  geometry->needSliceReordering = false;
  geometry->uniformOrientation = true;
  // Both matrices are indexed from 1 to 4. The base matrix is copied from M, so M has to be filled
  // first; the copy is skipped when either is null.
  TNRConverter::TMatrixDBaseToNRFloatMatrix(matrix, geometry->M, 1, 1);
  if (geometry->M && geometry->baseM)
    for (int i = 1; i <= 4; ++i)
      for (int j = 1; j <= 4; ++j)
        geometry->baseM[i][j] = geometry->M[i][j];
  geometry->X_Xorient = static_cast<float>(minorParallel[0]);
  geometry->X_Yorient = static_cast<float>(minorParallel[1]);
  geometry->X_Zorient = static_cast<float>(minorParallel[2]);
  geometry->Y_Xorient = static_cast<float>(majorParallel[0]);
  geometry->Y_Yorient = static_cast<float>(majorParallel[1]);
  geometry->Y_Zorient = static_cast<float>(majorParallel[2]);
  // Given the same matrix, these are the spacings that FillNImageHeader writes into the attribute
  // record.
  const TVectorD v = SpacingVector(m);
  geometry->xdim = static_cast<float>(v[0]);
  geometry->ydim = static_cast<float>(v[1]);
  geometry->zdim = static_cast<float>(v[2]);
}
