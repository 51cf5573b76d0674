#pragma once
// Three orthogonal slices through the volume of an image volume handler, one
// image plane widget per volume axis sharing a window-level table, and an
// optional second set through the handler's colour volume laid over them at
// half opacity. Axis numbers: 0 x, 1 y, 2 z; others are ignored. The planes
// do not follow the handler: its owner clears and renders them again.

class ImageVolumeHandler;
class TvtkBorlandRenderWindow;
class vtkImagePlaneWidget;
class vtkWindowLevelLookupTable;

class PlaneRenderer {
public:
  PlaneRenderer(TvtkBorlandRenderWindow *renderWindow, ImageVolumeHandler *volumeHandler);
  PlaneRenderer(const PlaneRenderer &) = delete;
  PlaneRenderer &operator=(const PlaneRenderer &) = delete;
  ~PlaneRenderer();

  void renderPlanes();
  void renderExtDomainPlanes();
  void Clear();
  void ClearPlanes();
  void ClearExtDomainPlanes();

  // Takes effect when the planes are next built.
  void setInterpolation(bool on) { interpolation = on; }
  bool getInterpolation() const { return interpolation; }
  void setSliceIndex(int axis, int index);
  int getSliceIndex(int axis) const;
  void setPlaneVisibility(int axis, bool visible);
  // The colour plane of the axis when there is one, else the grey plane.
  vtkImagePlaneWidget *getImagePlane(int axis) const;
  void setOpacity(float opacity);
  void setExtDomainOpacity(float opacity);
  void getWindowLevel(double &window, double &level) const;
  void setWindowLevel(double window, double level);
  bool IsEnabled() const { return planes[0] && planes[1] && planes[2]; }
  vtkWindowLevelLookupTable *getWindowLevelTable() const { return windowLevelTable; }

  // Frame colour of an axis's planes for a series orientation code.
  static void FrameColour(int orientation, int axis, double rgb[3]);

private:
  vtkImagePlaneWidget *NewPlane() const;
  void ApplyFrameColours(vtkImagePlaneWidget *const set[3]) const;
  static void DeleteSet(vtkImagePlaneWidget *set[3]);

  TvtkBorlandRenderWindow *renderWindow;
  ImageVolumeHandler *volumeHandler;
  vtkImagePlaneWidget *planes[3] = {nullptr, nullptr, nullptr};
  vtkImagePlaneWidget *extPlanes[3] = {nullptr, nullptr, nullptr};
  vtkWindowLevelLookupTable *windowLevelTable = nullptr;
  bool interpolation = true;
};
