#include "matrixkit/TDecompSVD.h"

#include "matrixkit/detail/DecompShared.h"
#include "matrixkit/detail/WorkBuffer.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace detail = matrixkit::detail;

namespace {

// The Householder reflection (vc, up, b; pivot lp, from position l) applied to
// columns j0 .. j1 of a row-major block. The columns are worked on together,
// row by row, so the access is contiguous; each column gets exactly the
// operations, in the same order, of reflecting it on its own. s holds one
// partial sum per column.
void ReflectColumns(double *a, int stride, int j0, int j1, const double *vc, int nvc, double up, double b,
                    int lp, int l, double *s) {
  if (j1 < j0)
    return;
  double *pivotRow = a + static_cast<size_t>(lp) * stride;
  for (int j = j0; j <= j1; ++j)
    s[j] = up * pivotRow[j];
  for (int i = l; i < nvc; ++i) {
    const double vi = vc[i];
    const double *row = a + static_cast<size_t>(i) * stride;
    for (int j = j0; j <= j1; ++j)
      s[j] += vi * row[j];
  }
  for (int j = j0; j <= j1; ++j)
    s[j] = s[j] * b;
  for (int j = j0; j <= j1; ++j)
    pivotRow[j] += s[j] * up;
  for (int i = l; i < nvc; ++i) {
    const double vi = vc[i];
    double *row = a + static_cast<size_t>(i) * stride;
    for (int j = j0; j <= j1; ++j)
      row[j] += s[j] * vi;
  }
}

// The reflection applied to one contiguous line.
void ReflectLine(double *t, const double *vc, int nvc, double up, double b, int lp, int l) {
  double s = up * t[lp];
  for (int i = l; i < nvc; ++i)
    s += vc[i] * t[i];
  s = s * b;
  t[lp] += s * up;
  for (int i = l; i < nvc; ++i)
    t[i] += s * vc[i];
}

// The rotation of two lines of equal length, element by element as
// ApplyGivens does it.
void RotateLines(double *z1, double *z2, int inc, int count, double c, double s) {
  for (int r = 0; r < count; ++r) {
    const double a = z1[r * inc], b = z2[r * inc];
    z1[r * inc] = a * c + b * s;
    z2[r * inc] = b * c - a * s;
  }
}

// Rotations that cancel e(l) when d(l-1) is negligible: row l-1 is rotated
// against rows l .. k in turn, the fill-in moving right. The left factor u,
// when given, receives the same row rotations.
void CancelSuperdiagonal(TMatrixD *u, double *d, double *e, int k, int l) {
  double h = 0.0, c, s;
  for (int i = l; i <= k; ++i) {
    if (i == l)
      DefAplGivens(d[i], e[l], c, s);
    else
      DefAplGivens(d[i], h, c, s);
    if (i < k) {
      h = 0.0;
      ApplyGivens(e[i + 1], h, c, s);
    }
    if (u) {
      const int m = u->GetNcols();
      double *pu = u->GetMatrixArray();
      RotateLines(pu + static_cast<size_t>(i) * m, pu + static_cast<size_t>(l - 1) * m, 1, m, c, s);
    }
  }
}

} // namespace

TDecompSVD::TDecompSVD(int nrows, int ncols) { Shape(nrows, ncols, "TDecompSVD(int,int"); }

TDecompSVD::TDecompSVD(int row_lwb, int row_upb, int col_lwb, int col_upb) {
  if (Shape(row_upb - row_lwb + 1, col_upb - col_lwb + 1, "TDecompSVD(int,int,int,int")) {
    fRowLwb = row_lwb;
    fColLwb = col_lwb;
  }
}

TDecompSVD::TDecompSVD(const TMatrixD &a, double tol) {
  if (!MK_ASSERT(a.IsValid()))
    return;
  fTol = (tol > 0) ? tol : a.GetTol();
  TakeMatrix(a, "TDecompSVD(const TMatrixD &");
}

TDecompSVD::TDecompSVD(const TDecompSVD &another) : TDecompBase(another) { *this = another; }

TDecompSVD &TDecompSVD::operator=(const TDecompSVD &source) {
  if (this == &source)
    return *this;
  TDecompBase::operator=(source);
  fU.ResizeTo(source.fU);
  fU = source.fU;
  fV.ResizeTo(source.fV);
  fV = source.fV;
  fSig.ResizeTo(source.fSig);
  fSig = source.fSig;
  return *this;
}

