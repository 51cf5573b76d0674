// Model curves of the non-linear fits, basis functions of the linear fits,
// simplex cost functions and the downhill simplex minimiser.

#include "utilities/math/MathUtils.h"
#include "utilities/math/MathUtilsDetail.h"

#include "platform/rtl/Exception.h"

#include <cmath>
#include <utility>

using utilities::WorkMatrix;
using utilities::WorkVector;
using utilities::detail::FPGuard;

// Parameters and derivatives are 1-based: derivs[k] is the partial derivative of *y by a[k], and
// index 0 stays untouched. The curve is a[1] (1 - a[2] e^(-a[3] x)); with a[2] = 2 it starts at
// -a[1] for x = 0 and, for a positive a[3], tends to a[1].
void MathUtils::R1exp(float x, float *a, float *y, float *derivs, int) {
  const float e = static_cast<float>(std::exp(-static_cast<double>(a[3]) * x));
  *y = a[1] * (1.0f - a[2] * e);
  derivs[1] = 1.0f - a[2] * e;
  derivs[2] = -a[1] * e;
  derivs[3] = a[1] * a[2] * x * e;
}

// The magnitude of the R1exp curve, scaled by a[1] and lifted by the offset a[4].
void MathUtils::R1mod_exp(float x, float *a, float *y, float *derivs, int) {
  const float e = static_cast<float>(std::exp(-static_cast<double>(a[3]) * x));
  const float d = 1.0f - a[2] * e;
  const float ad = std::fabs(d);
  *y = a[4] + a[1] * ad;
  derivs[1] = ad;
  // At d = 0 the absolute value has a kink and ad / d below would be 0 / 0, so no derivative
  // exists there.
  if (d == 0.0f)
    plat::Abort();
  // Derivative of |d| by d, either 1 or -1: d = -0.5 gives 0.5 / -0.5 = -1. The chain rule carries
  // it into the derivatives by a[2] and a[3].
  const float sign = ad / d;
  derivs[2] = -a[1] * e * sign;
  derivs[3] = x * a[1] * a[2] * e * sign;
  derivs[4] = 1.0f;
}

// The angle x is in radians, as it goes straight into sin and cos; a[1] scales the curve and a[2]
// is the rate being fitted.
void MathUtils::R1fromFAfit(float x, float *a, float *y, float *derivs, int) {
  // a[3] counts as a given constant of the curve, so its derivative is 0. Set first, it holds for
  // the early return as well.
  derivs[3] = 0.0f;
  const double e = std::exp(-static_cast<double>(a[3]) * a[2]);
  const double s = std::sin(static_cast<double>(x)), co = std::cos(static_cast<double>(x));
  const double den = 1.0 - e * co;
  // Reached, for example, with a[2] = 0 (e = 1) at x = 0 (cosine 1).
  if (den == 0.0) {
    // The curve has no value at this angle; leave nothing undefined behind.
    *y = 0.0f;
    derivs[1] = derivs[2] = 0.0f;
    return;
  }
  *y = static_cast<float>(a[1] * s * (1.0 - e) / den);
  derivs[1] = static_cast<float>(s * (1.0 - e) / den);
  // By e, the quotient (1 - e) / den has the derivative -(1 - co) / den^2; de/da[2] is -a[3] e,
  // and the two minus signs cancel.
  derivs[2] = static_cast<float>(a[1] * s * a[3] * e * (1.0 - co) / (den * den));
}

void MathUtils::MonoExp(float x, float *a, float *y, float *derivs, int) {
  const float e = static_cast<float>(std::exp(-static_cast<double>(a[2]) * x));
  *y = a[3] + a[1] * e;
  derivs[1] = e;
  derivs[2] = -a[1] * x * e;
  derivs[3] = 1.0f;
}

// The weights a[1] and 1 - a[1] sum to 1, so the curve is 1 at x = 0 whatever the parameters. Data
// must be scaled to match, since no amplitude is fitted.
void MathUtils::BiExp(float x, float *a, float *y, float *derivs, int) {
  const float e2 = static_cast<float>(std::exp(-static_cast<double>(a[2]) * x));
  const float e3 = static_cast<float>(std::exp(-static_cast<double>(a[3]) * x));
  *y = a[1] * e2 + (1.0f - a[1]) * e3;
  derivs[1] = e2 - e3;
  derivs[2] = -a[1] * x * e2;
  derivs[3] = (a[1] - 1.0f) * x * e3;
}

