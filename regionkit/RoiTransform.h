#pragma once
// Vertex arithmetic of the region transformations, in window coordinates:
// the middle of the bounding box, rotation and flips about it, and the
// reflection across a reference line extended to the display.

#include "platform/rtl/Types.h"

#include <vector>

namespace regionkit {

// The middle of the points' box (integer halves); false without points.
bool BoxCentre(const std::vector<plat::TPoint> &points, int &cx, int &cy);
plat::TPoint RotateAbout(plat::TPoint p, plat::TPoint centre, float angle);
plat::TPoint FlipAbout(plat::TPoint p, plat::TPoint centre, bool upDown);

// The reference line through p1 and p2 extended to the edges of an N x N
// display; false when all four coordinates are zero (no line set).
bool ExtendReferenceLine(plat::TPoint p1, plat::TPoint p2, int N, plat::TPoint &a, plat::TPoint &b);
// The point of line AB nearest to P.
plat::TPoint FootOnLine(plat::TPoint p, plat::TPoint a, plat::TPoint b);
plat::TPoint MirrorAcross(plat::TPoint p, plat::TPoint a, plat::TPoint b);

} // namespace regionkit
