/*
 * Deconvolves tissue curves with an arterial input function and derives the perfusion figures from
 * the result. The constructor copies the AIF into a 1-based array and decomposes its matrix once.
 * Each findResidue call reuses that decomposition, fills R and the scalar results, then lets
 * UpdateCurve pick the part to draw. Points, Title and CopyLines only read what the last call left
 * behind.
 */
#include "plugins/bolusflow/ResidueFunction.h"

#include "parameters/PerfusionAttrib.h"
#include "platform/rtl/SysUtils.h"
#include "utilities/math/MathUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

std::string Fixed(double v, int decimals) { return plat::Format("%.*f", decimals, v); }

} // namespace

ResidueFunction::ResidueFunction(const AIFAttrib &aif, int baselineEnd, int lastImage, float step, float area,
                                 bool leak)
    : bmax(baselineEnd), last(lastImage), dt(step), aifArea(area), leakage(leak) {
  const PerfusionAttrib &p = *PerfusionAttrib::GetInstance();
  L = std::max(1, last - bmax + 1);
  // Here the unknowns double: with L = 40, N becomes 80 and the tissue curve is later placed after
  // 40 leading zeros. The sizes are fixed now, so a change of this setting needs a new object.
  extra = p.IsDelayInsensitiveSVD ? L : 0;
  N = extra + L;
  // Leakage adds one more unknown, so N < M holds exactly when leakage is on; findResidue relies
  // on that test.
  M = leakage ? N + 1 : N;
  a.assign(static_cast<size_t>(N) + 1, 0.0f);
  // The synthetic AIF starts at the baseline end; the measured one holds every image.
  const int offset = p.FPfit_type == 2 ? 0 : bmax;
  const int given = static_cast<int>(aif.Samples.size());
  for (int k = 0; k < L; ++k) {
    // Positions outside the samples, or holding a null sample, read as 0.
    const int j = offset + k;
    a[static_cast<size_t>(k) + 1] = j >= 0 && j < given && aif.Samples[j] ? *aif.Samples[j] : 0.0f;
  }
  U.allocate(N, M);
  V.allocate(M, M);
  w.allocate(M);
  MathUtils::SVD_aif(a.data(), N, U.get(), V.get(), w.get(), &wmax, N < M, dt);
}

void ResidueFunction::findResidue(const std::vector<float> &tissue) {
  // Returning before anything is reset keeps the results of the previous curve.
  if (tissue.empty())
    return;
  const PerfusionAttrib &p = *PerfusionAttrib::GetInstance();
  std::vector<float> C(static_cast<size_t>(N) + 1, 0.0f);
  R.assign(static_cast<size_t>(M) + 1, 0.0f);
  K2 = 0;
  const float f = p.ThresSVD;
  lambda = f * wmax;
  double area = 0;
  for (int i = bmax; i <= last; ++i) {
    const float v = i >= 0 && i < static_cast<int>(tissue.size()) ? tissue[static_cast<size_t>(i)] : 0.0f;
    C[static_cast<size_t>(extra + 1 + (i - bmax))] = v;
    // Trapezoidal rule: values 0, 2, 4 give 0 + 2 + 2 = 4, which is then multiplied by dt.
    area += (i == bmax || i == last ? 0.5 : 1.0) * v;
  }
  tissueArea = static_cast<float>(area * dt);
  float peak = 0;
  int index = 0;
  const bool column = N < M;
  if (p.SVDThresType == 1) {
    const float lambda0 = 0.05f * wmax;
    lambda =
        MathUtils::get_Tikhonov_lambda(U.get(), V.get(), w.get(), C.data(), N, lambda0, p.TikhonovIterations);
    // A corner at the start of the L-curve means no corner: the fixed threshold decides.
    const float used = lambda < lambda0 + 1.0f ? f * wmax : lambda;
    MathUtils::SVD_deconv_tikhonov(U.get(), V.get(), w.get(), used, C.data(), N, 0, &peak, nullptr, nullptr,
                                   &index, R.data(), column);
  } else {
    MathUtils::SVD_deconv_tikhonov(U.get(), V.get(), w.get(), lambda, C.data(), N, 0, &peak, nullptr, nullptr,
                                   &index, R.data(), column);
  }
  rmax = peak;
  maxIndex = index;
  rmax /= dt;
  const float s = p.fTissueScalingFactor * 100.0f;
  // With s = 100, tissueArea = 2, aifArea = 40 and rmax = 0.01, rBV is 5, rBF is 60 and MTT is 5 *
  // 60 / 60 = 5 seconds.
  rBV = aifArea > 0 ? tissueArea * s / aifArea : 0.0f;
  rBF = s * 60.0f * rmax;
  MTT = rBF > 0 ? rBV * 60.0f / rBF : 0.0f;
  if (column)
    K2 = R[static_cast<size_t>(M)] * 60.0f;
  double sum = 0;
  // maxIndex is zero-based and R is 1-based, so the sum starts at the peak itself. It stops at N
  // to leave out the leakage element R[M].
  for (int k = maxIndex + 1; k <= N; ++k)
    sum += (k == maxIndex + 1 || k == N ? 0.5 : 1.0) * R[static_cast<size_t>(k)];
  residueArea = static_cast<float>(sum);
  computed = true;
  UpdateCurve();
}

void ResidueFunction::UpdateCurve() {
  shownIndex = maxIndex;
  drawStart = 1;
  if (extra > 0) {
    // The drawing starts behind the extra elements but never after the peak: with extra = 40,
    // maxIndex 45 gives 41, while maxIndex 37 gives 38, the peak's own place in R.
    drawStart = std::min(extra, maxIndex) + 1;
    shownIndex = maxIndex + 1 - extra;
  }
}

std::vector<std::pair<double, double>> ResidueFunction::Points() const {
  std::vector<std::pair<double, double>> out;
  if (!computed)
    return out;
  for (int j = drawStart; j <= N; ++j)
    out.emplace_back((j - 1) * static_cast<double>(dt), R[static_cast<size_t>(j)]);
  return out;
}

std::string ResidueFunction::Title() const {
  // A peak of zero or less is replaced by 1 because it divides the area below.
  const float peak = rmax > 0 ? rmax : 1.0f;
  std::string t = "rBF (ml/100g/min)=" + Fixed(rBF, 2) + "; rBV (mL/100g)=" + Fixed(rBV, 2) +
                  "; MTT (sec)=" + Fixed(MTT, 2) + "; Delay (sec)=" + Fixed(shownIndex * dt, 2);
  t += "\nResidue AUC =" + Fixed(residueArea, 4) + "; Residue Peak =" + Fixed(rmax, 4) +
       "; Residue MTT =" + Fixed(residueArea / peak, 4) + "; Tikhonov lambda=" + Fixed(lambda, 4);
  if (K2 != 0)
    t += "\nK2 (1/min) =" + Fixed(K2, 4);
  return t;
}

std::vector<std::string> ResidueFunction::CopyLines() const {
  std::vector<std::string> lines;
  if (!computed)
    return lines;
  for (int j = drawStart; j <= N; ++j)
    lines.push_back(Fixed(R[static_cast<size_t>(j)], 8));
  return lines;
}
