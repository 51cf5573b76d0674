/*
 * Opens, creates and pools connections to the study database, which is either a local file or,
 * when the settings name a server, a file reached through that server. Acquire hands out a lease,
 * taking an idle connection of the same name or opening a new one, and the end of the lease rolls
 * back open work and puts the connection back. The idle pool is shared by all threads under one
 * mutex. A new local file is built under a temporary name and renamed into place, with a folder
 * lock keeping processes apart in EnsureExists.
 */
#include "plugins/studybase/DicomDatabase.h"

#include "platform/db/FirebirdRoot.h"
#include "platform/db/IBScript.h"
#include "platform/registry/Registry.h"
#include "platform/rtl/SysUtils.h"
#include "utilities/filesFolders.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace studybase {

namespace {

// Guards the map returned by Idle(); hold it for each access to that map.
std::mutex gPoolMutex;
// Idle connections by the name they were opened with.
std::multimap<std::string, std::unique_ptr<DicomDatabase::Connection>> &Idle() {
  // Never deleted, so the map still exists when the exit handler registered in Acquire closes the
  // idle connections.
  static auto *idle = new std::multimap<std::string, std::unique_ptr<DicomDatabase::Connection>>();
  return *idle;
}

bool Exists(const std::string &path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// "/data/a.fdb" gives "/data", "/a.fdb" gives "/" and a bare "a.fdb" gives ".".
std::string FolderOf(const std::string &path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

// Holds an exclusive lock on a folder while it lives.
class FolderLock {
public:
  explicit FolderLock(const std::string &folder)
      : fFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fFd < 0)
      throw plat::EIBError("Cannot open the database folder " + folder + ": " + std::strerror(errno));
    // A signal can interrupt the wait for the lock, in which case the wait starts again.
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

DBSettings DBSettings::Load() {
  // Read again only when the settings file changed: every connection asks.
  static std::mutex mutex;
  static std::string cachedFile;
  // Impossible values for time and size, so that the first call cannot match the cache and reads
  // the settings.
  static struct timespec cachedTime = {-1, 0};
  static off_t cachedSize = -1;
  static DBSettings cached;
  const std::string file = plat::Registry::FileName();
  struct stat st;
  const bool exists = ::stat(file.c_str(), &st) == 0;
  // A missing file counts as time 0 and size 0, so its absence is cached as well. The stamp is
  // taken before the values are read: if the file changes in between, the cache holds the older
  // stamp and the next call reads again.
  const struct timespec time = exists ? st.st_mtim : timespec{0, 0};
  const off_t size = exists ? st.st_size : 0;
  std::lock_guard<std::mutex> lock(mutex);
  if (file == cachedFile && time.tv_sec == cachedTime.tv_sec && time.tv_nsec == cachedTime.tv_nsec &&
      size == cachedSize)
    return cached;
  DBSettings s;
  plat::Registry::ReadValue(plat::Registry::LocalMachine, RegistryKey, "DBServer", s.server);
  plat::Registry::ReadValue(plat::Registry::LocalMachine, RegistryKey, "DBPassword", s.password);
  // A server name of blanks becomes empty and so means a local file.
  s.server = plat::Trim(s.server);
  cachedFile = file;
  cachedTime = time;
  cachedSize = size;
  cached = s;
  return s;
}

std::string DicomDatabase::EngineFolder() {
  const char *env = std::getenv("VELM_FIREBIRD_ROOT");
  if (env && *env)
    return env;
  return filesFolders::getCommonVelmoraneFolder() + "firebird/";
}

void DicomDatabase::UseEngine() {
  static std::once_flag once;
  // If Use throws, the flag stays unset and the next caller tries again. After a success, later
  // changes to the environment variable have no effect.
  std::call_once(once, [] { plat::FirebirdRoot::Use(EngineFolder()); });
}

std::string DicomDatabase::ConnectionName(const std::string &path) {
  const DBSettings s = DBSettings::Load();
  // With server "host" and path "/data/a.fdb" the name is "host:/data/a.fdb".
  return s.server.empty() ? path : s.server + ":" + path;
}

void DicomDatabase::Create(const std::string &path, bool forcedWrites) {
  UseEngine();
  if (Exists(path))
    throw plat::EIBError("The database file " + path + " exists already");
  // The temporary file lies beside the target, so the rename stays within one file system and
  // other programs see either no database or a complete one. The process number keeps two programs
  // from sharing the name.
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
      // Set while the database is closed; the open and close that follow apply it to the file.
      db.ForcedWrites = true;
      db.Open();
      db.Close();
    }
  } catch (...) {
    ::unlink(tmp.c_str());
    throw;
  }
  // The database folder is shared by the product's programs and its users.
  ::chmod(tmp.c_str(), 0660);
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    // Saved at once, because the unlink below may overwrite errno.
    const int e = errno;
    ::unlink(tmp.c_str());
    throw plat::EIBError("Cannot put the new database in place at " + path + ": " + std::strerror(e));
  }
}

