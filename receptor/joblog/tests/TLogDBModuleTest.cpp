// The service's job log on the real engine: registration in chunks, the
// status roll-up, a failed attempt, the resets, and failures that leave
// nothing behind.

#include "receptor/joblog/TLogDBModule.h"

#include "platform/db/IBQuery.h"
#include "receptor/log/LogUnit.h"
#include "receptor/service/ServiceClock.h"
#include "studydb/DicomDatabase.h"
#include "studydb/TDBInsertModule.h"
#include "studydb/tests/StudyDbTestEnv.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

using receptor::LogStatus;
using receptor::TLogDBModule;
using studydb_test::Rows;
using studydb_test::Value;

namespace {

// The default study. Insert appends ".1" or ".2" for the series and the image's number after that,
// so expected identifiers can be written out by hand.
const std::string kStudy = "1.2.826.0.1.8";
// 2018.08.07 12:05:44 local time, in the service's days since 1970.
double Days(int hour, int minute, int second) {
  // tm counts years from 1900 and months from 0, so 118 and 7 mean August 2018.
  std::tm t{};
  t.tm_year = 118;
  t.tm_mon = 7;
  t.tm_mday = 7;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  // A negative value lets mktime find out itself whether daylight saving time applies on that day.
  t.tm_isdst = -1;
  return double(std::mktime(&t)) / 86400.0;
}

// One report from LogUnit, reduced by the sink to the two parts that the tests look at.
struct Event {
  uint32_t id;
  std::string message;
};

// Runs the module against a fresh database with two remote entities and a clock that the tests
// move by hand. Finish times can therefore be checked to the second.
struct JobLogTest : ::testing::Test {
  void SetUp() override {
    Rows(db, R"(INSERT INTO "RemoteEntities" ("uid", "name") VALUES (1, 'PACS'))");
    Rows(db, R"(INSERT INTO "RemoteEntities" ("uid", "name") VALUES (2, 'ARCHIVE'))");
    // The service clock now reads the member now, so time stands still until a test advances it.
    // Jobs registered without a step between them fall into the same second.
    ServiceClock::Now = [this] { return now.load(); };
    LogUnit::SetEventSink([this](int, uint16_t, uint32_t id, const std::string &message) {
      std::lock_guard<std::mutex> g(eventLock);
      events.push_back({id, message});
    });
  }
  void TearDown() override {
    // The module goes while the clock and the sink it may still call refer to a living fixture.
    // Both are replaced afterwards because they captured it.
    module.reset();
    LogUnit::SetEventSink(nullptr);
    // Real time again, in the same unit that Days returns: days since 1970.
    ServiceClock::Now = [] {
      using namespace std::chrono;
      return duration<double>(system_clock::now().time_since_epoch()).count() / 86400.0;
    };
  }
  // count images of one study, alternately in series .1 and .2.
  std::vector<std::string> Insert(int count, const std::string &study = kStudy) {
    studydb::TDBInsertModule insert(nullptr, db);
    std::vector<std::string> uids;
    for (int i = 0; i < count; ++i) {
      studydb_test::TestObject o;
      o.studyUID = study;
      // For i = 0, 1, 2, 3 the series are .1, .2, .1, .2, and the images end in .1.1, .2.2, .1.3,
      // .2.4.
      o.seriesUID = study + "." + std::to_string(1 + i % 2);
      o.sopUID = o.seriesUID + "." + std::to_string(i + 1);
      o.instanceNumber = i + 1;
      // The path is what a queued transfer later gives as its file name, so the queue test can
      // tell images apart by it.
      o.path = "\\P\\S\\" + std::to_string(i + 1) + ".dcm";
      auto p = studydb_test::Parse(o);
      EXPECT_EQ(insert.InsertImage(p.get(), false), 0) << insert.GetLastError();
      uids.push_back(o.sopUID);
    }
    // The identifiers are in the order of insertion, which alternates between the series. The keys
    // in the image log are grouped by series instead.
    return uids;
  }
  std::string Count(const std::string &table, const std::string &where = "") {
    return Value(db, "SELECT COUNT(*) FROM \"" + table + "\"" + (where.empty() ? "" : " WHERE " + where));
  }
  // "status" of each row of the table, in key order, joined by blanks.
  std::string Statuses(const std::string &table, const std::string &key) {
    std::string s;
    for (const auto &row : Rows(db, "SELECT \"status\" FROM \"" + table + "\" ORDER BY \"" + key + "\""))
      s += (s.empty() ? "" : " ") + row[0];
    return s;
  }
  // A copy, and the list is kept: counts grow over the whole test unless a test clears events
  // itself.
  std::vector<Event> Events() {
    std::lock_guard<std::mutex> g(eventLock);
    return events;
  }
  // Keys in rising order. Within one job the images of series .1 come before those of .2, so an
  // index here is not the index in the list Insert returned.
  std::vector<int> ImageKeys() {
    std::vector<int> keys;
    for (const auto &row : Rows(db, R"(SELECT "LogImUID" FROM "ImageLog" ORDER BY "LogImUID")"))
      keys.push_back(std::stoi(row[0]));
    return keys;
  }

  // Atomic because several tests call the module from other threads while it reads the clock.
  std::atomic<double> now{Days(12, 5, 44)};
  // Declared before the module, which is constructed from it.
  std::string db = studydb_test::FreshDatabase();
  std::mutex eventLock;
  std::vector<Event> events;
  std::unique_ptr<TLogDBModule> module = std::make_unique<TLogDBModule>(db);
};

} // namespace

// 450 stored images, plus one unknown identifier, minus the last one, make a list of 450 with 449
// that can be registered. The lookups take them 200 at a time, hence 200, 200 and 50.
TEST_F(JobLogTest, AJobIsRegisteredInChunksAndUnknownUIDsAreSkipped) {
  std::vector<std::string> uids = Insert(450);
  uids.insert(uids.begin() + 7, "1.2.3.unknown");
  uids.pop_back();
  // Blanks around an identifier must not stop it from being found. The list is passed by reference
  // and comes back trimmed.
  uids[3] = "  " + uids[3] + " ";
  ASSERT_TRUE(module->AddJobToLog(uids, 1, 0, "alice"));
  EXPECT_EQ(module->LastLookups(), (std::vector<size_t>{200, 200, 50}));
  EXPECT_EQ(uids[3], kStudy + ".2.4") << "trimmed in the list";
  EXPECT_EQ(Count("StudiesLog"), "1");
  EXPECT_EQ(Count("SeriesLog"), "2");
  EXPECT_EQ(Count("ImageLog"), "449");
  EXPECT_EQ(Count("ImageLog", R"("SOPInsUID" = '1.2.3.unknown')"), "0");
  // At registration a row's finish time equals its start time. Since the finish time orders
  // waiting jobs, a new job is queued by the moment it was registered.
  for (const char *table : {"StudiesLog", "SeriesLog", "ImageLog"})
    EXPECT_EQ(Value(db, std::string(R"(SELECT COUNT(*) FROM ")") + table +
                            R"(" WHERE "status" = 'Waiting' AND "start_datetime" = '2018.08.07 12:05:44' )"
                            R"(AND "finish_datetime" = "start_datetime")"),
              Count(table))
        << table;
  EXPECT_EQ(Value(db, R"(SELECT "RemoteUID" || ' ' || "priority" FROM "StudiesLog")"), "1 0");
  // When nothing in the list is known the call returns false, but this is no failure and reports
  // no event.
  std::vector<std::string> none = {"1.2.3.unknown"};
  EXPECT_FALSE(module->AddJobToLog(none, 1, 0, "alice"));
  EXPECT_TRUE(Events().empty());
}

