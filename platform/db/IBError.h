#pragma once
// The one failure of the database layer: a call into the engine that did not
// succeed. It carries the engine's own text (every line of its status vector,
// joined by '\n'), the engine's error codes in the order the vector gives
// them, the SQL code and the SQLSTATE, so that callers can tell a conflict
// between writers (worth redoing) from a real failure.

#include "platform/rtl/Exception.h"

#include <cstdint>
#include <string>
#include <vector>

namespace plat {

class EIBError : public Exception {
public:
  EIBError(std::string message, std::vector<int64_t> codes = {}, int sqlCode = 0, std::string sqlState = {})
      : Exception(std::move(message)), fCodes(std::move(codes)), fSQLCode(sqlCode),
        fSQLState(std::move(sqlState)) {}

  // Engine error codes (335544336 and the like), outermost first.
  const std::vector<int64_t> &Codes() const { return fCodes; }
  // The first code, 0 for a failure the layer itself found.
  int64_t IBErrorCode() const { return fCodes.empty() ? 0 : fCodes.front(); }
  int SQLCode() const { return fSQLCode; }
  const std::string &SQLState() const { return fSQLState; }
  bool HasCode(int64_t code) const;

  // Another transaction holds or changed the rows: a deadlock, an update or
  // lock conflict, or the lock wait that timed out.
  bool IsConflict() const;
  // A primary or unique key that another writer took first.
  bool IsUniqueViolation() const;

private:
  std::vector<int64_t> fCodes;
  int fSQLCode;
  std::string fSQLState;
};

} // namespace plat
