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

// out[r] = InterleavedDot(a + r * stride, b, n) for r < 4.
__attribute__((target("avx"), visibility("hidden"))) void
Dot4Wide(const double *a, long stride, const double *b, int n, double *out) noexcept;

// col[i] -= InterleavedDot(lu + i * n, col, i) for i < j in turn. Four rows at a time
// share the whole blocks below the first one's row index, whose elements of
// col are final; each row then goes on with its own partial sums over the
// elements that the rows before it have just finished.
__attribute__((target("avx"), visibility("hidden"))) void UpperSumsWide(const double *lu, int n, double *col,
                                                                        int j) noexcept;

// For rows a + r * stride (r < count, at most 3) against two columns: the
// sums of the first column over its whole length n0 into d0, and the partial
// sums of the second over the whole blocks below p (a block boundary at most
// n0) into lanes, eight per row. Each row is read once for both columns.
__attribute__((target("avx"), visibility("hidden"))) void PairRowsWide(const double *a, long stride,
                                                                       const double *c0, const double *c1,
                                                                       int n0, int p, int count, double *d0,
                                                                       double *lanes) noexcept;

// The sum of a against c over n, from the partial sums over the whole blocks
// below p kept by PairRowsWide.
__attribute__((target("avx"), visibility("hidden"))) double
FinishLanesWide(const double *lanes, const double *a, const double *c, int p, int n) noexcept;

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
  // out[r] = InterleavedDot(a + r * stride, b, n) for r < count (at most 4).
  void DotRows(const double *a, long stride, const double *b, int n, int count, double *out) const {
#if MK_WIDE_SUMS
    if (wide && count == 4) {
      Dot4Wide(a, stride, b, n, out);
      return;
    }
#endif
    for (int r = 0; r < count; ++r)
      out[r] = Dot1(a + r * stride, b, n);
  }
  // col[i] -= InterleavedDot(lu + i * n, col, i) for i < j, in turn.
  void UpperSums(const double *lu, int n, double *col, int j) const {
#if MK_WIDE_SUMS
    if (wide) {
      UpperSumsWide(lu, n, col, j);
      return;
    }
#endif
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
