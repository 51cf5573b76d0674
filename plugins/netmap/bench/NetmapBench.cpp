// The resting-state chain on a 64 x 64 x 30 series of 300 volumes: the
// preprocessing without motion correction (Gaussian smoothing in 3D with the
// widths twice the voxel size, band-pass 0.01 to 0.08 Hz at TR 2000 ms) and
// one signed correlation map of every slice, beside the same steps in
// NumPy/SciPy (bench/netmap_peer.py, one thread) on the same stored values.

#include "app/domain/WinDomain.h"
#include "benchsupport/PythonPeer.h"
#include "benchsupport/RatioReporter.h"
#include "parameters/TRestingStateAttrib.h"
#include "pixstore/ImagePar.h"
#include "pixstore/nImage.h"
#include "plugins/netmap/RestingStateDomain.h"
#include "plugins/netmap/RestingStatePreprocess.h"
#include "plugins/netmap/RestingStateProcess.h"
#include "regionkit/RoiStatistics.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <unistd.h>

namespace {

// One volume is 30 images of 4096 pixels, and the series has 9000 images.
constexpr int kSide = 64, kSlices = 30, kVolumes = 300, kPixels = kSide * kSide;
constexpr float kVoxel = 3.0f;

// Volume after volume, slices consecutive: a head-sized disc of tissue
// (about 800) whose pixels carry slow fluctuations and noise, on background
// noise. `stored` keeps the values to start every run from.
struct Series {
  Series() {
    std::mt19937 rng(11);
    std::normal_distribution<double> noise(0, 12);
    std::uniform_real_distribution<double> phase(0, 2 * M_PI);
    // One phase for each pixel of each slice, kept over all volumes, so a pixel's course is one
    // continuous sine and neighbouring pixels are out of step.
    std::vector<double> phases(static_cast<size_t>(kSlices) * kPixels);
    for (double &p : phases)
      p = phase(rng);
    domain.imageSeries.activeImageArray = std::make_unique<ImageList>();
    for (int v = 0; v < kVolumes; ++v)
      for (int s = 0; s < kSlices; ++s) {
        auto *im = new nImage(nullptr, "/data/rest/IM" + std::to_string(v * kSlices + s));
        im->width = im->height = kSide;
        im->pixelCount = kPixels;
        im->Allocate();
        im->sliceNo = s + 1;
        im->dynamicNo = v + 1;
        // Image numbers run from 1 through the slices of a volume, then on to the next: slice 1 of
        // volume 2 has number 31.
        im->imageNo = v * kSlices + s + 1;
        ImagePar &p = *im->GetImageParameters();
        p.pixelSpacingRow = p.pixelSpacingColumn = p.sliceSpacing = kVoxel;
        p.repetitionTime = 2000;
        for (int k = 0; k < kPixels; ++k) {
          const int x = k % kSide - kSide / 2, y = k / kSide - kSide / 2;
          // Coordinates are centred, so the disc has a radius of 26 pixels around column and row
          // 32.
          const bool tissue = x * x + y * y < 26 * 26;
          // Seconds since the first volume; the factor 2.0 has to agree with the repetition time
          // of 2000 ms set above.
          const double t = 2.0 * v;
          // At 0.03 Hz the fluctuation lies inside the 0.01 to 0.08 Hz band and survives the
          // filter.
          const double slow =
              30 * std::sin(2 * M_PI * 0.03 * t + phases[static_cast<size_t>(s) * kPixels + k]);
          const double value = (tissue ? 800.0 + slow : 20.0) + noise(rng);
          // Rounded to the nearest integer and held at 0, because background noise around 20 with
          // a deviation of 12 does go below zero.
          im->pixels[k] = static_cast<int16_t>(std::max(0.0, std::floor(value + 0.5)));
        }
        domain.imageSeries.activeImageArray->Add(im);
      }
    ImageSeries &s = domain.imageSeries;
    // No loader has filled in this series, so its counts and order flags are set by hand and have
    // to agree with the loops above.
    s.imageCount = kSlices * kVolumes;
    s.sliceCount = kSlices;
    s.dynScanCount = kVolumes;
    s.teCount = 1;
    s.seqSlices = true;
    s.seqDynScans = false;
    s.allImageArray = std::make_unique<ImageList>(*s.activeImageArray);
    s.sliceSortImageArray = std::make_unique<ImageList>();
    s.dynScanSortImageArray = std::make_unique<ImageList>();
    domain.currentImage = s.activeImageArray->First();
    domain.setMultiDim(WinDomain::SERIES_SLICE, WinDomain::SERIES_DYNSCAN);
    domain.updateSortedArray();
    // Kept in the order of allImageArray, volume by volume. Restore() and Seed() both compute
    // their offsets from that order.
    for (int i = 0; i < s.allImageArray->Count(); ++i) {
      const nImage *im = s.allImageArray->getItem(i);
      stored.insert(stored.end(), im->pixels.get(), im->pixels.get() + kPixels);
    }
  }
  // Needed before each run, since preprocessing works on the images of this same domain and a
  // second run would otherwise filter values already filtered. Images are matched by position, so
  // allImageArray must keep its order.
  void Restore() {
    ImageList *all = domain.imageSeries.allImageArray.get();
    for (int i = 0; i < all->Count(); ++i)
      std::copy_n(stored.data() + static_cast<size_t>(i) * kPixels, kPixels, all->getItem(i)->pixels.get());
  }
  // The seed: the mean course of a 5 x 5 patch of slice 15.
  std::vector<double> Seed() const {
    std::vector<double> seed(kVolumes, 0.0);
    for (int v = 0; v < kVolumes; ++v) {
      // Slice 15 has index 14, so the plane of volume v is image v * 30 + 14. The patch covers
      // columns 20 to 24 and rows 30 to 34, well inside the disc.
      const int16_t *plane = stored.data() + static_cast<size_t>(v * kSlices + 14) * kPixels;
      for (int y = 30; y < 35; ++y)
        for (int x = 20; x < 25; ++x)
          seed[static_cast<size_t>(v)] += plane[y * kSide + x] / 25.0;
    }
    return seed;
  }
  // int32 side, slices, volumes; float32 voxel, fwhm; float64 seed[volumes];
  // int16 [volume][slice][pixel].
  void Write(const std::string &file) const {
    std::ofstream out(file, std::ios::binary);
    const int32_t head[3] = {kSide, kSlices, kVolumes};
    // The second size is the filter width, 6 for a voxel of 3. It has to stay equal to the widths
    // in Configure(), or the two sides smooth differently.
    const float sizes[2] = {kVoxel, 2 * kVoxel};
    out.write(reinterpret_cast<const char *>(head), sizeof head);
    out.write(reinterpret_cast<const char *>(sizes), sizeof sizes);
    const std::vector<double> seed = Seed();
    // The factors 8 here and 2 in the next write are the byte sizes of double and int16_t.
    out.write(reinterpret_cast<const char *>(seed.data()), static_cast<std::streamsize>(seed.size() * 8));
    out.write(reinterpret_cast<const char *>(stored.data()), static_cast<std::streamsize>(stored.size() * 2));
  }

