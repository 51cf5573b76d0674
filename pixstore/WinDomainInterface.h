#pragma once
// What the image container asks of an image window's domain. The window
// domain of the main program implements it.

#include "pixstore/Palette.h"

#include <cstdint>

class ImageList;
struct ImageGeometry;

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

  // The series the window shows. The defaults describe a window without a
  // series, so only domains that hold images override them.

  // The images shown now; owned by the window.
  virtual ImageList *getActiveImageArray() { return nullptr; }
  // The number of slice positions of the series.
  virtual int getSliceCount() { return 0; }
  // Owned by the window.
  virtual ImageGeometry *getSeriesGeometry() { return nullptr; }
  virtual float getPixScale() const { return 1.0f; }
  // Both 0: no display window has been set.
  virtual int16_t getWinMax() const { return 0; }
  virtual int16_t getWinMin() const { return 0; }
};
