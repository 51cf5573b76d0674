/*
 * Runs motion correction on a label/control series, either on a worker thread for the interactive
 * window or directly for the batch. MotionCorrectionRun holds the steps for both and reaches the
 * main thread, the progress display and the stop request through its hooks. ASLProcess owns the
 * motion vectors, passes hooks that synchronise the steps with the main thread, and deletes itself
 * when the run ends or its window closes. TMoCoUnit starts the same steps without the worker and
 * then stores motion figures in the ASL settings. The vectors are shared through the domain cookie
 * "Translation Vectors".
 */
#include "plugins/spinlabel/ASLProcess.h"

#include "matrixkit/TVectorD.h"
#include "modloader/ModloaderReference.h"
#include "modloader/VLMHostInterface.h"
#include "modloader/VLMPluginInstanceInterface.h"
#include "parameters/ASLAttrib.h"
#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "platform/rtl/Exception.h"
#include "stagechain/PipeLineController.h"
#include "stagechain/Task.h"
#include "utilities/MessageSink.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <thread>
#include <utility>

namespace {

// The worker constructed last; the static SetProgress reports to it.
ASLThread *gLastWorker = nullptr;

ASLProcess::GraphsWindow &Graphs() {
  static ASLProcess::GraphsWindow show;
  return show;
}

// Falls back to the registered host, which may itself be null, so users of the result still test
// it.
VLMHostInterface *HostOr(VLMHostInterface *host) {
  return host ? host : ModloaderReference::getInstance()->getReference();
}

// The list owns its vectors. Clearing it afterwards leaves no dangling pointers behind.
void FreeList(MotionList &list) {
  for (TVectorD *v : list)
    delete v;
  list.clear();
}

// Largest absolute value of vectors first..first+2 at element i.
double LargestAt(const MotionList &list, int first, int i) {
  double m = 0;
  for (int k = first; k < first + 3 && k < static_cast<int>(list.size()); ++k) {
    const TVectorD &v = *list[static_cast<size_t>(k)];
    // Vectors may start at a lower bound other than 0, so i counts from that bound. Shorter
    // vectors and missing list entries are skipped.
    if (i < v.GetNrows())
      m = std::max(m, std::fabs(v[v.GetLwb() + i]));
  }
  return m;
}

} // namespace

// Names each position at which a vector of the groups 0 to 2 or 6 to 8 exceeds 10 in absolute
// value, and returns an empty string if there is none. Values 0.4, -12.5 and 3 at position 4 add
// ", 4", while exactly 10 is not reported. Positions count from 0.
std::string MotionWarningText(const MotionList &list) {
  if (list.empty())
    return {};
  std::string text = "Too much motion in the following volume(s)";
  bool any = false;
  // The first vector sets how many positions are examined.
  const int n = list[0]->GetNrows();
  for (int i = 0; i < n; ++i)
    if (LargestAt(list, 0, i) > 10.0 || LargestAt(list, 6, i) > 10.0) {
      char number[16];
      std::snprintf(number, sizeof number, "%i", i);
      text += std::string(", ") + number;
      any = true;
    }
  return any ? text : std::string();
}

// Needs vectors 0 to 8, since MotionVector throws for a missing one. The mean is the average of
// three per-vector means of absolute values: 0.2, 0.4 and 0.6 give 0.4. The largest is taken over
// all three vectors together.
MotionMetrics MotionMetricsOf(const MotionList &list) {
  MotionMetrics m;
  auto over = [&](int first, float &mean, float &largest) {
    double means = 0, top = -1000.0;
    for (int k = first; k < first + 3; ++k) {
      const TVectorD &v = *MotionVector(list, k);
      double sum = 0;
      for (int i = v.GetLwb(); i <= v.GetUpb(); ++i) {
        sum += std::fabs(v[i]);
        top = std::max(top, std::fabs(v[i]));
      }
      // An empty vector counts as a mean of 0 and avoids a division by zero.
      means += v.GetNrows() ? sum / v.GetNrows() : 0.0;
    }
    mean = static_cast<float>(means / 3.0);
    largest = static_cast<float>(top);
  };
  over(0, m.meanRotation, m.maxRotation);
  over(6, m.meanTranslation, m.maxTranslation);
  return m;
}

