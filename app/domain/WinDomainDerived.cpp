// Derived domains and duplicates, the geometry operations the domain forwards
// to its series, and the small display operations with the queries and setters
// of the display state.

#include "app/domain/WinDomain.h"

#include "app/domain/ImageGeometryOps.h"
#include "parameters/GeneralSettings.h"

#include <algorithm>

// ---- Derived domains

WinDomainInterface *WinDomain::newDerivedDomainIF(bool notifyOwnerOnClose, bool withWindow, bool sameSize,
                                                  QWidget *placeNextTo) {
  // Derived domains form a flat family: one derived from a derived domain takes that domain's
  // parent, not the domain itself. If B was derived from A and C is now derived from B, C's parent
  // is A.
  WinDomain *root = isDerived ? parentDomain : this;
  if (withWindow) {
    if (!baseWin)
      return nullptr;
    // The main window makes the new domain, so the derived flag and the parent must be set here
    // afterwards. A result that is null or not a WinDomain fails the cast and is handed back
    // unmarked.
    WinDomainInterface *made = baseWin->newDerivedDomainIF(notifyOwnerOnClose, true, sameSize, placeNextTo);
    if (auto *d = dynamic_cast<WinDomain *>(made)) {
      d->isDerived = true;
      d->parentDomain = root;
    }
    return made;
  }
  // The windowless domain starts with the geometry, anonymisation flag, reference domain and
  // series UID, and co-registration matrix of this one. No images are added here; that is left to
  // the caller, as duplicateDomain does.
  auto *d = new WinDomain();
  d->setImageGeometry(&imageSeries.geometry);
  d->anonymized = anonymized;
  d->refWinDomain = refWinDomain;
  d->refSeriesInsUID = refSeriesInsUID;
  d->setCoregTrfMatrix(coregTrfMatrix.get());
  d->isDerived = true;
  d->parentDomain = root;
  return d;
}

// Gives count derived domains with the same parent rule as newDerivedDomainIF. With windows, the
// main window makes the whole list and its members are marked afterwards; without a main window
// that request gives null. Windowless ones are made one by one, and a count of zero or less gives
// an empty list, not null.
std::unique_ptr<WinDomainIFList> WinDomain::newDerivedDomainIFList(int count, bool notifyOwnerOnClose,
                                                                   bool withWindow, bool sameSize) {
  if (withWindow) {
    if (!baseWin)
      return nullptr;
    WinDomain *root = isDerived ? parentDomain : this;
    std::unique_ptr<WinDomainIFList> list =
        baseWin->newDerivedDomainIFList(count, notifyOwnerOnClose, true, sameSize);
    if (list)
      for (WinDomainInterface *made : *list)
        if (auto *d = dynamic_cast<WinDomain *>(made)) {
          d->isDerived = true;
          d->parentDomain = root;
        }
    return list;
  }
  auto list = std::make_unique<WinDomainIFList>();
  for (int i = 0; i < count; ++i)
    list->push_back(newDerivedDomainIF(notifyOwnerOnClose, false, sameSize, nullptr));
  return list;
}

// The window's answer takes precedence; the domain's own flag counts only while it has no window.
bool WinDomain::isDerivedWin() { return baseWin ? baseWin->isDerivedWin() : isDerived; }

WinDomainInterface *WinDomain::getParentDomainIF() { return parentDomain; }

// Builds a windowless derived domain and fills it in a fixed order: geometry, images, counts, then
// scroll parameters. The static_cast holds because the windowless branch of newDerivedDomainIF
// creates a plain WinDomain and cannot return null.
WinDomain *WinDomain::duplicateDomain() {
  auto *d = static_cast<WinDomain *>(newDerivedDomainIF(false, false, true, nullptr));
  d->copyImageGeometry(this);
  std::string description;
  const ImagePar *p = currentImage ? currentImage->GetImageParameters() : nullptr;
  if (p && p->seriesDescription)
    description = *p->seriesDescription;
  // The description is passed as a local copy, and only if the current image has one; otherwise a
  // null pointer tells copyImages that none is given.
  d->copyImages(this, false, p && p->seriesDescription ? &description : nullptr, false, 0, 0);
  // The echo count is fixed at one, while the slice and dynamic scan counts are carried over from
  // this domain. They are set before setupScrollParameters, the same order splitMosaic uses.
  d->imageSeries.teCount = 1;
  d->imageSeries.sliceCount = imageSeries.sliceCount;
  d->imageSeries.dynScanCount = imageSeries.dynScanCount;
  // The file type is taken from the duplicate's own current image, so a duplicate that received no
  // images skips the scroll setup.
  const ImagePar *last = d->currentImage ? d->currentImage->GetImageParameters() : nullptr;
  if (last && last->fileType == FT_DICOM)
    d->imageSeries.setupScrollParameters(d);
  return d;
}

