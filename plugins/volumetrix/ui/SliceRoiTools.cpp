/*
 * Provides rectangle, spline and freehand regions on one slice view and computes statistics over
 * the voxels they cover. Each tool builds its VTK widget in Init and keeps the shape as an outline
 * in world coordinates. After mouse work the outline is refreshed, turned into a voxel range and
 * passed to Collect with a test for membership; Collect fills the shared stats and hands them to
 * the multi-channel domain. UpdateSlice moves the shape to the current slice and collects again.
 * The spline and the trace test voxels with a stencil fed by their outline, so that stencil must
 * be updated before collecting.
 */
#include "plugins/volumetrix/ui/SliceRoiTools.h"

#include "parameters/MCAttrib.h"
#include "plugins/volumetrix/core/ImageVolumeHandler.h"
#include "plugins/volumetrix/multichannel/DynamicAnalyzer.h"
#include "plugins/volumetrix/multichannel/RegionStatistics.h"
#include "plugins/volumetrix/ui/PlaneActor.h"
#include "plugins/volumetrix/ui/SliceRenderer.h"
#include "plugins/volumetrix/ui/TvtkBorlandRenderWindow.h"
#include "plugins/volumetrix/ui/vtkMyPlaneWidget.h"
#include "stagechain/TMCDomainInterface.h"
#include "utilities/math/MathUtils.h"

#include <vtkActor.h>
#include <vtkCellArray.h>
#include <vtkCommand.h>
#include <vtkGlyphSource2D.h>
#include <vtkImageData.h>
#include <vtkImagePlaneWidget.h>
#include <vtkImageStencil.h>
#include <vtkImageStencilData.h>
#include <vtkImageTracerWidget.h>
#include <vtkLinearExtrusionFilter.h>
#include <vtkParametricFunctionSource.h>
#include <vtkParametricSpline.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataToImageStencil.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkSplineWidget.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include <algorithm>
#include <cmath>

// ---- Shared

SliceRoiTool::SliceRoiTool(TvtkBorlandRenderWindow *rw, SliceRenderer *renderer, ImageVolumeHandler *h,
                           int viewerType, int seriesOrientation, TMCDomainInterface *m)
    : renderWindow(rw), axis(viewerType - 1), viewer(viewerType), sliceRenderer(renderer), handler(h), mc(m) {
  if (mc)
    mc->getPlaneOrients(orientations);
  // Slot 4 holds the series orientation and slots 0 to 3 the plane code of each viewer. Both
  // assignments follow getPlaneOrients so that its values cannot replace them.
  orientations[4] = seriesOrientation;
  if (viewer == 4)
    orientations[3] = seriesOrientation;
  // Dimensions and voxel sizes are read once, so a tool does not notice a later change of volume
  // geometry. Without a handler the size is 1, which keeps the divisions by it valid.
  for (int a = 0; a < 3; ++a) {
    dims[a] = handler ? handler->getDimension(a) : 0;
    size[a] = handler ? handler->getVoxelSize(a) : 1.0;
  }
}

SliceRoiTool::~SliceRoiTool() = default;

// Rows are series orientations, columns plane codes. Series 1 with plane 0 gives axis 0, with
// plane 1 axis 2. Codes out of range are clamped, so series 7 uses the last row.
int SliceRoiTool::NormalFor(int seriesOrientation, int planeCode) {
  static const int table[3][3] = {{2, 1, 0}, {0, 2, 1}, {0, 1, 2}};
  return table[std::clamp(seriesOrientation, 0, 2)][std::clamp(planeCode, 0, 2)];
}

// For viewer 4 both codes are the series orientation, which picks the table's diagonal, so its
// normal is always axis 2.
int SliceRoiTool::normalAxis() const {
  return NormalFor(orientations[4], orientations[std::clamp(axis, 0, 3)]);
}

int SliceRoiTool::sliceIndex() const { return sliceRenderer ? sliceRenderer->getSliceIndex() : 0; }

