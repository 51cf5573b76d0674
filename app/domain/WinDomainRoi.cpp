// The window domain's region mode: the region editor reached through the
// window, region curves, statistics of segment pixels, the tool window
// requests, file drops, key modifiers, region masks and the buffer commands.

#include "app/domain/LinkedWindows.h"
#include "app/domain/WinDomain.h"
#include "app/fileio/FileIOFactory.h"
#include "app/fileio/ImageFileIO.h"
#include "app/view/RoiPicture.h"
#include "modloader/ModloaderReference.h"
#include "modloader/VLMHostInterface.h"
#include "modloader/VLMPluginInstanceInterface.h"
#include "parameters/GeneralSettings.h"
#include "parameters/RoiAttrib.h"
#include "platform/rtl/SysUtils.h"
#include "regionkit/RoiChartWindowLinks.h"
#include "regionkit/RoiWindowLinks.h"
#include "regionkit/TPolyRoi.h"
#include "utilities/MessageSink.h"
#include "utilities/RunFeedback.h"
#include "utilities/geometry/TPointList.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace {

// setRoi puts this hint in the status bar when region mode starts with the polygon shape.
constexpr const char *kPolygonHint = "Press <Alt> or <Ctrl> + left button to complete";

// What the region chart windows need of this domain and its image window.
RoiChartHost ChartHost(WinDomain *d, BaseWinInterface *win, ImageList **curveImages, RoiUpdateScope *scope) {
  // The host keeps raw pointers to the domain, its image lists and its window, and the callbacks
  // capture the domain by pointer, so a chart window must not use it after the domain is gone.
  // curveImages and scope are addresses of domain members, so the chart sees later changes to
  // them, while allImages and images are the lists at the moment of opening.
  RoiChartHost h;
  h.domain = d;
  h.owner = win ? win->getComponent() : nullptr;
  h.curveImages = curveImages;
  h.allImages = d->getAllImageArray();
  h.images = d->getActiveImageArray();
  h.scope = scope;
  h.seriesDescription = d->getSeriesDescription();
  h.scopeChanged = [d] { d->showRoiCurve(false); };
  // Curves and histogram have state in the domain to clear when they close. The value buffer has
  // none, so its kind falls through both tests.
  h.closed = [d](RoiChartWindowKind kind) {
    if (kind == rcCurves)
      d->roiCurvesWinClosing();
    else if (kind == rcHistogram)
      d->histogramWinClosing();
  };
  h.showFromBuffer = [d](int row) { d->cmShowRoiFromBuffer(row); };
  h.deleteFromBuffer = [d](int row) { d->cmDeleteRoiFromBuffer(row); };
  h.updateInBuffer = [d](int row) { d->cmUpdateRoiInBuffer(row); };
  h.saveBuffer = [d] { d->saveRoiBuffer(); };
  return h;
}

} // namespace

// ---- Region queries forwarded to the editor

