// Reslicing speed of the volume's plane sampling beside the toolkit's image
// reslicer (one thread each, same oblique plane and interpolation), and the
// noise range beside a plain sort of the same sample.

#include "benchsupport/RatioReporter.h"
#include "pixstore/ImageGeometry.h"
#include "pixstore/TImageVolume.h"
#include "pixstore/TPixelPlane3D.h"
#include "pixstore/nImage.h"
#include "pixstore/tests/StubWinDomain.h"
#include "utilities/math/MathUtils.h"

#include <benchmark/benchmark.h>
#include <vtkImageData.h>
#include <vtkImageReslice.h>
#include <vtkMatrix4x4.h>
#include <vtkMultiThreader.h>
#include <vtkNew.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// kPlane is the side of the square output plane in pixels. The volume of 512 x 512 x 200 shorts
// takes 100 MiB and is held twice, once per sampler.
constexpr int kNX = 512, kNY = 512, kNZ = 200, kPlane = 512;

// An axial series of 1 mm voxels.
const ImageGeometry *UnitGeometry() {
  // Static, so the pointer handed to a TImageVolume stays valid until the program ends. M is
  // indexed from 1, hence the loops from 1 to 4.
  static ImageGeometry g = [] {
    ImageGeometry r;
    r.M = MathUtils::GetMatrix(1, 4, 1, 4);
    for (int i = 1; i <= 4; ++i)
      for (int j = 1; j <= 4; ++j)
        r.M[i][j] = i == j ? 1.0f : 0.0f;
    r.xdim = r.ydim = r.zdim = 1.0f;
    return r;
  }();
  return &g;
}

// A smooth volume with some texture, so no sampler takes a shortcut.
short VoxelAt(int x, int y, int z) {
  // Values lie between 200 and 1000 + 800 + 995 + 16 = 2811, so the cast to short drops just the
  // fraction.
  return static_cast<short>(1000 + 800 * std::sin(x * 0.05) * std::cos(y * 0.03) + 5 * z +
                            ((x * 7 + y * 13 + z) % 17));
}

struct Data {
  // The list holds bare pointers into images, and the volume is given the address of list. Members
  // are destroyed in reverse order, so the volume goes before the list and the slices.
  std::vector<std::unique_ptr<nImage>> images;
  ImageList list;
  std::unique_ptr<TImageVolume> volume;
  vtkNew<vtkImageData> vtkVolume;
  double planeMatrix[16];

  Data() {
    vtkVolume->SetDimensions(kNX, kNY, kNZ);
    vtkVolume->AllocateScalars(VTK_SHORT, 1);
    short *dst = static_cast<short *>(vtkVolume->GetScalarPointer());
    for (int z = 0; z < kNZ; ++z) {
      auto im = std::make_unique<nImage>(nullptr, "slice.dcm");
      // Allocate sizes the planes from pixelCount, so it has to be set first.
      im->width = kNX;
      im->height = kNY;
      im->pixelCount = kNX * kNY;
      im->Allocate();
      for (int y = 0; y < kNY; ++y)
        for (int x = 0; x < kNX; ++x)
          im->pixels[x + y * kNX] = VoxelAt(x, y, z);
      // Both layouts run x fastest, then y, then z, so a slice copies as one block and the two
      // samplers read identical voxels.
      std::memcpy(dst + static_cast<size_t>(z) * kNX * kNY, im->pixels.get(), sizeof(short) * kNX * kNY);
      list.Add(im.get());
      images.push_back(std::move(im));
    }
    volume = std::make_unique<TImageVolume>(&list, UnitGeometry());
    // Tilted 20 degrees about x through the centre, in voxel coordinates.
    const double a = 20.0 * M_PI / 180.0, c = std::cos(a), s = std::sin(a);
    const double centre[3] = {kNX / 2.0, kNY / 2.0, kNZ / 2.0};
    const double minor[3] = {1, 0, 0}, major[3] = {0, c, s}, normal[3] = {0, -s, c};
    const double h = kPlane / 2.0;
    double origin[3];
    // The origin is a corner of the plane, half a side back along both in-plane axes: about (0,
    // 15.4, 12.4). The far edges reach about y = 496.6 and z = 187.6, so the plane stays inside
    // the volume and neither sampler gains from background pixels.
    for (int i = 0; i < 3; ++i)
      origin[i] = centre[i] - h * minor[i] - h * major[i];
    // Row-major, with the minor, major and normal axes and the origin as columns, the form
    // vtkMatrix4x4 and SetResliceAxes expect.
    for (int i = 0; i < 3; ++i) {
      planeMatrix[4 * i + 0] = minor[i];
      planeMatrix[4 * i + 1] = major[i];
      planeMatrix[4 * i + 2] = normal[i];
      planeMatrix[4 * i + 3] = origin[i];
    }
    planeMatrix[12] = planeMatrix[13] = planeMatrix[14] = 0.0;
    planeMatrix[15] = 1.0;
  }

  TPixelPlane3D Plane() const {
    // Picks the same matrix apart by columns (normal, origin, minor, major), so both samplers cut
    // the same plane.
    const double *m = planeMatrix;
    return TPixelPlane3D(m[2], m[6], m[10], m[3], m[7], m[11], m[0], m[4], m[8], m[1], m[5], m[9], kPlane,
                         kPlane, 1, 1, 1, 0.001, true, true);
  }
};

Data &Shared() {
  static Data d;
  return d;
}

