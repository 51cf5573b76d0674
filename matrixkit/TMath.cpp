/*
 * Instantiates the TMath templates for six number types and defines index-producing bubble sorts
 * and point-in-polygon tests. The two sorts differ only in the comparison they hand to Bubble. The
 * three polygon tests share the edge counting in Inside and supply the crossing formula for their
 * own number type.
 */
#include "matrixkit/TMath.h"

#include <memory>

// Opens namespace TMath itself, so it must be used at global scope. The template definitions have
// to be visible at that point.
#define MK_TMATH_INSTANTIATE(T)                                                                              \
  namespace TMath {                                                                                          \
  template T MinElement<T>(long long, const T *);                                                            \
  template T MaxElement<T>(long long, const T *);                                                            \
  template long long LocMin<T>(long long, const T *);                                                        \
  template long long LocMax<T>(long long, const T *);                                                        \
  template double Mean<T>(long long, const T *, const double *);                                             \
  template double GeomMean<T>(long long, const T *);                                                         \
  template double RMS<T>(long long, const T *);                                                              \
  template T KOrdStatImp<T>(long long, const T *, long long, long long *);                                   \
  template double MedianImp<T>(long long, const T *, const double *, long long *);                           \
  template void SortImp<T, int>(int, const T *, int *, bool);                                                \
  template void SortImp<T, long long>(long long, const T *, long long *, bool);                              \
  template long long BinarySearch<T>(long long, const T *, T);                                               \
  template long long BinarySearch<T>(long long, const T **, T);                                              \
  }
MK_TMATH_INSTANTIATE(short)
MK_TMATH_INSTANTIATE(int)
MK_TMATH_INSTANTIATE(long)
MK_TMATH_INSTANTIATE(long long)
MK_TMATH_INSTANTIATE(float)
MK_TMATH_INSTANTIATE(double)

namespace TMath {

namespace {

// Pass i = 0..n-1, k from n-1 down to i+1: exchange neighbours when `before`
// says value k belongs in front of value k-1. Equal values keep their order.
template <class Before> void Bubble(int n, const double *a, int *index, Before before) {
  // For n below 1 the index array is left untouched.
  if (n < 1)
    return;
  // Sorting works on copies, so the caller's array keeps its order and only index reports the
  // result.
  std::unique_ptr<double[]> value(new double[n]);
  std::unique_ptr<int[]> pos(new int[n]);
  for (int i = 0; i < n; ++i) {
    value[i] = a[i];
    pos[i] = i;
  }
  // After pass i, place i is final. BubbleHigh on {1, 3, 2} goes to {3, 1, 2}, then {3, 2, 1}, and
  // index becomes {1, 2, 0}.
  for (int i = 0; i < n; ++i)
    for (int k = n - 1; k > i; --k)
      if (before(value[k], value[k - 1])) {
        std::swap(value[k], value[k - 1]);
        std::swap(pos[k], pos[k - 1]);
      }
  for (int i = 0; i < n; ++i)
    index[i] = pos[i];
}

// Counts the edges to the right of the point; an odd count means inside. No edge joins the last
// point to the first, so the caller must repeat the first point at the end.
template <class T, class Crossing> bool Inside(double xp, T yp, int np, const T *y, Crossing crossing) {
  int count = 0;
  for (int i = 0; i + 1 < np; ++i) {
    // Level edges are skipped, which also keeps the crossing formulas from dividing by zero.
    if (y[i] == y[i + 1])
      continue;
    // Together with the next test this counts an edge only if its lower y < yp <= its upper y, so
    // a corner where the outline passes through yp counts once.
    if (yp <= y[i] && yp <= y[i + 1])
      continue;
    if (y[i] < yp && y[i + 1] < yp)
      continue;
    // The strict test puts a point on a square's right side outside and one on its left side
    // inside.
    if (xp < crossing(i))
      ++count;
  }
  return count % 2 == 1;
}

} // namespace

void BubbleHigh(int n, double *a, int *index) {
  Bubble(n, a, index, [](double k, double km1) { return k > km1; });
}

void BubbleLow(int n, double *a, int *index) {
  Bubble(n, a, index, [](double k, double km1) { return k < km1; });
}

bool IsInside(double xp, double yp, int np, double *x, double *y) {
  return Inside<double>(xp, yp, np, y,
                        [&](int i) { return x[i] + (yp - y[i]) * (x[i + 1] - x[i]) / (y[i + 1] - y[i]); });
}

bool IsInside(float xp, float yp, int np, float *x, float *y) {
  return Inside<float>(xp, yp, np, y, [&](int i) -> double {
    float xint = x[i] + (yp - y[i]) * (x[i + 1] - x[i]) / (y[i + 1] - y[i]);
    return xint;
  });
}

bool IsInside(int xp, int yp, int np, int *x, int *y) {
  return Inside<int>(xp, yp, np, y, [&](int i) -> double {
    // Integer division drops the fraction: from (0,0) to (3,2) at yp = 1 the crossing is 1, not
    // 1.5. The product is formed first and must fit in an int.
    int xint = x[i] + (yp - y[i]) * (x[i + 1] - x[i]) / (y[i + 1] - y[i]);
    return xint;
  });
}

} // namespace TMath