void WinDomain::duplicateImage() {
  if (!baseWin)
    return;
  // Null when the main window makes no domain. The overlay specs go along with the image, and
  // update is true so that the new window paints at once.
  if (WinDomainInterface *d = newDerivedDomainIF(false, true, true, nullptr))
    d->addImage(currentImage, overlaySpecs.get(), nullptr, true);
}

// ---- Geometry

bool WinDomain::extractDicomImageGeometry() {
  return ImageGeometryOps::extractDicomImageGeometry(imageSeries.geometry, this);
}

void WinDomain::updateImageGeometry(float **matrix, float **scale) {
  if (!matrix || !scale)
    return;
  // The slice-sorted list is preferred and the active list stands in while no sorted one exists.
  ImageList *images = imageSeries.sliceSortImageArray ? imageSeries.sliceSortImageArray.get()
                                                      : imageSeries.activeImageArray.get();
  ImageGeometryOps::setImageGeometry(imageSeries.geometry, matrix, scale, images, &imageSeries);
}

void WinDomain::setImageGeometry(ImageGeometry *geometry) {
  ImageGeometryOps::setImageGeometry(imageSeries.geometry, geometry);
}

void WinDomain::setModifiedDicomGeometry(WinDomainInterface *domain) {
  ImageGeometryOps::setModifiedDicomImageGeometry(imageSeries.geometry, domain);
}

void WinDomain::applyCoregTransformation() {
  ImageGeometryOps::applyCoregTransformation(imageSeries.geometry, this);
}

void WinDomain::applyInverseCoregTransformation() {
  ImageGeometryOps::applyInverseCoregTransformation(imageSeries.geometry, this);
}

void WinDomain::revertTransformation() { ImageGeometryOps::revertTransformation(imageSeries.geometry); }

void WinDomain::copyImageGeometry(WinDomainInterface *source) {
  if (source)
    setImageGeometry(source->getSeriesGeometry());
}

// ---- Display operations

void WinDomain::setWLPreset(int preset) {
  // Presets 0 to 3 come from the general settings, a negative number restores the image's default
  // window, and a number above 3 is ignored.
  if (preset > 3 || !currentImage)
    return;
  int c, w;
  if (preset >= 0) {
    const WinLWPreset &p = GeneralSettings::GetInstance()->winLW[preset];
    c = p.Level;
    w = p.Width;
  } else {
    c = currentImage->defaultWindowLevel;
    w = currentImage->defaultWindowWidth;
  }
  currentImage->windowLevel = c;
  currentImage->windowWidth = w;
  // The edges lie half a width either side of the level, with integer division. Level 40 and width
  // 400 give 240 and -160; width 401 gives the same edges, though windowWidth keeps 401.
  currentImage->windowMax = static_cast<int16_t>(c + w / 2);
  currentImage->windowMin = static_cast<int16_t>(c - w / 2);
  rescaleAll();
}

void WinDomain::imageResized() {
  // The flag is up only during the aspUpdateScreen notification, so just the observers that run
  // inside it see the composite as stale. Moving the reset before the call would hide the resize
  // from them.
  compositeStale = true;
  notifyAspect(aspUpdateScreen);
  compositeStale = false;
  if (smoothOn)
    notifyAspect(aspInterpolate);
  setRoi(false);
  if (baseWin)
    baseWin->performGuiCommand(SegmentDialogClose);
  // The bitmap is redrawn here only if segment pixels were present, since only then does dropping
  // them change the picture.
  if (segmentPixels) {
    segmentPixels = nullptr;
    segmentPixelsShown = false;
    notifyAspect(aspUpdateBitmap);
  }
  notifyAspect(aspOverlayPaletteLayout);
  notifyAspect(aspFormResized);
}

void WinDomain::ovlSetMinCutoff() {
  // The test for an empty list must come before the clamp below: with no planes, size() - 1 would
  // wrap to a huge unsigned value.
  if (!currentImage || !currentImage->overlays || currentImage->overlays->empty())
    return;
  OverlayList &planes = *currentImage->overlays;
  // The index can be written from outside through getCurrentOverlayIndexPtr, so it is limited to
  // the last plane: index 5 with two planes selects plane 1. Only that plane gets the cutoff.
  const size_t i = std::min<size_t>(currentOverlayIndex, planes.size() - 1);
  planes[i]->windowMin = GeneralSettings::GetInstance()->OvCutoff;
  cmOvlWinChange();
}

// ---- Display state

