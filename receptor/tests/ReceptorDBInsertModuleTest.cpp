// The service's insertion: what a second image of a known series changes,
// the update rules, failures that leave nothing behind, icons, writers of
// several threads and processes, and a database that cannot be opened.

#include "receptor/insert/ReceptorDBInsertModule.h"
#include "receptor/tests/InsertFixture.h"

#include "studydb/DicomStore.h"
#include "tagkit/ReceptorAttrib.h"
#include "testsupport/HelperProgram.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

using namespace studydb_test;
using receptor_test::Image;
using studydb_test::OnDisk;
using studydb_test::Write;
namespace fs = std::filesystem;

namespace {

// Takes the keys in the order patient, study, series, image. In SQL a NULL operand makes the whole
// concatenation NULL, so one missing row spoils the entire result instead of leaving a gap.
const char *kInsertTimes = R"(SELECT (SELECT "InsertDateTime" FROM "PatientLevel" WHERE "PatID" = ?) || '|' ||
  (SELECT "InsertDateTime" FROM "StudyLevel" WHERE "StuInsUID" = ?) || '|' ||
  (SELECT "InsertDateTime" FROM "SeriesLevel" WHERE "SerInsUID" = ?) || '|' ||
  (SELECT "InsertDateTime" FROM "ImageLevel" WHERE "SOPInsUID" = ?) FROM RDB$DATABASE)";
// One text with the row counts of patient, study, series, MR series, image and instance, in that
// order. "1 1 1 0 2 2" therefore means two images in one series that has no MR row.
const char *kCounts =
    R"(SELECT (SELECT COUNT(*) FROM "PatientLevel") || ' ' || (SELECT COUNT(*) FROM "StudyLevel")
  || ' ' || (SELECT COUNT(*) FROM "SeriesLevel") || ' ' || (SELECT COUNT(*) FROM "MRSeries") || ' ' ||
  (SELECT COUNT(*) FROM "ImageLevel") || ' ' || (SELECT COUNT(*) FROM "InstanceTable") FROM RDB$DATABASE)";

// Each test starts with a new database, so fixed UIDs can be reused between tests. The message of
// the last insertion stays in error, which the next call may overwrite, so check it before
// inserting again.
class ServiceInsertTest : public ::testing::Test {
protected:
  void SetUp() override {
    db = receptor_test::FreshServiceDatabase();
    store = Store();
  }
  // Every call builds its own module, so nothing remembered inside one object carries over to the
  // next image. The tests expect 0 for a stored image, 1 for one already present and 2 for a
  // failure.
  int Insert(const TestObject &s) {
    auto p = Parse(s);
    ReceptorDBInsertModule m;
    const int r = m.InsertImage(p.get(), error);
    return r;
  }
  // Plants a settings row for the series, so that a test can see whether an insertion removed it
  // or left it.
  void Settings(const std::string &series, const std::string &icon) {
    Rows(db, R"(INSERT INTO "SeriesSettings" ("SerInsUID", "IconFile") VALUES (?, ?))", {series, icon});
  }
  std::string SettingsCount(const std::string &series) {
    return Value(db, R"(SELECT COUNT(*) FROM "SeriesSettings" WHERE "SerInsUID" = ?)", {series});
  }
  std::string db, store, error;
};

} // namespace

TEST_F(ServiceInsertTest, AnImageTwiceRefreshesItsRowsAndDropsTheSeriesSettings) {
  const TestObject s = Image(1);
  // The file has to exist on disk: an image whose row names a lost file counts as new and would
  // give 0 instead of 1 below.
  WriteObject(OnDisk(s.path), s);
  ASSERT_EQ(Insert(s), 0) << error;
  EXPECT_EQ(error, "");
  // The rows are aged by hand because the timestamps count whole seconds. Two insertions within
  // one second would otherwise look the same whether refreshed or not.
  for (const char *t : {"PatientLevel", "StudyLevel", "SeriesLevel", "ImageLevel"})
    Rows(db, std::string("UPDATE \"") + t + "\" SET \"InsertDateTime\" = '2000.01.01 00:00:00'");
  // The icon path is relative to the store and uses backslashes, so this row names the file
  // created below as icons/s1.png.
  Settings(s.seriesUID, "\\icons\\s1.png");
  fs::create_directories(store + "icons");
  std::ofstream(store + "icons/s1.png") << "png";

  TestObject again = s;
  // Only the path differs; the SOP instance UID is the same, and that makes it the same image.
  again.path = "\\P\\S\\1b.dcm";
  EXPECT_EQ(Insert(again), 1);
  EXPECT_EQ(error, "Image already present in database.");
  const std::string times = Value(db, kInsertTimes, {s.patientID, s.studyUID, s.seriesUID, s.sopUID});
  EXPECT_EQ(times.find("2000.01.01"), std::string::npos) << times;
  // Four timestamps of 19 characters and three separators make 79, so none of the four is empty or
  // cut short.
  EXPECT_EQ(times.size(), 4 * 19 + 3u) << times;
  EXPECT_EQ(SettingsCount(s.seriesUID), "0");
  EXPECT_FALSE(fs::exists(store + "icons/s1.png"));
  EXPECT_EQ(Value(db, kCounts), "1 1 1 1 1 1");
}

