// receptor: the DICOM receiving service.
//   receptor --foreground   runs attached (systemd, tests)
//   receptor                detaches and writes the pid file
//   receptor --stop         asks the service of the common folder to stop, waits up to 30 s
//   receptor --install      registers the event source
// SIGTERM and SIGINT ask the service to stop. Exit 0 after a stop, 2 when
// the configuration keeps it from starting or another service runs on the
// same common folder, 1 otherwise (a full disk at the start, say); the
// reason of a start that fails is on stderr too. A first start writes the
// default toolkit configuration.
#include "platform/db/FirebirdRoot.h"
#include "receptor/TVelm_Receptor.h"
#include "receptor/forwarding/StorageHandler.h"
#include "receptor/forwarding/TSendToDBThread.h"
#include "receptor/insert/ReceptorDBInsertModule.h"
#include "receptor/joblog/TLogDBModule.h"
#include "receptor/log/LogUnit.h"
#include "receptor/service/ReceptorFilesFolders.h"
#include "receptor/service/ReceptorServiceAttrib.h"
#include "receptor/service/ServiceJobLog.h"
#include "studydb/DicomDatabase.h"
#include "tagkit/InitUnit.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <iterator>
#include <limits.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

std::string PidFile() { return ReceptorFilesFolders::getVelmFolder() + "Receptor/receptor.pid"; }

std::string ProgramFolder() {
  char buf[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0)
    return {};
  std::string path(buf, size_t(n));
  return path.substr(0, path.find_last_of('/') + 1);
}

std::string ServiceFolder() { return ReceptorFilesFolders::getVelmFolder() + "Receptor"; }

