// ImportImage of 1,000 single-frame MR files beside DCMTK's storescp
// receiving the same files from storescu on loopback (store only; both with
// TCP_NODELAY=1). The insertion is timed apart on the same parsed objects, so
// that the file work (header, parse, copy) shows on its own: whole imports are
// bound by the database's durable commit. Resident memory is taken over the
// 1,000 files after a warm-up.

#include "benchsupport/RatioReporter.h"
#include "plugins/studybase/import/ImportImage.h"
#include "plugins/studybase/import/tests/ImportFixture.h"
#include "studydb/DicomDatabase.h"
#include "studydb/TDBInsertModule.h"
#include "tagkit/DicomIO.h"
#include "tagkit/DicomParser.h"
#include "tagkit/DicomTags.h"
#include "testsupport/FreePort.h"

#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Spawn passes this environment on, which is how the TCP_NODELAY set in BM_Storescp reaches both
// DCMTK programs.
extern char **environ;

using namespace import_test;

namespace {

const int kFiles = 1000;

const std::string &Source() {
  // The static makes the first call write the files and later calls return the same folder, so the
  // benchmarks share one set of sources.
  static const std::string folder = [] {
    const std::string f = Folder("bench-src");
    for (int i = 0; i < kFiles; ++i) {
      DicomFile d;
      d.side = 256;
      // A hundred files share a series, which gives ten series: i = 250 lands in series 3 with a
      // SOP UID ending in ".3.251". The zero-padded name im0250.dcm keeps sorting by name in the
      // order of creation.
      d.series = 1 + i / 100;
      d.seriesUID = "1.2.826.0.1.10." + std::to_string(d.series);
      d.sopUID = d.seriesUID + "." + std::to_string(i + 1);
      char name[32];
      std::snprintf(name, sizeof name, "im%04d.dcm", i);
      WriteDicom(f + name, d);
    }
    return f;
  }();
  return folder;
}

std::vector<std::string> SourceFiles() {
  std::vector<std::string> files;
  for (const auto &e : fs::directory_iterator(Source()))
    files.push_back(e.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

std::string NewDatabase(bool forcedWrites) {
  const std::string db = studybase_test::FreshDatabase();
  // Without forced writes the database keeps the setting FreshDatabase gave it.
  if (forcedWrites) {
    plat::TIBDatabase c;
    c.DatabaseName = studydb::DicomDatabase::ConnectionName(db);
    c.UserName = "SYSDBA";
    c.ForcedWrites = true;
    c.Open();
    c.Close();
  }
  return db;
}

long RssKiB() {
  std::ifstream f("/proc/self/status");
  std::string line;
  // The prefix test finds the one line wanted; atol then skips the blanks after the six characters
  // of "VmRSS:" and stops before the unit. Without such a line the result is 0.
  while (std::getline(f, line))
    if (line.rfind("VmRSS:", 0) == 0)
      return std::atol(line.c_str() + 6);
  return 0;
}

void BM_ImportImage(benchmark::State &state) {
  const bool forced = state.range(0) != 0;
  const auto files = SourceFiles();
  for (auto _ : state) {
    state.PauseTiming();
    studydb::DicomDatabase::CloseIdle();
    fs::remove_all(studybase_test::Store());
    // The importer keeps a plain pointer to services, so services is declared first and destroyed
    // last.
    FixedDb services(NewDatabase(forced));
    DicomImporter importer(&services);
    state.ResumeTiming();
    for (const auto &f : files)
      if (importer.ImportImage(f, nullptr) != 2)
        state.SkipWithError(importer.getfLastError().c_str());
  }
  state.counters["files_per_s"] =
      benchmark::Counter(double(kFiles), benchmark::Counter::kIsIterationInvariantRate);
}

// The insertion alone, of the same files' parsed headers.
void BM_InsertOnly(benchmark::State &state) {
  const bool forced = state.range(0) != 0;
  const auto files = SourceFiles();
  std::vector<std::unique_ptr<DicomParser>> parsed;
  DicomIO io;
  // Opening and parsing happen once, outside the timed loop. The same parsed objects can be
  // inserted in each iteration because each one starts with a new database.
  for (size_t i = 0; i < files.size(); ++i) {
    int id = io.OpenFileHeader(files[i], nullptr, nullptr, DicomTags::PixelDataGroupLength);
    auto p = std::make_unique<DicomParser>(id);
    p->ParseForInsert();
    std::snprintf(p->instance.FilePath, sizeof p->instance.FilePath, "\\P\\S\\%zu.dcm", i + 1);
    // No file is copied here, so path and size are made up; 131072 is the size of the pixel data
    // alone, 256 x 256 pixels of 2 bytes.
    p->instance.FileSize = 131072;
    io.CloseObject(id);
    parsed.push_back(std::move(p));
  }
  for (auto _ : state) {
    state.PauseTiming();
    studydb::DicomDatabase::CloseIdle();
    const std::string db = NewDatabase(forced);
    state.ResumeTiming();
    for (auto &p : parsed) {
      // One module per file, as ImportImage does it, so that its construction is part of the time
      // in both benchmarks.
      studydb::TDBInsertModule m(nullptr, db);
      if (m.InsertImage(p.get(), false) != 0)
        state.SkipWithError(m.GetLastError().c_str());
    }
  }
}

pid_t Spawn(std::vector<std::string> args) {
  // argv points into the strings of args, which is taken by value to have writable text that lives
  // until posix_spawnp returns. The list must end with a null pointer.
  std::vector<char *> argv;
  for (auto &a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0)
    pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

void BM_Storescp(benchmark::State &state) {
  // Called for its effect: the source files are written before the timing starts.
  Source();
  setenv("TCP_NODELAY", "1", 1);
  for (auto _ : state) {
    state.PauseTiming();
    const std::string out = Folder("bench-scp");
    const int port = velm_test::FreePort();
    const pid_t scp = Spawn({"storescp", "-od", out, std::to_string(port)});
    while (scp > 0 && !velm_test::LoopbackAccepts(port))
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The clock starts once storescp accepts connections and stops when storescu has exited, so
    // the start of the sender is timed and that of the receiver is not.
    state.ResumeTiming();
    const pid_t scu =
        Spawn({"storescu", "-aec", "STORESCP", "+sd", "127.0.0.1", std::to_string(port), Source()});
    int status = 0;
    ::waitpid(scu, &status, 0);
    state.PauseTiming();
    ::kill(scp, SIGTERM);
    ::waitpid(scp, nullptr, 0);
    // An exit status of 0 is not enough; the receiver's folder must also hold all 1,000 files.
    if (scu < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || FilesBelow(out).size() != size_t(kFiles))
      state.SkipWithError("storescu failed");
    state.ResumeTiming();
  }
  state.counters["files_per_s"] =
      benchmark::Counter(double(kFiles), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ImportRss(benchmark::State &state) {
  const auto files = SourceFiles();
  for (auto _ : state) {
    fs::remove_all(studybase_test::Store());
    FixedDb services(NewDatabase(false));
    DicomImporter importer(&services);
    long warm = 0;
    for (size_t i = 0; i < files.size(); ++i) {
      // The baseline is read before the 101st import, so the growth covers the last 900 files and
      // leaves out what the first hundred allocate.
      if (i == 100)
        warm = RssKiB();
      importer.ImportImage(files[i], nullptr);
    }
    state.counters["rss_growth_MB"] = double(RssKiB() - warm) / 1024.0;
  }
}

} // namespace

// The argument 0 or 1 turns forced writes off or on and becomes the "/0" or "/1" looked up in
// main. Real time is needed because waiting for the disk or for another process uses no CPU time
// here.
BENCHMARK(BM_ImportImage)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InsertOnly)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Storescp)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImportRss)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  rep.PrintTitle(
      "storescp's time / ImportImage's time for the same 1,000 files (above 1: faster than storescp)");
  rep.PrintRatio("whole import, forced writes off", "BM_Storescp", "BM_ImportImage/0");
  rep.PrintRatio("whole import, forced writes on", "BM_Storescp", "BM_ImportImage/1",
                 "bound by the durable commit");
  // With forced writes on the commit's wait swamps the difference; the file
  // work is read where the insertion is cheap.
  for (int forced = 0; forced < 1; ++forced) {
    const double import = rep.Get("BM_ImportImage/" + std::to_string(forced));
    const double insert = rep.Get("BM_InsertOnly/" + std::to_string(forced));
    const double scp = rep.Get("BM_Storescp");
    // Import time less insertion time leaves the file work. With import 5, insertion 3 and
    // storescp 4 in one unit, that is 2, and the factor is 4 / 2 = 2.00. The condition keeps the
    // divisor above zero.
    if (import > 0 && insert > 0 && scp > 0 && import > insert)
      std::printf("  file work (header, parse, copy), forced writes %s: %.0f files/s, %.2f x storescp's "
                  "%.0f files/s (goal: at least 1.5)\n",
                  forced ? "on" : "off", kFiles / (import - insert), scp / (import - insert), kFiles / scp);
  }
  studydb::DicomDatabase::CloseIdle();
  benchmark::Shutdown();
  return 0;
}
