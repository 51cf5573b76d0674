// The MIP viewer's frame time against a plain VTK pipeline in the same
// binary: a 256 x 256 x 180 16-bit series shown at 512 x 512, the camera
// turned by Azimuth(2) before each of 30 frames, the median frame reported.
// The peer is vtkSmartVolumeMapper in maximum-intensity blending with the
// same volume, transfer functions, window kind and camera path. The viewer's
// memory at init is reported as well: its one 16-bit copy of the series.
// Needs an X display with OpenGL: without one it starts itself again under
// xvfb-run.

#include "benchsupport/RatioReporter.h"
#include "pixstore/ImagePar.h"
#include "pixstore/nImage.h"
#include "pixstore/tests/StubWinDomain.h"
#include "plugins/volumetrix/bench/DisplayBench.h"
#include "plugins/volumetrix/ui/TMIPViewer.h"
#include "plugins/volumetrix/ui/TvtkBorlandRenderWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSurfaceFormat>
#include <QVTKOpenGLNativeWidget.h>
#include <benchmark/benchmark.h>
#include <vtkCamera.h>
#include <vtkColorTransferFunction.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkImageData.h>
#include <vtkNew.h>
#include <vtkPiecewiseFunction.h>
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
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kCols = 256, kRows = 256, kSlices = 180, kSize = 512, kFrames = 30;

// A head-sized volume: a bright shell, an inner body and vessels as thin
// bright tubes, plus some negative noise-like values.
int16_t Value(int c, int r, int s) {
  // Scales the position to an ellipsoid with half axes of 100, 110 and 80 voxels around (128, 128,
  // 90); d is below 1 inside it.
  const double x = (c - 128) / 100.0, y = (r - 128) / 110.0, z = (s - 90) / 80.0;
  const double d = std::sqrt(x * x + y * y + z * z);
  // The body is about 600 and rises to 1,000 at d = 0.95, just under the surface; outside it is 0.
  double v = d < 1 ? 600 + 400 * std::exp(-(d - 0.95) * (d - 0.95) / 0.002) : 0;
  // The tube's centre wanders with the slice. In slice 0 it is at column 128, row 120, where the
  // ellipsoid has not yet begun, so the value there is 2,800. At most the sum is 3,800, well
  // inside 16 bits.
  const double tube = std::hypot(c - 128 - 30 * std::sin(s / 20.0), r - 100 - 20 * std::cos(s / 25.0));
  v += 2800 * std::exp(-tube * tube / 8);
  // About one voxel in 97 turns negative at a quarter of its size, 1,000 becoming -250, so that
  // negative input occurs as well.
  if ((c * 7 + r * 13 + s * 3) % 97 == 0)
    v = -v / 4;
  return static_cast<int16_t>(std::lround(v));
}

// Holds the whole series in memory. The images belong to owned, while list has plain pointers to
// them, so both must live equally long.
class SeriesDomain : public StubWinDomain {
public:
  SeriesDomain() {
    for (int s = 0; s < kSlices; ++s) {
      auto im = std::make_unique<nImage>(nullptr, "/bench/mip" + std::to_string(s) + ".dcm");
      im->width = kCols;
      im->height = kRows;
      im->pixelCount = kCols * kRows;
      im->parameters = std::make_unique<ImagePar>();
      // The peer's SetSpacing repeats these distances; if they differed, the two volumes would
      // have different shapes on screen.
      im->parameters->pixelSpacingRow = im->parameters->pixelSpacingColumn = 0.9f;
      im->parameters->sliceSpacing = 1.0f;
      im->pixels = std::make_unique<int16_t[]>(static_cast<size_t>(im->pixelCount));
      for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c)
          im->pixels[static_cast<size_t>(r * kCols + c)] = Value(c, r, s);
      // The pointer is taken before the move, after which im is empty; the image itself stays
      // where it is.
      list.Add(im.get());
      owned.push_back(std::move(im));
    }
  }
  ImageList *getActiveImageArray() override { return &list; }
  int getImageCount() override { return list.Count(); }