TEST_F(JobLogTest, JobsOfOneSecondShareRowsOnlyForTheSameRemote) {
  const std::vector<std::string> uids = Insert(4);
  // Each list has one image of series .1 and one of .2, so two separate jobs need two study rows
  // and four series rows.
  std::vector<std::string> first = {uids[0], uids[1]}, second = {uids[2], uids[3]};
  ASSERT_TRUE(module->AddJobToLog(first, 1, 0, "alice"));
  ASSERT_TRUE(module->AddJobToLog(second, 2, 0, "bob"));
  EXPECT_EQ(Count("StudiesLog"), "2");
  EXPECT_EQ(Count("SeriesLog"), "4");
  for (const char *remote : {"1", "2"})
    EXPECT_EQ(
        Value(db, std::string(R"(SELECT COUNT(*) FROM "ImageLog" i JOIN "SeriesLog" s ON s."LogSeUID" = )"
                              R"(i."LogSeUID" JOIN "StudiesLog" t ON t."LogStUID" = s."LogStUID" WHERE )"
                              R"(t."RemoteUID" = )") +
                      remote),
        "2")
        << remote;
  // To the same remote in the same second: the rows are shared.
  std::vector<std::string> again = {uids[0], uids[2]};
  // Both images are in series .1, and the study and series rows for remote 2 exist already. Just
  // the image rows grow, from 4 to 6, even though uids[2] is already in that job.
  ASSERT_TRUE(module->AddJobToLog(again, 2, 0, "bob"));
  EXPECT_EQ(Count("StudiesLog"), "2");
  EXPECT_EQ(Count("SeriesLog"), "4");
  EXPECT_EQ(Count("ImageLog"), "6");
}

TEST_F(JobLogTest, ImageStatusesRollUpToSeriesAndStudy) {
  std::vector<std::string> uids = Insert(4);
  ASSERT_TRUE(module->AddJobToLog(uids, 1, 0, "alice"));
  // Series .1 holds images 1 and 3 (keys k[0], k[1]); series .2 images 2 and 4.
  const std::vector<int> k = ImageKeys();
  ASSERT_EQ(k.size(), 4u);
  // Study, then series, then images, separated by bars, so that one comparison shows all three
  // levels after a step.
  auto state = [&] {
    return Statuses("StudiesLog", "LogStUID") + " | " + Statuses("SeriesLog", "LogSeUID") + " | " +
           Statuses("ImageLog", "LogImUID");
  };
  struct Step {
    int image, status;
    const char *after;
  };
  // Sending marks the series and the study but leaves the image row at Waiting. Series .1 stays
  // Sending while image 2 of it waits and becomes Sent with the second Sent. A later Aborted for
  // that image changes its own row and no longer the series. The last image closes series .2 and,
  // with no series left open, the study.
  const Step steps[] = {
      {0, LogStatus::Sending, "Sending | Sending Waiting | Waiting Waiting Waiting Waiting"},
      {1, LogStatus::Sending, "Sending | Sending Waiting | Waiting Waiting Waiting Waiting"},
      {0, LogStatus::Sent, "Sending | Sending Waiting | Sent Waiting Waiting Waiting"},
      {1, LogStatus::Sent, "Sending | Sent Waiting | Sent Sent Waiting Waiting"},
      {1, LogStatus::Aborted, "Sending | Sent Waiting | Sent Aborted Waiting Waiting"},
      {2, LogStatus::Sending, "Sending | Sent Sending | Sent Aborted Waiting Waiting"},
      {2, LogStatus::Sent, "Sending | Sent Sending | Sent Aborted Sent Waiting"},
      {3, LogStatus::Aborted, "Aborted | Sent Aborted | Sent Aborted Sent Aborted"},
  };
  for (const Step &s : steps) {
    // One second per step, so a finish time tells which step wrote it.
    now = now + 1.0 / 86400.0;
    module->UpdateImageStatus(unsigned(k[size_t(s.image)]), s.status, "step");
    EXPECT_EQ(state(), s.after) << "image " << s.image << " status " << s.status;
  }
  // The last image, its series and its study took one finish time and info.
  EXPECT_EQ(Value(db, R"(SELECT COUNT(DISTINCT "finish_datetime" || "info") FROM "StudiesLog")"), "1");
  EXPECT_EQ(
      Value(db, R"(SELECT "finish_datetime" FROM "StudiesLog")"),
      Value(db, R"(SELECT "finish_datetime" FROM "ImageLog" WHERE "LogImUID" = ?)", {std::to_string(k[3])}));
  // Value gives the first row, so descending order picks series .2, which was closed by the same
  // step as the study.
  EXPECT_EQ(Value(db, R"(SELECT "finish_datetime" FROM "SeriesLog" ORDER BY "LogSeUID" DESC)"),
            Value(db, R"(SELECT "finish_datetime" FROM "StudiesLog")"));
  // Ascending order picks series .1, which was closed several steps earlier and must keep its own
  // time.
  EXPECT_NE(Value(db, R"(SELECT "finish_datetime" FROM "SeriesLog" ORDER BY "LogSeUID")"),
            Value(db, R"(SELECT "finish_datetime" FROM "StudiesLog")"));
  EXPECT_TRUE(Events().empty());
}

