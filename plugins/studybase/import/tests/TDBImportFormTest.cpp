/*
 * These tests click through the import dialog with its modal messages answered by a hook, so a
 * single click on the scan button runs scan, summary and import before it returns. Results are
 * read from the labels, the log file, the database and the store. The hook notes each headline,
 * which lets a test check which messages came and in what order. Escape and closing are queued as
 * events from inside the hook, so that they arrive while the import is under way.
 */
#include "plugins/studybase/ui/TDBImportForm.h"

#include "plugins/studybase/import/tests/ImportFixture.h"
#include "utilities/filesFolders.h"
#include "utilities/ui/TGeneralDialogForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace import_test;

namespace {

// Reads the log as two-byte characters, low byte first, after a two-byte mark: FF FE 41 00 42 00
// gives "AB". The high bytes are dropped, so this suits text whose characters fit in one byte.
std::string LogText(const std::string &path) {
  const std::string bytes = ReadAll(path);
  std::string text;
  // Comparing i + 1 with the size, and not i with size - 1, keeps an empty file from wrapping the
  // unsigned number round. An odd last byte is left out.
  for (size_t i = 2; i + 1 < bytes.size(); i += 2)
    text += bytes[i];
  return text;
}

struct ImportFormTest : ::testing::Test {
  void SetUp() override {
    fs::remove_all(studybase_test::Store());
    src = Folder("form-src");
    DicomFile f;
    for (const char *name : {"a.dcm", "b.DICOM", "c"}) {
      // The UID grows by one digit per file, giving three different objects that share the other
      // default values. Tests that need to know the UIDs repeat this loop.
      f.sopUID += "1";
      WriteDicom(src + name, f);
    }
    std::ofstream(src + "d.txt") << "text\n";
  }
  // The hook belongs to the dialog class and outlives the test, while the functions put there
  // refer to the fixture or to locals of the test. It has to be cleared before they go.
  void TearDown() override { TGeneralDialogForm::ModalHook() = nullptr; }

  // Answers every message with OK or Cancel as `ok` says, noting headlines.
  void Answer(std::function<bool(const std::string &)> ok) {
    // The predicate is captured by value because the hook runs long after Answer has returned. The
    // fixture is captured by pointer, so the headlines of several imports gather in one list.
    TGeneralDialogForm::ModalHook() = [this, ok](TGeneralDialogForm &d) {
      const std::string headline = d.headline->text().toStdString();
      asked.push_back(headline);
      if (ok(headline))
        d.OKBtnClick();
      else
        d.CancelBtnClick();
    };
  }

  // Scans the folder in the form (after a Next from the last scan):
  // "N imported, M skipped".
  static std::string Import(TDBImportForm &form, const std::string &folder) {
    // After an import the button reads "Next", and that click merely leads back to the scan page.
    // On a new form it reads "Scan" and this step falls away.
    if (form.ScanButton->text() == "Next")
      form.ScanButton->click();
    form.SetFolder(QString::fromStdString(folder));
    form.ScanButton->click();
    return form.ImportedLabel->text().toStdString() + " imported, " +
           form.SkippedLabel->text().toStdString() + " skipped";
  }

  std::string db = studybase_test::FreshDatabase();
  FixedDb services{db};
  std::string src;
  std::vector<std::string> asked;
};

} // namespace

