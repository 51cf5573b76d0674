/*
 * Lets the user draw, edit and measure a region of interest over a displayed image. Mouse, menu
 * and message handlers change one working form (outline shape, polygon anchors, freehand points or
 * scatter points) held in window coordinates. UpdateRoi turns that form into a region in image
 * pixels, and ApplyToScope stores it in the record of the images in scope and measures them.
 * SetActiveRoi goes the other way and rebuilds the working form from an image's record. Drawing
 * follows Kind(), which asks the domain, while move, rotate and flip follow RoiAttrib's type, so
 * the two must agree.
 */
#include "regionkit/TPolyRoi.h"

#include "parameters/RoiAttrib.h"
#include "regionkit/RoiStatistics.h"
#include "regionkit/RoiTransform.h"
#include "utilities/MessageSink.h"

#include <algorithm>
#include <cmath>
#include <numbers>

using regionkit::ScanRect;

namespace {

// Tells whether a click ends the polygon being drawn; such a click adds no vertex of its own.
bool ClosingShift(const plat::TShiftState &s) {
  return s.Contains(plat::ssAlt) || s.Contains(plat::ssCtrl) || s.Contains(plat::ssDouble);
}

void ShowInfo(const std::string &text) { showGeneralMessage(itInformation, dtOK, text, ""); }

} // namespace

TPolyRoi::TPolyRoi(RoiMessageTarget *owner, WinDomainInterface *domain, nImage *current, ImageList *images,
                   RoiUpdateScope *scope, unsigned char *overlayIndex)
    : owner(owner), domain(domain), current(current), activeList(images), scope(scope),
      overlayIndex(overlayIndex) {}

TPolyRoi::TPolyRoi(RoiMessageTarget *owner) : owner(owner) {}

// Shapes and anchors go first, while the view and the statistics window can still be told to let
// go of them; the owner is notified after that.
TPolyRoi::~TPolyRoi() {
  pointCopy.reset();
  freehand.reset();
  ClearAnchors();
  DiscardShape();
  scatter.reset();
  zoomRect.reset();
  NotifyChange(true);
  ClearSortedRoiList();
}

// ---- Helpers

RoiType TPolyRoi::Kind() const { return domain ? domain->getActiveRoiType() : Ellipse; }
// Zero without a current image, so a caller that divides by it has to test first, as
// UpdateZoomScalingFactor does.
int TPolyRoi::Columns() const { return current ? current->width : 0; }
int TPolyRoi::Rows() const { return current ? current->height : 0; }

void TPolyRoi::Invalidate() {
  if (view)
    view->Invalidate();
}

void TPolyRoi::DiscardShape() {
  if (!shape)
    return;
  // The statistics window and the view were handed the raw pointer, so both are told before the
  // shape is freed.
  if (statsWin)
    statsWin->SetRoiPtr(nullptr);
  if (view)
    view->ShapeDestroyed(shape.get());
  shape.reset();
}

void TPolyRoi::ClearAnchors() {
  if (!anchors)
    return;
  for (auto &a : *anchors) {
    a->Visible = false;
    if (view)
      view->ShapeDestroyed(a.get());
  }
  anchors.reset();
}

// With keepShape the outline survives, which lets a switch between ellipse and rectangle keep its
// position and size.
void TPolyRoi::DiscardParts(bool keepShape) {
  ClearAnchors();
  freehand.reset();
  scatter.reset();
  if (!keepShape)
    DiscardShape();
}

// An existing shape is reused and only its outline changes; the view is told about a shape only
// when it is new.
void TPolyRoi::NewShape(TShapeType outline) {
  if (!shape) {
    shape = std::make_unique<TRoiShape>(this, false, true);
    shape->ParentWidth = Width, shape->ParentHeight = Height;
    if (view)
      view->ShapeCreated(shape.get());
  }
  shape->Shape = outline;
  shape->Visible = true;
}

TPolyRoi::PointListPtr TPolyRoi::FromVector(const std::vector<plat::TPoint> &points) {
  PointListPtr list(new TPointList);
  for (const plat::TPoint &p : points)
    list->Add(new plat::TPoint(p));
  return list;
}

std::vector<plat::TPoint> TPolyRoi::ToVector(TPointList *list) {
  std::vector<plat::TPoint> v;
  if (!list)
    return v;
  v.reserve(list->Count());
  for (int i = 0; i < list->Count(); ++i)
    v.push_back(*list->getItem(i));
  return v;
}

// A null source gives an empty list, not a null one, because ToVector returns no points for it.
TPolyRoi::PointListPtr TPolyRoi::CopyList(TPointList *source) { return FromVector(ToVector(source)); }

// An anchor's left top corner is the vertex itself; its 4 x 4 size is just the marker. Without
// anchors the freehand points are used, and outlines and scatter points yield nothing.
std::vector<plat::TPoint> TPolyRoi::VertexList() const {
  std::vector<plat::TPoint> v;
  if (anchors) {
    for (const auto &a : *anchors)
      v.push_back({a->Left, a->Top});
  } else if (freehand) {
    v = ToVector(freehand.get());
  }
  return v;
}

// Overwrites the vertices in place, so the points must come in the order VertexList gave them.
// Surplus points, or surplus vertices, are left alone.
void TPolyRoi::WriteVertices(const std::vector<plat::TPoint> &points) {
  if (anchors) {
    for (size_t i = 0; i < points.size() && i < anchors->size(); ++i)
      (*anchors)[i]->SetBounds(points[i].X, points[i].Y, (*anchors)[i]->Width, (*anchors)[i]->Height);
  } else if (freehand) {
    for (int i = 0; i < freehand->Count() && i < static_cast<int>(points.size()); ++i)
      *freehand->getItem(i) = points[i];
  }
}

// ---- Messages

void TPolyRoi::NotifyChange(bool destroying) {
  if (destroying) {
    // The destroying notice goes to the owner once; plain change notices are not limited.
    if (destroyed)
      return;
    destroyed = true;
  }
  SendRoiMessage(owner, CM_ROICHANGED, destroying ? 1 : 0);
}

