/*
 * Edits a list of control points on a chart and turns them into the opacity and colour functions
 * of a VolumeRenderer. The mouse arrives through an event filter on the chart view: a drag changes
 * only the points and the chart (RefreshPoints), and its release writes the functions, sets the
 * window and renders (UpdateOpacityFunction). The points are expected in rising order of value,
 * which both the insertion of a point and the limits on a drag rely on. InitFunction supplies the
 * first points and the window; until it has run, there are no points and the width is 0.
 */
#include "plugins/volumetrix/ui/TOpacityTransferFunctionForm.h"

#include "plugins/volumetrix/core/ImageVolumeHandler.h"
#include "plugins/volumetrix/ui/VolumeRenderer.h"
#include "utilities/HelpSeriesdesk.h"
#include "utilities/ui/TIconManager.h"
#include "utilities/ui/TMessageBoxes.h"

#include <QAction>
#include <QColorDialog>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QLogValueAxis>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QValueAxis>
#include <vtkColorTransferFunction.h>
#include <vtkDataArray.h>
#include <vtkImageData.h>
#include <vtkPiecewiseFunction.h>
#include <vtkPointData.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

using namespace QtCharts;

namespace {
// Pixels around a point that still hit it.
constexpr double kHitRadius = 5.0;

// Null when there is no renderer, no volume handler or no image yet, so callers need only one
// test.
vtkImageData *VolumeOf(const VolumeRenderer *renderer) {
  ImageVolumeHandler *h = renderer ? renderer->GetVolumeHandler() : nullptr;
  return h ? h->getImageData() : nullptr;
}
} // namespace

// Returns the hook by reference, so assigning to the result installs it for all forms; an empty
// hook means the real dialog is used.
TOpacityTransferFunctionForm::ColourHook &TOpacityTransferFunctionForm::ColourDialogHook() {
  static ColourHook hook;
  return hook;
}

TOpacityTransferFunctionForm::TOpacityTransferFunctionForm(QWidget *owner, VolumeRenderer *renderer)
    : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint), renderer(renderer) {
  setWindowTitle("3D viewer function");
  resize(435, 291);

  chart = new QChart();
  chart->setTitle("Opacity transfer function");
  chart->legend()->hide();
  bottomAxis = new QValueAxis(chart);
  bottomAxis->setTitleText("Scalar value");
  bottomAxis->setRange(0, 25);
  leftAxis = new QValueAxis(chart);
  leftAxis->setRange(0, 100);
  leftAxis->setTickCount(2);
  leftAxis->setTitleText("Opacity");
  QFont bold = leftAxis->titleFont();
  bold.setBold(true);
  leftAxis->setTitleFont(bold);
  leftAxis->setTitleBrush(Qt::red);
  rightAxis = new QLogValueAxis(chart);
  rightAxis->setTitleText("Frequency");
  rightAxis->setTitleFont(bold);
  rightAxis->setTitleBrush(Qt::darkGreen);
  rightAxis->setRange(1, 10);
  // The axes must belong to the chart before a series can be attached to them, so they are added
  // first.
  chart->addAxis(bottomAxis, Qt::AlignBottom);
  chart->addAxis(leftAxis, Qt::AlignLeft);
  chart->addAxis(rightAxis, Qt::AlignRight);

  // Colours after adding: the chart's theme colours every series it takes.
  histogramSeries = new QLineSeries(chart);
  chart->addSeries(histogramSeries);
  histogramSeries->setColor(Qt::green);
  histogramSeries->attachAxis(bottomAxis);
  histogramSeries->attachAxis(rightAxis);
  pointLine = new QLineSeries(chart);
  chart->addSeries(pointLine);
  pointLine->setColor(Qt::black);
  // Sharing the left axis makes pointLine the reference for ValueAt and PositionOf: their y is
  // opacity in per cent, not frequency.
  pointLine->attachAxis(bottomAxis);
  pointLine->attachAxis(leftAxis);

  view = new QChartView(chart, this);
  view->setRenderHint(QPainter::Antialiasing, false);
  // A chart view is a scroll area, so its mouse events go to the viewport; a filter on the view
  // itself would miss them.
  view->viewport()->installEventFilter(this);
  view->viewport()->setMouseTracking(true);

  ResetButton = new QPushButton("Reset", this);
  HelpButton = new QPushButton("Help", this);
  TIconManager::SetGlyph(ResetButton, 61);
  TIconManager::SetGlyph(HelpButton, 32);
  auto *help = new QAction("Help", this);
  help->setShortcut(Qt::Key_F1);
  addAction(help);
  connect(help, &QAction::triggered, this, &TOpacityTransferFunctionForm::HelpActionExecute);
  // The button triggers the action instead of calling the handler, so F1 and the button share one
  // path.
  connect(HelpButton, &QPushButton::clicked, help, &QAction::trigger);
  connect(ResetButton, &QPushButton::clicked, this, &TOpacityTransferFunctionForm::ResetButtonClick);

  auto *box = new QVBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 4);
  box->addWidget(view, 1);
  auto *buttons = new QHBoxLayout();
  buttons->addStretch();
  buttons->addWidget(ResetButton);
  buttons->addWidget(HelpButton);
  buttons->addSpacing(6);
  box->addLayout(buttons);
}

