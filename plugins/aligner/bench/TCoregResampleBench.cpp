// Rigid resampling of double volumes by four shear passes beside the
// toolkit's image reslicer with tricubic interpolation (one thread each, the
// same motions), with the round-trip error of each: forward, then back.

#include "benchsupport/RatioReporter.h"
#include "parameters/TCoregAttrib.h"
#include "pixstore/ImageGeometry.h"
#include "pixstore/nImage.h"
#include "plugins/aligner/TCoregImageVolume.h"
#include "plugins/aligner/TCoregTransformation.h"
#include "plugins/aligner/TCoregUtils.h"
#include "plugins/aligner/detail/CoregState.h"
#include "utilities/geometry/TGeomTransformationUtils.h"
#include "utilities/math/MathUtils.h"

#include <benchmark/benchmark.h>
#include <vtkImageData.h>
#include <vtkImageReslice.h>
#include <vtkMatrix4x4.h>
#include <vtkMultiThreader.h>
#include <vtkNew.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr double kDeg = std::numbers::pi / 180.0;

struct Size {
  int nx, ny, nz;
};
const Size kSizes[2] = {{128, 128, 20}, {256, 256, 60}};

// Rotations of 3 to 10 degrees and shifts of 2 to 5 voxels (1 mm voxels).
struct Motion {
  double rx, ry, rz, tx, ty, tz;
};
const Motion kMotions[3] = {
    {3.0, -5.0, 10.0, 2.0, -3.5, 2.5}, {-7.0, 4.0, -3.0, -5.0, 2.0, 3.0}, {5.0, 8.0, 6.0, 3.0, 4.0, -2.0}};

// Degrees become radians here; the shifts pass unchanged, since a voxel is 1 mm on every axis.
TCoregTransformation Record(const Motion &m) {
  TCoregTransformation t;
  t.rotX = m.rx * kDeg;
  t.rotY = m.ry * kDeg;
  t.rotZ = m.rz * kDeg;
  t.transX = m.tx;
  t.transY = m.ty;
  t.transZ = m.tz;
  return t;
}

// The rotation the resampler applies to the content about the grid centre.
TMatrixD ContentRotation(const TCoregTransformation &t) {
  // The arguments are pairs of axis index and angle: y, then x, then z. Inverse reads its angles
  // out of a matrix built in this order, so the two must change together.
  return TGeomTransformationUtils::GetRotationMatrix(1, t.rotY, 0, t.rotX, 2, t.rotZ);
}

// The record that moves the content back: rotation R^T, translation -R^T v.
TCoregTransformation Inverse(const TCoregTransformation &t) {
  const TMatrixD R = ContentRotation(t);
  TMatrixD Q(R);
  Q.T();
  TCoregTransformation back;
  // These formulas fit a product Rz Rx Ry, where Q(2, 1) is sin rotX and the other four entries
  // are a sine or cosine of rotY or rotZ times cos rotX. That common factor cancels in atan2 while
  // rotX stays within 90 degrees, as it does for the small motions here.
  back.rotX = std::asin(Q(2, 1));
  back.rotY = std::atan2(-Q(2, 0), Q(2, 2));
  back.rotZ = std::atan2(-Q(0, 1), Q(1, 1));
  const double v[3] = {t.transX, t.transY, t.transZ};
  double w[3];
  // Content goes from p to R p + v, so the way back is R^T (q - v): without rotation, a shift of
  // (2, -3.5, 2.5) gives (-2, 3.5, -2.5).
  for (int i = 0; i < 3; ++i)
    w[i] = -(Q(i, 0) * v[0] + Q(i, 1) * v[1] + Q(i, 2) * v[2]);
  back.transX = w[0];
  back.transY = w[1];
  back.transZ = w[2];
  return back;
}

