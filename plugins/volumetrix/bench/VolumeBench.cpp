// The volume renderer's frame time and the plane renderer's slice steps
// against plain VTK pipelines in the same binary.
//
// Volume: a 256 x 256 x 180 16-bit series at 512 x 512, the full-texture
// level with its six clipping planes at the bounds and the editor's default
// functions; the camera turned by Azimuth(2) before each of 30 frames, the
// median frame reported. The peer is vtkSmartVolumeMapper in composite
// blending with the same volume, functions, window and camera path, once at
// the window's default (still) update rate and once at 6, where it lowers its
// sampling. Memory: the resident growth of renderVolume and its first frame.
//
// Planes: the x plane stepped through all 256 slices with cubic reslicing,
// one render each, against one bare vtkImagePlaneWidget stepping the same.
// The volume viewer's plane mode (its dock's square view of 589 pixels) the
// same way from its x slider, against three bare widgets reslicing
// cubically as the viewer does, at the same size.
// Needs an X display with OpenGL: without one it starts itself again under
// xvfb-run.

#include "benchsupport/RatioReporter.h"
#include "plugins/volumetrix/bench/DisplayBench.h"
#include "plugins/volumetrix/core/ImageVolumeHandler.h"
#include "plugins/volumetrix/core/tests/VolumeTestSupport.h"
#include "plugins/volumetrix/multichannel/TMCDomain.h"
#include "plugins/volumetrix/ui/PlaneRenderer.h"
#include "plugins/volumetrix/ui/TOpacityTransferFunctionForm.h"
#include "plugins/volumetrix/ui/TVolViewer.h"
#include "plugins/volumetrix/ui/TvtkBorlandRenderWindow.h"
#include "plugins/volumetrix/ui/VolumeRenderer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSlider>
#include <QSurfaceFormat>
#include <QVTKOpenGLNativeWidget.h>
#include <benchmark/benchmark.h>
#include <vtkCamera.h>
#include <vtkColorTransferFunction.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkImageData.h>
#include <vtkImagePlaneWidget.h>
#include <vtkNew.h>
#include <vtkPiecewiseFunction.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>
#include <vtkSmartVolumeMapper.h>
#include <vtkVolume.h>
#include <vtkVolumeProperty.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kCols = 256, kRows = 256, kSlices = 180, kSize = 512, kFrames = 30;
// The render view of the volume viewer's dock.
constexpr int kDockView = 589;

// A head-like volume: a soft body inside a brighter rim and a bright tube.
int HeadValue(int c, int r, int s) {
  const double x = (c - 127.5) / 105.0, y = (r - 127.5) / 115.0, z = (s - 89.5) / 85.0;
  const double d = std::sqrt(x * x + y * y + z * z);
  if (d >= 1)
    return 0;
  const double rim = 500 * std::exp(-(d - 0.93) * (d - 0.93) / 0.003);
  const double body = 400 + 200 * std::cos(c / 9.0) * std::sin(r / 11.0);
  const double tube = std::hypot(c - 140 - 25 * std::cos(s / 17.0), r - 110);
  return static_cast<int>(body + rim + 2500 * std::exp(-tube * tube / 10));
}

// The series keeps its cookies: the volume viewer finds the session there.
class CookieSeries : public SeriesDomain {
public:
  using SeriesDomain::SeriesDomain;
  void setCookie(std::string name, void *value) override { cookies[name] = value; }
  void *getCookie(std::string name) override { return cookies.count(name) ? cookies[name] : nullptr; }

private:
  std::map<std::string, void *> cookies;
};

CookieSeries &Series() {
  static CookieSeries *series = [] {
    auto *d = new CookieSeries(kCols, kRows, kSlices, HeadValue);
    for (int s = 0; s < kSlices; ++s) {
      d->image(s)->parameters->pixelSpacingRow = d->image(s)->parameters->pixelSpacingColumn = 0.9f;
      d->image(s)->parameters->sliceSpacing = 1.0f;
    }
    return d;
  }();
  return *series;
}

double ResidentMB() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return resident * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1e6;
}

void Settle(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms)
    QApplication::processEvents(QEventLoop::AllEvents, 10);
}

