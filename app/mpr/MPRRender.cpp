// Pictures of the reformat views: the underlay through its window and
// palette, the overlays blended on top, the colour bar, window and level by
// mouse, and the operations through which the domain keeps the views in step
// with its overlays and palettes.

#include "app/domain/WinDomain.h"
#include "app/mpr/MPRModel.h"
#include "pixstore/TPaletteManager.h"
#include "pixstore/nImage.h"

#include <algorithm>
#include <cmath>

namespace {

// BGR triplets of the palette's entries; black beyond the table.
void ColourTable(const TGraphicsPalette *p, uint8_t (*lut)[3]) {
  for (int i = 0; i < 256; ++i) {
    if (p && i < p->Count()) {
      const PaletteEntry &e = p->entries[static_cast<size_t>(i)];
      lut[i][0] = e.blue;
      lut[i][1] = e.green;
      lut[i][2] = e.red;
    } else {
      lut[i][0] = lut[i][1] = lut[i][2] = 0;
    }
  }
}

// An explicit palette length wins over the palette's own count, and 256 stands in when there is
// neither.
int EntryCount(const TAttWin &a) {
  if (a.paletteLength > 0)
    return a.paletteLength;
  return a.palette ? a.palette->Count() : 256;
}

} // namespace

// Copies only the attribute part of the volume: window, palette, opacity and flags. The plane
// draws from this copy, so a change made to the volume shows only after the next refresh, which
// UpdateBitmap does before it reads attWin.
void MPRModel::RefreshAtt(TPixelPlane3D &plane, const TImageVolume &vol) const {
  plane.attWin = static_cast<const TAttWin &>(vol);
}

// An overlay without an entry in the list, or with no list at all, counts as not inverted.
bool MPRModel::OverlayInverted(int k) const {
  return fOvlSpecs && k < static_cast<int>(fOvlSpecs->size()) && (*fOvlSpecs)[static_cast<size_t>(k)]->flag1;
}

// An attribute set without its own palette falls back to the manager's default for its role, so an
// underlay and an overlay in that state can show different colours.
PaletteHandle MPRModel::PaletteOf(const TAttWin &a, bool overlay) const {
  if (a.palette)
    return a.palette;
  TPaletteManager *pm = TPaletteManager::GetInstance();
  return overlay ? pm->GetDefaultOverlayPalette() : pm->GetDefaultUnderlayPalette();
}

void MPRModel::SetupUdlBitmaps() {
  fViewBmp.SetSize(fPlnDim, fPlnDim);
  fUdlBmp.SetSize(fPlnDim, fPlnDim);
  for (auto &p : fViewPics)
    p.SetSize(fPlnDim, fPlnDim);
}

void MPRModel::SetupOvlBitmaps() {
  fOvlBmp.SetSize(fPlnDim, fPlnDim);
  fOvlBitmaps = true;
}

