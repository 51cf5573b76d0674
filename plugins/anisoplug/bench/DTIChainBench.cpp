// The DTI chain end to end against its peer on the same series: the
// plug-in's action 2 (the worker, the tensor maps handed to windowless
// domains, exhaustive fibre tracking) on 60 slices of 128 x 128 voxels, 30
// directions and one b=0 image, made from the fibre tracking benchmark's
// field (its tracts as tensors of FA 0.8, the rest nearly isotropic); beside
// DIPY's TensorModel (OLS), FA and colour FA, then LocalTracking from every
// voxel whose FA reaches the threshold (bench/dti_chain_peer.py, which times
// itself). Both report seconds and their peak resident size.

#include "benchsupport/PythonPeer.h"
#include "benchsupport/RatioReporter.h"
#include "pixstore/ImagePar.h"
#include "pixstore/nImage.h"
#include "pixstore/tests/StubWinDomain.h"
#include "platform/thread/Thread.h"
#include "plugins/anisoplug/DTIAttrib.h"
#include "plugins/anisoplug/DTIGradientsHandler.h"
#include "plugins/anisoplug/DiffusionPluginInstance.h"
#include "plugins/anisoplug/FiberTracker.h"
#include "plugins/anisoplug/TDiffusionProcess.h"
#include "plugins/anisoplug/bench/BenchTracts.h"
#include "stagechain/PipeLineController.h"
#include "stagechain/Task.h"
#include "stagechain/tests/PipelineFakes.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

// Makes 60 * 31 = 1860 images of 128 * 128 shorts, about 61 million bytes of pixels.
constexpr int kSize = 128, kSlices = 60, kDirections = 30, kImages = kDirections + 1;
constexpr double kB = 1000, kS0 = 2000;

// Spreads unit vectors over a half sphere by turning each one by the golden angle while z falls
// evenly, from about 0.983 for i = 0 to 0.017 for i = 29. Half a sphere is enough because the
// signal depends on the squared cosine, so g and -g give the same value.
std::array<double, 3> Gradient(int i) {
  const double golden = M_PI * (3 - std::sqrt(5.0));
  const double z = 1 - (i + 0.5) / kDirections, r = std::sqrt(1 - z * z);
  return {r * std::cos(golden * i), r * std::sin(golden * i), z};
}

using anisoplug::bench::TractDirection;

// A map window that keeps nothing.
class DiscardingDomain : public StubWinDomain {
public:
  void addImage(nImage *, OverlaySpecList *, std::string *, bool) override { ++images; }
  void setContainerName(std::string, bool) override {}
  int images = 0;
};

// The synthetic series, held in memory and shared by both benchmarks. Images of one slice are
// adjacent, with the b=0 image first, which is the order getSeqSlices() == false promises to
// CalculateMaps.
class BenchSeries : public StubWinDomain {
public:
  BenchSeries() {
    for (int s = 0; s < kSlices; ++s)
      for (int j = 0; j < kImages; ++j) {
        auto im = std::make_unique<nImage>(nullptr, "/bench/dti.dcm");
        im->width = im->height = kSize;
        im->pixelCount = kSize * kSize;
        im->parameters = std::make_unique<ImagePar>();
        im->parameters->columns = im->parameters->rows = kSize;
        im->Allocate();
        // The lists hold plain pointers to the images; `owned` keeps the images alive.
        all.Add(im.get());
        if (s == 0)
          firstSlice.Add(im.get());
        owned.push_back(std::move(im));
      }
    for (int z = 0; z < kSlices; ++z)
      for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
          std::array<double, 3> e{0, 0, 1};
          const bool tract = TractDirection(x, y, z, e);
          // Diffusivities along and across the axis. Tracts get an FA of 1.4 / sqrt(1.7² + 2 *
          // 0.3²), about 0.8, and the background about 0.11, so an FA threshold between the two
          // separates them.
          const double l1 = tract ? 1.7e-3 : 0.9e-3, l2 = tract ? 0.3e-3 : 0.75e-3;
          const int p = y * kSize + x;
          all.getItem(z * kImages)->pixels[p] = static_cast<short>(kS0);
          for (int i = 0; i < kDirections; ++i) {
            const auto g = Gradient(i);
            const double c = g[0] * e[0] + g[1] * e[1] + g[2] * e[2];
            // Diffusivity of an axially symmetric tensor along g, where c is the cosine to its
            // axis. In a tract, a gradient along the axis gives 2000 * exp(-1.7), stored as 365,
            // and one across it 2000 * exp(-0.3), stored as 1482.
            const double adc = l2 + (l1 - l2) * c * c;
            all.getItem(z * kImages + i + 1)->pixels[p] =
                static_cast<short>(std::lround(kS0 * std::exp(-kB * adc)));
          }
        }
  }
  nImage *getCurrentImage() override { return all.First(); }
  ImageList *getAllImageArray() override { return &all; }
  ImageList *getActiveImageArray() override { return &firstSlice; }
  int getDynScanCount() override { return kImages; }
  int getSliceCount() override { return kSlices; }
  bool getSeqSlices() override { return false; }
  // CalculateMaps turns 3 into orientation 1 with no reversed axes, so the slice order flags of
  // the stub play no part.
  int getImageGeometryImOrient() override { return 3; }
  void setCookie(std::string, void *) override {}
  // The returned list only borrows the windows. `outputs` owns them, so they outlive the list that
  // FillOutputMaps drops and can be counted after the run.
  std::unique_ptr<WinDomainIFList> newDerivedDomainIFList(int count, bool, bool, bool) override {
    auto list = std::make_unique<WinDomainIFList>();
    for (int i = 0; i < count; ++i) {
      outputs.push_back(std::make_unique<DiscardingDomain>());
      list->push_back(outputs.back().get());
    }
    return list;
  }
  std::vector<std::unique_ptr<DiscardingDomain>> outputs;
  ImageList all, firstSlice;
  std::vector<std::unique_ptr<nImage>> owned;
};

