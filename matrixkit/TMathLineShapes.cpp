// Line shapes: the Landau density and distribution, the Vavilov density and
// distribution, and the Voigt profile.
#include "matrixkit/TMathFunctions.h"

#include "matrixkit/TError.h"
#include "matrixkit/detail/Poly.h"

#include <cmath>
#include <memory>

namespace TMath {

namespace {

using matrixkit::detail::Poly;

// Evaluates the Landau, Vavilov and Voigt shapes from approximations chosen range by range. For
// Vavilov, VavilovSet turns kappa and beta2 into shape, edgeworth, kind and steps, and
// VavilovDenEval reads them, so the set-up must run first with the same arrays. Vavilov and
// VavilovI do both on local storage in each call, and VavilovI also interpolates a cumulative
// table. The smallest kappa values borrow the Landau density, scaled through LandauI. Voigt stands
// apart from the others.
double PolyRatio(const double *p, const double *q, int n, double t) { return Poly(p, n, t) / Poly(q, n, t); }

// Small-kappa shapes: each of shape[1]..shape[8] is a linear combination of the
// thirteen Chebyshev terms in the reduced kappa (x) and beta (y), fitted to the
// exact density (relative error about 4% of the local value plus 2% of the
// peak). Rows are shape[1]..shape[8]; shape[7] is the 0.95 point and shape[8]
// the 0.995 point of the distribution. Kind 4 keeps only shape[8].
constexpr double kFitKind2[8][13] = {
    {0.2867955542, 0.01670032119, 0.0007000393079, -5.615906449e-06, 0.03352629527, 0.007232413114,
     -0.00225869109, -0.001173875872, -0.0001068080172, -1.465172634e-05, -0.0009661204045, -0.0009571531868,
     3.140877808e-05},
    {0.3863362474, 0.03158805154, 0.003316020073, -5.713169658e-05, 0.1747909848, 0.04949922975,
     -0.001938628255, 0.02939723039, 0.0009599610545, -6.288019459e-05, 0.0101595134, 0.000257114569,
     0.0005123361241},
    {0.134508179, 0.02059682356, 0.002812758814, -1.192945599e-05, 0.02340327626, 0.01104199096,
     -0.002140859612, 0.001738766277, 0.0007627657968, -4.890459038e-05, 0.002308297148, -0.0005594153833,
     0.0004233327826},
    {1.451557559, -0.1186613643, -0.006101941799, 0.001008255871, -0.09575581397, -0.05103404303,
     0.0002919874695, 0.01737373361, -0.0009330519057, 0.0002096128223, -0.001613258436, -0.002194015541,
     0.0003797847119},
    {0.1151499913, 0.02040094371, -0.002205856421, -4.092870265e-05, -0.03745610278, 0.001666095493,
     0.01120268948, -0.01122196317, 0.0003798583225, 0.000127505133, -0.001008332368, 0.002525838471,
     -0.0001726295803},
    {0.03844317968, -0.0124479888, -0.0007671423509, 4.546067313e-05, -0.007724889578, -0.00528869245,
     -0.001550902865, 0.001033026066, 1.687302949e-05, 2.355661709e-05, -0.0007911319055, -0.0005976368524,
     3.038062024e-05},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {6.608675385, -0.738054433, 0.04391247982, -0.003177400436, -1.450360137, -0.3988454843, -0.03959156015,
     0.08893652096, -0.005908593146, 0.0004293344714, 0.02876535196, 0.005048852289, -0.001919946272},
};
// Used for kappa from 0.12 up to 0.22. Here row shape[7] is filled, because kind 3 changes from
// the exponential form to a tail at that point.
constexpr double kFitKind3Upper[8][13] = {
    {0.2879246023, -0.01338643518, 0.003383078853, -0.0002195775035, 0.05219704228, 0.01258936812,
     0.0003680547316, -0.00577026905, 0.0007715310202, -5.250319593e-06, -0.002165937092, -4.646256404e-05,
     0.0002009185652},
    {0.4342904508, -0.04720104245, 0.003538553821, 0.000166258106, 0.1339513056, 0.02762999542,
     -0.001611792658, 0.02835165036, 0.0001182266961, 9.258194088e-05, 0.007870739159, 0.002201219866,
     0.0004271873233},
    {0.2312395283, -0.08596994725, 0.01168787071, -0.0005769467636, 0.07387557506, 0.01546428471,
     -0.0001922276451, -0.01583970585, 0.002512542776, 4.655814622e-05, -0.004028432418, 0.000816939482,
     0.0007779536612},
    {1.269463485, 0.1856355909, -0.008985547801, -0.001906597362, -0.1809936402, -0.02641852625,
     0.001144744435, -0.03385003096, -0.003395112588, -0.000332283275, 0.0007203821964, -0.0001425197313,
     0.0004228982004},
    {0.009072320227, 0.03784251941, 0.004388779794, -1.641750506e-05, -0.0109528012, 0.005137221586,
     0.003307224212, -0.01419803133, -0.003012034587, -0.0001756545139, 0.002068689227, 0.001480811165,
     -5.714357375e-05},
    {0.02850405961, 0.01648133799, -0.002213744122, -4.671798517e-05, -0.01879391596, -0.004363653562,
     -0.0007513697995, 0.001502334784, -0.0008003272795, -1.672158725e-05, 0.001032168496, 0.0002362115299,
     -0.0001239871552},
    {5.45320357, -0.9065747202, 0.08661993387, -0.00764828459, -1.221835761, -0.3249643846, -0.0250887086,
     0.1204509463, -0.01824289839, 0.0022452591, 0.04012968043, 0.004464474868, -0.004395344017},
    {9.368990096, -1.611911822, 0.1639083832, -0.01466751817, -1.797246455, -0.5082040886, -0.05746775802,
     0.2080359125, -0.02109811161, 0.001437773439, 0.06344110186, 0.009151208582, -0.004784948667},
};
// Used for kappa from 0.02 up to 0.12; below that only kFitKind4 is read.
constexpr double kFitKind3Lower[8][13] = {
    {0.2699657369, 0.02790736732, -0.002098660253, -0.000314816209, 0.02528632745, 0.005835506874,
     0.0002861084655, 0.009722855116, -0.0003295462862, 0.0001540190859, 0.002454745306, 0.0002768240857,
     -0.0001984037961},
    {0.4478728487, 0.03507467366, -0.004070700939, -0.0002789048647, 0.04206754183, 0.00900432434,
     0.0002008822522, 0.01956031229, 0.001521936722, 0.0003560177129, 0.00457169345, 0.0006807049626,
     0.0001383412014},
    {0.296703682, 0.04032207783, -0.006584803698, -0.001188452106, 0.02451439643, 0.004331136007,
     0.0003143873598, -0.0004892691034, 0.001581663228, 0.0005624673841, 0.0001008158579, 0.0004047675643,
     -0.000106904744},
    {1.129572907, -0.07950782885, 0.01439649803, 0.001611463448, -0.04829295648, -0.007605206369,
     -0.0002998217713, 0.007925455447, -0.004052597056, -0.0008386290035, -0.0002094621864, -0.0001980875592,
     0.0003217809787},
    {-0.02702453825, -0.0009130397293, 0.0008646813877, 8.704611097e-05, 0.001634046294, 0.000867113602,
     0.0001621090472, 0.002997629834, 1.380767732e-05, -0.0001494993161, 0.001166037015, 0.0001053862305,
     0.0001185691004},
    {0.01806263101, -0.01021131552, 0.001350709718, 0.000356514201, -0.00632912084, -0.001144332391,
     -8.093720894e-05, 0.0001737745225, -0.0002509038185, -0.0001093389311, -0.0002303651477, 6.174086408e-05,
     7.173675794e-05},
    {10.23058081, -3.551860674, 0.7087368305, -0.1057444843, -1.995138677, -0.457003887, 0.00405677066,
     0.5231172851, -0.01172668831, -0.0125248921, 0.04813413445, -0.0275326373, 0.004252315929},
    {21.43358424, -11.63234996, 4.476779668, -0.9719232697, -3.40826627, -1.105377983, -0.2115889988,
     1.728362296, -0.9776825413, 0.2502747213, 0.7900935299, 0.133229773, -0.2095308247},
};
// Coefficients for shape[8] alone, for kappa from 0.01 up to 0.02. The reduced kappa runs from
// -1.25 to just below -1 here, outside the usual Chebyshev interval, so these values cannot be
// exchanged with a row of the other tables.
constexpr double kFitKind4[13] = {-857.3876916, -1326.448932,  -520.4221018, -90.33243088, 182.0285562,
                                  -9.116127292, -0.9773058987, 279.6516553,  110.7692556,  19.6971485,
                                  -10.04250835, -0.5805361189, -3.203638219};

// 1, x, T2(x), T3(x), y, T2(y), T3(y), x y, T2(x) y, T3(x) y, T2(y) x, T3(y) x, T2(x) T2(y).
void VavilovTerms(double x, double y, double *t) {
  // Chebyshev recurrence T3 = 2 x T2 - x, applied to both variables.
  const double x2 = 2 * x * x - 1, x3 = 2 * x * x2 - x;
  const double y2 = 2 * y * y - 1, y3 = 2 * y * y2 - y;
  const double v[13] = {1, x, x2, x3, y, y2, y3, x * y, x2 * y, x3 * y, y2 * x, y3 * x, x2 * y2};
  for (int i = 0; i < 13; ++i)
    t[i] = v[i];
}

// Plain scalar product: the coefficients must be in the order in which VavilovTerms writes its
// thirteen terms.
double Dot13(const double *c, const double *t) {
  double s = 0;
  for (int i = 0; i < 13; ++i)
    s += c[i] * t[i];
  return s;
}

} // namespace

// ---- Landau

double Landau(double x, double location, double sigma, bool normalized) {
  // One numerator and denominator pair for each middle range of v, followed by the short
  // correction series a1 and a2 for the two outer ranges. A pair is valid only with the argument
  // and prefactor of its own branch.
  static const double p1[5] = {0.4259894875, -0.1249762550, 0.03984243700, -0.006298287635, 0.001511162253};
  static const double q1[5] = {1.0, -0.3388260629, 0.09594393323, -0.01608042283, 0.003778942063};
  static const double p2[5] = {0.1788541609, 0.1173957403, 0.01488850518, -0.001394989411, 0.0001283617211};
  static const double q2[5] = {1.0, 0.7428795082, 0.3153932961, 0.06694219548, 0.008790609714};
  static const double p3[5] = {0.1788544503, 0.09359161662, 0.006325387654, 0.00006611667319,
                               -0.000002031049101};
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
  // All ranges are in this reduced variable; location and sigma play no further part until the
  // final scaling.
  const double v = (x - location) / sigma;
  double den;
  if (v < -5.5) {
    const double u = std::exp(v + 1);
    // Far out the density is below every double; exp(v + 1) itself underflowing to 0 means the same.
    if (u == 0)
      return 0;
    // The density drops doubly exponentially on this side: at v = -6, u is about 0.0067 and the
    // exponent already about -148.
    den = 0.3989422803 * (std::exp(-1 / u) / std::sqrt(u)) * (1 + (a1[0] + (a1[1] + a1[2] * u) * u) * u);
  } else if (v < -1) {
    // The steep factor exp(-u) sqrt(u) is computed exactly, so the rational fit has to follow only
    // the slowly varying rest.
    const double u = std::exp(-v - 1);
    den = std::exp(-u) * std::sqrt(u) * PolyRatio(p1, q1, 5, v);
  } else if (v < 1) {
    den = PolyRatio(p2, q2, 5, v);
  } else if (v < 5) {
    den = PolyRatio(p3, q3, 5, v);
  } else if (v < 12) {
    // From here up the density falls roughly as 1/v^2. That factor is taken out and the fit runs
    // in u = 1/v, which stays small.
    const double u = 1 / v;
    den = u * u * PolyRatio(p4, q4, 5, u);
  } else if (v < 50) {
    const double u = 1 / v;
    den = u * u * PolyRatio(p5, q5, 5, u);
  } else if (v < 300) {
    const double u = 1 / v;
    den = u * u * PolyRatio(p6, q6, 5, u);
  } else {
    // The logarithmic shift makes u*u the leading term of the tail, so two correction coefficients
    // are enough. At v = 300, u is about 0.0034 instead of 0.0033.
    const double u = 1 / (v - v * std::log(v) / (v + 1));
    den = u * u * (1 + (a2[0] + a2[1] * u) * u);
  }
  // Without normalized the result is the density of the reduced variable, so its integral over x
  // is sigma and not 1.
  return normalized ? den / sigma : den;
}

double LandauI(double x) {
  // Separate fits for the integral; they share neither coefficients nor all range limits with
  // Landau.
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

  // Takes the reduced variable: a caller with a location and a sigma has to pass (x - location) /
  // sigma.
  const double v = x;
  if (v < -5.5) {
    const double u = std::exp(v + 1);
    // Same leading factor as in the density but multiplied by sqrt(u) instead of divided by it.
    // When u underflows to 0 the product is 0 as well.
    return 0.3989422803 * std::exp(-1 / u) * std::sqrt(u) * (1 + (a1[0] + (a1[1] + a1[2] * u) * u) * u);
  }
  if (v < -1) {
    const double u = std::exp(-v - 1);
    return (std::exp(-u) / std::sqrt(u)) * PolyRatio(p1, q1, 5, v);
  }
  if (v < 1)
    return PolyRatio(p2, q2, 4, v);
  // The range changes at 4 here, while the density changes at 5, so the branches of the two
  // functions cannot be merged.
  if (v < 4)
    return PolyRatio(p3, q3, 4, v);
  if (v < 12)
    return PolyRatio(p4, q4, 4, 1 / v);
  if (v < 50)
    return PolyRatio(p5, q5, 4, 1 / v);
  if (v < 300)
    return PolyRatio(p6, q6, 4, 1 / v);
  const double u = 1 / (v - v * std::log(v) / (v + 1));
  // Computes the small upper tail, about u, and subtracts it from 1.
  return 1 - (1 + (a2[0] + a2[1] * u) * u) * u;
}

// ---- Vavilov

namespace {

// The Edgeworth expansion around the Gaussian limit, for kappa from 0.29.
void SetEdgeworth(double kappa, double beta2, double *shape, double *edgeworth, int &kind, int &steps) {
  // Kind 1 makes VavilovDenEval read the edgeworth array; the other kinds leave it unused.
  kind = 1;
  steps = 100;
  const double w = 1 / std::sqrt(kappa);
  // shape[0] and shape[8] are the lower and upper ends of the tabulated range, and the density
  // counts as 0 outside them.
  shape[0] =
      (-0.032227 * beta2 - 0.074275) * kappa + (0.24533 * beta2 + 0.070152) * w + (-0.5561 * beta2 - 3.1579);
  shape[8] =
      (-0.013483 * beta2 - 0.048801) * kappa + (-1.6921 * beta2 + 8.3656) * w + (-0.73275 * beta2 - 3.5226);
  // alpha[2] is the variance of lambda and the higher entries are the higher cumulants; the index
  // equals the order, so entries 0 and 1 stay unused.
  double alpha[6] = {0, 0, 0, 0, 0, 0};
  for (int j = 2; j <= 5; ++j)
    alpha[j] = (1.0 / (j - 1) - beta2 / j) / std::pow(kappa, j - 1);
  // The reciprocal of the standard deviation, not the deviation itself: kappa = 4 with beta2 = 0
  // has variance 0.25 and gives sigma = 2.
  const double sigma = std::sqrt(kappa / (1 - 0.5 * beta2));
  const double s2 = sigma * sigma;
  // g3, g4 and g5 are the cumulants in units of the standard deviation; all are 0 for a pure
  // Gaussian.
  const double g3 = alpha[3] * s2 * sigma;
  const double g4 = s2 * s2 * (3 * alpha[2] * alpha[2] + alpha[4]) - 3;
  const double g5 = s2 * s2 * sigma * (alpha[5] + 10 * alpha[2] * alpha[3]) - 10 * g3;
  // The negative of the mean of lambda, so adding it centres the variable; 0.42278434 is 1 minus
  // Euler's constant.
  edgeworth[0] = std::log(kappa) + beta2 + 0.42278434;
  edgeworth[1] = sigma;
  // Entries 2 to 7 weight the Hermite polynomials of order 3, 4, 5, 6, 7 and 9, with factors 1/6,
  // 1/24, 1/120, 1/72, 1/144 and 1/1296. VavilovDenEval pairs them by position.
  edgeworth[2] = 0.16666667 * g3;
  edgeworth[3] = 0.041666667 * g4;
  edgeworth[4] = 0.0083333333 * g5;
  edgeworth[5] = 0.013888889 * g3 * g3;
  edgeworth[6] = 0.0069444444 * g3 * g4;
  edgeworth[7] = 0.00077160493 * g3 * g3 * g3;
  // The Gaussian norm 1/sqrt(2 pi) times sigma, which converts the density of the standardized
  // variable into one of lambda.
  edgeworth[8] = 0.39894228 * sigma;
}

// The fitted shapes below kappa 0.29.
void SetSmallKappaShape(double kappa, double beta2, double *shape, int &kind, int &steps) {
  // Points to rows of thirteen coefficients; table, kmax and shape[0] belong together and are set
  // in one branch.
  const double(*fit)[13];
  double kmax;
  if (kappa >= 0.22) {
    kind = 2;
    steps = 150;
    fit = kFitKind2;
    kmax = 0.3;
    shape[0] = -3.05;
  } else if (kappa >= 0.12) {
    kind = 3;
    steps = 200;
    fit = kFitKind3Upper;
    kmax = 0.2;
    shape[0] = -3.04;
  } else {
    // Both kinds share the lower table's kmax and start point, but kind 4 returns before fit is
    // used.
    kind = kappa >= 0.02 ? 3 : 4;
    steps = 200;
    fit = kFitKind3Lower;
    kmax = 0.1;
    shape[0] = -3.03;
  }
  double t[13];
  // Maps kappa so that kmax becomes 1 and kmax - 0.08 becomes -1, and beta so that 1 becomes 1 and
  // 0.05 becomes -1. With kmax = 0.3, kappa = 0.25 gives -0.25. The tables hold only for this
  // scaling.
  VavilovTerms(1 + (kappa - kmax) * (2 / 0.08), 1 + (std::sqrt(beta2) - 1) * 2 / (1 - 0.05), t);
  if (kind == 4) {
    shape[8] = Dot13(kFitKind4, t);
    return;
  }
  for (int i = 1; i <= 8; ++i)
    if (i != 7 || kind == 3)
      shape[i] = Dot13(fit[i - 1], t);
}

// An exponential fall cut off on the left by a second exponential inside the exponent. shape[5]
// and shape[6] bend the two exponents quadratically; with both at 0 it is shape[1] exp(-shape[2]
// lambda - shape[3] exp(-shape[4] lambda)).
double VavilovExpForm(double lambda, const double *shape) {
  return shape[1] * std::exp(-shape[2] * (lambda + shape[5] * lambda * lambda) -
                             shape[3] * std::exp(-shape[4] * (lambda + shape[6] * lambda * lambda)));
}

} // namespace

// Prepares everything VavilovDenEval needs, in a fixed order: range and parameters, step width,
// tail constants, then the optional table. If kappa is outside 0.01 to 12, kind is 0 and steps and
// the arrays are left untouched, so a caller must look at kind before using them. cumulative may
// be null when mode is false.
void VavilovSet(double kappa, double beta2, bool mode, double *cumulative, double *shape, double *edgeworth,
                int &kind, int &steps) {
  // Set before the range check so that a rejected kappa leaves a kind for which VavilovDenEval
  // returns 0.
  kind = 0;
  if (kappa < 0.01 || kappa > 12) {
    TError::Error("Vavilov distribution", "illegal value of kappa");
    return;
  }
  // Clears entries that the chosen kind does not fill, so nothing from an earlier use of the array
  // remains.
  for (int i = 0; i < 14; ++i)
    shape[i] = 0;
  if (kappa < 0.29) {
    SetSmallKappaShape(kappa, beta2, shape, kind, steps);
  } else {
    SetEdgeworth(kappa, beta2, shape, edgeworth, kind, steps);
  }
  // Step width and its reciprocal; steps intervals span exactly shape[0] to shape[8]. The
  // reciprocal saves a division when VavilovI looks up a table index.
  shape[9] = (shape[8] - shape[0]) / steps;
  shape[10] = 1 / shape[9];
  if (kind == 3) {
    // Join the 1/lambda tail at shape[7] so that it carries the last 0.045 up to shape[8].
    const double s7 = shape[7], s8 = shape[8];
    // The tail is A / lambda^2 + B / lambda, with A in shape[11] and B in shape[12]. Its integral
    // from s7 to s8 is -d A + B / e, and setting that to 0.045 = 0.995 - 0.95 gives the formula
    // for shape[12].
    const double d = (s7 - s8) / (s7 * s8);
    const double e = 1 / std::log(s8 / s7);
    const double g = VavilovExpForm(s7, shape);
    // Follows from the second condition, A + B s7 = g s7^2, which makes the tail meet the
    // exponential form at s7 without a jump. shape[12] depends on this value and has to come after
    // it.
    shape[11] = s7 * s7 * (g - 0.045 * e / s7) / (1 + d * e * s7);
    shape[12] = (0.045 + d * shape[11]) * e;
  } else if (kind == 4) {
    // Scales the Landau density so that its area up to shape[8] is 0.995.
    shape[13] = 0.995 / LandauI(shape[8]);
  }

  // Builds the running integral by the trapezoidal rule. It reads the density through
  // VavilovDenEval, so the tail constants above must already be in place.
  if (mode) {
    cumulative[0] = 0;
    double previous = VavilovDenEval(shape[0], shape, edgeworth, kind);
    for (int k = 1; k <= steps; ++k) {
      const double f = VavilovDenEval(shape[0] + k * shape[9], shape, edgeworth, kind);
      // Collects sums of neighbouring values without the factor of half a step, which is applied
      // to the whole table afterwards. Each density value is computed once and carried over in
      // previous.
      cumulative[k] = cumulative[k - 1] + previous + f;
      previous = f;
    }
    const double half = 0.5 * shape[9];
    for (int k = 0; k <= steps; ++k)
      cumulative[k] *= half;
  }
}

// Chooses the formula by kind and gives 0 for an unknown kind or a lambda outside shape[0] to
// shape[8]. All state comes in through the arrays, so one VavilovSet can serve many evaluations.
double VavilovDenEval(double lambda, const double *shape, const double *edgeworth, int kind) {
  if (kind < 1 || kind > 4)
    return 0;
  if (lambda < shape[0] || lambda > shape[8])
    return 0;
  if (kind == 1) {
    // Standardized variable: shifted by minus the mean, then multiplied by the reciprocal standard
    // deviation.
    const double v = (lambda + edgeworth[0]) * edgeworth[1];
    // Hermite polynomials indexed by their order; h[0] is not used. The recurrence needs the two
    // preceding orders: v = 2 gives h[2] = 3, h[3] = 2 and h[4] = 2*2 - 3*3 = -5.
    double h[10];
    h[1] = v;
    h[2] = v * v - 1;
    h[3] = v * h[2] - 2 * v;
    for (int n = 4; n <= 9; ++n)
      h[n] = v * h[n - 1] - (n - 1) * h[n - 2];
    // Order 8 has no weight of its own and is computed only because h[9] needs it.
    double s = 1 + edgeworth[2] * h[3] + edgeworth[3] * h[4] + edgeworth[4] * h[5] + edgeworth[5] * h[6] +
               edgeworth[6] * h[7] + edgeworth[7] * h[9];
    // The truncated expansion can turn negative away from the peak, which a density must not.
    if (s < 0)
      s = 0;
    return edgeworth[8] * std::exp(-0.5 * v * v) * s;
  }
  // Kind 2 uses the exponential form over the whole range, kind 3 only below the joining point
  // shape[7].
  if (kind == 2 || (kind == 3 && lambda < shape[7]))
    return VavilovExpForm(lambda, shape);
  if (kind == 3)
    return (1 / lambda) * (shape[11] / lambda + shape[12]);
  return shape[13] * Landau(lambda, 0, 1, false);
}

// Repeats the whole set-up in each call. To scan many x at fixed kappa and beta2, it is cheaper to
// call VavilovSet once and then VavilovDenEval. An illegal kappa is reported there and gives 0
// here.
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
  // Room for the largest steps value, 200, plus the starting point. A new kind with more steps
  // needs a larger table here.
  std::unique_ptr<double[]> cumulative(new double[201]);
  VavilovSet(kappa, beta2, true, cumulative.get(), shape, edgeworth, kind, steps);
  // Must come before any table access: after a rejected kappa the array has not been written.
  if (kind == 0)
    return 0;
  if (x < shape[0])
    return 0;
  if (x >= shape[8])
    return 1;
  const double t = x - shape[0];
  // Index of the table interval holding x. With a step of 0.1, t = 0.25 gives k = 2, and x lies
  // halfway between entries 2 and 3.
  int k = static_cast<int>(std::floor(t * shape[10]));
  // Rounding can put k on the last table point just below the upper end; keep k+1 inside the table.
  if (k > steps - 1)
    k = steps - 1;
  // Linear interpolation: the distance past point k, as a fraction of the step, times the rise to
  // point k + 1.
  const double r = cumulative[k] + (t - k * shape[9]) * (cumulative[k + 1] - cumulative[k]) * shape[10];
  // The table comes from fitted densities and a numerical integral, so its upper entries may
  // slightly exceed 1.
  return r > 1 ? 1 : r;
}

