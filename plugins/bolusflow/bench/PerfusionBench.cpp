// The perfusion analysis on one thread: a phantom of 128 x 128 x 20 slices
// with 60 dynamics (SNR 50) through PerfusionUnit with the fixed threshold
// and with the L-curve, beside the same chain in vectorised NumPy
// (bench/perfusion_peer.py, started by this program and timed by itself,
// OPENBLAS_NUM_THREADS=1). Both report voxels per second; a last case
// reports the process's peak resident size.

#include "benchsupport/RatioReporter.h"
#include "parameters/PerfusionAttrib.h"
#include "parameters/TBatchAttrib.h"
#include "pixstore/nImage.h"
#include "plugins/bolusflow/PerfusionUnit.h"
#include "utilities/RunFeedback.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

// The series holds 128 x 128 x 20 = 327,680 voxels with 60 samples each. Peer::Start writes these
// sizes into its file header, so both programs follow a change made here.
constexpr int kSize = 128, kSlices = 20, kScans = 60;
// kDt is in seconds and kTE in milliseconds; the signal formula below divides kTE by 1000 before
// using it.
constexpr double kDt = 1.0, kTE = 30.0, kS0 = 2000.0;

// The images are owned by `images`, while `lists` and `slices` carry raw pointers to them. Members
// are destroyed in reverse order, so the lists go before the images they point to.
struct Series {
  std::vector<std::unique_ptr<nImage>> images;
  std::vector<std::unique_ptr<ImageList>> lists;
  SliceLists slices;
  std::vector<float> aif;
  std::unique_ptr<AIFAttrib> record;

  Series() {
    // The curve s^3 * exp(-s / 1.5) peaks at s = 3 * 1.5 = 4.5, where it equals 4.5^3 * exp(-3).
    // Dividing by that value makes the arterial peak 300.
    const double h = 0.01, k = 300.0 / (std::pow(4.5, 3) * std::exp(-3.0));
    const int fine = static_cast<int>(kScans * kDt / h) + 1;
    std::vector<double> a(fine);
    for (int i = 0; i < fine; ++i) {
      // The clamp keeps the curve at zero for the first 10 s, which leaves the baseline images 1
      // to 9 free of contrast.
      const double s = std::max(0.0, i * h - 10.0);
      a[i] = k * s * s * s * std::exp(-s / 1.5);
    }
    record = std::make_unique<AIFAttrib>();
    for (int s = 0; s < kScans; ++s) {
      // One dynamic is 100 fine steps (1.0 s / 0.01 s). The factor is written out here and in the
      // tissue loop, so it has to change together with kDt or h. The last index read is 5900 of
      // 6001.
      aif.push_back(static_cast<float>(a[static_cast<size_t>(s * 100)]));
      record->Samples.push_back(std::make_unique<float>(aif.back()));
    }
    // 16 tissue kinds (CBF 20..80, MTT 3..6 s) cycled over the pixels.
    std::vector<std::vector<double>> kinds;
    for (int t = 0; t < 16; ++t) {
      // Dividing by 6000 turns ml/100 ml/min into a rate per second. For t = 5 the flow is 40 /
      // 6000 and the transit time 3 + 1 = 4 s.
      const double cbf = (20 + 4 * t) / 6000.0, mtt = 3 + (t % 4);
      std::vector<double> y(fine);
      double acc = 0;
      for (int i = 0; i < fine; ++i) {
        // This is the convolution with an exponential residue done recursively: the sum so far
        // decays by one step and the new input is added. One pass replaces a double loop over 6001
        // points.
        acc = acc * std::exp(-h / mtt) + a[i] * h;
        y[i] = cbf * acc;
      }
      // The concentration becomes signal through S0 * exp(-TE * y), so a higher concentration
      // gives a lower signal.
      std::vector<double> c(kScans);
      for (int s = 0; s < kScans; ++s)
        c[s] = kS0 * std::exp(-kTE / 1000.0 * y[static_cast<size_t>(s * 100)]);
      kinds.push_back(c);
    }
    // The fixed seed gives the same noise on each start of the program. Its standard deviation is
    // 2000 / 50 = 40, which is the SNR of 50.
    std::mt19937 random(11);
    std::normal_distribution<double> noise(0.0, kS0 / 50.0);
    for (int z = 0; z < kSlices; ++z) {
      auto list = std::make_unique<ImageList>();
      for (int s = 0; s < kScans; ++s) {
        auto image = std::make_unique<nImage>(nullptr, "");
        image->width = image->height = kSize;
        image->pixelCount = kSize * kSize;
        image->Allocate();
        // The scale of 0.1 undoes the factor 10 applied when the pixels are stored. A baseline of
        // 2000 is stored as 20000, which leaves room for the noise below the 16-bit limit of
        // 32767.
        image->pixelScale = 0.1f;
        image->GetImageParameters()->fileType = FT_RAW;
        list->Add(image.get());
        images.push_back(std::move(image));
      }
      for (int p = 0; p < kSize * kSize; ++p) {
        // The width of 128 is a multiple of 16, so p % 16 depends on the column alone and the
        // tissue kinds form vertical stripes.
        const std::vector<double> &c = kinds[static_cast<size_t>(p % 16)];
        for (int s = 0; s < kScans; ++s)
          list->getItem(s)->pixels[p] = static_cast<int16_t>(std::lround((c[s] + noise(random)) * 10.0));
      }
      slices.push_back(list.get());
      lists.push_back(std::move(list));
    }
  }
};

