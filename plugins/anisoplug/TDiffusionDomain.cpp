/*
 * Holds the state of the diffusion view and tells listeners about changes. Most setters store
 * their value first and then call Send with an aspect number, so a listener can read the new state
 * back through the getters while it handles the notification. Tracking parameters take another
 * path: they are written to the shared DTIAttrib settings as well and raise no aspect. Heavier
 * work is handed on, tracking as a task on the pipeline, and VOI loading, VOI saving and fibre
 * export as aspects alone. Voxels cross between series through a cached matrix that holds for one
 * pair of reference and target.
 */
#include "plugins/anisoplug/TDiffusionDomain.h"

#include "modloader/ModloaderReference.h"
#include "modloader/VLMHostInterface.h"
#include "parameters/GeneralSettings.h"
#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "platform/rtl/Classes.h"
#include "plugins/anisoplug/DTIAttrib.h"
#include "plugins/anisoplug/DTIGradientsHandler.h"
#include "plugins/anisoplug/FiberTracker.h"
#include "stagechain/PipeLineController.h"
#include "stagechain/Task.h"
#include "utilities/MessageSink.h"
#include "utilities/math/MathUtils.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Degrees per radian: UpdateTrackingAttributes multiplies by it, SetTrackingAngleThreshold divides
// by it.
const double kRadToDeg = 180.0 / M_PI;

// Width, height and image count of the active image list.
void Dimensions(WinDomainInterface *d, int *dim) {
  // The zeros stay when there is no domain or no image; SetSliceIndex then refuses every index,
  // because none is below 0.
  dim[0] = dim[1] = dim[2] = 0;
  ImageList *list = d ? d->getActiveImageArray() : nullptr;
  if (!list || list->Count() == 0)
    return;
  dim[0] = list->First()->width;
  dim[1] = list->First()->height;
  dim[2] = list->Count();
}

// Needs a non-null domain. For a multi-dimensional series the count comes from getSliceCount,
// which may differ from the length of the image list that Dimensions uses.
int SliceCountOf(WinDomainInterface *d) {
  if (d->isMultiDim())
    return d->getSliceCount();
  ImageList *list = d->getActiveImageArray();
  return list ? list->Count() : 0;
}

// Orientation-free order of the three plane flags: axial (0) and sagittal (2)
// store the anatomical planes in other slots than coronal.
void ToAnatomy(int o, const bool *p, bool *abc) {
  if (o == 0) {
    abc[0] = p[2], abc[1] = p[1], abc[2] = p[0];
  } else if (o == 2) {
    abc[0] = p[0], abc[1] = p[1], abc[2] = p[2];
  } else {
    abc[0] = p[0], abc[1] = p[2], abc[2] = p[1];
  }
}

// Inverse of ToAnatomy for the same orientation, as each branch undoes its own swap. Example:
// axial flags {false, true, true} become {true, true, false} in neutral order, and coronal then
// reads {true, false, true}, so the hidden plane moves from slot 0 to slot 1.
void FromAnatomy(int o, const bool *abc, bool *p) {
  if (o == 0) {
    p[0] = abc[2], p[1] = abc[1], p[2] = abc[0];
  } else if (o == 2) {
    p[0] = abc[0], p[1] = abc[1], p[2] = abc[2];
  } else {
    p[0] = abc[0], p[1] = abc[2], p[2] = abc[1];
  }
}

int Floor(double v) { return static_cast<int>(std::floor(v)); }

} // namespace

TDiffusionDomainInterface::FiberGroup::FiberGroup() : properties(std::make_unique<plat::TStringList>()) {}
TDiffusionDomainInterface::FiberGroup::~FiberGroup() = default;

TDiffusionDomain::TDiffusionDomain() = default;

// Aspect 1 goes out first, while volumes, groups and reference are still in place. The two
// clearing calls then send 23 and 27, so a listener that is still attached hears those after the
// destruction notice.
TDiffusionDomain::~TDiffusionDomain() {
  Send(1);
  FreeMatrix();
  ClearVois();
  ClearGroupedFibers();
  FiberTracker::deleteInstance();
}

