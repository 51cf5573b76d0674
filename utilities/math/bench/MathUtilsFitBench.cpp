// Voxel throughput of the perfusion core: Tikhonov-filtered SVD residue
// functions at 60 and 120 time points and gamma-variate fits, on one thread
// and on several (each thread with its own fit state). Prints voxels per
// second for each and the speed-up over one thread at the end.

#include "benchsupport/RatioReporter.h"
#include "utilities/math/MathUtils.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Voxels per timed run. A chunk (the voxels a thread takes at once) lasts about a millisecond.
constexpr int kDeconvVoxels = 16384, kFitVoxels = 2048;
constexpr int kDeconvChunk = 64, kFitChunk = 8;

std::vector<float> GammaCurve(int n, double a1, double a2, double a3, double a4) {
  std::vector<float> c(n + 1, 0.0f);
  for (int k = 1; k <= n; ++k) {
    const double t = k - 1 - a1;
    c[k] = t > 0 ? static_cast<float>(a4 * std::pow(t, a2) * std::exp(-a3 * t)) : 0.0f;
  }
  return c;
}

// Threads (the calling one among them) that take the voxels of each run in
// chunks from a shared counter as a map computation would: a fixed split
// would leave the run waiting for whichever core is slowed by other work,
// and time that core, not the code. The workers live for all the runs of a
// benchmark and stay awake between them, as the calling thread does: on
// this virtual machine a core woken from idle runs the same code slowly for
// a while, and a map over a whole series pays that once, not per run.
class VoxelPool {
public:
  explicit VoxelPool(int threads) : fThreads(threads) {
    for (int t = 1; t < threads; ++t)
      fPool.emplace_back([this] { Serve(); });
  }
  ~VoxelPool() {
    fStop = true;
    ++fGeneration;
    for (std::thread &th : fPool)
      th.join();
  }
  VoxelPool(const VoxelPool &) = delete;
  VoxelPool &operator=(const VoxelPool &) = delete;

  // Runs voxel(from, to) over [0, voxels).
  void Run(int voxels, int chunk, const std::function<void(int, int)> &voxel) {
    fVoxel = &voxel;
    fVoxels = voxels;
    fChunk = chunk;
    fNext = 0;
    fFinished = 0;
    ++fGeneration;
    Work();
    while (fFinished.load() < fThreads - 1)
      std::this_thread::yield();
  }

private:
  void Work() {
    for (int from; (from = fNext.fetch_add(fChunk)) < fVoxels;)
      (*fVoxel)(from, std::min(fVoxels, from + fChunk));
  }
  void Serve() {
    for (int seen = 0;;) {
      int now;
      while ((now = fGeneration.load()) == seen)
        std::this_thread::yield();
      seen = now;
      if (fStop)
        return;
      Work();
      ++fFinished;
    }
  }

  const int fThreads;
  const std::function<void(int, int)> *fVoxel = nullptr;
  int fVoxels = 0, fChunk = 1;
  alignas(64) std::atomic<int> fNext{0};
  alignas(64) std::atomic<int> fGeneration{0};
  alignas(64) std::atomic<int> fFinished{0};
  std::atomic<bool> fStop{false};
  std::vector<std::thread> fPool;
};

// The rounds alternate one thread and all threads, and the medians are
// compared, because a core of this kind of machine can run the same vector
// code at quite different speeds from one second to the next.
constexpr int kRounds = 3;

