// The module library libVolumetrixModule.so: the host loads it from its
// plugins folder and calls loadVolumetrix, and unloadVolumetrix before it
// closes the library.

#include "modloader/ModulePath.h"
#include "plugins/volumetrix/ui/MCDomainComponent.h"
#include "plugins/volumetrix/ui/TFiberTractsViewer.h"
#include "plugins/volumetrix/ui/TMPRViewer.h"
#include "plugins/volumetrix/ui/TVolViewer.h"
#include "plugins/volumetrix/ui/ThreeDPluginInstance.h"

extern "C" void loadVolumetrix();
extern "C" void unloadVolumetrix();

extern "C" void loadVolumetrix() {
  if (const std::string path = ModulePathOf(&loadVolumetrix); !path.empty())
    ThreeDPluginInstance::setPackagePath(path);
  installMCDomainMaker();
  installFiberTractsViewerMaker();
  installVolViewerMaker();
  installMPRViewerMaker();
  loadThreeD();
}

extern "C" void unloadVolumetrix() { unloadThreeD(); }