// Sizes the members for an nrows x ncols matrix, all indexed from 0.
bool TDecompSVD::Shape(int nrows, int ncols, const char *location) {
  if (nrows < ncols) {
    Error(location, "matrix rows should be >= columns");
    return false;
  }
  fU.ResizeTo(0, nrows - 1, 0, nrows - 1);
  fSig.ResizeTo(0, ncols - 1);
  fV.ResizeTo(0, nrows - 1, 0, ncols - 1);
  return true;
}

void TDecompSVD::TakeMatrix(const TMatrixD &a, const char *location) {
  if (!Shape(a.GetNrows(), a.GetNcols(), location))
    return;
  SetBit(kMatrixSet);
  fRowLwb = a.GetRowLwb();
  fColLwb = a.GetColLwb();
  fU.UnitMatrix();
  fV.SetMatrixArray(a.GetMatrixArray());
}

void TDecompSVD::SetMatrix(const TMatrixD &a) {
  if (!MK_ASSERT(a.IsValid()))
    return;
  ResetStatus();
  fCondition = -1.0;
  TakeMatrix(a, "TDecompSVD(const TMatrixD &");
}

bool TDecompSVD::Decompose() {
  if (!TestBit(kMatrixSet))
    return false;
  // The factors are made once; a repeated call reports the outcome.
  if (TestBit(kDecomposed))
    return true;
  if (TestBit(kSingular))
    return false;
  const int n = GetNcols();
  detail::WorkBuffer<double> scratch(n);
  TVectorD e;
  if (n > 0)
    e.Use(n, scratch.Get());
  Bidiagonalize(fV, fU, fSig, e);
  if (!Diagonalize(fV, fU, fSig, e)) {
    SetBit(kSingular);
    return false;
  }
  SortSingular(fV, fU, fSig);
  fV.ResizeTo(n, n);
  fV.Shift(fColLwb, fColLwb);
  fSig.Shift(fColLwb);
  fU.Transpose(fU);
  fU.Shift(fRowLwb, fColLwb);
  SetBit(kDecomposed);
  return true;
}

bool TDecompSVD::Bidiagonalize(TMatrixD &v, TMatrixD &u, TVectorD &d, TVectorD &e) {
  const int m = v.GetNrows(), n = v.GetNcols();
  double *pv = v.GetMatrixArray();
  double *pu = u.GetMatrixArray();
  double *pd = d.GetMatrixArray();
  double *pe = e.GetMatrixArray();
  std::vector<double> ups(n), weights(n), sums(std::max(m, n));
  TVectorD c(m), r(n);
  double *pc = c.GetMatrixArray();
  double *pr = r.GetMatrixArray();

  for (int i = 0; i < n; ++i) {
    if (i < n - 1 || m > n) {
      for (int t = 0; t < m; ++t)
        pc[t] = pv[static_cast<size_t>(t) * n + i];
      double up, weight;
      DefHouseHolder(c, i, i + 1, up, weight, 0.0);
      ReflectColumns(pv, n, i, n - 1, pc, m, up, weight, i, i + 1, sums.data());
      ReflectColumns(pu, m, 0, m - 1, pc, m, up, weight, i, i + 1, sums.data());
    }
    if (i < n - 2) {
      double *rowI = pv + static_cast<size_t>(i) * n;
      std::copy(rowI, rowI + n, pr);
      DefHouseHolder(r, i + 1, i + 2, ups[i], weights[i], 0.0);
      for (int t = i; t < m; ++t)
        ReflectLine(pv + static_cast<size_t>(t) * n, pr, n, ups[i], weights[i], i + 1, i + 2);
      // Row i keeps the reflection's vector for the accumulation below.
      for (int j = i + 2; j < n; ++j)
        rowI[j] = pr[j];
    }
  }

  for (int i = 0; i < n; ++i)
    pd[i] = pv[static_cast<size_t>(i) * n + i];
  if (n > 0)
    pe[0] = 0.0;
  for (int i = 1; i < n; ++i)
    pe[i] = pv[static_cast<size_t>(i - 1) * n + i];

  // The right reflections multiplied out in the first n rows, last one first.
  for (int i = n - 1; i >= 0; --i) {
    double *rowI = pv + static_cast<size_t>(i) * n;
    if (i < n - 1)
      std::copy(rowI, rowI + n, pr);
    std::fill(rowI, rowI + n, 0.0);
    rowI[i] = 1.0;
    if (i < n - 2)
      ReflectColumns(pv, n, i, n - 1, pr, n, ups[i], weights[i], i + 1, i + 2, sums.data());
  }
  return true;
}

