// The reformat model: volumes, base and display planes, the user
// transformations in their two frames and the update chain that recomputes
// and resamples the display planes.

#include "app/mpr/MPRModel.h"

#include "app/domain/WinDomain.h"
#include "app/mpr/MPRThread.h"
#include "parameters/GeneralSettings.h"
#include "pixstore/ImagePar.h"
#include "pixstore/TPaletteManager.h"
#include "pixstore/nImage.h"
#include "platform/rtl/Exception.h"
#include "utilities/geometry/TGeomTransformationUtils.h"

#include <cmath>

namespace {

using GU = TGeomTransformationUtils;
constexpr double kPi = 3.141592653589793;

using app::detail::Vec4;

TMatrixD Unit4() {
  TMatrixD m(4, 4);
  m.UnitMatrix();
  return m;
}

// The shift has length d only when n is a unit vector, since n is not normalised here.
TMatrixD TranslationAlong(const TVectorD &n, double d) {
  return GU::GetTranslationMatrix(n(0) * d, n(1) * d, n(2) * d);
}

// The view rotations of the volume layout, by the volume's acquisition orientation.
TMatrixD VolumeLayoutRotation(int orientation, int k) {
  // The plane parallel to the acquired slices gets the unit matrix: plane 1 for orientation 1,
  // plane 2 for orientation 2 and plane 0 for any other value. In the products the right-hand
  // rotation acts first. k must be 0 to 2.
  switch (orientation) {
  case 1: {
    const TMatrixD r[3] = {GU::GetRotationMatrix(0, kPi / 2), Unit4(), GU::GetRotationMatrix(1, -kPi / 2)};
    return r[k];
  }
  case 2: {
    const TMatrixD r[3] = {GU::GetRotationMatrix(0, kPi / 2) * GU::GetRotationMatrix(2, -kPi / 2),
                           GU::GetRotationMatrix(1, kPi / 2), Unit4()};
    return r[k];
  }
  default: {
    const TMatrixD r[3] = {Unit4(), GU::GetRotationMatrix(0, -kPi / 2),
                           GU::GetRotationMatrix(2, kPi / 2) * GU::GetRotationMatrix(0, -kPi / 2)};
    return r[k];
  }
  }
}

// Passing orientation 0 picks the default case, so in the magnet layout plane 0 is unrotated
// however the series was acquired.
TMatrixD MagnetLayoutRotation(int k) { return VolumeLayoutRotation(0, k); }

PaletteHandle GreyRamp(int n) {
  PaletteEntries e(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    // The integer division still reaches both ends: n = 3 gives 0, 127 and 255, and n = 256 gives
    // i itself. A single entry would divide by zero, so it becomes black.
    const auto g = static_cast<uint8_t>(n > 1 ? i * 255 / (n - 1) : 0);
    e[static_cast<size_t>(i)] = {g, g, g, 0};
  }
  return MakePalette(std::move(e));
}

} // namespace

TVectorD app::detail::Vec4(double x, double y, double z, double w) {
  TVectorD v(4);
  v(0) = x;
  v(1) = y;
  v(2) = z;
  v(3) = w;
  return v;
}

// With w = 0 the translation of u drops out and only its rotation and scale act. When u is the
// transformation whose inverse RecomputeUdl applies after the slice shift, that inverse cancels
// the product made here. For d = 3, n = (0, 0, 1) and a u that doubles z, the shift is 6, which
// the inverse brings back to 3.
TMatrixD SliceShift(double d, const TVectorD &n, TGeomTransformation &u) {
  const TVectorD v = Vec4(d * n(0), d * n(1), d * n(2), 0);
  const TVectorD t = u.GetMatrix() * v;
  return GU::GetTranslationMatrix(t(0), t(1), t(2));
}

MPRModel::MPRModel() : fDragAnchor(Vec4(0, 0, 0, 1)) {}

// Defined here rather than in the header because the unique_ptr to MPRThread needs the complete
// type to delete it.
MPRModel::~MPRModel() { Clear(); }