TPointList *WinDomain::getPolyLine() {
  // getPolyRoi can return null when no editor is open. The queries in this group then answer null
  // or false and the commands do nothing, so callers have to check a returned list before using
  // it.
  TPolyRoi *roi = getPolyRoi();
  return roi ? roi->GetPolyLine() : nullptr;
}
RoiValueList *WinDomain::getSortedRoiList() {
  TPolyRoi *roi = getPolyRoi();
  return roi ? roi->GetSortedRoiList() : nullptr;
}
void WinDomain::clearSortedRoiList() {
  if (TPolyRoi *roi = getPolyRoi())
    roi->ClearSortedRoiList();
}
TPointList *WinDomain::getScatterPnts() {
  TPolyRoi *roi = getPolyRoi();
  return roi ? roi->getScatterPnts() : nullptr;
}
bool WinDomain::hasRoiDisplayWin() {
  TPolyRoi *roi = getPolyRoi();
  return roi && roi->hasRoiDisplayWin();
}
void WinDomain::hideRoiDisplayWin() {
  if (TPolyRoi *roi = getPolyRoi())
    roi->HideRoiWin();
}
void WinDomain::setActiveRoi(nImage *image) {
  if (TPolyRoi *roi = getPolyRoi())
    roi->SetActiveRoi(image);
}
void WinDomain::setRoiActiveImageList(ImageList *images) {
  if (TPolyRoi *roi = getPolyRoi())
    roi->SetActiveImageList(images);
}
// The scope is stored even without an editor, because showRoiCurve reads the member later and the
// chart host holds its address. An open editor is told after the member has its new value.
void WinDomain::setRoiUpdateScope(RoiUpdateScope scope) {
  roiUpdateScope = scope;
  if (TPolyRoi *roi = getPolyRoi())
    roi->HandleUpdateScopeChange();
}
void WinDomain::updateImageRoiMask(ImageList *images, nImage *image, bool all, bool inside, bool binary,
                                   int value) {
  if (TPolyRoi *roi = getPolyRoi())
    roi->UpdateImageRoiMask(images, image, all, inside, binary, value);
}
void WinDomain::useRoiMask() {
  if (TPolyRoi *roi = getPolyRoi())
    roi->allocateRoiMask();
}

// ---- Tool window requests

void WinDomain::overlaySetWinClose() {
  if (baseWin)
    baseWin->performGuiCommand(OverlaySetWinClose);
}
// The chart windows are reached through function links when these are set, and through a GUI
// command of the image window otherwise. The histogram and curves openers below choose in the same
// way.
void WinDomain::valueBufferWinAssertOpen() {
  if (baseWin && roiChartWindowLinks().open)
    roiChartWindowLinks().open(ChartHost(this, baseWin, &roiCurveImages, &roiUpdateScope), rcValueBuffer);
  else if (baseWin)
    baseWin->performGuiCommand(ValueBufferWinOpen);
}
// The link takes this domain and the window kind to find the window, so hiding and closing work
// through it even when baseWin is null. Opening does need baseWin, which becomes the owner.
void WinDomain::valueBufferWinHide() {
  if (roiChartWindowLinks().hide)
    roiChartWindowLinks().hide(this, rcValueBuffer);
  else if (baseWin)
    baseWin->performGuiCommand(ValueBufferWinHide);
}
void WinDomain::valueBufferWinClose() {
  if (roiChartWindowLinks().close)
    roiChartWindowLinks().close(this, rcValueBuffer);
  else if (baseWin)
    baseWin->performGuiCommand(ValueBufferWinClose);
}
void WinDomain::polyRoiAssertOpen() {
  if (baseWin)
    baseWin->performGuiCommand(PolyRoiOpen);
}
void WinDomain::polyRoiClose() {
  if (baseWin)
    baseWin->performGuiCommand(PolyRoiClose);
}
void WinDomain::roiHistogramWinAssertOpen() {
  if (baseWin && roiChartWindowLinks().open)
    roiChartWindowLinks().open(ChartHost(this, baseWin, &roiCurveImages, &roiUpdateScope), rcHistogram);
  else if (baseWin)
    baseWin->performGuiCommand(RoiHistogramWinOpen);
}
void WinDomain::roiHistogramWinClose() {
  if (roiChartWindowLinks().close)
    roiChartWindowLinks().close(this, rcHistogram);
  else if (baseWin)
    baseWin->performGuiCommand(RoiHistogramWinClose);
}
void WinDomain::infoWinAssertOpen() {
  if (baseWin)
    baseWin->performGuiCommand(InfoWinOpen);
}
void WinDomain::dicomDumpAssertOpen() {
  if (baseWin)
    baseWin->performGuiCommand(DicomDumpWinOpen);
}
void WinDomain::showDicomDump() { dicomDumpAssertOpen(); }
void WinDomain::roiCurvesWinAssertOpen() {
  if (baseWin && roiChartWindowLinks().open)
    roiChartWindowLinks().open(ChartHost(this, baseWin, &roiCurveImages, &roiUpdateScope), rcCurves);
  else if (baseWin)
    baseWin->performGuiCommand(RoiCurvesWinOpen);
}
void WinDomain::segmentDialogAssertOpen() {
  if (baseWin)
    baseWin->performGuiCommand(SegmentDialogOpen);
}
void WinDomain::segmentDialogClose() {
  if (baseWin)
    baseWin->performGuiCommand(SegmentDialogClose);
}
void WinDomain::pixelEditorOpen() {
  if (baseWin)
    baseWin->performGuiCommand(PixelEditorOpen);
}
void WinDomain::pixelEditorClose() {
  if (baseWin)
    baseWin->performGuiCommand(PixelEditorClose);
}

