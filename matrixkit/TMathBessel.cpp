// Bessel functions I, K, J, Y and the Struve functions H and L.
#include "matrixkit/TMathFunctions.h"

#include "matrixkit/TError.h"
#include "matrixkit/detail/Poly.h"

#include <cmath>

namespace TMath {

using matrixkit::detail::Chebyshev;
using matrixkit::detail::Poly;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Asymptotic amplitudes of J0/Y0 and J1/Y1 for arguments of 8 and more.
const double kP0[5] = {1.0, -0.1098628627e-2, 0.2734510407e-4, -0.2073370639e-5, 0.2093887211e-6};
const double kQ0J[5] = {-0.1562499995e-1, 0.1430488765e-3, -0.6911147651e-5, 0.7621095161e-6,
                        -0.934935152e-7};
// Differs from kQ0J only in the last coefficient; sharing one table would alter the results of J0
// or Y0 from 8 upwards.
const double kQ0Y[5] = {-0.1562499995e-1, 0.1430488765e-3, -0.6911147651e-5, 0.7621095161e-6,
                        -0.934945152e-7};
const double kP1[5] = {1.0, 0.183105e-2, -0.3516396496e-4, 0.2457520174e-5, -0.240337019e-6};
const double kQ1[5] = {0.04687499995, -0.2002690873e-3, 0.8449199096e-5, -0.88228987e-6, 0.105787412e-6};

} // namespace

// ---- modified Bessel

double BesselI0(double x) {
  // p covers |x| below 3.75 in the variable (x / 3.75)^2, q the rest in 3.75 / |x|, so both
  // variables stay at or below 1. The function is even, hence |x|; exp overflows to infinity for
  // |x| above about 709.
  static const double p[7] = {1.0, 3.5156229, 3.0899424, 1.2067492, 0.2659732, 0.360768e-1, 0.45813e-2};
  static const double q[9] = {0.39894228,    0.1328592e-1, 0.225319e-2,   -0.157565e-2, 0.916281e-2,
                              -0.2057706e-1, 0.2635537e-1, -0.1647633e-1, 0.392377e-2};
  const double ax = std::fabs(x);
  if (ax < 3.75) {
    const double y = (x / 3.75) * (x / 3.75);
    return Poly(p, 7, y);
  }
  return std::exp(ax) / std::sqrt(ax) * Poly(q, 9, 3.75 / ax);
}

// Same split as BesselI0, but odd: the factor x supplies the sign in the small branch, the last
// line in the large one.
double BesselI1(double x) {
  static const double p[7] = {0.5, 0.87890594, 0.51498869, 0.15084934, 0.2658733e-1, 0.301532e-2, 0.32411e-3};
  static const double q[9] = {0.39894228,   -0.3988024e-1, -0.362018e-2, 0.163801e-2, -0.1031555e-1,
                              0.2282967e-1, -0.2895312e-1, 0.1787654e-1, -0.420059e-2};
  const double ax = std::fabs(x);
  if (ax < 3.75) {
    const double y = (x / 3.75) * (x / 3.75);
    return x * Poly(p, 7, y);
  }
  const double v = std::exp(ax) / std::sqrt(ax) * Poly(q, 9, 3.75 / ax);
  return x < 0 ? -v : v;
}

double BesselK0(double x) {
  static const double p[7] = {-0.57721566, 0.42278420, 0.23069756, 0.3488590e-1,
                              0.262698e-2, 0.10750e-3, 0.74e-5};
  static const double q[7] = {1.25331414,  -0.7832358e-1, 0.2189568e-1, -0.1062446e-1,
                              0.587872e-2, -0.251540e-2,  0.53208e-3};
  if (x <= 0) {
    TError::Error("TMath::BesselK0", "*K0* Invalid argument x = %g\n", x);
    return 0;
  }
  // The logarithmic part rides on BesselI0, so a change there shows up here. At x = 2 the
  // logarithm vanishes and y = 1, leaving the plain sum of p, about 0.1139.
  if (x <= 2) {
    const double y = x * x / 4;
    return -std::log(x / 2) * BesselI0(x) + Poly(p, 7, y);
  }
  return std::exp(-x) / std::sqrt(x) * Poly(q, 7, 2 / x);
}

