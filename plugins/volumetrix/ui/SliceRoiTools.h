#pragma once
// The region tools of a reformat viewer: a rectangle (RectRoi), a closed
// spline with four handles (SplineRoi) and a free-hand traced outline
// (TraceRoi), each a VTK widget in the viewer's slice plane. Whenever the
// outline changes or the slice moves, the tool collects the voxels inside,
// hands their statistics to the multi-channel domain and, for dynamic data,
// their pixel indexes to the dynamic analyzer. Positions are world
// millimetres (voxel index x voxel size, origin 0). Main thread only.

#include "regionkit/ROIstruct.h"

#include <vtkSmartPointer.h>

#include <functional>
#include <list>
#include <memory>

class ImageVolumeHandler;
class SliceRenderer;
class TMCDomainInterface;
class TvtkBorlandRenderWindow;
class vtkImageStencil;
class vtkImageTracerWidget;
class vtkMyPlaneWidget;
class vtkPolyData;
class vtkSplineWidget;
class vtkCommand;

// What the three tools share: placement in the slice plane and the statistics.
class SliceRoiTool {
public:
  SliceRoiTool(TvtkBorlandRenderWindow *renderWindow, SliceRenderer *renderer, ImageVolumeHandler *handler,
               int viewer, int seriesOrientation, TMCDomainInterface *mc);
  virtual ~SliceRoiTool();
  SliceRoiTool(const SliceRoiTool &) = delete;
  SliceRoiTool &operator=(const SliceRoiTool &) = delete;

  virtual void Init() = 0;
  virtual void Enable() = 0;
  virtual void Disable() = 0;
  virtual bool Enabled() const = 0;
  virtual void UpdateSlice() = 0;

  const ROIstruct *getStats() const { return stats.get(); }
  int getAxis() const { return axis; }
  // The axis normal to the drawn plane (0 x, 1 y, 2 z), from the series
  // orientation and the viewer's plane code.
  int normalAxis() const;
  // Where the drawn plane lies along its normal (mm).
  double planePosition() const;
  // The slice position along the viewer's own axis (mm).
  double slicePosition() const;
  // The volume centre (mm) along an axis.
  double centre(int a) const { return dims[a] * size[a] * 0.5; }
  // The table's normal for a series orientation and plane code.
  static int NormalFor(int seriesOrientation, int planeCode);

protected:
  // Collects the voxels of the box lo..hi that `inside` accepts, computes
  // the statistics (maximum starting at maxStart) and hands them over.
  void Collect(const int lo[3], const int hi[3], const std::function<bool(int, int, int)> &inside,
               double maxStart);
  int sliceIndex() const;

  TvtkBorlandRenderWindow *renderWindow;
  int axis;
  int viewer;
  SliceRenderer *sliceRenderer;
  int orientations[5] = {0, 0, 0, 0, 0};
  ImageVolumeHandler *handler;
  TMCDomainInterface *mc;
  std::unique_ptr<ROIstruct> stats;
  int dims[3] = {0, 0, 0};
  double size[3] = {1, 1, 1};
};

class RectRoi : public SliceRoiTool {
public:
  using SliceRoiTool::SliceRoiTool;
  ~RectRoi() override;
  void Init() override;
  void Enable() override;
  void Disable() override;
  bool Enabled() const override;
  void UpdateSlice() override;
  void UpdateRoi();
  void startInteraction();
  void endInteraction() {}
  vtkMyPlaneWidget *getWidget() const { return widget; }
  // Places the rectangle over mm bounds (the normal's range is the slice).
  void placeAt(double lo0, double hi0, double lo1, double hi1);

private:
  void place();
  vtkMyPlaneWidget *widget = nullptr;
  vtkSmartPointer<vtkPolyData> outline;
  vtkCommand *callback = nullptr;
};

class SplineRoi : public SliceRoiTool {
public:
  using SliceRoiTool::SliceRoiTool;
  ~SplineRoi() override;
  void Init() override;
  void Enable() override;
  void Disable() override;
  bool Enabled() const override;
  void UpdateSlice() override;
  void UpdateRoi();
  void Reset();
  vtkSplineWidget *getWidget() const;
  void updateStencil();

private:
  vtkSmartPointer<vtkSplineWidget> widget;
  vtkSmartPointer<vtkPolyData> outline;
  vtkSmartPointer<vtkImageStencil> stencil;
  vtkCommand *callback = nullptr;
};

class TraceRoi : public SliceRoiTool {
public:
  using SliceRoiTool::SliceRoiTool;
  ~TraceRoi() override;
  void Init() override;
  void Enable() override;
  void Disable() override;
  bool Enabled() const override;
  void UpdateSlice() override;
  void getROIstats();
  void CloseTracerPath();
  void UpdateTracerPath();
  vtkImageTracerWidget *getWidget() const;
  vtkPolyData *getPath() const;
  void updateStencil();

private:
  void setViewProp();
  vtkSmartPointer<vtkImageTracerWidget> widget;
  vtkSmartPointer<vtkPolyData> outline;
  vtkSmartPointer<vtkImageStencil> stencil;
  vtkCommand *callback = nullptr;
  bool statsValid = false;
};
