#pragma once
// The vessel architectural imaging plug-in "Vesselscope" as the host sees it:
// Layerblend's instance body with its own texts and settings. Action 0 opens
// the VAI window on the active image window (cookie "VAIForm"), action 1
// closes it and tears the multi-channel domain down, action 2 forgets it.
// Unlike Layerblend, a multi-dimensional image window disables every action:
// the window is opened on the structural series. Main thread only.

#include "plugins/mcshared/TwinPluginInstance.h"

#include <string>

// The VAI window as the plug-in drives it.
class VAIWindowInterface : public TwinWindowInterface<VAIWindowInterface> {};
template <> VAIWindowInterface::Maker &TwinWindowInterface<VAIWindowInterface>::Storage();

struct VesselscopeInstanceTraits {
  using Window = VAIWindowInterface;
  static constexpr const char *kName = "Vesselscope";
  static constexpr const char *kFormCookie = "VAIForm";
  static constexpr const char *kOpenName = "VAI analysis (beta version)";
  static constexpr const char *kOpenDescription = "Opens the VAI Analysis Module interface";
  static constexpr const char *kCloseName = "Closing VAI module";
  static constexpr const char *kCloseDescription = "Closes the VAI Analysis Module interface";
  static constexpr const char *kNoOrientation =
      "Sorry, unable to determine orientation of input data. Cannot start VAI module";
  static const char *const kVersion;
  // Asked in this order: multi-dimensional, mosaic, derived.
  static bool Accepts(WinDomainInterface &d);
  static void LoadSettings();
  static void SaveSettings();
  static std::string &PackagePath();
};

class VAIPluginInstance : public TwinPluginInstance<VesselscopeInstanceTraits> {
public:
  using TwinPluginInstance::TwinPluginInstance;

  void VAIFormClose(WinDomainInterface *) { closeForm(); }
};

// The package's load and unload: one instance registered with the host that
// ModloaderReference holds; null without a host.
VAIPluginInstance *loadVAI();
void unloadVAI();