double SliceRoiTool::planePosition() const {
  const int n = normalAxis();
  // Sagittal series, second plane code: the rectangle lies at y = 0.
  if (orientations[4] == 0 && orientations[std::clamp(axis, 0, 3)] == 1)
    return 0.0;
  return sliceIndex() * size[n];
}

// Goes by the viewer number and not by the plane code: viewers 3 and 4 both use axis 2. The
// spline's and the trace's slice updates shift their points along this same axis.
double SliceRoiTool::slicePosition() const {
  const int a = std::min(axis, 2);
  return sliceIndex() * size[a];
}

// The range lo to hi is inclusive and is clipped to the volume; inside then decides for each
// voxel. Nothing happens without an image, a domain or stats, so Init must create stats before the
// first call. An empty selection still replaces the previous statistics.
void SliceRoiTool::Collect(const int lo[3], const int hi[3], const std::function<bool(int, int, int)> &inside,
                           double maxStart) {
  vtkImageData *image = handler ? handler->getImageData() : nullptr;
  vtkImageData *overlay = handler ? handler->getOverlayDataSet(0) : nullptr;
  if (!image || !mc || !stats)
    return;
  const bool fromOverlay = mc->getIsRoiFromOvl() && overlay;
  const bool exclZero = mc->getActiveModule() == TMCDomainInterface::amMultiChannel
                            ? MCAttrib::GetInstance()->exclZeroValPx
                            : VAIAttrib::GetInstance()->exclZeroValPx;
  // Coordinates are gathered for dynamic scans only, and not when the values come from the
  // overlay.
  const bool dynamic = mc->hasDynScans(viewer < 4) && !fromOverlay;
  std::list<double> values;
  std::list<int> coords;
  const auto *grey = image->GetScalarType() == VTK_UNSIGNED_SHORT
                         ? static_cast<const uint16_t *>(image->GetScalarPointer())
                         : nullptr;
  // Overlay bytes are read with the image's own index, so the overlay must have the same
  // dimensions and one byte per voxel.
  const auto *bytes = fromOverlay ? static_cast<const unsigned char *>(overlay->GetScalarPointer()) : nullptr;
  for (int z = std::max(0, lo[2]); z <= std::min(dims[2] - 1, hi[2]); ++z)
    for (int y = std::max(0, lo[1]); y <= std::min(dims[1] - 1, hi[1]); ++y)
      for (int x = std::max(0, lo[0]); x <= std::min(dims[0] - 1, hi[0]); ++x) {
        if (!inside(x, y, z))
          continue;
        // The index runs fastest in x: with 256 by 256 slices, voxel (3, 2, 1) is 3 + 256 * (2 +
        // 256) = 66051. It is computed as size_t so that large volumes do not overflow an int.
        const size_t at =
            static_cast<size_t>(x) + static_cast<size_t>(dims[0]) * (y + static_cast<size_t>(dims[1]) * z);
        // The overlay byte is converted back to an image value by the domain. In the grey case a
        // stored 65526 reads as -10.
        double v;
        if (fromOverlay)
          v = mc->byteToImg(bytes[at]);
        else if (grey)
          // The grey volume keeps 16-bit values as they were stored.
          v = static_cast<int16_t>(grey[at]);
        else
          v = image->GetScalarComponentAsDouble(x, y, z, 0);
        // Zeros are skipped before either list grows, so values and coords stay in step.
        if (exclZero && v == 0)
          continue;
        values.push_back(v);
        // The position within the xy slice with y flipped: at 128 by 128, x = 5 and y = 0 give 127
        // * 128 + 5 = 16261. z is not part of it.
        if (dynamic)
          coords.push_back((dims[1] - 1 - y) * dims[0] + x);
      }
  RegionGeometry g{size[0], size[1], size[2], axis == 0 ? 0 : axis == 1 ? 1 : 2};
  ComputeRegionStatistics(values, g, maxStart, *stats);
  // The tool keeps ownership of stats. The coords list below is a local, so its address is valid
  // only until this method returns.
  mc->setRoiStats(stats.get(), true);
  if (dynamic) {
    mc->setRoiCoords(&coords, viewer < 4);
    DynamicAnalyzer::getInstance()->updateRoiIntensityValues(viewer < 4);
  }
}

