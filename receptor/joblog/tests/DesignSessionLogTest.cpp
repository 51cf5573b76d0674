// Received design and session files registered on the real engine, and the
// push logs: which job goes next, a job's files and destination, its status.

#include "receptor/joblog/TLogDBModule.h"

#include "receptor/log/LogUnit.h"
#include "studydb/TDBInsertModule.h"
#include "studydb/tests/StudyDbTestEnv.h"

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <unistd.h>

using receptor::LogStatus;
using receptor::TLogDBModule;
using studydb_test::Rows;
using studydb_test::Value;
namespace fs = std::filesystem;

namespace {

// One report caught from LogUnit: its id and its text. The sink set in SetUp drops the other two
// arguments it is handed.
struct Event {
  uint32_t id;
  std::string message;
};

// Binary mode keeps line ends and the byte outside ASCII as they are on disk, so callers can
// compare whole files exactly. A file that cannot be opened gives an empty string, since nothing
// is copied into the stream.
std::string Read(const std::string &path) {
  std::stringstream s;
  s << std::ifstream(path, std::ios::binary).rdbuf();
  return s.str();
}

// An existing file is replaced. The stream is a temporary, so it is flushed and closed when the
// statement ends and the bytes are on disk before the module opens the path.
void Write(const std::string &path, const std::string &bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The text with the element's content replaced (the element removed when
// content is null).
std::string WithElement(std::string text, const std::string &element, const char *content) {
  // The tags are searched literally, so an element written with attributes is not found, and the
  // first occurrence of each tag counts.
  const std::string open = "<" + element + ">", close = "</" + element + ">";
  const size_t from = text.find(open), to = text.find(close);
  // With either tag absent the text comes back unchanged, so a misspelt element name would run a
  // case on the plain editor design.
  if (from == std::string::npos || to == std::string::npos)
    return text;
  // The erased length covers both tags: in "<A>x</A>" from is 0, to is 4 and the closing tag has 4
  // characters, so 8 characters go.
  if (!content)
    return text.erase(from, to + close.size() - from);
  // Only what stands between the tags is replaced: in "<A>x</A>" that is 1 character (4 - 0 - 3)
  // from position 3. The new content may hold markup itself, which one design case uses.
  return text.replace(from + open.size(), to - from - open.size(), content);
}

// The series that InsertSeries stores. The session texts below spell the same identifier out, so
// both must change together or their patient is no longer found.
const std::string kSeries = "1.2.826.0.1.8.1";

// Gives each test a fresh database, a module on it, a folder for files and a list of the events
// reported. Rows are checked with direct SQL, past the module.
struct PushLogTest : ::testing::Test {
  void SetUp() override {
    // The sink captures this fixture and stays set until TearDown clears it. The lock is there for
    // reports that come from a thread other than the test's.
    LogUnit::SetEventSink([this](int, uint16_t, uint32_t id, const std::string &message) {
      std::lock_guard<std::mutex> g(eventLock);
      events.push_back({id, message});
    });
    fs::create_directories(folder);
  }
  void TearDown() override {
    // The module goes first, while the sink and the list it fills still exist. The sink is cleared
    // next, before the members it refers to are destroyed.
    module.reset();
    LogUnit::SetEventSink(nullptr);
  }
  // The design as the editor writes it, byte for byte: no identifier, no
  // design name; one character outside ASCII, one byte in the file.
  static std::string EditorDesign() {
    // A raw literal keeps a backslash escape as plain text, so the single Windows-1252 byte comes
    // from an ordinary literal joined between two raw ones. The tabs and blanks matter too: one
    // test compares the whole file byte for byte.
    return std::string(R"xml(<?xml version="1.0" encoding="Windows-1252"?>
<DesignFile>
	<VersionInfo>
		<Version> BOLD Module version: 2.1 </Version>
		<!-- Date format: yyyymmdd -->
		<Date>  20190228 </Date>
		<!-- Time format: hhmmss -->
		<Time> 14:05:33 </Time>
	</VersionInfo>
	<PatientInfo>
		<PatientName> DOE^JANE </PatientName>
		<PatientCode>   </PatientCode>
		<PatientBirth>   </PatientBirth>
		<PatientSex> )xml") +
           "\xE4" + R"xml( </PatientSex>
		<PatientSeries>   </PatientSeries>
		<PatientStudy>   </PatientStudy>
	</PatientInfo>
	<Settings>
		<Volumes> 120 </Volumes>
		<VolumeStartOffset> 0 </VolumeStartOffset>
		<VolumeEndOffset> 0 </VolumeEndOffset>
		<Slices> 24 </Slices>
		<!-- seconds -->
		<RepetitionTime> 2 </RepetitionTime>
	</Settings>
	<Process>
		<PreProcOn> false </PreProcOn>
		<GlmOn> false </GlmOn>
		<SliceTime>
			<SliceTimeOn> false </SliceTimeOn>
			<InterleavedOn> false </InterleavedOn>
			<AscendingOn> false </AscendingOn>
			<OddOn> false </OddOn>
		</SliceTime>
		<Motion>
			<MotionOn> false </MotionOn>
		</Motion>
		<Gaussian>
			<SmoothOn> false </SmoothOn>
			<GaussDim> 2D </GaussDim>
			<X_dir> </X_dir>
			<Y_dir> </Y_dir>
			<Z_dir> </Z_dir>
		</Gaussian>
		<Temporal>
			<TemporalOn> false </TemporalOn>
			<CutOff> </CutOff>
		</Temporal>
	</Process>
	<Contrasts> </Contrasts>
	<Design inSeconds="True">
</Design>
</DesignFile>
)xml";
  }
  // A second call with the same name overwrites the first file, which the case loop relies on:
  // each of its designs is called Motor.des.
  std::string Design(const std::string &name, const std::string &bytes) {
    const std::string path = folder + name;
    Write(path, bytes);
    return path;
  }
  // Hands out the events and empties the list, so each call sees just what was reported since the
  // call before. A check for exactly one event depends on that.
  std::vector<Event> Events() {
    std::lock_guard<std::mutex> g(eventLock);
    std::vector<Event> copy = events;
    events.clear();
    return copy;
  }
  // The row's columns as text.
  std::vector<std::string> Row(const std::string &sql) {
    // Only the first row is returned. An empty result is caught because front() on an empty vector
    // is undefined.
    const auto rows = Rows(db, sql);
    return rows.empty() ? std::vector<std::string>() : rows.front();
  }
  // One event of the id holding the text, and the table's rows as before.
  void ExpectRefused(uint32_t id, const std::string &text, const std::string &table,
                     const std::string &before) {
    // A failed ASSERT leaves this helper but not the test that called it. It still guards the
    // reads of reported[0] below.
    const std::vector<Event> reported = Events();
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].id, id);
    EXPECT_NE(reported[0].message.find(text), std::string::npos) << reported[0].message;
    // The caller counts the rows before the refused call. Both counts are texts, and equality
    // means that the refused file left no row.
    EXPECT_EQ(Value(db, "SELECT COUNT(*) FROM \"" + table + "\""), before);
  }
  // One image is enough to make the series known. No patient is set here, so the DOE^JANE and
  // PID-1 expected in the session rows are the test object's own defaults.
  void InsertSeries() {
    studydb::TDBInsertModule insert(nullptr, db);
    studydb_test::TestObject o;
    o.studyUID = "1.2.826.0.1.8";
    o.seriesUID = kSeries;
    o.sopUID = kSeries + ".1";
    auto p = studydb_test::Parse(o);
    ASSERT_EQ(insert.InsertImage(p.get(), false), 0) << insert.GetLastError();
  }

  // Members are initialised in the order they are declared, so db has to stand before the module
  // that is built from it.
  std::string db = studydb_test::FreshDatabase();
  // The process id keeps test processes that run side by side out of each other's files.
  std::string folder = studydb_test::Scratch() + "designs-" + std::to_string(::getpid()) + "/";
  std::mutex eventLock;
  std::vector<Event> events;
  // Built together with the fixture, before SetUp sets the sink, so a report made during
  // construction would not be in events.
  std::unique_ptr<TLogDBModule> module = std::make_unique<TLogDBModule>(db);
};

} // namespace

