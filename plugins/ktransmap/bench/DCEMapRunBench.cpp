// The whole DCE map run on one thread: spoiled gradient-echo signals of a
// 128 x 128 x 12-slice series with 60 dynamics go through the analysis unit
// (conversion, brain mask, extended Tofts fit, limits) and out as K12, Ve
// and Vp images, beside a NumPy/SciPy pipeline (the same conversion, then
// curve_fit per pixel on 2,000 of the curves) started by this program
// (bench/map_run_peer.py) and timed by itself. Both sides are reported as
// the time per 10,000 pixels. A last case runs a 256 x 256 x 20 x 60 series
// and reports the process's peak resident size against the input's pixels.

#include "benchsupport/RatioReporter.h"
#include "parameters/PermeabilityAttrib.h"
#include "parameters/TBatchAttrib.h"
#include "pixstore/ImageGeometry.h"
#include "pixstore/nImage.h"
#include "pixstore/tests/StubWinDomain.h"
#include "plugins/ktransmap/DCEUnit.h"
#include "plugins/ktransmap/bench/FilePeer.h"
#include "plugins/ktransmap/tests/DCESynthetic.h"
#include "utilities/math/MathUtils.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

using ktransmap_bench::FilePeer;

// Times are in seconds, kTR and kT10 in milliseconds. The baseline runs over dynamics 0 to 8, so
// it ends at 16 s, before the bolus arrives at 20 s (dynamic 10); moving kOnset or kStep must keep
// that order.
constexpr int kDynamics = 60, kBaselineEnd = 8, kPeerCurves = 2000;
constexpr double kStep = 2.0, kOnset = 20.0, kTR = 5.0, kT10 = 1000.0, kFA = 30.0, kRelaxivity = 3.5;
constexpr double kPerPixels = 10000;

// A dynamic series, slices fastest, with the slice volume of its first dynamic.
class Series : public StubWinDomain {
public:
  // Builds the images first, then one list per slice over time, then the geometry. The lists hold
  // bare pointers into images, so images must outlive them and keep its elements.
  Series(int size, int slices) : w(size), nSlices(slices) {
    for (int i = 0; i < slices * kDynamics; ++i) {
      auto im = std::make_unique<nImage>(nullptr, "/bench/im" + std::to_string(i) + ".nii");
      im->width = im->height = size;
      im->pixelCount = size * size;
      im->Allocate();
      im->GetImageParameters()->modality = MOD_MR;
      im->GetImageParameters()->fileType = FT_NIFTI;
      im->sliceNo = i % slices + 1;
      images.push_back(std::move(im));
    }
    for (int s = 0; s < slices; ++s) {
      auto g = std::make_unique<ImageList>();
      for (int d = 0; d < kDynamics; ++d)
        g->Add(images[static_cast<size_t>(s + d * slices)].get());
      volume.Add(g->First());
      groupLists.push_back(g.get());
      owned.push_back(std::move(g));
    }
    // Both matrices are 1-based 4 x 4 identities taken from the toolbox allocator; the destructor
    // hands them back with the same bounds.
    geometry.M = MathUtils::GetMatrix(1, 4, 1, 4);
    geometry.baseM = MathUtils::GetMatrix(1, 4, 1, 4);
    for (int i = 1; i <= 4; ++i)
      for (int j = 1; j <= 4; ++j)
        geometry.M[i][j] = geometry.baseM[i][j] = i == j ? 1.0f : 0.0f;
    // Comes last because it writes the signals through groupLists into the pixels allocated above.
    Fill();
  }
  ~Series() override {
    MathUtils::FreeMatrix(geometry.M, 1, 4, 1, 4);
    MathUtils::FreeMatrix(geometry.baseM, 1, 4, 1, 4);
  }
  ImageList *getActiveImageArray() override { return &volume; }
  ImageGeometry *getSeriesGeometry() override { return &geometry; }

