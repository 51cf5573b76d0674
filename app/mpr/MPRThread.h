#pragma once
// The scan of all planes: resamples, once, a stack of N sagittal planes of
// the underlay and of every overlay with the transformations and the
// interpolation of its start, and hands the stacks to the window's volumes.
// The worker only sequences the steps; each runs on the main thread through
// Synchronize, on copies, so the window may change its own objects between
// steps. The window owns the scan: closing or rebuilding stops it between
// steps and waits for it before anything is freed.

#include "pixstore/TImageVolume.h"
#include "pixstore/TPixelPlane3D.h"
#include "platform/thread/Thread.h"
#include "utilities/geometry/TGeomTransformation.h"

#include <functional>
#include <memory>
#include <vector>

class MPRThread : public plat::TThread {
public:
  MPRThread();
  ~MPRThread() override;

  void Init(TImageVolume::EInterpolState interp, TGeomTransformation &udlMgnTrf,
            TGeomTransformation &udlInvVolTrf, TGeomTransformation &ovlMgnTrf,
            TGeomTransformation &axialSliceTrf, TGeomTransformation &sagittalSliceTrf,
            const TPixelPlane3D &sagittalDisplayPlane, const TPixelPlane3D &axialBasePlane,
            const TPixelPlane3D &sagittalBasePlane, TImageVolume &udlVol,
            const std::vector<TImageVolume *> *ovlVols,
            const std::vector<TPixelPlane3D *> *ovlSagittalBasePlanes,
            const std::vector<TPixelPlane3D *> *ovlSagittalDisplayPlanes, int count);

  // The volumes that receive the stacks; each is given its copy's stack in
  // CopyResampledData, the overlays in order. Set by the owner before Start.
  TImageVolume *fOwnerUdl = nullptr;
  std::vector<TImageVolume *> fOwnerOvls;
  // Runs on the main thread after the stacks were copied.
  std::function<void()> onCopied;

  int fScanCount = 0;
  int StepsRun() const { return fStepsRun; }
  bool Copied() const { return fCopied; }

  // The steps, public for the owner's tests of the sequence.
  void ComputePlanes();
  void UpdateUdlOvlTrfs3();
  void UpdateUdlOvlPxls3();
  void CopyResampledData();

protected:
  void Execute() override;

private:
  void ResampleVolumes();
  void SampleStacks();
  void Terminator();

  TImageVolume::EInterpolState fInterp = TImageVolume::eTriLinear;
  std::unique_ptr<TGeomTransformation> fUdlMgnTrf, fOvlMgnTrf, fUdlInvVolTrf, fAxlSlcTrf, fSagSlcTrf;
  std::unique_ptr<TPixelPlane3D> fAxlBasePln, fSagBasePln, fSagPln;
  std::unique_ptr<TImageVolume> fUdlVol;
  std::vector<std::unique_ptr<TImageVolume>> fOvlVols;
  std::vector<std::unique_ptr<TPixelPlane3D>> fOvlSagBasePlns, fOvlSagPlns;
  // Each step's pixel-to-voxel matrices of the underlay's and the overlays' planes.
  std::vector<TMatrixD> fUdlStack;
  std::vector<std::vector<TMatrixD>> fOvlStacks;
  int fScanStep = 0;
  int fStepsRun = 0;
  bool fCopied = false;
};
