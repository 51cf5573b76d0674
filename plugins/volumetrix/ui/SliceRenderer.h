#pragma once
// One reformat view of a multi-channel viewing: the slice of the image
// volume in an image plane widget, an overlay (a dragged map or the
// functional series of a co-registration check) moved by a transform through
// a reslice filter, the lesion mask and, in the functional view (viewer 4),
// the noise-level mask. Mouse work on the slice moves the cursor, changes the
// window, paints the mask or drags the overlay; the renderer mirrors the
// multi-channel domain by observing it. Viewers 1-3 show the structural
// series (plane orientation viewer - 1), viewer 4 the functional one (plane
// 2). Main thread only.

#include "pixstore/BaseWinInterface.h"
#include "pixstore/Palette.h"
#include "utilities/Observable.h"

#include <algorithm>
#include <memory>

class ImageVolumeHandler;
class LesionSegmenter;
class TMCDomainInterface;
class TvtkBorlandRenderWindow;
class WinDomainInterface;
class vtkImagePlaneWidget;
class vtkImageReslice;
class vtkImageWidgetCallback;
class vtkLookupTable;
class vtkTransform;
class vtkWindowLevelLookupTable;

class SliceRenderer : public Observer {
public:
  SliceRenderer(TvtkBorlandRenderWindow *renderWindow, ImageVolumeHandler *handler,
                WinDomainInterface *shown);
  ~SliceRenderer();
  SliceRenderer(const SliceRenderer &) = delete;
  SliceRenderer &operator=(const SliceRenderer &) = delete;

  void setDomainIF(TMCDomainInterface *mc);
  // n from 1 to 4; other values do nothing.
  void renderPlane(int n);
  void updateImageVolume(ImageVolumeHandler *handler);
  void setSliceIndex(int i);
  int getSliceIndex() const;
  void setWindowLevel(double window, double level);
  void getWindowLevel(double &window, double &level) const;
  void updateWindowLevel();
  void setInterpolation(bool on) { interpolation = on; }
  void toggleInterpolation();
  void setPixEditState(bool on);
  void updatePixEdit();
  void updateMaskOverlay(bool show);
  // In place, structural voxel indices to functional ones.
  void convertToFuncCoords(double *pos, bool fromStructural);
  void setCursorVisible(bool visible);
  void updateCursorPos(double *pos);
  static void getRGBColor(float *rgb, TColor colour);
  void startWinLevelEvent();
  void propagateWinLevel();
  void addOverlay();
  void deleteOverlay();

  // Mouse work on the slice (the callback calls these with the cursor in voxel indices).
  void startInteraction(double *pos, bool allowEdit);
  void interactionEvent(double *pos);
  void endInteraction();
  // 0 none, 1 Shift, 2 Ctrl: read from the interactor when an interaction starts.
  void setKeyModifier(int modifier) { keyModifier = modifier; }
  int getKeyModifier() const { return keyModifier; }
  void getCurrentPos(double *pos) const { std::copy(currentPos, currentPos + 3, pos); }

  // Aspect handlers.
  void updateDraggedOverlay(WinDomainInterface *d, bool reload);
  void updateOvlPxScale();
  void updateOverlay();
  void updateOvlMaskColor();
  void setOvlOpacity();
  void toggleOverlay();
  void updateInteractionMode();
  void toggleShowLesionMask();
  void updateFuncLesionMask();
  void resampleMaskToFuncDomain();
  void setFuncOvlMask();
  void updateNoiseLevel();
  void checkCoregistration();
  void modifyOvlPos();
  void updOvlPosFromGUI();
  void resetTranslations();
  void updateOvlRoiValues(double *pos, bool fromStructural);

  void obsUpdate(Observable *source, unsigned long long aspects) override;

  // The overlay range viewer 1 stores for an overlay volume's extremes:
  // a negative minimum becomes 0 when negatives are excluded, else at most
  // 1.2 times the maximum in magnitude.
  static void OverlayScaleRange(double minimum, double maximum, bool excludeNegative, double out[2]);

  vtkImagePlaneWidget *getSliceWidget() const { return sliceWidget; }
  vtkImagePlaneWidget *getOverlayWidget() const { return overlayWidget; }
  vtkImagePlaneWidget *getMaskWidget() const { return maskWidget; }
  vtkImagePlaneWidget *getNoiseWidget() const { return noiseWidget; }
  vtkWindowLevelLookupTable *getLookupTable() const { return sliceTable; }
  vtkTransform *getTransform() const { return transform; }
  LesionSegmenter *getSegmenter() const { return segmenter.get(); }
  TvtkBorlandRenderWindow *getRenderWindow() const { return renderWindow; }
  ImageVolumeHandler *getHandler() const { return handler; }
  int getViewer() const { return viewer; }
  int getPlaneOrientation() const { return planeOrientation; }
  bool isInteracting() const { return interacting; }
  bool isTranslatingOverlay() const { return translating; }
  bool isCheckOverlayLoaded() const { return checkOverlayLoaded; }

private:
  void cleanUp();
  void repaint();
  void wireOverlay();
  void setupOverlayWidget(double window, double level, bool withInterpolationChoice);
  void applyTransform();
  void writeTranslationIntoGeometry();
  bool structural() const { return viewer < 4; }

  TvtkBorlandRenderWindow *renderWindow;
  ImageVolumeHandler *handler;
  vtkImagePlaneWidget *sliceWidget = nullptr;
  vtkImagePlaneWidget *overlayWidget = nullptr;
  vtkImagePlaneWidget *maskWidget = nullptr;
  vtkImagePlaneWidget *noiseWidget = nullptr;
  vtkWindowLevelLookupTable *sliceTable = nullptr;
  vtkLookupTable *overlayTable = nullptr;
  vtkLookupTable *maskTable = nullptr;
  vtkLookupTable *noiseTable = nullptr;
  vtkImageReslice *reslice = nullptr;
  vtkTransform *transform = nullptr;
  vtkImageWidgetCallback *callback = nullptr;
  TMCDomainInterface *mc = nullptr;
  WinDomainInterface *shownDomain;
  unsigned long observerTags[7] = {};
  int planeOrientation = -1;
  int viewer = 0;
  std::unique_ptr<LesionSegmenter> segmenter;
  bool seedMode = false;
  bool pixEditOn = false;
  bool checkOverlayLoaded = false;
  double currentPos[3] = {0, 0, 0}, lastPos[3] = {0, 0, 0};
  double step[3] = {0, 0, 0};
  int keyModifier = 0;
  bool translating = false, tracing = false, noiseShown = false;
  bool interpolation = true;
  unsigned long long aspectSet = 0;
  bool interacting = false;
};