TEST_F(ImportFormTest, ScanImportAndNext) {
  std::string log;
  {
    TDBImportForm form(nullptr, nullptr, &services);
    EXPECT_EQ(form.windowTitle(), "Dicom DB import");
    form.show();
    // The folder is given without its closing separator here, and with it in the other tests; the
    // form has to take both.
    form.SetFolder(QString::fromStdString(src.substr(0, src.size() - 1)));
    EXPECT_TRUE(form.ScanButton->isEnabled());
    Answer([](const std::string &) { return true; });
    form.ScanButton->click();
    EXPECT_EQ(asked, (std::vector<std::string>{"Scan result.", "Import finished."}));
    EXPECT_EQ(form.ImportedLabel->text(), "3");
    EXPECT_EQ(form.SkippedLabel->text(), "1");
    EXPECT_EQ(form.FailedLabel->text(), "0");
    EXPECT_EQ(form.TotalLabel->text(), "4");
    EXPECT_EQ(form.FileLabel->text(), "Finished");
    EXPECT_EQ(form.ScanButton->text(), "Next");
    EXPECT_EQ(form.CancelButton->text(), "Close");
    EXPECT_TRUE(form.StatusPanel->isVisible());
    form.ScanButton->click();
    EXPECT_EQ(form.ScanButton->text(), "Scan");
    EXPECT_FALSE(form.StatusPanel->isVisible());
    // The form goes out of scope before the log is read, so its path is taken out first.
    log = form.LogPath();
  }
  EXPECT_EQ(studybase_test::Value(db, "SELECT COUNT(*) FROM \"ImageLevel\""), "3");
  const std::string text = LogText(log);
  // The first block comes from the scan and the second from the import. The text file counts as
  // non dicom in one and as skipped in the other, so both add up to 4.
  EXPECT_NE(text.find("\r\nAssumed dicom: \t\t3\r\nAssumed non dicom: \t1\r\nTotal: \t\t\t4\r\n"),
            std::string::npos);
  EXPECT_NE(text.find("\r\nImported: \t\t3\r\nFailed: \t\t\t0\r\nSkipped: \t\t\t1\r\nTotal: \t\t\t4\r\n"),
            std::string::npos);
}

// The store's files lost (the whole store folder, or only the files), the
// same folder imported again: each file copied in again and its row naming
// the copy; once more with the copies there: skipped, nothing doubled. The
// files imported from stay as they are.
TEST_F(ImportFormTest, FilesLostFromTheStoreAreImportedAgainAndOnceMoreSkipped) {
  const std::string store = studybase_test::Store();
  const char *names[] = {"a.dcm", "b.DICOM", "c"};
  std::map<std::string, std::string> sources; // the bytes of each object by its UID
  DicomFile f;
  for (const char *name : names) {
    // Repeats the UIDs given out in SetUp, so that the bytes of each source can be found under the
    // UID its row will carry.
    f.sopUID += "1";
    sources[f.sopUID] = ReadAll(src + name);
  }
  // What each row's file is: a copy of its source, no file, or another.
  auto rowsAndCopies = [&] {
    std::vector<std::string> found;
    for (const auto &row : studybase_test::Rows(db, R"(SELECT "ImageUID", "Path" FROM "InstanceTable")")) {
      const std::string copy = ReadAll(studybase_test::OnDisk(row[1]));
      // An unknown UID gets an empty entry from the map, so a row nobody expected reads as "other"
      // and can't pass for a copy.
      found.push_back(row[0] + (copy.empty() ? ": no file" : copy == sources[row[0]] ? ": copy" : ": other"));
    }
    std::sort(found.begin(), found.end());
    return found;
  };
  std::vector<std::string> copies;
  for (const auto &source : sources)
    copies.push_back(source.first + ": copy");
  // The order of the map is not enough once the suffix is on: a digit sorts before a colon, so
  // "11: copy" comes before "1: copy" although "1" comes before "11". Both lists must be sorted as
  // finished strings.
  std::sort(copies.begin(), copies.end());
  TDBImportForm form(nullptr, nullptr, &services);
  form.show();
  Answer([](const std::string &) { return true; });
  auto import = [&] { return Import(form, src); };
  ASSERT_EQ(import(), "3 imported, 1 skipped");
  ASSERT_EQ(rowsAndCopies(), copies);
  // Both losses are tried on the same form and database, so the second round starts from rows that
  // the first one has already repaired once.
  for (const auto loss : {studybase_test::Loss::StoreFolder, studybase_test::Loss::Files}) {
    SCOPED_TRACE(int(loss));
    studybase_test::Lose(store, loss);
    EXPECT_EQ(import(), "3 imported, 1 skipped");
    EXPECT_EQ(rowsAndCopies(), copies);
    EXPECT_EQ(FilesBelow(store).size(), 3u);
  }
  // With nothing lost, the three images found present join the text file among the skipped.
  EXPECT_EQ(import(), "0 imported, 4 skipped");
  EXPECT_EQ(rowsAndCopies(), copies);
  EXPECT_EQ(FilesBelow(store).size(), 3u);
  EXPECT_EQ(studybase_test::Value(db, "SELECT COUNT(*) FROM \"ImageLevel\""), "3");
  f = DicomFile();
  for (const char *name : names) {
    f.sopUID += "1";
    EXPECT_EQ(ReadAll(src + name), sources[f.sopUID]) << name;
  }
}

