#pragma once
// The chart of the region windows on Qt Charts: line, stair or bar series
// with their own markers, a legend of check boxes that hide and show series,
// vertical range lines, linear or logarithmic left axis, automatic or manual
// axis ranges, an optional top scale that numbers points along the bottom
// axis, mouse events in axis values, and copying the chart as a picture.
// The windows keep their data in RoiChartSeries; the chart draws from it.

#include <QPointF>
#include <QString>
#include <QWidget>

#include <memory>
#include <utility>
#include <vector>

class QCheckBox;
class QHBoxLayout;
class QMouseEvent;

namespace QtCharts {
class QChart;
class QChartView;
class QLineSeries;
class QScatterSeries;
class QValueAxis;
class QLogValueAxis;
class QCategoryAxis;
class QAbstractAxis;
} // namespace QtCharts

// One series; colours are 0x00BBGGRR values.
class RoiChartSeries {
public:
  QString title;
  int colour = 0x0000FF;
  int lineWidth = 2;
  int penStyle = 0;    // 0 solid, 1 dash, 2 dot, 3 dash-dot, 4 dash-dot-dot
  int markerStyle = 1; // 0 rectangle, 9 nothing, others drawn as circles
  bool markersVisible = false;
  int markerColour = 0x0000FF;
  bool bars = false;         // drawn as bars 70 per cent of the spacing wide
  bool stairs = false;       // each value holds until the next point's x, then steps
  double barSpacing = 0;     // the spacing the bar width is taken from; 0: that of the first two points
  bool inLegend = true;      // range lines are not
  bool visible = true;       // the legend's check box
  bool marksVisible = false; // value labels of bar series while clicked
  std::vector<QPointF> points;

  QtCharts::QLineSeries *line = nullptr;       // owned by the chart
  QtCharts::QScatterSeries *markers = nullptr; // owned by the chart
};

QColor ColourFromBgr(int bgr);
int BgrFromColour(const QColor &colour);

class RoiChart : public QWidget {
  Q_OBJECT
public:
  explicit RoiChart(QWidget *parent = nullptr);
  ~RoiChart() override;

  RoiChartSeries *AddSeries(const QString &title, bool bars = false);
  void RemoveSeries(int index);
  int SeriesCount() const { return static_cast<int>(series.size()); }
  RoiChartSeries *Series(int index) const;
  int IndexOf(const RoiChartSeries *s) const;
  // Redraws a series from its data and look, and the axes when automatic.
  void Refresh(RoiChartSeries *s);
  void RefreshAll();
  // A colour no series uses yet, beyond the windows' own palettes.
  int NextFreeColour() const;

  void SetTitle(const QString &text);
  QString Title() const;
  void SetBottomTitle(const QString &text);
  QString BottomTitle() const;
  void SetLeftTitle(const QString &text);
  QString LeftTitle() const;
  // The top scale, shown while it has a title and numbers; it follows the
  // bottom axis.
  void SetTopTitle(const QString &text);
  QString TopTitle() const;
  // Numbers 0, 1, ... at the given bottom-axis values (a scan's time, say),
  // thinned to a step of 1, 2 or 5 times a power of ten so that no more than
  // about a dozen show.
  void SetTopNumbers(const std::vector<double> &positions);
  // The numbers the top scale shows, each with its bottom-axis value.
  std::vector<std::pair<int, double>> TopNumbers() const;

  bool BottomAutomatic() const { return bottomAuto; }
  bool LeftAutomatic() const { return leftAuto; }
  void SetBottomAutomatic(bool on);
  void SetLeftAutomatic(bool on);
  void SetBottomRange(double min, double max);
  void SetLeftRange(double min, double max);
  bool LeftLogarithmic() const { return leftLog; }
  void SetLeftLogarithmic(bool on);
  double BottomMin() const;
  double BottomMax() const;
  double LeftMin() const;
  double LeftMax() const;
  void SetLegendVisible(bool on);

  // Axis value at a position in this widget and back.
  QPointF ValueAt(const QPoint &pos) const;
  QPoint PositionOf(const QPointF &value) const;
  // The series and point within a few pixels of pos (series in the legend only).
  bool HitTest(const QPoint &pos, int &seriesIndex, int &pointIndex) const;

  // Zooming with the mouse wheel and panning with the right button.
  void SetInteractive(bool on) { interactive = on; }
  bool Interactive() const { return interactive; }

  // The chart as a picture on the clipboard.
  void CopyAsImage();
  QWidget *View() const;

signals:
  void seriesClicked(int seriesIndex, int pointIndex, Qt::MouseButton button, Qt::KeyboardModifiers modifiers,
                     QPoint pos);
  void mouseDown(Qt::MouseButton button, QPoint pos);
  void mouseMoved(QPoint pos);
  void mouseUp(Qt::MouseButton button, QPoint pos);

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void RebuildLegend();
  void UpdateAxes();
  void UpdateTopAxis();
  void ShowTopAxis();
  QtCharts::QAbstractAxis *LeftAxis() const;

  std::vector<std::unique_ptr<RoiChartSeries>> series;
  QtCharts::QChart *chart = nullptr;
  QtCharts::QChartView *view = nullptr;
  QtCharts::QValueAxis *bottom = nullptr;
  QtCharts::QValueAxis *left = nullptr;
  QtCharts::QLogValueAxis *leftLogAxis = nullptr;
  QtCharts::QCategoryAxis *top = nullptr;
  std::vector<double> topPositions;
  QWidget *legend = nullptr;
  QHBoxLayout *legendLayout = nullptr;
  bool bottomAuto = true;
  bool leftAuto = true;
  bool leftLog = false;
  bool interactive = true;
  double bottomMin = 0, bottomMax = 1, leftMin = 0, leftMax = 1;
};