// ---- Region mode

void WinDomain::setRoi(bool on) {
  // Asking for the state that already holds ends here, so repeated calls neither repeat the RGB
  // warning nor drop segment pixels.
  if (!baseWin || getRoiOn() == on)
    return;
  // Switching off closes the editor window and gives the status line back to the image number. The
  // measuring tools and the segment pixels are handled on the way in, not here.
  if (!on) {
    polyRoiClose();
    setStatusTextImageNo();
    return;
  }
  // The warning informs and does not ask: region mode is switched on whatever the user does with
  // the message.
  if (hasRGBimages())
    showGeneralMessage(
        itWarning, dtOK,
        "This image series contain RGB (color) images, which means that each pixel holds 3 values. "
        "\nFor RGB images any Region of Interest measurement will reflect the values of the RED "
        "color channel only!",
        "");
  // The editor has to be open before getPolyRoi is asked for it. It then gets the present zoom and
  // display size, which it needs to relate window positions to image pixels.
  polyRoiAssertOpen();
  if (TPolyRoi *roi = getPolyRoi())
    roi->UpdateZoomScalingFactor(zoomRect.get(), static_cast<short>(displayedImageSize));
  if (RoiAttrib::GetInstance()->roiType == Polygon)
    setStatusText(kPolygonHint);
  // Region mode excludes the other tools that work with the mouse on the picture, so distance,
  // line profile, distance points and the pixel editor are switched off here.
  setMeasureDistance(false);
  setLineProfile(false);
  setDistancePoints(false);
  switchPixelEditorOff();
  // Segment pixels take precedence over the editor in showRoiCurve, so they are dropped when
  // drawing by hand begins. The list is not deleted, since the domain just points to it, and the
  // bitmap update removes the markers.
  if (segmentPixels) {
    segmentPixels = nullptr;
    segmentPixelsShown = false;
    notifyUpdateBitmap();
  }
  // A histogram asked for earlier comes back with region mode, but just for ellipses and
  // rectangles, and just when the editor has a sorted value list.
  if (showHistogram && (activeRoiType == Ellipse || activeRoiType == Rectangle))
    if (RoiValueList *values = getSortedRoiList()) {
      roiHistogramWinAssertOpen();
      baseWin->updateRoiHistogramCurve(values);
    }
}

// While a region is being dragged just the light aspRoiMoved notice goes out. The full change
// notice and the histogram, which needs the sorted pixel values, wait until the movement ends.
void WinDomain::cmPolyRoiUpdate(bool moving) {
  if (!baseWin)
    return;
  if (moving) {
    notifyAspect(aspRoiMoved);
    return;
  }
  notifyAspect(aspRoiChanged);
  if (baseWin->getRoiHistogramWin())
    if (RoiValueList *values = getSortedRoiList())
      baseWin->updateRoiHistogramCurve(values);
}

void WinDomain::updateRoiCurve() {
  if (!baseWin)
    return;
  // The curves window may belong to the image window or to the linked chart windows, so both are
  // asked in that order. The result can still be null and is passed on as it is.
  TRoiIntensityForm *curves = baseWin->getRoiCurvesWin();
  if (!curves && roiChartWindowLinks().curvesWindow)
    curves = roiChartWindowLinks().curvesWindow(this);
  UpdateDynamicROI(curves);
}

