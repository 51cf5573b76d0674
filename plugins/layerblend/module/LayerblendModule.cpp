// The module library libLayerblendModule.so: the host loads it from its
// plugins folder and calls loadLayerblend, and unloadLayerblend before it
// closes the library.

#include "modloader/ModulePath.h"
#include "plugins/layerblend/MCPluginInstance.h"
#include "plugins/layerblend/ui/TMCForm.h"

// The host calls both as void().
extern "C" void loadLayerblend();
extern "C" void unloadLayerblend();

extern "C" void loadLayerblend() {
  if (const std::string path = ModulePathOf(&loadLayerblend); !path.empty())
    MCPluginInstance::setPackagePath(path);
  InstallLayerblendWindows();
  loadMC();
}

extern "C" void unloadLayerblend() {
  unloadMC();
  RemoveLayerblendWindows();
}
