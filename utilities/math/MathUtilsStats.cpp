// Special functions behind significance levels, t-tests, correlations,
// selection and sorting of 1-based arrays, and histogram limits of images.

#include "utilities/math/MathUtils.h"
#include "utilities/math/MathUtilsDetail.h"

#include "platform/rtl/Exception.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <utility>
#include <vector>

using utilities::WorkVector;

namespace {

// Iteration limit shared by gser, gcf and betacf; reaching it is reported through nrerror.
const int kMaxIterations = 100;
// Relative change at which the series and fractions count as converged.
const double kEps = 3.0e-7;
// Stands in for a denominator that comes out near 0 in the continued fractions, so that the next
// division stays finite.
const double kFpMin = 1.0e-30;

// Sub-arrays of at most this many elements are finished by insertion.
const long kInsertion = 7;
// Each waiting part takes two entries, so 25 parts can wait.
const int kStack = 50;

// Lanczos approximation of ln(gamma(x)) for x > 0. The logarithm stays in range where gamma itself
// would overflow. The loop divides the coefficients by x + 1 to x + 6.
double LogGamma(double x) {
  static const double cof[6] = {76.18009172947146,  -86.50532032941677,   24.01409824083091,
                                -1.231739572450155, 0.001208650973866179, -0.000005395239384953};
  double y = x;
  double tmp = x + 5.5;
  tmp -= (x + 0.5) * std::log(tmp);
  double ser = 1.000000000190015;
  for (double c : cof)
    ser += c / ++y;
  return -tmp + std::log(2.5066282746310005 * ser / x);
}

// Quicksort with median-of-three partitioning over arr[lo..hi]; K is the
// key type, E the element type, key(e) its sort key. Returns false when the
// partition stack of 50 entries would overflow.
template <class E, class Key> bool QuickSort(E *arr, long lo, long hi, Key key) {
  long stack[kStack + 1];
  int top = 0;
  long l = lo, ir = hi;
  for (;;) {
    // Parts of up to seven elements end here. An empty or single-element range falls straight
    // through the loop, so sorting nothing succeeds.
    if (ir - l < kInsertion) {
      for (long j = l + 1; j <= ir; ++j) {
        const E a = arr[j];
        long i = j - 1;
        for (; i >= l; --i) {
          if (key(arr[i]) <= key(a))
            break;
          arr[i + 1] = arr[i];
        }
        arr[i + 1] = a;
      }
      if (top == 0)
        return true;
      // Popped in the reverse order of the push: upper bound first, then lower.
      ir = stack[top--];
      l = stack[top--];
    } else {
      // The middle element goes to l + 1, then three exchanges order l, l + 1 and ir: keys 5, 9, 2
      // become 2, 5, 9. The median is the pivot, and presorted input does not lead to lopsided
      // parts.
      const long k = (l + ir) >> 1;
      std::swap(arr[k], arr[l + 1]);
      if (key(arr[l]) > key(arr[ir]))
        std::swap(arr[l], arr[ir]);
      if (key(arr[l + 1]) > key(arr[ir]))
        std::swap(arr[l + 1], arr[ir]);
      if (key(arr[l]) > key(arr[l + 1]))
        std::swap(arr[l], arr[l + 1]);
      long i = l + 1, j = ir;
      const E a = arr[l + 1];
      const auto ka = key(a);
      for (;;) {
        // Both scans stop at keys equal to the pivot, which splits long runs of equal keys evenly.
        do
          ++i;
        while (i < ir && key(arr[i]) < ka);
        do
          --j;
        while (j > l && key(arr[j]) > ka);
        if (j < i)
          break;
        std::swap(arr[i], arr[j]);
      }
      // The pivot moves to j, its final place, and belongs to neither remaining part.
      arr[l + 1] = arr[j];
      arr[j] = a;
      top += 2;
      // Checked before the writes below, so the stack is not overrun. Taking the smaller part
      // first at least halves the range for each waiting entry, which keeps the depth near
      // log2(n).
      if (top > kStack)
        return false;
      // The larger part waits on the stack; the smaller goes first.
      if (ir - i + 1 >= j - l) {
        stack[top] = ir;
        stack[top - 1] = i;
        ir = j - 1;
      } else {
        stack[top] = j - 1;
        stack[top - 1] = l;
        l = i;
      }
    }
  }
}

} // namespace

