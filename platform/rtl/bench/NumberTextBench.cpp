#include "platform/rtl/SysUtils.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

// Our locale-independent conversion beside the C library's (locale-bound) one.
static void BM_FloatToStr(benchmark::State &st) {
  double v = 1234.5678;
  for (auto _ : st)
    benchmark::DoNotOptimize(plat::FloatToStr(v));
}
BENCHMARK(BM_FloatToStr);

static void BM_snprintf(benchmark::State &st) {
  double v = 1234.5678;
  char buf[64];
  for (auto _ : st) {
    std::snprintf(buf, sizeof buf, "%.15G", v);
    benchmark::DoNotOptimize(buf);
  }
}
BENCHMARK(BM_snprintf);

static void BM_StrToFloat(benchmark::State &st) {
  std::string s = "1234.5678";
  for (auto _ : st)
    benchmark::DoNotOptimize(plat::StrToFloat(s));
}
BENCHMARK(BM_StrToFloat);

static void BM_strtod(benchmark::State &st) {
  const char *s = "1234.5678";
  for (auto _ : st)
    benchmark::DoNotOptimize(std::strtod(s, nullptr));
}
BENCHMARK(BM_strtod);

BENCHMARK_MAIN();
