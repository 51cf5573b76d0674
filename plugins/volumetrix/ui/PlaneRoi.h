#pragma once
// The outline region tool of the fibre viewer: a VTK image tracer on each of
// the three orthogonal planes. A closed trace is laid into its plane, drawn
// as a red line a quarter voxel in front of it and, thinned, handed to the
// fibre renderer, which selects the fibres passing through the outline. Its
// regions go to and come from the "Velmorane-Roi" stream (see
// fibres/VoiStream.h): per region int32 type, plane axis, slice and point
// count, then the points as three float64 each. Main thread only.

#include "plugins/volumetrix/fibres/VoiContainer.h"

#include <vtkPoints.h>
#include <vtkSmartPointer.h>

#include <vector>

class ImageVolumeHandler;
class PlaneRenderer;
class TvtkBorlandRenderWindow;
class vtkActor;
class vtkImageTracerWidget;
class vtkPolyData;

class PlaneRoi : public VoiContainer {
public:
  PlaneRoi(TvtkBorlandRenderWindow *renderWindow, PlaneRenderer *planeRenderer,
           ImageVolumeHandler *volumeHandler);
  ~PlaneRoi() override;

  void Init();
  void Enable() override;
  void Disable() override;
  void VolumeChanged(bool) override;
  void ClearVois() override;
  int AddCurrentVoi(VoiType type) override;
  void PlaceVoi(int index) override;
  void TriggerSelect() override {}
  void SetVisibility(bool visible) override;
  bool IsDefined() override { return currentPath != nullptr; }
  void Save(std::ostream &out) override;
  // After the magic; regions of another dataset are refused.
  void Load(std::istream &in) override;

  void ClearTracers();
  void Clear();
  void ClearAddedRoiPaths();
  void ClearCurrentRoiPath();
  void ClearTracingPath();
  void SetDrawingTracer(vtkImageTracerWidget *tracer);
  // The end of a trace by the active tracer.
  void TraceEnded(vtkImageTracerWidget *tracer);
  void RenderTracingPath();
  void GetPixels();
  void AddPixelsInCurrentRoi();

  vtkImageTracerWidget *GetTracer(int axis) const { return tracers ? tracers[axis] : nullptr; }
  int GetActiveTracer() const { return activeTracer; }
  vtkPolyData *GetCurrentPath() const { return currentPath; }
  int GetCurrentAxis() const { return currentAxis; }
  int GetCurrentSlice() const { return currentSlice; }
  vtkActor *GetPathActor() const { return pathActor; }
  int GetNumberOfAddedPaths() const { return static_cast<int>(addedPaths.size()); }
  vtkPolyData *GetAddedPath(int i) const { return addedPaths[static_cast<size_t>(i)]; }
  int GetAddedAxis(int i) const { return addedAxes[static_cast<size_t>(i)]; }
  int GetAddedSlice(int i) const { return addedSlices[static_cast<size_t>(i)]; }
  // The thinned outline last handed to the fibre renderer.
  vtkPoints *GetTracePoints() const { return tracePoints; }

private:
  class StartCallback;
  class DrawingCallback;
  class DrawnCallback;

  void RemovePathActor();
  vtkActor *NewPathActor(vtkPolyData *path) const;

  TvtkBorlandRenderWindow *renderWindow;
  vtkImageTracerWidget **tracers = nullptr;
  vtkPolyData *currentPath = nullptr;
  int currentAxis = -1;
  int currentSlice = -1;
  vtkActor *pathActor = nullptr;
  PlaneRenderer *planeRenderer;
  std::vector<vtkPolyData *> addedPaths;
  std::vector<int> addedSlices;
  std::vector<int> addedAxes;
  ImageVolumeHandler *volumeHandler;
  int activeTracer = -1;
  unsigned long startTags[3] = {0, 0, 0}, drawingTags[3] = {0, 0, 0}, endTags[3] = {0, 0, 0};
  vtkSmartPointer<vtkPoints> tracePoints;
};