int MPRModel::PlaneDimension(int columns, double p, double s, int n) {
  // A spacing that is not positive would divide by zero or flip the stack: 1 mm stands in.
  if (!(p > 0))
    p = 1.0;
  // Written as a negated comparison so that NaN is replaced as well.
  if (!(s > 0))
    s = 1.0;
  // The stack depth is counted in pixels and rounded to the nearest. With p = 0.5, s = 5 and 30
  // images it is 300, so 256 columns give a side of 300; with 20 images it is 200 and the 256
  // columns win.
  const int depth = static_cast<int>(std::floor(s / p * n + 0.5));
  return std::max(columns, depth);
}

// Clear runs before the image check, so a series without images leaves the model empty and IsBuilt
// false.
void MPRModel::Build(WinDomain *domain) {
  Clear();
  ImageList *images = domain ? domain->getActiveImageArray() : nullptr;
  const int n = images ? images->Count() : 0;
  if (n == 0)
    throw plat::Exception("The series holds no image.");
  fWinDomain = domain;
  fOvlSpecs = domain->getOverlaySpecList();
  // An empty list is treated like none, so the later tests of fOvlSpecs in this method mean at
  // least one overlay.
  if (fOvlSpecs && fOvlSpecs->empty())
    fOvlSpecs = nullptr;
  fCurrOvlIndex = domain->getCurrentOverlayIndexPtr();
  fMouseActive = fCrossDrag = fWLDrag = false;
  fTrfMode = 0;

  // The middle image alone supplies the spacings and the width for the whole stack; with one image
  // that is index 0.
  nImage *mid = images->getItem(n / 2);
  const ImagePar *par = mid->GetImageParameters();
  const double p = par ? par->pixelSpacingRow : 1.0;
  const double s = par ? par->sliceSpacing : 1.0;
  fPlnDim = PlaneDimension(mid->width, p, s, n);
  fPxlSpc = p > 0 ? p : 1.0;

  GeneralSettings *gs = GeneralSettings::GetInstance();
  // The stored setting is cast to EInterpolState further down, so it is held to 0 to 2 first.
  fIntrplState = fCurrIntrplState = std::clamp<int>(gs->MPRIntrplState, 0, 2);
  fSmplIntrmIntrpl = gs->MPRSmplIntrmIntrpl;
  fTrfToVol = gs->MPRTransfToVol;
  fCrdLblsState = gs->MPRCrdLblsState;
  fInvSliceOrder = gs->MPRInvSliceOrder;
  fCrossHairs = gs->MPRCrossHairs;
  fOriLabels = gs->MPROriLbls;
  fPixLblsOn = true;

  fUdlVol = std::make_unique<TImageVolume>(domain, nullptr, false);
  fUdlVol->SetInterpolState(static_cast<TImageVolume::EInterpolState>(fIntrplState));
  const TPaletteBitmap *bmp = domain->getBitmap();
  PaletteHandle pal = bmp && bmp->palette ? CopyPalette(bmp->palette)
                                          : TPaletteManager::GetInstance()->GetCopyOfDefaultUnderlayPalette();
  fUdlVol->palette = pal ? pal : GreyRamp(256);
  fUdlVol->paletteLength = 256;
  fUdlVol->paletteType = ptGreyOverlay;
  if (fInvSliceOrder)
    fUdlVol->InvertSliceOrder();

  // The transformations are read after the slice order is settled, so that they belong to the
  // volume as it is now held.
  fUdlVolTrf = std::make_unique<TGeomTransformation>(fUdlVol->GetTransformation(), 0.001);
  fUdlInvVolTrf = fUdlVol->GetInverseTransformation();
  fSlcSpc = fUdlVol->GetDimZ();
  if (!(fSlcSpc > 0))
    fSlcSpc = 1.0;
  // The depth counts whole slices: 30 slices at 5 mm give 150 mm, while the centre used for the
  // planes lies at half of 29 spacings, 72.5 mm.
  fVolDepth = fSlcSpc * fUdlVol->GetNZ();

  fUdlMgnTrf = std::make_unique<TGeomTransformation>();
  fUdlAxlTrf = std::make_unique<TGeomTransformation>();
  fOvlMgnTrf = std::make_unique<TGeomTransformation>();
  fOvlAxlTrf = std::make_unique<TGeomTransformation>();
  for (auto &t : fSlcTrfs)
    t = std::make_unique<TGeomTransformation>();

  // The order matters: SetupUdl creates fCenter, which SetupOvl needs in the volume layout,
  // UpdateActvComp takes raw pointers to the planes made by both, and UpdateAxlTrf works through
  // those pointers.
  SetupUdl();
  if (fOvlSpecs)
    SetupOvl();
  fActvComp = 0;
  UpdateActvComp();
  UpdateAxlTrf();
  fPixLbls.clear();
  fColBar = gs->MPRColBar && fOvlSpecs;
  SetupLines();
}