// The host that finds the plug-in under test by name and keeps cookies.
class BenchHost : public FakeHost {
public:
  VLMPluginInstanceInterface *getPlugin(const std::string &name) override {
    return name == "Anisoplug" ? plugin : FakeHost::getPlugin(name);
  }
  using FakeHost::getPlugin;
  void setCookie(const std::string &name, void *value) override { cookies[name] = value; }
  // Tests for the name first, because operator[] alone would add an empty entry for an unknown
  // cookie.
  void *getCookie(const std::string &name) override { return cookies.count(name) ? cookies[name] : nullptr; }
  VLMPluginInstanceInterface *plugin = nullptr;
  std::map<std::string, void *> cookies;
};

// Built on first use, which both benchmarks do before their timing starts.
BenchSeries &TheSeries() {
  static BenchSeries series;
  return series;
}

// Enters the b=0 image and then the directions in Gradient order. This must match the image order
// in BenchSeries, or the fit would pair signals with the wrong directions. It has to be done
// before the run, whose worker copies the table.
void Table(WinDomainInterface *series) {
  DTIGradientsHandler &t = *DTIGradientsHandler::GetInstance();
  t.Init(series);
  t.ResetTable();
  t.AddbZero();
  for (int i = 0; i < kDirections; ++i) {
    const auto g = Gradient(i);
    float f[3] = {static_cast<float>(g[0]), static_cast<float>(g[1]), static_cast<float>(g[2])};
    t.AddDirection(f);
  }
  t.SetBvalue(static_cast<int>(kB));
  t.SetCurrentConfiguration("bench");
  t.UpdateTableInfo();
  t.InitTransformationMatrix();
  t.InitRotationMatrix();
}

