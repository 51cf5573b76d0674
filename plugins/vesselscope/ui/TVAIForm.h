#pragma once
// The VAI window Vesselscope opens on an image window: four reformat panels
// (Volumetrix parents its viewers into them), the series strip and the
// analysis panel, over the multi-channel domain Volumetrix makes for the
// window's domain. It needs Bolusflow; Studybase, when loaded, goes to the
// analysis panel. The window closes when the image window it was opened on
// or the functional series closes; a new reformat domain does not move it.
// Its body is the shared window's (TwinForm.h).

#include "plugins/mcshared/ui/TwinForm.h"
#include "plugins/vesselscope/VAIFormTools.h"
#include "plugins/vesselscope/VAIPluginInstance.h"
#include "plugins/vesselscope/ui/TVAIVolRendFrame.h"
#include "plugins/vesselscope/ui/TVAIWinDomainFrame.h"

class QSplitter;

struct VesselscopeFormTraits {
  using Window = VAIWindowInterface;
  using Frame = TVAIVolRendFrame;
  using Strip = TVAIWinDomainFrame;
  using Tools = VAIFormTools;
  static constexpr const char *kPlugin = VesselscopeInstanceTraits::kName;
  static constexpr const char *kFormCookie = VesselscopeInstanceTraits::kFormCookie;
  static constexpr const char *kPartner = "Bolusflow";
  static constexpr const char *kNoPartner = "Perfusion module not found!";
  static constexpr const char *kOptionalPlugin = "Studybase";
  static constexpr const char *kFrameParentCookie = "VAIVolRendFrameParent";
  static constexpr const char *kNoDomain = "TVAIForm():\tTMCDomain interface not found.";
  static constexpr bool kViewersBeforePanel = false;
  static constexpr bool kFollowsReformatDomain = false;
  static constexpr bool kStripFollowsWindowsToItsEnd = true;
  static constexpr bool kOverlayActionFollows = false;
  // 0: Vesselscope drives the domain. Volumetrix keeps the reformat domain.
  static void TakeDomain(TMCDomainInterface &domain, WinDomainInterface *) {
    domain.setActiveModule(static_cast<TMCDomainInterface::ActiveModule>(0));
  }
  static void HandPlugins(VAIVolRendPanel &panel, VLMPluginInstanceInterface *volumetrix,
                          VLMPluginInstanceInterface *bolusflow, VLMPluginInstanceInterface *studybase) {
    panel.fVolumetrixPlugin = volumetrix;
    panel.fBolusflowPlugin = bolusflow;
    panel.fStudybasePlugin = studybase;
  }
  static void DetachPanel(VAIVolRendPanel &panel, TMCDomainInterface &) { panel.DetachFromDomain(); }
  static void WindowGone() {}
};

class TVAIForm : public TwinForm<VesselscopeFormTraits> {
public:
  // The handshake with Volumetrix; a domain that gets no multi-channel
  // domain raises "TVAIForm():\tTMCDomain interface not found.".
  TVAIForm(QWidget *owner, WinDomainInterface *domain, VLMHostInterface *host);
  ~TVAIForm() override;

  void FormShow() override;
  void Exit1Click() { close(); }

  QSplitter *MenuFrameSplitter;
  QAction *Exit1;

private:
  void BuildForm();
};

// Installs the window maker for Vesselscope's action 0; Remove takes it away.
void InstallVesselscopeWindows();
void RemoveVesselscopeWindows();
