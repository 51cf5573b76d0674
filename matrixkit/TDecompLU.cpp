#include "matrixkit/TDecompLU.h"

#include "matrixkit/detail/DecompShared.h"
#include "matrixkit/detail/SimdDot.h"
#include "matrixkit/detail/WorkBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace detail = matrixkit::detail;

namespace {

#if MK_WIDE_SUMS
// Crout's method with the wide sums, eight columns at a time. Every sum of
// an element in rows j0 and below of block [j0, j0 + 8) (j0 a multiple of 8)
// has its whole blocks of eight below j0 and the rest in its tail, so those
// partial sums are taken for the whole block at once, each row read once
// for all its columns; rows above the block go in groups of eight, whose
// sums share the whole blocks below the group. The tails, the pivoting and
// every sum's order are those of the column-by-column method.
template <class Pivot> bool CroutBlocksWide(double *pLU, int n, const Pivot &pivot) {
  constexpr int kBlock = 8;             // the sums' blocks: no other width keeps their order
  constexpr long kLaneRow = kBlock * 8; // the partial sums of one row
  std::unique_ptr<double[]> store(new double[static_cast<size_t>(n) * kBlock]);
  std::unique_ptr<double[]> lanes(new double[static_cast<size_t>(n) * kLaneRow]);
  double *c[kBlock];
  for (int j0 = 0; j0 < n; j0 += kBlock) {
    const int w = std::min(kBlock, n - j0);
    double *const columns = store.get();
    for (int q = 0; q < w; ++q)
      c[q] = columns + static_cast<size_t>(q) * n;
    for (int k = 0; k < n; ++k) {
      const double *row = pLU + static_cast<size_t>(k) * n + j0;
      for (int q = 0; q < w; ++q)
        columns[static_cast<size_t>(q) * n + k] = row[q];
    }
    // The sums of rows r0 .. r1 - 1 over the whole blocks below p, three
    // rows and two columns at a time.
    auto blockLanes = [&](int r0, int r1, int p) {
      for (int i = r0; i < r1; i += 3)
        for (int q = 0; q < w; q += 2)
          matrixkit::detail::BlockLanesWide(pLU + static_cast<size_t>(i) * n, n, std::min(3, r1 - i), c[q],
                                            q + 1 < w ? c[q + 1] : nullptr, p,
                                            lanes.get() + (i - r0) * kLaneRow + 8 * q, kLaneRow);
    };
    auto finish = [&](int r0, int i, int q, int p, int length) {
      return matrixkit::detail::FinishLanesWide(lanes.get() + (i - r0) * kLaneRow + 8 * q,
                                                pLU + static_cast<size_t>(i) * n, c[q], p, length);
    };
    for (int i0 = 0; i0 < j0; i0 += 8) {
      blockLanes(i0, i0 + 8, i0);
      // Row by row, its sums in the block's columns side by side.
      for (int i = i0; i < i0 + 8; ++i) {
        const double *row = pLU + static_cast<size_t>(i) * n;
        const double *rows[4] = {row, row, row, row};
        int q = 0;
        for (; q + 4 <= w; q += 4) {
          double *targets[4] = {c[q] + i, c[q + 1] + i, c[q + 2] + i, c[q + 3] + i};
          matrixkit::detail::FinishLanes4Wide(lanes.get() + (i - i0) * kLaneRow + 8 * q, 8, rows, c + q, i0,
                                              i, targets);
        }
        for (; q < w; ++q)
          c[q][i] -= finish(i0, i, q, i0, i);
      }
    }
    blockLanes(j0, n, j0);
    for (int q = 0; q < w; ++q) {
      const int j = j0 + q;
      // The block's rows above the diagonal in turn, then the rows below it,
      // whose sums all end at j, four at a time.
      for (int i = j0; i < j; ++i)
        c[q][i] -= finish(j0, i, q, j0, i);
      const double *column[4] = {c[q], c[q], c[q], c[q]};
      int i = j;
      for (; i + 4 <= n; i += 4) {
        const double *rows[4] = {pLU + static_cast<size_t>(i) * n, pLU + static_cast<size_t>(i + 1) * n,
                                 pLU + static_cast<size_t>(i + 2) * n, pLU + static_cast<size_t>(i + 3) * n};
        double *targets[4] = {c[q] + i, c[q] + i + 1, c[q] + i + 2, c[q] + i + 3};
        matrixkit::detail::FinishLanes4Wide(lanes.get() + (i - j0) * kLaneRow + 8 * q, kLaneRow, rows, column,
                                            j0, j, targets);
      }
      for (; i < n; ++i)
        c[q][i] -= finish(j0, i, q, j0, j);
      int imax = 0;
      if (!pivot(j, c[q], imax))
        return false;
      if (imax != j) { // the block's later columns and sums follow the interchange
        for (int r = q + 1; r < w; ++r)
          std::swap(c[r][j], c[r][imax]);
        std::swap_ranges(lanes.get() + (j - j0) * kLaneRow, lanes.get() + (j - j0 + 1) * kLaneRow,
                         lanes.get() + (imax - j0) * kLaneRow);
      }
    }
  }
  return true;
}
#endif

} // namespace

