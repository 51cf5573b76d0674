// The database file: its creation, the schema's default rows, the counts its
// triggers keep, what its deletions take along or refuse, and its grants.

#include "studydb/DicomDatabase.h"
#include "studydb/tests/StudyDbTestEnv.h"

#include "platform/db/IBQuery.h"
#include "platform/registry/Registry.h"
#include "utilities/filesFolders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

using namespace studydb_test;
using studydb::DicomDatabase;

namespace {

// Statements run as one login, each committed.
class Session {
public:
  // UseEngine comes before the connection opens, as it does in Rows of the test environment. The
  // user name decides which grants apply to the statements that follow.
  Session(const std::string &file, const std::string &user) : fTr(fDb) {
    DicomDatabase::UseEngine();
    fDb.DatabaseName = file;
    fDb.UserName = user;
    fDb.Open();
  }
  // Parameters fill the question marks by position, the first at index 0. The commit follows at
  // once because Counts and Value read over connections of their own, which see only committed
  // rows.
  void Exec(const std::string &sql, const std::vector<std::string> &params = {}) {
    plat::TIBQuery q(fDb, fTr);
    q.SetSQL(sql);
    for (size_t i = 0; i < params.size(); ++i)
      q.SetString(int(i), params[i]);
    try {
      q.ExecSQL();
      fTr.Commit();
    } catch (...) {
      // Ends the failed transaction so that the same session can run its next statement, then
      // passes the engine's error on. DeletionsTakeTheirRowsAlongOrAreRefused needs both: it
      // expects two refusals and goes on with the session.
      fTr.Rollback();
      throw;
    }
  }

private:
  // Declared before fTr: members are built in this order and the transaction takes the database,
  // and on destruction the transaction goes first.
  plat::TIBDatabase fDb;
  plat::TIBTransaction fTr;
};

// Joins the counts of the three levels into one text, series first and patient last. LIST over an
// empty table is NULL and reads "<null>", while a row that counts nothing reads "0" or "0/0". One
// study with one series of 4 frames gives "4 | 1/4 | 1/1/4".
std::string Counts(const std::string &db) {
  auto v = [&](const char *sql) { return Value(db, sql); };
  return v(R"(SELECT LIST("NumSerRelIma") FROM "SeriesLevel")") + " | " +
         v(R"(SELECT LIST("NumStuRelSer" || '/' || "NumStuRelIma") FROM "StudyLevel")") + " | " +
         v(R"(SELECT LIST("NumPatRelStu" || '/' || "NumPatRelSer" || '/' || "NumPatRelIma") FROM "PatientLevel")");
}

TEST(DicomDatabaseTest, CreatedWithTheSchemaAndItsDefaults) {
  // A folder used by no other test, since the last check counts every file in it.
  const std::string file = Scratch() + "made/" + DicomDatabase::FileName;
  std::filesystem::create_directories(Scratch() + "made");
  DicomDatabase::Create(file);
  // The file is there by now, and a second creation must raise instead of replacing it.
  EXPECT_THROW(DicomDatabase::Create(file), plat::EIBError);
  EXPECT_EQ(Value(file, R"(SELECT MON$PAGE_SIZE FROM MON$DATABASE)"), "8192");
  EXPECT_EQ(Value(file, R"(SELECT TRIM(RDB$CHARACTER_SET_NAME) FROM RDB$DATABASE)"), "UTF8");
  EXPECT_EQ(Value(file, R"(SELECT MON$FORCED_WRITES FROM MON$DATABASE)"), "1");
  // The inner SELECT sorts the rows first, because LIST promises no order of its own. The keywords
  // checked next point at these type numbers.
  EXPECT_EQ(Value(file, R"(SELECT LIST("TypeID" || '=' || "Description", ',') FROM
                 (SELECT "TypeID", "Description" FROM "Types" ORDER BY "TypeID"))"),
            "0=Unknown,1=Structural,2=DTI,3=BOLD,4=Other,5=DSC,6=DCE");
  EXPECT_EQ(Value(file, R"(SELECT LIST("Keyword" || '=' || "TypeID", ',') FROM
                 (SELECT "Keyword", "TypeID" FROM "TypeRecognition" ORDER BY "trID"))"),
            "Structural=1,Struct=1,T1=1,DTI=2,BOLD=3,DSC=5,DCE=6,Fingertapping=3");
  // No half-made file is left beside it.
  int entries = 0;
  for (auto &e : std::filesystem::directory_iterator(Scratch() + "made"))
    entries += e.is_regular_file();
  EXPECT_EQ(entries, 1);
}

// Four threads race for a file that must not exist when the test starts. Each adds its result to
// an atomic counter, where true counts as 1, so the sum is the number of callers that report
// having made the file.
TEST(DicomDatabaseTest, ProgramsStartingTogetherCreateItOnce) {
  const std::string folder = filesFolders::getDBFolder();
  const std::string file = folder + DicomDatabase::FileName;
  std::vector<std::thread> starts;
  std::atomic<int> created{0};
  for (int i = 0; i < 4; ++i)
    starts.emplace_back([&] { created += DicomDatabase::EnsureExists(file, false); });
  for (auto &t : starts)
    t.join();
  EXPECT_EQ(created, 1);
  // Seven rows, the types 0 to 6, show that the default rows went in exactly once.
  EXPECT_EQ(Value(file, R"(SELECT COUNT(*) FROM "Types")"), "7");
}

TEST(DicomDatabaseTest, TriggersKeepTheCountsOfEveryLevel) {
  const std::string db = FreshDatabase();
  Session s(db, DicomDatabase::User);
  // The steps build on each other: each runs on the rows the earlier ones left, so neither their
  // order nor a single step can be changed alone.
  struct Step {
    std::string sql;
    std::string counts; // series | study series/frames | patient studies/series/frames
  } steps[] = {
      {R"(INSERT INTO "PatientLevel" ("PatNam", "PatID") VALUES ('P', '1'))", "<null> | <null> | 0/0/0"},
      {R"(INSERT INTO "StudyLevel" ("StuInsUID", "PatParentID", "PatParentName") VALUES ('S1', '1', 'P'))",
       "<null> | 0/0 | 1/0/0"},
      {R"(INSERT INTO "SeriesLevel" ("SerInsUID", "StuParent") VALUES ('E1', 'S1'))", "0 | 1/0 | 1/1/0"},
      {R"(INSERT INTO "ImageLevel" ("SOPInsUID", "NumOfFrames", "SerParent") VALUES ('I1', 3, 'E1'))",
       "3 | 1/3 | 1/1/3"},
      {R"(INSERT INTO "ImageLevel" ("SOPInsUID", "NumOfFrames", "SerParent") VALUES ('I2', 1, 'E1'))",
       "4 | 1/4 | 1/1/4"},
      {R"(DELETE FROM "ImageLevel" WHERE "SOPInsUID" = 'I1')", "1 | 1/1 | 1/1/1"},
      {R"(DELETE FROM "SeriesLevel" WHERE "SerInsUID" = 'E1')", "<null> | 0/0 | 1/0/0"},
      {R"(DELETE FROM "StudyLevel" WHERE "StuInsUID" = 'S1')", "<null> | <null> | 0/0/0"},
  };
  // Frames are counted, not images: I1 brings 3 and I2 brings 1, which makes 4, and deleting I1
  // leaves 1. Deleting series E1 while I2 is still in it must take that last frame off the study
  // and the patient as well.
  for (const Step &step : steps) {
    SCOPED_TRACE(step.sql);
    s.Exec(step.sql);
    EXPECT_EQ(Counts(db), step.counts);
  }
}

TEST(DicomDatabaseTest, DeletionsTakeTheirRowsAlongOrAreRefused) {
  const std::string db = FreshDatabase();
  Session s(db, DicomDatabase::User);
  // Parents come before the rows that name them. A key given as 0 is replaced by a number the
  // database draws, so the first session, design and log rows get 1, and later rows refer to them
  // by that number.
  for (
      const char *sql : {
          R"(INSERT INTO "PatientLevel" ("PatNam", "PatID") VALUES ('P', '1'))",
          R"(INSERT INTO "StudyLevel" ("StuInsUID", "PatParentID", "PatParentName") VALUES ('S1', '1', 'P'))",
          R"(INSERT INTO "SeriesLevel" ("SerInsUID", "StuParent") VALUES ('E1', 'S1'))",
          R"(INSERT INTO "MRSeries" ("SerInsUID") VALUES ('E1'))",
          R"(INSERT INTO "SeriesSettings" ("SerInsUID") VALUES ('E1'))",
          R"(INSERT INTO "ImageLevel" ("SOPInsUID", "NumOfFrames", "SerParent") VALUES ('I1', 2, 'E1'))",
          R"(INSERT INTO "ImageFrame" ("SOPInsUID", "FrameNum", "SamPerPix", "PhoInt", "Row", "Col", "BitAll",
              "BitSto", "PixRep") VALUES ('I1', 1, 1, 'M', 2, 2, 16, 12, 0))",
          R"(INSERT INTO "InstanceTable" VALUES (0, 'I1', '', '', '\P\1.dcm', 5000000000, '1.2'))",
          R"(INSERT INTO "InstanceTable" VALUES (0, NULL, '', '', '\P\2.dcm', 1, '1.2'))",
          // A type in use by a design; a remote node named by a retrieve job.
          R"(INSERT INTO "DesignFile" ("DesignID", "TypeID", "Path") VALUES (0, 3, '/d.des'))",
          R"(INSERT INTO "RemoteEntities" ("uid", "name") VALUES (GEN_ID("REMOTEUID_NO", 1), 'PACS'))",
          R"(INSERT INTO "Log" ("LogUID", "user") VALUES (0, 'u'))",
          R"(INSERT INTO "QRLog" ("LogQRUID", "StuInsUID", "RemoteUID", "LogUID", "NumSeries", "NumImages",
              "Start_datetime", "Status") VALUES (0, 'S1', 1, 1, 1, 1, 'now', 'Waiting'))",
          // A session job with its files, design and series jobs.
          R"(INSERT INTO "SessionFile" ("SessionID", "Path") VALUES (0, '/s'))",
          R"(INSERT INTO "SessionLog" ("LogSesUID", "SessionID") VALUES (0, 1))",
          R"(INSERT INTO "FilesLog" ("LogFileUID", "LogSesUID") VALUES (0, 1))",
          R"(INSERT INTO "DesignLog" ("LogDesUID", "LogSesUID", "DesignID") VALUES (0, 1, 1))",
          R"(INSERT INTO "SeriesLog" ("LogSeUID", "LogSesUID") VALUES (0, 1))",
      })
    s.Exec(sql);
  // Both rows were inserted with 0 as their key; a distance of 1 shows that they were given
  // consecutive numbers.
  EXPECT_EQ(Value(db, R"(SELECT MAX("InstanceUID") - MIN("InstanceUID") FROM "InstanceTable")"), "1");

  // Only the patient is deleted by hand; the rows of the six tables checked next have to go by the
  // schema's own rules.
  s.Exec(R"(DELETE FROM "PatientLevel" WHERE "PatID" = '1')");
  for (const char *table :
       {"StudyLevel", "SeriesLevel", "MRSeries", "SeriesSettings", "ImageLevel", "ImageFrame"})
    EXPECT_EQ(Value(db, std::string("SELECT COUNT(*) FROM \"") + table + "\""), "0") << table;
  // The file rows outlive their image: they stay with a NULL ImageUID and keep their size.
  // COALESCE is needed because joining a NULL to a text gives NULL, which LIST would leave out.
  // The size 5000000000 does not fit 32 bits, so it also proves the wider column.
  EXPECT_EQ(Value(db, R"(SELECT LIST(COALESCE("ImageUID", '-') || ' ' || "FileSize") FROM "InstanceTable")"),
            "- 5000000000,- 1");

  // Type 3 is used by the design inserted above and remote node 1 by the retrieve job, so both
  // deletions must raise. The two counts that follow show that the rows are still there.
  EXPECT_THROW(s.Exec(R"(DELETE FROM "Types" WHERE "TypeID" = 3)"), plat::EIBError);
  EXPECT_THROW(s.Exec(R"(DELETE FROM "RemoteEntities" WHERE "uid" = 1)"), plat::EIBError);
  EXPECT_EQ(Value(db, R"(SELECT COUNT(*) FROM "Types" WHERE "TypeID" = 3)"), "1");
  EXPECT_EQ(Value(db, R"(SELECT COUNT(*) FROM "RemoteEntities")"), "1");

  s.Exec(R"(DELETE FROM "SessionLog" WHERE "LogSesUID" = 1)");
  EXPECT_EQ(Value(db, R"(SELECT COUNT(*) FROM "FilesLog")"), "0");
  EXPECT_EQ(Value(db, R"(SELECT COALESCE("LogSesUID", -1) FROM "DesignLog")"), "-1");
  EXPECT_EQ(Value(db, R"(SELECT COALESCE("LogSesUID", -1) FROM "SeriesLog")"), "-1");
}

