/*
 * Keeps a plane widget in one slice viewer in step with the domain's target box, in both
 * directions. From box to widget, setRoiHandles places the rectangle's corners, on a slice change
 * or when the domain notifies its observers. From widget to box, the VTK callback hears the end of
 * a drag and endInteraction writes the ranges back. Widget work does nothing until Init has built
 * the widget, which Enable does on first use.
 */
#include "plugins/volumetrix/ui/TargetVOI.h"

#include "plugins/volumetrix/core/ImageVolumeHandler.h"
#include "plugins/volumetrix/ui/SliceRenderer.h"
#include "plugins/volumetrix/ui/SliceRoiTools.h"
#include "plugins/volumetrix/ui/TvtkBorlandRenderWindow.h"
#include "plugins/volumetrix/ui/vtkMyPlaneWidget.h"
#include "stagechain/TMCDomainInterface.h"

#include <vtkCommand.h>
#include <vtkImageData.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>

#include <algorithm>

namespace {

class vtkVoiCallback : public vtkCommand {
public:
  static vtkVoiCallback *New() { return new vtkVoiCallback; }
  void Execute(vtkObject *, unsigned long event, void *) override {
    if (!voi || !voi->getWidget())
      return;
    // The outline is refreshed on every observed event; a plain move does nothing more, so the box
    // changes only when the drag ends.
    voi->getWidget()->GetPolyData(outline);
    if (event == vtkCommand::EndInteractionEvent)
      voi->endInteraction();
    else if (event == vtkCommand::StartInteractionEvent)
      voi->startInteraction();
  }
  TargetVOI *voi = nullptr;
  vtkPolyData *outline = nullptr;
};

} // namespace

// Viewers 1 to 3 map to axes 0 to 2, and viewer 4 shares axis 2 with viewer 3. The domain must
// outlive this object, because the destructor detaches from it.
TargetVOI::TargetVOI(TvtkBorlandRenderWindow *rw, SliceRenderer *renderer, ImageVolumeHandler *h,
                     int viewerType, int seriesOrientation, TMCDomainInterface *m)
    : renderWindow(rw), axis(viewerType == 4 ? 2 : viewerType - 1), viewer(viewerType),
      sliceRenderer(renderer), handler(h), mc(m) {
  if (mc) {
    mc->getPlaneOrients(orientations);
    mc->attach(this);
  }
  // Written after getPlaneOrients, so slot 3 holds the series orientation that normalAxis reads.
  orientations[3] = seriesOrientation;
  if (handler) {
    nx = handler->getDimension(0);
    ny = handler->getDimension(1);
    nz = handler->getDimension(2);
    vx = handler->getVoxelSize(0);
    vy = handler->getVoxelSize(1);
    vz = handler->getVoxelSize(2);
  }
}

TargetVOI::~TargetVOI() {
  if (mc)
    mc->detach(this);
  if (widget) {
    // Switched off while the interactor is still set, since a VTK widget needs it to disable
    // itself.
    widget->Off();
    widget->SetInteractor(nullptr);
    widget->Delete();
  }
  if (callback)
    callback->Delete();
}

int TargetVOI::normalAxis() const { return SliceRoiTool::NormalFor(orientations[3], orientations[axis]); }

int TargetVOI::sliceIndex() const { return sliceRenderer ? sliceRenderer->getSliceIndex() : 0; }

void TargetVOI::Init() {
  // Without image data the widget stays null, so a later Enable tries again.
  if (widget || !renderWindow || !handler || !handler->getImageData())
    return;
  widget = vtkMyPlaneWidget::New();
  vtkRenderer *ren = renderWindow->GetRenderer();
  widget->SetCurrentRenderer(ren);
  widget->SetDefaultRenderer(ren);
  widget->SetInteractor(renderWindow->GetInteractor());
  widget->SetInputData(handler->getImageData());
  widget->SetRepresentation(1);
  widget->SetResolution(1);
  widget->SetPlaceFactor(1.0);
  widget->SetHandleSize(widget->GetHandleSize() * 0.5);
  widget->GetPlaneProperty()->SetColor(1, 1, 0);
  widget->GetSelectedPlaneProperty()->SetColor(1, 0, 0);
  outline = vtkSmartPointer<vtkPolyData>::New();
  auto *cb = vtkVoiCallback::New();
  cb->voi = this;
  cb->outline = outline;
  callback = cb;
  for (unsigned long e :
       {vtkCommand::EndInteractionEvent, vtkCommand::StartInteractionEvent, vtkCommand::InteractionEvent})
    widget->AddObserver(e, callback);
  setRoiHandles();
}

