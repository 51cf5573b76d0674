// Setting up a loaded series (scroll parameters, the numbering of echoes,
// slices and dynamic scans, the geometry from the DICOM texts) beside numpy
// doing the same work on the same attributes: parsing the echo numbers,
// positions, orientations and times, a lexsort by echo, slice position and
// time, the numbers along each key and the affine matrix. numpy runs in a
// python3 process started by this program and timed by itself, one run per
// iteration, so process start and pipe traffic stay out of its figure.

#include "app/domain/WinDomain.h"
#include "benchsupport/PythonPeer.h"
#include "benchsupport/RatioReporter.h"
#include "parameters/GeneralSettings.h"

#include <benchmark/benchmark.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

constexpr int kEchoes = 2, kSlices = 20, kDynamics = 80, kImages = kEchoes * kSlices * kDynamics;

struct Attributes {
  int echo;
  std::string position, orientation, time;
};

// Image i: slices vary fastest, then echoes, then dynamic scans; one
// acquisition time per dynamic scan, two seconds apart.
Attributes AttributesOf(int i) {
  const int slice = i % kSlices, echo = i / kSlices % kEchoes, dynamic = i / (kSlices * kEchoes);
  const int seconds = 12 * 3600 + 2 * dynamic;
  char time[32];
  std::snprintf(time, sizeof time, "%02d%02d%02d.00", seconds / 3600, seconds / 60 % 60, seconds % 60);
  return {echo + 1, "-100.5\\-120.25\\" + std::to_string(-30 + 5 * slice) + ".0",
          "0.999848\\0.0174524\\0\\-0.0174524\\0.999848\\0", time};
}

// A window domain holding the series as the DICOM reader leaves it.
struct Series {
  WinDomain domain;
  Series() {
    ImageSeries &s = domain.imageSeries;
    s.activeImageArray = std::make_unique<ImageList>();
    for (int i = 0; i < kImages; ++i) {
      const Attributes a = AttributesOf(i);
      auto *im = new nImage(nullptr, "/data/IM" + std::to_string(i) + ".dcm");
      im->width = im->height = 256;
      im->pixelSpacingKnown = im->sliceThicknessKnown = true;
      ImagePar &p = *im->GetImageParameters();
      p.modality = MOD_MR;
      p.echoNumber = a.echo;
      p.imagePositionText = a.position;
      p.imageOrientationText = a.orientation;
      p.acquisitionTime = a.time;
      p.pixelSpacingRow = p.pixelSpacingColumn = 0.9375f;
      p.sliceSpacing = 5;
      p.echoTime = 30;
      p.repetitionTime = 1500;
      s.activeImageArray->Add(im);
    }
    s.imageCount = kImages;
    domain.currentImage = s.activeImageArray->First();
  }
  // Back to a fresh load: no all-image or sorted arrays.
  void Reset() {
    ImageSeries &s = domain.imageSeries;
    s.allImageArray.reset();
    s.teSortImageArray.reset();
    s.sliceSortImageArray.reset();
    s.dynScanSortImageArray.reset();
    s.teCount = kEchoes;
    s.sliceCount = kSlices;
    s.dynScanCount = kDynamics;
  }
  void SetupScroll() { domain.imageSeries.setupScrollParameters(&domain); }
  void Number() {
    ImageSeries &s = domain.imageSeries;
    s.teCount = kEchoes;
    s.sliceCount = kSlices;
    s.dynScanCount = kDynamics;
    s.allImageArray = std::make_unique<ImageList>();
    s.allImageArray->copyList(s.activeImageArray.get(), kImages);
    s.setupSortedImageArrays();
    s.updateSortedArray(domain.getCurrentImage());
  }
  bool Extract() { return domain.extractDicomImageGeometry(); }
};

Series &TheSeries() {
  static Series s;
  return s;
}

void BM_SeriesSetup(benchmark::State &state) {
  Series &s = TheSeries();
  for (auto _ : state) {
    s.Reset();
    s.SetupScroll();
    benchmark::DoNotOptimize(s.Extract());
    s.Number();
  }
}
BENCHMARK(BM_SeriesSetup)->Unit(benchmark::kMillisecond)->UseRealTime();

