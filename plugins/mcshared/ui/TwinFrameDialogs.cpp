/*
 * Shows what an analysis frame's panel asks for. A panel's file request becomes a Qt dialog,
 * shared icons are put on buttons, and two makers set up the intensity and histogram charts.
 * TwinFrameCurveChart passes axis calls on to its chart, and TwinFrameHistChart rebuilds the bars
 * from the panel's controls at each Redraw. Both only borrow their chart and must not outlive it.
 */
#include "plugins/mcshared/ui/TwinFrameDialogs.h"

#include "platform/rtl/Exception.h"
#include "utilities/ui/TIconManager.h"

#include <QFileDialog>
#include <QPushButton>
#include <QStringList>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>

#include <cmath>
#include <map>

// "Text files|.txt|All files|*.*" becomes "Text files (*.txt);;All files (*)". A last part without
// a partner is dropped, and an empty filter gives an empty list.
QString TwinFilterOf(const std::string &filter) {
  const QStringList parts = QString::fromStdString(filter).split('|');
  QStringList out;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString pattern = parts[i + 1].trimmed();
    if (pattern.startsWith('.'))
      pattern.prepend('*');
    // Comes after the star is added, so that ".*" ends up as "*" too; Qt's "*.*" would leave out
    // names without a dot.
    if (pattern == "*.*")
      pattern = "*";
    const QString name = parts[i].trimmed();
    out << (name.contains('(') ? name : name + " (" + pattern + ")");
  }
  return out.join(";;");
}

bool TwinFileDialog(QWidget *owner, const PanelFileDialog &request, std::string &path) {
  QFileDialog dialog(owner, QString::fromStdString(request.title), QString(), TwinFilterOf(request.filter));
  dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  // The first character is cut whatever it is, so defaultExt has to start with its dot: ".txt"
  // gives "txt".
  dialog.setDefaultSuffix(QString::fromStdString(request.defaultExt).remove(0, 1));
  dialog.selectFile(QString::fromStdString(request.fileName));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
    return false;
  path = dialog.selectedFiles().first().toStdString();
  return true;
}

void TwinCreateGlyphs(std::initializer_list<TwinGlyph> glyphs,
                      std::vector<std::unique_ptr<QImage>> &bitmaps) {
  for (const TwinGlyph &g : glyphs) {
    auto bitmap = std::make_unique<QImage>();
    try {
      TIconManager::GetInstance()->GetBitmap(TIconManager::elPlain, g.icon, *bitmap);
    } catch (const plat::Exception &) {
      // The program loads the pictures at start; without them the buttons show text only.
    }
    for (QPushButton *b : g.buttons)
      TIconManager::SetGlyph(b, g.icon);
    // Added even when loading failed, so that bitmaps gains one entry per glyph in the list's
    // order.
    bitmaps.push_back(std::move(bitmap));
  }
}

void TwinPutSeries(RoiChart *chart, int index, const std::vector<std::pair<double, double>> &points) {
  RoiChartSeries *s = chart->Series(index);
  if (!s)
    return;
  std::vector<QPointF> p;
  p.reserve(points.size());
  for (const auto &[x, y] : points)
    p.emplace_back(x, y);
  // QPointF compares with a small tolerance, so differences of rounding alone cause no redraw.
  if (p == s->points)
    return;
  s->points = std::move(p);
  chart->Refresh(s);
}

double TwinFrameCurveChart::LeftMin() const { return chart->LeftMin(); }
double TwinFrameCurveChart::LeftMax() const { return chart->LeftMax(); }
double TwinFrameCurveChart::BottomMax() const { return chart->BottomMax(); }

void TwinFrameCurveChart::SetLeftAutomatic(bool on) {
  if (!on)
    chart->SetLeftRange(chart->LeftMin(), chart->LeftMax());
  chart->SetLeftAutomatic(on);
}

void TwinFrameCurveChart::SetLeftRange(double min, double max) { chart->SetLeftRange(min, max); }
// Only x is used, so the 0 for y is a filler, as LeftMin() is in PositionOfBottom.
double TwinFrameCurveChart::BottomValueAt(int x) const { return chart->ValueAt(QPoint(x, 0)).x(); }

int TwinFrameCurveChart::PositionOfBottom(double value) const {
  return chart->PositionOf(QPointF(value, chart->LeftMin())).x();
}

void TwinFrameCurveChart::NumberScans(const std::vector<std::pair<double, double>> &curve) {
  std::vector<double> times;
  times.reserve(curve.size());
  for (const auto &point : curve)
    times.push_back(point.first);
  chart->SetTopNumbers(times);
}

void TwinBlackChart(RoiChart *chart) {
  if (auto *view = qobject_cast<QtCharts::QChartView *>(chart->View())) {
    // The theme goes first, because setting it replaces the chart's background brush.
    view->chart()->setTheme(QtCharts::QChart::ChartThemeDark);
    view->chart()->setBackgroundBrush(Qt::black);
  }
}

RoiChart *TwinIntensityChart(QWidget *parent, const QString &title, const QString &leftTitle) {
  auto *chart = new RoiChart(parent);
  chart->SetTitle(title);
  chart->SetBottomTitle("Dynamic scan time (sec)");
  chart->SetLeftTitle(leftTitle);
  chart->SetTopTitle("Scan number");
  TwinBlackChart(chart);
  // Has to be the first series added: MarkerActive looks for it at index 0.
  RoiChartSeries *marker = chart->AddSeries("Marker");
  marker->colour = 0x0000FF;
  marker->lineWidth = 3;
  marker->stairs = true;
  chart->Refresh(marker);
  return chart;
}

bool TwinFrameCurveChart::MarkerActive() const {
  const RoiChartSeries *s = chart->Series(0);
  return s && s->visible;
}

RoiChart *TwinLesionHistogramChart(QWidget *parent) {
  auto *chart = new RoiChart(parent);
  chart->SetTitle("ROI Histogram");
  chart->SetBottomTitle("Voxel value ");
  chart->SetLeftTitle("Rel. number of voxels");
  chart->SetLegendVisible(false);
  chart->setMinimumHeight(220);
  return chart;
}

void TwinFrameHistChart::Redraw() {
  while (chart->SeriesCount() > 0)
    chart->RemoveSeries(chart->SeriesCount() - 1);
  const std::vector<HistBar> &bars = c.histBars;
  // Taken from the first two bars, so even spacing is assumed: x of 10 and 12.5 give 2.5. A single
  // bar has no neighbour and gets 1.
  const double spacing = bars.size() > 1 ? std::fabs(bars[1].x - bars[0].x) : 1.0;
  std::map<int, RoiChartSeries *> byColour;
  for (const HistBar &b : bars) {
    // A reference into the map: the first bar of a colour finds null there, and the series made
    // for it is stored for the later ones.
    RoiChartSeries *&s = byColour[b.colour];
    if (!s) {
      s = chart->AddSeries("Current ROI", true);
      s->colour = b.colour;
      s->barSpacing = spacing;
      s->inLegend = false;
    }
    s->points.emplace_back(b.x, b.y);
  }
  chart->RefreshAll();
}
