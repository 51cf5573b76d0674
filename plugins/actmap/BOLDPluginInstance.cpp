/*
 * Connects the host's numbered actions to the BOLD windows. performAction picks a method by index;
 * that method finds its domain through the host or the pipeline's current task, checks that
 * windows are installed and passes the work on. Results go back to the caller as cookies on the
 * domain, not through the return value. The one instance is created by loadBOLD and destroyed by
 * unloadBOLD, which also saves and frees the settings of all domains.
 */
#include "plugins/actmap/BOLDPluginInstance.h"

#include "modloader/ModloaderReference.h"
#include "modloader/VLMHostInterface.h"
#include "pixstore/WinDomainInterface.h"
#include "platform/rtl/Classes.h"
#include "plugins/actmap/BOLDAttrib.h"
#include "stagechain/PipeLineController.h"
#include "stagechain/Task.h"

#include <memory>

namespace {

// Returns a reference to the pointer, so the same function serves for reading and for installing.
// As a local static it is initialised on first use, whatever the order in which other globals are
// set up.
BoldWindows *&InstalledWindows() {
  static BoldWindows *windows = nullptr;
  return windows;
}

// The version block is the one this library was built with.
PluginPackage gPackage = BuiltInPluginPackage("libActmapModule.so", VELM_ACTMAP_VERSION);

// Twelve actions, the first in the menu, all under one name.
constexpr PluginAction kAction{"BOLD fMRI analysis", "BOLD activation detection based on glm estimation"};
const PluginTable kTable{.name = "Actmap",
                         .count = 12,
                         .actions = {{kAction.name, kAction.description, kMenuAction}},
                         .beyond = kAction};

std::unique_ptr<BOLDPluginInstance> &TheInstance() {
  static std::unique_ptr<BOLDPluginInstance> instance;
  return instance;
}

// A cookie is a bare pointer, so this non-null value serves as a mark. It must not be
// dereferenced.
void *const kFlag = reinterpret_cast<void *>(1);

} // namespace

BoldWindows *BoldWindows::Install(BoldWindows *windows) {
  BoldWindows *previous = InstalledWindows();
  InstalledWindows() = windows;
  return previous;
}

BoldWindows *BoldWindows::Installed() { return InstalledWindows(); }

void BOLDPluginInstance::setPackagePath(const std::string &path) { gPackage.path = path; }

BOLDPluginInstance::BOLDPluginInstance() : PluginInstanceBase(kTable, gPackage) {}

// Delegates first, so the object is fully built when it hands itself to the host. Without a host
// it remains unregistered.
BOLDPluginInstance::BOLDPluginInstance(VLMHostInterface *h) : BOLDPluginInstance() {
  if (h)
    h->registerPlugin(this);
}

// Pointers obtained earlier from BOLDAttrib::GetInstance are invalid after this.
BOLDPluginInstance::~BOLDPluginInstance() { BOLDAttrib::ClearInstances(); }

WinDomainInterface *BOLDPluginInstance::getActiveDomainIF() {
  return host ? host->getActiveDomainIF() : nullptr;
}

// The index is ignored: all actions are enabled together, depending on the active domain.
bool BOLDPluginInstance::isActionEnabled(unsigned) {
  WinDomainInterface *d = getActiveDomainIF();
  return d && d->canDoImageArithm();
}

bool BOLDPluginInstance::IsInteractionModeEnabled() {
  BoldWindows *w = BoldWindows::Installed();
  return w && w->IsInteractionModeActive();
}

bool BOLDPluginInstance::performAction(unsigned i) {
  switch (i) {
  case 0:
    RunInteractive();
    break;
  case 1:
    StartInteractionMode();
    break;
  case 2:
    EndInteractionMode();
    break;
  case 3:
    FillDesignList();
    break;
  case 4:
    CheckDesign();
    break;
  case 5:
    RunThread();
    break;
  case 6:
    ShowBoldGui();
    break;
  case 7:
    UpdateCoreg();
    break;
  case 9:
    ImportDesign();
    break;
  case 10:
    CreateDesign();
    break;
  case 11:
    EditDesign();
    break;
  case 12:
    DeleteDesign();
    break;
  default:
    break;
  }
  // True for every index, even one without a case such as 8, and also when the action found
  // nothing to do. Callers have to look at the cookies to learn the outcome.
  return true;
}

WinDomainInterface *BOLDPluginInstance::InitBoldSession(WinDomainInterface *domain) {
  BoldWindows *w = BoldWindows::Installed();
  if (!domain || !w)
    return nullptr;
  // A mosaic is not worked on directly: its split result takes its place. Callers must therefore
  // go on with the returned domain, which can differ from the one passed in.
  if (domain->isMosaic()) {
    WinDomainInterface *split = domain->splitMosaic(domain->isVisual(), false);
    if (!split)
      return nullptr;
    // Done only once the split has succeeded, so after a failed split the original window stays as
    // it was.
    w->MinimiseWindowOf(domain);
    split->setImageSize(static_cast<DisplaySize>(0));
    domain = split;
  }
  if (!w->IsInitialized(domain))
    w->CreateWindow(domain, this);
  return domain;
}