void MPRModel::Clear() {
  // The scan works on the volumes released below, so it has to have ended first.
  StopScan();
  fScan.reset();
  fStackKey.reset();
  DeleteOvl();
  DeleteUdl();
  fUdlVol.reset();
  fUdlVolTrf.reset();
  fUdlInvVolTrf.reset();
  fUdlMgnTrf.reset();
  fUdlAxlTrf.reset();
  fOvlMgnTrf.reset();
  fOvlAxlTrf.reset();
  for (auto &t : fSlcTrfs)
    t.reset();
  for (auto &l : fLineProps)
    l.reset();
  // These pointers own nothing and aim at objects just released. Null also makes UpdateAxlTrf and
  // UpdateMgnTrf return at once.
  fActvMgnTrf = fActvAxlTrf = fActvTrf = nullptr;
  fActvBase = {};
  fActvPlns = {};
  fPixLbls.clear();
  fOvlBitmaps = false;
  fWinDomain = nullptr;
  fOvlSpecs = nullptr;
  fCurrOvlIndex = nullptr;
}

// The fActv pointers may still aim at the planes released here, so UpdateActvComp must run before
// they are used again, unless they are nulled as in Clear.
void MPRModel::DeleteUdl() {
  for (int k = 0; k < 3; ++k) {
    fUdlBasePlns[k].reset();
    fUdlPlns[k].reset();
    fUdlOriAnchors[k].reset();
  }
  fCenter.reset();
}

// Once the volumes are gone HasOverlays is false, and the next UpdateActvComp falls back to the
// underlay even if fActvComp is still 1.
void MPRModel::DeleteOvl() {
  fOvlVols.clear();
  fOvlTaken.clear();
  fOvlVolTrfs.clear();
  fOvlInvVolTrfs.clear();
  for (int k = 0; k < 3; ++k) {
    fOvlBasePlns[k].clear();
    fOvlPlns[k].clear();
    fOvlOriAnchors[k].reset();
  }
  fOvlCenter.reset();
  fCoregRelMat.reset();
}

// The three base planes of one component in the current layout, with their
// label anchors at anchorFraction of the field of view along the rows.
void MPRModel::BuildPlaneSet(std::array<std::unique_ptr<TPixelPlane3D>, 3> &base,
                             std::array<std::unique_ptr<TVectorD>, 3> *anchors, double fraction) {
  const int N = fPlnDim;
  const double S = fPxlSpc, NS = N * S;
  const int NZ = fUdlVol->GetNZ();
  const double dz = fSlcSpc;
  const TVectorD normal = Vec4(0, 0, 1, 0), point = Vec4(0, 0, 0, 1), rowDir = Vec4(1, 0, 0, 0),
                 colDir = Vec4(0, 1, 0, 0);
  const TVectorD anchorPoint = Vec4(fraction * NS, 0.5 * NS, -0.001, 1);
  for (int k = 0; k < 3; ++k) {
    auto plane =
        std::make_unique<TPixelPlane3D>(normal, point, rowDir, colDir, N, N, S, S, S, 0.001, true, true);
    plane->SetOrientation(static_cast<TGeomTransformation::EOrientation>(k));
    TMatrixD composed(4, 4);
    // Volume layout: the plane is moved to the middle of the slices, turned about fCenter and then
    // carried into the volume's frame. fCenter must therefore exist before this call.
    if (fTrfToVol) {
      TMatrixD t0m = GU::GetTranslationMatrix(0, 0, (NZ * dz - dz) / 2);
      TGeomTransformation t0(&t0m);
      TMatrixD rm = VolumeLayoutRotation(fUdlVol->GetOrientation(), k);
      TGeomTransformation r(nullptr, &rm, nullptr, fCenter.get(), false, 0.001);
      TGeomTransformation vu(*fUdlVolTrf, 0.001);
      // The plane is already measured in mm through S and dz, so the volume's own scale must not
      // be applied on top. It is removed from a copy, leaving fUdlVolTrf as it was.
      vu.UnitScale();
      plane->SetTransformations(t0, r, vu);
      composed = vu.GetMatrix() * r.GetMatrix() * t0.GetMatrix();
    } else {
      // Magnet layout: the plane is centred on the origin before it is turned, so the rotation
      // needs no separate centre.
      TMatrixD t0m = GU::GetTranslationMatrix(-NS / 2, -NS / 2, 0);
      TGeomTransformation t0(&t0m);
      TMatrixD rm = MagnetLayoutRotation(k);
      TGeomTransformation r(nullptr, &rm);
      plane->SetTransformations(t0, r);
      composed = r.GetMatrix() * t0.GetMatrix();
    }
    // Taken before the shift below, so the anchors stay with the middle plane and not with the
    // start of the stack.
    if (anchors)
      (*anchors)[k] = std::make_unique<TVectorD>(composed * anchorPoint);
    TVectorD n = plane->GetN();
    // A base plane lies half a field of view before the middle. Slice positions are then distances
    // from 0 to NS along the normal, and the one at NS / 2 is the middle plane.
    TMatrixD shift = TranslationAlong(n, -NS / 2);
    TGeomTransformation st(&shift);
    plane->AddTransformation(st);
    base[k] = std::move(plane);
  }
}

