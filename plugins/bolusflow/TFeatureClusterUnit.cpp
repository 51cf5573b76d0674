/*
 * Sorts pixel records into clusters by one feature at a time and turns the result into flags on
 * the records. Both classes hand ClusterRecords() a list of the records that take part and read
 * back each record's cluster and the clusters with the largest and smallest centroid.
 * TFeatureClusterUnit sets lesion or tissue flags in a single run, while TVesselClusterUnit
 * narrows an existing vessel mask in several steps, each working on what the previous one left.
 * The records belong to the caller and are changed in place. Lesion marking has to come before the
 * mode 4 run, which leaves lesion records out.
 */
#include "plugins/bolusflow/TFeatureClusterUnit.h"

#include "plugins/bolusflow/BolusflowSeams.h"
#include "plugins/bolusflow/detail/Random15.h"

#include "parameters/PerfusionAttrib.h"

#include <algorithm>
#include <cmath>

namespace bolusflow::detail {

// Starts from randomly drawn records as centroids, then alternates assignment and averaging until
// nothing moves or 101 passes are done. With no records or no clusters it answers before any draw.
RecordClustering ClusterRecords(PerfModelParam *records, int n, int k, int code,
                                const std::vector<char> &takesPart, int seedTries, uint32_t seed) {
  RecordClustering result;
  result.cluster.assign(n, -1);
  result.centroids.assign(k, 0.0);
  if (n <= 0 || k <= 0)
    return result;
  // Code 9 is negated, so its "largest" cluster is the one with the lowest feature values.
  auto value = [&](int i) {
    const float v = records[i].features(code);
    return code == 9 ? -v : v;
  };
  Random15 random(seed);
  for (int j = 0; j < k; ++j) {
    int index = random.Index(n);
    // Draws again while the record does not take part, up to seedTries draws in all. The last draw
    // is used whatever it is, so the loop ends even when no record takes part.
    for (int tries = 1; tries < seedTries && !takesPart[index]; ++tries)
      index = random.Index(n);
    result.centroids[j] = value(index);
  }
  std::vector<int> assigned(n, 0);
  std::vector<double> e(k);
  for (int pass = 0; pass < 101; ++pass) {
    bool changed = false;
    for (int i = 0; i < n; ++i) {
      if (!takesPart[i])
        continue;
      const double x = value(i);
      double sum = 0.0;
      for (int j = 0; j < k; ++j) {
        const double c = result.centroids[j];
        // Distance is relative to the centroid. For x = 12, centroid 10 gives r = 0.2 and
        // similarity 0.82, centroid 20 gives r = -0.4 and 0.67, so 10 wins. A centroid of 0 skips
        // the division and counts as distance 0.
        const double r = c != 0 ? (x - c) / c : 0.0;
        e[j] = std::exp(-std::fabs(r));
        sum += e[j];
      }
      // If every similarity underflows to 0, or x is NaN, there is nothing to compare and the
      // record keeps its earlier cluster.
      if (!(sum > 0))
        continue;
      int best = 0;
      for (int j = 1; j < k; ++j)
        if (e[j] > e[best])
          best = j;
      if (best != assigned[i]) {
        assigned[i] = best;
        changed = true;
      }
    }
    std::vector<double> sums(k, 0.0);
    std::vector<int> sizes(k, 0);
    for (int i = 0; i < n; ++i)
      if (takesPart[i]) {
        sums[assigned[i]] += value(i);
        ++sizes[assigned[i]];
      }
    // An empty cluster keeps its centroid, which avoids dividing by 0. A sum of exactly 0 is
    // passed over too.
    for (int j = 0; j < k; ++j)
      if (sizes[j] > 0 && sums[j] != 0)
        result.centroids[j] = sums[j] / sizes[j];
    // All records start in cluster 0, so a first pass without changes proves nothing: the
    // centroids have only just moved away from their seeds.
    if (!changed && pass > 0)
      break;
  }
  // Strict comparisons let the lower index win among equal centroids.
  double high = -1000000.0, low = 1000000.0;
  for (int j = 0; j < k; ++j) {
    if (result.centroids[j] > high) {
      high = result.centroids[j];
      result.largest = j;
    }
    if (result.centroids[j] < low) {
      low = result.centroids[j];
      result.smallest = j;
    }
  }
  for (int i = 0; i < n; ++i)
    if (takesPart[i])
      result.cluster[i] = assigned[i];
  return result;
}

} // namespace bolusflow::detail

