#pragma once
// One brain extraction of one image window: the volume and its statistics,
// the mesh placed and fitted, the volume cut by its mask, the mesh saved or
// handed to the 3D module on request, and the result shown as a new series.
// TBETThread carries the steps. Interactively it runs as a worker watched by
// a TBETUnit; the fitting loop and everything that touches a window run on
// the main thread through Synchronize. Sequentially the caller runs
// ExecuteSequential() itself and every step runs in order on its thread.

#include "platform/thread/Thread.h"
#include "utilities/Observable.h"

#include <functional>
#include <memory>
#include <string>

class SegmentationPluginInstance;
class TBETMesh;
class TBETUnit;
class TBETVolume;
class WinDomainInterface;

class TBETThread : public plat::TThread {
public:
  // The flag is kept and not used. Not suspended: the thread starts at once.
  TBETThread(bool createSuspended, SegmentationPluginInstance *plugin, WinDomainInterface *domain,
             TBETUnit *unit, bool flag, bool freeOnTerminate);
  ~TBETThread() override;

  // The whole run on the calling thread. Returns early when termination was
  // requested; the volume's and mesh's exceptions reach the caller.
  void ExecuteSequential();

  // The steps, each one step of the run.
  void InitInputVolume();
  void InitMesh();
  void Iterate();
  void CreateOutputVolume();
  void CreateTextureMap();
  void SaveMesh();
  void Visualize2D();
  void Visualize3D();
  void UpdateStatusText();
  void InitProgress(const std::string &title, int steps);
  void InitTaskProgress();
  void StepProgress();
  void StepTaskProgress();
  // Ends the run when termination has been requested.
  void CheckTerminate(int code);
  // Frees the volume, the mesh and the output volume and tells the unit.
  void Clear();
  TBETMesh *GetMesh() const { return fMesh.get(); }
  TBETVolume *GetOutputVolume() const { return fOutputVolume.get(); }
  WinDomainInterface *GetResultDomain() const { return fResultDomain; }
  // "COG:\t(x, y, z)\tRadius:\tr" as a message; the run does not use it.
  void ShowInitResults();
  // Names the running worker "BETUnitThread" for debuggers.
  void SetName();

  // Main thread: one of the run's calls runs on the main thread now (the
  // fitting loop, or a message it shows), and the worker waits for it: nobody
  // may wait for the worker then.
  bool ServingMainCall() const { return fMainCalls > 0; }
  // Main thread: the window went away; nothing touches it any more.
  void ForgetDomain();

  // The objects alive, for the checks that none outlives its run.
  static int Instances();

protected:
  void Execute() override;

private:
  // Runs on the main thread: at once there, through Synchronize elsewhere.
  void OnMain(const std::function<void()> &call);
  void SetStatus(const std::string &text);
  // Runs a main-thread call, counted for ServingMainCall.
  void Serve(const std::function<void()> &call);
  void ShowError(const std::string &text);

  WinDomainInterface *fDomain;
  std::unique_ptr<TBETVolume> fVolume;
  std::unique_ptr<TBETMesh> fMesh;
  WinDomainInterface *fResultDomain = nullptr;
  std::unique_ptr<TBETVolume> fOutputVolume;
  SegmentationPluginInstance *fPlugin;
  TBETUnit *fUnit;
  int fProgressSteps = 0;
  std::string fProgressTitle;
  std::string fStatusText;
  bool fFlag;
  int fMainCalls = 0;
  bool fDomainGone = false;
};

// Watches the window of an interactive run: ESC aborts the run, closing the
// window ends it. Deletes itself when the window closes, or at an abort once
// the worker has ended. Main thread only.
class TBETUnit final : public Observer {
public:
  TBETUnit(SegmentationPluginInstance *plugin, WinDomainInterface *domain);
  virtual ~TBETUnit();
  TBETUnit(const TBETUnit &) = delete;
  TBETUnit &operator=(const TBETUnit &) = delete;

  void Run();
  // The worker ended; called by its termination handler.
  void EndThread();
  void obsUpdate(Observable *observable, unsigned long long aspects) override;

  TBETThread *GetThread() const { return fThread; }
  // The units alive, for the checks that each goes with its window or abort.
  static int Instances();

private:
  void Abort(bool closing);
  void ShowAborted();

  TBETThread *fThread;
  WinDomainInterface *fDomain;
  Observable *fObservable;
  // Deletes itself once the worker has ended.
  bool fPendingDelete = false;
};
