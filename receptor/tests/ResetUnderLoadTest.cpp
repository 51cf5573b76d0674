// The receiving service as a process while its command port and its
// settings are worked hard: resets that reload the settings as fast as the
// port takes them while associations store, a store folder changed in the
// settings under running associations, and command connections that close
// without a word.
#include "receptor/tests/ServiceTestSupport.h"

#include "platform/rtl/IniFiles.h"
#include "receptor/commands/NServerSocket.h"
#include "studydb/tests/StudyDbTestEnv.h"

#include <dcmtk/dcmdata/dctk.h>
#include <dcmtk/dcmnet/scu.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <set>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace receptor_test;
using namespace std::chrono;
namespace fs = std::filesystem;

namespace {

// One MR storage association of DCMTK's service user.
class Storer {
public:
  Storer(int port, const std::string &calledAE) {
    fScu.setAETitle("RESETSCU");
    fScu.setPeerHostName("127.0.0.1");
    fScu.setPeerPort(Uint16(port));
    fScu.setPeerAETitle(calledAE.c_str());
    fScu.setDIMSEBlockingMode(DIMSE_NONBLOCKING);
    fScu.setDIMSETimeout(30);
    fScu.setACSETimeout(10);
    OFList<OFString> syntaxes;
    syntaxes.push_back(UID_LittleEndianExplicitTransferSyntax);
    fScu.addPresentationContext(UID_MRImageStorage, syntaxes);
    ok = fScu.initNetwork().good() && fScu.negotiateAssociation().good() &&
         fScu.findPresentationContextID(UID_MRImageStorage, UID_LittleEndianExplicitTransferSyntax) != 0;
  }
  ~Storer() {
    if (fScu.isConnected())
      fScu.releaseAssociation();
  }
  Storer(const Storer &) = delete;
  Storer &operator=(const Storer &) = delete;

  // The data set under the instance UID; the answer's status, -1 when none
  // came (the association is then over).
  int Store(DcmDataset &data, const std::string &uid) {
    data.putAndInsertString(DCM_SOPInstanceUID, uid.c_str());
    Uint16 status = 0;
    if (fScu.sendSTORERequest(0, "", &data, status).bad()) {
      ok = false;
      return -1;
    }
    return status;
  }

  bool ok = false;

private:
  DcmSCU fScu;
};

// A connection to the command port, closed at once without a word.
void OpenAndClose(int port) {
  const int s = ConnectTo(port);
  EXPECT_GE(s, 0);
  ::close(s);
}

} // namespace

