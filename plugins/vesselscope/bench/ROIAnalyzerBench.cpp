// The region curve analyser: the mean-curve extraction over a dual-echo
// series of 128 x 128 x 20 voxels x 60 dynamics beside the same extraction
// vectorised in NumPy (bench/meancurves_peer.py), and the gamma-variate fit of
// one curve beside Eigen's Levenberg-Marquardt from the same start values on
// the same points. Dropping the same series on the VAI window's functional
// panel (the checks, the domain's functional series, Volumetrix's action 5
// as a stub and the extraction) beside the NumPy extraction alone.

#include "app/domain/ImageSeries.h"
#include "benchsupport/PythonPeer.h"
#include "benchsupport/RatioReporter.h"
#include "modloader/VLMHostInterface.h"
#include "parameters/MCAttrib.h"
#include "plugins/vesselscope/ROIAnalyzer.h"
#include "plugins/vesselscope/VAIStripRules.h"
#include "plugins/vesselscope/tests/VesselFakes.h"
#include "testsupport/FakeHost.h"
#include "utilities/math/MathUtils.h"

#include <benchmark/benchmark.h>
#include <unsupported/Eigen/LevenbergMarquardt>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kSide = 128, kSlices = 20, kDynamics = 60, kEchoes = 2;
constexpr float kTE[2] = {30.0f, 100.0f};

// Zero up to t = 12, then a rise and fall scaled so that the maximum equals peak. At t = 16.5, d /
// 4.5 is 1 and both factors are 1; at t = 21 the value is 8 * exp(-3), about 0.4 of peak.
double Bolus(double t, double peak) {
  const double d = t - 12.0;
  return d > 0 ? peak * std::pow(d / 4.5, 3.0) * std::exp(3.0 * (1.0 - d / 4.5)) : 0.0;
}

// A head of tissue on a dark background: bolus curves in most of it, flat
// and late-rising ones in two bands, noise everywhere.
double HeadValue(int x, int y, int, int t, int e) {
  // One generator serves all calls, so a voxel's noise depends on the order in which the series is
  // filled. The fixed seed repeats the data from run to run, but a second series built in the same
  // run would get different noise.
  static std::mt19937 rng(20261228);
  std::normal_distribution<double> noise(0.0, 8.0);
  x -= kSide / 2;
  y -= kSide / 2;
  if (x * x + y * y >= 55 * 55)
    return 20.0 + std::fabs(noise(rng));
  const double s0 = (e == 0 ? 1400.0 : 900.0) + 3.0 * x;
  // Inside the circle the row picks the curve. Rows below -40 are flat. Rows above 40 jump to 1.3
  // * s0 from dynamic 45 and follow the bolus until then. For the bolus, kTE is turned from ms
  // into s: echo 0 at x = 0 falls from 1400 to about 1400 * exp(-0.03 * 8) = 1101.
  double value;
  if (y < -40)
    value = 0.7 * s0;
  else if (y > 40 && t >= 45)
    value = 1.3 * s0;
  else
    value = s0 * std::exp(-kTE[e] * 1e-3 * Bolus(t * 1.5, 8.0 + 0.05 * (x & 15)));
  return value + noise(rng);
}

// The raw file of meancurves_peer.py: int32 nx, ny, nz, n, echoes, B, noise
// level; float32 echo times (s); int16 values [volume][slice][pixel].
void Write(const MCVolumeList &volumes, const std::string &file, int noiseLevel) {
  std::ofstream out(file, std::ios::binary);
  const int32_t head[7] = {kSide, kSide, kSlices, kDynamics, kEchoes, 2, noiseLevel};
  const float te[2] = {kTE[0] / 1000.0f, kTE[1] / 1000.0f};
  // Values go out in the machine's own byte order without padding: 28 bytes of integers and 8
  // bytes of echo times, so the pixels start at byte 36.
  out.write(reinterpret_cast<const char *>(head), sizeof head);
  out.write(reinterpret_cast<const char *>(te), sizeof te);
  for (const ImageList *list : volumes)
    for (int s = 0; s < kSlices; ++s)
      out.write(reinterpret_cast<const char *>(list->getItem(s)->pixels.get()),
                static_cast<std::streamsize>(sizeof(int16_t)) * kSide * kSide);
}

