#pragma once
// Window-to-image mapping of the region tools and the regions built from
// region definitions. Definitions are kept in window coordinates (the image
// view's client pixels at the display scale in force); regions and pixel
// positions are image pixels.

#include "pixstore/nImage.h"
#include "platform/rtl/Types.h"
#include "regionkit/RoiRegion.h"

#include <memory>
#include <vector>

namespace regionkit {

// floor(v + 0.5): halves go up.
int RoundHalfUp(double v);

// The scaling of one image view: image pixels per window pixel is
// zoomFactor * displayFactor; with zoom the displayed part starts at
// (zoomLeft, zoomTop).
struct RoiScaling {
  float zoomFactor = 1.0f;
  float displayFactor = 1.0f;
  int zoomLeft = 0;
  int zoomTop = 0;

  float Scale() const { return zoomFactor * displayFactor; }
  // Scatter points take the pixel they lie in (floor), every other kind the nearest (rounded).
  plat::TPoint ToImage(plat::TPoint window, bool scatter = false) const;
  plat::TPoint ToWindow(plat::TPoint image, bool scatter = false) const;
  // Snaps (x, y) in place to the window position of its image pixel (ix, iy).
  void Snap(int &x, int &y, int &ix, int &iy, bool scatter = false) const;
  // Window pixels per image pixel, rounded up.
  int PixelSize() const;
};

// The scan rectangle: left, top, right, bottom, all inclusive.
struct ScanRect {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// Drops every vertex after the first that equals the first (the outline
// passing again through its start), keeping the others in order.
std::vector<plat::TPoint> DropReturnsToFirst(const std::vector<plat::TPoint> &points);

// The box of the points widened by `margin` and clamped to the image; the
// running minimum starts at 1000 and the maximum at 0.
ScanRect WidenedBox(const std::vector<plat::TPoint> &points, int margin, int columns, int rows);

// The freehand region of n window points whose last repeats the first.
std::unique_ptr<RoiRegion> CreateFreehandRgn(const plat::TPoint *points, int n, const RoiScaling &scaling,
                                             int columns, int rows, ScanRect &box);

// The region of a stored record, or null (scatter, or no points); box gets the scan rectangle.
std::unique_ptr<RoiRegion> MakeTempRgn(const RoiBufferItem &record, const RoiScaling &scaling, int columns,
                                       int rows, ScanRect &box);

} // namespace regionkit
