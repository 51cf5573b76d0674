// Gamma, beta and error functions, the dilogarithm, and the probability
// densities, distributions and quantiles built on them.
#include "matrixkit/TMathFunctions.h"

#include "matrixkit/TError.h"
#include "matrixkit/TMathElementary.h"
#include "matrixkit/detail/Poly.h"

#include <cmath>

namespace TMath {

namespace {

// Computes special functions first and builds the densities, distributions and quantiles on them.
// LnGamma feeds Gamma, Beta and the incomplete-gamma prefactor; the two-argument Gamma serves Prob
// and ChisquareQuantile; BetaIncomplete serves BetaDistI, BinomialI, FDistI and StudentI;
// NormQuantile supplies starting values for the other two quantiles. The tables are constant and
// nothing is kept between calls, so calls may come in any order. Several functions return a fixed
// value for arguments outside their domain, some of them silently and some after TError::Error.
constexpr double kPi = 3.14159265358979323846;
constexpr double kTiny = 1e-30; // keeps the Lentz recurrences away from division by zero
// Relative change at which GamSer, GamCf and BetaCf stop iterating; loosening it lowers the
// precision of every distribution built on them.
constexpr double kGamEps = 3e-14;

// Complement of the error function by the ten-coefficient Chebyshev fit
// (relative error below 1.2e-7); shared by Erf, Erfc and ErfInverse.
double ErfcForm(double x) {
  // The fit covers only non-negative arguments, so it runs on |x|; t maps 0 to 1 and large z
  // towards 0, for example z = 2 to 0.5.
  const double z = std::fabs(x);
  const double t = 1 / (1 + 0.5 * z);
  const double v =
      t * std::exp(-z * z - 1.26551223 +
                   t * (1.00002368 +
                        t * (0.37409196 +
                             t * (0.09678418 +
                                  t * (-0.18628806 +
                                       t * (0.27886807 +
                                            t * (-1.13520398 +
                                                 t * (1.48851587 + t * (-0.82215223 + t * 0.17087277)))))))));
  // Negative x uses erfc(-x) = 2 - erfc(x).
  return x >= 0 ? v : 2 - v;
}

// Near x = 0 the complement is close to 1, so its relative error becomes an absolute error of
// about 1e-7 in this difference.
double ErfForm(double x) { return 1 - ErfcForm(x); }

// exp(-x + a ln x - lnGamma(a)): the common factor of both incomplete-gamma halves.
double GammaPrefactor(double a, double x) { return std::exp(-x + a * std::log(x) - LnGamma(a)); }

} // namespace

// Lanczos series in logarithmic form, so arguments whose gamma function would overflow a double
// still work. A result of 0 is ambiguous: it comes back for z <= 0, but is also the true value at
// z = 1 and z = 2.
double LnGamma(double z) {
  if (z <= 0)
    return 0;
  const double ser = 1.000000000190015 + 76.18009172947146 / (z + 1) - 86.50532032941678 / (z + 2) +
                     24.01409824083091 / (z + 3) - 1.231739572450155 / (z + 4) +
                     0.001208650973866179 / (z + 5) - 0.000005395239384953 / (z + 6);
  const double t = z + 5.5;
  // The series approximates the gamma function of z + 1; the division by z inside the logarithm
  // steps back to z.
  return (z + 0.5) * std::log(t) - t + std::log(2.5066282746310007 * ser / z);
}

// Overflows to infinity above z of about 171.6; callers that need larger arguments combine LnGamma
// values before taking exp. Every z <= 0 gives 0, including negative non-integers.
double Gamma(double z) {
  if (z <= 0)
    return 0;
  return std::exp(LnGamma(z));
}

// Regularized lower incomplete gamma function, rising from 0 at x = 0 towards 1. For example a =
// 2, x = 1 takes the series and gives 1 - 2/e, about 0.264.
double Gamma(double a, double x) {
  if (a <= 0 || x <= 0)
    return 0;
  // Below a + 1 the ratio x / (a + 1) of the first two series terms is under 1 and the terms
  // shrink from the start; above it the continued fraction converges faster.
  if (x < a + 1)
    return GamSer(a, x);
  return GamCf(a, x);
}

// Sums x^n / (a (a+1) ... (a+n)) and scales by the prefactor. For a = 1, x = 1 the terms 1, 0.5,
// 0.1667 and so on add up to e - 1, and multiplying by 1/e gives 0.632.
double GamSer(double a, double x) {
  if (a <= 0 || x <= 0)
    return 0;
  double ap = a;
  double term = 1 / a;
  double sum = term;
  // If 100 terms do not reach the tolerance, the partial sum is used without a message.
  for (int n = 1; n <= 100; ++n) {
    ap += 1;
    term *= x / ap;
    sum += term;
    if (std::fabs(term) < std::fabs(sum) * kGamEps)
      break;
  }
  return sum * GammaPrefactor(a, x);
}

// Evaluates the upper half as a continued fraction by the Lentz recurrence and returns its
// complement, so it yields the same quantity as GamSer. Gamma calls it with x >= a + 1, which
// makes the first denominator b at least 2.
double GamCf(double a, double x) {
  if (a <= 0 || x <= 0)
    return 0;
  double b = x + 1 - a;
  // Stands for the infinite starting value of the numerator ratio, so that an / c hardly
  // contributes in the first pass.
  double c = 1 / kTiny;
  double d = 1 / b;
  double h = d;
  for (int i = 1; i <= 100; ++i) {
    const double an = -i * (i - a);
    b += 2;
    d = an * d + b;
    if (std::fabs(d) < kTiny)
      d = kTiny;
    c = b + an / c;
    if (std::fabs(c) < kTiny)
      c = kTiny;
    d = 1 / d;
    // The factor between two successive convergents; once it is 1 within kGamEps, further steps no
    // longer change h.
    const double del = d * c;
    h *= del;
    if (std::fabs(del - 1) < kGamEps)
      break;
  }
  return 1 - GammaPrefactor(a, x) * h;
}

// Adding logarithms keeps large arguments finite: Beta(200, 200) works although Gamma(200) alone
// exceeds the double range.
double Beta(double p, double q) { return std::exp(LnGamma(p) + LnGamma(q) - LnGamma(p + q)); }

// Continued fraction of the incomplete beta function without its prefactor, which BetaIncomplete
// supplies. Each pass applies two Lentz steps, one for the even and one for the odd coefficient,
// and only the second is tested for convergence.
double BetaCf(double x, double a, double b) {
  const int itmax = 500;
  // Replaces a vanishing denominator by kTiny; both c and d are divided by or inverted later.
  auto guard = [](double v) { return std::fabs(v) < kTiny ? kTiny : v; };
  double c = 1;
  double d = 1 / guard(1 - (a + b) * x / (a + 1));
  double h = d;
  int m = 1;
  for (; m <= itmax; ++m) {
    const int m2 = 2 * m;
    double aa = m * (b - m) * x / ((a - 1 + m2) * (a + m2));
    d = 1 / guard(1 + aa * d);
    c = guard(1 + aa / c);
    h *= d * c;
    aa = -(a + m) * (a + b + m) * x / ((a + m2) * (a + 1 + m2));
    d = 1 / guard(1 + aa * d);
    c = guard(1 + aa / c);
    const double del = d * c;
    h *= del;
    if (std::fabs(del - 1) < kGamEps)
      break;
  }
  // m passes itmax only when the loop ran out without a break; convergence in pass 500 leaves m at
  // 500. The message is informational and the last h is still returned.
  if (m > itmax)
    TError::Info("TMath::BetaCf", "a or b too big, or itmax too small, a=%g, b=%g, x=%g, h=%g, itmax=%d", a,
                 b, x, h, itmax);
  return h;
}

// Regularized incomplete beta function, 0 at x = 0 and 1 at x = 1 for positive a and b. Only x is
// checked here; a and b are up to the caller.
double BetaIncomplete(double x, double a, double b) {
  if (x < 0 || x > 1) {
    TError::Error("TMath::BetaIncomplete", "X must between 0 and 1");
    return 0;
  }
  // With bt at 0 the end points drop the continued fraction's contribution, leaving exactly 0 or
  // 1.
  const double bt = (x == 0 || x == 1) ? 0 : std::pow(x, a) * std::pow(1 - x, b) / Beta(a, b);
  // The fraction converges quickly only below this point; above it I_x(a, b) = 1 - I_(1-x)(b, a)
  // is used. With a = 2, b = 3 the switch is at 3/7, so x = 0.6 is computed from 0.4 with the
  // parameters swapped.
  if (x < (a + 1) / (a + b + 2))
    return bt * BetaCf(x, a, b) / a;
  return 1 - bt * BetaCf(1 - x, b, a) / b;
}

// Zero is a separate case because the fit gives about 1.00000003 for erfc there, which would make
// Erf(0) slightly negative.
double Erf(double x) { return x == 0 ? 0 : ErfForm(x); }

double Erfc(double x) { return x == 0 ? 1 : ErfcForm(x); }

// Inverts ErfForm rather than an exact erf, so the result carries the error of that fit however
// tightly the iteration converges. |x| >= 1 returns 0, as does a search that fails to settle in 50
// steps.
double ErfInverse(double x) {
  const double kSqrtPiHalf = 0.8862269254527579;
  const double ax = std::fabs(x);
  // For tiny x the inverse is linear with slope sqrt(pi)/2, and the secant quotient would be lost
  // in rounding.
  if (ax <= 1e-14)
    return x * kSqrtPiHalf;
  if (ax >= 1)
    return 0;
  // Secant iteration on erf(z) = |x|, started just below the linear guess.
  double z = kSqrtPiHalf * ax;
  // The previous point is 0.9 z, so the matching previous step dz is 0.1 z; the two must be
  // changed together.
  double erfPrev = ErfForm(0.9 * z);
  double dz = 0.1 * z;
  for (int i = 0; i < 50; ++i) {
    const double erfZ = ErfForm(z);
    const double r = ax - erfZ;
    bool done = std::fabs(r) < 1e-14;
    if (!done) {
      // The old dz and erfPrev both belong to the last point, so the new step has to be computed
      // before erfPrev is overwritten.
      dz = dz * r / (erfZ - erfPrev);
      erfPrev = erfZ;
      z += dz;
      done = std::fabs(dz / z) < 1e-14;
    }
    if (done)
      return x < 0 ? -z : z;
  }
  return 0;
}

// Real dilogarithm; for x > 1 this is the real part. Each branch maps t = -x to a y in [0, 1],
// where one Chebyshev series holds, with a sign s and an elementary remainder a. For x = -2, y is
// 0.5 and a is pi^2/6 + 0.5 ln(2)^2, giving about -1.437.
double DiLog(double x) {
  const double kPi2 = kPi * kPi;
  const double kPi3 = kPi2 / 3, kPi6 = kPi2 / 6;
  // This case must return early: further down, t = -1 would multiply log(1) = 0 by the infinite
  // log(0) and produce a NaN.
  if (x == 1)
    return 1.6449340668482264;
  if (x == -1)
    return -0.8224670334241132;
  static const double c[20] = {0.429966935608137,
                               0.4097598753307711,
                               -0.01858843665014592,
                               0.00145751084062268,
                               -0.0001430418444234,
                               1.58841554188e-5,
                               -1.90784959387e-6,
                               2.4195180854e-7,
                               -3.193341274e-8,
                               4.34545063e-9,
                               -6.057848e-10,
                               8.612098e-11,
                               -1.244332e-11,
                               1.82256e-12,
                               -2.7007e-13,
                               4.042e-14,
                               -6.1e-15,
                               9.3e-16,
                               -1.4e-16,
                               2e-17};
  const double t = -x;
  double y, s, a;
  if (t <= -2) {
    y = -1 / (1 + t);
    s = 1;
    const double l1 = std::log(-t), l2 = std::log(1 + 1 / t);
    a = -kPi3 + 0.5 * (l1 * l1 - l2 * l2);
  } else if (t < -1) {
    y = -1 - t;
    s = -1;
    const double l = std::log(-t);
    a = -kPi6 + l * (l + std::log(1 + 1 / t));
  } else if (t <= -0.5) {
    y = -(1 + t) / t;
    s = 1;
    const double l = std::log(-t);
    a = -kPi6 + l * (-0.5 * l + std::log(1 + t));
  } else if (t < 0) {
    y = -t / (1 + t);
    s = -1;
    const double l = std::log(1 + t);
    a = 0.5 * l * l;
  } else if (t <= 1) {
    y = t;
    s = 1;
    a = 0;
  } else {
    y = 1 / t;
    s = -1;
    const double l = std::log(t);
    a = kPi6 + 0.5 * l * l;
  }
  // The series represents -Li2(-y), hence the leading minus; 2y - 1 stretches [0, 1] to the
  // Chebyshev interval [-1, 1].
  return -(s * matrixkit::detail::Chebyshev(c, 20, 2 * y - 1) + a);
}

// ---- densities

double BreitWigner(double x, double mean, double gamma) {
  // gamma is the full width at half maximum: at d = gamma / 2 the denominator has doubled from its
  // value at the peak, 2 / (pi gamma).
  const double d = x - mean;
  return gamma / (d * d + gamma * gamma / 4) / (2 * kPi);
}

// Without normalized the peak is 1 whatever sigma is; with it the area is 1. A zero sigma returns
// the huge value 1e30 instead of dividing by zero.
double Gaus(double x, double mean, double sigma, bool normalized) {
  if (sigma == 0)
    return 1e30;
  const double arg = (x - mean) / sigma;
  const double res = std::exp(-0.5 * arg * arg);
  return normalized ? res / (2.5066282746310002 * sigma) : res;
}

double Poisson(double x, double par) {
  if (x < 0)
    return 0;
  // Keeps par = 0 usable, where the general formula would compute 0 times log(0); the result is
  // then 1.
  if (x == 0)
    return 1 / std::exp(par);
  return std::exp(x * std::log(par) - par - LnGamma(x + 1));
}

// Point probability of x truncated to an integer, not a sum over smaller counts: 2.7 counts as 2,
// and anything in [0, 1) gives exp(-par).
double PoissonI(double x, double par) {
  if (x < 0)
    return 0;
  if (x < 1)
    return std::exp(-par);
  if (x < 2000000) {
    const double n = std::trunc(x);
    return std::pow(par, n) / Gamma(n + 1) / std::exp(par);
  }
  return std::pow(par, x) / Gamma(x + 1) / std::exp(par);
}

double BetaDist(double x, double p, double q) {
  if (x < 0 || x > 1 || p <= 0 || q <= 0) {
    TError::Error("TMath::BetaDist", "parameter value outside allowed range");
    return 0;
  }
  return std::pow(x, p - 1) * std::pow(1 - x, q - 1) / Beta(p, q);
}

double CauchyDist(double x, double t, double s) {
  const double d = (x - t) / s;
  return 1 / ((d * d + 1) * s * kPi);
}

// Bad arguments return 0 without a message. At F = 0 the power N/2 - 1 decides: 0 for N > 2,
// finite for N = 2, infinite for N < 2.
double FDist(double F, double N, double M) {
  if (F < 0 || N < 1 || M < 1)
    return 0;
  const double num = Gamma((N + M) / 2) * std::pow(N, N / 2) * std::pow(M, M / 2) * std::pow(F, N / 2 - 1);
  const double den = Gamma(N / 2) * Gamma(M / 2) * std::pow(N * F + M, (N + M) / 2);
  return num / den;
}

double GammaDist(double x, double gamma, double mu, double beta) {
  if (x < mu || gamma <= 0 || beta <= 0) {
    TError::Error("TMath::GammaDist", "illegal parameter values");
    return 0;
  }
  // Shift by mu and scale by beta; the scale returns as the extra factor beta in the denominator,
  // which keeps the area at 1.
  const double y = (x - mu) / beta;
  return std::pow(y, gamma - 1) * std::exp(-y) / (Gamma(gamma) * beta);
}

double LaplaceDist(double x, double alpha, double beta) {
  return std::exp(-std::fabs((x - alpha) / beta)) / (2 * beta);
}

double LogNormal(double x, double sigma, double theta, double m) {
  if (x < theta || sigma <= 0 || m <= 0) {
    TError::Error("TMath::Lognormal", "illegal parameter values");
    return 0;
  }
  // m is the median of x - theta: there the logarithm is 0, and equal factors above and below it
  // have equal probability.
  const double ly = std::log((x - theta) / m);
  return std::exp(ly * ly / (-2 * sigma * sigma)) / (std::sqrt(2 * kPi) * (x - theta) * sigma);
}

double Student(double T, double ndf) {
  if (ndf < 1)
    return 0;
  const double r = ndf;
  return Gamma((r + 1) / 2) / (std::sqrt(kPi * r) * Gamma(r / 2) * std::pow(1 + T * T / r, (r + 1) / 2));
}

// ---- distributions

double Prob(double chi2, int ndf) {
  // Probability that a chi-square variable with ndf degrees of freedom exceeds chi2. For chi2 = 2,
  // ndf = 2 the last line gives exp(-1), about 0.368.
  if (ndf <= 0)
    return 0;
  if (chi2 <= 0)
    return chi2 < 0 ? 0 : 1;
  // One degree of freedom is the square of a single normal variable, so the tail follows directly
  // from Erf.
  if (ndf == 1)
    return 1 - Erf(std::sqrt(chi2) / std::sqrt(2.0));
  // For many degrees of freedom sqrt(2 chi2) is nearly normal around sqrt(2 ndf - 1). Only tails
  // beyond five standard deviations use this; chi2 = 200 with ndf = 50 gives q of about 10.
  if (ndf > 30) {
    const double q = std::sqrt(2 * chi2) - std::sqrt(2.0 * ndf - 1);
    if (q > 5)
      return 0.5 * (1 - Erf(q / std::sqrt(2.0)));
  }
  return 1 - Gamma(0.5 * ndf, 0.5 * chi2);
}

double KolmogorovProb(double z) {
  const double u = std::fabs(z);
  if (u < 0.2)
    return 1;
  // For small u the usual alternating series converges slowly, so its transformed counterpart in
  // 1/u^2 is used; the exponents are -pi^2/8 times 1, 9 and 25.
  if (u < 0.755) {
    const double v = 1 / (u * u);
    return 1 - 2.50662827 *
                   (std::exp(-1.2337005501361697 * v) + std::exp(-11.103304951225528 * v) +
                    std::exp(-30.842513753404244 * v)) /
                   u;
  }
  if (u < 6.8116) {
    static const double fj[4] = {-2, -8, -18, -32};
    double r[4] = {0, 0, 0, 0};
    // Fewer terms matter as u grows: u = 1 uses three, u = 3 one. Unused entries of r stay 0 and
    // drop out of the sum.
    int maxj = Nint(3 / u);
    if (maxj < 1)
      maxj = 1;
    for (int j = 0; j < maxj && j < 4; ++j)
      r[j] = std::exp(fj[j] * u * u);
    return 2 * (r[0] - r[1] + r[2] - r[3]);
  }
  return 0;
}

double Freq(double x) {
  // Rational Chebyshev approximations of erf and erfc in three ranges.
  static const double p1[4] = {242.66795523053176, 21.979261618294152, 6.9963834886191355,
                               -0.035609843701815385};
  static const double q1[4] = {215.05887586986120, 91.164905404514901, 15.082797630407787, 1.0};
  static const double p2[8] = {300.4592610201616,  451.9189537118729,     339.3208167343437,
                               152.9892850469404,  43.162227222056735,    7.2117582508830935,
                               0.5641955174789740, -1.3686485738271671e-7};
  static const double q2[8] = {300.4592609569833, 790.9509253278980, 931.3540948506096,  638.9802644656312,
                               277.5854447439876, 77.00015293522947, 12.782727319629423, 1.0};
  static const double p3[5] = {-0.002996107077035422, -0.04947309106232507, -0.22695659353968693,
                               -0.27866130860964779, -0.022319245973418468};
  static const double q3[5] = {0.010620923052846792, 0.19130892610782985, 1.0516751070679320,
                               1.9873320181713525, 1.0};
  using matrixkit::detail::Poly;
  const double v = std::fabs(x) / std::sqrt(2.0);
  double erfv, erfcv;
  // Small v computes erf and the other ranges compute erfc, so the smaller of the two does not
  // come from a subtraction of nearly equal numbers.
  if (v < 0.5) {
    const double y = v * v;
    erfv = v * Poly(p1, 4, y) / Poly(q1, 4, y);
    erfcv = 1 - erfv;
  } else if (v < 4) {
    erfcv = std::exp(-v * v) * Poly(p2, 8, v) / Poly(q2, 8, v);
    erfv = 1 - erfcv;
  } else {
    const double w = 1 / (v * v);
    erfcv = std::exp(-v * v) / v * (0.5641895835477563 + w * Poly(p3, 5, w) / Poly(q3, 5, w));
    erfv = 1 - erfcv;
  }
  // The lower tail uses erfc directly and keeps its relative precision, for example about 0.00135
  // at x = -3.
  return x > 0 ? 0.5 + 0.5 * erfv : 0.5 * erfcv;
}

double BetaDistI(double x, double p, double q) {
  if (x < 0 || x > 1 || p <= 0 || q <= 0) {
    TError::Error("TMath::BetaDistI", "parameter value outside allowed range");
    return 0;
  }
  return BetaIncomplete(x, p, q);
}

// Probability of at least k successes in n trials, for k from 1 to n so that both beta parameters
// are positive. With p = 0.5, n = 2, k = 1 it gives 0.75.
double BinomialI(double p, int n, int k) { return BetaIncomplete(p, k, n - k + 1); }

// Uses the complementary beta argument with the parameters swapped, so F = 0 maps to 1 and yields
// 0.
double FDistI(double F, double N, double M) { return 1 - BetaIncomplete(M / (N * F + M), M / 2, N / 2); }

double LaplaceDistI(double x, double alpha, double beta) {
  const double e = std::exp(-std::fabs((x - alpha) / beta));
  return x <= alpha ? 0.5 * e : 1 - 0.5 * e;
}

double StudentI(double T, double ndf) {
  const double r = ndf;
  // The two-sided tail, which depends on T only through its square; half of it belongs to each
  // side, so T = 0 gives 0.5.
  const double i = BetaIncomplete(r / (T * T + r), r / 2, 0.5);
  return T > 0 ? 1 - 0.5 * i : 0.5 * i;
}

// ---- quantiles

double NormQuantile(double p) {
  if (p <= 0 || p >= 1) {
    TError::Error("TMath::NormQuantile", "probability outside (0, 1)");
    return 0;
  }
  // Sixteen-digit rational approximations in three ranges.
  static const double a[8] = {3.3871328727963666080e0,  1.3314166789178437745e+2, 1.9715909503065514427e+3,
                              1.3731693765509461125e+4, 4.5921953931549871457e+4, 6.7265770927008700853e+4,
                              3.3430575583588128105e+4, 2.5090809287301226727e+3};
  static const double b[8] = {1.0,
                              4.2313330701600911252e+1,
                              6.8718700749205790830e+2,
                              5.3941960214247511077e+3,
                              2.1213794301586595867e+4,
                              3.9307895800092710610e+4,
                              2.8729085735721942674e+4,
                              5.2264952788528545610e+3};
  static const double c[8] = {1.42343711074968357734e0,  4.63033784615654529590e0, 5.76949722146069140550e0,
                              3.64784832476320460504e0,  1.27045825245236838258e0, 2.41780725177450611770e-1,
                              2.27238449892691845833e-2, 7.74545014278341407640e-4};
  static const double d[8] = {1.0,
                              2.05319162663775882187e0,
                              1.67638483018380384940e0,
                              6.89767334985100004550e-1,
                              1.48103976427480074590e-1,
                              1.51986665636164571966e-2,
                              5.47593808499534494600e-4,
                              1.05075007164441684324e-9};
  static const double e[8] = {6.65790464350110377720e0,  5.46378491116411436990e0,  1.78482653991729133580e0,
                              2.96560571828504891230e-1, 2.65321895265761230930e-2, 1.24266094738807843860e-3,
                              2.71155556874348757815e-5, 2.01033439929228813265e-7};
  static const double f[8] = {1.0,
                              5.99832206555887937690e-1,
                              1.36929880922735805310e-1,
                              1.48753612908506148525e-2,
                              7.86869131145613259100e-4,
                              1.84631831751005468180e-5,
                              1.42151175831644588870e-7,
                              2.04426310338993978564e-15};
  auto poly = [](const double *k, double t) { return matrixkit::detail::Poly(k, 8, t); };
  const double q = p - 0.5;
  if (std::fabs(q) < 0.425) {
    // 0.180625 is 0.425 squared, so r stays in (0, 0.180625]. The factor q makes the result odd
    // about the median and exactly 0 at p = 0.5.
    const double r = 0.180625 - q * q;
    return q * poly(a, r) / poly(b, r);
  }
  // Works with the smaller tail and restores the sign at the end. The central range stops at a
  // tail of 0.075, where r is about 1.609, so r - 1.6 starts just above 0.
  double r = q < 0 ? p : 1 - p;
  r = std::sqrt(-std::log(r));
  double result;
  if (r <= 5) {
    r -= 1.6;
    result = poly(c, r) / poly(d, r);
  } else {
    r -= 5;
    result = poly(e, r) / poly(f, r);
  }
  return q < 0 ? -result : result;
}

// Picks a starting value by the size of ndf and p, then refines it against the two-argument Gamma.
// p is not checked here and must lie strictly between 0 and 1, since its logarithm and that of 1 -
// p are taken.
double ChisquareQuantile(double p, double ndf) {
  if (ndf <= 0)
    return 0;
  const double e = 5e-7;
  const double aa = 0.6931471806;
  const double xx = 0.5 * ndf;
  const double c = xx - 1;
  const double g = LnGamma(xx);
  double ch;
  // Far in the lower tail the leading power term of the distribution can be inverted directly.
  // With p = 0.05 the limit is about 3.7, so ndf = 3 starts here.
  if (ndf < -1.24 * std::log(p)) {
    ch = std::pow(p * xx * std::exp(g + xx * aa), 1 / xx);
    if (ch < e)
      return ch;
  } else if (ndf > 0.32) {
    const double x = NormQuantile(p);
    // The cube root of chi-square over ndf is nearly normal, which turns a normal quantile into a
    // start; far in the upper tail it is replaced by a logarithmic form.
    const double p1 = 0.222222 / ndf;
    const double w = x * std::sqrt(p1) + 1 - p1;
    ch = ndf * w * w * w;
    if (ch > 2.2 * ndf + 6)
      ch = -2 * (std::log(1 - p) - c * std::log(0.5 * ch) + g);
  } else {
    ch = 0.4;
    const double a = std::log(1 - p);
    double q;
    // Written as "go on while above" so that a value that is not a number ends the loop.
    do {
      q = ch;
      const double p1 = 1 + ch * (4.67 + ch);
      const double p2 = ch * (6.73 + ch * (6.66 + ch));
      const double t = -0.5 + (4.67 + 2 * ch) / p1 - (6.73 + ch * (13.32 + 3 * ch)) / p2;
      ch = ch - (1 - std::exp(a + g + 0.5 * ch + c * aa) * p2 / p1) / t;
    } while (std::fabs(q / ch - 1) > 0.01);
  }
  for (int i = 0; i < 20; ++i) {
    const double q = ch;
    const double p1 = 0.5 * ch;
    const double p2 = p - Gamma(xx, p1);
    // p2 is the remaining error in probability, and the exponential is the reciprocal of the
    // density, so t is a plain Newton step; s1 to s6 add higher-order corrections to it.
    const double t = p2 * std::exp(xx * aa + g + p1 - c * std::log(ch));
    const double b = t / ch;
    const double a = 0.5 * t - b * c;
    const double s1 = (210 + a * (140 + a * (105 + a * (84 + a * (70 + 60 * a))))) / 420;
    const double s2 = (420 + a * (735 + a * (966 + a * (1141 + 1278 * a)))) / 2520;
    const double s3 = (210 + a * (462 + a * (707 + 932 * a))) / 2520;
    const double s4 = (252 + a * (672 + 1182 * a) + c * (294 + a * (889 + 1740 * a))) / 5040;
    const double s5 = (84 + 264 * a + c * (175 + 606 * a)) / 2520;
    const double s6 = (120 + c * (346 + 127 * c)) / 5040;
    ch += t * (1 + 0.5 * t * s1 - b * c * (s1 - b * (s2 - b * (s3 - b * (s4 - b * (s5 - b * s6))))));
    // Stops at a relative change of 5e-7; after 20 passes the last value is returned as it is.
    if (std::fabs(q / ch - 1) <= e)
      break;
  }
  return ch;
}

double StudentQuantile(double p, double ndf, bool lowerTail) {
  if (ndf < 1 || p >= 1 || p <= 0) {
    TError::Error("TMath::StudentQuantile", "illegal parameter values");
    return 0;
  }
  // Reduces both tail conventions to a two-sided tail probability q and a sign. p = 0.975 and p =
  // 0.025 with lowerTail both give q = 0.05 and differ only in negative.
  bool negative;
  double q;
  if ((lowerTail && p > 0.5) || (!lowerTail && p < 0.5)) {
    negative = false;
    q = lowerTail ? 2 * (1 - p) : 2 * p;
  } else {
    negative = true;
    q = lowerTail ? 2 * p : 2 * (1 - p);
  }
  double quantile;
  if (ndf - 1 < 1e-8) {
    // One degree of freedom is the Cauchy case with a closed form; q = 0.5 gives 1.
    quantile = std::cos(kPi * q / 2) / std::sin(kPi * q / 2);
  } else if (ndf - 2 < 1e-8) {
    quantile = std::sqrt(2 / (q * (2 - q)) - 2);
  } else {
    const double a = 1 / (ndf - 0.5);
    const double b = 48 / (a * a);
    double c = ((20700 * a / b - 98) * a - 16) * a + 96.36;
    const double d = ((94.5 / (b + c) - 3) / b + 1) * std::sqrt(a * kPi / 2) * ndf;
    double x = q * d;
    double y = std::pow(x, 2 / ndf);
    // Large y is expanded around the normal quantile, small y by a series for the far tail. Both
    // leave the squared quantile divided by ndf in y, which the final square root relies on.
    if (y > 0.05 + a) {
      x = NormQuantile(q * 0.5);
      y = x * x;
      if (ndf < 5)
        c += 0.3 * (ndf - 4.5) * (x + 0.6);
      c += (((0.05 * d * x - 5) * x - 7) * x - 2) * x + b;
      y = (((((0.4 * y + 6.3) * y + 36) * y + 94.5) / c - y - 3) / b + 1) * x;
      y = a * y * y;
      // For small y the difference exp(y) - 1 would lose digits, so its first two series terms are
      // used.
      y = y > 0.002 ? std::exp(y) - 1 : 0.5 * y * y + y;
    } else {
      y = ((1 / (((ndf + 6) / (ndf * y) - 0.089 * d - 0.822) * (ndf + 2) * 3) + 0.5 / (ndf + 4)) * y - 1) *
              (ndf + 1) / (ndf + 2) +
          1 / y;
    }
    quantile = std::sqrt(ndf * y);
  }
  return negative ? -quantile : quantile;
}

} // namespace TMath
