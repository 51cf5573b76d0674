// The module library libActmapModule.so: the host loads it from its plugins
// folder and calls loadActmap, and unloadActmap before it closes the library.

#include "plugins/actmap/BOLDPluginInstance.h"

#include <dlfcn.h>

extern "C" void loadActmap();
extern "C" void unloadActmap();

extern "C" void loadActmap() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void *>(&loadActmap), &info) && info.dli_fname)
    BOLDPluginInstance::setPackagePath(info.dli_fname);
  loadBOLD();
}

extern "C" void unloadActmap() { unloadBOLD(); }