TOpacityTransferFunctionForm::~TOpacityTransferFunctionForm() = default;

// Value at x on the straight line through two points: between (10, 0) and (20, 100), x = 15 gives
// 50. With equal x values the line has no slope, so y1 is returned instead of dividing by zero.
float TOpacityTransferFunctionForm::LinearYValue(float x1, float y1, float x2, float y2, float x) {
  if (x2 == x1)
    return y1;
  return y1 + (y2 - y1) * (x - x1) / (x2 - x1);
}

// The points lie at fixed fractions of the maximum, truncated to whole values: a maximum of 1000
// puts them at 0, 100, 166, 550, 800 and 1000 with opacities 0, 0, 40, 60, 0 and 0. Without a
// volume the range stays 0 to 0 and all points fall on 0. The functions are written but nothing is
// rendered here; that is left to the caller.
void TOpacityTransferFunctionForm::InitFunction() {
  vtkImageData *volume = VolumeOf(renderer);
  double range[2] = {0, 0};
  if (volume)
    volume->GetScalarRange(range);
  const double min = range[0], max = range[1];
  // Half the range above the minimum: the centre of the values.
  winLevel = min + (max - min) / 2;
  winWidth = max - min;
  points = {{0, 0, QColor(0, 0, 0)},
            {std::trunc(max / 10), 0, QColor(145, 130, 120)},
            {std::trunc(max / 6), 40, QColor(65, 40, 20)},
            {std::trunc(max * 0.55), 60, QColor(245, 225, 205)},
            {std::trunc(max * 0.8), 0, QColor(255, 255, 255)},
            {std::trunc(max), 0, QColor(255, 255, 255)}};
  bottomAxis->setRange(min, max);
  RefreshPoints();
  WriteFunctions();
}

// Rebuilds both functions from nothing, since moved or rescaled points would otherwise leave their
// old entries behind. Opacity goes from per cent to 0 to 1 (40 becomes 0.4) and each colour
// channel from 0 to 255 to the same scale. Either function may be null and is then skipped.
void TOpacityTransferFunctionForm::WriteFunctions() {
  if (!renderer)
    return;
  vtkPiecewiseFunction *opacity = renderer->GetOpacityFunction();
  vtkColorTransferFunction *colour = renderer->GetColourFunction();
  if (opacity)
    opacity->RemoveAllPoints();
  if (colour)
    colour->RemoveAllPoints();
  for (const ControlPoint &p : points) {
    if (opacity)
      opacity->AddPoint(p.x, p.y / 100);
    if (colour)
      colour->AddRGBPoint(p.x, p.colour.red() / 255.0, p.colour.green() / 255.0, p.colour.blue() / 255.0);
  }
}

// The costly step, run when a gesture is complete rather than on each mouse move. The functions
// and the window are both set before the one render, so the picture shows them together.
void TOpacityTransferFunctionForm::UpdateOpacityFunction() {
  WriteFunctions();
  if (renderer) {
    renderer->SetWindowLevel(winWidth, winLevel);
    renderer->UpdateRenderWindow();
  }
}

