/*
 * Turns the host's numbered actions into registration work. performAction dispatches to private
 * handlers, which open a page through an installed callback, add a task to the pipeline
 * controller, or start a TCoregProcess or TAutoCoregDomain. Handlers take their series from the
 * host or the current task and put their choices into the shared TCoregAttrib settings before the
 * run starts. A matrix taken off a source series stays in savedMatrix until action 13 puts it
 * back. The silent run leaves its outcome in three result fields that callers read afterwards.
 */
#include "plugins/aligner/CoregPluginInstance.h"

#include "modloader/ModloaderReference.h"
#include "modloader/VLMHostInterface.h"
#include "parameters/TBatchAttrib.h"
#include "parameters/TCoregAttrib.h"
#include "pixstore/WinDomainInterface.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Exception.h"
#include "plugins/aligner/TAutoCoregDomain.h"
#include "plugins/aligner/TCoregProcess.h"
#include "plugins/aligner/TCoregUtils.h"
#include "plugins/aligner/detail/MoCoTable.h"
#include "stagechain/PipeLineController.h"
#include "stagechain/Task.h"
#include "utilities/MessageSink.h"

#include <algorithm>
#include <cstring>

namespace {

// Thirteen host actions (the drag registration on a modifier, three in the
// menu); 13 and 14 are run by index only, and 14 has no texts.
const PluginTable kTable{
    .name = "Aligner",
    .count = 13,
    .actions = {{"DragCoreg", "Drag registration", kCombinedAction},
                {"BeginManualCoreg", "Begin manual registration"},
                {"EndManualCoreg", "End manual registration"},
                {"BeginAutoIntraModalCoreg", "Begin automated intra modal co-registration"},
                {"EndAutoIntraModalCoreg", "End automated intra modal co-registration"},
                {"BeginAutoIntraInterModalCoreg", "Begin automated IntraInter modal registration"},
                {"EndAutoIntraInterModalCoreg", "End automated IntraInter modal registration"},
                {"Show DTI co-registration results", "Show IntraInter modal registration frame", kMenuAction},
                {"BeginAutoInterModalCoreg", "Begin automated between modal co-registration"},
                {"EndAutoInterModalCoreg", "End automated between modal co-registration"},
                {"AddIntraInterCoregTask", "Add coreg task"},
                {"BeginPerfusionAutoCoreg", "Intra modality motion correction", kMenuAction},
                {"BeginPerfusionAutoCoregCoarse", "Intra modality motion correction (coarse)", kMenuAction},
                {"RestoreOriginalAffineMatrix", "Takes out the coregistration part of the affine matrix."}},
    .beyond = {"", ""}};

// The module carries no version resource: the values are the package's own.
PluginPackage gPackage{.block = {{"CompanyName", "Velmorane"},
                                 {"FileDescription", "Co-registration"},
                                 {"FileVersion", "1.0.0.0"},
                                 {"InternalName", "Aligner"},
                                 {"OriginalFileName", "libAlignerModule.so"},
                                 {"ProductName", "Aligner"},
                                 {"ProductVersion", "1.0.0.0"}}};

// Owned here: loadCoreg creates it and unloadCoreg deletes it. It stays null when loading finds no
// host.
CoregPluginInstance *gInstance = nullptr;

TCoregAttrib &Settings() { return *TCoregAttrib::GetInstance(); }

// Null both when there is no controller and when the controller has no current task, so callers
// test a single pointer.
Task *CurrentTask() {
  PipeLineController *c = PipeLineController::peekInstance();
  return c ? c->GetCurrentTask() : nullptr;
}

// Reverts the transformation before dropping the matrix, the same order as SaveMatrix, then clears
// both links to the reference. No copy is kept, so action 13 cannot bring this matrix back.
void ResetCoregistration(WinDomainInterface *d) {
  d->revertTransformation();
  d->setCoregTrfMatrix(nullptr);
  d->setRefWinDomainIF(nullptr);
  d->setRefSeriesInsUID("");
}

// Writes to the shared settings, so the pair stays in force for later runs until something sets it
// again. The coarsest level comes first: (1, 0) for the normal runs, (2, 2) for the coarse
// perfusion run.
void SetLevels(int coarsest, int finest) {
  Settings().fCoarsestLevel = coarsest;
  Settings().fFinestLevel = finest;
}

} // namespace

