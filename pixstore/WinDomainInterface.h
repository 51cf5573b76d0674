#pragma once
// What the image container asks of an image window's domain. The window
// domain of the main program implements it.

#include "pixstore/Palette.h"

class WinDomainInterface {
public:
  virtual ~WinDomainInterface() = default;

  // The palette chosen for the window's underlay.
  virtual PaletteType getActivePaletteType() = 0;
  // The window's display bitmap, whose palette the palette manager replaces.
  virtual TPaletteBitmap *getBitmap() = 0;
  // The window keeps its own copy of the entries.
  virtual void setColorPaletteEntries(const PaletteEntries &entries) = 0;
  // The window's colour table: 256 entries.
  virtual const PaletteEntry *getColorPalette() = 0;
};
