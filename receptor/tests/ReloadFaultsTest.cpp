// The receiving service as a process reloaded onto settings it cannot take
// as they stand (an AE title the toolkit will not register, a DICOM port
// another program holds), across a change of its DICOM port, and stopped
// with a reset waiting: a mistake in the settings is refused with a clear
// line in the log, never by ending reception.
#include "receptor/tests/ServiceTestSupport.h"

#include "studydb/tests/StudyDbTestEnv.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <netinet/in.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace receptor_test;
using namespace std::chrono;
using studydb_test::Value;
namespace fs = std::filesystem;

namespace {

// Three images of a series of their own stored under the setup's title; the
// number answered with success.
int StoreThree(const ServiceSetup &setup, int series, std::string *output = nullptr) {
  ImageSpec spec;
  spec.seriesNumber = series;
  spec.seriesUID = ImageSpec{}.seriesUID + "." + std::to_string(series);
  const auto files = WriteSeries(setup.common + "in/" + std::to_string(series), 3, spec);
  std::string out;
  StoreSCU(setup, files, &out, "SCANNER", true, {"-ta", "10"});
  if (output)
    *output = out;
  return int(Occurrences(out, "Received Store Response (Success)"));
}

std::string SettingsFileText(const ServiceSetup &setup) {
  return ReadFile(setup.common + "Config/Receptor.ini");
}

struct Reload {
  const char *name;
  std::vector<std::string> commands;
};
void PrintTo(const Reload &r, std::ostream *os) { *os << r.name; }
const Reload kReloads[] = {{"Reset", {"RESET"}}, {"StopThenContinue", {"STOP", "CONTINUE"}}};

void Send(const ServiceSetup &setup, const Reload &reload) {
  for (const std::string &command : reload.commands)
    ASSERT_EQ(Exchange(setup.commandPort, command + "\r\nEOT\r\n"), "OK\r\nEOT\r\n") << command;
}

struct Title {
  const char *name, *title;
  // The toolkit registers it: a title that works keeps working.
  bool taken;
};
void PrintTo(const Title &t, std::ostream *os) { *os << t.name; }
const Title kTitles[] = {
    {"SixteenLettersOfSeventeenBytes", "R\xC3\x96NTGEN_STATION1", false},
    {"EightUmlauts", "\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84", true},
    {"OnlyCharactersThatAreStripped", "....", false},
    {"SeventeenLetters", "ABCDEFGHIJKLMNOPQ", false},
};

class ReloadOntoATitle : public ::testing::TestWithParam<std::tuple<Title, Reload>> {};

} // namespace

TEST_P(ReloadOntoATitle, KeepsTheServiceServingUnderATitleItCanRegister) {
  const auto &[title, reload] = GetParam();
  ServiceSetup setup;
  Receptor receptor(setup);
  ServiceSetup named = setup;
  named.aeTitle = title.title;
  Stage(setup, named);
  Send(setup, reload);
  const std::string line = std::string("The AE title \"") + title.title + "\" cannot be used: ";
  if (title.taken) {
    // Served under the new title as soon as the reload is over.
    ASSERT_TRUE(Eventually([&] { return Echoes(named); }, 15000)) << setup.LogText();
    EXPECT_EQ(StoreThree(named, 1), 3);
    EXPECT_FALSE(Echoes(setup));
    EXPECT_EQ(setup.LogText().find(line), std::string::npos);
    // And at the next start.
    EXPECT_EQ(receptor.Stop(), 0);
    Receptor again(setup, false);
    ASSERT_TRUE(Eventually([&] { return Echoes(named); }, 20000)) << again.process().Output();
    EXPECT_EQ(again.Stop(), 0) << again.process().Output();
    return;
  }
  ASSERT_TRUE(setup.WaitForLog(line)) << setup.LogText();
  EXPECT_TRUE(setup.WaitForLog("; images are still taken under " + setup.aeTitle + "."));
  // Under the title it has: a scanner's images are stored.
  std::string output;
  EXPECT_EQ(StoreThree(setup, 1, &output), 3) << output << setup.LogText();
  EXPECT_EQ(Value(setup.database, R"(SELECT COUNT(*) FROM "InstanceTable")"), "3");
  EXPECT_FALSE(Echoes(named));
  // The file keeps what was written, and each reload that meets it says so.
  EXPECT_NE(SettingsFileText(setup).find(std::string("AETitle=") + title.title), std::string::npos)
      << SettingsFileText(setup);
  Send(setup, reload);
  EXPECT_TRUE(Eventually([&] { return Occurrences(setup.LogText(), line) == 2; })) << setup.LogText();
  EXPECT_TRUE(Eventually([&] { return Echoes(setup); }, 15000));
  EXPECT_NE(SettingsFileText(setup).find(std::string("AETitle=") + title.title), std::string::npos);
  EXPECT_EQ(receptor.Stop(), 0) << receptor.process().Output();
}

INSTANTIATE_TEST_SUITE_P(ReloadFaults, ReloadOntoATitle,
                         ::testing::Combine(::testing::ValuesIn(kTitles), ::testing::ValuesIn(kReloads)),
                         [](const auto &info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  std::get<1>(info.param).name;
                         });