double MathUtils::gammaln(double x) { return LogGamma(x); }
float MathUtils::gammaln(float x) { return static_cast<float>(LogGamma(x)); }

// Lower incomplete gamma function P(a, x) by its power series; *gln receives ln(gamma(a)). For a =
// 1 and x = 1 the terms 1, 1/2, 1/6, ... approach 1.718, and the factor e^-1 gives 0.632.
void MathUtils::gser(float *gamser, float a, float x, float *gln) {
  *gln = gammaln(a);
  if (x <= 0.0f) {
    if (x < 0.0f)
      nrerror("x < 0 in routine gser");
    *gamser = 0.0f;
    return;
  }
  float ap = a, del = 1.0f / a, sum = del;
  for (int n = 1; n <= kMaxIterations; ++n) {
    ++ap;
    del *= x / ap;
    sum += del;
    if (std::fabs(del) < std::fabs(sum) * kEps) {
      *gamser = static_cast<float>(sum * std::exp(-x + a * std::log(x) - *gln));
      return;
    }
  }
  nrerror("a too large, MAXIT too small in routine gser");
}

// Upper function Q(a, x) by a continued fraction, evaluated with the modified Lentz method.
void MathUtils::gcf(float *gammcf, float a, float x, float *gln) {
  *gln = gammaln(a);
  const float fpmin = static_cast<float>(kFpMin);
  // IncompleteGamma calls this only for x >= a + 1, where b is at least 2 and 1 / b is finite.
  float b = x + 1.0f - a, c = 1.0f / fpmin, d = 1.0f / b, h = d;
  int i = 1;
  for (; i <= kMaxIterations; ++i) {
    const float an = -i * (i - a);
    b += 2.0f;
    d = an * d + b;
    if (std::fabs(d) < fpmin)
      d = fpmin;
    c = b + an / c;
    if (std::fabs(c) < fpmin)
      c = fpmin;
    d = 1.0f / d;
    const float del = d * c;
    h *= del;
    if (std::fabs(del - 1.0f) < kEps)
      break;
  }
  // i passes the limit only when the loop ran out without meeting the tolerance.
  if (i > kMaxIterations)
    nrerror("a too large, MAXIT too small in gcf");
  *gammcf = static_cast<float>(std::exp(-x + a * std::log(x) - *gln) * h);
}

namespace {
// P(a, x) (lower) or Q(a, x), by the series below a + 1, the fraction above.
float IncompleteGamma(float a, float x, bool lower) {
  if (x < 0.0f || a <= 0.0f)
    MathUtils::nrerror("Invalid arguments in routine gammp");
  float gln, v;
  // Each method converges quickly on its own side of a + 1. The other function follows as the
  // complement, since P + Q = 1.
  if (x < a + 1.0f) {
    MathUtils::gser(&v, a, x, &gln);
    return lower ? v : 1.0f - v;
  }
  MathUtils::gcf(&v, a, x, &gln);
  return lower ? 1.0f - v : v;
}
} // namespace

float MathUtils::gammp(float a, float x) { return IncompleteGamma(a, x, true); }
float MathUtils::gammq(float a, float x) { return IncompleteGamma(a, x, false); }