// Brings the chart in line with the points and leaves the renderer alone. Markers are matched to
// points by index, so this must run after each change to the list.
void TOpacityTransferFunctionForm::RefreshPoints() {
  QList<QPointF> line;
  for (const ControlPoint &p : points)
    line.append(QPointF(p.x, p.y));
  pointLine->replace(line);
  // One marker series per point carries its colour.
  while (pointMarkers.size() > points.size()) {
    // Removing a series hands its ownership back to the caller, hence the delete that follows.
    chart->removeSeries(pointMarkers.back());
    delete pointMarkers.back();
    pointMarkers.pop_back();
  }
  while (pointMarkers.size() < points.size()) {
    auto *m = new QScatterSeries(chart);
    m->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
    m->setMarkerSize(8);
    m->setPen(Qt::NoPen);
    chart->addSeries(m);
    m->attachAxis(bottomAxis);
    m->attachAxis(leftAxis);
    pointMarkers.push_back(m);
  }
  for (size_t i = 0; i < points.size(); ++i) {
    pointMarkers[i]->setColor(points[i].colour);
    pointMarkers[i]->replace(QList<QPointF>{QPointF(points[i].x, points[i].y)});
  }
}

double TOpacityTransferFunctionForm::BottomMin() const { return bottomAxis->min(); }
double TOpacityTransferFunctionForm::BottomMax() const { return bottomAxis->max(); }
int TOpacityTransferFunctionForm::ChartHeight() const { return view->height(); }

// Goes from viewport pixels to the scene, then to the chart, then to axis values. Passing
// pointLine selects the bottom and left axes; PositionOf takes the same steps backwards.
QPointF TOpacityTransferFunctionForm::ValueAt(QPoint pos) const {
  const QPointF inChart = chart->mapFromScene(view->mapToScene(pos));
  return chart->mapToValue(inChart, pointLine);
}

QPoint TOpacityTransferFunctionForm::PositionOf(double x, double y) const {
  const QPointF inChart = chart->mapToPosition(QPointF(x, y), pointLine);
  return view->mapFromScene(chart->mapToScene(inChart));
}

// Finds the nearest point within kHitRadius pixels, measured on screen so that the axis scales
// don't matter. At equal distance the later point wins, because of the <= below. Returns -1 when
// none is close enough.
int TOpacityTransferFunctionForm::PointAt(QPoint pos) const {
  int best = -1;
  double bestDistance = kHitRadius;
  for (size_t i = 0; i < points.size(); ++i) {
    const QPoint p = PositionOf(points[i].x, points[i].y);
    const double d = std::hypot(p.x() - pos.x(), p.y() - pos.y());
    if (d <= bestDistance) {
      bestDistance = d;
      best = static_cast<int>(i);
    }
  }
  return best;
}

// Leaves the colour untouched and returns false when the user cancels, which the dialog reports as
// an invalid colour.
bool TOpacityTransferFunctionForm::PickColour(QColor &colour) {
  if (ColourDialogHook())
    return ColourDialogHook()(colour);
  QColorDialog::setCustomColor(0, QColor(0x17, 0x2D, 0xBF));
  QColorDialog::setCustomColor(1, QColor(0x8A, 0xCE, 0xEC));
  const QColor c = QColorDialog::getColor(colour, this);
  if (!c.isValid())
    return false;
  colour = c;
  return true;
}

void TOpacityTransferFunctionForm::FunctionChartMouseDown(Qt::MouseButton button, QPoint pos) {
  lastX = pos.x();
  lastY = pos.y();
  // The value under the cursor at the press; a right drag later steers the axis so that this value
  // stays under the cursor.
  pressValue = ValueAt(pos).x();
  selectedPoint = PointAt(pos);
  if (renderer)
    renderer->BeginInteract();
  if (button == Qt::RightButton && selectedPoint >= 0) {
    QColor colour = points[static_cast<size_t>(selectedPoint)].colour;
    if (PickColour(colour)) {
      points[static_cast<size_t>(selectedPoint)].colour = colour;
      RefreshPoints();
    }
    // Runs after a cancelled dialog too, so the functions are then rewritten with the old colour.
    UpdateOpacityFunction();
  }
}