// Draws view 1, 2 or 3: the underlay fills every pixel of fViewBmp, the enabled overlays blend
// into it in order, and the result is copied to the view's own picture. fViewBmp, fUdlBmp, fOvlBmp
// and fIndexLut are shared by the three views and overwritten by each draw, so nothing may rely on
// their content from an earlier view.
void MPRModel::UpdateBitmap(int view) {
  if (!IsBuilt())
    return;
  const int k = view - 1;
  TPixelPlane3D &udl = *fUdlPlns[k];
  int W, H;
  udl.GetPlaneDimensions(W, H);
  // The attributes must be fresh before the palette and the window are read from them below.
  RefreshAtt(udl, *fUdlVol);
  fUdlBmp.SetSize(W, H);
  fUdlBmp.palette = PaletteOf(udl.attWin, false);
  if (fViewBmp.width != W || fViewBmp.height != H)
    fViewBmp.SetSize(W, H);

  // The window's values map through a table of the window's range, the
  // indices through the palette's colours; both are built once per draw.
  const bool inv = fWinDomain && fWinDomain->getPaletteInverted();
  const size_t n = static_cast<size_t>(W) * H;
  {
    // The top index of the underlay is two below the entry count: 256 entries give 254, so entry
    // 255 is not used here. The overlays below go up to 255.
    const int maxIndex = (EntryCount(udl.attWin) - 2) % 256;
    const int mn = udl.attWin.windowMin;
    int mx = udl.attWin.windowMax;
    // An empty or reversed window is widened to one step, which keeps the divisor of the scale
    // above zero and the table at two entries or more.
    if (mx <= mn)
      mx = mn + 1;
    const float scale = static_cast<float>(maxIndex) / static_cast<float>(mx - mn);
    fIndexLut.resize(static_cast<size_t>(mx - mn + 1));
    for (int v = mn; v <= mx; ++v) {
      // With 256 entries and a window of 0 to 100 the scale is 2.54: value 10 gives 25.4, rounded
      // to index 25, or 254 - 25 = 229 when inverted.
      const int g = static_cast<int>(std::floor(static_cast<float>(v - mn) * scale + 0.5f));
      fIndexLut[static_cast<size_t>(v - mn)] = static_cast<uint8_t>(inv ? maxIndex - g : g);
    }
    uint8_t colours[256][3];
    ColourTable(fUdlBmp.palette.get(), colours);
    const int16_t *src = udl.GetData();
    uint8_t *dst = fUdlBmp.pixels.data();
    uint8_t *rgb = fViewBmp.pixels.data();
    const uint8_t *lut = fIndexLut.data();
    for (size_t i = 0; i < n; ++i) {
      // Values outside the window take the index of its nearer end. The clamp also keeps the
      // lookup inside the table, which covers only mn to mx.
      const uint8_t idx = lut[std::clamp<int>(src[i], mn, mx) - mn];
      dst[i] = idx;
      rgb[3 * i] = colours[idx][0];
      rgb[3 * i + 1] = colours[idx][1];
      rgb[3 * i + 2] = colours[idx][2];
    }
  }

  // Each overlay blends onto what the earlier ones left, so a higher index lies on top and the
  // order of the list matters. A disabled overlay is passed over but keeps its place in the list.
  for (size_t o = 0; o < fOvlVols.size(); ++o) {
    TPixelPlane3D &ovl = *fOvlPlns[k][o];
    RefreshAtt(ovl, *fOvlVols[o]);
    if (ovl.attWin.disabled)
      continue;
    fOvlBmp.SetSize(W, H);
    fOvlBmp.palette = PaletteOf(ovl.attWin, true);
    const bool oinv = OverlayInverted(static_cast<int>(o));
    const int maxIndex = (EntryCount(ovl.attWin) - 1) % 256;
    const int mn = ovl.attWin.windowMin;
    int mx = ovl.attWin.windowMax;
    if (mx <= mn)
      mx = mn + 1;
    const float scale = static_cast<float>(maxIndex) / static_cast<float>(mx - mn);
    // Entry 0 stands for the window minimum and below: transparent. A value
    // inside the window never becomes transparent.
    fIndexLut.resize(static_cast<size_t>(mx - mn + 1));
    fIndexLut[0] = 0;
    for (int v = mn + 1; v <= mx; ++v) {
      const int b = static_cast<int>(std::floor(static_cast<float>(v - mn) * scale + 0.5f));
      // Inversion can bring a value inside the window to index 0, which is kept for transparency,
      // so it moves to 1. With 256 entries and a window of 0 to 100 the scale is 2.55: value 20
      // becomes 51, or 204 inverted, and value 100 inverted becomes 0 and then 1.
      const int c = oinv ? maxIndex - b : b;
      fIndexLut[static_cast<size_t>(v - mn)] = static_cast<uint8_t>(c == 0 ? 1 : c);
    }
    uint8_t colours[256][3];
    ColourTable(fOvlBmp.palette.get(), colours);
    const float alpha = ovl.attWin.opacity;
    // The two products of the blend, per channel value, as the per-pixel sum takes them.
    float under[256], over[256];
    // With opacity 0.25, an underlying 200 and an overlay 100 give 150 + 25 = 175. The two weights
    // add up to 1, so the sum stays within a byte as long as the opacity lies between 0 and 1.
    for (int c = 0; c < 256; ++c) {
      under[c] = static_cast<float>(c) * (1.0f - alpha);
      over[c] = static_cast<float>(c) * alpha;
    }
    int cw = 1, ch = 1;
    const bool checker = ovl.attWin.checkerboard;
    if (checker) {
      // The cell sizes are divisors in the pixel loop, hence the lower limit of 1.
      ovl.GetCheckerDimensions(cw, ch);
      cw = std::max(cw, 1);
      ch = std::max(ch, 1);
    }
    const int16_t *src = ovl.GetData();
    const uint8_t *lut = fIndexLut.data();
    for (int i = 0; i < H; ++i) {
      const int16_t *srow = src + static_cast<size_t>(i) * W;
      uint8_t *irow = fOvlBmp.ScanLine(i);
      uint8_t *vp = fViewBmp.ScanLine(i);
      for (int j = 0; j < W; ++j) {
        const int v = srow[j];
        // The test against mn comes first, so values at or below the minimum never reach the
        // table. The index is stored in fOvlBmp even where the blend is then skipped.
        const uint8_t idx = v <= mn ? 0 : lut[std::min(v, mx) - mn];
        irow[j] = idx;
        const uint8_t *oc = colours[idx];
        // Black overlay colours never blend.
        if (!(oc[0] | oc[1] | oc[2]))
          continue;
        // The overlay shows where the cell's column and row are both even or both odd. With cells
        // of 8 by 8, pixel (0, 0) is drawn, column 8 of row 0 is not, and column 8 of row 8 is
        // again.
        if (checker && ((j / cw) & 1) != ((i / ch) & 1))
          continue;
        uint8_t *vc = vp + 3 * j;
        for (int c = 0; c < 3; ++c)
          vc[c] = static_cast<uint8_t>(std::floor(under[vc[c]] + over[oc[c]] + 0.5f));
      }
    }
  }
  // The copy has to be made before the callback, because the next view's draw overwrites fViewBmp.
  fViewPics[k] = fViewBmp;
  if (onViewDrawn)
    onViewDrawn(view);
}

