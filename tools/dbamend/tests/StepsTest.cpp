// The session, frame and remote node steps on real embedded databases: what
// they add to the oldest layout, the rules the added keys and triggers keep,
// and what they leave alone on a file that has them already.
#include "tools/dbamend/Dbamend.h"
#include "tools/dbamend/tests/DbamendTestEnv.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace dbamend_test;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Rows_t = std::vector<std::vector<std::string>>;
using Lines = std::vector<std::string>;

namespace {

// The whole run; its log and exit code.
int FullRun(Lines *log = nullptr) {
  // Run opens and closes the database by itself, so no Open or Close belongs here; Steps below has
  // to make both calls.
  dbamend::Upgrade upgrade(true);
  const dbamend::RunResult r = upgrade.Run();
  // The log belongs to the upgrade object, which ends with this function, so the caller gets a
  // copy. The assignment replaces what the vector held, which lets a test pass the same vector
  // again for its second run.
  if (log)
    *log = upgrade.Log();
  return r.ExitCode();
}

// Chosen steps on the installed file; the log they wrote.
Lines Steps(const std::function<void(dbamend::Upgrade &)> &steps) {
  // The upgrade object lives only inside this helper. A test that wants a step's result or
  // UnitFailed() must store it in its own variable from within the lambda, as the callers below
  // do.
  dbamend::Upgrade upgrade(true);
  upgrade.Open(dbamend::DefaultLogin(dbamend::DatabaseFile()));
  steps(upgrade);
  // The connection is closed before the test goes on, so the queries that follow see the file
  // without the upgrade still attached to it.
  upgrade.Close();
  return upgrade.Log();
}

// A unit's heading and its "Success".
Lines Succeeded(const std::string &heading) { return {heading + "...\t", "Success"}; }

// Compares whole lines, so a heading has to be given with its "...\t". A check that a line is
// absent also holds for a misspelt one; change such texts together with the program's headings.
bool Has(const Lines &log, const std::string &line) {
  return std::find(log.begin(), log.end(), line) != log.end();
}

// The table name is quoted because the engine folds unquoted names to upper case and would not
// find "SessionLog". It is pasted into the text because an identifier cannot be a parameter.
std::string Count(const std::string &table) { return Value("SELECT COUNT(*) FROM \"" + table + "\""); }

// The delete rule of the foreign key from table.column.
std::string DeleteRule(const std::string &table, const std::string &column) {
  // The constraint leads in two directions: to RDB$REF_CONSTRAINTS for the rule, and through its
  // index to RDB$INDEX_SEGMENTS for the column. TRIM takes off the blanks with which the catalogue
  // pads its names. A column without a foreign key gives an empty string, which the test of the
  // taken key name relies on.
  return Value(
      "SELECT TRIM(k.RDB$DELETE_RULE) FROM RDB$RELATION_CONSTRAINTS c JOIN RDB$REF_CONSTRAINTS k "
      "ON k.RDB$CONSTRAINT_NAME = c.RDB$CONSTRAINT_NAME JOIN RDB$INDEX_SEGMENTS s ON s.RDB$INDEX_NAME = "
      "c.RDB$INDEX_NAME WHERE c.RDB$CONSTRAINT_TYPE = 'FOREIGN KEY' AND c.RDB$RELATION_NAME = ? AND "
      "s.RDB$FIELD_NAME = ?",
      {table, column});
}

// The 32 columns that move from ImageLevel to ImageFrame. With the 6 that stay behind they make up
// the 38 that the failed copy is checked against. One list serves the selects on both tables, so
// their rows can be compared cell by cell.
const char *const kFrameValues =
    "\"SamPerPix\", \"PhoInt\", \"Row\", \"Col\", \"BitAll\", \"BitSto\", \"PixRep\", \"PatOri\", "
    "\"ImageType\", \"AcqDat\", \"ContentDate\", \"AcqTim\", \"ContentTime\", \"AcqNum\", \"Echo\", "
    "\"SliceThickness\", \"ImaPosx\", \"ImaPosy\", \"ImaPosz\", \"ImaOriRx\", \"ImaOriRy\", \"ImaOriRz\", "
    "\"ImaOriCx\", \"ImaOriCy\", \"ImaOriCz\", \"DiffGradDirx\", \"DiffGradDiry\", \"DiffGradDirz\", "
    "\"bValue\", \"SliceLoc\", \"PixelSpacingR\", \"PixelSpacingC\"";

// Climbs from series 1.9.1 to its study and patient and returns the three counters as one text,
// such as "4 4 4". In SQL a null operand makes the whole concatenation null, so a counter without
// a value cannot pass for a number.
std::string SeriesCounts() {
  return Value(
      "SELECT s.\"NumSerRelIma\" || ' ' || t.\"NumStuRelIma\" || ' ' || p.\"NumPatRelIma\" FROM "
      "\"SeriesLevel\" s JOIN \"StudyLevel\" t ON t.\"StuInsUID\" = s.\"StuParent\" JOIN \"PatientLevel\" "
      "p ON p.\"PatID\" = t.\"PatParentID\" WHERE s.\"SerInsUID\" = '1.9.1'");
}

// An image of the series; `withValues` for an image table that still holds
// the frame values.
void InsertImage(const std::string &uid, int frames, bool withValues = false) {
  // Only the uid is bound; the frame count is pasted in as a number. Each variant closes the
  // column list itself and supplies its own values. The insert runs under the programs' login, so
  // the counting triggers are exercised with that login's rights.
  Execute("INSERT INTO \"ImageLevel\" (\"ImaNum\", \"SOPInsUID\", \"NumOfFrames\", \"SerParent\"" +
              std::string(withValues
                              ? ", \"SamPerPix\", \"PhoInt\", \"Row\", \"Col\", \"BitAll\", \"BitSto\", "
                                "\"PixRep\") VALUES (9, ?, " +
                                    std::to_string(frames) + ", '1.9.1', 1, 'MONOCHROME2', 2, 2, 16, 12, 0)"
                              : ") VALUES (9, ?, " + std::to_string(frames) + ", '1.9.1')"),
          {uid}, "DICOM");
}

} // namespace

