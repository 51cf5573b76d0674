#pragma once
// The region-of-interest editor of one image window: the user draws one
// region of one of five kinds over the image view; the editor keeps its
// definition in the region records of the images it applies to, measures
// them, transforms the region and writes masks. This is the editor itself,
// free of any widget: the image view's transparent control (regionkit_ui)
// forwards painting and mouse input here and implements RoiEditorView, and
// the statistics window implements RoiStatisticsWindow. Without a view the
// editor works headless (no painting, no statistics window).
//
// Main thread only. Messages go synchronously to the owner: 0x830C after
// every completed change (WParam 1 once, when the editor goes), and the
// forwarded 0x82A8, 0x8320 and 0x8654.

#include "parameters/RoiType.h"
#include "pixstore/BaseWinInterface.h"
#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "platform/rtl/Classes.h"
#include "regionkit/RoiGeometry.h"
#include "regionkit/RoiMessages.h"
#include "regionkit/RoiRegion.h"
#include "regionkit/TRoiShape.h"
#include "utilities/geometry/TPointList.h"

#include <list>
#include <memory>
#include <string>
#include <vector>

class TPolyRoi;

// What the editor drives of its statistics window.
class RoiStatisticsWindow {
public:
  virtual void SetRoiPtr(TRoiShape *shape) = 0;
  virtual void UpdateRoiValues() = 0;
  virtual void UpdateRoiPos() = 0;
  // The scope list follows the scope in force.
  virtual void Update() = 0;
  // Sets "Hide Current ROI"; with `react` false the box's own reaction stays silent.
  virtual void SetHideCurrentRoi(bool checked, bool react) = 0;
  virtual bool HideCurrentRoi() const = 0;
  // The position fields show a point, their change reaction silent.
  virtual void ShowPosition(int left, int top) = 0;
  virtual void SetCaption(const std::string &caption) = 0;
  // Enables, shows and focuses the window.
  virtual void Display() = 0;
  virtual void Hide() = 0;

protected:
  ~RoiStatisticsWindow() = default;
};

// What the editor needs of the control it is drawn on.
class RoiEditorView {
public:
  virtual void Invalidate() = 0;
  // The popup menu at a window point of the editor.
  virtual void PopupMenu(int x, int y) = 0;
  virtual void SetScreenCursor(int cursor) = 0;
  // A line drawn straight onto the canvas while a freehand region is drawn.
  virtual void DrawLine(plat::TPoint from, plat::TPoint to) = 0;
  // A new statistics window owned by the control, or null.
  virtual RoiStatisticsWindow *CreateStatisticsWindow(TPolyRoi *editor) = 0;
  // Shape controls come and go with the region; the view shows them.
  virtual void ShapeCreated(TRoiShape *shape) = 0;
  virtual void ShapeDestroyed(TRoiShape *shape) = 0;

protected:
  ~RoiEditorView() = default;
};

// Popup menu items, by tag.
enum RoiMenuItem { rmMove = 0, rmRotate = 1, rmFlipLR = 2, rmFlipUD = 3, rmMirror = 4 };

class TPolyRoi : public RoiMessageTarget {
public:
  static constexpr const char *kCaption = "ROI statistics - Series desciptor: ";
  static constexpr const char *kMenuCaptions[5] = {"Move ROI", "Rotate ROI", "Flip ROI L<>R", "Flip ROI U<>D",
                                                   "Mirror ROI "};

  TPolyRoi(RoiMessageTarget *owner, WinDomainInterface *domain, nImage *current, ImageList *images,
           RoiUpdateScope *scope, unsigned char *overlayIndex);
  // Design-time form: no domain, no images.
  explicit TPolyRoi(RoiMessageTarget *owner);
  TPolyRoi(const TPolyRoi &) = delete;
  TPolyRoi &operator=(const TPolyRoi &) = delete;
  virtual ~TPolyRoi();

  void SetView(RoiEditorView *view) { this->view = view; }
  // The editor's client size (its parent's), set by the control before Show.
  void SetClientSize(int width, int height) { Width = width, Height = height; }

  void Dispatch(TMessage &message) override;

  void Show();
  void UpdateRoi(RoiUpdateScope scope, bool noSnap, bool keepSize);
  void UpdateZoomScalingFactor(TRect *zoom, short displaySize);
  void SetActiveRoi(nImage *image);
  void SetActiveImageList(ImageList *images) { activeList = images; }
  void SetCurrentImage(nImage *image) { current = image; }
  void CreateRoi(TPointList *points, RoiUpdateScope scope);
  void DeepCopyRois(TPointList *points, int slice);
  // A new copy of the region's points, the editor's until the next call; null for outlines.
  TPointList *GetPolyLine();
  TPointList *getScatterPnts() { return scatter.get(); }
  void NotifyRoiShapeChange();
  void HandleUpdateScopeChange();
  void SetSeriesDescription(const std::string &text);
  void DisplayRoiWin();
  void HideRoiWin();
  bool hasRoiDisplayWin() const { return statsWin != nullptr; }
  void NotifyChange(bool destroying);

  // ---- Geometry
  void GetNearestImagePixelPoint(int &x, int &y, int &ix, int &iy);
  plat::TPoint WinToImage(plat::TPoint p) const { return scaling.ToImage(p); }
  std::unique_ptr<RoiRegion> CreatePolyLineRgn(plat::TPoint *out, bool noSnap);
  std::unique_ptr<RoiRegion> MakeTempRgn(RoiBufferItem *record, regionkit::ScanRect &box);

