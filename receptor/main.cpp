// receptor: the DICOM receiving service.
//   receptor --foreground   runs attached (systemd, tests)
//   receptor                detaches
//   receptor --stop         asks the service of the common folder (the holder
//                           of its lock) to stop, waits up to 30 s
//   receptor --install      registers the event source
// SIGTERM and SIGINT ask the service to stop, SIGHUP to reset (its
// configuration read again). Either form holds the common folder's lock
// and writes the pid file. Exit 0 after a stop, 2 when the configuration
// keeps it from starting or another service runs on the same common folder
// (also one that took it meanwhile), 1 otherwise (a full disk at the start,
// say); the reason of a start that fails is on stderr too. A first start
// writes the default toolkit configuration.
#include "platform/db/FirebirdRoot.h"
#include "platform/service/ServiceLock.h"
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
#include "utilities/filesFolders.h"

#include <atomic>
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

std::string ServiceFolder() { return ReceptorFilesFolders::getVelmFolder() + "Receptor"; }
std::string PidFile() { return ServiceFolder() + "/receptor.pid"; }
std::string LockFile() { return filesFolders::getReceptorLockFile(); }

std::string ProgramPath() {
  char buf[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

std::string ProgramFolder() {
  const std::string path = ProgramPath();
  return path.substr(0, path.find_last_of('/') + 1);
}

std::string ProgramName() {
  const std::string path = ProgramPath();
  return path.empty() ? std::string("receptor") : path.substr(path.find_last_of('/') + 1);
}

// A service holds an exclusive flock on the lock file for as long as it
// runs, detached or not: a second start on the same common folder tells
// before it touches anything of the first one's (its transfers, its job
// rows, its log, its pid file), and --stop and the workstation find the
// service by the lock's holder, which every account can read.
plat::TLockHolder Holder() { return plat::FlockHolder(LockFile(), ProgramName()); }

std::string InUse(pid_t pid) {
  return "receptor: the common folder " + ReceptorFilesFolders::getVelmFolder() +
         " is in use by the service" +
         (pid > 0 ? " running as process " + std::to_string(pid) : std::string(" running")) +
         "; this one does not start";
}

// What keeps a file from being written, told by what is in its place.
std::string WhyNot(const std::string &path, int error) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode))
      return "it is a folder";
    if (S_ISLNK(st.st_mode))
      return "it is a symbolic link";
    if (!S_ISREG(st.st_mode))
      return "it is no plain file";
  }
  return std::strerror(error);
}

// The pid file, opened without following a link and without waiting (a
// FIFO there would hold the caller), or -1 with errno set; a plain file only.
int OpenPidFile(int flags) {
  const int fd = ::open(PidFile().c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0664);
  struct stat st {};
  if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    ::close(fd);
    errno = EINVAL;
    return -1;
  }
  return fd;
}

bool HoldsThisProcess(int fd) {
  const std::string text = std::to_string(::getpid()) + "\n";
  char held[32];
  return ::pread(fd, held, sizeof held, 0) == ssize_t(text.size()) &&
         text.compare(0, text.size(), held, text.size()) == 0;
}

// Writes this process's id into the pid file (made again, with its folder,
// where a clean-up removed it) unless it holds it already; "" when it holds
// it now, else why not. Anything but a plain file there is a pid file it
// cannot write: what a link names is never written. The number is only a
// help to a reader: --stop and the workstation go by the lock.
std::string KeepPidFile() {
  int fd = OpenPidFile(O_RDWR | O_CREAT);
  if (fd < 0 && errno == ENOENT) {
    ReceptorFilesFolders::getLogFolder();
    fd = OpenPidFile(O_RDWR | O_CREAT);
  }
  if (fd < 0)
    return WhyNot(PidFile(), errno);
  const std::string text = std::to_string(::getpid()) + "\n";
  // Written over what is there, then cut: a reader never finds it emptied.
  bool held = HoldsThisProcess(fd);
  if (!held)
    held = ::pwrite(fd, text.data(), text.size(), 0) == ssize_t(text.size()) &&
           ::ftruncate(fd, off_t(text.size())) == 0;
  const int error = errno;
  // The workstation, under another account in the group, reads it.
  struct stat st {};
  if (::fstat(fd, &st) == 0 && (st.st_mode & (S_IRGRP | S_IWGRP)) != (S_IRGRP | S_IWGRP))
    ::fchmod(fd, (st.st_mode & 07777 & ~S_IWOTH) | S_IRGRP | S_IWGRP);
  ::close(fd);
  return held ? std::string() : WhyNot(PidFile(), error);
}