// Registers a design without an identifier, checks the row and the rewritten file, then parses the
// file again to see that the identifier stays and nothing more is written.
TEST_F(PushLogTest, AnEditorDesignIsRegisteredAndGivenAnIdentifierOnce) {
  const std::string path = Design("Motor.des", EditorDesign());
  const int id = module->AddDesign(path, "BOLD");
  ASSERT_GT(id, 0);
  // The 13 columns are read by position below, so a column added in the middle shifts every index
  // after it.
  const auto row =
      Row(R"(SELECT "Name", "Keyword", "SerDes", "DesignUID", "TypeID", "Volumes", "Slices", )"
          R"("RepTime", "Date", "Time", "PatNam", "PatID", "Path" FROM "DesignFile" WHERE "DesignID" = )" +
          std::to_string(id));
  ASSERT_EQ(row.size(), 13u);
  // With no design name in the file, Name is the file's name without its extension and Keyword
  // stays null.
  EXPECT_EQ(row[0], "Motor");
  EXPECT_EQ(row[1], "<null>");
  EXPECT_EQ(row[2], "<null>");
  const std::string uid = row[3];
  // rfind with start position 0 can match only at the beginning, so this is a test for the prefix.
  EXPECT_EQ(uid.rfind("4.", 0), 0u) << uid;
  EXPECT_EQ(row[4], "3"); // "BOLD"
  EXPECT_EQ(row[5], "120");
  EXPECT_EQ(row[6], "24");
  EXPECT_DOUBLE_EQ(std::stod(row[7]), 2.0);
  EXPECT_EQ(row[8], "20190228");
  EXPECT_EQ(row[9], "<null>"); // "14:05:33" is no number, and not reported
  // Blanks around a value are dropped: the file holds " DOE^JANE ". A value of blanks alone, like
  // PatientCode, is stored as null.
  EXPECT_EQ(row[10], "DOE^JANE");
  EXPECT_EQ(row[11], "<null>");
  EXPECT_EQ(row[12], path);

  // The file as the editor wrote it, with the identifier as VersionInfo's last child.
  const std::string saved = Read(path);
  // The identifier is expected directly before the closing tag, after the tab that indents it.
  // Comparing all bytes also shows that comments, blanks and the Windows-1252 byte came through
  // unchanged.
  std::string expected = EditorDesign();
  expected.insert(expected.find("</VersionInfo>"), "<UID>" + uid + "</UID>");
  EXPECT_EQ(saved, expected);
  EXPECT_EQ(saved.rfind("<?xml version=\"1.0\" encoding=\"Windows-1252\"?>", 0), 0u) << saved.substr(0, 80);
  EXPECT_TRUE(Events().empty());

  int volumes = 0, slices = 0, date = 0, time = 0;
  float tr = 0;
  std::string series, name, keyword, patient, code, again;
  // The second parse must find the stored identifier and return it through its last argument. A
  // new one here would give the same design two identities.
  ASSERT_TRUE(module->ParseDesign(path, volumes, slices, tr, series, name, keyword, patient, code, date, time,
                                  again));
  EXPECT_EQ(again, uid);
  EXPECT_EQ(Read(path), saved);
}