// An image whose row names a file that is gone, sent again: in a group
// commit (where a second copy finds the first one's file under its temporary
// name, held while it is committed), alone, and replaced, its row comes to
// name the new file.
TEST_F(ServiceInsertTest, AnImageWhoseFileIsLostIsStoredAgainInAGroupAloneAndReplaced) {
  TestObject lost = Image(1);
  WriteObject(OnDisk(lost.path), lost);
  ASSERT_EQ(Insert(lost), 0) << error;
  // A second image in the same series stays untouched throughout, which is why the final counts
  // are 2 and not 1.
  ASSERT_EQ(Insert(Image(2)), 0) << error;
  auto path = [&] {
    return Value(db, R"(SELECT "Path" FROM "InstanceTable" WHERE "ImageUID" = ?)", {lost.sopUID});
  };
  // Written as the service writes: under the temporary name until the commit.
  auto resent = [&](const std::string &name, bool temporary) {
    lost.path = "\\P\\S\\" + name;
    WriteObject(OnDisk(lost.path) + (temporary ? studydb::TemporarySuffix : ""), lost);
    return Parse(lost);
  };
  fs::remove(OnDisk("\\P\\S\\1.dcm"));
  {
    auto first = resent("3.dcm", true), second = resent("4.dcm", true);
    // The hold lives to the end of the block and so covers both group insertions and the commit.
    // At this time 3.dcm exists only under its temporary name, yet the second copy must still be
    // answered with 1.
    const studydb::TemporaryHold committing(OnDisk("\\P\\S\\3.dcm") + studydb::TemporarySuffix);
    ReceptorDBInsertModule m;
    // The caller holds the section from BeginGroup through CommitGroup, so no other thread that
    // takes it can insert in the middle of the group.
    std::lock_guard<std::recursive_mutex> g(ReceptorDBInsertModule::DBInsertSection());
    ASSERT_TRUE(m.BeginGroup()) << m.GetLastError();
    EXPECT_EQ(m.GroupInsert(first.get(), error), 0) << error;
    EXPECT_EQ(m.GroupInsert(second.get(), error), 1) << error;
    EXPECT_EQ(error, "Image already present in database.");
    ASSERT_TRUE(m.CommitGroup(error)) << error;
  }
  EXPECT_EQ(path(), "\\P\\S\\3.dcm");
  // Removing the temporary file makes the image lost again, which the insertion alone needs in
  // order to return 0.
  fs::remove(OnDisk("\\P\\S\\3.dcm") + studydb::TemporarySuffix);
  {
    auto alone = resent("5.dcm", false);
    ReceptorDBInsertModule m;
    EXPECT_EQ(m.InsertImage(alone.get(), error), 0) << error;
  }
  EXPECT_EQ(path(), "\\P\\S\\5.dcm");
  // Replaced with no old file to delete: the rows are written again.
  Settings(lost.seriesUID, "");
  fs::remove(OnDisk("\\P\\S\\5.dcm"));
  // A new study description shows whether the replacement rewrote the study row or only the path.
  lost.extra = {{0x00081030, "REPLACED"}};
  {
    auto replacing = resent("6.dcm", false);
    ReceptorDBInsertModule m;
    // This overload reports through GetLastError instead of a string argument. The result is 1
    // with a message about the patient, but the checks below show that the rows were written all
    // the same.
    EXPECT_EQ(m.InsertImage(replacing.get(), true), 1) << m.GetLastError();
    EXPECT_EQ(m.GetLastError(), "Patient could not be deleted for overwrite since it contains other studies");
  }
  EXPECT_EQ(path(), "\\P\\S\\6.dcm");
  EXPECT_EQ(Value(db, kCounts), "1 1 1 1 2 2");
  EXPECT_EQ(Value(db, R"(SELECT "NumSerRelIma" FROM "SeriesLevel")"), "2");
  EXPECT_EQ(Value(db, R"(SELECT "StuDes" FROM "StudyLevel")"), "REPLACED");
  EXPECT_EQ(SettingsCount(lost.seriesUID), "0");
  EXPECT_TRUE(fs::exists(OnDisk(lost.path)));
}

