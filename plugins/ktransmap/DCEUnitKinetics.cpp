// The pharmacokinetic models as linear least-squares problems on integrals
// of the tissue and AIF curves: straight lines (Vp only, Patlak, Ktrans
// only) and SVD solves (Tofts-Kermode, extended Tofts, two-compartment
// exchange), each with its model curve and sum of squared residuals.

#include "plugins/ktransmap/DCEUnit.h"

#include "parameters/PermeabilityAttrib.h"
#include "utilities/math/MathUtils.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

// Fits kinetic models without iteration by making them linear in running integrals. The create
// functions turn the curves into design columns plus fitTissue and fitAIF, doModelFit sends a
// model code to the line fit or the SVD solve, and getChiSq rebuilds the model from the
// coefficients to score it. The matrix for the chosen model must therefore be filled from the
// current curves first. The coefficients in svdX and the work buffers belong to the unit and are
// overwritten by each fit. A failed solve returns kFailedFit, which loses against any ordinary
// chi-square.
constexpr float kFailedFit = 1.0e20f;

} // namespace

// The first row has area 0; a uniform step of 2 with values 1, 3, 5 gives 0, 4, 12. The shift lets
// one routine read curves indexed by sample (shift O) and areas indexed by fit row (shift 0).
template <class T> void DCEUnit::RunningArea(const T *v, int shift, double *area) const {
  const int O = onsetOffset, M = fitCount;
  const float *t = timeAxis.get();
  const double uniformStep = M >= 2 ? static_cast<double>(t[O + 2]) - t[O + 1] : 0.0;
  area[1] = 0;
  for (int i = 2; i <= M; ++i) {
    const double h = uniformSampling ? uniformStep : static_cast<double>(t[O + i]) - t[O + i - 1];
    area[i] = area[i - 1] + 0.5 * h * (static_cast<double>(v[shift + i - 1]) + v[shift + i]);
  }
}

// Either argument may be null, which leaves its columns as they were; the AIF columns can thus
// stay in place while only the tissue changes.
void DCEUnit::create3pConvMatrix(float *tissue, float *aifValues) {
  const int O = onsetOffset, M = fitCount;
  double **A = design3.get();
  if (tissue) {
    RunningArea(tissue, O, area1.get());
    for (int i = 1; i <= M; ++i) {
      // The minus sign makes the fitted x[2] the positive washout rate in tissue = x1 * AIF area -
      // x2 * tissue area + x3 * AIF.
      A[i][2] = -area1[i];
      fitTissue[i] = tissue[O + i];
    }
  }
  if (aifValues) {
    RunningArea(aifValues, O, area1.get());
    for (int i = 1; i <= M; ++i) {
      A[i][1] = area1[i];
      A[i][3] = aifValues[O + i];
      fitAIF[i] = aifValues[O + i];
    }
  }
}

void DCEUnit::create4pConvMatrix(float *tissue, float *aifValues) {
  const int O = onsetOffset, M = fitCount;
  double **Bm = design4.get();
  // The area of the area: the first is indexed by fit row, the curve by sample.
  auto twice = [&](const float *v) {
    RunningArea(v, O, area1.get());
    // Reads the area just made, so the order matters; afterwards area1 holds the single and area2
    // the double integral, until the next call replaces both.
    RunningArea(area1.get(), 0, area2.get());
  };
  if (tissue) {
    twice(tissue);
    for (int i = 1; i <= M; ++i) {
      Bm[i][1] = -area2[i];
      Bm[i][2] = -area1[i];
      fitTissue[i] = tissue[O + i];
    }
  }
  if (aifValues) {
    twice(aifValues);
    for (int i = 1; i <= M; ++i) {
      Bm[i][3] = area2[i];
      Bm[i][4] = area1[i];
      fitAIF[i] = aifValues[O + i];
    }
  }
}

// The coefficients must sit at the index of their column, with all those the model reads set.
// Residuals are unweighted, even when the solve weighted its rows.
float DCEUnit::getChiSq(double **A, float *y, double *x, KineticModel m, float *fitCurve) {
  const int M = fitCount, E = baselineEnd;
  double chi = 0;
  for (int i = 1; i <= M; ++i) {
    double f = 0;
    switch (m) {
    case VpOnly:
      f = x[3] * A[i][3];
      break;
    case Patlak:
      f = x[1] * A[i][1] + x[3] * A[i][3];
      break;
    case ToftsKermode:
      f = x[1] * A[i][1] + x[2] * A[i][2];
      break;
    case ExtendedTofts:
      f = x[1] * A[i][1] + x[2] * A[i][2] + x[3] * A[i][3];
      break;
    case TwoCompartmentExchange:
      f = x[1] * A[i][1] + x[2] * A[i][2] + x[3] * A[i][3] + x[4] * A[i][4];
      break;
    case KtransOnly:
      f = x[1] * A[i][1];
      break;
    default:
      break;
    }
    const float model = static_cast<float>(f);
    if (fitCurve)
      fitCurve[E + i] = model;
    const double d = y[i] - model;
    chi += d * d;
  }
  return static_cast<float>(chi);
}

