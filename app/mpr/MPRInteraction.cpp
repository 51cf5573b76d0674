// Annotations of the reformat views (cross-hairs, orientation labels,
// coordinates, octant), the mouse and key rules, the transformation modes
// with their resets and labels, the coordinate system switch and the
// transformation files.

#include "app/mpr/MPRModel.h"
#include "parameters/GeneralSettings.h"
#include "platform/rtl/SysUtils.h"
#include "utilities/geometry/TGeomTransformationUtils.h"

#include <cmath>

namespace {

using GU = TGeomTransformationUtils;

using app::detail::Vec4;

// The in-plane axes of the axial frame that each view owns, and its Euler angle.
constexpr int kAxisA[3] = {0, 0, 1};
constexpr int kAxisB[3] = {1, 2, 2};
// The angle index is the axis missing from the view's pair: view 1 owns axes 0 and 1 and turns
// about 2, view 3 owns 1 and 2 and turns about 0.
constexpr int kEuler[3] = {2, 1, 0};

std::string Fixed(double v, int decimals) {
  std::string s = plat::Format("%.*f", decimals, v + 0.0);
  // No "-0.0": a value that rounds to zero is shown without a sign.
  if (s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos)
    s.erase(0, 1);
  return s;
}

} // namespace

// ---- line records

void TLineProp::UpdatePos(int pos, double scale) {
  if (fVertical)
    fLeft = pos;
  else
    fTop = pos;
  // Partners point at each other, so the partner's position is written directly; calling its
  // UpdatePos would bounce between the two without end. Position 101 at scale 0.5 gives 50.5,
  // which rounds to 51.
  if (fPartner) {
    const int p = static_cast<int>(std::floor(pos * scale + 0.5));
    if (fPartnerVertical)
      fPartner->fLeft = p;
    else
      fPartner->fTop = p;
  }
}

void MPRModel::SetupLines() {
  // Table order: H1, V1, H2, V2, H3, V3; partner and marked view of each.
  const int partner[6] = {5, 3, 4, 1, 2, 0};
  // Two partners mark the same view: H1 and V3 mark view 2, V1 and V2 view 3, H2 and H3 view 1.
  // Both tables must change together to keep this.
  const int marked[6] = {2, 3, 1, 3, 1, 2};
  for (int i = 0; i < 6; ++i)
    fLineProps[i] = std::make_unique<TLineProp>(i / 2 + 1, i % 2 == 0);
  // A second loop is needed because a partner can come later in the table, as V3 does for H1, and
  // must exist before its pointer is taken.
  for (int i = 0; i < 6; ++i) {
    fLineProps[i]->fPartner = fLineProps[partner[i]].get();
    fLineProps[i]->fMarkedView = marked[i];
    fLineProps[i]->fVisible = fCrossHairs;
    fLineProps[i]->UpdateOrient();
  }
  PlaceLinesCentred();
}

void MPRModel::PlaceLinesCentred() {
  for (int v = 1; v <= 3; ++v) {
    // SetupLines fills all six entries together, so the first one stands for the whole table.
    if (!fLineProps[0])
      return;
    HLine(v).fTop = fViewGeom[v - 1].H / 2;
    VLine(v).fLeft = fViewGeom[v - 1].W / 2;
  }
}

// ---- orientation labels, coordinates, octant

