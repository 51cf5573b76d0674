/*
 * Turns the region records of an image into text, either as short rows for a list or as
 * semicolon-separated lines for a full table. Both walk roiBuffers in order, number the regions
 * from 1 and pass the figures through FormatStatistic, reading the block of statistics that
 * StatBlockOffset selects.
 */
#include "regionkit/ValueBufferTable.h"

#include "platform/rtl/SysUtils.h"
#include "regionkit/RoiStatistics.h"

#include <cmath>

namespace regionkit {

std::string RoiTypeName(int type) {
  static const char *kNames[] = {"Ellipse", "Rectangle", "Freehand", "Polygon", "Scatter"};
  return (type >= 0 && type <= 4) ? kNames[type] : "Unknown";
}

std::string FormatStatistic(double value, int decimals) {
  if (!std::isfinite(value))
    return plat::FloatToStr(value);
  const double a = std::fabs(value);
  if (a >= 1e6)
    return plat::Format("%.5E", value);
  // Rounded to six significant digits first, then shown with d decimals.
  const double rounded = std::stod(plat::Format("%.6g", value));
  return plat::Format("%.*f", std::max(decimals, 0), rounded);
}

std::string AreaCaption(const nImage *image) {
  return image && image->pixelSpacingKnown ? "Area (mm^2)" : "Area (pixels)";
}

// Each record's stats array holds the overlay figures kOverlayStats entries further on. Without
// overlays the offset falls back to 0, the image's own figures.
int StatBlockOffset(const nImage *image, bool overlayData) {
  return overlayData && image && image->overlays && !image->overlays->empty() ? kOverlayStats : 0;
}

std::vector<BufferListRow> BufferListRows(const nImage *image, int d, bool overlayData) {
  std::vector<BufferListRow> rows;
  if (!image || !image->roiBuffers)
    return rows;
  const int o = StatBlockOffset(image, overlayData);
  int k = 0;
  for (const auto &item : *image->roiBuffers) {
    const float *s = item->stats + o;
    rows.push_back({std::to_string(++k), FormatStatistic(s[rsMean], d), FormatStatistic(s[rsSD], d),
                    FormatStatistic(s[rsArea], 2), RoiTypeName(item->roiType)});
  }
  return rows;
}

// Without an image or region list the result is empty; an empty region list still gives the slice
// line and the headings.
std::vector<std::string> BufferTableRows(const nImage *image, int d, bool overlayData,
                                         const std::string &areaCaption) {
  std::vector<std::string> lines;
  if (!image || !image->roiBuffers)
    return lines;
  lines.push_back("Slice# " + std::to_string(image->imageNo) + ";");
  lines.push_back("ROI #;Mean;Median;SD;Max;Min;" + areaCaption +
                  ";Xpos;Ypos;Width (pixels);Height (pixels);");
  const int o = StatBlockOffset(image, overlayData);
  int k = 0;
  for (const auto &item : *image->roiBuffers) {
    const float *s = item->stats + o;
    const TRect &b = item->bounds;
    // The fields must keep the order of the headings above. Width and height are differences of
    // the bounds, so left 10 and right 25 give 15.
    lines.push_back(std::to_string(++k) + ";" + FormatStatistic(s[rsMean], d) + ";" +
                    FormatStatistic(s[rsMedian], d) + ";" + FormatStatistic(s[rsSD], d) + ";" +
                    FormatStatistic(s[rsMax], d) + ";" + FormatStatistic(s[rsMin], d) + ";" +
                    FormatStatistic(s[rsArea], d) + ";" + std::to_string(b.left) + ";" +
                    std::to_string(b.top) + ";" + std::to_string(b.right - b.left) + ";" +
                    std::to_string(b.bottom - b.top));
  }
  return lines;
}

} // namespace regionkit
