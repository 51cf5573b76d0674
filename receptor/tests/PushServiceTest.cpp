// Design and session pushes between two running services, each the other's
// remote workstation, each with its own product folder, database and
// command port.
#include "receptor/tests/Scratch.h"
#include "receptor/tests/ServiceTestSupport.h"

#include "receptor/forwarding/TPushModule.h"
#include "receptor/service/ServiceJobLog.h"

#include "studydb/tests/StudyDbTestEnv.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

using namespace receptor_test;
using namespace std::chrono;
using studydb_test::Rows;
using studydb_test::Value;
namespace fs = std::filesystem;

namespace {

// Adds `other` to the database of `self` as a remote workstation on the loopback address, at the
// command port `other` was given. The name is bound as a parameter while the port is spliced into
// the SQL as text. The uid is fixed at 1, the RemoteUID that the DesignLog and SessionLog rows
// below point to.
void PeerOf(const ServiceSetup &self, const std::string &name, const ServiceSetup &other) {
  Rows(self.database,
       R"(INSERT INTO "RemoteEntities" ("uid", "name", "quillNode", "quillPort") VALUES )"
       R"((1, ?, '127.0.0.1', )" +
           std::to_string(other.commandPort) + ")",
       {name});
}

// \xFC is a single Windows-1252 byte and not valid UTF-8 by itself, so the byte comparison at the
// end fails if the text is re-encoded on the way. The blanks around the values matter too: the
// receiver's row must hold 4.77.1 and 10 without them.
const char *kDesign =
    "<?xml version=\"1.0\" encoding=\"Windows-1252\"?>\n<DesignFile><VersionInfo><Date> 20190228 "
    "</Date><UID> 4.77.1 </UID></VersionInfo><PatientInfo><PatientName> M\xFCller </PatientName>"
    "</PatientInfo><Settings><Volumes> 10 </Volumes><Slices> 5 </Slices><RepetitionTime> 2.5 "
    "</RepetitionTime></Settings></DesignFile>\n";

} // namespace

