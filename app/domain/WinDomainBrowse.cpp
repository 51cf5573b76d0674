// Browsing the series, the dimension combo, zoom, the window level drag and
// the drawing modes that exclude each other.

#include "app/domain/WinDomain.h"

#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "regionkit/RoiChartWindowLinks.h"
#include "regionkit/TPolyRoi.h"
#include "utilities/MessageSink.h"

#include <algorithm>
#include <string>

namespace {

const char *const kNoSuchSeries = "The selected domain does not contain series %s";

// A missing list counts as empty, so the range checks built on this also guard against a null
// activeImageArray.
int ActiveCount(const ImageSeries &s) { return s.activeImageArray ? s.activeImageArray->Count() : 0; }

} // namespace

// ---- Current image and scrolling

void WinDomain::setCurrentImage(int index) {
  // An index outside the active list is ignored and nothing changes. With an empty or missing list
  // every index fails here, which makes the getItem call below valid.
  if (index < 0 || index >= ActiveCount(imageSeries))
    return;
  currentImage = imageSeries.activeImageArray->getItem(index);
  setImageCaption();
  // The zoom rectangle is in pixels of the previous image, so it is dropped when matrix sizes
  // differ. No repaint is requested because notifyUpdateBitmap follows below.
  if (getZoomOn() && imageSeries.matrixDiffers)
    setZoom(false, false);
  currentIndex = index;
  imageRect = {0, 0, currentImage->width, currentImage->height};
  // The flag is up just for the duration of the notification, so code that depends on it has to
  // run inside notifyUpdateBitmap.
  compositeStale = true;
  notifyUpdateBitmap();
  compositeStale = false;
  scrollBarPosition = static_cast<unsigned>(index);
  notifyAspect(aspScrollBar);
  if (TPolyRoi *roi = getPolyRoi())
    roi->SetActiveRoi(currentImage);
  setStatusTextImageNo();
}

bool WinDomain::roiCurvesShown() {
  const RoiChartWindowLinks &links = roiChartWindowLinks();
  // An installed isOpen link decides alone; baseWin is asked when there is no link.
  return links.isOpen ? links.isOpen(this, rcCurves) : baseWin && baseWin->getRoiCurvesWin();
}

void WinDomain::setCurrentImage(nImage *image) {
  if (image && imageSeries.activeImageArray) {
    const int index = imageSeries.activeImageArray->IndexOf(image);
    if (index >= 0)
      setCurrentImage(index);
  }
}

void WinDomain::setCurrentImage(int a, int b) {
  const ImageSeries &s = imageSeries;
  int d;
  // The position in a two-dimensional series is b + a * d, where d is the size of the faster
  // running dimension. With seqEchoes set and teCount 4, a = 2 and b = 1 give index 9. Without two
  // sorted arrays there is no such layout and the call does nothing.
  if (s.teSortImageArray && s.sliceSortImageArray)
    d = s.seqEchoes ? s.teCount : s.sliceCount;
  else if (s.sliceSortImageArray && s.dynScanSortImageArray)
    d = s.seqSlices ? s.sliceCount : s.dynScanCount;
  else if (s.teSortImageArray && s.dynScanSortImageArray)
    d = s.seqEchoes ? s.teCount : s.dynScanCount;
  else
    return;
  setCurrentImage(b + a * d);
}

void WinDomain::doScroll(int index) { setCurrentImage(index); }

void WinDomain::scrollAndUpdate(int index, bool final) {
  // The flag is set before the empty check, so a final call ends the scrolling state even when
  // there are no images.
  isScrolling = !final;
  const int count = ActiveCount(imageSeries);
  if (count == 0)
    return;
  // std::clamp needs a lower bound no greater than the upper one, which the count check above
  // ensures. Relative moves rely on this clamp: from index 8 of 10, a delta of 5 stops at 9.
  index = std::clamp(index, 0, count - 1);
  if (index != currentIndex)
    doScroll(index);
  // The sorted arrays and image tools are brought up to date once, at the end of a drag; the steps
  // in between send just aspScrolling.
  if (final) {
    updateScrollBar();
    notifyAspect(aspImageTools);
    notifyAspect(aspScrolled);
  } else {
    notifyAspect(aspScrolling);
  }
}

