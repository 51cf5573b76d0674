/*
 * Turns the region statistics of the images into curves, converts and transforms them, and writes
 * or parses them as text. ReadCurve fills the current curve's raw values and copies them to the
 * shown ones; ConvertROIlist then derives the shown values from the raw ones by yScale, so the
 * scale can change without a new reading. The spectrum starts from the raw values, while
 * filtering, derivative and autocorrelation start from the shown ones. All curves share one
 * xValues list, so a new length for one curve can renumber the axis of the others.
 */
#include "regionkit/RoiCurves.h"

#include "parameters/GeneralAttrib.h"
#include "parameters/RoiAttrib.h"
#include "platform/rtl/SysUtils.h"
#include "regionkit/RoiStatistics.h"
#include "utilities/MessageSink.h"
#include "utilities/math/MathUtils.h"

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>

// rawValues is declared before shownValues, so its size is already valid when the second list
// takes it. A negative n gives two empty lists.
LineProps::LineProps(int n) : rawValues(static_cast<size_t>(std::max(n, 0))), shownValues(rawValues.size()) {
  const RoiAttrib *a = RoiAttrib::GetInstance();
  markerStyle = a->defPointerStyle;
  colour = a->defColor;
  markersVisible = a->defPointerVisible;
}

namespace regionkit {

namespace {

// A 1-based copy of the means, as the numerical kernels take them.
std::vector<float> OneBasedMeans(const std::vector<ROIstruct> &values) {
  // Slot 0 is padding: the means 5 and 7 become 0, 5, 7. Callers drop the first element again once
  // the kernel has run.
  std::vector<float> a(values.size() + 1, 0.0f);
  for (size_t i = 0; i < values.size(); ++i)
    a[i + 1] = values[i].mean;
  return a;
}

bool ShowsRegion(const nImage *image) { return image && image->currentRoi && image->currentRoi->present; }

} // namespace

std::optional<int> CurvePaletteColour(int k) {
  static const int kPalette[19] = {0x0000FF, 0x008000, 0x00FFFF, 0xFF0000, 0x800080, 0x00FF00, 0xFF00FF,
                                   0xFFFF00, 0x808000, 0x008080, 0xF0CAA6, 0xC0C0C0, 0x800000, 0xF0FBFF,
                                   0x000080, 0x808080, 0x808080, 0xC0C0C0, 0xC0DCC0};
  // k = 1 reads table index 0, which is red in this byte order, and k = 2 gives 0x008000, green.
  if (k < 1 || k > 19)
    return std::nullopt;
  return kPalette[k - 1];
}

RoiCurveSet::RoiCurveSet() {
  const RoiAttrib *a = RoiAttrib::GetInstance();
  // The settings hold plain numbers; clamping keeps the casts inside the enums, so a stored 9
  // becomes ysDeltaR2.
  yScale = static_cast<YAxisScale>(std::clamp(a->yAxisScale, 0, 4));
  xScale = static_cast<XAxisScale>(std::clamp(a->xAxisScale, 0, 5));
  curves.push_back(std::make_unique<LineProps>(0));
}

void RoiCurveSet::ResetRoiLists(int n) {
  currentCurve = 0;
  colourIndex = 1;
  n = std::max(n, 0);
  xValues.resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i)
    xValues[static_cast<size_t>(i)] = static_cast<float>(i);
  // This destroys the old curves, so a LineProps pointer taken before the call must be fetched
  // again, as ReadCurve does.
  curves.clear();
  curves.push_back(std::make_unique<LineProps>(n));
  xScale = xsImageNumber;
  needsRefresh = true;
}

void RoiCurveSet::ChangeListLength(LineProps &curve, int n) {
  // Count() reads shownValues, so this has to be noted before the lists are replaced.
  const bool hadPoints = curve.Count() > 0;
  n = std::max(n, 0);
  curve.rawValues.assign(static_cast<size_t>(n), ROIstruct{});
  curve.shownValues.assign(static_cast<size_t>(n), ROIstruct{});
  // A filled curve going from 10 to 16 points on a 10-value axis renumbers the axis 0 to 15. A
  // curve that was still empty leaves the axis alone.
  if (n != static_cast<int>(xValues.size()) && hadPoints) {
    xScale = xsImageNumber;
    xValues.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
      xValues[static_cast<size_t>(i)] = static_cast<float>(i);
  }
}

