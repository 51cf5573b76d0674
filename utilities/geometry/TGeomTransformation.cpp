/*
 * Keeps rotation, scale and translation as separate 4x4 matrices around one vertex and multiplies
 * them together in GetMatrix. Constructors start from unit parts and overlay the given ones, or
 * take a composed matrix apart with Split once the scale is set. `matrix` holds the last product,
 * so a changed part shows there only after the next GetMatrix. Invert replaces the parts by their
 * inverses and flips the flag that selects the reversed product order.
 */
#include "utilities/geometry/TGeomTransformation.h"

#include "utilities/geometry/TGeomTransformationUtils.h"

#include <cmath>

namespace {
const double kOrigin[4] = {0.0, 0.0, 0.0, 1.0};

// The translation that moves the vertex to the origin (element 3 ignored).
TMatrixD ToOrigin(const TVectorD &vertex) {
  TMatrixD to(4, 4);
  to.UnitMatrix();
  for (int i = 0; i < 3; ++i)
    to(i, 3) = -vertex[i];
  return to;
}

TMatrixD Inverted(const TMatrixD &m) {
  TMatrixD copy(m);
  copy.InvertFast();
  return copy;
}
} // namespace

TGeomTransformation::TGeomTransformation(const TMatrixD *t, const TMatrixD *r, const TMatrixD *s,
                                         const TVectorD *v, bool inv, double tol)
    : inverse(inv), matrix(4, 4, tol, true), rotation(4, 4, tol, true), scale(4, 4, tol, true),
      translation(4, 4, tol, true), vertex(4, tol, true) {
  matrix.UnitMatrix();
  translation.UnitMatrix();
  rotation.UnitMatrix();
  scale.UnitMatrix();
  vertex.SetElements(kOrigin);
  // A null argument keeps the unit value set above, which lets the other constructors delegate
  // here with nullptr.
  if (t)
    translation = *t;
  if (r)
    rotation = *r;
  if (s)
    scale = *s;
  if (v)
    vertex = *v;
}

TGeomTransformation::TGeomTransformation(const TMatrixD &t, const TMatrixD &r, const TMatrixD &s,
                                         const TVectorD &v, bool inv, double tol)
    : TGeomTransformation(&t, &r, &s, &v, inv, tol) {}

TGeomTransformation::TGeomTransformation(const TMatrixD &composed, const TMatrixD &s, const TVectorD &v,
                                         double tol)
    : TGeomTransformation(nullptr, nullptr, &s, &v, false, tol) {
  // Split multiplies by the inverse of `scale`, so the scale must be set before this call.
  Split(composed);
}

TGeomTransformation::TGeomTransformation(const float *const *M, float xdim, float ydim, float zdim,
                                         double tol)
    : TGeomTransformation(nullptr, nullptr, nullptr, nullptr, false, tol) {
  // A missing voxel size keeps 1 so the scale stays invertible.
  const float dims[3] = {xdim, ydim, zdim};
  for (int i = 0; i < 3; ++i)
    if (dims[i] != 0.0f)
      scale(i, i) = static_cast<double>(dims[i]);
  TMatrixD composed(4, 4);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      composed(i, j) = static_cast<double>(M[1 + i][1 + j]);
  Split(composed);
}

TGeomTransformation::TGeomTransformation(const TGeomTransformation &o, double tol)
    : TGeomTransformation(nullptr, nullptr, nullptr, nullptr, o.inverse, tol) {
  *this = o; // the members keep this copy's own tolerance
}

TGeomTransformation &TGeomTransformation::operator=(const TGeomTransformation &o) {
  if (this == &o)
    return *this;
  inverse = o.inverse;
  matrix = o.matrix;
  rotation = o.rotation;
  scale = o.scale;
  translation = o.translation;
  vertex = o.vertex;
  eulerAngles = o.eulerAngles;
  return *this;
}

// T * R * S times S^-1 leaves T * R: its upper-left block is R, its column 3 the shift. With scale
// 2 on x and a composed row 0 of (2, 0, 0, 10), row 0 becomes (1, 0, 0, 10), split into (1, 0, 0,
// 0) for the rotation and (1, 0, 0, 10) for the translation.
void TGeomTransformation::Split(const TMatrixD &composed) {
  const TMatrixD a = composed * Inverted(scale);
  rotation = a;
  translation = a;
  for (int i = 0; i < 3; ++i) {
    rotation(i, 3) = 0.0;
    for (int j = 0; j < 3; ++j)
      translation(i, j) = i == j ? 1.0 : 0.0;
  }
}

void TGeomTransformation::AddRotation(const TMatrixD &m) { rotation = m * rotation; }
void TGeomTransformation::AddScale(const TMatrixD &m) { scale = m * scale; }
void TGeomTransformation::AddTranslation(const TMatrixD &m) { translation = m * translation; }

