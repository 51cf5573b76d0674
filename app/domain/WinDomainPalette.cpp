// Palettes of a window domain: the palette type, inversion of the picture
// and the palette text files.

#include "app/domain/WinDomain.h"
#include "parameters/GeneralSettings.h"
#include "pixstore/TPaletteManager.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"

#include <cmath>

void WinDomain::setPalette(PaletteType type) {
  // The type must be set before UpdatePalette, which receives the whole domain.
  setActivePaletteType(type);
  TPaletteManager::GetInstance()->UpdatePalette(this);
  // Raised just for the bitmap notice, so that listeners see it during that call and later notices
  // do not.
  compositeStale = true;
  notifyUpdateBitmap();
  compositeStale = false;
  notifyAspect(aspPalette);
  if (smoothOn)
    notifyInterpolateImage();
  notifyUpdateColorBar();
}

// The pixels are inverted in place, so a call with the unchanged state must return early or it
// would turn the picture back.
void WinDomain::setPaletteInverted(bool inverted) {
  if (inverted == paletteInverted)
    return;
  paletteInverted = inverted;
  const bool smoothed = smoothBitmap && smoothOn;
  TPaletteBitmap *target = smoothed ? smoothBitmap.get() : bitmap.get();
  const int top = GeneralSettings::GetInstance()->paletteColors;
  // With a top index of 200, pixel 10 becomes 190, and a second inversion gives 10 again.
  if (target)
    for (uint8_t &v : target->pixels)
      v = static_cast<uint8_t>(top - v);
  notifyAspect(aspPalette);
  if (smoothed && interpolatedBufferBitmap) {
    // The smoothed indices drawn anew through their palette.
    const size_t n = std::min(target->pixels.size(), interpolatedBufferBitmap->pixels.size() / 3);
    const TGraphicsPalette *pal = target->palette.get();
    for (size_t k = 0; k < n; ++k) {
      const int i = target->pixels[k];
      // An index beyond the palette, or a missing palette, gives a default entry.
      const PaletteEntry e = pal && i < pal->Count() ? pal->entries[static_cast<size_t>(i)] : PaletteEntry{};
      interpolatedBufferBitmap->pixels[3 * k] = e.blue;
      interpolatedBufferBitmap->pixels[3 * k + 1] = e.green;
      interpolatedBufferBitmap->pixels[3 * k + 2] = e.red;
    }
  }
  notifyAspect(aspUpdateScreen);
  notifyUpdateColorBar();
}

std::unique_ptr<plat::TStringList> WinDomain::paletteEditFromFile(const std::string &name) {
  auto lines = std::make_unique<plat::TStringList>();
  lines->LoadFromFile(TPaletteManager::GetInstance()->GetPaletteDirectory() + "/" + name);
  return lines;
}

// Reads "red;green;blue". Both separators are checked before the entry is touched, so a line
// lacking one throws and leaves it unchanged.
void WinDomain::pickPaletteEntry(PaletteEntry *entry, const std::string &line) {
  const size_t first = line.find(';');
  if (first == std::string::npos)
    throw plat::Exception("Invalid .pal file");
  const std::string rest = line.substr(first + 1);
  const size_t second = rest.find(';');
  if (second == std::string::npos)
    throw plat::Exception("Invalid .pal file");
  auto byte = [](const std::string &part) {
    const double x = plat::StrToFloat(plat::Trim(part));
    // Rounds to the nearest whole number, halves upwards, and keeps the low byte: "34.5" gives 35.
    return static_cast<uint8_t>(static_cast<int64_t>(std::floor(x + 0.5)) & 0xFF);
  };
  entry->red = byte(line.substr(0, first));
  entry->green = byte(rest.substr(0, second));
  entry->blue = byte(rest.substr(second + 1));
  entry->flags = 0;
}