private:
  std::vector<std::unique_ptr<nImage>> owned;
  ImageList list;
};

SeriesDomain &Series() {
  // One series serves both benchmarks. It takes 23.6 MB, which main allocates before anything is
  // measured.
  static SeriesDomain series;
  return series;
}

// Counts the whole process, so just the difference between two readings says something about one
// step.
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

// Renders the first frame, then times kFrames frames after Azimuth(2) each.
double MedianFrameSeconds(vtkRenderer *renderer, vtkGenericOpenGLRenderWindow *window) {
  // The first frame may carry one-time work such as uploading the volume and building shaders, so
  // it is drawn before the timing.
  window->Render();
  std::vector<double> times;
  for (int i = 0; i < kFrames; ++i) {
    // The turn is outside the clock; 30 frames cover 60 degrees.
    renderer->GetActiveCamera()->Azimuth(2);
    const auto t0 = std::chrono::steady_clock::now();
    window->Render();
    // Render can return while the graphics driver still has work queued. Waiting puts the finished
    // drawing into the time.
    window->WaitForCompletion();
    times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(times.begin(), times.end());
  // The mean of sorted entries 14 and 15, which is the median because kFrames is even; an odd
  // count would need the middle entry alone.
  return (times[kFrames / 2 - 1] + times[kFrames / 2]) / 2;
}

void BM_MIPViewer(benchmark::State &state) {
  SeriesDomain &series = Series();
  for (auto _ : state) {
    auto *viewer = new TMIPViewer;
    TvtkBorlandRenderWindow *control = viewer->GetRenderWindowControl();
    // Both sides draw at the same fixed size, since the cost of a frame depends on the number of
    // pixels.
    control->setFixedSize(kSize, kSize);
    viewer->show();
    // The window and its OpenGL context first: init's own share is the volume.
    control->GetRenderer();
    Settle(200);
    // Read after the window has settled, so that the memory of the OpenGL context is not charged
    // to init.
    const double before = ResidentMB();
    viewer->init(&series);
    const double after = ResidentMB();
    Settle(100);
    const double median = MedianFrameSeconds(control->GetRenderer(), control->GetRenderWindow());
    state.SetIterationTime(median);
    // About 23.6 MB of this is expected from one 16-bit copy of the series.
    state.counters["init_rss_MB"] = after - before;
    state.counters["window_px"] = control->VtkWidget()->width();
    // Each repetition starts with a new viewer; its removal comes after the time has been
    // recorded.
    delete viewer;
  }
}
BENCHMARK(BM_MIPViewer)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(3);

// The same scene as the viewer's, built the plain way.
void BM_SmartMapperPipeline(benchmark::State &state) {
  SeriesDomain &series = Series();
  for (auto _ : state) {
    // Created with new so that it can be deleted at a chosen point, before the vtkNew objects of
    // this loop body are released.
    auto *widget = new QVTKOpenGLNativeWidget;
    widget->setFixedSize(kSize, kSize);
    vtkNew<vtkGenericOpenGLRenderWindow> window;
    widget->setRenderWindow(window);
    vtkNew<vtkRenderer> renderer;
    renderer->SetBackground(0, 0, 0);
    window->AddRenderer(renderer);
    widget->show();
    Settle(200);

    vtkNew<vtkImageData> image;
    image->SetDimensions(kCols, kRows, kSlices);
    image->SetSpacing(0.9, 0.9, 1.0);
    // Unsigned scalars suffice because the copy below takes absolute values, turning -250 into
    // 250.
    image->AllocateScalars(VTK_UNSIGNED_SHORT, 1);
    auto *out = static_cast<uint16_t *>(image->GetScalarPointer());
    ImageList *list = series.getActiveImageArray();
    // Rows are flipped, as VTK's row 0 is at the bottom: for j = 0 and i = 3 the source is pixel
    // 255 * 256 + 3, which is 65,283.
    for (int k = 0; k < kSlices; ++k)
      for (int j = 0; j < kRows; ++j)
        for (int i = 0; i < kCols; ++i)
          out[(static_cast<size_t>(k) * kRows + j) * kCols + i] = static_cast<uint16_t>(
              std::abs(list->getItem(k)->pixels[static_cast<size_t>((kRows - 1 - j) * kCols + i)]));
    // Must follow the copy, as the points of both transfer functions are set from this maximum.
    // With 3,600, opacity is 0.2 at 1,200 and 0.5 from 1,800 upwards.
    const double max = image->GetScalarRange()[1];
    vtkNew<vtkPiecewiseFunction> opacity;
    opacity->AddPoint(0, 0);
    opacity->AddPoint(max / 3, 0.2);
    opacity->AddPoint(max / 2, 0.5);
    vtkNew<vtkColorTransferFunction> grey;
    grey->AddRGBPoint(0, 0, 0, 0);
    // The ramp ends at 2, so grey already reaches 1 at half the maximum.
    grey->AddRGBPoint(max, 2, 2, 2);
    vtkNew<vtkVolumeProperty> property;
    property->SetInterpolationTypeToLinear();
    property->SetScalarOpacity(opacity);
    property->SetColor(grey);
    vtkNew<vtkSmartVolumeMapper> mapper;
    mapper->SetBlendModeToMaximumIntensity();
    mapper->SetInputData(image);
    vtkNew<vtkVolume> volume;
    volume->SetMapper(mapper);
    volume->SetProperty(property);
    renderer->AddVolume(volume);
    // The viewer's camera reset.
    const double f[3] = {0.9 * (kCols - 1) * 0.5, 0.9 * (kRows - 1) * 0.5, (kSlices - 1) * 0.5};
    vtkCamera *camera = renderer->GetActiveCamera();
    camera->SetFocalPoint(f);
    camera->SetViewUp(0, 1, 0);
    // The focal point is the volume's centre, (114.75, 114.75, 89.5), and the camera starts
    // straight in front of it at z = 984.5. ResetCamera then keeps this direction and changes the
    // distance to fit the volume.
    camera->SetPosition(f[0], f[1], (kSlices - 1) * 5.0 + f[2]);
    camera->OrthogonalizeViewUp();
    renderer->ResetCameraClippingRange();
    renderer->ResetCamera();
    Settle(100);
    state.SetIterationTime(MedianFrameSeconds(renderer, window));
    // The volume's graphics resources are released while the OpenGL context still exists; deleting
    // the widget first would take the context away.
    renderer->RemoveVolume(volume);
    volume->ReleaseGraphicsResources(window);
    delete widget;
  }
}
BENCHMARK(BM_SmartMapperPipeline)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3);

} // namespace

int main(int argc, char **argv) {
  std::string home;
  // Has to come before QApplication, which needs a working display.
  if (!PrepareDisplayBench(argc, argv, "MIP", home))
    return 0;
  // Qt sees the program name alone; the benchmark flags remain in argv for Initialize.
  int qargc = 1;
  QApplication app(qargc, argv);
  // Filling 11.8 million voxels here keeps that work out of the first benchmark.
  Series();
  benchmark::Initialize(&argc, argv);
  RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  rep.PrintTitle("The MIP viewer against a plain VTK pipeline, 256 x 256 x 180 at 512 x 512");
  rep.PrintRatio("median frame after Azimuth(2), 30 frames", "BM_MIPViewer", "BM_SmartMapperPipeline",
                 "goal: at most 0.8 (vtkSmartVolumeMapper, maximum intensity)");
  // Prints 23.6 MB, so the limit of 30 leaves the viewer about 6.4 MB for everything else that
  // init allocates.
  std::printf("  series: one 16-bit copy is %.1f MB; the viewer's init_rss_MB above should stay below 30\n",
              kCols * kRows * kSlices * 2 / 1e6);
  benchmark::Shutdown();
  std::error_code ec;
  std::filesystem::remove_all(home, ec);
  return 0;
}
