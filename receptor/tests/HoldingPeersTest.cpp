// The receiving service as a process against peers that try to hold it:
// floods of callers that connect and say nothing, and associations that
// trickle their messages or fill them with PDUs that carry no value, while
// a scanner still gets its images through.
// The peers speak the upper layer themselves on plain sockets.
#include "receptor/tests/ServiceTestSupport.h"

#include "studydb/tests/StudyDbTestEnv.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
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

const char kMrStorage[] = "1.2.840.10008.5.1.4.1.1.4";
const char kExplicitLe[] = "1.2.840.10008.1.2.1";
const char kImplicitLe[] = "1.2.840.10008.1.2";
const char kVerification[] = "1.2.840.10008.1.1";
constexpr unsigned kStored = 0x0000, kOutOfResources = 0xA700;

std::string Be16(unsigned v) { return {char((v >> 8) & 0xFF), char(v & 0xFF)}; }
std::string Be32(uint32_t v) { return Be16(v >> 16) + Be16(v & 0xFFFF); }
std::string Le16(unsigned v) { return {char(v & 0xFF), char((v >> 8) & 0xFF)}; }
std::string Le32(uint32_t v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }
// A UID padded to even length, as DICOM stores it.
std::string Even(std::string uid) { return uid.size() % 2 ? uid + '\0' : uid; }

// An item of an association request: type, reserved byte, length, value.
std::string Item(unsigned char type, const std::string &value) {
  return std::string(1, char(type)) + '\0' + Be16(unsigned(value.size())) + value;
}

// A socket from a chosen loopback source to a port on 127.0.0.1; -1 when
// it could not be made. Non-blocking when asked: the connection then comes
// up (or not) in the background.
int Connect(int port, const std::string &source, bool nonBlocking) {
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (nonBlocking ? SOCK_NONBLOCK : 0), 0);
  sockaddr_in from{};
  from.sin_family = AF_INET;
  inet_pton(AF_INET, source.c_str(), &from.sin_addr);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(uint16_t(port));
  if (s < 0 || ::bind(s, reinterpret_cast<sockaddr *>(&from), sizeof from) != 0 ||
      (::connect(s, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0 && errno != EINPROGRESS)) {
    if (s >= 0)
      ::close(s);
    return -1;
  }
  return s;
}

// A storage requestor that writes every byte of the upper layer itself, when
// and as slowly as a test wants: MR storage in explicit little endian on
// context 1, PDUs of at most 16,000 bytes of data.
class UpperLayerPeer {
public:
  static constexpr size_t kFragment = 16000;

  UpperLayerPeer(int port, const std::string &calledAE) : fSocket(Connect(port, "127.0.0.1", false)) {
    std::string called = calledAE, calling = "TRICKLE";
    called.resize(16, ' ');
    calling.resize(16, ' ');
    const std::string context =
        std::string("\x01\x00\x00\x00", 4) + Item(0x30, kMrStorage) + Item(0x40, kExplicitLe);
    const std::string verification =
        std::string("\x03\x00\x00\x00", 4) + Item(0x30, Even(kVerification)) + Item(0x40, kImplicitLe);
    const std::string user = Item(0x51, Be32(16384)) + Item(0x52, "1.2.826.0.1.3680043.77.9");
    const std::string body = Be16(1) + Be16(0) + called + calling + std::string(32, '\0') +
                             Item(0x10, "1.2.840.10008.3.1.1.1") + Item(0x20, context) +
                             Item(0x20, verification) + Item(0x50, user);
    std::string answer;
    ok = Send(std::string("\x01\x00", 2) + Be32(uint32_t(body.size())) + body) && ReadPdu(answer, 10000) &&
         answer[0] == 0x02 && ContextAccepted(answer);
  }
  ~UpperLayerPeer() {
    if (fSocket >= 0)
      ::close(fSocket);
  }
  UpperLayerPeer(const UpperLayerPeer &) = delete;
  UpperLayerPeer &operator=(const UpperLayerPeer &) = delete;