// A service holds a lock on the common folder's Receptor/ for as long as it
// runs, detached or not, so that a second start on the same common folder
// can tell before it touches anything of the first one's (its transfers, its
// job rows, its log) and leaves the pid file (and with it the way to stop the
// first) alone. The folder, not the pid file: a clean-up that removes the
// file does not take the lock with it.
bool ServiceFolderLocked() {
  const int fd = ::open(ServiceFolder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    return false;
  const bool locked = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return locked;
}

std::string InUse() {
  pid_t pid = 0;
  std::ifstream(PidFile()) >> pid;
  return "receptor: the common folder " + ReceptorFilesFolders::getVelmFolder() +
         " is in use by the service" +
         (pid > 0 ? " running as process " + std::to_string(pid) : std::string(" running")) +
         "; this one does not start";
}

// Writes this process's id into the pid file (made again when it is gone)
// unless it holds it already; whether it does now. The number is for --stop
// and the workstation; on a full disk it is written once there is room.
bool KeepPidFile() {
  const std::string text = std::to_string(::getpid()) + "\n";
  {
    std::ifstream in(PidFile());
    std::string held((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (held == text)
      return true;
  }
  const int fd = ::open(PidFile().c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0664);
  if (fd < 0)
    return false;
  // Written over what is there, then cut: a reader never finds it emptied.
  const bool written = ::pwrite(fd, text.data(), text.size(), 0) == ssize_t(text.size()) &&
                       ::ftruncate(fd, off_t(text.size())) == 0;
  ::close(fd);
  ReceptorFilesFolders::FileAllowAll(PidFile());
  return written;
}

enum { ServiceFolderHeld = -2 };

// Takes the lock of the service's folder and writes the pid file; the
// folder's descriptor, ServiceFolderHeld when another service holds it, -1
// when the folder cannot be had.
int TakeServiceFolder() {
  int fd = -1;
  for (;;) {
    fd = ::open(ServiceFolder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
      return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      ::close(fd);
      return error == EWOULDBLOCK ? ServiceFolderHeld : -1;
    }
    // A folder removed meanwhile and made anew: the lock counts on the
    // folder of that name only.
    struct stat held, named;
    if (::fstat(fd, &held) == 0 && ::stat(ServiceFolder().c_str(), &named) == 0 &&
        held.st_ino == named.st_ino && held.st_dev == named.st_dev)
      break;
    ::close(fd);
  }
  KeepPidFile();
  return fd;
}

int StopDetached() {
  pid_t pid = 0;
  std::ifstream(PidFile()) >> pid;
  // A number left by a service that was killed may name another process now.
  if (!ServiceFolderLocked() || pid <= 0 || ::kill(pid, 0) != 0) {
    std::cerr << "receptor: the service is not running\n";
    return 1;
  }
  if (::kill(pid, SIGTERM) != 0)
    return 1;
  for (int i = 0; i < 300; ++i) {
    if (::kill(pid, 0) != 0 && errno == ESRCH)
      return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::cerr << "receptor: the service did not stop within 30 s\n";
  return 1;
}

bool Detach() {
  const pid_t first = ::fork();
  if (first < 0)
    return false;
  if (first > 0)
    ::_exit(0);
  ::setsid();
  const pid_t second = ::fork();
  if (second < 0)
    return false;
  if (second > 0)
    ::_exit(0);
  if (::chdir("/") != 0)
    return false;
  const int null = ::open("/dev/null", O_RDWR);
  if (null >= 0) {
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    if (null > 2)
      ::close(null);
  }
  return true;
}

int Run() {
  // Stop requests are taken by one thread; every other thread blocks them.
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGTERM);
  sigaddset(&stops, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stops, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  // Before anything of the common folder is read or written: a service
  // running on it keeps it.
  ReceptorFilesFolders::getLogFolder(); // makes Receptor/
  const int serviceFolder = TakeServiceFolder();
  if (serviceFolder == ServiceFolderHeld) {
    std::cerr << InUse() << std::endl;
    return 2;
  }
  if (serviceFolder < 0) {
    std::cerr << "receptor: cannot take " << ServiceFolder() << ": " << std::strerror(errno) << std::endl;
    return 1;
  }
  LogUnit::fServiceName = "Receptor";
  ReceptorServiceAttrib::GetInstance();
  LogUnit::GetInstance();
  // What the database layer reports goes to the service's own logs.
  plat::FirebirdRoot::SetReportHandler([](const std::string &message) {
    LogUnit::GetInstance()->ReportSystemEvent(LogUnit::DatabaseError, 1, 1, &message, 1);
  });
  // An engine whose lock folder has no room for its tables would fault the
  // process at its first attach: the start ends (exit 1, started again by
  // the unit) before anything opens the database.
  const std::string noRoom = plat::FirebirdRoot::LockFolderShortOfRoom(studydb::DicomDatabase::LockFolder());
  if (!noRoom.empty()) {
    LogUnit::GetInstance()->ReportSystemEvent(LogUnit::DatabaseError, 1, 1, &noRoom, 0);
    std::cerr << "receptor: " << noRoom << std::endl;
    ::unlink(PidFile().c_str());
    ::close(serviceFolder);
    return 1;
  }
  receptor::TLogDBModule jobLog;
  // Each send thread has its own storage service user, made once the
  // service has registered its application with the toolkit.
  receptor::SendWorkerFactory workers(jobLog, [&jobLog] {
    auto handler = std::make_unique<receptor::StorageHandler>(InitUnit::GetInstance(nullptr),
                                                              LogUnit::GetInstance(), jobLog);
    handler->setResponseTimeout(ReceptorServiceAttrib::GetInstance()->StoreResponseTimeout);
    return handler;
  });
  ReceptorDBInsertModule::GetInstance();
  int code = 1;
  {
    TVelm_Receptor service(jobLog, workers);
    // Between stop requests it keeps the pid file.
    std::thread signals([&] {
      const timespec pace{2, 0};
      for (;;) {
        const int sig = sigtimedwait(&stops, nullptr, &pace);
        if (sig > 0)
          break;
        if (sig < 0 && errno == EAGAIN)
          KeepPidFile();
      }
      service.Terminate();
    });
    // An error that escapes the service ends it, with the signal thread
    // joined first.
    std::exception_ptr failure;
    try {
      service.ServiceStart();
      service.ServiceExecute();
      code = service.ExitCode();
      // Also seen by whoever started the program, not only in the log
      // (which a full disk may keep from it).
      if (code != 0)
        std::cerr << "receptor: " << service.ConfigFailureReason() << std::endl;
    } catch (...) {
      failure = std::current_exception();
    }
    // Wakes the signal thread if no signal came.
    ::kill(::getpid(), SIGTERM);
    signals.join();
    if (failure)
      std::rethrow_exception(failure);
  }
  ReceptorDBInsertModule::ReleaseInstance();
  ::unlink(PidFile().c_str());
  ::close(serviceFolder);
  return code;
}

} // namespace

int main(int argc, char **argv) {
  const std::string arg = argc > 1 ? argv[1] : "";
  try {
    if (arg == "--stop")
      return StopDetached();
    if (arg == "--install")
      return LogUnit::AddEventSource("Receptor", ProgramFolder() + "msgs.dll") ? 0 : 1;
    if (!arg.empty() && arg != "--foreground") {
      std::cerr << "usage: receptor [--foreground | --stop | --install]\n";
      return 1;
    }
    if (arg.empty() && ServiceFolderLocked()) {
      std::cerr << InUse() << "\n";
      return 2;
    }
    if (arg.empty() && !Detach())
      return 1;
    return Run();
  } catch (const std::exception &e) {
    std::cerr << "receptor: " << e.what() << "\n";
    return 1;
  } catch (...) {
    return 1;
  }
}