double Seconds(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Renders the first frame, then times kFrames frames after Azimuth(2) each.
double MedianFrameSeconds(vtkRenderer *renderer, vtkRenderWindow *window) {
  window->Render();
  std::vector<double> times;
  for (int i = 0; i < kFrames; ++i) {
    renderer->GetActiveCamera()->Azimuth(2);
    const auto t0 = std::chrono::steady_clock::now();
    window->Render();
    window->WaitForCompletion();
    times.push_back(Seconds(t0));
  }
  std::sort(times.begin(), times.end());
  return (times[kFrames / 2 - 1] + times[kFrames / 2]) / 2;
}

// A shown 512 x 512 control with a handler on the series.
struct Scene {
  Scene() {
    control.setFixedSize(kSize, kSize);
    control.show();
    control.GetRenderer()->SetBackground(0, 0, 0);
    Settle(200);
    handler = std::make_unique<ImageVolumeHandler>(&control);
    handler->init(&Series());
  }
  ~Scene() { handler.reset(); }
  TvtkBorlandRenderWindow control;
  std::unique_ptr<ImageVolumeHandler> handler;
};

void BM_VolumeRenderer(benchmark::State &state) {
  for (auto _ : state) {
    Scene scene;
    VolumeRenderer renderer(&scene.control, scene.handler.get());
    const double before = ResidentMB();
    renderer.renderVolume();
    scene.control.GetRenderer()->ResetCamera();
    Settle(100);
    const double median = MedianFrameSeconds(scene.control.GetRenderer(), scene.control.GetRenderWindow());
    state.SetIterationTime(median);
    state.counters["render_rss_MB"] = ResidentMB() - before;
    state.counters["update_rate"] = scene.control.GetRenderWindow()->GetDesiredUpdateRate();
    renderer.Clear();
  }
}
BENCHMARK(BM_VolumeRenderer)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(3);

// The same scene built the plain way; range(0) is the window's update rate
// (0 leaves VTK's default).
void BM_SmartMapperComposite(benchmark::State &state) {
  for (auto _ : state) {
    Scene scene;
    // The editor's default functions, taken from a renderer on the same data.
    VolumeRenderer source(&scene.control, scene.handler.get());
    source.renderVolume();
    vtkNew<vtkPiecewiseFunction> opacity;
    vtkNew<vtkColorTransferFunction> colour;
    opacity->DeepCopy(source.GetOpacityFunction());
    colour->DeepCopy(source.GetColourFunction());
    source.Clear();

    vtkNew<vtkVolumeProperty> property;
    property->SetInterpolationTypeToLinear();
    property->SetColor(colour);
    property->SetScalarOpacity(opacity);
    property->SetAmbient(1.0);
    property->SetDiffuse(0);
    property->SetSpecular(0.3);
    property->SetSpecularPower(20.0);
    property->ShadeOff();
    vtkNew<vtkSmartVolumeMapper> mapper;
    mapper->SetBlendModeToComposite();
    mapper->SetInputData(scene.handler->getImageData());
    vtkNew<vtkVolume> volume;
    volume->SetMapper(mapper);
    volume->SetProperty(property);
    vtkRenderer *renderer = scene.control.GetRenderer();
    renderer->AddVolume(volume);
    if (state.range(0) > 0)
      scene.control.GetRenderWindow()->SetDesiredUpdateRate(static_cast<double>(state.range(0)));
    renderer->ResetCamera();
    Settle(100);
    state.SetIterationTime(MedianFrameSeconds(renderer, scene.control.GetRenderWindow()));
    renderer->RemoveVolume(volume);
    volume->ReleaseGraphicsResources(scene.control.GetRenderWindow());
  }
}
BENCHMARK(BM_SmartMapperComposite)
    ->Arg(0)
    ->Arg(6)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3);

// Mean seconds per step through every x slice, one render each.
template <class Step> double StepSeconds(vtkRenderWindow *window, Step step) {
  step(0);
  window->Render();
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < kCols; ++i) {
    step(i);
    window->Render();
    window->WaitForCompletion();
  }
  return Seconds(t0) / kCols;
}

void SideView(vtkRenderer *renderer) {
  vtkCamera *camera = renderer->GetActiveCamera();
  camera->SetPosition(-400, 100, 300);
  camera->SetFocalPoint(115, 115, 90);
  camera->SetViewUp(0, 0, 1);
  renderer->ResetCamera();
}

void BM_PlaneRenderer(benchmark::State &state) {
  for (auto _ : state) {
    Scene scene;
    PlaneRenderer planes(&scene.control, scene.handler.get());
    planes.renderPlanes();
    SideView(scene.control.GetRenderer());
    Settle(100);
    state.SetIterationTime(
        StepSeconds(scene.control.GetRenderWindow(), [&](int i) { planes.setSliceIndex(0, i); }));
    planes.Clear();
  }
}
BENCHMARK(BM_PlaneRenderer)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(3);

