#pragma once
// The volume of an image volume handler drawn into a render window control:
// either a direct volume rendering with colour and opacity functions, six
// axis-aligned clipping planes and three levels of detail, or a maximum
// intensity projection through a grey ramp. The handler's overlays show as
// coloured iso-surfaces. The opacity editor shapes the functions; the
// renderer makes it on its first rendering and owns it.
//
// Clipping planes in collection order: x minimum, x maximum, y minimum,
// y maximum, z minimum, z maximum. Cutter values up to 2 name the x pair,
// 3 to 5 the y pair, above 5 the z pair.

#include <array>
#include <vector>

class ImageVolumeHandler;
class TOpacityTransferFunctionForm;
class TvtkBorlandRenderWindow;
class vtkActor;
class vtkColorTransferFunction;
class vtkLODProp3D;
class vtkPiecewiseFunction;
class vtkPlaneCollection;
class vtkVolume;
class vtkVolumeProperty;

class VolumeRenderer {
public:
  VolumeRenderer(TvtkBorlandRenderWindow *renderWindow, ImageVolumeHandler *volumeHandler);
  VolumeRenderer(const VolumeRenderer &) = delete;
  VolumeRenderer &operator=(const VolumeRenderer &) = delete;
  ~VolumeRenderer();

  void renderVolume();
  void renderMIP();
  void renderOverlay();
  void Clear();
  void ClearVolume();
  void ClearOverlayActors();
  void ShowOpacityFunction();
  // MIP only: the grey ramp from (level - window/2, 0) to (level + window/2, 1).
  void SetWindowLevel(double window, double level);
  static bool hasSupport();
  // Asks the GPU mapper whether it can draw in this window; stores 1 or 0.
  void checkSupport();

  void updateOverlay(int i);
  void SetOverlayVisibility(int i, bool visible);
  bool GetOverlayVisibility(int i) const;
  void SetOverlayColor(int i, const double rgb[3]);
  void GetOverlayColor(int i, double out[3]) const;
  // red + 256 green + 65536 blue, 8 bits each; -1 for an invalid index.
  int GetOverlayColor(int i) const;
  void SetOverlayOpacity(int i, float opacity);
  float GetOverlayOpacity(int i) const;

  void SetActiveClippingPlane(int cutter) { activeClippingPlane = cutter; }
  int GetActiveClippingPlane() const { return activeClippingPlane; }
  double GetClippingPlanesRange(int axis) const;
  void SetActiveClippingPlanePos(const double pos[2]);
  void GetClippingPlanePos(int axis, double out[2]) const;

  void BeginInteract();
  void DoInteract();
  void EndInteract();
  void UpdateRenderWindow();

  // The scene's parts, for the editor and the viewers.
  TvtkBorlandRenderWindow *GetRenderWindow() const { return renderWindow; }
  ImageVolumeHandler *GetVolumeHandler() const { return volumeHandler; }
  vtkPiecewiseFunction *GetOpacityFunction() const { return opacityFunction; }
  vtkColorTransferFunction *GetColourFunction() const { return colourFunction; }
  vtkColorTransferFunction *GetGrayFunction() const { return grayFunction; }
  vtkPlaneCollection *GetClippingPlanes() const { return clippingPlanes; }
  vtkVolume *GetMIPVolume() const { return mipVolume; }
  vtkLODProp3D *GetLODProp() const { return lodProp; }
  TOpacityTransferFunctionForm *GetOpacityForm() const { return opacityForm; }
  int GetLowResLOD() const { return lowResLOD; }
  int GetTextureLOD() const { return textureLOD; }
  int GetRayCastLOD() const { return rayCastLOD; }
  int GetOverlayActorCount() const { return static_cast<int>(overlayActors.size()); }
  vtkActor *GetOverlayActor(int i) const;

  // The colour of overlay i before the user picks one.
  static std::array<double, 3> DefaultOverlayColour(int i);

private:
  // New colour and opacity functions, the editor when there is none, and a
  // linear property on them; the caller owns the property.
  vtkVolumeProperty *NewProperty();
  bool ValidActor(int i) const { return i >= 0 && i < static_cast<int>(overlayActors.size()); }

  TvtkBorlandRenderWindow *renderWindow;
  ImageVolumeHandler *volumeHandler;
  std::vector<vtkActor *> overlayActors;
  std::vector<std::array<double, 3>> overlayColours;
  vtkPiecewiseFunction *opacityFunction = nullptr;
  vtkColorTransferFunction *colourFunction = nullptr;
  // A colour function of equal channels: the GPU mapper's grey ramp.
  vtkColorTransferFunction *grayFunction = nullptr;
  vtkPlaneCollection *clippingPlanes = nullptr;
  vtkVolume *mipVolume = nullptr;
  vtkLODProp3D *lodProp = nullptr;
  TOpacityTransferFunctionForm *opacityForm = nullptr;
  int lowResLOD = -1, textureLOD = -1, rayCastLOD = -1;
  double volumeExtent[3] = {0, 0, 0};
  int activeClippingPlane = -1;
  int interacting = 0;
};