// An accepted case is compared with its row. A refused one must return -1, report exactly one
// event and add no row.
TEST_F(PushLogTest, DesignValuesAndTheirFailures) {
  const std::string editor = EditorDesign();
  // The replacement closes Version early, adds DesignName and opens Version again, so that the
  // original closing tag still has a partner and the XML stays well formed.
  const std::string named =
      WithElement(editor, "Version", " 2.1 </Version><DesignName> General Left Right </DesignName><Version>");
  struct Case {
    const char *what;
    std::string bytes;
    std::string name = "Motor", keyword = "<null>", tr = "2";
    std::string message; // the one event when refused
  };
  // The name case shows Keyword cut to 16 characters: "General Left Right" becomes "General Left
  // Rig". A blank value counts as not found, while a text that is no number is quoted twice, once
  // with its blanks and once trimmed. Removing Settings takes the volumes with it, yet the message
  // names the missing node.
  const Case cases[] = {
      {"design name", named, "General Left Right", "General Left Rig", "2", ""},
      {"repetition time between blanks", WithElement(editor, "RepetitionTime", " 2.5 "), "Motor", "<null>",
       "2.5", ""},
      {"repetition time with a comma", WithElement(editor, "RepetitionTime", "2,5"), "", "", "",
       "Failed to parse designfile.\nRepetition time has an invalid value. Value: 2,5\nError:'2,5' is not a "
       "valid floating point value"},
      {"volumes missing", WithElement(editor, "Volumes", nullptr), "", "", "",
       "Failed to parse designfile. Could not find number of volumes."},
      {"volumes no number", WithElement(editor, "Volumes", " abc "), "", "", "",
       "Failed to parse designfile.\nNumber of volumes has an invalid value. Value:  abc \nError:'abc' is "
       "not a "
       "valid integer value"},
      {"slices blank", WithElement(editor, "Slices", "  "), "", "", "",
       "Failed to parse designfile. Could not find number of slices."},
      {"settings missing", WithElement(editor, "Settings", nullptr), "", "", "",
       "Failed to parse design file. \nError:Node \"Settings\" not found."},
  };
  // The repetition time is read with "." under a locale that writes ",".
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  // setlocale returns null and changes nothing when the locale is not installed. The cases then
  // still run, and the check after the loop fails the test.
  const bool german = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Counted anew for each case, because accepted designs add rows along the way.
    const std::string before = Value(db, R"(SELECT COUNT(*) FROM "DesignFile")");
    const int id = module->AddDesign(Design("Motor.des", c.bytes), "BOLD");
    // A message in the case marks it as one that must be refused.
    if (!c.message.empty()) {
      EXPECT_EQ(id, -1);
      ExpectRefused(LogUnit::DesignReceiveError, c.message, "DesignFile", before);
      continue;
    }
    ASSERT_GT(id, 0);
    EXPECT_TRUE(Events().empty());
    const auto row = Row(R"(SELECT "Name", "Keyword", "RepTime" FROM "DesignFile" WHERE "DesignID" = )" +
                         std::to_string(id));
    EXPECT_EQ(row[0], c.name);
    EXPECT_EQ(row[1], c.keyword);
    EXPECT_DOUBLE_EQ(std::stod(row[2]), std::stod(c.tr));
  }
  // The locale belongs to the whole process, so it is put back before later tests run.
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_TRUE(german) << "de_DE.UTF-8 is not installed: the locale case ran in C";
}

