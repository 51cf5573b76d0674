#include "platform/db/FirebirdRoot.h"

#include "platform/db/IBError.h"
#include "platform/db/detail/IBApi.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <link.h>
#include <mutex>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <syslog.h>
#include <unistd.h>
#include <vector>

#ifndef VELM_FB_INTL_LIBRARY
#define VELM_FB_INTL_LIBRARY "/usr/lib/x86_64-linux-gnu/firebird/3.0/intl/libfbintl.so"
#endif

namespace plat {

namespace {

std::mutex gMutex;
std::string gFolder;
std::string gLockFolder;
std::mutex gReportLock;
FirebirdRoot::ReportHandler gReport;

const char *kConf = "# The embedded engine of the product's DICOM database.\n"
                    "# Several processes share one database file.\n"
                    "ServerMode = SuperClassic\n"
                    "# A plain path stays embedded; host/port:path goes to a server.\n"
                    "Providers = Remote, Engine12\n";

[[noreturn]] void Fail(const std::string &what, const std::string &path) {
  throw EIBError("Database engine folder: " + what + " " + path + ": " + std::strerror(errno));
}

// The same, with the temporary that was to take the file's place removed:
// a full disk leaves nothing behind.
[[noreturn]] void FailRemoving(const std::string &tmp, const std::string &what, const std::string &path) {
  const int error = errno;
  ::unlink(tmp.c_str());
  errno = error;
  Fail(what, path);
}

void MakeDir(const std::string &path, mode_t mode) {
  if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST)
    Fail("cannot create", path);
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    Fail("not a folder:", path);
  // The umask must not take the group's rights away.
  if ((st.st_mode & 07777) != mode && st.st_uid == ::geteuid())
    ::chmod(path.c_str(), mode);
}

std::string ReadFile(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// Writes beside the target and renames, so a reader never sees half a file.
void WriteAtomically(const std::string &path, const std::string &bytes) {
  const std::string tmp = path + ".new" + std::to_string(::getpid());
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0664);
  if (fd < 0)
    Fail("cannot write", tmp);
  // Every byte written, or the file is not put in place: an empty
  // configuration would start the engine in another mode.
  const ssize_t n = ::write(fd, bytes.data(), bytes.size());
  // A short write tells no reason: the rest would not fit.
  int error = n < 0 ? errno : size_t(n) < bytes.size() ? ENOSPC : 0;
  if (::close(fd) != 0 && error == 0)
    error = errno;
  if (error != 0) {
    errno = error;
    FailRemoving(tmp, "cannot write", tmp);
  }
  ::chmod(tmp.c_str(), 0664);
  if (::rename(tmp.c_str(), path.c_str()) != 0)
    FailRemoving(tmp, "cannot replace", path);
}

// A real copy: the engine refuses a character-set library reached through a link.
void CopyIntl(const std::string &target) {
  const std::string source = FirebirdRoot::SystemIntlLibrary();
  struct stat src, dst;
  if (::stat(source.c_str(), &src) != 0)
    Fail("missing", source);
  if (::lstat(target.c_str(), &dst) == 0 && S_ISREG(dst.st_mode) && dst.st_size == src.st_size &&
      dst.st_mtime >= src.st_mtime)
    return;
  const std::string tmp = target + ".new" + std::to_string(::getpid());
  std::error_code ec;
  std::filesystem::copy_file(source, tmp, std::filesystem::copy_options::overwrite_existing, ec);
  if (ec) {
    errno = ec.value();
    FailRemoving(tmp, "cannot copy to", tmp);
  }
  ::chmod(tmp.c_str(), 0755);
  if (::rename(tmp.c_str(), target.c_str()) != 0)
    FailRemoving(tmp, "cannot replace", target);
}

std::string WithSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/')
    folder += '/';
  return folder;
}

void Prepare(const std::string &root, const std::string &lock) {
  std::error_code ec;
  std::filesystem::create_directories(root, ec);
  MakeDir(root, 02775);
  // Processes that start together prepare the folder one after the other.
  const std::string lockFile = root + ".prepare";
  const int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0664);
  if (fd < 0)
    Fail("cannot open", lockFile);
  ::flock(fd, LOCK_EX);
  try {
    MakeDir(root + "intl", 02775);
    std::filesystem::create_directories(lock, ec);
    MakeDir(lock.substr(0, lock.size() - 1), 02770);
    MakeDir(root + "tmp", 02770);
    if (ReadFile(root + "firebird.conf") != kConf)
      WriteAtomically(root + "firebird.conf", kConf);
    CopyIntl(root + "intl/libfbintl.so");
  } catch (...) {
    ::flock(fd, LOCK_UN);
    ::close(fd);
    throw;
  }
  ::flock(fd, LOCK_UN);
  ::close(fd);
}