TEST(ResetUnderLoad, SettingsReloadedEveryTenthOfASecondLoseNothingAnAssociationWasToldIsStored) {
  ServiceSetup setup;
  // One store under two names of different lengths, and a short and a long
  // list of control peers: each reload brings texts of another length.
  fs::create_directories(setup.store);
  const std::string link = setup.common + "TheSameImageStoreUnderAMuchLongerName";
  fs::create_directory_symlink(setup.store, link);
  std::string manyPeers;
  for (int i = 1; i <= 24; ++i)
    manyPeers += "10.20.30." + std::to_string(i) + ",";
  manyPeers += "127.0.0.1,::1";
  ServiceSetup variants[2] = {setup, setup};
  variants[1].store = link;
  variants[1].controlPeers = manyPeers;
  for (int v = 0; v < 2; ++v) {
    // Written aside and renamed over: the service never reads half a file.
    variants[v].common = setup.common + "variant" + std::to_string(v) + "/";
    variants[v].Write();
  }
  Receptor receptor(setup);

  DcmFileFormat image;
  const std::string file = setup.common + "in/image.dcm";
  fs::create_directories(setup.common + "in");
  WriteImage(file, ImageSpec{});
  ASSERT_TRUE(image.loadFile(file.c_str()).good());
  // A data set for each sender, copied before they start: DCMTK's copies of
  // one data set are not made safely side by side.
  std::vector<std::unique_ptr<DcmDataset>> sets;
  for (int t = 0; t < 5; ++t)
    sets.push_back(std::make_unique<DcmDataset>(*image.getDataset()));

  const auto end = steady_clock::now() + seconds(8);
  std::atomic<int> resets{0}, answered{0};
  std::thread resetter([&] {
    for (auto next = steady_clock::now(); steady_clock::now() < end; next += milliseconds(100)) {
      std::this_thread::sleep_until(next);
      const int v = resets % 2 ? 0 : 1;
      const std::string staged = variants[v].common + "Config/Receptor.ini";
      fs::copy_file(staged, staged + ".next", fs::copy_options::overwrite_existing);
      fs::rename(staged + ".next", setup.common + "Config/Receptor.ini");
      ++resets;
      answered += Exchange(setup.commandPort, "RESET\r\nEOT\r\n", 5000) == "OK\r\nEOT\r\n";
    }
  });
  // Five associations store all along; each is opened again after a few
  // images, so that listeners of either setting take them.
  std::mutex lock;
  std::vector<std::string> stored;
  std::atomic<int> refused{0}, cut{0};
  std::vector<std::thread> senders;
  for (int t = 0; t < 5; ++t)
    senders.emplace_back([&, t] {
      DcmDataset &data = *sets[size_t(t)];
      for (int n = 0; steady_clock::now() < end;) {
        Storer peer(setup.dicomPort, setup.aeTitle);
        if (!peer.ok) {
          ++refused;
          std::this_thread::sleep_for(milliseconds(100));
          continue;
        }
        for (int k = 0; k < 25 && peer.ok && steady_clock::now() < end; ++k) {
          const std::string uid =
              ImageSpec{}.seriesUID + "." + std::to_string(t + 1) + std::to_string(100000 + ++n);
          const int status = peer.Store(data, uid);
          if (status == 0) {
            std::lock_guard<std::mutex> g(lock);
            stored.push_back(uid);
          } else {
            ++cut;
          }
        }
      }
    });
  resetter.join();
  for (std::thread &s : senders)
    s.join();
  std::cout << resets << " resets sent, " << answered << " answered; " << stored.size() << " images stored, "
            << cut << " not, " << refused << " associations refused\n";

  // Every image answered success has its row and its file.
  const std::vector<std::string> missing = Unstored(setup, stored);
  for (size_t i = 0; i < missing.size() && i < 5; ++i)
    ADD_FAILURE() << "answered success, but " << missing[i];
  EXPECT_GT(stored.size(), 50u);
  EXPECT_GT(answered, 10);
  // The service came through it and still serves.
  EXPECT_EQ(Exchange(setup.commandPort, "PING\r\nEOT\r\n"), "OK\r\nEOT\r\n");
  EXPECT_EQ(receptor.Stop(), 0) << receptor.process().Output();
}

