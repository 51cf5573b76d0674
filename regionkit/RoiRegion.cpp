/*
 * Converts rectangles, ellipses and polygons into rows of half-open column spans and answers which
 * pixels they hold. Each factory builds one span list per row and passes them to SetRows, which
 * trims, stores and counts them; a shape without extent comes back as an empty region, not as
 * null. RowSpans and Contains read the stored rows and depend on the spans of a row being
 * ascending and disjoint.
 */
#include "regionkit/RoiRegion.h"

#include <algorithm>
#include <cmath>

namespace {

// RowSpans returns a reference, so rows outside the region need an empty list that outlives the
// call.
const std::vector<RoiRegion::Span> kNoSpans;

// Smallest integer not below v, exact for the rational crossings we meet.
int CeilInt(double v) { return static_cast<int>(std::ceil(v - 1e-9)); }

} // namespace

void RoiRegion::SetRows(int firstRow, std::vector<std::vector<Span>> spans) {
  // Trim empty rows at both ends so Top/Bottom describe the pixels held.
  size_t first = 0, last = spans.size();
  while (first < last && spans[first].empty())
    ++first;
  while (last > first && spans[last - 1].empty())
    --last;
  // If firstRow is 10 and the first two rows are empty, top becomes 12. If all rows are empty, Top
  // equals Bottom.
  top = firstRow + static_cast<int>(first);
  rows.assign(std::make_move_iterator(spans.begin() + first), std::make_move_iterator(spans.begin() + last));
  pixelCount = 0;
  for (const auto &row : rows)
    for (const Span &s : row)
      pixelCount += s.second - s.first;
}

std::unique_ptr<RoiRegion> RoiRegion::Rectangle(int left, int top, int right, int bottom) {
  auto region = std::make_unique<RoiRegion>();
  if (right < left)
    std::swap(left, right);
  if (bottom < top)
    std::swap(top, bottom);
  if (right > left && bottom > top)
    region->SetRows(top, std::vector<std::vector<Span>>(bottom - top, {Span{left, right}}));
  return region;
}

std::unique_ptr<RoiRegion> RoiRegion::Ellipse(int left, int top, int right, int bottom) {
  auto region = std::make_unique<RoiRegion>();
  if (right < left)
    std::swap(left, right);
  if (bottom < top)
    std::swap(top, bottom);
  if (right <= left || bottom <= top)
    return region;
  // Pixel (x, y) covers the unit square from (x, y); it belongs to the
  // ellipse when its middle does.
  const double cx = (left + right) / 2.0, cy = (top + bottom) / 2.0;
  const double a = (right - left) / 2.0, b = (bottom - top) / 2.0;
  std::vector<std::vector<Span>> spans(bottom - top);
  for (int y = top; y < bottom; ++y) {
    const double dy = (y + 0.5 - cy) / b;
    const double q = 1.0 - dy * dy;
    if (q < 0)
      continue;
    const double half = a * std::sqrt(q);
    // x + 0.5 within [cx - half, cx + half]
    const int x0 = std::max(left, CeilInt(cx - half - 0.5));
    // For a 4 by 4 box at the origin, row 0 has half = 1.32 around cx = 2, giving x0 = 1 and x1 =
    // 3, so columns 1 and 2; row 1 has half = 1.94 and takes columns 0 to 3.
    const int x1 = std::min(right, static_cast<int>(std::floor(cx + half - 0.5 + 1e-9)) + 1);
    if (x1 > x0)
      spans[y - top].push_back({x0, x1});
  }
  region->SetRows(top, std::move(spans));
  return region;
}

std::unique_ptr<RoiRegion> RoiRegion::Polygon(const plat::TPoint *points, int n) {
  auto region = std::make_unique<RoiRegion>();
  if (!points || n < 3)
    return region;
  int minY = points[0].Y, maxY = points[0].Y;
  for (int i = 1; i < n; ++i) {
    minY = std::min(minY, points[i].Y);
    maxY = std::max(maxY, points[i].Y);
  }
  if (maxY <= minY)
    return region;
  std::vector<std::vector<Span>> spans(maxY - minY);
  std::vector<std::pair<double, int>> crossings;
  for (int y = minY; y < maxY; ++y) {
    crossings.clear();
    for (int i = 0; i < n; ++i) {
      const plat::TPoint &p = points[i];
      // The index wraps, so the last point is joined to the first and the caller need not repeat
      // it.
      const plat::TPoint &q = points[(i + 1) % n];
      if (p.Y == q.Y)
        continue;
      // Half-open in y: the lower end of every edge is left out.
      const bool down = q.Y > p.Y;
      const int y0 = down ? p.Y : q.Y, y1 = down ? q.Y : p.Y;
      // Where an outline runs on downwards through a vertex, just one of the two edges meeting
      // there counts, so the winding number changes once.
      if (y < y0 || y >= y1)
        continue;
      // The edge from (0, 0) to (6, 4) crosses row 1 at x = 1.5, so a span opening there starts at
      // column 2.
      const double x = p.X + static_cast<double>(y - p.Y) * (q.X - p.X) / (q.Y - p.Y);
      crossings.push_back({x, down ? 1 : -1});
    }
    // At equal x the upward crossing (-1) sorts first, so a span can close and another open at the
    // same column; the merge below joins them again.
    std::sort(crossings.begin(), crossings.end());
    std::vector<Span> &row = spans[y - minY];
    int winding = 0;
    for (size_t k = 0; k < crossings.size(); ++k) {
      const int before = winding;
      winding += crossings[k].second;
      if (before == 0 && winding != 0) {
        // The end is a placeholder until the winding number returns to 0, which it does on every
        // row because the outline is closed.
        row.push_back({CeilInt(crossings[k].first), 0});
      } else if (before != 0 && winding == 0) {
        row.back().second = CeilInt(crossings[k].first);
        // A span between crossings 2.2 and 2.8 rounds to 3 and 3, holds no pixel column and is
        // dropped.
        if (row.back().second <= row.back().first)
          row.pop_back();
        else if (row.size() > 1 && row[row.size() - 2].second >= row.back().first) {
          row[row.size() - 2].second = std::max(row[row.size() - 2].second, row.back().second);
          row.pop_back();
        }
      }
    }
  }
  region->SetRows(minY, std::move(spans));
  return region;
}

const std::vector<RoiRegion::Span> &RoiRegion::RowSpans(int y) const {
  if (y < top || y >= Bottom())
    return kNoSpans;
  return rows[y - top];
}

bool RoiRegion::Contains(int x, int y) const {
  for (const Span &s : RowSpans(y)) {
    // The spans ascend, so a column left of this one cannot lie in a later one.
    if (x < s.first)
      return false;
    if (x < s.second)
      return true;
  }
  return false;
}
