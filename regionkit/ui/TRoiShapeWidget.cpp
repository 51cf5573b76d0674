/*
 * Shows shape objects as outlines in child widgets and feeds mouse input back to them. A widget
 * registers itself as its shape's View; the shape holds position and size, which BoundsChanged
 * copies into the Qt geometry. Mouse events are translated into the shape's button and shift types
 * and passed on in widget coordinates. The widgets do not own their shapes, yet painting and mouse
 * handling need the shape alive.
 */
#include "regionkit/ui/TRoiShapeWidget.h"

#include <QMouseEvent>
#include <QPainter>

Qt::CursorShape ShapeCursorShape(int cursor) {
  switch (cursor) {
  case crSizeNESW:
    return Qt::SizeBDiagCursor;
  case crSizeNS:
    return Qt::SizeVerCursor;
  case crSizeNWSE:
    return Qt::SizeFDiagCursor;
  case crSizeWE:
    return Qt::SizeHorCursor;
  case crHandPoint:
    return Qt::PointingHandCursor;
  case -12:
    return Qt::ClosedHandCursor;
  default:
    return Qt::ArrowCursor;
  }
}

TMouseButton ShapeButton(const QMouseEvent *e) {
  if (e->button() == Qt::RightButton)
    return mbRight;
  if (e->button() == Qt::MiddleButton)
    return mbMiddle;
  return mbLeft;
}

// Double clicks get here through mousePressEvent, because Qt's default double-click handler calls
// it; only the event type tells them apart.
plat::TShiftState ShapeShift(const QMouseEvent *e) {
  plat::TShiftState s;
  if (e->modifiers() & Qt::ShiftModifier)
    s << plat::ssShift;
  if (e->modifiers() & Qt::AltModifier)
    s << plat::ssAlt;
  if (e->modifiers() & Qt::ControlModifier)
    s << plat::ssCtrl;
  if (e->type() == QEvent::MouseButtonDblClick)
    s << plat::ssDouble;
  return s;
}

namespace {

void DrawOutline(QWidget *w, TShapeType type, QColor pen) {
  QPainter p(w);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  // A one-pixel outline reaches one pixel past its rectangle's size: in a 20 x 10 widget, 19 x 9
  // ends on column 19 and row 9, the last visible ones.
  const QRect r = w->rect().adjusted(0, 0, -1, -1);
  if (type == stEllipse || type == stCircle)
    p.drawEllipse(r);
  else
    p.drawRect(r);
}

} // namespace

TRoiShapeWidget::TRoiShapeWidget(QWidget *parent, TRoiShape *shape, std::function<void(QPoint)> popup)
    : QWidget(parent), shape(shape), popup(std::move(popup)) {
  setAttribute(Qt::WA_TranslucentBackground);
  setMouseTracking(true);
  shape->View = this;
  shape->ParentWidth = parent ? parent->width() : 0;
  shape->ParentHeight = parent ? parent->height() : 0;
  BoundsChanged();
  setVisible(shape->Visible);
}

// Another widget may have become the View meanwhile, so the link is cleared only if it still
// points here.
TRoiShapeWidget::~TRoiShapeWidget() {
  if (shape && shape->View == this)
    shape->View = nullptr;
}

// A zero or negative size still gives a one-pixel widget, while the shape keeps its own numbers.
// update() requests a repaint even when the geometry is unchanged.
void TRoiShapeWidget::BoundsChanged() {
  setGeometry(shape->Left, shape->Top, std::max(shape->Width, 1), std::max(shape->Height, 1));
  update();
}

void TRoiShapeWidget::CursorChanged(int cursor) { setCursor(ShapeCursorShape(cursor)); }

// The callback gets parent coordinates: (5, 7) in a widget at (100, 50) arrives as (105, 57).
void TRoiShapeWidget::PopupMenu(int x, int y) {
  if (popup)
    popup(mapToParent(QPoint(x, y)));
}

void TRoiShapeWidget::paintEvent(QPaintEvent *) {
  DrawOutline(this, shape->IsAnchor() ? stRectangle : shape->Shape,
              shape->IsAnchor() ? QColor(255, 255, 0) : QColor(255, 0, 0));
}

// The parent may have been resized since construction, so the shape gets its current size before
// MouseDown runs.
void TRoiShapeWidget::mousePressEvent(QMouseEvent *e) {
  if (parentWidget())
    shape->ParentWidth = parentWidget()->width(), shape->ParentHeight = parentWidget()->height();
  shape->MouseDown(ShapeButton(e), ShapeShift(e), e->x(), e->y());
}
void TRoiShapeWidget::mouseMoveEvent(QMouseEvent *e) { shape->MouseMove(ShapeShift(e), e->x(), e->y()); }
void TRoiShapeWidget::mouseReleaseEvent(QMouseEvent *e) {
  shape->MouseUp(ShapeButton(e), ShapeShift(e), e->x(), e->y());
}

// Visibility is not taken from the shape here: under a parent already on screen, the widget stays
// hidden until it is shown explicitly.
TSizeableShapeWidget::TSizeableShapeWidget(QWidget *parent, TSizeableShape *shape)
    : QWidget(parent), shape(shape) {
  setAttribute(Qt::WA_TranslucentBackground);
  setMouseTracking(true);
  shape->View = this;
  if (parent) {
    shape->ParentWidth = parent->width();
    shape->ParentHeight = parent->height();
  }
  BoundsChanged();
}

TSizeableShapeWidget::~TSizeableShapeWidget() {
  if (shape && shape->View == this)
    shape->View = nullptr;
}

void TSizeableShapeWidget::BoundsChanged() {
  setGeometry(shape->Left, shape->Top, std::max(shape->Width, 1), std::max(shape->Height, 1));
  update();
}

void TSizeableShapeWidget::CursorChanged(int cursor) { setCursor(ShapeCursorShape(cursor)); }

void TSizeableShapeWidget::paintEvent(QPaintEvent *) {
  // Red sits in the lowest byte: 0x0080FF splits into 255, 128 and 0, an orange. Bits above the
  // third byte are ignored.
  const int c = shape->Pen;
  DrawOutline(this, shape->Shape, QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
}

void TSizeableShapeWidget::mousePressEvent(QMouseEvent *e) {
  if (parentWidget())
    shape->ParentWidth = parentWidget()->width(), shape->ParentHeight = parentWidget()->height();
  shape->MouseDown(ShapeButton(e), ShapeShift(e), e->x(), e->y());
}
void TSizeableShapeWidget::mouseMoveEvent(QMouseEvent *e) { shape->MouseMove(ShapeShift(e), e->x(), e->y()); }
void TSizeableShapeWidget::mouseReleaseEvent(QMouseEvent *e) {
  shape->MouseUp(ShapeButton(e), ShapeShift(e), e->x(), e->y());
}
