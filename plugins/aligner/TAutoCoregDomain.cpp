/*
 * Registers the contained volumes of a series against the volume the series itself holds. Process
 * builds the reference volume, starts one worker and waits for it; the worker draws volumes from
 * GetNextContainedDomain and hands back parameters through SetTransformation. SortTransformation
 * then writes them in series order into a table kept on the series. Callers set the series, call
 * Init, Process and finally SortTransformation. Settings are a shared singleton, loaded by the
 * constructor and stored again by the destructor.
 */
#include "plugins/aligner/TAutoCoregDomain.h"

#include "matrixkit/TVectorD.h"
#include "parameters/TCoregAttrib.h"
#include "pixstore/WinDomainInterface.h"
#include "platform/rtl/Exception.h"
#include "plugins/aligner/TCoregImageVolume.h"
#include "plugins/aligner/TCoregThread.h"
#include "plugins/aligner/TCoregUtils.h"
#include "stagechain/PipeLineController.h"
#include "stagechain/Task.h"
#include "utilities/RunFeedback.h"

namespace {
TCoregAttrib &Settings() { return *TCoregAttrib::GetInstance(); }

Task *CurrentTask() {
  PipeLineController *c = PipeLineController::peekInstance();
  return c ? c->GetCurrentTask() : nullptr;
}
} // namespace

// Stored values are loaded first, so the setters after Reset win over them. A caller wanting its
// own values must set them after construction.
TAutoCoregDomain::TAutoCoregDomain() {
  TCoregAttrib &s = Settings();
  s.LoadParams();
  s.Reset();
  s.SetIntermInterpolationMethod(static_cast<TCoregAttrib::EInterpolMethod>(1));
  s.SetFinalInterpolationMethod(static_cast<TCoregAttrib::EInterpolMethod>(1));
  s.SetWeightType(TCoregAttrib::eSmoothed);
}

// The stored settings include what the constructor forced. Workers are waited for before the
// shared helpers are cleaned up.
TAutoCoregDomain::~TAutoCoregDomain() {
  Settings().SaveParams();
  transformations.clear();
  notify(makeAspectSet(4));
  TerminateThreads();
  TCoregUtils::CleanUp();
  Settings().CleanUp();
}

// The count is taken once here, so volumes added to the series later are not processed. A null
// series gives 0 and is refused by Init.
void TAutoCoregDomain::SetRefWinDomainIF(WinDomainInterface *series) {
  referenceDomain = series;
  containedCount = series ? series->getNumberOfContainedDomains() : 0;
}

void TAutoCoregDomain::Init() {
  if (!referenceDomain)
    throw plat::Exception("TAutoCoregDomain::Init(): Missing reference win domain.");
  state = Initialised;
  notify(makeAspectSet(0));
}

// A call while a run is in progress is ignored. Types other than the two tested do nothing and
// leave the state unchanged.
void TAutoCoregDomain::Process() {
  if (state == Running)
    return;
  if (Settings().GetType() == TCoregAttrib::eDiffusion)
    ProcessDTISeries();
  else if (Settings().GetType() == TCoregAttrib::eIntraModal)
    ProcessIntraModal();
}

void TAutoCoregDomain::ProcessIntraModal() {
  progressCaption = "Applying motion correction";
  progressMax = containedCount;
  InitTaskProgress();
  state = Running;
  notify(makeAspectSet(1));
  threads.clear();
  nextIndex = 0;
  // A local that the worker uses through a pointer, so TerminateThreads must have waited for the
  // worker before this method returns.
  TImageVolume reference(referenceDomain, nullptr, false);
  reference.SetName("Reference Volume");
  reference.SetOwnership();
  reference.SetZeroPadFraction(Settings().GetZeroPadFraction());
  reference.PadZeros();
  reference.SetShortData2Double();
  try {
    threads.push_back(std::make_unique<TCoregThread>(false, this, referenceDomain, &reference));
  } catch (...) {
    // Left at Running, the state would make Process ignore every later call.
    state = Completed;
    throw;
  }
  TerminateThreads();
}