void MPRModel::SetupUdl() {
  const int N = fPlnDim;
  const double NS = N * fPxlSpc;
  const int NZ = fUdlVol->GetNZ();
  fCenter = std::make_unique<TVectorD>(Vec4(NS / 2, NS / 2, (NZ * fSlcSpc - fSlcSpc) / 2, 1));
  BuildPlaneSet(fUdlBasePlns, &fUdlOriAnchors, 0.9);
  for (int k = 0; k < 3; ++k) {
    fSlcTrfs[k] = std::make_unique<TGeomTransformation>();
    // Cancels the -NS / 2 built into the base plane, so each view starts on the middle slice.
    TMatrixD shift = TranslationAlong(fUdlBasePlns[k]->GetN(), NS / 2);
    fSlcTrfs[k]->SetTranslation(shift);
    // Only the window attributes are taken from the volume. This comes before the copy below so
    // that the display plane gets them too.
    fUdlBasePlns[k]->attWin = static_cast<const TAttWin &>(*fUdlVol);
    fUdlPlns[k] = std::make_unique<TPixelPlane3D>(*fUdlBasePlns[k]);
    fUdlPlns[k]->SetOrientation(static_cast<TGeomTransformation::EOrientation>(k));
  }
}

void MPRModel::SetupOvl() {
  if (!fOvlSpecs || !fWinDomain)
    return;
  const int N = fPlnDim;
  const double NS = N * fPxlSpc;
  // Starting at the number of volumes already held lets a second call add just the overlays that
  // are new. If a later one throws, those completed before it stay.
  for (int k = static_cast<int>(fOvlVols.size()); k < static_cast<int>(fOvlSpecs->size()); ++k) {
    WinDomain *holder = fWinDomain->getContainedDomain(k);
    if (!holder || !holder->getActiveImageArray() || holder->getActiveImageArray()->Count() == 0)
      throw plat::Exception("The overlay holds no image.");
    auto vol = std::make_unique<TImageVolume>(holder, (*fOvlSpecs)[static_cast<size_t>(k)], false);
    vol->SetInterpolState(static_cast<TImageVolume::EInterpolState>(fIntrplState));
    if (fInvSliceOrder)
      vol->InvertSliceOrder();
    // The overlay vectors run in parallel: index i means the same overlay in the volumes, the
    // transformations, the planes of each view and fOvlTaken, so they must grow and shrink
    // together.
    fOvlVolTrfs.push_back(std::make_unique<TGeomTransformation>(vol->GetTransformation(), 0.001));
    fOvlInvVolTrfs.push_back(vol->GetInverseTransformation());
    std::array<std::unique_ptr<TPixelPlane3D>, 3> base;
    // Only the first overlay supplies label anchors; 0.85 instead of the underlay's 0.9 keeps the
    // two sets of labels apart.
    BuildPlaneSet(base, k == 0 ? &fOvlOriAnchors : nullptr, 0.85);
    for (int v = 0; v < 3; ++v) {
      base[v]->attWin = static_cast<const TAttWin &>(*vol);
      auto disp = std::make_unique<TPixelPlane3D>(*base[v]);
      disp->SetOrientation(static_cast<TGeomTransformation::EOrientation>(v));
      fOvlBasePlns[v].push_back(std::move(base[v]));
      fOvlPlns[v].push_back(std::move(disp));
    }
    fOvlVols.push_back(std::move(vol));
    // Records the domain's values at this moment, against which FollowDomainOverlays can tell a
    // later change.
    fOvlTaken.push_back(DomainOverlayOf(k));
  }
  fOvlCenter = std::make_unique<TVectorD>(Vec4(N / 2, N / 2, N / 2, 1));
  if (fOvlVols.empty())
    return;
  // The relative matrix of manual co-registration: a scaled plane in the volume layout.
  const int NZ = fUdlVol->GetNZ();
  TPixelPlane3D scaled(Vec4(0, 0, 1, 0), Vec4(0, 0, 0, 1), Vec4(1, 0, 0, 0), Vec4(0, 1, 0, 0), N, N, fPxlSpc,
                       fPxlSpc, fPxlSpc, 0.001, true, true);
  TMatrixD t0m = GU::GetTranslationMatrix(0, 0, (NZ * fSlcSpc - fSlcSpc) / 2);
  TGeomTransformation t0(&t0m);
  TMatrixD rm = VolumeLayoutRotation(fUdlVol->GetOrientation(), 0);
  TMatrixD sm = GU::GetScaleMatrix(0.7, 0.9, 1.0);
  TGeomTransformation r(nullptr, &rm, &sm, fCenter.get(), false, 0.001);
  TGeomTransformation vu(*fUdlVolTrf, 0.001);
  vu.UnitScale();
  scaled.SetTransformations(t0, r, vu);
  // The shift is laid out along the plane's own axes: for NS = 150 it is 52.5 along the minor
  // direction, 67.5 along the major one and 75 along the normal.
  TVectorD shiftV(4);
  for (int i = 0; i < 3; ++i)
    shiftV(i) = 0.35 * NS * scaled.GetMinorParallel()(i) + 0.45 * NS * scaled.GetMajorParallel()(i) +
                0.5 * NS * scaled.GetN()(i);
  TMatrixD sh = GU::GetTranslationMatrix(shiftV(0), shiftV(1), shiftV(2));
  TGeomTransformation sht(&sh);
  scaled.AddTransformation(sht);
  // A copy is moved forward by NS / 2 to the middle position; the base plane itself must keep its
  // offset.
  TPixelPlane3D first(*fOvlBasePlns[0][0]);
  TMatrixD back = TranslationAlong(first.GetN(), NS / 2);
  TGeomTransformation bt(&back);
  first.AddTransformation(bt);
  // Multiplying by the inverse expresses the scaled plane in the frame of the first overlay's
  // middle plane: first times this matrix gives scaled again.
  fCoregRelMat = std::make_unique<TMatrixD>(first.GetInverseMatrix() * scaled.GetMatrix());
}

