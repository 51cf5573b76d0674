// The result reports of the curve fits.

#include "plugins/fitbench/TCurveFitReports.h"

#include "parameters/DWIAttrib.h"
#include "parameters/PerfusionAttrib.h"
#include "parameters/PermeabilityAttrib.h"
#include "parameters/TT1RelaxationAttrib.h"
#include "platform/rtl/SysUtils.h"
#include "utilities/math/MathUtils.h"

#include <algorithm>
#include <cmath>

namespace {

using plat::TFloatFormat;

const std::string kH28(28, '-'), kH30(30, '-'), kH31(31, '-'), kH34(34, '-'), kH46(46, '-');

// Six significant digits suit quantities of very different size, such as an SSE and a T1 in ms.
std::string G(double v) { return plat::FloatToStrF(v, TFloatFormat::ffGeneral, 6, 0); }
// Four decimals print 0.00004 as zero, so small rates such as Ktrans and the gamma parameters go
// through F6 instead.
std::string F4(double v) { return plat::FloatToStrF(v, TFloatFormat::ffFixed, 6, 4); }
std::string F6(double v) { return plat::FloatToStrF(v, TFloatFormat::ffFixed, 6, 6); }
std::string I(int v) { return plat::Format("%i", v); }

// A quotient whose denominator is 0 reports as 0.
double Ratio(double num, double den) { return den != 0 ? num / den : 0.0; }

// Floored at 0, so a q slightly above 1 does not print a negative probability; q = 0.97 gives
// 0.03.
double PValue(const CurveFitReportValues &fit) { return std::max(0.0, 1.0 - fit.q); }

// n ln(e) + extra, or 0 when the error is 0 (its logarithm has no value).
double InformationCriterion(int n, double error, double extra) {
  // With n = 10, an error of 0.5 and extra = 8 this gives 10 * (-0.693) + 8 = 1.07. The caller
  // puts the penalty for the number of parameters into `extra`.
  return error > 0 ? n * std::log(error) + extra : 0.0;
}

// The closing lines the T2 and DWI reports share.
void GoodnessLines(const CurveFitReportValues &fit, double criterion, std::vector<std::string> &memo) {
  // The caller works out `criterion`, because the two models build it differently: T2 from the SSE
  // with a small-sample term, DWI from chi-square without one.
  memo.push_back("Sum of squared residuals (SSE); " + G(fit.sse));
  memo.push_back("RMS error (%); " + G(fit.relError));
  memo.push_back("Pearson's correlation coefficient; " + G(fit.pearson));
  memo.push_back("Akaike Information Criterion (AICc); " + G(criterion));
  memo.push_back("P-value; " + G(PValue(fit)));
  memo.push_back("# of iterations; " + I(fit.iterations));
  memo.push_back(kH28);
}

} // namespace

// Takes a copy of everything a report prints, so the report functions need no access to the unit
// itself.
CurveFitReportValues ReportValuesOf(const TCurveFitUnit &unit) {
  CurveFitReportValues v;
  v.model = unit.model();
  v.n = unit.n();
  // A unit without a parameter vector counts as having no parameters: the loop is skipped, and
  // par() and cov() then return 0 for any index.
  const int ma = unit.a() ? unit.ma() : 0;
  // One slot more than ma keeps the unit's 1-based numbering; slot 0 stays 0 and par(0) does not
  // read it.
  v.a.assign(static_cast<size_t>(ma) + 1, 0.0);
  v.covDiag.assign(static_cast<size_t>(ma) + 1, 0.0);
  float **cov = unit.covariance();
  for (int i = 1; i <= ma; ++i) {
    v.a[static_cast<size_t>(i)] = unit.a()[i];
    // Without a covariance matrix the diagonal stays 0, and the SD and SE lines print 0.
    if (cov)
      v.covDiag[static_cast<size_t>(i)] = cov[i][i];
  }
  v.sse = unit.sse();
  v.relError = unit.relError();
  v.pearson = unit.pearson();
  v.q = unit.q();
  v.chiSq = unit.chiSq();
  v.iterations = unit.iterations();
  v.linear = unit.linear();
  v.raw = unit.raw();
  v.kinetic = unit.kinetic();
  return v;
}