// The page is built on the first call, so callbacks can be installed before a plug-in instance
// exists. They start out empty, which is why each use tests them first.
CoregPluginInstance::Page &CoregPluginInstance::CoregPage() {
  static Page page;
  return page;
}

std::function<void(WinDomainInterface *)> &CoregPluginInstance::ShowGraphs() {
  static std::function<void(WinDomainInterface *)> show;
  return show;
}

void CoregPluginInstance::setPackagePath(const std::string &path) { gPackage.path = path; }

CoregPluginInstance::CoregPluginInstance()
    : PluginInstanceBase(kTable, gPackage), lastResult(nullptr, nullptr, nullptr, nullptr, false, 0.001) {}

// Delegating first means the action table is in place before action 0 is asked for its qualified
// name, and the object is complete when the host receives it.
CoregPluginInstance::CoregPluginInstance(VLMHostInterface *h) : CoregPluginInstance() {
  plat::TStringList modifiers;
  modifiers.Add(getQualifiedActionName(0) + "=c");
  if (h)
    h->registerPlugin(this, nullptr, nullptr, &modifiers);
}

// Both clean-ups act on shared state and are also made by TAutoCoregDomain's destructor, so they
// run more than once in a session and must tolerate that.
CoregPluginInstance::~CoregPluginInstance() {
  TCoregUtils::CleanUp();
  Settings().CleanUp();
}

// The index is ignored: every action is enabled or disabled together by what the active series can
// do.
bool CoregPluginInstance::isActionEnabled(unsigned) {
  WinDomainInterface *active = host ? host->getActiveDomainIF() : nullptr;
  return active && active->canDoImageArithm();
}

// Returns true for unknown indices and for handlers that returned early too, so the result does
// not tell whether work was done. Indices 4, 6 and 9 have no handler and take the default branch.
// Exceptions from a handler pass on to the caller.
bool CoregPluginInstance::performAction(unsigned i) {
  switch (i) {
  case 0:
    dragCoreg();
    break;
  case 1:
    beginManualCoreg();
    break;
  case 2:
    endManualCoreg();
    break;
  case 3:
    beginAutoIntraModalCoreg();
    break;
  case 5:
    beginAutoIntraInterModalCoreg();
    break;
  case 7:
    showAutoIntraInterModalForm();
    break;
  case 8:
    beginAutoInterModalCoreg();
    break;
  case 10:
    addIntraInterCoregTask();
    break;
  case 11:
    beginPerfusionAutoCoreg(false);
    break;
  case 12:
    beginPerfusionAutoCoreg(true);
    break;
  case 13:
    restoreOriginalAffineMatrix();
    break;
  case 14:
    beginSilentAutoInterModalCoreg();
    break;
  default:
    break;
  }
  return true;
}

// Holds one matrix of 16 floats: a later save overwrites the earlier one, and a source without a
// matrix leaves the earlier one in place. The copy is made before the two calls that take the
// matrix off the source.
void CoregPluginInstance::SaveMatrix(WinDomainInterface *source) {
  const float *m = source->getCoregTrfMatrix();
  if (!m)
    return;
  if (!savedMatrix)
    savedMatrix = std::make_unique<float[]>(16);
  std::copy(m, m + 16, savedMatrix.get());
  source->revertTransformation();
  source->setCoregTrfMatrix(nullptr);
}

