// Action 2 of the brain extraction end to end on a 256 x 256 x 176 head of
// 1 mm voxels held in an image window of a headless host: the volume from
// the window's images, the fit, the mask and the result window. Beside it
// DIPY's median_otsu (median radius 2, one pass) on the same voxels
// (bench/median_otsu_peer.py); both report their Dice against the head's
// brain.

#include "app/domain/ImageGeometryOps.h"
#include "app/host/TPluginManagerModule.h"
#include "app/tests/AppTestSupport.h"
#include "benchsupport/PythonPeer.h"
#include "benchsupport/RatioReporter.h"
#include "modloader/ModloaderReference.h"
#include "plugins/skullstrip/SegmentationPluginInstance.h"
#include "plugins/skullstrip/TBETThread.h"
#include "plugins/skullstrip/TSegmentationAttrib.h"
#include "plugins/skullstrip/tests/HeadPhantom.h"

#include <csignal>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using A = TSegmentationAttrib;
constexpr int kNX = 256, kNY = 256, kNZ = 176;

class Frame : public HostFrameInterface {
public:
  MainFormInterface *getMainFormIF() override { return nullptr; }
  WinDomainInterface *getActiveChildDomainIF() override { return active; }
  WinDomainInterface *getChildDomainIF(int) override { return active; }
  void bringToFront(QWidget *) override {}
  void closeAllImageWindows() override {}
  WinDomainInterface *active = nullptr;
};

// Built once and shared, so both benchmarks and the Dice calculation refer to the same voxels and
// the same true brain.
const bet_test::Head &Head() {
  static const bet_test::Head head = bet_test::MakeHead(kNX, kNY, kNZ, 1, 1, 1, 20, 1234);
  return head;
}

// The host, the plug-in and the window "T1" holding the head.
struct Session {
  // The host is given the frame's address, so the frame has to be declared before it and is
  // destroyed after it.
  Frame frame;
  TPluginManagerModule host{&frame};
  SegmentationPluginInstance plugin;
  ParentWindow window;
  std::unique_ptr<WinDomain> domain;
  Session() {
    ModloaderReference::getInstance()->setReference(&host);
    host.registerPlugin(&plugin);
    domain = std::make_unique<WinDomain>(&window);
    // The window gets a plain pointer; the Session keeps ownership.
    window.domain = domain.get();
    const bet_test::Head &head = Head();
    FillSeries(*domain, kNZ, [&](int z) {
      return NewImage(kNX, kNY, [&](nImage &im, ImagePar &p) {
        // Slice z starts at z x 65,536 in the head's array, so slice 2 covers 131,072 up to but
        // not including 196,608.
        std::copy(head.voxels.begin() + static_cast<long>(z) * kNX * kNY,
                  head.voxels.begin() + static_cast<long>(z + 1) * kNX * kNY, im.pixels.get());
        // The range is taken from the copied pixels, so this must follow the copy.
        im.imageMin = *std::min_element(im.pixels.get(), im.pixels.get() + im.pixelCount);
        im.imageMax = *std::max_element(im.pixels.get(), im.pixels.get() + im.pixelCount);
        p.seriesDescription = std::string("T1 axial");
      });
    });
    ImageGeometryOps::setAnalyzeDefault(domain->imageSeries.geometry);
    // BM_Action2 looks for the result as T1_SkullStripped, so changing this name means changing it
    // there too.
    domain->setContainerName("T1", true);
    frame.active = domain.get();
  }
  ~Session() {
    // The domain goes first, while the host can still be reached through the reference. The
    // reference is then cleared before the host member is destroyed, so it never points to a dead
    // object.
    domain.reset();
    ModloaderReference::getInstance()->setReference(nullptr);
  }
};

double Dice(WinDomainInterface *result) {
  const bet_test::Head &head = Head();
  long both = 0, found = 0, truth = 0;
  for (int z = 0; z < kNZ; ++z) {
    const nImage *im = result->getActiveImageArray()->getItem(z);
    for (int i = 0; i < kNX * kNY; ++i) {
      // Any value other than 0 counts as found, so a brain voxel whose own value is 0 in the
      // result counts as missed.
      const bool in = im->pixels[i] != 0, brain = head.brain[static_cast<size_t>(z) * kNX * kNY + i];
      both += in && brain, found += in, truth += brain;
    }
  }
  // Twice the overlap over the sum of both sizes: 90 shared voxels with 100 found and 100 true
  // give 0.9.
  return 2.0 * both / double(found + truth);
}

