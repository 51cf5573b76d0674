// The module library libNetmapModule.so: the host loads it from its plugins
// folder and calls loadNetmap, and unloadNetmap before it closes the
// library. Where there is a user interface, loading installs the
// resting-state window. The version block is the version the module was
// compiled with.

#include "plugins/netmap/RestingStatePluginInstance.h"
#include "plugins/netmap/ui/TRestingStateWin.h"

#include <QApplication>

#ifdef VELM_NETMAP_VERSION
#define NETMAP_VERSION VELM_NETMAP_VERSION
#else
#define NETMAP_VERSION nullptr
#endif

// The host calls both as void().
extern "C" __attribute__((visibility("default"))) void loadNetmap();
extern "C" __attribute__((visibility("default"))) void unloadNetmap();

extern "C" void loadNetmap() {
  RestingStatePluginInstance::setPackage(MakePluginPackage(&loadNetmap, NETMAP_VERSION, "Netmap"));
  if (qobject_cast<QApplication *>(QCoreApplication::instance()))
    InstallRestingStateWindow(true);
  loadRestingState();
}

extern "C" void unloadNetmap() {
  unloadRestingState();
  InstallRestingStateWindow(false);
}
