#pragma once
// Quantises the voxels of a TPixelVol inside a region into 256 levels and
// finds automatic thresholds from the level histogram (first order) and from
// the co-occurrence of levels between face neighbours (second order).
// Neighbours are linear offsets: across a row or slice edge they wrap, and
// only offsets that leave the array are skipped.

#include "utilities/math/MathArrays.h"

#include <cstddef>
#include <cstdint>
#include <memory>

class TPixelVol;

class TThresholder {
public:
  explicit TThresholder(TPixelVol *vol);
  TThresholder(TPixelVol *vol, bool *mask);
  TThresholder(const TThresholder &) = delete;
  TThresholder &operator=(const TThresholder &) = delete;
  ~TThresholder();

  void initiate_neighbours();
  int *intensity_levels();
  int *level_growing();
  void find_1st_order_thresholds();
  void find_2nd_order_thresholds();
  double compute_sahoo_uniformity(int t);
  double compute_sahoo_shape(int t);
  void AdaptiveHistogramEqualization();
  void fine_tune_clustering(int t);
  double calc_entropy(int t);
  bool is_border(char *mask, int i);
  bool is_outside(char *mask, int i);
  void move_pixel_inside(int i);

  unsigned char *getLevels() { return levels.get(); }
  unsigned char *getPreviousLevels() { return previousLevels.get(); }
  const int16_t *getIntensities() const { return intensities.get(); }
  const unsigned char *getRegion() const { return region.get(); }
  const int *getHistogram() const { return histogram.get(); }
  const int *getLevelIndexMap() const { return levelIndexMap.get(); }
  double **getCooccurrence() { return cooccurrence.get(); }
  double getCooccurrenceTotal() const { return cooccurrenceTotal; }
  int getMinIntensity() const { return minIntensity; }
  int getMaxIntensity() const { return maxIntensity; }
  int getLevelCount() const { return nLevels; }
  int getCountedVoxels() const { return countedVoxels; }
  int xDim() const { return xdim; }
  int yDim() const { return ydim; }
  int zDim() const { return zdim; }
  int volSize() const { return count; }
  int getNeighbourCount() const { return neighbourCount; }
  const int *getNeighbours() const { return neighbours; }

  int varianceThreshold = 0;
  int entropyThreshold = 0;
  int errorThreshold = 0;
  int localEntropyThreshold = 0;
  int jointEntropyThreshold = 0;
  int globalEntropyThreshold = 0;
  int localRelativeEntropyThreshold = 0;
  int jointRelativeEntropyThreshold = 0;
  int globalRelativeEntropyThreshold = 0;
  int localRelativeEntropyThresholdPlus10 = 0;

private:
  std::unique_ptr<unsigned char[]> levels;
  std::unique_ptr<unsigned char[]> previousLevels;
  int minIntensity = 0;
  int maxIntensity = 1;
  int nLevels = 256;
  std::unique_ptr<int16_t[]> intensities;
  std::unique_ptr<unsigned char[]> region;
  std::unique_ptr<int[]> histogram;
  int countedVoxels = 1;
  std::unique_ptr<int[]> levelIndexMap;
  int xdim = 0, ydim = 0, zdim = 0, slice = 0, count = 0;
  int neighbourCount = 6;
  int neighbours[26] = {};
  utilities::WorkMatrix<double> cooccurrence; // [0, levels - 1] x [0, levels - 1]
  double cooccurrenceTotal = 1.0;
  TPixelVol *volume;

  void Setup(TPixelVol *vol);
  bool Inside(long long i) const { return i >= 0 && i < count; }
  size_t Size() const { return count > 0 ? static_cast<size_t>(count) : 0; }
  // Class moments of the normalised histogram split after level t.
  struct Split {
    double P0, P1, mu0, mu1, var0, var1, H0, H1;
  };
  Split SplitAt(const double *p, int t) const;
};