// Checks the new layout in the catalogue first and then with real rows, because a delete rule can
// be read from the system tables but its effect on a chain of tables shows only when something is
// deleted.
TEST(Sessions, OldestDatabaseGetsTheSessionTablesWithTheirRules) {
  Install(Kind::Old0);
  Lines log;
  ASSERT_EQ(FullRun(&log), 0) << ::testing::PrintToString(log);
  // A session table made in this run already has DSCSeries and DCESeries, so the two units that
  // add them to an older table must leave no heading in the log.
  EXPECT_FALSE(Has(log, "Adding 'DSC' column to 'SessionFile' table...\t"));
  EXPECT_FALSE(Has(log, "Adding 'DCE' column to 'SessionFile' table...\t"));
  EXPECT_THAT(After(log, "Setting foreign key restriction"),
              ElementsAre("Setting foreign key restriction to 'LogSesUID' column in 'SeriesLog' table...\t",
                          "Success"));
  // The list is in column order: DSCSeries and DCESeries stand between DTISeries and StructSeries,
  // the same place the older tables get them in the next test.
  EXPECT_THAT(Columns("SessionFile"),
              ElementsAre("SessionID", "SessionName", "PatNam", "PatID", "BoldSeries", "DTISeries",
                          "DSCSeries", "DCESeries", "StructSeries", "Path", "InsertDateTime"));
  // SeriesLevel and SeriesLog existed before the run, so their new columns come last, where ALTER
  // TABLE puts an added column.
  EXPECT_EQ(Columns("SeriesLevel").back(), "Session");
  EXPECT_EQ(Columns("SeriesLog").back(), "LogSesUID");
  struct Key {
    const char *table, *column, *rule;
  };
  // CASCADE is for rows that mean nothing without their parent, such as the files of a job; SET
  // NULL keeps the row and only empties the reference. The deletes at the end of this test show
  // both on the same parent row.
  for (const Key &k : {Key{"SessionFile", "PatNam", "SET NULL"}, Key{"SessionLog", "SessionID", "CASCADE"},
                       Key{"SessionLog", "RemoteUID", "SET NULL"}, Key{"DesignLog", "LogSesUID", "SET NULL"},
                       Key{"DesignLog", "RemoteUID", "SET NULL"}, Key{"DesignLog", "DesignID", "CASCADE"},
                       Key{"FilesLog", "LogSesUID", "CASCADE"}, Key{"SeriesLog", "LogSesUID", "SET NULL"}})
    EXPECT_EQ(DeleteRule(k.table, k.column), k.rule) << k.table << "." << k.column;
  // Only the presence of a default is checked here, not its text.
  EXPECT_EQ(Value("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'SeriesLevel' AND "
                  "RDB$FIELD_NAME = 'Session' AND RDB$DEFAULT_SOURCE IS NOT NULL"),
            "1");
  for (const char *table : {"SessionFile", "SessionLog", "DesignLog", "FilesLog"}) {
    // The inner select sorts the privilege letters, so LIST joins them in a fixed order: delete,
    // insert, select and update for DICOM, with references (R) besides for ROOT. SYSDBA is left
    // out of the comparison.
    EXPECT_EQ(
        Rows("SELECT TRIM(RDB$USER), LIST(TRIM(RDB$PRIVILEGE), '') FROM (SELECT RDB$USER, RDB$PRIVILEGE "
             "FROM RDB$USER_PRIVILEGES WHERE RDB$RELATION_NAME = ? AND RDB$USER <> 'SYSDBA' ORDER BY 1, 2) "
             "GROUP BY 1 ORDER BY 1",
             {table}),
        (Rows_t{{"DICOM", "DISU"}, {"ROOT", "DIRSU"}}))
        << table;
  }

  // The keys come from the triggers, for the programs' login too.
  Execute("INSERT INTO \"DesignFile\" (\"DesignID\", \"TypeID\", \"Path\") VALUES (0, 3, '/d/a.des')", {},
          "DICOM");
  // The key is passed as 0 and the trigger puts in the next number, so this session becomes 1,
  // which the rows below refer to. The patient has to be one that the old file holds, since PatNam
  // is part of a foreign key.
  Execute("INSERT INTO \"SessionFile\" (\"SessionID\", \"PatNam\", \"PatID\", \"Path\") VALUES (0, "
          "'Old^Patient', "
          "'OLD0', '/s/one.ses')",
          {}, "DICOM");
  // Two jobs of the same session, numbered 1 and 2. The second is there to show what a delete of
  // the first leaves alone.
  for (int job = 0; job < 2; ++job)
    Execute("INSERT INTO \"SessionLog\" (\"LogSesUID\", \"SessionID\", \"RemoteUID\") VALUES (0, 1, 1)", {},
            "DICOM");
  for (const char *path : {"/s/a", "/s/b"})
    Execute("INSERT INTO \"FilesLog\" (\"LogFileUID\", \"LogSesUID\", \"Path\") VALUES (0, 1, ?)", {path},
            "DICOM");
  // Files 1 and 2 went to job 1; this third one belongs to job 2 and must outlive the first
  // delete.
  Execute("INSERT INTO \"FilesLog\" (\"LogFileUID\", \"LogSesUID\", \"Path\") VALUES (0, 2, '/s/c')", {},
          "DICOM");
  Execute("INSERT INTO \"DesignLog\" (\"LogDesUID\", \"LogSesUID\", \"DesignID\") VALUES (0, 1, 1)", {},
          "DICOM");
  Execute("INSERT INTO \"SeriesLog\" (\"LogSeUID\", \"SerInsUID\", \"LogSesUID\") VALUES (0, '1.9.1', 1)", {},
          "DICOM");
  // Three files and one design entry: each table counts with its own generator, so the design
  // entry gets 1 although other keys were handed out before it.
  EXPECT_EQ(Value("SELECT MAX(\"LogFileUID\") || ' ' || (SELECT \"LogDesUID\" FROM \"DesignLog\") FROM "
                  "\"FilesLog\""),
            "3 1");

  // Job 1 takes its files /s/a and /s/b with it, while the design and series entries stay with an
  // empty LogSesUID. File /s/c hangs on job 2 and is untouched.
  Execute("DELETE FROM \"SessionLog\" WHERE \"LogSesUID\" = 1");
  EXPECT_EQ(Rows("SELECT \"Path\" FROM \"FilesLog\""), (Rows_t{{"/s/c"}}));
  EXPECT_EQ(Rows("SELECT \"LogSesUID\", \"DesignID\" FROM \"DesignLog\""), (Rows_t{{"<null>", "1"}}));
  EXPECT_EQ(Rows("SELECT \"LogSesUID\", \"SerInsUID\" FROM \"SeriesLog\""), (Rows_t{{"<null>", "1.9.1"}}));
  // Two cascades in a row: the session removes job 2, and job 2 removes /s/c. The design entry
  // remains because neither its design nor anything else it cascades from was deleted.
  Execute("DELETE FROM \"SessionFile\"");
  EXPECT_EQ(Count("SessionLog"), "0");
  EXPECT_EQ(Count("FilesLog"), "0");
  EXPECT_EQ(Count("DesignLog"), "1");
}

