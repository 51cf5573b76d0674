#pragma once
// The window a plug-in opens on an image window over a multi-channel domain
// of Volumetrix (Layerblend's multi-channel window and Vesselscope's VAI
// window share this body; each derives its window from TwinForm over traits
// of its own and builds its form itself): four reformat panels (Volumetrix
// parents its viewers into them), the series strip and the analysis panel,
// bound to the multi-channel domain Volumetrix makes for the window's domain.
// The window is owned by that image window and closes when the image window
// it follows or the functional series closes. Main thread only.
//
// The derived window builds its form, then runs Handshake() in its
// constructor and Teardown() in its destructor (so that a failed handshake,
// which raises, tears nothing down), and gives FormShow(), which lays the
// window out when it is first shown.
//
// Traits give:
//   using Window, Frame, Strip, Tools   the window interface of the plug-in's
//                              instance, the analysis panel's widget, the
//                              series strip and the window's tools
//   kPlugin, kFormCookie       the plug-in's name and the window's cookie
//   kPartner, kNoPartner       the module the analysis runs through, and the
//                              message when it is not loaded
//   kOptionalPlugin            a module the panel uses when it is loaded
//                              (nullptr: none)
//   kFrameParentCookie         the cookie of the panel's area
//   kNoDomain                  what the handshake raises without a domain
//   kViewersBeforePanel        Volumetrix opens the viewers (its action 4)
//                              before the panel is bound; otherwise last
//   kFollowsReformatDomain     a new reformat domain (aspect 41) moves the
//                              window's observation to it
//   kStripFollowsWindowsToItsEnd  when the window is destroyed, the strip
//                              only leaves the domain and keeps following
//                              its series until it goes itself
//   kOverlayActionFollows      the overlay toggle's action follows the tools
//   TakeDomain(domain, window)   the window's claim on the domain
//   HandPlugins(panel, volumetrix, partner, optional)
//   DetachPanel(panel, domain) nothing of the panel reaches the domain
//   WindowGone()               what the window's end resets, closing or not

#include "modloader/VLMHostInterface.h"
#include "modloader/VLMPluginInstanceInterface.h"
#include "pixstore/WinDomainInterface.h"
#include "platform/rtl/Exception.h"
#include "plugins/mcshared/TwinFormTools.h"
#include "stagechain/TMCDomainInterface.h"
#include "utilities/MessageSink.h"
#include "utilities/Observable.h"
#include "utilities/ui/TIconManager.h"
#include "utilities/ui/TThumbnailForm.h"

#include <QAction>
#include <QCloseEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

