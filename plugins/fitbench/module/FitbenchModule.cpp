// The module library libFitbenchModule.so: the host loads it from its
// plugins folder and calls loadFitbench, and unloadFitbench before it closes
// the library. Where there is a user interface, loading installs the
// curve-fit frame. The version block is the version the module was compiled
// with.

#include "plugins/fitbench/DataModPluginInstance.h"
#include "plugins/fitbench/ui/TCurveFitFrame.h"

#include <QApplication>

#ifdef VELM_FITBENCH_VERSION
#define FITBENCH_VERSION VELM_FITBENCH_VERSION
#else
#define FITBENCH_VERSION nullptr
#endif

// The host calls both as void().
extern "C" __attribute__((visibility("default"))) void loadFitbench();
extern "C" __attribute__((visibility("default"))) void unloadFitbench();

extern "C" void loadFitbench() {
  DataModPluginInstance::setPackage(MakePluginPackage(&loadFitbench, FITBENCH_VERSION, "Fitbench"));
  if (qobject_cast<QApplication *>(QCoreApplication::instance()))
    InstallCurveFitFrame(true);
  loadDataMod();
}

extern "C" void unloadFitbench() {
  unloadDataMod();
  // The frame stays in its window (unloading touches neither it nor its domain).
  InstallCurveFitFrame(false);
}
