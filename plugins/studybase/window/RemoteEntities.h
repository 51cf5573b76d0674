#pragma once
// The remote DICOM nodes of RemoteEntities as the database window reads and
// writes them: the settings page edits them, the query/retrieve page lists
// the query servers and the select dialog the storage destinations. Every
// call runs in a transaction of its own on the window's connection; a
// failure raises.

#include "platform/db/IBQuery.h"

#include <cstdint>
#include <string>
#include <vector>

namespace plat {
class TIBDatabase;
}

namespace studybase {

class RemoteEntities {
public:
  // The ten columns the settings page edits, in its order.
  static const char *const Columns[10];
  // Whether a column of Columns holds a port (an integer).
  static bool IsPort(int column);
  // The storage destinations, every column, in name order: the statement a
  // cursor of the select dialog opens.
  static const char *const StorageDestinations;

  struct Row {
    int64_t uid = 0;
    std::vector<std::string> values; // the Columns as text
  };
  struct QueryServer {
    int uid = 0;
    std::string name, description, title;
  };

  // The connection must outlive the object.
  explicit RemoteEntities(plat::TIBDatabase &db) : fDb(db) {}

  // Every row in name order.
  std::vector<Row> All() const;
  // A new row, its uid from the generator, or the row `uid` rewritten; one
  // value a column of Columns (monostate: NULL).
  void Insert(const std::vector<plat::TIBValue> &values) const;
  void Update(int64_t uid, const std::vector<plat::TIBValue> &values) const;
  void Delete(int64_t uid) const;
  // The rows with a query title, in name order.
  std::vector<QueryServer> QueryServers() const;

private:
  void Write(const std::string &sql, const std::vector<plat::TIBValue> &values, const int64_t *uid) const;
  plat::TIBDatabase &fDb;
};

} // namespace studybase