void TargetVOI::Enable() {
  if (!widget)
    Init();
  if (widget)
    widget->SetEnabled(1);
}

void TargetVOI::Disable() {
  if (widget)
    widget->SetEnabled(0);
}

void TargetVOI::setRoiHandles() {
  if (!widget || !mc)
    return;
  const double *box = mc->getTargetVOI();
  const double size[3] = {vx, vy, vz};
  const int n = normalAxis();
  // The two in-plane axes in ascending order. With n = 1, slice 20 and 1.5 mm voxels, p is 30; a
  // box of x 10..60 and z 5..45 gives origin (10,30,5), p1 (60,30,5) and p2 (10,30,45).
  const int a0 = n == 0 ? 1 : 0, a1 = n == 2 ? 1 : 2;
  const double p = sliceIndex() * size[n];
  double origin[3], p1[3], p2[3];
  origin[n] = p1[n] = p2[n] = p;
  origin[a0] = p2[a0] = box[2 * a0];
  p1[a0] = box[2 * a0 + 1];
  origin[a1] = p1[a1] = box[2 * a1];
  p2[a1] = box[2 * a1 + 1];
  widget->SetOrigin(origin);
  widget->SetPoint1(p1);
  widget->SetPoint2(p2);
  widget->UpdatePlacement();
  widget->GetPolyData(outline);
  ++placements;
  if (renderWindow)
    renderWindow->Render();
}

void TargetVOI::UpdateSlice() {
  if (!widget || !mc)
    return;
  const double size[3] = {vx, vy, vz};
  const double p = sliceIndex() * size[axis];
  const double *box = mc->getTargetVOI();
  // Both ends count as inside: with 2 mm voxels and a range of 10..30, slices 5 to 15 show the
  // rectangle and slice 16 hides it. The render in setRoiHandles then shows the new state.
  widget->SetEnabled(p >= box[2 * axis] && p <= box[2 * axis + 1] ? 1 : 0);
  setRoiHandles();
}

void TargetVOI::startInteraction() {
  if (!mc)
    return;
  mc->setActiveRendPlane(axis, true);
  // Marks this viewer as the active one, which updateTargetVoi checks to skip it.
  mc->setActiveDispWin(viewer, true);
}

void TargetVOI::endInteraction() {
  if (viewer == 4 || !widget || !mc)
    return;
  widget->GetPolyData(outline);
  double b[6];
  // Bounds come as ordered minimum and maximum pairs, so a corner dragged past its opposite still
  // gives a valid range.
  outline->GetBounds(b);
  double box[6];
  std::copy(mc->getTargetVOI(), mc->getTargetVOI() + 6, box);
  // The two ranges in the viewer's plane change; the third stays.
  for (int a = 0; a < 3; ++a)
    if (a != axis) {
      box[2 * a] = b[2 * a];
      box[2 * a + 1] = b[2 * a + 1];
    }
  mc->setTargetVOI(box, true);
  mc->setIsModifiedMaskVoi(true);
  if (renderWindow)
    renderWindow->Render();
}

void TargetVOI::updateTargetVoi() {
  // The active viewer's widget already has the dragged shape, so only the others are placed again.
  if (!mc || viewer == 4 || viewer == mc->getActiveDispWin())
    return;
  setRoiHandles();
}

void TargetVOI::resetRoiHandles() {
  if (!widget || !mc)
    return;
  const double size[3] = {vx, vy, vz};
  const int n = normalAxis();
  double origin[3], p1[3], p2[3];
  // Unlike setRoiHandles, this starts from the widget's own corners, slides them along the normal
  // to the current slice and passes the resulting bounds to the domain.
  widget->GetOrigin(origin);
  widget->GetPoint1(p1);
  widget->GetPoint2(p2);
  origin[n] = p1[n] = p2[n] = sliceIndex() * size[n];
  widget->SetOrigin(origin);
  widget->SetPoint1(p1);
  widget->SetPoint2(p2);
  widget->UpdatePlacement();
  widget->GetPolyData(outline);
  double b[6];
  outline->GetBounds(b);
  mc->setTargetVOI(b, false);
}

void TargetVOI::obsUpdate(Observable *source, unsigned long long aspects) {
  if (source != mc || !Domain::containsAspect(aspects, 33))
    return;
  updateTargetVoi();
}
