/*
 * Factors a symmetric positive definite matrix as U^T * U and uses U to solve systems, invert and
 * find least-squares solutions. TakeElements copies the input into fU, and Decompose, run on
 * demand by the first solve, replaces it with U in the same storage. SolveStrided then makes one
 * forward and one backward sweep over the right-hand side in place. The NormalEqn functions build
 * A^T * A, factor it here and solve for one or several right-hand sides, with optional scaling by
 * standard deviations.
 */
#include "matrixkit/TDecompChol.h"

#include "matrixkit/detail/DecompShared.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Elements j .. n-1 of row j of u lose u(k, j) * u(k, l) for k = 0 .. j-1
// ascending, each element's sum in that order; blocks of columns stay in
// registers while k runs.
void SubtractEarlierRows(double *u, int n, int j) {
  constexpr int kBlock = 8;
  double *urow = u + j * n;
  int l = j;
  for (; l + kBlock <= n; l += kBlock) {
    double acc[kBlock];
    for (int t = 0; t < kBlock; ++t)
      acc[t] = urow[l + t];
    for (int k = 0; k < j; ++k) {
      const double f = u[k * n + j];
      const double *krow = u + k * n + l;
      for (int t = 0; t < kBlock; ++t)
        acc[t] -= f * krow[t];
    }
    for (int t = 0; t < kBlock; ++t)
      urow[l + t] = acc[t];
  }
  // Columns that do not fill a block: with n = 11 and j = 2, columns 2 to 9 go as one block and
  // column 10 is done here, in the same order of subtraction.
  for (; l < n; ++l) {
    double s = urow[l];
    for (int k = 0; k < j; ++k)
      s -= u[k * n + j] * u[k * n + l];
    urow[l] = s;
  }
}

} // namespace

TDecompChol::TDecompChol(int nrows) { fU.ResizeTo(nrows, nrows); }

TDecompChol::TDecompChol(int row_lwb, int row_upb) {
  fRowLwb = fColLwb = row_lwb;
  fU.ResizeTo(row_lwb, row_upb, row_lwb, row_upb);
}

void TDecompChol::TakeElements(const TMatrixDBase &a) {
  SetBit(kDecompHasMatrix);
  fCondition = a.Norm1();
  fRowLwb = a.GetRowLwb();
  fColLwb = a.GetColLwb();
  // Unlike a work array based at 0, fU takes over the bounds of the input, and the solves compare
  // right-hand sides with them.
  fU.ResizeTo(a.GetRowLwb(), a.GetRowUpb(), a.GetColLwb(), a.GetColUpb());
  if (a.GetNoElements() > 0 && fU.GetNoElements() == a.GetNoElements())
    std::memcpy(fU.GetMatrixArray(), a.GetMatrixArray(),
                static_cast<size_t>(a.GetNoElements()) * sizeof(double));
}

TDecompChol::TDecompChol(const TMatrixDSym &a, double tol) {
  if (!MK_ASSERT(a.IsValid()))
    return;
  fTol = tol > 0 ? tol : a.GetTol();
  TakeElements(a);
}

TDecompChol::TDecompChol(const TMatrixD &a, double tol) {
  if (!MK_ASSERT(a.IsValid()))
    return;
  // Symmetry is not tested. The factorisation reads just the upper triangle, so the result is that
  // of the upper triangle mirrored below the diagonal.
  if (a.GetNrows() != a.GetNcols() || a.GetRowLwb() != a.GetColLwb()) {
    Error("TDecompChol(const TMatrixD &", "matrix should be square");
    return;
  }
  fTol = tol > 0 ? tol : a.GetTol();
  TakeElements(a);
}

TDecompChol::TDecompChol(const TDecompChol &another) : TDecompBase(another) { *this = another; }

TDecompChol &TDecompChol::operator=(const TDecompChol &source) {
  if (this != &source) {
    TDecompBase::operator=(source);
    fU.ResizeTo(source.fU);
    fU = source.fU;
  }
  return *this;
}

void TDecompChol::SetMatrix(const TMatrixDSym &a) {
  if (!MK_ASSERT(a.IsValid()))
    return;
  ResetStatus();
  if (a.GetNrows() != a.GetNcols() || a.GetRowLwb() != a.GetColLwb()) {
    Error("SetMatrix(const TMatrixDSym &", "matrix should be square");
    return;
  }
  TakeElements(a);
}

