/*
 * Hands out connections to a Firebird database and keeps returned ones in a process-wide pool.
 * Acquire sets up the engine's folders, loads server name and password, and takes an idle
 * connection of the same name or opens a new one; when the lease ends, its deleter rolls back what
 * is still open and returns the connection to the pool. The settings are cached against the state
 * of their files, so a change on disk shows at the next load. With no server configured,
 * EnsureExists makes a missing database file under a folder lock, and Create builds it under a
 * temporary name before renaming it. Pool and settings have separate mutexes.
 */
#include "studydb/DicomDatabase.h"

#include "platform/db/FirebirdRoot.h"
#include "platform/db/IBScript.h"
#include "platform/registry/Registry.h"
#include "platform/rtl/SysUtils.h"
#include "utilities/MessageSink.h"
#include "utilities/filesFolders.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace studydb {

namespace {

// Guards Idle(); hold it for every access to the map.
std::mutex gPoolMutex;
// Idle connections by the name they were opened with.
std::multimap<std::string, std::unique_ptr<DicomDatabase::Connection>> &Idle() {
  // Allocated and never freed, so the map still exists for the exit handler and for leases that
  // end during shutdown.
  static auto *idle = new std::multimap<std::string, std::unique_ptr<DicomDatabase::Connection>>();
  return *idle;
}

bool Exists(const std::string &path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// "/data/a.db" gives "/data", "/a.db" gives "/" because the root slash is kept, and a bare "a.db"
// gives ".".
std::string FolderOf(const std::string &path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

// Holds an exclusive lock on a folder while it lives.
class FolderLock {
public:
  explicit FolderLock(const std::string &folder)
      : fFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    // Throwing here skips the destructor, so no invalid descriptor is unlocked or closed.
    if (fFd < 0)
      throw plat::EIBError("Cannot open the database folder " + folder + ": " + std::strerror(errno));
    // A signal may interrupt the wait, which is then taken up again. The lock belongs to this open
    // descriptor, so it also keeps apart two threads of one process that each open the folder.
    while (::flock(fFd, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~FolderLock() {
    ::flock(fFd, LOCK_UN);
    ::close(fFd);
  }
  FolderLock(const FolderLock &) = delete;
  FolderLock &operator=(const FolderLock &) = delete;

private:
  int fFd;
};

} // namespace

namespace {

// What a settings file looked like when it was last read.
struct FileStamp {
  // Two missing files compare equal, so the absence of a settings file is cached as well.
  bool exists = false;
  struct timespec time = {0, 0};
  off_t size = 0;
  // Part of the comparison because a chmod leaves time and size alone, yet it decides whether the
  // password file is accepted.
  mode_t mode = 0;
  static FileStamp Of(const std::string &file) {
    FileStamp f;
    struct stat st;
    if (::stat(file.c_str(), &st) == 0) {
      f.exists = true;
      f.time = st.st_mtim;
      f.size = st.st_size;
      f.mode = st.st_mode;
    }
    return f;
  }
  bool operator==(const FileStamp &o) const {
    return exists == o.exists && time.tv_sec == o.time.tv_sec && time.tv_nsec == o.time.tv_nsec &&
           size == o.size && mode == o.mode;
  }
};

// The password of the user DICOM; a file that others could read is not
// used, and the user hears why.
std::string ReadPassword(const std::string &file, const FileStamp &stamp) {
  if (!stamp.exists)
    return std::string();
  bool refused = false;
  std::string password = DBSettings::ReadPasswordFile(file, &refused);
  if (refused)
    showGeneralMessage(itWarning, dtOK, "The database password file is not used",
                       file + " is not a plain file closed to other users (chmod o-rwx); the database "
                              "is reached without a password.");
  return password;
}

} // namespace

std::string DBSettings::PasswordFile() { return filesFolders::getConfigFolder() + "DBPassword"; }

std::string DBSettings::AdminPasswordFile() { return filesFolders::getConfigFolder() + "DBAdminPassword"; }

// A missing file gives an empty password without setting `refused`; only a file that exists but is
// not acceptable sets it, which lets the caller warn in that case alone.
std::string DBSettings::ReadPasswordFile(const std::string &file, bool *refused) {
  if (refused)
    *refused = false;
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0)
    return std::string();
  // Any right for other users refuses the file: 0640 passes, while 0644 leaves 4 under the mask
  // and fails.
  if (!S_ISREG(st.st_mode) || (st.st_mode & 0007) != 0) {
    if (refused)
      *refused = true;
    return std::string();
  }
  std::ifstream in(file, std::ios::binary);
  std::string line;
  std::getline(in, line);
  // getline has removed the newline; this drops the carriage return of a file written with CRLF
  // line ends.
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
    line.pop_back();
  return line;
}

std::string DBSettings::Server() {
  std::string server;
  plat::Registry::ReadValue(plat::Registry::LocalMachine, RegistryKey, "DBServer", server);
  // Trimmed so that an entry of blanks counts as empty, which means the database file is opened
  // without a server.
  return plat::Trim(server);
}

void DBSettings::SavePassword(const std::string &password) {
  const std::string file = PasswordFile();
  // An empty password is stored as no file at all, which ReadPasswordFile reads back as empty.
  if (password.empty()) {
    ::unlink(file.c_str());
    return;
  }
  // Written under another name with its final rights, then renamed: the
  // password is never readable by others, not even for a moment.
  const std::string temp = file + ".new";
  // The mode given to open is reduced by the umask and has no effect on a leftover file, hence the
  // fchmod after it.
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0640);
  if (fd < 0)
    throw plat::EIBError("Cannot write the database password file " + file + ": " + std::strerror(errno));
  ::fchmod(fd, 0640);
  const std::string text = password + "\n";
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  if (!written || ::rename(temp.c_str(), file.c_str()) != 0) {
    const std::string reason = std::strerror(errno);
    ::unlink(temp.c_str());
    throw plat::EIBError("Cannot write the database password file " + file + ": " + reason);
  }
}

DBSettings DBSettings::Load() {
  // Read again only when a settings file changed: every connection asks.
  static std::mutex mutex;
  static std::string cachedFile, cachedPasswordFile;
  static FileStamp cachedStamp, cachedPasswordStamp;
  static bool loaded = false;
  static DBSettings cached;
  const std::string file = plat::Registry::FileName();
  const std::string passwordFile = PasswordFile();
  // The stamps are taken before the contents are read. If a file changes in between, the old stamp
  // is stored with the new contents and the next call simply reads again; the other way round,
  // stale contents could stay cached.
  const FileStamp stamp = FileStamp::Of(file);
  const FileStamp passwordStamp = FileStamp::Of(passwordFile);
  std::lock_guard<std::mutex> lock(mutex);
  // File names are compared too, since the folders they come from may differ between calls.
  // Because a hit skips ReadPassword, its warning about a refused file is not repeated for every
  // connection.
  if (loaded && file == cachedFile && stamp == cachedStamp && passwordFile == cachedPasswordFile &&
      passwordStamp == cachedPasswordStamp)
    return cached;
  DBSettings s;
  s.server = Server();
  s.password = ReadPassword(passwordFile, passwordStamp);
  cachedFile = file;
  cachedStamp = stamp;
  cachedPasswordFile = passwordFile;
  cachedPasswordStamp = passwordStamp;
  cached = s;
  loaded = true;
  return s;
}

std::string DicomDatabase::EngineFolder() {
  const char *env = std::getenv("VELM_FIREBIRD_ROOT");
  if (env && *env)
    return env;
  return filesFolders::getCommonVelmoraneFolder() + "firebird/";
}

#ifndef VELM_ENGINE_LOCK_DIR
// Can be set at build time, but must be a string literal, as a slash is joined to it by literal
// concatenation.
#define VELM_ENGINE_LOCK_DIR "/run/velmorane/firebird-lock"
#endif

const char *DicomDatabase::MachineLockFolder() { return VELM_ENGINE_LOCK_DIR "/"; }

// The order is: the lock variable, then the machine's folder if it exists, then "lock/" below the
// engine folder. An engine root set in the environment skips the machine's folder, so a separate
// engine keeps its locks to itself.
std::string DicomDatabase::LockFolder() {
  const char *env = std::getenv("VELM_FIREBIRD_LOCK");
  if (env && *env)
    return env;
  const char *root = std::getenv("VELM_FIREBIRD_ROOT");
  struct stat st;
  const std::string machine = MachineLockFolder();
  // Once installed it is everyone's, also for a program that may not write
  // there: that one fails to open the file instead of locking it apart.
  if (!(root && *root) && ::stat(machine.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    return machine;
  std::string engine = EngineFolder();
  if (!engine.empty() && engine.back() != '/')
    engine += '/';
  return engine + "lock/";
}

void DicomDatabase::UseEngine() {
  static std::once_flag once;
  // If Use throws, the flag stays unset and the next caller tries again. After a success, later
  // changes to the environment have no effect here.
  std::call_once(once, [] { plat::FirebirdRoot::Use(EngineFolder(), LockFolder()); });
}

// Not bound to the once flag, so every call passes the folders as the environment gives them at
// that moment.
void DicomDatabase::PointEngine() { plat::FirebirdRoot::PointAt(EngineFolder(), LockFolder()); }

std::string DicomDatabase::ConnectionName(const std::string &path) {
  return ConnectionName(DBSettings::Load().server, path);
}

std::string DicomDatabase::ConnectionName(const std::string &server, const std::string &path) {
  // Server "srv" and path "/data/a.db" give "srv:/data/a.db". This text is also the key of the
  // pool.
  return server.empty() ? path : server + ":" + path;
}

void DicomDatabase::Create(const std::string &path, bool forcedWrites) {
  UseEngine();
  if (Exists(path))
    throw plat::EIBError("The database file " + path + " exists already");
  // The process id keeps programs from sharing a temporary file, and staying in the target's
  // folder keeps the rename within one file system. A leftover of the same name is removed first.
  const std::string tmp = path + ".new" + std::to_string(::getpid());
  ::unlink(tmp.c_str());
  try {
    // Made without forced writes: a hundred small commits of the schema need
    // no flush each; the file gets its setting at the end.
    plat::TIBDatabase::CreateDatabase(tmp, "SYSDBA", "", 8192, "UTF8", false);
    plat::TIBDatabase db;
    db.DatabaseName = tmp;
    db.UserName = "SYSDBA";
    db.Open();
    plat::TIBScript::Run(db, SchemaScript());
    db.Close();
    if (forcedWrites) {
      db.ForcedWrites = true;
      db.Open();
      db.Close();
    }
  } catch (...) {
    ::unlink(tmp.c_str());
    // Passed on unchanged once the unfinished file is gone; the target path has not been touched
    // up to here.
    throw;
  }
  // The database folder is shared by the product's programs and its users.
  ::chmod(tmp.c_str(), 0660);
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    // Saved first, because the unlink may overwrite errno.
    const int e = errno;
    ::unlink(tmp.c_str());
    throw plat::EIBError("Cannot put the new database in place at " + path + ": " + std::strerror(e));
  }
}

bool DicomDatabase::EnsureExists(const std::string &path, bool forcedWrites) {
  // With a server configured, the path is the server's and not a local file to be created here.
  if (!DBSettings::Load().server.empty())
    return false;
  if (Exists(path))
    return false;
  FolderLock lock(FolderOf(path));
  // Checked again under the lock: another program may have created the file while this one waited.
  // The check before it only spares the lock in the usual case.
  if (Exists(path))
    return false;
  Create(path, forcedWrites);
  return true;
}

DicomDatabase::Connection::Connection(const std::string &name) : fName(name), fTr(fDb) {}

DicomDatabase::Connection::~Connection() {
  // The order matters: fLiterals holds plain pointers to queries owned by fStatements, and the
  // queries use the database and its transaction, so they go before the close.
  fLiterals.clear();
  fStatements.clear();
  fDb.Close();
}

// Each SQL text is prepared once per connection and then reused. The entry is added only after
// Prepare succeeded, so a failing statement is not kept.
plat::TIBQuery &DicomDatabase::Connection::Statement(const std::string &sql) {
  auto it = fStatements.find(sql);
  if (it == fStatements.end()) {
    auto q = std::make_unique<plat::TIBQuery>(fDb, fTr);
    q->SetSQL(sql);
    q->Prepare();
    it = fStatements.emplace(sql, std::move(q)).first;
  }
  return *it->second;
}

plat::TIBQuery &DicomDatabase::Connection::Statement(const char *literal) {
  auto it = fLiterals.find(literal);
  if (it != fLiterals.end())
    return *it->second;
  // Goes through the other overload, so a literal and an equal string share one prepared query.
  plat::TIBQuery &q = Statement(std::string(literal));
  fLiterals.emplace(literal, &q);
  return q;
}

// Runs as the deleter of a Lease and decides whether the connection is pooled or destroyed.
void DicomDatabase::Return::operator()(Connection *c) const {
  // Owned from the first line, so each early return below destroys the connection.
  std::unique_ptr<Connection> owned(c);
  if (!c)
    return;
  // Work not committed by the end of the lease is undone, so the next user starts without an open
  // transaction. A connection whose rollback fails is discarded, not pooled.
  if (c->fTr.InTransaction()) {
    try {
      c->fTr.Rollback();
    } catch (const plat::EIBError &) {
      c->Discard();
    }
  }
  if (c->fDiscarded || !c->fDb.Connected())
    return;
  std::lock_guard<std::mutex> lock(gPoolMutex);
  Idle().emplace(c->fName, std::move(owned));
}

DicomDatabase::Lease DicomDatabase::Acquire(const std::string &path) {
  UseEngine();
  const DBSettings settings = DBSettings::Load();
  const std::string name = settings.server.empty() ? path : settings.server + ":" + path;
  {
    std::lock_guard<std::mutex> lock(gPoolMutex);
    // Idle connections detach before the client library shuts down.
    static const bool atExit = std::atexit([] { CloseIdle(); }) == 0;
    (void)atExit;
    auto it = Idle().find(name);
    if (it != Idle().end()) {
      // The pointer moves into the lease before the entry is erased, so erasing does not destroy
      // the connection. Once taken out, no other thread can be given it.
      Lease lease(it->second.release());
      Idle().erase(it);
      return lease;
    }
  }
  // Already a Lease before Open: if Open throws, the deleter finds the connection not connected
  // and destroys it instead of pooling it.
  Lease c(new Connection(name));
  c->fDb.DatabaseName = name;
  c->fDb.UserName = User;
  c->fDb.Password = settings.password;
  c->fDb.Open();
  return c;
}

void DicomDatabase::CloseIdle(const std::string &path) {
  // Declared outside the locked block, so the connections collected here are destroyed after the
  // mutex is released.
  std::vector<std::unique_ptr<Connection>> closing;
  {
    std::lock_guard<std::mutex> lock(gPoolMutex);
    for (auto it = Idle().begin(); it != Idle().end();) {
      const std::string &n = it->first;
      // An empty path matches everything. Otherwise the name must equal the path or end in a colon
      // and the path: "/data/a.db" matches "srv:/data/a.db", but "a.db" does not, as a slash
      // stands before it. Connections out on lease are not in the map and stay open.
      const bool match =
          path.empty() || n == path ||
          (n.size() > path.size() && n.compare(n.size() - path.size(), path.size(), path) == 0 &&
           n[n.size() - path.size() - 1] == ':');
      if (match) {
        closing.push_back(std::move(it->second));
        it = Idle().erase(it);
      } else {
        ++it;
      }
    }
  }
  // Detached outside the lock: a detach may take a while.
}

} // namespace studydb
