// The receiving service as a process against peers that try to hold it:
// floods of callers that connect and say nothing, while a scanner still
// gets its images through.
#include "receptor/tests/ServiceTestSupport.h"

#include "studydb/tests/StudyDbTestEnv.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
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

// The process's open descriptors.
int Descriptors(pid_t pid) {
  int n = 0;
  std::error_code ec;
  for (auto it = fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec);
       !ec && it != fs::directory_iterator(); it.increment(ec))
    ++n;
  return n;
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