double PeakMB() {
  // On Linux ru_maxrss is in kilobytes. It is the peak of the whole process so far, so it includes
  // the synthetic series and does not fall again.
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

void BM_DTIChain(benchmark::State &state) {
  BenchSeries &series = TheSeries();
  BenchHost host;
  DiffusionPluginInstance plugin; // no host: it registers nowhere
  host.plugin = &plugin;
  DTIAttrib &s = *DTIAttrib::GetInstance();
  // No noise search is made, so the run uses the level already in the settings.
  s.AutoDetectNoiseLevel = false;
  s.ShowNoiseLevel = false;
  s.DoFiberTracking = true;
  s.FiberTrackingMethod = 1;
  double seconds = 0;
  for (auto _ : state) {
    // Rebuilding the table and freeing the previous windows stay outside the measured time.
    Table(&series);
    series.outputs.clear();
    const auto start = std::chrono::steady_clock::now();
    PipeLineController &p = *PipeLineController::getInstance();
    p.AddTask(new DTITask(2, &series));
    p.StartIteration();
    // This thread has to keep serving, since the worker blocks on each main-thread call. The
    // pipeline, the process and the thread object end at different moments, so all three are
    // awaited, and the measured time includes the clean-up.
    while (p.Running() || TDiffusionProcess::GetNumberOfProcesses() > 0 ||
           TDiffusionThread::GetNumberOfThreads() > 0)
      plat::CheckSynchronize(2);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["seconds"] = seconds / state.iterations();
  state.counters["fibres"] =
      FiberTracker::peekInstance() ? FiberTracker::peekInstance()->GetNumberOfTracks() : 0;
  state.counters["map_windows"] = static_cast<double>(series.outputs.size());
  state.counters["peak_MB"] = PeakMB();
  // Deleted only now because the fibre counter above reads the tracker.
  FiberTracker::deleteInstance();
  DTIGradientsHandler::deleteInstance();
  PipeLineController::deleteInstance();
}
BENCHMARK(BM_DTIChain)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

class Peer {
public:
  // Starts the peer once. A failed start leaves a null pointer that later calls return without
  // trying again.
  static Peer *Get() {
    static std::unique_ptr<Peer> peer = Start();
    return peer.get();
  }
  ~Peer() {
    // The Python process is let go before its input file is removed.
    python.reset();
    std::filesystem::remove(file);
  }
  // Seconds, streamlines and peak MB of one run; false when it failed.
  bool Run(double &seconds, double &lines, double &peak) {
    std::string answer;
    // An answer with fewer than three numbers counts as a failed run.
    return python->Ask("run", answer) &&
           std::sscanf(answer.c_str(), "%lf %lf %lf", &seconds, &lines, &peak) == 3;
  }

private:
  // Writes the peer's input in a fixed order that the script must read back: dimensions,
  // thresholds, b values, gradient vectors, then pixels as native shorts. Returning null on
  // failure also destroys the half-built Peer, which removes the file.
  static std::unique_ptr<Peer> Start() {
    auto peer = std::unique_ptr<Peer>(new Peer());
    peer->file =
        (std::filesystem::temp_directory_path() / ("velm_dti_chain_" + std::to_string(getpid()))).string();
    std::ofstream out(peer->file, std::ios::binary);
    auto put = [&out](const void *p, size_t bytes) { out.write(static_cast<const char *>(p), bytes); };
    const int32_t dims[4] = {kSize, kSize, kSlices, kImages};
    const DTIAttrib defaults;
    // The plug-in's angle threshold is a cosine, while the peer gets degrees: 0.5 would be written
    // as 60.
    const float thresholds[2] = {
        defaults.FiberTrackingFAThreshold,
        static_cast<float>(std::acos(defaults.FiberTrackingAngleThreshold) * 180 / M_PI)};
    put(dims, sizeof dims);
    put(thresholds, sizeof thresholds);
    std::vector<float> b(kImages, static_cast<float>(kB)), g(3 * kImages, 0.0f);
    // Entry 0 is the b=0 image, with a zero vector in `g`; direction i therefore goes to row i +
    // 1.
    b[0] = 0;
    for (int i = 0; i < kDirections; ++i)
      for (int k = 0; k < 3; ++k)
        g[static_cast<size_t>(3 * (i + 1) + k)] = static_cast<float>(Gradient(i)[static_cast<size_t>(k)]);
    put(b.data(), b.size() * sizeof(float));
    put(g.data(), g.size() * sizeof(float));
    BenchSeries &series = TheSeries();
    for (int i = 0; i < series.all.Count(); ++i)
      put(series.all.getItem(i)->pixels.get(), sizeof(short) * kSize * kSize);
    // Closing flushes the buffered data before the peer is started on the file.
    out.close();
    // Set before the start so that the child inherits them and its numeric libraries stay on one
    // thread.
    for (const char *v : {"OPENBLAS_NUM_THREADS", "OMP_NUM_THREADS", "MKL_NUM_THREADS"})
      setenv(v, "1", 1);
    peer->python = PythonPeer::Start(VELM_PEER_PYTHON, {VELM_PEER_SCRIPT, peer->file}, true);
    if (!peer->python)
      return nullptr;
    return peer;
  }
  Peer() = default;
  std::unique_ptr<PythonPeer> python;
  std::string file;
};

void BM_DipyTensorAndTracking(benchmark::State &state) {
  Peer *peer = Peer::Get();
  if (!peer) {
    state.SkipWithError("python3 with DIPY is not available");
    return;
  }
  double seconds = 0, lines = 0, peak = 0;
  for (auto _ : state) {
    double s = 0;
    if (!peer->Run(s, lines, peak)) {
      state.SkipWithError("the DIPY peer stopped");
      return;
    }
    seconds += s;
    // Uses the time the peer measured itself, so the exchange with it is not counted.
    state.SetIterationTime(s);
  }
  state.counters["seconds"] = seconds / state.iterations();
  state.counters["streamlines"] = lines;
  state.counters["peak_MB"] = peak;
}
BENCHMARK(BM_DipyTensorAndTracking)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace

int main(int argc, char **argv) {
  // Writing to a peer that has died then fails with an error instead of ending the benchmark.
  std::signal(SIGPIPE, SIG_IGN);
  // The plug-in's settings stay out of the user's folders.
  const std::string home =
      (std::filesystem::temp_directory_path() / ("velm_dti_home_" + std::to_string(getpid()))).string();
  // The folder and variables are in place before the benchmarks first touch the plug-in's
  // settings.
  std::filesystem::create_directories(home);
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", home.c_str(), 1);
  setenv("XDG_DATA_HOME", home.c_str(), 1);
  benchmark::Initialize(&argc, argv);
  RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  rep.PrintTitle("The DTI chain against DIPY on the same series");
  rep.PrintRatio("tensor maps and exhaustive tracking, 128 x 128 x 60 x 31",
                 "BM_DipyTensorAndTracking:seconds", "BM_DTIChain:seconds",
                 "goal: at least 2 (DIPY TensorModel OLS, color_fa, LocalTracking)");
  benchmark::Shutdown();
  std::error_code ec;
  // The error_code overload keeps a failed clean-up from throwing at the end.
  std::filesystem::remove_all(home, ec);
  return 0;
}
