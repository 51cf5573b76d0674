/*
 * A grid is driven over five rows through a cursor that wraps a database query, to show that grid
 * and query stay on the same record. The rows exist for the grid between Open and Close of the
 * cursor.
 */
#include "plugins/studybase/ui/TIBQueryCursor.h"

#include "platform/db/IBQuery.h"
#include "plugins/studybase/tests/StudybaseTestEnv.h"
#include "rowpane/TSDBGrid.h"
#include "studydb/DicomDatabase.h"

#include <gtest/gtest.h>

TEST(IBQueryCursor, GridMovesTheQuery) {
  const std::string db = studybase_test::FreshDatabase();
  for (int i = 1; i <= 5; ++i)
    studybase_test::Rows(db, "INSERT INTO \"RemoteEntities\" (\"uid\", \"name\") VALUES (?, ?)",
                         {std::to_string(i), "node " + std::to_string(i)});
  auto lease = studydb::DicomDatabase::Acquire(db);
  plat::TIBTransaction tr(lease->Database());
  plat::TIBQuery q(lease->Database(), tr);
  q.SetSQL("SELECT \"uid\", \"name\" FROM \"RemoteEntities\" ORDER BY \"uid\"");
  {
    TIBQueryCursor cursor(q);
    int scrolls = 0;
    cursor.AfterScroll = [&] { ++scrolls; };
    TSDBGrid grid;
    grid.SetColumns({{"name", "Name"}});
    grid.SetDataSource(&cursor);
    EXPECT_EQ(grid.model()->rowCount(), 0);
    cursor.Open();
    ASSERT_EQ(grid.model()->rowCount(), 5);
    // Model rows count from 0 and RecNo from 1, so row 3 is "node 4". Reading it for display must
    // leave the query on its first record, which the next check shows.
    EXPECT_EQ(grid.model()->data(grid.model()->index(3, 0)).toString(), "node 4");
    EXPECT_EQ(q.RecNo(), 1);
    grid.DoMouseWheelDown(0);
    grid.DoMouseWheelDown(0);
    // One scroll per wheel step: two steps lead from record 1 to record 3.
    EXPECT_EQ(scrolls, 2);
    EXPECT_EQ(q.RecNo(), 3);
    EXPECT_EQ(q.FieldByName("name").AsString(), "node 3");
    cursor.Close();
    EXPECT_EQ(grid.model()->rowCount(), 0);
    // With the cursor closed there is no record to move to, and the wheel reports that it did
    // nothing.
    EXPECT_FALSE(grid.DoMouseWheelDown(0));
    grid.SetDataSource(nullptr);
  }
  tr.Commit();
}
