// The window domain's region buffer and region files: storing and clearing
// buffered regions, writing and reading ".roi", ".seg" and ".buf" files, and
// the segment pixels of the segmentation dialog.

#include "app/domain/WinDomain.h"
#include "app/fileio/RoiFiles.h"
#include "parameters/GeneralSettings.h"
#include "parameters/RoiAttrib.h"
#include "platform/rtl/FileReplace.h"
#include "regionkit/RoiWindowLinks.h"
#include "regionkit/TPolyRoi.h"
#include "utilities/MessageSink.h"
#include "utilities/RunFeedback.h"
#include "utilities/StringEdit.h"
#include "utilities/geometry/TPointList.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

constexpr const char *kBadRoiFile = "Format of ROI-file seems to be incorrect";
constexpr const char *kPolygonHint = "Press <Alt> or <Ctrl> + left button to complete";

void ShowError(const std::string &text) { showGeneralMessage(itError, dtOK, text, ""); }

// A point list that frees its points.
struct PointList {
  TPointList list;
  explicit PointList(const std::vector<plat::TPoint> &points) {
    for (const plat::TPoint &p : points)
      list.Add(new plat::TPoint(p));
  }
  ~PointList() { list.deleteItems(); }
};

bool ReadFile(const std::string &path, std::string &bytes, std::string &error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "Cannot open file \"" + path + "\". No such file or directory";
    return false;
  }
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// Writes the whole file, replacing an old one only once it is written whole;
// false with the error's text.
bool WriteFile(const std::string &path, const std::string &bytes, std::string &error) {
  bool opened = false;
  if (const int failure = plat::ReplaceFileContents(path, bytes, &opened)) {
    error = opened ? "Stream write error" : "Cannot create file \"" + path + "\". " + std::strerror(failure);
    return false;
  }
  return true;
}

std::unique_ptr<RoiBufferItem> CopyRecord(const RoiBufferItem &from, int pixels) {
  auto item = std::make_unique<RoiBufferItem>();
  item->roiType = from.roiType;
  item->label = from.label;
  item->bounds = from.bounds;
  std::copy(from.stats, from.stats + 20, item->stats);
  if (from.roiType >= 2 && from.roiType <= 4 && from.points && from.pointCount > 0) {
    item->points = std::make_unique<plat::TPoint[]>(from.pointCount);
    std::copy(from.points.get(), from.points.get() + from.pointCount, item->points.get());
    item->pointCount = from.pointCount;
  }
  if (from.mask && pixels > 0) {
    item->mask = std::make_unique<uint8_t[]>(pixels);
    std::copy(from.mask.get(), from.mask.get() + pixels, item->mask.get());
  }
  return item;
}

} // namespace

// ---- The region buffer

void WinDomain::roiToBuffer(TColor colour) {
  if (!currentImage || !currentImage->currentRoi)
    return;
  if (!roiBuffer)
    roiBuffer = std::make_unique<RoiBufferPtrList>();
  if (!currentImage->roiBuffers)
    currentImage->roiBuffers = std::make_unique<RoiBufferList>();
  valueBufferWinAssertOpen();
  auto item = CopyRecord(*currentImage->currentRoi, currentImage->pixelCount);
  item->colour = colour;
  item->present = true;
  roiBuffer->push_back(item.get());
  currentImage->roiBuffers->push_back(std::move(item));
  notifyAspect(aspRoiBuffer);
}

void WinDomain::clearRoiBuffer() {
  if (ImageList *active = getActiveImageArray())
    for (int i = 0; i < active->Count(); ++i) {
      nImage *image = active->getItem(i);
      if (!image)
        continue;
      image->roiBuffers.reset();
      if (image->currentRoi)
        image->currentRoi->present = true;
    }
  if (roiBuffer) {
    roiBuffer.reset();
    notifyAspect(aspRoiBuffer);
  }
}

void WinDomain::roiBufferChanged() { notifyAspect(aspRoiBuffer); }

// ---- Writers

void WinDomain::saveRoiPos(bool toFile) {
  if (!baseWin)
    return;
  if (toFile && !baseWin->runSaveFileDialog("Save Roi Position", "ROI file (*.roi)|*.roi", "ROI", ""))
    return;
  roifiles::ZoomBlock zoom;
  if (zoomRect)
    zoom = {true, zoomRect->left, zoomRect->top, zoomRect->right - zoomRect->left,
            zoomRect->bottom - zoomRect->top};
  std::vector<plat::TPoint> points;
  TPolyRoi *roi = getPolyRoi();
  if (activeRoiType > Rectangle) {
    TPointList *line = getPolyLine();
    if (!line) {
      ShowError("Velm was not able to save ROI. Make sure the ROI is set to visible");
      return;
    }
    for (int i = 0; i < line->Count(); ++i)
      points.push_back(*line->getItem(i));
  } else {
    TRoiShape *shape = roi ? roi->GetShape() : nullptr;
    if (!shape) {
      showGeneralMessage(itInformation, dtOK,
                         "Unable to save current ROI. Make cure the ROI is set to visible", "");
      return;
    }
    points = {{shape->Width, shape->Height}, {shape->Left, shape->Top}};
  }
  StringEdit lines;
  for (const std::string &line : roifiles::RoiTextLines(imageSize, zoom, activeRoiType, points))
    lines.add(line);
  if (toFile)
    lines.saveToFile(baseWin->getSaveFileName());
  else
    lines.copyToClipboard();
}

