// The window domain's region buffer and region files: storing and clearing
// buffered regions, writing and reading ".roi", ".seg" and ".buf" files, and
// the segment pixels of the segmentation dialog.

#include "app/domain/WinDomain.h"
#include "app/fileio/RoiFiles.h"
#include "parameters/GeneralSettings.h"
#include "parameters/RoiAttrib.h"
#include "platform/rtl/FileReplace.h"
#include "regionkit/RoiGeometry.h"
#include "regionkit/RoiWindowLinks.h"
#include "regionkit/TPolyRoi.h"
#include "utilities/MessageSink.h"
#include "utilities/RunFeedback.h"
#include "utilities/StringEdit.h"
#include "utilities/geometry/TPointList.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

constexpr const char *kBadRoiFile = "Format of ROI-file seems to be incorrect";
// Shown by updateRoiShape when the polygon shape is chosen while region mode is on.
constexpr const char *kPolygonHint = "Press <Alt> or <Ctrl> + left button to complete";

void ShowError(const std::string &text) { showGeneralMessage(itError, dtOK, text, ""); }

// A point list that frees its points.
struct PointList {
  TPointList list;
  explicit PointList(const std::vector<plat::TPoint> &points) {
    for (const plat::TPoint &p : points)
      list.Add(new plat::TPoint(p));
  }
  // Runs when the enclosing block ends, just after CreateRoi or DeepCopyRois has returned, so
  // neither the list nor its points may be used beyond that call.
  ~PointList() { list.deleteItems(); }
};

bool ReadFile(const std::string &path, std::string &bytes, std::string &error) {
  // Binary mode matters because the .seg and .buf contents are parsed byte by byte, and text mode
  // would translate line ends on Windows. An empty file counts as read and is left to the parser
  // to judge.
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
  // A nonzero result is an error number. opened tells whether the failure came before or after the
  // file could be created, which decides between the two messages.
  if (const int failure = plat::ReplaceFileContents(path, bytes, &opened)) {
    error = opened ? "Stream write error" : "Cannot create file \"" + path + "\". " + std::strerror(failure);
    return false;
  }
  return true;
}

