#pragma once
// The adaptive contrast plug-in "Localcontrast" as the host sees it: its one
// action asks for the window size and clip factor, equalises every image of
// the active image window's series and shows the results as a new series in
// a window of its own. Main thread only.

#include "modloader/PluginInfo.h"
#include "modloader/VLMPluginInstanceInterface.h"

#include <string>

class VLMHostInterface;
class WinDomainInterface;

class AdaptivePluginInstance final : public VLMPluginInstanceInterface {
public:
  AdaptivePluginInstance() = default;
  // Registers itself with the host.
  explicit AdaptivePluginInstance(VLMHostInterface *host);

  // ---- VLMPluginInstanceInterface
  void init(VLMHostInterface *host) override;
  std::string getName() override { return "Localcontrast"; }
  std::string getPackageName() override;
  unsigned getNumActions() override { return 1; }
  std::string getActionName(unsigned i) override;
  std::string getActionDescription(unsigned i) override;
  std::string getQualifiedActionName(unsigned i) override;
  // An active domain that is not multi-dimensional, whatever the index.
  bool isActionEnabled(unsigned i) override;
  bool isMenuAction(unsigned i) override { return i == 0; }
  bool isShortCutAction(unsigned) override { return false; }
  bool isCombinedAction(unsigned) override { return false; }
  // Runs the equalisation for any index; false when refused, cancelled or
  // stopped for want of memory.
  bool performAction(unsigned i) override;

  void updatePluginInfo();
  std::string getVersion() const { return info.getVersion(); }
  const PluginVersionTexts &getVersionTexts() const { return info.getVersionTexts(); }
  VLMHostInterface *getHost() const { return host; }

  // The package this module was loaded from, set by the module as it loads.
  static void setPackage(const PluginPackage &package);

private:
  VLMHostInterface *host = nullptr;
  PluginInfo info;
};

// The package's entry and exit: one instance, registered with the host that
// ModloaderReference holds (nothing without one), deleted at exit.
void loadAdaptive();
void unloadAdaptive();
AdaptivePluginInstance *loadedAdaptiveInstance();
