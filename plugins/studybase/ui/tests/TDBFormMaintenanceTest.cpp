// The database window's settings and delete-many pages in place, deleting
// from the grids with its questions, a backup and restore that needs every
// connection of the window closed, the import's refresh and the closing
// refused while image windows load.

#include "plugins/studybase/ui/TDBDeletePage.h"
#include "plugins/studybase/ui/TDBForm.h"
#include "plugins/studybase/ui/TDBSettingsPage.h"
#include "plugins/studybase/ui/TQueryRetrievePage.h"
#include "plugins/studybase/ui/TTransferLogPage.h"
#include "plugins/studybase/ui/tests/MessageRecorder.h"
#include "plugins/studybase/ui/tests/SettleForm.h"

#include "platform/db/IBQuery.h"
#include "plugins/studybase/window/tests/DBWindowFixture.h"
#include "rowpane/TSDBGrid.h"
#include "utilities/IniSeriesdesk.h"
#include "utilities/NApplicationGlobals.h"
#include "utilities/ui/tests/UiTestEnv.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

using namespace dbwindow_test;
using namespace studybase;

namespace {

// Two patients, of whom only A has series: study st holds s1 (MR) and s2 (CT) with one image each,
// while B's study st2 is empty. The counts in the tests start from this: 2 patients, 2 studies, 2
// series, 2 images and 1 remote entity.
class FormMaintenanceTest : public ::testing::Test {
protected:
  void SetUp() override {
    uitest::ScratchDir();
    IniSeriesdesk::getInstance()->init("1.0");
    db = studybase_test::FreshDatabase();
    DBRows rows(db);
    rows.Patient("A", "1");
    rows.Patient("B", "2");
    rows.Study("st", "1", "A", "20200101");
    rows.Study("st2", "2", "B", "20200102");
    rows.Series("s1", "st", "MR", 1);
    rows.Series("s2", "st", "CT", 2);
    rows.Image("s1.1", "s1", "\\s1\\1", {{1, "1"}});
    rows.Image("s2.1", "s2", "\\s2\\1", {{1, "1"}});
    rows.Exec(R"(INSERT INTO "RemoteEntities" ("uid", "name") VALUES (7, 'PACS'))", {});
  }
  // The window gets plain pointers to the fixture's host and io, so it must not outlive the test.
  // Each test holds it in a local, which is destroyed before the fixture.
  std::unique_ptr<TDBForm> Make() {
    auto form = std::make_unique<TDBForm>(nullptr, &host, nullptr, &io, db);
    form->ShowWindow();
    Settle(*form);
    return form;
  }
  static void Settle(TDBForm &form) { dbform_test::Settle(form); }
  // A count read on a connection of its own, closed at once.
  int Count(const std::string &table) {
    plat::TIBDatabase d;
    d.DatabaseName = studydb::DicomDatabase::ConnectionName(db);
    d.UserName = "SYSDBA";
    d.Open();
    plat::TIBTransaction tr(d);
    plat::TIBQuery q(d, tr);
    q.SetSQL("SELECT COUNT(*) FROM \"" + table + "\"");
    q.Open();
    const int n = int(q.Fields(0).AsInteger());
    q.Close();
    tr.Rollback();
    d.Close();
    return n;
  }
  // Answers the next file dialog with the file.
  static void AnswerFileDialog(const std::string &file) {
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, file] {
      if (auto *d = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
        // The name box takes a whole path as a user may type it.
        if (auto *edit = d->findChild<QLineEdit *>("fileNameEdit"))
          edit->setText(QString::fromStdString(file));
        // QFileDialog makes accept protected, so it is called by name. Queued, it runs after this
        // handler has stopped the timer, so the dialog is answered once.
        QMetaObject::invokeMethod(d, "accept", Qt::QueuedConnection);
        timer->stop();
        timer->deleteLater();
      }
    });
    timer->start(20);
  }
  std::string db;
  FakeHost host;
  FakeUserIO io;
};