// Clears the way for a new registration. A pair already registered is reset only after the user
// agrees, without a saved copy; otherwise a matrix on the source is saved for action 13 and
// removed.
bool CoregPluginInstance::PrepareInterModal(WinDomainInterface *source, WinDomainInterface *reference) {
  if (source->isCoregisteredToIF(reference)) {
    const int answer = showGeneralMessage(itInformation, dtOKCancel, "Information",
                                          std::string("The datasets have already been co-registered in a "
                                                      "previous session. ") +
                                              "Would you like to redo the co-registration?");
    if (answer != 1)
      return false;
    // Either series of the pair may carry the matrix, so the source is reset if it has one and the
    // reference if not.
    ResetCoregistration(source->getCoregTrfMatrix() ? source : reference);
    return true;
  }
  SaveMatrix(source);
  return true;
}

void CoregPluginInstance::dragCoreg() {
  WinDomainInterface *active = host ? host->getActiveDomainIF() : nullptr;
  WinDomainInterface *container = active ? active->getContainerDomainIF() : nullptr;
  if (!active || !container)
    return;
  WinDomainInterface *source = active, *reference = container;
  // Normally the active series is moved onto its container. When only the container is
  // multi-dimensional the roles swap, so the dynamic series is moved and the single one stays as
  // reference.
  if (container->isMultiDim() && !active->isMultiDim()) {
    source = container;
    reference = active;
  }
  if (!PrepareInterModal(source, reference))
    return;
  PipeLineController *c = PipeLineController::getInstance();
  c->AddTask(new InterCoregTask(8, reference, source));
  reference->doMPR();
  // A controller that is already running just receives the added task; starting it again would be
  // a second start of the same iteration.
  if (!c->Running())
    c->StartIteration();
}

void CoregPluginInstance::beginManualCoreg() {
  const Page &page = CoregPage();
  if (!page.open || !page.open())
    throw plat::Exception("Missing cookie: CoregFrameParent.");
}

void CoregPluginInstance::endManualCoreg() {
  if (CoregPage().close)
    CoregPage().close();
}

void CoregPluginInstance::beginAutoIntraModalCoreg() {
  Task *task = CurrentTask();
  WinDomainInterface *domain = task ? task->GetRefDomain() : (host ? host->getActiveDomainIF() : nullptr);
  TAutoCoregDomain driver;
  driver.SetRefWinDomainIF(domain);
  // Throws when neither the current task nor the host supplied a series.
  driver.Init();
  // Has to follow the driver's construction, because that constructor reloads and resets the
  // settings. Process chooses its branch by this type.
  Settings().SetType(TCoregAttrib::eIntraModal);
  driver.Process();
  driver.SortTransformation();
}

void CoregPluginInstance::beginAutoIntraInterModalCoreg() {
  auto *task = dynamic_cast<IntraCoregTask *>(CurrentTask());
  if (!task || !task->GetRefDomain())
    return;
  Settings().fMotionCorrection = task->GetMotionCorrection();
  Settings().fEddyCurrentCorrection = task->GetEddyCurrentCorrection();
  SetLevels(1, 0);
  // Stored before the run, since a TAutoCoregDomain constructed afterwards begins by loading the
  // stored parameters.
  Settings().SaveParams();
  // Unlike the perfusion and silent runs, no local owner deletes this process and no result is
  // read after Run.
  auto *process = new TCoregProcess(task, task->GetRefDomain(), nullptr, false);
  process->Run();
}

void CoregPluginInstance::beginPerfusionAutoCoreg(bool coarse) {
  WinDomainInterface *active = host ? host->getActiveDomainIF() : nullptr;
  if (!active)
    return;
  TBatchAttrib *batch = TBatchAttrib::GetInstance();
  // A normal run inside a batch starts with the failure mark cleared; a coarse run leaves the mark
  // alone.
  if (!coarse && batch->bMoCoRunning)
    batch->bMoCoFailed = false;
  Settings().fMotionCorrection = true;
  Settings().fEddyCurrentCorrection = false;
  if (coarse)
    SetLevels(2, 2);
  else
    SetLevels(1, 0);
  Settings().SaveParams();
  {
    // The inner block destroys the process before the batch results are gathered below.
    std::unique_ptr<TCoregProcess> process(new TCoregProcess(nullptr, active, nullptr, false));
    process->RunAndWaitFor();
  }
  if (!coarse && batch->bSaveMCResults) {
    batch->pMoCoList.reset(new plat::TStringList());
    float summary[2] = {0.0f, 0.0f};
    aligner::detail::MoCoResults(active, batch->pMoCoList.get(), summary);
    // The two floats are stored as raw bytes in pMoCoData, so the build must stop if the sizes
    // ever differ.
    static_assert(sizeof(summary) == sizeof(batch->pMoCoData));
    std::memcpy(&batch->pMoCoData, summary, sizeof summary);
  }
}

