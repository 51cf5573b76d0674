#pragma once
// The multi-planar reformat window: three views (axial, coronal, sagittal)
// of one series with its overlays, the cross-hair lines, orientation,
// coordinate, pixel and transformation labels, the mode buttons and the menu
// actions. Everything it shows and every rule it follows lives in the
// headless MPRModel; the window passes events in and shows the result. Made
// for one domain, it reports its closing to its owner (message 0x823A) and
// frees itself.

#include "app/mpr/MPRModel.h"
#include "app/mpr/MPRWindowRules.h"
#include "utilities/Observable.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <string>

struct TMessage;
class QAction;
class QFrame;
class QLabel;
class QMenu;
class QMenuBar;
class QStatusBar;
class QTimer;
class QGridLayout;
class QSplitter;
class QToolButton;
class WinDomain;
class TMPRForm;
class TManCoregDomainInterface;
class TWinDomainFrame;

// One view image: the composed picture of its plane, stretched over the control.
class MPRViewImage : public QWidget {
  Q_OBJECT
public:
  MPRViewImage(TMPRForm *form, int view, QWidget *parent);
  int View() const { return view; }

protected:
  void paintEvent(QPaintEvent *) override;
  void mousePressEvent(QMouseEvent *e) override;
  void mouseMoveEvent(QMouseEvent *e) override;
  void mouseReleaseEvent(QMouseEvent *e) override;
  void mouseDoubleClickEvent(QMouseEvent *e) override;
  void enterEvent(QEvent *) override;
  void leaveEvent(QEvent *) override;
  void resizeEvent(QResizeEvent *) override;
  // A thumbnail of the data panel dropped on a view shows its series.
  void dragEnterEvent(QDragEnterEvent *e) override;
  void dragMoveEvent(QDragMoveEvent *e) override;
  void dropEvent(QDropEvent *e) override;

private:
  TMPRForm *form;
  int view;
};

class TMPRForm : public QWidget, public Observer {
  Q_OBJECT
public:
  TMPRForm(QWidget *owner, WinDomain *domain);
  ~TMPRForm() override;
  WinDomain *getDomain() const { return domain; }
  MPRModel &Model() { return model; }
  bool IsBuilt() const { return model.IsBuilt(); }

  // Copies the reformatted series into new image windows.
  void fCopyAllToMainActionExecute();
  void fCopyCurrToMainActionExecute();

  // ---- life cycle and modes
  // Rebuilds the window on another domain (nothing for the shown one, or
  // while the overlay is the active component, unless forced).
  void SetWinDomain(WinDomain *domain, bool force);
  // Enters the modes the task pipeline holds; true when one was entered.
  bool SetupModes();
  void ClearModes();
  // Maximises or restores pane 1 to 4 (4: the interaction panel's viewing area).
  void TogglePanelMaxState(int pane);
  const app::detail::MPRSplit &Split() const { return split; }
  void ToggleMenuItems(bool enable);
  // The right-hand panel of the interaction pages.
  void SetInteractionMode(bool on);
  void SetUpCoregFrame();
  void SetUpCoreg();
  void CleanUpCoreg();
  void ToggleCoregMenuItems(bool enable);
  // Mode actions' visibility by the plug-ins the host has loaded.
  void UpdateModeActions();
  // The data panel on the left.
  void SetUpDataFrame();
  void CleanUpDataFrame();
  TWinDomainFrame *DataFrame() const { return dataFrame; }
  QWidget *LeftPanel() const { return leftPanel; }
  QWidget *RightPanel() const { return rightPanel; }
  QWidget *ViewingPanel() const { return panels[3]; }

  // ---- view commands
  void SetLWPrst(int preset);
  // Loads the pixel label list ("Import pixel labels..." after its dialog).
  void ImportPixLbls(const std::string &fileName);
  // Status bar panel 3: the long part of the application's current hint.
  void DisplayHint(const QString &hint);
  QMenu *PopupMenu() const { return popupMenu; }
  QMenuBar *MenuBar() const { return menuBar; }
  // The active view with its visible annotations.
  QImage CopyToBitmap();
  void CopyToClipboard();
  // Writes the shown series (the overlay's while it is the active component)
  // with the user transformation folded into its affine matrix; filter 1 NIfTI, 2 DICOM.
  void SaveAs(const std::string &fileName, int filter);

  // The closing warning: shows the text with a "do not warn again" box and
  // returns whether to warn next time. Replaceable for tests.
  std::function<bool(const QString &text, bool warnAgain)> onTransfWarning;

