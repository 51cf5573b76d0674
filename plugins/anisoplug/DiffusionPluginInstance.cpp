/*
 * Turns host actions into diffusion work: it opens the settings dialog, queues or starts tensor
 * runs, and computes the DWI maps itself. performAction picks the step by index and turns
 * exceptions into an error box. Tensor work goes through the task pipeline or a TDiffusionProcess,
 * while DoDWIMaps builds one image list per pass, has a DiffusionUnit fit it, and hands map k to
 * output series k. Cookies on a series' domain carry the open dialog's pointer and the loading
 * wizard's result variables. Settings are loaded in init and saved in the destructor, after
 * running workers were told to stop.
 */
#include "plugins/anisoplug/DiffusionPluginInstance.h"

#include "modloader/ModloaderReference.h"
#include "modloader/VLMHostInterface.h"
#include "parameters/DWIAttrib.h"
#include "pixstore/BaseWinInterface.h"
#include "pixstore/ImagePar.h"
#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "platform/thread/Thread.h"
#include "plugins/anisoplug/DTIAttrib.h"
#include "plugins/anisoplug/DTIGradientsHandler.h"
#include "plugins/anisoplug/DiffusionUnit.h"
#include "plugins/anisoplug/FiberTracker.h"
#include "plugins/anisoplug/TDiffusionProcess.h"
#include "stagechain/PipeLineController.h"
#include "stagechain/Task.h"
#include "utilities/MessageSink.h"
#include "utilities/RunFeedback.h"

#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

#ifndef VELM_ANISOPLUG_VERSION
#define VELM_ANISOPLUG_VERSION "0.0.0"
#endif

namespace {

DiffusionPluginInstance *gInstance = nullptr;

// The version block is the one this library was built with.
PluginPackage gPackage = BuiltInPluginPackage("libAnisoplugModule.so", VELM_ANISOPLUG_VERSION,
                                              {{"FileDescription", "Diffusion analysis"}});

// Two menu actions; the others are reached by index. Every index has the
// one description.
const char kDescription[] = "Opens the Diffusion settings dialog for the current window";
const PluginTable kTable{.name = "Anisoplug",
                         .count = 10,
                         .actions = {{"Diffusion analysis (DWI)", kDescription, kMenuAction},
                                     {"Diffusion analysis (DTI)", kDescription, kMenuAction}},
                         .beyond = {PluginInfo::kActionNotFound, kDescription}};

// Number of DWI maps switched on, which is also the number of output series to create. The nine
// switches must stay the same as those in DiffusionUnit's MapSwitch, because DoDWIMaps pairs maps
// and outputs by position.
int MapCount(const DWIAttrib &s) {
  const bool on[] = {s.fDo_DWI_ADC_map,        s.fDo_DWI_T2Corr_map,    s.fDo_DWI_bMax_map,
                     s.fDo_DWI_Anisotropy_map, s.fDo_DWI_fADC_map,      s.fDo_DWI_sADC_map,
                     s.fDo_DWI_FastFract_map,  s.fDo_DWI_SlowFract_map, s.fDo_DWI_Chi2_map};
  int n = 0;
  for (bool b : on)
    n += b ? 1 : 0;
  return n;
}

void ErrorBox(const std::string &text) { showGeneralMessage(itError, dtOK, "Error", text); }

} // namespace

VELM_DEFINE_MAKER_SLOT(DiffusionSettingsWindow)

// ---- Package

void loadDiffusion() {
  // A second load is ignored while an instance exists, so the host never gets two registrations
  // from here.
  VLMHostInterface *host = ModloaderReference::getInstance()->getReference();
  if (!host || gInstance)
    return;
  gInstance = new DiffusionPluginInstance(host);
}

void unloadDiffusion() {
  // The destructor still runs with gInstance set, and it may process worker end handlers; the
  // pointer is cleared only afterwards.
  delete gInstance;
  gInstance = nullptr;
}

DiffusionPluginInstance *loadedDiffusionInstance() { return gInstance; }