void TPolyRoi::Dispatch(TMessage &message) {
  switch (message.Msg) {
  case CM_ROIUPDATE:
  case CM_ROIWINUPDATE:
    CmRoiUpdate(message);
    break;
  case CM_ROIWINCLOSE:
    // Just the pointer is dropped here; DisplayRoiWin creates another window when it finds none.
    statsWin = nullptr;
    break;
  case CM_ROITOBUFFER:
  case CM_SAVEROI:
    SendRoiMessage(owner, message.Msg);
    break;
  case CM_ROIUPDATESCOPE:
    SendRoiMessage(owner, CM_ROIUPDATESCOPE, 0);
    break;
  case CM_TOGGLEHIDEROI:
    CmToggleHideRoi(message);
    break;
  default:
    break;
  }
}

void TPolyRoi::CmRoiUpdate(const TMessage &m) {
  Invalidate();
  if (shape && statsWin)
    statsWin->UpdateRoiPos();
  RoiUpdateScope s = ScopeInForce();
  bool noSnap = false;
  // A non-zero LParam with WParam 0 confines the update to the current image and leaves polygon
  // vertices unsnapped. A zero LParam also ends a drawing in progress.
  if (m.LParam != 0) {
    if (m.WParam == 0) {
      s = ruCurrentImage;
      noSnap = true;
    }
  } else {
    drawing = false;
  }
  // Result serves as input here: 0 keeps the outline's own width and height, non-zero lets the
  // size snap to pixels and, unless snapping is off, also spreads the region over the slices.
  UpdateRoi(s, noSnap, m.Result == 0);
  if (m.Result != 0 && !noSnap)
    AssertUpdateRoisInMultiDim();
  NotifyChange(false);
}

void TPolyRoi::CmToggleHideRoi(const TMessage &m) {
  // A zero low word takes the new state from the statistics window and applies it to the current
  // image alone; any other value hides the region throughout the scope in force.
  if ((m.WParam & 0xFFFF) == 0) {
    if (current && current->currentRoi && statsWin)
      current->currentRoi->present = !statsWin->HideCurrentRoi();
    SetActiveRoi(current);
    return;
  }
  if (!current)
    return;
  auto hide = [](nImage *image) {
    if (image && image->currentRoi)
      image->currentRoi->present = false;
  };
  const RoiUpdateScope s = ScopeInForce();
  if (s == ruCurrentImage || !activeList) {
    hide(current);
  } else {
    const int count = activeList->Count();
    // imageNo is used as a one-based position: with image 5 of 20, current-to-last covers indexes
    // 4 to 19 and current-to-first covers 0 to 4.
    const int n = current->imageNo;
    int first = 0, last = count - 1;
    if (s == ruCurrentToLast)
      first = n - 1;
    else if (s == ruCurrentToFirst)
      last = n - 1;
    for (int i = std::max(first, 0); i <= std::min(last, count - 1); ++i)
      hide(activeList->getItem(i));
  }
  SetActiveRoi(current);
}

// ---- Life cycle

void TPolyRoi::PlaceDefaultOutline(int shrink) {
  // Starts from a box of 30 window pixels about the middle, then snaps both corners. In a window
  // 512 wide they start at 241 and 271.
  int x = Width / 2 - 15, y = Height / 2 - 15, ix, iy;
  scaling.Snap(x, y, ix, iy);
  int rx = Width / 2 + 15, ry = Height / 2 + 15;
  scaling.Snap(rx, ry, ix, iy);
  int w = rx - x, h = ry - y;
  // Snapping can bring both corners to the same place; the box then gets the size of one pixel
  // instead of none.
  if (w == 0)
    w = pixelSize;
  if (h == 0)
    h = pixelSize;
  shape->SetBounds(x, y, std::max(w - shrink, 1), std::max(h - shrink, 1));
}

void TPolyRoi::Show() {
  const RoiType kind = Kind();
  if (kind == Ellipse || kind == Rectangle) {
    NewShape(kind == Ellipse ? stEllipse : stRectangle);
    PlaceDefaultOutline(1);
  }
  if (view && !statsWin) {
    statsWin = view->CreateStatisticsWindow(this);
    if (statsWin) {
      statsWin->SetCaption(kCaption);
      statsWin->Display();
    }
  }
  if (statsWin && shape) {
    statsWin->SetRoiPtr(shape.get());
    statsWin->UpdateRoiPos();
  }
  // The first display applies the region to the whole image list, whatever scope is in force.
  UpdateRoi(ruAllImages, false, false);
}

void TPolyRoi::SetSeriesDescription(const std::string &text) {
  if (statsWin)
    statsWin->SetCaption(kCaption + text);
}

void TPolyRoi::DisplayRoiWin() {
  if (!statsWin) {
    if (!view)
      return;
    statsWin = view->CreateStatisticsWindow(this);
    if (!statsWin)
      return;
    statsWin->SetCaption(kCaption);
    // A window made this late has missed the shape's creation, so it is given the shape now.
    if (shape) {
      statsWin->SetRoiPtr(shape.get());
      statsWin->UpdateRoiPos();
    }
  }
  statsWin->Display();
}

void TPolyRoi::HideRoiWin() {
  if (statsWin)
    statsWin->Hide();
}

// Applies the region again so that images newly in scope receive it. Images that fell out of scope
// keep the record they have, since nothing here clears it.
void TPolyRoi::HandleUpdateScopeChange() {
  UpdateRoi(ScopeInForce(), false, false);
  if (statsWin)
    statsWin->Update();
}

void TPolyRoi::NotifyRoiShapeChange() {
  // The point-based kinds have nothing to show until the user clicks, so the old form stays until
  // MouseDown starts the new one.
  const RoiType kind = Kind();
  if (kind != Ellipse && kind != Rectangle)
    return;
  DiscardParts(true);
  Invalidate();
  if (!shape) {
    NewShape(kind == Ellipse ? stEllipse : stRectangle);
    PlaceDefaultOutline(0);
    if (statsWin) {
      statsWin->SetRoiPtr(shape.get());
      statsWin->UpdateRoiPos();
    }
  }
  shape->Shape = kind == Ellipse ? stEllipse : stRectangle;
  UpdateRoi(ScopeInForce(), false, false);
}

// ---- Geometry