// Smooth blobs of different brightness, far enough inside the grid that the
// motions keep them in it: the round trip then measures the interpolation.
double Phantom(const Size &s, int x, int y, int z) {
  static const double blobs[][4] = {{0.0, 0.0, 0.0, 1000},   {-0.8, 0.3, 0.5, 700},   {0.6, -0.7, -0.6, 800},
                                    {0.5, 0.8, 0.2, 600},    {-0.4, -0.6, -0.3, 900}, {0.9, 0.1, 0.7, 500},
                                    {-0.9, -0.2, -0.7, 750}, {0.2, 0.5, -0.5, 650}};
  // Widths scale with the grid: for 128 x 128 x 20 the standard deviations are 3.2 voxels in the
  // plane and 2 across slices. The in-plane width also serves y, which fits grids with nx equal to
  // ny.
  const double sx = s.nx / 40.0, sz = s.nz / 10.0;
  double v = 0.0;
  for (const auto &b : blobs) {
    // Blob positions count from the grid centre in quarters of the width: -0.8 on 128 columns is
    // an offset of -25.6 voxels. Along z the unit is an eighth of the depth.
    const double dx = (x - 0.5 * (s.nx - 1) - b[0] * s.nx / 4.0) / sx;
    const double dy = (y - 0.5 * (s.ny - 1) - b[1] * s.ny / 4.0) / sx;
    const double dz = (z - 0.5 * (s.nz - 1) - b[2] * s.nz / 8.0) / sz;
    v += b[3] * std::exp(-0.5 * (dx * dx + dy * dy + dz * dz));
  }
  return v;
}

// The test data of one grid size: the same phantom as a volume that Transform overwrites and as a
// VTK image that is only read. `original` is both the reference for the round trips and the source
// that Reset copies from.
struct Data {
  Size size;
  std::vector<std::unique_ptr<nImage>> images;
  ImageList list;
  ImageGeometry geometry;
  std::unique_ptr<TCoregImageVolume> volume;
  std::vector<double> original;
  vtkNew<vtkImageData> vtkVolume;

  explicit Data(const Size &s) : size(s) {
    // The matrix is indexed from 1 to 4 in both directions, and the destructor must free it with
    // the same bounds.
    geometry.M = MathUtils::GetMatrix(1, 4, 1, 4);
    for (int i = 1; i <= 4; ++i)
      for (int j = 1; j <= 4; ++j)
        geometry.M[i][j] = i == j ? 1.0f : 0.0f;
    geometry.xdim = geometry.ydim = geometry.zdim = 1.0f;
    const int n = s.nx * s.ny;
    for (int z = 0; z < s.nz; ++z) {
      auto im = std::make_unique<nImage>(nullptr, "slice.dcm");
      im->width = s.nx;
      im->height = s.ny;
      im->pixelCount = n;
      im->Allocate();
      // The list takes a bare pointer; `images` owns the slice and must keep it alive while the
      // list is in use. Moving the unique_ptr does not move the slice itself.
      list.Add(im.get());
      images.push_back(std::move(im));
    }
    volume = std::make_unique<TCoregImageVolume>(&list, &geometry);
    volume->SetOwnership();
    original.resize(static_cast<size_t>(n) * s.nz);
    for (int z = 0; z < s.nz; ++z)
      for (int y = 0; y < s.ny; ++y)
        for (int x = 0; x < s.nx; ++x)
          original[static_cast<size_t>(z) * n + x + s.nx * y] = Phantom(s, x, y, z);
    Reset();
    vtkVolume->SetDimensions(s.nx, s.ny, s.nz);
    vtkVolume->AllocateScalars(VTK_DOUBLE, 1);
    std::memcpy(vtkVolume->GetScalarPointer(), original.data(), original.size() * sizeof(double));
  }
  ~Data() { MathUtils::FreeMatrix(geometry.M, 1, 4, 1, 4); }

  // The benchmarks transform the volume in place, so it must be refilled before each measurement,
  // or interpolation errors would pile up from run to run. It needs `original` filled and the
  // volume built.
  void Reset() {
    const size_t n = static_cast<size_t>(size.nx) * size.ny;
    for (int z = 0; z < size.nz; ++z)
      std::memcpy(&volume->GetFastDValue(0, z), original.data() + n * z, n * sizeof(double));
  }