TEST_F(FormMaintenanceTest, SettingsAndDeletePagesSitOnTheirTabsAndAct) {
  MessageRecorder messages;
  auto form = Make();
  ASSERT_NE(form->SettingsPage, nullptr);
  ASSERT_NE(form->DeletePage, nullptr);
  EXPECT_TRUE(form->SettingsSheet->isAncestorOf(form->SettingsPage));
  EXPECT_TRUE(form->DeleteSheet->isAncestorOf(form->DeletePage));

  // Showing the settings page reads the entities.
  form->TabControl->setCurrentWidget(form->SettingsSheet);
  QApplication::processEvents();
  EXPECT_EQ(form->SettingsPage->EntityCount(), 1);
  // The scroll check box belongs to the database tab, so it must be hidden while the settings tab
  // is in front and come back further down.
  form->ActiveSheetUpdate();
  EXPECT_FALSE(form->ScrollUpdateCheck->isVisible());
  // The window's second way to delete an entity: Cancel keeps it.
  messages.shown.clear();
  messages.answers = {2};
  form->DeleteRemoteButtonClick();
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].caption, "WARNING");
  EXPECT_EQ(messages.shown[0].text, "This will delete this Remote Entity from the database. \n");
  EXPECT_EQ(Count("RemoteEntities"), 1);
  // The answer 1 lets the same question go through where 2 stopped it, and the page's list must
  // follow the table down to 0.
  messages.answers = {1};
  form->DeleteRemoteButtonClick();
  EXPECT_EQ(Count("RemoteEntities"), 0);
  EXPECT_EQ(form->SettingsPage->EntityCount(), 0);

  // "Delete many..." shows over the patient grid only and opens the list.
  form->TabControl->setCurrentWidget(form->DatabaseTab);
  form->ActiveSheetUpdate();
  EXPECT_TRUE(form->ScrollUpdateCheck->isVisible());
  // Called without showing the menu: it only sets which items are visible for the level, which is
  // what is checked here.
  form->PopupMenuPopup(lvStudy);
  EXPECT_FALSE(form->PMenuDeleteMany->isVisible());
  form->PopupMenuPopup(lvPatient);
  EXPECT_TRUE(form->PMenuDeleteMany->isVisible());
  form->PMenuDeleteMany->trigger();
  EXPECT_EQ(form->TabControl->currentWidget(), form->DeleteSheet);
  ASSERT_EQ(form->DeletePage->PatientListBox->topLevelItemCount(), 2);
  QTreeWidgetItem *a = nullptr;
  // The item is looked up by its text, as the test does not depend on the order of the list.
  for (int i = 0; i < 2; ++i)
    if (form->DeletePage->PatientListBox->topLevelItem(i)->text(0) == "A")
      a = form->DeletePage->PatientListBox->topLevelItem(i);
  ASSERT_NE(a, nullptr);
  a->setSelected(true);
  messages.shown.clear();
  messages.answers = {6};
  form->DeletePage->DeletePatientsButton->click();
  // The question comes first and the report last, hence back(). Deleting A takes its study st
  // along, so one patient (B) and one study (st2) remain.
  EXPECT_EQ(messages.shown.back().text, "1 patients have been deleted.\n");
  EXPECT_EQ(Count("PatientLevel"), 1);
  EXPECT_EQ(Count("StudyLevel"), 1);
  // The tabs and the close button must be usable once the deletion is over, and the window returns
  // to the database tab with its grid already read again: 1 row.
  EXPECT_TRUE(form->TabControl->isEnabled());
  EXPECT_TRUE(form->CloseButton->isEnabled());
  EXPECT_EQ(form->TabControl->currentWidget(), form->DatabaseTab);
  EXPECT_EQ(form->browser->Query(lvPatient).RecordCount(), 1);
}

