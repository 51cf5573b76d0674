// The module library libSkullstripModule.so: the host loads it from its
// plugins folder and calls loadSkullstrip, and unloadSkullstrip before it
// closes the library. Where there is a user interface, loading installs the
// configuration window. The version block is the version the module was
// compiled with.

#include "plugins/skullstrip/SegmentationPluginInstance.h"
#include "plugins/skullstrip/ui/TBETConfigUnit.h"

#include <QApplication>

// The host calls both as void().
extern "C" __attribute__((visibility("default"))) void loadSkullstrip();
extern "C" __attribute__((visibility("default"))) void unloadSkullstrip();

extern "C" void loadSkullstrip() {
  SegmentationPluginInstance::setPackage(
      MakePluginPackage(&loadSkullstrip, VELM_SKULLSTRIP_VERSION, "Skullstrip"));
  if (qobject_cast<QApplication *>(QCoreApplication::instance()))
    InstallBETConfigWindow();
  loadSegmentation();
}

extern "C" void unloadSkullstrip() {
  unloadSegmentation();
  RemoveBETConfigWindow();
}
