/*
 * Supplies what the matrix decompositions have in common: a cached determinant and condition
 * number, solving for several right-hand sides, and free functions for Householder reflections and
 * Givens rotations. Condition, Det and MultiSolve reach the concrete class through
 * GetDecompMatrix, Decompose, Solve and TransSolve. Status bits record which results are already
 * there, so a derived class must clear them when it takes a new matrix. For the free functions, a
 * Def function computes the coefficients that the matching Apply function then uses.
 */
#include "matrixkit/TDecompBase.h"

#include <cmath>
#include <cstdio>

TDecompBase::TDecompBase()
    : fTol(TMatrixDBase::kDefaultTol), fDet1(0), fDet2(0), fCondition(-1), fRowLwb(0), fColLwb(0) {}

TDecompBase::TDecompBase(const TDecompBase &another)
    : TLAObject(another), fTol(another.fTol), fDet1(another.fDet1), fDet2(another.fDet2),
      fCondition(another.fCondition), fRowLwb(another.fRowLwb), fColLwb(another.fColLwb) {}

TDecompBase &TDecompBase::operator=(const TDecompBase &source) {
  if (this != &source) {
    TLAObject::operator=(source);
    fTol = source.fTol;
    fDet1 = source.fDet1;
    fDet2 = source.fDet2;
    fCondition = source.fCondition;
    fRowLwb = source.fRowLwb;
    fColLwb = source.fColLwb;
  }
  return *this;
}

// Estimates the 1-norm of the inverse without forming it, by Hager's method: solve for a start
// vector, then move to the unit vector that promises the largest growth. The return value is the
// number of iterations left, 0 when they ran out. For diag(2, 0.5) the first pass gives 1.25, the
// second picks the unit vector of the last column and gives 2, and the result is 3 with est = 2.
int TDecompBase::Hager(double &est, int iter) {
  est = -1.0;
  const TMatrixDBase &m = GetDecompMatrix();
  if (!m.IsValid())
    return iter;
  const int n = m.GetNrows();
  TVectorD b(n), y(n), z(n);
  for (int i = 0; i < n; ++i)
    b(i) = 1.0 / n;
  double oldEst = 0.0;
  int count = iter;
  for (;;) {
    y = b;
    if (!Solve(y))
      return count;
    double newEst = 0.0;
    for (int i = 0; i < n; ++i)
      newEst += std::fabs(y(i));
    // No growth since the last pass, so the earlier value is the better bound.
    if (oldEst >= newEst) {
      est = oldEst;
      return count - 1;
    }
    for (int i = 0; i < n; ++i)
      z(i) = (y(i) >= 0.0) ? 1.0 : -1.0;
    if (!TransSolve(z))
      return count;
    int jmax = 0;
    double zmax = std::fabs(z(0));
    for (int i = 1; i < n; ++i)
      if (std::fabs(z(i)) > zmax) {
        zmax = std::fabs(z(i));
        jmax = i;
      }
    double dot = 0.0;
    for (int i = 0; i < n; ++i)
      dot += b(i) * z(i);
    // No unit vector promises a larger norm than the current b, so the search has reached a local
    // maximum.
    if (dot >= zmax) {
      est = newEst;
      return count - 1;
    }
    for (int i = 0; i < n; ++i)
      b(i) = (i == jmax) ? 1.0 : 0.0;
    --count;
    if (count == 0) {
      est = newEst;
      return 0;
    }
    oldEst = newEst;
  }
}

double TDecompBase::Condition() {
  if (TestBit(kCondition))
    return fCondition;
  // Until kCondition is set, fCondition holds the 1-norm of the matrix as set. The bit keeps later
  // calls from taking the finished number for that norm.
  const double norm = fCondition;
  fCondition = -1.0;
  if (TestBit(kSingular))
    return fCondition;
  if (!TestBit(kDecomposed) && !Decompose())
    return fCondition;
  double invNorm;
  if (Hager(invNorm, 5) != 0)
    fCondition = norm * invNorm;
  else
    Error("Condition()", "Hager procedure did NOT converge");
  SetBit(kCondition);
  return fCondition;
}

