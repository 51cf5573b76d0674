// The receiving service as a process against peers that break the rules or
// break down: command-port peers that send too much, too slowly or nothing,
// files that would cost the service its stack or its memory, destinations
// that answer failures or nothing, and stored paths and names that lead
// elsewhere. After each, the service still answers.
#include "receptor/tests/Scratch.h"
#include "receptor/tests/ServiceTestSupport.h"
#include "receptor/tests/StoragePeer.h"
#include "testsupport/DroppingPort.h"

#include "platform/dicomtk/DicomToolkit.h"
#include "studydb/tests/StudyDbTestEnv.h"

#include <dcmtk/dcmdata/dctk.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <set>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace receptor_test;
using namespace std::chrono;
using studydb_test::Rows;
using studydb_test::Value;
namespace fs = std::filesystem;

namespace {

// The service answers a ping at once.
bool Answers(const ServiceSetup &setup) {
  return Exchange(setup.commandPort, "PING\r\nEOT\r\n", 5000) == "OK\r\nEOT\r\n";
}

// The count lines of a file's rounds, up to the whole size (no smaller
// count ends in its digits).
void ReadCounts(Client &c, size_t size) {
  if (size > 0)
    c.Read(std::to_string(size) + "\r\n", 30000);
}

// A session pushed as a workstation's push thread does; the answers after
// the files ("RECEIVED\r\nOK\r\nEOT\r\n" or "FAIL\r\n...").
std::string PushSession(int port, const std::vector<std::pair<std::string, std::string>> &files) {
  Client c(port);
  c.Send("ADDSESSION\r\n" + std::to_string(files.size()) + "\r\nEOT\r\n");
  for (const auto &[name, bytes] : files) {
    c.Read("OK\r\n");
    c.Send(name + "\r\n" + std::to_string(bytes.size()) + "\r\nEOT\r\n");
  }
  for (const auto &[name, bytes] : files) {
    c.Read("OK\r\n");
    c.Send(bytes);
    ReadCounts(c, bytes.size());
    c.Send("EOT\r\n");
  }
  return c.Read("EOT\r\n", 60000);
}

// A design pushed the same way; the answer after the data.
std::string PushDesign(int port, const std::string &name, const std::string &bytes) {
  Client c(port);
  c.Send("ADDDESIGN\r\n" + name + "\r\n" + std::to_string(bytes.size()) + "\r\nEOT\r\n");
  c.Read("OK\r\n");
  c.Send(bytes);
  ReadCounts(c, bytes.size());
  c.Send("EOT\r\n");
  return c.Read("EOT\r\n", 60000);
}

// The images' status and info in the job log, by instance.
std::map<std::string, std::string> Booked(const ServiceSetup &s) {
  std::map<std::string, std::string> out;
  for (const auto &r : Rows(s.database, R"(SELECT "SOPInsUID", "status" || '/' || COALESCE("info", '') )"
                                        R"(FROM "ImageLog" WHERE "status" <> 'Received')"))
    out[r[0]] = r[1];
  return out;
}

// Stores n images (instances first, ...) and sends them as one job to the
// remote entity 1; their instance UIDs in order.
std::vector<std::string> StoreAndSend(const ServiceSetup &s, int n, const std::string &folder,
                                      const ImageSpec &spec = {}) {
  const auto files = WriteSeries(s.common + folder, n, spec);
  EXPECT_EQ(StoreSCU(s, files, nullptr, "STORESCU", false), 0);
  std::vector<std::string> uids;
  std::string job = "NEWJOB\r\n" + std::to_string(n) + "\r\n1\r\n1\r\nalice\r\n";
  for (int i = 1; i <= n; ++i) {
    uids.push_back(ImageSpec{}.seriesUID + "." + std::to_string(i));
    job += uids.back() + "\r\n";
  }
  Exchange(s.commandPort, job + "EOT\r\n", 500);
  return uids;
}

void StorageDestination(const ServiceSetup &s, int port) {
  Rows(s.database,
       R"(INSERT INTO "RemoteEntities" ("uid", "name", "storageSCPTitle", "storageNode", "storagePort", )"
       R"("quillNode", "quillPort") VALUES (1, 'PEER', 'PEER', '127.0.0.1', ?, '127.0.0.1', ?))",
       {std::to_string(port), std::to_string(port)});
}

} // namespace

TEST(PeerFaults, ADeeplyNestedSessionIsWalkedToItsEnd) {
  ServiceSetup setup;
  Receptor receptor(setup);
  // 200,000 levels (1.4 MB); the innermost counts one BOLD, its VOIFile
  // ends that level only, and the root's DTI after the nest still counts.
  const int depth = 200000;
  std::string deep = "<Session><SessionName>Deep</SessionName>";
  for (int i = 0; i < depth; ++i)
    deep += "<a>";
  deep += "<BOLD/><VOIFile/><BOLD/>";
  for (int i = 0; i < depth; ++i)
    deep += "</a>";
  deep += "<DTI/></Session>";
  EXPECT_EQ(PushSession(setup.commandPort, {{"deep.xml", deep}}), "RECEIVED\r\nOK\r\nEOT\r\n")
      << receptor.process().Output();
  EXPECT_EQ(Rows(setup.database, R"(SELECT "SessionName", "BoldSeries", "DTISeries" FROM "SessionFile")"),
            (std::vector<std::vector<std::string>>{{"Deep", "1", "1"}}));
  EXPECT_TRUE(Answers(setup));
  EXPECT_EQ(receptor.Stop(), 0);
}

