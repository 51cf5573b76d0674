// Fibre tracking against its peer on the same field, one thread: DoTracking,
// exhaustive, one seed a voxel, on a synthetic 128 x 128 x 60 field of
// straight, crossing and curved open tracts, beside DIPY's LocalTracking with
// a peaks direction getter holding the same principal directions, FA
// stopping at the same threshold, a step of one voxel and return_all, from
// the same seed voxels (a regular subset of them, so that the peer's run
// stays short). Both sides are compared in microseconds per seed. The memory
// case sizes the grid of a 256 x 256 x 60 series and reports its bytes.

#include "benchsupport/PythonPeer.h"
#include "benchsupport/RatioReporter.h"
#include "pixstore/ImagePar.h"
#include "pixstore/nImage.h"
#include "pixstore/tests/StubWinDomain.h"
#include "plugins/anisoplug/DTIAttrib.h"
#include "plugins/anisoplug/FiberTracker.h"
#include "plugins/anisoplug/bench/BenchTracts.h"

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
#include <unistd.h>
#include <vector>

namespace {

constexpr int kSize = 128, kSlices = 60;
constexpr int kPeerStride = 8; // every 8th seed voxel for the peer

// A series of the given geometry, 1 mm voxels.
class BenchSeries : public StubWinDomain {
public:
  BenchSeries(int n, int slices) : image(nullptr, "/bench/image.dcm"), slices(slices) {
    image.width = image.height = n;
    image.pixelCount = n * n;
    image.parameters = std::make_unique<ImagePar>();
  }
  nImage *getCurrentImage() override { return &image; }
  int getSliceCount() override { return slices; }

private:
  nImage image;
  int slices;
};

struct Field {
  std::vector<std::array<float, 3>> d; // z, y, x order
  std::vector<float> fa;
  std::vector<std::array<int32_t, 3>> seeds;
  std::string file;

  int At(int x, int y, int z) const { return (z * kSize + y) * kSize + x; }
};

// The benchmarks' tracts at FA 0.8, every tract voxel a seed; FA 0.1 elsewhere.
Field &TheField() {
  static Field f = [] {
    Field f;
    const size_t n = static_cast<size_t>(kSize) * kSize * kSlices;
    f.d.assign(n, {0, 0, 1});
    f.fa.assign(n, 0.1f);
    for (int z = 0; z < kSlices; ++z)
      for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
          std::array<double, 3> t{};
          if (anisoplug::bench::TractDirection(x, y, z, t)) {
            const std::array<float, 3> d = {static_cast<float>(t[0]), static_cast<float>(t[1]),
                                            static_cast<float>(t[2])};
            f.d[static_cast<size_t>(f.At(x, y, z))] = d;
            f.fa[static_cast<size_t>(f.At(x, y, z))] = 0.8f;
            f.seeds.push_back({x, y, z});
          }
        }
    f.file = (std::filesystem::temp_directory_path() / ("velm_tracking_bench_" + std::to_string(getpid())))
                 .string();
    std::ofstream out(f.file, std::ios::binary);
    auto put = [&out](const void *p, size_t bytes) { out.write(static_cast<const char *>(p), bytes); };
    const int32_t dims[3] = {kSize, kSize, kSlices};
    const float thresholds[2] = {
        DTIAttrib().FiberTrackingFAThreshold,
        static_cast<float>(std::acos(DTIAttrib().FiberTrackingAngleThreshold) * 180 / M_PI)};
    put(dims, sizeof dims);
    put(thresholds, sizeof thresholds);
    put(f.d.data(), f.d.size() * sizeof(f.d[0]));
    put(f.fa.data(), f.fa.size() * sizeof(float));
    std::vector<std::array<int32_t, 3>> subset;
    for (size_t i = 0; i < f.seeds.size(); i += kPeerStride)
      subset.push_back(f.seeds[i]);
    const int32_t count = static_cast<int32_t>(subset.size());
    put(&count, sizeof count);
    put(subset.data(), subset.size() * sizeof(subset[0]));
    return f;
  }();
  return f;
}

void Fill(FiberTracker &t, const Field &f) {
  for (int z = 0; z < kSlices; ++z)
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        const size_t i = static_cast<size_t>(f.At(x, y, z));
        t.FillTensor(x, y, z, f.d[i].data(), f.fa[i]);
      }
}