  // RMS against the original, relative to the peak, over the object (above
  // 1% of the peak) where the forward motion t keeps it two voxels inside the
  // grid: there the round trip measures the interpolation, not lost content.
  double RoundTripError(const double *values, const TCoregTransformation &t) const {
    const TMatrixD R = ContentRotation(t);
    const double c[3] = {(size.nx - 1) * 0.5, (size.ny - 1) * 0.5, (size.nz - 1) * 0.5};
    const double v[3] = {t.transX, t.transY, t.transZ},
                 n[3] = {double(size.nx), double(size.ny), double(size.nz)};
    double sum = 0.0;
    long long count = 0;
    for (int z = 0; z < size.nz; ++z)
      for (int y = 0; y < size.ny; ++y)
        for (int x = 0; x < size.nx; ++x) {
          const size_t i = static_cast<size_t>(z) * size.nx * size.ny + x + static_cast<size_t>(size.nx) * y;
          if (original[i] <= 10.0)
            continue;
          const double p[3] = {x - c[0], y - c[1], z - c[2]};
          bool inside = true;
          for (int a = 0; a < 3; ++a) {
            // Where the forward motion takes this voxel, turning about the grid centre. With 20
            // slices the accepted range is 2 to 17, two voxels from the outer slices 0 and 19.
            const double q = R(a, 0) * p[0] + R(a, 1) * p[1] + R(a, 2) * p[2] + v[a] + c[a];
            inside = inside && q >= 2.0 && q <= n[a] - 3.0;
          }
          if (!inside)
            continue;
          const double d = values[i] - original[i];
          sum += d * d;
          ++count;
        }
    // 1000 is the brightness of the strongest blob and serves as the peak. If no voxel qualifies
    // the result is 0, which avoids a division by zero.
    return count ? std::sqrt(sum / count) / 1000.0 : 0.0;
  }
};

// The first call builds both grids, whichever is asked for, and all later callers share them.
Data &Shared(int k) {
  static Data small(kSizes[0]), large(kSizes[1]);
  return k == 0 ? small : large;
}

// Transform takes no method argument: the choice sits in the shared attribute object and stays
// until the next call, so each measurement sets its own. The report in main labels 1 cubic and 2
// quintic.
void SetMethod(int method) {
  TCoregAttrib &a = *TCoregAttrib::GetInstance();
  a.SetInterpolationState(TCoregAttrib::eFinal);
  a.SetFinalInterpolationMethod(static_cast<TCoregAttrib::EInterpolMethod>(method));
}

// The toolkit's reslice of the content map of t: output voxel p reads the
// input at c + R^T (p - c - v).
void SetResliceAxes(vtkImageReslice *reslice, const Size &s, const TCoregTransformation &t) {
  const TMatrixD R = ContentRotation(t);
  const double c[3] = {(s.nx - 1) * 0.5, (s.ny - 1) * 0.5, (s.nz - 1) * 0.5};
  const double v[3] = {t.transX, t.transY, t.transZ};
  vtkNew<vtkMatrix4x4> axes;
  for (int i = 0; i < 3; ++i) {
    // Collects c - R^T (c + v), the constant part of the map. Without rotation, a shift of 2 along
    // x gives -2, so output voxel 10 reads input voxel 8 and the content moves by +2.
    double offset = c[i];
    for (int j = 0; j < 3; ++j) {
      axes->SetElement(i, j, R(j, i));
      offset -= R(j, i) * (c[j] + v[j]);
    }
    axes->SetElement(i, 3, offset);
  }
  reslice->SetResliceAxes(axes);
}

// Tricubic, one thread, zeros outside, the input's own grid as output.
void Configure(vtkImageReslice *reslice, const Size &s) {
  reslice->SetInterpolationModeToCubic();
  reslice->SetEnableSMP(false);
  reslice->SetNumberOfThreads(1);
  reslice->SetBackgroundLevel(0.0);
  reslice->SetOutputDimensionality(3);
  // By default the filter derives the output extent from the input and the axes. RoundTripError
  // indexes the result by the input's dimensions, so the two grids must be equal.
  reslice->SetOutputExtent(0, s.nx - 1, 0, s.ny - 1, 0, s.nz - 1);
  reslice->SetOutputSpacing(1.0, 1.0, 1.0);
  reslice->SetOutputOrigin(0.0, 0.0, 0.0);
}