void MPRModel::UpdateBitmaps(bool withColourBar) {
  if (withColourBar && HasOverlays())
    UpdatePaletteImage();
  for (int v = 1; v <= 3; ++v)
    UpdateBitmap(v);
}

void MPRModel::UpdatePaletteImage(int width, int height) {
  if (!HasOverlays())
    return;
  // The domain's index may lie past the overlays held here, so it is limited to the last one.
  const int cur = fCurrOvlIndex ? std::min<int>(*fCurrOvlIndex, OverlayCount() - 1) : 0;
  const TImageVolume &vol = *fOvlVols[static_cast<size_t>(cur)];
  const int n = EntryCount(vol);
  fPalBmp.SetSize(width, height);
  fPalBmp.palette = PaletteOf(vol, true);
  const int h = fPalBmp.height;
  for (int i = 0; i < h; ++i) {
    // The lowest row holds index 0 and the indices rise towards the first row. With 100 rows and
    // 256 entries, the first row gets 99 * 256 / 100 = 253.
    const int idx = std::clamp((h - 1 - i) * n / h, 0, 255);
    std::fill(fPalBmp.ScanLine(i), fPalBmp.ScanLine(i) + fPalBmp.width, static_cast<uint8_t>(idx));
  }
  if (onColourBarDrawn)
    onColourBarDrawn();
}

