#pragma once
// k-means classifiers over the perfusion analysis' pixel records: the lesion
// mask and the brain segmentation on one record feature, and the vessel mask.
// Each does all its work in its constructor and marks the records' flags.

#include "plugins/bolusflow/PerfModelParam.h"

#include <cstdint>
#include <vector>

namespace bolusflow::detail {
// One k-means clustering of the records that take part on one feature
// (code 9 negated); answers each record's cluster (-1 when not taking part)
// and the clusters' centroids.
struct RecordClustering {
  std::vector<int> cluster;
  std::vector<double> centroids;
  int largest = 0;
  int smallest = 0;
};
RecordClustering ClusterRecords(PerfModelParam *records, int n, int k, int code,
                                const std::vector<char> &takesPart, int seedTries, uint32_t seed);
} // namespace bolusflow::detail

class TFeatureClusterUnit {
public:
  // Mode 0 or 1 (baseline signal of echo 1 or 2): the brightest cluster
  // becomes lesion; mode 4 (first-pass peak height): white matter, grey matter
  // and the high-flow class.
  TFeatureClusterUnit(PerfModelParam *records, int n, int mode);
  TFeatureClusterUnit(PerfModelParam *records, int n, int mode, uint32_t seed);

  bool isValidPixel(const PerfModelParam &record) const;
  float getAttrVal(const PerfModelParam &record, int code) const;
  // Sums of timeToPeak, mtt, volume and flow over the mode-4 records (noise factor 2).
  void getMeanProps(float sums[4]) const;

private:
  void Run(uint32_t seed);

  PerfModelParam *records;
  int n;
  int mode;
  int clusterCount;
};

class TVesselClusterUnit {
public:
  TVesselClusterUnit(PerfModelParam *records, int n, int width, int height);
  TVesselClusterUnit(PerfModelParam *records, int n, int width, int height, uint32_t seed);

  // A vessel keeps its flag only with a vessel among its eight in-plane neighbours.
  void removeSinglePixels();
  void maskNegKtransVals();
  bool isValidPixel(const PerfModelParam &record) const { return record.vessel && !record.lesion; }
  // For codes 0 to 10, the value at 98 % of the sorted values of the vessel records.
  void findOutlierLimits(float limits[11]) const;

private:
  void Run(uint32_t seed);
  void ClearLargest(int code, int k, uint32_t seed);

  PerfModelParam *records;
  int n;
  int width;
  int height;
};