TEST(PeerFaults, FilesOfEmptyElementsAreRefusedWithinAFewTimesTheirSize) {
  ServiceSetup setup;
  Receptor receptor(setup);
  // 16 MiB of empty elements: a document of nodes would take about 18 times that.
  std::string empty = "<DesignFile>";
  while (empty.size() < 16u << 20)
    empty += "<a/>";
  empty += "</DesignFile>";
  const long before = StatusKb(receptor.process().Pid(), "VmHWM");
  EXPECT_EQ(PushDesign(setup.commandPort, "empty.xml", empty),
            std::to_string(empty.size()) +
                "\r\nFAIL\r\nFailed to save file. Insert in database failed.\r\nEOT\r\n");
  EXPECT_EQ(PushSession(setup.commandPort, {{"empty.xml", empty}}),
            "RECEIVED\r\nFAIL\r\nFailed to save session file. Insert in database failed.\r\nEOT\r\n");
  const long grown = StatusKb(receptor.process().Pid(), "VmHWM") - before;
  std::cout << "peak resident memory grew by " << grown << " kB for a file of " << empty.size() / 1024
            << " kB\n";
#ifndef __SANITIZE_ADDRESS__
  EXPECT_LT(grown, 6 * long(empty.size() / 1024));
#endif
  EXPECT_TRUE(setup.WaitForLog("needs more than"));
  EXPECT_EQ(Value(setup.database, R"(SELECT COUNT(*) FROM "SessionFile")"), "0");
  EXPECT_TRUE(Answers(setup));
  EXPECT_EQ(receptor.Stop(), 0);
}

TEST(PeerFaults, SessionsKeepTheFilesThereAndTakeBackOnlyTheirOwn) {
  ServiceSetup setup;
  Receptor receptor(setup);
  const std::string sessions = setup.common + "Sessions/";
  const std::string first = "<Session><SessionName>One</SessionName></Session>";
  const std::string refused = "Failed to save file. A different file of that name exists.";
  ASSERT_EQ(PushSession(setup.commandPort, {{"S.xml", first}, {"r.voi", "region"}}),
            "RECEIVED\r\nOK\r\nEOT\r\n");
  // Something outside the folder that a link inside it names.
  WriteFile(setup.common + "private.txt", "secret");
  fs::permissions(setup.common + "private.txt", fs::perms::owner_read | fs::perms::owner_write);
  fs::create_symlink(setup.common + "private.txt", sessions + "link.voi");
  const std::string unregistrable =
      "<Session><Structural><seriesInstUID>9.9.9</seriesInstUID></Structural></Session>";
  struct Case {
    std::vector<std::pair<std::string, std::string>> files;
    std::string answer;
    std::vector<std::string> gone; // files the exchange leaves no trace of
  };
  const Case cases[] = {
      // Another session under a name that is there: refused, the old one kept.
      {{{"S.xml", "<Session><SessionName>Two</SessionName></Session>"}}, "FAIL\r\n" + refused, {}},
      // The same bytes again: taken as they stand.
      {{{"S.xml", first}, {"r.voi", "region"}}, "RECEIVED\r\nOK", {}},
      // A session that cannot be registered takes back what it made, and
      // only that: the region file of the first session stays.
      {{{"T.xml", unregistrable}, {"r.voi", "region"}, {"n.voi", "new"}},
       "RECEIVED\r\nFAIL\r\nFailed to save session file. Insert in database failed.",
       {"T.xml", "n.voi"}},
      // A link is not followed, whatever it names.
      {{{"U.xml", first}, {"link.voi", "secret"}}, "FAIL\r\n" + refused, {"U.xml"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.files.front().first);
    EXPECT_EQ(PushSession(setup.commandPort, c.files), c.answer + "\r\nEOT\r\n");
    for (const std::string &name : c.gone)
      EXPECT_FALSE(fs::exists(sessions + name)) << name;
  }
  EXPECT_EQ(ReadFile(sessions + "S.xml"), first);
  EXPECT_EQ(ReadFile(sessions + "r.voi"), "region");
  EXPECT_EQ(ReadFile(setup.common + "private.txt"), "secret");
  EXPECT_EQ(fs::status(setup.common + "private.txt").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_TRUE(fs::is_symlink(sessions + "link.voi"));
  // Nothing half-received is left beside the files.
  std::set<std::string> names;
  for (const auto &e : fs::directory_iterator(sessions))
    names.insert(e.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"S.xml", "r.voi", "link.voi"}));
  EXPECT_EQ(Value(setup.database, R"(SELECT COUNT(*) FROM "SessionFile")"), "2");
  EXPECT_TRUE(Answers(setup));
  EXPECT_EQ(receptor.Stop(), 0);
}

TEST(PeerFaults, ASessionsAnnouncementIsBounded) {
  ServiceSetup setup;
  Receptor receptor(setup);
  const std::string tooLong = "FAIL\r\nFile name too long.\r\nEOT\r\n";
  struct Case {
    const char *what;
    int64_t count;
    std::string name; // the first entry's name line; none when empty
    std::string answer;
  };
  const Case cases[] = {
      {"the most files", 10000, "", "OK\r\n"},
      {"one file more", 10001, "", "FAIL\r\nToo many files in session.\r\nEOT\r\n"},
      {"a count beyond any", int64_t(1) << 40, "", "FAIL\r\nToo many files in session.\r\nEOT\r\n"},
      {"the longest name line", 2, std::string(4096 - 6, 'd') + "\\a.voi", "OK\r\n"},
      {"a name line a byte longer", 2, std::string(4097 - 6, 'd') + "\\a.voi", tooLong},
      {"the longest last component", 2, "C:\\x\\" + std::string(255, 'n'), "OK\r\n"},
      {"a last component a byte longer", 2, "C:\\x\\" + std::string(256, 'n'), tooLong},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const size_t logged = setup.LogText().size();
    Client client(setup.commandPort);
    client.Send("ADDSESSION\r\n" + std::to_string(c.count) + "\r\nEOT\r\n");
    std::string answer = client.Read("\r\n");
    if (!c.name.empty()) {
      ASSERT_EQ(answer, "OK\r\n");
      client.Send(c.name + "\r\n5\r\nEOT\r\n");
      answer = client.Read("\r\n");
    }
    if (answer.rfind("FAIL", 0) == 0)
      answer += client.Read("EOT\r\n");
    EXPECT_EQ(answer, c.answer);
    if (c.answer.rfind("FAIL", 0) == 0) {
      const std::string text = c.answer.substr(6, c.answer.size() - 13);
      EXPECT_TRUE(Eventually([&] {
        return setup.LogText().find("An error occured when receiving a session. " + text, logged) !=
               std::string::npos;
      })) << setup.LogText().substr(logged);
    }
  }
  // A session of 2,000 files still passes.
  std::vector<std::pair<std::string, std::string>> files = {
      {"Many.xml", "<Session><SessionName>Many</SessionName></Session>"}};
  for (int i = 1; i < 2000; ++i)
    files.push_back({"f" + std::to_string(i) + ".voi", std::to_string(i)});
  EXPECT_EQ(PushSession(setup.commandPort, files), "RECEIVED\r\nOK\r\nEOT\r\n");
  EXPECT_EQ(Value(setup.database, R"(SELECT COUNT(*) FROM "FilesLog")"), "1999");
  EXPECT_TRUE(Answers(setup));
  EXPECT_EQ(receptor.Stop(), 0);
}

