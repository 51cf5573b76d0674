/*
 * Decides how region values are written and which edit controls are usable, without touching a
 * control itself. RoiValues picks the statistics and formats them, RoiCopyText joins the resulting
 * texts, and RoiEditRules derives the editing limits.
 */
#include "regionkit/RoiDisplayRules.h"

#include "regionkit/RoiStatistics.h"

#include <cmath>
#include <cstdio>

namespace regionkit {

std::string FormatRoiValue(float value, int decimals, char separator) {
  char buffer[64];
  if (std::fabs(value) >= 1e6f)
    std::snprintf(buffer, sizeof buffer, "%.5E", static_cast<double>(value));
  else
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals < 0 ? 0 : decimals, static_cast<double>(value));
  std::string text = buffer;
  for (char &c : text)
    if (c == '.')
      c = separator;
  return text;
}

// Smaller areas get more decimals: 0.05 is shown as 0.05000, 12.5 as 12.50 and 250 as 250.0.
int AreaDecimals(float area) {
  if (area < 0.1f)
    return 5;
  if (area < 1.0f)
    return 4;
  if (area < 10.0f)
    return 3;
  if (area < 100.0f)
    return 2;
  return 1;
}

std::string RoiKindName(int kind) {
  static const char *const kNames[5] = {"Ellipse", "Rectangle", "Freehand", "Polygon", "Scatter"};
  return kind >= 0 && kind < 5 ? kNames[kind] : "";
}

std::string AreaLabel(const nImage *image) {
  return image && image->pixelSpacingKnown ? "Area(mm^2)" : "Area(pixels)";
}

RoiValueTexts RoiValues(const nImage &image, bool overlay, int decimals, char separator) {
  RoiValueTexts t;
  if (!image.currentRoi)
    return t;
  const float *s = image.currentRoi->stats;
  float mean, median, sd, max, min, area;
  const bool hasOverlay = image.overlays && !image.overlays->empty();
  // With no overlay present its values read 0, while the area is taken from the region itself.
  if (overlay && !hasOverlay) {
    mean = median = sd = max = min = 0;
    area = s[rsArea];
  } else {
    // The overlay statistics follow in the same array with the same order, so one set of indices
    // serves both.
    const float *g = overlay ? s + kOverlayStats : s;
    mean = g[rsMean], median = g[rsMedian], sd = g[rsSD], max = g[rsMax], min = g[rsMin], area = g[rsArea];
  }
  t.mean = FormatRoiValue(mean, decimals, separator);
  t.median = FormatRoiValue(median, decimals, separator);
  t.sd = FormatRoiValue(sd, decimals, separator);
  t.max = FormatRoiValue(max, decimals, separator);
  t.min = FormatRoiValue(min, decimals, separator);
  t.area = FormatRoiValue(area, AreaDecimals(area), separator);
  return t;
}

std::string RoiCopyText(const RoiValueTexts &t, const std::string &areaLabel) {
  return "Mean;Median;SD;Max;Min;" + areaLabel + "\r\n" + t.mean + ";" + t.median + ";" + t.sd + ";" + t.max +
         ";" + t.min + ";" + t.area + "\r\n";
}

RoiEditState RoiEditRules(int kind, const nImage *current, bool hasOutline, int S) {
  RoiEditState st;
  const RoiBufferItem *record = current ? current->currentRoi.get() : nullptr;
  // A missing record still allows sizing; a record marked as not present blocks it.
  st.sizeEditable = (kind == Ellipse || kind == Rectangle) && (!record || record->present);
  // Without a record the field keeps its default.
  if (record)
    st.savePosEnabled = record->present ? 1 : 0;
  st.wholeImageEnabled = st.sizeEditable && hasOutline;
  // For S = 256 the position runs from 0 to 254 and the size from 2 to 255.
  st.minPos = 0, st.maxPos = S - 2;
  st.minSize = 2, st.maxSize = S - 1;
  st.overlayEnabled = current && current->overlays && !current->overlays->empty();
  return st;
}

} // namespace regionkit
