#pragma once
// One diffusion tensor run on a worker thread: the tensor maps slice by slice
// (feeding the fibre tracker), their hand-over as derived domains, then the
// fibre tracking. Windows, dialogs, the pipeline and the shared singletons
// are reached from the worker only through calls run on the main thread.
//
// A run copies the tensor settings and the gradient table at its start and
// uses only its copies. It stops early, after the current slice or z plane,
// when its series closes or when the tracker is cleared or deleted on the
// main thread; whoever asks waits for it. Its end handler then runs once on
// the main thread: it releases the run, frees the process and finishes the
// pipeline's task.

#include "platform/thread/Thread.h"
#include "plugins/anisoplug/DTIAttrib.h"
#include "plugins/anisoplug/FiberTracker.h"
#include "utilities/Observable.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class DTIGradientsHandler;
class ImageList;
class TDiffusionProcess;
class WinDomainInterface;

class TDiffusionThread : public plat::TThread, public TrackingProgress {
public:
  TDiffusionThread(bool createSuspended, WinDomainInterface *domain, TDiffusionProcess *process);
  ~TDiffusionThread() override;

  void SetCalculateMaps(bool on) { calculateMaps = on; }
  void SetCalculateFibers(bool on) { calculateFibers = on; }
  void SetDisplayMaps(bool on) { displayMaps = on; }

  void InitProgress(const std::string &caption, int count) override;
  void StepProgress() override;
  void StopProgress() override;
  bool CancelRequested() override { return cancel.load(); }
  // True (and the worker goes straight to its end) when a stop was asked for.
  bool CheckTerminate(int code);

  // Workers not yet freed, in the whole process.
  static int GetNumberOfThreads() { return liveThreads.load(); }

  // The settings this run uses.
  const DTIAttrib &GetRunSettings() const { return settings; }
  // The gradient table this run uses; null until the maps step has taken it.
  const DTIGradientsHandler *GetRunGradients() const { return gradients.get(); }
  int GetMapCount() const { return mapCount; }

protected:
  void Execute() override;

private:
  friend class TDiffusionProcess;

  void Init();
  void FindNoiseLevel();
  void FillOutputMaps();
  void DisplayFibers();
  void ShowException();
  void InitTaskProgress();
  void StepTaskProgress();
  void StopTaskProgress();
  void CalculateMaps();
  void CalculateFibers();
  void Terminator();
  // Runs `call` on the main thread, marked as this run's.
  void OnMain(const std::function<void()> &call);
  // The body is done; waits while the main thread holds the end handler back.
  void FinishBody();

  WinDomainInterface *domain;
  ImageList *outputMaps = nullptr;
  int mapCount = 0;
  bool displayMaps = false, calculateMaps = false, calculateFibers = false;
  std::string errorMessage;
  int progressCount = 0;
  std::string progressCaption;
  TDiffusionProcess *process;
  DTIAttrib settings;
  std::unique_ptr<DTIGradientsHandler> gradients;
  std::atomic<bool> cancel{false};
  std::unique_ptr<FiberTracker> disposedTracker;

  std::mutex bodyLock;
  std::condition_variable bodyChanged;
  bool bodyDone = false;
  bool holdEnd = false;

  static std::atomic<int> liveThreads;
};

class TDiffusionProcess final : public Observer {
public:
  TDiffusionProcess(WinDomainInterface *domain, bool calculateMaps, bool calculateFibers);
  ~TDiffusionProcess();
  TDiffusionProcess(const TDiffusionProcess &) = delete;
  TDiffusionProcess &operator=(const TDiffusionProcess &) = delete;

  void Run();
  // Frees the process (the worker's end handler).
  void EndThread();
  void obsUpdate(Observable *source, unsigned long long aspects) override;

  // Main thread: asks every running worker to stop and waits until each has
  // finished its body, serving their main-thread calls meanwhile. A run
  // whose main-thread call is being served now is left alone. The end
  // handlers run at the next serve after this returns.
  // True when the run being served is still under way; `served` asks it to
  // stop too.
  static bool StopRuns(bool served = true);
  // Frees the tracker when the run being served has ended.
  static void DisposeAfterRun(FiberTracker *tracker);
  static int GetNumberOfProcesses();

  TDiffusionThread *GetThread() const { return thread; }

private:
  friend class TDiffusionThread;
  void Release();

  TDiffusionThread *thread;
  WinDomainInterface *domain;
  Observable *observable = nullptr;
};
