#include "matrixkit/TDecompSVD.h"

#include "matrixkit/detail/DecompShared.h"
#include "matrixkit/detail/SimdDot.h"
#include "matrixkit/detail/WorkBuffer.h"

#include <algorithm>
#include <cmath>
#include <vector>

#if MK_WIDE_SUMS
#include <immintrin.h>
#endif

namespace detail = matrixkit::detail;

namespace {

// Asked at each use: the default forms may be forced while the program runs.
#if MK_WIDE_SUMS
bool Wide() { return detail::HaveWideSums(); }
#else
bool Wide() { return false; }
#endif

// ---- Reflections

// The Householder reflection (vc, up, b; pivot lp, from position l) applied to
// columns j0 .. j1 of a row-major block. The columns are worked on together,
// row by row, so the access is contiguous; each column gets exactly the
// operations, in the same order, of reflecting it on its own. s holds one
// partial sum per column.
void ReflectColumnsPlain(double *a, int stride, int j0, int j1, const double *vc, int nvc, double up,
                         double b, int lp, int l, double *s) {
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

#if MK_WIDE_SUMS
// The same, eight columns at a time with their sums in registers, then four,
// then one by one.
__attribute__((target("avx"))) void ReflectColumnsWide(double *a, int stride, int j0, int j1,
                                                       const double *vc, int nvc, double up, double b, int lp,
                                                       int l) {
  double *pivotRow = a + static_cast<size_t>(lp) * stride;
  const __m256d vu = _mm256_set1_pd(up), vb = _mm256_set1_pd(b);
  int j = j0;
  for (; j + 8 <= j1 + 1; j += 8) {
    __m256d s0 = _mm256_mul_pd(vu, _mm256_loadu_pd(pivotRow + j));
    __m256d s1 = _mm256_mul_pd(vu, _mm256_loadu_pd(pivotRow + j + 4));
    for (int i = l; i < nvc; ++i) {
      const __m256d vi = _mm256_broadcast_sd(vc + i);
      const double *row = a + static_cast<size_t>(i) * stride + j;
      s0 = _mm256_add_pd(s0, _mm256_mul_pd(vi, _mm256_loadu_pd(row)));
      s1 = _mm256_add_pd(s1, _mm256_mul_pd(vi, _mm256_loadu_pd(row + 4)));
    }
    s0 = _mm256_mul_pd(s0, vb);
    s1 = _mm256_mul_pd(s1, vb);
    _mm256_storeu_pd(pivotRow + j, _mm256_add_pd(_mm256_loadu_pd(pivotRow + j), _mm256_mul_pd(s0, vu)));
    _mm256_storeu_pd(pivotRow + j + 4,
                     _mm256_add_pd(_mm256_loadu_pd(pivotRow + j + 4), _mm256_mul_pd(s1, vu)));
    for (int i = l; i < nvc; ++i) {
      const __m256d vi = _mm256_broadcast_sd(vc + i);
      double *row = a + static_cast<size_t>(i) * stride + j;
      _mm256_storeu_pd(row, _mm256_add_pd(_mm256_loadu_pd(row), _mm256_mul_pd(s0, vi)));
      _mm256_storeu_pd(row + 4, _mm256_add_pd(_mm256_loadu_pd(row + 4), _mm256_mul_pd(s1, vi)));
    }
  }
  for (; j + 4 <= j1 + 1; j += 4) {
    __m256d s0 = _mm256_mul_pd(vu, _mm256_loadu_pd(pivotRow + j));
    for (int i = l; i < nvc; ++i)
      s0 = _mm256_add_pd(s0, _mm256_mul_pd(_mm256_broadcast_sd(vc + i),
                                           _mm256_loadu_pd(a + static_cast<size_t>(i) * stride + j)));
    s0 = _mm256_mul_pd(s0, vb);
    _mm256_storeu_pd(pivotRow + j, _mm256_add_pd(_mm256_loadu_pd(pivotRow + j), _mm256_mul_pd(s0, vu)));
    for (int i = l; i < nvc; ++i) {
      double *row = a + static_cast<size_t>(i) * stride + j;
      _mm256_storeu_pd(row,
                       _mm256_add_pd(_mm256_loadu_pd(row), _mm256_mul_pd(s0, _mm256_broadcast_sd(vc + i))));
    }
  }
  for (; j <= j1; ++j) {
    double s = up * pivotRow[j];
    for (int i = l; i < nvc; ++i)
      s += vc[i] * a[static_cast<size_t>(i) * stride + j];
    s = s * b;
    pivotRow[j] += s * up;
    for (int i = l; i < nvc; ++i)
      a[static_cast<size_t>(i) * stride + j] += s * vc[i];
  }
}
#endif

void ReflectColumns(double *a, int stride, int j0, int j1, const double *vc, int nvc, double up, double b,
                    int lp, int l, double *s) {
  if (j1 < j0)
    return;
#if MK_WIDE_SUMS
  if (Wide()) {
    ReflectColumnsWide(a, stride, j0, j1, vc, nvc, up, b, lp, l);
    return;
  }
#endif
  ReflectColumnsPlain(a, stride, j0, j1, vc, nvc, up, b, lp, l, s);
}

// The reflection applied to contiguous lines t + r * stride, r < count: each
// line's sum in its order, the lines' sums side by side so that they do not
// wait on each other.
void ReflectLines(double *t, long stride, int count, const double *vc, int nvc, double up, double b, int lp,
                  int l) {
  int r = 0;
  for (; r + 4 <= count; r += 4) {
    double *t0 = t + r * stride, *t1 = t0 + stride, *t2 = t1 + stride, *t3 = t2 + stride;
    double s0 = up * t0[lp], s1 = up * t1[lp], s2 = up * t2[lp], s3 = up * t3[lp];
    for (int i = l; i < nvc; ++i) {
      const double v = vc[i];
      s0 += v * t0[i];
      s1 += v * t1[i];
      s2 += v * t2[i];
      s3 += v * t3[i];
    }
    double *lines[4] = {t0, t1, t2, t3};
    const double sums[4] = {s0 * b, s1 * b, s2 * b, s3 * b};
    for (int q = 0; q < 4; ++q) {
      lines[q][lp] += sums[q] * up;
      for (int i = l; i < nvc; ++i)
        lines[q][i] += sums[q] * vc[i];
    }
  }
  for (; r < count; ++r) {
    double *line = t + r * stride;
    double s = up * line[lp];
    for (int i = l; i < nvc; ++i)
      s += vc[i] * line[i];
    s = s * b;
    line[lp] += s * up;
    for (int i = l; i < nvc; ++i)
      line[i] += s * vc[i];
  }
}

// ---- Rotations

// A sequence of rotations on lines: rotation q (cosine c[q], sine s[q]) takes
// lines first(q) and second(q) as ApplyGivens takes z1 and z2. Each element
// of the lines gets the rotations in their order; elements go four at a time
// where the processor has the registers.
struct Lines {
  double *base;
  long step; // from one line to the next
  int inc;   // from one element of a line to the next
  int count; // elements of a line
  double *Line(int i) const { return base + i * step; }
};

inline void Rotate(double &z1, double &z2, double c, double s) {
  const double a = z1, b = z2;
  z1 = a * c + b * s;
  z2 = b * c - a * s;
}

#if MK_WIDE_SUMS
// The elements of RotateChain four at a time, for contiguous lines; returns
// how many were done.
__attribute__((target("avx"))) int RotateChainWide(const Lines &L, int l, int nr, const double *c,
                                                   const double *s) {
  int k = 0;
  for (; k + 4 <= L.count; k += 4) {
    __m256d x = _mm256_loadu_pd(L.Line(l) + k);
    for (int q = 0; q < nr; ++q) {
      const __m256d y = _mm256_loadu_pd(L.Line(l + q + 1) + k), vc = _mm256_set1_pd(c[q]),
                    vs = _mm256_set1_pd(s[q]);
      _mm256_storeu_pd(L.Line(l + q) + k, _mm256_add_pd(_mm256_mul_pd(x, vc), _mm256_mul_pd(y, vs)));
      x = _mm256_sub_pd(_mm256_mul_pd(y, vc), _mm256_mul_pd(x, vs));
    }
    _mm256_storeu_pd(L.Line(l + nr) + k, x);
  }
  return k;
}

// The elements of RotateAgainst four at a time, for contiguous lines.
__attribute__((target("avx"))) int RotateAgainstWide(const Lines &L, const int *first, int fixed, int nr,
                                                     const double *c, const double *s) {
  int k = 0;
  for (; k + 4 <= L.count; k += 4) {
    __m256d y = _mm256_loadu_pd(L.Line(fixed) + k);
    for (int q = 0; q < nr; ++q) {
      double *line = L.Line(first[q]) + k;
      const __m256d x = _mm256_loadu_pd(line), vc = _mm256_set1_pd(c[q]), vs = _mm256_set1_pd(s[q]);
      _mm256_storeu_pd(line, _mm256_add_pd(_mm256_mul_pd(x, vc), _mm256_mul_pd(y, vs)));
      y = _mm256_sub_pd(_mm256_mul_pd(y, vc), _mm256_mul_pd(x, vs));
    }
    _mm256_storeu_pd(L.Line(fixed) + k, y);
  }
  return k;
}
#endif

// Rotations of neighbouring lines l + q and l + q + 1, q < nr, in turn: each
// element of a line is carried from one rotation to the next.
void RotateChain(const Lines &L, int l, int nr, const double *c, const double *s) {
  if (nr <= 0)
    return;
  int e = 0;
#if MK_WIDE_SUMS
  if (Wide() && L.inc == 1)
    e = RotateChainWide(L, l, nr, c, s);
#endif
  for (; e < L.count; ++e) {
    double x = L.Line(l)[e * L.inc];
    for (int q = 0; q < nr; ++q) {
      double &lower = L.Line(l + q)[e * L.inc];
      double y = L.Line(l + q + 1)[e * L.inc];
      Rotate(x, y, c[q], s[q]);
      lower = x;
      x = y;
    }
    L.Line(l + nr)[e * L.inc] = x;
  }
}

// Rotations of lines first[q] against one fixed line, q < nr, in turn (the
// fixed line is z2): its elements are carried through all of them.
void RotateAgainst(const Lines &L, const int *first, int fixed, int nr, const double *c, const double *s) {
  if (nr <= 0)
    return;
  int e = 0;
#if MK_WIDE_SUMS
  if (Wide() && L.inc == 1)
    e = RotateAgainstWide(L, first, fixed, nr, c, s);
#endif
  for (; e < L.count; ++e) {
    double y = L.Line(fixed)[e * L.inc];
    for (int q = 0; q < nr; ++q)
      Rotate(L.Line(first[q])[e * L.inc], y, c[q], s[q]);
    L.Line(fixed)[e * L.inc] = y;
  }
}

// Rotations that cancel e(l) when d(l-1) is negligible: row l-1 is rotated
// against rows l .. k in turn, the fill-in moving right. The left factor's
// rows, when given, receive the same row rotations.
void CancelSuperdiagonal(const Lines *u, double *d, double *e, int k, int l) {
  const int nr = k - l + 1;
  std::vector<double> cs(2 * static_cast<size_t>(std::max(nr, 0)));
  std::vector<int> rows(static_cast<size_t>(std::max(nr, 0)));
  double h = 0.0;
  for (int i = l; i <= k; ++i) {
    double &c = cs[i - l], &s = cs[nr + i - l];
    if (i == l)
      DefAplGivens(d[i], e[l], c, s);
    else
      DefAplGivens(d[i], h, c, s);
    if (i < k) {
      h = 0.0;
      ApplyGivens(e[i + 1], h, c, s);
    }
    rows[i - l] = i;
  }
  if (u)
    RotateAgainst(*u, rows.data(), l - 1, nr, cs.data(), cs.data() + nr);
}

// The columns of V (m x n, row-major) as lines.
Lines ColumnsOf(TMatrixD &v) { return {v.GetMatrixArray(), 1, v.GetNcols(), v.GetNcols()}; }
// The rows of U (m x m) as lines.
Lines RowsOf(TMatrixD &u) { return {u.GetMatrixArray(), u.GetNcols(), 1, u.GetNcols()}; }

void Diag1(const Lines &v, double *pd, double *pe, int k) {
  std::vector<double> cs(2 * static_cast<size_t>(k));
  std::vector<int> lines(static_cast<size_t>(k));
  double h = 0.0;
  for (int i = k - 1, q = 0; i >= 0; --i, ++q) {
    double &c = cs[q], &s = cs[k + q];
    if (i == k - 1)
      DefAplGivens(pd[i], pe[k], c, s);
    else
      DefAplGivens(pd[i], h, c, s);
    if (i > 0) {
      h = 0.0;
      ApplyGivens(pe[i], h, c, s);
    }
    lines[q] = i;
  }
  RotateAgainst(v, lines.data(), k, k, cs.data(), cs.data() + k);
}

void Diag3(const Lines &v, const Lines &u, double *pd, double *pe, int k, int l) {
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

  // The sweep's rotations first (they depend on d and e only), then each
  // factor's in their order.
  const int nr = k - l;
  std::vector<double> rot(4 * static_cast<size_t>(nr));
  double *cv = rot.data(), *sv = cv + nr, *cu = sv + nr, *su = cu + nr;
  double h = 0.0, c, s;
  for (int i = l; i < k; ++i) {
    if (i == l)
      DefGivens(f, pe[i + 1], c, s);
    else
      DefAplGivens(pe[i], h, c, s);
    ApplyGivens(pd[i], pe[i + 1], c, s);
    h = s * pd[i + 1];
    pd[i + 1] = c * pd[i + 1];
    cv[i - l] = c;
    sv[i - l] = s;

    DefAplGivens(pd[i], h, c, s);
    ApplyGivens(pe[i + 1], pd[i + 1], c, s);
    if (i < k - 1) {
      h = s * pe[i + 2];
      pe[i + 2] = c * pe[i + 2];
    }
    cu[i - l] = c;
    su[i - l] = s;
  }
  RotateChain(v, l, nr, cv, sv);
  RotateChain(u, l, nr, cu, su);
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
  // The left reflections are kept and applied to u at the end: nothing
  // else reads u meanwhile.
  std::vector<double> leftVectors(static_cast<size_t>(m) * n), leftUps(n), leftWeights(n);
  std::vector<char> left(n, 0);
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
      std::copy(pc, pc + m, leftVectors.begin() + static_cast<size_t>(i) * m);
      leftUps[i] = up;
      leftWeights[i] = weight;
      left[i] = 1;
    }
    if (i < n - 2) {
      double *rowI = pv + static_cast<size_t>(i) * n;
      std::copy(rowI, rowI + n, pr);
      DefHouseHolder(r, i + 1, i + 2, ups[i], weights[i], 0.0);
      ReflectLines(rowI, n, m - i, pr, n, ups[i], weights[i], i + 1, i + 2);
      // Row i keeps the reflection's vector for the accumulation below.
      for (int j = i + 2; j < n; ++j)
        rowI[j] = pr[j];
    }
  }
  // u from the left reflections in their order, a few of its columns at a
  // time so that they stay in the cache through all of them; each column
  // gets the operations of reflecting the whole of u in turn.
  constexpr int kPanel = 8;
  for (int j0 = 0; j0 < m; j0 += kPanel)
    for (int i = 0; i < n; ++i)
      if (left[i])
        ReflectColumns(pu, m, j0, std::min(m, j0 + kPanel) - 1,
                       leftVectors.data() + static_cast<size_t>(i) * m, m, leftUps[i], leftWeights[i], i,
                       i + 1, sums.data());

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