TEST_F(FormMaintenanceTest, DeleteKeyAsksLikeDeleteSelected) {
  MessageRecorder messages;
  auto form = Make();
  // Only patient A has a CT series; the deletion's refresh keeps the filter.
  form->Modalities[1]->setChecked(true);
  form->QApplyButtonClick();
  ASSERT_EQ(form->browser->Query(lvPatient).RecordCount(), 1);
  // The click makes the patient level the selected one, which is the level the delete commands act
  // on.
  form->Levels[lvPatient]->OnCellClick(0);
  Settle(*form);
  // The name is taken from the current row, so the text check below follows whichever patient the
  // grid shows.
  const std::string name = form->browser->Query(lvPatient).FieldByName("PatNam").AsString();
  const auto pressDelete = [&] {
    int key = Qt::Key_Delete;
    form->Levels[lvPatient]->OnKeyUp(key, TShiftState());
  };
  // No, through the key and through the menu item: the same question, nothing deleted.
  std::vector<std::string> asked;
  for (const auto &ask :
       std::vector<std::function<void()>>{pressDelete, [&] { form->PMenuDelete->trigger(); }}) {
    messages.shown.clear();
    messages.answers = {7};
    ask();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].caption, "Delete patient");
    asked.push_back(messages.shown[0].text);
  }
  EXPECT_EQ(asked[0], asked[1]);
  EXPECT_NE(asked[0].find("Name:\t" + name + "\n"), std::string::npos) << asked[0];
  EXPECT_EQ(Count("PatientLevel"), 2);

  messages.answers = {6};
  pressDelete();
  EXPECT_EQ(Count("PatientLevel"), 1);
  // One patient is left in the database but none in the grid: B has no CT series, so the filter
  // hides it. A refresh that dropped the filter would show 1 row here.
  EXPECT_EQ(form->browser->Query(lvPatient).RecordCount(), 0);
  EXPECT_FALSE(form->browser->filters.series.Empty());
  EXPECT_TRUE(form->Modalities[1]->isChecked());

  // A level that is none of the four.
  form->browser->selectedLevel = -1;
  messages.shown.clear();
  form->PMenuDeleteClick();
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].text, "No item was selected for deletion");
  EXPECT_EQ(Count("PatientLevel"), 1);
}

TEST_F(FormMaintenanceTest, DeleteKeyOnTheSeriesGridTakesTheGridsSelection) {
  MessageRecorder messages;
  auto form = Make();
  form->Levels[lvPatient]->OnCellClick(0);
  Settle(*form);
  // The current patient may be B, whose study has no series. MoveTo counts rows from 1, so with
  // two patients the other one is row 2.
  if (form->browser->Query(lvPatient).FieldByName("PatNam").AsString() != "A") {
    form->browser->MoveTo(lvPatient, 2);
    Settle(*form);
  }
  form->Levels[lvStudy]->OnCellClick(0);
  Settle(*form);
  ASSERT_EQ(form->browser->Query(lvSeries).RecordCount(), 2);
  // The rows are marked in the grid itself, with no click on a series cell. The question must
  // therefore count the grid's marked rows, 2, and not just the current one.
  for (int r = 1; r <= 2; ++r) {
    form->browser->MoveTo(lvSeries, r);
    form->Levels[lvSeries]->SelectedRows().SetCurrentRowSelected(true);
  }
  int key = Qt::Key_Delete;
  messages.answers = {7};
  form->Levels[lvSeries]->OnKeyUp(key, TShiftState());
  ASSERT_FALSE(messages.shown.empty());
  EXPECT_EQ(messages.shown.back().caption, "Delete series");
  EXPECT_NE(messages.shown.back().text.find("delete 2 series"), std::string::npos)
      << messages.shown.back().text;
  EXPECT_EQ(Count("SeriesLevel"), 2);
  messages.answers = {6};
  // Set anew, so the second key press does not rely on what the handler left in the variable.
  key = Qt::Key_Delete;
  form->Levels[lvSeries]->OnKeyUp(key, TShiftState());
  // Both series go with their images, 2 to 0 each, but the emptied study st stays, so there are
  // still 2 studies.
  EXPECT_EQ(Count("SeriesLevel"), 0);
  EXPECT_EQ(Count("ImageLevel"), 0);
  EXPECT_EQ(Count("StudyLevel"), 2);
}

