#pragma once
// Calls that a worker thread hands to the thread that owns it and waits for.
// Unlike plat::TThread's hand-over, the owner may close the queue when it
// starts its destruction: a waiting worker then returns at once, the call not
// run, so that the owner can join it without serving it.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace studybase::detail {
// Calls handed from workers to the client's thread, waited for by the
// worker until run or until the queue is closed.
class HandOver {
public:
  explicit HandOver(std::function<void()> wakeup) : fWakeup(std::move(wakeup)) {}
  // Worker side: false when the queue was closed before the call ran.
  bool Run(std::function<void()> call);
  // Client side: runs what is queued, waiting up to timeoutMs for the first.
  bool Serve(int timeoutMs);
  void Close();

private:
  struct Call {
    std::function<void()> fn;
    bool done = false;
  };
  std::function<void()> fWakeup;
  std::mutex fMutex;
  std::condition_variable fChanged;
  std::deque<std::shared_ptr<Call>> fQueue;
  bool fClosed = false;
};
} // namespace studybase::detail
