#pragma once
// Console output of Google Benchmark that also remembers each run's CPU time
// per iteration, so that a benchmark can print its ratios to the peer.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &r : runs)
      if (r.run_type == Run::RT_Iteration)
        fTimes[r.benchmark_name()] = r.GetAdjustedCPUTime();
    ConsoleReporter::ReportRuns(runs);
  }
  // 0 when the benchmark did not run.
  double Get(const std::string &name) const {
    auto it = fTimes.find(name);
    return it == fTimes.end() ? 0.0 : it->second;
  }

private:
  std::map<std::string, double> fTimes;
};