void WinDomain::saveRoiSeg() {
  if (!baseWin || !baseWin->getSegmentDialog())
    return;
  TPointList *pixels = baseWin->getSegmentDialogPixels(true);
  if (!pixels || pixels->Count() == 0) {
    ShowError("Velm was not able to save the ROI segment.");
    return;
  }
  if (!baseWin->runSaveFileDialog("Save Segmented Pixel Positions", "SEG file (*.seg)|*.seg", "ROISegment",
                                  ""))
    return;
  BusyCursorScope busy(baseWin, BusyCursor);
  roifiles::ZoomBlock zoom;
  if (zoomRect)
    zoom = {true, zoomRect->left, zoomRect->top, zoomRect->right - zoomRect->left,
            zoomRect->bottom - zoomRect->top};
  std::vector<plat::TPoint> points;
  for (int i = 0; i < pixels->Count(); ++i)
    points.push_back(*pixels->getItem(i));
  std::string error;
  if (!WriteFile(baseWin->getSaveFileName(), roifiles::SegBytes(imageSize, zoom, points), error))
    ShowError(error);
}

void WinDomain::saveRoiBuffer() {
  if (!baseWin || !baseWin->runSaveFileDialog(
                      "Save ROI Buffer", "Buffer file (*.buf)|*.buf|All files (*.*)|*.*", "ROI.buf", "buf"))
    return;
  BusyCursorScope busy(baseWin, BusyCursor);
  roifiles::ZoomBlock zoom;
  if (zoomRect)
    zoom = {true, zoomRect->left, zoomRect->top, zoomRect->right - zoomRect->left,
            zoomRect->bottom - zoomRect->top};
  std::vector<const RoiBufferList *> images;
  if (ImageList *active = getActiveImageArray())
    for (int i = 0; i < active->Count(); ++i)
      images.push_back(active->getItem(i) ? active->getItem(i)->roiBuffers.get() : nullptr);
  std::string error;
  if (!WriteFile(baseWin->getSaveFileName(), roifiles::BufferBytes(imageSize, zoom, images), error))
    showGeneralMessage(itError, dtOK, error, "");
}

// ---- Readers

namespace {

// Applies a file's display size and zoom as the readers do.
void ApplyHeader(WinDomain &d, const std::optional<DisplaySize> &size,
                 const std::optional<roifiles::ZoomBlock> &zoom) {
  if (!size)
    return;
  d.setImageSize(*size);
  if (zoom && zoom->on) {
    d.setZoom(true, true);
    d.setZoomRect(zoom->left, zoom->top, zoom->width, zoom->height, false);
  } else {
    d.setZoom(false, true);
  }
}

} // namespace

void WinDomain::openRoi(std::string fileName) {
  StringEdit text;
  if (fileName.empty())
    text.pasteFromClipboard();
  else
    text.loadFromFile(fileName);
  if (text.getCount() == 0)
    return;
  BusyCursorScope busy(baseWin, BusyCursor);
  std::vector<std::string> lines;
  for (int i = 0; i < text.getCount(); ++i)
    lines.push_back(text.getLine(i));
  roifiles::RoiText roiText;
  const roifiles::RoiTextResult result = roifiles::ParseRoiText(lines, roiText);
  ApplyHeader(*this, roiText.size, roiText.zoom);
  if (result == roifiles::RoiTextResult::BadKeyword) {
    ShowError(kBadRoiFile);
    return;
  }
  if (result == roifiles::RoiTextResult::BadPoint) {
    ShowError(kBadRoiFile);
    setRoi(false);
    return;
  }
  RoiAttrib::GetInstance()->roiType = static_cast<RoiType>(roiText.shape);
  activeRoiType = static_cast<RoiType>(roiText.shape);
  roiUpdateScope = ruAllImages;
  polyRoiAssertOpen();
  if (TPolyRoi *roi = getPolyRoi()) {
    roi->UpdateZoomScalingFactor(zoomRect.get(), static_cast<short>(displayedImageSize));
    PointList points(roiText.points);
    roi->CreateRoi(&points.list, ruAllImages);
  }
}