TDecompLU::TDecompLU() : fImplicitPivot(0), fIndexLength(0), fSign(0.0) {}

TDecompLU::TDecompLU(int nrows) : fImplicitPivot(0), fIndexLength(nrows), fSign(1.0) {
  fIndex.reset(new int[nrows > 0 ? nrows : 1]());
  fLU.ResizeTo(nrows, nrows);
}

TDecompLU::TDecompLU(int row_lwb, int row_upb)
    : fImplicitPivot(0), fIndexLength(row_upb - row_lwb + 1), fSign(1.0) {
  fIndex.reset(new int[fIndexLength > 0 ? fIndexLength : 1]());
  fRowLwb = fColLwb = row_lwb;
  fLU.ResizeTo(row_lwb, row_upb, row_lwb, row_upb);
}

TDecompLU::TDecompLU(const TMatrixD &a, double tol, int implicit)
    : fImplicitPivot(0), fIndexLength(0), fSign(0.0) {
  if (!MK_ASSERT(a.IsValid()))
    return;
  if (a.GetNrows() != a.GetNcols() || a.GetRowLwb() != a.GetColLwb()) {
    Error("TDecompLU(const TMatrixD &", "matrix should be square");
    return;
  }
  fImplicitPivot = implicit;
  fTol = (tol > 0) ? tol : a.GetTol();
  TakeMatrix(a);
}

TDecompLU::TDecompLU(const TDecompLU &another) : TDecompBase(another), fIndexLength(0), fSign(0.0) {
  *this = another;
}

TDecompLU &TDecompLU::operator=(const TDecompLU &source) {
  if (this == &source)
    return *this;
  TDecompBase::operator=(source);
  fLU.ResizeTo(source.fLU);
  fLU = source.fLU;
  fSign = source.fSign;
  fImplicitPivot = source.fImplicitPivot;
  if (fIndexLength != source.fIndexLength || !fIndex) {
    fIndexLength = source.fIndexLength;
    fIndex.reset(new int[fIndexLength > 0 ? fIndexLength : 1]());
  }
  if (source.fIndex && fIndexLength > 0)
    std::memcpy(fIndex.get(), source.fIndex.get(), fIndexLength * sizeof(int));
  return *this;
}

// Stores a square matrix with equal lower bounds as the one to decompose.
void TDecompLU::TakeMatrix(const TMatrixD &a) {
  SetBit(kMatrixSet);
  fCondition = a.Norm1();
  fSign = 1.0;
  if (fIndexLength != a.GetNcols() || !fIndex) {
    fIndexLength = a.GetNcols();
    fIndex.reset(new int[fIndexLength > 0 ? fIndexLength : 1]());
  }
  fRowLwb = a.GetRowLwb();
  fColLwb = a.GetColLwb();
  fLU.ResizeTo(a);
  fLU = a;
}

void TDecompLU::SetMatrix(const TMatrixD &a) {
  if (!MK_ASSERT(a.IsValid()))
    return;
  ResetStatus();
  if (a.GetNrows() != a.GetNcols() || a.GetRowLwb() != a.GetColLwb()) {
    Error("TDecompLU(const TMatrixD &", "matrix should be square");
    return;
  }
  TakeMatrix(a);
}

bool TDecompLU::Decompose() {
  if (!TestBit(kMatrixSet))
    return false;
  int nrZeros = 0;
  const bool ok = fImplicitPivot ? DecomposeLUCrout(fLU, fIndex.get(), fSign, fTol, nrZeros)
                                 : DecomposeLUGauss(fLU, fIndex.get(), fSign, fTol, nrZeros);
  SetBit(ok ? kDecomposed : kSingular);
  return ok;
}

