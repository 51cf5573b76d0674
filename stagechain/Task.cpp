/*
 * Implements the steps that wait in the analysis pipeline, from construction to the call of the
 * plug-in that does the work. A constructor watches its domains and announces the task as
 * scheduled, and the subclass constructors then set the name that decides the priority. Execute
 * checks that the needed domains are still there, marks the task running and looks up the plug-in
 * by name. A task that cannot go on ends itself through FinishTask on the shared controller, which
 * deletes it, so code after such a call must not touch members.
 */
#include "stagechain/Task.h"

#include "modloader/ModloaderReference.h"
#include "modloader/VLMHostInterface.h"
#include "modloader/VLMPluginInstanceInterface.h"
#include "pixstore/WinDomainInterface.h"
#include "stagechain/PipeLineController.h"
#include "utilities/geometry/TGeomTransformation.h"

namespace {

PipeLineController &Controller() { return *PipeLineController::getInstance(); }

// Returns null both when there is no host and when the host finds no such plug-in, so callers
// handle the two cases alike.
VLMPluginInstanceInterface *FindPlugin(const std::string &name) {
  VLMHostInterface *host = ModloaderReference::getInstance()->getReference();
  return host ? host->getPlugin(name) : nullptr;
}

} // namespace

// ---- Task

Task::Task(std::string pluginName, int actionIndex, WinDomainInterface *reference, WinDomainInterface *source)
    : pluginName(std::move(pluginName)), actionIndex(actionIndex), refDomain(reference), srcDomain(source) {
  // Runs before any subclass constructor body, so observers of the scheduled notice see a task
  // with an empty name. Schedule resolves to the Task version here, since virtual calls in a
  // constructor do not reach a subclass.
  Attach(refDomain, refWatch);
  Attach(srcDomain, srcWatch);
  Schedule();
}

// Leaves both watches empty and does not call Schedule, so a copy sends no notice, and its
// destructor has nothing to detach from.
Task::Task(const Task &other)
    : Observer(other), pluginName(other.pluginName), actionIndex(other.actionIndex),
      refDomain(other.refDomain), srcDomain(other.srcDomain), taskDescr(other.taskDescr),
      progressCaption(other.progressCaption), progressMin(other.progressMin), progressMax(other.progressMax),
      progressValue(other.progressValue), state(other.state) {}

Task &Task::operator=(const Task &other) {
  if (this == &other)
    return *this;
  // Must come before the domains are replaced, so that the task stops observing the old ones. The
  // new ones are not attached.
  Release(refWatch);
  Release(srcWatch);
  pluginName = other.pluginName;
  actionIndex = other.actionIndex;
  refDomain = other.refDomain;
  srcDomain = other.srcDomain;
  taskDescr = other.taskDescr;
  progressCaption = other.progressCaption;
  progressMin = other.progressMin;
  progressMax = other.progressMax;
  progressValue = other.progressValue;
  state = other.state;
  return *this;
}

Task::~Task() {
  Release(refWatch);
  Release(srcWatch);
}

void Task::Attach(WinDomainInterface *domain, Watch &watch) {
  if (!domain)
    return;
  watch.observable = domain->getObservable();
  if (watch.observable) {
    watch.observable->attach(this);
    watch.attached = true;
  }
}

// Resetting the watch makes a second call harmless: the destructor can release again after
// obsUpdate already has.
void Task::Release(Watch &watch) {
  if (watch.attached && watch.observable)
    watch.observable->detach(this);
  watch = Watch();
}

// Acts on aspect 0 alone, which it takes as the domain closing. Both slots are checked, because
// one domain may be reference and source at once.
void Task::obsUpdate(Observable *source, unsigned long long aspects) {
  if (!Domain::containsAspect(aspects, 0))
    return;
  const bool running = Controller().GetCurrentTask() == this;
  for (auto [domain, watch] : {std::pair{&refDomain, &refWatch}, std::pair{&srcDomain, &srcWatch}}) {
    if (!*domain || !watch->attached || watch->observable != source)
      continue;
    // A closing domain is never watched any longer, or the task would let go
    // of it after it is gone; a running task still keeps the pointer its
    // plug-in works with.
    Release(*watch);
    if (!running)
      *domain = nullptr;
  }
}

void Task::Schedule() {
  state = Scheduled;
  Controller().NotifyTaskScheduled();
}

// After false the task is already deleted, so a caller has to return at once without reading a
// member.
bool Task::DomainsPresent(bool needSource) {
  if (refDomain && (!needSource || srcDomain))
    return true;
  Controller().FinishTask(true);
  return false;
}

void Task::MarkRunning() {
  state = Running;
  Controller().NotifyTaskRunning();
}

void Task::Execute() {
  if (!DomainsPresent(false))
    return;
  // Comes before the plug-in call, so that observers hear of the start before any progress or
  // finish notice the plug-in causes.
  MarkRunning();
  VLMPluginInstanceInterface *plugin = FindPlugin(pluginName);
  if (!plugin) {
    // No module will ever finish a task whose module is not installed.
    Controller().FinishTask(true);
    return;
  }
  // Has to stay the last statement. A plug-in may call FinishTask from inside performAction, and
  // then this task no longer exists when the call returns.
  plugin->performAction(static_cast<unsigned>(actionIndex));
}

void Task::Finish() {
  state = Finished;
  Controller().NotifyTaskFinished();
}

// Computed from the name at the time of the call, so a task whose name is not yet set counts as 0.
int Task::GetPriority() const {
  if (taskDescr == "InterCoreg")
    return 10;
  if (taskDescr == "IntraCoreg")
    return 9;
  if (taskDescr == "DiffusionProcessing")
    return 8;
  if (taskDescr == "BoldProcessing")
    return 7;
  return 0;
}