TEST_F(PushLogTest, DesignPathTypeAndName) {
  // No file: reported before the database is asked (any statement would fail).
  module->FailAtStatement(1);
  EXPECT_EQ(module->AddDesign(folder + "none.des", "BOLD"), -1);
  auto reported = Events();
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0].id, LogUnit::DesignReceiveError);
  EXPECT_NE(reported[0].message.find("Designfile does not exist. Path: " + folder + "none.des"),
            std::string::npos);
  // Zero switches the forced failure off again. Without it the next AddDesign would fail at its
  // first statement.
  module->FailAtStatement(0);

  // An unknown type name is no reason to refuse: the row gets type 0. A file name without an
  // extension is taken whole as the design's name.
  const int id = module->AddDesign(Design("Motor", EditorDesign()), "No such type");
  ASSERT_GT(id, 0);
  EXPECT_EQ(Row(R"(SELECT "TypeID", "Name" FROM "DesignFile" WHERE "DesignID" = )" + std::to_string(id)),
            (std::vector<std::string>{"0", "Motor"}));
}

namespace {

// Expected from this text: two BOLD, one DTI and two Structural. The first Structural names the
// stored series between blanks and supplies the patient. The second names an unknown series, which
// does no harm once the first was found.
const char *kExample = R"(<?xml version="1.0" encoding="Windows-1252"?>
<Session>
  <SessionName> Study A </SessionName>
  <BOLD><file>b1</file></BOLD>
  <BOLD/>
  <DTI/>
  <Structural><seriesInstUID> 1.2.826.0.1.8.1 </seriesInstUID></Structural>
  <Structural><seriesInstUID>1.2.3.not.here</seriesInstUID></Structural>
</Session>
)";

} // namespace