// The three steps apart, to show where the time goes.
void BM_SetupScrollParameters(benchmark::State &state) {
  Series &s = TheSeries();
  for (auto _ : state) {
    s.Reset();
    s.SetupScroll();
  }
}
BENCHMARK(BM_SetupScrollParameters)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_Numbering(benchmark::State &state) {
  Series &s = TheSeries();
  for (auto _ : state)
    s.Number();
}
BENCHMARK(BM_Numbering)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ExtractDicomImageGeometry(benchmark::State &state) {
  Series &s = TheSeries();
  s.Reset();
  for (auto _ : state)
    benchmark::DoNotOptimize(s.Extract());
}
BENCHMARK(BM_ExtractDicomImageGeometry)->Unit(benchmark::kMicrosecond)->UseRealTime();

// ---- The numpy peer

const char *const kPeerScript = R"PY(
import sys, time
import numpy as np
rows = [l.split('|') for l in open(sys.argv[1]).read().splitlines()]
echo = [r[0] for r in rows]
pos = [r[1] for r in rows]
ori = [r[2] for r in rows]
acq = [r[3] for r in rows]
dims = np.array([0.9375, 0.9375, 5.0, 1.0])

def work():
    e = np.array(echo, dtype=np.int64)
    p = np.array('\\'.join(pos).split('\\'), dtype=np.float64).reshape(-1, 3)
    o = np.array('\\'.join(ori).split('\\'), dtype=np.float64).reshape(-1, 6)
    t = np.array(acq, dtype=np.float64)
    row, col = o[0, :3], o[0, 3:]
    normal = np.cross(row, col)
    slicepos = p @ normal
    order = np.lexsort((t, slicepos, e))
    numbers = [np.unique(k, return_inverse=True)[1] + 1 for k in (e, np.round(slicepos, 3), t)]
    a = np.eye(4)
    a[0, :3], a[1, :3], a[2, :3] = row, col, normal
    m = np.linalg.inv(a) * dims
    m[:3, 3] = p[order[0]]
    return order, numbers, m

sys.stdout.write('ready\n')
sys.stdout.flush()
for line in sys.stdin:
    start = time.perf_counter()
    work()
    sys.stdout.write('%.9f\n' % (time.perf_counter() - start))
    sys.stdout.flush()
)PY";

// python3 with numpy behind two pipes; null when it cannot start.
class NumpyPeer {
public:
  static NumpyPeer *Get() {
    static std::unique_ptr<NumpyPeer> peer = Start();
    return peer.get();
  }
  ~NumpyPeer() {
    python.reset();
    std::remove(dataFile.c_str());
  }
  // The peer's own seconds for one run; negative when it failed.
  double Run() {
    std::string answer;
    return python->Ask("run", answer) ? std::atof(answer.c_str()) : -1;
  }

private:
  static std::unique_ptr<NumpyPeer> Start() {
    auto peer = std::unique_ptr<NumpyPeer>(new NumpyPeer());
    const char *tmp = std::getenv("TMPDIR");
    peer->dataFile =
        std::string(tmp && *tmp ? tmp : "/tmp") + "/velm_series_bench_" + std::to_string(getpid());
    {
      std::ofstream out(peer->dataFile);
      for (int i = 0; i < kImages; ++i) {
        const Attributes a = AttributesOf(i);
        out << a.echo << '|' << a.position << '|' << a.orientation << '|' << a.time << '\n';
      }
    }
    peer->python = PythonPeer::StartScript(VELM_PEER_PYTHON, kPeerScript, {peer->dataFile});
    if (!peer->python)
      return nullptr; // no numpy: the script stopped at its import
    return peer;
  }
  NumpyPeer() = default;

  std::unique_ptr<PythonPeer> python;
  std::string dataFile;
};

void BM_NumpySeriesSetup(benchmark::State &state) {
  NumpyPeer *peer = NumpyPeer::Get();
  if (!peer) {
    state.SkipWithError("python3 with numpy is not available");
    return;
  }
  for (auto _ : state) {
    const double seconds = peer->Run();
    if (seconds < 0) {
      state.SkipWithError("the numpy peer stopped");
      return;
    }
    state.SetIterationTime(seconds);
  }
}
BENCHMARK(BM_NumpySeriesSetup)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace

int main(int argc, char **argv) {
  // A peer that died must fail its case, not end the program.
  std::signal(SIGPIPE, SIG_IGN);
  benchmark::Initialize(&argc, argv);
  RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  rep.PrintTitle("Series set-up time / numpy time, 3,200 images (2 echoes x 20 slices x 80 dynamics)");
  rep.PrintRatio("set-up, numbering and geometry", "BM_SeriesSetup", "BM_NumpySeriesSetup",
                 "goal: at most 1.0");
  benchmark::Shutdown();
  return 0;
}