TEST_F(FormMaintenanceTest, BackupAndRestoreCloseAndReopenTheWindowsConnections) {
  MessageRecorder messages;
  auto form = Make();
  // The pages hold connections of their own, open now.
  form->TabControl->setCurrentWidget(form->TransferSheet);
  QApplication::processEvents();
  form->TabControl->setCurrentWidget(form->SettingsSheet);
  QApplication::processEvents();
  ASSERT_TRUE(form->QRPage->Database().Connected());
  ASSERT_TRUE(form->LogPage != nullptr);

  const std::string backup = studybase_test::Scratch() + "db.IBBACKUP";
  // Set up before the click, which blocks until the dialog is answered.
  AnswerFileDialog(backup);
  form->SettingsPage->BackupButton->click();
  ASSERT_FALSE(messages.shown.empty());
  // rfind with position 0 can match only at the start, so this checks the beginning of the message
  // and leaves the path after it open.
  EXPECT_EQ(messages.shown.back().text.rfind("Database was backuped to ", 0), 0u)
      << messages.shown.back().text;
  ASSERT_TRUE(std::filesystem::exists(backup)) << messages.shown.back().text;
  {
    // Patient C comes after the backup, so the count of 3 must fall back to 2 if the restore
    // really brings back the saved contents. The block ends the life of rows before the restore,
    // which needs every connection closed.
    DBRows rows(db);
    rows.Patient("C", "3");
  }
  EXPECT_EQ(Count("PatientLevel"), 3);

  // The engine replaces the file only when no connection of this process
  // holds it: the restore succeeding shows they were all closed.
  messages.shown.clear();
  messages.answers = {6};
  AnswerFileDialog(backup);
  form->SettingsPage->RestoreButton->click();
  ASSERT_FALSE(messages.shown.empty());
  EXPECT_EQ(messages.shown.back().text.rfind("Database was restored from selected file.", 0), 0u)
      << messages.shown.back().text;
  EXPECT_EQ(Count("PatientLevel"), 2);
  EXPECT_EQ(form->SettingsPage->backupPath, backup);
  // Everything is open again and the browser shows the restored rows.
  EXPECT_TRUE(form->browser->Connected());
  EXPECT_TRUE(form->QRPage->Database().Connected());
  EXPECT_EQ(form->browser->Query(lvPatient).RecordCount(), 2);
  EXPECT_EQ(Count("SeriesLevel"), 2);
}

// With a window open that stays on top, the backup, restore and folder
// dialogs block the program above it, never under it.
TEST_F(FormMaintenanceTest, BackupRestoreAndFolderDialogsOpenAboveTheWindowsThatStayOnTop) {
  MessageRecorder messages;
  auto form = Make();
  // It has no parent, so it is independent of the database window, and it is shown before the
  // buttons are pressed so that each dialog has something to rise above.
  QWidget curves(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
  curves.show();
  form->TabControl->setCurrentWidget(form->SettingsSheet);
  QApplication::processEvents();
  TDBSettingsPage *page = form->SettingsPage;
  for (QPushButton *button : {page->BackupButton, page->RestoreButton, page->EditDBPathButton}) {
    // The click blocks until its dialog closes, so it is handed over as a function and the dialog
    // is looked at while it is open.
    const uitest::ModalSeen seen = uitest::SeeModalOf([button] { button->click(); });
    EXPECT_EQ(seen.type, "QFileDialog") << button->text().toStdString();
    EXPECT_TRUE(seen.shown && seen.onTop && seen.nativeOnTop) << seen.title;
  }
}

TEST_F(FormMaintenanceTest, ImportRefreshesWithTheFiltersCleared) {
  auto form = Make();
  form->Modalities[1]->setChecked(true); // CT
  form->QApplyButtonClick();
  EXPECT_FALSE(form->browser->filters.series.Empty());
  // Queued before the click, it runs in the import dialog's event loop and cancels it. The refresh
  // must come even though nothing was imported.
  QTimer::singleShot(0, [] {
    if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
      d->reject();
  });
  form->ImportButton->click();
  EXPECT_TRUE(form->browser->filters.series.Empty());
  EXPECT_FALSE(form->Modalities[1]->isChecked());
  // Both patients are listed again; with the CT filter still on, only A would be.
  EXPECT_EQ(form->browser->Query(lvPatient).RecordCount(), 2);
}

TEST_F(FormMaintenanceTest, ClosingWaitsForLoadingImageWindows) {
  auto form = Make();
  {
    // Image windows count as loading for as long as this object lives, so the end of the block is
    // the moment the loading is over.
    CurrentImageWinLoaders loading;
    EXPECT_FALSE(form->FormCloseQuery());
    form->CloseButton->click();
    // Lets a close that was only posted take effect, so the visibility check would notice it.
    QApplication::processEvents();
    EXPECT_TRUE(form->isVisible());
    // The third way to close: the query, the button and Qt's own close must all be refused.
    form->close();
    EXPECT_TRUE(form->isVisible());
  }
  EXPECT_TRUE(form->FormCloseQuery());
  form->CloseButton->click();
  EXPECT_FALSE(form->isVisible());
}

} // namespace