TEST_F(PushLogTest, SessionFilesAreCountedAndTheirPatientFound) {
  // Has to come before the cases, since the patient is looked up through the series given in the
  // session file.
  InsertSeries();
  struct Case {
    const char *what, *file, *xml;
    std::vector<std::string> row; // SessionName PatNam PatID Bold DTI DSC Struct Path; empty: refused
    std::string message;
  };
  // Element names match in any case. VOIFile stops the reading of its own level, so the BOLD and
  // SessionName after it in g are passed over while the BOLD and DTI outside count. A missing
  // session name is stored as an empty text, a missing patient as null. The cases after S2 also
  // show that its patient is not carried over.
  const Case cases[] = {
      {"the example", "S1.xml", kExample, {"Study A", "DOE^JANE", "PID-1", "2", "1", "0", "2", "S1.xml"}, ""},
      {"names in other case",
       "S2.xml",
       "<s><bold/><Dsc/><STRUCTURAL><seriesInstUID>1.2.826.0.1.8.1</seriesInstUID></STRUCTURAL></s>",
       {"", "DOE^JANE", "PID-1", "1", "0", "1", "1", "S2.xml"},
       ""},
      {"VOIFile ends its level only",
       "S3.xml",
       "<s><g><VOIFile/><SessionName>hidden</SessionName><BOLD/></g><BOLD/><x><DTI/></x></s>",
       {"", "<null>", "<null>", "1", "1", "0", "0", "S3.xml"},
       ""},
      {"no structural after one with a patient",
       "S4.xml",
       "<s><SessionName>B</SessionName><DSC/></s>",
       {"B", "<null>", "<null>", "0", "0", "1", "0", "S4.xml"},
       ""},
      {"first structural unknown",
       "S5.xml",
       "<s><Structural><seriesInstUID>1.2.3.not.here</seriesInstUID></Structural></s>",
       {},
       "Failed to parse session file. \nError:Session series not found in database."},
      {"structural without series",
       "S6.xml",
       "<s><Structural/></s>",
       {},
       "Failed to parse session file. \nError:"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string before = Value(db, R"(SELECT COUNT(*) FROM "SessionFile")");
    Write(folder + c.file, c.xml);
    const int id = module->AddSession(folder + c.file);
    // No expected row means that the file must be refused. The message is searched as a part of
    // the event, so more text may follow it.
    if (c.row.empty()) {
      EXPECT_EQ(id, -1);
      ExpectRefused(LogUnit::SessionReceiveError, c.message, "SessionFile", before);
      continue;
    }
    ASSERT_GT(id, 0);
    for (const Event &e : Events())
      ADD_FAILURE() << e.message;
    // AddSession gets the full path, but Path is expected to hold the file name alone. For a
    // design the whole path is stored.
    EXPECT_EQ(Row(R"(SELECT "SessionName", "PatNam", "PatID", "BoldSeries", "DTISeries", "DSCSeries", )"
                  R"("StructSeries", "Path" FROM "SessionFile" WHERE "SessionID" = )" +
                  std::to_string(id)),
              c.row);
  }
  // A bare name (as the command server may pass it) is stored whole.
  const fs::path cwd = fs::current_path();
  // The working directory belongs to the process, so it is changed just for this one call. S4.xml
  // is still there from the loop above.
  fs::current_path(folder);
  const int id = module->AddSession("S4.xml");
  fs::current_path(cwd);
  EXPECT_EQ(Value(db, R"(SELECT "Path" FROM "SessionFile" WHERE "SessionID" = )" + std::to_string(id)),
            "S4.xml");
}

namespace {

// Design d<n> / session s<n> rows to remote 1 (or none).
struct PushRows : PushLogTest {
  void SetUp() override {
    PushLogTest::SetUp();
    Rows(db, R"(INSERT INTO "RemoteEntities" ("uid", "name", "quillNode", "quillPort") )"
             R"(VALUES (1, 'WS2', '127.0.0.1', 4711))");
    // This design and the session below are the first rows of a fresh database, so the job helpers
    // refer to both by key 1.
    Rows(db, R"(INSERT INTO "DesignFile" ("TypeID", "Path") VALUES (3, '/d/Motor.des'))");
    Rows(db, R"(INSERT INTO "SessionFile" ("Path") VALUES ('/s/S1.xml'))");
  }
  // The remote is pasted into the statement as SQL, so "NULL" gives a job without a destination.
  // The finish time stands for the last attempt, by which waiting jobs are ordered.
  int DesignJob(int priority, const std::string &finish, const char *remote = "1",
                const char *status = "Waiting") {
    Rows(db, std::string(R"(INSERT INTO "DesignLog" ("DesignID", "RemoteUID", "status", "start_datetime", )"
                         R"("finish_datetime", "priority") VALUES (1, )") +
                 remote + ", '" + status + "', '2019.01.01 00:00:00', '" + finish + "', " +
                 std::to_string(priority) + ")");
    // Keys rise with each insert, so the largest one belongs to the row just added.
    return std::stoi(Value(db, R"(SELECT MAX("LogDesUID") FROM "DesignLog")"));
  }
  int SessionJob(int priority) {
    Rows(db, R"(INSERT INTO "SessionLog" ("SessionID", "RemoteUID", "status", "start_datetime", )"
             R"("finish_datetime", "priority") VALUES (1, 1, 'Waiting', '2019.01.01 00:00:00', )"
             R"('2019.01.01 00:00:00', )" +
                 std::to_string(priority) + ")");
    return std::stoi(Value(db, R"(SELECT MAX("LogSesUID") FROM "SessionLog")"));
  }
  // A series row of a send job, of the session or of none.
  void SeriesRow(const std::string &status, const std::string &session) {
    // Each series row gets a study row of its own as parent. The session is SQL text as well: a
    // key, or NULL for an ordinary send job.
    Rows(db, R"(INSERT INTO "StudiesLog" ("StuInsUID", "status") VALUES ('1.2', 'Waiting'))");
    Rows(db, R"(INSERT INTO "SeriesLog" ("LogStUID", "SerInsUID", "status", "LogSesUID") VALUES )"
             R"(((SELECT MAX("LogStUID") FROM "StudiesLog"), '1.2.3', ')" +
                 status + "', " + session + ")");
  }
  // Both outputs start at 77, which is neither -1 nor a key these tests reach, so an output left
  // alone can be told from one that was set. The pair is design key, then session key.
  std::pair<int, int> Next(bool expected = true) {
    int d = 77, s = 77;
    EXPECT_EQ(module->GetNextPush(d, s), expected);
    return {d, s};
  }
};

} // namespace

TEST_F(PushRows, DesignsGoFirstThenPriorityThenTheOldestAttempt) {
  EXPECT_EQ(Next(false), std::make_pair(77, 77)); // nothing waits: outputs unchanged
  // The session has priority 5 and both waiting designs have 1, so a session chosen first would
  // show at once.
  const int session = SessionJob(5);
  const int later = DesignJob(1, "2019.03.01 10:00:00");
  const int earlier = DesignJob(1, "2019.02.28 23:59:59");
  // Already sent: its higher priority and older time must not bring it back.
  DesignJob(9, "2019.01.01 00:00:00", "1", "Sent");
  // Both waiting designs have priority 1, so the time decides: "2019.02.28 23:59:59" is before
  // "2019.03.01 10:00:00" although it was added later. The other kind of job is reported as -1.
  EXPECT_EQ(Next(), std::make_pair(earlier, -1));
  Rows(db, "UPDATE \"DesignLog\" SET \"status\" = 'Sent' WHERE \"LogDesUID\" = " + std::to_string(earlier));
  EXPECT_EQ(Next(), std::make_pair(later, -1));
  Rows(db, R"(UPDATE "DesignLog" SET "status" = 'Aborted')");
  EXPECT_EQ(Next(), std::make_pair(-1, session));
}

TEST_F(PushRows, ASessionWaitsForItsOwnSeriesOnly) {
  const int session = SessionJob(1);
  SeriesRow("Waiting", "NULL"); // an ordinary send job
  EXPECT_EQ(Next(), std::make_pair(-1, session));
  // Now a waiting series belongs to the session itself. The session is held back, and GetNextPush
  // finds nothing and leaves its outputs alone.
  SeriesRow("Waiting", std::to_string(session));
  EXPECT_EQ(Next(false), std::make_pair(77, 77));
  // The ordinary series row is still waiting after this update, yet the session may go.
  Rows(db, "UPDATE \"SeriesLog\" SET \"status\" = 'Sent' WHERE \"LogSesUID\" = " + std::to_string(session));
  EXPECT_EQ(Next(), std::make_pair(-1, session));
}

TEST_F(PushRows, TransfersGiveTheFilesAndTheDestination) {
  const int session = SessionJob(1);
  for (const char *path : {"/s/a.voi", "/s/b.txt"})
    Rows(db, "INSERT INTO \"FilesLog\" (\"LogSesUID\", \"Path\", \"status\") VALUES (" +
                 std::to_string(session) + ", '" + path + "', 'Waiting')");
  std::string name, node, port;
  auto files = module->GetSessionTransfer(session, name, node, port);
  ASSERT_TRUE(files);
  ASSERT_EQ(files->size(), 3u);
  // The session file has to lead the list. The two attached files are compared as a set, since
  // their order is not part of this check.
  EXPECT_EQ(files->front(), "/s/S1.xml");
  EXPECT_EQ(std::set<std::string>(files->begin() + 1, files->end()),
            (std::set<std::string>{"/s/a.voi", "/s/b.txt"}));
  EXPECT_EQ(name + " " + node + " " + port, "WS2 127.0.0.1 4711");

  const int design = DesignJob(1, "2019.01.01 00:00:00");
  files = module->GetDesignTransfer(design, name, node, port);
  ASSERT_TRUE(files);
  EXPECT_EQ(*files, std::vector<std::string>{"/d/Motor.des"});
  EXPECT_TRUE(Events().empty());

  const int nowhere = DesignJob(1, "2019.01.01 00:00:00", "NULL");
  // Without a destination there is no transfer. The failure of a design is also reported under the
  // id SessionReceiveError.
  EXPECT_FALSE(module->GetDesignTransfer(nowhere, name, node, port));
  const auto reported = Events();
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0].id, LogUnit::SessionReceiveError);
  EXPECT_NE(
      reported[0].message.find("Failed to retrieve transfer details from database. \nError:No information "
                               "found. (LogDesUID = '" +
                               std::to_string(nowhere) + "')"),
      std::string::npos)
      << reported[0].message;
}

