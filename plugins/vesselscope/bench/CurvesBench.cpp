// The VAI panel's curve update on a 60-dynamic dual-echo region with
// up-sampling factor 3: the curve building alone (ΔR2 conversion, leakage
// correction of both echoes, two gamma-variate fits) beside the same steps
// in Python (bench/curves_peer.py: the conversion, a two-column least
// squares per echo and two scipy.optimize.curve_fit fits from the
// analyser's start values), the whole update with the five series redrawn
// on the panel's chart offscreen, and the analysis mask of a 128 x 128 x 20
// lesion mask.

#include "benchsupport/PythonPeer.h"
#include "benchsupport/RatioReporter.h"
#include "parameters/MCAttrib.h"
#include "plugins/vesselscope/ROIAnalyzer.h"
#include "plugins/vesselscope/VAIVolRendPanel.h"
#include "plugins/vesselscope/tests/VesselFakes.h"
#include "plugins/vesselscope/ui/TVAIVolRendFrame.h"
#include "utilities/math/MathUtils.h"

#include <QApplication>
#include <QFrame>
#include <QTabWidget>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kDynamics = 60, kFactor = 3;
constexpr float kDt = 1.5f, kTE1 = 0.03f, kTE2 = 0.1f;

double Bolus(double t, double peak) {
  const double d = t - 12.0;
  return d > 0 ? peak * std::pow(d / 4.5, 3.0) * std::exp(3.0 * (1.0 - d / 4.5)) : 0.0;
}

// The region's signals (a leaky bolus, noisy) and the analyser's reference
// curves, as an extraction leaves them.
struct Region {
  std::vector<float> s1, s2;
  FakeMCDomain mc;
  HostWindow host{&mc};
  Region() {
    std::mt19937 rng(20261229);
    std::normal_distribution<double> noise(0.0, 3.0);
    double leak = 0;
    for (int t = 0; t < kDynamics; ++t) {
      leak += Bolus(t * kDt, 10.0);
      s1.push_back(
          static_cast<float>(1000.0 * std::exp(-kTE1 * (Bolus(t * kDt, 10.0) + 0.01 * leak)) + noise(rng)));
      s2.push_back(
          static_cast<float>(800.0 * std::exp(-kTE2 * (Bolus(t * kDt, 6.0) + 0.01 * leak)) + noise(rng)));
    }
    mc.setRegion(s1, s2);
  }
  // Binds the analyser and gives it the echo times and reference curves.
  void bind() {
    ROIAnalyzer &a = *ROIAnalyzer::getInstance();
    a.fEchoTime1 = kTE1;
    a.fEchoTime2 = kTE2;
    a.fDynCount = kDynamics;
    for (int e = 0; e < 2; ++e) {
      auto &mean = e ? a.fMeanCurve2 : a.fMeanCurve1;
      auto &sum = e ? a.fCumulativeCurve2 : a.fCumulativeCurve1;
      mean.assign(kDynamics, 0.0f);
      sum.assign(kDynamics, 0.0f);
      float running = 0;
      for (int t = 0; t < kDynamics; ++t) {
        mean[t] = static_cast<float>(Bolus(t * kDt, e ? 6.0 : 10.0));
        sum[t] = running += mean[t];
      }
    }
    PerfusionAttrib &p = VAIAttrib::Perfusion();
    p = PerfusionAttrib();
    p.fDelT = kDt;
  }
};

Region &TheRegion() {
  static Region r;
  return r;
}

// A headless panel on the region.
struct HeadlessPanel {
  VAIVolRendPanel panel;
  HeadlessPanel() {
    panel.SetWinDomain(&TheRegion().host);
    TheRegion().bind();
    panel.controls.UpscaleFact = kFactor;
  }
};

double ModelSum(const VAIPanelControls &c) {
  double sum = 0;
  for (const auto *s : {&c.GvarTE1, &c.GvarTE2})
    for (const auto &p : s->points)
      sum += p.second;
  return sum;
}

void BM_CurveBuilding(benchmark::State &state) {
  static HeadlessPanel p;
  for (auto _ : state)
    p.panel.updateDynCurves();
  state.counters["model_sum"] = ModelSum(p.panel.controls);
  state.counters["points"] = static_cast<double>(p.panel.controls.GvarTE1.points.size());
}
BENCHMARK(BM_CurveBuilding)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.3);

// The numbers the peer works from: the signals, the reference curves, and
// per echo the fit's point count and start values as the analyser takes them.
std::string PeerRequest() {
  Region &r = TheRegion();
  r.bind();
  ROIAnalyzer &a = *ROIAnalyzer::getInstance();
  const int B = VAIAttrib::Perfusion().fBaselineMax;
  std::ostringstream out;
  out.precision(9);
  out << kDynamics << ' ' << B << ' ' << kDt << ' ' << kTE1 << ' ' << kTE2 << ' ' << kFactor;
  for (const auto *v :
       {&r.s1, &r.s2, &a.fMeanCurve1, &a.fMeanCurve2, &a.fCumulativeCurve1, &a.fCumulativeCurve2})
    for (float x : *v)
      out << ' ' << x;
  std::vector<float> e1(kDynamics), e2(kDynamics);
  a.convertSIR2(e1.data(), e2.data());
  a.getWeisskoffLeakage(e1.data(), false);
  a.getWeisskoffLeakage(e2.data(), true);
  for (const std::vector<float> *curve : {&e1, &e2}) {
    const int m = kDynamics - B;
    std::vector<float> s(static_cast<size_t>(m) + 1), xw(s.size()), yw(s.size());
    for (int k = 1; k <= m; ++k)
      s[static_cast<size_t>(k)] = (*curve)[static_cast<size_t>(B + k - 1)];
    MathUtils::LowPassFilter1D(s.data(), m, 50);
    const BolusWindow w = ROIAnalyzer::gammaWindow(s.data(), m, kDt, xw.data(), yw.data());
    out << ' ' << w.last;
    for (int i = 1; i <= 4; ++i)
      out << ' ' << w.start[i];
  }
  return out.str();
}

