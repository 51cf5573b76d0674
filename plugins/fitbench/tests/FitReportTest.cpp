// The result reports: every line of each report for chosen values, the
// variants the settings pick, the zero guards, and one report of a real fit.

#include "platform/rtl/SysUtils.h"
#include "plugins/fitbench/TCurveFitReports.h"
#include "plugins/fitbench/tests/FitbenchTestSupport.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// Feeds hand-picked fit results to DisplayCurveFitResults and compares the text lines it appends
// with expected ones, so the arithmetic behind each printed number is checked without running a
// fit. Values builds the input with the fit's 1-based parameters, Report runs the formatter into a
// fresh list, and Has and HasLabel look for single lines. The report also depends on the global
// settings objects, so a test sets those before it calls Report. The last test instead runs a real
// T2 fit through TDataModDomain and captures its report from inside the sink callback.
const std::string h28(28, '-'), h30(30, '-'), h31(31, '-'), h34(34, '-'), h46(46, '-');

// Parameters and variances count from 1, as in the fit itself, so element 0 of both vectors is
// padding: Values(dmT2, {1000, 20}) gives a[1] = 1000 and a[2] = 20. Variances left out become 0,
// and the resize keeps covDiag exactly as long as a, so an index valid for one is valid for the
// other.
CurveFitReportValues Values(DataModel model, std::vector<double> a, std::vector<double> cov = {}) {
  CurveFitReportValues v;
  v.model = model;
  v.a = {0.0};
  v.a.insert(v.a.end(), a.begin(), a.end());
  v.covDiag = {0.0};
  v.covDiag.insert(v.covDiag.end(), cov.begin(), cov.end());
  v.covDiag.resize(v.a.size(), 0.0);
  return v;
}

std::vector<std::string> Report(const CurveFitReportValues &v) {
  std::vector<std::string> memo;
  DisplayCurveFitResults(v, memo);
  return memo;
}

// Matches a whole line exactly, so label, separator, spacing and number formatting all count.
bool Has(const std::vector<std::string> &memo, const std::string &line) {
  return std::find(memo.begin(), memo.end(), line) != memo.end();
}

// Matches the start of a line, whatever value follows. Calling rfind with position 0 tests only
// the beginning of the string, so a label further along in a line doesn't count.
bool HasLabel(const std::vector<std::string> &memo, const std::string &label) {
  return std::any_of(memo.begin(), memo.end(), [&](const std::string &l) { return l.rfind(label, 0) == 0; });
}

// The settings lambdas of the table test get a plain FitReportTest &, and a test body, being a
// derived class, may not use protected members through a reference to its base. The
// using-declarations make the three accessors those lambdas could need public; the test bodies
// call t2() and dwi() on themselves and need no such help.
class FitReportTest : public FitbenchTest {
public:
  using FitbenchTest::perf;
  using FitbenchTest::perm;
  using FitbenchTest::t1;
};

} // namespace

