#pragma once
// The 3D view of a diffusion analysis: the three planes of the reference
// series, an optional volume rendering, the BOLD overlays, the fibre tracts
// with their regions and groups, and an orientation box, in one render
// window under a small button bar. The diffusion window drives it through
// the diffusion view state, which it observes (and the BOLD view state when
// one is bound); the popup menu and the "Draw ROI" button are its own
// controls. One viewer per process, made on first use; between analyses it
// is cleaned up and bound again. Main thread only.

#include "utilities/Observable.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <string>

class BusyCursorScope;
class FiberActors;
class FiberRenderer;
class ImageVolumeHandler;
class OrientationBoxRenderer;
class PlaneRenderer;
class QAction;
class QMenu;
class QPushButton;
class QToolButton;
class TBOLDDomainInterface;
class TDiffusionDomainInterface;
class ThreeDPluginInstance;
class TvtkBorlandRenderWindow;
class VolumeRenderer;
class WinDomainInterface;
class vtkCamera;

class TFiberTractsViewer : public QWidget, public Observer {
  Q_OBJECT
public:
  // A file dialog's question and answer; an empty name is a cancel.
  struct FileQuestion {
    bool save = true;
    std::string filter;  // "Text (*.x)|*.x|..." pairs
    int filterIndex = 1; // from 1
    std::string folder;
  };
  struct FileAnswer {
    std::string name;
    int filterIndex = 1;
  };
  // The program's defaults show Qt's dialogs; tests answer them.
  static std::function<FileAnswer(QWidget *, const FileQuestion &)> &FileChooser();
  // The colour dialog: false for Cancel.
  static std::function<bool(QWidget *, unsigned char rgb[3])> &ColorChooser();
  // Where the popup menu opens (global coordinates); tests record it.
  static std::function<void(QMenu *, const QPoint &)> &PopupOpener();

  static TFiberTractsViewer *GetInstance();
  static TFiberTractsViewer *PeekInstance();
  static void DeleteInstance();

  explicit TFiberTractsViewer(QWidget *parent = nullptr);
  ~TFiberTractsViewer() override;

  // ---- Life cycle
  void SetFrameParent(QWidget *parent);
  void SetDiffusionDomainInterface(TDiffusionDomainInterface *d);
  void SetBOLDDomainInterface(TBOLDDomainInterface *d);
  void Init(ThreeDPluginInstance *instance);
  void InitSettings();
  void StoreSettings();
  // Throws without a parent.
  void Show();
  void CleanUp();

  // ---- Display
  void SetInputImages();
  void RenderPlanes();
  void RenderOutline();
  void UpdateSlicePosition(int axis);
  void SetPlaneVisibility(int axis, bool visible);
  void UpdatePlaneOpacity();
  void RenderVolume();
  void UpdateVolumeView();
  void BeginInteract();
  void DoInteract();
  void EndInteract();
  void ShowVolumeOpacityFunction();
  void RenderFibers();
  void UpdateFiberOpacity();
  void ChangeInputDomain();
  void RenderOverlays(int index);
  void UpdateOverlayThresholds();
  void UpdateOverlayVisibility(bool all);
  void UpdateOverlayColor(bool all);
  void SetPlaneProjection(int axis);
  void SetScreenCursor(bool busy);

  // ---- Camera and animation
  void SaveActiveCamera();
  void RestoreSavedCamera();
  void Rotate();
  void Zoom();
  void SaveAnimation();

  // ---- Mouse and drag and drop (positions as the interactor gives them,
  // y from the bottom)
  void SetMouseDown(int x, int y);
  void SetMouseUp(int x, int y);
  bool fRenderWindowDragOver(const QObject *source) const;
  void fRenderWindowDragDrop();

  // ---- Regions, groups and outputs
  void ToggleVoi(bool on);
  void ToggleRoi(bool on);
  void DrawRoiButtonClick();
  void AddPendingVoi();
  void ClearVois();
  void ShowCurrentVoi();
  void SetCurrentVoiType();
  void GroupCurrentFibers();
  void ClearGroupedFibers();
  void UpdateGroupedFiberColor();
  void SaveAddedVois(const std::string &fileName);
  void LoadAddedVois();
  void ExportFibers();
  void MaskFAThreshold();
  // The default folder of the region files, made when missing.
  static std::string VoiFolder();