void DiffusionPluginInstance::setPackagePath(const std::string &path) { gPackage.path = path; }

// The hooks are one shared static set, created on first use, so they can be installed before an
// instance exists and they outlive it.
DiffusionPluginInstance::UiHooks &DiffusionPluginInstance::Ui() {
  static UiHooks hooks;
  return hooks;
}

// ---- Instance

DiffusionPluginInstance::DiffusionPluginInstance() : PluginInstanceBase(kTable, gPackage) {}

// Sets host before registering, because registration leads to init being called on this object.
DiffusionPluginInstance::DiffusionPluginInstance(VLMHostInterface *h) : DiffusionPluginInstance() {
  host = h;
  if (h)
    h->registerPlugin(this);
}

DiffusionPluginInstance::~DiffusionPluginInstance() {
  // A running worker reads the tracker and its copy of the table: it stops
  // and ends before they go, and its end handler runs while this code is loaded.
  if (plat::TThread::IsMainThread()) {
    // Worker end handlers are delivered through CheckSynchronize on the main thread, so waiting
    // without pumping would never see the process count reach zero. The wait gives up after ten
    // seconds so that a stuck worker cannot block closing forever.
    TDiffusionProcess::StopRuns();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (TDiffusionProcess::GetNumberOfProcesses() > 0 && std::chrono::steady_clock::now() < end)
      plat::CheckSynchronize(5);
  }
  // The shared objects go only after the wait above. The settings are saved on every thread, also
  // when the wait was skipped.
  FiberTracker::deleteInstance();
  DTIGradientsHandler::deleteInstance();
  DTIAttrib::GetInstance()->SaveToFile();
  DWIAttrib::GetInstance()->SaveToFile();
}

void DiffusionPluginInstance::init(VLMHostInterface *h) {
  PluginInstanceBase::init(h);
  DWIAttrib::GetInstance()->LoadFromFile();
  DTIAttrib::GetInstance()->LoadFromFile();
}

// The answer is the same for every index: it depends only on the active series allowing image
// arithmetic.
bool DiffusionPluginInstance::isActionEnabled(unsigned) {
  WinDomainInterface *d = host ? host->getActiveDomainIF() : nullptr;
  return d && d->canDoImageArithm();
}

// Returns true even when the step failed or the index is unknown; a failure shows only as the
// error box.
bool DiffusionPluginInstance::performAction(unsigned i) {
  WinDomainInterface *active = host ? host->getActiveDomainIF() : nullptr;
  // A stored configuration that cannot be read, or a window that cannot be
  // made, ends the action with its message.
  try {
    PerformAction(i, active);
  } catch (const std::exception &e) {
    ErrorBox(e.what());
  }
  return true;
}

void DiffusionPluginInstance::PerformAction(unsigned i, WinDomainInterface *active) {
  switch (i) {
  case 0:
  case 1:
    Run(static_cast<int>(i), active);
    break;
  case 2:
    // No domain is passed here; RunThread takes it from the pipeline's current task, and does
    // nothing when there is no such task.
    RunThread(nullptr, true, DTIAttrib::GetInstance()->DoFiberTracking);
    break;
  case 3:
    StartInteractionMode();
    break;
  case 4:
    EndInteractionMode();
    break;
  case 5:
    CheckDTISettings();
    break;
  case 6:
    ShowDTIForm();
    break;
  case 7:
    ReconstructFibers();
    break;
  case 8:
    SetupDTIPipeline(nullptr);
    break;
  case 9:
    DoDWIMaps(nullptr);
    break;
  default:
    break;
  }
}

// ---- Settings dialog

WinDomainInterface *DiffusionPluginInstance::InitDTISession(WinDomainInterface *domain) {
  // A null or non-mosaic domain comes back unchanged, so callers need only one null test after the
  // call. A mosaic yields a different domain, and cookies set on the original are not looked up on
  // it.
  if (!domain || !domain->isMosaic())
    return domain;
  WinDomainInterface *split = domain->splitMosaic(domain->isVisual(), false);
  if (!split)
    return nullptr;
  if (QWidget *window = domain->getComponent())
    if (Ui().minimise)
      Ui().minimise(window);
  split->setImageSize(Size256);
  return split;
}

