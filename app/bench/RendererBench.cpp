// Drawing speed of the image window's renderer (grey mapping, one overlay
// blended in, the stretch onto a 512 picture) beside the toolkit's
// window-level colour mapping and image blend on the same data; the smoothed
// picture beside FFTW's smoothing of the same planes; and overlay resampling
// beside the toolkit's reslicer (one thread each).

#include "app/domain/WinDomain.h"
#include "app/view/TRenderer.h"
#include "benchsupport/RatioReporter.h"
#include "parameters/GeneralSettings.h"
#include "pixstore/TAttWin.h"
#include "pixstore/TPaletteManager.h"
#if VELM_HAVE_FFTW
#include "utilities/math/bench/FftwSmoothPeer.h"
#endif

#include <benchmark/benchmark.h>
#include <vtkImageBlend.h>
#include <vtkImageData.h>
#include <vtkImageMapToWindowLevelColors.h>
#include <vtkImageReslice.h>
#include <vtkMultiThreader.h>
#include <vtkNew.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Times the renderer, its smoothing and the overlay resampling against VTK and FFTW on matching
// data, and prints the ratios. Value feeds both sides: a Picture holds one image and overlay as a
// domain and as VTK images, and a Volume does the same for a stack of slices. Both are built on
// first use, outside the timed loops, and shared by the cases, so a case that changes their state
// has to put it back. main sets up threads and palette first, runs the cases, prints ratios by
// case name and then frees the shared data.
short Value(int x, int y, int z) {
  return static_cast<short>(500 + 400 * std::sin(x * 0.05) * std::cos(y * 0.04) + 3 * z +
                            (x * 7 + y * 13) % 11);
}

// A domain over one n x n image with one overlay plane, and the same two
// pictures as toolkit images.
struct Picture {
  explicit Picture(int n) {
    PaletteEntries grey, hot;
    for (int i = 0; i < 256; ++i)
      grey.push_back({static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i), 0});
    // The overlay palette has 255 entries, so its highest index is 254, not 255;
    // BM_FftwSmoothPlanes keeps its overlay indices in the same range.
    for (int i = 0; i < 255; ++i)
      hot.push_back({static_cast<uint8_t>(i), static_cast<uint8_t>(i / 2), 0, 0});
    domain.bitmap->palette = MakePalette(grey);
    domain.imageSeries.activeImageArray = std::make_unique<ImageList>();
    image = std::make_unique<nImage>(nullptr, "bench.dcm");
    image->width = image->height = n;
    image->pixelCount = n * n;
    image->Allocate();
    // The limits 100 and 900 correspond to window 800 and level 500 in BM_VtkMapAndBlend, and the
    // overlay's 600 and 900 to window 300 and level 750. Change them in both places or the two
    // sides map different ranges.
    image->windowMin = 100;
    image->windowMax = 900;
    image->overlays = std::make_unique<OverlayList>();
    image->overlays->push_back(std::make_unique<OverlayStruct>(image.get()));
    OverlayStruct *plane = image->overlays->back().get();
    plane->values = std::make_unique<int16_t[]>(static_cast<size_t>(n) * n);
    plane->windowMin = 600;
    plane->windowMax = 900;
    grey16->SetDimensions(n, n, 1);
    grey16->AllocateScalars(VTK_SHORT, 1);
    over16->SetDimensions(n, n, 1);
    over16->AllocateScalars(VTK_SHORT, 1);
    auto *g = static_cast<short *>(grey16->GetScalarPointer());
    auto *o = static_cast<short *>(over16->GetScalarPointer());
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        const size_t i = static_cast<size_t>(y) * n + x;
        image->pixels[i] = g[i] = Value(x, y, 0);
        // Swapping x and y gives the overlay a transposed pattern, so the two planes differ while
        // covering the same range of values.
        plane->values[i] = o[i] = Value(y, x, 0);
      }
    // The list gets a plain pointer to an image that the unique_ptr member owns, which is why the
    // destructor has to take the list apart first.
    domain.imageSeries.activeImageArray->Add(image.get());
    domain.currentImage = image.get();
    domain.overlaySpecs = std::make_unique<OverlaySpecList>();
    spec = new OverlaySpec();
    spec->colourBitmap->palette = MakePalette(hot);
    domain.overlaySpecs->push_back(spec);
    // The picture is drawn at 512 whatever n is, so the 256 and 1024 cases also include a change
    // of scale.
    domain.displayedImageSize = 512;
    screen.SetSize(512, 512);
  }
  // Members die in reverse order, so image would go before domain. The domain's pointers to it are
  // therefore dropped here, while the image still exists.
  ~Picture() {
    delete spec;
    domain.overlaySpecs.reset();
    domain.currentImage = nullptr;
    domain.imageSeries.activeImageArray.reset();
  }
  WinDomain domain;
  std::unique_ptr<nImage> image;
  OverlaySpec *spec;
  TRGBBitmap screen;
  vtkNew<vtkImageData> grey16, over16;
};

