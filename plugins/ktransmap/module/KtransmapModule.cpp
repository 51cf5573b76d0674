// The module library libKtransmapModule.so: the host loads it from its
// plugins folder and calls loadKtransmap, and unloadKtransmap before it
// closes the library. Loading also installs the analysis window, so that
// action 0 opens it.

#include "plugins/ktransmap/DCEPluginInstance.h"
#include "plugins/ktransmap/ui/TDCEForm.h"

#include <dlfcn.h>

extern "C" void loadKtransmap();
extern "C" void unloadKtransmap();

extern "C" void loadKtransmap() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void *>(&loadKtransmap), &info) && info.dli_fname)
    DCEPluginInstance::setPackagePath(info.dli_fname);
  InstallDCEWindowMaker();
  loadDCE();
}

extern "C" void unloadKtransmap() {
  unloadDCE();
  RemoveDCEWindowMaker();
}
