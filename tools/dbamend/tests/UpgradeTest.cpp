// The upgrade run in this process on real embedded databases: the current
// schema (nothing changes), the oldest layout (everything is added) and a
// later one (columns, keywords and paths are mended).
#include "tools/dbamend/Dbamend.h"
#include "tools/dbamend/tests/DbamendTestEnv.h"

#include "platform/registry/Registry.h"
#include "utilities/filesFolders.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

using namespace dbamend_test;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Rows_t = std::vector<std::vector<std::string>>;

namespace {

// Taken from the program's own list, so a design added there is installed by these tests as well.
std::vector<std::string> AllDesignFiles() {
  std::vector<std::string> files;
  for (const auto &d : dbamend::DefaultDesigns())
    files.push_back(d.file);
  return files;
}

// Every run made through this helper is also checked to have closed its connection. The log is
// optional and replaces what the vector held.
dbamend::RunResult RunOnce(std::vector<std::string> *log = nullptr) {
  dbamend::Upgrade upgrade(true);
  const dbamend::RunResult r = upgrade.Run();
  EXPECT_FALSE(upgrade.Connected());
  if (log)
    *log = upgrade.Log();
  return r;
}

// The headings of a table with a generated key, without their "...\t".
std::vector<std::string> KeyedTableUnits(const std::string &table) {
  // The stem of the generator and trigger names, which differs from the table's name. For a table
  // that is not listed, at() throws instead of giving an empty stem.
  static const std::map<std::string, std::string> keys = {{"SessionFile", "SESSIONID"},
                                                          {"SessionLog", "LOGSESUID"},
                                                          {"DesignLog", "LOGDESUID"},
                                                          {"FilesLog", "LOGFILEUID"}};
  const std::string key = keys.at(table);
  return {"Adding '" + table + "' table", "Adding '" + key + "_NO' generator",
          "Adding '" + key + "_TRIG' trigger", "Adding user rights to '" + table + "' table"};
}

// The log of a run in which every unit succeeds on an up-to-date file.
std::vector<std::string> UpToDateLog() {
  // The tests compare this list with the log as a whole, so the order here is the order in which
  // the run takes its steps. A new step needs its lines at the same place.
  std::vector<std::string> log;
  // An empty line separates the units but does not precede the first, hence the check for an empty
  // log.
  const auto unit = [&log](const std::string &heading) {
    if (!log.empty())
      log.push_back("");
    log.push_back(heading + "...\t");
    log.push_back("Success");
  };
  unit("Adding 'QRLog' table");
  unit("Adding 'LOGQRUID_NO' generator");
  unit("Adding 'LOGQRUID_TRIG' trigger");
  unit("Adding user rights to 'QRLog' table");
  unit("Adding 'Types' table");
  unit("Inserting 'Unknown' into Types");
  unit("Adding 'TYPESID_NO' generator");
  unit("Adding 'TYPESID_TRIG' trigger");
  // Written by hand because this unit reports each type on a line of its own instead of one
  // "Success" at the end.
  log.push_back("");
  log.push_back("Inserting default types into Types...\t");
  for (const char *t : {"Structural", "DTI", "BOLD", "Other", "DSC", "DCE"})
    log.push_back(std::string(t) + " - Success");
  unit("Adding user rights to 'Types' table");
  unit("Adding 'TypeRecognition' table");
  unit("Adding 'TRID_NO' generator");
  unit("Adding 'TRID_TRIG' trigger");
  unit("Adding user rights to 'TypeRecognition' table");
  unit("Adding 'DesignFile' table");
  unit("Adding 'DesignUID' column to 'DesignFile' table");
  unit("Adding 'DESIGNID_NO' generator");
  unit("Adding 'DESIGNID_TRIG' trigger");
  unit("Adding user rights to 'DesignFile' table");
  unit("Updating design file location");
  unit("Inserting default design files");
  unit("Adding 'SeriesSettings' table");
  unit("Adding user rights to 'SeriesSettings' table");
  unit("Adding 'VolumeType' column to 'SeriesLevel' table");
  unit("Adding 'Manufacturer' column to 'SeriesLevel' table");
  unit("Adding 'PatNam', 'PatID', 'Date' and 'Time' column to 'DesignFile' table");
  unit("Drop the ProjectLog with connected triggers and generators.");
  for (const char *table : {"SessionFile"})
    for (const std::string &u : KeyedTableUnits(table))
      unit(u);
  unit("Adding 'DSC' column to 'SessionFile' table");
  unit("Adding 'DCE' column to 'SessionFile' table");
  unit("Adding 'ImageFrame' table");
  unit("Copying information from 'ImageLevel' to 'ImageFrame' table");
  unit("Adding 'Session' column to 'SeriesLevel' table");
  for (const char *table : {"SessionLog", "DesignLog", "FilesLog"})
    for (const std::string &u : KeyedTableUnits(table))
      unit(u);
  unit("Adding 'LogSesUID' column to 'SeriesLog' table");
  unit("Alter 'RemoteEntities' table");
  // The cleaning heading has no "..." and so does not fit the helper above.
  log.insert(log.end(), {"", "Cleaning 'ImageFrame' table\t", "Success"});
  log.insert(log.end(), {"", "", "*** Finished ***"});
  return log;
}

} // namespace

