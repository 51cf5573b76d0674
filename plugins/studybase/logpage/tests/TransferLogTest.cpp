/*
 * Checks which transfers the log page lists, in what order, and what its detail texts say about
 * them. The list tests write rows that differ in one respect, such as patient name, start time or
 * user, then set a filter and compare the listed keys. The detail tests go two ways: through the
 * page, where the current row decides and hidden details are not read, and through
 * ReadTransferDetails, which is given the keys directly.
 */
#include "plugins/studybase/logpage/TransferDetails.h"
#include "plugins/studybase/logpage/tests/LogFixture.h"

#include <stdexcept>

using namespace log_test;
using studybase::TTransferLog;

namespace {

const std::string kStudy = "1.2.826.0.9.1";

// The word active is an alias: the stored row holds the name ActiveUser returns. Asking twice must
// give the same key and leave one row, while the service's alias gets a row of its own.
TEST_F(LogTest, LogUserRowIsMadeOnceAndKeyedByTheDatabase) {
  const int a = page->GetLogUID("active");
  EXPECT_EQ(page->GetLogUID("active"), a);
  EXPECT_EQ(Value(db, "SELECT COUNT(*) FROM \"Log\""), "1");
  EXPECT_EQ(Value(db, "SELECT \"user\" FROM \"Log\" WHERE \"LogUID\" = ?", {std::to_string(a)}),
            studybase::ActiveUser());
  const int s = page->GetLogUID("%standard%");
  EXPECT_NE(s, a);
  EXPECT_GT(a, 0);
}

TEST_F(LogTest, NameFilterWildcardsAndCase) {
  const int me = page->GetLogUID("active");
  const char *names[] = {"Smith", "SMITHSON", "Jones"};
  for (int i = 0; i < 3; ++i) {
    const std::string study = kStudy + "." + std::to_string(i);
    Images(names[i], study, study + ".1", 1);
    SeriesLog(StudyLog(study, me, "Waiting"), study + ".1", "Waiting", {"Waiting"});
  }
  struct Case {
    const char *typed;
    // Without a star the whole name has to match, ignoring case: smith finds Smith but not
    // SMITHSON, and mith finds nothing. A trailing star matches by beginning, and a lone star or
    // an empty field lists all three.
    size_t rows;
  } cases[] = {{"smith", 1}, {"SMITH*", 2}, {"*", 3}, {"mith", 0}, {"", 3}};
  for (const Case &c : cases) {
    page->filter.name = c.typed;
    page->Refresh();
    EXPECT_EQ(Listed().size(), c.rows) << c.typed;
  }
  // Cleared so that the ID alone decides; Images made it ID-Jones, which the lower-case entry must
  // still find.
  page->filter.name.clear();
  page->filter.id = "id-jones";
  page->Refresh();
  EXPECT_EQ(Listed().size(), 1u);
  // Typed text is a value, never statement text.
  page->filter.id = "x' OR 1=1 --";
  page->Refresh();
  EXPECT_TRUE(Listed().empty());
}

TEST_F(LogTest, DateRangesCoverWholeDays) {
  const int me = page->GetLogUID("active");
  Images("Smith", kStudy, kStudy + ".1", 1);
  const int st = StudyLog(kStudy, me, "Waiting");
  // The four transfers share study, series and finish time and differ in their start, so the
  // ranges have to go by the start time.
  const int early = SeriesLog(st, kStudy + ".1", "Waiting", {}, "1999.01.01 00:00:00");
  const int lateToday = SeriesLog(st, kStudy + ".1", "Waiting", {}, "2026.06.15 23:59:59");
  const int yesterdayStart = SeriesLog(st, kStudy + ".1", "Waiting", {}, "2026.06.14 00:00:00");
  const int tomorrow = SeriesLog(st, kStudy + ".1", "Waiting", {}, "2026.06.16 00:00:00");
  (void)tomorrow;
  // The cleared range still ends today: 23:59:59 today is listed and 00:00:00 tomorrow is not. The
  // rows come newest first.
  page->ClearFilters(true);
  EXPECT_EQ(Listed(), (std::vector<std::string>{std::to_string(lateToday), std::to_string(yesterdayStart),
                                                std::to_string(early)}));
  page->TodayClick();
  EXPECT_EQ(Listed(), std::vector<std::string>{std::to_string(lateToday)});
  page->YesterdayClick();
  // Midnight at the start of yesterday belongs to yesterday, so the lower bound is inclusive.
  EXPECT_EQ(Listed(), std::vector<std::string>{std::to_string(yesterdayStart)});
  EXPECT_EQ(page->patientNames, std::vector<std::string>{"Smith"});
}

TEST_F(LogTest, OnlyOwnAndServiceRowsOfSeriesStillInTheDatabase) {
  const int me = page->GetLogUID("active");
  const int service = page->GetLogUID("%standard%");
  const int other = LogUser("somebody-else");
  Images("Smith", kStudy, kStudy + ".1", 1);
  const int mine = SeriesLog(StudyLog(kStudy, me, "Waiting"), kStudy + ".1", "Waiting", {});
  // One hour earlier than the user's own row, which fixes the expected order. Both rows refer to
  // the same series and are listed separately.
  const int received =
      SeriesLog(StudyLog(kStudy, service, "Received"), kStudy + ".1", "Received", {}, "2026.06.15 09:00:00");
  SeriesLog(StudyLog(kStudy, other, "Waiting"), kStudy + ".1", "Waiting", {});
  // A transfer whose series (and study) left the database.
  SeriesLog(StudyLog("1.2.3.gone", me, "Waiting"), "1.2.3.gone.1", "Waiting", {});
  page->Refresh();
  EXPECT_EQ(Listed(), (std::vector<std::string>{std::to_string(mine), std::to_string(received)}));
}

TEST_F(LogTest, SortTitleClickedTwiceReturnsAndOnlyResultColumnsSort) {
  // The first click on a new column sorts ascending, and each further click on it turns the order
  // round.
  page->TitleClick("status");
  EXPECT_EQ(page->filter.sortField, "status");
  EXPECT_EQ(page->filter.sortOrder, "ASC");
  page->TitleClick("status");
  EXPECT_EQ(page->filter.sortOrder, "DESC");
  page->TitleClick("status");
  EXPECT_EQ(page->filter.sortOrder, "ASC");
  studybase::LogFilter f;
  // Column and order become part of the statement text and cannot be bound as parameters, so
  // anything but a result column with ASC or DESC has to throw before a statement is returned.
  f.sortField = "status; DROP TABLE \"Log\"";
  EXPECT_THROW(studybase::LogStatement(f, 1, 2), std::invalid_argument);
  f.sortField = "status";
  f.sortOrder = "UP";
  EXPECT_THROW(studybase::LogStatement(f, 1, 2), std::invalid_argument);
  f.sortOrder = "ASC";
  // A column has to belong to the view being listed; being valid in another view is not enough.
  f.view = studybase::lvSessionLog;
  f.sortField = "SerInsUID"; // a column of the series view only
  EXPECT_THROW(studybase::LogStatement(f, 1, 2), std::invalid_argument);
}

TEST_F(LogTest, DetailsOfSentWaitingAndReceivedRows) {
  const int me = page->GetLogUID("active");
  const int service = page->GetLogUID("%standard%");
  Images("Smith", kStudy, kStudy + ".1", 1);
  // Three of the five images are Sent, which gives 3/5 below; the aborted and the waiting one
  // count in the total alone.
  const int sent = SeriesLog(StudyLog(kStudy, me, "Sent"), kStudy + ".1", "Sent",
                             {"Sent", "Sent", "Sent", "Aborted", "Waiting"}, "2026.06.15 12:00:00");
  const int waiting =
      SeriesLog(StudyLog(kStudy, me, "Waiting"), kStudy + ".1", "Waiting",
                {"Waiting", "Waiting", "Waiting", "Waiting", "Waiting"}, "2026.06.15 11:00:00");
  SeriesLog(StudyLog(kStudy, service, "Received"), kStudy + ".1", "Received", {}, "2026.06.15 10:00:00");
  // Has to be set before the refresh, since the details are not read while hidden.
  page->logDetailsShown = true;
  page->Refresh(); // newest first: sent, waiting, received
  EXPECT_EQ(page->currentLogUID, sent);
  EXPECT_EQ(page->details.countLabel, "Images sent/total:");
  EXPECT_EQ(page->details.imageCount, "3/5");
  EXPECT_EQ(page->details.infoLabel, "Info:");
  EXPECT_EQ(page->details.remoteLines, 4);
  EXPECT_EQ(page->details.remoteName, "PACS");
  EXPECT_EQ(page->details.remoteTitle, "PACS_AE");
  EXPECT_EQ(page->details.remotePort, "104");
  EXPECT_EQ(page->details.patientName, "Smith");

  // Positions count from 1, so 2 is the waiting transfer. With nothing sent yet, its count is the
  // plain total, 5, under another label.
  page->MoveTo(2);
  EXPECT_TRUE(page->CellClick(false));
  EXPECT_EQ(page->currentLogUID, waiting);
  EXPECT_EQ(page->details.countLabel, "Images:");
  EXPECT_EQ(page->details.imageCount, "5");
  // The same row again queries nothing; a click on a cell or a refresh does.
  EXPECT_FALSE(page->CellClick(false));
  EXPECT_TRUE(page->CellClick(true));

  // For a received row the same info text is shown under a label naming it as the origin.
  page->MoveTo(3);
  page->CellClick(false);
  EXPECT_EQ(page->details.infoLabel, "From:");
  EXPECT_EQ(page->details.info, "from scanner");
}

TEST_F(LogTest, DetailsHiddenQueryNothing) {
  page->Refresh();
  // The fixture leaves the details hidden, and then even the forced read that a click on a cell
  // causes is skipped.
  EXPECT_FALSE(page->CellClick(true));
}

TEST_F(LogTest, JobDetailsByKind) {
  const int me = page->GetLogUID("active");
  studydb::TDBInsertModule insert(nullptr, db);
  // Patient name and ID are not set here, so DOE^JANE and PID-1 expected below are the test
  // object's defaults.
  studybase_test::TestObject o;
  o.studyUID = kStudy;
  o.seriesUID = kStudy + ".1";
  o.sopUID = kStudy + ".1.1";
  o.frames = 3;
  o.extra = {{0x00080032UL, "101500"}};
  auto p = studybase_test::Parse(o);
  ASSERT_EQ(insert.InsertImage(p.get(), false), 0) << insert.GetLastError();
  const int st = StudyLog(kStudy, me, "Waiting");
  // Still waiting, but finished five minutes after its start: the later time is shown as the last
  // attempt to send.
  const int tried =
      SeriesLog(st, kStudy + ".1", "Waiting", {"Sent"}, "2026.06.15 10:00:00", "2026.06.15 10:05:00");
  // Finish equals start, which means no attempt was made, so the finish date reads n/a.
  const int never = SeriesLog(st, kStudy + ".1", "Waiting", {}, "2026.06.15 10:00:00", "2026.06.15 10:00:00");

  // The keys are study, series and image, and the most specific one that is not 0 picks the kind:
  // series here, image when all three are given, study when the other two are 0.
  auto d = studybase::ReadTransferDetails(db, 0, tried, 0);
  EXPECT_EQ(d.header, "Logged transfer series details");
  EXPECT_EQ(d.dateFinishedLabel, "Last send attempted:");
  EXPECT_EQ(d.dateFinish, "2026.06.15 10:05:00");
  EXPECT_EQ(d.receiverName, "PACS");
  EXPECT_EQ(d.receiverTitle, "PACS_AE");
  EXPECT_EQ(d.patientName, "DOE^JANE");
  EXPECT_EQ(d.patientId, "PID-1");

  d = studybase::ReadTransferDetails(db, 0, never, 0);
  EXPECT_EQ(d.dateFinishedLabel, "Date finished:");
  EXPECT_EQ(d.dateFinish, "n/a");

  // The series has a single image row, so the query yields exactly one key.
  const unsigned image = unsigned(std::stoi(
      Value(db, "SELECT \"LogImUID\" FROM \"ImageLog\" WHERE \"LogSeUID\" = ?", {std::to_string(tried)})));
  d = studybase::ReadTransferDetails(db, st, tried, image);
  EXPECT_EQ(d.header, "Logged transfer image details");
  EXPECT_EQ(d.dateTimeLabel, "Acquisiton time:");
  // This is the image's own status; its series and study are both still Waiting.
  EXPECT_EQ(d.status, "Sent");
  EXPECT_EQ(d.dateFinish, "2026.06.15 10:05:00");
  const std::string firstFrame =
      Value(db, "SELECT FIRST 1 \"AcqTim\" FROM \"ImageFrame\" WHERE \"SOPInsUID\" = ? ORDER BY \"FrameNum\"",
            {o.sopUID});
  EXPECT_NE(firstFrame, "<null>");
  EXPECT_FALSE(d.dateTime.empty());

  d = studybase::ReadTransferDetails(db, st, 0, 0);
  EXPECT_EQ(d.header, "Logged transfer study details");
  EXPECT_EQ(d.status, "Waiting");

  // A key that matches no row gives empty fields and n/a instead of an exception.
  d = studybase::ReadTransferDetails(db, 0, 0, 987654);
  EXPECT_EQ(d.status, "");
  EXPECT_EQ(d.patientName, "");
  EXPECT_EQ(d.dateFinish, "n/a");
}

} // namespace
