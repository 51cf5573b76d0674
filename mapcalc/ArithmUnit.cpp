// The arithmetic unit's lifecycle and its output stage: result arrays of
// floats to 16-bit images with their attributes and information lines.

#include "mapcalc/ArithmUnit.h"

#include "mapcalc/ArithmAttrib.h"
#include "mapcalc/detail/ArithmDetail.h"
#include "parameters/GeneralSettings.h"
#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "utilities/math/MathUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

std::time_t SystemClock() { return std::time(nullptr); }
// Shared by all units in the process; setClock() with null returns to the system clock.
std::time_t (*gClock)() = &SystemClock;

std::string TwoDigits(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

std::string TimeStamp() {
  const std::time_t now = gClock();
  std::tm parts{};
  localtime_r(&now, &parts);
  return "Time stamp: " + TwoDigits(parts.tm_hour) + ":" + TwoDigits(parts.tm_min) + ":" +
         TwoDigits(parts.tm_sec);
}

// Empty when the operation has no unit line.
std::string UnitLine(bool interSeries, int code) {
  // The two families number their operations separately: code 2 is relative change within a series
  // but a ratio between two. Single-series codes 3, 9 and 10 fall to the linear text, while
  // two-series codes 5, 6 and 8 get no line.
  if (!interSeries) {
    switch (code) {
    case 0:
      return "Pixel unit: pixel difference (arbitrary units)";
    case 1:
      return "Pixel unit: Pixel ratio (arbitrary units)";
    case 2:
      return "Pixel unit: Rel change from baseline";
    case 4:
      return "Pixel unit: Multiplication with ref image (arbitrary units)";
    case 5:
      return "Pixel unit: Change in T2/T2* relaxation rate (1/sec)";
    case 6:
    case 7:
      return "Pixel unit: Change in T1 relaxation rate (1/sec)";
    case 8:
      return "Pixel unit: Image Variance (arbitrary units)";
    case 11:
      return "Pixel unit: mL/100g/minute";
    default:
      return "Pixel unit: Linear pixel op (arbitrary units)";
    }
  }
  switch (code) {
  case 0:
    return "Series Arithmetic op: difference (arbitrary units)";
  case 1:
    return "Inter-series Arithmetic op: multiplication (arbitrary units)";
  case 2:
    return "Inter-series Arithmetic op: ratio (fraction)";
  case 3:
    return "Inter-series Arithmetic op: relative change";
  case 4:
    return "Inter-series Arithmetic op: average (arbitrary units)";
  case 7:
    return "Inter-series Arithmetic op: S3=f1*S1 + f2*S2 (arbitrary units)";
  default:
    return {};
  }
}

// Clamping comes before the cast because converting an out-of-range double to int16_t is
// undefined; 40000 becomes 32767.
int16_t Clamp16(double v) { return static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0)); }

} // namespace

void ArithmUnit::setClock(std::time_t (*clock)()) { gClock = clock ? clock : &SystemClock; }

ArithmUnit::ArithmUnit(plat::TComponent *owner) : plat::TComponent(owner) {}

// Runs before the TComponent base is destroyed, so the images, which name this unit as owner, are
// deleted while it is still whole.
ArithmUnit::~ArithmUnit() { freeOutput(); }

void ArithmUnit::ClearArray() { freeOutput(); }

void ArithmUnit::freeOutput() {
  for (nImage *img : owned)
    delete img;
  owned.clear();
  outputImages.reset();
}

// Needs images to be set by the running operation; the pointer is null until then.
nImage *ArithmUnit::input(int i) const { return images->getItem(i); }

float ArithmUnit::physical(nImage *image, int j, bool smooth) {
  return mapcalc::detail::PixelReader(image).physical(j, smooth);
}

void ArithmUnit::setImageAttr(nImage *out, nImage *source, int number, bool interSeries) {
  const ArithmAttrib &a = *ArithmAttrib::GetInstance();
  out->width = source->width;
  out->height = source->height;
  out->pixelCount = source->pixelCount;
  out->imageNo = number;
  // The attributes are copied first and the descriptions overwritten afterwards; in the other
  // order the source's own texts would replace them.
  out->CopyAttributes(source->parameters.get(), false);
  out->sliceNo = source->sliceNo;
  out->dynamicNo = source->dynamicNo;
  out->echoNo = source->echoNo;
  out->pixelSpacingKnown = source->pixelSpacingKnown;
  out->sliceThicknessKnown = source->sliceThicknessKnown;
  out->parameters->seriesDescription = "Image Arithmetics map";
  out->parameters->imageComments = "Image Arithmetics map";
  out->fileName = "Image Arithmetics: image# " + std::to_string(number);
  out->infoLines = std::make_unique<plat::TStringList>();
  out->infoLines->Add(out->fileName);
  out->infoLines->Add("---------------------------------");
  out->infoLines->Add(TimeStamp());
  const std::string unit = UnitLine(interSeries, interSeries ? a.dd_imArithmType : a.imArithmType);
  if (!unit.empty())
    out->infoLines->Add(unit);
  out->Allocate();
}

