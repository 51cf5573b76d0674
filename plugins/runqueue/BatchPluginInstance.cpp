/*
 * Keeps the module's one plug-in object, opens its settings window and passes each execute request
 * on to a fresh batch runner. loadBatch registers through gInstance and unloadBatch deletes that
 * object, whose destructor saves the settings that init loaded. performAction remembers the window
 * it creates in settingsWindow, and the list, progress and status getters read through that
 * pointer, answering null while it is cleared. The execute methods share no state of their own;
 * they differ in the TBatchUnit routine they start.
 */
#include "plugins/runqueue/BatchPluginInstance.h"

#include "modloader/MainFormInterface.h"
#include "modloader/VLMHostInterface.h"
#include "parameters/TBatchAttrib.h"
#include "plugins/runqueue/TBatchUnit.h"

#include <memory>

namespace {

const PluginTable kTable{.name = "Runqueue",
                         .count = 1,
                         .actions = {{"Execute batch", "Opens the Runqueue interface", kMenuAction}}};
PluginPackage gPackage;
BatchPluginInstance *gInstance = nullptr;

// The unit lives on the stack for exactly one routine, so nothing kept inside it carries over to
// the next run. The routine must not hold on to the reference it gets.
template <class Routine> void RunWithUnit(BatchPluginInstance *plugin, Routine routine) {
  TBatchUnit unit(plugin, plugin->getHost());
  routine(unit);
}

} // namespace

bool loadBatch() { return RegisterModuleInstance(gInstance); }

void unloadBatch() {
  // Deleting null does nothing, so unloading without a loaded instance is harmless. The reset
  // makes loadedBatchInstance answer null afterwards instead of a dangling pointer.
  delete gInstance;
  gInstance = nullptr;
}

BatchPluginInstance *loadedBatchInstance() { return gInstance; }

VELM_DEFINE_MAKER_SLOT(BatchSettingsView)

BatchPluginInstance::BatchPluginInstance() : PluginInstanceBase(kTable, gPackage) {}

// Delegating first means the base is fully built before the host receives this pointer. With a
// null host the object exists but is registered nowhere.
BatchPluginInstance::BatchPluginInstance(VLMHostInterface *h) : BatchPluginInstance() {
  if (h)
    h->registerPlugin(this);
}

BatchPluginInstance::~BatchPluginInstance() { TBatchAttrib::GetInstance()->SaveToFile(); }

void BatchPluginInstance::setPackage(const PluginPackage &package) { gPackage = package; }

void BatchPluginInstance::init(VLMHostInterface *h) {
  PluginInstanceBase::init(h);
  TBatchAttrib::GetInstance()->LoadFromFile();
}

// The index is ignored because the table holds a single action. A missing host also disables it.
bool BatchPluginInstance::isActionEnabled(unsigned) { return host && !host->getActiveDomainIF(); }

bool BatchPluginInstance::performAction(unsigned) {
  if (!host || !BatchSettingsView::hasMaker())
    return false;
  MainFormInterface *mainForm = host->getMainFormIF();
  // Without a main form the window is created with a null owner.
  BatchSettingsView *window =
      BatchSettingsView::Create(mainForm ? mainForm->getComponent() : nullptr, this, host);
  if (!window)
    return false;
  // The newest window takes over as the runner's target while an older one may still be open. It
  // is stored before showing, so the getters already work while the window appears.
  settingsWindow = window;
  window->showWindow();
  return true;
}

void BatchPluginInstance::windowDestroyed(BatchSettingsView *window) {
  // With A opened before B, closing A leaves B in place; closing B clears the pointer even if A is
  // still open.
  if (settingsWindow == window)
    settingsWindow = nullptr;
}

plat::TStringList *BatchPluginInstance::getDirList() {
  return settingsWindow ? settingsWindow->getDirList() : nullptr;
}

plat::TStringList *BatchPluginInstance::getImgList() {
  return settingsWindow ? settingsWindow->getImgList() : nullptr;
}

BatchProgressBar *BatchPluginInstance::getProgressBar() {
  return settingsWindow ? settingsWindow->getProgressBar() : nullptr;
}

BatchStatusLabel *BatchPluginInstance::getStatusLabel() {
  return settingsWindow ? settingsWindow->getStatusLabel() : nullptr;
}

void BatchPluginInstance::updateListIndex(int i) {
  if (settingsWindow)
    settingsWindow->updateListIndex(i);
}

void BatchPluginInstance::executePerfAnalysis() {
  // Read before the unit is built and captured by value, so the choice is fixed before the runner
  // starts.
  const bool testRetest = TBatchAttrib::GetInstance()->bDoTestRetest;
  RunWithUnit(this, [testRetest](TBatchUnit &u) {
    if (testRetest)
      u.doTestRetestPerfusionAnalysis();
    else
      u.doPerfusionAnalysis();
  });
}
void BatchPluginInstance::executeDCEAnalysis() {
  RunWithUnit(this, [](TBatchUnit &u) { u.doDCEAnalysis(); });
}
void BatchPluginInstance::executeASLAnalysis() {
  RunWithUnit(this, [](TBatchUnit &u) { u.doASLAnalysis(); });
}
void BatchPluginInstance::executeNormalizeAndMask() {
  RunWithUnit(this, [](TBatchUnit &u) { u.doNormalizeAndMask(); });
}
void BatchPluginInstance::executeArithmAnalysis() {
  RunWithUnit(this, [](TBatchUnit &u) { u.doArithmAnalysis(); });
}
void BatchPluginInstance::executeResampleToRef() {
  RunWithUnit(this, [](TBatchUnit &u) { u.doResampleToRef(nullptr); });
}
void BatchPluginInstance::executeMiscAnalysis() {
  RunWithUnit(this, [](TBatchUnit &u) { u.doMiscAnalysis(); });
}
void BatchPluginInstance::executeT1RelaxAnalysis() {
  RunWithUnit(this, [](TBatchUnit &u) { u.doT1RelaxAnalysis(); });
}
void BatchPluginInstance::executeT2RelaxAnalysis() {
  RunWithUnit(this, [](TBatchUnit &u) { u.doT2RelaxAnalysis(); });
}
void BatchPluginInstance::executeDWIAnalysis() {
  RunWithUnit(this, [](TBatchUnit &u) { u.doDWIAnalysis(); });
}
void BatchPluginInstance::executeImPixelExtraction() {
  RunWithUnit(this, [](TBatchUnit &u) { u.doImPixelExtraction(); });
}
void BatchPluginInstance::executeMotionCorr() {
  RunWithUnit(this, [](TBatchUnit &u) { u.executeMotionCorrection(); });
}
void BatchPluginInstance::executeCoreg() {
  RunWithUnit(this, [](TBatchUnit &u) { u.doCoreg(); });
}
void BatchPluginInstance::executeImgConv() {
  RunWithUnit(this, [](TBatchUnit &u) { u.doImageConv(); });
}
void BatchPluginInstance::executeROIAnalysis() {
  RunWithUnit(this, [](TBatchUnit &u) { u.doROIMaskAnalysis(); });
}
void BatchPluginInstance::executeDCAnalysis() {
  RunWithUnit(this, [](TBatchUnit &u) { u.doDCAnalysis(); });
}
void BatchPluginInstance::executeTumorSegm() {
  RunWithUnit(this, [](TBatchUnit &u) { u.doTumorSegm(); });
}