bool TDecompLU::DecomposeLUCrout(TMatrixD &lu, int *index, double &sign, double tol, int &nrZeros) {
  const int n = lu.GetNcols();
  double *pLU = lu.GetMatrixArray();
  detail::WorkBuffer<double> scaleStore(n);
  double *scale = scaleStore.Get();
  sign = 1.0;
  nrZeros = 0;
  for (int i = 0; i < n; ++i) {
    // Four running maxima, so that the compares do not wait on each other;
    // the largest magnitude is the same in any order.
    const double *row = pLU + i * n;
    double m0 = 0.0, m1 = 0.0, m2 = 0.0, m3 = 0.0;
    int j = 0;
    for (; j + 4 <= n; j += 4) {
      m0 = std::max(m0, std::fabs(row[j]));
      m1 = std::max(m1, std::fabs(row[j + 1]));
      m2 = std::max(m2, std::fabs(row[j + 2]));
      m3 = std::max(m3, std::fabs(row[j + 3]));
    }
    for (; j < n; ++j)
      m0 = std::max(m0, std::fabs(row[j]));
    const double largest = std::max(std::max(m0, m1), std::max(m2, m3));
    scale[i] = (largest == 0.0) ? 0.0 : 1.0 / largest;
  }
  // Column j is worked on in a contiguous copy, so that every sum runs over
  // two contiguous sequences; the order of the terms is that of the method.
  detail::WorkBuffer<double> columnStore(n);
  double *col = columnStore.Get();
  const detail::Sums sums;
  // The pivot search of column j over its finished copy c, then storing,
  // interchange and scaling of the multipliers; false when singular. The
  // locals are captured by value: were their addresses held here, every call
  // into the sums below would force them to be read again from memory.
  auto pivot = [n, pLU, scale, index, tol, &sign, &nrZeros](int j, double *c, int &imax) {
    double largest = 0.0;
    imax = 0;
    for (int i = j; i < n; ++i) {
      const double t = scale[i] * std::fabs(c[i]);
      if (t >= largest) { // ties go to the later row
        largest = t;
        imax = i;
      }
    }
    for (int k = 0; k < n; ++k)
      pLU[k * n + j] = c[k];
    if (j != imax) {
      for (int k = 0; k < n; ++k)
        std::swap(pLU[imax * n + k], pLU[j * n + k]);
      sign = -sign;
      scale[imax] = scale[j];
    }
    index[j] = imax;
    if (pLU[j * n + j] == 0.0) {
      TError::Error("TDecompLU::DecomposeLUCrout", "matrix is singular");
      return false;
    }
    if (std::fabs(pLU[j * n + j]) < tol)
      ++nrZeros;
    if (j != n - 1) {
      const double tmp = 1.0 / pLU[j * n + j];
      for (int i = j + 1; i < n; ++i)
        pLU[i * n + j] *= tmp;
    }
    return true;
  };
#if MK_WIDE_SUMS
  if (sums.wide)
    return CroutBlocksWide(pLU, n, pivot);
#endif
  for (int j = 0; j < n; ++j) {
    int imax = 0;
    for (int k = 0; k < n; ++k)
      col[k] = pLU[k * n + j];
    sums.UpperSums(pLU, n, col, j);
    // The rows below the diagonal all sum against col[0..j): four at a time.
    for (int i0 = j; i0 < n; i0 += 4) {
      sums.SubtractDotRows(pLU + i0 * n, n, col, j, std::min(4, n - i0), col + i0, 1);
    }
    if (!pivot(j, col, imax))
      return false;
  }
  return true;
}