TEST(PushService, ADesignAndASessionArePushedToTheOtherService) {
  ServiceSetup receiver; // B
  ServiceSetup sender;   // A
  PeerOf(sender, "B", receiver);
  PeerOf(receiver, "A", sender);

  const std::string outbox = sender.common + "outbox/";
  WriteFile(outbox + "Motor.des", kDesign);
  Rows(sender.database, R"(INSERT INTO "DesignFile" ("TypeID", "Path", "DesignUID") VALUES (3, ?, '4.77.1'))",
       {outbox + "Motor.des"});
  // DesignID 1 is the row inserted just above, the first in a new table, and RemoteUID 1 is the
  // peer from PeerOf. The job is already waiting when the service starts.
  Rows(sender.database, R"(INSERT INTO "DesignLog" ("DesignID", "RemoteUID", "status", "start_datetime", )"
                        R"("finish_datetime", "priority") VALUES (1, 1, 'Waiting', '2019.01.01 00:00:00', )"
                        R"('2019.01.01 00:00:00', 1))");
  // A session as the sender received it: its file under its bare name, the
  // further files by their paths, all in its Sessions folder. A second one
  // names a further file elsewhere.
  const std::string sessions = sender.common + "Sessions/";
  // The two BOLD elements are what the receiver's BoldSeries of 2 is checked against.
  WriteFile(sessions + "S1.xml", "<Session><SessionName>Motor study</SessionName><BOLD/><BOLD/></Session>\n");
  WriteFile(sessions + "a.voi", std::string(300, 'v'));
  WriteFile(sessions + "b.txt", ""); // an empty further file
  WriteFile(sessions + "S2.xml", "<Session><SessionName>Other</SessionName></Session>\n");
  // The file does exist, so the second session has to fail because of where the file lies and not
  // because it is missing.
  WriteFile(outbox + "x.voi", "not a session's");
  // The order of insertion gives S1.xml the id 1 and S2.xml the id 2, which the log rows below
  // rely on.
  for (const char *file : {"S1.xml", "S2.xml"})
    Rows(sender.database, R"(INSERT INTO "SessionFile" ("Path", "SessionName") VALUES (?, 'Motor study'))",
         {file});
  for (int session : {1, 2})
    Rows(sender.database,
         R"(INSERT INTO "SessionLog" ("SessionID", "RemoteUID", "status", "start_datetime", )"
         R"("finish_datetime", "priority") VALUES (?, 1, 'Waiting', '2019.01.01 00:00:00', )"
         R"('2019.01.01 00:00:00', 1))",
         {std::to_string(session)});
  for (const std::string &file : {sessions + "a.voi", sessions + "b.txt"})
    Rows(sender.database,
         R"(INSERT INTO "FilesLog" ("LogSesUID", "Path", "status") VALUES (1, ?, 'Waiting'))", {file});
  Rows(sender.database, R"(INSERT INTO "FilesLog" ("LogSesUID", "Path", "status") VALUES (2, ?, 'Waiting'))",
       {outbox + "x.voi"});

  // Each process takes its product folder from the environment it starts with.
  setenv("VELM_COMMON_DIR", receiver.common.c_str(), 1);
  Receptor b(receiver);
  // This must stay after the construction of `b`: set earlier, it would replace the receiver's
  // folder and both services would work in the sender's.
  setenv("VELM_COMMON_DIR", sender.common.c_str(), 1);
  Receptor a(sender, true, {"VELM_RECEPTOR_EXCHANGE_WAIT_DIVISOR=10"});

  const auto status = [&](const char *table, int id = 1) {
    // Gives status and info as one string, such as Sent/Sent ok. COALESCE is needed because
    // joining a NULL info would make the whole result NULL. The table's first letter picks the key
    // column: D for DesignLog gives LogDesUID, otherwise LogSesUID.
    return Value(sender.database, std::string("SELECT \"status\" || '/' || COALESCE(\"info\", '') FROM \"") +
                                      table + "\" WHERE \"" + (table[0] == 'D' ? "LogDesUID" : "LogSesUID") +
                                      "\" = " + std::to_string(id));
  };
  EXPECT_TRUE(Eventually([&] { return status("DesignLog") == "Sent/Sent ok"; })) << status("DesignLog");
  EXPECT_TRUE(Eventually([&] { return status("SessionLog") == "Sent/Sent ok"; })) << status("SessionLog");
  // Read once without waiting, so both file rows must be marked by the time their session shows as
  // sent. The row of x.voi must not be among them.
  EXPECT_EQ(Value(sender.database, R"(SELECT COUNT(*) FROM "FilesLog" WHERE "status" = 'Sent')"), "2");
  // Waits for an abort of any kind; the exact comparison after it then shows a wrong reason as a
  // text difference instead of a time-out.
  EXPECT_TRUE(Eventually([&] { return status("SessionLog", 2).rfind("Aborted/", 0) == 0; }))
      << status("SessionLog", 2);
  EXPECT_EQ(status("SessionLog", 2), "Aborted/File outside the Sessions folder. (" + outbox + "x.voi)");

  // The design's copy, registered under the same identifier; nothing logged.
  const auto design =
      Rows(receiver.database, R"(SELECT "DesignUID", "Path", "Volumes", "TypeID" FROM "DesignFile")");
  // Has to be an ASSERT, since the lines below index the first row.
  ASSERT_EQ(design.size(), 1u) << receiver.LogText();
  EXPECT_EQ(design[0][0], "4.77.1");
  EXPECT_EQ(design[0][2], "10");
  EXPECT_EQ(design[0][3], "3");
  EXPECT_EQ(ReadFile(design[0][1]), kDesign);
  EXPECT_EQ(Value(receiver.database, R"(SELECT COUNT(*) FROM "DesignLog")"), "0");

  // The session's three files, its file row, its log row and two files rows.
  std::set<std::string> names;
  // Collected in a set because directory iteration has no defined order.
  for (const auto &e : fs::directory_iterator(receiver.common + "Sessions/"))
    names.insert(e.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"S1.xml", "a.voi", "b.txt"})); // nothing of the second
  EXPECT_EQ(ReadFile(receiver.common + "Sessions/a.voi"), std::string(300, 'v'));
  EXPECT_EQ(Rows(receiver.database, R"(SELECT "SessionName", "BoldSeries", "Path" FROM "SessionFile")"),
            (std::vector<std::vector<std::string>>{{"Motor study", "2", "S1.xml"}}));
  EXPECT_EQ(Value(receiver.database, R"(SELECT "status" || '/' || "info" FROM "SessionLog")"),
            "Received/127.0.0.1");
  EXPECT_EQ(Value(receiver.database, R"(SELECT COUNT(*) FROM "FilesLog" WHERE "status" = 'Received')"), "2");

  // The sender stops first, while its peer is still up, and its log is searched only after that.
  EXPECT_EQ(a.Stop(), 0);
  EXPECT_EQ(b.Stop(), 0);
  EXPECT_NE(sender.LogText().find("Design pushed to B"), std::string::npos) << sender.LogText();
  EXPECT_NE(sender.LogText().find("Session pushed to B"), std::string::npos);
}