void DisplayCurveFitResults(const TCurveFitUnit &unit, std::vector<std::string> &memo) {
  DisplayCurveFitResults(ReportValuesOf(unit), memo);
}

void DisplayCurveFitResults(const CurveFitReportValues &fit, std::vector<std::string> &memo) {
  // The model recorded in the fit picks the report, and the report then picks its variant from the
  // settings. Both T1 models share one report, which tells them apart by fSeqType and not by
  // `fit.model`.
  switch (fit.model) {
  case dmKinetic:
    DisplayKinModFitResults(fit, memo);
    break;
  case dmT1InversionRecovery:
  case dmT1MultiFlip:
    DisplayIRFitResults(fit, memo);
    break;
  case dmT2:
    DisplayExpFitResults(fit, memo);
    break;
  case dmGammaVariate:
    DisplayGammaFitResults(fit, memo);
    break;
  case dmLinear:
    DisplayLinFitResults(fit, memo);
    break;
  case dmDWI:
    DisplayDWIFitResults(fit, memo);
    break;
  }
}

void DisplayLinFitResults(const CurveFitReportValues &fit, std::vector<std::string> &memo) {
  // A straight line has its own result record. initLinFit sets fMa to 0, so par() and cov() hold
  // nothing for this model.
  const LinearFitResults &l = fit.linear;
  memo.insert(memo.end(), {kH28, "Linear fit: Y= a + bX]", kH28});
  memo.push_back("Slope (b) (dY/dx) ;" + F4(l.b));
  memo.push_back("Std error in b; " + F4(l.sigb));
  memo.push_back("Intercept (a) ; " + F4(l.a));
  memo.push_back("Std error in a; " + F4(l.siga));
  // The record holds r, so it is squared here, in double: r = 0.9 prints 0.81.
  memo.push_back("Coefficient of correlation, r^2; " + F4(double(l.r) * l.r));
  memo.push_back("Fisher's z-score; " + F4(l.z));
  memo.push_back("Student's t-test; " + F4(l.t));
  memo.push_back("Prob of |slope| >0; " + F4(1.0 - l.prob));
  memo.push_back("Chi^2; " + F4(l.chi2));
  memo.push_back("Goodness-of-fit (1-Q); " + F4(1.0 - l.q));
  memo.push_back(kH28);
}

void DisplayGammaFitResults(const CurveFitReportValues &fit, std::vector<std::string> &memo) {
  // The fit uses a3 = 1/b in place of the b of the printed formula, so b, the time to peak and the
  // area all divide by a3. initGammaFit fills the parameters in this same order.
  const double to = fit.par(1), alpha = fit.par(2), a3 = fit.par(3), c = fit.par(4);
  const double beta = Ratio(1.0, a3);
  // The curve (t-To)^a * exp(-a3*(t-To)) has its maximum at a/a3. This time counts from To, not
  // from the start of the series.
  const double tp = Ratio(alpha, a3);
  // The curve's value at tp, where the exponent a3*tp is just alpha. With alpha = 2, a3 = 0.5 and
  // C = 1: tp = 4 and the peak is 16 * exp(-2) = 2.165.
  const double peak = c * std::pow(tp, alpha) * std::exp(-alpha);
  // Closed form of the integral from To to infinity, Gamma(alpha+1) / a3^(alpha+1) * C. The same
  // numbers give 2 * 8 * 1 = 16. The raw area below comes from the samples instead, so the two
  // differ when the range cuts off the tail.
  const double area =
      a3 != 0 ? std::exp(MathUtils::gammaln(alpha + 1.0)) * std::pow(1.0 / a3, alpha + 1.0) * c : 0.0;
  memo.insert(memo.end(), {kH28, "Gamma variate fit:", "f(t)=C*[(t-To)^a]*exp[-(t-To)/b]", kH28});
  memo.push_back("To [s];" + F4(to));
  memo.push_back("a ;" + F6(alpha));
  memo.push_back("b ;" + F6(beta));
  memo.push_back("C ;" + F6(c));
  memo.push_back("Gamma Peak [a.u.];" + F4(peak));
  memo.push_back("Raw Peak [a.u.];" + F4(fit.raw.peak));
  memo.push_back("Gamma AUC [a.u.];" + F4(area));
  memo.push_back("Raw AUC (within sel. range) [a.u.];" + F4(fit.raw.auc));
  // Area over height, 16 / 2.165 = 7.39 in the example; a peak that is not positive prints 0.
  memo.push_back("MTT [sec];" + F4(peak > 0 ? area / peak : 0.0));
  memo.push_back("Gamma TTP [sec];" + F4(tp));
  // Mean of the gamma curve measured from To: (2 + 1) / 0.5 = 6 in the example, later than the
  // peak at 4 because of the tail.
  memo.push_back("Gamma Normalized first moment [a.u];" + F4(Ratio(alpha + 1.0, a3)));
  memo.push_back("Gamma To [sec];" + F4(to));
  memo.push_back("Sum of squared residuals (SSE); " + G(fit.sse));
  // With two samples the divisor is 0 and Ratio prints 0.
  memo.push_back("RMS error (MSE); " + G(Ratio(fit.sse, fit.n - 2)));
  memo.push_back("Pearson's correlation coefficient; " + G(fit.pearson));
  memo.push_back("No. of Interations;" + I(fit.iterations));
  memo.push_back(kH28);
}

