/*
 * Turns a stroke drawn on one of the three planes into an outline region and keeps the finished
 * regions. The tracers' start event sets activeTracer, their interaction events redraw the red
 * path, and the end event either stores a closed trace as currentPath and announces it or throws
 * an open one away. AddCurrentVoi then moves currentPath into the added lists, which are indexed
 * like the container's regions. Load feeds stored points through the same thinning step as a fresh
 * trace. The planes must be rendered before the tracers are built, because each tracer is tied to
 * its plane's actor.
 */
#include "plugins/volumetrix/ui/PlaneRoi.h"

#include "plugins/volumetrix/core/ImageVolumeHandler.h"
#include "plugins/volumetrix/fibres/VoiStream.h"
#include "plugins/volumetrix/ui/PlaneRenderer.h"
#include "plugins/volumetrix/ui/TvtkBorlandRenderWindow.h"

#include <vtkActor.h>
#include <vtkActorCollection.h>
#include <vtkCamera.h>
#include <vtkCellArray.h>
#include <vtkCommand.h>
#include <vtkImageData.h>
#include <vtkImagePlaneWidget.h>
#include <vtkImageTracerWidget.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>

#include <cmath>

namespace {

// The actor that shows plane `axis`'s texture (the tracer draws on it).
vtkActor *TextureActorOf(vtkRenderer *renderer, vtkImagePlaneWidget *plane) {
  if (!plane)
    return nullptr;
  // A plane widget has its actors in the renderer only while it is switched on, so a hidden or
  // unbuilt plane yields null here.
  vtkActorCollection *actors = renderer->GetActors();
  actors->InitTraversal();
  while (vtkActor *a = actors->GetNextActor())
    if (a->GetTexture() && a->GetTexture() == plane->GetTexture())
      return a;
  return nullptr;
}

} // namespace

// Records which tracer a stroke began on. Like the other two callbacks it holds a plain pointer to
// the region tool, so it must be removed from the tracer before the tool goes.
class PlaneRoi::StartCallback : public vtkCommand {
public:
  static StartCallback *New() { return new StartCallback; }
  void Execute(vtkObject *caller, unsigned long, void *) override {
    roi->SetDrawingTracer(vtkImageTracerWidget::SafeDownCast(caller));
  }
  PlaneRoi *roi = nullptr;
};

// Relies on StartCallback having set the active tracer; without one RenderTracingPath just removes
// the old line.
class PlaneRoi::DrawingCallback : public vtkCommand {
public:
  static DrawingCallback *New() { return new DrawingCallback; }
  void Execute(vtkObject *, unsigned long, void *) override { roi->RenderTracingPath(); }
  PlaneRoi *roi = nullptr;
};

class PlaneRoi::DrawnCallback : public vtkCommand {
public:
  static DrawnCallback *New() { return new DrawnCallback; }
  void Execute(vtkObject *caller, unsigned long, void *) override {
    roi->TraceEnded(vtkImageTracerWidget::SafeDownCast(caller));
  }
  PlaneRoi *roi = nullptr;
};

PlaneRoi::PlaneRoi(TvtkBorlandRenderWindow *window, PlaneRenderer *planes, ImageVolumeHandler *handler)
    : renderWindow(window), planeRenderer(planes), volumeHandler(handler) {}

PlaneRoi::~PlaneRoi() { Clear(); }

// Builds the tracers once and returns at once when they exist. They stay bound to the actors and
// image found at that time, so rebuilt planes need VolumeChanged, not another Init.
void PlaneRoi::Init() {
  if (tracers)
    return;
  tracers = new vtkImageTracerWidget *[3];
  for (int i = 0; i < 3; ++i) {
    vtkImageTracerWidget *t = vtkImageTracerWidget::New();
    tracers[i] = t;
    t->SetCaptureRadius(10.0);
    t->GetLineProperty()->SetColor(1, 0, 0);
    // The widget's own drawing stays hidden: RenderTracingPath draws the path.
    t->GetLineProperty()->SetOpacity(0);
    t->GetHandleProperty()->SetOpacity(0);
    if (vtkActor *a = TextureActorOf(renderWindow->GetRenderer(), planeRenderer->getImagePlane(i)))
      t->SetViewProp(a);
    if (volumeHandler->getImageData())
      t->SetInputData(volumeHandler->getImageData());
    t->SetInteractor(renderWindow->GetInteractor());
    t->SnapToImageOff();
    // The tracer joins the end of a stroke to its start when the two lie within the capture
    // radius. TraceEnded accepts closed paths only.
    t->AutoCloseOn();
    auto start = vtkSmartPointer<StartCallback>::New();
    start->roi = this;
    // The tracer keeps its own reference to the command, so the local smart pointer may go out of
    // scope; the tag is what ClearTracers needs to remove it.
    startTags[i] = t->AddObserver(vtkCommand::StartInteractionEvent, start);
    auto drawing = vtkSmartPointer<DrawingCallback>::New();
    drawing->roi = this;
    drawingTags[i] = t->AddObserver(vtkCommand::InteractionEvent, drawing);
    auto drawn = vtkSmartPointer<DrawnCallback>::New();
    drawn->roi = this;
    endTags[i] = t->AddObserver(vtkCommand::EndInteractionEvent, drawn);
  }
}