// Falls from 1 at x = 0 to the plateau a[2] for a positive rate. The rate is a[1] here, not a[2]
// as in MonoExp.
void MathUtils::MonoExpLeakage(float x, float *a, float *y, float *derivs, int) {
  const float e = static_cast<float>(std::exp(-static_cast<double>(a[1]) * x));
  *y = (1.0f - a[2]) * e + a[2];
  derivs[1] = -(1.0f - a[2]) * x * e;
  derivs[2] = 1.0f - e;
}

void MathUtils::GaussFit(float x, float *a, float *y, float *derivs, int) {
  const float d = x - a[2];
  const float g = static_cast<float>(std::exp(-static_cast<double>(d) * d * a[3] * a[3]));
  *y = a[1] * g;
  derivs[1] = g;
  derivs[2] = 2.0f * a[1] * d * a[3] * a[3] * g;
  derivs[3] = -2.0f * a[1] * d * d * a[3] * g;
}

// Half of a[1] is reached where a[2] x is 1 or -1, so a larger a[2] makes a narrower curve.
void MathUtils::LorentzFit(float x, float *a, float *y, float *derivs, int) {
  const float b = a[2] * a[2] * x * x + 1.0f;
  *y = a[1] / b;
  derivs[1] = 1.0f / b;
  derivs[2] = -2.0f * a[1] * a[2] * x * x / (b * b);
}

// Two pieces split at a[5]: the LorentzFit curve below it, a straight line starting at a[3] from
// it on. Nothing ties their values together at the split. Parameters of the piece not in use get
// derivative 0, so each point informs only its own piece.
void MathUtils::ResLeakFit(float x, float *a, float *y, float *derivs, int) {
  if (x < a[5]) {
    const float b = a[2] * a[2] * x * x + 1.0f;
    *y = a[1] / b;
    derivs[1] = 1.0f / b;
    derivs[2] = -2.0f * a[1] * a[2] * x * x / (b * b);
    derivs[3] = derivs[4] = derivs[5] = 0.0f;
  } else {
    const float u = x - a[5];
    *y = a[3] * (1.0f - u * a[4]);
    derivs[1] = derivs[2] = 0.0f;
    derivs[3] = 1.0f - u * a[4];
    derivs[4] = -a[3] * u;
    derivs[5] = a[3] * a[4];
  }
}

// Constant a[1] up to a[4], then a parabola that starts from the same value, so the curve has no
// jump at a[4].
void MathUtils::QuadFit(float x, float *a, float *y, float *derivs, int) {
  const float t = x - a[4];
  if (t < 0.0f) {
    *y = a[1];
    derivs[1] = 1.0f;
    derivs[2] = derivs[3] = derivs[4] = 0.0f;
    return;
  }
  *y = a[1] + a[2] * t + a[3] * t * t;
  derivs[1] = 1.0f;
  derivs[2] = t;
  derivs[3] = t * t;
  // t shrinks as a[4] grows, hence the minus sign before the slope by t.
  derivs[4] = -(a[2] + 2.0f * a[3] * t);
}

// Zero up to the onset a[1], then a[4] t^a[2] e^(-a[3] t). For positive a[2] and a[3] the peak
// lies a[2] / a[3] after the onset: 3 and 1.5 put it at t = 2.
void MathUtils::GammaVarFit(float x, float *a, float *y, float *derivs, int) {
  const float t = x - a[1];
  // Strictly positive, because a[2] / t and log(t) below have no value at t = 0.
  if (t > 0.0f) {
    const double core = std::pow(static_cast<double>(t), static_cast<double>(a[2])) *
                        std::exp(-static_cast<double>(a[3]) * t);
    const double v = a[4] * core;
    *y = static_cast<float>(v);
    derivs[1] = static_cast<float>((a[3] - a[2] / static_cast<double>(t)) * v);
    derivs[2] = static_cast<float>(std::log(static_cast<double>(t)) * v);
    derivs[3] = static_cast<float>(-static_cast<double>(t) * v);
    derivs[4] = static_cast<float>(core);
    return;
  }
  *y = 0.0f;
  derivs[1] = derivs[2] = derivs[3] = derivs[4] = 0.0f;
  if (t == 0.0f && a[1] != 0.0f) {
    // At the onset only a move of the onset changes the curve.
    const double u = x - 0.99 * a[1];
    derivs[4] = static_cast<float>(a[4] * std::exp(-static_cast<double>(a[3]) * u) *
                                   std::pow(u, static_cast<double>(a[2])) * 100.0 / a[1]);
  }
}