double MathUtils::betacf(double a, double b, double x) {
  const double qab = a + b, qap = a + 1.0, qam = a - 1.0;
  double c = 1.0, d = 1.0 - qab * x / qap;
  if (std::fabs(d) < kFpMin)
    d = kFpMin;
  d = 1.0 / d;
  double h = d;
  // One step of the modified Lentz method with coefficient aa.
  auto step = [&c, &d](double aa) {
    d = 1.0 + aa * d;
    if (std::fabs(d) < kFpMin)
      d = kFpMin;
    c = 1.0 + aa / c;
    if (std::fabs(c) < kFpMin)
      c = kFpMin;
    d = 1.0 / d;
    return d * c;
  };
  for (int m = 1; m <= kMaxIterations; ++m) {
    const int m2 = 2 * m;
    // Each round applies two coefficients, the even one and then the odd one; convergence is
    // judged on the second.
    h *= step(m * (b - m) * x / ((qam + m2) * (a + m2)));
    const double del = step(-(a + m) * (qab + m) * x / ((a + m2) * (qap + m2)));
    h *= del;
    if (std::fabs(del - 1.0) < kEps)
      return h;
  }
  nrerror("a or b too big, or MAXIT too small in betacf");
}

// Regularised incomplete beta function, from which the t-tests take their significance.
double MathUtils::betai(double a, double b, double x) {
  if (x < 0.0 || x > 1.0)
    nrerror("Bad x in routine betai");
  double bt = 0.0;
  // The logarithms have no value at the ends. With bt left at 0, the returns below yield 0 for x =
  // 0 and 1 for x = 1.
  if (x != 0.0 && x != 1.0)
    bt = std::exp(gammaln(a + b) - gammaln(a) - gammaln(b) + a * std::log(x) + b * std::log(1.0 - x));
  // Below this point the fraction converges quickly; above it the symmetry I_x(a, b) = 1 -
  // I_(1-x)(b, a) moves the argument to the quick side. For a = b = 1 the switch is at 0.5.
  if (x < (a + 1.0) / (a + b + 2.0))
    return bt * betacf(a, b, x) / a;
  return 1.0 - bt * betacf(b, a, 1.0 - x) / b;
}

float MathUtils::avevar(float *data, unsigned long n, float *ave, float *var) {
  // Empty samples have mean 0; one sample has no spread.
  if (n == 0) {
    *ave = *var = 0.0f;
    return 0.0f;
  }
  float s = 0.0f;
  for (unsigned long j = 1; j <= n; ++j)
    s += data[j];
  *ave = s / static_cast<float>(n);
  if (n < 2) {
    *var = 0.0f;
    return 0.0f;
  }
  float ep = 0.0f, v = 0.0f;
  for (unsigned long j = 1; j <= n; ++j) {
    s = data[j] - *ave;
    // The deviations would sum to 0 in exact arithmetic; what is left comes from the rounded mean
    // and corrects the variance below.
    ep += s;
    v += s * s;
  }
  *var = (v - ep * ep / static_cast<float>(n)) / static_cast<float>(n - 1);
  return *var;
}

// Two-sample t-test with a pooled variance. A positive t means that data1 has the larger mean.
// prob is two-sided: t = 0 passes 1 to betai and gives 1.
void MathUtils::ttest(float *data1, unsigned long m, float *data2, unsigned long n, float *t, float *prob) {
  *t = 0.0f;
  *prob = 1.0f;
  // Two values or fewer leave no degree of freedom, and the unsigned m + n - 2 could wrap.
  if (m + n <= 2)
    return;
  float a1, v1, a2, v2;
  avevar(data1, m, &a1, &v1);
  avevar(data2, n, &a2, &v2);
  const float df = static_cast<float>(m + n - 2);
  const float svar = ((m - 1.0f) * v1 + (n - 1.0f) * v2) / df;
  // Without spread in either sample there is nothing to divide by, so t = 0 and prob = 1 stand.
  if (svar == 0.0f)
    return;
  *t = static_cast<float>((a1 - a2) / std::sqrt(svar * (1.0 / m + 1.0 / n)));
  *prob = static_cast<float>(betai(0.5 * df, 0.5, df / (df + (*t) * (*t))));
}

