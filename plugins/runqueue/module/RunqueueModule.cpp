// The module library libRunqueueModule.so: the host loads it from its
// plugins folder and calls loadRunqueue, and unloadRunqueue before it closes
// the library. Where there is a user interface, loading installs the batch
// settings window and the run's screen.

#include "plugins/runqueue/BatchPluginInstance.h"
#include "plugins/runqueue/ui/TBatchSettingsForm.h"

#include <QApplication>

#ifdef VELM_RUNQUEUE_VERSION
#define RUNQUEUE_VERSION VELM_RUNQUEUE_VERSION
#else
#define RUNQUEUE_VERSION nullptr
#endif

// The host calls both as void().
extern "C" __attribute__((visibility("default"))) void loadRunqueue();
extern "C" __attribute__((visibility("default"))) void unloadRunqueue();

extern "C" void loadRunqueue() {
  BatchPluginInstance::setPackage(MakePluginPackage(&loadRunqueue, RUNQUEUE_VERSION, "Runqueue"));
  if (qobject_cast<QApplication *>(QCoreApplication::instance()))
    InstallBatchSettingsWindow(true);
  loadBatch();
}

extern "C" void unloadRunqueue() {
  unloadBatch();
  InstallBatchSettingsWindow(false);
}
