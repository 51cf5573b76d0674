/*
 * Reduces a region's pixel values to the fields of a Stats record. The work rests on sorting
 * first: order statistics become plain indexes, one pass gathers the sums, and equal values or
 * bins can be counted in runs. The histogram step comes last because it can take its range from
 * the percentiles and extremes already stored. Its list is a raw pointer held by the record until
 * freeHistogram deletes it.
 */
#include "plugins/runqueue/BatchRoiStats.h"

#include "parameters/TBatchAttrib.h"
#include "utilities/math/MathUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace batchroi {

void computeRoiStats(std::vector<float> &values, Stats &stats, bool timeResolved,
                     const StatSettings &settings) {
  const size_t n = values.size();
  if (n == 0)
    return;
  const float p = float(double(settings.iPercentExcluded) / 100.0);
  std::stable_sort(values.begin(), values.end());

  const size_t h = n / 2;
  // Indexes of the two percentile values. With 200 values and 5 percent, lo is 10, and hi is 189
  // because 0.05 as a float lies slightly above 0.05; each tail then holds 11 values.
  const size_t lo = size_t(std::max(0.0f, float(n) * p));
  size_t hi = size_t(std::max(0.0, double(n) * (1.0 - double(p))));
  // At 0 percent the product is n itself, one past the end.
  if (hi >= n)
    hi = n - 1;
  // Quartiles are taken without interpolation: 10 values use items 2 and 7.
  const size_t iq1 = size_t(double(n) * 0.25);
  const size_t iq3 = size_t(double(n) * 0.75);

  stats.median = n % 2 == 1 ? values[h] : (values[h - 1] + values[h]) * 0.5f;
  float lowSum = 0, highSum = 0;
  size_t lowCount = 0, highCount = 0;
  uint32_t retained = 0;
  double sum = 0, squares = 0;
  float maxValue = 0, minValue = 0;
  for (size_t k = 0; k < n; ++k) {
    const float v = values[k];
    if (k <= lo) {
      lowSum += v;
      ++lowCount;
    }
    if (k >= hi) {
      highSum += v;
      ++highCount;
    }
    if (k == lo)
      stats.lowerPercentile = v;
    if (k == hi)
      stats.upperPercentile = v;
    if (k == iq1)
      stats.q1 = v;
    if (k == iq3)
      stats.q3 = v;
    // The figures above this test cover the full list; extremes, count, mean and SD below cover
    // only what is kept. The percentile values themselves stay in: of 200 values at 5 percent with
    // both switches on, items 0 to 9 and 190 to 199 go and 180 remain.
    if ((settings.ExclHighOutliers && k > hi) || (settings.ExclLowOutliers && k < lo))
      continue;
    // The extremes are the retained values' own from the first one on.
    if (retained == 0) {
      maxValue = minValue = v;
    } else {
      maxValue = std::max(maxValue, v);
      minValue = std::min(minValue, v);
    }
    ++retained;
    sum += v;
    squares += double(v * v);
  }
  // lo and hi lie inside the list, so each tail holds at least one value.
  stats.lowerPercentileMean = lowCount ? lowSum / float(lowCount) : 0.0f;
  stats.upperPercentileMean = highCount ? highSum / float(highCount) : 0.0f;
  stats.max = maxValue;
  stats.min = minValue;
  stats.count = int32_t(retained);
  stats.mean = retained ? float(sum / double(retained)) : 0.0f;
  stats.sd = 0;
  if (retained >= 2) {
    const double m = retained;
    // Sample variance from running sums: 1, 2 and 3 give (14 - 36 / 3) / 2 = 1. It divides by m -
    // 1, hence the need for two values.
    const double variance = (squares - sum * sum / m) / (m - 1);
    // Rounding can leave a hair below zero for equal values: that is no spread.
    stats.sd = variance > 0 ? float(std::sqrt(variance)) : 0.0f;
  }
  if (settings.doHistogram && !timeResolved)
    getHistogram(values, stats, settings);
}

void computeRoiStats(std::vector<float> &values, Stats &stats, bool timeResolved) {
  computeRoiStats(values, stats, timeResolved, TBatchAttrib::GetInstance()->fStatSettings);
}

