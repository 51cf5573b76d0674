/*
 * Shows series of points in a Qt chart with its own legend, fixed or automatic axes and an extra
 * numbered scale on top. A series object holds the points and the style; Refresh turns them into a
 * drawn line and markers and then refits the axes, so changed fields show once Refresh has run.
 * The legend's check boxes switch visibility through the same path. Mouse events are caught at the
 * view's viewport, matched against the drawn points and handed out as signals, with ValueAt and
 * PositionOf converting between pixels and axis values.
 */
#include "regionkit/ui/RoiChart.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QLogValueAxis>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QValueAxis>

#include <algorithm>
#include <cmath>

using namespace QtCharts;

// Red sits in the lowest byte: 0x3F7FFF gives red 255, green 127 and blue 63. BgrFromColour is the
// reverse and drops the alpha value.
QColor ColourFromBgr(int bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }
int BgrFromColour(const QColor &c) { return c.red() | (c.green() << 8) | (c.blue() << 16); }

namespace {

Qt::PenStyle PenStyleOf(int style) {
  switch (style) {
  case 1:
    return Qt::DashLine;
  case 2:
    return Qt::DotLine;
  case 3:
    return Qt::DashDotLine;
  case 4:
    return Qt::DashDotDotLine;
  default:
    return Qt::SolidLine;
  }
}

// Colours handed out once the windows' palettes are used up.
const int kFreeColours[] = {0x3F7FFF, 0x7F3F00, 0x007F3F, 0xBF7F3F, 0x3FBF7F, 0x7F007F, 0x00BFBF, 0xBF00BF,
                            0x5F5F00, 0x005F5F, 0x5F005F, 0x9F9FFF, 0xFF9F9F, 0x9FFF9F, 0x3F3F3F, 0x7FBFFF};

} // namespace

RoiChart::RoiChart(QWidget *parent) : QWidget(parent) {
  auto *box = new QVBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  legend = new QWidget(this);
  legend->setObjectName("ChartLegend");
  legendLayout = new QHBoxLayout(legend);
  legendLayout->setContentsMargins(4, 2, 4, 2);
  // The stretch stays the last item. RebuildLegend inserts its boxes before it, which keeps them
  // at the left.
  legendLayout->addStretch();
  box->addWidget(legend);
  chart = new QChart();
  chart->legend()->hide();
  chart->setBackgroundRoundness(0);
  bottom = new QValueAxis(chart);
  left = new QValueAxis(chart);
  // Not added to the chart until SetLeftLogarithmic switches to it. Until then the chart owns it
  // merely as its parent object.
  leftLogAxis = new QLogValueAxis(chart);
  leftLogAxis->setLabelFormat("%g");
  chart->addAxis(bottom, Qt::AlignBottom);
  chart->addAxis(left, Qt::AlignLeft);
  // No series is drawn against the top scale: it numbers points of the
  // bottom axis and keeps its range.
  top = new QCategoryAxis(chart);
  // Puts a number at its exact position instead of in the middle of a category.
  top->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
  top->setGridLineVisible(false);
  top->setVisible(false);
  chart->addAxis(top, Qt::AlignTop);
  // Keeps the two horizontal scales aligned for any change of range, including zooming by wheel.
  connect(bottom, &QValueAxis::rangeChanged, top, [this](qreal min, qreal max) { top->setRange(min, max); });
  view = new QChartView(chart, this);
  view->setRenderHint(QPainter::Antialiasing);
  // A graphics view receives its mouse events on the viewport, so a filter on the view itself
  // would miss them. Tracking is needed for moves without a pressed button.
  view->viewport()->installEventFilter(this);
  view->viewport()->setMouseTracking(true);
  box->addWidget(view, 1);
  UpdateAxes();
}

RoiChart::~RoiChart() = default;

// The returned pointer stays valid while other series come and go, because the vector holds owning
// pointers and moves just those. It ends with RemoveSeries for this entry.
RoiChartSeries *RoiChart::AddSeries(const QString &title, bool bars) {
  auto s = std::make_unique<RoiChartSeries>();
  s->title = title;
  s->bars = bars;
  s->line = new QLineSeries();
  s->markers = new QScatterSeries();
  chart->addSeries(s->line);
  chart->addSeries(s->markers);
  for (QAbstractSeries *q :
       {static_cast<QAbstractSeries *>(s->line), static_cast<QAbstractSeries *>(s->markers)}) {
    // Axes can be attached only after the series has been added to the chart. LeftAxis picks the
    // linear or the logarithmic scale in use.
    q->attachAxis(bottom);
    q->attachAxis(LeftAxis());
  }
  series.push_back(std::move(s));
  RoiChartSeries *out = series.back().get();
  Refresh(out);
  RebuildLegend();
  return out;
}

