// The pushing side of ADDDESIGN and ADDSESSION against listeners of the
// test that play the receiver (well or badly), with the job rows on the
// real engine. The exchange waits are shortened a hundredfold.

#include "receptor/forwarding/TPushModule.h"

#include "receptor/forwarding/PushThread.h"

#include "receptor/joblog/TLogDBModule.h"
#include "receptor/log/LogUnit.h"
#include "receptor/service/ReceptorFilesFolders.h"
#include "studydb/tests/StudyDbTestEnv.h"
#include "testsupport/FreePort.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using receptor::TLogDBModule;
using receptor::TPushModule;
using studydb_test::Rows;
using studydb_test::Value;
namespace fs = std::filesystem;

namespace {

// One connection of a listener on a loopback port.
struct Peer {
  int fd;
  std::string Line() {
    std::string line;
    char c;
    while (::recv(fd, &c, 1, 0) == 1) {
      line += c;
      if (line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0)
        return line.substr(0, line.size() - 2);
    }
    return line;
  }
  // What has arrived, waiting for at least one byte.
  std::string Some() {
    char buf[65536];
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    return n > 0 ? std::string(buf, size_t(n)) : std::string();
  }
  void Send(const std::string &text) { (void)!::send(fd, text.data(), text.size(), MSG_NOSIGNAL); }
};

// Accepts connections on a free port and serves each with `serve`; the
// connection is closed when serve returns, or at the end for a silent one.
class Listener {
public:
  explicit Listener(std::function<void(Peer &)> serve) : fServe(std::move(serve)) {
    fSocket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    EXPECT_EQ(::bind(fSocket, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    ::listen(fSocket, 8);
    fThread = std::thread([this] {
      for (;;) {
        const int c = ::accept(fSocket, nullptr, nullptr);
        if (c < 0 || fStop)
          break;
        ++accepted;
        Peer peer{c};
        fServe(peer);
        fOpen.push_back(c);
      }
    });
  }
  ~Listener() {
    fStop = true;
    ::shutdown(fSocket, SHUT_RDWR);
    ::close(fSocket);
    fThread.join();
    for (int c : fOpen)
      ::close(c);
  }
  int port = velm_test::FreePort();
  std::atomic<int> accepted{0};

private:
  std::function<void(Peer &)> fServe;
  int fSocket = -1;
  std::atomic<bool> fStop{false};
  std::thread fThread;
  std::vector<int> fOpen;
};

// A receiver that takes the design and acknowledges every round; the sizes
// of the rounds it got. Without `eot`, its final answer lacks the "EOT".
struct GoodDesignReceiver {
  explicit GoodDesignReceiver(bool eot = true) : eot(eot) {}
  void operator()(Peer &p) {
    std::vector<std::string> lines;
    for (int i = 0; i < 4; ++i)
      lines.push_back(p.Line());
    header = lines[0] + "|" + lines[1] + "|" + lines[2] + "|" + lines[3];
    const long size = std::stol(lines[2]);
    p.Send("OK\r\n");
    long total = 0;
    while (total < size) {
      const std::string got = p.Some();
      if (got.empty())
        return;
      rounds.push_back(got.size());
      total += long(got.size());
      p.Send(std::to_string(total) + "\r\n");
    }
    last = p.Line();
    p.Send(std::to_string(total) + "\r\nOK\r\n" + (eot ? "EOT\r\n" : ""));
  }
  bool eot;
  std::string header, last;
  std::vector<size_t> rounds;
};

// A job log whose remote workstation has the given port text, and whose
// sessions have the given files.
class Rigged : public TLogDBModule {
public:
  using TLogDBModule::TLogDBModule;
  std::unique_ptr<std::vector<std::string>> GetDesignTransfer(int id, std::string &name, std::string &node,
                                                              std::string &port) override {
    auto files = TLogDBModule::GetDesignTransfer(id, name, node, port);
    if (!portText.empty())
      port = portText;
    return files;
  }
  std::unique_ptr<std::vector<std::string>> GetSessionTransfer(int id, std::string &name, std::string &node,
                                                               std::string &port) override {
    auto files = TLogDBModule::GetSessionTransfer(id, name, node, port);
    if (files && sessionFiles)
      *files = *sessionFiles;
    return files;
  }
  std::string portText;
  std::unique_ptr<std::vector<std::string>> sessionFiles;
};

struct PushModuleTest : ::testing::Test {
  void SetUp() override {
    TPushModule::WaitDivisor = 100;
    fs::create_directories(folder);
  }
  void TearDown() override { TPushModule::WaitDivisor = 1; }
  // A design job of a file of `size` bytes (missing when negative) to the port.
  int DesignJob(int port, long size, const std::string &name = "Motor.des") {
    const std::string path = folder + name;
    if (size >= 0)
      std::ofstream(path, std::ios::binary) << std::string(size_t(size), 'd');
    Remote(port);
    Rows(db, R"(INSERT INTO "DesignFile" ("TypeID", "Path") VALUES (3, ?))", {path});
    Rows(db, R"(INSERT INTO "DesignLog" ("DesignID", "RemoteUID", "status", "priority") VALUES )"
             R"(((SELECT MAX("DesignID") FROM "DesignFile"), 1, 'Sending', 1))");
    return std::stoi(Value(db, R"(SELECT MAX("LogDesUID") FROM "DesignLog")"));
  }
  int SessionJob(int port, const std::vector<std::string> &further) {
    Remote(port);
    std::ofstream(folder + "S1.xml") << "<s><BOLD/></s>";
    Rows(db, R"(INSERT INTO "SessionFile" ("Path") VALUES (?))", {folder + "S1.xml"});
    Rows(db, R"(INSERT INTO "SessionLog" ("SessionID", "RemoteUID", "status", "priority") VALUES )"
             R"(((SELECT MAX("SessionID") FROM "SessionFile"), 1, 'Sending', 1))");
    const std::string id = Value(db, R"(SELECT MAX("LogSesUID") FROM "SessionLog")");
    for (const std::string &path : further)
      Rows(db,
           "INSERT INTO \"FilesLog\" (\"LogSesUID\", \"Path\", \"status\") VALUES (" + id + ", ?, 'Sending')",
           {path});
    return std::stoi(id);
  }
  // The remote workstation 1 at the port.
  void Remote(int port) {
    Rows(db, R"(UPDATE OR INSERT INTO "RemoteEntities" ("uid", "name", "quillNode", "quillPort") VALUES )"
             R"((1, 'WS2', '127.0.0.1', )" +
                 std::to_string(port) + ") MATCHING (\"uid\")");
  }
  // status and info of the job row.
  std::vector<std::string> Design(int id) {
    return Rows(db,
                "SELECT \"status\", \"info\" FROM \"DesignLog\" WHERE \"LogDesUID\" = " + std::to_string(id))
        .at(0);
  }
  std::vector<std::string> Session(int id) {
    return Rows(db,
                "SELECT \"status\", \"info\" FROM \"SessionLog\" WHERE \"LogSesUID\" = " + std::to_string(id))
        .at(0);
  }
  bool PushDesign(int id) {
    TPushModule m(*log);
    EXPECT_TRUE(m.PrepareDesignPush(id));
    return m.Push();
  }
  bool PushSession(int id) {
    TPushModule m(*log);
    EXPECT_TRUE(m.PrepareSessionPush(id));
    return m.Push();
  }
  std::string TextLog() {
    std::string text;
    for (const auto &e : fs::directory_iterator(ReceptorFilesFolders::getLogFolder())) {
      std::stringstream s;
      s << std::ifstream(e.path()).rdbuf();
      text += s.str();
    }
    return text;
  }

  std::string db = studydb_test::FreshDatabase();
  std::string folder = studydb_test::Scratch() + "push-" + std::to_string(::getpid()) + "/";
  std::unique_ptr<Rigged> log = std::make_unique<Rigged>(db);
};

} // namespace

TEST_F(PushModuleTest, ADesignGoesInChunksOfAHundredthAcknowledgedOneByOne) {
  struct Case {
    long size;
    size_t chunk, rounds;
    bool eot;
  };
  for (const Case &c :
       {Case{250, 2, 125, true}, Case{50, 1, 50, true}, Case{0, 0, 0, true}, Case{7, 1, 7, false}}) {
    SCOPED_TRACE(c.size);
    GoodDesignReceiver receiver(c.eot);
    int id = 0;
    {
      Listener l([&](Peer &p) { receiver(p); });
      id = DesignJob(l.port, c.size, "d" + std::to_string(c.size) + ".des");
      EXPECT_TRUE(PushDesign(id));
    }
    EXPECT_EQ(receiver.header,
              "ADDDESIGN|d" + std::to_string(c.size) + ".des|" + std::to_string(c.size) + "|EOT");
    EXPECT_EQ(receiver.rounds.size(), c.rounds);
    for (size_t n : receiver.rounds)
      EXPECT_EQ(n, c.chunk);
    EXPECT_EQ(receiver.last, "EOT");
    // A final "OK" without "EOT" is a success too.
    EXPECT_EQ(Design(id), (std::vector<std::string>{"Sent", "Sent ok"}));
  }
}

TEST_F(PushModuleTest, ReceiversThatDoNotTakeTheDesign) {
  {
    // Accepts, never answers: no connection to speak of, tried again.
    Listener silent([](Peer &) {});
    const int id = DesignJob(silent.port, 10);
    EXPECT_FALSE(PushDesign(id));
    EXPECT_EQ(Design(id), (std::vector<std::string>{"Waiting", "Failed to connect to remote workstation."}));
    EXPECT_NE(TextLog().find("DesignPush: Failed to connect to remote workstation."), std::string::npos);
  }
  {
    // The receiver's refusal of a header without "EOT": given up.
    Listener refusing([](Peer &p) {
      for (int i = 0; i < 4; ++i)
        p.Line();
      p.Send("0\r\nFAIL\r\nMissing 'EOT' in transfer\r\nEOT\r\n");
    });
    const int id = DesignJob(refusing.port, 10);
    EXPECT_FALSE(PushDesign(id));
    EXPECT_EQ(Design(id),
              (std::vector<std::string>{
                  "Aborted", "Remote failure when pushing design file to workstation. Error:\tMissing "
                             "'EOT' in transfer"}));
  }
}

TEST_F(PushModuleTest, FailuresBeforeTheExchange) {
  std::string got;
  Listener l([&](Peer &p) { got += p.Some(); });
  // A port that is no number: tried again.
  log->portText = "abc";
  int id = DesignJob(l.port, 10);
  EXPECT_FALSE(PushDesign(id));
  EXPECT_EQ(Design(id),
            (std::vector<std::string>{"Waiting", "Failed communicating with remote workstation. 'abc' "
                                                 "is not a valid integer value"}));
  log->portText.clear();
  // A design file that is gone.
  id = DesignJob(l.port, -1, "gone.des");
  EXPECT_FALSE(PushDesign(id));
  EXPECT_EQ(Design(id), (std::vector<std::string>{"Aborted", "File not found. ( " + folder + "gone.des)"}));

  // A session's second file is gone: connected, nothing sent.
  for (int i = 0; i < 100 && l.accepted < 1; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const int before = l.accepted;
  EXPECT_EQ(before, 1); // the design's connection
  std::ofstream(folder + "a.voi") << "voi";
  id = SessionJob(l.port, {folder + "a.voi", folder + "b.gone"});
  EXPECT_FALSE(PushSession(id));
  EXPECT_EQ(Session(id), (std::vector<std::string>{"Aborted", "File not found. (" + folder + "b.gone)"}));
  for (int i = 0; i < 100 && l.accepted == before; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(l.accepted, before + 1);
  EXPECT_EQ(got, "");
  // The files rows share the session's outcome.
  EXPECT_EQ(Value(db, "SELECT COUNT(*) FROM \"FilesLog\" WHERE \"status\" = 'Aborted'"), "2");
}

TEST_F(PushModuleTest, ASessionWithoutFilesIsRefusedByTheReceiver) {
  std::string got;
  Listener l([&](Peer &p) {
    while (got.find("EOT\r\n") == std::string::npos) {
      const std::string more = p.Some();
      if (more.empty())
        break;
      got += more;
    }
    p.Send("FAIL\r\nSession did not contain any files.\r\nEOT\r\n");
  });
  const int id = SessionJob(l.port, {});
  log->sessionFiles = std::make_unique<std::vector<std::string>>();
  EXPECT_FALSE(PushSession(id));
  EXPECT_EQ(got, "ADDSESSION\r\n0\r\nEOT\r\n");
  EXPECT_EQ(Session(id),
            (std::vector<std::string>{"Aborted", "Remote failure when pushing session to workstation. "
                                                 "Error:\tSession did not contain any files."}));
}

TEST_F(PushModuleTest, APushThreadMarksItsJobAndPutsBackOneItCouldNotPush) {
  GoodDesignReceiver receiver;
  Listener l([&](Peer &p) { receiver(p); });
  const int pushed = DesignJob(l.port, 30);
  const int nowhere = DesignJob(l.port, 30, "nowhere.des");
  Rows(db, R"(UPDATE "DesignLog" SET "RemoteUID" = NULL, "status" = 'Waiting' WHERE "LogDesUID" = )" +
               std::to_string(nowhere));
  for (const int id : {pushed, nowhere}) {
    SCOPED_TRACE(id);
    std::promise<bool> ended;
    {
      receptor::PushThread thread(*log, id, -1, [&](bool ran) { ended.set_value(ran); });
      EXPECT_EQ(Design(id)[0], "Sending"); // before the service asks for its next job
      thread.Start();
      EXPECT_EQ(ended.get_future().get(), id == pushed);
    }
    EXPECT_EQ(Design(id), id == pushed ? (std::vector<std::string>{"Sent", "Sent ok"})
                                       : (std::vector<std::string>{"Waiting", ""}));
  }
}

TEST_F(PushModuleTest, AStopRequestEndsAWaitForTheReceiver) {
  TPushModule::WaitDivisor = 1; // the real waits: 75 s for a silent receiver
  Listener silent([](Peer &) {});
  const int id = DesignJob(silent.port, 30);
  std::promise<bool> ended;
  auto done = ended.get_future();
  {
    receptor::PushThread thread(*log, id, -1, [&](bool ran) { ended.set_value(ran); });
    thread.Start();
    while (silent.accepted == 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    thread.Terminate();
    ASSERT_EQ(done.wait_for(std::chrono::seconds(15)), std::future_status::ready);
  }
  // Stopped at the start of the exchange: the next reset puts it back.
  EXPECT_EQ(Design(id)[0], "Sending");
}
