/*
 * Shows a handler's volume in a render window, either composited with three levels of detail or as
 * a maximum intensity projection, and draws overlays as coloured surfaces. Both volume paths take
 * their property from NewProperty, which also makes the transfer functions and the opacity form.
 * The render methods draw at once, whereas the setters for colour, opacity, visibility, window and
 * clipping change only the scene, and UpdateRenderWindow then asks for the repaint. Clear undoes
 * everything and also runs on destruction.
 */
#include "plugins/volumetrix/ui/VolumeRenderer.h"

#include "plugins/volumetrix/core/ImageVolumeHandler.h"
#include "plugins/volumetrix/core/ThreeDAttrib.h"
#include "plugins/volumetrix/ui/TOpacityTransferFunctionForm.h"
#include "plugins/volumetrix/ui/TvtkBorlandRenderWindow.h"

#include <vtkActor.h>
#include <vtkColorTransferFunction.h>
#include <vtkCommand.h>
#include <vtkFixedPointVolumeRayCastMapper.h>
#include <vtkGPUVolumeRayCastMapper.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkImageData.h>
#include <vtkImageResample.h>
#include <vtkLODProp3D.h>
#include <vtkMarchingCubes.h>
#include <vtkPiecewiseFunction.h>
#include <vtkPlane.h>
#include <vtkPlaneCollection.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkSmartPointer.h>
#include <vtkVolume.h>
#include <vtkVolumeProperty.h>

#include <algorithm>
#include <cstdint>

VolumeRenderer::VolumeRenderer(TvtkBorlandRenderWindow *renderWindow, ImageVolumeHandler *volumeHandler)
    : renderWindow(renderWindow), volumeHandler(volumeHandler) {}

// Clear asks the render window for its renderer, so that window has to outlive this object unless
// the pointer is null.
VolumeRenderer::~VolumeRenderer() { Clear(); }

// Blue, green and cyan for indices 1 to 3; index 0 and those from 4 on get red.
std::array<double, 3> VolumeRenderer::DefaultOverlayColour(int i) {
  switch (i) {
  case 1:
    return {0, 0, 1};
  case 2:
    return {0, 1, 0};
  case 3:
    return {0, 1, 1};
  default:
    return {1, 0, 0};
  }
}

// Replaces the two transfer functions but keeps an existing form. The property holds its own
// references to the functions, and the caller owns the one reference to the returned property.
vtkVolumeProperty *VolumeRenderer::NewProperty() {
  if (colourFunction)
    colourFunction->Delete();
  if (opacityFunction)
    opacityFunction->Delete();
  colourFunction = vtkColorTransferFunction::New();
  opacityFunction = vtkPiecewiseFunction::New();
  if (!opacityForm)
    opacityForm = new TOpacityTransferFunctionForm(nullptr, this);
  vtkVolumeProperty *property = vtkVolumeProperty::New();
  property->SetInterpolationTypeToLinear();
  property->SetColor(colourFunction);
  property->SetScalarOpacity(opacityFunction);
  return property;
}

