#pragma once
// TPushModule: pushes one design file or one session (its session file and
// further files) to the receiving service of a remote workstation over the
// command protocol (ADDDESIGN, ADDSESSION), in chunks of a hundredth of a
// file that the receiver acknowledges one by one. The outcome is written to
// the job's push log row: "Sent", "Aborted" when the receiver refused or a
// file is missing, else back to "Waiting" to be tried again.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class NClientSocket;
class ServiceJobLog;

namespace receptor {

class PushThread;

class TPushModule {
public:
  explicit TPushModule(ServiceJobLog &jobLog);
  ~TPushModule();
  TPushModule(const TPushModule &) = delete;
  TPushModule &operator=(const TPushModule &) = delete;

  // Fetch the job's files and remote workstation; false when there is no
  // such job to push.
  bool PrepareDesignPush(int designLogId);
  bool PrepareSessionPush(int sessionLogId);
  // The prepared design, then (when that went well) the prepared session.
  bool Push();
  bool PushDesign();
  bool PushSession();
  // Whether a byte has arrived within the exchange's wait of `seconds`
  // (ExchangeWaitMs), checking at least every 200 ms whether the thread is
  // asked to stop (false then).
  bool WaitToReceive(const std::shared_ptr<NClientSocket> &socket, int seconds);

  const std::string &getfLastError() const { return fLastError; }
  // For measurements: the chunks sent so far, and a call made when the
  // receiver's count line after a design's data has arrived.
  int getChunksSent() const { return fChunksSent; }
  void setCountLineSeen(std::function<void()> seen) { fCountLineSeen = std::move(seen); }
  void setPushThread(PushThread *thread) { fPushThread = thread; }
  PushThread *getPushThread() const { return fPushThread; }

  // The exchange's waits (20 s for data, 5 s for a line, 30 s and 60 s for a
  // session's answers) in milliseconds: seconds x 1000 / WaitDivisor. The
  // divisor is 1 unless VELM_RECEPTOR_EXCHANGE_WAIT_DIVISOR sets it (tests).
  static int WaitDivisor;
  static int ExchangeWaitMs(int seconds);

private:
  bool Terminated() const;
  bool Prepare(bool design, int logId);
  std::shared_ptr<NClientSocket> Connect();
  // A line as the exchanges read it: data waited for, then the line.
  std::string ReadLine(const std::shared_ptr<NClientSocket> &socket, int waitSeconds = 20);
  bool DesignExchange(const std::shared_ptr<NClientSocket> &socket, int fd, const std::string &path);
  bool SessionExchange(const std::shared_ptr<NClientSocket> &socket, const std::vector<int> &fds);
  // Sends the file's bytes in chunks, each acknowledged in full before the
  // next; false when terminated.
  bool SendChunks(const std::shared_ptr<NClientSocket> &socket, int fd, int64_t size);
  void SetDesign(int status);
  void SetSession(int status);

  ServiceJobLog &fJobLog;
  int fSessionLogId = -1;
  int fDesignLogId = -1;
  std::unique_ptr<std::vector<std::string>> fFiles;
  std::string fLastError;
  std::string fRemoteName;
  std::string fRemoteNode;
  std::string fRemotePort;
  PushThread *fPushThread = nullptr;
  int fChunksSent = 0;
  std::function<void()> fCountLineSeen;
};

} // namespace receptor