void DiffusionPluginInstance::Run(int mode, WinDomainInterface *domain) {
  if (!domain)
    return;
  WinDomainInterface *d = InitDTISession(domain);
  if (!d)
    return;
  // One dialog per series: an open one only changes its page. The cookie is untyped, so it must be
  // stored as a DiffusionSettingsWindow pointer for this cast to be valid.
  if (auto *open = static_cast<DiffusionSettingsWindow *>(d->getCookie("DiffSettingsWin"))) {
    open->SetMode(mode);
    return;
  }
  d->gotoFirstImage();
  VLMPluginInstanceInterface *aligner = host ? host->getPlugin("Aligner") : nullptr;
  DiffusionSettingsWindow *dialog =
      DiffusionSettingsWindow::Create(d->getComponent(), d, this, aligner, nullptr);
  if (!dialog)
    return;
  dialog->SetMode(mode);
  d->setCookie("DiffSettingsWin", dialog);
  dialog->ShowNonModal();
}

void DiffusionPluginInstance::ShowDTIForm() {
  WinDomainInterface *d = host ? host->getCurrentDomainIF() : nullptr;
  if (!d)
    return;
  // An open dialog is closed first, because the modal one takes over the same cookie.
  if (auto *open = static_cast<DiffusionSettingsWindow *>(d->getCookie("DiffSettingsWin")))
    open->CloseWindow();
  VLMPluginInstanceInterface *aligner = host->getPlugin("Aligner");
  auto *thumbnail = static_cast<TThumbnailForm *>(d->getCookie("DTI_THUMB"));
  DiffusionSettingsWindow *dialog =
      DiffusionSettingsWindow::Create(d->getComponent(), d, this, aligner, thumbnail);
  if (!dialog)
    return;
  dialog->SetMode(1);
  // The cookie is set before the modal call, which returns only when the dialog is done. Set
  // afterwards, it would keep a pointer to a closed dialog.
  d->setCookie("DiffSettingsWin", dialog);
  dialog->ShowAsSettings();
}

// Clears the cookie so that the next Run or ShowDTIForm does not reach for a dialog that has
// closed.
void DiffusionPluginInstance::CloseDiffusionSettings(WinDomainInterface *domain) {
  if (domain)
    domain->setCookie("DiffSettingsWin", nullptr);
}

// ---- Loading wizard

void DiffusionPluginInstance::CheckDTISettings() {
  WinDomainInterface *d0 = host ? host->getCurrentDomainIF() : nullptr;
  if (!d0)
    return;
  // These cookies hold the addresses of the wizard's own variables, and the results are written
  // through them. They are read from d0 before the split, since the wizard attached them to the
  // original series.
  auto *numDir = static_cast<int32_t *>(d0->getCookie("NUM_DIR"));
  auto *numRep = static_cast<int32_t *>(d0->getCookie("NUM_REP"));
  auto *numB0 = static_cast<int32_t *>(d0->getCookie("NUM_B0"));
  auto *bValue = static_cast<int32_t *>(d0->getCookie("B_VALUE"));
  auto *configName = static_cast<std::string *>(d0->getCookie("CONFIG_NAME"));
  WinDomainInterface *d = InitDTISession(d0);
  if (!d)
    return;
  DTIGradientsHandler *table = DTIGradientsHandler::GetInstance();
  if (!table->HasValidConfig(d))
    table->Init(d);
  // Either all five results are written or none: an unusable table or an absent address drops the
  // table and leaves DTISETTINGS_OK unset.
  if (!table->HasValidConfig(d) || !numDir || !numRep || !numB0 || !bValue || !configName) {
    DTIGradientsHandler::deleteInstance();
    return;
  }
  *numDir = table->GetNumberOfDirections();
  *numRep = table->GetNumberOfRepetitions();
  *bValue = table->GetBvalue();
  *numB0 = table->GetNumberOfbZeroImages();
  *configName = table->GetCurrentConfiguration();
  // The series that was checked, possibly the split one, becomes current, so later steps that ask
  // for the current domain work on it. The success flag goes on d0, where the wizard's other
  // cookies are.
  host->setCurrentDomainIF(d);
  d0->setCookie("DTISETTINGS_OK", reinterpret_cast<void *>(static_cast<intptr_t>(1)));
}

