// The receiving service as a process whose settings file cannot be written
// (its folder on a small file system of its own, full) at a start and at
// reloads, and a second start on the common folder of a running service:
// neither ends or disturbs what runs.
#include "receptor/tests/Scratch.h"
#include "receptor/tests/ServiceTestSupport.h"
#include "receptor/tests/StoragePeer.h"

#include "studydb/tests/StudyDbTestEnv.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

using namespace receptor_test;
using namespace std::chrono;
using studydb_test::Value;
namespace fs = std::filesystem;

namespace {

// The service with its settings folder (Config of the common folder) on a
// small file system of its own that holds what the folder held.
class ServiceWithASmallSettingsDisk : public ServiceOnASmallDisk {
public:
  ServiceWithASmallSettingsDisk(const ServiceSetup &setup, bool fullAtStart)
      : ServiceOnASmallDisk(setup.common + "Config", true, fullAtStart), fFolder(setup.common + "Config") {}
  // Puts the settings file the service started with back, as it was
  // before the start wrote it.
  void Unwritten() {
    fs::copy_file(fFolder + ".seed/Receptor.ini", Inside() + "/Receptor.ini",
                  fs::copy_options::overwrite_existing);
  }

private:
  const std::string fFolder;
};

void Send(const ServiceSetup &setup, const std::vector<std::string> &commands) {
  for (const std::string &command : commands)
    ASSERT_EQ(Exchange(setup.commandPort, command + "\r\nEOT\r\n"), "OK\r\nEOT\r\n") << command;
}

struct Row {
  const char *name;
  // The disk is full before the service starts; else it fills, and then
  // the commands reload the settings.
  bool fullAtStart;
  std::vector<std::string> commands;
};
void PrintTo(const Row &r, std::ostream *os) { *os << r.name; }

class UnwritableSettings : public ::testing::TestWithParam<Row> {};

} // namespace

TEST_P(UnwritableSettings, CostALineAndTheServiceGoesOn) {
  if (!SmallDisksAvailable())
    GTEST_SKIP() << "a small file system in a private mount namespace needs root and unshare";
  const Row &row = GetParam();
  // The file names no archiveLogDays: every load would write it back.
  ServiceSetup setup;
  ServiceWithASmallSettingsDisk service(setup, row.fullAtStart);
  if (!row.fullAtStart) {
    ASSERT_TRUE(Eventually([&] { return Echoes(setup); })) << service.Output() << setup.LogText();
    // The start wrote the settings back; now they need it again.
    service.Unwritten();
    service.Fill();
    Send(setup, row.commands);
  }
  const std::string line = "The settings could not be written back (Unable to write to " + setup.common +
                           "Config/Receptor.ini: No space left on device); the service goes on with them "
                           "as read.";
  ASSERT_TRUE(setup.WaitForLog(line, 15000)) << service.Output() << setup.LogText();
  EXPECT_TRUE(Eventually([&] { return Echoes(setup); }, 15000)) << service.Output() << setup.LogText();
  EXPECT_EQ(StoreThreeImages(setup, 1), 3) << setup.LogText();
  // The same failure at the next reload costs no second line.
  Send(setup, {"RESET"});
  EXPECT_TRUE(Eventually([&] { return Echoes(setup); }, 15000));
  EXPECT_EQ(Occurrences(setup.LogText(), line), 1u) << setup.LogText();
  EXPECT_TRUE(service.Running());
  // Room again: the next reload writes the settings back.
  service.Free();
  Send(setup, {"RESET"});
  EXPECT_TRUE(Eventually(
      [&] {
        return ReadFile(service.Inside() + "/Receptor.ini").find("archiveLogDays=30") != std::string::npos;
      },
      15000))
      << ReadFile(service.Inside() + "/Receptor.ini");
  EXPECT_EQ(StoreThreeImages(setup, 2), 3);
  EXPECT_EQ(service.Stop(), 0) << service.Output();
}

INSTANTIATE_TEST_SUITE_P(StartFaults, UnwritableSettings,
                         ::testing::Values(Row{"AtTheStart", true, {}}, Row{"AtAReset", false, {"RESET"}},
                                           Row{"AtStopThenContinue", false, {"STOP", "CONTINUE"}}),
                         [](const auto &info) { return std::string(info.param.name); });

