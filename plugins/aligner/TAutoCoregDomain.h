#pragma once
// Drives the automatic correction of one split series: the series domain
// keeps the reference volume and every other volume is one of its contained
// domains. One worker registers them in order; the driver hands them out and
// collects one transformation per volume, and sorts them into the
// "Translation Vectors" table (9 vectors in record order, rotations in
// degrees, element 0 the reference's 0) that analysis modules read.

#include "utilities/NApplicationGlobals.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class TCoregThread;
class TVectorD;
class WinDomainInterface;

enum ECoregState { Created = 0, Initialised = 1, Running = 2, Completed = 3, Ended = 4 };

class TAutoCoregDomain : public Domain {
public:
  TAutoCoregDomain();
  TAutoCoregDomain(const TAutoCoregDomain &) = delete;
  TAutoCoregDomain &operator=(const TAutoCoregDomain &) = delete;
  ~TAutoCoregDomain() override;

  Observable *getObservable() { return this; }
  void SetRefWinDomainIF(WinDomainInterface *series);
  void Init();
  // Runs in the caller's thread and returns when the worker has finished.
  void Process();
  void ProcessInterModal() {}
  // Main thread (the worker's synchronised calls).
  WinDomainInterface *GetNextContainedDomain();
  void SetTransformation(const WinDomainInterface &domain, const TVectorD &parameters);
  void SortTransformation();

  void TerminateThreads();
  void Reset() { TerminateThreads(); }
  void End();
  void NotifyTransformRunning() { state = Running; }
  void NotifyTransformCompleted() { state = Completed; }
  bool IsState(ECoregState s) const { return state == s; }

  void InitProgress(const std::string &caption, int max);
  void InitTaskProgress();
  void StepProgress() { StepTaskProgress(); }
  void StepTaskProgress();

  void SetGaussianFWHHRL(const double &v);
  void SetGaussianFWHHAP(const double &v);
  void SetGaussianFWHHIS(const double &v);

private:
  void ProcessIntraModal();
  void ProcessDTISeries();

  std::map<const WinDomainInterface *, std::unique_ptr<TVectorD>> transformations;
  WinDomainInterface *referenceDomain = nullptr;
  ECoregState state = Created;
  std::vector<std::unique_ptr<TCoregThread>> threads;
  int nextIndex = 0;
  int containedCount = 0;
  int progressMax = 0;
  std::string progressCaption;
};