TEST(ResetUnderLoad, ReloadsKeepTheStoreFolderTheServiceStartedWith) {
  // The workstation sends STOP and CONTINUE around every job it registers,
  // and RESET after a resend: each reloads the settings.
  const struct {
    const char *name;
    std::vector<std::string> commands;
  } reloads[] = {{"RESET", {"RESET"}}, {"STOP then CONTINUE", {"STOP", "CONTINUE"}}};
  for (const auto &reload : reloads) {
    SCOPED_TRACE(reload.name);
    ServiceSetup setup;
    Receptor receptor(setup);
    const ForwardingPeer peer(setup);
    fs::create_directories(setup.common + "in");
    const std::string file = setup.common + "in/image.dcm";
    WriteImage(file, ImageSpec{});
    DcmFileFormat image;
    ASSERT_TRUE(image.loadFile(file.c_str()).good());
    DcmDataset &data = *image.getDataset();
    // Every object into one series folder: numbered in two folders, the
    // same names would come twice.
    std::vector<std::string> answered;
    auto store = [&](Storer &peerOut, int n) {
      for (int i = 0; i < n; ++i) {
        const std::string uid = ImageSpec{}.seriesUID + "." + std::to_string(answered.size() + 1);
        if (peerOut.Store(data, uid) == 0)
          answered.push_back(uid);
      }
    };

    auto running = std::make_unique<Storer>(setup.dicomPort, setup.aeTitle);
    ASSERT_TRUE(running->ok);
    store(*running, 10);
    ServiceSetup moved = setup;
    moved.store = setup.common + "MovedStore";
    moved.Write();
    for (const std::string &command : reload.commands)
      EXPECT_EQ(Exchange(setup.commandPort, command + "\r\nEOT\r\n"), "OK\r\nEOT\r\n") << command;
    const std::string notice = "DBFolder changed to " + moved.store + ": it takes effect at the next start";
    // The reload has read the file once the folder it names is there.
    ASSERT_TRUE(Eventually([&] { return fs::is_directory(moved.store); }, 10000));
    EXPECT_TRUE(setup.WaitForLog(notice)) << setup.LogText();
    // Reloaded again with the same value: no second notice.
    EXPECT_EQ(Exchange(setup.commandPort, "RESET\r\nEOT\r\n"), "OK\r\nEOT\r\n");
    store(*running, 10);
    running.reset();
    // With no association left, the second reload may be restarting the
    // toolkit: a refused association is tried again.
    std::unique_ptr<Storer> after;
    ASSERT_TRUE(Eventually([&] {
      after = std::make_unique<Storer>(setup.dicomPort, setup.aeTitle);
      return after->ok;
    }));
    store(*after, 10);
    ASSERT_EQ(answered.size(), 30u);

    auto uids = studydb_test::Rows(setup.database, R"(SELECT "ImageUID" FROM "InstanceTable")");
    ASSERT_EQ(uids.size(), 30u);
    peer.SendJob(uids);
    Eventually([&] { return peer.Sent() == 30; }, 30000);
    EXPECT_EQ(peer.Sent(), 30) << setup.LogText();

    // Every row names a file of its own in the folder the service started
    // with, and that file is the object stored under the row's UID.
    std::set<std::string> paths;
    for (const auto &row :
         studydb_test::Rows(setup.database, R"(SELECT "ImageUID", "Path" FROM "InstanceTable")")) {
      std::string path = row[1];
      std::replace(path.begin(), path.end(), '\\', '/');
      EXPECT_TRUE(paths.insert(path).second) << path << " is named by two rows";
      DcmFileFormat stored;
      OFString uid;
      EXPECT_TRUE(stored.loadFile((setup.store + path).c_str()).good() &&
                  stored.getDataset()->findAndGetOFString(DCM_SOPInstanceUID, uid).good())
          << row[0] << ": no object at " << path;
      EXPECT_EQ(uid.c_str(), row[0]) << path;
    }
    size_t inMoved = 0;
    for (const auto &e : fs::recursive_directory_iterator(moved.store))
      inMoved += e.is_regular_file();
    EXPECT_EQ(inMoved, 0u) << "files written in the folder named after the start";
    std::set<std::string> expected;
    for (const std::string &uid : answered)
      expected.insert("MR." + uid);
    EXPECT_EQ(peer.Arrived(), expected);

    // The file keeps the new value, and the notice came once.
    EXPECT_EQ(
        plat::TIniFile(setup.common + "Config/Receptor.ini").ReadString("ReceptorSettings", "DBFolder", ""),
        moved.store);
    const std::string log = setup.LogText();
    size_t notices = 0;
    for (size_t p = log.find(notice); p != std::string::npos; p = log.find(notice, p + 1))
      ++notices;
    EXPECT_EQ(notices, 1u) << log;
    EXPECT_EQ(receptor.Stop(), 0);
  }
}

TEST(ResetUnderLoad, CommandConnectionsClosedWithoutAWordFreeTheirPlacesAtOnce) {
  ServiceSetup setup;
  Receptor receptor(setup);
  // Each of the 64 would hold one of the port's 8 places for the 5 s a
  // command line is waited for: 40 s before the ping's turn.
  auto behindClosed = [&](const std::string &command) {
    for (int i = 0; i < 64; ++i)
      OpenAndClose(setup.commandPort);
    const auto start = steady_clock::now();
    const std::string answer = Exchange(setup.commandPort, command + "\r\nEOT\r\n", 10000);
    const auto took = duration_cast<milliseconds>(steady_clock::now() - start).count();
    std::cout << command << " behind 64 closed connections answered after " << took << " ms\n";
    EXPECT_LT(took, 2500) << command;
    return answer == "OK\r\nEOT\r\n";
  };
  ASSERT_TRUE(behindClosed("PING"));
  ASSERT_TRUE(behindClosed("RESET"));
  EXPECT_TRUE(setup.WaitForLog("Reset of Receptor was requested."));
  EXPECT_EQ(Exchange(setup.commandPort, "PING\r\nEOT\r\n"), "OK\r\nEOT\r\n");
  EXPECT_EQ(receptor.Stop(), 0);
}

namespace {

// The open descriptors, the threads and the resident size of a process.
struct Footprint {
  int descriptors = 0;
  long threads = 0;
  long residentKb = 0;
};

Footprint FootprintOf(pid_t pid) {
  return {Descriptors(pid), StatusKb(pid, "Threads"), StatusKb(pid, "VmRSS")};
}

} // namespace