// Chooses the images along the curve's axis. With the slice dimension selected the dynamic scan
// list comes first and the echo list second; any other selection, or a series with neither list,
// uses the active images. The pointer is shared with the chart host, so an open chart follows the
// choice.
void WinDomain::setupImageSeriesForRoiCurve() {
  const bool bySlice = getSelectedItemText() == SERIES_SLICE;
  if (bySlice && getDynScanSortImageArray())
    roiCurveImages = getDynScanSortImageArray();
  else if (bySlice && getTeSortImageArray())
    roiCurveImages = getTeSortImageArray();
  else
    roiCurveImages = getActiveImageArray();
}

// Fills the region record of the images in roiCurveImages and then has the chart read them. It
// runs when the curves are opened and, through the host's scopeChanged callback, whenever the
// update scope changes.
void WinDomain::showRoiCurve(bool open) {
  setupImageSeriesForRoiCurve();
  if (open)
    roiCurvesWinAssertOpen();
  TPolyRoi *roi = getPolyRoi();
  // After this test and the segment branch below, roi is known to be set, which the calls on it
  // further down rely on.
  if (!roi && !segmentPixels)
    return;
  // Segment pixels have no editor region behind them, so their statistics are computed here for
  // each curve image before the chart is updated. Updating first would plot the old records.
  if (segmentPixels) {
    if (roiCurveImages)
      for (int i = 0; i < roiCurveImages->Count(); ++i)
        getRoiDataFromSegmPixels(roiCurveImages->getItem(i), segmentPixels);
    updateRoiCurve();
    return;
  }
  // With buffered regions present the editor is left alone and the chart is just refreshed.
  if (!roiBuffer) {
    roi->SetActiveImageList(roiCurveImages);
    // Made current without reloading its record: a region being drawn stays.
    roi->SetCurrentImage(currentImage);
    roi->UpdateRoi(roiUpdateScope, false, false);
    updateRoiCurve();
    // Once the curve is drawn, the same update runs over the slice-sorted images so their records
    // match the region too. The curve images are then made active again, because later edits are
    // meant to feed the chart.
    roi->SetActiveImageList(getSliceSortImageArray());
    roi->UpdateRoi(roiUpdateScope, false, false);
    roi->SetActiveImageList(roiCurveImages);
    return;
  }
  updateRoiCurve();
}

// Snaps a window position to the nearest image pixel. x and y are overwritten with the window
// position of that pixel, the pixel itself goes to pixelX and pixelY if given, and y is also the
// return value. Without an image or a display size nothing is written.
int WinDomain::getNearestImagePixelPoint(int &x, int &y, int *pixelX, int *pixelY) {
  const int C = currentImage ? currentImage->width : 0;
  const int S = displayedImageSize;
  if (C <= 0 || S <= 0)
    return y;
  float s = 1.0f, ox = 0, oy = 0;
  if (zoomRect) {
    s = static_cast<float>(zoomRect->right - zoomRect->left) / C;
    ox = static_cast<float>(zoomRect->left);
    oy = static_cast<float>(zoomRect->top);
  }
  // s * k is image pixels per screen pixel. With 256 columns shown at 512 and a zoom from 64 to
  // 192, s is 0.5 and k is 0.5. Window x 100 becomes 100 * 0.25 + 64 = 89, and going back (89 -
  // 64) / 0.25 gives 100 again.
  const float k = static_cast<float>(C) / S;
  const int px = static_cast<int>(std::floor(x * s * k + ox + 0.5f));
  const int py = static_cast<int>(std::floor(y * s * k + oy + 0.5f));
  if (pixelX)
    *pixelX = px;
  if (pixelY)
    *pixelY = py;
  // The rounded pixel is converted back, not the input, so the position moves onto the pixel grid.
  // Unzoomed at 256 columns on 512, x 101 gives pixel 51 and comes back as 102.
  x = static_cast<int>(std::floor((px - ox) / (s * k) + 0.5f));
  y = static_cast<int>(std::floor((py - oy) / (s * k) + 0.5f));
  return y;
}

