#pragma once
// One reformat view of a multi-channel reading: a render window control with
// one slice of a series (through the slice renderer), a vertical slice
// slider, a dynamic-scan slider and an echo-time selector. Viewers 1 to 3
// show the structural series in its three planes, viewer 4 the functional
// series. The 3D plug-in makes them (actions 4 and 5) inside the panels the
// hosting module published as "MPRImgPanel1" to "MPRImgPanel4"; each viewer
// observes the multi-channel domain and writes the user's choices back.
// Main thread only.

#include "utilities/Observable.h"

#include <QFrame>

#include <memory>

class ImageVolumeHandler;
class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QSlider;
class RectRoi;
class SliceRenderer;
class SplineRoi;
class TMCDomainInterface;
class TargetVOI;
class ThreeDPluginInstance;
class TraceRoi;
class TvtkBorlandRenderWindow;
class WinDomainInterface;
class vtkActor;
class vtkCursor2D;
class vtkSliceViewCallback;
class vtkTextActor;

// What a drag of the mouse with "w" held does to the default window:
// width + (width / panel width) x (start x - x), level alike with heights.
struct MPRWindowDrag {
  static double Window(double width, int panelWidth, int startX, int x) {
    return width + (panelWidth > 0 ? width / panelWidth : 0.0) * (startX - x);
  }
  static double Level(double level, int panelHeight, int startY, int y) {
    return level + (panelHeight > 0 ? level / panelHeight : 0.0) * (startY - y);
  }
};

class TMPRViewer : public QFrame, public Observer {
  Q_OBJECT
public:
  explicit TMPRViewer(QWidget *parent = nullptr);
  ~TMPRViewer() override;
  TMPRViewer(const TMPRViewer &) = delete;
  TMPRViewer &operator=(const TMPRViewer &) = delete;

  // Sets the viewer up for panel 1 to 4 of the domain's window; throws
  // std::runtime_error when the panel, the session or (viewer 4) the
  // functional series is missing. Does nothing when set up already.
  void init(ThreeDPluginInstance *instance, WinDomainInterface *domain, int panelNumber);
  void defineMyAspects();
  void obsUpdate(Observable *source, unsigned long long aspects) override;
  void updateMPRDomain(WinDomainInterface *d);
  void setDefaultWinLevel(bool notify);
  void set4DProps();
  void SetPlaneProjection(int planeIndex);
  void toggleInterpolation();
  // Whether the graphics system renders a volume on this viewer's window.
  bool checkSupport();

  // ---- Form and interactor handlers
  void SliceSelector1TrackBarChange();
  void DynSelectorTrackBarChange();
  void TESelectComboBoxChange();
  void SplineROI1Click();
  void TraceROI1Click();
  void ImagePanelMouseLeave();
  // Steps the slice slider by one (up for a positive delta).
  void FrameMouseWheel(int delta);
  // Whether a drag from `source` may drop here: a thumbnail picture, viewers 1-3.
  bool FrameDragOver(const QObject *source) const;
  void FrameDragDrop();
  void SetMouseMove(int x, int y);
  void LeftButtonPress(int x, int y);
  void LeftButtonRelease();
  // key: the key's symbol ("w", "Shift_L", ...); modifier 2 Ctrl, 1 Shift, 0 none.
  void KeyPress(const std::string &key, int modifier);
  void KeyRelease();
  void StartInteraction();
  void EndInteraction();

  // ---- For the callers that inspect it
  int getViewerNumber() const { return viewerNumber; }
  int getPlaneIndex() const { return planeIndex; }
  bool isInitialised() const { return initialised; }
  WinDomainInterface *getShownDomain() const { return shownDomain; }
  WinDomainInterface *getStructuralDomain() const { return structuralDomain; }
  TMCDomainInterface *getMCDomain() const { return mcDomain; }
  SliceRenderer *getSliceRenderer() const { return sliceRenderer.get(); }
  ImageVolumeHandler *getVolumeHandler() const { return volumeHandler.get(); }
  TvtkBorlandRenderWindow *getRenderWindow() const { return renderWindow; }
  SplineRoi *getSplineRoi() const { return splineRoi.get(); }
  TraceRoi *getTraceRoi() const { return traceRoi.get(); }
  RectRoi *getRectRoi() const { return rectRoi.get(); }
  TargetVOI *getTargetVOI() const { return targetVoi.get(); }
  vtkActor *getCursorActor() const { return cursorActor; }
  vtkTextActor *getPlaneLabel() const { return planeLabel; }
  vtkTextActor *getMarker() const { return marker; }
  int getCurrentSlice() const { return currentSlice; }
  int getDynScanCount() const { return dynScanCount; }
  void getDefaultWindow(int &width, int &level) const {
    width = defaultWidth;
    level = defaultLevel;
  }
  const int *getPlaneOrientCodes() const { return planeOrients; }
  const double *getVolumeBounds() const { return volumeBounds; }
  bool isWinLevelKeyHeld() const { return winLevelKey; }
  bool isSliceInteractionSuspended() const { return sliceInteractionSuspended; }
  int getRoiType() const { return roiType; }