// Makes a deep copy, so the buffer and the image can change or free their records independently.
// pixels is the length of the mask, which must hold at least that many bytes. Colour and presence
// are not copied; roiToBuffer sets them.
std::unique_ptr<RoiBufferItem> CopyRecord(const RoiBufferItem &from, int pixels) {
  auto item = std::make_unique<RoiBufferItem>();
  item->roiType = from.roiType;
  item->label = from.label;
  item->bounds = from.bounds;
  std::copy(from.stats, from.stats + 20, item->stats);
  // Just the types 2 to 4 are described by points. The others are given by their bounds, so
  // leftover points are not carried along.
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

// Region buffer files hold their regions in the order of the voxels of the
// file a series was read from: a NIfTI series whose reader mirrored its
// columns or rows has its regions mirrored back on writing, and again on
// reading. Coordinates go from the picture's window to image pixels, are
// mirrored there about the file's frame (a border between pixels m - x, a
// pixel m - 1 - x) and go back with the zoom rectangle mirrored likewise.
class FileOrder {
public:
  // Prepares the two scalings, from for the order the coordinates are in and to for the other one.
  // Mirroring twice gives the start again, so the same class serves writing and reading.
  FileOrder(const ImageSeries &series, const nImage *image, int displayed, const roifiles::ZoomBlock &zoom)
      : columns(series.columnsMirrored), rows(series.rowsMirrored), mirroredZoom(zoom) {
    // Without an image or a display size there is no scale to convert with. Both flags are then
    // cleared, Any() is false and Zoom() returns the rectangle unchanged.
    if (!image || image->width <= 0 || displayed <= 0)
      columns = rows = false;
    if (!Any())
      return;
    const ImagePar *p = image->GetImageParameters();
    // The reader centres a narrower slice in its square.
    auto frame = [](int square, int stored) {
      // Returns the m about which positions are mirrored. A slice of 201 columns centred in 256
      // has a margin of 55 / 2 = 27 on the left, so m is 2 * 27 + 201 = 255, and its left edge 27
      // lands on its right edge 228. Mirroring about 256 would shift it by one pixel.
      return stored > 0 && stored < square ? 2 * ((square - stored) / 2) + stored : square;
    };
    mx = frame(image->width, p ? p->columns : 0);
    my = frame(image->height, p ? p->rows : 0);
    const float zoomFactor = zoom.on ? static_cast<float>(zoom.width) / image->width : 1.0f;
    // The scaling holds the zoom factor, the image pixels per screen pixel and the zoom offset. At
    // 256 columns shown on 512 with a zoom 128 wide, the first two are 0.5 and 0.5.
    from = {zoomFactor, static_cast<float>(image->width) / displayed, zoom.on ? zoom.left : 0,
            zoom.on ? zoom.top : 0};
    // The rectangle is mirrored in image pixels, where its old right edge becomes the new left
    // one. With m 256, left 40 and width 100 the new left is 116, and mirroring that again returns
    // 40.
    if (zoom.on) {
      if (columns)
        mirroredZoom.left = mx - zoom.left - zoom.width;
      if (rows)
        mirroredZoom.top = my - zoom.top - zoom.height;
    }
    // Mirroring changes where the zoom rectangle lies but not its size, so the target scaling
    // differs from the source in its offsets alone.
    to = from;
    to.zoomLeft = mirroredZoom.on ? mirroredZoom.left : 0;
    to.zoomTop = mirroredZoom.on ? mirroredZoom.top : 0;
  }
  bool Any() const { return columns || rows; }
  const roifiles::ZoomBlock &Zoom() const { return mirroredZoom; }

  // A point on the borders between pixels (outlines, rectangle corners).
  plat::TPoint Border(plat::TPoint w) const { return Mirror(w, 0, false); }
  // A whole pixel (ellipse corners, which the ellipse includes; scatter points).
  plat::TPoint Pixel(plat::TPoint w, bool scatter) const { return Mirror(w, 1, scatter); }

  // The record with its coordinates in the other order.
  std::unique_ptr<RoiBufferItem> Record(const RoiBufferItem &item) const {
    // The copy carries type, label and geometry; statistics, colour and mask stay behind in the
    // original, which is not changed.
    auto out = std::make_unique<RoiBufferItem>();
    out->roiType = item.roiType;
    out->label = item.label;
    const TRect &b = item.bounds;
    if (item.roiType == Ellipse || item.roiType == Rectangle) {
      // An ellipse includes its corner pixels and a rectangle's corners lie on borders, hence the
      // difference of one. In image pixels with m 256, a rectangle from 10 to 30 becomes 226 to
      // 246 and an ellipse 225 to 245.
      const int inner = item.roiType == Ellipse;
      const plat::TPoint a = Mirror({b.left, b.top}, inner, false),
                         c = Mirror({b.right, b.bottom}, inner, false);
      // Mirroring swaps left with right or top with bottom, so the corners are put in order again.
      // Without this, width or height would come out negative.
      out->bounds = {std::min(a.X, c.X), std::min(a.Y, c.Y), std::max(a.X, c.X), std::max(a.Y, c.Y)};
    } else if (item.points && item.pointCount > 0) {
      out->pointCount = item.pointCount;
      out->points = std::make_unique<plat::TPoint[]>(item.pointCount);
      for (int i = 0; i < item.pointCount; ++i)
        out->points[i] = item.roiType == Scatter ? Pixel(item.points[i], true) : Border(item.points[i]);
    }
    return out;
  }
  // A region as read: (width, height) and (left, top) for ellipses and
  // rectangles, else its points.
  void Region(roifiles::BufferRegion &r) const {
    if (r.shape == Ellipse || r.shape == Rectangle) {
      // Ellipses and rectangles need exactly a size and a position. A region with another number
      // of points is left as it was read.
      if (r.points.size() != 2)
        return;
      RoiBufferItem item;
      item.roiType = r.shape;
      const plat::TPoint size = r.points[0], at = r.points[1];
      // Size and position are turned into corners so that Record can do the mirroring, and back
      // afterwards. In unscaled pixels with m 256 and columns mirrored, a rectangle of 20 by 10 at
      // (10, 5) ends as 20 by 10 at (226, 5).
      item.bounds = {at.X, at.Y, at.X + size.X, at.Y + size.Y};
      const TRect b = Record(item)->bounds;
      r.points = {{b.right - b.left, b.bottom - b.top}, {b.left, b.top}};
      return;
    }
    for (plat::TPoint &q : r.points)
      q = r.shape == Scatter ? Pixel(q, true) : Border(q);
  }

private:
  // Mirroring happens in image pixels because the frame is known there; in window coordinates it
  // would depend on zoom and display size. With m 256, x 10 goes to 246 as a border and to 245 as
  // a whole pixel.
  plat::TPoint Mirror(plat::TPoint w, int inner, bool scatter) const {
    plat::TPoint image = from.ToImage(w, scatter);
    if (columns)
      image.X = mx - inner - image.X;
    if (rows)
      image.Y = my - inner - image.Y;
    return to.ToWindow(image, scatter);
  }

  bool columns, rows;
  int mx = 0, my = 0;
  roifiles::ZoomBlock mirroredZoom;
  regionkit::RoiScaling from, to;
};

} // namespace

