#pragma once
// The multi-channel window Layerblend opens on an image window: four reformat
// panels in a two-by-two splitter (Volumetrix parents its viewers into them),
// the series strip on the left and the analysis panel on the right, bound to
// the multi-channel domain Volumetrix makes for the window's domain. The
// window is owned by that image window and closes when the structural or the
// functional window closes.

#include "plugins/layerblend/MCFormTools.h"
#include "plugins/layerblend/MCPluginInstance.h"
#include "utilities/Observable.h"

#include <QMainWindow>
#include <QPointer>

#include <vector>

class QAction;
class QActionGroup;
class QFrame;
class QLabel;
class QMenu;
class QSplitter;
class QToolBar;
class QToolButton;
class TMCDomainInterface;
class TMCVolRendFrame;
class TMCWinDomainFrame;
class VLMHostInterface;
class VLMPluginInstanceInterface;
class WinDomainInterface;

class TMCForm : public QMainWindow, public Observer, public MCWindowInterface {
public:
  // The handshake with Volumetrix; a domain that gets no multi-channel
  // domain raises "TMCForm():\tTMCDomain interface not found.".
  TMCForm(QWidget *owner, WinDomainInterface *domain, VLMHostInterface *host);
  ~TMCForm() override;

  // ---- MCWindowInterface
  void showWindow() override;
  void restoreWindow() override;
  void deleteAnalysisFrame() override;
  void cleanUp() override {}
  void release() override;

  void obsUpdate(Observable *source, unsigned long long aspects) override;
  void FormShow();
  void ExitItemClick() { close(); }
  // Accepts only a thumbnail picture of the strip, while the strip is there.
  bool Panel4DragOver(const QObject *source) const;
  void Panel1DragDrop();
  void Panel4DragDrop();
  // Mirrors the tools' state on buttons and actions (the action update).
  void UpdateActions();

  MCFormTools &tools() { return fTools; }
  TMCDomainInterface *MCDomain() const { return fMCDomain; }
  WinDomainInterface *WinDomain() const { return fWinDomain; }
  WinDomainInterface *FuncDomain() const { return fFuncDomain; }
  TMCWinDomainFrame *DomainFrame() const { return fDomainFrame; }
  bool IsClosing() const { return fIsClosing; }

  QToolBar *RoiToolBar, *InteractionToolbar, *SegmentationToolBar;
  QToolButton *fRoiShapeBtn, *PixTraceInteractionToolButton, *ImgInteractionToolButton, *ResetToolButton,
      *ImageVOIButton, *LesionSegmToolButton;
  QFrame *BackPanel, *DomainPanel, *VolControlPanel;
  QSplitter *LMDSplitterPanel1;
  QFrame *Panel1, *Panel2, *Panel3, *Panel4;
  QLabel *Panel4Caption;
  QMenu *ROIPopupMenu;
  QAction *ExitItem, *Measure1, *FreehandItem, *SplineItem, *RectangleItem;
  QAction *fRoiAction, *PixEditAction, *fVoiAction, *ToggleMaskAction, *ToggleOvlAction;

protected:
  void closeEvent(QCloseEvent *event) override;
  void showEvent(QShowEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void BuildForm();
  void setupIcons();
  void ApplyButtons();
  void StopObserving();
  void Observe(WinDomainInterface *window);
  void Unobserve(WinDomainInterface *window);
  // Nothing of the window may observe the multi-channel domain once
  // Volumetrix deletes it: the strip, the analysis panel, the window.
  void DetachFromDomain();
  // Clears the cookies the window set on the domain it was opened on.
  void ClearCookies();
  bool Listed(WinDomainInterface *window) const;

  WinDomainInterface *fWinDomain;
  WinDomainInterface *fFuncDomain = nullptr;
  VLMHostInterface *host;
  TMCDomainInterface *fMCDomain = nullptr;
  VLMPluginInstanceInterface *fVolumetrixPlugin = nullptr;
  VLMPluginInstanceInterface *fKtransmapPlugin = nullptr;
  TMCWinDomainFrame *fDomainFrame = nullptr;
  QPointer<TMCVolRendFrame> fFrame;
  MCFormTools fTools;
  WinDomainInterface *fOwnerDomain;
  bool fIsClosing = false;
  bool fShown = false;
  bool fStripLaidOut = false;
  // Window domains observed, with the observable attached to.
  std::vector<std::pair<WinDomainInterface *, Observable *>> fObserved;
};

// Installs the window maker for Layerblend's action 0; Remove takes it away.
void InstallLayerblendWindows();
void RemoveLayerblendWindows();