// Builds U row by row from the top; row j needs the finished rows above it. For [[4,2],[2,5]] row
// 0 becomes (2, 1), the next pivot is 5 - 1 * 1 = 4, and row 1 becomes (0, 2).
bool TDecompChol::Decompose() {
  if (!TestBit(kDecompHasMatrix))
    return false;
  const int n = fU.GetNrows();
  double *u = fU.GetMatrixArray();
  for (int j = 0; j < n; ++j) {
    SubtractEarlierRows(u, n, j);
    double *urow = u + j * n;
    const double d = urow[j];
    // The pivot is A(j, j) less the squares above it in column j, so a value of 0 or less proves
    // that the matrix is not positive definite. The rows from j on are then left unfinished.
    if (d <= 0) {
      Error("Decompose()", "matrix not positive definite");
      SetBit(kDecompSingular);
      return false;
    }
    const double ujj = std::sqrt(d);
    urow[j] = ujj;
    for (int l = j + 1; l < n; ++l)
      urow[l] /= ujj;
  }
  // The solves never read below the diagonal, but GetMatrix multiplies the whole of fU, so the
  // leftover input must go.
  for (int i = 1; i < n; ++i)
    for (int j = 0; j < i; ++j)
      u[i * n + j] = 0.0;
  SetBit(kDecompDone);
  return true;
}

bool TDecompChol::SolveStrided(double *b, int inc, TLAObject &rhs, int nrows, int rowLwb,
                               const char *shapeLocation, const char *pivotLocation) {
  if (!ReadyToSolve(rhs, shapeLocation,
                    [&] { return RowsMisfit(nrows, rowLwb, fU.GetNrows(), fU.GetRowLwb()); }))
    return false;
  const int n = fU.GetNrows();
  const double *u = fU.GetMatrixArray();
  // U^T y = b, with the pivot test at each step.
  for (int i = 0; i < n; ++i) {
    const double uii = u[i * n + i];
    // Decompose accepts any positive pivot; the tolerance is applied here. By now b may be partly
    // overwritten, which is why it is marked invalid.
    if (uii < fTol) {
      Error(pivotLocation, "u[%d,%d]=%.4e < %.4e", i, i, uii, fTol);
      rhs.SetBit(kInvalid);
      return false;
    }
    double r = b[i * inc];
    for (int j = 0; j < i; ++j)
      r -= u[j * n + i] * b[j * inc];
    b[i * inc] = r / uii;
  }
  // U x = y.
  for (int i = n - 1; i >= 0; --i) {
    double r = b[i * inc];
    const double *urow = u + i * n;
    for (int j = i + 1; j < n; ++j)
      r -= urow[j] * b[j * inc];
    b[i * inc] = r / urow[i];
  }
  return true;
}

bool TDecompChol::Solve(TVectorD &b) {
  if (!MK_ASSERT(b.IsValid()))
    return false;
  return SolveStrided(b.GetMatrixArray(), 1, b, b.GetNrows(), b.GetLwb(), "Solve(TVectorD &",
                      "Solve(TVectorD &b)");
}

TVectorD TDecompChol::Solve(const TVectorD &b, bool &ok) {
  TVectorD x = b;
  ok = Solve(x);
  return x;
}

bool TDecompChol::Solve(TMatrixDColumn &cb) {
  // A column is a view into a matrix, and it is that matrix which gets marked invalid when the
  // solve fails.
  TMatrixDBase *b = matrixkit::detail::ColumnOwner(cb);
  if (!b)
    return false;
  return SolveStrided(cb.GetPtr(), cb.GetInc(), *b, b->GetNrows(), b->GetRowLwb(), "Solve(TMatrixDColumn &cb",
                      "Solve(TMatrixDColumn &cb)");
}

void TDecompChol::Det(double &d1, double &d2) {
  if (!TestBit(kDecompDetKnown)) {
    if (!TestBit(kDecompDone))
      Decompose();
    // The base class sets kDetermined, so the squaring below happens once per matrix. For diag(4,
    // 9) U has the product 6 = 0.375 * 2^4; squared, this is 0.140625 * 2^8 = 36.
    TDecompBase::Det(d1, d2);
    // The determinant of A is the square of U's; the mantissa is not renormalised.
    fDet1 *= fDet1;
    fDet2 += fDet2;
    SetBit(kDecompDetKnown);
  }
  d1 = fDet1;
  d2 = fDet2;
}

