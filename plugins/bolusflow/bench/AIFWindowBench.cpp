// The perfusion window's own computations beside their Python peers in one
// run: the gamma-variate fit (start values and Levenberg-Marquardt) over
// 10,000 noisy curves against scipy.optimize.curve_fit on the same points
// and start values, and the mean curve of a 128 x 128 x 20 x 80 series
// against NumPy's S[:, mask].mean(1). The peers run in python3 processes
// started by this program (bench/gamma_peer.py) and time themselves. A last
// case reports the live heap after 1,000 and after 10,000 fits and the peak
// resident size with the converted series.

#include "benchsupport/PythonPeer.h"
#include "benchsupport/RatioReporter.h"
#include "parameters/PerfusionAttrib.h"
#include "pixstore/nImage.h"
#include "pixstore/tests/StubWinDomain.h"
#include "plugins/bolusflow/TAIFFormRules.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

// Live heap bytes, for the allocation figure: every block carries its size.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
// Constant-initialised, so blocks allocated by static constructors before main are counted too.
// Atomic, because allocations may come from several threads.
std::atomic<long long> liveBytes{0};
}
// Puts the size in a 16-byte header and hands out the address behind it: a request for 100 bytes
// takes 116 from malloc and counts as 100. Sixteen bytes, rather than the size of the field, keep
// the 16-byte alignment that malloc gives on common 64-bit platforms.
void *operator new(std::size_t size) {
  void *p = std::malloc(size + 16);
  if (!p)
    throw std::bad_alloc();
  *static_cast<std::size_t *>(p) = size;
  liveBytes += static_cast<long long>(size);
  return static_cast<char *>(p) + 16;
}
void operator delete(void *p) noexcept {
  if (!p)
    return;
  // Steps back to the header to find the real block. Passing p itself to free() would be
  // undefined, so every form of delete below has to end up here.
  char *base = static_cast<char *>(p) - 16;
  liveBytes -= static_cast<long long>(*reinterpret_cast<std::size_t *>(base));
  std::free(base);
}
void operator delete(void *p, std::size_t) noexcept { operator delete(p); }
void *operator new[](std::size_t size) { return operator new(size); }
void operator delete[](void *p) noexcept { operator delete(p); }
void operator delete[](void *p, std::size_t) noexcept { operator delete(p); }