// The shared data go before main returns, while the domains' own
// bookkeeping still exists.
std::map<int, std::unique_ptr<Picture>> &Pictures() {
  static std::map<int, std::unique_ptr<Picture>> pictures;
  return pictures;
}

Picture &Shared(int n) {
  // Indexing the map inserts a null entry for a new size, which the test below then fills. The
  // Picture sits behind a pointer, so references to it stay valid as further sizes are added.
  auto &p = Pictures()[n];
  if (!p)
    p = std::make_unique<Picture>(n);
  return *p;
}

void BM_UpdateBitmap(benchmark::State &state) {
  Picture &p = Shared(static_cast<int>(state.range(0)));
  Renderer r(&p.domain, p.domain.smoothBitmap, p.domain.compositeStale);
  for (auto _ : state) {
    r.UpdateBitmap(&p.screen);
    benchmark::DoNotOptimize(p.screen.pixels.data());
  }
}
BENCHMARK(BM_UpdateBitmap)->Arg(256)->Arg(512)->Arg(1024)->Unit(benchmark::kMillisecond);

void BM_Interpolate(benchmark::State &state) {
  Picture &p = Shared(static_cast<int>(state.range(0)));
  Renderer r(&p.domain, p.domain.smoothBitmap, p.domain.compositeStale);
  // Draws the picture once, untimed, so that interpolateImage has a finished screen to start from.
  r.UpdateBitmap(&p.screen);
  for (auto _ : state) {
    r.interpolateImage(&p.screen);
    benchmark::DoNotOptimize(p.screen.pixels.data());
  }
  // The 512 picture is shared with other cases, so the smoothed bitmap must not stay behind in its
  // domain.
  p.domain.smoothBitmap.reset();
}
BENCHMARK(BM_Interpolate)->Arg(512)->Unit(benchmark::kMillisecond);

#if VELM_HAVE_FFTW
// The smoothing interpolateImage does, done by FFTW: the picture's palette
// indices and the overlay's, each through the real transform, the window and
// back (FilterParameter gives 70 for a picture shown at its own size).
void BM_FftwSmoothPlanes(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  Picture &p = Shared(n);
  Renderer r(&p.domain, p.domain.smoothBitmap, p.domain.compositeStale);
  r.UpdateBitmap(&p.screen);
  std::vector<uint8_t> grey(static_cast<size_t>(n) * n), over(grey.size());
  for (size_t i = 0; i < grey.size(); ++i) {
    // Takes the first of the three bytes of each pixel. The screen is always 512 x 512, so this
    // loop relies on n being 512: 3 * 512 * 512 = 786,432 bytes.
    grey[i] = static_cast<uint8_t>(p.screen.pixels[3 * i]);
    // Runs through 0 to 254 and starts again at 0 (i = 254 gives 254, i = 255 gives 0), matching
    // the upper limit of 254 passed to Smooth for this plane.
    over[i] = static_cast<uint8_t>(i % 255);
  }
  FftwSmoothPeer peer(n, n, 70, 70);
  std::vector<uint8_t> a(grey.size()), b(over.size());
  for (auto _ : state) {
    // Smooth overwrites its buffer, so each iteration starts from a new copy; otherwise it would
    // smooth an already smoothed plane. The copies are part of the measured time.
    a = grey;
    peer.Smooth(a.data(), 255, 0);
    b = over;
    peer.Smooth(b.data(), 254, 0);
    benchmark::DoNotOptimize(a.data());
    benchmark::DoNotOptimize(b.data());
  }
}
BENCHMARK(BM_FftwSmoothPlanes)->Arg(512)->Unit(benchmark::kMillisecond);
#endif