TEST_F(PushRows, AReceivedSessionGoesOnWithWhatItBroughtAndWhatThePushAdds) {
  // Session 1 was received twice, session 2 once.
  Rows(db, R"(INSERT INTO "SessionFile" ("Path") VALUES ('/s/S2.xml'))");
  const int first = module->AddSessionToLog(1, "10.0.0.1");
  module->AddFilesToLog(first, "/s/r.voi");
  module->AddFilesToLog(first, "/s/q.voi");
  const int again = module->AddSessionToLog(1, "10.0.0.1");
  module->AddFilesToLog(again, "/s/r.voi");
  const int other = module->AddSessionToLog(2, "10.0.0.2");
  module->AddFilesToLog(other, "/s/other.voi");
  // The push is for session 1. Its list starts with the session file, then come the files of both
  // receipts, then its own: r.voi (received twice), q.voi (received and added) and S1.xml (the
  // session file itself) each appear once, and other.voi of session 2 stays out.
  const int push = SessionJob(1);
  for (const char *path : {"/s/extra.txt", "/s/q.voi", "/s/S1.xml"})
    Rows(db, "INSERT INTO \"FilesLog\" (\"LogSesUID\", \"Path\", \"status\") VALUES (" +
                 std::to_string(push) + ", '" + path + "', 'Waiting')");
  std::string name, node, port;
  const auto files = module->GetSessionTransfer(push, name, node, port);
  ASSERT_TRUE(files);
  EXPECT_EQ(*files, (std::vector<std::string>{"/s/S1.xml", "/s/r.voi", "/s/q.voi", "/s/extra.txt"}));
  // Just the push's own three file rows change. The rows of the earlier receipts keep Received,
  // although two of those files went along.
  module->UpdateSessionStatus(push, LogStatus::Sent, "Sent ok");
  EXPECT_EQ(Rows(db, R"(SELECT "LogSesUID", "status", COUNT(*) FROM "FilesLog" GROUP BY 1, 2 ORDER BY 1)"),
            (std::vector<std::vector<std::string>>{{std::to_string(first), "Received", "2"},
                                                   {std::to_string(again), "Received", "1"},
                                                   {std::to_string(other), "Received", "1"},
                                                   {std::to_string(push), "Sent", "3"}}));
  EXPECT_TRUE(Events().empty());
}

