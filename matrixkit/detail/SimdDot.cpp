#include "matrixkit/detail/SimdDot.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace matrixkit::detail {

double InterleavedDot(const double *a, const double *b, int n) noexcept {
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

} // namespace matrixkit::detail

#if MK_WIDE_SUMS

#include <immintrin.h>

namespace {

// Partial sums of one row, finished as InterleavedDot finishes them.
__attribute__((target("avx"))) inline double FinishWide(__m256d lo, __m256d hi, const double *a,
                                                        const double *b, int k, int n) {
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
__attribute__((target("avx"))) inline double ContinueWide(__m256d lo, __m256d hi, const double *a,
                                                          const double *b, int k, int n) {
  for (; k + 8 <= n; k += 8) {
    lo = _mm256_add_pd(lo, _mm256_mul_pd(_mm256_loadu_pd(a + k), _mm256_loadu_pd(b + k)));
    hi = _mm256_add_pd(hi, _mm256_mul_pd(_mm256_loadu_pd(a + k + 4), _mm256_loadu_pd(b + k + 4)));
  }
  return FinishWide(lo, hi, a, b, k, n);
}

// The partial sums of four rows a + r * stride against b over the whole
// blocks of eight below n; returns where the blocks end.
__attribute__((target("avx"))) int Lanes4Wide(const double *a, long stride, const double *b, int n,
                                              __m256d *lo, __m256d *hi) {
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

} // namespace

namespace matrixkit::detail {

__attribute__((target("avx"))) double DotWide(const double *a, const double *b, int n) noexcept {
  return ContinueWide(_mm256_setzero_pd(), _mm256_setzero_pd(), a, b, 0, n);
}

__attribute__((target("avx"))) void Dot4Wide(const double *a, long stride, const double *b, int n,
                                             double *out) noexcept {
  __m256d lo[4], hi[4];
  const int k = Lanes4Wide(a, stride, b, n, lo, hi);
  for (int r = 0; r < 4; ++r)
    out[r] = FinishWide(lo[r], hi[r], a + r * stride, b, k, n);
}

__attribute__((target("avx"))) void UpperSumsWide(const double *lu, int n, double *col, int j) noexcept {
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

__attribute__((target("avx"))) void PairRowsWide(const double *a, long stride, const double *c0,
                                                 const double *c1, int n0, int p, int count, double *d0,
                                                 double *lanes) noexcept {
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

__attribute__((target("avx"))) double FinishLanesWide(const double *lanes, const double *a, const double *c,
                                                      int p, int n) noexcept {
  return ContinueWide(_mm256_loadu_pd(lanes), _mm256_loadu_pd(lanes + 4), a, c, p, n);
}

__attribute__((target("avx"))) void AxpyWide(double *y, const double *x, double f, int n) noexcept {
  const __m256d vf = _mm256_set1_pd(f);
  int k = 0;
  for (; k + 4 <= n; k += 4)
    _mm256_storeu_pd(y + k, _mm256_add_pd(_mm256_loadu_pd(y + k), _mm256_mul_pd(_mm256_loadu_pd(x + k), vf)));
  for (; k < n; ++k)
    y[k] += x[k] * f;
}

bool HaveWideSums() noexcept {
  static const bool wide = (__builtin_cpu_init(), __builtin_cpu_supports("avx"));
  return wide;
}

} // namespace matrixkit::detail

#else

bool matrixkit::detail::HaveWideSums() noexcept { return false; }

#endif
