#pragma once
// The automatic search of the arterial input (AIF) or venous output (VOF)
// pixels: candidates described by seven curve features are filtered and then
// narrowed by repeated k-means clustering; what stays in the caller's list is
// the selection.

#include "parameters/PerfusionAttrib.h"
#include "plugins/bolusflow/detail/Random15.h"

#include <cstdint>
#include <memory>
#include <vector>

class ImageList;
struct TRect;

using ClusterCandidates = std::vector<std::unique_ptr<ClusterAIFattrib>>;

class TAIFClusterUnit {
public:
  // Feature codes of ClusterAIFattrib::Features.
  enum { fPeak = 0, fTTP = 1, fFM_AUC = 2, fAUC = 3, fRoughness = 4, fTd = 5, fChiSq = 6 };

  // The list stays the caller's; removed candidates are freed. The seed of the
  // random restarts comes from BolusflowSeams::NextSeed().
  TAIFClusterUnit(ClusterCandidates *candidates, bool silent, bool isAIF);
  TAIFClusterUnit(const TAIFClusterUnit &) = delete;
  TAIFClusterUnit &operator=(const TAIFClusterUnit &) = delete;

  // Builds the candidates from the pixels of the search rectangle (raw images
  // for the value test, concentration images for the curves).
  void initiateParam(ImageList *rawImages, ImageList *concImages, const TRect &rect, int minValue,
                     int targetCount, bool smooth, int firstIndex, int lastIndex, int peakLimit);
  void eliminateSpikyPixels();
  void eliminateLowAUCPixels();
  void getAIF();

  void init_AUC_feature();
  void init_Td_feature();
  void init_AIF_features();
  void init_VOF_features();
  void init_Peak_feature();

  float getMeanPeak() const;
  float getAIFRoughness(const ClusterAIFattrib &candidate) const;

  // The ascending sort orders of the list (a NaN sorts last).
  static bool CompareCmax(const std::unique_ptr<ClusterAIFattrib> &a,
                          const std::unique_ptr<ClusterAIFattrib> &b);
  static bool CompareTTP(const std::unique_ptr<ClusterAIFattrib> &a,
                         const std::unique_ptr<ClusterAIFattrib> &b);
  static bool CompareFM_AUC(const std::unique_ptr<ClusterAIFattrib> &a,
                            const std::unique_ptr<ClusterAIFattrib> &b);
  static bool CompareAUC(const std::unique_ptr<ClusterAIFattrib> &a,
                         const std::unique_ptr<ClusterAIFattrib> &b);
  static bool CompareRoughness(const std::unique_ptr<ClusterAIFattrib> &a,
                               const std::unique_ptr<ClusterAIFattrib> &b);
  static bool CompareTd(const std::unique_ptr<ClusterAIFattrib> &a,
                        const std::unique_ptr<ClusterAIFattrib> &b);
  static bool CompareChiSq(const std::unique_ptr<ClusterAIFattrib> &a,
                           const std::unique_ptr<ClusterAIFattrib> &b);

  bool isOk() const { return ok; }
  int getClusterCount() const { return clusterCount; }
  int getTargetCount() const { return targetCount; }
  void setTargetCount(int count) { targetCount = count; }
  const std::vector<int> &getFeatures() const { return features; }
  // Switch of the VOF choice: first moment instead of area.
  bool vofByFirstMoment = false;

private:
  bool getCurveFeatures(ClusterAIFattrib &candidate);
  void generateFeatureList();
  void CheckCount();
  // The best of kmeansRuns random restarts; answers the member count.
  int kMeansCluster(std::vector<char> &active);
  // One random clustering; answers the mean membership probability and the
  // member count of the chosen cluster, whose members alone stay active.
  float getKMeansCluster(std::vector<char> &active, int &count);
  void KeepFirst(size_t count);
  void RemoveInactive(const std::vector<char> &active);
  float Feature(size_t candidate, int column) const;

  ClusterCandidates *candidates;
  bool silent;
  bool isAIF;
  bool ok = true;
  int clusterCount = 5;
  std::vector<int> features;
  int criterion = 0;
  int targetCount;
  int kmeansRuns;
  bolusflow::detail::Random15 random;
  // Input of initiateParam.
  ImageList *rawImages = nullptr;
  ImageList *concImages = nullptr;
  int rectLeft = 0, rectTop = 0, rectRight = 0, rectBottom = 0;
  int minValue = 0;
  bool smooth = false;
  int firstIndex = 0, lastIndex = 0, peakLimit = 0;
  int width = 0, height = 0;
};