// Repeats the checks of TakeOverlayWindow so that a rejected index also spares the redraw of all
// views.
void MPRModel::UpdateOverlay(int index, bool setMin, bool setMax) {
  if (index < 0 || index >= OverlayCount() || !fWinDomain)
    return;
  nImage *im = fWinDomain->getCurrentImage();
  if (!im || !im->overlays || index >= static_cast<int>(im->overlays->size()))
    return;
  TakeOverlayWindow(index, setMin, setMax);
  UpdateBitmaps(false);
}

// Changes the volume without redrawing. The two flags select the ends separately, so an end that
// is not asked for keeps the value the volume has.
void MPRModel::TakeOverlayWindow(int index, bool setMin, bool setMax) {
  nImage *im = fWinDomain ? fWinDomain->getCurrentImage() : nullptr;
  if (index < 0 || index >= OverlayCount() || !im || !im->overlays ||
      index >= static_cast<int>(im->overlays->size()))
    return;
  const OverlayStruct &rec = *(*im->overlays)[static_cast<size_t>(index)];
  TImageVolume &vol = *fOvlVols[static_cast<size_t>(index)];
  // A value scale below 1 has the integer part 0: divide by 1 instead.
  int f = static_cast<int>(vol.pixelScale);
  if (f == 0)
    f = 1;
  // The domain's limits are divided by the integer part of the value scale: with a scale of 2.5, f
  // is 2 and a maximum of 300 becomes 150.
  if (setMin) {
    vol.windowMin = static_cast<int16_t>(rec.windowMin / f);
    vol.UpdateWinLevelWidth();
  }
  if (setMax) {
    vol.windowMax = static_cast<int16_t>(rec.windowMax / f);
    vol.UpdateWinLevelWidth();
  }
}

// Takes a snapshot of what the domain holds for one overlay, the window from the current image and
// the rest from the overlay list. A source that is absent or too short leaves its fields at their
// defaults, so two snapshots can always be compared.
MPRModel::DomainOverlay MPRModel::DomainOverlayOf(int index) const {
  DomainOverlay o;
  if (!fWinDomain || index < 0)
    return o;
  if (nImage *im = fWinDomain->getCurrentImage())
    if (im->overlays && index < static_cast<int>(im->overlays->size())) {
      const OverlayStruct &rec = *(*im->overlays)[static_cast<size_t>(index)];
      o.winMin = rec.windowMin;
      o.winMax = rec.windowMax;
    }
  if (OverlaySpecList *specs = fWinDomain->getOverlaySpecList())
    if (index < static_cast<int>(specs->size())) {
      const OverlaySpec &spec = *(*specs)[static_cast<size_t>(index)];
      o.enabled = spec.enabled;
      o.paletteType = static_cast<int>(spec.paletteType);
    }
  return o;
}

