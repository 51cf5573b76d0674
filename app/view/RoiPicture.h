#pragma once
// Pictures saved with their regions: what is drawn over the picture of the
// current image for each of its buffered regions, and the information lines
// below it. The plan is made here; the user interface paints it, through the
// painter it installs.

#include "pixstore/BaseWinInterface.h"
#include "pixstore/nImage.h"
#include "platform/rtl/Types.h"

#include <functional>
#include <string>
#include <vector>

class QImage;

struct RoiPictureItem {
  enum Kind { Ellipse, Rectangle, Polygon } kind = Ellipse;
  TColor colour = 0xFFFFFF;
  // Ellipse and rectangle: the corners; polygon: the outline.
  TRect box;
  std::vector<plat::TPoint> points;
  std::string label;
  plat::TPoint labelAt;
};

struct RoiPicturePlan {
  int width = 0, height = 0;
  int sourceHeight = 0;
  int lineHeight = 16;
  int fontHeight = 16;
  std::vector<RoiPictureItem> items;
  // White texts at their places below the picture.
  std::vector<std::pair<plat::TPoint, std::string>> infoLines;
};

struct RoiPictureOptions {
  bool showInfo = true;    // ShowRoiInfoOnSave
  bool showNumbers = true; // ShowRoiNoOnSave
  bool overlayData = false;
};

RoiPicturePlan PlanRoiPicture(const nImage *current, int sourceWidth, int sourceHeight,
                              const RoiPictureOptions &options);

// Draws the plan: the target takes the plan's size, black, the source at its
// top left, then the outlines and texts.
using RoiPicturePainter = std::function<void(QImage *target, const QImage *source, const nImage *current,
                                             const RoiPictureOptions &)>;
// Installs the painter and returns the previous one.
RoiPicturePainter setRoiPicturePainter(RoiPicturePainter painter);
const RoiPicturePainter &roiPicturePainter();
