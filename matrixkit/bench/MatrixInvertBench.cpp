// Inversion and LU solving: InvertFast at 3x3 to 6x6 against Eigen's
// fixed-size inverse, and the LU decomposition's solve and inverse against
// LAPACK (dgetrf/dgetrs/dgetri, single-threaded). Prints the time ratios.

#include "benchsupport/RatioReporter.h"
#include "matrixkit/TDecompLU.h"
#include "matrixkit/TMatrixD.h"

#include <Eigen/Dense>
#include <benchmark/benchmark.h>
#include <lapacke.h>

#include <string>
#include <vector>

// Exported by OpenBLAS, so the program links only against a BLAS library that provides this
// symbol.
extern "C" void openblas_set_num_threads(int);

namespace {

// A well-conditioned matrix: random entries and a dominant diagonal.
TMatrixD WellConditioned(int n) {
  TMatrixD m(n, n);
  // The seed restarts on each call, so both sides of a ratio work on the same matrix for a given
  // size.
  double seed = 7;
  m.Randomize(-1, 1, seed);
  // With entries between -1 and 1, n = 3 puts the diagonal between 2 and 4, while the two other
  // entries of a row add up to at most 2 in magnitude.
  for (int i = 0; i < n; ++i)
    m(i, i) += n;
  return m;
}

template <int N> void BM_InvertFast(benchmark::State &state) {
  const TMatrixD src = WellConditioned(N);
  TMatrixD m(N, N);
  for (auto _ : state) {
    // InvertFast overwrites m, so without this reload every second pass would invert the previous
    // inverse. The copy is part of the measured time.
    m = src;
    m.InvertFast();
    benchmark::DoNotOptimize(m.GetMatrixArray());
  }
}

template <int N> void BM_EigenInverse(benchmark::State &state) {
  const TMatrixD src = WellConditioned(N);
  Eigen::Matrix<double, N, N, Eigen::RowMajor> a;
  for (int i = 0; i < N; ++i)
    for (int j = 0; j < N; ++j)
      a(i, j) = src(i, j);
  Eigen::Matrix<double, N, N, Eigen::RowMajor> inv;
  for (auto _ : state) {
    // Makes the compiler assume that a may have changed; otherwise it could compute the inverse
    // once, outside the loop.
    benchmark::DoNotOptimize(a.data());
    inv = a.inverse();
    benchmark::DoNotOptimize(inv.data());
  }
}

void BM_LUSolve(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  const TMatrixD a = WellConditioned(n);
  TVectorD b(n);
  b = 1.0;
  for (auto _ : state) {
    // A new decomposition in each pass keeps the factorization inside the timing, to match dgetrf
    // plus dgetrs on the other side.
    TDecompLU lu(a);
    // Solve works in x, so the copy keeps b at all ones for the next pass.
    TVectorD x(b);
    lu.Solve(x);
    benchmark::DoNotOptimize(x.GetMatrixArray());
  }
}

void BM_LapackSolve(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  const TMatrixD a = WellConditioned(n);
  // Casting the first factor makes the whole product size_t rather than int.
  std::vector<double> work(static_cast<size_t>(n) * n), rhs(n);
  std::vector<lapack_int> ipiv(n);
  for (auto _ : state) {
    // dgetrf replaces the matrix with its factors and dgetrs replaces the right-hand side with the
    // solution, so both are refilled in each pass. assign reuses the existing capacity, so the
    // refill does not allocate.
    work.assign(a.GetMatrixArray(), a.GetMatrixArray() + static_cast<size_t>(n) * n);
    rhs.assign(n, 1.0);
    // Row-major data read as column-major is the transpose: solve with it transposed.
    LAPACKE_dgetrf(LAPACK_COL_MAJOR, n, n, work.data(), n, ipiv.data());
    LAPACKE_dgetrs(LAPACK_COL_MAJOR, 'T', n, 1, work.data(), n, ipiv.data(), rhs.data(), n);
    benchmark::DoNotOptimize(rhs.data());
  }
}

void BM_LUInvert(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  const TMatrixD a = WellConditioned(n);
  TMatrixD m(n, n);
  for (auto _ : state) {
    // Invert works in place, so each pass has to start again from a.
    m = a;
    m.Invert();
    benchmark::DoNotOptimize(m.GetMatrixArray());
  }
}

void BM_LapackInvert(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  const TMatrixD a = WellConditioned(n);
  std::vector<double> work(static_cast<size_t>(n) * n);
  std::vector<lapack_int> ipiv(n);
  for (auto _ : state) {
    work.assign(a.GetMatrixArray(), a.GetMatrixArray() + static_cast<size_t>(n) * n);
    LAPACKE_dgetrf(LAPACK_COL_MAJOR, n, n, work.data(), n, ipiv.data());
    // Needs the factors and pivots that dgetrf just left in work and ipiv. Unlike the solve, no
    // transpose flag is needed: the inverse of the transpose is the transpose of the inverse, so
    // work read row by row is the inverse of a.
    LAPACKE_dgetri(LAPACK_COL_MAJOR, n, work.data(), n, ipiv.data());
    benchmark::DoNotOptimize(work.data());
  }
}

// LAPACK at the small sizes too, for the InvertFast goal.
template <int N> void BM_LapackSmallInvert(benchmark::State &state) {
  state.SetLabel("");
  const TMatrixD a = WellConditioned(N);
  // N is a compile-time constant, so the buffers sit on the stack: 36 doubles at N = 6.
  double work[N * N];
  lapack_int ipiv[N];
  for (auto _ : state) {
    for (int k = 0; k < N * N; ++k)
      work[k] = a.GetMatrixArray()[k];
    LAPACKE_dgetrf(LAPACK_COL_MAJOR, N, N, work, N, ipiv);
    LAPACKE_dgetri(LAPACK_COL_MAJOR, N, work, N, ipiv);
    benchmark::DoNotOptimize(work);
  }
}

// The registered name includes the template argument, as in "BM_InvertFast<3>", and main looks the
// times up by exactly that text.
BENCHMARK(BM_InvertFast<3>);
BENCHMARK(BM_EigenInverse<3>);
BENCHMARK(BM_LapackSmallInvert<3>);
BENCHMARK(BM_InvertFast<4>);
BENCHMARK(BM_EigenInverse<4>);
BENCHMARK(BM_LapackSmallInvert<4>);
BENCHMARK(BM_InvertFast<5>);
BENCHMARK(BM_EigenInverse<5>);
BENCHMARK(BM_LapackSmallInvert<5>);
BENCHMARK(BM_InvertFast<6>);
BENCHMARK(BM_EigenInverse<6>);
BENCHMARK(BM_LapackSmallInvert<6>);
// Each Arg adds a suffix to the name, such as "BM_LUSolve/10". The sizes must agree with the list
// in main.
BENCHMARK(BM_LUSolve)->Arg(10)->Arg(100)->Arg(300);
BENCHMARK(BM_LapackSolve)->Arg(10)->Arg(100)->Arg(300);
BENCHMARK(BM_LUInvert)->Arg(10)->Arg(100)->Arg(300);
BENCHMARK(BM_LapackInvert)->Arg(10)->Arg(100)->Arg(300);

} // namespace

