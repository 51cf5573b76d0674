/*
 * Keeps the numbers behind the DCE analysis form: image times, baseline and wash-in ranges, drawn
 * curves, the input function and the choices for a map run. ExtractSequencePar goes first because
 * it sets the image count and times, and InitialRanges then derives the ranges that the curve
 * methods rely on. Curves reach series 2 to 5 through updateCurve, which clips them to the known
 * times. The input-function methods fill fAIFCurve and the sample list, and updateAreas follows
 * them. ProcessingProblem copies the state into the shared PermeabilityAttrib before a run, and
 * FitRoiCurve fits the region curve.
 */
#include "plugins/ktransmap/DCEFormCore.h"

#include "mapcalc/ArithmAttrib.h"
#include "parameters/GeneralAttrib.h"
#include "parameters/GeneralSettings.h"
#include "parameters/PermeabilityAttrib.h"
#include "pixstore/ImagePar.h"
#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "plugins/ktransmap/DCEUnit.h"
#include "plugins/ktransmap/PopulationAIF.h"
#include "utilities/MessageSink.h"
#include "utilities/math/MathUtils.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

PermeabilityAttrib &Perm() { return *PermeabilityAttrib::GetInstance(); }

void Message(EIconType icon, const std::string &text) { showGeneralMessage(icon, dtOK, "", text); }

// Swaps the first "%.2f" in the pattern for the value, so 2.5 becomes "2.50". Other text, percent
// signs included, stays untouched.
std::string WithDefault(const std::string &pattern, double value) {
  // The value itself is written locale-free.
  std::string text = pattern;
  const size_t at = text.find("%.2f");
  if (at != std::string::npos)
    text.replace(at, 4, DCEFormCore::FormatFloat(value, 15, 2));
  return text;
}

// Reads the file as 4-byte floats in the machine's own byte order. `opened` turns false when the
// file cannot be opened or measured, `readOk` only when the read falls short; an empty file leaves
// both true with no values. Trailing bytes that do not fill a float are dropped, so 10 bytes give
// 2 values.
std::vector<float> ReadRawFloats(const std::string &path, bool &opened, bool &readOk) {
  std::vector<float> values;
  std::ifstream in(path, std::ios::binary);
  opened = static_cast<bool>(in);
  readOk = true;
  if (!opened)
    return values;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0) {
    opened = false;
    return values;
  }
  in.seekg(0);
  values.resize(static_cast<size_t>(size / 4));
  if (!values.empty() &&
      !in.read(reinterpret_cast<char *>(values.data()), static_cast<std::streamsize>(values.size() * 4)))
    readOk = false;
  return values;
}

} // namespace

// The input-function series stays inactive until a curve is chosen; ReadAIF switches it on and
// ClearAIF switches it off again.
DCEFormCore::DCEFormCore() : fAIFAttrib(std::make_unique<AIFAttrib>()) { series[3].active = false; }

DCEFormCore::~DCEFormCore() = default;

// ---- text formats

std::string DCEFormCore::FormatFloat(double v, int precision, int decimals) {
  // Non-finite values leave early because the digit count below has no meaning for them.
  if (!std::isfinite(v))
    return std::isnan(v) ? "NAN" : (v > 0 ? "INF" : "-INF");
  char buffer[64];
  const double a = std::fabs(v);
  // Digits before the decimal point: 250 has log10 of about 2.4, floored to 2, plus 1 gives 3.
  // Values below 1 count as having none.
  const int before = a >= 1 ? static_cast<int>(std::floor(std::log10(a))) + 1 : 0;
  // With more whole digits than `precision`, the number switches to scientific form with
  // `precision` significant digits: 1234567 at precision 6 gives "1.23457E+6".
  if (before > precision) {
    auto r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::scientific, precision - 1);
    std::string text(buffer, r.ptr);
    // "1.235e+04" -> "1.235E+4"
    const size_t e = text.find('e');
    std::string mantissa = text.substr(0, e), exponent = text.substr(e + 1);
    const char sign = exponent[0];
    exponent = exponent.substr(1);
    while (exponent.size() > 1 && exponent[0] == '0')
      exponent.erase(0, 1);
    return mantissa + "E" + sign + exponent;
  }
  // Whole digits use up part of the precision. At precision 6 with 4 decimals, 123.456789 has 3
  // whole digits, keeps 3 decimals as "123.457", and is padded below to "123.4570".
  const int kept = std::max(0, std::min(decimals, precision - before));
  auto r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, kept);
  std::string text(buffer, r.ptr);
  if (kept < decimals) {
    // Fixed notation with no decimals prints no point, so it is added before the zeros: 123456.7
    // at precision 6 becomes "123457.0000".
    if (kept == 0)
      text += '.';
    text.append(static_cast<size_t>(decimals - kept), '0');
  }
  // A small negative value can round to "-0.0000"; the sign is dropped when nothing but zeros
  // remains.
  if (text[0] == '-' && text.find_first_not_of("-0.") == std::string::npos)
    text.erase(0, 1);
  return text;
}

// Accepts a number only when it fills the whole trimmed text, so "1.5x" and "1,5" are refused
// whatever the locale. from_chars does not take a leading plus, hence the skip. `value` may
// already have been written when the result is false, so callers must test the result first.
bool DCEFormCore::ParseFloat(const std::string &text, float &value) {
  const size_t b = text.find_first_not_of(" \t\r\n");
  if (b == std::string::npos)
    return false;
  const size_t e = text.find_last_not_of(" \t\r\n");
  const char *begin = text.data() + b, *end = text.data() + e + 1;
  if (*begin == '+')
    ++begin;
  auto r = std::from_chars(begin, end, value);
  return r.ec == std::errc() && r.ptr == end;
}

// Takes the number before the first semicolon of each line, so "12.5;3" gives 12.5. Lines that do
// not parse, such as a heading, are skipped without counting towards `wanted`; the result can be
// shorter than asked, and callers must compare sizes.
std::vector<float> DCEFormCore::ReadCurveLines(const std::vector<std::string> &lines, int wanted) {
  std::vector<float> values;
  for (size_t i = 0; i < lines.size() && static_cast<int>(values.size()) < wanted; ++i) {
    const std::string &line = lines[i];
    float v = 0;
    if (ParseFloat(line.substr(0, line.find(';')), v))
      values.push_back(v);
  }
  return values;
}

