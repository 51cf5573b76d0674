// The receiving service's process as an administrator meets it: a hang-up
// signal (a closed terminal, a "read your configuration again"), something
// else than a file in the pid file's place, a pid file that names another
// process, its folder removed or read-only, and `receptor --stop`. The
// service ends by nothing of these, and --stop signals the service holding
// the common folder and no other process.
#include "receptor/tests/Scratch.h"
#include "receptor/tests/ServiceTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace receptor_test;
using namespace std::chrono;
namespace fs = std::filesystem;

namespace {

std::string PidFileOf(const ServiceSetup &setup) { return setup.common + "Receptor/receptor.pid"; }

bool Ended(Process &p, int &code) { return p.WaitFor(0, code); }

// receptor --foreground in a mount namespace of its own, where `path` (a
// file or a folder) is mounted read-only onto itself: the service cannot
// write it, root as it may be. Needs root and unshare (SmallDisksAvailable).
std::unique_ptr<Process> ServiceWithReadOnly(const std::string &path) {
  return std::make_unique<Process>(
      std::vector<std::string>{
          "/usr/bin/unshare", "--mount", "--propagation", "private", "/bin/sh", "-c",
          "set -e; mount --bind \"$0\" \"$0\"; mount -o remount,bind,ro \"$0\"; exec \"$@\"", path,
          VELM_RECEPTOR_PROGRAM, "--foreground"},
      std::vector<std::string>{"VELM_RECEPTOR_MEMORY_LIMIT_MB=100000"});
}

enum class When { AtTheStart, AfterAReset, WhileAScannerStores };
struct HangUp {
  const char *name;
  When when;
};
void PrintTo(const HangUp &h, std::ostream *os) { *os << h.name; }

class AHangUp : public ::testing::TestWithParam<HangUp> {};

} // namespace

TEST_P(AHangUp, ReadsTheConfigurationAgainAndEndsNothing) {
  const When when = GetParam().when;
  ServiceSetup setup;
  ServiceSetup renamed = setup;
  renamed.aeTitle = "VELM_HUP";
  Receptor receptor(setup, when != When::AtTheStart);
  int code = -1;
  std::vector<std::string> uids;
  size_t answered = 0;
  if (when == When::AtTheStart) {
    std::this_thread::sleep_for(seconds(1));
    Stage(setup, renamed);
    receptor.process().Signal(SIGHUP);
  } else if (when == When::AfterAReset) {
    ASSERT_EQ(StoreThreeImages(setup, 1), 3);
    ASSERT_EQ(Exchange(setup.commandPort, "RESET\r\nEOT\r\n"), "OK\r\nEOT\r\n");
    ASSERT_TRUE(Eventually([&] { return Echoes(setup); }, 15000));
    Stage(setup, renamed);
    receptor.process().Signal(SIGHUP);
  } else {
    Stage(setup, renamed);
    ImageSpec spec;
    spec.seriesUID += ".9";
    const auto files = WriteSeries(setup.common + "in/9", 300, spec);
    for (int i = 1; i <= 300; ++i)
      uids.push_back(spec.seriesUID + "." + std::to_string(i));
    Process scanner(StoreSCUCommand(setup, files, "SCANNER"), {"TCP_NODELAY=1"});
    // Three hang-ups while the association runs.
    for (const size_t at : {20u, 80u, 160u}) {
      Eventually([&] { return Occurrences(scanner.Output(), "Received Store Response (Success)") >= at; });
      receptor.process().Signal(SIGHUP);
    }
    scanner.Wait();
    answered = Occurrences(scanner.Output(), "Received Store Response (Success)");
    EXPECT_EQ(answered, 300u) << scanner.Output();
  }
  // Read the configuration again, and took the new title.
  EXPECT_TRUE(Eventually([&] { return Echoes(renamed); }, 20000))
      << receptor.process().Output() << setup.LogText();
  ASSERT_FALSE(Ended(receptor.process(), code)) << "ended with " << code << "\n" << setup.LogText();
  EXPECT_EQ(StoreThreeImages(renamed, 2), 3);
  // Every image answered stored has its row and its file.
  uids.resize(std::min(uids.size(), answered));
  EXPECT_EQ(Unstored(setup, uids), std::vector<std::string>{});
  EXPECT_TRUE(
      setup.WaitForLog("A hang-up signal (SIGHUP) asks for a reset: the configuration is read again."));
  EXPECT_EQ(receptor.Stop(), 0) << receptor.process().Output();
}

INSTANTIATE_TEST_SUITE_P(ServiceProcess, AHangUp,
                         ::testing::Values(HangUp{"AtTheStart", When::AtTheStart},
                                           HangUp{"AfterAReset", When::AfterAReset},
                                           HangUp{"WhileAScannerStores", When::WhileAScannerStores}),
                         [](const auto &info) { return std::string(info.param.name); });

