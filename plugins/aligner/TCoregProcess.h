#pragma once
// One automatic co-registration run: it owns the supervisor thread that does
// the work, keeps the result, error text and cost for a caller that waits,
// and watches the series (and the pipeline, when it serves a task) so that a
// closing series or a finished task stops the worker cleanly. Main thread.
//
// Ownership: after RunAndWaitFor the caller frees the process (EndThread or
// delete); after Run the worker's end handler does, or, when the run was
// stopped by a notification, the main thread at its next serve after that
// notification has returned. A notification never frees the process while
// it is being delivered.

#include "utilities/Observable.h"
#include "utilities/geometry/TGeomTransformation.h"

#include <memory>
#include <string>

class Task;
class TCoregThreadAdmin;
class WinDomainInterface;

class TCoregProcess : public Observer {
public:
  TCoregProcess(Task *task, WinDomainInterface *firstDomain, WinDomainInterface *secondDomain, bool silent);
  TCoregProcess(const TCoregProcess &) = delete;
  TCoregProcess &operator=(const TCoregProcess &) = delete;
  virtual ~TCoregProcess();

  // Starts the worker and returns; the run ends itself.
  void Run();
  // Starts the worker with its progress window and serves it until it ends.
  void RunAndWaitFor();
  void EndThread() { delete this; }

  void SetCoregResult(const TGeomTransformation &t) { result = TGeomTransformation(t, 0.001); }
  void SetCoregErrorMessage(const std::string &text) { errorMessage = text; }
  void SetCoregCost(double value) { cost = value; }
  TGeomTransformation GetCoregResult() const { return TGeomTransformation(result, 0.001); }
  std::string GetErrorMessage() const { return errorMessage; }
  double GetCoregCost() const { return cost; }

  void obsUpdate(Observable *observable, unsigned long long aspects) override;

  // The worker's end handler after Run: it hands its thread over and frees
  // the process.
  void WorkerEnded();

private:
  void StopWorker();
  void DetachAll();
  // After Run: frees the process at the main thread's next serve.
  void FreeLater();

  Task *task;
  std::unique_ptr<TCoregThreadAdmin> worker;
  WinDomainInterface *firstDomain;
  WinDomainInterface *secondDomain;
  TGeomTransformation result;
  std::string errorMessage;
  double cost = 0.0;
  Observable *firstObservable = nullptr;
  Observable *secondObservable = nullptr;
  bool watchingPipeline = false;
  bool started = false;
  bool waiting = false; // in RunAndWaitFor: the caller frees the process
  bool stopped = false;
};