bool TDecompLU::DecomposeLUGauss(TMatrixD &lu, int *index, double &sign, double tol, int &nrZeros) {
  const int n = lu.GetNcols();
  double *pLU = lu.GetMatrixArray();
  sign = 1.0;
  nrZeros = 0;
  if (n >= 1)
    index[n - 1] = n - 1;
  for (int j = 0; j < n - 1; ++j) {
    int imax = j;
    double largest = std::fabs(pLU[j * n + j]);
    for (int i = j + 1; i < n; ++i)
      if (std::fabs(pLU[i * n + j]) > largest) { // ties go to the earlier row
        largest = std::fabs(pLU[i * n + j]);
        imax = i;
      }
    if (imax != j) {
      for (int k = 0; k < n; ++k)
        std::swap(pLU[imax * n + k], pLU[j * n + k]);
      sign = -sign;
    }
    index[j] = imax;
    const double p = pLU[j * n + j];
    if (p == 0.0) {
      TError::Error("TDecompLU::DecomposeLUGauss", "matrix is singular");
      return false;
    }
    if (std::fabs(p) < tol)
      ++nrZeros;
    for (int i = j + 1; i < n; ++i) {
      const double r = pLU[i * n + j] / p;
      pLU[i * n + j] = r;
      for (int k = j + 1; k < n; ++k)
        pLU[i * n + k] -= pLU[j * n + k] * r;
    }
  }
  return true;
}

// Steps shared by the solving forms; false (with `rhs` invalidated) when the
// right-hand side cannot be solved for.
bool TDecompLU::SolveReady(TLAObject &rhs, int nrows, int rowLwb, const char *shapeLocation,
                           const char *pivotLocation) {
  if (!ReadyToSolve(rhs, shapeLocation,
                    [&] { return RowsMisfit(nrows, rowLwb, fLU.GetNrows(), fLU.GetRowLwb()); }))
    return false;
  const int n = fLU.GetNrows();
  const double *pLU = fLU.GetMatrixArray();
  for (int i = 0; i < n; ++i) {
    const double u = pLU[i * n + i];
    if (std::fabs(u) < fTol) {
      Error(pivotLocation, "LU[%d,%d]=%.4e < %.4e", i, i, u, fTol);
      rhs.SetBit(kInvalid);
      return false;
    }
  }
  return true;
}

void TDecompLU::SolveInPlace(double *b, int inc) const {
  const int n = fLU.GetNrows();
  const double *pLU = fLU.GetMatrixArray();
  const int *index = fIndex.get();
  int first = -1;
  for (int i = 0; i < n; ++i) {
    const int ip = index[i];
    double r = b[ip * inc];
    b[ip * inc] = b[i * inc];
    if (first >= 0) {
      for (int j = first; j < i; ++j)
        r -= pLU[i * n + j] * b[j * inc];
    } else if (r != 0.0) {
      first = i;
    }
    b[i * inc] = r;
  }
  for (int i = n - 1; i >= 0; --i) {
    double r = b[i * inc];
    for (int j = i + 1; j < n; ++j)
      r -= pLU[i * n + j] * b[j * inc];
    b[i * inc] = r / pLU[i * n + i];
  }
}

void TDecompLU::TransSolveInPlace(double *b, int inc) const {
  const int n = fLU.GetNrows();
  const double *pLU = fLU.GetMatrixArray();
  const int *index = fIndex.get();
  for (int i = 0; i < n; ++i) {
    double r = b[i * inc];
    for (int j = 0; j < i; ++j)
      r -= pLU[j * n + i] * b[j * inc];
    b[i * inc] = r / pLU[i * n + i];
  }
  int last = -1;
  for (int i = n - 1; i >= 0; --i) {
    double r = b[i * inc];
    if (last >= 0) {
      for (int j = i + 1; j <= last; ++j)
        r -= pLU[j * n + i] * b[j * inc];
    } else if (r != 0.0) {
      last = i;
    }
    const int ip = index[i];
    b[i * inc] = b[ip * inc];
    b[ip * inc] = r;
  }
}

bool TDecompLU::Solve(TVectorD &b) {
  if (!MK_ASSERT(b.IsValid()))
    return false;
  if (!SolveReady(b, b.GetNrows(), b.GetLwb(), "Solve(TVectorD &", "Solve(TVectorD &b)"))
    return false;
  SolveInPlace(b.GetMatrixArray(), 1);
  return true;
}

TVectorD TDecompLU::Solve(const TVectorD &b, bool &ok) {
  TVectorD x = b;
  ok = Solve(x);
  return x;
}

bool TDecompLU::Solve(TMatrixDColumn &cb) {
  TMatrixDBase *b = detail::ColumnOwner(cb);
  if (!b)
    return false;
  if (!SolveReady(*b, b->GetNrows(), b->GetRowLwb(), "Solve(TMatrixDColumn &", "Solve(TMatrixDColumn &cb)"))
    return false;
  SolveInPlace(cb.GetPtr(), cb.GetInc());
  return true;
}

