/*
 * Reduces each label/control pair to a mean and SD, then repeatedly tests the value farthest from
 * the overall mean against tau times the overall SD. The free functions hold the arithmetic, and
 * both classes drive them over their own record list: TOutlUnit loops in its constructor,
 * OutlierDetection one step or run per click. Each removal changes mean, SD and degrees of
 * freedom, so limits and candidate are recomputed before the next one. The candidate is an
 * iterator into the record list and must be renewed after every change to that list.
 */
#include "plugins/spinlabel/OutlierUnit.h"

#include "parameters/ASLAttrib.h"
#include "pixstore/nImage.h"
#include "platform/rtl/SysUtils.h"
#include "utilities/math/MathUtils.h"

#include <cmath>

namespace {

// Sample SD from the sum s and the sum of squares s2; n must be at least 2. For 1, 2, 3: s = 6, s2
// = 14, (14 - 12) / 2 = 1.
float SDOf(float s, double s2, int n) {
  const double v = (s2 - static_cast<double>(s) * s / n) / (n - 1);
  return static_cast<float>(v > 0 ? std::sqrt(v) : v);
}

float ValueOf(const stats &r, bool useSD) { return useSD ? r.sdDiff : r.meanDiff; }
float ControlOf(const stats &r, bool useSD) { return useSD ? r.sdControl : r.meanControl; }
float LabelOf(const stats &r, bool useSD) { return useSD ? r.sdLabel : r.meanLabel; }

} // namespace

std::list<stats> PairStatistics(int pairs, int slices, int pixelsPerSlice, short noiseThreshold,
                                const ImageList &labels, const ImageList &controls) {
  std::list<stats> records;
  for (int i = 0; i < pairs; ++i) {
    int j = 0;
    float sd = 0, se = 0, sdiff = 0;
    double sd2 = 0, se2 = 0, sdiff2 = 0;
    for (int k = 0; k < slices; ++k) {
      const nImage *label = labels.getItem(i + pairs * k);
      const nImage *control = controls.getItem(i + pairs * k);
      const int16_t *lp = label->pixels.get(), *cp = control->pixels.get();
      for (int l = 0; l < pixelsPerSlice; ++l) {
        // The control pixel alone decides, on its stored value before scaling, so label, control
        // and difference statistics cover the same pixels.
        if (cp[l] < noiseThreshold)
          continue;
        const float d = lp[l] * label->pixelScale, e = cp[l] * control->pixelScale;
        ++j;
        sd += d;
        se += e;
        sdiff += e - d;
        sd2 += static_cast<double>(d) * d;
        se2 += static_cast<double>(e) * e;
        sdiff2 += static_cast<double>(e - d) * (e - d);
      }
    }
    if (j <= 1)
      continue;
    stats r;
    r.meanControl = se / j;
    r.sdControl = SDOf(se, se2, j);
    r.meanLabel = sd / j;
    r.sdLabel = SDOf(sd, sd2, j);
    r.meanDiff = sdiff / j;
    r.sdDiff = SDOf(sdiff, sdiff2, j);
    // The pair's own number, so a pair without pixels shifts no later one.
    r.index = i;
    records.push_back(r);
  }
  return records;
}

std::vector<float> OutlierValues(const std::list<stats> &records, bool raw, bool useSD) {
  std::vector<float> values;
  values.reserve(records.size() * (raw ? 2 : 1));
  for (const stats &r : records) {
    if (raw) {
      values.push_back(ControlOf(r, useSD));
      values.push_back(LabelOf(r, useSD));
    } else {
      values.push_back(ValueOf(r, useSD));
    }
  }
  return values;
}

// The probability is two-tailed, from the incomplete beta function. For dof 9 and p 0.05 the exact
// t is 2.26; the grid first passes at 2.30, and 2.35 is returned.
float OutlierTvalue(int dof, float p) {
  if (dof < 1)
    return 0.1f;
  float t = 0.1f;
  double prob;
  do {
    prob = MathUtils::betai(0.5 * dof, 0.5, dof / (dof + static_cast<double>(t) * t));
    t += 0.05f;
  } while (prob > p);
  return t;
}

