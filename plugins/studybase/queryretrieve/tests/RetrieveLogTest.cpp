// The retrieve queue as the query/retrieve page reads it: the order and
// columns of the jobs, a job's progress once linked to its study, the series
// it received and the clean-up of finished jobs, on a fresh database.

#include "plugins/studybase/queryretrieve/RetrieveLog.h"
#include "plugins/studybase/window/tests/DBWindowFixture.h"

#include "platform/db/IBDatabase.h"

#include <gtest/gtest.h>

using namespace dbwindow_test;
using studybase::RetrieveLog;

namespace {

// Each test starts on a new database with the rows below. The inserts name no ids; later rows and
// the tests refer to them as 1, 2, 3 in the order of insertion, so a row added in between shifts
// the expected numbers.
class RetrieveLogTest : public ::testing::Test {
protected:
  void SetUp() override {
    db = studybase_test::FreshDatabase();
    DBRows rows(db);
    rows.Exec(R"(INSERT INTO "RemoteEntities" ("uid", "name", "querySCPTitle") VALUES (1, 'PACS', 'QP'))",
              {});
    // The order sets the user ids the jobs refer to: "me" is 1, the service's "%standard%" is 2
    // and "other" is 3.
    for (const char *user : {"me", "%standard%", "other"})
      rows.Exec(R"(INSERT INTO "Log" ("user") VALUES (?))", {std::string(user)});
    rows.Patient("DOE^JANE", "P1");
    rows.Study("1.2.3", "P1", "DOE^JANE", "20200101", "S7");
    // Job 1 of the user, waiting for its first image; job 2 of the service,
    // linked to its study with one series in; job 3 of another user.
    rows.Exec(R"(INSERT INTO "StudiesLog" ("StuInsUID", "RemoteUID", "LogUID", "status", "finish_datetime"))"
              R"( VALUES ('1.2.3', 1, 2, 'Received', '2020.01.02 10:00:00'))",
              {});
    rows.Exec(
        R"(INSERT INTO "SeriesLog" ("LogStUID", "SerInsUID", "status") VALUES (1, '1.2.3.4', 'Received'))",
        {});
    // The last two numbers are the series and images the job expects, so job 1 waits for 3 series
    // with 30 images.
    Job(rows, "NULL", 1, "2020.01.01 09:00:00", "Pending", 3, 30);
    Job(rows, "1", 2, "2020.01.02 09:00:00", "Finished", 1, 12);
    Job(rows, "NULL", 3, "2020.01.03 09:00:00", "Finished", 1, 1);
    rows.Exec(R"(UPDATE "QRLog" SET "RecSeries" = 1, "RecImages" = 12 WHERE "LogQRUID" = 2)", {});
  }
  // `study` goes into the statement as SQL text, so "NULL" becomes a real null and "1" a reference
  // to the StudiesLog row; a bound string could not express the null. Only the start and the
  // status are bound, to the two question marks.
  static void Job(DBRows &rows, const char *study, int user, const std::string &start,
                  const std::string &status, int series, int images) {
    rows.Exec(
        std::string(R"(INSERT INTO "QRLog" ("LogStUID", "StuInsUID", "RemoteUID", "LogUID", "NumSeries",)"
                    R"( "NumImages", "Start_datetime", "Status") VALUES ()") +
            study + ", '1.2.3', 1, " + std::to_string(user) + ", " + std::to_string(series) + ", " +
            std::to_string(images) + ", ?, ?)",
        {start, status});
  }
  std::string db;
};

// The arguments 1 and 2 are the user and the service, which leaves out job 3 of user 3.
TEST_F(RetrieveLogTest, JobsOfTheUserAndTheServiceWaitingOnesFirst) {
  auto lease = studydb::DicomDatabase::Acquire(db);
  const RetrieveLog log(lease->Database());
  const auto jobs = log.Jobs(1, 2);
  ASSERT_EQ(jobs.size(), 2u);
  // Without a linked study the patient, study and finish columns show " - ", while the received
  // counts, never set for this job, stay empty. The 30 and 3 are its expected images and series,
  // and the last column is the job's id.
  const std::vector<std::string> waiting = {
      "2020.01.01 09:00:00", "Pending", " - ", " - ", " - ", "30", "", " - ", "3", "", "1"};
  EXPECT_EQ(jobs[0], waiting);
  const std::vector<std::string> linked = {
      "2020.01.02 09:00:00", "Finished", "P1", "DOE^JANE", "S7", "12", "12",
      "2020.01.02 10:00:00", "1",        "1",  "2"};
  EXPECT_EQ(jobs[1], linked);
  ASSERT_EQ(jobs[1].size(), size_t(RetrieveLog::ColumnCount));

  RetrieveLog::Progress p;
  EXPECT_FALSE(log.JobProgress(1, p)) << "not linked to its study yet";
  ASSERT_TRUE(log.JobProgress(2, p));
  EXPECT_EQ(p.status, "Finished");
  EXPECT_EQ(p.patientName, "DOE^JANE");
  EXPECT_EQ(p.receivedImages, "12");
  EXPECT_EQ(p.last, "2020.01.02 10:00:00");
  EXPECT_EQ(log.ReceivedSeries(2), std::vector<std::string>{"1.2.3.4"});
  EXPECT_TRUE(log.ReceivedSeries(1).empty());
}

// Job 2 is the one to go: it is finished and belongs to the service. Job 1 stays because it is
// pending, job 3 because its user is neither 1 nor 2.
TEST_F(RetrieveLogTest, ClearingKeepsPendingJobsAndThoseOfOtherUsers) {
  auto lease = studydb::DicomDatabase::Acquire(db);
  RetrieveLog(lease->Database()).ClearFinished(1, 2);
  const auto left = studybase_test::Rows(db, R"(SELECT "LogQRUID" FROM "QRLog" ORDER BY 1)");
  const std::vector<std::vector<std::string>> kept = {{"1"}, {"3"}};
  EXPECT_EQ(left, kept);
}

} // namespace
