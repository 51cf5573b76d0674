#include "platform/db/IBServices.h"
#include "platform/db/IBQuery.h"
#include "platform/db/detail/IBApi.h"
#include "platform/db/tests/DbTestEnv.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using plat::EIBError;
using plat::TIBQuery;
using plat::TIBService;
using plat::TIBTransaction;

namespace {

db_test::Sweeper gSweeper;

std::string Self() {
  std::string self(4096, '\0');
  self.resize(size_t(std::max<ssize_t>(0, ::readlink("/proc/self/exe", self.data(), self.size()))));
  return self;
}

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

// At the end of a process that ran a backup, the client library's shutdown
// must not unload the engine: one of its threads may still be in it. The
// case runs itself again as a process of its own, with the dynamic loader's
// report of what it loads and unloads.
TEST_F(IBServicesTest, TheEngineStaysLoadedUntilTheProcessEnds) {
  Exec("CREATE TABLE T (A INTEGER)");
  TIBService svc;
  svc.Backup(path, path + ".IBBACKUP", true);
  std::filesystem::remove(path + ".IBBACKUP");
  if (std::getenv("VELM_ENGINE_EXIT_CHILD"))
    return;
  const std::string report = db_test::Scratch() + "loader.txt";
  const int status = std::system(("VELM_ENGINE_EXIT_CHILD=1 LD_DEBUG=files '" + Self() +
                                  "' --gtest_filter=IBServicesTest.TheEngineStaysLoadedUntilTheProcessEnds"
                                  " >/dev/null 2>'" +
                                  report + "'")
                                     .c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::stringstream text;
  text << std::ifstream(report).rdbuf();
  const std::string loader = text.str();
  EXPECT_NE(loader.find("libEngine12.so [0];  generating link map"), std::string::npos) << loader.size();
  EXPECT_EQ(loader.find("libEngine12.so [0];  destroying link map"), std::string::npos);
  EXPECT_EQ(loader.find("libfbintl.so [0];  destroying link map"), std::string::npos);
}

// Keeping the engine loaded looks through the loaded libraries while other
// threads may load and unload theirs (a store thread's attach makes the engine
// load a character set): neither may wait for the other. The race runs in a
// process of its own, which is killed when it has not ended in time.
TEST_F(IBServicesTest, KeepingTheEngineLoadedBesideLoadsOnOtherThreadsEnds) {
  if (std::getenv("VELM_ENGINE_RACE_CHILD")) {
    // The fixture has attached: the engine is loaded. The probe is new at
    // each load, so every look goes through the whole list.
    std::atomic<bool> stop{false};
    std::atomic<int> loads{0};
    std::thread other([&] {
      while (!stop) {
        if (void *h = ::dlopen(VELM_LOADER_PROBE, RTLD_NOW | RTLD_LOCAL)) {
          ::dlclose(h);
          ++loads;
        }
      }
    });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    int looks = 0;
    while (std::chrono::steady_clock::now() < end) {
      plat::detail::KeepEngineLoaded();
      ++looks;
    }
    stop = true;
    other.join();
    EXPECT_GT(loads.load(), 0);
    EXPECT_GT(looks, 0);
    return;
  }
  const int status =
      std::system(("VELM_ENGINE_RACE_CHILD=1 timeout -s KILL 60 '" + Self() +
                   "' --gtest_filter=IBServicesTest.KeepingTheEngineLoadedBesideLoadsOnOtherThreadsEnds"
                   " >/dev/null 2>&1")
                      .c_str());
  // 137: killed at the time-out, the two threads waiting on each other.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << WEXITSTATUS(status);
}

namespace hold {

plat::detail::ServiceAttach gReal = nullptr;
bool gRefuse = true;
int gTries = 0;
std::string gReason;

// The engine's own refusal, for a service it does not know, while gRefuse.
ISC_STATUS Attach(ISC_STATUS *status, unsigned short, const ISC_SCHAR *, isc_svc_handle *handle,
                  unsigned short spbLength, const ISC_SCHAR *spb) {
  ++gTries;
  if (!gRefuse)
    return gReal(status, 0, "service_mgr", handle, spbLength, spb);
  const ISC_STATUS result = gReal(status, 0, "no_such_service", handle, spbLength, spb);
  gReason = plat::detail::ErrorFrom(status).Message();
  return result;
}

} // namespace hold

// The attachment that keeps the engine in use, once refused, is tried again at
// the next attach, and the refusal is reported with the engine's reason, once
// for as long as the reason stays the same. What the engine is kept with
// belongs to the process: the case runs in a process of its own, where
// nothing has been attached before.
TEST(KeepingTheEngineInUse, ARefusedServiceManagerIsReportedAndTriedAgainAtTheNextAttach) {
  if (std::getenv("VELM_ENGINE_HOLD_CHILD")) {
    std::vector<std::string> reports;
    plat::FirebirdRoot::SetReportHandler([&](const std::string &message) { reports.push_back(message); });
    hold::gReal = plat::detail::HoldingServiceAttach();
    plat::detail::HoldingServiceAttach() = &hold::Attach;
    const std::string path = db_test::Scratch() + "held.fdb";
    struct Step {
      const char *what;
      bool refuse;
      int tries;
      size_t reports;
    };
    const Step steps[] = {
        {"creating the database, refused", true, 1, 1},
        {"an attach refused for the same reason", true, 2, 1},
        {"an attach let through", false, 3, 2},
        {"an attach while the engine is held", false, 3, 2},
    };
    for (const Step &step : steps) {
      hold::gRefuse = step.refuse;
      if (&step == steps) {
        plat::TIBDatabase::CreateDatabase(path, "SYSDBA", "", 8192, "UTF8", false);
      } else {
        plat::TIBDatabase d;
        d.DatabaseName = path;
        d.UserName = "SYSDBA";
        d.Open();
      }
      EXPECT_EQ(hold::gTries, step.tries) << step.what;
      EXPECT_EQ(reports.size(), step.reports) << step.what;
    }
    plat::detail::HoldingServiceAttach() = hold::gReal;
    plat::FirebirdRoot::SetReportHandler(nullptr);
    std::filesystem::remove(path);
    ASSERT_FALSE(hold::gReason.empty());
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0], "Database engine: the service manager that keeps the engine in use could not be "
                          "attached; the next attach tries again: " +
                              hold::gReason);
    EXPECT_EQ(reports[1],
              "Database engine: the service manager that keeps the engine in use is attached now");
    return;
  }
  const std::string output = db_test::Scratch() + "held.txt";
  const int status = std::system(
      ("VELM_ENGINE_HOLD_CHILD=1 '" + Self() +
       "' --gtest_filter=KeepingTheEngineInUse.ARefusedServiceManagerIsReportedAndTriedAgainAtTheNextAttach "
       ">'" +
       output + "' 2>&1")
          .c_str());
  std::stringstream text;
  text << std::ifstream(output).rdbuf();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text.str();
}

// A program whose threads open the database sets the engine's environment
// before it starts them; the first open then adds no variable (an added one
// moves the environment's array from under another thread's getenv).
TEST(EngineEnvironment, PointedAtBeforeTheFirstOpenIsLeftAsItIs) {
  const std::string folder = db_test::RunFolder() + "firebird";
  plat::FirebirdRoot::PointAt(folder);
  const char *names[] = {"FIREBIRD", "FIREBIRD_LOCK", "FIREBIRD_TMP"};
  std::vector<const char *> before;
  for (const char *name : names)
    before.push_back(std::getenv(name));
  char **environment = environ;
  EXPECT_EQ(std::string(before[0]), folder);
  EXPECT_EQ(std::string(before[1]), folder + "/lock");
  EXPECT_EQ(std::string(before[2]), folder + "/tmp");

  db_test::Scratch(); // the first use of the engine folder
  EXPECT_EQ(plat::FirebirdRoot::Folder(), folder + "/");
  EXPECT_EQ(environ, environment);
  for (size_t i = 0; i < before.size(); ++i)
    EXPECT_EQ(std::getenv(names[i]), before[i]) << names[i] << " was set again";
}