// Widens the range the caller passes in, so min and max must be initialised first. The index last
// is exclusive and is cut to the list size: 0 and 3 scan vectors 0, 1 and 2. The index first must
// not be negative.
void MotionMinMax(const MotionList &list, double &min, double &max, int first, int last) {
  for (int k = first; k < last && k < static_cast<int>(list.size()); ++k) {
    const TVectorD &v = *list[static_cast<size_t>(k)];
    for (int i = v.GetLwb(); i <= v.GetUpb(); ++i) {
      min = std::min(min, v[i]);
      max = std::max(max, v[i]);
    }
  }
}

// An index of 9 or more is refused even if the list is longer; a smaller one that the list does
// not hold, such as 5 in a list of 3, raises out_of_range instead. The list keeps ownership of the
// returned vector.
TVectorD *MotionVector(const MotionList &list, int index) {
  if (index >= 9)
    throw plat::Exception("ASLProcess::GetTranslationVec : Index out of bounce...");
  if (index < 0 || static_cast<size_t>(index) >= list.size())
    throw std::out_of_range("invalid vector<T> subscript");
  return list[static_cast<size_t>(index)];
}

// ---- The steps

MotionCorrectionRun::MotionCorrectionRun(WinDomainInterface *domain_, VLMHostInterface *host_,
                                         MotionList *list_, Hooks hooks_)
    : domain(domain_), host(HostOr(host_)), list(list_), hooks(std::move(hooks_)) {}

// Looked up on first use and then kept. A failed lookup is not remembered, so the next call asks
// the host again.
VLMPluginInstanceInterface *MotionCorrectionRun::aligner() {
  if (!alignerPlugin && host)
    alignerPlugin = host->getPlugin("Aligner");
  return alignerPlugin;
}

// An align hook takes precedence over calling the plug-in directly. With neither available, done
// stays false and the caller gets the exception. Reading done afterwards requires onMain to finish
// the call before it returns.
void MotionCorrectionRun::alignOrThrow() {
  bool done = false;
  hooks.onMain([&] {
    if (hooks.align)
      done = hooks.align();
    else if (VLMPluginInstanceInterface *a = aligner())
      done = a->performAction(3);
  });
  if (!done)
    throw plat::Exception("Automatic coregistration could not be started.");
}

// Splits the series into contained domains, aligns them and merges them again. Nothing here fills
// the list; the cookie is what makes it available to the alignment.
void MotionCorrectionRun::wholeSeries() {
  hooks.onMain([&] { domain->setCookie("Translation Vectors", list); });
  // Split only once the pipeline is free: a queued alignment would run on
  // the merged series.
  hooks.waitForPipeline();
  int contained = 0;
  hooks.onMain([&] {
    domain->splitMultiDim(0);
    contained = domain->getNumberOfContainedDomains();
  });
  hooks.initProgress("Applying motion correction", contained);
  try {
    alignOrThrow();
  } catch (...) {
    // If the alignment could not be started, the window gets its merged series back before the
    // error travels on.
    hooks.onMain([&] { domain->mergeMultiDim(); });
    throw;
  }
  hooks.onMain([&] { domain->mergeMultiDim(); });
  hooks.stopProgress();
}

