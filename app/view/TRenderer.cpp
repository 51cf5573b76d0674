/*
 * Turns an image's 16-bit pixels into the picture on the screen. UpdateBitmap maps pixels and
 * overlay planes to palette indices; UpdateScreen colours these into a 24-bit buffer, blends the
 * overlays and stretches the visible part to the display size. interpolateImage makes a smoothed
 * picture from the same indices, so UpdateBitmap has to run before it when pixels or window
 * change. The bitmaps in between mostly belong to the domain and are shared by these steps.
 * Colours travel as 0xRRGGBB, while the bitmaps store blue, green, red.
 */
#include "app/view/TRenderer.h"

#include "parameters/GeneralSettings.h"
#include "pixstore/TAttWin.h"
#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "utilities/math/MathUtils.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Used as the highest grey index and not as a count: the upper window edge maps to this very
// value.
int TopGrey() { return GeneralSettings::GetInstance()->paletteColors; }

// The plane of overlay i in the image, or null.
OverlayStruct *PlaneOf(nImage *image, size_t i) {
  // Overlay settings and image planes are paired by position and the two lists may differ in
  // length, so a missing partner gives null.
  if (!image || !image->overlays || i >= image->overlays->size())
    return nullptr;
  return (*image->overlays)[i].get();
}

// The overlay's shown flag and its inverted palette flag.
bool Shown(const OverlaySpec *spec) { return spec && spec->enabled; }
// Unlike Shown it does not test for null; the caller has to.
bool Inverted(const OverlaySpec *spec) { return spec->flag1; }

// Clamped before the cast, since converting a double outside the 16-bit range is undefined.
int16_t Saturate16(double v) { return static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0)); }

// floor() for the magnitudes of pixel arithmetic, without the library call.
inline double Floor(double v) {
  // The cast cuts towards zero, which is one too high for negative fractions: -2.5 becomes -2 and
  // is then lowered to -3.
  const double t = static_cast<double>(static_cast<int64_t>(v));
  return t > v ? t - 1.0 : t;
}

} // namespace

// The source width as a percentage of the displayed width, which sets the smoothing strength. 256
// shown at 512 gives 50, and an unscaled picture gives 70 in place of 100. A reduced picture, or
// no display size, gives -1, on which interpolateImage stops.
int Renderer::FilterParameter(int sourceWidth, int displayed) {
  if (displayed <= 0)
    return -1;
  int r = 100 * sourceWidth / displayed;
  if (r == 100)
    r = 70;
  if (r > 100)
    return -1;
  // Strong enlargement can round down to 0, which is raised to 1.
  return std::max(r, 1);
}

// Needs lo below hi, for the clamp as well as the division. With a window of 0 to 1000 and M at
// 255, the value 250 gives 63.75 and so index 64. UpdateBitmap repeats this arithmetic for its
// table, so the two must change together.
uint8_t Renderer::GreyIndex(int v, int lo, int hi, int M) {
  v = std::clamp(v, lo, hi);
  const float factor = static_cast<float>(M) / static_cast<float>(hi - lo);
  const float product = static_cast<float>(v - lo) * factor;
  return static_cast<uint8_t>(std::floor(static_cast<double>(product) + 0.5));
}

// A missing palette or an index past its end gives black, which alphaBlendOverlay treats as
// transparent.
uint32_t Renderer::ColourOf(const TGraphicsPalette *palette, int index) {
  if (!palette || index < 0 || index >= palette->Count())
    return 0;
  const PaletteEntry &e = palette->entries[static_cast<size_t>(index)];
  return (uint32_t{e.red} << 16) | (uint32_t{e.green} << 8) | e.blue;
}

// Points outside are dropped without notice, which lets DrawLine run over the edges.
void Renderer::SetPixel(TRGBBitmap &target, int x, int y, uint32_t rgb) {
  if (x < 0 || y < 0 || x >= target.width || y >= target.height)
    return;
  uint8_t *p = target.ScanLine(y) + 3 * x;
  p[0] = static_cast<uint8_t>(rgb);
  p[1] = static_cast<uint8_t>(rgb >> 8);
  p[2] = static_cast<uint8_t>(rgb >> 16);
}

