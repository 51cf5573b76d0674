#pragma once
// The line profile of an image window: the pixel values sampled along the
// measuring line and drawn as a curve beside it on the window's picture. The
// window makes one when the line profile mode is on and frees it when the
// mode goes off; the samples of the last update stay for saving.

#include "pixstore/TRGBBitmap.h"
#include "platform/rtl/Types.h"

#include <cstdint>
#include <vector>

class BaseWinInterface;
class WinDomainInterface;

struct PointStruct {
  int32_t x = 0;           // screen column of the sample
  int32_t y = 0;           // screen row
  uint8_t screenValue = 0; // red channel of the picture there
  float value = 0.0f;      // the nearest image pixel's value, scaled
};

class TLineProfile {
public:
  explicit TLineProfile(WinDomainInterface *domain);

  // Samples the line from the domain's mouse origin to its move point on
  // `screen` (the window's picture) and draws the curve on it in `rgb`.
  // A line under two pixels both ways leaves the samples as they were.
  void UpdateProfile(TRGBBitmap *screen, uint32_t rgb = 0xFF0000);

  const std::vector<PointStruct> &getPoints() const { return points; }
  // The curve of the last update, first point first.
  const std::vector<plat::TPoint> &getCurve() const { return curve; }
  int getAmplitude() const { return amplitude; }

private:
  WinDomainInterface *domain;
  BaseWinInterface *window;
  int32_t x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  int32_t column = 0, row = 0;
  double dy = 0, dx = 0;
  int32_t amplitude = 0;
  std::vector<PointStruct> points;
  std::vector<plat::TPoint> curve;
};