// The series as the strip drops it: already dynamic, two echo times.
class DroppedSeries : public FuncWindow {
public:
  using FuncWindow::FuncWindow;
  ImageSeries imageSeries;
  bool isMultiDim() override { return true; }
  ImageSeries *getImageSeries() override { return &imageSeries; }
};

// The analyser is a singleton that keeps the address of host, and mc points into series, so a
// Setup has to outlive the analyser's use of it.
struct Setup {
  DroppedSeries series{kSide, kSlices, kDynamics, kEchoes, HeadValue};
  FakeMCDomain mc;
  HostWindow host{&mc};
  Setup() {
    series.imageSeries.teCount = kEchoes;
    mc.volumes = &series.volumes;
    mc.funcDomain = &series;
    ROIAnalyzer::getInstance()->setInterface(&host);
  }
};

// The first call builds the series and binds the analyser to it. Later calls only return the
// object and do not bind again, which matters once another case has changed the binding.
Setup &Data() {
  static Setup setup;
  return setup;
}

// A single figure reported by the extraction, the drop and the NumPy peer, so that a difference in
// results shows beside the times.
double CurveSum(const ROIAnalyzer &a) {
  double sum = 0;
  for (float v : a.fMeanCurve1)
    sum += v;
  for (float v : a.fMeanCurve2)
    sum += v;
  return sum;
}

void BM_ExtractMeanCurves(benchmark::State &state) {
  // Called for its side effect: when this case runs first, the analyser is not bound yet.
  Data();
  ROIAnalyzer &a = *ROIAnalyzer::getInstance();
  for (auto _ : state)
    benchmark::DoNotOptimize(a.extractMeanCurves());
  // Counts voxels, not samples: 128 * 128 * 20 = 327680 a pass, whatever the dynamics and echoes.
  state.SetItemsProcessed(state.iterations() * kSide * kSide * kSlices);
  state.counters["curve_sum"] = CurveSum(a);
  state.counters["noise"] = a.fNoiseLevel;
}
BENCHMARK(BM_ExtractMeanCurves)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_NumPyMeanCurves(benchmark::State &state) {
  // Static, so that a repeated call of this function reuses the running peer and does not write
  // the file again.
  static std::unique_ptr<PythonPeer> peer;
  if (!peer) {
    // Holds NumPy's maths libraries to one thread. The peer inherits the environment, so this has
    // to come before Start.
    for (const char *v : {"OPENBLAS_NUM_THREADS", "OMP_NUM_THREADS", "MKL_NUM_THREADS"})
      setenv(v, "1", 1);
    ROIAnalyzer &a = *ROIAnalyzer::getInstance();
    Data();
    // The file header carries the noise level, which the extraction determines. Without this run,
    // a filter selecting only this case would write the level from before any extraction.
    a.extractMeanCurves();
    const std::string file =
        (std::filesystem::temp_directory_path() / ("vesselscope_bench_" + std::to_string(getpid()) + ".bin"))
            .string();
    Write(Data().series.volumes, file, a.fNoiseLevel);
    peer = PythonPeer::Start(VELM_NUMPY_PYTHON, {VESSELSCOPE_PEER_SCRIPT, file}, true);
    std::filesystem::remove(file);
  }
  if (!peer) {
    state.SkipWithError("python3 with NumPy is not available");
    return;
  }
  double sum = 0;
  for (auto _ : state) {
    std::string answer;
    double seconds = -1;
    // The answer has to hold two numbers, the peer's seconds and its curve sum. Anything less ends
    // the case, so the -1 is never recorded as a time.
    if (!peer->Ask("extract", answer) || std::sscanf(answer.c_str(), "%lf %lf", &seconds, &sum) != 2) {
      state.SkipWithError("the NumPy peer stopped");
      return;
    }
    // The time is the one the peer reports, so the exchange with it is not counted. It takes
    // effect through UseManualTime in the registration.
    state.SetIterationTime(seconds);
  }
  state.SetItemsProcessed(state.iterations() * kSide * kSide * kSlices);
  state.counters["curve_sum"] = sum;
}
BENCHMARK(BM_NumPyMeanCurves)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// ---- The drop on the functional panel

