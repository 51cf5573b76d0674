#pragma once
// A small labelled cube in the lower right corner of a 3D view, in a corner
// renderer of its own. Its faces carry the pictures of the six anatomical
// directions placed as the displayed series lies, and it turns with the main
// camera while the left button is held in any view that has a box (one flag
// shared by all boxes). The pictures are RIGHT.jpg ... in the program's
// palette folder (bin/../Palette).

#include <array>
#include <string>

class ImageVolumeHandler;
class TvtkBorlandRenderWindow;
class vtkRenderer;

class OrientationBoxRenderer {
public:
  // Runs the move observer at once instead of waiting for a mouse move.
  static constexpr unsigned long kUpdateEvent = 123456789;

  OrientationBoxRenderer(TvtkBorlandRenderWindow *renderWindow, ImageVolumeHandler *volumeHandler);
  OrientationBoxRenderer(const OrientationBoxRenderer &) = delete;
  OrientationBoxRenderer &operator=(const OrientationBoxRenderer &) = delete;
  // The views call clear before deleting the box.
  ~OrientationBoxRenderer() = default;

  void renderBox();
  void clear();
  // The cube takes the main camera's orientation now.
  void update();

  vtkRenderer *getBoxRenderer() const { return boxRenderer; }
  unsigned long getMoveObserverTag() const { return moveObserverTag; }

  // Picture names of faces 0 to 5 for the image's orientation code and the
  // series geometry code; all empty when no box is made for them.
  static std::array<std::string, 6> FaceNames(int imageCode, int geometryCode);
  // The face planes of the unit cube for those pictures (origin, the
  // picture's right and its top corner), so that every letter reads
  // upright from outside with the head's top up (the front up on the top
  // and bottom faces).
  using Vector = std::array<double, 3>;
  struct FacePlane {
    Vector origin, point1, point2;
  };
  static std::array<FacePlane, 6> FacePlanes(const std::array<std::string, 6> &names);
  // The palette folder, absolute, ending in "/".
  static std::string PaletteFolder();
  // True while the left button is down in a view with a box.
  static bool Following();

private:
  TvtkBorlandRenderWindow *renderWindow;
  vtkRenderer *boxRenderer = nullptr;
  ImageVolumeHandler *volumeHandler;
  unsigned long pressObserverTag = 0, releaseObserverTag = 0, moveObserverTag = 0;
};
