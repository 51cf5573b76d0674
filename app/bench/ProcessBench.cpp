// The domain's in-place processing of 50 volumes of 128 x 128 x 40 beside
// the toolkit's image filters on the same voxels (one thread each): 3-D
// Gaussian smoothing (widths of 4 mm on 2 mm voxels, kernels cut at three
// widths) against vtkImageGaussianSmooth, and the tricubic reslice of
// volumes 1 and up onto volume 0 against vtkImageReslice with cubic
// interpolation.

#include "app/domain/WinDomain.h"
#include "benchsupport/RatioReporter.h"
#include "utilities/geometry/GaussSmoothStruct.h"
#include "utilities/math/MathUtils.h"

#include <benchmark/benchmark.h>
#include <vtkImageData.h>
#include <vtkImageGaussianSmooth.h>
#include <vtkImageReslice.h>
#include <vtkMatrix4x4.h>
#include <vtkMultiThreader.h>
#include <vtkNew.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Times the domain's smoothing and reslicing against VTK filters on identical voxels and prints
// the ratios of the times. VoxelAt is the one source of values: MakeDomain writes them into a new
// domain for each domain case, while VtkVolumes builds a single static set that both VTK cases
// read. The domain calls leave their results in the domain, so a second iteration starts from what
// the first left, whereas the VTK filters write to outputs of their own. main holds VTK to one
// thread before any case runs, then has the reporter pair the cases by name.
constexpr int kW = 128, kH = 128, kSlices = 40, kVolumes = 50, kPixels = kW * kH;

// Values run from 400 (1000 - 600) to at most 1885 (1000 + 600 + 7 * 39 + 12), so they fit a short
// and the cast drops only the fraction. The phase v gives each volume a different pattern.
short VoxelAt(int x, int y, int z, int v) {
  return static_cast<short>(1000 + 600 * std::sin(x * 0.07 + v) * std::cos(y * 0.05) + 7 * z +
                            (x * 3 + y * 5) % 13);
}

// A windowless domain holding the series, slices fastest.
std::unique_ptr<WinDomain> MakeDomain() {
  auto d = std::make_unique<WinDomain>();
  ImageSeries &s = d->imageSeries;
  s.activeImageArray = std::make_unique<ImageList>();
  for (int v = 0; v < kVolumes; ++v)
    for (int z = 0; z < kSlices; ++z) {
      auto *im = new nImage(nullptr, "img.dcm");
      im->width = kW;
      im->height = kH;
      im->pixelCount = kPixels;
      im->Allocate();
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
          im->pixels[x + y * kW] = VoxelAt(x, y, z, v);
      // Both numbers count from 1, while the list counts from 0: slice z of volume v lands at
      // entry v * 40 + z, so z = 5, v = 2 is entry 85 with sliceNo 6 and dynamicNo 3.
      im->sliceNo = z + 1;
      im->dynamicNo = v + 1;
      s.activeImageArray->Add(im);
    }
  s.imageCount = kVolumes * kSlices;
  s.sliceCount = kSlices;
  s.dynScanCount = kVolumes;
  s.seqSlices = true;
  s.allImageArray = std::make_unique<ImageList>(*s.activeImageArray);
  d->currentImage = s.activeImageArray->First();
  d->setMultiDim(WinDomain::SERIES_SLICE, WinDomain::SERIES_DYNSCAN);
  return d;
}

// Volume 0 at the identity; the others turned by a small angle about z.
void SetAffines(ImageSeries &s) {
  // BM_Reslice calls this before each pass, so the matrices of the pass before must go first; the
  // list may not exist yet on the first call.
  if (s.affineMatrices)
    s.affineMatrices->clear();
  utilities::WorkMatrix4 m;
  for (int v = 0; v < kVolumes; ++v) {
    // All volumes but the first get the same matrix: 0.02 radians is about 1.15 degrees, giving a
    // cosine of 0.9998 and a sine of 0.0200.
    const double a = v == 0 ? 0.0 : 0.02, c = std::cos(a), sn = std::sin(a);
    // Rows and columns are numbered from 1 here. The matrix is reused for each volume, so it
    // returns to the identity before the rotation and shift are written in.
    for (int r = 1; r <= 4; ++r)
      for (int k = 1; k <= 4; ++k)
        m[r][k] = r == k ? 1.0f : 0.0f;
    m[1][1] = static_cast<float>(c);
    m[1][2] = static_cast<float>(-sn);
    m[2][1] = static_cast<float>(sn);
    m[2][2] = static_cast<float>(c);
    m[1][4] = v == 0 ? 0.0f : 0.5f;
    s.addAffineMatrix(m.get());
  }
}