// Built like BesselK0, with BesselI1 carrying the logarithm and a 1 / x pole added. At x = 2 this
// leaves half the sum of p, 0.2797 / 2 = 0.1399.
double BesselK1(double x) {
  static const double p[7] = {1.0,           0.15443144,   -0.67278579, -0.18156897,
                              -0.1919402e-1, -0.110404e-2, -0.4686e-4};
  static const double q[7] = {1.25331414,   0.23498619,  -0.3655620e-1, 0.1504268e-1,
                              -0.780353e-2, 0.325614e-2, -0.68245e-3};
  if (x <= 0) {
    TError::Error("TMath::BesselK1", "*K1* Invalid argument x = %g\n", x);
    return 0;
  }
  if (x <= 2) {
    const double y = x * x / 4;
    return std::log(x / 2) * BesselI1(x) + (1 / x) * Poly(p, 7, y);
  }
  return std::exp(-x) / std::sqrt(x) * Poly(q, 7, 2 / x);
}

// Climbs from K0 and K1 by K(j+1) = K(j-1) + (2j / x) K(j). The terms are positive, so nothing
// cancels and going upward is stable. For n = 2 and x = 2 one step gives 0.1139 + 0.1399 = 0.2538.
double BesselK(int n, double x) {
  if (x <= 0 || n < 0) {
    TError::Error("TMath::BesselK", "*K* Invalid argument(s) (n,x) = (%d, %g)\n", n, x);
    return 0;
  }
  if (n == 0)
    return BesselK0(x);
  if (n == 1)
    return BesselK1(x);
  const double tox = 2 / x;
  double bkm = BesselK0(x);
  double bk = BesselK1(x);
  for (int j = 1; j < n; ++j) {
    const double bkp = bkm + j * tox * bk;
    bkm = bk;
    bk = bkp;
  }
  return bk;
}

double BesselI(int n, double x) {
  if (n < 0) {
    TError::Error("TMath::BesselI", "*I* Invalid argument (n,x) = (%d, %g)\n", n, x);
    return 0;
  }
  if (n == 0)
    return BesselI0(x);
  if (n == 1)
    return BesselI1(x);
  // Orders from 2 up vanish at x = 0; leaving here also keeps 2 / |x| from dividing by zero.
  if (x == 0 || std::fabs(x) > 1e10)
    return 0;
  // Downward recurrence from far above n, renormalised against overflow.
  const double tox = 2 / std::fabs(x);
  // The start values 0 and 1 are arbitrary: going down, the wanted solution outgrows the error,
  // whereas going up the same recurrence would amplify rounding errors.
  double bip = 0, bi = 1, result = 0;
  // The start order must lie well above n for the arbitrary start to fade: n = 2 gives 2 * (2 + 8)
  // = 20.
  const int m = 2 * (n + static_cast<int>(std::sqrt(static_cast<double>(static_cast<float>(40 * n)))));
  for (int j = m; j >= 1; --j) {
    const double bim = bip + j * tox * bi;
    bip = bi;
    bi = bim;
    // The three values shrink by the same factor, since the final scaling depends on their ratio;
    // result is still 0 until order n is reached.
    if (std::fabs(bi) > 1e10) {
      result *= 1e-10;
      bi *= 1e-10;
      bip *= 1e-10;
    }
    // After the shift bip holds order j and bi order j - 1, so this captures the unscaled value of
    // order n.
    if (j == n)
      result = bip;
  }
  // bi now stands for order 0, so the known BesselI0(x) fixes the common scale. Odd orders are odd
  // functions, hence the sign below.
  result *= BesselI0(x) / bi;
  return (x < 0 && (n & 1)) ? -result : result;
}

