// The module library libLocalcontrastModule.so: the host loads it from its
// plugins folder and calls loadLocalcontrast, and unloadLocalcontrast before
// it closes the library. Where there is a user interface, loading installs
// the settings dialog. The version block is the version the module was
// compiled with; a module compiled without one has none.

#include "plugins/localcontrast/AdaptivePluginInstance.h"
#include "plugins/localcontrast/ui/TAdaptiveHistSettingsForm.h"

#include <QApplication>

#ifdef VELM_LOCALCONTRAST_VERSION
#define LOCALCONTRAST_VERSION VELM_LOCALCONTRAST_VERSION
#else
#define LOCALCONTRAST_VERSION nullptr
#endif

// The host calls both as void().
extern "C" __attribute__((visibility("default"))) void loadLocalcontrast();
extern "C" __attribute__((visibility("default"))) void unloadLocalcontrast();

extern "C" void loadLocalcontrast() {
  AdaptivePluginInstance::setPackage(
      MakePluginPackage(&loadLocalcontrast, LOCALCONTRAST_VERSION, "Localcontrast"));
  if (qobject_cast<QApplication *>(QCoreApplication::instance()))
    InstallAdaptiveHistSettingsDialog(true);
  loadAdaptive();
}

extern "C" void unloadLocalcontrast() {
  unloadAdaptive();
  InstallAdaptiveHistSettingsDialog(false);
}
