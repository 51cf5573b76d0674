// The receiving service as a process against storage peers that break the
// rules or load it beyond its means: data sets that do not decode, objects
// that would take more memory than it gives them, associations that hold
// every place and say nothing, and a disk that fills up.
#include "receptor/tests/Scratch.h"
#include "receptor/tests/ServiceTestSupport.h"

#include "studydb/tests/StudyDbTestEnv.h"

#include <dcmtk/dcmdata/dcostrmb.h>
#include <dcmtk/dcmdata/dctk.h>
#include <dcmtk/dcmnet/assoc.h>
#include <dcmtk/dcmnet/dcmtrans.h>
#include <dcmtk/dcmnet/dimse.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <sys/statvfs.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace receptor_test;
using namespace std::chrono;
using studydb_test::Value;
namespace fs = std::filesystem;

namespace {

constexpr unsigned kStored = 0x0000, kOutOfResources = 0xA700, kCannotUnderstand = 0xC000;

// The data set of an image file as bytes in a transfer syntax.
std::string DataSetBytes(const std::string &file, E_TransferSyntax xfer) {
  DcmFileFormat ff;
  EXPECT_TRUE(ff.loadFile(file.c_str()).good()) << file;
  const std::string out = file + ".set";
  EXPECT_TRUE(ff.getDataset()->saveFile(out.c_str(), xfer).good());
  std::string bytes = ReadFile(out);
  fs::remove(out);
  return bytes;
}

std::string Le16(unsigned v) { return {char(v & 0xFF), char((v >> 8) & 0xFF)}; }
std::string Le32(uint32_t v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }
std::string Be32(uint32_t v) {
  return {char(v >> 24), char((v >> 16) & 0xFF), char((v >> 8) & 0xFF), char(v & 0xFF)};
}

// A storage requestor that writes its P-DATA PDUs itself, so that a data set
// may be anything, and reads the answers through DCMTK. It proposes MR
// storage in explicit little endian (context 1) and, apart, in implicit
// little endian (context 3).
class RawStorer {
public:
  static constexpr unsigned char kExplicit = 1, kImplicit = 3;
  static constexpr size_t kFragment = 16000; // inside the service's 16 KiB PDUs

  RawStorer(int port, const std::string &calledAE) {
    if (ASC_initializeNetwork(NET_REQUESTOR, 0, 30, &fNet).bad())
      return;
    T_ASC_Parameters *params = nullptr;
    ASC_createAssociationParameters(&params, ASC_DEFAULTMAXPDU);
    ASC_setAPTitles(params, "RAWSCU", calledAE.c_str(), nullptr);
    ASC_setPresentationAddresses(params, "localhost", ("127.0.0.1:" + std::to_string(port)).c_str());
    const char *explicitLe[] = {UID_LittleEndianExplicitTransferSyntax};
    const char *implicitLe[] = {UID_LittleEndianImplicitTransferSyntax};
    ASC_addPresentationContext(params, kExplicit, UID_MRImageStorage, explicitLe, 1);
    ASC_addPresentationContext(params, kImplicit, UID_MRImageStorage, implicitLe, 1);
    result = ASC_requestAssociation(fNet, params, &fAssoc);
    if (result == DUL_ASSOCIATIONREJECTED)
      ASC_getRejectParameters(params, &rejection);
    ok = result.good() && ASC_countAcceptedPresentationContexts(params) == 2;
    if (!fAssoc)
      ASC_destroyAssociationParameters(&params);
  }
  ~RawStorer() {
    if (fAssoc) {
      if (ok)
        ASC_releaseAssociation(fAssoc);
      ASC_destroyAssociation(&fAssoc);
    }
    if (fNet)
      ASC_dropNetwork(&fNet);
  }
  RawStorer(const RawStorer &) = delete;
  RawStorer &operator=(const RawStorer &) = delete;