// ---- J and Y

double BesselJ0(double x) {
  // Below 8 a ratio of two polynomials in x^2 serves; from 8 on, a cosine and a sine with slowly
  // varying amplitudes from kP0 and kQ0J. The function is even, so the sign of x drops out.
  static const double n[6] = {57568490574.0, -13362590354.0, 651619640.7,
                              -11214424.18,  77392.33017,    -184.9052456};
  static const double d[6] = {57568490411.0, 1029532985.0, 9494680.718, 59272.64853, 267.8532712, 1.0};
  const double ax = std::fabs(x);
  if (ax < 8) {
    const double y = x * x;
    return Poly(n, 6, y) / Poly(d, 6, y);
  }
  const double z = 8 / ax;
  const double y = z * z;
  // The phase lag is pi / 4, and 0.636619772 below is 2 / pi.
  const double xx = ax - 0.785398164;
  return std::sqrt(0.636619772 / ax) * (std::cos(xx) * Poly(kP0, 5, y) - z * std::sin(xx) * Poly(kQ0J, 5, y));
}

// Follows BesselJ0 with a phase lag of 3 pi / 4. Being odd, it takes its sign from the factor x
// below 8 and from the last line otherwise.
double BesselJ1(double x) {
  static const double n[6] = {72362614232.0, -7895059235.0, 242396853.1,
                              -2972611.439,  15704.48260,   -30.16036606};
  static const double d[6] = {144725228442.0, 2300535178.0, 18583304.74, 99447.43394, 376.9991397, 1.0};
  const double ax = std::fabs(x);
  if (ax < 8) {
    const double y = x * x;
    return x * Poly(n, 6, y) / Poly(d, 6, y);
  }
  const double z = 8 / ax;
  const double y = z * z;
  const double xx = ax - 2.356194491;
  const double v =
      std::sqrt(0.636619772 / ax) * (std::cos(xx) * Poly(kP1, 5, y) - z * std::sin(xx) * Poly(kQ1, 5, y));
  return x < 0 ? -v : v;
}

// Needs x > 0, since the small branch takes log(x) and adds it, times BesselJ0, to a rational
// part. The large branch is that of BesselJ0 with sine and cosine exchanged and a plus between the
// terms.
double BesselY0(double x) {
  static const double n[6] = {-2957821389.0, 7062834065.0, -512359803.6,
                              10879881.29,   -86327.92757, 228.4622733};
  static const double d[6] = {40076544269.0, 745249964.8, 7189466.438, 47447.26470, 226.1030244, 1.0};
  if (x < 8) {
    const double y = x * x;
    return Poly(n, 6, y) / Poly(d, 6, y) + 0.636619772 * BesselJ0(x) * std::log(x);
  }
  const double z = 8 / x;
  const double y = z * z;
  const double xx = x - 0.785398164;
  return std::sqrt(0.636619772 / x) * (std::sin(xx) * Poly(kP0, 5, y) + z * std::cos(xx) * Poly(kQ0Y, 5, y));
}

// Needs x > 0, as BesselY0 does; the 1 / x term carries the pole at 0. The denominator has one
// coefficient more than the numerator, so the two Poly counts differ.
double BesselY1(double x) {
  static const double n[6] = {-0.4900604943e13, 0.1275274390e13, -0.5153438139e11,
                              0.7349264551e9,   -0.4237922726e7, 0.8511937935e4};
  static const double d[7] = {
      0.2499580570e14, 0.4244419664e12, 0.3733650367e10, 0.2245904002e8, 0.1020426050e6, 0.3549632885e3, 1.0};
  if (x < 8) {
    const double y = x * x;
    return x * Poly(n, 6, y) / Poly(d, 7, y) + 0.636619772 * (BesselJ1(x) * std::log(x) - 1 / x);
  }
  const double z = 8 / x;
  const double y = z * z;
  const double xx = x - 2.356194491;
  return std::sqrt(0.636619772 / x) * (std::sin(xx) * Poly(kP1, 5, y) + z * std::cos(xx) * Poly(kQ1, 5, y));
}

