// Putting images into the domain's series: a copy of each image added.

#include "app/domain/WinDomain.h"

#include "pixstore/ImagePar.h"
#include "pixstore/TAttWin.h"

#include <algorithm>
#include <memory>

namespace {

// A new spec showing what `from` shows: colour swatch, palette and display values.
OverlaySpec *CopySpec(const OverlaySpec &from) {
  auto *to = new OverlaySpec();
  if (from.colourBitmap)
    to->colourBitmap = std::make_unique<TPaletteBitmap>(*from.colourBitmap);
  to->paletteLength = from.paletteLength;
  to->paletteType = from.paletteType;
  to->enabled = from.enabled;
  to->opacity = from.opacity;
  to->name = from.name;
  to->secondName = from.secondName;
  if (to->matrix && from.matrix)
    std::copy(&from.matrix[1][1], &from.matrix[1][1] + 16, &to->matrix[1][1]);
  to->checkerCount = from.checkerCount;
  to->checkerboard = from.checkerboard;
  to->flag1 = from.flag1;
  to->flag2 = from.flag2;
  return to;
}

// A display window that shows nothing of the pixels (no width, or one that
// every pixel reaches or passes: a map whose maker's window ends below its
// values) gives way to the pixels' own range, the window of an image read
// without one, the default window too. A window above every value stays: a
// dark slice of a series (a mosaic's empty tile) keeps the series' window.
void UseOwnRangeForBlindWindow(nImage &image) {
  if (image.isColour || !image.pixels || image.pixelCount <= 0)
    return;
  const int16_t *first = image.pixels.get(), *last = first + image.pixelCount;
  const int16_t wMin = image.windowMin, wMax = image.windowMax;
  const bool blind = image.windowWidth <= 0 || wMax <= wMin ||
                     (std::all_of(first, last, [wMin, wMax](int16_t v) { return v <= wMin || v >= wMax; }) &&
                      std::any_of(first, last, [wMax](int16_t v) { return v >= wMax; }));
  if (!blind)
    return;
  const auto [lo, hi] = std::minmax_element(first, last);
  if (*hi <= *lo && image.windowWidth > 0 && wMax > wMin)
    return; // a uniform picture: any window shows it whole
  image.imageMin = *lo;
  image.imageMax = *hi;
  image.windowMin = *lo;
  image.windowMax = *hi;
  image.recalculateWL();
  image.defaultWindowWidth = image.windowWidth;
  image.defaultWindowLevel = image.windowLevel;
  if (ImagePar *p = image.GetImageParameters()) {
    p->windowWidth = image.windowWidth;
    p->windowCenter = image.windowLevel;
  }
}

} // namespace

void WinDomain::addImage(nImage *source, OverlaySpecList *specs, std::string *description, bool update) {
  if (!source)
    return;
  ImageSeries &s = imageSeries;
  if (!s.activeImageArray)
    s.activeImageArray = std::make_unique<ImageList>();
  auto copy = std::make_unique<nImage>(nullptr, source->filePath);
  copy->copyImageValues(source, description, specs != nullptr);
  copy->copyImageParams(source, true);
  if (source->GetImageParameters())
    copy->CopyAttributes(source->GetImageParameters(), true);
  if (source->isColour)
    s.RGBimages = true;
  s.maxPixelValue = std::max(s.maxPixelValue, source->imageMax);
  s.minPixelValue = std::min(s.minPixelValue, source->imageMin);
  if (const ImagePar *p = copy->GetImageParameters(); p && p->seriesDescription)
    s.descriptor = *p->seriesDescription;
  if (specs) {
    // Copies first: the list given may be this domain's own.
    auto copied = std::make_unique<OverlaySpecList>();
    for (const OverlaySpec *spec : *specs)
      copied->push_back(CopySpec(*spec));
    if (overlaySpecs)
      for (OverlaySpec *spec : *overlaySpecs)
        delete spec;
    overlaySpecs = std::move(copied);
  }
  if (source->infoLines)
    copy->infoLines = std::make_unique<plat::TStringList>(*source->infoLines);
  // A map made with a window that shows nothing of it opens on its own range.
  UseOwnRangeForBlindWindow(*copy);

  const int n = s.imageCount;
  s.imageCount = n + 1;
  currentIndex = n;
  copy->imageNo = n + 1;
  currentImage = copy.get();
  s.activeImageArray->Add(copy.release());
  setImageCaption();
  bitmap->SetSize(source->width, source->height);
  imageRect = {0, 0, source->width, source->height};
  scrollBarMax = scrollBarPosition = static_cast<unsigned>(n);
  notifyAspect(aspScrollBar);
  if (update)
    notifyUpdateBitmap();
  loadedImageCount = s.imageCount;
  if (update)
    notifyUpdateColorBar();
}
