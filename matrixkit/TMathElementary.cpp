/*
 * Supplies rounding, prime, combinatorial, three-vector and cubic-root helpers that share no
 * state. Several overloads forward to a common template, and Normal2Plane chains CrossOf and
 * Normalize. Vector and root results go into storage owned by the caller. Degenerate input such as
 * a zero vector is answered by a plain return value, without an error report.
 */
#include "matrixkit/TMathElementary.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace TMath {

double Hypot(double x, double y) { return std::hypot(x, y); }

// Adding 0.5 before truncation rounds to nearest, as the length is not negative: (2, 2) gives
// 2.83, hence 3.
int Hypot(int x, int y) {
  return static_cast<int>(std::hypot(static_cast<double>(x), static_cast<double>(y)) + 0.5);
}

long Hypot(long x, long y) {
  return static_cast<long>(std::hypot(static_cast<double>(x), static_cast<double>(y)) + 0.5);
}

double ASinH(double x) {
  if (x == 0.0)
    return 0.0;
  const double ax = std::fabs(x);
  return std::log(x + ax * std::sqrt(1.0 + 1.0 / (x * x)));
}

double ACosH(double x) {
  if (x == 0.0)
    return 0.0;
  const double ax = std::fabs(x);
  return std::log(x + ax * std::sqrt(1.0 - 1.0 / (x * x)));
}

double ATanH(double x) { return 0.5 * std::log((1.0 + x) / (1.0 - x)); }

double Log2(double x) { return std::log(x) / std::log(2.0); }

// Halves go to the even neighbour: 2.5 gives i = 3, odd and exact, so 2; 3.5 gives 4; -2.5 gives
// -2. The rounded value must fit an int.
int Nint(double x) {
  if (x >= 0) {
    const int i = static_cast<int>(x + 0.5);
    return (x + 0.5 == i && (i & 1)) ? i - 1 : i;
  }
  const int i = static_cast<int>(x - 0.5);
  return (x - 0.5 == i && (i & 1)) ? i + 1 : i;
}

int Nint(float x) {
  // Summing in double keeps a value just below a half from reaching the next integer before
  // truncation.
  const double xd = x;
  if (x >= 0) {
    const double y = xd + 0.5;
    const int i = static_cast<int>(y);
    return (y == static_cast<float>(i) && (i & 1)) ? i - 1 : i;
  }
  const double y = xd - 0.5;
  const int i = static_cast<int>(y);
  return (y == static_cast<float>(i) && (i & 1)) ? i + 1 : i;
}

namespace {

// Returns x itself when it is prime, and 2 for anything up to 2. From 14 the search tries 15,
// which 3 divides, then returns 17.
template <class T> T NextPrimeOf(T x) {
  if (x <= 2)
    return 2;
  if (x == 3)
    return 3;
  if (x % 2 == 0)
    ++x;
  // The divisor limit of the first candidate serves for all of them.
  const T limit = static_cast<T>(std::floor(std::sqrt(static_cast<double>(x)))) + 1;
  for (;; x += 2) {
    bool prime = true;
    for (T d = 3; d <= limit; d += 2)
      if (x % d == 0 && x != d) {
        prime = false;
        break;
      }
    if (prime)
      return x;
  }
}

} // namespace

int NextPrime(int x) { return NextPrimeOf<int>(x); }
long NextPrime(long x) { return NextPrimeOf<long>(x); }

double Factorial(int n) {
  double r = 1.0;
  for (int i = 2; i <= n; ++i)
    r *= i;
  return r;
}

double Binomial(int n, int k) {
  if (k == 0 || k == n)
    return 1.0;
  if (n <= 0 || k < 0 || k > n)
    return 0.0;
  // By symmetry the shorter product is enough. For (5, 2), fact starts at 4 and is multiplied by 5
  // / 2, giving 10.
  const int k1 = std::min(k, n - k);
  double fact = n - k1 + 1;
  double m = n;
  for (int i = k1; i > 1; --i)
    fact *= (m--) / i;
  return fact;
}

// Steps to the next lexicographic arrangement: {1, 3, 2} swaps 1 with 2, then reverses the tail to
// give {2, 1, 3}. After the last one it returns false and leaves the array untouched, so start
// from ascending order to visit all.
bool Permute(int n, int *a) {
  if (n <= 1)
    return false;
  int i = n - 2;
  while (i >= 0 && !(a[i] < a[i + 1]))
    --i;
  if (i < 0)
    return false;
  int j = n - 1;
  while (!(a[j] > a[i]))
    --j;
  std::swap(a[i], a[j]);
  std::reverse(a + i + 1, a + n);
  return true;
}

