#pragma once
// TSendToDBThread: the one send thread of the service. It hands its job's
// destination to its own storage service user, sends the job's files,
// reports a job not fully handled, and at its end tells the service (which
// clears its busy flag, and resets when the job asked for it).
// SendWorkerFactory starts it, and the push threads, for the service's loop.

#include "platform/thread/Thread.h"
#include "receptor/forwarding/StorageUser.h"
#include "receptor/service/ServiceJobLog.h"

#include <functional>
#include <memory>

namespace receptor {

class TSendToDBThread : public plat::TThread, public ServiceWorker {
public:
  // Not started: Start() runs it.
  TSendToDBThread(std::unique_ptr<Transfer> job, std::unique_ptr<StorageUser> storage, ServiceJobLog &jobLog,
                  std::function<void(bool resetWanted)> ended);
  ~TSendToDBThread() override;
  void Terminate() override { plat::TThread::Terminate(); }

  static constexpr const char *ThreadName = "SendToDB";

protected:
  void Execute() override;

private:
  std::unique_ptr<Transfer> fJob;
  std::unique_ptr<StorageUser> fStorage;
  ServiceJobLog &fJobLog;
  std::function<void(bool)> fEnded;
  bool fResetOnFinish = false;
};

class SendWorkerFactory : public ServiceWorkerFactory {
public:
  SendWorkerFactory(ServiceJobLog &jobLog, StorageUserFactory storage)
      : fJobLog(jobLog), fStorage(std::move(storage)) {}
  std::shared_ptr<ServiceWorker> StartSend(std::unique_ptr<Transfer> job,
                                           std::function<void(bool)> ended) override;
  // A push thread (PushThread) of its own for the job.
  std::shared_ptr<ServiceWorker> StartPush(int designLogId, int sessionLogId,
                                           std::function<void(bool)> ended) override;

private:
  ServiceJobLog &fJobLog;
  StorageUserFactory fStorage;
};

} // namespace receptor
