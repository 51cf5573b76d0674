#pragma once
// The vessel segmentation of the DCE analysis: k-means over the enhancing
// pixels' peak, time to peak and first moment (each clamped at its 98th
// percentile), keeping the cluster with the highest peak as vessels and
// dropping vessel pixels that have no vessel pixel among their eight
// in-plane neighbours. The constructor does the whole job; the result is in
// the records' vesselCandidate flags (cleared on every pixel that is not a
// vessel) and their clusterIndex fields.
//
// Main thread; the records stay the caller's.

#include "plugins/ktransmap/PermModelParam.h"

#include <optional>
#include <vector>

class TVesselClusterUnit {
public:
  static constexpr int kDescriptorCount = 9;

  // records: pixelCount records, slice after slice, each slice width x
  // height in row order.
  TVesselClusterUnit(PermModelParam *records, unsigned pixelCount, int width, int height);
  ~TVesselClusterUnit();
  TVesselClusterUnit(const TVesselClusterUnit &) = default;
  TVesselClusterUnit &operator=(const TVesselClusterUnit &) = default;

  // The 98th percentile of each descriptor over all pixels (unflagged ones as 0).
  void findOutlierLimits();
  // The working arrays for the current pixel, cluster and feature counts.
  void Initiate();
  void getKMeansCluster();
  // Distances and memberships of every flagged pixel with a positive area;
  // with reassign the pixel moves to its most probable cluster. True when
  // any pixel moved.
  bool getEuclDist(std::vector<float> &distances, std::vector<float> &centroids, bool reassign);
  void getClusterCentroids(std::vector<float> &centroids, std::vector<int> &counts);
  // Whether any of the eight neighbours within the pixel's own slice is flagged.
  bool hasConnectingVesselPixels(int i) const;
  void removeSinglePixels();
  void CleanUp();

  int getClusterCount() const { return clusterCount; }
  int getKeptCount() const { return keptCount; }
  float getOutlierLimit(int descriptor) const { return limits[static_cast<size_t>(descriptor)]; }

  // The seed of every later clustering's generator; none: the clock.
  // Answers the previous one.
  static std::optional<unsigned> setSeed(std::optional<unsigned> seed);

private:
  float Clamped(const PermModelParam &r, int descriptor) const;
  bool Flagged(unsigned i) const { return records[i].vesselCandidate; }

  PermModelParam *records = nullptr;
  unsigned pixelCount = 0;
  int width = 0, height = 0;
  std::vector<float> limits; // one per descriptor 0 ... 8
  std::vector<int> features; // descriptor numbers clustered on
  int clusterCount = 0;
  int selectionDescriptor = 7;
  bool keepLargest = true;
  int keptCount = 0;
  std::vector<float> distances, memberships;  // pixels x clusters
  std::vector<float> centroids, centroidSums; // clusters x features
  std::vector<int> memberCounts;
  std::vector<float> featureBuffer;
  std::vector<unsigned char> pixelBytes; // one per pixel
};