// Points outside read as black, so profile samples off the picture count as 0.
uint32_t Renderer::GetPixel(const TRGBBitmap &target, int x, int y) {
  if (x < 0 || y < 0 || x >= target.width || y >= target.height)
    return 0;
  const uint8_t *p = target.pixels.data() + (static_cast<size_t>(y) * target.width + x) * 3;
  return (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
}

void Renderer::DrawIndexed(const TPaletteBitmap &source, TRGBBitmap &target) {
  if (target.width != source.width || target.height != source.height)
    target.SetSize(source.width, source.height);
  // The palette is resolved once for the 256 possible indices, so the pixel loop needs no range
  // tests.
  uint32_t lut[256];
  for (int i = 0; i < 256; ++i)
    lut[i] = ColourOf(source.palette.get(), i);
  // Both pixel arrays are walked as one run, which relies on rows without padding.
  const size_t n = static_cast<size_t>(source.width) * source.height;
  uint8_t *out = target.pixels.data();
  for (size_t k = 0; k < n; ++k) {
    const uint32_t c = lut[source.pixels[k]];
    out[3 * k] = static_cast<uint8_t>(c);
    out[3 * k + 1] = static_cast<uint8_t>(c >> 8);
    out[3 * k + 2] = static_cast<uint8_t>(c >> 16);
  }
}

namespace {

// The column (or row) of the source each destination column takes.
std::vector<int> StretchMap(int from, int count, int dest, int limit) {
  // Four source columns from 10 spread over eight give 10, 10, 11, 11, 12, 12, 13, 13. The product
  // is taken in 64 bits so that large sizes do not overflow, and the clamp keeps a rectangle that
  // overhangs the source inside it.
  std::vector<int> map(static_cast<size_t>(std::max(dest, 0)));
  for (int d = 0; d < dest; ++d)
    map[static_cast<size_t>(d)] =
        std::clamp(from + static_cast<int>(static_cast<int64_t>(d) * count / dest), 0, limit - 1);
  return map;
}

// Nearest-neighbour copy between bitmaps of the same pixel size. The target keeps its size and its
// palette, and pixels beyond dw by dh stay as they were.
template <int Bytes, class Bitmap>
void Stretch(const Bitmap &source, const TRect &from, Bitmap &target, int dw, int dh) {
  const int sw = from.right - from.left, sh = from.bottom - from.top;
  // Limiting the size before the maps are built means that a target too small gets the whole
  // source rectangle squeezed in, not a cropped part.
  dw = std::min(dw, target.width);
  dh = std::min(dh, target.height);
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0)
    return;
  std::vector<int> cols = StretchMap(from.left, sw, dw, source.width);
  // Columns become byte offsets once, which saves a multiplication per pixel.
  for (int &c : cols)
    c *= Bytes;
  const std::vector<int> rows = StretchMap(from.top, sh, dh, source.height);
  const size_t rowBytes = static_cast<size_t>(dw) * Bytes;
  for (int y = 0; y < dh; ++y) {
    uint8_t *out = target.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(target.width) * Bytes;
    // An enlarged picture repeats source rows: copy the row just drawn.
    if (y > 0 && rows[static_cast<size_t>(y)] == rows[static_cast<size_t>(y) - 1]) {
      std::copy_n(out - static_cast<size_t>(target.width) * Bytes, rowBytes, out);
      continue;
    }
    const uint8_t *in = source.pixels.data() + static_cast<size_t>(rows[static_cast<size_t>(y)]) *
                                                   static_cast<size_t>(source.width) * Bytes;
    for (int x = 0; x < dw; ++x, out += Bytes) {
      const uint8_t *p = in + cols[static_cast<size_t>(x)];
      for (int b = 0; b < Bytes; ++b)
        out[b] = p[b];
    }
  }
}

} // namespace

