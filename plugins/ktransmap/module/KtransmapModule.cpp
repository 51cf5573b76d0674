// The module library libKtransmapModule.so: the host loads it from its
// plugins folder and calls loadKtransmap, and unloadKtransmap before it
// closes the library. Loading also installs the analysis window, so that
// action 0 opens it.

#include "modloader/ModulePath.h"
#include "plugins/ktransmap/DCEPluginInstance.h"
#include "plugins/ktransmap/ui/TDCEForm.h"

extern "C" void loadKtransmap();
extern "C" void unloadKtransmap();

extern "C" void loadKtransmap() {
  if (const std::string path = ModulePathOf(&loadKtransmap); !path.empty())
    DCEPluginInstance::setPackagePath(path);
  InstallDCEWindowMaker();
  loadDCE();
}

extern "C" void unloadKtransmap() {
  unloadDCE();
  RemoveDCEWindowMaker();
}
