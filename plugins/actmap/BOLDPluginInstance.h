#pragma once
// The BOLD plug-in "Actmap" as the host sees it: twelve actions under one
// name, which the main window, the task pipeline, the interaction frames and
// the database module's loading wizard run by index (12 is reached only by
// index). The actions find the window domain, make sure it has a BOLD
// window and call that window or the BOLD interaction page; both come from
// the plug-in's user interface through BoldWindows. Main thread only.
//
// Window-domain cookies: "DESIGN_LIST" (plat::TStringList* the caller owns,
// filled by action 3), "SELECTED_DESIGN" (std::string* the caller owns, read
// by actions 4 and 12), "DESIGN_OK" and "EDIT_DESIGN" (flags: null or 1).

#include "modloader/PluginInfo.h"

#include <string>
#include <vector>

class BOLDPluginInstance;
class VLMHostInterface;
class WinDomainInterface;

// What the actions ask of the BOLD windows and of the BOLD interaction page.
class BoldWindows {
public:
  // The window registered for the domain whose domain is still that one.
  virtual bool IsInitialized(WinDomainInterface *domain) = 0;
  // Whether the domain has a registered window at all.
  virtual bool HasWindow(WinDomainInterface *domain) = 0;
  // Creates the domain's window (deleting the windows of closed domains) and
  // gives it the plug-in.
  virtual void CreateWindow(WinDomainInterface *domain, BOLDPluginInstance *plugin) = 0;
  virtual void ShowWindow(WinDomainInterface *domain) = 0;
  virtual void ShowAsSettings(WinDomainInterface *domain) = 0;
  virtual std::vector<std::string> GetDesignList(WinDomainInterface *domain) = 0;
  virtual bool LoadDesign(WinDomainInterface *domain, const std::string &name) = 0;
  virtual void InitiateProcessing(WinDomainInterface *domain) = 0;
  virtual void ImportDesign(WinDomainInterface *domain) = 0;
  virtual bool CreateDesign(WinDomainInterface *domain) = 0;
  virtual bool EditSelectedDesign(WinDomainInterface *domain) = 0;
  virtual void DeleteDesignFile(WinDomainInterface *domain, const std::string &name) = 0;
  // Minimises the window that shows the domain.
  virtual void MinimiseWindowOf(WinDomainInterface *domain) = 0;
  // The interaction page "BOLD".
  virtual void StartInteractionMode() = 0;
  virtual void EndInteractionMode() = 0;
  virtual bool IsInteractionModeActive() = 0;
  virtual void UpdateOverlaysCoreg() = 0;

  // Installs the windows (null: none) and returns the previous ones; the
  // caller keeps ownership.
  static BoldWindows *Install(BoldWindows *windows);
  static BoldWindows *Installed();

protected:
  ~BoldWindows() = default;
};

class BOLDPluginInstance : public PluginInstanceBase {
public:
  BOLDPluginInstance();
  // Registers itself with the host (which then calls init).
  explicit BOLDPluginInstance(VLMHostInterface *host);
  BOLDPluginInstance(const BOLDPluginInstance &) = default;
  BOLDPluginInstance &operator=(const BOLDPluginInstance &) = default;
  // Saves and frees the settings of every window.
  virtual ~BOLDPluginInstance();

  bool isActionEnabled(unsigned i) override;
  bool performAction(unsigned i) override;

  void RunInteractive();
  void StartInteractionMode();
  void EndInteractionMode();
  void FillDesignList();
  void CheckDesign();
  void RunThread();
  void ShowBoldGui();
  void UpdateCoreg();
  void ImportDesign();
  void CreateDesign();
  void EditDesign();
  void DeleteDesign();
  // Splits a mosaic into a new domain and makes sure the domain has a
  // window; the domain to work on, null when the split gave none.
  WinDomainInterface *InitBoldSession(WinDomainInterface *domain);
  bool IsInteractionModeEnabled();
  WinDomainInterface *getActiveDomainIF();

  // The loaded module file, set by the module when it loads.
  static void setPackagePath(const std::string &path);

private:
  WinDomainInterface *CurrentWithWindow();
};

// The package entries the module wraps: create and register the one instance
// (nothing without a host), and free it.
void loadBOLD();
void unloadBOLD();
