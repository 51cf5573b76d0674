#pragma once
// The plug-in instance of the perfusion analysis: checks the active series,
// cuts it into one image list per slice, runs a PerfusionUnit and hands every
// map back as a new derived window; it also serves the perfusion window.

#include "modloader/PluginInfo.h"

#include <string>
#include <vector>

class AIFAttrib;
class PerfusionUnit;
class WinDomainInterface;
using WinDomainIFList = std::vector<WinDomainInterface *>;

class PerfusionPluginInstance final : public PluginInstanceBase {
public:
  PerfusionPluginInstance();
  // Registers itself with the host.
  explicit PerfusionPluginInstance(VLMHostInterface *host);
  ~PerfusionPluginInstance();
  PerfusionPluginInstance(const PerfusionPluginInstance &) = delete;
  PerfusionPluginInstance &operator=(const PerfusionPluginInstance &) = delete;

  void init(VLMHostInterface *host) override;
  bool isActionEnabled(unsigned index) override;
  bool performAction(unsigned index) override;

  // Served to the perfusion window.
  void doPerfusionMaps(WinDomainInterface *domain);
  void updateDynPerfSeries(WinDomainInterface *domain);
  void updateAIFPixels(WinDomainInterface *domain);
  void AIFWinClose(WinDomainInterface *domain);

  // The package the module was loaded from, with the version block it
  // carries; the module sets it as it loads. Until then: this library's
  // file, without a block.
  static void setPackage(const PluginPackage &package);
  WinDomainInterface *getCurrentDomain() const { return currentDomain; }
  // The output name of a map kind (with the suffixes of the settings).
  static std::string OutputName(int kind);

private:
  void doVAIAnalysis(WinDomainInterface *domain);
  void createOutputMaps(PerfusionUnit &unit, const std::vector<int> &mapKinds, WinDomainIFList &outputDomains,
                        int sliceCount, WinDomainInterface *source);
  std::vector<int> MapKinds(bool vai) const;
  void Tell(const std::string &text, bool afterNewline) const;

  WinDomainInterface *currentDomain = nullptr;
};