// Corrects label and control images in separate passes and interleaves the two results afterwards.
// With initMoCo a first pass prepares a corrected starting series for the control pass.
bool MotionCorrectionRun::split(bool initMoCo, bool showAlignerGraphs) {
  int dynamics = 0, slices = 0;
  // A holds the untouched series, B the corrected labels, C the corrected controls and D, used
  // only with initMoCo, the result of the first pass.
  WinDomainInterface *A = nullptr, *B = nullptr, *C = nullptr, *D = nullptr;
  // Resets the pointers, so a second call does nothing. That matters when a step after the regular
  // clean-up throws and the handler below calls it again.
  auto cleanUp = [&] {
    for (WinDomainInterface *d : {A, B, C, D})
      if (d) {
        d->clearImages();
        d->Delete();
      }
    A = B = C = D = nullptr;
  };
  try {
    hooks.onMain([&] {
      domain->setCookie("Translation Vectors", list);
      dynamics = domain->getDynScanCount();
      slices = domain->getSliceCount();
      QWidget *component = domain->getComponent();
      A = domain->newDerivedDomainIF(true, false, false, component);
      B = domain->newDerivedDomainIF(true, false, false, component);
      C = domain->newDerivedDomainIF(true, false, false, component);
      if (initMoCo)
        D = domain->newDerivedDomainIF(true, false, false, component);
      domain->selectItemText("All");
      // Taken before the first split, because each later mergeMultiDimASL restores the window from
      // this copy.
      A->copyImages(domain, false, nullptr, false, 0, 0);
      if (host)
        host->copySeriesLayout(domain, A);
    });
    if (initMoCo) {
      hooks.onMain([&] { domain->splitFirstASL(); });
      hooks.initProgress("Applying MoCo, to first label/ctl series", 1);
      alignOrThrow();
      hooks.onMain([&] {
        // The result is saved in D first, as the merge that follows puts the uncorrected series
        // back.
        if (WinDomainInterface *first = domain->getContainedDomainIF(0))
          D->copyImages(first, false, nullptr, false, 0, 0);
        domain->mergeMultiDimASL(A);
      });
    }
    hooks.onMain([&] { domain->splitMultiDimASL(0); });
    hooks.initProgress("Applying MoCo, label images", dynamics / 2);
    alignOrThrow();
    hooks.onMain([&] {
      domain->mergeMultiDim();
      // The corrected labels must be saved before the window is restored from A; the control pass
      // then starts from uncorrected images again.
      B->copyImages(domain, false, nullptr, false, 0, 0);
      domain->mergeMultiDimASL(A);
    });
    hooks.onMain([&] {
      domain->splitMultiDimASL(1);
      ImageList *active = domain->getActiveImageArray();
      if (initMoCo && active && active->Count() > 0 && D->getActiveImageArray()) {
        // The control dynamics are registered to the corrected first control.
        active->Clear();
        active->copyList(D->getActiveImageArray(), 0);
      }
    });
    hooks.initProgress("Applying MoCo, control images", dynamics / 2);
    alignOrThrow();
    if (hooks.stopped()) {
      hooks.onMain(cleanUp);
      return false;
    }
    if (showAlignerGraphs)
      hooks.onMain([&] {
        if (VLMPluginInstanceInterface *a = aligner())
          a->performAction(7);
      });
    hooks.onMain([&] {
      domain->mergeMultiDim();
      C->copyImages(domain, false, nullptr, false, 0, 0);
      // Emptied so that the loop below can add the images back in interleaved order.
      domain->clearImages();
    });
    hooks.stopProgress();

    hooks.onMain([&] {
      ImageList *labels = B->getActiveImageArray();
      ImageList *controls = C->getActiveImageArray();
      const int n = labels ? labels->Count() : 0;
      domain->setStatusText("Merging label/control data");
      domain->setProgressBarVisible(true);
      domain->setProgressBar(static_cast<unsigned>(dynamics), 0);
      // At least 1, so a slice count of 0 cannot cause a division by zero.
      const int perBlock = std::max(1, slices);
      // One block is one volume, labels and controls together: 600 label images with 20 slices
      // give 60 blocks.
      const int blocks = 2 * n / perBlock;
      for (int b = 0; b < blocks; ++b) {
        if (b > 0)
          domain->setProgressBar(static_cast<unsigned>(dynamics), static_cast<unsigned>(b));
        // Even blocks take a label volume and odd ones the control volume of the same pair.
        ImageList *from = b % 2 == 0 ? labels : controls;
        for (int k = 0; k < perBlock; ++k) {
          // With 20 slices, b = 5 and k = 3 give 2*20+3 = 43 in the controls; that image becomes
          // dynamic 6, slice 4.
          const int index = (b / 2) * perBlock + k;
          // A shorter list leaves a gap, and the remaining images keep the numbers of their own
          // block.
          if (!from || index >= from->Count())
            continue;
          nImage *image = from->getItem(index);
          image->imageNo = image->dynamicNo = b + 1;
          image->sliceNo = k + 1;
          domain->addImage(image, nullptr, nullptr, false);
        }
      }
      domain->setProgressBarVisible(false);
      domain->setStatusText("");
      // Only now may B and C be cleared, since the images added above were read from their lists.
      cleanUp();
      // The record is the main program's: its host re-labels the
      // interleaved images, slices first within each dynamic.
      if (host)
        host->relabelSeriesSlicesDynScans(domain, slices, dynamics, SeriesOrder::SlicesConsecutive,
                                          AllImages::FromActive);
      domain->setScrollComboEnabled(true);
      domain->setMultiDim("Slice", "Dyn. scan");
      domain->updateScrollBar();
      domain->setActivePaletteType(static_cast<PaletteType>(0));
    });
  } catch (...) {
    // An aborted run gives the window its whole series back from the copy.
    hooks.onMain([&] {
      // A is null or empty if the copy was never filled, or if the clean-up has already run with
      // the merged result in the window. Neither case restores anything.
      if (A && A->getActiveImageArray() && A->getActiveImageArray()->Count() > 0) {
        domain->mergeMultiDim();
        domain->mergeMultiDimASL(A);
      }
      cleanUp();
    });
    throw;
  }
  return true;
}