TEST_F(JobLogTest, BookingsCommittedTogetherEndAsOneByOne) {
  std::vector<std::string> uids = Insert(4);
  ASSERT_TRUE(module->AddJobToLog(uids, 1, 0, "alice"));
  const std::vector<int> k = ImageKeys();
  ASSERT_EQ(k.size(), 4u);
  // A whole job's bookings, then a half; in one commit each, then with the
  // group's eighth statement failing, past the changes of its first two
  // bookings and beyond the statements of any booking alone (nothing of the
  // group stays, each booking then goes alone).
  using B = ServiceJobLog::ImageBooking;
  // Each image goes through Sending and then a final status, as in a real transfer. One image is
  // refused, so the result is not the same for every row.
  const std::vector<B> whole = {{k[0], LogStatus::Sending, ""}, {k[0], LogStatus::Sent, "Sent ok"},
                                {k[1], LogStatus::Sending, ""}, {k[1], LogStatus::Aborted, "refused"},
                                {k[2], LogStatus::Sending, ""}, {k[2], LogStatus::Sent, "Sent ok"},
                                {k[3], LogStatus::Sending, ""}, {k[3], LogStatus::Sent, "Sent ok"}};
  // The first four bookings cover the two images of series .1. Afterwards that series is closed
  // while series .2 and the study are still open.
  const std::vector<B> half(whole.begin(), whole.begin() + 4);
  // Includes the info of each image, since a lost booking could otherwise hide behind equal
  // statuses. Finish times are left out.
  auto state = [&] {
    std::string s = Statuses("StudiesLog", "LogStUID") + " | " + Statuses("SeriesLog", "LogSeUID") + " | " +
                    Statuses("ImageLog", "LogImUID") + " |";
    for (const auto &row : Rows(db, R"(SELECT "info" FROM "ImageLog" ORDER BY "LogImUID")"))
      s += " " + row[0];
    return s;
  };
  // The same rows are used for each round, so status and info go back to what they were after
  // registration.
  auto reset = [&] {
    Rows(db, R"(UPDATE "StudiesLog" SET "status" = 'Waiting', "info" = NULL)");
    Rows(db, R"(UPDATE "SeriesLog" SET "status" = 'Waiting', "info" = NULL)");
    Rows(db, R"(UPDATE "ImageLog" SET "status" = 'Waiting', "info" = NULL)");
  };
  for (const auto *bookings : {&whole, &half}) {
    reset();
    // The bookings one at a time give the expected state. It is taken from the module itself and
    // not written out.
    for (const B &b : *bookings)
      module->UpdateImageStatus(b.imageLogId, b.status, b.info);
    const std::string oneByOne = state();
    // 0 means no forced failure: the group goes through in one commit. 8 makes the group fail
    // late, so it has to be undone and repeated one by one.
    for (int failAt : {0, 8}) {
      SCOPED_TRACE(std::to_string(bookings->size()) + " bookings, failing at " + std::to_string(failAt));
      reset();
      events.clear();
      module->FailAtStatement(failAt);
      module->UpdateImageStatuses(*bookings);
      // Switched off before the state is read, in case the failure was not used up by the group.
      module->FailAtStatement(0);
      EXPECT_EQ(state(), oneByOne);
      // A group that had to be taken apart is no error to the outside: each booking succeeded in
      // the end, so nothing is reported.
      EXPECT_TRUE(Events().empty());
    }
  }
}

TEST_F(JobLogTest, InfoTextsAreNormalisedAndCutToTheColumn) {
  struct Case {
    std::string given, stored;
  };
  // A carriage return and line feed together give one blank, outer blanks go, and four inner
  // blanks end as two. A text of 300 characters keeps its first 255.
  const Case cases[] = {
      {"line one\r\nline two  ", "line one line two"},
      {"a\nb's    c", "a b's  c"},
      {"  ok  ", "ok"},
      {std::string(300, 'x'), std::string(255, 'x')},
  };
  std::vector<std::string> uids = Insert(1);
  for (const Case &c : cases) {
    ASSERT_TRUE(module->AddJobToLog(uids, 1, 0, "alice"));
    // The same image is registered again for each case, so the highest key is the row of this
    // round.
    const int key = ImageKeys().back();
    module->UpdateImageStatus(unsigned(key), LogStatus::Aborted, c.given);
    EXPECT_EQ(Value(db, R"(SELECT "info" FROM "ImageLog" WHERE "LogImUID" = ?)", {std::to_string(key)}),
              c.stored);
    // Moves the next job into another second. In the same second and to the same remote it would
    // share the study and series rows, which are already closed here.
    now = now + 1.0 / 86400.0;
  }
  EXPECT_TRUE(Events().empty());
}

TEST_F(JobLogTest, AFailedAttemptPutsTheJobBackExceptWhatWasSent) {
  // Three series: .1 sent, .2 aborted, .3 waiting with one image sending.
  std::vector<std::string> uids;
  {
    studydb::TDBInsertModule insert(nullptr, db);
    // Insert knows two series, so the images are made here: 1 + i / 2 gives .1, .1, .2, .2, .3,
    // .3.
    for (int i = 0; i < 6; ++i) {
      studydb_test::TestObject o;
      o.studyUID = kStudy;
      o.seriesUID = kStudy + "." + std::to_string(1 + i / 2);
      o.sopUID = o.seriesUID + "." + std::to_string(i + 1);
      o.instanceNumber = i + 1;
      auto p = studydb_test::Parse(o);
      ASSERT_EQ(insert.InsertImage(p.get(), false), 0) << insert.GetLastError();
      uids.push_back(o.sopUID);
    }
  }
  ASSERT_TRUE(module->AddJobToLog(uids, 1, 0, "alice"));
  const std::vector<int> k = ImageKeys();
  module->UpdateImageStatus(unsigned(k[0]), LogStatus::Sent, "Sent ok");
  module->UpdateImageStatus(unsigned(k[1]), LogStatus::Sent, "Sent ok");
  module->UpdateImageStatus(unsigned(k[2]), LogStatus::Aborted, "refused");
  module->UpdateImageStatus(unsigned(k[3]), LogStatus::Aborted, "refused");
  // Booked as Sending, this image keeps Waiting in its own row while series .3 turns to Sending.
  // That is the state of a transfer interrupted midway.
  module->UpdateImageStatus(unsigned(k[4]), LogStatus::Sending, "");
  ASSERT_EQ(Statuses("SeriesLog", "LogSeUID"), "Sent Aborted Sending");
  now = now + 60.0 / 86400.0;
  // Any image of the job names it: k[5] was not touched so far, yet the study and its series are
  // put back.
  module->UpdateStartDate(unsigned(k[5]), "No association");
  EXPECT_EQ(Statuses("StudiesLog", "LogStUID"), "Waiting");
  // The sent series stays closed. The aborted one is opened again together with the one that was
  // sending.
  EXPECT_EQ(Statuses("SeriesLog", "LogSeUID"), "Sent Waiting Waiting");
  // The aborted images keep their status. Opening their series does not make them wait again.
  EXPECT_EQ(Statuses("ImageLog", "LogImUID"), "Sent Sent Aborted Aborted Waiting Waiting");
  // The clock was moved by 60 seconds, so 12:06:44 marks the rows written by this call: the two
  // series that were opened and, below, the two images still waiting.
  EXPECT_EQ(Count("SeriesLog", R"("finish_datetime" = '2018.08.07 12:06:44' AND "info" = 'No association')"),
            "2");
  EXPECT_EQ(Count("ImageLog", R"("finish_datetime" = '2018.08.07 12:06:44')"), "2");
  // The finish time takes the moment of the failed attempt, which moves the job back among others
  // of its priority. The start time stays that of registration.
  EXPECT_EQ(
      Value(db, R"(SELECT "start_datetime" || '|' || "finish_datetime" || '|' || "info" FROM "StudiesLog")"),
      "2018.08.07 12:05:44|2018.08.07 12:06:44|No association");
}