  // A C-STORE request with `data` as its data set, on the context.
  bool Store(const std::string &instance, const std::string &data, unsigned char context = kExplicit) {
    return Write(Pdus(context, true, Command(instance)) + Pdus(context, false, data));
  }
  // A C-STORE request's command alone: its data set's PDUs follow by Write.
  bool StoreCommand(const std::string &instance) { return Write(Pdus(kExplicit, true, Command(instance))); }
  // The status of the next answer; -1 when none came (or the association ended).
  int Answer(int seconds = 10) {
    T_DIMSE_Message rsp;
    T_ASC_PresentationContextID pres = 0;
    DcmDataset *detail = nullptr;
    const OFCondition c = DIMSE_receiveCommand(fAssoc, DIMSE_NONBLOCKING, seconds, &pres, &rsp, &detail);
    delete detail;
    if (c.bad()) {
      ended = c != DIMSE_NODATAAVAILABLE;
      return -1;
    }
    return rsp.CommandField == DIMSE_C_STORE_RSP ? int(rsp.msg.CStoreRSP.DimseStatus) : -1;
  }
  // The command, then the data set's PDUs up to the middle of one, then the
  // end of the connection.
  void StoreCut(const std::string &instance, const std::string &data) {
    const std::string pdus = Pdus(kExplicit, false, data);
    if (Write(Pdus(kExplicit, true, Command(instance)) + pdus.substr(0, pdus.size() / 2)))
      DUL_getTransportConnection(fAssoc->DULassociation)->closeTransportConnection();
    ok = false;
  }
  // Raw bytes on the connection.
  bool Write(const std::string &bytes) {
    DcmTransportConnection *t = fAssoc ? DUL_getTransportConnection(fAssoc->DULassociation) : nullptr;
    if (!t || ended)
      return false;
    for (size_t at = 0; at < bytes.size();) {
      const ssize_t n = t->write(const_cast<char *>(bytes.data() + at), bytes.size() - at);
      if (n <= 0)
        return false;
      at += size_t(n);
    }
    return true;
  }
  // P-DATA-TF PDUs of one fragment each carrying `bytes`, the last one marked.
  static std::string Pdus(unsigned char context, bool command, const std::string &bytes) {
    std::string out;
    size_t at = 0;
    do {
      const size_t n = std::min(kFragment, bytes.size() - at);
      const bool last = at + n == bytes.size();
      out += std::string("\x04\x00", 2) + Be32(uint32_t(n + 6)) + Be32(uint32_t(n + 2));
      out += char(context);
      out += char((command ? 1 : 0) | (last ? 2 : 0));
      out.append(bytes, at, n);
      at += n;
    } while (at < bytes.size());
    return out;
  }

  bool ok = false, ended = false;
  OFCondition result;
  T_ASC_RejectParameters rejection{};

private:
  std::string Command(const std::string &instance) {
    DcmDataset cmd;
    cmd.putAndInsertUint32(DCM_CommandGroupLength, 0);
    cmd.putAndInsertString(DCM_AffectedSOPClassUID, UID_MRImageStorage);
    cmd.putAndInsertUint16(DCM_CommandField, 0x0001);
    cmd.putAndInsertUint16(DCM_MessageID, fNextId++);
    cmd.putAndInsertUint16(DCM_Priority, 0);
    cmd.putAndInsertUint16(DCM_CommandDataSetType, 0x0000);
    cmd.putAndInsertString(DCM_AffectedSOPInstanceUID, instance.c_str());
    char buf[1024];
    DcmOutputBufferStream out(buf, sizeof buf);
    cmd.transferInit();
    EXPECT_TRUE(cmd.write(out, EXS_LittleEndianImplicit, EET_ExplicitLength, nullptr, EGL_recalcGL).good());
    cmd.transferEnd();
    void *data = nullptr;
    offile_off_t len = 0;
    out.flushBuffer(data, len);
    return std::string(static_cast<char *>(data), size_t(len));
  }