// ---- Struve

double StruveH0(double x) {
  static const double c[16] = {
      1.00215845609912,       -1.6396929268130915,     1.5023693961829282,     -7.2485115302121872e-1,
      1.8955327371093136e-1,  -3.0670520229880002e-2,  3.3756144737519435e-3,  -2.6965014312602089e-4,
      1.6374616926123497e-5,  -7.8244408508253844e-7,  3.0215931881531948e-8,  -9.6326644949669751e-10,
      2.5793370886887546e-11, -5.8853949207718694e-13, 1.1583322924135985e-14, -2e-16};
  static const double d[26] = {0.9928372757642394,     -0.00696891281138625,
                               1.8205103787037123e-4,  -1.0632582528441608e-5,
                               9.8198294286525279e-7,  -1.2250645444976943e-7,
                               1.8940833117999227e-8,  -3.443582256042779e-9,
                               7.1119101711062247e-10, -1.6288744136658632e-10,
                               4.0656807283543287e-11, -1.091504795895536e-11,
                               3.1200524275853974e-12, -9.4202070057994453e-13,
                               2.9847947171326431e-13, -9.8724164743142758e-14,
                               3.3937123558726254e-14, -1.2079796031988522e-14,
                               4.4382094662674738e-15, -1.6785850636581732e-15,
                               6.5199951727001324e-16, -2.5955537426842442e-16,
                               1.0570846206147261e-16, -4.3973897939726424e-17,
                               1.8658237198191397e-17, -1e-17};
  const double v = std::fabs(x);
  double h;
  if (v < 8) {
    // Maps 0..8 onto the Chebyshev interval -1..1: v = 4 gives t = 0.5 and the argument -0.5. The
    // factor t makes the result vanish at 0.
    const double t = v / 8;
    h = t * Chebyshev(c, 16, 2 * t * t - 1);
  } else {
    // For large v, H0 approaches Y0 and the series supplies the difference; its argument runs from
    // 1 at v = 8 towards -1. BesselY0 is therefore used in its asymptotic branch.
    h = BesselY0(v) + (2 / kPi) / v * Chebyshev(d, 26, 128 / (v * v) - 1);
  }
  return x < 0 ? -h : h;
}

// Even in x, so no sign is restored at the end, unlike in StruveH0.
double StruveH1(double x) {
  static const double c[17] = {0.5578891446481605,
                               -0.11188325726569816,
                               -1.6337958125200939e-1,
                               3.2256932072405902e-1,
                               -1.4581632367244242e-1,
                               3.2926773993740352e-2,
                               -4.6037214209357284e-3,
                               4.4347061633139592e-4,
                               -3.1420995293411688e-5,
                               1.7123719938003491e-6,
                               -7.4169870052041347e-8,
                               2.6183767070511862e-9,
                               -7.6858393952017462e-11,
                               1.9067041567649093e-12,
                               -4.0522914126637718e-14,
                               7.4633045049946876e-16,
                               -1e-17};
  static const double d[23] = {1.0075764729386565,
                               0.00750316051248257,
                               -7.0439332645190491e-5,
                               2.6620539338226626e-6,
                               -1.8841157753405024e-7,
                               1.9490149583939043e-8,
                               -2.6126198990525177e-9,
                               4.2362690103571256e-10,
                               -7.9551555312403635e-11,
                               1.679973006362346e-11,
                               -3.9071982110223431e-12,
                               9.8543090290982055e-13,
                               -2.6635794298261896e-13,
                               7.6450354090181265e-14,
                               -2.3129609653838717e-14,
                               7.3321233612012356e-15,
                               -2.4233420961505097e-15,
                               8.3161958257002929e-16,
                               -2.9528218179878301e-16,
                               1.0815594443671175e-16,
                               -4.0760618615369472e-17,
                               1.5769982196766785e-17,
                               -1e-17};
  const double v = std::fabs(x);
  if (v == 0)
    return 0;
  if (v <= 0.3) {
    const double v2 = v * v;
    // Smaller arguments need fewer terms of the power series: v = 0.05 gives 6, v = 0.3 gives 15.
    const int terms = static_cast<int>(std::floor(-8 / std::log10(v)));
    double r = 1, s = 1;
    for (int k = 1; k <= terms; ++k) {
      r *= -v2 / ((2 * k + 1) * (2 * k + 3));
      s += r;
    }
    return 2 / (3 * kPi) * v2 * s;
  }
  if (v < 8)
    return Chebyshev(c, 17, v * v / 32 - 1);
  return BesselY1(v) + (2 / kPi) * Chebyshev(d, 23, 128 / (v * v) - 1);
}

