/*
 * Turns a series into the pixels of its thumbnail. SeriesThumbnailPixels fetches the middle image
 * and picks a path: colour planes are packed to bytes as they are, while grey values go through
 * the image's window and come with a lookup table built from the series' palette. The image
 * pointer in the result is borrowed, not a copy.
 */
#include "pixstore/SeriesThumbnail.h"

#include "pixstore/Palette.h"
#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"

#include <algorithm>
#include <cmath>

uint8_t ThumbnailGrey(int value, int lo, int hi) {
  // An equal pair would divide by zero below; lo = hi = 40 becomes 40 to 140, so value 90 gives 50
  // * 2.54 = 127.
  if (hi == lo)
    hi = lo + 100;
  const float k = 254.0f / static_cast<float>(hi - lo);
  // Min and max keep the clamp valid when lo is above hi; k is then negative and the greys run
  // backwards, still 0 at lo and 254 at hi.
  const int v = std::clamp(value, std::min(lo, hi), std::max(lo, hi));
  return static_cast<uint8_t>(std::clamp(std::floor((v - lo) * k + 0.5), 0.0, 254.0));
}

std::vector<uint8_t> ThumbnailGreyPixels(const int16_t *pixels, int count, int lo, int hi) {
  std::vector<uint8_t> out(static_cast<size_t>(std::max(0, count)));
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = ThumbnailGrey(pixels[i], lo, hi);
  return out;
}

std::vector<uint8_t> ThumbnailColourPixels(const int16_t *red, const int16_t *green, const int16_t *blue,
                                           int count) {
  std::vector<uint8_t> out(static_cast<size_t>(std::max(0, count)) * 3);
  for (size_t i = 0; i < static_cast<size_t>(std::max(0, count)); ++i) {
    // Only the low byte is kept, with no windowing: 0x0123 is stored as 0x23.
    out[3 * i] = static_cast<uint8_t>(blue[i] & 0xFF);
    out[3 * i + 1] = static_cast<uint8_t>(green[i] & 0xFF);
    out[3 * i + 2] = static_cast<uint8_t>(red[i] & 0xFF);
  }
  return out;
}

int ThumbnailImageIndex(int imageCount) { return imageCount > 0 ? imageCount / 2 : -1; }

ThumbnailPixels SeriesThumbnailPixels(WinDomainInterface *series) {
  ThumbnailPixels t;
  if (!series)
    return t;
  // A series of several dynamics shows its first.
  if (series->isMultiDim()) {
    series->scrollComboChange(0u);
    series->scrollAndUpdate(0, true);
    series->scrollComboChange(1u);
  }
  ImageList *images = series->getActiveImageArray();
  const int index = images ? ThumbnailImageIndex(images->Count()) : -1;
  nImage *im = index >= 0 ? images->getItem(index) : nullptr;
  // Sets the combo to 0 once the image is fetched, ahead of the early return so that an empty
  // series gets it too.
  if (series->isMultiDim())
    series->scrollComboChange(0u);
  if (!im || !im->pixels || im->width <= 0 || im->height <= 0)
    return t;
  t.image = im;
  t.width = im->width;
  t.height = im->height;
  const int n = im->width * im->height;
  // A colour image without its green or blue plane takes the grey path.
  t.colour = im->isColour && im->greenPixels && im->bluePixels;
  if (t.colour) {
    t.bytes = ThumbnailColourPixels(im->pixels.get(), im->greenPixels.get(), im->bluePixels.get(), n);
    return t;
  }
  t.bytes = ThumbnailGreyPixels(im->pixels.get(), n, im->windowMin, im->windowMax);
  t.table = ThumbnailPalette(series);
  return t;
}

std::array<uint32_t, 256> ThumbnailPalette(WinDomainInterface *series) {
  std::array<uint32_t, 256> table{};
  const TPaletteBitmap *bmp = series ? series->getBitmap() : nullptr;
  for (int i = 0; i < 256; ++i) {
    uint32_t r = uint32_t(i), g = uint32_t(i), b = uint32_t(i);
    if (bmp && bmp->palette && i < bmp->palette->Count()) {
      const PaletteEntry &e = bmp->palette->entries[static_cast<size_t>(i)];
      r = e.red;
      g = e.green;
      b = e.blue;
    }
    table[static_cast<size_t>(i)] = 0xFF000000u | (r << 16) | (g << 8) | b;
  }
  return table;
}