void RoiChart::RemoveSeries(int index) {
  if (index < 0 || index >= SeriesCount())
    return;
  RoiChartSeries *s = series[static_cast<size_t>(index)].get();
  // removeSeries gives ownership back to the caller, hence the two deletes that follow.
  chart->removeSeries(s->line);
  chart->removeSeries(s->markers);
  delete s->line;
  delete s->markers;
  series.erase(series.begin() + index);
  // The old check boxes still carry the address of the erased series, so they are replaced right
  // away.
  RebuildLegend();
  UpdateAxes();
}

RoiChartSeries *RoiChart::Series(int index) const {
  return index >= 0 && index < SeriesCount() ? series[static_cast<size_t>(index)].get() : nullptr;
}

// Compares addresses without reading through the pointer, so the legend can ask about a series
// that may be gone.
int RoiChart::IndexOf(const RoiChartSeries *s) const {
  for (int i = 0; i < SeriesCount(); ++i)
    if (series[static_cast<size_t>(i)].get() == s)
      return i;
  return -1;
}

// Rebuilds what is drawn from the points and style fields. For bars the order matters: the outline
// is stored in the line first, because UpdateAxes at the end measures the bars from it.
void RoiChart::Refresh(RoiChartSeries *s) {
  if (!s)
    return;
  QList<QPointF> drawn;
  if (s->bars) {
    // The bar spacing is the given one if positive, otherwise the distance between the first two
    // points, otherwise 1. The points are thus taken to be evenly spaced.
    double spacing = 1.0;
    if (s->barSpacing > 0)
      spacing = s->barSpacing;
    else if (s->points.size() > 1)
      spacing = std::fabs(s->points[1].x() - s->points[0].x());
    if (spacing <= 0)
      spacing = 1.0;
    // A bar fills 70 percent of the spacing: at spacing 2 it reaches 0.7 to either side, leaving a
    // gap of 0.6.
    const double half = 0.35 * spacing;
    for (const QPointF &p : s->points)
      drawn << QPointF(p.x() - half, 0) << QPointF(p.x() - half, p.y()) << QPointF(p.x() + half, p.y())
            << QPointF(p.x() + half, 0);
  } else if (s->stairs) {
    for (size_t i = 0; i < s->points.size(); ++i) {
      // A corner at the new x and the old y makes the step: (0, 5) and (1, 8) are drawn as (0, 5),
      // (1, 5), (1, 8).
      if (i > 0)
        drawn << QPointF(s->points[i].x(), s->points[i - 1].y());
      drawn << s->points[i];
    }
  } else {
    for (const QPointF &p : s->points)
      drawn << p;
  }
  s->line->replace(drawn);
  QPen pen(ColourFromBgr(s->colour));
  pen.setWidth(std::max(1, s->lineWidth));
  pen.setStyle(PenStyleOf(s->penStyle));
  s->line->setPen(pen);
  s->line->setName(s->title);
  s->line->setPointLabelsVisible(s->marksVisible);
  s->line->setPointLabelsFormat("@yPoint");
  // Hidden markers need no points of their own.
  const bool marked = s->visible && s->markersVisible && s->markerStyle != 9;
  QList<QPointF> marks;
  if (!s->bars && marked)
    for (const QPointF &p : s->points)
      marks << p;
  // Markers that have just been hidden are emptied once; after that, empty markers are not touched
  // again.
  if (marked || s->markers->count() > 0)
    s->markers->replace(marks);
  // Style 0 is a square, 9 means no marker, and other values are drawn as circles.
  s->markers->setMarkerShape(s->markerStyle == 0 ? QScatterSeries::MarkerShapeRectangle
                                                 : QScatterSeries::MarkerShapeCircle);
  s->markers->setMarkerSize(8);
  s->markers->setColor(ColourFromBgr(s->markerColour));
  s->markers->setBorderColor(ColourFromBgr(s->markerColour));
  s->line->setVisible(s->visible);
  s->markers->setVisible(s->visible && s->markersVisible && s->markerStyle != 9);
  // The text is changed in place and the legend is not rebuilt, because Refresh also runs from a
  // box's own toggled signal, and deleting the sender there would be unsafe.
  for (QCheckBox *box : legend->findChildren<QCheckBox *>())
    if (box->property("series").value<void *>() == s)
      box->setText(s->title);
  UpdateAxes();
}

