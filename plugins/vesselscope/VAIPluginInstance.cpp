/*
 * Fills in what the shared plug-in body asks of Vesselscope: which windows it accepts, how its
 * settings are loaded and saved, and its package path. Loading and unloading work on one file-wide
 * instance pointer.
 */
#include "plugins/vesselscope/VAIPluginInstance.h"

#include "modloader/PluginInfo.h"
#include "parameters/MCAttrib.h"

#ifndef VELM_VESSELSCOPE_VERSION
#define VELM_VESSELSCOPE_VERSION "0.0.0"
#endif

namespace {

VAIPluginInstance *gInstance = nullptr;

} // namespace

template <> VAIWindowInterface::Maker &TwinWindowInterface<VAIWindowInterface>::Storage() {
  // Built on first use, so static initialisers in other files can reach it.
  static Maker maker;
  return maker;
}

const char *const VesselscopeInstanceTraits::kVersion = VELM_VESSELSCOPE_VERSION;

bool VesselscopeInstanceTraits::Accepts(WinDomainInterface &d) {
  return !d.isMultiDim() && !d.isMosaic() && !d.isDerivedWin();
}

void VesselscopeInstanceTraits::LoadSettings() { VAIAttrib::GetInstance()->LoadFromFile(); }

void VesselscopeInstanceTraits::SaveSettings() { VAIAttrib::GetInstance()->SaveToFile(); }

std::string &VesselscopeInstanceTraits::PackagePath() {
  static std::string path = "libVesselscopeModule.so";
  return path;
}

VAIPluginInstance *loadVAI() {
  RegisterModuleInstance(gInstance);
  return gInstance;
}

void unloadVAI() {
  delete gInstance;
  // Cleared so that a repeated unload deletes null, which does nothing.
  gInstance = nullptr;
}
