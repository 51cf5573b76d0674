#pragma once
// The reformat viewer without its widgets: one series shown as three
// orthogonal, freely transformable planes (axial, coronal, sagittal) with
// the series' overlays resampled on the same planes, the pictures of the
// three views, the cross-hairs, labels and transformation modes, and the
// mouse and key rules, all as functions of the view geometry the window
// reports. The window (TMPRForm) only shows what is kept here.
//
// View and component indexes: views 1 axial, 2 coronal, 3 sagittal in the
// public operations; plane index 0 axial, 1 coronal, 2 sagittal in the
// vectors. Main thread only; the scan runs its steps on the main thread too.

#include "matrixkit/TMatrixD.h"
#include "matrixkit/TVectorD.h"
#include "pixstore/Palette.h"
#include "pixstore/TImageVolume.h"
#include "pixstore/TPixelPlane3D.h"
#include "pixstore/TRGBBitmap.h"
#include "utilities/geometry/TGeomTransformation.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class WinDomain;
class MPRThread;

// One cross-hair line of a view: where it lies on the view (its control's
// rectangle in view client coordinates), which line marks the same plane in
// the third view and which view shows the marked plane.
class TLineProp {
public:
  TLineProp(int view, bool horizontal) : fView(view), fHorizontal(horizontal) {}
  // A vertical line gets left = pos, a horizontal one top = pos; the partner
  // floor(pos * scale + 0.5) by its own orientation.
  void UpdatePos(int pos, double scale);
  void UpdateOrient() {
    fVertical = !fHorizontal;
    if (fPartner)
      fPartnerVertical = !fPartner->fHorizontal;
  }
  int Pos() const { return fVertical ? fLeft : fTop; }

  int fView;
  bool fHorizontal;
  int fLeft = 0, fTop = 0;
  bool fVisible = true;
  bool fSelected = false;
  TLineProp *fPartner = nullptr;
  int fMarkedView = 0;
  bool fVertical = false;
  bool fPartnerVertical = false;
};

// An annotation of a view that the window draws as a label over the image.
struct MPRLabel {
  bool visible = false;
  std::string text;
  int x = 0, y = 0;  // centre (orientation labels) or top left, panel client coordinates
  bool grey = false; // drawn grey (128, 128, 128) instead of white
  int fontHeight = 0;
};

// The mouse buttons of the handlers, as a set.
enum MPRButton : int { mprLeft = 1, mprRight = 2, mprMiddle = 4 };
// The cursor the window should show.
enum MPRCursor : int {
  mprCrDefault,
  mprCrCross,
  mprCrSizeNS,
  mprCrSizeWE,
  mprCrSizeAll,
  mprCrDrag,
  mprCrArrow
};

// The translation of a slice position that moves its plane by d along the
// unit normal n as the plane is shown, after the user transformation u: the
// slice position acts before u, so the shift is n taken back through u's
// linear part. Without a user rotation or scale this is d * n.
TMatrixD SliceShift(double d, const TVectorD &n, TGeomTransformation &u);

class MPRModel {
public:
  MPRModel();
  ~MPRModel();
  MPRModel(const MPRModel &) = delete;
  MPRModel &operator=(const MPRModel &) = delete;

  // ---- model and planes
  // The domain's series must hold at least one image ("The series holds no image." otherwise).
  void Build(WinDomain *domain);
  // Stops a running scan, then releases the model.
  void Clear();
  bool IsBuilt() const { return fUdlVol != nullptr; }
  void SetupUdl();
  void SetupOvl();
  void DeleteUdl();
  void DeleteOvl();
  void UpdateActvComp();
  // The plane side N of a series: max(columns, floor(s / p * n + 0.5)),
  // spacings that are not positive counting as 1 mm.
  static int PlaneDimension(int columns, double pixelSpacing, double sliceSpacing, int imageCount);

  // ---- update chain
  void UpdateUdlOvlTrfs(int view); // view 1..3
  void UpdateUdlOvlTrfs();
  void UpdateUdlTrfs(int view);
  void UpdateOvlTrfs(int view);
  void UpdateTrfs();
  void UpdateUdlOvlPxls(int view, int index);
  void UpdateUdlOvlPxls();
  void UpdateUdlPxls(int view);
  void UpdateOvlPxls(int view);
  void UpdatePxls();
  void UpdateAxlTrf();
  void UpdateMgnTrf();
  void RstTrf();
  void UpdateCoreg();
  bool HasOverlays() const { return !fOvlVols.empty(); }
  int OverlayCount() const { return static_cast<int>(fOvlVols.size()); }

