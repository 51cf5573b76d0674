#include "matrixkit/detail/SimdDot.h"

#include "platform/rtl/CpuDispatch.h"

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

// The partial sums of R rows against C columns over the whole blocks below
// p, into lanes as BlockLanesWide lays them out. R * C is at most 6: the
// sums stay in registers.
template <int R, int C>
__attribute__((target("avx"))) inline void
BlockLanesTile(const double *a, long stride, const double *const *c, int p, double *lanes, long laneStride) {
  __m256d lo[R][C], hi[R][C];
#pragma GCC unroll 3
  for (int r = 0; r < R; ++r)
#pragma GCC unroll 2
    for (int q = 0; q < C; ++q)
      lo[r][q] = hi[r][q] = _mm256_setzero_pd();
  // Each half of the block of eight in turn: the columns' halves, then each
  // row's half against them, so that twelve sums, two column halves, a row
  // half and a product fit the sixteen registers and every element is
  // loaded once.
  for (int k = 0; k < p; k += 8) {
    __m256d cl[C];
#pragma GCC unroll 2
    for (int q = 0; q < C; ++q)
      cl[q] = _mm256_loadu_pd(c[q] + k);
#pragma GCC unroll 3
    for (int r = 0; r < R; ++r) {
      __m256d x = _mm256_loadu_pd(a + r * stride + k);
      asm("" : "+x"(x)); // loaded once, not once per column
#pragma GCC unroll 2
      for (int q = 0; q < C; ++q)
        lo[r][q] = _mm256_add_pd(lo[r][q], _mm256_mul_pd(x, cl[q]));
    }
#pragma GCC unroll 2
    for (int q = 0; q < C; ++q)
      cl[q] = _mm256_loadu_pd(c[q] + k + 4);
#pragma GCC unroll 3
    for (int r = 0; r < R; ++r) {
      __m256d x = _mm256_loadu_pd(a + r * stride + k + 4);
      asm("" : "+x"(x));
#pragma GCC unroll 2
      for (int q = 0; q < C; ++q)
        hi[r][q] = _mm256_add_pd(hi[r][q], _mm256_mul_pd(x, cl[q]));
    }
  }
#pragma GCC unroll 3
  for (int r = 0; r < R; ++r)
#pragma GCC unroll 2
    for (int q = 0; q < C; ++q) {
      _mm256_storeu_pd(lanes + r * laneStride + 8 * q, lo[r][q]);
      _mm256_storeu_pd(lanes + r * laneStride + 8 * q + 4, hi[r][q]);
    }
}

// Rows r0 .. r3 of a 4 x 4 block as its columns t[0] .. t[3].
__attribute__((target("avx"))) inline void Transpose4(__m256d r0, __m256d r1, __m256d r2, __m256d r3,
                                                      __m256d *t) {
  const __m256d u0 = _mm256_unpacklo_pd(r0, r1), u1 = _mm256_unpackhi_pd(r0, r1);
  const __m256d u2 = _mm256_unpacklo_pd(r2, r3), u3 = _mm256_unpackhi_pd(r2, r3);
  t[0] = _mm256_permute2f128_pd(u0, u2, 0x20);
  t[1] = _mm256_permute2f128_pd(u1, u3, 0x20);
  t[2] = _mm256_permute2f128_pd(u0, u2, 0x31);
  t[3] = _mm256_permute2f128_pd(u1, u3, 0x31);
}

// Finishes four sums side by side from their partial sums lo[r], hi[r]: the
// tail from k to n into partial sum 0 (the products a[r][k] * c[r][k]), then
// the tree of InterleavedDot.
__attribute__((target("avx"))) inline __m256d
Finish4(const __m256d *lo, const __m256d *hi, const double *const *a, const double *const *c, int k, int n) {
  __m256d s[8];
  Transpose4(lo[0], lo[1], lo[2], lo[3], s);
  Transpose4(hi[0], hi[1], hi[2], hi[3], s + 4);
  // One side is often the same for all four: loaded once.
  const bool oneA = a[0] == a[1] && a[0] == a[2] && a[0] == a[3];
  const bool oneC = c[0] == c[1] && c[0] == c[2] && c[0] == c[3];
  for (; k < n; ++k) {
    const __m256d x =
        oneA ? _mm256_broadcast_sd(a[0] + k) : _mm256_set_pd(a[3][k], a[2][k], a[1][k], a[0][k]);
    const __m256d y =
        oneC ? _mm256_broadcast_sd(c[0] + k) : _mm256_set_pd(c[3][k], c[2][k], c[1][k], c[0][k]);
    s[0] = _mm256_add_pd(s[0], _mm256_mul_pd(x, y));
  }
  const __m256d left = _mm256_add_pd(_mm256_add_pd(s[0], s[1]), _mm256_add_pd(s[2], s[3]));
  const __m256d right = _mm256_add_pd(_mm256_add_pd(s[4], s[5]), _mm256_add_pd(s[6], s[7]));
  return _mm256_add_pd(left, right);
}