// Computes the statistics of one image under the segment points and stores them in its current
// record, creating the record if there is none. The points are window positions, so several of
// them can fall on one image pixel, which then counts once for each position.
void WinDomain::getRoiDataFromSegmPixels(nImage *image, TPointList *points) {
  if (!image)
    return;
  if (!image->currentRoi)
    image->currentRoi = std::make_unique<RoiBufferItem>();
  const int columns = currentImage ? currentImage->width : image->width;
  double sum = 0, sumSq = 0;
  float maximum = 0, minimum = 0;
  int n = 0;
  for (int i = 0; points && i < points->Count(); ++i) {
    int x = points->getItem(i)->X, y = points->getItem(i)->Y, px = 0, py = 0;
    getNearestImagePixelPoint(x, y, &px, &py);
    // Positions outside the matrix are passed over.
    if (px < 0 || py < 0 || px >= image->width || py >= image->height || !image->pixels)
      continue;
    const int index = py * columns + px;
    if (index >= image->pixelCount)
      continue;
    const float v = static_cast<float>(image->GetPixelAt(index));
    // The first accepted pixel sets both extremes. Starting from 0 would give a wrong minimum for
    // positive values and a wrong maximum for negative ones.
    maximum = n ? std::max(maximum, v) : v;
    minimum = n ? std::min(minimum, v) : v;
    sum += v, sumSq += static_cast<double>(v) * v, ++n;
  }
  float mean = 0, sd = 0;
  int count = 1;
  // A standard deviation needs two values, as it divides by n - 1. For 2, 4 and 6 the sum is 12
  // and the sum of squares 56, so (56 - 48) / 2 = 4 and the result is 2. The max with 0 catches a
  // tiny negative difference from rounding, which would make the root NaN.
  if (n >= 2) {
    mean = static_cast<float>(sum / n);
    sd = static_cast<float>(std::sqrt(std::max(0.0, (sumSq - sum * sum / n) / (n - 1))));
    count = n;
  } else if (n == 1) {
    mean = maximum = minimum = static_cast<float>(sum);
  } else {
    maximum = minimum = 0;
  }
  // Image pixels per screen pixel, the factor the conversion above uses.
  const float f = zoomRect && displayedImageSize > 0
                      ? static_cast<float>(zoomRect->right - zoomRect->left) / displayedImageSize
                      : (displayedImageSize > 0 ? static_cast<float>(columns) / displayedImageSize : 1.0f);
  const ImagePar *par = image->GetImageParameters();
  const float sx = par ? par->pixelSpacingRow : 1.0f, sy = par ? par->pixelSpacingColumn : 1.0f;
  RoiBufferItem &r = *image->currentRoi;
  r.roiType = 5;
  r.stats[0] = mean, r.stats[1] = maximum, r.stats[2] = minimum;
  // The count is in screen pixels, so it is scaled by f in both directions. With 256 columns on
  // 512 screen pixels f is 0.5, and 400 points at a spacing of 1 give an area of 400 * 0.25 = 100.
  r.stats[3] = static_cast<float>(count) * sx * sy * f * f;
  r.stats[4] = sd;
}

// ---- File drop and key modifiers

