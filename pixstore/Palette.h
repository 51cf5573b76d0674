#pragma once
// Colour tables as plain data: palette entries, the graphics palette built
// from them and the small bitmap that carries a palette.

#include <cstdint>
#include <memory>
#include <vector>

enum PaletteType : int32_t {
  ptGreyscale = 0,
  ptPerfusion = 1,
  ptHot = 2,
  ptCardiac = 3,
  ptFlow = 4,
  ptBone = 5,
  ptJet = 6,
  ptModel = 7,
  ptRed = 8,
  ptGreen = 9,
  ptBlue = 10,
  ptYellow = 11,
  ptGreyOverlay = 12,
  ptSegment = 13
};

struct PaletteEntry {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  uint8_t flags = 0;
  bool operator==(const PaletteEntry &) const = default;
};

using PaletteEntries = std::vector<PaletteEntry>;

// A logical palette: header version and its entries.
struct TGraphicsPalette {
  uint16_t version = 0x300;
  PaletteEntries entries;
  int Count() const { return static_cast<int>(entries.size()); }
};

// Palettes never change once built, so a handle may be held by several
// records; the last holder releases the palette.
using PaletteHandle = std::shared_ptr<const TGraphicsPalette>;

inline PaletteHandle MakePalette(PaletteEntries entries) {
  auto p = std::make_shared<TGraphicsPalette>();
  p->entries = std::move(entries);
  return p;
}

// A new palette with the entries of `p`; null for null.
inline PaletteHandle CopyPalette(const PaletteHandle &p) {
  return p ? std::make_shared<const TGraphicsPalette>(*p) : nullptr;
}

// An 8-bit picture: a colour table and its palette indices, row after row
// (width x height bytes). Overlay colour bars use only the table.
class TPaletteBitmap {
public:
  int width = 1;
  int height = 1;
  int bitsPerPixel = 8;
  uint32_t brushColour = 0; // black
  bool solidBrush = true;
  PaletteHandle palette;
  std::vector<uint8_t> pixels = std::vector<uint8_t>(1);

  // New rows of zeros; sizes below 1 count as 1.
  void SetSize(int w, int h) {
    width = w < 1 ? 1 : w;
    height = h < 1 ? 1 : h;
    pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  }
  uint8_t *ScanLine(int row) { return pixels.data() + static_cast<size_t>(row) * static_cast<size_t>(width); }
};
