/*
 * Connects the region curve window to the curve-fit frame. The host runs the single action, which
 * takes the active window, finds the parent panel in one of its cookies, places the shared frame
 * there and points the frame's domain at the window. The window's observer is then attached, so
 * that results and requests can pass between the two. The instance, the package and the frame
 * access are module-wide state, and the frame access has to be installed before the action runs.
 */
#include "plugins/fitbench/DataModPluginInstance.h"

#include "modloader/VLMHostInterface.h"
#include "pixstore/WinDomainInterface.h"
#include "platform/rtl/Exception.h"
#include "plugins/fitbench/TCurveFitFrameRules.h"

#include <memory>

namespace {

// One action with no menu entry; every index has its name.
constexpr PluginAction kAction{"Curve Fit Analysis", "Apply curve fit to dynamic ROI curves"};
const PluginTable kTable{.name = "Fitbench", .count = 1, .actions = {kAction}, .beyond = kAction};
PluginPackage gPackage;
DataModPluginInstance *gInstance = nullptr;
CurveFitFrameAccess *gFrameAccess = nullptr;

} // namespace

CurveFitFrameAccess *setCurveFitFrameAccess(CurveFitFrameAccess *access) {
  CurveFitFrameAccess *previous = gFrameAccess;
  gFrameAccess = access;
  return previous;
}

void loadDataMod() { RegisterModuleInstance(gInstance); }

// The pointer is cleared after the delete, so a second unload does nothing.
void unloadDataMod() {
  delete gInstance;
  gInstance = nullptr;
}

DataModPluginInstance *loadedDataModInstance() { return gInstance; }

DataModPluginInstance::DataModPluginInstance() : PluginInstanceBase(kTable, gPackage) {}

DataModPluginInstance::DataModPluginInstance(VLMHostInterface *h) : DataModPluginInstance() {
  if (h)
    h->registerPlugin(this);
}

void DataModPluginInstance::setPackage(const PluginPackage &package) { gPackage = package; }

bool DataModPluginInstance::isActionEnabled(unsigned) {
  WinDomainInterface *domain = host ? host->getActiveDomainIF() : nullptr;
  return domain && domain->canDoImageArithm();
}

bool DataModPluginInstance::performAction(unsigned i) {
  if (i == 0)
    initDataMod();
  return true;
}

void DataModPluginInstance::initDataMod() {
  WinDomainInterface *window = host ? host->getActiveDomainIF() : nullptr;
  // The curve window runs the action from a window of its own.
  if (!window)
    return;
  // Both conditions are checked before the frame is touched, so a failure leaves it where it was.
  void *parent = window->getCookie("CurveFitFrameParent");
  if (!parent)
    throw plat::Exception("DataModPluginInstance::initDataMod():\tCookie CurveFitFrameParent not found.");
  if (!gFrameAccess)
    throw plat::Exception("DataModPluginInstance::initDataMod():\tNo curve fit frame.");
  TCurveFitFrameRules &frame = gFrameAccess->getInstance();
  // The parent comes first because Show raises without one.
  gFrameAccess->setParent(parent);
  frame.domain()->SetRefWinDomainIF(window);
  gFrameAccess->Show();
  // Without the window's observer, fit requests get no data. A window that
  // runs the action again stays attached once.
  if (auto *observer = static_cast<Observer *>(window->getCookie("DataModDomainObserver"))) {
    // Detaching first keeps a repeated run from attaching the same observer twice.
    frame.domain()->detach(observer);
    frame.domain()->attach(observer);
  }
}