// Without a handler: stderr for a program run from a terminal, the system log
// for the service, whose stderr goes nowhere.
void Report(const std::string &message) {
  FirebirdRoot::ReportHandler handler;
  {
    std::lock_guard<std::mutex> g(gReportLock);
    handler = gReport;
  }
  if (!handler) {
    std::fprintf(stderr, "%s\n", message.c_str());
    ::syslog(LOG_WARNING, "%s", message.c_str());
    return;
  }
  try {
    handler(message);
  } catch (...) {
    // The call it reports beside has succeeded: it goes on.
  }
}

} // namespace

void FirebirdRoot::SetReportHandler(ReportHandler handler) {
  std::lock_guard<std::mutex> g(gReportLock);
  gReport = std::move(handler);
}

detail::ServiceAttach &detail::HoldingServiceAttach() {
  static ServiceAttach attach = &isc_service_attach;
  return attach;
}

std::string FirebirdRoot::SystemIntlLibrary() { return VELM_FB_INTL_LIBRARY; }

namespace {

// Keeps what the client has loaded for the engine since the last look (the
// count of loads `seen`); says whether the engine itself was among it.
bool KeepLoadedSince(unsigned long long &seen) {
  struct Scan {
    std::vector<std::string> folders;
    std::vector<std::string> found;
    unsigned long long adds = 0;
  };
  Scan scan;
  // Nothing was loaded since the last look: nothing new to keep.
  dl_iterate_phdr(
      [](dl_phdr_info *info, size_t, void *data) {
        static_cast<Scan *>(data)->adds = info->dlpi_adds;
        return 1;
      },
      &scan);
  if (scan.adds == seen)
    return false;
  seen = scan.adds;
  const std::string intl = FirebirdRoot::SystemIntlLibrary();
  // .../firebird/3.0/intl/libfbintl.so: the engine's folder is two up.
  const std::string system = intl.substr(0, intl.rfind('/', intl.rfind('/') - 1) + 1);
  scan.folders = {system, FirebirdRoot::Folder()};
  // The walk holds the loader's list lock, which a dlopen or dlclose on
  // another thread takes after the loader's main lock: opening from inside
  // the walk would take them the other way round and can stop both threads.
  // The names are taken during the walk and opened once it is over.
  dl_iterate_phdr(
      [](dl_phdr_info *info, size_t, void *data) {
        auto *s = static_cast<Scan *>(data);
        const char *name = info->dlpi_name;
        for (const std::string &folder : s->folders)
          if (name && !folder.empty() && std::strncmp(name, folder.c_str(), folder.size()) == 0) {
            s->found.emplace_back(name);
            break;
          }
        return 0;
      },
      &scan);
  // The handle is kept: the library's count never falls to zero. One unloaded
  // since the walk is not loaded again.
  bool engine = false;
  for (const std::string &name : scan.found) {
    ::dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    engine = engine || name.find("/libEngine12.so") != std::string::npos;
  }
  return engine;
}

// The client shuts the engine down once nothing has been attached to it for
// a minute, before it would unload it; kept in memory, the engine could then
// never attach again in this process ("connection shutdown"). An attachment
// of the engine's service manager, which holds no database file, keeps it in
// use until the process ends; it detaches before the client's own shutdown
// at exit. Until that attachment is made, every call tries it again. Returns
// what to report: a refusal whose reason is new, or the attachment made after
// one; "" for nothing.
std::string HoldEngine() {
  static isc_svc_handle held = 0;
  static std::string refusal; // the reason last reported
  if (held)
    return {};
  const std::string user = "SYSDBA";
  std::string spb = {char(isc_spb_version), char(isc_spb_current_version), char(isc_spb_user_name),
                     char(user.size())};
  spb += user;
  ISC_STATUS_ARRAY status;
  const std::string what = "Database engine: the service manager that keeps the engine in use ";
  if (detail::HoldingServiceAttach()(status, 0, "service_mgr", &held, static_cast<unsigned short>(spb.size()),
                                     spb.data()) == 0 &&
      held) {
    std::atexit([] {
      ISC_STATUS_ARRAY ignored;
      isc_service_detach(ignored, &held);
    });
    return refusal.empty() ? std::string() : what + "is attached now";
  }
  held = 0;
  const std::string reason = detail::ErrorFrom(status).Message();
  // Every attach of the process tries again: the same reason is told once.
  if (reason == refusal)
    return {};
  refusal = reason;
  return what + "could not be attached; the next attach tries again: " + reason;
}

} // namespace

