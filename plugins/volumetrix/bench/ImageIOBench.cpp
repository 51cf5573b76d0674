// The 3D views' picture output against the plain ways: 36 animation frames
// of a 512 x 512 window written as PNG through VtkImageIO against a bare
// vtkWindowToImageFilter + vtkPNGWriter loop on the same window, and 100
// uncompressed AVI frames of a turning view against a peer that renders and
// grabs each frame too and pipes it to ffmpeg as raw BGR (-c:v rawvideo).
// The resident size over 1,000 AVI frames shows that the frames are written
// as they come.

#include "benchsupport/RatioReporter.h"
#include "io/TBitmap.h"
#include "platform/avi/AviWriter.h"
#include "plugins/volumetrix/bench/DisplayBench.h"
#include "plugins/volumetrix/core/ThreeDAttrib.h"
#include "plugins/volumetrix/ui/TvtkBorlandRenderWindow.h"
#include "plugins/volumetrix/ui/VtkImageIO.h"
#include "utilities/MessageSink.h"

#include <QApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <vtkCamera.h>
#include <vtkConeSource.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkImageData.h>
#include <vtkNew.h>
#include <vtkPNGWriter.h>
#include <vtkPolyDataMapper.h>
#include <vtkRenderer.h>
#include <vtkWindowToImageFilter.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The grab, the BGR copy and the ffmpeg frame size all index with kSize, so the window's
// framebuffer must be exactly 512 pixels a side. A device pixel ratio other than 1 would break
// that match.
constexpr int kSize = 512;
constexpr int kPngFrames = 36;
constexpr int kAviFrames = 100;
// main sets this before a benchmark runs; until then it is empty.
std::string gFolder;

// The second field of statm counts resident pages, so it is multiplied by the page size: 25,000
// pages of 4,096 bytes give 102.4 MB. If the file cannot be read, both counts stay 0 and so does
// the result.
double ResidentMB() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return resident * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1e6;
}

// Runs the event loop for at least ms milliseconds, so that show and paint events are handled
// before anything is measured. A slow event handler can make it last longer.
void Settle(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms)
    QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// A shown 512 x 512 window with a cone the animation turns around.
TvtkBorlandRenderWindow &Window() {
  // The lambda runs on the first call only, so the benchmarks share one window, one scene and one
  // camera. A QApplication must exist by then.
  static TvtkBorlandRenderWindow *control = [] {
    auto *c = new TvtkBorlandRenderWindow;
    c->setFixedSize(kSize, kSize);
    c->show();
    vtkNew<vtkConeSource> cone;
    cone->SetResolution(60);
    vtkNew<vtkPolyDataMapper> mapper;
    // The vtkNew handles let go when the lambda ends; the renderer keeps the actor, which keeps
    // the mapper, which keeps the cone alive through its input connection.
    mapper->SetInputConnection(cone->GetOutputPort());
    vtkNew<vtkActor> actor;
    actor->SetMapper(mapper);
    c->GetRenderer()->AddActor(actor);
    c->GetRenderer()->SetBackground(0.1, 0.2, 0.4);
    c->GetRenderer()->ResetCamera();
    Settle(200);
    return c;
  }();
  return *control;
}

void Turn() {
  // 36 turns of 10 degrees make a full circle, so the next PNG run starts from the same view.
  Window().GetRenderer()->GetActiveCamera()->Azimuth(10);
  Window().GetRenderWindow()->Render();
}

void BM_VtkImageIOPng(benchmark::State &state) {
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    // Constructing the object and setting its file are inside the clock, but its destructor runs
    // after SetIterationTime and is not counted.
    VtkImageIO io(Window().GetRenderWindow(), nullptr, nullptr);
    io.setOutputFile(gFolder + "/io.png");
    for (int i = 0; i < kPngFrames; ++i) {
      Turn();
      io.takeSnapshot(i);
    }
    // The reported time is per frame: 1.8 s for the loop is reported as 50 ms.
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() /
                           kPngFrames);
  }
}
BENCHMARK(BM_VtkImageIOPng)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(3);

void BM_BarePngLoop(benchmark::State &state) {
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    vtkNew<vtkWindowToImageFilter> grab;
    grab->SetInput(Window().GetRenderWindow());
    grab->SetInputBufferTypeToRGB();
    // The filter's own rerender is left at its default, on, so each frame here is rendered once by
    // Turn and once more by the grab.
    grab->ReadFrontBufferOff();
    vtkNew<vtkPNGWriter> png;
    png->SetInputConnection(grab->GetOutputPort());
    for (int i = 0; i < kPngFrames; ++i) {
      Turn();
      // The filter does not notice that the window's content has changed. Without Modified it
      // would treat its output as up to date and the later files would repeat the first picture.
      grab->Modified();
      png->SetFileName((gFolder + "/bare" + std::to_string(i) + ".png").c_str());
      png->Write();
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() /
                           kPngFrames);
  }
}
BENCHMARK(BM_BarePngLoop)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(3);

