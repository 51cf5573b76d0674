// The module library libAnisoplugModule.so: the host loads it from its
// plugins folder and calls loadAnisoplug, and unloadAnisoplug before it
// closes the library. The plug-in's windows are connected while it is loaded.

#include "plugins/anisoplug/DiffusionPluginInstance.h"
#include "plugins/anisoplug/ui/AnisoplugUi.h"

#include <dlfcn.h>

extern "C" void loadAnisoplug();
extern "C" void unloadAnisoplug();

extern "C" void loadAnisoplug() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void *>(&loadAnisoplug), &info) && info.dli_fname)
    DiffusionPluginInstance::setPackagePath(info.dli_fname);
  InstallAnisoplugUi();
  loadDiffusion();
}

extern "C" void unloadAnisoplug() {
  unloadDiffusion();
  RemoveAnisoplugUi();
}