// ---- DTI run

void DiffusionPluginInstance::RunThread(WinDomainInterface *domain, bool calculateMaps,
                                        bool calculateFibers) {
  PipeLineController *pipeline = PipeLineController::getInstance();
  // The current task's series overrides the argument. This is why the callers in the action list
  // can pass null.
  if (Task *task = pipeline->GetCurrentTask())
    domain = task->GetRefDomain();
  if (!domain)
    return;
  // The process frees itself when its worker ends or its series closes.
  auto *process = new TDiffusionProcess(domain, calculateMaps, calculateFibers);
  process->Run();
}

void DiffusionPluginInstance::ReconstructFibers() { RunThread(nullptr, false, true); }

void DiffusionPluginInstance::SetupDTIPipeline(WinDomainInterface *domain) {
  if (!domain)
    domain = host ? host->getCurrentDomainIF() : nullptr;
  if (!domain)
    return;
  DTIAttrib &s = *DTIAttrib::GetInstance();
  PipeLineController *pipeline = PipeLineController::getInstance();
  // Tasks are queued in the order they must run: the correction of motion or eddy currents comes
  // before the tensor task that uses the images.
  if (s.fDoDTIMotionCorrection || s.fDoDTIEddyCorrection) {
    auto *coreg = new IntraCoregTask(5, domain);
    coreg->SetMotionCorrection(s.fDoDTIMotionCorrection);
    coreg->SetEddyCurrentCorrection(s.fDoDTIEddyCorrection);
    pipeline->AddTask(coreg);
  }
  pipeline->AddTask(new DTITask(2, domain));
  // Off by default for a queued chain; DoDTIMaps switches it on again after this call, so the
  // order of those two steps matters.
  s.DisplayMaps = false;
}

void DiffusionPluginInstance::DoDTIMaps(WinDomainInterface *domain) {
  SetupDTIPipeline(domain);
  DTIAttrib::GetInstance()->DisplayMaps = true;
  PipeLineController::getInstance()->StartIteration();
}

// ---- DTI interaction page

void DiffusionPluginInstance::StartInteractionMode() {
  // Calling an empty std::function throws, so without an installed user interface the action does
  // nothing.
  if (Ui().startInteraction)
    Ui().startInteraction(this);
}

void DiffusionPluginInstance::EndInteractionMode() {
  if (Ui().endInteraction)
    Ui().endInteraction(this);
}

// ---- DWI maps

