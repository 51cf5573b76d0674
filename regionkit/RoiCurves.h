#pragma once
// The curves of the region intensity window, without the chart: one point
// per image read from the images' region records, the y conversions, the
// transforms, the curve text and the range-line arithmetic. The window draws
// curve i with chart series i + 2 (0 and 1 are the range lines).

#include "pixstore/nImage.h"
#include "regionkit/ROIstruct.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The y conversion of a curve.
enum YAxisScale : int32_t { ysNone = 0, ysChange = 1, ysPercentChange = 2, ysLog = 3, ysDeltaR2 = 4 };
// What the x values are.
enum XAxisScale : int32_t {
  xsImageNumber = 0,
  xsTime = 1,
  xsEchoTime = 2,
  xsInversionTime = 3,
  xsBValue = 4,
  xsFlipAngle = 5
};

// The chart's line series; defined by the window.
class RoiChartSeries;

// One curve. Handled by pointer only: both lists belong to it.
class LineProps {
public:
  explicit LineProps(int n);
  LineProps(const LineProps &) = delete;
  LineProps &operator=(const LineProps &) = delete;

  int Count() const { return static_cast<int>(shownValues.size()); }

  std::vector<ROIstruct> rawValues;
  std::vector<ROIstruct> shownValues;
  RoiChartSeries *series = nullptr; // not owned
  bool isFitted = false;
  int xOffset = 0;
  int markerStyle = 0;
  int colour = 255;
  bool markersVisible = false;
};

namespace regionkit {

// 0x00BBGGRR colour of the k-th added curve (k from 1); none from 20 on,
// where the chart's free colours take over.
std::optional<int> CurvePaletteColour(int k);

class RoiCurveSet {
public:
  // One empty curve, no x values; yScale and xScale from the region settings.
  RoiCurveSet();

  // Back to a single zero-filled curve of n points with x = 0..n-1.
  void ResetRoiLists(int n);
  // The curve gets n zero-filled points; a curve that had points and now
  // disagrees with the x values turns them back into image numbers.
  void ChangeListLength(LineProps &curve, int n);
  // Reads the current curve from the images (the window's region update
  // before drawing). Returns true when the window was reset to one curve.
  bool ReadCurve(ImageList *images, ImageList *allImages, int sliceCount, bool seqSlices);
  // The mean over the slices of time point i of the images that show a region.
  static ROIstruct getVOI(ImageList *allImages, int i, int sliceCount, bool seqSlices);
  // Fills curve i's shown values from its raw values by yScale; an invalid
  // baseline shows the message, sets yScale to 0 and returns false.
  bool ConvertROIlist(int i, const ImageList *images);

  // The means a curve is drawn with: low-pass filtered at percent (> 0) unless
  // the curve is fitted. Both value lists stay as they are, so every redraw
  // shows the same curve.
  static std::vector<float> DrawnMeans(const LineProps &curve, int percent);
  // The current curve becomes its centred magnitude spectrum.
  void doFFT(bool rangeLinesActive, const ImageList *images);
  // The current curve becomes its autocorrelation.
  void doAutoCorrelation();
  // The means of the current curve's shown values, low-pass filtered at
  // percent; derivative: filtered first when percent > 0.
  std::vector<float> FilteredMeans(int percent) const;
  std::vector<float> Derivative(int percent) const;
  // n points with these means and SD `sd` in both lists.
  void FillCurve(LineProps &curve, const std::vector<float> &means, float sd);

  // Index of the last curve that is not fitted; -1 when every one is.
  int LastLiveCurve() const;
  // Appends an empty curve, makes it current and returns it (colourIndex + 1).
  LineProps &AppendCurve();
  LineProps *Current() {
    return currentCurve < static_cast<int>(curves.size()) ? curves[currentCurve].get() : nullptr;
  }

  std::vector<std::unique_ptr<LineProps>> curves;
  std::vector<float> xValues;
  std::vector<float> aifValues;
  bool hasAif = false;
  int currentCurve = 0;
  int colourIndex = 1;
  YAxisScale yScale = ysNone;
  XAxisScale xScale = xsImageNumber;
  int rangeStart = 0;
  int rangeEnd = 0;
  bool fftMode = false;
  bool autoCorrMode = false;
  bool multiSlice = false;
  int fftLength = 0;
  float baselineMean = 0;
  float baselineSD = 0;
  float echoTimeSec = 0;
  bool needsRefresh = true;
};

// ---- Range lines

// The first index whose x value is not below v; the last index when none is.
int SnapToXIndex(const std::vector<float> &xValues, double v);
// Keeps a dragged line between the axis bound and the other line.
double ClampRangeLine(int line, double v, double axisMin, double axisMax, double otherLineX);
// Range-line defaults as the window shows itself: writes the shared indices,
// returns {rangeStart, rangeEnd}.
std::pair<int, int> RangeLineDefaults(int imageCount);
// Indices the lines are drawn at: reset to 1 and the last index when out of range.
std::pair<int, int> CheckedRangeLines(int start, int end, int xCount);
// "Min: 12.0 (3)" / "Max: ..." for a range line.
std::string RangeLineLabel(bool first, float x, int index);
// "(  3.0; 120.5)": the coordinate readout of a shift-click.
std::string PointReadout(double x, double y);

// ---- Curve text

// The locale's decimal separator.
char LocaleDecimalSeparator();
// Fixed 4 decimals, at most 6 significant digits, exponent notation above 6
// integer digits.
std::string FormatCurveNumber(double value, char separator);
// The text lines of the curves: the selected curve alone (index >= 0) or all.
std::vector<std::string> ReformatForSave(const RoiCurveSet &set, int selectedCurve, char separator);
// Number with the locale's separator; false when the text is not a number.
bool ParseLocaleNumber(const std::string &text, char separator, double &value);

struct ImportedCurve {
  std::vector<std::pair<float, float>> points; // mean, SD
  bool firstLineBadSd = false;
};
ImportedCurve ParseCurveText(const std::vector<std::string> &lines, char separator);
// Splits text into lines at CR LF, LF or CR.
std::vector<std::string> SplitLines(const std::string &text);

} // namespace regionkit