void DisplayIRFitResults(const CurveFitReportValues &fit, std::vector<std::string> &memo) {
  const TT1RelaxationAttrib &s = *TT1RelaxationAttrib::GetInstance();
  // The settings decide which parameter is read as R1: number 2 for multi-flip, number 3
  // otherwise. They must therefore still be the ones the fit ran with, or B would be read as a
  // rate.
  const int seq = s.fSeqType;
  double t1 = 0, r1se = 0, m0 = fit.par(1);
  if (seq == 2) {
    memo.insert(memo.end(), {"Multi-flip angle  fit:", kH34,
                             "f(alfa)=Mo*sin(alfa)*[1-exp(-R1*TR)]/[1-cos(alfa)*exp(-R1*TR)]", kH34});
    t1 = fit.par(2) > 0 ? 1.0 / fit.par(2) : 0.0;
    // A variance that rounding made negative counts as 0. A variance of 0.04 over 4 samples gives
    // an error of 0.1.
    r1se = fit.n > 0 ? std::sqrt(std::max(0.0, fit.cov(2)) / fit.n) : 0.0;
  } else {
    if (seq == 1)
      memo.insert(memo.end(), {"Saturation Recovery fit:", kH34, "f(TD)=A*[1-B*exp(-R1*TD)]", kH34});
    else if (s.bIsModulusCurve)
      memo.insert(memo.end(),
                  {"Inversion Recovery (modulus) fit:", kH34, "f(TI)=A*|1-B*exp(-R1*TI)|+ C", kH34});
    else
      memo.insert(memo.end(), {"Inversion Recovery (real) fit:", kH34, "f(TI)=A*[1-B*exp(-R1*TI)]", kH34});
    // Stays 1 without the Look-Locker correction, which leaves T1 and Mo as fitted.
    double f = 1.0;
    if (seq == 0 && s.bDoLookLockerCorrection) {
      memo.push_back("Look-Locker corrected");
      // The fitted rate is the apparent one, and T1 = (B - 1) / R1. With B = 1.9 and a rate of
      // 1.25, T1 is 0.9 / 1.25 = 0.72 s.
      f = fit.par(2) - 1.0;
    }
    // With B below 1 the corrected T1 would be negative: no T1, as for a
    // fit that failed.
    t1 = fit.par(3) > 0 && f > 0 ? f / fit.par(3) : 0.0;
    r1se = fit.n > 0 ? std::sqrt(std::max(0.0, fit.cov(3)) / fit.n) : 0.0;
    // For inversion recovery, A is divided by the same factor: A = 900 with f = 0.9 gives Mo =
    // 1000. Saturation recovery reports A itself as Mo.
    if (seq == 0)
      m0 = Ratio(fit.par(1), f);
  }
  // Taken back from T1, so the printed R1 includes the correction: 0.72 s gives 1.389 1/s. A
  // failed fit, with T1 = 0, prints 0 here too.
  const double r1 = t1 > 0 ? 1.0 / t1 : 0.0;
  // The set-up converts times to seconds, hence the factor 1000 for ms.
  memo.push_back("T1 [ms]; " + G(1000.0 * t1));
  // T1 and R1 have the same relative error: T1 = 0.8 s, R1 = 1.25 and an R1 error of 0.05 give
  // 1000 * 0.8 * 0.04 = 32 ms.
  memo.push_back("T1 SE [ms]; " + G(r1 > 0 ? 1000.0 * t1 * (r1se / r1) : 0.0));
  memo.push_back("R1 [s^-1]; " + G(r1));
  memo.push_back("R1 SE [s^-1]: " + G(r1se));
  memo.push_back("Mo [a.u]; " + G(m0));
  if (seq != 2) {
    memo.push_back("A [a.u]; " + G(fit.par(1)));
    memo.push_back("B [a.u]; " + G(fit.par(2)));
  }
  // The offset belongs to the modulus formula; when it was held, its value is the 0 that initIRFit
  // set.
  if (seq == 0 && s.bIsModulusCurve)
    memo.push_back("C [a.u.]; " + G(fit.par(4)));
  memo.push_back("Sum of squared residuals (SSE); " + G(fit.sse));
  memo.push_back("RMS error (%); " + G(fit.relError));
  memo.push_back("Pearson's correlation coefficient; " + G(fit.pearson));
  memo.push_back("P-value; " + G(PValue(fit)));
  memo.push_back("No. of iterations ;" + I(fit.iterations));
  memo.push_back(kH28);
}

