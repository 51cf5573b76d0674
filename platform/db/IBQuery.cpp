/*
 * Prepares and runs SQL statements, binds their parameters and buffers result rows in memory, so
 * that a caller can move through them both ways. Prepare builds an IBStatement with the engine's
 * descriptor areas, and the Set functions point its parameter slots at values the statement itself
 * holds. Open or ExecSQL then runs it, and rows are copied out of the engine's buffers through
 * ReadVar into fRows. Moving back reads that buffer only; moving forward fetches more while the
 * engine's cursor is open. Close drops the rows but keeps the statement, Unprepare drops both.
 */
#include "platform/db/IBQuery.h"

#include "platform/db/detail/IBApi.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace plat {

namespace detail {

// Replaces the whole block with a zeroed one, so earlier descriptions are lost and the caller must
// describe again. At least one slot is kept, even for a statement without columns.
void SqlDa::Resize(int n) {
  if (n < 1)
    n = 1;
  fBlock.reset(new char[XSQLDA_LENGTH(n)]());
  XSQLDA *da = get();
  da->version = SQLDA_VERSION1;
  da->sqln = short(n);
  da->sqld = 0;
}

namespace {
// Bytes one value takes in the row buffer. The low bit of sqltype only says that the column may be
// NULL, so it is masked off. A varying text has a two-byte length in front; the default covers the
// eight-byte types, such as 64-bit integers, doubles, timestamps and blob ids.
int StorageSize(const XSQLVAR &v) {
  switch (v.sqltype & ~1) {
  case SQL_VARYING:
    return v.sqllen + 2;
  case SQL_TEXT:
    return v.sqllen;
  case SQL_SHORT:
    return 2;
  case SQL_LONG:
  case SQL_FLOAT:
  case SQL_TYPE_DATE:
  case SQL_TYPE_TIME:
    return 4;
  case SQL_BOOLEAN:
    return 1;
  default:
    return 8;
  }
}
} // namespace

// Lays all columns out in one block, each starting at a multiple of 8: sizes 2, 12 and 4 start at
// 0, 8 and 24 and need 32 bytes. Both loops must round alike, or a column would run past the
// block. It must run after the last Resize, which clears the pointers set here.
void SqlDa::AllocateBuffers() {
  const int n = Count();
  size_t total = 0;
  for (int i = 0; i < n; ++i)
    total += (size_t(StorageSize(Var(i))) + 7) & ~size_t(7);
  fData.reset(new char[total + 8]());
  fInd.reset(new ISC_SHORT[n > 0 ? n : 1]());
  size_t at = 0;
  for (int i = 0; i < n; ++i) {
    XSQLVAR &v = Var(i);
    v.sqldata = fData.get() + at;
    v.sqlind = &fInd[i];
    at += (size_t(StorageSize(v)) + 7) & ~size_t(7);
  }
}

// A prepared statement: its handle, its parameters and its result columns.
struct IBStatement {
  isc_stmt_handle handle = 0;
  int type = 0;
  SqlDa in;
  SqlDa out;
  // The slots of `in` point into the vectors below, so Prepare gives them their final size before
  // it takes any address.
  std::vector<int> maxChars;      // per parameter, -1 for non-text
  std::vector<std::string> texts; // the bound texts, kept while the statement runs
  std::vector<ISC_INT64> ints;    // the bound integers
  std::vector<double> doubles;    // the bound floating-point values
  // -1 marks a NULL, 0 a bound value.
  std::vector<ISC_SHORT> nulls;   // the indicators of the parameters
};

} // namespace detail