TEST(PeerFaults, ACutSessionLeavesNothingAndItsCorrectedCopyPasses) {
  ServiceSetup setup;
  Receptor receptor(setup);
  const std::string sessions = setup.common + "Sessions/";
  const std::string session = "<Session><SessionName>Cut</SessionName></Session>";
  const std::string region(4000, 'r');
  struct Case {
    const char *what;
    size_t regionBytes; // of the region file, before the peer closes
  };
  const Case cases[] = {
      {"closed before the second file", 0},
      {"closed half-way through the second file", region.size() / 2},
  };
  // Both cut at once: each exchange waits out its data before it ends.
  const size_t logged = setup.LogText().size();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Client client(setup.commandPort);
    client.Send("ADDSESSION\r\n2\r\nEOT\r\n");
    client.Read("OK\r\n");
    client.Send("C.xml\r\n" + std::to_string(session.size()) + "\r\nEOT\r\n");
    client.Read("OK\r\n");
    client.Send("c.voi\r\n" + std::to_string(region.size()) + "\r\nEOT\r\n");
    client.Read("OK\r\n");
    client.Send(session);
    ReadCounts(client, session.size());
    client.Send("EOT\r\n");
    client.Read("OK\r\n");
    client.Send(region.substr(0, c.regionBytes));
    if (c.regionBytes > 0)
      ReadCounts(client, c.regionBytes);
  }
  const auto failures = [&] {
    size_t n = 0;
    const std::string log = setup.LogText();
    for (size_t at = logged;
         (at = log.find("An error occured when receiving a session.", at)) != std::string::npos; ++at)
      ++n;
    return n;
  };
  ASSERT_TRUE(Eventually([&] { return failures() == 2; }, 40000)) << setup.LogText().substr(logged);
  EXPECT_TRUE(fs::is_empty(sessions));
  EXPECT_EQ(PushSession(setup.commandPort, {{"C.xml", session}, {"c.voi", region}}),
            "RECEIVED\r\nOK\r\nEOT\r\n");
  EXPECT_EQ(ReadFile(sessions + "c.voi"), region);
  EXPECT_EQ(Value(setup.database, R"(SELECT "Path" FROM "SessionFile")"), "C.xml");
  EXPECT_EQ(receptor.Stop(), 0);
}

TEST(PeerFaults, AKilledDesignTransferLeavesNoNameAndTheNextStartRemovesOnlyTemporaries) {
  ServiceSetup setup;
  const std::string designs = setup.common + "BOLD_Designs/";
  const std::string sessions = setup.common + "Sessions/";
  // What the workstation keeps there itself, and what cut exchanges left.
  struct Entry {
    std::string path;
    bool stays;
  };
  const Entry entries[] = {
      {designs + "own.des", true},
      {designs + "receiving-x.des", true},
      {designs + ".receiving-Ab12Cd", false},
      {sessions + "kept.voi", true},
      {sessions + ".receiving-Zz99Yy", false},
  };
  for (const Entry &e : entries)
    WriteFile(e.path, "bytes");
  const std::string design =
      "<?xml version=\"1.0\"?>\n<DesignFile><VersionInfo><UID>4.77.9</UID></VersionInfo><PatientInfo/>"
      "<Settings><Volumes>10</Volumes><Slices>5</Slices><RepetitionTime>2.5</RepetitionTime></Settings>"
      "</DesignFile>\n";
  {
    Receptor receptor(setup);
    Client client(setup.commandPort);
    client.Send("ADDDESIGN\r\nk.des\r\n" + std::to_string(design.size()) + "\r\nEOT\r\n");
    ASSERT_EQ(client.Read("OK\r\n"), "OK\r\n");
    client.Send(design.substr(0, 50));
    ReadCounts(client, 50);
    receptor.process().Signal(SIGKILL);
    int code = 0;
    ASSERT_TRUE(receptor.process().WaitFor(10000, code));
  }
  EXPECT_FALSE(fs::exists(designs + "k.des"));
  Receptor receptor(setup);
  for (const Entry &e : entries)
    EXPECT_EQ(fs::exists(e.path), e.stays) << e.path;
  std::set<std::string> left;
  for (const auto &e : fs::directory_iterator(designs))
    left.insert(e.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"own.des", "receiving-x.des"}));
  // The retry takes the name.
  EXPECT_EQ(PushDesign(setup.commandPort, "k.des", design),
            std::to_string(design.size()) + "\r\nOK\r\nEOT\r\n");
  EXPECT_EQ(Value(setup.database, R"(SELECT "Path" FROM "DesignFile")"), designs + "k.des");
  EXPECT_EQ(receptor.Stop(), 0);
}