void TPolyRoi::GetNearestImagePixelPoint(int &x, int &y, int &ix, int &iy) {
  // Overwrites x and y with the snapped window position besides filling the image pixel, so a
  // caller that still needs the raw click must copy it first, as MouseDown does.
  scaling.Snap(x, y, ix, iy, Kind() == Scatter);
}

void TPolyRoi::UpdateZoomScalingFactor(TRect *zoom, short size) {
  scaling.zoomFactor = 1.0f;
  displaySize = size;
  const int c = Columns();
  if (zoom && c > 0) {
    // A zoom rectangle 512 wide over 256 columns gives a factor of 2. Its left and top are kept
    // too, because the scaling needs the offset as well as the factor.
    scaling.zoomFactor = static_cast<float>(zoom->right - zoom->left) / c;
    zoomRect = std::make_unique<TRect>(*zoom);
    scaling.zoomLeft = zoom->left;
    scaling.zoomTop = zoom->top;
  } else {
    zoomRect.reset();
    scaling.zoomLeft = scaling.zoomTop = 0;
  }
  scaling.displayFactor = size > 0 && c > 0 ? static_cast<float>(c) / size : 1.0f;
  // Must follow the assignments above, since PixelSize works from the scaling's own factors.
  pixelSize = scaling.PixelSize();
  // The same window coordinates may now mean other image pixels, so the current image is measured
  // again; the other images are not touched.
  UpdateRoi(ruCurrentImage, false, false);
  if (statsWin)
    statsWin->UpdateRoiPos();
}

void TPolyRoi::BuildOutlineRegion(bool keepSize) {
  int left = shape->Left, top = shape->Top, right = shape->Left + shape->Width,
      bottom = shape->Top + shape->Height;
  // A shape can have zero or negative extent. Zero becomes one pixel, and a negative one swaps the
  // edges so that left stays below right; the same is done for the rows.
  if (right == left)
    right = left + pixelSize;
  else if (right < left)
    std::swap(left, right);
  if (bottom == top)
    bottom = top + pixelSize;
  else if (bottom < top)
    std::swap(top, bottom);
  int l, t, r, b;
  scaling.Snap(left, top, l, t);
  scaling.Snap(right, bottom, r, b);
  // Snapping has already moved left and top. With keepSize the outline only shifts to that corner;
  // otherwise its far corner lands on a pixel boundary too, which may change its size.
  if (keepSize)
    shape->SetBounds(left, top, shape->Width, shape->Height);
  else
    shape->SetBounds(left, top, right - left, bottom - top);
  // The scan rectangle is the box plus 3 pixels on every side, cut to the image: with l = 2 it
  // starts at column 0, not at -1.
  scan = {std::max(l - 3, 0), std::max(t - 3, 0), std::min(r + 3, Columns() - 1),
          std::min(b + 3, Rows() - 1)};
  region =
      shape->Shape == stEllipse ? RoiRegion::Ellipse(l, t, r + 1, b + 1) : RoiRegion::Rectangle(l, t, r, b);
}

// `out`, when given, must have room for one point per anchor; UpdateRoi sizes it that way. It
// receives the snapped positions, which are also written back to the anchors so that display and
// record agree. Besides returning the region, the call replaces scan and scanCopy.
std::unique_ptr<RoiRegion> TPolyRoi::CreatePolyLineRgn(plat::TPoint *out, bool noSnap) {
  std::vector<plat::TPoint> image;
  if (anchors) {
    for (size_t i = 0; i < anchors->size(); ++i) {
      TRoiShape &a = *(*anchors)[i];
      if (!noSnap) {
        int x = a.Left, y = a.Top, ix, iy;
        scaling.Snap(x, y, ix, iy);
        a.SetBounds(x, y, a.Width, a.Height);
        Invalidate();
      }
      if (out)
        out[i] = {a.Left, a.Top};
      image.push_back(scaling.ToImage({a.Left, a.Top}));
    }
  }
  const std::vector<plat::TPoint> kept = regionkit::DropReturnsToFirst(image);
  scan = regionkit::WidenedBox(kept, 5, Columns(), Rows());
  scanCopy = scan;
  return RoiRegion::Polygon(kept.data(), static_cast<int>(kept.size()));
}

// Builds the region from a stored record and not from the working form, so saved regions can be
// measured without loading them. `box` receives the rectangle to scan.
std::unique_ptr<RoiRegion> TPolyRoi::MakeTempRgn(RoiBufferItem *record, ScanRect &box) {
  if (!record)
    return nullptr;
  return regionkit::MakeTempRgn(*record, scaling, Columns(), Rows(), box);
}

// ---- Applying the region

void TPolyRoi::UpdateRoi(RoiUpdateScope s, bool noSnap, bool keepSize) {
  // The old region goes before the kind is looked at. If the working form is missing, the early
  // returns below leave no region, and records stay as they were.
  scan = {0, 0, 0, displaySize};
  region.reset();
  const RoiType kind = Kind();
  std::vector<plat::TPoint> points;
  switch (kind) {
  case Ellipse:
  case Rectangle:
    if (!shape)
      return;
    BuildOutlineRegion(keepSize);
    break;
  case Freehand: {
    if (!freehand)
      return;
    points = ToVector(freehand.get());
    std::vector<plat::TPoint> closed = points;
    // The region needs a closed path, but the record keeps the points as drawn; the closing point
    // is therefore added to a copy.
    if (!closed.empty())
      closed.push_back(closed.front());
    region = regionkit::CreateFreehandRgn(closed.data(), static_cast<int>(closed.size()), scaling, Columns(),
                                          Rows(), scan);
    break;
  }
  case Polygon:
    if (!anchors)
      return;
    // Sized beforehand because CreatePolyLineRgn writes by index into this array.
    points.resize(anchors->size());
    region = CreatePolyLineRgn(points.data(), noSnap);
    break;
  case Scatter:
    if (!scatter)
      return;
    // Scatter points have no region; GetRoiPixels measures their pixels one by one.
    points = ToVector(scatter.get());
    break;
  default:
    return;
  }
  // Outlines pass no points, and that makes FillRoiDef store the shape's bounds instead.
  ApplyToScope(s, points.empty() ? nullptr : points.data());
  if (statsWin)
    statsWin->UpdateRoiValues();
}