  // Tissue inside a disc of 0.45 of the width, background 0, noise 1 % of S0;
  // 64 tissue kinds cycled over the pixels.
  void Fill() {
    const double cosFA = std::cos(kFA * 3.1415927 / 180), R10 = 1000 / kT10;
    // The steady-state spoiled gradient-echo signal for M0 = 1. R1 is per second and kTR in
    // milliseconds, hence the division by 1000.
    auto spgr = [&](double R1) {
      const double E = std::exp(-kTR * R1 / 1000);
      return (1 - E) / (1 - cosFA * E);
    };
    // M0 is chosen so that tissue without contrast gives a signal of S0. With R10 = 1 per second
    // spgr is about 0.036, so M0 is about 27,700; spgr stays below 1, so even strong enhancement
    // fits a short.
    const double S0 = 1000, M0 = S0 / spgr(R10);
    const std::vector<double> plasma = dce_test::PlasmaOnGrid(kOnset, kStep * kDynamics);
    dce_test::Noise noise(7);
    std::vector<std::vector<double>> kinds;
    for (int k = 0; k < 64; ++k) {
      const double ktrans = 0.03 + 0.27 * noise.Uniform(), ve = 0.1 + 0.4 * noise.Uniform();
      const double vp = 0.01 + 0.09 * noise.Uniform();
      // The rate constant ktrans / ve has a floor of 0.1: ktrans 0.03 with ve 0.5 would give 0.06
      // and is raised to 0.1, so the curve then corresponds to a ve of 0.3 instead of the one
      // drawn.
      kinds.push_back(dce_test::Sampled(dce_test::ToftsOnGrid(plasma, ktrans, std::max(0.1, ktrans / ve), vp),
                                        kStep, kDynamics));
    }
    std::vector<short> signal(kDynamics);
    for (int s = 0; s < nSlices; ++s)
      for (int p = 0; p < w * w; ++p) {
        const double x = p % w - w / 2.0, y = p / w - w / 2.0;
        // For a width of 128 the disc's radius is 57.6 pixels. Pixels outside are left as
        // allocated and draw no noise.
        if (x * x + y * y > 0.45 * 0.45 * w * w)
          continue;
        // Both widths in use, 128 and 256, are multiples of 64, so the kind depends on the column
        // alone and repeats every 64 columns.
        const std::vector<double> &c = kinds[static_cast<size_t>(p % 64)];
        for (int d = 0; d < kDynamics; ++d) {
          const double v =
              M0 * spgr(R10 + kRelaxivity * c[static_cast<size_t>(d)]) + 0.01 * S0 * noise.Normal();
          groupLists[static_cast<size_t>(s)]->getItem(d)->pixels[p] = static_cast<short>(std::lround(v));
        }
        if (tissueCurves.size() < static_cast<size_t>(kPeerCurves) && (p / w) % 7 == 0)
          for (int d = 0; d < kDynamics; ++d)
            tissueCurves.push_back(groupLists[static_cast<size_t>(s)]->getItem(d)->pixels[p]);
      }
  }

  int w, nSlices;
  std::vector<std::unique_ptr<nImage>> images;
  std::vector<std::unique_ptr<ImageList>> owned;
  std::vector<ImageList *> groupLists;
  ImageList volume;
  ImageGeometry geometry;
  std::vector<short> tissueCurves; // kPeerCurves curves of kDynamics signals, for the peer
};

// The settings are process-wide, so each map run writes them again before it builds its unit. Only
// the K12, Ve and Vp maps are switched on, which keeps the work for other maps out of the timing.
void Settings() {
  PermeabilityAttrib &s = *PermeabilityAttrib::GetInstance();
  s.baselineMin = 0;
  s.baselineMax = kBaselineEnd;
  s.fLastImage = kDynamics - 1;
  s.AIFSource = 2;
  s.fDelT = static_cast<float>(kStep);
  s.fSIConvType = 3;
  s.fFixedT1Baseline = true;
  s.fT1BaselineValue = static_cast<float>(kT10);
  s.fTR = static_cast<float>(kTR);
  s.fFA = static_cast<int>(kFA);
  s.KineticModel = ExtendedTofts;
  s.fDoK12map = s.fDoVeMap = s.fDoVpMap = true;
  s.fDoK21map = s.fDoWashInMap = s.fDoWashOutMap = s.fDoTTPmap = s.fDoAUCmap = s.fDoPeakMap = false;
  s.NoiseLevel = 40;
  s.ShowNoiseLevel = true;
}

struct Inputs {
  TFloatPtrList times = dce_test::UniformTimes(kDynamics, kStep);
  std::unique_ptr<AIFAttrib> aif;
  std::vector<int> codes{0, 3, 2};
  Inputs() {
    // The tissue signals are made from kRelaxivity times the concentration. The blood samples get
    // the same factor, so that both sides are changes in relaxation rate and the factor cancels in
    // Ktrans.
    std::vector<double> blood = dce_test::BloodSamples(kOnset, kStep, kDynamics);
    for (double &v : blood)
      v *= kRelaxivity;
    aif = dce_test::AIFRecord(blood);
  }
};

Inputs &TheInputs() {
  static Inputs in;
  return in;
}

// Built on first use and shared by the map run and the peer's input file, so both sides work on
// the same noisy signals.
Series &SmallSeries() {
  static Series s(128, 12);
  return s;
}

// One map run and its output images; the seconds it took.
double MapRun(Series &series, double &meanKtrans) {
  // Inputs and settings are ready before the clock starts; on the first call this also builds the
  // blood curve.
  Inputs &in = TheInputs();
  Settings();
  const auto start = std::chrono::steady_clock::now();
  // The unit's construction is inside the timed span, as are the output maps and the summing of
  // Ktrans below.
  DCEUnit unit(&series, &series.groupLists, &in.codes, in.aif.get(), &in.times);
  double total = 0;
  long count = 0;
  for (int g = 0; g < unit.sliceCount; ++g) {
    ImageList *maps = unit.CreateOutputMaps(g);
    const nImage *k12 = maps->First();
    for (int p = 0; p < k12->pixelCount; ++p)
      if (k12->pixels[p] > 0) {
        total += k12->pixels[p] * k12->pixelScale;
        ++count;
      }
    unit.CleanUpTempParameters();
  }
  // Read while the unit still exists, so its destruction is not timed.
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  meanKtrans = count ? total / count : 0;
  return seconds;
}