namespace {

constexpr int kCurves = 10000, kScans = 60;

// The test curves, with fixed seed 5 so that each run and both contestants get the same input.
// Onsets lie between 7 and 10, after the baseline images 1 to 5 that Fitter() sets.
struct Curves {
  std::vector<std::vector<float>> values;
  std::vector<float> alpha, beta;
  Curves() {
    std::mt19937 random(5);
    std::uniform_real_distribution<float> a(2.5f, 4.0f), b(1.0f, 2.0f), t0(7.0f, 10.0f);
    std::normal_distribution<float> noise(0.0f, 0.5f);
    for (int c = 0; c < kCurves; ++c) {
      const float al = a(random), be = b(random), onset = t0(random);
      // s^al * exp(-s / be) peaks at s = al * be, and k scales that peak to 40. With al = 3 and be
      // = 1.5 the top lies 4.5 scans after the onset; the noise of 0.5 is then 1.25 % of it.
      const float k = 40.0f / std::pow(al * be, al) / std::exp(-al);
      std::vector<float> v(kScans);
      for (int i = 0; i < kScans; ++i) {
        const float s = i - onset;
        // Before the onset s is negative, and a negative base with a fractional exponent would
        // make pow() return NaN.
        v[i] = (s > 0 ? k * std::pow(s, al) * std::exp(-s / be) : 0.0f) + noise(random);
      }
      values.push_back(std::move(v));
      alpha.push_back(al);
      beta.push_back(be);
    }
  }
};

// Built on the first call and then shared. The cases call it before their clocks start, so
// generating the curves is not measured.
Curves &TheCurves() {
  static Curves c;
  return c;
}

// One place for the window settings, so that our fits and the start values written for SciPy use
// the same baseline, last image and time step.
GammaWindowFit Fitter() {
  GammaWindowFit f;
  f.baseFirst = 1;
  f.baseLast = 5;
  f.lastImage = kScans - 1;
  f.dt = 1.0f;
  return f;
}

// Parameters per curve index, kept beyond the benchmark so that main can compare them with
// SciPy's.
std::vector<std::array<float, 4>> ourParams;

void BM_GammaOurs(benchmark::State &state) {
  Curves &curves = TheCurves();
  // A curve whose fit fails keeps its NaN row, which main leaves out. The index still matches the
  // curve.
  ourParams.assign(kCurves, {NAN, NAN, NAN, NAN});
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (int c = 0; c < kCurves; ++c) {
      GammaWindowFit f = Fitter();
      // The fitter's parameter array counts from 1, so a[1] to a[4] become elements 0 to 3.
      if (f.Fit(curves.values[c]))
        ourParams[c] = {f.a[1], f.a[2], f.a[3], f.a[4]};
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["fits_per_s"] =
      benchmark::Counter(kCurves * state.iterations(), benchmark::Counter::kIsRate);
}
// One iteration already fits all 10,000 curves; the three repetitions show the spread between
// runs.
BENCHMARK(BM_GammaOurs)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(3);

// The process id keeps two simultaneous runs from writing the same file. An empty TMPDIR counts as
// unset.
std::string TempFile(const char *name) {
  const char *tmp = std::getenv("TMPDIR");
  return std::string(tmp && *tmp ? tmp : "/tmp") + "/velm_" + name + "_" + std::to_string(getpid());
}

std::vector<std::array<double, 4>> peerParams;

// Writes all points and start values to a file, has the peer fit them, and collects the peer's own
// time and parameters. Starting Python and reading back the answers are therefore outside the
// measured time.
void BM_GammaSciPy(benchmark::State &state) {
  Curves &curves = TheCurves();
  const std::string path = TempFile("gamma");
  {
    // The inner scope closes the stream, so the file is completely written before the peer starts.
    // Layout: the curve count, then for each curve n, n times, n values and four start parameters,
    // all four bytes wide.
    std::ofstream out(path, std::ios::binary);
    const int32_t count = kCurves;
    out.write(reinterpret_cast<const char *>(&count), 4);
    for (int c = 0; c < kCurves; ++c) {
      GammaWindowFit f = Fitter();
      std::vector<float> t, y;
      const int32_t n = f.StartValues(curves.values[c], t, y);
      out.write(reinterpret_cast<const char *>(&n), 4);
      // The vectors count from 1 as well, hence the offset of one element; 16 bytes are the four
      // start parameters.
      out.write(reinterpret_cast<const char *>(t.data() + 1), 4 * n);
      out.write(reinterpret_cast<const char *>(y.data() + 1), 4 * n);
      out.write(reinterpret_cast<const char *>(f.a + 1), 16);
    }
  }
  std::unique_ptr<PythonPeer> peer = PythonPeer::Start(VELM_PEER_PYTHON, {VELM_PEER_SCRIPT, "fit", path});
  for (auto _ : state) {
    double seconds = -1;
    peerParams.clear();
    std::string line;
    // The peer answers "run" with a line holding its seconds, followed by one line of four
    // parameters per curve.
    if (peer && peer->Ask("run", line)) {
      seconds = std::atof(line.c_str());
      for (int c = 0; c < kCurves && peer->ReadLine(line); ++c) {
        std::array<double, 4> p{};
        if (std::sscanf(line.c_str(), "%lf %lf %lf %lf", &p[0], &p[1], &p[2], &p[3]) == 4)
          peerParams.push_back(p);
      }
    }
    // Still -1 if the peer did not start or answer, and 0 if the line held no number. Either way
    // the case is skipped instead of reporting a false time.
    if (seconds <= 0) {
      state.SkipWithError("python3 with SciPy is not available");
      break;
    }
    state.SetIterationTime(seconds);
  }
  peer.reset();
  std::remove(path.c_str());
  state.counters["fits_per_s"] =
      benchmark::Counter(kCurves * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GammaSciPy)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// ---- Mean curve

constexpr int kSize = 128, kSlices = 20, kDynamics = 80;

// Hands the rules a plain image list in place of a real window's. The list is a member, so the
// domain must outlive the rules that use it.
class ListDomain : public StubWinDomain {
public:
  ImageList images;
  ImageList *getActiveImageArray() override { return &images; }
};

// Satisfies the plugin interface with empty callbacks, so that no plugin work enters the measured
// time.
class NoPlugin : public AIFFormPlugin {
public:
  void updateDynPerfSeries(WinDomainInterface *) override {}
  void updateAIFPixels(WinDomainInterface *) override {}
  void doPerfusionMaps(WinDomainInterface *) override {}
  void AIFWinClose(WinDomainInterface *) override {}
};

// Two series of 1,600 images with random pixels from seed 3. The vectors own the images and the
// lists receive raw pointers; members are destroyed in reverse order, so the lists go before the
// images.
struct Volume {
  std::vector<std::unique_ptr<nImage>> raw, converted;
  ListDomain source, conv;
  Volume() {
    std::mt19937 random(3);
    std::uniform_int_distribution<int> value(0, 1200);
    for (int i = 0; i < kSlices * kDynamics; ++i)
      for (auto *set : {&raw, &converted}) {
        auto image = std::make_unique<nImage>(nullptr, "");
        image->width = image->height = kSize;
        image->pixelCount = kSize * kSize;
        image->Allocate();
        image->GetImageParameters()->fileType = FT_RAW;
        for (int p = 0; p < image->pixelCount; ++p)
          image->pixels[p] = static_cast<int16_t>(value(random));
        (set == &raw ? source : conv).images.Add(image.get());
        set->push_back(std::move(image));
      }
    // The peer reads one array whose first image is also the mask: both runs see the same data.
    for (int p = 0; p < kSize * kSize; ++p)
      converted[0]->pixels[p] = raw[0]->pixels[p];
  }
};

Volume &TheVolume() {
  static Volume v;
  return v;
}

// Pixels are spread evenly over 0 to 1200, so about three quarters of the mask image lie above
// this value.
constexpr int kThreshold = 300;
double ourSum = 0;

// Times only updateMeanSICurve(). Both automatic detections are switched off and the threshold is
// set by hand to the constant that also stands in the peer's file header.
void BM_MeanOurs(benchmark::State &state) {
  Volume &v = TheVolume();
  PerfusionAttrib::GetInstance()->fAutoDetectNoiseLevel = false;
  PerfusionAttrib::GetInstance()->fAutoDetectBaselineRange = false;
  TAIFFormRules rules(&v.source.images, &v.source, std::make_unique<NoPlugin>(), nullptr);
  rules.setArithmDomain(&v.conv);
  rules.fNoiseThreshold = kThreshold;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    rules.updateMeanSICurve(false);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  // The sum of the curve goes out as a counter in both mean cases, so a difference in the results,
  // not just in speed, can be seen.
  ourSum = 0;
  for (float m : rules.fMeanCurve)
    ourSum += m;
  state.counters["curve_sum"] = ourSum;
}
BENCHMARK(BM_MeanOurs)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3)->Repetitions(3);

// File layout: three 32-bit numbers (images, pixels per image, threshold), then the images as
// 16-bit pixels. The peer answers with one line holding its seconds and the sum of its curve.
void BM_MeanNumPy(benchmark::State &state) {
  Volume &v = TheVolume();
  const std::string path = TempFile("mean");
  {
    std::ofstream out(path, std::ios::binary);
    const int32_t header[3] = {kSlices * kDynamics, kSize * kSize, kThreshold};
    out.write(reinterpret_cast<const char *>(header), sizeof header);
    // The mask is the raw series' first image; the curve runs over the converted images.
    out.write(reinterpret_cast<const char *>(v.raw[0]->pixels.get()), 2 * kSize * kSize);
    // Starts at 1 because the mask image already fills the place of image 0.
    for (size_t i = 1; i < v.converted.size(); ++i)
      out.write(reinterpret_cast<const char *>(v.converted[i]->pixels.get()), 2 * kSize * kSize);
  }
  std::unique_ptr<PythonPeer> peer = PythonPeer::Start(VELM_PEER_PYTHON, {VELM_PEER_SCRIPT, "mean", path});
  for (auto _ : state) {
    double seconds = -1, sum = 0;
    std::string line;
    if (peer && peer->Ask("run", line))
      std::sscanf(line.c_str(), "%lf %lf", &seconds, &sum);
    if (seconds <= 0) {
      state.SkipWithError("python3 with NumPy is not available");
      break;
    }
    state.SetIterationTime(seconds);
    state.counters["curve_sum"] = sum;
  }
  peer.reset();
  std::remove(path.c_str());
}
BENCHMARK(BM_MeanNumPy)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(3);

// Compares the live heap after 1,000 and 10,000 fits: if fits kept memory, the second figure would
// grow with their number. The curves are created before the starting value is read and so do not
// count.
void BM_Memory(benchmark::State &state) {
  Curves &curves = TheCurves();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    long long after1000 = 0, after10000 = 0;
    const long long before = liveBytes.load();
    for (int c = 0; c < kCurves; ++c) {
      GammaWindowFit f = Fitter();
      f.Fit(curves.values[c]);
      // Read while this round's fitter still exists, so the figure includes what that fitter
      // holds; the final one is read after the last fitter is gone.
      if (c == 999)
        after1000 = liveBytes.load() - before;
    }
    after10000 = liveBytes.load() - before;
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    state.counters["live_bytes_after_1000_fits"] = static_cast<double>(after1000);
    state.counters["live_bytes_after_10000_fits"] = static_cast<double>(after10000);
  }
  // Makes sure the image series exist before the peak is read, even if this case runs alone. The
  // peak covers the whole process so far, and Linux reports it in kilobytes.
  TheVolume();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_MB"] = usage.ru_maxrss / 1024.0;
  // Size of one series: 1,600 images of 32,768 bytes make 50 MB. The process holds two of them.
  state.counters["series_MB"] = 2.0 * kSize * kSize * kSlices * kDynamics / (1024.0 * 1024.0);
}
BENCHMARK(BM_Memory)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// Takes a copy because nth_element reorders its input. For an even count it answers the upper of
// the two middle values: 1, 2, 3, 4 gives 3. Without values it is NaN.
double Median(std::vector<double> v) {
  if (v.empty())
    return NAN;
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv) {
  std::signal(SIGPIPE, SIG_IGN); // a peer that stopped is a skipped case
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintTitle("Perfusion window, time per run (lower is better)");
  const double fit =
      reporter.PrintRatio("gamma fits, ours / SciPy", "BM_GammaOurs", "BM_GammaSciPy", "goal <= 1/30");
  // The ratio is our time over SciPy's, so its inverse is the speed-up: 0.025 prints 40.0. The
  // test keeps a ratio of 0 or less from being inverted.
  if (fit > 0)
    std::printf("  fit rate over SciPy's: %.1f (goal 30)\n", 1.0 / fit);
  const double mean =
      reporter.PrintRatio("mean curve, ours / NumPy", "BM_MeanOurs", "BM_MeanNumPy", "goal <= 1/5");
  if (mean > 0)
    std::printf("  mean curve speed over NumPy's: %.1f (goal 5)\n", 1.0 / mean);
  std::vector<double> dAlpha, dBeta;
  // Stops at the shorter list, so a skipped SciPy case gives zero fits and NaN medians.
  for (size_t c = 0; c < peerParams.size() && c < ourParams.size(); ++c) {
    const auto &o = ourParams[c];
    const auto &p = peerParams[c];
    // Leaves out failed fits and the zeros that would be divided by below.
    if (!std::isfinite(o[1]) || !std::isfinite(p[1]) || p[1] == 0 || p[2] == 0 || o[2] == 0)
      continue;
    dAlpha.push_back(std::fabs(o[1] - p[1]) / std::fabs(p[1]));
    // Compared as reciprocals: 0.50 against 0.51 is 2.000 against 1.961, a difference of 2 %.
    dBeta.push_back(std::fabs(1.0 / o[2] - 1.0 / p[2]) / std::fabs(1.0 / p[2]));
  }
  std::printf(
      "  median parameter difference to SciPy: alpha %.3f %%, beta %.3f %% over %zu fits (goal <= 1 %%)\n",
      100 * Median(dAlpha), 100 * Median(dBeta), dAlpha.size());
  benchmark::Shutdown();
  return 0;
}