// Paired test on the differences data2 - data1, so a positive t means that data2 is larger, the
// opposite sign to ttest.
void MathUtils::pttest(float *data1, float *data2, unsigned long n, float *t, float *prob) {
  *t = 0.0f;
  *prob = 1.0f;
  if (n < 2)
    return;
  WorkVector<float> d(1, static_cast<int32_t>(n));
  for (unsigned long j = 1; j <= n; ++j)
    d[j] = data2[j] - data1[j];
  float ave, var;
  avevar(d.get(), n, &ave, &var);
  if (var == 0.0f)
    return;
  const float sd = std::sqrt(var);
  *t = static_cast<float>(ave / (sd / std::sqrt(static_cast<double>(n))));
  const double df = static_cast<double>(n - 1);
  *prob = static_cast<float>(betai(0.5 * df, 0.5, df / (df + (*t) * (*t))));
}

// The arrays are 1-based. Both need some spread, as constant data make the denominator 0.
double MathUtils::Pearsons(float *x, float *y, int n) {
  double mx = 0.0, my = 0.0;
  for (int i = 1; i <= n; ++i) {
    mx += x[i];
    my += y[i];
  }
  mx /= n;
  my /= n;
  double sxy = 0.0, sxx = 0.0, syy = 0.0;
  for (int i = 1; i <= n; ++i) {
    const float dx = static_cast<float>(x[i] - mx), dy = static_cast<float>(y[i] - my);
    sxy += dx * dy;
    sxx += dx * dx;
    syy += dy * dy;
  }
  return sxy / (std::sqrt(sxx) * std::sqrt(syy));
}

// 0-based counterpart of Pearsons that returns 0 for empty or practically constant data.
double MathUtils::PearsonCorrelationCoefficient(double *x, double *y, unsigned n) {
  if (n == 0)
    return 0.0;
  double mx = 0.0, my = 0.0;
  for (unsigned i = 0; i < n; ++i) {
    mx += x[i];
    my += y[i];
  }
  mx /= n;
  my /= n;
  double sxy = 0.0, sxx = 0.0, syy = 0.0;
  for (unsigned i = 0; i < n; ++i) {
    const double dx = x[i] - mx, dy = y[i] - my;
    sxy += dx * dy;
    sxx += dx * dx;
    syy += dy * dy;
  }
  const double root = std::sqrt(sxx * syy);
  return root < 1e-20 ? 0.0 : sxy / root;
}

// Sorts the caller's list in place. For an even count it averages the middle pair: in 1, 2, 4, 9
// the iterator stops at 4, and with 2 before it the result is 3.
double MathUtils::GetMedianValue(std::list<double> *values) {
  values->sort();
  const size_t m = values->size();
  if (m == 0)
    return 0.0;
  auto it = values->begin();
  std::advance(it, m / 2);
  if (m % 2 == 1)
    return *it;
  return (*it + *std::prev(it)) / 2.0;
}

// Returns the k-th smallest of arr[1..n], with k from 1 to n, and leaves the array rearranged. It
// partitions as QuickSort does but goes on only with the part that holds position k, so it needs
// no stack.
float MathUtils::select(unsigned long k, unsigned long n, float *arr) {
  long l = 1, ir = static_cast<long>(n);
  for (;;) {
    if (ir <= l + 1) {
      if (ir == l + 1 && arr[ir] < arr[l])
        std::swap(arr[l], arr[ir]);
      return arr[k];
    }
    const long mid = (l + ir) >> 1;
    std::swap(arr[mid], arr[l + 1]);
    if (arr[l] > arr[ir])
      std::swap(arr[l], arr[ir]);
    if (arr[l + 1] > arr[ir])
      std::swap(arr[l + 1], arr[ir]);
    if (arr[l] > arr[l + 1])
      std::swap(arr[l], arr[l + 1]);
    long i = l + 1, j = ir;
    const float a = arr[l + 1];
    for (;;) {
      do
        ++i;
      while (i < ir && arr[i] < a);
      do
        --j;
      while (j > l && arr[j] > a);
      if (j < i)
        break;
      std::swap(arr[i], arr[j]);
    }
    arr[l + 1] = arr[j];
    arr[j] = a;
    // If the pivot landed on k, both bounds move past each other and the next round returns it.
    if (j >= static_cast<long>(k))
      ir = j - 1;
    if (j <= static_cast<long>(k))
      l = i;
  }
}

