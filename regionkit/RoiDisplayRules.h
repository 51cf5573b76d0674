#pragma once
// The statistics window's rules, apart from its widgets: how values and the
// area are written, the clipboard text, and the limits and enabling of the
// size and position edits.

#include "parameters/RoiType.h"
#include "pixstore/nImage.h"

#include <string>

namespace regionkit {

// Fixed-point with `decimals` decimals and 6 significant digits; a million
// or more switches to scientific notation. `separator` is the decimal mark.
std::string FormatRoiValue(float value, int decimals, char separator = '.');
// 5 decimals below 0.1, 4 below 1, 3 below 10, 2 below 100, else 1.
int AreaDecimals(float area);
// "Ellipse" ... "Scatter"; empty for another value.
std::string RoiKindName(int kind);
// "Area(mm^2)", or "Area(pixels)" for an image without pixel spacing.
std::string AreaLabel(const nImage *image);

// The field texts of one record: mean, median, SD, max, min, area.
struct RoiValueTexts {
  std::string mean, median, sd, max, min, area;
};
// The group shown (overlay or image) with the decimals in force; an overlay
// choice on an image without overlays shows the image's area and zeros.
RoiValueTexts RoiValues(const nImage &image, bool overlay, int decimals, char separator = '.');
// Two lines, CR LF each: the header with the area label, then the texts.
std::string RoiCopyText(const RoiValueTexts &texts, const std::string &areaLabel);

struct RoiEditState {
  bool sizeEditable = false;
  bool wholeImageEnabled = false;
  // -1: leave "Save ROI pos..." as it is (the image has no region record).
  int savePosEnabled = -1;
  int minPos = 0, maxPos = 0, minSize = 0, maxSize = 0;
  bool overlayEnabled = false;
};
RoiEditState RoiEditRules(int kind, const nImage *current, bool hasOutline, int displaySize);

} // namespace regionkit