void MPRModel::UpdateActvComp() {
  const bool ovl = fActvComp == 1 && HasOverlays();
  fActvMgnTrf = ovl ? fOvlMgnTrf.get() : fUdlMgnTrf.get();
  fActvAxlTrf = ovl ? fOvlAxlTrf.get() : fUdlAxlTrf.get();
  for (int k = 0; k < 3; ++k) {
    fActvBase[k] = ovl ? fOvlBasePlns[k][0].get() : fUdlBasePlns[k].get();
    fActvPlns[k] = ovl ? fOvlPlns[k][0].get() : fUdlPlns[k].get();
  }
  // Edits go to the frame the user works in, the plane's for volume coordinates and the magnet's
  // otherwise. The other one has to be brought up to date by UpdateMgnTrf or UpdateAxlTrf.
  fActvTrf = fTrfToVol ? fActvAxlTrf : fActvMgnTrf;
}

// ---- frames of the user transformation

namespace {

// dst's rotation, translation and scale become C x X x C^-1 of src's, the
// Euler angles follow the rotation and the vertex becomes v'.
void Conjugate(const TGeomTransformation &src, TGeomTransformation &dst, const TMatrixD &P) {
  const TVectorD v = src.GetVertex();
  const TMatrixD A = TMatrixD(TMatrixD::kInverted, GU::GetToOriginMatrix(v));
  const TVectorD vp = P * v;
  // C leads from coordinates about the old vertex to coordinates about the new one: back from the
  // origin to v, through P, then from v' to the origin. Each part is conjugated separately so that
  // rotation, translation and scale stay separate.
  TMatrixD C = GU::GetToOriginMatrix(vp) * P * A;
  TMatrixD Ci(C);
  Ci.InvertFast();
  dst.SetRotation(C * src.GetRotation() * Ci);
  dst.SetTranslation(C * src.GetTranslation() * Ci);
  dst.SetScale(C * src.GetScale() * Ci);
  TEulerAngles angles;
  GU::GetRotationParams(dst.GetRotation(), angles, TEulerAngles::eZXY);
  dst.SetEulerAngles(angles);
  dst.SetVertex(vp);
}

} // namespace

