/*
 * Factors a symmetric matrix as U * D * U^T and uses the factors to solve linear systems and to
 * build the inverse. TakeElements copies the input into fU, Decompose overwrites the upper
 * triangle of fU with U and D and records the pivoting in fIpiv, and SolveStrided reads both.
 * Factoring is put off until a solve or GetU needs it, so a matrix must have been set by then.
 * Vectors, matrix columns and the inverse share SolveStrided and differ in start address and
 * stride.
 */
#include "matrixkit/TDecompBK.h"

#include "matrixkit/TMath.h"
#include "matrixkit/detail/DecompShared.h"
#include "matrixkit/detail/WorkBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

TDecompBK::TDecompBK(int nrows) : fIpivLength(nrows), fIpiv(new int[nrows > 0 ? nrows : 1]()) {
  fU.ResizeTo(nrows, nrows);
}

TDecompBK::TDecompBK(int row_lwb, int row_upb) : TDecompBK(row_upb - row_lwb + 1) {
  fRowLwb = fColLwb = row_lwb;
}

void TDecompBK::TakeElements(const TMatrixDSym &a) {
  SetBit(kDecompHasMatrix);
  // This is the 1-norm of A for now; it has to be taken here because Decompose destroys the
  // elements of A.
  fCondition = a.Norm1();
  const int n = a.GetNcols();
  if (n != fIpivLength || !fIpiv) {
    fIpivLength = n;
    fIpiv.reset(new int[n > 0 ? n : 1]());
  } else {
    std::fill(fIpiv.get(), fIpiv.get() + n, 0);
  }
  fRowLwb = fColLwb = a.GetRowLwb();
  // The factors are worked on at 0-based positions.
  if (fU.GetRowLwb() != 0 || fU.GetColLwb() != 0 || fU.GetNrows() != n) {
    // Decompose leaves fU shifted to the row bound of its matrix, so an object that is reused may
    // need new storage that starts at 0 again.
    fU.Clear();
    fU.Allocate(n, n, 0, 0, 0);
  }
  if (n > 0)
    std::memcpy(fU.GetMatrixArray(), a.GetMatrixArray(), static_cast<size_t>(n) * n * sizeof(double));
}

TDecompBK::TDecompBK(const TMatrixDSym &a, double tol) : fIpivLength(0) {
  if (!MK_ASSERT(a.IsValid()))
    return;
  fTol = tol > 0 ? tol : a.GetTol();
  TakeElements(a);
}

TDecompBK::TDecompBK(const TDecompBK &another) : TDecompBase(another), fIpivLength(0) { *this = another; }

TDecompBK &TDecompBK::operator=(const TDecompBK &source) {
  if (this != &source) {
    TDecompBase::operator=(source);
    fU.ResizeTo(source.fU);
    fU = source.fU;
    if (fIpivLength != source.fIpivLength || !fIpiv) {
      fIpivLength = source.fIpivLength;
      fIpiv.reset(new int[fIpivLength > 0 ? fIpivLength : 1]());
    }
    if (source.fIpiv)
      std::copy(source.fIpiv.get(), source.fIpiv.get() + fIpivLength, fIpiv.get());
  }
  return *this;
}

void TDecompBK::SetMatrix(const TMatrixDSym &a) {
  if (!MK_ASSERT(a.IsValid()))
    return;
  // Clearing has to come first: TakeElements sets kDecompHasMatrix, and without that bit Decompose
  // refuses to run. The tolerance is kept from before.
  ResetStatus();
  TakeElements(a);
}