  bool Send(const std::string &bytes) {
    for (size_t at = 0; at < bytes.size();) {
      const ssize_t n = ::send(fSocket, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
      if (n <= 0)
        return false;
      at += size_t(n);
    }
    return true;
  }
  // The PDUs of a C-STORE request's command.
  std::string Command(const std::string &instance) {
    std::string e = Element(0x0002, Even(kMrStorage)) + Element(0x0100, Le16(0x0001)) +
                    Element(0x0110, Le16(fNextId++)) + Element(0x0700, Le16(0)) +
                    Element(0x0800, Le16(0x0000)) + Element(0x1000, Even(instance));
    return Pdus(true, Element(0x0000, Le32(uint32_t(e.size()))) + e);
  }
  // A C-ECHO request's command, on the verification context.
  std::string Echo() {
    std::string e = Element(0x0002, Even(kVerification)) + Element(0x0100, Le16(0x0030)) +
                    Element(0x0110, Le16(fNextId++)) + Element(0x0800, Le16(0x0101));
    return Pdus(true, Element(0x0000, Le32(uint32_t(e.size()))) + e, true, kFragment, 3);
  }
  // P-DATA-TF PDUs of one fragment each carrying `bytes`, `fragment` bytes
  // at most; the last one is marked as such unless `last` is false.
  static std::string Pdus(bool command, const std::string &bytes, bool last = true,
                          size_t fragment = kFragment, char context = 1) {
    std::string out;
    size_t at = 0;
    do {
      const size_t n = std::min(fragment, bytes.size() - at);
      const bool end = last && at + n == bytes.size();
      out += std::string("\x04\x00", 2) + Be32(uint32_t(n + 6)) + Be32(uint32_t(n + 2)) + context +
             char((command ? 1 : 0) | (end ? 2 : 0));
      out.append(bytes, at, n);
      at += n;
    } while (at < bytes.size());
    return out;
  }
  // The status of the store response that comes within ms; -1 when none
  // came or the association ended.
  int Answer(int ms = 10000) {
    std::string pdu;
    while (ReadPdu(pdu, ms)) {
      if (pdu[0] != 0x04)
        return -1;
      // (0000,0900) in the command's implicit little endian.
      const size_t at = pdu.find(std::string("\x00\x00\x00\x09\x02\x00\x00\x00", 8), 12);
      if (at != std::string::npos && at + 10 <= pdu.size())
        return int((unsigned char)pdu[at + 8] | (unsigned char)pdu[at + 9] << 8);
    }
    return -1;
  }
  // Whether the service ends the association (an abort or a closed
  // connection) within ms; what else it sends meanwhile is dropped.
  bool Ended(int ms) {
    std::string pdu;
    const auto end = steady_clock::now() + milliseconds(ms);
    while (steady_clock::now() < end) {
      const int left = int(duration_cast<milliseconds>(end - steady_clock::now()).count());
      if (!ReadPdu(pdu, std::max(left, 1)))
        return fClosed;
      if (pdu[0] == 0x07)
        return true;
    }
    return false;
  }

  // Ends the association as a peer that is done does: an A-RELEASE-RQ,
  // then the connection is closed whatever the answer.
  void Release() {
    std::string pdu;
    if (Send(std::string("\x05\x00", 2) + Be32(4) + std::string(4, '\0')))
      ReadPdu(pdu, 5000);
    ::close(fSocket);
    fSocket = -1;
  }

  bool ok = false;

private:
  static std::string Element(unsigned element, const std::string &value) {
    return Le16(0x0000) + Le16(element) + Le32(uint32_t(value.size())) + value;
  }
  // Whether the answer accepts context 1.
  static bool ContextAccepted(const std::string &ac) {
    for (size_t at = 74; at + 8 <= ac.size();) {
      const size_t length = size_t((unsigned char)ac[at + 2]) << 8 | (unsigned char)ac[at + 3];
      if ((unsigned char)ac[at] == 0x21 && ac[at + 4] == 0x01)
        return ac[at + 6] == 0x00;
      at += 4 + length;
    }
    return false;
  }
  bool Receive(char *into, size_t n, steady_clock::time_point end) {
    for (size_t got = 0; got < n;) {
      const int left = int(duration_cast<milliseconds>(end - steady_clock::now()).count());
      pollfd p{fSocket, POLLIN, 0};
      if (left <= 0 || ::poll(&p, 1, left) <= 0)
        return false;
      const ssize_t k = ::recv(fSocket, into + got, n - got, 0);
      if (k <= 0) {
        fClosed = true;
        return false;
      }
      got += size_t(k);
    }
    return true;
  }
  // The next whole PDU within ms.
  bool ReadPdu(std::string &pdu, int ms) {
    if (fSocket < 0 || fClosed)
      return false;
    const auto end = steady_clock::now() + milliseconds(ms);
    pdu.assign(6, '\0');
    if (!Receive(pdu.data(), 6, end))
      return false;
    const uint32_t length = uint32_t((unsigned char)pdu[2]) << 24 | uint32_t((unsigned char)pdu[3]) << 16 |
                            uint32_t((unsigned char)pdu[4]) << 8 | (unsigned char)pdu[5];
    if (length > (1u << 20))
      return false;
    pdu.resize(6 + length);
    return Receive(pdu.data() + 6, length, end);
  }

  int fSocket;
  bool fClosed = false;
  uint16_t fNextId = 1;
};

// The data set of a DICOM file: what follows its preamble and meta group.
std::string DataSetOf(const std::string &file) {
  const std::string bytes = ReadFile(file);
  // (0002,0000) UL, explicit VR: 8 bytes of head, then the group's length.
  const size_t at = 132 + 8;
  EXPECT_GT(bytes.size(), at + 4) << file;
  if (bytes.size() <= at + 4)
    return {};
  const uint32_t group = uint32_t((unsigned char)bytes[at]) | uint32_t((unsigned char)bytes[at + 1]) << 8 |
                         uint32_t((unsigned char)bytes[at + 2]) << 16 |
                         uint32_t((unsigned char)bytes[at + 3]) << 24;
  return bytes.substr(at + 4 + group);
}

// The data set of an image of the series, `size` pixels square, written as
// in/img<instance>.dcm.
std::string ImageData(const ServiceSetup &setup, int instance, int size = 64) {
  ImageSpec spec;
  spec.size = size;
  return DataSetOf(WriteSeries(setup.common + "in", 1, spec, instance)[0]);
}

std::string Uid(int instance) { return ImageSpec{}.seriesUID + "." + std::to_string(instance); }

std::string Images(const ServiceSetup &setup) {
  return Value(setup.database, R"(SELECT COUNT(*) FROM "ImageLevel")");
}

// Connections that send nothing, `perAddress` from each of `addresses`
// loopback sources (127.0.0.2 on), each made again 50 ms after the service
// closes it, until paused.
class SilentFlood {
public:
  SilentFlood(int port, int addresses, int perAddress) : fPort(port) {
    for (int a = 0; a < addresses; ++a)
      for (int i = 0; i < perAddress; ++i)
        fLinks.push_back({"127.0.0." + std::to_string(2 + a)});
    fThread = std::thread([this] { Run(); });
  }
  ~SilentFlood() {
    fStop = true;
    fThread.join();
    for (const Link &l : fLinks)
      if (l.fd >= 0)
        ::close(l.fd);
  }
  SilentFlood(const SilentFlood &) = delete;
  SilentFlood &operator=(const SilentFlood &) = delete;
  // Connections stay as they are, and none is made again.
  void Pause() { fPaused = true; }
  // Connections made so far, and closed by the service.
  int made() const { return fMade; }
  int closed() const { return fClosed; }

private:
  struct Link {
    std::string source;
    int fd = -1;
    steady_clock::time_point again{};
  };
  void Run() {
    std::vector<pollfd> fds;
    while (!fStop) {
      const auto now = steady_clock::now();
      for (Link &l : fLinks)
        if (l.fd < 0 && !fPaused && now >= l.again && (l.fd = Connect(fPort, l.source, true)) >= 0)
          ++fMade;
      fds.clear();
      for (const Link &l : fLinks)
        fds.push_back({l.fd, POLLIN, 0});
      if (::poll(fds.data(), nfds_t(fds.size()), 10) <= 0)
        continue;
      for (size_t i = 0; i < fLinks.size(); ++i) {
        char c;
        if (fds[i].revents && ::recv(fLinks[i].fd, &c, 1, 0) <= 0 && errno != EAGAIN) {
          ::close(fLinks[i].fd);
          fLinks[i].fd = -1;
          fLinks[i].again = steady_clock::now() + milliseconds(50);
          ++fClosed;
        }
      }
    }
  }
  int fPort;
  std::vector<Link> fLinks;
  std::atomic<bool> fStop{false}, fPaused{false};
  std::atomic<int> fMade{0}, fClosed{0};
  std::thread fThread;
};

// The head of a data set whose pixel data claims `bytes`: what follows it
// is taken as pixel data until that many have come.
std::string PixelHead(uint32_t bytes) { return std::string("\xE0\x7F\x10\x00OW\0\0", 8) + Le32(bytes); }

// A P-DATA-TF PDU of `items` PDV items that carry no value (data, not the last fragment).
std::string EmptyPdvs(int items) {
  std::string pdu = std::string("\x04\x00", 2) + Be32(uint32_t(items * 6));
  for (int i = 0; i < items; ++i)
    pdu += Be32(2) + std::string("\x01\x00", 2);
  return pdu;
}

// n associations of the service, each with its place; fewer when one was
// not accepted.
std::vector<std::unique_ptr<UpperLayerPeer>> Associated(const ServiceSetup &setup, size_t n) {
  std::vector<std::unique_ptr<UpperLayerPeer>> peers;
  for (size_t i = 0; i < n; ++i) {
    peers.push_back(std::make_unique<UpperLayerPeer>(setup.dicomPort, setup.aeTitle));
    if (!peers.back()->ok)
      return {};
  }
  return peers;
}

// A message sent 4 KiB every 62.5 ms: 64 KiB/s.
void SendAt64KiBPerSecond(UpperLayerPeer &p, const std::string &message) {
  for (size_t at = 0; at < message.size(); at += 4096) {
    if (!p.Send(message.substr(at, 4096)))
      break;
    std::this_thread::sleep_for(microseconds(62500));
  }
}

// A message sent with a pause of 8 s inside the data set's first PDU, or right
// after it (that PDU holds 12 bytes of head and 16,000 of data).
void SendWithAPause(UpperLayerPeer &p, const std::string &command, const std::string &data, bool insideAPdu) {
  const size_t cut = command.size() + (insideAPdu ? 8000 : 16012);
  p.Send((command + data).substr(0, cut));
  std::this_thread::sleep_for(seconds(8));
  p.Send((command + data).substr(cut));
}

} // namespace

