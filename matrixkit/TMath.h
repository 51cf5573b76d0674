/*
 * Reduces arrays to single figures and ranks, sorts or searches their elements. Selection and
 * sorting permute a separate array of positions and compare values through it. Median builds on
 * both: without weights it asks KOrdStatImp for the middle ranks, with weights it sorts through
 * SortImp and walks the running weight. KOrdStat, Median and the two Sort overloads merely forward
 * to the Imp templates.
 */
#pragma once
// Array statistics, sorting and searching. Free functions without state over
// caller-owned arrays; the value arrays are never modified.
//
// Every function is a template over the element type; the library instantiates
// short, int, long, long long, float and double. The 32-bit `long` of the
// original platform is `int` here, and both `long` and `long long` (64-bit on
// Linux) are provided and behave alike.

#include "matrixkit/TError.h"
#include "matrixkit/detail/WorkBuffer.h"

#include <cmath>
#include <type_traits>

namespace TMath {

// An empty or null array yields 0, which looks like a real minimum of 0; LocMin tells the cases
// apart by returning -1.
template <class T> T MinElement(long long n, const T *a) {
  if (n < 1 || !a)
    return T(0);
  T m = a[0];
  for (long long i = 1; i < n; ++i)
    if (a[i] < m)
      m = a[i];
  return m;
}

template <class T> T MaxElement(long long n, const T *a) {
  if (n < 1 || !a)
    return T(0);
  T m = a[0];
  for (long long i = 1; i < n; ++i)
    if (a[i] > m)
      m = a[i];
  return m;
}

// Moves on only for a strictly smaller value, so the first of equal minima wins: {4, 2, 2} gives
// 1.
template <class T> long long LocMin(long long n, const T *a) {
  if (n <= 0 || !a)
    return -1;
  long long loc = 0;
  for (long long i = 1; i < n; ++i)
    if (a[i] < a[loc])
      loc = i;
  return loc;
}

template <class T> long long LocMax(long long n, const T *a) {
  if (n <= 0 || !a)
    return -1;
  long long loc = 0;
  for (long long i = 1; i < n; ++i)
    if (a[i] > a[loc])
      loc = i;
  return loc;
}

// The weights must be nonnegative with a positive sum; a violation is reported and gives 0. Values
// {1, 4} with weights {1, 3} give 13 / 4 = 3.25.
template <class T> double Mean(long long n, const T *a, const double *w = nullptr) {
  if (n <= 0 || !a)
    return 0;
  if (!w) {
    double sum = 0;
    for (long long i = 0; i < n; ++i)
      sum += static_cast<double>(a[i]);
    return sum / static_cast<double>(n);
  }
  double sum = 0, sumw = 0;
  for (long long i = 0; i < n; ++i) {
    if (w[i] < 0) {
      TError::Error("TMath::Mean", "w[%d] = %.4e < 0 ?!", static_cast<int>(i), w[i]);
      return 0;
    }
    sum += w[i] * static_cast<double>(a[i]);
    sumw += w[i];
  }
  if (sumw <= 0) {
    TError::Error("TMath::Mean", "sum of weights == 0 ?!");
    return 0;
  }
  return sum / sumw;
}

// Averages logarithms so that a long product cannot overflow: {2, 8} gives exp(ln 16 / 2) = 4.
// Signs are dropped, and a zero element makes the result 0 before log sees it.
template <class T> double GeomMean(long long n, const T *a) {
  if (n <= 0 || !a)
    return 0;
  double logs = 0;
  for (long long i = 0; i < n; ++i) {
    if (a[i] == 0)
      return 0;
    double magnitude;
    if constexpr (std::is_floating_point_v<T>)
      magnitude = static_cast<double>(std::fabs(a[i]));
    else
      magnitude = std::fabs(static_cast<double>(a[i])); // exact also for the most negative value
    logs += std::log(magnitude);
  }
  return std::exp(logs / static_cast<double>(n));
}

// Despite the name, this is the spread about the mean with divisor n: {1, 3} gives s1 = 4, s2 = 10
// and sqrt(5 - 4) = 1.
template <class T> double RMS(long long n, const T *a) {
  if (n <= 0 || !a)
    return 0;
  double s1 = 0, s2 = 0;
  for (long long i = 0; i < n; ++i) {
    s1 += static_cast<double>(a[i]);
    if constexpr (std::is_same_v<T, float>) {
      float sq = a[i] * a[i];
      s2 += sq;
    } else {
      double x = static_cast<double>(a[i]);
      s2 += x * x;
    }
  }
  double f = 1.0 / static_cast<double>(n);
  double v = f * s2 - (f * s1) * (f * s1);
  // Rounding can push the difference slightly below zero for nearly equal values; flipping the
  // sign keeps sqrt from returning NaN.
  if (!(v >= 0))
    v = -v;
  return std::sqrt(v);
}

// Selection by partitioning around a median of three, on positions.
template <class T> T KOrdStatImp(long long n, const T *a, long long k, long long *work) {
  // k counts from 0, so n - 1 asks for the maximum.
  if (n < 1 || !a || k < 0 || k >= n)
    return T(0);
  // The positions: the caller's work array, or one for the call.
  matrixkit::detail::WorkBuffer<long long> own(work ? 0 : n);
  long long *ind = work ? work : own.Get();
  for (long long i = 0; i < n; ++i)
    ind[i] = i;
  long long l = 0, r = n - 1;
  auto swap = [ind](long long x, long long y) {
    long long t = ind[x];
    ind[x] = ind[y];
    ind[y] = t;
  };
  // Invariant: the position of rank k lies within ind[l..r]. For {7, 1, 5, 3} and k = 1, ordering
  // the three samples leaves ind = {1, 3, 2, 0} with pivot value 3; the scans cross at j = 1, i =
  // 2, and 3 is returned.
  while (r > l + 1) {
    long long m = (l + r) / 2;
    swap(m, l + 1);
    if (a[ind[l]] > a[ind[r]])
      swap(l, r);
    if (a[ind[l + 1]] > a[ind[r]])
      swap(l + 1, r);
    if (a[ind[l]] > a[ind[l + 1]])
      swap(l, l + 1);
    long long p = ind[l + 1];
    long long i = l + 1, j = r;
    // The ordered samples act as sentinels: the value at r stops the upward scan and the pivot at
    // l + 1 the downward one, so neither needs a bounds check.
    for (;;) {
      do
        ++i;
      while (a[ind[i]] < a[p]);
      do
        --j;
      while (a[ind[j]] > a[p]);
      if (j < i)
        break;
      swap(i, j);
    }
    ind[l + 1] = ind[j];
    ind[j] = p;
    // With j == k both bounds move, which empties the range and ends the loop, since ind[k] is
    // final.
    if (j >= k)
      r = j - 1;
    if (j <= k)
      l = i;
  }
  if (r == l + 1 && a[ind[l]] > a[ind[r]])
    swap(l, r);
  return a[ind[k]];
}

template <class T> T KOrdStat(long long n, const T *a, long long k, long long *work = nullptr) {
  return KOrdStatImp(n, a, k, work);
}

// Heap sort over one-based position numbers; the tie order follows from the
// exact steps, so keep them as they are.
template <class Element, class Index> void SortImp(Index n, const Element *a, Index *index, bool descending) {
  if (n <= 0 || !a)
    return;
  if (n == 1) {
    index[0] = 0;
    return;
  }
  for (Index i = 0; i < n; ++i)
    index[i] = i + 1;
  Index *slot = index - 1; // slot s is index[s - 1]
  auto val = [a](Index number) -> const Element & { return a[number - 1]; };
  // Builds a heap with the largest value at slot 1: a position rises from the end past parents t /
  // 2 that hold smaller values.
  for (Index s = 2; s <= n; ++s) {
    Index e = slot[s];
    Index t = s;
    while (t >= 2 && val(slot[t / 2]) < val(e)) {
      slot[t] = slot[t / 2];
      t /= 2;
    }
    slot[t] = e;
  }
  // Moves the root, the largest remaining, into slot h and sifts the displaced position down, so
  // ascending order grows from the back.
  Index h = n;
  for (;;) {
    Index e = slot[h];
    slot[h] = slot[1];
    --h;
    if (h == 0) {
      slot[1] = e;
      break;
    }
    Index t = 1;
    for (;;) {
      Index c = 2 * t;
      if (c > h) {
        slot[t] = e;
        break;
      }
      if (c < h && val(slot[c]) < val(slot[c + 1]))
        ++c;
      // On a tie the displaced position keeps sinking; stopping at equality would change the order
      // of equal elements.
      if (val(e) > val(slot[c])) {
        slot[t] = e;
        break;
      }
      slot[t] = slot[c];
      t = c;
    }
  }
  // Back to zero-based positions: {3, 1, 2} yields {1, 2, 0}.
  for (Index i = 0; i < n; ++i)
    --index[i];
  if (descending)
    for (Index i = 0; i < n / 2; ++i) {
      Index x = index[i];
      index[i] = index[n - 1 - i];
      index[n - 1 - i] = x;
    }
}

template <class Element> void Sort(int n, const Element *a, int *index, bool descending) {
  SortImp<Element, int>(n, a, index, descending);
}
template <class Element> void Sort(long long n, const Element *a, long long *index, bool descending) {
  SortImp<Element, long long>(n, a, index, descending);
}

template <class T> double MedianImp(long long n, const T *a, const double *w, long long *work) {
  if (n <= 0 || !a)
    return 0;
  auto half = [](T x, T y) {
    if constexpr (std::is_same_v<T, float>) {
      float s = x + y;
      return 0.5 * static_cast<double>(s);
    } else {
      return 0.5 * (static_cast<double>(x) + static_cast<double>(y));
    }
  };
  // The positions: the caller's work array, or one for the call.
  matrixkit::detail::WorkBuffer<long long> own(work ? 0 : n);
  long long *ind = work ? work : own.Get();
  if (!w) {
    // KOrdStatImp refills ind on entry, so the two calls for even n are independent; n = 4 asks
    // for ranks 1 and 2.
    if (n % 2 == 1)
      return static_cast<double>(KOrdStatImp(n, a, n / 2, ind));
    T lo = KOrdStatImp(n, a, n / 2 - 1, ind);
    T hi = KOrdStatImp(n, a, n / 2, ind);
    return half(lo, hi);
  }
  double sum = 0;
  for (long long i = 0; i < n; ++i) {
    if (w[i] < 0) {
      TError::Error("TMath::Median", "w[%d] = %.4e < 0 ?!", static_cast<int>(i), w[i]);
      return 0;
    }
    sum += w[i];
  }
  // Two walks, one from each end, go to half the total weight. For sorted values with weights {1,
  // 1, 2}, h is 2: the upward walk stops at position 1, the downward one at position 2, and those
  // two values are averaged.
  double h = sum / 2;
  SortImp<T, long long>(n, a, ind, false);
  long long jl = 0;
  double run = 0;
  for (jl = 0; jl < n; ++jl) {
    run += w[ind[jl]];
    if (run >= h)
      break;
  }
  long long jh;
  double c = 2 * h;
  for (jh = n - 1; jh > 0; --jh) {
    c -= w[ind[jh]];
    if (c <= h)
      break;
  }
  if (jl >= n)
    jl = n - 1;
  return half(a[ind[jl]], a[ind[jh]]);
}

template <class T>
double Median(long long n, const T *a, const double *w = nullptr, long long *work = nullptr) {
  return MedianImp(n, a, w, work);
}

// The array must be ascending. The bounds are one-based and exclusive, so n = 0 returns -1 without
// a read. A miss returns the last position with a smaller value, or -1: 4 in {1, 3, 5} gives 1.
// Among duplicates, whichever is probed first is returned. type_identity_t keeps value out of
// deduction, so it converts to T.
template <class T> long long BinarySearch(long long n, const T *array, std::type_identity_t<T> value) {
  long long lo = 0, hi = n + 1;
  while (hi - lo > 1) {
    long long mid = (hi + lo) / 2;
    if (value == array[mid - 1])
      return mid - 1;
    if (value < array[mid - 1])
      hi = mid;
    else
      lo = mid;
  }
  return lo - 1;
}

template <class T> long long BinarySearch(long long n, const T **array, std::type_identity_t<T> value) {
  long long lo = 0, hi = n + 1;
  while (hi - lo > 1) {
    long long mid = (hi + lo) / 2;
    if (value == *array[mid - 1])
      return mid - 1;
    if (value < *array[mid - 1])
      hi = mid;
    else
      lo = mid;
  }
  return lo - 1;
}

// Stable index sorts: largest first, smallest first.
void BubbleHigh(int n, double *a, int *index);
void BubbleLow(int n, double *a, int *index);

// Point in polygon; the outline is not closed implicitly.
bool IsInside(double xp, double yp, int np, double *x, double *y);
bool IsInside(float xp, float yp, int np, float *x, float *y);
bool IsInside(int xp, int yp, int np, int *x, int *y);

} // namespace TMath