TEST_F(ServiceInsertTest, ExistingRowsAreCompletedByLaterImages) {
  // Each case inserts the first image, then the second, and reads one row back. With sameSeries
  // false the second image opens another series of the same study, so only the study row is
  // shared.
  const struct {
    const char *what;
    // Tag and value pairs added to the image. The tag holds the group in the upper 16 bits and the
    // element in the lower, so 0x00080020 is (0008,0020), the study date.
    std::vector<std::pair<unsigned long, std::string>> first, second;
    bool sameSeries;
    const char *query; // on the key of the first image's study or series
    bool studyKey;
    // Shows whether a row was rewritten or merely completed. A study without a date is taken whole
    // from the second image: ACC1 is lost and becomes 0, the physician becomes unknown. A complete
    // study keeps 20230101 and ACC1, and only its description changes to SECOND. A series with a
    // manufacturer gives OTHER|1|FIRST: the manufacturer is replaced, number 1 stays although the
    // image says 7, and the absent description is kept.
    const char *expected;
  } cases[] = {
      {"study without date rewritten from the next image",
       {{0x00080050, "ACC1"}, {0x00080090, "DR^A"}},
       {{0x00080020, "20240102"}},
       false,
       R"(SELECT "StuDat" || '|' || "AccNum" || '|' || "RefPhyNam" FROM "StudyLevel" WHERE "StuInsUID" = ?)",
       true,
       "20240102|0|unknown"},
      {"a completed description rewrites the study too",
       {{0x00080020, "20230101"}, {0x00080050, "ACC1"}},
       {{0x00080020, "20240102"}, {0x00081030, "BRAIN"}},
       false,
       R"(SELECT "StuDat" || '|' || "AccNum" || '|' || "StuDes" FROM "StudyLevel" WHERE "StuInsUID" = ?)",
       true,
       "20240102|0|BRAIN"},
      {"a complete study keeps its values",
       {{0x00080020, "20230101"},
        {0x00080050, "ACC1"},
        {0x00081030, "FIRST"},
        {0x00101010, "045Y"},
        {0x00080090, "DR^A"}},
       {{0x00080020, "20240102"}, {0x00081030, "SECOND"}},
       false,
       R"(SELECT "StuDat" || '|' || "AccNum" || '|' || "StuDes" FROM "StudyLevel" WHERE "StuInsUID" = ?)",
       true,
       "20230101|ACC1|SECOND"},
      {"series without manufacturer rewritten whole",
       {{0x00200011, "1"}},
       {{0x00080070, "ACME"}, {0x00200011, "7"}, {0x00181030, "T1"}},
       true,
       R"(SELECT "Manufacturer" || '|' || "SerNum" || '|' || "ProNam" FROM "SeriesLevel" WHERE "SerInsUID" = ?)",
       false,
       "ACME|7|T1"},
      {"series with manufacturer: only texts the image has",
       {{0x00080070, "ACME"}, {0x00200011, "1"}, {0x0008103E, "FIRST"}},
       {{0x00080070, "OTHER"}, {0x00200011, "7"}},
       true,
       R"(SELECT "Manufacturer" || '|' || "SerNum" || '|' || "SerDes" FROM "SeriesLevel" WHERE "SerInsUID" = ?)",
       false,
       "OTHER|1|FIRST"},
      {"MR series: repetition time completed, absent values kept",
       {{0x00180081, "15"}},
       {{0x00180080, "500"}},
       true,
       R"(SELECT "RepTime" || '|' || "EchoTime" FROM "MRSeries" WHERE "SerInsUID" = ?)",
       false,
       "500|15"},
      {"missing optional series texts are NULL",
       {},
       {},
       true,
       R"(SELECT COALESCE("ProNam", 'N') || COALESCE("SerDes", 'N') || COALESCE("Manufacturer", 'N') ||
          COALESCE("BodParExa", 'N') || COALESCE("ViePos", 'N') || COALESCE("PatPos", 'N')
          FROM "SeriesLevel" WHERE "SerInsUID" = ?)",
       false,
       "NNNNNN"},
  };
  // Each image alone, and both with a third image in one group commit: the
  // group makes the same rows.
  for (const bool grouped : {false, true})
    for (const auto &c : cases) {
      // The cases reuse the same UIDs, so rows left by an earlier case would change the result.
      db = receptor_test::FreshServiceDatabase();
      TestObject a = Image(1), b = Image(2, c.sameSeries ? "1.2.826.0.1.1.1" : "1.2.826.0.1.1.2");
      a.extra = c.first;
      b.extra = c.second;
      // The third image repeats the second one's values under a new SOP instance UID. It is stored
      // as new, and making the same update twice must not alter the outcome.
      TestObject again = b;
      again.sopUID += ".9";
      if (grouped) {
        auto pa = Parse(a), pb = Parse(b), pc = Parse(again);
        ReceptorDBInsertModule m;
        std::lock_guard<std::recursive_mutex> g(ReceptorDBInsertModule::DBInsertSection());
        ASSERT_TRUE(m.BeginGroup()) << m.GetLastError();
        for (DicomParser *p : {pa.get(), pb.get(), pc.get()})
          ASSERT_EQ(m.GroupInsert(p, error), 0) << c.what << ": " << error;
        ASSERT_TRUE(m.CommitGroup(error)) << error;
      } else {
        ASSERT_EQ(Insert(a), 0) << c.what << ": " << error;
        ASSERT_EQ(Insert(b), 0) << c.what << ": " << error;
        ASSERT_EQ(Insert(again), 0) << c.what << ": " << error;
      }
      // The key comes from the first image, whose study or series row is the one the second image
      // may have changed.
      EXPECT_EQ(Value(db, c.query, {c.studyKey ? a.studyUID : a.seriesUID}), c.expected)
          << c.what << (grouped ? ", grouped" : "");
    }
}