// *target[r] -= lane r of v, taken from the register: read back from
// memory, the lanes would wait for their store.
__attribute__((target("avx"))) inline void SubtractFrom(double *const *target, __m256d v) {
  if (target[1] == target[0] + 1 && target[2] == target[0] + 2 && target[3] == target[0] + 3) {
    _mm256_storeu_pd(target[0], _mm256_sub_pd(_mm256_loadu_pd(target[0]), v));
    return;
  }
  const __m128d low = _mm256_castpd256_pd128(v), high = _mm256_extractf128_pd(v, 1);
  *target[0] -= _mm_cvtsd_f64(low);
  *target[1] -= _mm_cvtsd_f64(_mm_unpackhi_pd(low, low));
  *target[2] -= _mm_cvtsd_f64(high);
  *target[3] -= _mm_cvtsd_f64(_mm_unpackhi_pd(high, high));
}

} // namespace

namespace matrixkit::detail {

__attribute__((target("avx"))) void BlockLanesWide(const double *a, long stride, int rows, const double *c0,
                                                   const double *c1, int p, double *lanes,
                                                   long laneStride) noexcept {
  const double *c[2] = {c0, c1};
  if (c1) {
    if (rows == 3)
      BlockLanesTile<3, 2>(a, stride, c, p, lanes, laneStride);
    else if (rows == 2)
      BlockLanesTile<2, 2>(a, stride, c, p, lanes, laneStride);
    else
      BlockLanesTile<1, 2>(a, stride, c, p, lanes, laneStride);
  } else {
    if (rows == 3)
      BlockLanesTile<3, 1>(a, stride, c, p, lanes, laneStride);
    else if (rows == 2)
      BlockLanesTile<2, 1>(a, stride, c, p, lanes, laneStride);
    else
      BlockLanesTile<1, 1>(a, stride, c, p, lanes, laneStride);
  }
}

__attribute__((target("avx"))) double DotWide(const double *a, const double *b, int n) noexcept {
  return ContinueWide(_mm256_setzero_pd(), _mm256_setzero_pd(), a, b, 0, n);
}

__attribute__((target("avx"))) void SubtractDot4Wide(const double *a, long stride, const double *b, int n,
                                                     double *target, long targetStride) noexcept {
  __m256d lo[4], hi[4];
  const int k = Lanes4Wide(a, stride, b, n, lo, hi);
  const double *rows[4] = {a, a + stride, a + 2 * stride, a + 3 * stride}, *columns[4] = {b, b, b, b};
  double *targets[4] = {target, target + targetStride, target + 2 * targetStride, target + 3 * targetStride};
  SubtractFrom(targets, Finish4(lo, hi, rows, columns, k, n));
}

__attribute__((target("avx"))) double FinishLanesWide(const double *lanes, const double *a, const double *c,
                                                      int p, int n) noexcept {
  return ContinueWide(_mm256_loadu_pd(lanes), _mm256_loadu_pd(lanes + 4), a, c, p, n);
}

__attribute__((target("avx"))) void FinishLanes4Wide(const double *lanes, long laneStride,
                                                     const double *const *a, const double *const *c, int p,
                                                     int n, double *const *target) noexcept {
  __m256d lo[4], hi[4];
#pragma GCC unroll 4
  for (int r = 0; r < 4; ++r) {
    lo[r] = _mm256_loadu_pd(lanes + r * laneStride);
    hi[r] = _mm256_loadu_pd(lanes + r * laneStride + 4);
  }
  // Whole blocks from p on, then the tail and the tree.
  int k = p;
  for (; k + 8 <= n; k += 8)
#pragma GCC unroll 4
    for (int r = 0; r < 4; ++r) {
      lo[r] = _mm256_add_pd(lo[r], _mm256_mul_pd(_mm256_loadu_pd(a[r] + k), _mm256_loadu_pd(c[r] + k)));
      hi[r] =
          _mm256_add_pd(hi[r], _mm256_mul_pd(_mm256_loadu_pd(a[r] + k + 4), _mm256_loadu_pd(c[r] + k + 4)));
    }
  SubtractFrom(target, Finish4(lo, hi, a, c, k, n));
}

__attribute__((target("avx"))) void AxpyWide(double *y, const double *x, double f, int n) noexcept {
  const __m256d vf = _mm256_set1_pd(f);
  int k = 0;
  for (; k + 4 <= n; k += 4)
    _mm256_storeu_pd(y + k, _mm256_add_pd(_mm256_loadu_pd(y + k), _mm256_mul_pd(_mm256_loadu_pd(x + k), vf)));
  for (; k < n; ++k)
    y[k] += x[k] * f;
}

bool HaveWideSums() noexcept { return plat::UseAvx(); }

} // namespace matrixkit::detail

#else

bool matrixkit::detail::HaveWideSums() noexcept { return false; }

#endif
