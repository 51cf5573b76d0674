/*
 * Clusters voxel values once per object, inside the constructor: random voxels seed the centres,
 * labels and centres are refined in turn, the brightest cluster goes into the caller's mask, and
 * isolated voxels are then dropped from it. The passes share `labels` and `centres`, which outlive
 * the run for the getters, while the scratch arrays are emptied. The random source is one static
 * setting shared by later units.
 */
#include "plugins/spinlabel/CSFClusterUnit.h"

#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"

#include <chrono>
#include <cmath>
#include <random>
#include <utility>

namespace {

TCSFClusterUnit::Generator &InstalledGenerator() {
  static TCSFClusterUnit::Generator generator;
  return generator;
}

// A 15-bit generator seeded from the clock, one per run.
TCSFClusterUnit::Generator ClockGenerator() {
  // Held by shared pointer so that copies of the returned function continue one sequence instead
  // of each restarting it.
  auto engine = std::make_shared<std::mt19937>(
      static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
  return [engine] { return std::uniform_int_distribution<int>(0, 32767)(*engine); };
}

} // namespace

TCSFClusterUnit::Generator TCSFClusterUnit::setGenerator(Generator generator) {
  return std::exchange(InstalledGenerator(), std::move(generator));
}

TCSFClusterUnit::TCSFClusterUnit(WinDomainInterface *domain_, float *values_, bool *mask_, float threshold_,
                                 int clusters)
    : threshold(threshold_), values(values_), mask(mask_), domain(domain_) {
  nImage *current = domain ? domain->getCurrentImage() : nullptr;
  ImageList *active = domain ? domain->getActiveImageArray() : nullptr;
  if (current) {
    width = current->width;
    height = current->height;
  }
  imageCount = active ? active->Count() : 0;
  sliceSize = static_cast<unsigned>(width * height);
  N = sliceSize * static_cast<unsigned>(imageCount);
  k = clusters;
  // On this exit the mask keeps the caller's contents, and labels and centres stay empty.
  if (!values || !mask || N == 0 || k < 1)
    return;
  std::fill(mask, mask + N, false);
  centres.assign(static_cast<size_t>(k), 0.0f);
  labels.assign(N, 0);
  Initiate();
  getKMeansCluster();
  CleanUp();
  removeSinglePixels();
}

void TCSFClusterUnit::Initiate() {
  counts.assign(static_cast<size_t>(k), 0);
  sums.assign(static_cast<size_t>(k), 0.0f);
  memberships.assign(static_cast<size_t>(N) * k, 0.0f);
  distances.assign(static_cast<size_t>(N) * k, 0.0f);
}

void TCSFClusterUnit::CleanUp() {
  counts = {};
  sums = {};
  memberships = {};
  distances = {};
}

void TCSFClusterUnit::getKMeansCluster() {
  Generator draw = InstalledGenerator() ? InstalledGenerator() : ClockGenerator();
  for (int c = 0; c < k; ++c) {
    float value = 0;
    // The draws are bounded so that the search ends even when no voxel reaches the threshold; the
    // last value drawn is then the centre.
    for (int n = 0; n < 10001; ++n) {
      const double r = draw() / 32767.0;
      const unsigned index = static_cast<unsigned>(std::floor((N - 1) * r + 0.5));
      value = values[std::min(index, N - 1)];
      if (value >= threshold)
        break;
    }
    centres[static_cast<size_t>(c)] = value;
  }
  // The centres are recomputed even after a pass without changes, so they match the final labels.
  // If every voxel belongs to cluster 0, its initial label, the first pass reports no change, yet
  // the centre still becomes the mean.
  for (int pass = 0; pass < 101; ++pass) {
    const bool changed = getEuclDist();
    getClusterCentroids();
    if (!changed)
      break;
  }
  float best = -1000000.0f;
  for (int c = 0; c < k; ++c)
    if (centres[static_cast<size_t>(c)] > best) {
      best = centres[static_cast<size_t>(c)];
      csfCluster = c;
    }
  csfCount = 0;
  for (unsigned i = 0; i < N; ++i)
    if (values[i] >= threshold) {
      mask[i] = labels[i] == csfCluster;
      csfCount += mask[i];
    }
}

// Distance is relative to the centre: 150 lies 0.5 from centre 100 but 0.25 from centre 200, so it
// joins the brighter one although both are 50 away.
bool TCSFClusterUnit::getEuclDist() {
  bool changed = false;
  for (unsigned i = 0; i < N; ++i) {
    const float feature = values[i];
    if (feature < threshold)
      continue;
    float *dist = &distances[static_cast<size_t>(i) * k];
    float *member = &memberships[static_cast<size_t>(i) * k];
    double total = 0;
    for (int j = 0; j < k; ++j) {
      const float centre = centres[static_cast<size_t>(j)];
      const double q = centre != 0 ? (feature - centre) / centre : 0.0;
      const double s = q * q;
      dist[j] = s == 0 ? 0.0f : static_cast<float>(std::sqrt(s));
      total += std::exp(-static_cast<double>(dist[j]));
    }
    for (int j = 0; j < k; ++j)
      member[j] = total > 0 ? static_cast<float>(std::exp(-static_cast<double>(dist[j])) / total) : 0.0f;
    int label = labels[i];
    // Ties go to the lower cluster number. If all memberships are 0, the voxel keeps its label.
    float most = 0;
    for (int j = 0; j < k; ++j)
      if (member[j] > most) {
        most = member[j];
        label = j;
      }
    if (most > 0 && label != labels[i]) {
      labels[i] = static_cast<int16_t>(label);
      changed = true;
    }
  }
  return changed;
}

void TCSFClusterUnit::getClusterCentroids() {
  std::fill(sums.begin(), sums.end(), 0.0f);
  std::fill(counts.begin(), counts.end(), 0);
  for (unsigned i = 0; i < N; ++i)
    if (values[i] >= threshold) {
      ++counts[static_cast<size_t>(labels[i])];
      sums[static_cast<size_t>(labels[i])] += values[i];
    }
  // An empty cluster, or one with mean 0, keeps its former centre; the centre is the divisor in
  // getEuclDist.
  for (int c = 0; c < k; ++c)
    if (counts[static_cast<size_t>(c)] > 0) {
      const float mean = sums[static_cast<size_t>(c)] / counts[static_cast<size_t>(c)];
      if (mean != 0)
        centres[static_cast<size_t>(c)] = mean;
    }
}

// The index is split so that the search stays in one slice: with 4 x 3 slices, i = 17 gives base
// 12, x = 1, y = 1.
bool TCSFClusterUnit::hasConnectingVesselPixels(int i) const {
  const int inSlice = i % static_cast<int>(sliceSize);
  const int base = i - inSlice;
  const int x = inSlice % width, y = inSlice / width;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      if (!dx && !dy)
        continue;
      const int nx = x + dx, ny = y + dy;
      if (nx < 0 || ny < 0 || nx >= width || ny >= height)
        continue;
      if (mask[base + ny * width + nx])
        return true;
    }
  return false;
}

// Clearing in place is independent of the order: a voxel removed here had no marked neighbour, so
// no other voxel loses its support.
void TCSFClusterUnit::removeSinglePixels() {
  for (unsigned i = 0; i < N; ++i)
    if (mask[i] && !hasConnectingVesselPixels(static_cast<int>(i)))
      mask[i] = false;
}
