// Forwarding against DCMTK: 1,000 generated 256 x 256 MR files (explicit VR
// little endian) sent to storescp over loopback by StorageHandler, with its
// preparation thread, and by storescu, TCP_NODELAY=1 on every side; then to
// storescp +xi, which takes implicit VR little endian only, so that ours
// converts every file in the preparation thread (storescu -xi proposes
// implicit only and converts as it sends). Files and received copies are on
// tmpfs. These runs leave the job log out (a log that books nothing).
//
// The service's own path: one job of the 1,000 images registered in the job
// log and sent by TSendToDBThread through StorageHandler, each image booked
// "Sending" and "Sent" off the exchange's path (the bookings queued meanwhile
// share one commit); with the database on tmpfs, then on the build disk with
// forced writes (every commit durable). Beside it, the most toolkit
// messages alive at once and the peak resident memory against a one-image job.
#include "benchsupport/RatioReporter.h"
#include "platform/db/IBDatabase.h"
#include "platform/dicomtk/DicomToolkit.h"
#include "receptor/forwarding/StorageHandler.h"
#include "receptor/forwarding/TSendToDBThread.h"
#include "receptor/joblog/TLogDBModule.h"
#include "receptor/log/LogUnit.h"
#include "receptor/tests/ServiceTestSupport.h"
#include "studydb/DicomDatabase.h"
#include "studydb/TDBInsertModule.h"
#include "studydb/tests/StudyDbTestEnv.h"
#include "tagkit/InitUnit.h"
#include "tagkit/ReceptorAttrib.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

using namespace receptor_test;
using namespace std::chrono;
namespace fs = std::filesystem;