ROIstruct RoiCurveSet::getVOI(ImageList *allImages, int i, int sliceCount, bool seqSlices) {
  ROIstruct r;
  if (!allImages || sliceCount <= 0)
    return r;
  const int count = allImages->Count();
  const int per = count / sliceCount;
  double sumMean = 0, sumSd = 0;
  int k = 0;
  for (int j = 0; j < sliceCount; ++j) {
    // With 12 images and 3 slices, per is 4. For i = 1 the sequential order reads images 3, 4 and
    // 5, the other order images 1, 5 and 9.
    const int index = seqSlices ? i * sliceCount + j : i + j * per;
    if (index < 0 || index >= count)
      continue;
    const nImage *image = allImages->getItem(index);
    // Slices without a region are left out of k as well, so they do not pull the mean towards
    // zero. If no slice has one, the result stays all zero.
    if (!ShowsRegion(image))
      continue;
    sumMean += image->currentRoi->stats[rsMean];
    sumSd += image->currentRoi->stats[rsSD];
    ++k;
  }
  if (k > 0) {
    r.mean = static_cast<float>(sumMean / k);
    r.sd = static_cast<float>(sumSd / k);
  }
  return r;
}

bool RoiCurveSet::ReadCurve(ImageList *images, ImageList *allImages, int sliceCount, bool seqSlices) {
  const int n = images ? images->Count() : 0;
  LineProps *c = Current();
  bool reset = false;
  // A changed image count discards every curve, because the shared axis no longer fits. If only
  // the current curve differs, as a newly appended empty one does, that curve alone is resized.
  if (n != static_cast<int>(xValues.size()) || !c) {
    ResetRoiLists(n);
    c = curves[0].get();
    reset = true;
  } else if (c->Count() != n) {
    ChangeListLength(*c, n);
  }
  c->isFitted = false;
  c->xOffset = 0;
  for (int i = 0; i < n; ++i) {
    ROIstruct &raw = c->rawValues[static_cast<size_t>(i)];
    if (multiSlice) {
      raw = getVOI(allImages, i, sliceCount, seqSlices);
    } else {
      const nImage *image = images->getItem(i);
      raw = ROIstruct{};
      if (ShowsRegion(image)) {
        raw.mean = image->currentRoi->stats[rsMean];
        raw.sd = image->currentRoi->stats[rsSD];
      }
    }
    ROIstruct &shown = c->shownValues[static_cast<size_t>(i)];
    // Copying first gives ysNone its values and also leaves usable ones behind when the conversion
    // below refuses its baseline range.
    shown.mean = raw.mean;
    shown.sd = raw.sd;
  }
  if (yScale != ysNone)
    ConvertROIlist(currentCurve, images);
  return reset;
}