void BM_BarePlaneWidget(benchmark::State &state) {
  for (auto _ : state) {
    Scene scene;
    vtkNew<vtkImagePlaneWidget> plane;
    plane->SetInteractor(scene.control.GetInteractor());
    plane->SetDefaultRenderer(scene.control.GetRenderer());
    plane->SetInputData(scene.handler->getImageData());
    plane->SetPlaneOrientationToXAxes();
    plane->On();
    SideView(scene.control.GetRenderer());
    Settle(100);
    state.SetIterationTime(
        StepSeconds(scene.control.GetRenderWindow(), [&](int i) { plane->SetSliceIndex(i); }));
    plane->Off();
  }
}
BENCHMARK(BM_BarePlaneWidget)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(3);

// The volume viewer's plane mode in its dock (a square view of 589 pixels)
// stepped from its x slider, against three bare widgets at that size.
void BM_VolViewerPlanes(benchmark::State &state) {
  for (auto _ : state) {
    TMCDomain session(&Series());
    session.setMPRDomain(&Series(), false);
    TVolViewer *viewer = TVolViewer::getInstance();
    viewer->init(nullptr, &Series());
    Settle(300);
    TvtkBorlandRenderWindow *control = viewer->GetRenderWindowControl();
    state.counters["pixels"] = control->width() * control->height();
    SideView(control->GetRenderer());
    state.SetIterationTime(
        StepSeconds(control->GetRenderWindow(), [&](int i) { viewer->SliceSelector[0]->setValue(i); }));
    TVolViewer::deleteInstance();
  }
}
BENCHMARK(BM_VolViewerPlanes)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(3);

void BM_BarePlaneWidgets(benchmark::State &state) {
  for (auto _ : state) {
    TvtkBorlandRenderWindow control;
    control.setFixedSize(kDockView, kDockView);
    control.show();
    control.GetRenderer()->SetBackground(0, 0, 0);
    Settle(300);
    ImageVolumeHandler handler(&control);
    handler.init(&Series());
    vtkNew<vtkImagePlaneWidget> planes[3];
    for (int a = 0; a < 3; ++a) {
      planes[a]->SetInteractor(control.GetInteractor());
      planes[a]->SetDefaultRenderer(control.GetRenderer());
      planes[a]->SetInputData(handler.getImageData());
      planes[a]->SetPlaneOrientation(a);
      // The viewer's planes reslice cubically.
      planes[a]->SetResliceInterpolateToCubic();
      planes[a]->SetSliceIndex(handler.getDimension(a) / 2);
      planes[a]->On();
    }
    SideView(control.GetRenderer());
    Settle(100);
    state.SetIterationTime(
        StepSeconds(control.GetRenderWindow(), [&](int i) { planes[0]->SetSliceIndex(i); }));
    for (auto &p : planes)
      p->Off();
  }
}
BENCHMARK(BM_BarePlaneWidgets)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(3);

} // namespace

int main(int argc, char **argv) {
  std::string home;
  if (!PrepareDisplayBench(argc, argv, "volume", home))
    return 0;
  int qargc = 1;
  QApplication app(qargc, argv);
  Series();
  benchmark::Initialize(&argc, argv);
  RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  rep.PrintTitle("The volume renderer against a plain VTK pipeline, 256 x 256 x 180 at 512 x 512");
  rep.PrintRatio("median frame after Azimuth(2), 30 frames", "BM_VolumeRenderer", "BM_SmartMapperComposite/0",
                 "goal: at most 0.8 (vtkSmartVolumeMapper composite, default still rate)");
  rep.PrintRatio("the same, peer at update rate 6", "BM_VolumeRenderer", "BM_SmartMapperComposite/6",
                 "(the peer lowers its sampling there: not equal quality)");
  rep.PrintTitle("The plane renderer against one bare image plane widget, 256 x slices");
  rep.PrintRatio("one slice step and render", "BM_PlaneRenderer", "BM_BarePlaneWidget", "goal: at most 1.1");
  rep.PrintTitle("The volume viewer's planes against three bare image plane widgets (cubic), at 589 x 589");
  rep.PrintRatio("one x slice step and render", "BM_VolViewerPlanes", "BM_BarePlaneWidgets",
                 "goal: at most 1.1");
  std::printf("  volume: one 16-bit copy is %.1f MB, the 0.7 resample about %.1f MB more\n",
              kCols * kRows * kSlices * 2 / 1e6, kCols * kRows * kSlices * 2 * 0.343 / 1e6);
  benchmark::Shutdown();
  std::error_code ec;
  std::filesystem::remove_all(home, ec);
  return 0;
}