// Difference of two exponentials with rates a[2] and a[4], plus a decaying term that starts at
// a[5]; t counts from the onset a[3]. At t = 0 the difference vanishes and the curve equals a[5].
void MathUtils::LeakageFit(float x, float *a, float *y, float *derivs, int) {
  const double t = static_cast<double>(x) - a[3];
  // Equal rates would make diff 0 and k infinite. The negated form also sends a NaN in t this way,
  // as a comparison with NaN is false.
  if (!(t >= 0.0 && a[1] != 0.0f && a[4] != a[2])) {
    *y = 0.0f;
    for (int k = 1; k <= 5; ++k)
      derivs[k] = 0.0f;
    return;
  }
  const double diff = static_cast<double>(a[4]) - a[2];
  const double k = a[1] / diff;
  const double e2 = std::exp(-static_cast<double>(a[2]) * t), e4 = std::exp(-static_cast<double>(a[4]) * t);
  *y = static_cast<float>(k * (e2 - e4) + a[5] * e4);
  derivs[1] = static_cast<float>((e2 - e4) / diff);
  // a[2] acts twice: through k, whose derivative is k / diff, and through e2. For a[4] the first
  // part changes sign, because diff grows with it.
  derivs[2] = static_cast<float>(k / diff * (e2 - e4) - k * t * e2);
  // A later onset shortens t, so each exponential gains its rate times itself.
  derivs[3] = static_cast<float>(k * (a[2] * e2 - a[4] * e4) + a[5] * a[4] * e4);
  derivs[4] = static_cast<float>(-k / diff * (e2 - e4) + k * t * e4 - a[5] * t * e4);
  derivs[5] = static_cast<float>(e4);
}

namespace {

// f_n(x), the integral over v in [0, 1] of v^n e^(-x v) for n = 0, 1, 2:
// the moments of one interval's exponential. Near x = 0 the closed forms
// cancel, so there the series sums them (20 terms are past double precision
// for |x| < 1); f_n(0) = 1 / (n + 1), the trapezoid's weights.
struct IntervalMoments {
  double f0 = 0, f1 = 0, f2 = 0;
  explicit IntervalMoments(double x) {
    if (std::fabs(x) < 1.0) {
      double term = 1.0; // (-x)^k / k!
      for (int k = 0; k < 20; ++k) {
        f0 += term / (k + 1);
        f1 += term / (k + 2);
        f2 += term / (k + 3);
        // Builds the next (-x)^k / k! from the last one, without powers or factorials.
        term *= -x / (k + 1);
      }
      return;
    }
    const double e = std::exp(-x);
    f0 = -std::expm1(-x) / x;
    // Integration by parts: f_n = (n f_(n-1) - e) / x. For x = 1, f0 = 0.632 and e = 0.368 give f1
    // = 0.264, then f2 = 0.161. The order matters, as each moment needs the one before.
    f1 = (f0 - e) / x;
    f2 = (2 * f1 - e) / x;
  }
};

// The integral over an interval of width w, where the curve runs linearly
// from c0 to c1, against e^(-rate (end - tau)), and its derivative by the
// rate. Moments are kept for the last width: evenly sampled curves need
// them once.
class IntervalIntegral {
public:
  explicit IntervalIntegral(double rate) : fRate(rate) {}
  double value(double w, double c0, double c1, double *dRate) {
    // An exact comparison is enough: a width that differs by rounding only costs a recomputation.
    // The initial -1 matches no real width, since both callers pass positive ones.
    if (w != fWidth) {
      fWidth = w;
      fMoments = IntervalMoments(fRate * w);
    }
    const IntervalMoments &f = fMoments;
    // Differentiating by the rate brings down a factor -w v, which raises each moment by one
    // order; hence w * w and f2.
    if (dRate)
      *dRate = w * w * (c1 * (f.f2 - f.f1) - c0 * f.f2);
    // v runs backwards from the interval's end, so the curve there is c1 (1 - v) + c0 v. At rate
    // 0, f0 = 1 and f1 = 1/2 give w (c0 + c1) / 2.
    return w * (c1 * (f.f0 - f.f1) + c0 * f.f1);
  }

private:
  double fRate, fWidth = -1;
  IntervalMoments fMoments{0.0};
};

} // namespace