// Removes the pid file where it holds this process's id.
void RemovePidFile() {
  const int fd = OpenPidFile(O_RDONLY);
  if (fd < 0)
    return;
  if (HoldsThisProcess(fd))
    ::unlink(PidFile().c_str());
  ::close(fd);
}

// Why no file can be made in the folder ("" when one can): the first folder
// of its path that exists is asked where it is missing.
std::string Unwritable(std::string folder) {
  while (!folder.empty() && folder != "/") {
    if (::access(folder.c_str(), W_OK | X_OK) == 0)
      return {};
    if (errno != ENOENT)
      return std::strerror(errno);
    while (!folder.empty() && folder.back() == '/')
      folder.pop_back();
    folder = folder.substr(0, folder.find_last_of('/') + 1);
  }
  return std::strerror(ENOENT);
}

// The service's lock on the lock file of its common folder.
class ServiceLock {
public:
  enum Outcome { Taken, HeldByAnother, Failed };
  // Takes it: HeldByAnother when another process holds it, Failed (errno
  // set) when the file cannot be had.
  Outcome Take() {
    for (;;) {
      const int fd = ::open(LockFile().c_str(),
                            O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
      if (fd < 0)
        return Failed;
      struct stat held {};
      if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return Failed;
      }
      if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return error == EWOULDBLOCK ? HeldByAnother : Failed;
      }
      // A file removed meanwhile and made anew: the lock counts on the file
      // of that name only.
      if (Named(held)) {
        if (fFd >= 0)
          ::close(fFd);
        fFd = fd;
        fHeld = held;
        return Taken;
      }
      ::close(fd);
    }
  }
  // Whether the lock file is still the one locked: a clean-up may have
  // removed it, or put another in its place.
  bool Kept() const { return fFd >= 0 && Named(fHeld); }

private:
  static bool Named(const struct stat &held) {
    struct stat named {};
    return ::lstat(LockFile().c_str(), &named) == 0 && named.st_ino == held.st_ino &&
           named.st_dev == held.st_dev;
  }
  // Kept open to the end of the process, so that the lock goes only with
  // the process: a start or --stop that sees it free finds the service gone.
  int fFd = -1;
  struct stat fHeld {};
};

// Whether the process has exited and waits for its parent to take its exit
// code (its state, which every account may read, is Z).
bool Exited(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const size_t end = line.rfind(')');
  return end != std::string::npos && end + 2 < line.size() && line[end + 2] == 'Z';
}