// ---- The worker

ASLThread::ASLThread(bool createSuspended, ASLProcess *process_) : process(process_) {
  gLastWorker = this;
  if (!createSuspended)
    Start();
}

// Waits for the worker to finish before its members go away. A newer worker stays registered, as
// the pointer is cleared only if it is this one.
ASLThread::~ASLThread() {
  Terminate();
  WaitFor();
  if (gLastWorker == this)
    gLastWorker = nullptr;
}

// Turns a stop request into an exception, which leaves the run between two steps.
void ASLThread::checkTerminate() const {
  if (Terminated())
    throw plat::Exception("terminated");
}

// The correction comes first, then the warning and the end notice on the main thread. Each is
// preceded by a check, so a stopped run neither warns nor reports completion.
void ASLThread::Execute() {
  try {
    process->MotionCorrection(this);
    if (Terminated())
      return;
    Synchronize([this] { process->MotionCorrWarning(); });
    if (Terminated())
      return;
    Synchronize([this] { process->NotifyMocoFinnished(); });
  } catch (const std::exception &e) {
    // After a stop request the exception is dropped without a message.
    if (Terminated())
      return;
    error = std::string("A computational exception (") + e.what() +
            ") occured while performing the ASL analysis, and the processing was aborted.";
    // The text sits in a member, where ShowException reads it on the main thread.
    Synchronize([this] { ShowException(); });
  }
}

void ASLThread::ShowException() { showGeneralMessage(itError, dtOK, "Error", error); }

// Reports to the window and to the current pipeline task, if there is one. The lambda captures by
// reference, which relies on Synchronize returning only after the call has run.
void ASLThread::InitProgress(const std::string &caption, int maximum) {
  Synchronize([&] {
    if (WinDomainInterface *d = process->GetWinDomain()) {
      d->setStatusText(caption);
      // The bar takes an unsigned maximum, so a negative value would wrap to a huge one; it
      // becomes 0.
      d->setProgressBar(static_cast<unsigned>(std::max(0, maximum)), 0);
    }
    if (PipeLineController *pipe = PipeLineController::peekInstance(); pipe && pipe->GetCurrentTask())
      pipe->GetCurrentTask()->InitProgress(caption, 0, maximum);
  });
}

void ASLThread::StepProgress() {
  Synchronize([&] {
    if (WinDomainInterface *d = process->GetWinDomain())
      d->stepProgress();
    if (PipeLineController *pipe = PipeLineController::peekInstance(); pipe && pipe->GetCurrentTask())
      pipe->GetCurrentTask()->StepProgress();
  });
}

// Resets only the display of the window; the pipeline task is left alone.
void ASLThread::StopProgress() {
  Synchronize([&] {
    if (WinDomainInterface *d = process->GetWinDomain()) {
      d->setProgressBarVisible(false);
      d->setStatusText("");
    }
  });
}

// Goes to the pipeline task alone and leaves the bar of the window unchanged.
void ASLThread::SetProgress(int position, int maximum) {
  Synchronize([&] {
    if (PipeLineController *pipe = PipeLineController::peekInstance(); pipe && pipe->GetCurrentTask())
      pipe->GetCurrentTask()->SetProgress(position, maximum);
  });
}

// Static form with an unused pointer argument. It forwards to the last worker and does nothing
// once that one is gone.
void ASLThread::SetProgress(int position, int maximum, void *) {
  if (gLastWorker)
    gLastWorker->SetProgress(position, maximum);
}

