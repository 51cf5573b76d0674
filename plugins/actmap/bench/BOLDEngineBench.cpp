// The model estimation (ProcessData) of a 64 x 64 x 30 x 200 series with four
// regressors, the constant included, beside numpy's least-squares solve of the
// same model on the same stored values (one call, voxels as columns, one
// BLAS thread; run by lstsq_peer.py in a python3 process that times itself);
// and the temporal high-pass filter of the same series beside the same gains
// through FFTW's real transforms, with the same pixel reads and stores.

#include "benchsupport/RatioReporter.h"
#include "matrixkit/TMatrixD.h"
#include "pixstore/nImage.h"
#include "pixstore/tests/StubWinDomain.h"
#include "plugins/actmap/BOLDAttrib.h"
#include "plugins/actmap/BoldResponseFunction.h"
#include "plugins/actmap/CBOLDDesign.h"
#include "plugins/actmap/CBOLDGeneralLinearModel.h"
#include "plugins/actmap/bench/FilePeer.h"
#include "stagechain/TemporalHighPassFilter.h"
#include "utilities/math/MathUtils.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 64, kHeight = 64, kSlices = 30, kVolumes = 200, kPixels = kWidth * kHeight;
constexpr double kTR = 2.0, kCutoff = 100.0;

// Stands in for a window's domain with synthetic planes, stored volume after volume with the
// slices of each volume together. images owns the planes, while all gives indexed access to them.
class Series : public StubWinDomain {
public:
  Series() {
    for (int i = 0; i < kSlices * kVolumes; ++i) {
      auto image = std::make_unique<nImage>(nullptr, "bench");
      image->width = kWidth;
      image->height = kHeight;
      image->pixelCount = kPixels;
      image->Allocate();
      all.Add(image.get());
      images.push_back(std::move(image));
    }
  }
  int getDynScanCount() override { return kVolumes; }
  int getSliceCount() override { return kSlices; }
  nImage *getCurrentImage() override { return all.getItem(0); }
  void generateImageArray(int slice, int dynCount, int sliceCount, bool, ImageList *out) override {
    // slice counts from 1 here but from 0 in Plane: slice 3 of volume 2 is item 2 * 30 + 3 - 1 =
    // 62, the same as Plane(2, 2).
    for (int d = 0; d < dynCount; ++d)
      out->Add(all.getItem(d * sliceCount + slice - 1));
  }
  int16_t *Plane(int slice, int volume) { return all.getItem(volume * kSlices + slice)->pixels.get(); }

  ImageList all;
  std::vector<std::unique_ptr<nImage>> images;
};

// The shared input of the benchmarks: a design, a series synthesised from it, and a copy of the
// stored values to return to after filtering.
struct Data {
  Series series;
  std::unique_ptr<BoldResponseFunction> hrf;
  std::unique_ptr<CBOLDDesign> design;
  std::vector<int16_t> original; // slice, volume, pixel

  Data() {
    // The design is read from a path, so the text goes through a temporary file that is removed
    // once it has been read.
    const std::string path = actmap_bench::TempPath("velm_bold_bench_") + ".des";
    std::ofstream(path)
        << "<?xml version=\"1.0\" encoding=\"Windows-1252\"?><DesignFile><Settings><Volumes> 200 "
           "</Volumes><RepetitionTime> 2 </RepetitionTime></Settings><Process> </Process>"
           "<Design inSeconds=\"True\">1 0 30 1, 1 120 30 1, 1 240 30 1, 2 40 20 1, 2 160 20 1, "
           "2 300 20 1, 3 80 10 1, 3 200 10 1, 3 340 10 1</Design><Contrasts> </Contrasts>"
           "</DesignFile>";
    hrf = std::make_unique<BoldResponseFunction>(nullptr, &series);
    design = std::make_unique<CBOLDDesign>(nullptr, &series, hrf.get());
    if (!design->ReadXMLFromFile(nullptr, path))
      std::abort();
    std::remove(path.c_str());
    // Has to come before the synthesis, which shapes the active pixels with the matrix's first
    // column.
    design->CalcDesignMatrix();
    const TMatrixD &x = *design->GetDesignMatrix();
    // The fixed seed makes the noise repeatable from run to run with the same library.
    std::mt19937 random(5);
    std::normal_distribution<double> noise(0.0, 8.0);
    for (int s = 0; s < kSlices; ++s)
      for (int d = 0; d < kVolumes; ++d) {
        int16_t *plane = series.Plane(s, d);
        for (int k = 0; k < kPixels; ++k) {
          // The slope depends on the pixel, from none up to 0.3 per volume; at the steepest,
          // volume 199 lies 59.7 above volume 0.
          const double drift = 0.05 * d * (k % 7);
          // Only image columns 16 to 31 respond to the first regressor: k % 64 = 20 gives 20 / 16
          // = 1, while 40 gives 2.
          const double active = (k % kWidth) / 16 == 1 ? 25.0 * x(d, 0) : 0.0;
          plane[k] = static_cast<int16_t>(std::lround(900.0 + drift + active + noise(random)));
          original.push_back(plane[k]);
        }
      }
  }
  // The filter overwrites the series, so without this each iteration would filter the previous
  // result. The loops must run in the order in which the constructor filled original.
  void Restore() {
    std::size_t i = 0;
    for (int s = 0; s < kSlices; ++s)
      for (int d = 0; d < kVolumes; ++d) {
        int16_t *plane = series.Plane(s, d);
        for (int k = 0; k < kPixels; ++k)
          plane[k] = original[i++];
      }
  }
};