  // ---- Mouse and painting; window coordinates of the editor
  void MouseDown(TMouseButton button, plat::TShiftState shift, int x, int y);
  void MouseMove(plat::TShiftState shift, int x, int y);
  void MouseUp(TMouseButton button, plat::TShiftState shift, int x, int y);
  // The outline to paint: closed or open polyline, or scatter squares of side d.
  struct PaintPlan {
    std::vector<plat::TPoint> polyline;
    bool closed = false;
    std::vector<plat::TPoint> squares;
    int squareSize = 0;
  };
  PaintPlan GetPaintPlan() const;

  // ---- Transformations
  void getROICentreOfGravity();
  void DoMoveRoi(int dx, int dy, bool final);
  void DoRotateRoi(float angle, bool final);
  void FlipRoi(bool upDown);
  void MirrorRoi();
  static plat::TPoint getPivotPoint(int px, int py, int ax, int ay, int bx, int by);
  void PopupMenuItemsClick(int tag);
  // Items 0 to 3 only while no outline control exists.
  bool MenuItemVisible(int tag) const { return tag == rmMirror || !shape; }

  // ---- Pixels and statistics
  void FillRoiDef(nImage *image, const plat::TPoint *points);
  void GetRoiPixels(nImage *image, const RoiRegion *region, regionkit::ScanRect scan, RoiValueList *values);
  RoiValueList *GetSortedRoiList();
  void ClearSortedRoiList();
  void FillScatterPnts(RoiBufferItem *record);
  static float GetMedianValue(std::list<short> *values);

  // ---- Masks
  void allocateRoiMask();
  void UpdateImageRoiMask(ImageList *list, nImage *image, bool all, bool inside, bool binary, int value);
  void MaskPixelsFromRoi(bool *flags, int columns, int rows, RoiBufferItem *record);

  void AssertUpdateRoisInMultiDim();

  // ---- State the control and the statistics window read
  TRoiShape *GetShape() const { return shape.get(); }
  int AnchorCount() const { return anchors ? static_cast<int>(anchors->size()) : 0; }
  TRoiShape *GetAnchor(int i) const { return (*anchors)[i].get(); }
  TPointList *GetFreehandPoints() const { return freehand.get(); }
  nImage **CurrentImagePtr() { return &current; }
  short *DisplaySizePtr() { return &displaySize; }
  RoiUpdateScope *ScopePtr() const { return scope; }
  WinDomainInterface *Domain() const { return domain; }
  const RoiRegion *GetRegion() const { return region.get(); }
  regionkit::ScanRect GetScanRect() const { return scan; }
  const regionkit::RoiScaling &GetScaling() const { return scaling; }
  int GetPixelSize() const { return pixelSize; }
  bool IsDrawing() const { return drawing; }
  bool moveMode = false, rotateMode = false;
  int Width = 0, Height = 0;

private:
  struct PointListDeleter {
    void operator()(TPointList *list) const {
      list->deleteItems();
      delete list;
    }
  };
  using PointListPtr = std::unique_ptr<TPointList, PointListDeleter>;
  using AnchorList = std::vector<std::unique_ptr<TRoiShape>>;

  RoiMessageTarget *owner;
  RoiEditorView *view = nullptr;
  WinDomainInterface *domain = nullptr;
  nImage *current = nullptr;
  ImageList *activeList = nullptr;
  RoiUpdateScope *scope = nullptr;
  unsigned char *overlayIndex = nullptr;

  std::unique_ptr<TRoiShape> shape;
  std::unique_ptr<AnchorList> anchors;
  PointListPtr freehand, scatter, pointCopy;
  std::vector<plat::TPoint> snapshot;
  bool hasSnapshot = false;
  int centreX = 0, centreY = 0;
  std::unique_ptr<RoiRegion> region;
  regionkit::ScanRect scan{0, 0, 512, 0};
  regionkit::ScanRect scanCopy{0, 0, 512, 0};
  regionkit::RoiScaling scaling;
  std::unique_ptr<TRect> zoomRect;
  short displaySize = 256;
  int pixelSize = 1;
  plat::TPoint lastPt, currentPt, downPt;
  int lastImageX = 0, lastImageY = 0;
  bool drawing = false, moving = false, rotating = false;
  RoiStatisticsWindow *statsWin = nullptr;
  std::unique_ptr<RoiValueList> sortedList;
  bool destroyed = false;

  RoiType Kind() const;
  RoiUpdateScope ScopeInForce() const { return scope ? *scope : ruAllImages; }
  int Columns() const;
  int Rows() const;
  void Invalidate();
  void DiscardParts(bool keepShape);
  void DiscardShape();
  void ClearAnchors();
  void NewShape(TShapeType outline);
  void PlaceDefaultOutline(int shrink);
  void BuildOutlineRegion(bool keepSize);
  std::vector<plat::TPoint> VertexList() const;
  void WriteVertices(const std::vector<plat::TPoint> &points);
  void ApplyToScope(RoiUpdateScope scope, const plat::TPoint *points);
  void CmRoiUpdate(const TMessage &message);
  void CmToggleHideRoi(const TMessage &message);
  static PointListPtr CopyList(TPointList *source);
  static PointListPtr FromVector(const std::vector<plat::TPoint> &points);
  static std::vector<plat::TPoint> ToVector(TPointList *list);
};
