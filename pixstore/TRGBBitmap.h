#pragma once
// A 24-bit working picture of the window domain: three bytes per pixel (blue,
// green, red), rows top to bottom, no padding. Plain data; the renderer fills
// and reads it.

#include <cstddef>
#include <cstdint>
#include <vector>

class TRGBBitmap {
public:
  int width = 1;
  int height = 1;
  uint32_t brushColour = 0; // 0x00BBGGRR; black
  bool solidBrush = true;
  // Black pixels let what lies below show through.
  bool transparent = false;
  std::vector<uint8_t> pixels = std::vector<uint8_t>(3);

  // New rows of zeros; sizes below 1 count as 1.
  void SetSize(int w, int h) {
    width = w < 1 ? 1 : w;
    height = h < 1 ? 1 : h;
    pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 3, 0);
  }
  uint8_t *ScanLine(int row) {
    return pixels.data() + static_cast<size_t>(row) * static_cast<size_t>(width) * 3;
  }
};
