// 4x4 matrix work: TMatrixD side by side with Eigen's Matrix4d and a plain
// double[16]. Prints the time ratios and counts heap allocations per pass.

#include "benchsupport/RatioReporter.h"
#include "matrixkit/TMatrixD.h"

#include <Eigen/Dense>
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

namespace {
// Constant-initialized, so allocations made by other static initializers before main already count
// correctly. It covers the whole program, so only differences between two readings mean anything.
std::atomic<long> gAllocations{0};
}

#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

// malloc(0) may return null, which would look like exhausted memory, so a request for zero bytes
// asks for one. Failure must throw, because callers of this form of new do not expect null.
void *operator new(std::size_t size) {
  ++gAllocations;
  if (void *p = std::malloc(size ? size : 1))
    return p;
  throw std::bad_alloc();
}
// Forwards to the scalar form, so an array allocation is counted exactly once.
void *operator new[](std::size_t size) { return operator new(size); }
// All four delete forms end in free, because both new forms get their memory from malloc. The
// sized ones ignore the size, which free does not need.
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t) noexcept { std::free(p); }

namespace {

void CountAllocations(benchmark::State &state, long before) {
  // kAvgIterations divides the difference by the number of iterations: 2000 allocations in 1000
  // passes are shown as 2.
  state.counters["allocs/iter"] = benchmark::Counter(static_cast<double>(gAllocations.load() - before),
                                                     benchmark::Counter::kAvgIterations);
}

// ---- construct

void BM_Construct_TMatrixD(benchmark::State &state) {
  long before = gAllocations.load();
  for (auto _ : state) {
    TMatrixD m(4, 4);
    benchmark::DoNotOptimize(m.GetMatrixArray());
  }
  CountAllocations(state, before);
}

void BM_Construct_Eigen(benchmark::State &state) {
  for (auto _ : state) {
    // Matrix4d's default constructor leaves its elements unset, so zeros are requested explicitly,
    // as = {} does for the plain array.
    Eigen::Matrix4d m = Eigen::Matrix4d::Zero();
    benchmark::DoNotOptimize(m.data());
  }
}

void BM_Construct_Plain(benchmark::State &state) {
  for (auto _ : state) {
    double m[16] = {};
    benchmark::DoNotOptimize(m);
  }
}

// ---- copy construct

void BM_Copy_TMatrixD(benchmark::State &state) {
  TMatrixD src(4, 4);
  src(1, 2) = 3;
  // Read after src is built, so that the setup's own allocations stay out of the count.
  long before = gAllocations.load();
  for (auto _ : state) {
    // The compiler must now assume that src may have changed, so it cannot replace the copy with
    // values it already knows.
    benchmark::DoNotOptimize(src.GetMatrixArray());
    TMatrixD m(src);
    benchmark::DoNotOptimize(m.GetMatrixArray());
  }
  CountAllocations(state, before);
}

void BM_Copy_Eigen(benchmark::State &state) {
  Eigen::Matrix4d src = Eigen::Matrix4d::Zero();
  src(1, 2) = 3;
  for (auto _ : state) {
    benchmark::DoNotOptimize(src.data());
    Eigen::Matrix4d m(src);
    benchmark::DoNotOptimize(m.data());
  }
}

void BM_Copy_Plain(benchmark::State &state) {
  double src[16] = {};
  // Element (1, 2) in row order: 1 * 4 + 2 = 6, the same element the other two sides set.
  src[6] = 3;
  for (auto _ : state) {
    benchmark::DoNotOptimize(src);
    double m[16];
    for (int i = 0; i < 16; ++i)
      m[i] = src[i];
    benchmark::DoNotOptimize(m);
  }
}

// ---- assign

void BM_Assign_TMatrixD(benchmark::State &state) {
  // dst is built outside the loop and already has the shape of src, so each pass times an
  // assignment between equal shapes, not a construction.
  TMatrixD src(4, 4), dst(4, 4);
  src(1, 2) = 3;
  long before = gAllocations.load();
  for (auto _ : state) {
    benchmark::DoNotOptimize(src.GetMatrixArray());
    dst = src;
    benchmark::DoNotOptimize(dst.GetMatrixArray());
  }
  CountAllocations(state, before);
}

void BM_Assign_Eigen(benchmark::State &state) {
  // dst starts with unset elements, which does no harm since each pass assigns it before anything
  // reads it.
  Eigen::Matrix4d src = Eigen::Matrix4d::Zero(), dst;
  src(1, 2) = 3;
  for (auto _ : state) {
    benchmark::DoNotOptimize(src.data());
    dst = src;
    benchmark::DoNotOptimize(dst.data());
  }
}

void BM_Assign_Plain(benchmark::State &state) {
  double src[16] = {}, dst[16];
  src[6] = 3;
  for (auto _ : state) {
    benchmark::DoNotOptimize(src);
    for (int i = 0; i < 16; ++i)
      dst[i] = src[i];
    benchmark::DoNotOptimize(dst);
  }
}

// ---- element access: write every element, then sum them
// Each side's loops sit in a function of their own, as element loops do in the
// system, so the benchmark's bookkeeping does not share their registers. The
// barrier between writing and reading makes every side read the stored values
// back instead of summing constants the compiler already knows.

__attribute__((noinline)) double FillAndSum(TMatrixD &m) {
  // Each side stores i + 0.5 * j. The row part adds up to 24 and the column part to 12, so every
  // overload returns 36, and halves are exact in double.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      m[i][j] = i + 0.5 * j;
  benchmark::DoNotOptimize(m.GetMatrixArray());
  double sum = 0;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      sum += m[i][j];
  return sum;
}

// Matrix4d stores its elements by column by default, so this inner loop over j steps four doubles
// at a time, while the plain version walks adjacent elements.
__attribute__((noinline)) double FillAndSum(Eigen::Matrix4d &m) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      m(i, j) = i + 0.5 * j;
  benchmark::DoNotOptimize(m.data());
  double sum = 0;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      sum += m(i, j);
  return sum;
}