TEST(Upgrade, CurrentDatabaseStaysAsItIsOverTwoRuns) {
  Install(Kind::Current);
  const std::string catalogue = Catalogue(), counts = RowCounts();
  // The second round shows that the first left nothing behind that a later run would react to.
  for (int run = 0; run < 2; ++run) {
    std::vector<std::string> log;
    const dbamend::RunResult r = RunOnce(&log);
    EXPECT_EQ(r.ExitCode(), 0) << r.error;
    EXPECT_EQ(log, UpToDateLog());
    EXPECT_EQ(Catalogue(), catalogue);
    EXPECT_EQ(RowCounts(), counts);
  }
}

TEST(Upgrade, OldestDatabaseGetsEveryTableAndTheShippedDesigns) {
  Install(Kind::Old0);
  // A default design is added only if its file is installed, so without this line the design table
  // would stay empty.
  InstallDesigns(AllDesignFiles());
  std::vector<std::string> log;
  const dbamend::RunResult r = RunOnce(&log);
  ASSERT_EQ(r.ExitCode(), 0) << ::testing::PrintToString(log);

  // Trigger type 1 is BEFORE INSERT, the moment at which a trigger can still fill in the key of
  // the new row.
  EXPECT_EQ(Value("SELECT COUNT(*) FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = 'LOGQRUID_TRIG' AND "
                  "RDB$RELATION_NAME = 'QRLog' AND RDB$TRIGGER_SEQUENCE = 0 AND RDB$TRIGGER_TYPE = 1"),
            "1");
  EXPECT_EQ(Value("SELECT COUNT(*) FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME = 'LOGQRUID_NO'"), "1");
  // "Unknown" is inserted before the table's trigger is made, so its 0 stands. The types that
  // follow are numbered 1 to 6, and the design, keyword and settings rows below refer to these
  // numbers.
  EXPECT_EQ(Rows("SELECT \"TypeID\", \"Description\" FROM \"Types\" ORDER BY 1"), (Rows_t{{"0", "Unknown"},
                                                                                          {"1", "Structural"},
                                                                                          {"2", "DTI"},
                                                                                          {"3", "BOLD"},
                                                                                          {"4", "Other"},
                                                                                          {"5", "DSC"},
                                                                                          {"6", "DCE"}}));
  // Eight keywords in the order of their keys. The last one is a second keyword for type 3, and
  // type 4, "Other", has none.
  EXPECT_EQ(Rows("SELECT \"TypeID\", \"TECount\", \"DynScanCount\", \"SliceCount\", \"Keyword\", \"SerDes\" "
                 "FROM \"TypeRecognition\" ORDER BY \"trID\""),
            (Rows_t{{"1", "1", "1", "1", "Structural", "<null>"},
                    {"1", "1", "1", "1", "Struct", "<null>"},
                    {"1", "1", "1", "1", "T1", "<null>"},
                    {"2", "1", "2", "1", "DTI", "<null>"},
                    {"3", "1", "2", "1", "BOLD", "<null>"},
                    {"5", "1", "2", "1", "DSC", "<null>"},
                    {"6", "1", "2", "1", "DCE", "<null>"},
                    {"3", "1", "2", "1", "Fingertapping", "<null>"}}));
  const std::string folder = filesFolders::GetBOLDDesignFileFolder();
  Rows_t designs;
  int id = 0;
  // Builds the expected rows from the program's list: numbered from 1 in its order, all of type 3
  // (BOLD), with the first 16 characters of the name as the keyword.
  for (const auto &d : dbamend::DefaultDesigns())
    designs.push_back({std::to_string(++id), "3", d.uid, d.name, std::to_string(d.volumes),
                       std::string(d.name).substr(0, 16), folder + d.file});
  EXPECT_EQ(
      Rows("SELECT \"DesignID\", \"TypeID\", \"DesignUID\", \"Name\", \"Volumes\", \"Keyword\", \"Path\" "
           "FROM \"DesignFile\" ORDER BY 1"),
      designs);
  // DISTINCT over all designs yields a single row, so they share these values and leave the
  // patient and date columns empty.
  EXPECT_EQ(Rows("SELECT DISTINCT \"RepTime\", \"Slices\", \"SerDes\", \"ProNam\", \"PatNam\", \"PatID\", "
                 "\"Date\", \"Time\" FROM \"DesignFile\""),
            (Rows_t{{"3", "25", "<null>", "<null>", "<null>", "<null>", "<null>", "<null>"}}));
  // Two cut keywords written out, so the limit is checked without the substr above: "General Left
  // Rig" has exactly 16 characters.
  EXPECT_EQ(Rows("SELECT \"Keyword\" FROM \"DesignFile\" WHERE \"DesignID\" IN (2, 4) ORDER BY 1"),
            (Rows_t{{"General Left Rig"}, {"Language WordGen"}}));
  EXPECT_EQ(Rows("SELECT TRIM(RDB$CONSTRAINT_TYPE), COUNT(*) FROM RDB$RELATION_CONSTRAINTS "
                 "WHERE RDB$RELATION_NAME = 'SeriesSettings' AND RDB$CONSTRAINT_TYPE IN ('PRIMARY KEY', "
                 "'FOREIGN KEY') GROUP BY 1 ORDER BY 1"),
            (Rows_t{{"FOREIGN KEY", "3"}, {"PRIMARY KEY", "1"}}));
  const std::vector<std::string> series = Columns("SeriesLevel");
  ASSERT_GE(series.size(), 3u);
  // The three columns come from three separate steps, and their order at the end of the table is
  // the order of those steps.
  EXPECT_THAT(std::vector<std::string>(series.end() - 3, series.end()),
              ElementsAre("VolumeType", "Manufacturer", "Session"));
  // The old project table must be gone together with its trigger and its generator, which are
  // objects of their own in the catalogue.
  EXPECT_EQ(Value("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'ProjectLog'"), "0");
  EXPECT_EQ(Value("SELECT COUNT(*) FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = 'PROJECTUID_TRIG'"), "0");
  EXPECT_EQ(Value("SELECT COUNT(*) FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME = 'PROJECTUID_NO'"), "0");

  // The programs' login gets its keys from the triggers.
  Execute("INSERT INTO \"Log\" (\"LogUID\", \"user\") VALUES (0, 'x')", {}, "DICOM");
  // This key is given as 7, and the QRLog row below refers to it and to entry 1 of "Log", so both
  // rows have to exist before that one.
  Execute("INSERT INTO \"RemoteEntities\" (\"uid\", \"name\") VALUES (7, 'node')", {}, "DICOM");
  Execute("INSERT INTO \"QRLog\" (\"LogQRUID\", \"StuInsUID\", \"RemoteUID\", \"LogUID\", \"NumSeries\", "
          "\"NumImages\", \"Start_datetime\", \"Status\") VALUES (0, '1.2', 7, 1, 1, 1, 'now', 'Done')",
          {}, "DICOM");
  // The trigger replaces the 0 with the number after the six default types, and the next two rows
  // use that 7 as their type.
  Execute("INSERT INTO \"Types\" (\"TypeID\", \"Description\") VALUES (0, 'Mine')", {}, "DICOM");
  Execute("INSERT INTO \"TypeRecognition\" (\"trID\", \"TypeID\", \"Keyword\") VALUES (0, 7, 'mine')", {},
          "DICOM");
  Execute("INSERT INTO \"DesignFile\" (\"DesignID\", \"TypeID\", \"Path\") VALUES (0, 7, '/d/mine.des')", {},
          "DICOM");
  // The generators go on after the rows that the upgrade inserted: 9 follows the 8 keywords and
  // the 8 designs, while QRLog was empty and starts with 1.
  EXPECT_EQ(Value("SELECT MAX(\"LogQRUID\") FROM \"QRLog\""), "1");
  EXPECT_EQ(Value("SELECT \"TypeID\" FROM \"Types\" WHERE \"Description\" = 'Mine'"), "7");
  EXPECT_EQ(Value("SELECT MAX(\"trID\") FROM \"TypeRecognition\""), "9");
  EXPECT_EQ(Value("SELECT MAX(\"DesignID\") FROM \"DesignFile\""), "9");

  // A second run on the upgraded file changes nothing.
  const std::string catalogue = Catalogue(), counts = RowCounts();
  EXPECT_EQ(RunOnce(&log).ExitCode(), 0) << ::testing::PrintToString(log);
  EXPECT_EQ(Catalogue(), catalogue);
  EXPECT_EQ(RowCounts(), counts);
}