void TAutoCoregDomain::ProcessDTISeries() {
  progressCaption = "Applying motion/eddy current correction";
  progressMax = containedCount;
  InitTaskProgress();
  state = Running;
  notify(makeAspectSet(1));
  threads.clear();
  nextIndex = 0;
  if (referenceDomain->isMultiDim()) {
    // The state is already Running at this check, so it has to be closed before throwing.
    state = Completed;
    throw plat::Exception(
        "TManCoregDomain::Init(): Coregistration of dynamic series with overlays is not supported.");
  }
  TCoregImageVolume reference(referenceDomain, nullptr);
  reference.SetName("Reference Volume");
  reference.SetOwnership();
  reference.SetShortData2Double();
  try {
    threads.push_back(std::make_unique<TCoregThread>(false, this, referenceDomain, &reference));
    TerminateThreads();
  } catch (...) {
    state = Completed;
    // Edge points and derivative volumes are shared and found by level alone. They are dropped on
    // success and failure alike, or the next series would reuse those of this reference.
    TCoregImageVolume::DeleteDeltaVolAndEdges();
    throw;
  }
  TCoregImageVolume::DeleteDeltaVolAndEdges();
}

// Null ends the worker's loop, whether the volumes are used up or the user cancelled. Progress is
// stepped before a volume is handed out, and cancelling leaves nextIndex where it was.
WinDomainInterface *TAutoCoregDomain::GetNextContainedDomain() {
  if (!referenceDomain || nextIndex >= containedCount)
    return nullptr;
  if (Task *task = CurrentTask()) {
    task->StepProgress();
  }
  referenceDomain->stepProgress();
  if (auto *dialog = static_cast<RunProgress *>(referenceDomain->getCookie("progressBar"))) {
    if (dialog->getCanceled())
      return nullptr;
    dialog->Step();
  }
  return referenceDomain->getContainedDomainIF(nextIndex++);
}

// The first result for a volume stands; later ones are ignored.
void TAutoCoregDomain::SetTransformation(const WinDomainInterface &domain, const TVectorD &parameters) {
  if (transformations.count(&domain))
    return;
  transformations.emplace(&domain, std::make_unique<TVectorD>(parameters));
}

// Rebuilds the table from scratch: the vectors in it are owned by it and deleted first. With three
// contained volumes it gets nine vectors of four elements, and volume 0 fills element 1. Without
// the table nothing happens.
void TAutoCoregDomain::SortTransformation() {
  if (!referenceDomain)
    return;
  auto *cookie = static_cast<std::vector<TVectorD *> *>(referenceDomain->getCookie("Translation Vectors"));
  if (!cookie)
    return;
  for (TVectorD *v : *cookie)
    delete v;
  cookie->clear();
  for (int k = 0; k < 9; ++k) {
    auto *v = new TVectorD(containedCount + 1);
    for (int j = 0; j <= containedCount; ++j)
      (*v)[j] = 0.0;
    cookie->push_back(v);
  }
  for (int j = 0; j < containedCount; ++j) {
    auto it = transformations.find(referenceDomain->getContainedDomainIF(j));
    if (it == transformations.end())
      throw plat::Exception("TAutoCoregDomain::SortTransformation() : " + std::to_string(j) +
                            "th contained domain was not found.");
    const TVectorD &p = *it->second;
    // Reads from the record's own lower bound; a record with fewer than nine values leaves the
    // rest at zero.
    for (int k = 0; k < 9 && k < p.GetNrows(); ++k)
      (*(*cookie)[k])[j + 1] = p[p.GetLwb() + k];
    // Results are used up, so sorting again without a new run throws at the first volume.
    transformations.erase(it);
  }
}

// Waiting comes before Terminate, so a worker finishes its volumes instead of being stopped
// midway. The state becomes Completed even when there were no workers.
void TAutoCoregDomain::TerminateThreads() {
  for (auto &t : threads) {
    t->WaitFor();
    t->Terminate();
    t.reset();
  }
  threads.clear();
  state = Completed;
}

void TAutoCoregDomain::End() {
  notify(makeAspectSet(3));
  state = Ended;
}

void TAutoCoregDomain::InitProgress(const std::string &caption, int max) {
  progressCaption = caption;
  progressMax = max;
  InitTaskProgress();
}

void TAutoCoregDomain::InitTaskProgress() {
  if (Task *task = CurrentTask()) {
    task->InitProgress(progressCaption, 0, progressMax);
  }
}

void TAutoCoregDomain::StepTaskProgress() {
  if (Task *task = CurrentTask()) {
    task->StepProgress();
  }
}

// Zero and negative widths are ignored and leave the current setting in force, as in the two
// setters below.
void TAutoCoregDomain::SetGaussianFWHHRL(const double &v) {
  if (v > 0)
    Settings().SetGaussFWHHRL(v);
}
void TAutoCoregDomain::SetGaussianFWHHAP(const double &v) {
  if (v > 0)
    Settings().SetGaussFWHHAP(v);
}
void TAutoCoregDomain::SetGaussianFWHHIS(const double &v) {
  if (v > 0)
    Settings().SetGaussFWHHIS(v);
}