  WinDomain domain;
  std::vector<int16_t> stored;
};

Series &Data() {
  // Shared by both benchmarks, so the peer gets exactly the stored values that Restore() puts
  // back.
  static Series series;
  return series;
}

void Configure() {
  TRestingStateAttrib &a = *TRestingStateAttrib::GetInstance();
  // The settings are one shared object, so it is reset in place to its defaults before the few
  // deviations are set. The band-pass options stay at those defaults.
  a = TRestingStateAttrib();
  a.DoMoCo = false;
  a.FWHMX = a.FWHMY = a.FWHMZ = 2 * kVoxel;
  a.Smooth3D = true;
  a.TRms = 2000;
}

void BM_Netmap(benchmark::State &state) {
  Series &d = Data();
  Configure();
  RestingStateDomain::GetInstance(nullptr); // the status texts go to the analysis
  const std::vector<double> seed = d.Seed();
  double preprocess = 0, maps = 0, check = 0;
  for (auto _ : state) {
    state.PauseTiming();
    d.Restore();
    // The previous repetition left the domain browsing in mode 2, so the mode is put back before
    // preprocessing.
    d.domain.scrollComboChange(0u);
    state.ResumeTiming();
    // These clocks split the run into preprocessing and maps, which the benchmark's single time
    // cannot show. The gap between t1 and t2 is bookkeeping and belongs to neither.
    const auto t0 = std::chrono::steady_clock::now();
    RestingStatePreprocess *p = RestingStatePreprocess::instance();
    p->init(&d.domain);
    p->Execute();
    const auto t1 = std::chrono::steady_clock::now();
    // Browsed by dynamic: one seed entry per volume, stored as region means.
    state.PauseTiming();
    d.domain.scrollComboChange(2u);
    ImageList *active = d.domain.getActiveImageArray();
    for (int i = 0; i < active->Count(); ++i) {
      nImage *im = active->getItem(i);
      // A new region item replaces whatever an earlier repetition left on the image.
      im->currentRoi = std::make_unique<RoiBufferItem>();
      // The engine takes its seed course from these region means. Volume numbers start at 1, hence
      // the subtraction, and the value is narrowed to float.
      im->currentRoi->stats[regionkit::rsMean] =
          static_cast<float>(seed[static_cast<size_t>(im->dynamicNo - 1)]);
    }
    state.ResumeTiming();
    const auto t2 = std::chrono::steady_clock::now();
    RestingStateProcess *engine = RestingStateProcess::GetInstance();
    // The order matters: the engine is given its series, then gathers the seed from the region
    // means, then correlates every pixel with that seed. One domain plays both the preprocessed
    // and the source series.
    engine->Initialize(&d.domain, &d.domain);
    engine->ComputeIdealFromROI();
    CorrelationMaps result = engine->ComputeAllSlices(cotCorrelation);
    const auto t3 = std::chrono::steady_clock::now();
    preprocess = std::chrono::duration<double>(t1 - t0).count();
    maps = std::chrono::duration<double>(t3 - t2).count();
    check = 0;
    // Only the correlation list exists for cotCorrelation; the positive and negative ones are
    // null.
    for (int s = 0; s < result.correlation->Count(); ++s)
      for (int k = 0; k < kPixels; ++k)
        check += result.correlation->getItem(s)->pixels[k];
  }
  state.counters["preprocess_ms"] = 1000 * preprocess;
  state.counters["maps_ms"] = 1000 * maps;
  // The mean over 30 x 4096 = 122,880 stored values. The peer reports a figure under the same
  // name, so a difference in results shows up beside the times.
  state.counters["mean_stored"] = check / (kSlices * kPixels);
}
BENCHMARK(BM_Netmap)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);

