// The receiving service as a process whose log cannot be written: its log
// folder lies on a small file system of its own, filled to the last block
// while scanners, command peers and destinations go on, and freed again. A
// line that cannot be written costs that line and nothing else: once there
// is room, the service serves as before without anyone's help.
#include "receptor/tests/ServiceTestSupport.h"

#include "studydb/tests/StudyDbTestEnv.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace receptor_test;
using namespace std::chrono;
using studydb_test::Value;
namespace fs = std::filesystem;

namespace {

// The service with its log folder (Receptor/Logfiles of the common folder)
// on a small file system of its own.
class ServiceWithASmallLogDisk : public ServiceOnASmallDisk {
public:
  explicit ServiceWithASmallLogDisk(const ServiceSetup &setup)
      : ServiceOnASmallDisk(setup.common + "Receptor/Logfiles", false), fSetup(setup) {}

  // The log as the service writes it.
  std::string Log() const {
    std::string text;
    std::error_code ec;
    for (const auto &e : fs::directory_iterator(Inside(), ec))
      if (e.path().filename().string().rfind("Receptor_", 0) == 0)
        text += ReadFile(e.path().string());
    return text;
  }
  // Its listener answers.
  bool Ready() const {
    return Eventually([&] { return Echoes(fSetup); });
  }
  // Takes every block left, the last one of the day's log included, so that
  // the service's next line cannot be appended.
  void Fill() {
    for (const auto &e : fs::directory_iterator(Inside()))
      if (e.path().filename().string().rfind("Receptor_", 0) == 0) {
        const int fd = ::open(e.path().c_str(), O_WRONLY | O_APPEND);
        struct stat st;
        if (fd >= 0 && ::fstat(fd, &st) == 0 && st.st_size % 4096) {
          const std::string blank(size_t(4096 - st.st_size % 4096), '\n');
          (void)!::write(fd, blank.data(), blank.size());
        }
        if (fd >= 0)
          ::close(fd);
      }
    ServiceOnASmallDisk::Fill();
  }

private:
  const ServiceSetup &fSetup;
};

// Three images of a series of their own, stored by storescu in one
// association that gives up after a few seconds without an answer; the
// instance UIDs when all three were answered with success.
std::vector<std::string> StoreThree(const ServiceSetup &setup, int series) {
  ImageSpec spec;
  spec.seriesNumber = series;
  spec.seriesUID = ImageSpec{}.seriesUID + "." + std::to_string(series);
  const auto files = WriteSeries(setup.common + "in/" + std::to_string(series), 3, spec);
  if (StoreSCU(setup, files, nullptr, "SCANNER", false, {"-to", "5", "-ta", "5", "-td", "10"}) != 0)
    return {};
  return {spec.seriesUID + ".1", spec.seriesUID + ".2", spec.seriesUID + ".3"};
}

// Stores three images, trying for up to ms; their UIDs, none when no try did.
std::vector<std::string> StoreThreeWithin(const ServiceSetup &setup, int series, int ms) {
  std::vector<std::string> uids;
  Eventually([&] { return !(uids = StoreThree(setup, series)).empty(); }, ms);
  return uids;
}

void AddRemote(const ServiceSetup &setup, int uid, const std::string &name, int port) {
  studydb_test::Rows(setup.database,
                     R"(INSERT INTO "RemoteEntities" ("uid", "name", "storageSCPTitle", "storageNode", )"
                     R"("storagePort") VALUES (?, ?, ?, '127.0.0.1', ?))",
                     {std::to_string(uid), name, name, std::to_string(port)});
}

std::string Job(const std::vector<std::string> &uids, int remote, int priority = 1) {
  std::string job = "NEWJOB\r\n" + std::to_string(uids.size()) + "\r\n" + std::to_string(remote) + "\r\n" +
                    std::to_string(priority) + "\r\nalice\r\n";
  for (const std::string &uid : uids)
    job += uid + "\r\n";
  return job + "EOT\r\n";
}

enum class Meets {
  BareConnection,  // a caller that connects and closes
  AnotherTitle,    // a call for another title than the service's
  SixthCaller,     // a sixth caller while five hold their places idle
  StoreAtLevel2,   // a scanner's store, logged line by line
  NewJobAtLevel2,  // a NEWJOB written whole and closed
  RefusedSend,     // a job to a destination that refuses, then RESET
  StopThenListener // STOP, then a line of the listener's
};

struct Row {
  const char *name;
  Meets what;
  int logLevel;
};
void PrintTo(const Row &r, std::ostream *os) { *os << r.name; }

class UnwritableLog : public ::testing::TestWithParam<Row> {};

} // namespace