  T_ASC_Network *fNet = nullptr;
  T_ASC_Association *fAssoc = nullptr;
  Uint16 fNextId = 1;
};

// An image of the series with the instance number, as a file.
std::string Image(const ServiceSetup &setup, int instance, int size = 64) {
  ImageSpec spec;
  spec.instance = instance;
  spec.sopUID = spec.seriesUID + "." + std::to_string(instance);
  spec.size = size;
  const std::string file = setup.common + "in/" + std::to_string(instance) + ".dcm";
  fs::create_directories(setup.common + "in");
  WriteImage(file, spec);
  return file;
}

std::string Uid(int instance) { return ImageSpec{}.seriesUID + "." + std::to_string(instance); }

size_t StoredFiles(const ServiceSetup &setup) {
  size_t n = 0;
  std::error_code ec;
  for (const auto &e : fs::recursive_directory_iterator(setup.store, ec))
    n += e.is_regular_file() ? 1 : 0;
  return n;
}

// A data set of the instance as another one whose UID is as long.
std::string Renamed(std::string bytes, int from, int to) {
  const size_t at = bytes.find(Uid(from));
  EXPECT_NE(at, std::string::npos);
  EXPECT_EQ(Uid(from).size(), Uid(to).size());
  bytes.replace(at, Uid(from).size(), Uid(to));
  return bytes;
}

// Bytes free for an ordinary user on the file system of a folder, in MiB.
long FreeMb(const std::string &folder) {
  struct statvfs fs;
  return ::statvfs(folder.c_str(), &fs) == 0 ? long(uint64_t(fs.f_bavail) * fs.f_frsize >> 20) : -1;
}

} // namespace

TEST(ReceiveFaults, ADataSetThatDoesNotDecodeIsRefusedAloneAndTheAssociationGoesOn) {
  ServiceSetup setup;
  Receptor receptor(setup);
  const std::string good = DataSetBytes(Image(setup, 1), EXS_LittleEndianExplicit);
  // A private sequence of undefined length whose item is never closed.
  const std::string unclosed = std::string("\xE1\x7F\x10\x10SQ\x00\x00", 8) + Le32(0xFFFFFFFF) +
                               std::string("\xFE\xFF\x00\xE0", 4) + Le32(0xFFFFFFFF) +
                               std::string("\x08\x00\x00\x01SH", 6) + Le16(4) + "ABCD";
  // A private OB element that claims 256 MiB.
  const std::string overLong = std::string("\xE1\x7F\x10\x10OB\x00\x00", 8) + Le32(256u << 20) + "0123456789";
  struct Case {
    const char *what;
    std::string data;
    unsigned char context;
  };
  const Case cases[] = {
      {"cut short by 5,000 bytes", good.substr(0, good.size() - 5000), RawStorer::kExplicit},
      {"an element longer than the data set", good + overLong, RawStorer::kExplicit},
      {"a sequence never closed", good + unclosed, RawStorer::kExplicit},
      {"explicit VR bytes on an implicit VR context", good, RawStorer::kImplicit},
  };
  RawStorer peer(setup.dicomPort, setup.aeTitle);
  ASSERT_TRUE(peer.ok) << peer.result.text();
  int instance = 1;
  auto storeGood = [&] {
    ++instance;
    const std::string uid = Uid(instance);
    ASSERT_TRUE(peer.Store(uid, DataSetBytes(Image(setup, instance), EXS_LittleEndianExplicit)));
    EXPECT_EQ(peer.Answer(), int(kStored)) << setup.LogText();
  };
  storeGood();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(peer.Store(Uid(100), c.data, c.context));
    EXPECT_EQ(peer.Answer(), int(kCannotUnderstand)) << setup.LogText();
    storeGood();
  }
  // The good images alone are there, as rows and as files.
  EXPECT_EQ(Value(setup.database, R"(SELECT COUNT(*) FROM "ImageLevel")"), "5");
  EXPECT_EQ(Value(setup.database, R"(SELECT COUNT(*) FROM "ImageLevel" WHERE "SOPInsUID" = ?)", {Uid(100)}),
            "0");
  EXPECT_EQ(StoredFiles(setup), 5u);
  EXPECT_TRUE(setup.WaitForLog("Error when parsing message."));

  // A stream cut inside a PDU is the connection's fault: the association
  // ends, and nothing of the object stays.
  const size_t logged = setup.LogText().size();
  {
    RawStorer cut(setup.dicomPort, setup.aeTitle);
    ASSERT_TRUE(cut.ok);
    cut.StoreCut(Uid(101), good);
  }
  EXPECT_TRUE(Eventually(
      [&] { return setup.LogText().find("Error on MC_Read_Message", logged) != std::string::npos; }, 10000))
      << setup.LogText();
  EXPECT_EQ(Value(setup.database, R"(SELECT COUNT(*) FROM "ImageLevel")"), "5");
  EXPECT_EQ(StoredFiles(setup), 5u);
  EXPECT_EQ(receptor.Stop(), 0);
}