void PlaneRoi::Enable() {
  Init();
  for (int i = 0; i < 3; ++i)
    // A tracer without a plane to draw on cannot be enabled.
    if (planeRenderer->getImagePlane(i))
      tracers[i]->EnabledOn();
}

void PlaneRoi::Disable() {
  if (!tracers)
    return;
  for (int i = 0; i < 3; ++i)
    tracers[i]->EnabledOff();
}

// Call it after the planes are rebuilt, as Init looks up their actors. The new tracers are
// disabled until Enable, and paths already drawn or added are kept.
void PlaneRoi::VolumeChanged(bool) {
  ClearTracers();
  Init();
}

void PlaneRoi::ClearTracers() {
  if (!tracers)
    return;
  for (int i = 0; i < 3; ++i) {
    // Observers go first, so that a tracer still referenced elsewhere cannot call back into this
    // object.
    tracers[i]->RemoveObserver(startTags[i]);
    tracers[i]->RemoveObserver(drawingTags[i]);
    tracers[i]->RemoveObserver(endTags[i]);
    startTags[i] = drawingTags[i] = endTags[i] = 0;
    tracers[i]->EnabledOff();
    tracers[i]->Delete();
  }
  delete[] tracers;
  tracers = nullptr;
}

// The three lists run in parallel, one entry per added region, and must be emptied together.
void PlaneRoi::ClearAddedRoiPaths() {
  for (vtkPolyData *p : addedPaths)
    p->Delete();
  addedPaths.clear();
  addedSlices.clear();
  addedAxes.clear();
}

void PlaneRoi::ClearCurrentRoiPath() {
  if (currentPath)
    currentPath->Delete();
  currentPath = nullptr;
}

void PlaneRoi::RemovePathActor() {
  if (!pathActor)
    return;
  // The renderer holds a reference of its own, so without this the line would stay in the scene
  // after Delete.
  renderWindow->GetRenderer()->RemoveActor(pathActor);
  pathActor->Delete();
  pathActor = nullptr;
}

void PlaneRoi::ClearTracingPath() { RemovePathActor(); }

// Releases everything VTK-related, tracers included, but does not touch the container's regions;
// ClearVois does that and keeps the tracers.
void PlaneRoi::Clear() {
  ClearTracers();
  RemovePathActor();
  ClearCurrentRoiPath();
  ClearAddedRoiPaths();
}

void PlaneRoi::ClearVois() {
  ClearAddedRoiPaths();
  ClearCurrentRoiPath();
  RemovePathActor();
  VoiContainer::ClearVois();
}

// A null or unknown tracer leaves activeTracer at -1, which makes drawing and storing do nothing.
void PlaneRoi::SetDrawingTracer(vtkImageTracerWidget *tracer) {
  activeTracer = -1;
  for (int i = 0; tracer && tracers && i < 3; ++i)
    if (tracers[i] == tracer)
      activeTracer = i;
}

void PlaneRoi::TraceEnded(vtkImageTracerWidget *tracer) {
  // Voxels of the previous outline must not end up in the new region, whether this trace closes or
  // not.
  ClearCurrentVoiVoxels();
  if (tracer && tracer->IsClosed()) {
    GetPixels();
    RenderTracingPath();
  } else {
    TriggerSelect();
    Disable();
    ClearCurrentRoiPath();
    RemovePathActor();
  }
  // Reset last, because GetPixels and RenderTracingPath both read it.
  activeTracer = -1;
}

