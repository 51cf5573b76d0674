#pragma once
// A worker thread with cooperative termination and calls handed to the main
// thread. The main thread serves handed-over calls whenever it runs
// CheckSynchronize (the user interface does so from its event loop when the
// wake-up hook fires) and while it waits for a worker in WaitFor, so a window
// that closes during a run can wait for its worker even while that worker
// itself waits for a main-thread call.
//
// A thread starts with Start(). Execute() checks Terminated() and returns
// when asked to stop. When Execute() returns on its own, OnTerminate runs on
// the main thread; a thread asked to terminate ends without it, since whoever
// asked waits for it and cleans up. A free-on-terminate thread is deleted by
// the main thread at the first serve after it ended; nobody else deletes it.
// An exception that leaves Execute() ends it as a return would (OnTerminate
// still runs): it is kept as FatalException() and reported, with the
// thread's action name, to the failure handler the program installed, on the
// main thread; without a handler its text goes to the standard error stream.

#include <exception>
#include <functional>
#include <string>
#include <thread>

namespace plat {

class TThread {
public:
  TThread();
  TThread(const TThread &) = delete;
  TThread &operator=(const TThread &) = delete;
  // A derived class whose Execute uses its own members waits for the thread
  // in its own destructor (Terminate, then WaitFor); this one does it too
  // late for them.
  virtual ~TThread();

  // Runs Execute() on a new thread; a second call does nothing.
  void Start();
  void Resume() { Start(); }
  // Asks Execute() to stop; it decides when.
  void Terminate();
  bool Terminated() const;
  // Execute() has returned and the thread has done its last work.
  bool Finished() const;
  bool Started() const { return fStarted; }
  // Main thread: serves handed-over calls until the thread has finished, then
  // joins it. Returns at once for a thread never started. Called from inside
  // a call that this thread waits for, it cannot return and raises
  // plat::Exception instead.
  void WaitFor();

  // Runs `call` on the main thread and returns when it has run; an exception
  // it raises is raised here. On the main thread it runs at once.
  void Synchronize(const std::function<void()> &call);

  void SetFreeOnTerminate(bool on) { fFreeOnTerminate = on; }
  bool GetFreeOnTerminate() const { return fFreeOnTerminate; }

  // Main thread, after an Execute() that ended on its own.
  std::function<void()> OnTerminate;

  // What the thread does, as a failure report names it.
  void SetActionName(std::string name) { fActionName = std::move(name); }
  const std::string &GetActionName() const { return fActionName; }
  // The exception that left Execute(), or none; read after Finished().
  std::exception_ptr FatalException() const { return fFatal; }

  static bool IsMainThread();

protected:
  virtual void Execute() = 0;

private:
  void Run();
  void ReportFailure();

  std::thread fThread;
  std::string fActionName;
  std::exception_ptr fFatal;
  bool fStarted = false;
  bool fFreeOnTerminate = false;
  // The remaining state is guarded by the process-wide hand-over lock.
  bool fTerminated = false;
  bool fFinished = false;
  int fWaiting = 0; // WaitFor calls under way for this thread
  int fServing = 0; // calls of this thread the main thread is running now
  friend struct ThreadQueueAccess;
};

// Main thread: runs the calls handed over so far (and deletes finished
// free-on-terminate threads), waiting up to timeoutMs for the first one.
// Returns whether anything was run.
bool CheckSynchronize(int timeoutMs = 0);

// Called from any thread whenever a call is handed over, so that an event
// loop can schedule CheckSynchronize on the main thread. Null removes it.
void SetSynchronizeWakeup(std::function<void()> wakeup);

// Hears, on the main thread, the action name of a thread that an exception
// ended and the exception's text. Null removes it.
using ThreadFailureHandler = std::function<void(const std::string &action, const std::string &message)>;
void SetThreadFailureHandler(ThreadFailureHandler handler);

} // namespace plat