namespace {

enum class Thing { AFolder, ASymlinkToAnotherFile, AFifo };
struct InThePidFilesPlace {
  const char *name;
  Thing thing;
  bool beforeAStart;
};
void PrintTo(const InThePidFilesPlace &p, std::ostream *os) { *os << p.name; }

class APidFileThatIsNoFile : public ::testing::TestWithParam<InThePidFilesPlace> {};

void Put(Thing thing, const std::string &path, const std::string &other) {
  std::error_code ec;
  fs::remove_all(path, ec);
  switch (thing) {
  case Thing::AFolder:
    fs::create_directory(path);
    break;
  case Thing::ASymlinkToAnotherFile:
    fs::create_symlink(other, path);
    break;
  case Thing::AFifo:
    ASSERT_EQ(::mkfifo(path.c_str(), 0664), 0);
    break;
  }
}

} // namespace

TEST_P(APidFileThatIsNoFile, CostsALineAndEndsNothing) {
  const InThePidFilesPlace &row = GetParam();
  ServiceSetup setup;
  const std::string pidFile = PidFileOf(setup);
  // Another file of the service's account, the database's kin.
  const std::string other = setup.common + "Config/other.dat";
  WriteFile(other, "the service's own data\n");
  ::chmod(other.c_str(), 0600);
  std::unique_ptr<Receptor> receptor;
  if (row.beforeAStart) {
    fs::create_directories(setup.common + "Receptor");
    Put(row.thing, pidFile, other);
  }
  receptor = std::make_unique<Receptor>(setup);
  if (!row.beforeAStart)
    Put(row.thing, pidFile, other);
  // More than two of the looks at the pid file, every 2 s.
  std::this_thread::sleep_for(seconds(5));
  int code = -1;
  ASSERT_FALSE(Ended(receptor->process(), code)) << "ended with " << code << "\n"
                                                 << receptor->process().Output();
  EXPECT_EQ(StoreThreeImages(setup, 1), 3);
  EXPECT_EQ(ReadFile(other), "the service's own data\n");
  struct stat st {};
  ASSERT_EQ(::stat(other.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  const std::string line = "The pid file " + pidFile + " cannot be written (";
  EXPECT_TRUE(setup.WaitForLog(line)) << setup.LogText();
  EXPECT_EQ(Occurrences(setup.LogText(), line), 1u) << setup.LogText();
  // The stop, by --stop's SIGTERM, is taken.
  std::string out;
  EXPECT_EQ(StopAsAnAdministrator(&out, &receptor->process(), &code), 0) << out;
  EXPECT_EQ(code, 0) << "SIGTERM was not taken\n" << receptor->process().Output();
}

INSTANTIATE_TEST_SUITE_P(
    ServiceProcess, APidFileThatIsNoFile,
    ::testing::Values(InThePidFilesPlace{"AFolderWhileItRuns", Thing::AFolder, false},
                      InThePidFilesPlace{"AFolderBeforeAStart", Thing::AFolder, true},
                      InThePidFilesPlace{"ASymlinkWhileItRuns", Thing::ASymlinkToAnotherFile, false},
                      InThePidFilesPlace{"ASymlinkBeforeAStart", Thing::ASymlinkToAnotherFile, true},
                      InThePidFilesPlace{"AFifoWhileItRuns", Thing::AFifo, false},
                      InThePidFilesPlace{"AFifoBeforeAStart", Thing::AFifo, true}),
    [](const auto &info) { return std::string(info.param.name); });

// An old pid file names a live process of another program; the service
// cannot rewrite it (read-only, or left by a start as another account).
TEST(ServiceProcess, StopSignalsTheServiceOfTheCommonFolderAndNoOtherProcess) {
  ServiceSetup setup;
  Process other({"/bin/sleep", "300"});
  const std::string pidFile = PidFileOf(setup);
  WriteFile(pidFile, std::to_string(other.Pid()) + "\n");
  int code = -1;
  // No service runs: nothing is signalled.
  std::string out;
  EXPECT_EQ(StopAsAnAdministrator(&out), 1);
  EXPECT_NE(out.find("receptor: the service is not running"), std::string::npos) << out;
  EXPECT_FALSE(Ended(other, code)) << "the other process ended by " << code;

  if (!SmallDisksAvailable())
    GTEST_SKIP() << "a read-only pid file in a private mount namespace needs root and unshare";
  const auto service = ServiceWithReadOnly(pidFile);
  ASSERT_TRUE(Eventually([&] { return Echoes(setup); })) << service->Output();
  EXPECT_EQ(StopAsAnAdministrator(&out, service.get(), &code), 0) << out;
  EXPECT_EQ(code, 0) << "the service runs on\n" << service->Output();
  EXPECT_FALSE(Ended(other, code)) << "the other process ended by " << code;
  EXPECT_EQ(ReadFile(pidFile), std::to_string(other.Pid()) + "\n");
}

// An administrator's clean-up of old logs with their folder.
TEST(ServiceProcess, AServiceWhoseFolderWasRemovedKeepsTheCommonFolderAndIsStopped) {
  ServiceSetup setup;
  Receptor receptor(setup);
  // A design on its way, half of it sent: its temporary is the service's.
  HalfSentDesign transfer(setup, "r.des");
  ASSERT_TRUE(transfer.started);

  fs::remove_all(setup.common + "Receptor");
  const std::string pid = std::to_string(receptor.process().Pid());
  // It makes its folder and pid file again.
  EXPECT_TRUE(Eventually([&] { return ReadFile(PidFileOf(setup)) == pid + "\n"; }, 5000));
  // A second start by hand, on a command port changed in the file.
  ServiceSetup changed = setup;
  changed.commandPort = FreePort();
  Stage(setup, changed);
  Process second({VELM_RECEPTOR_PROGRAM, "--foreground"});
  int code = -1;
  EXPECT_TRUE(second.WaitFor(20000, code)) << "the second start runs on";
  EXPECT_EQ(code, 2);
  EXPECT_NE(second.Output().find("receptor: the common folder " + setup.common +
                                 " is in use by the service running as process " + pid),
            std::string::npos)
      << second.Output();
  EXPECT_FALSE(Listens(changed.commandPort));
  // The first one's transfer and its log are as they were.
  const std::string answer = transfer.Finish();
  EXPECT_NE(answer.find("OK\r\nEOT\r\n"), std::string::npos) << answer;
  EXPECT_TRUE(fs::exists(setup.common + "BOLD_Designs/r.des"));
  const std::string log = setup.LogText();
  EXPECT_EQ(Occurrences(log, "Service started successfully."), 0u) << log;
  EXPECT_EQ(Occurrences(log, "Service stopped."), 0u) << log;
  std::string out;
  EXPECT_EQ(StopAsAnAdministrator(&out, &receptor.process(), &code), 0) << out;
  EXPECT_EQ(code, 0) << "the service runs on";
}

// The lock lives beside Config/; a clean-up that removes it too is mended
// within 2 s, and a lock file another process holds by then ends the service:
// two services never run on one common folder.
TEST(ServiceProcess, ALockFileRemovedIsTakenAgainAndOneTakenByAnotherEndsTheService) {
  ServiceSetup setup;
  Receptor receptor(setup);
  const std::string lockFile = setup.common + "receptor.lock";
  ASSERT_TRUE(fs::is_regular_file(lockFile));
  fs::remove(lockFile);
  EXPECT_TRUE(Eventually([&] { return fs::is_regular_file(lockFile); }, 5000));
  Process second({VELM_RECEPTOR_PROGRAM, "--foreground"});
  int code = -1;
  EXPECT_TRUE(second.WaitFor(20000, code));
  EXPECT_EQ(code, 2) << second.Output();

  // Another one's lock file put in its place at once.
  const std::string staged = setup.common + "staged.lock";
  const int fd = ::open(staged.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  fs::rename(staged, lockFile);
  EXPECT_TRUE(receptor.process().WaitFor(10000, code)) << "the service runs on";
  EXPECT_EQ(code, 2);
  EXPECT_NE(receptor.process().Output().find("receptor: the lock file " + lockFile +
                                             " is now held by process " + std::to_string(::getpid())),
            std::string::npos)
      << receptor.process().Output();
  ::close(fd);
}

TEST(ServiceProcess, AServiceFolderItCannotWriteCostsALineAndStopStillReachesIt) {
  if (!SmallDisksAvailable())
    GTEST_SKIP() << "a read-only folder in a private mount namespace needs root and unshare";
  ServiceSetup setup;
  fs::create_directories(setup.common + "Receptor");
  const auto service = ServiceWithReadOnly(setup.common + "Receptor");
  ASSERT_TRUE(Eventually([&] { return Echoes(setup); })) << service->Output();
  EXPECT_EQ(StoreThreeImages(setup, 1), 3);
  const std::string output = service->Output();
  EXPECT_NE(output.find("receptor: the service keeps no log in " + setup.common + "Receptor/Logfiles/ ("),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("no pid file " + PidFileOf(setup) + " ("), std::string::npos) << output;
  std::string out;
  int code = -1;
  EXPECT_EQ(StopAsAnAdministrator(&out, service.get(), &code), 0) << out;
  EXPECT_EQ(code, 0) << "the service runs on\n" << service->Output();
}