namespace {

// Calls a member on the observed events.
class ToolCallback : public vtkCommand {
public:
  // The tools' handlers capture the tool itself, so the widget that fires them must be shut down
  // before the tool goes away.
  static ToolCallback *New() { return new ToolCallback; }
  void Execute(vtkObject *, unsigned long event, void *) override {
    if (handle)
      handle(event);
  }
  std::function<void(unsigned long)> handle;
};

// The outline swept over a 1 mm slab centred on the slice, as a stencil on the image.
vtkSmartPointer<vtkImageStencil> NewStencil(vtkPolyData *outline, int normal, vtkImageData *image) {
  double n[3] = {0, 0, 0};
  n[normal] = 1;
  auto extrude = vtkSmartPointer<vtkLinearExtrusionFilter>::New();
  // The filter keeps this very polydata as its input. The tools therefore refill their outline in
  // place; a new object would leave the stencil on the old shape.
  extrude->SetInputData(outline);
  extrude->SetExtrusionTypeToVectorExtrusion();
  extrude->SetVector(n);
  extrude->SetScaleFactor(1.0);
  auto shift = vtkSmartPointer<vtkTransform>::New();
  // Extrusion goes one way from the slice, so the slab is moved back by half: for a slice at 30 it
  // covers 29.5 to 30.5.
  shift->Translate(-0.5 * n[0], -0.5 * n[1], -0.5 * n[2]);
  auto move = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
  move->SetInputConnection(extrude->GetOutputPort());
  move->SetTransform(shift);
  auto toStencil = vtkSmartPointer<vtkPolyDataToImageStencil>::New();
  toStencil->SetInputConnection(move->GetOutputPort());
  // Takes spacing, origin and extent from the image, so the stencil can be asked by voxel index.
  toStencil->SetInformationInput(image);
  auto stencil = vtkSmartPointer<vtkImageStencil>::New();
  stencil->SetInputData(image);
  stencil->SetStencilConnection(toStencil->GetOutputPort());
  stencil->ReverseStencilOff();
  stencil->SetBackgroundValue(0);
  stencil->Update();
  return stencil;
}

// The outline's voxel range: round(bound / size) -+ 1 per axis.
void OutlineRange(vtkPolyData *outline, const double size[3], int lo[3], int hi[3]) {
  // Bounds 10.2 to 19.9 at size 2 round to 5 and 10 and widen to 4 and 11. The margin only adds
  // candidates, as the stencil still decides.
  double b[6];
  outline->GetBounds(b);
  for (int a = 0; a < 3; ++a) {
    lo[a] = MathUtils::round(static_cast<float>(b[2 * a] / size[a])) - 1;
    hi[a] = MathUtils::round(static_cast<float>(b[2 * a + 1] / size[a])) + 1;
  }
}

// The spline's curve now: the widget's own copy is evaluated only when drawn.
void SplineOutline(vtkSplineWidget *widget, vtkPolyData *outline) {
  // The shallow copy fills the caller's object and does not replace it, which keeps the stencil
  // connected.
  auto source = vtkSmartPointer<vtkParametricFunctionSource>::New();
  source->SetParametricFunction(widget->GetParametricSpline());
  source->SetScalarModeToNone();
  source->GenerateTextureCoordinatesOff();
  source->SetUResolution(widget->GetResolution());
  source->Update();
  outline->ShallowCopy(source->GetOutput());
}

// Without a stencil every voxel counts as outside.
bool InsideStencil(vtkImageStencil *stencil, int x, int y, int z) {
  vtkImageStencilData *data = stencil ? stencil->GetStencil() : nullptr;
  return data && data->IsInside(x, y, z);
}

} // namespace