float WinDomain::getPixScale() const { return pixScale; }
int16_t WinDomain::getPixMax() const { return pixMax; }
int16_t WinDomain::getPixMin() const { return pixMin; }
int16_t WinDomain::getWinMax() const { return winMax; }
int16_t WinDomain::getWinMin() const { return winMin; }
// The window setters just store the value. They neither touch the current image's window nor
// notify observers, unlike setWLPreset, which ends in rescaleAll.
void WinDomain::setWinMin(short value) { winMin = value; }
void WinDomain::setWinMax(short value) { winMax = value; }
PaletteType WinDomain::getActivePaletteType() { return activePaletteType; }
void WinDomain::setActivePaletteType(PaletteType type) { activePaletteType = type; }

// The table has 256 entries. It is allocated once and then refilled in place, so a pointer from
// getColorPalette stays valid across calls. Given 200 entries, numbers 200 to 255 become zeroed
// ones; given 300, the last 44 are ignored.
void WinDomain::setColorPaletteEntries(const PaletteEntries &entries) {
  if (!colorPalette)
    colorPalette = std::make_unique<PaletteEntry[]>(256);
  std::fill(colorPalette.get(), colorPalette.get() + 256, PaletteEntry{});
  std::copy(entries.begin(), entries.begin() + std::min<size_t>(entries.size(), 256), colorPalette.get());
}

// Null while no table has been allocated. The domain keeps ownership of this and of the bitmaps
// and palettes handed out as raw pointers below, so callers must not delete them.
const PaletteEntry *WinDomain::getColorPalette() { return colorPalette.get(); }
const TGraphicsPalette *WinDomain::getDefaultPalette() { return defaultPalette.get(); }
bool WinDomain::getPaletteInverted() { return paletteInverted; }
plat::TPoint WinDomain::getMouseMovePt() { return mouseMovePt; }
plat::TPoint WinDomain::getMouseOrigin() { return mouseOrigin; }
plat::TPoint WinDomain::getMouseCurrentPt() { return mouseCurrentPt; }
void WinDomain::setShowOverlayRoiData(bool show) { showOverlayRoiData = show; }
bool WinDomain::getShowOverlayRoiData() { return showOverlayRoiData; }
TPaletteBitmap *WinDomain::getBitmap() { return bitmap.get(); }
TRGBBitmap *WinDomain::getImageBufferBitmap() { return imageBufferBitmap.get(); }
TRGBBitmap *WinDomain::getInterpolatedBufferBitmap() { return interpolatedBufferBitmap.get(); }
// This picture and the two palette pictures after it are fetched from the main window, so they are
// null for a windowless domain.
QImage *WinDomain::getImagePictureBitmap() { return baseWin ? baseWin->getImagePictureBitmap() : nullptr; }
QImage *WinDomain::getColorPaletteBitmap() { return baseWin ? baseWin->getColorPaletteBitmap() : nullptr; }
QImage *WinDomain::getOverlayPaletteBitmap() {
  return baseWin ? baseWin->getOverlayPaletteBitmap() : nullptr;
}
void WinDomain::setShowNoiseLevel(bool show) { showNoiseLevel = show; }
bool WinDomain::getShowNoiseLevel() { return showNoiseLevel; }
void WinDomain::setNoiseLevel(int level) { noiseLevel = level; }
int WinDomain::getNoiseLevel() { return noiseLevel; }
bool WinDomain::getIsScrolling() { return isScrolling; }
void WinDomain::setFileFilterIndex(int index) { fileFilterIndex = index; }
OverlaySpecList *WinDomain::getOverlaySpecList() { return overlaySpecs.get(); }
// Gives callers the address of the member itself: they change the index directly, with no range
// check and no notification.
uint8_t *WinDomain::getCurrentOverlayIndexPtr() { return &currentOverlayIndex; }
BaseWinInterface *WinDomain::getBaseWinIF() { return baseWin; }
QWidget *WinDomain::getComponent() { return baseWin ? baseWin->getComponent() : nullptr; }
bool WinDomain::ESC_pressed() { return baseWin && baseWin->ESC_pressed(); }
void WinDomain::saveStdImages(bool flag, std::string fileName) {
  saveImages(flag, std::move(fileName), nullptr);
}
// The first non-empty answer is kept, so a later change of current image does not alter it, while
// an empty one is looked up again on the next call. A windowless derived domain inherits the
// stored value as it stood when it was made.
std::string WinDomain::getRefSeriesInsUID() {
  // Read once from the current image's attributes: the series it was
  // co-registered to, else its own series.
  if (refSeriesInsUID.empty() && currentImage)
    if (const ImagePar *p = currentImage->GetImageParameters())
      refSeriesInsUID = p->coregRefSeriesUid.value_or("").empty() ? p->seriesInstanceUid.value_or("")
                                                                  : *p->coregRefSeriesUid;
  return refSeriesInsUID;
}