class DropDomain : public FakeMCDomain {
public:
  // Keeps the window that the drop hands over, which the benchmark compares with the dropped
  // series after its loop.
  void setFuncDomain(WinDomainInterface *w) override { funcDomain = w; }
};

// The analyser's series, dropped on the panel.
struct DropSetup {
  DropDomain mc;
  HostWindow window{&mc};
  velm_test::FakeHost host;
  DropSetup() {
    // Points at the shared series without copying it. Data() is complete before this constructor
    // ends, so its static object is destroyed after this one and the pointer stays valid.
    mc.volumes = &Data().series.volumes;
    host.Add("Volumetrix"); // action 5 does nothing
  }
};

void BM_DropDualEchoSeries(benchmark::State &state) {
  static DropSetup setup;
  ROIAnalyzer &a = *ROIAnalyzer::getInstance();
  // Has to follow the construction of setup, since a first call of Data() in there binds the
  // analyser to the other host.
  a.setInterface(&setup.window);
  for (auto _ : state) {
    // Each pass starts with no functional series, so the check after the loop can succeed only if
    // the last drop set it.
    setup.mc.funcDomain = nullptr;
    vaistrip::DisplayNonMPRDomain(&setup.host, &setup.mc, &Data().series);
    benchmark::DoNotOptimize(a.fMeanCurve1.data());
  }
  if (setup.mc.funcDomain != &Data().series)
    state.SkipWithError("the series was not taken");
  state.SetItemsProcessed(state.iterations() * kSide * kSide * kSlices);
  state.counters["curve_sum"] = CurveSum(a);
  // Back to the analyser's own series for the other cases.
  a.setInterface(&Data().host);
}
BENCHMARK(BM_DropDualEchoSeries)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// ---- One gamma-variate fit

constexpr float kDt = 1.5f;

// A local generator with a fixed seed gives both fits the same curve. The clean curve starts at 12
// s and peaks at d = 4.5, dynamic 11, with 2 * 91.125 * exp(-3), about 9.1.
std::vector<float> NoisyCurve() {
  std::mt19937 rng(7);
  std::normal_distribution<double> noise(0.0, 0.27);
  std::vector<float> c(kDynamics);
  for (int i = 0; i < kDynamics; ++i) {
    const double d = i * kDt - 12.0;
    c[static_cast<size_t>(i)] =
        static_cast<float>((d > 0 ? 2.0 * d * d * d * std::exp(-d / 1.5) : 0.0) + noise(rng));
  }
  return c;
}

