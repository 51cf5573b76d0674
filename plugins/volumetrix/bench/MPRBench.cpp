// The reformat viewer's slice steps against one bare image plane widget in
// the same binary, and what the four viewers of a reading hold.
//
// Steps: viewer 1 (the sagittal plane) on a 256 x 256 x 176 16-bit series,
// its view 512 x 512, stepped by its slice slider through all 256 slices with
// cubic reslicing, one render each. The peer is one vtkImagePlaneWidget with
// a window-level table, cubic too, stepping the same slices at the same size.
// The viewer also moves its overlay, mask and cross-hair.
//
// Memory: viewers 1 to 3 on the series and viewer 4 on a dynamic one; each
// owns one image volume handler, so the structural volume is held three
// times and the functional once (printed), and the resident size after
// 1,000 further slice steps against the size before them.
// Needs an X display with OpenGL: without one it starts itself again under
// xvfb-run.

#include "benchsupport/RatioReporter.h"
#include "plugins/volumetrix/bench/DisplayBench.h"
#include "plugins/volumetrix/core/ImageVolumeHandler.h"
#include "plugins/volumetrix/multichannel/tests/MCTestSupport.h"
#include "plugins/volumetrix/ui/TMPRViewer.h"
#include "plugins/volumetrix/ui/TvtkBorlandRenderWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QSlider>
#include <benchmark/benchmark.h>
#include <vtkCamera.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkImageData.h>
#include <vtkImagePlaneWidget.h>
#include <vtkNew.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkWindowLevelLookupTable.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

constexpr int kCols = 256, kRows = 256, kSlices = 176, kView = 512, kLongRun = 1000;

int HeadValue(int c, int r, int s, int v) {
  const double x = (c - 127.5) / 105.0, y = (r - 127.5) / 115.0, z = (s - 87.5) / 83.0;
  const double d = std::sqrt(x * x + y * y + z * z);
  if (d >= 1)
    return 0;
  return static_cast<int>(400 + 200 * std::cos(c / 9.0) * std::sin(r / 11.0) + 500 * (d > 0.9) + 7 * v);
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

template <class Step> double StepSeconds(vtkRenderWindow *window, int steps, Step step) {
  step(0);
  window->Render();
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < steps; ++i) {
    step(i % kCols);
    window->WaitForCompletion();
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / steps;
}

// The series and the session, made once.
struct Reading {
  Reading() {
    structural = MakeSeries(kCols, kRows, kSlices, 1, HeadValue);
    structural->imageSeries.geometry.ImOrient = ioAxial;
    functional = MakeSeries(128, 128, 20, 10, HeadValue, {}, 2, 2, 5);
    functional->imageSeries.geometry.ImOrient = ioAxial;
  }
  std::unique_ptr<WinDomain> structural, functional;
};

Reading &TheReading() {
  static Reading *reading = new Reading;
  return *reading;
}

// The hosting window: four panels published on the structural series, each
// large enough for a 512 x 512 view beside the viewer's bars.
struct Host {
  explicit Host(bool withFunctional) {
    Reading &r = TheReading();
    session = std::make_unique<HostPlugin>(r.structural.get(), withFunctional ? r.functional.get() : nullptr);
    session->mc->setInterpolation(true, true);
    auto *grid = new QGridLayout(&window);
    grid->setContentsMargins(0, 0, 0, 0);
    for (int n = 0; n < 4; ++n) {
      panels[n] = new QWidget(&window);
      panels[n]->setFixedSize(kView + 41 + 8, kView + 33 + 8);
      grid->addWidget(panels[n], n / 2, n % 2);
      r.structural->setCookie("MPRImgPanel" + std::to_string(n + 1), panels[n]);
    }
    window.show();
    Settle(200);
  }
  TMPRViewer *Open(int n) {
    viewers[n - 1] = std::make_unique<TMPRViewer>(nullptr);
    viewers[n - 1]->init(nullptr, TheReading().structural.get(), n);
    viewers[n - 1]->getRenderWindow()->setFixedSize(kView, kView);
    Settle(100);
    return viewers[n - 1].get();
  }
  ~Host() {
    for (auto &v : viewers)
      v.reset();
    session.reset();
    DynamicAnalyzer::deleteInstance();
    for (int n = 1; n <= 4; ++n)
      TheReading().structural->setCookie("MPRImgPanel" + std::to_string(n), nullptr);
    TheReading().structural->setCookie("MCDomainObserver", nullptr);
    TheReading().functional->setCookie("MCDomainObserver", nullptr);
  }
  QWidget window;
  QWidget *panels[4] = {};
  std::unique_ptr<HostPlugin> session;
  std::unique_ptr<TMPRViewer> viewers[4];
};

void BM_MPRViewerSteps(benchmark::State &state) {
  for (auto _ : state) {
    Host host(false);
    TMPRViewer *viewer = host.Open(1);
    QSlider *slider = viewer->SliceSelector1TrackBar;
    vtkRenderWindow *window = viewer->getRenderWindow()->GetRenderWindow();
    state.counters["pixels"] = viewer->getRenderWindow()->width() * viewer->getRenderWindow()->height();
    // The slider's handler renders once per step.
    state.SetIterationTime(
        StepSeconds(window, kCols, [&](int i) { slider->setValue(slider->maximum() - i); }));
  }
}
BENCHMARK(BM_MPRViewerSteps)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(3);

void BM_BarePlaneWidgetSteps(benchmark::State &state) {
  for (auto _ : state) {
    TvtkBorlandRenderWindow control;
    control.setFixedSize(kView, kView);
    control.show();
    control.GetRenderer()->SetBackground(0, 0, 0);
    Settle(200);
    ImageVolumeHandler handler(&control);
    handler.init(TheReading().structural.get());
    vtkNew<vtkWindowLevelLookupTable> table;
    table->SetWindow(900);
    table->SetLevel(450);
    table->Build();
    vtkNew<vtkImagePlaneWidget> plane;
    plane->SetInteractor(control.GetInteractor());
    plane->SetDefaultRenderer(control.GetRenderer());
    plane->SetInputData(handler.getImageData());
    plane->SetPlaneOrientationToXAxes();
    plane->UserControlledLookupTableOn();
    plane->SetLookupTable(table);
    plane->SetResliceInterpolateToCubic();
    plane->On();
    vtkCamera *camera = control.GetRenderer()->GetActiveCamera();
    camera->ParallelProjectionOn();
    camera->SetFocalPoint(127.5, 127.5, 87.5);
    camera->SetPosition(500, 127.5, 87.5);
    camera->SetViewUp(0, 0, -1);
    control.GetRenderer()->ResetCamera();
    Settle(100);
    vtkRenderWindow *window = control.GetRenderWindow();
    state.SetIterationTime(StepSeconds(window, kCols, [&](int i) {
      plane->SetSliceIndex(i);
      window->Render();
    }));
    plane->Off();
  }
}
BENCHMARK(BM_BarePlaneWidgetSteps)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3);