// ---- The region buffer

void WinDomain::roiToBuffer(TColor colour) {
  // Copies the current region into the buffer. The image's list owns the copy, while the domain's
  // list holds a plain pointer to the same record, so a record must leave both lists together.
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
  // The raw pointer has to be taken before the move on the next line, after which item is null.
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
      // This frees the records that roiBuffer still points to, so nothing may read that list until
      // it is reset below.
      image->roiBuffers.reset();
      if (image->currentRoi)
        image->currentRoi->present = true;
    }
  // Listeners are told just when a buffer existed, so clearing twice sends one notice.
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
  // The zoom is stored as left, top, width and height, not as two corners. Without a zoom the
  // block keeps its default state.
  if (zoomRect)
    zoom = {true, zoomRect->left, zoomRect->top, zoomRect->right - zoomRect->left,
            zoomRect->bottom - zoomRect->top};
  std::vector<plat::TPoint> points;
  TPolyRoi *roi = getPolyRoi();
  // Shapes beyond Rectangle are saved as their outline points, which the editor supplies. If it
  // has none, the method stops and no file is written.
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
    // The size comes first and the position second, the order in which openRoiBuffer and FileOrder
    // also take such regions. A shape of 40 by 30 at (100, 50) gives (40, 30) and (100, 50).
    points = {{shape->Width, shape->Height}, {shape->Left, shape->Top}};
  }
  StringEdit lines;
  for (const std::string &line : roifiles::RoiTextLines(imageSize, zoom, activeRoiType, points))
    lines.add(line);
  // The same lines go to the file or the clipboard, so openRoi can read either with one parser.
  if (toFile)
    lines.saveToFile(baseWin->getSaveFileName());
  else
    lines.copyToClipboard();
}

void WinDomain::saveRoiSeg() {
  if (!baseWin || !baseWin->getSegmentDialog())
    return;
  TPointList *pixels = baseWin->getSegmentDialogPixels(true);
  // The pixels are fetched and checked before a file name is asked for, so an empty segment does
  // not bring up the save dialog.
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
  ImageList *active = getActiveImageArray();
  // The order is worked out from the first image and applied to the whole series. Without an image
  // it changes nothing.
  const FileOrder order(imageSeries, active && active->Count() > 0 ? active->First() : nullptr,
                        displayedImageSize, zoom);
  std::vector<const RoiBufferList *> images;
  // The mirrored copies must live until BufferBytes has run, as images just points to them. The
  // vector gets its full size at once, because growing it later would move the lists those
  // pointers refer to.
  std::vector<RoiBufferList> mirrored(active ? static_cast<size_t>(active->Count()) : 0);
  for (int i = 0; active && i < active->Count(); ++i) {
    const RoiBufferList *list = active->getItem(i) ? active->getItem(i)->roiBuffers.get() : nullptr;
    if (list && order.Any()) {
      for (const auto &item : *list)
        mirrored[size_t(i)].push_back(order.Record(*item));
      list = &mirrored[size_t(i)];
    }
    // An image without regions adds a null entry, not nothing, so position i in images stays slice
    // i of the series.
    images.push_back(list);
  }
  std::string error;
  if (!WriteFile(baseWin->getSaveFileName(), roifiles::BufferBytes(imageSize, order.Zoom(), images), error))
    showGeneralMessage(itError, dtOK, error, "");
}

// ---- Readers