void WinDomain::openSeg(std::string fileName) {
  BusyCursorScope busy(baseWin, BusyCursor);
  std::string bytes, error;
  roifiles::SegFile seg;
  if (!ReadFile(fileName, bytes, error) || !roifiles::ParseSeg(bytes, seg, error)) {
    showGeneralMessage(itInformation, dtOK, error, "");
    setRoi(false);
    return;
  }
  ApplyHeader(*this, seg.size, seg.zoom);
  RoiAttrib::GetInstance()->roiType = Scatter;
  activeRoiType = Scatter;
  roiUpdateScope = ruAllImages;
  polyRoiAssertOpen();
  if (TPolyRoi *roi = getPolyRoi()) {
    roi->UpdateZoomScalingFactor(zoomRect.get(), static_cast<short>(displayedImageSize));
    PointList points(seg.points);
    roi->CreateRoi(&points.list, ruAllImages);
  }
}

void WinDomain::openRoiBuffer(std::string fileName) {
  setRoi(false);
  BusyCursorScope busy(baseWin, BusyCursor);
  std::string bytes, error;
  roifiles::BufferFile file;
  ImageList *active = getActiveImageArray();
  const int c = active ? active->Count() : 0;
  // The whole file is read and checked before anything changes.
  if (!ReadFile(fileName, bytes, error) || !roifiles::ParseBuffer(bytes, file, error)) {
    valueBufferWinClose();
    showGeneralMessage(itError, dtOK, error, "");
    return;
  }
  const int s = static_cast<int>(file.slices.size());
  if (s != c) {
    const int m = getSliceCount();
    if (!isMultiDim())
      error = "Incorrect number of slices (" + std::to_string(c) +
              ") in buffer file, expected: " + std::to_string(s);
    else if (s != m)
      error = "Incorrect number of slices (" + std::to_string(m) +
              ")in buffer file, expected: " + std::to_string(s);
    if (!error.empty()) {
      valueBufferWinClose();
      showGeneralMessage(itError, dtOK, error, "");
      return;
    }
    scrollAndUpdate(0, true);
    setSelectedItem(1);
    scrollComboChange(1u);
    active = getActiveImageArray();
  }
  ApplyHeader(*this, file.size, file.zoom);
  if (roiBuffer && active) {
    for (int i = 0; i < active->Count(); ++i)
      if (nImage *image = active->getItem(i))
        image->roiBuffers.reset();
    roiBuffer.reset();
  }
  setRoi(true);
  const bool sliceMode = isMultiDim() && getSelectedItemText() == SERIES_SLICE;
  int lastWithRegions = -1;
  for (int k = 0; k < s && active && k < active->Count(); ++k) {
    scrollAndUpdate(k, false);
    nImage *image = active->getItem(k);
    currentImage = image;
    if (!image)
      continue;
    const std::vector<roifiles::BufferRegion> &regions = file.slices[k];
    if (regions.empty()) {
      if (!image->currentRoi)
        image->currentRoi = std::make_unique<RoiBufferItem>();
      image->currentRoi->present = false;
      continue;
    }
    TPolyRoi *roi = getPolyRoi();
    if (roi)
      roi->SetActiveRoi(image);
    for (const roifiles::BufferRegion &region : regions) {
      RoiAttrib::GetInstance()->roiType = static_cast<RoiType>(region.shape);
      activeRoiType = static_cast<RoiType>(region.shape);
      if (roi) {
        roi->SetCurrentImage(image);
        PointList points(region.points);
        if (sliceMode)
          roi->DeepCopyRois(&points.list, k);
        else
          roi->CreateRoi(&points.list, ruCurrentImage);
      } else {
        // Without an editor the record takes the stored geometry as it is.
        image->currentRoi = std::make_unique<RoiBufferItem>();
        image->currentRoi->roiType = region.shape;
        if (region.shape <= Rectangle && region.points.size() == 2) {
          const plat::TPoint size = region.points[0], pos = region.points[1];
          image->currentRoi->bounds = {pos.X, pos.Y, pos.X + size.X, pos.Y + size.Y};
        } else if (!region.points.empty()) {
          image->currentRoi->pointCount = static_cast<int>(region.points.size());
          image->currentRoi->points = std::make_unique<plat::TPoint[]>(region.points.size());
          std::copy(region.points.begin(), region.points.end(), image->currentRoi->points.get());
        }
      }
      if (!image->currentRoi)
        image->currentRoi = std::make_unique<RoiBufferItem>();
      image->currentRoi->label = region.label;
      image->currentRoi->present = true;
      roiToBuffer(0xFFFFFF);
    }
    lastWithRegions = k;
  }
  activeRoiType = RoiAttrib::GetInstance()->roiType;
  scrollAndUpdate(lastWithRegions >= 0 ? lastWithRegions : 0, true);
}

