#pragma once
// The plug-in instance of the perfusion analysis: checks the active series,
// cuts it into one image list per slice, runs a PerfusionUnit and hands every
// map back as a new derived window; it also serves the perfusion window.

#include "modloader/VLMPluginInstanceInterface.h"

#include <array>
#include <string>
#include <vector>

class AIFAttrib;
class PerfusionUnit;
class WinDomainInterface;
using WinDomainIFList = std::vector<WinDomainInterface *>;

class PerfusionPluginInstance final : public VLMPluginInstanceInterface {
public:
  // The version block's keys, in the order of versionInfo.
  static const std::array<const char *, 10> &versionKeys();
  // The values the package carries; its module fills them at start-up.
  static std::array<std::string, 10> &packageVersionBlock();

  PerfusionPluginInstance();
  // Registers itself with the host.
  explicit PerfusionPluginInstance(VLMHostInterface *host);
  ~PerfusionPluginInstance();
  PerfusionPluginInstance(const PerfusionPluginInstance &) = delete;
  PerfusionPluginInstance &operator=(const PerfusionPluginInstance &) = delete;

  void init(VLMHostInterface *host) override;
  std::string getName() override { return "Bolusflow"; }
  std::string getPackageName() override;
  std::string getVersion() const { return versionInfo[8]; }
  unsigned getNumActions() override { return 3; }
  std::string getActionName(unsigned index) override;
  std::string getActionDescription(unsigned index) override;
  std::string getQualifiedActionName(unsigned index) override;
  bool isActionEnabled(unsigned index) override;
  bool isMenuAction(unsigned index) override { return index == 0; }
  bool isShortCutAction(unsigned) override { return false; }
  bool isCombinedAction(unsigned) override { return false; }
  bool performAction(unsigned index) override;

  // Served to the perfusion window.
  void doPerfusionMaps(WinDomainInterface *domain);
  void updateDynPerfSeries(WinDomainInterface *domain);
  void updateAIFPixels(WinDomainInterface *domain);
  void AIFWinClose(WinDomainInterface *domain);

  // The library file the instance was loaded from; the module sets it.
  void setPackagePath(const std::string &path) { packagePath = path; }
  WinDomainInterface *getCurrentDomain() const { return currentDomain; }
  // The output name of a map kind (with the suffixes of the settings).
  static std::string OutputName(int kind);

private:
  void doVAIAnalysis(WinDomainInterface *domain);
  void createOutputMaps(PerfusionUnit &unit, const std::vector<int> &mapKinds, WinDomainIFList &outputDomains,
                        int sliceCount, WinDomainInterface *source);
  void updatePluginInfo();
  std::vector<int> MapKinds(bool vai) const;
  void Tell(const std::string &text, bool afterNewline) const;

  VLMHostInterface *host = nullptr;
  std::array<std::string, 10> versionInfo;
  WinDomainInterface *currentDomain = nullptr;
  std::string packagePath;
};
