#pragma once
// The shared state of the fibre tract view as the 3D viewer and the task
// pipeline see it. The slot order of the operations is binding: callers in
// other modules reach them through this table only. Observers are told of
// changes as aspects (see TDiffusionDomain).

#include "utilities/NApplicationGlobals.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class WinDomainInterface;
namespace plat {
class TStringList;
}

class TDiffusionDomainInterface : public Domain {
public:
  enum VoiType : int32_t { AND = 0, OR = 1, NOT = 2 };
  enum TrackingMethod { SearchFromSeed = 0, ExhaustiveSearch = 1 };
  enum EAnimationOutput { ImageStack = 0, AVIMovie = 1, Database = 2 };

  // One voxel of a volume of interest: x, y, z in view coordinates.
  using Voxel = std::array<int32_t, 3>;
  using VoxelList = std::vector<Voxel>;

  // A named, coloured group of marked fibres; the 3D viewer fills `properties`.
  struct FiberGroup {
    std::string name;
    float color[3] = {1.0f, 0.0f, 0.0f};
    std::unique_ptr<plat::TStringList> properties;
    FiberGroup();
    ~FiberGroup();
  };

  virtual void ChangeRefDomain(WinDomainInterface *d) = 0;
  virtual void SetCurrentPosition(double x, double y, double z) = 0;
  virtual void SetSliceIndex(int axis, int index) = 0;
  virtual void ProjectView(int view) = 0;
  virtual void SetPlaneOpacity(float opacity) = 0;
  virtual void SetHasFibers(bool on) = 0;
  virtual void SetHasOverlay(bool on) = 0;
  // The list stays the caller's.
  virtual void AddCurrentVoi(VoxelList *voxels) = 0;
  virtual void SetVolumeClippingRange(int i, double value) = 0;
  virtual void SetVolumeClippingPlanesPos(int axis, double *pair) = 0;
  virtual void SetActiveVolumeClippingPlane(int plane) = 0;
  virtual void SetWindowLevel(double window, double level) = 0;
  virtual void SetZoomFactor(float factor) = 0;
  virtual void VoiOn() = 0;
  virtual void VoiOff() = 0;
  virtual void RoiOn() = 0;
  virtual void RoiOff() = 0;
  virtual void SetExportFormat(int format) = 0;
  virtual void SetHasDTIOverlay(bool on) = 0;
  virtual VoiType GetVoiType(int i) = 0;
  virtual int GetCurrentVoiIndex() = 0;
  virtual FiberGroup *GetFiberGroup(int i) = 0;
  virtual int GetCurrentGroupIndex() = 0;
  virtual VoiType GetPendingVoiType() = 0;
  virtual bool HasFibers() = 0;
  virtual bool GetPlaneVisibility(int axis) = 0;
  virtual int GetSliceIndex(int axis) = 0;
  virtual float GetPlaneOpacity() = 0;
  virtual float GetFiberOpacity() = 0;
  virtual bool GetHideOverlays() = 0;
  virtual bool GetVolumeView() = 0;
  virtual void GetVolumeClippingPlanesPos(int axis, double *pair) = 0;
  virtual int GetActiveVolumeClippingPlane() = 0;
  virtual void GetWindowLevel(double &window, double &level) = 0;
  virtual float GetAzimuthRot() = 0;
  virtual float GetElevationRot() = 0;
  virtual float GetRollRot() = 0;
  virtual float GetZoomFactor() = 0;
  virtual bool GetZoomIn() = 0;
  virtual EAnimationOutput GetAnimationOutput() = 0;
  virtual int GetAnimationSteps() = 0;
  virtual float GetCameraAngle(int i) = 0;
  virtual std::string GetVoiDescription() = 0;
  virtual WinDomainInterface *GetRefDomain() = 0;
  virtual float GetVoxelFAValue(short *voxel) = 0;
  virtual float GetTrackingFAThreshold() = 0;
  virtual int GetExportFormat() = 0;
  virtual bool GetHasDTIOverlay() = 0;
  virtual bool GetDTIOpacityControl() = 0;
};