TEST(Upgrade, DesignsAreAddedOnceTheirFilesAreInstalled) {
  Install(Kind::Old0);
  // With one file installed the other designs are passed over without a failure, and this one gets
  // number 1 whatever its place in the list.
  InstallDesigns({"AuditoryTones.des"});
  EXPECT_EQ(RunOnce().ExitCode(), 0);
  EXPECT_EQ(Rows("SELECT \"DesignID\", \"DesignUID\" FROM \"DesignFile\""), (Rows_t{{"1", "4.123.7"}}));
  InstallDesigns(AllDesignFiles());
  EXPECT_EQ(RunOnce().ExitCode(), 0);
  // The second run adds the seven missing designs after the first and does not add 4.123.7 again.
  EXPECT_EQ(Rows("SELECT \"DesignUID\" FROM \"DesignFile\" ORDER BY \"DesignID\""), (Rows_t{{"4.123.7"},
                                                                                            {"4.123.6"},
                                                                                            {"4.123.5"},
                                                                                            {"4.123.4"},
                                                                                            {"4.123.2"},
                                                                                            {"4.123.1"},
                                                                                            {"4.123.3"},
                                                                                            {"4.123.8"}}));
}

TEST(Upgrade, RowWithTheDesignsUidOrPathBlocksIt) {
  Install(Kind::Current);
  const std::string folder = filesFolders::GetBOLDDesignFileFolder();
  // This row has the uid of a shipped design under a foreign path; the next has a foreign uid
  // under the path of a shipped file. Either match alone is enough to keep that design out.
  Execute(
      "INSERT INTO \"DesignFile\" (\"DesignID\", \"TypeID\", \"DesignUID\", \"Path\") VALUES (0, 3, ?, ?)",
      {"4.123.7", "/elsewhere/tones.des"});
  Execute(
      "INSERT INTO \"DesignFile\" (\"DesignID\", \"TypeID\", \"DesignUID\", \"Path\") VALUES (0, 3, ?, ?)",
      {"9.9", folder + "VisualCheckerBoard.des"});
  InstallDesigns(AllDesignFiles());
  EXPECT_EQ(RunOnce().ExitCode(), 0);
  // The two rows inserted above and the six designs that nothing blocks.
  EXPECT_EQ(Value("SELECT COUNT(*) FROM \"DesignFile\""), "8");
  // 4.123.7 is missing because its row points elsewhere, and 4.123.8 because 9.9 holds the path of
  // its file.
  EXPECT_EQ(
      Rows("SELECT \"DesignUID\" FROM \"DesignFile\" WHERE \"Path\" STARTING WITH ? ORDER BY 1", {folder}),
      (Rows_t{{"4.123.1"}, {"4.123.2"}, {"4.123.3"}, {"4.123.4"}, {"4.123.5"}, {"4.123.6"}, {"9.9"}}));
}