  QWidget *DynSlider1Panel = nullptr;
  QLabel *planeXlabel = nullptr;
  QLabel *DynScanNoLabel = nullptr;
  QSlider *DynSelectorTrackBar = nullptr;
  QWidget *TEPanel = nullptr;
  QLabel *TELabel = nullptr;
  QComboBox *TESelectComboBox = nullptr;
  QWidget *SlicePanel1Panel = nullptr;
  QLabel *CurrentSliceLabel = nullptr;
  QSlider *SliceSelector1TrackBar = nullptr;
  QFrame *ImagePanel = nullptr;
  QMenu *ROIPopupMenu = nullptr;
  QAction *SplineROI1 = nullptr;
  QAction *TraceROI1 = nullptr;
  QAction *ROIAction = nullptr;
  QAction *Action1 = nullptr;

protected:
  void resizeEvent(QResizeEvent *e) override;
  void wheelEvent(QWheelEvent *e) override;
  void dragEnterEvent(QDragEnterEvent *e) override;
  void dragMoveEvent(QDragMoveEvent *e) override;
  void dropEvent(QDropEvent *e) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void setupImagePlane(int n);
  void setupRenderer();
  void makeRegionTools();
  void setPlaneOrient();
  void setMPRCursor();
  void UpdateViewingControls();
  void setObservers();
  void CleanUp();
  void toggleRoi();
  void followPlaneCursor();
  void updateCursorVisibility();
  void updateMarker();
  void getPlaneCursorPos(double *world, int &slice);
  void placeLabels();
  void resetClippingRange();
  // +1 when the camera sits on the positive side of the plane, else -1.
  int cameraSide() const;
  void repaint();
  bool structural() const { return viewerNumber < 4; }

  int viewerNumber = 0;
  int planeIndex = 0;
  WinDomainInterface *shownDomain = nullptr;
  WinDomainInterface *structuralDomain = nullptr;
  TMCDomainInterface *mcDomain = nullptr;
  ThreeDPluginInstance *pluginInstance = nullptr;
  TvtkBorlandRenderWindow *renderWindow = nullptr;
  std::unique_ptr<ImageVolumeHandler> volumeHandler;
  std::unique_ptr<SliceRenderer> sliceRenderer;
  std::unique_ptr<SplineRoi> splineRoi;
  std::unique_ptr<TraceRoi> traceRoi;
  std::unique_ptr<RectRoi> rectRoi;
  std::unique_ptr<TargetVOI> targetVoi;
  vtkTextActor *planeLabel = nullptr;
  vtkTextActor *marker = nullptr;
  vtkActor *cursorActor = nullptr;
  vtkCursor2D *cursorSource = nullptr;
  vtkSliceViewCallback *callback = nullptr;
  int planeOrients[3] = {0, 2, 1};
  double volumeBounds[6] = {0, 0, 0, 0, 0, 0};
  int defaultWidth = 0, defaultLevel = 0;
  int dynScanCount = 0;
  int currentSlice = 0;
  bool initialised = false;
  bool roiOn = false, targetVoiOn = false, pixEditOn = false;
  bool winLevelKey = false, modifierHeld = false, leftButtonDown = false;
  bool sliceInteractionSuspended = false;
  bool toolSetByModifier = false;
  int lastPos[2] = {-1, -1};
  int dragStart[2] = {-1, -1};
  int roiType = 0;
  unsigned long observerTags[8] = {};
  unsigned long long aspectSet = 0;
};

// Installs the makers of the plug-in's actions 4 and 5.
void installMPRViewerMaker();
