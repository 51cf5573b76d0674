/*
 * Checks LogUnit by the exact bytes it leaves in a scratch folder and by the entries it hands to a
 * captured event sink. The fixture sets LogUnit's static folder, level, clock and sink before each
 * of its tests and takes clock and sink back afterwards, so one test's hooks don't reach the next.
 * A logged line goes to the day's file; a reported event goes to the sink as well, and a failed
 * file write is seen as a further sink entry. The tests cover level filtering, event texts,
 * archiving at midnight, cutting by size, write failures and threads. The event source test stands
 * apart, without the fixture.
 */
#include "receptor/log/LogUnit.h"
#include "receptor/tests/Scratch.h"

#include "platform/registry/Registry.h"
#include "tagkit/ReceptorAttrib.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/time.h>
#include <thread>
#include <vector>

using namespace std::chrono;
namespace fs = std::filesystem;

namespace {

// One call of the event sink as a test sees it; the sink's 16-bit argument is not kept.
struct Entry {
  int level;
  uint32_t id;
  std::string message;
};

// A local time, as the expected stamps are. March 2026 goes in as tm_year 126 and tm_mon 2;
// tm_isdst -1 leaves it to mktime whether summer time applies.
system_clock::time_point At(int year, int month, int day, int hour, int minute, int second) {
  struct tm t {};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  t.tm_isdst = -1;
  return system_clock::from_time_t(std::mktime(&t));
}

// Binary, so that the "\r\n" of the log can be compared byte for byte. A file that can't be opened
// reads as an empty string, not as an error.
std::string Read(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// The times are set after the write, which would otherwise put the present time back on the file.
void Touch(const std::string &path, system_clock::time_point when) {
  receptor_test::WriteFile(path, "x");
  const struct timeval tv[2] = {{system_clock::to_time_t(when), 0}, {system_clock::to_time_t(when), 0}};
  ::utimes(path.c_str(), tv);
}

// The log member is built before SetUp runs, so these tests rely on LogUnit looking up its static
// settings when it writes, not when it is constructed.
class LogUnitTest : public ::testing::Test {
protected:
  void SetUp() override {
    common = receptor_test::NewCommonDir();
    fs::create_directories(common);
    folder = common + "logs/";
    LogUnit::BasePath = folder;
    LogUnit::LogLevel = 1;
    now = At(2026, 3, 14, 10, 20, 30);
    // Reads the member at every call: a test moves the log's time just by assigning now.
    LogUnit::SetClock([this] { return now; });
    LogUnit::SetEventSink([this](int level, uint16_t, uint32_t id, const std::string &message) {
      // The sink may be called from whichever thread logs, so the list is guarded here; tests read
      // it on their own thread once the logging is done.
      std::lock_guard<std::mutex> g(lock);
      events.push_back({level, id, message});
    });
    // The archive test places its files at 31 and 29 days, either side of this value; change them
    // together.
    ReceptorAttrib::GetInstance()->archiveLogDays = 30;
  }
  // Both hooks capture this fixture and would outlive it in LogUnit's static state.
  void TearDown() override {
    LogUnit::SetClock(nullptr);
    LogUnit::SetEventSink(nullptr);
  }
  // Fixed to the 14th, whatever now says: once a test moves the clock on, this still names the old
  // day's file.
  std::string Today() const { return folder + "Receptor_2026.03.14.txt"; }

  std::string common, folder;
  system_clock::time_point now;
  std::mutex lock;
  std::vector<Entry> events;
  LogUnit log{nullptr, "Receptor"};
};

} // namespace

// A level equal to the setting passes and one above it is dropped, from file and sink alike. The
// one entry for two shown lines proves that logToFile writes to the file without telling the sink.
TEST_F(LogUnitTest, LevelsAboveTheSettingWriteNowhere) {
  log.LogLevel = 1;
  log.ReportSystemEvent(0x40000120, 1, 0, nullptr, 2);
  log.logToFile("hidden", 2);
  EXPECT_TRUE(events.empty());
  EXPECT_FALSE(fs::exists(Today()));
  log.ReportSystemEvent(0x40000120, 1, 0, nullptr, 1);
  log.logToFile("shown", 0);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].level, 1);
  EXPECT_EQ(Read(Today()), "2026.03.14 10:20:30 -\tReset of Receptor was requested.\r\n"
                           "2026.03.14 10:20:30 -\tshown\r\n");
}

