// The scan of all planes and the window's side of it.

#include "app/mpr/MPRModel.h"
#include "app/mpr/MPRThread.h"

namespace {

// Works on a copy, since Invert changes its object and the source is still needed as it stands.
void InvertInto(TGeomTransformation &dst, const TGeomTransformation &src) {
  dst = src;
  dst.Invert();
}

std::unique_ptr<TGeomTransformation> Copy(const TGeomTransformation &t) {
  return std::make_unique<TGeomTransformation>(t, 0.001);
}

std::unique_ptr<TPixelPlane3D> Copy(const TPixelPlane3D &p) {
  auto c = std::make_unique<TPixelPlane3D>(p);
  c->SetOrientation(p.GetOrientation());
  return c;
}

} // namespace

// A step that fails ends the scan; the thread reports it under this name and
// the window hears the end as after any other.
MPRThread::MPRThread() { SetActionName("Scan all planes"); }

// Ending the thread here covers an owner that drops it in the middle of a scan.
MPRThread::~MPRThread() {
  // Execute reads the copies: stop and wait before they go.
  Terminate();
  WaitFor();
  Terminator();
}

// Call once, before Start: it copies everything the steps read, and the overlay lists grow with
// each call. The three overlay lists run in parallel by index; when ovlVols is null the other two
// are not read.
void MPRThread::Init(TImageVolume::EInterpolState interp, TGeomTransformation &udlMgnTrf,
                     TGeomTransformation &udlInvVolTrf, TGeomTransformation &ovlMgnTrf,
                     TGeomTransformation &axialSliceTrf, TGeomTransformation &sagittalSliceTrf,
                     const TPixelPlane3D &sagittalDisplayPlane, const TPixelPlane3D &axialBasePlane,
                     const TPixelPlane3D &sagittalBasePlane, TImageVolume &udlVol,
                     const std::vector<TImageVolume *> *ovlVols,
                     const std::vector<TPixelPlane3D *> *ovlSagittalBasePlanes,
                     const std::vector<TPixelPlane3D *> *ovlSagittalDisplayPlanes, int count) {
  fInterp = interp;
  fUdlMgnTrf = Copy(udlMgnTrf);
  fUdlInvVolTrf = Copy(udlInvVolTrf);
  fOvlMgnTrf = Copy(ovlMgnTrf);
  fAxlSlcTrf = Copy(axialSliceTrf);
  fSagSlcTrf = Copy(sagittalSliceTrf);
  fSagPln = Copy(sagittalDisplayPlane);
  fAxlBasePln = Copy(axialBasePlane);
  fSagBasePln = Copy(sagittalBasePlane);
  fUdlVol = std::make_unique<TImageVolume>(udlVol, true, "dummy");
  if (ovlVols) {
    for (size_t i = 0; i < ovlVols->size(); ++i) {
      fOvlVols.push_back(std::make_unique<TImageVolume>(*(*ovlVols)[i], true, "dummy"));
      fOvlSagBasePlns.push_back(Copy(*(*ovlSagittalBasePlanes)[i]));
      fOvlSagPlns.push_back(Copy(*(*ovlSagittalDisplayPlanes)[i]));
    }
  }
  fScanCount = count;
}

void MPRThread::Execute() { ResampleVolumes(); }

// Runs on the worker and asks for termination only between steps, so a step that has begun is
// completed. A scan stopped early hands nothing over.
void MPRThread::ResampleVolumes() {
  fScanStep = 0;
  for (int i = 0; i < fScanCount; ++i) {
    if (Terminated())
      return;
    // The order is fixed: the first call moves the slice, the second places the planes by it, the
    // third records their matrices.
    Synchronize([this] { ComputePlanes(); });
    Synchronize([this] { UpdateUdlOvlTrfs3(); });
    Synchronize([this] { UpdateUdlOvlPxls3(); });
    ++fScanStep;
  }
  if (Terminated())
    return;
  // Sampling and handing over share one synchronized call, so nothing else on the main thread
  // comes between them.
  Synchronize([this] {
    SampleStacks();
    CopyResampledData();
  });
}

// Moves the sagittal slice so that it passes through pixel (c, 0) of the axial plane. The shift is
// added to fSagSlcTrf and remains for the next step, so d is the distance still to go, not the
// distance from the start.
void MPRThread::ComputePlanes() {
  ++fStepsRun;
  const int c = fScanStep;
  TGeomTransformation tinv;
  InvertInto(tinv, *fUdlMgnTrf);
  TPixelPlane3D A(*fAxlBasePln), S(*fSagBasePln);
  A.AddTransformations(*fAxlSlcTrf, tinv);
  S.AddTransformations(*fSagSlcTrf, tinv);
  const TVectorD p = A.GetPixel(c, 0);
  const TVectorD &n = S.GetN();
  const TVectorD &x0 = S.GetX0();
  // Projects the way from the plane's origin to the pixel onto the normal: p = (5, 2, 0), x0 = (3,
  // 2, 0) and n = (1, 0, 0) give d = 2.
  double d = 0;
  for (int i = 0; i < 3; ++i)
    d += (p(i) - x0(i)) * n(i);
  fSagSlcTrf->AddTranslation(SliceShift(d, n, *fUdlMgnTrf));
}

