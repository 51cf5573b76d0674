// The validation dialog on a fresh database: a scan that finds every file,
// the list of missing ones and its two delete commands, the integrity check
// beside another program, and a dialog without a window behind it.

#include "plugins/studybase/ui/TDicomDBValidationForm.h"
#include "plugins/studybase/ui/tests/MessageRecorder.h"

#include "platform/db/IBServices.h"
#include "plugins/studybase/maintenance/TDBMaintenance.h"
#include "plugins/studybase/maintenance/tests/MaintenanceFixture.h"
#include "utilities/ui/tests/UiTestEnv.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

using namespace maint_test;

namespace {

class Host : public studybase::TMaintenanceHost {
public:
  explicit Host(plat::TIBDatabase &db) : fDb(db) {}
  bool ServiceRunning() override { return running; }
  void StopService() override {
    running = false;
    log += "stop ";
  }
  void StartService() override {
    running = true;
    log += "start ";
  }
  void Disconnect() override {
    fDb.Close();
    studydb::DicomDatabase::CloseIdle();
  }
  void Reconnect() override { fDb.Open(); }
  bool running = true;
  std::string log;

private:
  plat::TIBDatabase &fDb;
};

class ValidationFormTest : public DatabaseTest {
protected:
  void SetUp() override {
    uitest::ScratchDir();
    DatabaseTest::SetUp();
    host = std::make_unique<Host>(db);
    context.host = host.get();
    context.service = &service;
    context.db = &db;
    context.databaseFile = path;
    context.storeRoot = StoreRoot();
  }
  // Whether the dialog closed itself.
  static bool Closed(QDialog &d) {
    bool closed = false;
    QObject::connect(&d, &QDialog::finished, [&] { closed = true; });
    QApplication::processEvents();
    return closed;
  }
  std::unique_ptr<Host> host;
  plat::TIBService service;
  TValidationContext context;
  MessageRecorder messages;
};

} // namespace

TEST_F(ValidationFormTest, EveryFileFoundClosesWithTheServiceBackOn) {
  Add(Image("HUGO", 1, 1, 1));
  TDicomDBValidationForm form(nullptr, &context);
  EXPECT_EQ(form.Pages->currentIndex(), 0);
  EXPECT_EQ(form.HelpSection(), 110);
  form.ContinueButtonClick();
  EXPECT_EQ(form.Pages->currentIndex(), 1);
  EXPECT_EQ(form.Label2->text().toStdString(),
            "Database integrity validated without errors!\nWould you like to validate all image links?");
  EXPECT_TRUE(form.ContinueButton2->isEnabled());
  EXPECT_EQ(host->log, "stop ");
  form.ContinueButton2Click();
  EXPECT_EQ(host->log, "stop start ");
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].text, "All image links are valid!\nValidation completed without errors.");
  EXPECT_TRUE(Closed(form));
}

TEST_F(ValidationFormTest, MissingFilesAreListedAndDeleted) {
  for (int n = 1; n <= 4; ++n)
    Add(Image("IDA", 1, 1, n), false);
  host->running = false;
  TDicomDBValidationForm form(nullptr, &context);
  form.ContinueButton2Click();
  ASSERT_EQ(form.Pages->currentIndex(), 3);
  EXPECT_EQ(form.HelpSection(), 112);
  ASSERT_EQ(form.InvalidList->topLevelItemCount(), 4);
  EXPECT_FALSE(form.DelSelButton->isEnabled());
  form.InvalidList->topLevelItem(1)->setCheckState(0, Qt::Checked);
  form.InvalidList->topLevelItem(2)->setCheckState(0, Qt::Checked);
  EXPECT_TRUE(form.DelSelButton->isEnabled());
  form.DelSelButton->click();
  ASSERT_EQ(form.InvalidList->topLevelItemCount(), 2);
  EXPECT_EQ(form.InvalidList->topLevelItem(0)->text(0), "1");
  EXPECT_EQ(form.InvalidList->topLevelItem(1)->text(0), "4");
  EXPECT_EQ(Value("SELECT COUNT(*) FROM \"ImageLevel\""), "2");
  EXPECT_FALSE(form.DelSelButton->isEnabled());
  form.DelAllButton->click();
  EXPECT_EQ(form.InvalidList->topLevelItemCount(), 0);
  EXPECT_EQ(form.Pages->currentIndex(), 3);
  EXPECT_EQ(Value("SELECT COUNT(*) FROM \"InstanceTable\""), "0");
  EXPECT_TRUE(host->log.empty());
}

TEST_F(ValidationFormTest, AnotherProgramKeepsTheCheckOffAndTheServiceStopped) {
  const int before = std::stoi(Value("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$SYSTEM_FLAG = 0"));
  FILE *isql =
      ::popen((std::string(VELM_FB_ISQL) + " -q -user SYSDBA " + path + " >/dev/null 2>&1").c_str(), "w");
  for (int i = 0;
       i < 250 &&
       std::stoi(Value("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$SYSTEM_FLAG = 0")) <= before;
       ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  TDicomDBValidationForm form(nullptr, &context);
  form.ContinueButtonClick();
  std::fputs("quit;\n", isql);
  ::pclose(isql);
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].caption, "Validation error");
  EXPECT_EQ(messages.shown[0].text.rfind("Could not aquire exclusive connection to DB.\n", 0), 0u);
  EXPECT_EQ(host->log, "stop ");
  EXPECT_TRUE(db.Connected());
  EXPECT_TRUE(Closed(form));
}

TEST(ValidationForm, WithoutAWindowItClosesWithAMessage) {
  uitest::ScratchDir();
  MessageRecorder messages;
  TDicomDBValidationForm form(nullptr, nullptr);
  bool closed = false;
  QObject::connect(&form, &QDialog::finished, [&] { closed = true; });
  form.show();
  QApplication::processEvents();
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].text,
            "Database validation could not be started. Communication error.\n Please try again later.");
  EXPECT_TRUE(closed);
}