void MPRModel::UpdateOriLbls(int view) {
  if (!IsBuilt())
    return;
  const int k = view - 1;
  const ViewGeom &g = fViewGeom[k];
  const double N = fPlnDim;
  // The inverse of the plane's matrix turns the anchor into plane coordinates, which are then
  // scaled from the plane size to view pixels: q(0) = 128 with N = 256 and W = 512 lands at 256
  // plus the offset. The third coordinate tells which side of the plane the anchor is on, and a
  // positive one greys the label.
  auto place = [&](MPRLabel &lbl, const TMatrixD &M, const TVectorD &anchor, double fontFactor) {
    TMatrixD Mi(M);
    Mi.InvertFast();
    const TVectorD q = Mi * anchor;
    lbl.fontHeight = static_cast<int>(std::floor(g.panelH * fontFactor + 0.5));
    lbl.x = static_cast<int>(g.W * q(0) / N) + g.offX;
    lbl.y = static_cast<int>(g.H * q(1) / N) + g.offY;
    lbl.grey = q(2) > 0;
    lbl.text = k == 2 ? "P" : "L";
  };
  TGeomTransformation invU(*fUdlMgnTrf);
  invU.Invert();
  const TMatrixD slice = fSlcTrfs[k]->GetMatrix();
  place(fUdlOriLbls[k], invU.GetMatrix() * slice * fUdlBasePlns[k]->GetMatrix(), *fUdlOriAnchors[k], 0.075);
  if (fActvComp == 1 && HasOverlays() && fOvlOriAnchors[k]) {
    TGeomTransformation invO(*fOvlMgnTrf);
    invO.Invert();
    // The overlay's own inverse is applied on top of the underlay's. The base plane of the first
    // overlay stands for all of them here.
    place(fOvlOriLbls[k], invO.GetMatrix() * invU.GetMatrix() * slice * fOvlBasePlns[k][0]->GetMatrix(),
          *fOvlOriAnchors[k], 0.05);
  }
}

void MPRModel::UpdateOriLbls() {
  for (int v = 1; v <= 3; ++v)
    UpdateOriLbls(v);
}

void MPRModel::SetupOriLbls() {
  for (int k = 0; k < 3; ++k) {
    fUdlOriLbls[k].visible = fOriLabels;
    fOvlOriLbls[k].visible = fOriLabels && fActvComp == 1 && HasOverlays();
  }
  if (fOriLabels)
    UpdateOriLbls();
}

std::string MPRModel::DisplayCoordinate(double x, double y, const TPixelPlane3D &plane) const {
  if (fCrdLblsState == 2) {
    const TVectorD p = plane.GetPixel(x, y);
    return plat::Format("%.1f/%.1f/%.1f", p(0), p(1), p(2));
  }
  if (fCrdLblsState == 1)
    return plat::Format("%.0f/%.0f", std::floor(x + 0.5), std::floor(y + 0.5));
  return {};
}

// A coordinate equal to the half count still belongs to the first half. In the default case with
// 256 x 256 x 100 voxels, the point (128, 200, 60) gives "octant: R/P/S", as 128 <= 128, 200 > 128
// and 60 > 50.
std::string MPRModel::OctantText(int orientation, int nx, int ny, int nz, double x, double y, double z) {
  const int hX = nx / 2, hY = ny / 2, hZ = nz / 2;
  auto pick = [](double c, int h, const char *first, const char *second) { return c <= h ? first : second; };
  std::string t = "octant: ";
  switch (orientation) {
  case 1:
    return t + pick(x, hX, "R", "L") + pick(z, hZ, "/A", "/P") + pick(y, hY, "/S", "/I");
  case 2:
    return t + pick(z, hZ, "L", "R") + pick(x, hX, "/A", "/P") + pick(y, hY, "/S", "/I");
  default:
    return t + pick(x, hX, "R", "L") + pick(y, hY, "/A", "/P") + pick(z, hZ, "/I", "/S");
  }
}

// The point must be in voxel indices of the underlay, since it is compared with half the voxel
// counts; a magnet position from PointerPlane would not fit.
std::string MPRModel::DisplayOctant(const TVectorD &p) const {
  return OctantText(fUdlVol->GetOrientation(), fUdlVol->GetNX(), fUdlVol->GetNY(), fUdlVol->GetNZ(), p(0),
                    p(1), p(2));
}

// ---- mouse

void MPRModel::PointerPlane(int k, TPixelPlane3D &out) const {
  // The transformations are added to a copy, so the base plane stays unchanged for the next call.
  out = *fUdlBasePlns[k];
  TGeomTransformation invU(*fUdlMgnTrf);
  invU.Invert();
  out.AddTransformations(*fSlcTrfs[k], invU);
}

// View pixels become plane units: with a plane size of 256 and a view width of 512, X = 100 gives
// c = 50. Rows grow downwards, so views 2 and 3 negate r for the third axis. The component of the
// axis the view does not own stays 0.
TVectorD MPRModel::DragPoint(int view, int X, int Y) const {
  const ViewGeom &g = fViewGeom[view - 1];
  const double N = fPlnDim;
  const double c = N * X / g.W, r = N * Y / g.H;
  switch (view) {
  case 2:
    return Vec4(c, 0, -r, 1);
  case 3:
    return Vec4(0, c, -r, 1);
  default:
    return Vec4(c, r, 0, 1);
  }
}