TEST_P(UnwritableLog, CostsTheLineAndNothingElse) {
  if (!SmallDisksAvailable())
    GTEST_SKIP() << "a small file system in a private mount namespace needs root and unshare";
  const Row &row = GetParam();
  ServiceSetup setup;
  setup.logLevel = row.logLevel;
  setup.Write();
  if (row.what == Meets::SixthCaller)
    AppendSettings(setup, "QuietAbortSeconds=2\n");
  ServiceWithASmallLogDisk service(setup);
  ASSERT_TRUE(service.Ready()) << service.Output() << service.Log();

  std::vector<std::string> stored; // every instance answered with success
  std::unique_ptr<ForwardingPeer> peer;
  std::vector<std::unique_ptr<HeldAssociation>> holders;
  if (row.what == Meets::NewJobAtLevel2 || row.what == Meets::RefusedSend) {
    stored = StoreThree(setup, 1);
    ASSERT_EQ(stored.size(), 3u);
    peer = std::make_unique<ForwardingPeer>(setup);
    AddRemote(setup, 2, "DOWN", FreePort());
  }
  if (row.what == Meets::SixthCaller) {
    for (int i = 0; i < 5; ++i) {
      holders.push_back(std::make_unique<HeldAssociation>(setup));
      ASSERT_TRUE(holders.back()->ok);
    }
    // Quiet longer than QuietAbortSeconds once the sixth one calls.
    std::this_thread::sleep_for(milliseconds(2500));
  }
  if (row.what == Meets::StopThenListener) {
    ASSERT_EQ(Exchange(setup.commandPort, "STOP\r\nEOT\r\n"), "OK\r\nEOT\r\n");
  }

  service.Fill();
  switch (row.what) {
  case Meets::BareConnection:
  case Meets::StopThenListener:
    ::close(ConnectTo(setup.dicomPort));
    // The listener gives it up ("Association aborted during negotiation").
    std::this_thread::sleep_for(seconds(1));
    break;
  case Meets::AnotherTitle: {
    Process echo({Tool("echoscu"), "-aet", "SCANNER", "-aec", "NOT_OURS", "127.0.0.1",
                  std::to_string(setup.dicomPort)});
    EXPECT_NE(echo.Wait(), 0);
    break;
  }
  case Meets::SixthCaller: {
    // Turned away at first; one of the idle associations gives its place
    // to the caller's next attempt, although neither can be logged.
    const auto uids = StoreThreeWithin(setup, 2, 15000);
    EXPECT_EQ(uids.size(), 3u) << "the sixth caller never got in";
    stored.insert(stored.end(), uids.begin(), uids.end());
    holders.clear();
    break;
  }
  case Meets::StoreAtLevel2: {
    const auto uids = StoreThree(setup, 2);
    EXPECT_EQ(uids.size(), 3u) << "a store whose lines cannot be written";
    stored.insert(stored.end(), uids.begin(), uids.end());
    break;
  }
  case Meets::NewJobAtLevel2:
    WriteAndClose(setup.commandPort, Job({stored[0]}, 1));
    std::this_thread::sleep_for(seconds(2));
    break;
  case Meets::RefusedSend:
    WriteAndClose(setup.commandPort, Job(stored, 2));
    // Tried, and failed at the association.
    EXPECT_TRUE(Eventually(
        [&] {
          return Value(setup.database, R"(SELECT COUNT(*) FROM "ImageLog" WHERE "status" = 'Waiting' )"
                                       R"(AND "info" IS NOT NULL AND "info" <> '')") != "0";
        },
        20000));
    EXPECT_EQ(Exchange(setup.commandPort, "RESET\r\nEOT\r\n"), "OK\r\nEOT\r\n");
    break;
  }
  service.Free();

  // Room again: a scanner's images are stored within a few seconds, with
  // no one's help (the service is still stopped in the last row).
  const auto after = StoreThreeWithin(setup, 3, 15000);
  EXPECT_EQ(after.size(), 3u) << "no store after the log had room again\n" << service.Log();
  stored.insert(stored.end(), after.begin(), after.end());
  if (row.what == Meets::NewJobAtLevel2) {
    EXPECT_NE(Value(setup.database,
                    R"(SELECT COUNT(*) FROM "ImageLog" WHERE "SOPInsUID" = ? )"
                    R"(AND "status" <> 'Received')",
                    {stored[0]}),
              "0")
        << "the job written while the log was full was lost";
  }
  if (row.what == Meets::RefusedSend) {
    // Ahead of the one that failed, which waits two minutes for its next try.
    WriteAndClose(setup.commandPort, Job(after, 1, 2));
    EXPECT_TRUE(Eventually([&] { return peer->Arrived().size() == 3; }, 30000))
        << "the new job was not sent\n"
        << service.Log();
    EXPECT_TRUE(Eventually([&] { return peer->Sent() == 3; }));
    // The job to the destination that refused stays, waiting for its next try.
    EXPECT_EQ(Value(setup.database, R"(SELECT COUNT(*) FROM "ImageLog" WHERE "status" = 'Waiting')"), "3");
  }
  // Every image answered with success has its row and its file, and
  // nothing else is left in the store.
  for (const std::string &missing : Unstored(setup, stored))
    ADD_FAILURE() << "answered success, but " << missing;
  EXPECT_EQ(Value(setup.database, R"(SELECT COUNT(*) FROM "InstanceTable")"), std::to_string(stored.size()));
  EXPECT_EQ(StoreFiles(setup, ".dcm"), int(stored.size()));
  EXPECT_EQ(StoreFiles(setup, ".part"), 0);
  EXPECT_EQ(Exchange(setup.commandPort, "PING\r\nEOT\r\n"), "OK\r\nEOT\r\n");
  EXPECT_TRUE(service.Running());
  EXPECT_EQ(service.Stop(), 0) << service.Output();
}

INSTANTIATE_TEST_SUITE_P(LogFaults, UnwritableLog,
                         ::testing::Values(Row{"BareConnection", Meets::BareConnection, 1},
                                           Row{"CallForAnotherTitle", Meets::AnotherTitle, 1},
                                           Row{"SixthCaller", Meets::SixthCaller, 1},
                                           Row{"StoreAtLevel2", Meets::StoreAtLevel2, 2},
                                           Row{"NewJobAtLevel2", Meets::NewJobAtLevel2, 2},
                                           Row{"RefusedSendThenReset", Meets::RefusedSend, 1},
                                           Row{"StopThenAListenerLine", Meets::StopThenListener, 1}),
                         [](const auto &info) { return std::string(info.param.name); });
