#pragma once
// The 3D plug-in "Volumetrix" as the host sees it. It has no menu entries:
// other modules find it by name and run its actions by index. 0 opens the
// MIP viewer in the pipeline's viewing window and 1 closes it; 2 opens the
// fibre tract viewer, 3 a volume viewer, 4 and 5 the reformat viewers, 6
// closes those and the multi-channel domain that 7 makes. The viewers of
// actions 2 to 7 come from makers that the code of those viewers installs; without a
// maker an action makes its checks and builds nothing.
//
// Main thread only.

#include "modloader/PluginInfo.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;
class TBOLDDomainInterface;
class TDiffusionDomainInterface;
class ThreeDPluginInstance;
class VLMHostInterface;
class WinDomainInterface;

// Something the plug-in owns for an action and frees with action 6: a
// reformat viewer, the multi-channel domain.
class ThreeDComponent {
public:
  virtual ~ThreeDComponent() = default;
};

struct ThreeDViewerMakers {
  // Action 2: the fibre tract viewer in the viewing window, and its removal.
  std::function<void(ThreeDPluginInstance *, QWidget *parent, TDiffusionDomainInterface *,
                     TBOLDDomainInterface *)>
      fiberTractsViewer;
  std::function<void()> deleteFiberTractsViewer;
  // Action 3: a new volume viewer on the domain (the former one goes first);
  // action 6 closes it.
  std::function<void(ThreeDPluginInstance *, WinDomainInterface *)> volViewer;
  std::function<void()> deleteVolViewer;
  // Actions 4 and 5: reformat viewer `panel` (1 to 4) on the domain, shown.
  std::function<std::unique_ptr<ThreeDComponent>(ThreeDPluginInstance *, WinDomainInterface *, int panel)>
      mprViewer;
  // Action 7: the multi-channel domain attached to the domain.
  std::function<std::unique_ptr<ThreeDComponent>(WinDomainInterface *)> mcDomain;
};

class ThreeDPluginInstance : public PluginInstanceBase {
public:
  // The makers the other viewers install (empty until they do).
  static ThreeDViewerMakers &Makers();
  // The loaded module file, set by the module when it loads.
  static void setPackagePath(const std::string &path);

  ThreeDPluginInstance();
  // Registers itself with the host (which then calls init).
  explicit ThreeDPluginInstance(VLMHostInterface *host);
  // It owns the multi-channel domain and the reformat viewers: no copies.
  ThreeDPluginInstance(const ThreeDPluginInstance &) = delete;
  ThreeDPluginInstance &operator=(const ThreeDPluginInstance &) = delete;
  // Saves the 3D settings, deletes the MIP and fibre tract viewers.
  virtual ~ThreeDPluginInstance();

  // ---- VLMPluginInstanceInterface
  void init(VLMHostInterface *host) override;
  bool isActionEnabled(unsigned) override { return false; }
  // Indices 0 to 7 run and answer true; others answer false.
  bool performAction(unsigned i) override;

  void launchMIPViewer();
  void closeMIPViewer();
  void launchFiberTractsViewer();
  void launchVolViewer();
  void launchMPRViewer(bool fourthPanel);
  void deleteMPRViewer();
  void deleteVolViewer();
  WinDomainInterface *getActiveDomain();

  // ---- For the callers that inspect it
  WinDomainInterface *getMPRDomain() const { return mprDomain; }
  ThreeDComponent *getMCDomain() const { return mcDomain.get(); }
  int getMPRViewerCount() const { return mprViewers ? static_cast<int>(mprViewers->size()) : 0; }

private:
  std::unique_ptr<ThreeDComponent> mcDomain;
  WinDomainInterface *mprDomain = nullptr;
  std::unique_ptr<std::vector<std::unique_ptr<ThreeDComponent>>> mprViewers;
};

// The package's load and unload: one instance, registered with the host that
// ModloaderReference holds (nothing without a host).
void loadThreeD();
void unloadThreeD();
// The package's instance; null before loadThreeD and after unloadThreeD.
ThreeDPluginInstance *loadedThreeDInstance();
