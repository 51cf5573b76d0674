// Speed of the arithmetic unit on a dynamic series of 64 x 64 x 30 slices x
// 200 time points beside Eigen array expressions doing the same sums over
// the same 16-bit images: the subtraction of a reference image (with the
// conversion of the results to scaled 16-bit maps), and the temporal mean,
// variance and temporal SNR of every slice.

#include "benchsupport/RatioReporter.h"
#include "mapcalc/ArithmAttrib.h"
#include "mapcalc/ArithmUnit.h"
#include "parameters/GeneralSettings.h"
#include "pixstore/nImage.h"
#include "pixstore/tests/StubWinDomain.h"

#include <Eigen/Core>
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// Times ArithmUnit against Eigen expressions on one synthetic series that Data builds once and all
// benchmarks share. The unit benchmarks first reset the global ArithmAttrib, so settings left by
// an earlier benchmark don't carry over. The Eigen ones repeat the unit's arithmetic and 16-bit
// scaling, but not its headers or display windows. main runs them all through a RatioReporter and
// then asks it for the ratio of each pair by benchmark name.
constexpr int kW = 64, kH = 64, kSlices = 30, kTimes = 200, kPixels = kW * kH;

using ArrayS = Eigen::Array<int16_t, Eigen::Dynamic, 1>;
using ArrayF = Eigen::ArrayXf;

// images owns the pictures, while slices and all hold plain pointers to the same objects. In all,
// slice 2 at time 5 is entry 2 * 200 + 5 = 405.
struct Series {
  std::vector<std::unique_ptr<nImage>> images; // slice after slice, time fastest
  std::vector<ImageList> slices;
  ImageList all;
  Series() {
    slices.resize(kSlices);
    for (int s = 0; s < kSlices; ++s)
      for (int t = 0; t < kTimes; ++t) {
        auto im = std::make_unique<nImage>(nullptr, "img.dcm");
        im->width = kW;
        im->height = kH;
        im->pixelCount = kPixels;
        im->Allocate();
        // Values vary over space and time, so neither the mean nor the variance map is flat. They
        // stay between 480 and 1130, well inside 16 bits.
        for (int j = 0; j < kPixels; ++j)
          im->pixels[j] = static_cast<int16_t>(800 + 300 * std::sin(j * 0.01 + s) +
                                               20 * std::cos(t * 0.3 + j) + (j * 7 + t * 13) % 11);
        // Both lists take the pointer before the move below, which leaves im empty.
        slices[s].Add(im.get());
        all.Add(im.get());
        images.push_back(std::move(im));
      }
  }
};

// Built on the first call. The benchmarks call it before their timed loop, so building the series
// is not measured.
Series &Data() {
  static Series d;
  return d;
}

// A view without a copy, valid as long as the image lives. It assumes kPixels stored values.
Eigen::Map<const ArrayS> Pixels(const nImage *im) {
  return Eigen::Map<const ArrayS>(im->pixels.get(), kPixels);
}

void BM_UnitSubtract(benchmark::State &state) {
  Series &d = Data();
  ArithmAttrib &a = *ArithmAttrib::GetInstance();
  a = ArithmAttrib();
  // Code 0 with source 0 subtracts one reference image, here the first, from all images.
  a.imArithmType = 0;
  a.imSource = 0;
  a.SourceCurrentIndex = 0;
  StubWinDomain domain;
  for (auto _ : state) {
    // A new unit per pass, so making and destroying its output images is part of the measured
    // time.
    ArithmUnit unit(nullptr);
    unit.doIntraSeriesArithmetics(&d.all, &domain);
    benchmark::DoNotOptimize(unit.GetOutputImages()->Last()->pixels[5]);
  }
}
BENCHMARK(BM_UnitSubtract)->Unit(benchmark::kMillisecond);