bool RoiCurveSet::ConvertROIlist(int index, const ImageList *images) {
  if (index < 0 || index >= static_cast<int>(curves.size()))
    return false;
  LineProps &c = *curves[static_cast<size_t>(index)];
  const int n = static_cast<int>(c.rawValues.size());
  // Only these three scales compare with a baseline, so only they can be refused for a bad range.
  const bool needsBaseline = yScale == ysChange || yScale == ysPercentChange || yScale == ysDeltaR2;
  if (needsBaseline) {
    const GeneralAttrib *g = GeneralAttrib::GetInstance();
    const int first = g->preBolusMin, last = g->preBolusMax;
    // A negative start would read before the list: refused like a reversed range.
    if (last >= n || last < first || first < 0) {
      showGeneralMessage(itError, dtOK, "Cannot convert ROI values;Invalid source image range", "");
      // With the scale back at ysNone, the next conversion passes the means through instead of
      // showing the message again.
      yScale = ysNone;
      return false;
    }
    float sumMean = 0, sumSd = 0;
    for (int i = first; i <= last; ++i) {
      sumMean += c.rawValues[static_cast<size_t>(i)].mean;
      sumSd += c.rawValues[static_cast<size_t>(i)].sd;
    }
    // Both ends belong to the baseline: 2 to 5 averages four images.
    const float count = static_cast<float>(last - first + 1);
    baselineMean = sumMean / count;
    baselineSD = sumSd / count;
    if (baselineSD == 0.0f)
      baselineSD = 1.0f;
    // The mean is a divisor in the percent and R2 conversions, so zero is replaced.
    if (baselineMean == 0.0f)
      baselineMean = 1.0f;
  }
  float te = 0;
  if (images && images->Count() > 0 && images->getItem(0) && images->getItem(0)->GetImageParameters())
    te = images->getItem(0)->GetImageParameters()->echoTime;
  // The first image's echo time takes precedence over the setting. Dividing by 1000 turns 30 ms
  // into 0.03 s.
  echoTimeSec = (te == 0.0f ? GeneralAttrib::GetInstance()->TE : te) / 1000.0f;
  // f is the baseline's share of the error. It is the same for every point and is combined in
  // quadrature with the point's own share below.
  float f = 0;
  if (yScale == ysPercentChange)
    f = baselineSD / baselineMean;
  else if (yScale == ysDeltaR2)
    f = baselineSD / (baselineMean * echoTimeSec);

  c.shownValues.resize(c.rawValues.size());
  for (int i = 0; i < n; ++i) {
    const float m = c.rawValues[static_cast<size_t>(i)].mean;
    const float s = c.rawValues[static_cast<size_t>(i)].sd;
    float v = m, d = s;
    switch (yScale) {
    case ysNone:
      break;
    case ysChange:
      v = m - baselineMean;
      d = std::sqrt(m * m + s * s);
      break;
    case ysPercentChange: {
      // With a baseline of mean 200 and SD 20, a point of mean 250 and SD 10 shows 25 percent,
      // with an error of sqrt(0.04^2 + 0.1^2) * 100, about 10.8.
      v = (m - baselineMean) * 100.0f / baselineMean;
      const double w = m != 0.0f ? static_cast<double>(s) / m : 0.0;
      d = static_cast<float>(std::sqrt(w * w + static_cast<double>(f) * f) * 100.0);
      break;
    }
    case ysLog:
      // The logarithm does not exist at zero or below, so such means are shown as 0.
      v = m > 0 ? std::log(m) : 0.0f;
      d = s > 0 ? std::log(s) : 0.0f;
      break;
    case ysDeltaR2:
      if (m == 0.0f) {
        v = 0;
        d = 0;
      } else {
        const float ratio = std::fabs(baselineMean / m);
        // A fall from a baseline of 200 to 100 at 0.03 s gives ln(2) / 0.03, about 23.1 per
        // second. A mean above the baseline comes out negative.
        v = (m > 0 && ratio > 0) ? std::log(ratio) / echoTimeSec : 0.0f;
        const float w = m > 0 ? s / (m * echoTimeSec) : 0.0f;
        d = std::sqrt(w * w + f * f);
      }
      break;
    }
    // No converted point keeps an SD of exactly zero, whatever the scale.
    if (d == 0.0f)
      d = 1.0f;
    c.shownValues[static_cast<size_t>(i)].mean = v;
    c.shownValues[static_cast<size_t>(i)].sd = d;
  }
  return true;
}

std::vector<float> RoiCurveSet::DrawnMeans(const LineProps &curve, int percent) {
  const int n = curve.Count();
  std::vector<float> a = OneBasedMeans(curve.shownValues);
  if (percent > 0 && !curve.isFitted && n > 0)
    MathUtils::LowPassFilter1D(a.data(), n, percent);
  return std::vector<float>(a.begin() + 1, a.end());
}