// At the process's end the client library's shutdown unloads the engine while
// one of the engine's threads may still run in it (the service thread of a
// backup that has just reported its end): that thread then faults in code no
// longer mapped, after the program did all it had to. The engine's libraries,
// from the system's engine folder and this root, stay loaded instead; the
// system takes them with the process.
void detail::KeepEngineLoaded() {
  static std::mutex lock;
  static unsigned long long seen = 0;
  static bool engine = false;
  std::string report;
  {
    std::lock_guard<std::mutex> g(lock);
    engine = KeepLoadedSince(seen) || engine;
    // Also when nothing new was loaded: the engine may not be held yet.
    if (engine)
      report = HoldEngine();
  }
  // Told outside the lock: a handler may attach a database itself.
  if (!report.empty())
    Report(report);
}

std::string FirebirdRoot::LockFolderShortOfRoom(const std::string &lockFolder) {
  std::string folder = lockFolder.empty() ? std::string(".") : lockFolder;
  struct statvfs fs;
  while (::statvfs(folder.c_str(), &fs) != 0) {
    while (folder.size() > 1 && folder.back() == '/')
      folder.pop_back();
    const size_t slash = folder.find_last_of('/');
    if (slash == std::string::npos || folder == "/")
      return {}; // nothing to measure: the folder's preparation tells why
    folder = slash == 0 ? "/" : folder.substr(0, slash);
  }
  const unsigned long long free = static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize;
  if (free >= LockFolderRoom)
    return {};
  return "The database engine's lock folder " + WithSlash(lockFolder) + " has " + std::to_string(free >> 10) +
         " KiB free, less than the " + std::to_string(LockFolderRoom >> 10) +
         " KiB of the tables the engine keeps there: the database is not opened until there is room";
}

namespace {

// Only what differs is set: a variable that already holds its value is left
// as it is, so a second call never touches the environment.
void SetVariable(const char *name, const std::string &value) {
  const char *now = std::getenv(name);
  if (!now || value != now)
    ::setenv(name, value.c_str(), 1);
}

void SetEnvironment(const std::string &root, const std::string &locks) {
  SetVariable("FIREBIRD", root.substr(0, root.size() - 1));
  SetVariable("FIREBIRD_LOCK", locks.substr(0, locks.size() - 1));
  SetVariable("FIREBIRD_TMP", root + "tmp");
}

// The lock folder in use for a root (ending with '/'): the one named, else its lock/.
std::string LocksOf(const std::string &root, const std::string &lockFolder) {
  return lockFolder.empty() ? root + "lock/" : WithSlash(lockFolder);
}

} // namespace

void FirebirdRoot::PointAt(const std::string &folder, const std::string &lockFolder) {
  const std::string root = WithSlash(folder);
  if (root.empty())
    return;
  std::lock_guard<std::mutex> lock(gMutex);
  if (gFolder.empty())
    SetEnvironment(root, LocksOf(root, lockFolder));
}

void FirebirdRoot::Use(const std::string &folder, const std::string &lockFolder) {
  const std::string root = WithSlash(folder);
  if (root.empty())
    throw EIBError("Database engine folder: no folder given");
  const std::string locks = LocksOf(root, lockFolder);
  std::lock_guard<std::mutex> lock(gMutex);
  if (!gFolder.empty()) {
    if (gFolder == root && gLockFolder == locks)
      return;
    throw EIBError("Database engine folder: already using " + gFolder + " with the lock folder " +
                   gLockFolder);
  }
  Prepare(root, locks);
  const std::string noRoom = LockFolderShortOfRoom(locks);
  if (!noRoom.empty())
    throw EIBError(noRoom);
  SetEnvironment(root, locks);
  gFolder = root;
  gLockFolder = locks;
}

std::string FirebirdRoot::Folder() {
  std::lock_guard<std::mutex> lock(gMutex);
  return gFolder;
}

} // namespace plat