// The caller owns the actor. Scalars are switched off so that the red of the property is what
// shows.
vtkActor *PlaneRoi::NewPathActor(vtkPolyData *path) const {
  auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
  mapper->SetInputData(path);
  mapper->ScalarVisibilityOff();
  vtkActor *actor = vtkActor::New();
  actor->SetMapper(mapper);
  actor->GetProperty()->SetColor(1, 0, 0);
  return actor;
}

void PlaneRoi::RenderTracingPath() {
  RemovePathActor();
  if (activeTracer < 0 || !tracers)
    return;
  vtkImagePlaneWidget *plane = planeRenderer->getImagePlane(activeTracer);
  if (!plane)
    return;
  auto path = vtkSmartPointer<vtkPolyData>::New();
  tracers[activeTracer]->GetPath(path);
  double centre[3];
  plane->GetCenter(centre);
  const double *camera = renderWindow->GetRenderer()->GetActiveCamera()->GetPosition();
  double bounds[6];
  volumeHandler->GetWorldBoundary(bounds);
  const int a = activeTracer;
  if (vtkPoints *points = path->GetPoints())
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
      double p[3];
      points->GetPoint(i, p);
      // Lays the point exactly into the plane by replacing its coordinate along the plane's axis.
      p[a] = centre[a];
      points->SetPoint(i, p);
    }
  pathActor = NewPathActor(path);
  const int dim = std::max(volumeHandler->getDimension(a), 1);
  // A quarter of one voxel's extent along the axis: bounds 0 to 200 over 100 voxels give 2 per
  // voxel and a shift of 0.5. The lower limit of 1 on dim avoids dividing by zero.
  const double quarter = (bounds[2 * a + 1] - bounds[2 * a]) / dim * 0.25;
  double shift[3] = {0, 0, 0};
  // The shift goes towards the camera, or the plane would cover the line: camera at 300 and centre
  // at 120 give a positive shift.
  shift[a] = camera[a] - centre[a] > 0 ? quarter : -quarter;
  pathActor->SetPosition(shift);
  renderWindow->GetRenderer()->AddActor(pathActor);
}

void PlaneRoi::GetPixels() {
  if (activeTracer < 0 || !tracers)
    return;
  ClearCurrentRoiPath();
  currentPath = vtkPolyData::New();
  tracers[activeTracer]->GetPath(currentPath);
  currentAxis = activeTracer;
  // Axis and slice are stored with the path because activeTracer is reset after the stroke, while
  // AddCurrentVoi needs them later.
  currentSlice = planeRenderer->getSliceIndex(activeTracer);
  AddPixelsInCurrentRoi();
  // One trace per press of the draw button.
  Disable();
}

void PlaneRoi::AddPixelsInCurrentRoi() {
  if (!currentPath || currentAxis < 0 || currentAxis > 2)
    return;
  const vtkIdType n = currentPath->GetNumberOfPoints();
  if (n == 0)
    return;
  double centre[3] = {0, 0, 0};
  if (vtkImagePlaneWidget *plane = planeRenderer->getImagePlane(currentAxis))
    plane->GetCenter(centre);
  tracePoints = vtkSmartPointer<vtkPoints>::New();
  // The two in-plane axes: axis 2 gives u = 0 and v = 1, axis 1 gives u = 2 and v = 0.
  const int u = (currentAxis + 1) % 3, v = (currentAxis + 2) % 3;
  double last[3] = {0, 0, 0};
  // The last point closes the outline and is left out.
  for (vtkIdType i = 0; i + 1 < n; ++i) {
    double p[3];
    currentPath->GetPoint(i, p);
    // Compares with the last point kept, not the one before, so slow strokes are thinned without
    // losing their shape. Along u, the values 0, 0.05 and 0.12 keep 0 and 0.12.
    if (tracePoints->GetNumberOfPoints() == 0 || std::fabs(p[u] - last[u]) >= 0.1 ||
        std::fabs(p[v] - last[v]) >= 0.1) {
      p[currentAxis] = centre[currentAxis];
      tracePoints->InsertNextPoint(p);
      std::copy(p, p + 3, last);
    }
  }
  // The trace is handed over before the notification, so listeners find the new outline in place.
  SetRoiTrace(tracePoints, currentAxis);
  Notify(RoiTraced);
}

