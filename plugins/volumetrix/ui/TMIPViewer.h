#pragma once
// The maximum intensity projection of the current domain inside the task
// pipeline's viewing window (Volumetrix actions 0 and 1). It builds its own
// 16-bit volume of the domain's images (absolute values, rows upside down,
// slices in list order) and renders it with the GPU ray caster in maximum
// intensity blending. A header bar at the bottom resets the camera, picks the
// interpolation, floats the viewer into a TViewerDock and back ("Undock" /
// "Dock": Qt has no drag-docking of frames, so these sections are the way)
// and opens the help. Process-wide singleton; main thread only.

#include <QFrame>
#include <QString>

#include <array>

class QAction;
class QMenu;
class QToolButton;
class TvtkBorlandRenderWindow;
class WinDomainInterface;
class vtkColorTransferFunction;
class vtkImageData;
class vtkPiecewiseFunction;
class vtkRenderer;
class vtkVolume;
class vtkVolumeProperty;

class TMIPViewer : public QFrame {
  Q_OBJECT
public:
  // The viewer, made without a parent on first use.
  static TMIPViewer *getInstance();
  static void deleteInstance();
  // The viewer if one exists.
  static TMIPViewer *peekInstance();
  // How many viewers were made in this process.
  static int InstancesMade();

  explicit TMIPViewer(QWidget *parent = nullptr);
  ~TMIPViewer() override;

  // The viewer takes the room of the window it is placed in and asks for none,
  // so that the reformat window's panels keep their shares.
  QSize sizeHint() const override { return {0, 0}; }
  QSize minimumSizeHint() const override { return {0, 0}; }

  // Moves the frame into `parent`, filling it.
  void setParent(QWidget *parent);
  // The scene follows the frame: nothing to re-bind with Qt's widgets.
  void updateRenderWindowHandles() {}
  // Builds the scene on the first call; later calls keep it.
  void init(WinDomainInterface *domain);
  void clear();

  // ---- Handlers
  void fRstCamActionExecute();
  void fHeaderControlSectionClick(int section);
  void FrameEndDock();
  void FrameStartDock();
  void fNNIntrplActionExecute();
  void fLinIntrplActionExecute();
  void fHelpActionExecute();

  // ---- What the scene is made of (null before init)
  TvtkBorlandRenderWindow *GetRenderWindowControl() const { return renderWindow; }
  vtkImageData *GetImageData() const { return imageData; }
  vtkVolume *GetVolume() const { return mipVolume; }
  vtkVolumeProperty *GetVolumeProperty() const { return volumeProperty; }
  WinDomainInterface *GetDomain() const { return domain; }
  QWidget *HostParent() const { return hostParent; }
  QString SectionText(int section) const;
  int SectionImage(int section) const { return sectionImages[static_cast<size_t>(section)]; }
  QAction *NearestAction() const { return fNNIntrplAction; }
  QAction *LinearAction() const { return fLinIntrplAction; }

private:
  void SetSection(int section, const QString &text, int image);
  // 0 nearest neighbour, 1 linear; checks the matching action.
  void SetInterpolation(int type);

  std::array<QToolButton *, 4> sections{};
  std::array<int, 4> sectionImages{};
  QWidget *fHeaderControl = nullptr;
  QAction *fNNIntrplAction = nullptr;
  QAction *fLinIntrplAction = nullptr;
  QAction *fRstCamAction = nullptr;
  QAction *fFileSaveAsAction = nullptr;
  QAction *fHelpAction = nullptr;
  QMenu *fPopupMenu = nullptr;

  TvtkBorlandRenderWindow *renderWindow = nullptr;
  WinDomainInterface *domain = nullptr;
  vtkImageData *imageData = nullptr;
  QWidget *hostParent = nullptr;
  vtkRenderer *vtkRendererReady = nullptr;
  vtkVolume *mipVolume = nullptr;
  int columns = 0, rows = 0, slices = 0;
  vtkVolumeProperty *volumeProperty = nullptr;
  float spacing[3] = {1, 1, 1};
};
