#pragma once
// Where a window of its own opens, and how Tile lays the image windows out,
// as rules on rectangles alone (no widget), so that tests drive them headless.
// Coordinates are the frames' (title bar and borders included).

#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>
#include <vector>

namespace placement {

// How far each new window is set from the one before it (about a title bar).
constexpr int kCascadeStep = 30;

// The frame's top-left for a new window of frame size `outer` in `area` (the
// work area below the main window's bars): one step right and down from
// the active window's frame (`from`), or the area's top-left without one;
// then further steps while a frame of another window (`taken`) already
// starts there. A frame that would run past the area's right or bottom edge
// starts again at the area's top-left (and steps from there). A frame larger
// than the area starts at its top-left.
QPoint CascadeFrom(const QRect &area, const QSize &outer, const std::optional<QPoint> &from,
                   const std::vector<QPoint> &taken, int step = kCascadeStep);

// Where a frame of size `outer` goes in `area` so that it does not cover
// `keepClear`: right of it, below it, left of it or above it, the first
// side where it fits whole, as near to `keepClear`'s top or left as fits.
// Where it fits on no side, it is made smaller (not below `minimum`) to the
// side that leaves it the largest; none when no side holds `minimum`.
std::optional<QRect> Beside(const QRect &area, const QSize &outer, const QSize &minimum,
                            const QRect &keepClear);

// Where the frame `grown` of a window that grew to the right and down goes
// in `area` (its screen's work area): left by what runs past the area's
// right edge and up by what runs past its bottom, but not past its left or
// top edge; wider or taller than the area, it is capped to the area (the
// caller scrolls what no longer fits).
QRect Grown(const QRect &area, const QRect &grown);

// Tile: windows of the given frame sizes side by side from the left of a
// view of `view` size, a new row where the width ends. When the rows are
// taller than the view together, each row starts higher, evenly, so that
// every row lies in the view (later rows over the lower parts of earlier
// ones, each still showing at least `minRowStep` of the row above); a
// window taller than the view starts at its top.
std::vector<QPoint> TileRows(const QSize &view, const std::vector<QSize> &sizes,
                             int minRowStep = kCascadeStep);

} // namespace placement
