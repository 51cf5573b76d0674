// A design pushed to a running receiving service against the same bytes
// sent over loopback into a file by nc. The push sends a 10 MiB design in
// 101 chunks of 104,857 bytes, each acknowledged before the next; the
// receiver writes them through to its design folder. Timed: from the header
// to the receiver's count line after the data (the transfer), and the whole
// push with the receiver's registration of the design. Memory: the pusher's
// resident growth over idle while it pushes a 64 MiB design.
#include "benchsupport/RatioReporter.h"
#include "receptor/forwarding/TPushModule.h"
#include "receptor/service/ServiceJobLog.h"
#include "receptor/tests/ServiceTestSupport.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace receptor_test;
using namespace std::chrono;
namespace fs = std::filesystem;

namespace {

// At 104,857 bytes a chunk, 10,485,760 bytes make 100 full chunks (10,485,700 bytes) and a last
// one of 60 bytes, hence 101.
constexpr int64_t kDesignBytes = 10 * 1024 * 1024;
constexpr int64_t kLargeBytes = 64 * 1024 * 1024;

// The folder is made on the first call and its name kept, so later calls return the same one. The
// process id in the name keeps runs at the same time apart, and an unset or empty variable falls
// back to /tmp. The closing slash lets callers append a file name directly.
std::string Root() {
  static const std::string root = [] {
    const char *base = std::getenv("VELM_TEST_TMP");
    const std::string r = std::string(base && *base ? base : "/tmp/velm-testtmp") + "/push-bench-" +
                          std::to_string(::getpid()) + "/";
    fs::create_directories(r);
    return r;
  }();
  return root;
}

// A design file the receiver registers, padded to exactly `size` bytes.
std::string DesignFile(int64_t size) {
  // The size is part of the name, so repetitions with the same size reuse one file instead of
  // writing it again.
  const std::string path = Root() + "Large" + std::to_string(size) + ".des";
  if (fs::exists(path))
    return path;
  const std::string head =
      "<?xml version=\"1.0\" encoding=\"Windows-1252\"?>\n<DesignFile><VersionInfo><UID>4.1."
      "2</UID></VersionInfo><PatientInfo/><Settings><Volumes>100</Volumes><Slices>30</Slices>"
      "<RepetitionTime>2.5</RepetitionTime></Settings><Design>";
  const std::string tail = "</Design></DesignFile>\n";
  std::ofstream out(path, std::ios::binary);
  out << head;
  const std::string line = "0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0\n";
  // The filler takes what head and tail leave of the size, and the last line is cut short to land
  // on it exactly. A size smaller than head and tail together gets no filler and yields a longer
  // file.
  for (int64_t left = size - int64_t(head.size() + tail.size()); left > 0;) {
    const int64_t n = std::min<int64_t>(left, int64_t(line.size()));
    out.write(line.data(), n);
    left -= n;
  }
  out << tail;
  return path;
}

// The receiving service, started once.
struct Receiver {
  Receiver() : receptor(setup) {}
  // Members are initialised in declaration order, so setup has to stay above receptor, which is
  // constructed from it.
  ServiceSetup setup;
  Receptor receptor;
};
// Held by a pointer that is not deleted, so no destructor stops the service at exit; main calls
// Stop itself.
Receiver &TheReceiver() {
  static Receiver *r = new Receiver;
  return *r;
}

// One design job to the receiver; the outcome as the pusher writes it.
class BenchLog : public NullJobLog {
public:
  explicit BenchLog(std::string path) : fPath(std::move(path)) {}
  std::unique_ptr<std::vector<std::string>> GetDesignTransfer(int, std::string &name, std::string &node,
                                                              std::string &port) override {
    name = "bench";
    node = "127.0.0.1";
    port = std::to_string(TheReceiver().setup.commandPort);
    return std::make_unique<std::vector<std::string>>(1, fPath);
  }
  void UpdateDesignStatus(int, int s, const std::string &info) override {
    status = s;
    text = info;
  }
  // Stays -1 until the pusher reports an outcome, so a push that reported nothing cannot pass for
  // the 1 that the benchmark accepts.
  int status = -1;
  std::string text;

private:
  std::string fPath;
};

long ResidentKb() { return StatusKb(::getpid(), "VmRSS"); }

void BM_PushDesign(benchmark::State &state) {
  const std::string path = DesignFile(state.range(0));
  // Starts the service before the loop, so that its start-up falls neither in the timings nor in
  // the idle memory reading.
  TheReceiver();
  double whole = 0, chunks = 0;
  long growth = 0;
  for (auto _ : state) {
    BenchLog log(path);
    receptor::TPushModule push(log);
    push.PrepareDesignPush(1);
    steady_clock::time_point counted;
    // Has to be set before Push, since the moment it records ends the transfer time, while Push
    // returns only later.
    push.setCountLineSeen([&] { counted = steady_clock::now(); });
    std::atomic<bool> pushing{true};
    // Read after PrepareDesignPush, so memory taken by the preparation counts as idle, not as
    // growth.
    const long idle = ResidentKb();
    long peak = idle;
    // Resident size is polled about every 2 ms, so a shorter peak can go unseen. Only this thread
    // writes peak while it runs.
    std::thread sampler([&] {
      while (pushing) {
        peak = std::max(peak, ResidentKb());
        std::this_thread::sleep_for(milliseconds(2));
      }
    });
    const auto start = steady_clock::now();
    const bool ok = push.Push();
    const auto end = steady_clock::now();
    pushing = false;
    // The join comes before peak is read below, which is why peak needs no lock.
    sampler.join();
    if (!ok || log.status != 1)
      state.SkipWithError(("push failed: " + push.getfLastError()).c_str());
    state.SetIterationTime(duration<double>(counted - start).count());
    whole = duration<double>(end - start).count() * 1000;
    chunks = push.getChunksSent();
    growth = peak - idle;
  }
  state.counters["whole_push_ms"] = whole;
  state.counters["chunks"] = chunks;
  state.counters["rss_growth_kb"] = double(growth);
}

void BM_NcIntoFile(benchmark::State &state) {
  const std::string path = DesignFile(state.range(0));
  std::ifstream in(path, std::ios::binary);
  // The whole design is read into memory beforehand, so the timed part holds no read of the source
  // file.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (auto _ : state) {
    const int port = FreePort();
    Process nc({"/usr/bin/nc", "-d", "-l", "127.0.0.1", std::to_string(port)});
    int fd = -1;
    // nc needs a moment before it listens, so a refused connect is tried again on a new socket, up
    // to 500 times 10 ms apart, about 5 seconds.
    for (int i = 0; i < 500 && fd < 0; ++i) {
      fd = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      a.sin_port = htons(uint16_t(port));
      if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        ::close(fd);
        fd = -1;
        std::this_thread::sleep_for(milliseconds(10));
      }
    }
    if (fd < 0) {
      state.SkipWithError("nc did not listen");
      break;
    }
    const auto start = steady_clock::now();
    for (size_t off = 0; off < bytes.size();) {
      // send may accept only part of the bytes, so off advances by what it took. MSG_NOSIGNAL
      // turns a closed peer into an error return instead of a SIGPIPE that would end the
      // benchmark.
      const ssize_t n = ::send(fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
      if (n <= 0)
        break;
      off += size_t(n);
    }
    ::close(fd);
    // Closing the socket gives nc its end of input; waiting for its exit puts the receiving side's
    // remaining work inside the measured time.
    nc.Wait();
    state.SetIterationTime(duration<double>(steady_clock::now() - start).count());
  }
}

} // namespace