// The phantom is built on the first call and then shared, so both programs analyse the same noisy
// data.
Series &TheSeries() {
  static Series s;
  return s;
}

void Settings(bool lcurve) {
  PerfusionAttrib &p = *PerfusionAttrib::GetInstance();
  // Assigning a fresh object clears what an earlier run left in the shared settings, so the order
  // of the cases does not matter.
  p = PerfusionAttrib();
  p.fDelT = static_cast<float>(kDt);
  p.fTE = static_cast<float>(kTE);
  // The range 1 to 9 and the last image are repeated in the header that Peer::Start writes; the
  // two must agree or the programs solve different problems.
  p.fBaselineMin = 1;
  p.fBaselineMax = 9;
  p.fLastImage = kScans - 1;
  p.fTissueScalingFactor = 1.0f;
  p.fDoAIFDeconv = true;
  p.SVDThresType = lcurve ? 1 : 0;
  p.fAutoDetectNoiseLevel = false;
  p.fNoiseLevel = 100;
  p.fMakeBFmap = p.fMakeBVmap = p.fMakeMTTmap = p.fMakeTTPmap = true;
  TBatchAttrib &b = *TBatchAttrib::GetInstance();
  b.bRunning = b.bRunState = true;
  RunFeedback::batchMessageSink() = &TBatchAttrib::AppendExternalError;
  b.iAIFMode = 2;
  // This stores a raw pointer into the static series, which outlives the benchmark runs.
  b.pAIF = TheSeries().record.get();
  b.bFixBaselineMax = true;
}

