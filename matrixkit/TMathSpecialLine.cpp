// Line shapes: the Landau density and distribution, the Vavilov density and
// distribution, and the Voigt profile.
#include "matrixkit/TMathSpecial.h"

#include "matrixkit/TError.h"

#include <cmath>
#include <memory>

namespace TMath {

namespace {

// c[0] + c[1] t + ... + c[n-1] t^(n-1).
double Poly(const double *c, int n, double t) {
  // Horner's rule, from the highest power down. n must be at least 1, because c[n - 1] is read
  // first. For c = {1, 2, 3} and t = 2, s runs 3, 8, 17, which is 1 + 4 + 12.
  double s = c[n - 1];
  for (int i = n - 2; i >= 0; --i)
    s = s * t + c[i];
  return s;
}

// One n serves both tables, so p and q must have the same length. The q tables below start with
// 1.0, so at t = 0 the ratio is simply p[0].
double PolyRatio(const double *p, const double *q, int n, double t) { return Poly(p, n, t) / Poly(q, n, t); }

} // namespace

// ------------------------------------------------------------------ Landau

double Landau(double x, double location, double sigma, bool normalized) {
  // Pair pN/qN belongs to the N-th middle interval of v in the ladder below; a1 and a2 correct the
  // far left and far right tails. Coefficients run from the lowest power up, as Poly expects.
  static const double p1[5] = {0.4259894875, -0.1249762550, 0.03984243700, -0.006298287635, 0.001511162253};
  static const double q1[5] = {1.0, -0.3388260629, 0.09594393323, -0.01608042283, 0.003778942063};
  static const double p2[5] = {0.1788541609, 0.1173957403, 0.01488850518, -0.001394989411, 0.0001283617211};
  static const double q2[5] = {1.0, 0.7428795082, 0.3153932961, 0.06694219548, 0.008790609714};
  static const double p3[5] = {0.1788544503, 0.09359161662, 0.006325387654, 0.00006611667319, -0.000002031049101};
  static const double q3[5] = {1.0, 0.6097809921, 0.2560616665, 0.04746722384, 0.006957301675};
  static const double p4[5] = {0.9874054407, 118.6723273, 849.2794360, -743.7792444, 427.0262186};
  static const double q4[5] = {1.0, 106.8615961, 337.6496214, 2016.712389, 1597.063511};
  static const double p5[5] = {1.003675074, 167.5702434, 4789.711289, 21217.86767, -22324.94910};
  static const double q5[5] = {1.0, 156.9424537, 3745.310488, 9834.698876, 66924.28357};
  static const double p6[5] = {1.000827619, 664.9143136, 62972.92665, 475554.6998, -5743609.109};
  static const double q6[5] = {1.0, 651.4101098, 56974.73333, 165917.4725, -2815759.939};
  static const double a1[3] = {0.04166666667, -0.01996527778, 0.02709538966};
  static const double a2[2] = {-1.845568670, -4.284640743};

  if (sigma <= 0)
    return 0;
  const double v = (x - location) / sigma;
  double den;
  if (v < -5.5) {
    // Without the zero test that follows, u == 0 would give exp(-inf) / sqrt(0), which is 0/0, and
    // the result would be NaN instead of 0.
    const double u = std::exp(v + 1);
    // Far out the density is below every double; exp(v + 1) itself underflowing to 0 means the same.
    if (u == 0)
      return 0;
    den = 0.3989422803 * (std::exp(-1 / u) / std::sqrt(u)) * (1 + (a1[0] + (a1[1] + a1[2] * u) * u) * u);
  } else if (v < -1) {
    // The prefactor uses u, but the ratio is fitted in v itself. From v = 5 to 300 the ratio takes
    // 1/v instead, so the two arguments must not be swapped.
    const double u = std::exp(-v - 1);
    den = std::exp(-u) * std::sqrt(u) * PolyRatio(p1, q1, 5, v);
  } else if (v < 1) {
    den = PolyRatio(p2, q2, 5, v);
  } else if (v < 5) {
    den = PolyRatio(p3, q3, 5, v);
  } else if (v < 12) {
    // The leading u * u carries the 1/v^2 fall of the right tail and the ratio corrects it. For v
    // = 10, u is 0.1, the ratio is about 1.198 and den about 0.0120.
    const double u = 1 / v;
    den = u * u * PolyRatio(p4, q4, 5, u);
  } else if (v < 50) {
    const double u = 1 / v;
    den = u * u * PolyRatio(p5, q5, 5, u);
  } else if (v < 300) {
    const double u = 1 / v;
    den = u * u * PolyRatio(p6, q6, 5, u);
  } else {
    // No table is used this far out: v is reduced by roughly log(v) before inverting. At v = 300
    // the divisor is about 294.3.
    const double u = 1 / (v - v * std::log(v) / (v + 1));
    den = u * u * (1 + (a2[0] + a2[1] * u) * u);
  }
  // den is a density in v; dividing by sigma turns it into a density in x, whose area does not
  // depend on sigma.
  return normalized ? den / sigma : den;
}

// Takes an already standardized value, (x - location) / sigma in the terms of Landau(). The fits
// are separate from those of the density, and one break differs: 4 here where the density has 5.
double LandauI(double x) {
  static const double p1[5] = {0.2514091491e+0, -0.6250580444e-1, 0.1458381230e-1, -0.2108817737e-2,
                               0.7411247290e-3};
  static const double q1[5] = {1.0, -0.5571175625e-2, 0.6225310236e-1, -0.3137378427e-2, 0.1931496439e-2};
  static const double p2[4] = {0.2868328584e+0, 0.3564363231e+0, 0.1523518695e+0, 0.2251304883e-1};
  static const double q2[4] = {1.0, 0.6191136137e+0, 0.1720721448e+0, 0.2278594771e-1};
  static const double p3[4] = {0.2868329066e+0, 0.3003828436e+0, 0.9950951941e-1, 0.8733827185e-2};
  static const double q3[4] = {1.0, 0.4237190502e+0, 0.1095631512e+0, 0.8693851567e-2};
  static const double p4[4] = {0.1000351630e+1, 0.4503592498e+1, 0.1085883880e+2, 0.7536052269e+1};
  static const double q4[4] = {1.0, 0.5539969678e+1, 0.1933581111e+2, 0.2721321508e+2};
  static const double p5[4] = {0.1000006517e+1, 0.4909414111e+2, 0.8505544753e+2, 0.1532153455e+3};
  static const double q5[4] = {1.0, 0.5009928881e+2, 0.1399819104e+3, 0.4200002909e+3};
  static const double p6[4] = {0.1000000983e+1, 0.1329868456e+3, 0.9162149244e+3, -0.9605054274e+3};
  static const double q6[4] = {1.0, 0.1339887843e+3, 0.1055990413e+4, 0.5532224619e+3};
  static const double a1[3] = {-0.4583333333e+0, 0.6675347222e+0, -0.1641741416e+1};
  static const double a2[2] = {-0.4227843351e+0, -0.2043403138e+1};

  const double v = x;
  if (v < -5.5) {
    // No zero test is needed here, unlike in the density: sqrt(u) multiplies, so an underflowed u
    // gives 0 * 0 = 0.
    const double u = std::exp(v + 1);
    return 0.3989422803 * std::exp(-1 / u) * std::sqrt(u) * (1 + (a1[0] + (a1[1] + a1[2] * u) * u) * u);
  }
  if (v < -1) {
    const double u = std::exp(-v - 1);
    return (std::exp(-u) / std::sqrt(u)) * PolyRatio(p1, q1, 5, v);
  }
  if (v < 1)
    return PolyRatio(p2, q2, 4, v);
  if (v < 4)
    return PolyRatio(p3, q3, 4, v);
  // From v = 4 up to 300 the ratio is in 1/v and approaches 1 as v grows. For v = 10 it is about
  // 1.567 / 1.775 = 0.883.
  if (v < 12)
    return PolyRatio(p4, q4, 4, 1 / v);
  if (v < 50)
    return PolyRatio(p5, q5, 4, 1 / v);
  if (v < 300)
    return PolyRatio(p6, q6, 4, 1 / v);
  const double u = 1 / (v - v * std::log(v) / (v + 1));
  return 1 - (1 + (a2[0] + a2[1] * u) * u) * u;
}

// ----------------------------------------------------------------- Vavilov

void VavilovSet(double kappa, double beta2, bool mode, double *cumulative, double *shape, double *edgeworth,
                int &kind, int &steps) {
  // kind stays 0 when kappa is rejected, and shape, edgeworth and steps are then left as the
  // caller set them. Callers therefore zero them first and rely on kind.
  kind = 0;
  if (kappa < 0.01 || kappa > 12) {
    TError::Error("Vavilov distribution", "illegal value of kappa");
    return;
  }
  if (kappa < 0.29) {
    // The fitted range coefficients of the small-kappa shapes are not available in this library.
    TError::Error("Vavilov distribution", "kappa below 0.29 is not supported");
    return;
  }
  // Edgeworth expansion around the Gaussian limit.
  kind = 1;
  // With mode set, steps + 1 = 101 entries of cumulative are written, so the caller's buffer must
  // hold at least that many.
  steps = 100;
  const double w = 1 / std::sqrt(kappa);
  // shape[0] and shape[8] are the lower and upper ends of the lambda range. For kappa = 1 and
  // beta2 = 0 they are about -3.162 and 4.794, which makes the table step shape[9] about 0.0796.
  shape[0] = (-0.032227 * beta2 - 0.074275) * kappa + (0.24533 * beta2 + 0.070152) * w + (-0.5561 * beta2 - 3.1579);
  shape[8] =
      (-0.013483 * beta2 - 0.048801) * kappa + (-1.6921 * beta2 + 8.3656) * w + (-0.73275 * beta2 - 3.5226);
  // alpha[j] acts as the j-th cumulant of lambda; slots 0 and 1 only keep the index equal to the
  // order. For kappa = 1 and beta2 = 0, alpha[2] to alpha[5] are 1, 1/2, 1/3 and 1/4.
  double alpha[6] = {0, 0, 0, 0, 0, 0};
  for (int j = 2; j <= 5; ++j)
    alpha[j] = (1.0 / (j - 1) - beta2 / j) / std::pow(kappa, j - 1);
  // This equals 1 / sqrt(alpha[2]), the reciprocal of the spread of lambda, so later code
  // multiplies by it to standardize. beta2 has to stay below 2 for the root to exist.
  const double sigma = std::sqrt(kappa / (1 - 0.5 * beta2));
  const double s2 = sigma * sigma;
  const double g3 = alpha[3] * s2 * sigma;
  // Since alpha[2] * s2 is 1, the term with 3 cancels the -3 and leaves alpha[4] * s2 * s2. The
  // terms with 10 in g5 cancel in the same way.
  const double g4 = s2 * s2 * (3 * alpha[2] * alpha[2] + alpha[4]) - 3;
  const double g5 = s2 * s2 * sigma * (alpha[5] + 10 * alpha[2] * alpha[3]) - 10 * g3;
  // The slot order is a contract with VavilovDenEval: 0 and 1 shift and scale lambda, 2 to 7
  // weight the Hermite terms of order 3, 4, 5, 6, 7 and 9, and 8 is the Gaussian prefactor.
  edgeworth[0] = std::log(kappa) + beta2 + 0.42278434;
  edgeworth[1] = sigma;
  edgeworth[2] = 0.16666667 * g3;
  edgeworth[3] = 0.041666667 * g4;
  edgeworth[4] = 0.0083333333 * g5;
  edgeworth[5] = 0.013888889 * g3 * g3;
  edgeworth[6] = 0.0069444444 * g3 * g4;
  edgeworth[7] = 0.00077160493 * g3 * g3 * g3;
  edgeworth[8] = 0.39894228 * sigma;

  shape[9] = (shape[8] - shape[0]) / steps;
  shape[10] = 1 / shape[9];

  // Must come after shape and edgeworth are filled, because VavilovDenEval reads both. With mode
  // false, cumulative is never touched and may be null.
  if (mode) {
    cumulative[0] = 0;
    double previous = VavilovDenEval(shape[0], shape, edgeworth, kind);
    for (int k = 1; k <= steps; ++k) {
      const double f = VavilovDenEval(shape[0] + k * shape[9], shape, edgeworth, kind);
      // Trapezoid rule: neighbouring densities are summed first, and half the step is applied to
      // the whole table afterwards.
      cumulative[k] = cumulative[k - 1] + previous + f;
      previous = f;
    }
    const double half = 0.5 * shape[9];
    for (int k = 0; k <= steps; ++k)
      cumulative[k] *= half;
  }
}

double VavilovDenEval(double lambda, const double *shape, const double *edgeworth, int kind) {
  // Gives Vavilov() its result of 0 for a rejected kappa, where kind is still 0.
  if (kind < 1 || kind > 4)
    return 0;
  if (lambda < shape[0] || lambda > shape[8])
    return 0;
  if (kind == 1) {
    const double v = (lambda + edgeworth[0]) * edgeworth[1];
    double h[10];
    // Hermite polynomials by recurrence; h[0] is never set or read, and h[8] serves only to reach
    // h[9]. For v = 2, h[2] = 3, h[3] = 2 and h[4] = 2 * 2 - 3 * 3 = -5.
    h[1] = v;
    h[2] = v * v - 1;
    h[3] = v * h[2] - 2 * v;
    for (int n = 4; n <= 9; ++n)
      h[n] = v * h[n - 1] - (n - 1) * h[n - 2];
    double s = 1 + edgeworth[2] * h[3] + edgeworth[3] * h[4] + edgeworth[4] * h[5] + edgeworth[5] * h[6] +
               edgeworth[6] * h[7] + edgeworth[7] * h[9];
    // A truncated expansion can dip below zero in the tails. Clamping keeps the density
    // non-negative, and so keeps the cumulative table from decreasing.
    if (s < 0)
      s = 0;
    return edgeworth[8] * std::exp(-0.5 * v * v) * s;
  }
  // Kind 3 shares this shape below shape[7] and continues above it with a tail in 1/lambda and
  // 1/lambda^2.
  if (kind == 2 || (kind == 3 && lambda < shape[7]))
    return shape[1] * std::exp(-shape[2] * (lambda + shape[5] * lambda * lambda) -
                               shape[3] * std::exp(-shape[4] * (lambda + shape[6] * lambda * lambda)));
  if (kind == 3)
    return (1 / lambda) * (shape[11] / lambda + shape[12]);
  return shape[13] * Landau(lambda, 0, 1, false);
}

double Vavilov(double x, double kappa, double beta2) {
  double shape[14] = {};
  double edgeworth[9] = {};
  int kind = 0, steps = 0;
  VavilovSet(kappa, beta2, false, nullptr, shape, edgeworth, kind, steps);
  return VavilovDenEval(x, shape, edgeworth, kind);
}

double VavilovI(double x, double kappa, double beta2) {
  double shape[14] = {};
  double edgeworth[9] = {};
  int kind = 0, steps = 0;
  std::unique_ptr<double[]> cumulative(new double[201]);
  VavilovSet(kappa, beta2, true, cumulative.get(), shape, edgeworth, kind, steps);
  // This test has to precede the table lookup: after a rejected kappa the cumulative array holds
  // uninitialized values.
  if (kind == 0)
    return 0;
  if (x < shape[0])
    return 0;
  if (x >= shape[8])
    return 1;
  const double t = x - shape[0];
  // shape[10] is the inverse step, so k is the table cell containing x. With kappa = 1, beta2 = 0
  // and x = 0, t * shape[10] is about 39.74, so the result lies 74% of the way from entry 39 to
  // entry 40.
  int k = static_cast<int>(std::floor(t * shape[10]));
  // Rounding can put k on the last table point just below the upper end; keep k+1 inside the table.
  if (k > steps - 1)
    k = steps - 1;
  const double r = cumulative[k] + (t - k * shape[9]) * (cumulative[k + 1] - cumulative[k]) * shape[10];
  // The numerical integral is not normalized and may slightly exceed 1, hence the cap.
  return r > 1 ? 1 : r;
}

// ------------------------------------------------------------------- Voigt

double Voigt(double x, double sigma, double width, int r) {
  // The profile is centred on 0, so callers subtract the peak position. The pure Lorentzian and
  // pure Gaussian cases are handled here first because the general path divides by sigma.
  if (sigma < 0 || width < 0 || (sigma == 0 && width == 0))
    return 0;
  if (sigma == 0)
    return width * 0.159154943 / (x * x + width * width * 0.25);
  if (width == 0)
    return 0.39894228 / sigma * std::exp(-x * x / (2 * sigma * sigma));

  if (r < 2)
    r = 2;
  if (r > 5)
    r = 5;
  const double X = x / sigma / 1.41421356;
  const double Y = width / 2 / sigma / 1.41421356;
  // r, limited to 2..5, sets the accuracy: a larger r moves the borders of the simple outer
  // formulas further out. r = 4 gives r0 of about 146.7 and r1 of about 14.7.
  const double r0 = 1.51 * std::exp(1.144 * r);
  const double r1 = 1.6 * std::exp(0.554 * r);
  const double l0 = r0 - Y;
  double l1 = r1 - Y;
  double l2 = 6.8 - Y;
  const double l3 = 3.097 * Y - 0.45;
  const double l4 = 18.1 * Y + 1.65;
  // The two middle formulas are proportional to Y and have no exp(-U) term. Equal limits switch
  // them off for a tiny Y, so points within l0 reach the sum at the end.
  if (Y <= 1e-6) {
    l1 = l0;
    l2 = l0;
  }
  const double c0 = 0.56418958;
  const double A = std::fabs(X);
  const double U = X * X;
  const double V = Y * Y;
  double k;
  // Far from the centre the profile is practically Lorentzian. When Y exceeds r0, l0 is negative
  // and this form serves every x.
  if (A > l0) {
    k = Y * c0 / (U + V);
  } else if (A > l1) {
    const double a0 = V + 0.5;
    const double d0 = a0 * a0;
    const double d2 = 2 * V - 1;
    k = c0 * Y * (a0 + U) / (d0 + U * (d2 + U));
  } else if (A > l2) {
    const double h0 = 0.5625 + V * (4.5 + V * (10.5 + V * (6 + V)));
    const double h2 = -4.5 + V * (9 + V * (6 + 4 * V));
    const double h4 = 10.5 - V * (6 - 6 * V);
    const double h6 = -6 + 4 * V;
    const double e0 = 1.875 + V * (8.25 + V * (5.5 + V));
    const double e2 = 5.25 + V * (1 + 3 * V);
    const double e4 = 0.75 * h6;
    k = c0 * Y * (e0 + U * (e2 + U * (e4 + U))) / (h0 + U * (h2 + U * (h4 + U * (h6 + U))));
  } else if (A < l3) {
    const double y = Y;
    const double z0 =
        272.1014 +
        y * (1280.829 +
             y * (2802.870 +
                  y * (3764.966 +
                       y * (3447.629 +
                            y * (2256.981 + y * (1074.409 + y * (369.1989 + y * (88.26741 + y * (13.39880 + y)))))))));
    const double z2 =
        211.678 +
        y * (902.3066 +
             y * (1758.336 +
                  y * (2037.310 + y * (1549.675 + y * (793.4273 + y * (266.2987 + y * (53.59518 + y * 5.0)))))));
    const double z4 =
        78.86585 + y * (308.1852 + y * (497.3014 + y * (479.2576 + y * (269.2916 + y * (80.39278 + y * 10.0)))));
    const double z6 = 22.03523 + y * (55.02933 + y * (92.75679 + y * (53.59518 + y * 10.0)));
    const double z8 = 1.496460 + y * (13.39880 + y * 5.0);
    const double p0 =
        153.5168 +
        y * (549.3954 +
             y * (919.4955 +
                  y * (946.8970 +
                       y * (662.8097 + y * (328.2151 + y * (115.3772 + y * (27.93941 + y * (4.264678 + y * 0.3183291))))))));
    const double p2 =
        -34.16955 +
        y * (-1.322256 +
             y * (124.5975 + y * (189.7730 + y * (139.4665 + y * (56.81652 + y * (12.79458 + y * 1.2733163))))));
    const double p4 = 2.584042 + y * (10.46332 + y * (24.01655 + y * (29.81482 + y * (12.79568 + y * 1.9099744))));
    const double p6 = -0.07272979 + y * (0.9377051 + y * (4.266322 + y * 1.273316));
    const double p8 = 0.0005480304 + y * 0.3183291;
    k = 1.7724538 * (p0 + U * (p2 + U * (p4 + U * (p6 + U * p8)))) /
        (z0 + U * (z2 + U * (z4 + U * (z6 + U * (z8 + U)))));
  } else {
    // Six nodes, each used at +t[j] and -t[j]. The opposite signs on the two s[j] terms make the
    // sum even in X.
    static const double t[6] = {0.31424038, 0.94778839, 1.5976826, 2.2795071, 3.020637, 3.8897249};
    static const double c[6] = {1.0117281, -0.75197147, 0.012557727, 0.010022008, -0.00024206814, 5.0084806e-7};
    static const double s[6] = {1.393237, 0.23115241, -0.15535147, 0.0062183662, 9.1908299e-5, -6.2752596e-7};
    const double y0 = 1.5;
    const double yq = Y + y0;
    const double yq2 = yq * yq;
    k = 0;
    if (A <= l4) {
      for (int j = 0; j < 6; ++j) {
        double d = X - t[j];
        const double dm = d * d;
        const double fm = 1 / (dm + yq2);
        const double xm = fm * d;
        const double ym = fm * yq;
        d = X + t[j];
        const double dp = d * d;
        const double fp = 1 / (dp + yq2);
        const double xp = fp * d;
        const double yp = fp * yq;
        k += c[j] * (ym + yp) - s[j] * (xm - xp);
      }
    } else {
      // Here the Gaussian is split off and added after the loop, leaving a remainder proportional
      // to Y. The 3 is 2 * y0 and the 2.25 below is y0 * y0, so they must change together with y0.
      const double yf = Y + 3;
      for (int j = 0; j < 6; ++j) {
        double d = X - t[j];
        const double dm = d * d;
        const double fm = 1 / (dm + yq2);
        const double xm = fm * d;
        const double ym = fm * yq;
        d = X + t[j];
        const double dp = d * d;
        const double fp = 1 / (dp + yq2);
        const double xp = fp * d;
        const double yp = fp * yq;
        k += (c[j] * (dm * fm - y0 * ym) + s[j] * yf * xm) / (dm + 2.25) +
             (c[j] * (dp * fp - y0 * yp) - s[j] * yf * xp) / (dp + 2.25);
      }
      k = Y * k + std::exp(-U);
    }
  }
  // Turns k into a density in x. At x = 0 with a vanishing width k tends to 1, giving 0.3989 /
  // sigma, which matches the pure Gaussian case above.
  return k / 2.506628 / sigma;
}

} // namespace TMath