void BM_VtkMapAndBlend(benchmark::State &state) {
  Picture &p = Shared(static_cast<int>(state.range(0)));
  vtkNew<vtkImageMapToWindowLevelColors> grey, over;
  grey->SetInputData(p.grey16);
  grey->SetWindow(800);
  grey->SetLevel(500);
  grey->SetOutputFormatToRGB();
  over->SetInputData(p.over16);
  over->SetWindow(300);
  over->SetLevel(750);
  over->SetOutputFormatToRGB();
  vtkNew<vtkImageBlend> blend;
  blend->AddInputConnection(grey->GetOutputPort());
  blend->AddInputConnection(over->GetOutputPort());
  blend->SetOpacity(1, 0.5);
  // With SMP on, VTK would split the work through its SMP tools instead of following the thread
  // count set below.
  blend->SetEnableSMP(false);
  blend->SetNumberOfThreads(1);
  grey->SetNumberOfThreads(1);
  over->SetNumberOfThreads(1);
  for (auto _ : state) {
    // Marks the filters as changed so that Update runs the whole pipeline again; without this,
    // iterations after the first would find the output current and do nothing.
    grey->Modified();
    over->Modified();
    blend->Update();
    benchmark::DoNotOptimize(blend->GetOutput()->GetScalarPointer());
  }
}
BENCHMARK(BM_VtkMapAndBlend)->Arg(256)->Arg(512)->Arg(1024)->Unit(benchmark::kMillisecond);

constexpr int kN = 256, kSlices = 100;

struct Volume {
  Volume() {
    voxels.resize(static_cast<size_t>(kN) * kN * kSlices);
    vtk->SetDimensions(kN, kN, kSlices);
    vtk->AllocateScalars(VTK_SHORT, 1);
    auto *v = static_cast<short *>(vtk->GetScalarPointer());
    for (int z = 0; z < kSlices; ++z)
      for (int y = 0; y < kN; ++y)
        for (int x = 0; x < kN; ++x) {
          const size_t i = (static_cast<size_t>(z) * kN + y) * kN + x;
          // Both sides get the same value at the same place, x fastest, then y, then z.
          voxels[i] = v[i] = Value(x, y, z);
        }
    target.imageSeries.activeImageArray = std::make_unique<ImageList>();
    for (int z = 0; z < kSlices; ++z) {
      // The target images supply the grid for the overlays. The vector owns them and the list
      // receives plain pointers; since images is declared before target, they also outlive the
      // domain.
      images.push_back(std::make_unique<nImage>(nullptr, "target.dcm"));
      nImage *im = images.back().get();
      im->width = im->height = kN;
      im->pixelCount = kN * kN;
      im->Allocate();
      target.imageSeries.activeImageArray->Add(im);
    }
    target.imageSeries.imageCount = kSlices;
    target.currentImage = images.front().get();
    for (int r = 0; r < 5; ++r) {
      // The rows point into this object's own cells, giving addOverlays a row-pointer matrix. A
      // copied or moved Volume would still point at the old cells, so it stays behind a
      // unique_ptr.
      rows[r] = cells[r];
      for (int c = 0; c < 5; ++c)
        cells[r][c] = r == c ? 1.0f : 0.0f;
    }
    // A small shift, so that the samples fall between voxels.
    cells[1][4] = 0.3f;
    cells[2][4] = -0.2f;
    cells[3][4] = 0.1f;
  }
  ~Volume() {
    target.deleteOverlayLists();
    target.currentImage = nullptr;
    target.imageSeries.activeImageArray.reset();
  }
  std::vector<short> voxels;
  vtkNew<vtkImageData> vtk;
  std::vector<std::unique_ptr<nImage>> images;
  WinDomain target;
  float cells[5][5];
  float *rows[5];
};