namespace {

constexpr int kImages = 1000;

std::string Root() {
  static const std::string root = [] {
    const std::string r = "/dev/shm/velm-forward-bench-" + std::to_string(::getpid());
    fs::create_directories(r + "/Store/gen");
    return r;
  }();
  return root;
}

ImageSpec Spec(int i) {
  ImageSpec spec;
  spec.size = 256;
  spec.instance = i;
  spec.sopUID = spec.seriesUID + "." + std::to_string(i);
  return spec;
}

// The files, relative to the store, and their full paths.
const std::vector<std::string> &Files(std::vector<std::string> *paths = nullptr) {
  static std::vector<std::string> relative, full;
  if (relative.empty()) {
    for (int i = 1; i <= kImages; ++i) {
      const ImageSpec spec = Spec(i);
      const std::string name = "IM" + std::to_string(i);
      WriteImage(Root() + "/Store/gen/" + name, spec);
      relative.push_back("\\gen\\" + name);
      full.push_back(Root() + "/Store/gen/" + name);
    }
  }
  if (paths)
    *paths = full;
  return relative;
}

InitUnit *Toolkit() {
  static InitUnit *init = [] {
    std::ofstream(Root() + "/merge.ini") << "[Network]\nListenPort = " << FreePort()
                                         << "\n[Storage_SCU_Service_List]\nServices = STANDARD_MR\n";
    ReceptorAttrib::GetInstance()->AETitle = "VELM_RCV";
    ReceptorAttrib::GetInstance()->DBFolder = Root() + "/Store";
    InitUnit *i = InitUnit::GetInstance(nullptr);
    i->setMergeIni(Root() + "/merge.ini");
    i->Init();
    ::setenv("TCP_NODELAY", "1", 1);
    return i;
  }();
  return init;
}

struct Peer {
  explicit Peer(bool implicitOnly) : out(Root() + "/scp-" + std::to_string(port)) {
    fs::create_directories(out);
    std::vector<std::string> args{Tool("storescp"), "-aet", "PEER", "-od", out};
    if (implicitOnly)
      args.push_back("+xi");
    args.push_back(std::to_string(port));
    scp = std::make_unique<Process>(args, std::vector<std::string>{"TCP_NODELAY=1"});
    for (int i = 0; i < 200 && !velm_test::LoopbackAccepts(port); ++i)
      std::this_thread::sleep_for(milliseconds(20));
  }
  ~Peer() {
    scp->Signal(SIGTERM);
    scp->Wait();
    fs::remove_all(out);
  }
  int port = FreePort();
  std::string out;
  std::unique_ptr<Process> scp;
};

void BM_StorageHandler(benchmark::State &state) {
  const auto &files = Files();
  InitUnit *init = Toolkit();
  std::vector<int> ids(files.size(), -1);
  for (auto _ : state) {
    Peer peer(state.range(0) != 0);
    NullJobLog log;
    receptor::StorageHandler handler(init, LogUnit::GetInstance(), log);
    handler.setRemoteAE("PEER");
    handler.setRemoteHost("127.0.0.1");
    handler.setRemotePort(peer.port);
    bool reset = false;
    const auto start = steady_clock::now();
    const int handled = handler.StoreImages(
        files, {}, [] { return false; }, reset);
    const double seconds = duration<double>(steady_clock::now() - start).count();
    if (handled != kImages)
      state.SkipWithError(("sent " + std::to_string(handled) + ": " + handler.getLastError()).c_str());
    state.SetIterationTime(seconds);
    state.counters["images_per_s"] = kImages / seconds;
  }
}

void BM_Storescu(benchmark::State &state) {
  std::vector<std::string> paths;
  Files(&paths);
  for (auto _ : state) {
    Peer peer(state.range(0) != 0);
    std::vector<std::string> args{Tool("storescu"), "-aec", "PEER"};
    if (state.range(0) != 0)
      args.push_back("-xi");
    args.push_back("127.0.0.1");
    args.push_back(std::to_string(peer.port));
    args.insert(args.end(), paths.begin(), paths.end());
    const auto start = steady_clock::now();
    Process scu(args, {"TCP_NODELAY=1"});
    const int code = scu.Wait();
    const double seconds = duration<double>(steady_clock::now() - start).count();
    if (code != 0)
      state.SkipWithError("storescu failed");
    state.SetIterationTime(seconds);
    state.counters["images_per_s"] = kImages / seconds;
  }
}

// ---- the job through the send thread and the job log

// The database of the generated images, forced writes on; copied for every
// run, next to the images (tmpfs) or to the build disk.
const std::string &Template() {
  static const std::string db = [] {
    const std::string file = studydb_test::FreshDatabase();
    {
      studydb::TDBInsertModule insert(nullptr, file);
      for (int i = 1; i <= kImages; ++i) {
        const ImageSpec spec = Spec(i);
        studydb_test::TestObject o;
        o.patientName = spec.patientName;
        o.patientID = spec.patientID;
        o.studyUID = spec.studyUID;
        o.seriesUID = spec.seriesUID;
        o.sopUID = spec.sopUID;
        o.instanceNumber = i;
        o.path = "\\gen\\IM" + std::to_string(i);
        auto p = studydb_test::Parse(o);
        insert.InsertImage(p.get(), false);
      }
    }
    studydb::DicomDatabase::CloseIdle();
    plat::TIBDatabase d;
    d.DatabaseName = file;
    d.UserName = "SYSDBA";
    d.ForcedWrites = true;
    d.Open();
    d.Close();
    return file;
  }();
  return db;
}

std::string Database(bool onDisk, int port) {
  studydb::DicomDatabase::CloseIdle();
  const std::string file = (onDisk ? studydb_test::Scratch() : Root() + "/") + "forward.ib";
  fs::remove(file);
  fs::copy_file(Template(), file);
  studydb_test::Rows(file,
                     R"(INSERT INTO "RemoteEntities" ("uid", "name", "storageSCPTitle", "storageNode", )"
                     R"("storagePort") VALUES (1, 'PEER', 'PEER', '127.0.0.1', )" +
                         std::to_string(port) + ")");
  return file;
}

// The peak resident memory since the last call, in kB (the kernel's
// high-water mark is reset after reading).
long PeakKB() {
  long kb = -1;
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0)
      kb = std::stol(line.substr(6));
  std::ofstream("/proc/self/clear_refs") << "5";
  return kb;
}