void CoregPluginInstance::showAutoIntraInterModalForm() {
  WinDomainInterface *active = host ? host->getActiveDomainIF() : nullptr;
  if (active && active->getCookie("IntraInterCoregTrf") && ShowGraphs())
    ShowGraphs()(active);
}

void CoregPluginInstance::beginAutoInterModalCoreg() {
  auto *task = dynamic_cast<InterCoregTask *>(CurrentTask());
  if (!task)
    return;
  WinDomainInterface *source = task->GetSrcDomain(), *reference = task->GetRefDomain();
  if (!source || !reference)
    return;
  if (!PrepareInterModal(source, reference)) {
    // Declining still completes the task: its domains are merged and the controller is told to
    // finish, so the pipeline does not stay on this step.
    task->MergeMultiDimDomains();
    PipeLineController::getInstance()->FinishTask(true);
    return;
  }
  if (CoregPage().select)
    CoregPage().select();
}

void CoregPluginInstance::addIntraInterCoregTask() {
  WinDomainInterface *active = host ? host->getActiveDomainIF() : nullptr;
  if (!active || !active->isMultiDim())
    return;
  PipeLineController *c = PipeLineController::getInstance();
  c->AddTask(new IntraCoregTask(5, active));
  if (!c->Running())
    c->StartIteration();
}

void CoregPluginInstance::restoreOriginalAffineMatrix() {
  WinDomainInterface *active = host ? host->getActiveDomainIF() : nullptr;
  if (!savedMatrix || !active)
    return;
  active->setCoregTrfMatrix(savedMatrix.get());
  // The saved matrix serves once. A second action 13 does nothing until SaveMatrix has filled the
  // buffer again.
  savedMatrix.reset();
  active->applyCoregTransformation();
}

void CoregPluginInstance::beginSilentAutoInterModalCoreg() {
  WinDomainInterface *domain = host ? host->getCurrentDomainIF() : nullptr;
  // Fetched before the contained domains are cleared, because afterwards index 0 no longer leads
  // to it.
  WinDomainInterface *second = domain ? domain->getContainedDomainIF(0) : nullptr;
  if (domain)
    domain->clearContainedDomains();
  // Without its two series the run fails as a failed search does.
  if (!domain || !second) {
    lastResult = TGeomTransformation(nullptr, nullptr, nullptr, nullptr, false, 0.001);
    lastErrorMessage = "No series to register.";
    lastCost = 0.0;
    return;
  }
  Task *current = CurrentTask();
  // Only a task describing itself as "InterCoreg" is passed on; with another current task the
  // process runs without one.
  Task *task = current && current->GetTaskDescr() == "InterCoreg" ? current : nullptr;
  std::unique_ptr<TCoregProcess> process(new TCoregProcess(task, domain, second, true));
  process->RunAndWaitFor();
  // The three results are copied out while the process still exists; it is destroyed when this
  // method returns.
  lastResult = process->GetCoregResult();
  lastErrorMessage = process->GetErrorMessage();
  lastCost = process->GetCoregCost();
}

// ---- Package entry

CoregPluginInstance *coregInstance() { return gInstance; }

void loadCoreg() {
  VLMHostInterface *host = ModloaderReference::getInstance()->getReference();
  if (!host)
    return;
  gInstance = new CoregPluginInstance(host);
}

// Clearing the pointer makes a second unload harmless and lets coregInstance report that nothing
// is loaded.
void unloadCoreg() {
  delete gInstance;
  gInstance = nullptr;
}