void DisplayExpFitResults(const CurveFitReportValues &fit, std::vector<std::string> &memo) {
  const TT2RelaxationAttrib &s = *TT2RelaxationAttrib::GetInstance();
  // Parameter count for the criterion below; it becomes 4 for the bi-exponential model or a fitted
  // baseline.
  int k = 3;
  if (s.bBiExpFit) {
    memo.insert(memo.end(),
                {"R2/R2* Bi-exponential fit:", kH31, "S/S0=f1*exp(-R2_1*TE)+f2*exp(-R2_2*TE)", kH31});
    memo.push_back("R2 (fast) [1/s] ;" + G(fit.par(2)));
    memo.push_back("R2 (fast) SD [1/s] ;" + G(std::sqrt(std::max(0.0, fit.cov(2)))));
    memo.push_back("R2 (slow) [1/s] ;" + G(fit.par(3)));
    memo.push_back("R2 (slow) SD [1/s] ;" + G(std::sqrt(std::max(0.0, fit.cov(3)))));
    memo.push_back("Fract. vol (fast) [a.u] ;" + G(fit.par(1)));
    memo.push_back("Fract. vol (fast) SD [a.u] ;" + G(std::sqrt(std::max(0.0, fit.cov(1)))));
    memo.push_back("Fract. vol (slow) [a.u] ;" + G(1.0 - fit.par(1)));
    // The slow fraction is 1 - f1, so it has the same SD as the fast one.
    memo.push_back("Fract. vol (slow) SD [a.u] ;" + G(std::sqrt(std::max(0.0, fit.cov(1)))));
    k = 4;
  } else {
    memo.insert(memo.end(), {"R2/R2* mono-exponential fit:", kH31,
                             s.bR2BaselineCorrect ? "S=A*exp(-R2*TE) + C" : "S=A*exp(-R2*TE)", kH31});
    const double r2 = fit.par(2), sd = std::sqrt(std::max(0.0, fit.cov(2)));
    const double t2 = Ratio(1000.0, r2);
    memo.push_back("R2 [1/s] ;" + G(r2));
    memo.push_back("R2 SD [1/s] ;" + G(sd));
    memo.push_back("T2 [ms] ;" + G(t2));
    // The relative error carries over from R2 to T2: R2 = 20 with SD 2 gives T2 = 50 ms with SD 5
    // ms.
    memo.push_back("T2 SD [ms] ;" + G(Ratio(t2 * sd, r2)));
    if (s.bR2BaselineCorrect) {
      // Slot 3 holds the offset here but the slow rate in the bi-exponential model, so the branch
      // must match the fitted function.
      memo.push_back("C [a.u.] ;" + G(fit.par(3)));
      k = 4;
    }
  }
  // Small-sample term 2k(k+1)/(n-k-1): k = 3 and n = 8 give 24 / 4 = 6. When n = k + 1 the divisor
  // is 0 and the term drops out.
  const double correction = Ratio(2.0 * k * (k + 1), fit.n - k - 1);
  GoodnessLines(fit, fit.sse > 0 ? InformationCriterion(fit.n, fit.sse, 2.0 * k + correction) : 0.0, memo);
}

