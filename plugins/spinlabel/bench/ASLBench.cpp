// The quantification of a 64 x 64 x 20 series of 40 label/control pairs (M0
// from the control images per pair, noise threshold on): Execute and the
// rendering of every slice, beside the same chain vectorised in NumPy
// (bench/asl_peer.py, one thread) on the same stored values; with time-lag
// correction beside scipy's CubicSpline with the same clamped end slopes.
// The ASL window's recompute (its perfusion volume and the preview of one
// slice, pixel-wise M0 from the control images) beside the same NumPy
// chain, and the bookkeeping of a split motion correction of 80 dynamics x
// 20 slices of 64 x 64 pixels with a fake Aligner.

#include "benchsupport/PythonPeer.h"
#include "benchsupport/RatioReporter.h"
#include "parameters/ASLAttrib.h"
#include "pixstore/ImagePar.h"
#include "pixstore/nImage.h"
#include "pixstore/tests/StubWinDomain.h"
#include "pixstore/tests/VolumeTestSupport.h"
#include "plugins/spinlabel/ASLUnit.h"
#include "plugins/spinlabel/ASLWindowCore.h"
#include "plugins/spinlabel/tests/MoCoTestSupport.h"

#include <benchmark/benchmark.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <unistd.h>

namespace {

constexpr int kSide = 64, kSlices = 20, kPairs = 40, kPixels = kSide * kSide;

// Slices consecutive within each dynamic, label first: a brain-sized disc
// of tissue (control about 1000, label about 1% lower) on background noise.
class Series : public StubWinDomain {
public:
  Series() {
    std::mt19937 rng(7);
    std::normal_distribution<double> noise(0, 8);
    for (int d = 0; d < 2 * kPairs; ++d)
      for (int s = 0; s < kSlices; ++s) {
        auto im = std::make_unique<nImage>(nullptr, "asl");
        im->width = im->height = kSide;
        im->pixelCount = kPixels;
        im->Allocate();
        im->GetImageParameters()->fileType = FT_DICOM;
        im->GetImageParameters()->repetitionTime = 5000;
        for (int p = 0; p < kPixels; ++p) {
          const int x = p % kSide - kSide / 2, y = p / kSide - kSide / 2;
          const double tissue = x * x + y * y < 28 * 28 ? (d % 2 ? 1000.0 : 990.0) + 0.5 * d : 0.0;
          im->pixels[p] =
              static_cast<int16_t>(std::max(0.0, std::floor(tissue + std::fabs(noise(rng)) + 0.5)));
        }
        all.Add(im.get());
        owned.push_back(std::move(im));
      }
    for (int s = 0; s < kSlices; ++s)
      first.Add(all.getItem(s));
  }
  ImageList *getAllImageArray() override { return &all; }
  ImageList *getActiveImageArray() override { return &first; }
  nImage *getCurrentImage() override { return first.getItem(0); }
  int getSliceCount() override { return kSlices; }
  int getDynScanCount() override { return 2 * kPairs; }
  bool getSeqSlices() override { return true; }
  ImageGeometry *getSeriesGeometry() override { return &geometry.g; }

  // int32 slices, pairs, pixels, threshold; float32 scale per slice;
  // int16 [slice][pair][label, control][pixel].
  void Write(const std::string &file, int threshold, const std::vector<float> &scale) {
    std::ofstream out(file, std::ios::binary);
    const int32_t head[4] = {kSlices, kPairs, kPixels, threshold};
    out.write(reinterpret_cast<const char *>(head), sizeof head);
    out.write(reinterpret_cast<const char *>(scale.data()), static_cast<std::streamsize>(scale.size() * 4));
    for (int s = 0; s < kSlices; ++s)
      for (int d = 0; d < 2 * kPairs; ++d)
        out.write(reinterpret_cast<const char *>(all.getItem(d * kSlices + s)->pixels.get()), kPixels * 2);
  }

  ImageList all, first;

private:
  std::vector<std::unique_ptr<nImage>> owned;
  Geometry geometry;
};

Series &Data() {
  static Series series;
  return series;
}

void Configure(bool lag) {
  ASLAttrib &a = *ASLAttrib::GetInstance();
  a = ASLAttrib();
  a.MoSource = 2;
  a.fDoMoCo = false;
  a.fTimeLagCorr = lag;
}

void RunUnit(benchmark::State &state, bool lag) {
  Series &d = Data();
  Configure(lag);
  nImage image(nullptr, "out");
  image.width = image.height = kSide;
  image.pixelCount = kPixels;
  image.Allocate();
  double check = 0;
  for (auto _ : state) {
    TASLUnit unit(&d);
    unit.Execute();
    check = 0;
    for (int s = 0; s < kSlices; ++s) {
      unit.getASLSlicePixels(&image, s);
      for (int p = 0; p < kPixels; ++p)
        check += image.pixels[p];
    }
  }
  state.counters["mean_stored"] = check / (kSlices * kPixels);
}

void BM_Unit(benchmark::State &s) { RunUnit(s, false); }
void BM_UnitTimeLag(benchmark::State &s) { RunUnit(s, true); }
BENCHMARK(BM_Unit)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10)->Repetitions(3);
BENCHMARK(BM_UnitTimeLag)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Repetitions(3);