void RoiChart::RefreshAll() {
  for (auto &s : series)
    Refresh(s.get());
}

// Compares line colours but not marker colours. Once the whole table is in use, the number of
// series picks the entry: with 16 series and 16 colours it starts again at the first.
int RoiChart::NextFreeColour() const {
  for (int c : kFreeColours) {
    bool used = false;
    for (const auto &s : series)
      used = used || s->colour == c;
    if (!used)
      return c;
  }
  return kFreeColours[SeriesCount() % (sizeof(kFreeColours) / sizeof(kFreeColours[0]))];
}

void RoiChart::SetTitle(const QString &text) { chart->setTitle(text); }
QString RoiChart::Title() const { return chart->title(); }
void RoiChart::SetBottomTitle(const QString &text) { bottom->setTitleText(text); }
QString RoiChart::BottomTitle() const { return bottom->titleText(); }
// Both left axes get the title, so it survives a switch between linear and logarithmic.
void RoiChart::SetLeftTitle(const QString &text) {
  left->setTitleText(text);
  leftLogAxis->setTitleText(text);
}
QString RoiChart::LeftTitle() const { return left->titleText(); }

void RoiChart::SetTopTitle(const QString &text) {
  top->setTitleText(text);
  ShowTopAxis();
}

// Shown with a title and numbers: without numbers Qt Charts misplaces the title.
void RoiChart::ShowTopAxis() { top->setVisible(!top->titleText().isEmpty() && top->count() > 0); }
QString RoiChart::TopTitle() const { return top->titleText(); }

void RoiChart::SetTopNumbers(const std::vector<double> &positions) {
  if (positions == topPositions)
    return;
  topPositions = positions;
  UpdateTopAxis();
}

// Reads the numbers back from the axis, so positions that UpdateTopAxis thinned out or skipped are
// missing.
std::vector<std::pair<int, double>> RoiChart::TopNumbers() const {
  std::vector<std::pair<int, double>> numbers;
  for (const QString &label : top->categoriesLabels())
    numbers.emplace_back(label.toInt(), top->endValue(label));
  return numbers;
}

void RoiChart::UpdateTopAxis() {
  for (const QString &label : top->categoriesLabels())
    top->remove(label);
  const size_t n = topPositions.size();
  // The first step that leaves a dozen numbers at most.
  size_t step = 1;
  // The division rounds up. For 30 positions, step 1 gives 30 numbers, step 2 gives 15 and step 5
  // gives 6, so 0, 5, 10 up to 25 are shown. If no step is enough, the largest one stays.
  for (size_t s : {1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000}) {
    step = s;
    if ((n + s - 1) / s <= 12)
      break;
  }
  for (size_t i = 0; i < n; i += step) {
    const double x = topPositions[i];
    // Labels must stand in increasing order; a position out of order is left out.
    if (!std::isfinite(x) ||
        (!top->categoriesLabels().isEmpty() && x <= top->endValue(top->categoriesLabels().last())))
      continue;
    top->append(QString::number(i), x);
  }
  top->setStartValue(bottom->min());
  top->setRange(bottom->min(), bottom->max());
  ShowTopAxis();
}

void RoiChart::SetBottomAutomatic(bool on) {
  bottomAuto = on;
  UpdateAxes();
}
void RoiChart::SetLeftAutomatic(bool on) {
  leftAuto = on;
  UpdateAxes();
}
// The range is kept even while the axis is automatic and takes effect once that is switched off.
void RoiChart::SetBottomRange(double min, double max) {
  bottomMin = min;
  bottomMax = max;
  UpdateAxes();
}
void RoiChart::SetLeftRange(double min, double max) {
  leftMin = min;
  leftMax = max;
  UpdateAxes();
}