// Turns t into a limit in units of the SD: dof 9 and t 2.35 give 21.15 / 11.63, about 1.82. dof
// must be at least 1, which OutlierLimitsOf ensures by returning early. The guard can only take
// effect at dof 1, since from dof 2 on the denominator exceeds 1.
float ThomsonTau(float t, int dof, bool guard) {
  const double den = std::sqrt(dof + 1.0) * std::sqrt(dof - 1.0 + static_cast<double>(t) * t);
  if (guard && den < 1.0)
    return 0;
  if (den == 0)
    return 0;
  return static_cast<float>(dof * t / den);
}

OutlierLimits OutlierLimitsOf(const std::vector<float> &values, float p, bool guardTau) {
  OutlierLimits l;
  const int n = static_cast<int>(values.size());
  l.dof = n - 1;
  if (n < 2)
    return l;
  double s = 0, s2 = 0;
  for (float v : values) {
    s += v;
    s2 += static_cast<double>(v) * v;
  }
  l.mean = static_cast<float>(s / n);
  const double v = (s2 - s * s / n) / (n - 1);
  // Identical values, or rounding that makes the variance negative, leave the SD at 0; the limits
  // still count as valid.
  if (v > 0)
    l.sd = static_cast<float>(std::sqrt(v));
  l.tau = ThomsonTau(OutlierTvalue(l.dof, p), l.dof, guardTau);
  l.valid = true;
  return l;
}

std::list<stats>::iterator OutlierCandidate(std::list<stats> &records, bool raw, bool useSD, float mean,
                                            float *deviation) {
  auto best = records.end();
  // Starting below 0 lets a record that equals the mean become the candidate, so a candidate alone
  // does not mean an outlier; callers compare the deviation with the limit.
  float most = -1;
  for (auto it = records.begin(); it != records.end(); ++it) {
    const float a = std::fabs((raw ? ControlOf(*it, useSD) : ValueOf(*it, useSD)) - mean);
    if (a > most) {
      most = a;
      best = it;
    }
    if (raw) {
      const float b = std::fabs(LabelOf(*it, useSD) - mean);
      if (b > most) {
        most = b;
        best = it;
      }
    }
  }
  if (deviation)
    *deviation = most;
  return best;
}

// ---- TOutlUnit

TOutlUnit::TOutlUnit(int pairs_, int slices_, int pixelsPerSlice_, short noiseThreshold_,
                     ImageList *labelImages, ImageList *controlImages, std::list<int> *outliers_)
    : pairs(pairs_), slices(slices_), pixelsPerSlice(pixelsPerSlice_), noiseThreshold(noiseThreshold_),
      candidate(records.end()), outliers(outliers_), labels(labelImages), controls(controlImages) {
  const ASLAttrib *a = ASLAttrib::GetInstance();
  raw = a->fOutlUseRawSI;
  useSD = a->fOutlUseSD;
  // The fraction is cut off: 45 pairs at 10 percent give 4.
  maxRemoved = static_cast<int>((pairs * a->MaxOutlierPercent) / 100.0);
  pValue = 0.05f;
  proceed = true;
  getOutlierSpec();
  RemoveOutliers();
}

void TOutlUnit::getOutlierSpec() {
  records = PairStatistics(pairs, slices, pixelsPerSlice, noiseThreshold, *labels, *controls);
  candidate = records.end();
}

// Without a list the records are kept whole. The list's size is what is compared with maxRemoved,
// so numbers the caller had already put there count as well.
void TOutlUnit::RemoveOutliers() {
  if (!outliers)
    return;
  do {
    updateStats();
    if (!proceed || candidate == records.end() || dof + 1 < 2)
      break;
    // The pair number has to be read before erase, which invalidates the iterator.
    const int index = candidate->index;
    records.erase(candidate);
    candidate = records.end();
    outliers->push_back(index);
  } while (static_cast<int>(outliers->size()) <= maxRemoved);
}