std::vector<vtkNew<vtkImageData>> &VtkVolumes() {
  static std::vector<vtkNew<vtkImageData>> volumes(kVolumes);
  static bool made = false;
  // Filled on the first call only; later callers get the same voxels and must not change them.
  if (!made) {
    for (int v = 0; v < kVolumes; ++v) {
      volumes[v]->SetDimensions(kW, kH, kSlices);
      volumes[v]->SetSpacing(2, 2, 2);
      volumes[v]->AllocateScalars(VTK_SHORT, 1);
      short *p = static_cast<short *>(volumes[v]->GetScalarPointer());
      for (int z = 0; z < kSlices; ++z)
        for (int y = 0; y < kH; ++y)
          for (int x = 0; x < kW; ++x)
            p[x + kW * (y + kH * z)] = VoxelAt(x, y, z, v);
    }
    made = true;
  }
  return volumes;
}

void BM_SmoothImages(benchmark::State &state) {
  std::unique_ptr<WinDomain> d = MakeDomain();
  GaussSmoothStruct g{4, 4, 4, 2, 2, 2};
  for (auto _ : state)
    d->smoothImages(&g, true, nullptr);
}
BENCHMARK(BM_SmoothImages)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_VtkGaussianSmooth(benchmark::State &state) {
  auto &volumes = VtkVolumes();
  // sigma in voxels = 4 / (2 x 2.3548); cut at three widths (6 voxels).
  const double sigma = 4.0 / (2.0 * 2.3548248342498854);
  for (auto _ : state)
    for (int v = 0; v < kVolumes; ++v) {
      // A new filter per volume makes Update do the full work in each iteration; a kept one would
      // find its input unchanged and skip it.
      vtkNew<vtkImageGaussianSmooth> smooth;
      smooth->SetInputData(volumes[v]);
      smooth->SetDimensionality(3);
      smooth->SetStandardDeviations(sigma, sigma, sigma);
      // The factor multiplies sigma: 4 / 4.70965 is about 0.849 voxels and 6 / 0.849 about 7.06,
      // whose product is the 6-voxel (12 mm) radius.
      smooth->SetRadiusFactors(6.0 / sigma, 6.0 / sigma, 6.0 / sigma);
      smooth->SetNumberOfThreads(1);
      smooth->Update();
      benchmark::DoNotOptimize(smooth->GetOutput()->GetScalarPointer());
    }
}
BENCHMARK(BM_VtkGaussianSmooth)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_Reslice(benchmark::State &state) {
  std::unique_ptr<WinDomain> d = MakeDomain();
  for (auto _ : state) {
    state.PauseTiming();
    // Untimed, so that each pass starts from the same matrices. The voxels are not restored.
    SetAffines(d->imageSeries);
    state.ResumeTiming();
    d->reslice();
  }
}
BENCHMARK(BM_Reslice)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_VtkReslice(benchmark::State &state) {
  auto &volumes = VtkVolumes();
  for (auto _ : state)
    for (int v = 1; v < kVolumes; ++v) {
      vtkNew<vtkMatrix4x4> m;
      const double a = 0.02, c = std::cos(a), sn = std::sin(a);
      // The same rotation and shift as in SetAffines, but VTK counts elements from 0, so (0, 3)
      // here is [1][4] there.
      m->SetElement(0, 0, c);
      m->SetElement(0, 1, -sn);
      m->SetElement(1, 0, sn);
      m->SetElement(1, 1, c);
      m->SetElement(0, 3, 0.5);
      vtkNew<vtkImageReslice> reslice;
      reslice->SetInputData(volumes[v]);
      reslice->SetResliceAxes(m);
      reslice->SetInterpolationModeToCubic();
      reslice->SetNumberOfThreads(1);
      reslice->Update();
      benchmark::DoNotOptimize(reslice->GetOutput()->GetScalarPointer());
    }
}
BENCHMARK(BM_VtkReslice)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char **argv) {
  vtkMultiThreader::SetGlobalMaximumNumberOfThreads(1);
  benchmark::Initialize(&argc, argv);
  RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  rep.PrintTitle("Domain time / VTK time, 50 volumes of 128 x 128 x 40");
  rep.PrintRatio("3-D Gaussian smoothing", "BM_SmoothImages", "BM_VtkGaussianSmooth", "goal: at most 1.0");
  rep.PrintRatio("tricubic reslice", "BM_Reslice", "BM_VtkReslice", "goal: at most 1.0");
  benchmark::Shutdown();
  return 0;
}
