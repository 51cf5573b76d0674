// The module library libAnisoplugModule.so: the host loads it from its
// plugins folder and calls loadAnisoplug, and unloadAnisoplug before it
// closes the library. The plug-in's windows are connected while it is loaded.

#include "modloader/ModulePath.h"
#include "plugins/anisoplug/DiffusionPluginInstance.h"
#include "plugins/anisoplug/ui/AnisoplugUi.h"

extern "C" void loadAnisoplug();
extern "C" void unloadAnisoplug();

extern "C" void loadAnisoplug() {
  if (const std::string path = ModulePathOf(&loadAnisoplug); !path.empty())
    DiffusionPluginInstance::setPackagePath(path);
  InstallAnisoplugUi();
  loadDiffusion();
}

extern "C" void unloadAnisoplug() {
  unloadDiffusion();
  RemoveAnisoplugUi();
}
