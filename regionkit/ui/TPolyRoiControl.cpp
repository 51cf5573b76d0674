/*
 * Connects Qt's events with the region editor it owns. Mouse input and size changes go to the
 * editor, which calls back through RoiEditorView for repaints, the menu, the cursor, shape widgets
 * and the statistics window. Painting pulls its data: paintEvent asks the editor for a plan each
 * time and keeps none of it.
 */
#include "regionkit/ui/TPolyRoiControl.h"

#include "regionkit/ui/TRoiDisplayForm.h"
#include "regionkit/ui/TRoiShapeWidget.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

TPolyRoiControl::TPolyRoiControl(QWidget *parent, RoiMessageTarget *owner, WinDomainInterface *domain,
                                 nImage *current, ImageList *images, RoiUpdateScope *scope,
                                 unsigned char *overlayIndex)
    : QWidget(parent), domain(domain), scope(scope) {
  setAttribute(Qt::WA_TranslucentBackground);
  // Without tracking, Qt reports moves only while a button is held down.
  setMouseTracking(true);
  if (parent)
    setGeometry(parent->rect());
  menu = new QMenu(this);
  // PopupMenu uses an action's index in the menu as its tag, so the entries must be added in tag
  // order.
  for (int tag = rmMove; tag <= rmMirror; ++tag) {
    QAction *item = menu->addAction(TPolyRoi::kMenuCaptions[tag]);
    connect(item, &QAction::triggered, this, [this, tag] { editor->PopupMenuItemsClick(tag); });
  }
  editor = std::make_unique<TPolyRoi>(owner, domain, current, images, scope, overlayIndex);
  editor->SetView(this);
  // The geometry was set before the editor existed, so the size is passed on here by hand.
  editor->SetClientSize(width(), height());
}

TPolyRoiControl::~TPolyRoiControl() {
  // The editor goes first: it tells its owner and drops its shapes while
  // the widgets still exist.
  editor.reset();
}

TRoiShapeWidget *TPolyRoiControl::ShapeWidget(TRoiShape *shape) const {
  auto it = shapes.find(shape);
  return it == shapes.end() ? nullptr : it->second;
}

// Visibility is asked anew at each opening. The point is in this control's coordinates.
void TPolyRoiControl::PopupMenu(int x, int y) {
  const QList<QAction *> items = menu->actions();
  for (int tag = 0; tag < items.size(); ++tag)
    items[tag]->setVisible(editor->MenuItemVisible(tag));
  menu->popup(mapToGlobal(QPoint(x, y)));
}

void TPolyRoiControl::SetScreenCursor(int cursor) { setCursor(ShapeCursorShape(cursor)); }

// Hands over pointers to the editor's current image and display size, not their present values, so
// the window can follow later changes.
RoiStatisticsWindow *TPolyRoiControl::CreateStatisticsWindow(TPolyRoi *e) {
  return new TRoiDisplayForm(this, e, domain, nullptr, scope, e->CurrentImagePtr(), e->DisplaySizePtr());
}

void TPolyRoiControl::ShapeCreated(TRoiShape *shape) {
  auto *w = new TRoiShapeWidget(this, shape, [this](QPoint p) { PopupMenu(p.x(), p.y()); });
  w->show();
  shapes[shape] = w;
}

// Deletes the widget before the map entry that leads to it; a shape without an entry is ignored.
void TPolyRoiControl::ShapeDestroyed(TRoiShape *shape) {
  auto it = shapes.find(shape);
  if (it == shapes.end())
    return;
  delete it->second;
  shapes.erase(it);
}

void TPolyRoiControl::paintEvent(QPaintEvent *) {
  const TPolyRoi::PaintPlan plan = editor->GetPaintPlan();
  QPainter p(this);
  p.setPen(QColor(255, 0, 0));
  p.setBrush(Qt::NoBrush);
  QPolygon line;
  for (const plat::TPoint &pt : plan.polyline)
    line << QPoint(pt.X, pt.Y);
  // A closed outline also joins the last point to the first: three points give three edges closed,
  // two open.
  if (line.size() >= 2)
    plan.closed ? p.drawPolygon(line) : p.drawPolyline(line);
  for (const plat::TPoint &pt : plan.squares)
    p.fillRect(pt.X, pt.Y, plan.squareSize, plan.squareSize, QColor(255, 0, 0));
}

void TPolyRoiControl::mousePressEvent(QMouseEvent *e) {
  editor->MouseDown(ShapeButton(e), ShapeShift(e), e->x(), e->y());
}
// Qt sends this event in place of the second press of a double click, so it is passed on as a
// press or the editor would miss one.
void TPolyRoiControl::mouseDoubleClickEvent(QMouseEvent *e) {
  editor->MouseDown(ShapeButton(e), ShapeShift(e), e->x(), e->y());
}
void TPolyRoiControl::mouseMoveEvent(QMouseEvent *e) { editor->MouseMove(ShapeShift(e), e->x(), e->y()); }
void TPolyRoiControl::mouseReleaseEvent(QMouseEvent *e) {
  editor->MouseUp(ShapeButton(e), ShapeShift(e), e->x(), e->y());
}

void TPolyRoiControl::resizeEvent(QResizeEvent *e) {
  QWidget::resizeEvent(e);
  editor->SetClientSize(width(), height());
}
