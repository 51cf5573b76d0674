/*
 * Compares TMath's special functions, distributions, quantiles, line shapes and cylinder functions
 * with fixed reference numbers, closed forms and each other. ExpectRel handles values that span
 * many orders of magnitude, while absolute tolerances serve functions that pass through zero.
 * Tests of bad arguments hold an ErrorState and a RecordingHandler and compare the recorded
 * reports with strings built by Msg, next to the returned fallback value. In the Vavilov tests
 * VavilovSet must run first, since it fills the arrays and the kind that VavilovDenEval reads.
 */
#include "matrixkit/TMathFunctions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "TestSupport.h"

// Reference values were computed independently in high precision (series,
// quadrature of integral representations, root finding); they are kept here
// as plain numbers.

namespace {

constexpr double kPi = 3.14159265358979323846;

// The error is divided by the expected size: 24 with a tolerance of 1e-9 may be off by 2.4e-8. An
// expected 0 has no relative error, so the scale falls back to 1 and the tolerance becomes
// absolute. A NaN result fails, because the comparison with it is false.
void ExpectRel(double expected, double actual, double tol, const std::string &what) {
  const double scale = std::fabs(expected) > 0 ? std::fabs(expected) : 1.0;
  EXPECT_LE(std::fabs(actual - expected) / scale, tol)
      << what << ": expected " << expected << " got " << actual;
}

// Gives for example "2000|0|TMath::BetaDist|text". The abort flag is fixed at 0, so it fits only
// reports below the abort threshold.
std::string Msg(int level, const char *location, const char *text) {
  return std::to_string(level) + "|0|" + location + "|" + text;
}

// ---- special functions

TEST(TMathSpecialTest, GammaBetaAndTheirIncompleteForms) {
  struct Case {
    double x, value;
  };
  // Half-integers are multiples of sqrt(pi), starting with Gamma(0.5) = 1.7725, and whole numbers
  // give factorials: Gamma(5) = 4! = 24.
  const Case gammas[] = {{0.5, 1.772453850905516},   {1.5, 0.88622692545275801},
                         {2.5, 1.329340388179137},   {5.0, 24.0},
                         {10.5, 1133278.3889487856}, {25.0, 6.2044840173323944e+23}};
  for (const Case &c : gammas)
    ExpectRel(c.value, TMath::Gamma(c.x), 1e-9, "Gamma(" + std::to_string(c.x) + ")");
  EXPECT_NEAR(std::log(24.0), TMath::LnGamma(5), 1e-10);
  // The Lanczos form is taken as 0 for arguments at or below 0.
  EXPECT_EQ(0.0, TMath::Gamma(0));
  EXPECT_EQ(0.0, TMath::Gamma(-1.5));
  EXPECT_EQ(0.0, TMath::LnGamma(-1));

  // Here p is the lower regularized form P(a, x), which rises from 0 to 1 with x; P(1, 1.5) = 1 -
  // e^-1.5 = 0.7769.
  struct Inc {
    double a, x, p;
  };
  // The pairs lie on both sides of the switch at a + 1: for a = 3 that is 4, with x = 2 below and
  // x = 6 above it.
  const Inc incs[] = {{0.5, 0.2, 0.47291074313446193}, {1, 1.5, 0.77686983985157017},
                      {1, 2.5, 0.9179150013761012},    {3, 2, 0.32332358381693654},
                      {3, 6, 0.93803119558334104},     {10, 12, 0.75760783832948765}};
  for (const Inc &c : incs)
    ExpectRel(c.p, TMath::Gamma(c.a, c.x), 1e-9,
              "P(" + std::to_string(c.a) + ", " + std::to_string(c.x) + ")");
  // Both halves agree with 1 - e^-x on either side of the switch point a + 1 = 2.
  for (double x : {0.5, 1.999, 2.0, 2.001, 7.0}) {
    EXPECT_NEAR(1 - std::exp(-x), TMath::Gamma(1, x), 1e-12) << x;
    // The two halves are also called directly on the side where Gamma would pick the other one.
    // Both must still converge there, the continued fraction to a looser tolerance.
    EXPECT_NEAR(1 - std::exp(-x), TMath::GamSer(1, x), 1e-12) << x;
    EXPECT_NEAR(1 - std::exp(-x), TMath::GamCf(1, x), 1e-9) << x;
  }
  // A zero or negative a or x gives 0 in the combined function and in both halves.
  EXPECT_EQ(0.0, TMath::Gamma(2, 0));
  EXPECT_EQ(0.0, TMath::Gamma(0, 2));
  EXPECT_EQ(0.0, TMath::GamSer(-1, 2));
  EXPECT_EQ(0.0, TMath::GamCf(2, -1));

  // B(3, 3) = 2! 2! / 5! = 4/120 = 1/30.
  EXPECT_NEAR(1.0 / 30, TMath::Beta(3, 3), 1e-12);
  struct BetaCase {
    double x, a, b, value;
  };
  // Some values have closed forms: for a = 2, b = 3 the integral is 6x^2 - 8x^3 + 3x^4, which at
  // 0.2 is 0.24 - 0.064 + 0.0048 = 0.1808, and for a = 1, b = 30 it is 1 - 0.95^30 = 0.7854.
  const BetaCase betas[] = {{0.2, 2, 3, 0.1808},
                            {0.7, 2, 3, 0.9163},
                            {0.5, 0.5, 0.5, 0.5},
                            {0.9, 10, 2, 0.6973568802},
                            {0.05, 1, 30, 0.78536123605706245}};
  for (const BetaCase &c : betas)
    ExpectRel(c.value, TMath::BetaIncomplete(c.x, c.a, c.b), 1e-9, "I_x(" + std::to_string(c.x) + ")");
  EXPECT_NEAR(0.5, TMath::BetaIncomplete(0.5, 2, 2), 1e-12);
  // The ends of the range are valid arguments and give exactly 0 and 1; a report starts only
  // beyond them.
  EXPECT_EQ(0.0, TMath::BetaIncomplete(0, 2, 3));
  EXPECT_EQ(1.0, TMath::BetaIncomplete(1, 2, 3));
}

TEST(TMathSpecialTest, BetaReportsItsFailures) {
  mktest::ErrorState state;
  mktest::RecordingHandler rec;
  // An x outside the range returns 0 and leaves one report per call, at level Error.
  EXPECT_EQ(0.0, TMath::BetaIncomplete(1.5, 2, 2));
  EXPECT_EQ(0.0, TMath::BetaIncomplete(-0.1, 2, 2));
  ASSERT_EQ(2u, rec.Messages().size());
  EXPECT_EQ(Msg(2000, "TMath::BetaIncomplete", "X must between 0 and 1"), rec.Messages()[0]);

  // A huge a and b exhaust the 500 rounds: reported at level Info, the current h still returned.
  rec.Clear();
  const double h = TMath::BetaCf(0.5, 1e7, 1e7);
  ASSERT_EQ(1u, rec.Messages().size());
  const std::string m = rec.Last();
  // Only the text up to "h=" is pinned, because the digits of the unconverged h are not fixed; the
  // round limit after it is looked up separately.
  EXPECT_EQ(0u, m.find("0|0|TMath::BetaCf|a or b too big, or itmax too small, a=1e+07, b=1e+07, x=0.5, h="))
      << m;
  EXPECT_NE(std::string::npos, m.find(", itmax=500")) << m;
  EXPECT_TRUE(std::isfinite(h));
}

TEST(TMathSpecialTest, ErrorFunctionAndItsInverse) {
  // Zero is answered exactly, although the fit itself would be off by 3e-8 there. The function
  // therefore has a tiny step at 0, visible in the check at 1e-10 below.
  EXPECT_EQ(0.0, TMath::Erf(0));
  EXPECT_EQ(1.0, TMath::Erfc(0));
  struct Case {
    double x, erfc;
  };
  const Case cases[] = {{0.1, 0.8875370839817151},
                        {0.5, 0.47950012218695346},
                        {1.0, 0.15729920705028513},
                        {2.0, 0.0046777349810472658},
                        {3.5, 7.4309837234141275e-7}};
  for (const Case &c : cases) {
    // Erfc keeps its relative accuracy into the tail, where the value at 3.5 is just 7.4e-7. Erf
    // is 1 minus that, so an absolute tolerance suits it.
    ExpectRel(c.erfc, TMath::Erfc(c.x), 1.2e-7, "Erfc");
    EXPECT_NEAR(2 - c.erfc, TMath::Erfc(-c.x), 2e-7);
    EXPECT_NEAR(1 - c.erfc, TMath::Erf(c.x), 1.2e-7);
    // Much tighter than the accuracy of the fit: the negative side must mirror the positive one,
    // error included.
    EXPECT_NEAR(-TMath::Erf(c.x), TMath::Erf(-c.x), 1e-15);
  }
  // The shared fit is accurate to about 1e-7 in absolute terms near 0: its
  // coefficients sum to 3e-8, so erfc(0+) is 1 + 3e-8 and erf starts at -3e-8.
  EXPECT_NEAR(-2.99e-8, TMath::Erf(1e-10), 0.01e-8);

  // A round trip through the same fit, so the error of the fit cancels and the result is closer
  // than the fit alone would allow.
  EXPECT_NEAR(0.5, TMath::ErfInverse(TMath::Erf(0.5)), 1e-7);
  EXPECT_NEAR(-1.2, TMath::ErfInverse(TMath::Erf(-1.2)), 1e-7);
  // Arguments at or beyond 1 in size return 0, not an infinity, so a caller cannot tell them from
  // an argument of 0.
  EXPECT_EQ(0.0, TMath::ErfInverse(1));
  EXPECT_EQ(0.0, TMath::ErfInverse(-1.2));
  // For an argument this small the leading term y sqrt(pi)/2 is returned: 0.8862e-15.
  EXPECT_DOUBLE_EQ(8.862269254527579e-16, TMath::ErfInverse(1e-15));
  // Built on the same fit, so a tiny argument lands on the fit's offset.
  EXPECT_NEAR(2.67e-8, TMath::ErfInverse(1e-10), 0.01e-8);
  // Undoing the offset of 3e-8 takes (1e-10 + 3e-8) times 0.886, about 2.67e-8, and the sign
  // follows the argument.
  EXPECT_NEAR(-2.67e-8, TMath::ErfInverse(-1e-10), 0.01e-8);
}

TEST(TMathSpecialTest, Dilogarithm) {
  // The ends have closed forms, pi^2/6 at 1 and -pi^2/12 at -1, and are compared exactly, so they
  // must not pass through the series.
  EXPECT_EQ(1.6449340668482264, TMath::DiLog(1));
  EXPECT_EQ(-0.8224670334241132, TMath::DiLog(-1));
  EXPECT_NEAR(0.0, TMath::DiLog(0), 1e-16);
  EXPECT_NEAR(kPi * kPi / 12 - 0.5 * std::log(2.0) * std::log(2.0), TMath::DiLog(0.5), 1e-15);
  // One value in each of the six reductions (t = -x), and the real part above 1.
  struct Case {
    // The points are spread from -4 to 10 so that each reduction range is entered at least once.
    double x, value;
  };
  const Case cases[] = {
      {-4.0, -2.3699397969983658}, {-1.5, -1.1473806603755708}, {-0.5, -0.4484142069236462},
      {0.3, 0.32612951007547606},  {0.5, 0.58224052646501251},  {0.9, 1.2997147230049588},
      {1.5, 2.3743952702724802},   {2.5, 2.4207908065659338},   {10.0, 0.53630128735786274}};
  for (const Case &c : cases)
    EXPECT_NEAR(c.value, TMath::DiLog(c.x), 1e-14) << c.x;
}

// ---- distributions

TEST(TMathSpecialTest, DensitiesAndTheirExcludedRanges) {
  // A sigma of 0 returns the fixed value 1e30 whatever x and the mean are, which avoids a division
  // by zero.
  EXPECT_EQ(1e30, TMath::Gaus(1, 0, 0));
  EXPECT_DOUBLE_EQ(1 / std::sqrt(2 * kPi), TMath::Gaus(0, 0, 1, true));
  // Without the last argument the curve is not normalized and peaks at 1: (4 - 2)/1 = 2 gives
  // e^-2. Normalizing also divides by sqrt(2 pi) sigma, as the next check shows.
  EXPECT_DOUBLE_EQ(std::exp(-2.0), TMath::Gaus(4, 2, 1));
  EXPECT_DOUBLE_EQ(std::exp(-2.0) / (2.5066282746310002 * 2), TMath::Gaus(5, 1, 2, true));
  EXPECT_DOUBLE_EQ(2 / kPi / 2, TMath::BreitWigner(1, 1, 2)); // peak: 2/gamma/pi
  // x lies exactly one scale width of 3 from the centre, where the density is half its peak 1/(3
  // pi).
  EXPECT_DOUBLE_EQ(1 / (2 * 3 * kPi), TMath::CauchyDist(4, 1, 3));

  EXPECT_DOUBLE_EQ(std::exp(-2.0), TMath::Poisson(0, 2));
  EXPECT_EQ(0.0, TMath::Poisson(-1, 2));
  // 2^3/3! = 8/6. The noninteger form goes through LnGamma, hence the tolerance.
  EXPECT_NEAR(std::exp(-2.0) * 8 / 6, TMath::Poisson(3, 2), 1e-12);
  // PoissonI cuts x down to a whole count, so 0.7 counts as 0 and 2.9 as 2.
  EXPECT_DOUBLE_EQ(std::exp(-2.0), TMath::PoissonI(0.7, 2));
  EXPECT_EQ(TMath::PoissonI(2, 2), TMath::PoissonI(2.9, 2));
  EXPECT_NEAR(2 * std::exp(-2.0), TMath::PoissonI(2, 2), 1e-12);
  // The sign is tested before the cut, as -0.5 would otherwise become a count of 0 and give e^-2.
  EXPECT_EQ(0.0, TMath::PoissonI(-0.5, 2));

  EXPECT_NEAR(12 * 0.5 * 0.25, TMath::BetaDist(0.5, 2, 3), 1e-12); // x(1-x)^2 / B(2,3), B(2,3) = 1/12
  // The distance 2 over the scale 2 gives e^-1, and the prefactor 1/(2 * 2) is doubled to 0.5 by
  // the trailing factor.
  EXPECT_NEAR(0.5 * std::exp(-1.0), TMath::LaplaceDist(3, 1, 2) * 2, 1e-15);
  EXPECT_EQ(0.5, TMath::LaplaceDistI(1.5, 1.5, 2));
  // 3 and -1 lie two units to either side of the centre 1, so the two results add up to 1.
  EXPECT_NEAR(1 - 0.5 * std::exp(-1.0), TMath::LaplaceDistI(3, 1, 2), 1e-15);
  EXPECT_NEAR(0.5 * std::exp(-1.0), TMath::LaplaceDistI(-1, 1, 2), 1e-15);
  EXPECT_NEAR(std::exp(-1.0) / 2, TMath::GammaDist(3, 2, 1, 2), 1e-10); // y = 1, Gamma(2) = 1
  // (3 - 1)/2 = 1 has logarithm 0, so the exponential is 1 and just the prefactor 1/((3 - 1)
  // sqrt(2 pi)) is left.
  EXPECT_NEAR(1 / (std::sqrt(2 * kPi) * 2), TMath::LogNormal(3, 1, 1, 2), 1e-12);

  // F(2, 3) at 1: the density Gamma(2.5) 2 3^1.5 / (Gamma(1) Gamma(1.5) 5^2.5).
  EXPECT_NEAR(1.5 * 2 * std::pow(3, 1.5) / std::pow(5, 2.5), TMath::FDist(1, 2, 3), 1e-9);
  // A negative x or fewer than one degree of freedom in either place gives 0.
  EXPECT_EQ(0.0, TMath::FDist(-1, 2, 3));
  EXPECT_EQ(0.0, TMath::FDist(1, 0.5, 3));
  EXPECT_EQ(0.0, TMath::FDist(1, 2, 0.5));
  EXPECT_NEAR(1 - std::pow(3.0 / 5.0, 1.5), TMath::FDistI(1, 2, 3), 1e-9);

  // One degree of freedom is the Cauchy density, with the peak 1/pi.
  EXPECT_NEAR(1 / kPi, TMath::Student(0, 1), 1e-10);
  // The factors multiply out to 3^-1.5 = 0.19245, the closed form for two degrees of freedom at 1.
  EXPECT_NEAR(0.25 * std::sqrt(0.5) * 2 / std::pow(1.5, 1.5) / 1, TMath::Student(1, 2), 1e-9);
  EXPECT_EQ(0.0, TMath::Student(0, 0.5));
}

TEST(TMathSpecialTest, DensitiesReportBadParameters) {
  mktest::ErrorState state;
  mktest::RecordingHandler rec;
  // The calls break one rule at a time: x outside 0 to 1, a shape parameter of 0, x below the
  // location parameter 1, or a scale of 0.
  EXPECT_EQ(0.0, TMath::BetaDist(-0.1, 1, 1));
  EXPECT_EQ(0.0, TMath::BetaDistI(1.5, 1, 1));
  EXPECT_EQ(0.0, TMath::BetaDistI(0.5, 0, 1));
  EXPECT_EQ(0.0, TMath::GammaDist(0.5, 2, 1, 1));
  EXPECT_EQ(0.0, TMath::GammaDist(2, 0, 1, 1));
  EXPECT_EQ(0.0, TMath::LogNormal(0.5, 1, 1, 1));
  EXPECT_EQ(0.0, TMath::LogNormal(2, 1, 1, 0));
  // The location for the log-normal density is spelled "Lognormal" in the report, unlike the
  // function name, and the comparison is case sensitive.
  const std::vector<std::string> expected = {
      Msg(2000, "TMath::BetaDist", "parameter value outside allowed range"),
      Msg(2000, "TMath::BetaDistI", "parameter value outside allowed range"),
      Msg(2000, "TMath::BetaDistI", "parameter value outside allowed range"),
      Msg(2000, "TMath::GammaDist", "illegal parameter values"),
      Msg(2000, "TMath::GammaDist", "illegal parameter values"),
      Msg(2000, "TMath::Lognormal", "illegal parameter values"),
      Msg(2000, "TMath::Lognormal", "illegal parameter values")};
  // Comparing the whole list checks the order and also that a rejected call reports once and not
  // again from a function further down.
  EXPECT_EQ(expected, rec.Messages());
}

TEST(TMathSpecialTest, CumulativeDistributions) {
  // Prob is the upper tail, so a chi-square of 0 gives 1. A negative chi-square or no degrees of
  // freedom gives 0 without a report.
  EXPECT_EQ(1.0, TMath::Prob(0, 5));
  EXPECT_EQ(0.0, TMath::Prob(-1, 5));
  EXPECT_EQ(0.0, TMath::Prob(3, 0));
  EXPECT_NEAR(0.05, TMath::Prob(3.841458820694124, 1), 1e-7);
  // With two degrees of freedom the tail is simply e^(-x/2), here e^-1.5.
  EXPECT_NEAR(std::exp(-1.5), TMath::Prob(3, 2), 1e-12);
  EXPECT_NEAR(0.05, TMath::Prob(18.307038053275146, 10), 1e-10);
  // Far tail with many degrees of freedom takes the normal approximation.
  EXPECT_NEAR(0.5 * TMath::Erfc((std::sqrt(400.0) - std::sqrt(79.0)) / std::sqrt(2.0)), TMath::Prob(200, 40),
              1e-18);

  // Here q is the chance of a distance larger than z, so it falls from 1 towards 0.
  struct Ks {
    double z, q;
  };
  const Ks ks[] = {{0.3, 0.9999906941986655},  {0.6, 0.8642827790506042},    {0.9, 0.3927307079406543},
                   {1.0, 0.26999967167735456}, {1.36, 0.049485876755377876}, {2.5, 7.453306344157342e-06}};
  for (const Ks &c : ks)
    EXPECT_NEAR(c.q, TMath::KolmogorovProb(c.z), 1e-8) << c.z;
  // Small z returns exactly 1 and large z exactly 0, since the sums are cut off at both ends; the
  // sign of z is ignored.
  EXPECT_EQ(1.0, TMath::KolmogorovProb(0.1));
  EXPECT_EQ(TMath::KolmogorovProb(1), TMath::KolmogorovProb(-1));
  EXPECT_EQ(0.0, TMath::KolmogorovProb(7));

  struct Fr {
    double x, p;
  };
  // The lower tail must keep 13 digits even at -12, where the value is 1.8e-33. Forming it as 1
  // minus the other tail would lose all of them, so the sides are computed separately.
  const Fr fr[] = {{-6.0, 9.8658764503769814e-10}, {-2.0, 0.022750131948179207}, {-0.3, 0.38208857781104737},
                   {0.7, 0.75803634777692697},     {1.96, 0.97500210485177956},  {5.0, 0.99999971334842812},
                   {-12.0, 1.7764821120776e-33}};
  for (const Fr &c : fr)
    ExpectRel(c.p, TMath::Freq(c.x), 1e-13, "Freq");
  EXPECT_EQ(0.5, TMath::Freq(0));
  for (double x : {0.2, 0.8, 1.5, 3.0, 6.5})
    EXPECT_NEAR(1 - TMath::Freq(x), TMath::Freq(-x), 1e-15) << x;

  EXPECT_NEAR(0.5, TMath::StudentI(0, 10), 1e-12);
  // For one degree of freedom the closed form is 0.5 + atan(1)/pi = 0.75.
  EXPECT_NEAR(0.75, TMath::StudentI(1, 1), 1e-12);
  EXPECT_NEAR(0.975, TMath::StudentI(2.2281388519649385, 10), 1e-10);
  EXPECT_NEAR(0.025, TMath::StudentI(-2.2281388519649385, 10), 1e-10);
  // With p = 1 and q = 2 the distribution is 1 - (1 - x)^2, which is 0.75 at 0.5.
  EXPECT_NEAR(0.75, TMath::BetaDistI(0.5, 1, 2), 1e-12);
  // At least 2 successes in 3 trials of probability 0.5.
  EXPECT_NEAR(0.5, TMath::BinomialI(0.5, 3, 2), 1e-12);
  // At least one success is the complement of three failures: 1 - 0.343 = 0.657.
  EXPECT_NEAR(1 - 0.7 * 0.7 * 0.7, TMath::BinomialI(0.3, 3, 1), 1e-12);
}

TEST(TMathSpecialTest, Quantiles) {
  struct Nq {
    double p, x;
  };
  // The points take in the centre and both tails, down to a probability of 1e-30.
  const Nq nq[] = {{1e-30, -11.464024688443388},  {1e-08, -5.6120012441747887}, {0.02, -2.053748910631823},
                   {0.3, -0.52440051270804082},   {0.8, 0.84162123357291436},   {0.975, 1.959963984540054},
                   {0.999999, 4.7534243088170878}};
  for (const Nq &c : nq)
    ExpectRel(c.x, TMath::NormQuantile(c.p), 1e-13, "NormQuantile");
  EXPECT_NEAR(1.959963984540054, TMath::NormQuantile(0.975), 1e-12);
  // The median is expected to be exactly 0, since no relative tolerance could apply there.
  EXPECT_EQ(0.0, TMath::NormQuantile(0.5));

  struct Cq {
    double p, ndf, x;
  };
  // Converged to the refinement's relative tolerance of 5e-7.
  const Cq cq[] = {{0.95, 1, 3.841458820694124}, {0.95, 10, 18.307038053275146},
                   {0.5, 3, 2.3659738843753377}, {0.01, 2, 0.020100671707002873},
                   {0.99, 50, 76.1538912490127}, {0.3, 0.2, 7.172172036821935e-06},
                   {0.9, 0.3, 0.889597062578066}};
  for (const Cq &c : cq)
    ExpectRel(c.x, TMath::ChisquareQuantile(c.p, c.ndf), 1e-6, "ChisquareQuantile");
  EXPECT_EQ(0.0, TMath::ChisquareQuantile(0.5, 0));
  // A tiny p with few degrees of freedom returns the starting value (p xx e^(g + xx ln 2))^(1/xx).
  const double p = 1e-20, xx = 0.5;
  // The constant for ln 2 must have the same ten digits as the one in the function, because the
  // result is compared for exact equality. One degree of freedom makes xx = 1/2.
  const double start = std::pow(p * xx * std::exp(TMath::LnGamma(xx) + xx * 0.6931471806), 1 / xx);
  // Guards the premise: the start, about 1.6e-40, has to be small enough for the function to
  // return it without refining.
  ASSERT_LT(start, 5e-7);
  EXPECT_EQ(start, TMath::ChisquareQuantile(p, 1));

  // The quantile is exact for one and two degrees of freedom and good to about 1e-5 beyond.
  EXPECT_NEAR(std::tan(0.475 * kPi), TMath::StudentQuantile(0.975, 1), 1e-10);
  EXPECT_NEAR(4.302652729911275, TMath::StudentQuantile(0.975, 2), 1e-9);
  const Cq sq[] = {{0.975, 10, 2.2281388519649385},
                   {0.9, 3, 1.637744357215907},
                   {0.995, 4, 4.604094871415897},
                   {0.6, 30, 0.2556053644420514},
                   {0.999, 100, 3.17373948898441}};
  for (const Cq &c : sq)
    ExpectRel(c.x, TMath::StudentQuantile(c.p, c.ndf), 1e-5, "StudentQuantile");
  EXPECT_NEAR(2.228139, TMath::StudentQuantile(0.975, 10), 1e-5);
  EXPECT_NEAR(-2.228139, TMath::StudentQuantile(0.025, 10), 1e-5);
  // With false as the last argument p counts from the upper end, so 0.025 now gives the positive
  // quantile that 0.975 gave before.
  EXPECT_NEAR(2.228139, TMath::StudentQuantile(0.025, 10, false), 1e-5);
  EXPECT_NEAR(-2.228139, TMath::StudentQuantile(0.975, 10, false), 1e-5);
}

TEST(TMathSpecialTest, QuantilesReportBadProbabilities) {
  mktest::ErrorState state;
  mktest::RecordingHandler rec;
  // Both ends are rejected because the true quantile there is infinite; 0 is returned along with
  // the report.
  EXPECT_EQ(0.0, TMath::NormQuantile(0));
  EXPECT_EQ(0.0, TMath::NormQuantile(1));
  EXPECT_EQ(0.0, TMath::StudentQuantile(0.9, 0.5));
  EXPECT_EQ(0.0, TMath::StudentQuantile(0, 5));
  EXPECT_EQ(0.0, TMath::StudentQuantile(1, 5));
  const std::vector<std::string> expected = {Msg(2000, "TMath::NormQuantile", "probability outside (0, 1)"),
                                             Msg(2000, "TMath::NormQuantile", "probability outside (0, 1)"),
                                             Msg(2000, "TMath::StudentQuantile", "illegal parameter values"),
                                             Msg(2000, "TMath::StudentQuantile", "illegal parameter values"),
                                             Msg(2000, "TMath::StudentQuantile", "illegal parameter values")};
  EXPECT_EQ(expected, rec.Messages());
  // The chi-square quantile leaves p to the normal quantile.
  rec.Clear();
  // Just the first report is checked, as the calculation goes on after the failed normal quantile
  // and may report again.
  TMath::ChisquareQuantile(1, 5);
  ASSERT_FALSE(rec.Messages().empty());
  EXPECT_EQ(Msg(2000, "TMath::NormQuantile", "probability outside (0, 1)"), rec.Messages()[0]);
  // With very few degrees of freedom the start iteration ends on a value that is not a number.
  rec.Clear();
  EXPECT_TRUE(std::isnan(TMath::ChisquareQuantile(1.5, 0.2)));
}

// ---- line shapes

TEST(TMathSpecialTest, LandauDensityAndDistribution) {
  struct Case {
    double x, density, distribution;
  };
  // The points are spread from -5.5 to 1000 to reach the separate fits in both tails and around
  // the peak.
  const Case cases[] = {{-5.5, 3.0501926009884254e-39, 3.3699278743812817e-41},
                        {-3.0, 0.00067372861390806443, 8.5921266252089709e-5},
                        {-1.0, 0.15139191152148558, 0.1136146410540233},
                        {0.0, 0.17885416067524944, 0.28683288012541777},
                        {1.0, 0.14520663709640194, 0.45101809281952586},
                        {3.0, 0.074247654599601392, 0.66420599752421811},
                        {5.0, 0.039163419581290407, 0.77302677994283582},
                        {8.0, 0.01809028394181026, 0.85345995873929337},
                        {12.0, 0.0084217890581505761, 0.90304069162748762},
                        {30.0, 0.0012986714067753382, 0.96325017291031332},
                        {50.0, 0.00044964946787223782, 0.97855699134518716},
                        {100.0, 0.00010761122400783728, 0.98957102916328983},
                        {300.0, 1.1471530362695791e-5, 0.99660724361874825},
                        {1000.0, 1.0120571797161364e-6, 0.99899348197415085}};
  // Reached: relative 1e-6 from -3 upwards, 1e-5 in the far left tail.
  for (const Case &c : cases) {
    // The density at -5.5 is 3e-39 and changes extremely fast, so rounding in the exponent shows
    // up as a larger relative error.
    const double tol = c.x < -3 ? 1e-5 : 1e-6;
    ExpectRel(c.density, TMath::Landau(c.x), tol, "Landau(" + std::to_string(c.x) + ")");
    ExpectRel(c.distribution, TMath::LandauI(c.x), tol, "LandauI(" + std::to_string(c.x) + ")");
  }
  // At 0 every power drops out and the central fit is its first numerator coefficient over 1, so
  // the result is exact.
  EXPECT_EQ(0.1788541609, TMath::Landau(0, 0, 1));
  // A width of 0 or less gives 0, which also avoids dividing by it.
  EXPECT_EQ(0.0, TMath::Landau(1, 0, 0));
  EXPECT_EQ(0.0, TMath::Landau(1, 0, -1));
  // Normalizing divides by the width, here 2. Without it the peak height does not depend on the
  // width.
  EXPECT_EQ(TMath::Landau(3, 1, 2, false) / 2, TMath::Landau(3, 1, 2, true));
  // (5 - 3)/2 = 1: the shift is taken off first, then the width is divided out.
  EXPECT_EQ(TMath::Landau(1), TMath::Landau(5, 3, 2));
  // Ranges are closed below: -1 takes the central fit, 1 the next one.
  EXPECT_DOUBLE_EQ((0.1788541609 - 0.1173957403 + 0.01488850518 + 0.001394989411 + 0.0001283617211) /
                       (1 - 0.7428795082 + 0.3153932961 - 0.06694219548 + 0.008790609714),
                   TMath::Landau(-1));
  // At 1 every power is 1, so each polynomial is the sum of its coefficients. At -1 above, the odd
  // coefficients change sign.
  EXPECT_DOUBLE_EQ((0.1788544503 + 0.09359161662 + 0.006325387654 + 0.00006611667319 - 0.000002031049101) /
                       (1 + 0.6097809921 + 0.2560616665 + 0.04746722384 + 0.006957301675),
                   TMath::Landau(1));
  EXPECT_LT(TMath::LandauI(-10), 1e-100);
  // The right tail falls off like 1/x, so at 10000 about 0.0001 is still missing from 1.
  EXPECT_NEAR(0.9999, TMath::LandauI(1e4), 0.00005);
  // Far to the left the result must end at exactly 0 and not at a NaN from an overflowing
  // exponential.
  EXPECT_EQ(0.0, TMath::Landau(-800));
  EXPECT_EQ(0.0, TMath::LandauI(-800));
}

TEST(TMathSpecialTest, VavilovEdgeworthRange) {
  double shape[14], edgeworth[9], cumulative[201];
  // Preset to -1 so that the checks prove VavilovSet has written both.
  int kind = -1, steps = -1;
  TMath::VavilovSet(0.5, 0.5, true, cumulative, shape, edgeworth, kind, steps);
  EXPECT_EQ(1, kind);
  EXPECT_EQ(100, steps);
  // ln 0.5 + 0.5 + 0.42278434 = 0.2296. The same three terms with the opposite sign return as the
  // expected mean at the end of this test.
  EXPECT_NEAR(std::log(0.5) + 0.5 + 0.42278434, edgeworth[0], 1e-15);
  EXPECT_NEAR(std::sqrt(0.5 / 0.75), edgeworth[1], 1e-15);
  // The support runs from shape[0] to shape[8]; shape[9] holds the step of the table and shape[10]
  // its inverse.
  EXPECT_NEAR((shape[8] - shape[0]) / 100, shape[9], 1e-15);
  EXPECT_NEAR(1 / shape[9], shape[10], 1e-12);

  // The density integrates to about 1 over its support, and the table ends there.
  double integral = 0;
  const int n = 2000;
  const double h = (shape[8] - shape[0]) / n;
  // Trapezoid rule over 2001 points, with the first and last counted half.
  for (int i = 0; i <= n; ++i) {
    const double f = TMath::VavilovDenEval(shape[0] + i * h, shape, edgeworth, kind);
    integral += (i == 0 || i == n) ? 0.5 * f : f;
  }
  integral *= h;
  EXPECT_NEAR(1.0, integral, 0.01);
  // With 100 steps the last filled entry is 100; the rest of the 201 places are not used by this
  // kind.
  EXPECT_NEAR(integral, cumulative[100], 1e-3);
  EXPECT_EQ(0.0, cumulative[0]);

  EXPECT_EQ(TMath::VavilovDenEval(0.3, shape, edgeworth, kind), TMath::Vavilov(0.3, 0.5, 0.5));
  // The density is 0 outside the support, while the distribution is 0 below it and exactly 1 from
  // its upper end on.
  EXPECT_EQ(0.0, TMath::Vavilov(shape[0] - 0.01, 0.5, 0.5));
  EXPECT_EQ(0.0, TMath::Vavilov(shape[8] + 0.01, 0.5, 0.5));
  EXPECT_EQ(0.0, TMath::VavilovI(shape[0] - 1, 0.5, 0.5));
  EXPECT_EQ(1.0, TMath::VavilovI(shape[8], 0.5, 0.5));
  // Inside the table the distribution interpolates linearly, also in the last interval.
  const double x = shape[0] + 37.25 * shape[9];
  // x lies 37.25 steps into the table, so the result is entry 37 plus a quarter of the way to
  // entry 38.
  EXPECT_NEAR(cumulative[37] + 0.25 * (cumulative[38] - cumulative[37]), TMath::VavilovI(x, 0.5, 0.5), 1e-12);
  // The largest double below the upper end falls in the last interval, which must end at entry 100
  // and not read the one after it. The min allows for a table that ends slightly above 1.
  const double last = std::nextafter(shape[8], shape[0]);
  EXPECT_NEAR(std::min(1.0, cumulative[100]), TMath::VavilovI(last, 0.5, 0.5), 1e-9);
  // Kinds 1 to 4 are the shapes set up in these tests; any other kind, such as 0 and 5 here, gives
  // a density of 0.
  EXPECT_EQ(0.0, TMath::VavilovDenEval(0.3, shape, edgeworth, 0));
  EXPECT_EQ(0.0, TMath::VavilovDenEval(0.3, shape, edgeworth, 5));

  // Near the Gaussian limit the mean and the spread follow the moments of the energy-loss variable.
  TMath::VavilovSet(10, 0.2, false, nullptr, shape, edgeworth, kind, steps);
  // No table was asked for in the call above, which is why it could pass a null pointer. The step
  // width is left out of both sums because it cancels in m1 / m0. The expected mean is -(2.3026 +
  // 0.2 + 0.4228) = -2.925.
  double m0 = 0, m1 = 0;
  const double h2 = (shape[8] - shape[0]) / n;
  for (int i = 0; i <= n; ++i) {
    const double l = shape[0] + i * h2;
    const double f = TMath::VavilovDenEval(l, shape, edgeworth, kind);
    m0 += f;
    m1 += f * l;
  }
  EXPECT_NEAR(-(std::log(10.0) + 0.2 + 0.42278434), m1 / m0, 0.01);
}

TEST(TMathSpecialTest, VavilovReportsIllegalKappa) {
  mktest::ErrorState state;
  mktest::RecordingHandler rec;
  // The second argument is kappa: 0.005 is too small and 13 too large, and both the density and
  // the distribution return 0.
  EXPECT_EQ(0.0, TMath::Vavilov(0.5, 0.005, 0.5));
  EXPECT_EQ(0.0, TMath::Vavilov(0.5, 13, 0.5));
  EXPECT_EQ(0.0, TMath::VavilovI(0.5, 13, 0.5));
  const std::string illegal = Msg(2000, "Vavilov distribution", "illegal value of kappa");
  EXPECT_EQ((std::vector<std::string>{illegal, illegal, illegal}), rec.Messages());
  double shape[14] = {}, edgeworth[9] = {};
  // Starts at 7, so the 0 checked below must have been written by the failing call. Kind 0 then
  // makes VavilovDenEval return 0.
  int kind = 7, steps = 0;
  TMath::VavilovSet(0.005, 0.5, false, nullptr, shape, edgeworth, kind, steps);
  EXPECT_EQ(0, kind);
}

TEST(TMathSpecialTest, VavilovSmallKappaShapes) {
  struct Case {
    // The entries of density and distribution line up with the five values in lambdas; peak sets
    // the scale for the density tolerance.
    double kappa, beta2, peak, density[5], distribution[5];
  };
  const double lambdas[5] = {-2.0, 0.0, 1.0, 3.0, 8.0};
  // Exact density and distribution by numerical inversion of the Laplace transform.
  const Case cases[] = {{0.25,
                         0.3,
                         0.254181,
                         {0.0704716, 0.2457, 0.184193, 0.0736569, 0.00198163},
                         {0.0230303, 0.422689, 0.639834, 0.888039, 0.997757}},
                        {0.15,
                         0.6,
                         0.245402,
                         {0.0697719, 0.23566, 0.173659, 0.0720014, 0.0056318},
                         {0.0228933, 0.411489, 0.618089, 0.851292, 0.990915}},
                        {0.05,
                         0.5,
                         0.203704,
                         {0.0518359, 0.200414, 0.158616, 0.0769998, 0.0163313},
                         {0.0167181, 0.32878, 0.510518, 0.738137, 0.924584}},
                        {0.015,
                         0.2,
                         0.185565,
                         {0.0454307, 0.183625, 0.148632, 0.0755426, 0.0181286},
                         {0.0145688, 0.295275, 0.463596, 0.68123, 0.872671}}};
  // The kind follows from kappa: 0.25 gives 2, 0.15 and 0.05 give 3, and 0.015 gives 4. These
  // three arrays run parallel to cases.
  const int kinds[] = {2, 3, 3, 4};
  const int stepsOf[] = {150, 200, 200, 200};
  const double lower[] = {-3.05, -3.04, -3.03, -3.03};
  for (int c = 0; c < 4; ++c) {
    const Case &k = cases[c];
    double shape[14], edgeworth[9], cumulative[201];
    int kind = 0, steps = 0;
    TMath::VavilovSet(k.kappa, k.beta2, true, cumulative, shape, edgeworth, kind, steps);
    EXPECT_EQ(kinds[c], kind) << k.kappa;
    EXPECT_EQ(stepsOf[c], steps) << k.kappa;
    EXPECT_EQ(lower[c], shape[0]);
    EXPECT_NEAR((shape[8] - shape[0]) / steps, shape[9], 1e-14);
    // Reached: density within 2% of the peak; distribution within 0.006 (the table stops at the
    // 0.995 point), 0.01 for the Landau-shaped kind 4.
    for (int i = 0; i < 5; ++i) {
      // The tolerance is a share of the peak, about 0.005 for kappa 0.25, because a relative one
      // would be far stricter in the tail, where the density falls to 0.002.
      EXPECT_NEAR(k.density[i], TMath::Vavilov(lambdas[i], k.kappa, k.beta2), 0.02 * k.peak)
          << "kappa " << k.kappa << " lambda " << lambdas[i];
      EXPECT_NEAR(k.distribution[i], TMath::VavilovI(lambdas[i], k.kappa, k.beta2), kind == 4 ? 0.01 : 0.006)
          << "kappa " << k.kappa << " lambda " << lambdas[i];
    }
    // The table stops near 0.995, so the distribution jumps to 1 at shape[8]; the checks after the
    // loop look at both sides of that jump.
    EXPECT_NEAR(0.995, cumulative[steps], 0.01) << k.kappa;
    if (kind == 3) {
      // The 1/lambda tail joins the exponential form at shape[7] and carries 0.045 up to shape[8].
      const double s7 = shape[7], s8 = shape[8];
      EXPECT_NEAR(TMath::VavilovDenEval(std::nextafter(s7, 0.0), shape, edgeworth, kind),
                  TMath::VavilovDenEval(s7, shape, edgeworth, kind), 1e-12);
      // The two terms are the integrals of shape[11]/lambda^2 and shape[12]/lambda from s7 to s8,
      // which together make up the tail's share.
      EXPECT_NEAR(0.045, shape[11] * (1 / s7 - 1 / s8) + shape[12] * std::log(s8 / s7), 1e-12);
    }
    if (kind == 4) {
      // Kind 4 is the Landau density scaled so that its integral up to shape[8] is 0.995.
      EXPECT_NEAR(0.995 / TMath::LandauI(shape[8]) * TMath::Landau(0.5),
                  TMath::Vavilov(0.5, k.kappa, k.beta2), 1e-15);
    }
  }

  // kappa 0.05: a table of 201 entries; just below the upper end the last two are interpolated.
  double shape[14], edgeworth[9], cumulative[201];
  int kind = 0, steps = 0;
  TMath::VavilovSet(0.05, 0.5, true, cumulative, shape, edgeworth, kind, steps);
  // An assertion, because the entries 199 and 200 read next are the last two only if the table has
  // 200 steps.
  ASSERT_EQ(200, steps);
  // Half a step below the end lies midway between the last two entries, hence their mean.
  EXPECT_NEAR(0.5 * (cumulative[199] + cumulative[200]),
              TMath::VavilovI(shape[8] - 0.5 * shape[9], 0.05, 0.5), 1e-12);
  EXPECT_NEAR(cumulative[200], TMath::VavilovI(std::nextafter(shape[8], 0.0), 0.05, 0.5), 1e-9);
  EXPECT_EQ(1.0, TMath::VavilovI(shape[8], 0.05, 0.5));
  EXPECT_EQ(0.0, TMath::VavilovI(shape[0] - 0.1, 0.05, 0.5));
}

TEST(TMathSpecialTest, VoigtProfile) {
  struct Case {
    double x, sigma, width, value;
  };
  const Case cases[] = {{0, 1, 1, 0.27895547038929439},      {0.5, 1, 0.2, 0.32882414666869451},
                        {2, 1, 1, 0.082424082788586942},     {5, 0.3, 3, 0.017678153527178856},
                        {15, 0.3, 10, 0.006372164317257488}, {1, 0.5, 0.01, 0.10974819543189966},
                        {40, 1, 1, 9.9643296741233805e-5},   {3, 1, 0.1, 0.0072438945229114812},
                        {0.2, 1, 5, 0.11233179482976786}};
  // Relative accuracy about 10^-r, for r = 2..5.
  for (int r = 2; r <= 5; ++r)
    for (const Case &c : cases)
      ExpectRel(c.value, TMath::Voigt(c.x, c.sigma, c.width, r), std::pow(10.0, -r),
                "Voigt(" + std::to_string(c.x) + ", r=" + std::to_string(r) + ")");
  // Without a Lorentz width the profile is the normalized Gaussian, with 1/sqrt(2 pi) = 0.3989 as
  // its peak for sigma 1.
  EXPECT_NEAR(0.39894228, TMath::Voigt(0, 1, 0), 1e-8);
  EXPECT_DOUBLE_EQ(0.39894228 / 2 * std::exp(-1 / 8.0), TMath::Voigt(1, 2, 0));
  EXPECT_NEAR(0.318309886, TMath::Voigt(0, 0, 2), 1e-9);
  // Without a Gaussian part it is the Lorentz curve width/(2 pi)/(x^2 + width^2/4), here 2 *
  // 0.15915/(1 + 1). The exact comparison needs the same rounded constant as the function.
  EXPECT_EQ(2 * 0.159154943 / (1 + 1.0), TMath::Voigt(1, 0, 2));
  // Both widths 0, or either one negative, gives 0 without a report being checked.
  EXPECT_EQ(0.0, TMath::Voigt(1, 0, 0));
  EXPECT_EQ(0.0, TMath::Voigt(1, -1, 1));
  EXPECT_EQ(0.0, TMath::Voigt(1, 1, -1));
  // The accuracy setting is clamped to 2 to 5, so 0 acts like 2 and 9 like 5. The last check shows
  // that the setting does change the result.
  EXPECT_EQ(TMath::Voigt(5, 0.3, 3, 2), TMath::Voigt(5, 0.3, 3, 0));
  EXPECT_EQ(TMath::Voigt(5, 0.3, 3, 5), TMath::Voigt(5, 0.3, 3, 9));
  EXPECT_NE(TMath::Voigt(5, 0.3, 3, 2), TMath::Voigt(5, 0.3, 3, 5));
}

// ---- cylinder functions

TEST(TMathSpecialTest, BesselAndStruveAgainstReferences) {
  // The order matters when reading a failure: the message prints the number of the enumerator, so
  // "function 8" is K0.
  enum Fn { J0, J1, Y0, Y1, H0, H1, I0, I1, K0, K1, L0, L1 };
  struct Case {
    Fn fn;
    double x, value;
  };
  // Many points sit just beside a change of formula: 7.99 and 8 for J, Y and H, 3.74 and 3.76 for
  // I, 19.9 and 20.1 as well as 49.9 and 50.1 for L. A wrong branch condition shows up there
  // first.
  const Case cases[] = {{J0, 0.5, 0.9384698072408129},      {J1, 0.5, 0.24226845767487389},
                        {Y0, 0.5, -0.44451873350670656},    {Y1, 0.5, -1.4714723926702431},
                        {H0, 0.5, 0.30955591458375472},     {H1, 0.5, 0.05217374424234107},
                        {J0, 1.5, 0.51182767173591813},     {J1, 1.5, 0.55793650791009964},
                        {Y0, 1.5, 0.38244892379775884},     {Y1, 1.5, -0.4123086269739113},
                        {H0, 1.5, 0.73672346560439987},     {H1, 1.5, 0.41028847596941564},
                        {J0, 3.0, -0.26005195490193344},    {J1, 3.0, 0.33905895852593646},
                        {Y0, 3.0, 0.37685001001279038},     {Y1, 3.0, 0.32467442479179998},
                        {H0, 3.0, 0.5743061488143984},      {H1, 3.0, 1.0201095691864504},
                        {J0, 5.0, -0.1775967713143383},     {J1, 5.0, -0.32757913759146522},
                        {Y0, 5.0, -0.30851762524903378},    {Y1, 5.0, 0.14786314339122684},
                        {H0, 5.0, -0.18521681577668489},    {H1, 5.0, 0.80781194579406444},
                        {J0, 7.99, 0.17399001312793258},    {J1, 7.99, 0.23320071425350177},
                        {Y0, 7.99, 0.22192874178576453},    {Y1, 7.99, -0.16048695141166465},
                        {H0, 7.99, 0.30049104687340146},    {H1, 7.99, 0.48571265231602553},
                        {J0, 8.0, 0.17165080713755391},     {J1, 8.0, 0.23463634685391462},
                        {Y0, 8.0, 0.22352148938756622},     {Y1, 8.0, -0.15806046173124749},
                        {H0, 8.0, 0.30198811171013777},     {H1, 8.0, 0.48811604612142114},
                        {J0, 12.0, 0.047689310796833537},   {J1, 12.0, -0.22344710449062761},
                        {Y0, 12.0, -0.22523731263436143},   {Y1, 12.0, -0.057099218260896521},
                        {H0, 12.0, -0.17253413511998872},   {H1, 12.0, 0.58385732464244385},
                        {J0, 25.0, 0.096266783275958116},   {J1, 25.0, -0.1253502495802899},
                        {Y0, 25.0, -0.12724943226800614},   {Y1, 25.0, -0.09882996478323741},
                        {H0, 25.0, -0.1018248201600151},    {H1, 25.0, 0.53880362132692948},
                        {H1, 0.2, 0.0084656541144593726},   {H1, 0.3, 0.018984295855444054},
                        {H1, 0.31, 0.020262760064553094},   {I0, 0.1, 1.0025015629340956},
                        {I1, 0.1, 0.050062526047092695},    {K0, 0.1, 2.4270690247020166},
                        {K1, 0.1, 9.8538447808706056},      {I0, 1.0, 1.2660658777520083},
                        {I1, 1.0, 0.56515910399248503},     {K0, 1.0, 0.42102443824070833},
                        {K1, 1.0, 0.60190723019723457},     {I0, 2.0, 2.2795853023360673},
                        {I1, 2.0, 1.5906368546373291},      {K0, 2.0, 0.11389387274953344},
                        {K1, 2.0, 0.13986588181652243},     {I0, 3.74, 9.0414968490127739},
                        {I1, 3.74, 7.7098942152536956},     {K0, 3.74, 0.014941597185815523},
                        {K1, 3.74, 0.016831454788532218},   {I0, 3.76, 9.1970993052144858},
                        {I1, 3.76, 7.8507817278493636},     {K0, 3.76, 0.014608825702553918},
                        {K1, 3.76, 0.016447223183922827},   {I0, 10.0, 2815.7166284662545},
                        {I1, 10.0, 2670.9883037012547},     {K0, 10.0, 1.7780062316167652e-5},
                        {K1, 10.0, 1.8648773453825585e-5},  {I0, 30.0, 781672297823.97749},
                        {I1, 30.0, 768532038938.957},       {K0, 30.0, 2.1324774964630564e-14},
                        {K1, 30.0, 2.1677320018915494e-14}, {L0, 0.5, 0.32724069939418078},
                        {L1, 0.5, 0.053942182623522663},    {L0, 5.0, 27.105917126558147},
                        {L1, 5.0, 23.728215780408282},      {L0, 19.9, 39513376.487993126},
                        {L1, 19.9, 38507423.239862785},     {L0, 20.1, 48017874.07538361},
                        {L1, 20.1, 46807738.897998044},     {L0, 35.0, 107338818494514.05},
                        {L1, 35.0, 105794126051895.63},     {L0, 49.9, 2.6561554477675321e+20},
                        {L1, 49.9, 2.6294045636117799e+20}, {L0, 50.1, 3.2377205481620128e+20},
                        {L1, 50.1, 3.2052434042793186e+20}, {L0, 80.0, 2.4751784043341705e+33},
                        {L1, 80.0, 2.4596595795675409e+33}};
  for (const Case &c : cases) {
    const std::string what = "function " + std::to_string(c.fn) + " at " + std::to_string(c.x);
    // J, Y and H0 oscillate through zero, where a relative error means little, so the first two
    // groups use absolute tolerances. I, K and L run from 1e-14 to 1e33 and need relative ones.
    switch (c.fn) {
    // J and Y: absolute 1e-8 (J), 2e-8 (Y, whose fits reach 1.7e-8 just below 8).
    case J0:
      EXPECT_NEAR(c.value, TMath::BesselJ0(c.x), 1e-8) << what;
      break;
    case J1:
      EXPECT_NEAR(c.value, TMath::BesselJ1(c.x), 1e-8) << what;
      break;
    case Y0:
      EXPECT_NEAR(c.value, TMath::BesselY0(c.x), 2e-8) << what;
      break;
    case Y1:
      EXPECT_NEAR(c.value, TMath::BesselY1(c.x), 2e-8) << what;
      break;
    // H0, H1: absolute 1e-9 (they lean on Y above 8).
    case H0:
      EXPECT_NEAR(c.value, TMath::StruveH0(c.x), 1e-9) << what;
      break;
    case H1:
      EXPECT_NEAR(c.value, TMath::StruveH1(c.x), 1e-9) << what;
      break;
    // I, K: relative 2e-7 (the polynomial fits' own accuracy).
    case I0:
      ExpectRel(c.value, TMath::BesselI0(c.x), 2e-7, what);
      break;
    case I1:
      ExpectRel(c.value, TMath::BesselI1(c.x), 2e-7, what);
      break;
    case K0:
      ExpectRel(c.value, TMath::BesselK0(c.x), 2e-7, what);
      break;
    case K1:
      ExpectRel(c.value, TMath::BesselK1(c.x), 2e-7, what);
      break;
    // L0, L1: relative 1e-11.
    case L0:
      ExpectRel(c.value, TMath::StruveL0(c.x), 1e-11, what);
      break;
    case L1:
      ExpectRel(c.value, TMath::StruveL1(c.x), 1e-11, what);
      break;
    }
  }

  struct Order {
    int n;
    double x, i, k;
  };
  const Order orders[] = {{2, 0.5, 0.031906149177738254, 7.5501835512408694},
                          {2, 2.0, 0.6889484476987382, 0.25375975456605586},
                          {2, 9.0, 864.49619395205104, 6.2800649929670791e-5},
                          {3, 0.5, 0.0026451119689902859, 62.057909529930256},
                          {3, 2.0, 0.21273995923985266, 0.64738539094863415},
                          {3, 9.0, 646.69419187160043, 8.1548416348194519e-5},
                          {7, 0.5, 1.2205089791076951e-8, 5837182.0103522149},
                          {7, 2.0, 0.00022463914200134252, 305.53801768296224},
                          {7, 9.0, 71.033776020008527, 0.0006170233718948273}};
  for (const Order &c : orders) {
    ExpectRel(c.i, TMath::BesselI(c.n, c.x), 2e-7, "BesselI " + std::to_string(c.n));
    ExpectRel(c.k, TMath::BesselK(c.n, c.x), 2e-7, "BesselK " + std::to_string(c.n));
  }
  // Orders 0 and 1 must give the very same value as the dedicated functions, so no tolerance is
  // allowed.
  EXPECT_EQ(TMath::BesselI0(2.5), TMath::BesselI(0, 2.5));
  EXPECT_EQ(TMath::BesselI1(2.5), TMath::BesselI(1, 2.5));
  EXPECT_EQ(TMath::BesselK0(2.5), TMath::BesselK(0, 2.5));
  EXPECT_EQ(TMath::BesselK1(2.5), TMath::BesselK(1, 2.5));
}

TEST(TMathSpecialTest, CylinderFunctionSymmetriesAndLimits) {
  // 1 and 5 lie on either side of the switch at 3.75, so the sign rule is checked in both
  // formulas.
  EXPECT_EQ(-TMath::BesselI1(1), TMath::BesselI1(-1));
  EXPECT_EQ(-TMath::BesselI1(5), TMath::BesselI1(-5));
  EXPECT_EQ(TMath::BesselI0(5), TMath::BesselI0(-5));
  // A negative x changes the sign for odd orders and leaves even ones alone.
  EXPECT_EQ(-TMath::BesselI(3, 2), TMath::BesselI(3, -2));
  EXPECT_EQ(TMath::BesselI(2, 2), TMath::BesselI(2, -2));
  EXPECT_EQ(0.0, TMath::BesselI(2, 0));
  // For a huge x the function returns 0 although the true value would be far beyond the range of a
  // double.
  EXPECT_EQ(0.0, TMath::BesselI(2, 2e10));
  EXPECT_EQ(TMath::BesselJ0(9), TMath::BesselJ0(-9));
  EXPECT_EQ(-TMath::BesselJ1(9), TMath::BesselJ1(-9));
  EXPECT_EQ(-TMath::BesselJ1(3), TMath::BesselJ1(-3));
  EXPECT_EQ(0.0, TMath::StruveH1(0));
  // 0.2, 3 and 9 fall into the three ranges of StruveH1, which changes formula at 0.3 and at 8.
  for (double x : {0.2, 3.0, 9.0}) {
    EXPECT_EQ(-TMath::StruveH0(x), TMath::StruveH0(-x)) << x;
    EXPECT_EQ(TMath::StruveH1(x), TMath::StruveH1(-x)) << x;
  }
  // Negative arguments take the series branch of L0 and L1: L0 is odd, L1 even.
  EXPECT_NEAR(-TMath::StruveL0(3), TMath::StruveL0(-3), 1e-12);
  EXPECT_NEAR(TMath::StruveL1(3), TMath::StruveL1(-3), 1e-12);

  // The pieces join at their switch points.
  struct Join {
    // f is one of the functions with a single argument and at is the point where it changes
    // formula.
    double (*f)(double);
    double at, tol;
  };
  const Join joins[] = {
      {TMath::BesselI0, 3.75, 2e-7}, {TMath::BesselI1, 3.75, 2e-7}, {TMath::BesselK0, 2, 2e-7},
      {TMath::BesselK1, 2, 2e-7},    {TMath::BesselJ0, 8, 2e-8},    {TMath::BesselJ1, 8, 2e-8},
      {TMath::BesselY0, 8, 4e-8},    {TMath::BesselY1, 8, 4e-8},    {TMath::StruveH0, 8, 4e-8},
      {TMath::StruveH1, 8, 4e-8},    {TMath::StruveH1, 0.3, 1e-9},  {TMath::StruveL0, 20, 1e-11},
      {TMath::StruveL1, 20, 1e-11},  {TMath::StruveL0, 50, 1e-11},  {TMath::StruveL1, 50, 1e-11}};
  for (const Join &j : joins) {
    // The two arguments are neighbouring doubles around the switch, where the function itself
    // hardly moves, so nearly all of the difference is the gap between the two formulas.
    const double below = j.f(std::nextafter(j.at, 0.0)), above = j.f(std::nextafter(j.at, 100.0));
    // Dividing by at least 1 keeps the tolerance absolute for small values and makes it relative
    // for large ones such as L0 at 50.
    EXPECT_LE(std::fabs(below - above) / std::max(1.0, std::fabs(above)), j.tol) << "join at " << j.at;
  }
  // Above 20, L0 - I0 is close to -2/(pi x); I0(25) = 5774560606.4663103.
  EXPECT_NEAR(-2 / (kPi * 25), TMath::StruveL0(25) - 5774560606.4663103, 0.003);
}

TEST(TMathSpecialTest, BesselReportsInvalidArguments) {
  mktest::ErrorState state;
  mktest::RecordingHandler rec;
  // K is infinite at 0 and not real below it, so these return 0 with a report. A negative order is
  // rejected for both K and I.
  EXPECT_EQ(0.0, TMath::BesselK0(0));
  EXPECT_EQ(0.0, TMath::BesselK1(-2));
  EXPECT_EQ(0.0, TMath::BesselK(-1, 1));
  EXPECT_EQ(0.0, TMath::BesselK(2, 0));
  EXPECT_EQ(0.0, TMath::BesselI(-1, 1.5));
  const std::vector<std::string> expected = {
      Msg(2000, "TMath::BesselK0", "*K0* Invalid argument x = 0\n"),
      Msg(2000, "TMath::BesselK1", "*K1* Invalid argument x = -2\n"),
      Msg(2000, "TMath::BesselK", "*K* Invalid argument(s) (n,x) = (-1, 1)\n"),
      Msg(2000, "TMath::BesselK", "*K* Invalid argument(s) (n,x) = (2, 0)\n"),
      Msg(2000, "TMath::BesselI", "*I* Invalid argument (n,x) = (-1, 1.5)\n")};
  // The newline at the end belongs to the recorded text. One entry per call also shows that
  // BesselK turns down x = 0 itself, before K0 or K1 could add reports of their own.
  EXPECT_EQ(expected, rec.Messages());
}

} // namespace