TEST(ReloadFaults, AStartUnderATitleTheToolkitRefusesEndsWithExitTwo) {
  ServiceSetup setup;
  setup.aeTitle = "R\xC3\x96NTGEN_STATION1";
  setup.Write();
  Receptor receptor(setup, false);
  int code = -1;
  EXPECT_TRUE(receptor.process().WaitFor(20000, code));
  EXPECT_EQ(code, 2);
  EXPECT_NE(receptor.process().Output().find("Invalid application entity title"), std::string::npos)
      << receptor.process().Output();
}

namespace {

// Whether a connection to the port is refused at once.
bool RefusedAtConnect(int port) {
  const auto start = steady_clock::now();
  const int s = ConnectTo(port);
  if (s >= 0)
    ::close(s);
  return s < 0 && steady_clock::now() - start < seconds(1);
}

} // namespace

TEST(ReloadFaults, ANewDicomPortIsServedAndTheOldOneRefusesAtOnce) {
  for (const Reload &reload : kReloads) {
    SCOPED_TRACE(reload.name);
    ServiceSetup setup;
    Receptor receptor(setup);
    const int a = setup.dicomPort;
    ServiceSetup moved = setup;
    moved.dicomPort = FreePort();
    Stage(setup, moved, true);
    Send(setup, reload);
    ASSERT_TRUE(Eventually([&] { return Echoes(moved); }, 15000)) << setup.LogText();
    // A scanner still set to the old port is refused at connect, not left
    // waiting for its own time-out.
    EXPECT_TRUE(RefusedAtConnect(a));
    EXPECT_EQ(StoreThree(moved, 1), 3);

    // And back again.
    Stage(setup, setup, true);
    Send(setup, reload);
    ASSERT_TRUE(Eventually([&] { return Echoes(setup); }, 15000)) << setup.LogText();
    EXPECT_TRUE(RefusedAtConnect(moved.dicomPort));
    EXPECT_EQ(StoreThree(setup, 2), 3);
    EXPECT_EQ(setup.LogText().find("cannot be used"), std::string::npos) << setup.LogText();
    EXPECT_EQ(receptor.Stop(), 0);
  }
}

TEST(ReloadFaults, ADicomPortThatCannotBeBoundLeavesTheOldOneServing) {
  ServiceSetup setup;
  Receptor receptor(setup);
  const TakenPort taken;
  ServiceSetup moved = setup;
  moved.dicomPort = taken.port;
  Stage(setup, moved, true);
  Send(setup, kReloads[0]);
  EXPECT_TRUE(setup.WaitForLog("The DICOM port " + std::to_string(taken.port) + " cannot be used: "))
      << setup.LogText();
  EXPECT_TRUE(setup.WaitForLog("; images are still taken on port " + std::to_string(setup.dicomPort) + "."));
  EXPECT_TRUE(Eventually([&] { return Echoes(setup); }, 15000));
  EXPECT_EQ(StoreThree(setup, 1), 3);
  EXPECT_EQ(receptor.Stop(), 0);
}

namespace {

// Seconds of processor time the process has used so far.
double CpuSeconds(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(f)), {});
  // The fields after the command's closing parenthesis; utime and stime are
  // the 12th and 13th of them.
  std::istringstream rest(text.substr(text.rfind(')') + 2));
  std::string field;
  long ticks = 0;
  for (int i = 1; i <= 13 && rest >> field; ++i)
    if (i >= 12)
      ticks += std::stol(field);
  return double(ticks) / double(::sysconf(_SC_CLK_TCK));
}

double CpuOver(pid_t pid, seconds span) {
  const double before = CpuSeconds(pid);
  std::this_thread::sleep_for(span);
  return CpuSeconds(pid) - before;
}

} // namespace

TEST(ReloadFaults, AStoppedServiceWithAResetWaitingIdlesAndResetsAtContinue) {
  ServiceSetup setup;
  Receptor receptor(setup);
  const pid_t pid = receptor.process().Pid();
  const double idle = CpuOver(pid, seconds(3));
  Send(setup, Reload{"", {"STOP", "RESET"}});
  // The reset waits for CONTINUE: the settings named meanwhile are not read.
  ServiceSetup named = setup;
  named.store = setup.common + "named";
  Stage(setup, named);
  const double stopped = CpuOver(pid, seconds(3));
  std::cout << "processor time over 3 s: " << idle << " s idle, " << stopped
            << " s stopped with a reset waiting\n";
  EXPECT_LT(stopped, 0.3) << "a tenth of a core at most";
  EXPECT_LT(stopped, idle + 0.15);
  EXPECT_FALSE(fs::exists(named.store));
  // Commands are still served meanwhile.
  EXPECT_EQ(Exchange(setup.commandPort, "PING\r\nEOT\r\n"), "OK\r\nEOT\r\n");
  Send(setup, Reload{"", {"CONTINUE"}});
  EXPECT_TRUE(Eventually([&] { return fs::is_directory(named.store); }, 10000)) << "CONTINUE did the reset";
  EXPECT_TRUE(Eventually([&] { return Echoes(setup); }, 15000));
  EXPECT_EQ(receptor.Stop(), 0);
}
