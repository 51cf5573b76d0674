/*
 * Draws the two squares of a contrast weight and turns mouse presses on them into a new weight.
 * The weight itself is not stored: updateGraphics writes it into the squares' colours and
 * updateContrast reads it back from them. A press goes from the square to its toggle, which
 * repaints both squares and then calls OnChange.
 */
#include "plugins/actmap/ui/BOLDToggleGraphics.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPalette>

BOLDToggleGraphics::BOLDToggleGraphics(QObject *owner) : QObject(owner) {}

BOLDToggleGraphics::BOLDToggleGraphics(QObject *owner, int index, int top, int left, QWidget *parent)
    : QObject(owner), upper(new BOLDToggleSquare(this, parent)), lower(new BOLDToggleSquare(this, parent)) {
  // Columns are 25 apart and squares 20 wide, which leaves a gap of 5; index 2 with left 10 gives
  // x = 60.
  upper->setGeometry(left + 25 * index, top, 20, 20);
  lower->setGeometry(left + 25 * index, top + 30, 20, 20);
  upper->show();
  lower->show();
}

BOLDToggleGraphics::~BOLDToggleGraphics() {
  // The parent may have deleted its children already; the QPointers are null then and the delete
  // does nothing.
  delete upper.data();
  delete lower.data();
}

QWidget *BOLDToggleGraphics::UpperSquare() const { return upper.data(); }
QWidget *BOLDToggleGraphics::LowerSquare() const { return lower.data(); }
unsigned BOLDToggleGraphics::UpperColour() const { return upper ? upper->colour : kWindow; }
unsigned BOLDToggleGraphics::LowerColour() const { return lower ? lower->colour : kWindow; }

namespace {

void Paint(BOLDToggleSquare *square, unsigned colour) {
  if (!square)
    return;
  square->colour = colour;
  square->update();
}

} // namespace

void BOLDToggleGraphics::updateGraphics(const double &w) {
  Paint(upper, w == 1 ? kSet : (w > 0 ? kShown : kWindow));
  Paint(lower, w == -1 ? kSet : (w < 0 ? kShown : kWindow));
}

void BOLDToggleGraphics::updateContrast(double &w) const {
  // Only a set square counts: a weight of 0.5 is shown grey in the upper square and reads back as
  // 0.
  if (LowerColour() == kSet)
    w = -1;
  else if (UpperColour() == kSet)
    w = 1;
  else
    w = 0;
}

void BOLDToggleGraphics::contrastMouseInteraction(QWidget *square) {
  BOLDToggleSquare *clicked = square == upper.data()   ? upper.data()
                              : square == lower.data() ? lower.data()
                                                       : nullptr;
  if (!clicked)
    return;
  BOLDToggleSquare *other = clicked == upper.data() ? lower.data() : upper.data();
  // A grey square counts as not set, so a click on it sets it instead of clearing it.
  if (clicked->colour != kSet) {
    Paint(clicked, kSet);
    Paint(other, kWindow);
  } else {
    Paint(clicked, kWindow);
  }
  // Both squares have their new colours by now, so a handler can call updateContrast.
  if (OnChange)
    OnChange(this);
}

BOLDToggleSquare::BOLDToggleSquare(BOLDToggleGraphics *toggle, QWidget *parent)
    : QWidget(parent), toggle(toggle) {
  setFixedSize(20, 20);
}

void BOLDToggleSquare::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The window colour is a marker and not a red-green-blue value, so it is taken from the palette;
  // other colours hold red in the lowest byte.
  const QColor fill = colour == BOLDToggleGraphics::kWindow
                          ? palette().color(QPalette::Base)
                          : QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(fill);
  // The half-pixel inset keeps the one-pixel outline inside the widget.
  p.drawRoundedRect(QRectF(0.5, 0.5, width() - 1.0, height() - 1.0), 4, 4);
}

void BOLDToggleSquare::mousePressEvent(QMouseEvent *event) {
  event->accept();
  if (toggle)
    toggle->contrastMouseInteraction(this);
}