namespace {

// Applies a file's display size and zoom as the readers do.
void ApplyHeader(WinDomain &d, const std::optional<DisplaySize> &size,
                 const std::optional<roifiles::ZoomBlock> &zoom) {
  // A zoom counts just together with a display size: without the size, both settings of the
  // picture stay as they are.
  if (!size)
    return;
  // The display size is set before the zoom, and a file without an active zoom switches off the
  // one on screen, so its window coordinates fit the picture.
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
  // An empty name means the clipboard, which is how loadRoiPos(false) uses this method.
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
  // An unknown keyword leaves region mode as it is, whereas a bad point also switches it off.
  if (result == roifiles::RoiTextResult::BadKeyword) {
    ShowError(kBadRoiFile);
    return;
  }
  if (result == roifiles::RoiTextResult::BadPoint) {
    ShowError(kBadRoiFile);
    setRoi(false);
    return;
  }
  // The shape goes into both the shared attributes and the domain before the editor opens, and the
  // scope is set to all images to match the CreateRoi call below.
  RoiAttrib::GetInstance()->roiType = static_cast<RoiType>(roiText.shape);
  activeRoiType = static_cast<RoiType>(roiText.shape);
  roiUpdateScope = ruAllImages;
  polyRoiAssertOpen();
  if (TPolyRoi *roi = getPolyRoi()) {
    // The header may have changed zoom and display size, and an editor that was already open would
    // still use the old ones. It is updated before the points, which are window positions, reach
    // it.
    roi->UpdateZoomScalingFactor(zoomRect.get(), static_cast<short>(displayedImageSize));
    PointList points(roiText.points);
    roi->CreateRoi(&points.list, ruAllImages);
  }
}

void WinDomain::openSeg(std::string fileName) {
  BusyCursorScope busy(baseWin, BusyCursor);
  std::string bytes, error;
  roifiles::SegFile seg;
  // Reading and parsing are joined so that either failure shows its own text. In both cases the
  // display size and zoom are untouched, but region mode ends.
  if (!ReadFile(fileName, bytes, error) || !roifiles::ParseSeg(bytes, seg, error)) {
    showGeneralMessage(itInformation, dtOK, error, "");
    setRoi(false);
    return;
  }
  ApplyHeader(*this, seg.size, seg.zoom);
  // A segment file holds a set of single pixels, not an outline, so the shape is Scatter whatever
  // was chosen before.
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
  // Region mode is closed before the load and reopened further down, so that the editor starts
  // with the file's size and zoom.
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
  // A buffer file has one entry for each image of the list it was saved from. In a
  // multidimensional series the count may fit the slices instead of the active list: with 5
  // dynamics of 20 slices, a file of 20 entries differs from 5 active images but equals the slice
  // count, so it is accepted.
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
    // Changing the selected dimension can replace the active list, so it is fetched again; the old
    // pointer would lead to images along the wrong axis.
    active = getActiveImageArray();
  }
  // A file of this build holds the zoom rectangle and the regions in the
  // order of the series' file; the picture takes them in its own.
  const nImage *first = active && active->Count() > 0 ? active->First() : nullptr;
  // Keeps the zoom as the file has it. file.zoom may be replaced by its mirrored form on the next
  // lines, but the regions were stored relative to this one.
  const roifiles::ZoomBlock fileZoom = file.zoom.value_or(roifiles::ZoomBlock());
  if (file.fileOrder && file.zoom)
    file.zoom = FileOrder(imageSeries, first, displayedImageSize, fileZoom).Zoom();
  ApplyHeader(*this, file.size, file.zoom);
  // The order is built again after the header is applied, because points are scaled by
  // displayedImageSize as it stands then. The zoom rectangle above is mirrored in image pixels and
  // does not depend on that scale.
  if (const FileOrder order(imageSeries, first, displayedImageSize, fileZoom); file.fileOrder && order.Any())
    for (auto &regions : file.slices)
      for (roifiles::BufferRegion &region : regions)
        order.Region(region);
  // The records held by the images go first and the domain's pointers to them right after, so the
  // new regions do not add to the old ones.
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
    // roiToBuffer stores into currentImage, so this must be the image the regions belong to.
    currentImage = image;
    if (!image)
      continue;
    const std::vector<roifiles::BufferRegion> &regions = file.slices[k];
    if (regions.empty()) {
      if (!image->currentRoi)
        image->currentRoi = std::make_unique<RoiBufferItem>();
      // An image without regions in the file still gets a record, marked as not present, so that
      // it does not show a region left from before.
      image->currentRoi->present = false;
      continue;
    }
    TPolyRoi *roi = getPolyRoi();
    if (roi)
      roi->SetActiveRoi(image);
    for (const roifiles::BufferRegion &region : regions) {
      // Regions on one image can differ in shape, so the type is set anew before each one is
      // created.
      RoiAttrib::GetInstance()->roiType = static_cast<RoiType>(region.shape);
      activeRoiType = static_cast<RoiType>(region.shape);
      if (roi) {
        roi->SetCurrentImage(image);
        PointList points(region.points);
        // With the slice dimension selected the region is copied for slice k; otherwise it is
        // created on the current image alone.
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
          // Size and position become two corners: (40, 30) at (100, 50) gives bounds from (100,
          // 50) to (140, 80).
          image->currentRoi->bounds = {pos.X, pos.Y, pos.X + size.X, pos.Y + size.Y};
        } else if (!region.points.empty()) {
          image->currentRoi->pointCount = static_cast<int>(region.points.size());
          image->currentRoi->points = std::make_unique<plat::TPoint[]>(region.points.size());
          std::copy(region.points.begin(), region.points.end(), image->currentRoi->points.get());
        }
      }
      // The editor may have left the image without a record, and the label lines below need one.
      if (!image->currentRoi)
        image->currentRoi = std::make_unique<RoiBufferItem>();
      // Label and presence are set before roiToBuffer, which copies the record; set later, the
      // label would be missing from the buffered copy.
      image->currentRoi->label = region.label;
      image->currentRoi->present = true;
      roiToBuffer(0xFFFFFF);
    }
    lastWithRegions = k;
  }
  activeRoiType = RoiAttrib::GetInstance()->roiType;
  // Ends on the last image that received regions, so they are in view. Regions on images 3 and 7
  // leave 7 showing, and a file without regions leaves image 0.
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
  // The filter index follows the order of the filters in the dialog text, counted from 1, so
  // changing that order means changing this test. The extension itself is not looked at.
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
  // The list is kept by pointer and not copied, so it has to stay alive until segmentPixels is set
  // to something else.
  segmentPixels = pixels;
  if (pixels)
    drawSegmPixels();
}