TEST(ReceiveFaults, ObjectsBeyondTheMemoryBudgetAreRefusedAndTheirAssociationsGoOn) {
  ServiceSetup setup;
  AppendSettings(setup, "MaxReceiveMemoryMB=64\n");
  Receptor receptor(setup);
  // Five associations at once, each with an object of 23 MiB and a small one
  // after it: all five would take 115 MiB.
  const int senders = 5;
  const std::string big = DataSetBytes(Image(setup, 10, 3500), EXS_LittleEndianExplicit);
  const std::string small = DataSetBytes(Image(setup, 20), EXS_LittleEndianExplicit);
  const long before = StatusKb(receptor.process().Pid(), "VmHWM");
  std::vector<int> bigAnswers(senders, -2), smallAnswers(senders, -2);
  std::vector<std::thread> threads;
  std::atomic<int> ready{0}, answered{0};
  for (int i = 0; i < senders; ++i)
    threads.emplace_back([&, i] {
      RawStorer peer(setup.dicomPort, setup.aeTitle);
      ++ready;
      while (ready < senders)
        std::this_thread::sleep_for(milliseconds(5));
      const bool sent = peer.ok && peer.Store(Uid(10 + i), Renamed(big, 10, 10 + i));
      if (sent)
        bigAnswers[i] = peer.Answer(30);
      // The small ones once every big one is answered: while another big one
      // is still being read, the budget may turn a small one away as well.
      ++answered;
      while (answered < senders)
        std::this_thread::sleep_for(milliseconds(5));
      if (sent && peer.Store(Uid(20 + i), Renamed(small, 20, 20 + i)))
        smallAnswers[i] = peer.Answer(30);
    });
  for (std::thread &t : threads)
    t.join();
  const long grown = StatusKb(receptor.process().Pid(), "VmHWM") - before;
  std::cout << "peak resident memory grew by " << grown / 1024 << " MiB for " << senders << " objects of "
            << big.size() / (1 << 20) << " MiB\n";
  int stored = 0, refused = 0;
  for (int i = 0; i < senders; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(bigAnswers[i] == int(kStored) || bigAnswers[i] == int(kOutOfResources)) << bigAnswers[i];
    stored += bigAnswers[i] == int(kStored);
    refused += bigAnswers[i] == int(kOutOfResources);
    EXPECT_EQ(smallAnswers[i], int(kStored));
  }
  EXPECT_GE(refused, 1);
#ifndef __SANITIZE_ADDRESS__
  // The budget and a fixed overhead (the pieces being read, buffers, the engine's cache).
  EXPECT_LT(grown, (64 + 24) * 1024) << "kB";
#endif
  // What was answered success is there; the rest left nothing behind.
  EXPECT_EQ(Value(setup.database, R"(SELECT COUNT(*) FROM "ImageLevel")"), std::to_string(stored + senders));
  EXPECT_EQ(StoredFiles(setup), size_t(stored + senders));
  EXPECT_TRUE(setup.WaitForLog("Object refused"));
  EXPECT_EQ(receptor.Stop(), 0);
}

