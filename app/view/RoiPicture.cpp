/*
 * Works out what is drawn over and below a saved picture for its buffered regions, without
 * painting. PlanRoiPicture returns sizes, outlines, labels and text lines as plain data. The
 * painter that user interface code installs is kept in one slot shared by the whole program.
 */
#include "app/view/RoiPicture.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace {

std::string Format(const char *format, int n, float mean, float sd) {
  char buffer[160];
  std::snprintf(buffer, sizeof buffer, format, n, static_cast<double>(mean), static_cast<double>(sd));
  return buffer;
}

// Built on first use, so it can be set during static initialisation too. It holds an empty
// function until a painter is installed.
RoiPicturePainter &Painter() {
  static RoiPicturePainter painter;
  return painter;
}

} // namespace

RoiPicturePlan PlanRoiPicture(const nImage *current, int w, int h, const RoiPictureOptions &o) {
  RoiPicturePlan plan;
  const int n = current && current->roiBuffers ? static_cast<int>(current->roiBuffers->size()) : 0;
  plan.width = w;
  plan.sourceHeight = h;
  plan.lineHeight = w <= 256 ? 16 : (w <= 512 ? 20 : 24);
  plan.fontHeight = w <= 256 ? 16 : 20;
  // The picture grows by one line per region when the information is shown: 512 by 512 with three
  // regions takes lines of 20 and a height of 572.
  plan.height = h + (o.showInfo ? plan.lineHeight * n : 0);
  const bool overlay = o.overlayData && current && current->overlays && !current->overlays->empty();
  for (int g = 0; g < n; ++g) {
    const RoiBufferItem &r = *(*current->roiBuffers)[g];
    RoiPictureItem item;
    item.colour = r.colour;
    // Numbers follow the place in the buffer list, from 1, and match the "ROI#" numbers of the
    // lines below.
    item.label = o.showNumbers ? "#" + std::to_string(g + 1) : r.label;
    bool drawn = true;
    if (r.roiType == 0 || r.roiType == 1) {
      item.kind = r.roiType == 0 ? RoiPictureItem::Ellipse : RoiPictureItem::Rectangle;
      item.box = {r.bounds.left - 1, r.bounds.top - 1, r.bounds.right - 1, r.bounds.bottom - 1};
      item.labelAt = {r.bounds.right, r.bounds.top};
    } else if ((r.roiType == 2 || r.roiType == 3) && r.points && r.pointCount > 0) {
      item.kind = RoiPictureItem::Polygon;
      item.points.assign(r.points.get(), r.points.get() + r.pointCount);
      int minX = 1000, minY = 1000;
      for (const plat::TPoint &p : item.points)
        minX = std::min(minX, p.X), minY = std::min(minY, p.Y);
      item.labelAt = {minX - 10, minY - 10};
    } else {
      drawn = false;
    }
    if (drawn)
      plan.items.push_back(std::move(item));
    // Outside the test for drawn regions: a region of another type or without points gets no
    // outline but keeps its line, so rows and numbers stay in step.
    if (o.showInfo) {
      const plat::TPoint at{3, h + g * plan.lineHeight};
      if (overlay)
        plan.infoLines.push_back(
            {at, Format("ROI#%d: Mean: %6.2f; SD: %4.2f (Overlay)", g + 1, r.stats[6], r.stats[10])});
      else
        plan.infoLines.push_back(
            {at, Format("ROI#%d: Mean: %6.2f; SD: %4.2f", g + 1, r.stats[0], r.stats[4])});
    }
  }
  return plan;
}

// Returning the old painter lets a caller put it back later.
RoiPicturePainter setRoiPicturePainter(RoiPicturePainter painter) {
  return std::exchange(Painter(), std::move(painter));
}
const RoiPicturePainter &roiPicturePainter() { return Painter(); }