TEST(Upgrade, LaterOldDatabaseIsMendedOverTwoRuns) {
  Install(Kind::Old1);
  InstallDesigns(AllDesignFiles());
  std::vector<std::string> log;
  dbamend::RunResult r = RunOnce(&log);
  // The design table still lacks the patient columns when the designs are offered.
  EXPECT_EQ(r.ExitCode(), 2);
  EXPECT_EQ(After(log, "Adding 'DesignFile' table"),
            (std::vector<std::string>{"Adding 'DesignFile' table...\t", "Success"}));
  EXPECT_EQ(After(log, "Adding 'DesignUID' column"),
            (std::vector<std::string>{"Adding 'DesignUID' column to 'DesignFile' table...\t", "Success"}));
  // The insert names columns that a later unit of the same run adds, so it fails as a whole this
  // time.
  const std::vector<std::string> designs = After(log, "Inserting default design files");
  ASSERT_EQ(designs.size(), 3u) << ::testing::PrintToString(designs);
  EXPECT_EQ(designs[1], "Failed");
  EXPECT_THAT(designs[2], HasSubstr("Column unknown"));
  // The four rows the file came with; none of the offered designs was kept.
  EXPECT_EQ(Value("SELECT COUNT(*) FROM \"DesignFile\""), "4");

  EXPECT_EQ(Value("SELECT COUNT(*) FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = 'TRID_TRIG'"), "1");
  EXPECT_EQ(Value("SELECT COUNT(*) FROM \"TypeRecognition\""), "8");
  // DesignUID is placed third, while the patient columns, added later in the run, stand at the
  // end.
  const std::vector<std::string> columns = Columns("DesignFile");
  EXPECT_THAT(columns,
              ElementsAre("DesignID", "TypeID", "DesignUID", "Name", "SerDes", "ProNam", "RepTime", "Volumes",
                          "Slices", "Keyword", "Path", "PatNam", "PatID", "Date", "Time"));
  EXPECT_EQ(Rows("SELECT TRIM(f.RDB$FIELD_NAME), s.RDB$CHARACTER_LENGTH FROM RDB$RELATION_FIELDS f JOIN "
                 "RDB$FIELDS s "
                 "ON s.RDB$FIELD_NAME = f.RDB$FIELD_SOURCE WHERE f.RDB$RELATION_NAME = 'DesignFile' AND "
                 "f.RDB$FIELD_NAME IN ('PatNam', 'PatID') ORDER BY 1"),
            (Rows_t{{"PatID", "16"}, {"PatNam", "16"}}));
  // The rows cover a path that holds the name twice, one with an apostrophe, which would end an
  // SQL text if pasted in as it is, and one without the name, each of which must come out whole.
  EXPECT_EQ(Rows("SELECT \"Name\", \"Path\" FROM \"DesignFile\" ORDER BY \"DesignID\""),
            (Rows_t{{"Old tones", "/var/lib/Tessaro/Velmorane/BOLD_Designs/OldTones.des"},
                    {"Two names", "/srv/Tessaro/designs/Tessaro/Two.des"},
                    {"Quoted", "/home/o'neil/Tessaro/Quoted.des"},
                    {"Elsewhere", "/srv/designs/Elsewhere.des"}}));

  // The next run adds the designs; the rows' paths stay as mended.
  r = RunOnce(&log);
  EXPECT_EQ(r.ExitCode(), 0) << ::testing::PrintToString(log);
  // The four old rows and the eight shipped designs, now that the first run has added the patient
  // columns.
  EXPECT_EQ(Value("SELECT COUNT(*) FROM \"DesignFile\""), "12");
  // CONTAINING ignores upper and lower case, so no spelling of the old text may be left in a path.
  EXPECT_EQ(Value("SELECT COUNT(*) FROM \"DesignFile\" WHERE \"Path\" CONTAINING 'ambrelle'"), "0");

  // The first column found ends the patient columns' unit.
  Execute("ALTER TABLE \"DesignFile\" DROP \"Time\"");
  // The unit begins with a column that is still there and stops at it as tolerated. The run
  // therefore ends with 0, but "Time" is not brought back.
  EXPECT_EQ(RunOnce().ExitCode(), 0);
  EXPECT_EQ(Columns("DesignFile").back(), "Date");
}

