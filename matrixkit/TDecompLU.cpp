#include "matrixkit/TDecompLU.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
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

// The same sums with four-wide registers where the processor has them: lane l
// of the two registers is partial sum l and l + 4, so every partial sum sees
// the same terms in the same order and the results are equal bit for bit.
// Several rows against one vector are summed together, so that their sums do
// not wait on each other and the vector is loaded once.
#if defined(__x86_64__) || defined(__i386__)
#define MK_LU_WIDE 1

// Partial sums of one row, finished as Dot finishes them.
__attribute__((target("avx"))) inline double FinishWide(__m256d lo, __m256d hi, const double *a, const double *b,
                                                        int k, int n) {
  double s[8];
  _mm256_storeu_pd(s, lo);
  _mm256_storeu_pd(s + 4, hi);
  double s0 = s[0];
  for (; k < n; ++k)
    s0 += a[k] * b[k];
  return ((s0 + s[1]) + (s[2] + s[3])) + ((s[4] + s[5]) + (s[6] + s[7]));
}

// Goes on with the partial sums lo, hi of a against b from the block start k
// to n, and finishes them.
__attribute__((target("avx"))) inline double ContinueWide(__m256d lo, __m256d hi, const double *a, const double *b,
                                                          int k, int n) {
  for (; k + 8 <= n; k += 8) {
    lo = _mm256_add_pd(lo, _mm256_mul_pd(_mm256_loadu_pd(a + k), _mm256_loadu_pd(b + k)));
    hi = _mm256_add_pd(hi, _mm256_mul_pd(_mm256_loadu_pd(a + k + 4), _mm256_loadu_pd(b + k + 4)));
  }
  return FinishWide(lo, hi, a, b, k, n);
}

__attribute__((target("avx"))) double DotWide(const double *a, const double *b, int n) {
  return ContinueWide(_mm256_setzero_pd(), _mm256_setzero_pd(), a, b, 0, n);
}

// The partial sums of four rows a + r * stride against b over the whole
// blocks of eight below n; returns where the blocks end.
__attribute__((target("avx"))) int Lanes4Wide(const double *a, long stride, const double *b, int n, __m256d *lo,
                                              __m256d *hi) {
  const double *a0 = a, *a1 = a + stride, *a2 = a + 2 * stride, *a3 = a + 3 * stride;
  __m256d l0 = _mm256_setzero_pd(), h0 = l0, l1 = l0, h1 = l0, l2 = l0, h2 = l0, l3 = l0, h3 = l0;
  int k = 0;
  for (; k + 8 <= n; k += 8) {
    const __m256d bl = _mm256_loadu_pd(b + k), bh = _mm256_loadu_pd(b + k + 4);
    l0 = _mm256_add_pd(l0, _mm256_mul_pd(_mm256_loadu_pd(a0 + k), bl));
    h0 = _mm256_add_pd(h0, _mm256_mul_pd(_mm256_loadu_pd(a0 + k + 4), bh));
    l1 = _mm256_add_pd(l1, _mm256_mul_pd(_mm256_loadu_pd(a1 + k), bl));
    h1 = _mm256_add_pd(h1, _mm256_mul_pd(_mm256_loadu_pd(a1 + k + 4), bh));
    l2 = _mm256_add_pd(l2, _mm256_mul_pd(_mm256_loadu_pd(a2 + k), bl));
    h2 = _mm256_add_pd(h2, _mm256_mul_pd(_mm256_loadu_pd(a2 + k + 4), bh));
    l3 = _mm256_add_pd(l3, _mm256_mul_pd(_mm256_loadu_pd(a3 + k), bl));
    h3 = _mm256_add_pd(h3, _mm256_mul_pd(_mm256_loadu_pd(a3 + k + 4), bh));
  }
  lo[0] = l0, hi[0] = h0, lo[1] = l1, hi[1] = h1, lo[2] = l2, hi[2] = h2, lo[3] = l3, hi[3] = h3;
  return k;
}