// Hands out the slot rather than the Volume, so that main can empty it before returning.
std::unique_ptr<Volume> &VolumeSlot() {
  static std::unique_ptr<Volume> v;
  return v;
}

Volume &SharedVolume() {
  if (!VolumeSlot())
    VolumeSlot() = std::make_unique<Volume>();
  return *VolumeSlot();
}

void BM_AddOverlays(benchmark::State &state) {
  Volume &v = SharedVolume();
  // Argument 0 selects nearest neighbour and 1 selects tricubic, stored as state 2. The setting is
  // global and outlasts the case, so each run sets it anew.
  GeneralSettings::GetInstance()->MPRIntrplState = state.range(0) == 0 ? 0 : 2;
  for (auto _ : state) {
    v.target.addOverlays(nullptr, v.voxels.data(), kN, kN, kSlices, v.rows, 1.0f, 0, 0, nullptr, false);
    state.PauseTiming();
    // Removes the new overlays outside the timing, so that they do not pile up on the target
    // images from one iteration to the next.
    v.target.deleteOverlayLists();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_AddOverlays)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_VtkReslice(benchmark::State &state) {
  Volume &v = SharedVolume();
  vtkNew<vtkImageReslice> reslice;
  reslice->SetInputData(v.vtk);
  reslice->SetOutputExtent(0, kN - 1, 0, kN - 1, 0, kSlices - 1);
  // Repeats the shift in the Volume's matrix: with unit spacing, output voxel (10, 10, 10) samples
  // the input at (10.3, 9.8, 10.1).
  reslice->SetOutputOrigin(0.3, -0.2, 0.1);
  reslice->SetOutputSpacing(1, 1, 1);
  reslice->SetEnableSMP(false);
  reslice->SetNumberOfThreads(1);
  reslice->SetInterpolationMode(state.range(0) == 0 ? VTK_RESLICE_NEAREST : VTK_RESLICE_CUBIC);
  for (auto _ : state) {
    reslice->Modified();
    reslice->Update();
    benchmark::DoNotOptimize(reslice->GetOutput()->GetScalarPointer());
  }
}
BENCHMARK(BM_VtkReslice)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  vtkMultiThreader::SetGlobalMaximumNumberOfThreads(1);
  TPaletteManager::GetInstance()->UpdateDefaultUnderlayPalette(0, 255);
  benchmark::Initialize(&argc, argv);
  RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  rep.PrintTitle("Renderer time / vtkImageMapToWindowLevelColors + vtkImageBlend time");
  // Google Benchmark names a case after its function and argument, such as BM_UpdateBitmap/256, so
  // these sizes must follow the Arg values registered above.
  for (const char *n : {"256", "512", "1024"})
    rep.PrintRatio(std::string("UpdateBitmap+UpdateScreen ") + n, std::string("BM_UpdateBitmap/") + n,
                   std::string("BM_VtkMapAndBlend/") + n, "goal: at most 1.0");
  rep.PrintTitle("interpolateImage time / FFTW's smoothing of the same two 512 x 512 planes");
  rep.PrintRatio("interpolateImage 512", "BM_Interpolate/512", "BM_FftwSmoothPlanes/512",
                 "goal: at most 2.0");
  rep.PrintTitle("addOverlays time / vtkImageReslice time, 256 x 256 x 100");
  rep.PrintRatio("nearest", "BM_AddOverlays/0", "BM_VtkReslice/0", "goal: at most 2.0");
  rep.PrintRatio("tricubic", "BM_AddOverlays/1", "BM_VtkReslice/1", "goal: at most 1.0");
  Pictures().clear();
  VolumeSlot().reset();
  benchmark::Shutdown();
  return 0;
}
