// The panel's answer to a new cursor curve (aspect 12) with the chart open,
// offscreen: the conversion, "Current ROI" redrawn with 200 points and the
// marker line, and the chart repainted; beside it, Qt Charts alone replacing
// the same 200 points of a line series and repainting, in a view of the
// same size. On a shared machine the two are also timed in turn, in every
// iteration, so that both meet the same load.

#include "benchsupport/RatioReporter.h"
#include "plugins/layerblend/tests/DisplayTestSupport.h"
#include "plugins/layerblend/ui/TMCVolRendFrame.h"
#include "regionkit/ui/RoiChart.h"

#include <QApplication>
#include <QFrame>
#include <QGraphicsView>
#include <QTabWidget>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>

namespace {

constexpr int kPoints = 200;

std::vector<float> Curve(float shift) {
  std::vector<float> v(kPoints);
  for (int i = 0; i < kPoints; ++i)
    v[static_cast<size_t>(i)] = 100.0f + 60.0f * std::exp(-0.002f * (i - 40.0f) * (i - 40.0f)) + shift;
  return v;
}

// The panel on the dynamic page with its chart open, the functional viewer active.
class PanelSide {
public:
  PanelSide() {
    ResetSettings();
    window.cookie = static_cast<TMCDomainInterface *>(&domain);
    std::vector<float> times(kPoints);
    for (int i = 0; i < kPoints; ++i)
      times[static_cast<size_t>(i)] = 1.5f * i;
    domain.SetTimes(times);
    domain.r_getMCDynVoxelList = &curve;
    domain.r_getActiveDispWin = 4;
    host.resize(495, 886);
    frame = new TMCVolRendFrame(&host);
    frame->SetWinDomain(&window);
    frame->Show();
    frame->TabControl->setCurrentWidget(frame->DynAnalysisTabSheet);
    frame->ChartPanel->show();
    host.show();
    QApplication::processEvents();
    viewport = qobject_cast<QGraphicsView *>(frame->ROIIntensityChart->View())->viewport();
  }
  ~PanelSide() { delete frame; }
  void Set(const std::vector<float> &values) {
    curve.assign(values.begin(), values.end());
    domain.calls.clear();
  }
  void Step() {
    domain.notify(Domain::makeAspectSet(12));
    viewport->repaint();
  }
  bool Drawn() const {
    return frame->ROIIntensityChart->Series(1)->points.size() == kPoints &&
           frame->ROIIntensityChart->Series(0)->points.size() == 2;
  }
  QSize ChartSize() const { return frame->ROIIntensityChart->View()->size(); }

private:
  LinearMCDomain domain;
  CookieWinDomain window;
  std::list<float> curve;
  QWidget host;
  TMCVolRendFrame *frame;
  QWidget *viewport;
};

// A plain chart with one line series on fixed axes.
class BareSide {
public:
  explicit BareSide(QSize size) {
    using namespace QtCharts;
    auto *chart = new QChart();
    series = new QLineSeries();
    chart->addSeries(series);
    auto *x = new QValueAxis(chart), *y = new QValueAxis(chart);
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(x);
    series->attachAxis(y);
    x->setRange(0, 1.5 * (kPoints - 1));
    y->setRange(90, 220);
    view = std::make_unique<QChartView>(chart);
    view->setRenderHint(QPainter::Antialiasing);
    view->resize(size);
    view->show();
    QApplication::processEvents();
  }
  void Set(const std::vector<float> &values) {
    points.clear();
    for (int i = 0; i < kPoints; ++i)
      points << QPointF(1.5 * i, values[static_cast<size_t>(i)]);
  }
  void Step() {
    series->replace(points);
    view->viewport()->repaint();
  }

private:
  QtCharts::QLineSeries *series;
  std::unique_ptr<QtCharts::QChartView> view;
  QList<QPointF> points;
};

// A new curve each time, so that the chart always redraws.
float NextShift(float shift) { return shift > 50 ? 0 : shift + 1; }

void BM_PanelCurveAspect(benchmark::State &state) {
  PanelSide panel;
  float shift = 0;
  for (auto _ : state) {
    state.PauseTiming();
    panel.Set(Curve(shift = NextShift(shift)));
    state.ResumeTiming();
    panel.Step();
  }
  if (!panel.Drawn())
    state.SkipWithError("the curve or its marker was not drawn");
}

void BM_BareSeriesReplace(benchmark::State &state) {
  const QSize size = PanelSide().ChartSize();
  BareSide bare(size);
  float shift = 0;
  for (auto _ : state) {
    state.PauseTiming();
    bare.Set(Curve(shift = NextShift(shift)));
    state.ResumeTiming();
    bare.Step();
  }
}

// Both sides in every iteration, each timed apart.
void BM_CurveBesideBare(benchmark::State &state) {
  using Clock = std::chrono::steady_clock;
  PanelSide panel;
  BareSide bare(panel.ChartSize());
  double ours = 0, peer = 0;
  float shift = 0;
  for (auto _ : state) {
    const std::vector<float> values = Curve(shift = NextShift(shift));
    panel.Set(values);
    bare.Set(values);
    const auto t0 = Clock::now();
    panel.Step();
    const auto t1 = Clock::now();
    bare.Step();
    const auto t2 = Clock::now();
    ours += std::chrono::duration<double>(t1 - t0).count();
    peer += std::chrono::duration<double>(t2 - t1).count();
  }
  if (!panel.Drawn())
    state.SkipWithError("the curve or its marker was not drawn");
  const double count = static_cast<double>(state.iterations());
  state.counters["panel_us"] = 1e6 * ours / count;
  state.counters["bare_us"] = 1e6 * peer / count;
}

} // namespace

BENCHMARK(BM_PanelCurveAspect)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(300)->Repetitions(3);
BENCHMARK(BM_BareSeriesReplace)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Iterations(300)
    ->Repetitions(3);
BENCHMARK(BM_CurveBesideBare)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(300)->Repetitions(5);

void PrintCurveRatios(RatioReporter &rep) {
  rep.PrintTitle("Aspect 12 with the chart open, 200 points and the marker, against a bare series replace");
  rep.PrintRatio("panel / bare replace, in turn", "BM_CurveBesideBare:panel_us", "BM_CurveBesideBare:bare_us",
                 "goal: at most 1.3");
  rep.PrintRatio("panel / bare replace, apart", "BM_PanelCurveAspect", "BM_BareSeriesReplace");
  std::printf("  panel %.1f us, bare replace %.1f us per curve, in turn; memory: the chart's points only\n",
              rep.Get("BM_CurveBesideBare:panel_us"), rep.Get("BM_CurveBesideBare:bare_us"));
}
