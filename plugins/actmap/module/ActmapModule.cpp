// The module library libActmapModule.so: the host loads it from its plugins
// folder and calls loadActmap, and unloadActmap before it closes the library.

#include "modloader/ModulePath.h"
#include "plugins/actmap/BOLDPluginInstance.h"
#include "plugins/actmap/ui/ActmapWindows.h"

extern "C" void loadActmap();
extern "C" void unloadActmap();

namespace {
ActmapWindows windows;
} // namespace

extern "C" void loadActmap() {
  BoldWindows::Install(&windows);
  if (const std::string path = ModulePathOf(&loadActmap); !path.empty())
    BOLDPluginInstance::setPackagePath(path);
  loadBOLD();
}

extern "C" void unloadActmap() {
  unloadBOLD();
  ActmapWindows::CloseAll();
  if (BoldWindows::Installed() == &windows)
    BoldWindows::Install(nullptr);
}
