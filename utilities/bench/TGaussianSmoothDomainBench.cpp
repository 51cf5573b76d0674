// Separable Gaussian smoothing of a 256 x 256 x 40 volume of doubles in 3-D,
// against the visualisation toolkit's image Gaussian smoothing with the same
// sigma and the same kernel reach, both on one thread. Prints the time ratio.

#include "utilities/TGaussianSmoothDomain.h"

#include <benchmark/benchmark.h>
#include <vtkImageData.h>
#include <vtkImageGaussianSmooth.h>
#include <vtkMultiThreader.h>
#include <vtkNew.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kNx = 256, kNy = 256, kNz = 40;
constexpr double kWidth = 2.0, kResolution = 1.0; // mm: two voxels, 13 taps per axis

std::vector<double> Volume() {
  std::vector<double> v(static_cast<size_t>(kNx) * kNy * kNz);
  unsigned s = 12345;
  for (double &x : v) {
    s = s * 1103515245u + 12345u;
    x = (s >> 16) % 1000;
  }
  return v;
}

void BM_Smooth_TGaussianSmoothDomain(benchmark::State &state) {
  const std::vector<double> source = Volume();
  std::vector<double> data(source.size());
  TGaussianSmoothDomain g(TGaussianSmoothDomain::dim3D);
  g.SetDimensions(kNx, kNy, kNz);
  g.SetWidths(kWidth, kWidth, kWidth);
  g.SetResolutions(kResolution, kResolution, kResolution);
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(data.data(), source.data(), source.size() * sizeof(double));
    state.ResumeTiming();
    g.Process(data.data());
    benchmark::DoNotOptimize(data.data());
  }
}

void BM_Smooth_Vtk(benchmark::State &state) {
  const std::vector<double> source = Volume();
  vtkNew<vtkImageData> image;
  image->SetDimensions(kNx, kNy, kNz);
  image->AllocateScalars(VTK_DOUBLE, 1);
  std::memcpy(image->GetScalarPointer(), source.data(), source.size() * sizeof(double));
  const double sigma = kWidth / (kResolution * 2.3548248342498854);
  const int half = static_cast<int>(std::floor(3.0 * kWidth / kResolution + 0.5));
  vtkNew<vtkImageGaussianSmooth> smooth;
  smooth->SetInputData(image);
  smooth->SetDimensionality(3);
  smooth->SetStandardDeviations(sigma, sigma, sigma);
  // The toolkit's radius is sigma times this factor, truncated: the same reach.
  const double factor = (half + 0.5) / sigma;
  smooth->SetRadiusFactors(factor, factor, factor);
  smooth->SetNumberOfThreads(1);
  smooth->SetEnableSMP(false);
  for (auto _ : state) {
    image->Modified();
    smooth->Update();
    benchmark::DoNotOptimize(smooth->GetOutput()->GetScalarPointer());
  }
}

BENCHMARK(BM_Smooth_TGaussianSmoothDomain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Smooth_Vtk)->Unit(benchmark::kMillisecond);

// Keeps the console output and remembers each run's time per iteration.
class RatioReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &r : runs)
      if (r.run_type == Run::RT_Iteration)
        times[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

} // namespace

int main(int argc, char **argv) {
  vtkMultiThreader::SetGlobalMaximumNumberOfThreads(1);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double ours = reporter.times["BM_Smooth_TGaussianSmoothDomain"];
  const double peer = reporter.times["BM_Smooth_Vtk"];
  if (ours > 0 && peer > 0)
    std::printf("\n3-D smoothing 256x256x40: TGaussianSmoothDomain time / toolkit time = %.2f (goal: at most 1.5)\n",
                ours / peer);
  benchmark::Shutdown();
  return 0;
}
