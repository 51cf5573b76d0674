#pragma once
// How values are shown: the display description of a window's overlay and the
// window attributes of one displayed layer.

#include "pixstore/Palette.h"
#include "utilities/math/MathArrays.h"

#include <cstdint>
#include <memory>
#include <string>

class OverlaySpec {
public:
  OverlaySpec();
  OverlaySpec(const OverlaySpec &) = delete;
  OverlaySpec &operator=(const OverlaySpec &) = delete;
  ~OverlaySpec();

  std::unique_ptr<TPaletteBitmap> colourBitmap;
  uint8_t paletteLength = 255;
  PaletteType paletteType = ptHot;
  bool enabled = true;
  float opacity = 0.5f;
  std::string name;
  std::string secondName;
  // 4x4, rows and columns 1 to 4; the window domain fills it.
  utilities::WorkMatrix4 matrix;
  int checkerCount = 8;
  bool checkerboard = false;
  bool flag1 = false;
  bool flag2 = false;
};

class TAttWin {
public:
  TAttWin() = default;
  TAttWin(int level, int width, float pixelScale, float opacity, bool disabled, bool checkerboard,
          int checkerCount);

  void UpdateWinMinMax();
  void UpdateWinLevelWidth();
  void UpdateDefaultWinLevelWidth();
  void UpdatePalette();
  TAttWin &operator=(const OverlaySpec *spec);

  float opacity = 1.0f;
  bool checkerboard = false;
  int checkerCount = 1;
  int defaultLevel = 0;
  int defaultWidth = 0;
  std::string name;
  bool disabled = false;
  int layerKind = 0; // 0 underlay, 1 overlay
  PaletteHandle palette;
  bool spareFlag = false;
  int paletteLength = 0;
  PaletteType paletteType = ptGreyscale;
  float pixelScale = 1.0f;
  int level = 0;
  int16_t windowMax = 0;
  int16_t windowMin = 0;
  int width = 0;
};