void BM_NumPy(benchmark::State &state) {
  static std::unique_ptr<PythonPeer> peer;
  // Remembers the attempt even when it failed, so later repetitions skip at once instead of
  // writing the file of about 74 MB again.
  static bool tried = false;
  if (!tried) {
    tried = true;
    for (const char *v : {"OPENBLAS_NUM_THREADS", "OMP_NUM_THREADS", "MKL_NUM_THREADS"})
      setenv(v, "1", 1);
    const std::string file =
        (std::filesystem::temp_directory_path() / ("netmap_bench_" + std::to_string(getpid()) + ".bin"))
            .string();
    Data().Write(file);
    peer = PythonPeer::Start(VELM_PEER_PYTHON, {VELM_PEER_SCRIPT, file}, true);
    std::filesystem::remove(file);
  }
  if (!peer) {
    state.SkipWithError("python3 with NumPy and SciPy is not available");
    return;
  }
  double smooth = 0, band = 0, pearson = 0, check = 0;
  for (auto _ : state) {
    std::string answer;
    // Four numbers are expected: three step times in seconds and the mean of the map.
    if (!peer->Ask("run", answer) ||
        std::sscanf(answer.c_str(), "%lf %lf %lf %lf", &smooth, &band, &pearson, &check) != 4) {
      state.SkipWithError("the NumPy peer stopped");
      return;
    }
    // Only the three computing steps count, not the exchange with the peer.
    state.SetIterationTime(smooth + band + pearson);
  }
  state.counters["smooth_ms"] = 1000 * smooth;
  state.counters["bandpass_ms"] = 1000 * band;
  state.counters["pearson_ms"] = 1000 * pearson;
  state.counters["mean_stored"] = check;
}
BENCHMARK(BM_NumPy)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(3);

} // namespace

int main(int argc, char **argv) {
  // A peer that has ended must show up as a failed request, not end the benchmark through SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  benchmark::Initialize(&argc, argv);
  RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  rep.PrintTitle(
      "64 x 64 x 30 pixels x 300 volumes: smoothing, band-pass and one correlation map, one thread");
  rep.PrintRatio("against NumPy/SciPy", "BM_NumPy", "BM_Netmap", "goal: at least 2");
  benchmark::Shutdown();
  return 0;
}