TEST(PeerFaults, AReceivedSessionIsPushedOnWithEveryFileItBroughtEachOnce) {
  ServiceSetup next; // the workstation it is pushed on to
  ServiceSetup setup;
  // Each process takes its product folder from the environment it starts with.
  setenv("VELM_COMMON_DIR", next.common.c_str(), 1);
  Receptor onward(next);
  StorageDestination(setup, next.commandPort);
  const std::string sessions = setup.common + "Sessions/";
  const std::string session = "<Session><SessionName>On</SessionName></Session>";
  setenv("VELM_COMMON_DIR", setup.common.c_str(), 1);
  {
    Receptor receiving(setup);
    ASSERT_EQ(PushSession(setup.commandPort, {{"S.xml", session}, {"r.voi", "region"}, {"q.voi", "other"}}),
              "RECEIVED\r\nOK\r\nEOT\r\n");
    EXPECT_EQ(receiving.Stop(), 0);
  }
  // The workstation sends it on, adding a file of its own and naming one the
  // session brought again.
  WriteFile(sessions + "extra.txt", "added");
  Rows(setup.database, R"(INSERT INTO "SessionLog" ("SessionID", "RemoteUID", "status", "start_datetime", )"
                       R"("finish_datetime", "priority") VALUES (1, 1, 'Waiting', '2019.01.01 00:00:00', )"
                       R"('2019.01.01 00:00:00', 1))");
  const std::string push = Value(setup.database, R"(SELECT MAX("LogSesUID") FROM "SessionLog")");
  for (const char *file : {"extra.txt", "q.voi"})
    Rows(setup.database, R"(INSERT INTO "FilesLog" ("LogSesUID", "Path", "status") VALUES (?, ?, 'Waiting'))",
         {push, sessions + file});
  // Taken up at the service's start.
  Receptor receptor(setup);
  const auto status = [&](const std::string &key) {
    return Value(setup.database,
                 R"(SELECT "status" || '/' || COALESCE("info", '') FROM "SessionLog" WHERE "LogSesUID" = ?)",
                 {key});
  };
  // A push that fails once (a peer slow to answer on a loaded machine) is
  // tried again at the service's next refill, RetryTimer (30 s) and a pause
  // later: the wait leaves room for two more tries.
  ASSERT_TRUE(Eventually([&] { return status(push) == "Sent/Sent ok"; }, 100000))
      << status(push) << "\n"
      << setup.LogText() << next.LogText() << onward.process().Output();
  const std::string there = next.common + "Sessions/";
  std::set<std::string> names;
  for (const auto &e : fs::directory_iterator(there))
    names.insert(e.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"S.xml", "r.voi", "q.voi", "extra.txt"}));
  EXPECT_EQ(ReadFile(there + "r.voi"), "region");
  EXPECT_EQ(
      Rows(next.database, R"(SELECT "Path" FROM "FilesLog" ORDER BY "Path")"),
      (std::vector<std::vector<std::string>>{{there + "extra.txt"}, {there + "q.voi"}, {there + "r.voi"}}));
  // The receive's rows stay as they were; the push's are booked.
  EXPECT_EQ(status("1"), "Received/127.0.0.1");
  EXPECT_EQ(Rows(setup.database, R"(SELECT "LogSesUID", "status", COUNT(*) FROM "FilesLog" )"
                                 R"(GROUP BY "LogSesUID", "status" ORDER BY 1)"),
            (std::vector<std::vector<std::string>>{{"1", "Received", "2"}, {push, "Sent", "2"}}));
  EXPECT_EQ(receptor.Stop(), 0);
  EXPECT_EQ(onward.Stop(), 0);
}

