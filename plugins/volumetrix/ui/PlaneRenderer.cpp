/*
 * Builds three orthogonal image plane widgets through the handler's volume and, on request, three
 * more through its colour volume, then steers them by axis number. When both sets are wanted
 * renderPlanes comes first, because renderExtDomainPlanes copies the slice indices of the grey
 * planes. The planes of a set share one lookup table, so a single window-level change reaches all
 * three. The widgets and the window-level table are held by the reference from New until a clear
 * method or the destructor drops it.
 */
#include "plugins/volumetrix/ui/PlaneRenderer.h"

#include "pixstore/WinDomainInterface.h"
#include "plugins/volumetrix/core/ImageVolumeHandler.h"
#include "plugins/volumetrix/ui/TvtkBorlandRenderWindow.h"

#include <vtkImageData.h>
#include <vtkImagePlaneWidget.h>
#include <vtkLookupTable.h>
#include <vtkProperty.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkWindowLevelLookupTable.h>

#include <algorithm>

namespace {
// Smallest window width, so that a volume of one single value still gets a table range wider than
// zero. With every voxel 7 the level is 7 and the range runs from 6.999995 to 7.000005.
constexpr double kMinWindow = 0.00001;
bool ValidAxis(int axis) { return axis >= 0 && axis <= 2; }
} // namespace

PlaneRenderer::PlaneRenderer(TvtkBorlandRenderWindow *renderWindow, ImageVolumeHandler *volumeHandler)
    : renderWindow(renderWindow), volumeHandler(volumeHandler) {}

PlaneRenderer::~PlaneRenderer() { Clear(); }

void PlaneRenderer::FrameColour(int orientation, int axis, double rgb[3]) {
  // Rows: sagittal, axial, coronal, anything else; columns x, y, z.
  // 0 red, 1 green, 2 blue.
  static const int table[4][3] = {{0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}};
  // A code outside 0 to 2, such as the -1 used when there is no domain, takes the last row.
  // Orientation 1 with axis 2 reads table[1][2] = 2 and gives blue; orientation -1 with axis 2
  // gives green.
  const int row = orientation >= 0 && orientation <= 2 ? orientation : 3;
  const int c = table[row][ValidAxis(axis) ? axis : 0];
  rgb[0] = c == 0 ? 1 : 0;
  rgb[1] = c == 1 ? 1 : 0;
  rgb[2] = c == 2 ? 1 : 0;
}

// The caller owns the returned widget, which is still switched off: input, orientation and lookup
// table are set before On.
vtkImagePlaneWidget *PlaneRenderer::NewPlane() const {
  vtkImagePlaneWidget *p = vtkImagePlaneWidget::New();
  p->SetInteractor(renderWindow->GetInteractor());
  // The main renderer, never a corner one such as the orientation box's.
  p->SetDefaultRenderer(renderWindow->GetRenderer());
  // The orientation follows the input (the widget refuses it before).
  p->UserControlledLookupTableOn();
  return p;
}

// All three entries of set must exist, since none is tested for null.
void PlaneRenderer::ApplyFrameColours(vtkImagePlaneWidget *const set[3]) const {
  WinDomainInterface *domain = volumeHandler ? volumeHandler->getDomain() : nullptr;
  const int orientation = domain ? domain->getImageGeometryImOrient() : -1;
  for (int axis = 0; axis < 3; ++axis) {
    double rgb[3];
    FrameColour(orientation, axis, rgb);
    set[axis]->GetPlaneProperty()->SetColor(rgb);
  }
}

