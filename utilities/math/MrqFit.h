#pragma once
// The Levenberg-Marquardt driver of the fits: an initialising step (lambda
// -1), further steps until the fit's stop rule holds or its call limit is
// reached, then the finishing call (lambda 0) that leaves the covariance in
// covar and closes the iteration. The fits differ only in their stop rules,
// which are data: one row of MrqRows per fit, named after what it fits.

#include "utilities/math/MathArrays.h"
#include "utilities/math/MathUtils.h"

namespace utilities {

// After every call but the first, the iteration stops when the chi-square
// fell by less than chiFall since the call before and lambda grew by less
// than lambdaGrowth in this call. A rejected step multiplies lambda by ten,
// so a growth limit above 0 is met by a rejected step that starts from a
// lambda below a ninth of it; a limit of 0 is met only by a step that
// lowered lambda, an accepted one.
struct MrqRule {
  int maxCalls;   // calls before the finishing one, the first included
  double chiFall; // both limits are compared in the precision below
  double lambdaGrowth;
  bool inDouble;        // the two differences formed in double, else in float
  double lambdaCeiling; // stop also once lambda exceeds this (0: never)
  // The rule is not looked at before a step has lowered lambda (an accepted
  // step): with a growth limit above 0 a rejected first step would otherwise
  // end the fit at its start values.
  bool afterAcceptedStep = false;
};

namespace MrqRows {
// Every row stops once lambda passes 1e10: a step there no longer moves the
// parameters, and a fit of 51 or 101 calls whose steps are all rejected
// would overflow lambda (near call 40) and fail instead of ending where it
// stands.
//
// A growth limit of 0 ends a fit only on a step that lowered the
// chi-square. With 0.01 a step rejected from a lambda below 0.0011 would end
// it too, and a poor start that meets one early would end the fit where it
// started.
// The gamma-variate and Gaussian fits of a pixel's first pass.
inline constexpr MrqRule PixelFirstPass{31, 0.01, 0.0, false, 1.0e10};
// The mono-exponential fit of the residue's tail that measures leakage.
inline constexpr MrqRule ResidueLeakage{31, 0.01, 0.0, false, 1.0e10};
// The gamma-variate fit of an AIF or tissue curve in the perfusion window.
inline constexpr MrqRule WindowGammaVariate{31, 0.01, 0.0, false, 1.0e10};
// The break-point fit of each bolus arrival candidate (MathUtils::BAT).
inline constexpr MrqRule BolusArrivalBreak{101, 0.01, 0.001, true, 1.0e10};
// The gamma-variate fit of a first-pass curve (MathUtils::GammaFit).
inline constexpr MrqRule FirstPassGammaVariate{31, 0.01, 0.0, false, 1.0e10};
// The convolution models of the DCE kinetic fit.
inline constexpr MrqRule DCEConvolution{51, 0.01, 0.001, false, 1.0e10};
// The mono- and bi-exponential signal decays of the diffusion fit.
inline constexpr MrqRule DiffusionDecay{51, 0.001, 0.001, true, 1.0e10};
// The relaxation fits of a voxel: the variable flip-angle T1 fit, and the
// inversion or saturation recovery and T2 decay fits.
inline constexpr MrqRule RelaxationFlipAngle{51, 0.01, 0.001, false, 1.0e10, true};
inline constexpr MrqRule RelaxationRecovery{31, 0.01, 0.001, false, 1.0e10, true};
// The gamma-variate and Gaussian fits of a region's ΔR2 curve (vessel
// analysis): a step rejected from a small lambda ends them too, but only once
// a step has been accepted.
inline constexpr MrqRule RegionCurveBolus{31, 0.01, 0.01, false, 1.0e10, true};
// The non-linear models of the curve-fitting window: chi-square fall and
// lambda change both below 0.001 once a step was accepted; the step after
// the 5000th ends the loop. A start no step can improve (a noise-free curve
// met exactly) has every step rejected: past 1e10 a step no longer moves the
// parameters, and lambda would overflow long before the 5000th.
inline constexpr MrqRule CurveWindowModel{5001, 0.001, 0.001, false, 1.0e10, true};
// The residue of the curve-fitting window's kinetic model: its Lorentzian
// head stops once a step lowered lambda without a chi-square fall of 0.01,
// its mono-exponential tail once lambda also grew by less than 0.01; both at
// 31 steps, and neither before a step was accepted.
inline constexpr MrqRule KineticResidueHead{31, 0.01, 0.0, false, 1.0e10, true};
inline constexpr MrqRule KineticResidueTail{31, 0.01, 0.01, false, 1.0e10, true};
} // namespace MrqRows

struct MrqResult {
  enum class End { Rule, CallLimit, Ceiling, Failed };
  End end = End::Failed;
  bool iterated = false;   // every call of the iteration succeeded
  bool finished = false;   // and the finishing call too
  int calls = 0;           // calls of the iteration made, the failing one included
  float chisq = 0;         // the chi-square the last call left
  float lambdaBefore = -1; // lambda before the last call of the iteration
};

// The iteration over any step(lambda, chisq) that answers false when it
// failed (and has closed the iteration then).
template <class Step> MrqResult MrqIterate(const MrqRule &rule, Step &&step) {
  MrqResult r;
  float lambda = -1.0f, chisq = 0.0f;
  auto holds = [&rule](float reference, float now, float before, float after) {
    if (rule.inDouble)
      return static_cast<double>(reference) - now < rule.chiFall &&
             static_cast<double>(after) - before < rule.lambdaGrowth;
    return reference - now < static_cast<float>(rule.chiFall) &&
           after - before < static_cast<float>(rule.lambdaGrowth);
  };
  r.calls = 1;
  if (!step(lambda, chisq)) {
    r.chisq = chisq;
    return r;
  }
  float reference = chisq;
  bool accepted = !rule.afterAcceptedStep;
  r.end = MrqResult::End::CallLimit;
  while (r.calls < rule.maxCalls) {
    const float before = lambda;
    r.lambdaBefore = before;
    ++r.calls;
    if (!step(lambda, chisq)) {
      r.end = MrqResult::End::Failed;
      r.chisq = chisq;
      return r;
    }
    accepted = accepted || lambda < before;
    if (accepted && holds(reference, chisq, before, lambda)) {
      r.end = MrqResult::End::Rule;
      break;
    }
    if (rule.lambdaCeiling > 0 && lambda > static_cast<float>(rule.lambdaCeiling)) {
      r.end = MrqResult::End::Ceiling;
      break;
    }
    reference = chisq;
  }
  r.iterated = true;
  lambda = 0.0f;
  r.finished = step(lambda, chisq);
  r.chisq = chisq;
  return r;
}

// The data, parameters and model of a fit; a[1..ma], held where ia[k] is 0.
struct MrqProblem {
  float *x, *y, *sig;
  int ndata;
  float *a;
  int *ia;
  int ma;
  MathUtils::ModelFunc model;
  float *auxCurve = nullptr; // the fit context the model reads
  int auxCount = 0;
  float auxScalar = 0.0f;
};

// The fit with MathUtils::mrqmin's steps; a failing step (a singular system,
// a floating-point fault, a failed allocation) ends it with finished false
// instead of the silent abort.
MrqResult MrqFit(const MrqRule &rule, const MrqProblem &problem, FitMatrices &matrices);

} // namespace utilities