void BM_Transform(benchmark::State &state) {
  const int method = static_cast<int>(state.range(0));
  Data &d = Shared(static_cast<int>(state.range(1)));
  SetMethod(method);
  int k = 0;
  for (auto _ : state) {
    state.PauseTiming();
    d.Reset();
    // Cycles through the three motions, so the time is not that of a single set of angles.
    const TCoregTransformation t = Record(kMotions[k++ % 3]);
    state.ResumeTiming();
    TCoregUtils::Transform(*d.volume, *d.volume, t);
    benchmark::DoNotOptimize(d.volume->GetFastDValue(0, d.size.nz / 2));
  }
  state.SetItemsProcessed(state.iterations() * d.size.nx * d.size.ny * d.size.nz);
}
// Three repetitions each: the ratios take the medians, which one slowed run
// on a shared machine does not move.
BENCHMARK(BM_Transform)
    ->ArgsProduct({{1, 2}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(0.3)
    ->Repetitions(3);

void BM_VtkReslice(benchmark::State &state) {
  Data &d = Shared(static_cast<int>(state.range(0)));
  vtkNew<vtkImageReslice> reslice;
  Configure(reslice, d.size);
  reslice->SetInputData(d.vtkVolume);
  int k = 0;
  for (auto _ : state) {
    // A new matrix on each pass marks the filter as modified. Without a change, Update would keep
    // its earlier output and the loop would time no resampling.
    SetResliceAxes(reslice, d.size, Record(kMotions[k++ % 3]));
    reslice->Update();
    benchmark::DoNotOptimize(reslice->GetOutput()->GetScalarPointer());
  }
  state.SetItemsProcessed(state.iterations() * d.size.nx * d.size.ny * d.size.nz);
}
BENCHMARK(BM_VtkReslice)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(0.3)
    ->Repetitions(3);

// Forward by the first motion, then back.
double OurRoundTrip(Data &d, int method) {
  SetMethod(method);
  d.Reset();
  const TCoregTransformation t = Record(kMotions[0]);
  TCoregUtils::Transform(*d.volume, *d.volume, t);
  // The second pass interpolates what the first one produced, so the result carries the errors of
  // both.
  TCoregUtils::Transform(*d.volume, *d.volume, Inverse(t));
  std::vector<double> values(d.original.size());
  const size_t n = static_cast<size_t>(d.size.nx) * d.size.ny;
  for (int z = 0; z < d.size.nz; ++z)
    std::memcpy(values.data() + n * z, &d.volume->GetFastDValue(0, z), n * sizeof(double));
  // The values were copied out above, so the shared volume can be restored for its next user.
  d.Reset();
  return d.RoundTripError(values.data(), t);
}

double VtkRoundTrip(Data &d) {
  const TCoregTransformation t = Record(kMotions[0]);
  vtkNew<vtkImageReslice> forward, back;
  Configure(forward, d.size);
  Configure(back, d.size);
  forward->SetInputData(d.vtkVolume);
  SetResliceAxes(forward, d.size, t);
  forward->Update();
  // SetInputData makes no pipeline connection, so forward must have been updated before its output
  // is used here.
  back->SetInputData(forward->GetOutput());
  SetResliceAxes(back, d.size, Inverse(t));
  back->Update();
  return d.RoundTripError(static_cast<const double *>(back->GetOutput()->GetScalarPointer()), t);
}

} // namespace

int main(int argc, char **argv) {
  vtkMultiThreader::SetGlobalMaximumNumberOfThreads(1);
  benchmark::Initialize(&argc, argv);
  RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  const char *sizes[2] = {"128x128x20", "256x256x60"};
  rep.PrintTitle("Transform time / vtkImageReslice (cubic) time, one thread");
  for (int s = 0; s < 2; ++s) {
    // The parts after the function name are the registered arguments: method and size for
    // BM_Transform, size alone for BM_VtkReslice. BM_Transform/1/0 is thus cubic on the small grid
    // and is set against BM_VtkReslice/0.
    const std::string vtk = "BM_VtkReslice/" + std::to_string(s);
    rep.PrintRatio(std::string("cubic ") + sizes[s], "BM_Transform/1/" + std::to_string(s), vtk,
                   "goal: at most 0.4");
    rep.PrintRatio(std::string("quintic ") + sizes[s], "BM_Transform/2/" + std::to_string(s), vtk);
  }
  rep.PrintTitle("Round trip (forward, then back): RMS over the object / peak");
  for (int s = 0; s < 2; ++s) {
    Data &d = Shared(s);
    const double vtk = VtkRoundTrip(d), cubic = OurRoundTrip(d, 1), quintic = OurRoundTrip(d, 2);
    std::printf(
        "  %s  vtk cubic %.3g  cubic %.3g (%.2f x vtk)  quintic %.3g (%.2f x vtk, goal: at most 1.25)\n",
        sizes[s], vtk, cubic, cubic / vtk, quintic, quintic / vtk);
  }
  // This is the most that one thread held at once, not a sum over threads.
  std::printf("Peak of the per-thread scratch lines: %zu bytes\n", aligner::detail::ScratchPeakBytes());
  benchmark::Shutdown();
  return 0;
}