namespace {

using detail::IBStatement;

// Bytes per character of a character set id of the engine.
int BytesPerChar(int charSet) {
  switch (charSet) {
  case 3: // UNICODE_FSS
    return 3;
  case 4: // UTF8
    return 4;
  default:
    return 1;
  }
}

bool IsUtf8(const std::string &s) {
  const auto *p = reinterpret_cast<const unsigned char *>(s.data());
  const auto *e = p + s.size();
  while (p < e) {
    const unsigned char c = *p;
    int more;
    uint32_t cp;
    if (c < 0x80) {
      ++p;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      more = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      more = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      more = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    // The lead byte needs `more` bytes after it: with two bytes left, a three-byte form is cut off
    // and refused.
    if (e - p <= more)
      return false;
    for (int i = 1; i <= more; ++i) {
      if ((p[i] & 0xC0) != 0x80)
        return false;
      // Each following byte adds six bits: C3 A9 gives 3 and then 0x29, together U+00E9.
      cp = (cp << 6) | (p[i] & 0x3F);
    }
    // No overlong forms, no surrogates, nothing beyond U+10FFFF.
    if ((more == 1 && cp < 0x80) || (more == 2 && cp < 0x800) || (more == 3 && cp < 0x10000) ||
        (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
      return false;
    p += more + 1;
  }
  return true;
}

// Bytes of an 8-bit text that is not UTF-8 are taken as ISO 8859-1.
std::string AsUtf8(const std::string &s) {
  // The decision is for the whole text: one bad byte makes every byte from 0x80 up count as a
  // character of its own.
  if (IsUtf8(s))
    return s;
  std::string out;
  out.reserve(s.size() * 2);
  for (unsigned char c : s) {
    if (c < 0x80) {
      out += char(c);
    } else {
      // The byte E9 becomes C3 A9.
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// A float column shows the digits it was stored with, not its binary tail.
double FromFloat(float f) {
  char buf[32];
  // The shortest digits that read back as the same float are parsed again as a double: 0.1f gives
  // 0.1 instead of 0.10000000149011612.
  auto r = std::to_chars(buf, buf + sizeof buf, f);
  double d = f;
  std::from_chars(buf, r.ptr, d);
  return d;
}

std::string NumberText(double d) {
  char buf[32];
  // The shortest digits that read back as the same double, with a point whatever the locale.
  auto r = std::to_chars(buf, buf + sizeof buf, d);
  return std::string(buf, r.ptr);
}

// A blob (a text of any length, LIST's result) read whole.
std::string ReadBlob(isc_db_handle db, isc_tr_handle tr, ISC_QUAD id) {
  ISC_STATUS_ARRAY status;
  isc_blob_handle blob = 0;
  isc_open_blob2(status, &db, &tr, &blob, &id, 0, nullptr);
  detail::Check(status);
  std::string out;
  char buf[16384];
  for (;;) {
    unsigned short got = 0;
    // isc_segment means that the segment is longer than the buffer; the part read is kept and the
    // next call brings more of it.
    const ISC_STATUS rc = isc_get_segment(status, &blob, &got, sizeof buf, buf);
    if (rc != 0 && rc != isc_segment)
      break;
    out.append(buf, got);
  }
  const bool failed = status[1] != 0 && status[1] != isc_segstr_eof && status[1] != isc_segment;
  // The error is built before the blob is closed, because closing writes to the same status
  // vector. The blob is thus closed on both paths.
  EIBError error = failed ? detail::ErrorFrom(status) : EIBError("");
  isc_close_blob(status, &blob);
  if (failed)
    throw error;
  return out;
}

// Copies one column out of the row buffer as a NULL, an integer, a double or a text. The two
// handles are needed for blobs only, whose buffer holds just an id.
TIBValue ReadVar(const XSQLVAR &v, isc_db_handle db = 0, isc_tr_handle tr = 0) {
  if ((v.sqltype & 1) && v.sqlind && *v.sqlind < 0)
    return std::monostate();
  const char *d = v.sqldata;
  // Fixed-point numbers arrive as integers with a negative scale: raw 12345 with scale -2 gives
  // 123.45. Without a scale the integer is passed on exactly.
  auto scaled = [&](int64_t raw) -> TIBValue {
    if (v.sqlscale >= 0)
      return raw;
    return double(raw) / std::pow(10.0, -v.sqlscale);
  };
  switch (v.sqltype & ~1) {
  case SQL_VARYING: {
    ISC_USHORT len;
    std::memcpy(&len, d, 2);
    return std::string(d + 2, len);
  }
  case SQL_TEXT: {
    std::string s(d, size_t(v.sqllen));
    // CHAR padding is no part of the value.
    size_t end = s.find_last_not_of(' ');
    // A value of blanks only has no last character to keep and becomes an empty text.
    s.erase(end == std::string::npos ? 0 : end + 1);
    return s;
  }
  case SQL_SHORT: {
    ISC_SHORT x;
    std::memcpy(&x, d, 2);
    return scaled(x);
  }
  case SQL_LONG: {
    ISC_LONG x;
    std::memcpy(&x, d, 4);
    return scaled(x);
  }
  case SQL_INT64: {
    ISC_INT64 x;
    std::memcpy(&x, d, 8);
    return scaled(x);
  }
  case SQL_FLOAT: {
    float x;
    std::memcpy(&x, d, 4);
    return FromFloat(x);
  }
  case SQL_DOUBLE:
  case SQL_D_FLOAT: {
    double x;
    std::memcpy(&x, d, 8);
    return x;
  }
  case SQL_BOOLEAN:
    // A boolean is kept as the integer 1 or 0, so AsString gives "1" or "0".
    return int64_t(*reinterpret_cast<const unsigned char *>(d) != 0);
  case SQL_TIMESTAMP: {
    ISC_TIMESTAMP ts;
    std::memcpy(&ts, d, sizeof ts);
    struct tm t;
    isc_decode_timestamp(&ts, &t);
    char buf[64];
    // struct tm counts years from 1900 and months from 0. It has no fractions of a second, so the
    // text ends at whole seconds.
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec);
    return std::string(buf);
  }
  case SQL_TYPE_DATE: {
    ISC_DATE x;
    std::memcpy(&x, d, sizeof x);
    struct tm t;
    isc_decode_sql_date(&x, &t);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    return std::string(buf);
  }
  case SQL_TYPE_TIME: {
    ISC_TIME x;
    std::memcpy(&x, d, sizeof x);
    struct tm t;
    isc_decode_sql_time(&x, &t);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
    return std::string(buf);
  }
  case SQL_BLOB: {
    ISC_QUAD id;
    std::memcpy(&id, d, sizeof id);
    return ReadBlob(db, tr, id);
  }
  default:
    throw EIBError("Column type " + std::to_string(v.sqltype & ~1) + " is not supported");
  }
}

// The alias wins where there is one. The names are taken by their lengths, not up to a zero byte.
std::string ColumnName(const XSQLVAR &v) {
  if (v.aliasname_length > 0)
    return std::string(v.aliasname, size_t(v.aliasname_length));
  return std::string(v.sqlname, size_t(v.sqlname_length));
}

} // namespace

// What a field refers to while the query has no rows.
const TIBValue TIBQuery::kNull;

// ---- TIBField

bool TIBField::IsNull() const { return std::holds_alternative<std::monostate>(*fValue); }

// A NULL reads as an empty text; IsNull tells the two apart.
std::string TIBField::AsString() const {
  if (auto s = std::get_if<std::string>(fValue))
    return *s;
  if (auto i = std::get_if<int64_t>(fValue))
    return std::to_string(*i);
  if (auto d = std::get_if<double>(fValue))
    return NumberText(*d);
  return std::string();
}

int64_t TIBField::AsInt64() const {
  if (auto i = std::get_if<int64_t>(fValue))
    return *i;
  // Halves are rounded away from zero: 2.5 gives 3 and -2.5 gives -3.
  if (auto d = std::get_if<double>(fValue))
    return int64_t(std::llround(*d));
  if (auto s = std::get_if<std::string>(fValue)) {
    int64_t v = 0;
    const char *b = s->data();
    auto r = std::from_chars(b, b + s->size(), v);
    // The whole text must be a number: an empty text, "12 " and "+12" all raise. A NULL does not,
    // it reads as 0.
    if (r.ec != std::errc() || r.ptr != b + s->size())
      throw EIBError("'" + *s + "' is not a valid integer value (column " + fName + ")");
    return v;
  }
  return 0;
}

int32_t TIBField::AsInteger() const { return int32_t(AsInt64()); }

double TIBField::AsDouble() const {
  if (auto d = std::get_if<double>(fValue))
    return *d;
  if (auto i = std::get_if<int64_t>(fValue))
    return double(*i);
  if (auto s = std::get_if<std::string>(fValue)) {
    double v = 0;
    const char *b = s->data();
    auto r = std::from_chars(b, b + s->size(), v);
    // "1,5" stops at the comma and raises, instead of passing as 1.
    if (r.ec != std::errc() || r.ptr != b + s->size())
      throw EIBError("'" + *s + "' is not a valid floating point value (column " + fName + ")");
    return v;
  }
  return 0;
}

// ---- TIBQuery

TIBQuery::TIBQuery(TIBDatabase &db, TIBTransaction &tr) : fDb(&db), fTr(&tr) { fDb->Attach(this); }

TIBQuery::~TIBQuery() {
  Unprepare();
  fDb->Detach(this);
}

void TIBQuery::SetSQL(const std::string &sql) {
  // The same text keeps the prepared statement together with its bound parameters. A new text is
  // prepared later, by the first call that needs it.
  if (sql == fSQL && fStmt)
    return;
  Unprepare();
  fSQL = sql;
}

bool TIBQuery::Prepared() const { return fStmt != nullptr; }

// The buffered rows and the cursor belong to the old transaction and are dropped; the prepared
// statement stays and runs in the new one.
void TIBQuery::SetTransaction(TIBTransaction &tr) {
  Close();
  fTr = &tr;
}

void TIBQuery::Unprepare() {
  Close();
  if (!fStmt)
    return;
  // Without a connection there is nothing to free in the engine, only the local part. The status
  // is not looked at, since destructors come through here.
  if (fDb->Connected()) {
    ISC_STATUS_ARRAY status;
    isc_stmt_handle h = fStmt->handle;
    isc_dsql_free_statement(status, &h, DSQL_drop);
  }
  fStmt.reset();
  fNames.clear();
}

// Does nothing when already prepared, so other methods call it freely. It starts a transaction
// when none is active and leaves it running.
void TIBQuery::Prepare() {
  if (fStmt)
    return;
  if (!fDb->Connected())
    throw EIBError("Database not connected");
  if (!fTr->InTransaction())
    fTr->StartTransaction();
  auto st = std::make_unique<IBStatement>();
  ISC_STATUS_ARRAY status;
  isc_db_handle db = fDb->Handle();
  isc_tr_handle tr = fTr->Handle();
  isc_dsql_allocate_statement(status, &db, &st->handle);
  detail::Check(status);
  // From here on the handle is freed with the statement on every path.
  fStmt = std::move(st);
  IBStatement &s = *fStmt;
  try {
    s.out.Resize(8);
    isc_dsql_prepare(status, &tr, &s.handle, 0, fSQL.c_str(), 3, s.out.get());
    detail::Check(status);
    // sqld is the number of columns, sqln the room for them. With 12 columns and room for 8, the
    // area is made anew for 12 and described a second time. The parameters below are handled
    // alike.
    if (s.out.get()->sqld > s.out.get()->sqln) {
      s.out.Resize(s.out.get()->sqld);
      isc_dsql_describe(status, &s.handle, 1, s.out.get());
      detail::Check(status);
    }
    s.out.AllocateBuffers();
    s.in.Resize(8);
    isc_dsql_describe_bind(status, &s.handle, 1, s.in.get());
    detail::Check(status);
    if (s.in.get()->sqld > s.in.get()->sqln) {
      s.in.Resize(s.in.get()->sqld);
      isc_dsql_describe_bind(status, &s.handle, 1, s.in.get());
      detail::Check(status);
    }
    const char item[] = {isc_info_sql_stmt_type};
    char answer[16];
    isc_dsql_sql_info(status, &s.handle, sizeof item, item, sizeof answer, answer);
    detail::Check(status);
    if (answer[0] == isc_info_sql_stmt_type) {
      const short len = short(isc_vax_integer(answer + 1, 2));
      s.type = int(isc_vax_integer(answer + 3, len));
    }
  } catch (...) {
    // Also resets fStmt, so that the next Prepare starts afresh instead of finding a half-built
    // statement.
    Unprepare();
    throw;
  }
  const int n = s.in.Count();
  s.maxChars.assign(size_t(n), -1);
  s.texts.assign(size_t(n), std::string());
  s.ints.assign(size_t(n), 0);
  s.doubles.assign(size_t(n), 0);
  s.nulls.assign(size_t(n), -1);
  for (int i = 0; i < n; ++i) {
    XSQLVAR &v = s.in.Var(i);
    const int t = v.sqltype & ~1;
    // sqllen counts bytes: a UTF8 parameter of 20 characters reports 80, and 80 / 4 gives 20. This
    // has to be read before the slot is overwritten below.
    if (t == SQL_TEXT || t == SQL_VARYING)
      s.maxChars[size_t(i)] = v.sqllen / BytesPerChar(v.sqlsubtype & 0xFF);
    // Until a value is bound a parameter is NULL.
    v.sqltype = SQL_TEXT | 1;
    // The described type gives way to an empty, nullable UTF8 text. Each Set function later puts
    // in the type it binds, and the engine converts the value to what the statement expects.
    v.sqlsubtype = 4;
    v.sqllen = 0;
    v.sqlscale = 0;
    v.sqldata = s.texts[size_t(i)].data();
    v.sqlind = &s.nulls[size_t(i)];
  }
  fNames.clear();
  for (int i = 0; i < s.out.Count(); ++i)
    fNames.push_back(ColumnName(s.out.Var(i)));
}

int TIBQuery::ParamCount() {
  Prepare();
  return fStmt->in.Count();
}

// Parameters count from 0. Preparing here lets a caller bind right after SetSQL.
void TIBQuery::CheckIndex(int index) {
  Prepare();
  if (index < 0 || index >= fStmt->in.Count())
    throw EIBError("Parameter " + std::to_string(index) + " out of range");
}

int TIBQuery::ParamMaxChars(int index) {
  CheckIndex(index);
  return fStmt->maxChars[size_t(index)];
}

void TIBQuery::SetNull(int index) {
  CheckIndex(index);
  // The slot keeps its last type and data pointer; a negative indicator makes the value NULL
  // whatever they say.
  fStmt->nulls[size_t(index)] = -1;
}

void TIBQuery::SetString(int index, const std::string &value, bool cut) {
  CheckIndex(index);
  const size_t i = size_t(index);
  std::string &t = fStmt->texts[i];
  t = AsUtf8(value);
  const int width = fStmt->maxChars[i];
  // Counts characters by their lead bytes and cuts in front of the first one too many, so no
  // character is split: "añbc" with width 3 becomes "añb". Non-text parameters have width -1 and
  // are not cut.
  if (cut && width >= 0) {
    int chars = 0;
    for (size_t k = 0; k < t.size(); ++k) {
      if ((static_cast<unsigned char>(t[k]) & 0xC0) != 0x80 && ++chars > width) {
        t.erase(k);
        break;
      }
    }
  }
  // sqllen is a signed 16-bit number and cannot hold more.
  if (t.size() > 32767)
    throw EIBError("Text parameter longer than 32767 bytes");
  XSQLVAR &v = fStmt->in.Var(index);
  v.sqltype = SQL_TEXT | 1;
  v.sqlsubtype = 4; // UTF8
  v.sqlscale = 0;
  v.sqllen = short(t.size());
  // Taken anew on each call, since giving the string a new value may move its bytes.
  v.sqldata = t.data();
  fStmt->nulls[i] = 0;
}

void TIBQuery::SetInteger(int index, int64_t value) {
  CheckIndex(index);
  const size_t i = size_t(index);
  // The value is copied into the statement, which must still hold it when the engine reads it at
  // execution.
  fStmt->ints[i] = value;
  XSQLVAR &v = fStmt->in.Var(index);
  v.sqltype = SQL_INT64 | 1;
  v.sqlsubtype = 0;
  v.sqlscale = 0;
  v.sqllen = 8;
  v.sqldata = reinterpret_cast<char *>(&fStmt->ints[i]);
  fStmt->nulls[i] = 0;
}

void TIBQuery::SetDouble(int index, double value) {
  CheckIndex(index);
  const size_t i = size_t(index);
  fStmt->doubles[i] = value;
  XSQLVAR &v = fStmt->in.Var(index);
  v.sqltype = SQL_DOUBLE | 1;
  v.sqlsubtype = 0;
  v.sqlscale = 0;
  v.sqllen = 8;
  v.sqldata = reinterpret_cast<char *>(&fStmt->doubles[i]);
  fStmt->nulls[i] = 0;
}

void TIBQuery::ExecSQL() {
  Prepare();
  // Ends a cursor left from an earlier run and drops its rows before the statement runs again.
  Close();
  if (!fTr->InTransaction())
    fTr->StartTransaction();
  IBStatement &s = *fStmt;
  ISC_STATUS_ARRAY status;
  isc_tr_handle tr = fTr->Handle();
  XSQLDA *in = s.in.Count() > 0 ? s.in.get() : nullptr;
  if (s.type == isc_info_sql_stmt_select || s.type == isc_info_sql_stmt_select_for_upd)
    throw EIBError("A select is run with Open");
  // A statement that returns values without being a select, such as INSERT with RETURNING. Its one
  // row arrives with the call itself, so no cursor is opened; it is buffered as the current row
  // for Fields to read.
  if (s.out.Count() > 0) {
    isc_dsql_execute2(status, &tr, &s.handle, 1, in, s.out.get());
    detail::Check(status);
    std::vector<TIBValue> row;
    row.reserve(size_t(s.out.Count()));
    for (int i = 0; i < s.out.Count(); ++i)
      row.push_back(ReadVar(s.out.Var(i), fDb->Handle(), fTr->Handle()));
    fRows.push_back(std::move(row));
    fActive = true;
    fEof = fBof = false;
    fCurrent = 0;
  } else {
    isc_dsql_execute(status, &tr, &s.handle, 1, in);
    detail::Check(status);
  }
}

int64_t TIBQuery::RowsAffected() {
  if (!fStmt)
    return 0;
  const char item[] = {isc_info_sql_records};
  char answer[64];
  ISC_STATUS_ARRAY status;
  isc_dsql_sql_info(status, &fStmt->handle, sizeof item, item, sizeof answer, answer);
  detail::Check(status);
  if (answer[0] != isc_info_sql_records)
    return 0;
  int64_t total = 0;
  // Skips the outer tag and its two-byte length. Items of tag, length and count follow up to
  // isc_info_end; only inserts, updates and deletes are added up, so rows merely read by an update
  // do not count.
  const char *p = answer + 3;
  while (p < answer + sizeof answer && *p != isc_info_end) {
    const char tag = *p++;
    const short len = short(isc_vax_integer(p, 2));
    p += 2;
    const int64_t count = isc_vax_integer(p, len);
    p += len;
    if (tag == isc_info_req_insert_count || tag == isc_info_req_update_count ||
        tag == isc_info_req_delete_count)
      total += count;
  }
  return total;
}

void TIBQuery::Open() {
  Prepare();
  Close();
  if (!fTr->InTransaction())
    fTr->StartTransaction();
  IBStatement &s = *fStmt;
  ISC_STATUS_ARRAY status;
  isc_tr_handle tr = fTr->Handle();
  XSQLDA *in = s.in.Count() > 0 ? s.in.get() : nullptr;
  isc_dsql_execute(status, &tr, &s.handle, 1, in);
  detail::Check(status);
  fCursorOpen = true;
  fActive = true;
  // The first row is fetched at once, because only then is it known whether the result is empty.
  // An empty result has both fBof and fEof set.
  FetchTo(1);
  fCurrent = 0;
  fBof = true;
  fEof = fRows.empty();
}

void TIBQuery::CloseCursor() {
  if (!fCursorOpen)
    return;
  // Cleared first: this flag is what keeps FetchTo going, and a second call then does nothing.
  fCursorOpen = false;
  // The commit of the transaction may have closed the cursor already.
  ISC_STATUS_ARRAY status;
  if (fDb->Connected())
    isc_dsql_free_statement(status, &fStmt->handle, DSQL_close);
}

void TIBQuery::Close() {
  CloseCursor();
  fRows.clear();
  fActive = false;
  fEof = fBof = true;
  fCurrent = 0;
}

void TIBQuery::FetchRow() {
  IBStatement &s = *fStmt;
  ISC_STATUS_ARRAY status;
  const ISC_STATUS rc = isc_dsql_fetch(status, &s.handle, 1, s.out.get());
  // 100 marks the end of the rows. Closing the cursor here ends the loop in FetchTo.
  if (rc == 100) {
    CloseCursor();
    return;
  }
  if (rc != 0) {
    // CloseCursor uses a status vector of its own, so the error of the fetch is still intact for
    // the check.
    CloseCursor();
    detail::Check(status);
  }
  // Room grows in steps of BufferChunks rows; zero or less counts as 1.
  if (fRows.size() == fRows.capacity())
    fRows.reserve(fRows.size() + size_t(BufferChunks > 0 ? BufferChunks : 1));
  std::vector<TIBValue> row;
  row.reserve(size_t(s.out.Count()));
  // The values are copied, since the next fetch writes into the same column buffers.
  for (int i = 0; i < s.out.Count(); ++i)
    row.push_back(ReadVar(s.out.Var(i), fDb->Handle(), fTr->Handle()));
  fRows.push_back(std::move(row));
}

// May stop short of `wanted` when the rows run out, so callers compare with fRows.size()
// afterwards.
void TIBQuery::FetchTo(int64_t wanted) {
  while (fCursorOpen && int64_t(fRows.size()) < wanted)
    FetchRow();
}

void TIBQuery::First() {
  fCurrent = 0;
  fBof = true;
  fEof = fRows.empty();
}

void TIBQuery::Next() {
  if (fRows.empty()) {
    fEof = true;
    return;
  }
  // Reads ahead only from the last buffered row: at row 0 with one row held and BufferChunks 100,
  // it asks for 101 rows.
  if (fCurrent + 1 >= int64_t(fRows.size()))
    FetchTo(fCurrent + 1 + (BufferChunks > 0 ? BufferChunks : 1));
  if (fCurrent + 1 < int64_t(fRows.size())) {
    ++fCurrent;
    fBof = false;
  } else {
    // fCurrent stays on the last row, so fields remain readable after the end and a following
    // Prior goes to the row before it.
    fEof = true;
  }
}

void TIBQuery::Prior() {
  if (fCurrent > 0) {
    --fCurrent;
    fEof = false;
  } else {
    fBof = true;
  }
}

// No result reaches this count, so fetching runs until the cursor closes, with all rows held in
// memory.
void TIBQuery::FetchAll() { FetchTo(INT64_MAX); }

void TIBQuery::Last() {
  FetchAll();
  fCurrent = fRows.empty() ? 0 : int64_t(fRows.size()) - 1;
  // Set although the last row is current, while Next sets it only on a step past that row.
  fEof = true;
  fBof = fRows.empty();
}

// Moves as far as the rows allow and returns the distance really covered. With 5 rows, MoveBy(4)
// from index 3 stops at index 4, sets fEof and returns 1; MoveBy(-3) from index 1 stops at 0, sets
// fBof and returns -1.
int64_t TIBQuery::MoveBy(int64_t n) {
  const int64_t from = fCurrent;
  if (n > 0) {
    FetchTo(fCurrent + n + 1);
    const int64_t to = std::min<int64_t>(fCurrent + n, int64_t(fRows.size()) - 1);
    fEof = fCurrent + n > to;
    // An empty result gives -1 here; the position is kept at 0.
    fCurrent = to < 0 ? 0 : to;
    fBof = false;
  } else if (n < 0) {
    const int64_t to = std::max<int64_t>(fCurrent + n, 0);
    fBof = fCurrent + n < 0;
    fCurrent = to;
    fEof = false;
  }
  return fCurrent - from;
}

// Records count from 1. When the number is out of range the position stays as it was, though rows
// fetched on the way remain buffered.
bool TIBQuery::SetRecNo(int64_t n) {
  if (n < 1)
    return false;
  FetchTo(n);
  if (n > int64_t(fRows.size()))
    return false;
  fCurrent = n - 1;
  fEof = fBof = false;
  return true;
}

void TIBQuery::GotoBookmark(const TBookmark &b) {
  if (!BookmarkValid(b))
    throw EIBError("Bookmark not found");
  fCurrent = b.recNo - 1;
  fEof = fBof = false;
}

TIBField TIBQuery::Fields(int index) const {
  if (index < 0 || index >= int(fNames.size()))
    throw EIBError("Field index " + std::to_string(index) + " out of range");
  // The field gets a pointer into the buffered row, not a copy, so it must not be used after
  // Close. Before Open, a known index gives a NULL.
  const TIBValue *v = fRows.empty() ? &kNull : &fRows[size_t(fCurrent)][size_t(index)];
  return TIBField(fNames[size_t(index)], v);
}

// The name must match exactly, including case; unquoted SQL names arrive in upper case. Of several
// columns with one name the first is taken.
TIBField TIBQuery::FieldByName(const std::string &name) const {
  for (size_t i = 0; i < fNames.size(); ++i)
    if (fNames[i] == name)
      return Fields(int(i));
  throw EIBError("Field '" + name + "' not found");
}

} // namespace plat