void RoiCurveSet::doFFT(bool rangeLinesActive, const ImageList *images) {
  LineProps *c = Current();
  if (!c)
    return;
  // The whole curve is used unless the range lines are active and valid. An empty curve gives end
  // = -1 and so a length of 0.
  int start = 0, end = c->Count() - 1;
  if (rangeLinesActive && rangeStart >= 0 && rangeEnd < c->Count() && rangeStart <= rangeEnd) {
    start = rangeStart;
    end = rangeEnd;
  }
  const int L = std::max(end - start + 1, 0);
  fftLength = L;
  // N becomes the smallest power of two that holds L points: 10 gives 16, 16 stays 16, and 0 stays
  // 0 so that the transform is skipped.
  int N = L > 0 ? 1 : 0;
  while (N < L)
    N <<= 1;
  std::vector<float> data(2 * static_cast<size_t>(N) + 1, 0.0f);
  for (int k = 0; k < N; ++k) {
    // Points past the range repeat its last value, which avoids the step that padding with zeros
    // would put into the signal.
    const float a = c->rawValues[static_cast<size_t>(k < L ? start + k : end)].mean;
    // Alternating the signs moves the zero frequency to index N / 2, the centre of the spectrum.
    // The real parts lie at the odd slots from 1 on; the imaginary parts between them stay zero.
    data[2 * static_cast<size_t>(k) + 1] = (k % 2 == 0) ? a : -a;
  }
  if (N > 0)
    MathUtils::FFT1D(data.data(), static_cast<unsigned long>(N), 1);
  // This clears the curve, so it must come after the signal has been copied into data. If N
  // differs from the number of x values, the axis turns into image numbers.
  ChangeListLength(*c, N);
  for (int k = 0; k < N; ++k) {
    const float re = data[2 * static_cast<size_t>(k) + 1], im = data[2 * static_cast<size_t>(k) + 2];
    // Dividing by N under the root scales by 1 / sqrt(N): a constant 3 over 4 points sums to 12
    // and gives a peak of sqrt(144 / 4) = 6.
    const float magnitude = std::sqrt((re * re + im * im) / static_cast<float>(N));
    c->rawValues[static_cast<size_t>(k)] = ROIstruct{};
    c->rawValues[static_cast<size_t>(k)].mean = magnitude;
    c->rawValues[static_cast<size_t>(k)].sd = 1.0f;
    c->shownValues[static_cast<size_t>(k)] = c->rawValues[static_cast<size_t>(k)];
  }
  if (yScale != ysNone)
    ConvertROIlist(currentCurve, images);
  needsRefresh = true;
}

void RoiCurveSet::doAutoCorrelation() {
  LineProps *c = Current();
  if (!c)
    return;
  const int n = c->Count();
  std::vector<float> a = OneBasedMeans(c->shownValues);
  if (n > 0)
    MathUtils::autocorr(a.data(), n);
  // The raw values are overwritten too, so the measured curve comes back only with a new
  // ReadCurve.
  FillCurve(*c, std::vector<float>(a.begin() + 1, a.end()), 0.0f);
  needsRefresh = true;
}

std::vector<float> RoiCurveSet::FilteredMeans(int percent) const {
  const LineProps *c = currentCurve < static_cast<int>(curves.size()) ? curves[currentCurve].get() : nullptr;
  if (!c || c->Count() == 0)
    return {};
  std::vector<float> a = OneBasedMeans(c->shownValues);
  // Unlike DrawnMeans, this filters fitted curves as well and passes percent on as it is.
  MathUtils::LowPassFilter1D(a.data(), c->Count(), percent);
  return std::vector<float>(a.begin() + 1, a.end());
}

std::vector<float> RoiCurveSet::Derivative(int percent) const {
  const LineProps *c = currentCurve < static_cast<int>(curves.size()) ? curves[currentCurve].get() : nullptr;
  if (!c || c->Count() == 0)
    return {};
  std::vector<float> a = OneBasedMeans(c->shownValues);
  // Smoothing has to come before the gradient, since differences between neighbours amplify noise.
  if (percent > 0)
    MathUtils::LowPassFilter1D(a.data(), c->Count(), percent);
  MathUtils::Grad(a.data(), c->Count(), true);
  return std::vector<float>(a.begin() + 1, a.end());
}

void RoiCurveSet::FillCurve(LineProps &curve, const std::vector<float> &means, float sd) {
  const int n = static_cast<int>(means.size());
  // Resizing through ChangeListLength keeps the axis in step. At equal length the existing x
  // values, such as times, are kept.
  if (curve.Count() != n)
    ChangeListLength(curve, n);
  for (int i = 0; i < n; ++i) {
    ROIstruct r;
    r.mean = means[static_cast<size_t>(i)];
    r.sd = sd;
    curve.rawValues[static_cast<size_t>(i)] = r;
    curve.shownValues[static_cast<size_t>(i)] = r;
  }
}