int StopDetached() {
  const plat::TLockHolder holder = Holder();
  const std::string common = ReceptorFilesFolders::getVelmFolder();
  switch (holder.kind) {
  case plat::TLockHolder::Nobody:
    std::cerr << "receptor: the service is not running\n";
    return 1;
  case plat::TLockHolder::Unknown:
    std::cerr << "receptor: the process of the service on " << common << " cannot be told ("
              << std::strerror(holder.error) << "); nothing is signalled\n";
    return 1;
  case plat::TLockHolder::Other:
    std::cerr << "receptor: the lock file " << LockFile() << " is held by process " << holder.pid << " ("
              << holder.program << "), which is no " << ProgramName() << "; nothing is signalled\n";
    return 1;
  case plat::TLockHolder::Daemon:
    break;
  }
  if (::kill(holder.pid, SIGTERM) != 0) {
    std::cerr << "receptor: the service (process " << holder.pid
              << ") cannot be signalled: " << std::strerror(errno) << "\n";
    return 1;
  }
  // Ended once gone, or once only its exit code waits for its parent (which
  // is given a moment to take it).
  for (int i = 0, reaping = 0; i < 300; ++i) {
    if (::kill(holder.pid, 0) != 0 && errno == ESRCH)
      return 0;
    if (Exited(holder.pid) && ++reaping > 20)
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
  // Signals are taken by one thread; every other thread blocks them. A
  // hang-up (a closed terminal, an administrator's "read your configuration
  // again") is a reset, never the end.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  // Before anything of the common folder is read or written: a service
  // running on it keeps it.
  ServiceLock lock;
  switch (lock.Take()) {
  case ServiceLock::HeldByAnother:
    std::cerr << InUse(Holder().pid) << std::endl;
    return 2;
  case ServiceLock::Failed:
    std::cerr << "receptor: cannot take the lock file " << LockFile() << ": " << WhyNot(LockFile(), errno)
              << std::endl;
    return 1;
  case ServiceLock::Taken:
    break;
  }
  // The database is opened from the service's threads, maybe long after the
  // start (a full disk): its engine's environment is set while there are
  // none yet.
  studydb::DicomDatabase::PointEngine();
  const std::string logFolder = ReceptorFilesFolders::getLogFolder(); // makes Receptor/
  std::string pidFault = KeepPidFile();
  const std::string logFault = Unwritable(logFolder);
  // Without a log nothing else would say so.
  if (!logFault.empty() || !pidFault.empty())
    std::cerr << "receptor: the service keeps "
              << (logFault.empty() ? std::string() : "no log in " + logFolder + " (" + logFault + ")")
              << (logFault.empty() || pidFault.empty() ? "" : " and ")
              << (pidFault.empty() ? std::string() : "no pid file " + PidFile() + " (" + pidFault + ")")
              << "; receptor --stop and the workstation find it by its lock" << std::endl;
  LogUnit::fServiceName = "Receptor";
  ReceptorServiceAttrib::GetInstance();
  LogUnit::GetInstance();
  // Said once per reason, at the start and whenever it changes.
  const auto notePidFault = [](const std::string &fault) {
    if (fault.empty())
      return;
    const std::string text = "The pid file " + PidFile() + " cannot be written (" + fault +
                             "); receptor --stop and the workstation find the service by its lock.";
    LogUnit::GetInstance()->logToFile(text, 1);
  };
  notePidFault(pidFault);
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
    RemovePidFile();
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
  // Another service took the common folder while this one ran (its lock
  // file was removed, and another start made it first): this one stops.
  std::atomic<bool> lostTheFolder{false};
  {
    TVelm_Receptor service(jobLog, workers);
    // Between stop requests it keeps its lock and the pid file, every 2 s.
    // Nothing here may end the process: what cannot be kept is said.
    std::thread taker([&] {
      const timespec pace{2, 0};
      for (;;) {
        const int sig = sigtimedwait(&signals, nullptr, &pace);
        if (sig == SIGHUP) {
          TVelm_Receptor::SetReset(true);
          LogUnit::GetInstance()->logToFile(
              "A hang-up signal (SIGHUP) asks for a reset: the configuration is read again.", 2);
          continue;
        }
        if (sig > 0)
          break;
        if (sig < 0 && errno != EAGAIN)
          continue;
        try {
          if (!lock.Kept() && lock.Take() == ServiceLock::HeldByAnother) {
            const pid_t holder = Holder().pid;
            const std::string text = "the lock file " + LockFile() + " is now held by " +
                                     (holder > 0 ? "process " + std::to_string(holder) : "another process") +
                                     " (it was replaced): another service runs on the common folder " +
                                     ReceptorFilesFolders::getVelmFolder() + ", and this one stops";
            std::cerr << "receptor: " << text << std::endl;
            LogUnit::GetInstance()->logToFile("The " + text + ".", 0);
            lostTheFolder = true;
            break;
          }
          const std::string fault = KeepPidFile();
          if (fault != pidFault)
            notePidFault(fault);
          pidFault = fault;
        } catch (...) {
        }
      }
      service.Terminate();
    });
    // An error that escapes the service ends it, with the signal thread
    // joined first.
    std::exception_ptr failure;
    try {
      service.ServiceStart();
      service.ServiceExecute();
      code = lostTheFolder ? 2 : service.ExitCode();
      // Also seen by whoever started the program, not only in the log
      // (which a full disk may keep from it).
      if (code != 0 && !lostTheFolder)
        std::cerr << "receptor: " << service.ConfigFailureReason() << std::endl;
    } catch (...) {
      failure = std::current_exception();
    }
    // Wakes the signal thread if no signal came.
    ::kill(::getpid(), SIGTERM);
    taker.join();
    if (failure)
      std::rethrow_exception(failure);
  }
  ReceptorDBInsertModule::ReleaseInstance();
  if (!lostTheFolder)
    RemovePidFile();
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
    if (const plat::TLockHolder holder = Holder(); arg.empty() && (holder.kind == plat::TLockHolder::Daemon ||
                                                                   holder.kind == plat::TLockHolder::Other)) {
      std::cerr << InUse(holder.pid) << "\n";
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