// Cuts off a carriage return so that Windows line ends give the same lines. Blank lines in the
// middle are kept, while a final line break adds no extra one.
std::vector<std::string> DCEFormCore::SplitLines(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// ---- ranges

int DCEFormCore::findNearestIndex(const std::vector<float> &x, float t) {
  // Expects ascending times. Values outside the range settle on the first or last index, and an
  // exact tie goes to the later one: with times 0, 2, 4, a t of 3 gives index 2 and 2.5 gives
  // index 1.
  const int n = static_cast<int>(x.size());
  if (n == 0 || t <= x[0])
    return 0;
  if (t > x[static_cast<size_t>(n - 1)])
    return n - 1;
  int j = 1;
  while (j < n && x[static_cast<size_t>(j)] < t)
    ++j;
  // The first interval compares distances as the later ones do.
  return std::fabs(t - x[static_cast<size_t>(j)]) > std::fabs(t - x[static_cast<size_t>(j - 1)]) ? j - 1 : j;
}

void DCEFormCore::scaleGradToDelX(const float *x, float *g, int n) {
  // Both arrays count from 1 and need n + 1 elements. Inner points are divided by the distance
  // between their two neighbours, the ends by twice their single interval, so with even spacing h
  // each divisor is 2h.
  if (n < 2)
    return;
  for (int i = 2; i < n; ++i)
    g[i] /= x[i + 1] - x[i - 1];
  g[1] /= 2 * (x[2] - x[1]);
  g[n] /= 2 * (x[n] - x[n - 1]);
}

// Estimates the last baseline image. It averages the pixels that change strongly, finds where that
// mean strays furthest from its start, and looks for peaks of the curve's second derivative before
// that point. The earlier peak marks the end of the baseline. Each failure informs the user, turns
// automatic detection off and returns 4. fPreBolusMin, fNoiseLevel and the times must be set
// beforehand.
int DCEFormCore::findBaseline(ImageList *images) {
  const char *const failed = "Unable to determine baseline image range.\nDefault values used";
  const int s = fPreBolusMin;
  const int n = (images ? std::min(fNumImages, images->Count()) : 0) - s;
  auto fail = [&] {
    Message(itInformation, failed);
    fAutoBaselineRange = false;
    return 4;
  };
  // The derivatives need two images at least.
  if (n < 2)
    return fail();
  const nImage *base = images->getItem(s);
  const int pixels = base->pixelCount;
  std::vector<uint8_t> keep(static_cast<size_t>(pixels), 0);
  // The conversion setting decides the direction of the expected change: a fall below the base
  // image for type 0, a rise above it for the others.
  const bool lowering = Perm().fSIConvType == 0;
  for (int p = 0; p < pixels; ++p) {
    const int v = base->pixels[static_cast<size_t>(p)];
    if (v < fNoiseLevel)
      continue;
    const int v1 = v == 0 ? 1 : v;
    if (lowering) {
      int m = 1000;
      for (int j = s; j < s + n; ++j)
        m = std::min(m, static_cast<int>(images->getItem(j)->pixels[static_cast<size_t>(p)]));
      if (m == 0)
        m = 1;
      // This is integer division, so a pixel counts only when its signal at least halves: 150 / 80
      // gives 1 and is dropped, 160 / 80 gives 2 and is kept. The replacements of 0 by 1 above
      // keep the divisor from being zero.
      keep[static_cast<size_t>(p)] = v1 / m > 1;
    } else {
      int M = 0;
      for (int j = s; j < s + n; ++j)
        M = std::max(M, static_cast<int>(images->getItem(j)->pixels[static_cast<size_t>(p)]));
      keep[static_cast<size_t>(p)] = M / v1 > 1;
    }
  }
  // Element 0 is unused because the filter, gradient and peak helpers are used with data from
  // index 1; position j stands for image s + j - 1.
  std::vector<float> t(static_cast<size_t>(n) + 1), c(static_cast<size_t>(n) + 1);
  for (int j = 1; j <= n; ++j) {
    const nImage *im = images->getItem(s + j - 1);
    t[static_cast<size_t>(j)] =
        static_cast<size_t>(s + j - 1) < fXValues.size() ? fXValues[static_cast<size_t>(s + j - 1)] : 0;
    double sum = 0;
    int count = 0;
    for (int p = 0; p < pixels; ++p)
      if (keep[static_cast<size_t>(p)]) {
        sum += im->pixels[static_cast<size_t>(p)];
        ++count;
      }
    c[static_cast<size_t>(j)] = count ? static_cast<float>(sum / count) : 0.0f;
  }
  // Starting from -1 lets the first position win at once, and the strict comparison keeps the
  // earliest of equal deviations.
  int b = 1;
  float largest = -1;
  for (int j = 1; j <= n; ++j) {
    const float d = std::fabs(c[1] - c[static_cast<size_t>(j)]);
    if (d > largest) {
      largest = d;
      b = j;
    }
  }
  // Smoothing before each gradient keeps noise from dominating, and two gradients give the second
  // derivative. With uneven times each gradient must be rescaled before the next pass uses it.
  for (int pass = 0; pass < 2; ++pass) {
    MathUtils::LowPassFilter1D(c.data(), n, 20);
    MathUtils::Grad(c.data(), n, false);
    if (fIrregularTiming)
      scaleGradToDelX(t.data(), c.data(), n);
  }
  // With b at 1 the mean never leaves its starting value, and there is no stretch before it to
  // search.
  if (b - 1 < 1)
    return fail();
  float p1 = 0, p2 = 0;
  int i1 = 0, i2 = 0;
  MathUtils::FindPeaks(c.data(), b - 1, p1, p2, i1, i2);
  // Turns the position counted from 1 into an offset from s: with s = 1 and the earlier peak at
  // position 4, e is 3 and the result is image 4.
  const int e = std::min(i1, i2) - 1;
  if (e < 0)
    return fail();
  return s + e;
}

// The lower bound first, then the upper one: where they cross, the upper wins.
int DCEFormCore::SettlePreBolusMin(int v, int max) { return std::min(v, max); }
// Stays below lastEdit even if that breaks the lower bound: v 2 with min 4 and lastEdit 4 gives 3.
int DCEFormCore::SettlePreBolusMax(int v, int min, int lastEdit) {
  return std::min(std::max(v, min), lastEdit - 1);
}
// Keeps the last image after the baseline and within the series: with 10 images and a baseline
// ending at 4, 20 becomes 9 and 3 becomes 5.
int DCEFormCore::SettleLastImage(int v, int preBolusMax, int numImages) {
  return std::min(std::max(v, preBolusMax + 1), numImages - 1);
}
// The two wash-in bounds keep a distance of at least one image, where the baseline bounds may be
// equal.
int DCEFormCore::SettleWashInMin(int v, int max) { return std::min(v, max - 1); }
int DCEFormCore::SettleWashInMax(int v, int min, int lastEdit) {
  return std::min(std::max(v, min + 1), lastEdit);
}

// ---- acquisition

void DCEFormCore::SetUniformTimes() {
  // Gives every image a time, starting from 0: three images at 2.5 s get 0, 2.5 and 5. Resizing
  // here keeps fXValues as long as the series, which the code indexing it by image needs.
  fXValues.resize(static_cast<size_t>(fNumImages));
  for (int i = 0; i < fNumImages; ++i)
    fXValues[static_cast<size_t>(i)] = static_cast<float>(i) * fTempResolution;
}

// Starts from the stored settings and lets image values replace them only when positive, so a
// missing header field leaves the default in force. The times are first laid out evenly and then,
// where possible, replaced by the images' own.
void DCEFormCore::ExtractSequencePar(ImageList *images) {
  const PermeabilityAttrib &s = Perm();
  fImages = images;
  fNumImages = images ? images->Count() : 0;
  fTempResolution = s.fDelT;
  fEchoTime = s.fTE;
  fRepetitionTime = s.fTR;
  fFlipAngle = static_cast<float>(s.fFA);
  fDelayTime = s.fTD;
  fIrregularTiming = false;
  if (fNumImages == 0) {
    fXValues.clear();
    return;
  }
  nImage *im0 = images->First();
  fImageWidth = im0->width;
  fImageHeight = im0->height;
  ImagePar *par = im0->GetImageParameters();
  // Without usable parameters the defaults stand, with even times and no warning.
  if (!par || par->fileType >= 2) {
    SetUniformTimes();
    return;
  }
  if (par->delayTime > 0)
    fDelayTime = par->delayTime;
  if (par->flipAngle > 0)
    fFlipAngle = par->flipAngle;
  if (par->repetitionTime > 0)
    fRepetitionTime = par->repetitionTime;
  // The step comes either from the repetition time, in milliseconds, so that 2000 gives 2 s, or
  // from the time between the first two images. A repetition time of 0 falls back to the latter; a
  // single image then leaves the candidate at 0 and leads to the warning.
  const bool byTR = GeneralSettings::GetInstance()->tempResIdent == 2;
  float candidate = 0;
  if (byTR && par->repetitionTime / 1000.0f != 0)
    candidate = par->repetitionTime / 1000.0f;
  else if (fNumImages > 1)
    candidate = images->getItem(1)->GetDeltaImTime(im0);
  bool failed = false;
  if (candidate > 0)
    fTempResolution = candidate;
  else {
    showGeneralMessage(
        itWarning, dtOK, "",
        WithDefault("Unable to extract temporal resolution for image series.\nDefault value %.2f s "
                    "used.\nTemporal resolution can be changed in <Parameters> Parameters",
                    s.fDelT));
    failed = true;
  }
  SetUniformTimes();
  // Image times are read one by one only when the step came from them. With the repetition time as
  // the source, or after a failure, the even times stay.
  if (!failed && !byTR) {
    float previous = 0;
    for (int g = 1; g < fNumImages; ++g) {
      const float t = images->getItem(g)->GetDeltaImTime(im0);
      // Times must be positive and differ from the previous one. The first bad one discards those
      // already stored and returns to even spacing, so measured and computed times are never
      // mixed.
      if (t <= 0 || (g >= 2 && t == previous)) {
        Message(itInformation,
                "Unable to extract temporal resolution.\nDefault value used.\nTemporal resolution "
                "can be set in <Parameters> Parameters");
        fIrregularTiming = false;
        SetUniformTimes();
        break;
      }
      // Gaps may differ from the step by up to 0.1 s before the series counts as irregular: with a
      // step of 2 s, 2.05 passes and 2.3 does not. The measured time is stored in both cases.
      if (std::fabs(t - previous - fTempResolution) > 0.1f)
        fIrregularTiming = true;
      fXValues[static_cast<size_t>(g)] = t;
      previous = t;
    }
  }
  // The echo time is read from the images, and its absence reported, only for MR data with
  // conversion type 0; otherwise the setting stays without a message.
  if (par->modality == MOD_MR && fConvType == 0) {
    if (par->echoTime > 0)
      fEchoTime = par->echoTime;
    else {
      showGeneralMessage(itWarning, dtOK, "",
                         WithDefault("Unable to extract the echo time for the chosen image series.\nSignal "
                                     "conversion will be based on the default value %.2f ms.",
                                     fEchoTime));
      if (fEchoTime == 0)
        fEchoTime = 40;
    }
  }
}

// Needs the image count and times from ExtractSequencePar, since the automatic search reads both.
void DCEFormCore::InitialRanges(ImageList *images) {
  PermeabilityAttrib &s = Perm();
  fPreBolusMin = 1;
  fPreBolusMax = 4;
  fAutoBaselineRange = s.fAutoDetectBaselineRange;
  // Up to 9 images are too few for the search, so image 0 alone becomes the baseline and detection
  // is switched off.
  if (fNumImages <= 9) {
    fPreBolusMin = fPreBolusMax = 0;
    fAutoBaselineRange = false;
  } else if (fAutoBaselineRange) {
    // The search starts at fPreBolusMin, and the maximum keeps the range from ending before it
    // begins.
    fPreBolusMax = std::max(findBaseline(images), fPreBolusMin);
  }
  fWashInMin = fPreBolusMax + 1;
  fWashInMax = fPreBolusMax + 3;
  s.baselineMax = fPreBolusMax;
  fLastImage = fNumImages - 1;
}

// Returns false only for text that is refused. An unchanged value is accepted with `changed` left
// false, so times read from images or typed in survive; a new value replaces them with even
// spacing.
bool DCEFormCore::ApplyTempResText(const std::string &text, bool &changed) {
  changed = false;
  float v = 0;
  if (!ParseFloat(text, v)) {
    Message(itError, "Incorrect value format of Temp res!");
    return false;
  }
  if (v == fTempResolution)
    return true;
  if (!AcquisitionValueInRange(v, 0.01f, 5000, "Temp. res.", "s"))
    return false;
  fTempResolution = v;
  fIrregularTiming = false;
  SetUniformTimes();
  changed = true;
  return true;
}

// Both limits are allowed values. NaN fails both comparisons and is therefore refused with the
// message too.
bool DCEFormCore::AcquisitionValueInRange(float value, float lo, float hi, const std::string &what,
                                          const std::string &unit) {
  if (value >= lo && value <= hi)
    return true;
  const auto text = [](float v) {
    std::ostringstream out;
    out << v;
    return out.str();
  };
  Message(itInformation, what + " must lie between " + text(lo) + " and " + text(hi) + " " + unit + ".");
  return false;
}

// The count must match because each time belongs to the image of the same index. Edited times
// count as irregular even if evenly spaced, which makes the area and gradient code use the actual
// intervals.
bool DCEFormCore::SetEditedTimes(const std::vector<float> &values) {
  if (values.size() != fXValues.size()) {
    Message(itInformation, "Incorrect number of time-points specified (" + std::to_string(values.size()) +
                               ").\nThe list must contain " + std::to_string(fXValues.size()) + " entries.");
    return false;
  }
  fXValues = values;
  fIrregularTiming = true;
  return true;
}

// Copies the times into a list that this object keeps. The next call rebuilds it, so pointers to
// its entries must not be held across calls, and edits to the list do not reach fXValues.
TFloatPtrList *DCEFormCore::getXvalues() {
  fXList.clear();
  for (float v : fXValues)
    fXList.push_back(std::make_unique<float>(v));
  return &fXList;
}

// ---- curves

void DCEFormCore::updateCurve(const std::vector<float> &values, int count, int s, bool smooth) {
  // Series 2 holds the region or mean curve, 3 the input function, 4 the venous curve and 5 the
  // model fit; other numbers are ignored.
  if (s < 2 || s > 5)
    return;
  DCESeries &target = series[s];
  target.clear();
  // Cuts the curve to the shortest of the requested count, the values and the times, so that x and
  // y stay paired.
  count = std::min({count, static_cast<int>(values.size()), static_cast<int>(fXValues.size())});
  std::vector<float> drawn(values.begin(), values.begin() + std::max(count, 0));
  if (smooth) {
    if (fTempSmoothFactor >= 1 && count > 0) {
      // The filter is used with data from index 1, so the values are moved up by one and back
      // afterwards.
      std::vector<float> v(static_cast<size_t>(count) + 1, 0.0f);
      std::copy(drawn.begin(), drawn.end(), v.begin() + 1);
      MathUtils::LowPassFilter1D(v.data(), count, fTempSmoothFactor);
      std::copy(v.begin() + 1, v.end(), drawn.begin());
    }
    // One smoothed copy serves all series, and fSmoothedBy records which one made it. Drawing any
    // series unsmoothed discards the copy, so a reader must check both the flag and the owner, as
    // FitRoiCurve does.
    fSmoothedCurve = drawn;
    fHasSmoothedCurve = true;
    fSmoothedBy = s;
  } else {
    fSmoothedCurve.clear();
    fHasSmoothedCurve = false;
  }
  for (int i = 0; i < count; ++i) {
    target.x.push_back(fXValues[static_cast<size_t>(i)]);
    target.y.push_back(drawn[static_cast<size_t>(i)]);
  }
  // Comes last, so that a listener finds the series complete.
  seriesChanged(s);
}

// Averages each converted image over the pixels that reach the noise level in the first raw image,
// so the same pixels count at every time. The pass also gathers the baseline statistics and the
// peak that autoDetectAIF later uses. It ends the region curve, which updateRoiCurve must set
// again. `check` adds the plausibility warning.
void DCEFormCore::updateMeanSICurve(ImageList *conv, nImage *firstRaw, bool check) {
  fRoiCurveShown = false;
  fRoiCurve.clear();
  if (!conv || !firstRaw)
    return;
  const int n = conv->Count();
  // Both ends belong to the baseline, so images 1 to 4 make 4.
  const int B = fPreBolusMax - fPreBolusMin + 1;
  fMeanCurve.assign(static_cast<size_t>(n), 0.0f);
  fMeanCurvePeak = fBaselineMean = fBaselineSD = 0;
  double sum = 0, squares = 0;
  for (int i = 0; i < n; ++i) {
    const nImage *im = conv->getItem(i);
    double total = 0;
    int count = 0;
    const int pixels = std::min(im->pixelCount, firstRaw->pixelCount);
    for (int p = 0; p < pixels; ++p)
      if (firstRaw->pixels[static_cast<size_t>(p)] >= fNoiseLevel) {
        total += im->pixels[static_cast<size_t>(p)] * im->pixelScale;
        ++count;
      }
    const float v = count ? static_cast<float>(total / count) : 0.0f;
    fMeanCurve[static_cast<size_t>(i)] = v;
    if (i >= fPreBolusMin && i <= fPreBolusMax) {
      sum += v;
      squares += static_cast<double>(v) * v;
    }
    // The peak is sought only from two images after the baseline onwards, so the first image after
    // it cannot be chosen.
    if (v > fMeanCurvePeak && i > fPreBolusMax + 1) {
      fMeanCurvePeak = v;
      fMeanCurvePeakIndex = i;
    }
  }
  updateCurve(fMeanCurve, n, 2, false);
  fBaselineMean = static_cast<float>(sum / B);
  // Mean of the squares less the square of the mean: baseline values 1 and 3 give (10 - 16 / 2) /
  // 2 = 1. Rounding can push this slightly below zero, where a square root would give NaN, so only
  // positive values are rooted.
  const double variance = (squares - sum * sum / B) / B;
  fBaselineSD = static_cast<float>(variance > 0 ? std::sqrt(variance) : variance);
  if (!check)
    return;
  bool plausible;
  // With four or more baseline images and some spread, the baseline must lie near zero relative to
  // its noise and the peak must clear it by two deviations: mean 0.1 and deviation 0.05 need a
  // peak above 0.2. Otherwise the peak need only exceed the mean by a fifth.
  if (B >= 4 && fBaselineSD > 0)
    plausible = 5 * fBaselineSD > fBaselineMean && fMeanCurvePeak > fBaselineMean + 2 * fBaselineSD;
  else
    plausible = fMeanCurvePeak > 1.2f * fBaselineMean;
  if (!plausible)
    Message(itWarning,
            "The mean dynamic curve has negative peak or non-zero baseline.\nMake sure the correct "
            "signal conversion and baseline range are used");
}

void DCEFormCore::updateRoiCurve(WinDomainInterface *convDomain, ImageList *conv) {
  // Images without a region give 0 rather than being left out, so indexes still match the times.
  // fRoiCurve keeps the unsmoothed means; smoothing affects only the drawn copy.
  fRoiCurveShown = true;
  const int n = conv ? conv->Count() : 0;
  fRoiCurve.assign(static_cast<size_t>(n), 0.0f);
  for (int i = 0; i < n; ++i) {
    nImage *im = conv->getItem(i);
    fRoiCurve[static_cast<size_t>(i)] = convDomain && im->currentRoi ? convDomain->getRoiMean(im) : 0.0f;
  }
  updateCurve(fRoiCurve, n, 2, fTempSmooth);
}

// ---- input functions

float DCEFormCore::getAUC(const std::vector<float> &curve, int start, int end) const {
  const int c = static_cast<int>(fXValues.size());
  // A range that is reversed, empty or outside the series is replaced by the whole series, so
  // start 4 with end 4 integrates everything. A curve too short for the chosen range gives 0.
  if (!(start >= 0 && end <= c - 1 && start < end)) {
    start = 0;
    end = c - 1;
  }
  if (end < start || static_cast<int>(curve.size()) <= end)
    return 0;
  const int n = end - start + 1;
  std::vector<float> t(static_cast<size_t>(n) + 1), y(static_cast<size_t>(n) + 1);
  for (int k = 1; k <= n; ++k) {
    t[static_cast<size_t>(k)] = fXValues[static_cast<size_t>(start + k - 1)];
    y[static_cast<size_t>(k)] = curve[static_cast<size_t>(start + k - 1)];
  }
  return MathUtils::getAUC(y.data(), t.data(), n, !fIrregularTiming);
}

// Integrates both curves from the end of the baseline to the last image. Clearing the areas first
// stops an absent curve from leaving an old value behind. With `changeFactor` and two positive
// areas, their ratio becomes the correction factor, at most 1: 30 over 60 gives 0.5, 80 over 60
// gives 1.
void DCEFormCore::updateAreas(bool changeFactor) {
  fAIFArea = fVOFArea = 0;
  if (!fAIFCurve.empty()) {
    fAIFArea = getAUC(fAIFCurve, fPreBolusMax, fLastImage);
    fAIFAttrib->AUC = fAIFArea;
  }
  if (!fVOFCurve.empty())
    fVOFArea = getAUC(fVOFCurve, fPreBolusMax, fLastImage);
  if (changeFactor && fAIFArea > 0 && fVOFArea > 0)
    Perm().fPVCorrFactor = std::min(1.0f, fAIFArea / fVOFArea);
}

void DCEFormCore::getPopulationAIF(bool draw) {
  PermeabilityAttrib &s = Perm();
  if (fConvType == 2 || fConvType == 1 || fConvType == 5)
    Message(itWarning,
            "Population based AIF assumes conversion of concentration to relaxation rates.\nThis is "
            "not possible with the selected signal conversion type.\nAIF curve will most likely be "
            "incorrect!");
  // The population curve begins at the last baseline image; earlier values stay 0.
  const int n = fNumImages, start = fPreBolusMax;
  std::vector<float> values(static_cast<size_t>(n), 0.0f);
  bool shortFile = false;
  if (s.fPopAIFType == 2) {
    std::vector<float> tau(static_cast<size_t>(n), 0.0f);
    for (int i = start; i < n; ++i)
      tau[static_cast<size_t>(i)] = fXValues[static_cast<size_t>(i)] - fXValues[static_cast<size_t>(start)];
    if (start < n)
      PopulationAIF::Fill(s, tau.data(), values.data(), start, n - 1);
  } else {
    std::string file;
    // Files of types 0 and 1 are scaled by relaxivity and dose, so a dose of 0.2 doubles the curve
    // that 0.1 gives. The user's own file is scaled by relaxivity alone.
    float scale = s.fCARelaxivity * s.fCADose / 0.1f, spacing = s.fPopAIFTempRes;
    if (s.fPopAIFType == 0) {
      PopulationAIF::InstallBolusFile(s.fPopAIF1File);
      file = PopulationAIF::BolusFolder() + s.fPopAIF1File;
      spacing = 0.1f;
    } else if (s.fPopAIFType == 1) {
      PopulationAIF::InstallBolusFile(s.fPopAIF2File);
      file = PopulationAIF::BolusFolder() + s.fPopAIF2File;
    } else {
      file = s.popAIFFileName;
      scale = s.fCARelaxivity;
    }
    bool opened = false, readOk = false;
    const std::vector<float> samples = ReadRawFloats(file, opened, readOk);
    // Leaving here or at the next check keeps the previous curve and fPopAIFSet as they were. The
    // negated comparison also refuses a NaN spacing, which would spoil the division below.
    if (!opened || (samples.empty() && readOk) || !(spacing > 0)) {
      Message(itError, "Failed to load population bolus AIF.");
      return;
    }
    if (!readOk) {
      Message(itError, "Error reading AIF file");
      return;
    }
    const long k = static_cast<long>(samples.size());
    for (int i = start; i < n; ++i) {
      const float dt = fXValues[static_cast<size_t>(i)] - fXValues[static_cast<size_t>(start)];
      // Picks the nearest sample: 2.34 s at a spacing of 0.1 gives 23. Times past the end repeat
      // the last sample, and the user is told after the curve is stored.
      long j = static_cast<long>(std::floor(dt / spacing + 0.5f));
      if (j >= k)
        shortFile = true;
      j = std::clamp(j, 0L, k - 1);
      values[static_cast<size_t>(i)] = scale * samples[static_cast<size_t>(j)];
    }
  }
  if (fAIFAttrib->Samples.empty())
    for (int i = 0; i < n; ++i)
      fAIFAttrib->Samples.push_back(std::make_unique<float>(0.0f));
  fAIFCurve = values;
  for (int i = start; i < n && i < static_cast<int>(fAIFAttrib->Samples.size()); ++i)
    *fAIFAttrib->Samples[static_cast<size_t>(i)] = values[static_cast<size_t>(i)];
  if (shortFile)
    Message(itWarning,
            "Population AIF was too short relative to the number of time-points in the dynamic "
            "data.\nLast AIF time-point used for missing time-points.\nMake sure temporal resolution "
            "is set to correct value.");
  fPopAIFSet = true;
  updateAreas(false);
  if (draw)
    updateCurve(fAIFCurve, n, 3, false);
}

// Averages the candidates' signal in each image. The pixel index uses fImageWidth, so the
// converted images must share the source images' width. fAIFPixels is rewritten on each call, for
// venous candidates too, and therefore holds the pixels of the latest list averaged.
void DCEFormCore::MeanCandidateCurve(const ClusterAIFList &list, ImageList *conv, std::vector<float> &curve) {
  const int n = conv ? conv->Count() : 0;
  curve.assign(static_cast<size_t>(n), 0.0f);
  fAIFPixels.clear();
  fHasAIFPixels = true;
  for (const auto &a : list) {
    fAIFPixels.emplace_back(a->PixelX, a->PixelY);
    for (int j = 0; j < n; ++j) {
      const nImage *im = conv->getItem(j);
      curve[static_cast<size_t>(j)] +=
          im->pixels[static_cast<size_t>(a->PixelY) * fImageWidth + a->PixelX] * im->pixelScale;
    }
  }
  // An empty list leaves zeros instead of dividing by zero.
  if (!list.empty())
    for (float &v : curve)
      v /= static_cast<float>(list.size());
}

void DCEFormCore::getMeanAIFCurve(ImageList *conv) {
  if (!fAIFClusters)
    return;
  const int n = conv ? conv->Count() : 0;
  if (fAIFAttrib->Samples.empty())
    for (int i = 0; i < n; ++i)
      fAIFAttrib->Samples.push_back(std::make_unique<float>(0.0f));
  MeanCandidateCurve(*fAIFClusters, conv, fAIFCurve);
  updateCurve(fAIFCurve, n, 3, fTempSmooth);
  // The samples take the values as drawn, smoothed if smoothing is on, so the drawing must come
  // first. fAIFCurve stays unsmoothed, and the areas are computed from it.
  const DCESeries &drawn = series[3];
  for (int i = 0; i < drawn.count() && i < static_cast<int>(fAIFAttrib->Samples.size()); ++i)
    *fAIFAttrib->Samples[static_cast<size_t>(i)] = drawn.y[static_cast<size_t>(i)];
  updateAreas(true);
}

// The venous curve only serves the display and the correction factor, so unlike the arterial one
// it fills no sample list.
void DCEFormCore::getMeanVOFCurve(ImageList *conv) {
  if (!fVOFClusters)
    return;
  const int n = conv ? conv->Count() : 0;
  MeanCandidateCurve(*fVOFClusters, conv, fVOFCurve);
  updateCurve(fVOFCurve, n, 4, fTempSmooth);
  updateAreas(true);
}

// Uses whatever series 2 shows at the moment, be it the region or the mean curve. Its values
// already carry any smoothing, hence the unsmoothed drawing below. fRoiAIFSet then satisfies the
// check in ProcessingProblem.
void DCEFormCore::getAIFfromRoi() {
  const DCESeries &c = series[2];
  const int m = c.count();
  if (fAIFAttrib->Samples.empty())
    for (int i = 0; i < m; ++i)
      fAIFAttrib->Samples.push_back(std::make_unique<float>(0.0f));
  fAIFCurve = c.y;
  for (int i = 0; i < m && i < static_cast<int>(fAIFAttrib->Samples.size()); ++i)
    *fAIFAttrib->Samples[static_cast<size_t>(i)] = fAIFCurve[static_cast<size_t>(i)];
  updateAreas(true);
  updateCurve(fAIFCurve, m, 3, false);
  fRoiAIFSet = true;
}

void DCEFormCore::getVOFfromRoi() {
  fVOFCurve = series[2].y;
  updateAreas(true);
  updateCurve(fVOFCurve, static_cast<int>(fVOFCurve.size()), 4, false);
}

// Searches for venous or arterial candidates depending on fVOFSearch. updateMeanSICurve must have
// run, since its peak index guides the search. The old candidates of that kind are dropped first,
// so a search that finds nothing leaves none, though the earlier curve remains.
void DCEFormCore::autoDetectAIF(ImageList *conv, TRect rect, bool smooth) {
  if (fVOFSearch)
    fVOFClusters.reset();
  else
    fAIFClusters.reset();
  auto out = std::make_unique<ClusterAIFList>();
  {
    // The unit gets a bare pointer to the list; the block ends the unit before the list is read or
    // handed over.
    TAIFClusterUnit unit(out.get(), !fVOFSearch || Perm().useAIFforVOF);
    unit.initiateParam(fImages, conv, rect, static_cast<short>(fNoiseLevel), Perm().AIFTargetPixelCount,
                       smooth, fPreBolusMax, fLastImage, fMeanCurvePeakIndex);
    unit.getAIF();
  }
  if (out->empty())
    return;
  if (fVOFSearch) {
    fVOFClusters = std::move(out);
    getMeanVOFCurve(conv);
  } else {
    fAIFClusters = std::move(out);
    getMeanAIFCurve(conv);
  }
  fAutoAIFSet = true;
}

// Forgets all input functions and puts the population one in their place. The result says whether
// venous candidates existed, in which case the correction was also switched off and its factor
// reset to 1.
bool DCEFormCore::ClearAIF() {
  fAIFPixels.clear();
  fHasAIFPixels = false;
  fAIFClusters.reset();
  bool hadVOF = false;
  if (fVOFClusters) {
    fVOFClusters.reset();
    Perm().fPVCorrectAIF = false;
    Perm().fPVCorrFactor = 1.0f;
    hadVOF = true;
  }
  fAIFAttrib->ClearList();
  series[3].clear();
  series[4].clear();
  fAutoAIFSet = fRoiAIFSet = fPopAIFSet = false;
  fAIFSource = 0;
  // Must follow the clearing above: it refills the emptied sample list and sets fPopAIFSet again
  // when it succeeds.
  getPopulationAIF(true);
  series[3].active = false;
  return hadVOF;
}

// Gives 1 when the correction is off or the factor is not positive, so callers can divide without
// a test. A factor of 0.5 doubles the input function.
float DCEFormCore::PVDivisor() const {
  const PermeabilityAttrib &s = *PermeabilityAttrib::GetInstance();
  return s.fPVCorrectAIF && s.fPVCorrFactor > 0 ? s.fPVCorrFactor : 1.0f;
}

std::string DCEFormCore::CopyDataText() const {
  std::string text = "Time (s); Current Roi; Model fit;  Average AIF; ";
  const DCESeries &c = series[2], &fit = series[5], &aif = series[3];
  const float divisor = PVDivisor();
  // Series 2 sets the number of rows. Where the fit or input function is shorter, its field stays
  // empty but the semicolon is still written, so the columns keep their places.
  for (int i = 0; i < c.count(); ++i) {
    text += "\n";
    text += FormatCurveValue(i < static_cast<int>(fXValues.size()) ? fXValues[static_cast<size_t>(i)] : 0) +
            ";" + FormatCurveValue(c.y[static_cast<size_t>(i)]) + ";";
    if (i < fit.count())
      text += FormatCurveValue(fit.y[static_cast<size_t>(i)]);
    text += ";";
    if (i < aif.count())
      text += FormatCurveValue(aif.y[static_cast<size_t>(i)] / divisor);
    text += ";";
  }
  return text;
}

std::string DCEFormCore::AIFText(bool pvCorrected) const {
  std::string text;
  const float divisor = pvCorrected ? PVDivisor() : 1.0f;
  for (float v : series[3].y)
    text += (text.empty() ? "" : "\n") + FormatCurveValue(v / divisor);
  return text;
}

std::string DCEFormCore::VOFText() const {
  std::string text;
  for (float v : series[4].y)
    text += (text.empty() ? "" : "\n") + FormatCurveValue(v);
  return text;
}

// Series 2 must already be drawn, because its point count is the number of values required. A
// loaded curve is treated as an automatic one, with source 1 and fAutoAIFSet, so ProcessingProblem
// accepts it. The correction factor is left alone.
bool DCEFormCore::ReadAIF(const std::vector<std::string> &lines) {
  fAIFAttrib->ClearList();
  const int m = series[2].count();
  const std::vector<float> values = ReadCurveLines(lines, m);
  if (static_cast<int>(values.size()) != m) {
    Message(itInformation, "No of datapoints in AIF must mach No of images in current image series"
                           "\nNumber of valid AIF data points read= " +
                               std::to_string(values.size()));
    return false;
  }
  for (float v : values)
    fAIFAttrib->Samples.push_back(std::make_unique<float>(v));
  fAIFCurve = values;
  updateAreas(false);
  updateCurve(fAIFCurve, m, 3, false);
  fAutoAIFSet = true;
  fAIFSource = 1;
  series[3].active = true;
  return true;
}

// ---- processing

bool DCEFormCore::K21Enabled() { return PermeabilityAttrib::GetInstance()->KineticModel != 100; }
// Model 150 fits no Vp, just as model 100 fits neither kep nor Ve; updatePermeabilityAttrib
// ignores such maps even when they are ticked.
bool DCEFormCore::VpEnabled() { return PermeabilityAttrib::GetInstance()->KineticModel != 150; }
bool DCEFormCore::BATEnabled() { return PermeabilityAttrib::GetInstance()->fEstimatePixelWiseDelay; }

// Returns the reason a run cannot start, or an empty string when it can; `icon` matters only with
// a reason. This is more than a test: it may load the population curve, and it writes the choices
// into the shared settings.
std::string DCEFormCore::ProcessingProblem(const DCEFormChoices &c, bool t1Loaded, EIconType &icon) {
  if (fAIFSource == 0 && !fPopAIFSet)
    getPopulationAIF(false);
  icon = itError;
  // At least three images must follow the baseline: with a baseline ending at 4, a last image of 6
  // is refused and 7 is accepted. This comes before the settings are written, so they stay
  // unchanged.
  if (fLastImage - fPreBolusMax <= 2)
    return "Too few datapoints selected to perform DCE analysis.";
  // updatePermeabilityAttrib only ever raises this flag, so it has to be lowered first or an
  // earlier run's choice would count.
  fMapSelected = false;
  updatePermeabilityAttrib(c);
  icon = itWarning;
  if (fAIFSource == 1 && !fAutoAIFSet && fAIFRequired)
    return "Auto AIF selected but not yet defined!\nPlease determine AIF before further processing";
  if (fAIFSource == 2 && !fRoiAIFSet && fAIFRequired)
    return "ROI based AIF selected but not yet defined!\nPlease set AIF before further processing";
  icon = itError;
  if (!fMapSelected)
    return "Nothing to do!\nAt least one output image type must be selected";
  if (c.t1Fixed) {
    if (fBaselineT1 < 10.0f)
      return "T1 Baseline value is too small.";
  } else if (!t1Loaded) {
    return "T1 baseline images radio-button chosen but no baseline images provided.\nPlease drag-and-drop T1 "
           "baseline image to its place.";
  }
  return "";
}

void DCEFormCore::updatePermeabilityAttrib(const DCEFormChoices &c) {
  PermeabilityAttrib &s = Perm();
  // A ticked box counts only if the current model or setting offers that map.
  const bool k21 = c.k21 && K21Enabled(), ve = c.ve && K21Enabled(), vp = c.vp && VpEnabled();
  const bool bat = c.bat && BATEnabled();
  fAIFRequired = false;
  if (c.k12 || k21 || ve || vp || c.bf || bat || s.fDoModelMap || s.fDoErrorMap)
    fMapSelected = true;
  // At this point the flag covers only maps that need an input function. Wash-in, wash-out, time
  // to peak, peak and area are added afterwards, so a run with only those does not demand one;
  // swapping the two steps would change that.
  if (fMapSelected || s.fNormalizeToAIF)
    fAIFRequired = true;
  if (c.washIn || c.washOut || c.ttp || c.peak || c.auc)
    fMapSelected = true;
  s.fDoK12map = c.k12;
  s.fDoK21map = k21;
  s.fDoVeMap = ve;
  s.fDoVpMap = vp;
  s.fDoBFmap = c.bf;
  s.fDoBATmap = bat;
  s.fDoAUCmap = c.auc;
  s.fDoWashInMap = c.washIn;
  s.fDoWashOutMap = c.washOut;
  s.fDoTTPmap = c.ttp;
  s.fDoPeakMap = c.peak;
  s.baselineMin = fPreBolusMin;
  s.baselineMax = fPreBolusMax;
  s.WashInRangeMin = fWashInMin;
  s.WashInRangeMax = fWashInMax;
  s.fAutoDetectWashInRange = c.autoWashIn;
  s.fLastImage = fLastImage;
  s.fSIConvType = fConvType;
  s.ShowNoiseLevel = fShowNoiseLevel;
  s.NoiseLevel = fNoiseLevel;
  s.autoDetectNoiseLevel = fAutoNoiseLevel;
  s.doSmooth = c.spatSmooth;
  // The stored width is replaced only when smoothing is on, so switching it off keeps the last one
  // used.
  if (c.spatSmooth)
    s.fGaussFWHH = c.gaussWidth;
  s.doTempSmooth = c.tempSmooth;
  s.lowPassFilterFact = fTempSmoothFactor;
  s.fAutoDetectBaselineRange = fAutoBaselineRange;
  s.fDoAllSlices = c.allSlices;
  s.fDelT = fTempResolution;
  s.fTE = fEchoTime;
  s.fTD = fDelayTime;
  s.fTR = fRepetitionTime;
  // The setting holds whole degrees, so a fraction is cut off: 12.5 becomes 12.
  s.fFA = static_cast<int32_t>(fFlipAngle);
  s.fFixedT1Baseline = c.t1Fixed;
  s.fT1BaselineValue = fBaselineT1;
  s.AIFTargetPixelCount = c.aifPixels;
  s.AIFSource = fAIFSource;
  // Signal conversion reads its T1 choice from a separate settings object, which has to agree with
  // the one above.
  ArithmAttrib *a = ArithmAttrib::GetInstance();
  a->useConstantT1 = c.t1Fixed;
  a->t1Baseline = fBaselineT1;
}

// ---- the ROI fit

std::string DCEFormCore::ParamText(const PermModelParam &p, int model, bool fixedVp) {
  auto F = [](double v) { return FormatFloat(v, 6, 4); };
  std::string t = "-------------------------------";
  switch (model) {
  case 100:
    t += "\nPatlak model (2-parameter fit)";
    break;
  case 150:
    t += "\nTofts-Kermode model (2-parameter fit)";
    break;
  case 200:
    t += "\nExtended Tofts model (3-parameter fit)";
    break;
  case 250:
    t += "\nTwo-compartement exchange model (4-parameter fit)";
    break;
  case 1000:
    t += "\nIncremental kinetic model";
    break;
  default:
    t += "\n";
  }
  // Model 1000 chooses among the simpler models for each curve, so the report also names the one
  // that p.model says was selected.
  if (model == 1000) {
    switch (p.model) {
    case 1:
      t += "\nSelected model: Noise only";
      break;
    case 50:
      t += "\nSelected model: Blood volume (Vp) only";
      break;
    case 100:
      t += "\nSelected model: Patlak (Ktrans, Vp)";
      break;
    case 150:
      t += "\nSelected model: Tofts-Kermode (Ktrans, Ve)";
      break;
    case 200:
      t += "\nSelected model: Extended Tofts (Ktrans, Ve, Vp)";
      break;
    case 250:
      t += "\nSelected model: Two-comp Exchange (Ktrans, Ve, Vp, F)";
      break;
    default:
      t += "\n";
    }
  }
  t += "\n------------------------------------";
  t += "\nKtrans [min^-1]:             " + F(p.Ktrans);
  t += "\nKep [min^-1]:                " + F(p.kep);
  t += std::string(fixedVp ? "\nVp (fixed) [percent]:        " : "\nVp [percent]:                ") + F(p.vp);
  t += "\nVe (EES)s [percent]:         " + F(p.ve);
  t += "\nrBF [mL/100g/min]:           " + F(p.bloodFlow);
  t += "\nExtraction fraction [%]:     " + F(p.extractionFraction);
  // Transit times are listed only for the exchange model, whether it was chosen directly or
  // selected by model 1000.
  if (model == 250 || (model == 1000 && p.model == 250)) {
    t += "\nCapillary MTT [sec]:        " + F(p.capillaryMTT);
    t += "\nTotal MTT [sec]:            " + F(p.totalMTT);
  }
  t += "\nTissue Delay [sec]:         " + F(p.arrivalTime);
  t += "\nGoodness-of-fit (chi^2):    " + F(p.chiSq);
  t += "\nArea under curve (a.u):    " + F(p.auc);
  t += "\nPeak enhancement (a.u):    " + F(p.peak);
  t += "\nTime to Peak enhancement (sec):    " + F(p.ttp);
  t += "\n------------------------------------------";
  return t;
}

std::string DCEFormCore::FitRoiCurve() {
  // The smoothed copy stands for the region curve only when that curve made it.
  const std::vector<float> &curve =
      fHasSmoothedCurve && fSmoothedBy == 2 && fRoiCurveShown ? fSmoothedCurve : fRoiCurve;
  const int n = static_cast<int>(curve.size());
  PermModelParam param;
  // One element longer than the curve, since the fitted values are read from index 1 onwards.
  std::vector<float> fit(static_cast<size_t>(n) + 1, 0.0f);
  TFloatPtrList *times = getXvalues();
  {
    // The unit works on pointers to the times, the curve and the input function, so none of them
    // may change inside this block. Both calls fill the same `param`, which the report then
    // prints.
    DCEUnit unit(times, curve.data(), fAIFAttrib.get());
    unit.findKinParamsFromResidue(&param, false);
    unit.getKineticParamsFromDeconv(&param, fit.data());
  }
  std::vector<float> drawn(fit.begin() + 1, fit.end());
  // Draws up to and including the last image, so fLastImage 19 gives 20 points. This unsmoothed
  // drawing clears fSmoothedCurve, which `curve` may refer to, so `curve` must not be read after
  // it.
  updateCurve(drawn, std::min(fLastImage + 1, n), 5, false);
  const PermeabilityAttrib &s = *PermeabilityAttrib::GetInstance();
  return ParamText(param, s.KineticModel, s.fFixVp);
}