void WinDomain::scrollImage(int delta) { scrollAndUpdate(currentIndex + delta, true); }

void WinDomain::gotoFirstImage() { scrollAndUpdate(0, true); }

void WinDomain::updateScrollBar() {
  if (multiDim)
    updateSortedArray();
}

void WinDomain::updateSortedArray() { imageSeries.updateSortedArray(currentImage); }

void WinDomain::setStatusTextImageNo() {
  if (!currentImage)
    return;
  std::string text;
  if (multiDim) {
    if (imageSeries.sliceSortImageArray)
      text += "Slice: " + std::to_string(currentImage->sliceNo) + "  ";
    if (imageSeries.dynScanSortImageArray)
      text += "Dynamic scan: " + std::to_string(currentImage->dynamicNo) + "        ";
    if (imageSeries.teSortImageArray)
      text += "Echo: " + std::to_string(currentImage->echoNo);
  } else {
    text = "Image: " + std::to_string(currentImage->imageNo);
  }
  setStatusText(text);
}

void WinDomain::deleteCurrentImage() {
  ImageList *active = imageSeries.activeImageArray.get();
  // Deletion applies to series without several dimensions, where the active list alone gives the
  // order. Otherwise just the refresh at the end runs.
  if (!multiDim && currentImage && active && currentIndex >= 0 && currentIndex < active->Count()) {
    const int oldCount = active->Count();
    // The pointer is taken before the list entry goes, since it is still needed to clear the other
    // lists and to free the image.
    nImage *gone = active->getItem(currentIndex);
    active->Delete(currentIndex);
    // No list may keep the freed image, nor the buffer its region records.
    for (ImageList *list : {imageSeries.allImageArray.get(), imageSeries.teSortImageArray.get(),
                            imageSeries.sliceSortImageArray.get(), imageSeries.dynScanSortImageArray.get()})
      if (list)
        for (int i = list->IndexOf(gone); i >= 0; i = list->IndexOf(gone))
          list->Delete(i);
    dropFromRoiBuffer(gone);
    currentImage = nullptr;
    delete gone;
    // With 5 images and index 2 deleted, the count becomes 4, the index 1 and the scroll maximum
    // 3. Deleting index 0 keeps index 0, which then holds the following image.
    imageSeries.imageCount = loadedImageCount = oldCount - 1;

    const int index = std::max(currentIndex - 1, 0);
    // The value is held at 0 before the cast, because -1 would turn into a huge unsigned maximum
    // when the last image goes.
    scrollBarMax = static_cast<unsigned>(std::max(oldCount - 2, 0));
    scrollBarPosition = static_cast<unsigned>(index);
    currentIndex = index;
    notifyAspect(aspScrollBar);
    // Deleting the last image leaves none current.
    currentImage = index < active->Count() ? active->getItem(index) : nullptr;
    if (currentImage) {
      setStatusTextImageNo();
      setImageCaption();
      if (TPolyRoi *roi = getPolyRoi())
        roi->SetActiveRoi(currentImage);
      // The curves follow with the current image alone.
      if (roiCurvesShown()) {
        // The scope is borrowed for one update and put back, so the user's setting survives the
        // deletion.
        const RoiUpdateScope kept = roiUpdateScope;
        roiUpdateScope = ruCurrentImage;
        updateRoiCurve();
        roiUpdateScope = kept;
      }
    }
  }
  notifyUpdateBitmap();
  notifyAspect(aspImageTools);
  extractDicomImageGeometry();
}

// ---- Dimension combo

