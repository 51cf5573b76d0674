#pragma once
// The model behind the diffusion interaction page: the reference series, the
// three orthogonal planes, volumes of interest and their types, the fibre
// groups, the tracking parameters, the volume view with its clipping planes,
// the camera animation and the export format. The 3D viewer renders from it;
// every change is announced as an aspect:
//
//   0 Init                        21 SetPendingVoi    32 NotifyTrackingComplete
//   1 destruction                 22 AddCurrentVoi    33 ExportFibers
//   2 ChangeRefDomain             23 ClearVois        34 SetHideOverlays
//   3-5 slice index x, y, z       24 ShowVoi          35 SetVolumeView
//   6-8 ProjectView 0-2           25 SetVoiType       36 clipping plane
//   9-11 plane shown, 12-14 hidden 26 new fibre group 37 volume opacity function
//   15 plane opacity              27 groups cleared   38 window and level
//   16 fibre opacity              28 group colour     39, 40 animation start, reset
//   17, 18 ROI on, off            29 group name       41 camera rotation step
//   19, 20 VOI on, off            30 SaveVois         42 Zoom, 43 SaveAnimation
//                                 31 LoadVois         45 DTI overlay
//
// Main thread, except that a tracking run reads the volumes of interest.

#include "stagechain/TDiffusionDomainInterface.h"
#include "utilities/math/MathArrays.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TDiffusionDomain : public TDiffusionDomainInterface {
public:
  TDiffusionDomain();
  ~TDiffusionDomain() override;
  TDiffusionDomain(const TDiffusionDomain &) = delete;
  TDiffusionDomain &operator=(const TDiffusionDomain &) = delete;

  // The interface.
  void ChangeRefDomain(WinDomainInterface *d) override;
  void SetCurrentPosition(double x, double y, double z) override;
  void SetSliceIndex(int axis, int index) override;
  void ProjectView(int view) override;
  void SetPlaneOpacity(float opacity) override;
  void SetHasFibers(bool on) override { hasFibers = on; }
  void SetHasOverlay(bool on) override { hasOverlay = on; }
  void AddCurrentVoi(VoxelList *voxels) override;
  void SetVolumeClippingRange(int i, double value) override;
  void SetVolumeClippingPlanesPos(int axis, double *pair) override;
  void SetActiveVolumeClippingPlane(int plane) override;
  void SetWindowLevel(double window, double level) override;
  void SetZoomFactor(float factor) override { zoomFactor = factor; }
  void VoiOn() override;
  void VoiOff() override;
  void RoiOn() override;
  void RoiOff() override;
  void SetExportFormat(int format) override;
  void SetHasDTIOverlay(bool on) override;
  VoiType GetVoiType(int i) override { return voiTypes[static_cast<size_t>(i)]; }
  int GetCurrentVoiIndex() override { return currentVoi; }
  FiberGroup *GetFiberGroup(int i) override { return groups[static_cast<size_t>(i)].get(); }
  int GetCurrentGroupIndex() override { return currentGroup; }
  VoiType GetPendingVoiType() override { return pendingVoi; }
  bool HasFibers() override { return hasFibers; }
  bool GetPlaneVisibility(int axis) override { return planeVisible[axis]; }
  int GetSliceIndex(int axis) override { return slice[axis]; }
  float GetPlaneOpacity() override { return planeOpacity; }
  float GetFiberOpacity() override { return fiberOpacity; }
  bool GetHideOverlays() override { return hideOverlays; }
  bool GetVolumeView() override { return volumeView; }
  void GetVolumeClippingPlanesPos(int axis, double *pair) override;
  int GetActiveVolumeClippingPlane() override { return activeClippingPlane; }
  void GetWindowLevel(double &w, double &l) override {
    w = window;
    l = level;
  }
  float GetAzimuthRot() override { return rotStep[0]; }
  float GetElevationRot() override { return rotStep[1]; }
  float GetRollRot() override { return rotStep[2]; }
  float GetZoomFactor() override { return zoomFactor; }
  bool GetZoomIn() override { return zoomIn; }
  EAnimationOutput GetAnimationOutput() override { return animationOutput; }
  int GetAnimationSteps() override { return animationSteps; }
  float GetCameraAngle(int i) override { return cameraAngle[i]; }
  std::string GetVoiDescription() override { return voiDescription; }
  WinDomainInterface *GetRefDomain() override { return refDomain; }
  float GetVoxelFAValue(short *voxel) override;
  float GetTrackingFAThreshold() override { return faThreshold; }
  int GetExportFormat() override { return exportFormat; }
  bool GetHasDTIOverlay() override { return hasDTIOverlay; }
  bool GetDTIOpacityControl() override { return dtiOpacityControl; }

  // Set-up.
  void SetRefDomain(WinDomainInterface *d);
  void Init();
  void UpdateTrackingAttributes();

  // View.
  void SetPlaneVisibility(int axis, bool visible);
  void SetHideOverlays(bool on);
  void SetDTIOpacityControl(bool on) { dtiOpacityControl = on; }
  void SetFiberOpacity(float opacity);
  int GetVolumeDimension(int axis) const { return dimension[axis]; }
  bool HasOverlay() const { return hasOverlay; }

  // Volumes of interest.
  void SetPendingVoi(VoiType type);
  void ShowVoi(int i);
  void SetVoiType(int i, VoiType type);
  void ClearVois();
  int GetNumberOfVois() const { return static_cast<int>(voiTypes.size()); }
  VoxelList *GetVoiVoxels(int i) const { return voiVoxels[static_cast<size_t>(i)]; }
  void SaveVois();
  void LoadVois();
  // Rewrites a voxel of view coordinates into image coordinates of `target`.
  void TransformVoiVoxelToDomain(short *voxel, WinDomainInterface *target);
  void SetDomainTransformationMatrix(WinDomainInterface *target);
  void ClearDomainTransformationMatrix();

  // Fibre groups.
  void GroupFibersInVois(const std::string &name);
  void SetGroupedFiberName(int i, const std::string &name);
  void SetGroupedFiberColor(int i, const float *rgb);
  void ClearGroupedFibers();
  int GetNumberOfGroups() const { return static_cast<int>(groups.size()); }

  // Tracking.
  void InitiateTracking();
  void NotifyTrackingComplete();
  void ExportFibers();
  int GetTrackingMethod() const { return trackingMethod; }
  int GetTrackingSeedsPerVoxel() const { return seedsPerVoxel; }
  float GetTrackingAngleThreshold() const { return angleThreshold; }
  float GetTrackingMinLength() const { return minLength; }
  void SetTrackingMethod(int method);
  void SetTrackingSeedsPerVoxel(int seeds);
  void SetTrackingFAThreshold(float threshold);
  // Degrees; the settings keep its cosine.
  void SetTrackingAngleThreshold(float degrees);
  void SetTrackingMinLength(float millimetres);

  // Volume view.
  void SetVolumeView(bool on);
  void SetActiveVolumeClippingPlanePos(double *pair);
  void ShowVolumeOpacityFunction();
  double GetVolumeClippingRange(int i) const { return clippingRange[i]; }

  // Animation.
  void StartAnimation();
  void ResetAnimation();
  void RotateAzimuth(float angle);
  void RotateElevation(float angle);
  void RotateRoll(float angle);
  void Zoom(bool in);
  void SaveAnimation(EAnimationOutput output, int steps);

  // Asks for the VOI description; true on OK with the new text. Without a
  // prompt the answer is Cancel.
  std::function<bool(const std::string &prompt, std::string &text)> descriptionPrompt;

