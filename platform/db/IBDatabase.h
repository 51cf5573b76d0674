#pragma once
// The database connection and its transactions over the engine's client
// library (Firebird 3). No type of the client library crosses this header:
// handles are kept as the plain numbers the library hands out.
//
// A database name is a file path (the embedded engine opens the file in this
// process) or "host/port:path" (a server). Texts go in and come out as UTF-8.
// Every failure of the engine raises plat::EIBError with the engine's text and
// codes; a password is never part of any text.

#include "platform/db/IBError.h"

#include <optional>
#include <string>
#include <vector>

namespace plat {

class TIBTransaction;
class TIBQuery;

class TIBDatabase {
public:
  TIBDatabase() = default;
  ~TIBDatabase();
  TIBDatabase(const TIBDatabase &) = delete;
  TIBDatabase &operator=(const TIBDatabase &) = delete;

  std::string DatabaseName;
  std::string UserName;
  std::string Password;
  std::string CharSet = "UTF8";
  // When set, the next Open switches the file's forced writes on or off (the
  // owner and SYSDBA only); the setting stays with the file.
  std::optional<bool> ForcedWrites;

  void Open();
  // Rolls back the transactions still active on the connection, frees its
  // statements, then detaches. Never raises.
  void Close();
  bool Connected() const { return fHandle != 0; }
  unsigned int Handle() const { return fHandle; }

  // A new database file (page size in bytes, default character set); raises
  // when it exists. The creating user owns it.
  static void CreateDatabase(const std::string &name, const std::string &user, const std::string &password,
                             int pageSize, const std::string &charSet, bool forcedWrites);
  // Whether forced writes are on for the attached file.
  bool GetForcedWrites();

private:
  friend class TIBTransaction;
  friend class TIBQuery;
  void Attach(TIBTransaction *t);
  void Detach(TIBTransaction *t);
  void Attach(TIBQuery *q);
  void Detach(TIBQuery *q);

  unsigned int fHandle = 0;
  std::vector<TIBTransaction *> fTransactions;
  std::vector<TIBQuery *> fQueries;
};

// Read committed, waiting at most LockTimeout seconds for a row that another
// transaction holds (0: no waiting).
//
// With RecordVersions (the default) a reader takes the last committed version
// of a row and never waits, and a writer that waited for a row is told of the
// conflict once the other transaction commits: it must redo its work. Without
// them, readers and writers wait for the other transaction to end and then go
// on with the row as it committed, so that writers of the same rows queue up
// instead of failing.
class TIBTransaction {
public:
  explicit TIBTransaction(TIBDatabase &db);
  // Rolls back a transaction still active.
  ~TIBTransaction();
  TIBTransaction(const TIBTransaction &) = delete;
  TIBTransaction &operator=(const TIBTransaction &) = delete;

  int LockTimeout = 10;
  bool RecordVersions = true;

  void StartTransaction();
  void Commit();
  // The transaction is ended even when the engine reports a failure.
  void Rollback();
  bool InTransaction() const { return fHandle != 0; }
  unsigned int Handle() const { return fHandle; }
  TIBDatabase &Database() const { return *fDb; }

  // Runs one statement without parameters or results (DDL, a script line).
  void ExecuteImmediate(const std::string &sql);

private:
  friend class TIBDatabase;
  TIBDatabase *fDb;
  unsigned int fHandle = 0;
};

} // namespace plat