void MathUtils::sort(unsigned long n, float *arr) {
  if (!QuickSort(arr, 1, static_cast<long>(n), [](float v) { return v; }))
    plat::Abort();
}

void MathUtils::isort(unsigned long n, int *arr) {
  if (!QuickSort(arr, 1, static_cast<long>(n), [](int v) { return v; }))
    nrerror("NSTACK too small in isort.");
}

// Sorts positions instead of values: arr stays as it is, and both arrays are 0-based, unlike in
// sort. Values 3, 1, 2 give the indices 1, 2, 0.
void MathUtils::IndexSort(float *arr, int *indx, unsigned long n) {
  for (unsigned long j = 0; j < n; ++j)
    indx[j] = static_cast<int>(j);
  if (!QuickSort(indx, 0, static_cast<long>(n) - 1, [arr](int i) { return arr[i]; }))
    nrerror("NSTACK too small in indexx.");
}

namespace {

// Limits at the positions of the ascending order of n values that
// findImgHistLimits takes: `below` values lie under its threshold,
// `negatives` under 0, `smallest` is the first; kth(k) is the k-th (from 1).
template <class Kth>
void LimitsOfTheOrder(long n, long below, long negatives, short smallest, float frac, short &high, short &low,
                      Kth kth) {
  if (frac > 0.99f)
    frac = 0.99f;
  if (frac < 0.01f)
    frac = 0.01f;
  // First position at or above the threshold; the quantile is taken from there on. With n = 100,
  // below = 20 and frac = 0.9, i is 21 and pos is 20 + 72 = 92. If every value lies under the
  // threshold, pos is n, the largest one.
  const long i = below + 1;
  // Position 0 is no value: a quantile that rounds below the first value
  // takes the first one.
  long pos = i - 1 + static_cast<long>(std::floor((n - i + 1) * static_cast<double>(frac) + 0.5));
  if (pos < 1)
    pos = 1;
  high = kth(std::min(pos, n));
  low = smallest;
  if (low < 0) {
    // Mirrored quantile among the negatives alone: 11 negatives and frac = 0.9 give floor(10 * 0.1
    // + 0.5) + 1 = 2, the second smallest.
    long p = static_cast<long>(std::floor((negatives - 1) * (1.0 - static_cast<double>(frac)) + 0.5)) + 1;
    if (p <= 0 || p > n)
      p = 1;
    low = kth(p);
    if (low > high)
      low = static_cast<short>(high - 1);
  }
}

// The k-th smallest (from 1) of the values counts[v - lo] counts, walked
// from the nearer end.
short KthCounted(const uint32_t *counts, int lo, int hi, long n, long k) {
  const int bins = hi - lo + 1;
  // Counted from the top, the k-th smallest is number n - k + 1: for n = 10 and k = 9 the walk
  // stops at the second largest.
  if (k > n / 2) {
    long above = n - k + 1, seen = 0;
    for (int b = bins - 1; b > 0; --b) {
      seen += counts[b];
      if (seen >= above)
        return static_cast<short>(lo + b);
    }
    return static_cast<short>(lo);
  }
  long seen = 0;
  for (int b = 0; b < bins - 1; ++b) {
    seen += counts[b];
    if (seen >= k)
      return static_cast<short>(lo + b);
  }
  // The last bin needs no test; if the others did not reach k, the value is there.
  return static_cast<short>(hi);
}

// Smallest, largest, and how many lie below 1 and below 0, in one pass the
// compiler keeps in vector registers.
void ValueRange(const short *img, unsigned n, int &lo, int &hi, long &belowOne, long &negatives) {
  // Reads the first value unconditionally, so n must be at least 1.
  short mn = img[0], mx = img[0];
  unsigned zeroOrLess = 0, less = 0;
  for (unsigned j = 0; j < n; ++j) {
    const short v = img[j];
    mn = v < mn ? v : mn;
    mx = v > mx ? v : mx;
    zeroOrLess += v < 1;
    less += v < 0;
  }
  lo = mn;
  hi = mx;
  belowOne = zeroOrLess;
  negatives = less;
}

} // namespace