namespace {

// Each object on its own association, all sent at once once every
// association is made; the answers in order (-2: not sent).
std::vector<int> StoreAtOnce(const ServiceSetup &setup,
                             const std::vector<std::pair<std::string, std::string>> &objects) {
  std::vector<int> answers(objects.size(), -2);
  std::vector<std::thread> threads;
  std::atomic<size_t> ready{0};
  for (size_t i = 0; i < objects.size(); ++i)
    threads.emplace_back([&, i] {
      RawStorer peer(setup.dicomPort, setup.aeTitle);
      ++ready;
      while (ready < objects.size())
        std::this_thread::sleep_for(milliseconds(5));
      if (peer.ok && peer.Store(objects[i].first, objects[i].second))
        answers[i] = peer.Answer(60);
    });
  for (std::thread &t : threads)
    t.join();
  return answers;
}

} // namespace

TEST(ReceiveBudget, WhenLargeObjectsPassTheBudgetTogetherTheOnesRefusedLeaveRoomForTheRest) {
  ServiceSetup setup;
  AppendSettings(setup, "MaxReceiveMemoryMB=128\n");
  Receptor receptor(setup);
  // Three objects of 50 MiB at once: each fits, two together fit, all three do not.
  const std::string big = DataSetBytes(Image(setup, 10, 5120), EXS_LittleEndianExplicit);
  ASSERT_GT(big.size(), 50u << 20);
  const long before = StatusKb(receptor.process().Pid(), "VmHWM");
  int stored = 0, refused = 0;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    std::vector<std::pair<std::string, std::string>> objects;
    for (int i = 0; i < 3; ++i) {
      const int instance = 11 + 3 * round + i;
      objects.emplace_back(Uid(instance), Renamed(big, 10, instance));
    }
    const std::vector<int> answers = StoreAtOnce(setup, objects);
    int storedNow = 0;
    for (int a : answers) {
      EXPECT_TRUE(a == int(kStored) || a == int(kOutOfResources)) << a;
      storedNow += a == int(kStored);
      refused += a == int(kOutOfResources);
    }
    // The one refused first leaves room for the other two.
    EXPECT_GE(storedNow, 2) << setup.LogText();
    stored += storedNow;
  }
  const long grown = StatusKb(receptor.process().Pid(), "VmHWM") - before;
  std::cout << stored << " of 9 objects of " << big.size() / (1 << 20) << " MiB stored, " << refused
            << " refused; peak resident memory grew by " << grown / 1024 << " MiB\n";
  EXPECT_GE(refused, 1);
#ifndef __SANITIZE_ADDRESS__
  // The budget and the fixed overhead.
  EXPECT_LT(grown, (128 + 24) * 1024) << "kB";
#endif
  EXPECT_EQ(Value(setup.database, R"(SELECT COUNT(*) FROM "ImageLevel")"), std::to_string(stored));
  EXPECT_EQ(StoredFiles(setup), size_t(stored));
  EXPECT_EQ(receptor.Stop(), 0);
}

