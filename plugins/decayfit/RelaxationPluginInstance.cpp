/*
 * Connects the relaxation analyses to the host: it registers the single plug-in instance, answers
 * action requests and either opens a settings window or starts the map drivers directly. An action
 * first stores the active window in actionDomain, which the map drivers read again later. A window
 * cookie marks an open settings window, and the scroll selector stays disabled from opening until
 * the matching Close call clears both. Settings are loaded in init and saved when the instance is
 * destroyed, so unloading is what writes them out.
 */
#include "plugins/decayfit/RelaxationPluginInstance.h"

#include "modloader/ModloaderReference.h"
#include "modloader/VLMHostInterface.h"
#include "parameters/TBatchAttrib.h"
#include "parameters/TT1RelaxationAttrib.h"
#include "pixstore/ImagePar.h"
#include "pixstore/nImage.h"
#include "utilities/MessageSink.h"

#ifndef VELM_DECAYFIT_VERSION
#define VELM_DECAYFIT_VERSION "0.0.0"
#endif

namespace {

// Owned here: loadRelaxation creates it and unloadRelaxation deletes it. Null means that the
// package is not loaded.
RelaxationPluginInstance *gInstance = nullptr;

// The version block is the one this library was built with.
PluginPackage gPackage = BuiltInPluginPackage("libDecayfitModule.so", VELM_DECAYFIT_VERSION);

// The host offers three actions; index 3 is run by index only. Every index
// but 2 counts as a menu action.
const PluginTable kTable{
    .name = "Decayfit",
    .count = 3,
    .actions = {{"T1 Relaxation analysis", "Opens the T1 Relaxation settings dialog for the current window",
                 kMenuAction},
                {"T2 Relaxation analysis", "Opens the T2 Relaxation settings dialog for the current window",
                 kMenuAction},
                {"Batch T1 Relaxation analysis", "Performs T1 relaxation analysis in Batch mode"},
                {"Batch T2 Relaxation analysis", "Performs T2 relaxation analysis in batch mode",
                 kMenuAction}},
    .beyond = {PluginInfo::kActionNotFound, PluginInfo::kActionNotFound, kMenuAction}};

} // namespace

VELM_DEFINE_MAKER_SLOT(RelaxationSettingsWindow)

// ---- Package

bool loadRelaxation() {
  VLMHostInterface *host = ModloaderReference::getInstance()->getReference();
  if (!host)
    return false;
  // One instance per package: a second load keeps the registered one.
  if (gInstance)
    return true;
  // The pointer is set before registration and stays set whatever the host answers, so a later
  // load call returns true without registering again.
  gInstance = new RelaxationPluginInstance();
  return host->registerPlugin(gInstance);
}

// Deleting the instance also saves both sets of settings through its destructor. A call without a
// loaded instance does nothing, and the pointer is cleared so that a later load can create a new
// one.
void unloadRelaxation() {
  delete gInstance;
  gInstance = nullptr;
}

RelaxationPluginInstance *loadedRelaxationInstance() { return gInstance; }

// Comparing instead of subtracting keeps the result right for instance numbers so far apart that
// their difference would overflow. A null image counts as instance number 0.
int CompareImageInstanceNo(const nImage *a, const nImage *b) {
  const ImagePar *pa = a ? a->GetImageParameters() : nullptr;
  const ImagePar *pb = b ? b->GetImageParameters() : nullptr;
  const int na = pa ? pa->instanceNumber : 0, nb = pb ? pb->instanceNumber : 0;
  return na < nb ? -1 : na > nb ? 1 : 0;
}

void RelaxationPluginInstance::setPackagePath(const std::string &path) { gPackage.path = path; }

// ---- Instance

RelaxationPluginInstance::RelaxationPluginInstance() : PluginInstanceBase(kTable, gPackage) {}

RelaxationPluginInstance::~RelaxationPluginInstance() {
  TT1RelaxationAttrib::GetInstance()->SaveToFile();
  TT2RelaxationAttrib::GetInstance()->SaveToFile();
}

void RelaxationPluginInstance::init(VLMHostInterface *h) {
  PluginInstanceBase::init(h);
  TT1RelaxationAttrib::GetInstance()->LoadFromFile();
  TT2RelaxationAttrib::GetInstance()->LoadFromFile();
}

