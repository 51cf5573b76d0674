#pragma once
// The x values of the chart axis options: image numbers, times, echo and
// inversion times, b-values and flip angles read from the images or laid out
// with a constant spacing, and the controls each x type shows.

#include "pixstore/nImage.h"
#include "regionkit/RoiCurves.h"

#include <string>
#include <vector>

namespace regionkit {

// The spacing settings the dialog edits, taken from and given back to the
// settings singletons as a whole.
struct XSpacingSettings {
  float tempRes = 0;
  float minTE = 0, delTE = 0;
  float minTI = 0, delTI = 0;
  float minFA = 0, delFA = 0;
  float minB = 0, delB = 0;
  int invTimeIdent = 0;

  static XSpacingSettings FromSettings();
  void Store() const;
};

struct XTypeControls {
  bool shown = false; // the source radios, buttons, labels and value edits
  std::string minLabel, deltaLabel, constCaption;
  int decimals = 2; // -1 keeps the edits' decimals, 0 whole numbers
  bool loadMin = false;
  float minValue = 0, deltaValue = 0;
  std::string notMrMessage; // "" for types 0 and 1
};
XTypeControls ControlsForXType(XAxisScale type, const XSpacingSettings &settings);

// Whether the first image came from DICOM files.
bool IsDicomSeries(const ImageList *images);
bool IsMrSeries(const ImageList *images);

struct XValuesResult {
  std::string message;        // "" when all values were found
  bool switchToConst = false; // a stopped read turns the source to constant spacing
};
// Recomputes xValues in place for the type; a constant spacing also updates
// the settings. Reading stops at the last image when there are fewer images.
XValuesResult ComputeXValues(XAxisScale type, bool fromDicom, float min, float delta, ImageList *images,
                             std::vector<float> &xValues, XSpacingSettings &settings);

struct ValueEditTexts {
  std::string caption, label;
};
ValueEditTexts ValueEditTextsFor(XAxisScale type);

// The baseline start on OK: below the end, else end - 1.
int CheckedBaselineStart(int start, int end);

} // namespace regionkit
