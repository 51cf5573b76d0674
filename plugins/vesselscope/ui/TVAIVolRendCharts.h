#pragma once
// The VAI panel widget's chart adapters: the intensity chart and the lesion
// histogram as the panel's curve and histogram handlers draw on them.

#include "plugins/mcshared/ui/TwinFrameDialogs.h"
#include "plugins/vesselscope/ui/TVAIVolRendFrame.h"
#include "regionkit/ui/RoiChart.h"

#include <cmath>
#include <map>
#include <utility>
#include <vector>

// Redraws a chart series when its points changed.
inline void Put(RoiChart *chart, int index, const std::vector<std::pair<double, double>> &points) {
  RoiChartSeries *s = chart->Series(index);
  if (!s)
    return;
  std::vector<QPointF> p;
  p.reserve(points.size());
  for (const auto &[x, y] : points)
    p.emplace_back(x, y);
  if (p == s->points)
    return;
  s->points = std::move(p);
  chart->Refresh(s);
}

// The intensity chart: series 0 the marker, 1 to 4 the curves; a series'
// legend box is its active flag.
class TVAIVolRendFrame::CurveChart : public VAICurveChart {
public:
  CurveChart(RoiChart *chart, VAIPanelControls &controls) : chart(chart), c(controls) {}
  void Redraw() override {
    Put(chart, 0, c.markerSeries);
    const VAIPanelControls::Series *curves[] = {&c.CurveTE1, &c.CurveTE2, &c.GvarTE1, &c.GvarTE2};
    for (int i = 0; i < 4; ++i) {
      RoiChartSeries *s = chart->Series(i + 1);
      if (s->visible != curves[i]->active) {
        s->visible = curves[i]->active;
        chart->Refresh(s);
      }
      Put(chart, i + 1, curves[i]->points);
    }
  }
  double LeftMin() const override { return chart->LeftMin(); }
  double LeftMax() const override { return chart->LeftMax(); }
  double BottomMax() const override { return chart->BottomMax(); }
  void SetLeftAutomatic(bool on) override {
    // A fixed axis keeps the range it shows.
    if (!on)
      chart->SetLeftRange(chart->LeftMin(), chart->LeftMax());
    chart->SetLeftAutomatic(on);
  }
  void SetLeftRange(double min, double max) override { chart->SetLeftRange(min, max); }
  double BottomValueAt(int x) const override { return chart->ValueAt(QPoint(x, 0)).x(); }
  int PositionOfBottom(double value) const override {
    return chart->PositionOf(QPointF(value, chart->LeftMin())).x();
  }
  bool MarkerActive() const override {
    const RoiChartSeries *s = chart->Series(0);
    return s && s->visible;
  }

private:
  RoiChart *chart;
  VAIPanelControls &c;
};

// The lesion histogram, as Layerblend's frame draws it.
class TVAIVolRendFrame::HistChart : public TwinFrameHistChart<VAIPanelControls> {
public:
  using TwinFrameHistChart::TwinFrameHistChart;
};
