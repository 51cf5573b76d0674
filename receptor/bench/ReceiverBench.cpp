// The receiving service against DCMTK's storescp and against Orthanc: the
// same 1,000 generated 256 x 256 MR files sent by storescu over loopback, one
// association of 1,000 and five of 200 at once. Ours parses, writes, inserts,
// commits (one commit for the objects of every association waiting) and then
// answers; storescp only writes.
//
// Every DCMTK-based process here runs with TCP_NODELAY=1 in its environment:
// storescu, echoscu, storescp, Orthanc (its DICOM sockets are DCMTK's, which
// leave Nagle's algorithm on without it, so that each response written in two
// parts waits for a delayed acknowledgement; its own "TcpNoDelay" key is for
// its HTTP sockets only) and the service (whose network layer sets it too).
//
// Against storescp both run on tmpfs (database included), so neither pays
// for syncs. Against Orthanc both run durable on the build disk, each a
// private instance started for the round and stopped after it, each as
// durable as its own defaults make it: ours with every sync in place (the
// file's data, its folder, the database's forced writes); Orthanc (Debian's
// package, a benchmark-only install: make bench-deps) syncs each stored file
// ("SyncStorageArea" true) and its SQLite index, in WAL mode, at checkpoints.
//
// The recipe, for running the peer by hand as a site would:
//   - Orthanc with a configuration of its defaults but for
//       "StorageDirectory" : "<folder>/storage", "IndexDirectory" : "<folder>/index",
//       "DicomAet" : "ORTHANC", "DicomPort" : <free port>, "HttpServerEnabled" : false,
//       "RemoteAccessAllowed" : false, "DicomThreadsCount" : 5 (at least the associations),
//       "SyncStorageArea" : true, "Plugins" : [ ]
//     started as `TCP_NODELAY=1 Orthanc <folder>/orthanc.json` on an empty folder;
//   - each association one `TCP_NODELAY=1 storescu -aet BENCH -aec <called AE> 127.0.0.1 <port> <files>`;
//   - the same 1,000 files for every side and round (256 x 256, 16 bits, one series);
//   - time from the first sender's start to the last sender's end; three rounds
//     per side, the sides alternated, the median round of each side counts.
// A peer that takes more than 20 ms an object over loopback has met something
// else than its own work (a delayed acknowledgement, a disk shared with
// another run): its rows are refused, not reported.
//
// Beside it, the sync costs of the build disk (a new file's data, then its
// folder, as the receiver waits for them), so that the one-association row
// shows the share of an object's time that those syncs alone take; the
// database's own synchronous page writes come on top.
#include "benchsupport/RatioReporter.h"
#include "platform/db/IBDatabase.h"
#include "receptor/tests/ServiceTestSupport.h"
#include "studydb/DicomDatabase.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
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
constexpr int kRounds = 3;
// Above this a peer over loopback is not measuring itself.
constexpr double kPlausibleMsPerObject = 20.0;

// The environment of every DCMTK-based process of the benchmark.
const std::vector<std::string> &DcmtkEnv() {
  static const std::vector<std::string> env = {"TCP_NODELAY=1"};
  return env;
}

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
  return std::make_unique<Process>(args, DcmtkEnv());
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

// Points the test support's scratch folders (common folder, database,
// process logs) at `root` while it lives.
class ScratchAt {
public:
  explicit ScratchAt(const std::string &root) {
    const char *before = std::getenv("VELM_TEST_TMP");
    fSaved = before ? before : "";
    setenv("VELM_TEST_TMP", root.c_str(), 1);
  }
  ~ScratchAt() {
    if (fSaved.empty())
      unsetenv("VELM_TEST_TMP");
    else
      setenv("VELM_TEST_TMP", fSaved.c_str(), 1);
  }

private:
  std::string fSaved;
};