void PlaneRenderer::renderPlanes() {
  vtkImageData *volume = volumeHandler ? volumeHandler->getImageData() : nullptr;
  // Returning ahead of ClearPlanes leaves earlier planes standing when there is no volume to
  // replace them with.
  if (!volume || !renderWindow)
    return;
  ClearPlanes();
  double range[2];
  volume->GetScalarRange(range);
  static const double initialFrames[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (int axis = 0; axis < 3; ++axis) {
    vtkImagePlaneWidget *p = NewPlane();
    if (interpolation) {
      p->SetResliceInterpolateToCubic();
    } else {
      // Unsmoothed means voxel values as they are: the widget's default
      // linear reslicing would blend neighbours before the texture.
      p->SetResliceInterpolateToNearestNeighbour();
      p->TextureInterpolateOff();
    }
    p->SetInputData(volume);
    p->SetPlaneOrientation(axis);
    p->GetPlaneProperty()->SetColor(const_cast<double *>(initialFrames[axis]));
    planes[axis] = p;
  }
  // An RGB volume that brings its own table gets no window-level table, so getWindowLevel and
  // setWindowLevel do nothing for it.
  if (volumeHandler->isRGBVolume() && volumeHandler->GetRGBLookupTable()) {
    planes[0]->SetLookupTable(volumeHandler->GetRGBLookupTable());
  } else {
    windowLevelTable = vtkWindowLevelLookupTable::New();
    // Values from 0 to 4000 give level 2000, window 4000 and a table range of 0 to 4000.
    const double level = range[0] + (range[1] - range[0]) / 2;
    const double window = std::max(range[1] - range[0], kMinWindow);
    windowLevelTable->SetLevel(level);
    windowLevelTable->SetWindow(window);
    windowLevelTable->SetTableRange(level - window / 2, level + window / 2);
    windowLevelTable->Build();
    planes[0]->SetLookupTable(windowLevelTable);
  }
  planes[1]->SetLookupTable(planes[0]->GetLookupTable());
  planes[2]->SetLookupTable(planes[0]->GetLookupTable());
  ApplyFrameColours(planes);
  for (vtkImagePlaneWidget *p : planes) {
    p->On();
    // Positions come from the viewer's controls, never from dragging.
    p->InteractionOff();
  }
}

void PlaneRenderer::renderExtDomainPlanes() {
  vtkImageData *colours = volumeHandler ? volumeHandler->getColourData() : nullptr;
  if (!colours || !renderWindow)
    return;
  ClearExtDomainPlanes();
  for (int axis = 0; axis < 3; ++axis) {
    vtkImagePlaneWidget *p = NewPlane();
    if (interpolation)
      p->SetResliceInterpolateToNearestNeighbour();
    else
      p->TextureInterpolateOff();
    p->SetInputData(colours);
    p->SetPlaneOrientation(axis);
    extPlanes[axis] = p;
  }
  extPlanes[0]->SetLookupTable(volumeHandler->GetRGBLookupTable());
  extPlanes[1]->SetLookupTable(extPlanes[0]->GetLookupTable());
  extPlanes[2]->SetLookupTable(extPlanes[0]->GetLookupTable());
  ApplyFrameColours(extPlanes);
  for (int axis = 0; axis < 3; ++axis) {
    extPlanes[axis]->GetTexturePlaneProperty()->SetOpacity(0.5);
    // The overlay starts on the slice its grey plane shows; without that plane -1 is passed.
    extPlanes[axis]->SetSliceIndex(planes[axis] ? planes[axis]->GetSliceIndex() : -1);
  }
  for (vtkImagePlaneWidget *p : extPlanes) {
    p->On();
    p->InteractionOff();
  }
}

void PlaneRenderer::DeleteSet(vtkImagePlaneWidget *set[3]) {
  for (int axis = 2; axis >= 0; --axis)
    if (set[axis]) {
      // Switching off takes the widget out of the scene before its reference is dropped. The null
      // then makes later clears and setters skip the slot.
      set[axis]->Off();
      set[axis]->Delete();
      set[axis] = nullptr;
    }
}

void PlaneRenderer::Clear() {
  ClearPlanes();
  ClearExtDomainPlanes();
}

void PlaneRenderer::ClearPlanes() {
  DeleteSet(planes);
  if (windowLevelTable) {
    // Drops the reference from New; a null table means that no window-level control is available.
    windowLevelTable->Delete();
    windowLevelTable = nullptr;
  }
}

void PlaneRenderer::ClearExtDomainPlanes() { DeleteSet(extPlanes); }

// Both sets move together, so the overlay stays on the slice beneath it.
void PlaneRenderer::setSliceIndex(int axis, int index) {
  if (!ValidAxis(axis))
    return;
  if (planes[axis])
    planes[axis]->SetSliceIndex(index);
  if (extPlanes[axis])
    extPlanes[axis]->SetSliceIndex(index);
}

// Asks the grey plane alone: an axis with just a colour plane still gives -1.
int PlaneRenderer::getSliceIndex(int axis) const {
  if (!ValidAxis(axis) || !planes[axis])
    return -1;
  return planes[axis]->GetSliceIndex();
}

void PlaneRenderer::setPlaneVisibility(int axis, bool visible) {
  if (!ValidAxis(axis))
    return;
  // Hiding disables the widgets without deleting them, so they are still there to be shown again.
  for (vtkImagePlaneWidget *p : {planes[axis], extPlanes[axis]})
    if (p)
      p->SetEnabled(visible ? 1 : 0);
}

vtkImagePlaneWidget *PlaneRenderer::getImagePlane(int axis) const {
  if (!ValidAxis(axis))
    return nullptr;
  return extPlanes[axis] ? extPlanes[axis] : planes[axis];
}

void PlaneRenderer::setOpacity(float opacity) {
  for (vtkImagePlaneWidget *p : planes)
    if (p)
      p->GetTexturePlaneProperty()->SetOpacity(opacity);
}

void PlaneRenderer::setExtDomainOpacity(float opacity) {
  for (vtkImagePlaneWidget *p : extPlanes)
    if (p)
      p->GetTexturePlaneProperty()->SetOpacity(opacity);
}

// Without a table both arguments keep the values the caller gave them.
void PlaneRenderer::getWindowLevel(double &window, double &level) const {
  if (!windowLevelTable)
    return;
  window = windowLevelTable->GetWindow();
  level = windowLevelTable->GetLevel();
}

void PlaneRenderer::setWindowLevel(double window, double level) {
  if (!windowLevelTable)
    return;
  window = std::max(window, kMinWindow);
  windowLevelTable->SetWindow(window);
  windowLevelTable->SetLevel(level);
  // Window 400 at level 40 covers -160 to 240. This is the same rule renderPlanes uses for the
  // first range.
  windowLevelTable->SetTableRange(level - window / 2, level + window / 2);
  windowLevelTable->Build();
}