// Counts the toolkit's messages alive while a job runs; the most at once.
class MessageWatch {
public:
  MessageWatch()
      : fThread([this] {
          while (!fStop) {
            fMost = std::max(fMost.load(), plat::MessagesAlive());
            std::this_thread::sleep_for(microseconds(100));
          }
        }) {}
  ~MessageWatch() {
    fStop = true;
    fThread.join();
  }
  int Most() const { return fMost; }

private:
  std::atomic<bool> fStop{false};
  std::atomic<int> fMost{0};
  std::thread fThread;
};

// One job of the first `images` images; its seconds, or a negative number
// with `error` set.
double RunJob(bool onDisk, int images, int &mostMessages, std::string &error) {
  InitUnit *init = Toolkit();
  Peer peer(false);
  const std::string file = Database(onDisk, peer.port);
  receptor::TLogDBModule log(file);
  std::vector<std::string> uids;
  for (int i = 1; i <= images; ++i)
    uids.push_back(Spec(i).sopUID);
  if (!log.AddJobToLog(uids, 1, 0, "bench")) {
    error = "job not registered";
    return -1;
  }
  TransferQueue queue;
  log.GetPriorityList(queue);
  if (queue.size() != 1 || queue.front()->getFilenames().size() != size_t(images)) {
    error = "not the job";
    return -1;
  }
  std::promise<void> ended;
  MessageWatch watch;
  const auto start = steady_clock::now();
  {
    receptor::TSendToDBThread thread(
        std::move(queue.front()),
        std::make_unique<receptor::StorageHandler>(init, LogUnit::GetInstance(), log), log,
        [&](bool) { ended.set_value(); });
    thread.Start();
    ended.get_future().wait();
  }
  const double seconds = duration<double>(steady_clock::now() - start).count();
  mostMessages = watch.Most();
  log.setDBIsConnected(false);
  const std::string sent =
      studydb_test::Value(file, R"(SELECT COUNT(*) FROM "ImageLog" WHERE "status" = 'Sent')");
  if (sent != std::to_string(images)) {
    error = "booked Sent: " + sent;
    return -1;
  }
  return seconds;
}

// Arg: 0 the database on tmpfs, 1 on the build disk with forced writes.
void BM_SendThreadWithJobLog(benchmark::State &state) {
  Files();
  const bool onDisk = state.range(0) != 0;
  for (auto _ : state) {
    int messages = 0;
    std::string error;
    PeakKB();
    if (RunJob(onDisk, 1, messages, error) < 0) {
      state.SkipWithError(error.c_str());
      break;
    }
    const long oneImage = PeakKB();
    const double seconds = RunJob(onDisk, kImages, messages, error);
    const long whole = PeakKB();
    if (seconds < 0) {
      state.SkipWithError(error.c_str());
      break;
    }
    state.SetIterationTime(seconds);
    state.counters["images_per_s"] = kImages / seconds;
    state.counters["messages_alive_max"] = messages;
    state.counters["peak_rss_over_one_image_kB"] = double(whole - oneImage);
  }
}

} // namespace

BENCHMARK(BM_StorageHandler)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SendThreadWithJobLog)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Storescu)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  rep.PrintTitle("storescu / StorageHandler, 1,000 256 x 256 MR images to storescp, files on tmpfs");
  rep.PrintRatio("as stored (explicit little endian)", "BM_Storescu/0", "BM_StorageHandler/0",
                 "goal: at least 0.7");
  rep.PrintRatio("to storescp +xi, converted to implicit", "BM_Storescu/1", "BM_StorageHandler/1",
                 "goal: at least 0.7");
  rep.PrintRatio("one job with the job log, database on tmpfs", "BM_Storescu/0", "BM_SendThreadWithJobLog/0",
                 "goal: at least 0.7");
  rep.PrintRatio("one job with the job log, durable on the build disk", "BM_Storescu/0",
                 "BM_SendThreadWithJobLog/1", "goal: at least 0.45");
  fs::remove_all(Root());
  return 0;
}
