#pragma once
// The cerebrospinal fluid voxels of an M0 volume: the voxels at or above the
// noise threshold are sorted into k clusters by their value (k-means with
// relative distances); the cluster with the brightest centre is CSF, less
// its voxels without a marked in-plane neighbour. The whole job runs in the
// constructor; the mask and the values are the caller's.

#include <cstdint>
#include <functional>
#include <vector>

class WinDomainInterface;

class TCSFClusterUnit {
public:
  // Draws 0..32767; seeded per run from the clock unless replaced.
  using Generator = std::function<int()>;
  // Installs the generator the next units draw from (empty: the clock-seeded
  // one) and returns the previous one.
  static Generator setGenerator(Generator generator);

  // The mask and the values hold width x height x the domain's active image
  // count voxels.
  TCSFClusterUnit(WinDomainInterface *domain, float *values, bool *mask, float threshold, int clusters);
  ~TCSFClusterUnit() { CleanUp(); }
  TCSFClusterUnit(const TCSFClusterUnit &) = delete;
  TCSFClusterUnit &operator=(const TCSFClusterUnit &) = delete;

  int getCSFVoxelCount() const { return csfCount; }
  int getCSFCluster() const { return csfCluster; }
  const std::vector<int16_t> &getLabels() const { return labels; }
  const std::vector<float> &getCentres() const { return centres; }

private:
  void Initiate();
  void getKMeansCluster();
  // One pass: the distances and labels, then the centres. True when a label changed.
  bool getEuclDist();
  void getClusterCentroids();
  void CleanUp();
  void removeSinglePixels();
  // A marked voxel among the eight in-plane neighbours of voxel i.
  bool hasConnectingVesselPixels(int i) const;

  unsigned N = 0;
  int width = 0, height = 0, imageCount = 0;
  unsigned sliceSize = 0;
  int csfCount = 0, csfCluster = 0;
  int k = 0;
  float threshold;
  float *values;
  bool *mask;
  WinDomainInterface *domain;
  std::vector<int16_t> labels;
  std::vector<int> counts;
  std::vector<float> centres, sums;
  std::vector<float> memberships, distances;
};