// Built on first use and then shared. The filter benchmarks leave filtered values behind, so the
// model benchmarks, which do not call Restore, have to stay registered before them.
Data &TheData() {
  static Data d;
  return d;
}

void BM_ProcessData(benchmark::State &state) {
  Data &d = TheData();
  double meanBeta = 0;
  for (auto _ : state) {
    // A fresh model per iteration, so its construction and destruction count in the measured time.
    CBOLDGeneralLinearModel model(nullptr, d.design.get(), &d.series);
    model.ProcessData(false, 0.0, nullptr);
    // The sum serves only the counter, which can be compared with the peer's to see that both
    // solved the same problem.
    state.PauseTiming();
    double sum = 0;
    for (const TMatrixD &b : model.GetBetaMatrices())
      for (int k = 0; k < kPixels; ++k)
        sum += b(0, k);
    meanBeta = sum / (kSlices * kPixels);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kSlices * kPixels);
  state.counters["mean_beta0"] = meanBeta;
}
BENCHMARK(BM_ProcessData)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

// numpy's lstsq in its own process; its median over three solves.
void BM_NumpyLstsq(benchmark::State &state) {
  Data &d = TheData();
  const TMatrixD &x = *d.design->GetDesignMatrix();
  const std::string file = actmap_bench::TempPath("velm_bold_lstsq_");
  {
    // The inner scope closes the file, and so flushes it, before the peer opens it.
    std::ofstream out(file, std::ios::binary);
    // The layout the peer has to read: three 32-bit integers, the design matrix as doubles, then
    // 200 rows of 122,880 16-bit values, all in the machine's byte order.
    const int32_t header[3] = {kVolumes, x.GetNcols(), kSlices * kPixels};
    out.write(reinterpret_cast<const char *>(header), sizeof header);
    out.write(reinterpret_cast<const char *>(x.GetMatrixArray()), sizeof(double) * x.GetNoElements());
    // Row t: every voxel's value at volume t, slice by slice.
    std::vector<int16_t> row(kSlices * kPixels);
    for (int t = 0; t < kVolumes; ++t) {
      for (int s = 0; s < kSlices; ++s)
        std::copy(d.series.Plane(s, t), d.series.Plane(s, t) + kPixels, row.begin() + s * kPixels);
      out.write(reinterpret_cast<const char *>(row.data()), sizeof(int16_t) * row.size());
    }
  }
  double meanBeta = 0;
  const double seconds = actmap_bench::RunFilePeer(VELM_PEER_SCRIPT, file, 3, meanBeta);
  if (seconds < 0) {
    state.SkipWithError("python3 with numpy is not available");
    return;
  }
  // Nothing is computed in this loop; it passes on the time the peer measured, which is why the
  // registration asks for manual time and a single iteration.
  for (auto _ : state)
    state.SetIterationTime(seconds);
  state.SetItemsProcessed(state.iterations() * kSlices * kPixels);
  state.counters["mean_beta0"] = meanBeta;
}
BENCHMARK(BM_NumpyLstsq)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_HpFilterData(benchmark::State &state) {
  Data &d = TheData();
  for (auto _ : state) {
    // Restoring the series is kept out of the measured time.
    state.PauseTiming();
    d.Restore();
    state.ResumeTiming();
    TemporalHighPassFilter(&d.series).HpFilterData(kCutoff, kTR, nullptr);
  }
  state.SetItemsProcessed(state.iterations() * kSlices * kPixels);
}
BENCHMARK(BM_HpFilterData)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