TEST_F(FitReportTest, EachReportLineByLine) {
  struct Case {
    const char *name;
    // Runs after the settings objects have gone back to their defaults, so it sets only what its
    // report needs changed.
    std::function<void(FitReportTest &)> settings;
    CurveFitReportValues values;
    std::vector<std::string> lines;
  };
  CurveFitReportValues linear = Values(dmLinear, {});
  // Filled by position: intercept, slope, their standard errors, r, z, t, the slope's probability,
  // chi² and Q. Three are not printed as they stand: r 0.9 appears as r² 0.8100, the probability
  // 0.25 as 1 - 0.25 = 0.7500, and Q 0.75 as 1 - 0.75 = 0.2500.
  linear.linear = {1.0f, 2.0f, 0.05f, 0.1f, 0.9f, 1.5f, 3.0f, 0.25f, 4.0f, 0.75f};

  // Γ(4) = 6 (scipy.special.gamma), so the area is 6 · 1.5^4 · 2.
  CurveFitReportValues gamma = Values(dmGammaVariate, {1.0, 3.0, 2.0 / 3.0, 2.0});
  // The raw peak and area differ from the fitted 9.0737 and 60.75, so a report that swapped raw
  // and fitted values would fail.
  gamma.raw.peak = 9.5f;
  gamma.raw.auc = 58.0f;
  gamma.sse = 0.5;
  // With n 12 the expected mean squared error is 0.5/(12 - 2) = 0.05; the kinetic case follows the
  // same rule with 8/(42 - 2) = 0.2.
  gamma.n = 12;
  gamma.pearson = 0.99;
  gamma.iterations = 7;
  // The third parameter is 1/b, so b = 1.5. The curve C·t^a·exp(-t/b) peaks at t = a·b = 3/(2/3) =
  // 4.5, where the exponent is exactly -a, hence exp(-3). The reported time to peak is this 4.5,
  // counted from To and not from time zero. The first moment is b·(a + 1) = 1.5·4 = 6.
  const double tp = 3.0 / (2.0 / 3.0), peak = 2.0 * std::pow(tp, 3.0) * std::exp(-3.0);
  const double area = 6.0 * std::pow(1.5, 4.0) * 2.0;
  // The table below holds these two results as literals, so the hand formulas are checked against
  // them first. MTT is area over peak: 60.75/9.0737 = 6.6952.
  ASSERT_EQ(plat::FloatToStrF(peak, 6, 4), "9.0737");
  ASSERT_EQ(plat::FloatToStrF(area / peak, 6, 4), "6.6952");

  // Look-Locker: T1 = (B - 1)/R1* = 1 s, M0 = A/(B - 1) = A.
  CurveFitReportValues ir = Values(dmT1InversionRecovery, {500.0, 2.0, 1.0, 3.0}, {0, 0, 0.04, 0});
  // The variance 0.04 belongs to a[3], the apparent rate, and gives an SD of 0.2. The expected
  // standard error is that over √n, 0.2/√4 = 0.1, which is 100 ms on the T1 line. The T2 and DWI
  // reports print the plain SD instead.
  ir.n = 4;
  ir.sse = 2.5;
  ir.relError = 1.25;
  ir.pearson = 0.998;
  // The P-value line shows 1 - q, here 0.8; the T2 case with q 1 therefore prints 0.
  ir.q = 0.2;
  ir.iterations = 12;

  // AICc = n ln(SSE) + 2k + 2k(k + 1)/(n - k - 1) with n 10, k 3.
  CurveFitReportValues t2 = Values(dmT2, {1000.0, 20.0}, {0, 4.0});
  // The variance 4 gives an R2 SD of 2. T2 is 1000/20 = 50 ms, and its SD keeps the same relative
  // error: 50·2/20 = 5 ms.
  t2.n = 10;
  t2.sse = 3.0;
  t2.relError = 1.5;
  t2.pearson = 0.999;
  t2.q = 1.0;
  t2.iterations = 9;
  // Here k is the two fitted parameters plus one. The DWI criterion below counts the fitted
  // parameters alone.
  const double aicc = 10 * std::log(3.0) + 6 + 24.0 / 6;

  // n ln(chi²) + 2k with n 6 and no offset (2k = 4).
  CurveFitReportValues dwi = Values(dmDWI, {900.0, 0.0008}, {0, 1e-10});
  dwi.n = 6;
  // chi² and SSE differ on purpose: the DWI criterion uses chi², 6·ln 2 + 4 = 8.15888, while the
  // SSE line prints 1. ADC values are scaled by 10^5, so 0.0008 prints as 80 and the SD √1e-10 as
  // 1.
  dwi.chiSq = 2.0;
  dwi.sse = 1.0;
  dwi.relError = 0.5;
  dwi.pearson = 0.9;
  dwi.q = 0.4;
  dwi.iterations = 5;

  // Rates go in per second and come out per minute. Ktrans is (a1 - a2·a3)·60 = (0.01 -
  // 0.005·0.1)·60 = 0.57, Kep is 0.005·60 = 0.3, and Ve is their ratio, 1.9.
  CurveFitReportValues kin = Values(dmKinetic, {0.01, 0.005, 0.1});
  kin.n = 42;
  kin.sse = 8.0;
  kin.raw = {3.5f, 20, 40.0f, 120.0f};
  KineticResults &k = kin.kinetic;
  // The residue flow becomes rBF as 0.01·60·100 times the tissue scaling factor 0.5, which is 30.
  // The extraction fraction is residue Ktrans over flow, 0.004/0.01 = 0.4.
  k.residuePeakFlow = 0.01f;
  k.residueKtrans = 0.004f;
  k.residueKep = 0.002f;
  k.residueVe = 0.3f;
  k.residueMTT = 12.5f;
  k.residueBV = 0.05f;
  k.residueAUC = 0.6f;
  k.residueDelay = 2.0f;
  // The slope ratio divides the AIF by the tissue, 5/2 = 2.5, so the tissue slope is the
  // denominator.
  k.tissueWashIn = 2.0f;
  k.aifWashIn = 5.0f;
  k.tissueWashOut = -0.125f;
  k.aif = {9.0f, 10, 20.0f, 300.0f};
  k.tissueArrival = 15.0f;
  k.aifArrival = 12.0f;
  k.lag = 2;
  k.r2 = 0.95f;

  const Case cases[] = {
      {"linear",
       [](FitReportTest &) {},
       linear,
       {h28, "Linear fit: Y= a + bX]", h28, "Slope (b) (dY/dx) ;2.0000", "Std error in b; 0.1000",
        "Intercept (a) ; 1.0000", "Std error in a; 0.0500", "Coefficient of correlation, r^2; 0.8100",
        "Fisher's z-score; 1.5000", "Student's t-test; 3.0000", "Prob of |slope| >0; 0.7500", "Chi^2; 4.0000",
        "Goodness-of-fit (1-Q); 0.2500", h28}},
      {"gamma",
       [](FitReportTest &) {},
       gamma,
       {h28,
        "Gamma variate fit:",
        "f(t)=C*[(t-To)^a]*exp[-(t-To)/b]",
        h28,
        "To [s];1.0000",
        "a ;3.000000",
        "b ;1.500000",
        "C ;2.000000",
        "Gamma Peak [a.u.];9.0737",
        "Raw Peak [a.u.];9.5000",
        "Gamma AUC [a.u.];" + plat::FloatToStrF(area, 6, 4),
        "Raw AUC (within sel. range) [a.u.];58.0000",
        "MTT [sec];6.6952",
        "Gamma TTP [sec];4.5000",
        "Gamma Normalized first moment [a.u];6.0000",
        "Gamma To [sec];1.0000",
        "Sum of squared residuals (SSE); 0.5",
        "RMS error (MSE); 0.05",
        "Pearson's correlation coefficient; 0.99",
        "No. of Interations;7",
        h28}},
      {"Look-Locker inversion recovery",
       [](FitReportTest &f) { f.t1().bDoLookLockerCorrection = true; },
       ir,
       {"Inversion Recovery (modulus) fit:", h34, "f(TI)=A*|1-B*exp(-R1*TI)|+ C", h34,
        "Look-Locker corrected", "T1 [ms]; 1000", "T1 SE [ms]; 100", "R1 [s^-1]; 1", "R1 SE [s^-1]: 0.1",
        "Mo [a.u]; 500", "A [a.u]; 500", "B [a.u]; 2", "C [a.u.]; 3", "Sum of squared residuals (SSE); 2.5",
        "RMS error (%); 1.25", "Pearson's correlation coefficient; 0.998", "P-value; 0.8",
        "No. of iterations ;12", h28}},
      {"T2 mono-exponential",
       [](FitReportTest &) {},
       t2,
       {"R2/R2* mono-exponential fit:", h31, "S=A*exp(-R2*TE)", h31, "R2 [1/s] ;20", "R2 SD [1/s] ;2",
        "T2 [ms] ;50", "T2 SD [ms] ;5", "Sum of squared residuals (SSE); 3", "RMS error (%); 1.5",
        "Pearson's correlation coefficient; 0.999",
        "Akaike Information Criterion (AICc); " +
            plat::FloatToStrF(aicc, plat::TFloatFormat::ffGeneral, 6, 0),
        "P-value; 0", "# of iterations; 9", h28}},
      {"DWI mono-exponential",
       [](FitReportTest &) {},
       dwi,
       {"ADC Mono-exponential fit:", h31, "S=A*exp(-ADC*b)", h31, "ADC [x10-5 mm^2/s] ;80",
        "ADC SD [x10-5 mm^2/s] ;1", "Sum of squared residuals (SSE); 1", "RMS error (%); 0.5",
        "Pearson's correlation coefficient; 0.9", "Akaike Information Criterion (AICc); 8.15888",
        "P-value; 0.6", "# of iterations; 5", h28}},
      {"kinetic",
       [](FitReportTest &f) {
         f.perm().fFixVp = true;
         // Differs from the fitted a3 of 0.1, which shows that the Vp line prints the setting
         // while Ktrans is worked out from a3.
         f.perm().fFixedVp = 0.25f;
         f.perf().fTissueScalingFactor = 0.5f;
       },
       kin,
       {h31,
        "Kinetic Modelling fit: with AIF deconvolution",
        h31,
        "Ktrans [min^-1] ;0.570000",
        "Kep [min^-1] ;0.300000",
        "Vp (fixed) [fraction] ;0.2500",
        "Ve (EES)s [fraction] ;1.9000",
        " ",
        "--- Residue function analysis ----",
        "rBF [mL/100g/min] ;30.0000",
        "Residue Ktrans [min^-1] ;0.240000",
        "Residue Kep [min^-1] ;0.120000",
        "Residue Ve [fraction] ;0.3000",
        "Residue MTT [sec] ;12.5000",
        "Residue BV [a.u] ;0.0500",
        "Residue EF [fraction] ;0.4000",
        "Residue AUC [a.u] ;0.6000",
        "Residue Delay [sec] ;2.0000",
        h30,
        "Initial upslope tissue (dY/dX) ;2.0000",
        "Initial upslope AIF (dY/dX) ;5.0000",
        "Upslope ratio AIF/tissue ;2.5000",
        "Washout slope (dY/dX from peak) ;-0.125",
        h46,
        "Tissue Area under curve;120.0000",
        "AIF Area under curve;300.0000",
        "Tissue Time to peak enhancement [s];40.0000",
        "AIF Time to peak enhancement [s];20.0000",
        "Tissue Peak enhancement;3.5000",
        "AIF Peak enhancement;9.0000",
        "Tissue Contrast Arrival [s];15.0000",
        "AIF Contrast Arrival [s];12.0000",
        "Est. AIF - tissue onset lag[scans];2",
        "Sum of squared residuals (SSE); 8",
        "Mean squared error (MSE); 0.2",
        "R^2 ;0.9500",
        h46}},
  };
  for (const Case &c : cases) {
    SetUp();
    c.settings(*this);
    // Compares the whole list, so an extra, missing or reordered line fails as well as a wrong
    // number.
    EXPECT_EQ(Report(c.values), c.lines) << c.name;
  }
}