// The count decides which form of a text is built: with none, the ping text stops at its opening
// quote, and with one of two strings the "at B" part is left out. The last id has no text of its
// own and gets the one for a closed database connection.
TEST_F(LogUnitTest, EventTextsWithAndWithoutInsertionStrings) {
  const std::string a[] = {"A", "B"};
  const struct {
    uint32_t id;
    uint16_t count;
    const char *text;
  } cases[] = {
      {0x40000118, 0, "Association initiated."},
      {0x40000118, 1, "Association from A initiated."},
      {0x40000119, 1, "Association with A closed."},
      {0x40000105, 2, "Sending of images to A at B started."},
      {0x40000105, 1, "Sending of images to A started."},
      {0x00000127, 1, "Receptor received a ping from 'A'."},
      {0x00000127, 0, "Receptor received a ping from '"},
      {0x80000125, 2, "Sending images to A - B."},
      {0xC0000116, 1, "There is an error in the MergeCom library. A"},
      {0xC0000126, 1, "An error occured when receiving a design file. A."},
      {0x40000114, 2,
       "An error occured during transfer of images. The number of images requested transfered was: A The "
       "number of images registered for transfer was: B Transfer aborted."},
      {0x12345678, 0, "Connection to database was closed."},
  };
  for (const auto &c : cases)
    EXPECT_EQ(log.makeErrorMessage(c.id, c.count, c.count ? a : nullptr), c.text) << std::hex << c.id;

  // The sink's message carries the id in hex and the second argument in brackets before the text;
  // the line in the file has the text alone.
  log.ReportSystemEvent(0x40000118, 1, 1, a, 0);
  log.ReportSystemEvent(0x12345678, 1, 0, nullptr, 0);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].message, "0x40000118 [1] Association from A initiated.");
  EXPECT_EQ(events[1].id, 0x12345678u);
  EXPECT_EQ(events[1].message, "0x12345678 [1] Connection to database was closed.");
  EXPECT_NE(Read(Today()).find("\tConnection to database was closed.\r\n"), std::string::npos);
}

TEST_F(LogUnitTest, EveryNamedEventIsItsIdAndHasItsText) {
  const struct {
    uint32_t named, id;
    const char *text;
  } cases[] = {
      {LogUnit::ServiceStarted, 0x00000103, "Service started successfully."},
      {LogUnit::DatabaseConnected, 0x00000121, "Connection to database was established."},
      {LogUnit::DatabaseClosed, 0x00000122, "Connection to database was closed."},
      {LogUnit::PingReceived, 0x00000127, "Receptor received a ping from '"},
      {LogUnit::DesignReceived, 0x00000129, "A design file was received from "},
      {LogUnit::SessionReceived, 0x00000130, "A session was received from "},
      {LogUnit::SendingStarted, 0x40000105, "Sending of images started."},
      {LogUnit::ServiceStopped, 0x40000106, "Service stopped."},
      {LogUnit::TransferAborted, 0x40000114, "An error occured during transfer of images. Transfer aborted."},
      {LogUnit::AssociationInitiated, 0x40000118, "Association initiated."},
      {LogUnit::AssociationClosed, 0x40000119, "Association closed."},
      {LogUnit::ResetRequested, 0x40000120, "Reset of Receptor was requested."},
      {LogUnit::SendFailed, 0x80000104, "Error trying to send images."},
      {LogUnit::TransferFailed, 0x80000113,
       "An error occured during transfer of images. Please try again. If problem persists, please contact "
       "Tessaro for support."},
      {LogUnit::TransferWithoutEOF, 0x80000115,
       "Transfer information did not contain an EOF. \nTransfer was not registered."},
      {LogUnit::AssociationError, 0x80000117, "There was an error with an incoming association."},
      {LogUnit::InsertWarning, 0x80000123, "A warning occured when trying to insert image in the database."},
      {LogUnit::SendingImages, 0x80000125, "Sending images."},
      {LogUnit::DatabaseConnectFailed, 0xC0000101, "Connection to Dicom Database failed."},
      {LogUnit::CreateTablesFailed, 0xC0000102, "Cannot create tables in the database."},
      {LogUnit::DatabaseLogFailed, 0xC0000107, "Logging to MySQL database failed."},
      {LogUnit::PushFailed, 0xC0000108, "Pushing images to Receptor failed."},
      {LogUnit::DatabaseError, 0xC0000109, "There was an error communication with the Database."},
      {LogUnit::NotificationMailFailed, 0xC0000110,
       "There was an error trying to mail a notification of an aborted transmission."},
      {LogUnit::RegistryWriteFailed, 0xC0000111,
       "An error occured when trying to register data in the registry."},
      {LogUnit::RegistryReadFailed, 0xC0000112,
       "An error occured when trying to retrieve data from the registry."},
      {LogUnit::ToolkitError, 0xC0000116, "There is an error in the MergeCom library."},
      {LogUnit::DesignReceiveError, 0xC0000126, "An error occured when receiving a design file. "},
      {LogUnit::SessionReceiveError, 0xC0000128, "An error occured when receiving a session. "},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(c.named, c.id) << std::hex << c.id;
    EXPECT_EQ(log.makeErrorMessage(c.named, 0, nullptr), c.text) << std::hex << c.id;
  }
  // Checked for its number only, as its text is not among the cases above.
  EXPECT_EQ(LogUnit::LogFileFailed, 0xC0000124u);
}