template <class Traits> class TwinForm : public QMainWindow, public Observer, public Traits::Window {
public:
  using Frame = typename Traits::Frame;
  using Strip = typename Traits::Strip;
  using Tools = typename Traits::Tools;

  // ---- The window interface of the plug-in's instance
  void showWindow() override { show(); }
  void restoreWindow() override {
    showNormal();
    raise();
    activateWindow();
  }
  void deleteAnalysisFrame() override { Frame::deleteInstance(); }
  void cleanUp() override {}
  void release() override { deleteLater(); }

  void obsUpdate(Observable *source, unsigned long long aspects) override {
    if (fMCDomain && source == fMCDomain) {
      if (Domain::containsAspect(aspects, 52)) {
        fTools.PixEditSwitchedOff();
        PixEditAction->setChecked(false);
      }
      if constexpr (Traits::kFollowsReformatDomain) {
        if (Domain::containsAspect(aspects, 41)) {
          Unobserve(fWinDomain);
          fWinDomain = fMCDomain->getMPRDomain();
          Observe(fWinDomain);
        }
      }
      if (Domain::containsAspect(aspects, 28)) {
        Unobserve(fFuncDomain);
        fFuncDomain = fMCDomain->getFuncDomain();
        Observe(fFuncDomain);
      }
      return;
    }
    if (!Domain::containsAspect(aspects, 0))
      return;
    const bool fromWindow = fWinDomain && source == fWinDomain->getObservable();
    const bool fromFunc = fFuncDomain && source == fFuncDomain->getObservable();
    if (fromWindow || fromFunc)
      close();
  }

  // Lays the window out when it is first shown.
  virtual void FormShow() = 0;
  // Accepts only a thumbnail picture of the strip, while the strip is there.
  bool Panel4DragOver(const QObject *source) const {
    return fDomainFrame && TThumbnailFrame::fThumbImgDragOver(source);
  }
  void Panel1DragDrop() {
    if (fDomainFrame)
      fDomainFrame->UpdateMPRSeries();
  }
  void Panel4DragDrop() {
    if (fDomainFrame)
      fDomainFrame->UpdateNonMPRSeries();
  }
  // Mirrors the tools' state on buttons and actions (the action update).
  void UpdateActions() {
    const MCToolButtons &b = fTools.buttons;
    if (b.imgInteractionDown)
      ImgInteractionToolButton->setChecked(true);
    else if (b.pixTraceDown)
      PixTraceInteractionToolButton->setChecked(true);
    if (!fMCDomain)
      return;
    const MCToolStates s = fTools.Update();
    if (s.roiIcon >= 0)
      fRoiAction->setIcon(TIconManager::Icon(s.roiIcon));
    fRoiAction->setChecked(s.roiChecked);
    fRoiAction->setEnabled(s.roiEnabled);
    PixEditAction->setEnabled(s.pixEditEnabled);
    PixEditAction->setChecked(s.pixEditChecked);
    PixTraceInteractionToolButton->setEnabled(s.pixTraceEnabled);
    ImgInteractionToolButton->setEnabled(s.imgInteractionEnabled);
    fVoiAction->setEnabled(s.voiEnabled);
    fVoiAction->setChecked(s.voiChecked);
    ToggleMaskAction->setEnabled(s.maskEnabled);
    if constexpr (Traits::kOverlayActionFollows)
      ToggleOvlAction->setEnabled(s.ovlEnabled);
  }

  Tools &tools() { return fTools; }
  TMCDomainInterface *MCDomain() const { return fMCDomain; }
  WinDomainInterface *WinDomain() const { return fWinDomain; }
  WinDomainInterface *FuncDomain() const { return fFuncDomain; }
  Strip *DomainFrame() const { return fDomainFrame; }
  bool IsClosing() const { return fIsClosing; }

  QToolButton *fRoiShapeBtn = nullptr, *PixTraceInteractionToolButton = nullptr,
              *ImgInteractionToolButton = nullptr, *ResetToolButton = nullptr, *ImageVOIButton = nullptr,
              *LesionSegmToolButton = nullptr;
  QFrame *BackPanel = nullptr, *DomainPanel = nullptr, *VolControlPanel = nullptr;
  QFrame *Panel1 = nullptr, *Panel2 = nullptr, *Panel3 = nullptr, *Panel4 = nullptr;
  QLabel *Panel4Caption = nullptr;
  QAction *fRoiAction = nullptr, *PixEditAction = nullptr, *fVoiAction = nullptr, *ToggleMaskAction = nullptr,
          *ToggleOvlAction = nullptr;

protected:
  TwinForm(QWidget *owner, WinDomainInterface *domain, VLMHostInterface *h)
      : QMainWindow(owner, Qt::Window), fWinDomain(domain), host(h), fOwnerDomain(domain) {}

  // The handshake with Volumetrix, once the form is built. Without
  // Volumetrix or the partner module the window holds only its controls and
  // closes itself once shown; a domain that gets no multi-channel domain
  // raises the traits' message.
  void Handshake() {
    fVolumetrixPlugin = host ? host->getPlugin("Volumetrix") : nullptr;
    fPartnerPlugin = host ? host->getPlugin(Traits::kPartner) : nullptr;
    if constexpr (Traits::kOptionalPlugin != nullptr)
      fOptionalPlugin = host ? host->getPlugin(Traits::kOptionalPlugin) : nullptr;
    if (!fVolumetrixPlugin) {
      showGeneralMessage(itError, dtOK, "3D module not found!", "");
      return;
    }
    if (!fPartnerPlugin) {
      showGeneralMessage(itError, dtOK, Traits::kNoPartner, "");
      return;
    }
    fWinDomain->setCookie(Traits::kFrameParentCookie, VolControlPanel);
    fVolumetrixPlugin->performAction(7);
    fMCDomain = static_cast<TMCDomainInterface *>(fWinDomain->getCookie("MCDomainInterface"));
    if (!fMCDomain) {
      fWinDomain->setCookie(Traits::kFrameParentCookie, nullptr);
      throw plat::Exception(Traits::kNoDomain);
    }
    Traits::TakeDomain(*fMCDomain, fWinDomain);
    Frame *frame = Frame::getInstance();
    fFrame = frame;
    frame->setParent(VolControlPanel);
    VolControlPanel->layout()->addWidget(frame);
    Traits::HandPlugins(frame->logic(), fVolumetrixPlugin, fPartnerPlugin, fOptionalPlugin);
    if constexpr (Traits::kViewersBeforePanel) {
      SetPanelCookies();
      fVolumetrixPlugin->performAction(4);
      frame->SetWinDomain(fWinDomain);
    } else {
      // The panel gets its window before the panel cookies and the viewers exist.
      frame->SetWinDomain(fWinDomain);
      SetPanelCookies();
    }
    fDomainFrame = new Strip(this, host, fWinDomain);
    frame->Show();
    fDomainFrame->setParent(DomainPanel);
    fDomainFrame->SetupThumbnails();
    fDomainFrame->show();
    fTools = Tools(fMCDomain);
    fIsClosing = false;
    fMCDomain->attach(this);
    Observe(fWinDomain);
    setupIcons();
    UpdateActions();
    if constexpr (!Traits::kViewersBeforePanel)
      fVolumetrixPlugin->performAction(4);
  }

  // The window's end without a close: Volumetrix closes the viewers and the
  // domain (its action 6) and the instance forgets the window (action 2).
  void Teardown() {
    Traits::WindowGone();
    if (fIsClosing)
      return;
    VLMPluginInstanceInterface *plugin = host ? host->getPlugin(Traits::kPlugin) : nullptr;
    if (fMCDomain) {
      // Nothing may reach the multi-channel domain once Volumetrix has deleted it.
      DetachFromDomain(false);
      if (fVolumetrixPlugin)
        fVolumetrixPlugin->performAction(6);
      fMCDomain = nullptr;
    }
    if (plugin)
      plugin->performAction(2);
    // The owner image window may be going first: only windows the host still
    // lists are touched.
    for (auto it = fObserved.begin(); it != fObserved.end();)
      it = Listed(it->first) ? std::next(it) : fObserved.erase(it);
    if (!Listed(fOwnerDomain))
      fOwnerDomain = nullptr;
    ClearCookies();
    StopObserving();
  }

  // The icons of the tools shared by both windows.
  virtual void setupIcons() {
    fRoiAction->setIcon(TIconManager::Icon(57));
    PixTraceInteractionToolButton->setIcon(TIconManager::Icon(TIconManager::eiCurves));
    ImgInteractionToolButton->setIcon(TIconManager::Icon(TIconManager::eiPan));
    ResetToolButton->setIcon(TIconManager::Icon(TIconManager::eiReset));
    fVoiAction->setIcon(TIconManager::Icon(TIconManager::eiMpr));
    PixEditAction->setIcon(TIconManager::Icon(TIconManager::eiEdit));
  }

  // The instance's close (its action 1) runs once; without the instance the
  // window takes Volumetrix's close and its panel down itself.
  void closeEvent(QCloseEvent *event) override {
    event->accept();
    if (fIsClosing)
      return;
    fIsClosing = true;
    VLMPluginInstanceInterface *plugin = host ? host->getPlugin(Traits::kPlugin) : nullptr;
    if (!fMCDomain) {
      ClearCookies();
      if (plugin)
        plugin->performAction(2);
      StopObserving();
      release();
      return;
    }
    DetachFromDomain(true);
    if (plugin) {
      plugin->performAction(1);
    } else {
      if (fVolumetrixPlugin)
        fVolumetrixPlugin->performAction(6);
      deleteAnalysisFrame();
      release();
    }
    fMCDomain = nullptr;
    ClearCookies();
    StopObserving();
  }

  void showEvent(QShowEvent *event) override {
    QMainWindow::showEvent(event);
    if (fShown)
      return;
    fShown = true;
    if (!fMCDomain) {
      // Half built without Volumetrix or the partner module: nothing to show.
      QTimer::singleShot(0, this, [this] { close(); });
      return;
    }
    FormShow();
  }

  bool eventFilter(QObject *watched, QEvent *event) override {
    if (watched == DomainPanel) {
      // The strip follows its panel's height.
      if (event->type() == QEvent::Resize && fDomainFrame && fDomainFrame->parentWidget() == DomainPanel &&
          fStripLaidOut)
        fDomainFrame->ResizeToParent();
      return false;
    }
    switch (event->type()) {
    case QEvent::ChildAdded:
    case QEvent::ChildRemoved:
      // The drop hint shows only while no viewer fills the functional panel.
      if (watched == Panel4 && Panel4Caption) {
        bool filled = false;
        for (QObject *child : Panel4->children())
          filled = filled || (child != Panel4Caption && child->isWidgetType());
        Panel4Caption->setVisible(!filled);
      }
      return false;
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto *e = static_cast<QDragMoveEvent *>(event);
      if (Panel4DragOver(e->source()))
        e->acceptProposedAction();
      else
        e->ignore();
      return true;
    }
    case QEvent::Drop: {
      auto *e = static_cast<QDropEvent *>(event);
      if (!Panel4DragOver(e->source())) {
        e->ignore();
        return true;
      }
      e->acceptProposedAction();
      if (watched == Panel4)
        Panel4DragDrop();
      else
        Panel1DragDrop();
      return true;
    }
    default:
      return false;
    }
  }

  WinDomainInterface *fWinDomain;
  WinDomainInterface *fFuncDomain = nullptr;
  VLMHostInterface *host;
  TMCDomainInterface *fMCDomain = nullptr;
  VLMPluginInstanceInterface *fVolumetrixPlugin = nullptr;
  VLMPluginInstanceInterface *fPartnerPlugin = nullptr;
  VLMPluginInstanceInterface *fOptionalPlugin = nullptr;
  Strip *fDomainFrame = nullptr;
  QPointer<Frame> fFrame;
  Tools fTools;
  WinDomainInterface *fOwnerDomain;
  bool fIsClosing = false;
  bool fShown = false;
  bool fStripLaidOut = false;