void TOpacityTransferFunctionForm::FunctionChartMouseMove(Qt::MouseButtons buttons, QPoint pos) {
  if ((buttons & Qt::LeftButton) && selectedPoint >= 0 && selectedPoint < static_cast<int>(points.size())) {
    const QPointF v = ValueAt(pos);
    ControlPoint &p = points[static_cast<size_t>(selectedPoint)];
    const int last = static_cast<int>(points.size()) - 1;
    // Inner points move sideways between their neighbours, while the first and last move only up
    // and down and so keep the span of the points. With neighbours at 100 and 550, a drag to 600
    // puts the point at 549.9.
    if (selectedPoint > 0 && selectedPoint < last) {
      double x = v.x();
      const double right = points[static_cast<size_t>(selectedPoint + 1)].x;
      const double left = points[static_cast<size_t>(selectedPoint - 1)].x;
      if (x > right)
        x = right - 0.1;
      if (x < left)
        x = left + 0.1;
      p.x = x;
    }
    p.y = std::clamp(v.y(), 0.0, 100.0);
    RefreshPoints();
  } else if (buttons & Qt::RightButton) {
    // At least 1, as the height divides below.
    const double height = std::max(1, ChartHeight());
    const double x = ValueAt(pos).x();
    // Vertical movement scales the width: with a width of 1000 on a chart 250 pixels high, 5
    // pixels down gives -20. Horizontal movement shifts the level: if 500 was pressed and the
    // cursor now reads 480, the level rises by 20, the axis moves along and the cursor reads 500
    // again. That is why lastY is renewed on each move but pressValue is not.
    ChangeWinWidthLevel(static_cast<int>(-std::trunc((pos.y() - lastY) * winWidth / height)),
                        static_cast<int>(std::trunc(pressValue - x)));
  }
  lastX = pos.x();
  lastY = pos.y();
}

// A left release that held no point changed nothing, so it is not worth a render. Other releases
// may end a window drag and write the result.
void TOpacityTransferFunctionForm::FunctionChartMouseUp(Qt::MouseButton button, QPoint) {
  if (button != Qt::LeftButton || selectedPoint >= 0)
    UpdateOpacityFunction();
}

void TOpacityTransferFunctionForm::FunctionChartDblClick(QPoint pos) {
  if (PointAt(pos) >= 0)
    return;
  const QPointF v = ValueAt(pos);
  ControlPoint added{v.x(), std::clamp(v.y(), 0.0, 100.0), QColor(0, 0, 0)};
  // upper_bound keeps the list in order and puts the new point after others of equal value.
  const auto at = std::upper_bound(points.begin(), points.end(), added.x,
                                   [](double x, const ControlPoint &p) { return x < p.x; });
  const size_t index = static_cast<size_t>(at - points.begin());
  if (index > 0 && index < points.size()) {
    const ControlPoint &l = points[index - 1], &r = points[index];
    // Interpolates one colour channel at the new value, rounded and kept within 0 to 255. Between
    // red 145 at 100 and red 65 at 166, a point at 133 gets red 105.
    const auto channel = [&](int a, int b) {
      return std::clamp(static_cast<int>(std::lround(LinearYValue(
                            static_cast<float>(l.x), static_cast<float>(a), static_cast<float>(r.x),
                            static_cast<float>(b), static_cast<float>(added.x)))),
                        0, 255);
    };
    added.colour =
        QColor(channel(l.colour.red(), r.colour.red()), channel(l.colour.green(), r.colour.green()),
               channel(l.colour.blue(), r.colour.blue()));
  } else if (!points.empty()) {
    // Outside the points there is one neighbour: its colour carries on.
    added.colour = index == 0 ? points.front().colour : points.back().colour;
  }
  points.insert(points.begin() + static_cast<std::ptrdiff_t>(index), added);
  RefreshPoints();
  UpdateOpacityFunction();
}

void TOpacityTransferFunctionForm::FunctionChartMouseLeave() {
  if (renderer)
    renderer->EndInteract();
}

// Changes the window and stretches the points to fill it, the lowest landing on the new minimum
// and the highest on the new maximum. From width 1000 and level 500 with points from 0 to 1000, a
// width change of -200 gives the range 100 to 900 and moves a point at 550 to 540. Points that all
// share one value go to the new minimum. The renderer learns of it at the next
// UpdateOpacityFunction.
void TOpacityTransferFunctionForm::ChangeWinWidthLevel(int dWidth, int dLevel) {
  winWidth += dWidth;
  winLevel += dLevel;
  // A smaller width could collapse or reverse the axis range.
  if (winWidth < 2.0)
    winWidth = 2;
  const double newMin = winLevel - winWidth / 2, newMax = winLevel + winWidth / 2;
  bottomAxis->setRange(newMin, newMax);
  if (points.empty())
    return;
  const auto [lo, hi] = std::minmax_element(
      points.begin(), points.end(), [](const ControlPoint &a, const ControlPoint &b) { return a.x < b.x; });
  const double from = lo->x, span = hi->x - lo->x;
  for (ControlPoint &p : points)
    p.x = span > 0 ? newMin + (p.x - from) * (newMax - newMin) / span : newMin;
  RefreshPoints();
}

