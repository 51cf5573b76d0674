#pragma once
// Google Benchmark's console output, plus the lines that compare a case with
// its peer: every benchmark program prints its ratios through this reporter,
// so they share one time base and one format.
//
// The time base is real (wall-clock) time per iteration, for every case and
// for times a case takes itself: CPU time counts the calling thread only, and
// misses the work of the threads that a case starts (the voxel pools) or that
// a peer library starts for it, and the time spent waiting for files. Where a case
// ran more than once (repetitions, or rounds registered under one name), its
// median run is used: on a shared machine single runs are slowed at random,
// and the median is not moved by one such run on either side.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run> &runs) override;

  // Real seconds per iteration of a case, 0 when it did not run. A case is
  // named by its function and arguments as the console shows them, without
  // the run options (min_time, real_time, ...): "BM_LUSolve/100". A counter
  // of the case is named after it, "BM_Svd/100/100:ours_ms": for a case that
  // runs two sides in every iteration, timed apart into two counters.
  double Get(const std::string &name) const;
  // numerator / denominator, 0 when either did not run.
  double Ratio(const std::string &numerator, const std::string &denominator) const;

  // The heading of a block of ratio lines.
  void PrintTitle(const std::string &title);
  // One ratio line: "  <label>  <numerator time / denominator time>  <note>";
  // nothing when either case did not run. Returns the ratio, or 0.
  double PrintRatio(const std::string &label, const std::string &numerator, const std::string &denominator,
                    const std::string &note = "");

private:
  // Every run's seconds per iteration, and every counter, by name; and the
  // same of the median aggregates.
  std::map<std::string, std::vector<double>> fSamples, fMedians;
};
