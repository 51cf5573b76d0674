// Symmetric matrices against their peers, single-threaded: the eigen-analysis
// at 3x3 (the per-voxel tensor case) against Eigen's SelfAdjointEigenSolver
// and at 100x100 against LAPACK dsyev; the rank-1 update at orders 6 to 12
// against BLAS dsyr; the Cholesky solve at 6 and 100 against dpotrf/dpotrs.
// Prints the time ratios.

#include "benchsupport/RatioReporter.h"
#include "matrixkit/TDecompChol.h"
#include "matrixkit/TMatrixDSym.h"
#include "matrixkit/TMatrixDSymEigen.h"

#include <Eigen/Dense>
#include <benchmark/benchmark.h>
#include <cblas.h>
#include <lapacke.h>

#include <string>
#include <vector>

// Needs OpenBLAS at link time; main uses it to hold the BLAS and LAPACK peers to one thread.
extern "C" void openblas_set_num_threads(int);

namespace {

TMatrixDSym PositiveDefinite(int n) {
  TMatrixDSym m(n);
  double seed = 7;
  m.RandomizePD(-1, 1, seed);
  // Adding n to the diagonal raises every eigenvalue by n, so the matrix stays positive definite,
  // as a Cholesky factorization requires, and moves further away from singular.
  for (int i = 0; i < n; ++i)
    m(i, i) += n;
  return m;
}

// Has no positive-definite guarantee, which the eigen-analysis does not need. The fixed seed gives
// our side and dsyev the same matrix.
TMatrixDSym RandomSym(int n) {
  TMatrixDSym m(n);
  double seed = 5;
  m.Randomize(-1, 1, seed);
  return m;
}

void BM_Eigen_Ours(benchmark::State &state) {
  const TMatrixDSym a = RandomSym(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // Built anew in each pass, so the whole analysis is repeated; values and vectors are both
    // read, to match the 'V' job of dsyev.
    TMatrixDSymEigen e(a);
    benchmark::DoNotOptimize(e.GetEigenValues().GetMatrixArray());
    benchmark::DoNotOptimize(e.GetEigenVectors().GetMatrixArray());
  }
}

// The 3x3 pair cycles through many tensors, as the per-voxel code does: the
// number of QL passes varies with the matrix, and one fixed matrix would
// measure a single convergence pattern with perfectly predicted branches.
constexpr int kTensors = 256;

std::vector<TMatrixDSym> RandomTensors() {
  std::vector<TMatrixDSym> t;
  // Declared outside the loop so that the random sequence runs on from one tensor to the next;
  // restarting it inside would yield 256 equal matrices. Both 3x3 benchmarks still get the same
  // set.
  double seed = 5;
  for (int i = 0; i < kTensors; ++i) {
    t.emplace_back(3);
    t.back().Randomize(-1, 1, seed);
  }
  return t;
}

void BM_Eigen_Ours3(benchmark::State &state) {
  const std::vector<TMatrixDSym> t = RandomTensors();
  int i = 0;
  for (auto _ : state) {
    TMatrixDSymEigen e(t[i]);
    // Wraps from 255 back to 0, so any number of iterations stays within the vector.
    i = (i + 1) % kTensors;
    benchmark::DoNotOptimize(e.GetEigenValues().GetMatrixArray());
    benchmark::DoNotOptimize(e.GetEigenVectors().GetMatrixArray());
  }
}

void BM_Eigen_EigenLib3(benchmark::State &state) {
  std::vector<Eigen::Matrix3d> t;
  // The temporary vector lives until the loop ends, and push_back stores a Matrix3d copy of each
  // mapped tensor, so nothing in t refers to it afterwards.
  for (const TMatrixDSym &a : RandomTensors())
    t.push_back(Eigen::Map<const Eigen::Matrix<double, 3, 3, Eigen::RowMajor>>(a.GetMatrixArray()));
  int i = 0;
  for (auto _ : state) {
    // Eigenvalues and eigenvectors, as ours.
    Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> es(t[i]);
    i = (i + 1) % kTensors;
    benchmark::DoNotOptimize(es.eigenvalues().data());
    benchmark::DoNotOptimize(es.eigenvectors().data());
  }
}

void BM_Eigen_Lapack(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  const TMatrixDSym a = RandomSym(n);
  std::vector<double> work(static_cast<size_t>(n) * n), w(n);
  for (auto _ : state) {
    // With 'V', dsyev overwrites its input with the eigenvectors, so each pass needs a fresh copy.
    std::copy(a.GetMatrixArray(), a.GetMatrixArray() + n * n, work.begin());
    LAPACKE_dsyev(LAPACK_ROW_MAJOR, 'V', 'U', n, work.data(), n, w.data());
    benchmark::DoNotOptimize(w.data());
  }
}

void BM_Rank1_Ours(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  TMatrixDSym m(n);
  TVectorD v(n);
  for (int i = 0; i < n; ++i)
    v(i) = 0.1 * (i + 1);
  for (auto _ : state) {
    // m is never reset, so updates pile up over the run. The tiny factor keeps that harmless: at n
    // = 12 the largest product is 1.2 * 1.2, and a million passes add only 0.00144 to that
    // element.
    m.Rank1Update(v, 1e-9);
    benchmark::DoNotOptimize(m.GetMatrixArray());
  }
}

void BM_Rank1_Blas(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  // The vector constructor fills the matrix with zeros.
  std::vector<double> m(static_cast<size_t>(n) * n), v(n);
  for (int i = 0; i < n; ++i)
    v[i] = 0.1 * (i + 1);
  for (auto _ : state) {
    // dsyr fills one triangle; the symmetric class keeps both.
    cblas_dsyr(CblasRowMajor, CblasUpper, n, 1e-9, v.data(), 1, m.data(), n);
    benchmark::DoNotOptimize(m.data());
  }
}

void BM_Chol_Ours(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  const TMatrixDSym a = PositiveDefinite(n);
  TVectorD b(n);
  for (auto _ : state) {
    // Solve leaves its result in b, so the right-hand side is set again in each pass, just as the
    // LAPACK side refills its own.
    b = 1.0;
    // A new object each time keeps the factorization inside the timing.
    TDecompChol ch(a);
    ch.Solve(b);
    benchmark::DoNotOptimize(b.GetMatrixArray());
  }
}

void BM_Chol_Lapack(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  const TMatrixDSym a = PositiveDefinite(n);
  std::vector<double> f(static_cast<size_t>(n) * n), b(n);
  for (auto _ : state) {
    std::copy(a.GetMatrixArray(), a.GetMatrixArray() + n * n, f.begin());
    std::fill(b.begin(), b.end(), 1.0);
    // Must run before dpotrs, which reads the factor from f and has to be given the same triangle
    // and layout.
    LAPACKE_dpotrf(LAPACK_ROW_MAJOR, 'U', n, f.data(), n);
    // The final 1 is the leading dimension of b: in row-major order that is the number of
    // right-hand sides, not n as it would be by column.
    LAPACKE_dpotrs(LAPACK_ROW_MAJOR, 'U', n, 1, f.data(), n, b.data(), 1);
    benchmark::DoNotOptimize(b.data());
  }
}

// Takes no argument, so its name has no suffix, while the next one is reported as
// "BM_Eigen_Ours/100".
BENCHMARK(BM_Eigen_Ours3);
BENCHMARK(BM_Eigen_Ours)->Arg(100);
BENCHMARK(BM_Eigen_EigenLib3);
BENCHMARK(BM_Eigen_Lapack)->Arg(100);
// Both ends are included, giving seven sizes, the same ones the loop in main goes through.
BENCHMARK(BM_Rank1_Ours)->DenseRange(6, 12, 1);
BENCHMARK(BM_Rank1_Blas)->DenseRange(6, 12, 1);
BENCHMARK(BM_Chol_Ours)->Arg(6)->Arg(100);
BENCHMARK(BM_Chol_Lapack)->Arg(6)->Arg(100);

} // namespace

int main(int argc, char **argv) {
  openblas_set_num_threads(1);
  benchmark::Initialize(&argc, argv);
  RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  rep.PrintTitle("Our time / peer time");
  rep.PrintRatio("eigen 3x3 vs Eigen", "BM_Eigen_Ours3", "BM_Eigen_EigenLib3", "goal: at most 1");
  rep.PrintRatio("eigen 100 vs dsyev", "BM_Eigen_Ours/100", "BM_Eigen_Lapack/100", "goal: within 3");
  for (int n = 6; n <= 12; ++n)
    rep.PrintRatio("rank-1 update " + std::to_string(n) + " vs dsyr", "BM_Rank1_Ours/" + std::to_string(n),
                   "BM_Rank1_Blas/" + std::to_string(n));
  // These sizes have to match the Arg values of the two Cholesky benchmarks; only 100 carries a
  // goal.
  for (int n : {6, 100})
    rep.PrintRatio("Cholesky solve " + std::to_string(n) + " vs dpotrf/dpotrs",
                   "BM_Chol_Ours/" + std::to_string(n), "BM_Chol_Lapack/" + std::to_string(n),
                   n == 100 ? "goal: within 3" : "");
  benchmark::Shutdown();
  return 0;
}