// The inverse of the axial base plane leads from the magnet frame into that plane's frame. The
// base plane is used because the display plane moves with the slice position and the user
// transformation.
void MPRModel::UpdateAxlTrf() {
  if (!fActvMgnTrf || !fActvBase[0])
    return;
  Conjugate(*fActvMgnTrf, *fActvAxlTrf, fActvBase[0]->GetInverseMatrix());
}

// The reverse of UpdateAxlTrf, needed after an edit in the plane's frame because the display
// planes are computed from the magnet transformations only.
void MPRModel::UpdateMgnTrf() {
  if (!fActvAxlTrf || !fActvBase[0])
    return;
  Conjugate(*fActvAxlTrf, *fActvMgnTrf, fActvBase[0]->GetMatrix());
}

void MPRModel::RstTrf() {
  fActvAxlTrf->UnitTranslation();
  fActvAxlTrf->UnitRotation();
  fActvAxlTrf->UnitScale();
  RstVtx();
}

void MPRModel::UpdateCoreg() {
  if (fActvComp == 1 && onCoregChanged)
    onCoregChanged();
}

// ---- display planes

void MPRModel::RecomputeUdl(int k) {
  TPixelPlane3D &d = *fUdlPlns[k];
  // Starting from the base plane each time keeps repeated updates from adding up.
  d = *fUdlBasePlns[k];
  // The plane takes the inverse of the user transformation, which samples the volume as if the
  // volume itself had been moved. The slice shift comes first and the step into the volume's frame
  // last.
  d.AddTransformations(*fSlcTrfs[k], fInvUdlMgn, *fUdlInvVolTrf);
}

void MPRModel::RecomputeOvl(int k) {
  for (size_t i = 0; i < fOvlVols.size(); ++i) {
    TPixelPlane3D &d = *fOvlPlns[k][i];
    d = *fOvlBasePlns[k][i];
    std::unique_ptr<TGeomTransformation> inv = fOvlVols[i]->GetInverseTransformation();
    // The underlay's inverse is applied before the overlay's own, so an overlay follows the
    // underlay's movement and its own transformation comes on top.
    d.AddTransformations(*fSlcTrfs[k], fInvUdlMgn, fInvOvlMgn, *inv);
  }
}

namespace {
void InvertInto(TGeomTransformation &dst, const TGeomTransformation &src) {
  dst = src;
  dst.Invert();
}
} // namespace

void MPRModel::UpdateUdlOvlTrfs(int view) {
  // Both scratch inverses must be current before the planes are recomputed, since RecomputeUdl and
  // RecomputeOvl read them instead of the transformations.
  InvertInto(fInvUdlMgn, *fUdlMgnTrf);
  InvertInto(fInvOvlMgn, *fOvlMgnTrf);
  RecomputeUdl(view - 1);
  RecomputeOvl(view - 1);
}

void MPRModel::UpdateUdlOvlTrfs() {
  for (int v = 1; v <= 3; ++v)
    UpdateUdlOvlTrfs(v);
}

void MPRModel::UpdateUdlTrfs(int view) {
  InvertInto(fInvUdlMgn, *fUdlMgnTrf);
  RecomputeUdl(view - 1);
}

void MPRModel::UpdateOvlTrfs(int view) {
  if (!HasOverlays())
    return;
  InvertInto(fInvUdlMgn, *fUdlMgnTrf);
  InvertInto(fInvOvlMgn, *fOvlMgnTrf);
  RecomputeOvl(view - 1);
}

