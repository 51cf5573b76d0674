/*
 * Lets the user trace an outline on one slice and, once it closes, writes BurntValue into the
 * voxels it encloses. Init builds the VTK tracer and hangs a callback on it; interaction events
 * redraw the visible path, and the end event goes to TraceEnded, which burns or drops the outline.
 * PlaneAxis and PlaneCentre give the drawing, thinning and burning steps the same plane. The VTK
 * objects are held by raw pointers, each with one reference that the clearing methods release.
 */
#include "plugins/volumetrix/ui/SliceRoi.h"

#include "plugins/volumetrix/core/ImageVolumeHandler.h"
#include "plugins/volumetrix/ui/PlaneActor.h"
#include "plugins/volumetrix/ui/SliceRenderer.h"
#include "plugins/volumetrix/ui/TvtkBorlandRenderWindow.h"

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkCommand.h>
#include <vtkDataArray.h>
#include <vtkImageData.h>
#include <vtkImagePlaneWidget.h>
#include <vtkImageTracerWidget.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkPolygon.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkSmartPointer.h>

#include <cmath>

// Forwards the tracer's events to the tool. It does not own roi, so Init sets the pointer before
// any observer is added and ClearTracer removes the observers again.
class SliceRoi::Callback : public vtkCommand {
public:
  static Callback *New() { return new Callback; }
  void Execute(vtkObject *, unsigned long event, void *) override {
    if (event == vtkCommand::StartInteractionEvent)
      roi->StartInteraction();
    else if (event == vtkCommand::InteractionEvent)
      roi->RenderTracingPath();
    else if (event == vtkCommand::EndInteractionEvent)
      roi->TraceEnded();
  }
  SliceRoi *roi = nullptr;
};

SliceRoi::SliceRoi(TvtkBorlandRenderWindow *window, SliceRenderer *renderer, ImageVolumeHandler *handler,
                   int axis, const int *map, int code)
    : renderWindow(window), currentAxis(axis), sliceRenderer(renderer), axisMap{map[0], map[1], map[2]},
      orientationCode(code), volumeHandler(handler) {}

// A path still on screen is taken out through the render window, so that window must outlive this
// object.
SliceRoi::~SliceRoi() { Clear(); }

// Looks the axis up in the map and falls back to 2 if either step leaves 0 to 2. With the map {0,
// 2, 1}, axis 1 gives 2; axis 5 skips the map and also gives 2.
int SliceRoi::PlaneAxis() const {
  const int a = currentAxis >= 0 && currentAxis < 3 ? axisMap[currentAxis] : currentAxis;
  return a >= 0 && a < 3 ? a : 2;
}

// World position of the slice along its normal. Without a plane widget it is index times voxel
// size: slice 12 at 2.5 gives 30.
double SliceRoi::PlaneCentre() const {
  const int a = PlaneAxis();
  if (vtkImagePlaneWidget *plane = sliceRenderer->getSliceWidget())
    return plane->GetCenter()[a];
  return sliceRenderer->getSliceIndex() * volumeHandler->getVoxelSize(a);
}

void SliceRoi::Init() {
  if (tracer)
    return;
  tracer = vtkImageTracerWidget::New();
  tracer->SetViewProp(TexturePlaneActorOf(sliceRenderer->getSliceWidget()));
  if (volumeHandler->getImageData())
    tracer->SetInputData(volumeHandler->getImageData());
  tracer->SetInteractor(renderWindow->GetInteractor());
  tracer->SnapToImageOn();
  tracer->AutoCloseOn();
  // Auto-close joins the ends of the path when they come within this radius, and TraceEnded
  // depends on that closed state.
  tracer->SetCaptureRadius(1.5);
  tracer->GetLineProperty()->SetColor(1, 0, 0);
  // The widget's own drawing stays hidden: RenderTracingPath draws the path.
  tracer->GetLineProperty()->SetOpacity(0);
  tracer->GetHandleProperty()->SetOpacity(0);
  tracer->PlaceWidget();
  auto callback = vtkSmartPointer<Callback>::New();
  callback->roi = this;
  startTag = static_cast<long>(tracer->AddObserver(vtkCommand::StartInteractionEvent, callback));
  stepTag = static_cast<long>(tracer->AddObserver(vtkCommand::InteractionEvent, callback));
  endTag = static_cast<long>(tracer->AddObserver(vtkCommand::EndInteractionEvent, callback));
}