TEST(PeerFaults, AJobsLinesAreBoundedAndAnOversizedJobEndsItsConnection) {
  ServiceSetup setup;
  Receptor receptor(setup);
  const std::string head = "NEWJOB\r\n2\r\n1\r\n1\r\nalice\r\n";
  const std::string uid = "1.2.826.0.1.3680043.77.1.3.1";
  struct Case {
    const char *what;
    std::string bytes;
    std::string logged;
  };
  const Case cases[] = {
      {"a line longer than a UID", head + std::string(65, '1') + "\r\n", "An error occured during transfer"},
      {"a user line beyond its bound", "NEWJOB\r\n2\r\n1\r\n1\r\n" + std::string(257, 'u') + "\r\n",
       "An error occured during transfer"},
      {"bytes without a line end", head + std::string(4 << 20, '1'), "An error occured during transfer"},
      {"more images than announced", head + uid + "\r\n" + uid + "\r\n" + uid + "\r\n",
       "The number of images registered for transfer was: 3 Transfer aborted."},
      {"a command line beyond any command", std::string(20000, 'N'), ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const size_t before = setup.LogText().size();
    Client client(setup.commandPort);
    client.Send(c.bytes);
    // The service ends the exchange without waiting for the rest.
    EXPECT_TRUE(client.Closed(3000));
    if (!c.logged.empty()) {
      EXPECT_TRUE(Eventually([&] { return setup.LogText().find(c.logged, before) != std::string::npos; }));
    }
  }
  // 200 MB of lines after a job of one image: the service ends it at the
  // second line and holds none of the rest.
  const long before = StatusKb(receptor.process().Pid(), "VmHWM");
  {
    Client client(setup.commandPort);
    client.Send("NEWJOB\r\n1\r\n1\r\n1\r\nalice\r\n");
    std::string lines;
    while (lines.size() < 1u << 20)
      lines += uid + "\r\n";
    for (int i = 0; i < 200; ++i)
      client.Send(lines);
    EXPECT_TRUE(client.Closed(3000));
  }
  const long grown = StatusKb(receptor.process().Pid(), "VmHWM") - before;
#ifndef __SANITIZE_ADDRESS__
  EXPECT_LT(grown, 16 * 1024) << "kB";
#endif
  EXPECT_EQ(Value(setup.database, R"(SELECT COUNT(*) FROM "StudiesLog" WHERE "status" = 'Waiting')"), "0");
  EXPECT_TRUE(Answers(setup));
  EXPECT_EQ(receptor.Stop(), 0);
}

TEST(PeerFaults, OnePeerHoldingAnExchangeKeepsNoOtherWaiting) {
  ServiceSetup setup;
  Receptor receptor(setup);
  // A job whose lines come every 5 s, for 30 s.
  std::atomic<bool> done{false};
  std::thread slow([&] {
    Client client(setup.commandPort);
    client.Send("NEWJOB\r\n100\r\n1\r\n1\r\nalice\r\n");
    for (int i = 0; i < 6 && !done; ++i) {
      client.Send("1.2.3." + std::to_string(i) + "\r\n");
      for (int t = 0; t < 50 && !done; ++t)
        std::this_thread::sleep_for(milliseconds(100));
    }
  });
  std::this_thread::sleep_for(seconds(6));
  auto start = steady_clock::now();
  EXPECT_EQ(Exchange(setup.commandPort, "PING\r\nEOT\r\n", 15000), "OK\r\nEOT\r\n");
  EXPECT_LT(steady_clock::now() - start, seconds(15));
  // A peer that sends nothing is closed after the 5 s a command line may take.
  Client silent(setup.commandPort);
  start = steady_clock::now();
  EXPECT_TRUE(silent.Closed(10000));
  EXPECT_GE(steady_clock::now() - start, milliseconds(4500));
  EXPECT_LT(steady_clock::now() - start, milliseconds(7000));
  done = true;
  slow.join();
  EXPECT_TRUE(Answers(setup));
  EXPECT_EQ(receptor.Stop(), 0);
}

TEST(PeerFaults, EightSilentPeersKeepTheCommandPortAnswering) {
  ServiceSetup setup;
  Receptor receptor(setup);
  {
    // Every slot held by a peer that sends nothing (each is closed after the
    // 5 s a command line may take): the ping waits its turn.
    std::vector<std::unique_ptr<Client>> silent;
    for (int i = 0; i < 8; ++i)
      silent.push_back(std::make_unique<Client>(setup.commandPort));
    const auto start = steady_clock::now();
    EXPECT_EQ(Exchange(setup.commandPort, "PING\r\nEOT\r\n", 10000), "OK\r\nEOT\r\n");
    std::cout << "the ping was answered after "
              << duration_cast<milliseconds>(steady_clock::now() - start).count() << " ms\n";
  }
  // And again once they have gone.
  EXPECT_EQ(Exchange(setup.commandPort, "PING\r\nEOT\r\n", 10000), "OK\r\nEOT\r\n");
  EXPECT_EQ(receptor.Stop(), 0);
}

TEST(PeerFaults, ADestinationThatDropsConnectionsHoldsAStopNoLongerThanTheConnectLimit) {
  ServiceSetup setup;
  velm_test::DroppingPort nowhere;
  ASSERT_TRUE(nowhere.ready);
  StorageDestination(setup, nowhere.port);
  WriteFile(setup.common + "outbox/Motor.des", "<DesignFile/>");
  Rows(setup.database, R"(INSERT INTO "DesignFile" ("TypeID", "Path") VALUES (3, ?))",
       {setup.common + "outbox/Motor.des"});
  Rows(setup.database, R"(INSERT INTO "DesignLog" ("DesignID", "RemoteUID", "status", "start_datetime", )"
                       R"("finish_datetime", "priority") VALUES (1, 1, 'Waiting', '2019.01.01 00:00:00', )"
                       R"('2019.01.01 00:00:00', 1))");
  Receptor receptor(setup);
  const auto uids = StoreAndSend(setup, 1, "files/");
  // Both the image's association and the design's push are connecting now.
  std::this_thread::sleep_for(seconds(2));
  EXPECT_TRUE(Answers(setup));
  const auto start = steady_clock::now();
  receptor.process().Signal(SIGTERM);
  int code = -1;
  EXPECT_TRUE(receptor.process().WaitFor(30000, code)) << setup.LogText();
  const auto took = steady_clock::now() - start;
  std::cout << "the stop took " << duration_cast<milliseconds>(took).count() << " ms\n";
  EXPECT_LT(took, seconds(13));
  EXPECT_EQ(code, 0) << receptor.process().Output();
  // Nothing was given up: both wait for the next attempt (a push stopped at
  // its start is put back by the next start).
  EXPECT_EQ(Booked(setup)[uids[0]].substr(0, 8), "Waiting/");
  EXPECT_NE(Value(setup.database, R"(SELECT "status" FROM "DesignLog")"), "Aborted");
}

TEST(PeerFaults, APushToAClosedPortWaitsForTheNextAttemptWithTheConnectText) {
  ServiceSetup setup;
  StorageDestination(setup, FreePort()); // nobody listens there
  WriteFile(setup.common + "outbox/Motor.des", "<DesignFile/>");
  Rows(setup.database, R"(INSERT INTO "DesignFile" ("TypeID", "Path") VALUES (3, ?))",
       {setup.common + "outbox/Motor.des"});
  Rows(setup.database, R"(INSERT INTO "DesignLog" ("DesignID", "RemoteUID", "status", "start_datetime", )"
                       R"("finish_datetime", "priority") VALUES (1, 1, 'Waiting', '2019.01.01 00:00:00', )"
                       R"('2019.01.01 00:00:00', 1))");
  Receptor receptor(setup, true, {"VELM_RECEPTOR_EXCHANGE_WAIT_DIVISOR=10"});
  const auto row = [&] {
    return Value(setup.database, R"(SELECT "status" || '/' || COALESCE("info", '') FROM "DesignLog")");
  };
  EXPECT_TRUE(Eventually([&] { return row() != "Waiting/" && row() != "Sending/"; })) << row();
  EXPECT_EQ(row(), "Waiting/Failed to connect to remote workstation.");
  EXPECT_TRUE(Answers(setup));
  EXPECT_EQ(receptor.Stop(), 0);
}

TEST(PeerFaults, FailureStatusesOfTheDestinationAbortOnlyTheirImage) {
  ServiceSetup setup;
  const std::vector<unsigned> statuses = {0xFE00, 0xA000, 0xA801, 0xD000, 0x0300, 0x0001, 0x0000};
  std::vector<TestPeer::Answer> answers;
  for (unsigned s : statuses)
    answers.push_back({s, ""});
  TestPeer peer(answers);
  ASSERT_TRUE(peer.ready);
  StorageDestination(setup, peer.port);
  Receptor receptor(setup);
  const auto uids = StoreAndSend(setup, int(statuses.size()), "files/");
  ASSERT_TRUE(Eventually([&] { return peer.Received().size() == statuses.size(); }, 30000))
      << setup.LogText();
  ASSERT_TRUE(Eventually([&] {
    for (const auto &[uid, booked] : Booked(setup))
      if (booked.rfind("Sending/", 0) == 0 || booked.rfind("Waiting/", 0) == 0)
        return false;
    return Booked(setup).size() == statuses.size();
  }));
  const auto booked = Booked(setup);
  const auto received = peer.Received();
  const std::string host = "Status received from host: ";
  for (size_t i = 0; i < received.size(); ++i) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04x", statuses[i]);
    SCOPED_TRACE(hex);
    const std::string expected = statuses[i] == 0x0000 ? "Sent/Sent ok"
                                 : statuses[i] == 0x0001
                                     ? "Sent/" + host + "Warning: Unknown status (0x0001)... Continuing."
                                     : "Aborted/" + host + "ERROR: Failure status (0x" + hex + ").";
    EXPECT_EQ(booked.at(received[i].second), expected);
  }
  EXPECT_TRUE(Answers(setup));
  EXPECT_EQ(receptor.Stop(), 0);
}

