#pragma once
// The multi-channel plug-in "Layerblend" as the host sees it. Action 0 opens
// the multi-channel window on the active image window (cookie "MCForm"),
// action 1 closes it and tears the multi-channel domain down, action 2
// forgets it (its owner image window is destroying it). The window comes
// from the maker the user interface installs. Main thread only.

#include "plugins/mcshared/TwinPluginInstance.h"

#include <string>

// The multi-channel window as the plug-in drives it.
class MCWindowInterface : public TwinWindowInterface<MCWindowInterface> {};
template <> MCWindowInterface::Maker &TwinWindowInterface<MCWindowInterface>::Storage();

struct LayerblendInstanceTraits {
  using Window = MCWindowInterface;
  static constexpr const char *kName = "Layerblend";
  static constexpr const char *kFormCookie = "MCForm";
  static constexpr const char *kOpenName = "Multi Channel analysis (beta version)";
  static constexpr const char *kOpenDescription = "Opens the Multi Channel Analysis Module interface";
  static constexpr const char *kCloseName = "Closing Multi Channel module";
  static constexpr const char *kCloseDescription = "Closes the Multi Channel Analysis Module interface";
  static constexpr const char *kNoOrientation =
      "Sorry, unable to determine orientation of input data. Cannot start MC module";
  static const char *const kVersion;
  // Multi-dimensional series windows are accepted.
  static bool Accepts(WinDomainInterface &d);
  static void LoadSettings();
  static void SaveSettings();
  static std::string &PackagePath();
};

class MCPluginInstance : public TwinPluginInstance<LayerblendInstanceTraits> {
public:
  using TwinPluginInstance::TwinPluginInstance;

  void MCFormClose(WinDomainInterface *) { closeForm(); }
};

// The package's load and unload: one instance registered with the host that
// ModloaderReference holds; null without a host.
MCPluginInstance *loadMC();
void unloadMC();