TEST(Sessions, OlderSessionTableGetsItsSeriesColumnsInPlace) {
  struct Case {
    Kind kind;
    // Old1 gets the columns from the upgrade, with a default of 0; Current has them from the
    // schema, without one.
    const char *dscDefault; // of the added columns, null: as the schema has them
  };
  for (const Case &c : {Case{Kind::Old1, "DEFAULT 0"}, Case{Kind::Current, nullptr}}) {
    Install(c.kind);
    // Taken before the steps run, for the comparison that follows for Current; on Old1 the steps
    // do change the catalogue.
    const std::string catalogue = Catalogue();
    // Starts with the opposite of the expected result, so the check below proves that the step
    // returned false.
    bool created = true;
    // The order follows the dependencies: the session table before its columns, and the session
    // log before the SeriesLog column whose key points to it.
    const Lines log = Steps([&](dbamend::Upgrade &u) {
      created = u.AddSessionFileTable();
      u.AddDSCColumToSession();
      u.AddDCEColumToSession();
      u.AddSessionLogTable();
      u.AddSessionLogColumn();
    });
    EXPECT_FALSE(created);
    // The units report the same on both files: for Old1 the columns are really added, for Current
    // the engine's complaint that they exist is tolerated and also logged as "Success".
    for (const char *unit : {"Adding 'SessionFile' table", "Adding 'DSC' column to 'SessionFile' table",
                             "Adding 'DCE' column to 'SessionFile' table"})
      EXPECT_EQ(After(log, unit), Succeeded(unit));
    // A plain ADD would leave the two columns at the end; they have to end up before StructSeries,
    // as in a newly made table.
    EXPECT_THAT(Columns("SessionFile"),
                ElementsAre("SessionID", "SessionName", "PatNam", "PatID", "BoldSeries", "DTISeries",
                            "DSCSeries", "DCESeries", "StructSeries", "Path", "InsertDateTime"));
    const std::string defaults = c.dscDefault ? c.dscDefault : "<null>";
    // The default's source is a text blob, hence the cast. The query gives one row for each of the
    // two columns, so both must agree.
    EXPECT_EQ(Rows("SELECT CAST(RDB$DEFAULT_SOURCE AS VARCHAR(40)) FROM RDB$RELATION_FIELDS WHERE "
                   "RDB$RELATION_NAME = 'SessionFile' AND RDB$FIELD_NAME IN ('DSCSeries', 'DCESeries')"),
              (Rows_t{{defaults}, {defaults}}));
    if (c.kind == Kind::Current) {
      // A series log that has the column keeps its one key to the sessions.
      EXPECT_FALSE(
          Has(log, "Setting foreign key restriction to 'LogSesUID' column in 'SeriesLog' table...\t"));
      EXPECT_EQ(Catalogue(), catalogue);
      EXPECT_EQ(
          Value("SELECT COUNT(*) FROM RDB$RELATION_CONSTRAINTS WHERE RDB$RELATION_NAME = 'SeriesLog' AND "
                "RDB$CONSTRAINT_TYPE = 'FOREIGN KEY'"),
          "2");
    }
  }
}