double PeakMB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // Linux reports the peak in kilobytes. It is a high-water mark that does not fall when memory is
  // freed.
  return usage.ru_maxrss / 1024.0;
}

// Kept outside the benchmarks because main prints them after the run; each holds the value of the
// last finished iteration.
double gDice = 0, gPeerDice = 0;

void BM_Action2(benchmark::State &state) {
  Session session;
  // Taken after the session is built, so the growth covers what the action needs beyond the
  // earlier peak and not the head or the host.
  const double before = PeakMB();
  for (auto _ : state) {
    // The result is looked up straight afterwards, so this relies on the action having finished
    // when the call returns.
    session.plugin.performAction(2);
    state.PauseTiming();
    // The cast gives null both when there is no such window and when it is of another type, and
    // either ends the benchmark.
    auto *result = dynamic_cast<WinDomain *>(session.host.getNamedDomainIF("T1_SkullStripped"));
    if (!result) {
      state.SkipWithError("no result window");
      break;
    }
    gDice = Dice(result);
    state.counters["dice"] = gDice;
    // The next run makes its window anew.
    session.window.domains.clear();
    state.ResumeTiming();
  }
  state.counters["peak_growth_MB"] = PeakMB() - before;
  state.counters["threads_left"] = TBETThread::Instances();
}
BENCHMARK(BM_Action2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_MedianOtsu(benchmark::State &state) {
  static std::unique_ptr<PythonPeer> peer =
      PythonPeer::Start(VELM_PEER_PYTHON, {VELM_PEER_SCRIPT, "peer"}, true);
  if (!peer) {
    state.SkipWithError("python3 with dipy is not available");
    return;
  }
  const char *tmp = std::getenv("TMPDIR");
  const std::string path =
      std::string(tmp && *tmp ? tmp : "/tmp") + "/velm_bet_run_bench_" + std::to_string(getpid());
  const bet_test::Head &head = Head();
  // The temporary stream is destroyed at the end of the statement, which closes the file before
  // the peer opens it.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char *>(head.voxels.data()),
             static_cast<std::streamsize>(head.voxels.size() * 2));
  std::ofstream(path + ".brain", std::ios::binary)
      .write(head.brain.data(), static_cast<std::streamsize>(head.brain.size()));
  for (auto _ : state) {
    std::string answer;
    // The voxel file has no header, so the dimensions travel in the request.
    if (!peer->Ask(path + " " + std::to_string(kNX) + " " + std::to_string(kNY) + " " + std::to_string(kNZ),
                   answer)) {
      state.SkipWithError("the dipy peer stopped");
      break;
    }
    double seconds = 0;
    // The answer holds two numbers, the peer's own time in seconds and then its Dice.
    std::sscanf(answer.c_str(), "%lf %lf", &seconds, &gPeerDice);
    state.SetIterationTime(seconds);
    state.counters["dice"] = gPeerDice;
  }
  std::remove(path.c_str());
  std::remove((path + ".brain").c_str());
}
// With manual time only the seconds the peer reports count, not the files or the exchange.
BENCHMARK(BM_MedianOtsu)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace

int main(int argc, char **argv) {
  std::signal(SIGPIPE, SIG_IGN);
  setenv("OPENBLAS_NUM_THREADS", "1", 1);
  // Both goals are judged with the default settings, so these are put in place before any
  // benchmark runs.
  A::ResetAllParams();
  benchmark::Initialize(&argc, argv);
  RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  rep.PrintTitle("Brain extraction run (action 2), 256 x 256 x 176 head at 1 mm");
  const double ours = rep.Get("BM_Action2"), peer = rep.Get("BM_MedianOtsu");
  if (ours > 0)
    std::printf("  action 2  %.3f s  Dice %.3f  goal: under 2 s with Dice at least 0.92\n", ours, gDice);
  if (peer > 0)
    std::printf("  median_otsu  %.3f s  Dice %.3f\n", peer, gPeerDice);
  const double ratio =
      rep.PrintRatio("action 2 / median_otsu", "BM_Action2", "BM_MedianOtsu", "goal: at most 0.2");
  // Only with both times present is there a ratio to invert; 0.2 would print as 5.0 x faster.
  if (ratio > 0)
    std::printf("  %.1f x faster than median_otsu\n", 1.0 / ratio);
  benchmark::Shutdown();
  return 0;
}