void TPolyRoi::ApplyToScope(RoiUpdateScope s, const plat::TPoint *points) {
  auto apply = [&](nImage *image) {
    if (!image)
      return;
    // The record has to exist before measuring, because the statistics are written into it and an
    // image without one is skipped.
    FillRoiDef(image, points);
    GetRoiPixels(image, region.get(), scan, nullptr);
  };
  if (s == ruCurrentImage) {
    apply(current);
    return;
  }
  if (!activeList)
    return;
  const int count = activeList->Count();
  // With the current image at index 4 of 20, current-to-last runs from 4 to 19 and
  // current-to-first from 0 to 4. A negative index makes the first start at 0 and the second run
  // over nothing.
  const int i = activeList->IndexOf(current);
  int first = 0, last = count - 1;
  if (s == ruCurrentToLast)
    first = std::max(i, 0);
  else if (s == ruCurrentToFirst)
    last = i;
  for (int k = first; k <= last; ++k)
    apply(activeList->getItem(k));
}

void TPolyRoi::FillRoiDef(nImage *image, const plat::TPoint *points) {
  if (!image)
    return;
  if (!image->currentRoi)
    image->currentRoi = std::make_unique<RoiBufferItem>();
  RoiBufferItem &record = *image->currentRoi;
  const RoiType kind = Kind();
  record.roiType = kind;
  // The count comes from the working form and not from the caller, so `points` must hold at least
  // that many entries. UpdateRoi meets this by copying them from the same form.
  int n = 0;
  if (kind == Freehand && freehand)
    n = freehand->Count();
  else if (kind == Polygon && anchors)
    n = static_cast<int>(anchors->size());
  else if (kind == Scatter && scatter)
    n = scatter->Count();
  if ((kind == Freehand || kind == Polygon || kind == Scatter) && points && n > 0) {
    // The record gets an array of its own, so later edits of the working form do not reach it
    // until the next update.
    record.points = std::make_unique<plat::TPoint[]>(n);
    std::copy(points, points + n, record.points.get());
    record.pointCount = n;
  } else if (shape) {
    record.bounds = shape->BoundsRect();
  }
}

void TPolyRoi::GetRoiPixels(nImage *image, const RoiRegion *rgn, ScanRect s, RoiValueList *values) {
  scan = s;
  if (!image)
    return;
  regionkit::RoiPixelOptions options;
  options.excludeZero = RoiAttrib::GetInstance()->excludeZeroValuePixels;
  options.overlayValues = domain && domain->getShowOverlayRoiData();
  options.overlayIndex = overlayIndex ? *overlayIndex : 0;
  regionkit::RoiPixelSource source;
  std::vector<plat::TPoint> pixels;
  // The image's own record decides before the active kind does. GetSortedRoiList needs this, since
  // it lends saved records whose types may differ from the active one.
  const bool scatterKind = image->currentRoi ? image->currentRoi->roiType == Scatter : Kind() == Scatter;
  if (scatterKind) {
    // The points come from the working list, not from the record, so a stored scatter region must
    // first be loaded with FillScatterPnts.
    if (scatter)
      for (int i = 0; i < scatter->Count(); ++i)
        pixels.push_back(scaling.ToImage(*scatter->getItem(i)));
    source.imagePoints = &pixels;
  } else {
    source.region = rgn;
    source.scan = s;
  }
  regionkit::GetRoiPixels(image, source, options, values);
}

// Replaces the working scatter list; a null record or one without points leaves it empty.
// GetSortedRoiList puts the user's list back afterwards.
void TPolyRoi::FillScatterPnts(RoiBufferItem *record) {
  scatter.reset(new TPointList);
  if (record && record->points)
    for (int i = 0; i < record->pointCount; ++i)
      scatter->Add(new plat::TPoint(record->points[i]));
}

void TPolyRoi::ClearSortedRoiList() {
  if (!sortedList)
    return;
  // The list owns its values, each allocated singly, so they are deleted before the list is.
  for (float *v : *sortedList)
    delete v;
  sortedList.reset();
}

// Returns the measured values in ascending order, or null when there are none. The list stays with
// this object and is freed by the next call, so callers must not delete it or hold on to it.
RoiValueList *TPolyRoi::GetSortedRoiList() {
  ClearSortedRoiList();
  sortedList = std::make_unique<RoiValueList>();
  std::vector<nImage *> images;
  if (RoiAttrib::GetInstance()->GetHistogramFromMultSlice) {
    if (activeList)
      for (int i = 0; i < activeList->Count(); ++i)
        images.push_back(activeList->getItem(i));
  } else if (current) {
    images.push_back(current);
  }
  // The run below changes both the current image and the scatter list, so they are set aside here
  // and put back after the loop.
  nImage *const keptCurrent = current;
  PointListPtr keptScatter = std::move(scatter);
  auto measure = [&](nImage *image, RoiBufferItem *record) {
    ScanRect box;
    std::unique_ptr<RoiRegion> rgn;
    if (record->roiType == Scatter)
      FillScatterPnts(record);
    else
      rgn = MakeTempRgn(record, box);
    // A record that yields no region is passed over; scatter is let through because it never has
    // one.
    if (record->roiType == Scatter || rgn)
      GetRoiPixels(image, rgn.get(), box, sortedList.get());
  };
  for (nImage *image : images) {
    current = image;
    // Saved regions take precedence: an image that has a list of them contributes those, and its
    // live record is measured only when there is no such list and the record is shown.
    if (image->roiBuffers) {
      std::unique_ptr<RoiBufferItem> own = std::move(image->currentRoi);
      for (auto &saved : *image->roiBuffers) {
        // The saved record stands in as the image's region record for the run.
        image->currentRoi.reset(saved.release());
        measure(image, image->currentRoi.get());
        // Ownership goes back to the slot it came from before the next record is lent, otherwise
        // the reset above would free this one.
        saved.reset(image->currentRoi.release());
      }
      image->currentRoi = std::move(own);
    } else if (image->currentRoi && image->currentRoi->present) {
      measure(image, image->currentRoi.get());
    }
  }
  current = keptCurrent;
  scatter = std::move(keptScatter);
  sortedList->shrink_to_fit();
  // The list holds pointers, so the comparison has to look at the values behind them; the default
  // order would sort by address.
  std::stable_sort(sortedList->begin(), sortedList->end(),
                   [](const float *a, const float *b) { return *a < *b; });
  if (sortedList->empty()) {
    sortedList.reset();
    return nullptr;
  }
  return sortedList.get();
}

