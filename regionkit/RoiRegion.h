#pragma once
// The pixel set of a region in image pixel coordinates: our own scan
// conversion with the rules the region tools rely on. A pixel (x, y) is the
// point (x, y); a shape's right and bottom edges are left out, so a rectangle
// from (l, t) to (r, b) holds columns l to r - 1 and rows t to b - 1.
// Polygons are filled by the winding rule (a self-crossing outline keeps its
// centre). Held as sorted, disjoint half-open spans per row.

#include "platform/rtl/Types.h"

#include <memory>
#include <utility>
#include <vector>

class RoiRegion {
public:
  // [x0, x1) on one row.
  using Span = std::pair<int, int>;

  static std::unique_ptr<RoiRegion> Rectangle(int left, int top, int right, int bottom);
  // The ellipse inscribed in the box from (left, top) to (right, bottom), edges excluded.
  static std::unique_ptr<RoiRegion> Ellipse(int left, int top, int right, int bottom);
  // The closed outline through n points, winding rule.
  static std::unique_ptr<RoiRegion> Polygon(const plat::TPoint *points, int n);

  bool Contains(int x, int y) const;
  bool Empty() const { return pixelCount == 0; }
  long long PixelCount() const { return pixelCount; }
  int Top() const { return top; }
  // One past the last row.
  int Bottom() const { return top + static_cast<int>(rows.size()); }
  const std::vector<Span> &RowSpans(int y) const;

private:
  int top = 0;
  long long pixelCount = 0;
  std::vector<std::vector<Span>> rows;

  void SetRows(int firstRow, std::vector<std::vector<Span>> spans);
};