namespace {

// The workstation sends STOP and CONTINUE around every job it registers:
// a site reloads the service many times a day.
struct Reload {
  const char *name;
  std::vector<std::string> commands;
};
void PrintTo(const Reload &r, std::ostream *os) { *os << r.name; }

class Reloads : public ::testing::TestWithParam<Reload> {};

} // namespace

TEST_P(Reloads, AnyNumberOfThemLeaveTheServiceAsAfterTheFirst) {
  const Reload &reload = GetParam();
  constexpr int kReloads = 70;
  ServiceSetup setup;
  Receptor receptor(setup);
  const pid_t pid = receptor.process().Pid();
  Footprint early;
  for (int k = 1; k <= kReloads; ++k) {
    // Each reload names a folder of its own in the file (the service keeps
    // storing where it started): its reading makes the folder.
    ServiceSetup staged = setup;
    staged.store = setup.common + "named/" + std::to_string(k);
    Stage(setup, staged);
    bool read = false;
    for (int tries = 0; tries < 3 && !read; ++tries) {
      for (const std::string &command : reload.commands)
        ASSERT_EQ(Exchange(setup.commandPort, command + "\r\nEOT\r\n"), "OK\r\nEOT\r\n")
            << command << " of reload " << k;
      read = Eventually([&] { return fs::is_directory(staged.store); }, 8000);
    }
    ASSERT_TRUE(read) << "reload " << k << " never read the settings";
    // The reload is over once the listener it starts answers.
    ASSERT_TRUE(Eventually([&] { return Echoes(setup); }, 10000))
        << "no echo answered after reload " << k << "\n"
        << setup.LogText();
    if (k == 10)
      early = FootprintOf(pid);
  }
  const Footprint late = FootprintOf(pid);
  std::cout << "after 10 reloads " << early.descriptors << " descriptors, " << early.threads << " threads, "
            << early.residentKb << " kB; after " << kReloads << " " << late.descriptors << ", "
            << late.threads << ", " << late.residentKb << " kB\n";
  EXPECT_LE(late.descriptors, early.descriptors + 2);
  EXPECT_LE(late.threads, early.threads + 2);
#ifndef __SANITIZE_ADDRESS__
  // (The address sanitizer keeps freed memory aside: there its leak check
  // at the service's end stands for this one.)
  EXPECT_LT(late.residentKb, early.residentKb + 16 * 1024);
#endif

  // A scanner's images are stored after it all.
  const auto files = WriteSeries(setup.common + "in", 5, ImageSpec{});
  std::string output;
  EXPECT_EQ(StoreSCU(setup, files, &output), 0) << output;
  EXPECT_EQ(studydb_test::Value(setup.database, R"(SELECT COUNT(*) FROM "InstanceTable")"), "5");
  EXPECT_EQ(setup.LogText().find("Unexpected application identifier"), std::string::npos);
  EXPECT_EQ(receptor.Stop(), 0);
}

INSTANTIATE_TEST_SUITE_P(ResetUnderLoad, Reloads,
                         ::testing::Values(Reload{"RESET", {"RESET"}},
                                           Reload{"StopThenContinue", {"STOP", "CONTINUE"}}),
                         [](const auto &info) { return std::string(info.param.name); });

namespace {

struct Waiting {
  const char *name;
  bool newPort; // the reload names another command port
  bool backlog; // 64 connections are parked ahead: the job waits to be accepted
};

void PrintTo(const Waiting &w, std::ostream *os) { *os << w.name; }

class CommandsAcrossAReset : public ::testing::TestWithParam<Waiting> {};

} // namespace