float TPolyRoi::GetMedianValue(std::list<short> *values) { return regionkit::GetMedianValue(values); }

// ---- Loading and creating regions

void TPolyRoi::SetActiveRoi(nImage *image) {
  current = image;
  // The window must let go of the old shape before DiscardParts frees it.
  if (statsWin)
    statsWin->SetRoiPtr(nullptr);
  DiscardParts(false);
  if (!image || !image->currentRoi)
    return;
  RoiBufferItem &record = *image->currentRoi;
  const RoiType kind = static_cast<RoiType>(record.roiType);
  // Set in both places, because Kind() reads the domain while the move, rotate and flip code reads
  // RoiAttrib.
  RoiAttrib::GetInstance()->roiType = kind;
  if (domain)
    domain->setActiveRoiType(kind);
  if (statsWin)
    statsWin->SetHideCurrentRoi(!record.present, false);
  // A hidden region keeps its record but gets no working form, so there is nothing to draw or
  // drag.
  if (!record.present) {
    Invalidate();
    return;
  }
  switch (kind) {
  case Freehand:
  case Polygon:
  case Scatter: {
    if (!record.points || record.pointCount <= 0)
      return;
    std::vector<plat::TPoint> pts(record.points.get(), record.points.get() + record.pointCount);
    if (kind == Freehand) {
      freehand = FromVector(pts);
      std::vector<plat::TPoint> closed = pts;
      // The count was checked above, so there is a first point to repeat for the closed path.
      closed.push_back(closed.front());
      region = regionkit::CreateFreehandRgn(closed.data(), static_cast<int>(closed.size()), scaling,
                                            Columns(), Rows(), scan);
    } else if (kind == Polygon) {
      anchors = std::make_unique<AnchorList>();
      for (const plat::TPoint &p : pts) {
        auto a = std::make_unique<TRoiShape>(this, true, false);
        a->ParentWidth = Width, a->ParentHeight = Height;
        a->SetBounds(p.X, p.Y, 4, 4);
        a->Visible = true;
        if (view)
          view->ShapeCreated(a.get());
        anchors->push_back(std::move(a));
      }
      // No output array is needed, since the vertices came from the record; the anchors are still
      // snapped to the present scaling.
      region = CreatePolyLineRgn(nullptr, false);
    } else {
      scatter = FromVector(pts);
    }
    if (statsWin) {
      statsWin->SetRoiPtr(nullptr);
      statsWin->UpdateRoiValues();
    }
    Invalidate();
    break;
  }
  case Ellipse:
  case Rectangle:
    NewShape(kind == Ellipse ? stEllipse : stRectangle);
    shape->SetBoundsRect(record.bounds);
    if (statsWin) {
      statsWin->SetRoiPtr(shape.get());
      statsWin->UpdateRoiPos();
      statsWin->UpdateRoiValues();
    }
    break;
  default:
    break;
  }
}

void TPolyRoi::CreateRoi(TPointList *points, RoiUpdateScope s) {
  if (statsWin)
    statsWin->SetRoiPtr(nullptr);
  DiscardParts(false);
  const RoiType kind = Kind();
  switch (kind) {
  case Ellipse:
  case Rectangle:
    NewShape(kind == Ellipse ? stEllipse : stRectangle);
    // For outlines the first point is the size and the second the position: (30,20) and (100,50)
    // make a 30 x 20 box at (100,50). With fewer than two points the bounds are not set.
    if (points && points->Count() >= 2) {
      const plat::TPoint size = *points->getItem(0), pos = *points->getItem(1);
      shape->SetBounds(pos.X, pos.Y, size.X, size.Y);
    }
    if (statsWin) {
      statsWin->SetRoiPtr(shape.get());
      statsWin->UpdateRoiPos();
    }
    break;
  case Freehand:
    freehand = CopyList(points);
    break;
  case Polygon:
    anchors = std::make_unique<AnchorList>();
    for (const plat::TPoint &p : ToVector(points)) {
      auto a = std::make_unique<TRoiShape>(this, true, false);
      a->ParentWidth = Width, a->ParentHeight = Height;
      a->SetBounds(p.X, p.Y, 4, 4);
      a->Visible = true;
      if (view)
        view->ShapeCreated(a.get());
      anchors->push_back(std::move(a));
    }
    break;
  case Scatter:
    scatter = CopyList(points);
    break;
  default:
    break;
  }
  Invalidate();
  UpdateRoi(s, false, false);
}

// Gives one slice's region to that slice in every echo or dynamic scan, whichever count is larger.
void TPolyRoi::DeepCopyRois(TPointList *points, int slice) {
  if (!domain)
    return;
  const int n = std::max(domain->getTeCount(), domain->getDynScanCount());
  ImageList *all = domain->getAllImageArray();
  if (n <= 0 || !all)
    return;
  const int d = all->Count() / n;
  ImageList temporary;
  for (int k = 0; k < n; ++k) {
    // With 60 images and n = 3, d is 20. Slice 4 is then found at 4, 24 and 44 when the slices run
    // in sequence, and at 12, 13 and 14 otherwise.
    const int index = domain->getSeqSlices() ? slice + k * d : slice * n + k;
    if (index >= 0 && index < all->Count())
      temporary.Add(all->getItem(index));
  }
  ImageList *kept = activeList;
  // ApplyToScope walks activeList, so the selection stands in for it during the call. It is a
  // local object, so the former list must be back before returning.
  activeList = &temporary;
  CreateRoi(points, ruAllImages);
  activeList = kept;
}

