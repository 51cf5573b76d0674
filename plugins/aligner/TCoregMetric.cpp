/*
 * Scores how well two sample arrays predict each other. Update takes each array's value range,
 * fills one joint and two single histograms over those same ranges, and divides the summed
 * entropies by the joint one. Sharing the ranges keeps the single histograms consistent with the
 * joint one.
 */
#include "plugins/aligner/TCoregMetric.h"

#include "platform/rtl/Exception.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

// The bin of v in bins over min..max, or -1 outside.
int Bin(int v, int min, int max, int bins) {
  if (v < min || v > max)
    return -1;
  // Adding 1 to the range keeps max in the last bin: for 10..19 in 5 bins, 13 gives 3 * 5 / 10 = 1
  // and 19 gives 4.
  return (v - min) * bins / (max - min + 1);
}

// Returns the sum of p log p, the entropy without its minus sign; the sign and the log base cancel
// in Update's ratio. Empty bins are skipped because 0 * log 0 would give NaN.
double Entropy(const TVectorD &h) {
  double s = 0.0;
  for (int i = 0; i < h.GetNrows(); ++i)
    if (h[i] != 0.0)
      s += h[i] * std::log(h[i]);
  return s;
}

} // namespace

TCoregMetric::TCoregMetric(short *fixed, short *moving, int n)
    : fixedValues(fixed), movingValues(moving), count(n), value(0.0) {}

TMutualInformationMetric::TMutualInformationMetric(short *fixed, short *moving, int n, int b)
    : TCoregMetric(fixed, moving, n), bins(b) {}

void TMutualInformationMetric::Histogram(short *values, TVectorD &h, short min, short max) {
  h.Zero();
  for (int i = 0; i < count; ++i) {
    const int bin = Bin(values[i], min, max, bins);
    if (bin >= 0 && bin < h.GetNrows())
      h[bin] += 1.0;
  }
  if (count > 0)
    h *= 1.0 / count;
}

void TMutualInformationMetric::JointHistogram(TVectorD &h, short minFixed, short maxFixed, short minMoving,
                                              short maxMoving) {
  h.Zero();
  for (int i = 0; i < count; ++i) {
    const int f = Bin(fixedValues[i], minFixed, maxFixed, bins);
    const int m = Bin(movingValues[i], minMoving, maxMoving, bins);
    // The fixed bin varies fastest: with 4 bins, f = 1 and m = 2 land in element 9.
    if (f >= 0 && m >= 0 && f + bins * m < h.GetNrows())
      h[f + bins * m] += 1.0;
  }
  if (count > 0)
    h *= 1.0 / count;
}

void TMutualInformationMetric::Update() {
  if (count <= 0 || !fixedValues || !movingValues)
    throw plat::Exception("no sample points");
  if (bins <= 0)
    throw plat::Exception("TMutualInformationMetric::Update(): The histograms need at least one bin.");
  const auto [minF, maxF] = std::minmax_element(fixedValues, fixedValues + count);
  const auto [minM, maxM] = std::minmax_element(movingValues, movingValues + count);
  if (*minF >= *maxF || *minM >= *maxM) {
    value = 0.0;
    return;
  }
  TVectorD pF(bins, DBL_EPSILON, false), pM(bins, DBL_EPSILON, false), pFM(bins * bins, DBL_EPSILON, false);
  JointHistogram(pFM, *minF, *maxF, *minM, *maxM);
  Histogram(fixedValues, pF, *minF, *maxF);
  Histogram(movingValues, pM, *minM, *maxM);
  // All samples in one joint bin (one bin per axis) carry no information.
  const double joint = Entropy(pFM);
  // Two equally filled bins that match exactly give (-0.693 - 0.693) / -0.693 = 2.
  value = std::fabs(joint) < 1e-16 ? 0.0 : (Entropy(pF) + Entropy(pM)) / joint;
}
