/*
 * Narrows the vessel candidates flagged in the caller's pixel records to one k-means cluster, then
 * drops those without a flagged neighbour. The constructor runs the whole search: it derives
 * outlier limits, clusters on three descriptors capped at those limits, and clears the flags
 * outside the kept cluster. Results are written into the records themselves, through
 * vesselCandidate and clusterIndex, so the records must stay alive while the object uses them.
 */
#include "plugins/ktransmap/TVesselClusterUnit.h"

#include "parameters/PerfusionAttrib.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <random>

namespace {

std::optional<unsigned> &SeedSetting() {
  static std::optional<unsigned> seed;
  return seed;
}

constexpr int kSeedDraws = 1001;
constexpr int kPasses = 501;

} // namespace

// Returns the previous setting so that a caller can restore it. The setting is shared by all units
// in the process; an empty one means seeding from the time.
std::optional<unsigned> TVesselClusterUnit::setSeed(std::optional<unsigned> seed) {
  const std::optional<unsigned> previous = SeedSetting();
  SeedSetting() = seed;
  return previous;
}

TVesselClusterUnit::TVesselClusterUnit(PermModelParam *records_, unsigned pixelCount_, int width_,
                                       int height_)
    : records(records_), pixelCount(records_ ? pixelCount_ : 0), width(width_), height(height_) {
  pixelBytes.assign(pixelCount, 0);
  limits.assign(kDescriptorCount, 0.0f);
  if (pixelCount == 0)
    return;
  // The limits must exist before clustering, since Clamped reads them for both seeds and
  // distances. Initiate in turn sizes its arrays from clusterCount and features, so these are set
  // first.
  findOutlierLimits();
  clusterCount = std::max(1, static_cast<int>(PerfusionAttrib::GetInstance()->fMaskClusterCount));
  keepLargest = true;
  selectionDescriptor = 7;
  features = {7, 8, 5};
  Initiate();
  getKMeansCluster();
  CleanUp();
  removeSinglePixels();
}

TVesselClusterUnit::~TVesselClusterUnit() { CleanUp(); }

float TVesselClusterUnit::Clamped(const PermModelParam &r, int descriptor) const {
  return std::min(r.features(descriptor), limits[static_cast<size_t>(descriptor)]);
}

// Takes the 98th percentile of each descriptor as its upper cap: for 1000 pixels the position is
// 980, which is index 979. Pixels that are not flagged enter as 0 and still count towards the
// position.
void TVesselClusterUnit::findOutlierLimits() {
  if (pixelCount == 0)
    return;
  std::vector<float> row(pixelCount);
  // 1-based position of the percentile in the ascending order.
  long position = static_cast<long>(std::floor(pixelCount * 0.98 + 0.5));
  position = std::clamp(position, 1L, static_cast<long>(pixelCount));
  for (int d = 0; d < kDescriptorCount; ++d) {
    for (unsigned i = 0; i < pixelCount; ++i)
      row[i] = Flagged(i) ? records[i].features(d) : 0.0f;
    // The value a full sort would put there.
    std::nth_element(row.begin(), row.begin() + (position - 1), row.end());
    limits[static_cast<size_t>(d)] = row[static_cast<size_t>(position - 1)];
  }
}

void TVesselClusterUnit::Initiate() {
  const size_t cells = static_cast<size_t>(pixelCount) * static_cast<size_t>(clusterCount);
  const size_t centres = static_cast<size_t>(clusterCount) * features.size();
  distances.assign(cells, 0.0f);
  memberships.assign(cells, 0.0f);
  centroids.assign(centres, 0.0f);
  centroidSums.assign(centres, 0.0f);
  memberCounts.assign(static_cast<size_t>(clusterCount), 0);
  featureBuffer.assign(features.size(), 0.0f);
}

// Also empties features, so a later getKMeansCluster returns at once unless they are set again.
void TVesselClusterUnit::CleanUp() {
  distances = {};
  memberships = {};
  centroids = {};
  centroidSums = {};
  memberCounts = {};
  featureBuffer = {};
  features.clear();
}

void TVesselClusterUnit::getKMeansCluster() {
  if (pixelCount == 0 || features.empty())
    return;
  const std::optional<unsigned> seed = SeedSetting();
  std::mt19937 generator(seed ? *seed : static_cast<unsigned>(std::time(nullptr)));
  std::uniform_int_distribution<int> draw(0, 32767);
  const size_t F = features.size();
  for (int j = 0; j < clusterCount; ++j) {
    unsigned index = 0;
    for (int attempt = 0; attempt < kSeedDraws; ++attempt) {
      const int r = draw(generator);
      // Maps a draw of 0 ... 32767 onto 0 ... pixelCount - 1 with rounding: for 101 pixels a draw
      // of 16384 gives index 50. If none of the 1001 draws meets the condition, the last index
      // drawn is used.
      index = static_cast<unsigned>(std::floor((pixelCount - 1) * static_cast<double>(r) / 32767.0 + 0.5));
      if (Flagged(index) && records[index].auc > 0)
        break;
    }
    for (size_t f = 0; f < F; ++f)
      centroids[static_cast<size_t>(j) * F + f] = Clamped(records[index], features[f]);
  }

  // The centroids are refreshed even in the pass that moves nothing, so the choice below sees
  // means of the final assignment.
  for (int pass = 0; pass < kPasses; ++pass) {
    const bool moved = getEuclDist(distances, centroids, true);
    getClusterCentroids(centroids, memberCounts);
    if (!moved)
      break;
  }

  size_t column = 0;
  for (size_t f = 0; f < F; ++f)
    if (features[f] == selectionDescriptor)
      column = f;
  int largest = 0, smallest = 0;
  float high = -1000000.0f, low = 1000000.0f;
  for (int j = 0; j < clusterCount; ++j) {
    const float c = centroids[static_cast<size_t>(j) * F + column];
    if (c > high) {
      high = c;
      largest = j;
    }
    if (c < low) {
      low = c;
      smallest = j;
    }
  }
  const int kept = keepLargest ? largest : smallest;
  // Counted before removeSinglePixels runs, so it can exceed the number of pixels still flagged at
  // the end.
  keptCount = 0;
  for (unsigned i = 0; i < pixelCount; ++i) {
    if (!Flagged(i))
      continue;
    if (records[i].clusterIndex == kept)
      ++keptCount;
    else
      records[i].vesselCandidate = false;
  }
}