bool DicomDatabase::EnsureExists(const std::string &path, bool forcedWrites) {
  // With a server the path belongs to the server's machine, so nothing is created here.
  if (!DBSettings::Load().server.empty())
    return false;
  if (Exists(path))
    return false;
  FolderLock lock(FolderOf(path));
  // Checked again under the lock: another process may have created the file while this one waited.
  // The first check spares the usual case the lock.
  if (Exists(path))
    return false;
  Create(path, forcedWrites);
  return true;
}

DicomDatabase::Connection::Connection(const std::string &name) : fName(name), fTr(fDb) {}

DicomDatabase::Connection::~Connection() {
  // fLiterals only points into fStatements, so it goes first, and the statements go before the
  // database they were prepared on is closed.
  fLiterals.clear();
  fStatements.clear();
  fDb.Close();
}

// Prepares each SQL text once per connection. A query enters the map only after Prepare succeeded,
// and the reference stays valid until the connection is destroyed, as the map holds pointers.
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
  plat::TIBQuery &q = Statement(std::string(literal));
  // Stores a plain pointer to the query owned by fStatements, so a literal and an equal string
  // share one prepared statement.
  fLiterals.emplace(literal, &q);
  return q;
}

void DicomDatabase::Return::operator()(Connection *c) const {
  // Takes ownership first, so that each early return below deletes the connection instead of
  // pooling it.
  std::unique_ptr<Connection> owned(c);
  if (!c)
    return;
  if (c->fTr.InTransaction()) {
    try {
      c->fTr.Rollback();
    } catch (const plat::EIBError &) {
      // A connection whose rollback failed may still hold a transaction, so it is marked not to be
      // used again.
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
      // Taken out of the pool while leased, so no two leases share a connection; the multimap
      // allows several idle ones under one name.
      Lease lease(it->second.release());
      Idle().erase(it);
      return lease;
    }
  }
  // Held as a lease before Open: if Open throws, the deleter finds it not connected and destroys
  // it. Opening happens outside the lock, so a slow server does not hold up other threads.
  Lease c(new Connection(name));
  c->fDb.DatabaseName = name;
  c->fDb.UserName = User;
  c->fDb.Password = settings.password;
  c->fDb.Open();
  return c;
}

void DicomDatabase::CloseIdle(const std::string &path) {
  std::vector<std::unique_ptr<Connection>> closing;
  {
    std::lock_guard<std::mutex> lock(gPoolMutex);
    for (auto it = Idle().begin(); it != Idle().end();) {
      // An empty path matches each idle connection. Otherwise the name must equal the path or end
      // in ":" plus the path, so "/a.fdb" matches "host:/a.fdb" but not "/data/a.fdb". Connections
      // out on lease are not in the pool and stay open.
      const std::string &n = it->first;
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

} // namespace studybase
