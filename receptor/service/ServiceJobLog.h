#pragma once
// What the service asks of its job, receive and push log and of the threads
// that work off send and push jobs. The service runs with NullJobLog (nothing
// waits, receipts are not recorded, registrations fail) until a log over the
// database's job tables is given to it.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// One send job: times are day counts (1.0 = one day) on the service's clock
// (ServiceClock::Now), finish = last attempt. The files (relative to the
// image store) and the image log keys are parallel, in sending order.
// `key` names the job in the log (-1: none).
class Transfer {
public:
  Transfer(int priority, double start, double finish, std::vector<int> images, int64_t key = -1)
      : fPriority(priority), fStart(start), fFinish(finish), fImages(std::move(images)), fKey(key) {}
  Transfer(int priority, std::vector<std::string> files, std::vector<int> images, std::string host, int port,
           std::string aeTitle, double start, double finish, int64_t key = -1)
      : fPriority(priority), fStart(start), fFinish(finish), fImages(std::move(images)), fKey(key),
        fFiles(std::move(files)), fHost(std::move(host)), fPort(port), fAETitle(std::move(aeTitle)) {}
  virtual ~Transfer() = default;
  int getPriority() const { return fPriority; }
  int64_t getKey() const { return fKey; }
  double getStartDateTime() const { return fStart; }
  double getFinishDateTime() const { return fFinish; }
  const std::vector<int> &getImageList() const { return fImages; }
  const std::vector<std::string> &getFilenames() const { return fFiles; }
  // The image log key of the index-th file; -1 past the end.
  int getImageUID(size_t index) const { return index < fImages.size() ? fImages[index] : -1; }
  const std::string &getHost() const { return fHost; }
  int getPort() const { return fPort; }
  const std::string &getAPTitle() const { return fAETitle; }
  // The calling AE title; empty: the service's own.
  const std::string &getLocalAPTitle() const { return fLocalAETitle; }

private:
  int fPriority;
  double fStart, fFinish;
  std::vector<int> fImages;
  int64_t fKey;
  std::vector<std::string> fFiles;
  std::string fHost;
  int fPort = -1;
  std::string fAETitle, fLocalAETitle;
};

using TransferQueue = std::deque<std::unique_ptr<Transfer>>;

namespace receptor {

// The job logs' status texts by index.
struct LogStatus {
  enum Index { Waiting, Sent, Aborted, Sending, Received, Pending, Imported, Saved };
  static constexpr const char *Names[8] = {"Waiting",  "Sent",    "Aborted",  "Sending",
                                           "Received", "Pending", "Imported", "Saved"};
};

} // namespace receptor

class ServiceJobLog {
public:
  virtual ~ServiceJobLog() = default;
  // Every "Sending" row back to "Waiting"; those of the push logs only with
  // pushRows (no push thread runs that may own one).
  virtual void resetSending(bool pushRows) = 0;
  // Appends the waiting send jobs, highest priority first, then oldest
  // attempt, then first registered.
  virtual void GetPriorityList(TransferQueue &queue) = 0;
  virtual bool GetNextPush(int &designLogId, int &sessionLogId) = 0;
  // status: a receptor::LogStatus index
  virtual void UpdateImageStatus(int imageLogId, int status, const std::string &info) = 0;
  struct ImageBooking {
    int imageLogId;
    int status;
    std::string info;
  };
  // The bookings in their order, as UpdateImageStatus makes them one by one;
  // a log over a database commits them together.
  virtual void UpdateImageStatuses(const std::vector<ImageBooking> &bookings) {
    for (const ImageBooking &b : bookings)
      UpdateImageStatus(b.imageLogId, b.status, b.info);
  }
  // A failed attempt of the image's job: its unsent rows wait again.
  virtual void UpdateStartDate(unsigned imageLogId, const std::string &info) = 0;
  // The study-log id to pass with the association's next image.
  virtual int AddReceivedToLog(const std::string &sopInstanceUID, const std::string &callingAETitle,
                               int studyLogId) = 0;
  // The objects of one association in arrival order, each given the study
  // row that the one before it left.
  virtual int AddReceivedToLog(const std::vector<std::string> &sopInstanceUIDs,
                               const std::string &callingAETitle, int studyLogId) {
    for (const std::string &uid : sopInstanceUIDs)
      studyLogId = AddReceivedToLog(uid, callingAETitle, studyLogId);
    return studyLogId;
  }
  virtual void ReceiveFinished() = 0;
  virtual void CleanImageFrameTable() = 0;
  // False when nothing was registered.
  virtual bool AddJobToLog(const std::vector<std::string> &images, int remoteEntity, int priority,
                           const std::string &user) = 0;
  // Negative on failure.
  virtual int AddDesign(const std::string &path, const std::string &type) = 0;
  virtual int AddSession(const std::string &path) = 0;
  virtual int AddSessionToLog(int sessionId, const std::string &remote) = 0;
  virtual void AddFilesToLog(int logId, const std::string &path) = 0;
  // The command nodes (numeric addresses) of the configured remote
  // entities: such peers may hand over jobs, designs and sessions.
  virtual std::vector<std::string> RemoteNodes() = 0;