void MPRModel::MouseDown(int view, int button, bool shift, int X, int Y) {
  if (!IsBuilt())
    return;
  fActvPanel = view;
  UpdateWLSteps();
  fMouseActive = true;
  if (button == mprMiddle) {
    fWLDrag = true;
    fWLLastX = X;
    fWLLastY = Y;
    return;
  }
  if (button != mprLeft)
    return;
  fDragAnchor = DragPoint(view, X, Y);
  if (fTrfMode == 3)
    fCursor = mprCrSizeAll;
  else if (fTrfMode == 2)
    fCursor = mprCrDrag;
  else {
    fCrossDrag = true;
    // Replaying the press as a move lets a plain click in mode 0 place the lines. fMouseActive and
    // fCrossDrag have to be set first, because MouseMove returns early or selects no line without
    // them.
    MouseMove(view, mprLeft, shift, X, Y);
  }
}

void MPRModel::MoveSlice(int view, int m, int index) {
  TPixelPlane3D pointer, q;
  PointerPlane(view - 1, pointer);
  // The pointer position comes from fMouseCol and fMouseRow, so MouseMove has to store them before
  // it calls this method.
  const TVectorD P = pointer.GetPixel(fMouseCol, fMouseRow);
  PointerPlane(m - 1, q);
  const TVectorD &n = q.GetN();
  const TVectorD &x0 = q.GetX0();
  double d = 0;
  // The offset from the marked view's plane to the pointer is projected on that plane's normal.
  // With x0 = (0, 0, 10), n = (0, 0, 1) and P = (5, 7, 25), d is 15.
  for (int i = 0; i < 3; ++i)
    d += (P(i) - x0(i)) * n(i);
  fSlcTrfs[m - 1]->AddTranslation(SliceShift(d, n, *fUdlMgnTrf));
  UpdateUdlOvlTrfs(m);
  UpdateOriLbls(m);
  UpdateUdlOvlPxls(m, std::clamp(index, 0, fPlnDim - 1));
}