  // ---- Menu handlers
  void MaxWindowItemClick();
  void InteractionModeItemClick(QAction *item);
  void PlaneInterpolationItemClick(QAction *item);
  void FiberDirectionColorItemClick();
  void SetFiberColorItemClick();
  void HideOrientationBoxItemClick();
  void ApplyDTIColorsItemClick();
  void PopupMenuPopup();
  void SaveSnapshotToFileItemClick();
  void SaveSnapshotToDBItemClick(bool fromItem = true);
  void SaveVoisItemClick();
  void HideVoiActionUpdate();
  void HideVoiActionExecute();

  void obsUpdate(Observable *source, unsigned long long aspects) override;

  // ---- For the callers that inspect it
  TvtkBorlandRenderWindow *GetRenderWindow() const { return renderWindow; }
  ImageVolumeHandler *GetVolumeHandler() const { return volumeHandler; }
  PlaneRenderer *GetPlaneRenderer() const { return planeRenderer; }
  FiberRenderer *GetFiberRenderer() const { return fiberRenderer; }
  VolumeRenderer *GetVolumeRenderer() const { return volumeRenderer; }
  OrientationBoxRenderer *GetOrientationBox() const { return orientationBox; }
  TDiffusionDomainInterface *GetDiffusionDomain() const { return diffusionDomain; }
  TBOLDDomainInterface *GetBOLDDomain() const { return boldDomain; }
  bool IsInitialised() const { return initialised; }
  bool GetVoiMode() const { return voiMode; }
  bool GetRoiMode() const { return roiMode; }
  vtkCamera *GetSavedCamera() const { return savedCamera; }
  // The extension of filter `index` (1 ".bmp" ... 6 ".dcm", others ".jpg").
  static std::string SnapshotExtension(int index);
  static const char *SnapshotFilter();

  // Controls.
  QWidget *fButtonPanel;
  QToolButton *fMenuButton;
  QPushButton *fDrawROIButton;
  QWidget *f3DPanel;
  QMenu *PopupMenu;
  QAction *MaxWindowItem;
  QMenu *SaveSnapshotItem;
  QAction *SaveSnapshotToFileItem;
  QAction *SaveSnapshotToDBItem;
  QAction *SaveVoisItem;
  QMenu *InteractionModeItem;
  QAction *JoystickModeItem;
  QAction *TrackballModeItem;
  QAction *FlightModeItem;
  QMenu *PlaneInterpolationItem;
  QAction *PlaneInterpolationOnItem;
  QAction *PlaneInterpolationOffItem;
  QMenu *WinLevelItem;
  QAction *ApplyDTIColorsItem;
  QAction *FiberDirectionColorItem;
  QAction *SetFiberColorItem;
  QAction *HideVoiAction;
  QAction *HideOrientationBoxItem;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  class MouseDownCallback;
  class MouseUpCallback;
  class RenderCallback;

  void BuildControls();
  void Invalidate();
  void DisplayAllFibers();
  void VoiModeOff();
  void RoiModeOff();
  WinDomainInterface *NamedDomain(const std::string &name) const;
  // A save dialog's answer with the filter's extension added when it has none.
  std::string AskSnapshotName(int filterIndex, const std::string &filter);

  TvtkBorlandRenderWindow *renderWindow = nullptr;
  WinDomainInterface *inputDomain = nullptr;
  TDiffusionDomainInterface *diffusionDomain = nullptr;
  TBOLDDomainInterface *boldDomain = nullptr;
  ThreeDPluginInstance *pluginInstance = nullptr;
  ImageVolumeHandler *volumeHandler = nullptr;
  PlaneRenderer *planeRenderer = nullptr;
  FiberRenderer *fiberRenderer = nullptr;
  std::unique_ptr<FiberActors> fiberActors;
  VolumeRenderer *volumeRenderer = nullptr;
  OrientationBoxRenderer *orientationBox = nullptr;
  bool initialised = false;
  unsigned long mouseDownTag = 0, mouseUpTag = 0, renderTag = 0;
  int mouseDownX = -1, mouseDownY = -1;
  bool voiMode = false;
  bool roiMode = false;
  vtkCamera *savedCamera = nullptr;
  // What double-clicking the view does: the parent panel's double click.
  std::function<void()> doubleClick;
  std::unique_ptr<BusyCursorScope> busyCursor;
};

// Installs the maker of action 2 (the viewer in the viewing window, fed as
// the plug-in's action does) and its removal.
void installFiberTractsViewerMaker();
