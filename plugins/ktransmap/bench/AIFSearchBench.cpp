// One k-means stage of the automatic AIF search (the 50 restarts of
// kMeansCluster) on 5,000 candidates with 4 features and 12 clusters, beside
// scikit-learn's KMeans (Lloyd, n_init=50, one thread) on the same features.
// The peer runs in a python3 process started by this program
// (bench/kmeans_peer.py) and times itself, so process start and pipe
// traffic stay out of its figure.

#include "benchsupport/RatioReporter.h"
#include "parameters/PermeabilityAttrib.h"
#include "plugins/ktransmap/TAIFClusterUnit.h"
#include "plugins/ktransmap/bench/FilePeer.h"
#include "plugins/ktransmap/tests/DCESynthetic.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <csignal>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using ktransmap_bench::FilePeer;

constexpr int kCandidates = 5000, kFeatures = 4, kClusters = 12, kGroups = 12;
const int kFeatureIndex[kFeatures] = {5, 1, 2, 0}; // arrival, time to peak, first moment, peak

// Candidates in 12 groups of positive features around their own centres.
std::vector<std::vector<float>> &Features() {
  static std::vector<std::vector<float>> f = [] {
    dce_test::Noise noise(11);
    std::vector<std::vector<float>> v(kCandidates, std::vector<float>(kFeatures));
    for (int i = 0; i < kCandidates; ++i) {
      const int g = i % kGroups;
      const float centre[kFeatures] = {4.0f + g, 6.0f + 1.5f * g, 3.0f + 0.5f * g, 200.0f + 60.0f * g};
      for (int k = 0; k < kFeatures; ++k)
        v[i][k] = std::max(0.05f * centre[k], centre[k] * static_cast<float>(1.0 + 0.08 * noise.Normal()));
    }
    return v;
  }();
  return f;
}

void BM_KMeansRestarts(benchmark::State &state) {
  PermeabilityAttrib::GetInstance()->AutoAIFIterations = 50;
  TAIFClusterUnit::Clock() = [] { return std::time_t(1700000000); };
  ClusterAIFList list;
  for (const auto &f : Features()) {
    auto a = std::make_unique<ClusterAIFattrib>(7);
    for (int k = 0; k < kFeatures; ++k)
      a->Features[kFeatureIndex[k]] = f[k];
    list.push_back(std::move(a));
  }
  TAIFClusterUnit unit(&list, true);
  unit.init_AIF_features(); // every arterial feature: 4 features, 12 clusters
  unit.Allocate();
  int selected = 0;
  for (auto _ : state) {
    std::vector<uint8_t> mask(kCandidates, 1);
    unit.kMeansCluster(&selected, mask, kCandidates);
    benchmark::DoNotOptimize(mask.data());
  }
  state.counters["selected"] = selected;
  state.counters["passes"] = unit.lastPasses();
  state.SetItemsProcessed(state.iterations() * kCandidates);
}
BENCHMARK(BM_KMeansRestarts)->Unit(benchmark::kMillisecond)->UseRealTime();

// Null when python3 with scikit-learn cannot start.
FilePeer *KMeansPeer() {
  static std::unique_ptr<FilePeer> peer =
      FilePeer::Start("velm_aif_bench",
                      [](std::ofstream &out) {
                        const int32_t header[2] = {kCandidates, kFeatures};
                        out.write(reinterpret_cast<const char *>(header), sizeof header);
                        for (const auto &f : Features())
                          out.write(reinterpret_cast<const char *>(f.data()), sizeof(float) * kFeatures);
                      },
                      VELM_PEER_PYTHON, VELM_PEER_SCRIPT, {std::to_string(kClusters)});
  return peer.get();
}

void BM_SklearnKMeans(benchmark::State &state) {
  FilePeer *peer = KMeansPeer();
  if (!peer) {
    state.SkipWithError("python3 with scikit-learn is not available");
    return;
  }
  int passes = 0;
  for (auto _ : state) {
    const double seconds = peer->Run("%lf %d", &passes);
    if (seconds < 0) {
      state.SkipWithError("the scikit-learn peer stopped");
      return;
    }
    state.SetIterationTime(seconds);
  }
  state.counters["passes"] = passes;
  state.SetItemsProcessed(state.iterations() * kCandidates);
}
BENCHMARK(BM_SklearnKMeans)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace

int main(int argc, char **argv) {
  std::signal(SIGPIPE, SIG_IGN);
  benchmark::Initialize(&argc, argv);
  RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  rep.PrintTitle(
      "One k-means stage of the AIF search (50 restarts), 5,000 candidates, 4 features, 12 clusters, "
      "against scikit-learn KMeans(n_init=50, lloyd), one thread");
  rep.PrintRatio("k-means restarts", "BM_SklearnKMeans", "BM_KMeansRestarts", "goal: at least 1");
  benchmark::Shutdown();
  return 0;
}