// A double[16] argument decays to this pointer and selects this overload. The length is not
// checked; the last index used is 3 * 4 + 3 = 15.
__attribute__((noinline)) double FillAndSum(double *m) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      m[i * 4 + j] = i + 0.5 * j;
  benchmark::DoNotOptimize(m);
  double sum = 0;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      sum += m[i * 4 + j];
  return sum;
}

void BM_Access_TMatrixD(benchmark::State &state) {
  TMatrixD m(4, 4);
  long before = gAllocations.load();
  for (auto _ : state)
    benchmark::DoNotOptimize(FillAndSum(m));
  CountAllocations(state, before);
}

void BM_Access_Eigen(benchmark::State &state) {
  // May start unset because FillAndSum writes all 16 elements before it reads one.
  Eigen::Matrix4d m;
  for (auto _ : state)
    benchmark::DoNotOptimize(FillAndSum(m));
}

void BM_Access_Plain(benchmark::State &state) {
  double m[16];
  for (auto _ : state)
    benchmark::DoNotOptimize(FillAndSum(m));
}

// main rebuilds these names from "BM_", the operation and the side, so renaming a function here
// means changing the strings there as well.
BENCHMARK(BM_Construct_TMatrixD);
BENCHMARK(BM_Construct_Eigen);
BENCHMARK(BM_Construct_Plain);
BENCHMARK(BM_Copy_TMatrixD);
BENCHMARK(BM_Copy_Eigen);
BENCHMARK(BM_Copy_Plain);
BENCHMARK(BM_Assign_TMatrixD);
BENCHMARK(BM_Assign_Eigen);
BENCHMARK(BM_Assign_Plain);
BENCHMARK(BM_Access_TMatrixD);
BENCHMARK(BM_Access_Eigen);
BENCHMARK(BM_Access_Plain);

} // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  // The reporter collects the times during this call, so ratios can only be printed afterwards.
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintTitle("4x4 work, TMatrixD time / peer time");
  // "Copy" gives "BM_Copy_TMatrixD", set against "BM_Copy_Eigen" and "BM_Copy_Plain". A name that
  // did not run has a recorded time of 0.
  for (const std::string op : {"Construct", "Copy", "Assign", "Access"}) {
    const std::string ours = "BM_" + op + "_TMatrixD";
    reporter.PrintRatio(op + " vs Eigen", ours, "BM_" + op + "_Eigen", "goal: at most 2");
    reporter.PrintRatio(op + " vs double[16]", ours, "BM_" + op + "_Plain");
  }
  benchmark::Shutdown();
  return 0;
}