  // The rotations act on columns of V: those of its first n rows are worked
  // on as rows of a transposed copy, so that each is contiguous.
  std::vector<double> vt(static_cast<size_t>(n) * n);
  for (int r = 0; r < n; ++r)
    for (int q = 0; q < n; ++q)
      vt[static_cast<size_t>(q) * n + r] = pv[static_cast<size_t>(r) * n + q];
  const Lines vLines{vt.data(), n, 1, n}, uLines = RowsOf(u);

  bool ok = true;
  int passes = 0;
  for (int k = n - 1; k >= 0; --k) {
    while (k > 0) {
      if (std::fabs(pd[k]) <= limit)
        Diag1(vLines, pd, pe, k);
      int l = k;
      for (; l >= 1; --l) {
        if (std::fabs(pe[l]) <= limit)
          break;
        // A negligible d(l-1) splits the matrix as well once e(l) is
        // rotated away; the QR pass could not work across it.
        if (std::fabs(pd[l - 1]) <= limit) {
          CancelSuperdiagonal(&uLines, pd, pe, k, l);
          break;
        }
      }
      if (l < 1)
        l = 0;
      if (l == k)
        break;
      Diag3(vLines, uLines, pd, pe, k, l);
      ++passes;
      if (passes > 10 * n) {
        TError::Error("TDecompSVD::Diagonalize", "no convergence after %d steps", passes);
        ok = false;
        break;
      }
    }
    if (pd[k] < 0.0) {
      pd[k] = -pd[k];
      double *column = vt.data() + static_cast<size_t>(k) * n;
      for (int r = 0; r < n; ++r)
        column[r] *= -1.0;
      for (int r = n; r < m; ++r)
        pv[static_cast<size_t>(r) * n + k] *= -1.0;
    }
  }
  for (int r = 0; r < n; ++r)
    for (int q = 0; q < n; ++q)
      pv[static_cast<size_t>(r) * n + q] = vt[static_cast<size_t>(q) * n + r];
  return ok;
}

void TDecompSVD::Diag_1(TMatrixD &v, TVectorD &d, TVectorD &e, int k) {
  Diag1(ColumnsOf(v), d.GetMatrixArray(), e.GetMatrixArray(), k);
}

void TDecompSVD::Diag_2(TVectorD &d, TVectorD &e, int k, int l) {
  CancelSuperdiagonal(nullptr, d.GetMatrixArray(), e.GetMatrixArray(), k, l);
}

void TDecompSVD::Diag_3(TMatrixD &v, TMatrixD &u, TVectorD &d, TVectorD &e, int k, int l) {
  Diag3(ColumnsOf(v), RowsOf(u), d.GetMatrixArray(), e.GetMatrixArray(), k, l);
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