void VolumeRenderer::renderVolume() {
  vtkImageData *volume = volumeHandler ? volumeHandler->getImageData() : nullptr;
  if (!volume || !renderWindow)
    return;
  vtkSmartPointer<vtkVolumeProperty> property;
  // Adopts the reference from NewProperty without adding one; a plain assignment would leak the
  // property.
  property.TakeReference(NewProperty());
  property->SetDiffuse(0);
  property->SetAmbient(1.0);
  property->SetSpecular(0.3);
  property->SetSpecularPower(20.0);
  property->ShadeOff();

  auto resample = vtkSmartPointer<vtkImageResample>::New();
  resample->SetInputData(volume);
  // Shrinks each axis to about 70 percent: 100 voxels become about 70, which leaves roughly a
  // third of the voxels (0.7 cubed is 0.343).
  for (int axis = 0; axis < 3; ++axis)
    resample->SetAxisMagnificationFactor(axis, 0.7);
  auto lowResMapper = vtkSmartPointer<vtkGPUVolumeRayCastMapper>::New();
  lowResMapper->SetInputConnection(resample->GetOutputPort());
  auto textureMapper = vtkSmartPointer<vtkGPUVolumeRayCastMapper>::New();
  textureMapper->SetInputData(volume);
  // The levels are chosen here, not by the mappers: left to themselves they
  // coarsen their sampling to meet the window's update rate.
  lowResMapper->AutoAdjustSampleDistancesOff();
  textureMapper->AutoAdjustSampleDistancesOff();
  auto rayCastMapper = vtkSmartPointer<vtkFixedPointVolumeRayCastMapper>::New();
  rayCastMapper->SetBlendModeToComposite();
  // Equal minimum and maximum pin the image sampling at one ray per pixel, so the mapper cannot
  // coarsen it to save time.
  rayCastMapper->SetImageSampleDistance(1.0);
  rayCastMapper->SetMinimumImageSampleDistance(1.0);
  rayCastMapper->SetMaximumImageSampleDistance(1.0);
  // Lets surfaces that lie inside the volume, such as the overlays, blend at their proper depth.
  rayCastMapper->IntermixIntersectingGeometryOn();
  rayCastMapper->SetInputData(volume);

  int dims[3];
  double spacing[3], origin[3];
  volume->GetDimensions(dims);
  volume->GetSpacing(spacing);
  volume->GetOrigin(origin);
  for (int axis = 0; axis < 3; ++axis)
    volumeExtent[axis] = origin[axis] + (dims[axis] - 1) * spacing[axis];
  if (clippingPlanes)
    clippingPlanes->Delete();
  clippingPlanes = vtkPlaneCollection::New();
  // Item 2 * axis + side holds a plane, so the order is x, x, y, y, z, z;
  // SetActiveClippingPlanePos and GetClippingPlanePos index by this rule. The two normals of an
  // axis face each other, and VTK keeps the side to which a normal points.
  for (int axis = 0; axis < 3; ++axis)
    for (int side = 0; side < 2; ++side) {
      auto plane = vtkSmartPointer<vtkPlane>::New();
      double normal[3] = {0, 0, 0}, at[3] = {0, 0, 0};
      normal[axis] = side == 0 ? 1 : -1;
      at[axis] = side == 0 ? 0 : volumeExtent[axis];
      plane->SetNormal(normal);
      plane->SetOrigin(at);
      clippingPlanes->AddItem(plane);
    }
  // The three mappers share one collection, so moving a plane later clips each level alike.
  lowResMapper->SetClippingPlanes(clippingPlanes);
  textureMapper->SetClippingPlanes(clippingPlanes);
  rayCastMapper->SetClippingPlanes(clippingPlanes);

  // NewProperty above has made the form, so the pointer cannot be null here.
  opacityForm->InitFunction();

  lodProp = vtkLODProp3D::New();
  // The last argument is a first estimate of the render time in seconds, and in SetLODLevel a
  // lower number means better quality. The prop keeps its own references to the mappers and the
  // property.
  lowResLOD = lodProp->AddLOD(lowResMapper, property, 0.05);
  textureLOD = lodProp->AddLOD(textureMapper, property, 0.1);
  rayCastLOD = lodProp->AddLOD(rayCastMapper, property, 1.0);
  lodProp->SetLODLevel(lowResLOD, 3.0);
  lodProp->SetLODLevel(textureLOD, 2.0);
  lodProp->SetLODLevel(rayCastLOD, 1.0);
  vtkRenderer *renderer = renderWindow->GetRenderer();
  renderer->AddViewProp(lodProp);
  renderer->TwoSidedLightingOn();
  renderer->LightFollowCameraOn();

  renderWindow->GetRenderWindow()->SetDesiredUpdateRate(6.0);
  // BeginInteract picks a level only while this is 0; a 1 left from an earlier render would leave
  // the new prop on automatic selection.
  interacting = 0;
  // Selects the full-resolution level for good.
  BeginInteract();
  renderWindow->Render();
}

