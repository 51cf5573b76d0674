// The remote entities as the settings, query/retrieve and select pages read
// and write them, on a fresh database.

#include "plugins/studybase/window/RemoteEntities.h"
#include "plugins/studybase/window/tests/DBWindowFixture.h"
#include "studydb/Statements.h"

#include "platform/db/IBDatabase.h"

#include <gtest/gtest.h>

using namespace dbwindow_test;
using studybase::RemoteEntities;

namespace {

// Builds one row's ten values by column position: 0 is the name, 2 the storage title, 4 the port
// and 5 the query title. An empty query title leaves slot 5 unset, so the column is stored as NULL
// instead of as an empty text.
std::vector<plat::TIBValue> Values(const std::string &name, const std::string &queryTitle, int64_t port) {
  std::vector<plat::TIBValue> v(10);
  v[0] = name;
  v[2] = "STORE_" + name;
  v[4] = port;
  if (!queryTitle.empty())
    v[5] = queryTitle;
  return v;
}

TEST(RemoteEntitiesTest, RowsAreWrittenReadInNameOrderAndDeleted) {
  const std::string db = studybase_test::FreshDatabase();
  auto lease = studydb::DicomDatabase::Acquire(db);
  const RemoteEntities table(lease->Database());
  table.Insert(Values("ZULU", "QZ", 104));
  // ALPHA goes in second but must be read first, so the order can only come from the name.
  table.Insert(Values("ALPHA", "", 11112));
  auto rows = table.All();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].values[0], "ALPHA");
  EXPECT_EQ(rows[0].values[2], "STORE_ALPHA");
  EXPECT_EQ(rows[0].values[4], "11112");
  EXPECT_EQ(rows[0].values[5], "") << "NULL reads empty";
  EXPECT_NE(rows[0].uid, rows[1].uid);

  // The new name BRAVO still sorts before ZULU, so both rows keep their index after the update.
  table.Update(rows[0].uid, Values("BRAVO", "QB", 105));
  rows = table.All();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].values[0], "BRAVO");
  EXPECT_EQ(rows[0].values[4], "105");
  EXPECT_EQ(rows[1].values[0], "ZULU") << "only the row named was rewritten";

  // Only rows with a query title serve queries.
  table.Update(rows[1].uid, Values("ZULU", "", 104));
  // ZULU has just lost its query title, which leaves BRAVO as the one server. Its uid is compared
  // with the row read before, as an update keeps the uid.
  const auto servers = table.QueryServers();
  ASSERT_EQ(servers.size(), 1u);
  EXPECT_EQ(servers[0].uid, rows[0].uid);
  EXPECT_EQ(servers[0].name, "BRAVO");
  EXPECT_EQ(servers[0].title, "QB");

  table.Delete(rows[0].uid);
  rows = table.All();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].values[0], "ZULU");
}

TEST(RemoteEntitiesTest, StorageDestinationsAreTheRowsWithAStorageTitle) {
  const std::string db = studybase_test::FreshDatabase();
  {
    // The block ends the writer before the lease is taken, so the read below sees finished rows.
    DBRows rows(db);
    rows.Exec(R"(INSERT INTO "RemoteEntities" ("uid", "name", "storageSCPTitle") VALUES (1, 'B', 'SB'))", {});
    rows.Exec(R"(INSERT INTO "RemoteEntities" ("uid", "name", "querySCPTitle") VALUES (2, 'A', 'QA'))", {});
    rows.Exec(R"(INSERT INTO "RemoteEntities" ("uid", "name", "storageSCPTitle") VALUES (3, 'C', 'SC'))", {});
  }
  auto lease = studydb::DicomDatabase::Acquire(db);
  std::string names;
  // Column 1 of the statement is the name. Row A has only a query title and must be missing from
  // the result.
  for (const auto &row : studydb::sql::Rows(lease->Database(), RemoteEntities::StorageDestinations))
    names += row[1] + ";";
  EXPECT_EQ(names, "B;C;");
  // IsPort has to agree with the column names for all ten positions, so a column that is added or
  // moved must be changed in both.
  for (int c = 0; c < 10; ++c)
    EXPECT_EQ(RemoteEntities::IsPort(c),
              std::string(RemoteEntities::Columns[c]).find("Port") != std::string::npos)
        << RemoteEntities::Columns[c];
}

} // namespace