double StruveL0(double x) {
  const double eps = 1e-12;
  // The terms of this power series shrink once 2k + 1 exceeds x. Negative x lands here too and
  // takes its sign from the factor 2 * x / kPi.
  if (x <= 20) {
    double r = 1, s = 1;
    for (int k = 1; k <= 60; ++k) {
      const double f = x / (2 * k + 1);
      r *= f * f;
      s += r;
      if (std::fabs(r / s) < eps)
        break;
    }
    return 2 * x / kPi * s;
  }
  // This series in 1 / x^2 is asymptotic: its terms shrink only while 2k - 1 < x. The cap stops
  // before they grow: x = 30 gives km = 15, with the last factor (29 / 30)^2.
  const int km = x >= 50 ? 25 : static_cast<int>(0.5 * (x + 1));
  double r = 1, s = 1;
  for (int k = 1; k <= km; ++k) {
    const double f = (2 * k - 1) / x;
    r *= f * f;
    s += r;
    if (std::fabs(r / s) < eps)
      break;
  }
  // Second series: the large-argument expansion of I0. Multiplied by the exponential it dominates
  // the result, and the first series is a small correction.
  r = 1;
  double b = 1;
  for (int k = 1; k <= 16; ++k) {
    r = 0.125 * r * (2 * k - 1) * (2 * k - 1) / (k * x);
    b += r;
    if (std::fabs(r / b) < eps)
      break;
  }
  return -2 / (kPi * x) * s + std::exp(x) / std::sqrt(2 * kPi * x) * b;
}

double StruveL1(double x) {
  const double eps = 1e-12;
  if (x <= 20) {
    // s starts at 0 because the first term is k = 1, x^2 / 3. Comparing products instead of r / s
    // below avoids 0 / 0 at x = 0, where the result is 0.
    double r = 1, s = 0;
    for (int k = 1; k <= 60; ++k) {
      r *= x * x / (4.0 * k * k - 1);
      s += r;
      if (std::fabs(r) < std::fabs(s) * eps)
        break;
    }
    return 2 / kPi * s;
  }
  const int km = x > 50 ? 25 : static_cast<int>(0.5 * x);
  double r = 1, s = 1;
  for (int k = 1; k <= km; ++k) {
    r *= (2 * k + 1) * (2 * k + 3) / (x * x);
    s += r;
    if (std::fabs(r / s) < eps)
      break;
  }
  r = 1;
  double b = 1;
  for (int k = 1; k <= 16; ++k) {
    const double m = 2 * k - 1;
    // The I1 counterpart of the second series in StruveL0: k = 1 gives -3 / (8x), and from k = 2
    // on the factor is positive, so the terms stay negative.
    r = -0.125 * r * (4 - m * m) / (k * x);
    b += r;
    if (std::fabs(r / b) < eps)
      break;
  }
  return 2 / kPi * (-1 + 1 / (x * x) + 3 * s / (x * x * x * x)) + std::exp(x) / std::sqrt(2 * kPi * x) * b;
}

} // namespace TMath
