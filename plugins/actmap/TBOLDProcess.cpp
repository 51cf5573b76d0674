/*
 * Runs a list of named analysis steps on a worker thread and hands everything visible back to the
 * main thread. The worker stays suspended between construction and Run, which is the time to fill
 * its public step list. Execute then walks that list and reaches the window and the pipeline's
 * current task through Synchronize. The owner drops its pointer to a started worker before
 * deleting itself, because the worker frees itself.
 */
#include "plugins/actmap/TBOLDProcess.h"

#include "pixstore/WinDomainInterface.h"
#include "platform/rtl/Exception.h"
#include "plugins/actmap/CBOLDPreprocessing.h"
#include "plugins/actmap/CBOLDProcess.h"
#include "stagechain/PipeLineController.h"
#include "stagechain/Task.h"
#include "utilities/MessageSink.h"
#include "utilities/NApplicationGlobals.h"

#include <atomic>
#include <exception>

namespace {

// The thread the smoothing's progress callback reports to.
std::atomic<BOLDThread *> gBOLDThread{nullptr};

Task *CurrentTask() {
  PipeLineController *pipeline = PipeLineController::peekInstance();
  return pipeline ? pipeline->GetCurrentTask() : nullptr;
}

} // namespace

// ---- BOLDThread

BOLDThread::BOLDThread(bool createSuspended, TBOLDProcess *owner) : owner(owner) {
  SetFreeOnTerminate(true);
  OnTerminate = [this] { Terminator(); };
  // Published before Start, so the static progress callback can find the thread from the first
  // step on.
  gBOLDThread = this;
  if (!createSuspended)
    Start();
}

BOLDThread::~BOLDThread() {
  // The exchange clears the global only while it still names this thread; a newer thread that has
  // registered since stays reachable.
  BOLDThread *self = this;
  gBOLDThread.compare_exchange_strong(self, nullptr);
}

WinDomainInterface *BOLDThread::RunDomain() const { return owner ? owner->GetWinDomain() : nullptr; }

void BOLDThread::Terminator() {
  // EndThread deletes the owner, so the pointer is copied and cleared first. From then on
  // RunDomain answers null.
  TBOLDProcess *ending = owner;
  owner = nullptr;
  if (ending)
    ending->EndThread();
  PipeLineController *pipeline = PipeLineController::getInstance();
  if (pipeline->Running())
    pipeline->FinishTask(true);
}

void BOLDThread::ShowException() { showGeneralMessage(itError, dtOK, "Error", exceptionMessage); }

void BOLDThread::Inform(const std::string &text) {
  // Capturing text by reference works because Synchronize blocks until the call has returned.
  Synchronize([&] { showGeneralMessage(itInformation, dtOK, "Velmorane", text); });
}

void BOLDThread::InitProgress(const std::string &text, int maximum) {
  progressPosition = 0;
  progressMax = maximum;
  progressText = text;
  Synchronize([this] {
    if (WinDomainInterface *domain = RunDomain()) {
      domain->setStatusText(progressText);
      domain->setProgressBar(static_cast<unsigned>(progressMax), 0);
    }
    if (Task *task = CurrentTask())
      task->InitProgress(progressText, 0, progressMax);
  });
}

void BOLDThread::StepProgress() {
  Synchronize([this] {
    if (WinDomainInterface *domain = RunDomain())
      domain->stepProgress();
    if (Task *task = CurrentTask())
      task->StepProgress();
  });
}

void BOLDThread::StopProgress() {
  Synchronize([this] {
    if (WinDomainInterface *domain = RunDomain()) {
      domain->setProgressBarVisible(false);
      domain->setStatusText("");
    }
  });
}

void BOLDThread::SetProgress(int position, int maximum) {
  progressPosition = position;
  progressMax = maximum;
  Synchronize([this] {
    if (Task *task = CurrentTask())
      task->SetProgress(progressPosition, progressMax);
  });
}

// The context pointer is ignored; the receiver comes from gBOLDThread.
void BOLDThread::SetProgress(int position, int maximum, void *) {
  if (BOLDThread *thread = gBOLDThread.load())
    thread->SetProgress(position, maximum);
}

// The stop request is tested before the hand-over. One that arrives during the call still yields
// true and is noticed by the next Then.
bool BOLDThread::Then(const std::function<void()> &call) {
  if (Terminated())
    return false;
  Synchronize(call);
  return true;
}