TEST_F(FitReportTest, T1TitlesAndTheirParameterLines) {
  struct Case {
    int seq;
    bool modulus;
    DataModel model;
    std::vector<std::string> title;
    // Whether the report has the A and B lines, and whether it has the C line. Only the modulus
    // form of inversion recovery prints C, although each case passes a fourth parameter of 7.
    bool ab, c;
  } cases[] = {
      {2,
       true,
       dmT1MultiFlip,
       {"Multi-flip angle  fit:", h34, "f(alfa)=Mo*sin(alfa)*[1-exp(-R1*TR)]/[1-cos(alfa)*exp(-R1*TR)]", h34},
       false,
       false},
      {1,
       true,
       dmT1InversionRecovery,
       {"Saturation Recovery fit:", h34, "f(TD)=A*[1-B*exp(-R1*TD)]", h34},
       true,
       false},
      {0,
       true,
       dmT1InversionRecovery,
       {"Inversion Recovery (modulus) fit:", h34, "f(TI)=A*|1-B*exp(-R1*TI)|+ C", h34},
       true,
       true},
      {0,
       false,
       dmT1InversionRecovery,
       {"Inversion Recovery (real) fit:", h34, "f(TI)=A*[1-B*exp(-R1*TI)]", h34},
       true,
       false},
  };
  for (const Case &c : cases) {
    t1().fSeqType = c.seq;
    t1().bIsModulusCurve = c.modulus;
    // Look-Locker applies to inversion recovery only.
    t1().bDoLookLockerCorrection = true;
    // Multi-flip: T1 = 1/a2; the others 1/a3.
    const auto memo = Report(Values(c.model, {400.0, 0.5, 0.5, 7.0}, {0, 0.09, 0.09, 0}));
    // Stops the test before the iterator arithmetic below could run past the end of a short
    // report.
    ASSERT_GE(memo.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(memo.begin(), memo.begin() + 4), c.title) << c.seq;
    EXPECT_EQ(Has(memo, "Look-Locker corrected"), c.seq == 0) << c.seq;
    EXPECT_EQ(HasLabel(memo, "A [a.u]; "), c.ab) << c.seq;
    EXPECT_EQ(HasLabel(memo, "B [a.u]; "), c.ab) << c.seq;
    EXPECT_EQ(HasLabel(memo, "C [a.u.]; "), c.c) << c.seq;
    // With Look-Locker and B = 0.5, (B - 1)/R1* would be -1 s: no T1 and no rate.
    EXPECT_TRUE(Has(memo, c.seq == 0 ? "T1 [ms]; 0" : "T1 [ms]; 2000")) << c.seq;
    EXPECT_TRUE(Has(memo, c.seq == 0 ? "R1 [s^-1]; 0" : "R1 [s^-1]; 0.5")) << c.seq;
    EXPECT_EQ(memo.back(), h28);
  }
}

