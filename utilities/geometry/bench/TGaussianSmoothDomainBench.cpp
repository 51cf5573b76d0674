// Separable Gaussian smoothing of a 256 x 256 x 40 volume (doubles, as the
// co-registration smooths, and 16-bit values, as the image volumes do) in 3-D,
// against the visualisation toolkit's image Gaussian smoothing with the same
// sigma and the same kernel reach, both on one thread. Prints the time ratio.

#include "benchsupport/RatioReporter.h"
#include "utilities/geometry/TGaussianSmoothDomain.h"

#include <benchmark/benchmark.h>
#include <vtkImageData.h>
#include <vtkImageGaussianSmooth.h>
#include <vtkMultiThreader.h>
#include <vtkNew.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kNx = 256, kNy = 256, kNz = 40;
constexpr double kWidth = 2.0, kResolution = 1.0; // mm: two voxels, 13 taps per axis

template <class T> std::vector<T> Volume() {
  std::vector<T> v(static_cast<size_t>(kNx) * kNy * kNz);
  unsigned s = 12345;
  for (T &x : v) {
    s = s * 1103515245u + 12345u;
    x = static_cast<T>((s >> 16) % 1000);
  }
  return v;
}

template <class T> void BM_Smooth_TGaussianSmoothDomain(benchmark::State &state) {
  const std::vector<T> source = Volume<T>();
  std::vector<T> data(source.size());
  TGaussianSmoothDomain g(TGaussianSmoothDomain::dim3D);
  g.SetDimensions(kNx, kNy, kNz);
  g.SetWidths(kWidth, kWidth, kWidth);
  g.SetResolutions(kResolution, kResolution, kResolution);
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(data.data(), source.data(), source.size() * sizeof(T));
    state.ResumeTiming();
    g.Process(data.data());
    benchmark::DoNotOptimize(data.data());
  }
}

// Without sameReach the toolkit keeps its default radius of 1.5 sigma, about a
// quarter of the taps used here: shown for reference only.
template <class T> void BM_Smooth_Vtk(benchmark::State &state, bool sameReach) {
  const std::vector<T> source = Volume<T>();
  vtkNew<vtkImageData> image;
  image->SetDimensions(kNx, kNy, kNz);
  image->AllocateScalars(sizeof(T) == sizeof(double) ? VTK_DOUBLE : VTK_SHORT, 1);
  std::memcpy(image->GetScalarPointer(), source.data(), source.size() * sizeof(T));
  const double sigma = kWidth / (kResolution * 2.3548248342498854);
  const int half = static_cast<int>(std::floor(3.0 * kWidth / kResolution + 0.5));
  vtkNew<vtkImageGaussianSmooth> smooth;
  smooth->SetInputData(image);
  smooth->SetDimensionality(3);
  smooth->SetStandardDeviations(sigma, sigma, sigma);
  // The toolkit's radius is sigma times this factor, truncated: the same reach.
  const double factor = (half + 0.5) / sigma;
  if (sameReach)
    smooth->SetRadiusFactors(factor, factor, factor);
  smooth->SetNumberOfThreads(1);
  smooth->SetEnableSMP(false);
  for (auto _ : state) {
    image->Modified();
    smooth->Update();
    benchmark::DoNotOptimize(smooth->GetOutput()->GetScalarPointer());
  }
}

void Double_TGaussianSmoothDomain(benchmark::State &s) { BM_Smooth_TGaussianSmoothDomain<double>(s); }
void Double_Toolkit(benchmark::State &s) { BM_Smooth_Vtk<double>(s, true); }
void Double_ToolkitDefaultReach(benchmark::State &s) { BM_Smooth_Vtk<double>(s, false); }
void Short_TGaussianSmoothDomain(benchmark::State &s) { BM_Smooth_TGaussianSmoothDomain<short>(s); }
void Short_Toolkit(benchmark::State &s) { BM_Smooth_Vtk<short>(s, true); }

BENCHMARK(Double_TGaussianSmoothDomain)->Unit(benchmark::kMillisecond);
BENCHMARK(Double_Toolkit)->Unit(benchmark::kMillisecond);
BENCHMARK(Double_ToolkitDefaultReach)->Unit(benchmark::kMillisecond);
BENCHMARK(Short_TGaussianSmoothDomain)->Unit(benchmark::kMillisecond);
BENCHMARK(Short_Toolkit)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  vtkMultiThreader::SetGlobalMaximumNumberOfThreads(1);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintTitle("3-D smoothing 256x256x40, TGaussianSmoothDomain time / toolkit time");
  for (const std::string type : {"Double", "Short"})
    reporter.PrintRatio(type, type + "_TGaussianSmoothDomain", type + "_Toolkit", "goal: at most 1.5");
  reporter.PrintRatio("Double, toolkit's default radius of 1.5 sigma", "Double_TGaussianSmoothDomain",
                      "Double_ToolkitDefaultReach", "for reference only");
  benchmark::Shutdown();
  return 0;
}