// The key's name taken by another key: the column is added, the name kept.
TEST(Sessions, SeriesLogKeyWhoseNameIsTakenCountsAsThere) {
  Install(Kind::Current);
  // The constraint goes first, since the engine refuses to drop a column that a constraint still
  // uses.
  Execute("ALTER TABLE \"SeriesLog\" DROP CONSTRAINT \"FK_SeriesLog_Session\"");
  Execute("ALTER TABLE \"SeriesLog\" DROP \"LogSesUID\"");
  // Puts the name of the session key on a key of another column, so the step's own key will
  // collide with it while its column is still missing.
  Execute("ALTER TABLE \"SeriesLog\" ADD CONSTRAINT \"FK_SeriesLog_Session\" FOREIGN KEY (\"LogStUID\") "
          "REFERENCES \"StudiesLog\" (\"LogStUID\")");
  // Set to true beforehand and read inside the lambda, because the upgrade object no longer exists
  // once Steps returns.
  bool failed = true;
  const Lines log = Steps([&](dbamend::Upgrade &u) {
    u.AddSessionLogColumn();
    failed = u.UnitFailed();
  });
  EXPECT_FALSE(failed) << ::testing::PrintToString(log);
  // The collision counts as "already there": the heading is followed by "Success" and no engine
  // text, even though no key was made for the new column.
  EXPECT_EQ(After(log, "Setting foreign key restriction"),
            Succeeded("Setting foreign key restriction to 'LogSesUID' column in 'SeriesLog' table"));
  EXPECT_EQ(Columns("SeriesLog").back(), "LogSesUID");
  // The other key keeps the name; the new column goes without one.
  EXPECT_EQ(DeleteRule("SeriesLog", "LogSesUID"), "");
}