// ---- Rectangle

RectRoi::~RectRoi() {
  // The widget is switched off while it still has its interactor, then released. Delete on the
  // callback gives up the reference from New; the widget holds its own.
  if (widget) {
    widget->Off();
    widget->SetInteractor(nullptr);
    widget->Delete();
  }
  if (callback)
    callback->Delete();
}

// Without an image no widget is made, and a later Enable tries again.
void RectRoi::Init() {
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
  widget->GetPlaneProperty()->SetLineWidth(widget->GetPlaneProperty()->GetLineWidth() * 2);
  widget->GetSelectedPlaneProperty()->SetColor(1, 0, 0);
  outline = vtkSmartPointer<vtkPolyData>::New();
  auto *cb = ToolCallback::New();
  // The outline is refreshed first because UpdateRoi reads its bounds. At the start of a drag this
  // view is made the active one before the statistics are sent.
  cb->handle = [this](unsigned long event) {
    widget->GetPolyData(outline);
    if (event == vtkCommand::StartInteractionEvent)
      startInteraction();
    UpdateRoi();
  };
  callback = cb;
  for (unsigned long e :
       {vtkCommand::StartInteractionEvent, vtkCommand::InteractionEvent, vtkCommand::EndInteractionEvent})
    widget->AddObserver(e, callback);
  stats = std::make_unique<ROIstruct>();
  // place gives the outline its first bounds, which UpdateSlice then reads back, so the order
  // matters.
  place();
  UpdateSlice();
}

// The first range runs along the lower in-plane axis, the second along the higher: normal 1 gives
// x and z. The outline is read back at the end, since the statistics use it and not the widget.
void RectRoi::placeAt(double lo0, double hi0, double lo1, double hi1) {
  const int n = normalAxis();
  const int a0 = n == 0 ? 1 : 0, a1 = n == 2 ? 1 : 2;
  const double p = planePosition();
  double origin[3], p1[3], p2[3];
  origin[n] = p1[n] = p2[n] = p;
  origin[a0] = lo0;
  origin[a1] = lo1;
  p1[a0] = hi0;
  p1[a1] = lo1;
  p2[a0] = lo0;
  p2[a1] = hi1;
  widget->SetOrigin(origin);
  widget->SetPoint1(p1);
  widget->SetPoint2(p2);
  widget->UpdatePlacement();
  widget->GetPolyData(outline);
}

// Starts with a square of 60 by 60 world units; a centre at 100 gives 70 to 130.
void RectRoi::place() {
  const int n = normalAxis();
  const int a0 = n == 0 ? 1 : 0, a1 = n == 2 ? 1 : 2;
  placeAt(centre(a0) - 30, centre(a0) + 30, centre(a1) - 30, centre(a1) + 30);
}

void RectRoi::Enable() {
  if (!widget)
    Init();
  if (widget)
    widget->SetEnabled(1);
}

void RectRoi::Disable() {
  if (widget)
    widget->SetEnabled(0);
}

bool RectRoi::Enabled() const { return widget && widget->GetEnabled(); }

// Keeps the in-plane extent of the old outline and takes only the depth from the current slice.
void RectRoi::UpdateSlice() {
  if (!widget)
    return;
  double b[6];
  outline->GetBounds(b);
  const int n = normalAxis();
  const int a0 = n == 0 ? 1 : 0, a1 = n == 2 ? 1 : 2;
  placeAt(b[2 * a0], b[2 * a0 + 1], b[2 * a1], b[2 * a1 + 1]);
  UpdateRoi();
}