// Distances are relative to the centre: a value of 6 against centre 4 contributes ((6 - 4) / 4)^2
// = 0.25, and a centre component of 0 is left out to avoid the division. Memberships are
// exp(-distance) divided by their total, so the nearest cluster has the largest, and ties go to
// the lower number. If all the exponentials underflow to 0, the pixel keeps its cluster.
bool TVesselClusterUnit::getEuclDist(std::vector<float> &dist, std::vector<float> &centres, bool reassign) {
  const size_t F = features.size();
  const size_t K = static_cast<size_t>(clusterCount);
  bool moved = false;
  for (unsigned i = 0; i < pixelCount; ++i) {
    PermModelParam &r = records[i];
    if (!r.vesselCandidate || !(r.auc > 0))
      continue;
    for (size_t f = 0; f < F; ++f)
      featureBuffer[f] = Clamped(r, features[f]);
    float *d = &dist[static_cast<size_t>(i) * K];
    float *m = &memberships[static_cast<size_t>(i) * K];
    double total = 0;
    for (size_t j = 0; j < K; ++j) {
      double s = 0;
      for (size_t f = 0; f < F; ++f) {
        const double c = centres[j * F + f];
        if (c != 0) {
          const double q = (featureBuffer[f] - c) / c;
          s += q * q;
        }
      }
      d[j] = s > 0 ? static_cast<float>(std::sqrt(s)) : 0.0f;
      total += std::exp(-static_cast<double>(d[j]));
    }
    int best = r.clusterIndex;
    float bestMembership = 0;
    for (size_t j = 0; j < K; ++j) {
      m[j] = total > 0 ? static_cast<float>(std::exp(-static_cast<double>(d[j])) / total) : 0.0f;
      if (m[j] > bestMembership) {
        bestMembership = m[j];
        best = static_cast<int>(j);
      }
    }
    if (reassign && best != r.clusterIndex) {
      r.clusterIndex = best;
      moved = true;
    }
  }
  return moved;
}

// A cluster without members keeps its old centre, and so does a component whose mean is 0.
void TVesselClusterUnit::getClusterCentroids(std::vector<float> &centres, std::vector<int> &counts) {
  const size_t F = features.size();
  const size_t K = static_cast<size_t>(clusterCount);
  std::fill(centroidSums.begin(), centroidSums.end(), 0.0f);
  std::fill(counts.begin(), counts.end(), 0);
  for (unsigned i = 0; i < pixelCount; ++i) {
    const PermModelParam &r = records[i];
    if (!r.vesselCandidate)
      continue;
    // Flagged pixels with auc not above 0 are skipped by getEuclDist, so their clusterIndex may
    // not come from this run; values outside the cluster range are left out.
    const int j = r.clusterIndex;
    if (j < 0 || static_cast<size_t>(j) >= K)
      continue;
    for (size_t f = 0; f < F; ++f)
      centroidSums[static_cast<size_t>(j) * F + f] += Clamped(r, features[f]);
    ++counts[static_cast<size_t>(j)];
  }
  for (size_t j = 0; j < K; ++j) {
    if (counts[j] <= 0)
      continue;
    for (size_t f = 0; f < F; ++f) {
      const float mean = centroidSums[j * F + f] / static_cast<float>(counts[j]);
      if (mean != 0)
        centres[j * F + f] = mean;
    }
  }
}

// Treats the records as stacked planes and looks at the eight neighbours within the same plane
// only. With width 4 and height 3, index 17 lies in the plane starting at 12, at x = 1, y = 1.
bool TVesselClusterUnit::hasConnectingVesselPixels(int i) const {
  if (width <= 0 || height <= 0 || i < 0 || static_cast<unsigned>(i) >= pixelCount)
    return false;
  const long plane = static_cast<long>(width) * height;
  const long base = (i / plane) * plane;
  const int x = static_cast<int>((i - base) % width);
  const int y = static_cast<int>((i - base) / width);
  // Right, left, the row above (centre, left, right), the row below (centre, right, left).
  static constexpr int kSteps[8][2] = {{1, 0}, {-1, 0}, {0, -1}, {-1, -1}, {1, -1}, {0, 1}, {1, 1}, {-1, 1}};
  for (const auto &step : kSteps) {
    const int nx = x + step[0], ny = y + step[1];
    if (nx < 0 || nx >= width || ny < 0 || ny >= height)
      continue;
    const long n = base + static_cast<long>(ny) * width + nx;
    if (n < static_cast<long>(pixelCount) && records[n].vesselCandidate)
      return true;
  }
  return false;
}

// Clearing flags during the scan does not affect later pixels: one that is cleared has no flagged
// neighbour that could lose its support. With a width or height of 0 or less all flags are
// cleared.
void TVesselClusterUnit::removeSinglePixels() {
  for (unsigned i = 0; i < pixelCount; ++i)
    if (records[i].vesselCandidate && !hasConnectingVesselPixels(static_cast<int>(i)))
      records[i].vesselCandidate = false;
}