TEST(Frames, OldestDatabaseMovesEveryImagesValuesToOneFrame) {
  Install(Kind::Old0);
  const std::string frameValues = kFrameValues;
  // ImaNum is read in the place where FrameNum stands in the later select. Comparing the two
  // results therefore also proves that the image number became the frame number.
  const Rows_t images = Rows("SELECT \"SOPInsUID\", \"ImaNum\", " + frameValues +
                             " FROM \"ImageLevel\" ORDER BY \"SOPInsUID\"");
  ASSERT_EQ(images.size(), 2u);
  // With the old triggers an image counts as one, so two images make 2 at each level.
  EXPECT_EQ(SeriesCounts(), "2 2 2");
  Lines log;
  ASSERT_EQ(FullRun(&log), 0) << ::testing::PrintToString(log);

  EXPECT_EQ(Rows("SELECT \"SOPInsUID\", \"FrameNum\", " + frameValues + " FROM \"ImageFrame\" ORDER BY 1"),
            images);
  // One row written out with its values, so the comparison above cannot hold merely because both
  // sides are empty.
  EXPECT_EQ(Rows("SELECT \"ImaPosz\", \"bValue\" FROM \"ImageFrame\" WHERE \"FrameNum\" = 2"),
            (Rows_t{{"13.5", "1000"}}));
  EXPECT_THAT(Columns("ImageLevel"),
              ElementsAre("ImaNum", "SOPInsUID", "SOPClaUID", "NumOfFrames", "InsertDateTime", "SerParent"));
  // Dropping the triggers belongs to the same block of the log, with no empty line before its
  // heading, and reports the insert and the delete trigger separately.
  EXPECT_THAT(After(log, "Dropping obsolete columns"),
              ElementsAre("Dropping obsolete columns from 'ImageLevel' table...\t", "Success",
                          "Dropping triggers from 'ImageLevel' table...\t", "Insert trigger - Success",
                          "Delete trigger - Success"));
  for (const char *unit : {"Adding 'IMAGE_INSERT' trigger", "Adding 'IMAGE_DELETE' trigger",
                           "Recounting frames in 'SeriesLevel' table"})
    EXPECT_EQ(After(log, unit), Succeeded(unit));
  // The cleaning heading has no "..." before its tab, so Succeeded cannot build the expected lines
  // here.
  EXPECT_THAT(After(log, "Cleaning 'ImageFrame'"), ElementsAre("Cleaning 'ImageFrame' table\t", "Success"));

  // Series, study and patient count frames from now on.
  EXPECT_EQ(SeriesCounts(), "4 4 4");
  InsertImage("1.9.1.3", 3);
  EXPECT_EQ(SeriesCounts(), "7 7 7");
  Execute("DELETE FROM \"ImageLevel\" WHERE \"SOPInsUID\" = '1.9.1.3'", {}, "DICOM");
  EXPECT_EQ(SeriesCounts(), "4 4 4");
  Execute("DELETE FROM \"ImageLevel\" WHERE \"SOPInsUID\" = '1.9.1.2'", {}, "DICOM");
  EXPECT_EQ(SeriesCounts(), "1 1 1");
  EXPECT_EQ(Rows("SELECT \"SOPInsUID\" FROM \"ImageFrame\""), (Rows_t{{"1.9.1.1"}}));

  // A second run finds the values gone and leaves the triggers alone.
  const std::string triggers = Value("SELECT LIST(RDB$TRIGGER_NAME || RDB$TRIGGER_SOURCE) FROM RDB$TRIGGERS "
                                     "WHERE RDB$RELATION_NAME = 'ImageLevel' AND RDB$SYSTEM_FLAG = 0");
  // The log vector is reused; FullRun overwrites it, so the checks below see only the second run's
  // lines.
  ASSERT_EQ(FullRun(&log), 0) << ::testing::PrintToString(log);
  // The source columns are gone by now, yet the unit still ends with "Success": missing columns
  // mean that the copy was done before.
  EXPECT_THAT(After(log, "Copying information from 'ImageLevel'"),
              ElementsAre("Copying information from 'ImageLevel' to 'ImageFrame' table...\t", "Success"));
  // A size of 1 stands for a heading that the log does not contain, while a heading that ran would
  // bring at least its result line as well.
  for (const char *heading :
       {"Dropping obsolete columns", "Dropping triggers", "Adding 'IMAGE_INSERT'", "Recounting frames"})
    EXPECT_EQ(After(log, heading).size(), 1u) << heading;
  EXPECT_EQ(
      Value("SELECT LIST(RDB$TRIGGER_NAME || RDB$TRIGGER_SOURCE) FROM RDB$TRIGGERS WHERE RDB$RELATION_NAME "
            "= 'ImageLevel' AND RDB$SYSTEM_FLAG = 0"),
      triggers);
  EXPECT_EQ(SeriesCounts(), "1 1 1");
}

