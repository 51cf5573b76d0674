#include "receptor/forwarding/PushThread.h"

#include "receptor/forwarding/TPushModule.h"
#include "receptor/service/ServiceJobLog.h"

#include <pthread.h>

namespace receptor {

PushThread::PushThread(ServiceJobLog &jobLog, int designLogId, int sessionLogId,
                       std::function<void(bool)> ended)
    : fJobLog(jobLog), fDesignLogId(designLogId), fSessionLogId(sessionLogId), fEnded(std::move(ended)) {
  // Before the service asks for its next job, so that no second thread gets this one.
  if (fDesignLogId >= 0)
    fJobLog.UpdateDesignStatus(fDesignLogId, LogStatus::Sending, "");
  if (fSessionLogId >= 0)
    fJobLog.UpdateSessionStatus(fSessionLogId, LogStatus::Sending, "");
}

PushThread::~PushThread() {
  plat::TThread::Terminate();
  WaitFor();
  fPushModule.reset();
  if (!fDone) {
    if (fDesignLogId >= 0)
      fJobLog.UpdateDesignStatus(fDesignLogId, LogStatus::Waiting, "");
    if (fSessionLogId >= 0)
      fJobLog.UpdateSessionStatus(fSessionLogId, LogStatus::Waiting, "");
  }
}

void PushThread::Execute() {
  pthread_setname_np(pthread_self(), ThreadName);
  bool sent = false;
  try {
    if (!Terminated()) {
      fPushModule = std::make_unique<TPushModule>(fJobLog);
      fPushModule->setPushThread(this);
      const bool prepared =
          fPushModule->PrepareDesignPush(fDesignLogId) || fPushModule->PrepareSessionPush(fSessionLogId);
      if (prepared && !Terminated()) {
        sent = fPushModule->Push();
        fDone = true;
      }
    }
  } catch (...) {
    // The rows tell the outcome; a push that did not end goes back to waiting.
  }
  if (fEnded)
    fEnded(sent);
}

} // namespace receptor