// Works from the last column towards the first and splits off a 1x1 or 2x2 block of D at each
// step. A 1x1 step stores kp + 1 in fIpiv[k], a 2x2 step stores -(kp + 1) in both entries, so the
// sign tells the block size even for row 0. With a tolerance below 1, [[0,1],[1,0]] has a zero
// diagonal and an off-diagonal 1, so it becomes one 2x2 block with fIpiv = {-1, -1}.
bool TDecompBK::Decompose() {
  if (!TestBit(kDecompHasMatrix))
    return false;
  const int n = fU.GetNrows();
  double *a = fU.GetMatrixArray();
  auto A = [a, n](int i, int j) -> double & { return a[i * n + j]; };
  // The Bunch-Kaufman threshold, about 0.64, which limits the growth of elements during the
  // elimination.
  const double alpha = (1.0 + std::sqrt(17.0)) / 8.0;
  bool ok = true;
  matrixkit::detail::WorkBuffer<double> colStore(n);
  double *col = colStore.Get();
  int k = n - 1;
  while (k >= 0) {
    int kstep = 1;
    const double absakk = std::fabs(A(k, k));
    int imax = 0;
    double colmax = 0.0;
    if (k > 0) {
      for (int i = 0; i < k; ++i)
        col[i] = std::fabs(A(i, k));
      imax = static_cast<int>(TMath::LocMax(k, col));
      colmax = col[imax];
    }
    // Nothing in this column is large enough to divide by. The matrix counts as singular and
    // fIpiv[k] stays 0, but the remaining columns are still processed.
    if (std::max(absakk, colmax) <= fTol) {
      ok = false;
      k -= 1;
      continue;
    }
    int kp;
    if (absakk >= alpha * colmax) {
      kp = k;
    } else {
      // Row imax is gathered in two pieces because the pivot search reads just the upper triangle.
      // It includes A(imax, k), so rowmax is at least colmax, which is above 0 here, and the
      // division below is defined.
      double rowmax = 0.0;
      for (int j = imax + 1; j <= k; ++j)
        rowmax = std::max(rowmax, std::fabs(A(imax, j)));
      for (int j = 0; j < imax; ++j)
        rowmax = std::max(rowmax, std::fabs(A(j, imax)));
      if (absakk >= alpha * colmax * (colmax / rowmax)) {
        kp = k;
      } else if (std::fabs(A(imax, imax)) >= alpha * rowmax) {
        kp = imax;
      } else {
        kp = imax;
        kstep = 2;
      }
    }
    // The row to exchange with kp: k itself for a 1x1 block, k - 1 for a 2x2 block.
    const int kk = k - kstep + 1;
    if (kp != kk) {
      for (int i = 0; i < kp; ++i)
        std::swap(A(i, kk), A(i, kp));
      for (int j = kp + 1; j < kk; ++j)
        std::swap(A(j, kk), A(kp, j));
      std::swap(A(kk, kk), A(kp, kp));
      if (kstep == 2)
        std::swap(A(k - 1, k), A(kp, k));
    }
    if (kstep == 1) {
      if (k > 0) {
        const double r = 1.0 / A(k, k);
        const double mr = -r;
        // Rank-one update of the leading k x k block with column k.
        for (int i = 0; i < k; ++i) {
          const double t = A(i, k) * mr;
          double *row = a + i * n;
          for (int j = 0; j < k; ++j)
            row[j] += A(j, k) * t;
        }
        // Column k is scaled after the update, which needs its old values. For [[5,2],[2,4]] r is
        // 0.25, A(0,0) becomes 5 - 2 * 0.5 = 4 and A(0,1) becomes 0.5.
        for (int i = 0; i < k; ++i)
          A(i, k) *= r;
      }
      fIpiv[k] = kp + 1;
    } else {
      if (k > 1) {
        double d12 = A(k - 1, k);
        const double d22 = A(k - 1, k - 1) / d12;
        const double d11 = A(k, k) / d12;
        const double t = 1.0 / (d11 * d22 - 1.0);
        d12 = t / d12;
        // Going down in j matters: column j still reads the old multipliers of rows 0 to j, and
        // row j is overwritten just after that.
        for (int j = k - 2; j >= 0; --j) {
          const double wkm1 = d12 * (d11 * A(j, k - 1) - A(j, k));
          const double wk = d12 * (d22 * A(j, k) - A(j, k - 1));
          for (int i = j; i >= 0; --i)
            A(i, j) = A(i, j) - A(i, k) * wk - A(i, k - 1) * wkm1;
          A(j, k) = wk;
          A(j, k - 1) = wkm1;
        }
      }
      fIpiv[k] = fIpiv[k - 1] = -(kp + 1);
    }
    k -= kstep;
  }
  SetBit(ok ? kDecompDone : kDecompSingular);
  // From here the bounds of fU match those of the input, which is what a right-hand side is
  // compared with.
  fU.Shift(fRowLwb, fRowLwb);
  return ok;
}