namespace {

class ASecondStart : public ::testing::TestWithParam<bool> {};

} // namespace

// Also when an administrator's clean-up removed the first one's pid file.
TEST_P(ASecondStart, OnTheCommonFolderOfARunningServiceTouchesNothingOfIt) {
  const bool pidFileRemoved = GetParam();
  ServiceSetup setup;
  // A destination that takes the images and holds its answers: the job
  // stays "Sending" meanwhile.
  TestPeer holding({}, 120000);
  ASSERT_TRUE(holding.ready);
  studydb_test::Rows(setup.database,
                     R"(INSERT INTO "RemoteEntities" ("uid", "name", "storageSCPTitle", "storageNode", )"
                     R"("storagePort") VALUES (1, 'PEER', 'PEER', '127.0.0.1', ?))",
                     {std::to_string(holding.port)});
  Receptor receptor(setup);
  const auto files = WriteSeries(setup.common + "in", 2, ImageSpec{});
  ASSERT_EQ(StoreSCU(setup, files, nullptr, "SCANNER", false), 0);
  WriteAndClose(setup.commandPort, "NEWJOB\r\n2\r\n1\r\n1\r\nalice\r\n" + ImageSpec{}.seriesUID + ".1\r\n" +
                                       ImageSpec{}.seriesUID + ".2\r\nEOT\r\n");
  const auto jobStatus = [&] {
    return Value(setup.database, R"(SELECT "status" FROM "StudiesLog" WHERE "status" <> 'Received')");
  };
  ASSERT_TRUE(Eventually([&] { return jobStatus() == "Sending"; }, 40000)) << setup.LogText();
  // A design on its way, half of it sent.
  HalfSentDesign transfer(setup, "k.des");
  ASSERT_TRUE(transfer.started);

  const std::string pidFile = setup.common + "Receptor/receptor.pid";
  if (pidFileRemoved)
    fs::remove(pidFile);
  Process second({VELM_RECEPTOR_PROGRAM, "--foreground"});
  int code = -1;
  ASSERT_TRUE(second.WaitFor(20000, code)) << "the second start runs on";
  EXPECT_EQ(code, 2);
  const std::string pid = std::to_string(receptor.process().Pid());
  EXPECT_NE(second.Output().find("receptor: the common folder " + setup.common +
                                 " is in use by the service running" +
                                 (pidFileRemoved ? "" : " as process " + pid)),
            std::string::npos)
      << second.Output();
  // The running one makes its pid file again, for --stop and the workstation.
  EXPECT_TRUE(Eventually([&] { return ReadFile(pidFile) == pid + "\n"; }, 5000)) << ReadFile(pidFile);

  // The first one's transfer, its job rows and its log are as they were.
  const std::string answer = transfer.Finish();
  EXPECT_NE(answer.find("OK\r\nEOT\r\n"), std::string::npos) << answer;
  EXPECT_EQ(answer.find("FAIL"), std::string::npos) << answer;
  EXPECT_TRUE(fs::exists(setup.common + "BOLD_Designs/k.des"));
  EXPECT_EQ(jobStatus(), "Sending");
  const std::string log = setup.LogText();
  EXPECT_EQ(Occurrences(log, "Service started successfully."), 1u) << log;
  EXPECT_EQ(Occurrences(log, "Service stopped."), 0u) << log;
  EXPECT_TRUE(Echoes(setup));
  EXPECT_EQ(receptor.Stop(), 0);
}

INSTANTIATE_TEST_SUITE_P(StartFaults, ASecondStart, ::testing::Values(false, true), [](const auto &info) {
  return info.param ? "WhosePidFileWasRemoved" : "WithItsPidFile";
});

