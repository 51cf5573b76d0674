#pragma once
// TSocketHandler: the multi-line exchanges of the command port: send jobs
// (NEWJOB), design files (ADDDESIGN) and sessions (ADDSESSION). Announced
// files are bounded (MaxFileSize), stream to disk as they arrive, and keep
// only the last component of the name the peer sent. A job's lines are
// bounded too. Exchanges of several connections run side by side; their
// registrations in the job log run one at a time.
//
// A design, and every file of a session, is received into a temporary file
// of its folder (".receiving-" and a random part) and takes its name only
// once the whole design or session has arrived. A session's files are kept
// in the Sessions folder; a name already there is accepted only for the same
// bytes. An exchange that fails removes its temporaries and the names it
// gave, and only those. A session announces at most MaxSessionFiles files,
// each name on a line of at most MaxSessionNameLine bytes whose last
// component takes at most MaxFileNamePart.

#include <cstdint>
#include <memory>
#include <string>

class NClientSocket;
class ServiceJobLog;

class TSocketHandler {
public:
  static constexpr int64_t MaxFileSize = 64 * 1024 * 1024;
  // NEWJOB: a line holds a number or a UID; the user's name (64 characters
  // of the log's user column) may take up to four bytes a character; the
  // announced count is at most MaxJobImages.
  static constexpr size_t MaxJobLine = 64;
  static constexpr size_t MaxJobUserLine = 256;
  static constexpr int64_t MaxJobImages = 1000000;
  static constexpr int64_t MaxSessionFiles = 10000;
  static constexpr size_t MaxSessionNameLine = 4096;
  static constexpr size_t MaxFileNamePart = 255;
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
  // A session file's stored path as a path to read: a bare name (as the
  // session row keeps it) lies in the Sessions folder.
  static std::string SessionFilePath(const std::string &stored);
  // Whether the path leads (through any links) to a file inside the
  // Sessions folder.
  static bool InSessionFolder(const std::string &path);
  // Removes what interrupted exchanges left: the temporaries of the design
  // and Sessions folders. Files under their own names stay. For the
  // service's start, before any exchange runs.
  static void RemoveTemporaries();
  // The last component of a received file name ("..\\x.xml" gives "x.xml").
  static std::string FileNamePart(const std::string &name);
};
