#pragma once
// The rules of the multi-channel window's series strip without its widgets:
// which image of a series its thumbnail shows, the square box of a
// parametric map's target volume, the grey bytes of the picture, and the
// places of the strip's parts in its parent.

#include "pixstore/SeriesThumbnail.h"

#include <array>
#include <cstdint>
#include <vector>

class ImageList;
class TMCDomainInterface;
class VLMHostInterface;
class WinDomainInterface;

namespace mcstrip {

constexpr int kThumbWidth = 87;
constexpr int kThumbHeight = 112;

struct Rect {
  int left = 0, top = 0, width = 0, height = 0;
  bool operator==(const Rect &o) const {
    return left == o.left && top == o.top && width == o.width && height == o.height;
  }
};

// The image of a series that is not multi-dimensional: the middle one of the
// images that are not constant (largest value above the smallest), the middle
// one of all when every image is constant; -1 without images.
int ChooseImage(const ImageList *images);

// The picture's box in an image of cols x rows. Without a box (`box` null)
// the whole image. A box side (x0..x1, y0..y1) whose extent is below 1 or
// beyond the image spans the whole side; the box is then made square about
// its middle, held inside the image.
Rect CropBox(int cols, int rows, const int *box);

// The box's pixels as grey bytes of the window [lo, hi], row by row.
std::vector<uint8_t> GreyBytes(const int16_t *pixels, int cols, const Rect &box, int lo, int hi);

// The picture of one series as the strip shows it: grey bytes of the chosen
// image in its box, with the series' palette. No image for a colour image or
// a series without images. The multi-dimensional series is left on its entry 0.
// `domain` gives a parametric map's box: its target volume unless the
// analysis scope is the whole image.
ThumbnailPixels Picture(WinDomainInterface *series, TMCDomainInterface *domain);

// The strip laid out in its parent.
struct Layout {
  Rect strip, panel1, sourcePanel, sourceBox, panel2, derivedPanel, derivedBox;
};
Layout StripLayout(int parentHeight, short marginLeft, short marginWidth, short marginTop, short marginHeight,
                   int thumbWidth = kThumbWidth);

// A series dropped on the structural panel: a parametric map becomes the
// overlay, any other series the structural series. A series of another
// patient than the ones the analysis holds joins only when the user agrees
// (pixstore/SeriesPatient.h); so on the functional panel.
void DisplayMPRDomain(TMCDomainInterface *domain, WinDomainInterface *window);

// A series dropped on the functional panel: switched to its dynamic scans
// (or converted to 4D), refused when it is the structural series or its
// orientation is undetermined (a message box; nothing else changes), then set
// as the functional series, which Volumetrix shows (its action 5).
void DisplayNonMPRDomain(VLMHostInterface *host, TMCDomainInterface *domain, WinDomainInterface *window);

} // namespace mcstrip
