#pragma once
// What the batch benchmarks share: the resident memory of the process, a
// case list that notes it as each case starts, a main form of a program
// without windows, the batch plug-in opened on a host, and the one main
// body: the run over the case folders and its peer on the same data, timed
// side by side, then the seconds, the ratio and the resident memory.

#include "app/domain/WinDomain.h"
#include "app/fileio/FileIOFactory.h"
#include "app/host/TPluginManagerModule.h"
#include "benchsupport/RatioReporter.h"
#include "io/bench/BenchFiles.h"
#include "modloader/MainFormInterface.h"
#include "parameters/TBatchAttrib.h"
#include "platform/rtl/Classes.h"
#include "plugins/runqueue/BatchPluginInstance.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace batch_bench {

inline long ResidentKiB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The case list, noting the memory as each case starts.
class CaseView : public BatchSettingsView {
public:
  plat::TStringList *getDirList() override { return &cases; }
  plat::TStringList *getImgList() override { return &images; }
  BatchProgressBar *getProgressBar() override { return nullptr; }
  BatchStatusLabel *getStatusLabel() override { return nullptr; }
  void updateListIndex(int) override { resident.push_back(ResidentKiB()); }
  void showWindow() override {}
  plat::TStringList cases, images;
  std::vector<long> resident;
};