void WinDomain::selectItem(unsigned item) {
  // This switches the active array but leaves the current image, index and scroll bar alone;
  // scrollComboChange also moves those.
  setSelectedItem(item);
  imageSeries.setupActiveArray(getSelectedItemText());
}

void WinDomain::selectItemText(std::string text) {
  if (text == SERIES_ALL)
    selectItem(0);
  else if (text == dim1Text)
    selectItem(1);
  else if (text == dim2Text)
    selectItem(2);
  else
    throw plat::Exception(plat::Format(kNoSuchSeries, text.c_str()));
}

void WinDomain::scrollComboChange(unsigned item) {
  // The position in the list being left is stored first, while selectedItem and currentIndex still
  // describe it. Items 0 to 2 have a remembered position.
  if (selectedItem < 3)
    scrollPositions[selectedItem] = currentIndex;
  setSelectedItem(item);
  imageSeries.setupActiveArray(getSelectedItemText());
  // The count has to be read after setupActiveArray, as it belongs to the new list.
  const int count = ActiveCount(imageSeries);
  // A remembered position is used if the new list still reaches that far: position 3 of 5 images
  // is restored, position 7 falls back to 0.
  const int index = item < 3 && scrollPositions[item] < count ? scrollPositions[item] : 0;
  currentImage = index < count ? imageSeries.activeImageArray->getItem(index) : nullptr;
  currentIndex = index;
  imageSeries.imageCount = count;
  scrollBarMax = static_cast<unsigned>(std::max(count - 1, 0));
  scrollBarPosition = static_cast<unsigned>(index);
  notifyAspect(aspScrollBar);
  notifyUpdateBitmap();
  setStatusTextImageNo();
  if (TPolyRoi *roi = getPolyRoi()) {
    // The region gets the new list before its active image, so that the image belongs to the list
    // it works on.
    roi->SetActiveImageList(imageSeries.activeImageArray.get());
    roi->SetActiveRoi(currentImage);
    roi->UpdateRoi(ruAllImages, false, false);
    if (roiCurvesShown())
      showRoiCurve(false);
  }
}

void WinDomain::scrollComboChange(std::string itemText) {
  // Same mapping as selectItemText; an unknown text throws before any position is stored or
  // selection changed.
  if (itemText == SERIES_ALL)
    scrollComboChange(0u);
  else if (itemText == dim1Text)
    scrollComboChange(1u);
  else if (itemText == dim2Text)
    scrollComboChange(2u);
  else
    throw plat::Exception(plat::Format(kNoSuchSeries, itemText.c_str()));
}

// ---- Zoom

TRect *WinDomain::getZoomRect() { return zoomRect.get(); }
// Zoom has no flag of its own: it is on exactly while zoomRect exists.
bool WinDomain::getZoomOn() { return zoomRect != nullptr; }
int WinDomain::getDisplayedImageSize() { return displayedImageSize; }

void WinDomain::setZoom(bool on, bool repaint) {
  if (on == getZoomOn())
    return;
  // Region drawing ends on both switches, on and off.
  setRoi(false);
  if (on) {
    // Zoom starts with the whole image visible; later drags shrink or move this rectangle.
    zoomRect = std::make_unique<TRect>(imageRect);
    setMeasureDistance(false);
    setLineProfile(false);
    setDistancePoints(false);
    switchPixelEditorOff();
  } else {
    // Pan and smoothing end together with zoom. The false for notifyTools keeps setSmooth from
    // sending aspImageTools.
    setPan(false);
    setSmooth(false, false);
    zoomRect.reset();
    if (repaint)
      notifyUpdateBitmap();
  }
  notify(makeAspectSet(aspDrawMode) | makeAspectSet(aspZoomed));
}

void WinDomain::notifyZoom(bool final) { notifyAspect(final ? aspZoomed : aspZoomChanging); }
void WinDomain::notifyZoomed() { notifyAspect(aspZoomed); }

void WinDomain::setZoomRect(int left, int top, int width, int height, bool final) {
  if (!zoomRect)
    return;
  *zoomRect = {left, top, left + width, top + height};
  notifyZoom(final);
}