namespace {

// (x, count) entries before normalising.
using Counts = std::vector<std::pair<float, float>>;

// Makes one entry per distinct value, relying on equal values being neighbours. From 1, 1, 2, 5
// with the range 1 to 5 come (1, 2), (2, 1) and (5, 1).
Counts Continuous(const std::vector<float> &values, float lower, float upper) {
  Counts entries;
  float x = lower, c = 0;
  for (float v : values) {
    if (v == x) {
      ++c;
    } else {
      entries.emplace_back(x, c);
      x = v;
      c = 1;
    }
    if (v > upper)
      break;
  }
  entries.emplace_back(x, c);
  return entries;
}

Counts Binned(const std::vector<float> &values, float lower, float upper, int bins) {
  Counts entries;
  const size_t n = values.size();
  const float w = (upper - lower) / float(bins);
  const float half = 0.5f * w;
  size_t pos = std::lower_bound(values.begin(), values.end(), lower) - values.begin();
  float edge = lower + w;
  int j = 1;
  // Leading empty bins up to the one that holds the smallest value; a width
  // that does not move the edge on (an empty or reversed range, or a width
  // lost against a large edge) ends them.
  while (values.front() > edge && w > 0 && edge + w > edge) {
    entries.emplace_back(edge - half, 0.0f);
    edge += w;
    ++j;
  }
  // Bins include their lower edge but not their upper one. Values 1, 2, 3, 4 over 0 to 4 in two
  // bins give centres 1 and 3 with counts 1 and 2; the 4 equals upper and is not counted.
  for (;;) {
    float c = 0;
    while (pos < n && values[pos] < edge && values[pos] < upper) {
      ++c;
      ++pos;
    }
    entries.emplace_back(edge - half, c);
    edge += w;
    if (j + 1 > bins || pos >= n)
      break;
    ++j;
  }
  // Once the values run out, empty bins make up the requested number.
  while (int(entries.size()) < bins) {
    entries.emplace_back(edge - half, 0.0f);
    edge += w;
  }
  return entries;
}

} // namespace

void getHistogram(const std::vector<float> &values, Stats &stats, const StatSettings &settings) {
  const float upper = !settings.histAllPosX       ? float(settings.histMaxX)
                      : settings.ExclHighOutliers ? stats.upperPercentile
                                                  : stats.max;
  const float lower = !settings.histAllNegX      ? float(settings.histMinX)
                      : settings.ExclLowOutliers ? stats.lowerPercentile
                                                 : stats.min;
  Counts entries;
  if (!values.empty())
    entries = settings.histContinuous ? Continuous(values, lower, upper)
                                      : Binned(values, lower, upper, std::max(1, settings.histBins));
  double total = 0;
  if (settings.histLowPass && !entries.empty()) {
    std::vector<float> y(entries.size() + 1, 0.0f);
    for (size_t i = 0; i < entries.size(); ++i)
      y[i + 1] = entries[i].second;
    MathUtils::LowPassFilter1D(y.data(), int(entries.size()), 50);
    double filtered = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
      entries[i].second = y[i + 1];
      filtered += y[i + 1];
    }
    total = std::trunc(filtered);
  } else {
    for (const auto &entry : entries)
      total += entry.second;
  }
  auto *histogram = new Histogram;
  histogram->reserve(entries.size());
  double peakHeight = 0, peakX = 0;
  for (const auto &[x, count] : entries) {
    const double height = total != 0 ? double(count) / total : 0.0;
    histogram->emplace_back(double(x), height);
    if (height > peakHeight) {
      peakHeight = height;
      peakX = x;
    }
  }
  // A histogram left in the record by an earlier call is deleted before the pointer is replaced,
  // or it would leak.
  freeHistogram(stats);
  stats.histogram = histogram;
  stats.histPeakFreq = float(peakHeight);
  stats.histMode = float(peakX);
}

void freeHistogram(Stats &stats) {
  delete stats.histogram;
  stats.histogram = nullptr;
}

} // namespace batchroi