  // ---- rendering
  void SetupUdlBitmaps();
  void SetupOvlBitmaps();
  void UpdateBitmap(int view); // draws view 1..3 into fViewPics
  void UpdateBitmaps(bool withColourBar);
  void UpdatePaletteImage(int width, int height);
  void UpdatePaletteImage() { UpdatePaletteImage(fPalBmp.width, fPalBmp.height); }
  void UpdateOverlay(int index, bool setMin, bool setMax);
  void UpdateOverlayVisibility();
  void UpdateOverlayPalette();
  void UpdatePalette(const TPaletteBitmap *bmp);
  void AddOverlays(bool update);
  void DeleteOverlays();
  // Follows the shown domain's overlays after it announced a change (a
  // redraw, or its overlays deleted): the volumes go when the domain dropped
  // or replaced its overlays (they read its pixels), overlays it added are
  // taken, and so are the window limits, the visibility and the palette type
  // it changed since they were last taken from it; what the viewer's own
  // dialogs set stays until the domain changes the same value. The views are
  // redrawn once when anything was taken; true then.
  bool FollowDomainOverlays();
  void UpdateFromSpecs();
  // The current overlay volume's palette made again, then the views and the colour bar.
  void UpdateOvlPal();
  void UpdateWLSteps();
  void UpdateWL(int x, int y);
  // Saturating level/width to window, so the 16-bit window never wraps.
  static void WinMinMax(TAttWin &a);

  // ---- scan of all planes
  void StartScan();
  bool ScanRunning() const;
  // Asks a running scan to stop between steps and waits for it.
  void StopScan();
  // The scanned stack is still valid for the current state.
  bool StackValid();
  int ScanSteps() const { return fScanSteps; }

  // ---- annotations
  void SetupLines();
  void UpdateOriLbls(int view);
  void UpdateOriLbls();
  void SetupOriLbls();
  std::string DisplayCoordinate(double x, double y, const TPixelPlane3D &plane) const;
  std::string DisplayOctant(const TVectorD &p) const;
  static std::string OctantText(int orientation, int nx, int ny, int nz, double x, double y, double z);
  TLineProp &HLine(int view) { return *fLineProps[2 * (view - 1)]; }
  TLineProp &VLine(int view) { return *fLineProps[2 * (view - 1) + 1]; }

  // ---- view geometry reported by the window
  struct ViewGeom {
    int W = 1, H = 1;           // image control size
    int panelW = 1, panelH = 1; // its panel
    int offX = 0, offY = 0;     // image control's place in the panel
  };
  void SetViewGeometry(int view, const ViewGeom &g) { fViewGeom[view - 1] = g; }
  const ViewGeom &GetViewGeometry(int view) const { return fViewGeom[view - 1]; }
  // Puts the six lines on the centre of each view.
  void PlaceLinesCentred();

  // ---- mouse and keys
  void MouseDown(int view, int button, bool shift, int X, int Y);
  void MouseMove(int view, int buttons, bool shift, int X, int Y);
  void MouseUp(int view, int button, int X, int Y);
  void MouseEnter(int view);
  void MouseLeave(int view);
  // dir: 0 up, 1 down, 2 left, 3 right, on the view fActvPanel.
  void LineStep(int dir);

  // ---- modes, resets and files
  void SetTrfMode(int mode); // the Rotation/Translation/Scale actions' toggles
  void RstRot(int view);
  void RstTrans(int view);
  void RstScl(int view);
  void RstVtx(int view);
  void RstVtx();
  // The menu actions "Reset all ..." (kind 0 rotation, 1 translation, 2 scale, 3 vertex, 4 all).
  void RstAll(int kind);
  void RstView(int view);    // the view's reset button, by fTrfMode
  void RstVtxView(int view); // the view's vertex reset button
  void UpdateTrfLbl(int view);
  void UpdateTrfLbls();
  static std::string TrfLabelText(int mode, int view, const TGeomTransformation &axl, double pxlSpc);
  void SetCoordinateSystem(bool toVolume);
  void SetInterpolation(int state);
  void ImportTransformation(const std::string &fileName); // empty: the dialog was cancelled
  void ExportTransformation(const std::string &fileName);
  // The closing rule: true when the user must be told the transformations were not applied.
  bool TransformationsPending() const;

