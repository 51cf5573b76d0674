#pragma once
// The adaptive contrast plug-in "Localcontrast" as the host sees it: its one
// action asks for the window size and clip factor, equalises every image of
// the active image window's series and shows the results as a new series in
// a window of its own. Main thread only.

#include "modloader/PluginInfo.h"

class VLMHostInterface;

class AdaptivePluginInstance final : public PluginInstanceBase {
public:
  AdaptivePluginInstance();
  // Registers itself with the host.
  explicit AdaptivePluginInstance(VLMHostInterface *host);

  // An active domain that is not multi-dimensional, whatever the index.
  bool isActionEnabled(unsigned i) override;
  // Runs the equalisation for any index; false when refused, cancelled or
  // stopped for want of memory.
  bool performAction(unsigned i) override;

  // The package this module was loaded from, set by the module as it loads.
  static void setPackage(const PluginPackage &package);
};

// The package's entry and exit: one instance, registered with the host that
// ModloaderReference holds (nothing without one), deleted at exit.
void loadAdaptive();
void unloadAdaptive();
AdaptivePluginInstance *loadedAdaptiveInstance();