void MPRModel::MouseMove(int view, int buttons, bool /*shift*/, int X, int Y) {
  if (!IsBuilt() || !fLineProps[0])
    return;
  const int k = view - 1;
  const ViewGeom &g = fViewGeom[k];
  TLineProp &h = HLine(view);
  TLineProp &v = VLine(view);
  const int d = GeneralSettings::GetInstance()->MPRSnapDist;
  // The limit is exclusive: with a snap distance of 5, a pointer 4 pixels away is near and one 5
  // pixels away is not.
  const bool nearH = std::abs(Y - h.fTop) < d;
  const bool nearV = std::abs(X - v.fLeft) < d;
  if (!fCrossDrag && fTrfMode == 0)
    fCursor = nearH && !nearV ? mprCrSizeNS : (nearV && !nearH ? mprCrSizeWE : mprCrCross);
  const double N = fPlnDim;
  fMouseCol = N * X / g.W;
  fMouseRow = N * Y / g.H;
  TPixelPlane3D pointer;
  PointerPlane(k, pointer);
  fCrdLbls[k].text = DisplayCoordinate(fMouseCol, fMouseRow, pointer);
  // The octant needs the sampled plane, whose pixels are voxel positions, while the coordinate
  // label above uses the pointer plane. Both are refreshed before the button check, so they also
  // follow a hovering pointer.
  fStatus[0] = DisplayOctant(fUdlPlns[k]->GetPixel(fMouseCol, fMouseRow));
  if (!fMouseActive)
    return;
  if (fWLDrag) {
    UpdateWL(X, Y);
    return;
  }
  if ((buttons & mprLeft) && fTrfMode != 0) {
    const TVectorD p = DragPoint(view, X, Y);
    if (fTrfMode == 3) {
      // The scale is the ratio of the new position to the anchor on each owned axis: from 50 to 60
      // it is 1.2.
      TMatrixD s(4, 4);
      s.UnitMatrix();
      // An anchor on the origin row or column keeps that axis's scale for the move.
      for (int axis : {kAxisA[k], kAxisB[k]})
        if (fDragAnchor(axis) != 0)
          s(axis, axis) = p(axis) / fDragAnchor(axis);
      fActvAxlTrf->AddScale(s);
    } else if (fTrfMode == 2) {
      TMatrixD t =
          GU::GetTranslationMatrix(p(0) - fDragAnchor(0), p(1) - fDragAnchor(1), p(2) - fDragAnchor(2));
      fActvAxlTrf->AddTranslation(t);
    }
    // The anchor follows the pointer because each move adds only the step since the last one; a
    // fixed anchor would apply the earlier part of the drag again.
    fDragAnchor = p;
    UpdateCoreg();
    UpdateMgnTrf();
    UpdateTrfs();
    UpdateOriLbls();
    UpdateTrfLbls();
  } else if ((buttons & mprMiddle) && (fTrfMode == 1 || fTrfMode == 3)) {
    const TVectorD p = DragPoint(view, X, Y);
    fActvAxlTrf->AddVertex(p - fDragAnchor);
    fDragAnchor = p;
    UpdateCoreg();
    UpdateMgnTrf();
    UpdateTrfs();
    UpdateOriLbls();
  } else {
    if (fCrossDrag) {
      // Being near just one line selects it. At the crossing, or away from both, the two are
      // selected together, but only while neither is, so a line being dragged across the other
      // does not pick it up there.
      if (nearV && !nearH)
        v.fSelected = true;
      else if (nearH && !nearV)
        h.fSelected = true;
      else if (!v.fSelected && !h.fSelected)
        v.fSelected = h.fSelected = true;
    }
    MPRLabel &lbl = fPixLblsShown[k];
    const bool inside = X >= 0 && X < g.W && Y >= 0 && Y < g.H;
    lbl.visible = false;
    if (!fPixLbls.empty() && fPixLblsOn && inside) {
      // The value is read from the first overlay when there is one, otherwise from the underlay. A
      // value of 2.6 rounds to 3 and shows the fourth line of the imported list.
      const TPixelPlane3D &src = HasOverlays() ? *fOvlPlns[k][0] : *fUdlPlns[k];
      const double value = src.GetPixelValue(static_cast<int>(fMouseCol), static_cast<int>(fMouseRow));
      const long long line = static_cast<long long>(std::floor(value + 0.5));
      // A value with no line in the list shows no label.
      if (line >= 0 && line < static_cast<long long>(fPixLbls.size())) {
        lbl.text = fPixLbls[static_cast<size_t>(line)];
        lbl.x = X + 3 + g.offX;
        lbl.y = Y + 3 + g.offY;
        lbl.visible = true;
      }
    }
    // Each ratio is the partner view's panel width over this view's panel size along the drag. V1
    // at 100 in a panel 400 wide puts V2 at 50 in one 200 wide. The casts prevent integer
    // division.
    const double ratioV[3] = {double(fViewGeom[1].panelW) / fViewGeom[0].panelW,
                              double(fViewGeom[0].panelW) / fViewGeom[1].panelW,
                              double(fViewGeom[0].panelW) / fViewGeom[2].panelW};
    const double ratioH[3] = {double(fViewGeom[2].panelW) / fViewGeom[0].panelH,
                              double(fViewGeom[2].panelW) / fViewGeom[1].panelH,
                              double(fViewGeom[1].panelW) / fViewGeom[2].panelH};
    if (v.fSelected && X >= 0 && X < g.W) {
      v.UpdatePos(X, ratioV[k]);
      MoveSlice(view, v.fMarkedView, static_cast<int>(fMouseCol));
    }
    if (h.fSelected && Y >= 0 && Y < g.H) {
      h.UpdatePos(Y, ratioH[k]);
      MoveSlice(view, h.fMarkedView, static_cast<int>(fMouseRow));
    }
    // MoveSlice has already updated the marked views, so the cross-hair drag skips the full update
    // below.
    return;
  }
  // Only the current state is lowered; fIntrplState keeps the user's choice, which MouseUp
  // compares with it to decide whether to resample.
  if (fSmplIntrmIntrpl)
    fCurrIntrplState = 0;
  UpdatePxls();
}