// ---- The process

ASLProcess::GraphsWindow ASLProcess::setGraphsWindow(GraphsWindow show) {
  // Returns the previous function so that a caller can restore it.
  return std::exchange(Graphs(), std::move(show));
}

// The domain must not be null, as its observable is read at once. The worker is created suspended
// and does nothing until Run.
ASLProcess::ASLProcess(WinDomainInterface *domain_, VLMHostInterface *host_) : domain(domain_), host(host_) {
  if (Observable *o = domain->getObservable())
    o->attach(this);
  // The worker frees itself once it has ended, after its end handler.
  worker = new ASLThread(true, this);
  worker->SetFreeOnTerminate(true);
  // Set before Run can start the worker, so the end of the thread cannot pass unnoticed.
  worker->OnTerminate = [this] { Terminator(); };
}

ASLProcess::~ASLProcess() {
  if (domain)
    if (Observable *o = domain->getObservable())
      o->detach(this);
  // Another run may have put its own list under this name, so the cookie is cleared only if it
  // points to this one. It goes before the vectors are freed, so that nobody finds them through
  // it.
  if (domain && domain->getCookie("Translation Vectors") == &list)
    domain->setCookie("Translation Vectors", nullptr);
  FreeList(list);
}

// From here on the process ends its own life in Terminator or obsUpdate, so the caller must not
// delete it or rely on the pointer after the notification.
void ASLProcess::Run() { worker->Start(); }

