// receptor: the DICOM receiving service.
//   receptor --foreground   runs attached (systemd, tests)
//   receptor                detaches and writes the pid file
//   receptor --stop         asks the service of the common folder to stop, waits up to 30 s
//   receptor --install      registers the event source
// SIGTERM and SIGINT ask the service to stop. Exit 0 after a stop, 2 when
// the configuration keeps it from starting or another service runs on the
// same common folder (the reason on stderr too), 1 otherwise. A first start
// writes the default toolkit configuration.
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

// A service holds a lock on its pid file for as long as it runs, detached
// or not, so that a second start on the same common folder can tell before
// it touches anything of the first one's (its transfers, its job rows, its
// log) and leaves the file (and with it the way to stop the first) alone.
bool PidFileLocked() {
  const int fd = ::open(PidFile().c_str(), O_RDONLY | O_CLOEXEC);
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

enum { PidFileHeld = -2 };

// Takes the pid file's lock and writes this process's id into it; the
// descriptor, PidFileHeld when another service holds it, -1 when the file
// cannot be had.
int TakePidFile() {
  int fd = -1;
  for (;;) {
    fd = ::open(PidFile().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0664);
    if (fd < 0)
      return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      ::close(fd);
      return error == EWOULDBLOCK ? PidFileHeld : -1;
    }
    // A service that ended meanwhile removed the file it held: the lock
    // counts on the file of that name only.
    struct stat held, named;
    if (::fstat(fd, &held) == 0 && ::stat(PidFile().c_str(), &named) == 0 && held.st_ino == named.st_ino &&
        held.st_dev == named.st_dev)
      break;
    ::close(fd);
  }
  // The number is for --stop; the lock is what keeps the folder. On a full
  // disk the file stays empty and the service starts all the same.
  const std::string text = std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd, 0) != 0 || ::write(fd, text.data(), text.size()) != ssize_t(text.size())) {
    // nothing more to do: --stop finds no number
  }
  ReceptorFilesFolders::FileAllowAll(PidFile());
  return fd;
}

int StopDetached() {
  pid_t pid = 0;
  std::ifstream(PidFile()) >> pid;
  // A number left by a service that was killed may name another process now.
  if (!PidFileLocked() || pid <= 0 || ::kill(pid, 0) != 0) {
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
  const int pidFile = TakePidFile();
  if (pidFile == PidFileHeld) {
    std::cerr << InUse() << std::endl;
    return 2;
  }
  if (pidFile < 0) {
    std::cerr << "receptor: cannot take " << PidFile() << ": " << std::strerror(errno) << std::endl;
    return 1;
  }
  LogUnit::fServiceName = "Receptor";
  ReceptorServiceAttrib::GetInstance();
  LogUnit::GetInstance();
  // What the database layer reports goes to the service's own logs.
  plat::FirebirdRoot::SetReportHandler([](const std::string &message) {
    LogUnit::GetInstance()->ReportSystemEvent(LogUnit::DatabaseError, 1, 1, &message, 1);
  });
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
    std::thread signals([&] {
      int sig = 0;
      sigwait(&stops, &sig);
      service.Terminate();
    });
    // An error that escapes the service ends it, with the signal thread
    // joined first.
    std::exception_ptr failure;
    try {
      service.ServiceStart();
      service.ServiceExecute();
      code = service.ExitCode();
      // Also seen by whoever started the program, not only in the log.
      if (code == 2)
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
  ::close(pidFile);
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
    if (arg.empty() && PidFileLocked()) {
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
