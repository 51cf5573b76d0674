#pragma once
// Turns the current image of a window domain into the picture its window
// shows: pixel values through the display window onto the grey palette,
// overlay planes onto their own palettes, overlays blended in with their
// opacities, the visible rectangle stretched onto the window's picture and,
// with smoothing on, a low-pass filtered picture in its place.
//
// Every bitmap it draws into belongs to the domain, which it reads through
// WinDomainInterface; the two pieces of drawing state the interface does not
// carry, the smoothed index picture and whether the composed picture is stale,
// are handed in by the domain's owner. The window's picture is a plain 24-bit
// bitmap of the displayed size that the window shows one to one. Main thread
// only.

#include "pixstore/Palette.h"
#include "pixstore/TRGBBitmap.h"

#include <cstdint>
#include <memory>

class WinDomainInterface;
struct TRect;

class Renderer {
public:
  // smoothBitmap: the domain's smoothed index picture, made on first use;
  // compositeStale: while set, a smoothed picture is not reused.
  Renderer(WinDomainInterface *domain, std::unique_ptr<TPaletteBitmap> &smoothBitmap,
           const bool &compositeStale)
      : domain(domain), smoothBitmap(smoothBitmap), compositeStale(compositeStale) {}

  // Rebuilds the display bitmap, the overlay bitmaps (for colour images the
  // image buffer), then UpdateScreen.
  void UpdateBitmap(TRGBBitmap *image);
  // Composes grey picture and overlays and copies the visible rectangle onto
  // the picture, or draws the interpolated picture.
  void UpdateScreen(TRGBBitmap *image);
  // The smoothed picture of the current view, then UpdateScreen.
  void interpolateImage(TRGBBitmap *image);
  // Blends the coloured overlay into the 24-bit target; black overlay pixels
  // leave the target unchanged.
  static void alphaBlendOverlay(float opacity, TPaletteBitmap *overlay, TRGBBitmap *target,
                                TRGBBitmap *scratch);
  // Blanks the picture (black) before lines and markers are drawn again.
  static void deletePreviousOutline(TRGBBitmap *image);
  // Applies a pending rescale of the current image.
  void rescaleWhenNeeded();

  // The smoothing filter's parameter for a visible rectangle `sourceWidth`
  // image pixels wide shown on `displayed` screen pixels; -1 when the image
  // is shown reduced and is not smoothed.
  static int FilterParameter(int sourceWidth, int displayed);
  // The grey index of a value in the window lo..hi (hi > lo), M the top index.
  static uint8_t GreyIndex(int v, int lo, int hi, int M);
  // Index i of the palette as a colour 0x00RRGGBB; black outside the table.
  static uint32_t ColourOf(const TGraphicsPalette *palette, int index);
  // Palette indices drawn as colours into a 24-bit bitmap of the same size.
  static void DrawIndexed(const TPaletteBitmap &source, TRGBBitmap &target);
  // Nearest-neighbour stretch of a source rectangle onto (0, 0, dw, dh) of
  // the target, clipped to both.
  static void StretchCopy(const TRGBBitmap &source, const TRect &from, TRGBBitmap &target, int dw, int dh);
  static void StretchCopy(const TPaletteBitmap &source, const TRect &from, TPaletteBitmap &target, int dw,
                          int dh);
  // A one-pixel line from (x0, y0) to (x1, y1), both ends drawn, clipped.
  static void DrawLine(TRGBBitmap &target, int x0, int y0, int x1, int y1, uint32_t rgb);
  static void SetPixel(TRGBBitmap &target, int x, int y, uint32_t rgb);
  static uint32_t GetPixel(const TRGBBitmap &target, int x, int y);

private:
  TRect SourceRect() const;
  WinDomainInterface *domain; // not owned
  std::unique_ptr<TPaletteBitmap> &smoothBitmap;
  const bool &compositeStale;
};