namespace {

// counts[v - lo] of n values in lo..hi.
const uint32_t *Histogram(const short *img, unsigned n, int lo, int hi) {
  // There is no bounds check, so every value must lie in lo..hi. The result points into storage of
  // the calling thread and holds until that thread's next call.
  const unsigned bins = static_cast<unsigned>(hi - lo + 1);
  thread_local std::vector<uint32_t> counts;
  if (bins * 8u <= n && bins <= 16384) {
    // Two interleaved counts, together within the second-level cache: a run
    // of equal values (the background of a map) does not wait on each of
    // its own increments.
    counts.assign(size_t(bins) * 2, 0);
    uint32_t *c = counts.data(), *c1 = c + bins;
    unsigned j = 0;
    for (; j + 2 <= n; j += 2) {
      ++c[img[j] - lo];
      ++c1[img[j + 1] - lo];
    }
    if (j < n)
      ++c[img[j] - lo];
    // Folds the second set into the first, which is the one returned.
    for (unsigned b = 0; b < bins; ++b)
      c[b] += c1[b];
    return c;
  }
  counts.assign(bins, 0);
  uint32_t *c = counts.data();
  for (unsigned j = 0; j < n; ++j)
    ++c[img[j] - lo];
  return c;
}

// How many of n values lie below t.
unsigned CountBelow(const short *img, unsigned n, int t) {
  unsigned below = 0;
  for (unsigned j = 0; j < n; ++j)
    below += img[j] < t;
  return below;
}

// The k-th smallest (from 1) of n values whose largest is hi, for a k high
// in their order: a sample gives a bound that few values reach; the values
// below it are only counted, those from it on are counted by value. False
// when the sample put the bound above the k-th value, or where a histogram
// of everything costs no more.
bool KthFromTheTop(const short *img, unsigned n, int lo, int hi, long k, short &value) {
  constexpr unsigned kSamples = 1024;
  if (n < 16 * kSamples)
    return false;
  thread_local std::vector<short> sample(kSamples);
  // Evenly spread samples: n = 100000 gives a stride of 97, and the last index, 1023 * 97 = 99231,
  // is still inside.
  const unsigned stride = n / kSamples;
  for (unsigned i = 0; i < kSamples; ++i)
    sample[i] = img[size_t(i) * stride];
  // Four standard deviations of the sampled rank below the expected one.
  const double q = static_cast<double>(k) / n;
  const double margin = 4.0 * std::sqrt(kSamples * q * (1.0 - q)) + 8.0;
  // For q = 0.98 the margin is 4 * 4.48 + 8 = 25.9, so rank is 977 of 1024. The margin makes it
  // unlikely that the bound ends up above the wanted value.
  const long rank = static_cast<long>(std::floor(q * kSamples - margin));
  if (rank < 1)
    return false;
  std::nth_element(sample.begin(), sample.begin() + (rank - 1), sample.end());
  const int bound = sample[static_cast<size_t>(rank - 1)];
  // A bound at lo would count everything. Past this test bound - 1 is at least lo and so still
  // fits a short, as the vector comparison needs.
  if (bound <= lo || static_cast<unsigned>(hi - bound + 1) > n / 4)
    return false;
  const unsigned bins = static_cast<unsigned>(hi - bound + 1);
  thread_local std::vector<uint32_t> counts;
  counts.assign(bins, 0);
  uint32_t *c = counts.data();
  unsigned reached = 0, j = 0;
#if defined(__SSE2__)
  // Eight values at a time; the few that reach the bound are counted one by one.
  const __m128i below = _mm_set1_epi16(static_cast<short>(bound - 1));
  for (; j + 8 <= n; j += 8) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(img + j));
    // The comparison is strictly greater, so testing against bound - 1 selects values from bound
    // on.
    const __m128i at = _mm_cmpgt_epi16(x, below);
    // Packing narrows each 16-bit result to a byte, which leaves one mask bit per value in the low
    // eight.
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(at, at))) & 0xffu;
    while (mask) {
      ++c[img[j + static_cast<unsigned>(__builtin_ctz(mask))] - bound];
      ++reached;
      mask &= mask - 1;
    }
  }
