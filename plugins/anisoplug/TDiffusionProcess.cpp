/*
 * Carries one tensor run from construction to self-deletion. TDiffusionProcess watches the series
 * and builds a suspended worker; Run starts it, and Execute goes through CalculateMaps and
 * CalculateFibers to FinishBody, using OnMain for dialogs, progress and the shared tracker.
 * Terminator then cuts the links between the two objects, deletes the process and reports to the
 * pipeline. Main-thread code stops workers through StopRuns, which finds them in gProcesses and
 * uses gServed to recognise the one it must not wait for. Between the threads, cancel is atomic,
 * while bodyDone and holdEnd are guarded by bodyLock.
 */
#include "plugins/anisoplug/TDiffusionProcess.h"

#include "modloader/ModloaderReference.h"
#include "modloader/VLMHostInterface.h"
#include "pixstore/BaseWinInterface.h"
#include "pixstore/ImagePar.h"
#include "pixstore/TImageVolume.h"
#include "pixstore/WinDomainInterface.h"
#include "pixstore/nImage.h"
#include "plugins/anisoplug/DTIGradientsHandler.h"
#include "plugins/anisoplug/DTIUnit.h"
#include "plugins/anisoplug/TDiffusionDomain.h"
#include "stagechain/PipeLineController.h"
#include "stagechain/Task.h"
#include "utilities/MessageSink.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

namespace {

const char *const kDomainCookie = "FiberTracking_Domain";

// Does not own its entries: the constructor adds a process, the destructor takes it out, and
// EndThread deletes it.
std::vector<TDiffusionProcess *> gProcesses;
// The run whose main-thread call is being served now (main thread only).
TDiffusionThread *gServed = nullptr;

VLMHostInterface *Host() { return ModloaderReference::getInstance()->getReference(); }

// Keeps the host cookie naming the series whose maps were computed last, and
// withdraws it when that series closes.
class DomainCookie : public Observer {
public:
  // Leaves the old series before attaching to the new one, so at most one series is observed. A
  // null series just clears the host cookie.
  void Set(WinDomainInterface *d) {
    Forget();
    domain = d;
    observable = d ? d->getObservable() : nullptr;
    if (observable)
      observable->attach(this);
    if (VLMHostInterface *host = Host())
      host->setCookie(kDomainCookie, d);
  }
  void obsUpdate(Observable *source, unsigned long long aspects) override {
    if (source != observable || !Domain::containsAspect(aspects, 0))
      return;
    // The cookie is cleared only while it still names this series; a value set by someone else in
    // the meantime stays.
    if (VLMHostInterface *host = Host())
      if (host->getCookie(kDomainCookie) == domain)
        host->setCookie(kDomainCookie, nullptr);
    observable->detach(this);
    observable = nullptr;
    domain = nullptr;
  }

private:
  void Forget() {
    if (observable)
      observable->detach(this);
    observable = nullptr;
    domain = nullptr;
  }
  WinDomainInterface *domain = nullptr;
  Observable *observable = nullptr;
};

DomainCookie &TensorSeriesCookie() {
  static DomainCookie cookie;
  return cookie;
}

Task *CurrentTask() {
  PipeLineController *p = PipeLineController::peekInstance();
  return p ? p->GetCurrentTask() : nullptr;
}

} // namespace

// ---- TDiffusionThread

TDiffusionThread::TDiffusionThread(bool createSuspended, WinDomainInterface *domain,
                                   TDiffusionProcess *process)
    : domain(domain), process(process), settings(*DTIAttrib::GetInstance()) {
  // The initializer list has already copied the shared settings, so a change to DTIAttrib between
  // building the process and calling Run does not reach this run.
  ++liveThreads;
  SetFreeOnTerminate(true);
  OnTerminate = [this] { Terminator(); };
  if (!createSuspended)
    Start();
}

// Counts from constructor to destructor, so a worker that was never started is included until its
// process deletes it.
std::atomic<int> TDiffusionThread::liveThreads{0};

TDiffusionThread::~TDiffusionThread() { --liveThreads; }

// Blocks the worker until the call has run, which is why callers may capture their locals by
// reference. The previous value is restored, also on a throw, because calls nest: if run A's call
// enters StopRuns, which then serves run B, gServed goes from A to B and back to A.
void TDiffusionThread::OnMain(const std::function<void()> &call) {
  Synchronize([this, &call] {
    TDiffusionThread *previous = gServed;
    gServed = this;
    try {
      call();
    } catch (...) {
      gServed = previous;
      throw;
    }
    gServed = previous;
  });
}