// Drops matrix and target together, since the pair forms the cache key checked by
// TransformVoiVoxelToDomain.
void TDiffusionDomain::FreeMatrix() {
  transformation.release();
  transformationTarget = nullptr;
}

// ---- set-up

void TDiffusionDomain::SetRefDomain(WinDomainInterface *d) {
  // The cached matrix was built from the old reference's geometry, so it must not survive the
  // change.
  FreeMatrix();
  bool abc[3] = {true, true, true};
  if (refDomain)
    ToAnatomy(refDomain->getImageGeometryImOrient(), planeVisible, abc);
  // Assigned only after the flags were read with the old orientation; the other way round, they
  // would be decoded with the wrong slot order.
  refDomain = d;
  Dimensions(d, dimension);
  for (int a = 0; a < 3; ++a)
    slice[a] = dimension[a] / 2;
  // Writes the carried-over flags in the new slot order, so the same anatomical planes stay shown.
  // The slices start in the middle (5 images give index 2). No aspect is sent here;
  // ChangeRefDomain sends a single one once everything is set.
  FromAnatomy(d ? d->getImageGeometryImOrient() : 1, abc, planeVisible);
}

void TDiffusionDomain::ChangeRefDomain(WinDomainInterface *d) {
  SetRefDomain(d);
  Send(2);
}

// Returns the view, animation and tracking values to their defaults or settings. Reference series,
// slice positions and the lists of volumes and groups are not touched. Aspect 0 comes last, so
// listeners see the complete state.
void TDiffusionDomain::Init() {
  window = level = 0.0;
  planeOpacity = 1.0f;
  fiberOpacity = 0.2f;
  hasDTIOverlay = dtiOpacityControl = false;
  for (bool &v : planeVisible)
    v = true;
  voiDisplay = roiDisplay = false;
  hasFibers = false;
  pendingVoi = AND;
  currentVoi = currentGroup = -1;
  hideOverlays = hasOverlay = volumeView = false;
  for (auto &p : clippingPos)
    p[0] = p[1] = 0;
  activeClippingPlane = -1;
  for (int i = 0; i < 3; ++i)
    clippingRange[i] = cameraAngle[i] = rotStep[i] = 0;
  zoomIn = false;
  zoomFactor = 1.0f;
  animationOutput = ImageStack;
  animationSteps = 1;
  voiDescription.clear();
  UpdateTrackingAttributes();
  exportFormat = GeneralSettings::GetInstance()->mapOvlToGreyscale ? 1 : 0;
  Send(0);
}

void TDiffusionDomain::UpdateTrackingAttributes() {
  const DTIAttrib &s = *DTIAttrib::GetInstance();
  trackingMethod = s.FiberTrackingMethod;
  seedsPerVoxel = s.FiberTrackingNumSeeds;
  faThreshold = s.FiberTrackingFAThreshold;
  minLength = s.FiberTrackingMinLength;
  // The settings keep the cosine of the angle: 0.5 there becomes 60 degrees here.
  angleThreshold =
      static_cast<float>(std::acos(static_cast<double>(s.FiberTrackingAngleThreshold)) * kRadToDeg);
}

// ---- view

void TDiffusionDomain::SetCurrentPosition(double x, double y, double z) {
  if (!refDomain)
    return;
  float **m = refDomain->getImageGeometry_M();
  if (!m)
    return;
  // Inverts a copy of the geometry, with 1-based indices as the matrix has them, to turn a
  // position into image coordinates.
  utilities::WorkMatrix<float> a(1, 4, 1, 4), inv(1, 4, 1, 4);
  for (int r = 1; r <= 4; ++r)
    for (int c = 1; c <= 4; ++c)
      a[r][c] = m[r][c];
  MathUtils::InvertMatrix(inv.get(), a.get(), 4);
  const double p[4] = {x, y, z, 1.0};
  for (int r = 0; r < 3; ++r) {
    double v = 0;
    for (int c = 0; c < 4; ++c)
      v += static_cast<double>(inv[r + 1][c + 1]) * p[c];
    // The finite and 1e9 tests that follow also keep the later conversion to int within range.
    currentPosition[r] = v;
  }
  // A geometry without an inverse places nothing.
  for (double v : currentPosition)
    if (!std::isfinite(v) || std::fabs(v) > 1e9)
      return;
  TDiffusionDomainInterface &self = *this;
  // Adding 0.5 before Floor rounds to the nearest slice. The y and z indices count from the
  // opposite end: with 10 slices, 2.3 rounds to 2 and gives 10 - 1 - 2 = 7. Each axis is checked
  // on its own, so one out of range leaves the others free to move.
  self.SetSliceIndex(0, Floor(currentPosition[0] + 0.5));
  self.SetSliceIndex(1, dimension[1] - 1 - Floor(currentPosition[1] + 0.5));
  self.SetSliceIndex(2, dimension[2] - 1 - Floor(currentPosition[2] + 0.5));
}

