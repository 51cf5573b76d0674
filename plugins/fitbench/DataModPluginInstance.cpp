#include "plugins/fitbench/DataModPluginInstance.h"

#include "modloader/ModloaderReference.h"
#include "modloader/VLMHostInterface.h"
#include "pixstore/WinDomainInterface.h"
#include "platform/rtl/Exception.h"
#include "plugins/fitbench/TCurveFitFrameRules.h"

#include <memory>

namespace {

const PluginVersionTable kVersionTable;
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

void unloadDataMod() {
  delete gInstance;
  gInstance = nullptr;
}

DataModPluginInstance *loadedDataModInstance() { return gInstance; }

DataModPluginInstance::DataModPluginInstance(VLMHostInterface *h) {
  if (h)
    h->registerPlugin(this);
}

void DataModPluginInstance::setPackage(const PluginPackage &package) { gPackage = package; }

void DataModPluginInstance::init(VLMHostInterface *h) {
  host = h;
  updatePluginInfo();
}

void DataModPluginInstance::updatePluginInfo() { info.updatePluginInfo(kVersionTable, gPackage); }

std::string DataModPluginInstance::getPackageName() { return PluginInfo::getPackageName(gPackage); }

std::string DataModPluginInstance::getQualifiedActionName(unsigned i) {
  return PluginInfo::getQualifiedActionName(getName(), getActionName(i));
}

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
  void *parent = window->getCookie("CurveFitFrameParent");
  if (!parent)
    throw plat::Exception("DataModPluginInstance::initDataMod():\tCookie CurveFitFrameParent not found.");
  if (!gFrameAccess)
    throw plat::Exception("DataModPluginInstance::initDataMod():\tNo curve fit frame.");
  TCurveFitFrameRules &frame = gFrameAccess->getInstance();
  gFrameAccess->setParent(parent);
  frame.domain()->SetRefWinDomainIF(window);
  gFrameAccess->Show();
  // Without the window's observer, fit requests get no data. A window that
  // runs the action again stays attached once.
  if (auto *observer = static_cast<Observer *>(window->getCookie("DataModDomainObserver"))) {
    frame.domain()->detach(observer);
    frame.domain()->attach(observer);
  }
}
