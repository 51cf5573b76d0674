#pragma once
// The image window: the view and controller of one window domain. It shows
// the domain's current image through the renderer with its colour bar,
// scroll bar, status line and progress bar, turns mouse and keyboard input
// into calls on the domain, owns the domain and the tool windows of the
// series, and is the BaseWinInterface through which the domain reaches it.
//
// The picture is the renderer's 24-bit bitmap of the displayed size, shown
// one to one. TMainWin shows series loaded from files, TDerivedWin results.

#include "app/domain/WinDomain.h"
#include "app/view/TRenderer.h"
#include "pixstore/BaseWinInterface.h"
#include "pixstore/TRGBBitmap.h"
#include "regionkit/RoiMessages.h"
#include "utilities/Observable.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

class QAction;
class QComboBox;
class QDrag;
class QFileDialog;
class QFrame;
class QLabel;
class QMenu;
class QProgressBar;
class QScrollBar;
class TLineProfile;
class TMovieForm;
class TPixelEditForm;
class TPolyRoiControl;
class TSegmentForm;
class TSizeableShape;
class TSizeableShapeWidget;
class TWinLWForm;
class TZoomForm;

class TBaseWin;

// The picture area: shows the window's bitmap one to one and hands the mouse
// to its window. Without a drawing mode a left press that moves past the
// drag distance drags the window's series.
class TImageArea : public QWidget {
public:
  TImageArea(TBaseWin *win, QWidget *parent);

protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void dragEnterEvent(QDragEnterEvent *event) override;
  void dropEvent(QDropEvent *event) override;

private:
  TBaseWin *win;
  QPoint pressed{-1, -1};
};

class TBaseWin : public QWidget, public Observer, public BaseWinInterface, public RoiMessageTarget {
  Q_OBJECT
public:
  // Takes the domain (a new one when null); the window owns it either way.
  TBaseWin(QWidget *owner, WinDomain *domain);
  ~TBaseWin() override;

  virtual bool IamADerivedWin() const = 0;
  WinDomain *getDomain() const { return domain.get(); }
  Renderer *getRenderer() const { return renderer.get(); }
  // The renderer's picture, as the window shows it.
  const TRGBBitmap &Picture() const { return picture; }
  QImage PictureImage() const;
  // The window that made this one, told when a derived window closes.
  QWidget *OwnerWindow() const { return owner; }

  // ---- Observer
  void obsUpdate(Observable *source, unsigned long long aspects) override;

  // ---- BaseWinInterface
  WinDomainInterface *getDomainIF() override { return domain.get(); }
  WinDomain *newDerivedDomain(bool notifyOwnerOnClose, bool show, bool sameSize,
                              QWidget *placeNextTo) override;
  WinDomainInterface *newDerivedDomainIF(bool notifyOwnerOnClose, bool show, bool sameSize,
                                         QWidget *placeNextTo) override;
  std::unique_ptr<WinDomainIFList> newDerivedDomainIFList(int count, bool notifyOwnerOnClose, bool show,
                                                          bool sameSize) override;
  QImage *getColorPaletteBitmap() override { return &colorBarImage; }
  QImage *getOverlayPaletteBitmap() override { return &overlayPaletteImage; }
  QImage *getImagePictureBitmap() override;
  TImage *getTImage() override { return nullptr; }
  bool performGuiCommand(BaseWinCommandType command) override;
  std::string getSaveFileName() override { return saveFileName; }
  bool runSaveFileDialog(const std::string &title, const std::string &filter, const std::string &fileName,
                         const std::string &defaultExt) override;
  std::string getOpenFileName() override;
  plat::TStringList *getOpenFileNameList() override { return openFileNames.get(); }
  int getOpenFileFilterIndex() override { return openFilterIndex; }
  bool runOpenFileDialog(const std::string &title, const std::string &filter, const std::string &fileName,
                         TOpenOptions options) override;
  void setCursor(WinCursorType cursor) override;
  WinCursorType getCurrentCursor() override;
  TSegmentForm *getSegmentDialog() override;
  TPixelEditForm *getPixEditDlg() override;
  TPointList *getSegmentDialogPixels(bool windowCoordinates) override;
  THistogramForm *getRoiHistogramWin() override { return nullptr; }
  TArithmSettingsForm *getArithmSettingsWin() override;
  void updateRoiHistogramCurve(RoiValueList *) override {}
  TRoiIntensityForm *getRoiCurvesWin() override;
  QWidget *getRoiDisplayWin() override { return roiDisplayWin; }
  TImageInfoWin *getImInfoWin() override;
  void updateImageInfoWin(plat::TStringList *lines) override;
  TPolyRoi *getPolyRoi() override;
  TOverlaySettingsForm *getOverlaySetWin() override;
  void updateOverlaySettingsOverlayList() override;
  int getFormWidth() override { return width(); }
  void getLineEndPoints(int *start, int *end) override;
  void setLineEndPoints(int *start, int *end) override;
  void prepareDistanceAndProfile(int x, int y) override;
  TRect getActiveRect() override;
  void setActiveRect(int left, int top, int right, int bottom) override;
  void SetActiveRectShape(TShapeType shape) override;
  // The first showing of a region still 1 x 1 gives it a quarter of the
  // displayed size, centred.
  void displayActiveRect(bool show) override;
  void togglePixelEditorMode() override;
  bool isDerivedWin() override { return IamADerivedWin(); }
  // Whether the key went down since the last question about it.
  bool isKeyPressed(const char &key) override;
  bool ESC_pressed() override;
  QWidget *getComponent() override { return this; }
  void CmRoiMaskWinClose(TMessage &) override;
  void CloseWindow() override { close(); }