void VolumeRenderer::renderMIP() {
  vtkImageData *volume = volumeHandler ? volumeHandler->getImageData() : nullptr;
  if (!volume || !renderWindow)
    return;
  vtkSmartPointer<vtkVolumeProperty> property;
  property.TakeReference(NewProperty());
  if (grayFunction)
    grayFunction->Delete();
  // Takes the place of the colour function on the property. It has no points yet; SetWindowLevel
  // supplies them and does nothing until this function and mipVolume exist.
  grayFunction = vtkColorTransferFunction::New();
  property->SetColor(grayFunction);

  auto mapper = vtkSmartPointer<vtkGPUVolumeRayCastMapper>::New();
  mapper->SetBlendModeToMaximumIntensity();
  mapper->AutoAdjustSampleDistancesOff();
  mapper->SetInputData(volume);
  mipVolume = vtkVolume::New();
  mipVolume->SetMapper(mapper);
  mipVolume->SetProperty(property);
  renderWindow->GetRenderer()->AddVolume(mipVolume);

  opacityForm->InitFunction();
  renderWindow->GetRenderWindow()->SetDesiredUpdateRate(6.0);
  renderWindow->Render();
}

// Rebuilds the surfaces from scratch. Colours chosen earlier survive, because ClearOverlayActors
// leaves overlayColours alone.
void VolumeRenderer::renderOverlay() {
  const int count = volumeHandler ? volumeHandler->getNumberOfOverlays() : 0;
  if (count <= 0 || !renderWindow)
    return;
  ClearOverlayActors();
  vtkRenderer *renderer = renderWindow->GetRenderer();
  for (int i = 0; i < count; ++i) {
    vtkImageData *overlay = volumeHandler->getOverlayDataSet(i);
    if (!overlay)
      continue;
    auto surface = vtkSmartPointer<vtkMarchingCubes>::New();
    surface->SetInputData(overlay);
    surface->SetValue(0, ImageVolumeHandler::kOverlaySurfaceLevel);
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputConnection(surface->GetOutputPort());
    // Otherwise the surface's scalars would colour it and the diffuse colour set below would not
    // show.
    mapper->ScalarVisibilityOff();
    vtkActor *actor = vtkActor::New();
    actor->SetMapper(mapper);
    // Adds a default just for a position that has no colour yet: on a first run the third actor
    // finds two colours for two actors and gets DefaultOverlayColour(2), green.
    if (static_cast<int>(overlayColours.size()) <= static_cast<int>(overlayActors.size()))
      overlayColours.push_back(DefaultOverlayColour(static_cast<int>(overlayActors.size())));
    actor->GetProperty()->SetDiffuseColor(overlayColours[overlayActors.size()].data());
    renderer->AddActor(actor);
    overlayActors.push_back(actor);
  }
  renderWindow->Render();
}

void VolumeRenderer::Clear() {
  ClearVolume();
  ClearOverlayActors();
  overlayColours.clear();
}

// Safe to repeat: pointers are tested before use and set to null afterwards. Stored overlay
// colours and actors are left alone.
void VolumeRenderer::ClearVolume() {
  vtkRenderer *renderer = renderWindow ? renderWindow->GetRenderer() : nullptr;
  for (vtkProp *prop : {static_cast<vtkProp *>(mipVolume), static_cast<vtkProp *>(lodProp)})
    if (prop) {
      // The renderer gives up its reference here, and Delete then drops the one kept since New.
      if (renderer)
        renderer->RemoveViewProp(prop);
      prop->Delete();
    }
  mipVolume = nullptr;
  lodProp = nullptr;
  lowResLOD = textureLOD = rayCastLOD = -1;
  interacting = 0;
  // The form was given this object, so it goes while the functions and planes still exist.
  delete opacityForm;
  opacityForm = nullptr;
  // Takes the pointer by reference, so the member itself becomes null.
  const auto release = [](auto *&object) {
    if (object)
      object->Delete();
    object = nullptr;
  };
  release(grayFunction);
  release(colourFunction);
  release(opacityFunction);
  release(clippingPlanes);
}

