// The receiving service as a process started on a full disk: its whole
// common folder a small file system of its own, full before the start, and
// freed a few seconds later. A first start makes its database once there is
// room, without a restart; an engine lock folder on that disk ends the start
// with its reason instead of a fault; the reason of any start that fails is
// told to whoever started it.
#include "receptor/tests/ServiceTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace receptor_test;
namespace fs = std::filesystem;

namespace {

// What the common folder holds before the start.
enum Seed : unsigned {
  Nothing = 0,
  Settings = 1,     // Config/ (with a free-space margin a small disk meets)
  EngineFolder = 2, // firebird/ as an earlier start prepared it
  Database = 4,     // DicomDB/DicomDB.ib
};

// receptor --foreground in a mount namespace of its own, where the common
// folder is a 16 MiB memory file system holding `seed`, filled to the last
// block, and /run is a memory file system of its own, with the install's
// engine lock folder when `machineLockFolder` (else the engine keeps its lock
// files in the common folder's firebird/lock). The engine folder is the
// common folder's own, as without the test's environment. With `again`, a
// first start that ends frees the disk and the service is started once more.
class ServiceOnAFullCommonDisk {
public:
  ServiceOnAFullCommonDisk(const ServiceSetup &setup, unsigned seed, bool machineLockFolder,
                           bool again = false)
      : fCommon(setup.common) {
    const std::string seeded = fs::path(fCommon).parent_path().parent_path().string() + "/seed";
    fs::remove_all(seeded);
    fs::create_directories(seeded);
    if (seed & Settings) {
      fs::copy(fCommon + "Config", seeded + "/Config", fs::copy_options::recursive);
      AppendTo(seeded + "/Config/Receptor.ini", "MinFreeSpaceMB=1\n");
    }
    if (seed & Database)
      fs::copy(fs::path(setup.database).parent_path(), seeded + "/DicomDB", fs::copy_options::recursive);
    if (seed & EngineFolder) {
      const char *engine = std::getenv("VELM_FIREBIRD_ROOT");
      EXPECT_TRUE(engine && *engine);
      for (const char *sub : {"/firebird/lock", "/firebird/tmp", "/firebird/intl"})
        fs::create_directories(seeded + sub);
      fs::copy(std::string(engine) + "/firebird.conf", seeded + "/firebird/firebird.conf");
      fs::copy(std::string(engine) + "/intl", seeded + "/firebird/intl", fs::copy_options::recursive);
    }
    std::string script =
        "set -e; C=\"$0\"; mount -t tmpfs -o size=16m velmfull \"$C\"; cp -a \"$1\"/. \"$C\"/; "
        "mount -t tmpfs -o size=4m velmrun /run; ";
    if (machineLockFolder)
      script += "mkdir -p /run/velmorane/firebird-lock; ";
    script += "dd if=/dev/zero of=\"$C\"/filler bs=4k 2>/dev/null || true; "
              "unset VELM_FIREBIRD_ROOT VELM_FIREBIRD_LOCK; shift; set +e; ";
    script += again ? "\"$@\"; echo \"the first start ended with $?\"; rm -f \"$C\"/filler; exec \"$@\""
                    : "exec \"$@\"";
    fProcess = std::make_unique<Process>(
        std::vector<std::string>{"/usr/bin/unshare", "--mount", "--propagation", "private", "/bin/sh", "-c",
                                 script, fCommon, seeded, VELM_RECEPTOR_PROGRAM, "--foreground"},
        std::vector<std::string>{"VELM_RECEPTOR_MEMORY_LIMIT_MB=100000"});
  }