TEST(PeerFaults, AConfigurationWithoutTheSendersServiceListLeavesTheJobWaiting) {
  ServiceSetup setup;
  WriteFile(setup.common + "Config/merge.ini", "[Network]\nListenPort = " + std::to_string(setup.dicomPort) +
                                                   "\n[Storage_SCP_Service_List]\nServices = STANDARD_MR\n");
  TestPeer peer({});
  ASSERT_TRUE(peer.ready);
  StorageDestination(setup, peer.port);
  Receptor receptor(setup);
  const auto uids = StoreAndSend(setup, 3, "files/");
  EXPECT_TRUE(setup.WaitForLog("[Storage_SCU_Service_List]", 10000)) << setup.LogText();
  // Longer than the three attempts that used to abort the whole job.
  std::this_thread::sleep_for(seconds(7));
  for (const std::string &uid : uids)
    EXPECT_EQ(Booked(setup)[uid].substr(0, 8), "Waiting/") << uid;
  EXPECT_TRUE(peer.Received().empty());
  EXPECT_TRUE(Answers(setup));
  EXPECT_EQ(receptor.Stop(), 0);
}

TEST(PeerFaults, AStoredPathThatLeadsOutsideTheStoreIsNotSent) {
  ServiceSetup setup;
  TestPeer peer({});
  ASSERT_TRUE(peer.ready);
  StorageDestination(setup, peer.port);
  Receptor receptor(setup);
  const auto files = WriteSeries(setup.common + "files/", 3, ImageSpec{});
  ASSERT_EQ(StoreSCU(setup, files, nullptr, "STORESCU", false), 0);
  // The first row climbs out of the store, the second's file is a link out of it.
  fs::create_directories(setup.common + "outside");
  fs::copy_file(files[0], setup.common + "outside/1.dcm");
  fs::copy_file(files[1], setup.common + "outside/2.dcm");
  const std::string series = setup.store + "/DOE_JOHN/12/3/";
  Rows(setup.database,
       R"(UPDATE "InstanceTable" SET "Path" = '\..\outside\1.dcm' WHERE "Path" LIKE '%\1.dcm')");
  fs::remove(series + "2.dcm");
  fs::create_symlink(setup.common + "outside/2.dcm", series + "2.dcm");
  const std::string uid = ImageSpec{}.seriesUID + ".";
  Exchange(setup.commandPort,
           "NEWJOB\r\n3\r\n1\r\n1\r\nalice\r\n" + uid + "1\r\n" + uid + "2\r\n" + uid + "3\r\nEOT\r\n", 500);
  ASSERT_TRUE(Eventually([&] { return Booked(setup)[uid + "3"] == "Sent/Sent ok"; }, 30000))
      << setup.LogText();
  EXPECT_EQ(Booked(setup)[uid + "1"], "Aborted/Path outside the image store");
  EXPECT_EQ(Booked(setup)[uid + "2"], "Aborted/Path outside the image store");
  ASSERT_EQ(peer.Received().size(), 1u);
  EXPECT_EQ(peer.Received()[0].second, uid + "3");
  EXPECT_NE(setup.LogText().find("Path outside the image store: \\..\\outside\\1.dcm"), std::string::npos)
      << setup.LogText();
  EXPECT_TRUE(Answers(setup));
  EXPECT_EQ(receptor.Stop(), 0);
}

TEST(PeerFaults, ARefusedChangedCopyLeavesTheSeriesRowAsItsStoredFilesAre) {
  ServiceSetup setup;
  Receptor receptor(setup);
  ImageSpec spec;
  spec.seriesDescription = "First";
  WriteImage(setup.common + "first.dcm", spec);
  ASSERT_EQ(StoreSCU(setup, {setup.common + "first.dcm"}), 0);
  // The same UIDs with other pixels and another description.
  spec.seriesDescription = "Second";
  spec.instance = 2;
  WriteImage(setup.common + "second.dcm", spec);
  StoreSCU(setup, {setup.common + "second.dcm"});
  EXPECT_EQ(Value(setup.database, R"(SELECT "SerDes" FROM "SeriesLevel")"), "First");
  EXPECT_EQ(Value(setup.database, R"(SELECT COUNT(*) FROM "ImageLevel")"), "1");
  DcmFileFormat kept;
  ASSERT_TRUE(kept.loadFile((setup.store + "/DOE_JOHN/12/3/1.dcm").c_str()).good());
  OFString instance;
  kept.getDataset()->findAndGetOFString(DCM_InstanceNumber, instance);
  EXPECT_EQ(std::string(instance.c_str()), "1");
  EXPECT_TRUE(Answers(setup));
  EXPECT_EQ(receptor.Stop(), 0);
}