// The cases run on real time, so the rate is voxels per second of real time.
template <class F> void Measure(benchmark::State &state, int voxels, int chunk, int threads, F voxel) {
  const std::function<void(int, int)> job = voxel;
  VoxelPool pool(threads);
  for (auto _ : state)
    pool.Run(voxels, chunk, job);
  state.counters["voxels_per_s"] = benchmark::Counter(voxels, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_SVD_deconv_tikhonov(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0)), threads = static_cast<int>(state.range(1));
  std::vector<float> aif = GammaCurve(n, 3, 3, 1.5, 1.0), w(n + 1);
  float **U = MathUtils::GetMatrix(1, n, 1, n), **V = MathUtils::GetMatrix(1, n, 1, n);
  float wmax;
  MathUtils::SVD_aif(aif.data(), n, U, V, w.data(), &wmax, false, 0.0f);
  const std::vector<float> tissue = GammaCurve(n, 5, 3, 1.0, 0.2);
  Measure(state, kDeconvVoxels, kDeconvChunk, threads, [&](int from, int to) {
    std::vector<float> c(n + 1), r(n + 1);
    for (int v = from; v < to; ++v) {
      const float scale = 1.0f + 0.001f * (v % 97);
      for (int k = 1; k <= n; ++k)
        c[k] = scale * tissue[k];
      float peak;
      int index;
      MathUtils::SVD_deconv_tikhonov(U, V, w.data(), 0.1f * wmax, c.data(), n, 0.0f, &peak, nullptr, nullptr,
                                     &index, r.data(), false);
      benchmark::DoNotOptimize(peak);
    }
  });
  MathUtils::FreeMatrix(V, 1, n, 1, n);
  MathUtils::FreeMatrix(U, 1, n, 1, n);
}

void BM_GammaFit(benchmark::State &state) {
  const int n = 60, threads = static_cast<int>(state.range(0));
  std::vector<float> t(n + 1);
  for (int k = 1; k <= n; ++k)
    t[k] = static_cast<float>(k - 1);
  Measure(state, kFitVoxels, kFitChunk, threads, [&](int from, int to) {
    for (int v = from; v < to; ++v) {
      std::vector<float> c = GammaCurve(n, 14, 3, 0.75, 10.0 + (v % 13));
      for (int k = 25; k <= n; ++k)
        c[k] = c[24];
      float params[5], chisq;
      const bool ok =
          MathUtils::GammaFit(c.data(), t.data(), n, 1.0f, &chisq, params, nullptr, nullptr, false, false);
      benchmark::DoNotOptimize(ok);
    }
  });
}

std::vector<int> ThreadCounts() {
  const int all = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  std::vector<int> counts = {1};
  if (all > 8)
    counts.push_back(8);
  if (all > 1)
    counts.push_back(all);
  return counts;
}

} // namespace

int main(int argc, char **argv) {
  for (int round = 0; round < kRounds; ++round)
    for (const int threads : ThreadCounts()) {
      for (const int n : {60, 120})
        benchmark::RegisterBenchmark("SVD_deconv_tikhonov", BM_SVD_deconv_tikhonov)
            ->Args({n, threads})
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark("GammaFit", BM_GammaFit)
          ->Arg(threads)
          ->UseRealTime()
          ->Unit(benchmark::kMillisecond);
    }
  benchmark::Initialize(&argc, argv);
  RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  // Each case by its label and its name less the thread count.
  const std::pair<std::string, std::string> cases[] = {
      {"SVD_deconv_tikhonov n=60", "SVD_deconv_tikhonov/60/"},
      {"SVD_deconv_tikhonov n=120", "SVD_deconv_tikhonov/120/"},
      {"GammaFit n=60", "GammaFit/"}};
  std::printf("\nVoxels per second (median of the rounds):\n");
  for (const auto &[label, name] : cases)
    for (const int threads : ThreadCounts())
      if (const double rate = rep.Get(name + std::to_string(threads) + ":voxels_per_s"); rate > 0)
        std::printf("  %-28s %3d thread%s %12.0f\n", label.c_str(), threads, threads == 1 ? " " : "s", rate);
  rep.PrintTitle("Speed-up over one thread, one-thread time / N-thread time");
  for (const auto &[label, name] : cases)
    for (const int threads : ThreadCounts()) {
      const std::string one = name + "1", many = name + std::to_string(threads);
      const double speedUp = rep.Ratio(one, many);
      if (threads == 1 || speedUp <= 0)
        continue;
      char note[64];
      std::snprintf(note, sizeof note, "%.0f%% of linear", 100.0 * speedUp / threads);
      rep.PrintRatio(label + ", " + std::to_string(threads) + " threads", one, many, note);
    }
  benchmark::Shutdown();
  return 0;
}