TEST(HoldingPeers, SilentFloodsFromManyAddressesLeaveAScannerItsEchoesAndStores) {
  ServiceSetup setup;
  Receptor receptor(setup);
  const pid_t pid = receptor.process().Pid();
  const int before = Descriptors(pid);
  int round = 0;
  for (const int addresses : {8, 16}) {
    SCOPED_TRACE(std::to_string(addresses) + " addresses");
    SilentFlood flood(setup.dicomPort, addresses, 8);
    std::atomic<bool> flooding{true};
    std::atomic<int> most{0};
    std::thread count([&] {
      while (flooding) {
        most = std::max(most.load(), Descriptors(pid));
        std::this_thread::sleep_for(milliseconds(20));
      }
    });
    // Every place of the gate is taken and callers were closed (at once,
    // or 3 s after they came); those come again 50 ms later.
    EXPECT_TRUE(Eventually([&] { return flood.made() >= addresses * 8 && flood.closed() > 0; }, 10000))
        << flood.made() << " made, " << flood.closed() << " closed";
    std::this_thread::sleep_for(milliseconds(200));
    int echoed = 0;
    for (int i = 0; i < 10; ++i) {
      Process echo({Tool("echoscu"), "-aet", "SCANNER", "-aec", setup.aeTitle, "127.0.0.1",
                    std::to_string(setup.dicomPort)});
      echoed += echo.Wait() == 0;
    }
    EXPECT_EQ(echoed, 10);
    const auto files =
        WriteSeries(setup.common + "files" + std::to_string(round) + "/", 3, ImageSpec{}, 1 + 3 * round);
    std::string output;
    EXPECT_EQ(StoreSCU(setup, files, &output, "SCANNER", false), 0) << output;
    ++round;
    EXPECT_EQ(Images(setup), std::to_string(3 * round)) << output;
    // The bound of one address stays while the gate is full: eight more
    // callers from a new address take places, a ninth is closed at once.
    flood.Pause();
    std::vector<std::unique_ptr<Client>> eight;
    for (int i = 0; i < 8; ++i)
      eight.push_back(std::make_unique<Client>(setup.dicomPort, "127.0.0.100"));
    Client ninth(setup.dicomPort, "127.0.0.100");
    EXPECT_TRUE(ninth.Closed(1000));
    for (const auto &c : eight)
      EXPECT_FALSE(c->Closed(1));
    flooding = false;
    count.join();
    std::cout << addresses << " addresses: " << flood.made() << " connections, " << flood.closed()
              << " closed by the service, at most " << most << " descriptors (" << before << " before)\n";
    // The gate's callers, the associations and a margin for the service's own.
    EXPECT_LT(most, before + 64 + 40);
  }
  EXPECT_EQ(Exchange(setup.commandPort, "PING\r\nEOT\r\n", 5000), "OK\r\nEOT\r\n");
  EXPECT_EQ(receptor.Stop(), 0);
}