private:
  static constexpr const char *kPanelCookies[4] = {"MPRImgPanel1", "MPRImgPanel2", "MPRImgPanel3",
                                                   "MPRImgPanel4"};

  void SetPanelCookies() {
    QFrame *panels[4] = {Panel1, Panel2, Panel3, Panel4};
    for (int i = 0; i < 4; ++i)
      fWinDomain->setCookie(kPanelCookies[i], panels[i]);
  }

  // Nothing of the window may observe the multi-channel domain once
  // Volumetrix deletes it: the strip, the analysis panel, the window. On a
  // close every series is still there and the strip lets go of them all.
  void DetachFromDomain(bool closing) {
    const bool stripKeepsWindows = Traits::kStripFollowsWindowsToItsEnd && !closing;
    if (fDomainFrame && !stripKeepsWindows)
      fDomainFrame->removeObservables();
    if (fFrame)
      Traits::DetachPanel(fFrame->logic(), *fMCDomain);
    fMCDomain->detach(this);
    if (fDomainFrame && stripKeepsWindows)
      fDomainFrame->DetachFromDomain();
  }

  void Observe(WinDomainInterface *window) {
    Observable *o = window ? window->getObservable() : nullptr;
    if (!o)
      return;
    o->attach(this);
    fObserved.emplace_back(window, o);
  }
  void Unobserve(WinDomainInterface *window) {
    auto it =
        std::find_if(fObserved.begin(), fObserved.end(), [window](auto &e) { return e.first == window; });
    if (it == fObserved.end())
      return;
    it->second->detach(this);
    fObserved.erase(it);
  }
  void StopObserving() {
    for (auto &[window, observable] : fObserved)
      observable->detach(this);
    fObserved.clear();
    fWinDomain = nullptr;
    fFuncDomain = nullptr;
  }
  // Clears the cookies the window set on the domain it was opened on.
  void ClearCookies() {
    if (!fOwnerDomain)
      return;
    if (fOwnerDomain->getCookie(Traits::kFormCookie) == static_cast<typename Traits::Window *>(this))
      fOwnerDomain->setCookie(Traits::kFormCookie, nullptr);
    for (const char *name :
         {Traits::kFrameParentCookie, kPanelCookies[0], kPanelCookies[1], kPanelCookies[2], kPanelCookies[3]})
      if (fOwnerDomain->getCookie(name))
        fOwnerDomain->setCookie(name, nullptr);
    fOwnerDomain = nullptr;
  }
  bool Listed(WinDomainInterface *window) const {
    if (!window || !host)
      return false;
    for (int i = 0, n = host->getNumberOfDomains(); i < n; ++i)
      if (host->getDomainIF(i) == window)
        return true;
    return false;
  }

  // Window domains observed, with the observable attached to.
  std::vector<std::pair<WinDomainInterface *, Observable *>> fObserved;
};