TEST(Upgrade, DesignStepWithoutTheBoldTypeFails) {
  Install(Kind::Current);
  // Possible because no design refers to the type yet; TypesKeepTheirRules shows the engine
  // refusing it once one does.
  Execute("DELETE FROM \"Types\" WHERE \"Description\" = 'BOLD'");
  InstallDesigns(AllDesignFiles());
  dbamend::Upgrade upgrade(true);
  upgrade.Open(dbamend::DefaultLogin(dbamend::DatabaseFile()));
  // The step is called directly, since a whole run would first put the missing type back.
  upgrade.AddDesignFileTable();
  upgrade.Close();
  EXPECT_EQ(After(upgrade.Log(), "Inserting default design files"),
            (std::vector<std::string>{"Inserting default design files...\t", "Failed",
                                      "No type BOLD found in Database"}));
  // The mark of a failed unit outlasts Close, so it can be read after the connection has ended.
  EXPECT_TRUE(upgrade.UnitFailed());
  EXPECT_EQ(Value("SELECT COUNT(*) FROM \"DesignFile\""), "0");
}

TEST(Upgrade, TypesKeepTheirRules) {
  Install(Kind::Old0);
  // This design is of type BOLD and is what will keep that type from being deleted below.
  InstallDesigns({"AuditoryTones.des"});
  ASSERT_EQ(RunOnce().ExitCode(), 0);
  Execute("INSERT INTO \"PatientLevel\" (\"PatNam\", \"PatID\") VALUES ('P', '1')");
  Execute("INSERT INTO \"StudyLevel\" (\"StuInsUID\", \"PatParentID\", \"PatParentName\") VALUES ('1.1', "
          "'1', 'P')");
  Execute("INSERT INTO \"SeriesLevel\" (\"SerInsUID\", \"StuParent\") VALUES ('1.1.1', '1.1')");
  // Type 5 is DSC. Its settings row and its keyword depend on the type in different ways, which
  // the next delete brings out.
  Execute("INSERT INTO \"SeriesSettings\" (\"SerInsUID\", \"TypeID\") VALUES ('1.1.1', 5)");
  Execute("DELETE FROM \"Types\" WHERE \"Description\" = 'DSC'");
  // The keyword goes with its type, leaving 7 of 8, while the settings row stays and loses only
  // its type; COALESCE turns that null into -1.
  EXPECT_EQ(Value("SELECT COUNT(*) FROM \"TypeRecognition\" WHERE \"TypeID\" = 5"), "0");
  EXPECT_EQ(Value("SELECT COUNT(*) FROM \"TypeRecognition\""), "7");
  EXPECT_EQ(Value("SELECT COALESCE(\"TypeID\", -1) FROM \"SeriesSettings\""), "-1");
  // Keywords alone would be deleted along with the type, but the design row holds on to it, so the
  // engine raises an error.
  EXPECT_ANY_THROW(Execute("DELETE FROM \"Types\" WHERE \"Description\" = 'BOLD'"));
  EXPECT_EQ(Value("SELECT COUNT(*) FROM \"Types\" WHERE \"Description\" = 'BOLD'"), "1");
}