TEST_F(FitReportTest, BiExponentialReportsAndCriterionTerms) {
  t2().bBiExpFit = true;
  // The parameters are the fast fraction, the fast rate, the slow rate and the offset. The slow
  // fraction isn't fitted: it prints as 1 - 0.3 = 0.7 and shares the fast fraction's SD, √0.0004 =
  // 0.02.
  CurveFitReportValues bi = Values(dmT2, {0.3, 40.0, 5.0, 0.0}, {0.0004, 9.0, 0.25, 0});
  bi.n = 10;
  bi.sse = 2.0;
  auto memo = Report(bi);
  const std::vector<std::string> head = {"R2/R2* Bi-exponential fit:",
                                         h31,
                                         "S/S0=f1*exp(-R2_1*TE)+f2*exp(-R2_2*TE)",
                                         h31,
                                         "R2 (fast) [1/s] ;40",
                                         "R2 (fast) SD [1/s] ;3",
                                         "R2 (slow) [1/s] ;5",
                                         "R2 (slow) SD [1/s] ;0.5",
                                         "Fract. vol (fast) [a.u] ;0.3",
                                         "Fract. vol (fast) SD [a.u] ;0.02",
                                         "Fract. vol (slow) [a.u] ;0.7",
                                         "Fract. vol (slow) SD [a.u] ;0.02"};
  EXPECT_EQ(std::vector<std::string>(memo.begin(), memo.begin() + 12), head);
  // k = 4: 10 ln 2 + 8 + 40/5.
  EXPECT_TRUE(Has(memo, "Akaike Information Criterion (AICc); " +
                            plat::FloatToStrF(10 * std::log(2.0) + 16, plat::TFloatFormat::ffGeneral, 6, 0)));

  dwi().ExpModel = 1;
  // The SDs are √4e-8 = 0.0002 and √1e-8 = 0.0001, printed as 20 and 10 after the scaling by 10^5.
  CurveFitReportValues dbi = Values(dmDWI, {0.4, 0.002, 0.0005, 0}, {0.0001, 4e-8, 1e-8, 0});
  dbi.n = 8;
  dbi.chiSq = 3.0;
  memo = Report(dbi);
  EXPECT_EQ(memo[0], "ADC Bi-exponential fit:");
  EXPECT_EQ(memo[2], "S/S0=f1*exp(-ADC1*b)+f2*exp(-ADC2*b)");
  EXPECT_EQ(memo[4], "ADC (fast) [x10-5 mm^2/s] ;200");
  EXPECT_EQ(memo[5], "ADC (fast) SD [x10-5 mm^2/s] ;20");
  EXPECT_EQ(memo[6], "ADC (slow) [x10-5 mm^2/s] ;50");
  EXPECT_EQ(memo[7], "ADC (slow) SD [x10-5 mm^2/s] ;10");
  // Index 10 follows four heading lines, four ADC lines and the two lines of the fast fraction;
  // the value is 1 - 0.4.
  EXPECT_EQ(memo[10], "Fract. vol (slow) [a.u] ;0.6");
  EXPECT_TRUE(Has(memo, "Akaike Information Criterion (AICc); " +
                            plat::FloatToStrF(8 * std::log(3.0) + 6, plat::TFloatFormat::ffGeneral, 6, 0)));

  // Mono-exponential with the fitted offset: k 4 (T2) and 2k 6 (DWI).
  t2().bBiExpFit = false;
  // With the baseline on, the third parameter is the offset C. It raises k from 3 to 4, so the
  // terms after 10·ln 3 are 8 + 40/5 = 16.
  t2().bR2BaselineCorrect = true;
  CurveFitReportValues mono = Values(dmT2, {1000.0, 25.0, 12.0}, {0, 1.0, 0});
  mono.n = 10;
  mono.sse = 3.0;
  memo = Report(mono);
  EXPECT_EQ(memo[2], "S=A*exp(-R2*TE) + C");
  EXPECT_TRUE(Has(memo, "T2 [ms] ;40"));
  EXPECT_TRUE(Has(memo, "C [a.u.] ;12"));
  EXPECT_TRUE(Has(memo, "Akaike Information Criterion (AICc); " +
                            plat::FloatToStrF(10 * std::log(3.0) + 16, plat::TFloatFormat::ffGeneral, 6, 0)));
  dwi().ExpModel = 0;
  dwi().BaselineCorrect = true;
  CurveFitReportValues dmono = Values(dmDWI, {900.0, 0.001, 15.0}, {0, 0, 0});
  dmono.n = 6;
  dmono.chiSq = 2.0;
  memo = Report(dmono);
  EXPECT_EQ(memo[2], "S=A*exp(-ADC*b) + C");
  EXPECT_TRUE(Has(memo, "C [a.u.] ;15"));
  EXPECT_TRUE(Has(memo, "Akaike Information Criterion (AICc); " +
                            plat::FloatToStrF(6 * std::log(2.0) + 6, plat::TFloatFormat::ffGeneral, 6, 0)));
}

