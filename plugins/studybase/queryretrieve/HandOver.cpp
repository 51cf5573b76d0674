/*
 * Run queues a call and blocks its thread until Serve, on the thread that owns the queue, has run
 * it or Close has shut the queue. One mutex guards the queue and every done flag, and one
 * condition variable wakes both sides.
 */
#include "plugins/studybase/queryretrieve/HandOver.h"

#include <chrono>

namespace studybase::detail {

bool HandOver::Run(std::function<void()> call) {
  auto c = std::make_shared<Call>();
  c->fn = std::move(call);
  {
    std::unique_lock<std::mutex> l(fMutex);
    if (fClosed)
      return false;
    fQueue.push_back(c);
  }
  fChanged.notify_all();
  if (fWakeup)
    fWakeup();
  std::unique_lock<std::mutex> l(fMutex);
  fChanged.wait(l, [&] { return c->done || fClosed; });
  return c->done;
}

bool HandOver::Serve(int timeoutMs) {
  bool ran = false;
  std::unique_lock<std::mutex> l(fMutex);
  if (fQueue.empty() && timeoutMs > 0)
    fChanged.wait_for(l, std::chrono::milliseconds(timeoutMs), [&] { return !fQueue.empty() || fClosed; });
  while (!fQueue.empty() && !fClosed) {
    auto c = fQueue.front();
    fQueue.pop_front();
    // Unlocked while the call runs, so other workers can queue theirs.
    l.unlock();
    c->fn();
    ran = true;
    l.lock();
    c->done = true;
    fChanged.notify_all();
  }
  return ran;
}

void HandOver::Close() {
  {
    std::lock_guard<std::mutex> l(fMutex);
    fClosed = true;
    fQueue.clear();
  }
  fChanged.notify_all();
}

} // namespace studybase::detail
