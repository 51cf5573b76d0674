#pragma once
// Pixel statistics of a region on one image, as the region record keeps
// them: mean, maximum, minimum, area, standard deviation and median of the
// image values, then the same six of the colour overlay.

#include "pixstore/BaseWinInterface.h"
#include "pixstore/nImage.h"
#include "regionkit/RoiGeometry.h"
#include "regionkit/RoiRegion.h"

#include <list>
#include <vector>

namespace regionkit {

// Offsets into RoiBufferItem::stats; the overlay group starts at kOverlayStats.
enum RoiStat : int { rsMean = 0, rsMax = 1, rsMin = 2, rsArea = 3, rsSD = 4, rsMedian = 5 };
constexpr int kOverlayStats = 6;
constexpr int kRoiStatCount = 12;

struct RoiPixelOptions {
  bool excludeZero = false;
  // Values handed out are the overlay's instead of the image's.
  bool overlayValues = false;
  // The overlay plane to measure beside the image (index into its overlays).
  int overlayIndex = 0;
};

// What one image's pixels are measured in: a region over a scan rectangle,
// or single image pixels (scatter points).
struct RoiPixelSource {
  const RoiRegion *region = nullptr;
  ScanRect scan;
  const std::vector<plat::TPoint> *imagePoints = nullptr;
};

// Measures the pixels into the image's region record (nothing without one),
// clears and fills its mask, appends the values to `values` when given.
// Positions outside the matrix are passed over.
void GetRoiPixels(nImage *image, const RoiPixelSource &source, const RoiPixelOptions &options,
                  RoiValueList *values);

// The median of 16-bit values: the middle one, or the mean of the two middle ones; 0 for none.
float GetMedianValue(std::list<short> *values);

// The real value of a stored pixel: vendor scaling when it applies, else the pixel scale.
class PixelValueScale {
public:
  explicit PixelValueScale(nImage *image);
  float operator()(int raw) const {
    if (vendor)
      return ((static_cast<float>(raw) - px.intIntercept) / px.slope - px.floatIntercept) / px.scale;
    return static_cast<float>(raw) * scale;
  }
  bool Vendor() const { return vendor; }
  float Scale() const { return scale; }

private:
  bool vendor = false;
  PxScl px{1.0f, 1.0f, 0.0f, 0.0f};
  float scale = 1.0f;
};

} // namespace regionkit