float DCEUnit::getLinearizedKinModel(PermModelParam *r, KineticModel m, float *fitCurve) {
  const int M = fitCount;
  double **A = design3.get();
  // All models but VpOnly skip the early rows, where the areas are still small: M = 12 starts at
  // row 4 and fits 9 rows.
  const int k0 = m == VpOnly ? 1 : std::max(1, static_cast<int>(std::floor(M / 3.0)));
  const int n = M - k0 + 1;
  for (int i = k0, j = 1; i <= M; ++i, ++j) {
    const float p = fitAIF[i], y = fitTissue[i];
    if (m == VpOnly) {
      lineX[j] = p;
      lineY[j] = y;
    } else if (m == Patlak) {
      // Dividing the model by the AIF leaves a line whose slope is the transfer rate and whose
      // intercept is the plasma volume. A zero AIF sample divides by 1 instead.
      const float b = p != 0 ? p : 1.0f;
      lineX[j] = static_cast<float>(A[i][1] / b);
      lineY[j] = y / b;
    } else {
      lineX[j] = static_cast<float>(A[i][1]);
      lineY[j] = y;
    }
  }
  float slope = 0, intercept = 0;
  double *x = svdX.get();
  if (m == Patlak) {
    MathUtils::lin_fit(lineX.get(), lineY.get(), n, ones.get(), &slope, &intercept, nullptr, nullptr, nullptr,
                       nullptr, nullptr, nullptr, nullptr, nullptr);
    x[1] = slope;
    x[3] = std::max(intercept, 0.0f);
  } else {
    MathUtils::lin_fit(lineX.get(), lineY.get(), n, ones.get(), &slope, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr, nullptr, nullptr, nullptr);
    x[1] = m == VpOnly ? 0 : slope;
    x[3] = m == VpOnly ? slope : 0;
  }
  // svdX may still hold the coefficients of an earlier SVD solve, so the unused ones are cleared.
  x[2] = 0;
  x[4] = 0;
  r->vp = static_cast<float>(plasmaFraction * 100 * x[3]);
  // From per second to per minute, and from plasma to blood: x1 = 0.002 with a plasma fraction of
  // 0.55 gives 0.066.
  r->Ktrans = static_cast<float>(plasmaFraction * 60 * x[1]);
  return getChiSq(A, fitTissue.get(), x, m, fitCurve);
}

// The weights scale the design only, so the caller has to pass a right-hand side that is already
// weighted.
bool DCEUnit::SolveBySVD(double **design, int n, const float *rhs, const float *weight, double *x) {
  const int M = fitCount;
  double **U = svdU.get();
  // The decomposition overwrites its input, so it gets a copy and the design remains usable for
  // getChiSq and for the next pixel.
  for (int i = 1; i <= M; ++i) {
    const double w = weight ? weight[i] : 1.0;
    for (int j = 1; j <= n; ++j)
      U[i][j] = design[i][j] * w;
    svdRhs[i] = rhs[i];
  }
  try {
    MathUtils::dsvdcmp_double(U, M, n, svdW.get(), svdV.get());
  } catch (const std::exception &) {
    return false; // no convergence
  }
  MathUtils::dsvbksb(U, svdW.get(), svdV.get(), M, n, svdRhs.get(), x);
  return true;
}