void TDecompChol::Invert(TMatrixDSym &inv) {
  const int n = fU.GetNrows();
  if (inv.GetNrows() != n || inv.GetRowLwb() != fRowLwb) {
    Error("Invert(TMatrixDSym &", "Input matrix has wrong shape");
    inv.Invalidate();
    return;
  }
  inv.UnitMatrix();
  double *p = inv.GetMatrixArray();
  bool ok = true;
  // Each column of the unit matrix is solved in place with the row length as stride. The loop
  // stops at the first failure, and a partial inverse is marked invalid.
  for (int j = 0; j < inv.GetNcols() && ok; ++j)
    ok = SolveStrided(p + j, inv.GetNcols(), inv, inv.GetNrows(), inv.GetRowLwb(), "Solve(TMatrixDColumn &cb",
                      "Solve(TMatrixDColumn &cb)");
  if (!ok)
    inv.Invalidate();
}

TMatrixDSym TDecompChol::Invert() {
  const int n = fU.GetNrows();
  TMatrixDSym inv(fRowLwb, fRowLwb + n - 1);
  Invert(inv);
  return inv;
}

namespace {

// Returned as a prvalue: an invalid matrix or vector cannot be copied.
TMatrixDSym InvalidSym() {
  TMatrixDSym m;
  m.Invalidate();
  return m;
}

TVectorD InvalidVector() {
  TVectorD v;
  v.Invalidate();
  return v;
}

} // namespace

TMatrixDSym TDecompChol::GetMatrix() {
  if (TestBit(kDecompSingular) || (!TestBit(kDecompDone) && !Decompose()))
    return InvalidSym();
  // A itself was overwritten by the factorisation, so it is multiplied back from U and may differ
  // from the input by rounding.
  return TMatrixDSym(TMatrixDBase::kAtA, fU);
}

void TDecompChol::Print(const char *option) const {
  TDecompBase::Print(option);
  std::fflush(stdout);
  fU.Print("fU");
}

// ---- normal equations

TVectorD NormalEqn(const TMatrixD &A, const TVectorD &b) {
  // The x that minimises |A * x - b| satisfies (A^T * A) * x = A^T * b. The columns of A must be
  // linearly independent, or the product is not positive definite.
  TMatrixDSym AtA(TMatrixDBase::kAtA, A);
  // A tolerance of 0 makes the constructor use the one stored in AtA.
  TDecompChol ch(AtA, 0);
  TVectorD x = TMatrixD(TMatrixDBase::kTransposed, A) * b;
  ch.Solve(x);
  return x;
}

TVectorD NormalEqn(const TMatrixD &A, const TVectorD &b, const TVectorD &std) {
  if (!AreCompatible(b, std, 0)) {
    TError::Error("NormalEqn", "vectors b and std are not compatible");
    return InvalidVector();
  }
  TMatrixD mA(A);
  TVectorD mb(b);
  const int ncols = mA.GetNcols();
  double *ap = mA.GetMatrixArray();
  double *bp = mb.GetMatrixArray();
  const double *sp = std.GetMatrixArray();
  for (int i = 0; i < mA.GetNrows(); ++i) {
    // Dividing row i of both sides by std(i) turns the weighted problem into a plain one, so no
    // entry of std may be 0. For A = (1, 1), b = (1, 3) and std = (1, 2), the scaled data are (1,
    // 0.5) and (1, 1.5), and x is 1.75 / 1.25 = 1.4.
    const double w = 1.0 / sp[i];
    for (int j = 0; j < ncols; ++j)
      ap[i * ncols + j] *= w;
    bp[i] /= sp[i];
  }
  return NormalEqn(mA, mb);
}

TMatrixD NormalEqn(const TMatrixD &A, const TMatrixD &B) {
  TMatrixDSym AtA(TMatrixDBase::kAtA, A);
  TDecompChol ch(AtA, 0);
  // X starts as A^T * B and is overwritten column by column with the solutions; one factorisation
  // serves them all.
  TMatrixD X(A, TMatrixDBase::kTransposeMult, B);
  ch.MultiSolve(X);
  return X;
}

TMatrixD NormalEqn(const TMatrixD &A, const TMatrixD &B, const TVectorD &std) {
  TMatrixD mA(A);
  TMatrixD mB(B);
  const double *sp = std.GetMatrixArray();
  const int na = mA.GetNcols(), nb = mB.GetNcols();
  double *ap = mA.GetMatrixArray();
  double *bp = mB.GetMatrixArray();
  for (int i = 0; i < mA.GetNrows(); ++i) {
    // The same weight applies to row i in every column of B, since there is one std for the whole
    // set. Working on copies leaves the caller's matrices unchanged.
    const double w = 1.0 / sp[i];
    for (int j = 0; j < na; ++j)
      ap[i * na + j] *= w;
    for (int j = 0; j < nb; ++j)
      bp[i * nb + j] *= w;
  }
  return NormalEqn(mA, mB);
}
