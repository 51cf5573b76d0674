#pragma once
// The DCE permeability plug-in "Ktransmap" as the host sees it: four
// actions (0 the analysis window, 1 the maps at once, 2 and 3 the maps of
// the multi-channel module's "MoSeries" and "R2Series"), the map run that
// turns the analysis unit's images into new derived windows, and the
// services the analysis window asks of the image window's domain.
//
// Main thread only. Messages go to the message sink, or during a batch run
// to the batch log, each after a line break.

#include "modloader/PluginInfo.h"

#include <memory>
#include <string>
#include <vector>

class DCEUnit;
class ImageList;
class VLMHostInterface;
class WinDomainInterface;

class DCEPluginInstance : public PluginInstanceBase {
public:
  DCEPluginInstance();
  // Registers itself with the host (which then calls init).
  explicit DCEPluginInstance(VLMHostInterface *host);
  DCEPluginInstance(const DCEPluginInstance &) = default;
  DCEPluginInstance &operator=(const DCEPluginInstance &) = default;
  // Saves the permeability settings.
  virtual ~DCEPluginInstance();

  // ---- VLMPluginInstanceInterface
  void init(VLMHostInterface *host) override;
  bool isActionEnabled(unsigned i) override;
  bool performAction(unsigned i) override;

  // ---- The map run and the analysis window's services
  void doDCEMaps(WinDomainInterface *domain);
  void createOutputMaps(DCEUnit *unit, const std::vector<int> &mapCodes,
                        const std::vector<WinDomainInterface *> &outputDomains, int groupCount);
  void updateDynPerfSeries(WinDomainInterface *domain);
  void updateAIFPixels(WinDomainInterface *domain);
  void DCEWinClose(WinDomainInterface *domain);
  WinDomainInterface *getActiveDomainIF();
  // The image groups of a map run: one per slice (its dynamics in time order)
  // when the series has several slices and every slice is wanted, else one.
  static std::vector<std::unique_ptr<ImageList>> SliceGroups(WinDomainInterface *domain);

  WinDomainInterface *getCurrentDomain() const { return currentDomain; }

  // The loaded module file, set by the module when it loads.
  static void setPackagePath(const std::string &path);

private:
  // The message, or in a batch run "\n" + message appended to the batch log.
  static void Report(const std::string &text);

  WinDomainInterface *currentDomain = nullptr;
};

// The package's load and unload: one instance, registered with the host
// that ModloaderReference holds (nothing without a host).
void loadDCE();
void unloadDCE();
// The package's instance; null before loadDCE and after unloadDCE.
DCEPluginInstance *loadedDCEInstance();
