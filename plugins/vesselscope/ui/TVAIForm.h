#pragma once
// The VAI window Vesselscope opens on an image window: four reformat panels
// (Volumetrix parents its viewers into them), the series strip and the
// analysis panel, over the multi-channel domain Volumetrix makes for the
// window's domain. It needs Bolusflow; Studybase, when loaded, goes to the
// analysis panel. The window closes when the image window it was opened on
// or the functional series closes; a new reformat domain does not move it.

#include "plugins/vesselscope/VAIFormTools.h"
#include "plugins/vesselscope/VAIPluginInstance.h"
#include "utilities/Observable.h"

#include <QMainWindow>
#include <QPointer>

#include <utility>
#include <vector>

class QAction;
class QFrame;
class QLabel;
class QSplitter;
class QToolButton;
class TMCDomainInterface;
class TVAIVolRendFrame;
class TVAIWinDomainFrame;
class VLMHostInterface;
class VLMPluginInstanceInterface;
class WinDomainInterface;

class TVAIForm : public QMainWindow, public Observer, public VAIWindowInterface {
public:
  // The handshake with Volumetrix; a domain that gets no multi-channel
  // domain raises "TVAIForm():\tTMCDomain interface not found.".
  TVAIForm(QWidget *owner, WinDomainInterface *domain, VLMHostInterface *host);
  ~TVAIForm() override;

  // ---- VAIWindowInterface
  void showWindow() override;
  void restoreWindow() override;
  void deleteAnalysisFrame() override;
  void cleanUp() override {}
  void release() override;

  void obsUpdate(Observable *source, unsigned long long aspects) override;
  void FormShow();
  void Exit1Click() { close(); }
  void UpdateActions();

  VAIFormTools &tools() { return fTools; }
  TMCDomainInterface *MCDomain() const { return fMCDomain; }
  WinDomainInterface *FuncDomain() const { return fFuncDomain; }
  TVAIWinDomainFrame *DomainFrame() const { return fDomainFrame; }
  bool IsClosing() const { return fIsClosing; }

  QToolButton *fRoiShapeBtn, *PixTraceInteractionToolButton, *ImgInteractionToolButton, *ResetToolButton,
      *ImageVOIButton, *LesionSegmToolButton;
  QFrame *BackPanel, *DomainPanel, *VolControlPanel;
  QSplitter *MenuFrameSplitter;
  QFrame *Panel1, *Panel2, *Panel3, *Panel4;
  QLabel *Panel4Caption;
  QAction *Exit1, *fRoiAction, *PixEditAction, *fVoiAction, *ToggleMaskAction, *ToggleOvlAction;

protected:
  void closeEvent(QCloseEvent *event) override;
  void showEvent(QShowEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void BuildForm();
  void setupIcons();
  void Observe(WinDomainInterface *window);
  void Unobserve(WinDomainInterface *window);
  void StopObserving();
  void DetachFromDomain();
  void ClearCookies();
  bool Listed(WinDomainInterface *window) const;

  WinDomainInterface *fWinDomain;
  WinDomainInterface *fFuncDomain = nullptr;
  VLMHostInterface *host;
  TMCDomainInterface *fMCDomain = nullptr;
  VLMPluginInstanceInterface *fVolumetrixPlugin = nullptr;
  VLMPluginInstanceInterface *fBolusflowPlugin = nullptr;
  VLMPluginInstanceInterface *fStudybasePlugin = nullptr;
  TVAIWinDomainFrame *fDomainFrame = nullptr;
  QPointer<TVAIVolRendFrame> fFrame;
  VAIFormTools fTools;
  WinDomainInterface *fOwnerDomain;
  bool fIsClosing = false;
  bool fShown = false;
  bool fStripLaidOut = false;
  std::vector<std::pair<WinDomainInterface *, Observable *>> fObserved;
};

// Installs the window maker for Vesselscope's action 0; Remove takes it away.
void InstallVesselscopeWindows();
void RemoveVesselscopeWindows();
