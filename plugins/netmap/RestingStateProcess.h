#pragma once
// The seed correlation engine of the resting-state analysis: the seed
// course is the region mean stored with each image of the preprocessed
// series; every pixel's course is correlated with it (Pearson), slice by
// slice, and the values become 16-bit map images with the scale 1/32766: a
// signed correlation map, a positive map above the positive threshold and a
// negative map below minus the negative threshold. One instance at a time.

#include "pixstore/nImage.h"

#include <cstdint>
#include <memory>
#include <vector>

class ImageList;
class ImageSeries;
class WinDomainInterface;

// The image lists of ComputeAllSlices, one image per slice; a list that was
// not asked for is null. Owns the lists and their images.
struct CorrelationMaps {
  CorrelationMaps() = default;
  CorrelationMaps(CorrelationMaps &&) = default;
  CorrelationMaps &operator=(CorrelationMaps &&) = default;
  ~CorrelationMaps();
  std::unique_ptr<ImageList> positive;
  std::unique_ptr<ImageList> negative;
  std::unique_ptr<ImageList> correlation;
};

// Argument of ComputeAllSlices: which maps to build.
enum CorrelationOutputType : int32_t {
  cotPositive = 0,
  cotNegative = 1,
  cotPositiveNegative = 2,
  cotCorrelation = 3
};

class RestingStateProcess {
public:
  // A stored value v means the correlation v / kMapScale.
  static constexpr int kMapScale = 32766;

  static RestingStateProcess *GetInstance();
  static void DeleteInstance();
  ~RestingStateProcess();
  RestingStateProcess(const RestingStateProcess &) = delete;
  RestingStateProcess &operator=(const RestingStateProcess &) = delete;

  // Frees the seed and result buffers.
  void CleanUp();
  void Initialize(WinDomainInterface *preprocessed, WinDomainInterface *source);
  bool isReady() const { return fReady; }
  const std::vector<double> &ComputeIdealFromROI();
  // Slice number from 1; the correlation of every pixel of that slice.
  const std::vector<double> &ComputeOneSlice(int slice);
  CorrelationMaps ComputeAllSlices(int outputType);

  const std::vector<double> &getSeed() const { return fSeed; }

private:
  RestingStateProcess() = default;
  enum class MapKind { Correlation, Positive, Negative };
  std::unique_ptr<ImageList> BuildMaps(MapKind kind, double p, double n);

  WinDomainInterface *fPreprocessed = nullptr;
  WinDomainInterface *fSource = nullptr;
  ImageSeries *fSeries = nullptr;
  std::vector<double> fResult;
  std::vector<double> fSeed;
  std::vector<double> fValues; // one pixel's course, reused
  std::vector<const int16_t *> fPlanes;
  int fPixelCount = 0;
  int fColumns = 0;
  int fRows = 0;
  int fSlices = 0;
  int fDynamics = 0;
  bool fReady = false;
};
