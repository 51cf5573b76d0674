// The window domain's members, construction and destruction, its small state
// operations, the plain queries of its series and geometry, contained domains,
// cookies and the co-registration state.

#include "app/domain/WinDomain.h"

#include "app/domain/ImageGeometryOps.h"
#include "app/domain/WinDomainContainer.h"
#include "matrixkit/TMatrixD.h"
#include "parameters/GeneralSettings.h"
#include "parameters/RoiAttrib.h"
#include "pixstore/TAttWin.h"
#include "pixstore/TPaletteManager.h"
#include "platform/rtl/SysUtils.h"
#include "utilities/math/MathUtils.h"

#include <algorithm>
#include <cctype>

namespace {

// Sizes are compared first because this form of std::equal reads as many characters of `b` as `a`
// has. The casts matter too: tolower is undefined for a negative char.
bool SameText(const std::string &a, const std::string &b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The time tempResIdent selects; `ok` false when the image has none.
float ImageTime(const nImage *image, int ident, bool &ok) {
  // `ok` goes true before the text is converted, so a conversion error leaves here as an exception
  // with `ok` already set; CompareImageTime catches it.
  const ImagePar *p = image ? image->GetImageParameters() : nullptr;
  ok = false;
  if (!p)
    return 0;
  if (ident == 3) {
    ok = true;
    return p->triggerTime;
  }
  // Ident 0 takes the acquisition time, 1 and 2 the content time. Any other value also binds the
  // content time here, but the range test below rejects it.
  const OptText &t = ident == 0 ? p->acquisitionTime : p->contentTime;
  if (ident < 0 || ident > 2 || !t)
    return 0;
  ok = true;
  return static_cast<float>(plat::StrToFloat(*t));
}

} // namespace

// ---- Helpers of the model

OverlayGeometry::OverlayGeometry() = default;
OverlayGeometry::~OverlayGeometry() = default;

// Sort callback over untyped list entries, which must be nImage pointers. An image without
// parameters counts as instance 0, and comparing instead of subtracting cannot overflow.
int CompareInstanceNo_here(void *a, void *b) {
  const ImagePar *pa = static_cast<nImage *>(a)->GetImageParameters();
  const ImagePar *pb = static_cast<nImage *>(b)->GetImageParameters();
  const int ia = pa ? pa->instanceNumber : 0, ib = pb ? pb->instanceNumber : 0;
  return ia < ib ? -1 : ia > ib ? 1 : 0;
}

// Images compare as equal when either has no time of the selected kind. With 2.5 against 4.0 the
// result is -1, so earlier images come first.
int CompareImageTime(void *a, void *b) {
  const int ident = GeneralSettings::GetInstance()->tempResIdent;
  float ta = 0, tb = 0;
  bool okA = false, okB = false;
  try {
    ta = ImageTime(static_cast<nImage *>(a), ident, okA);
    tb = ImageTime(static_cast<nImage *>(b), ident, okB);
  } catch (const plat::EConvertError &) {
    // A text that is not a number: the second time counts as 0, the first
    // keeps what was read.
    tb = 0;
    // Both count as having a time, so the comparison below still runs: a first time of 5 against
    // an unreadable second gives 1, an unreadable first gives 0 against 0.
    okA = okB = true;
  }
  if (!okA || !okB)
    return 0;
  return ta < tb ? -1 : ta > tb ? 1 : 0;
}

// The list is a function-local static, so it is built on first use and is ready even for a domain
// constructed during static initialization. The constructor adds to it and the destructor removes.
std::vector<WinDomain *> &WinDomain::liveDomains() {
  static std::vector<WinDomain *> domains;
  return domains;
}

// Parent and reference links are plain pointers with no back link, so the only way to clear those
// aimed at a dying domain is to walk all live ones.
void WinDomain::forgetDomain(WinDomain *gone) {
  for (WinDomain *d : liveDomains()) {
    if (d->parentDomain == gone)
      d->parentDomain = nullptr;
    if (d->refWinDomain == gone)
      d->refWinDomain = nullptr;
  }
}

// ---- Construction and destruction

WinDomain::WinDomain() {
  liveDomains().push_back(this);
  Build();
}

// The delegated constructor runs first and Build sets baseWin to null, so the window can only be
// stored afterwards. Build therefore always sees a domain without a window.
WinDomain::WinDomain(BaseWinInterface *win) : WinDomain() { baseWin = win; }

void WinDomain::Build() {
  baseWin = nullptr;
  isDerived = modifiedPixels = false;
  parentDomain = nullptr;
  containedDomains.reset();
  // A null entry stands for "no container" and keeps the list from being empty. Readers look at
  // the front entry, and real containers are inserted before this one.
  containerDomains.insert(containerDomains.begin(), nullptr);
  // Roles are bits: bit 0 is the one isUnderlayDomain tests, bit 1 the one isOverlayDomain tests.
  // A new domain starts with bit 0 set and may carry both.
  domainRoles |= 1;

  statusText.clear();
  windowLinked = false;
  scrollBarMax = scrollBarPosition = 0;
  roiAllowed = true;
  progressBarVisible = false;
  progressBarMin = progressBarMax = progressBarValue = 0;
  progressBarStep = 1;
  multiDim = false;
  scrollComboEnabled = true;
  dim1Text.clear();
  dim2Text.clear();
  selectedItem = 0;
  distancePointsOn = overlayPaletteVisible = showOverlayRoiData = false;

  // Only the starting value comes from the shared region attributes; from here on the domain keeps
  // its own type, changed through setActiveRoiType.
  activeRoiType = RoiAttrib::GetInstance()->roiType;
  // These three starting values describe the same 256 pixel square and have to agree with each
  // other.
  imageSize = Size256;
  displayedImageSize = 256;
  pictureRect = {0, 0, 256, 256};
  compositeStale = intensityDragActive = mouseDown = notifyOwnerOnClose = segmentPixelsShown = isScrolling =
      false;
  panOn = smoothOn = distanceOn = lineProfileOn = pixelEditorOn = paletteInverted = false;
  roiDisplayWinShown = showHistogram = false;
  pixScale = 1.0f;
  currentOverlayIndex = 0;
  pixMax = pixMin = winMax = winMin = 0;
  zoomRect.reset();
  lineProfile = nullptr;
  colorPalette.reset();
  roiBuffer.reset();
  segmentRoiStruct = nullptr;
  overlaySpecs.reset();
  smoothBitmap.reset();
  imageBufferBitmap.reset();
  interpolatedBufferBitmap.reset();
  overlayColorBarBitmap.reset();

  bitmap = std::make_unique<TPaletteBitmap>();
  setActivePaletteType(ptGreyscale);
  // The palette manager receives the domain half built: the members assigned further down, such as
  // the image buffers and the cookie list, are not set up yet.
  TPaletteManager::GetInstance()->UpdatePalette(this);

  imageBufferBitmap = std::make_unique<TRGBBitmap>();
  imageBufferBitmap->brushColour = 0;
  imageBufferBitmap->solidBrush = true;
  interpolatedBufferBitmap = std::make_unique<TRGBBitmap>();
  interpolatedBufferBitmap->transparent = true;

  roiMaskInside = roiMaskAll = createBinaryRoiMask = false;
  roiMaskValue = 0;
  isMultiFrame = anonymized = false;
  roiCurveImages = nullptr;
  segmentPixels = nullptr;
  fileFilterIndex = GeneralSettings::GetInstance()->DefaultFileSaveIndex;
  overlayGeometry.reset();
  roiUpdateScope = ruAllImages;
  showNoiseLevel = false;
  noiseLevel = 0;

  // The list exists from here until the destructor resets it; cookieIndex checks for null so that
  // lookups outside that span find nothing.
  cookies = std::make_unique<std::vector<std::pair<std::string, void *>>>();
  ImageGeometryOps::setAnalyzeDefault(imageSeries.geometry);
  currentImage = nullptr;
  refSeriesInsUID.clear();
  refWinDomain = nullptr;
  isProcessed = isRealigned = false;
  coregTrfMatrix.reset();
  scrollPositions[0] = scrollPositions[1] = scrollPositions[2] = 0;
}

WinDomain::~WinDomain() {
  // Observers drop their references while everything still exists.
  notifyAspect(aspClosing);
  // There may be no registry at this point, and then there is no entry to remove.
  if (WinDomainContainer *registry = WinDomainContainer::peekInstance())
    registry->RemoveDomain(this);
  clearContainedDomains();
  containedDomains.reset();
  // The loop runs over a copy because removeContainerDomain erases from containerDomains and would
  // invalidate the iteration. The null placeholder is skipped by the test on `c`.
  for (WinDomain *c : std::vector<WinDomain *>(containerDomains))
    if (c && c->containedDomains) {
      auto &list = *c->containedDomains;
      // Takes this domain out of the container's list, so the container does not later unlink or
      // delete an object that is already gone.
      list.erase(std::remove(list.begin(), list.end(), this), list.end());
      removeContainerDomain(c);
    }
  containerDomains.clear();
  ImageGeometryOps::freeMatrices(imageSeries.geometry);
  segmentPixels = nullptr;
  currentImage = nullptr;
  overlayGeometry.reset();
  colorPalette.reset();
  roiBuffer.reset();
  smoothBitmap.reset();
  imageBufferBitmap.reset();
  interpolatedBufferBitmap.reset();
  overlayColorBarBitmap.reset();
  bitmap.reset();
  zoomRect.reset();
  // The list holds plain pointers that the domain owns, so each record is deleted before the list
  // itself goes.
  if (overlaySpecs)
    for (OverlaySpec *spec : *overlaySpecs)
      delete spec;
  overlaySpecs.reset();
  // The co-registration module's parameters are the one cookie the domain frees.
  delete static_cast<TMatrixD *>(getCookie(COREG_COOKIE));
  // The cookie lookup above needs this list, so the matrix has to be fetched and deleted before
  // the reset; afterwards getCookie finds nothing.
  cookies.reset();
  coregTrfMatrix.reset();
  // The domain leaves the live list first, so forgetDomain only visits the domains that remain.
  auto &live = liveDomains();
  live.erase(std::remove(live.begin(), live.end(), this), live.end());
  forgetDomain(this);
}

// Only for domains created with new. The pointer is dead after the call; the destructor has by
// then unlinked the domain from its containers and from the registry.
void WinDomain::Delete() { delete this; }

Observable *WinDomain::getObservable() { return this; }

// ---- State operations

void WinDomain::notifyClosing() { notifyAspect(aspClosing); }

// The value is stored before the aspect is sent, so an observer that reads it back gets the new
// state. The setters below keep this order.
void WinDomain::markWindowLinked(bool linked) {
  windowLinked = linked;
  notifyAspect(aspWindowLinked);
}

void WinDomain::setStatusText(std::string text) {
  statusText = std::move(text);
  notifyAspect(aspStatusText);
}

// Range and position change under one notification, so observers are not told of a new range while
// the old position is still in place, as two separate calls would do.
void WinDomain::setScrollBar(unsigned max, unsigned position) {
  scrollBarMax = max;
  scrollBarPosition = position;
  notifyAspect(aspScrollBar);
}

void WinDomain::setScrollBarMax(unsigned max) {
  scrollBarMax = max;
  notifyAspect(aspScrollBar);
}

void WinDomain::setScrollBarPosition(unsigned position) {
  scrollBarPosition = position;
  notifyAspect(aspScrollBar);
}

unsigned WinDomain::getScrollBarPosition() { return scrollBarPosition; }

// The selection goes back to 0 because items 1 and 2 name the two dimension texts, which are
// cleared here.
void WinDomain::setSingleDim() {
  multiDim = false;
  dim1Text.clear();
  dim2Text.clear();
  selectedItem = 0;
  notifyAspect(aspSeriesDim);
}

// A new pair of dimensions starts with item 0, the whole series, whatever was selected before.
void WinDomain::setMultiDim(std::string dim1, std::string dim2) {
  multiDim = true;
  dim1Text = std::move(dim1);
  dim2Text = std::move(dim2);
  selectedItem = 0;
  notifyAspect(aspSeriesDim);
}

void WinDomain::notifyUpdateSeriesDim() { notifyAspect(aspSeriesDim); }

// An unchanged value sends nothing. The switch also affects canMPR, which looks at the selected
// item only while the combo is enabled.
void WinDomain::setScrollComboEnabled(bool enabled) {
  if (enabled == scrollComboEnabled)
    return;
  scrollComboEnabled = enabled;
  notifyAspect(aspSeriesDim);
}

bool WinDomain::getScrollComboEnabled() { return scrollComboEnabled; }
bool WinDomain::isMultiDim() { return multiDim; }

void WinDomain::setSelectedItem(unsigned item) {
  selectedItem = item;
  notifyAspect(aspSelectedItem);
}

unsigned WinDomain::getSelectedItem() { return selectedItem; }

std::string WinDomain::getSelectedItemText() {
  if (!multiDim)
    return {};
  // Item 1 is the first dimension and 2 the second; 0 and any other number read as the whole
  // series.
  return selectedItem == 1 ? dim1Text : selectedItem == 2 ? dim2Text : SERIES_ALL;
}

void WinDomain::setProgressBarVisible(bool visible) {
  if (visible == progressBarVisible)
    return;
  progressBarVisible = visible;
  notifyAspect(aspProgress);
}

// Setting up the bar also shows it, so no call to setProgressBarVisible is needed before the first
// step.
void WinDomain::setProgressBar(unsigned max, unsigned value, unsigned step) {
  progressBarMin = 0;
  progressBarMax = max;
  progressBarValue = value;
  progressBarStep = step;
  progressBarVisible = true;
  notifyAspect(aspProgress);
}

void WinDomain::setProgressBar(unsigned max, unsigned value) {
  setProgressBar(max, value, 1);
  notifyAspect(aspProgress);
}

void WinDomain::stepProgress(unsigned n) {
  // The value stops at the maximum: 95 of 100 advanced by 10 gives 100. After Build the maximum is
  // 0, so steps have no effect until setProgressBar gives a range.
  progressBarValue = std::min(progressBarMax, progressBarValue + n);
  progressBarVisible = true;
  notifyAspect(aspProgress);
}

void WinDomain::stepProgress() {
  stepProgress(progressBarStep);
  notifyAspect(aspProgress);
}

void WinDomain::setDistancePoints(bool shown) {
  if (shown == distancePointsOn)
    return;
  distancePointsOn = shown;
  notifyAspect(aspDistancePoints);
}

// With `force` the palette is shown whatever `visible` says, and the layout aspect goes out even
// if it was already shown. Without it only a change is announced, under a different aspect.
void WinDomain::setOverlayPaletteVisible(bool visible, bool force) {
  if (force) {
    overlayPaletteVisible = true;
    notifyAspect(aspOverlayPaletteLayout);
  } else if (visible != overlayPaletteVisible) {
    overlayPaletteVisible = visible;
    notifyAspect(aspOverlayPalette);
  }
}

bool WinDomain::getOverlayPaletteVisible() { return overlayPaletteVisible; }

void WinDomain::notifyFormResized() { notifyAspect(aspFormResized); }
void WinDomain::notifyUpdateBitmap() { notifyAspect(aspUpdateBitmap); }
void WinDomain::notifyUpdateScreen() { notifyAspect(aspUpdateScreen); }
void WinDomain::notifyInterpolateImage() { notifyAspect(aspInterpolate); }
void WinDomain::notifyUpdateImageTools() { notifyAspect(aspImageTools); }
void WinDomain::notifyUpdateColorBar() { notifyAspect(aspColorBar); }

void WinDomain::setCaption(std::string text) {
  caption = std::move(text);
  notifyAspect(aspCaption);
}

std::string WinDomain::getCaption() { return caption; }

// The series description is used when the settings ask for it or the window is derived; otherwise
// the file name without its folder. A description "Brain" with patient name "Test" gives "Brain -
// Test". With no current image the caption is empty.
void WinDomain::setImageCaption() {
  caption.clear();
  const ImagePar *p = currentImage ? currentImage->GetImageParameters() : nullptr;
  // The description only has to be present, not filled: an empty one is still preferred to the
  // file name.
  if (p && p->seriesDescription && (GeneralSettings::GetInstance()->UseSerDescrCaption || isDerivedWin())) {
    caption = *p->seriesDescription;
    if (p->patientName && !p->patientName->empty())
      caption += " - " + *p->patientName;
  } else if (currentImage) {
    caption = plat::ExtractFileName(currentImage->fileName);
  }
  notifyAspect(aspCaption);
}

void WinDomain::setTopCaption(std::string text) {
  topCaption = std::move(text);
  notifyAspect(aspTopCaption);
}

void WinDomain::setColorBarLabelVisible(bool visible) {
  if (visible == colorBarLabelVisible)
    return;
  colorBarLabelVisible = visible;
  notifyAspect(aspColorBarLabel);
}

void WinDomain::setImageSize(DisplaySize size) {
  if (size == imageSize)
    return;
  imageSize = size;
  notifyAspect(aspImageSize);
}

// The words must match exactly, in upper case; any other text leaves the size as it is and sends
// no notification.
void WinDomain::setImageSize(const std::string &size) {
  if (size == "SMALL")
    setImageSize(Size256);
  else if (size == "MEDIUM")
    setImageSize(Size512);
  else if (size == "LARGE")
    setImageSize(Size768);
}

DisplaySize WinDomain::getImageSize() { return imageSize; }

bool WinDomain::hasOverlaySpecList() { return overlaySpecs != nullptr; }

// An empty name falls back to the series descriptor, then to the file name of the current image.
// If neither has text, the domain is registered under the empty name.
void WinDomain::setContainerName(std::string name, bool visible) {
  if (name.empty())
    name = imageSeries.descriptor;
  if (name.empty() && currentImage)
    name = plat::ExtractFileName(currentImage->fileName);
  WinDomainContainer::getInstance()->AddDomain(this, name, visible);
}

std::string WinDomain::getContainerName() { return WinDomainContainer::getInstance()->GetName(this); }

void WinDomain::cmDoFiberTracking(WinDomain *) {}

bool WinDomain::canEditDicom() {
  const ImagePar *p = currentImage ? currentImage->GetImageParameters() : nullptr;
  // The comparison relies on the order of the file type values: a type inserted before FT_RAW
  // becomes editable without any change here, while one after it must be named, as FT_NIFTI is.
  return p && (p->fileType < FT_RAW || p->fileType == FT_NIFTI);
}

bool WinDomain::canSaveDicom() { return canEditDicom(); }

// Smoothing needs a square picture that is not in colour, with neither the segment dialog nor the
// pixel editor open. A missing image does not refuse it, and a domain without a window has no
// dialogs to check.
bool WinDomain::canSmooth(int pictureWidth, int pictureHeight) {
  if (pictureWidth != pictureHeight || (currentImage && currentImage->isColour))
    return false;
  if (baseWin && (baseWin->getSegmentDialog() || baseWin->getPixEditDlg()))
    return false;
  return true;
}

// Reformatting needs at least two images of one matrix size and orientation, none in RGB.
bool WinDomain::canMPR() {
  bool ok = imageSeries.imageCount >= 2 && !imageSeries.matrixDiffers &&
            imageSeries.geometry.uniformOrientation && !imageSeries.RGBimages;
  // With two dimensions on offer the whole series mixes them, so one has to be selected: 40
  // suitable images with item 0 still give false. A disabled combo lifts this condition.
  if (scrollComboEnabled && multiDim)
    ok = ok && selectedItem != 0;
  return ok;
}

bool WinDomain::getCanMPR() { return canMPR(); }

// Exactly one overlay must be loaded; with two or more it would be open which one is meant.
bool WinDomain::canCoreg() { return canMPR() && overlaySpecs && overlaySpecs->size() == 1; }

bool WinDomain::canDoImageArithm() { return !imageSeries.matrixDiffers && !imageSeries.RGBimages; }

bool WinDomain::canLoadOverlay() { return !imageSeries.matrixDiffers && !imageSeries.RGBimages; }

// ---- Plain queries of the series and its geometry

bool WinDomain::isAnonymized() { return anonymized; }
bool WinDomain::getIsMultiFrame() { return isMultiFrame; }
void WinDomain::setIsMultiFrame(bool multiFrame) { isMultiFrame = multiFrame; }
// The domain does not own this image: its destructor only drops the pointer.
nImage *WinDomain::getCurrentImage() { return currentImage; }
std::string WinDomain::getSeriesDescription() { return imageSeries.descriptor; }
void WinDomain::setSeriesDescription(const std::string &description) { imageSeries.descriptor = description; }
int WinDomain::getImageCount() { return imageSeries.imageCount; }
bool WinDomain::getMatrixDiffers() { return imageSeries.matrixDiffers; }
bool WinDomain::hasRGBimages() { return imageSeries.RGBimages; }
// This and the next four getters lend out lists that the series keeps. Callers must not delete
// them and must expect null for a list that is not set.
ImageList *WinDomain::getActiveImageArray() { return imageSeries.activeImageArray.get(); }
ImageList *WinDomain::getTeSortImageArray() { return imageSeries.teSortImageArray.get(); }
ImageList *WinDomain::getDynScanSortImageArray() { return imageSeries.dynScanSortImageArray.get(); }
ImageList *WinDomain::getSliceSortImageArray() { return imageSeries.sliceSortImageArray.get(); }
ImageList *WinDomain::getAllImageArray() { return imageSeries.allImageArray.get(); }
int WinDomain::getTeCount() { return imageSeries.teCount; }
int WinDomain::getDynScanCount() { return imageSeries.dynScanCount; }
int WinDomain::getSliceCount() { return imageSeries.sliceCount; }
bool WinDomain::getSeqSlices() { return imageSeries.seqSlices; }
bool WinDomain::getSeqEchoes() { return imageSeries.seqEchoes; }
bool WinDomain::getSeqDynScans() { return imageSeries.seqDynScans; }
// Points at the member itself, so it is valid only as long as the domain, and changes made through
// it notify nobody.
ImageSeries *WinDomain::getImageSeries() { return &imageSeries; }
void WinDomain::generateImageArray(int start, int count, int stride, bool contiguous, ImageList *out) {
  imageSeries.generateImageArray(start, count, stride, contiguous, out);
}
// Either sign is enough, the image type or the name.
bool WinDomain::isMosaic() { return imageSeries.mosaicByImageType || imageSeries.mosaicByName; }
int WinDomain::getCurrentIndex() { return currentIndex; }

ImageGeometry *WinDomain::getSeriesGeometry() { return &imageSeries.geometry; }
float WinDomain::getImageGeometryX_Xorient() { return imageSeries.geometry.X_Xorient; }
float WinDomain::getImageGeometryX_Yorient() { return imageSeries.geometry.X_Yorient; }
float WinDomain::getImageGeometryX_Zorient() { return imageSeries.geometry.X_Zorient; }
float WinDomain::getImageGeometryY_Xorient() { return imageSeries.geometry.Y_Xorient; }
float WinDomain::getImageGeometryY_Yorient() { return imageSeries.geometry.Y_Yorient; }
float WinDomain::getImageGeometryY_Zorient() { return imageSeries.geometry.Y_Zorient; }
int WinDomain::getImageGeometryImOrient() { return imageSeries.geometry.ImOrient; }
bool WinDomain::getImageGeometry_isCor_A_P_slice_order() {
  return imageSeries.geometry.isCor_A_P_slice_order;
}
bool WinDomain::getImageGeometry_isAxial_H_F_slice_order() {
  return imageSeries.geometry.isAxial_H_F_slice_order;
}
bool WinDomain::getImageGeometry_isSag_L_R_slice_order() {
  return imageSeries.geometry.isSag_L_R_slice_order;
}
bool WinDomain::getImageGeometry_needSliceReordering() { return imageSeries.geometry.needSliceReordering; }
// Borrowed from the geometry, whose matrices the destructor releases, so callers must not free it
// or keep it beyond the domain.
float **WinDomain::getImageGeometry_M() { return imageSeries.geometry.M; }
int16_t *WinDomain::getImageGeometry_notused_origin() { return imageSeries.geometry.notused_origin; }
int WinDomain::getImageGeometry_colsInSlice() { return imageSeries.geometry.colsInSlice; }
int WinDomain::getImageGeometry_rowsInSlice() { return imageSeries.geometry.rowsInSlice; }
int8_t WinDomain::getImageGeometry_MosaicSliceOrder() { return imageSeries.geometry.MosaicSliceOrder; }
float WinDomain::getImageGeometry_xdim() { return imageSeries.geometry.xdim; }
float WinDomain::getImageGeometry_ydim() { return imageSeries.geometry.ydim; }
float WinDomain::getImageGeometry_zdim() { return imageSeries.geometry.zdim; }
float WinDomain::getImageGeometry_Xpos1() { return imageSeries.geometry.Xpos1; }
float WinDomain::getImageGeometry_Xpos2() { return imageSeries.geometry.Xpos2; }
float WinDomain::getImageGeometry_Ypos1() { return imageSeries.geometry.Ypos1; }
float WinDomain::getImageGeometry_Ypos2() { return imageSeries.geometry.Ypos2; }
float WinDomain::getImageGeometry_Zpos1() { return imageSeries.geometry.Zpos1; }
float WinDomain::getImageGeometry_Zpos2() { return imageSeries.geometry.Zpos2; }

// ---- Region records of an image and the domain's region state

RoiType WinDomain::getRoiType(nImage *image) {
  return image && image->currentRoi ? static_cast<RoiType>(image->currentRoi->roiType)
                                    : static_cast<RoiType>(5);
}
RoiType WinDomain::getActiveRoiType() { return activeRoiType; }
void WinDomain::setActiveRoiType(RoiType type) { activeRoiType = type; }
// Asked of the window each time and not stored, so it is false for a domain without a window.
// Saving the position and copying to the buffer depend on the same answer.
bool WinDomain::getRoiOn() { return baseWin && baseWin->getPolyRoi(); }
bool WinDomain::canRoi() { return roiAllowed; }
void WinDomain::setCanRoi(bool allowed) { roiAllowed = allowed; }
bool WinDomain::canSaveRoiPos() { return getRoiOn(); }
// This test and the next look at whether the list exists, not at its size, so code that empties
// the list must also reset it, as dropFromRoiBuffer does.
bool WinDomain::canSaveRoiBuffer() { return roiBuffer != nullptr; }
bool WinDomain::canDisplayRoiBuffer() { return roiBuffer != nullptr; }
bool WinDomain::canRoiToBuffer() { return getRoiOn(); }
// A region record alone does not make the region visible; its `present` flag must be set as well.
bool WinDomain::isRoiVisible(nImage *image) {
  return image && image->currentRoi && image->currentRoi->present;
}
plat::TPoint *WinDomain::getFreeHandOutline(nImage *image) {
  return image && image->currentRoi ? image->currentRoi->points.get() : nullptr;
}
// Gives 0 whenever getFreeHandOutline gives null, so a loop up to this count never touches a
// missing outline.
int WinDomain::getOutlineCount(nImage *image) {
  return image && image->currentRoi && image->currentRoi->points ? image->currentRoi->pointCount : 0;
}
TRect *WinDomain::getRoiRect(nImage *image) {
  return image && image->currentRoi ? &image->currentRoi->bounds : nullptr;
}
// The pointer leads into the image's region record, so it must not be used after that record is
// replaced or freed.
float *WinDomain::getRoiData(nImage *image) {
  return image && image->currentRoi ? image->currentRoi->stats : nullptr;
}
// The indices here and in the next four getters fix the layout of the statistics: mean, maximum,
// minimum, area, standard deviation. A missing region reads as 0, which a real region can have
// too.
float WinDomain::getRoiMean(nImage *image) { return getRoiData(image) ? getRoiData(image)[0] : 0.0f; }
float WinDomain::getRoiMax(nImage *image) { return getRoiData(image) ? getRoiData(image)[1] : 0.0f; }
float WinDomain::getRoiMin(nImage *image) { return getRoiData(image) ? getRoiData(image)[2] : 0.0f; }
float WinDomain::getRoiArea(nImage *image) { return getRoiData(image) ? getRoiData(image)[3] : 0.0f; }
float WinDomain::getRoiSD(nImage *image) { return getRoiData(image) ? getRoiData(image)[4] : 0.0f; }
bool WinDomain::showSegmentPixels() { return segmentPixelsShown; }
bool WinDomain::hasSegmentDialog() { return baseWin && baseWin->getSegmentDialog(); }
RoiBufferPtrList *WinDomain::getRoiBuffer() { return roiBuffer.get(); }
TPolyRoi *WinDomain::getPolyRoi() { return baseWin ? baseWin->getPolyRoi() : nullptr; }
bool WinDomain::getRoiMaskInside() { return roiMaskInside; }
bool WinDomain::getRoiMaskAll() { return roiMaskAll; }
bool WinDomain::getCreateBinaryRoiMask() { return createBinaryRoiMask; }
int WinDomain::getRoiMaskValue() { return roiMaskValue; }
TModifier WinDomain::getKeyModifier() { return keyModifier; }
bool WinDomain::hasValidKeyModifier() { return keyModifier.getKey() != 0; }

// The image owns its buffered regions and the domain's list only points at them. Call this while
// the image still holds them, because the entries to remove are found by address.
void WinDomain::dropFromRoiBuffer(nImage *image) {
  if (!roiBuffer || !image || !image->roiBuffers)
    return;
  for (const auto &item : *image->roiBuffers)
    roiBuffer->erase(std::remove(roiBuffer->begin(), roiBuffer->end(), item.get()), roiBuffer->end());
  // An emptied list is discarded, since canSaveRoiBuffer and canDisplayRoiBuffer take any existing
  // list as filled.
  if (roiBuffer->empty())
    roiBuffer.reset();
}

// ---- Contained domains

void WinDomain::addContainedDomain(WinDomain *domain) {
  if (!domain)
    return;
  if (!containedDomains)
    containedDomains = std::make_unique<std::vector<WinDomain *>>();
  // A child is linked once only; a second entry would make clearContainedDomains visit it twice,
  // possibly after it was deleted.
  if (std::find(containedDomains->begin(), containedDomains->end(), domain) != containedDomains->end())
    return;
  containedDomains->push_back(domain);
  // The link is kept on both sides. Inserting at the front makes the latest container the one
  // getContainerDomainIF reports, with earlier ones and the null placeholder behind it.
  domain->containerDomains.insert(domain->containerDomains.begin(), this);
}

void WinDomain::addContainedDomainIF(WinDomainInterface *domain) {
  // Another implementation of the interface casts to null, which addContainedDomain ignores.
  addContainedDomain(dynamic_cast<WinDomain *>(domain));
}

// The new domain has no window and no registry entry, so clearContainedDomains or this domain's
// destructor deletes it unless it gains one of them or is removed first.
WinDomain *WinDomain::newContainedDomain() {
  auto *d = new WinDomain();
  addContainedDomain(d);
  return d;
}

WinDomainInterface *WinDomain::newContainedDomainIF() { return newContainedDomain(); }

WinDomain *WinDomain::getContainedDomain(int index) const {
  if (!containedDomains || index < 0 || index >= static_cast<int>(containedDomains->size()))
    return nullptr;
  return (*containedDomains)[static_cast<size_t>(index)];
}

WinDomainInterface *WinDomain::getContainedDomainIF(int index) const { return getContainedDomain(index); }

int WinDomain::getNumberOfContainedDomains() const {
  return containedDomains ? static_cast<int>(containedDomains->size()) : 0;
}

// Unlinks both sides but never deletes, unlike clearContainedDomains; a child with no other holder
// becomes the caller's to delete.
void WinDomain::removeContainedDomain(WinDomain *domain) {
  if (!containedDomains || !domain)
    return;
  containedDomains->erase(std::remove(containedDomains->begin(), containedDomains->end(), domain),
                          containedDomains->end());
  domain->removeContainerDomain(this);
}

void WinDomain::removeContainedDomainIF(WinDomainInterface *domain) {
  removeContainedDomain(dynamic_cast<WinDomain *>(domain));
}

void WinDomain::clearContainedDomains() {
  if (!containedDomains)
    return;
  // Work goes on from a copy with the member list already empty, so a child's destructor cannot
  // change the sequence being walked.
  const std::vector<WinDomain *> children = *containedDomains;
  containedDomains->clear();
  WinDomainContainer *registry = WinDomainContainer::peekInstance();
  for (WinDomain *d : children) {
    // The child forgets this container before it may be deleted, so its destructor does not come
    // back to this domain's list.
    d->removeContainerDomain(this);
    // A child with a window or a registry entry is still in use elsewhere and is only unlinked;
    // the rest have no other holder known here and are deleted.
    if (!d->baseWin && !(registry && registry->HasDomain(d)))
      delete d;
  }
}

// Clears only the children that carry the given role, and does nothing for roles other than
// underlay and overlay.
void WinDomain::clearContainedDomains(EDomainModifier role) {
  if (!containedDomains || (role != edmUnderlay && role != edmOverlay))
    return;
  WinDomainContainer *registry = WinDomainContainer::peekInstance();
  // The index advances only past a child that stays. With A, B, C and only B matching, erasing at
  // 1 moves C to 1, and it is examined next.
  for (size_t i = 0; i < containedDomains->size();) {
    WinDomain *d = (*containedDomains)[i];
    // The role is the number of a bit in domainRoles, so a child with several roles goes as soon
    // as the requested one is among them.
    if (!(d->domainRoles & (1u << role))) {
      ++i;
      continue;
    }
    containedDomains->erase(containedDomains->begin() + static_cast<std::ptrdiff_t>(i));
    d->removeContainerDomain(this);
    if (!d->baseWin && !(registry && registry->HasDomain(d)))
      delete d;
  }
}

// Links one side only: the given domain does not list this one as its child. addContainedDomain
// sets both sides.
void WinDomain::setContainerDomain(WinDomain *domain) {
  containerDomains.insert(containerDomains.begin(), domain);
}

void WinDomain::setContainerDomainIF(WinDomainInterface *domain) {
  setContainerDomain(dynamic_cast<WinDomain *>(domain));
}

// Removes all entries for the domain. From B, A, null, taking out B makes A the reported
// container. Null is refused because it is the placeholder.
void WinDomain::removeContainerDomain(WinDomain *domain) {
  if (!domain)
    return;
  containerDomains.erase(std::remove(containerDomains.begin(), containerDomains.end(), domain),
                         containerDomains.end());
  // Restores the placeholder when the last entry went, so the list has a front entry again.
  if (containerDomains.empty())
    containerDomains.push_back(nullptr);
}

WinDomainInterface *WinDomain::getContainerDomainIF() const {
  return containerDomains.empty() ? nullptr : containerDomains.front();
}

bool WinDomain::isVisual() const { return baseWin != nullptr; }
bool WinDomain::isContained() const { return !containerDomains.empty() && containerDomains.front(); }
bool WinDomain::isOverlayDomain() const { return domainRoles & 2; }
bool WinDomain::isUnderlayDomain() const { return domainRoles & 1; }

// ---- Cookies

int WinDomain::cookieIndex(const std::string &name) const {
  if (!cookies)
    return -1;
  for (size_t i = 0; i < cookies->size(); ++i)
    if (SameText((*cookies)[i].first, name))
      return static_cast<int>(i);
  return -1;
}

// A name is held once: an existing cookie is erased and the new one goes to the end, which shifts
// later positions. The old object is not freed, so whoever set it must still release it.
void WinDomain::setCookie(std::string name, void *object) {
  const int i = cookieIndex(name);
  if (i >= 0)
    cookies->erase(cookies->begin() + i);
  cookies->emplace_back(std::move(name), object);
}

// Null means either an unknown name or a cookie stored with a null object; getNumberOfCookies
// counts the latter.
void *WinDomain::getCookie(std::string name) {
  const int i = cookieIndex(name);
  return i >= 0 ? (*cookies)[static_cast<size_t>(i)].second : nullptr;
}

int WinDomain::getNumberOfCookies() const { return cookies ? static_cast<int>(cookies->size()) : 0; }

// ---- Co-registration state

WinDomain *WinDomain::getRefWinDomain() {
  if (!refWinDomain)
    refWinDomain = this;
  return refWinDomain;
}

WinDomainInterface *WinDomain::getRefWinDomainIF() { return getRefWinDomain(); }

void WinDomain::setRefWinDomainIF(WinDomainInterface *domain) {
  // Only window domains can be told apart when they go away; any other
  // implementation is not kept.
  refWinDomain = dynamic_cast<WinDomain *>(domain);
}

void WinDomain::setRefSeriesInsUID(std::string uid) { refSeriesInsUID = std::move(uid); }
bool WinDomain::getIsProcessed() { return isProcessed; }
bool WinDomain::getIsRealigned() { return isRealigned; }
void WinDomain::setIsProcessed(bool processed) { isProcessed = processed; }
void WinDomain::setIsRealigned(bool realigned) { isRealigned = realigned; }
// Null when no matrix is set. The pointer goes stale with the next setCoregTrfMatrix, which frees
// the block and allocates another.
float *WinDomain::getCoregTrfMatrix() { return coregTrfMatrix.get(); }

// Copies 16 values, so the caller keeps its array; null just clears the matrix. The old block is
// freed before the copy, so the pointer from getCoregTrfMatrix must not be passed back in.
void WinDomain::setCoregTrfMatrix(const float *matrix) {
  coregTrfMatrix.reset();
  if (!matrix)
    return;
  coregTrfMatrix = std::make_unique<float[]>(16);
  std::copy(matrix, matrix + 16, coregTrfMatrix.get());
}

int WinDomain::getCoregVolSlices() { return coregVolSlices; }
void WinDomain::setCoregVolSlices(int slices) { coregVolSlices = slices; }
void WinDomain::notifyCoregFinished() { notifyAspect(aspCoregFinished); }
void WinDomain::notifyCoregCancelled() { notifyAspect(aspCoregCancelled); }
// Only records the flag; no aspect is sent, so observers have to ask hasModifiedPixels.
void WinDomain::setModifiedPixelsFlag(bool modified) { modifiedPixels = modified; }
bool WinDomain::hasModifiedPixels() { return modifiedPixels; }