float DCEUnit::getNonLinearKinModel(PermModelParam *r, KineticModel m, float *fitCurve) {
  const PermeabilityAttrib &s = *PermeabilityAttrib::GetInstance();
  const int M = fitCount;
  double *x = svdX.get();
  if (m == ToftsKermode || m == ExtendedTofts) {
    const int n = m == ToftsKermode ? 2 : 3;
    if (!SolveBySVD(design3.get(), n, fitTissue.get(), nullptr, x))
      return kFailedFit;
    if (n == 2)
      x[3] = 0;
    const double v = m == ExtendedTofts ? x[3] : 0.0;
    if (x[2] < 0)
      x[2] = 0;
    const double d = std::max(v, 0.0);
    // The first coefficient is Ktrans + kep * vp, so the product is taken off. With x = 0.004,
    // 0.005, 0.1 and a plasma fraction of 0.55, g is 0.0035, Ktrans 0.1155, kep 0.3 and ve 38.5.
    double g = x[1] - x[2] * d;
    if (g < 0) {
      x[1] = 0;
      g = 0;
    }
    r->kep = static_cast<float>(60 * x[2]);
    r->vp = static_cast<float>(plasmaFraction * d * 100);
    r->Ktrans = static_cast<float>(plasmaFraction * g * 60);
    r->ve = r->kep != 0 ? std::min(500.0f, r->Ktrans * 100 / r->kep) : 0.0f;
    return getChiSq(design3.get(), fitTissue.get(), x, m, fitCurve);
  }
  if (m != TwoCompartmentExchange)
    return 0;

  // The plasma flow is fitted, or fixed at the pixel's deconvolution flow:
  // the residue peak is flow times dt (the convolution matrix has no dt),
  // and the design's columns are per second.
  const bool fitFlow = s.useAIFforVOF;
  const int np = fitFlow ? 4 : 3;
  const float phi = fitFlow || dt == 0 ? 0.0f : residueFlow / dt;
  double **Bm = design4.get();
  float *rhs = lineY.get();
  for (int i = 1; i <= M; ++i) {
    const float w = s.fWeightByAIF ? std::max(0.0f, fitAIF[i]) : 1.0f;
    rowWeight[i] = w;
    // With the flow fixed, its known share moves to the right-hand side and only three columns are
    // solved; y is weighted here to match the design rows.
    const float y = fitFlow ? fitTissue[i] : static_cast<float>(fitTissue[i] - phi * Bm[i][4]);
    rhs[i] = y * w;
  }
  if (!SolveBySVD(Bm, np, rhs, rowWeight.get(), x))
    return kFailedFit;
  const float Fp = fitFlow ? static_cast<float>(x[4]) : phi;
  // getChiSq reads all four coefficients, so the fixed flow takes the place of the one not solved
  // for.
  if (!fitFlow)
    x[4] = phi;

  const float x1 = static_cast<float>(x[1]), x2 = static_cast<float>(x[2]), x3 = static_cast<float>(x[3]);
  // Together these tests force a positive flow, which the divisions below need. Failures from here
  // to the chi-square leave both the record and fitCurve unwritten.
  if (x1 <= 0 || Fp * x1 <= 0)
    return kFailedFit;
  // Worked through with Fp = 0.01 and x1 to x3 = 0.01, 0.3, 0.001: T = 10, D = 20, X = 5, then v =
  // 0.05 and E = 0.0025. At a plasma fraction of 1 that is ve 5, vp 5, Ktrans 0.15, kep 3 and an
  // extraction of 20 percent.
  const float T = x3 / (Fp * x1);
  const float D = x2 / x1 - T;
  if (D <= 0)
    return kFailedFit;
  const float X = 1 / (x1 * D);
  if (X < 0 || T < 0)
    return kFailedFit;
  const float chi = getChiSq(Bm, fitTissue.get(), x, TwoCompartmentExchange, fitCurve);

  float v = Fp * (T - X);
  // A volume out of range counts as none, which also brings Ktrans, kep and the extraction to 0,
  // while flow and transit times are kept.
  if (v > 500 || v < 0)
    v = 0;
  // This E is the exchange rate per second, not the last pre-contrast dynamic that getChiSq calls
  // E.
  const float E = v / D;
  r->ve = plasmaFraction * 100 * v;
  r->capillaryMTT = std::min(100.0f, X);
  r->totalMTT = std::min(500.0f, T);
  r->vp = plasmaFraction * 100 * X * Fp;
  // With a blood AIF, E is PS / (1 - Hct): Ktrans takes the plasma fraction
  // as in the other models, kep (E over the fraction v) does not.
  r->Ktrans = plasmaFraction * 60 * E;
  r->kep = v > 0.01f ? 60 * E / v : 0.0f;
  r->extractionFraction = 100 * E / (Fp + E);
  r->bloodFlow = tissueScale * Fp * 60;
  return chi;
}

float DCEUnit::doModelFit(PermModelParam *r, float *fitCurve, KineticModel m) {
  switch (m) {
  case VpOnly:
  case Patlak:
  case KtransOnly:
    return getLinearizedKinModel(r, m, fitCurve);
  case ToftsKermode:
  case ExtendedTofts:
  case TwoCompartmentExchange:
    return getNonLinearKinModel(r, m, fitCurve);
  default:
    return 0;
  }
}

// Incremental is the one code that doModelFit does not know; there it would return 0, the score of
// a perfect fit.
float DCEUnit::FitModel(PermModelParam *r, KineticModel m, float *fitCurve) {
  return m == Incremental ? doIncrementalFit(r, fitCurve) : doModelFit(r, fitCurve, m);
}