// One round of ours: seconds for the 1,000 images.
double OursRound(bool tmpfs, int associations, benchmark::State &state) {
  const ScratchAt scratch(tmpfs ? TmpfsRoot() : BuildDiskRoot());
  ServiceSetup setup;
  if (!tmpfs) {
    // The tests' database has forced writes off; durable means every
    // sync, the database's commits included.
    studydb::DicomDatabase::UseEngine();
    plat::TIBDatabase db;
    db.DatabaseName = setup.database;
    db.UserName = "SYSDBA";
    db.ForcedWrites = true;
    db.Open();
    db.Close();
  }
  Receptor receptor(setup, true, DcmtkEnv());
  const pid_t pid = receptor.process().Pid();
  double seconds = 0;
  if (associations == 1 && tmpfs) {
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
  if (tmpfs) {
    state.counters["peak_rss_MB"] = double(StatusKb(pid, "VmHWM")) / 1024.0;
    state.counters["cpu_ms_per_image"] = CpuSeconds(pid) * 1000.0 / kImages;
  }
  receptor.Stop();
  return seconds;
}

void BM_Receptor(benchmark::State &state) {
  Files();
  for (auto _ : state) {
    const double seconds = OursRound(true, int(state.range(0)), state);
    state.SetIterationTime(seconds);
    state.counters["images_per_s"] = kImages / seconds;
  }
}

// ---- Orthanc

const char *const kOrthanc = "/usr/sbin/Orthanc";

// A private Orthanc on free ports with its storage and index in `folder`,
// running until it goes.
class Orthanc {
public:
  explicit Orthanc(const std::string &folder) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::string config = folder + "/orthanc.json";
    // Its defaults but for the folders and ports; no plug-ins, no HTTP
    // server, and as many DICOM threads as there are associations (its
    // default of 4 would hold the fifth back); its storage syncs as it does
    // by default, said here so that the recipe stands whole.
    std::ofstream(config) << "{\n  \"Name\" : \"VelmBench\",\n  \"StorageDirectory\" : \"" << folder
                          << "/storage\",\n  \"IndexDirectory\" : \"" << folder
                          << "/index\",\n  \"DicomAet\" : \"ORTHANC\",\n  \"DicomPort\" : " << port
                          << ",\n  \"HttpServerEnabled\" : false,\n  \"HttpPort\" : " << FreePort()
                          << ",\n  \"RemoteAccessAllowed\" : false,\n  \"DicomThreadsCount\" : 5,\n"
                             "  \"SyncStorageArea\" : true,\n  \"Plugins\" : [ ]\n}\n";
    fProcess = std::make_unique<Process>(std::vector<std::string>{kOrthanc, config}, DcmtkEnv());
    for (int i = 0; i < 200; ++i) {
      Process echo({Tool("echoscu"), "-aec", "ORTHANC", "127.0.0.1", std::to_string(port)}, DcmtkEnv());
      if (echo.Wait() == 0)
        return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::cerr << "Orthanc never answered an echo:\n" << fProcess->Output() << "\n";
  }
  ~Orthanc() {
    fProcess->Signal(SIGTERM);
    fProcess->Wait();
  }
  Orthanc(const Orthanc &) = delete;
  Orthanc &operator=(const Orthanc &) = delete;
  const int port = FreePort();

private:
  std::unique_ptr<Process> fProcess;
};

double OrthancRound(int associations) {
  const ScratchAt scratch(BuildDiskRoot());
  const std::string folder = BuildDiskRoot() + "/orthanc";
  double seconds = 0;
  {
    Orthanc orthanc(folder);
    seconds = SendAll(orthanc.port, "ORTHANC", associations);
  }
  std::error_code ec;
  fs::remove_all(folder, ec);
  return seconds;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Both durable on the build disk, three rounds that alternate the sides; the
// median of each side's. The iteration's time is ours.
void BM_Durable(benchmark::State &state) {
  const int associations = int(state.range(0));
  Files();
  const bool orthanc = fs::exists(kOrthanc);
  for (auto _ : state) {
    std::vector<double> ours, theirs;
    for (int round = 0; round < kRounds; ++round) {
      ours.push_back(OursRound(false, associations, state));
      if (orthanc)
        theirs.push_back(OrthancRound(associations));
    }
    state.SetIterationTime(Median(ours));
    state.counters["ours_s"] = Median(ours);
    state.counters["images_per_s"] = kImages / Median(ours);
    if (orthanc) {
      state.counters["orthanc_s"] = Median(theirs);
      state.counters["orthanc_images_per_s"] = kImages / Median(theirs);
    }
  }
  if (!orthanc)
    std::cerr << "Orthanc is not installed (make bench-deps): its side is left out\n";
}

// ---- the build disk's sync costs

// Per object as the receiver syncs: a new file's data (fdatasync of a file
// of the benchmark's size), then its folder (fsync); beside them the two at
// once (the folder on a second thread), what overlapping them would leave;
// each in ms, the median of 200.
struct SyncCosts {
  double file = 0, folder = 0, both = 0;
};

SyncCosts MeasureSyncs() {
  const std::string dir = BuildDiskRoot() + "/syncs";
  fs::create_directories(dir);
  const std::string bytes = ReadFile(Files().front());
  const int folder = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::vector<double> file, dirs, both;
  auto ms = [](auto a, auto b) { return std::chrono::duration<double, std::milli>(b - a).count(); };
  auto written = [&](int i) {
    const int fd =
        ::open((dir + "/" + std::to_string(i) + ".dcm").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    (void)!::write(fd, bytes.data(), bytes.size());
    return fd;
  };
  for (int i = 0; i < 200; ++i) {
    int fd = written(2 * i);
    const auto a = std::chrono::steady_clock::now();
    ::fdatasync(fd);
    const auto b = std::chrono::steady_clock::now();
    ::fsync(folder);
    const auto c = std::chrono::steady_clock::now();
    ::close(fd);
    fd = written(2 * i + 1);
    const auto d = std::chrono::steady_clock::now();
    auto entry = std::async(std::launch::async, [folder] { return ::fsync(folder); });
    ::fdatasync(fd);
    entry.get();
    const auto e = std::chrono::steady_clock::now();
    ::close(fd);
    file.push_back(ms(a, b));
    dirs.push_back(ms(b, c));
    both.push_back(ms(d, e));
  }
  ::close(folder);
  std::error_code ec;
  fs::remove_all(dir, ec);
  return {Median(file), Median(dirs), Median(both)};
}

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
    Process scp(args, DcmtkEnv());
    for (int i = 0; i < 100; ++i) {
      Process echo({Tool("echoscu"), "-aec", "ANY-SCP", "127.0.0.1", std::to_string(port)}, DcmtkEnv());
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
BENCHMARK(BM_Durable)->Arg(1)->Arg(5)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// A ratio row, or its refusal when the peer took longer an object than a
// loopback peer can take for its own work (ours is reported whatever it takes).
void PrintPlausibleRatio(RatioReporter &rep, const std::string &label, const std::string &peer,
                         const std::string &ours, const std::string &note) {
  const double ms = rep.Get(peer) * 1000.0 / kImages;
  if (ms > kPlausibleMsPerObject) {
    std::printf("  %s  refused: %s took %.1f ms an object (more than %.0f ms over loopback)\n", label.c_str(),
                peer.c_str(), ms, kPlausibleMsPerObject);
    return;
  }
  rep.PrintRatio(label, peer, ours, note);
}

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  rep.PrintTitle(
      "storescp (store only) / the receiver (parse, write, insert, commit, respond), both on tmpfs");
  PrintPlausibleRatio(rep, "1,000 256 x 256 MR images, one association", "BM_Storescp/1", "BM_Receptor/1",
                      "goal: at least 0.5");
  PrintPlausibleRatio(rep, "5 associations of 200 at once", "BM_Storescp/5", "BM_Receptor/5",
                      "goal: at least 0.7");
  rep.PrintTitle(
      "Orthanc / the receiver, both durable on the build disk (median of three alternated rounds)");
  PrintPlausibleRatio(rep, "1,000 images, one association", "BM_Durable/1:orthanc_s", "BM_Durable/1:ours_s",
                      "goal: at least 1.0");
  PrintPlausibleRatio(rep, "5 associations of 200 at once", "BM_Durable/5:orthanc_s", "BM_Durable/5:ours_s",
                      "goal: at least 1.0");
  rep.PrintTitle("The receiver on tmpfs / the receiver durable on the build disk");
  rep.PrintRatio("1,000 images, one association", "BM_Receptor/1", "BM_Durable/1:ours_s");
  rep.PrintRatio("5 associations of 200 at once", "BM_Receptor/5", "BM_Durable/5:ours_s");
  const double ours1 = rep.Get("BM_Durable/1:ours_s"), orthanc1 = rep.Get("BM_Durable/1:orthanc_s");
  if (ours1 > 0) {
    // With one association each object waits for its own syncs: a floor no
    // overlap across objects can lower.
    const SyncCosts c = MeasureSyncs();
    const double perObject = ours1 * 1000.0 / kImages;
    std::printf(
        "\nOne association, durable, per object: %.2f ms; the build disk's syncs of a new file: data %.2f "
        "ms + folder %.2f ms = %.0f %% of the object's time (the two at once: %.2f ms)",
        perObject, c.file, c.folder, 100.0 * (c.file + c.folder) / perObject, c.both);
    if (orthanc1 > 0)
      std::printf("; Orthanc per object: %.2f ms", orthanc1 * 1000.0 / kImages);
    std::printf("\n");
  }
  std::error_code ec;
  fs::remove_all(TmpfsRoot(), ec);
  fs::remove_all(BuildDiskRoot(), ec);
  return 0;
}
