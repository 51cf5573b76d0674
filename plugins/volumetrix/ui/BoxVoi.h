#pragma once
// The box-shaped region tool of the fibre viewer: a VTK box widget in the
// render window, kept inside the volume while it is dragged and selecting
// the fibres when it is let go. An added box region holds every voxel of the
// box. Its regions go to and come from the "Velmorane-Voi" stream (see
// fibres/VoiStream.h): per region int32 type and six int32 voxel bounds.
// Main thread only.

#include "plugins/volumetrix/fibres/VoiContainer.h"

class ImageVolumeHandler;
class TvtkBorlandRenderWindow;
class vtkBoxWidget;

class BoxVoi : public VoiContainer {
public:
  BoxVoi(TvtkBorlandRenderWindow *renderWindow, ImageVolumeHandler *volumeHandler);
  ~BoxVoi() override;

  void Init();
  void Enable() override;
  void Disable() override;
  void ClearBox();
  bool IsDefined() override { return boxWidget != nullptr; }
  // Voxel bounds of the box's faces (xmin, xmax, ymin, ymax, zmin, zmax)
  // and, when worldBox is given, their world coordinates.
  void GetVoi(int *voxelBox, double *worldBox);
  using VoiContainer::GetVoi;
  void TriggerSelect() override;
  int AddCurrentVoi(VoiType type) override;
  void PlaceVoi(int index) override;
  void SetVisibility(bool visible) override;
  void Save(std::ostream &out) override;
  // After the magic; regions of another dataset are refused.
  void Load(std::istream &in) override;

  // Keeps the box inside the volume and at least a voxel wide (the drag).
  void ConfineBox();
  // Places the widget on world bounds.
  void PlaceBox(const double bounds[6]);
  vtkBoxWidget *GetBoxWidget() const { return boxWidget; }
  const double *GetVolumeBounds() const { return volumeBounds; }

private:
  class ConfineCallback;
  class SelectCallback;

  TvtkBorlandRenderWindow *renderWindow;
  vtkBoxWidget *boxWidget = nullptr;
  ImageVolumeHandler *volumeHandler;
  unsigned long confineTag = 0, selectTag = 0;
  double volumeBounds[6] = {0, 0, 0, 0, 0, 0};
  const int *loadedBox = nullptr;
};
