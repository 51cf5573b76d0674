/*
 * Runs one send job on a thread of its own. StartSend builds the thread with a new storage user
 * from the factory function and starts it. Execute copies the destination into that user, sends
 * the files and ends by calling the ended callback with the reset wish, which the storage user or
 * a failure can set.
 */
#include "receptor/forwarding/TSendToDBThread.h"

#include "platform/rtl/Exception.h"
#include "receptor/forwarding/PushThread.h"
#include "receptor/log/LogUnit.h"

#include <pthread.h>

namespace receptor {

TSendToDBThread::TSendToDBThread(std::unique_ptr<Transfer> job, std::unique_ptr<StorageUser> storage,
                                 ServiceJobLog &jobLog, std::function<void(bool)> ended)
    : fJob(std::move(job)), fStorage(std::move(storage)), fJobLog(jobLog), fEnded(std::move(ended)) {}

// Joins before the members go, since Execute uses them until its end.
TSendToDBThread::~TSendToDBThread() {
  plat::TThread::Terminate();
  WaitFor();
}

void TSendToDBThread::Execute() {
  pthread_setname_np(pthread_self(), ThreadName);
  try {
    fStorage->setRemoteAE(fJob->getAPTitle());
    fStorage->setRemoteHost(fJob->getHost());
    fStorage->setRemotePort(fJob->getPort());
    const int handled = fStorage->StoreImages(
        fJob->getFilenames(), fJob->getImageList(), [this] { return Terminated(); }, fResetOnFinish);
    // Skipped files count as handled, so only a job that stopped early, say after 18 of 20, is
    // reported.
    if (handled != int(fJob->getFilenames().size())) {
      const std::string strings[2] = {fStorage->getRemoteAE(), fStorage->getLastError()};
      LogUnit::GetInstance()->ReportSystemEvent(LogUnit::SendingImages, 1, 2, strings, 1);
    }
  } catch (const plat::Exception &e) {
    fJobLog.resetSending(false);
    fResetOnFinish = true;
    const std::string strings[2] = {fJob->getAPTitle(), fJob->getHost() + " - " + e.Message()};
    LogUnit::GetInstance()->ReportSystemEvent(LogUnit::SendFailed, 1, 2, strings, 0);
  } catch (...) {
    // Swallowed: the job's rows tell its outcome.
  }
  // Both are released before the callback, so by the time the service hears of the end this job's
  // storage user is gone.
  fJob.reset();
  fStorage.reset();
  fEnded(fResetOnFinish);
}

std::shared_ptr<ServiceWorker> SendWorkerFactory::StartSend(std::unique_ptr<Transfer> job,
                                                            std::function<void(bool)> ended) {
  auto thread = std::make_shared<TSendToDBThread>(std::move(job), fStorage(), fJobLog, std::move(ended));
  thread->Start();
  return thread;
}

std::shared_ptr<ServiceWorker> SendWorkerFactory::StartPush(int designLogId, int sessionLogId,
                                                            std::function<void(bool)> ended) {
  auto thread = std::make_shared<PushThread>(fJobLog, designLogId, sessionLogId, std::move(ended));
  thread->Start();
  return thread;
}

} // namespace receptor