TEST_F(ServiceInsertTest, InAGroupTheLastImagesValuesStayAsWhenEachIsAlone) {
  // Protocol names T1, T2, T1 in one series: a refresh that repeats an
  // earlier one of the group, or of an earlier group, is still made after a
  // change, also one that an insertion alone made in between.
  // Per image: "g" into the open group, "|" ends it, "a" alone.
  for (const std::string steps : {"ggg", "g|g|g", "g|ag"}) {
    db = receptor_test::FreshServiceDatabase();
    std::vector<std::unique_ptr<DicomParser>> parsed;
    for (int i = 1; i <= 3; ++i) {
      TestObject t = Image(i);
      t.extra = {{0x00181030, i == 2 ? "T2" : "T1"}};
      parsed.push_back(Parse(t));
    }
    ReceptorDBInsertModule m;
    std::lock_guard<std::recursive_mutex> g(ReceptorDBInsertModule::DBInsertSection());
    size_t next = 0;
    // The added bar closes the last group. "g|ag" thus runs as image 1 in a group, image 2 alone,
    // and image 3 in a second group.
    for (const char step : steps + "|") {
      if (step == '|') {
        ASSERT_TRUE(m.CommitGroup(error)) << steps << ": " << error;
        continue;
      }
      if (step == 'a') {
        // Runs while this thread already holds the section; the mutex is recursive, so locking it
        // again on the same thread does not block.
        ASSERT_EQ(m.InsertImage(parsed[next++].get(), error), 0) << steps << ": " << error;
        continue;
      }
      // A group is opened only when a "g" needs one, so an "a" right after a bar runs with no
      // group open.
      if (!m.InGroup()) {
        ASSERT_TRUE(m.BeginGroup()) << m.GetLastError();
      }
      ASSERT_EQ(m.GroupInsert(parsed[next++].get(), error), 0) << steps << ": " << error;
    }
    // The name goes from T1 to T2 and back to T1. If the third update were skipped because T1 had
    // been written before, T2 would remain here.
    EXPECT_EQ(Value(db, R"(SELECT "ProNam" FROM "SeriesLevel")"), "T1") << steps;
    EXPECT_EQ(Value(db, kCounts), "1 1 1 1 3 3") << steps;
  }
}

