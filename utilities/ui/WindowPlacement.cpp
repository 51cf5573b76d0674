#include "utilities/ui/WindowPlacement.h"

#include <algorithm>
#include <utility>

namespace placement {

namespace {

bool Fits(const QRect &area, const QSize &outer, QPoint at) {
  return at.x() + outer.width() <= area.right() + 1 && at.y() + outer.height() <= area.bottom() + 1;
}

} // namespace

QPoint CascadeFrom(const QRect &area, const QSize &outer, const std::optional<QPoint> &from,
                   const std::vector<QPoint> &taken, int step) {
  const QPoint origin = area.topLeft();
  QPoint at = from ? *from + QPoint(step, step) : origin;
  if (at.x() < area.left() || at.y() < area.top() || !Fits(area, outer, at))
    at = origin;
  // Each restart from the top-left is set one step to the right, so that a
  // screen full of windows is not laid over itself exactly.
  int restarts = 0;
  for (int tries = 0; tries < 256; ++tries) {
    if (std::find(taken.begin(), taken.end(), at) == taken.end())
      return at;
    const QPoint next = at + QPoint(step, step);
    if (Fits(area, outer, next)) {
      at = next;
      continue;
    }
    ++restarts;
    at = origin + QPoint(restarts * step, 0);
    if (!Fits(area, outer, at))
      return origin;
  }
  return at;
}

std::optional<QRect> Beside(const QRect &area, const QSize &outer, const QSize &minimum,
                            const QRect &keepClear) {
  // The free strips on the four sides, in the order they are tried.
  const QRect strips[] = {QRect(QPoint(keepClear.right() + 1, area.top()), area.bottomRight()),
                          QRect(QPoint(area.left(), keepClear.bottom() + 1), area.bottomRight()),
                          QRect(area.topLeft(), QPoint(keepClear.left() - 1, area.bottom())),
                          QRect(area.topLeft(), QPoint(area.right(), keepClear.top() - 1))};
  std::optional<QRect> best;
  for (int side = 0; side < 4; ++side) {
    const QRect &strip = strips[side];
    if (strip.width() < minimum.width() || strip.height() < minimum.height())
      continue;
    const QSize size = outer.boundedTo(strip.size());
    // Level with keepClear's top (right and left) or left (below and above),
    // held in the strip; on the left and above, against keepClear.
    const bool beside = side == 0 || side == 2;
    const int left = side == 2 ? strip.right() + 1 - size.width()
                     : side == 0
                         ? strip.left()
                         : std::clamp(keepClear.left(), strip.left(), strip.right() + 1 - size.width());
    const int top = side == 3 ? strip.bottom() + 1 - size.height()
                    : beside  ? std::clamp(keepClear.top(), strip.top(), strip.bottom() + 1 - size.height())
                              : strip.top();
    const QRect at(QPoint(left, top), size);
    if (size == outer)
      return at;
    if (!best || size.width() * size.height() > best->width() * best->height())
      best = at;
  }
  return best;
}

std::vector<QPoint> TileRows(const QSize &view, const std::vector<QSize> &sizes, int minRowStep) {
  std::vector<QPoint> places(sizes.size());
  std::vector<int> rowOf(sizes.size());
  std::vector<int> rowHeights;
  int x = 0, row = 0;
  for (size_t i = 0; i < sizes.size(); ++i) {
    if (x > 0 && x + sizes[i].width() > view.width()) {
      x = 0;
      ++row;
    }
    if (static_cast<int>(rowHeights.size()) <= row)
      rowHeights.push_back(0);
    places[i].setX(x);
    rowOf[i] = row;
    rowHeights[row] = std::max(rowHeights[row], sizes[i].height());
    x += sizes[i].width();
  }
  std::vector<int> tops(rowHeights.size(), 0);
  int total = 0;
  for (size_t r = 0; r < rowHeights.size(); ++r) {
    tops[r] = total;
    total += rowHeights[r];
  }
  if (total > view.height() && rowHeights.size() > 1) {
    // The last row ends at the view's bottom; the rows above share the rest.
    const int last = std::max(0, view.height() - rowHeights.back());
    const int step = std::max(minRowStep, last / static_cast<int>(rowHeights.size() - 1));
    for (size_t r = 0; r < rowHeights.size(); ++r)
      tops[r] = std::min(static_cast<int>(r) * step, std::max(0, view.height() - rowHeights[r]));
  }
  for (size_t i = 0; i < sizes.size(); ++i)
    places[i].setY(tops[rowOf[i]]);
  return places;
}

namespace {

// One axis of Grown: the start and length of a span that grew past its end.
std::pair<int, int> Pulled(int start, int length, int areaStart, int areaLength) {
  length = std::min(length, areaLength);
  const int overflow = start + length - (areaStart + areaLength);
  // The length is capped, so a span moved by its overflow still starts inside the area.
  return {overflow > 0 ? start - overflow : start, length};
}

} // namespace

QRect Grown(const QRect &area, const QRect &grown) {
  const auto [left, width] = Pulled(grown.left(), grown.width(), area.left(), area.width());
  const auto [top, height] = Pulled(grown.top(), grown.height(), area.top(), area.height());
  return QRect(left, top, width, height);
}

} // namespace placement
