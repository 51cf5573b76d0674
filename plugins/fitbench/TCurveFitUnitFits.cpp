// The curve-fitting unit's engines (line fit, Levenberg-Marquardt), its
// fitted curve and the goodness of fit.

#include "plugins/fitbench/TCurveFitUnit.h"
#include "plugins/fitbench/TDataModAttrib.h"

#include "parameters/DWIAttrib.h"
#include "parameters/TT1RelaxationAttrib.h"
#include "platform/rtl/Exception.h"
#include "utilities/math/MrqFit.h"

#include <algorithm>
#include <cmath>

// The line model takes doLinFit even when the simplex switch is on. A kinetic fit passes through
// without work, since its set-up leaves fFunc null and doLSQFit then returns at once, so the
// result is true.
bool TCurveFitUnit::fitCurve() {
  try {
    if (fModel == dmLinear)
      doLinFit();
    else if (TDataModAttrib::GetInstance()->fUseSimplex)
      doSimplexFit();
    else
      doLSQFit();
    return true;
  } catch (const std::exception &e) {
    fLastError = e.what();
  } catch (...) {
    fLastError = "Unknown exception";
  }
  return false;
}

void TCurveFitUnit::doLinFit() {
  // Both window ends are inclusive, so 2 to 6 means 5 samples. They are read from element 1 of fX
  // and fY, whatever fXmin is.
  const int count = std::min(fXmax - fXmin + 1, fN);
  LinearFitResults &l = fLin;
  // lin_fit takes the slope before the intercept, hence b ahead of a.
  MathUtils::lin_fit(fX.get(), fY.get(), count, fSig.get(), &l.b, &l.a, &l.siga, &l.sigb, &l.r, &l.z, &l.t,
                     &l.prob, &l.chi2, &l.q);
}

void TCurveFitUnit::doLSQFit() {
  if (!fFunc)
    return;
  fMatrices.allocate(fMa);
  fChiSq = 0;
  fRelErr = 0;
  fSSE = 0;
  fIterations = 0;
  const float spacing = fN > 1 ? fX[2] - fX[1] : 0.0f;
  std::string cause;
  // An exception inside a step becomes false plus its text in cause, so the iteration ends in an
  // orderly way and the error is raised again below.
  auto step = [&](float &lambda, float &chisq) {
    try {
      MathUtils::mrqmin(fX.get(), fY.get(), fSig.get(), fN, fA.get(), fIa.get(), fMa, fMatrices.covar.get(),
                        fMatrices.alpha.get(), &chisq, fFunc, &lambda, &fRelErr, nullptr, fN, spacing);
      return true;
    } catch (const std::exception &e) {
      cause = e.what();
    } catch (...) {
      cause = "Unknown exception";
    }
    return false;
  };
  const utilities::MrqResult r = utilities::MrqIterate(utilities::MrqRows::CurveWindowModel, step);
  // Calls and chi-square are stored before the check, so they stay readable after a failed fit.
  fIterations = r.calls;
  fChiSq = r.chisq;
  if (!r.finished)
    throw plat::Exception("Unable to fit curve. Returned exception: " + cause);
  // Turns the raw value into a percentage per sample: 4 with fN = 20 gives 2 * 100 / 20 = 10.
  fRelErr = std::sqrt(fRelErr) * 100.0f / static_cast<float>(fN);
}

void TCurveFitUnit::doSimplexFit() {
  if (!fSimplexObjective)
    return;
  int first = 0, second = 0;
  MathUtils::amoeba(fX.get(), fY.get(), fA.get(), fMa, fSimplexObjective, &first, fN, fAIFVec.get());
  MathUtils::amoeba(fX.get(), fY.get(), fA.get(), fMa, fSimplexObjective, &second, fN, fAIFVec.get());
  fIterations = first + second;
}

