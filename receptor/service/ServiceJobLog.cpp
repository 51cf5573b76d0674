/*
 * Finishes each send or push inside the start call, so `ended` runs before the caller holds the
 * worker.
 */
#include "receptor/service/ServiceJobLog.h"

namespace {
struct Done : ServiceWorker {
  void Terminate() override {}
};
} // namespace

std::shared_ptr<ServiceWorker> NullWorkerFactory::StartSend(std::unique_ptr<Transfer>,
                                                            std::function<void(bool)> ended) {
  // False: no reset wanted.
  ended(false);
  return std::make_shared<Done>();
}

std::shared_ptr<ServiceWorker> NullWorkerFactory::StartPush(int, int, std::function<void(bool)> ended) {
  // False: the job was not pushed.
  ended(false);
  return std::make_shared<Done>();
}