bool TDecompLU::TransSolve(TVectorD &b) {
  if (!MK_ASSERT(b.IsValid()))
    return false;
  if (!SolveReady(b, b.GetNrows(), b.GetLwb(), "TransSolve(TVectorD &", "TransSolve(TVectorD &b)"))
    return false;
  TransSolveInPlace(b.GetMatrixArray(), 1);
  return true;
}

TVectorD TDecompLU::TransSolve(const TVectorD &b, bool &ok) {
  TVectorD x = b;
  ok = TransSolve(x);
  return x;
}

bool TDecompLU::TransSolve(TMatrixDColumn &cb) {
  TMatrixDBase *b = detail::ColumnOwner(cb);
  if (!b)
    return false;
  if (!SolveReady(*b, b->GetNrows(), b->GetRowLwb(), "TransSolve(TMatrixDColumn &",
                  "TransSolve(TMatrixDColumn &cb)"))
    return false;
  TransSolveInPlace(cb.GetPtr(), cb.GetInc());
  return true;
}

void TDecompLU::Det(double &d1, double &d2) {
  if (!TestBit(kDetermined)) {
    if (!TestBit(kDecomposed))
      Decompose();
    TDecompBase::Det(d1, d2);
    fDet1 *= fSign;
    SetBit(kDetermined);
  }
  d1 = fDet1;
  d2 = fDet2;
}

void TDecompLU::Invert(TMatrixD &inv) {
  if (inv.GetNrows() != GetNrows() || inv.GetNcols() != GetNcols() || inv.GetRowLwb() != fRowLwb ||
      inv.GetColLwb() != fColLwb) {
    Error("Invert(TMatrixD &", "Input matrix has wrong shape");
    inv.Invalidate();
    return;
  }
  inv.UnitMatrix();
  MultiSolve(inv);
}

TMatrixD TDecompLU::Invert() {
  const int rowUpb = fRowLwb + GetNrows() - 1;
  TMatrixD inv(fRowLwb, rowUpb, fRowLwb, rowUpb);
  inv.UnitMatrix();
  MultiSolve(inv);
  return inv;
}

TMatrixD &TDecompLU::GetLU() {
  if (!TestBit(kDecomposed))
    Decompose();
  return fLU;
}

TMatrixD TDecompLU::GetMatrix() {
  // One named result on every path: copying the invalid empty matrix would
  // fail the validity assertion of the copy constructor.
  TMatrixD m;
  if (TestBit(kSingular) || (!TestBit(kDecomposed) && !Decompose())) {
    m.Invalidate();
    return m;
  }
  const int n = fLU.GetNrows();
  TMatrixD l(fLU), u(fLU);
  double *pl = l.GetMatrixArray(), *pu = u.GetMatrixArray();
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      if (j > i)
        pl[i * n + j] = 0.0;
      else if (j == i)
        pl[i * n + j] = 1.0;
      if (j < i)
        pu[i * n + j] = 0.0;
    }
  m.ResizeTo(fLU);
  m.Mult(l, u);
  double *pm = m.GetMatrixArray();
  for (int i = n - 1; i >= 0; --i) {
    const int ip = fIndex[i];
    if (ip != i)
      for (int k = 0; k < n; ++k)
        std::swap(pm[i * n + k], pm[ip * n + k]);
  }
  return m;
}