void WinDomain::loadRoiPos(bool fromFile) {
  if (!baseWin)
    return;
  if (!fromFile) {
    openRoi("");
    return;
  }
  if (!baseWin->runOpenFileDialog("Load ROI/SEG file", "ROI file(*.roi)|*.roi|SEG file(*.seg)|*.seg", "", 0))
    return;
  if (baseWin->getOpenFileFilterIndex() <= 1)
    openRoi(baseWin->getOpenFileName());
  else
    openSeg(baseWin->getOpenFileName());
}

void WinDomain::loadRoiBuffer() {
  if (!baseWin || !baseWin->runOpenFileDialog("Load multi-ROI (ROI buffer) file",
                                              "ROI Buffer file(*.buf)|*.buf|All files|*.*", "ROIbuffer", 0))
    return;
  openRoiBuffer(baseWin->getOpenFileName());
}

// ---- Segment pixels

void WinDomain::setSegmentPixels(TPointList *pixels) {
  segmentPixels = pixels;
  if (pixels)
    drawSegmPixels();
}

void WinDomain::drawSegmPixels() {
  if (!bitmap)
    return;
  notifyUpdateBitmap();
  const int marker = GeneralSettings::GetInstance()->paletteColors + 1;
  for (int i = 0; segmentPixels && i < segmentPixels->Count(); ++i) {
    const plat::TPoint p = *segmentPixels->getItem(i);
    if (p.X >= 0 && p.Y >= 0 && p.X < bitmap->width && p.Y < bitmap->height)
      bitmap->ScanLine(p.Y)[p.X] = static_cast<uint8_t>(marker);
  }
  notifyAspect(aspUpdateScreen);
}

void WinDomain::cmSegmentUpdate() {
  if (!baseWin)
    return;
  segmentPixelsShown = true;
  if (baseWin->getSegmentDialog())
    segmentPixels = baseWin->getSegmentDialogPixels(false);
  if (!segmentPixels || segmentPixels->Count() == 0)
    return;
  drawSegmPixels();
  if (TRoiIntensityForm *curves = baseWin->getRoiCurvesWin()) {
    if (roiCurveImages)
      for (int i = 0; i < roiCurveImages->Count(); ++i)
        getRoiDataFromSegmPixels(roiCurveImages->getItem(i), segmentPixels);
    UpdateDynamicROI(curves);
  }
}

void WinDomain::cmSegmentRoiToBuffer() {
  if (!baseWin || !segmentRoiStruct || !currentImage)
    return;
  segmentPixels = baseWin->getSegmentDialogPixels(true);
  if (!segmentPixels || segmentPixels->Count() == 0)
    return;
  std::unique_ptr<RoiBufferItem> remembered = std::move(currentImage->currentRoi);
  auto item = std::make_unique<RoiBufferItem>();
  item->roiType = Scatter;
  const ROIstruct &r = *segmentRoiStruct;
  item->stats[0] = r.mean, item->stats[1] = r.max, item->stats[2] = r.min, item->stats[3] = r.area;
  item->stats[4] = r.sd;
  item->pointCount = segmentPixels->Count();
  item->points = std::make_unique<plat::TPoint[]>(item->pointCount);
  for (int i = 0; i < item->pointCount; ++i)
    item->points[i] = *segmentPixels->getItem(i);
  currentImage->currentRoi = std::move(item);
  roiToBuffer(0xFFFFFF);
  if (remembered)
    currentImage->currentRoi = std::move(remembered);
}

void WinDomain::cmSegmentRoiToBufferAllSlices() {
  ImageList *active = getActiveImageArray();
  for (int i = 0; active && i < active->Count(); ++i) {
    doScroll(i);
    notifyAspect(aspImageTools);
    cmSegmentRoiToBuffer();
  }
}

// ---- Small region services

void WinDomain::updateRoiShape() {
  activeRoiType = RoiAttrib::GetInstance()->roiType;
  if (getRoiOn()) {
    if (activeRoiType == Polygon)
      setStatusText(kPolygonHint);
    else
      setStatusTextImageNo();
  }
  if (TPolyRoi *roi = getPolyRoi())
    roi->NotifyRoiShapeChange();
}

void WinDomain::setRoiHistogram(bool on) {
  if (!baseWin || showHistogram == on)
    return;
  showHistogram = on;
  TPolyRoi *roi = getPolyRoi();
  if (on && roi) {
    roiHistogramWinAssertOpen();
    baseWin->updateRoiHistogramCurve(roi->GetSortedRoiList());
  } else {
    roiHistogramWinClose();
  }
}