TEST_F(JobLogTest, ResetsTouchOnlyWhatTheyShould) {
  std::vector<std::string> uids = Insert(2);
  ASSERT_TRUE(module->AddJobToLog(uids, 1, 0, "alice"));
  const std::vector<int> k = ImageKeys();
  module->UpdateImageStatus(unsigned(k[0]), LogStatus::Sending, "");
  // Both states are set by direct SQL: a series that was received and not sent, and an image row
  // in Sending, a status that UpdateImageStatus does not write to the image.
  Rows(db, R"(UPDATE "SeriesLog" SET "status" = 'Received' WHERE "SerInsUID" = ?)", {kStudy + ".2"});
  Rows(db, R"(UPDATE "ImageLog" SET "status" = 'Sending' WHERE "LogImUID" = ?)", {std::to_string(k[1])});
  // Study and series in Sending go back to Waiting, so an interrupted job can be queued again.
  // Received is no sending state and stays.
  module->resetSending(true);
  EXPECT_EQ(Statuses("StudiesLog", "LogStUID"), "Waiting");
  EXPECT_EQ(Statuses("SeriesLog", "LogSeUID"), "Waiting Received");
  EXPECT_EQ(Statuses("ImageLog", "LogImUID"), "Waiting Sending") << "image rows are never reset";
  EXPECT_EQ(module->GetSOPInsUID(unsigned(k[1])), uids[1]);
  // A key that does not exist gives an empty text and reports nothing.
  EXPECT_EQ(module->GetSOPInsUID(999999), "");
  // Frame rows: an orphan goes, the others stay.
  const std::string frames = Count("ImageFrame");
  // The foreign key would refuse a frame row without its image, so it is dropped in this test's
  // own database before the orphan is added.
  Rows(db, R"(ALTER TABLE "ImageFrame" DROP CONSTRAINT "FK_ImageFrame_Image")");
  Rows(db, R"(INSERT INTO "ImageFrame" ("SOPInsUID", "FrameNum", "SamPerPix", "PhoInt", "Row", "Col", )"
           R"("BitAll", "BitSto", "PixRep") VALUES ('1.2.3.gone', 1, 1, 'MONOCHROME2', 8, 8, 16, 12, 0))");
  module->CleanImageFrameTable();
  EXPECT_EQ(Count("ImageFrame"), frames);
  EXPECT_EQ(Count("ImageFrame", R"("SOPInsUID" = '1.2.3.gone')"), "0");
  EXPECT_TRUE(Events().empty());
}

TEST_F(JobLogTest, AFailureAtAnyStatementCommitsNothingOfItsOperation) {
  std::vector<std::string> uids = Insert(4);
  ASSERT_TRUE(module->AddJobToLog(uids, 1, 0, "alice"));
  const std::vector<int> k = ImageKeys();
  // Three of four images are sent, so the next booking closes the image, its series and the study
  // in one operation. That gives a failure the most to leave half done.
  module->UpdateImageStatus(unsigned(k[0]), LogStatus::Sent, "ok");
  module->UpdateImageStatus(unsigned(k[1]), LogStatus::Sent, "ok");
  module->UpdateImageStatus(unsigned(k[2]), LogStatus::Sent, "ok");
  // Statuses of all three tables and two row counts in one text: a partial update and a partial
  // insert both show.
  auto snapshot = [&] {
    return Statuses("StudiesLog", "LogStUID") + Statuses("SeriesLog", "LogSeUID") +
           Statuses("ImageLog", "LogImUID") + Count("StudiesLog") + Count("ImageLog");
  };
  struct Op {
    const char *name;
    std::function<void()> run;
  };
  std::vector<std::string> again = {uids[0], uids[1]};
  // The order matters. The first operation closes the job, the second opens it again, and the
  // third adds a job for another remote, so each one has something to change.
  const Op ops[] = {
      {"the last image's Sent", [&] { module->UpdateImageStatus(unsigned(k[3]), LogStatus::Sent, "ok"); }},
      {"a failed attempt", [&] { module->UpdateStartDate(unsigned(k[3]), "later"); }},
      {"a new job", [&] { module->AddJobToLog(again, 2, 0, "alice"); }},
  };
  for (const Op &op : ops) {
    // Taken for each operation, because the one before it has run successfully by then.
    std::string before = snapshot();
    // n rises by one until the operation reports nothing, which means that it has fewer than n
    // statements. The number of statements need not be known here and may change.
    for (int n = 1;; ++n) {
      events.clear();
      module->FailAtStatement(n);
      op.run();
      module->FailAtStatement(0);
      if (Events().empty()) {
        // It ran whole: every earlier statement was tried.
        EXPECT_GT(n, 2) << op.name;
        EXPECT_NE(snapshot(), before) << op.name;
        break;
      }
      // With one statement failing, those before it must be undone as well. The next round also
      // needs the unchanged state to start from.
      EXPECT_EQ(snapshot(), before) << op.name << ", failing at statement " << n;
    }
  }
  // The first job was put back by the failed attempt and the second is new.
  EXPECT_EQ(Statuses("StudiesLog", "LogStUID"), "Waiting Waiting");
}

TEST_F(JobLogTest, AnUnreachableDatabaseIsTriedSixTimesReportedAndTheLockFreed) {
  // The file exists but holds plain text, so each attempt to connect fails.
  const std::string file = studydb_test::Scratch() + "not-a-database.ib";
  std::ofstream(file) << "plain text";
  TLogDBModule broken(file);
  const auto start = std::chrono::steady_clock::now();
  broken.resetSending(true);
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  // Six attempts have five waits between them, so this is the least time the call can take.
  EXPECT_GE(ms, 5 * TLogDBModule::kRetryWaitMs);
  std::vector<Event> seen = Events();
  // One operation without a connection makes two reports, both as database errors, and the first
  // names the connection.
  ASSERT_EQ(seen.size(), 2u);
  for (const Event &e : seen)
    EXPECT_EQ(e.id, LogUnit::DatabaseError);
  EXPECT_NE(seen[0].message.find("Could not establish a connection to the Dicom Database"), std::string::npos)
      << seen[0].message;
  EXPECT_FALSE(broken.getDBIsConnected());
  // The lock is free: another thread's operation goes through.
  std::vector<std::string> uids = Insert(1);
  std::thread other([&] { EXPECT_TRUE(module->AddJobToLog(uids, 1, 0, "alice")); });
  other.join();
  // The next operation tries again from the start.
  broken.resetSending(true);
  // Events are not cleared here, so two from the first operation and two from this one make four.
  EXPECT_EQ(Events().size(), 4u);
}