void MPRModel::UpdateTrfs() {
  for (int v = 1; v <= 3; ++v) {
    // The underlay's planes do not depend on the overlay transformation, so they are left alone
    // while the overlay is active. An underlay edit moves both.
    if (fActvComp == 1 && HasOverlays())
      UpdateOvlTrfs(v);
    else
      UpdateUdlOvlTrfs(v);
  }
}

void MPRModel::Resample(TImageVolume &vol, TPixelPlane3D &plane, int k, int index, bool fromStack) {
  vol.SetInterpolState(static_cast<TImageVolume::EInterpolState>(fCurrIntrplState));
  plane.SetOrientation(static_cast<TGeomTransformation::EOrientation>(k));
  // StackValid stands last because it can delete the stack of every volume, and the cheaper tests
  // settle most of the conditions first.
  if (fromStack && index < fPlnDim && vol.GetMPRData() && vol.GetMPRDim() == fPlnDim && StackValid())
    vol.IntersectFast(plane, index);
  else
    vol.Intersect(plane);
}

// Only a cross-hair move knows where its plane lies in the stack; every
// other redraw interpolates.
void MPRModel::UpdateUdlOvlPxls(int view, int index) {
  const int k = view - 1;
  const bool fromStack = index >= 0;
  Resample(*fUdlVol, *fUdlPlns[k], k, index, fromStack);
  for (size_t i = 0; i < fOvlVols.size(); ++i)
    Resample(*fOvlVols[i], *fOvlPlns[k][i], k, index, fromStack);
  UpdateBitmap(view);
}

void MPRModel::UpdateUdlOvlPxls() {
  for (int v = 1; v <= 3; ++v)
    UpdateUdlOvlPxls(v, -1);
}

void MPRModel::UpdateUdlPxls(int view) {
  const int k = view - 1;
  Resample(*fUdlVol, *fUdlPlns[k], k, 0, false);
  UpdateBitmap(view);
}

// The underlay keeps its earlier samples; only the overlays are sampled again before the picture
// is drawn.
void MPRModel::UpdateOvlPxls(int view) {
  const int k = view - 1;
  for (size_t i = 0; i < fOvlVols.size(); ++i)
    Resample(*fOvlVols[i], *fOvlPlns[k][i], k, 0, false);
  UpdateBitmap(view);
}

void MPRModel::UpdatePxls() {
  for (int v = 1; v <= 3; ++v) {
    if (fActvComp == 1 && HasOverlays())
      UpdateOvlPxls(v);
    else
      UpdateUdlOvlPxls(v, -1);
  }
}

// ---- the scanned stack's validity

MPRModel::StackKey MPRModel::CurrentKey() {
  // Slice positions are left out, as the stack covers them. The key takes fIntrplState and not the
  // fCurrIntrplState used by Resample, so a difference between those two does not drop the stack.
  StackKey key;
  key.udl = fUdlMgnTrf->GetMatrix();
  key.ovl = fOvlMgnTrf->GetMatrix();
  key.toVol = fTrfToVol;
  key.interp = fIntrplState;
  key.invSlices = fInvSliceOrder;
  key.overlays = OverlayCount();
  key.plnDim = fPlnDim;
  return key;
}

bool MPRModel::SameKey(const StackKey &a, const StackKey &b) {
  if (a.toVol != b.toVol || a.interp != b.interp || a.invSlices != b.invSlices || a.overlays != b.overlays ||
      a.plnDim != b.plnDim)
    return false;
  // The matrices are compared with a tolerance, so rounding from a conversion between the frames
  // and back does not discard a usable stack.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      if (std::fabs(a.udl(i, j) - b.udl(i, j)) > 1e-9 || std::fabs(a.ovl(i, j) - b.ovl(i, j)) > 1e-9)
        return false;
  return true;
}

bool MPRModel::StackValid() {
  if (!fStackKey || !fUdlVol || !fUdlVol->GetMPRData())
    return false;
  if (SameKey(*fStackKey, CurrentKey()))
    return true;
  // Made for another state: drop it so that the planes are interpolated again.
  fStackKey.reset();
  // The volumes drop their stacks together, so none is left that was made for another state than
  // the rest.
  fUdlVol->DeleteMPRData();
  for (auto &v : fOvlVols)
    v->DeleteMPRData();
  return false;
}
