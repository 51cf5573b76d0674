/*
 * Runs one analysis at a time from the host's menu. performAction takes the host's active domain,
 * splits it when it is a mosaic, and hands it to the shared RestingStateDomain. If that accepts
 * the series, the copies are prepared, the window is opened and preprocessing starts. The flag
 * windowOpen guards the whole run: it is set once a series is accepted, makes further requests do
 * nothing, and is cleared when the same method receives index 100.
 */
#include "plugins/netmap/RestingStatePluginInstance.h"

#include "modloader/VLMHostInterface.h"
#include "parameters/TRestingStateAttrib.h"
#include "pixstore/BaseWinInterface.h"
#include "pixstore/WinDomainInterface.h"
#include "plugins/netmap/RestingStateDomain.h"

#include <utility>

namespace {

// The same name and description for every index.
constexpr PluginAction kAction{"RestingState fMRI analysis",
                               "RestingState activation detection based on glm estimation"};
const PluginTable kTable{.name = "Netmap",
                         .count = 1,
                         .actions = {{kAction.name, kAction.description, kMenuAction}},
                         .beyond = kAction};
PluginPackage gPackage;
RestingStatePluginInstance *gInstance = nullptr;

constexpr unsigned kAnalysisEnded = 100;

// A function-local static is built on first use, so code installing a minimiser during static
// initialisation still finds it constructed.
RestingStatePluginInstance::Minimiser &FormMinimiser() {
  static RestingStatePluginInstance::Minimiser minimiser;
  return minimiser;
}

} // namespace

VELM_DEFINE_MAKER_SLOT(RestingStateWindowInterface)

void loadRestingState() { RegisterModuleInstance(gInstance); }

void unloadRestingState() {
  delete gInstance;
  gInstance = nullptr;
}

RestingStatePluginInstance *loadedRestingStateInstance() { return gInstance; }

RestingStatePluginInstance::Minimiser RestingStatePluginInstance::setMinimiser(Minimiser minimiser) {
  // The previous minimiser is handed back, so a caller can put it back later.
  return std::exchange(FormMinimiser(), std::move(minimiser));
}

void RestingStatePluginInstance::setPackage(const PluginPackage &package) { gPackage = package; }

RestingStatePluginInstance::RestingStatePluginInstance() : PluginInstanceBase(kTable, gPackage) {}

RestingStatePluginInstance::~RestingStatePluginInstance() {
  // An analysis still open must not report its end to a gone instance.
  if (windowOpen && analysis && analysis->getPluginInstance() == this)
    analysis->setPluginInstance(nullptr);
  TRestingStateAttrib::GetInstance()->SaveToFile();
}

void RestingStatePluginInstance::init(VLMHostInterface *h) {
  domain = nullptr;
  PluginInstanceBase::init(h);
  TRestingStateAttrib::GetInstance()->LoadFromFile(nullptr);
}

bool RestingStatePluginInstance::isActionEnabled(unsigned) {
  WinDomainInterface *d = host ? host->getActiveDomainIF() : nullptr;
  return d && d->canDoImageArithm();
}

bool RestingStatePluginInstance::performAction(unsigned i) {
  // This test must come before the windowOpen check, which would otherwise swallow the end report
  // and block every later analysis.
  if (i == kAnalysisEnded) {
    windowOpen = false;
    return true;
  }
  if (windowOpen)
    return true;
  domain = host ? host->getActiveDomainIF() : nullptr;
  if (domain && domain->isMosaic()) {
    WinDomainInterface *mosaic = domain;
    domain = mosaic->splitMosaic(true, false);
    if (!domain)
      return true;
    // The form minimised is the mosaic's own; from here on the work goes on in the split domain.
    if (QWidget *form = mosaic->getComponent(); form && FormMinimiser())
      FormMinimiser()(form);
    domain->setImageSize(Size256);
  }
  if (!domain)
    return true;
  analysis = RestingStateDomain::GetInstance(domain);
  analysis->setPluginInstance(this);
  if (analysis->CheckValidityOfDomain()) {
    analysis->PrepareDomains();
    window = RestingStateWindowInterface::Create(domain->getComponent());
    if (window)
      window->showWindow();
    // Set even when no window could be made, because the analysis runs either way and ends through
    // index 100.
    windowOpen = true;
    analysis->SetToMiddleSlices();
    analysis->PreProcess();
    analysis->CreateROI();
    return true;
  }
  // The member is emptied before the delete, so code reached from the destructor cannot find the
  // dying object through getAnalysis.
  RestingStateDomain *refused = std::exchange(analysis, nullptr);
  delete refused;
  window = nullptr;
  windowOpen = false;
  return true;
}
