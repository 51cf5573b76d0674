// The send thread with a scripted storage service user: what it reports,
// what it asks of the service and of the job log, and its name.

#include "receptor/forwarding/TSendToDBThread.h"

#include "platform/rtl/Exception.h"
#include "receptor/log/LogUnit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <pthread.h>
#include <stdexcept>
#include <thread>

using receptor::SendWorkerFactory;
using receptor::StorageUser;

namespace {

enum class Script { All, ThreeOfTen, PlatformError, OtherError, UntilTerminated };

struct ScriptedUser : StorageUser {
  ScriptedUser(Script s, std::string *threadName) : script(s), name(threadName) {}
  void setRemoteAE(const std::string &ae) override { remoteAE = ae; }
  void setRemoteHost(const std::string &h) override { host = h; }
  void setRemotePort(int p) override { port = p; }
  std::string getRemoteAE() const override { return remoteAE; }
  std::string getLastError() const override { return "the peer refused"; }
  int StoreImages(const std::vector<std::string> &files, const std::vector<int> &,
                  const std::function<bool()> &terminated, bool &resetOnFinish) override {
    char text[16] = {};
    pthread_getname_np(pthread_self(), text, sizeof text);
    *name = text + std::string("|") + remoteAE + "|" + host + "|" + std::to_string(port);
    switch (script) {
    case Script::All:
      return int(files.size());
    case Script::ThreeOfTen:
      return 3;
    case Script::PlatformError:
      throw plat::Exception("association lost");
    case Script::OtherError:
      throw std::runtime_error("not of the class library");
    case Script::UntilTerminated:
      while (!terminated())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      resetOnFinish = true;
      return 1;
    }
    return 0;
  }
  Script script;
  std::string *name;
  std::string remoteAE, host;
  int port = 0;
};

struct CountingLog : NullJobLog {
  void resetSending(bool) override { ++resets; }
  std::atomic<int> resets{0};
};

struct WatchedTransfer : Transfer {
  WatchedTransfer(std::atomic<bool> &freed)
      : Transfer(0, std::vector<std::string>(10, "\\P\\S\\1.dcm"), std::vector<int>(10, 7), "10.0.0.7", 11112,
                 "PEER", 1.0, 1.0),
        fFreed(freed) {}
  ~WatchedTransfer() override { fFreed = true; }
  std::atomic<bool> &fFreed;
};

struct Event {
  uint32_t id;
  std::string message;
};

} // namespace

TEST(SendThread, OutcomesReportsAndResets) {
  struct Case {
    Script script;
    uint32_t event; // 0: none
    const char *text;
    bool reset;
    int resets;
  };
  const Case cases[] = {
      {Script::All, 0, "", false, 0},
      {Script::ThreeOfTen, LogUnit::SendingImages, "Sending images to PEER - the peer refused.", false, 0},
      {Script::PlatformError, LogUnit::SendFailed,
       "Error trying to send images to PEER at 10.0.0.7 - association lost.", true, 1},
      {Script::OtherError, 0, "", false, 0},
      {Script::UntilTerminated, LogUnit::SendingImages, "Sending images to PEER - the peer refused.", true,
       0},
  };
  for (const Case &c : cases) {
    std::mutex lock;
    std::vector<Event> events;
    LogUnit::SetEventSink([&](int, uint16_t, uint32_t id, const std::string &message) {
      std::lock_guard<std::mutex> g(lock);
      events.push_back({id, message});
    });
    CountingLog log;
    std::string seen;
    std::atomic<bool> freed{false};
    std::promise<bool> ended;
    SendWorkerFactory factory(log, [&] { return std::make_unique<ScriptedUser>(c.script, &seen); });
    auto worker = factory.StartSend(std::make_unique<WatchedTransfer>(freed),
                                    [&](bool resetWanted) { ended.set_value(resetWanted); });
    auto result = ended.get_future();
    if (c.script == Script::UntilTerminated) {
      EXPECT_EQ(result.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
      worker->Terminate();
    }
    ASSERT_EQ(result.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(result.get(), c.reset) << int(c.script);
    worker.reset();
    LogUnit::SetEventSink(nullptr);
    EXPECT_TRUE(freed) << int(c.script);
    EXPECT_EQ(seen, "SendToDB|PEER|10.0.0.7|11112") << int(c.script);
    EXPECT_EQ(log.resets, c.resets) << int(c.script);
    if (c.event == 0) {
      EXPECT_TRUE(events.empty()) << int(c.script) << " " << (events.empty() ? "" : events[0].message);
      continue;
    }
    ASSERT_EQ(events.size(), 1u) << int(c.script);
    EXPECT_EQ(events[0].id, c.event);
    EXPECT_NE(events[0].message.find(c.text), std::string::npos) << events[0].message;
  }
}

TEST(SendThread, ATransferNamesTheKeyOfEachFileAndNoneBeyond) {
  const Transfer t(2, {"a", "b"}, {11, 12}, "host", 104, "AE", 1.0, 2.0);
  EXPECT_EQ(t.getImageUID(0), 11);
  EXPECT_EQ(t.getImageUID(1), 12);
  EXPECT_EQ(t.getImageUID(2), -1);
  EXPECT_EQ(t.getLocalAPTitle(), "");
}
