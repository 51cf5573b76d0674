/*
 * Collects per-iteration times and counters while the benchmarks run, then answers ratio queries
 * from them. ReportRuns files each usable run under its case name and passes the whole batch on to
 * the console reporter. Get reduces a name's samples to a median, and the ratio methods build on
 * it, with 0 meaning no result throughout, so they are of use only after the runs were reported.
 */
#include "benchsupport/RatioReporter.h"

#include <algorithm>
#include <cstdio>
#include <ostream>

namespace {

// The name without the run options, which are not part of what is measured.
std::string CaseName(const benchmark::BenchmarkName &n) {
  std::string name = n.function_name;
  for (const std::string *part : {&n.args, &n.threads})
    if (!part->empty())
      name += "/" + *part;
  return name;
}

// Takes a copy to sort, and needs at least one value. An even count averages the middle two: 4, 1,
// 3, 2 gives 2.5.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t h = v.size() / 2;
  return v.size() % 2 ? v[h] : 0.5 * (v[h - 1] + v[h]);
}

} // namespace

void RatioReporter::ReportRuns(const std::vector<Run> &runs) {
  for (const Run &r : runs) {
    // With --benchmark_report_aggregates_only the runs themselves never
    // arrive: their median stands in for them.
    const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
    if ((r.run_type != Run::RT_Iteration && !median) || r.error_occurred || r.iterations <= 0)
      continue;
    // Kept apart so that a median aggregate arriving along with its runs is not counted as one
    // more sample.
    auto &samples = median ? fMedians : fSamples;
    const std::string name = CaseName(r.run_name);
    samples[name].push_back(r.real_accumulated_time / static_cast<double>(r.iterations));
    // Counters are stored as reported, not divided by the iterations.
    for (const auto &[counter, value] : r.counters)
      samples[name + ":" + counter].push_back(value.value);
  }
  ConsoleReporter::ReportRuns(runs);
}

double RatioReporter::Get(const std::string &name) const {
  // Single runs win over aggregates. A name exists only once a value was pushed, so Median never
  // gets an empty list.
  for (const auto *samples : {&fSamples, &fMedians})
    if (const auto it = samples->find(name); it != samples->end())
      return Median(it->second);
  return 0.0;
}

double RatioReporter::Ratio(const std::string &numerator, const std::string &denominator) const {
  const double a = Get(numerator), b = Get(denominator);
  return a > 0 && b > 0 ? a / b : 0.0;
}

void RatioReporter::PrintTitle(const std::string &title) {
  GetOutputStream() << "\n" << title << " (real time per iteration, median of the runs)\n";
}

double RatioReporter::PrintRatio(const std::string &label, const std::string &numerator,
                                 const std::string &denominator, const std::string &note) {
  const double ratio = Ratio(numerator, denominator);
  if (ratio > 0) {
    char line[256];
    // Labels are padded to 46 columns to align the ratios; the note is streamed separately, so the
    // buffer size does not limit it.
    std::snprintf(line, sizeof line, "  %-46s %8.2f", label.c_str(), ratio);
    std::ostream &out = GetOutputStream();
    out << line;
    if (!note.empty())
      out << "  " << note;
    out << "\n";
  }
  return ratio;
}