TEST(Upgrade, SwitchesAndMessages) {
  struct Case {
    std::vector<std::string> args;
    bool silent;
  };
  // The switch is "/" or "-" followed by a single s in either case, and it may stand at any place
  // among the parameters. A longer word such as "/S2" or a bare "S" is not taken for it.
  for (const Case &c : std::vector<Case>{{{"/s"}, true},
                                         {{"-S"}, true},
                                         {{"/S"}, true},
                                         {{"-s"}, true},
                                         {{"/S2"}, false},
                                         {{"S"}, false},
                                         {{"x", "-S"}, true},
                                         {{"/SS"}, false},
                                         {{}, false}})
    EXPECT_EQ(dbamend::SilentSwitch(c.args), c.silent) << ::testing::PrintToString(c.args);

  dbamend::RunResult r;
  r.kind = dbamend::RunResult::Error;
  r.error = "I/O error";
  EXPECT_EQ(dbamend::FailureMessage(r),
            "Failed to connect to and update DICOM Database tables.\n\nError:\nI/O error");
  EXPECT_EQ(r.ExitCode(), 1);
  // The error text is still set from the case above, but for NotOpen the message leaves it out.
  r.kind = dbamend::RunResult::NotOpen;
  EXPECT_EQ(dbamend::FailureMessage(r), "Failed to connect to and update DICOM Database tables.");
  EXPECT_EQ(r.ExitCode(), 1);
  r.kind = dbamend::RunResult::Completed;
  EXPECT_EQ(r.ExitCode(), 0);
  // A failed unit changes the code of a completed run from 0 to 2; 1 is kept for a run that could
  // not work on the database at all.
  r.unitFailed = true;
  EXPECT_EQ(r.ExitCode(), 2);
}

