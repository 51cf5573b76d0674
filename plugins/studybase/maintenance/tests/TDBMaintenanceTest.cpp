// Backup, restore and validation through the engine's services, with the
// window's side (service, connection) played by a recording host; the safety
// copy's name; the link scan and the deletion of listed rows.

#include "plugins/studybase/maintenance/TDBMaintenance.h"
#include "plugins/studybase/maintenance/tests/MaintenanceFixture.h"

#include "platform/db/IBServices.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>
#include <unistd.h>

using namespace maint_test;
using studybase::TDBMaintenance;
namespace fs = std::filesystem;

namespace {

// Plays the window for TDBMaintenance. Each call adds a word and a space to log, so one string
// comparison checks both which calls came and in what order; running follows the stop and start
// calls.
class RecordingHost : public studybase::TMaintenanceHost {
public:
  explicit RecordingHost(plat::TIBDatabase &db) : fDb(db) {}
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
    // Closing db alone is not enough to free the file: idle connections kept by DicomDatabase
    // would still be attached to it.
    studydb::DicomDatabase::CloseIdle();
    log += "disconnect ";
  }
  void Reconnect() override {
    // Runs while the file is still released, so a test can look at it before opening the
    // connection can change it.
    if (beforeReconnect)
      beforeReconnect();
    fDb.Open();
    log += "reconnect ";
  }
  bool running = true;
  std::string log;
  std::function<void()> beforeReconnect;

private:
  plat::TIBDatabase &fDb;
};

// The first backup fails; the repair records whether the host had made way.
class FlakyService : public plat::TIBService {
public:
  explicit FlakyService(RecordingHost &host) : fHost(host) {}
  void Backup(const std::string &db, const std::string &file, bool ignore) override {
    // The counter is raised before the throw: the first call sees 0 and fails, the second sees 1
    // and does the real backup, and backups ends at 2.
    if (backups++ == 0)
      throw plat::EIBError("injected backup failure");
    TIBService::Backup(db, file, ignore);
  }
  void Repair(const std::string &db, unsigned options) override {
    // Copies the host's log as it stands at the repair; words added later do not show up in it.
    repairedWith = fHost.log;
    TIBService::Repair(db, options);
  }
  int backups = 0;
  std::string repairedWith;

private:
  RecordingHost &fHost;
};