// An image without a number gives no frame: the copy fails and the values
// stay where they are.
TEST(Frames, FailedCopyKeepsTheImagesColumnsAndTriggers) {
  Install(Kind::Old0);
  // The image number becomes the frame number, so an empty one makes the insert of this image's
  // frame fail while the other image is in order.
  Execute("UPDATE \"ImageLevel\" SET \"ImaNum\" = NULL WHERE \"SOPInsUID\" = '1.9.1.2'");
  Lines log;
  EXPECT_EQ(FullRun(&log), 2);
  const Lines copy = After(log, "Copying information from 'ImageLevel'");
  // Heading, "Failed" and the engine's text, which is a single entry of the log.
  ASSERT_EQ(copy.size(), 3u) << ::testing::PrintToString(copy);
  EXPECT_EQ(copy[1], "Failed");
  // Triggers and columns may go only after the copy has succeeded; otherwise the values of the
  // images would be lost with the columns.
  EXPECT_FALSE(Has(log, "Dropping triggers from 'ImageLevel' table...\t"));
  EXPECT_EQ(Columns("ImageLevel").size(), 38u);
  // The frame of the image that was in order is not kept either: the copy holds for all images or
  // for none.
  EXPECT_EQ(Count("ImageFrame"), "0");
  // The image table still has its value columns, so they are filled here. The old triggers count
  // images, which gives 2 + 1 = 3; counting this image's three frames would give more.
  InsertImage("1.9.1.3", 3, true);
  EXPECT_EQ(SeriesCounts(), "3 3 3");
}

TEST(Frames, CleaningRemovesOnlyFramesWithoutTheirImage) {
  Install(Kind::Current);
  // With the key in place the engine would reject frames without an image, and the test could not
  // set up what the cleaning is for.
  Execute("ALTER TABLE \"ImageFrame\" DROP CONSTRAINT \"FK_ImageFrame_Image\"");
  // An image needs a series, a study and a patient above it, so the parents are inserted from the
  // top down.
  Execute("INSERT INTO \"PatientLevel\" (\"PatNam\", \"PatID\") VALUES ('P', '1')");
  Execute("INSERT INTO \"StudyLevel\" (\"StuInsUID\", \"PatParentID\", \"PatParentName\") VALUES ('1.9', "
          "'1', 'P')");
  Execute("INSERT INTO \"SeriesLevel\" (\"SerInsUID\", \"StuParent\") VALUES ('1.9.1', '1.9')");
  InsertImage("1.9.1.1", 2);
  const auto frame = [](const std::string &uid, int number) {
    Execute("INSERT INTO \"ImageFrame\" (\"SOPInsUID\", \"FrameNum\", \"SamPerPix\", \"PhoInt\", \"Row\", "
            "\"Col\", "
            "\"BitAll\", \"BitSto\", \"PixRep\") VALUES (?, " +
                std::to_string(number) + ", 1, 'MONOCHROME2', 2, 2, 16, 12, 0)",
            {uid});
  };
  frame("1.9.1.1", 1);
  frame("1.9.1.1", 2);
  frame("1.9.1.7", 1);
  frame("1.9.1.8", 1);
  // The second pass finds nothing to remove and must write the same log and leave the same frames.
  for (int run = 0; run < 2; ++run) {
    const Lines log = Steps([](dbamend::Upgrade &u) { u.CleanImageFrameTable(); });
    // The cleaning writes its empty line even when nothing comes before it in the log.
    EXPECT_THAT(log, ElementsAre("", "Cleaning 'ImageFrame' table\t", "Success"));
    EXPECT_EQ(Rows("SELECT \"SOPInsUID\", \"FrameNum\" FROM \"ImageFrame\" ORDER BY 1, 2"),
              (Rows_t{{"1.9.1.1", "1"}, {"1.9.1.1", "2"}}));
  }
}

