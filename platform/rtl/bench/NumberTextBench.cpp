// Our locale-independent number conversion beside the C library's
// (locale-bound) one. Prints the time ratios.

#include "benchsupport/RatioReporter.h"
#include "platform/rtl/SysUtils.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void BM_FloatToStr(benchmark::State &st) {
  double v = 1234.5678;
  for (auto _ : st)
    benchmark::DoNotOptimize(plat::FloatToStr(v));
}
BENCHMARK(BM_FloatToStr);

void BM_snprintf(benchmark::State &st) {
  double v = 1234.5678;
  char buf[64];
  for (auto _ : st) {
    std::snprintf(buf, sizeof buf, "%.15G", v);
    benchmark::DoNotOptimize(buf);
  }
}
BENCHMARK(BM_snprintf);

void BM_StrToFloat(benchmark::State &st) {
  std::string s = "1234.5678";
  for (auto _ : st)
    benchmark::DoNotOptimize(plat::StrToFloat(s));
}
BENCHMARK(BM_StrToFloat);

void BM_strtod(benchmark::State &st) {
  const char *s = "1234.5678";
  for (auto _ : st)
    benchmark::DoNotOptimize(std::strtod(s, nullptr));
}
BENCHMARK(BM_strtod);

} // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  rep.PrintTitle("Our time / C library time");
  rep.PrintRatio("FloatToStr vs snprintf %.15G", "BM_FloatToStr", "BM_snprintf");
  rep.PrintRatio("StrToFloat vs strtod", "BM_StrToFloat", "BM_strtod");
  benchmark::Shutdown();
  return 0;
}