// Brings the views in step in a fixed order: drop overlays that no longer match, take new ones,
// then compare each with its last snapshot in fOvlTaken. Returns true if something changed, after
// one redraw for all the changes found.
bool MPRModel::FollowDomainOverlays() {
  if (!fWinDomain || !IsBuilt())
    return false;
  OverlaySpecList *specs = fWinDomain->getOverlaySpecList();
  const int count = specs ? static_cast<int>(specs->size()) : 0;
  bool changed = false;
  // Dropped, replaced or shortened: the volumes read the pixels the domain let go.
  if (HasOverlays() && (specs != fOvlSpecs || count < OverlayCount())) {
    DeleteOverlays();
    changed = true;
  }
  // An overlay is shown from the series it came from; one without (an empty
  // overlay to draw in) is not taken.
  bool takeable = count > OverlayCount();
  // Only the overlays not held yet are examined, and a single one without images holds back the
  // whole addition until a later call.
  for (int k = OverlayCount(); takeable && k < count; ++k) {
    WinDomain *holder = fWinDomain->getContainedDomain(k);
    takeable = holder && holder->getActiveImageArray() && holder->getActiveImageArray()->Count() > 0;
  }
  if (takeable) {
    AddOverlays(true);
    changed = true;
  }
  // Fetched again because DeleteOverlays above may have cleared the pointer.
  fCurrOvlIndex = fWinDomain->getCurrentOverlayIndexPtr();
  for (int k = 0; k < OverlayCount() && k < static_cast<int>(fOvlTaken.size()); ++k) {
    const DomainOverlay now = DomainOverlayOf(k);
    DomainOverlay &was = fOvlTaken[static_cast<size_t>(k)];
    if (now == was)
      continue;
    TImageVolume &vol = *fOvlVols[static_cast<size_t>(k)];
    // Only the ends that changed in the domain are taken over; the other keeps its value in the
    // volume.
    if (now.winMin != was.winMin || now.winMax != was.winMax)
      TakeOverlayWindow(k, now.winMin != was.winMin, now.winMax != was.winMax);
    // Only an OverlaySpec whose visible flag governs the overlay hides it (as UpdateOverlayVisibility).
    if (now.enabled != was.enabled && (*specs)[static_cast<size_t>(k)]->flag2)
      vol.disabled = !now.enabled;
    if (now.paletteType != was.paletteType) {
      vol.paletteType = static_cast<PaletteType>(now.paletteType);
      vol.UpdatePalette();
    }
    // Without this the same difference would be found, and everything redrawn, on each later call.
    was = now;
    changed = true;
  }
  if (changed)
    UpdateBitmaps(true);
  return changed;
}

void MPRModel::UpdateOverlayVisibility() {
  if (!fOvlSpecs)
    return;
  for (size_t k = 0; k < fOvlVols.size() && k < fOvlSpecs->size(); ++k)
    if ((*fOvlSpecs)[k]->flag2)
      fOvlVols[k]->disabled = !(*fOvlSpecs)[k]->enabled;
  UpdateBitmaps(false);
}

void MPRModel::UpdateOverlayPalette() {
  if (!fWinDomain)
    return;
  fCurrOvlIndex = fWinDomain->getCurrentOverlayIndexPtr();
  if (!HasOverlays() || !fOvlSpecs)
    return;
  // The check for overlays above must come first: with an empty list, size() - 1 would wrap round
  // to a huge index.
  const size_t cur = std::min<size_t>(fCurrOvlIndex ? *fCurrOvlIndex : 0, fOvlVols.size() - 1);
  if (cur < fOvlSpecs->size())
    fOvlVols[cur]->paletteType = (*fOvlSpecs)[cur]->paletteType;
  fOvlVols[cur]->UpdatePalette();
  UpdateBitmaps(true);
}

// Unlike UpdateOverlayPalette, this keeps the volume's palette type and the index pointer already
// held.
void MPRModel::UpdateOvlPal() {
  if (!HasOverlays())
    return;
  const size_t cur = std::min<size_t>(fCurrOvlIndex ? *fCurrOvlIndex : 0, fOvlVols.size() - 1);
  fOvlVols[cur]->UpdatePalette();
  UpdateBitmaps(true);
}

void MPRModel::UpdatePalette(const TPaletteBitmap *bmp) {
  if (!fUdlVol || !bmp)
    return;
  // Once the volume has a palette, PaletteOf returns it in place of the default underlay palette.
  fUdlVol->palette = CopyPalette(bmp->palette);
  UpdateBitmaps(false);
}

void MPRModel::AddOverlays(bool update) {
  if (!fWinDomain)
    return;
  // A running scan holds pointers to the volumes it will fill, so it must end before the set of
  // overlays changes.
  StopScan();
  fOvlSpecs = fWinDomain->getOverlaySpecList();
  if (fOvlSpecs && fOvlSpecs->empty())
    fOvlSpecs = nullptr;
  fCurrOvlIndex = fWinDomain->getCurrentOverlayIndexPtr();
  if (!fOvlSpecs)
    return;
  SetupOvl();
  UpdateActvComp();
  // DeleteOverlays clears this flag, so the bitmap and the colour bar are set up once for each run
  // of overlays and not for each addition.
  if (!fOvlBitmaps) {
    SetupOvlBitmaps();
    UpdatePaletteImage();
  }
  if (update) {
    UpdateTrfs();
    UpdatePxls();
  }
}