void WinDomain::setZoomRect(TRect *rect, bool final) {
  if (!zoomRect || !rect)
    return;
  *zoomRect = *rect;
  notifyZoom(final);
}

void WinDomain::adjustZoomRect(int dLeft, int dTop, int dRight, int dBottom, bool final) {
  if (!zoomRect)
    return;
  zoomRect->left += dLeft;
  zoomRect->top += dTop;
  zoomRect->right += dRight;
  zoomRect->bottom += dBottom;
  notifyZoom(final);
}

// A positive d moves all four edges inwards and so zooms in: 0 to 256 with d = 10 becomes 10 to
// 246.
void WinDomain::adjustZoomRect(int d, bool final) { adjustZoomRect(d, d, -d, -d, final); }

// Equal offsets on opposite edges move the rectangle and keep its size.
void WinDomain::adjustZoomRect(int dx, int dy, bool final) { adjustZoomRect(dx, dy, dx, dy, final); }

void WinDomain::handleZoomPanDrag(int dx, int dy) {
  // The offsets are negated so that the picture follows the pointer: dragging right shows what
  // lies further left.
  if (panOn) {
    adjustZoomRect(-dx, -dy, false);
    return;
  }
  if (!zoomRect)
    return;
  // Dragging down zooms in; the rectangle never gets narrower than 4 pixels.
  const int d = mouseMovePt.Y - mouseOrigin.Y;
  // Each side moves by d, so the width shrinks by 2 * d. From width 20, d = 8 leaves 4 and is
  // accepted, while d = 9 would leave 2 and is skipped.
  if ((zoomRect->right - zoomRect->left) - 2 * d > 3)
    adjustZoomRect(d, d, -d, -d, false);
}

// ---- Window level and width

void WinDomain::prepareIntensityChange(int x, int y) {
  if (!currentImage)
    return;
  const float S = static_cast<float>(displayedImageSize);
  const int W0 = currentImage->defaultWindowWidth, C0 = currentImage->defaultWindowLevel;
  // Dragging across the full displayed size changes the width by one default width. The level uses
  // the same step unless the default level is at least the default width; 100 at level 1000 on 500
  // pixels then gives 6 per pixel.
  widthStep = static_cast<float>(W0) / S;
  levelStep = W0 > C0 ? static_cast<float>(W0) / S : 3.0f * static_cast<float>(C0) / S;
  intensityDragActive = true;
  mouseOrigin = mouseCurrentPt = plat::TPoint(x, y);
}

void WinDomain::changeIntensity(int x, int y) {
  if (!currentImage)
    return;
  const int W = currentImage->windowWidth, C = currentImage->windowLevel;
  const int h = W / 2;
  int c = C + static_cast<int>((y - mouseCurrentPt.Y) * levelStep);
  // The level is limited first, using the old width, so that both window ends fit into int16_t.
  // With width 1000, a level of 32500 would reach 33000 and is pulled back to 32266.
  if (c + h > 32766)
    c = 32766 - h;
  if (c - h < -32767)
    c = h - 32767;
  currentImage->windowLevel = c;
  int w = W + static_cast<int>((x - mouseCurrentPt.X) * widthStep);
  // The width is then limited against the new level: at level 32000 a width of 2000 becomes 1532,
  // whose upper end is 32766.
  if (w / 2 + c >= 32767)
    w = 2 * (32766 - c);
  if (c - w / 2 <= -32768)
    w = 2 * c + 65534;
  if (w <= 0)
    w = 1;
  currentImage->windowWidth = w;
  currentImage->windowMax = static_cast<int16_t>(c + static_cast<int>(w * 0.5));
  currentImage->windowMin = static_cast<int16_t>(c - static_cast<int>(w * 0.5));
  compositeStale = true;
  notifyUpdateBitmap();
  compositeStale = false;
  notifyAspect(aspIntensity);
  // Movement is measured from the previous call, so the reference point advances each time.
  mouseCurrentPt = plat::TPoint(x, y);
  // This comes last because it copies the finished settings of the current image to the rest of
  // the active list.
  rescaleAll();
}

