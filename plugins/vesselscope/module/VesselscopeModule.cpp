// The module library libVesselscopeModule.so: the host loads it from its
// plugins folder and calls loadVesselscope, and unloadVesselscope before it
// closes the library.

#include "modloader/ModulePath.h"
#include "plugins/vesselscope/VAIPluginInstance.h"
#include "plugins/vesselscope/ui/TVAIForm.h"

// The host calls both as void().
extern "C" void loadVesselscope();
extern "C" void unloadVesselscope();

extern "C" void loadVesselscope() {
  if (const std::string path = ModulePathOf(&loadVesselscope); !path.empty())
    VAIPluginInstance::setPackagePath(path);
  InstallVesselscopeWindows();
  loadVAI();
}

extern "C" void unloadVesselscope() {
  unloadVAI();
  RemoveVesselscopeWindows();
}
