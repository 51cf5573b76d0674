/*
 * Checks script splitting on plain strings, then runs whole scripts against a fresh database. The
 * split cases need no engine; the run cases read the rows back through a query.
 */
#include "platform/db/IBScript.h"
#include "platform/db/IBQuery.h"
#include "platform/db/tests/DbTestEnv.h"

#include <gtest/gtest.h>

using plat::TIBScript;

namespace {

TEST(IBScriptSplit, StatementsEndAtTheTerminatorOnly) {
  // Each case pairs a script with the exact list expected. Comments before a statement vanish,
  // while one inside it stays, as in "A -- tail;".
  struct Case {
    const char *script;
    std::vector<std::string> statements;
  } cases[] = {
      {"A; B;", {"A", "B"}},
      {"A;\n  B", {"A", "B"}},
      {"INSERT INTO T VALUES ('a;b', 'it''s;');", {"INSERT INTO T VALUES ('a;b', 'it''s;')"}},
      {"CREATE TABLE \"x;y\" (A INT);", {"CREATE TABLE \"x;y\" (A INT)"}},
      {"-- a; comment\nA; /* b; */ B;", {"A", "B"}},
      {"A -- tail; \n;", {"A -- tail;"}},
      {"SET TERM ^ ;\nCREATE TRIGGER X AS BEGIN A; B; END^\nSET TERM ; ^\nC;",
       {"CREATE TRIGGER X AS BEGIN A; B; END", "C"}},
      {"set term !! ;\nA; B!!\nset term ;!!\nC;", {"A; B", "C"}},
      {"  \n-- only a comment\n", {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.script);
    EXPECT_EQ(TIBScript::Split(c.script), c.statements);
  }
  // No current terminator closes the line, so Split throws instead of guessing where it ends.
  EXPECT_THROW(TIBScript::Split("SET TERM ^"), plat::EIBError);
}

class IBScriptRun : public db_test::FreshDatabase {};

TEST_F(IBScriptRun, RunsDefinitionsTriggersAndRows) {
  // Both rows are inserted with ID 0 and the trigger numbers them 1 and 2, so the IDs read below
  // prove that its body, semicolons included, arrived whole.
  TIBScript::Run(db, "CREATE TABLE T (ID INTEGER NOT NULL, S VARCHAR(8));\n"
                     "CREATE GENERATOR G;\n"
                     "SET TERM ^ ;\n"
                     "CREATE TRIGGER TT FOR T BEFORE INSERT AS BEGIN NEW.ID = GEN_ID(G, 1); END^\n"
                     "SET TERM ; ^\n"
                     "INSERT INTO T (ID, S) VALUES (0, 'a;b');\n"
                     "INSERT INTO T (ID, S) VALUES (0, 'c');\n"
                     "COMMIT;\n");
  plat::TIBTransaction tr(db);
  plat::TIBQuery q(db, tr);
  q.SetSQL("SELECT ID, S FROM T ORDER BY ID");
  q.Open();
  EXPECT_EQ(q.Fields(0).AsInteger(), 1);
  EXPECT_EQ(q.Fields(1).AsString(), "a;b");
  q.Next();
  EXPECT_EQ(q.Fields(0).AsInteger(), 2);
  tr.Commit();

  try {
    // U is new and succeeds; T exists from the first script, so the error must quote the second
    // statement.
    TIBScript::Run(db, "CREATE TABLE U (A INTEGER);\nCREATE TABLE T (B INTEGER);\n");
    FAIL();
  } catch (const plat::EIBError &e) {
    EXPECT_NE(e.Message().find("Statement: CREATE TABLE T (B INTEGER)"), std::string::npos) << e.Message();
  }
}

} // namespace