TEST(HoldingPeers, AssociationsTricklingInsideAStoreAreAbortedAndAScannerGetsIn) {
  ServiceSetup setup;
  Receptor receptor(setup);
  const std::string image = ImageData(setup, 1);
  // Five associations take every place; inside a store, three send one byte
  // every 8 s and two a PDU of 1,000 bytes every 4 s.
  const auto peers = Associated(setup, 5);
  ASSERT_EQ(peers.size(), 5u);
  const auto start = steady_clock::now();
  std::atomic<bool> done{false};
  std::atomic<int> ended{0};
  std::vector<std::thread> trickles;
  for (int i = 0; i < 5; ++i)
    trickles.emplace_back([&, i] {
      UpperLayerPeer &p = *peers[size_t(i)];
      const bool bytes = i < 3;
      // The data set's first PDU announces all of the image in its fragment.
      std::string next =
          p.Command(Uid(100 + i)) + (bytes ? UpperLayerPeer::Pdus(false, image).substr(0, 12) : "");
      for (size_t at = 0; !done && p.Send(next);) {
        if (p.Ended(bytes ? 8000 : 4000)) {
          ++ended;
          break;
        }
        next = bytes ? image.substr(at++ % image.size(), 1)
                     : UpperLayerPeer::Pdus(false, image.substr(0, 1000), false);
      }
    });
  // A scanner tries again every half second.
  const std::string file = setup.common + "in/img1.dcm";
  std::string output;
  const bool stored = Eventually(
      [&] {
        if (StoreSCU(setup, {file}, &output, "SCANNER", false) == 0 && Images(setup) == "1")
          return true;
        std::this_thread::sleep_for(milliseconds(450));
        return false;
      },
      25000);
  const auto took = steady_clock::now() - start;
  std::cout << "the scanner got in after " << duration_cast<milliseconds>(took).count() << " ms\n";
  EXPECT_TRUE(stored) << output << setup.LogText();
  // Each trickling association was aborted as a read that failed.
  EXPECT_TRUE(Eventually([&] { return ended == 5; }, 5000)) << ended;
  done = true;
  for (std::thread &t : trickles)
    t.join();
  const std::string failed = "There is an error in the MergeCom library. Error on MC_Read_Message";
  EXPECT_TRUE(Eventually(
      [&] {
        const std::string log = setup.LogText();
        int n = 0;
        for (size_t at = log.find(failed); at != std::string::npos; at = log.find(failed, at + 1))
          ++n;
        return n == 5;
      },
      5000))
      << setup.LogText();
  EXPECT_EQ(Images(setup), "1");
  EXPECT_EQ(receptor.Stop(), 0);
}