// When AddVoi refuses with a negative index nothing is moved and the current outline remains.
int PlaneRoi::AddCurrentVoi(VoiType type) {
  const int index = AddVoi(type);
  if (index < 0)
    return index;
  for (const Voxel &v : currentVoxels)
    AddVoiVoxel(index, v[0], v[1], v[2]);
  currentVoxels.clear();
  addedPaths.push_back(currentPath);
  // Ownership has passed to addedPaths, so the pointer is cleared without Delete. IsDefined is
  // false from here until the next trace.
  currentPath = nullptr;
  addedAxes.push_back(currentAxis);
  addedSlices.push_back(currentSlice);
  return index;
}

// Replaces the line on show with the stored path and moves the planes to the slice it was drawn
// on. Indices out of range are ignored.
void PlaneRoi::PlaceVoi(int index) {
  if (index < 0 || index >= GetNumberOfAddedPaths() || !addedPaths[static_cast<size_t>(index)])
    return;
  RemovePathActor();
  pathActor = NewPathActor(addedPaths[static_cast<size_t>(index)]);
  renderWindow->GetRenderer()->AddActor(pathActor);
  planeRenderer->setSliceIndex(addedAxes[static_cast<size_t>(index)],
                               addedSlices[static_cast<size_t>(index)]);
}

void PlaneRoi::SetVisibility(bool visible) {
  if (pathActor)
    pathActor->SetVisibility(visible);
}

void PlaneRoi::Save(std::ostream &out) {
  voistream::WriteHeader(out, voistream::RoiMagic, *volumeHandler);
  const int n = GetNumberOfVois();
  voistream::WriteInt(out, n);
  for (int i = 0; i < n; ++i) {
    voistream::WriteInt(out, GetVoiType(i));
    // A region without a stored path still gets a full record, with axis, slice and point count 0,
    // so that the region count written above holds.
    const bool traced = i < GetNumberOfAddedPaths() && addedPaths[static_cast<size_t>(i)];
    voistream::WriteInt(out, traced ? addedAxes[static_cast<size_t>(i)] : 0);
    voistream::WriteInt(out, traced ? addedSlices[static_cast<size_t>(i)] : 0);
    vtkPolyData *path = traced ? addedPaths[static_cast<size_t>(i)] : nullptr;
    const vtkIdType m = path ? path->GetNumberOfPoints() : 0;
    voistream::WriteInt(out, static_cast<int32_t>(m));
    for (vtkIdType k = 0; k < m; ++k) {
      double p[3];
      path->GetPoint(k, p);
      for (double c : p)
        voistream::WriteDouble(out, c);
    }
  }
}

// Adds to the regions already present. A refused header changes nothing, and a broken record ends
// the loop with the earlier ones kept.
void PlaneRoi::Load(std::istream &in) {
  voistream::Reader reader(in);
  int32_t count = 0;
  if (!reader.ReadHeader(*volumeHandler, count))
    return;
  for (int32_t r = 0; r < count; ++r) {
    int32_t type = 0, axis = 0, slice = 0, m = 0;
    // A point takes 24 bytes, so with 2400 bytes left a count above 100 is rejected before any
    // point is read. The axis is checked because it indexes coordinates later.
    if (!(reader.ReadInt(type) && reader.ReadInt(axis) && reader.ReadInt(slice) && reader.ReadInt(m)) ||
        m < 0 || static_cast<size_t>(m) > reader.Left() / 24 || axis < 0 || axis > 2)
      break;
    auto points = vtkSmartPointer<vtkPoints>::New();
    bool read = true;
    for (int32_t k = 0; k < m && read; ++k) {
      double p[3];
      read = reader.ReadDouble(p[0]) && reader.ReadDouble(p[1]) && reader.ReadDouble(p[2]);
      points->InsertNextPoint(p);
    }
    if (!read)
      break;
    // Members change only once the whole record has been read, so a truncated one leaves the
    // current outline alone.
    currentAxis = axis;
    currentSlice = slice;
    ClearCurrentRoiPath();
    currentPath = vtkPolyData::New();
    currentPath->SetPoints(points);
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    // VTK's link building fails on a polyline of fewer than two points.
    if (m >= 2) {
      lines->InsertNextCell(m);
      for (int32_t k = 0; k < m; ++k)
        lines->InsertCellPoint(k);
    }
    currentPath->SetLines(lines);
    // The planes must move first: AddPixelsInCurrentRoi takes the outline's position along the
    // axis from the plane's centre.
    planeRenderer->setSliceIndex(currentAxis, currentSlice);
    AddPixelsInCurrentRoi();
    AddLoadedVoi(static_cast<VoiType>(type));
  }
}