void TOpacityTransferFunctionForm::ResetButtonClick() {
  // Writes the functions but does not render, hence the separate call below.
  InitFunction();
  if (renderer)
    renderer->UpdateRenderWindow();
}

void TOpacityTransferFunctionForm::HelpActionExecute() {
  HelpSeriesdesk::getInstance()->displaySection(20, 19);
}

void TOpacityTransferFunctionForm::FormShow() {
  vtkImageData *volume = VolumeOf(renderer);
  vtkDataArray *scalars = volume ? volume->GetPointData()->GetScalars() : nullptr;
  if (!scalars)
    return;
  double range[2];
  volume->GetScalarRange(range);
  const long long max = static_cast<long long>(std::trunc(range[1]));
  // One counter per whole value, the maximum included, and at least one even when the maximum is
  // negative.
  std::vector<long long> counts(static_cast<size_t>(std::max(0LL, max) + 1), 0);
  try {
    const vtkIdType n = scalars->GetNumberOfTuples();
    for (vtkIdType i = 0; i < n; ++i) {
      // Only the first component is counted. Negative values are skipped, and a fraction falls
      // into the bin below it: 12.7 counts as 12.
      const double v = scalars->GetComponent(i, 0);
      if (v > max)
        throw std::runtime_error("TOpacityTransferFunctionForm::FormShow : Pixel out of range");
      if (v >= 0)
        ++counts[static_cast<size_t>(v)];
    }
  } catch (const std::runtime_error &e) {
    TMessageBoxes::Warn(e.what());
    return;
  }
  // The counts replace the old histogram only once the whole volume has been read, so a failed
  // count leaves the previous one and its curve in place.
  histogram = std::move(counts);
  // A log axis has no 0: a run of empty values is drawn along the axis's
  // floor (1), so that the line never joins two counts across a gap.
  QList<QPointF> bars;
  long long top = 1;
  for (size_t v = 0; v < histogram.size(); ++v) {
    if (histogram[v] <= 0)
      continue;
    const double x = static_cast<double>(v);
    // Counts of 7 at value 3 and 9 at value 6 give (3, 7), (3, 1), (6, 1), (6, 9); neighbouring
    // values are joined directly.
    if (!bars.isEmpty() && bars.last().x() < x - 1) {
      bars.append(QPointF(bars.last().x(), 1));
      bars.append(QPointF(x, 1));
    }
    bars.append(QPointF(x, static_cast<double>(histogram[v])));
    top = std::max(top, histogram[v]);
  }
  histogramSeries->replace(bars);
  // Leaves half as much room again above the highest count, so 1000 gives 1500, and covers at
  // least one decade.
  rightAxis->setRange(1, std::max(10.0, top * 1.5));
}

void TOpacityTransferFunctionForm::showEvent(QShowEvent *event) {
  // The histogram is counted anew each time the window is shown, so it follows changes in the
  // volume's data.
  QWidget::showEvent(event);
  FormShow();
}

// Press, move, release and double click are consumed, so the chart view does not act on them as
// well. Leave is passed on after handling.
bool TOpacityTransferFunctionForm::eventFilter(QObject *watched, QEvent *event) {
  if (watched == view->viewport()) {
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto *m = static_cast<QMouseEvent *>(event);
      FunctionChartMouseDown(m->button(), m->pos());
      return true;
    }
    case QEvent::MouseMove: {
      auto *m = static_cast<QMouseEvent *>(event);
      FunctionChartMouseMove(m->buttons(), m->pos());
      return true;
    }
    case QEvent::MouseButtonRelease: {
      auto *m = static_cast<QMouseEvent *>(event);
      FunctionChartMouseUp(m->button(), m->pos());
      return true;
    }
    case QEvent::MouseButtonDblClick: {
      FunctionChartDblClick(static_cast<QMouseEvent *>(event)->pos());
      return true;
    }
    case QEvent::Leave:
      FunctionChartMouseLeave();
      break;
    default:
      break;
    }
  }
  return QWidget::eventFilter(watched, event);
}
