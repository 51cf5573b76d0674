/*
 * Does the vertex arithmetic for rotating, flipping and mirroring a region on whole window
 * coordinates. Rotation and flips take the centre that BoxCentre finds, while a reflection first
 * stretches the reference line with ExtendReferenceLine and then sends points through
 * MirrorAcross, which rests on FootOnLine. Nothing is kept between calls.
 */
#include "regionkit/RoiTransform.h"

#include "regionkit/RoiGeometry.h"

#include <algorithm>
#include <cmath>

namespace regionkit {

bool BoxCentre(const std::vector<plat::TPoint> &points, int &cx, int &cy) {
  if (points.empty())
    return false;
  int minX = 1000, minY = 1000, maxX = 0, maxY = 0;
  for (const plat::TPoint &p : points) {
    minX = std::min(minX, p.X), minY = std::min(minY, p.Y);
    maxX = std::max(maxX, p.X), maxY = std::max(maxY, p.Y);
  }
  cx = minX + (maxX - minX) / 2;
  cy = minY + (maxY - minY) / 2;
  return true;
}

plat::TPoint RotateAbout(plat::TPoint p, plat::TPoint c, float angle) {
  const double dx = p.X - c.X, dy = p.Y - c.Y;
  const double cs = std::cos(angle), sn = std::sin(angle);
  return {c.X + RoundHalfUp(cs * dx + sn * dy), c.Y + RoundHalfUp(-sn * dx + cs * dy)};
}

plat::TPoint FlipAbout(plat::TPoint p, plat::TPoint c, bool upDown) {
  const int dx = p.X - c.X, dy = p.Y - c.Y;
  return upDown ? plat::TPoint{c.X + dx, c.Y - dy} : plat::TPoint{c.X - dx, c.Y + dy};
}

bool ExtendReferenceLine(plat::TPoint p1, plat::TPoint p2, int N, plat::TPoint &a, plat::TPoint &b) {
  if (p1.X == 0 && p1.Y == 0 && p2.X == 0 && p2.Y == 0)
    return false;
  const bool level = p1.Y == p2.Y;
  const plat::TPoint u = level ? p2 : (p1.Y < p2.Y ? p1 : p2);
  const plat::TPoint d = level ? p2 : (p1.Y < p2.Y ? p2 : p1);
  // m is the X gained per row going up: from (50,100) to (100,50) it is 1, so with N = 200 the
  // line reaches (150,0) and, after the left-edge correction, (0,150).
  const double m = level ? 0.0 : static_cast<double>(u.X - d.X) / (d.Y - u.Y);
  a = {level ? u.X + 1000 : u.X + RoundHalfUp(u.Y * m), 0};
  if (a.X >= N)
    a = m == 0 ? plat::TPoint{N - 1, u.Y} : plat::TPoint{N - 1, u.Y - RoundHalfUp((N - u.X) / m)};
  b = {level ? d.X - 1000 : d.X - static_cast<int>(std::trunc((N - d.Y) * m)), N - 1};
  if (b.X < 0)
    b = m == 0 ? plat::TPoint{0, d.Y} : plat::TPoint{0, d.Y + RoundHalfUp(d.X / m)};
  return true;
}

plat::TPoint FootOnLine(plat::TPoint p, plat::TPoint a, plat::TPoint b) {
  const double bx = b.X - a.X, by = b.Y - a.Y;
  const double L = std::sqrt(bx * bx + by * by);
  if (L == 0)
    return a;
  const double ap = std::pow(a.X - p.X, 2) + std::pow(a.Y - p.Y, 2);
  const double bp = std::pow(b.X - p.X, 2) + std::pow(b.Y - p.Y, 2);
  // Law of cosines for the distance from a along the line; t is not clamped, so the foot may lie
  // beyond either end. For p (3,4), a (0,0), b (10,0): (25 - 65 + 100) / 20 = 3.
  const double t = (ap - bp + L * L) / (2 * L);
  return {a.X + RoundHalfUp(bx * t / L), a.Y + RoundHalfUp(by * t / L)};
}

plat::TPoint MirrorAcross(plat::TPoint p, plat::TPoint a, plat::TPoint b) {
  const plat::TPoint f = FootOnLine(p, a, b);
  return {2 * f.X - p.X, 2 * f.Y - p.Y};
}

} // namespace regionkit