using bolusflow::detail::ClusterRecords;

TFeatureClusterUnit::TFeatureClusterUnit(PerfModelParam *r, int count, int m)
    : TFeatureClusterUnit(r, count, m, BolusflowSeams::NextSeed()) {}

TFeatureClusterUnit::TFeatureClusterUnit(PerfModelParam *r, int count, int m, uint32_t seed)
    : records(r), n(count), mode(m), clusterCount(PerfusionAttrib::GetInstance()->fClusterCount) {
  Run(seed);
}

// In mode 4 a record must stand out from the noise: with baselineSD 4, a flow of 12 passes and 11
// does not. The other modes leave out only excluded records.
bool TFeatureClusterUnit::isValidPixel(const PerfModelParam &r) const {
  if (r.excluded)
    return false;
  if (mode == 4)
    return 3 * r.baselineSD <= r.flow && !r.lesion && r.volume > 0 && r.timeToPeak >= 0;
  return true;
}

float TFeatureClusterUnit::getAttrVal(const PerfModelParam &r, int code) const {
  return code == 9 ? -r.features(code) : r.features(code);
}

// The sums are not divided, and the number of records is not reported. The comparisons are written
// negated so that a NaN in flow, volume or timeToPeak also rejects the record.
void TFeatureClusterUnit::getMeanProps(float sums[4]) const {
  for (int i = 0; i < 4; ++i)
    sums[i] = 0;
  for (int i = 0; i < n; ++i) {
    const PerfModelParam &r = records[i];
    if (r.excluded || !(2 * r.baselineSD <= r.flow) || r.lesion || !(r.volume > 0) || !(r.timeToPeak >= 0))
      continue;
    sums[0] += r.timeToPeak;
    sums[1] += r.mtt;
    sums[2] += r.volume;
    sums[3] += r.flow;
  }
}

// Mode 4 needs exactly three clusters for its three flags and ignores the configured count. Flags
// are set here but not cleared, so earlier marks stay.
void TFeatureClusterUnit::Run(uint32_t seed) {
  const int k = mode == 4 ? 3 : std::max(1, clusterCount);
  std::vector<char> takesPart(n);
  for (int i = 0; i < n; ++i)
    takesPart[i] = isValidPixel(records[i]);
  const auto result = ClusterRecords(records, n, k, mode, takesPart, n, seed);
  for (int i = 0; i < n; ++i) {
    PerfModelParam &r = records[i];
    if (r.excluded || result.cluster[i] < 0)
      continue;
    const int c = result.cluster[i];
    if (mode == 0 || mode == 1) {
      if (c == result.largest)
        r.lesion = 1;
    } else if (mode == 4) {
      // The largest cluster is tested first: if all centroids are equal, largest and smallest are
      // the same cluster and it becomes the high-flow class.
      if (c == result.largest)
        r.highFlowClass = 1;
      else if (c == result.smallest)
        r.whiteMatter = 1;
      else
        r.greyMatter = 1;
    }
  }
  for (int i = 0; i < n; ++i)
    records[i].clusterIndex = 0;
}

TVesselClusterUnit::TVesselClusterUnit(PerfModelParam *r, int count, int w, int h)
    : TVesselClusterUnit(r, count, w, h, BolusflowSeams::NextSeed()) {}

TVesselClusterUnit::TVesselClusterUnit(PerfModelParam *r, int count, int w, int h, uint32_t seed)
    : records(r), n(count), width(w), height(h) {
  Run(seed);
}