void BM_GammaFit(benchmark::State &state) {
  // The perfusion attributes are shared, so they go back to their defaults and no earlier setting
  // can influence the fit.
  VAIAttrib::Perfusion() = PerfusionAttrib();
  ROIAnalyzer &a = *ROIAnalyzer::getInstance();
  // Three samples a dynamic is why out holds 3 * 60 = 180 values. The setting lives in the shared
  // analyser and is put back to 1 after the loop.
  a.fSamplesPerInterval = 3;
  std::vector<float> curve = NoisyCurve(), out(3 * kDynamics);
  for (auto _ : state) {
    a.doGammaFit(curve.data(), kDynamics, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  a.fSamplesPerInterval = 1;
  state.counters["alpha"] = a.fGammaAlpha;
}
BENCHMARK(BM_GammaFit)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(0.2);

struct GammaFunctor : Eigen::DenseFunctor<double> {
  // The base is initialised before the members, so xs.size() is read before xs is moved from.
  GammaFunctor(std::vector<double> xs, std::vector<double> ys)
      : DenseFunctor<double>(4, static_cast<int>(xs.size())), x(std::move(xs)), y(std::move(ys)) {}
  // Residual is model minus data, for a = onset, exponent, rate, scale. Up to the onset the model
  // is 0, which also keeps pow away from a negative base.
  int operator()(const InputType &a, ValueType &f) const {
    for (size_t k = 0; k < x.size(); ++k) {
      const double d = x[k] - a[0];
      f[static_cast<Eigen::Index>(k)] = (d > 0 ? a[3] * std::pow(d, a[1]) * std::exp(-a[2] * d) : 0.0) - y[k];
    }
    return 0;
  }
  int df(const InputType &a, JacobianType &j) const {
    for (size_t k = 0; k < x.size(); ++k) {
      const Eigen::Index r = static_cast<Eigen::Index>(k);
      const double d = x[k] - a[0];
      // Up to the onset the model is constantly 0, so its derivatives are 0, and a[1] / d and
      // log(d) would not be finite at d = 0. The row still has to be written, or it would keep old
      // values.
      if (d <= 0) {
        j.row(r).setZero();
        continue;
      }
      const double core = std::pow(d, a[1]) * std::exp(-a[2] * d), v = a[3] * core;
      // The onset enters through d = x - a[0], which turns the sign of the slope. With exponent 3
      // and rate 2/3 it is zero at d = 4.5, the peak.
      j(r, 0) = (a[2] - a[1] / d) * v;
      j(r, 1) = std::log(d) * v;
      j(r, 2) = -d * v;
      j(r, 3) = core;
    }
    return 0;
  }
  std::vector<double> x, y;
};

void BM_EigenGammaFit(benchmark::State &state) {
  // The analyser's fit points and start values.
  const std::vector<float> curve = NoisyCurve();
  const int m = kDynamics - 2;
  // These arrays count from 1 and leave element 0 unused, hence the extra one. The first two
  // dynamics are left out: s[1] is curve[2] and s[58] is curve[59].
  std::vector<float> s(static_cast<size_t>(m) + 1), xw(s.size()), yw(s.size());
  for (int k = 1; k <= m; ++k)
    s[static_cast<size_t>(k)] = curve[static_cast<size_t>(k + 1)];
  // Smoothing serves only the choice of window and start values; the points fitted below come from
  // the unsmoothed curve.
  MathUtils::LowPassFilter1D(s.data(), m, 50);
  const BolusWindow w = ROIAnalyzer::gammaWindow(s.data(), m, kDt, xw.data(), yw.data());
  std::vector<double> xs, ys;
  for (int k = 1; k <= w.last; ++k) {
    // Time starts at 0 for curve[2], two dynamics or 3 s late, so the onset at 12 s lies near 9 s
    // on this axis.
    xs.push_back(kDt * (k - 1));
    ys.push_back(curve[static_cast<size_t>(k + 1)]);
  }
  GammaFunctor f(xs, ys);
  Eigen::LevenbergMarquardt<GammaFunctor> lm(f);
  Eigen::VectorXd a(4);
  for (auto _ : state) {
    // minimize overwrites a with its solution, so without this reset every pass after the first
    // would start at the answer. The start values count from 1, a from 0.
    a << w.start[1], w.start[2], w.start[3], w.start[4];
    lm.minimize(a);
    benchmark::DoNotOptimize(a.data());
  }
  state.counters["alpha"] = a[1];
}
BENCHMARK(BM_EigenGammaFit)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(0.2);

} // namespace

int main(int argc, char **argv) {
  // With the signal ignored, writing to a peer that has exited fails with an error instead of
  // ending the process, and the case can be skipped.
  std::signal(SIGPIPE, SIG_IGN);
  benchmark::Initialize(&argc, argv);
  RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  rep.PrintTitle("Rate against the peer (peer time / ours)");
  rep.PrintRatio("mean curves, 128 x 128 x 20 voxels x 60 dynamics x 2 echoes", "BM_NumPyMeanCurves",
                 "BM_ExtractMeanCurves", "goal: at least 2 (NumPy, vectorised)");
  rep.PrintRatio("dual-echo series dropped on the functional panel, same series", "BM_NumPyMeanCurves",
                 "BM_DropDualEchoSeries", "goal: at least 1.8 (NumPy extraction alone)");
  rep.PrintRatio("gamma-variate fit of one 60-dynamic curve, 3 samples a dynamic", "BM_EigenGammaFit",
                 "BM_GammaFit", "goal: at least 1.5 (Eigen LevenbergMarquardt)");
  // The analyser goes while the static setups it was bound to still exist; they are destroyed only
  // after main returns.
  ROIAnalyzer::deleteInstance();
  benchmark::Shutdown();
  return 0;
}