void RoiChart::SetLeftLogarithmic(bool on) {
  if (on == leftLog)
    return;
  // Has to be read before leftLog changes, since LeftAxis answers according to that flag.
  QAbstractAxis *old = LeftAxis();
  leftLog = on;
  chart->removeAxis(old);
  // Removing hands the axis back; the chart keeps it for a later switch.
  old->setParent(chart);
  chart->addAxis(LeftAxis(), Qt::AlignLeft);
  // Removing the old axis detached it from the series, so lines and markers are both tied to the
  // new one.
  for (auto &s : series) {
    s->line->attachAxis(LeftAxis());
    s->markers->attachAxis(LeftAxis());
  }
  UpdateAxes();
}

QAbstractAxis *RoiChart::LeftAxis() const {
  return leftLog ? static_cast<QAbstractAxis *>(leftLogAxis) : static_cast<QAbstractAxis *>(left);
}

double RoiChart::BottomMin() const { return bottom->min(); }
double RoiChart::BottomMax() const { return bottom->max(); }
double RoiChart::LeftMin() const { return leftLog ? leftLogAxis->min() : left->min(); }
double RoiChart::LeftMax() const { return leftLog ? leftLogAxis->max() : left->max(); }
void RoiChart::SetLegendVisible(bool on) { legend->setVisible(on); }

void RoiChart::UpdateAxes() {
  double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  bool any = false;
  // Widens the limits by one point. The first finite point sets them, so data far from 0 does not
  // pull 0 into the range; a point with a NaN or infinite coordinate is ignored entirely.
  auto take = [&](const QPointF &p) {
    if (!std::isfinite(p.x()) || !std::isfinite(p.y()))
      return;
    if (!any) {
      x0 = x1 = p.x();
      y0 = y1 = p.y();
      any = true;
    }
    x0 = std::min(x0, p.x());
    x1 = std::max(x1, p.x());
    y0 = std::min(y0, p.y());
    y1 = std::max(y1, p.y());
  };
  for (const auto &s : series) {
    if (!s->visible)
      continue;
    // Bars stand on 0 and are as wide as drawn: the axes hold them whole.
    if (s->bars)
      for (const QPointF &p : s->line->pointsVector())
        take(p);
    else
      for (const QPointF &p : s->points)
        take(p);
  }
  // Nothing visible to measure: both axes show 0 to 1.
  if (!any) {
    x0 = y0 = 0;
    x1 = y1 = 1;
  }
  // An axis needs some width, so a single point at 5 gets the range 4 to 6.
  if (x1 <= x0) {
    x0 -= 1;
    x1 += 1;
  }
  if (y1 <= y0) {
    y0 -= 1;
    y1 += 1;
  }
  // A fixed range whose maximum is not above its minimum is ignored, and the axis keeps the range
  // it had.
  if (bottomAuto)
    bottom->setRange(x0, x1);
  else if (bottomMax > bottomMin)
    bottom->setRange(bottomMin, bottomMax);
  if (leftLog) {
    double lo = leftAuto ? y0 : leftMin, hi = leftAuto ? y1 : leftMax;
    // A logarithmic scale cannot start at 0, so a start is derived from the top: 0.1 for a top of
    // 500, and 0.05 for a top of 0.5.
    if (lo <= 0)
      lo = hi > 1 ? 0.1 : hi / 10;
    if (hi <= lo)
      hi = lo * 10;
    leftLogAxis->setRange(lo, hi);
  } else if (leftAuto) {
    left->setRange(y0, y1);
  } else if (leftMax > leftMin) {
    left->setRange(leftMin, leftMax);
  }
}

void RoiChart::RebuildLegend() {
  // Deleted at once and not later, so that Refresh cannot find an old box that carries an outdated
  // address.
  for (QCheckBox *box : legend->findChildren<QCheckBox *>())
    delete box;
  int at = 0;
  for (auto &s : series) {
    if (!s->inLegend)
      continue;
    auto *box = new QCheckBox(s->title, legend);
    // Set before the signal is connected, so building the legend triggers no Refresh.
    box->setChecked(s->visible);
    box->setProperty("series", QVariant::fromValue<void *>(s.get()));
    RoiChartSeries *raw = s.get();
    connect(box, &QCheckBox::toggled, this, [this, raw](bool on) {
      // The series is looked up by address before it is used, in case it has been removed.
      if (IndexOf(raw) < 0)
        return;
      raw->visible = on;
      Refresh(raw);
    });
    legendLayout->insertWidget(at++, box);
  }
}

