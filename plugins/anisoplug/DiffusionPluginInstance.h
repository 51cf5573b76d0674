#pragma once
// The diffusion plug-in "Anisoplug" as the host sees it: ten actions (0 and 1
// open the diffusion settings dialog for DWI or DTI, 2 the tensor worker,
// 3 and 4 the DTI interaction page, 5 the gradient table check of the loading
// wizard, 6 the modal DTI settings, 7 fibre reconstruction, 8 the DTI task
// chain, 9 the DWI maps), the DWI map run and the set-up of the DTI task
// chain. The dialog and the interaction page are windows: the plug-in's user
// interface installs their makers; without them those actions do nothing.
//
// Main thread only; the tensor run continues on TDiffusionProcess's worker.

#include "modloader/MakerSlot.h"
#include "modloader/PluginInfo.h"

#include <functional>
#include <string>

class DiffusionPluginInstance;
class QWidget;
class TThumbnailForm;
class VLMHostInterface;
class WinDomainInterface;

// What the plug-in needs of the settings dialog it opens on a window's domain
// (cookie "DiffSettingsWin" holds a pointer to this side of it).
class DiffusionSettingsWindow
    : public MakerSlot<DiffusionSettingsWindow,
                       DiffusionSettingsWindow *(
                           QWidget *owner, WinDomainInterface *domain, DiffusionPluginInstance *plugin,
                           VLMPluginInstanceInterface *aligner, TThumbnailForm *thumbnail)> {
public:
  // 0 the DWI page, 1 the DTI page.
  virtual void SetMode(int mode) = 0;
  virtual void ShowNonModal() = 0;
  // The modal DTI settings page; the dialog's result.
  virtual int ShowAsSettings() = 0;
  // Closes the dialog (it then calls CloseDiffusionSettings).
  virtual void CloseWindow() = 0;

protected:
  ~DiffusionSettingsWindow() = default;
};
VELM_DECLARE_MAKER_SLOT(DiffusionSettingsWindow);

class DiffusionPluginInstance : public PluginInstanceBase {
public:
  DiffusionPluginInstance();
  // Registers itself with the host (which then calls init).
  explicit DiffusionPluginInstance(VLMHostInterface *host);
  DiffusionPluginInstance(const DiffusionPluginInstance &) = delete;
  DiffusionPluginInstance &operator=(const DiffusionPluginInstance &) = delete;
  // Stops a running tensor worker, deletes the tracker and the gradient
  // table, saves the DTI and DWI settings.
  virtual ~DiffusionPluginInstance();

  // ---- VLMPluginInstanceInterface
  void init(VLMHostInterface *host) override;
  bool isActionEnabled(unsigned i) override;
  bool performAction(unsigned i) override;

  // ---- Called by the settings dialog
  void DoDWIMaps(WinDomainInterface *domain);
  void DoDTIMaps(WinDomainInterface *domain);
  void CloseDiffusionSettings(WinDomainInterface *domain);

  // ---- The actions' steps
  void Run(int mode, WinDomainInterface *domain);
  void RunThread(WinDomainInterface *domain, bool calculateMaps, bool calculateFibers);
  void StartInteractionMode();
  void EndInteractionMode();
  void CheckDTISettings();
  void ShowDTIForm();
  void ReconstructFibers();
  void SetupDTIPipeline(WinDomainInterface *domain);
  // The domain itself, or for a mosaic series its split series (null when
  // splitting fails).
  WinDomainInterface *InitDTISession(WinDomainInterface *domain);

  // What the user interface installs: the DTI interaction page's start and
  // end, and the minimising of a series' window.
  struct UiHooks {
    std::function<void(DiffusionPluginInstance *)> startInteraction, endInteraction;
    std::function<void(QWidget *)> minimise;
  };
  static UiHooks &Ui();

  // The loaded module file, set by the module when it loads.
  static void setPackagePath(const std::string &path);

private:
  void PerformAction(unsigned i, WinDomainInterface *active);
};

// The package's load and unload: one instance, registered with the host that
// ModloaderReference holds (nothing without a host).
void loadDiffusion();
void unloadDiffusion();
// The package's instance; null before loadDiffusion and after unloadDiffusion.
DiffusionPluginInstance *loadedDiffusionInstance();