// Integral up to x of the curve c, linear between the 1-based samples s[1..m], against e^(-rate (x
// - tau)). Each interval is integrated relative to its own end and then decayed from there to x.
// Past s[m] the curve adds nothing more. dRate may be null.
double MathUtils::ExpConvolution(const float *s, const float *c, int m, double x, double rate,
                                 double *dRate) {
  IntervalIntegral interval(rate);
  double sum = 0, dsum = 0;
  for (int j = 2; j <= m; ++j) {
    const double a = s[j - 1], h = static_cast<double>(s[j]) - a;
    // Skips intervals without width and those that start at or after x; a NaN is skipped too. What
    // remains has h > 0, so the division by h below is valid.
    if (!(h > 0) || !(x > a))
      continue;
    // An interval that x cuts ends at x, with the curve's value there.
    const bool cut = x < s[j];
    const double end = cut ? x : static_cast<double>(s[j]);
    // With samples at 2 and 4, values 10 and 20 and x = 3, the interval ends at 3 with the value
    // 15.
    const double c1 = cut ? c[j - 1] + (static_cast<double>(c[j]) - c[j - 1]) * (x - a) / h : c[j];
    double dv = 0;
    const double v = interval.value(end - a, c[j - 1], c1, dRate ? &dv : nullptr);
    const double tail = x - end, decay = tail > 0 ? std::exp(-rate * tail) : 1.0;
    sum += decay * v;
    // Product rule: the decay factor depends on the rate as well and contributes -tail times the
    // value.
    dsum += decay * (dv - tail * v);
  }
  if (dRate)
    *dRate = dsum;
  return sum;
}

// Running form of ExpConvolution for ascending samples: the integral up to one sample, decayed
// over the next interval, plus that interval's own part. This takes one pass instead of one
// integral per sample. The output is 1-based like the inputs.
void MathUtils::ExpConvolutionAtSamples(const float *s, const float *c, int m, double rate, double *out) {
  if (m < 1)
    return;
  IntervalIntegral interval(rate);
  out[1] = 0;
  for (int i = 2; i <= m; ++i) {
    const double h = static_cast<double>(s[i]) - s[i - 1];
    // A repeated sample position has no width and carries the previous result on.
    out[i] =
        h > 0 ? out[i - 1] * std::exp(-rate * h) + interval.value(h, c[i - 1], c[i], nullptr) : out[i - 1];
  }
}

// Reads its curve from the shared fit members, which must be set before the call. fitPointIndex
// has to be the index of the sample that x belongs to, because the a[3] term takes the curve by
// index and not by x.
void MathUtils::PermConvFit(float x, float *a, float *y, float *derivs, int na) {
  for (int k = 1; k <= na; ++k)
    derivs[k] = 0.0f;
  double dsum = 0;
  const double sum = ExpConvolution(fitAbscissae, fitAuxCurve, fitAuxCount, x, a[2], &dsum);
  const float cp = fitAuxCurve[fitPointIndex];
  *y = static_cast<float>(a[1] * sum + a[3] * cp);
  derivs[1] = static_cast<float>(sum);
  derivs[2] = static_cast<float>(a[1] * dsum);
  derivs[3] = cp;
}

// Powers x^0 to x^(n-1) as basis functions: x = 2 and n = 4 give 1, 2, 4, 8. std::pow(0, 0) is 1,
// so the constant term holds at x = 0.
void MathUtils::Polygon(float x, float *p, int n) {
  for (int j = 1; j <= n; ++j)
    p[j] = static_cast<float>(std::pow(static_cast<double>(x), j - 1));
}

// The input is 0-based and needs at least one sample; afunc is 1-based. The second function is
// minus the trapezoid integral: input 2, 4, 6 with dt = 0.5 sums to 12, less half the ends 8,
// giving -4.
void MathUtils::LeakageCorr(float dt, float *input, int n, float *afunc) {
  afunc[1] = input[n - 1];
  double sum = 0.0;
  for (int k = 0; k < n; ++k)
    sum += input[k];
  sum -= 0.5 * (static_cast<double>(input[0]) + input[n - 1]);
  afunc[2] = static_cast<float>(-dt * sum);
}