// The voxel range already describes a rectangle completely, so each voxel in it is accepted.
void RectRoi::UpdateRoi() {
  if (!widget || !outline)
    return;
  double b[6];
  outline->GetBounds(b);
  int lo[3], hi[3];
  BoxVoxelRange(b, dims, size, lo, hi);
  Collect(
      lo, hi, [](int, int, int) { return true; }, 0.0);
}

// axis counts from 0 and viewer from 1: the third view sends 2 and 3.
void RectRoi::startInteraction() {
  if (!mc)
    return;
  mc->setActiveRendPlane(axis, true);
  mc->setActiveDispWin(viewer, true);
}

// ---- Spline

SplineRoi::~SplineRoi() {
  if (widget) {
    widget->Off();
    widget->SetInteractor(nullptr);
  }
  if (callback)
    callback->Delete();
}

void SplineRoi::Init() {
  if (widget || !renderWindow || !handler || !handler->getImageData())
    return;
  widget = vtkSmartPointer<vtkSplineWidget>::New();
  vtkRenderer *ren = renderWindow->GetRenderer();
  widget->SetCurrentRenderer(ren);
  widget->SetDefaultRenderer(ren);
  widget->SetInteractor(renderWindow->GetInteractor());
  widget->SetInputData(handler->getImageData());
  widget->SetNumberOfHandles(4);
  widget->ClosedOn();
  widget->ProjectToPlaneOn();
  const int n = normalAxis();
  widget->SetProjectionNormal(n);
  widget->SetProjectionPosition(planePosition());
  const int a0 = n == 0 ? 1 : 0, a1 = n == 2 ? 1 : 2;
  widget->PlaceWidget();
  // The handles go round the centre in order; swapping two neighbours would make the closed curve
  // cross itself.
  const double offsets[4][2] = {{15, 0}, {0, 15}, {-15, 0}, {0, -15}};
  auto corners = vtkSmartPointer<vtkPoints>::New();
  for (const auto &o : offsets) {
    double p[3];
    p[n] = planePosition();
    p[a0] = centre(a0) + o[0];
    p[a1] = centre(a1) + o[1];
    corners->InsertNextPoint(p);
  }
  widget->InitializeHandles(corners);
  outline = vtkSmartPointer<vtkPolyData>::New();
  // The curve must be filled in before the stencil is made, because NewStencil runs its pipeline
  // at once.
  SplineOutline(widget, outline);
  stencil = NewStencil(outline, n, handler->getImageData());
  auto *cb = ToolCallback::New();
  cb->handle = [this](unsigned long) {
    SplineOutline(widget, outline);
    updateStencil();
    UpdateRoi();
  };
  callback = cb;
  for (unsigned long e :
       {vtkCommand::EndInteractionEvent, vtkCommand::InteractionEvent, vtkCommand::StartInteractionEvent})
    widget->AddObserver(e, callback);
  stats = std::make_unique<ROIstruct>();
  UpdateSlice();
}

vtkSplineWidget *SplineRoi::getWidget() const { return widget; }

// Marks the outline as changed so the pipeline behind the stencil runs again.
void SplineRoi::updateStencil() {
  if (stencil) {
    outline->Modified();
    stencil->Update();
  }
}

void SplineRoi::Enable() {
  if (!widget)
    Init();
  if (widget)
    widget->SetEnabled(1);
}

void SplineRoi::Disable() {
  if (widget)
    widget->SetEnabled(0);
}

bool SplineRoi::Enabled() const { return widget && widget->GetEnabled(); }

// The projection plane is moved before the handles, because the widget projects handles onto it as
// they are set. Then curve, stencil and statistics follow, each needing the one before.
void SplineRoi::UpdateSlice() {
  if (!widget)
    return;
  const int a = std::min(axis, 2);
  const double p = slicePosition();
  widget->SetProjectionPosition(p);
  for (int i = 0; i < widget->GetNumberOfHandles(); ++i) {
    double h[3];
    widget->GetHandlePosition(i, h);
    h[a] = p;
    widget->SetHandlePosition(i, h);
  }
  SplineOutline(widget, outline);
  updateStencil();
  UpdateRoi();
}

