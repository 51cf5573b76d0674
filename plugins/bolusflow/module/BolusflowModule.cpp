// The module the host loads: the one plug-in instance, and the perfusion
// window the headless engine asks for.

#include "plugins/bolusflow/PerfusionPluginInstance.h"
#include "plugins/bolusflow/ui/TAIFForm.h"

#include "modloader/ModloaderReference.h"
#include "modloader/ModulePath.h"
#include "modloader/VLMHostInterface.h"

#include <QApplication>

#include <memory>
#include <string>

namespace {

PerfusionPluginInstance *instance = nullptr;

void InstallSeams() {
  // Action 0 opens the perfusion window where there is a user interface.
  if (qobject_cast<QApplication *>(QCoreApplication::instance()))
    InstallAIFWindowMaker(true);
}

void RemoveSeams() { InstallAIFWindowMaker(false); }

std::string LibraryPath() { return ModulePathOf(&InstallSeams); }

} // namespace

// Runs the package's loadPerfusion: nothing without a host.
extern "C" __attribute__((visibility("default"))) void loadBolusflow() {
  VLMHostInterface *host = ModloaderReference::getInstance()->getReference();
  if (!host)
    return;
  PerfusionPluginInstance::setPackage({.path = LibraryPath(),
                                       .block = {{"CompanyName", "Velmorane"},
                                                 {"FileDescription", "DSC perfusion analysis"},
                                                 {"FileVersion", BOLUSFLOW_VERSION},
                                                 {"InternalName", "Bolusflow"},
                                                 {"OriginalFileName", "libBolusflowModule.so"},
                                                 {"ProductName", "Velmorane"},
                                                 {"ProductVersion", BOLUSFLOW_VERSION}}});
  InstallSeams();
  auto created = std::make_unique<PerfusionPluginInstance>();
  instance = created.get();
  try {
    host->registerPlugin(instance);
  } catch (...) {
    instance = nullptr;
    RemoveSeams();
    throw;
  }
  created.release();
}

extern "C" __attribute__((visibility("default"))) void unloadBolusflow() {
  // Open perfusion windows close while the instance they call still lives.
  InstallAIFWindowMaker(false);
  delete instance;
  instance = nullptr;
  RemoveSeams();
}