TEST(Remotes, OldestDatabaseNodesGetTheirAddresses) {
  Install(Kind::Old0);
  Lines log;
  ASSERT_EQ(FullRun(&log), 0) << ::testing::PrintToString(log);
  // Node 1 draws on two address rows, PACS for storage and QR for queries, and node 2 only on WS.
  // The titles stay where they were; host and port are filled in from the row with the same title,
  // and what has no title stays null.
  EXPECT_EQ(Rows("SELECT \"uid\", \"name\", \"storageSCPTitle\", \"storageNode\", \"storagePort\", "
                 "\"querySCPTitle\", \"queryNode\", \"queryPort\", \"quillNode\", \"quillPort\" FROM "
                 "\"RemoteEntities\" ORDER BY 1"),
            (Rows_t{{"1", "Archive", "PACS", "pacs.example", "104", "QR", "qr.example", "11112", "<null>",
                     "<null>"},
                    {"2", "Workstation", "WS", "ws.example", "4006", "<null>", "<null>", "<null>", "<null>",
                     "<null>"}}));
  EXPECT_THAT(Columns("RemoteEntities"),
              ElementsAre("uid", "name", "description", "storageSCPTitle", "storageNode", "storagePort",
                          "querySCPTitle", "queryNode", "queryPort", "quillNode", "quillPort"));
  EXPECT_EQ(Value("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'ApplicationEntity'"), "0");
  // A size of 2 is the heading and its "Success"; a failed unit would add the engine's text as a
  // third entry.
  for (const char *heading : {"Alter 'RemoteEntities' table", "Drop Constraints from",
                              "Copying information from "
                              "'ApplicationEntity'",
                              "Drop the ApplicationEntity"})
    EXPECT_EQ(After(log, heading).size(), 2u) << heading;

  // A second run stops after the columns' unit and changes nothing.
  const std::string catalogue = Catalogue(), counts = RowCounts();
  ASSERT_EQ(FullRun(&log), 0) << ::testing::PrintToString(log);
  EXPECT_THAT(After(log, "Alter 'RemoteEntities'"),
              ElementsAre("Alter 'RemoteEntities' table...\t", "Success"));
  for (const char *heading : {"Drop Constraints from", "Copying information from 'ApplicationEntity'",
                              "Drop the ApplicationEntity"})
    EXPECT_EQ(After(log, heading).size(), 1u) << heading;
  EXPECT_EQ(Catalogue(), catalogue);
  EXPECT_EQ(RowCounts(), counts);
}

