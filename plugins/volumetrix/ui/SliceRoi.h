#pragma once
// The tracer container of a single slice view: one VTK image tracer on the
// view's slice plane. A closed outline is burnt into the image volume itself:
// every voxel of the plane whose grid point lies inside the outline is set to
// 32000. Adding, placing, saving and loading regions keep the container's
// plain behaviour, so this tool adds no typed region. Defined for axial
// series (orientation code 1); the plane's normal is axisMap[axis]. Main
// thread only.

#include "plugins/volumetrix/fibres/VoiContainer.h"

#include <vector>

class ImageVolumeHandler;
class SliceRenderer;
class TvtkBorlandRenderWindow;
class vtkActor;
class vtkImageTracerWidget;
class vtkPolyData;
class vtkPolygon;

class SliceRoi : public VoiContainer {
public:
  static constexpr double BurntValue = 32000;

  SliceRoi(TvtkBorlandRenderWindow *renderWindow, SliceRenderer *sliceRenderer,
           ImageVolumeHandler *volumeHandler, int axis, const int *axisMap, int orientationCode);
  ~SliceRoi() override;

  void Init();
  void Enable() override;
  void Disable() override;
  void ClearVois() override;
  void SetVisibility(bool visible) override;
  bool IsDefined() override { return currentPath != nullptr; }

  void ClearTracer();
  void Clear();
  void ClearAddedRoiPaths();
  void ClearCurrentRoiPath();
  void ClearTracingPath();
  void StartInteraction() {}
  void EndInteraction() {}
  // The end of a trace: a closed outline is burnt in, an open one dropped.
  void TraceEnded();
  void RenderTracingPath();
  // The current path thinned, in the slice plane; null without points.
  // The caller deletes it.
  vtkPolygon *GetTracePolygon() const;
  void GetPixels();

  vtkImageTracerWidget *GetTracer() const { return tracer; }
  vtkPolyData *GetCurrentPath() const { return currentPath; }
  vtkActor *GetPathActor() const { return pathActor; }
  // The axis normal to the slice plane.
  int PlaneAxis() const;

private:
  class Callback;

  double PlaneCentre() const;
  void RemovePathActor();

  TvtkBorlandRenderWindow *renderWindow;
  vtkImageTracerWidget *tracer = nullptr;
  vtkPolyData *currentPath = nullptr;
  int currentAxis;
  int currentSlice = -1;
  vtkActor *pathActor = nullptr;
  SliceRenderer *sliceRenderer;
  std::vector<vtkPolyData *> addedPaths;
  std::vector<int> addedSlices;
  std::vector<int> addedAxes;
  int axisMap[3];
  int orientationCode;
  ImageVolumeHandler *volumeHandler;
  long startTag = -1, stepTag = -1, endTag = -1;
};