// The store lost, the images imported again in another order than the
// first time, or after a new image of their series: each row comes to name a
// copy of its own image, and nothing is skipped that was lost.
TEST_F(ImportFormTest, FilesLostAndImportedAgainInAnyOrderEachNameTheirOwnCopy) {
  const std::string store = studybase_test::Store();
  DicomFile f;
  std::vector<std::string> uids;
  for (int i = 1; i <= 4; ++i)
    uids.push_back(f.seriesUID + "." + std::to_string(i));
  // One folder per import, its files imported in the order of their names.
  auto folderOf = [&](const char *name, const std::vector<std::string> &order) {
    const std::string folder = Folder(name);
    char file = 'a';
    for (const std::string &uid : order) {
      f.sopUID = uid;
      // The letter moves on with each file, so the order of the list becomes the order of the
      // names: with the fourth image listed first, "a.dcm" holds the fourth image.
      WriteDicom(folder + file++ + ".dcm", f);
    }
    return folder;
  };
  // An empty list means that nothing is imported between the loss and the second import of the
  // four images. In the other case a fifth image of the series gets into the empty store ahead of
  // them.
  const struct {
    const char *what;
    std::vector<std::string> first, again; // imported first after the loss, then again
  } cases[] = {
      {"last first", {}, {uids[3], uids[2], uids[1], uids[0]}},
      {"a new image of the series first", {f.seriesUID + ".5"}, uids},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own database and service object, because the fixture's services were made
    // for the database before this one. Rows of the first case would otherwise spoil the counts of
    // the second.
    db = studybase_test::FreshDatabase();
    FixedDb fresh(db);
    fs::remove_all(store);
    TDBImportForm form(nullptr, nullptr, &fresh);
    form.show();
    Answer([](const std::string &) { return true; });
    auto import = [&](const std::string &folder) { return Import(form, folder); };
    ASSERT_EQ(import(folderOf("order-first", uids)), "4 imported, 0 skipped");
    studybase_test::Lose(store, studybase_test::Loss::StoreFolder);
    size_t expected = uids.size();
    if (!c.first.empty()) {
      EXPECT_EQ(import(folderOf("order-new", c.first)), "1 imported, 0 skipped");
      expected += c.first.size();
    }
    EXPECT_EQ(import(folderOf("order-again", c.again)), "4 imported, 0 skipped");
    // Counts alone would not notice two rows with their files swapped, so the match of row and
    // image is checked apart from them.
    EXPECT_EQ(studybase_test::Misfiled(db, store), std::vector<std::string>{});
    EXPECT_EQ(FilesBelow(store).size(), expected);
    EXPECT_EQ(studybase_test::Value(db, "SELECT COUNT(*) FROM \"InstanceTable\""), std::to_string(expected));
  }
}

TEST_F(ImportFormTest, CancelledSummaryImportsNothing) {
  std::string log;
  {
    TDBImportForm form(nullptr, nullptr, &services);
    form.show();
    form.SetFolder(QString::fromStdString(src));
    // Refusing the summary must end the run there: the list of headlines stops after one, and the
    // form is ready for another scan.
    Answer([](const std::string &) { return false; });
    form.ScanButton->click();
    EXPECT_EQ(asked, std::vector<std::string>{"Scan result."});
    EXPECT_EQ(form.ScanButton->text(), "Scan");
    EXPECT_TRUE(form.ScanButton->isEnabled());
    log = form.LogPath();
  }
  EXPECT_EQ(studybase_test::Value(db, "SELECT COUNT(*) FROM \"ImageLevel\""), "0");
  EXPECT_NE(LogText(log).find("\r\n\r\nImport canceled!\r\n"), std::string::npos);
}