void TDiffusionDomain::SetSliceIndex(int axis, int index) {
  // An index outside the volume is ignored without an aspect, and the slice stays where it was.
  if (axis < 0 || axis > 2 || index < 0 || index >= dimension[axis])
    return;
  slice[axis] = index;
  Send(3 + axis);
}

void TDiffusionDomain::ProjectView(int view) {
  if (view >= 0 && view <= 2)
    Send(6 + view);
}

void TDiffusionDomain::SetPlaneOpacity(float opacity) {
  planeOpacity = opacity;
  Send(15);
}

void TDiffusionDomain::SetPlaneVisibility(int axis, bool visible) {
  if (axis < 0 || axis > 2)
    return;
  planeVisible[axis] = visible;
  // Axis 1 sends 10 when shown and 13 when hidden.
  Send((visible ? 9 : 12) + axis);
}

void TDiffusionDomain::SetHideOverlays(bool on) {
  hideOverlays = on;
  Send(34);
}

void TDiffusionDomain::SetFiberOpacity(float opacity) {
  fiberOpacity = opacity;
  Send(16);
}

void TDiffusionDomain::SetWindowLevel(double w, double l) {
  window = w;
  level = l;
  Send(38);
}

void TDiffusionDomain::VoiOn() {
  voiDisplay = true;
  Send(19);
}

void TDiffusionDomain::VoiOff() {
  voiDisplay = false;
  Send(20);
}

void TDiffusionDomain::RoiOn() {
  roiDisplay = true;
  Send(17);
}

void TDiffusionDomain::RoiOff() {
  roiDisplay = false;
  Send(18);
}

void TDiffusionDomain::SetExportFormat(int format) {
  exportFormat = format;
  GeneralSettings *g = GeneralSettings::GetInstance();
  // Only format 1 sets the flag, and Init turns it back into 1 or 0. The settings are saved at
  // once, and no aspect is sent.
  g->mapOvlToGreyscale = format == 1;
  g->SaveToFile();
}

void TDiffusionDomain::SetHasDTIOverlay(bool on) {
  hasDTIOverlay = on;
  Send(45);
}

// ---- volumes of interest

void TDiffusionDomain::SetPendingVoi(VoiType type) {
  pendingVoi = type;
  Send(21);
}

void TDiffusionDomain::AddCurrentVoi(VoxelList *voxels) {
  // voiTypes and voiVoxels run in parallel: one index addresses the type and the voxels of the
  // same volume, so both must grow and be cleared together. The voxel list is kept as a plain
  // pointer and is not deleted by this class.
  voiTypes.push_back(pendingVoi);
  voiVoxels.push_back(voxels);
  currentVoi = static_cast<int>(voiTypes.size()) - 1;
  Send(22);
}

void TDiffusionDomain::ShowVoi(int i) {
  currentVoi = i;
  Send(24);
}

void TDiffusionDomain::SetVoiType(int i, VoiType type) {
  if (i < 0 || i >= GetNumberOfVois())
    return;
  currentVoi = i;
  voiTypes[static_cast<size_t>(i)] = type;
  Send(25);
}

void TDiffusionDomain::ClearVois() {
  voiTypes.clear();
  voiVoxels.clear();
  currentVoi = -1;
  Send(23);
}

