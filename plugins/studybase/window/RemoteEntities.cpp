/*
 * Reads and writes the RemoteEntities table, building most of its SQL from the Columns array. That
 * array's order is shared by the SELECT, INSERT and UPDATE texts, by Row::values and by the
 * positions of the bound parameters, so incoming values have to follow it. Insert and Update only
 * build the text and leave binding and running it to Write.
 */
#include "plugins/studybase/window/RemoteEntities.h"

#include "platform/db/IBDatabase.h"
#include "studydb/Statements.h"

#include <cstdlib>

namespace studybase {

const char *const RemoteEntities::Columns[10] = {
    "name",          "description", "storageSCPTitle", "storageNode", "storagePort",
    "querySCPTitle", "queryNode",   "queryPort",       "quillNode",   "quillPort"};

const char *const RemoteEntities::StorageDestinations =
    "SELECT * FROM \"RemoteEntities\" WHERE \"storageSCPTitle\" IS NOT NULL ORDER BY \"name\"";

// Zero-based places of storagePort, queryPort and quillPort; they must move along with any change
// to Columns.
bool RemoteEntities::IsPort(int column) { return column == 4 || column == 7 || column == 9; }

std::vector<RemoteEntities::Row> RemoteEntities::All() const {
  std::vector<Row> rows;
  plat::TIBTransaction tr(fDb);
  plat::TIBQuery q(fDb, tr);
  std::string sql = "SELECT \"uid\"";
  for (const char *c : Columns)
    sql += std::string(", \"") + c + "\"";
  q.SetSQL(sql + " FROM \"RemoteEntities\" ORDER BY \"name\"");
  for (q.Open(); !q.Eof(); q.Next()) {
    Row r;
    r.uid = q.Fields(0).AsInt64();
    // Field 0 is the uid, so column i is read from field i + 1.
    for (int i = 0; i < 10; ++i)
      r.values.push_back(q.Fields(i + 1).AsString());
    rows.push_back(std::move(r));
  }
  q.Close();
  tr.Commit();
  return rows;
}

void RemoteEntities::Insert(const std::vector<plat::TIBValue> &values) const {
  std::string sql = "INSERT INTO \"RemoteEntities\" (\"uid\"";
  for (const char *c : Columns)
    sql += std::string(", \"") + c + "\"";
  // The uid comes from the generator and not from values. Generators stand outside transactions,
  // so a failed insert can leave a gap in the numbers.
  sql += ") VALUES (GEN_ID(\"REMOTEUID_NO\", 1)";
  for (size_t i = 0; i < 10; ++i)
    sql += ", ?";
  Write(sql + ")", values, nullptr);
}

void RemoteEntities::Update(int64_t uid, const std::vector<plat::TIBValue> &values) const {
  std::string sql = "UPDATE \"RemoteEntities\" SET ";
  for (size_t i = 0; i < 10; ++i)
    sql += std::string(i ? ", \"" : "\"") + Columns[i] + "\" = ?";
  Write(sql + " WHERE \"uid\" = ?", values, &uid);
}

void RemoteEntities::Write(const std::string &sql, const std::vector<plat::TIBValue> &values,
                           const int64_t *uid) const {
  plat::TIBTransaction tr(fDb);
  plat::TIBQuery q(fDb, tr);
  q.SetSQL(sql);
  // Ports have to arrive as int64_t and text as std::string; whatever else the variant holds is
  // bound as NULL.
  for (size_t i = 0; i < values.size(); ++i) {
    if (const auto *n = std::get_if<int64_t>(&values[i]))
      q.SetInteger(int(i), *n);
    else if (const auto *s = std::get_if<std::string>(&values[i]))
      q.SetString(int(i), *s);
    else
      q.SetNull(int(i));
  }
  // Only Update passes a uid. Its placeholder follows those of the ten columns, hence index 10,
  // which fits only when values has exactly ten entries.
  if (uid)
    q.SetInteger(10, *uid);
  q.ExecSQL();
  tr.Commit();
}

void RemoteEntities::Delete(int64_t uid) const {
  plat::TIBTransaction tr(fDb);
  plat::TIBQuery q(fDb, tr);
  q.SetSQL("DELETE FROM \"RemoteEntities\" WHERE \"uid\" = ?");
  q.SetInteger(0, uid);
  try {
    q.ExecSQL();
    tr.Commit();
  } catch (...) {
    // Ends the transaction before the error goes on to the caller.
    tr.Rollback();
    throw;
  }
}

std::vector<RemoteEntities::QueryServer> RemoteEntities::QueryServers() const {
  std::vector<QueryServer> servers;
  for (const auto &r :
       studydb::sql::Rows(fDb, "SELECT \"uid\", \"name\", \"description\", \"querySCPTitle\" FROM "
                               "\"RemoteEntities\" WHERE \"querySCPTitle\" IS NOT NULL ORDER BY \"name\""))
    servers.push_back({std::atoi(r[0].c_str()), r[1], r[2], r[3]});
  return servers;
}

} // namespace studybase
