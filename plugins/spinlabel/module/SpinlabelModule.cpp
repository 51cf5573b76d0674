// The module library libSpinlabelModule.so: the host loads it from its
// plugins folder and calls loadSpinlabel, and unloadSpinlabel before it
// closes the library.

#include "modloader/ModulePath.h"
#include "plugins/spinlabel/ASLPluginInstance.h"
#include "plugins/spinlabel/ASLProcess.h"
#include "plugins/spinlabel/ASLUnit.h"
#include "plugins/spinlabel/ui/SpinlabelWindows.h"

// The host calls both as void().
extern "C" void loadSpinlabel();
extern "C" void unloadSpinlabel();

extern "C" void loadSpinlabel() {
  if (const std::string path = ModulePathOf(&loadSpinlabel); !path.empty())
    ASLPluginInstance::setPackagePath(path);
  InstallSpinlabelWindows();
  // The batch quantification corrects motion through Aligner as it runs.
  TASLUnit::setMotionCorrector([](WinDomainInterface *domain) {
    TMoCoUnit unit(domain);
    unit.doMoCo();
  });
  loadASL();
}

extern "C" void unloadSpinlabel() {
  unloadASL();
  TASLUnit::setMotionCorrector({});
  RemoveSpinlabelWindows();
}
