/*
 * Segments an image by a pair of thresholds and masks a series with the result. TakeImage brings
 * in pixels and range, ResetRange derives the thresholds and the bar scale, and UpdateOutline
 * turns a window outline into a region in image pixels. UpdateSegment and the mask functions then
 * read the thresholds and region left by those calls. After a change of zoom, SetZoom has to come
 * before UpdateOutline and UpdateSegment, as both convert points through it.
 */
#include "app/SegmentRules.h"

#include "utilities/geometry/TPointList.h"

#include <algorithm>
#include <cmath>

void SegmentRules::TakeImage(const nImage &image, bool withRange) {
  // Borrowed, not copied: the image must keep its pixels while this object uses them.
  pixels = image.pixels.get();
  pixelScale = image.pixelScale;
  decimals = image.decimals;
  // Columns, rows and spacing stay as they were, so an image taken without its range has to match
  // the size of the one before.
  if (!withRange)
    return;
  windowMin = image.windowMin;
  windowMax = image.windowMax;
  valueMax = image.imageMax * image.pixelScale;
  valueMin = image.imageMin * image.pixelScale;
  spacingKnown = image.pixelSpacingKnown;
  columns = image.width;
  rows = image.height;
  if (const ImagePar *p = image.GetImageParameters()) {
    spacingX = p->pixelSpacingRow;
    spacingY = p->pixelSpacingColumn;
  }
}

void SegmentRules::ResetRange(int barWidth) {
  sliderMin = valueMin;
  sliderMax = valueMax;
  // A flat image has no range to divide by, and Drag divides by this factor, so it falls back to
  // 1. With a 500 pixel bar over 0 to 1000 it is 0.5; the thresholds start at 200 and 800 and the
  // selector at left 100, width 300.
  pixelsPerUnit = sliderMax == sliderMin ? 1.0f : barWidth / (sliderMax - sliderMin);
  ResetThresholds();
}

void SegmentRules::ResetThresholds() {
  const float fifth = (sliderMax - sliderMin) / 5;
  lower = sliderMin + fifth;
  upper = sliderMax - fifth;
}

int SegmentRules::SelectorLeft() const { return static_cast<int>((lower - sliderMin) * pixelsPerUnit); }
int SegmentRules::SelectorWidth() const { return static_cast<int>((upper - lower) * pixelsPerUnit); }

void SegmentRules::SetZoom(const TRect *zoom, int displayedSize) {
  // With 256 columns, a zoom 128 wide and a display of 512, both factors are 0.5. One screen pixel
  // then covers 0.25 image pixels, and 512 screen pixels span the 128 of the zoom.
  zoomFactor = zoom && columns > 0 ? static_cast<float>(zoom->right - zoom->left) / columns : 1.0f;
  sizeFactor = displayedSize > 0 && columns > 0 ? static_cast<float>(columns) / displayedSize : 1.0f;
  originX = zoom ? zoom->left : 0;
  originY = zoom ? zoom->top : 0;
}

plat::TPoint SegmentRules::WinToImage(plat::TPoint p) const {
  const float k = zoomFactor * sizeFactor;
  return {static_cast<int>(std::floor(p.X * k + originX + 0.5f)),
          static_cast<int>(std::floor(p.Y * k + originY + 0.5f))};
}

plat::TPoint SegmentRules::ImageToWin(plat::TPoint p) const {
  const float k = zoomFactor * sizeFactor;
  return {static_cast<int>(std::floor((p.X - originX) / k)),
          static_cast<int>(std::floor((p.Y - originY) / k))};
}

void SegmentRules::UpdateOutline(const TPointList *outline) {
  region.reset();
  if (!outline || outline->Count() == 0)
    return;
  minX = minY = 1000;
  maxX = maxY = 0;
  std::vector<plat::TPoint> kept;
  for (int i = 0; i < outline->Count(); ++i) {
    const plat::TPoint p = WinToImage(*outline->getItem(i));
    // Drops a closing point and others that land on the first image pixel; kept is filled from i =
    // 0 on, so front() exists.
    if (i > 0 && p == kept.front())
      continue;
    kept.push_back(p);
    minX = std::min(minX, p.X - 5), maxX = std::max(maxX, p.X + 5);
    minY = std::min(minY, p.Y - 5), maxY = std::max(maxY, p.Y + 5);
  }
  region = RoiRegion::Polygon(kept.data(), static_cast<int>(kept.size()));
}

void SegmentRules::UpdateSegment(ROIstruct *record) {
  imagePoints.clear();
  windowPoints.clear();
  int x0 = 0, x1 = columns - 1, y0 = 0, y1 = rows - 1;
  if (region) {
    x0 = std::max(minX - 1, 0), x1 = std::min(maxX, columns - 1);
    y0 = std::max(minY - 1, 0), y1 = std::min(maxY, rows - 1);
  }
  double sum = 0, sumSq = 0;
  int16_t maximum = 0, minimum = 0;
  unsigned n = 0;
  for (int y = y0; pixels && y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      if (region && !region->Contains(x, y))
        continue;
      const float v = pixels[y * columns + x] * pixelScale;
      if (v < lower || v > upper)
        continue;
      imagePoints.push_back({x, y});
      windowPoints.push_back(ImageToWin({x, y}));
      // Maximum and minimum drop the fraction, so 12.7 counts as 12, while the sums use the full
      // value.
      const auto t = static_cast<int16_t>(v);
      maximum = n ? std::max(maximum, t) : t;
      minimum = n ? std::min(minimum, t) : t;
      sum += v, sumSq += static_cast<double>(v) * v, ++n;
    }
  pixelCount = n;
  float mean = static_cast<float>(sum), sd = 0;
  if (n >= 2) {
    mean = static_cast<float>(sum / n);
    // Sample variance from running sums: 2, 4 and 6 give (56 - 144 / 3) / 2 = 4, so sd is 2.
    // Rounding can leave a tiny negative value, which must not reach sqrt.
    const double var = (sumSq - sum * sum / n) / (n - 1);
    sd = static_cast<float>(var > 0 ? std::sqrt(var) : var);
  }
  if (record) {
    record->mean = mean;
    record->max = maximum;
    record->min = minimum;
    record->area = static_cast<float>(n) * spacingX * spacingY;
    record->sd = sd;
  }
}

