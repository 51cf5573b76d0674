#pragma once
// What the analysis frames over a multi-channel domain (Layerblend's and
// Vesselscope's) show for their panels: the file dialog of a panel's
// request, the histogram options dialog over the plug-in's settings, the
// intensity chart and the lesion histogram's chart, and the button glyphs
// from the shared icon list.

#include "plugins/mcshared/PanelFileDialog.h"
#include "plugins/mcshared/TwinLesionHistogram.h"
#include "plugins/mcshared/TwinVolRendPanel.h"
#include "regionkit/ui/RoiChart.h"
#include "regionkit/ui/TImHistOptionsForm.h"

#include <QImage>
#include <QString>

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QPushButton;
class QWidget;

// "Name|pattern|..." as Qt's filter list; ".txt" stands for "*.txt".
QString TwinFilterOf(const std::string &filter);

// The panel's file dialog; false when cancelled.
bool TwinFileDialog(QWidget *owner, const PanelFileDialog &request, std::string &path);

// "MultiChannel Histogram Options" over the histogram settings of the
// plug-in's settings singleton, modal on the frame's histogram chart.
template <class Settings> void TwinHistOptionsDialog(QWidget *owner, RoiChart *chart, Settings &a) {
  HistOptionsSettings settings;
  settings.binCount = &a.histBinCount;
  settings.continuous = &a.histContinuous;
  settings.autoX = &a.histAutoXscale;
  settings.relFreq = &a.histRelFreq;
  settings.xMax = &a.histXscaleMax;
  settings.xMin = &a.histXscaleMin;
  settings.usePalColors = &a.histUsePalColors;
  TImHistOptionsForm form(owner, chart, "MultiChannel Histogram Options", settings);
  form.exec();
}

// One picture of the shared icon list and the buttons that show it.
struct TwinGlyph {
  int icon;
  std::vector<QPushButton *> buttons;
};

// The frame's glyph list in the given order: each picture is kept in
// `bitmaps` and set on its buttons.
void TwinCreateGlyphs(std::initializer_list<TwinGlyph> glyphs, std::vector<std::unique_ptr<QImage>> &bitmaps);

// Redraws a chart series when its points changed.
void TwinPutSeries(RoiChart *chart, int index, const std::vector<std::pair<double, double>> &points);

// The charts of the "Dynamic ROI analysis" page are drawn on black.
void TwinBlackChart(RoiChart *chart);

// The intensity chart of a frame's "Dynamic ROI analysis" page in `parent`:
// black, the scan time along the bottom and the scan number along the top,
// and series 0 the red "Marker", a stair line three pixels wide.
RoiChart *TwinIntensityChart(QWidget *parent, const QString &title, const QString &leftTitle);

// The intensity chart as a panel's curve handlers draw on it; Redraw is the
// frame's own, which knows the panel's series.
class TwinFrameCurveChart : public TwinCurveChart {
public:
  explicit TwinFrameCurveChart(RoiChart *chart) : chart(chart) {}
  double LeftMin() const override;
  double LeftMax() const override;
  double BottomMax() const override;
  // A fixed axis keeps the range it shows.
  void SetLeftAutomatic(bool on) override;
  void SetLeftRange(double min, double max) override;
  double BottomValueAt(int x) const override;
  int PositionOfBottom(double value) const override;
  bool MarkerActive() const override;

protected:
  // The top scale numbers the points of a curve of one point per scan.
  void NumberScans(const std::vector<std::pair<double, double>> &curve);
  RoiChart *chart;
};

// The lesion histogram's chart in `parent`, with its titles, without a legend.
RoiChart *TwinLesionHistogramChart(QWidget *parent);

// The lesion histogram of a panel's controls: each palette colour in a bar
// series of its own, all of the histogram's spacing, so that every bar keeps
// its colour.
class TwinFrameHistChart : public TwinHistChart {
public:
  TwinFrameHistChart(RoiChart *chart, const TwinPanelControls &controls) : chart(chart), c(controls) {}
  void Redraw() override;
  bool BottomAutomatic() const override { return chart->BottomAutomatic(); }
  void SetBottomAutomatic(bool on) override { chart->SetBottomAutomatic(on); }
  void SetLeftAutomatic(bool on) override { chart->SetLeftAutomatic(on); }
  double BottomMin() const override { return chart->BottomMin(); }
  double BottomMax() const override { return chart->BottomMax(); }

private:
  RoiChart *chart;
  const TwinPanelControls &c;
};