namespace {

struct Refusal {
  const char *name;
  // Makes the setup one whose start is refused for its configuration.
  std::function<void(ServiceSetup &)> make;
};
void PrintTo(const Refusal &r, std::ostream *os) { *os << r.name; }

void ToolkitConfiguration(const ServiceSetup &setup, const std::string &text) {
  std::ofstream(setup.common + "Config/merge.ini", std::ios::trunc) << text;
}

const Refusal kRefusals[] = {
    {"EmptyToolkitConfiguration", [](ServiceSetup &s) { ToolkitConfiguration(s, ""); }},
    {"ToolkitConfigurationAFolder",
     [](ServiceSetup &s) {
       fs::remove(s.common + "Config/merge.ini");
       fs::create_directories(s.common + "Config/merge.ini");
     }},
    {"GarbageToolkitConfiguration",
     [](ServiceSetup &s) { ToolkitConfiguration(s, "\x01\xfe\x7f garbage\n"); }},
    {"NoNetworkSection",
     [](ServiceSetup &s) {
       ToolkitConfiguration(s, "[Storage_SCP_Service_List]\nServices = STANDARD_MR\n");
     }},
    {"AnUnknownService",
     [](ServiceSetup &s) {
       ToolkitConfiguration(s, "[Network]\nListenPort = " + std::to_string(s.dicomPort) +
                                   "\n[Storage_SCP_Service_List]\nServices = STANDARD_MRR\n");
     }},
    {"TheCommandPortTaken", nullptr},
    {"ACommandPortThatIsNoneAndAnEmptyToolkitConfiguration",
     [](ServiceSetup &s) {
       s.commandPort = 70000;
       s.Write();
       ToolkitConfiguration(s, "");
     }},
};

class ARefusedStart : public ::testing::TestWithParam<Refusal> {};

} // namespace

TEST_P(ARefusedStart, TouchesNoRowAndLogsOnlyItsReason) {
  ServiceSetup setup;
  // A running service's send and push: what a second start must leave.
  studydb_test::Rows(setup.database, R"(INSERT INTO "StudiesLog" ("LogStUID", "StuInsUID", "status", )"
                                     R"("start_datetime", "finish_datetime", "priority") )"
                                     R"(VALUES (1, '1.2.3', 'Sending', '2026.01.01 10:00:00', )"
                                     R"('2026.01.01 10:00:00', 1))");
  studydb_test::Rows(setup.database,
                     R"(INSERT INTO "SessionFile" ("SessionID", "Path") VALUES (1, 's.ses'))");
  studydb_test::Rows(setup.database, R"(INSERT INTO "SessionLog" ("LogSesUID", "SessionID", "status", )"
                                     R"("start_datetime", "finish_datetime", "priority") )"
                                     R"(VALUES (1, 1, 'Sending', '2026.01.01 10:00:00', )"
                                     R"('2026.01.01 10:00:00', 1))");
  std::unique_ptr<TakenPort> taken;
  if (GetParam().make) {
    GetParam().make(setup);
  } else {
    taken = std::make_unique<TakenPort>();
    setup.commandPort = taken->port;
    setup.Write();
  }
  Receptor receptor(setup, false);
  int code = -1;
  ASSERT_TRUE(receptor.process().WaitFor(20000, code));
  EXPECT_EQ(code, 2);
  const std::string output = receptor.process().Output();
  const std::string prefix = "receptor: ";
  const size_t at = output.find(prefix);
  ASSERT_NE(at, std::string::npos) << output;
  const std::string reason = output.substr(at + prefix.size(), output.find('\n', at) - at - prefix.size());
  const std::string log = setup.LogText();
  EXPECT_NE(log.find(reason), std::string::npos) << reason << "\n" << log;
  EXPECT_EQ(log.find("Service started successfully."), std::string::npos) << log;
  EXPECT_EQ(log.find("Service stopped."), std::string::npos) << log;
  // Nor what it would have taken instead of the settings it refused.
  EXPECT_EQ(log.find("cannot be used: it is no port"), std::string::npos) << log;
  EXPECT_EQ(Value(setup.database, R"(SELECT "status" FROM "StudiesLog")"), "Sending");
  EXPECT_EQ(Value(setup.database, R"(SELECT "status" FROM "SessionLog")"), "Sending");
}

INSTANTIATE_TEST_SUITE_P(StartFaults, ARefusedStart, ::testing::ValuesIn(kRefusals),
                         [](const auto &info) { return std::string(info.param.name); });