std::vector<ROIstruct> *TCurveFitUnit::getFittedCurve() {
  fSSE = 0;
  const int count = fXdata ? static_cast<int>(fXdata->size()) : 0;
  // The gamma variate is evaluated over the whole x list and the line over its window. A reversed
  // window would give a negative length, which becomes an empty curve.
  int n = fN;
  if (fModel == dmGammaVariate)
    n = count;
  else if (fModel == dmLinear)
    n = std::min(fXmax - fXmin + 1, count);
  n = std::max(n, 0);
  fFitted.assign(static_cast<size_t>(n), ROIstruct{});
  const bool modulus = TT1RelaxationAttrib::GetInstance()->bIsModulusCurve;
  const bool t2Bi = TT2RelaxationAttrib::GetInstance()->bBiExpFit;
  const bool dwiBi = DWIAttrib::GetInstance()->ExpModel != 0;
  float s0 = 0;
  // Curves fitted relative to their first sample are scaled back by s0. The T2 fit with one
  // exponential is not, so its branch leaves s0 out.
  if ((fModel == dmT2 || fModel == dmDWI) && fYdata && !fYdata->empty())
    s0 = value(0);
  // Changes the stored parameter too, so a() reports the 0 afterwards.
  if (fModel == dmT1InversionRecovery && fA[4] < 0)
    fA[4] = 0;
  std::vector<float> measured(static_cast<size_t>(n) + 1), fitted(static_cast<size_t>(n) + 1);
  const float *a = fA.get();
  for (int i = 1; i <= n; ++i) {
    float f = 0, m = 0;
    switch (fModel) {
    case dmKinetic:
      f = fKinFit[i];
      m = fY[i];
      break;
    case dmT1InversionRecovery: {
      const float v = 1.0f - a[2] * std::exp(-a[3] * fX[i]);
      f = modulus ? a[1] * std::fabs(v) + a[4] : a[1] * v;
      m = fY[i];
      break;
    }
    case dmT1MultiFlip: {
      const float e = std::exp(-a[2] * a[3]);
      f = a[1] * std::sin(fX[i]) * (1.0f - e) / (1.0f - std::cos(fX[i]) * e);
      m = fY[i];
      break;
    }
    case dmT2:
    case dmDWI: {
      const bool bi = fModel == dmT2 ? t2Bi : dwiBi;
      if (bi) {
        f = s0 * (a[1] * std::exp(-a[2] * fX[i]) + (1.0f - a[1]) * std::exp(-a[3] * fX[i]));
        m = s0 * fY[i];
      } else if (fModel == dmT2) {
        f = a[1] * std::exp(-a[2] * fX[i]) + a[3];
        m = fY[i];
      } else {
        f = s0 * (a[1] * std::exp(-a[2] * fX[i]) + a[3]);
        m = s0 * fY[i];
      }
      break;
    }
    case dmGammaVariate: {
      const float t = (*fXdata)[static_cast<size_t>(i - 1)] - a[1];
      // Before the onset a[1] the curve is 0, which also keeps pow from a negative base.
      f = t > 0 ? a[4] * std::pow(t, a[2]) * std::exp(-a[3] * t) : 0.0f;
      m = value(i - 1);
      break;
    }
    case dmLinear:
      f = fLin.b * fX[i] + fLin.a;
      m = fY[i];
      break;
    }
    fSSE += (m - f) * (m - f);
    measured[static_cast<size_t>(i)] = m;
    fitted[static_cast<size_t>(i)] = f;
    fFitted[static_cast<size_t>(i - 1)].mean = f;
  }
  // n - 2 degrees of freedom: 12 samples give gammq(5, SSE / 2). Below 3 samples the first
  // argument would not be positive, so q is set to 1.
  fQ = n >= 3 ? MathUtils::gammq(0.5f * static_cast<float>(n - 2), 0.5f * fSSE) : 1.0f;
  fPearson = MathUtils::Pearsons(measured.data(), fitted.data(), n);
  // The vector belongs to the unit and is refilled by the next call.
  return &fFitted;
}