  // Operations the image window's domain calls when its overlays or palettes change.
  void UpdateOverlay(int index, bool setMin, bool setMax) { model.UpdateOverlay(index, setMin, setMax); }
  void UpdateOverlayVisibility() { model.UpdateOverlayVisibility(); }
  void UpdateOverlayPalette() { model.UpdateOverlayPalette(); }
  void UpdatePalette(const TPaletteBitmap *bmp) { model.UpdatePalette(bmp); }
  void AddOverlays(bool update);
  void DeleteOverlays();
  // Overlay display changes told by the domain's dialogs (window messages).
  void CmOvlWinChange() { model.UpdateBitmaps(false); }
  void CmInvOverlay() { model.UpdateBitmaps(false); }
  void CmTransparancyChange();
  void CmHideOverlay();
  void CmOverlayPaletteChange();
  void CmHideColorbar();
  void UpdateOvlOpcty() { model.UpdateBitmaps(false); }
  void UpdateOvlHide() { model.UpdateBitmaps(false); }
  void UpdateOvlPal() { model.UpdateOvlPal(); }
  // The messages of these handlers; others are not the window's.
  void Dispatch(TMessage &message);

  // The actions by name (the names the menus and tests use), null when unknown.
  QAction *Action(const QString &name) const;
  MPRViewImage *ViewImage(int view) const { return views[static_cast<size_t>(view - 1)]; }
  QFrame *Line(int view, bool horizontal) const;
  QLabel *StatusPanel(int i) const { return status[static_cast<size_t>(i)]; }
  QLabel *TrfLabel(int view) const { return trfLbls[static_cast<size_t>(view - 1)]; }
  QLabel *PixelLabel(int view) const { return pixLbls[static_cast<size_t>(view - 1)]; }
  QLabel *OrientationLabel(int view) const { return udlOriLbls[static_cast<size_t>(view - 1)]; }
  QToolButton *ResetButton(int view) const { return rstBtns[static_cast<size_t>(view - 1)]; }

  // Shows what the model holds: lines, labels, panels, cursor, status bar.
  void SyncAnnotations();
  void ViewGeometryChanged(int view);

  // The shown domain closing (aspect 0) closes the window; its planes go at
  // once. The pipeline's tasks switch the modes, the manual co-registration
  // state moves the overlay.
  void obsUpdate(Observable *source, unsigned long long aspects) override;
  // Ctrl+C and Ctrl+F4 while this window or one of its children has the key.
  bool eventFilter(QObject *watched, QEvent *event) override;

protected:
  void closeEvent(QCloseEvent *event) override;
  void showEvent(QShowEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

private:
  void CreateActions();
  void CreateFileActions();
  void CreateTransformActions();
  void CreateViewActions();
  void CreateLineStepActions();
  void CreateViews();
  void WireModel();
  void Show();
  // The volumes of the domain, watched from then on; a failure is shown and leaves none.
  void BuildFromDomain();
  QAction *AddAction(const char *name, const QString &caption, const QString &shortcut = {},
                     const QString &hint = {}, bool checkable = false);
  void ScanAllPlanes();
  void ServeScan();
  void ApplyCursor();
  void UpdateVertexMarkers();
  void UpdateColourBar();
  void CreateModeActions();
  void CreateCommandActions();
  // The main menu (bar) or the views' pop-up menu (popup) from the actions.
  void BuildMenus(QMenuBar *bar, QMenu *popup);
  // Enabled states that depend on the model and on ToggleMenuItems.
  void UpdateCommandStates();
  void ModeChanged(const char *action, bool checked);
  void RunMode(const char *action, bool checked);
  void PipelineUpdate(unsigned long long aspects);
  void CoregUpdate(unsigned long long aspects);
  void ApplySplit();
  void Detach();
  bool FormCloseWarning();
  void DeleteOverlay(bool all);
  // The derived series a copy goes to, shown in its own window.
  WinDomain *CopyTarget();

  QWidget *owner;
  WinDomain *domain;
  MPRModel model;
  bool closingSent = false;
  bool observing = false;
  // The views follow the domain's overlays (off after one could not be taken).
  bool followOverlays = true;
  QMenuBar *menuBar = nullptr;
  QMenu *popupMenu = nullptr;
  bool menuItemsEnabled = true;
  QStatusBar *statusBar = nullptr;
  std::array<QWidget *, 4> panels{};
  std::array<MPRViewImage *, 3> views{};
  std::array<QFrame *, 6> lines{};
  std::array<QLabel *, 3> udlOriLbls{}, ovlOriLbls{}, pixLbls{}, crdLbls{}, trfLbls{};
  std::array<QToolButton *, 3> rstBtns{}, rstVtxBtns{};
  std::array<QFrame *, 3> vtxMarkers{};
  std::array<QLabel *, 4> status{};
  QLabel *palImg = nullptr;
  QTimer *scanTimer = nullptr;
  QGridLayout *grid = nullptr;
  QSplitter *rightSplitter = nullptr; // the views beside the interaction panel
  QWidget *leftPanel = nullptr, *rightPanel = nullptr;
  TWinDomainFrame *dataFrame = nullptr;
  TManCoregDomainInterface *coregObserved = nullptr;
  bool pipelineObserved = false;
  bool modesSetUp = false;
  app::detail::MPRSplit split;
  QPointer<QWidget> winLWForm, ovlSetForm;
  std::vector<TImageVolume *> ovlVolPtrs;
};