void TDiffusionDomain::SaveVois() {
  std::string text = voiDescription;
  // The prompt is tested first because calling an empty std::function throws. It edits a copy, so
  // a cancelled prompt leaves the stored description unchanged and sends nothing.
  if (descriptionPrompt && descriptionPrompt("Enter a description for this VOI:", text)) {
    voiDescription = text;
    Send(30);
  }
}

void TDiffusionDomain::LoadVois() { Send(31); }

// Builds inverse(target geometry) x reference geometry, which takes reference voxels to target
// voxels. Reference, target and both geometries must be non-null; TransformVoiVoxelToDomain checks
// this before it calls.
void TDiffusionDomain::SetDomainTransformationMatrix(WinDomainInterface *target) {
  FreeMatrix();
  transformationTarget = target;
  float **mt = target->getImageGeometry_M();
  float **mr = refDomain->getImageGeometry_M();
  transformation = utilities::WorkMatrix<float>(1, 4, 1, 4);
  // A copy, because ludcmp overwrites its input with the factors.
  utilities::WorkMatrix<float> lu(1, 4, 1, 4);
  for (int r = 1; r <= 4; ++r)
    for (int c = 1; c <= 4; ++c)
      lu[r][c] = mt[r][c];
  // Five entries, as the routines count from 1 and leave element 0 unused.
  int pivots[5];
  float parity;
  MathUtils::ludcmp(lu.get(), 4, pivots, &parity);
  for (int c = 1; c <= 4; ++c) {
    float column[5];
    for (int r = 1; r <= 4; ++r)
      column[r] = mr[r][c];
    // Replaces the column with its solution; the one factorisation serves all four columns.
    MathUtils::lubksb(lu.get(), 4, pivots, column);
    // Rounding residue below 0.0001 is set to exactly zero.
    for (int r = 1; r <= 4; ++r)
      transformation[r][c] = std::fabs(column[r]) < 0.0001f ? 0.0f : column[r];
  }
}

void TDiffusionDomain::ClearDomainTransformationMatrix() { FreeMatrix(); }

void TDiffusionDomain::TransformVoiVoxelToDomain(short *voxel, WinDomainInterface *target) {
  if (!refDomain)
    return;
  const int n = SliceCountOf(refDomain);
  // View coordinates count y and z from the other end: with 20 slices, z = 3 becomes 16. This
  // happens in place, even when no target is given.
  voxel[2] = static_cast<short>(n - voxel[2] - 1);
  voxel[1] = static_cast<short>(dimension[1] - voxel[1] - 1);
  if (!target)
    return;
  if (target != refDomain && target->getImageGeometry_M() && refDomain->getImageGeometry_M()) {
    // The matrix is reused while the target stays the same, which matters when many voxels are
    // converted in a row.
    if (!transformation || transformationTarget != target)
      SetDomainTransformationMatrix(target);
    const double p[4] = {static_cast<double>(voxel[0]), static_cast<double>(voxel[1]),
                         static_cast<double>(voxel[2]), 1.0};
    short out[3];
    for (int r = 0; r < 3; ++r) {
      double v = 0;
      for (int c = 0; c < 4; ++c)
        v += transformation[r + 1][c + 1] * p[c];
      // Clamped before rounding, so a voxel far outside the target cannot overflow the short.
      out[r] = static_cast<short>(std::lround(std::clamp(v, -32768.0, 32767.0)));
    }
    voxel[0] = out[0], voxel[1] = out[1], voxel[2] = out[2];
  }
  const int m = SliceCountOf(target);
  // Applies to the reference itself too, where it cancels the first z flip: 3 becomes 16 and then
  // 3 again with 20 slices.
  if (!DTIGradientsHandler::GetInstance()->GetRotateToSlice() &&
      target->getImageGeometry_needSliceReordering())
    voxel[2] = static_cast<short>(m - voxel[2] - 1);
}