// The count restarts at 0, so a second call on the same task drops the steps counted before.
void Task::InitProgress(std::string caption, int minimum, int maximum) {
  progressCaption = std::move(caption);
  progressMin = minimum;
  progressMax = maximum;
  progressValue = 0;
  Controller().NotifyInitProgress();
}

void Task::SetProgress(int value, int maximum) {
  progressValue = value;
  progressMax = maximum;
  Controller().NotifySetProgress();
}

void Task::StepProgress() {
  ++progressValue;
  Controller().NotifyStepProgress();
}

// ---- InterCoregTask

InterCoregTask::InterCoregTask(int actionIndex, WinDomainInterface *reference, WinDomainInterface *source)
    : Task("Aligner", actionIndex, reference, source) {
  SetTaskDescr("InterCoreg");
  Controller().AddMode(PipeLineController::CoregMode);
  // Recorded before the split, because isMultiDim no longer tells afterwards. FlipDomains,
  // StructAndFunc and MergeMultiDimDomains all rely on these flags.
  refWasMultiDim = reference && reference->isMultiDim();
  srcWasMultiDim = source && source->isMultiDim();
  if (refWasMultiDim)
    reference->splitMultiDim(0);
  if (srcWasMultiDim)
    source->splitMultiDim(0);
  mgnTrf = std::make_unique<TGeomTransformation>(nullptr, nullptr, nullptr, nullptr, false, 0.001);
}

InterCoregTask::InterCoregTask(const InterCoregTask &other)
    : Task(other), mgnTrf(std::make_unique<TGeomTransformation>(*other.mgnTrf)),
      refWasMultiDim(other.refWasMultiDim), srcWasMultiDim(other.srcWasMultiDim) {}

InterCoregTask &InterCoregTask::operator=(const InterCoregTask &other) {
  if (this == &other)
    return *this;
  Task::operator=(other);
  *mgnTrf = *other.mgnTrf;
  refWasMultiDim = other.refWasMultiDim;
  srcWasMultiDim = other.srcWasMultiDim;
  return *this;
}

InterCoregTask::~InterCoregTask() = default;

// Differs from Task::Execute in needing the source too: if either domain has closed, the task
// finishes before it is marked running.
void InterCoregTask::Execute() {
  if (!DomainsPresent(true))
    return;
  MarkRunning();
  VLMPluginInstanceInterface *plugin = FindPlugin(GetPluginName());
  if (!plugin) {
    Controller().FinishTask(true);
    return;
  }
  plugin->performAction(static_cast<unsigned>(GetActionIndex()));
}

bool InterCoregTask::FlipDomains() const { return !refWasMultiDim && srcWasMultiDim; }

bool InterCoregTask::StructAndFunc() const { return refWasMultiDim != srcWasMultiDim; }

// A domain already merged elsewhere is skipped, as is one that has closed and been forgotten, so
// repeated calls are harmless.
void InterCoregTask::MergeMultiDimDomains() {
  if (WinDomainInterface *d = GetRefDomain(); d && refWasMultiDim && !d->isMultiDim())
    d->mergeMultiDim();
  if (WinDomainInterface *d = GetSrcDomain(); d && srcWasMultiDim && !d->isMultiDim())
    d->mergeMultiDim();
}

// Uses the fixed action 13 instead of the task's own index and leaves the task state alone.
// Without the plug-in nothing happens.
void InterCoregTask::RestoreCoregMatrix() {
  if (VLMPluginInstanceInterface *plugin = FindPlugin(GetPluginName()))
    plugin->performAction(13);
}

// Copies into the existing object, so a pointer obtained earlier from GetMgnTrf stays valid and
// sees the new values.
void InterCoregTask::SetMgnTrf(const TGeomTransformation &transformation) { *mgnTrf = transformation; }

// ---- The single-series kinds

IntraCoregTask::IntraCoregTask(int actionIndex, WinDomainInterface *domain)
    : Task("Aligner", actionIndex, domain, nullptr) {
  SetTaskDescr("IntraCoreg");
  Controller().AddMode(PipeLineController::CoregMode);
}

DTITask::DTITask(int actionIndex, WinDomainInterface *domain)
    : Task("Anisoplug", actionIndex, domain, nullptr) {
  SetTaskDescr("DiffusionProcessing");
  Controller().AddMode(PipeLineController::DTIMode);
}

BoldTask::BoldTask(int actionIndex, WinDomainInterface *domain)
    : Task("Actmap", actionIndex, domain, nullptr) {
  SetTaskDescr("BoldProcessing");
  Controller().AddMode(PipeLineController::BOLDMode);
}

BrainExtractionTask::BrainExtractionTask(int actionIndex, WinDomainInterface *domain)
    : Task("Skullstrip", actionIndex, domain, nullptr) {
  SetTaskDescr("BrainExtraction");
}

// ---- The page-driven kinds

TumorExtractionTask::TumorExtractionTask(int actionIndex, WinDomainInterface *reference,
                                         WinDomainInterface *source)
    : Task("Lesionfind", actionIndex, reference, source) {
  SetTaskDescr("TumorExtraction");
  Controller().AddMode(PipeLineController::TumorExtractionMode);
}

// Leaves the task running until something else calls FinishTask. A missing source is accepted,
// since only the reference is checked.
void TumorExtractionTask::Execute() {
  if (DomainsPresent(false))
    MarkRunning();
}

SeedGrowingTask::SeedGrowingTask(int actionIndex, WinDomainInterface *reference, WinDomainInterface *source)
    : Task("Regionflood", actionIndex, reference, source) {
  SetTaskDescr("SeedGrowing");
  Controller().AddMode(PipeLineController::SeedGrowingMode);
}

void SeedGrowingTask::Execute() {
  if (DomainsPresent(false))
    MarkRunning();
}