bool TDecompBK::SolveStrided(double *b, int inc, TLAObject &rhs, int nrows, int rowLwb,
                             const char *shapeLocation) {
  // The shape test is passed as a lambda since Decompose may run first and move the row bound of
  // fU away from 0.
  if (!ReadyToSolve(rhs, shapeLocation,
                    [&] { return RowsMisfit(nrows, rowLwb, fU.GetNrows(), fU.GetRowLwb()); }))
    return false;
  const int n = fU.GetNrows();
  const double *a = fU.GetMatrixArray();
  const int *ipiv = fIpiv.get();
  auto B = [b, inc](int i) -> double & { return b[i * inc]; };
  auto A = [a, n](int i, int j) { return a[i * n + j]; };
  // U * D part.
  int k = n - 1;
  while (k >= 0) {
    if (ipiv[k] > 0) {
      const int kp = ipiv[k] - 1;
      if (kp != k)
        std::swap(B(k), B(kp));
      const double bk = B(k);
      for (int i = 0; i < k; ++i)
        B(i) -= A(i, k) * bk;
      B(k) /= A(k, k);
      k -= 1;
    } else {
      const int kp = -ipiv[k] - 1;
      if (kp != k - 1)
        std::swap(B(k - 1), B(kp));
      const double bk = B(k), bkm1v = B(k - 1);
      for (int i = 0; i < k - 1; ++i) {
        B(i) -= A(i, k) * bk;
        B(i) -= A(i, k - 1) * bkm1v;
      }
      // Solves the 2x2 block after dividing it by its off-diagonal element. For the block
      // [[0,1],[1,0]] and right-hand side (2, 3), denom is -1 and the result is (3, 2).
      const double akm1k = A(k - 1, k);
      const double akm1 = A(k - 1, k - 1) / akm1k;
      const double ak = A(k, k) / akm1k;
      const double denom = akm1 * ak - 1.0;
      const double bkm1 = B(k - 1) / akm1k;
      const double bkd = B(k) / akm1k;
      B(k - 1) = (ak * bkm1 - bkd) / denom;
      B(k) = (akm1 * bkd - bkm1) / denom;
      k -= 2;
    }
  }
  // U^T part.
  k = 0;
  while (k < n) {
    double s = 0.0;
    for (int i = 0; i < k; ++i)
      s += A(i, k) * B(i);
    B(k) -= s;
    if (ipiv[k] > 0) {
      const int kp = ipiv[k] - 1;
      if (kp != k)
        std::swap(B(k), B(kp));
      k += 1;
    } else {
      double s1 = 0.0;
      for (int i = 0; i < k; ++i)
        s1 += A(i, k + 1) * B(i);
      B(k + 1) -= s1;
      // Going upwards, k is the first row of the pair, the one that Decompose exchanged with kp.
      const int kp = -ipiv[k] - 1;
      if (kp != k)
        std::swap(B(k), B(kp));
      k += 2;
    }
  }
  return true;
}

bool TDecompBK::Solve(TVectorD &b) {
  if (!MK_ASSERT(b.IsValid()))
    return false;
  return SolveStrided(b.GetMatrixArray(), 1, b, b.GetNrows(), b.GetLwb(), "Solve(TVectorD &");
}

TVectorD TDecompBK::Solve(const TVectorD &b, bool &ok) {
  TVectorD x = b;
  ok = Solve(x);
  return x;
}

bool TDecompBK::Solve(TMatrixDColumn &cb) {
  TMatrixDBase *b = matrixkit::detail::ColumnOwner(cb);
  if (!b)
    return false;
  return SolveStrided(cb.GetPtr(), cb.GetInc(), *b, b->GetNrows(), b->GetRowLwb(), "Solve(TMatrixDColumn &");
}

// Once D has a 2x2 block, the product of the diagonal that the base class forms is not the
// determinant.
void TDecompBK::Det(double &, double &) { MayNotUse("Det(double&,double&)"); }

void TDecompBK::Invert(TMatrixDSym &inv) {
  if (inv.GetNrows() != fU.GetNrows() || inv.GetRowLwb() != fRowLwb) {
    Error("Invert(TMatrixDSym &", "Input matrix has wrong shape");
    inv.Invalidate();
    return;
  }
  inv.UnitMatrix();
  double *p = inv.GetMatrixArray();
  const int nc = inv.GetNcols();
  bool ok = true;
  // Column j of the unit matrix starts at p + j with stride nc and is replaced in place by column
  // j of the inverse.
  for (int j = 0; j < nc && ok; ++j)
    ok = SolveStrided(p + j, nc, inv, inv.GetNrows(), inv.GetRowLwb(), "Solve(TMatrixDColumn &");
  if (!ok)
    inv.Invalidate();
}

TMatrixDSym TDecompBK::Invert() {
  const int n = fU.GetNrows();
  TMatrixDSym inv(fRowLwb, fRowLwb + n - 1);
  inv.UnitMatrix();
  Invert(inv);
  return inv;
}

TMatrixD &TDecompBK::GetU() {
  // A second factorisation would work on the factors of the first.
  if (!TestBit(kDecompDone) && !TestBit(kDecompSingular))
    Decompose();
  return fU;
}

void TDecompBK::Print(const char *option) const {
  TDecompBase::Print(option);
  std::printf("fIpiv:\n");
  for (int i = 0; i < fIpivLength; ++i)
    std::printf("[%d] = %d\n", i, fIpiv[i]);
  std::fflush(stdout);
  fU.Print("fU");
}