int RoiCurveSet::LastLiveCurve() const {
  for (int i = static_cast<int>(curves.size()) - 1; i >= 0; --i)
    if (!curves[static_cast<size_t>(i)]->isFitted)
      return i;
  return -1;
}

LineProps &RoiCurveSet::AppendCurve() {
  // The size before the append is the index of the new curve. Earlier LineProps objects stay where
  // they are when the vector grows, because it holds only pointers to them.
  currentCurve = static_cast<int>(curves.size());
  ++colourIndex;
  curves.push_back(std::make_unique<LineProps>(0));
  return *curves.back();
}

// ---- Range lines

int SnapToXIndex(const std::vector<float> &xValues, double v) {
  // This takes the next value up, not the nearest: in 0, 10, 20 a v of 11 gives index 2. The x
  // values are expected in ascending order, and an empty list gives -1.
  for (size_t i = 0; i < xValues.size(); ++i)
    if (xValues[i] >= v)
      return static_cast<int>(i);
  return static_cast<int>(xValues.size()) - 1;
}

double ClampRangeLine(int line, double v, double axisMin, double axisMax, double otherLineX) {
  const double lo = line == 0 ? axisMin : otherLineX;
  const double hi = line == 0 ? otherLineX : axisMax;
  if (v > hi)
    v = hi;
  if (v < lo)
    v = lo;
  return v;
}

std::pair<int, int> RangeLineDefaults(int imageCount) {
  GeneralAttrib *g = GeneralAttrib::GetInstance();
  // Corrections are written back to the shared settings. With 40 images, lastDynamic at 0 and
  // preBolusMax at 5, lastDynamic becomes 38 and the lines start at 5 and 37.
  if (g->lastDynamic <= 0)
    g->lastDynamic = imageCount - 2;
  if (g->preBolusMax >= g->lastDynamic || g->preBolusMax < 0)
    g->preBolusMax = 1;
  return {g->preBolusMax, g->lastDynamic - 1};
}

std::pair<int, int> CheckedRangeLines(int start, int end, int xCount) {
  // One bad index resets both lines: 4 and 12 on 10 x values become 1 and 9.
  if (start >= end || end >= xCount || start < 0)
    return {1, xCount - 1};
  return {start, end};
}

namespace {
std::string FixedOneDecimal(double x) {
  // Four significant digits before the point at most, else exponent notation.
  if (std::fabs(x) >= 10000.0)
    return plat::Format("%.3E", x);
  return plat::Format("%.1f", x);
}
} // namespace

std::string RangeLineLabel(bool first, float x, int index) {
  return std::string(first ? "Min: " : "Max: ") + FixedOneDecimal(x) + " (" + std::to_string(index) + ")";
}

std::string PointReadout(double x, double y) { return plat::Format("(%5.1f; %5.1f)", x, y); }

// ---- Curve text

char LocaleDecimalSeparator() {
  const std::lconv *lc = std::localeconv();
  return (lc && lc->decimal_point && lc->decimal_point[0]) ? lc->decimal_point[0] : '.';
}

std::string FormatCurveNumber(double value, char separator) {
  auto localise = [separator](std::string s) {
    std::replace(s.begin(), s.end(), '.', separator);
    return s;
  };
  const double a = std::fabs(value);
  if (a >= 1e6)
    return localise(plat::Format("%.4E", value));
  // Counts the digits before the point: 123.4 has three, and values below 1 have none.
  int intDigits = 0;
  for (double t = std::floor(a); t >= 1.0; t /= 10.0)
    ++intDigits;
  // Digits before the point use up decimals: 0.5 keeps four, 1234.5 gets two and 123456 gets none.
  const int decimals = std::clamp(6 - intDigits, 0, 4);
  std::string s = plat::Format("%.*f", decimals, value);
  // Rounding can carry into a seventh digit: 999999.7 prints as 1000000, so the printed text is
  // tested again.
  if (std::fabs(plat::StrToFloat(s)) >= 1e6)
    return localise(plat::Format("%.4E", value));
  if (decimals == 0)
    s += '.';
  // Zeros fill up to four places: 1234.50 becomes 1234.5000, and 123456 with its added point
  // becomes 123456.0000.
  s.append(static_cast<size_t>(4 - decimals), '0');
  return localise(s);
}