// What every control change of the window runs.
void BM_WindowRecompute(benchmark::State &state) {
  Configure(false);
  ASLWindowCore core(&Data(), nullptr);
  core.Initiate();
  core.c.labelFirst = true;
  core.setMoEstimation(0);
  core.setTagCntlImgPtrs();
  double check = 0;
  for (auto _ : state) {
    core.doImSubtrAndAvg();
    const ASLPreview p = core.updateASLImg(kSlices / 2);
    check = p.pixels[kPixels / 2 + kSide / 2];
  }
  state.counters["preview_centre"] = check;
}
BENCHMARK(BM_WindowRecompute)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10)->Repetitions(3);

// Splitting, copying, interleaving and rebuilding; Aligner does nothing.
void BM_SplitBookkeeping(benchmark::State &state) {
  ASLAttrib::GetInstance()->fSplitMoCo = true;
  ASLAttrib::GetInstance()->fInitMoCo = false;
  velm_test::FakeHost host;
  for (auto _ : state) {
    state.PauseTiming();
    auto w = std::make_unique<MoCoDomain>(kSlices, 2 * kPairs, kSide);
    FakeAligner aligner(host, *w);
    state.ResumeTiming();
    {
      TMoCoUnit unit(w.get(), &host);
      unit.MoCoSplit();
    }
    state.PauseTiming();
    w.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SplitBookkeeping)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5)->Repetitions(3);

void RunPeer(benchmark::State &state, const char *request) {
  static std::unique_ptr<PythonPeer> peer;
  static bool tried = false;
  if (!tried) {
    tried = true;
    for (const char *v : {"OPENBLAS_NUM_THREADS", "OMP_NUM_THREADS", "MKL_NUM_THREADS"})
      setenv(v, "1", 1);
    Configure(false);
    TASLUnit unit(&Data());
    std::vector<float> scale;
    for (int s = 0; s < kSlices; ++s)
      scale.push_back(unit.getQScaleFact(s));
    const std::string file =
        (std::filesystem::temp_directory_path() / ("spinlabel_bench_" + std::to_string(getpid()) + ".bin"))
            .string();
    Data().Write(file, unit.getNoiseThreshold(), scale);
    peer = PythonPeer::Start(VELM_PEER_PYTHON, {VELM_PEER_SCRIPT, file}, true);
    std::filesystem::remove(file);
  }
  if (!peer) {
    state.SkipWithError("python3 with NumPy and SciPy is not available");
    return;
  }
  double check = 0;
  for (auto _ : state) {
    std::string answer;
    double seconds = -1;
    if (!peer->Ask(request, answer) || std::sscanf(answer.c_str(), "%lf %lf", &seconds, &check) != 2) {
      state.SkipWithError("the NumPy peer stopped");
      return;
    }
    state.SetIterationTime(seconds);
  }
  state.counters["mean_stored"] = check;
}

void BM_NumPy(benchmark::State &s) { RunPeer(s, "plain"); }
void BM_SciPyTimeLag(benchmark::State &s) { RunPeer(s, "lag"); }
BENCHMARK(BM_NumPy)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5)->Repetitions(3);
BENCHMARK(BM_SciPyTimeLag)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2)->Repetitions(3);

} // namespace

int main(int argc, char **argv) {
  std::signal(SIGPIPE, SIG_IGN);
  benchmark::Initialize(&argc, argv);
  RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  rep.PrintTitle("64 x 64 x 20 pixels x 40 pairs, Execute and every slice rendered, one thread");
  rep.PrintRatio("against NumPy", "BM_NumPy", "BM_Unit", "goal: at least 2");
  rep.PrintRatio("time-lag correction, against scipy CubicSpline", "BM_SciPyTimeLag", "BM_UnitTimeLag",
                 "goal: at least 3");
  rep.PrintRatio("the window's recompute and preview, against NumPy", "BM_NumPy", "BM_WindowRecompute",
                 "goal: at least 2");
  benchmark::Shutdown();
  return 0;
}
