#include "plugins/aligner/TCoregProcess.h"

#include "pixstore/WinDomainInterface.h"
#include "platform/rtl/Exception.h"
#include "plugins/aligner/TCoregThreadAdmin.h"
#include "stagechain/PipeLineController.h"
#include "stagechain/Task.h"
#include "utilities/MessageSink.h"

namespace {

// Runs nothing; its end handler frees a stopped process on the main thread
// once the notification that stopped it has returned.
class DeferredFree : public plat::TThread {
protected:
  void Execute() override {}
};

// The co-registration page's end of its task: the split series are merged
// back and the pipeline goes on.
void FinishPageTask(Task *task) {
  PipeLineController *c = PipeLineController::peekInstance();
  if (!c || !c->Running())
    return;
  Task *current = c->GetCurrentTask();
  if (task && current != task)
    return;
  if (auto *inter = dynamic_cast<InterCoregTask *>(current)) {
    inter->MergeMultiDimDomains();
    if (WinDomainInterface *reference = inter->GetRefDomain())
      reference->deleteOverlayLists();
  }
  c->FinishTask(true);
}

} // namespace

TCoregProcess::TCoregProcess(Task *t, WinDomainInterface *first, WinDomainInterface *second, bool silent)
    : task(t), firstDomain(first), secondDomain(second),
      result(nullptr, nullptr, nullptr, nullptr, false, 0.001) {
  if (!firstDomain)
    throw plat::Exception("TCoregProcess::TCoregProcess(): Missing domain.");
  firstObservable = firstDomain->getObservable();
  if (firstObservable)
    firstObservable->attach(this);
  if (secondDomain) {
    secondObservable = secondDomain->getObservable();
    if (secondObservable)
      secondObservable->attach(this);
  }
  worker = std::make_unique<TCoregThreadAdmin>(true, firstDomain, secondDomain, this, silent);
  if (task) {
    PipeLineController::getInstance()->attach(this);
    watchingPipeline = true;
  }
}

TCoregProcess::~TCoregProcess() {
  DetachAll();
  if (worker) {
    worker->ForgetProcess();
    worker->OnTerminate = nullptr;
  }
  worker.reset();
}

void TCoregProcess::DetachAll() {
  if (firstObservable)
    firstObservable->detach(this);
  if (secondObservable)
    secondObservable->detach(this);
  firstObservable = secondObservable = nullptr;
  if (watchingPipeline)
    if (PipeLineController *c = PipeLineController::peekInstance())
      c->detach(this);
  watchingPipeline = false;
}

void TCoregProcess::Run() {
  // Stopped before it started: nothing will end it but this.
  if (!worker) {
    FreeLater();
    return;
  }
  started = true;
  worker->Start();
}

void TCoregProcess::RunAndWaitFor() {
  if (!worker)
    return;
  started = true;
  waiting = true;
  worker->OnTerminate = nullptr;
  worker->SetFreeOnTerminate(false);
  worker->ShowProgressDialog();
  worker->Start();
  worker->WaitFor();
}

void TCoregProcess::WorkerEnded() {
  // Runs inside the worker's last synchronised call: the thread object goes
  // away by itself once it has ended.
  TCoregThreadAdmin *ended = worker.release();
  ended->ForgetProcess();
  ended->SetFreeOnTerminate(true);
  EndThread();
}

void TCoregProcess::StopWorker() {
  worker->Terminate();
  try {
    worker->WaitFor();
  } catch (const plat::Exception &) {
    // The worker waits for the call that brought us here; it ends when that
    // call returns. The waiting caller joins it; after Run it frees itself.
    worker->ForgetProcess();
    if (!waiting) {
      worker->OnTerminate = nullptr;
      worker.release()->SetFreeOnTerminate(true);
    }
    return;
  }
  if (!waiting)
    worker.reset();
}

void TCoregProcess::FreeLater() {
  auto *deferred = new DeferredFree();
  deferred->SetFreeOnTerminate(true);
  deferred->OnTerminate = [this] { delete this; };
  deferred->Start();
}

void TCoregProcess::obsUpdate(Observable *observable, unsigned long long aspects) {
  if (stopped || !worker)
    return;
  const bool closing =
      (observable == firstObservable || observable == secondObservable) && Domain::containsAspect(aspects, 0);
  PipeLineController *c = PipeLineController::peekInstance();
  const bool taskEnded = !closing && watchingPipeline && c && observable == c &&
                         Domain::containsAspect(aspects, 4) && task && c->GetCurrentTask() == task;
  if (!closing && !taskEnded)
    return;
  const bool notFirst = closing && observable != firstObservable;
  stopped = true;
  DetachAll();
  if (started)
    StopWorker();
  else
    worker.reset();
  if (notFirst)
    FinishPageTask(task);
  showGeneralMessage(itWarning, dtOK, "Warning",
                     closing ? "Co-registration was terminated because data was closed during processing."
                             : "Co-registration was terminated.");
  // Before Run its creator still holds it; Run frees it then.
  if (started && !waiting)
    FreeLater();
}
