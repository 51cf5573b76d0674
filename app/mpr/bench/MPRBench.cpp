// The reformat viewer's costs on a 256^3 16-bit series with one overlay,
// rotated by 20, 30 and 40 degrees: a full view update (planes recomputed,
// resampled and drawn with the overlay blended) and the scan of all planes,
// beside the toolkit's reslicing, window/level mapping and blending of the
// same planes, single-threaded.

#include "app/mpr/MPRModel.h"
#include "app/mpr/tests/MPRTestSupport.h"
#include "benchsupport/RatioReporter.h"
#include "utilities/geometry/TGeomTransformationUtils.h"

#include <vtkImageBlend.h>
#include <vtkImageData.h>
#include <vtkImageMapToWindowLevelColors.h>
#include <vtkImageReslice.h>
#include <vtkMatrix4x4.h>
#include <vtkMultiThreader.h>
#include <vtkNew.h>

#include <cmath>
#include <memory>

namespace {

constexpr int kN = 256;
constexpr double kDeg = 3.141592653589793 / 180;

// The remainder keeps the values in 0 to 999, inside the window of 1000 at level 500 set on the
// VTK side; voxel (255, 255, 255) gives 3825 and so 825.
short Value(int x, int y, int z) { return static_cast<short>((x * 3 + y * 5 + z * 7) % 1000); }
short OverlayValue(int x, int y, int z) { return static_cast<short>(((x / 16 + y / 16 + z / 16) % 4) * 300); }

// Holds the same voxels twice, as series in a WinDomain for the model and as vtkImageData for the
// peer, so both sides resample equal input. The volumes are filled once; Build replaces only the
// model, so each benchmark starts from a fresh one.
struct Scene {
  Scene() {
    DefaultMPRSettings();
    SeriesSpec s;
    s.nx = s.ny = s.nz = kN;
    s.value = Value;
    MakeSeries(domain, s);
    SeriesSpec o = s;
    o.value = OverlayValue;
    AddOverlaySeries(domain, o);
    for (auto *v : {udl.Get(), ovl.Get()}) {
      v->SetDimensions(kN, kN, kN);
      v->AllocateScalars(VTK_SHORT, 1);
    }
    auto *u = static_cast<short *>(udl->GetScalarPointer());
    auto *w = static_cast<short *>(ovl->GetScalarPointer());
    for (int z = 0; z < kN; ++z)
      for (int y = 0; y < kN; ++y)
        for (int x = 0; x < kN; ++x) {
          // VTK stores x fastest, then y, then z: voxel (1, 2, 3) lands at (3 x 256 + 2) x 256 + 1
          // = 197121.
          const size_t i = (static_cast<size_t>(z) * kN + y) * kN + x;
          u[i] = Value(x, y, z);
          w[i] = OverlayValue(x, y, z);
        }
  }
  // A model on the series with the rotation set and the views N pixels wide.
  void Build(int interp) {
    GeneralSettings::GetInstance()->MPRIntrplState = interp;
    model = std::make_unique<MPRModel>();
    model->Build(&domain);
    model->SetupUdlBitmaps();
    model->SetupOvlBitmaps();
    SquareViews(*model);
    using GU = TGeomTransformationUtils;
    model->fUdlMgnTrf->SetRotation(GU::GetRotationMatrix(2, 40 * kDeg) * GU::GetRotationMatrix(1, 30 * kDeg) *
                                   GU::GetRotationMatrix(0, 20 * kDeg));
    model->UpdateAxlTrf();
    // 100 to 1000 is the range that BM_VtkViewUpdate sets as window 900 at level 550, since 550 -
    // 450 = 100 and 550 + 450 = 1000.
    model->fOvlVols[0]->windowMin = 100;
    model->fOvlVols[0]->windowMax = 1000;
    model->UpdateTrfs();
  }
  // Declared before the model, so it is destroyed after it: the model is built on a pointer to
  // this domain.
  WinDomain domain;
  std::unique_ptr<MPRModel> model;
  vtkNew<vtkImageData> udl, ovl;
};

std::unique_ptr<Scene> &SceneSlot() {
  static std::unique_ptr<Scene> s;
  return s;
}

// The scene is made on first use and then kept, so that filling the volumes stays outside the
// timed loops and happens once per run.
Scene &Shared() {
  if (!SceneSlot())
    SceneSlot() = std::make_unique<Scene>();
  return *SceneSlot();
}

void BM_ViewUpdate(benchmark::State &state) {
  Scene &s = Shared();
  s.Build(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    s.model->UpdateTrfs();
    s.model->UpdatePxls();
    benchmark::DoNotOptimize(s.model->fViewPics[2].pixels.data());
  }
}
BENCHMARK(BM_ViewUpdate)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// A drag's intermediate redraw: the simplified nearest-neighbour resampling.
void BM_DragRedraw(benchmark::State &state) {
  Scene &s = Shared();
  s.Build(1);
  // State 0 is the one a mouse drag puts in force until the button is released.
  s.model->fCurrIntrplState = 0;
  for (auto _ : state) {
    s.model->UpdateTrfs();
    s.model->UpdatePxls();
    benchmark::DoNotOptimize(s.model->fViewPics[2].pixels.data());
  }
}
BENCHMARK(BM_DragRedraw)->Unit(benchmark::kMillisecond);

void BM_Scan(benchmark::State &state) {
  Scene &s = Shared();
  s.Build(1);
  for (auto _ : state) {
    RunScan(*s.model);
    benchmark::DoNotOptimize(s.model->fUdlVol->GetMPRData());
  }
}
BENCHMARK(BM_Scan)->Unit(benchmark::kMillisecond)->Iterations(2);

// Copies the plane's matrix as reslice axes: VTK takes columns 0 to 2 as the steps of the output's
// x, y and z, and column 3 as its origin.
vtkNew<vtkMatrix4x4> Axes(const TPixelPlane3D &p) {
  vtkNew<vtkMatrix4x4> m;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      m->SetElement(r, c, p.GetMatrix()(r, c));
  return m;
}

// Unit spacing and zero origin make output coordinates equal pixel indices, so the pixel size
// comes from the length of the axes' columns alone. SMP is switched off as well because that path
// does not follow the filter's thread count.
void Configure(vtkImageReslice *r, vtkImageData *in, int mode) {
  r->SetInputData(in);
  r->SetOutputSpacing(1, 1, 1);
  r->SetOutputOrigin(0, 0, 0);
  r->SetEnableSMP(false);
  r->SetNumberOfThreads(1);
  r->SetInterpolationMode(mode);
}

// The peer's whole-volume pass: both volumes resliced onto the N^3 grid on each iteration.
void ResliceVolumes(benchmark::State &state, vtkImageReslice *ru, vtkImageReslice *ro) {
  for (auto *r : {ru, ro})
    r->SetOutputExtent(0, kN - 1, 0, kN - 1, 0, kN - 1);
  for (auto _ : state) {
    // Without a new modification time VTK would find its output up to date, and each pass after
    // the first would measure nothing.
    ru->Modified();
    ro->Modified();
    ru->Update();
    ro->Update();
    benchmark::DoNotOptimize(ro->GetOutput()->GetScalarPointer());
  }
}

// The same three planes of both volumes resliced, mapped and blended.
void BM_VtkViewUpdate(benchmark::State &state) {
  Scene &s = Shared();
  s.Build(1);
  s.model->UpdateUdlOvlTrfs();
  const int mode = state.range(0) == 1 ? VTK_RESLICE_LINEAR : VTK_RESLICE_CUBIC;
  struct View {
    vtkNew<vtkImageReslice> ru, ro;
    vtkNew<vtkImageMapToWindowLevelColors> gu, go;
    vtkNew<vtkImageBlend> blend;
  };
  View views[3];
  for (int k = 0; k < 3; ++k) {
    View &v = views[k];
    Configure(v.ru, s.udl, mode);
    Configure(v.ro, s.ovl, mode);
    v.ru->SetResliceAxes(Axes(*s.model->fUdlPlns[k]));
    v.ro->SetResliceAxes(Axes(*s.model->fOvlPlns[k][0]));
    for (auto *r : {v.ru.Get(), v.ro.Get()})
      r->SetOutputExtent(0, kN - 1, 0, kN - 1, 0, 0);
    v.gu->SetInputConnection(v.ru->GetOutputPort());
    v.go->SetInputConnection(v.ro->GetOutputPort());
    v.gu->SetWindow(1000);
    v.gu->SetLevel(500);
    v.go->SetWindow(900);
    v.go->SetLevel(550);
    for (auto *g : {v.gu.Get(), v.go.Get()}) {
      g->SetOutputFormatToRGB();
      g->SetNumberOfThreads(1);
    }
    // The first connection is the base of the blend and the second is laid over it, so opacity
    // index 1 belongs to the overlay.
    v.blend->AddInputConnection(v.gu->GetOutputPort());
    v.blend->AddInputConnection(v.go->GetOutputPort());
    v.blend->SetOpacity(1, 0.5);
    v.blend->SetEnableSMP(false);
    v.blend->SetNumberOfThreads(1);
  }
  for (auto _ : state) {
    for (View &v : views) {
      v.ru->Modified();
      v.ro->Modified();
      v.blend->Update();
      benchmark::DoNotOptimize(v.blend->GetOutput()->GetScalarPointer());
    }
  }
}
BENCHMARK(BM_VtkViewUpdate)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// N sagittal planes of both volumes: one reslice each, stepping along the axial rows.
void BM_VtkScan(benchmark::State &state) {
  Scene &s = Shared();
  s.Build(1);
  s.model->UpdateUdlOvlTrfs();
  vtkNew<vtkImageReslice> ru, ro;
  Configure(ru, s.udl, VTK_RESLICE_LINEAR);
  Configure(ro, s.ovl, VTK_RESLICE_LINEAR);
  // The sagittal plane's own third column is replaced by the axial plane's first, so that one
  // output slice further means one axial pixel along the row.
  auto axes = [&](const TPixelPlane3D &sag) {
    vtkNew<vtkMatrix4x4> m = Axes(sag);
    for (int r = 0; r < 3; ++r)
      m->SetElement(r, 2, s.model->fUdlPlns[0]->GetMatrix()(r, 0));
    return m;
  };
  ru->SetResliceAxes(axes(*s.model->fUdlPlns[2]));
  ro->SetResliceAxes(axes(*s.model->fOvlPlns[2][0]));
  ResliceVolumes(state, ru, ro);
}
BENCHMARK(BM_VtkScan)->Unit(benchmark::kMillisecond)->Iterations(2);

// Copy of all planes: N axial slices of the underlay and the overlay into new series.
void BM_CopyAll(benchmark::State &state) {
  Scene &s = Shared();
  s.Build(static_cast<int>(state.range(0)));
  s.model->fActvPanel = 1;
  for (auto _ : state) {
    // A fresh target per pass keeps the copies from piling up; making and freeing it counts in the
    // measured time.
    WinDomain target;
    s.model->CopyAllToDomain(target);
    benchmark::DoNotOptimize(target.getActiveImageArray());
  }
}
BENCHMARK(BM_CopyAll)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(2);

// Both volumes resliced onto the copy's grid: the axial plane's axes, stepping along its normal.
void BM_VtkCopyAll(benchmark::State &state) {
  Scene &s = Shared();
  s.Build(1);
  s.model->UpdateUdlOvlTrfs();
  const int mode = state.range(0) == 1 ? VTK_RESLICE_LINEAR : VTK_RESLICE_CUBIC;
  vtkNew<vtkImageReslice> ru, ro;
  Configure(ru, s.udl, mode);
  Configure(ro, s.ovl, mode);
  // The slice step is the cross product of the two in-plane columns, brought to the length of the
  // first, so the slices lie one pixel apart. Columns (2, 0, 0) and (0, 2, 0) give (0, 0, 4),
  // scaled by 2 / 4 to (0, 0, 2). Parallel columns give a zero step instead of a division by zero.
  auto axes = [](const TPixelPlane3D &axial) {
    vtkNew<vtkMatrix4x4> m = Axes(axial);
    const TMatrixD &a = axial.GetMatrix();
    const double c[3] = {a(1, 0) * a(2, 1) - a(2, 0) * a(1, 1), a(2, 0) * a(0, 1) - a(0, 0) * a(2, 1),
                         a(0, 0) * a(1, 1) - a(1, 0) * a(0, 1)};
    const double len0 = std::sqrt(a(0, 0) * a(0, 0) + a(1, 0) * a(1, 0) + a(2, 0) * a(2, 0));
    const double lenC = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
    for (int r = 0; r < 3; ++r)
      m->SetElement(r, 2, lenC > 0 ? c[r] * len0 / lenC : 0);
    return m;
  };
  ru->SetResliceAxes(axes(*s.model->fUdlPlns[0]));
  ro->SetResliceAxes(axes(*s.model->fOvlPlns[0][0]));
  ResliceVolumes(state, ru, ro);
}
BENCHMARK(BM_VtkCopyAll)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char **argv) {
  // Caps VTK's threader before a benchmark creates its filters, so that no filter starts with more
  // than one thread.
  vtkMultiThreader::SetGlobalMaximumNumberOfThreads(1);
  benchmark::Initialize(&argc, argv);
  RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  rep.PrintTitle(
      "Reformat views time / vtkImageReslice + vtkImageMapToWindowLevelColors + vtkImageBlend time");
  rep.PrintRatio("view update, trilinear", "BM_ViewUpdate/1", "BM_VtkViewUpdate/1", "goal: at most 0.9");
  rep.PrintRatio("view update, tri-cubic", "BM_ViewUpdate/2", "BM_VtkViewUpdate/2", "goal: at most 1.2");
  rep.PrintRatio("scan of all planes, trilinear", "BM_Scan", "BM_VtkScan", "goal: at most 1.0");
  rep.PrintRatio("copy of all planes, trilinear", "BM_CopyAll/1", "BM_VtkCopyAll/1", "goal: at most 1.5");
  rep.PrintRatio("copy of all planes, tri-cubic", "BM_CopyAll/2", "BM_VtkCopyAll/2",
                 "bounded by the cubic Intersect");
  // Read as seconds: 0.04 prints 25.0 per second. The test for a positive time guards the division
  // when the benchmark has no result.
  const double drag = rep.Get("BM_DragRedraw");
  if (drag > 0)
    std::printf("  intermediate redraws of a drag (nearest neighbour): %.1f per second (goal: 25)\n",
                1.0 / drag);
  // The scene is freed here, while main still runs, rather than during the destruction of static
  // objects.
  SceneSlot().reset();
  benchmark::Shutdown();
  return 0;
}