float TDiffusionDomain::GetVoxelFAValue(short *voxel) {
  if (!refDomain)
    return -1.0f;
  auto *tensors = static_cast<WinDomainInterface *>(refDomain->getCookie("InputDomain"));
  FiberTracker *tracker = FiberTracker::peekInstance();
  // A result of -1 means that no value is available. The voxel is passed on as given, without the
  // flips of TransformVoiVoxelToDomain.
  if (!tensors || !tracker || !tracker->IsInitialized(tensors))
    return -1.0f;
  const int16_t v[3] = {voxel[0], voxel[1], voxel[2]};
  return tracker->GetFAValue(v);
}

// ---- fibre groups

void TDiffusionDomain::GroupFibersInVois(const std::string &name) {
  // Creates the group with its name only. It is made current before aspect 26, so listeners can
  // find it through GetCurrentGroupIndex.
  auto group = std::make_unique<FiberGroup>();
  group->name = name;
  groups.push_back(std::move(group));
  currentGroup = static_cast<int>(groups.size()) - 1;
  Send(26);
}

void TDiffusionDomain::SetGroupedFiberName(int i, const std::string &name) {
  if (i < 0 || i >= GetNumberOfGroups())
    return;
  currentGroup = i;
  groups[static_cast<size_t>(i)]->name = name;
  Send(29);
}

void TDiffusionDomain::SetGroupedFiberColor(int i, const float *rgb) {
  if (i < 0 || i >= GetNumberOfGroups())
    return;
  currentGroup = i;
  for (int k = 0; k < 3; ++k)
    groups[static_cast<size_t>(i)]->color[k] = rgb[k];
  Send(28);
}

void TDiffusionDomain::ClearGroupedFibers() {
  groups.clear();
  currentGroup = -1;
  Send(27);
}

// ---- tracking

void TDiffusionDomain::InitiateTracking() {
  // Checked before the data, since a search from a seed has nowhere to start without a volume.
  if (trackingMethod == SearchFromSeed && GetNumberOfVois() == 0) {
    showGeneralMessage(itInformation, dtOK, "Information",
                       "You have selected to perform 'Search from seed' tracking, "
                       "but not seed-region has been specified. In order to define the seed-region, "
                       "use the ROI/VOI tool to add a seed-region.");
    return;
  }
  VLMHostInterface *host = ModloaderReference::getInstance()->getReference();
  auto *tensors = host ? static_cast<WinDomainInterface *>(host->getCookie("FiberTracking_Domain")) : nullptr;
  if (!tensors) {
    showGeneralMessage(itError, dtOK, "Error", "Current dataset is not a DTI dataset.");
    return;
  }
  FiberTracker *tracker = FiberTracker::peekInstance();
  if (!tracker || !tracker->IsInitialized(tensors)) {
    showGeneralMessage(itError, dtOK, "Error", "Current dataset does not contain any tensor data.");
    return;
  }
  auto *task = new DTITask(7, tensors);
  // The task gets this object before it is queued, as the run reads the volumes of interest from
  // it; the iteration starts only once the task has been added.
  task->SetDiffusionDomainIF(this);
  PipeLineController *pipeline = PipeLineController::getInstance();
  pipeline->AddTask(task);
  pipeline->StartIteration();
}

void TDiffusionDomain::NotifyTrackingComplete() { Send(32); }

void TDiffusionDomain::ExportFibers() {
  if (refDomain && refDomain->isMultiDim()) {
    showGeneralMessage(itWarning, dtOK, "Warning",
                       "You can not export data on a dynamic image series. "
                       "Change the underlying dataset to a 3D/structural dataset and try again.");
    return;
  }
  Send(33);
}

void TDiffusionDomain::SetTrackingMethod(int method) {
  trackingMethod = method;
  // Written to both places, so a later UpdateTrackingAttributes reads back the same choice.
  DTIAttrib::GetInstance()->FiberTrackingMethod = static_cast<int16_t>(method);
}

void TDiffusionDomain::SetTrackingSeedsPerVoxel(int seeds) {
  seedsPerVoxel = seeds;
  DTIAttrib::GetInstance()->FiberTrackingNumSeeds = seeds;
}

void TDiffusionDomain::SetTrackingFAThreshold(float threshold) {
  faThreshold = threshold;
  DTIAttrib::GetInstance()->FiberTrackingFAThreshold = threshold;
}