void MPRThread::UpdateUdlOvlTrfs3() {
  ++fStepsRun;
  TGeomTransformation tinv, oinv;
  InvertInto(tinv, *fUdlMgnTrf);
  InvertInto(oinv, *fOvlMgnTrf);
  *fSagPln = *fSagBasePln;
  // The display plane starts again from its base in every step; otherwise the transformations of
  // all earlier steps would pile up on it.
  fSagPln->AddTransformations(*fSagSlcTrf, tinv, *fUdlInvVolTrf);
  for (size_t i = 0; i < fOvlVols.size(); ++i) {
    *fOvlSagPlns[i] = *fOvlSagBasePlns[i];
    std::unique_ptr<TGeomTransformation> vinv = fOvlVols[i]->GetInverseTransformation();
    // An overlay also passes through the inverse of its own overlay transformation and then of its
    // own volume, in place of the underlay's volume inverse.
    fOvlSagPlns[i]->AddTransformations(*fSagSlcTrf, tinv, oinv, *vinv);
  }
}

// The step's planes join the stacks; they are sampled all together once
// every plane is known (SampleStacks).
void MPRThread::UpdateUdlOvlPxls3() {
  ++fStepsRun;
  // The first step creates one stack for each overlay, which the loop below indexes.
  if (fUdlStack.empty())
    fOvlStacks.assign(fOvlVols.size(), {});
  fUdlStack.push_back(fSagPln->GetMatrix());
  for (size_t i = 0; i < fOvlVols.size(); ++i)
    fOvlStacks[i].push_back(fOvlSagPlns[i]->GetMatrix());
}

// Needs every step's matrices in the stacks. The planes supply only the size here, which is why
// the last one placed will do.
void MPRThread::SampleStacks() {
  int nx, ny;
  fSagPln->GetPlaneDimensions(nx, ny);
  fUdlVol->SetInterpolState(fInterp);
  fUdlVol->IntersectStackAndSave(fUdlStack, nx, ny);
  for (size_t i = 0; i < fOvlVols.size() && i < fOvlStacks.size(); ++i) {
    fOvlSagPlns[i]->GetPlaneDimensions(nx, ny);
    fOvlVols[i]->SetInterpolState(fInterp);
    fOvlVols[i]->IntersectStackAndSave(fOvlStacks[i], nx, ny);
  }
}

void MPRThread::CopyResampledData() {
  ++fStepsRun;
  // Only into the volumes the scan began with, and only while they all remain.
  // The copies are dropped after the scan: their stacks are handed over.
  if (fOwnerUdl)
    fOwnerUdl->TakeMPRData(*fUdlVol);
  // Owners and copies are matched by index, so fOwnerOvls must keep the order given to Init.
  for (size_t i = 0; i < fOwnerOvls.size() && i < fOvlVols.size(); ++i)
    fOwnerOvls[i]->TakeMPRData(*fOvlVols[i]);
  fCopied = true;
  if (onCopied)
    onCopied();
}

// Releases what the steps read, so it may run only when the worker has ended, as the destructor
// makes sure.
void MPRThread::Terminator() {
  fUdlMgnTrf.reset();
  fOvlMgnTrf.reset();
  fUdlInvVolTrf.reset();
  fAxlSlcTrf.reset();
  fSagSlcTrf.reset();
  fAxlBasePln.reset();
  fSagBasePln.reset();
  fSagPln.reset();
  fUdlVol.reset();
  fOvlVols.clear();
  fOvlSagBasePlns.clear();
  fOvlSagPlns.clear();
  fUdlStack.clear();
  fOvlStacks.clear();
}

// ---- the window's side

void MPRModel::StartScan() {
  // A scan in progress is left alone, and a second request does nothing.
  if (!IsBuilt() || ScanRunning())
    return;
  fScan.reset();
  auto scan = std::make_unique<MPRThread>();
  std::vector<TImageVolume *> vols;
  std::vector<TPixelPlane3D *> base, disp;
  // The base and display planes are those of the third view, index 2, in the same order as the
  // volumes.
  for (size_t i = 0; i < fOvlVols.size(); ++i) {
    vols.push_back(fOvlVols[i].get());
    base.push_back(fOvlBasePlns[2][i].get());
    disp.push_back(fOvlPlns[2][i].get());
  }
  // The step count is fPlnDim, so the stack holds as many planes as a plane has pixels along its
  // side.
  scan->Init(static_cast<TImageVolume::EInterpolState>(fCurrIntrplState), *fUdlMgnTrf, *fUdlInvVolTrf,
             *fOvlMgnTrf, *fSlcTrfs[0], *fSlcTrfs[2], *fUdlPlns[2], *fUdlBasePlns[0], *fUdlBasePlns[2],
             *fUdlVol, HasOverlays() ? &vols : nullptr, &base, &disp, fPlnDim);
  scan->fOwnerUdl = fUdlVol.get();
  scan->fOwnerOvls = vols;
  // The key is taken at the start, because the window may change while the scan runs; the stack
  // must be known by the state it was made from.
  auto key = std::make_shared<StackKey>(CurrentKey());
  MPRThread *raw = scan.get();
  // The plain pointer stays valid here, since the callback is run by the thread object itself.
  scan->onCopied = [this, raw, key] {
    fStackKey = std::make_unique<StackKey>(*key);
    fScanSteps = raw->StepsRun();
  };
  scan->OnTerminate = [this] {
    if (onScanEnded)
      onScanEnded();
  };
  fScan = std::move(scan);
  fScan->Start();
}

bool MPRModel::ScanRunning() const { return fScan && fScan->Started() && !fScan->Finished(); }

void MPRModel::StopScan() {
  if (!fScan)
    return;
  // Must be read before the thread is stopped, as it would be false afterwards.
  const bool wasRunning = ScanRunning();
  fScan->Terminate();
  fScan->WaitFor();
  // The scan is released before the callback, so a listener that asks ScanRunning() gets false.
  fScan.reset();
  if (wasRunning && onScanEnded)
    onScanEnded();
}