  // The push jobs' details and outcome; a log without pushes has none.
  // The paths of the job's files (a design's one; a session's file first),
  // with its remote workstation's name, command node and port; null when
  // the job cannot be pushed.
  virtual std::unique_ptr<std::vector<std::string>> GetDesignTransfer(int, std::string &, std::string &,
                                                                      std::string &) {
    return nullptr;
  }
  virtual std::unique_ptr<std::vector<std::string>> GetSessionTransfer(int, std::string &, std::string &,
                                                                       std::string &) {
    return nullptr;
  }
  virtual void UpdateDesignStatus(int, int, const std::string &) {}
  virtual void UpdateSessionStatus(int, int, const std::string &) {}
};

class NullJobLog : public ServiceJobLog {
public:
  void resetSending(bool) override {}
  void GetPriorityList(TransferQueue &) override {}
  bool GetNextPush(int &, int &) override { return false; }
  void UpdateImageStatus(int, int, const std::string &) override {}
  void UpdateStartDate(unsigned, const std::string &) override {}
  int AddReceivedToLog(const std::string &, const std::string &, int) override { return 0; }
  void ReceiveFinished() override {}
  void CleanImageFrameTable() override {}
  bool AddJobToLog(const std::vector<std::string> &, int, int, const std::string &) override { return false; }
  int AddDesign(const std::string &, const std::string &) override { return -1; }
  int AddSession(const std::string &) override { return -1; }
  int AddSessionToLog(int, const std::string &) override { return -1; }
  void AddFilesToLog(int, const std::string &) override {}
  std::vector<std::string> RemoteNodes() override { return {}; }
};

// A running send or push thread as the service holds it. It ends on its own;
// Terminate only asks it to.
class ServiceWorker {
public:
  virtual ~ServiceWorker() = default;
  virtual void Terminate() = 0;
};

// Starts send and push threads. `ended` must be called once when the thread
// has finished (from any thread: the service runs it on its main loop).
class ServiceWorkerFactory {
public:
  virtual ~ServiceWorkerFactory() = default;
  // ended(resetWanted): the transfer asks the service to reset.
  virtual std::shared_ptr<ServiceWorker> StartSend(std::unique_ptr<Transfer> job,
                                                   std::function<void(bool resetWanted)> ended) = 0;
  // ended(sent): the job was pushed.
  virtual std::shared_ptr<ServiceWorker> StartPush(int designLogId, int sessionLogId,
                                                   std::function<void(bool sent)> ended) = 0;
};

// Sends nothing: each job ends at once as if it had been tried.
class NullWorkerFactory : public ServiceWorkerFactory {
public:
  std::shared_ptr<ServiceWorker> StartSend(std::unique_ptr<Transfer>,
                                           std::function<void(bool)> ended) override;
  std::shared_ptr<ServiceWorker> StartPush(int, int, std::function<void(bool)> ended) override;
};