// Removes the cluster with the largest centroid from the mask. With k = 1 that cluster holds every
// participating record, so the whole mask would be emptied.
void TVesselClusterUnit::ClearLargest(int code, int k, uint32_t seed) {
  std::vector<char> takesPart(n);
  for (int i = 0; i < n; ++i)
    takesPart[i] = records[i].vessel && !records[i].excluded;
  const auto result = ClusterRecords(records, n, std::max(1, k), code, takesPart, 10000, seed);
  for (int i = 0; i < n; ++i)
    if (takesPart[i] && result.cluster[i] == result.largest)
      records[i].vessel = 0;
}

// The first step keeps only the largest cluster of feature 4; the two optional steps do the
// reverse and drop the largest. Each draws its seed only when it runs, so enabling the first
// option changes the seed of the second.
void TVesselClusterUnit::Run(uint32_t seed) {
  const PerfusionAttrib &p = *PerfusionAttrib::GetInstance();
  bolusflow::detail::Random15 seeds(seed);
  for (int i = 0; i < n; ++i)
    records[i].clusterIndex = 0;
  {
    std::vector<char> takesPart(n);
    for (int i = 0; i < n; ++i)
      takesPart[i] = records[i].vessel && !records[i].excluded;
    const auto result =
        ClusterRecords(records, n, std::max(1, p.fClusterCount), 4, takesPart, 10000, seeds.Next());
    for (int i = 0; i < n; ++i)
      if (takesPart[i] && result.cluster[i] != result.largest)
        records[i].vessel = 0;
  }
  const int k = p.fMaskClusterCount;
  if (p.fUseSIcluster)
    ClearLargest(0, k, seeds.Next());
  if (p.fUseMTTcluster)
    ClearLargest(8, k, seeds.Next());
  removeSinglePixels();
  for (int i = 0; i < n; ++i)
    records[i].clusterIndex = 0;
}

// With a positive height, being neighbours is mutual, so a pixel cleared here was nobody's
// neighbour and clearing in place does not affect later pixels.
void TVesselClusterUnit::removeSinglePixels() {
  if (width <= 0)
    return;
  const int plane = width * std::max(height, 1);
  for (int i = 0; i < n; ++i) {
    if (!records[i].vessel)
      continue;
    // Only the in-plane neighbours of the same image connect; rows do not wrap.
    const int base = (i / plane) * plane;
    // For 128 x 128 images, record 16514 has base 16384 and local 130, which is row 1, column 2 of
    // the second image.
    const int local = i - base;
    const int row = local / width, col = local % width;
    bool neighbour = false;
    for (int dy = -1; dy <= 1 && !neighbour; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        if (!dx && !dy)
          continue;
        const int y = row + dy, x = col + dx;
        if (y < 0 || x < 0 || x >= width || (height > 0 && y >= height))
          continue;
        const int j = base + y * width + x;
        if (j < n && records[j].vessel) {
          neighbour = true;
          break;
        }
      }
    if (!neighbour)
      records[i].vessel = 0;
  }
}

// Takes out the records whose k2 is above 0; those with 0 or a negative value keep their flag.
void TVesselClusterUnit::maskNegKtransVals() {
  for (int i = 0; i < n; ++i)
    if (records[i].k2 > 0)
      records[i].vessel = 0;
}

void TVesselClusterUnit::findOutlierLimits(float limits[11]) const {
  for (int code = 0; code <= 10; ++code) {
    std::vector<float> values;
    for (int i = 0; i < n; ++i)
      if (isValidPixel(records[i]))
        values.push_back(records[i].features(code));
    limits[code] = 0;
    if (values.empty())
      continue;
    std::sort(values.begin(), values.end());
    // 100 values give index 98; 10 values give 10, which is cut to the last index, 9. Without
    // vessel records the limit stays 0.
    const size_t at =
        std::min(values.size() - 1, static_cast<size_t>(std::floor(values.size() * 0.98 + 0.5)));
    limits[code] = values[at];
  }
}
