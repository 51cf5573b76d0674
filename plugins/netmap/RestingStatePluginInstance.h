#pragma once
// The resting-state plug-in "Netmap" as the host sees it: its one action
// checks the active image window's series (a mosaic is split first),
// prepares the preprocessed copy, opens the resting-state window and starts
// preprocessing. One analysis at a time; the analysis object reports its
// end through action 100. Main thread only.

#include "modloader/MakerSlot.h"
#include "modloader/PluginInfo.h"

#include <functional>

class QWidget;
class RestingStateDomain;
class VLMHostInterface;
class WinDomainInterface;

// The resting-state window as the plug-in sees it. Windows come from the
// maker the user interface installs; without one the action opens none.
class RestingStateWindowInterface
    : public MakerSlot<RestingStateWindowInterface, RestingStateWindowInterface *(QWidget *owner)> {
public:
  virtual ~RestingStateWindowInterface() = default;
  // Shows the window on the first page of its settings.
  virtual void showWindow() = 0;
};
VELM_DECLARE_MAKER_SLOT(RestingStateWindowInterface);

class RestingStatePluginInstance final : public PluginInstanceBase {
public:
  // Minimises a form; installed by the user interface, nothing without it.
  using Minimiser = std::function<void(QWidget *form)>;
  static Minimiser setMinimiser(Minimiser minimiser);

  RestingStatePluginInstance();
  // Saves the resting-state settings.
  ~RestingStatePluginInstance();
  RestingStatePluginInstance(const RestingStatePluginInstance &) = default;
  RestingStatePluginInstance &operator=(const RestingStatePluginInstance &) = default;

  // ---- VLMPluginInstanceInterface
  void init(VLMHostInterface *host) override;
  bool isActionEnabled(unsigned i) override;
  // 100: the analysis ended. Any other index opens one; always true.
  bool performAction(unsigned i) override;
  void RunRestingState() {}

  WinDomainInterface *getDomain() const { return domain; }
  RestingStateDomain *getAnalysis() const { return analysis; }
  bool isWindowOpen() const { return windowOpen; }

  // The package this module was loaded from, set by the module as it loads.
  static void setPackage(const PluginPackage &package);

private:
  WinDomainInterface *domain = nullptr;
  RestingStateDomain *analysis = nullptr;
  RestingStateWindowInterface *window = nullptr;
  bool windowOpen = false;
};

// The package's entry and exit: one instance, registered with the host that
// ModloaderReference holds (nothing without one), deleted at exit.
void loadRestingState();
void unloadRestingState();
RestingStatePluginInstance *loadedRestingStateInstance();