void WinDomain::fileDragDrop(plat::TStringList *files) {
  if (!files || files->Count() == 0)
    return;
  // The first file decides how the whole drop is treated; further files matter just for image
  // series. The extension is lower-cased, so "A.ROI" is read as a region file as well.
  std::string ext = plat::ExtractFileExt(files->Get(0));
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  if (ext == ".roi") {
    openRoi(files->Get(0));
    return;
  }
  if (ext == ".seg") {
    openSeg(files->Get(0));
    return;
  }
  if (ext == ".buf") {
    openRoiBuffer(files->Get(0));
    return;
  }
  BusyCursorScope busy(baseWin, BusyCursor);
  // A multidimensional series with at least two dynamics and two slices is taken back to position
  // 0, with the scroll bar, the shown image and the dimension choice set in turn, before the
  // handler loads into it.
  if (isMultiDim() && getDynScanCount() >= 2 && getSliceCount() >= 2) {
    setScrollBarPosition(0);
    notifyAspect(aspScrollBar);
    doScroll(0);
    scrollComboChange(1u);
  }
  // Whatever is not a region file goes to this one handler, picked by a fixed key and not by the
  // dropped file's extension. If no handler is registered, the screen is still refreshed.
  if (ImageFileIO *handler = FileIOFactory::getInstance()->getHandler(".ovlanalyze"))
    handler->loadImageSeries(files, this, 0, 0, 0, nullptr, nullptr);
  setProgressBarVisible(false);
  notifyAspect(aspUpdateBitmap);
}

void WinDomain::keyModifierDown(char &key, plat::TShiftState shift) {
  // Shift links this window to others and returns, so the key is not stored as a modifier and no
  // plugin is asked.
  if (shift.Contains(plat::ssShift)) {
    LinkedWindows::getInstance()->linkWindow(this);
    return;
  }
  // Letters are stored in lower case, so a modifier matches whether or not caps lock is on. The
  // cast to unsigned char is needed because tolower is undefined for negative values.
  keyModifier = TModifier(static_cast<char16_t>(std::tolower(static_cast<unsigned char>(key))), shift);
  notifyAspect(aspKeyModifier);
  VLMHostInterface *host = ModloaderReference::getInstance()->getReference();
  if (!host)
    return;
  // The index is cast to int so that "no action for this modifier" shows up as a negative value,
  // which ends the search.
  const int index = static_cast<int>(host->getActionIndex(keyModifier));
  if (index < 0)
    return;
  if (VLMPluginInstanceInterface *plugin = host->getPlugin(keyModifier))
    setStatusText(plugin->getActionDescription(static_cast<unsigned>(index)));
}

// Clears the key but keeps the shift state the modifier was stored with, then tells the listeners.
void WinDomain::keyModifierUp() {
  keyModifier = TModifier(char16_t(0), keyModifier.getShiftState());
  notifyAspect(aspKeyModifier);
}

// ---- Region masks

void WinDomain::doRoiMask(bool inside, bool all, bool binary, int value) {
  if (!getPolyRoi()) {
    showGeneralMessage(itInformation, dtOK, "No ROI's defined. The ROI function must be ON to mask images",
                       "");
    return;
  }
  // The choices are kept in members because cmImageRoiMask takes no arguments. Calling it directly
  // masks again with the last settings.
  roiMaskInside = inside;
  roiMaskAll = all;
  createBinaryRoiMask = binary;
  roiMaskValue = value;
  cmImageRoiMask();
}

// Masks pixel values of the images along the selected dimension, using the settings left by
// doRoiMask. Without an editor there is no region to apply and nothing happens.
void WinDomain::cmImageRoiMask() {
  TPolyRoi *roi = getPolyRoi();
  if (!roi)
    return;
  ImageList *target = getActiveImageArray();
  if (isMultiDim()) {
    // Slice and dynamic selections use the dynamic scan list, echo selections the echo list. If
    // the list wanted does not exist, target stays the active images.
    const std::string dim = getSelectedItemText();
    if ((dim == SERIES_SLICE || dim == SERIES_DYNSCAN) && getDynScanSortImageArray())
      target = getDynScanSortImageArray();
    else if (dim == SERIES_ECHO && getTeSortImageArray())
      target = getTeSortImageArray();
    // The question is asked just when no sorted list was found and every image is to be masked. An
    // answer other than 6 leaves before any pixel or roiCurveImages has changed.
    if (target == getActiveImageArray() && roiMaskAll &&
        showGeneralMessage(itWarning, dtYesNo,
                           "You are about to mask ALL image is the set.\nDo you want to continue?",
                           "ROI mask") != 6)
      return;
  }
  roiCurveImages = target;
  {
    BusyCursorScope busy(baseWin, BusyCursor);
    roi->UpdateImageRoiMask(target, currentImage, roiMaskAll, roiMaskInside, createBinaryRoiMask,
                            roiMaskValue);
    notifyAspect(aspUpdateBitmap);
    notifyAspect(aspImageTools);
    // Records that pixel values now differ from those loaded. This comes after the mask has been
    // applied and the picture and tools have been told to redraw.
    setModifiedPixelsFlag(true);
  }
}

