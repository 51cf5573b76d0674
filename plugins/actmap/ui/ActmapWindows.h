#pragma once
// The BOLD windows and the BOLD interaction page as the plug-in's actions
// reach them; the module installs one of these while it is loaded.

#include "plugins/actmap/BOLDPluginInstance.h"

class ActmapWindows : public BoldWindows {
public:
  bool IsInitialized(WinDomainInterface *domain) override;
  bool HasWindow(WinDomainInterface *domain) override;
  void CreateWindow(WinDomainInterface *domain, BOLDPluginInstance *plugin) override;
  void ShowWindow(WinDomainInterface *domain) override;
  void ShowAsSettings(WinDomainInterface *domain) override;
  std::vector<std::string> GetDesignList(WinDomainInterface *domain) override;
  bool LoadDesign(WinDomainInterface *domain, const std::string &name) override;
  void InitiateProcessing(WinDomainInterface *domain) override;
  void ImportDesign(WinDomainInterface *domain) override;
  bool CreateDesign(WinDomainInterface *domain) override;
  bool EditSelectedDesign(WinDomainInterface *domain) override;
  void DeleteDesignFile(WinDomainInterface *domain, const std::string &name) override;
  void MinimiseWindowOf(WinDomainInterface *domain) override;
  void StartInteractionMode() override;
  void EndInteractionMode() override;
  bool IsInteractionModeActive() override;
  void UpdateOverlaysCoreg() override;

  // Deletes the interaction page and every BOLD window: their code goes
  // with the module.
  static void CloseAll();
};