// Suppresses implicit instantiation of the listed templates, so matching explicit instantiations
// have to be linked. A signature changed above must change here too.
#define MK_TMATH_EXTERN(T)                                                                                   \
  namespace TMath {                                                                                          \
  extern template T MinElement<T>(long long, const T *);                                                     \
  extern template T MaxElement<T>(long long, const T *);                                                     \
  extern template long long LocMin<T>(long long, const T *);                                                 \
  extern template long long LocMax<T>(long long, const T *);                                                 \
  extern template double Mean<T>(long long, const T *, const double *);                                      \
  extern template double GeomMean<T>(long long, const T *);                                                  \
  extern template double RMS<T>(long long, const T *);                                                       \
  extern template T KOrdStatImp<T>(long long, const T *, long long, long long *);                            \
  extern template double MedianImp<T>(long long, const T *, const double *, long long *);                    \
  extern template void SortImp<T, int>(int, const T *, int *, bool);                                         \
  extern template void SortImp<T, long long>(long long, const T *, long long *, bool);                       \
  extern template long long BinarySearch<T>(long long, const T *, T);                                        \
  extern template long long BinarySearch<T>(long long, const T **, T);                                       \
  }
MK_TMATH_EXTERN(short)
MK_TMATH_EXTERN(int)
MK_TMATH_EXTERN(long)
MK_TMATH_EXTERN(long long)
MK_TMATH_EXTERN(float)
MK_TMATH_EXTERN(double)
#undef MK_TMATH_EXTERN