TEST_F(FitReportTest, ZeroDenominatorsPrintZero) {
  // Gamma variate with a3 0: b, TTP, first moment (and so area and MTT) 0.
  auto memo = Report(Values(dmGammaVariate, {1.0, 3.0, 0.0, 2.0}));
  for (const char *line :
       {"b ;0.000000", "Gamma TTP [sec];0.0000", "Gamma Normalized first moment [a.u];0.0000",
        "Gamma AUC [a.u.];0.0000", "MTT [sec];0.0000"})
    EXPECT_TRUE(Has(memo, line)) << line;

  // T2 with R2 0, SSE 0 and n - k - 1 = 0.
  CurveFitReportValues t2 = Values(dmT2, {1000.0, 0.0}, {0, 1.0});
  // With k 3 the correction term would divide by 4 - 3 - 1 = 0. SSE is still 0 here, so there is
  // no logarithm to take either and the whole criterion prints as 0.
  t2.n = 4;
  memo = Report(t2);
  for (const char *line : {"T2 [ms] ;0", "T2 SD [ms] ;0", "Akaike Information Criterion (AICc); 0"})
    EXPECT_TRUE(Has(memo, line)) << line;
  // With a usable SSE only the correction term drops out, leaving 4·ln 3 + 2·3.
  t2.sse = 3.0;
  memo = Report(t2);
  EXPECT_TRUE(Has(memo, "Akaike Information Criterion (AICc); " +
                            plat::FloatToStrF(4 * std::log(3.0) + 6, plat::TFloatFormat::ffGeneral, 6, 0)));

  // DWI with chi² 0; kinetic with a zero tissue slope, kep 0 and no flow.
  CurveFitReportValues dwi = Values(dmDWI, {900.0, 0.001});
  memo = Report(dwi);
  EXPECT_TRUE(Has(memo, "Akaike Information Criterion (AICc); 0"));
  CurveFitReportValues kin = Values(dmKinetic, {0.01, 0.0, 0.1});
  // Only the tissue slope is zero now. The ratio line is then left out altogether, whereas the
  // other guarded values below still print, as 0.
  kin.kinetic.aifWashIn = 3.0f;
  memo = Report(kin);
  EXPECT_FALSE(HasLabel(memo, "Upslope ratio AIF/tissue ;"));
  for (const char *line : {"Vp [fraction] ;0.1000", "Ve (EES)s [fraction] ;0.0000",
                           "Residue EF [fraction] ;0.0000", "Ktrans [min^-1] ;0.600000"})
    EXPECT_TRUE(Has(memo, line)) << line;
  // Ktrans is never negative.
  memo = Report(Values(dmKinetic, {0.01, 0.5, 0.1}));
  // (0.01 - 0.5·0.1)·60 would be -2.4, which is printed as 0.
  EXPECT_TRUE(Has(memo, "Ktrans [min^-1] ;0.000000"));
}