TEST_F(JobLogTest, AnIdleModuleGivesItsConnectionBack) {
  // A shared setting, lowered to one second to keep the test short and set to 5 again below.
  TLogDBModule::IdleCloseSeconds = 1;
  module->resetSending(true);
  EXPECT_TRUE(module->getDBIsConnected());
  // Polls for up to 5 seconds (50 times 100 ms) and stops as soon as the connection is gone, so a
  // slow machine does not fail the test.
  for (int i = 0; i < 50 && module->getDBIsConnected(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(module->getDBIsConnected());
  TLogDBModule::IdleCloseSeconds = 5;
  // Closing is not visible to callers: the next operation connects again by itself.
  module->resetSending(true);
  EXPECT_TRUE(module->getDBIsConnected());
  EXPECT_TRUE(Events().empty());
}

namespace {

// Joins the text logs whose names begin with "Receptor_". The order of files in a directory is not
// defined, so the result is good for searching and not for comparing. A missing folder gives an
// empty text, because the error code form of the iterator does not throw.
std::string TextLog() {
  std::string text;
  std::error_code ec;
  for (const auto &e : std::filesystem::directory_iterator(LogUnit::BasePath, ec))
    if (e.path().filename().string().rfind("Receptor_", 0) == 0) {
      std::stringstream s;
      s << std::ifstream(e.path()).rdbuf();
      text += s.str();
    }
  return text;
}

} // namespace

TEST_F(JobLogTest, WaitingJobsAreQueuedMostUrgentFirstAndMismatchesGivenUp) {
  LogUnit::LogLevel = 2;
  // Of these six studies a, b and c can be queued. The others are each brought into a state that
  // keeps them out.
  const std::vector<std::string> a = Insert(6, "1.2.826.0.1.20"), b = Insert(2, "1.2.826.0.1.21"),
                                 c = Insert(2, "1.2.826.0.1.22"), d = Insert(2, "1.2.826.0.1.23"),
                                 e = Insert(2, "1.2.826.0.1.24"), f = Insert(2, "1.2.826.0.1.25");
  // Takes the list by value, since AddJobToLog may trim it. The study is found again by the first
  // 14 characters of an image identifier, the length of "1.2.826.0.1.20", so the studies here must
  // keep that length.
  auto job = [&](std::vector<std::string> uids, int remote, int priority, const char *finish) {
    ASSERT_TRUE(module->AddJobToLog(uids, remote, priority, "alice"));
    Rows(db, R"(UPDATE "StudiesLog" SET "finish_datetime" = ? WHERE "StuInsUID" = ?)",
         {finish, uids[0].substr(0, 14)});
    now = now + 1.0 / 86400.0;
  };
  job(a, 1, 2, "2018.08.07 13:00:00");
  job(b, 1, 0, "2018.08.07 11:00:00");
  job(c, 2, 2, "2018.08.07 12:00:00");
  job(d, 1, 1, "2018.08.07 12:00:00"); // no series waits
  job(e, 1, 1, "2018.08.07 12:00:00"); // no image waits
  job(f, 2, 1, "2018.08.07 12:00:00"); // its remote entity goes
  // Study d still waits while its series are sent.
  Rows(db, R"(UPDATE "SeriesLog" SET "status" = 'Sent' WHERE "SerInsUID" STARTING WITH '1.2.826.0.1.23')");
  // Study e and its series still wait while none of its images does.
  Rows(db, R"(UPDATE "ImageLog" SET "status" = 'Aborted' WHERE "SOPInsUID" STARTING WITH '1.2.826.0.1.24')");
  // The job of f is moved to a remote entity that is then deleted, so the job points to a
  // destination without a row.
  Rows(db, R"(INSERT INTO "RemoteEntities" ("uid", "name") VALUES (3, 'GONE'))");
  Rows(db, R"(UPDATE "StudiesLog" SET "RemoteUID" = 3 WHERE "StuInsUID" = '1.2.826.0.1.25')");
  Rows(db, R"(DELETE FROM "RemoteEntities" WHERE "uid" = 3)");
  Rows(db, R"(UPDATE "RemoteEntities" SET "storageSCPTitle" = 'PACS_SCP', "storageNode" = '10.0.0.7', )"
           R"("storagePort" = 11112 WHERE "uid" = 1)");
  // An image of a's first series lost its file entry: left out, still waiting.
  Rows(db, R"(DELETE FROM "InstanceTable" WHERE "ImageUID" = ?)", {a[2]});

  TransferQueue queue;
  module->GetPriorityList(queue);
  // c and a both have priority 2 and c was tried earlier (12:00 before 13:00), so the order is c,
  // a, b. The others are absent.
  ASSERT_EQ(queue.size(), 3u);
  EXPECT_EQ(queue[0]->getPriority(), 2);
  EXPECT_EQ(queue[0]->getFilenames().size(), 2u) << "study c, the earlier of the two with priority 2";
  EXPECT_EQ(queue[2]->getPriority(), 0);
  const Transfer &first = *queue[1]; // study a
  EXPECT_EQ(first.getPriority(), 2);
  EXPECT_EQ(first.getHost(), "10.0.0.7");
  EXPECT_EQ(first.getPort(), 11112);
  EXPECT_EQ(first.getAPTitle(), "PACS_SCP");
  EXPECT_EQ(first.getLocalAPTitle(), "");
  // Times come back in days since 1970, as Days gives them. The tolerance of 1e-9 days is less
  // than a thousandth of a second.
  EXPECT_NEAR(first.getFinishDateTime(), Days(13, 0, 0), 1e-9);
  EXPECT_NEAR(first.getStartDateTime(), Days(12, 5, 44), 1e-9);
  // An index just past the last image gives -1.
  EXPECT_EQ(first.getImageUID(first.getImageList().size()), -1);
  // Files and keys parallel: series .1 (images 1, 5) before series .2 (2, 4, 6), keys rising in each.
  std::vector<std::string> expected;
  for (int i : {1, 5, 2, 4, 6})
    expected.push_back("\\P\\S\\" + std::to_string(i) + ".dcm");
  EXPECT_EQ(first.getFilenames(), expected);
  const std::vector<std::string> order = {".1.1", ".1.5", ".2.2", ".2.4", ".2.6"};
  // The key at position i must belong to the file at position i. If the two lists shifted, a
  // status would be booked for the wrong image.
  for (size_t i = 0; i < order.size(); ++i)
    EXPECT_EQ(module->GetSOPInsUID(unsigned(first.getImageUID(i))), "1.2.826.0.1.20" + order[i]);
  EXPECT_EQ(Value(db, R"(SELECT "status" FROM "ImageLog" WHERE "SOPInsUID" = ?)", {a[2]}), "Waiting");

  auto studyOf = [&](const char *uid, const char *column) {
    return Value(db, std::string("SELECT \"") + column + R"(" FROM "StudiesLog" WHERE "StuInsUID" = ?)",
                 {uid});
  };
  // Both mismatched studies are closed with a reason, so they do not come up again at each refill
  // of the queue. The log names the study's key.
  for (const char *uid : {"1.2.826.0.1.23", "1.2.826.0.1.24"}) {
    EXPECT_EQ(studyOf(uid, "status"), "Aborted") << uid;
    EXPECT_EQ(studyOf(uid, "info"), "Transfer status mismatch - transfer aborted.") << uid;
    EXPECT_NE(
        TextLog().find("Series detected with transfer status mismatch between images and series/studies. "
                       "Aborting LogStUID: " +
                       studyOf(uid, "LogStUID")),
        std::string::npos);
  }
  // For e the series were waiting too, so both are closed together with their study.
  EXPECT_EQ(Count("SeriesLog", R"("SerInsUID" STARTING WITH '1.2.826.0.1.24' AND "status" = 'Aborted' AND )"
                               R"("info" = 'Transfer status mismatch - transfer aborted.')"),
            "2");
  EXPECT_NE(
      TextLog().find("Series detected with transfer status mismatch between images and series. Aborting "
                     "LogSeUID: "),
      std::string::npos);
  EXPECT_EQ(studyOf("1.2.826.0.1.25", "status"), "Waiting") << "never queued, never given up";
  EXPECT_TRUE(Events().empty());

  // A malformed time text ends the list; the jobs before it stay.
  Rows(db, R"(UPDATE "StudiesLog" SET "finish_datetime" = '2018.08.07 11:30' WHERE "StuInsUID" = ?)",
       {"1.2.826.0.1.21"});
  // The time lacks its seconds. Study b has the lowest priority and is read last, so c and a are
  // already in the queue when it fails.
  TransferQueue again;
  module->GetPriorityList(again);
  EXPECT_EQ(again.size(), 2u);
  ASSERT_EQ(Events().size(), 1u);
  EXPECT_EQ(Events()[0].id, LogUnit::DatabaseError);
}

TEST_F(JobLogTest, JobsLastTriedInTheSameSecondAreQueuedInTheOrderOfTheirKeys) {
  // Registered in one second, to destinations whose titles sort the other
  // way round.
  Rows(db, R"(UPDATE "RemoteEntities" SET "storageSCPTitle" = )"
           R"(CASE "uid" WHEN 1 THEN 'A_PACS' ELSE 'Z_ARCHIVE' END)");
  std::vector<std::string> registered;
  // The remotes 2, 1, 2 have the titles Z_ARCHIVE, A_PACS, Z_ARCHIVE. Sorting by title would put
  // the second job first. The number of jobs so far makes each study's identifier different.
  for (int remote : {2, 1, 2}) {
    const std::vector<std::string> uids = Insert(1, "1.2.826.0.1.3" + std::to_string(registered.size()));
    ASSERT_TRUE(module->AddJobToLog(uids, remote, 1, "alice"));
    registered.push_back(uids[0]);
  }
  // The clock was not moved, so all three have the same finish time. Without that the keys would
  // not be what decides.
  ASSERT_EQ(Count("StudiesLog", R"("finish_datetime" = (SELECT MIN("finish_datetime") FROM "StudiesLog"))"),
            "3");
  TransferQueue queue;
  module->GetPriorityList(queue);
  std::vector<std::string> order;
  // Each job has a single image, so its identifier tells which job stands at this place.
  for (const auto &job : queue)
    order.push_back(module->GetSOPInsUID(unsigned(job->getImageUID(0))));
  EXPECT_EQ(order, registered);
}

TEST_F(JobLogTest, ReceivedObjectsAreLoggedPerAssociationAndLinkedToARetrieve) {
  const std::vector<std::string> a = Insert(10, "1.2.826.0.1.30"), b = Insert(1, "1.2.826.0.1.31");
  // 0 opens an association. Each call returns the key of the study row it used, and the caller
  // passes that to the next call.
  int key = 0;
  std::vector<int> keys;
  for (const std::string &uid : a) {
    key = module->AddReceivedToLog(uid, "STORESCU", key);
    keys.push_back(key);
  }
  EXPECT_GT(keys[0], 0);
  // Ten objects from two series are kept under one study row, because each call got the key of the
  // one before.
  EXPECT_EQ(std::count(keys.begin(), keys.end(), keys[0]), 10);
  // No retrieve is open for this study, so the row belongs to the standard user.
  EXPECT_EQ(Value(db, R"(SELECT "status" || ' ' || "info" || ' ' || "LogUID" FROM "StudiesLog")"),
            "Received STORESCU " + Value(db, R"(SELECT "LogUID" FROM "Log" WHERE "user" = '%standard%')"));
  EXPECT_EQ(Count("SeriesLog", R"("status" = 'Received' AND "info" = 'STORESCU')"), "2");
  EXPECT_EQ(Count("ImageLog", R"("status" = 'Received')"), "10");
  // Study b, then a again: a second row for a.
  key = module->AddReceivedToLog(b[0], "STORESCU", key);
  EXPECT_NE(key, keys[0]);
  // The key passed in is that of study b, so a gets a new row and does not go back to its first
  // one.
  key = module->AddReceivedToLog(a[0], "STORESCU", key);
  EXPECT_NE(key, keys[0]);
  EXPECT_EQ(Count("StudiesLog", R"("StuInsUID" = '1.2.826.0.1.30')"), "2");
  // An object the database does not hold writes nothing.
  EXPECT_EQ(module->AddReceivedToLog("1.2.3.unknown", "STORESCU", key), key);
  // Ten images of a, one of b, and a's first image again make 12. The unknown object added
  // nothing.
  EXPECT_EQ(Count("ImageLog"), "12");

  // A retrieve of study a expecting 10 images, by user bob from remote 2.
  const std::string bob = std::to_string(module->GetLogUID("bob"));
  // Keeps the expected totals next to counters that start at 0. The next ten objects belong to
  // this retrieve.
  Rows(db,
       R"(INSERT INTO "QRLog" ("StuInsUID", "RemoteUID", "LogUID", "NumSeries", "NumImages", "RecSeries", )"
       R"("RecImages", "Start_datetime", "Status") VALUES ('1.2.826.0.1.30', 2, ?, 2, 10, 0, 0, )"
       R"('2018.08.07 12:00:00', 'Pending'))",
       {bob});
  key = 0;
  for (const std::string &uid : a) {
    // Called before each object, with 0 to 9 images counted so far. The retrieve has to stay
    // Pending until all ten are there.
    module->ReceiveFinished();
    EXPECT_EQ(Value(db, R"(SELECT "Status" FROM "QRLog")"), "Pending");
    key = module->AddReceivedToLog(uid, "ARCHIVE_SCP", key);
  }
  // For a retrieved study, remote entity and user are taken from the retrieve's row and the info
  // says where it came from.
  EXPECT_EQ(
      Value(
          db,
          R"(SELECT "info" || '|' || "RemoteUID" || '|' || "LogUID" FROM "StudiesLog" WHERE "LogStUID" = ?)",
          {std::to_string(key)}),
      "Retrieved from: ARCHIVE_SCP|2|" + bob);
  // The retrieve now points to the study row, and its counters show 2 series and 10 images, so the
  // next ReceiveFinished closes it.
  EXPECT_EQ(Value(db, R"(SELECT "LogStUID" || ' ' || "RecSeries" || ' ' || "RecImages" FROM "QRLog")"),
            std::to_string(key) + " 2 10");
  module->ReceiveFinished();
  EXPECT_EQ(Value(db, R"(SELECT "Status" FROM "QRLog")"), "Finished");
  EXPECT_TRUE(Events().empty());

  // A failure leaves nothing and gives back the key it was given.
  const std::string images = Count("ImageLog"), studies = Count("StudiesLog");
  // The key passed in belongs to study a, so the object of b would need a new study row. Each of
  // the first four statements fails in turn, and neither that row nor an image row may remain.
  for (int n = 1; n <= 4; ++n) {
    module->FailAtStatement(n);
    EXPECT_EQ(module->AddReceivedToLog(b[0], "STORESCU", key), key) << n;
    module->FailAtStatement(0);
  }
  EXPECT_EQ(Count("ImageLog"), images);
  EXPECT_EQ(Count("StudiesLog"), studies);
}

TEST_F(JobLogTest, AnAssociationsObjectsShareOneRecordAndAFailingOneTakesBackOnlyItsRows) {
  const std::vector<std::string> a = Insert(3, "1.2.826.0.1.32"), b = Insert(1, "1.2.826.0.1.33");
  // a's three, one the database does not hold, then b's: b's study row.
  const int key = module->AddReceivedToLog({a[0], a[1], a[2], "1.2.3.unknown", b[0]}, "STORESCU", 0);
  // For a batch the returned key is that of the last study recorded. The unknown object in between
  // neither ends the batch nor counts.
  EXPECT_EQ(Value(db, R"(SELECT "StuInsUID" FROM "StudiesLog" WHERE "LogStUID" = ?)", {std::to_string(key)}),
            "1.2.826.0.1.33");
  EXPECT_EQ(Count("StudiesLog"), "2");
  EXPECT_EQ(Count("ImageLog", R"("status" = 'Received')"), "4");
  EXPECT_TRUE(Events().empty());
  // The second object fails (at its second statement): the first and the
  // third stay, under one study row.
  const std::vector<std::string> c = Insert(3, "1.2.826.0.1.34");
  // The position depends on how many statements the module runs for a batch and for each object. A
  // change there moves the failure to another object, and this number has to follow.
  module->FailAtStatement(10);
  const int other = module->AddReceivedToLog(c, "STORESCU", 0);
  module->FailAtStatement(0);
  EXPECT_EQ(
      Value(db, R"(SELECT "StuInsUID" FROM "StudiesLog" WHERE "LogStUID" = ?)", {std::to_string(other)}),
      "1.2.826.0.1.34");
  EXPECT_EQ(Count("StudiesLog", R"("StuInsUID" = '1.2.826.0.1.34')"), "1");
  // Of the three objects two are recorded. The query below shows that the missing one is the
  // second.
  EXPECT_EQ(Value(db, R"(SELECT COUNT(*) FROM "ImageLog" WHERE "SOPInsUID" IN (?, ?, ?))", c), "2");
  EXPECT_EQ(Value(db, R"(SELECT COUNT(*) FROM "ImageLog" WHERE "SOPInsUID" = ?)", {c[1]}), "0");
  EXPECT_EQ(Events().size(), 1u);
}

// The retrieving workstation books its job when the move's final response
// arrives, on its own connection, while the service records the job's
// images: the service's record meets the booking and is redone whole, for a
// batch of an association's objects and for a lone one.
TEST_F(JobLogTest, AReceiveRecordThatClashesWithTheRetrievesBookingLosesNoCount) {
  // The same clash is tried with a batch of three and with a single object, because the two are
  // recorded through different calls.
  struct Case {
    const char *study;
    int images;
    bool batch;
  };
  for (const Case &c : {Case{"1.2.826.0.1.36", 3, true}, Case{"1.2.826.0.1.37", 1, false}}) {
    SCOPED_TRACE(c.study);
    const std::vector<std::string> uids = Insert(c.images, c.study);
    Rows(db,
         R"(INSERT INTO "QRLog" ("StuInsUID", "RemoteUID", "LogUID", "NumSeries", "NumImages", "RecSeries", )"
         R"("RecImages", "Start_datetime", "Status") VALUES (?, 2, ?, 0, ?, 0, 0, '2018.08.07 12:00:00', )"
         R"('Pending'))",
         {c.study, std::to_string(module->GetLogUID("bob")), std::to_string(c.images)});
    // A second connection with its own transaction plays the workstation, so its change stays
    // invisible to the module until it commits.
    auto workstation = studydb::DicomDatabase::Acquire(db);
    plat::TIBTransaction booking(workstation->Database());
    booking.StartTransaction();
    {
      // The inner block ends the query's life before the transaction is committed. The update
      // itself stays open and holds the row.
      plat::TIBQuery q(workstation->Database(), booking);
      q.SetSQL(R"(UPDATE "QRLog" SET "Status" = 'Finished' WHERE "StuInsUID" = ?)");
      q.SetString(0, c.study);
      q.ExecSQL();
    }
    std::atomic<bool> recorded{false};
    int key = 0;
    // Needs its own thread, since the call is meant to wait for the transaction that this thread
    // has open.
    std::thread association([&] {
      key = c.batch ? module->AddReceivedToLog(uids, "ARCHIVE_SCP", 0)
                    : module->AddReceivedToLog(uids[0], "ARCHIVE_SCP", 0);
      recorded = true;
    });
    // The record waits for the booking's row, then clashes once it commits.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // If the record were already done, it would not have met the booking at all and the test would
    // prove nothing.
    EXPECT_FALSE(recorded);
    booking.Commit();
    association.join();
    EXPECT_GT(key, 0);
    // The workstation's Finished must survive next to the service's key and counts. Three images
    // alternate over two series and one image has one, hence 2 or 1.
    EXPECT_EQ(Value(db,
                    R"(SELECT "Status" || ' ' || "LogStUID" || ' ' || "RecSeries" || ' ' || "RecImages" )"
                    R"(FROM "QRLog" WHERE "StuInsUID" = ?)",
                    {c.study}),
              "Finished " + std::to_string(key) + " " + std::to_string(c.images == 1 ? 1 : 2) + " " +
                  std::to_string(c.images));
    // Exactly as many image rows as objects: rows left over from the attempt that clashed would
    // make it more.
    EXPECT_EQ(Value(db,
                    R"(SELECT COUNT(*) FROM "ImageLog" i JOIN "SeriesLog" s ON s."LogSeUID" = i."LogSeUID" )"
                    R"(WHERE s."LogStUID" = ?)",
                    {std::to_string(key)}),
              std::to_string(c.images));
  }
  for (const Event &e : Events())
    ADD_FAILURE() << e.id << ": " << e.message;
}

TEST_F(JobLogTest, AssociationsRecordingAtOnceKeepTheirOwnStudyRows) {
  constexpr int kAssociations = 5, kImages = 20;
  std::vector<std::vector<std::string>> studies;
  for (int a = 0; a < kAssociations; ++a)
    studies.push_back(Insert(kImages, "1.2.826.0.1.4" + std::to_string(a)));
  // Gives the loop below a sending job of four images to work on, next to the received studies.
  std::vector<std::string> job = Insert(4);
  ASSERT_TRUE(module->AddJobToLog(job, 1, 0, "alice"));
  // One set for each association. Each thread writes to its own element and the vector is not
  // resized meanwhile, so no lock is needed.
  std::vector<std::set<int>> keys(kAssociations);
  std::atomic<bool> stop{false};
  // The service's loop meanwhile refills its queue and the sender reports.
  std::thread loop([&] {
    const std::vector<int> k = ImageKeys();
    for (int i = 0; !stop; ++i) {
      TransferQueue queue;
      module->resetSending(true);
      module->GetPriorityList(queue);
      module->UpdateImageStatus(k[size_t(i) % k.size()], LogStatus::Sending, "");
    }
  });
  // Another program adds study rows of its own meanwhile, each in its own
  // transaction, so keys are drawn from the generator by two processes.
  constexpr int kForeign = 150;
  const std::string script = studydb_test::Scratch() + "foreign-studies.sql";
  {
    // The block closes the stream, so the script is complete on disk before the other program
    // reads it.
    std::ofstream out(script);
    for (int i = 0; i < kForeign; ++i)
      out << R"(INSERT INTO "StudiesLog" ("StuInsUID", "RemoteUID", "status", "start_datetime", )"
          << R"("finish_datetime", "priority") VALUES ('9.9.)" << i
          << "', 2, 'Waiting', '2018.08.07 12:05:44', '2018.08.07 12:05:44', 0); COMMIT;\n";
  }
  FILE *other = ::popen(
      (std::string(VELM_FB_ISQL) + " -q -user SYSDBA " + db + " -i " + script + " >/dev/null 2>&1").c_str(),
      "r");
  ASSERT_NE(other, nullptr);
  // Waits up to 10 seconds for the first of the other program's rows, so that the associations
  // start while it is running.
  for (int i = 0; i < 500 && Count("StudiesLog", R"("StuInsUID" LIKE '9.9.%')") == "0"; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::vector<std::thread> associations;
  for (int a = 0; a < kAssociations; ++a)
    associations.emplace_back([&, a] {
      int key = 0;
      for (const std::string &uid : studies[size_t(a)]) {
        // Each association passes on its own key, as in a real transfer. Any key taken from
        // another association would appear as a second element of its set.
        key = module->AddReceivedToLog(uid, "SCU" + std::to_string(a), key);
        keys[size_t(a)].insert(key);
      }
    });
  for (auto &t : associations)
    t.join();
  // The loop keeps running until all associations are done, so they work under its load from start
  // to end. It is joined before the rows are checked.
  stop = true;
  loop.join();
  // pclose waits for the other program to end, so all of its rows are there for the count that
  // follows.
  EXPECT_EQ(::pclose(other), 0);
  EXPECT_EQ(Count("StudiesLog", R"("StuInsUID" LIKE '9.9.%' AND "RemoteUID" = 2)"), std::to_string(kForeign));
  for (int a = 0; a < kAssociations; ++a) {
    ASSERT_EQ(keys[size_t(a)].size(), 1u) << a;
    const std::string key = std::to_string(*keys[size_t(a)].begin());
    // One key alone is not enough: the row behind it must carry this association's study and
    // sender and not those of another.
    EXPECT_EQ(
        Value(db, R"(SELECT "StuInsUID" || ' ' || "info" FROM "StudiesLog" WHERE "LogStUID" = ?)", {key}),
        "1.2.826.0.1.4" + std::to_string(a) + " SCU" + std::to_string(a));
    EXPECT_EQ(Value(db,
                    R"(SELECT COUNT(*) FROM "ImageLog" i JOIN "SeriesLog" s ON s."LogSeUID" = i."LogSeUID" )"
                    R"(WHERE s."LogStUID" = ?)",
                    {key}),
              std::to_string(kImages));
  }
  for (const Event &e : Events())
    ADD_FAILURE() << e.id << ": " << e.message;
}

TEST(JobLogTimes, DayNumbersOfTimeTexts) {
  // Whole days are counted from 1899.12.30, not from 1970 as in the service clock. The fraction is
  // the time of day: 12:05:44 is 43544 seconds, and 43544 / 86400 is 0.50398.
  EXPECT_NEAR(TLogDBModule::GetDoubleDateTime("2018.08.07 12:05:44"), 43319.50398148148, 1e-9);
  EXPECT_NEAR(TLogDBModule::GetDoubleDateTime("1899.12.30 00:00:00"), 0.0, 1e-12);
  // Refused by an exception: seconds missing, a month 13, seconds that are no digits with wrong
  // separators, and an empty text.
  for (const char *bad : {"2018.08.07 12:05", "2018.13.07 12:05:44", "2018-08-07 12:05:xx", ""})
    EXPECT_THROW(TLogDBModule::GetDoubleDateTime(bad), plat::Exception) << bad;
  const char *previous = std::setlocale(LC_NUMERIC, nullptr);
  // Copied at once, because the text behind the pointer may change with the next call of
  // setlocale.
  const std::string saved = previous ? previous : "C";
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
    // The form without an argument returns a text. Its decimal sign must be a point even where the
    // locale writes a comma.
    const std::string text = TLogDBModule::GetDoubleDateTime();
    EXPECT_EQ(text.find(','), std::string::npos) << text;
    EXPECT_NE(text.find('.'), std::string::npos) << text;
  }
  std::setlocale(LC_NUMERIC, saved.c_str());
}