private:
  void Rotate(int axis, float angle);
  void Send(int aspect) { notify(makeAspectSet(aspect)); }
  void FreeMatrix();

  int slice[3] = {0, 0, 0};
  double window = 0.0, level = 0.0;
  float planeOpacity = 1.0f, fiberOpacity = 0.2f;
  bool hasDTIOverlay = false, dtiOpacityControl = false;
  WinDomainInterface *refDomain = nullptr;
  int dimension[3] = {0, 0, 0};
  bool planeVisible[3] = {true, true, true};
  bool voiDisplay = false, roiDisplay = false;
  double currentPosition[3] = {0, 0, 0};
  bool hasFibers = false;
  VoiType pendingVoi = AND;
  std::vector<VoiType> voiTypes;
  std::vector<VoxelList *> voiVoxels;
  std::vector<std::unique_ptr<FiberGroup>> groups;
  int currentVoi = -1, currentGroup = -1;
  int trackingMethod = 1, seedsPerVoxel = 1;
  float faThreshold = 0.25f, angleThreshold = 0.0f, minLength = 20.0f;
  bool hideOverlays = false, hasOverlay = false, volumeView = false;
  int clippingPos[3][2] = {{0, 0}, {0, 0}, {0, 0}};
  int activeClippingPlane = -1;
  double clippingRange[3] = {0, 0, 0};
  float cameraAngle[3] = {0, 0, 0};
  float rotStep[3] = {0, 0, 0};
  bool zoomIn = false;
  float zoomFactor = 1.0f;
  EAnimationOutput animationOutput = ImageStack;
  int animationSteps = 1;
  int exportFormat = 0;
  std::string voiDescription;
  utilities::WorkMatrix<float> transformation; // 1-based 4 x 4
  WinDomainInterface *transformationTarget = nullptr;
};