void MPRModel::MouseUp(int view, int /*button*/, int X, int Y) {
  if (!IsBuilt())
    return;
  if (fWLDrag) {
    fWLDrag = false;
    UpdateWL(X, Y);
    fMouseActive = false;
    return;
  }
  if (fTrfMode == 0 || fTrfMode == 1) {
    fCrossDrag = false;
    HLine(view).fSelected = VLine(view).fSelected = false;
  }
  // Every mode whose drag redraws with the simplified interpolation gets the chosen one back.
  if (fCurrIntrplState != fIntrplState) {
    fCurrIntrplState = fIntrplState;
    UpdatePxls();
  }
  if (onDiffusionPosition) {
    TPixelPlane3D pointer;
    PointerPlane(view - 1, pointer);
    // The reported position is that of the last MouseMove, not one computed from the X and Y of
    // the release.
    const TVectorD p = pointer.GetPixel(fMouseCol, fMouseRow);
    onDiffusionPosition(p(0), p(1), p(2));
  }
  fCursor = mprCrCross;
  fMouseActive = false;
}

void MPRModel::MouseEnter(int view) {
  fCrdLbls[view - 1].visible = fCrdLblsState != 0;
  fHoverPanel = view;
}

void MPRModel::MouseLeave(int view) {
  fCursor = mprCrDefault;
  fPixLblsShown[view - 1].visible = false;
  fCrdLbls[view - 1].visible = false;
  // Zero means that the pointer is in no view; SetCrdLblsState relies on it to leave the labels
  // alone.
  fHoverPanel = 0;
  fStatus[0].clear();
}

void MPRModel::LineStep(int dir) {
  if (!IsBuilt() || !fLineProps[0])
    return;
  const int view = fActvPanel;
  TLineProp &line = dir < 2 ? HLine(view) : VLine(view);
  // A key step is played as a short drag. Selecting the line beforehand keeps MouseMove from
  // picking both lines as it does for a click in the open.
  line.fSelected = true;
  fCrossDrag = fMouseActive = true;
  const int s = GeneralSettings::GetInstance()->MPRLineIncr;
  int X = VLine(view).fLeft, Y = HLine(view).fTop;
  switch (dir) {
  case 0:
    Y -= s;
    break;
  case 1:
    Y += s;
    break;
  case 2:
    X -= s;
    break;
  default:
    X += s;
    break;
  }
  // Passing no buttons keeps MouseMove out of its transformation branches in every mode. A step
  // that would leave the view fails the range check there and moves nothing.
  MouseMove(view, 0, false, X, Y);
  fCrossDrag = fMouseActive = false;
  line.fSelected = false;
}

// ---- modes and resets

void MPRModel::SetTrfMode(int mode) {
  if (mode < 1 || mode > 3)
    return;
  // The method toggles, so calling it with the active mode switches that mode off. Going from 1 to
  // 2 first ends 1 through this call, which leaves fTrfMode at 0, and then enters 2; asking for 2
  // again ends it.
  if (fTrfMode != 0 && fTrfMode != mode)
    SetTrfMode(fTrfMode);
  static const char *const kCaptions[4] = {"", "Rotation", "Translation", "Scale"};
  if (fTrfMode == 0) {
    fTrfMode = mode;
    fRstPanelsShown = true;
    fVtxPanelsShown = mode == 1 || mode == 3;
    fTrfPanelsShown = true;
    UpdateTrfLbls();
    fStatus[2] = kCaptions[mode];
    fCursor = mprCrCross;
  } else {
    fTrfMode = 0;
    fRstPanelsShown = fVtxPanelsShown = fTrfPanelsShown = false;
    fStatus[2].clear();
    fCursor = mprCrArrow;
  }
}

void MPRModel::RstRot(int view) {
  TEulerAngles angles = fActvAxlTrf->GetEulerAngles();
  angles.SetAngle(kEuler[view - 1], 0.0);
  // The matrix is rebuilt from the changed angles and both are stored, so that they agree; the
  // other two angles are kept.
  fActvAxlTrf->SetRotation(GU::GetRotationMatrix(angles));
  fActvAxlTrf->SetEulerAngles(angles);
}