#endif
  // Takes the last few values after the vector loop, or the whole image where SSE2 is not
  // available.
  for (; j < n; ++j)
    if (img[j] >= bound) {
      ++c[img[j] - bound];
      ++reached;
    }
  const long under = static_cast<long>(n) - reached;
  // With k or more values under the bound, the wanted one was not counted. Otherwise it is number
  // k - under among those that were.
  if (under >= k)
    return false;
  value = KthCounted(c, bound, hi, reached, k - under);
  return true;
}

} // namespace

// lo and hi must be the true smallest and largest value of img: they size the histogram, and lo
// itself can be returned as the lower limit.
void MathUtils::findImgHistLimits(const short *img, unsigned n, int lo, int hi, short &high, short &low,
                                  float frac, bool skipZeros) {
  if (n == 0 || hi < lo) {
    high = low = 0;
    return;
  }
  // Values below the threshold stay out of the upper quantile: the negatives, and the zeros too
  // when skipZeros is set.
  const int threshold = skipZeros ? 1 : 0;
  if (lo >= 0) {
    // Only the upper limit is an order statistic; the lower one is lo.
    const long below = lo >= threshold ? 0 : CountBelow(img, n, threshold);
    const uint32_t *c = nullptr;
    LimitsOfTheOrder(n, below, 0, static_cast<short>(lo), frac, high, low, [&](long k) {
      short v = 0;
      // Tries the sampled shortcut first and builds the full histogram only if that declines.
      if (KthFromTheTop(img, n, lo, hi, k, v))
        return v;
      c = Histogram(img, n, lo, hi);
      return KthCounted(c, lo, hi, n, k);
    });
    return;
  }
  const uint32_t *c = Histogram(img, n, lo, hi);
  long below = 0, negatives = 0;
  for (int v = lo; v <= hi && v < threshold; ++v) {
    below += c[v - lo];
    if (v < 0)
      negatives += c[v - lo];
  }
  LimitsOfTheOrder(n, below, negatives, static_cast<short>(lo), frac, high, low,
                   [&](long k) { return KthCounted(c, lo, hi, n, k); });
}

void MathUtils::findImgHistLimits(const short *img, unsigned n, short &high, short &low, float frac,
                                  bool skipZeros) {
  if (n == 0) {
    high = low = 0;
    return;
  }
  int lo = 0, hi = 0;
  long belowOne = 0, negatives = 0;
  ValueRange(img, n, lo, hi, belowOne, negatives);
  // The limits are exact order statistics: a histogram where the range is
  // small beside the count, a selection in a copy elsewhere.
  if (static_cast<unsigned>(hi - lo + 1) <= n) {
    findImgHistLimits(img, n, lo, hi, high, low, frac, skipZeros);
    return;
  }
  thread_local std::vector<short> copy;
  // nth_element reorders its input, so it works on a copy. A second request can use the same copy,
  // because reordering does not change which value is k-th.
  copy.assign(img, img + n);
  LimitsOfTheOrder(n, skipZeros ? belowOne : negatives, negatives, static_cast<short>(lo), frac, high, low,
                   [&](long k) {
                     std::nth_element(copy.begin(), copy.begin() + (k - 1), copy.end());
                     return copy[static_cast<size_t>(k - 1)];
                   });
}