bool TDecompSVD::Diagonalize(TMatrixD &v, TMatrixD &u, TVectorD &d, TVectorD &e) {
  const int n = v.GetNcols(), m = v.GetNrows();
  double *pv = v.GetMatrixArray();
  double *pd = d.GetMatrixArray();
  double *pe = e.GetMatrixArray();

  // Negligible means small against the bidiagonal matrix's own scale, so
  // that scaling the matrix scales the singular values and nothing else.
  double scale = 0.0;
  for (int i = 0; i < n; ++i)
    scale = std::max(scale, std::fabs(pd[i]) + std::fabs(pe[i]));
  const double limit = 2.220446049250313e-16 * scale;

  bool ok = true;
  int passes = 0;
  for (int k = n - 1; k >= 0; --k) {
    while (k > 0) {
      if (std::fabs(pd[k]) <= limit)
        Diag_1(v, d, e, k);
      int l = k;
      for (; l >= 1; --l) {
        if (std::fabs(pe[l]) <= limit)
          break;
        // A negligible d(l-1) splits the matrix as well once e(l) is
        // rotated away; the QR pass could not work across it.
        if (std::fabs(pd[l - 1]) <= limit) {
          CancelSuperdiagonal(&u, pd, pe, k, l);
          break;
        }
      }
      if (l < 1)
        l = 0;
      if (l == k)
        break;
      Diag_3(v, u, d, e, k, l);
      ++passes;
      if (passes > 10 * n) {
        TError::Error("TDecompSVD::Diagonalize", "no convergence after %d steps", passes);
        ok = false;
        break;
      }
    }
    if (pd[k] < 0.0) {
      pd[k] = -pd[k];
      for (int r = 0; r < m; ++r)
        pv[static_cast<size_t>(r) * n + k] *= -1.0;
    }
  }
  return ok;
}

void TDecompSVD::Diag_1(TMatrixD &v, TVectorD &d, TVectorD &e, int k) {
  const int n = v.GetNcols();
  double *pv = v.GetMatrixArray();
  double *pd = d.GetMatrixArray();
  double *pe = e.GetMatrixArray();
  double h = 0.0, c, s;
  for (int i = k - 1; i >= 0; --i) {
    if (i == k - 1)
      DefAplGivens(pd[i], pe[k], c, s);
    else
      DefAplGivens(pd[i], h, c, s);
    if (i > 0) {
      h = 0.0;
      ApplyGivens(pe[i], h, c, s);
    }
    RotateLines(pv + i, pv + k, n, n, c, s);
  }
}

void TDecompSVD::Diag_2(TVectorD &d, TVectorD &e, int k, int l) {
  CancelSuperdiagonal(nullptr, d.GetMatrixArray(), e.GetMatrixArray(), k, l);
}

void TDecompSVD::Diag_3(TMatrixD &v, TMatrixD &u, TVectorD &d, TVectorD &e, int k, int l) {
  const int n = v.GetNcols(), m = u.GetNcols();
  double *pv = v.GetMatrixArray();
  double *pu = u.GetMatrixArray();
  double *pd = d.GetMatrixArray();
  double *pe = e.GetMatrixArray();

  // The shift from the trailing 2 x 2 block. A zero d(k-1) (or a product
  // that underflows) makes f infinite, whose limit is a zero correction term.
  double f;
  double correction = 0.0;
  const double den = 2.0 * pe[k] * pd[k - 1];
  if (den != 0.0) {
    f = ((pd[k - 1] - pd[k]) * (pd[k - 1] + pd[k]) + (pe[k - 1] - pe[k]) * (pe[k - 1] + pe[k])) / den;
    const double g = (std::fabs(f) > 1e10) ? std::fabs(f) : std::sqrt(f * f + 1.0);
    const double t = (f >= 0.0) ? f + g : f - g;
    correction = pd[k - 1] / t;
  }
  f = ((pd[l] - pd[k]) * (pd[l] + pd[k]) + pe[k] * (correction - pe[k])) / pd[l];

  double h = 0.0, c, s;
  for (int i = l; i < k; ++i) {
    if (i == l)
      DefGivens(f, pe[i + 1], c, s);
    else
      DefAplGivens(pe[i], h, c, s);
    ApplyGivens(pd[i], pe[i + 1], c, s);
    h = s * pd[i + 1];
    pd[i + 1] = c * pd[i + 1];
    RotateLines(pv + i, pv + i + 1, n, n, c, s);

    DefAplGivens(pd[i], h, c, s);
    ApplyGivens(pe[i + 1], pd[i + 1], c, s);
    if (i < k - 1) {
      h = s * pe[i + 2];
      pe[i + 2] = c * pe[i + 2];
    }
    RotateLines(pu + static_cast<size_t>(i) * m, pu + static_cast<size_t>(i + 1) * m, 1, m, c, s);
  }
}