bool TDiffusionThread::CheckTerminate(int) { return cancel.load(); }

// Setting bodyDone and reading holdEnd under one lock leaves StopRuns two cases: it sees a
// finished body and does not hold it, or it sets holdEnd in time and the worker waits here. While
// it waits, Execute has not returned and the thread object stays alive.
void TDiffusionThread::FinishBody() {
  std::unique_lock<std::mutex> lock(bodyLock);
  bodyDone = true;
  bodyChanged.notify_all();
  bodyChanged.wait(lock, [this] { return !holdEnd; });
}

void TDiffusionThread::Execute() {
  // A series that closed before the worker started leaves nothing to do.
  if (!domain || cancel.load()) {
    FinishBody();
    return;
  }
  try {
    if (calculateMaps) {
      OnMain([this] { Init(); });
      CalculateMaps();
    }
    // With the maps step switched off, tracking relies on a tracker that an earlier run
    // initialised for this series.
    if (!CheckTerminate(0) && calculateFibers)
      CalculateFibers();
  } catch (const std::exception &e) {
    const std::string text = e.what();
    // A second exception from the message call is swallowed so that FinishBody is still reached;
    // otherwise bodyDone would stay false and StopRuns would keep waiting.
    try {
      OnMain([&text] { showGeneralMessage(itError, dtOK, "Perfusion error", text); });
    } catch (...) {
    }
  } catch (...) {
    try {
      OnMain([] { showGeneralMessage(itError, dtOK, "Perfusion error", "Unknown exception"); });
    } catch (...) {
    }
  }
  FinishBody();
}

// Counts the maps made per slice; the eigenvalues give three. FA plus eigenvalues, for example,
// makes mapCount 4, which is also the stride FillOutputMaps uses to find an image.
void TDiffusionThread::Init() {
  mapCount = (settings.fDoDTImap ? 1 : 0) + (settings.fDoDTI_FA_map ? 1 : 0) +
             (settings.fDoDTI_TraceW_map ? 1 : 0) + (settings.fDoDTI_meandiff_map ? 1 : 0) +
             (settings.fDoDTI_eigenvalues_map ? 3 : 0);
  DTIGradientsHandler *table = DTIGradientsHandler::GetInstance();
  if (!table->HasValidConfig(domain))
    table->Init(domain);
  // Working on a copy means that the motion rotations applied later change this run's directions
  // and not the shared table.
  gradients = std::make_unique<DTIGradientsHandler>(*table);
}

void TDiffusionThread::CalculateMaps() {
  const int b = domain->getDynScanCount();
  const int slices = domain->getSliceCount();
  ImageList list;
  int orientation = domain->getImageGeometryImOrient();
  bool reverse[3] = {false, false, false};
  // Orientation 3 is processed as 1 with no axis reversed; the slice order flags are read only for
  // the other values.
  if (orientation == 3) {
    orientation = 1;
  } else {
    reverse[0] = !domain->getImageGeometry_isSag_L_R_slice_order();
    reverse[1] = domain->getImageGeometry_isAxial_H_F_slice_order();
    reverse[2] = !domain->getImageGeometry_isCor_A_P_slice_order();
  }
  FiberTracker *tracker = nullptr;
  OnMain([this, &tracker] {
    tracker = &FiberTracker::getInstance();
    tracker->SetRunSettings(&settings);
    tracker->Init(domain, domain);
  });
  if (settings.AutoDetectNoiseLevel)
    OnMain([this] { FindNoiseLevel(); });
  // Reads the series' motion cookie and may warn: on the main thread.
  OnMain([this] {
    if (domain)
      gradients->ApplyMotionRotations();
  });
  InitProgress("Calculating DTI maps", slices);
  std::unique_ptr<DTIUnit> unit;
  try {
    ImageList *all = domain->getAllImageArray();
    bool complete = true;
    for (int s = 0; s < slices; ++s) {
      if (CancelRequested()) {
        complete = false;
        break;
      }
      list.Clear();
      // Collects the b images of slice s. With 60 slices and 31 images per slice, image 3 of slice
      // 2 is at 60 * 3 + 2 = 182 when whole volumes follow each other, and at 31 * 2 + 3 = 65 when
      // the images of a slice are adjacent.
      for (int j = 0; j < b; ++j)
        list.Add(all->getItem(domain->getSeqSlices() ? slices * j + s : b * s + j));
      if (s == 0) {
        // Undoes the two scalings in turn, once, before the unit gets the settings. With level
        // 100, intIntercept 20, slope 2, floatIntercept 10 and scale 0.5, x becomes 40 and then
        // 60. The cast drops any fraction.
        PxScl scaling;
        if (list.Count() > 0 && list.First()->setPxlScls(&scaling)) {
          // Stored pixel values: the threshold of this run only.
          float x = (static_cast<float>(settings.NoiseLevel) - scaling.intIntercept) / scaling.slope;
          x = (x - scaling.floatIntercept) / scaling.scale;
          settings.NoiseLevel = static_cast<int32_t>(x);
        }
        // Built once, from the first slice. It receives the address of `list`, and later slices
        // are passed on by refilling that same list, so `list` has to outlive the unit.
        unit = std::make_unique<DTIUnit>(nullptr, &list, slices, orientation, reverse, true);
        unit->setSettings(&settings);
        unit->setGradients(gradients.get());
        unit->setFiberTracker(tracker);
        unit->CalculateMatrices();
      }
      unit->SortAndAverage();
      unit->InterpolateImages(settings.fDoDTIInterpolateTo);
      // Overwritten for each slice; FillOutputMaps uses the last result and indexes it across all
      // slices.
      outputMaps = unit->CalculateDiffusionTensor(mapCount, s);
      unit->ClearArrays();
      StepProgress();
    }
    StopProgress();
    // `complete` covers a stop seen inside the loop, the second test one that arrived after the
    // last slice was begun. Either way no partial set of maps is shown.
    if (complete && !CancelRequested())
      OnMain([this] { FillOutputMaps(); });
  } catch (const std::exception &e) {
    errorMessage = std::string("An computational exception (") + e.what() +
                   ") occured while performing the DTI analysis, and the processing was aborted.";
    OnMain([this] { ShowException(); });
    StopProgress();
  }
  // The hand-over has to be finished by now: the pointer is dropped before the unit that returned
  // it is destroyed.
  outputMaps = nullptr;
  unit.reset();
}

