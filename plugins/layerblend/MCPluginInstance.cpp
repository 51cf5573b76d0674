/*
 * Binds the shared plug-in body to this module's settings, version and window maker, and keeps its
 * single instance. loadMC builds that instance on the first call that finds a host and returns the
 * same pointer afterwards; unloadMC deletes it, which ends the life of the pointers loadMC gave
 * out.
 */
#include "plugins/layerblend/MCPluginInstance.h"

#include "modloader/ModloaderReference.h"
#include "parameters/MCAttrib.h"

#ifndef VELM_LAYERBLEND_VERSION
#define VELM_LAYERBLEND_VERSION "0.0.0"
#endif

namespace {

MCPluginInstance *gInstance = nullptr;

} // namespace

// A function-local static is built on first use, so installing a maker does not depend on the
// order of static initialisation.
template <> MCWindowInterface::Maker &TwinWindowInterface<MCWindowInterface>::Storage() {
  static Maker maker;
  return maker;
}

const char *const LayerblendInstanceTraits::kVersion = VELM_LAYERBLEND_VERSION;

bool LayerblendInstanceTraits::Accepts(WinDomainInterface &d) { return !d.isMosaic() && !d.isDerivedWin(); }

void LayerblendInstanceTraits::LoadSettings() { MCAttrib::GetInstance()->LoadFromFile(); }

void LayerblendInstanceTraits::SaveSettings() { MCAttrib::GetInstance()->SaveToFile(); }

std::string &LayerblendInstanceTraits::PackagePath() {
  static std::string path = "libLayerblendModule.so";
  return path;
}

MCPluginInstance *loadMC() {
  VLMHostInterface *host = ModloaderReference::getInstance()->getReference();
  if (!host)
    return nullptr;
  if (!gInstance)
    gInstance = new MCPluginInstance(host);
  return gInstance;
}

void unloadMC() {
  delete gInstance;
  // Back to null, so that a later loadMC builds a new instance and a second unloadMC deletes
  // nothing.
  gInstance = nullptr;
}