void BM_MapRun(benchmark::State &state) {
  Series &series = SmallSeries();
  const double pixels = 128.0 * 128 * 12;
  double meanKtrans = 0;
  // Scales the run to 10,000 pixels, background included: the series has 196,608, so a run of
  // 1.966 s is reported as 0.1 s. The item count below uses the same 10,000, which keeps the rate
  // in pixels per second.
  for (auto _ : state)
    state.SetIterationTime(MapRun(series, meanKtrans) / pixels * kPerPixels);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kPerPixels));
  state.counters["mean_Ktrans"] = meanKtrans;
}
BENCHMARK(BM_MapRun)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// ---- The NumPy/SciPy peer

// Null when python3 with SciPy cannot start.
FilePeer *MapRunPeer() {
  // Started once; a failed start stays null for the rest of the process.
  static std::unique_ptr<FilePeer> peer = FilePeer::Start(
      "velm_dce_maprun",
      [](std::ofstream &out) {
        Series &series = SmallSeries();
        Inputs &in = TheInputs();
        // The file has no tags, so the order and types written here must match what the script
        // reads. The baseline is sent as a count: dynamics 0 to 8 make 9.
        const int32_t header[4] = {static_cast<int32_t>(series.tissueCurves.size() / kDynamics), kDynamics,
                                   kBaselineEnd + 1, static_cast<int32_t>(kFA)};
        const float acquisition[4] = {static_cast<float>(kTR), static_cast<float>(kT10), 0.45f, 0};
        out.write(reinterpret_cast<const char *>(header), sizeof header);
        out.write(reinterpret_cast<const char *>(acquisition), sizeof acquisition);
        for (int k = 0; k < kDynamics; ++k)
          out.write(reinterpret_cast<const char *>(in.times[static_cast<size_t>(k)].get()), sizeof(float));
        for (int k = 0; k < kDynamics; ++k)
          out.write(reinterpret_cast<const char *>(in.aif->Samples[static_cast<size_t>(k)].get()),
                    sizeof(float));
        out.write(reinterpret_cast<const char *>(series.tissueCurves.data()),
                  static_cast<std::streamsize>(series.tissueCurves.size() * sizeof(short)));
      },
      VELM_PEER_PYTHON, VELM_PEER_SCRIPT);
  return peer.get();
}

void BM_SciPyPipeline(benchmark::State &state) {
  FilePeer *peer = MapRunPeer();
  if (!peer) {
    state.SkipWithError("python3 with SciPy is not available");
    return;
  }
  // The divisor comes from the curves really sent, so the peer's time per curve scales to the same
  // 10,000 pixels as the map run.
  const double curves = static_cast<double>(SmallSeries().tissueCurves.size() / kDynamics);
  double meanKtrans = 0;
  for (auto _ : state) {
    const double seconds = peer->Run("%lf %lf", &meanKtrans);
    if (seconds < 0) {
      state.SkipWithError("the SciPy peer stopped");
      return;
    }
    state.SetIterationTime(seconds / curves * kPerPixels);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kPerPixels));
  state.counters["mean_Ktrans"] = meanKtrans;
}
BENCHMARK(BM_SciPyPipeline)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// The largest series: the peak resident size against its pixels' bytes.
void BM_PeakMemory256x20(benchmark::State &state) {
  for (auto _ : state) {
    // Built inside the loop but outside the timed part; its pixels do count towards the peak.
    Series series(256, 20);
    double meanKtrans = 0;
    state.SetIterationTime(MapRun(series, meanKtrans));
  }
  // ru_maxrss is the high-water mark of the whole process, in kilobytes on Linux, so earlier cases
  // and the small series contribute when they ran. The python3 child is not included.
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const double peakMB = usage.ru_maxrss / 1024.0;
  // Two bytes per pixel: 256 x 256 x 20 x 60 pixels make 150 MB.
  const double inputMB = 256.0 * 256 * 20 * kDynamics * 2 / (1024.0 * 1024.0);
  state.counters["peak_rss_MB"] = peakMB;
  state.counters["input_MB"] = inputMB;
  state.counters["peak_over_input"] = peakMB / inputMB;
  state.counters["record_bytes"] = sizeof(PermModelParam);
}
BENCHMARK(BM_PeakMemory256x20)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace

int main(int argc, char **argv) {
  // Writing to a peer that has died then returns an error instead of ending the program, so the
  // case can be skipped with its message.
  std::signal(SIGPIPE, SIG_IGN);
  benchmark::Initialize(&argc, argv);
  RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  rep.PrintTitle(
      "Pixels per second of the whole map run (128 x 128 x 12 x 60, SPGR, extended Tofts, "
      "K12/Ve/Vp images) against NumPy conversion plus SciPy curve_fit on 2,000 curves, one thread");
  rep.PrintRatio("map run", "BM_SciPyPipeline", "BM_MapRun", "goal: at least 50");
  benchmark::Shutdown();
  return 0;
}