// Repeats the update over the slice-sorted images when the domain is multidimensional and "Slice"
// is selected. activeList is swapped for the run and restored even when the domain offers no list.
void TPolyRoi::AssertUpdateRoisInMultiDim() {
  if (!domain || !domain->isMultiDim() || domain->getSelectedItemText() != "Slice")
    return;
  ImageList *kept = activeList;
  activeList = domain->getSliceSortImageArray();
  if (activeList)
    UpdateRoi(ruAllImages, false, false);
  activeList = kept;
}

// The copy belongs to this object and is replaced by the next call. Outlines have no points, so
// they give null.
TPointList *TPolyRoi::GetPolyLine() {
  pointCopy.reset();
  if (freehand)
    pointCopy = CopyList(freehand.get());
  else if (anchors)
    pointCopy = FromVector(VertexList());
  else if (scatter)
    pointCopy = CopyList(scatter.get());
  return pointCopy.get();
}

// ---- Mouse

void TPolyRoi::MouseDown(TMouseButton button, plat::TShiftState shift, int x, int y) {
  // Kept unsnapped for ShowPosition; the snapping below overwrites x and y.
  const plat::TPoint clicked{x, y};
  lastPt = currentPt = downPt = clicked;
  GetNearestImagePixelPoint(x, y, lastImageX, lastImageY);
  lastPt = currentPt = downPt = {x, y};
  const bool hit = region && region->Contains(lastImageX, lastImageY);
  // A press outside the region starts or extends a drawing, and one inside acts on the region.
  // During a drawing the second case is shut off, so a vertex can also be set inside the old
  // region.
  if (!hit || drawing) {
    if (button != mbLeft)
      return;
    // Drawing anew brings a hidden region back into view.
    if (current && current->currentRoi)
      current->currentRoi->present = true;
    if (statsWin)
      statsWin->SetHideCurrentRoi(false, true);
    switch (Kind()) {
    case Scatter: {
      if (!scatter) {
        DiscardParts(false);
        scatter.reset(new TPointList);
        if (statsWin)
          statsWin->SetRoiPtr(nullptr);
      }
      // Clicks on the same pixel snap to the same position, so a repeated one is dropped and the
      // pixel is not counted twice.
      for (int i = 0; i < scatter->Count(); ++i)
        if (*scatter->getItem(i) == plat::TPoint{x, y})
          return;
      scatter->Add(new plat::TPoint(x, y));
      Invalidate();
      UpdateRoi(ScopeInForce(), false, false);
      NotifyChange(false);
      if (statsWin)
        statsWin->ShowPosition(clicked.X, clicked.Y);
      break;
    }
    case Freehand:
      if (!drawing) {
        DiscardParts(false);
        drawing = true;
        Invalidate();
        freehand.reset(new TPointList);
      }
      freehand->Add(new plat::TPoint(x, y));
      break;
    case Polygon:
      if (!drawing) {
        DiscardParts(false);
        drawing = true;
        Invalidate();
        anchors = std::make_unique<AnchorList>();
      }
      // Up to this click the vertices exist only as anchors; now the polygon is applied to the
      // images in scope.
      if (ClosingShift(shift)) {
        drawing = false;
        Invalidate();
        UpdateRoi(ScopeInForce(), false, false);
        NotifyChange(false);
      } else {
        auto a = std::make_unique<TRoiShape>(this, true, false);
        a->ParentWidth = Width, a->ParentHeight = Height;
        a->SetBounds(x, y, 4, 4);
        a->Visible = true;
        if (view)
          view->ShapeCreated(a.get());
        anchors->push_back(std::move(a));
      }
      Invalidate();
      break;
    case Ellipse:
    case Rectangle:
      DiscardParts(true);
      NewShape(Kind() == Ellipse ? stEllipse : stRectangle);
      // This corner stays fixed while MouseMove sets the extent from downPt.
      shape->SetBounds(x, y, 1, 1);
      drawing = true;
      if (statsWin) {
        statsWin->SetRoiPtr(shape.get());
        statsWin->UpdateRoiPos();
      }
      break;
    default:
      break;
    }
    return;
  }
  if (button == mbRight) {
    if (view)
      view->PopupMenu(x, y);
  } else if (button == mbLeft) {
    // The mode comes from the pop-up menu. Without one, a left press inside the region does
    // nothing.
    if (moveMode) {
      if (view)
        view->SetScreenCursor(crHandPoint);
      moving = true;
    } else if (rotateMode) {
      if (view)
        view->SetScreenCursor(-12); // drag
      rotating = true;
      // Taken once per drag, so that each mouse move turns the original vertices.
      getROICentreOfGravity();
    }
  }
}

void TPolyRoi::MouseMove(plat::TShiftState, int x, int y) {
  int ix, iy;
  GetNearestImagePixelPoint(x, y, ix, iy);
  currentPt = {x, y};
  if (moving) {
    // Moves by the step since the last event, so lastPt has to advance each time or the steps
    // would add up twice.
    DoMoveRoi(currentPt.X - lastPt.X, currentPt.Y - lastPt.Y, false);
    lastPt = currentPt;
    return;
  }
  if (rotating) {
    // One degree per window pixel of vertical travel since the press: 90 pixels down give pi / 2.
    // The angle is the total, which suits DoRotateRoi, as it starts from the snapshot.
    DoRotateRoi(static_cast<float>((currentPt.Y - downPt.Y) * std::numbers::pi / 180.0), false);
    return;
  }
  if (drawing) {
    const RoiType kind = Kind();
    if (kind == Freehand && freehand) {
      if (view)
        view->DrawLine(lastPt, currentPt);
      freehand->Add(new plat::TPoint(currentPt));
    } else if ((kind == Ellipse || kind == Rectangle) && shape) {
      // Dragging left of or above the starting corner does not turn the box over; that side stays
      // at one pixel. From (100,100) to (140,90), w is 40 and h becomes pixelSize.
      int w = currentPt.X - downPt.X, h = currentPt.Y - downPt.Y;
      if (w < 1)
        w = pixelSize;
      if (h < 1)
        h = pixelSize;
      shape->SetBounds(shape->Left, shape->Top, std::max(w - 1, 1), std::max(h - 1, 1));
      if (statsWin)
        statsWin->UpdateRoiPos();
      // During the drag only the current image is measured; MouseUp applies the result to the
      // whole scope.
      UpdateRoi(ruCurrentImage, false, false);
    }
    lastPt = currentPt;
    Invalidate();
  }
}