// Both movies start from the same view and turn it by kAviStep after each
// frame, as the fibre viewer's animation does.
constexpr double kAviStep = 360.0 / kAviFrames;

// Saves the camera on construction and puts it back when the scope ends, also when the loop is
// left early. 100 turns of 3.6 degrees come back to the start only up to rounding; the copy
// restores it exactly.
struct ViewAtStart {
  ViewAtStart() { start->DeepCopy(Window().GetRenderer()->GetActiveCamera()); }
  ~ViewAtStart() {
    Window().GetRenderer()->GetActiveCamera()->DeepCopy(start);
    Window().GetRenderer()->ResetCameraClippingRange();
  }
  vtkNew<vtkCamera> start;
};

// Moves the camera without rendering, so that the next snapshot or render draws the new view. The
// clipping range is recomputed because it depends on where the camera stands.
void TurnOnly() {
  Window().GetRenderer()->GetActiveCamera()->Azimuth(kAviStep);
  Window().GetRenderer()->ResetCameraClippingRange();
}

// The animation's movie: a snapshot (the grab renders the turned view), then
// the turn.
void BM_VtkImageIOAvi(benchmark::State &state) {
  // These replacements answer at once, so no dialog waits for a user; movieOptions leaves its int
  // as it was. They stay set after this function returns, and BM_AviResidentSize, registered
  // later, sets none of its own.
  VtkImageIO::dialogs().movieOptions = [](QWidget *, int &) {};
  VtkImageIO::dialogs().codec = [](QWidget *) { return VtkImageIO::CodecUncompressed; };
  for (auto _ : state) {
    ViewAtStart view;
    const auto t0 = std::chrono::steady_clock::now();
    {
      // The inner block destroys io before the clock is read, so whatever its destructor still
      // does to the file is timed and is over before file_size looks at it.
      VtkImageIO io(Window().GetRenderWindow(), nullptr, nullptr);
      io.setOutputFile(gFolder + "/io.avi");
      for (int i = 0; i < kAviFrames; ++i) {
        // Frame 0 shows the starting view and frame 99 the view at 356.4 degrees; the turn after
        // the last frame is not drawn.
        io.takeSnapshot(i);
        TurnOnly();
      }
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    // The pixels alone come to 512 x 512 x 3 x 100 bytes, or 78.6 MB, so a much smaller file would
    // mean that frames are missing or compressed.
    state.counters["file_MB"] = std::filesystem::file_size(gFolder + "/io.avi") / 1e6;
  }
}
BENCHMARK(BM_VtkImageIOAvi)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(3);

// The peer renders each frame too: VTK's render of the turned view, one grab
// of it (bottom row first RGB) turned into ffmpeg's top-first BGR, piped.
void BM_FfmpegRawvideo(benchmark::State &state) {
  vtkNew<vtkWindowToImageFilter> grab;
  grab->SetInput(Window().GetRenderWindow());
  grab->SetInputBufferTypeToRGB();
  grab->ReadFrontBufferOff();
  // The loop below renders by itself; with the rerender left on, the peer would draw each frame
  // twice.
  grab->ShouldRerenderOff();
  std::vector<unsigned char> frame(size_t(kSize) * kSize * 3);
  // The size, pixel format and row order of the raw input are not in the stream, so these options
  // must agree with how frame is filled below. The rate of 5 is the same as the AVIFrameRate set
  // in main.
  const std::string command = "ffmpeg -v error -y -f rawvideo -pix_fmt bgr24 -s " + std::to_string(kSize) +
                              "x" + std::to_string(kSize) + " -r 5 -i - -c:v rawvideo " + gFolder +
                              "/ffmpeg.avi";
  for (auto _ : state) {
    ViewAtStart view;
    const auto t0 = std::chrono::steady_clock::now();
    // Starting ffmpeg is part of the measured time.
    FILE *pipe = popen(command.c_str(), "w");
    if (!pipe) {
      state.SkipWithError("ffmpeg cannot be started");
      break;
    }
    for (int i = 0; i < kAviFrames; ++i) {
      Window().GetRenderWindow()->Render();
      grab->Modified();
      grab->Update();
      const auto *rgb = static_cast<const unsigned char *>(grab->GetOutput()->GetScalarPointer());
      // Row r is read from row 511 - r, and 2 - k swaps red and blue. The first byte written, the
      // blue of the top left pixel, comes from rgb[511 * 512 * 3 + 2], which is index 784,898.
      for (int r = 0; r < kSize; ++r)
        for (int c = 0; c < kSize; ++c)
          for (int k = 0; k < 3; ++k)
            frame[(size_t(r) * kSize + c) * 3 + k] = rgb[(size_t(kSize - 1 - r) * kSize + c) * 3 + 2 - k];
      // The write blocks while the pipe is full, so the pace at which ffmpeg reads also enters the
      // time.
      std::fwrite(frame.data(), 1, frame.size(), pipe);
      TurnOnly();
    }
    // pclose waits until ffmpeg has ended, so its last writes are counted too.
    pclose(pipe);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
}
BENCHMARK(BM_FfmpegRawvideo)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(3);

// The movie's own share: the AVI writer on one grabbed bitmap, 100 times.
void BM_AviWriterOnly(benchmark::State &state) {
  vtkNew<vtkWindowToImageFilter> grab;
  grab->SetInput(Window().GetRenderWindow());
  grab->SetInputBufferTypeToRGB();
  grab->ReadFrontBufferOff();
  // One grab and one conversion before the loop, so neither rendering nor pixel copying enters the
  // writer's time.
  grab->Update();
  TBitmap bitmap;
  VtkImageIO::RGBToBitmap(static_cast<const unsigned char *>(grab->GetOutput()->GetScalarPointer()), kSize,
                          kSize, bitmap);
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    plat::AviWriter avi;
    avi.Open(gFolder + "/writer.avi", kSize, kSize, 5);
    // The first row's address and the stride between rows describe the whole bitmap to the writer.
    for (int i = 0; i < kAviFrames; ++i)
      avi.WriteFrame(bitmap.ScanLine(0), bitmap.BytesPerLine());
    // Closing comes before the clock is read, so finishing the file belongs to the writer's share.
    avi.Close();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
}
BENCHMARK(BM_AviWriterOnly)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(3);

// The grab alone, with and without the filter's own render of the window.
void BM_GrabOnly(benchmark::State &state) {
  vtkNew<vtkWindowToImageFilter> grab;
  grab->SetInput(Window().GetRenderWindow());
  grab->SetInputBufferTypeToRGB();
  grab->ReadFrontBufferOff();
  // Argument 0 reads the picture that is already there; argument 1 renders before each read. The
  // difference between the two cases is the price of that render.
  grab->SetShouldRerender(state.range(0));
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kAviFrames; ++i) {
      // Without this, the 99 later updates would find the output current and return at once.
      grab->Modified();
      grab->Update();
    }
    // This is the total for 100 grabs, not per frame: 250 ms means 2.5 ms a grab.
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
}
BENCHMARK(BM_GrabOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// The resident size after 100 and after 1,000 frames of one movie.
void BM_AviResidentSize(benchmark::State &state) {
  for (auto _ : state) {
    VtkImageIO io(Window().GetRenderWindow(), nullptr, nullptr);
    io.setOutputFile(gFolder + "/long.avi");
    double at100 = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 1000; ++i) {
      io.takeSnapshot(i);
      // Index 99 is the hundredth frame; memory taken while the movie starts is then already in
      // the baseline.
      if (i == 99)
        at100 = ResidentMB();
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    // Read before closeAVI, so frames still held in memory would show: 900 of them at 0.79 MB
    // would add about 708 MB.
    state.counters["rss_growth_MB"] = ResidentMB() - at100;
    // The movie is closed before its file is deleted; at 1,000 frames it holds some 786 MB of
    // pixels.
    io.closeAVI();
    std::filesystem::remove(gFolder + "/long.avi");
  }
}
BENCHMARK(BM_AviResidentSize)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace

int main(int argc, char **argv) {
  std::string home;
  // This comes before QApplication is built. When it returns false nothing is measured and the
  // exit code is still 0.
  if (!PrepareDisplayBench(argc, argv, "ImageIO", home))
    return 0;
  // Qt gets just the program name, so the benchmark flags in argv are left for
  // benchmark::Initialize. QApplication keeps a reference to qargc, which therefore has to live as
  // long as app.
  int qargc = 1;
  QApplication app(qargc, argv);
  gFolder = home + "/out";
  std::filesystem::create_directories(gFolder);
  ThreeDAttrib::AVIFrameRate = 5;
  // Built here so that creating the window and its 200 ms wait do not fall into the first
  // benchmark's time.
  Window();
  benchmark::Initialize(&argc, argv);
  RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  rep.PrintTitle("Snapshots and movies of a 512 x 512 render window");
  // The cases are looked up by name, so renaming a benchmark function means changing its string
  // here as well.
  rep.PrintRatio("36 PNG animation frames, per frame", "BM_VtkImageIOPng", "BM_BarePngLoop",
                 "goal: at most 1.1");
  rep.PrintRatio("100 uncompressed AVI frames of a turning view (79 MB)", "BM_VtkImageIOAvi",
                 "BM_FfmpegRawvideo", "goal: at most 1.2");
  rep.PrintRatio("  the AVI writer's share of it", "BM_AviWriterOnly", "BM_FfmpegRawvideo",
                 "(one bitmap written 100 times)");
  std::printf(
      "  one bitmap of the window is %.1f MB; rss_growth_MB over frames 100 to 1,000 should stay near 0\n",
      kSize * kSize * 3 / 1e6);
  benchmark::Shutdown();
  std::error_code ec;
  // With the error code overload a failed removal does not throw, and the program still ends with
  // 0.
  std::filesystem::remove_all(home, ec);
  return 0;
}