void TDiffusionThread::FindNoiseLevel() {
  domain->scrollComboChange(0u);
  domain->scrollAndUpdate(0, true);
  domain->scrollComboChange(1u);
  {
    // The inner scope destroys the volume before the view is switched back below.
    TImageVolume volume(domain, nullptr, false);
    int lower = 0, upper = 0;
    volume.FindNoiseRange(lower, upper, -1, false);
    // The level goes to both the run's copy and the shared settings. The later conversion to
    // stored pixel values changes the copy alone.
    settings.NoiseLevel = lower;
    DTIAttrib::GetInstance()->NoiseLevel = lower;
  }
  domain->scrollComboChange(0u);
  domain->scrollAndUpdate(0, true);
}

void TDiffusionThread::FillOutputMaps() {
  // A run that was to make maps and has none says so, rather than leaving empty windows.
  const bool mapsMade = outputMaps && outputMaps->Count() > 0;
  std::unique_ptr<WinDomainIFList> outputs;
  if (mapCount > 0 && mapsMade)
    outputs = domain->newDerivedDomainIFList(mapCount, false, displayMaps, true);
  const int slices = domain->getSliceCount();
  TensorSeriesCookie().Set(domain);
  // Where the view finds the tensors behind the series and its maps.
  domain->setCookie("InputDomain", domain);
  if (mapCount > 0 && !mapsMade) {
    showGeneralMessage(itError, dtOK, "Error",
                       "The DTI analysis produced no maps: the tensor fit returned no map images "
                       "for this series (" +
                           std::to_string(slices) + " slices of " +
                           std::to_string(domain->getDynScanCount()) + " images).");
    return;
  }
  if (mapCount > 0 && !outputs) {
    showGeneralMessage(itError, dtOK, "Error",
                       "The DTI analysis produced no maps: no series could be made to hold them.");
    return;
  }
  // Reached without outputs only when mapCount is 0, since the checks above return in the other
  // cases. The cookies are set by then.
  if (!outputs || !outputMaps)
    return;
  for (int k = 0; k < mapCount && k < static_cast<int>(outputs->size()); ++k)
    (*outputs)[static_cast<size_t>(k)]->setCookie("InputDomain", domain);
  for (int s = 0; s < slices; ++s)
    for (int k = 0; k < mapCount && k < static_cast<int>(outputs->size()); ++k) {
      // Images lie slice by slice with the maps of a slice together: for mapCount 4, map 1 of
      // slice 2 is item 9. A short list leaves the missing images out.
      const int i = mapCount * s + k;
      if (i >= outputMaps->Count())
        continue;
      nImage *image = outputMaps->getItem(i);
      const ImagePar *p = image->GetImageParameters();
      std::string name = p && p->seriesDescription ? *p->seriesDescription : std::string();
      WinDomainInterface *out = (*outputs)[static_cast<size_t>(k)];
      out->addImage(image, nullptr, &name, true);
      // The window is named once, after the image of its last slice.
      if (s == slices - 1)
        out->setContainerName(name, true);
    }
}

