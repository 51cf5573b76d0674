// The leakage correction of the region curve analyser: a ΔR2 curve is taken
// as a mix of the reference (mean) curve and its running sum, and the share
// of the running sum is removed.

#include "plugins/vesselscope/ROIAnalyzer.h"

#include "parameters/MCAttrib.h"
#include "parameters/PerfusionAttrib.h"
#include "utilities/math/MathArrays.h"

#include <exception>

void ROIAnalyzer::getWeisskoffLeakage(float *curve, bool echo2) {
  PerfusionAttrib &settings = VAIAttrib::Perfusion();
  const int n = fDynCount;
  int B = settings.fBaselineMax;
  int m = n - B;
  if (m <= 5) {
    B = 2;
    settings.fBaselineMax = 2;
    m = n - 2;
  }
  const std::vector<float> &mean = echo2 ? fMeanCurve2 : fMeanCurve1;
  const std::vector<float> &cumulative = echo2 ? fCumulativeCurve2 : fCumulativeCurve1;
  // No reference before the first extraction.
  if (cumulative.empty() || m < 1 || static_cast<int>(cumulative.size()) < n)
    return;
  float k1 = 0.0f;
  try {
    utilities::WorkMatrix<float> a(1, m, 1, 2), v(1, 2, 1, 2);
    utilities::WorkVector<float> w(1, 2), b(1, m), k(1, 2);
    for (int i = 1; i <= m; ++i) {
      const size_t t = static_cast<size_t>(B + i - 1);
      a[i][1] = cumulative[t];
      a[i][2] = mean[t];
      b[i] = curve[t];
    }
    MathUtils::dsvdcmp(a.get(), m, 2, w.get(), v.get());
    MathUtils::svbksb(a.get(), w.get(), v.get(), m, 2, b.get(), k.get());
    k1 = k[1];
  } catch (const std::exception &) {
    return;
  }
  fLeakageCoefficient = k1;
  for (int t = B; t < n; ++t)
    curve[t] -= k1 * cumulative[static_cast<size_t>(t)];
}
