/*
 * Builds 4x4 matrices from angles, scales and shifts, reads those values back out of matrices, and
 * saves or loads a whole transformation as text. The rotation builders go through the single-axis
 * GetRotationMatrix, and GetRotationParams solves the same products for their angles, so a change
 * of sign or order in one must be matched in the other. The functions keep no state between calls.
 * Writer and reader share a layout fixed by line position.
 */
#include "utilities/geometry/TGeomTransformationUtils.h"

#include "platform/rtl/SysUtils.h"
#include "utilities/StringEdit.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kHalfPi = kPi / 2;

TMatrixD Unit() {
  TMatrixD m(4, 4);
  m.UnitMatrix();
  return m;
}

// Rounding can push a matrix element slightly past 1, such as 1.0000000002, where std::asin would
// return NaN; such values are clamped to a quarter turn.
double AsinC(double v) {
  if (v < -1.0)
    return -kHalfPi;
  if (v > 1.0)
    return kHalfPi;
  return std::asin(v);
}

// Settles x == 0 by hand so that the sign of a zero does not matter: std::atan2(0.0, -0.0) is pi,
// while this gives 0. Negated matrix elements passed in can well be -0.0.
double Atan2G(double y, double x) {
  if (x == 0.0) {
    if (y == 0.0)
      return 0.0;
    return y > 0.0 ? kHalfPi : -kHalfPi;
  }
  return std::atan2(y, x);
}

// The product R(a) * R(b) * R(c), formed left to right.
TMatrixD Product3(int axisA, double a, int axisB, double b, int axisC, double c) {
  TMatrixD m = TGeomTransformationUtils::GetRotationMatrix(axisA, a);
  m *= TGeomTransformationUtils::GetRotationMatrix(axisB, b);
  m *= TGeomTransformationUtils::GetRotationMatrix(axisC, c);
  return m;
}

// Numbers of the file: 15 significant digits, trailing zeros dropped, and a
// negative zero written as 0.
std::string Number(double v) { return plat::FloatToStr(v == 0.0 ? 0.0 : v); }

std::string Row(const TMatrixD &m, int row) {
  std::string s;
  for (int c = 0; c < 4; ++c) {
    if (c)
      s += ';';
    s += Number(m(row, c));
  }
  return s;
}

// Cuts the text before the first ';' off `rest`; without a ';' the part is
// empty (and fails to convert), so short rows are refused.
std::string Cut(std::string &rest) {
  const size_t p = rest.find(';');
  if (p == std::string::npos)
    return std::string();
  std::string part = rest.substr(0, p);
  rest.erase(0, p + 1);
  return part;
}

// The first three values need a ';' after them; whatever follows the third one, further separators
// included, goes to the last conversion.
void ReadRow(const std::string &line, TMatrixD &m, int row) {
  std::string rest = line;
  for (int c = 0; c < 3; ++c)
    m(row, c) = plat::StrToFloat(Cut(rest));
  m(row, 3) = plat::StrToFloat(rest);
}

void ReadMatrix(const StringEdit &lines, int first, TMatrixD &m) {
  for (int r = 0; r < 4; ++r)
    ReadRow(lines.getLine(first + r), m, r);
}

} // namespace

// i < j are the two axes that turn. For x and z they are in cyclic order and the minus sign
// belongs at (i, j); for y the cyclic order is z, x, so the sign swaps sides. About z by 90
// degrees, m(0, 1) = -1 and m(1, 0) = 1, which takes x to y.
TMatrixD TGeomTransformationUtils::GetRotationMatrix(int axis, double angle) {
  TMatrixD m = Unit();
  const int p = (axis + 1) % 3, q = (axis + 2) % 3;
  const int i = std::min(p, q), j = std::max(p, q);
  const double c = std::cos(angle);
  m(i, i) = c;
  m(j, j) = c;
  double s = std::sin(angle);
  if (axis != 1)
    s = -s;
  m(i, j) = s;
  m(j, i) = -s;
  return m;
}

TMatrixD TGeomTransformationUtils::GetRotationMatrix(int axis1, double angle1, int axis2, double angle2,
                                                     int axis3, double angle3) {
  return Product3(axis3, angle3, axis2, angle2, axis1, angle1);
}

TMatrixD TGeomTransformationUtils::GetRotationMatrix(double ax, double ay, double az) {
  return Product3(1, ay, 0, ax, 2, az);
}

