#pragma once
// The failure check of the benchmarks' straight calls into the client
// library: a failed call raises with the library's own text.

#include <ibase.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace studydb_bench {

[[noreturn]] inline void Fail(const ISC_STATUS *st) {
  char line[512];
  std::string m;
  const ISC_STATUS *p = st;
  while (fb_interpret(line, sizeof line, &p) > 0)
    m += std::string(line) + "\n";
  throw std::runtime_error(m);
}

} // namespace studydb_bench

// Runs the call with a fresh status vector `st` and raises when it failed.
#define CHECK(call)                                                                                          \
  do {                                                                                                       \
    ISC_STATUS_ARRAY st;                                                                                     \
    call;                                                                                                    \
    if (st[0] == 1 && st[1])                                                                                 \
      studydb_bench::Fail(st);                                                                               \
  } while (0)

namespace studydb_bench {

// One statement straight through the client library: prepared with up to
// eight result columns, each given the room its type needs, its parameters
// bound as texts or 64-bit integers.
struct Raw {
  isc_stmt_handle h = 0;
  std::vector<char> in, out, outData;
  std::vector<short> inInd, outInd;
  std::vector<int64_t> ints;
  XSQLDA *In() { return reinterpret_cast<XSQLDA *>(in.data()); }
  XSQLDA *Out() { return reinterpret_cast<XSQLDA *>(out.data()); }

  void Prepare(isc_db_handle *db, isc_tr_handle *tr, const std::string &sql, int params) {
    CHECK(isc_dsql_allocate_statement(st, db, &h));
    out.assign(XSQLDA_LENGTH(8), 0);
    Out()->version = SQLDA_VERSION1;
    Out()->sqln = 8;
    CHECK(isc_dsql_prepare(st, tr, &h, 0, sql.c_str(), 3, Out()));
    if (Out()->sqld > Out()->sqln)
      throw std::runtime_error("more than eight result columns: " + sql);
    // Each column on an 8-byte boundary, a varying text with its length.
    std::vector<size_t> at;
    size_t size = 0;
    for (int i = 0; i < Out()->sqld; ++i) {
      at.push_back(size);
      size += (size_t(Out()->sqlvar[i].sqllen) + 2 + 7) / 8 * 8;
    }
    outData.assign(size + 8, 0);
    outInd.assign(size_t(Out()->sqld) + 1, 0);
    for (int i = 0; i < Out()->sqld; ++i) {
      Out()->sqlvar[i].sqldata = outData.data() + at[size_t(i)];
      Out()->sqlvar[i].sqlind = &outInd[size_t(i)];
    }
    in.assign(XSQLDA_LENGTH(params), 0);
    In()->version = SQLDA_VERSION1;
    In()->sqln = short(params);
    In()->sqld = short(params);
    inInd.assign(size_t(params), 0);
    ints.assign(size_t(params), 0);
  }
  void Text(int i, const std::string &s) {
    XSQLVAR &v = In()->sqlvar[i];
    v.sqltype = SQL_TEXT | 1;
    v.sqlsubtype = 4;
    v.sqllen = short(s.size());
    v.sqldata = const_cast<char *>(s.data());
    v.sqlind = &inInd[size_t(i)];
  }
  void Int(int i, int64_t n) {
    XSQLVAR &v = In()->sqlvar[i];
    ints[size_t(i)] = n;
    v.sqltype = SQL_INT64 | 1;
    v.sqlscale = 0;
    v.sqllen = 8;
    v.sqldata = reinterpret_cast<char *>(&ints[size_t(i)]);
    v.sqlind = &inInd[size_t(i)];
  }
  std::string Column(int i) {
    const XSQLVAR &v = Out()->sqlvar[i];
    const short len = *reinterpret_cast<const short *>(v.sqldata);
    return std::string(v.sqldata + 2, size_t(len));
  }
  int Returned() { return Integer(0); }
  // An INTEGER or BIGINT result column.
  int64_t Integer(int i) {
    const XSQLVAR &v = Out()->sqlvar[i];
    if ((v.sqltype & ~1) == SQL_INT64)
      return *reinterpret_cast<const int64_t *>(v.sqldata);
    return *reinterpret_cast<const int32_t *>(v.sqldata);
  }
  bool Null(int i) { return (Out()->sqlvar[i].sqltype & 1) && outInd[size_t(i)] < 0; }
  void NullParam(int i) {
    Int(i, 0);
    inInd[size_t(i)] = -1;
  }
};

// The database attached as DICOM in UTF8, and the read-committed write
// transaction the services use.
inline isc_db_handle Attach(const std::string &file) {
  isc_db_handle db = 0;
  const char dpb[] = {isc_dpb_version1,
                      isc_dpb_user_name,
                      5,
                      'D',
                      'I',
                      'C',
                      'O',
                      'M',
                      isc_dpb_lc_ctype,
                      4,
                      'U',
                      'T',
                      'F',
                      '8'};
  CHECK(isc_attach_database(st, 0, file.c_str(), &db, sizeof dpb, dpb));
  return db;
}
inline void Begin(isc_db_handle &db, isc_tr_handle &tr) {
  const char tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed, isc_tpb_rec_version,
                      isc_tpb_wait};
  CHECK(isc_start_transaction(st, &tr, 1, &db, short(sizeof tpb), tpb));
}
// Runs the prepared statement and hands each result row to the caller.
template <class Row> void Fetch(isc_tr_handle &tr, Raw &r, Row &&row) {
  CHECK(isc_dsql_execute(st, &tr, &r.h, 1, r.In()));
  ISC_STATUS_ARRAY fst;
  while (isc_dsql_fetch(fst, &r.h, 1, r.Out()) == 0)
    row();
  isc_dsql_free_statement(fst, &r.h, DSQL_close);
}

} // namespace studydb_bench