void DiffusionPluginInstance::DoDWIMaps(WinDomainInterface *domain) {
  if (!domain)
    domain = host ? host->getCurrentDomainIF() : nullptr;
  if (!domain)
    return;
  ImageList *source = domain->getActiveImageArray();
  // For these selections the list sorted by echo is preferred, then the one sorted by dynamic
  // scan, so that neighbouring images differ in b value. Otherwise the active list is used as it
  // is.
  if (domain->isMultiDim()) {
    const std::string item = domain->getSelectedItemText();
    if (item == "Slice" || item == "Echo" || item == "Dyn. scan") {
      if (ImageList *te = domain->getTeSortImageArray())
        source = te;
      else if (ImageList *dyn = domain->getDynScanSortImageArray())
        source = dyn;
    }
  }
  BusyCursorScope cursor(domain->getBaseWinIF(), BusyCursor);
  const DWIAttrib &s = *DWIAttrib::GetInstance();
  const int n = MapCount(s);
  if (n == 0) {
    showGeneralMessage(itInformation, dtOK, "Information", "Nothing to do!");
    return;
  }
  // The b values run along either the echoes or the dynamic scans. With more than one of both, the
  // count taken for b below would be ambiguous.
  if (domain->getTeCount() > 1 && domain->getDynScanCount() > 1) {
    showGeneralMessage(itInformation, dtOK, "Information", "Invalid data set for diffusion calculations");
    return;
  }
  std::vector<WinDomainInterface *> outputs;
  if (std::unique_ptr<WinDomainIFList> made = domain->newDerivedDomainIFList(n, false, true, true))
    outputs = *made;
  // Guards the indexing by map number below, and outputs.back(), against a null or short result.
  if (static_cast<int>(outputs.size()) < n)
    return;
  const int b = domain->getTeCount() >= 2 ? domain->getTeCount() : domain->getDynScanCount();
  const int slices = domain->getSliceCount();
  // Only the "All" selection of a multi-slice series is run slice by slice; everything else is a
  // single pass over source.
  const bool perSlice = slices > 1 && domain->isMultiDim() && domain->getSelectedItemText() == "All";
  const int passes = perSlice ? slices : 1;
  if (passes > 1) {
    domain->setProgressBarVisible(true);
    domain->setProgressBar(static_cast<unsigned>(passes - 1), 0);
  }
  // Every pass works on its own list: moving b=0 to the front must not
  // reorder the series' own list, or a second run would start with the wrong image.
  ImageList pass;
  std::unique_ptr<DiffusionUnit> unit;
  try {
    for (int sl = 0; sl < passes; ++sl) {
      pass.Clear();
      if (perSlice) {
        ImageList *all = domain->getAllImageArray();
        const bool seq = domain->getSeqSlices();
        for (int j = 0; all && j < b; ++j) {
          // Sequential order stores all slices of one b value together, the other order all b
          // values of one slice. With 3 slices, 2 b values and sl = 1 the indices are 1 and 4 when
          // sequential, otherwise 2 and 3.
          const int index = seq ? slices * j + sl : sl * b + j;
          if (index >= 0 && index < all->Count())
            pass.Add(all->getItem(index));
        }
      } else if (source) {
        pass.copyList(source, 0);
      }
      // DiffusionUnit takes item 0 as the b=0 image. A list of b 500, 1000, 0 becomes 0, 500,
      // 1000.
      if (s.boIsLast && pass.Count() > 1) {
        nImage *last = pass.Last();
        pass.Delete(pass.Count() - 1);
        pass.Insert(0, last);
      }
      // Built once from the first pass, whose image size and count fix all its buffers; the later
      // slices must match them.
      if (sl == 0)
        unit = std::make_unique<DiffusionUnit>(nullptr, &pass, n, domain);
      ImageList *maps = unit->MakeDiffusionMaps(&pass, outputs.back());
      // The unit adds maps in a fixed order and leaves out those switched off, so map k belongs to
      // output k.
      for (int k = 0; k < n && maps && k < maps->Count(); ++k) {
        nImage *map = maps->getItem(k);
        const ImagePar *par = map ? map->GetImageParameters() : nullptr;
        std::string name = par && par->seriesDescription ? *par->seriesDescription : std::string();
        outputs[static_cast<size_t>(k)]->addImage(map, nullptr, &name, true);
        outputs[static_cast<size_t>(k)]->setContainerName(name, true);
      }
      // The unit owns the maps and deletes them here, so they must not be used beyond this point.
      unit->CleanUpTempParameters();
      domain->stepProgress(1);
    }
  } catch (const std::exception &e) {
    // The normal cursor returns before the box opens, so the user does not face a busy cursor
    // while it waits. The unit is still null if its constructor threw.
    cursor.Restore();
    ErrorBox(std::string("A computational exception (") + e.what() +
             ") occured while performing the DWI analysis, " + "and the processing was aborted.");
    if (unit)
      unit->CleanUpTempParameters();
  }
  cursor.Restore();
  domain->setProgressBarVisible(false);
}
