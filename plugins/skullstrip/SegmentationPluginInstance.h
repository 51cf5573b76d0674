#pragma once
// The brain extraction plug-in "Skullstrip" as the host sees it. Action 0
// opens the configuration window on the image window, action 1 extracts the
// brain in the background with the current parameters, action 2 (reached by
// index only) extracts it before it returns, for modules that go on with the
// result window "<name>_SkullStripped". Main thread only.

#include "modloader/MakerSlot.h"
#include "modloader/PluginInfo.h"

#include <string>

class QWidget;
class SegmentationPluginInstance;
class VLMHostInterface;
class WinDomainInterface;

// The configuration window as the plug-in sees it. Windows come from the
// maker the user interface installs; without one, action 0 opens nothing.
// A window tells its plug-in when it goes (ConfigUnitDeleted).
class BETConfigWindow
    : public MakerSlot<BETConfigWindow, BETConfigWindow *(QWidget *owner, WinDomainInterface *domain,
                                                          SegmentationPluginInstance *plugin)> {
public:
  virtual ~BETConfigWindow() = default;
  virtual void ShowWindow() = 0;
  virtual void SetShow3DMeshBoxVisible(bool visible) = 0;
};
VELM_DECLARE_MAKER_SLOT(BETConfigWindow);

class SegmentationPluginInstance : public PluginInstanceBase {
public:
  SegmentationPluginInstance();
  // Registers the instance with the host.
  explicit SegmentationPluginInstance(VLMHostInterface *host);
  // Closes an open configuration window.
  virtual ~SegmentationPluginInstance();
  SegmentationPluginInstance(const SegmentationPluginInstance &) = default;
  SegmentationPluginInstance &operator=(const SegmentationPluginInstance &) = default;

  // ---- VLMPluginInstanceInterface
  void init(VLMHostInterface *host) override;
  // An active domain that can do image arithmetic, whatever the index.
  bool isActionEnabled(unsigned i) override;
  // False for a four-dimensional series (with a message) or without a
  // domain; true otherwise, for any index.
  bool performAction(unsigned i) override;

  virtual void configureBet(WinDomainInterface *domain);
  virtual void runBet(WinDomainInterface *domain);
  // The run's exceptions reach the caller.
  virtual void runSequential(WinDomainInterface *domain);
  virtual void visualize3DMesh();
  // The Process button: the user's centre and radius from the window's
  // active region when set, then action 1. Nothing when silent.
  virtual void runBetFromConfig(bool silent);

  void ConfigUnitDeleted() { configUnit = nullptr; }
  BETConfigWindow *GetConfigUnit() const { return configUnit; }
  WinDomainInterface *GetConfigDomain() const { return configDomain; }
  // The 3D module is loaded.
  bool HasVolumetrix() const;

  // Where the mesh is saved: a relative name in the user's documents folder.
  static std::string MeshFilePath(const std::string &name);
  // The package this module was loaded from, set by the module as it loads.
  static void setPackage(const PluginPackage &package);

private:
  // The running task's reference domain while the pipeline runs, else the
  // host's active domain.
  WinDomainInterface *ActionDomain();

  BETConfigWindow *configUnit = nullptr;
  WinDomainInterface *configDomain = nullptr;
};

// The package's entry and exit around one instance registered with the host
// that ModloaderReference holds (nothing without one), deleted at exit.
void loadSegmentation();
void unloadSegmentation();
SegmentationPluginInstance *loadedSegmentationInstance();
