// The exact SPGR conversion of the dynamic curve beside the same formula
// vectorised in NumPy (bench/sir1_peer.py) on the same float values, and the
// panel's reaction to a new cursor-trace curve with its chart open
// (conversion and redraw), offscreen.

#include "benchsupport/PythonPeer.h"
#include "benchsupport/RatioReporter.h"
#include "pixstore/tests/StubWinDomain.h"
#include "plugins/layerblend/MCVolRendPanel.h"
#include "plugins/layerblend/ui/TMCVolRendFrame.h"
#include "plugins/mcshared/tests/RecordingMCDomain.h"
#include "regionkit/ui/RoiChart.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>

#include <benchmark/benchmark.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <unistd.h>
#include <vector>

namespace {

// Together 6 million floats, or 24 MB, stored curve after curve.
constexpr int kCurves = 100000;
constexpr int kSamples = 60;

// baselineEnd 4 matches the five flat samples that open each curve in Curves(). TD stays unset
// because mode 0 does not read it.
SIR1Parameters Parameters() {
  SIR1Parameters p;
  p.baselineEnd = 4;
  p.flipAngle = 20;
  p.TR = 30;
  p.T10 = 1300;
  p.linear = false;
  return p;
}

// Enhancing SPGR curves with noise: a baseline, then a rise and washout.
const std::vector<float> &Curves() {
  static const std::vector<float> curves = [] {
    std::vector<float> v(static_cast<size_t>(kCurves) * kSamples);
    std::mt19937 rng(7);
    std::normal_distribution<float> noise(0.0f, 2.0f);
    // These repeat the flip angle, TR and T10 of Parameters(); change both together, or the
    // conversion no longer inverts the signal it is given.
    const double a = 20 * 3.1415927 / 180, tr = 30, r10 = 1000.0 / 1300;
    // The forward signal equation that mode 0 of ConvertSIR1 solves for R1, scaled to 1000.
    auto spgr = [&](double r1) {
      const double e = std::exp(-tr * r1 / 1000);
      return 1000 * std::sin(a) * (1 - e) / (1 - std::cos(a) * e);
    };
    for (int c = 0; c < kCurves; ++c) {
      // Peaks run from 0.2 to about 3.17 and repeat every 97 curves.
      const double peak = 0.2 + 3.0 * (c % 97) / 97.0;
      for (int i = 0; i < kSamples; ++i) {
        // Time starts after the five baseline samples. t * exp(1 - t) reaches its maximum of 1 at
        // t = 1, so sample 15 has the full peak and sample 25 about 74% of it.
        const double t = i < 5 ? 0 : (i - 5) / 10.0;
        v[static_cast<size_t>(c) * kSamples + i] =
            static_cast<float>(spgr(r10 + peak * t * std::exp(1 - t))) + noise(rng);
      }
    }
    return v;
  }();
  return curves;
}

// Converts curve by curve on one thread into a buffer allocated outside the timed loop.
void BM_ConvertSIR1Exact(benchmark::State &state) {
  const std::vector<float> &in = Curves();
  std::vector<float> out(in.size());
  const SIR1Parameters p = Parameters();
  for (auto _ : state) {
    for (int c = 0; c < kCurves; ++c)
      ConvertSIR1(in.data() + static_cast<size_t>(c) * kSamples, kSamples,
                  out.data() + static_cast<size_t>(c) * kSamples, 0, p);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(in.size()));
}

// The peer is static, so it and its loaded data survive repeated calls. If the start failed, the
// pointer is still null and the next call tries again.
void BM_NumPySIR1Exact(benchmark::State &state) {
  static std::unique_ptr<PythonPeer> peer;
  if (!peer) {
    for (const char *v : {"OPENBLAS_NUM_THREADS", "OMP_NUM_THREADS", "MKL_NUM_THREADS"})
      setenv(v, "1", 1);
    const std::string file =
        (std::filesystem::temp_directory_path() / ("layerblend_bench_" + std::to_string(getpid()) + ".bin"))
            .string();
    {
      const SIR1Parameters p = Parameters();
      std::ofstream f(file, std::ios::binary);
      // The peer script has to read this exact layout: three 32-bit integers, three doubles, then
      // the floats, so the curves begin at byte 36 in the machine's own byte order.
      const int32_t head[3] = {kCurves, kSamples, p.baselineEnd};
      const double par[3] = {static_cast<double>(p.flipAngle), p.TR, p.T10};
      f.write(reinterpret_cast<const char *>(head), sizeof head);
      f.write(reinterpret_cast<const char *>(par), sizeof par);
      f.write(reinterpret_cast<const char *>(Curves().data()),
              static_cast<std::streamsize>(Curves().size() * sizeof(float)));
    }
    peer = PythonPeer::Start(VELM_NUMPY_PYTHON, {LAYERBLEND_PEER_SCRIPT, file}, true);
    std::filesystem::remove(file);
  }
  if (!peer) {
    state.SkipWithError("python3 with NumPy is not available");
    return;
  }
  for (auto _ : state) {
    std::string answer;
    double seconds = -1, mean = 0;
    // Both numbers must parse for the answer to count, though the mean is not used further.
    if (!peer->Ask("convert", answer) || std::sscanf(answer.c_str(), "%lf %lf", &seconds, &mean) != 2) {
      state.SkipWithError("the NumPy peer stopped");
      return;
    }
    state.SetIterationTime(seconds);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(Curves().size()));
}

// Stands in for a viewer window that hands out the domain under one key and null for others. The
// cookie is a void pointer, so it must be stored as a TMCDomainInterface pointer; the address of
// the derived object could differ.
class CookieWindow : public StubWinDomain {
public:
  void *cookie = nullptr;
  void *getCookie(std::string key) override { return key == "MCDomainInterface" ? cookie : nullptr; }
};

// Aspect 12 with the chart open: the 60-point curve converted and redrawn.
void BM_CurveAspectChartOpen(benchmark::State &state) {
  RecordingMCDomain domain;
  CookieWindow window;
  window.cookie = static_cast<TMCDomainInterface *>(&domain);
  std::list<float> curve(Curves().begin(), Curves().begin() + kSamples);
  // The domain is given the list's address, so editing curve in the loop changes what the panel
  // reads at the next notification.
  domain.r_getMCDynVoxelList = &curve;
  domain.r_getActiveDispWin = 4;
  QWidget host;
  host.resize(495, 886);
  auto *frame = new TMCVolRendFrame(&host);
  frame->SetWinDomain(&window);
  frame->Show();
  frame->ChartPanel->show();
  frame->SIConvComboBox->setCurrentIndex(0);
  host.show();
  float shift = 0;
  for (auto _ : state) {
    // A new curve each time, so that the chart always redraws.
    shift += 1.0f;
    curve.back() = 900.0f + shift;
    // Empties the log of recorded calls, which would otherwise grow with every iteration.
    domain.calls.clear();
    domain.notify(Domain::makeAspectSet(12));
    QApplication::processEvents();
  }
  // Deleted by hand before the locals go: host is destroyed first among the locals, but the frame
  // also refers to window and domain. Qt takes a deleted child off its parent, so host does not
  // delete it twice.
  delete frame;
}

} // namespace