void TDecompSVD::SortSingular(TMatrixD &v, TMatrixD &u, TVectorD &d) {
  const int n = d.GetNrows();
  if (n < 2)
    return;
  const int nv = v.GetNcols(), m = u.GetNcols();
  double *pv = v.GetMatrixArray();
  double *pu = u.GetMatrixArray();
  double *pd = d.GetMatrixArray();
  for (;;) {
    bool ordered = true;
    for (int i = 1; i < n; ++i)
      if (pd[i] > pd[i - 1])
        ordered = false;
    if (ordered)
      return;
    for (int i = 1; i < n; ++i) {
      int p = i - 1;
      for (int j = i; j < n; ++j)
        if (pd[j] > pd[p])
          p = j;
      if (p == i - 1)
        continue;
      std::swap(pd[p], pd[i - 1]);
      for (int r = 0; r < n; ++r)
        std::swap(pv[static_cast<size_t>(r) * nv + p], pv[static_cast<size_t>(r) * nv + i - 1]);
      std::swap_ranges(pu + static_cast<size_t>(p) * m, pu + static_cast<size_t>(p + 1) * m,
                       pu + static_cast<size_t>(i - 1) * m);
    }
  }
}

// x = V * diag(1/sig) * U^T * b with the small singular values cut off; x
// goes to the first n elements of b.
void TDecompSVD::SolveInPlace(double *b, int inc) const {
  const int m = fU.GetNrows(), n = fV.GetNrows();
  const double *pu = fU.GetMatrixArray();
  const double *pv = fV.GetMatrixArray();
  const double *sig = fSig.GetMatrixArray();
  const double threshold = (n > 0) ? sig[0] * fTol : 0.0;
  std::vector<double> t(n, 0.0);
  for (int r = 0; r < m; ++r) {
    const double br = b[r * inc];
    const double *row = pu + static_cast<size_t>(r) * m;
    for (int i = 0; i < n; ++i)
      t[i] += row[i] * br;
  }
  for (int i = 0; i < n; ++i)
    t[i] = (sig[i] > threshold) ? t[i] / sig[i] : 0.0;
  for (int r = 0; r < n; ++r) {
    const double *row = pv + static_cast<size_t>(r) * n;
    double x = 0.0;
    for (int i = 0; i < n; ++i)
      x += row[i] * t[i];
    b[r * inc] = x;
  }
}

// x = U * diag(1/sig) * V^T * b for a square matrix.
void TDecompSVD::TransSolveInPlace(double *b, int inc) const {
  const int n = fV.GetNrows();
  const double *pu = fU.GetMatrixArray();
  const double *pv = fV.GetMatrixArray();
  const double *sig = fSig.GetMatrixArray();
  const double threshold = (n > 0) ? sig[0] * fTol : 0.0;
  std::vector<double> t(n, 0.0);
  for (int r = 0; r < n; ++r) {
    const double br = b[r * inc];
    const double *row = pv + static_cast<size_t>(r) * n;
    for (int i = 0; i < n; ++i)
      t[i] += row[i] * br;
  }
  for (int i = 0; i < n; ++i)
    t[i] = (sig[i] > threshold) ? t[i] / sig[i] : 0.0;
  for (int r = 0; r < n; ++r) {
    const double *row = pu + static_cast<size_t>(r) * n;
    double x = 0.0;
    for (int i = 0; i < n; ++i)
      x += row[i] * t[i];
    b[r * inc] = x;
  }
}

bool TDecompSVD::SolveReady(TLAObject &owner, int nrows, int lwb, double *b, int inc, const char *location) {
  if (!ReadyToSolve(owner, location, [&] { return RowsMisfit(nrows, lwb, fU.GetNrows(), fU.GetRowLwb()); }))
    return false;
  SolveInPlace(b, inc);
  return true;
}

bool TDecompSVD::TransSolveReady(TLAObject &owner, int nrows, int lwb, double *b, int inc,
                                 const char *location) {
  const bool ready = ReadyToSolve(owner, location, [&]() -> const char * {
    if (fU.GetNrows() != fV.GetNrows() || fU.GetRowLwb() != fV.GetRowLwb())
      return "matrix should be square";
    return RowsMisfit(nrows, lwb, fV.GetNrows(), fV.GetRowLwb());
  });
  if (!ready)
    return false;
  TransSolveInPlace(b, inc);
  return true;
}