TEST(DicomDatabaseTest, OnlyTheProductsLoginsMayReadAndWrite) {
  const std::string db = FreshDatabase();
  Session root(db, "ROOT");
  root.Exec(R"(INSERT INTO "PatientLevel" ("PatNam", "PatID") VALUES ('P', '1'))");
  // Opening the connection is expected to work for this login too; it is the statement that must
  // be refused.
  Session nobody(db, "NOBODY");
  // A try block instead of EXPECT_THROW, because the message is checked as well: some other engine
  // error, such as a misspelt column, must not pass for a missing grant.
  try {
    nobody.Exec(R"(UPDATE "PatientLevel" SET "PatSex" = 'M')");
    FAIL() << "NOBODY may write";
  } catch (const plat::EIBError &e) {
    EXPECT_NE(e.Message().find("no permission"), std::string::npos) << e.Message();
  }
}

} // namespace

// The password stays out of the shared settings file and is used only while
// other users cannot read its own file.
TEST(DicomDatabaseTest, ThePasswordComesOnlyFromAClosedFile) {
  using studydb::DBSettings;
  namespace fs = std::filesystem;
  const char *key = DBSettings::RegistryKey;
  // A decoy that must never come back from Load. It stays in place through all the checks below.
  plat::Registry::WriteValue(plat::Registry::LocalMachine, key, "DBPassword", "from-the-registry");
  DBSettings::SavePassword("s3cret");
  const std::string file = DBSettings::PasswordFile();
  // The mask keeps the nine permission bits, which must be exactly 0640: a missing bit fails as
  // much as an extra one.
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(DBSettings::Load().password, "s3cret");

  // Adds one bit to the mode, so 0640 becomes 0644. Load must then give an empty password, neither
  // the file's nor the registry's.
  fs::permissions(file, fs::perms::others_read, fs::perm_options::add);
  EXPECT_EQ(DBSettings::Load().password, "");

  // Saving an empty password removes the file. The registry value is still set at this point, so
  // the empty result afterwards shows that it is no fallback.
  DBSettings::SavePassword("");
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(DBSettings::Load().password, "");
  // Clears the decoy for whatever reads the same settings after this test.
  plat::Registry::WriteValue(plat::Registry::LocalMachine, key, "DBPassword", "");
}