BENCHMARK(BM_ConvertSIR1Exact)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_NumPySIR1Exact)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_CurveAspectChartOpen)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(200);

void PrintStripRatios(RatioReporter &rep);
void PrintCurveRatios(RatioReporter &rep);

int main(int argc, char **argv) {
  // Writing to a peer that has died would otherwise end the whole program by signal; now the write
  // fails with an error instead.
  std::signal(SIGPIPE, SIG_IGN);
  // Must precede QApplication, which picks its platform plugin in the constructor. A value already
  // in the environment is kept.
  if (!std::getenv("QT_QPA_PLATFORM"))
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Qt is shown the program name alone, so the benchmark flags are left in argv for Initialize.
  int qargc = 1;
  QApplication app(qargc, argv);
  benchmark::Initialize(&argc, argv);
  RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  rep.PrintTitle("Exact SPGR conversion, 1e5 curves of 60 samples, against NumPy on the same values");
  rep.PrintRatio("convertSIR1, one thread", "BM_NumPySIR1Exact", "BM_ConvertSIR1Exact", "goal: at least 1.8");
  // Multiplied by 1000 to print milliseconds: 0.004 becomes 4.000.
  const double ms = rep.Get("BM_CurveAspectChartOpen") * 1000;
  std::printf("  aspect 12 with the chart open: %.3f ms per notification (goal: under 5 ms)\n", ms);
  PrintStripRatios(rep);
  PrintCurveRatios(rep);
  benchmark::Shutdown();
  return 0;
}
