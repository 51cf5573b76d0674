// Putting images into the domain's series: a copy of each image added.

#include "app/domain/WinDomain.h"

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
