/*
 * Keeps a plane as a normal and a point and derives the coefficients from them. Constructors end
 * in Finish, and the setters for N and X0 finish with Update(), so the coefficients follow.
 * Trim(), SetNormalize() and writes through GetN() or GetX0() change the vectors alone; the
 * coefficients then stay as they were until the next Update().
 */
#include "utilities/geometry/TPlane3D.h"

#include "utilities/geometry/GeomMatrixOps.h"

#include <string>

namespace {
const double kUp[4] = {0.0, 0.0, 1.0, 0.0};
const double kOrigin[4] = {0.0, 0.0, 0.0, 1.0};
} // namespace

TPlane3D::TPlane3D() : N(4, kUp, 0.001), X0(4, kOrigin, 0.001) {}

void TPlane3D::Init(const double *n, const double *x0, double tolerance, bool normalize, bool update) {
  N.SetElements(n);
  X0.SetElements(x0);
  Finish(tolerance, normalize, update);
}

void TPlane3D::Finish(double tolerance, bool normalize, bool update) {
  N.SetTol(tolerance);
  X0.SetTol(tolerance);
  normalized = normalize;
  // Normalising precedes updating so that the coefficients come from the unit normal. During
  // construction both virtual calls reach TPlane3D's own versions, not an override.
  if (normalized)
    Normalize();
  if (update)
    Update();
}

TPlane3D::TPlane3D(double nx, double ny, double nz, double x1, double x2, double x3, double tolerance,
                   bool normalize, bool update)
    : N(4), X0(4) {
  // The fourth component is 0 for a direction and 1 for a point, so a translation matrix moves X0
  // but leaves N alone.
  const double n[4] = {nx, ny, nz, 0.0}, x[4] = {x1, x2, x3, 1.0};
  Init(n, x, tolerance, normalize, update);
}

TPlane3D::TPlane3D(const double *n, const double *x0, double tolerance, bool normalize, bool update)
    : N(4), X0(4) {
  Init(n, x0, tolerance, normalize, update);
}

TPlane3D::TPlane3D(const TVectorD &n, const TVectorD &x0, double tolerance, bool normalize, bool update)
    : N(n), X0(x0) {
  Finish(tolerance, normalize, update);
}

// Copies the coefficients as they stand instead of calling Update(), so a copy matches its source
// even when they lag behind the vectors.
TPlane3D::TPlane3D(const TPlane3D &o)
    : A(o.A), B(o.B), C(o.C), D(o.D), N(o.N), normalized(o.normalized), X0(o.X0) {}

TPlane3D &TPlane3D::operator=(const TPlane3D &o) {
  if (this == &o)
    return *this;
  A = o.A;
  B = o.B;
  C = o.C;
  D = o.D;
  N = o.N;
  normalized = o.normalized;
  X0 = o.X0;
  return *this;
}

void TPlane3D::Get(double &a, double &b, double &c, double &d) const {
  a = A;
  b = B;
  c = C;
  d = D;
}

void TPlane3D::SetN(double nx, double ny, double nz) {
  N[0] = nx;
  N[1] = ny;
  N[2] = nz;
  if (normalized)
    Normalize();
  Update();
}

void TPlane3D::SetN(const TVectorD &n) {
  N = n;
  Update();
}

// v has to be this plane's N or X0, since Update() reads those. Setting components one by one
// passes through intermediate planes.
void TPlane3D::SetElement(TVectorD &v, int index, double value) {
  v[index] = value;
  Update();
}

void TPlane3D::SetN1(double v) { SetElement(N, 0, v); }
void TPlane3D::SetN2(double v) { SetElement(N, 1, v); }
void TPlane3D::SetN3(double v) { SetElement(N, 2, v); }

void TPlane3D::SetX0(double x1, double x2, double x3) {
  X0[0] = x1;
  X0[1] = x2;
  X0[2] = x3;
  Update();
}

void TPlane3D::SetX0(const TVectorD &x0) {
  X0 = x0;
  Update();
}

void TPlane3D::SetX01(double v) { SetElement(X0, 0, v); }
void TPlane3D::SetX02(double v) { SetElement(X0, 1, v); }
void TPlane3D::SetX03(double v) { SetElement(X0, 2, v); }

void TPlane3D::SetNormalize(bool value) {
  // Clearing the flag does not bring back the normal's earlier length.
  normalized = value;
  if (normalized)
    Normalize();
}

void TPlane3D::Trim() {
  N.Trim();
  X0.Trim();
}

void TPlane3D::Update() {
  A = N[0];
  B = N[1];
  C = N[2];
  // Makes X0 satisfy the equation: N = (0, 0, 1, 0) and X0 = (0, 0, 5, 1) give D = -5, the plane z
  // - 5 = 0.
  D = -(N * X0);
}

std::string TPlane3D::GetString(short) const { return "TPlane3D"; }

void TPlane3D::Normalize() { N.Normalize(); }

TPlane3D &TPlane3D::operator*=(const TMatrixD &m) {
  utilities::detail::PreMult(N, m);
  utilities::detail::PreMult(X0, m);
  Update();
  return *this;
}
