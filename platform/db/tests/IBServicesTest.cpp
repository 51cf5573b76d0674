#include "platform/db/IBServices.h"
#include "platform/db/IBQuery.h"
#include "platform/db/tests/DbTestEnv.h"

#include <gtest/gtest.h>

#include <filesystem>

using plat::EIBError;
using plat::TIBQuery;
using plat::TIBService;
using plat::TIBTransaction;

namespace {

db_test::Sweeper gSweeper;

class IBServicesTest : public db_test::FreshDatabase {
protected:
  void Exec(const std::string &sql) {
    TIBTransaction tr(db);
    tr.ExecuteImmediate(sql);
    tr.Commit();
  }
  static int64_t Count(plat::TIBDatabase &d) {
    TIBTransaction tr(d);
    TIBQuery q(d, tr);
    q.SetSQL("SELECT COUNT(*) FROM T");
    q.Open();
    return q.Fields(0).AsInt64();
  }
};

} // namespace

TEST_F(IBServicesTest, BackupThenRestoreKeepsTheRows) {
  Exec("CREATE TABLE T (A INTEGER)");
  Exec("INSERT INTO T SELECT 1 FROM RDB$TYPES");
  const int64_t rows = Count(db);
  ASSERT_GT(rows, 0);

  TIBService svc;
  int polls = 0;
  svc.OnPoll = [&] { ++polls; };
  const std::string backup = path + ".IBBACKUP";
  // The backup runs beside the open connection.
  svc.Backup(path, backup, true);
  EXPECT_TRUE(std::filesystem::exists(backup));

  db.Close();
  svc.Restore(backup, path, true);
  db.Open();
  EXPECT_EQ(Count(db), rows);
  std::filesystem::remove(backup);
}

TEST_F(IBServicesTest, FailuresRaiseTheEnginesText) {
  TIBService svc;
  EXPECT_THROW(svc.Backup(path + ".missing", path + ".bak", true), EIBError);
  EXPECT_THROW(svc.Restore(path + ".no-backup", path + ".new", false), EIBError);
  EXPECT_FALSE(std::filesystem::exists(path + ".new"));

  // Validation needs the file alone: beside this test's connection the
  // engine refuses it.
  try {
    svc.Repair(path, TIBService::IgnoreChecksum | TIBService::ValidateDB | TIBService::ValidateFull);
    ADD_FAILURE() << "validation beside another attachment ran";
  } catch (const EIBError &e) {
    EXPECT_NE(e.Message().find("secondary server attachments cannot validate"), std::string::npos)
        << e.Message();
  }
  db.Close();
  for (unsigned options :
       {unsigned(TIBService::KillShadows), TIBService::IgnoreChecksum | TIBService::SweepDB,
        TIBService::IgnoreChecksum | TIBService::ValidateDB | TIBService::ValidateFull,
        TIBService::IgnoreChecksum | TIBService::MendDB | TIBService::ValidateFull})
    EXPECT_NO_THROW(svc.Repair(path, options)) << options;
  db.Open();
}