// Init does nothing while a tracer exists, so this may be called repeatedly; after ClearTracer it
// builds a new one.
void SliceRoi::Enable() {
  Init();
  tracer->EnabledOn();
}

void SliceRoi::Disable() {
  if (tracer)
    tracer->EnabledOff();
}

void SliceRoi::ClearTracer() {
  if (!tracer)
    return;
  // A tag of -1 means no observer is registered, which is why the tags are signed.
  for (long *tag : {&startTag, &stepTag, &endTag}) {
    if (*tag >= 0)
      tracer->RemoveObserver(static_cast<unsigned long>(*tag));
    *tag = -1;
  }
  tracer->EnabledOff();
  tracer->Delete();
  tracer = nullptr;
}

void SliceRoi::ClearAddedRoiPaths() {
  for (vtkPolyData *p : addedPaths)
    p->Delete();
  addedPaths.clear();
  addedSlices.clear();
  addedAxes.clear();
}

void SliceRoi::ClearCurrentRoiPath() {
  if (currentPath)
    currentPath->Delete();
  currentPath = nullptr;
}

// The renderer holds its own reference, so Delete alone would leave the old line on screen.
void SliceRoi::RemovePathActor() {
  if (!pathActor)
    return;
  renderWindow->GetRenderer()->RemoveActor(pathActor);
  pathActor->Delete();
  pathActor = nullptr;
}

void SliceRoi::ClearTracingPath() { RemovePathActor(); }

void SliceRoi::Clear() {
  ClearTracer();
  RemovePathActor();
  ClearCurrentRoiPath();
  ClearAddedRoiPaths();
}

void SliceRoi::ClearVois() {
  ClearAddedRoiPaths();
  ClearCurrentRoiPath();
  RemovePathActor();
  VoiContainer::ClearVois();
}

// Affects the present actor only; the next RenderTracingPath makes a new one, which starts out
// visible.
void SliceRoi::SetVisibility(bool visible) {
  if (pathActor)
    pathActor->SetVisibility(visible);
}

// Runs inside the tracer's own event, so an open trace switches the tracer off but keeps the
// object alive. Enable is then needed before the next trace.
void SliceRoi::TraceEnded() {
  ClearCurrentVoiVoxels();
  if (tracer && tracer->IsClosed()) {
    RenderTracingPath();
    GetPixels();
  } else {
    TriggerSelect();
    Disable();
    ClearCurrentRoiPath();
    RemovePathActor();
  }
}

void SliceRoi::RenderTracingPath() {
  RemovePathActor();
  if (!tracer)
    return;
  auto path = vtkSmartPointer<vtkPolyData>::New();
  tracer->GetPath(path);
  const int a = PlaneAxis();
  const double centre = PlaneCentre();
  if (vtkPoints *points = path->GetPoints())
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
      double p[3];
      points->GetPoint(i, p);
      // Every point is put on the slice plane, whatever depth the tracer gave it.
      p[a] = centre;
      points->SetPoint(i, p);
    }
  auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
  mapper->SetInputData(path);
  mapper->ScalarVisibilityOff();
  pathActor = vtkActor::New();
  pathActor->SetMapper(mapper);
  pathActor->GetProperty()->SetColor(1, 0, 0);
  // A quarter voxel toward the camera, so the slice does not hide the line.
  const double quarter = volumeHandler->getVoxelSize(a) * 0.25;
  const double *camera = renderWindow->GetRenderer()->GetActiveCamera()->GetPosition();
  double shift[3] = {0, 0, 0};
  // With a voxel size of 2, a camera at 100 and the slice at 30, the line moves by +0.5. Only the
  // actor is shifted; the path's points stay in the plane.
  shift[a] = camera[a] - centre > 0 ? quarter : -quarter;
  pathActor->SetPosition(shift);
  renderWindow->GetRenderer()->AddActor(pathActor);
}