void VolumeRenderer::ClearOverlayActors() {
  vtkRenderer *renderer = renderWindow ? renderWindow->GetRenderer() : nullptr;
  for (vtkActor *a : overlayActors) {
    if (renderer)
      renderer->RemoveActor(a);
    a->Delete();
  }
  overlayActors.clear();
}

void VolumeRenderer::ShowOpacityFunction() {
  if (!opacityForm)
    return;
  opacityForm->show();
  opacityForm->raise();
}

// Maps a range to a grey ramp: window 400 and level 40 run from black at -160 to white at 240.
// Affects just the maximum intensity projection.
void VolumeRenderer::SetWindowLevel(double window, double level) {
  if (!mipVolume || !grayFunction)
    return;
  grayFunction->RemoveAllPoints();
  grayFunction->AddRGBPoint(level - window / 2, 0, 0, 0);
  grayFunction->AddRGBPoint(level + window / 2, 1.0, 1.0, 1.0);
}

// Reports the stored flag without testing the hardware; checkSupport refreshes it, and a value
// other than 1 counts as no support.
bool VolumeRenderer::hasSupport() { return ThreeDAttrib::TextureMappingSupported == 1; }

// Tries the GPU mapper on a tiny volume of eight voxels. The result lands in ThreeDAttrib and so
// is shared by all renderers.
void VolumeRenderer::checkSupport() {
  if (!renderWindow)
    return;
  auto data = vtkSmartPointer<vtkImageData>::New();
  data->SetDimensions(2, 2, 2);
  data->SetSpacing(1.0, 1.0, 1.0);
  data->AllocateScalars(VTK_UNSIGNED_SHORT, 1);
  auto *values = static_cast<uint16_t *>(data->GetScalarPointer());
  for (int i = 0; i < 8; ++i)
    values[i] = static_cast<uint16_t>(i);
  auto mapper = vtkSmartPointer<vtkGPUVolumeRayCastMapper>::New();
  mapper->SetInputData(data);
  auto property = vtkSmartPointer<vtkVolumeProperty>::New();
  auto volume = vtkSmartPointer<vtkVolume>::New();
  volume->SetMapper(mapper);
  volume->SetProperty(property);
  vtkRenderer *renderer = renderWindow->GetRenderer();
  renderer->AddVolume(volume);
  // Rendering first gives the window a working OpenGL context before the mapper is asked about it.
  renderWindow->Render();
  ThreeDAttrib::TextureMappingSupported =
      mapper->IsRenderSupported(renderWindow->GetRenderWindow(), property) ? 1 : 0;
  renderer->RemoveVolume(volume);
}

void VolumeRenderer::updateOverlay(int i) {
  if (!ValidActor(i) || !volumeHandler || i >= volumeHandler->getNumberOfOverlays())
    return;
  // Voxels edited in place leave VTK's timestamp as it was; Modified makes the surface filter run
  // again on the next render.
  if (vtkImageData *overlay = volumeHandler->getOverlayDataSet(i))
    overlay->Modified();
  renderWindow->Render();
}

vtkActor *VolumeRenderer::GetOverlayActor(int i) const {
  return ValidActor(i) ? overlayActors[static_cast<size_t>(i)] : nullptr;
}

void VolumeRenderer::SetOverlayVisibility(int i, bool visible) {
  if (ValidActor(i))
    overlayActors[static_cast<size_t>(i)]->SetVisibility(visible ? 1 : 0);
}

bool VolumeRenderer::GetOverlayVisibility(int i) const {
  return ValidActor(i) && overlayActors[static_cast<size_t>(i)]->GetVisibility() != 0;
}

void VolumeRenderer::SetOverlayColor(int i, const double rgb[3]) {
  if (!ValidActor(i) || i >= static_cast<int>(overlayColours.size()))
    return;
  // Stored as well as applied, so that renderOverlay can give the colour to the rebuilt actor.
  overlayColours[static_cast<size_t>(i)] = {rgb[0], rgb[1], rgb[2]};
  overlayActors[static_cast<size_t>(i)]->GetProperty()->SetDiffuseColor(rgb[0], rgb[1], rgb[2]);
}