// out[r] = Dot(a + r * stride, b, n) for r < 4.
__attribute__((target("avx"))) void Dot4Wide(const double *a, long stride, const double *b, int n, double *out) {
  __m256d lo[4], hi[4];
  const int k = Lanes4Wide(a, stride, b, n, lo, hi);
  for (int r = 0; r < 4; ++r)
    out[r] = FinishWide(lo[r], hi[r], a + r * stride, b, k, n);
}

// col[i] -= Dot(lu + i * n, col, i) for i < j in turn. Four rows at a time
// share the whole blocks below the first one's row index, whose elements of
// col are final; each row then goes on with its own partial sums over the
// elements that the rows before it have just finished.
__attribute__((target("avx"))) void UpperSumsWide(const double *lu, int n, double *col, int j) {
  int i0 = 0;
  for (; i0 + 4 <= j; i0 += 4) {
    const double *a0 = lu + static_cast<long>(i0) * n;
    __m256d lo[4], hi[4];
    const int p = Lanes4Wide(a0, n, col, i0 & ~7, lo, hi);
    for (int r = 0; r < 4; ++r)
      col[i0 + r] -= ContinueWide(lo[r], hi[r], a0 + static_cast<long>(r) * n, col, p, i0 + r);
  }
  for (; i0 < j; ++i0)
    col[i0] -= DotWide(lu + static_cast<long>(i0) * n, col, i0);
}

// For rows a + r * stride (r < count, at most 3) against two columns: the
// sums of the first column over its whole length n0 into d0, and the partial
// sums of the second over the whole blocks below p (a block boundary at most
// n0) into lanes, eight per row. Each row is read once for both columns.
__attribute__((target("avx"))) void PairRowsWide(const double *a, long stride, const double *c0, const double *c1,
                                                 int n0, int p, int count, double *d0, double *lanes) {
  if (count == 3) {
    const double *a0 = a, *a1 = a + stride, *a2 = a + 2 * stride;
    __m256d x0 = _mm256_setzero_pd(), y0 = x0, x1 = x0, y1 = x0, x2 = x0, y2 = x0;
    __m256d u0 = x0, v0 = x0, u1 = x0, v1 = x0, u2 = x0, v2 = x0;
    for (int k = 0; k < p; k += 8) {
      const __m256d r0l = _mm256_loadu_pd(a0 + k), r0h = _mm256_loadu_pd(a0 + k + 4);
      const __m256d r1l = _mm256_loadu_pd(a1 + k), r1h = _mm256_loadu_pd(a1 + k + 4);
      const __m256d r2l = _mm256_loadu_pd(a2 + k), r2h = _mm256_loadu_pd(a2 + k + 4);
      const __m256d b0l = _mm256_loadu_pd(c0 + k), b0h = _mm256_loadu_pd(c0 + k + 4);
      x0 = _mm256_add_pd(x0, _mm256_mul_pd(r0l, b0l));
      y0 = _mm256_add_pd(y0, _mm256_mul_pd(r0h, b0h));
      x1 = _mm256_add_pd(x1, _mm256_mul_pd(r1l, b0l));
      y1 = _mm256_add_pd(y1, _mm256_mul_pd(r1h, b0h));
      x2 = _mm256_add_pd(x2, _mm256_mul_pd(r2l, b0l));
      y2 = _mm256_add_pd(y2, _mm256_mul_pd(r2h, b0h));
      const __m256d b1l = _mm256_loadu_pd(c1 + k), b1h = _mm256_loadu_pd(c1 + k + 4);
      u0 = _mm256_add_pd(u0, _mm256_mul_pd(r0l, b1l));
      v0 = _mm256_add_pd(v0, _mm256_mul_pd(r0h, b1h));
      u1 = _mm256_add_pd(u1, _mm256_mul_pd(r1l, b1l));
      v1 = _mm256_add_pd(v1, _mm256_mul_pd(r1h, b1h));
      u2 = _mm256_add_pd(u2, _mm256_mul_pd(r2l, b1l));
      v2 = _mm256_add_pd(v2, _mm256_mul_pd(r2h, b1h));
    }
    d0[0] = ContinueWide(x0, y0, a0, c0, p, n0);
    d0[1] = ContinueWide(x1, y1, a1, c0, p, n0);
    d0[2] = ContinueWide(x2, y2, a2, c0, p, n0);
    _mm256_storeu_pd(lanes, u0), _mm256_storeu_pd(lanes + 4, v0);
    _mm256_storeu_pd(lanes + 8, u1), _mm256_storeu_pd(lanes + 12, v1);
    _mm256_storeu_pd(lanes + 16, u2), _mm256_storeu_pd(lanes + 20, v2);
    return;
  }
  for (int r = 0; r < count; ++r) {
    const double *ar = a + r * stride;
    __m256d x = _mm256_setzero_pd(), y = x, u = x, v = x;
    for (int k = 0; k < p; k += 8) {
      const __m256d rl = _mm256_loadu_pd(ar + k), rh = _mm256_loadu_pd(ar + k + 4);
      x = _mm256_add_pd(x, _mm256_mul_pd(rl, _mm256_loadu_pd(c0 + k)));
      y = _mm256_add_pd(y, _mm256_mul_pd(rh, _mm256_loadu_pd(c0 + k + 4)));
      u = _mm256_add_pd(u, _mm256_mul_pd(rl, _mm256_loadu_pd(c1 + k)));
      v = _mm256_add_pd(v, _mm256_mul_pd(rh, _mm256_loadu_pd(c1 + k + 4)));
    }
    d0[r] = ContinueWide(x, y, ar, c0, p, n0);
    _mm256_storeu_pd(lanes + 8 * r, u), _mm256_storeu_pd(lanes + 8 * r + 4, v);
  }
}