TEST_F(ServiceInsertTest, CTImagesNeverTouchTheMRSeries) {
  TestObject a = Image(1), b = Image(2);
  a.modality = b.modality = "CT";
  // A repetition time would complete an MR series row; in a CT image it must not create one.
  b.extra = {{0x00180080, "500"}};
  ASSERT_EQ(Insert(a), 0) << error;
  ASSERT_EQ(Insert(b), 0) << error;
  EXPECT_EQ(Value(db, kCounts), "1 1 1 0 2 2");
}

TEST_F(ServiceInsertTest, AFailureAtTheInstanceStepLeavesNoRowAndKeepsTheIcon) {
  ASSERT_EQ(Insert(Image(1)), 0) << error;
  Settings("1.2.826.0.1.1.1", "\\icons\\s1.png");
  fs::create_directories(store + "icons");
  std::ofstream(store + "icons/s1.png") << "png";
  // The exception must exist before the trigger that names it can be created.
  Rows(db, "CREATE EXCEPTION \"E_INJECTED\" 'injected'");
  // Only paths that start with \fail raise the exception, so image 1 and its rows are unaffected,
  // and the failure comes exactly when the instance row is inserted.
  Rows(db, R"(CREATE TRIGGER "T_INJECTED" FOR "InstanceTable" ACTIVE BEFORE INSERT POSITION 5 AS
BEGIN IF (NEW."Path" STARTING WITH '\fail') THEN EXCEPTION "E_INJECTED"; END)");
  studydb::DicomDatabase::CloseIdle(db); // connections made before see the trigger only when new

  // The first image joins the existing series, the second brings a new patient, study and series.
  // Together they check that neither changes to present rows nor newly made parent rows survive a
  // failure.
  TestObject known = Image(2), fresh = Image(1, "1.2.826.0.1.9.1");
  known.path = "\\fail\\2.dcm";
  fresh.path = "\\fail\\3.dcm";
  fresh.studyUID = "1.2.826.0.1.9";
  fresh.patientID = "PID-9";
  for (const TestObject &s : {known, fresh}) {
    EXPECT_EQ(Insert(s), 2) << s.sopUID;
    // Searching backwards from position 0 tests for a prefix, so the text that follows this
    // sentence may vary.
    EXPECT_EQ(error.rfind("Insert of new instance to the Dicom Database failed.", 0), 0u) << error;
  }
  EXPECT_EQ(Value(db, kCounts), "1 1 1 1 1 1");
  EXPECT_EQ(SettingsCount("1.2.826.0.1.1.1"), "1");
  // A deleted file cannot be rolled back with the transaction, so the icon may go only once the
  // insertion has succeeded.
  EXPECT_TRUE(fs::exists(store + "icons/s1.png"));
}

TEST_F(ServiceInsertTest, IconsOutsideTheStoreStay) {
  ASSERT_EQ(Insert(Image(1)), 0) << error;
  const std::string beside =
      fs::path(ReceptorAttrib::GetInstance()->DBFolder).parent_path().string() + "/x.png";
  std::ofstream(beside) << "keep";
  // The ".." leads out of the store. The settings row is still dropped, but the file it names must
  // not be deleted.
  Settings("1.2.826.0.1.1.1", "\\..\\x.png");
  ASSERT_EQ(Insert(Image(2)), 0) << error;
  EXPECT_EQ(SettingsCount("1.2.826.0.1.1.1"), "0");
  EXPECT_TRUE(fs::exists(beside));
}

