/*
 * Runs the log page's resend, abort, delete and clear actions and checks the log rows, the command
 * frames that reached the listener, the refresh count and the reported errors. Tests write
 * transfers for two series that exist in the database, and Act selects one in the page's list
 * before clicking. While the service is shown as on, abort and delete put their change between a
 * stop and a continue frame, resend sends a single reset, and clear sends nothing.
 */
#include "plugins/studybase/logpage/tests/LogFixture.h"

#include "platform/rtl/Exception.h"

using namespace log_test;
using studybase::TTransferLog;

namespace {

const std::string kStudy = "1.2.826.0.9.2";
const std::string kStop = "STOP\r\nEOT\r\n";
const std::string kContinue = "CONTINUE\r\nEOT\r\n";

struct ActionTest : LogTest {
  void SetUp() override {
    LogTest::SetUp();
    me = page->GetLogUID("active");
    // The list leaves out transfers whose series is not in the database, so without these images
    // Act would find no row to click.
    Images("Smith", kStudy, kStudy + ".1", 1);
    Images("Smith", kStudy, kStudy + ".2", 1);
    // The flag is read at the time of the call, so a test can flip it between two actions.
    page->receptorOn = [this] { return on; };
    // Three hours after the default start time, which tells rows stamped by an action from
    // untouched ones.
    page->now = [] { return std::string("2026.06.15 13:00:00"); };
  }
  // Runs the action on the row of this series transfer.
  void Act(TTransferLog::Action action, int logSeUID) {
    // The rows were inserted behind the page's back, so the list is read again before the search.
    page->Refresh();
    plat::TIBQuery &q = page->LogQuery();
    // The empty loop stops on the wanted row and leaves the cursor there, which makes it the row
    // the click works on.
    for (q.First(); !q.Eof() && q.FieldByName("UID").AsInteger() != logSeUID; q.Next()) {
    }
    // When the row is not listed, this returns before the click, so no action runs on a wrong row.
    ASSERT_FALSE(q.Eof());
    page->LogButtonClick(action);
  }
  int me = 0;
  bool on = true;
};

TEST_F(ActionTest, ResendMakesSeriesStudyAndEveryImageWaiting) {
  const int st = StudyLog(kStudy, me, "Sent");
  const int se = SeriesLog(st, kStudy + ".1", "Sent", {"Sent", "Aborted", "Sent"});
  page->Refresh();
  EXPECT_TRUE(page->ActionEnabled(TTransferLog::acResend));
  EXPECT_FALSE(page->ActionEnabled(TTransferLog::acAbort));
  Act(TTransferLog::acResend, se);
  EXPECT_EQ(Status("SeriesLog", "LogSeUID", se), "Waiting");
  EXPECT_EQ(Status("StudiesLog", "LogStUID", st), "Waiting");
  // One count checks the status and both times: an image that kept its old status or start time
  // would drop out and give less than 3. The aborted image is queued again along with the two sent
  // ones.
  EXPECT_EQ(Value(db,
                  "SELECT COUNT(*) FROM \"ImageLog\" WHERE \"status\" = 'Waiting' AND \"start_datetime\" = "
                  "'2026.06.15 13:00:00' AND \"finish_datetime\" = \"start_datetime\""),
            "3");
  EXPECT_EQ(listener.Received(1), std::vector<std::string>{"RESET\r\nEOT\r\n"});
  EXPECT_EQ(databaseRefreshes, 1);
  EXPECT_TRUE(errors.empty());
}

// Of the images Sent, Sending and Waiting, the last alone becomes Aborted. Series b is still
// waiting after the first abort, so the study stays at Sending until b is aborted as well.
TEST_F(ActionTest, AbortKeepsImagesInTransferAndTheStudyUntilAllSeriesAreAborted) {
  const int st = StudyLog(kStudy, me, "Sending");
  const int a = SeriesLog(st, kStudy + ".1", "Sending", {"Sent", "Sending", "Waiting"});
  const int b = SeriesLog(st, kStudy + ".2", "Waiting", {"Waiting"});
  Act(TTransferLog::acAbort, a);
  EXPECT_EQ(Status("SeriesLog", "LogSeUID", a), "Aborted");
  EXPECT_EQ(Rows(db, "SELECT \"status\" FROM \"ImageLog\" WHERE \"LogSeUID\" = ? ORDER BY \"LogImUID\"",
                 {std::to_string(a)}),
            (std::vector<std::vector<std::string>>{{"Sent"}, {"Sending"}, {"Aborted"}}));
  EXPECT_EQ(Status("StudiesLog", "LogStUID", st), "Sending");
  EXPECT_EQ(listener.Received(2), (std::vector<std::string>{kStop, kContinue}));
  Act(TTransferLog::acAbort, b);
  EXPECT_EQ(Status("StudiesLog", "LogStUID", st), "Aborted");
  EXPECT_EQ(Status("SeriesLog", "LogSeUID", b), "Aborted");
}

// Act clicks without asking ActionEnabled, so the action itself has to leave a finished transfer
// alone.
TEST_F(ActionTest, AbortOfASentSeriesChangesNothing) {
  const int st = StudyLog(kStudy, me, "Sent");
  const int se = SeriesLog(st, kStudy + ".1", "Sent", {"Sent"});
  Act(TTransferLog::acAbort, se);
  EXPECT_EQ(Status("SeriesLog", "LogSeUID", se), "Sent");
  EXPECT_EQ(Status("StudiesLog", "LogStUID", st), "Sent");
}

TEST_F(ActionTest, DeleteTakesAStudyRowLeftWithoutSeries) {
  const int st = StudyLog(kStudy, me, "Waiting");
  const int a = SeriesLog(st, kStudy + ".1", "Waiting", {"Waiting"});
  const int b = SeriesLog(st, kStudy + ".2", "Waiting", {"Waiting"});
  Act(TTransferLog::acDelete, a);
  EXPECT_EQ(Value(db, "SELECT COUNT(*) FROM \"SeriesLog\""), "1");
  EXPECT_EQ(Status("StudiesLog", "LogStUID", st), "Waiting");
  // Series b is the last one of the study, so the study row goes with it. The four frames below
  // show that each delete has its own stop and continue.
  Act(TTransferLog::acDelete, b);
  EXPECT_EQ(Value(db, "SELECT COUNT(*) FROM \"StudiesLog\""), "0");
  EXPECT_EQ(listener.Received(4), (std::vector<std::string>{kStop, kContinue, kStop, kContinue}));
}

TEST_F(ActionTest, ClearKeepsUnfinishedAndOtherUsersRows) {
  const int service = page->GetLogUID("%standard%");
  const int other = LogUser("somebody-else");
  StudyLog(kStudy, me, "Sent");
  StudyLog(kStudy, service, "Received");
  // Braced initializers run from left to right, so the keys rise in this order and can be compared
  // by index with the sorted rows. An own Aborted row counts as unfinished here, and another
  // user's Sent row is out of reach.
  const int kept[] = {StudyLog(kStudy, me, "Waiting"), StudyLog(kStudy, me, "Sending"),
                      StudyLog(kStudy, me, "Aborted"), StudyLog(kStudy, other, "Sent")};
  page->ClearButtonClick();
  const auto rows = Rows(db, "SELECT \"LogStUID\" FROM \"StudiesLog\" ORDER BY \"LogStUID\"");
  ASSERT_EQ(rows.size(), 4u);
  for (size_t i = 0; i < 4; ++i)
    EXPECT_EQ(rows[i][0], std::to_string(kept[i]));
  EXPECT_TRUE(listener.Received().empty());
}

TEST_F(ActionTest, ContinueFollowsAFailedChange) {
  const int st = StudyLog(kStudy, me, "Waiting");
  const int se = SeriesLog(st, kStudy + ".1", "Waiting", {"Waiting"});
  // The clock throws after the stop has gone out. The continue must still follow, or the service
  // would be left stopped by a change that never happened.
  page->now = []() -> std::string { throw plat::Exception("clock failure"); };
  Act(TTransferLog::acAbort, se);
  EXPECT_EQ(errors, std::vector<std::string>{"Error|Could not abort transfer.\nclock failure"});
  EXPECT_EQ(listener.Received(2), (std::vector<std::string>{kStop, kContinue}));
  EXPECT_EQ(Status("SeriesLog", "LogSeUID", se), "Waiting");
}

TEST_F(ActionTest, RefusedStopChangesNothingAndDoesNotRefresh) {
  const int st = StudyLog(kStudy, me, "Waiting");
  const int se = SeriesLog(st, kStudy + ".1", "Waiting", {"Waiting"});
  page->Refresh();
  int closed = 0;
  {
    // Opening and closing a second listener yields a port on which nothing listens any more, so
    // the stop command cannot be delivered.
    Listener gone;
    closed = gone.Port();
  }
  ReceptorAttrib::GetInstance()->quillPort = closed;
  // Here the failure reaches the caller as an exception, and it comes before any row is touched or
  // the database refreshed.
  EXPECT_THROW(page->LogButtonClick(TTransferLog::acDelete), plat::Exception);
  EXPECT_EQ(Status("SeriesLog", "LogSeUID", se), "Waiting");
  EXPECT_EQ(databaseRefreshes, 0);
}

TEST_F(ActionTest, ServiceShownOffGetsNoCommandsAndOtherViewsOnlyRefresh) {
  on = false;
  const int st = StudyLog(kStudy, me, "Waiting");
  const int se = SeriesLog(st, kStudy + ".1", "Waiting", {"Waiting"});
  Act(TTransferLog::acAbort, se);
  EXPECT_EQ(Status("SeriesLog", "LogSeUID", se), "Aborted");
  EXPECT_TRUE(listener.Received().empty());

  // With the service on again, a missing frame below is due to the view and not to the service
  // state.
  on = true;
  page->filter.view = studybase::lvSessionLog;
  page->Refresh();
  page->LogButtonClick(TTransferLog::acDelete);
  page->filter.view = studybase::lvDesignLog;
  page->LogButtonClick(TTransferLog::acResend);
  EXPECT_EQ(Value(db, "SELECT COUNT(*) FROM \"SeriesLog\""), "1");
  EXPECT_TRUE(listener.Received().empty());
  // One refresh for each of the three clicks: the abort, the delete in the session view and the
  // resend in the design view.
  EXPECT_EQ(databaseRefreshes, 3);
}

} // namespace