void WinDomain::cancelRoiMask() {
  if (!baseWin)
    return;
  TMessage empty;
  baseWin->CmRoiMaskWinClose(empty);
}

void WinDomain::roiMaskWinClosing() { setRoi(false); }

// ---- Buffer commands of the value buffer window

void WinDomain::cmShowRoiFromBuffer(int index) {
  if (!currentImage || !currentImage->roiBuffers || index < 0 ||
      index >= static_cast<int>(currentImage->roiBuffers->size()))
    return;
  // The segmentation dialog and the pixel editor work on the same picture, so a stored region is
  // not brought back while either is open.
  if (baseWin && (baseWin->getSegmentDialog() || baseWin->getPixEditDlg()))
    return;
  polyRoiAssertOpen();
  RoiBufferItem &item = *(*currentImage->roiBuffers)[index];
  // The shape is held twice, in the shared attributes and in this domain, and both are set before
  // the editor is asked to show the region.
  RoiAttrib::GetInstance()->roiType = static_cast<RoiType>(item.roiType);
  activeRoiType = static_cast<RoiType>(item.roiType);
  TPolyRoi *roi = getPolyRoi();
  if (roi)
    roi->UpdateZoomScalingFactor(zoomRect.get(), static_cast<short>(displayedImageSize));
  if (!currentImage->currentRoi)
    currentImage->currentRoi = std::make_unique<RoiBufferItem>();
  // The buffered record is copied, not moved, because the image's buffer goes on owning it.
  // Changing the region on screen therefore leaves the stored one as it was until
  // cmUpdateRoiInBuffer writes it back.
  RoiBufferItem &record = *currentImage->currentRoi;
  record.roiType = item.roiType;
  record.label = item.label;
  std::copy(item.stats, item.stats + 20, record.stats);
  if (item.points && item.pointCount > 0) {
    record.points = std::make_unique<plat::TPoint[]>(item.pointCount);
    std::copy(item.points.get(), item.points.get() + item.pointCount, record.points.get());
    record.pointCount = item.pointCount;
  }
  record.bounds = item.bounds;
  if (roi) {
    // The editor takes the region from the image, so the record has to be complete before this
    // call. The chart is refreshed last, from the updated region.
    roi->SetActiveRoi(currentImage);
    roi->UpdateRoi(ruCurrentImage, false, false);
  }
  updateRoiCurve();
}

void WinDomain::cmDeleteRoiFromBuffer(int index) {
  if (!currentImage || !currentImage->roiBuffers || index < 0 ||
      index >= static_cast<int>(currentImage->roiBuffers->size()))
    return;
  RoiBufferList &list = *currentImage->roiBuffers;
  RoiBufferItem *gone = list[index].get();
  // The domain's list holds the same records: it must not keep a freed one.
  if (roiBuffer) {
    roiBuffer->erase(std::remove(roiBuffer->begin(), roiBuffer->end(), gone), roiBuffer->end());
    // An empty list is released, not kept, because other code tests roiBuffer for null to learn
    // whether regions are buffered; showRoiCurve is one such place.
    if (roiBuffer->empty())
      roiBuffer.reset();
  }
  // Frees the record, as the image's list owns it. The index is the row within the current image,
  // so later rows move up by one.
  list.erase(list.begin() + index);
  if (list.empty())
    currentImage->roiBuffers.reset();
  notifyAspect(aspRoiBuffer);
}

