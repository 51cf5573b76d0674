// The receiving service against DCMTK's storescp: the same generated
// 256 x 256 MR files sent by storescu over loopback, one association of
// 1,000 and five of 200 at once. Ours parses, writes, inserts, commits (one
// commit for the objects of every association waiting) and then answers;
// storescp only writes. Both run on tmpfs (database included), so neither
// pays for syncs; our durable rate on the build disk, with every sync in
// place, is beside. Peak resident memory of both, and ours after 100 and
// after 1,000 images.
#include "benchsupport/RatioReporter.h"
#include "platform/db/IBDatabase.h"
#include "receptor/tests/ServiceTestSupport.h"
#include "studydb/DicomDatabase.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace receptor_test;
namespace fs = std::filesystem;

namespace {

constexpr int kImages = 1000;

std::string TmpfsRoot() {
  static const std::string root = [] {
    std::string r = "/dev/shm/velm-receiver-bench-" + std::to_string(::getpid());
    fs::create_directories(r);
    return r;
  }();
  return root;
}

// A folder on the disk the program was built on.
std::string BuildDiskRoot() {
  static const std::string root = [] {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    std::string r = (ec ? fs::current_path() : exe.parent_path()).string() + "/velm-receiver-bench-durable-" +
                    std::to_string(::getpid());
    fs::create_directories(r);
    return r;
  }();
  return root;
}

const std::vector<std::string> &Files() {
  static const std::vector<std::string> files = [] {
    ImageSpec spec;
    spec.size = 256;
    return WriteSeries(TmpfsRoot() + "/files", kImages, spec);
  }();
  return files;
}

std::vector<std::string> Slice(int from, int n) {
  return {Files().begin() + from, Files().begin() + from + n};
}

std::unique_ptr<Process> Send(int port, const std::string &calledAE, const std::vector<std::string> &files) {
  std::vector<std::string> args = {Tool("storescu"),    "-aet", "BENCH", "-aec", calledAE, "127.0.0.1",
                                   std::to_string(port)};
  args.insert(args.end(), files.begin(), files.end());
  return std::make_unique<Process>(args, std::vector<std::string>{"TCP_NODELAY=1"});
}

// Sends the 1,000 files as `associations` parallel senders; seconds.
double SendAll(int port, const std::string &calledAE, int associations) {
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::unique_ptr<Process>> senders;
  const int each = kImages / associations;
  for (int a = 0; a < associations; ++a)
    senders.push_back(Send(port, calledAE, Slice(a * each, each)));
  for (auto &s : senders)
    if (s->Wait() != 0)
      std::cerr << "storescu failed: " << s->Output() << "\n";
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// User and system time the process has used, in seconds.
double CpuSeconds(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(f)), {});
  const size_t close = text.rfind(')');
  if (close == std::string::npos)
    return 0;
  std::istringstream rest(text.substr(close + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i)
    if (i == 14 || i == 15)
      ticks += std::atof(field.c_str());
  return ticks / double(::sysconf(_SC_CLK_TCK));
}

void Ours(benchmark::State &state, bool tmpfs) {
  const int associations = int(state.range(0));
  Files();
  const char *before = std::getenv("VELM_TEST_TMP");
  const std::string saved = before ? before : "";
  setenv("VELM_TEST_TMP", tmpfs ? TmpfsRoot().c_str() : BuildDiskRoot().c_str(), 1);
  for (auto _ : state) {
    ServiceSetup setup;
    if (!tmpfs) {
      // The tests' database has forced writes off; durable means every
      // sync, the database's commits included.
      studybase::DicomDatabase::UseEngine();
      plat::TIBDatabase db;
      db.DatabaseName = setup.database;
      db.UserName = "SYSDBA";
      db.ForcedWrites = true;
      db.Open();
      db.Close();
    }
    Receptor receptor(setup);
    const pid_t pid = receptor.process().Pid();
    double seconds = 0;
    if (associations == 1) {
      // The first 100, then the rest, for the memory after each.
      const auto start = std::chrono::steady_clock::now();
      Send(setup.dicomPort, setup.aeTitle, Slice(0, 100))->Wait();
      state.counters["rss_after_100_MB"] = double(StatusKb(pid, "VmRSS")) / 1024.0;
      Send(setup.dicomPort, setup.aeTitle, Slice(100, kImages - 100))->Wait();
      seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      state.counters["rss_after_1000_MB"] = double(StatusKb(pid, "VmRSS")) / 1024.0;
    } else {
      seconds = SendAll(setup.dicomPort, setup.aeTitle, associations);
    }
    state.counters["peak_rss_MB"] = double(StatusKb(pid, "VmHWM")) / 1024.0;
    state.counters["cpu_ms_per_image"] = CpuSeconds(pid) * 1000.0 / kImages;
    state.SetIterationTime(seconds);
    state.counters["images_per_s"] = kImages / seconds;
    receptor.Stop();
  }
  if (saved.empty())
    unsetenv("VELM_TEST_TMP");
  else
    setenv("VELM_TEST_TMP", saved.c_str(), 1);
}

void BM_Receptor(benchmark::State &state) { Ours(state, true); }
void BM_ReceptorDurable(benchmark::State &state) { Ours(state, false); }

void BM_Storescp(benchmark::State &state) {
  const int associations = int(state.range(0));
  Files();
  for (auto _ : state) {
    const std::string out = TmpfsRoot() + "/storescp-" + std::to_string(associations);
    fs::remove_all(out);
    fs::create_directories(out);
    const int port = FreePort();
    std::vector<std::string> args = {Tool("storescp"), "-od", out};
    if (associations > 1)
      args.push_back("--fork");
    args.push_back(std::to_string(port));
    Process scp(args, {"TCP_NODELAY=1"});
    for (int i = 0; i < 100; ++i) {
      Process echo({Tool("echoscu"), "-aec", "ANY-SCP", "127.0.0.1", std::to_string(port)});
      if (echo.Wait() == 0)
        break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const double seconds = SendAll(port, "ANY-SCP", associations);
    state.counters["peak_rss_MB"] = double(StatusKb(scp.Pid(), "VmHWM")) / 1024.0;
    state.SetIterationTime(seconds);
    state.counters["images_per_s"] = kImages / seconds;
    scp.Signal(SIGTERM);
    scp.Wait();
  }
}

} // namespace

BENCHMARK(BM_Receptor)
    ->Arg(1)
    ->Arg(5)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Storescp)
    ->Arg(1)
    ->Arg(5)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReceptorDurable)->Arg(1)->Arg(5)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  rep.PrintTitle(
      "storescp (store only) / the receiver (parse, write, insert, commit, respond), both on tmpfs");
  rep.PrintRatio("1,000 256 x 256 MR images, one association", "BM_Storescp/1", "BM_Receptor/1",
                 "goal: at least 0.5");
  rep.PrintRatio("5 associations of 200 at once", "BM_Storescp/5", "BM_Receptor/5", "goal: at least 0.7");
  rep.PrintTitle("The receiver on tmpfs / the receiver durable on the build disk");
  rep.PrintRatio("1,000 images, one association", "BM_Receptor/1", "BM_ReceptorDurable/1");
  rep.PrintRatio("5 associations of 200 at once", "BM_Receptor/5", "BM_ReceptorDurable/5");
  const double durable = rep.Get("BM_ReceptorDurable/5");
  if (durable > 0)
    std::printf("\nDurable, five associations at once: %.0f images per second (goal: at least four times the "
                "rate of the same row before the group commit, measured on the same machine)\n",
                kImages / durable);
  std::error_code ec;
  fs::remove_all(TmpfsRoot(), ec);
  fs::remove_all(BuildDiskRoot(), ec);
  return 0;
}