TEST_F(FitReportTest, ValuesOverSixDigitsAndTheFitsOwnReport) {
  CurveFitReportValues t2 = Values(dmT2, {1000.0, 0.000123456789}, {0, 0});
  auto memo = Report(t2);
  EXPECT_TRUE(Has(memo, "R2 [1/s] ;0.000123457"));
  // 1000/0.000123456789 is about 8,100,000, more than six digits, so the line switches to an
  // exponent. The general format used here writes E6; the gamma report's four-decimal format
  // writes E+06 below.
  EXPECT_TRUE(Has(memo, "T2 [ms] ;8.1E6")) << memo[6];
  CurveFitReportValues gamma = Values(dmGammaVariate, {1234567.0, 3.0, 2.0 / 3.0, 2.0});
  memo = Report(gamma);
  EXPECT_EQ(memo[4], "To [s];1.23457E+06");

  // A T2 fit through the domain: T2 = 1000/a2 of the unit, and the line
  // count of the report below an earlier one.
  struct Reports : DataModReportSink {
    // Takes the parameter and the report while the fit hands its unit over, so nothing has to keep
    // the unit afterwards.
    void fitReport(TDataModDomain &, TCurveFitUnit &unit) override {
      a2 = unit.a()[2];
      DisplayCurveFitResults(unit, memo);
    }
    double a2 = 0;
    // Starts with one line, to show that a report is added below what is there and doesn't clear
    // it.
    std::vector<std::string> memo{"earlier"};
  } reports;
  // Takes the place of the fixture's counting sink for this one fit. The local object must be
  // unhooked before it goes out of scope, so the previous sink returns right after doDataMod.
  DataModReportSink *previous = setDataModReportSink(&reports);
  TDataModDomain domain;
  std::vector<float> x, y;
  for (int i = 1; i <= 16; ++i) {
    x.push_back(10.0f * i); // ms
    // The times are in ms but the rate is per second: 10·i ms is 0.01·i s, so the true R2 is 25
    // and T2 is 40 ms.
    y.push_back(800.0f * std::exp(-25.0f * 0.01f * i));
  }
  Load(domain, dmT2, x, y);
  domain.setXaxisScale(xsEchoTime);
  domain.doDataMod();
  setDataModReportSink(previous);
  // One earlier line plus the 15 of a mono-exponential T2 report; checked first because fixed
  // indices are read below.
  ASSERT_EQ(reports.memo.size(), 16u);
  EXPECT_EQ(reports.memo[0], "earlier");
  EXPECT_EQ(reports.memo[1], "R2/R2* mono-exponential fit:");
  EXPECT_NEAR(reports.a2, 25.0, 1e-2);
  // The T2 line is index 6 of the report, moved down one by the earlier line. The expected text
  // comes from the captured a2, not from 25, so a tiny fitting error can't change the digits
  // compared.
  EXPECT_EQ(reports.memo[7],
            "T2 [ms] ;" + plat::FloatToStrF(1000.0 / reports.a2, plat::TFloatFormat::ffGeneral, 6, 0));
}