void TOutlUnit::updateStats() {
  const OutlierLimits l = OutlierLimitsOf(OutlierValues(records, raw, useSD), pValue, true);
  // dof and mean must be stored before updateOutlierLimits, which reads them through the members.
  // With fewer than two values the candidate stays at end(), and that stops the removal loop.
  dof = l.dof;
  candidate = records.end();
  if (!l.valid)
    return;
  mean = l.mean;
  sd = l.sd;
  updateOutlierLimits();
}

void TOutlUnit::updateOutlierLimits() {
  const float tau = getThomsonTau(getTvalue());
  candidate = OutlierCandidate(records, raw, useSD, mean, &deviation);
  // Equal values (SD 0) hold no outlier either, as in the dialog.
  if (deviation <= tau * sd)
    proceed = false;
}

// ---- OutlierDetection

OutlierDetection::OutlierDetection(std::list<stats> statistics, std::list<int> *outliers_)
    : working(statistics), backup(std::move(statistics)), outliers(outliers_), candidate(working.end()) {
  // The count is taken once from the full list, so later removals do not shrink the limit that
  // setMaxPercent derives from it.
  pairCount = static_cast<int>(working.size());
  setMaxPercent(maxPercent);
  updateCurves();
}

std::string OutlierDetection::axisTitle(bool handlers) const {
  const char *source = sourceRaw ? "Signal Intensity" : handlers ? "deltaM" : "delM";
  return std::string(source) + (useSD ? "(SD)" : "(mean)");
}

// The setters only store their values, so this has to run after them to bring limits and candidate
// up to date. The x value is the position in the tested sequence, not the pair number: with the
// raw source, the fourth record is at 6 and 7.
void OutlierDetection::updateCurves() {
  curves = OutlierCurves();
  const std::vector<float> values = OutlierValues(working, sourceRaw, useSD);
  for (size_t k = 0; k < values.size(); ++k)
    curves.points.emplace_back(static_cast<double>(k), values[k]);
  limits = OutlierLimitsOf(values, pValue, false);
  candidate = working.end();
  if (!limits.valid)
    return;
  curves.hasAverage = true;
  curves.average = limits.mean;
  curves.upper = limits.mean + limits.tau * limits.sd;
  curves.lower = limits.mean - limits.tau * limits.sd;
  curves.xFirst = 0;
  curves.xLast = static_cast<double>(values.size() - 1);
  float deviation = 0;
  candidate = OutlierCandidate(working, sourceRaw, useSD, limits.mean, &deviation);
  removeEnabled = deviation > limits.tau * limits.sd;
}

// The first removal does not consult removeEnabled, only the repeats do, so the caller checks
// getRemoveEnabled beforehand.
void OutlierDetection::removeClick() {
  if (!outliers || candidate == working.end() || static_cast<int>(outliers->size()) > maxRemoved)
    return;
  do {
    const int index = candidate->index;
    working.erase(candidate);
    candidate = working.end();
    outliers->push_back(index);
    updateCurves();
  } while (iterative && removeEnabled && candidate != working.end() &&
           static_cast<int>(outliers->size()) <= maxRemoved);
}

void OutlierDetection::clearClick() {
  if (outliers)
    outliers->clear();
  // Assigning the list invalidates the candidate; updateCurves must follow at once to set it anew.
  working = backup;
  updateCurves();
}

void OutlierDetection::setMaxPercent(int percent) {
  maxPercent = percent;
  maxRemoved = static_cast<int>((pairCount * percent) / 100.0);
}

std::string OutlierDetection::countText() const {
  return plat::Format("Outliers removed: %i", outliers ? static_cast<int>(outliers->size()) : 0);
}
