// Paints the regions of a saved picture (app/view/RoiPicture.h) with QPainter;
// installed when the user interface library loads.

#include "app/view/RoiPicture.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPolygon>

namespace {

// TColor keeps red in the lowest byte and blue in the third, so 0x00FFFF gives red 255, green 255
// and blue 0, which is yellow.
QColor Colour(TColor c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

void Paint(QImage *target, const QImage *source, const nImage *current, const RoiPictureOptions &options) {
  const RoiPicturePlan plan = PlanRoiPicture(current, source->width(), source->height(), options);
  *target = QImage(plan.width, plan.height, QImage::Format_RGB32);
  // The plan sets the size of the target, so the black ground shows wherever the source picture
  // does not reach.
  target->fill(Qt::black);
  QPainter p(target);
  p.drawImage(0, 0, *source);
  QFont font = p.font();
  font.setPixelSize(plan.fontHeight);
  p.setFont(font);
  for (const RoiPictureItem &item : plan.items) {
    p.setPen(QPen(Colour(item.colour), 2));
    p.setBrush(Qt::NoBrush);
    // The item's right and bottom are exclusive while QRect's two corners are inclusive: left 10
    // and right 20 become columns 10 to 19.
    const QRect box(QPoint(item.box.left, item.box.top), QPoint(item.box.right - 1, item.box.bottom - 1));
    if (item.kind == RoiPictureItem::Ellipse)
      p.drawEllipse(box);
    else if (item.kind == RoiPictureItem::Rectangle)
      p.drawRect(box);
    else {
      QPolygon outline;
      for (const plat::TPoint &pt : item.points)
        outline << QPoint(pt.X, pt.Y);
      p.drawPolygon(outline);
    }
    p.setPen(Qt::white);
    // drawText takes the baseline, labelAt the top of the text, hence the added font height.
    p.drawText(QPoint(item.labelAt.X, item.labelAt.Y + plan.fontHeight), QString::fromStdString(item.label));
  }
  p.setPen(Qt::white);
  for (const auto &[at, text] : plan.infoLines)
    p.drawText(QPoint(at.X, at.Y + plan.fontHeight), QString::fromStdString(text));
}

// The comma expression registers Paint while this constant is being initialised.
const bool kInstalled = (setRoiPicturePainter(Paint), true);

} // namespace