namespace {

// out must not overlap v1 or v2, since it is written while they are still being read.
template <class T> T *CrossOf(const T *v1, const T *v2, T *out) {
  out[0] = v1[1] * v2[2] - v1[2] * v2[1];
  out[1] = v1[2] * v2[0] - v1[0] * v2[2];
  out[2] = v1[0] * v2[1] - v1[1] * v2[0];
  return out;
}

template <class T> T *Normal2PlaneOf(const T *p1, const T *p2, const T *p3, T *normal) {
  const T v1[3] = {p2[0] - p1[0], p2[1] - p1[1], p2[2] - p1[2]};
  const T v2[3] = {p3[0] - p1[0], p3[1] - p1[1], p3[2] - p1[2]};
  CrossOf(v1, v2, normal);
  Normalize(normal);
  return normal;
}

} // namespace

float *Cross(const float v1[3], const float v2[3], float out[3]) { return CrossOf(v1, v2, out); }
double *Cross(const double v1[3], const double v2[3], double out[3]) { return CrossOf(v1, v2, out); }

float Normalize(float v[3]) {
  const float d = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (d != 0) {
    v[0] /= d;
    v[1] /= d;
    v[2] /= d;
  }
  return d;
}

double Normalize(double v[3]) {
  // Scaled by the largest component, so that no square overflows.
  const double ax = std::fabs(v[0]), ay = std::fabs(v[1]), az = std::fabs(v[2]);
  double m, u, w;
  if (ax >= ay && ax >= az) {
    m = ax;
    u = ay;
    w = az;
  } else if (ay >= az) {
    m = ay;
    u = ax;
    w = az;
  } else {
    m = az;
    u = ax;
    w = ay;
  }
  if (m == 0)
    return 0;
  // For (3, 4, 0), m = 4 and d = 4 * sqrt(1 + 0.5625) = 5.
  const double fu = u / m, fw = w / m;
  const double d = m * std::sqrt(1.0 + fu * fu + fw * fw);
  v[0] /= d;
  v[1] /= d;
  v[2] /= d;
  return d;
}

float *Normal2Plane(const float p1[3], const float p2[3], const float p3[3], float normal[3]) {
  return Normal2PlaneOf(p1, p2, p3, normal);
}

double *Normal2Plane(const double p1[3], const double p2[3], const double p3[3], double normal[3]) {
  return Normal2PlaneOf(p1, p2, p3, normal);
}

// coef runs from the constant up to the cubic term. Three real roots come back ascending; a single
// real root is in b, with a and c holding the shift alone.
void RootsCubic(const double coef[4], double &a, double &b, double &c) {
  a = b = c = 0.0;
  if (coef[3] == 0.0)
    return;
  const double r = coef[2] / coef[3];
  const double s = coef[1] / coef[3];
  const double t = coef[0] / coef[3];
  // Substituting x = y - r / 3 removes the square term. For coef {-6, 11, -6, 1}, p = -1, q = 0
  // and shift = 2, so the roots are 1, 2 and 3.
  const double p = (3 * s - r * r) / 3;
  const double q = 2 * r * r * r / 27 - r * s / 3 + t;
  const double shift = -r / 3;
  // The depressed cubic y^3 + p y + q = 0 without a sign for q, or without p,
  // has no trigonometric form: its roots are plain.
  if (q == 0.0) {
    if (p < 0) {
      const double root = std::sqrt(-p);
      a = -root + shift;
      b = shift;
      c = root + shift;
    } else {
      a = b = c = shift;
    }
    return;
  }
  if (p == 0.0) {
    b = std::cbrt(-q) + shift;
    a = c = shift;
    return;
  }
  // m takes the sign of q, so v is not negative. For y^3 - 3y + 2 = 0, m = 1, v = 1, disc = 0 and
  // phi = 0, which gives -2, 1 and 1.
  const double m = (q / std::fabs(q)) * std::sqrt(std::fabs(p) / 3);
  const double v = (q / 2) / (m * m * m);
  const double disc = (p / 3) * (p / 3) * (p / 3) + (q / 2) * (q / 2);
  bool three = false;
  if (p < 0 && disc <= 0) {
    // Rounding can carry v just past 1 at a double root, where acos would return NaN.
    const double phi = v < -1 ? M_PI : (v > 1 ? 0.0 : std::acos(v));
    a = std::cos(phi / 3);
    b = std::cos(phi / 3 + 2 * M_PI / 3);
    c = std::cos(phi / 3 + 4 * M_PI / 3);
    three = true;
  } else if (p < 0) {
    b = std::cosh(std::log(v + std::sqrt(v * v - 1)) / 3);
  } else {
    b = std::sinh(std::log(v + std::sqrt(v * v + 1)) / 3);
  }
  a = -2 * m * a + shift;
  b = -2 * m * b + shift;
  c = -2 * m * c + shift;
  if (three) {
    if (a > b)
      std::swap(a, b);
    if (b > c)
      std::swap(b, c);
    if (a > b)
      std::swap(a, b);
  }
}

} // namespace TMath