// Does not bring back the starting shape: the handles keep their in-plane places and are only put
// on the current slice again.
void SplineRoi::Reset() {
  if (widget)
    UpdateSlice();
}

// The stencil answers per voxel, so the range may be generous. The raw pointer is used only while
// Collect runs.
void SplineRoi::UpdateRoi() {
  if (!widget || !stencil || !stencil->GetOutput())
    return;
  int lo[3], hi[3];
  OutlineRange(outline, size, lo, hi);
  vtkImageStencil *s = stencil;
  Collect(
      lo, hi, [s](int x, int y, int z) { return InsideStencil(s, x, y, z); }, -1000.0);
}

// ---- Trace

TraceRoi::~TraceRoi() {
  if (widget) {
    widget->Off();
    widget->SetInteractor(nullptr);
  }
  if (callback)
    callback->Delete();
}

// The tracer picks on the given prop, so it gets the overlay's plane while that is enabled and the
// slice's otherwise. Enable repeats this because the overlay may have come or gone since. The
// widget must already exist.
void TraceRoi::setViewProp() {
  if (!sliceRenderer)
    return;
  vtkImagePlaneWidget *overlay = sliceRenderer->getOverlayWidget();
  vtkImagePlaneWidget *plane = overlay && overlay->GetEnabled() ? overlay : sliceRenderer->getSliceWidget();
  if (plane)
    widget->SetViewProp(TexturePlaneActorOf(plane));
}

void TraceRoi::Init() {
  if (widget || !renderWindow || !handler || !handler->getImageData())
    return;
  widget = vtkSmartPointer<vtkImageTracerWidget>::New();
  vtkRenderer *ren = renderWindow->GetRenderer();
  widget->SetCurrentRenderer(ren);
  widget->SetDefaultRenderer(ren);
  widget->SetInteractor(renderWindow->GetInteractor());
  widget->SetCaptureRadius(10.0);
  setViewProp();
  widget->GetGlyphSource()->SetColor(1, 0, 0);
  widget->GetGlyphSource()->SetScale(2.0);
  widget->GetGlyphSource()->SetRotationAngle(45.0);
  widget->GetGlyphSource()->Modified();
  widget->SetInputData(handler->getImageData());
  widget->ProjectToPlaneOn();
  widget->SnapToImageOn();
  widget->AutoCloseOn();
  const int n = normalAxis();
  widget->SetProjectionNormal(n);
  widget->SetProjectionPosition(slicePosition());
  outline = vtkSmartPointer<vtkPolyData>::New();
  widget->GetPath(outline);
  auto *cb = ToolCallback::New();
  cb->handle = [this](unsigned long event) {
    if (event == vtkCommand::EndInteractionEvent)
      CloseTracerPath();
  };
  callback = cb;
  for (unsigned long e : {vtkCommand::EndInteractionEvent, vtkCommand::InteractionEvent})
    widget->AddObserver(e, callback);
  stats = std::make_unique<ROIstruct>();
  // Init switches the widget on itself, which is why Enable returns right after it. No statistics
  // are collected until a trace has ended.
  widget->SetEnabled(1);
}

vtkImageTracerWidget *TraceRoi::getWidget() const { return widget; }
vtkPolyData *TraceRoi::getPath() const { return outline; }

// Until a path with points arrives there is no stencil, and getROIstats then returns early.
void TraceRoi::updateStencil() {
  // The stencil is made with the first path (an empty one has nothing to extrude).
  if (!stencil && outline && outline->GetNumberOfPoints() > 0 && handler)
    stencil = NewStencil(outline, normalAxis(), handler->getImageData());
  else if (stencil) {
    outline->Modified();
    stencil->Update();
  }
}

// When shown again, a finished trace is first moved to the current slice and measured anew.
void TraceRoi::Enable() {
  if (!widget) {
    Init();
    return;
  }
  setViewProp();
  if (statsValid) {
    UpdateTracerPath();
    getROIstats();
  }
  widget->SetEnabled(1);
}