WinDomainInterface *BOLDPluginInstance::CurrentWithWindow() {
  BoldWindows *w = BoldWindows::Installed();
  WinDomainInterface *d = host ? host->getCurrentDomainIF() : nullptr;
  // A non-null result also proves that windows are installed, which is why callers use Installed()
  // without a check of their own.
  return d && w && w->HasWindow(d) ? d : nullptr;
}

void BOLDPluginInstance::RunInteractive() {
  WinDomainInterface *d = getActiveDomainIF();
  if (!d || !BoldWindows::Installed())
    return;
  // Refreshes the process-wide viewer setting before the window is created or shown.
  BOLDAttrib::GetInstance(d)->LoadFromFile();
  if (WinDomainInterface *work = InitBoldSession(d))
    BoldWindows::Installed()->ShowWindow(work);
}

void BOLDPluginInstance::StartInteractionMode() {
  if (BoldWindows *w = BoldWindows::Installed())
    w->StartInteractionMode();
}

void BOLDPluginInstance::EndInteractionMode() {
  if (BoldWindows *w = BoldWindows::Installed())
    w->EndInteractionMode();
}

void BOLDPluginInstance::FillDesignList() {
  BoldWindows *w = BoldWindows::Installed();
  WinDomainInterface *start = host ? host->getCurrentDomainIF() : nullptr;
  if (!start || !w)
    return;
  auto *list = static_cast<plat::TStringList *>(start->getCookie("DESIGN_LIST"));
  if (!list)
    return;
  // `start` is kept because the caller's cookies are on it, while `d` may become the domain split
  // from a mosaic.
  WinDomainInterface *d = start;
  if (!w->HasWindow(d)) {
    d = InitBoldSession(d);
    if (!d)
      return;
    // Makes the prepared domain current, so that later actions which ask the host for the current
    // domain find the one with the window.
    host->setCurrentDomainIF(d);
  }
  for (const std::string &name : w->GetDesignList(d))
    list->Add(name);
  // Set on the domain the caller passed in, even if the designs were listed for another. An empty
  // list also sets it.
  start->setCookie("DESIGN_OK", kFlag);
}

void BOLDPluginInstance::CheckDesign() {
  BoldWindows *w = BoldWindows::Installed();
  WinDomainInterface *d = host ? host->getCurrentDomainIF() : nullptr;
  if (!d || !w)
    return;
  auto *name = static_cast<std::string *>(d->getCookie("SELECTED_DESIGN"));
  // The tests run from left to right, so the design is loaded only when a name is given and the
  // window is ready. On failure the cookie is left as it was.
  if (name && w->IsInitialized(d) && w->LoadDesign(d, *name))
    d->setCookie("DESIGN_OK", kFlag);
}

void BOLDPluginInstance::RunThread() {
  BoldWindows *w = BoldWindows::Installed();
  // The domain comes from the pipeline's task and not from the host, so the run belongs to the
  // task even if another domain is current.
  Task *task = PipeLineController::getInstance()->GetCurrentTask();
  WinDomainInterface *d = task ? task->GetRefDomain() : nullptr;
  if (d && w && w->HasWindow(d))
    w->InitiateProcessing(d);
}

void BOLDPluginInstance::ShowBoldGui() {
  if (WinDomainInterface *d = CurrentWithWindow())
    BoldWindows::Installed()->ShowAsSettings(d);
}

void BOLDPluginInstance::UpdateCoreg() {
  if (BoldWindows *w = BoldWindows::Installed())
    w->UpdateOverlaysCoreg();
  PipeLineController *pipeline = PipeLineController::getInstance();
  // The task is finished even when no windows are installed, so the pipeline does not stay on this
  // step.
  if (pipeline->GetCurrentTask())
    pipeline->FinishTask(true);
}

void BOLDPluginInstance::ImportDesign() {
  if (WinDomainInterface *d = CurrentWithWindow())
    BoldWindows::Installed()->ImportDesign(d);
}

void BOLDPluginInstance::CreateDesign() {
  if (WinDomainInterface *d = CurrentWithWindow())
    BoldWindows::Installed()->CreateDesign(d);
}

void BOLDPluginInstance::EditDesign() {
  // Written on both outcomes: a false result clears a flag left by an earlier edit.
  if (WinDomainInterface *d = CurrentWithWindow())
    d->setCookie("EDIT_DESIGN", BoldWindows::Installed()->EditSelectedDesign(d) ? kFlag : nullptr);
}

void BOLDPluginInstance::DeleteDesign() {
  WinDomainInterface *d = CurrentWithWindow();
  if (!d)
    return;
  // Without a selected name nothing is deleted.
  if (auto *name = static_cast<std::string *>(d->getCookie("SELECTED_DESIGN")))
    BoldWindows::Installed()->DeleteDesignFile(d, *name);
}

void loadBOLD() {
  VLMHostInterface *host = ModloaderReference::getInstance()->getReference();
  // A repeated load keeps the existing instance and does not register a second one.
  if (!host || TheInstance())
    return;
  TheInstance() = std::make_unique<BOLDPluginInstance>(host);
}

// Does nothing when no instance exists; otherwise the destructor saves the settings.
void unloadBOLD() { TheInstance().reset(); }
