// The module library libActmapModule.so: the host loads it from its plugins
// folder and calls loadActmap, and unloadActmap before it closes the library.

#include "plugins/actmap/BOLDPluginInstance.h"
#include "plugins/actmap/ui/ActmapWindows.h"

#include <dlfcn.h>

extern "C" void loadActmap();
extern "C" void unloadActmap();

namespace {
ActmapWindows windows;
} // namespace

extern "C" void loadActmap() {
  BoldWindows::Install(&windows);
  Dl_info info{};
  if (dladdr(reinterpret_cast<void *>(&loadActmap), &info) && info.dli_fname)
    BOLDPluginInstance::setPackagePath(info.dli_fname);
  loadBOLD();
}

extern "C" void unloadActmap() {
  unloadBOLD();
  ActmapWindows::CloseAll();
  if (BoldWindows::Installed() == &windows)
    BoldWindows::Install(nullptr);
}
