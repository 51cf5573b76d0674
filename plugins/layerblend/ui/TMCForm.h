#pragma once
// The multi-channel window Layerblend opens on an image window: four reformat
// panels in a two-by-two splitter (Volumetrix parents its viewers into them),
// the series strip on the left and the analysis panel on the right, bound to
// the multi-channel domain Volumetrix makes for the window's domain. The
// window is owned by that image window and closes when the structural or the
// functional window closes. Its body is the shared window's (TwinForm.h).

#include "plugins/layerblend/MCFormTools.h"
#include "plugins/layerblend/MCPluginInstance.h"
#include "plugins/layerblend/ui/TMCVolRendFrame.h"
#include "plugins/layerblend/ui/TMCWinDomainFrame.h"
#include "plugins/mcshared/ui/TwinForm.h"

class QMenu;
class QSplitter;
class QToolBar;

struct LayerblendFormTraits {
  using Window = MCWindowInterface;
  using Frame = TMCVolRendFrame;
  using Strip = TMCWinDomainFrame;
  using Tools = MCFormTools;
  static constexpr const char *kPlugin = LayerblendInstanceTraits::kName;
  static constexpr const char *kFormCookie = LayerblendInstanceTraits::kFormCookie;
  static constexpr const char *kPartner = "Ktransmap";
  static constexpr const char *kNoPartner = "DCE module not found!";
  static constexpr const char *kOptionalPlugin = nullptr;
  static constexpr const char *kFrameParentCookie = "MCVolRendFrameParent";
  static constexpr const char *kNoDomain = "TMCForm():\tTMCDomain interface not found.";
  static constexpr bool kViewersBeforePanel = true;
  static constexpr bool kFollowsReformatDomain = true;
  static constexpr bool kStripFollowsWindowsToItsEnd = false;
  static constexpr bool kOverlayActionFollows = true;
  // The domain serves the multi-channel analysis of the window's series.
  static void TakeDomain(TMCDomainInterface &domain, WinDomainInterface *window) {
    domain.setActiveModule(TMCDomainInterface::amMultiChannel);
    domain.setMPRDomain(window, false);
  }
  static void HandPlugins(MCVolRendPanel &panel, VLMPluginInstanceInterface *volumetrix,
                          VLMPluginInstanceInterface *ktransmap, VLMPluginInstanceInterface *) {
    panel.fVolumetrixPlugin = volumetrix;
    panel.fKtransmapPlugin = ktransmap;
  }
  static void DetachPanel(MCVolRendPanel &panel, TMCDomainInterface &domain) { domain.detach(&panel); }
  // The maps the analysis made are counted afresh by the next window.
  static void WindowGone();
};

class TMCForm : public TwinForm<LayerblendFormTraits> {
public:
  // The handshake with Volumetrix; a domain that gets no multi-channel
  // domain raises "TMCForm():\tTMCDomain interface not found.".
  TMCForm(QWidget *owner, WinDomainInterface *domain, VLMHostInterface *host);
  ~TMCForm() override;

  void FormShow() override;
  void ExitItemClick() { close(); }

  QToolBar *RoiToolBar, *InteractionToolbar, *SegmentationToolBar;
  QSplitter *LMDSplitterPanel1;
  QMenu *ROIPopupMenu;
  QAction *ExitItem, *Measure1, *FreehandItem, *SplineItem, *RectangleItem;

protected:
  void setupIcons() override;

private:
  void BuildForm();
  void ScrollThePanel();
};

// Installs the window maker for Layerblend's action 0; Remove takes it away.
void InstallLayerblendWindows();
void RemoveLayerblendWindows();