TEST(Remotes, KeysToTheAddressTableDecideWhetherItGoes) {
  // Both texts must match the old script to the letter, including the comma: the storage key is
  // followed by another line, while the query key is the last and so takes the comma before it.
  const std::string storageKey =
      "  CONSTRAINT \"FK_RemoteEntities_Storage\" FOREIGN KEY (\"storageSCPTitle\")\n"
      "    REFERENCES \"ApplicationEntity\" (\"Title\"),\n";
  const std::string queryKey = ",\n  CONSTRAINT \"FK_RemoteEntities_Query\" FOREIGN KEY (\"querySCPTitle\")\n"
                               "    REFERENCES \"ApplicationEntity\" (\"Title\")";
  // Cuts the text out where it is first found; a script that does not contain it comes back
  // unchanged.
  const auto without = [](std::string script, const std::string &text) {
    const size_t at = script.find(text);
    if (at != std::string::npos)
      script.erase(at, text.size());
    return script;
  };
  const auto noKey = [&](std::string s) { return without(without(s, storageKey), queryKey); };
  struct Case {
    const char *name;
    std::function<std::string(std::string)> edit;
    // Whether the step is to give up the address table: AlterRemoteEntitiesTable returns true and
    // ApplicationEntity can be dropped afterwards.
    bool dissolved;
    bool addressTable = true;
  };
  // Two keys or none let the table go, a single one does not. The case of two keys is the unedited
  // file, which the test above upgrades.
  const std::vector<Case> cases = {
      {"no key", noKey, true},
      {"one key", [&](std::string s) { return without(s, queryKey); }, false},
      // Nothing to copy from and nothing to drop: both count as done.
      {"no key, no address table", noKey, true, false},
  };
  for (const Case &c : cases) {
    Install(Kind::Old0, c.edit);
    // Possible only where no key holds the title.
    if (c.dissolved)
      Execute("INSERT INTO \"RemoteEntities\" (\"uid\", \"name\", \"storageSCPTitle\") VALUES (3, 'Gone', "
              "'GONE')");
    if (!c.addressTable)
      Execute("DROP TABLE \"ApplicationEntity\"");
    // The result starts as the opposite of what the case expects, so a step that never set it
    // would be noticed.
    bool result = !c.dissolved, failed = false;
    const Lines log = Steps([&](dbamend::Upgrade &u) {
      // The address table is dropped only after a true result. With false the addresses have not
      // been copied, and dropping would lose them.
      result = u.AlterRemoteEntitiesTable();
      if (result)
        u.DropApplicationEntity();
      failed = u.UnitFailed();
    });
    EXPECT_EQ(result, c.dissolved) << c.name;
    EXPECT_EQ(failed, !c.dissolved) << c.name << ::testing::PrintToString(log);
    const Lines keys = After(log, "Drop Constraints from");
    EXPECT_EQ(Value("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'ApplicationEntity'"),
              c.dissolved ? "0" : "1")
        << c.name;
    if (!c.addressTable) {
      for (const char *unit : {"Copying information from 'ApplicationEntity' to 'RemoteEntities' table",
                               "Drop the ApplicationEntity table"})
        EXPECT_EQ(After(log, unit), Succeeded(unit));
      // With no address table there is nothing to fill in, so the new columns exist but stay null
      // in all rows.
      EXPECT_EQ(Value("SELECT COUNT(*) FROM \"RemoteEntities\" WHERE \"storageNode\" IS NOT NULL OR "
                      "\"queryNode\" IS NOT NULL"),
                "0");
    } else if (c.dissolved) {
      EXPECT_THAT(
          keys,
          ElementsAre("Drop Constraints from 'RemoteEntities' to 'ApplicationEntity' table...\t", "Success"));
      // Node 3 names a title for which there is no address; it is kept, with empty host and port,
      // and does not make the copy fail.
      EXPECT_EQ(Rows("SELECT \"uid\", \"storageNode\", \"storagePort\", \"queryNode\", \"queryPort\" FROM "
                     "\"RemoteEntities\" ORDER BY 1"),
                (Rows_t{{"1", "pacs.example", "104", "qr.example", "11112"},
                        {"2", "ws.example", "4006", "<null>", "<null>"},
                        {"3", "<null>", "<null>", "<null>", "<null>"}}));
    } else {
      // The refusal shows as a failed unit with a reason, and the checks below see that the three
      // addresses and the one key are still there.
      ASSERT_EQ(keys.size(), 3u) << ::testing::PrintToString(keys);
      EXPECT_EQ(keys[1], "Failed");
      EXPECT_FALSE(Has(log, "Drop the ApplicationEntity table...\t"));
      EXPECT_EQ(Count("ApplicationEntity"), "3");
      EXPECT_EQ(
          Value("SELECT COUNT(*) FROM RDB$RELATION_CONSTRAINTS WHERE RDB$RELATION_NAME = 'RemoteEntities' "
                "AND RDB$CONSTRAINT_TYPE = 'FOREIGN KEY'"),
          "1");
    }
  }
}

// Names from the catalogue are identifiers, whatever they hold.
TEST(Remotes, CatalogueNamesAreQuotedAsIdentifiers) {
  // Renames one of the keys to Key "q"; DROP, written with doubled quotes as SQL demands. Pasted
  // between quotes without doubling, the name would end at its first inner quote and the statement
  // that drops the key would break.
  Install(Kind::Old0, [](std::string s) {
    const std::string from = "\"FK_RemoteEntities_Query\"";
    const size_t at = s.find(from);
    if (at != std::string::npos)
      s.replace(at, from.size(), "\"Key \"\"q\"\"; DROP\"");
    return s;
  });
  bool result = false;
  Steps([&](dbamend::Upgrade &u) { result = u.AlterRemoteEntitiesTable(); });
  EXPECT_TRUE(result);
  // Both keys are gone, the ordinary one and the one with the odd name.
  EXPECT_EQ(
      Value("SELECT COUNT(*) FROM RDB$RELATION_CONSTRAINTS WHERE RDB$RELATION_NAME = 'RemoteEntities' AND "
            "RDB$CONSTRAINT_TYPE = 'FOREIGN KEY'"),
      "0");
}
