#pragma once
// StorageHandler: the storage service user of the send thread. It opens one
// association to the job's remote node, sends the job's files by C-STORE
// while a TPrepStoreThread prepares the next one, books every image in the
// job log by the peer's answer, and decides per failure whether the job
// waits for another attempt, the image is skipped, or the rest is aborted.
//
// An image is booked "Sent" only after the peer answered its own request
// (message id and instance) with success or a warning: delivery is at least
// once. The bookings of the association are committed together, off the
// exchange's path (ImageBookings): the next request goes out while the last
// answer's "Sent" commits.

#include "receptor/forwarding/StorageUser.h"
#include "receptor/forwarding/TPrepStoreThread.h"
#include "receptor/service/ServiceJobLog.h"
#include "tagkit/DicomIO.h"

#include <string>
#include <vector>

class InitUnit;
class LogUnit;

namespace receptor {

class ImageBookings;

class StorageHandler : public StorageUser {
public:
  // Results of SendImage, CheckResponseMessage and the file states; Ended:
  // the send was ended (a reset, a new job, the service's stop) with the
  // image's request out or its answer awaited, which is no failed attempt.
  enum Result { FailedForGood = 0, FailedRetry = 1, Sent = 2, Ended = 3 };
  // The response to a request is read in slices of 2 s (a termination is
  // seen within them) for up to the response time-out, counted from the
  // request's last byte.
  static constexpr int ReadTimeoutSeconds = 2;
  static constexpr int DefaultResponseTimeoutSeconds = 60;

  StorageHandler(InitUnit *init, LogUnit *logger, ServiceJobLog &jobLog);
  ~StorageHandler() override;

  // Titles are cut to 16 characters, hosts to 99.
  void setRemoteAE(const std::string &aeTitle) override;
  void setRemoteHost(const std::string &host) override;
  void setRemotePort(int port) override { fRemotePort = port; }
  std::string getRemoteAE() const override { return fRemoteAE; }
  std::string getRemoteHost() const { return fRemoteHost; }
  int getRemotePort() const { return fRemotePort; }
  std::string getServiceList() const { return fServiceList; }
  void setServiceList(const std::string &list) { fServiceList = list; }
  std::string getLastError() const override { return fLastError; }
  // At least 1 s.
  void setResponseTimeout(int seconds) { fResponseTimeout = seconds < 1 ? 1 : seconds; }
  const AcceptedServices &getAcceptedServices() const { return fAccepted; }

  int StoreImages(const std::vector<std::string> &files, const std::vector<int> &images,
                  const std::function<bool()> &terminated, bool &resetOnFinish) override;
  bool TransferImages(int associationId, const std::vector<std::string> &files, int *handled);
  int SendImage(int associationId, int &messageId);
  int CheckResponseMessage(int responseId);

private:
  bool Terminated() const { return fTerminated && (*fTerminated)(); }
  void TerminatedNow();
  void WaitAndFree(TPrepStoreThread *&prep);

  InitUnit *fInit;
  std::string fRemoteAE;
  std::string fLocalAE;
  std::string fRemoteHost;
  int fRemotePort = 0;
  int fResponseTimeout = DefaultResponseTimeoutSeconds;
  const std::function<bool()> *fTerminated = nullptr;
  bool *fResetRequest = nullptr;
  bool skipCurrentFile = false;
  // The peer stored the object with a warning: booked "Sent" with it.
  bool fSentWithWarning = false;
  std::string fServiceList = "Storage_SCU_Service_List";
  std::string fLastError;
  const std::vector<int> *fImages = nullptr;
  ImageBookings *fBookings = nullptr;
  DicomIO fDicom;
  AcceptedServices fAccepted;
  LogUnit *fLogger;
  ServiceJobLog &fJobLog;
};

} // namespace receptor
