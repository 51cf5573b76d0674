#pragma once
// The target volume of interest in one reformat viewer: the multi-channel
// domain's box (mm) shown as a rectangle in the slice plane, which the user
// drags to edit the two ranges of the box that lie in the viewer's plane;
// the other viewers follow through the domain's target-VOI aspect (33).
// Viewers 1-3 have one each. Main thread only.

#include "utilities/Observable.h"

#include <vtkSmartPointer.h>

class ImageVolumeHandler;
class SliceRenderer;
class TMCDomainInterface;
class TvtkBorlandRenderWindow;
class vtkCommand;
class vtkMyPlaneWidget;
class vtkPolyData;

class TargetVOI : public Observer {
public:
  TargetVOI(TvtkBorlandRenderWindow *renderWindow, SliceRenderer *renderer, ImageVolumeHandler *handler,
            int viewer, int seriesOrientation, TMCDomainInterface *mc);
  ~TargetVOI();
  TargetVOI(const TargetVOI &) = delete;
  TargetVOI &operator=(const TargetVOI &) = delete;

  void Init();
  void Enable();
  void Disable();
  bool Enabled() const { return widget != nullptr; }
  void setRoiHandles();
  void UpdateSlice();
  void startInteraction();
  void endInteraction();
  void updateTargetVoi();
  void resetRoiHandles();
  void obsUpdate(Observable *source, unsigned long long aspects) override;

  vtkMyPlaneWidget *getWidget() const { return widget; }
  int getAxis() const { return axis; }
  // How often the rectangle was placed from the box.
  int getPlacements() const { return placements; }

private:
  int normalAxis() const;
  int sliceIndex() const;

  TvtkBorlandRenderWindow *renderWindow;
  vtkMyPlaneWidget *widget = nullptr;
  vtkSmartPointer<vtkPolyData> outline;
  int axis;
  int viewer;
  SliceRenderer *sliceRenderer;
  int orientations[4] = {0, 0, 0, 0};
  ImageVolumeHandler *handler;
  TMCDomainInterface *mc;
  int nx = 0, ny = 0, nz = 0;
  double vx = 1, vy = 1, vz = 1;
  vtkCommand *callback = nullptr;
  int placements = 0;
};