// Elements 0, 1 and 2 are the x, y and z angles whatever the order; the order only decides the
// sequence of the factors. The argument is taken by value because ToRadians changes it.
TMatrixD TGeomTransformationUtils::GetRotationMatrix(TEulerAngles angles) {
  angles.ToRadians();
  switch (angles.GetOrder()) {
  case TEulerAngles::eYXZ:
    return Product3(1, angles[1], 0, angles[0], 2, angles[2]);
  case TEulerAngles::eZXY:
    return Product3(2, angles[2], 0, angles[0], 1, angles[1]);
  case TEulerAngles::eXZY:
    return Product3(0, angles[0], 2, angles[2], 1, angles[1]);
  }
  return TMatrixD(4, 4);
}

// Coronal takes z to y and y to -z. Sagittal does that turn first and then 90 degrees about z, so
// x goes to y and z to -x. TGeomTransformation::GetOrientation recognises both when they are the
// rotation of a transformation that is not inverse.
TMatrixD TGeomTransformationUtils::GetRotationMatrix(TGeomTransformation::EOrientation orientation) {
  switch (orientation) {
  case TGeomTransformation::eCoronal:
    return GetRotationMatrix(0, -kHalfPi);
  case TGeomTransformation::eSagittal: {
    TMatrixD m = GetRotationMatrix(2, kHalfPi);
    m *= GetRotationMatrix(0, -kHalfPi);
    return m;
  }
  default:
    return Unit();
  }
}

// In each product one element is plus or minus the sine of the middle angle, and the outer angles
// come from pairs that share its cosine, which cancels in the quotient. For eYXZ, m(1, 2) =
// -sin(ax), so -0.5 there gives ax = 0.5236, or 30 degrees. With the middle angle at 90 degrees
// the pairs vanish, and exact zeros give 0 for both outer angles. An unknown order is treated as
// eYXZ.
void TGeomTransformationUtils::GetRotationParams(const TMatrixD &m, double &ax, double &ay, double &az,
                                                 TEulerAngles::EOrder order) {
  switch (order) {
  case TEulerAngles::eZXY:
    ax = AsinC(m(2, 1));
    ay = Atan2G(-m(2, 0), m(2, 2));
    az = Atan2G(-m(0, 1), m(1, 1));
    break;
  case TEulerAngles::eXZY:
    ax = Atan2G(m(2, 1), m(1, 1));
    ay = Atan2G(m(0, 2), m(0, 0));
    az = AsinC(-m(0, 1));
    break;
  default:
    ax = AsinC(-m(1, 2));
    ay = Atan2G(m(0, 2), m(2, 2));
    az = Atan2G(m(1, 0), m(1, 1));
    break;
  }
}

void TGeomTransformationUtils::GetRotationParams(const TMatrixD &m, TEulerAngles &angles,
                                                 TEulerAngles::EOrder order) {
  GetRotationParams(m, angles[0], angles[1], angles[2], order);
  angles.SetOrder(order);
}

void TGeomTransformationUtils::GetRotationParams(const TGeomTransformation &t, double &ax, double &ay,
                                                 double &az, TEulerAngles::EOrder order) {
  GetRotationParams(t.GetRotation(), ax, ay, az, order);
}

// For a pure rotation the inverse is the transpose, so c01 equals m(1, 0). The elements are read
// from the row-major array with the column count as the stride.
void TGeomTransformationUtils::GetRotationCosines(const TMatrixD &m, double &c00, double &c01, double &c02,
                                                  double &c10, double &c11, double &c12, double &c20,
                                                  double &c21, double &c22) {
  TMatrixD inv(m);
  inv.Invert();
  const double *a = inv.GetMatrixArray();
  const int n = inv.GetNcols();
  c00 = a[0];
  c01 = a[1];
  c02 = a[2];
  c10 = a[n];
  c11 = a[n + 1];
  c12 = a[n + 2];
  c20 = a[2 * n];
  c21 = a[2 * n + 1];
  c22 = a[2 * n + 2];
}

void TGeomTransformationUtils::GetRotationCosines(const TGeomTransformation &t, double &c00, double &c01,
                                                  double &c02, double &c10, double &c11, double &c12,
                                                  double &c20, double &c21, double &c22) {
  GetRotationCosines(t.GetRotation(), c00, c01, c02, c10, c11, c12, c20, c21, c22);
}

