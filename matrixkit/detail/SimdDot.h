#pragma once
// The inner sums of the LU decomposition and inversion. Each sum of a[k] * b[k]
// runs in eight interleaved partial sums, so that the additions do not wait
// on each other. Where the processor has four-wide registers, lane l of two
// registers is partial sum l and l + 4: every partial sum sees the same terms
// in the same order and the results are equal bit for bit.

// The four-wide forms exist on x86; the processor is asked once whether it
// has the registers.
#if defined(__x86_64__) || defined(__i386__)
#define MK_WIDE_SUMS 1
#else
#define MK_WIDE_SUMS 0
#endif

namespace matrixkit::detail {

// Only the library calls these sums: they are hidden, so that its calls go
// straight to them.

// Sum of a[k] * b[k] over k < n, in eight interleaved partial sums so that
// the additions do not wait on each other.
__attribute__((visibility("hidden"))) double InterleavedDot(const double *a, const double *b, int n) noexcept;

// Whether the four-wide forms may run: the one processor check, made once.
__attribute__((visibility("hidden"))) bool HaveWideSums() noexcept;

#if MK_WIDE_SUMS
// The four-wide forms, for use only when HaveWideSums() holds. Several rows
// against one vector are summed together, so that their sums do not wait on
// each other and the vector is loaded once.

// InterleavedDot(a, b, n).
__attribute__((target("avx"), visibility("hidden"))) double DotWide(const double *a, const double *b,
                                                                    int n) noexcept;

// target[r * targetStride] -= InterleavedDot(a + r * stride, b, n) for r < 4.
__attribute__((target("avx"), visibility("hidden"))) void SubtractDot4Wide(const double *a, long stride,
                                                                           const double *b, int n,
                                                                           double *target,
                                                                           long targetStride) noexcept;

// The sum of a against c over n, from the partial sums over the whole blocks
// below p kept by BlockLanesWide.
__attribute__((target("avx"), visibility("hidden"))) double
FinishLanesWide(const double *lanes, const double *a, const double *c, int p, int n) noexcept;

// The partial sums of rows a + r * stride (r < rows, at most 3) against the
// columns c0 and, when c1 is given, c1, over the whole blocks below p (a
// multiple of 8): eight per row and column, those of row r against c0 at
// lanes + r * laneStride and against c1 eight further. FinishLanesWide goes
// on from them. Each row is read once for both columns.
__attribute__((target("avx"), visibility("hidden"))) void
BlockLanesWide(const double *a, long stride, int rows, const double *c0, const double *c1, int p,
               double *lanes, long laneStride) noexcept;

// *target[r] -= FinishLanesWide(lanes + r * laneStride, a[r], c[r], p, n) for
// r < 4, the four side by side.
__attribute__((target("avx"), visibility("hidden"))) void
FinishLanes4Wide(const double *lanes, long laneStride, const double *const *a, const double *const *c, int p,
                 int n, double *const *target) noexcept;

// y[k] = y[k] + x[k] * f for k < n, four at a time.
__attribute__((target("avx"), visibility("hidden"))) void AxpyWide(double *y, const double *x, double f,
                                                                   int n) noexcept;
#endif

// The sums of the decomposition and inversion, wide when the processor allows.
struct Sums {
  bool wide = HaveWideSums();

  double Dot1(const double *a, const double *b, int n) const {
#if MK_WIDE_SUMS
    if (wide)
      return DotWide(a, b, n);
#endif
    return InterleavedDot(a, b, n);
  }
  // target[r * targetStride] -= InterleavedDot(a + r * stride, b, n) for
  // r < count (at most 4).
  void SubtractDotRows(const double *a, long stride, const double *b, int n, int count, double *target,
                       long targetStride) const {
#if MK_WIDE_SUMS
    if (wide && count == 4) {
      SubtractDot4Wide(a, stride, b, n, target, targetStride);
      return;
    }
#endif
    for (int r = 0; r < count; ++r)
      target[r * targetStride] -= Dot1(a + r * stride, b, n);
  }
  // col[i] -= InterleavedDot(lu + i * n, col, i) for i < j, in turn (the
  // wide decomposition takes its sums in blocks).
  void UpperSums(const double *lu, int n, double *col, int j) const {
    for (int i = 0; i < j; ++i)
      col[i] -= InterleavedDot(lu + i * n, col, i);
  }
  void Axpy(double *y, const double *x, double f, int n) const {
#if MK_WIDE_SUMS
    if (wide) {
      AxpyWide(y, x, f, n);
      return;
    }
#endif
    for (int k = 0; k < n; ++k)
      y[k] += x[k] * f;
  }
};

} // namespace matrixkit::detail
