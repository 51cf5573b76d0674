#pragma once
// The DICOM database file (DicomDB.ib): where the engine is, how a program
// reaches the file, its creation from the schema, and the process's
// connections to it.
//
// Every program of the product (workstation, receiving service, tools) reaches
// the database the same way:
//   - the embedded engine by default, with the private engine folder of
//     plat::FirebirdRoot: $VELM_FIREBIRD_ROOT, else "firebird/" in the common
//     product folder, and one lock folder for every process on the machine
//     (LockFolder);
//   - a server when the setting DBServer (registry key
//     HKEY_LOCAL_MACHINE\SOFTWARE\Tessaro\Velmorane) names one, as "host" or
//     "host/port"; the file is then reached as "host/port:path";
//   - always as the user DICOM, with the password kept in the file
//     Config/DBPassword of the common product folder (none by default: the
//     embedded engine asks for none). It stays out of the shared settings file,
//     is used only while other users cannot read its file, and is never logged
//     nor shown.
// The first program that needs the file creates it (embedded only; a server's
// administrator creates it there).
//
// Connections are kept per process and file and lent to one user at a time;
// each keeps its statements prepared. Failures raise plat::EIBError.

#include "platform/db/IBQuery.h"

#include <map>
#include <memory>
#include <string>
#include <unordered_map>

namespace studydb {

struct DBSettings {
  std::string server;   // "" for the embedded engine
  std::string password; // of the user DICOM
  // The registry value DBServer and the password file.
  static DBSettings Load();
  // The registry value DBServer alone, trimmed.
  static std::string Server();
  // Config/DBPassword of the common product folder: one line, owner and group only.
  static std::string PasswordFile();
  // Config/DBAdminPassword: the administrator's password for a server, kept
  // by the same rule.
  static std::string AdminPasswordFile();
  // The rule of every password file: its first line, used only while it is a
  // plain file that other users cannot read. "" when it is missing or not
  // such a file; `refused` tells the second case.
  static std::string ReadPasswordFile(const std::string &file, bool *refused = nullptr);
  // Writes (or, when empty, removes) the password file with rights 0640.
  static void SavePassword(const std::string &password);
  static constexpr const char *RegistryKey = "SOFTWARE\\Tessaro\\Velmorane";
};

class DicomDatabase {
public:
  static constexpr const char *FileName = "DicomDB.ib";
  static constexpr const char *User = "DICOM";

  // The schema script (schema/DicomDB.sql).
  static const char *SchemaScript();

  // The engine folder of this process's programs.
  static std::string EngineFolder();
  // The engine's lock folder: $VELM_FIREBIRD_LOCK; else, for an engine folder
  // of $VELM_FIREBIRD_ROOT, its lock/; else the machine-wide folder on a
  // memory file system that the install makes (MachineLockFolder), where a
  // full disk cannot reach the engine's mapped lock table; without it (no
  // install) the engine folder's lock/.
  static std::string LockFolder();
  static const char *MachineLockFolder();
  // Points the client library at the engine folder; first call wins.
  static void UseEngine();
  // Sets the environment UseEngine will set, without preparing anything: a
  // program whose threads open the database calls it before it starts them.
  static void PointEngine();
  // How the file at `path` is reached with the current settings.
  static std::string ConnectionName(const std::string &path);
  // The same through `server`: the path itself for the embedded engine (""),
  // else "server:path".
  static std::string ConnectionName(const std::string &server, const std::string &path);

  // A new database at `path` (page size 8192, UTF8, owner SYSDBA) with the
  // whole schema, made under another name and renamed into place, so that no
  // program ever sees half a database. Forced writes stay on unless switched
  // off (tests only). Raises when the file exists.
  static void Create(const std::string &path, bool forcedWrites = true);
  // Creates the file unless it exists, with a lock on its folder so that of
  // programs starting together one creates it and the others wait. True when
  // this call created it. Does nothing with a server.
  static bool EnsureExists(const std::string &path, bool forcedWrites = true);

  class Connection {
  public:
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;
    ~Connection();
    plat::TIBDatabase &Database() { return fDb; }
    plat::TIBTransaction &Transaction() { return fTr; }
    // The statement for this text, prepared on first use and kept.
    plat::TIBQuery &Statement(const std::string &sql);
    // The same for a text that lives as long as the program (a literal),
    // found again by its address.
    plat::TIBQuery &Statement(const char *literal);
    // How many statements the connection keeps prepared.
    size_t PreparedStatements() const { return fStatements.size(); }
    const std::string &Name() const { return fName; }
    // Not handed out again (after the engine lost the connection).
    void Discard() { fDiscarded = true; }

  private:
    friend class DicomDatabase;
    explicit Connection(const std::string &name);
    std::string fName;
    plat::TIBDatabase fDb;
    plat::TIBTransaction fTr;
    std::unordered_map<std::string, std::unique_ptr<plat::TIBQuery>> fStatements;
    std::unordered_map<const char *, plat::TIBQuery *> fLiterals;
    bool fDiscarded = false;
  };

  struct Return {
    void operator()(Connection *c) const;
  };
  using Lease = std::unique_ptr<Connection, Return>;

  // A connection to the database at `path`: an idle one of this process, or
  // a new one. Raises when the file cannot be opened.
  static Lease Acquire(const std::string &path);
  // Closes the idle connections to `path` (every file for ""), as a backup,
  // a restore or a copy of the file needs.
  static void CloseIdle(const std::string &path = std::string());
};

} // namespace studydb