TEST(HoldingPeers, SlowPausedAndIdleAssociationsKeepTheirImages) {
  ServiceSetup setup;
  Receptor receptor(setup);
  enum Kind { Slow, PauseInsideAPdu, PauseBetweenPdus, IdleBetweenImages };
  struct Case {
    const char *what;
    Kind kind;
    std::vector<int> answers; // of the stores, in order
  };
  std::vector<Case> cases = {{"800 KiB at 64 KiB/s", Slow, {}},
                             {"a pause of 8 s inside a PDU", PauseInsideAPdu, {}},
                             {"a pause of 8 s between two PDUs", PauseBetweenPdus, {}},
                             {"15 s idle between two images", IdleBetweenImages, {}}};
  // Each case's images, instances 1 on.
  std::vector<std::vector<std::string>> images = {{ImageData(setup, 1, 640)},
                                                  {ImageData(setup, 2, 180)},
                                                  {ImageData(setup, 3, 180)},
                                                  {ImageData(setup, 4), ImageData(setup, 5)}};
  std::vector<std::thread> threads;
  for (size_t c = 0; c < cases.size(); ++c)
    threads.emplace_back([&, c] {
      UpperLayerPeer p(setup.dicomPort, setup.aeTitle);
      if (!p.ok)
        return;
      const int first = c == 3 ? 4 : int(c) + 1;
      const std::string command = p.Command(Uid(first)), data = UpperLayerPeer::Pdus(false, images[c][0]);
      switch (cases[c].kind) {
      case Slow:
        SendAt64KiBPerSecond(p, command + data);
        break;
      case PauseInsideAPdu:
      case PauseBetweenPdus:
        SendWithAPause(p, command, data, cases[c].kind == PauseInsideAPdu);
        break;
      case IdleBetweenImages:
        p.Send(command + data);
        cases[c].answers.push_back(p.Answer());
        std::this_thread::sleep_for(seconds(15));
        p.Send(p.Command(Uid(5)) + UpperLayerPeer::Pdus(false, images[c][1]));
        break;
      }
      cases[c].answers.push_back(p.Answer());
      // Done: left open, it would rightly give way to the next caller.
      p.Release();
    });
  for (std::thread &t : threads)
    t.join();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.answers.size(), c.kind == IdleBetweenImages ? 2u : 1u);
    for (int a : c.answers)
      EXPECT_EQ(a, int(kStored));
  }
  EXPECT_EQ(Images(setup), "5") << setup.LogText();
  EXPECT_EQ(receptor.Stop(), 0);
}

