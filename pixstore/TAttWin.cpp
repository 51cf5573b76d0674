/*
 * Keeps a layer's display window in two forms, level with width and lower with upper limit, which
 * do not follow each other: after changing one form, call the matching update method to derive the
 * other. Assigning an OverlaySpec replaces only the look.
 */
#include "pixstore/TAttWin.h"

#include "pixstore/TPaletteManager.h"

OverlaySpec::OverlaySpec() : colourBitmap(std::make_unique<TPaletteBitmap>()) {}

OverlaySpec::~OverlaySpec() = default;

TAttWin::TAttWin(int level_, int width_, float pixelScale_, float opacity_, bool disabled_,
                 bool checkerboard_, int checkerCount_)
    : opacity(opacity_), checkerboard(checkerboard_), checkerCount(checkerCount_), defaultLevel(level_),
      defaultWidth(width_), disabled(disabled_), pixelScale(pixelScale_), level(level_), width(width_) {
  UpdateWinMinMax();
}

void TAttWin::UpdateWinMinMax() {
  // Level 40 and width 401 give -160 to 240, as 401 / 2 is 200; converting back yields width 400.
  windowMin = static_cast<int16_t>(level - width / 2);
  windowMax = static_cast<int16_t>(level + width / 2);
}

void TAttWin::UpdateWinLevelWidth() {
  level = static_cast<int>((windowMax + windowMin) * 0.5);
  width = windowMax - windowMin;
}

void TAttWin::UpdateDefaultWinLevelWidth() {
  defaultLevel = static_cast<int>((windowMax + windowMin) * 0.5);
  defaultWidth = windowMax - windowMin;
}

void TAttWin::UpdatePalette() { TPaletteManager::GetInstance()->UpdatePalette(this); }

// Leaves level, width and limits untouched; the spec must not be null, and its enabled flag is
// stored inverted.
TAttWin &TAttWin::operator=(const OverlaySpec *spec) {
  opacity = spec->opacity;
  checkerboard = spec->checkerboard;
  checkerCount = spec->checkerCount;
  name = spec->name;
  disabled = !spec->enabled;
  palette = spec->colourBitmap ? CopyPalette(spec->colourBitmap->palette) : nullptr;
  paletteLength = spec->paletteLength;
  paletteType = spec->paletteType;
  return *this;
}