namespace {

constexpr int kDefaultCommandPort = 65431;

// The default command port for the test's time: starts that fall back to it
// run one at a time, also across test programs; a port some other program
// holds skips the test.
class DefaultCommandPort {
public:
  DefaultCommandPort()
      : fd(::open("/tmp/velm-receptor-default-command-port.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666)) {
    if (fd >= 0)
      ::flock(fd, LOCK_EX);
    free = Eventually([] { return !Listens(kDefaultCommandPort); }, 10000);
  }
  ~DefaultCommandPort() {
    if (fd >= 0)
      ::close(fd);
  }
  DefaultCommandPort(const DefaultCommandPort &) = delete;
  DefaultCommandPort &operator=(const DefaultCommandPort &) = delete;
  bool free = false;

private:
  int fd = -1;
};

bool Pings(int port) { return Exchange(port, "PING\r\nEOT\r\n") == "OK\r\nEOT\r\n"; }

// The title a start takes where the file gives none it can use.
std::string DefaultTitle() {
  char host[256] = {0};
  ::gethostname(host, sizeof host - 1);
  std::string name = host;
  name = name.substr(0, name.find('.')).substr(0, 15);
  for (char &c : name)
    c = char(std::toupper(static_cast<unsigned char>(c)));
  return ("VX_" + name).substr(0, 16);
}

} // namespace

TEST(StartFaults, ACommandPortThatIsNoPortAtAStartServesTheDefaultOneWithALine) {
  const DefaultCommandPort lock;
  if (!lock.free)
    GTEST_SKIP() << "another program holds port " << kDefaultCommandPort;
  for (const int typo : {0, 70000, 654310, -1}) {
    SCOPED_TRACE(typo);
    ServiceSetup setup;
    setup.commandPort = typo;
    setup.Write();
    Receptor receptor(setup);
    const std::string line = "The command port " + std::to_string(typo) +
                             " cannot be used: it is no port from 1 to 65535; commands are taken on port " +
                             std::to_string(kDefaultCommandPort) + ".";
    EXPECT_TRUE(setup.WaitForLog(line)) << setup.LogText();
    EXPECT_TRUE(Pings(kDefaultCommandPort)) << setup.LogText();
    EXPECT_EQ(
        Occurrences(ReadFile(setup.common + "Config/Receptor.ini"), "quillPort=" + std::to_string(typo)), 1u);
    EXPECT_EQ(receptor.Stop(), 0) << receptor.process().Output();
  }
}

TEST(StartFaults, ARetryTimerThatIsNoneAtAStartIsNamedAndTheDefaultTaken) {
  ServiceSetup setup;
  const std::string file = setup.common + "Config/Receptor.ini";
  std::string text = ReadFile(file);
  text.replace(text.find("RetryTimer=30\n"), 14, "RetryTimer=2147483647\n");
  WriteFile(file, text);
  Receptor receptor(setup);
  EXPECT_TRUE(setup.WaitForLog("The RetryTimer 2147483647 cannot be used: it is no number of seconds up to "
                               "86400; it stays 300 s."))
      << setup.LogText();
  EXPECT_TRUE(Pings(setup.commandPort));
  EXPECT_EQ(StoreThreeImages(setup, 1), 3);
  EXPECT_EQ(receptor.Stop(), 0);
}

TEST(StartFaults, AListenPortThatIsNoPortAtAStartIsServedWithinSecondsOfTheMendedFile) {
  ServiceSetup setup;
  const std::string file = setup.common + "Config/merge.ini";
  const std::string good = ReadFile(file);
  const std::string port = std::to_string(setup.dicomPort);
  WriteFile(file, good.substr(0, good.find(port)) + "abc" + good.substr(good.find(port) + port.size()));
  Receptor receptor(setup, false);
  ASSERT_TRUE(setup.WaitForLog("The DICOM port abc cannot be used: ")) << setup.LogText();
  EXPECT_FALSE(Echoes(setup));
  // Mended, and no RESET.
  WriteFile(setup.common + "merge.ini.mended", good);
  fs::rename(setup.common + "merge.ini.mended", file);
  const auto mended = steady_clock::now();
  ASSERT_TRUE(Eventually([&] { return Echoes(setup); }, 8000)) << setup.LogText();
  std::cout << "served " << duration_cast<milliseconds>(steady_clock::now() - mended).count()
            << " ms after the file was mended\n";
  EXPECT_TRUE(setup.WaitForLog("Images are taken on port " + port + "."));
  EXPECT_EQ(StoreThreeImages(setup, 1), 3);
  EXPECT_EQ(receptor.Stop(), 0);
}

namespace {

struct UncallableTitle {
  const char *name, *title;
  // As the log writes it, and why it is refused.
  const char *logged, *reason;
};
void PrintTo(const UncallableTitle &t, std::ostream *os) { *os << t.name; }

const char *const kControl = "it holds a control character";
const char *const kNoLetter = "it holds characters other than ASCII letters, digits and punctuation";
const UncallableTitle kUncallableTitles[] = {
    {"ATab", "AB\tCD", "AB\\x09CD", kControl},
    {"ACarriageReturn", "AB\rCD", "AB\\x0DCD", kControl},
    {"ANoBreakSpace",
     "AB\xC2\xA0"
     "CD",
     "AB\\u00A0CD", kNoLetter},
    {"AZeroWidthSpace",
     "AB\xE2\x80\x8B"
     "CD",
     "AB\\u200BCD", kNoLetter},
    {"Umlauts", "\xC3\x84\xC3\x84\xC3\x84", "\\u00C4\\u00C4\\u00C4", kNoLetter},
    // Seventeen bytes, which the toolkit would not register either.
    {"SixteenLettersOfSeventeenBytes", "R\xC3\x96NTGEN_STATION1", "R\\u00D6NTGEN_STATION1", kNoLetter},
    {"BytesThatAreNoUtf8",
     "AB\xFF\xFE"
     "CD",
     "AB\\xFF\\xFECD", "it holds bytes that are no UTF-8"},
};

class AnUncallableTitleAtAStart : public ::testing::TestWithParam<UncallableTitle> {};

} // namespace

// The toolkit would register each, but no scanner can call it.
TEST_P(AnUncallableTitleAtAStart, IsRefusedForTheDefaultOne) {
  const UncallableTitle &row = GetParam();
  ServiceSetup setup;
  setup.aeTitle = row.title;
  setup.Write();
  ServiceSetup served = setup;
  served.aeTitle = DefaultTitle();
  Receptor receptor(served);
  EXPECT_TRUE(setup.WaitForLog("The AE title \"" + std::string(row.logged) + "\" cannot be used: " +
                               row.reason + "; images are taken under " + served.aeTitle + "."))
      << setup.LogText();
  EXPECT_FALSE(Echoes(setup));
  EXPECT_EQ(StoreThreeImages(served, 1), 3);
  // The file keeps what was written until it is mended.
  EXPECT_NE(ReadFile(setup.common + "Config/Receptor.ini").find("AETitle=" + std::string(row.title) + "\n"),
            std::string::npos);
  EXPECT_EQ(receptor.Stop(), 0);
}

INSTANTIATE_TEST_SUITE_P(StartFaults, AnUncallableTitleAtAStart, ::testing::ValuesIn(kUncallableTitles),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(StartFaults, ASettingsFileWithoutItsSectionAtAStartCostsALine) {
  const DefaultCommandPort lock;
  if (!lock.free)
    GTEST_SKIP() << "another program holds port " << kDefaultCommandPort;
  std::string noise;
  for (unsigned i = 0, x = 11; i < 4096; ++i, x = x * 1103515245u + 12345u)
    noise += char((x >> 16) & 0xFF);
  for (const bool folder : {false, true}) {
    SCOPED_TRACE(folder ? "a folder" : "random bytes");
    ServiceSetup setup;
    const std::string file = setup.common + "Config/Receptor.ini";
    fs::remove(file);
    if (folder)
      fs::create_directory(file);
    else
      WriteFile(file, noise);
    ServiceSetup served = setup;
    served.aeTitle = DefaultTitle();
    served.commandPort = kDefaultCommandPort;
    // At the default log level the start itself is not logged.
    Receptor receptor(served, false);
    EXPECT_TRUE(setup.WaitForLog("The settings file " + file +
                                     " has no [ReceptorSettings] section: the defaults are taken (AE title " +
                                     served.aeTitle + ", command port " +
                                     std::to_string(kDefaultCommandPort) + ").",
                                 20000))
        << setup.LogText() << receptor.process().Output();
    EXPECT_TRUE(Eventually([&] { return Echoes(served); }, 20000));
    EXPECT_TRUE(Pings(kDefaultCommandPort));
    EXPECT_EQ(receptor.Stop(), 0) << receptor.process().Output();
  }
}