// Expects data to hold outputCount blocks of pixelCount floats, with images already set. It finds
// one scale for all outputs, then converts, limits and windows each image in turn.
void ArithmUnit::fillImArray(float *data, float maxValue, float minValue, bool interSeries) {
  const ArithmAttrib &a = *ArithmAttrib::GetInstance();
  freeOutput();
  outputImages = std::make_unique<ImageList>();
  const int n = outputCount;
  const float range = GeneralSettings::GetInstance()->SclMax;
  float s = 1.0f;
  // Between two series, only ratio and relative change are trimmed. The returned maximum replaces
  // the caller's and so sets both the scale and the ceiling applied to each value below.
  if (a.removeOutliers && (!interSeries || a.dd_imArithmType == 2 || a.dd_imArithmType == 3))
    maxValue = MathUtils::eliminateOutlayers(data, static_cast<unsigned>(pixelCount), 0.98f);
  // With a range of 4000 and values from -10 to 30 the scale is 100, so 30 is stored as 3000.
  // Equal limits keep the scale at 1 and avoid dividing by zero.
  if (maxValue != minValue)
    s = range / (maxValue - minValue);
  // Keep every stored pixel within 16 bits: a map far from zero compared with
  // its spread gets a coarser scale instead of wrapping.
  const float magnitude = std::max(std::fabs(maxValue), std::fabs(minValue));
  // Values from 1000 to 1001 with a range of 4000 would ask for a scale of 4000 and store about
  // four million; the scale drops to 32767 / 1001, about 32.7. The magnitude cannot be zero in
  // this branch.
  if (magnitude * std::fabs(s) > 32767.0f)
    s = 32767.0f / magnitude;
  outputScale = s;
  if (domain)
    domain->setProgressBar(static_cast<unsigned>(std::max(n - 1, 0)), 0);
  for (int i = 0; i < n; ++i) {
    nImage *src = input(i);
    nImage *out = new nImage(this, src->filePath);
    // Recorded at once, so freeOutput() can still delete the image if a later step throws.
    owned.push_back(out);
    setImageAttr(out, src, i + 1, interSeries);
    float largest = 0, smallest = 0;
    // The index is widened before multiplying, because images times pixels can exceed an int.
    float *values = data + static_cast<long long>(i) * pixelCount;
    int16_t *px = out->pixels.get();
    const int count = std::min(pixelCount, out->pixelCount);
    for (int j = 0; j < count; ++j) {
      float v = values[j];
      // A zero leaves the pixel as Allocate() set it and cannot change the extremes, which start
      // at 0.
      if (v == 0.0f)
        continue;
      if (v > maxValue) {
        v = maxValue;
        // The ceiling is written back, so the caller's array is changed as well. Values below
        // minValue are not raised here; only Clamp16 bounds them.
        values[j] = v;
      }
      const float vs = v * s;
      // Adding 0.5 and taking the floor rounds halves upwards: 2.5 gives 3 and -2.5 gives -2.
      px[j] = Clamp16(std::floor(vs + 0.5));
      largest = std::max(largest, vs);
      smallest = std::min(smallest, vs);
    }
    // Both extremes started at 0, so imageMax is never negative and imageMin never positive, even
    // for a map without zeros.
    out->imageMax = Clamp16(std::floor(largest + 0.5));
    out->imageMin = Clamp16(std::floor(smallest + 0.5));
    // The inverse leads back to physical values: at a scale of 100, a stored 3000 times 0.01 is
    // 30.
    out->pixelScale = 1.0f / s;
    short high = 0, low = 0;
    mapcalc::detail::HistLimits(px, static_cast<unsigned>(src->pixelCount), high, low, 0.98f, true);
    SetDisplayWindow(out, high, low);
    outputImages->Add(out);
    if (domain)
      domain->stepProgress(1);
  }
  // Replaces the windows set one by one above. The limit search takes a single contiguous array,
  // so the pixels of all outputs are gathered first; with one output the result would not differ.
  if (a.commonDisplayWindow && n > 1) {
    std::vector<int16_t> all;
    for (int i = 0; i < n; ++i) {
      const nImage *out = outputImages->getItem(i);
      const int count = std::min(input(i)->pixelCount, out->pixelCount);
      all.insert(all.end(), out->pixels.get(), out->pixels.get() + count);
    }
    short high = 0, low = 0;
    mapcalc::detail::HistLimits(all.data(), static_cast<unsigned>(all.size()), high, low, 0.98f, true);
    for (int i = 0; i < n; ++i)
      SetDisplayWindow(outputImages->getItem(i), high, low);
  }
}

void ArithmUnit::SetDisplayWindow(nImage *out, short high, short low) {
  // Computed as int, since the span of two shorts can reach 65535. Limits of 100 and 900 give a
  // width of 800 and a level of 500.
  const int width = high - low;
  const int level = low + width / 2;
  out->windowMax = high;
  out->windowWidth = out->defaultWindowWidth = out->parameters->windowWidth = width;
  out->windowLevel = out->defaultWindowLevel = out->parameters->windowCenter = level;
  out->windowMin = 0;
}