bool TDecompSVD::Solve(TVectorD &b) {
  if (!MK_ASSERT(b.IsValid()))
    return false;
  return SolveReady(b, b.GetNrows(), b.GetLwb(), b.GetMatrixArray(), 1, "Solve(TVectorD &");
}

TVectorD TDecompSVD::Solve(const TVectorD &b, bool &ok) {
  TVectorD x = b;
  ok = Solve(x);
  if (x.IsValid())
    x.ResizeTo(fRowLwb, fRowLwb + GetNcols() - 1);
  return x;
}

// The solution takes the column's first n elements, as in the vector form.
bool TDecompSVD::Solve(TMatrixDColumn &cb) {
  TMatrixDBase *b = detail::ColumnOwner(cb);
  return b &&
         SolveReady(*b, b->GetNrows(), b->GetRowLwb(), cb.GetPtr(), cb.GetInc(), "Solve(TMatrixDColumn &");
}

bool TDecompSVD::TransSolve(TVectorD &b) {
  if (!MK_ASSERT(b.IsValid()))
    return false;
  return TransSolveReady(b, b.GetNrows(), b.GetLwb(), b.GetMatrixArray(), 1, "TransSolve(TVectorD &");
}

TVectorD TDecompSVD::TransSolve(const TVectorD &b, bool &ok) {
  TVectorD x = b;
  ok = TransSolve(x);
  if (x.IsValid())
    x.ResizeTo(fRowLwb, fRowLwb + GetNcols() - 1);
  return x;
}

bool TDecompSVD::TransSolve(TMatrixDColumn &cb) {
  TMatrixDBase *b = detail::ColumnOwner(cb);
  return b && TransSolveReady(*b, b->GetNrows(), b->GetRowLwb(), cb.GetPtr(), cb.GetInc(),
                              "TransSolve(TMatrixDColumn &");
}

double TDecompSVD::Condition() {
  if (TestBit(kCondition))
    return fCondition;
  fCondition = -1.0;
  if (TestBit(kSingular) || (!TestBit(kDecomposed) && !Decompose()))
    return fCondition;
  const int n = fSig.GetNrows();
  if (n > 0) {
    const double *sig = fSig.GetMatrixArray();
    if (sig[n - 1] > 0.0)
      fCondition = sig[0] / sig[n - 1];
  }
  SetBit(kCondition);
  return fCondition;
}

// |det A| as the product of the singular values.
void TDecompSVD::Det(double &d1, double &d2) {
  if (!TestBit(kDetermined)) {
    if (!TestBit(kDecomposed))
      Decompose();
    fDet1 = fDet2 = 0.0;
    if (!TestBit(kSingular) && MK_ASSERT(fSig.IsValid()))
      DiagProd(fSig, fTol, fDet1, fDet2);
    SetBit(kDetermined);
  }
  d1 = fDet1;
  d2 = fDet2;
}

bool TDecompSVD::Invert(TMatrixD &inv) { return detail::DecompInvert(*this, inv); }

TMatrixD TDecompSVD::Invert() { return detail::DecompInverse(*this); }

TMatrixD TDecompSVD::GetMatrix() {
  // One named result on every path, so that an invalid one is never copied.
  TMatrixD result;
  if (TestBit(kSingular) || (!TestBit(kDecomposed) && !Decompose())) {
    result.Invalidate();
    return result;
  }
  const int m = GetNrows(), n = GetNcols();
  TMatrixD s(fColLwb, fColLwb + m - 1, fColLwb, fColLwb + n - 1);
  double *ps = s.GetMatrixArray();
  const double *sig = fSig.GetMatrixArray();
  for (int i = 0; i < n; ++i)
    ps[i * n + i] = sig[i];
  const TMatrixD us(fU, TMatrixDBase::kMult, s);
  result.AMultBt(us, fV, 1);
  return result;
}

const TMatrixD &TDecompSVD::GetU() {
  if (!TestBit(kDecomposed))
    Decompose();
  return fU;
}

const TMatrixD &TDecompSVD::GetV() {
  if (!TestBit(kDecomposed))
    Decompose();
  return fV;
}

const TVectorD &TDecompSVD::GetSig() {
  if (!TestBit(kDecomposed))
    Decompose();
  return fSig;
}

void TDecompSVD::Print(const char *option) const {
  TDecompBase::Print(option);
  fU.Print("fU");
  fV.Print("fV");
  fSig.Print("fSig");
}