namespace {

// A destination that takes connections and never answers: it reads what
// comes until the caller closes; when its first connection came and ended.
class MuteDestination {
public:
  MuteDestination() {
    fListener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    ready = ::bind(fListener, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 && ::listen(fListener, 4) == 0;
    if (ready)
      fThread = std::thread([this] { Serve(); });
  }
  ~MuteDestination() {
    fStop = true;
    if (fThread.joinable())
      fThread.join();
    ::close(fListener);
  }
  int port = FreePort();
  bool ready = false;
  std::atomic<bool> ended{false};
  steady_clock::time_point accepted, closed;

private:
  bool Wait(int s) {
    pollfd p{s, POLLIN, 0};
    while (!fStop)
      if (::poll(&p, 1, 50) > 0)
        return true;
    return false;
  }
  void Serve() {
    if (!Wait(fListener))
      return;
    const int c = ::accept(fListener, nullptr, nullptr);
    accepted = steady_clock::now();
    char buf[65536];
    while (Wait(c))
      if (::recv(c, buf, sizeof buf, 0) <= 0) {
        closed = steady_clock::now();
        ended = true;
        break;
      }
    ::close(c);
  }
  int fListener = -1;
  std::atomic<bool> fStop{false};
  std::thread fThread;
};

// The status of the job's study row (beside the row of its reception).
std::string JobStatus(const ServiceSetup &s) {
  return Value(s.database, R"(SELECT "status" FROM "StudiesLog" WHERE "status" <> 'Received')");
}

} // namespace

TEST(PeerFaults, UnfinishedAssociationRequestsHoldUpNoScannerAndAreClosedSoon) {
  ServiceSetup setup;
  Receptor receptor(setup);
  const auto files = WriteSeries(setup.common + "files/", 1, ImageSpec{});
  // From one address: two callers that send nothing, one that sends its
  // request's first bytes one every 2 s.
  const auto start = steady_clock::now();
  Client silent1(setup.dicomPort, "127.0.0.2"), silent2(setup.dicomPort, "127.0.0.2");
  Client trickling(setup.dicomPort, "127.0.0.2");
  std::atomic<bool> done{false};
  std::thread trickle([&] {
    const std::string head("\x01\x00\x00\x00\x00\x44", 6);
    for (size_t i = 0; i < head.size() && !done; ++i) {
      trickling.Send(head.substr(i, 1));
      for (int t = 0; t < 20 && !done; ++t)
        std::this_thread::sleep_for(milliseconds(100));
    }
  });
  std::this_thread::sleep_for(milliseconds(200));
  const auto scanner = steady_clock::now();
  std::string output;
  EXPECT_EQ(StoreSCU(setup, files, &output, "SCANNER"), 0) << output;
  EXPECT_LT(steady_clock::now() - scanner, seconds(10));
  // Each unfinished request is given up after its few seconds.
  for (Client *c : {&silent1, &silent2, &trickling})
    EXPECT_TRUE(c->Closed(10000));
  EXPECT_LT(steady_clock::now() - start, seconds(10));
  done = true;
  trickle.join();
  // One address has at most eight unfinished requests: a ninth connection
  // is closed at once, while the eight wait, and another address still gets in.
  std::vector<std::unique_ptr<Client>> eight;
  for (int i = 0; i < 8; ++i)
    eight.push_back(std::make_unique<Client>(setup.dicomPort, "127.0.0.3"));
  Client ninth(setup.dicomPort, "127.0.0.3");
  EXPECT_TRUE(ninth.Closed(2000));
  Client other(setup.dicomPort, "127.0.0.4");
  for (const auto &c : eight)
    EXPECT_FALSE(c->Closed(1));
  EXPECT_FALSE(other.Closed(1));
  EXPECT_TRUE(setup.WaitForLog("Association aborted during negotiation"));
  EXPECT_EQ(Value(setup.database, R"(SELECT COUNT(*) FROM "InstanceTable")"), "1");
  EXPECT_TRUE(Answers(setup));
  EXPECT_EQ(receptor.Stop(), 0);
}

TEST(PeerFaults, AStopEndsSoonWhileADestinationStopsReadingInTheMiddleOfAnImage) {
  ServiceSetup setup;
  TestPeer stalled({}, 0, false, true);
  ASSERT_TRUE(stalled.ready);
  StorageDestination(setup, stalled.port);
  Receptor receptor(setup);
  // 32 MiB of pixels: more than the system buffers between the two hold.
  ImageSpec big;
  big.size = 4096;
  const auto uids = StoreAndSend(setup, 1, "big/", big);
  ASSERT_TRUE(Eventually([&] { return stalled.associated && JobStatus(setup) == "Sending"; }, 40000))
      << setup.LogText();
  // The send is blocked in the middle of the image by now.
  std::this_thread::sleep_for(seconds(1));
  const auto start = steady_clock::now();
  receptor.process().Signal(SIGTERM);
  int code = -1;
  EXPECT_TRUE(receptor.process().WaitFor(60000, code)) << setup.LogText();
  const auto took = steady_clock::now() - start;
  std::cout << "the stop took " << duration_cast<milliseconds>(took).count() << " ms\n";
  EXPECT_LT(took, seconds(25));
  EXPECT_EQ(code, 0) << receptor.process().Output();
  EXPECT_EQ(Booked(setup)[uids[0]].substr(0, 8), "Waiting/");
}

TEST(PeerFaults, ADestinationThatNeverAnswersTheAssociationRequestLeavesTheJobWaiting) {
  ServiceSetup setup;
  MuteDestination mute;
  ASSERT_TRUE(mute.ready);
  StorageDestination(setup, mute.port);
  Receptor receptor(setup);
  const auto uids = StoreAndSend(setup, 2, "files/");
  ASSERT_TRUE(Eventually([&] { return mute.ended.load(); }, 40000)) << setup.LogText();
  const auto waited = mute.closed - mute.accepted;
  std::cout << "the service waited " << duration_cast<milliseconds>(waited).count() << " ms for an answer\n";
  // The mute destination notes its accept a moment after the service's
  // connect: on a busy machine that moment can take a second or two.
  EXPECT_GE(waited, seconds(7));
  EXPECT_LT(waited, seconds(25));
  // Tried again at the next attempt, as after a refused connection.
  const std::string info = "Waiting/No association could be established to PEER \n" +
                           std::string(plat::MC_Error_Message(plat::MC_TIMEOUT));
  EXPECT_TRUE(Eventually([&] { return Booked(setup)[uids[0]] == info; }, 5000)) << Booked(setup)[uids[0]];
  EXPECT_EQ(Booked(setup)[uids[1]].substr(0, 8), "Waiting/");
  EXPECT_TRUE(Answers(setup));
  EXPECT_EQ(receptor.Stop(), 0);
}

TEST(PeerFaults, ADestinationThatNeverAnswersAStoreHasTheJobWaitingAfterTheResponseTimeout) {
  ServiceSetup setup;
  std::ofstream(setup.common + "Config/Receptor.ini", std::ios::app) << "StoreResponseTimeout=3\n";
  TestPeer sleeping({}, 120000);
  ASSERT_TRUE(sleeping.ready);
  StorageDestination(setup, sleeping.port);
  Receptor receptor(setup);
  const auto uids = StoreAndSend(setup, 2, "files/");
  ASSERT_TRUE(Eventually([&] { return JobStatus(setup) == "Sending"; }, 40000)) << setup.LogText();
  const auto sending = steady_clock::now();
  EXPECT_TRUE(Eventually([&] { return JobStatus(setup) == "Waiting"; }, 20000)) << JobStatus(setup);
  const auto took = steady_clock::now() - sending;
  std::cout << "the answer was given up after " << duration_cast<milliseconds>(took).count() << " ms\n";
  EXPECT_LT(took, seconds(9));
  EXPECT_EQ(sleeping.Received().size(), 1u);
  EXPECT_EQ(Booked(setup)[uids[1]], "Waiting/");
  EXPECT_TRUE(Answers(setup));
  EXPECT_EQ(receptor.Stop(), 0);
}

namespace {

// A study of n images of its own stored under the setup's title; its
// instance UIDs as the rows of a job.
std::vector<std::vector<std::string>> StoreStudy(const ServiceSetup &s, int study, int n) {
  ImageSpec spec;
  spec.studyUID = ImageSpec{}.studyUID + "." + std::to_string(study);
  spec.seriesUID = spec.studyUID + ".1";
  EXPECT_EQ(StoreSCU(s, WriteSeries(s.common + "study" + std::to_string(study), n, spec), nullptr, "SCANNER",
                     false),
            0);
  std::vector<std::vector<std::string>> rows;
  for (int i = 1; i <= n; ++i)
    rows.push_back({spec.seriesUID + "." + std::to_string(i)});
  return rows;
}

void SendJobTo(const ServiceSetup &s, int remote, int priority,
               const std::vector<std::vector<std::string>> &rows) {
  std::string job = "NEWJOB\r\n" + std::to_string(rows.size()) + "\r\n" + std::to_string(remote) + "\r\n" +
                    std::to_string(priority) + "\r\nalice\r\n";
  for (const auto &row : rows)
    job += row[0] + "\r\n";
  Exchange(s.commandPort, job + "EOT\r\n", 500);
}

std::string TimeText(std::time_t t) {
  std::tm local{};
  localtime_r(&t, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y.%m.%d %H:%M:%S", &local);
  return text;
}

} // namespace

TEST(PeerFaults, ADestinationThatIsDownHoldsBackNoJobBehindItAndKeepsItsPace) {
  ServiceSetup setup;
  Receptor receptor(setup);
  const ForwardingPeer live(setup);
  // Nothing listens on the second destination's port.
  Rows(setup.database,
       R"(INSERT INTO "RemoteEntities" ("uid", "name", "storageSCPTitle", "storageNode", "storagePort") )"
       R"(VALUES (2, 'DEAD', 'DEAD', '127.0.0.1', ?))",
       {std::to_string(FreePort())});
  const auto dead = StoreStudy(setup, 1, 1), big = StoreStudy(setup, 2, 40), small = StoreStudy(setup, 3, 3);
  auto attempts = [&] { return Occurrences(setup.LogText(), "Sending images to DEAD"); };
  auto deadJob = [&] {
    return Value(setup.database, R"(SELECT "status" FROM "StudiesLog" WHERE "RemoteUID" = 2)");
  };
  auto sentOf = [&](const std::vector<std::vector<std::string>> &rows) {
    const auto booked = Booked(setup);
    size_t n = 0;
    for (const auto &row : rows)
      n += booked.count(row[0]) && booked.at(row[0]).substr(0, 5) == "Sent/";
    return n;
  };

  // Urgent, so that it stays ahead of the others whenever its last attempt was.
  SendJobTo(setup, 2, 2, dead);
  ASSERT_TRUE(Eventually([&] { return attempts() >= 1; }, 30000)) << setup.LogText();
  // Its retry is kept out of the rest of this test however slow the machine
  // (the last attempt an hour ahead), until the test brings it on.
  Rows(setup.database, R"(UPDATE "StudiesLog" SET "finish_datetime" = ? WHERE "RemoteUID" = 2)",
       {TimeText(std::time(nullptr) + 3600)});
  const auto announced = steady_clock::now();
  SendJobTo(setup, 1, 1, big);
  SendJobTo(setup, 1, 1, small);
  // Sent at once, the job of three too, though the first job waits for its
  // retry ahead of them.
  EXPECT_TRUE(Eventually([&] { return sentOf(big) == big.size(); }, 30000)) << sentOf(big) << " sent\n"
                                                                            << setup.LogText();
  std::cout << "the live job was sent "
            << duration_cast<milliseconds>(steady_clock::now() - announced).count()
            << " ms after its NEWJOB\n";
  EXPECT_TRUE(Eventually([&] { return sentOf(small) == small.size(); }, 30000)) << setup.LogText();
  std::cout << "the job of three was sent "
            << duration_cast<milliseconds>(steady_clock::now() - announced).count()
            << " ms after the NEWJOB\n";
  EXPECT_EQ(live.Arrived().size(), big.size() + small.size());
  // The NEWJOBs behind it bought the job to the dead destination no attempt.
  EXPECT_EQ(attempts(), 1u) << setup.LogText();
  EXPECT_EQ(deadJob(), "Waiting");

  // Past its retry wait it is tried again, and waits again.
  const std::time_t now = std::time(nullptr);
  Rows(setup.database,
       R"(UPDATE "StudiesLog" SET "start_datetime" = ?, "finish_datetime" = ? WHERE "RemoteUID" = 2)",
       {TimeText(now - 130), TimeText(now - 121)});
  EXPECT_TRUE(Eventually([&] { return attempts() == 2; }, 20000)) << setup.LogText();
  EXPECT_EQ(deadJob(), "Waiting");
  // Tried for more than a day, it is given up.
  Rows(setup.database, R"(UPDATE "StudiesLog" SET "start_datetime" = ? WHERE "RemoteUID" = 2)",
       {TimeText(std::time(nullptr) - 86400 - 150)});
  EXPECT_TRUE(Eventually([&] { return deadJob() == "Aborted"; }, 20000)) << setup.LogText();
  EXPECT_EQ(Booked(setup)[dead[0][0]],
            "Aborted/Pushing has been attempted for more than 24 hours without success -> aborted");
  EXPECT_TRUE(Answers(setup));
  EXPECT_EQ(receptor.Stop(), 0);
}