void BM_EigenSubtract(benchmark::State &state) {
  Series &d = Data();
  const int n = d.all.Count();
  // The stored range comes from the general settings, read once outside the timed loop.
  const float sclMax = GeneralSettings::GetInstance()->SclMax;
  for (auto _ : state) {
    const ArrayF ref = Pixels(d.all.First()).cast<float>();
    std::vector<ArrayF> results(static_cast<size_t>(n));
    // Starting at 0 keeps 0 inside the range.
    float lo = 0, hi = 0;
    for (int i = 0; i < n; ++i) {
      results[i] = Pixels(d.all.getItem(i)).cast<float>() - ref;
      lo = std::min(lo, results[i].minCoeff());
      hi = std::max(hi, results[i].maxCoeff());
    }
    // Needs the extremes of the whole series, so results are held as floats first and converted in
    // a second pass.
    const float s = hi != lo ? sclMax / (hi - lo) : 1.0f;
    std::vector<ArrayS> stored(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
      stored[i] = (results[i] * s + 0.5f).floor().cast<int16_t>();
    benchmark::DoNotOptimize(stored.back()(5));
  }
}
BENCHMARK(BM_EigenSubtract)->Unit(benchmark::kMillisecond);

void BM_UnitMean(benchmark::State &state) {
  Series &d = Data();
  *ArithmAttrib::GetInstance() = ArithmAttrib();
  for (auto _ : state) {
    // One unit serves all 30 slices of a pass; each doImAverage call starts by freeing the
    // previous output, so only the last slice's image is read afterwards.
    ArithmUnit unit(nullptr);
    for (int s = 0; s < kSlices; ++s)
      unit.doImAverage(&d.slices[s]);
    benchmark::DoNotOptimize(unit.GetOutputImages()->First()->pixels[5]);
  }
}
BENCHMARK(BM_UnitMean)->Unit(benchmark::kMillisecond);

// The temporal sums of one slice.
void EigenSums(ImageList &slice, ArrayF &sum, ArrayF &squares) {
  // Sets the size as well as the zeros, so callers can pass arrays that are still empty.
  sum.setZero(kPixels);
  squares.setZero(kPixels);
  for (int t = 0; t < slice.Count(); ++t) {
    const ArrayF v = Pixels(slice.getItem(t)).cast<float>();
    sum += v;
    squares += v * v;
  }
}

void BM_EigenMean(benchmark::State &state) {
  Series &d = Data();
  for (auto _ : state) {
    for (int s = 0; s < kSlices; ++s) {
      ArrayF sum = ArrayF::Zero(kPixels);
      for (int t = 0; t < kTimes; ++t)
        sum += Pixels(d.slices[s].getItem(t)).cast<float>();
      const ArrayF mean = sum / kTimes;
      const float lo = mean.minCoeff(), hi = mean.maxCoeff();
      // The same 5000-step scaling as in doImAverage, including the fallback to 1 for a flat
      // image.
      const float e = hi != lo ? 5000.0f / (hi - lo) : 1.0f;
      ArrayS stored = (mean * e + 0.5f).floor().cast<int16_t>();
      // Inside the slice loop, so the compiler cannot drop the work for any slice.
      benchmark::DoNotOptimize(stored(5));
    }
  }
}
BENCHMARK(BM_EigenMean)->Unit(benchmark::kMillisecond);

void BM_UnitVariance(benchmark::State &state) {
  Series &d = Data();
  *ArithmAttrib::GetInstance() = ArithmAttrib();
  // Argument 0 selects the variance and 1 the temporal SNR.
  const bool tsnr = state.range(0) != 0;
  for (auto _ : state) {
    ArithmUnit unit(nullptr);
    for (int s = 0; s < kSlices; ++s)
      unit.GetVarianceMap(&d.slices[s], tsnr);
    benchmark::DoNotOptimize(unit.GetOutputImages()->First()->pixels[5]);
  }
}
BENCHMARK(BM_UnitVariance)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_EigenVariance(benchmark::State &state) {
  Series &d = Data();
  const bool tsnr = state.range(0) != 0;
  for (auto _ : state) {
    for (int s = 0; s < kSlices; ++s) {
      ArrayF sum, squares;
      EigenSums(d.slices[s], sum, squares);
      // The same formula as in GetVarianceMap, with kTimes - 1 = 199 as divisor.
      ArrayF value = (squares - sum * sum / kTimes) / (kTimes - 1);
      // Pixels without positive variance keep their value, as the unit does, and are not divided
      // by 0.
      if (tsnr)
        value = (value > 0).select((sum / kTimes) / value.sqrt(), value);
      const float lo = value.minCoeff(), hi = value.maxCoeff();
      const float e = hi != lo ? 25000.0f / (hi - lo) : 1.0f;
      ArrayS stored = (value * e + 0.5f).floor().cast<int16_t>();
      benchmark::DoNotOptimize(stored(5));
    }
  }
}
// The arguments become part of the benchmark names, giving the /0 and /1 endings that main looks
// up.
BENCHMARK(BM_EigenVariance)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  // Handles the benchmark library's own command-line flags, so it must come before the run.
  benchmark::Initialize(&argc, argv);
  RatioReporter rep;
  // Fills rep with the timings, so the ratios can only be printed after it.
  benchmark::RunSpecifiedBenchmarks(&rep);
  rep.PrintTitle("ArithmUnit time / Eigen array expressions time, 64 x 64 x 30 x 200");
  // Names must match the registered functions exactly. The ratio is unit time over Eigen time: 0.8
  // means the unit took 80 % of Eigen's time.
  rep.PrintRatio("subtract", "BM_UnitSubtract", "BM_EigenSubtract", "goal: at most 1.0");
  rep.PrintRatio("temporal mean", "BM_UnitMean", "BM_EigenMean", "goal: at most 1.0");
  rep.PrintRatio("variance", "BM_UnitVariance/0", "BM_EigenVariance/0", "goal: at most 1.0");
  rep.PrintRatio("temporal SNR", "BM_UnitVariance/1", "BM_EigenVariance/1", "goal: at most 1.0");
  benchmark::Shutdown();
  return 0;
}