// Overwrites a stored region with the one on screen. The record is changed in place, so the raw
// pointer in roiBuffer stays valid, and label, colour and mask keep their stored values.
void WinDomain::cmUpdateRoiInBuffer(int index) {
  if (!currentImage || !currentImage->currentRoi || !currentImage->roiBuffers || index < 0 ||
      index >= static_cast<int>(currentImage->roiBuffers->size()))
    return;
  RoiBufferItem &item = *(*currentImage->roiBuffers)[index];
  const RoiBufferItem &record = *currentImage->currentRoi;
  item.bounds = record.bounds;
  std::copy(record.stats, record.stats + 20, item.stats);
  item.roiType = record.roiType;
  // The old outline is dropped first. Otherwise a freehand region updated to a rectangle would
  // keep points that no longer belong to it.
  item.points.reset();
  item.pointCount = 0;
  if (record.roiType >= Freehand && record.roiType <= Scatter && record.points && record.pointCount > 0) {
    item.points = std::make_unique<plat::TPoint[]>(record.pointCount);
    std::copy(record.points.get(), record.points.get() + record.pointCount, item.points.get());
    item.pointCount = record.pointCount;
  }
  notifyAspect(aspRoiBuffer);
}

// ---- Segmentation and the tool windows closing

void WinDomain::setSegment(bool on) {
  if (on) {
    // Smoothing is switched off before segmentation begins and the screen is refreshed, so the
    // user segments on the unsmoothed picture.
    if (smoothOn) {
      setSmooth(false, false);
      notifyAspect(aspUpdateScreen);
    }
    // Holds the statistics that cmSegmentRoiToBuffer later copies into a buffer record. It is kept
    // when segmentation is switched off, so it is created once.
    if (!segmentRoiStruct)
      segmentRoiStruct = std::make_unique<ROIstruct>();
    if (baseWin && !baseWin->getSegmentDialog())
      segmentDialogAssertOpen();
    return;
  }
  segmentDialogClose();
  if (segmentPixels) {
    // The pixel list is released by pointer alone, without a delete. Updating the bitmap
    // afterwards takes the markers off the picture.
    segmentPixels = nullptr;
    segmentPixelsShown = false;
    notifyAspect(aspUpdateBitmap);
  }
}

// Called when the dialog closes, whose pixel list segmentPixels may point to. The pointer has to
// go before the redraw, or drawing would read a list that is going away.
void WinDomain::segmentWinClosing() {
  segmentPixels = nullptr;
  segmentPixelsShown = false;
  notifyAspect(aspUpdateBitmap);
}

// While the segmentation dialog is open the pixels are still in use there, so closing the curves
// leaves them on the picture.
void WinDomain::roiCurvesWinClosing() {
  if (segmentPixels && !hasSegmentDialog()) {
    segmentPixels = nullptr;
    segmentPixelsShown = false;
    notifyAspect(aspUpdateBitmap);
  }
}

// Clearing the flag keeps setRoi from reopening the histogram and lets a later
// setRoiHistogram(true) pass its test for an unchanged state.
void WinDomain::histogramWinClosing() {
  showHistogram = false;
  clearSortedRoiList();
}

// ---- Pictures saved with their regions

void WinDomain::addRoisToBmp(QImage *target, QImage *source) {
  if (!target || !source || !roiPicturePainter())
    return;
  const GeneralSettings *settings = GeneralSettings::GetInstance();
  // The picture is painted through a link, which may not be set; the picture then stays without
  // regions. The settings choose whether the region's information and number are drawn.
  roiPicturePainter()(target, source, currentImage,
                      {settings->ShowRoiInfoOnSave, settings->ShowRoiNoOnSave, showOverlayRoiData});
}

// The windows hand their picture over as a QImage; nothing in this program
// makes a TImage (the windows answer getTImage with null), so there is no
// picture to draw on.
void WinDomain::addRoisToBmp(QImage *, TImage *) {}