TEST(Upgrade, LoginFollowsTheServerSetting) {
  const std::string file = dbamend::DatabaseFile();
  const std::string passwordFile = filesFolders::getConfigFolder() + "DBAdminPassword";
  struct Case {
    std::string server;
    const char *password; // the password file's text, null: no file
    int mode;
    std::string name, expected;
  };
  // Without a server the name is the bare file and the password file is not used. With one, blanks
  // around the setting and the line end after the password are dropped, "\r\n" included. A file
  // that others may read (0644) gives no password, just like a missing one.
  const std::vector<Case> cases = {
      {"", "secret\n", 0640, file, ""},
      {" 127.0.0.1/3051 ", "secret\r\n", 0640, "127.0.0.1/3051:" + file, "secret"},
      {"dbhost", "secret\n", 0644, "dbhost:" + file, ""},
      {"dbhost", nullptr, 0, "dbhost:" + file, ""},
  };
  for (const Case &c : cases) {
    plat::Registry::WriteValue(plat::Registry::LocalMachine, "SOFTWARE\\Tessaro\\Velmorane", "DBServer",
                               c.server);
    // Removes the file of the case before, which the last case depends on, since it expects an
    // empty password with no file there.
    std::filesystem::remove(passwordFile);
    if (c.password) {
      // The stream is a temporary and closes at the end of this statement, so the text is on disk
      // before the mode is changed.
      std::ofstream(passwordFile) << c.password;
      std::filesystem::permissions(passwordFile, std::filesystem::perms(c.mode));
    }
    const dbamend::Login login = dbamend::DefaultLogin(file);
    EXPECT_EQ(login.databaseName, c.name) << c.server;
    EXPECT_EQ(login.user, "SYSDBA");
    EXPECT_EQ(login.password, c.expected) << c.server << " " << c.mode;
  }
}