void MPRModel::RstScl(int view) {
  TMatrixD s(fActvAxlTrf->GetScale());
  s.Trim();
  // Only the two axes of the view go back to 1: view 2 resets axes 0 and 2 and leaves the scale of
  // axis 1.
  s(kAxisA[view - 1], kAxisA[view - 1]) = 1.0;
  s(kAxisB[view - 1], kAxisB[view - 1]) = 1.0;
  fActvAxlTrf->SetScale(s);
}

void MPRModel::RstTrans(int view) {
  TMatrixD t(fActvAxlTrf->GetTranslation());
  t(kAxisA[view - 1], 3) = 0.0;
  t(kAxisB[view - 1], 3) = 0.0;
  fActvAxlTrf->SetTranslation(t);
}

void MPRModel::RstVtx(int view) {
  // The default vertex is the origin taken through the inverse matrix of the first active base
  // plane. Only the view's two coordinates are replaced; the third keeps its value.
  const TVectorD w = fActvBase[0]->GetInverseMatrix() * Vec4(0, 0, 0, 1);
  TVectorD v(fActvAxlTrf->GetVertex());
  v(kAxisA[view - 1]) = w(kAxisA[view - 1]);
  v(kAxisB[view - 1]) = w(kAxisB[view - 1]);
  fActvAxlTrf->SetVertex(v);
}

void MPRModel::RstVtx() { fActvAxlTrf->SetVertex(fActvBase[0]->GetInverseMatrix() * Vec4(0, 0, 0, 1)); }

void MPRModel::AfterReset(int kind, int view) {
  UpdateCoreg();
  UpdateMgnTrf();
  UpdateTrfs();
  UpdateOriLbls();
  // One rotation angle shows in one view's label only, so that label is enough. Translations and
  // scales need all three, as two views share each axis, and the vertex (kind 3) appears in no
  // label.
  if (kind == 0 && view > 0)
    UpdateTrfLbl(view);
  else if (kind != 3)
    UpdateTrfLbls();
  UpdatePxls();
}

void MPRModel::RstAll(int kind) {
  if (!IsBuilt())
    return;
  switch (kind) {
  case 0:
    fActvAxlTrf->UnitRotation();
    break;
  case 1:
    fActvAxlTrf->UnitTranslation();
    break;
  case 2:
    fActvAxlTrf->UnitScale();
    break;
  case 3:
    RstVtx();
    break;
  default:
    fActvAxlTrf->UnitTranslation();
    fActvAxlTrf->UnitRotation();
    fActvAxlTrf->UnitScale();
    RstVtx();
    break;
  }
  // View 0 stands for no single view, so a full rotation reset rewrites all three labels.
  AfterReset(kind, 0);
}

void MPRModel::RstView(int view) {
  if (!IsBuilt())
    return;
  // The reset kinds lie one below the modes: mode 1 passes kind 0, mode 2 kind 1 and mode 3 kind
  // 2. In mode 0 nothing is reset.
  switch (fTrfMode) {
  case 3:
    RstScl(view);
    AfterReset(2, view);
    break;
  case 2:
    RstTrans(view);
    AfterReset(1, view);
    break;
  case 1:
    RstRot(view);
    AfterReset(0, view);
    break;
  default:
    break;
  }
}

void MPRModel::RstVtxView(int view) {
  if (!IsBuilt())
    return;
  RstVtx(view);
  AfterReset(3, view);
}

// The angle is shown with its sign reversed: -0.5236 rad reads "30.0 deg". A translation of 12 at
// a spacing of 0.5 reads "6.0 mm", and a scale of 1.25 reads "125%".
std::string MPRModel::TrfLabelText(int mode, int view, const TGeomTransformation &axl, double pxlSpc) {
  const int k = view - 1, a = kAxisA[k], b = kAxisB[k];
  switch (mode) {
  case 1: {
    TGeomTransformation copy(axl);
    const double e = copy.GetEulerAngles().GetAngle(kEuler[k]);
    return Fixed(-e * 180.0 / TEulerAngles::kPi, 1) + " deg";
  }
  case 2:
    return Fixed(axl.GetTranslation()(a, 3) * pxlSpc, 1) + " mm / " +
           Fixed(axl.GetTranslation()(b, 3) * pxlSpc, 1) + " mm";
  case 3:
    return Fixed(axl.GetScale()(a, a) * 100, 0) + "% / " + Fixed(axl.GetScale()(b, b) * 100, 0) + "%";
  default:
    return {};
  }
}