// Archiving is set off by the first line written on a new day, not by the clock alone. That one
// call moves the old file to OLD and clears out expired archives there.
TEST_F(LogUnitTest, FirstLineAfterMidnightArchivesAndOldArchivesGo) {
  log.logToFile("yesterday", 0);
  const std::string yesterday = Today();
  ASSERT_TRUE(fs::exists(yesterday));
  const auto midnight = At(2026, 3, 15, 0, 0, 0);
  // 31 days is past the 30 kept and 29 is within them. The full day on either side means an hour
  // of summer time between the dates can't change the result.
  Touch(folder + "OLD/Receptor_2026.02.01.txt", midnight - hours(24 * 31));
  Touch(folder + "OLD/Receptormerge_2026.02.01.log", midnight - hours(24 * 31));
  Touch(folder + "OLD/Receptor_2026.02.14.txt", midnight - hours(24 * 29));
  Touch(folder + "OLD/Receptormerge_2026.02.14.log", midnight - hours(24 * 29));
  // By far the oldest, yet it must stay: cleaning up goes by the name's beginning as well as by
  // age.
  Touch(folder + "OLD/Other_2026.01.01.txt", midnight - hours(24 * 300));

  now = midnight + seconds(5);
  log.logToFile("today", 0);
  EXPECT_FALSE(fs::exists(yesterday));
  EXPECT_TRUE(fs::exists(folder + "OLD/Receptor_2026.03.14.txt"));
  EXPECT_EQ(Read(folder + "Receptor_2026.03.15.txt"), "2026.03.15 00:00:05 -\ttoday\r\n");
  EXPECT_FALSE(fs::exists(folder + "OLD/Receptor_2026.02.01.txt"));
  EXPECT_FALSE(fs::exists(folder + "OLD/Receptormerge_2026.02.01.log"));
  EXPECT_TRUE(fs::exists(folder + "OLD/Receptor_2026.02.14.txt"));
  EXPECT_TRUE(fs::exists(folder + "OLD/Receptormerge_2026.02.14.log"));
  EXPECT_TRUE(fs::exists(folder + "OLD/Other_2026.01.01.txt"));
}

TEST_F(LogUnitTest, FileIsCutToItsLast200000BytesOnlyPastTheLimit) {
  const std::string prefix = "2026.03.14 10:20:30 -\t";
  const size_t lineSize = 1000;
  // The stamp takes 22 bytes and "\r\n" two, so 976 characters make a line of 1000. 262 such lines
  // and one of 144 come to 262144 bytes, which must not yet be cut.
  const std::string text(lineSize - prefix.size() - 2, 'x');
  // 262 lines of 1000 bytes and one of 144: exactly the limit.
  for (int i = 0; i < 262; ++i)
    log.logToFile(text, 0);
  log.logToFile(std::string(144 - prefix.size() - 2, 'y'), 0);
  EXPECT_EQ(fs::file_size(Today()), uintmax_t(LogUnit::MaxFileSize));
  log.logToFile("", 0); // 24 bytes more
  EXPECT_EQ(fs::file_size(Today()), uintmax_t(LogUnit::KeptOnCut));
  // The new line is part of what is kept: the last 24 of the 200000 bytes are its stamp and line
  // end.
  EXPECT_EQ(Read(Today()).substr(LogUnit::KeptOnCut - prefix.size() - 2), prefix + "\r\n");
}

// A plain file stands where the folder should be, so nothing can be opened beneath it, whatever
// rights the test runs with. The plain line gives one entry, the event its own and then the
// failure: three in all.
TEST_F(LogUnitTest, UnwritableFolderReportsEachLineToTheSystemLogOnly) {
  receptor_test::WriteFile(common + "blocked", "a file where the folder should be");
  LogUnit::BasePath = common + "blocked/";
  EXPECT_NO_THROW(log.logToFile("one", 0));
  EXPECT_NO_THROW(log.ReportSystemEvent(0x40000120, 1, 0, nullptr, 0));
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].id, LogUnit::LogFileFailed);
  EXPECT_EQ(events[0].level, 0);
  EXPECT_EQ(events[1].id, 0x40000120u);
  EXPECT_EQ(events[2].id, LogUnit::LogFileFailed);
  EXPECT_NE(events[2].message.find("\r\n"), std::string::npos);
}

