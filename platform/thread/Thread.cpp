// One process-wide queue of calls handed to the main thread, under one lock
// that also guards every thread's state flags: the queue is short (a worker
// hands over one call at a time), so one lock keeps the waits simple.

#include "platform/thread/Thread.h"

#include "platform/rtl/Exception.h"

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>

namespace plat {

struct ThreadQueueAccess {
  static int &Waiting(TThread *t) { return t->fWaiting; }
  static int &Serving(TThread *t) { return t->fServing; }
  static std::thread &Handle(TThread *t) { return t->fThread; }
};

namespace {

// The thread that loads the library is the program's main thread.
const std::thread::id gMainThread = std::this_thread::get_id();

struct Pending {
  bool done = false;
  std::exception_ptr error;
};

struct Item {
  TThread *owner;
  const std::function<void()> *call; // null: delete the finished owner
  Pending *pending;
};

std::mutex gLock;
std::condition_variable gChanged;
std::deque<Item> gQueue;

std::mutex gWakeupLock;
std::function<void()> gWakeup;
ThreadFailureHandler gFailureHandler; // under gWakeupLock too

std::string TextOf(const std::exception_ptr &error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception &e) {
    return e.what();
  } catch (...) {
    return "An unknown error occurred.";
  }
}

void Wake() {
  std::function<void()> wakeup;
  {
    std::lock_guard<std::mutex> guard(gWakeupLock);
    wakeup = gWakeup;
  }
  if (wakeup)
    wakeup();
}

// A deletion waits while someone is in WaitFor for that thread: the waiter
// still uses the object.
bool Servable(const Item &item) { return item.call || ThreadQueueAccess::Waiting(item.owner) == 0; }

bool HasServable() {
  for (const Item &item : gQueue)
    if (Servable(item))
      return true;
  return false;
}

// Runs the first servable item with the lock released; false when none.
bool ServeOne(std::unique_lock<std::mutex> &lock) {
  for (auto it = gQueue.begin(); it != gQueue.end(); ++it) {
    if (!Servable(*it))
      continue;
    Item item = *it;
    gQueue.erase(it);
    if (item.call) {
      ++ThreadQueueAccess::Serving(item.owner);
      lock.unlock();
      std::exception_ptr error;
      try {
        (*item.call)();
      } catch (...) {
        error = std::current_exception();
      }
      lock.lock();
      --ThreadQueueAccess::Serving(item.owner);
      item.pending->error = error;
      item.pending->done = true;
      gChanged.notify_all();
    } else {
      lock.unlock();
      std::thread &handle = ThreadQueueAccess::Handle(item.owner);
      if (handle.joinable())
        handle.join();
      delete item.owner;
      lock.lock();
    }
    return true;
  }
  return false;
}

} // namespace

TThread::TThread() = default;

TThread::~TThread() {
  if (!fThread.joinable())
    return;
  if (fThread.get_id() == std::this_thread::get_id()) {
    fThread.detach();
    return;
  }
  Terminate();
  WaitFor();
}

void TThread::Start() {
  if (fStarted)
    return;
  fStarted = true;
  fThread = std::thread([this] { Run(); });
}

void TThread::Terminate() {
  std::lock_guard<std::mutex> guard(gLock);
  fTerminated = true;
}

bool TThread::Terminated() const {
  std::lock_guard<std::mutex> guard(gLock);
  return fTerminated;
}

bool TThread::Finished() const {
  std::lock_guard<std::mutex> guard(gLock);
  return fFinished;
}

bool TThread::IsMainThread() { return std::this_thread::get_id() == gMainThread; }

void TThread::WaitFor() {
  if (!fStarted)
    return;
  if (fThread.joinable() && fThread.get_id() == std::this_thread::get_id())
    throw Exception("TThread::WaitFor() : A thread cannot wait for itself.");
  if (!IsMainThread()) {
    if (fThread.joinable())
      fThread.join();
    return;
  }
  {
    std::unique_lock<std::mutex> lock(gLock);
    if (fServing > 0 && !fFinished)
      throw Exception("TThread::WaitFor() : The thread waits for the call that waits for it.");
    ++fWaiting;
    while (!fFinished)
      if (!ServeOne(lock))
        gChanged.wait(lock);
    --fWaiting;
  }
  if (fThread.joinable())
    fThread.join();
}

void TThread::Synchronize(const std::function<void()> &call) {
  if (IsMainThread()) {
    call();
    return;
  }
  Pending pending;
  {
    std::lock_guard<std::mutex> guard(gLock);
    gQueue.push_back(Item{this, &call, &pending});
    gChanged.notify_all();
  }
  Wake();
  std::unique_lock<std::mutex> lock(gLock);
  gChanged.wait(lock, [&] { return pending.done; });
  if (pending.error)
    std::rethrow_exception(pending.error);
}

void TThread::Run() {
  try {
    Execute();
  } catch (...) {
    fFatal = std::current_exception();
    ReportFailure();
  }
  // Checked again on the main thread, where Terminate is called: a request
  // that comes while the handler waits to be served still suppresses it.
  if (!Terminated() && OnTerminate)
    Synchronize([this] {
      if (!Terminated())
        OnTerminate();
    });
  {
    std::lock_guard<std::mutex> guard(gLock);
    fFinished = true;
    if (fFreeOnTerminate)
      gQueue.push_back(Item{this, nullptr, nullptr});
    gChanged.notify_all();
  }
  // `this` may be gone from here on.
  Wake();
}

void TThread::ReportFailure() {
  ThreadFailureHandler handler;
  {
    std::lock_guard<std::mutex> guard(gWakeupLock);
    handler = gFailureHandler;
  }
  const std::string action = fActionName.empty() ? "A worker thread" : fActionName;
  const std::string message = TextOf(fFatal);
  // An abort ends the work without a message, as it does on the main thread.
  try {
    std::rethrow_exception(fFatal);
  } catch (const EAbort &) {
    return;
  } catch (...) {
  }
  if (!handler) {
    std::fprintf(stderr, "%s: %s\n", action.c_str(), message.c_str());
    return;
  }
  // The handler may show a message: it runs where windows live. What it
  // raises itself is dropped; the thread ends either way.
  try {
    Synchronize([&] { handler(action, message); });
  } catch (...) {
  }
}

bool CheckSynchronize(int timeoutMs) {
  if (!TThread::IsMainThread())
    return false;
  std::unique_lock<std::mutex> lock(gLock);
  if (timeoutMs > 0 && !HasServable())
    gChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [] { return HasServable(); });
  bool ran = false;
  while (ServeOne(lock))
    ran = true;
  return ran;
}

void SetSynchronizeWakeup(std::function<void()> wakeup) {
  std::lock_guard<std::mutex> guard(gWakeupLock);
  gWakeup = std::move(wakeup);
}

void SetThreadFailureHandler(ThreadFailureHandler handler) {
  std::lock_guard<std::mutex> guard(gWakeupLock);
  gFailureHandler = std::move(handler);
}

} // namespace plat