// Where the filter's time goes: the two real transforms of every pixel
// alone (the utilities' realft, which the filter is built on).
void BM_RealftAlone(benchmark::State &state) {
  // The same padding rule as in the filter: 200 volumes give b = 256 and transforms of length 512.
  int b = 2;
  while (b < kVolumes)
    b *= 2;
  const unsigned long n = 2 * b;
  std::vector<double> data(n + 1);
  for (auto _ : state)
    for (int p = 0; p < kSlices * kPixels; ++p) {
      // Refilled for every pixel because the pair of transforms scales the data by n/2 = 256; left
      // alone, the values would overflow after little more than a hundred pixels. The refill
      // counts in the measured time.
      for (unsigned long k = 1; k <= n; ++k)
        data[k] = k <= static_cast<unsigned long>(kVolumes) ? static_cast<double>(k % 13) : 0.0;
      MathUtils::realft(data.data(), n, 1);
      MathUtils::realft(data.data(), n, -1);
      benchmark::DoNotOptimize(data.data());
    }
  state.SetItemsProcessed(state.iterations() * kSlices * kPixels);
}
BENCHMARK(BM_RealftAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

// The same gains, padding and stores through FFTW's real transforms.
void BM_FftwFilter(benchmark::State &state) {
  Data &d = TheData();
  int b = 2;
  while (b < kVolumes)
    b *= 2;
  const int n = 2 * b, o = kVolumes / 2;
  double *in = fftw_alloc_real(n);
  fftw_complex *spectrum = fftw_alloc_complex(n / 2 + 1);
  // Planning with FFTW_MEASURE overwrites both arrays, so the plans are made before any data goes
  // in. It happens once, outside the measured loop.
  fftw_plan forward = fftw_plan_dft_r2c_1d(n, in, spectrum, FFTW_MEASURE);
  fftw_plan backward = fftw_plan_dft_c2r_1d(n, spectrum, in, FFTW_MEASURE);
  std::vector<double> gain(n / 2 + 1);
  for (int k = 0; k <= n / 2; ++k) {
    // The filter's packed transform keeps the highest frequency beside the zero one and scales
    // both alike. Bin n/2 therefore takes the gain of bin 0 here, which is 0.
    const double r = (static_cast<double>(k == n / 2 ? 0 : k) / n) * (kCutoff / kTR);
    gain[k] = r * r / (1 + r * r);
  }
  // The filter's own reads and stores: blocks of 32 pixels gathered and
  // stored back plane by plane.
  constexpr int kBlock = 32;
  std::vector<double> series(kBlock * kVolumes);
  std::vector<int16_t> stored(kBlock * kVolumes);
  for (auto _ : state) {
    state.PauseTiming();
    d.Restore();
    state.ResumeTiming();
    for (int s = 0; s < kSlices; ++s) {
      for (int j0 = 0; j0 < kPixels; j0 += kBlock) {
        for (int t = 0; t < kVolumes; ++t) {
          const int16_t *plane = d.series.Plane(s, t) + j0;
          // No short last block is needed: 4096 pixels are exactly 128 blocks of 32.
          for (int jj = 0; jj < kBlock; ++jj)
            series[jj * kVolumes + t] = plane[jj];
        }
        for (int jj = 0; jj < kBlock; ++jj) {
          const double *v = series.data() + jj * kVolumes;
          double mean = 0;
          for (int t = 0; t < kVolumes; ++t)
            mean += v[t];
          mean /= kVolumes;
          // in still holds the previous pixel's inverse transform, so the padding has to be
          // cleared before the series is written.
          std::fill(in, in + n, 0.0);
          for (int t = 0; t < kVolumes; ++t)
            in[o + t] = v[t] - mean;
          fftw_execute(forward);
          for (int k = 0; k <= n / 2; ++k) {
            spectrum[k][0] *= gain[k];
            spectrum[k][1] *= gain[k];
          }
          fftw_execute(backward);
          for (int t = 0; t < kVolumes; ++t) {
            // FFTW's pair of transforms scales by n, not by n/2 as realft does. Adding 0.5 before
            // floor rounds halves upwards, so 2.5 becomes 3 and -2.5 becomes -2.
            const double x = std::floor(in[o + t] / n + mean + 0.5);
            // Limited to the 16-bit range before the cast, which could not represent a larger
            // value.
            stored[jj * kVolumes + t] = static_cast<int16_t>(x > 32767 ? 32767 : x < -32768 ? -32768 : x);
          }
        }
        for (int t = 0; t < kVolumes; ++t) {
          int16_t *plane = d.series.Plane(s, t) + j0;
          for (int jj = 0; jj < kBlock; ++jj)
            plane[jj] = stored[jj * kVolumes + t];
        }
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * kSlices * kPixels);
  fftw_destroy_plan(forward);
  fftw_destroy_plan(backward);
  fftw_free(in);
  fftw_free(spectrum);
}
BENCHMARK(BM_FftwFilter)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

} // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  // The reporter has to see the run before it can print ratios, and the names given to PrintRatio
  // must match the registered functions.
  RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  rep.PrintTitle("BOLD engine on 64 x 64 x 30 x 200 (122,880 voxels), one thread");
  rep.PrintRatio("model estimation: numpy lstsq time / ProcessData time", "BM_NumpyLstsq", "BM_ProcessData",
                 "goal: at least 3");
  // Here the project's own time is the numerator, so smaller is better; in the model ratio it is
  // the denominator and larger is better.
  rep.PrintRatio("high-pass filter: HpFilterData time / FFTW time", "BM_HpFilterData", "BM_FftwFilter",
                 "goal: at most 1.5");
  rep.PrintRatio("high-pass filter: the two realft per pixel alone / HpFilterData time", "BM_RealftAlone",
                 "BM_HpFilterData", "the transforms' share of the filter");
  benchmark::Shutdown();
  return 0;
}
