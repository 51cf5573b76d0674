#pragma once
// The automatic arterial (AIF) and venous (VOF) input-function search of the
// DCE analysis window: the time curves of the candidate pixels of one slice
// are clustered by k-means on a few curve features, and the pixels of the
// chosen cluster become the input function. One unit serves one search; the
// candidates it leaves belong to the caller's list.
//
// Features of a candidate (value array of 7): 0 peak, 1 time to peak
// (absolute time point), 2 first moment, 3 area, 4 roughness, 5 arrival
// time, 6 always 0. Settings come from PermeabilityAttrib. Main thread only.

#include "parameters/PerfusionAttrib.h"
#include "pixstore/nImage.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <random>
#include <vector>

class ImageList;

using ClusterAIFList = std::vector<std::unique_ptr<ClusterAIFattrib>>;

class TAIFClusterUnit {
public:
  // out: the caller's (empty) candidate list; arterial: arterial criteria.
  TAIFClusterUnit(ClusterAIFList *out, bool arterial);
  ~TAIFClusterUnit();
  TAIFClusterUnit(const TAIFClusterUnit &) = delete;
  TAIFClusterUnit &operator=(const TAIFClusterUnit &) = delete;

  // Stores the search, makes the candidates and drops the unsuitable ones.
  // first, last: time points of the search range; meanPeak: image of the
  // slice mean curve's peak.
  void initiateParam(ImageList *raw, ImageList *conv, TRect rect, short noise, int target, bool smooth,
                     int first, int last, int meanPeak);
  void generateFeatureList();
  bool getCurveFeatures(ClusterAIFattrib *a);
  void getAIFRoughness(ClusterAIFattrib *a);
  void eliminateNonAIFPixels();
  void init_maxAUC_features();
  void init_AIF_features();
  void init_VOF_features();
  void getAIF();
  // One k-means run on the selected candidates; the score, *count selected after it.
  float getKMeansCluster(int *count, std::vector<uint8_t> &mask);
  // The restarts; *count of the last run.
  void kMeansCluster(int *count, std::vector<uint8_t> &mask, int length);
  void Allocate();
  void cleanUp();

  bool isValid() const { return valid; }
  int clusterCount() const { return nClusters; }
  const std::vector<int> &featureList() const { return features; }
  // Passes of the last k-means run.
  int lastPasses() const { return passes; }

  // The clock whose whole seconds seed every k-means run; replaceable for tests.
  static std::function<std::time_t()> &Clock();

  enum SelectionRule { LargestArea, LargestPeak };

private:
  // Reassigns every selected candidate to its nearest cluster; true when one moved.
  bool getEuclDist(bool reassign);
  void updateInverse();
  // Mean membership of the selected candidates in their own clusters.
  float membershipScore(const std::vector<int> &selected);
  void getClusterCentroids();
  int chooseCluster() const;
  void removeUnselected(const std::vector<uint8_t> &mask);

  ClusterAIFList *list;
  bool arterial;
  bool valid = true;
  int nClusters = 5;
  int nIterations = 50;
  std::vector<int> features;
  SelectionRule rule = LargestArea;

  ImageList *raw = nullptr, *conv = nullptr;
  TRect rect{};
  short noise = 0;
  int target = 5;
  bool smooth = false;
  int first = 0, last = 0, meanPeak = 0;
  int width = 0, height = 0;

  // Working arrays of one stage, candidate-major.
  int nCand = 0, nFeat = 0;
  std::vector<float> values;   // nCand x nFeat feature values
  std::vector<double> centres; // nClusters x nFeat
  std::vector<float> inverse;  // 1 / centres by feature, 4 clusters a group, 0 where a centre is <= 0
  std::vector<float> lanes;    // one candidate's distances
  std::vector<float> start;    // their start: 0, and out of reach for the lanes past the last cluster
  std::vector<double> sums;    // nClusters x nFeat
  std::vector<int> members;    // per cluster
  std::vector<int> cluster;    // per candidate
  std::vector<int> selected;   // the selected candidates of a run
  const std::vector<uint8_t> *current = nullptr;
  bool allocated = false;
  int passes = 0;
  std::mt19937 random;
};

// Ascending comparators of two candidates by feature 0 ... 6.
int CompareCmax(const ClusterAIFattrib *a, const ClusterAIFattrib *b);
int CompareTTP(const ClusterAIFattrib *a, const ClusterAIFattrib *b);
int CompareFM_AUC(const ClusterAIFattrib *a, const ClusterAIFattrib *b);
int CompareAUC(const ClusterAIFattrib *a, const ClusterAIFattrib *b);
int CompareRoughness(const ClusterAIFattrib *a, const ClusterAIFattrib *b);
int CompareTd(const ClusterAIFattrib *a, const ClusterAIFattrib *b);
int CompareChiSq(const ClusterAIFattrib *a, const ClusterAIFattrib *b);
