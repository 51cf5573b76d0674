/*
 * Samples pixel values along the measuring line and plots them as a curve standing off that line.
 * UpdateProfile first fills the samples and finds their maxima, then scales the samples into curve
 * points and draws them last. Samples and curve are kept in the object until an update gets past
 * its early returns.
 */
#include "app/view/LineProfile.h"

#include "app/view/TRenderer.h"
#include "parameters/GeneralSettings.h"
#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "utilities/MessageSink.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

TLineProfile::TLineProfile(WinDomainInterface *domain)
    : domain(domain), window(domain ? domain->getBaseWinIF() : nullptr) {}

void TLineProfile::UpdateProfile(TRGBBitmap *screen, uint32_t rgb) {
  nImage *image = domain ? domain->getCurrentImage() : nullptr;
  if (!image || !image->pixels)
    return;
  PxScl scaling{1.0f, 1.0f, 0.0f, 0.0f};
  // setPxlScls is asked only for single-frame windows that are not derived; its result selects the
  // formula used for the samples.
  const bool vendor = !domain->getIsMultiFrame() && !domain->isDerivedWin() && image->setPxlScls(&scaling);

  GeneralSettings *settings = GeneralSettings::GetInstance();
  // The red channel of a coloured picture is no grey level, so raw pixels take over. The switch is
  // made in the shared settings, which also keeps the message from returning on the next update.
  if (!settings->isPlayBackRaw && domain->getActivePaletteType() != ptGreyscale) {
    showGeneralMessage(itInformation, dtOK, "Velmorane",
                       "Cannot use screen pixels for line profile curve when color palette is used.\nRaw "
                       "pixels used for line profile rendeing");
    settings->isPlayBackRaw = true;
  }

  const plat::TPoint origin = domain->getMouseOrigin(), move = domain->getMouseMovePt();
  x1 = origin.X;
  y1 = origin.Y;
  x2 = move.X;
  y2 = move.Y;
  if (std::abs(x2 - x1) <= 1 && std::abs(y2 - y1) <= 1)
    return;

  // The curve may rise by 70 percent of the room above the line's higher end: ends at rows 100 and
  // 200 give 70.
  amplitude = static_cast<int32_t>(std::floor(0.7 * std::min(y1, y2) + 0.5));
  dx = x2 - x1;
  // Screen rows grow downwards, so the difference is turned round here and the sine is subtracted
  // below.
  dy = y1 - y2;
  const double angle = std::atan2(dy, dx);
  // About one sample per pixel of length: 30 across and 40 down gives 50. The end point itself is
  // not sampled.
  const int n = static_cast<int>(std::sqrt(dx * dx + dy * dy));
  const int h = x2 >= x1 ? 1 : -1;
  points.assign(static_cast<size_t>(n), PointStruct{});
  curve.clear();

  int largestScreen = 0;
  float largest = -1000.0f;
  const int64_t pixelTotal = image->pixelCount;
  for (int i = 0; i < n; ++i) {
    int sx = static_cast<int>(x1 + i * std::cos(angle));
    int sy = static_cast<int>(y1 - i * std::sin(angle));
    PointStruct &p = points[static_cast<size_t>(i)];
    p.x = sx;
    p.y = sy;
    p.screenValue = screen ? static_cast<uint8_t>(Renderer::GetPixel(*screen, sx, sy) >> 16) : 0;
    int snapX = sx, snapY = sy;
    column = row = 0;
    domain->getNearestImagePixelPoint(snapX, snapY, &column, &row);
    // A position outside the pixel buffer counts as 0.
    const int64_t at = static_cast<int64_t>(row) * image->width + column;
    const float k = at >= 0 && at < pixelTotal ? static_cast<float>(image->pixels[at]) : 0.0f;
    if (vendor)
      p.value = ((k - scaling.intIntercept) / scaling.slope - scaling.floatIntercept) / scaling.scale;
    else
      p.value = k * image->pixelScale;
    largestScreen = std::max<int>(largestScreen, p.screenValue);
    largest = std::max(largest, p.value);
  }

  // Keeps the divisions below from dividing by zero.
  if (largest <= 0.0f)
    largest = 1.0f;
  if (largestScreen == 0)
    largestScreen = 1;
  const bool raw = settings->isPlayBackRaw;
  const double sinA = std::sin(angle), cosA = std::cos(angle);
  curve.reserve(points.size());
  for (const PointStruct &p : points) {
    const double v = raw ? static_cast<double>(static_cast<float>(amplitude) * p.value / largest)
                         : static_cast<double>(amplitude * p.screenValue / largestScreen);
    // The offset is at right angles to the line. The sign h puts the curve on the upper side
    // whether the line was drawn to the right or to the left.
    curve.emplace_back(p.x - static_cast<int>(v * h * sinA), p.y - static_cast<int>(v * h * cosA));
  }
  // Drawing waits until the sampling is done, because the screen values are read from this same
  // bitmap.
  if (screen)
    for (size_t i = 1; i < curve.size(); ++i)
      Renderer::DrawLine(*screen, curve[i - 1].X, curve[i - 1].Y, curve[i].X, curve[i].Y, rgb);
}