void BM_PythonCurveBuilding(benchmark::State &state) {
  static std::unique_ptr<PythonPeer> peer;
  static bool tried = false;
  if (!tried) {
    tried = true;
    for (const char *v : {"OPENBLAS_NUM_THREADS", "OMP_NUM_THREADS", "MKL_NUM_THREADS"})
      setenv(v, "1", 1);
    peer = PythonPeer::Start(VELM_NUMPY_PYTHON, {VESSELSCOPE_CURVES_PEER}, true);
    std::string answer;
    if (peer && !peer->Ask(PeerRequest(), answer))
      peer.reset();
  }
  if (!peer) {
    state.SkipWithError("python3 with SciPy is not available");
    return;
  }
  double sum = 0;
  for (auto _ : state) {
    std::string answer;
    double seconds = -1;
    if (!peer->Ask("build", answer) || std::sscanf(answer.c_str(), "%lf %lf", &seconds, &sum) != 2) {
      state.SkipWithError("the SciPy peer stopped");
      return;
    }
    state.SetIterationTime(seconds);
  }
  state.counters["model_sum"] = sum;
}
BENCHMARK(BM_PythonCurveBuilding)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(0.3);

// The panel's widget with its chart shown offscreen on the dynamic page.
struct ShownFrame {
  QWidget area;
  TVAIVolRendFrame *frame = TVAIVolRendFrame::getInstance();
  ShownFrame() {
    area.resize(540, 950);
    frame->setParent(&area);
    frame->SetWinDomain(&TheRegion().host);
    frame->Show();
    TheRegion().bind();
    VAIVolRendPanel &p = frame->logic();
    p.controls.page = VAIPanelControls::pgDynamicRoiAnalysis;
    p.controls.UpscaleFact = kFactor;
    frame->TabControl->setCurrentIndex(VAIPanelControls::pgDynamicRoiAnalysis);
    frame->ChartPanel->setVisible(true);
    area.show();
    QApplication::processEvents();
  }
};

std::unique_ptr<ShownFrame> gFrame;

void BM_UpdateWithChartOffscreen(benchmark::State &state) {
  if (!gFrame)
    gFrame = std::make_unique<ShownFrame>();
  VAIVolRendPanel &p = gFrame->frame->logic();
  // The correction on and off in turn: every update brings new curves, so
  // that all five series are drawn again each time.
  for (auto _ : state) {
    p.controls.LeakageCorr = !p.controls.LeakageCorr;
    p.updateDynCurves();
    QApplication::processEvents();
  }
  p.controls.LeakageCorr = true;
  state.counters["model_sum"] = ModelSum(p.controls);
}
BENCHMARK(BM_UpdateWithChartOffscreen)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.3);

void BM_AnalysisMask(benchmark::State &state) {
  const size_t n = 128 * 128 * 20;
  // A sphere of lesion with other flags in the upper bits.
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i)
    bytes[i] = static_cast<uint8_t>((i % 7 == 0 ? 1 : 0) | (i % 3 == 0 ? 0x80 : 0));
  const auto *resampled = reinterpret_cast<const bool *>(bytes.data());
  size_t inside = 0;
  for (auto _ : state) {
    auto mask = VAIVolRendPanel::AnalysisMask(resampled, n);
    benchmark::DoNotOptimize(mask.get());
    inside = mask[0] + mask[7];
  }
  state.counters["bytes"] = static_cast<double>(n);
  state.counters["check"] = static_cast<double>(inside);
}
BENCHMARK(BM_AnalysisMask)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(0.2);

} // namespace

int main(int argc, char **argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  rep.PrintTitle("Our time / the peer's");
  rep.PrintRatio("curve building: conversion, leakage and two gamma fits (60 dynamics, factor 3)",
                 "BM_CurveBuilding", "BM_PythonCurveBuilding", "goal: at most 0.1");
  rep.PrintTitle("Times");
  std::printf("  whole update, five series redrawn offscreen: %.3f ms (goal: under 5 ms)\n",
              rep.Get("BM_UpdateWithChartOffscreen") * 1e3);
  std::printf("  analysis mask of 128 x 128 x 20 in one pass: %.3f ms (goal: under 1 ms)\n",
              rep.Get("BM_AnalysisMask") * 1e3);
  gFrame.reset();
  TVAIVolRendFrame::deleteInstance();
  benchmark::Shutdown();
  return 0;
}
