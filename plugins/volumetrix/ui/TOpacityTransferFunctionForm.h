#pragma once
// "3D viewer function": the small stay-on-top window in which the user shapes
// the opacity and colour functions of a volume rendering. One chart shows the
// histogram of the volume (log frequency on the right axis) and the control
// points (value, opacity in per cent, a colour each). Dragging a point with
// the left button moves it, the right button on a point picks its colour, a
// right drag elsewhere moves the value window, a double click adds a point.
// The volume renderer makes the window and owns it; closing only hides it.

#include <QColor>
#include <QPoint>
#include <QWidget>

#include <functional>
#include <vector>

class QEvent;
class QPushButton;
class VolumeRenderer;
namespace QtCharts {
class QChart;
class QChartView;
class QLineSeries;
class QLogValueAxis;
class QScatterSeries;
class QValueAxis;
} // namespace QtCharts

class TOpacityTransferFunctionForm : public QWidget {
  Q_OBJECT
public:
  struct ControlPoint {
    double x;
    double y; // opacity in per cent
    QColor colour;
  };

  TOpacityTransferFunctionForm(QWidget *owner, VolumeRenderer *renderer);
  ~TOpacityTransferFunctionForm() override;

  // The six default points from the volume's range, and both functions.
  void InitFunction();
  // The renderer's functions from the points, then its window and level.
  void UpdateOpacityFunction();
  void ChangeWinWidthLevel(int dWidth, int dLevel);
  static float LinearYValue(float x1, float y1, float x2, float y2, float x);

  // The mouse on the chart, positions in the chart view's pixels.
  void FunctionChartMouseDown(Qt::MouseButton button, QPoint pos);
  void FunctionChartMouseMove(Qt::MouseButtons buttons, QPoint pos);
  void FunctionChartMouseUp(Qt::MouseButton button, QPoint pos);
  void FunctionChartDblClick(QPoint pos);
  void FunctionChartMouseLeave();
  void ResetButtonClick();
  void HelpActionExecute();
  // Counts every value from 0 to the volume's maximum into the histogram.
  void FormShow();

  const std::vector<ControlPoint> &Points() const { return points; }
  int SelectedPoint() const { return selectedPoint; }
  double WinWidth() const { return winWidth; }
  double WinLevel() const { return winLevel; }
  const std::vector<long long> &Histogram() const { return histogram; }
  double BottomMin() const;
  double BottomMax() const;
  // Where a value and an opacity lie in the chart view, and back.
  QPoint PositionOf(double x, double y) const;
  QPointF ValueAt(QPoint pos) const;
  int ChartHeight() const;
  QtCharts::QChartView *View() const { return view; }
  QtCharts::QLineSeries *HistogramSeries() const { return histogramSeries; }
  QtCharts::QLineSeries *PointSeries() const { return pointLine; }
  QPushButton *ResetButton = nullptr;
  QPushButton *HelpButton = nullptr;

  // The colour dialog; tests answer it here (true when a colour was chosen).
  using ColourHook = std::function<bool(QColor &colour)>;
  static ColourHook &ColourDialogHook();

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void showEvent(QShowEvent *event) override;

private:
  int PointAt(QPoint pos) const;
  void WriteFunctions();
  void RefreshPoints();
  bool PickColour(QColor &colour);

  QtCharts::QChart *chart = nullptr;
  QtCharts::QChartView *view = nullptr;
  QtCharts::QValueAxis *bottomAxis = nullptr;
  QtCharts::QValueAxis *leftAxis = nullptr;
  QtCharts::QLogValueAxis *rightAxis = nullptr;
  QtCharts::QLineSeries *histogramSeries = nullptr;
  QtCharts::QLineSeries *pointLine = nullptr;
  std::vector<QtCharts::QScatterSeries *> pointMarkers;
  std::vector<ControlPoint> points;
  std::vector<long long> histogram;

  int selectedPoint = -1;
  double winWidth = 0;
  double winLevel = 0;
  VolumeRenderer *renderer;
  int lastX = 0, lastY = 0;
  double pressValue = 0;
};
