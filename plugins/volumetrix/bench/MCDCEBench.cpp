// The Mo and R2 fits of the DCE input series: 128 x 128 pixels x 20 slices x
// 40 dynamics x 3 echoes (TE 10, 30, 50 ms), 13.1 M log-linear fits on one
// thread, against NumPy's vectorised fit of the same stored values. The fit
// is timed apart from the building of the two output series.
#include "app/domain/WinDomain.h"
#include "benchsupport/RatioReporter.h"
#include "parameters/MCAttrib.h"
#include "pixstore/ImagePar.h"
#include "pixstore/nImage.h"
#include "plugins/volumetrix/multichannel/DynamicAnalyzer.h"
#include "plugins/volumetrix/multichannel/TMCDomain.h"
#include "utilities/math/MathUtils.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

// 40 dynamics of 3 echoes make 120 volumes, or 2,400 images of 16,384 pixels.
constexpr int kW = 128, kH = 128, kSlices = 20, kDynamics = 40, kEchoes = 3;
// The Python script below repeats these echo times in its own te array; both must change together.
const float kTE[kEchoes] = {10, 30, 50};

// R2 runs from 10 to 60 per second across the columns, and the signal at echo time 0 grows with
// row, slice and dynamic. The first pixel at TE 10 is 300 * exp(-0.1), stored as 271. Values lie
// between 15 and about 9,632, so they fit 16 bits and the logarithm never meets a zero.
int16_t Signal(int c, int r, int s, int d, int e) {
  const double r2 = 10.0 + 50.0 * c / (kW - 1);
  const double s0 = 300.0 + 9000.0 * r / (kH - 1) + 40.0 * s + 15.0 * d;
  return static_cast<int16_t>(std::lround(s0 * std::exp(-kTE[e] * r2 / 1000.0)));
}

// Builds a series in memory without reading files. With filled false the pixels are left as
// Allocate leaves them, which is enough for the structural series because just its geometry is set
// up here.
std::unique_ptr<WinDomain> Series(int volumes, bool filled) {
  auto d = std::make_unique<WinDomain>();
  ImageSeries &s = d->imageSeries;
  s.allImageArray = std::make_unique<ImageList>();
  s.activeImageArray = std::make_unique<ImageList>();
  // Slices run fastest, so slice z of volume v is image v * 20 + z. Echoes run faster than
  // dynamics: volume 7 is dynamic 2, echo 1, with TE 30.
  for (int v = 0; v < volumes; ++v)
    for (int z = 0; z < kSlices; ++z) {
      auto *im = new nImage(nullptr, "/bench/IM_" + std::to_string(v) + "_" + std::to_string(z) + ".dcm");
      im->width = kW;
      im->height = kH;
      im->pixelCount = kW * kH;
      im->Allocate();
      if (filled)
        for (int r = 0; r < kH; ++r)
          for (int c = 0; c < kW; ++c)
            im->pixels[c + kW * r] = Signal(c, r, z, v / kEchoes, v % kEchoes);
      im->GetImageParameters()->echoTime = kTE[v % kEchoes];
      s.allImageArray->Add(im);
      // The active list gets the first volume, as the same image pointers that are in the full
      // list.
      if (v == 0)
        s.activeImageArray->Add(im);
    }
  s.imageCount = volumes * kSlices;
  s.sliceCount = kSlices;
  // Echoes count as dynamic scans here, so the functional series has 120 of them, not 40.
  s.dynScanCount = volumes;
  s.seqSlices = true;
  if (volumes > 1)
    d->setMultiDim(WinDomain::SERIES_SLICE, WinDomain::SERIES_DYNSCAN);
  d->setCurrentImageOnly(s.activeImageArray->First());
  return d;
}

// Linux gives ru_maxrss in kilobytes. It is a high-water mark that never falls, so a difference
// shows only growth beyond the earlier peak.
long PeakRssKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// The session on both series, and the functional series sorted into volumes.
DynamicAnalyzer *Sorted(TMCDomain &session, WinDomain *structural, WinDomain *functional) {
  // The session gets both series first, then the shared analyzer gets them, and sorting comes last
  // because it works on what was set. The callers drop the analyzer with deleteInstance while both
  // series still exist.
  session.setMPRDomain(structural, false);
  session.setFuncDomain(functional);
  DynamicAnalyzer *da = DynamicAnalyzer::getInstance();
  da->setInterface(structural, false, true);
  da->setInterface(functional, false, false);
  da->setupSortedImageArray(false);
  return da;
}

