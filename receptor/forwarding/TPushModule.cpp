/*
 * Pushes prepared files to a remote workstation over a line-based text protocol. Prepare loads the
 * file list and the address that Connect and the exchanges read, so it has to come before Push.
 * PushDesign and PushSession each open a connection of their own, check the files and hand open
 * descriptors to an exchange, which reads answers through ReadLine and sends contents through
 * SendChunks. A failure text goes into fLastError before SetDesign or SetSession writes it to the
 * job's row, while "Sent" is booked by Push alone. Waits are cut into slices so that a stop
 * request is noticed.
 */
#include "receptor/forwarding/TPushModule.h"

#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "receptor/commands/NClientSocket.h"
#include "receptor/commands/TSocketHandler.h"
#include "receptor/forwarding/PushThread.h"
#include "receptor/log/LogUnit.h"
#include "receptor/service/ServiceJobLog.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace receptor {

namespace {

// Unset, empty, non-numeric, zero and negative values all give 1, so the divisor taken from here
// is never zero.
int DivisorFromEnvironment() {
  const char *v = std::getenv("VELM_RECEPTOR_EXCHANGE_WAIT_DIVISOR");
  const int n = v && *v ? std::atoi(v) : 0;
  return n > 0 ? n : 1;
}

void Log(const std::string &text, int level) { LogUnit::GetInstance()->logToFile(text, level); }

bool FileExists(const std::string &path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string FileName(const std::string &path) {
  const size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Asked of the open descriptor rather than the path, so the size belongs to the file whose bytes
// are read even if the path is replaced meanwhile.
int64_t FileSize(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0)
    throw plat::EInOutError(std::string("Cannot read file. ") + std::strerror(errno));
  return int64_t(st.st_size);
}

// Sends the bytes as they are. A send error is not looked at: a peer that is
// not there gives no answer, and the empty answer says so.
void Send(const std::shared_ptr<NClientSocket> &socket, const void *bytes, size_t n) {
  (void)socket->SendBuf(bytes, n);
}

void Send(const std::shared_ptr<NClientSocket> &socket, const std::string &text) {
  Send(socket, text.data(), text.size());
}

// An acknowledged count; a line that is no number is raised.
int64_t Count(const std::string &line) { return plat::StrToInt64(line); }

const char *kNoConnection = "Failed to connect to remote workstation.\n";
const char *kTerminated = "Transfer terminated.";

// The files of a session, closed on every path.
struct OpenFiles {
  // Owns the descriptors pushed into it: an early return halfway through opening closes those
  // already opened.
  std::vector<int> fds;
  ~OpenFiles() {
    for (int fd : fds)
      ::close(fd);
  }
};

} // namespace

int TPushModule::WaitDivisor = DivisorFromEnvironment();

// Integer division: with a divisor of 10, 5 seconds become 500 ms; with one above 5000 they become
// 0.
int TPushModule::ExchangeWaitMs(int seconds) { return seconds * 1000 / WaitDivisor; }

TPushModule::TPushModule(ServiceJobLog &jobLog) : fJobLog(jobLog) {}

TPushModule::~TPushModule() = default;

bool TPushModule::Terminated() const { return fPushThread && fPushThread->GetTerminate(); }

bool TPushModule::WaitToReceive(const std::shared_ptr<NClientSocket> &socket, int seconds) {
  using namespace std::chrono;
  // The first look waits for nothing and comes before the stop check, so data already there counts
  // even after a stop request.
  if (socket->WaitForData(0))
    return true;
  const auto deadline = steady_clock::now() + milliseconds(ExchangeWaitMs(seconds));
  for (auto now = steady_clock::now(); now < deadline; now = steady_clock::now()) {
    if (Terminated())
      return false;
    // The time left is cut to whole milliseconds, so one is added: with 0.4 ms left the slice is 1
    // instead of 0. With 250 ms left the slices are 200 and then about 51.
    const int slice = int(std::min<int64_t>(200, duration_cast<milliseconds>(deadline - now).count() + 1));
    if (socket->WaitForData(slice))
      return true;
    // Back before its slice without data: the peer has closed.
    if (steady_clock::now() - now < milliseconds(slice))
      return false;
  }
  return false;
}

// The result of the wait is not used, since the line read has its own limit. With the default wait
// a silent peer costs up to 20 and then 5 seconds, and the exchanges take the empty line as no
// answer.
std::string TPushModule::ReadLine(const std::shared_ptr<NClientSocket> &socket, int waitSeconds) {
  WaitToReceive(socket, waitSeconds);
  // Asked to stop, only a line already there is taken.
  return socket->ReadLine(Terminated() ? 0 : ExchangeWaitMs(5));
}

bool TPushModule::Prepare(bool design, int logId) {
  if (logId < 0)
    return false;
  int &id = design ? fDesignLogId : fSessionLogId;
  id = logId;
  fFiles = design ? fJobLog.GetDesignTransfer(logId, fRemoteName, fRemoteNode, fRemotePort)
                  : fJobLog.GetSessionTransfer(logId, fRemoteName, fRemoteNode, fRemotePort);
  Log(std::string(design ? "Design" : "Session") + " push to " + fRemoteName + " initiated.", 2);
  if (!fFiles)
    id = -1;
  return fFiles != nullptr;
}

bool TPushModule::PrepareDesignPush(int designLogId) { return Prepare(true, designLogId); }
bool TPushModule::PrepareSessionPush(int sessionLogId) { return Prepare(false, sessionLogId); }

// Succeeds with nothing prepared. A failed design keeps the session from being sent, and the
// session's row is then not touched.
bool TPushModule::Push() {
  bool result = true;
  if (fDesignLogId >= 0) {
    result = PushDesign();
    if (result)
      fJobLog.UpdateDesignStatus(fDesignLogId, LogStatus::Sent, "Sent ok");
  }
  if (result && fSessionLogId >= 0) {
    result = PushSession();
    if (result)
      fJobLog.UpdateSessionStatus(fSessionLogId, LogStatus::Sent, "Sent ok");
  }
  return result;
}

// Writes the current fLastError as the row's text, so callers set that first.
void TPushModule::SetDesign(int status) { fJobLog.UpdateDesignStatus(fDesignLogId, status, fLastError); }
void TPushModule::SetSession(int status) { fJobLog.UpdateSessionStatus(fSessionLogId, status, fLastError); }

std::shared_ptr<NClientSocket> TPushModule::Connect() {
  const int32_t port = plat::StrToInt(fRemotePort);
  // Checked before the cast, which would turn 65536 into 0. The socket returned may still be
  // unconnected; callers ask Active().
  if (port < 0 || port > 65535)
    throw plat::EConvertError("'" + fRemotePort + "' is not a valid port number");
  return std::make_shared<NClientSocket>(NClientSocket::CreateSocket(fRemoteNode, uint16_t(port)));
}

bool TPushModule::SendChunks(const std::shared_ptr<NClientSocket> &socket, int fd, int64_t size) {
  // A file of 1050 bytes goes in 105 chunks of 10, one of 50 bytes in 50 chunks of 1. The lower
  // limit of 1 matters because a read of 0 bytes would look like the end of the file.
  const int64_t chunk = std::max<int64_t>(1, size / 100);
  std::vector<char> buffer(size_t(chunk + 1));
  int64_t sent = 0, acknowledged = 0;
  while (acknowledged < size && sent < size) {
    const ssize_t n = ::read(fd, buffer.data(), size_t(chunk));
    if (n < 0)
      throw plat::EInOutError(std::string("Cannot read file. ") + std::strerror(errno));
    if (n == 0)
      break; // the file became shorter: the receiver tells the count it got
    Send(socket, buffer.data(), size_t(n));
    ++fChunksSent;
    sent += n;
    // Counts are running totals, not sizes of single chunks. After two chunks of 10, sent is 20;
    // an answer of 14 makes the inner loop read on until 20 is reported. A peer that falls silent
    // ends the loop through the exception for a line that is no number.
    acknowledged = Count(ReadLine(socket));
    while (acknowledged < sent)
      acknowledged = Count(ReadLine(socket));
    if (Terminated())
      return false;
  }
  return true;
}

bool TPushModule::PushDesign() {
  int fd = -1;
  try {
    const std::shared_ptr<NClientSocket> socket = Connect();
    // Connecting comes before the file check, so with the workstation unreachable the job goes
    // back to Waiting even when its file is missing.
    if (!socket->Active()) {
      fLastError = kNoConnection;
      SetDesign(LogStatus::Waiting);
      return false;
    }
    const std::string path = fFiles && !fFiles->empty() ? fFiles->front() : std::string();
    if (!FileExists(path)) {
      fLastError = "File not found. ( " + path + ")";
      SetDesign(LogStatus::Aborted);
      return false;
    }
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
      throw plat::EInOutError("Cannot open file \"" + path + "\". " + std::strerror(errno));
    const bool ok = DesignExchange(socket, fd, path);
    ::close(fd);
    // Marks the descriptor as closed, so an exception from the log call below cannot close the
    // same number again, which another thread may have been given by then.
    fd = -1;
    if (!ok)
      return false;
    Log("Design pushed to " + fRemoteName, 2);
    return true;
  } catch (const std::exception &e) {
    if (fd >= 0)
      ::close(fd);
    fLastError = std::string("Failed communicating with remote workstation.\n") + e.what();
    Log(fLastError, 0);
    SetDesign(LogStatus::Waiting);
    return false;
  }
}

bool TPushModule::DesignExchange(const std::shared_ptr<NClientSocket> &socket, int fd,
                                 const std::string &path) {
  if (Terminated())
    return false;
  const int64_t size = FileSize(fd);
  Send(socket, "ADDDESIGN\r\n" + FileName(path) + "\r\n" + std::to_string(size) + "\r\nEOT\r\n");
  if (Terminated())
    return false;
  const std::string reply = ReadLine(socket);
  // A refusal takes three lines, with the reason in the third. The second one decides: if it is
  // empty, the peer counts as unreachable and the job waits; otherwise the job is aborted.
  if (reply != "OK") {
    const std::string second = ReadLine(socket);
    if (Terminated())
      return false;
    const std::string third = ReadLine(socket);
    if (second.empty()) {
      fLastError = kNoConnection;
      Log("DesignPush: " + fLastError, 0);
      SetDesign(LogStatus::Waiting);
    } else {
      fLastError = "Remote failure when pushing design file to workstation.\nError:\t" + third;
      Log(fLastError, 0);
      SetDesign(LogStatus::Aborted);
    }
    return false;
  }
  if (Terminated())
    return false;
  // The receiver counts in rounds of what has arrived, which may split a
  // chunk: every count is read before the next chunk goes, as a session does.
  if (!SendChunks(socket, fd, size)) {
    fLastError = kTerminated;
    SetDesign(LogStatus::Waiting);
    return false;
  }
  Send(socket, "EOT\r\n");
  // Kept only for the message about a missing EOT; the status line decides the outcome.
  const std::string count = ReadLine(socket);
  if (fCountLineSeen)
    fCountLineSeen();
  const std::string status = ReadLine(socket);
  if (status == "FAIL") {
    fLastError = "Remote failure when pushing design file to workstation.\nError:\t" + ReadLine(socket);
    Log(fLastError, 0);
    SetDesign(LogStatus::Aborted);
    return false;
  }
  // Any other answer, an empty one included, sends the design back to Waiting; at this point only
  // FAIL aborts it.
  if (status != "OK") {
    fLastError = "Unknown failure when pushing design file to workstation.\n(Return status not OK)";
    Log(fLastError, 0);
    SetDesign(LogStatus::Waiting);
    return false;
  }
  if (Terminated()) {
    fLastError = kTerminated;
    SetDesign(LogStatus::Waiting);
    return false;
  }
  // Not a failure: the text stays in fLastError and Push still books "Sent ok".
  if (ReadLine(socket) != "EOT")
    fLastError = "Status ok, but no EOT in response.\nBytes received:\t" + count;
  return true;
}

bool TPushModule::PushSession() {
  try {
    const std::shared_ptr<NClientSocket> socket = Connect();
    if (!socket->Active()) {
      fLastError = std::string(kNoConnection) + "\nWorkstation:\t" + fRemoteName + "\nNode:\t\t" +
                   fRemoteNode + "\nPort:\t\t" + fRemotePort;
      SetSession(LogStatus::Waiting);
      return false;
    }
    const std::vector<std::string> none;
    const std::vector<std::string> &paths = fFiles ? *fFiles : none;
    // Every file is checked before the first command goes out, so a missing file does not leave
    // the peer with part of a session.
    for (const std::string &path : paths)
      if (!FileExists(path)) {
        fLastError = "File not found. (" + path + ")";
        SetSession(LogStatus::Aborted);
        return false;
      }
    // A session's files are the received ones: nothing else goes out under its name.
    for (const std::string &path : paths)
      if (!TSocketHandler::InSessionFolder(path)) {
        fLastError = "File outside the Sessions folder. (" + path + ")";
        Log(fLastError, 0);
        SetSession(LogStatus::Aborted);
        return false;
      }
    // The descriptors must keep the order of fFiles, since SessionExchange pairs names and
    // descriptors by index.
    OpenFiles files;
    for (const std::string &path : paths) {
      const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) {
        fLastError = "Could not read file. (" + path + ")";
        SetSession(LogStatus::Aborted);
        return false;
      }
      files.fds.push_back(fd);
    }
    if (!SessionExchange(socket, files.fds))
      return false;
    Log("Session pushed to " + fRemoteName, 2);
    return true;
  } catch (const std::exception &e) {
    fLastError = std::string("Failed communicating with remote workstation.\n") + e.what();
    SetSession(LogStatus::Waiting);
    Log(fLastError, 1);
    return false;
  }
}