TEST_F(LogUnitTest, ALineThatCannotBeWrittenWholeIsTakenOutAndToldToTheSystemLogOnly) {
  log.logToFile("first", 0);
  const std::string kept = Read(Today());
  // Appends beyond this size fail once the file is open: the line's first
  // ten bytes are written, the rest is refused.
  struct rlimit saved;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // The signal's default action would end the test process; ignored, the write fails with an error
  // that LogUnit can handle.
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  // Only the soft limit is lowered, so the saved one can be put back without privileges. It holds
  // for the whole process, hence the restore before anything else is checked.
  small.rlim_cur = fs::file_size(Today()) + 10;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  EXPECT_NO_THROW(log.logToFile("a line longer than the ten bytes still allowed", 0));
  EXPECT_NO_THROW(log.ReportSystemEvent(LogUnit::ServiceStopped, 1, 0, nullptr, 0));
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);
  // No half line is left; each line lost is one entry of the system log.
  EXPECT_EQ(Read(Today()), kept);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].id, LogUnit::LogFileFailed);
  EXPECT_EQ(events[0].level, 0);
  EXPECT_NE(events[0].message.find("The log file could not be written.\r\nFile too large"), std::string::npos)
      << events[0].message;
  EXPECT_EQ(events[1].id, LogUnit::ServiceStopped);
  EXPECT_EQ(events[2].id, LogUnit::LogFileFailed);
  // The lock was given back, and the next line follows the last whole one.
  log.logToFile("after", 0);
  EXPECT_EQ(Read(Today()), kept + "2026.03.14 10:20:30 -\tafter\r\n");
}

// The exception must neither reach the caller nor keep the line out of the file.
TEST_F(LogUnitTest, AFailingEventSinkCostsItsEntryOnly) {
  LogUnit::SetEventSink(
      [](int, uint16_t, uint32_t, const std::string &) { throw std::runtime_error("event log full"); });
  EXPECT_NO_THROW(log.ReportSystemEvent(LogUnit::ServiceStopped, 1, 0, nullptr, 0));
  EXPECT_EQ(Read(Today()), "2026.03.14 10:20:30 -\tService stopped.\r\n");
}

// At most 41 bytes a line, the 4000 lines stay under the 262144 at which the file is cut; more
// threads or longer texts could lose the first lines to the cut.
TEST_F(LogUnitTest, LinesOfManyThreadsStayWhole) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([this, t] {
      for (int i = 0; i < 500; ++i)
        log.logToFile("thread " + std::to_string(t) + " line " + std::to_string(i), 1);
    });
  for (auto &t : threads)
    t.join();
  std::istringstream in(Read(Today()));
  std::string line;
  std::set<std::string> seen;
  while (std::getline(in, line)) {
    ASSERT_EQ(line.rfind("2026.03.14 10:20:30 -\tthread ", 0), 0u) << line;
    // getline takes off the "\n" and leaves the "\r", which shows that the line ended where it
    // should.
    ASSERT_EQ(line.back(), '\r');
    seen.insert(line);
  }
  // 8 threads times 500 lines, all different; a lost line would make the set smaller.
  EXPECT_EQ(seen.size(), 4000u);
}

TEST(LogUnitEventSource, RegistersItsFourValues) {
  receptor_test::NewCommonDir();
  ASSERT_TRUE(LogUnit::AddEventSource("Receptor", "/opt/velmorane/bin/msgs"));
  const std::string key = "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\Receptor";
  const std::pair<const char *, const char *> values[] = {{"EventMessageFile", "/opt/velmorane/bin/msgs"},
                                                          {"TypesSupported", "7"},
                                                          {"CategoryMessageFile", "/opt/velmorane/bin/msgs"},
                                                          {"CategoryCount", "1"}};
  for (const auto &[name, expected] : values) {
    // Fresh for each value, so a failed read can't pass on the text of the one before. Numbers are
    // compared as text too.
    std::string v;
    EXPECT_TRUE(plat::Registry::ReadValue(plat::Registry::LocalMachine, key, name, v));
    EXPECT_EQ(v, expected);
  }
}
