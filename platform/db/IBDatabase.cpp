/*
 * Opens and closes connections, starts and ends transactions and runs single statements, by
 * handing byte-encoded parameter blocks and local copies of handles to the client library. Each
 * attach or start stores its handle only after detail::Check has passed, so a non-zero handle
 * means an open connection or an active transaction. Transactions and queries enter themselves in
 * the database's lists, which lets Close free statements and roll back before it detaches. They
 * keep a bare pointer to the database and use it in their destructors, so the database must
 * outlive them.
 */
#include "platform/db/IBDatabase.h"

#include "platform/db/IBQuery.h"
#include "platform/db/detail/IBApi.h"

#include <algorithm>
#include <string>

namespace plat {

namespace {

// A parameter block: a version byte, then (tag, length, bytes) items.
class ParamBlock {
public:
  explicit ParamBlock(char version) { fBytes.push_back(version); }
  void Text(char tag, const std::string &value) {
    fBytes.push_back(tag);
    // The length has one byte, so a longer text is cut to its first 255 bytes; the copy below uses
    // the same limit to keep length and bytes in step.
    fBytes.push_back(char(std::min<size_t>(value.size(), 255)));
    fBytes.append(value, 0, std::min<size_t>(value.size(), 255));
  }
  void Int(char tag, int32_t value) {
    fBytes.push_back(tag);
    fBytes.push_back(4);
    // Low byte first, whatever the machine's own order: 8192 goes out as 00 20 00 00.
    for (int i = 0; i < 4; ++i)
      fBytes.push_back(char((uint32_t(value) >> (8 * i)) & 0xFF));
  }
  void Flag(char tag) { fBytes.push_back(tag); }
  const char *data() const { return fBytes.data(); }
  short size() const { return short(fBytes.size()); }

private:
  std::string fBytes;
};

// An empty user, password or character set adds no item at all. Dialect 3 matches the dialect
// passed with the statements.
ParamBlock Login(const std::string &user, const std::string &password, const std::string &charSet) {
  ParamBlock dpb(isc_dpb_version1);
  if (!user.empty())
    dpb.Text(isc_dpb_user_name, user);
  if (!password.empty())
    dpb.Text(isc_dpb_password, password);
  if (!charSet.empty())
    dpb.Text(isc_dpb_lc_ctype, charSet);
  dpb.Int(isc_dpb_sql_dialect, 3);
  return dpb;
}

} // namespace

TIBDatabase::~TIBDatabase() { Close(); }

void TIBDatabase::Open() {
  // A second Open does nothing, so changed names or passwords count only after a Close.
  if (fHandle)
    return;
  ParamBlock dpb = Login(UserName, Password, CharSet);
  if (ForcedWrites)
    dpb.Int(isc_dpb_force_write, *ForcedWrites ? 1 : 0);
  ISC_STATUS_ARRAY status;
  isc_db_handle h = 0;
  isc_attach_database(status, 0, DatabaseName.c_str(), &h, dpb.size(), dpb.data());
  detail::Check(status);
  fHandle = h;
  detail::KeepEngineLoaded();
  // Dropped only after a successful attach: a failed Open keeps the wish for the next try, and a
  // later reopen does not switch again.
  ForcedWrites.reset();
}

void TIBDatabase::Close() {
  if (!fHandle)
    return;
  // Statements go first and while fHandle is still set, since Unprepare frees the engine's side
  // only on a connected database.
  for (TIBQuery *q : fQueries)
    q->Unprepare();
  for (TIBTransaction *t : fTransactions)
    if (t->InTransaction()) {
      try {
        t->Rollback();
      } catch (const EIBError &) {
        // The connection goes anyway.
      }
    }
  ISC_STATUS_ARRAY status;
  isc_db_handle h = fHandle;
  isc_detach_database(status, &h);
  fHandle = 0;
}

void TIBDatabase::CreateDatabase(const std::string &name, const std::string &user,
                                 const std::string &password, int pageSize, const std::string &charSet,
                                 bool forcedWrites) {
  // The login gets no character set here; the database's default one travels under its own tag
  // below.
  ParamBlock dpb = Login(user, password, std::string());
  dpb.Int(isc_dpb_page_size, pageSize);
  if (!charSet.empty())
    dpb.Text(isc_dpb_set_db_charset, charSet);
  dpb.Int(isc_dpb_force_write, forcedWrites ? 1 : 0);
  ISC_STATUS_ARRAY status;
  isc_db_handle h = 0;
  isc_create_database(status, 0, name.c_str(), &h, dpb.size(), dpb.data(), 0);
  detail::Check(status);
  detail::KeepEngineLoaded();
  // Creating a database also attaches to it. No object keeps that handle, so it is given back at
  // once.
  isc_detach_database(status, &h);
  detail::Check(status);
}

bool TIBDatabase::GetForcedWrites() {
  if (!fHandle)
    throw EIBError("Database not connected");
  const char items[] = {isc_info_forced_writes, isc_info_end};
  char answer[32];
  ISC_STATUS_ARRAY status;
  isc_db_handle h = fHandle;
  isc_database_info(status, &h, sizeof items, items, sizeof answer, answer);
  detail::Check(status);
  if (answer[0] != isc_info_forced_writes)
    throw EIBError("The engine did not report forced writes");
  // The answer is a tag byte, a two-byte length and the value: after the tag, the bytes 1, 0, 1
  // mean length 1 and forced writes on.
  const short len = short(isc_vax_integer(answer + 1, 2));
  return isc_vax_integer(answer + 3, len) != 0;
}

void TIBDatabase::Attach(TIBTransaction *t) { fTransactions.push_back(t); }
void TIBDatabase::Detach(TIBTransaction *t) { std::erase(fTransactions, t); }
void TIBDatabase::Attach(TIBQuery *q) { fQueries.push_back(q); }
void TIBDatabase::Detach(TIBQuery *q) { std::erase(fQueries, q); }

TIBTransaction::TIBTransaction(TIBDatabase &db) : fDb(&db) { fDb->Attach(this); }

TIBTransaction::~TIBTransaction() {
  if (fHandle) {
    try {
      Rollback();
    } catch (const EIBError &) {
    }
  }
  fDb->Detach(this);
}

void TIBTransaction::StartTransaction() {
  if (fHandle)
    throw EIBError("Transaction is already active");
  if (!fDb->Connected())
    throw EIBError("Database not connected");
  std::string tpb;
  tpb += char(isc_tpb_version3);
  tpb += char(isc_tpb_write);
  tpb += char(isc_tpb_read_committed);
  tpb += char(RecordVersions ? isc_tpb_rec_version : isc_tpb_no_rec_version);
  // A timeout of 10 is sent as length 4 and the bytes 0A 00 00 00. Zero or a negative value asks
  // for no waiting.
  if (LockTimeout > 0) {
    tpb += char(isc_tpb_wait);
    tpb += char(isc_tpb_lock_timeout);
    tpb += char(4);
    for (int i = 0; i < 4; ++i)
      tpb += char((uint32_t(LockTimeout) >> (8 * i)) & 0xFF);
  } else {
    tpb += char(isc_tpb_nowait);
  }
  ISC_STATUS_ARRAY status;
  isc_db_handle db = fDb->Handle();
  isc_tr_handle h = 0;
  isc_start_transaction(status, &h, 1, &db, short(tpb.size()), tpb.data());
  detail::Check(status);
  fHandle = h;
}

void TIBTransaction::Commit() {
  if (!fHandle)
    throw EIBError("Transaction is not active");
  ISC_STATUS_ARRAY status;
  isc_tr_handle h = fHandle;
  isc_commit_transaction(status, &h);
  detail::Check(status);
  // Reached only on success: after a failed commit the transaction still counts as active and can
  // be rolled back.
  fHandle = 0;
}

void TIBTransaction::Rollback() {
  if (!fHandle)
    return;
  ISC_STATUS_ARRAY status;
  isc_tr_handle h = fHandle;
  isc_rollback_transaction(status, &h);
  fHandle = 0;
  detail::Check(status);
}

void TIBTransaction::ExecuteImmediate(const std::string &sql) {
  // A transaction started here stays active afterwards; the caller commits it.
  if (!fHandle)
    StartTransaction();
  ISC_STATUS_ARRAY status;
  isc_db_handle db = fDb->Handle();
  isc_tr_handle h = fHandle;
  isc_dsql_execute_immediate(status, &db, &h, 0, sql.c_str(), 3, nullptr);
  fHandle = h;
  detail::Check(status);
}

} // namespace plat
