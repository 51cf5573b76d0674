#pragma once
// The picture a series' thumbnail shows: its middle image (of the first
// dynamic when the series has several) in grey levels 0 to 254 of the image's
// window through the series' palette, or in its own colours.

#include <array>
#include <cstdint>
#include <vector>

class nImage;
class WinDomainInterface;

// A grey value in the window [lo, hi] (hi = lo + 100 when equal) as 0 to 254.
uint8_t ThumbnailGrey(int value, int lo, int hi);
std::vector<uint8_t> ThumbnailGreyPixels(const int16_t *pixels, int count, int lo, int hi);
// A colour image's three 16-bit planes (red, green, blue) as blue, green, red bytes.
std::vector<uint8_t> ThumbnailColourPixels(const int16_t *red, const int16_t *green, const int16_t *blue,
                                           int count);
// The middle image of a series, or -1 when it holds none.
int ThumbnailImageIndex(int imageCount);

struct ThumbnailPixels {
  nImage *image = nullptr; // the image shown; null when the series holds none
  int width = 0, height = 0;
  bool colour = false;
  // Grey: one level per pixel; colour: blue, green, red per pixel.
  std::vector<uint8_t> bytes;
  // Grey levels as 0xFFRRGGBB: the series' palette, grey where it has none.
  std::array<uint32_t, 256> table{};
};
ThumbnailPixels SeriesThumbnailPixels(WinDomainInterface *series);
// The series' palette as grey levels 0xFFRRGGBB, grey where it has none.
std::array<uint32_t, 256> ThumbnailPalette(WinDomainInterface *series);
