// The singular value decomposition, with both orthogonal factors, against
// LAPACK's dgesvd (all of U and V^T, single-threaded) on the same matrices.
// Each iteration runs both, timed apart, and the ratio of the two times is
// printed at the end (goals: within 4 at 100 x 100, at most 1.5 at 300 x 100).

#include "benchsupport/RatioReporter.h"
#include "matrixkit/TDecompSVD.h"

#include <benchmark/benchmark.h>
#include <lapacke.h>

#include <chrono>
#include <string>
#include <vector>

extern "C" void openblas_set_num_threads(int);

namespace {

TMatrixD RandomMatrix(int m, int n) {
  TMatrixD a(m, n);
  double seed = 11;
  a.Randomize(-1, 1, seed);
  return a;
}

void BM_SvdAgainstLapack(benchmark::State &state) {
  const int m = static_cast<int>(state.range(0)), n = static_cast<int>(state.range(1));
  const TMatrixD a = RandomMatrix(m, n);
  // LAPACK wants the elements column by column.
  std::vector<double> colMajor(static_cast<size_t>(m) * n);
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < n; ++j)
      colMajor[static_cast<size_t>(j) * m + i] = a(i, j);
  std::vector<double> work, s(n), u(static_cast<size_t>(m) * m), vt(static_cast<size_t>(n) * n), superb(n);

  using Clock = std::chrono::steady_clock;
  double ours = 0, peer = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    TDecompSVD svd(a);
    const bool ok = svd.Decompose();
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(svd.GetSig().GetMatrixArray());
    const auto t1 = Clock::now();
    work = colMajor;
    const lapack_int info = LAPACKE_dgesvd(LAPACK_COL_MAJOR, 'A', 'A', m, n, work.data(), m, s.data(),
                                           u.data(), m, vt.data(), n, superb.data());
    benchmark::DoNotOptimize(info);
    benchmark::DoNotOptimize(s.data());
    const auto t2 = Clock::now();
    ours += std::chrono::duration<double>(t1 - t0).count();
    peer += std::chrono::duration<double>(t2 - t1).count();
  }
  const double count = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = 1e3 * ours / count;
  state.counters["lapack_ms"] = 1e3 * peer / count;
}

BENCHMARK(BM_SvdAgainstLapack)->Args({100, 100})->Args({300, 100})->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  openblas_set_num_threads(1);
  benchmark::Initialize(&argc, argv);
  RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  rep.PrintTitle("TDecompSVD time / LAPACK dgesvd time");
  for (const std::string size : {"100/100", "300/100"}) {
    const std::string name = "BM_SvdAgainstLapack/" + size;
    rep.PrintRatio("m/n " + size, name + ":ours_ms", name + ":lapack_ms",
                   size == "300/100" ? "goal: at most 1.5" : "goal: within 4");
  }
  benchmark::Shutdown();
  return 0;
}