BENCHMARK(BM_PushDesign)
    ->Arg(kDesignBytes)
    ->Iterations(1)
    ->Repetitions(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NcIntoFile)
    ->Arg(kDesignBytes)
    ->Iterations(1)
    ->Repetitions(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// A single run, as only its memory counter is printed.
BENCHMARK(BM_PushDesign)->Arg(kLargeBytes)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  // The keys are built from the benchmark's name and argument, here BM_PushDesign/10485760, with a
  // counter's name after a colon. They must change along with the registrations above.
  const std::string ten = "BM_PushDesign/" + std::to_string(kDesignBytes);
  rep.PrintTitle("design push (header to the receiver's count line) / nc into a file, 10 MiB over loopback");
  rep.PrintRatio("push / nc", ten, "BM_NcIntoFile/" + std::to_string(kDesignBytes), "goal: at most 2");
  std::cout << "  whole push with the receiver's registration: " << rep.Get(ten + ":whole_push_ms") << " ms, "
            << rep.Get(ten + ":chunks") << " chunks\n";
  std::cout << "  pusher's resident growth over idle, 64 MiB design: "
            << rep.Get("BM_PushDesign/" + std::to_string(kLargeBytes) + ":rss_growth_kb")
            << " kB (goal: at most 2048)\n";
  TheReceiver().receptor.Stop();
  fs::remove_all(Root());
  return 0;
}
