#include "matrixkit/TDecompLU.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// Scratch of n values: on the stack up to 100, allocated above.
template <class T> class Scratch {
public:
  explicit Scratch(int n) : fPtr(fLocal) {
    if (n > 100) {
      fHeap.reset(new T[n]);
      fPtr = fHeap.get();
    }
  }
  T *Get() { return fPtr; }

private:
  T fLocal[100];
  std::unique_ptr<T[]> fHeap;
  T *fPtr;
};


// Sum of a[k] * b[k] over k < n, in eight interleaved partial sums so that
// the additions do not wait on each other.
double Dot(const double *a, const double *b, int n) {
  int k = 0;
#ifdef __SSE2__
  // The same eight partial sums, two to a register.
  __m128d v01 = _mm_setzero_pd(), v23 = _mm_setzero_pd(), v45 = _mm_setzero_pd(), v67 = _mm_setzero_pd();
  for (; k + 8 <= n; k += 8) {
    v01 = _mm_add_pd(v01, _mm_mul_pd(_mm_loadu_pd(a + k), _mm_loadu_pd(b + k)));
    v23 = _mm_add_pd(v23, _mm_mul_pd(_mm_loadu_pd(a + k + 2), _mm_loadu_pd(b + k + 2)));
    v45 = _mm_add_pd(v45, _mm_mul_pd(_mm_loadu_pd(a + k + 4), _mm_loadu_pd(b + k + 4)));
    v67 = _mm_add_pd(v67, _mm_mul_pd(_mm_loadu_pd(a + k + 6), _mm_loadu_pd(b + k + 6)));
  }
  double s[8];
  _mm_storeu_pd(s, v01);
  _mm_storeu_pd(s + 2, v23);
  _mm_storeu_pd(s + 4, v45);
  _mm_storeu_pd(s + 6, v67);
  double s0 = s[0], s1 = s[1], s2 = s[2], s3 = s[3], s4 = s[4], s5 = s[5], s6 = s[6], s7 = s[7];
#else
  double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0, s4 = 0.0, s5 = 0.0, s6 = 0.0, s7 = 0.0;
  for (; k + 8 <= n; k += 8) {
    s0 += a[k] * b[k];
    s1 += a[k + 1] * b[k + 1];
    s2 += a[k + 2] * b[k + 2];
    s3 += a[k + 3] * b[k + 3];
    s4 += a[k + 4] * b[k + 4];
    s5 += a[k + 5] * b[k + 5];
    s6 += a[k + 6] * b[k + 6];
    s7 += a[k + 7] * b[k + 7];
  }
#endif
  for (; k < n; ++k)
    s0 += a[k] * b[k];
  return ((s0 + s1) + (s2 + s3)) + ((s4 + s5) + (s6 + s7));
}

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
  Scratch<double> scaleStore(n);
  double *scale = scaleStore.Get();
  sign = 1.0;
  nrZeros = 0;
  for (int i = 0; i < n; ++i) {
    double largest = 0.0;
    for (int j = 0; j < n; ++j)
      largest = std::max(largest, std::fabs(pLU[i * n + j]));
    scale[i] = (largest == 0.0) ? 0.0 : 1.0 / largest;
  }
  // Column j is worked on in a contiguous copy, so that every sum runs over
  // two contiguous sequences; the order of the terms is that of the method.
  Scratch<double> columnStore(n);
  double *col = columnStore.Get();
  for (int j = 0; j < n; ++j) {
    for (int k = 0; k < n; ++k)
      col[k] = pLU[k * n + j];
    for (int i = 0; i < j; ++i)
      col[i] -= Dot(pLU + i * n, col, i);
    double largest = 0.0;
    int imax = 0;
    for (int i = j; i < n; ++i) {
      const double r = col[i] - Dot(pLU + i * n, col, j);
      col[i] = r;
      const double t = scale[i] * std::fabs(r);
      if (t >= largest) { // ties go to the later row
        largest = t;
        imax = i;
      }
    }
    for (int k = 0; k < n; ++k)
      pLU[k * n + j] = col[k];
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
bool TDecompLU::ReadyToSolve(TLAObject &rhs, int nrows, int rowLwb, const char *shapeLocation,
                             const char *pivotLocation) {
  if (TestBit(kSingular)) {
    rhs.SetBit(kInvalid);
    return false;
  }
  if (!TestBit(kDecomposed) && !Decompose()) {
    rhs.SetBit(kInvalid);
    return false;
  }
  if (fLU.GetNrows() != nrows || fLU.GetRowLwb() != rowLwb) {
    Error(shapeLocation, "vector and matrix incompatible");
    rhs.SetBit(kInvalid);
    return false;
  }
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
  if (!ReadyToSolve(b, b.GetNrows(), b.GetLwb(), "Solve(TVectorD &", "Solve(TVectorD &b)"))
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
  TMatrixDBase *b = const_cast<TMatrixDBase *>(cb.GetMatrix());
  if (!MK_ASSERT(b && b->IsValid()))
    return false;
  if (!ReadyToSolve(*b, b->GetNrows(), b->GetRowLwb(), "Solve(TMatrixDColumn &", "Solve(TMatrixDColumn &cb)"))
    return false;
  SolveInPlace(cb.GetPtr(), cb.GetInc());
  return true;
}

bool TDecompLU::TransSolve(TVectorD &b) {
  if (!MK_ASSERT(b.IsValid()))
    return false;
  if (!ReadyToSolve(b, b.GetNrows(), b.GetLwb(), "TransSolve(TVectorD &", "TransSolve(TVectorD &b)"))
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
  TMatrixDBase *b = const_cast<TMatrixDBase *>(cb.GetMatrix());
  if (!MK_ASSERT(b && b->IsValid()))
    return false;
  if (!ReadyToSolve(*b, b->GetNrows(), b->GetRowLwb(), "TransSolve(TMatrixDColumn &",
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
  Scratch<int> indexStore(n);
  int *index = indexStore.Get();
  double sign = 1.0;
  int nrZeros = 0;
  if (!DecomposeLUCrout(lu, index, sign, tol, nrZeros) || nrZeros > 0) {
    lu.Invalidate();
    TError::Error("TDecompLU::InvertLU", "matrix is singular, %d diag elements < tolerance of %.4e", nrZeros, tol);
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
  // every update runs over contiguous elements; the operations are those of
  // the column-wise method in its order.
  Scratch<double> colStore(n);
  double *colj = colStore.Get();
  std::unique_ptr<double[]> done(new double[static_cast<size_t>(n) * n > 0 ? static_cast<size_t>(n) * n : 1]);
  for (int j = 0; j < n; ++j) {
    for (int k = 0; k <= j; ++k)
      colj[k] = pLU[k * n + j];
    colj[j] = 1.0 / colj[j];
    const double mLU_jj = -colj[j];
    for (int i = 0; i < j; ++i) {
      const double uij = colj[i];
      if (uij != 0.0) {
        const double *ui = done.get() + static_cast<size_t>(i) * n; // column i of U^-1
        for (int k = 0; k < i; ++k)
          colj[k] += ui[k] * uij;
        colj[i] = uij * ui[i];
      }
    }
    for (int i = 0; i < j; ++i)
      colj[i] *= mLU_jj;
    double *dj = done.get() + static_cast<size_t>(j) * n;
    for (int k = 0; k <= j; ++k) {
      pLU[k * n + j] = colj[k];
      dj[k] = colj[k];
    }
  }
  // Solve X * L = U^-1.
  Scratch<double> workStore(n);
  double *work = workStore.Get();
  for (int j = n - 1; j >= 0; --j) {
    for (int i = j + 1; i < n; ++i) {
      work[i] = pLU[i * n + j];
      pLU[i * n + j] = 0.0;
    }
    if (j < n - 1) {
      for (int i = 0; i < n; ++i)
        pLU[i * n + j] -= Dot(pLU + i * n + j + 1, work + j + 1, n - j - 1);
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