TEST(Upgrade, FailedUnitIsRolledBackAndToleratedOneKeepsWhatRanBefore) {
  Install(Kind::Current);
  dbamend::Upgrade upgrade(true);
  upgrade.Open(dbamend::DefaultLogin(dbamend::DatabaseFile()));
  // The 0 is replaced by the table's trigger, so several rows can be inserted without choosing
  // keys.
  const auto insert = [](const std::string &name) {
    return "INSERT INTO \"Types\" (\"TypeID\", \"Description\") VALUES (0, '" + name + "')";
  };
  dbamend::Unit failing;
  // The first statement succeeds and the second fails with an error that the tolerance does not
  // list, so the whole unit is undone and "Kept back" must not be found later.
  failing.statements = {insert("Kept back"), "INSERT INTO \"NoSuchTable\" VALUES (1)"};
  failing.tolerance = {dbamend::engine::RowExists};
  EXPECT_EQ(upgrade.RunUnit(failing), dbamend::Outcome::Failed);
  dbamend::Unit tolerated;
  // "BOLD" exists already, and that error is tolerated. The unit ends there: "Kept" is committed,
  // and the statement after the tolerated one is not run.
  tolerated.statements = {insert("Kept"), insert("BOLD"), insert("Never")};
  tolerated.tolerance = {dbamend::engine::RowExists};
  EXPECT_EQ(upgrade.RunUnit(tolerated), dbamend::Outcome::Tolerated);
  // The statement is given in parts, here the command and the name. A tolerated error counts as
  // success and returns true.
  EXPECT_TRUE(upgrade.RunQuery({"CREATE GENERATOR", "\"TRID_NO\""}, {dbamend::engine::GeneratorExists}));
  // The table is missing, but only a missing trigger is tolerated, so the query fails; tolerance
  // goes by the kind of error.
  EXPECT_FALSE(upgrade.RunQuery({"DROP TABLE \"NoSuchTable\""}, {dbamend::engine::TriggerMissing}));
  upgrade.Close();
  EXPECT_TRUE(upgrade.UnitFailed());
  EXPECT_EQ(
      Rows("SELECT \"Description\" FROM \"Types\" WHERE \"Description\" IN ('Kept back', 'Kept', 'Never')"),
      (Rows_t{{"Kept"}}));
  const std::vector<std::string> &log = upgrade.Log();
  // These units have no heading, so only results are logged: two lines for each of the two
  // failures and one for each of the two successes.
  ASSERT_EQ(log.size(), 6u) << ::testing::PrintToString(log);
  EXPECT_EQ(log[0], "Failed");
  EXPECT_THAT(log[1], HasSubstr("NoSuchTable"));
  EXPECT_EQ(log[2], "Success");
  EXPECT_EQ(log[3], "Success");
  EXPECT_EQ(log[4], "Failed");
  EXPECT_THAT(log[5], HasSubstr("does not exist"));
}

// One run brings an older file to the schema's shape; every further run
// finds everything in place.
TEST(Upgrade, OlderDatabasesEndInTheSchemasShape) {
  Install(Kind::Current);
  // The shape of a file made from the current schema is the yardstick; Install then replaces that
  // file, so it has to be read first.
  const std::vector<std::string> schema = Shape();
  struct Case {
    Kind kind;
    std::vector<std::string> differences; // lines of the schema's shape the upgraded file has otherwise
  };
  const std::vector<Case> cases = {
      {Kind::Old0, {}},
      // Its patient columns were added narrower (the date and time with a
      // default null, which the schema leaves unsaid), its session series
      // with a default.
      {Kind::Old1,
       {"field|DesignFile|PatNam|37|64|0|DEFAULT NULL", "field|DesignFile|PatID|37|64|0|DEFAULT NULL",
        "field|DesignFile|Date|8|<null>|0|<null>", "field|DesignFile|Time|8|<null>|0|<null>",
        "field|SessionFile|DSCSeries|8|<null>|0|<null>", "field|SessionFile|DCESeries|8|<null>|0|<null>"}},
  };
  for (const Case &c : cases) {
    Install(c.kind);
    // No design files are installed here, so the design step has nothing to insert and even Old1
    // ends its first run with 0, unlike in LaterOldDatabaseIsMendedOverTwoRuns.
    EXPECT_EQ(RunOnce().ExitCode(), 0);
    for (int run = 0; run < 2; ++run) {
      std::vector<std::string> log;
      EXPECT_EQ(RunOnce(&log).ExitCode(), 0);
      // From the second run on, an upgraded file cannot be told from a current one by its log.
      EXPECT_EQ(log, UpToDateLog());
    }
    // The shapes are compared in both directions: "missing" holds the schema's lines that the
    // upgraded file lacks, "extra" the lines that only the upgraded file has.
    std::vector<std::string> missing, extra;
    const std::vector<std::string> shape = Shape();
    for (const std::string &line : schema)
      if (std::find(shape.begin(), shape.end(), line) == shape.end())
        missing.push_back(line);
    for (const std::string &line : shape)
      if (std::find(schema.begin(), schema.end(), line) == schema.end())
        extra.push_back(line);
    // The differences must be listed in the order of the schema's shape, since the lists are
    // compared element by element.
    EXPECT_EQ(missing, c.differences) << ::testing::PrintToString(extra);
    // A field that differs shows once on each side, so equal numbers mean that the upgrade left
    // nothing the schema does not know.
    EXPECT_EQ(extra.size(), c.differences.size()) << ::testing::PrintToString(extra);
  }
}