void TGeomTransformation::SetVertex(const TVectorD &v) {
  vertex = v;
  if (vertex.IsValid())
    vertex[3] = 1.0;
}

// Two vertices with 1 in element 3 add up to 2 there, so it is set back to 1.
void TGeomTransformation::AddVertex(const TVectorD &v) {
  vertex += v;
  if (vertex.IsValid())
    vertex[3] = 1.0;
}

TEulerAngles &TGeomTransformation::GetEulerAngles() {
  TGeomTransformationUtils::GetRotationParams(rotation, eulerAngles, eulerAngles.GetOrder());
  return eulerAngles;
}

void TGeomTransformation::UnitRotation() {
  rotation.UnitMatrix();
  eulerAngles.Zero();
}

void TGeomTransformation::UnitScale() { scale.UnitMatrix(); }
void TGeomTransformation::UnitTranslation() { translation.UnitMatrix(); }
void TGeomTransformation::ZeroVertex() { vertex.SetElements(kOrigin); }

void TGeomTransformation::UnitTransformation() {
  inverse = false;
  rotation.UnitMatrix();
  scale.UnitMatrix();
  translation.UnitMatrix();
  eulerAngles.Zero();
  ZeroVertex();
}

bool TGeomTransformation::HasZeroVertex() const {
  const double limit = vertex.GetTol() * vertex.GetTol();
  // The bound is 0.000001 for a tolerance of 0.001. The negated comparison makes a NaN element
  // count as non-zero.
  for (int i = 0; i < 3; ++i)
    if (!(std::fabs(vertex[i]) <= limit))
      return false;
  return true;
}

bool TGeomTransformation::IsUnitTransformation() const {
  return HasUnitRotation() && HasUnitScale() && HasUnitTranslation() && HasZeroVertex();
}

// Rotation and scale act about the vertex because `to` shifts it to the origin first and `back`
// returns it. With vertex (10, 0, 0) and 90 degrees about z, (11, 0, 0) goes to (1, 0, 0), (0, 1,
// 0) and then (10, 1, 0).
TMatrixD TGeomTransformation::GetMatrix() {
  const TMatrixD to = ToOrigin(vertex);
  const TMatrixD back = Inverted(to);
  TMatrixD m(4, 4);
  if (!inverse)
    m = translation * back * rotation * scale * to;
  else
    m = back * scale * rotation * to * translation;
  matrix = m;
  return m;
}

TMatrixD TGeomTransformation::GetInverseMatrix() const {
  TGeomTransformation copy(*this, 0.001);
  copy.Invert();
  return copy.GetMatrix();
}

// The inverse of a product is the product of the inverses in reverse order, so inverting the parts
// needs the flag flipped with them. The vertex stays, and a second call restores the
// transformation up to rounding.
TGeomTransformation &TGeomTransformation::Invert() {
  rotation.InvertFast();
  scale.InvertFast();
  translation.InvertFast();
  inverse = !inverse;
  return *this;
}

// Looks at which axis dominates rows 0 and 1 of the inverse mapping, hence the inversion when the
// parts describe the forward one. Row 0 along x with row 1 along z is coronal, row 0 along y with
// row 1 along z sagittal. The comparisons are strict, so ties end as axial.
TGeomTransformation::EOrientation TGeomTransformation::GetOrientation() const {
  TMatrixD f(rotation);
  if (!inverse)
    f.Invert();
  double a[2][3];
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c)
      a[r][c] = std::fabs(f.GetMatrixArray()[r * 4 + c]);
  const bool row1Z = a[1][2] > a[1][0] && a[1][2] > a[1][1];
  if (a[0][0] > a[0][1] && a[0][0] > a[0][2] && row1Z)
    return eCoronal;
  if (a[0][1] > a[0][0] && a[0][1] > a[0][2] && row1Z)
    return eSagittal;
  return eAxial;
}

// Multiplies by the inverses on the right, so it undoes operator+: subtracting b from a + b gives
// a's three matrices up to rounding. Vertex, flag and angles stay.
TGeomTransformation &TGeomTransformation::operator-=(const TGeomTransformation &o) {
  rotation = rotation * Inverted(o.rotation);
  translation = translation * Inverted(o.translation);
  scale = scale * Inverted(o.scale);
  return *this;
}

TGeomTransformation operator+(const TGeomTransformation &a, const TGeomTransformation &b) {
  TGeomTransformation r;
  r.SetTranslation(a.GetTranslation() * b.GetTranslation());
  r.SetRotation(a.GetRotation() * b.GetRotation());
  r.SetScale(a.GetScale() * b.GetScale());
  return r;
}