double Run(bool lcurve, double &meanFlow) {
  // The phantom and the settings are prepared before the clock starts. Building the unit and
  // computing the slices is timed, and averaging the records is not.
  Series &series = TheSeries();
  Settings(lcurve);
  const std::vector<int> kinds{0, 3, 4, 5};
  const auto start = std::chrono::steady_clock::now();
  PerfusionUnit unit(&series.slices, nullptr, series.record.get(), &kinds, nullptr, true);
  double total = 0;
  for (int s = 0; s < kSlices; ++s) {
    unit.CreateOutputMaps(s);
    unit.CleanUpTempParameters();
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  for (const PerfModelParam &r : unit.records())
    total += r.flow;
  meanFlow = total / unit.records().size();
  return seconds;
}

constexpr double kVoxels = static_cast<double>(kSize) * kSize * kSlices;

// Argument 0 selects the fixed threshold and 1 the L-curve. Run times itself, and that manual time
// also drives the rate counter.
void BM_Ours(benchmark::State &state) {
  const bool lcurve = state.range(0) == 1;
  double meanFlow = 0;
  for (auto _ : state)
    state.SetIterationTime(Run(lcurve, meanFlow));
  state.counters["voxels_per_s"] =
      benchmark::Counter(kVoxels * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["mean_rBF"] = meanFlow;
}
BENCHMARK(BM_Ours)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3);

class Peer {
public:
  // The start is attempted once. If it fails, the null pointer is kept and later cases are skipped
  // without another try.
  static Peer *Get() {
    static std::unique_ptr<Peer> peer = Start();
    return peer.get();
  }
  ~Peer() {
    if (pipe)
      pclose(pipe);
    std::remove(dataFile.c_str());
    std::remove(commands.c_str());
  }
  // Returns the seconds the script measured, or -1 when no usable answer came back. Starting
  // Python and loading the file therefore stay out of the result, as far as the script leaves them
  // out.
  double Run(bool lcurve, double &meanFlow) {
    // Each case runs the script once over its own command file.
    const std::string command = std::string("OPENBLAS_NUM_THREADS=1 OMP_NUM_THREADS=1 ") + VELM_PEER_PYTHON +
                                " " + VELM_PEER_SCRIPT + " " + dataFile + " <<'EOF'\n" +
                                (lcurve ? "lcurve" : "fixed") + "\nEOF\n";
    FILE *out = popen(command.c_str(), "r");
    if (!out)
      return -1;
    char line[128];
    double seconds = -1;
    // The script must first print "ready" and then a line with seconds and mean flow. Any other
    // first line leaves `seconds` at -1.
    if (std::fgets(line, sizeof line, out) && std::string(line) == "ready\n" &&
        std::fgets(line, sizeof line, out))
      std::sscanf(line, "%lf %lf", &seconds, &meanFlow);
    pclose(out);
    return seconds;
  }

private:
  static std::unique_ptr<Peer> Start() {
    Series &series = TheSeries();
    auto peer = std::unique_ptr<Peer>(new Peer());
    const char *tmp = std::getenv("TMPDIR");
    // The process id in the name keeps two benchmarks running at the same time from overwriting
    // each other's data.
    peer->dataFile = std::string(tmp && *tmp ? tmp : "/tmp") + "/velm_perfusion_" + std::to_string(getpid());
    std::ofstream out(peer->dataFile, std::ios::binary);
    const int32_t header[5] = {static_cast<int32_t>(kVoxels), kScans, 1, 9, kScans - 1};
    const float acquisition[2] = {static_cast<float>(kDt), static_cast<float>(kTE)};
    out.write(reinterpret_cast<const char *>(header), sizeof header);
    out.write(reinterpret_cast<const char *>(acquisition), sizeof acquisition);
    out.write(reinterpret_cast<const char *>(series.aif.data()),
              static_cast<std::streamsize>(kScans * sizeof(float)));
    std::vector<int16_t> curve(kScans);
    // The samples are written voxel by voxel, 60 in a row, although the images store them dynamic
    // by dynamic. The script's reader depends on this order.
    for (int z = 0; z < kSlices; ++z)
      for (int p = 0; p < kSize * kSize; ++p) {
        for (int s = 0; s < kScans; ++s)
          curve[s] = series.slices[z]->getItem(s)->pixels[p];
        out.write(reinterpret_cast<const char *>(curve.data()), static_cast<std::streamsize>(kScans * 2));
      }
    return out ? std::move(peer) : nullptr;
  }
  Peer() = default;
  FILE *pipe = nullptr;
  std::string dataFile, commands;
};

void BM_NumPy(benchmark::State &state) {
  Peer *peer = Peer::Get();
  if (!peer) {
    state.SkipWithError("the NumPy peer could not be prepared");
    return;
  }
  double meanFlow = 0;
  for (auto _ : state) {
    const double seconds = peer->Run(state.range(0) == 1, meanFlow);
    if (seconds < 0) {
      state.SkipWithError("python3 with NumPy is not available");
      return;
    }
    state.SetIterationTime(seconds);
  }
  state.counters["voxels_per_s"] =
      benchmark::Counter(kVoxels * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["mean_rBF"] = meanFlow;
}
BENCHMARK(BM_NumPy)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3);

void BM_PeakMemory(benchmark::State &state) {
  double meanFlow = 0;
  for (auto _ : state)
    state.SetIterationTime(Run(false, meanFlow));
  // The peak covers the whole process since its start, including the phantom and earlier cases,
  // but not the Python children. Linux reports it in kilobytes, hence the division by 1024.
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_MB"] = usage.ru_maxrss / 1024.0;
  state.counters["records_MB"] = kVoxels * sizeof(PerfModelParam) / (1024.0 * 1024.0);
  state.counters["series_MB"] = kVoxels * kScans * 2 / (1024.0 * 1024.0);
}
BENCHMARK(BM_PeakMemory)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace

int main(int argc, char **argv) {
  std::signal(SIGPIPE, SIG_IGN);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintTitle("Perfusion maps, time per run (lower is better)");
  const double fixed =
      reporter.PrintRatio("ours / NumPy, fixed threshold", "BM_Ours/0", "BM_NumPy/0", "goal <= 1.0");
  const double lcurve =
      reporter.PrintRatio("ours / NumPy, L-curve", "BM_Ours/1", "BM_NumPy/1", "goal <= 1/1.2");
  // The ratio is time over time, so its inverse is the speed-up: 0.8 prints as 1.25. The test
  // skips a ratio that is not positive.
  if (fixed > 0)
    std::printf("  voxel rate over NumPy's, fixed threshold: %.2f (goal 1.0)\n", 1.0 / fixed);
  if (lcurve > 0)
    std::printf("  voxel rate over NumPy's, L-curve: %.2f (goal 1.2)\n", 1.0 / lcurve);
  benchmark::Shutdown();
  return 0;
}
