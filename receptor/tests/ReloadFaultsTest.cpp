// The receiving service as a process reloaded onto settings it cannot take
// as they stand (an AE title the toolkit will not register or a blank one, a
// DICOM port another program holds, a toolkit configuration that is gone,
// empty or a folder), across a change of its DICOM port (also while an
// association runs), started while another program holds its DICOM port,
// forwarding across reloads, and stopped with a reset waiting: a mistake in
// the settings is refused with a clear line in the log, never by ending
// reception, and a fault that clears leaves the service serving by itself.
#include "receptor/tests/Scratch.h"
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
  // The title as the log and the file give it, trimmed (title when null).
  const char *shown = nullptr;
  std::string Shown() const { return shown ? shown : title; }
  // The title as the log gives it, where it differs from Shown().
  const char *logged = nullptr;
  std::string Logged() const { return logged ? logged : Shown(); }
};
void PrintTo(const Title &t, std::ostream *os) { *os << t.name; }
const Title kTitles[] = {
    {"LettersDigitsAndPunctuation", "NEW_TITLE-2", true},
    // The log writes every character beyond ASCII out, so that one that
    // shows as nothing (or as a space) reads as what it is.
    {"SixteenLettersOfSeventeenBytes", "R\xC3\x96NTGEN_STATION1", false, nullptr, "R\\u00D6NTGEN_STATION1"},
    // The toolkit would register these, but no scanner can call them (and
    // the settings page refuses them).
    {"EightUmlauts", "\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84", false, nullptr,
     "\\u00C4\\u00C4\\u00C4\\u00C4\\u00C4\\u00C4\\u00C4\\u00C4"},
    {"ANoBreakSpaceInside",
     "AB\xC2\xA0"
     "CD",
     false, nullptr, "AB\\u00A0CD"},
    {"AZeroWidthSpaceInside",
     "AB\xE2\x80\x8B"
     "CD",
     false, nullptr, "AB\\u200BCD"},
    // The file keeps them as they were written.
    {"BytesThatAreNoUtf8",
     "AB\xFF\xFE"
     "CD",
     false, nullptr, "AB\\xFF\\xFECD"},
    {"ACarriageReturnInside", "AB\rCD", false, nullptr, "AB\\x0DCD"},
    {"OnlyCharactersThatAreStripped", "....", false},
    {"SeventeenLetters", "ABCDEFGHIJKLMNOPQ", false},
    // Blank: the default title would be taken, which no scanner calls.
    {"Spaces", "    ", false, ""},
    {"Tabs", "\t\t", false, ""},
    {"Empty", "", false, ""},
    // The toolkit would register it, but no scanner can call it; the log
    // writes the character out.
    {"ATabInside", "AB\tCD", false, nullptr, "AB\\x09CD"},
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
  const std::string line = "The AE title \"" + title.Logged() + "\" cannot be used: ";
  const std::string moved = "The AE title is now " + title.Shown() + " (was " + setup.aeTitle + ")";
  if (title.taken) {
    // Served under the new title as soon as the reload is over, and the
    // log says that calls for the old one are refused.
    ASSERT_TRUE(Eventually([&] { return Echoes(named); }, 15000)) << setup.LogText();
    EXPECT_EQ(StoreThreeImages(named, 1), 3);
    EXPECT_FALSE(Echoes(setup));
    EXPECT_EQ(setup.LogText().find(line), std::string::npos);
    EXPECT_EQ(Occurrences(setup.LogText(), moved), 1u) << setup.LogText();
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
  EXPECT_EQ(StoreThreeImages(setup, 1, &output), 3) << output << setup.LogText();
  EXPECT_EQ(Value(setup.database, R"(SELECT COUNT(*) FROM "InstanceTable")"), "3");
  if (!title.Shown().empty()) {
    EXPECT_FALSE(Echoes(named));
  }
  EXPECT_EQ(setup.LogText().find("The AE title is now"), std::string::npos);
  // The file keeps what was written, and each reload that meets it says so.
  const std::string kept = "AETitle=" + title.Shown() + "\n";
  EXPECT_NE(SettingsFileText(setup).find(kept), std::string::npos) << SettingsFileText(setup);
  Send(setup, reload);
  EXPECT_TRUE(Eventually([&] { return Occurrences(setup.LogText(), line) == 2; })) << setup.LogText();
  EXPECT_TRUE(Eventually([&] { return Echoes(setup); }, 15000));
  EXPECT_NE(SettingsFileText(setup).find(kept), std::string::npos);
  EXPECT_EQ(receptor.Stop(), 0) << receptor.process().Output();
}

INSTANTIATE_TEST_SUITE_P(ReloadFaults, ReloadOntoATitle,
                         ::testing::Combine(::testing::ValuesIn(kTitles), ::testing::ValuesIn(kReloads)),
                         [](const auto &info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  std::get<1>(info.param).name;
                         });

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
    EXPECT_EQ(StoreThreeImages(moved, 1), 3);

    // And back again.
    Stage(setup, setup, true);
    Send(setup, reload);
    ASSERT_TRUE(Eventually([&] { return Echoes(setup); }, 15000)) << setup.LogText();
    EXPECT_TRUE(RefusedAtConnect(moved.dicomPort));
    EXPECT_EQ(StoreThreeImages(setup, 2), 3);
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
  EXPECT_EQ(StoreThreeImages(setup, 1), 3);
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

namespace {

enum class Configuration { MovedAway, Empty, AFolder };

struct ToolkitFault {
  const char *name;
  Configuration what;
  // Why the log says the file cannot be used.
  const char *why;
  // The settings page saves a new, good title meanwhile.
  bool newTitle;
};
void PrintTo(const ToolkitFault &f, std::ostream *os) { *os << f.name; }
const ToolkitFault kToolkitFaults[] = {
    {"MovedAway", Configuration::MovedAway, "it cannot be read (No such file or directory)", false},
    {"Empty", Configuration::Empty, "it has no [Network] section", false},
    {"AFolder", Configuration::AFolder, "it is not a file", false},
    {"MovedAwayWithANewTitle", Configuration::MovedAway, "it cannot be read (No such file or directory)",
     true},
};

class ReloadOntoAToolkitConfiguration : public ::testing::TestWithParam<std::tuple<ToolkitFault, Reload>> {};

} // namespace

TEST_P(ReloadOntoAToolkitConfiguration, KeepsTheOneInUseAndTakesTheFileOnceItIsBack) {
  const auto &[fault, reload] = GetParam();
  ServiceSetup setup;
  Receptor receptor(setup);
  const std::string file = setup.common + "Config/merge.ini", aside = setup.common + "merge.ini.aside";
  fs::rename(file, aside);
  if (fault.what == Configuration::Empty)
    std::ofstream{file};
  if (fault.what == Configuration::AFolder)
    fs::create_directory(file);
  ServiceSetup served = setup;
  if (fault.newTitle) {
    served.aeTitle = "VELM_NEWTITLE";
    Stage(setup, served);
  }
  Send(setup, reload);
  const std::string line = "The DICOM toolkit configuration " + file + " cannot be used: " + fault.why +
                           "; images are still taken on port " + std::to_string(setup.dicomPort) +
                           " as configured before.";
  ASSERT_TRUE(setup.WaitForLog(line)) << setup.LogText();
  // Served throughout, under the new title where one was saved.
  std::string output;
  EXPECT_EQ(StoreThreeImages(served, 1, &output), 3) << output << setup.LogText();
  if (fault.newTitle) {
    EXPECT_FALSE(Echoes(setup));
  }
  // Each reload that meets it says so.
  Send(setup, reload);
  EXPECT_TRUE(Eventually([&] { return Occurrences(setup.LogText(), line) == 2; })) << setup.LogText();
  EXPECT_EQ(StoreThreeImages(served, 2), 3);
  // The file back: stored at once, with no reload, and the next reload takes it.
  fs::remove(file);
  fs::rename(aside, file);
  EXPECT_EQ(StoreThreeImages(served, 3), 3);
  Send(setup, reload);
  EXPECT_TRUE(Eventually([&] { return Echoes(served); }, 15000));
  EXPECT_EQ(StoreThreeImages(served, 4), 3);
  EXPECT_EQ(Occurrences(setup.LogText(), line), 2u);
  EXPECT_EQ(Value(setup.database, R"(SELECT COUNT(*) FROM "InstanceTable")"), "12");
  EXPECT_EQ(receptor.Stop(), 0) << receptor.process().Output();
}

INSTANTIATE_TEST_SUITE_P(ReloadFaults, ReloadOntoAToolkitConfiguration,
                         ::testing::Combine(::testing::ValuesIn(kToolkitFaults),
                                            ::testing::ValuesIn(kReloads)),
                         [](const auto &info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  std::get<1>(info.param).name;
                         });

TEST(ReloadFaults, ANewDicomPortIsServedWhileAnAssociationRunsOnTheOldOne) {
  ServiceSetup setup;
  Receptor receptor(setup);
  ServiceSetup moved = setup;
  moved.dicomPort = FreePort();
  Stage(setup, moved, true);
  {
    HeldAssociation held(setup);
    ASSERT_TRUE(held.ok);
    Send(setup, kReloads[0]);
    // Taken at the reload: no second reload, no wait for the association.
    EXPECT_TRUE(Eventually([&] { return Echoes(moved); }, 15000)) << setup.LogText();
    EXPECT_TRUE(RefusedAtConnect(setup.dicomPort));
    // The association goes on where it was made.
    EXPECT_TRUE(held.Echo());
    EXPECT_EQ(StoreThreeImages(moved, 1), 3);
  }
  EXPECT_EQ(StoreThreeImages(moved, 2), 3);
  EXPECT_EQ(receptor.Stop(), 0);
}

TEST(ReloadFaults, ADicomPortTakenAtAStartIsNamedOnceAndServedOnceFreed) {
  ServiceSetup setup;
  auto taken = std::make_unique<TakenPort>();
  setup.dicomPort = taken->port;
  setup.Write();
  Receptor receptor(setup, false);
  ASSERT_TRUE(setup.WaitForLog("Service started successfully.")) << receptor.process().Output();
  const std::string line =
      "The DICOM port " + std::to_string(setup.dicomPort) +
      " cannot be used: TCP Initialization Error: Address already in use; tried again every 2 s.";
  ASSERT_TRUE(setup.WaitForLog(line)) << setup.LogText();
  // Tried again three times or so meanwhile, said once; nothing else of
  // the service is restarted for it.
  std::this_thread::sleep_for(seconds(7));
  const std::string log = setup.LogText();
  EXPECT_EQ(Occurrences(log, line), 1u) << log;
  EXPECT_EQ(Occurrences(log, "MC_Wait_For_Association"), 0u) << log;
  EXPECT_LT(Occurrences(log, "\n"), 12u) << log;
  EXPECT_EQ(Exchange(setup.commandPort, "PING\r\nEOT\r\n"), "OK\r\nEOT\r\n");
  taken.reset();
  EXPECT_TRUE(Eventually([&] { return Echoes(setup); }, 10000)) << setup.LogText();
  EXPECT_TRUE(setup.WaitForLog("Images are taken on port " + std::to_string(setup.dicomPort) + "."));
  EXPECT_EQ(StoreThreeImages(setup, 1), 3);
  EXPECT_EQ(receptor.Stop(), 0);
}

namespace {

// Stores n images of a series of their own and registers them as one job to
// the peer; their instance UIDs.
std::vector<std::string> StoreAndForward(const ServiceSetup &setup, const ForwardingPeer &peer, int series,
                                         int n) {
  ImageSpec spec;
  spec.seriesNumber = series;
  spec.seriesUID = ImageSpec{}.seriesUID + "." + std::to_string(series);
  const auto files = WriteSeries(setup.common + "in/" + std::to_string(series), n, spec);
  EXPECT_EQ(StoreSCU(setup, files, nullptr, "SCANNER", false), 0);
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> uids;
  for (int i = 1; i <= n; ++i) {
    uids.push_back(spec.seriesUID + "." + std::to_string(i));
    rows.push_back({uids.back()});
  }
  peer.SendJob(rows);
  return uids;
}

} // namespace

TEST(ReloadFaults, AForwardMetByReloadsGoesOnAtOnceAndTheJobBehindItWaitsNoTwoMinutes) {
  ServiceSetup setup;
  Receptor receptor(setup);
  // A destination that takes two seconds over each image: the reloads meet
  // the send with a request out.
  ForwardingPeer peer(setup, {"--sleep-during", "1"});
  const int ahead = 6, behind = 2;
  StoreAndForward(setup, peer, 1, ahead);
  ASSERT_TRUE(Eventually([&] { return peer.Arrived().size() >= 1; }, 30000)) << setup.LogText();
  StoreAndForward(setup, peer, 2, behind);
  for (int i = 0; i < 4; ++i) {
    std::this_thread::sleep_for(milliseconds(2500));
    Send(setup, kReloads[i % 2]);
  }
  // Sent on within seconds of each, at the destination's pace, with no
  // two minutes' wait for the job or for the one behind it.
  const auto last = steady_clock::now();
  EXPECT_TRUE(Eventually([&] { return peer.Sent() == ahead + behind; }, 60000)) << peer.Sent() << " sent\n"
                                                                                << setup.LogText();
  std::cout << "all sent " << duration_cast<milliseconds>(steady_clock::now() - last).count()
            << " ms after the last reload\n";
  EXPECT_EQ(peer.Arrived().size(), size_t(ahead + behind));
  // No reload was booked as an attempt that failed.
  EXPECT_EQ(Value(setup.database, R"(SELECT COUNT(*) FROM "StudiesLog" WHERE "info" LIKE '%terminated%')"),
            "0");
  EXPECT_EQ(receptor.Stop(), 0);
}

namespace {

// Puts a settings file in place of the setup's at once, in which `key` has
// `value` (the rest as the setup writes it).
void StageSetting(const ServiceSetup &setup, const std::string &key, const std::string &value) {
  std::string text = SettingsFileText(setup);
  const size_t at = text.find("\n" + key + "=");
  if (at == std::string::npos)
    text += key + "=" + value + "\n";
  else
    text.replace(at + 1, text.find('\n', at + 1) - at - 1, key + "=" + value);
  const std::string staged = setup.common + "staged.ini";
  WriteFile(staged, text);
  fs::rename(staged, setup.common + "Config/Receptor.ini");
}

// Puts a toolkit configuration of that text in place of the setup's at once.
void StageToolkitConfiguration(const ServiceSetup &setup, const std::string &text) {
  const std::string staged = setup.common + "staged-merge.ini";
  WriteFile(staged, text);
  fs::rename(staged, setup.common + "Config/merge.ini");
}

bool Pings(int port) { return Exchange(port, "PING\r\nEOT\r\n") == "OK\r\nEOT\r\n"; }

struct Typo {
  const char *key, *value;
  // The line's text after "The <what> <value> cannot be used: ".
  const char *what, *why;
};

} // namespace

TEST(ReloadFaults, ACommandPortOrRetryTimerThatIsNoneIsRefusedAndTheOneInUseKept) {
  ServiceSetup setup;
  Receptor receptor(setup);
  const std::string port = std::to_string(setup.commandPort);
  const std::string inUse = "; commands are still taken on port " + port + ".";
  const Typo typos[] = {
      {"quillPort", "0", "command port", "it is no port from 1 to 65535"},
      {"quillPort", "70000", "command port", "it is no port from 1 to 65535"},
      {"quillPort", "654310", "command port", "it is no port from 1 to 65535"},
      {"quillPort", "-1", "command port", "it is no port from 1 to 65535"},
      {"quillPort", "abc", "command port", "it is no port from 1 to 65535"},
      // Four times this many ticks of the idle wait would pass what an int holds.
      {"RetryTimer", "536870912", "RetryTimer", "it is no number of seconds up to 86400"},
      {"RetryTimer", "eleven", "RetryTimer", "it is no number of seconds up to 86400"},
  };
  for (const Typo &typo : typos) {
    SCOPED_TRACE(std::string(typo.key) + "=" + typo.value);
    setup.Write();
    StageSetting(setup, typo.key, typo.value);
    ASSERT_EQ(Exchange(setup.commandPort, "RESET\r\nEOT\r\n"), "OK\r\nEOT\r\n");
    const std::string line = "The " + std::string(typo.what) + " " + typo.value +
                             " cannot be used: " + typo.why +
                             (typo.key == std::string("quillPort") ? inUse : "; it stays 30 s.");
    EXPECT_TRUE(setup.WaitForLog(line)) << setup.LogText();
    // The workstation's commands still reach it, and scanners its images.
    EXPECT_TRUE(Pings(setup.commandPort));
    EXPECT_TRUE(Eventually([&] { return Echoes(setup); }, 15000));
    // The file keeps what was written until it is mended.
    EXPECT_NE(SettingsFileText(setup).find(std::string(typo.key) + "=" + typo.value + "\n"),
              std::string::npos)
        << SettingsFileText(setup);
  }
  // Mended: the next reload says nothing of it.
  setup.Write();
  const size_t lines = Occurrences(setup.LogText(), "cannot be used");
  ASSERT_EQ(Exchange(setup.commandPort, "RESET\r\nEOT\r\n"), "OK\r\nEOT\r\n");
  EXPECT_TRUE(Eventually([&] { return Echoes(setup); }, 15000));
  EXPECT_TRUE(Pings(setup.commandPort));
  EXPECT_EQ(Occurrences(setup.LogText(), "cannot be used"), lines) << setup.LogText();
  EXPECT_EQ(StoreThreeImages(setup, 1), 3);
  EXPECT_EQ(receptor.Stop(), 0);
}

namespace {

std::string ToolkitConfigurationText(const ServiceSetup &setup, const std::string &services) {
  return "[Network]\nListenPort = " + std::to_string(setup.dicomPort) +
         "\n[Storage_SCP_Service_List]\nServices = " + services;
}

} // namespace

TEST(ReloadFaults, AServiceListCutOrMistypedIsTakenAndItsUnknownNamesAreNamed) {
  ServiceSetup setup;
  Receptor receptor(setup);
  const std::string file = setup.common + "Config/merge.ini";
  const std::string named = "The DICOM toolkit configuration " + file +
                            " is taken, but its [Storage_SCP_Service_List] names services the toolkit does "
                            "not know: ";
  const struct {
    const char *name, *services, *unknown;
  } rows[] = {
      // Cut at half, in the middle of a name.
      {"Cut", "STANDARD_MR, STANDARD_", "STANDARD_"},
      {"Mistyped",
       "STANDARD_CTT, STANDARD_MR, STANDARD_PETT\n[Storage_SCU_Service_List]\nServices = "
       "STANDARD_MR\n",
       "STANDARD_CTT, STANDARD_PETT"},
  };
  int series = 0;
  for (const auto &row : rows) {
    SCOPED_TRACE(row.name);
    StageToolkitConfiguration(setup, ToolkitConfigurationText(setup, row.services));
    Send(setup, kReloads[0]);
    const std::string line = named + row.unknown + "; they are left out.";
    EXPECT_TRUE(setup.WaitForLog(line)) << setup.LogText();
    EXPECT_TRUE(Eventually([&] { return Echoes(setup); }, 15000));
    EXPECT_EQ(StoreThreeImages(setup, ++series), 3);
  }
  // The good file: no such line.
  const size_t lines = Occurrences(setup.LogText(), named);
  Stage(setup, setup, true);
  Send(setup, kReloads[0]);
  EXPECT_TRUE(Eventually([&] { return Echoes(setup); }, 15000));
  EXPECT_EQ(StoreThreeImages(setup, ++series), 3);
  EXPECT_EQ(Occurrences(setup.LogText(), named), lines) << setup.LogText();
  EXPECT_EQ(receptor.Stop(), 0);
  // A start on the cut file says it too.
  StageToolkitConfiguration(setup, ToolkitConfigurationText(setup, rows[0].services));
  Receptor again(setup);
  EXPECT_TRUE(setup.WaitForLog(named + "STANDARD_; they are left out.")) << setup.LogText();
  EXPECT_EQ(Occurrences(setup.LogText(), named), lines + 1) << setup.LogText();
  EXPECT_EQ(again.Stop(), 0);
}

TEST(ReloadFaults, ASettingsFileWithoutItsSectionKeepsTheValuesInUse) {
  ServiceSetup setup;
  Receptor receptor(setup);
  const std::string file = setup.common + "Config/Receptor.ini";
  const std::string line =
      "The settings file " + file + " has no [ReceptorSettings] section: the values in use are kept.";
  std::string noise;
  for (unsigned i = 0, x = 7; i < 4096; ++i, x = x * 1103515245u + 12345u)
    noise += char((x >> 16) & 0xFF);
  const struct {
    const char *name;
    std::function<void()> make;
  } rows[] = {
      {"RandomBytes",
       [&] {
         WriteFile(setup.common + "noise.ini", noise);
         fs::rename(setup.common + "noise.ini", file);
       }},
      {"AFolder",
       [&] {
         fs::remove(file);
         fs::create_directory(file);
       }},
  };
  size_t said = 0;
  for (const auto &row : rows) {
    SCOPED_TRACE(row.name);
    row.make();
    Send(setup, kReloads[0]);
    EXPECT_TRUE(Eventually([&] { return Occurrences(setup.LogText(), line) == said + 1; }, 10000))
        << setup.LogText();
    ++said;
    // Under the title and on the command port in use.
    EXPECT_TRUE(Eventually([&] { return Echoes(setup); }, 15000));
    EXPECT_TRUE(Pings(setup.commandPort));
    std::error_code ec;
    fs::remove_all(file, ec);
  }
  // The good file: no such line.
  setup.Write();
  Send(setup, kReloads[0]);
  EXPECT_TRUE(Eventually([&] { return Echoes(setup); }, 15000));
  EXPECT_EQ(StoreThreeImages(setup, 1), 3);
  EXPECT_EQ(Occurrences(setup.LogText(), line), said) << setup.LogText();
  EXPECT_EQ(receptor.Stop(), 0);
}