// Leaves out untouched for an unknown index, so callers should fill it beforehand.
void VolumeRenderer::GetOverlayColor(int i, double out[3]) const {
  if (i < 0 || i >= static_cast<int>(overlayColours.size()))
    return;
  std::copy_n(overlayColours[static_cast<size_t>(i)].begin(), 3, out);
}

// Packs the colour with red in the lowest byte, or gives -1 for an unknown index. Cyan {0, 1, 1}
// becomes 256 * 255 + 65536 * 255 = 16776960; fractions are cut off, so 0.5 becomes 127.
int VolumeRenderer::GetOverlayColor(int i) const {
  if (i < 0 || i >= static_cast<int>(overlayColours.size()))
    return -1;
  const auto &c = overlayColours[static_cast<size_t>(i)];
  const auto channel = [](double v) { return std::clamp(static_cast<int>(v * 255), 0, 255); };
  return channel(c[0]) + 256 * channel(c[1]) + 65536 * channel(c[2]);
}

void VolumeRenderer::SetOverlayOpacity(int i, float opacity) {
  if (ValidActor(i))
    overlayActors[static_cast<size_t>(i)]->GetProperty()->SetOpacity(opacity);
}

// An answer of -1 means there is no such actor, as real opacities run from 0 to 1.
float VolumeRenderer::GetOverlayOpacity(int i) const {
  if (!ValidActor(i))
    return -1.0f;
  return static_cast<float>(overlayActors[static_cast<size_t>(i)]->GetProperty()->GetOpacity());
}

// Gives the far coordinate of the axis as renderVolume stored it, or 0 for an axis outside 0 to 2.
double VolumeRenderer::GetClippingPlanesRange(int axis) const {
  return axis >= 0 && axis <= 2 ? volumeExtent[axis] : 0.0;
}

void VolumeRenderer::SetActiveClippingPlanePos(const double pos[2]) {
  if (!clippingPlanes)
    return;
  const int axis = activeClippingPlane <= 2 ? 0 : (activeClippingPlane <= 5 ? 1 : 2);
  for (int side = 0; side < 2; ++side) {
    // Moves the pair of one axis and keeps the other two coordinates: on axis 1, positions 10 and
    // 90 put items 2 and 3 at y = 10 and y = 90.
    vtkPlane *plane = clippingPlanes->GetItem(2 * axis + side);
    double at[3];
    plane->GetOrigin(at);
    at[axis] = pos[side];
    plane->SetOrigin(at);
  }
}

void VolumeRenderer::GetClippingPlanePos(int axis, double out[2]) const {
  if (!clippingPlanes)
    return;
  // Values other than 0 and 1 mean the z axis. Before renderVolume there are no planes and out
  // stays as it was.
  const int a = axis == 0 ? 0 : (axis == 1 ? 1 : 2);
  for (int side = 0; side < 2; ++side)
    out[side] = clippingPlanes->GetItem(2 * a + side)->GetOrigin()[a];
}

void VolumeRenderer::BeginInteract() {
  if (!lodProp)
    return;
  lodProp->InvokeEvent(vtkCommand::StartInteractionEvent);
  if (!interacting) {
    interacting = 1;
    // A fixed choice of level needs automatic selection off, or VTK would pick one by render time
    // again.
    lodProp->AutomaticLODSelectionOff();
    lodProp->SetSelectedLODID(textureLOD);
  }
}

void VolumeRenderer::DoInteract() {
  if (lodProp)
    lodProp->InvokeEvent(vtkCommand::InteractionEvent);
}

void VolumeRenderer::EndInteract() {
  if (lodProp)
    lodProp->InvokeEvent(vtkCommand::EndInteractionEvent);
  // Clears the flag without turning automatic selection back on, so the full-resolution level
  // stays selected between interactions.
  interacting = 0;
}

// Queues the repaint instead of drawing at once, so a run of setter calls costs one render.
void VolumeRenderer::UpdateRenderWindow() {
  if (renderWindow)
    renderWindow->Invalidate();
}
