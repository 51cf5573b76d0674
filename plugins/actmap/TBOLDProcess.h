#pragma once
// One BOLD run of a window: the worker executes the named steps in order
// (preprocessing and model estimation on the worker, every notification, the
// motion warning, the statistics and all progress on the main thread through
// blocking hand-overs). TBOLDProcess owns the run: it creates the worker
// suspended and deletes itself once, either when the worker ends on its own
// or when the window closes (then it stops the worker after its current
// step and waits for it, serving the worker's hand-overs meanwhile). The
// worker frees itself.

#include "platform/thread/Thread.h"
#include "utilities/Observable.h"

#include <string>

class CBOLDPreprocessing;
class CBOLDProcess;
class TBOLDProcess;
class TBoldForm;
class WinDomainInterface;

class BOLDThread : public plat::TThread {
public:
  static constexpr int kMaxSteps = 10;

  BOLDThread(bool createSuspended, TBOLDProcess *owner);
  ~BOLDThread() override;

  // Main thread, after a run that ended on its own.
  void Terminator();
  void ShowException();

  // Worker side; the displays change on the main thread.
  void InitProgress(const std::string &text, int maximum);
  void StepProgress();
  void StopProgress();
  void SetProgress(int position, int maximum);
  // The progress callback of the window's spatial smoothing: the thread
  // that exists now, nothing when there is none.
  static void SetProgress(int position, int maximum, void *context);

  // Shows an information box on the main thread and waits for it.
  void Inform(const std::string &text);

  void SetPreprocessing(CBOLDPreprocessing *p) { preprocessing = p; }
  void SetProcess(CBOLDProcess *p) { process = p; }
  void SetBoldForm(TBoldForm *f) { boldForm = f; }
  TBoldForm *GetBoldForm() const { return boldForm; }
  TBOLDProcess *GetOwner() const { return owner; }
  const std::string &GetExceptionMessage() const { return exceptionMessage; }
  int GetProgressMax() const { return progressMax; }
  int GetProgressPosition() const { return progressPosition; }
  const std::string &GetProgressText() const { return progressText; }

  std::string steps[kMaxSteps];
  bool temporalSmoothing = false;
  double temporalFwhm = 0.0;
  int stepCount = 0;

protected:
  void Execute() override;

private:
  // Runs a call on the main thread; false when the run was asked to stop.
  bool Then(const std::function<void()> &call);
  WinDomainInterface *RunDomain() const;

  int progressMax = 0;
  int progressPosition = 0;
  std::string progressText;
  TBOLDProcess *owner;
  std::string exceptionMessage;
  CBOLDPreprocessing *preprocessing = nullptr;
  CBOLDProcess *process = nullptr;
  TBoldForm *boldForm = nullptr;
};

class TBOLDProcess : public Observer {
public:
  TBOLDProcess(WinDomainInterface *domain, CBOLDProcess *process, CBOLDPreprocessing *preprocessing,
               TBoldForm *window);
  TBOLDProcess(const TBOLDProcess &) = delete;
  TBOLDProcess &operator=(const TBOLDProcess &) = delete;
  virtual ~TBOLDProcess();

  void Run();
  BOLDThread *GetThread() const { return thread; }
  WinDomainInterface *GetWinDomain() const { return domain; }
  // The worker's end: detaches and deletes this owner.
  void EndThread();
  // A closing window (aspect 0) stops and waits for the worker, then deletes this owner.
  void obsUpdate(Observable *source, unsigned long long aspects) override;

private:
  void Detach();

  BOLDThread *thread;
  WinDomainInterface *domain;
  Observable *observable = nullptr;
};