void MPRModel::DeleteOverlays() {
  if (!HasOverlays())
    return;
  // The scan reads the overlays: stop it before they go.
  StopScan();
  RstTrf();
  // Must be asked before fActvComp is set to 0 below, or the callback would never run.
  if (fActvComp == 1 && onCoregChanged)
    onCoregChanged();
  UpdateMgnTrf();
  fColBar = false;
  fActvComp = 0;
  DeleteOvl();
  fOvlBitmaps = false;
  fOvlSpecs = nullptr;
  fCurrOvlIndex = nullptr;
  UpdateActvComp();
  UpdateBitmaps(false);
}

// Takes the display settings of the current overlay only, and leaves the redraw to the caller.
void MPRModel::UpdateFromSpecs() {
  if (!fOvlSpecs || !HasOverlays())
    return;
  const size_t cur = std::min<size_t>(fCurrOvlIndex ? *fCurrOvlIndex : 0, fOvlVols.size() - 1);
  if (cur >= fOvlSpecs->size())
    return;
  const OverlaySpec &s = *(*fOvlSpecs)[cur];
  TImageVolume &v = *fOvlVols[cur];
  v.opacity = s.opacity;
  v.checkerboard = s.checkerboard;
  v.checkerCount = s.checkerCount;
  v.disabled = !s.enabled;
}

void MPRModel::UpdateWLSteps() {
  if (!fUdlVol)
    return;
  // fActvPanel counts from 1. The lower limit keeps a pane without width from dividing by zero.
  const int w = std::max(1, fViewGeom[static_cast<size_t>(fActvPanel - 1)].W);
  fWidthStep = static_cast<float>(fUdlVol->defaultLevel) / static_cast<float>(w);
  // In a pane 200 wide, a default width of 400 gives a level step of 6 per pixel, and a default
  // level of 100 a width step of 0.5.
  fLevelStep = 3.0f * static_cast<float>(fUdlVol->defaultWidth) / static_cast<float>(w);
}

// Level 40 and width 80 give a window of 0 to 80. The sum is taken in 64 bits and then limited, so
// an extreme level cannot wrap round in 16 bits.
void MPRModel::WinMinMax(TAttWin &a) {
  const long long lo = static_cast<long long>(a.level) - a.width / 2;
  const long long hi = static_cast<long long>(a.level) + a.width / 2;
  a.windowMin = static_cast<int16_t>(std::clamp<long long>(lo, -32768, 32767));
  a.windowMax = static_cast<int16_t>(std::clamp<long long>(hi, -32768, 32767));
}

void MPRModel::UpdateWL(int x, int y) {
  if (!fUdlVol)
    return;
  TAttWin &a = *fUdlVol;
  // Level and width saturate, so that a long drag cannot wrap the window around.
  const long long level =
      static_cast<long long>(a.level) + static_cast<long long>((y - fWLLastY) * fLevelStep);
  a.level = static_cast<int>(std::clamp<long long>(level, -32768, 32767));
  // Vertical movement changes the level and horizontal movement the width, which stays between 1
  // and 65535. With a level step of 6, moving 5 pixels down raises the level by 30.
  const long long width =
      std::max<long long>(1, static_cast<long long>((x - fWLLastX) * fWidthStep) + a.width);
  a.width = static_cast<int>(std::min<long long>(width, 65535));
  WinMinMax(a);
  UpdateBitmaps(false);
  // Each call measures from the previous point, so the last position must be stored after every
  // step or the movement would be counted again.
  fWLLastX = x;
  fWLLastY = y;
  if (onDiffusionWindowLevel)
    onDiffusionWindowLevel(a.width, a.level);
}