// Times one run of the peer an iteration; a failing peer ends the benchmark
// with `why`.
inline void TimePeer(benchmark::State &state, const std::function<bool()> &peer, const char *why) {
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    if (!peer()) {
      state.SkipWithError(why);
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
}

// Writes the series folder base/case<c>/<series> of each case c with
// `write` and adds it to the case list.
inline void WriteCases(CaseView &view, const std::string &base, int cases, const std::string &series,
                       const std::function<void(const std::string &folder, int c)> &write) {
  for (int c = 1; c <= cases; ++c) {
    const std::string folder = base + "/case" + std::to_string(c) + "/" + series;
    write(folder, c);
    view.cases.Add(folder);
  }
}

// Whether `done` holds for each case 1 ... cases.
inline bool EveryCase(int cases, const std::function<bool(int c)> &done) {
  for (int c = 1; c <= cases; ++c)
    if (!done(c))
      return false;
  return true;
}

// The scratch folder of a benchmark program (also its common, settings and
// temporary folder), removed as the program ends.
class Scratch {
public:
  explicit Scratch(const char *name) : path(velm_bench::ScratchFolder(name)) {}
  ~Scratch() { std::filesystem::remove_all(path); }
  Scratch(const Scratch &) = delete;
  Scratch &operator=(const Scratch &) = delete;
  const std::string path;
};

// The main form of a program without windows, holding the windows the run
// loads: every load makes one, and `replaces` says whether it ends those
// before (a new case). No other module runs.
class HeadlessMainForm : public MainFormInterface {
public:
  QWidget *getComponent() override { return nullptr; }
  void loadImages(plat::TStringList *files, int echoes, int slices, int dynamics, bool, LoadProgressCallback,
                  void *, bool) override {
    if (replaces(*files))
      windows.clear();
    auto window = std::make_unique<WinDomain>();
    window->loadImages(files, echoes, slices, dynamics, nullptr, nullptr);
    window->setContainerName(containerName ? containerName(*files) : "", true);
    windows.push_back(std::move(window));
    files->Clear();
  }
  void runBolusflow() override {}
  void runKtransmap() override {
    if (ktransmap)
      ktransmap(*this);
  }
  void runDecayfit(bool) override {}
  void runFieldfix() override {}
  void runLesionseg() override {}
  void runSpinlabel() override {}
  void runDWIModule() override {}
  void closeAll() override { windows.clear(); }
  void runMPRReformat() override {}

  std::function<bool(plat::TStringList &files)> replaces = [](plat::TStringList &) { return true; };
  std::function<std::string(plat::TStringList &files)> containerName;
  std::function<void(HeadlessMainForm &)> ktransmap;
  std::vector<std::unique_ptr<WinDomain>> windows;
};

// The host's frame around that main form: the active window is its first
// or its newest one, or the frame shows the host no window at all.
class HeadlessFrame : public HostFrameInterface {
public:
  enum class Shown { first, newest, none };
  explicit HeadlessFrame(Shown shown = Shown::newest) : shown(shown) {}
  MainFormInterface *getMainFormIF() override { return &mainForm; }
  WinDomainInterface *getActiveChildDomainIF() override {
    if (shown == Shown::none || mainForm.windows.empty())
      return nullptr;
    return shown == Shown::first ? mainForm.windows.front().get() : mainForm.windows.back().get();
  }
  WinDomainInterface *getChildDomainIF(int i) override {
    const bool there = shown != Shown::none && i >= 0 && size_t(i) < mainForm.windows.size();
    return there ? mainForm.windows[size_t(i)].get() : nullptr;
  }
  void bringToFront(QWidget *) override {}
  void closeAllImageWindows() override { mainForm.closeAll(); }
  HeadlessMainForm mainForm;

private:
  Shown shown;
};

// The batch plug-in opened on a host as a user opens its window, the case
// list standing in for the window; the window's maker goes with it.
class BatchRig {
public:
  BatchRig(VLMHostInterface *host, CaseView &view) {
    BatchSettingsView::setMaker([&view](QWidget *, BatchPluginInstance *, VLMHostInterface *) {
      return static_cast<BatchSettingsView *>(&view);
    });
    plugin.init(host);
    plugin.performAction(0);
  }
  ~BatchRig() { BatchSettingsView::setMaker({}); }
  BatchRig(const BatchRig &) = delete;
  BatchRig &operator=(const BatchRig &) = delete;
  BatchPluginInstance plugin;
};

// The host of the headless runs over that frame, with the file readers; it
// and the readers go at the end.
class HeadlessHost {
public:
  explicit HeadlessHost(HeadlessFrame &frame) : frame(frame) {
    setupFileHandlers();
    host = TPluginManagerModule::getInstance(&frame);
  }
  ~HeadlessHost() {
    frame.mainForm.closeAll();
    TPluginManagerModule::deleteInstance();
    FileIOFactory::clearInstance();
  }
  HeadlessHost(const HeadlessHost &) = delete;
  HeadlessHost &operator=(const HeadlessHost &) = delete;
  TPluginManagerModule *host;

private:
  HeadlessFrame &frame;
};

// The batch plug-in in a program without windows: the frame, its host and
// the plug-in opened on it, going in the opposite order.
class HeadlessBatch {
public:
  explicit HeadlessBatch(CaseView &view, HeadlessFrame::Shown shown = HeadlessFrame::Shown::newest)
      : frame(shown), host(frame), rig(host.host, view) {}
  HeadlessFrame frame;
  HeadlessHost host;
  BatchRig rig;
};

// Runs a peer script with the benchmarks' python3, its output dropped;
// false when it fails.
inline bool RunPython(const std::string &script, const std::string &arguments) {
  const std::string command =
      std::string(VELM_PEER_PYTHON) + " '" + script + "' " + arguments + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// The program a batch run is timed beside.
struct Peer {
  std::string name;      // as printed, "NiBabel"
  std::string benchmark; // "BM_Nibabel"
  std::function<bool()> run;
  std::string failed;                  // why its benchmark stops when a run fails
  std::function<std::string()> note{}; // text after its line of seconds
};

// A NumPy/NiBabel script.
inline Peer ScriptPeer(std::string name, std::string benchmark, std::function<bool()> run) {
  std::string failed = "the " + name + " script failed (python3-nibabel missing?)";
  return {std::move(name), std::move(benchmark), std::move(run), std::move(failed)};
}

// A NumPy/NiBabel script written into the folder `base`, which it gets as its
// argument: `body` (indented for the loop) for each case c.
inline Peer CaseScriptPeer(std::string name, std::string benchmark, const std::string &base, int cases,
                           const std::string &body) {
  const std::string script = base + "/peer.py";
  std::ofstream(script) << "import sys, numpy, nibabel\n"
                           "base = sys.argv[1]\n"
                           "for c in range(1, "
                        << cases << " + 1):\n"
                        << body;
  return ScriptPeer(std::move(name), std::move(benchmark),
                    [script, base] { return RunPython(script, "'" + base + "'"); });
}

inline Peer Dcm2niixPeer(std::function<bool()> run) {
  return {"dcm2niix", "BM_Dcm2niix", std::move(run), "dcm2niix failed or is not installed"};
}

// One batch run beside its peer.
struct Comparison {
  // `run` names the batch routine, "doDCEAnalysis": its benchmark is
  // BM_DoDCEAnalysis; `ours` runs it, false when a case went wrong.
  Comparison(std::string run, std::function<bool()> ours, std::string failed, Peer peer, std::string title,
             std::string goal)
      : run(std::move(run)), ours(std::move(ours)), failed(std::move(failed)), peer(std::move(peer)),
        title(std::move(title)), goal(std::move(goal)) {}
  std::string run;
  std::function<bool()> ours;
  std::string failed;
  Peer peer;
  std::string title, goal; // the printed title and the ratio's goal, "goal: at most 3.00"
  int cases = 10;
  int files = 0;                       // files a run reads: a files-per-second column (none for 0)
  int iterations = 0;                  // a fixed count of iterations; 0: three seconds at least
  bool perCase = false;                // seconds a case rather than a run
  bool memoryGoal = false;             // the resident memory's goal (flat within 4 MiB) is printed
  bool rerun = true;                   // the memory figures come from one more run of ours, not the last one
  std::function<std::string()> note{}; // text after our line of seconds
};

// Registers and runs both benchmarks (as the command line selects), prints
// the comparison and the resident memory at case 2 and at the last case.
inline int Main(int argc, char **argv, const Comparison &c, CaseView &view) {
  const std::string ours = "BM_" + std::string(1, char(std::toupper(c.run[0]))) + c.run.substr(1);
  auto *run = benchmark::RegisterBenchmark(ours.c_str(), [&c](benchmark::State &state) {
    for (auto _ : state)
      if (!c.ours())
        state.SkipWithError(c.failed.c_str());
    if (c.files > 0)
      state.counters["files_per_s"] =
          benchmark::Counter(double(c.files), benchmark::Counter::kIsIterationInvariantRate);
  });
  auto *peer = benchmark::RegisterBenchmark(c.peer.benchmark.c_str(), [&c](benchmark::State &state) {
    TimePeer(state, c.peer.run, c.peer.failed.c_str());
  });
  run->Unit(benchmark::kMillisecond)->UseRealTime();
  peer->Unit(benchmark::kMillisecond)->UseManualTime();
  for (benchmark::internal::Benchmark *b : {run, peer})
    if (c.iterations > 0)
      b->Iterations(c.iterations);
    else
      b->MinTime(3.0);

  benchmark::Initialize(&argc, argv);
  RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  rep.PrintTitle(c.title);
  const int width = int(std::max(c.run.size(), c.peer.name.size()));
  auto line = [&](const std::string &name, double seconds, const std::function<std::string()> &note) {
    std::printf("  %-*s  %.3f s", width, name.c_str(), c.perCase ? seconds / c.cases : seconds);
    if (c.perCase)
      std::printf(" a case");
    if (c.files > 0)
      std::printf("  %.0f files/s", seconds > 0 ? c.files / seconds : 0.0);
    std::printf("%s\n", note ? ("  " + note()).c_str() : "");
  };
  line(c.run, rep.Get(ours), c.note);
  line(c.peer.name, rep.Get(c.peer.benchmark), c.peer.note);
  rep.PrintRatio(c.run + " vs " + c.peer.name, ours, c.peer.benchmark, c.goal);
  if (c.rerun)
    c.ours();
  const std::vector<long> &resident = view.resident;
  if (resident.size() == size_t(c.cases) && c.cases >= 2)
    std::printf("  resident memory at case 2: %ld KiB, at case %d: %ld KiB (change %+ld KiB%s)\n",
                resident[1], c.cases, resident.back(), resident.back() - resident[1],
                c.memoryGoal ? ", goal: within 4096" : "");
  benchmark::Shutdown();
  TBatchAttrib::GetInstance()->bRunning = false;
  return 0;
}

} // namespace batch_bench