namespace {

// One design job to the receiver; its outcome as the pusher writes it.
class OneDesign : public NullJobLog {
public:
  OneDesign(std::string path, int port) : fPath(std::move(path)), fPort(port) {}
  // Ignores the job number and names the same file and peer for each job.
  std::unique_ptr<std::vector<std::string>> GetDesignTransfer(int, std::string &name, std::string &node,
                                                              std::string &port) override {
    name = "B";
    node = "127.0.0.1";
    port = std::to_string(fPort);
    return std::make_unique<std::vector<std::string>>(1, fPath);
  }
  // Keeps just the last update, as the status number, a blank and the info, for example "1 Sent
  // ok".
  void UpdateDesignStatus(int, int s, const std::string &info) override {
    outcome = std::to_string(s) + " " + info;
  }
  std::string outcome;

private:
  std::string fPath;
  int fPort;
};

} // namespace

TEST(PushService, DesignChunksAsTheServiceCountsThem) {
  ServiceSetup receiver;
  Receptor b(receiver);
  // A design of 250 bytes the receiver registers; 50 and 0 bytes it refuses.
  std::string design =
      "<?xml version=\"1.0\" encoding=\"Windows-1252\"?>\n<DesignFile><VersionInfo><UID>4.77.2"
      "</UID></VersionInfo><PatientInfo/><Settings><Volumes>10</Volumes><Slices>5</Slices>"
      "<RepetitionTime>2.5</RepetitionTime></Settings></DesignFile>\n";
  // Guards the subtraction below: the sizes are unsigned, so a design longer than 250 bytes would
  // wrap round to a huge padding length.
  ASSERT_LT(design.size(), 250u);
  // The padding goes in before the closing tag, so the XML stays well formed and only the size
  // changes.
  design.insert(design.find("</DesignFile>"), std::string(250 - design.size(), ' '));
  ASSERT_EQ(design.size(), 250u);
  struct Case {
    std::string bytes;
    int chunks;
    std::string outcome;
  };
  // The counts work out at 2 bytes a chunk for 250 bytes and 1 byte a chunk for 50. The 50-byte
  // file is refused with its full count sent, so the refusal does not cut the transfer short.
  const Case cases[] = {
      {design, 125, "1 Sent ok"},
      {std::string(50, ' '), 50,
       "2 Remote failure when pushing design file to workstation.\nError:\tFailed to save file. Insert in "
       "database failed."},
      {"", 0,
       "2 Remote failure when pushing design file to workstation.\nError:\tFailed to save file. Insert in "
       "database failed."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.bytes.size());
    // The size in the name keeps the cases apart: d250.des, d50.des and d0.des.
    const std::string path = receiver.common + "outbox/d" + std::to_string(c.bytes.size()) + ".des";
    WriteFile(path, c.bytes);
    // A new log and push module for each case, so that no outcome or chunk count carries over from
    // the one before.
    OneDesign log(path, receiver.commandPort);
    receptor::TPushModule push(log);
    ASSERT_TRUE(push.PrepareDesignPush(1));
    // Runs in the test's own process and must finish the exchange before it returns, as the count
    // and the outcome are read straight after it.
    push.Push();
    EXPECT_EQ(push.getChunksSent(), c.chunks);
    EXPECT_EQ(log.outcome, c.outcome);
  }
  EXPECT_EQ(Value(receiver.database, R"(SELECT "DesignUID" FROM "DesignFile")"), "4.77.2");
  EXPECT_EQ(b.Stop(), 0);
}