// What four viewers hold, and the resident size over a long stepping.
void PrintMemory() {
  Host host(true);
  TMPRViewer *viewers[4] = {host.Open(1), host.Open(2), host.Open(3), host.Open(4)};
  double held[4];
  for (int i = 0; i < 4; ++i)
    held[i] = viewers[i]->getVolumeHandler()->getImageData()->GetActualMemorySize() * 1024.0 / 1e6;
  const double structuralMB = kCols * kRows * kSlices * 2 / 1e6, functionalMB = 128 * 128 * 20 * 2 / 1e6;
  std::printf(
      "  memory: one image volume handler per viewer, their grey volumes %.1f, %.1f, %.1f and %.1f MB\n",
      held[0], held[1], held[2], held[3]);
  std::printf(
      "          (the structural volume, %.1f MB, held three times; the functional volume, %.1f MB, once)\n",
      structuralMB, functionalMB);
  QSlider *slider = viewers[0]->SliceSelector1TrackBar;
  vtkRenderWindow *window = viewers[0]->getRenderWindow()->GetRenderWindow();
  StepSeconds(window, kCols, [&](int i) { slider->setValue(slider->maximum() - i); });
  const double before = ResidentMB();
  StepSeconds(window, kLongRun, [&](int i) { slider->setValue(slider->maximum() - i); });
  const double after = ResidentMB();
  std::printf(
      "  resident size before and after %d more slice steps: %.1f and %.1f MB (growth %.1f MB; goal: none)\n",
      kLongRun, before, after, after - before);
}

} // namespace

int main(int argc, char **argv) {
  std::string home;
  if (!PrepareDisplayBench(argc, argv, "mpr", home))
    return 0;
  int qargc = 1;
  QApplication app(qargc, argv);
  TheReading();
  benchmark::Initialize(&argc, argv);
  RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  rep.PrintTitle("The reformat viewer against one bare image plane widget, 256 sagittal slices at 512 x 512");
  rep.PrintRatio("one slice step and render (cubic)", "BM_MPRViewerSteps", "BM_BarePlaneWidgetSteps",
                 "goal: at most 1.2");
  PrintMemory();
  benchmark::Shutdown();
  std::error_code ec;
  std::filesystem::remove_all(home, ec);
  return 0;
}