TEST_P(CommandsAcrossAReset, AreServedWhetherParkedOrWaitingToBeAccepted) {
  const Waiting &w = GetParam();
  ServiceSetup setup;
  Receptor receptor(setup);
  const std::string image = setup.common + "in/image.dcm";
  fs::create_directories(setup.common + "in");
  WriteImage(image, ImageSpec{});
  ASSERT_EQ(StoreSCU(setup, {image}), 0);

  studydb_test::Rows(setup.database,
                     R"(INSERT INTO "RemoteEntities" ("uid", "name", "storageSCPTitle", "storageNode", )"
                     R"("storagePort", "quillNode", "quillPort") VALUES (1, 'PEER', 'PEER', '127.0.0.1', ?, )"
                     R"('127.0.0.1', ?))",
                     {std::to_string(FreePort()), std::to_string(FreePort())});

  // The reset's command comes on the port's first place; peers in the
  // middle of their jobs hold the others, and the first one parked takes
  // the command's place once it is answered: every place is held until the
  // reset is over.
  Client control(setup.commandPort);
  control.Send("CONTINUE\r\n");
  std::vector<std::unique_ptr<Client>> holders;
  for (int i = 0; i < NServerSocket::MaxConnections; ++i) {
    holders.push_back(std::make_unique<Client>(setup.commandPort));
    holders.back()->Send("NEWJOB\r\n1000\r\n1\r\n1\r\nholder\r\n");
  }
  std::atomic<bool> holding{true};
  std::thread trickle([&] {
    for (int n = 0; holding; ++n) {
      for (auto &h : holders)
        h->Send("1.2.3." + std::to_string(n) + "\r\n");
      for (int i = 0; i < 5 && holding; ++i)
        std::this_thread::sleep_for(milliseconds(100));
    }
  });
  if (w.backlog)
    for (int i = 0; i < 64; ++i)
      OpenAndClose(setup.commandPort);
  const std::string uid = ImageSpec{}.sopUID;
  WriteAndClose(setup.commandPort, "NEWJOB\r\n1\r\n1\r\n1\r\nalice\r\n" + uid + "\r\nEOT\r\n");
  const std::string session = "<Session><SessionName>Kept</SessionName></Session>";
  WriteAndClose(setup.commandPort, "ADDSESSION\r\n1\r\nEOT\r\nKept.xml\r\n" + std::to_string(session.size()) +
                                       "\r\nEOT\r\n" + session + "EOT\r\n");

  // The reload takes a second control peer and, in some rows, another port.
  ServiceSetup staged = setup;
  staged.store = setup.common + "named";
  staged.controlPeers = "127.0.0.1,127.0.0.2";
  if (w.newPort)
    staged.commandPort = FreePort();
  Stage(setup, staged);
  control.Send("EOT\r\n");
  EXPECT_EQ(control.Read("EOT\r\n"), "OK\r\nEOT\r\n");
  // Over once the settings were read and the listener started after the
  // command port answers.
  ASSERT_TRUE(Eventually([&] { return fs::is_directory(staged.store); }, 10000));
  ASSERT_TRUE(Eventually([&] { return Echoes(setup); }, 10000));
  if (w.newPort) {
    EXPECT_FALSE(Listens(setup.commandPort)) << "the old port is closed";
  }

  holding = false;
  trickle.join();
  holders.clear();
  EXPECT_TRUE(Eventually(
      [&] {
        return studydb_test::Value(
                   setup.database,
                   R"(SELECT COUNT(*) FROM "ImageLog" WHERE "SOPInsUID" = ? AND "status" <> 'Received')",
                   {uid}) != "0";
      },
      20000))
      << "the job written before the reset was lost\n"
      << setup.LogText();
  EXPECT_TRUE(Eventually([&] { return ReadFile(setup.common + "Sessions/Kept.xml") == session; }, 20000))
      << "the session written before the reset was lost";
  EXPECT_EQ(Exchange(staged.commandPort, "PING\r\nEOT\r\n", 10000, "127.0.0.2"), "OK\r\nEOT\r\n")
      << "the new control peer on the port of the settings";
  EXPECT_EQ(receptor.Stop(), 0);
}

INSTANTIATE_TEST_SUITE_P(ResetUnderLoad, CommandsAcrossAReset,
                         ::testing::Values(Waiting{"ParkedSamePort", false, false},
                                           Waiting{"InTheBacklogSamePort", false, true},
                                           Waiting{"ParkedNewPort", true, false},
                                           Waiting{"InTheBacklogNewPort", true, true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ResetUnderLoad, AReloadOntoATakenCommandPortKeepsTheOldOneServing) {
  ServiceSetup setup;
  Receptor receptor(setup);
  // Another program holds the port the settings now name.
  const TakenPort taken;
  ServiceSetup moved = setup;
  moved.commandPort = taken.port;
  Stage(setup, moved);
  EXPECT_EQ(Exchange(setup.commandPort, "RESET\r\nEOT\r\n"), "OK\r\nEOT\r\n");
  EXPECT_TRUE(setup.WaitForLog("The command port " + std::to_string(moved.commandPort) + " cannot be used: "))
      << setup.LogText();
  EXPECT_TRUE(
      setup.WaitForLog("; commands are still taken on port " + std::to_string(setup.commandPort) + "."));
  EXPECT_EQ(Exchange(setup.commandPort, "PING\r\nEOT\r\n"), "OK\r\nEOT\r\n");
  EXPECT_EQ(receptor.Stop(), 0);
}
