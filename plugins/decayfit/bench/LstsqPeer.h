#pragma once
// The NumPy peer of the log-linear benchmarks: bench/t2_5d_peer.py fitting
// ln S of all the curves written by `write` at once, one thread; each
// iteration's time is the peer's own.

#include "benchsupport/PythonPeer.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>

// `write` writes the little-endian raw file the script reads: int32 curves,
// n; float32 x[n] (ms); int16 signals[n][curves].
inline void RunLstsqPeer(benchmark::State &state, std::unique_ptr<PythonPeer> &peer,
                         const std::function<void(const std::string &)> &write, long curves) {
  if (!peer) {
    for (const char *v : {"OPENBLAS_NUM_THREADS", "OMP_NUM_THREADS", "MKL_NUM_THREADS"})
      setenv(v, "1", 1);
    const std::string file =
        (std::filesystem::temp_directory_path() / ("decayfit_bench_" + std::to_string(getpid()) + ".bin"))
            .string();
    write(file);
    peer = PythonPeer::Start(VELM_PEER_PYTHON, {VELM_PEER_SCRIPT, file}, true);
    std::filesystem::remove(file);
  }
  if (!peer) {
    state.SkipWithError("python3 with NumPy is not available");
    return;
  }
  double mean = 0;
  for (auto _ : state) {
    std::string answer;
    double seconds = -1;
    if (!peer->Ask("fit", answer) || std::sscanf(answer.c_str(), "%lf %lf", &seconds, &mean) != 2) {
      state.SkipWithError("the NumPy peer stopped");
      return;
    }
    state.SetIterationTime(seconds);
  }
  state.SetItemsProcessed(state.iterations() * curves);
  state.counters["mean_ms"] = mean;
}