// ---- Voigt

double Voigt(double x, double sigma, double width, int r) {
  // sigma is the Gaussian standard deviation and width the full Lorentzian width at half maximum.
  // The cases with one of them at 0 must be settled first, because everything later divides by
  // sigma.
  if (sigma < 0 || width < 0 || (sigma == 0 && width == 0))
    return 0;
  // Pure Lorentzian with 0.159154943 = 1/(2 pi), the same form as BreitWigner around 0.
  if (sigma == 0)
    return width * 0.159154943 / (x * x + width * width * 0.25);
  if (width == 0)
    return 0.39894228 / sigma * std::exp(-x * x / (2 * sigma * sigma));

  // Clamps the accuracy setting to 2 to 5. A larger r moves the limits r0 and r1 outwards, so the
  // simpler formulas take over later.
  if (r < 2)
    r = 2;
  if (r > 5)
    r = 5;
  // Position and half Lorentzian width, both in units of sqrt(2) sigma; sigma = 1 and width = 2
  // give Y of about 0.707.
  const double X = x / sigma / 1.41421356;
  const double Y = width / 2 / sigma / 1.41421356;
  // Limits on |X| + Y; subtracting Y below turns them into limits on |X| alone. For r = 4 they are
  // about 146.7 and 14.7.
  const double r0 = 1.51 * std::exp(1.144 * r);
  const double r1 = 1.6 * std::exp(0.554 * r);
  const double l0 = r0 - Y;
  double l1 = r1 - Y;
  double l2 = 6.8 - Y;
  const double l3 = 3.097 * Y - 0.45;
  const double l4 = 18.1 * Y + 1.65;
  // For a nearly vanishing Lorentzian part this disables the two middle formulas, which are
  // proportional to Y, and leaves everything up to l0 to the last branch with its explicit
  // Gaussian term.
  if (Y <= 1e-6) {
    l1 = l0;
    l2 = l0;
  }
  const double c0 = 0.56418958;
  const double A = std::fabs(X);
  const double U = X * X;
  const double V = Y * Y;
  double k;
  if (A > l0) {
    // Far out only the Lorentzian wing remains; c0 is 1/sqrt(pi).
    k = Y * c0 / (U + V);
  } else if (A > l1) {
    // The two middle regions use ratios of polynomials in U, with coefficients that depend only on
    // V. The order of the tests matters: each branch relies on the larger limits having failed
    // already.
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
                            y * (2256.981 +
                                 y * (1074.409 + y * (369.1989 + y * (88.26741 + y * (13.39880 + y)))))))));
    const double z2 =
        211.678 +
        y * (902.3066 +
             y * (1758.336 +
                  y * (2037.310 +
                       y * (1549.675 + y * (793.4273 + y * (266.2987 + y * (53.59518 + y * 5.0)))))));
    const double z4 =
        78.86585 +
        y * (308.1852 + y * (497.3014 + y * (479.2576 + y * (269.2916 + y * (80.39278 + y * 10.0)))));
    const double z6 = 22.03523 + y * (55.02933 + y * (92.75679 + y * (53.59518 + y * 10.0)));
    const double z8 = 1.496460 + y * (13.39880 + y * 5.0);
    const double p0 =
        153.5168 +
        y * (549.3954 +
             y * (919.4955 +
                  y * (946.8970 +
                       y * (662.8097 +
                            y * (328.2151 +
                                 y * (115.3772 + y * (27.93941 + y * (4.264678 + y * 0.3183291))))))));
    const double p2 =
        -34.16955 +
        y * (-1.322256 +
             y * (124.5975 +
                  y * (189.7730 + y * (139.4665 + y * (56.81652 + y * (12.79458 + y * 1.2733163))))));
    const double p4 =
        2.584042 + y * (10.46332 + y * (24.01655 + y * (29.81482 + y * (12.79568 + y * 1.9099744))));
    const double p6 = -0.07272979 + y * (0.9377051 + y * (4.266322 + y * 1.273316));
    const double p8 = 0.0005480304 + y * 0.3183291;
    k = 1.7724538 * (p0 + U * (p2 + U * (p4 + U * (p6 + U * p8)))) /
        (z0 + U * (z2 + U * (z4 + U * (z6 + U * (z8 + U)))));
  } else {
    // Six sample points with two weights each; every point is used at +t[j] and -t[j], which makes
    // the sum symmetric in X.
    static const double t[6] = {0.31424038, 0.94778839, 1.5976826, 2.2795071, 3.020637, 3.8897249};
    static const double c[6] = {1.0117281,   -0.75197147,    0.012557727,
                                0.010022008, -0.00024206814, 5.0084806e-7};
    static const double s[6] = {1.393237, 0.23115241, -0.15535147, 0.0062183662, 9.1908299e-5, -6.2752596e-7};
    // Shift of Y that keeps the denominators at 2.25 or more even for Y = 0; the 2.25 in the loop
    // is its square and the 3 in yf its double, so they change together.
    const double y0 = 1.5;
    const double yq = Y + y0;
    const double yq2 = yq * yq;
    // Chooses between two forms of the sum. It depends only on A and Y, so it is fixed for the
    // whole loop, and the same flag must govern the step after it.
    const bool near = A <= l4;
    const double yf = Y + 3;
    k = 0;
    for (int j = 0; j < 6; ++j) {
      const double dmx = X - t[j];
      const double dm = dmx * dmx;
      const double fm = 1 / (dm + yq2);
      const double xm = fm * dmx;
      const double ym = fm * yq;
      const double dpx = X + t[j];
      const double dp = dpx * dpx;
      const double fp = 1 / (dp + yq2);
      const double xp = fp * dpx;
      const double yp = fp * yq;
      if (near)
        k += c[j] * (ym + yp) - s[j] * (xm - xp);
      else
        k += (c[j] * (dm * fm - y0 * ym) + s[j] * yf * xm) / (dm + 2.25) +
             (c[j] * (dp * fp - y0 * yp) - s[j] * yf * xp) / (dp + 2.25);
    }
    // The second form leaves out the Gaussian core and a factor Y, which are put back here; as Y
    // goes to 0, k tends to exp(-X^2).
    if (!near)
      k = Y * k + std::exp(-U);
  }
  // Divides by sqrt(2 pi) sigma to give unit area. With k = exp(-X^2) this equals the pure
  // Gaussian returned above, so the result is continuous as width goes to 0.
  return k / 2.506628 / sigma;
}

} // namespace TMath