// The rotation is rebuilt as Ry * Rx * Rz, the same eYXZ order it was taken apart in; any other
// order would disturb the two angles that should stay. The Euler angles held in t are not updated
// here, but its GetEulerAngles recomputes them.
void TGeomTransformationUtils::UpdateRotation(TGeomTransformation &t, double angle, EParam which) {
  double ax, ay, az;
  GetRotationParams(t.GetRotation(), ax, ay, az, TEulerAngles::eYXZ);
  if (which == eRotationX)
    ax = angle;
  else if (which == eRotationY)
    ay = angle;
  else if (which == eRotationZ)
    az = angle;
  t.SetRotation(GetRotationMatrix(2, az, 0, ax, 1, ay));
}

// With the window from -pi to pi, 3.5 becomes 3.5 - 6.2832 = -2.7832.
double TGeomTransformationUtils::GetAngleInRange(const double &angle, double low, double high) {
  return TEulerAngles::FoldIntoWindow(angle, low, high, TEulerAngles::kTwoPi);
}

// The result times a gives b, so it carries a point from where a puts it to where b puts it.
TMatrixD TGeomTransformationUtils::GetRelativeMatrix(const TMatrixD &a, const TMatrixD &b) {
  TMatrixD inv(a);
  inv.Invert();
  return b * inv;
}

TMatrixD TGeomTransformationUtils::GetScaleMatrix(double sx, double sy, double sz) {
  return GetScaleMatrix(0, sx, 1, sy, 2, sz);
}

// An index given twice keeps the later factor, and an axis not named keeps 1. Negative indices are
// not skipped here, unlike in the translation builder.
TMatrixD TGeomTransformationUtils::GetScaleMatrix(int i1, double s1, int i2, double s2, int i3, double s3) {
  TMatrixD m = Unit();
  m(i1, i1) = s1;
  m(i2, i2) = s2;
  m(i3, i3) = s3;
  return m;
}

void TGeomTransformationUtils::GetScaleParams(const TMatrixD &m, double &sx, double &sy, double &sz) {
  GetScaleParams(m, 0, sx, 1, sy, 2, sz);
}

void TGeomTransformationUtils::GetScaleParams(const TMatrixD &m, int i1, double &s1, int i2, double &s2,
                                              int i3, double &s3) {
  s1 = m(i1, i1);
  s2 = m(i2, i2);
  s3 = m(i3, i3);
}

void TGeomTransformationUtils::GetScaleParams(const TMatrixD &m, TVectorD &v) {
  for (int i = 0; i < 3; ++i)
    v[i] = m(i, i);
  v[3] = 0.0;
}

void TGeomTransformationUtils::GetScaleParams(const TGeomTransformation &t, double &sx, double &sy,
                                              double &sz) {
  GetScaleParams(t.GetScale(), sx, sy, sz);
}

// The loop also copies element 3 into the corner, which is then set to 1, so a vertex and a plain
// shift give the same matrix. The vector needs four elements.
TMatrixD TGeomTransformationUtils::GetTranslationMatrix(TVectorD v) {
  TMatrixD m = Unit();
  for (int i = 0; i < 4; ++i)
    m(i, 3) = v[i];
  m(3, 3) = 1.0;
  return m;
}

TMatrixD TGeomTransformationUtils::GetTranslationMatrix(int i1, double t1, int i2, double t2, int i3,
                                                        double t3) {
  TMatrixD m = Unit();
  const int idx[3] = {i1, i2, i3};
  const double val[3] = {t1, t2, t3};
  // The pairs (0, 2), (0, 3) and (-1, 5) give a shift of 5 along x and nothing else.
  for (int k = 0; k < 3; ++k)
    if (idx[k] >= 0)
      m(idx[k], 3) += val[k];
  return m;
}

TMatrixD TGeomTransformationUtils::GetTranslationMatrix(double tx, double ty, double tz) {
  TMatrixD m = Unit();
  m(0, 3) = tx;
  m(1, 3) = ty;
  m(2, 3) = tz;
  return m;
}

void TGeomTransformationUtils::GetTranslationParams(const TMatrixD &m, double &tx, double &ty, double &tz) {
  GetTranslationParams(m, 3, tx, 3, ty, 3, tz);
}

void TGeomTransformationUtils::GetTranslationParams(const TMatrixD &m, int c1, double &t1, int c2, double &t2,
                                                    int c3, double &t3) {
  t1 = m(0, c1);
  t2 = m(1, c2);
  t3 = m(2, c3);
}

