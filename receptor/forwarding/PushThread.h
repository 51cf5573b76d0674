#pragma once
// PushThread: one of the service's (at most five) push threads. It marks its
// design or session push job "Sending" when made, runs the push with a
// TPushModule of its own, and tells the service at its end. A job whose push
// never ran (asked to stop first, or its details could not be fetched) goes
// back to "Waiting" when the thread is freed.

#include "platform/thread/Thread.h"
#include "receptor/service/ServiceJobLog.h"

#include <functional>
#include <memory>

namespace receptor {

class TPushModule;

class PushThread : public plat::TThread, public ServiceWorker {
public:
  // Not started: Start() runs it. One of the ids is -1. ended(sent) runs on
  // the thread at its end; sent tells whether the job was pushed.
  PushThread(ServiceJobLog &jobLog, int designLogId, int sessionLogId, std::function<void(bool sent)> ended);
  ~PushThread() override;
  void Terminate() override { plat::TThread::Terminate(); }
  bool GetTerminate() const { return Terminated(); }

  static constexpr const char *ThreadName = "Push";

protected:
  void Execute() override;

private:
  ServiceJobLog &fJobLog;
  int fDesignLogId;
  int fSessionLogId;
  bool fDone = false;
  std::unique_ptr<TPushModule> fPushModule;
  std::function<void(bool)> fEnded;
};

} // namespace receptor