void DisplayDWIFitResults(const CurveFitReportValues &fit, std::vector<std::string> &memo) {
  const DWIAttrib &s = *DWIAttrib::GetInstance();
  int twoK = 4;
  // initDWIFit resets ExpModel when there are too few samples, so reading it here also picks the
  // mono-exponential report for that fallback.
  if (s.ExpModel != 0) {
    memo.insert(memo.end(), {"ADC Bi-exponential fit:", kH31, "S/S0=f1*exp(-ADC1*b)+f2*exp(-ADC2*b)", kH31});
    // The factor 1e5 matches the unit in the label: 0.00085 mm^2/s prints as 85.
    memo.push_back("ADC (fast) [x10-5 mm^2/s] ;" + G(1e5 * fit.par(2)));
    memo.push_back("ADC (fast) SD [x10-5 mm^2/s] ;" + G(1e5 * std::sqrt(std::max(0.0, fit.cov(2)))));
    memo.push_back("ADC (slow) [x10-5 mm^2/s] ;" + G(1e5 * fit.par(3)));
    memo.push_back("ADC (slow) SD [x10-5 mm^2/s] ;" + G(1e5 * std::sqrt(std::max(0.0, fit.cov(3)))));
    memo.push_back("Fract. vol (fast) [a.u] ;" + G(fit.par(1)));
    memo.push_back("Fract. vol (fast) SD [a.u] ;" + G(std::sqrt(std::max(0.0, fit.cov(1)))));
    memo.push_back("Fract. vol (slow) [a.u] ;" + G(1.0 - fit.par(1)));
    memo.push_back("Fract. vol (slow) SD [a.u] ;" + G(std::sqrt(std::max(0.0, fit.cov(1)))));
    twoK = 6;
  } else {
    memo.insert(memo.end(), {"ADC Mono-exponential fit:", kH31,
                             s.BaselineCorrect ? "S=A*exp(-ADC*b) + C" : "S=A*exp(-ADC*b)", kH31});
    memo.push_back("ADC [x10-5 mm^2/s] ;" + G(1e5 * fit.par(2)));
    memo.push_back("ADC SD [x10-5 mm^2/s] ;" + G(1e5 * std::sqrt(std::max(0.0, fit.cov(2)))));
    if (s.BaselineCorrect) {
      // The signals were divided by the first image before the fit, so C is a fraction of that
      // image.
      memo.push_back("C [a.u.] ;" + G(fit.par(3)));
      twoK = 6;
    }
  }
  // Here twoK is the whole penalty, 2 for each fitted parameter: 4 for A and ADC, 6 with a third
  // one.
  GoodnessLines(fit, InformationCriterion(fit.n, fit.chiSq, twoK), memo);
}

