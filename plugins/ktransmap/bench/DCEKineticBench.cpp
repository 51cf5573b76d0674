// The kinetic step of one pixel (60 dynamics, 50 fit rows) over 10,000
// noisy extended-Tofts curves, beside SciPy's curve_fit of the same
// convolution model on the same curves: the extended Tofts SVD fit, the
// incremental model selection and the Levenberg-Marquardt refinement, each
// timed for the whole set. curve_fit runs in a python3 process started by
// this program (bench/curve_fit_peer.py), timed by itself, so process start
// and pipe traffic stay out of its figure.

#include "benchsupport/RatioReporter.h"
#include "parameters/PermeabilityAttrib.h"
#include "plugins/ktransmap/DCEUnit.h"
#include "plugins/ktransmap/bench/FilePeer.h"
#include "plugins/ktransmap/tests/DCESynthetic.h"

#include <benchmark/benchmark.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define VELM_SANITIZED_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELM_SANITIZED_HEAP 1
#endif
#endif

#if !defined(VELM_SANITIZED_HEAP)
// Every heap block the process takes is counted, so that a case can tell
// how many its loop takes per pixel (the sanitizers keep their own heap).
extern "C" void *__libc_malloc(size_t);
namespace {
unsigned long gAllocations = 0;
}
extern "C" void *malloc(size_t n) {
  ++gAllocations;
  return __libc_malloc(n);
}
#define VELM_COUNTS_ALLOCATIONS 1
#endif

namespace {

using ktransmap_bench::FilePeer;

constexpr int kCurves = 10000, kDynamics = 60, kBaselineEnd = 10;
constexpr double kStep = 5.0; // s between dynamics

struct Data {
  TFloatPtrList times = dce_test::UniformTimes(kDynamics, kStep);
  std::unique_ptr<AIFAttrib> aif;
  std::vector<std::vector<float>> curves;
  std::unique_ptr<DCEUnit> unit;