QPointF RoiChart::ValueAt(const QPoint &pos) const {
  const QRectF plot = chart->plotArea();
  const QPointF scene = view->mapToScene(pos);
  // The share of the plot's width: with the plot starting at 50 and 200 wide, scene x = 100 gives
  // 0.25, which on an axis from 0 to 10 is 2.5. A position outside the plot gives a value beyond
  // the axis, and a plot without size gives the axis minimum.
  const double fx = plot.width() > 0 ? (scene.x() - plot.left()) / plot.width() : 0;
  const double fy = plot.height() > 0 ? (plot.bottom() - scene.y()) / plot.height() : 0;
  const double y = LeftMin() + fy * (LeftMax() - LeftMin());
  return {BottomMin() + fx * (BottomMax() - BottomMin()), y};
}

QPoint RoiChart::PositionOf(const QPointF &v) const {
  const QRectF plot = chart->plotArea();
  const double wx = BottomMax() - BottomMin(), wy = LeftMax() - LeftMin();
  const double sx = plot.left() + (wx != 0 ? (v.x() - BottomMin()) / wx : 0) * plot.width();
  const double sy = plot.bottom() - (wy != 0 ? (v.y() - LeftMin()) / wy : 0) * plot.height();
  return view->mapFromScene(QPointF(sx, sy));
}

// Finds the nearest point within 6 pixels of the position, measured on screen so that the axis
// scales do not matter. At equal distance the later series or point wins. The two outputs are left
// untouched when nothing is found.
bool RoiChart::HitTest(const QPoint &pos, int &seriesIndex, int &pointIndex) const {
  double best = 6.0;
  bool found = false;
  for (int i = 0; i < SeriesCount(); ++i) {
    const RoiChartSeries &s = *series[static_cast<size_t>(i)];
    // Series kept out of the legend cannot be clicked, even when they are drawn.
    if (!s.inLegend || !s.visible)
      continue;
    for (size_t k = 0; k < s.points.size(); ++k) {
      const QPoint p = PositionOf(s.points[k]);
      const double d = std::hypot(p.x() - pos.x(), p.y() - pos.y());
      if (d <= best) {
        best = d;
        seriesIndex = i;
        pointIndex = static_cast<int>(k);
        found = true;
      }
    }
  }
  return found;
}

void RoiChart::CopyAsImage() {
  // Grabs the whole widget, so the legend row is in the picture as well.
  if (QClipboard *clip = QApplication::clipboard())
    clip->setImage(grab().toImage());
}

QWidget *RoiChart::View() const { return view; }

// Returning true ends the handling here, so the chart view does not react to these presses, moves,
// releases and wheel turns itself.
bool RoiChart::eventFilter(QObject *watched, QEvent *event) {
  if (watched != view->viewport())
    return QWidget::eventFilter(watched, event);
  switch (event->type()) {
  case QEvent::MouseButtonPress: {
    auto *m = static_cast<QMouseEvent *>(event);
    int si = -1, pi = -1;
    // A press gives one signal or the other: seriesClicked near a point, mouseDown elsewhere.
    if (HitTest(m->pos(), si, pi))
      emit seriesClicked(si, pi, m->button(), m->modifiers(), m->pos());
    else
      emit mouseDown(m->button(), m->pos());
    return true;
  }
  case QEvent::MouseMove:
    emit mouseMoved(static_cast<QMouseEvent *>(event)->pos());
    return true;
  case QEvent::MouseButtonRelease: {
    auto *m = static_cast<QMouseEvent *>(event);
    emit mouseUp(m->button(), m->pos());
    return true;
  }
  case QEvent::Wheel: {
    // The wheel event is swallowed even when zooming is off.
    if (!interactive)
      return true;
    auto *w = static_cast<QWheelEvent *>(event);
    // The factors are reciprocal, 1.25 x 0.8 = 1, so one step in and one step out restore the
    // view. The zoom lasts until UpdateAxes sets the ranges again.
    chart->zoom(w->angleDelta().y() > 0 ? 1.25 : 0.8);
    return true;
  }
  default:
    return QWidget::eventFilter(watched, event);
  }
}