void TDiffusionDomain::SetTrackingAngleThreshold(float degrees) {
  angleThreshold = degrees;
  // Stored as a cosine, the inverse of the conversion in UpdateTrackingAttributes: 60 degrees is
  // kept as 0.5.
  DTIAttrib::GetInstance()->FiberTrackingAngleThreshold =
      static_cast<float>(std::cos(static_cast<double>(degrees) / kRadToDeg));
}

void TDiffusionDomain::SetTrackingMinLength(float millimetres) {
  minLength = millimetres;
  DTIAttrib::GetInstance()->FiberTrackingMinLength = millimetres;
}

// ---- volume view

void TDiffusionDomain::SetVolumeView(bool on) {
  volumeView = on;
  Send(35);
}

void TDiffusionDomain::SetVolumeClippingRange(int i, double value) {
  if (i >= 0 && i <= 2)
    clippingRange[i] = value;
}

void TDiffusionDomain::SetVolumeClippingPlanesPos(int axis, double *pair) {
  if (axis < 0 || axis > 2)
    return;
  // The cast drops the fraction, so 12.9 is stored as 12. No aspect is sent here, unlike in
  // SetActiveVolumeClippingPlanePos.
  clippingPos[axis][0] = static_cast<int>(pair[0]);
  clippingPos[axis][1] = static_cast<int>(pair[1]);
}

void TDiffusionDomain::GetVolumeClippingPlanesPos(int axis, double *pair) {
  pair[0] = clippingPos[axis][0];
  pair[1] = clippingPos[axis][1];
}

void TDiffusionDomain::SetActiveVolumeClippingPlane(int plane) {
  activeClippingPlane = plane;
  Send(36);
}

void TDiffusionDomain::SetActiveVolumeClippingPlanePos(double *pair) {
  // A negative plane means that none is active, so there is no pair to move.
  if (activeClippingPlane < 0)
    return;
  // Three consecutive plane numbers share an axis: 0 to 2 give axis 0, 3 to 5 axis 1, and higher
  // ones axis 2. Plane 4 therefore changes the pair of axis 1.
  const int axis = activeClippingPlane <= 2 ? 0 : (activeClippingPlane <= 5 ? 1 : 2);
  clippingPos[axis][0] = static_cast<int>(pair[0]);
  clippingPos[axis][1] = static_cast<int>(pair[1]);
  Send(36);
}

void TDiffusionDomain::ShowVolumeOpacityFunction() { Send(37); }

// ---- animation

void TDiffusionDomain::StartAnimation() {
  for (int i = 0; i < 3; ++i)
    cameraAngle[i] = rotStep[i] = 0;
  zoomFactor = 1.0f;
  Send(39);
}

void TDiffusionDomain::ResetAnimation() {
  for (int i = 0; i < 3; ++i)
    cameraAngle[i] = rotStep[i] = 0;
  zoomFactor = 1.0f;
  Send(40);
}

void TDiffusionDomain::Rotate(int axis, float angle) {
  // Listeners get the difference from the last angle: going from 30 to 45 gives a step of 15. The
  // step must be computed before cameraAngle is overwritten.
  rotStep[axis] = angle - cameraAngle[axis];
  cameraAngle[axis] = angle;
  Send(41);
  // The step holds only during the notification; clearing it keeps a later reader from applying
  // the same rotation again.
  rotStep[axis] = 0;
}

void TDiffusionDomain::RotateAzimuth(float angle) { Rotate(0, angle); }
void TDiffusionDomain::RotateElevation(float angle) { Rotate(1, angle); }
void TDiffusionDomain::RotateRoll(float angle) { Rotate(2, angle); }

void TDiffusionDomain::Zoom(bool in) {
  // Records only the direction; zoomFactor is left alone and is set through SetZoomFactor.
  zoomIn = in;
  Send(42);
}

void TDiffusionDomain::SaveAnimation(EAnimationOutput output, int steps) {
  // Output kind and step count are stored before aspect 43, whose listeners can read them through
  // the getters.
  animationOutput = output;
  animationSteps = steps;
  Send(43);
}