void BM_Intersect(benchmark::State &state) {
  Data &d = Shared();
  TPixelPlane3D plane = d.Plane();
  d.volume->SetInterpolState(static_cast<TImageVolume::EInterpolState>(state.range(0)));
  for (auto _ : state) {
    d.volume->Intersect(plane);
    benchmark::DoNotOptimize(plane.GetData()[kPlane * kPlane / 2]);
  }
  // One item is one output pixel, 262144 per pass, as in the VTK benchmark.
  state.SetItemsProcessed(state.iterations() * kPlane * kPlane);
}
BENCHMARK(BM_Intersect)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_VtkReslice(benchmark::State &state) {
  Data &d = Shared();
  vtkNew<vtkMatrix4x4> axes;
  axes->DeepCopy(d.planeMatrix);
  vtkNew<vtkImageReslice> reslice;
  reslice->SetInputData(d.vtkVolume);
  reslice->SetResliceAxes(axes);
  reslice->SetOutputExtent(0, kPlane - 1, 0, kPlane - 1, 0, 0);
  reslice->SetOutputSpacing(1, 1, 1);
  reslice->SetOutputOrigin(0, 0, 0);
  reslice->SetOutputDimensionality(2);
  // Both settings matter: the thread count governs the vtkMultiThreader path, which is taken when
  // SMP is off.
  reslice->SetEnableSMP(false);
  reslice->SetNumberOfThreads(1);
  reslice->SetInterpolationMode(state.range(0) == 0   ? VTK_RESLICE_NEAREST
                                : state.range(0) == 1 ? VTK_RESLICE_LINEAR
                                                      : VTK_RESLICE_CUBIC);
  for (auto _ : state) {
    // Without Modified the pipeline would find its output up to date, and Update would do no work
    // after the first pass.
    reslice->Modified();
    reslice->Update();
    benchmark::DoNotOptimize(reslice->GetOutput()->GetScalarPointer());
  }
  state.SetItemsProcessed(state.iterations() * kPlane * kPlane);
}
BENCHMARK(BM_VtkReslice)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// 4e6 values: 100 slices of 200 x 200.
struct NoiseData {
  std::vector<std::unique_ptr<nImage>> images;
  ImageList list;
  std::unique_ptr<TImageVolume> volume;
  std::vector<short> values;
  NoiseData() {
    std::mt19937 gen(7);
    std::normal_distribution<double> noise(0.0, 40.0), tissue(900.0, 150.0);
    for (int z = 0; z < 100; ++z) {
      auto im = std::make_unique<nImage>(nullptr, "slice.dcm");
      im->width = im->height = 200;
      im->pixelCount = 40000;
      im->Allocate();
      for (int i = 0; i < 40000; ++i) {
        // One value in three is the magnitude of zero-centred noise and the rest lie around 900,
        // which gives the histogram two distinct populations.
        const double v = (i % 3 == 0) ? std::fabs(noise(gen)) : tissue(gen);
        im->pixels[i] = static_cast<short>(std::clamp(v, 0.0, 4000.0));
        values.push_back(im->pixels[i]);
      }
      list.Add(im.get());
      images.push_back(std::move(im));
    }
    volume = std::make_unique<TImageVolume>(&list, UnitGeometry());
  }
};

class SliceWindow : public StubWinDomain {
public:
  int getSliceCount() override { return 100; }
};

NoiseData &Noise() {
  static NoiseData d;
  return d;
}

void BM_FindNoiseRange(benchmark::State &state) {
  NoiseData &d = Noise();
  SliceWindow win;
  d.volume->SetWinDomain(&win);
  int lower = 0, upper = 0;
  for (auto _ : state) {
    d.volume->FindNoiseRange(lower, upper, -1, false);
    benchmark::DoNotOptimize(upper);
  }
  // The volume is static and outlives win, which sits on this stack frame, so the pointer is
  // cleared before returning.
  d.volume->SetWinDomain(nullptr);
}
BENCHMARK(BM_FindNoiseRange)->Unit(benchmark::kMillisecond);

void BM_StdSort(benchmark::State &state) {
  NoiseData &d = Noise();
  std::vector<int> v(d.values.size());
  for (auto _ : state) {
    // std::sort works in place, so the unsorted values are restored for each pass; otherwise later
    // passes would time sorted input. The copy counts towards the measured time.
    std::copy(d.values.begin(), d.values.end(), v.begin());
    std::sort(v.begin(), v.end());
    benchmark::DoNotOptimize(v[v.size() / 2]);
  }
}
BENCHMARK(BM_StdSort)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  // One thread on both sides.
  vtkMultiThreader::SetGlobalMaximumNumberOfThreads(1);
  benchmark::Initialize(&argc, argv);
  RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  rep.PrintTitle("Intersect time / vtkImageReslice time");
  const char *names[3] = {"nearest", "trilinear", "tricubic"};
  for (int k = 0; k < 3; ++k) {
    // The benchmark library appends the argument to the name, so k = 1 compares BM_Intersect/1
    // with BM_VtkReslice/1, the trilinear pair.
    const std::string a = "/" + std::to_string(k);
    rep.PrintRatio(names[k], "BM_Intersect" + a, "BM_VtkReslice" + a, "goal: within 1.5");
  }
  rep.PrintTitle("FindNoiseRange time / std::sort time on 4e6 values");
  rep.PrintRatio("noise range", "BM_FindNoiseRange", "BM_StdSort");
  benchmark::Shutdown();
  return 0;
}