bool SegmentRules::TypeThresholds(float minEdit, float maxEdit) {
  const float lo = std::max(sliderMin, minEdit), hi = std::min(sliderMax, maxEdit);
  if (lo >= hi)
    return false;
  lower = lo, upper = hi;
  return true;
}

int SegmentRules::DragMode(int x, int w) {
  // For w = 20, x up to 3 is the left edge, 4 to 16 the body and 17 on the right edge. Below a
  // width of 8 no body is left.
  if (x > 3 && x <= w - 4)
    return 2;
  return x > 3 ? 1 : 0;
}

SegmentRules::DragResult SegmentRules::Drag(int mode, int startX, int x, int L, int W) const {
  DragResult r;
  const int d = startX - x;
  const float p = pixelsPerUnit;
  auto units = [p](double pixels) { return std::floor(pixels / p + 0.5); };
  if (mode == 2) {
    const int left = L - d;
    const int lo = static_cast<int>(sliderMin + units(left));
    const int hi = static_cast<int>(lo + units(W));
    if (hi > sliderMax || lo < sliderMin)
      return r;
    r = {true, static_cast<float>(lo), static_cast<float>(hi), left, W, true, true, false};
  } else if (mode == 1) {
    const int lo = static_cast<int>(sliderMin + units(L));
    if (lo < 0)
      return r;
    const int hi = static_cast<int>(lo + units(W - d));
    if (!(lo < hi - 2 && hi <= sliderMax))
      return r;
    // The left edge stays, so the start point must follow the mouse; otherwise passing the new
    // width back in would add the same distance again.
    r = {true, lower, static_cast<float>(hi), L, W - d, false, true, true};
  } else {
    const int left = L - d;
    const int lo = static_cast<int>(sliderMin + units(left));
    const int hi = static_cast<int>(lo + units(W + d));
    if (!(lo >= sliderMin && lo < hi - 2))
      return r;
    r = {true, static_cast<float>(lo), upper, left, W + d, true, false, false};
  }
  return r;
}

bool SegmentRules::Masked(int16_t v, float scale, bool inside, const MaskOptions &o) const {
  const float value = v * scale;
  // The two options zero complementary sets, with both limits counting as in range.
  const bool inRange = lower <= value && value <= upper;
  return o.zeroSegmented ? (inRange && inside) : (!inside || !inRange);
}

void SegmentRules::SetBinaryWindow(nImage &image, int maskValue) {
  image.imageMax = image.windowMax = static_cast<int16_t>(maskValue);
  image.imageMin = image.windowMin = 0;
  image.windowWidth = maskValue;
  image.windowLevel = maskValue / 2;
  // The scaled mask value becomes 1, as 1000 * 0.001 does.
  image.pixelScale = 1.0f / static_cast<float>(maskValue);
}

void SegmentRules::MaskPixels(ImageList &images, const MaskOptions &o) const {
  for (int k = 0; k < images.Count(); ++k) {
    nImage *image = images.getItem(k);
    if (!image || !image->pixels)
      continue;
    for (int y = 0; y < image->height; ++y)
      for (int x = 0; x < image->width; ++x) {
        int16_t &px = image->pixels[y * image->width + x];
        const bool inside = !region || region->Contains(x, y);
        if (Masked(px, image->pixelScale, inside, o))
          px = 0;
        else if (o.binary)
          px = static_cast<int16_t>(o.maskValue);
      }
    // Comes after the pixel loop because it replaces the pixelScale that Masked still needs there.
    if (o.binary)
      SetBinaryWindow(*image, o.maskValue);
  }
}

void SegmentRules::MaskFromCurrentImg(ImageList &images, const nImage &current, const MaskOptions &o) const {
  if (!current.pixels)
    return;
  // The decisions are stored first because current may itself be in images and change while the
  // masks are written.
  std::vector<uint8_t> zero(current.pixelCount, 0);
  for (int y = 0; y < current.height; ++y)
    for (int x = 0; x < current.width; ++x) {
      const int i = y * current.width + x;
      zero[i] = Masked(current.pixels[i], current.pixelScale, !region || region->Contains(x, y), o);
    }
  for (int k = 0; k < images.Count(); ++k) {
    nImage *image = images.getItem(k);
    if (!image || !image->pixels)
      continue;
    for (int i = 0; i < image->pixelCount && i < current.pixelCount; ++i)
      if (zero[i])
        image->pixels[i] = 0;
      else if (o.binary)
        image->pixels[i] = static_cast<int16_t>(o.maskValue);
    if (o.binary)
      SetBinaryWindow(*image, o.maskValue);
  }
}
