// FastICA on 100,000 voxels x 200 dynamics mixed from 10 Laplacian sources,
// beside scikit-learn's FastICA (parallel, logcosh) on the same matrix
// (bench/ica_peer.py), both on one thread: the time of an iteration of the
// fixed point (each side's loop alone, over its iteration count) and the time
// of the whole run to convergence. The matrix routines keep X, its
// transpose and the sources: about three times 160 MB.

#include "benchsupport/PythonPeer.h"
#include "benchsupport/RatioReporter.h"
#include "plugins/netmap/RestingStateICA.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <unistd.h>

namespace {

constexpr int kRows = 100000, kCols = 200, kComponents = 10;

// Laplacian sources over the voxels, mixed into the dynamics.
struct Mixture {
  // The fixed seed gives the same matrix in every process. No noise is added, so the 200 columns
  // are combinations of only 10 sources.
  Mixture() : x(mat_create(kRows, kCols)) {
    std::mt19937 rng(17);
    std::exponential_distribution<double> e(1.0);
    std::bernoulli_distribution sign(0.5);
    std::normal_distribution<double> n(0.0, 1.0);
    // Stored source by source: the weight of source k in dynamic c is a[k * kCols + c].
    std::vector<double> a(static_cast<size_t>(kComponents) * kCols);
    for (double &v : a)
      v = n(rng);
    std::vector<double> s(kComponents);
    for (int i = 0; i < kRows; ++i) {
      for (double &v : s)
        v = sign(rng) ? e(rng) : -e(rng);
      for (int c = 0; c < kCols; ++c) {
        double sum = 0;
        for (int k = 0; k < kComponents; ++k)
          sum += s[static_cast<size_t>(k)] * a[static_cast<size_t>(k) * kCols + c];
        x[i][c] = sum;
      }
    }
  }
  ~Mixture() { mat_delete(x, kRows, kCols); }
  Mixture(const Mixture &) = delete;
  Mixture &operator=(const Mixture &) = delete;
  // Three 32-bit counts, then the doubles row by row, which the reader has to follow. Each row is
  // written through its own pointer, so the rows need not be adjacent in memory.
  void Write(const std::string &path) const {
    std::ofstream out(path, std::ios::binary);
    const int32_t head[3] = {kRows, kCols, kComponents};
    out.write(reinterpret_cast<const char *>(head), sizeof head);
    for (int i = 0; i < kRows; ++i)
      out.write(reinterpret_cast<const char *>(x[i]), kCols * sizeof(double));
  }
  double **x;
};

Mixture &Data() {
  // Built at the first call and shared, so both benchmarks work on the same values and the mixing
  // is paid for once.
  static Mixture m;
  return m;
}

void BM_FastICA(benchmark::State &state) {
  Mixture &m = Data();
  // Allocated outside the timed loop; the results are overwritten by each run.
  double **k = mat_create(kCols, kComponents), **w = mat_create(kComponents, kComponents),
         **a = mat_create(kComponents, kComponents), **s = mat_create(kRows, kComponents);
  FastICATimes times;
  for (auto _ : state) {
    // Seeded inside the loop so that a run does not depend on random numbers drawn by the one
    // before it.
    fx_rand_seed(1);
    fastICA(m.x, kRows, kCols, kComponents, k, w, a, s, &times);
  }
  state.counters["iterations"] = times.iterations;
  // The maximum with 1 avoids a division by zero when no iteration was counted.
  state.counters["per_iteration_ms"] = 1e3 * times.iterationSeconds / std::max(times.iterations, 1);
  mat_delete(k, kCols, kComponents);
  mat_delete(w, kComponents, kComponents);
  mat_delete(a, kComponents, kComponents);
  mat_delete(s, kRows, kComponents);
}
BENCHMARK(BM_FastICA)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);

void BM_ScikitLearn(benchmark::State &state) {
  // Static because the function is entered again for each repetition: the matrix is written and
  // the interpreter started once, and a failed start is not tried again.
  static std::unique_ptr<PythonPeer> peer;
  static bool tried = false;
  if (!tried) {
    tried = true;
    // Set before the peer starts, because numerical libraries commonly read their thread count
    // when they are loaded.
    for (const char *v : {"OPENBLAS_NUM_THREADS", "OMP_NUM_THREADS", "MKL_NUM_THREADS"})
      setenv(v, "1", 1);
    // The process id keeps two benchmark runs at the same time from sharing a file.
    const std::string file =
        (std::filesystem::temp_directory_path() / ("netmap_ica_bench_" + std::to_string(getpid()) + ".bin"))
            .string();
    Data().Write(file);
    peer = PythonPeer::Start(VELM_PEER_PYTHON, {VELM_PEER_SCRIPT, file}, true);
    // The file goes as soon as Start returns, so the peer must have finished with it by then.
    std::filesystem::remove(file);
  }
  if (!peer) {
    state.SkipWithError("python3 with scikit-learn is not available");
    return;
  }
  double seconds = 0, iterations = 0, loop = 0;
  for (auto _ : state) {
    std::string answer;
    // The answer is parsed only if the peer replied, and all three numbers have to be there.
    if (!peer->Ask("run", answer) ||
        std::sscanf(answer.c_str(), "%lf %lf %lf", &seconds, &iterations, &loop) != 3) {
      state.SkipWithError("the scikit-learn peer stopped");
      return;
    }
    // The peer's own measurement is reported, so the exchange of messages is not counted; this
    // needs UseManualTime at the registration.
    state.SetIterationTime(seconds);
  }
  state.counters["iterations"] = iterations;
  state.counters["per_iteration_ms"] = 1e3 * loop / std::max(iterations, 1.0);
}
BENCHMARK(BM_ScikitLearn)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(3);

} // namespace

int main(int argc, char **argv) {
  // Writing to a peer that has ended would otherwise kill the process with SIGPIPE; ignored, the
  // write fails with an error instead.
  std::signal(SIGPIPE, SIG_IGN);
  benchmark::Initialize(&argc, argv);
  RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  rep.PrintTitle("FastICA, 100,000 voxels x 200 dynamics, 10 Laplacian sources, one thread");
  rep.PrintRatio("per iteration against scikit-learn", "BM_ScikitLearn:per_iteration_ms",
                 "BM_FastICA:per_iteration_ms", "goal: at least 2.0");
  rep.PrintRatio("whole run against scikit-learn", "BM_ScikitLearn", "BM_FastICA", "goal: at least 1.0");
  // The whole-run time mixes the cost of an iteration with their number, so the two counts are
  // printed beside the ratios.
  const double ours = rep.Get("BM_FastICA:iterations"), theirs = rep.Get("BM_ScikitLearn:iterations");
  if (ours > 0 && theirs > 0)
    std::printf("  iterations to convergence (tolerance 1e-4, every component): %.0f, scikit-learn %.0f\n",
                ours, theirs);
  benchmark::Shutdown();
  return 0;
}