float MathUtils::R2exp_simplex(float *p, float *x, float *y, int n) {
  double cost = 0.0;
  for (int i = 1; i <= n; ++i) {
    const double d = y[i] - (p[3] + p[1] * std::exp(-static_cast<double>(p[2]) * x[i]));
    cost += d * d;
  }
  return static_cast<float>(cost);
}

// Squared error of a difference of two exponentials with rates p[2] and p[3]. Before the onset
// p[4] the model is 0, so data there cost their own square.
float MathUtils::LeakageFit_simplex(float *p, float *x, float *y, int n) {
  // Equal rates leave k without a value.
  if (p[2] == p[3])
    plat::Abort();
  const double k = p[1] / (static_cast<double>(p[2]) - p[3]);
  double cost = 0.0;
  for (int i = 1; i <= n; ++i) {
    const double t = static_cast<double>(x[i]) - p[4];
    const double f =
        t >= 0.0 ? k * (std::exp(-static_cast<double>(p[3]) * t) - std::exp(-static_cast<double>(p[2]) * t))
                 : 0.0;
    cost += (f - y[i]) * (f - y[i]);
  }
  return static_cast<float>(cost);
}

// Convolves the shared curve with an exponential response that starts after p[3]. fitAuxCurve must
// hold n values from index 1; amoeba sets it from its aux argument.
float MathUtils::PermConvFit_simplex(float *p, float *x, float *y, int n) {
  WorkVector<double> h(1, n);
  for (int j = 1; j <= n; ++j)
    h[j] = x[j] > p[3] ? std::exp(-static_cast<double>(p[2]) * (static_cast<double>(x[j]) - p[3])) : 0.0;
  const float *c = fitAuxCurve;
  double cost = 0.0;
  for (int i = 1; i <= n; ++i) {
    double model = 0.0;
    // For i = 3 the sum is c[1] h[3] + c[2] h[2] + c[3] h[1]. Taking h by index difference suits
    // evenly spaced x from 0, where x[i - k + 1] equals x[i] - x[k]. The spacing is not multiplied
    // in, so p[1] absorbs it.
    for (int k = 1; k <= i; ++k)
      model += static_cast<double>(p[1]) * c[k] * h[i - k + 1];
    cost += (y[i] - model) * (y[i] - model);
  }
  return static_cast<float>(cost);
}

// Moves the worst vertex along the line through the centroid of the others: fac -1 reflects it, 2
// stretches away, 0.5 pulls halfway in. The new point replaces the vertex only if it costs less,
// but its cost is returned either way.
float MathUtils::amotry(float *x, float *y, float **simplex, float *yv, float *psum, int ndim, CostFunc funk,
                        int ihi, float fac, int npts) {
  WorkVector<float> ptry(1, ndim);
  // The trial is (1 - fac) times the centroid of the other vertices plus fac times the worst. With
  // ndim = 2 and fac = -1, fac1 = 1 and fac2 = 2, so it is psum - 2 * worst: the other two summed,
  // less the worst.
  const float fac1 = (1.0f - fac) / ndim;
  const float fac2 = fac1 - fac;
  for (int j = 1; j <= ndim; ++j)
    ptry[j] = psum[j] * fac1 - simplex[ihi][j] * fac2;
  const float ytry = funk(ptry.get(), x, y, npts);
  if (ytry < yv[ihi]) {
    yv[ihi] = ytry;
    for (int j = 1; j <= ndim; ++j) {
      // Keeps psum equal to the column sums of the simplex without summing again.
      psum[j] += ptry[j] - simplex[ihi][j];
      simplex[ihi][j] = ptry[j];
    }
  }
  return ytry;
}