TEST(ReceiveBudget, ADataSetHeldJustShortOfTheBudgetLeavesRoomForOrdinaryImages) {
  ServiceSetup setup;
  AppendSettings(setup, "MaxReceiveMemoryMB=64\n");
  Receptor receptor(setup);
  // An image of 512 KiB short of the budget (its pixel data, padded to the
  // size), sent at 64 KiB/s for its last 15 s: it holds the whole budget
  // from about 7 s on.
  const size_t budget = size_t(64) << 20, size = budget - (512 << 10);
  std::string held = DataSetBytes(Image(setup, 10, 5760), EXS_LittleEndianExplicit);
  ASSERT_LT(held.size() + 12, size);
  held += std::string("\xFC\xFF\xFC\xFFOB\0\0", 8) + Le32(uint32_t(size - held.size() - 12));
  held.resize(size, '\0');
  const std::string wire = RawStorer::Pdus(RawStorer::kExplicit, false, held);
  const size_t step = 16 << 10, steps = 60;
  // On the wire, past the budget's last piece (data past budget - 1 MiB) by 2 s of sending.
  const size_t pdu = RawStorer::kFragment + 6 + 6, lastPiece = budget - (1 << 20);
  const size_t holding =
      lastPiece / RawStorer::kFragment * pdu + 12 + lastPiece % RawStorer::kFragment + 8 * step;
  ASSERT_LT(holding, wire.size());
  ASSERT_GT(holding, wire.size() - steps * step);
  const long before = StatusKb(receptor.process().Pid(), "VmHWM");
  std::atomic<bool> full{false};
  steady_clock::time_point sentAll;
  int heldAnswer = -2;
  std::thread holder([&] {
    RawStorer peer(setup.dicomPort, setup.aeTitle);
    size_t at = wire.size() - steps * step;
    if (!peer.ok || !peer.StoreCommand(Uid(10)) || !peer.Write(wire.substr(0, at))) {
      full = true;
      return;
    }
    const auto start = steady_clock::now();
    for (size_t i = 1; i <= steps; ++i) {
      std::this_thread::sleep_until(start + i * milliseconds(250));
      if (!peer.Write(wire.substr(at, step)))
        break;
      at += step;
      full = full || at >= holding;
    }
    sentAll = steady_clock::now();
    full = true;
    heldAnswer = peer.Answer(30);
  });
  ASSERT_TRUE(Eventually([&] { return full.load(); }, 30000));
  // A scanner's ordinary images, while it holds the budget.
  {
    RawStorer scanner(setup.dicomPort, setup.aeTitle);
    ASSERT_TRUE(scanner.ok);
    for (int i = 1; i <= 3; ++i) {
      SCOPED_TRACE(i);
      ASSERT_TRUE(scanner.Store(Uid(i), DataSetBytes(Image(setup, i), EXS_LittleEndianExplicit)));
      EXPECT_EQ(scanner.Answer(), int(kStored));
    }
  }
  const auto stored = steady_clock::now();
  holder.join();
  // The scanner was answered before the held image had all come.
  EXPECT_LT(stored, sentAll);
  // The held image fits the budget: it is taken too.
  EXPECT_EQ(heldAnswer, int(kStored)) << setup.LogText();
  const long grown = StatusKb(receptor.process().Pid(), "VmHWM") - before;
  std::cout << "peak resident memory grew by " << grown / 1024 << " MiB\n";
#ifndef __SANITIZE_ADDRESS__
  // The budget and its sixteenth, and the fixed overhead.
  EXPECT_LT(grown, (64 + 4 + 24) * 1024) << "kB";
#endif
  EXPECT_EQ(Value(setup.database, R"(SELECT COUNT(*) FROM "ImageLevel")"), "4");
  EXPECT_EQ(StoredFiles(setup), 4u);
  EXPECT_EQ(receptor.Stop(), 0);
}