TEST_F(ServiceInsertTest, ThreadsShareOneInstanceAndTakeTurns) {
  // All images are parsed before the threads start, so the threads compete in the insertion alone.
  // The numbers t * 100 + i run from 0 to 399 without a repeat, so every insertion must return 0.
  std::vector<std::vector<std::unique_ptr<DicomParser>>> parsed(4);
  for (int t = 0; t < 4; ++t)
    for (int i = 0; i < 100; ++i)
      parsed[size_t(t)].push_back(Parse(Image(t * 100 + i)));
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      ReceptorDBInsertModule *m = ReceptorDBInsertModule::GetInstance();
      for (auto &p : parsed[size_t(t)]) {
        // Each thread needs its own message string; writing to the fixture's error from four
        // threads would be a data race.
        std::string e;
        if (m->InsertImage(p.get(), e) != 0)
          ++failures;
      }
      // Pairs with the GetInstance of this thread. The shared instance must outlive the threads
      // still using it, so every user releases exactly once.
      ReceptorDBInsertModule::ReleaseInstance();
    });
  for (auto &t : threads)
    t.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(Value(db, kCounts), "1 1 1 1 400 400");
  // An update lost between two threads would leave this number below 400 even with all image rows
  // present.
  EXPECT_EQ(Value(db, R"(SELECT "NumSerRelIma" FROM "SeriesLevel")"), "400");
  // The last release ended the shared instance; the next one is new.
  ReceptorDBInsertModule *again = ReceptorDBInsertModule::GetInstance();
  EXPECT_TRUE(again->getDBIsConnected());
  ReceptorDBInsertModule::ReleaseInstance();
}

TEST_F(ServiceInsertTest, TwoProcessesInsertingTheSameNewStudy) {
  const std::string helper =
      velm_test::HelperProgram("VELM_RECEPTOR_INSERT_HELPER", "receptor_insert_helper");
  // Both processes wait for one moment 1.5 seconds ahead, which leaves the helper time to start.
  // The system clock is used because its time means the same in both processes.
  const auto start = std::chrono::system_clock::now() + std::chrono::milliseconds(1500);
  const std::string at =
      std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(start.time_since_epoch()).count());
  const pid_t other = Start({helper, "0", "40", at});
  std::vector<std::unique_ptr<DicomParser>> parsed;
  for (int i = 0; i < 40; ++i)
    parsed.push_back(Parse(Image(i)));
  // Fetched before the wait, so that connecting to the database does not delay this side's first
  // insertion.
  ReceptorDBInsertModule *m = ReceptorDBInsertModule::GetInstance();
  std::this_thread::sleep_until(start);
  int failures = 0;
  for (auto &p : parsed) {
    std::string e;
    // A result of 1 is fine here, since the other process may have stored the same image first;
    // only 2 is a failure.
    if (m->InsertImage(p.get(), e) == 2)
      ADD_FAILURE() << ++failures << " " << e;
  }
  ReceptorDBInsertModule::ReleaseInstance();
  // The helper must have ended before the rows are counted, or its last insertions could still be
  // under way.
  EXPECT_EQ(WaitFor(other), 0);
  EXPECT_EQ(Value(db, kCounts), "1 1 1 1 40 40");
  EXPECT_EQ(Value(db, R"(SELECT "NumSerRelIma" FROM "SeriesLevel")"), "40");
}

TEST_F(ServiceInsertTest, ADatabaseThatCannotBeOpened) {
  // Idle connections are closed first; one still open to the old database could otherwise be
  // reused and hide the damage.
  studydb::DicomDatabase::CloseIdle(db);
  fs::remove(db);
  // The file exists but holds no database, so each attempt to open it fails.
  std::ofstream(db) << std::string(20000, 'x');
  const auto t0 = std::chrono::steady_clock::now();
  // The constructor itself connects and retries, so the time measured around it is the time of all
  // attempts.
  ReceptorDBInsertModule m;
  const auto waited = std::chrono::steady_clock::now() - t0;
  // Five pauses make 500 ms; the limit of 480 leaves a little room for timer rounding.
  EXPECT_GE(waited, std::chrono::milliseconds(480)); // five pauses of 100 ms
  EXPECT_LT(waited, std::chrono::seconds(5));
  EXPECT_EQ(m.GetLastError(), "Could not establish a connection to the Dicom Database");
  auto p = Parse(Image(1));
  std::string e;
  // A module without a connection stays usable as an object: insertion answers 2 with a message
  // and does not throw.
  EXPECT_NO_THROW(EXPECT_EQ(m.InsertImage(p.get(), e), 2));
  EXPECT_FALSE(e.empty());
}