void Renderer::StretchCopy(const TRGBBitmap &source, const TRect &from, TRGBBitmap &target, int dw, int dh) {
  Stretch<3>(source, from, target, dw, dh);
}

void Renderer::StretchCopy(const TPaletteBitmap &source, const TRect &from, TPaletteBitmap &target, int dw,
                           int dh) {
  Stretch<1>(source, from, target, dw, dh);
}

// Bresenham's algorithm with whole numbers only. Both ends are drawn, and equal ends give a single
// pixel.
void Renderer::DrawLine(TRGBBitmap &target, int x0, int y0, int x1, int y1, uint32_t rgb) {
  const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  // With dy held negative, one error term serves all directions, and a step may move in x, in y or
  // in both.
  int err = dx + dy;
  for (;;) {
    SetPixel(target, x0, y0, rgb);
    if (x0 == x1 && y0 == y1)
      break;
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
}

// The zoomed part, or else the whole image. Without an image the rectangle is empty, and Stretch
// copies nothing for it.
TRect Renderer::SourceRect() const {
  if (domain->getZoomRect())
    return *domain->getZoomRect();
  nImage *im = domain->getCurrentImage();
  return TRect{0, 0, im ? im->width : 0, im ? im->height : 0};
}

// Applies slope and intercept to the stored pixels in place: 100 with slope 2 and intercept -50
// becomes 150. The image's extremes are measured again on the way. Clearing the pending flag at
// the end matters, as a second run would scale the scaled values once more.
void Renderer::rescaleWhenNeeded() {
  nImage *im = domain->getCurrentImage();
  if (!im || !im->rescalePending || im->isColour || domain->isDerivedWin() || !im->pixels)
    return;
  int lo = 32000, hi = -32000;
  for (int k = 0; k < im->pixelCount; ++k) {
    const float v =
        static_cast<float>(im->pixels[k]) * im->rescaleSlope + static_cast<float>(im->rescaleIntercept);
    // Values beyond 16 bits saturate instead of wrapping round.
    const int16_t r = Saturate16(std::floor(static_cast<double>(v) + 0.5));
    im->pixels[k] = r;
    lo = std::min<int>(lo, r);
    hi = std::max<int>(hi, r);
  }
  im->imageMin = static_cast<int16_t>(lo);
  im->imageMax = static_cast<int16_t>(hi);
  im->rescalePending = false;
}

void Renderer::UpdateBitmap(TRGBBitmap *image) {
  nImage *im = domain->getCurrentImage();
  if (!im || !domain->getBitmap() || !domain->getImageBufferBitmap())
    return;
  // Must come before the window lookup, which reads the pixels this call may rewrite.
  rescaleWhenNeeded();
  TPaletteBitmap &bmp = *domain->getBitmap();
  TRGBBitmap &buffer = *domain->getImageBufferBitmap();
  const int w = std::max(im->width, 1), h = std::max(im->height, 1);
  if (bmp.width != w || bmp.height != h)
    bmp.SetSize(w, h);
  if (buffer.width != w || buffer.height != h)
    buffer.SetSize(w, h);
  // The smaller of picture area and pixel count, so a short pixel buffer is not read past its end.
  const size_t n = std::min(static_cast<size_t>(im->width) * static_cast<size_t>(std::max(im->height, 0)),
                            static_cast<size_t>(std::max(im->pixelCount, 0)));

  // Colour pixels bypass window and palette and go straight into the buffer, with `pixels` as the
  // red plane and a missing plane as 0. UpdateScreen then leaves that buffer as it is.
  if (im->isColour) {
    uint8_t *out = buffer.pixels.data();
    for (size_t k = 0; k < n; ++k) {
      out[3 * k] = im->bluePixels ? static_cast<uint8_t>(im->bluePixels[k]) : 0;
      out[3 * k + 1] = im->greenPixels ? static_cast<uint8_t>(im->greenPixels[k]) : 0;
      out[3 * k + 2] = im->pixels ? static_cast<uint8_t>(im->pixels[k]) : 0;
    }
    UpdateScreen(image);
    return;
  }

  const int M = TopGrey();
  const int lo = im->windowMin;
  int hi = im->windowMax;
  // An empty window is widened in 32 bits, so 32767 does not wrap round.
  if (hi == lo)
    hi += domain->isDerivedWin() ? 100 : 1;
  // Either flag inverts; both together still invert once and do not cancel out.
  const bool invert = domain->getPaletteInverted() || im->invertedGrey;
  if (im->pixels) {
    // One lookup per value of the window, built with the arithmetic of GreyIndex.
    const int a = std::min(lo, hi), b = std::max(lo, hi);
    const float factor = static_cast<float>(M) / static_cast<float>(hi - lo);
    std::vector<uint8_t> lut(static_cast<size_t>(b - a + 1));
    for (int v = a; v <= b; ++v) {
      const float product = static_cast<float>(v - lo) * factor;
      int index = static_cast<int>(Floor(static_cast<double>(product) + 0.5));
      if (invert)
        index = M - index;
      lut[static_cast<size_t>(v - a)] = static_cast<uint8_t>(index);
    }
    const int16_t *px = im->pixels.get();
    // The table covers just the window, so pixels beyond it are clamped to its ends before the
    // lookup.
    uint8_t *out = bmp.pixels.data();
    for (size_t k = 0; k < n; ++k)
      out[k] = lut[static_cast<size_t>(std::clamp<int>(px[k], a, b) - a)];
  }

  // Overlay planes through their own palettes and ranges.
  if (domain->getOverlaySpecList())
    for (size_t i = 0; i < domain->getOverlaySpecList()->size(); ++i) {
      OverlaySpec *spec = (*domain->getOverlaySpecList())[i];
      OverlayStruct *plane = PlaneOf(im, i);
      if (!spec || !plane)
        continue;
      if (!spec->colourBitmap)
        spec->colourBitmap = std::make_unique<TPaletteBitmap>();
      TPaletteBitmap &ob = *spec->colourBitmap;
      ob.SetSize(w, h);
      if (!plane->values)
        continue;
      const int maxI = plane->windowMax, minI = plane->windowMin;
      const int colours = spec->paletteLength;
      // Spreads the plane's range over the palette: 256 colours over 0 to 510 give 0.5, so 100
      // becomes index 50. Equal limits would divide by zero and use the span of the palette alone.
      const float k = maxI == minI ? static_cast<float>(colours - 1)
                                   : static_cast<float>(colours - 1) / static_cast<float>(maxI - minI);
      const bool inv = Inverted(spec);
      // Indices of the values from just above the minimum to the maximum.
      const int first = minI + 1;
      std::vector<uint8_t> lut(static_cast<size_t>(std::max(maxI - first + 1, 0)));
      for (int v = first; v <= maxI; ++v) {
        const float product = static_cast<float>(v - minI) * k;
        int m = static_cast<int>(Floor(static_cast<double>(product) + 0.5));
        if (inv)
          m = (colours - 1 - m) & 0xFF;
        // Index 0 is kept for values at or below the minimum. A higher value that rounds or
        // inverts to 0 is moved to 1, so it is not mistaken for background.
        lut[static_cast<size_t>(v - first)] = static_cast<uint8_t>(m == 0 ? 1 : m);
      }
      const int16_t *values = plane->values.get();
      uint8_t *out = ob.pixels.data();
      for (size_t p = 0; p < n; ++p) {
        // Values above the maximum take its index, which also keeps the lookup inside the table.
        const int v = std::min<int>(values[p], maxI);
        out[p] = v > minI ? lut[static_cast<size_t>(v - first)] : 0;
      }
    }
  UpdateScreen(image);
}

void Renderer::UpdateScreen(TRGBBitmap *image) {
  nImage *im = domain->getCurrentImage();
  if (!im || !image || !domain->getBitmap() || !domain->getImageBufferBitmap())
    return;
  // The smoothed picture already holds the visible part with its overlays, so it is copied
  // unscaled, without the source rectangle. A stale one is passed over, and the picture is put
  // together from the indices again.
  if (smoothBitmap && !compositeStale && domain->getInterpolatedBufferBitmap()) {
    const TRGBBitmap &smooth = *domain->getInterpolatedBufferBitmap();
    const TRect all{0, 0, smooth.width, smooth.height};
    StretchCopy(smooth, all, *image, smooth.width, smooth.height);
    return;
  }
  const TRect from = SourceRect();
  TRGBBitmap &buffer = *domain->getImageBufferBitmap();
  // A colour picture is its own buffer: no grey picture, no overlay mapping.
  const bool hasPlanes = im->overlays && !im->overlays->empty() && !im->isColour;
  if (hasPlanes && domain->getOverlaySpecList()) {
    // Drawn afresh on each update because the blending below writes into this buffer; otherwise
    // the overlays would grow stronger with every call.
    DrawIndexed(*domain->getBitmap(), buffer);
    TRGBBitmap scratch;
    scratch.SetSize(buffer.width, buffer.height);
    for (size_t i = 0; i < domain->getOverlaySpecList()->size(); ++i) {
      OverlaySpec *spec = (*domain->getOverlaySpecList())[i];
      // Overlays are mixed in list order, so later ones lie over earlier ones.
      if (PlaneOf(im, i) && Shown(spec) && spec->colourBitmap)
        alphaBlendOverlay(spec->opacity, spec->colourBitmap.get(), &buffer, &scratch);
    }
  } else if (!im->isColour) {
    DrawIndexed(*domain->getBitmap(), buffer);
  }
  // The same size serves both directions, so the visible part is stretched to a square.
  const int s = domain->getDisplayedImageSize();
  StretchCopy(buffer, from, *image, s, s);
}

// Mixes an overlay into the target with weight `a`, meant to lie between 0 and 1. Overlay 100 over
// target 200 at 0.25 gives 175. Black overlay colours count as transparent and leave the target
// unchanged. Only the area common to both bitmaps is touched.
void Renderer::alphaBlendOverlay(float a, TPaletteBitmap *overlay, TRGBBitmap *target, TRGBBitmap *scratch) {
  if (!overlay || !target || !scratch)
    return;
  // The overlay's colours are looked up as they are blended: the same as
  // drawing it into the scratch bitmap first, in one pass.
  uint8_t colour[256][3];
  bool black[256];
  for (int i = 0; i < 256; ++i) {
    const uint32_t c = ColourOf(overlay->palette.get(), i);
    colour[i][0] = static_cast<uint8_t>(c);
    colour[i][1] = static_cast<uint8_t>(c >> 8);
    colour[i][2] = static_cast<uint8_t>(c >> 16);
    black[i] = c == 0;
  }
  const int w = std::min(overlay->width, target->width), h = std::min(overlay->height, target->height);
  // Every target and overlay channel pair, mixed once.
  const float keep = 1.0f - a;
  // A table for all 256 by 256 pairs, with the target value in the high byte and the overlay value
  // in the low one, replaces float arithmetic per pixel.
  std::vector<uint8_t> mix(65536);
  for (int t = 0; t < 256; ++t)
    for (int o = 0; o < 256; ++o) {
      const float m = static_cast<float>(t) * keep + static_cast<float>(o) * a;
      mix[static_cast<size_t>(t) << 8 | static_cast<size_t>(o)] =
          static_cast<uint8_t>(std::clamp(Floor(static_cast<double>(m) + 0.5), 0.0, 255.0));
    }
  for (int y = 0; y < h; ++y) {
    const uint8_t *index = overlay->ScanLine(y);
    uint8_t *t = target->ScanLine(y);
    for (int x = 0; x < w; ++x, t += 3) {
      const uint8_t i = index[x];
      if (black[i])
        continue;
      for (int c = 0; c < 3; ++c)
        t[c] = mix[static_cast<size_t>(t[c]) << 8 | colour[i][c]];
    }
  }
}

// Blackens the whole bitmap, not just the pixels of an outline.
void Renderer::deletePreviousOutline(TRGBBitmap *image) {
  if (image)
    std::fill(image->pixels.begin(), image->pixels.end(), uint8_t{0});
}

namespace {

// Smooths palette indices in place and clamps them to [0, maxValue].
void SmoothIndices(std::vector<uint8_t> &data, int w, int h, int p, int maxValue, bool gauss) {
  if (gauss)
    MathUtils::GaussSmooth(data.data(), w, h, p, p, maxValue, 0, true, 0, 0, 0, 0);
  else
    MathUtils::FFTSmooth(data.data(), w, h, p, p, maxValue, 0, true);
}

} // namespace

// Builds the smoothed picture in the domain's interpolated buffer. Indices are stretched to
// display size first, then smoothed, then coloured; the overlays go through the same steps and are
// blended on top. It reads the index bitmaps that UpdateBitmap filled.
void Renderer::interpolateImage(TRGBBitmap *image) {
  nImage *im = domain->getCurrentImage();
  if (!im || !image || !domain->getBitmap() || !domain->getInterpolatedBufferBitmap())
    return;
  const TRect from = SourceRect();
  const int s = domain->getDisplayedImageSize();
  const int p = FilterParameter(from.right - from.left, s);
  // Without enlargement there is nothing to smooth: the call ends before the buffers or `image`
  // are touched.
  if (p < 0)
    return;
  const int w = image->width, h = image->height;
  if (!smoothBitmap)
    smoothBitmap = std::make_unique<TPaletteBitmap>();
  TPaletteBitmap &index = *smoothBitmap;
  index.palette = domain->getBitmap()->palette;
  index.SetSize(w, h);
  TRGBBitmap &smooth = *domain->getInterpolatedBufferBitmap();
  smooth.SetSize(w, h);
  // The 768 display size takes the Gauss filter, the others the Fourier one.
  const bool gauss = domain->getImageSize() == Size768;

  StretchCopy(*domain->getBitmap(), from, index, s, s);
  std::vector<uint8_t> data(index.pixels);
  SmoothIndices(data, w, h, p, TopGrey(), gauss);
  index.pixels = data;
  DrawIndexed(index, smooth);

  if (im->overlays && !im->overlays->empty() && domain->getOverlaySpecList()) {
    TPaletteBitmap scratch8;
    scratch8.SetSize(w, h);
    TRGBBitmap scratch24;
    scratch24.SetSize(w, h);
    for (size_t i = 0; i < domain->getOverlaySpecList()->size(); ++i) {
      OverlaySpec *spec = (*domain->getOverlaySpecList())[i];
      if (!PlaneOf(im, i) || !Shown(spec) || !spec->colourBitmap)
        continue;
      const int colours = spec->paletteLength;
      PaletteEntries entries;
      // The palette is cut to the overlay's own colour count, matching the limit of the smoothing
      // below; an index past it would come out black.
      if (const TGraphicsPalette *pal = spec->colourBitmap->palette.get())
        entries.assign(pal->entries.begin(), pal->entries.begin() + std::min(colours, pal->Count()));
      scratch8.palette = MakePalette(std::move(entries));
      // The scratch bitmap is reused, and the stretch may not cover all of it. Without clearing,
      // traces of the previous overlay could remain at the edges.
      std::fill(scratch8.pixels.begin(), scratch8.pixels.end(), uint8_t{0});
      StretchCopy(*spec->colourBitmap, from, scratch8, s, s);
      std::vector<uint8_t> ov(scratch8.pixels);
      SmoothIndices(ov, w, h, p, std::max(colours - 1, 0), gauss);
      scratch8.pixels = ov;
      alphaBlendOverlay(spec->opacity, &scratch8, &smooth, &scratch24);
    }
  }
  // Shows the new picture through the smoothed path as long as the composite is not marked stale.
  UpdateScreen(image);
}