TEST(ReceiveFaults, AQuietAssociationGivesItsPlaceOnceEveryPlaceIsTakenAndACallerWasTurnedAway) {
  ServiceSetup setup;
  AppendSettings(setup, "QuietAbortSeconds=2\n");
  Receptor receptor(setup);
  std::vector<std::unique_ptr<RawStorer>> quiet;
  for (int i = 0; i < 5; ++i) {
    quiet.push_back(std::make_unique<RawStorer>(setup.dicomPort, setup.aeTitle));
    ASSERT_TRUE(quiet.back()->ok) << i;
  }
  const auto start = steady_clock::now();
  {
    // The refusal stays the transient one of a full house.
    RawStorer refused(setup.dicomPort, setup.aeTitle);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.rejection.result, ASC_RESULT_REJECTEDTRANSIENT);
    EXPECT_EQ(refused.rejection.reason, ASC_REASON_SP_PRES_LOCALLIMITEXCEEDED);
  }
  // The scanner tries again every half second; a quiet association gives way
  // after its quiet time and the read time-out it is in (5 s), not after the
  // five minutes that end a quiet association otherwise.
  std::unique_ptr<RawStorer> scanner;
  ASSERT_TRUE(Eventually(
      [&] {
        scanner = std::make_unique<RawStorer>(setup.dicomPort, setup.aeTitle);
        if (!scanner->ok)
          std::this_thread::sleep_for(milliseconds(450));
        return scanner->ok;
      },
      13000))
      << setup.LogText();
  std::cout << "the scanner got in after " << duration_cast<milliseconds>(steady_clock::now() - start).count()
            << " ms\n";
  ASSERT_TRUE(scanner->Store(Uid(1), DataSetBytes(Image(setup, 1), EXS_LittleEndianExplicit)));
  EXPECT_EQ(scanner->Answer(), int(kStored));
  // A place for the caller, not a clean sweep.
  const std::string log = setup.LogText(), aborted = "Association quiet for more than 2 s aborted";
  int ended = 0;
  for (size_t at = log.find(aborted); at != std::string::npos; at = log.find(aborted, at + 1))
    ++ended;
  EXPECT_GE(ended, 1);
  EXPECT_LE(ended, 2);
  EXPECT_EQ(receptor.Stop(), 0);
}

TEST(ReceiveFaults, WhileSpaceIsShortObjectsAndPushesAreTurnedAwayAndNothingAnsweredIsLost) {
  ServiceSetup setup;
  // More than the disk has: the margin is never met.
  AppendSettings(setup, "MinFreeSpaceMB=" + std::to_string(FreeMb(setup.common) + 100000) + "\n");
  Receptor receptor(setup);
  const std::string image = DataSetBytes(Image(setup, 1), EXS_LittleEndianExplicit);
  {
    RawStorer peer(setup.dicomPort, setup.aeTitle);
    ASSERT_TRUE(peer.ok);
    ASSERT_TRUE(peer.Store(Uid(1), image));
    EXPECT_EQ(peer.Answer(), int(kOutOfResources));
  }
  EXPECT_EQ(Value(setup.database, R"(SELECT COUNT(*) FROM "ImageLevel")"), "0");
  EXPECT_EQ(StoredFiles(setup), 0u);
  // A pushed design hears nothing at all, which its sender takes for "try again".
  const std::string design = "<DesignFile/>";
  const std::string head = "ADDDESIGN\r\nMotor.des\r\n" + std::to_string(design.size()) + "\r\nEOT\r\n";
  EXPECT_EQ(Exchange(setup.commandPort, head, 5000), "");
  EXPECT_TRUE(setup.WaitForLog("turned away: too little free space"));
  // With the margin met again, the same object is stored and the design taken.
  setup.Write();
  AppendSettings(setup, "MinFreeSpaceMB=0\n");
  EXPECT_EQ(Exchange(setup.commandPort, "RESET\r\nEOT\r\n"), "OK\r\nEOT\r\n");
  ASSERT_TRUE(Eventually(
      [&] {
        RawStorer peer(setup.dicomPort, setup.aeTitle);
        return peer.ok && peer.Store(Uid(1), image) && peer.Answer() == int(kStored);
      },
      15000))
      << setup.LogText();
  EXPECT_EQ(Value(setup.database, R"(SELECT COUNT(*) FROM "ImageLevel")"), "1");
  Client c(setup.commandPort);
  c.Send(head);
  EXPECT_EQ(c.Read("OK\r\n"), "OK\r\n");
  EXPECT_EQ(receptor.Stop(), 0);
}