TEST_F(PushRows, StatusUpdatesAndReceivedRows) {
  const int session = SessionJob(1);
  for (int i = 0; i < 2; ++i)
    Rows(db, "INSERT INTO \"FilesLog\" (\"LogSesUID\", \"Path\", \"status\") VALUES (" +
                 std::to_string(session) + ", 'f', 'Sending')");
  module->UpdateSessionStatus(session, LogStatus::Sent, "Sent ok");
  // The session's row and its two file rows are read as one list, so comparing each with the first
  // shows that all three took the same status, finish time and info.
  const auto rows =
      Rows(db, "SELECT \"status\", \"finish_datetime\", \"info\" FROM \"SessionLog\" WHERE "
               "\"LogSesUID\" = " +
                   std::to_string(session) +
                   " UNION ALL SELECT \"status\", \"finish_datetime\", \"info\" FROM \"FilesLog\"");
  ASSERT_EQ(rows.size(), 3u);
  for (const auto &row : rows)
    EXPECT_EQ(row, rows.front());
  EXPECT_EQ(rows.front()[0], "Sent");
  EXPECT_EQ(rows.front()[2], "Sent ok");

  const int design = DesignJob(1, "2019.01.01 00:00:00");
  // The line break becomes a blank, four blanks end as two and the quote is kept. The start time
  // stays that of the job.
  module->UpdateDesignStatus(design, LogStatus::Aborted, "x\ny's    z");
  EXPECT_EQ(Row("SELECT \"status\", \"info\", \"start_datetime\" FROM \"DesignLog\" WHERE \"LogDesUID\" = " +
                std::to_string(design)),
            (std::vector<std::string>{"Aborted", "x y's  z", "2019.01.01 00:00:00"}));

  // A received session is logged as complete at once: start and finish are equal, the sender's
  // address goes to info and no remote entity is set.
  const int received = module->AddSessionToLog(1, "127.0.0.1");
  ASSERT_GT(received, 0);
  const auto row =
      Row("SELECT \"status\", \"start_datetime\", \"finish_datetime\", \"info\", \"RemoteUID\" FROM "
          "\"SessionLog\" WHERE \"LogSesUID\" = " +
          std::to_string(received));
  EXPECT_EQ(row[0], "Received");
  EXPECT_EQ(row[1], row[2]);
  EXPECT_EQ(row[3], "127.0.0.1");
  EXPECT_EQ(row[4], "<null>");
  module->AddFilesToLog(received, "a.voi");
  EXPECT_EQ(Value(db, "SELECT \"status\" FROM \"FilesLog\" WHERE \"Path\" = 'a.voi' AND \"LogSesUID\" = " +
                          std::to_string(received)),
            "Received");
  EXPECT_GT(module->AddDesignToLog(1, "127.0.0.1"), 0);
  EXPECT_TRUE(Events().empty());
}
