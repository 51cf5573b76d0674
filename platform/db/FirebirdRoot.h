#pragma once
// The engine's private root folder and the environment that points the
// client library at it.
//
// The embedded engine reads its configuration, its character-set library and
// the folder of its lock files from the environment, once, at the first call
// into the client library. Every process that opens one database file must
// use the same lock folder, or the processes damage the file without noticing;
// so every program of the product calls FirebirdRoot::Use with the same
// folder before it opens a database.
//
// The folder holds:
//   firebird.conf   ServerMode = SuperClassic (several processes share a file),
//                   Providers = Remote, Engine12 (a plain path stays embedded,
//                   "host/port:path" goes to a server)
//   intl/libfbintl.so   a real copy of the system's library: the engine does
//                   not load it through a symbolic link
//   lock/           the lock files (group-writable, set-group-id), unless the
//                   caller names another lock folder
//   tmp/            the engine's sort and temporary files

#include <functional>
#include <string>

namespace plat {

class FirebirdRoot {
public:
  // Prepares the folder (several processes may do so at once) and sets
  // FIREBIRD, FIREBIRD_LOCK and FIREBIRD_TMP; the lock files go to
  // `lockFolder` when one is given (made when missing), else to the folder's
  // lock/. A second call with the same folders does nothing; with others it
  // raises plat::EIBError, since the engine has already read the first.
  // Raises when a folder cannot be prepared, or when the lock folder has no
  // room for the engine's tables (LockFolderShortOfRoom); a call after a
  // failure tries again.
  static void Use(const std::string &folder, const std::string &lockFolder = "");
  // Sets those three variables only, with the values Use will set, so that
  // Use later changes nothing in the environment. A program that opens its
  // database from a thread calls it before it starts any: setenv beside
  // another thread's getenv may move the environment from under that read.
  static void PointAt(const std::string &folder, const std::string &lockFolder = "");
  // The folder in use (ending with '/'), "" before Use.
  static std::string Folder();
  // The room the engine's tables take in its lock folder: the lock table,
  // the monitoring and the user-mapping tables (1 MiB each), the event and
  // trace tables. The engine maps them and writes them as it goes; where
  // their file system has no room, a write faults the process (SIGBUS)
  // instead of failing.
  static constexpr unsigned long long LockFolderRoom = (3ull << 20) + (68ull << 10);
  // Why the engine cannot keep its tables in `lockFolder`: its file system
  // (that of the nearest folder that exists) has less than LockFolderRoom
  // free. "" when it can. Use refuses such a folder with this text.
  static std::string LockFolderShortOfRoom(const std::string &lockFolder);
  // The system's character-set library that the root copies.
  static std::string SystemIntlLibrary();

  // Hears what the layer cannot raise to anyone: a failure beside a call
  // that itself succeeded (the attachment that keeps the engine in use). Any
  // thread may report, never with a lock of the layer held; what the handler
  // raises is dropped. Until one is set, or after null, a report goes to
  // stderr and to the system log.
  using ReportHandler = std::function<void(const std::string &message)>;
  static void SetReportHandler(ReportHandler handler);
};

} // namespace plat