void WinDomain::rescaleImage(bool recalculate) {
  if (recalculate && currentImage)
    currentImage->recalculateWL();
  notifyUpdateBitmap();
  notifyAspect(aspIntensity);
}

void WinDomain::rescaleAll() {
  if (currentImage && imageSeries.activeImageArray)
    for (int i = 0; i < imageSeries.activeImageArray->Count(); ++i) {
      nImage *im = imageSeries.activeImageArray->getItem(i);
      if (im != currentImage)
        im->copyWLSettings(currentImage);
    }
  notifyUpdateBitmap();
  // The interpolated picture depends on the window settings, so it is requested again after they
  // change.
  if (smoothOn)
    notifyInterpolateImage();
  notifyAspect(aspIntensity);
}

// ---- Drawing modes

void WinDomain::switchPixelEditorOff() {
  if (!pixelEditorOn)
    return;
  // The flag falls before the window is told, so a nested call from the close command returns at
  // once.
  pixelEditorOn = false;
  if (baseWin)
    baseWin->performGuiCommand(PixelEditorClose);
  notifyAspect(aspDrawMode);
}

void WinDomain::setPan(bool on) {
  if (on == panOn)
    return;
  panOn = on;
  notifyAspect(aspDrawMode);
}

bool WinDomain::getPanOn() { return panOn; }

void WinDomain::setSmooth(bool on, bool notifyTools) {
  if (on == smoothOn)
    return;
  smoothOn = on;
  notifyAspect(aspSmooth);
  if (on) {
    notifyInterpolateImage();
  } else {
    // The smoothed bitmap is released before the repaint is requested, so the repaint cannot pick
    // it up.
    smoothBitmap.reset();
    if (notifyTools)
      notifyAspect(aspImageTools);
    notifyUpdateBitmap();
  }
}

bool WinDomain::getSmoothOn() { return smoothOn; }

void WinDomain::setLineProfile(bool on) {
  if (on == lineProfileOn)
    return;
  // The flag is set before the other modes are switched off. Their off branches turn no mode on,
  // so the mutual calls between the setters come to an end.
  lineProfileOn = on;
  if (on) {
    setMeasureDistance(false);
    setRoi(false);
    switchPixelEditorOff();
  } else {
    setDistancePoints(false);
  }
  notifyAspect(aspDrawMode);
}

bool WinDomain::getLineProfileOn() { return lineProfileOn; }
TLineProfile *WinDomain::getLineProfile() { return lineProfile; }

void WinDomain::setMeasureDistance(bool on) {
  if (on == distanceOn)
    return;
  distanceOn = on;
  if (on) {
    setLineProfile(false);
    setRoi(false);
    switchPixelEditorOff();
  } else {
    setDistancePoints(false);
  }
  notifyAspect(aspDrawMode);
}

bool WinDomain::getDistanceOn() { return distanceOn; }

void WinDomain::setPixelEditorMode(bool on) {
  if (on == pixelEditorOn)
    return;
  // Refusal leaves the flag and the other modes as they were and sends no aspDrawMode. Switching
  // off is never refused.
  if (on && overlaySpecs && overlaySpecs->size() > 1) {
    showGeneralMessage(itError, dtOK, "Velmorane", "Only one overlay allowed for this operation");
    return;
  }
  pixelEditorOn = on;
  if (on) {
    // The competing modes are ended before the editor window opens.
    setMeasureDistance(false);
    setLineProfile(false);
    setRoi(false);
    if (baseWin)
      baseWin->performGuiCommand(PixelEditorOpen);
  } else if (baseWin) {
    baseWin->performGuiCommand(PixelEditorClose);
  }
  notifyAspect(aspDrawMode);
}