void BOLDThread::Execute() {
  try {
    // Both bounds matter: a stepCount of 12 still runs only the 10 entries the array holds. A name
    // that matches no branch is passed over.
    for (int i = 0; i < stepCount && i < kMaxSteps; ++i) {
      const std::string &step = steps[i];
      CBOLDPreprocessing *pre = preprocessing;
      if (step == "SliceTimeCorrection") {
        if (!pre)
          continue;
        pre->SliceTimeCorrection(this);
        // A stop requested while the step computes takes effect here: the notification is dropped
        // and the remaining steps do not run.
        if (!Then([pre] { pre->NotifySliceTimeFinnished(); }))
          return;
      } else if (step == "MotionCorrection") {
        if (!pre)
          continue;
        pre->MotionCorrection(this);
        if (!Then([pre] { pre->MotionCorrWarning(); }) || !Then([pre] { pre->NotifyMocoFinnished(); }))
          return;
      } else if (step == "GaussianSmoothing") {
        if (!pre)
          continue;
        pre->GaussianSmoothing(this);
        if (!Then([pre] { pre->NotifySmoothingFinnished(); }))
          return;
      } else if (step == "HighpassFiltering") {
        if (!pre)
          continue;
        pre->HighpassFiltering(this);
        if (!Then([pre] { pre->NotifyHighpassFinnished(); }))
          return;
      } else if (step == "ProcessGLM") {
        if (!process)
          continue;
        CBOLDProcess *p = process;
        p->ProcessGLM(temporalSmoothing, temporalFwhm, this);
        if (!Then([p] { p->NotifyGLMFinished(); }))
          return;
      } else if (step == "ProcessStat") {
        if (!process)
          continue;
        CBOLDProcess *p = process;
        // The statistics themselves run inside the hand-over, so the worker waits for them and no
        // separate notification follows.
        if (!Then([p] { p->ProcessStat(); }))
          return;
      }
    }
  } catch (const std::exception &e) {
    // The run's only report of a failure; finished steps keep their results.
    exceptionMessage = "An computational exception (" + std::string(e.what()) +
                       ") occured while performing the BOLD analysis, " + "and the processing was aborted.";
    // Calls Synchronize directly instead of Then, so the message appears even when a stop was
    // already requested.
    Synchronize([this] { ShowException(); });
  }
}

// ---- TBOLDProcess

TBOLDProcess::TBOLDProcess(WinDomainInterface *domain, CBOLDProcess *process,
                           CBOLDPreprocessing *preprocessing, TBoldForm *window)
    : thread(nullptr), domain(domain) {
  // Without a domain there is nothing to observe, and the run can end only through its worker.
  observable = domain ? domain->getObservable() : nullptr;
  if (observable)
    observable->attach(this);
  thread = new BOLDThread(true, this);
  thread->SetProcess(process);
  thread->SetPreprocessing(preprocessing);
  thread->SetBoldForm(window);
}

TBOLDProcess::~TBOLDProcess() {
  // A worker that never ran would never free itself.
  if (thread && !thread->Started())
    delete thread;
  thread = nullptr;
  Detach();
}

// Clearing observable makes a second call harmless: EndThread and obsUpdate detach first, and the
// destructor does it again.
void TBOLDProcess::Detach() {
  if (observable)
    observable->detach(this);
  observable = nullptr;
}

void TBOLDProcess::Run() {
  if (thread)
    thread->Start();
}

void TBOLDProcess::EndThread() {
  // The worker is still inside Terminator here, so the destructor must not find it. No member may
  // be used after the delete.
  thread = nullptr;
  Detach();
  delete this;
}

void TBOLDProcess::obsUpdate(Observable *source, unsigned long long aspects) {
  if (!observable || source != observable || !Domain::containsAspect(aspects, 0))
    return;
  // A worker that was never started keeps its pointer, which leaves its deletion to the
  // destructor.
  if (thread && thread->Started()) {
    // Terminate has to precede WaitFor; otherwise the wait would last through all remaining steps.
    thread->Terminate();
    thread->WaitFor();
    // It frees itself at the main thread's next serve.
    thread = nullptr;
  }
  Detach();
  delete this;
}