// Tracks only if the shared tracker is already initialised for this series; otherwise it returns
// without a message.
void TDiffusionThread::CalculateFibers() {
  FiberTracker *tracker = nullptr;
  OnMain([this, &tracker] {
    FiberTracker *t = FiberTracker::peekInstance();
    if (t && t->IsInitialized(domain))
      tracker = t;
  });
  if (!tracker)
    return;
  bool failed = false;
  try {
    OnMain([this, tracker] {
      auto *task = dynamic_cast<DTITask *>(CurrentTask());
      auto *view = task ? dynamic_cast<TDiffusionDomain *>(task->GetDiffusionDomainIF()) : nullptr;
      // Set again because the end handler of an earlier run returns the tracker to the shared
      // settings, and a run without the maps step has not set its own yet.
      tracker->SetRunSettings(&settings);
      tracker->SetROIs(view);
    });
    // Runs on the worker. The tracker gets this run as its TrackingProgress, whose progress
    // methods switch to the main thread themselves.
    tracker->DoTracking(this);
    if (!CancelRequested())
      OnMain([tracker] { tracker->FillOutputTracks(); });
  } catch (const std::bad_alloc &) {
    errorMessage = "Memory exhausted; too many fibers found! Processing was aborted.";
    failed = true;
  } catch (const std::exception &e) {
    errorMessage = std::string("An computational exception (") + e.what() +
                   ") occured while reconstructing fibers, and the processing was aborted.";
    failed = true;
  }
  // A failure is reported even if a stop was requested, and the shared tracker is dropped, so
  // later tracking needs a newly initialised one.
  if (failed) {
    OnMain([this] {
      ShowException();
      FiberTracker::deleteInstance();
    });
  } else if (!CancelRequested()) {
    OnMain([this] { DisplayFibers(); });
  }
}

void TDiffusionThread::DisplayFibers() {
  if (FiberTracker *t = FiberTracker::peekInstance())
    showGeneralMessage(itInformation, dtOK, "Information",
                       "Fiber Tracking completed; found " + std::to_string(t->GetNumberOfTracks()) +
                           " tracks.");
}

void TDiffusionThread::ShowException() { showGeneralMessage(itError, dtOK, "Error", errorMessage); }

void TDiffusionThread::InitProgress(const std::string &caption, int count) {
  // Plain members suffice here: the worker is blocked in OnMain while the main thread reads them.
  progressCaption = caption;
  progressCount = count;
  OnMain([this] { InitTaskProgress(); });
}

void TDiffusionThread::StepProgress() {
  OnMain([this] { StepTaskProgress(); });
}

void TDiffusionThread::StopProgress() {
  OnMain([this] { StopTaskProgress(); });
}

void TDiffusionThread::InitTaskProgress() {
  Task *task = CurrentTask();
  // The series can close between two steps. obsUpdate clears `domain` on the main thread, where
  // this runs too, so the test holds for the whole call.
  if (!task || !domain)
    return;
  domain->setStatusText(progressCaption);
  // A negative count becomes 0 before the conversion to unsigned, which would otherwise turn -1
  // into a huge range.
  domain->setProgressBar(static_cast<unsigned>(std::max(0, progressCount)), 0u);
  task->InitProgress(progressCaption, 0, progressCount);
}

void TDiffusionThread::StepTaskProgress() {
  Task *task = CurrentTask();
  if (!task || !domain)
    return;
  domain->stepProgress();
  task->StepProgress();
}

void TDiffusionThread::StopTaskProgress() {
  if (!domain)
    return;
  domain->setProgressBarVisible(false);
  domain->setStatusText("");
}

void TDiffusionThread::Terminator() {
  // Frees a tracker that DisposeAfterRun parked here, now that the body no longer uses it.
  disposedTracker.reset();
  // The tracker goes back to the shared settings.
  if (FiberTracker *t = FiberTracker::peekInstance())
    t->SetRunSettings(nullptr);
  // Both links are cut before EndThread, so the process destructor finds no thread to delete and
  // nothing here uses the freed process.
  if (TDiffusionProcess *p = process) {
    process = nullptr;
    p->thread = nullptr;
    p->EndThread();
  }
  // Comes last, when the finished process has already left gProcesses.
  PipeLineController *pipeline = PipeLineController::peekInstance();
  if (pipeline && pipeline->Running())
    pipeline->FinishTask(true);
}