  // ---- view commands
  // "Invert slice order" (true) and "Revert slice order" (false): the volumes
  // are reversed or restored only when they are not in that order already.
  void SetSliceOrder(bool inverted);
  // A window/level preset 0 to 3 of the general settings (width at least 1),
  // or with -1 the underlay's initial window; the views are redrawn.
  void SetLWPrst(int preset);
  // The current overlay's window minimum := the general cut-off.
  void ZeroBelowThreshold();
  // "Import pixel labels...": line i of the text file labels pixel value i;
  // the list replaces the previous one. An unreadable file raises and keeps it.
  void ImportPixLbls(const std::string &fileName);
  // "Pixel coordinates" (1), "Magnet coordinates" (2) or none (0); the label
  // of the view under the mouse is written again at the last mouse point.
  void SetCrdLblsState(int state);

  // ---- copies to image series
  // The geometry correction of a copied plane: the inverse of the user's
  // scale, in the plane's frame about the vertex.
  TMatrixD CopyCorrection(TPixelPlane3D &plane) const;
  // The active view's plane as shown (current) or the whole volume re-sliced
  // with its orientation, N slices at i x S (all), into `target`; the
  // overlays become the target's overlays. `progress` gets the slices done
  // of each volume in turn: 0 the underlay, i + 1 overlay i.
  void CopyCurrToDomain(WinDomain &target);
  void CopyAllToDomain(WinDomain &target,
                       const std::function<void(int volume, int done, int count)> &progress = {});

  // ---- hooks of the window (all optional)
  std::function<void(int view)> onViewDrawn;
  std::function<void()> onColourBarDrawn;
  // The manual co-registration state while the overlay is the active component.
  std::function<void()> onCoregChanged;
  // The diffusion view (DTI mode): window level and current position.
  std::function<void(double width, double level)> onDiffusionWindowLevel;
  std::function<void(double x, double y, double z)> onDiffusionPosition;
  // The scale warning with its "show again" box: returns the box's new state.
  std::function<bool(const std::string &text, bool showAgain)> onScaleWarning;
  // A scan ended (finished or stopped).
  std::function<void()> onScanEnded;

  // ---- state (names as the window's fields)
  WinDomain *fWinDomain = nullptr;
  OverlaySpecList *fOvlSpecs = nullptr;
  uint8_t *fCurrOvlIndex = nullptr;
  std::unique_ptr<TImageVolume> fUdlVol;
  std::vector<std::unique_ptr<TImageVolume>> fOvlVols;
  std::array<std::unique_ptr<TPixelPlane3D>, 3> fUdlBasePlns, fUdlPlns;
  std::array<std::vector<std::unique_ptr<TPixelPlane3D>>, 3> fOvlBasePlns, fOvlPlns;
  std::unique_ptr<TGeomTransformation> fUdlVolTrf, fUdlInvVolTrf;
  std::vector<std::unique_ptr<TGeomTransformation>> fOvlVolTrfs, fOvlInvVolTrfs;
  std::unique_ptr<TGeomTransformation> fUdlMgnTrf, fUdlAxlTrf, fOvlMgnTrf, fOvlAxlTrf;
  int fActvComp = 0;
  TGeomTransformation *fActvMgnTrf = nullptr, *fActvAxlTrf = nullptr, *fActvTrf = nullptr;
  // The active component's base and display planes (the overlay's: the first overlay's).
  std::array<TPixelPlane3D *, 3> fActvBase{}, fActvPlns{};
  std::array<std::unique_ptr<TGeomTransformation>, 3> fSlcTrfs;
  std::unique_ptr<TVectorD> fCenter;
  std::array<std::unique_ptr<TVectorD>, 3> fUdlOriAnchors, fOvlOriAnchors;
  std::unique_ptr<TVectorD> fOvlCenter;
  std::unique_ptr<TMatrixD> fCoregRelMat;
  double fPxlSpc = 1.0;
  int fPlnDim = 1;
  double fSlcSpc = 1.0, fVolDepth = 1.0;
  bool fTrfToVol = true;
  int fIntrplState = 0, fCurrIntrplState = 0;
  bool fSmplIntrmIntrpl = true;
  int fCrdLblsState = 1;
  bool fInvSliceOrder = false;
  int fActvPanel = 1;
  int fHoverPanel = 0;
  float fLevelStep = 1.0f, fWidthStep = 1.0f;
  bool fMouseActive = false, fCrossDrag = false, fWLDrag = false;
  double fMouseCol = 0, fMouseRow = 0;
  int fTrfMode = 0;
  bool fCrossHairs = true, fOriLabels = true, fPixLblsOn = true, fColBar = false;
  std::vector<std::string> fPixLbls; // imported pixel labels, empty when none
  bool fUdlInverted = false;