void MPRModel::UpdateTrfLbl(int view) {
  if (fTrfMode == 0 || !fActvAxlTrf)
    return;
  fTrfLbls[view - 1] = TrfLabelText(fTrfMode, view, *fActvAxlTrf, fPxlSpc);
}

void MPRModel::UpdateTrfLbls() {
  for (int v = 1; v <= 3; ++v)
    UpdateTrfLbl(v);
}

// ---- coordinate system, interpolation, files

void MPRModel::SetCoordinateSystem(bool toVolume) {
  if (!IsBuilt() || fTrfToVol == toVolume)
    return;
  StopScan();
  // The answer is taken before anything is deleted, since it decides below whether the overlays
  // are set up again.
  const bool ovl = HasOverlays();
  DeleteUdl();
  if (ovl)
    DeleteOvl();
  fTrfToVol = toVolume;
  SetupUdl();
  if (ovl)
    SetupOvl();
  UpdateActvComp();
  UpdateAxlTrf();
  // The scale is reset after UpdateAxlTrf has refreshed the active transformation and before
  // UpdateMgnTrf carries it on. This happens whether or not the warning is shown.
  if (!fActvAxlTrf->HasUnitScale()) {
    GeneralSettings *gs = GeneralSettings::GetInstance();
    if (gs->MPRWarnSclRst) {
      fLastWarning =
          "Scales are applied only along coordinate axes. When changing coordinate system the applied "
          "scales are reset.";
      // The callback's answer becomes the setting, so a false return silences later warnings.
      if (onScaleWarning)
        gs->MPRWarnSclRst = onScaleWarning(fLastWarning, true);
    }
    fActvAxlTrf->UnitScale();
  }
  UpdateCoreg();
  UpdateMgnTrf();
  UpdateUdlOvlTrfs();
  UpdateUdlOvlPxls();
  UpdateOriLbls();
  UpdateTrfLbls();
  fStatus[1] = fTrfToVol ? "Image volume coordinate system" : "Magnet coordinate system";
}

void MPRModel::SetInterpolation(int state) {
  // Out-of-range states are clamped, 7 to 2 and -1 to 0. Setting both fields together leaves
  // MouseUp no difference to restore.
  fIntrplState = fCurrIntrplState = std::clamp(state, 0, 2);
  GeneralSettings::GetInstance()->MPRIntrplState = fIntrplState;
  if (IsBuilt())
    UpdatePxls();
}

void MPRModel::ImportTransformation(const std::string &fileName) {
  if (!IsBuilt())
    return;
  // An empty name skips the reading and only refreshes everything from the transformation already
  // held.
  if (!fileName.empty())
    *fActvMgnTrf = GU::ReadTransformation(fileName);
  TEulerAngles &e = fActvMgnTrf->eulerAngles;
  // The angles are converted in place because the labels multiply them by 180 / pi and so expect
  // radians.
  if (e.GetRepresentation() == TEulerAngles::eDegrees) {
    e.ToRadians();
    e.SetRepresentation(TEulerAngles::eRadians);
  }
  // An import runs opposite to a drag or reset: the magnet transformation is given and the axial
  // one is derived from it, so UpdateMgnTrf is not called here.
  UpdateAxlTrf();
  UpdateCoreg();
  UpdateTrfs();
  UpdateOriLbls();
  UpdateTrfLbls();
  UpdatePxls();
}

void MPRModel::ExportTransformation(const std::string &fileName) {
  if (IsBuilt() && !fileName.empty())
    GU::WriteTransformation(fileName, *fActvMgnTrf);
}

bool MPRModel::TransformationsPending() const {
  auto moved = [](const TGeomTransformation *t) {
    // The vertex is not compared, so moving it alone does not count as pending; a null
    // transformation does not count either.
    return t && !(t->HasUnitRotation() && t->HasUnitScale() && t->HasUnitTranslation());
  };
  return moved(fUdlMgnTrf.get()) || (HasOverlays() && moved(fOvlMgnTrf.get()));
}