// Minimises funk over p[1..ndim], starting from p. p is overwritten only after convergence. nfunk
// counts the evaluations after those of the starting simplex.
void MathUtils::amoeba(float *x, float *y, float *p, int ndim, CostFunc funk, int *nfunk, int npts,
                       float *aux) {
  constexpr int kMaxEvaluations = 5000;
  constexpr float kTolerance = 1.0e-6f, kTiny = 1.0e-20f;
  // Must precede the first call of funk, since PermConvFit_simplex reads the curve from here.
  fitAuxCurve = aux;
  const int mpts = ndim + 1;
  try {
    FPGuard guard;
    WorkMatrix<float> sx(1, mpts, 1, ndim);
    float **s = sx.get();
    WorkVector<float> yvV(1, mpts), psumV(1, ndim);
    float *yv = yvV.get(), *psum = psumV.get();
    for (int j = 1; j <= ndim; ++j)
      s[1][j] = p[j];
    bool small = true;
    for (int i = 2; i <= mpts; ++i)
      for (int j = 1; j <= ndim; ++j) {
        // Each vertex scales the one before, alternating 0.8 and 1.2: (1, 1) is followed by (0.8,
        // 1.2) and (0.64, 1.44). A start value of 0 would be 0 in every vertex and could not move,
        // so parameters to be fitted need nonzero starts.
        s[i][j] = s[i - 1][j] * (small ? 0.8f : 1.2f);
        small = !small;
      }
    for (int i = 1; i <= mpts; ++i)
      yv[i] = funk(s[i], x, y, npts);
    *nfunk = 0;
    auto sumVertices = [&] {
      for (int j = 1; j <= ndim; ++j) {
        float sum = 0.0f;
        for (int i = 1; i <= mpts; ++i)
          sum += s[i][j];
        psum[j] = sum;
      }
    };
    sumVertices();
    for (;;) {
      int ilo = 1, ihi, inhi;
      // Worst and second worst start as two different vertices, which the scan below relies on.
      if (yv[1] > yv[2]) {
        ihi = 1;
        inhi = 2;
      } else {
        ihi = 2;
        inhi = 1;
      }
      for (int i = 1; i <= mpts; ++i) {
        if (yv[i] <= yv[ilo])
          ilo = i;
        if (yv[i] > yv[ihi]) {
          inhi = ihi;
          ihi = i;
        } else if (yv[i] > yv[inhi] && i != ihi) {
          inhi = i;
        }
      }
      // Relative spread between worst and best cost: 2 and 1 give 0.67. kTiny avoids 0 / 0 when
      // both costs are 0.
      const float rtol =
          2.0f * std::fabs(yv[ihi] - yv[ilo]) / (std::fabs(yv[ihi]) + std::fabs(yv[ilo]) + kTiny);
      if (rtol < kTolerance) {
        // The best vertex moves to row 1, from where the result is copied.
        std::swap(yv[1], yv[ilo]);
        for (int j = 1; j <= ndim; ++j)
          std::swap(s[1][j], s[ilo][j]);
        break;
      }
      if (*nfunk >= kMaxEvaluations || guard.Fired())
        plat::Abort();
      *nfunk += 2;
      float ytry = amotry(x, y, s, yv, psum, ndim, funk, ihi, -1.0f, npts);
      // The reflection beat the best vertex, so a longer step the same way is tried; amotry keeps
      // it only if it improves further.
      if (ytry <= yv[ilo]) {
        amotry(x, y, s, yv, psum, ndim, funk, ihi, 2.0f, npts);
      } else if (ytry >= yv[inhi]) {
        // The reflection may already have replaced the worst vertex, so this is the cost the
        // contraction has to beat.
        const float ysave = yv[ihi];
        ytry = amotry(x, y, s, yv, psum, ndim, funk, ihi, 0.5f, npts);
        if (ytry >= ysave) {
          for (int i = 1; i <= mpts; ++i) {
            if (i == ilo)
              continue;
            // Neither step helped, so the simplex shrinks halfway towards its best vertex. psum
            // serves as scratch for the point being evaluated, which is why the sums are rebuilt
            // afterwards.
            for (int j = 1; j <= ndim; ++j)
              s[i][j] = psum[j] = 0.5f * (s[i][j] + s[ilo][j]);
            yv[i] = funk(psum, x, y, npts);
          }
          *nfunk += ndim;
          sumVertices();
        }
      } else {
        // Two evaluations were booked in advance, but a plain reflection uses one.
        --*nfunk;
      }
    }
    if (guard.Fired())
      plat::Abort();
    for (int j = 1; j <= ndim; ++j)
      p[j] = s[1][j];
  } catch (...) {
    plat::Abort();
  }
}
