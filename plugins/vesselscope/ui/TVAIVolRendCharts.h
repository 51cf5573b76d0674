#pragma once
// The VAI panel widget's chart adapters: the intensity chart and the lesion
// histogram as the panel's curve and histogram handlers draw on them.

#include "plugins/mcshared/ui/TwinFrameDialogs.h"
#include "plugins/vesselscope/ui/TVAIVolRendFrame.h"
#include "regionkit/ui/RoiChart.h"

// The intensity chart: series 0 the marker, 1 to 4 the curves; a series'
// legend box is its active flag.
class TVAIVolRendFrame::CurveChart : public TwinFrameCurveChart {
public:
  CurveChart(RoiChart *chart, VAIPanelControls &controls) : TwinFrameCurveChart(chart), c(controls) {}
  void Redraw() override {
    TwinPutSeries(chart, 0, c.markerSeries);
    const VAIPanelControls::Series *curves[] = {&c.CurveTE1, &c.CurveTE2, &c.GvarTE1, &c.GvarTE2};
    for (int i = 0; i < 4; ++i) {
      RoiChartSeries *s = chart->Series(i + 1);
      if (s->visible != curves[i]->active) {
        s->visible = curves[i]->active;
        chart->Refresh(s);
      }
      TwinPutSeries(chart, i + 1, curves[i]->points);
    }
    NumberScans(c.CurveTE1.points);
  }

private:
  VAIPanelControls &c;
};

// The lesion histogram, as Layerblend's frame draws it.
class TVAIVolRendFrame::HistChart : public TwinFrameHistChart {
public:
  using TwinFrameHistChart::TwinFrameHistChart;
};