bool TDecompLU::InvertLU(TMatrixD &lu, double tol, double *det) {
  if (lu.GetNrows() != lu.GetNcols() || lu.GetRowLwb() != lu.GetColLwb()) {
    TError::Error("TDecompLU::InvertLU", "matrix should be square");
    lu.Invalidate();
    return false;
  }
  const int n = lu.GetNcols();
  double *pLU = lu.GetMatrixArray();
  detail::WorkBuffer<int> indexStore(n);
  int *index = indexStore.Get();
  double sign = 1.0;
  int nrZeros = 0;
  if (!DecomposeLUCrout(lu, index, sign, tol, nrZeros) || nrZeros > 0) {
    lu.Invalidate();
    TError::Error("TDecompLU::InvertLU", "matrix is singular, %d diag elements < tolerance of %.4e", nrZeros,
                  tol);
    return false;
  }
  if (det) {
    TVectorD diagv(n);
    for (int i = 0; i < n; ++i)
      diagv(i) = pLU[i * n + i];
    double d1, d2;
    DiagProd(diagv, tol, d1, d2);
    *det = d1 * sign * std::pow(2.0, d2);
  }
  // U^-1 in place, column by column. Column j is worked on in a contiguous
  // copy, and the finished columns are also kept as rows of `done`, so that
  // every update runs over contiguous elements. The columns go in blocks of
  // eight: a finished column i before the block updates all of the block's
  // columns while it is at hand in the cache, then each column takes the
  // block's own finished columns in turn. Each column gets the operations of
  // the column-wise method in its order.
  constexpr int kBlock = 8, kSolveBlock = 4;
  const detail::Sums sums;
  std::unique_ptr<double[]> done(new double[static_cast<size_t>(n) * n > 0 ? static_cast<size_t>(n) * n : 1]);
  std::unique_ptr<double[]> colStore(new double[static_cast<size_t>(n) * kBlock + 1]);
  // Step i of the method on column j's copy.
  auto step = [&](double *colj, int i) {
    const double uij = colj[i];
    if (uij != 0.0) {
      const double *ui = done.get() + static_cast<size_t>(i) * n; // column i of U^-1
      sums.Axpy(colj, ui, uij, i);
      colj[i] = uij * ui[i];
    }
  };
  for (int j0 = 0; j0 < n; j0 += kBlock) {
    const int j1 = std::min(n, j0 + kBlock);
    for (int j = j0; j < j1; ++j) {
      double *colj = colStore.get() + static_cast<size_t>(j - j0) * n;
      for (int k = 0; k <= j; ++k)
        colj[k] = pLU[k * n + j];
      colj[j] = 1.0 / colj[j];
    }
    for (int i = 0; i < j0; ++i)
      for (int j = j0; j < j1; ++j)
        step(colStore.get() + static_cast<size_t>(j - j0) * n, i);
    for (int j = j0; j < j1; ++j) {
      double *colj = colStore.get() + static_cast<size_t>(j - j0) * n;
      for (int i = j0; i < j; ++i)
        step(colj, i);
      const double mLU_jj = -colj[j];
      for (int i = 0; i < j; ++i)
        colj[i] *= mLU_jj;
      double *dj = done.get() + static_cast<size_t>(j) * n;
      for (int k = 0; k <= j; ++k) {
        pLU[k * n + j] = colj[k];
        dj[k] = colj[k];
      }
    }
  }
  // Solve X * L = U^-1. Each row of X is a back substitution of its own;
  // the columns go in blocks of eight from the right, and each group of four
  // rows runs through a block's columns while its elements are at hand in
  // the cache. Every sum is the one of the column-by-column order.
  std::unique_ptr<double[]> workStore(new double[static_cast<size_t>(n) * kSolveBlock + 1]);
  for (int j1 = n; j1 > 0; j1 -= kSolveBlock) {
    const int j0 = std::max(0, j1 - kSolveBlock);
    // Column j of L, below the diagonal, as work j - j0; zero in its place.
    for (int j = j0; j < j1; ++j) {
      double *work = workStore.get() + static_cast<size_t>(j - j0) * n;
      for (int i = j + 1; i < n; ++i) {
        work[i] = pLU[i * n + j];
        pLU[i * n + j] = 0.0;
      }
    }
    for (int i0 = 0; i0 < n; i0 += 4) {
      const int count = std::min(4, n - i0);
      for (int j = j1 - 1; j >= j0; --j) {
        if (j == n - 1)
          continue;
        const double *work = workStore.get() + static_cast<size_t>(j - j0) * n;
        sums.SubtractDotRows(pLU + i0 * n + j + 1, n, work + j + 1, n - j - 1, count, pLU + i0 * n + j, n);
      }
    }
  }
  // Undo the interchanges on the columns.
  for (int j = n - 1; j >= 0; --j) {
    const int jperm = index[j];
    if (jperm != j)
      for (int i = 0; i < n; ++i)
        std::swap(pLU[i * n + j], pLU[i * n + jperm]);
  }
  return true;
}

void TDecompLU::Print(const char *option) const {
  TDecompBase::Print(option);
  std::printf("fImplicitPivot = %d\n", fImplicitPivot);
  std::printf("fSign          = %f\n", fSign);
  std::printf("fIndex:\n");
  for (int i = 0; i < fIndexLength; ++i)
    std::printf("[%d] = %d\n", i, fIndex[i]);
  std::fflush(stdout);
  fLU.Print("fLU");
}