  // A file or folder of the common folder as the service sees it.
  std::string Inside(const std::string &relative) const {
    return "/proc/" + std::to_string(fProcess->Pid()) + "/root" + fCommon + relative;
  }
  void Free() { fs::remove(Inside("filler")); }
  bool Full() { return fs::exists(Inside("filler")); }
  Process &process() { return *fProcess; }
  // receptor --stop, run where the service's view of the common folder is,
  // and the service's exit code (-1 while it runs on).
  int StopAsAnAdministrator() {
    int code = -1;
    fStopCode = receptor_test::StopAsAnAdministrator(
        &fStopOutput, fProcess.get(), &code,
        {"/usr/bin/nsenter", "--mount", "--target", std::to_string(fProcess->Pid())});
    return code;
  }
  // What --stop answered.
  int StopCode() const { return fStopCode; }
  std::string StopOutput() const { return fStopOutput; }
  // The service's log as it wrote it.
  std::string Log() const {
    std::string text;
    std::error_code ec;
    for (const auto &e : fs::directory_iterator(Inside("Receptor/Logfiles"), ec))
      if (e.path().filename().string().rfind("Receptor_", 0) == 0)
        text += ReadFile(e.path().string());
    return text;
  }
  // Files the engine's folder holds under a temporary name.
  std::vector<std::string> Temporaries() const {
    std::vector<std::string> found;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(Inside("firebird"), ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
      if (it->path().filename().string().find(".new") != std::string::npos)
        found.push_back(it->path().string());
    return found;
  }

private:
  static void AppendTo(const std::string &file, const std::string &text) {
    std::ofstream(file, std::ios::app) << text;
  }
  const std::string fCommon;
  std::unique_ptr<Process> fProcess;
  int fStopCode = -1;
  std::string fStopOutput;
};

struct FirstStart {
  const char *name;
  unsigned seed;
};
void PrintTo(const FirstStart &s, std::ostream *os) { *os << s.name; }

class AFirstStartOnAFullDisk : public ::testing::TestWithParam<FirstStart> {};

} // namespace

// The engine's lock folder is the install's, off the full disk.
TEST_P(AFirstStartOnAFullDisk, MakesTheDatabaseOnceThereIsRoom) {
  if (!SmallDisksAvailable())
    GTEST_SKIP() << "a small file system in a private mount namespace needs root and unshare";
  ServiceSetup setup;
  ServiceOnAFullCommonDisk service(setup, GetParam().seed, true);
  // It serves echoes, and refuses images for the full disk meanwhile.
  ASSERT_TRUE(Eventually([&] { return Echoes(setup); })) << service.process().Output();
  ASSERT_TRUE(service.Full());
  EXPECT_EQ(StoreThreeImages(setup, 1), 0);
  EXPECT_FALSE(fs::exists(service.Inside("DicomDB/DicomDB.ib")));
  // What could not be prepared of the engine's folder left nothing half
  // written: no temporary, no configuration cut short.
  EXPECT_EQ(service.Temporaries(), std::vector<std::string>{});
  const std::string configuration = service.Inside("firebird/firebird.conf");
  if (fs::exists(configuration)) {
    EXPECT_NE(ReadFile(configuration).find("ServerMode = SuperClassic"), std::string::npos);
  }

  service.Free();
  int stored = 0;
  EXPECT_TRUE(Eventually([&] { return (stored = StoreThreeImages(setup, 2)) == 3; }, 10000))
      << stored << " stored\n"
      << service.process().Output() << service.Log();
  EXPECT_TRUE(fs::exists(service.Inside("DicomDB/DicomDB.ib")));
  EXPECT_EQ(service.Temporaries(), std::vector<std::string>{});
  // The pid file, empty while the disk was full, holds the service's pid
  // again: an administrator's stop finds it.
  EXPECT_TRUE(Eventually([&] {
    return ReadFile(service.Inside("Receptor/receptor.pid")) ==
           std::to_string(service.process().Pid()) + "\n";
  })) << ReadFile(service.Inside("Receptor/receptor.pid"));
  EXPECT_EQ(service.StopAsAnAdministrator(), 0) << service.process().Output();
  EXPECT_EQ(service.StopCode(), 0) << service.StopOutput();
}

INSTANTIATE_TEST_SUITE_P(FullDiskStart, AFirstStartOnAFullDisk,
                         ::testing::Values(FirstStart{"FreshInstall", Settings},
                                           FirstStart{"EngineFolderPrepared", Settings | EngineFolder}),
                         [](const auto &info) { return std::string(info.param.name); });

// Without the install's lock folder the engine maps its lock table in the
// common folder's firebird/lock, where a full disk would fault the process.
TEST(FullDiskStart, ALockFolderOnTheFullDiskEndsTheStartWithItsReason) {
  if (!SmallDisksAvailable())
    GTEST_SKIP() << "a small file system in a private mount namespace needs root and unshare";
  ServiceSetup setup;
  ServiceOnAFullCommonDisk service(setup, Settings | EngineFolder | Database, false, true);
  ASSERT_TRUE(Eventually([&] {
    return service.process().Output().find("the first start ended with") != std::string::npos;
  })) << service.process().Output();
  const std::string output = service.process().Output();
  EXPECT_NE(output.find("the first start ended with 1\n"), std::string::npos) << output;
  EXPECT_NE(
      output.find("receptor: The database engine's lock folder " + setup.common + "firebird/lock/ has "),
      std::string::npos)
      << output;
  // The space freed, the next start serves.
  EXPECT_TRUE(Eventually([&] { return Echoes(setup); })) << service.process().Output();
  EXPECT_EQ(StoreThreeImages(setup, 1), 3) << service.process().Output() << service.Log();
  EXPECT_EQ(service.StopAsAnAdministrator(), 0) << service.process().Output();
  EXPECT_EQ(service.StopCode(), 0) << service.StopOutput();
}

TEST(FullDiskStart, AFirstStartOnAnEmptyCommonFolderSaysWhyItEnds) {
  if (!SmallDisksAvailable())
    GTEST_SKIP() << "a small file system in a private mount namespace needs root and unshare";
  ServiceSetup setup;
  ServiceOnAFullCommonDisk service(setup, Nothing, true);
  int code = -1;
  ASSERT_TRUE(service.process().WaitFor(20000, code)) << service.process().Output();
  EXPECT_EQ(code, 1);
  const std::string output = service.process().Output();
  EXPECT_NE(output.find("receptor: The default toolkit configuration could not be written to " +
                        setup.common + "Config/merge.ini: No space left on device"),
            std::string::npos)
      << output;
}