void TPolyRoi::MouseUp(TMouseButton, plat::TShiftState, int x, int y) {
  if (view)
    view->SetScreenCursor(crDefaultCursor);
  int ix, iy;
  GetNearestImagePixelPoint(x, y, ix, iy);
  if (moving) {
    currentPt = {x, y};
    DoMoveRoi(currentPt.X - lastPt.X, currentPt.Y - lastPt.Y, true);
    // A menu choice is good for one drag; the mode is switched off with it.
    moving = moveMode = false;
    return;
  }
  if (rotating) {
    DoRotateRoi(static_cast<float>((currentPt.Y - downPt.Y) * std::numbers::pi / 180.0), true);
    rotating = rotateMode = false;
    return;
  }
  if (!drawing)
    return;
  const RoiType kind = Kind();
  if (kind == Freehand) {
    if (freehand)
      freehand->Add(new plat::TPoint(x, y));
    drawing = false;
    Invalidate();
  } else if (kind == Ellipse || kind == Rectangle) {
    drawing = false;
  } else {
    // A polygon goes on after the button is released; it ends with a closing click in MouseDown.
    return;
  }
  UpdateRoi(ScopeInForce(), false, false);
  NotifyChange(false);
}

TPolyRoi::PaintPlan TPolyRoi::GetPaintPlan() const {
  PaintPlan plan;
  switch (Kind()) {
  case Freehand:
    if (freehand && freehand->Count() >= 2) {
      plan.polyline = ToVector(freehand.get());
      plan.closed = !drawing;
    }
    break;
  case Polygon:
    if (anchors) {
      plan.polyline = VertexList();
      // While drawing, the mouse position serves as a provisional last vertex, so the next edge
      // follows the pointer. It is not stored in the anchors.
      if (drawing)
        plan.polyline.push_back(currentPt);
      plan.closed = !drawing;
    }
    break;
  case Scatter:
    if (scatter) {
      plan.squares = ToVector(scatter.get());
      // A square of one window pixel would be hard to see, so the smallest is 2.
      plan.squareSize = pixelSize == 1 ? 2 : pixelSize;
    }
    break;
  default:
    break;
  }
  return plan;
}

// ---- Transformations

void TPolyRoi::getROICentreOfGravity() {
  snapshot.clear();
  hasSnapshot = false;
  // The centre is that of the bounding box, not the mean of the vertices: X values 10, 11 and 30
  // give 20, where the mean would be 17.
  const RoiType kind = RoiAttrib::GetInstance()->roiType;
  if (kind == Freehand || kind == Polygon) {
    if (kind == Freehand && freehand)
      snapshot = ToVector(freehand.get());
    else if (kind == Polygon && anchors)
      snapshot = VertexList();
    hasSnapshot = !snapshot.empty();
    if (hasSnapshot)
      regionkit::BoxCentre(snapshot, centreX, centreY);
  } else if (shape) {
    // Outlines get a centre but no snapshot, so rotating and flipping leave them alone; MirrorRoi
    // uses this centre.
    centreX = shape->Left + shape->Width / 2;
    centreY = shape->Top + shape->Height / 2;
  }
}

void TPolyRoi::DoMoveRoi(int dx, int dy, bool final) {
  const RoiType kind = RoiAttrib::GetInstance()->roiType;
  if (kind == Freehand && freehand) {
    for (int i = 0; i < freehand->Count(); ++i)
      freehand->getItem(i)->X += dx, freehand->getItem(i)->Y += dy;
  } else if (kind == Polygon && anchors) {
    for (auto &a : *anchors)
      a->SetBounds(a->Left + dx, a->Top + dy, a->Width, a->Height);
  } else {
    return;
  }
  // Intermediate steps just move the vertices and repaint. The records, the statistics and the
  // owner learn of the new place with the final step.
  if (final) {
    UpdateRoi(ScopeInForce(), false, false);
    AssertUpdateRoisInMultiDim();
    NotifyChange(false);
  }
  Invalidate();
}

void TPolyRoi::DoRotateRoi(float angle, bool final) {
  if (!hasSnapshot)
    return;
  std::vector<plat::TPoint> out;
  // Works from the vertices saved at the start of the drag, because rotating already rounded
  // positions again and again would distort the region.
  for (const plat::TPoint &p : snapshot)
    out.push_back(regionkit::RotateAbout(p, {centreX, centreY}, angle));
  WriteVertices(out);
  if (final) {
    UpdateRoi(ScopeInForce(), false, false);
    NotifyChange(false);
  }
  Invalidate();
}

// Takes a fresh snapshot, so flipping does not depend on an earlier drag. With the centre at X =
// 20, a left-right flip sends X = 10 to 30 and leaves Y as it is.
void TPolyRoi::FlipRoi(bool upDown) {
  getROICentreOfGravity();
  if (!hasSnapshot)
    return;
  std::vector<plat::TPoint> out;
  for (const plat::TPoint &p : snapshot)
    out.push_back(regionkit::FlipAbout(p, {centreX, centreY}, upDown));
  WriteVertices(out);
  UpdateRoi(ScopeInForce(), false, false);
  NotifyChange(false);
  Invalidate();
}

plat::TPoint TPolyRoi::getPivotPoint(int px, int py, int ax, int ay, int bx, int by) {
  return regionkit::FootOnLine({px, py}, {ax, ay}, {bx, by});
}

