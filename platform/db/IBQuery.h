#pragma once
// A prepared statement with positional parameters ('?') and its result set.
//
// The statement is prepared once and can be run any number of times, with
// any transaction of its database. Parameters are bound values, never text
// spliced into the statement; a text that is not valid UTF-8 is taken as
// ISO 8859-1. A select's rows are fetched from the engine as they are needed,
// in chunks of BufferChunks rows, and kept, so that the result can be walked
// both ways, by record number (1-based) and by bookmark. INSERT ... RETURNING
// (and any statement that answers one row) leaves that row as the result.

#include "platform/db/IBDatabase.h"

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace plat {

namespace detail {
struct IBStatement;
}

// One value of a row or a parameter: NULL, an integer, a floating-point
// number or a text.
using TIBValue = std::variant<std::monostate, int64_t, double, std::string>;

class TIBField {
public:
  const std::string &Name() const { return fName; }
  bool IsNull() const;
  // Numbers as text in the shortest general form, NULL as "".
  std::string AsString() const;
  // Raises EIBError for a text that is no number; NULL reads 0.
  int32_t AsInteger() const;
  int64_t AsInt64() const;
  double AsDouble() const;

private:
  friend class TIBQuery;
  TIBField(std::string name, const TIBValue *value) : fName(std::move(name)), fValue(value) {}
  std::string fName;
  const TIBValue *fValue;
};

struct TBookmark {
  int64_t recNo = 0; // 0: no row
  bool operator==(const TBookmark &) const = default;
};

class TIBQuery {
public:
  TIBQuery(TIBDatabase &db, TIBTransaction &tr);
  ~TIBQuery();
  TIBQuery(const TIBQuery &) = delete;
  TIBQuery &operator=(const TIBQuery &) = delete;

  int BufferChunks = 1000;

  // Replaces the statement (closing and unpreparing the old one).
  void SetSQL(const std::string &sql);
  const std::string &SQL() const { return fSQL; }
  // Prepares the statement; starts the transaction when it is not active.
  void Prepare();
  bool Prepared() const;
  // Runs the statement as another transaction of the same database would.
  void SetTransaction(TIBTransaction &tr);

  // The parameter calls prepare the statement when needed.
  int ParamCount();
  void SetNull(int index);
  // With cut, a text wider than its column is cut to the column's width in
  // characters (never inside a character); without, the engine refuses it.
  void SetString(int index, const std::string &value, bool cut = false);
  void SetInteger(int index, int64_t value);
  void SetDouble(int index, double value);
  // The width of a text parameter in characters, -1 for other types.
  int ParamMaxChars(int index);

  // Runs a statement that is not a select; a returned row becomes the
  // current row. Prepares first when needed.
  void ExecSQL();
  // Runs a select and stands on its first row (Eof for an empty result).
  void Open();
  void Close();
  bool Active() const { return fActive; }
  // Rows inserted, updated or deleted by the last ExecSQL (asked of the
  // engine only when wanted).
  int64_t RowsAffected();

  // Navigation over the result.
  bool Eof() const { return fEof; }
  bool Bof() const { return fBof; }
  bool IsEmpty() const { return fRows.empty(); }
  void First();
  void Next();
  void Prior();
  void Last();
  // Moves by n rows (negative: back) and returns the rows actually moved.
  int64_t MoveBy(int64_t n);
  int64_t RecNo() const { return fRows.empty() ? 0 : fCurrent + 1; }
  // Stands on row n (1-based); false when there is no such row.
  bool SetRecNo(int64_t n);
  // Rows fetched so far; FetchAll first to learn the whole count.
  int64_t RecordCount() const { return int64_t(fRows.size()); }
  void FetchAll();
  TBookmark GetBookmark() const { return {RecNo()}; }
  bool BookmarkValid(const TBookmark &b) const { return b.recNo >= 1 && b.recNo <= RecordCount(); }
  void GotoBookmark(const TBookmark &b);

  int FieldCount() const { return int(fNames.size()); }
  TIBField Fields(int index) const;
  // Raises EIBError when the result has no such column.
  TIBField FieldByName(const std::string &name) const;

private:
  void Unprepare();
  void CheckIndex(int index);
  // Fetches until at least `wanted` rows are kept or the cursor is exhausted.
  void FetchTo(int64_t wanted);
  void FetchRow();
  void CloseCursor();

  TIBDatabase *fDb;
  TIBTransaction *fTr;
  std::string fSQL;
  std::unique_ptr<detail::IBStatement> fStmt;
  std::vector<std::string> fNames;
  std::vector<std::vector<TIBValue>> fRows;
  int64_t fCurrent = 0;
  bool fActive = false;
  bool fCursorOpen = false;
  bool fEof = true;
  bool fBof = true;
  static const TIBValue kNull;

  friend class TIBDatabase;
};

} // namespace plat