// The index is ignored: every action needs an active window that allows image arithmetic.
bool RelaxationPluginInstance::isActionEnabled(unsigned) {
  WinDomainInterface *d = host ? host->getActiveDomainIF() : nullptr;
  return d && d->canDoImageArithm();
}

void RelaxationPluginInstance::Report(const std::string &text) {
  if (TBatchAttrib::GetInstance()->bRunning) {
    TBatchAttrib::AppendExternalError("\n" + text);
    return;
  }
  showGeneralMessage(itInformation, dtOK, "Velmorane", text);
}

// The steps depend on their order: the selector goes to item 0 and that dimension to its start,
// then the selector moves to item 1 and scrolls to the middle. For 20 images that is index 10.
void RelaxationPluginInstance::ResetScrollState(WinDomainInterface *d) {
  d->scrollComboChange(0u);
  d->scrollAndUpdate(0, true);
  d->setSelectedItem(1);
  d->scrollComboChange(1u);
  d->scrollAndUpdate(d->getImageCount() / 2, true);
}

bool RelaxationPluginInstance::performAction(unsigned i) {
  // Stored before the checks, so a request without an active window clears the previous one.
  // RunMaps takes the current image and the mirror flags from this window when it is set.
  actionDomain = host ? host->getActiveDomainIF() : nullptr;
  WinDomainInterface *d = actionDomain;
  if (!d || i > 3)
    return false;
  switch (i) {
  case 2:
  case 3:
    if (d->isMultiDim())
      ResetScrollState(d);
    if (i == 2)
      makeT1Maps(d);
    else
      makeT2Maps(d);
    return true;
  case 1: {
    // A cookie means that the settings window is already open; the action counts as handled and no
    // second one is made.
    if (d->getCookie("T2RelaxSettingsWin"))
      return true;
    d->setScrollComboEnabled(false);
    RelaxationSettingsWindow *form = RelaxationSettingsWindow::Create(false, d->getComponent(), d, this);
    // Without a window there will be no Close call to enable the selector again, so it is done
    // here.
    if (!form) {
      d->setScrollComboEnabled(true);
      return true;
    }
    d->setCookie("T2RelaxSettingsWin", form);
    form->showWindow();
    return true;
  }
  // Only index 0 arrives here, since larger values than 3 were refused above and 1 to 3 have their
  // own cases.
  default: {
    if (d->getCookie("T1RelaxSettingsWin"))
      return true;
    if (d->isMultiDim()) {
      ResetScrollState(d);
      d->setScrollComboEnabled(false);
      // This test follows the disabling of the selector, so the refusal has to enable it again
      // before returning.
      if (d->getTeCount() > 1) {
        Report("Cannot perform T1 relaxation analysis on multi-echo datasets");
        d->setScrollComboEnabled(true);
        return true;
      }
    } else {
      d->setScrollComboEnabled(false);
    }
    RelaxationSettingsWindow *form = RelaxationSettingsWindow::Create(true, d->getComponent(), d, this);
    if (!form) {
      d->setScrollComboEnabled(true);
      return true;
    }
    d->setCookie("T1RelaxSettingsWin", form);
    form->showWindow();
    return true;
  }
  }
}

void RelaxationPluginInstance::DoRelaxationMaps(ParMapType type, WinDomainInterface *domain) {
  if (!domain)
    return;
  // Any value other than pmT2Relaxation runs the T1 analysis.
  if (type == pmT2Relaxation)
    makeT2Maps(domain);
  else
    makeT1Maps(domain);
}

void RelaxationPluginInstance::CloseT1RelaxSettings(WinDomainInterface *domain) {
  if (!domain)
    return;
  domain->setScrollComboEnabled(true);
  // Clearing the cookie lets the next T1 action open a new window; a stale pointer would block it.
  domain->setCookie("T1RelaxSettingsWin", nullptr);
}

void RelaxationPluginInstance::CloseT2RelaxSettings(WinDomainInterface *domain) {
  if (!domain)
    return;
  domain->setScrollComboEnabled(true);
  domain->setCookie("T2RelaxSettingsWin", nullptr);
}
