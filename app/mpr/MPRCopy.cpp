// Copies of the reformatted planes into ordinary image series: the plane
// the active view shows, or the whole volume re-sliced with its orientation,
// with the overlays carried along as overlays of the new series.

#include "app/domain/WinDomain.h"
#include "app/mpr/MPRModel.h"
#include "app/mpr/MPRWindowRules.h"
#include "pixstore/ImagePar.h"
#include "pixstore/nImage.h"
#include "utilities/geometry/TGeomTransformationUtils.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

using GU = TGeomTransformationUtils;

TGeomTransformation Inverse(const TGeomTransformation &t) {
  TGeomTransformation inv(t);
  inv.Invert();
  return inv;
}

// One image serves every slice: the domain adds a copy of it each time.
std::unique_ptr<nImage> Template(WinDomain *source) {
  ImageList *images = source ? source->getActiveImageArray() : nullptr;
  nImage *first = images && images->Count() > 0 ? images->First() : nullptr;
  if (!first)
    return nullptr;
  auto t = std::make_unique<nImage>(nullptr, first->filePath);
  t->fileName = first->fileName;
  if (first->GetImageParameters())
    t->CopyAttributes(first->GetImageParameters(), true);
  t->invertedGrey = first->invertedGrey;
  t->pixelSpacingKnown = first->pixelSpacingKnown;
  return t;
}

// The step of P0 along its unit normal by d.
TGeomTransformation NormalStep(const TPixelPlane3D &p, double d) {
  TGeomTransformation step(nullptr, nullptr, nullptr, nullptr, false, 0.001);
  const TVectorD &n = p.GetN();
  double len = 0;
  for (int i = 0; i < 3; ++i)
    len += n(i) * n(i);
  len = len > 0 ? std::sqrt(len) : 1.0;
  TMatrixD m(step.GetTranslation());
  for (int i = 0; i < 3; ++i)
    m(i, 3) = d * n(i) / len;
  step.SetTranslation(m);
  return step;
}

// The copy of overlay i goes under the target with its source's palette, switch and window.
void AddCopiedOverlay(WinDomain &target, std::unique_ptr<WinDomain> copy, size_t i,
                      const TImageVolume &source, const OverlaySpecList *sourceSpecs) {
  target.addWinDomainAsOverlay(std::move(copy), false);
  *target.getCurrentOverlayIndexPtr() = static_cast<uint8_t>(i);
  if (OverlaySpecList *specs = target.getOverlaySpecList(); specs && i < specs->size()) {
    (*specs)[i]->paletteType = source.paletteType;
    if (sourceSpecs && i < sourceSpecs->size())
      (*specs)[i]->enabled = (*sourceSpecs)[i]->enabled;
  }
  target.cmOverlayPaletteChange();
  target.updateOverlayWinMin(static_cast<int>(i), source.windowMin);
}

} // namespace

TMatrixD MPRModel::CopyCorrection(TPixelPlane3D &plane) const {
  const TMatrixD &P = plane.GetMatrix();
  const TVectorD &v = fUdlMgnTrf->GetVertex();
  TMatrixD Pinv(P);
  Pinv.Invert();
  TVectorD v4(4);
  for (int i = 0; i < 3; ++i)
    v4(i) = v(i);
  v4(3) = 1;
  const TVectorD pv = Pinv * v4;
  TMatrixD Ginv = GU::GetToOriginMatrix(pv);
  Ginv.Invert();
  const TMatrixD K = GU::GetToOriginMatrix(v) * P * Ginv;
  TMatrixD Kinv(K);
  Kinv.Invert();
  TMatrixD C = Kinv * fUdlMgnTrf->GetScale() * K;
  C.Invert();
  C.Trim();
  return C;
}

void MPRModel::CopyCurrToDomain(WinDomain &target) {
  if (!IsBuilt())
    return;
  const int k = std::clamp(fActvPanel, 1, 3) - 1;
  TGeomTransformation inv = Inverse(*fUdlMgnTrf);
  std::unique_ptr<nImage> tmpl = Template(fWinDomain);
  if (!tmpl)
    return;
  TPixelPlane3D q(*fUdlBasePlns[k]);
  q.AddTransformations(*fSlcTrfs[k], inv);
  const TMatrixD C = CopyCorrection(q);
  q.FillNImageHeader(tmpl.get(), &C);
  fUdlPlns[k]->FillNImageBuffer(tmpl.get());
  target.addImage(tmpl.get(), nullptr, nullptr, true);
  q.FillImageGeometry(&target.imageSeries.geometry, &C);
  for (size_t i = 0; i < fOvlVols.size(); ++i) {
    WinDomain *src = fWinDomain->getContainedDomain(static_cast<int>(i));
    std::unique_ptr<nImage> ot = Template(src);
    if (!ot)
      continue;
    auto o = std::make_unique<WinDomain>();
    TPixelPlane3D oq(*fOvlBasePlns[k][i]);
    oq.AddTransformations(*fSlcTrfs[k], inv);
    const TMatrixD oc = CopyCorrection(oq);
    oq.FillNImageHeader(ot.get(), &oc);
    fOvlPlns[k][i]->FillNImageBuffer(ot.get());
    o->addImage(ot.get(), nullptr, nullptr, true);
    oq.FillImageGeometry(&o->imageSeries.geometry, &oc);
    AddCopiedOverlay(target, std::move(o), i, *fOvlVols[i], fOvlSpecs);
  }
}

