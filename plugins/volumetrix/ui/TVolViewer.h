#pragma once
// The 3D view of the multi-channel reading (Volumetrix action 3): a control
// panel beside a render window control, showing the reformat viewers'
// domain as three orthogonal planes, a direct volume rendering with cut
// planes, or a MIP. Window level and cut-plane state come from the session
// (the domain's "MCDomainInterface" cookie). Shown in a TViewerDock of its
// own. Process-wide singleton; main thread only.

#include <QFrame>
#include <QPointer>

#include "plugins/volumetrix/ui/TViewerDock.h"

#include <array>

class BoxVoi;
class ImageVolumeHandler;
class OrientationBoxRenderer;
class PlaneRenderer;
class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class QToolButton;
class TMCDomainInterface;
class TVolViewer;
class TvtkBorlandRenderWindow;
class ThreeDPluginInstance;
class VolumeRenderer;
class WinDomainInterface;
class vtkRenderer;

// The drag rules of a cut-plane shape on its panel (pixels: x in the shape,
// left and width in the panel).
struct CutterDrag {
  enum Part { Minimum = 0, Maximum = 1, Whole = 2 };
  // What a press at x takes: an edge within 3 pixels, else the whole range.
  static int PartAt(int x, int width) { return x <= 3 ? Minimum : x > width - 4 ? Maximum : Whole; }
  // Where the sizing cursor shows while nothing is dragged.
  static bool NearEdge(int x, int width) { return x < 4 || x > width - 4; }
  // Drags `part` to x (pressX: where the drag last took hold). False, with
  // nothing changed, when the shape would leave the panel or grow too narrow.
  static bool Move(int part, int x, int &pressX, int &left, int &width, int panelWidth);
};

// A cut-plane shape: a hatched bar whose mouse events go to the viewer.
class CutterShape : public QWidget {
  Q_OBJECT
public:
  CutterShape(TVolViewer *viewer, int axis, QWidget *panel);

protected:
  void paintEvent(QPaintEvent *) override;
  void mousePressEvent(QMouseEvent *e) override;
  void mouseMoveEvent(QMouseEvent *e) override;
  void mouseReleaseEvent(QMouseEvent *e) override;
  void leaveEvent(QEvent *) override;

private:
  TVolViewer *viewer;
  int axis;
};

class TVolViewer : public QFrame {
  Q_OBJECT
public:
  static TVolViewer *getInstance();
  static void deleteInstance();
  // The viewer if one exists.
  static TVolViewer *peekInstance();

  explicit TVolViewer(QWidget *parent = nullptr);
  ~TVolViewer() override;

  // Throws when the domain has no multi-channel session; nothing is built then.
  void init(ThreeDPluginInstance *plugin, WinDomainInterface *domain);
  void setParent(QWidget *parent);
  // The scene follows the frame: nothing to re-bind with Qt's widgets.
  void updateRenderWindowHandles() {}
  void SetIcons();
  void setupRenderer();
  void UpdateViewingControls();
  void SetPlaneProjection(int axis);
  void UpdateVolumeView();
  void BeginInteract();
  void DoInteract();
  void EndInteract();
  void clear() {}

  // ---- Handlers
  void InteractionModeComboChange();
  void SliceSelectorChange(int axis);
  void EnabledCheckBoxClick(int axis);
  void OpacityTrackBarChange();
  void WinMaxSpinEditChange();
  void ShowOpacityButtonClick();
  void ShowVoiButtonClick();
  void ShowVOIBoxClick() {}
  void CloseBitBtnClick() {}
  void VolumeCutterSliderMouseDown(int axis, int x);
  void VolumeCutterSliderMouseMove(int axis, int x);
  void VolumeCutterSliderMouseUp(int axis);
  void VolumeCutterSliderMouseLeave(int axis);

  // ---- The parts, for the callers that inspect them
  TViewerDock *GetDock() const { return dock; }
  TvtkBorlandRenderWindow *GetRenderWindowControl() const { return renderWindow; }
  ImageVolumeHandler *GetVolumeHandler() const { return volumeHandler; }
  PlaneRenderer *GetPlaneRenderer() const { return planeRenderer; }
  VolumeRenderer *GetVolumeRenderer() const { return volumeRenderer; }
  OrientationBoxRenderer *GetOrientationBox() const { return orientationBox; }
  BoxVoi *GetVoiBox() const { return voiBox; }
  TMCDomainInterface *GetMCDomain() const { return mcDomain; }

  QWidget *Panel1 = nullptr;
  QTabWidget *SliceViewControl = nullptr;
  QWidget *VolRendTabSheet = nullptr;
  QWidget *PlaneViewTab = nullptr;
  QPushButton *ShowOpacityButton = nullptr;
  QGroupBox *CutPlaneBox = nullptr;
  std::array<QLabel *, 3> volLabels{};
  std::array<QWidget *, 3> VolumeCutterPanel{};
  std::array<CutterShape *, 3> VolumeCutterSlider{};
  QGroupBox *PlaneScrollerBox = nullptr;
  std::array<QLabel *, 3> planeLabels{};
  std::array<QSlider *, 3> SliceSelector{};
  std::array<QCheckBox *, 3> EnabledCheckBox{};
  std::array<QToolButton *, 3> RstBitBtn{};
  QSlider *OpacityTrackBar = nullptr;
  QGroupBox *WinWidthSpinEdit = nullptr;
  QSpinBox *WinMaxSpinEdit = nullptr;
  QSpinBox *WinMinSpinEdit = nullptr;
  QComboBox *InteractionModeCombo = nullptr;
  QWidget *ImagePanel = nullptr;
  QMenu *fPopupMenu = nullptr;

private:
  void SetModePage(QWidget *page, bool cutPlanes, bool planeScroller);
  void PlaceCutter(int axis);

  QPointer<TViewerDock> dock;
  TvtkBorlandRenderWindow *renderWindow = nullptr;
  WinDomainInterface *domain = nullptr;
  vtkRenderer *vtkRendererReady = nullptr;
  ImageVolumeHandler *volumeHandler = nullptr;
  ThreeDPluginInstance *pluginInstance = nullptr;
  PlaneRenderer *planeRenderer = nullptr;
  VolumeRenderer *volumeRenderer = nullptr;
  OrientationBoxRenderer *orientationBox = nullptr;
  BoxVoi *voiBox = nullptr;
  int cutterX = 0;
  TMCDomainInterface *mcDomain = nullptr;
};

// Installs the makers of actions 3 and 6 (the volume viewer's part).
void installVolViewerMaker();
