/*
 * Runs the transfer log page, the details form and the destination dialog against database rows
 * made by the LogTest fixture. The tests call handlers or click buttons, then read the outcome
 * from the widgets, from the page's row source or by SQL from the tables. Tests that build a
 * TTransferLogPage first drop the fixture's own `page`, then replace the log's sleep and
 * receptorOn functions before the sheet is shown, so the state of the service is whatever the test
 * says.
 */
#include "plugins/studybase/ui/TTransferLogPage.h"
#include "plugins/studybase/logpage/tests/LogFixture.h"
#include "plugins/studybase/ui/TDetailForm.h"
#include "plugins/studybase/ui/TIBQueryCursor.h"
#include "plugins/studybase/ui/TSelectDialog.h"

#include "platform/db/IBQuery.h"
#include "rowpane/TSDBGrid.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace log_test;

namespace {

const std::string kStudy = "1.2.826.0.9.3";

TEST_F(LogTest, PageListsShowsDetailsAndActs) {
  page.reset();
  // The fixture's `page` is gone by now, so a temporary log looks up the user's uid, under which
  // the rows are entered.
  const int me = studybase::TTransferLog(lease->Database()).GetLogUID("active");
  Images("Smith", kStudy, kStudy + ".1", 1);
  const int st = StudyLog(kStudy, me, "Sent", "2099.01.01 10:00:00");
  // Three of the five images are "Sent", which gives the "3/5" below; the aborted and the waiting
  // one count only in the total. The list still has one row, for the series.
  SeriesLog(st, kStudy + ".1", "Sent", {"Sent", "Sent", "Sent", "Aborted", "Waiting"}, "2026.06.15 10:00:00");
  TTransferLogPage::SlideDelay() = 0;
  TTransferLogPage w(nullptr, lease->Database());
  w.TransferLog().sleep = [](int) {};
  w.TransferLog().receptorOn = [] { return false; };
  w.TransferSheetShow();
  EXPECT_EQ(w.LogSource().RecordCount(), 1);
  EXPECT_EQ(w.LQNameCombo->count(), 1);
  EXPECT_TRUE(w.ResendButton->isEnabled());
  // A series that is "Sent" can be sent again but not aborted. The resend below sets it to
  // "Waiting", and that enables Abort.
  EXPECT_FALSE(w.AbortButton->isEnabled());
  w.ShowDetailsLabelClick();
  EXPECT_EQ(w.ShowDetailsLabel->text(), "Hide details");
  EXPECT_EQ(w.CountLabel->text(), "Images sent/total:");
  EXPECT_EQ(w.ImageCountLabel->text(), "3/5");
  EXPECT_EQ(w.RemoteTitleText->text(), "PACS_AE");

  // The button toggles the filter panel: the first click opens it to its full height, the second
  // hides it.
  w.LQFilterButtonClick();
  EXPECT_EQ(w.LQPanel->height(), 64);
  w.LQFilterButtonClick();
  EXPECT_FALSE(w.LQPanel->isVisible());
  // The one patient is Smith, so this name empties the list once it is refreshed. Clear brings the
  // row back without another refresh.
  w.LQNameCombo->setEditText("jones");
  w.RefreshLogButtonClick();
  EXPECT_EQ(w.LogSource().RecordCount(), 0);
  w.LQClearButtonClick(true);
  EXPECT_EQ(w.LogSource().RecordCount(), 1);

  w.LogButtonClick(studybase::TTransferLog::acResend);
  EXPECT_EQ(Value(db, "SELECT \"status\" FROM \"SeriesLog\""), "Waiting");
  EXPECT_TRUE(w.AbortButton->isEnabled());

  w.LogTitleClick(1);
  EXPECT_EQ(w.TransferLog().filter.sortField, "status");
  w.LogTypeComboSelect();
  EXPECT_EQ(w.InfoHeadLabel->text(), "Series");
}

TEST_F(LogTest, ARefusedStopIsShownNotThrownIntoTheEventLoop) {
  page.reset();
  const int me = studybase::TTransferLog(lease->Database()).GetLogUID("active");
  Images("Smith", kStudy, kStudy + ".1", 1);
  SeriesLog(StudyLog(kStudy, me, "Waiting"), kStudy + ".1", "Waiting", {"Waiting"});
  TTransferLogPage w(nullptr, lease->Database());
  w.TransferLog().sleep = [](int) {};
  // With the service reported as running, a stop has to go through its socket, and that is where
  // it fails in this test.
  w.TransferLog().receptorOn = [] { return true; };
  w.TransferLog().error = [this](const std::string &caption, const std::string &text) {
    errors.push_back(caption + "|" + text);
  };
  w.TransferSheetShow();
  int closed = 0;
  {
    // The listener lives only in this block: it yields a port number that was just free, and after
    // the block nobody listens there.
    Listener gone;
    closed = gone.Port();
  }
  ReceptorAttrib::GetInstance()->quillPort = closed;
  // A waiting series enables both buttons. The errors are cleared on each turn, so the single
  // message belongs to the button just clicked.
  for (QPushButton *b : {w.AbortButton, w.DeleteButton2}) {
    ASSERT_TRUE(b->isEnabled());
    errors.clear();
    EXPECT_NO_THROW(b->click());
    ASSERT_EQ(errors.size(), 1u);
    // rfind with position 0 tests the beginning only; the error number that follows is left open.
    EXPECT_EQ(errors[0].rfind("Error|Socket Error # ", 0), 0u) << errors[0];
  }
  // The row is still there and unchanged, so a refused stop holds back the deletion as well as the
  // abort.
  EXPECT_EQ(Value(db, "SELECT \"status\" FROM \"SeriesLog\""), "Waiting");
}

TEST_F(LogTest, DetailFormShowsOneTransfer) {
  const int me = page->GetLogUID("active");
  Images("Smith", kStudy, kStudy + ".1", 1);
  const int se = SeriesLog(StudyLog(kStudy, me, "Waiting"), kStudy + ".1", "Waiting", {},
                           "2026.06.15 10:00:00", "2026.06.15 11:00:00");
  // Of the three ids only the middle one is set, and it selects the series details.
  TDetailForm f(nullptr, 0, se, 0, db);
  f.show();
  EXPECT_EQ(f.windowTitle(), "Details");
  EXPECT_EQ(f.Header->text(), "Logged transfer series details");
  // For a series still waiting, the finish time is labelled as the last attempt.
  EXPECT_EQ(f.DateFinished->text(), "Last send attempted:");
  EXPECT_EQ(f.DateFinish->text(), "2026.06.15 11:00:00");
  EXPECT_EQ(f.ReceiverName->text(), "PACS");
  f.CloseButtonClick();
}

TEST_F(LogTest, DestinationDialog) {
  Rows(db,
       "INSERT INTO \"RemoteEntities\" (\"uid\", \"name\", \"storageSCPTitle\") VALUES (7, 'ARCHIVE', 'AR')");
  Rows(db,
       "INSERT INTO \"RemoteEntities\" (\"uid\", \"name\", \"querySCPTitle\") VALUES (8, 'AAA-QUERY', 'Q')");
  plat::TIBTransaction tr(lease->Database());
  plat::TIBQuery remote(lease->Database(), tr);
  TIBQueryCursor source(remote);
  int priority = 2;
  {
    TSelectDialog d(nullptr, &source, &priority);
    // The constructor itself overwrites the 2 passed in, before the dialog is shown.
    EXPECT_EQ(priority, 1);
    EXPECT_EQ(d.windowTitle(), "Select Remote Entity");
    d.show();
    ASSERT_EQ(source.RecordCount(), 2); // the query-only entity is not offered
    d.OKBtn->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(TSelectDialog::Destination(source), 7); // ARCHIVE before PACS
    EXPECT_EQ(priority, 1);
  }
  priority = 0;
  {
    TSelectDialog d(nullptr, &source, &priority);
    d.show();
    d.CancelBtn->click();
    EXPECT_EQ(d.result(), QDialog::Rejected);
    // Cancel does not restore the 0 from before: the 1 written by the constructor stays.
    EXPECT_EQ(priority, 1);
  }
  {
    TSelectDialog d(nullptr, &source, &priority);
    d.show();
    d.PriorityCombo->setCurrentIndex(2);
    EXPECT_EQ(priority, 2);
    d.PriorityCombo->setEditText("Urgent");
    // The priority follows the box at once, without OK; a text that is not in its list gives -1.
    EXPECT_EQ(priority, -1);
    d.CancelBtn->click();
    EXPECT_EQ(d.result(), QDialog::Rejected);
  }
  Rows(db, "DELETE FROM \"RemoteEntities\"");
  TSelectDialog d(nullptr, &source, &priority);
  d.show();
  // Without a row to choose the destination is 0, so callers must take 0 as "none".
  EXPECT_EQ(TSelectDialog::Destination(source), 0);
  source.Close();
}

} // namespace