  Data() {
    PermeabilityAttrib &s = *PermeabilityAttrib::GetInstance();
    s.baselineMin = 0;
    s.baselineMax = kBaselineEnd;
    s.fLastImage = kDynamics - 1;
    s.AIFSource = 2;
    s.fDelT = static_cast<float>(kStep);
    const double onset = kBaselineEnd * kStep;
    aif = dce_test::AIFRecord(dce_test::BloodSamples(onset, kStep, kDynamics));
    const std::vector<double> plasma = dce_test::PlasmaOnGrid(onset, (kDynamics - 1) * kStep);
    dce_test::Noise noise(2024);
    for (int n = 0; n < kCurves; ++n) {
      const double ktrans = 0.01 + 0.34 * noise.Uniform(), ve = 0.1 + 0.4 * noise.Uniform();
      const double vp = 0.01 + 0.09 * noise.Uniform();
      const std::vector<double> clean =
          dce_test::Sampled(dce_test::ToftsOnGrid(plasma, ktrans, ktrans / ve, vp), kStep, kDynamics);
      curves.push_back(dce_test::Noisy(clean, 0.02, noise));
    }
    const std::vector<float> zeros(kDynamics, 0.0f);
    unit = std::make_unique<DCEUnit>(&times, zeros.data(), aif.get());
  }
};

Data &TheData() {
  static Data d;
  return d;
}

// The kinetic step over every curve with the model and refinement given.
void RunKineticStep(benchmark::State &state, KineticModel model, bool refine) {
  Data &d = TheData();
  PermeabilityAttrib &s = *PermeabilityAttrib::GetInstance();
  s.KineticModel = model;
  s.fApplyNLLSQ = refine;
  DCEUnit &unit = *d.unit;
  std::vector<PermModelParam> results(kCurves);
  unsigned long allocations = 0;
  for (auto _ : state) {
#ifdef VELM_COUNTS_ALLOCATIONS
    const unsigned long before = gAllocations;
#endif
    for (int n = 0; n < kCurves; ++n) {
      std::memcpy(unit.curve.get() + 1, d.curves[n].data(), sizeof(float) * kDynamics);
      results[n] = PermModelParam();
      unit.getKineticParamsFromDeconv(&results[n], nullptr);
    }
#ifdef VELM_COUNTS_ALLOCATIONS
    allocations = gAllocations - before;
#endif
    benchmark::DoNotOptimize(results.data());
  }
  state.SetItemsProcessed(state.iterations() * kCurves);
  state.counters["heap_blocks_per_pixel"] = static_cast<double>(allocations) / kCurves;
  double ktrans = 0;
  for (const PermModelParam &r : results)
    ktrans += r.Ktrans;
  state.counters["mean_Ktrans"] = ktrans / kCurves;
}

void BM_ExtendedToftsSVD(benchmark::State &state) { RunKineticStep(state, ExtendedTofts, false); }
BENCHMARK(BM_ExtendedToftsSVD)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_IncrementalSelection(benchmark::State &state) { RunKineticStep(state, Incremental, false); }
BENCHMARK(BM_IncrementalSelection)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LMRefinement(benchmark::State &state) { RunKineticStep(state, ExtendedTofts, true); }
BENCHMARK(BM_LMRefinement)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// ---- The SciPy peer

// python3 with SciPy behind two pipes; null when it cannot start (no SciPy:
// the script stopped at its import).
FilePeer *CurveFitPeer() {
  static std::unique_ptr<FilePeer> peer =
      FilePeer::Start("velm_dce_bench",
                      [](std::ofstream &out) {
                        // count, dynamics, then the times, the AIF and every curve as float32.
                        Data &d = TheData();
                        const int32_t header[2] = {kCurves, kDynamics};
                        out.write(reinterpret_cast<const char *>(header), sizeof header);
                        for (int k = 0; k < kDynamics; ++k)
                          out.write(reinterpret_cast<const char *>(d.times[k].get()), sizeof(float));
                        for (int k = 0; k < kDynamics; ++k)
                          out.write(reinterpret_cast<const char *>(d.aif->Samples[k].get()), sizeof(float));
                        for (const std::vector<float> &c : d.curves)
                          out.write(reinterpret_cast<const char *>(c.data()), sizeof(float) * kDynamics);
                      },
                      VELM_PEER_PYTHON, VELM_PEER_SCRIPT, {"0.45"});
  return peer.get();
}

void BM_SciPyCurveFit(benchmark::State &state) {
  FilePeer *peer = CurveFitPeer();
  if (!peer) {
    state.SkipWithError("python3 with SciPy is not available");
    return;
  }
  double meanKtrans = 0;
  for (auto _ : state) {
    const double seconds = peer->Run("%lf %lf", &meanKtrans);
    if (seconds < 0) {
      state.SkipWithError("the SciPy peer stopped");
      return;
    }
    state.SetIterationTime(seconds);
  }
  state.SetItemsProcessed(state.iterations() * kCurves);
  state.counters["mean_Ktrans"] = meanKtrans;
}
BENCHMARK(BM_SciPyCurveFit)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace

int main(int argc, char **argv) {
  // A peer that died must fail its case, not end the program.
  std::signal(SIGPIPE, SIG_IGN);
  benchmark::Initialize(&argc, argv);
  RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  rep.PrintTitle("Pixels per second against SciPy curve_fit of the extended Tofts convolution, 10,000 curves "
                 "(60 dynamics, 50 fit rows), one thread");
  rep.PrintRatio("extended Tofts SVD fit", "BM_SciPyCurveFit", "BM_ExtendedToftsSVD", "goal: at least 20");
  rep.PrintRatio("incremental model selection", "BM_SciPyCurveFit", "BM_IncrementalSelection",
                 "goal: at least 20");
  rep.PrintRatio("Levenberg-Marquardt refinement", "BM_SciPyCurveFit", "BM_LMRefinement", "goal: at least 5");
  benchmark::Shutdown();
  return 0;
}
