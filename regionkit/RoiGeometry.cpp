/*
 * Maps points between window and image pixels and builds the region and scan rectangle of a stored
 * or freshly drawn outline. For box shapes MakeTempRgn converts the two corners and calls a
 * RoiRegion factory; for outlines it closes the stored points and hands them to CreateFreehandRgn,
 * which converts, cleans, boxes and fills them. Nothing is kept between calls: the region is
 * returned and the rectangle comes back through box.
 */
#include "regionkit/RoiGeometry.h"

#include "parameters/RoiType.h"

#include <algorithm>
#include <cmath>

namespace regionkit {

// The floor matters for negative input: -2.7 becomes floor(-2.2) = -3, where a plain cast would
// cut -2.2 to -2.
int RoundHalfUp(double v) { return static_cast<int>(std::floor(v + 0.5)); }

namespace {

int Convert(double v, bool scatter) { return scatter ? static_cast<int>(std::floor(v)) : RoundHalfUp(v); }

} // namespace

plat::TPoint RoiScaling::ToImage(plat::TPoint window, bool scatter) const {
  // With scale 0.5 and zoomLeft 10, window column 7 maps to 13.5: pixel 14 when rounded, pixel 13
  // for scatter.
  const float s = Scale();
  return {Convert(window.X * s + zoomLeft, scatter), Convert(window.Y * s + zoomTop, scatter)};
}

plat::TPoint RoiScaling::ToWindow(plat::TPoint image, bool scatter) const {
  // The inverse divides by the scale, so the scale must not be zero here.
  const float s = Scale();
  return {Convert((image.X - zoomLeft) / s, scatter), Convert((image.Y - zoomTop) / s, scatter)};
}

// Goes to the image and back, so the position moves onto the grid of whole image pixels. At scale
// 0.5 without zoom, x = 7 gives ix = 4 and comes back as x = 8.
void RoiScaling::Snap(int &x, int &y, int &ix, int &iy, bool scatter) const {
  const plat::TPoint image = ToImage({x, y}, scatter);
  ix = image.X;
  iy = image.Y;
  const plat::TPoint window = ToWindow(image, scatter);
  x = window.X;
  y = window.Y;
}

int RoiScaling::PixelSize() const {
  const float s = Scale();
  return s > 0 ? static_cast<int>(std::ceil(1.0f / s)) : 1;
}

std::vector<plat::TPoint> DropReturnsToFirst(const std::vector<plat::TPoint> &points) {
  std::vector<plat::TPoint> kept;
  kept.reserve(points.size());
  for (size_t i = 0; i < points.size(); ++i)
    if (i == 0 || points[i] != points[0])
      kept.push_back(points[i]);
  return kept;
}

ScanRect WidenedBox(const std::vector<plat::TPoint> &points, int margin, int columns, int rows) {
  // An empty list keeps these start values and yields a box whose left exceeds its right, which a
  // scan loop passes over.
  int minX = 1000, minY = 1000, maxX = 0, maxY = 0;
  for (const plat::TPoint &p : points) {
    minX = std::min(minX, p.X);
    minY = std::min(minY, p.Y);
    maxX = std::max(maxX, p.X);
    maxY = std::max(maxY, p.Y);
  }
  return {std::max(minX - margin, 0), std::max(minY - margin, 0), std::min(maxX + margin, columns - 1),
          std::min(maxY + margin, rows - 1)};
}

std::unique_ptr<RoiRegion> CreateFreehandRgn(const plat::TPoint *points, int n, const RoiScaling &scaling,
                                             int columns, int rows, ScanRect &box) {
  std::vector<plat::TPoint> image;
  image.reserve(n > 0 ? n : 0);
  for (int i = 0; i < n; ++i)
    image.push_back(scaling.ToImage(points[i]));
  // The caller repeats the first point at the end; it is one of the dropped
  // returns, so the kept points are the open outline.
  std::vector<plat::TPoint> kept = DropReturnsToFirst(image);
  box = WidenedBox(kept, 3, columns, rows);
  // Fewer than three kept points give an empty region, not null.
  return RoiRegion::Polygon(kept.data(), static_cast<int>(kept.size()));
}

std::unique_ptr<RoiRegion> MakeTempRgn(const RoiBufferItem &record, const RoiScaling &scaling, int columns,
                                       int rows, ScanRect &box) {
  const plat::TPoint lt = scaling.ToImage({record.bounds.left, record.bounds.top});
  const plat::TPoint rb = scaling.ToImage({record.bounds.right, record.bounds.bottom});
  // Set before the switch so that box is filled for kinds that return null as well.
  box = {lt.X, lt.Y, rb.X, rb.Y};
  switch (record.roiType) {
  case Ellipse:
    // The live outline's ellipse reaches one pixel further right and down
    // than its corners say; the stored one covers the same pixels.
    box = {std::max(std::min(lt.X, rb.X) - 3, 0), std::max(std::min(lt.Y, rb.Y) - 3, 0),
           std::min(std::max(lt.X, rb.X) + 3, columns - 1), std::min(std::max(lt.Y, rb.Y) + 3, rows - 1)};
    return RoiRegion::Ellipse(lt.X, lt.Y, rb.X + 1, rb.Y + 1);
  case Rectangle:
    // The corners can come in either order, so they are sorted before the box is widened by 3 and
    // clamped to the image.
    box = {std::max(std::min(lt.X, rb.X) - 3, 0), std::max(std::min(lt.Y, rb.Y) - 3, 0),
           std::min(std::max(lt.X, rb.X) + 3, columns - 1), std::min(std::max(lt.Y, rb.Y) + 3, rows - 1)};
    return RoiRegion::Rectangle(lt.X, lt.Y, rb.X, rb.Y);
  case Freehand:
  case Polygon:
    if (record.points && record.pointCount > 0) {
      // Works on a copy because the closing point must not end up in the stored record.
      std::vector<plat::TPoint> closed(record.points.get(), record.points.get() + record.pointCount);
      closed.push_back(closed.front());
      return CreateFreehandRgn(closed.data(), static_cast<int>(closed.size()), scaling, columns, rows, box);
    }
    return nullptr;
  default:
    return nullptr;
  }
}

} // namespace regionkit