  // Pictures: the work bitmaps and the composed picture of each view.
  TPaletteBitmap fUdlBmp, fOvlBmp, fPalBmp;
  TRGBBitmap fViewBmp;
  std::array<TRGBBitmap, 3> fViewPics;
  std::vector<uint8_t> fIndexLut; // the window's value-to-index table of the last draw
  bool fOvlBitmaps = false;

  // Annotations and texts the window shows.
  std::array<std::unique_ptr<TLineProp>, 6> fLineProps;
  std::array<MPRLabel, 3> fUdlOriLbls, fOvlOriLbls, fPixLblsShown, fCrdLbls, fVtxMarkers;
  std::array<std::string, 3> fTrfLbls{"0 mm", "0 mm", "0 mm"};
  std::array<std::string, 3> fStatus; // status bar panels 0 to 2
  MPRCursor fCursor = mprCrCross;
  bool fRstPanelsShown = false, fVtxPanelsShown = false, fTrfPanelsShown = false;
  std::string fLastWarning;

private:
  friend class MPRThread;
  void RequireStack();
  void BuildPlaneSet(std::array<std::unique_ptr<TPixelPlane3D>, 3> &base,
                     std::array<std::unique_ptr<TVectorD>, 3> *anchors, double anchorFraction);
  void RecomputeUdl(int k);
  void RecomputeOvl(int k);
  void Resample(TImageVolume &vol, TPixelPlane3D &plane, int k, int index, bool fromStack);
  void RefreshAtt(TPixelPlane3D &plane, const TImageVolume &vol) const;
  // An overlay as the domain shows it: its plane's window in the current
  // image and its OverlaySpec's visibility and palette type.
  struct DomainOverlay {
    int winMin = 0, winMax = 0;
    bool enabled = true;
    int paletteType = 0;
    bool operator==(const DomainOverlay &o) const {
      return winMin == o.winMin && winMax == o.winMax && enabled == o.enabled && paletteType == o.paletteType;
    }
  };
  DomainOverlay DomainOverlayOf(int index) const;
  // UpdateOverlay without the redraw.
  void TakeOverlayWindow(int index, bool setMin, bool setMax);
  // Per overlay volume: the domain's overlay as last taken from it.
  std::vector<DomainOverlay> fOvlTaken;
  void PointerPlane(int k, TPixelPlane3D &out) const;
  TVectorD DragPoint(int view, int X, int Y) const;
  void MoveSlice(int view, int m, int index);
  void AfterTransformationEdit(bool redraw);
  void AfterReset(int kind, int view);
  bool OverlayInverted(int k) const;
  PaletteHandle PaletteOf(const TAttWin &a, bool overlay) const;
  struct StackKey {
    TMatrixD udl{4, 4}, ovl{4, 4};
    bool toVol = true;
    int interp = 0;
    bool invSlices = false;
    int overlays = 0;
    int plnDim = 0;
  };
  StackKey CurrentKey();
  static bool SameKey(const StackKey &a, const StackKey &b);

  std::array<ViewGeom, 3> fViewGeom;
  TVectorD fDragAnchor;
  int fWLLastX = 0, fWLLastY = 0;
  std::unique_ptr<MPRThread> fScan;
  std::unique_ptr<StackKey> fStackKey; // what the stack in the volumes was made with
  int fScanSteps = 0;
  // Scratch inverses of the last plane recomputation, read by the label placement.
  TGeomTransformation fInvUdlMgn, fInvOvlMgn;
};

namespace app::detail {
// A homogeneous 4-vector: w = 1 for a point, 0 for a direction.
TVectorD Vec4(double x, double y, double z, double w);
} // namespace app::detail