TEST(HoldingPeers, MessagesThatMoveNoValueAreEndedByTheFloorAndFreeTheBudget) {
  ServiceSetup setup;
  AppendSettings(setup, "MaxReceiveMemoryMB=16\n");
  Receptor receptor(setup);
  enum Kind { EmptyAfterData, EndlessCommand, FullPdus };
  struct Case {
    const char *what;
    Kind kind;
    size_t lead;  // bytes of data before the first PDU that carries no value
    int periodMs; // between the PDUs that follow
    bool ends;    // by the floor, within endsMs of the first of them
    int endsMs;
    // What happened.
    bool ended = false;
    long endedMs = -1;
    int answer = -2;
    long answeredMs = -1;
  };
  // The control holds a piece of the budget from the start; the first two
  // then take the rest of it and its sixteenth.
  std::vector<Case> cases = {
      {"an image in full PDUs of the announced 16,384 bytes, one every 8 s", FullPdus, 0, 8000, false, 0},
      {"14.5 MiB of data, then a PDU of 2,730 empty PDV items every 9 s", EmptyAfterData, 29u << 19, 9000,
       true, 13000},
      {"half a MiB of data, then a PDU of empty PDV items every 9 s", EmptyAfterData, 1u << 19, 9000, true,
       13000},
      // 64 KiB of it count: the floor ends it 10 s after the fourth.
      {"command fragments of 16,000 bytes every 2 s, none of them the last", EndlessCommand, 0, 2000, true,
       21000},
  };
  // Four full PDUs: the control holds its piece of the budget for 24 s.
  const std::string image = ImageData(setup, 1, 160);
  const auto peers = Associated(setup, cases.size());
  ASSERT_EQ(peers.size(), cases.size());
  // The leads one after another, so that each takes its part of the budget.
  const size_t full = 16384 - 6; // a PDV's value in a PDU of the announced length
  const std::string fullPdus = UpperLayerPeer::Pdus(false, image, true, full);
  ASSERT_GT(fullPdus.size(), 3 * 16390);
  steady_clock::time_point controlStart;
  for (size_t i = 0; i < cases.size(); ++i) {
    UpperLayerPeer &p = *peers[i];
    const Case &c = cases[i];
    if (c.kind == FullPdus) {
      controlStart = steady_clock::now();
      ASSERT_TRUE(p.Send(p.Command(Uid(1)) + fullPdus.substr(0, 16390)));
    } else if (c.kind == EmptyAfterData) {
      ASSERT_TRUE(
          p.Send(p.Command(Uid(10 + int(i))) +
                 UpperLayerPeer::Pdus(false, PixelHead(64u << 20) + std::string(c.lead, '\0'), false)));
    }
    std::this_thread::sleep_for(milliseconds(500));
  }
  const auto start = steady_clock::now();
  std::vector<std::thread> threads;
  for (size_t i = 0; i < cases.size(); ++i)
    threads.emplace_back([&, i] {
      UpperLayerPeer &p = *peers[i];
      Case &c = cases[i];
      const std::string fragment(16000, '\x01');
      size_t at = 16390;
      for (int n = 0; steady_clock::now() - start < seconds(30); ++n) {
        std::string next;
        if (c.kind == FullPdus) {
          if (at >= fullPdus.size()) {
            c.answer = p.Answer();
            c.answeredMs = long(duration_cast<milliseconds>(steady_clock::now() - start).count());
            return;
          }
          std::this_thread::sleep_until(controlStart + milliseconds(c.periodMs) * (n + 1));
          next = fullPdus.substr(at, 16390);
          at += next.size();
        } else {
          next = c.kind == EmptyAfterData ? EmptyPdvs(2730) : UpperLayerPeer::Pdus(true, fragment, false);
        }
        if (!p.Send(next) || (c.kind != FullPdus && p.Ended(c.periodMs))) {
          c.ended = true;
          c.endedMs = long(duration_cast<milliseconds>(steady_clock::now() - start).count());
          return;
        }
      }
    });
  // A scanner's small image, again every second: out of resources while
  // the budget is held, stored once the holders are gone.
  UpperLayerPeer scanner(setup.dicomPort, setup.aeTitle);
  ASSERT_TRUE(scanner.ok);
  long storedMs = -1;
  int refused = 0;
  for (int i = 0; storedMs < 0 && steady_clock::now() - start < seconds(30); ++i) {
    if (!scanner.Send(scanner.Command(Uid(100 + i)) + UpperLayerPeer::Pdus(false, ImageData(setup, 100 + i))))
      break;
    const int a = scanner.Answer();
    if (a == int(kStored))
      storedMs = long(duration_cast<milliseconds>(steady_clock::now() - start).count());
    else if (a == int(kOutOfResources))
      ++refused;
    else
      break;
    std::this_thread::sleep_for(milliseconds(1000));
  }
  for (std::thread &t : threads)
    t.join();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::cout << c.what << ": "
              << (c.ended ? "ended after " + std::to_string(c.endedMs) + " ms" : "not ended") << "\n";
    EXPECT_EQ(c.ended, c.ends) << c.endedMs << " ms";
    if (c.ends)
      EXPECT_LE(c.endedMs, c.endsMs);
    else
      EXPECT_EQ(c.answer, int(kStored));
  }
  std::cout << "the scanner was refused " << refused << " times and stored after " << storedMs << " ms\n";
  EXPECT_GE(refused, 1);
  EXPECT_GE(storedMs, 0) << setup.LogText();
  EXPECT_LE(storedMs, 16000);
  // The room came from the holders, not from the control's end.
  EXPECT_LT(storedMs, cases[0].answeredMs);
  EXPECT_EQ(Images(setup), "2");
  EXPECT_EQ(receptor.Stop(), 0);
}