// Divides the value range into 20 steps and returns the value just past the first step after which
// the counts stop falling. The image is copied, so its order is kept.
short MathUtils::findImNoiseCutoff(short *img, unsigned n) {
  if (n == 0)
    return 0;
  WorkVector<int> v(1, static_cast<int32_t>(n));
  for (unsigned j = 0; j < n; ++j)
    v[j + 1] = img[j];
  isort(n, v.get());
  const int mn = v[1], mx = v[n];
  // Integer division: a range below 20 gives a step of 0. Every bin then ends at the first value,
  // and the smallest value is returned.
  const unsigned step = static_cast<unsigned>(mx - mn) / 20u;
  long count[20], end[20];
  long pos = 1;
  for (int k = 0; k < 20; ++k) {
    const long long limit = mn + static_cast<long long>(k + 1) * step;
    long e = pos;
    while (e < static_cast<long>(n) && v[e] < limit)
      ++e;
    // Includes the element at e, so each bin counts one too many; the comparisons below are
    // between bins and do not notice.
    count[k] = e - pos + 1;
    end[k] = e;
    pos = e;
  }
  // Stands when the counts fall through to the last bin.
  int cut = 19;
  long ref = count[0];
  int k = 1;
  if (count[1] > count[0]) {
    ref = count[0] - 1;
    k = 2;
  }
  for (; k < 20; ++k) {
    // Counts 50, 30, 10, 12 stop falling at bin 3, so bin 2 becomes the cut.
    if (count[k] >= ref) {
      cut = k - 1;
      break;
    }
    ref = count[k];
  }
  return static_cast<short>(v[end[cut]]);
}

// Returns the value at the share frac of the positive entries. It sorts a 1-based copy and leaves
// data unchanged.
float MathUtils::eliminateOutlayers(float *data, unsigned n, float frac) {
  if (n == 0)
    return 0.0f;
  if (frac >= 100.0f)
    frac = 0.999f;
  float *v = nullptr;
  try {
    v = vector(1, static_cast<int32_t>(n));
  } catch (const plat::Exception &) {
    throw plat::Exception("Allocation error in eliminateOutlayers()");
  }
  try {
    for (unsigned j = 0; j < n; ++j)
      v[j + 1] = data[j];
    sort(n, v);
    long i = 1;
    // The negated test also steps over NaN entries at the front.
    while (i <= static_cast<long>(n) && !(v[i] > 0.0f))
      ++i;
    // With n = 1000, 200 entries not above 0 and frac = 0.9, i is 201 and p is 201 + 720 = 921.
    long p =
        i + static_cast<long>(std::floor((static_cast<long>(n) - i + 1) * static_cast<double>(frac) + 0.5));
    // Stops one short of the end, so the top entry is left out unless it is the only one.
    if (p >= static_cast<long>(n))
      p = static_cast<long>(n) - 1;
    // A single value is its own limit.
    if (p < 1)
      p = 1;
    const float r = v[p];
    free_vector(v, 1, static_cast<int32_t>(n));
    return r;
  } catch (...) {
    free_vector(v, 1, static_cast<int32_t>(n));
    plat::Abort();
  }
}

// Variance between the two classes that split makes of a histogram, as used in Otsu's threshold
// method. Levels 0 and 10 with counts 3 and 1, split = 1, mean = 2.5 and total = 4 give 6.25 *
// 0.75 + 56.25 * 0.25 = 18.75.
float MathUtils::getBgVar(float mean, int *levels, int *counts, int split, int nbins, int total) {
  double w1 = 0.0, s1 = 0.0, w2 = 0.0, s2 = 0.0;
  for (int i = 0; i < split; ++i) {
    w1 += counts[i];
    s1 += static_cast<double>(levels[i]) * counts[i];
  }
  for (int i = split; i < nbins; ++i) {
    w2 += counts[i];
    s2 += static_cast<double>(levels[i]) * counts[i];
  }
  // An empty class gets mean 0 instead of 0 / 0; its share is 0 as well, so the mean does not
  // count.
  const double m1 = w1 != 0.0 ? s1 / w1 : 0.0, m2 = w2 != 0.0 ? s2 / w2 : 0.0;
  // total must be the nonzero sum of the counts, because the second class's share is taken as 1 -
  // p1.
  const double p1 = w1 / total;
  return static_cast<float>((m1 - mean) * (m1 - mean) * p1 + (m2 - mean) * (m2 - mean) * (1.0 - p1));
}