// The sum of a against c over n, from the partial sums over the whole blocks
// below p kept by PairRowsWide.
__attribute__((target("avx"))) double FinishLanesWide(const double *lanes, const double *a, const double *c, int p,
                                                      int n) {
  return ContinueWide(_mm256_loadu_pd(lanes), _mm256_loadu_pd(lanes + 4), a, c, p, n);
}

// y[k] = y[k] + x[k] * f for k < n, four at a time.
__attribute__((target("avx"))) void AxpyWide(double *y, const double *x, double f, int n) {
  const __m256d vf = _mm256_set1_pd(f);
  int k = 0;
  for (; k + 4 <= n; k += 4)
    _mm256_storeu_pd(y + k, _mm256_add_pd(_mm256_loadu_pd(y + k), _mm256_mul_pd(_mm256_loadu_pd(x + k), vf)));
  for (; k < n; ++k)
    y[k] += x[k] * f;
}

bool HaveWide() {
  static const bool wide = (__builtin_cpu_init(), __builtin_cpu_supports("avx"));
  return wide;
}
#else
#define MK_LU_WIDE 0
bool HaveWide() { return false; }
#endif

// The sums of the decomposition and inversion, wide when the processor allows.
struct Sums {
  bool wide = HaveWide();

  double Dot1(const double *a, const double *b, int n) const {
#if MK_LU_WIDE
    if (wide)
      return DotWide(a, b, n);
#endif
    return Dot(a, b, n);
  }
  // out[r] = Dot(a + r * stride, b, n) for r < count (at most 4).
  void DotRows(const double *a, long stride, const double *b, int n, int count, double *out) const {
#if MK_LU_WIDE
    if (wide && count == 4) {
      Dot4Wide(a, stride, b, n, out);
      return;
    }
#endif
    for (int r = 0; r < count; ++r)
      out[r] = Dot1(a + r * stride, b, n);
  }
  // col[i] -= Dot(lu + i * n, col, i) for i < j, in turn.
  void UpperSums(const double *lu, int n, double *col, int j) const {
#if MK_LU_WIDE
    if (wide) {
      UpperSumsWide(lu, n, col, j);
      return;
    }
#endif
    for (int i = 0; i < j; ++i)
      col[i] -= Dot(lu + i * n, col, i);
  }
  void Axpy(double *y, const double *x, double f, int n) const {
#if MK_LU_WIDE
    if (wide) {
      AxpyWide(y, x, f, n);
      return;
    }
#endif
    for (int k = 0; k < n; ++k)
      y[k] += x[k] * f;
  }
};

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
  Scratch<double> columnStore(n);
  double *col = columnStore.Get();
  const Sums sums;
  // The pivot search of column j over its finished copy c, then storing,
  // interchange and scaling of the multipliers; false when singular.
  auto pivot = [&](int j, double *c, int &imax) {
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
#if MK_LU_WIDE
  // With the wide sums the columns go in pairs: every row below the first
  // one's diagonal is read once for the first column's sums and for the
  // second one's partial sums over their common whole blocks; the second
  // column goes on from those after the first one's interchange.
  Scratch<double> secondStore(n);
  double *col2 = secondStore.Get();
  std::unique_ptr<double[]> lanes(sums.wide ? new double[static_cast<size_t>(n) * 8] : nullptr);
#endif
  for (int j = 0; j < n; ++j) {
    int imax = 0;
#if MK_LU_WIDE
    if (sums.wide && j + 1 < n) {
      for (int k = 0; k < n; ++k) {
        col[k] = pLU[k * n + j];
        col2[k] = pLU[k * n + j + 1];
      }
      sums.UpperSums(pLU, n, col, j);
      sums.UpperSums(pLU, n, col2, j);
      const int p = j & ~7;
      for (int i0 = j; i0 < n; i0 += 3) {
        const int count = std::min(3, n - i0);
        double d[3];
        PairRowsWide(pLU + i0 * n, n, col, col2, j, p, count, d, lanes.get() + static_cast<size_t>(i0) * 8);
        for (int r = 0; r < count; ++r)
          col[i0 + r] -= d[r];
      }
      if (!pivot(j, col, imax))
        return false;
      if (imax != j) {
        std::swap(col2[j], col2[imax]);
        std::swap_ranges(lanes.get() + static_cast<size_t>(j) * 8, lanes.get() + static_cast<size_t>(j) * 8 + 8,
                         lanes.get() + static_cast<size_t>(imax) * 8);
      }
      ++j;
      for (int i = j - 1; i < n; ++i)
        col2[i] -= FinishLanesWide(lanes.get() + static_cast<size_t>(i) * 8, pLU + i * n, col2, p, std::min(i, j));
      if (!pivot(j, col2, imax))
        return false;
      continue;
    }
#endif
    for (int k = 0; k < n; ++k)
      col[k] = pLU[k * n + j];
    sums.UpperSums(pLU, n, col, j);
    // The rows below the diagonal all sum against col[0..j): four at a time.
    for (int i0 = j; i0 < n; i0 += 4) {
      const int count = std::min(4, n - i0);
      double d[4];
      sums.DotRows(pLU + i0 * n, n, col, j, count, d);
      for (int r = 0; r < count; ++r)
        col[i0 + r] -= d[r];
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
  const Sums sums;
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
        sums.Axpy(colj, ui, uij, i);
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
      // Every row sums against the same part of `work`: four rows at a time.
      for (int i0 = 0; i0 < n; i0 += 4) {
        const int count = std::min(4, n - i0);
        double d[4];
        sums.DotRows(pLU + i0 * n + j + 1, n, work + j + 1, n - j - 1, count, d);
        for (int r = 0; r < count; ++r)
          pLU[(i0 + r) * n + j] -= d[r];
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