void TraceRoi::Disable() {
  if (widget)
    widget->SetEnabled(0);
}

bool TraceRoi::Enabled() const { return widget && widget->GetEnabled(); }

// Turns whatever was drawn into a closed outline. A closed path is taken as it is, an open one
// with three or more handles is rebuilt, and one or two handles get a closing segment by hand.
void TraceRoi::CloseTracerPath() {
  if (!widget)
    return;
  const int handles = widget->GetNumberOfHandles();
  if (handles < 1)
    return;
  double first[3];
  widget->GetHandlePosition(0, first);
  if (!widget->IsClosed()) {
    if (handles >= 3) {
      // The first handle is repeated at the end, so four handles become five points. The path is
      // read only after the widget has been rebuilt from them.
      auto points = vtkSmartPointer<vtkPoints>::New();
      for (int i = 0; i < handles; ++i)
        points->InsertNextPoint(widget->GetHandlePosition(i));
      points->InsertNextPoint(first);
      widget->InitializeHandles(points);
      widget->GetPath(outline);
    } else {
      widget->GetPath(outline);
      vtkPoints *pts = outline->GetPoints();
      if (pts && pts->GetNumberOfPoints() > 0) {
        const vtkIdType last = pts->GetNumberOfPoints() - 1;
        const vtkIdType added = pts->InsertNextPoint(first);
        // The added point is joined to the old last one by a line cell of its own; without a cell
        // the point would not belong to the outline.
        vtkIdType segment[2] = {last, added};
        if (!outline->GetLines())
          outline->SetLines(vtkSmartPointer<vtkCellArray>::New());
        outline->GetLines()->InsertNextCell(2, segment);
        outline->Modified();
      }
      // The handle moves after the outline was read, so the stored outline keeps the path as drawn
      // plus its closing segment.
      widget->SetHandlePosition(handles - 1, first);
    }
  } else {
    widget->GetPath(outline);
  }
  updateStencil();
  getROIstats();
}

// Shifts the stored outline itself and does not read it from the widget again, so a closing
// segment added by hand survives a change of slice.
void TraceRoi::UpdateTracerPath() {
  if (!widget || !outline)
    return;
  const int a = std::min(axis, 2);
  const double p = slicePosition();
  widget->SetProjectionPosition(p);
  if (vtkPoints *pts = outline->GetPoints()) {
    for (vtkIdType i = 0; i < pts->GetNumberOfPoints(); ++i) {
      double q[3];
      pts->GetPoint(i, q);
      q[a] = p;
      pts->SetPoint(i, q);
    }
    // SetPoint does not mark the points as changed, so this must be done explicitly.
    pts->Modified();
  }
  for (int i = 0; i < widget->GetNumberOfHandles(); ++i) {
    double h[3];
    widget->GetHandlePosition(i, h);
    h[a] = p;
    widget->SetHandlePosition(i, h);
  }
  updateStencil();
}

// Before the first finished trace there is no outline to carry along, so a slice change does
// nothing.
void TraceRoi::UpdateSlice() {
  if (!widget || !statsValid)
    return;
  UpdateTracerPath();
  getROIstats();
}

// Sets statsValid, which lets Enable and UpdateSlice carry the trace along from then on. The flag
// stays unset while there is no stencil or path.
void TraceRoi::getROIstats() {
  if (!stencil || !stencil->GetOutput() || !outline || !outline->GetPoints())
    return;
  if (mc)
    mc->setActiveDispWin(viewer, true);
  statsValid = true;
  int lo[3], hi[3];
  OutlineRange(outline, size, lo, hi);
  vtkImageStencil *s = stencil;
  Collect(
      lo, hi, [s](int x, int y, int z) { return InsideStencil(s, x, y, z); }, -1000.0);
}
