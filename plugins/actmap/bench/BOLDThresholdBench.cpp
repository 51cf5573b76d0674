// The p-to-t search of the map thresholds against scipy's inverse survival
// function of Student's t over the same pairs, and one track-bar move: the p
// text of the new t and the overlay minimum over 40 slices of 128 x 128.

#include "benchsupport/PythonPeer.h"
#include "benchsupport/RatioReporter.h"
#include "plugins/actmap/BOLDThresholds.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Pair {
  double p, df;
};

// p from 1e-12 to 0.5 (log spaced) by df from 20 to 300.
const std::vector<Pair> &Pairs() {
  static const std::vector<Pair> pairs = [] {
    std::vector<Pair> v;
    for (int i = 0; i < 60; ++i)
      for (int k = 0; k < 15; ++k)
        v.push_back({std::pow(10.0, -12.0 + i * (12.0 + std::log10(0.5)) / 59.0), 20.0 + k * 20.0});
    return v;
  }();
  return pairs;
}

constexpr double kLargeT = 1e9;

void BM_InverseBetaFunction(benchmark::State &state) {
  const auto &pairs = Pairs();
  for (auto _ : state)
    for (const Pair &q : pairs)
      benchmark::DoNotOptimize(actmap::InverseBetaFunction(q.p, q.df, kLargeT));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(pairs.size()));
}
BENCHMARK(BM_InverseBetaFunction)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(3);

const char *kPeerScript = R"(
import sys, time
import numpy as np
from scipy import stats
print("ready", flush=True)
for line in sys.stdin:
    v = np.array(line.split(), dtype=np.float64)
    p, df = v[0::2], v[1::2]
    times = []
    for _ in range(21):
        start = time.perf_counter()
        t = stats.t.isf(p / 2.0, df)
        times.append(time.perf_counter() - start)
    times.sort()
    print("%.9f " % times[10] + " ".join("%.17g" % x for x in t), flush=True)
)";

void BM_ScipyTIsf(benchmark::State &state) {
  auto peer = PythonPeer::StartScript(VELM_PEER_PYTHON, kPeerScript, {}, true);
  if (!peer) {
    state.SkipWithError("python3 with scipy is not available");
    return;
  }
  const auto &pairs = Pairs();
  std::ostringstream request;
  request.precision(17);
  for (const Pair &q : pairs)
    request << q.p << ' ' << q.df << ' ';
  std::string answer;
  if (!peer->Ask(request.str(), answer)) {
    state.SkipWithError("the peer gave no answer");
    return;
  }
  std::istringstream in(answer);
  double seconds = 0.0;
  in >> seconds;
  // Agreement where the search's stop rule is relative enough (p >= 1e-8).
  double worst = 0.0;
  for (const Pair &q : pairs) {
    double t = 0.0;
    in >> t;
    if (q.p >= 1e-8)
      worst = std::max(worst, std::fabs(actmap::InverseBetaFunction(q.p, q.df, kLargeT) - t) / t);
  }
  for (auto _ : state)
    state.SetIterationTime(seconds);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(pairs.size()));
  state.counters["worst_rel_diff"] = worst;
}
BENCHMARK(BM_ScipyTIsf)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(1);

// A track-bar move: the t of the position, its p text and the overlay minimum
// written into every slice's overlay.
void BM_TrackBarMove(benchmark::State &state) {
  constexpr int kSlices = 40, kPixels = 128 * 128;
  std::vector<std::vector<short>> overlays(kSlices, std::vector<short>(kPixels, 0));
  std::vector<short> minimum(kSlices, 0);
  int position = 0;
  for (auto _ : state) {
    position = (position + 7) % 101;
    const double t = position * 12.0 / 100.0;
    benchmark::DoNotOptimize(actmap::ThresholdText(actmap::PValueOfT(t, 120.0)));
    const int m = actmap::OverlayWindowMinimum(t, 0.001f);
    for (int s = 0; s < kSlices; ++s)
      minimum[s] = static_cast<short>(m);
    benchmark::DoNotOptimize(minimum.data());
  }
}
BENCHMARK(BM_TrackBarMove)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(3);

} // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  rep.PrintTitle("t threshold of a p value: 900 pairs, p 1e-12 .. 0.5, df 20 .. 300");
  rep.PrintRatio("InverseBetaFunction time / scipy.stats.t.isf time", "BM_InverseBetaFunction",
                 "BM_ScipyTIsf", "goal: at most 3");
  benchmark::Shutdown();
  return 0;
}