int main(int argc, char **argv) {
  // Has to come before the runs so that every LAPACK timing is taken on one thread.
  openblas_set_num_threads(1);
  benchmark::Initialize(&argc, argv);
  RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  rep.PrintTitle("InvertFast time / peer time");
  for (int n = 3; n <= 6; ++n) {
    // For n = 3 these are "<3>", the name suffix, and "3x3", the printed label.
    const std::string k = "<" + std::to_string(n) + ">", size = std::to_string(n) + "x" + std::to_string(n);
    rep.PrintRatio(size + " vs Eigen", "BM_InvertFast" + k, "BM_EigenInverse" + k);
    rep.PrintRatio(size + " vs LAPACK", "BM_InvertFast" + k, "BM_LapackSmallInvert" + k, "goal: below 1");
  }
  rep.PrintTitle("LU time / LAPACK time");
  for (int n : {10, 100, 300}) {
    const std::string k = "/" + std::to_string(n), goal = n == 300 ? "goal: at most 1.5" : "";
    rep.PrintRatio("solve n=" + std::to_string(n), "BM_LUSolve" + k, "BM_LapackSolve" + k, goal);
    rep.PrintRatio("invert n=" + std::to_string(n), "BM_LUInvert" + k, "BM_LapackInvert" + k, goal);
  }
  benchmark::Shutdown();
  return 0;
}