// The loop also copies the corner element of the matrix; clearing it afterwards makes v a
// displacement rather than a point.
void TGeomTransformationUtils::GetTranslationParams(const TMatrixD &m, TVectorD &v) {
  for (int i = 0; i < 4; ++i)
    v[i] = m(i, 3);
  v[3] = 0.0;
}

void TGeomTransformationUtils::GetTranslationParams(const TGeomTransformation &t, double &tx, double &ty,
                                                    double &tz) {
  GetTranslationParams(t.GetTranslation(), tx, ty, tz);
}

TMatrixD TGeomTransformationUtils::GetToOriginMatrix(const TVectorD &vertex) {
  TMatrixD m = GetTranslationMatrix(vertex);
  m.InvertFast();
  return m;
}

ImageOrient TGeomTransformationUtils::EOrientationToImageOrient(const TGeomTransformation::EOrientation &o) {
  switch (o) {
  case TGeomTransformation::eAxial:
    return ioAxial;
  case TGeomTransformation::eCoronal:
    return ioCoronal;
  case TGeomTransformation::eSagittal:
    return ioSagittal;
  }
  return static_cast<ImageOrient>(o);
}

// Any value other than sagittal and coronal becomes axial, so the mapping back does not restore
// other values.
TGeomTransformation::EOrientation TGeomTransformationUtils::ImageOrientToEOrientation(const ImageOrient &o) {
  if (o == ioSagittal)
    return TGeomTransformation::eSagittal;
  if (o == ioCoronal)
    return TGeomTransformation::eCoronal;
  return TGeomTransformation::eAxial;
}

void TGeomTransformationUtils::WriteTransformation(const std::string &fileName,
                                                   const TGeomTransformation &t) {
  // The angles as held (not recomputed from the rotation), in radians; angles
  // converted from degrees are marked as radians so they read back as written.
  TEulerAngles angles = t.eulerAngles;
  // Has to be read before ToRadians, which may change the representation of the copy.
  const bool fromDegrees = angles.GetRepresentation() == TEulerAngles::eDegrees;
  angles.ToRadians();
  const int repCode = fromDegrees ? TEulerAngles::eRadians : angles.GetRepresentation();

  StringEdit lines;
  lines.add("Ver=1.1");
  for (int i = 0; i < 3; ++i)
    lines.add(Number(t.GetVertex()[i]));
  for (int r = 0; r < 4; ++r)
    lines.add(Row(t.GetScale(), r));
  for (int r = 0; r < 4; ++r)
    lines.add(Row(t.GetRotation(), r));
  for (int i = 0; i < 3; ++i)
    lines.add(Number(angles[i]));
  lines.add(plat::IntToStr(angles.GetOrder()));
  lines.add(plat::IntToStr(repCode));
  for (int r = 0; r < 4; ++r)
    lines.add(Row(t.GetTranslation(), r));
  lines.saveToFile(fileName);
}

TGeomTransformation TGeomTransformationUtils::ReadTransformation(const std::string &fileName) {
  TGeomTransformation result(nullptr, nullptr, nullptr, nullptr, false, 0.001);
  result.UnitTransformation();
  StringEdit lines;
  lines.loadFromFile(fileName);
  const bool current = lines.getLine(0).find("Ver=1.1") != std::string::npos;
  const int base = current ? 1 : 0;
  for (int i = 0; i < 3; ++i)
    result.vertex[i] = plat::StrToFloat(lines.getLine(base + i));
  ReadMatrix(lines, base + 3, result.scale);
  ReadMatrix(lines, base + 7, result.rotation);
  if (current) {
    for (int i = 0; i < 3; ++i)
      result.eulerAngles[i] = plat::StrToFloat(lines.getLine(12 + i));
    result.eulerAngles.SetOrder(static_cast<TEulerAngles::EOrder>(plat::StrToInt(lines.getLine(15))));
    result.eulerAngles.SetRepresentation(static_cast<TEulerAngles::ERep>(plat::StrToInt(lines.getLine(16))));
    ReadMatrix(lines, 17, result.translation);
  } else {
    // The older layout holds no angles, so they are derived in radians from the rotation, which
    // must already have been read.
    GetRotationParams(result.rotation, result.eulerAngles, TEulerAngles::eZXY);
    ReadMatrix(lines, 11, result.translation);
  }
  return result;
}