// Drops points that lie within 0.1 of the last kept one in both in-plane directions. For u values
// 0, 0.05 and 0.12 at equal v, the second goes and the third stays, because it is compared with 0
// and not with 0.05.
vtkPolygon *SliceRoi::GetTracePolygon() const {
  const vtkIdType n = currentPath ? currentPath->GetNumberOfPoints() : 0;
  if (n == 0)
    return nullptr;
  const int a = PlaneAxis(), u = (a + 1) % 3, v = (a + 2) % 3;
  const double centre = PlaneCentre();
  vtkPolygon *polygon = vtkPolygon::New();
  vtkPoints *points = polygon->GetPoints();
  // GetPixels reads these coordinates through a raw double pointer, so the type must stay double.
  points->SetDataTypeToDouble();
  double last[3] = {0, 0, 0};
  // The last point closes the outline and is left out.
  for (vtkIdType i = 0; i + 1 < n; ++i) {
    double p[3];
    currentPath->GetPoint(i, p);
    if (points->GetNumberOfPoints() == 0 || std::fabs(p[u] - last[u]) >= 0.1 ||
        std::fabs(p[v] - last[v]) >= 0.1) {
      p[a] = centre;
      points->InsertNextPoint(p);
      std::copy(p, p + 3, last);
    }
  }
  polygon->GetPointIds()->SetNumberOfIds(points->GetNumberOfPoints());
  for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i)
    polygon->GetPointIds()->SetId(i, i);
  return polygon;
}

// The path is stored before the checks, so IsDefined is true even when the outline has too few
// points to burn.
void SliceRoi::GetPixels() {
  if (!tracer)
    return;
  ClearCurrentRoiPath();
  currentPath = vtkPolyData::New();
  tracer->GetPath(currentPath);
  currentSlice = sliceRenderer->getSliceIndex();
  vtkSmartPointer<vtkPolygon> polygon;
  polygon.TakeReference(GetTracePolygon());
  vtkImageData *image = volumeHandler->getImageData();
  vtkDataArray *scalars = image ? image->GetPointData()->GetScalars() : nullptr;
  if (!polygon || polygon->GetPoints()->GetNumberOfPoints() < 3 || !scalars)
    return;
  const int a = PlaneAxis(), u = (a + 1) % 3, v = (a + 2) % 3;
  double normal[3] = {0, 0, 0};
  normal[a] = 1;
  double bounds[6];
  polygon->GetPoints()->GetBounds(bounds);
  double size[3];
  int dims[3];
  for (int k = 0; k < 3; ++k) {
    size[k] = volumeHandler->getVoxelSize(k);
    dims[k] = volumeHandler->getDimension(k);
  }
  const int count = static_cast<int>(polygon->GetPoints()->GetNumberOfPoints());
  auto *pts = static_cast<double *>(polygon->GetPoints()->GetData()->GetVoidPointer(0));
  double p[3];
  p[a] = PlaneCentre();
  // The scan starts at the outline's lower bound and steps one voxel at a time: bounds 10.3 to 14
  // at size 2 test 10.3 and 12.3, voxels 5 and 6. Voxel sizes must be positive or the loops would
  // not end.
  for (int i = 0; (p[u] = bounds[2 * u] + i * size[u]) <= bounds[2 * u + 1]; ++i)
    for (int j = 0; (p[v] = bounds[2 * v] + j * size[v]) <= bounds[2 * v + 1]; ++j) {
      if (vtkPolygon::PointInPolygon(p, count, pts, bounds, normal) != 1)
        continue;
      int index[3];
      bool inside = true;
      for (int k = 0; k < 3; ++k) {
        index[k] = static_cast<int>(p[k] / size[k]);
        // A path outside the volume must not write outside its voxels.
        inside = inside && index[k] >= 0 && index[k] < dims[k];
      }
      if (inside)
        scalars->SetTuple1((static_cast<vtkIdType>(index[2]) * dims[1] + index[1]) * dims[0] + index[0],
                           BurntValue);
    }
  // The old voxel values are overwritten and not kept here. Marking both objects as changed makes
  // the VTK pipelines that use the image run again.
  scalars->Modified();
  image->Modified();
}