void MPRModel::CopyAllToDomain(WinDomain &target, const std::function<void(int, int, int)> &progress) {
  if (!IsBuilt())
    return;
  const int k = std::clamp(fActvPanel, 1, 3) - 1;
  const int count = app::detail::CopyAllSliceCount(fPlnDim);
  TGeomTransformation inv = Inverse(*fUdlMgnTrf);
  // One series per volume: the underlay, then each overlay with its own transformations.
  auto copyVolume = [&](int volume, TImageVolume &vol, const TPixelPlane3D &base, WinDomain &into,
                        WinDomain *source, TGeomTransformation *extra1, TGeomTransformation *extra2) {
    std::unique_ptr<nImage> tmpl = Template(source);
    if (!tmpl)
      return false;
    TPixelPlane3D q0(base);
    q0.AddTransformation(inv);
    const TMatrixD C = CopyCorrection(q0);
    vol.SetInterpolState(static_cast<TImageVolume::EInterpolState>(fCurrIntrplState));
    // Exactly N slices, slice i at i x S from the edge plane of the field of
    // view: the plane at slice i, before the copy's own transformations.
    auto slicePlane = [&](int i) {
      TPixelPlane3D p(base);
      if (i > 0) {
        TGeomTransformation step = NormalStep(base, app::detail::CopyAllSliceOffset(i, fPxlSpc));
        p.AddTransformation(step);
      }
      return p;
    };
    // q as plane p in the magnet: the slice's header comes from it, and its
    // fill trims q, which is then sampled.
    auto headerOf = [&](TPixelPlane3D &q) {
      q.AddTransformation(inv);
      q.FillNImageHeader(tmpl.get(), &C);
    };
    // The slices in groups, each sampled as one stack: neighbouring planes
    // read the same voxels.
    constexpr int kGroup = 64;
    for (int i0 = 0; i0 < count; i0 += kGroup) {
      const int i1 = std::min(count, i0 + kGroup);
      std::vector<TPixelPlane3D> slices;
      slices.reserve(static_cast<size_t>(i1 - i0));
      std::vector<TPixelPlane3D *> stack;
      for (int i = i0; i < i1; ++i) {
        const TPixelPlane3D p = slicePlane(i);
        TPixelPlane3D &q = slices.emplace_back(p);
        headerOf(q);
        if (extra1)
          q.AddTransformation(*extra1);
        if (extra2)
          q.AddTransformation(*extra2);
        q.SetOrientation(static_cast<TGeomTransformation::EOrientation>(k));
        stack.push_back(&q);
      }
      vol.IntersectStack(stack);
      for (int i = i0; i < i1; ++i) {
        const TPixelPlane3D p = slicePlane(i);
        TPixelPlane3D q(p);
        headerOf(q);
        slices[i - i0].FillNImageBuffer(tmpl.get());
        into.addImage(tmpl.get(), nullptr, nullptr, true);
        if (progress)
          progress(volume, i + 1, count);
      }
    }
    TPixelPlane3D g(base);
    g.AddTransformation(inv);
    g.FillImageGeometry(&into.imageSeries.geometry, &C);
    return true;
  };
  if (!copyVolume(0, *fUdlVol, *fUdlBasePlns[k], target, fWinDomain, fUdlInvVolTrf.get(), nullptr))
    return;
  TGeomTransformation invOvl = Inverse(*fOvlMgnTrf);
  for (size_t i = 0; i < fOvlVols.size(); ++i) {
    auto o = std::make_unique<WinDomain>();
    std::unique_ptr<TGeomTransformation> ovlInv = fOvlVols[i]->GetInverseTransformation();
    if (!copyVolume(static_cast<int>(i) + 1, *fOvlVols[i], *fOvlBasePlns[k][i], *o,
                    fWinDomain->getContainedDomain(static_cast<int>(i)), &invOvl, ovlInv.get()))
      continue;
    AddCopiedOverlay(target, std::move(o), i, *fOvlVols[i], fOvlSpecs);
  }
}