MotionCorrectionRun::Hooks ASLProcess::hooksFor(ASLThread *thread) {
  MotionCorrectionRun::Hooks h;
  // Checking before each step makes a stop request take effect at the next one, without
  // interrupting a step already running.
  h.onMain = [thread](const std::function<void()> &f) {
    thread->checkTerminate();
    thread->Synchronize(f);
  };
  h.stopped = [thread] { return thread->Terminated(); };
  h.initProgress = [thread](const std::string &caption, int maximum) {
    thread->InitProgress(caption, maximum);
  };
  h.stopProgress = [thread] { thread->StopProgress(); };
  h.waitForPipeline = [thread] {
    for (;;) {
      bool busy = false;
      // The pipeline state is read on the main thread, but the waiting happens on the worker,
      // which leaves the main thread free to carry the pipeline forward.
      thread->Synchronize([&] {
        PipeLineController *pipe = PipeLineController::peekInstance();
        busy = pipe && pipe->Running();
      });
      if (!busy)
        return;
      thread->checkTerminate();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  };
  return h;
}

void ASLProcess::MotionCorrection(ASLThread *thread) {
  if (ASLAttrib::GetInstance()->fSplitMoCo) {
    MoCoSplit(thread);
    return;
  }
  MotionCorrectionRun::Hooks h = hooksFor(thread);
  WinDomainInterface *d = domain;
  // The pipeline runs Aligner's action 3 as the task starts.
  h.align = [d] {
    // Reports success as soon as the task is queued. A pipeline that is already running picks it
    // up itself; otherwise it is started here.
    PipeLineController *pipe = PipeLineController::getInstance();
    pipe->AddTask(new IntraCoregTask(3, d));
    if (!pipe->Running())
      pipe->StartIteration();
    return true;
  };
  MotionCorrectionRun run(domain, host, &list, h);
  run.wholeSeries();
}

void ASLProcess::MoCoSplit(ASLThread *thread) {
  MotionCorrectionRun run(domain, host, &list, hooksFor(thread));
  // No align hook is set in this mode, so each pass calls the plug-in directly. False suppresses
  // the call of its action 7.
  run.split(ASLAttrib::GetInstance()->fInitMoCo, false);
}

void ASLProcess::MotionCorrWarning() {
  const std::string text = MotionWarningText(list);
  if (!text.empty())
    showGeneralMessage(itWarning, dtOK, "Warning", text);
}

// An empty list means that no motion vectors arrived, and the series is then not marked as
// realigned.
void ASLProcess::NotifyMocoFinnished() {
  if (!list.empty()) {
    domain->setIsRealigned(true);
    if (Graphs())
      Graphs()(this);
  }
}

void ASLProcess::GetMinMax(double &min, double &max, const int &first, const int &last) const {
  MotionMinMax(list, min, max, first, last);
}

TVectorD *ASLProcess::GetTranslationVec(const int &index) const { return MotionVector(list, index); }

// End handler of the worker. If obsUpdate has already begun the shutdown it returns at once, so
// the object is deleted by one path only.
void ASLProcess::Terminator() {
  if (ending)
    return;
  ending = true;
  // The window forgets the process and recomputes, after an error too.
  notify(makeAspectSet(0));
  if (PipeLineController *pipe = PipeLineController::peekInstance(); pipe && pipe->Running())
    pipe->FinishTask(true);
  // The worker frees itself, so the pointer is only dropped. EndThread then deletes this object,
  // and no member may be touched after it.
  worker = nullptr;
  EndThread();
}

// Requires an object created with new.
void ASLProcess::EndThread() { delete this; }

// Reacts only to aspect 0 of its own domain and ignores other notifications.
void ASLProcess::obsUpdate(Observable *source, unsigned long long aspects) {
  if (!domain || source != domain->getObservable() || !containsAspect(aspects, 0))
    return;
  // The window closes: stop after the current step, wait, free once.
  source->detach(this);
  if (ending)
    return;
  // Set before the wait, because the worker may run its end handler meanwhile and must find the
  // shutdown already under way.
  ending = true;
  worker->Terminate();
  worker->WaitFor();
  worker = nullptr;
  notify(makeAspectSet(0));
  if (domain->getCookie("Translation Vectors") == &list)
    domain->setCookie("Translation Vectors", nullptr);
  // With a null domain the destructor skips the observable and the cookie, both dealt with above.
  domain = nullptr;
  delete this;
}

// ---- The batch unit

TMoCoUnit::TMoCoUnit(WinDomainInterface *domain_, VLMHostInterface *host_) : domain(domain_), host(host_) {}

// The cookie is removed before the vectors are freed, and only if it still points to this list.
TMoCoUnit::~TMoCoUnit() {
  if (domain && domain->getCookie("Translation Vectors") == &list)
    domain->setCookie("Translation Vectors", nullptr);
  FreeList(list);
}

// Each call builds a new run on the same list, without the hooks tied to a worker.
MotionCorrectionRun TMoCoUnit::run() { return MotionCorrectionRun(domain, host, &list, {}); }

void TMoCoUnit::doMoCo() {
  ASLAttrib *a = ASLAttrib::GetInstance();
  if (a->fSplitMoCo) {
    MoCoSplit();
  } else {
    MotionCorrectionRun r = run();
    r.wholeSeries();
  }
  // Reached only if the correction did not throw, so a failed run is not marked and its metrics
  // are not stored.
  domain->setIsRealigned(true);
  getMoCoMetrics();
}

void TMoCoUnit::MoCoSplit() {
  MotionCorrectionRun r = run();
  // Unlike the worker, the batch asks for action 7 of the aligner after the control pass.
  r.split(ASLAttrib::GetInstance()->fInitMoCo, true);
}

void TMoCoUnit::getMoCoMetrics() {
  auto *cookie = static_cast<MotionList *>(domain->getCookie("Translation Vectors"));
  // The metrics read vectors up to index 8, so 9 are needed. With fewer, the figures stored
  // earlier stay as they are.
  if (!cookie || cookie->size() < 9)
    return;
  const MotionMetrics m = MotionMetricsOf(*cookie);
  ASLStats &s = ASLAttrib::GetInstance()->Stats;
  s.MeanMoCoRotation = m.meanRotation;
  s.MaxMoCoRotation = m.maxRotation;
  s.MeanMoCoTranslation = m.meanTranslation;
  s.MaxMoCoTranslation = m.maxTranslation;
}

// Without the cookie, min and max keep the values of the caller.
void TMoCoUnit::getMinMax(double &min, double &max, const int &first, const int &last) {
  if (auto *cookie = static_cast<MotionList *>(domain->getCookie("Translation Vectors")))
    MotionMinMax(*cookie, min, max, first, last);
}

TVectorD *TMoCoUnit::GetTranslationVec(const int &index) {
  auto *cookie = static_cast<MotionList *>(domain->getCookie("Translation Vectors"));
  // Uses the unit's own list if the cookie is missing; an index it does not hold then throws.
  return MotionVector(cookie ? *cookie : list, index);
}
