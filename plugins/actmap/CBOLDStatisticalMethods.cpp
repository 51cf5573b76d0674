/*
 * Turns an estimated model into t maps for one contrast. CalculateStats first has
 * CalculateVariance rebuild the standard errors, then divides each pixel's weighted sum of betas
 * by them. Both reach contrast and model through the process, so the model must be estimated
 * beforehand. Maps are replaced on each call, while the extremes carry over.
 */
#include "plugins/actmap/CBOLDStatisticalMethods.h"

#include "matrixkit/TVectorD.h"
#include "platform/rtl/Exception.h"
#include "plugins/actmap/CBOLDGeneralLinearModel.h"
#include "plugins/actmap/CBOLDProcess.h"

#include <algorithm>
#include <cmath>

void CBOLDStatisticalMethods::CalculateVariance(const int &k) {
  fStandardErrors.clear();
  const TVectorD &c = *fProcess->GetContrast(k);
  const CBOLDGeneralLinearModel *model = fProcess->GetModel();
  const TMatrixD &C = *model->GetDesMatProdTransInv();
  const int p = C.GetNcols();
  if (c.GetNrows() != p)
    throw plat::Exception(
        "CBOLDStatisticalMethods::CalculateVariance : Contrast vector does not have the same "
        "length as the number of columns in design matrix.");
  // One factor for all pixels: with C the identity and c = (1, -1), q is 2.
  double q = 0.0;
  for (int i = 0; i < p; ++i) {
    double row = 0.0;
    for (int j = 0; j < p; ++j)
      row += C(i, j) * c[j];
    q += c[i] * row;
  }
  for (const TMatrixD &s2 : model->GetError2Matrices()) {
    TMatrixD se(s2);
    se *= q;
    se.Sqrt();
    fStandardErrors.push_back(se);
  }
}

void CBOLDStatisticalMethods::CalculateStats(const int &k) {
  fTMaps.clear();
  CalculateVariance(k);
  if (fStandardErrors.empty())
    return;
  const TVectorD &c = *fProcess->GetContrast(k);
  const std::vector<TMatrixD> &betas = fProcess->GetModel()->GetBetaMatrices();
  const int p = c.GetNrows();
  const int n = fStandardErrors.front().GetNoElements();
  for (std::size_t s = 0; s < fStandardErrors.size() && s < betas.size(); ++s) {
    const TMatrixD &se = fStandardErrors[s];
    const double *sev = se.GetMatrixArray();
    const double *b = betas[s].GetMatrixArray();
    const int pixels = betas[s].GetNcols();
    TMatrixD t(se.GetNrows(), se.GetNcols());
    double *tv = t.GetMatrixArray();
    for (int j = 0; j < n && j < pixels; ++j) {
      // A pixel without residual error gets t = 0 instead of a division by zero.
      if (sev[j] <= 0.0) {
        tv[j] = 0.0;
        continue;
      }
      double effect = 0.0;
      // Betas lie row by row, one row per regressor, so regressor i of pixel j is at i * pixels +
      // j.
      for (int i = 0; i < p; ++i)
        effect += b[static_cast<std::size_t>(i) * pixels + j] * c[i];
      tv[j] = effect / sev[j];
    }
    if (n > 0) {
      fTMax = std::max(fTMax, t.Max());
      fTMin = std::min(fTMin, t.Min());
    }
    fTMaps.push_back(t);
  }
}
