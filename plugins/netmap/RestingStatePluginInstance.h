#pragma once
// The resting-state plug-in "Netmap" as the host sees it: its one action
// checks the active image window's series (a mosaic is split first),
// prepares the preprocessed copy, opens the resting-state window and starts
// preprocessing. One analysis at a time; the analysis object reports its
// end through action 100. Main thread only.

#include "modloader/PluginInfo.h"
#include "modloader/VLMPluginInstanceInterface.h"

#include <functional>
#include <string>

class QWidget;
class RestingStateDomain;
class VLMHostInterface;
class WinDomainInterface;

// The resting-state window as the plug-in sees it. Windows come from the
// maker the user interface installs; without one the action opens none.
class RestingStateWindowInterface {
public:
  virtual ~RestingStateWindowInterface() = default;
  // Shows the window on the first page of its settings.
  virtual void showWindow() = 0;

  using Maker = std::function<RestingStateWindowInterface *(QWidget *owner)>;
  // Installs the maker (empty: none) and returns the previous one.
  static Maker setMaker(Maker maker);
  static RestingStateWindowInterface *Create(QWidget *owner);
};

class RestingStatePluginInstance final : public VLMPluginInstanceInterface {
public:
  // Minimises a form; installed by the user interface, nothing without it.
  using Minimiser = std::function<void(QWidget *form)>;
  static Minimiser setMinimiser(Minimiser minimiser);

  RestingStatePluginInstance() = default;
  // Saves the resting-state settings.
  ~RestingStatePluginInstance();
  RestingStatePluginInstance(const RestingStatePluginInstance &) = default;
  RestingStatePluginInstance &operator=(const RestingStatePluginInstance &) = default;

  // ---- VLMPluginInstanceInterface
  void init(VLMHostInterface *host) override;
  std::string getName() override { return "Netmap"; }
  std::string getPackageName() override;
  unsigned getNumActions() override { return 1; }
  // The same name and description for every index.
  std::string getActionName(unsigned i) override;
  std::string getActionDescription(unsigned i) override;
  std::string getQualifiedActionName(unsigned i) override;
  bool isActionEnabled(unsigned i) override;
  bool isMenuAction(unsigned i) override { return i == 0; }
  bool isShortCutAction(unsigned) override { return false; }
  bool isCombinedAction(unsigned) override { return false; }
  // 100: the analysis ended. Any other index opens one; always true.
  bool performAction(unsigned i) override;
  void RunRestingState() {}

  void updatePluginInfo();
  std::string getVersion() const { return info.getVersion(); }
  const PluginVersionTexts &getVersionTexts() const { return info.getVersionTexts(); }
  VLMHostInterface *getHost() const { return host; }
  WinDomainInterface *getDomain() const { return domain; }
  RestingStateDomain *getAnalysis() const { return analysis; }
  bool isWindowOpen() const { return windowOpen; }

  // The package this module was loaded from, set by the module as it loads.
  static void setPackage(const PluginPackage &package);

private:
  VLMHostInterface *host = nullptr;
  PluginInfo info;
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