TEST(ReceiveFaults, AFullDiskUnderTheDatabaseNeitherEndsTheServiceNorLosesWhatItAnswered) {
  if (::geteuid() != 0 || !fs::exists("/usr/bin/unshare"))
    GTEST_SKIP() << "a small file system in a private mount namespace needs root and unshare";
  ServiceSetup setup;
  AppendSettings(setup, "MinFreeSpaceMB=16\n");
  // The database and the engine's folder (their default places in the common
  // folder) go onto a 48 MiB file system of their own, filled to the last
  // block before the service starts; /run is a memory file system of the
  // namespace, where the install's lock folder is.
  const std::string databaseFolder = fs::path(setup.database).parent_path().string();
  const std::string engineFolder = setup.common + "firebird";
  const std::string seed = setup.common + "seed", full = setup.common + "full";
  fs::create_directories(seed);
  fs::copy(databaseFolder, seed + "/DicomDB", fs::copy_options::recursive);
  const char *engine = std::getenv("VELM_FIREBIRD_ROOT");
  ASSERT_TRUE(engine && *engine);
  fs::create_directories(seed + "/firebird/lock");
  fs::create_directories(seed + "/firebird/tmp");
  fs::copy(std::string(engine) + "/firebird.conf", seed + "/firebird/firebird.conf");
  fs::copy(std::string(engine) + "/intl", seed + "/firebird/intl", fs::copy_options::recursive);
  fs::create_directories(full);
  fs::create_directories(engineFolder);
  const std::string script =
      "set -e; F=\"$0\"; mount -t tmpfs -o size=48m velmfull \"$F\"; cp -a \"$1\"/. \"$F\"/; "
      "mount --bind \"$F\"/DicomDB \"$2\"; mount --bind \"$F\"/firebird \"$3\"; "
      "mount -t tmpfs -o size=4m velmrun /run; mkdir -p /run/velmorane/firebird-lock; "
      "dd if=/dev/zero of=\"$F\"/filler bs=1M 2>/dev/null || true; "
      "unset VELM_FIREBIRD_ROOT VELM_FIREBIRD_LOCK; shift 3; exec \"$@\"";
  Process service({"/usr/bin/unshare", "--mount", "--propagation", "private", "/bin/sh", "-c", script, full,
                   seed, databaseFolder, engineFolder, VELM_RECEPTOR_PROGRAM, "--foreground"},
                  {"VELM_RECEPTOR_MEMORY_LIMIT_MB=100000"});
  int code = 0;
  bool ended = false;
  ASSERT_TRUE(Eventually([&] {
    ended = ended || service.WaitFor(0, code);
    return ended || setup.LogText().find("Service started successfully.") != std::string::npos;
  })) << service.Output();
  // The engine's lock table on the full disk ended it with SIGBUS at once.
  ASSERT_FALSE(ended) << "ended with " << code << "\n" << service.Output() << setup.LogText();
  const std::string inside = "/proc/" + std::to_string(service.Pid()) + "/root" + full;
  ASSERT_TRUE(fs::exists(inside + "/filler")) << service.Output() << setup.LogText();
  EXPECT_LT(FreeMb(inside), 1);

  const std::string image = DataSetBytes(Image(setup, 1), EXS_LittleEndianExplicit);
  ASSERT_TRUE(Eventually([&] {
    RawStorer peer(setup.dicomPort, setup.aeTitle);
    return peer.ok && peer.Store(Uid(1), image) && peer.Answer() == int(kOutOfResources);
  })) << setup.LogText();
  EXPECT_EQ(StoredFiles(setup), 0u);
  EXPECT_FALSE(service.WaitFor(0, code)) << "ended with " << code;
  // Room again: the sender's next attempt is stored.
  fs::remove(inside + "/filler");
  {
    RawStorer peer(setup.dicomPort, setup.aeTitle);
    ASSERT_TRUE(peer.ok);
    ASSERT_TRUE(peer.Store(Uid(1), image));
    EXPECT_EQ(peer.Answer(), int(kStored)) << setup.LogText();
  }
  EXPECT_EQ(StoredFiles(setup), 1u);
  service.Signal(SIGTERM);
  EXPECT_TRUE(service.WaitFor(20000, code));
  EXPECT_EQ(code, 0) << service.Output();
}