void BM_DoTracking(benchmark::State &state) {
  const Field &f = TheField();
  BenchSeries series(kSize, kSlices);
  FiberTracker &t = FiberTracker::getInstance();
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Directions are flipped in place by a run: every run starts afresh.
    t.Init(&series, &series);
    Fill(t, f);
    t.SetRandomSeed(11);
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    t.DoTracking(nullptr);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  const double seeds = static_cast<double>(f.seeds.size());
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * seeds));
  state.counters["us_per_seed"] = seconds / state.iterations() / seeds * 1e6;
  state.counters["seeds"] = seeds;
  state.counters["fibres"] = t.GetNumberOfTracks();
  t.FillOutputTracks();
  // The stream without its header and tensor records, per 100,000 fibres.
  const double tensors = 16.0 * t.GetTensorCount();
  const double fibres = static_cast<double>(t.GetOutput()->size()) - tensors - 200;
  state.counters["stream_MB"] = static_cast<double>(t.GetOutput()->size()) / (1024 * 1024);
  state.counters["fibre_MB_per_100k"] = fibres / std::max(1, t.GetNumberOfTracks()) * 1e5 / (1024 * 1024);
  FiberTracker::deleteInstance();
}
BENCHMARK(BM_DoTracking)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The grid of a 256 x 256 x 60 series: empty, and with a record in every voxel.
void BM_GridMemory(benchmark::State &state) {
  BenchSeries series(256, 60);
  FiberTracker &t = FiberTracker::getInstance();
  const float d[3] = {1, 0, 0};
  double empty = 0, full = 0;
  for (auto _ : state) {
    t.Init(&series, &series);
    empty = static_cast<double>(t.GetGridBytes());
    for (int z = 0; z < 60; ++z)
      for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
          t.FillTensor(x, y, z, d, 0.5f);
    full = static_cast<double>(t.GetGridBytes());
  }
  state.counters["grid_points_M"] = 257.0 * 257 * 61 / 1e6;
  state.counters["empty_grid_MB"] = empty / (1024 * 1024);
  state.counters["full_grid_MB"] = full / (1024 * 1024);
  FiberTracker::deleteInstance();
}
BENCHMARK(BM_GridMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

class Peer {
public:
  static Peer *Get() {
    static std::unique_ptr<Peer> peer = Start();
    return peer.get();
  }
  ~Peer() {
    python.reset();
    std::filesystem::remove(TheField().file);
  }
  // The peer's own seconds for one run and its streamline count; negative when it failed.
  double Run(double &check) {
    std::string answer;
    double seconds = -1;
    if (!python->Ask("track", answer) || std::sscanf(answer.c_str(), "%lf %lf", &seconds, &check) != 2)
      return -1;
    return seconds;
  }

private:
  static std::unique_ptr<Peer> Start() {
    Field &f = TheField();
    auto peer = std::unique_ptr<Peer>(new Peer());
    for (const char *v : {"OPENBLAS_NUM_THREADS", "OMP_NUM_THREADS", "MKL_NUM_THREADS"})
      setenv(v, "1", 1);
    peer->python = PythonPeer::Start(VELM_PEER_PYTHON, {VELM_PEER_SCRIPT, f.file}, true);
    if (!peer->python)
      return nullptr; // no DIPY: the script stopped at its import
    return peer;
  }
  Peer() = default;

  std::unique_ptr<PythonPeer> python;
};

void BM_DipyLocalTracking(benchmark::State &state) {
  Peer *peer = Peer::Get();
  if (!peer) {
    state.SkipWithError("python3 with DIPY is not available");
    return;
  }
  const double seeds = static_cast<double>((TheField().seeds.size() + kPeerStride - 1) / kPeerStride);
  double check = 0, seconds = 0;
  for (auto _ : state) {
    const double s = peer->Run(check);
    if (s < 0) {
      state.SkipWithError("the DIPY peer stopped");
      return;
    }
    seconds += s;
    state.SetIterationTime(s);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * seeds));
  state.counters["us_per_seed"] = seconds / state.iterations() / seeds * 1e6;
  state.counters["seeds"] = seeds;
  state.counters["streamlines"] = check;
}
BENCHMARK(BM_DipyLocalTracking)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace

int main(int argc, char **argv) {
  // A peer that died must fail its case, not end the program.
  std::signal(SIGPIPE, SIG_IGN);
  benchmark::Initialize(&argc, argv);
  RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  rep.PrintTitle("Seeds per second against DIPY on the same field, one thread");
  rep.PrintRatio("exhaustive tracking, 128 x 128 x 60, one seed a voxel", "BM_DipyLocalTracking:us_per_seed",
                 "BM_DoTracking:us_per_seed",
                 "goal: at least 8 (DIPY LocalTracking, peaks direction getter)");
  benchmark::Shutdown();
  return 0;
}