std::vector<std::string> ReformatForSave(const RoiCurveSet &set, int selectedCurve, char sep) {
  std::vector<std::string> lines;
  auto num = [sep](double v) { return FormatCurveNumber(v, sep); };
  if (selectedCurve >= 0 && selectedCurve < static_cast<int>(set.curves.size())) {
    lines.push_back("Mean1:; SD1:;");
    for (const ROIstruct &r : set.curves[static_cast<size_t>(selectedCurve)]->shownValues)
      lines.push_back(num(r.mean) + ";" + num(r.sd));
    return lines;
  }
  std::string header = "X-value:;";
  int k = 0;
  for (const auto &c : set.curves)
    if (c->Count() > 0) {
      // Empty curves get no number, so the headings count the written curves, not their positions
      // in the list.
      ++k;
      header += "Mean#" + std::to_string(k) + ":; SD#" + std::to_string(k) + ":;";
    }
  lines.push_back(header);
  if (set.curves.empty())
    return lines;
  // The first curve sets the number of rows; a row without an x value is written with 0.
  const int n = set.curves[0]->Count();
  for (int i = 0; i < n; ++i) {
    const float x = i < static_cast<int>(set.xValues.size()) ? set.xValues[static_cast<size_t>(i)] : 0.0f;
    std::string line = num(x) + ";";
    for (size_t j = 0; j < set.curves.size(); ++j) {
      const LineProps &c = *set.curves[j];
      if (c.Count() <= i)
        continue;
      if (j > 0)
        line += ";";
      line += num(c.shownValues[static_cast<size_t>(i)].mean) + ";" +
              num(c.shownValues[static_cast<size_t>(i)].sd);
    }
    lines.push_back(line);
  }
  return lines;
}

bool ParseLocaleNumber(const std::string &text, char separator, double &value) {
  std::string t = text;
  // Parsing is done with a point whatever the locale, so with a comma as separator 3,5 is read as
  // 3.5.
  if (separator != '.')
    std::replace(t.begin(), t.end(), separator, '.');
  return plat::TryStrToFloat(t, value);
}

namespace {
std::string TrimControls(const std::string &s) {
  size_t b = 0, e = s.size();
  // Without the cast, bytes from 0x80 up could compare as negative and be trimmed like blanks.
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ')
    ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ')
    --e;
  return s.substr(b, e - b);
}
} // namespace

ImportedCurve ParseCurveText(const std::vector<std::string> &lines, char separator) {
  ImportedCurve out;
  for (size_t li = 0; li < lines.size(); ++li) {
    const std::string line = TrimControls(lines[li]);
    // The first semicolon, tab or space ends the mean, and the rest is the SD: "12.5; 0.8" gives
    // 12.5 and 0.8, while "12.5" alone gets an SD of 1.
    const size_t cut = line.find_first_of(";\t ");
    std::string first = line, second;
    if (cut != std::string::npos) {
      first = TrimControls(line.substr(0, cut));
      second = TrimControls(line.substr(cut + 1));
    }
    double mean = 0;
    // Headings such as "Mean1:; SD1:;" drop out here, so there can be fewer points than lines.
    if (!ParseLocaleNumber(first, separator, mean))
      continue;
    double sd = 1.0;
    if (cut != std::string::npos && !ParseLocaleNumber(second, separator, sd)) {
      // Set again so that the SD does not depend on what the failed parse left behind.
      sd = 1.0;
      if (li == 0)
        out.firstLineBadSd = true;
    }
    out.points.emplace_back(static_cast<float>(mean), static_cast<float>(sd));
  }
  return out;
}

std::vector<std::string> SplitLines(const std::string &text) {
  std::vector<std::string> lines;
  std::string cur;
  for (size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    if (ch == '\r' || ch == '\n') {
      lines.push_back(cur);
      cur.clear();
      // Steps over the LF of a CR LF pair, which would otherwise add an empty line.
      if (ch == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
        ++i;
    } else {
      cur += ch;
    }
  }
  // A break at the very end adds no empty last line, but blank lines in between are kept.
  if (!cur.empty())
    lines.push_back(cur);
  return lines;
}

} // namespace regionkit
