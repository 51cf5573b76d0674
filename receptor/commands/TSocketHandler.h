#pragma once
// TSocketHandler: the multi-line exchanges of the command port: send jobs
// (NEWJOB), design files (ADDDESIGN) and sessions (ADDSESSION). Announced
// files are bounded (MaxFileSize), stream to disk as they arrive, and keep
// only the last component of the name the peer sent.

#include <cstdint>
#include <memory>
#include <string>

class NClientSocket;
class ServiceJobLog;

class TSocketHandler {
public:
  static constexpr int64_t MaxFileSize = 64 * 1024 * 1024;
  // The waits of the exchanges: for a line (the command line too), in
  // milliseconds, and for data before a line or a round of file bytes, in
  // seconds. Only a caller that has every byte of an exchange buffered
  // beforehand (the fuzzer) shortens them.
  static inline int LineTimeoutMs = 5000;
  static inline int DataWaitSeconds = 20;

  static bool OnConnectSeries(const std::shared_ptr<NClientSocket> &connection, ServiceJobLog &jobLog);
  static bool OnConnectDesign(const std::shared_ptr<NClientSocket> &connection, ServiceJobLog &jobLog);
  static bool OnConnectSession(const std::shared_ptr<NClientSocket> &connection, ServiceJobLog &jobLog);
  // Whether a byte is buffered: checks at once, then waits up to seconds x 5
  // slices of 200 ms for one, returning as it arrives (at once when the peer
  // has closed). The exchanges pass DataWaitSeconds.
  static bool WaitToReceive(const std::shared_ptr<NClientSocket> &connection, int seconds);

  // Where received sessions are kept (the product folder's Sessions/).
  static std::string SessionFolder();
  // The last component of a received file name ("..\\x.xml" gives "x.xml").
  static std::string FileNamePart(const std::string &name);
};