void WinDomain::drawSegmPixels() {
  if (!bitmap)
    return;
  // The picture is updated first and the markers are written over it afterwards. Updating the
  // bitmap is also how the markers are removed, so doing it after the loop would wipe them out;
  // the loop is followed by a screen update alone.
  notifyUpdateBitmap();
  // The marker is the palette index one past the grey levels: with 200 palette colours it is 201.
  // It is stored in one byte, so the sum must not exceed 255.
  const int marker = GeneralSettings::GetInstance()->paletteColors + 1;
  for (int i = 0; segmentPixels && i < segmentPixels->Count(); ++i) {
    const plat::TPoint p = *segmentPixels->getItem(i);
    // Points can lie outside the bitmap, and writing them would run past the scan line.
    if (p.X >= 0 && p.Y >= 0 && p.X < bitmap->width && p.Y < bitmap->height)
      bitmap->ScanLine(p.Y)[p.X] = static_cast<uint8_t>(marker);
  }
  notifyAspect(aspUpdateScreen);
}

void WinDomain::cmSegmentUpdate() {
  if (!baseWin)
    return;
  segmentPixelsShown = true;
  // Without the dialog the list from an earlier setSegmentPixels stays in use.
  if (baseWin->getSegmentDialog())
    segmentPixels = baseWin->getSegmentDialogPixels(false);
  if (!segmentPixels || segmentPixels->Count() == 0)
    return;
  drawSegmPixels();
  if (TRoiIntensityForm *curves = baseWin->getRoiCurvesWin()) {
    // The statistics of the curve images are renewed before the chart is updated, since it draws
    // from their records.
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
  // roiToBuffer copies whatever the image's current region is, so the segment takes that place for
  // a moment. The user's own region is moved aside and put back at the end; if there was none, the
  // segment stays current.
  std::unique_ptr<RoiBufferItem> remembered = std::move(currentImage->currentRoi);
  auto item = std::make_unique<RoiBufferItem>();
  item->roiType = Scatter;
  const ROIstruct &r = *segmentRoiStruct;
  // The statistics use the same slots as getRoiDataFromSegmPixels: mean, maximum, minimum, area
  // and standard deviation. They come from segmentRoiStruct and are not computed here.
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
    // cmSegmentRoiToBuffer works on the current image, so the domain scrolls first and tells its
    // listeners before the segment is read. The last slice stays on screen afterwards.
    doScroll(i);
    notifyAspect(aspImageTools);
    cmSegmentRoiToBuffer();
  }
}

// ---- Small region services

void WinDomain::updateRoiShape() {
  // Takes over the shape chosen in the shared attributes. The status line changes just in region
  // mode, but an open editor is told in either case.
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
  // Without an editor the request is remembered in showHistogram and no window opens; setRoi looks
  // at the flag when region mode starts.
  if (on && roi) {
    roiHistogramWinAssertOpen();
    baseWin->updateRoiHistogramCurve(roi->GetSortedRoiList());
  } else {
    roiHistogramWinClose();
  }
}