TEST_F(ImportFormTest, EscapeAbortsWithoutClosingTheDialog) {
  TDBImportForm form(nullptr, nullptr, &services);
  form.show();
  form.SetFolder(QString::fromStdString(src));
  // Replaces Answer here, since the hook has to act on the form as well as reply.
  TGeneralDialogForm::ModalHook() = [&](TGeneralDialogForm &d) {
    asked.push_back(d.headline->text().toStdString());
    // The key press is posted, not sent, so it waits in the queue while the summary is answered
    // and is delivered once the import lets events through. Qt owns the posted event and deletes
    // it.
    if (asked.size() == 1)
      QCoreApplication::postEvent(&form, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    d.OKBtnClick();
  };
  form.ScanButton->click();
  EXPECT_TRUE(form.isVisible());
  // The Escape stops the first copy, which counts as failed, and the rest is skipped.
  EXPECT_EQ(form.FailedLabel->text(), "1");
  EXPECT_EQ(form.SkippedLabel->text(), "3");
  EXPECT_EQ(form.TotalLabel->text(), "4");
  EXPECT_NE(LogText(form.LogPath()).find("\r\n\r\nImport aborted by user.\r\n"), std::string::npos);
  EXPECT_EQ(studybase_test::Value(db, "SELECT COUNT(*) FROM \"ImageLevel\""), "0");
}

TEST_F(ImportFormTest, LogFolderThatCannotBeMadeWarnsOnce) {
  const std::string logs = filesFolders::getCommonLogFolder();
  // With the folder moved aside and a plain file under its name, the log folder can't be created.
  // The real folder keeps its contents under the other name.
  const std::string moved = logs.substr(0, logs.size() - 1) + ".kept";
  fs::rename(logs, moved);
  std::ofstream(logs.substr(0, logs.size() - 1)) << "a file where the folder was";
  {
    TDBImportForm form(nullptr, nullptr, &services);
    form.show();
    form.SetFolder(QString::fromStdString(src));
    Answer([](const std::string &) { return false; });
    form.ScanButton->click();
  }
  // The folder is put back before anything is checked and after the form is gone, so a failed
  // expectation here does not reach the tests that follow.
  fs::remove(logs.substr(0, logs.size() - 1));
  fs::rename(moved, logs);
  EXPECT_EQ(asked, (std::vector<std::string>{"Warning", "Scan result."}));
}

TEST_F(ImportFormTest, ClosingDuringTheImportAsksAndStopsIt) {
  TDBImportForm form(nullptr, nullptr, &services);
  form.show();
  form.SetFolder(QString::fromStdString(src));
  std::vector<std::string> texts;
  TGeneralDialogForm::ModalHook() = [&](TGeneralDialogForm &d) {
    asked.push_back(d.headline->text().toStdString());
    texts.push_back(d.information->text().toStdString());
    // A queued call runs when the import next lets events through; a direct one would close the
    // form while its summary is still open. The question about closing is then the second message,
    // and the hook answers it with OK.
    if (asked.size() == 1)
      QMetaObject::invokeMethod(&form, "close", Qt::QueuedConnection);
    d.OKBtnClick();
  };
  form.ScanButton->click();
  // Has to be an assertion that ends the test, because texts[1] is read next and would be out of
  // range with a single message.
  ASSERT_EQ(asked, (std::vector<std::string>{"Scan result.", "Warning"}));
  EXPECT_EQ(texts[1], "This will cancel the ongoing import, are your sure you would like to do this?");
  EXPECT_FALSE(form.isVisible());
  // Closing leaves the remaining files uncounted, so the total is the one file that was stopped.
  // After Escape they are counted as skipped and the total stays 4.
  EXPECT_EQ(form.TotalLabel->text(), "1");
  EXPECT_EQ(form.FailedLabel->text(), "1");
  EXPECT_EQ(studybase_test::Value(db, "SELECT COUNT(*) FROM \"ImageLevel\""), "0");
}

TEST_F(ImportFormTest, OldArchiveImportsWithItsSubfolders) {
  const std::string archive = TDBImportForm::OldArchiveFolder();
  // The archive lies at a place the form decides, not in the test's own folder, so it is cleared
  // before and after to keep files from leaking between runs.
  fs::remove_all(archive);
  fs::create_directories(archive + "/2009/ct");
  // The image lies two levels down, so it is found only if subfolders are searched. The test does
  // not tick that box; ImportOldDB must.
  fs::copy_file(src + "a.dcm", archive + "/2009/ct/x.dcm");
  {
    TDBImportForm form(nullptr, nullptr, &services);
    Answer([](const std::string &) { return true; });
    form.ImportOldDB();
    // The test makes no call to show, so the form must have appeared by itself.
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.SubCheckBox->isChecked());
    EXPECT_EQ(form.ImportedLabel->text(), "1");
    EXPECT_FALSE(form.ScanButton->isVisible());
    EXPECT_EQ(form.CancelButton->text(), "Close");
  }
  fs::remove_all(archive);
  EXPECT_EQ(studybase_test::Value(db, "SELECT COUNT(*) FROM \"ImageLevel\""), "1");
}