// ---- TDiffusionProcess

TDiffusionProcess::TDiffusionProcess(WinDomainInterface *d, bool calculateMaps, bool calculateFibers)
    : domain(d) {
  observable = d ? d->getObservable() : nullptr;
  if (observable)
    observable->attach(this);
  // Created suspended so that the flags below are set before Execute can read them.
  thread = new TDiffusionThread(true, d, this);
  thread->SetCalculateMaps(calculateMaps);
  thread->SetCalculateFibers(calculateFibers);
  thread->SetDisplayMaps(DTIAttrib::GetInstance()->DisplayMaps);
  gProcesses.push_back(this);
}

TDiffusionProcess::~TDiffusionProcess() {
  Release();
  gProcesses.erase(std::remove(gProcesses.begin(), gProcesses.end(), this), gProcesses.end());
  // A worker never started has no end handler to free it.
  if (thread && !thread->Started())
    delete thread;
}

// May be called twice: obsUpdate calls it when the series closes and the destructor calls it
// again, finding a null observable.
void TDiffusionProcess::Release() {
  if (observable)
    observable->detach(this);
  observable = nullptr;
}

void TDiffusionProcess::Run() {
  if (thread)
    thread->Start();
}

// The process must have been created with new, and callers must not touch it after this returns.
void TDiffusionProcess::EndThread() { delete this; }

void TDiffusionProcess::obsUpdate(Observable *source, unsigned long long aspects) {
  if (source != observable || !Domain::containsAspect(aspects, 0))
    return;
  // Comes before the pointers are cleared, so held workers can finish their current step with the
  // series still there. It stops all running workers, not just this one's.
  StopRuns();
  // The series goes away: nothing of this run may reach it any more.
  Release();
  domain = nullptr;
  // Matters for a worker that has not started, which will find no domain in Execute, and for the
  // one being served, which StopRuns does not wait for.
  if (thread) {
    thread->cancel = true;
    thread->domain = nullptr;
  }
}

bool TDiffusionProcess::StopRuns(bool served) {
  if (!plat::TThread::IsMainThread())
    return false;
  bool servedRuns = false;
  std::vector<TDiffusionThread *> held;
  for (TDiffusionProcess *p : gProcesses) {
    TDiffusionThread *t = p->thread;
    if (!t || !t->Started())
      continue;
    // Waiting for this worker would deadlock, because it is blocked until the very call we are in
    // returns.
    if (t == gServed) {
      // It waits for us: it stops at its next check, after this call.
      if (served)
        t->cancel = true;
      std::lock_guard<std::mutex> lock(t->bodyLock);
      servedRuns = servedRuns || !t->bodyDone;
      continue;
    }
    std::lock_guard<std::mutex> lock(t->bodyLock);
    if (!t->bodyDone) {
      t->holdEnd = true;
      t->cancel = true;
      held.push_back(t);
    }
  }
  // Held workers cannot end, so their objects stay valid while we serve.
  for (;;) {
    bool running = false;
    for (TDiffusionThread *t : held) {
      std::lock_guard<std::mutex> lock(t->bodyLock);
      running = running || !t->bodyDone;
    }
    if (!running)
      break;
    // Keeps serving calls rather than waiting on the condition variable, since a held worker may
    // itself be blocked in OnMain. No bodyLock is held here, as FinishBody needs it to report the
    // end.
    plat::CheckSynchronize(5);
  }
  // The holds are lifted only after all the held bodies are done, which wakes the workers waiting
  // in FinishBody.
  for (TDiffusionThread *t : held) {
    std::lock_guard<std::mutex> lock(t->bodyLock);
    t->holdEnd = false;
    t->bodyChanged.notify_all();
  }
  return servedRuns;
}

void TDiffusionProcess::DisposeAfterRun(FiberTracker *tracker) {
  // The served worker may be in the middle of using the tracker, so the tracker is parked with it
  // until Terminator. With no call being served it is deleted at once.
  if (gServed)
    gServed->disposedTracker.reset(tracker);
  else
    delete tracker;
}

int TDiffusionProcess::GetNumberOfProcesses() { return static_cast<int>(gProcesses.size()); }