void TDecompBase::Det(double &d1, double &d2) {
  if (!TestBit(kDetermined)) {
    if (!TestBit(kDecomposed))
      Decompose();
    // A singular matrix gets determinant 0 without a look at its incomplete factors.
    if (TestBit(kSingular)) {
      fDet1 = 0.0;
      fDet2 = 0.0;
    } else {
      const TMatrixDBase &m = GetDecompMatrix();
      if (!MK_ASSERT(m.IsValid()))
        return;
      const int n = m.GetNrows();
      TVectorD diag(n);
      const double *elem = m.GetMatrixArray();
      for (int i = 0; i < n; ++i)
        diag(i) = elem[i * m.GetNcols() + i];
      DiagProd(diag, fTol, fDet1, fDet2);
    }
    SetBit(kDetermined);
  }
  d1 = fDet1;
  d2 = fDet2;
}

// Returns the product as d1 * 2^d2, which keeps long products from overflowing or underflowing.
// For diagonal 3, 40 the steps are 3 = 0.1875 * 2^4, then 7.5 * 2^4 = 0.46875 * 2^8, which is 120.
// An empty diagonal gives 1.
void TDecompBase::DiagProd(const TVectorD &diag, double tol, double &d1, double &d2) {
  const double zero = 0.0, one = 1.0, four = 4.0, sixteen = 16.0, sixteenth = 0.0625;
  d1 = one;
  d2 = zero;
  const double *p = diag.GetMatrixArray();
  for (int i = 0; i < diag.GetNrows(); ++i) {
    const double x = p[i];
    // Written as a negated comparison so that a NaN also ends in a zero determinant.
    if (!(std::fabs(x) > tol)) {
      d1 = zero;
      d2 = zero;
      return;
    }
    d1 *= x;
    while (std::fabs(d1) > one) {
      d1 *= sixteenth;
      d2 += four;
    }
    while (std::fabs(d1) < sixteenth) {
      d1 *= sixteen;
      d2 -= four;
    }
  }
}

bool TDecompBase::MultiSolve(TMatrixD &B) {
  const TMatrixDBase &m = GetDecompMatrix();
  if (!MK_ASSERT(m.IsValid()) || !MK_ASSERT(B.IsValid()))
    return false;
  bool ok = true;
  for (int j = B.GetColLwb(); j <= B.GetColUpb() && ok; ++j) {
    TMatrixDColumn col(B, j);
    ok = Solve(col);
  }
  // Columns are solved in place, so after a failure B holds a mix of solutions and inputs and is
  // marked invalid as a whole.
  if (!ok)
    B.Invalidate();
  return ok;
}

void TDecompBase::Print(const char *) const {
  std::printf("fTol       = %.4e\n", fTol);
  std::printf("fDet1      = %.4e\n", fDet1);
  std::printf("fDet2      = %.4e\n", fDet2);
  std::printf("fCondition = %.4e\n", fCondition);
  std::printf("fRowLwb    = %d\n", fRowLwb);
  std::printf("fColLwb    = %d\n", fColLwb);
}

// ---- reflections and rotations

bool DefHouseHolder(const TVectorD &vc, int lp, int l, double &up, double &b, double tol) {
  const int n = vc.GetNrows();
  const double *vp = vc.GetMatrixArray();
  double c = std::fabs(vp[lp]);
  for (int i = l; i < n; ++i)
    c = std::max(std::fabs(vp[i]), c);
  // With both factors 0 the reflection leaves finite data as it is, so applying it after a false
  // return does no change.
  up = b = 0.0;
  if (c <= tol)
    return false;
  // Dividing by the largest magnitude keeps the squares in range.
  double sd = (vp[lp] / c) * (vp[lp] / c);
  for (int i = l; i < n; ++i)
    sd += (vp[i] / c) * (vp[i] / c);
  double vpprim = c * std::sqrt(sd);
  // Taking the sign opposite to vp[lp] makes up a sum of magnitudes, without cancellation. For (3,
  // 4) with lp = 0 and l = 1, vpprim is -5, up is 8 and b is -0.025; applied to (3, 4) itself this
  // gives (-5, 0).
  if (vp[lp] > 0.)
    vpprim = -vpprim;
  up = vp[lp] - vpprim;
  b = 1. / (vpprim * up);
  return true;
}

