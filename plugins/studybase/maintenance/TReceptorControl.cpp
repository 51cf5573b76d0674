/*
 * Reads whether the receiving service runs, starts or stops it through a separate admin program,
 * and sends it commands over a loopback TCP connection. Reading the state and starting or stopping
 * depend on the program folder fixed in the constructor; commands need just the port from the
 * settings. SendCommand frames the text, has it written on a fresh connection, then pauses.
 */
#include "plugins/studybase/maintenance/TReceptorControl.h"

#include "platform/rtl/Exception.h"
#include "platform/service/ServiceControl.h"
#include "tagkit/ReceptorAttrib.h"
#include "utilities/filesFolders.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace studybase {

TReceptorControl::TReceptorControl(std::string programFolder)
    : fProgramFolder(programFolder.empty() ? DefaultProgramFolder() : std::move(programFolder)) {
  // RunSysaide joins folder and program name directly, so the '/' must be there.
  if (!fProgramFolder.empty() && fProgramFolder.back() != '/')
    fProgramFolder += '/';
}

std::string TReceptorControl::DefaultProgramFolder() {
  char buf[PATH_MAX];
  // readlink writes no closing zero, so the text is built from the returned length;
  // /opt/app/viewer gives /opt/app/.
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0)
    return "./";
  std::string path(buf, size_t(n));
  return path.substr(0, path.find_last_of('/') + 1);
}

std::string TReceptorControl::LockFile() { return filesFolders::getReceptorLockFile(); }

TReceptorState TReceptorControl::ReadState() const {
  const plat::TServiceQuery q =
      plat::QueryInstalledStatus(ServiceName, LockFile(), fProgramFolder, ServiceProgram);
  TReceptorState s;
  if (q.stage == plat::TServiceQuery::Answered) {
    s.kind = q.state == plat::TServiceState::Stopped ? TReceptorState::Stopped : TReceptorState::Running;
    return s;
  }
  s.kind = TReceptorState::Unreachable;
  s.message =
      plat::ServiceQueryFailureText(q, ServiceName) +
      "\nUnable to control Receptor running state from Velmorane, but Receptor will still function as usual.";
  return s;
}

int TReceptorControl::RunSysaide(bool start) const {
  // A result of 0 says that the admin program was started, not that the service has changed state;
  // ReadState tells that.
  return plat::SpawnDetached(fProgramFolder + AdminProgram, {"/Receptor", start ? "Start" : "Stop"});
}

std::string TReceptorControl::SystemMessage(int error) { return std::strerror(error); }

void detail::WriteToReceptor(const std::string &bytes, int connectTimeoutMs) {
  const int port = ReceptorAttrib::GetInstance()->quillPort;
  const std::string where = " (127.0.0.1:" + std::to_string(port) + ")";
  // Non-blocking, so that connect does not wait and poll can keep the time-out.
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (s < 0)
    throw plat::Exception("Socket Error # " + std::to_string(errno) + "\n" + std::strerror(errno) + where);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(uint16_t(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int error = 0;
  if (::connect(s, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
    error = errno;
    if (error == EINPROGRESS) {
      pollfd p{s, POLLOUT, 0};
      const int ready = ::poll(&p, 1, connectTimeoutMs);
      if (ready == 0) {
        ::close(s);
        throw plat::Exception(
            "Connection to Receptor timed out... check that Receptor is running and try again");
      }
      // Being ready does not mean connected: a refused connection ends the poll too, and SO_ERROR
      // then gives its error, or 0 on success.
      socklen_t len = sizeof error;
      if (ready < 0)
        error = errno;
      else if (::getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &len) != 0)
        error = errno;
    }
  }
  if (error != 0) {
    ::close(s);
    throw plat::Exception("Socket Error # " + std::to_string(error) + "\n" + std::strerror(error) + where);
  }
  const int one = 1;
  ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  size_t done = 0;
  while (done < bytes.size()) {
    // send may take just part of the bytes, so done moves on by what it took. MSG_NOSIGNAL turns a
    // closed connection into an error instead of a SIGPIPE, which by default ends the process.
    const ssize_t n = ::send(s, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n > 0) {
      done += size_t(n);
      continue;
    }
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A full send buffer is waited out with the same time-out, counted anew for each wait.
      pollfd p{s, POLLOUT, 0};
      if (::poll(&p, 1, connectTimeoutMs) > 0)
        continue;
    }
    const int e = errno;
    ::close(s);
    throw plat::Exception("Socket Error # " + std::to_string(e) + "\n" + std::strerror(e) + where);
  }
  // The service's answer is not read.
  ::close(s);
}

void TReceptorControl::SendCommand(const std::string &command, int connectTimeoutMs) {
  detail::WriteToReceptor(CommandBytes(command), connectTimeoutMs);
  // Reached only when the write succeeded, as a failure throws past it; the calling thread sleeps
  // here.
  if (CommandWaitMs > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(CommandWaitMs));
}

} // namespace studybase