  // ---- Operations of the main form's actions and of the window's own
  void ChangeImSize(DisplaySize size);
  void DoChangeWinLW();
  // The arithmetic settings dialog, one per window, on the series' first image.
  void DoImageArithm();
  // The "ROI mask" dialog, one per window, beside the work.
  void DoImageRoiMask();
  void DoShowZoomInfo();
  void DoSetPalette(PaletteType type);
  void DoDuplicate();
  // Deletes the current image; the window goes with the last one.
  void DoDeleteImage();
  void DoCopy();
  void DoCopyColorbar();
  void SaveMosaicToAnalyze();
  void DoCollapse();
  void DoSubtract();
  void DoMovie();
  // "Image Info...": the information window for derived and multi-frame
  // series, the DICOM dump for the others.
  void DoDisplayInfo();
  // The header edit dialog on a copy of the series' attributes, applied to
  // every image of the series on OK.
  void DoEditDicom();
  // The region editor's statistics window.
  void DoShowRoiData();
  // Closes an open region buffer window, else opens one.
  void toggleShowRoiBuffer();
  bool ValueBufferWinShown() const;
  // "Series descriptor...": the domain asks for a new descriptor.
  void AddSeriesDescription1Click();
  // What to save (the save-type dialog), then the matching save.
  void DoSave();
  void SaveImages(bool all);
  // The file name the save dialog proposes.
  std::string SaveName(bool all) const;
  void getLine();
  void getLineProfile();
  void InterpolateImage();
  void UpdateBitmap();
  void UpdateImageTools();
  void UpdateColorBar(TPaletteBitmap *source);
  void SetColorBarMaxLabel();
  void setPosCaption();
  void ModifyOverlay();
  void CmTransparancyChange(bool sliderMoving);
  // The tool windows' reports, by message number.
  void Dispatch(TMessage &message) override;
  // The enabled and ticked states of the actions.
  void UpdateActions();

  // ---- Measuring line
  float getDistance();
  void displayDistance();
  void measureDistanceAndProfile(bool final);

  // ---- Mouse and keys on the picture (picture coordinates)
  void Image1MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, bool doubleClick, int x, int y);
  void Image1MouseMove(Qt::KeyboardModifiers shift, int x, int y);
  void Image1MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
  void dragMouse(plat::TPoint p);
  void endDragging(plat::TPoint p);
  // Without a drawing mode the picture can be dragged onto another window;
  // the top line above the picture starts a drag in every mode.
  bool CanDragPicture() const { return !drawEnabled; }
  // The start of a drag: the domain becomes the registry's current one
  // (where the modules' drop targets take the dragged series from).
  void Image1StartDrag();
  // Drags this window's series: what an image window, the ASL window's M0
  // field or the BOLD window accepts.
  void BeginDrag();
  // How a drag runs once made: the platform's drag unless set otherwise.
  static std::function<void(QDrag *)> &DragRunner();
  // The window has the user's attention: its domain becomes the current one.
  void FormActivate();
  // Another image window dropped on this one with the keys held at the drop,
  // or files.
  void DropWindow(TBaseWin *source, Qt::KeyboardModifiers keys = Qt::NoModifier);
  void DropFiles(const QStringList &files);
  // The live image window behind a drag's identifier, or null.
  static TBaseWin *FromDragId(quintptr id);
  // The active region as the user moves and sizes it over the picture.
  QWidget *ActiveRectWidget() const;

  // The size the image area is snapped to: the displayed size.
  QSize ImageAreaSize() const;
  // The window's size for an image area of side x side pixels.
  static QSize FormSize(int side);
  // What the user sees and sizes: the multiple-document frame, else the window.
  QWidget *Frame();
  QSize sizeHint() const override { return wantedSize; }

  // The form's parts.
  QFrame *TopPanel;
  QLabel *Label1;
  QComboBox *ScrollCombo;
  QLabel *TopCaptionLabel;
  QLabel *ColorBarMaxLabel;
  QScrollBar *ScrollBar1;
  QLabel *ColorBar;
  QFrame *ImagePanel;
  TImageArea *Image1;
  QLabel *StartPoint;
  QLabel *EndPoint;
  QLabel *OverlayPaletteImage;
  QLabel *PosLabel;
  QLabel *StatusBar1;
  QProgressBar *ProgressBar1;
  QMenu *MainPopMenu;
  QMenu *RoiPopMenu;

  QAction *ZoomAction;
  QAction *PanAction;
  QAction *WinLWAction;
  QAction *LoadOverlayAction;
  QAction *SaveOverlayAction;
  QAction *ModifyOverlayAction;
  QAction *DeleteOverlayAction;
  QAction *UpdateAction;
  QAction *OvlSetMinAction;
  QAction *WinLWPresetAction[4];
  QAction *ResetWLAction;
  QAction *Sort4DByInstanceAction;
  QAction *Sort4DbyTimeAction;
  QAction *SortDataAction;
  QAction *Create4DAction;
  QAction *PixelMaskAction;

  QPointer<TZoomForm> zoomForm;
  QPointer<TWinLWForm> winLWForm;
  QPointer<QWidget> overlaySetWin;
  QPointer<QWidget> roiDisplayWin;
  QPointer<TPolyRoiControl> polyRoi;
  QPointer<TSegmentForm> segmentDialog;
  QPointer<TPixelEditForm> pixEditDlg;
  QPointer<QWidget> roiMaskWin;
  QPointer<TArithmSettingsForm> arithmSettingsWin;

