#pragma once
// What the batch benchmarks share: the resident memory of the process, a
// case list that notes it as each case starts, and the timing of a peer.

#include "platform/rtl/Classes.h"
#include "plugins/runqueue/BatchPluginInstance.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <vector>

namespace batch_bench {

inline long ResidentKiB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The case list, noting the memory as each case starts.
class CaseView : public BatchSettingsView {
public:
  plat::TStringList *getDirList() override { return &cases; }
  plat::TStringList *getImgList() override { return &images; }
  BatchProgressBar *getProgressBar() override { return nullptr; }
  BatchStatusLabel *getStatusLabel() override { return nullptr; }
  void updateListIndex(int) override { resident.push_back(ResidentKiB()); }
  void showWindow() override {}
  plat::TStringList cases, images;
  std::vector<long> resident;
};

// Times one run of the peer an iteration; a failing peer ends the benchmark
// with `why`.
inline void TimePeer(benchmark::State &state, const std::function<bool()> &peer, const char *why) {
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    if (!peer()) {
      state.SkipWithError(why);
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
}

} // namespace batch_bench
