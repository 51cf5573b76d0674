// The lesion histogram of a million voxel values, sort of the domain's list
// included, binned (20 bins) and one bar per value, beside numpy.sort with
// numpy.histogram and numpy.unique with counts (bench/hist_peer.py); and the
// voxel-value file of 100000 values beside numpy.savetxt with "%.7g".
#include "benchsupport/PythonPeer.h"
#include "platform/rtl/SysUtils.h"
#include "plugins/layerblend/MCLesionHistogram.h"
#include "utilities/StringEdit.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <list>
#include <random>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t kValues = 1000000;
// Taken from the front of Values(), so it must not exceed kValues.
constexpr size_t kSaved = 100000;

// Map values as a float map gives them: 0..10 in steps of 0.001, unsorted.
const std::vector<double> &Values() {
  // Built once, with a fixed seed, so that our benchmarks and the NumPy peer work on identical
  // numbers.
  static const std::vector<double> v = [] {
    std::vector<double> out(kValues);
    std::mt19937 rng(11);
    std::gamma_distribution<double> g(2.0, 1.2);
    for (double &x : out)
      x = std::min(10.0, std::round(g(rng) * 1000.0) / 1000.0);
    return out;
  }();
  return v;
}

// SortVoxelValues sorts in place, so every iteration needs a fresh unsorted list, copied while the
// clock is stopped. The list's destruction at the end of the iteration is still timed.
void Histogram(benchmark::State &state, bool perValue) {
  LesionHistogramShape spec;
  spec.perValue = perValue;
  // The entries are all black, but a non-empty palette makes the colour lookup run for every bar.
  const std::vector<int> palette(256, 0);
  size_t bars = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::list<double> values(Values().begin(), Values().end());
    state.ResumeTiming();
    SortVoxelValues(values);
    bars = LesionHistogramBars(values, spec, palette).size();
    benchmark::DoNotOptimize(bars);
  }
  state.counters["bars"] = static_cast<double>(bars);
  state.SetItemsProcessed(state.iterations() * static_cast<long>(kValues));
}
void BM_LesionHistogramBinned(benchmark::State &state) { Histogram(state, false); }
void BM_LesionHistogramPerValue(benchmark::State &state) { Histogram(state, true); }

// Times sorting, formatting and writing together; just the copy of the input list is excluded. The
// process id in the name keeps parallel runs apart.
void BM_LesionPixelFile(benchmark::State &state) {
  const std::string file =
      (std::filesystem::temp_directory_path() / ("lesion_pixels_" + std::to_string(getpid()) + ".txt"))
          .string();
  for (auto _ : state) {
    state.PauseTiming();
    std::list<double> values(Values().begin(), Values().begin() + kSaved);
    state.ResumeTiming();
    SortVoxelValues(values);
    StringEdit list;
    for (double v : values)
      list.add(plat::FloatToStrF(v, plat::TFloatFormat::ffGeneral, 7, 6));
    list.saveToFile(file);
  }
  std::filesystem::remove(file);
  state.SetItemsProcessed(state.iterations() * static_cast<long>(kSaved));
}

// Starts the peer on first use and shares it among the three NumPy benchmarks. A failed start is
// remembered through tried, so later calls return null at once instead of trying again.
PythonPeer *Peer() {
  static std::unique_ptr<PythonPeer> peer;
  static bool tried = false;
  if (!tried) {
    tried = true;
    // Set before the start so that the child process inherits them: NumPy is held to one thread,
    // like the code it is compared with.
    for (const char *v : {"OPENBLAS_NUM_THREADS", "OMP_NUM_THREADS", "MKL_NUM_THREADS"})
      setenv(v, "1", 1);
    const std::string file =
        (std::filesystem::temp_directory_path() / ("lesion_hist_" + std::to_string(getpid()) + ".bin"))
            .string();
    {
      std::ofstream f(file, std::ios::binary);
      f.write(reinterpret_cast<const char *>(Values().data()),
              static_cast<std::streamsize>(Values().size() * sizeof(double)));
    }
    peer = PythonPeer::Start(VELM_NUMPY_PYTHON, {LAYERBLEND_HIST_PEER_SCRIPT, file}, true);
    // Removed as soon as Start returns, so the peer must have opened the file by then.
    std::filesystem::remove(file);
  }
  return peer.get();
}

// The peer measures its own work and answers with seconds, so the exchange between the processes
// is not counted. An answer without a number ends the benchmark with an error.
void NumPy(benchmark::State &state, const char *what, size_t n) {
  PythonPeer *peer = Peer();
  if (!peer) {
    state.SkipWithError("python3 with NumPy is not available");
    return;
  }
  for (auto _ : state) {
    std::string answer;
    double seconds = -1;
    if (!peer->Ask(what, answer) || std::sscanf(answer.c_str(), "%lf", &seconds) != 1) {
      state.SkipWithError("the NumPy peer stopped");
      return;
    }
    state.SetIterationTime(seconds);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(n));
}
void BM_NumPySortHistogram(benchmark::State &state) { NumPy(state, "binned", kValues); }
void BM_NumPyUniqueCounts(benchmark::State &state) { NumPy(state, "unique", kValues); }
void BM_NumPySavetxt(benchmark::State &state) { NumPy(state, "save", kSaved); }

} // namespace

BENCHMARK(BM_LesionHistogramBinned)->Unit(benchmark::kMillisecond);
// Manual time is required here, because NumPy() reports through SetIterationTime.
BENCHMARK(BM_NumPySortHistogram)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LesionHistogramPerValue)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NumPyUniqueCounts)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LesionPixelFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NumPySavetxt)->UseManualTime()->Unit(benchmark::kMillisecond);