void TPolyRoi::MirrorRoi() {
  // The end points stay zero when there is no window to ask, and ExtendReferenceLine then reports
  // that no line is set.
  int p1[2] = {0, 0}, p2[2] = {0, 0};
  BaseWinInterface *win = domain ? domain->getBaseWinIF() : nullptr;
  if (win)
    win->getLineEndPoints(p1, p2);
  const int N = domain ? domain->getDisplayedImageSize() : displaySize;
  plat::TPoint a, b;
  if (!regionkit::ExtendReferenceLine({p1[0], p1[1]}, {p2[0], p2[1]}, N, a, b)) {
    ShowInfo("Invalid reference line for ROI mirroring");
    return;
  }
  if (shape) {
    getROICentreOfGravity();
    // An outline is mirrored by its centre and keeps its width and height. A 30 wide shape whose
    // new centre is at X = 100 gets its left edge at 85.
    const plat::TPoint c = regionkit::MirrorAcross({centreX, centreY}, a, b);
    const int left = c.X - regionkit::RoundHalfUp(shape->Width / 2.0);
    const int top = c.Y - regionkit::RoundHalfUp(shape->Height / 2.0);
    if (!(left >= 0 && left < N - shape->Width && top >= 0 && top < N - shape->Height)) {
      ShowInfo("Cannot mirror ROI around selected reference line.\nROI will appear outside image");
      return;
    }
    shape->SetBounds(left, top, shape->Width, shape->Height);
  } else {
    getROICentreOfGravity();
    if (!hasSnapshot)
      return;
    std::vector<plat::TPoint> out;
    for (const plat::TPoint &p : snapshot) {
      const plat::TPoint m = regionkit::MirrorAcross(p, a, b);
      // Every vertex is checked before any is written, so a refusal leaves the region unchanged.
      if (m.X < 0 || m.X > N - 1 || m.Y < 0 || m.Y > N - 1) {
        ShowInfo(
            "Error mirroring ROI around selected reference line.\nSome points will appear outside image");
        return;
      }
      out.push_back(m);
    }
    WriteVertices(out);
  }
  UpdateRoi(ScopeInForce(), false, false);
  NotifyChange(false);
  Invalidate();
}

void TPolyRoi::PopupMenuItemsClick(int tag) {
  switch (tag) {
  case rmMove:
    // Move and rotate exclude each other and only arm the next left press inside the region; the
    // flips and the mirror act at once.
    moveMode = true, rotateMode = false;
    break;
  case rmRotate:
    rotateMode = true, moveMode = false;
    break;
  case rmFlipLR:
    FlipRoi(false);
    break;
  case rmFlipUD:
    FlipRoi(true);
    break;
  case rmMirror:
    MirrorRoi();
    break;
  default:
    break;
  }
}

// ---- Masks

void TPolyRoi::allocateRoiMask() {
  if (!activeList)
    return;
  for (int i = 0; i < activeList->Count(); ++i) {
    nImage *image = activeList->getItem(i);
    if (!image || !image->currentRoi)
      return;
    // Masks that exist are kept with their content; make_unique sets the bytes of a new one to 0.
    if (!image->currentRoi->mask && image->pixelCount > 0)
      image->currentRoi->mask = std::make_unique<uint8_t[]>(image->pixelCount);
  }
}

// `flags` needs columns * rows entries in row order. Entries are only ever set, never cleared, so
// calls for several records build their union, and the caller has to clear the array beforehand.
void TPolyRoi::MaskPixelsFromRoi(bool *flags, int columns, int rows, RoiBufferItem *record) {
  if (!record || !record->present || !flags)
    return;
  if (record->roiType == Scatter) {
    if (!record->points)
      return;
    for (int i = 0; i < record->pointCount; ++i) {
      const plat::TPoint p = scaling.ToImage(record->points[i]);
      // Points outside the image are skipped, as they would index another row or run past the
      // array. In 256 columns, pixel (5,2) is entry 517.
      if (p.X >= 0 && p.X < columns && p.Y >= 0 && p.Y < rows)
        flags[p.Y * columns + p.X] = true;
    }
    return;
  }
  ScanRect box;
  std::unique_ptr<RoiRegion> rgn = regionkit::MakeTempRgn(*record, scaling, columns, rows, box);
  scanCopy = box;
  if (!rgn)
    return;
  // Rows and spans are half-open, so the bottom row and the end column are excluded. Both are cut
  // to the image before the index is formed.
  for (int y = std::max(rgn->Top(), 0); y < std::min(rgn->Bottom(), rows); ++y)
    for (const RoiRegion::Span &s : rgn->RowSpans(y))
      for (int x = std::max(s.first, 0); x < std::min(s.second, columns); ++x)
        flags[y * columns + x] = true;
}

// Overwrites the stored pixels in place. `image` is needed even when `all` is set, because its
// pixel count sizes the work buffer.
void TPolyRoi::UpdateImageRoiMask(ImageList *list, nImage *image, bool all, bool inside, bool binary,
                                  int value) {
  std::vector<nImage *> targets;
  if (all) {
    if (list)
      for (int i = 0; i < list->Count(); ++i)
        targets.push_back(list->getItem(i));
  } else if (image) {
    targets.push_back(image);
  }
  if (!image || image->pixelCount <= 0)
    return;
  std::vector<uint8_t> work(image->pixelCount);
  bool *flags = reinterpret_cast<bool *>(work.data());
  for (nImage *target : targets) {
    // The work buffer fits the reference image, so a target with another pixel count is left out.
    if (!target || !target->pixels || target->pixelCount != image->pixelCount)
      continue;
    // One buffer serves all targets, so the previous image's region must be wiped first.
    std::fill(work.begin(), work.end(), 0);
    // Saved regions are combined and used in place of the live record. An image with neither is
    // left unchanged.
    if (target->roiBuffers) {
      for (auto &saved : *target->roiBuffers)
        MaskPixelsFromRoi(flags, target->width, target->height, saved.get());
    } else if (target->currentRoi) {
      if (target->currentRoi->present)
        MaskPixelsFromRoi(flags, target->width, target->height, target->currentRoi.get());
    } else {
      continue;
    }
    int16_t *px = target->pixels.get();
    for (int i = 0; i < target->pixelCount; ++i) {
      // `inside` selects the region's pixels, otherwise its surroundings. In binary mode the
      // selected ones become 0 and the rest 1000; else the selected ones take `value` and the rest
      // stay.
      const bool masked = inside ? work[i] != 0 : work[i] == 0;
      if (binary)
        px[i] = masked ? 0 : 1000;
      else if (masked)
        px[i] = static_cast<int16_t>(value);
    }
    if (binary) {
      // The limits and the scale must match the new content: under the pixel scale a stored 1000
      // now reads as 1.0.
      target->imageMax = target->windowMax = 1000;
      target->imageMin = target->windowMin = 0;
      target->pixelScale = 0.001f;
    }
  }
}