namespace {

// The reflection applied to any line addressed by position and stride.
void ApplyReflection(const TVectorD &vc, double up, double b, int lp, int l, double *tp, int inc) {
  const int n = vc.GetNrows();
  const double *vp = vc.GetMatrixArray();
  // The element at lp uses up in place of vp[lp], and positions between lp and l are left alone.
  double s = up * tp[lp * inc];
  for (int i = l; i < n; ++i)
    s += vp[i] * tp[i * inc];
  s = s * b;
  tp[lp * inc] += s * up;
  for (int i = l; i < n; ++i)
    tp[i * inc] += s * vp[i];
}

} // namespace

void ApplyHouseHolder(const TVectorD &vc, double up, double b, int lp, int l, TMatrixDRow &cr) {
  if (cr.GetMatrix()->GetNcols() < vc.GetNrows()) {
    TError::Error("ApplyHouseHolder(const TVectorD &,..,TMatrixDRow &)", "matrix row too short");
    return;
  }
  ApplyReflection(vc, up, b, lp, l, cr.GetPtr(), cr.GetInc());
}

void ApplyHouseHolder(const TVectorD &vc, double up, double b, int lp, int l, TMatrixDColumn &cc) {
  if (cc.GetMatrix()->GetNrows() < vc.GetNrows()) {
    TError::Error("ApplyHouseHolder(const TVectorD &,..,TMatrixDColumn &)", "matrix column too short");
    return;
  }
  ApplyReflection(vc, up, b, lp, l, cc.GetPtr(), cc.GetInc());
}

void ApplyHouseHolder(const TVectorD &vc, double up, double b, int lp, int l, TVectorD &cv) {
  if (cv.GetNrows() < vc.GetNrows()) {
    TError::Error("ApplyHouseHolder(const TVectorD &,..,TVectorD &)", "vector too short");
    return;
  }
  ApplyReflection(vc, up, b, lp, l, cv.GetMatrixArray(), 1);
}

void DefGivens(double a, double b, double &c, double &s) {
  // Dividing by the larger magnitude keeps t within -1 and 1. For a = 3, b = 4, t is 0.75, s is
  // 0.8 and c is 0.6, and ApplyGivens turns (3, 4) into (5, 0).
  if (std::fabs(a) > std::fabs(b)) {
    const double t = b / a;
    c = 1. / std::sqrt(1. + t * t);
    if (a < 0.)
      c = -c;
    s = c * t;
  } else if (b != 0.) {
    const double t = a / b;
    s = 1. / std::sqrt(1. + t * t);
    if (b < 0.)
      s = -s;
    c = s * t;
  } else {
    c = 1.;
    s = 0.;
  }
}

// Finds the same c and s as DefGivens and also applies them: a becomes the non-negative length and
// b becomes 0.
void DefAplGivens(double &a, double &b, double &c, double &s) {
  if (std::fabs(a) > std::fabs(b)) {
    const double t = b / a;
    const double tt = std::sqrt(1. + t * t);
    c = 1. / tt;
    if (a < 0.)
      c = -c;
    s = c * t;
    a = std::fabs(a) * tt;
    b = 0.;
  } else if (b != 0.) {
    const double t = a / b;
    const double tt = std::sqrt(1. + t * t);
    s = 1. / tt;
    if (b < 0.)
      s = -s;
    c = s * t;
    a = std::fabs(b) * tt;
    b = 0.;
  } else {
    c = 1.;
    s = 0.;
  }
}

void ApplyGivens(double &z1, double &z2, double c, double s) {
  // Kept aside because the next line still needs the old z1.
  const double w = z1 * c + z2 * s;
  z2 = z2 * c - z1 * s;
  z1 = w;
}