// The session runs in two rounds, first announcing every file and then sending the contents. The
// peer says OK before each step, so two files take four: OK, name and size 1, OK, name and size 2,
// OK, bytes 1, OK, bytes 2. Then come RECEIVED, OK and EOT.
bool TPushModule::SessionExchange(const std::shared_ptr<NClientSocket> &socket, const std::vector<int> &fds) {
  if (Terminated())
    return false;
  Send(socket, "ADDSESSION\r\n" + std::to_string(fds.size()) + "\r\nEOT\r\n");
  if (Terminated())
    return false;
  // An answer that is not "OK": none at all may pass, a refusal does not.
  const auto refused = [&](const std::string &reply, const std::string &what) {
    const std::string error = ReadLine(socket);
    if (reply.empty()) {
      fLastError = kNoConnection;
      SetSession(LogStatus::Waiting);
    } else {
      fLastError = what + error;
      SetSession(LogStatus::Aborted);
    }
    return false;
  };
  const auto terminated = [&] {
    fLastError = kTerminated;
    SetSession(LogStatus::Waiting);
    return false;
  };
  for (size_t i = 0; i < fds.size(); ++i) {
    const std::string reply = ReadLine(socket);
    if (reply != "OK")
      return refused(reply, "Remote failure when pushing session file info to workstation.\nError:\t");
    if (Terminated())
      return terminated();
    Send(socket, FileName((*fFiles)[i]) + "\r\n" + std::to_string(FileSize(fds[i])) + "\r\nEOT\r\n");
  }
  for (size_t i = 0; i < fds.size(); ++i) {
    const std::string reply = ReadLine(socket);
    if (reply != "OK")
      return refused(reply,
                     "Remote failure when pushing session files to workstation.\nError:\t" + reply + ",");
    if (Terminated())
      return terminated();
    if (!SendChunks(socket, fds[i], FileSize(fds[i])))
      return terminated();
    Send(socket, "EOT\r\n");
  }
  const auto failed = [&](int level) {
    fLastError = "Remote failure when pushing session to workstation.\nError:\t" + ReadLine(socket);
    Log(fLastError, level);
    SetSession(LogStatus::Aborted);
    return false;
  };
  const std::string received = ReadLine(socket, 30);
  if (received == "FAIL")
    return failed(0);
  // Unlike a design, a session whose answer is missing or unknown at this point is aborted, not
  // sent back to Waiting.
  if (received != "RECEIVED") {
    fLastError = "Unknown failure when pushing session to workstation.\n(Return status not RECEIVED)";
    Log(fLastError, 1);
    SetSession(LogStatus::Aborted);
    return false;
  }
  const std::string stored = ReadLine(socket, 60);
  if (Terminated()) {
    Log(kTerminated, 1);
    return terminated();
  }
  if (stored == "FAIL")
    return failed(0);
  if (stored != "OK") {
    fLastError = "Unknown failure when pushing session to workstation.\n(Return status not OK)";
    Log(fLastError, 0);
    SetSession(LogStatus::Aborted);
    return false;
  }
  if (ReadLine(socket) != "EOT")
    fLastError = "Status ok, but no EOT in response.\nBytes received:\t";
  return true;
}

} // namespace receptor