void BM_MakeDCEInputDomainData(benchmark::State &state) {
  auto structural = Series(1, false);
  auto functional = Series(kDynamics * kEchoes, true);
  // These settings live in a shared object and outlast the benchmark; BM_OurFit sets the same
  // values, so it does not depend on running after this one.
  MCAttrib::GetInstance()->numR2Maps = 1;
  MCAttrib::GetInstance()->numDCEMaps = 1;
  double fitSeconds = 0.0, extraMb = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    TMCDomain session;
    DynamicAnalyzer *da = Sorted(session, structural.get(), functional.get());
    // Taken after sorting, so the input series and the sorted arrays are already part of the
    // baseline.
    const long before = PeakRssKb();
    state.ResumeTiming();
    da->makeDCEInputDomainData();
    state.PauseTiming();
    fitSeconds = da->getLastFitSeconds();
    // Beyond the two output series (2 x 13.1 M x 2 bytes).
    extraMb = (PeakRssKb() - before) / 1024.0 - 2.0 * kW * kH * kSlices * kDynamics * 2 / 1048576.0;
    functional->clearContainedDomains();
    DynamicAnalyzer::deleteInstance();
    state.ResumeTiming();
  }
  state.counters["fit_s"] = fitSeconds;
  state.counters["peak_rss_beyond_outputs_MB"] = extraMb;
  // The divisor is 13,107,200 fits, so a fit time of 1.31 s is about 100 ns each.
  state.counters["ns_per_fit"] = fitSeconds * 1e9 / (static_cast<double>(kW) * kH * kSlices * kDynamics);
}
BENCHMARK(BM_MakeDCEInputDomainData)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Our fit alone, as its own case for the ratio.
void BM_OurFit(benchmark::State &state) {
  auto structural = Series(1, false);
  auto functional = Series(kDynamics * kEchoes, true);
  MCAttrib::GetInstance()->numR2Maps = 1;
  MCAttrib::GetInstance()->numDCEMaps = 1;
  // Session and sorting are set up once, outside the loop, since the time used is the analyzer's
  // own.
  TMCDomain session;
  DynamicAnalyzer *da = Sorted(session, structural.get(), functional.get());
  for (auto _ : state) {
    da->makeDCEInputDomainData();
    // The time comes from the analyzer's measurement of the fit, so creating the output series
    // does not count against the NumPy figure.
    state.SetIterationTime(da->getLastFitSeconds());
    functional->clearContainedDomains();
  }
  DynamicAnalyzer::deleteInstance();
}
BENCHMARK(BM_OurFit)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(3);

// A closed-form least squares line through the logarithms. The centred echo times are -20, 0 and
// 20, with a square sum of 800, so a logarithm falling by 2 from first to last echo gives a slope
// of -0.05 and an R2 of 50. Loading and converting the file happen before the clock starts; the
// middle of three sorted times is written out.
const char *kNumPyFit = R"(
import sys, time
import numpy as np
v = np.fromfile(sys.argv[1], dtype=np.int16).astype(np.float64).reshape(-1, 3)
te = np.array([10.0, 30.0, 50.0])
times = []
for _ in range(3):
    start = time.perf_counter()
    y = np.log(np.maximum(v, 1e-30))
    y[v <= 0] = 0.0
    tc = te - te.mean()
    slope = (y @ tc) / (tc @ tc)
    intercept = y.mean(axis=1) - slope * te.mean()
    r2 = -1000.0 * slope
    mo = np.where(intercept > 0, np.exp(intercept), 0.0)
    times.append(time.perf_counter() - start)
times.sort()
open(sys.argv[2], "w").write("%.9f" % times[1])
)";

void BM_NumPyFit(benchmark::State &state) {
  // The process id in the name keeps two runs at the same time out of each other's files.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("mcdce_bench_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    // The enclosing block closes this stream, and so flushes it, before Python reads the file.
    std::ofstream values(dir / "v.i16", std::ios::binary);
    for (int d = 0; d < kDynamics; ++d)
      for (int s = 0; s < kSlices; ++s)
        for (int p = 0; p < kW * kH; ++p)
          for (int e = 0; e < kEchoes; ++e) {
            // The echo index runs fastest, so reshape(-1, 3) gets one pixel per row. Position p =
            // 300 is column 44 of row 2.
            const int16_t v = Signal(p % kW, p / kW, s, d, e);
            values.write(reinterpret_cast<const char *>(&v), sizeof v);
          }
    std::ofstream(dir / "fit.py") << kNumPyFit;
  }
  const std::string command = std::string(VELM_PEER_PYTHON) + " " + (dir / "fit.py").string() + " " +
                              (dir / "v.i16").string() + " " + (dir / "t.txt").string();
  // A missing interpreter, a missing numpy and an error in the script all end here, and the case
  // is skipped without a time.
  if (std::system(command.c_str()) != 0) {
    state.SkipWithError("python3 with numpy is not available");
    std::filesystem::remove_all(dir);
    return;
  }
  double seconds = 0.0;
  std::ifstream(dir / "t.txt") >> seconds;
  std::filesystem::remove_all(dir);
  // Reports the time measured inside Python, so starting the interpreter is not part of it.
  for (auto _ : state)
    state.SetIterationTime(seconds);
}
BENCHMARK(BM_NumPyFit)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  rep.PrintTitle("Mo and R2 of 128 x 128 x 20 slices x 40 dynamics x 3 echoes (13.1 M fits, one thread)");
  // The ratio uses BM_OurFit; BM_MakeDCEInputDomainData, which also times the building of the
  // outputs, stands outside it.
  rep.PrintRatio("fit time / NumPy vectorised fit time", "BM_OurFit", "BM_NumPyFit", "goal: at most 0.6");
  benchmark::Shutdown();
  return 0;
}
