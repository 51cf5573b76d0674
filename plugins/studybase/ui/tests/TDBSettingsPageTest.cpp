// The settings page on a fresh database: editing remote entities, the scroll
// bars, the local AE title with the reset it sends, moving the image store
// with the service paused, and cancelled file pickers.

#include "plugins/studybase/ui/TDBSettingsPage.h"
#include "plugins/studybase/ui/TReceptorBox.h"
#include "plugins/studybase/ui/tests/MessageRecorder.h"

#include "platform/db/IBServices.h"
#include "plugins/studybase/maintenance/tests/MaintenanceFixture.h"
#include "plugins/studybase/tests/CommandListener.h"
#include "plugins/studybase/tests/ServiceStandIn.h"
#include "tagkit/ReceptorAttrib.h"
#include "utilities/ui/tests/UiTestEnv.h"

#include <QAction>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace maint_test;
using studybase::TReceptorControl;
namespace fs = std::filesystem;

namespace {

// The stream is a temporary, so the script is written out and closed before it is made executable.
void Script(const std::string &file, const std::string &body) {
  std::ofstream(file) << "#!/bin/sh\n" << body;
  ::chmod(file.c_str(), 0755);
}

// Runs the page without its surroundings: the hooks give it the fixture's database and answer the
// file pickers from strings, and shell scripts stand in for the service's programs. The scripts
// leave a log of their calls, which tests read to see when the service was started and stopped.
class SettingsTest : public DatabaseTest {
protected:
  std::string StandInPid() const { return programs + "standin.pid"; }
  void SetUp() override {
    uitest::ScratchDir();
    // Goes first, because the hooks below pass on the db and path that the base class provides.
    DatabaseTest::SetUp();
    TReceptorControl::CommandWaitMs = 0;
    programs = studybase_test::Scratch() + "programs/";
    fs::create_directories(programs);
    // The admin program's calls of this case only.
    fs::remove(programs + "calls");
    Script(programs + "receptor", "exit 0\n");
    // The admin program starts a stand-in service that holds its lock.
    Script(programs + "sysaide",
           "echo \"$@\" >> " + programs + "calls\n" +
               studybase_test::StandInStartStop(studybase_test::ServiceStandIn(programs + "standin/"),
                                                StandInPid()));
    TDBSettingsPage::Hooks h;
    h.db = &db;
    h.databaseFile = path;
    h.service = &service;
    h.programFolder = programs;
    h.disconnect = [this] { db.Close(); };
    h.reconnect = [this] { db.Open(); };
    // The pickers read the answer at the moment of the click, so a test can change it between
    // clicks. An empty answer is a cancelled picker.
    h.pickFolder = [this](const std::string &) { return folderAnswer; };
    h.pickFile = [this](bool, const std::string &) { return fileAnswer; };
    page = std::make_unique<TDBSettingsPage>(nullptr, h);
    page->ReceptorBox->StartStopWaitMs = 300;
    page->ReceptorBox->ResetWaitMs = 0;
  }
  void TearDown() override {
    // The page goes first, as its hooks point at the database and the service, which must still
    // exist while it is destroyed.
    page.reset();
    if (fs::exists(StandInPid()))
      std::system(("kill $(cat " + StandInPid() + ") 2>/dev/null").c_str());
    DatabaseTest::TearDown();
  }
  // The uid comes from the database's generator, so entities added one after another do not clash.
  // The name is put into the SQL as it is and must not contain a quote.
  void Entity(const std::string &name) {
    Sql("INSERT INTO \"RemoteEntities\" (\"uid\", \"name\") VALUES (GEN_ID(\"REMOTEUID_NO\", 1), '" + name +
        "')");
  }
  // One line per call of the admin program, with its arguments. It is empty if the program was
  // never called, since a file that cannot be opened reads as nothing.
  std::string calls() const {
    std::ifstream in(programs + "calls");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string programs, folderAnswer, fileAnswer;
  plat::TIBService service;
  std::unique_ptr<TDBSettingsPage> page;
  // As a member it is in place before SetUp builds the page, so no message of the page is missed.
  MessageRecorder messages;
};

// The one-shot listener set as the service's command port; what one
// connection sent, or "" when none came within the time.
struct Listener : studybase_test::OneShotListener {
  // The port sits in settings shared by the whole program, so the listener has to be created
  // before anything sends a command.
  Listener() { ReceptorAttrib::GetInstance()->quillPort = port; }
  // Where no command is expected, the check costs these 100 ms.
  std::string Take() const { return OneShotListener::Take(100); }
};

} // namespace

TEST_F(SettingsTest, NewEntitiesNeedANameAndSaveInNameOrder) {
  Entity("Alpha");
  Entity("Gamma");
  page->SettingsSheetShow();
  ASSERT_EQ(page->EntityCount(), 2);
  EXPECT_FALSE(page->SaveRemoteAction->isEnabled());
  page->AddButton->click();
  EXPECT_EQ(page->StoragePortEdit->text(), "104");
  EXPECT_EQ(page->QueryPortEdit->text(), "104");
  EXPECT_EQ(page->quillPortEdit->text(), "65431");
  EXPECT_FALSE(page->RemoteEntities->isEnabled());
  // Typed as key events, as a user would. Blanks alone are no name, so saving stays off, and a
  // second entity cannot be added while this one is unfinished.
  QTest::keyClicks(page->NameEdit, "   ");
  EXPECT_FALSE(page->SaveRemoteAction->isEnabled());
  EXPECT_FALSE(page->AddButton->isEnabled());
  page->NameEdit->clear();
  QTest::keyClicks(page->NameEdit, "B");
  EXPECT_TRUE(page->SaveRemoteAction->isEnabled());
  QTest::keyClicks(page->StorageTitleEdit, " ae x");
  page->SaveRemoteButton->click();
  EXPECT_EQ(page->EntityCount(), 3);
  // The list is now Alpha, B, Gamma, and the page goes back to the first row instead of staying on
  // the new entity.
  EXPECT_EQ(page->CurrentEntity(), 0);
  EXPECT_EQ(page->NameEdit->text(), "Alpha");
  EXPECT_TRUE(page->RemoteEntities->isEnabled());
  // In SQL a null makes the whole joined text null, hence the COALESCE. The title keeps its
  // blanks, the ports keep their defaults and the empty description is stored as null.
  EXPECT_EQ(Value("SELECT \"storageSCPTitle\" || '|' || \"storagePort\" || '|' || \"quillPort\" || '|' || "
                  "COALESCE(\"description\", 'null') FROM \"RemoteEntities\" WHERE \"name\" = 'B'"),
            " ae x|104|65431|null");
}

TEST_F(SettingsTest, DeletingAsksAndTheDatabaseKeepsWhatIsReferenced) {
  Entity("Keep");
  Entity("Used");
  // The QRLog row below refers to this log entry and to the entity Used. That reference is what
  // stops the database from deleting Used.
  Sql("INSERT INTO \"Log\" (\"LogUID\", \"user\") VALUES (1, 'u')");
  Sql("INSERT INTO \"QRLog\" (\"LogQRUID\", \"StuInsUID\", \"RemoteUID\", \"LogUID\", \"NumSeries\", "
      "\"NumImages\", "
      "\"Start_datetime\", \"Status\") SELECT 1, '1.2', \"uid\", 1, 0, 0, 'now', 'Waiting' FROM "
      "\"RemoteEntities\" "
      "WHERE \"name\" = 'Used'");
  page->SettingsSheetShow();
  // Keep is first by name and so the current entity, without a click.
  messages.answers = {2}; // Cancel
  page->DeleteButton->click();
  EXPECT_EQ(messages.shown.back().text, "This will delete the remote entity 'Keep'.");
  EXPECT_EQ(Value("SELECT COUNT(*) FROM \"RemoteEntities\""), "2");

  page->RemoteEntitiesCellClick(1);
  messages.answers = {1};
  page->DeleteButton->click();
  // The question was confirmed, but the database refuses the row, so an error follows and both
  // entities are still there.
  EXPECT_EQ(messages.shown.back().caption, "ERROR");
  EXPECT_EQ(Value("SELECT COUNT(*) FROM \"RemoteEntities\""), "2");

  page->RemoteEntitiesCellClick(0);
  messages.answers = {1};
  page->DeleteButton->click();
  EXPECT_EQ(Value("SELECT LIST(\"name\") FROM \"RemoteEntities\""), "Used");
  // The edit panel is hidden after a deletion even though Used is still in the list.
  EXPECT_FALSE(page->RemoteEditPanel->isVisible());
}

TEST_F(SettingsTest, ScrollBarsFollowTheRowsThatFit) {
  // The frame is added on top, so the rows have exactly 200 pixels. In that height 11 rows need no
  // scroll bar and 20 do.
  page->RemoteEntities->resize(100, 200 + 2 * page->RemoteEntities->frameWidth());
  ASSERT_EQ(page->RemoteEntities->contentsRect().height(), 200);
  for (int i = 0; i < 11; ++i)
    Entity("E" + std::to_string(100 + i));
  page->RefreshSettingsButtonClick();
  EXPECT_EQ(page->RemoteEntities->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  for (int i = 11; i < 20; ++i)
    Entity("E" + std::to_string(100 + i));
  page->RefreshSettingsButtonClick();
  EXPECT_EQ(page->RemoteEntities->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(page->RemoteEntities->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}

TEST_F(SettingsTest, TheLocalTitleIsStoredAsTypedAndResetsOnlyARunningService) {
  Listener l;
  page->SettingsSheetShow();
  // The first half needs the service off: the title is then saved without a command being sent.
  ASSERT_TRUE(page->ReceptorBox->ReceptorOffButton->isChecked());
  // One button does both: the first click opens the field and turns its text to Save, the next one
  // saves.
  page->EditAEButton->click();
  EXPECT_EQ(page->EditAEButton->text(), "Save");
  page->LocalAEEdit->setText(" AB");
  page->EditAEButton->click();
  EXPECT_TRUE(messages.shown.empty());
  EXPECT_EQ(ReceptorAttrib::GetInstance()->AETitle, " AB");
  EXPECT_FALSE(page->LocalAEEdit->isEnabled());
  EXPECT_EQ(l.Take(), ""); // the service is off: no command
  {
    std::ifstream ini(ReceptorAttrib::SettingsFile());
    const std::string text((std::istreambuf_iterator<char>(ini)), {});
    // The settings file's format keeps no leading blanks; it reads back trimmed.
    EXPECT_NE(text.find("AETitle=AB"), std::string::npos) << text;
  }

  page->ReceptorBox->TurnReceptorOn();
  ASSERT_TRUE(page->ReceptorBox->IsOn());
  page->EditAEButton->click();
  page->LocalAEEdit->setText("CD");
  page->EditAEButton->click();
  // With the service on, saving the title sends the reset. The listener serves one connection,
  // still unused because the first save sent nothing.
  EXPECT_EQ(l.Take(), "RESET\r\nEOT\r\n");

  // A refused title keeps the field open.
  page->EditAEButton->click();
  // A blank inside the title is refused, while the leading one in " AB" was accepted.
  page->LocalAEEdit->setText("A B");
  page->EditAEButton->click();
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].caption, "Error");
  EXPECT_TRUE(page->LocalAEEdit->isEnabled());
}

TEST_F(SettingsTest, ATitleNoScannerCouldCallIsRefusedWithItsReason) {
  Listener l;
  page->SettingsSheetShow();
  page->ReceptorBox->TurnReceptorOn();
  ASSERT_TRUE(page->ReceptorBox->IsOn());
  const std::string kept = ReceptorAttrib::GetInstance()->AETitle;
  // Each title breaks one rule. Eight umlauts are 8 letters in 16 bytes, within the limit either
  // way, so only the character rule can refuse them. A to Q are 17 plain letters, so only the
  // length can. The first title has 16 letters, so it must be refused for its umlaut and not for
  // its 17 bytes.
  const struct {
    const char *title, *reason;
  } cases[] = {
      // 16 letters, 17 bytes.
      {"R\xC3\x96NTGEN_STATION1",
       "AE Title can only contain ASCII letters, digits and punctuation: \"\xC3\x96\" is not one of them."},
      {"\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84",
       "AE Title can only contain ASCII letters, digits and punctuation: \"\xC3\x84\" is not one of them."},
      {"....", "AE Title can't contain spaces, or any of these characters: \n"
               "\\!\"#\xC2\xA4%&/()=?+}][{|\xC2\xA7.,:;*'~ "},
      {"ABCDEFGHIJKLMNOPQ", "Local AE Title can not be more than 16 letters."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.title);
    messages.shown.clear();
    page->EditAEButton->click();
    page->LocalAEEdit->setText(QString::fromUtf8(c.title));
    page->EditAEButton->click();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, c.reason);
    // Kept open with what was typed; nothing saved, no reset sent.
    EXPECT_TRUE(page->LocalAEEdit->isEnabled());
    EXPECT_EQ(page->LocalAEEdit->text().toStdString(), c.title);
    EXPECT_EQ(ReceptorAttrib::GetInstance()->AETitle, kept);
    EXPECT_EQ(l.Take(), "");
    // Closes the field again. Otherwise the first click of the next round would save instead of
    // opening it.
    page->LocalAECancelButton->click();
  }
}

TEST_F(SettingsTest, MovingTheStorePausesTheServiceAndKeepsTheOldFolderOnFailure) {
  const std::string old = StoreRoot();
  ReceptorAttrib::GetInstance()->DBFolder = old;
  Add(Image("JON", 1, 1, 1));
  page->SettingsSheetShow();
  page->ReceptorBox->TurnReceptorOn();
  ASSERT_TRUE(page->ReceptorBox->IsOn());

  // The current folder again: one warning, nothing else.
  folderAnswer = old;
  messages.answers = {1};
  page->EditDBPathButton->click();
  EXPECT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(ReceptorAttrib::GetInstance()->DBFolder, old);

  const std::string moved = studybase_test::Scratch() + "moved";
  // A copy left by an earlier run would turn this move into the failing case tested further down.
  fs::remove_all(moved);
  folderAnswer = moved;
  messages.answers = {1, 1};
  page->EditDBPathButton->click();
  EXPECT_EQ(ReceptorAttrib::GetInstance()->DBFolder, moved);
  EXPECT_EQ(page->DBFolderEdit->text().toStdString(), moved);
  // The images are copied, not moved: the file must be in the new folder and still in the old one.
  EXPECT_TRUE(fs::exists(moved + "/JON/1/1/1.dcm"));
  EXPECT_TRUE(fs::exists(Disk("\\JON\\1\\1\\1.dcm")));
  // The first start is TurnReceptorOn above; the stop and second start surround the copying.
  // Nothing more is logged, so choosing the current folder did not touch the service.
  EXPECT_EQ(calls(), "/Receptor Start\n/Receptor Stop\n/Receptor Start\n");
  EXPECT_TRUE(page->ReceptorBox->IsOn());

  // Into a folder that already holds the file: the old folder stays.
  ReceptorAttrib::GetInstance()->DBFolder = old;
  folderAnswer = moved;
  messages.answers = {1, 1};
  page->EditDBPathButton->click();
  EXPECT_EQ(ReceptorAttrib::GetInstance()->DBFolder, old);
  EXPECT_EQ(messages.shown.back().caption, "WARNING");
  EXPECT_EQ(
      messages.shown.back().text,
      "There were errors copying files. \nNOTE: Image data in the original location has not been deleted.");
  EXPECT_TRUE(page->ReceptorBox->IsOn());
  ReceptorAttrib::GetInstance()->DBFolder = old;
}

TEST_F(SettingsTest, ASettingsFileThatCannotBeWrittenIsSaidAndTheServiceIsTurnedOnAgain) {
  Listener l;
  const std::string old = StoreRoot();
  ReceptorAttrib::GetInstance()->DBFolder = old;
  Add(Image("JON", 1, 1, 1));
  page->SettingsSheetShow();
  page->ReceptorBox->TurnReceptorOn();
  ASSERT_TRUE(page->ReceptorBox->IsOn());
  const std::string title = ReceptorAttrib::GetInstance()->AETitle;
  // The settings folder a plain file: nothing can be written in it.
  const std::string config = fs::path(ReceptorAttrib::SettingsFile()).parent_path().string();
  // Puts the settings folder aside for the length of the test. As a local with a destructor, it
  // brings the folder back even when an ASSERT leaves the test early.
  struct Aside {
    // The order of the two members matters, as kept is built from folder.
    std::string folder, kept = folder + ".aside";
    explicit Aside(const std::string &f) : folder(f) {
      fs::rename(folder, kept);
      // The braces are needed: with parentheses this line would declare a stream named folder and
      // create no file.
      std::ofstream{folder};
    }
    ~Aside() {
      // The plain file has to go first, since a folder cannot be renamed onto a file.
      fs::remove(folder);
      fs::rename(kept, folder);
    }
  } aside(config);
  // The reason in brackets is the system's own text for a path that leads through a plain file.
  const std::string unwritable =
      "Unable to write to " + ReceptorAttrib::SettingsFile() + " (Not a directory)";

  // A new title: said, kept open, the title in use kept, no reset sent.
  page->EditAEButton->click();
  page->LocalAEEdit->setText("GOOD_TITLE");
  page->EditAEButton->click();
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].caption, "Error");
  EXPECT_EQ(messages.shown[0].text, "The local AE title could not be saved: " + unwritable);
  EXPECT_TRUE(page->LocalAEEdit->isEnabled());
  EXPECT_EQ(ReceptorAttrib::GetInstance()->AETitle, title);
  EXPECT_EQ(l.Take(), "");
  page->LocalAECancelButton->click();

  // A new image folder: copied, not saved, and the service on again.
  const std::string moved = studybase_test::Scratch() + "moved-unsaved";
  fs::remove_all(moved);
  folderAnswer = moved;
  messages.answers = {1, 1};
  page->EditDBPathButton->click();
  // Setting and field both go back to the old folder, so the page does not show a folder that
  // would be forgotten at the next start.
  EXPECT_EQ(ReceptorAttrib::GetInstance()->DBFolder, old);
  EXPECT_EQ(page->DBFolderEdit->text().toStdString(), old);
  EXPECT_EQ(messages.shown.back().caption, "ERROR");
  EXPECT_EQ(messages.shown.back().text, "The new image folder could not be saved: " + unwritable +
                                            "\nThe images are still taken from " + old + ".");
  EXPECT_TRUE(fs::exists(moved + "/JON/1/1/1.dcm"));
  // The service was stopped for the copying and is started again although the save failed.
  EXPECT_EQ(calls(), "/Receptor Start\n/Receptor Stop\n/Receptor Start\n");
  EXPECT_TRUE(page->ReceptorBox->IsOn());
}

TEST_F(SettingsTest, CancelledPickersChangeNothing) {
  page->backupPath = "/some/where.IBBACKUP";
  // Neither button may go on without a file: no question, no message, and the remembered path
  // stays.
  fileAnswer = "";
  page->BackupButton->click();
  page->RestoreButton->click();
  EXPECT_EQ(page->backupPath, "/some/where.IBBACKUP");
  EXPECT_TRUE(messages.shown.empty());

  fileAnswer = studybase_test::Scratch() + "page.IBBACKUP";
  page->BackupButton->click();
  EXPECT_EQ(page->backupPath, fileAnswer);
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].text, "Database was backuped to " + fileAnswer);
  // However the page used the disconnect hook during the backup, the connection has to be open
  // again afterwards.
  EXPECT_TRUE(db.Connected());
}