void DisplayKinModFitResults(const CurveFitReportValues &fit, std::vector<std::string> &memo) {
  const PermeabilityAttrib &perm = *PermeabilityAttrib::GetInstance();
  const KineticResults &k = fit.kinetic;
  const double a1 = fit.par(1), a2 = fit.par(2), a3 = fit.par(3);
  // The fitted parameters are per second, hence the 60, and a negative Ktrans is cut to 0. With a1
  // = 0.005, a2 = 0.01 and a3 = 0.1: 60 * (0.005 - 0.001) = 0.24, and kep = 0.6.
  const double ktrans = std::max(0.0, 60.0 * (a1 - a2 * a3));
  const double kep = 60.0 * a2;
  const double vp = perm.fFixVp ? perm.fFixedVp : a3;
  // The scaling factor is read when the report is made, so changing it changes rBF without a new
  // fit.
  const double rbf =
      PerfusionAttrib::GetInstance()->fTissueScalingFactor * double(k.residuePeakFlow) * 6000.0;
  // Uses residueKtrans before the factor 60 that its printed line applies.
  const double ef = k.residuePeakFlow > 0 ? k.residueKtrans / double(k.residuePeakFlow) : 0.0;
  memo.insert(memo.end(), {kH31, std::string("Kinetic Modelling fit:") + " with AIF deconvolution", kH31});
  memo.push_back("Ktrans [min^-1] ;" + F6(ktrans));
  memo.push_back("Kep [min^-1] ;" + F6(kep));
  memo.push_back((perm.fFixVp ? "Vp (fixed) [fraction] ;" : "Vp [fraction] ;") + F4(vp));
  // The factors of 60 cancel: 0.24 / 0.6 = 0.4. A kep of 0 prints 0.
  memo.push_back("Ve (EES)s [fraction] ;" + F4(Ratio(ktrans, kep)));
  memo.push_back(" ");
  memo.push_back("--- Residue function analysis ----");
  memo.push_back("rBF [mL/100g/min] ;" + F4(rbf));
  memo.push_back("Residue Ktrans [min^-1] ;" + F6(60.0 * k.residueKtrans));
  memo.push_back("Residue Kep [min^-1] ;" + F6(60.0 * k.residueKep));
  memo.push_back("Residue Ve [fraction] ;" + F4(k.residueVe));
  memo.push_back("Residue MTT [sec] ;" + F4(k.residueMTT));
  memo.push_back("Residue BV [a.u] ;" + F4(k.residueBV));
  memo.push_back("Residue EF [fraction] ;" + F4(ef));
  memo.push_back("Residue AUC [a.u] ;" + F4(k.residueAUC));
  memo.push_back("Residue Delay [sec] ;" + F4(k.residueDelay));
  memo.push_back(kH30);
  memo.push_back("Initial upslope tissue (dY/dX) ;" + F4(k.tissueWashIn));
  memo.push_back("Initial upslope AIF (dY/dX) ;" + F4(k.aifWashIn));
  // Left out when the tissue has no positive upslope, so the number of lines in this report
  // varies.
  if (k.tissueWashIn > 0)
    memo.push_back("Upslope ratio AIF/tissue ;" + F4(k.aifWashIn / double(k.tissueWashIn)));
  memo.push_back("Washout slope (dY/dX from peak) ;" + G(k.tissueWashOut));
  memo.push_back(kH46);
  // From here tissue and AIF values alternate: the tissue's come from the fitted curve's raw
  // descriptors, the AIF's from the kinetic results.
  memo.push_back("Tissue Area under curve;" + F4(fit.raw.auc));
  memo.push_back("AIF Area under curve;" + F4(k.aif.auc));
  memo.push_back("Tissue Time to peak enhancement [s];" + F4(fit.raw.timeOfPeak));
  memo.push_back("AIF Time to peak enhancement [s];" + F4(k.aif.timeOfPeak));
  memo.push_back("Tissue Peak enhancement;" + F4(fit.raw.peak));
  memo.push_back("AIF Peak enhancement;" + F4(k.aif.peak));
  memo.push_back("Tissue Contrast Arrival [s];" + F4(k.tissueArrival));
  memo.push_back("AIF Contrast Arrival [s];" + F4(k.aifArrival));
  memo.push_back("Est. AIF - tissue onset lag[scans];" + I(k.lag));
  memo.push_back("Sum of squared residuals (SSE); " + G(fit.sse));
  memo.push_back("Mean squared error (MSE); " + G(Ratio(fit.sse, fit.n - 2)));
  memo.push_back("R^2 ;" + F4(k.r2));
  memo.push_back(kH46);
}