protected:
  void showEvent(QShowEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void closeEvent(QCloseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void keyReleaseEvent(QKeyEvent *event) override;
  void wheelEvent(QWheelEvent *event) override;
  void changeEvent(QEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void BuildForm();
  // Raises the window and makes it the active child.
  void BringToFront();
  // The main window's region, split-mosaic and save commands in the pop-up menu.
  void AddMainFormCommands();
  // Gives the window this size, through its frame when it has one.
  void ResizeClient(QSize client);
  // Places the labels of the top line and the status line with the progress bar.
  void LayoutLines();
  void FitStatusLine();
  void FormShow();
  void FormResize();
  void setDrawEnabled();
  void setDrawingCursor();
  void RefreshPicture();
  void ShowZoomedBuffer();
  void StretchOverlayPalette();
  plat::TPoint Snap(int x, int y);
  void CentreMarker(QLabel *marker, plat::TPoint p);
  plat::TPoint MarkerCentre(QLabel *marker) const;
  TLineProfile *LineProfile();

  std::unique_ptr<WinDomain> domain;
  std::unique_ptr<Renderer> renderer;
  QPointer<QWidget> owner;
  TRGBBitmap picture;
  // The picture as Qt draws it, converted when first asked for after a
  // refresh: a window nobody paints converts nothing.
  mutable QImage pictureImage;
  mutable bool pictureStale = false;
  QImage colorBarImage;
  QImage overlayPaletteImage;
  // The active region: 1 x 1 and hidden until shown, above the picture.
  std::unique_ptr<TSizeableShape> activeRect;
  TSizeableShapeWidget *activeRectWidget = nullptr;
  // Where the left button went down on the top line, for its drag.
  QPoint captionPressed{-1, -1};
  bool drawEnabled = false;
  bool shownOnce = false;
  bool snapping = false;
  bool mainFormCommandsAdded = false;
  // Where the main window's commands go in the pop-up menu.
  QAction *splitMosaicSlot = nullptr;
  QAction *saveSlot = nullptr;
  QSize wantedSize;
  // The domain's top caption; the label shows what fits of it.
  QString topCaption;
  bool startPointDragging = false;
  bool endPointDragging = false;
  bool escapeSeen = false;
  int lastKeySeen = 0;
  std::string saveFileName;
  std::unique_ptr<plat::TStringList> openFileNames;
  int openFilterIndex = 1;
  WinCursorType cursorType = NormalCursor;
};

class TMainWin : public TBaseWin {
  Q_OBJECT
public:
  explicit TMainWin(QWidget *owner);
  bool IamADerivedWin() const override { return false; }
  void LoadImages(plat::TStringList *files, int echoes, int slices, int dynamics,
                  void (*progress)(int, int, void *), void *data);
};

class TDerivedWin : public TBaseWin {
  Q_OBJECT
public:
  TDerivedWin(QWidget *owner, bool notifyOwnerOnClose);
  // Wraps an existing windowless domain, which the window then owns.
  TDerivedWin(QWidget *owner, WinDomain *domain);
  bool IamADerivedWin() const override { return true; }
  // To the right of a derived window, below any other; kept only when it
  // stays inside the frame.
  void setRelativePosition(QWidget *ref);
};

// The image windows' answers to the domain's processing dialogs and picture
// writers (app/domain/ProcessDialogs.h, app/fileio/PictureFileIO.h), installed while any
// image window exists unless other answers were installed first.
void InstallWindowDialogs();
void RemoveWindowDialogs();

// Shows an image window in the frame of `near` (its multiple-document area
// when it has one), else as a window of its own, and makes it the active
// child. Without `show` the window joins the frame hidden.
void ShowImageWindow(TBaseWin *window, QWidget *near, bool show = true);