// Reads the whole file in binary mode, so that two readings can be compared byte for byte.
std::string Bytes(const std::string &file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// An isql-fb session attached to the file until the object goes.
class OtherProgram {
public:
  explicit OtherProgram(const DatabaseTest &t) {
    const int before = Others(t);
    // isql reads its commands from the pipe. As long as nothing is written and the pipe stays open
    // it waits, and so stays attached to the database.
    const std::string cmd = std::string(VELM_FB_ISQL) + " -q -user SYSDBA " + t.path + " >/dev/null 2>&1";
    fPipe = ::popen(cmd.c_str(), "w");
    // Waits until one more attachment is seen than before, for at most 250 turns of 20 ms, about
    // five seconds.
    for (int i = 0; i < 250 && Others(t) <= before; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ~OtherProgram() {
    // pclose waits for the process to end, so the session is over when the destructor returns.
    std::fputs("quit;\n", fPipe);
    ::pclose(fPipe);
  }

private:
  // Counts the attachments apart from the one that asks and the engine's own system ones.
  static int Others(const DatabaseTest &t) {
    return std::stoi(
        studybase_test::Value(t.path, "SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE "
                                      "MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND MON$SYSTEM_FLAG = 0"));
  }
  FILE *fPipe;
};

class MaintenanceTest : public DatabaseTest {
protected:
  // RDB$DATABASE has exactly one row, so the three counts come back as one text. One patient with
  // two images gives "1 2 2".
  std::string Counts() const {
    return Value(
        "SELECT (SELECT COUNT(*) FROM \"PatientLevel\") || ' ' || (SELECT COUNT(*) FROM \"ImageLevel\") "
        "|| ' ' || (SELECT COUNT(*) FROM \"InstanceTable\") FROM RDB$DATABASE");
  }
};

} // namespace

TEST(AdminLogin, TheEmbeddedEngineTrustsTheName) {
  plat::TIBService svc;
  // A password left from earlier use must be cleared by AdminLogin, not just left alone.
  svc.Password = "stale";
  studybase::AdminLogin(svc);
  EXPECT_EQ(svc.ServerName, "");
  EXPECT_EQ(svc.UserName, "SYSDBA");
  EXPECT_EQ(svc.Password, "");
}

TEST(SafetyCopy, NextFreeNumber) {
  const std::string dir = studybase_test::Scratch() + "safety/";
  fs::create_directories(dir);
  EXPECT_EQ(studybase::SafetyCopyPath(dir + "DicomDB.ib"), dir + "DicomDB#1.OLD");
  for (const char *f : {"DicomDB#3.OLD", "DicomDB#7.OLD", "DicomDB#x.OLD", "DicomDB#12.txt"})
    std::ofstream(dir + f) << "x";
  // The next number follows the highest one in use, 7, and does not fill the gaps at 1, 2 or 4.
  // "x" is no number and DicomDB#12.txt has another extension, so neither counts.
  EXPECT_EQ(studybase::SafetyCopyPath(dir + "DicomDB.ib"), dir + "DicomDB#8.OLD");
}

TEST_F(MaintenanceTest, BackupRetriesAfterARepairWithTheFileAlone) {
  Add(Image("DORA", 1, 1, 1));
  RecordingHost host(db);
  FlakyService svc(host);
  TDBMaintenance m(host, svc, path);
  const std::string backup = studybase_test::Scratch() + "b1.IBBACKUP";
  // The first attempt runs with the host still connected and fails. The service is then stopped
  // and the connection closed, the file is repaired and the second attempt succeeds.
  const auto out = m.Backup(backup);
  EXPECT_TRUE(out.ok) << out.text;
  EXPECT_EQ(out.text, "Database was backuped to " + backup);
  EXPECT_EQ(svc.backups, 2);
  EXPECT_EQ(svc.repairedWith, "stop disconnect ");
  // Reconnecting comes before the service starts again, in the reverse order of making way.
  EXPECT_EQ(host.log, "stop disconnect reconnect start ");
  EXPECT_TRUE(db.Connected());
}

TEST_F(MaintenanceTest, RestoreKeepsTheRowsAndASafetyCopy) {
  Add(Image("EMIL", 1, 1, 1));
  Add(Image("EMIL", 1, 1, 2));
  const std::string before = Counts();
  RecordingHost host(db);
  plat::TIBService svc;
  TDBMaintenance m(host, svc, path);
  const std::string backup = studybase_test::Scratch() + "b2.IBBACKUP";
  ASSERT_TRUE(m.Backup(backup).ok);
  // Changes the database after the backup, so that equal counts later can only come from the
  // restore.
  Sql("DELETE FROM \"PatientLevel\"");

  // The callback answers the question that is put when the safety copy fails; true means go on
  // without one.
  const auto out = m.Restore(backup, [](const std::string &) { return true; });
  EXPECT_TRUE(out.ok) << out.text;
  EXPECT_EQ(out.text,
            "Database was restored from selected file.\nA copy of the previous database file was saved "
            "to:\n" +
                m.SafetyCopy());
  EXPECT_TRUE(fs::exists(m.SafetyCopy()));
  EXPECT_EQ(Counts(), before);
  // One round only: the backup before it succeeded at its first attempt and did not touch the
  // host.
  EXPECT_EQ(host.log, "stop disconnect reconnect start ");

  // A failed restore puts the old file back.
  const auto bad =
      m.Restore(studybase_test::Scratch() + "nothing.IBBACKUP", [](const std::string &) { return true; });
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(bad.caption, "Restore error");
  EXPECT_EQ(bad.text.rfind("Failure when restoring database.\n", 0), 0u);
  EXPECT_EQ(Counts(), before);
  EXPECT_TRUE(db.Connected());

  // When the old file cannot be put back either, the text names both paths.
  fs::create_directories(path + ".copy" + std::to_string(::getpid()) + "/inner");
  // The non-empty folder made above sits at the database path with ".copy" and the process id
  // added, the temporary name needed for copying the old file back. The restore and the way back
  // therefore both fail, and the text has to tell the user how to recover by hand.
  const auto worse =
      m.Restore(studybase_test::Scratch() + "nothing.IBBACKUP", [](const std::string &) { return true; });
  EXPECT_NE(worse.text.find("Please rename backuped file: " + m.SafetyCopy() +
                            "\n to original database file name: " + path),
            std::string::npos)
      << worse.text;
  // Clears the blocked name, since the folder lies beside the database file.
  fs::remove_all(path + ".copy" + std::to_string(::getpid()));
}

TEST_F(MaintenanceTest, ANoToAFailedSafetyCopyRestoresNothing) {
  RecordingHost host(db);
  plat::TIBService svc;
  const std::string backup = studybase_test::Scratch() + "b3.IBBACKUP";
  TDBMaintenance m(host, svc, path);
  // The backup has to exist before the copy's name is blocked, so that the safety copy is the only
  // step that can fail.
  ASSERT_TRUE(m.Backup(backup).ok);
  // The copy's temporary file is taken by a folder: the copy fails.
  fs::create_directories(studybase::SafetyCopyPath(path) + ".copy" + std::to_string(::getpid()) + "/inner");
  Sql("DELETE FROM \"PatientLevel\"");
  std::string asked;
  host.log.clear();
  const auto out = m.Restore(backup, [&](const std::string &q) {
    asked = q;
    return false;
  });
  EXPECT_FALSE(out.ok);
  // The user has just answered the question, so there is no further message to show.
  EXPECT_EQ(out.text, "");
  EXPECT_EQ(asked.rfind("Failed to make backup copy of originaly file.\n(", 0), 0u) << asked;
  EXPECT_NE(asked.find(")Would you like to continue?"), std::string::npos);
  EXPECT_EQ(Value("SELECT COUNT(*) FROM \"PatientLevel\""), "0"); // nothing restored
  // The host gets its connection and service back after a refusal as well.
  EXPECT_EQ(host.log, "stop disconnect reconnect start ");
}

TEST_F(MaintenanceTest, AnotherProgramKeepsRestoreAndValidationOff) {
  Add(Image("FINN", 1, 1, 1));
  RecordingHost host(db);
  plat::TIBService svc;
  TDBMaintenance m(host, svc, path);
  const std::string backup = studybase_test::Scratch() + "b4.IBBACKUP";
  ASSERT_TRUE(m.Backup(backup).ok);
  {
    // The inner block bounds the session's life: isql is gone before the last integrity check
    // below.
    OtherProgram isql(*this);
    host.Disconnect();
    // The host has let go of the file, so the other program's session is what keeps it in use.
    EXPECT_TRUE(studybase::FileInUse(path));
    const std::string bytes = Bytes(path);
    bool same = false;
    // The comparison is made before db is opened again, because an attachment may write to the
    // file.
    host.beforeReconnect = [&] { same = Bytes(path) == bytes; };
    const auto out = m.Restore(backup, [](const std::string &) { return true; });
    host.beforeReconnect = nullptr;
    EXPECT_FALSE(out.ok);
    EXPECT_NE(out.text.find("database might be in use"), std::string::npos) << out.text;
    // The file was never moved, so the text must not ask for a renaming.
    EXPECT_EQ(out.text.find("Please rename"), std::string::npos);
    EXPECT_TRUE(same);

    host.log.clear();
    bool wasOn = false;
    const auto check = m.IntegrityCheck(wasOn);
    EXPECT_FALSE(check.ok);
    // Tells the caller that the service was running before the check, since the check leaves it
    // stopped.
    EXPECT_TRUE(wasOn);
    EXPECT_EQ(check.text,
              "Could not aquire exclusive connection to DB.\nNo validation performed. Shut down any "
              "other application that might be connected to the database and try again.");
    EXPECT_EQ(host.log, "stop disconnect reconnect "); // the service stays stopped
  }
  bool wasOn = false;
  const auto check = m.IntegrityCheck(wasOn);
  EXPECT_TRUE(check.ok) << check.text;
  // The refused check above stopped the service and nobody started it, so this time it was off
  // beforehand.
  EXPECT_FALSE(wasOn);
}

TEST_F(MaintenanceTest, LinkScanListsMissingImagesAndDropsMissingOrphans) {
  const auto a = Image("GRETA", 1, 1, 1), b = Image("GRETA", 1, 1, 2), c = Image("GRETA", 1, 1, 3);
  Add(a);
  Add(b, false);
  Add(c, false);
  EXPECT_EQ(studybase::ScanLinks(db, StoreRoot()).size(), 2u);
  Sql("INSERT INTO \"InstanceTable\" (\"InstanceUID\", \"Path\") VALUES (777, '\\nowhere.dcm')");
  int64_t seen = 0;
  const auto list = studybase::ScanLinks(db, StoreRoot(), [&](int64_t i, int64_t) { seen = i; });
  // Three instance rows from the images and the orphan 777 make four; the progress callback ends
  // at that count.
  EXPECT_EQ(seen, 4);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].sopInsUID, b.sopUID);
  EXPECT_EQ(list[0].imaNum, "2");
  EXPECT_EQ(list[0].patName, "GRETA");
  EXPECT_EQ(list[0].path, Disk(b.path));
  // The orphan has neither an image nor a file, so the scan drops its row and does not list it.
  EXPECT_EQ(Value("SELECT COUNT(*) FROM \"InstanceTable\" WHERE \"InstanceUID\" = 777"), "0");

  studybase::DeleteLinks(db, {list[0].sopInsUID, list[1].sopInsUID});
  EXPECT_EQ(Value("SELECT COUNT(*) FROM \"ImageLevel\""), "1");
  // DeleteLinks takes the instance rows along with the images: three less the two listed ones
  // leaves the row of the image that has its file.
  EXPECT_EQ(Value("SELECT COUNT(*) FROM \"InstanceTable\""), "1");
  EXPECT_TRUE(studybase::ScanLinks(db, StoreRoot()).empty());
}
