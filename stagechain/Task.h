#pragma once
// One queued step of analysis work: the plug-in that does it (by package
// name), the action of that plug-in to perform, the window domains it works
// on and a progress record the plug-in updates while the work runs. The task
// name decides the priority in the pipeline. Creators make tasks with new and
// hand them to PipeLineController::AddTask, which owns them from then on.
//
// A task observes its domains: a domain that closes while the task waits is
// forgotten, and the task then finishes without calling its plug-in. Every
// change of state is announced on the controller. Main thread only.

#include "utilities/Observable.h"

#include <memory>
#include <string>

class TDiffusionDomainInterface;
class TGeomTransformation;
class WinDomainInterface;

class Task : public Observer {
public:
  enum EState { Scheduled = 0, Running = 1, Finished = 2 };

  Task(std::string pluginName, int actionIndex, WinDomainInterface *reference, WinDomainInterface *source);
  // A copy takes every field but watches no domain.
  Task(const Task &other);
  Task &operator=(const Task &other);

  void obsUpdate(Observable *source, unsigned long long aspects) override;
  virtual ~Task();
  virtual void Schedule();
  virtual void Execute();
  virtual void Finish();

  // "InterCoreg" 10, "IntraCoreg" 9, "DiffusionProcessing" 8, "BoldProcessing" 7,
  // any other name 0 (exact comparison).
  int GetPriority() const;
  void InitProgress(std::string caption, int minimum, int maximum);
  // The caption stays.
  void SetProgress(int value, int maximum);
  // Counts on past the maximum.
  void StepProgress();

  const std::string &GetPluginName() const { return pluginName; }
  int GetActionIndex() const { return actionIndex; }
  WinDomainInterface *GetRefDomain() const { return refDomain; }
  WinDomainInterface *GetSrcDomain() const { return srcDomain; }
  const std::string &GetTaskDescr() const { return taskDescr; }
  const std::string &GetProgressCaption() const { return progressCaption; }
  int GetProgressMax() const { return progressMax; }
  int GetProgressValue() const { return progressValue; }
  int GetState() const { return state; }

protected:
  // Step 1 of Execute: false, after finishing the task (which deletes it),
  // when a domain it needs is gone.
  bool DomainsPresent(bool needSource);
  // Running state and its notice, without a plug-in call.
  void MarkRunning();
  void SetTaskDescr(std::string name) { taskDescr = std::move(name); }

private:
  // The observable of a domain, kept from attaching: a domain may be gone by
  // the time the task lets go of it.
  struct Watch {
    Observable *observable = nullptr;
    bool attached = false;
  };
  void Attach(WinDomainInterface *domain, Watch &watch);
  void Release(Watch &watch);

  std::string pluginName;
  int actionIndex;
  WinDomainInterface *refDomain;
  WinDomainInterface *srcDomain;
  std::string taskDescr;
  std::string progressCaption;
  int progressMin = 0;
  int progressMax = 0;
  int progressValue = 0;
  int state = Scheduled;
  Watch refWatch;
  Watch srcWatch;
};

// Co-registration of a source series onto a reference series.
class InterCoregTask : public Task {
public:
  // Splits each multi-dimensional domain into its single domains.
  InterCoregTask(int actionIndex, WinDomainInterface *reference, WinDomainInterface *source);
  InterCoregTask(const InterCoregTask &other);
  InterCoregTask &operator=(const InterCoregTask &other);
  ~InterCoregTask() override;

  void Execute() override;

  // The reference was single and the source multi-dimensional.
  bool FlipDomains() const;
  // Exactly one of the two was multi-dimensional.
  bool StructAndFunc() const;
  // Merges back the domains that were multi-dimensional and are split now.
  void MergeMultiDimDomains();
  // Restores the co-registration matrix saved before the last co-registration.
  void RestoreCoregMatrix();
  void SetMgnTrf(const TGeomTransformation &transformation);
  TGeomTransformation *GetMgnTrf() { return mgnTrf.get(); }

private:
  std::unique_ptr<TGeomTransformation> mgnTrf;
  bool refWasMultiDim = false;
  bool srcWasMultiDim = false;
};

// Motion and eddy-current correction within one series.
class IntraCoregTask : public Task {
public:
  IntraCoregTask(int actionIndex, WinDomainInterface *domain);
  void SetMotionCorrection(bool on) { motionCorrection = on; }
  bool GetMotionCorrection() const { return motionCorrection; }
  void SetEddyCurrentCorrection(bool on) { eddyCurrentCorrection = on; }
  bool GetEddyCurrentCorrection() const { return eddyCurrentCorrection; }

private:
  bool motionCorrection = true;
  bool eddyCurrentCorrection = true;
};

class DTITask : public Task {
public:
  DTITask(int actionIndex, WinDomainInterface *domain);
  // The diffusion view state tracking started from; not owned.
  void SetDiffusionDomainIF(TDiffusionDomainInterface *domain) { diffusionDomain = domain; }
  TDiffusionDomainInterface *GetDiffusionDomainIF() const { return diffusionDomain; }

private:
  TDiffusionDomainInterface *diffusionDomain = nullptr;
};

class BoldTask : public Task {
public:
  BoldTask(int actionIndex, WinDomainInterface *domain);
};

class BrainExtractionTask : public Task {
public:
  BrainExtractionTask(int actionIndex, WinDomainInterface *domain);
};

// Runs no plug-in itself: the reformat viewer opens the tumour page when the
// task starts, and that page's plug-in does the work.
class TumorExtractionTask : public Task {
public:
  TumorExtractionTask(int actionIndex, WinDomainInterface *reference, WinDomainInterface *source);
  void Execute() override;
};

// As TumorExtractionTask, for the seed-growing page.
class SeedGrowingTask : public Task {
public:
  SeedGrowingTask(int actionIndex, WinDomainInterface *reference, WinDomainInterface *source);
  void Execute() override;
};