TEST(HoldingPeers, AssociationsThatHoldAPlaceWithoutStoringGiveWayToATurnedAwayCaller) {
  enum Kind { EmptyPdus, PixelData, Echoes };
  struct Case {
    const char *what;
    Kind kind;
    int periodMs;
    bool picked; // one gives way to the scanner; else the floor ends them
  };
  // Each above the floor but the first, far below 16 KiB/s.
  const Case cases[] = {
      {"a PDU of 2,730 empty PDV items every 9 s inside a store", EmptyPdus, 9000, false},
      {"6,000 bytes of pixel data every 2 s inside a store", PixelData, 2000, true},
      {"a C-ECHO every 4 s", Echoes, 4000, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ServiceSetup setup;
    AppendSettings(setup, "QuietAbortSeconds=5\n");
    Receptor receptor(setup);
    const auto peers = Associated(setup, 5);
    ASSERT_EQ(peers.size(), 5u);
    const auto start = steady_clock::now();
    std::atomic<bool> done{false};
    std::atomic<int> ended{0};
    std::vector<std::thread> holders;
    for (int i = 0; i < 5; ++i)
      holders.emplace_back([&, i] {
        UpperLayerPeer &p = *peers[size_t(i)];
        std::string next = c.kind == Echoes ? p.Echo()
                                            : p.Command(Uid(10 + i)) +
                                                  UpperLayerPeer::Pdus(false, PixelHead(64u << 20), false);
        for (int n = 1; !done && p.Send(next); ++n) {
          if (c.kind == Echoes && p.Answer(3000) != int(kStored)) {
            ++ended;
            return;
          }
          const auto until = start + milliseconds(c.periodMs) * n;
          while (!done && steady_clock::now() < until)
            if (p.Ended(100)) {
              ++ended;
              return;
            }
          next = c.kind == Echoes      ? p.Echo()
                 : c.kind == EmptyPdus ? EmptyPdvs(2730)
                                       : UpperLayerPeer::Pdus(false, std::string(6000, '\x07'), false);
        }
      });
    // A scanner's three images on one association, tried every second from 1 s on.
    const auto files = WriteSeries(setup.common + "scanner/", 3, ImageSpec{}, 1);
    std::string output;
    long storedMs = -1;
    int tries = 0;
    std::this_thread::sleep_for(seconds(1));
    while (storedMs < 0 && steady_clock::now() - start < seconds(25)) {
      ++tries;
      if (StoreSCU(setup, files, &output, "SCANNER", false) == 0 && Images(setup) == "3")
        storedMs = long(duration_cast<milliseconds>(steady_clock::now() - start).count());
      else
        std::this_thread::sleep_for(milliseconds(1000));
    }
    done = true;
    for (std::thread &t : holders)
      t.join();
    const std::string log = setup.LogText();
    const int aborted = int(Occurrences(log, "Association quiet for more than 5 s aborted"));
    std::cout << c.what << ": the scanner stored after " << storedMs << " ms and " << tries << " tries, "
              << ended << " holders ended, " << aborted << " of them to give way\n";
    EXPECT_GE(storedMs, 0) << output << log;
    EXPECT_EQ(Images(setup), "3");
    // A place for the scanner, not a clean sweep; the handler of one that
    // gave way reports no failed read of its own.
    EXPECT_LE(aborted, 2);
    if (c.picked) {
      EXPECT_GE(aborted, 1);
      EXPECT_EQ(Occurrences(log, "Error on MC_Read_Message"), 0u) << log;
    }
    EXPECT_EQ(receptor.Stop(), 0);
  }
}

TEST(HoldingPeers, APickMadeWhileAHandlerFinishesItsAnswerStands) {
  ServiceSetup setup;
  AppendSettings(setup, "QuietAbortSeconds=2\n");
  // Every handler waits 6 s after answering an echo before it reads again:
  // the pick below comes while each of them waits so.
  Receptor receptor(setup, true, {"VELM_RECEPTOR_ECHO_HOLD_MS=6000"});
  const auto peers = Associated(setup, 5);
  ASSERT_EQ(peers.size(), 5u);
  for (const auto &p : peers) {
    ASSERT_TRUE(p->Send(p->Echo()));
    ASSERT_EQ(p->Answer(3000), int(kStored));
  }
  // Quiet for more than 2 s once the scanner is turned away.
  std::this_thread::sleep_for(milliseconds(2500));
  const auto files = WriteSeries(setup.common + "scanner/", 3, ImageSpec{}, 1);
  const auto start = steady_clock::now();
  bool stored = false;
  while (!stored && steady_clock::now() - start < seconds(20)) {
    stored = StoreSCU(setup, files, nullptr, "SCANNER", false) == 0 && Images(setup) == "3";
    if (!stored)
      std::this_thread::sleep_for(milliseconds(500));
  }
  EXPECT_TRUE(stored) << setup.LogText();
  // One gave way; its handler, back from its wait, ends it without a read
  // error of its own, and no second one was picked for the same refusal.
  const std::string log = setup.LogText();
  EXPECT_EQ(Occurrences(log, "Association quiet for more than 2 s aborted"), 1u) << log;
  EXPECT_EQ(Occurrences(log, "Error on MC_Read_Message"), 0u) << log;
  for (const auto &p : peers)
    p->Release();
  EXPECT_EQ(receptor.Stop(), 0);
}

TEST(HoldingPeers, AssociationsThatStoreKeepTheirPlacesWhileCallersAreTurnedAway) {
  ServiceSetup setup;
  AppendSettings(setup, "QuietAbortSeconds=10\n");
  Receptor receptor(setup);
  enum Kind { Slow, PauseInsideAPdu, PauseBetweenPdus, TwoImagesApart, SmallImagesOften };
  struct Case {
    const char *what;
    Kind kind;
    size_t images;
    std::vector<int> answers;
  };
  std::vector<Case> cases = {{"800 KiB at 64 KiB/s", Slow, 1, {}},
                             {"a pause of 8 s inside a PDU", PauseInsideAPdu, 1, {}},
                             {"a pause of 8 s between two PDUs", PauseBetweenPdus, 1, {}},
                             {"two images 7 s apart", TwoImagesApart, 2, {}},
                             {"three small images 5 s apart", SmallImagesOften, 3, {}}};
  std::vector<std::vector<std::string>> images = {
      {ImageData(setup, 1, 640)},
      {ImageData(setup, 2, 180)},
      {ImageData(setup, 3, 180)},
      {ImageData(setup, 4), ImageData(setup, 5)},
      {ImageData(setup, 6), ImageData(setup, 7), ImageData(setup, 8)}};
  const int firsts[] = {1, 2, 3, 4, 6};
  const auto peers = Associated(setup, cases.size());
  ASSERT_EQ(peers.size(), cases.size());
  // Callers turned away every second while they run.
  std::atomic<bool> done{false};
  std::atomic<int> echoes{0};
  std::thread callers([&] {
    while (!done) {
      Process echo({Tool("echoscu"), "-aet", "CALLER", "-aec", setup.aeTitle, "127.0.0.1",
                    std::to_string(setup.dicomPort)});
      echo.Wait();
      ++echoes;
      for (int i = 0; i < 10 && !done; ++i)
        std::this_thread::sleep_for(milliseconds(100));
    }
  });
  std::vector<std::thread> threads;
  for (size_t c = 0; c < cases.size(); ++c)
    threads.emplace_back([&, c] {
      UpperLayerPeer &p = *peers[c];
      const int first = firsts[c];
      const std::string command = p.Command(Uid(first)), data = UpperLayerPeer::Pdus(false, images[c][0]);
      switch (cases[c].kind) {
      case Slow:
        SendAt64KiBPerSecond(p, command + data);
        break;
      case PauseInsideAPdu:
      case PauseBetweenPdus:
        SendWithAPause(p, command, data, cases[c].kind == PauseInsideAPdu);
        break;
      case TwoImagesApart:
      case SmallImagesOften:
        for (size_t i = 0; i < images[c].size(); ++i) {
          if (i > 0) {
            std::this_thread::sleep_for(seconds(cases[c].kind == TwoImagesApart ? 7 : 5));
            cases[c].answers.push_back(p.Answer());
          }
          p.Send(p.Command(Uid(first + int(i))) + UpperLayerPeer::Pdus(false, images[c][i]));
        }
        break;
      }
      cases[c].answers.push_back(p.Answer());
      // Done: left open, it would rightly give way to the next caller.
      p.Release();
    });
  for (std::thread &t : threads)
    t.join();
  done = true;
  callers.join();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.answers.size(), c.images);
    for (int a : c.answers)
      EXPECT_EQ(a, int(kStored));
  }
  const std::string log = setup.LogText();
  EXPECT_GE(Occurrences(log, "Maximum number of incoming associations exceeded."), 5u)
      << echoes << " callers";
  EXPECT_EQ(Occurrences(log, "Association quiet for more than"), 0u) << log;
  EXPECT_EQ(Images(setup), "8") << log;
  EXPECT_EQ(receptor.Stop(), 0);
}
