/*
 * Paints small pictures with QPainter: the 16-unit tool pictures that are saved as bitmap files,
 * and the dialog pictures drawn on a 24-unit grid. For a tool picture, the index picks both the
 * file name from a table and the case that draws it, so table and switch must stay in step.
 * WriteAll() runs through the table, Paint() draws one picture on a solid ground colour that
 * stands for transparency, and PaintTool() composes it from small shape helpers. The helpers share
 * one painter and many leave their pen and brush set, so what is drawn next has to choose its own.
 */
#include "utilities/ui/TIconPainter.h"

#include <QDir>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <array>
#include <cmath>

namespace {

// The fixed picture table: index -> file name. Callers everywhere use the
// indexes, so the order must not change.
constexpr std::array<const char *, TIconPainter::kPictureCount> kFiles = {"/anonymize.bmp",
                                                                          "/arithmetic.bmp",
                                                                          "/arrow down.bmp",
                                                                          "/arrow left.bmp",
                                                                          "/arrow right.bmp",
                                                                          "/arrow up.bmp",
                                                                          "/bet.bmp",
                                                                          "/cancel.bmp",
                                                                          "/close.bmp",
                                                                          "/collapse.bmp",
                                                                          "/compress.bmp",
                                                                          "/copy.bmp",
                                                                          "/coreg.bmp",
                                                                          "/curves.bmp",
                                                                          "/cut.bmp",
                                                                          "/db add.bmp",
                                                                          "/db validate.bmp",
                                                                          "/decompress.bmp",
                                                                          "/delete.bmp",
                                                                          "/delete image.bmp",
                                                                          "/dicom database.bmp",
                                                                          "/distance.bmp",
                                                                          "/dock.bmp",
                                                                          "/duplicate image.bmp",
                                                                          "/edit.bmp",
                                                                          "/ellipse.bmp",
                                                                          "/expand image.bmp",
                                                                          "/exportimg.bmp",
                                                                          "/folder.bmp",
                                                                          "/freehand.bmp",
                                                                          "/gaussian smooth.bmp",
                                                                          "/globe.bmp",
                                                                          "/help.bmp",
                                                                          "/histograms.bmp",
                                                                          "/importimg.bmp",
                                                                          "/info.bmp",
                                                                          "/interpolation.bmp",
                                                                          "/labels.bmp",
                                                                          "/triangleLeft.bmp",
                                                                          "/level width.bmp",
                                                                          "/line profile.bmp",
                                                                          "/load all.bmp",
                                                                          "/mail.bmp",
                                                                          "/mip.bmp",
                                                                          "/movie.bmp",
                                                                          "/mpr.bmp",
                                                                          "/triangleRight.bmp",
                                                                          "/ok.bmp",
                                                                          "/open.bmp",
                                                                          "/open image.bmp",
                                                                          "/open dicom.bmp",
                                                                          "/open spm.bmp",
                                                                          "/open text.bmp",
                                                                          "/options.bmp",
                                                                          "/pan.bmp",
                                                                          "/paste.bmp",
                                                                          "/perfusion.bmp",
                                                                          "/polyline.bmp",
                                                                          "/print.bmp",
                                                                          "/query.bmp",
                                                                          "/rectangle.bmp",
                                                                          "/reset.bmp",
                                                                          "/save.bmp",
                                                                          "/scatter.bmp",
                                                                          "/shrink image.bmp",
                                                                          "/smooth.bmp",
                                                                          "/stop.bmp",
                                                                          "/subtract.bmp",
                                                                          "/to buffer.bmp",
                                                                          "/transfer.bmp",
                                                                          "/undock.bmp",
                                                                          "/zoom in.bmp",
                                                                          "/zoom out.bmp"};

QPolygonF Poly(std::initializer_list<QPointF> points) { return QPolygonF(QVector<QPointF>(points)); }

// None of these shared colours equals the ground colour, so shapes drawn in them survive when the
// ground is made transparent.
const QColor kInk(40, 40, 40);
const QColor kBlue(30, 90, 200);
const QColor kGreen(20, 150, 40);
const QColor kRed(200, 30, 30);
const QColor kYellow(230, 190, 30);
const QColor kPaper(250, 250, 245);

// The outline is laid around the origin pointing up and turned clockwise about the centre (8, 8):
// 90 points right, 180 down, 270 left. At 90 degrees the tip (0, -7) becomes (7, 0) and lands at
// (15, 8). save() and restore() keep the shift and the turn from reaching later shapes.
void Arrow(QPainter &p, double angleDeg, const QColor &c) {
  p.save();
  p.translate(8, 8);
  p.rotate(angleDeg);
  QPolygonF head = Poly({{0, -7}, {6, 0}, {2, 0}, {2, 6}, {-2, 6}, {-2, 0}, {-6, 0}});
  p.setBrush(c);
  p.setPen(QPen(c.darker(150), 1));
  p.drawPolygon(head);
  p.restore();
}

// The two outlines mirror each other about x = 8: the left tip at x = 3 becomes the right tip at x
// = 13.
void Triangle(QPainter &p, bool left) {
  QPolygonF t = left ? Poly({{11, 2}, {11, 14}, {3, 8}}) : Poly({{5, 2}, {5, 14}, {13, 8}});
  p.setBrush(kBlue);
  p.setPen(QPen(kBlue.darker(150), 1));
  p.drawPolygon(t);
}

// The three points are fractions of the rectangle, so the tick scales with it. In QRectF(1, 2, 14,
// 12) it runs from (2.4, 8.6) down to (6.6, 12.2) and up to (13.6, 3.8).
void Check(QPainter &p, const QRectF &r, const QColor &c, double width) {
  QPainterPath path;
  path.moveTo(r.left() + r.width() * 0.1, r.top() + r.height() * 0.55);
  path.lineTo(r.left() + r.width() * 0.4, r.top() + r.height() * 0.85);
  path.lineTo(r.left() + r.width() * 0.9, r.top() + r.height() * 0.15);
  // A brush left over from an earlier shape would fill the open path, which drawPath closes for
  // filling.
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(path);
}

void Cross(QPainter &p, const QRectF &r, const QColor &c, double width) {
  p.setPen(QPen(c, width, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(r.topLeft(), r.bottomRight());
  p.drawLine(r.topRight(), r.bottomLeft());
}

void Page(QPainter &p, const QRectF &r) {
  p.setPen(QPen(kInk, 1));
  p.setBrush(kPaper);
  p.drawRect(r);
  p.setPen(QPen(QColor(150, 150, 150), 1));
  // The lines of writing start 3 below the top and follow at steps of 2 until 1 above the bottom.
  // A page 10 high at top 1.5 gets them at 4.5, 6.5 and 8.5; 10.5 no longer passes the test.
  for (double y = r.top() + 3; y < r.bottom() - 1; y += 2)
    p.drawLine(QPointF(r.left() + 2, y), QPointF(r.right() - 2, y));
}

void Picture(QPainter &p, const QRectF &r) {
  p.setPen(QPen(kInk, 1));
  p.setBrush(QColor(20, 20, 20));
  p.drawRect(r);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(200, 200, 200));
  // The insets leave a light oval of 60 percent of the width and 70 percent of the height,
  // whatever the frame. Afterwards the pen is off, so a caller that draws lines next has to set
  // one.
  p.drawEllipse(r.adjusted(r.width() * 0.2, r.height() * 0.15, -r.width() * 0.2, -r.height() * 0.15));
}

// Fills x 1 to 14 and y 4 to 13; a caller that puts something on the folder draws it afterwards.
void Folder(QPainter &p) {
  p.setPen(QPen(QColor(150, 110, 20), 1));
  p.setBrush(kYellow);
  QPolygonF f = Poly({{1, 4}, {6, 4}, {7, 5}, {14, 5}, {14, 13}, {1, 13}});
  p.drawPolygon(f);
}

void Database(QPainter &p, const QColor &c) {
  p.setPen(QPen(kInk, 1));
  p.setBrush(c);
  p.drawRect(QRectF(3, 3, 9, 10));
  // The ellipses are centred on the body's top and bottom edges, y = 3 and y = 13, and are drawn
  // after it so that their fill hides those straight edges.
  p.drawEllipse(QRectF(3, 1, 9, 4));
  p.drawEllipse(QRectF(3, 11, 9, 4));
}

void Magnifier(QPainter &p, bool plus, bool minus) {
  p.setPen(QPen(kInk, 1.5));
  p.setBrush(QColor(220, 235, 255));
  p.drawEllipse(QRectF(1.5, 1.5, 9, 9));
  p.setPen(QPen(kInk, 2.5, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(10, 10), QPointF(14, 14));
  p.setPen(QPen(kInk, 1.2));
  // Both signs share the horizontal stroke and plus adds the vertical one; with both flags false
  // the lens stays empty, as picture 59 uses it.
  if (plus || minus)
    p.drawLine(QPointF(4, 6), QPointF(8, 6));
  if (plus)
    p.drawLine(QPointF(6, 4), QPointF(6, 8));
}

// A short arrow from a to b with a small head, for the pictures that show
// a movement (in, out, apart, together).
void Pointer(QPainter &p, QPointF a, QPointF b, const QColor &c) {
  p.setPen(QPen(c, 1.5, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(a, b);
  const QPointF d = b - a;
  const double len = std::hypot(d.x(), d.y());
  // Equal points would mean a division by zero below; the line already drawn then leaves just a
  // dot.
  if (len <= 0)
    return;
  // u is the unit vector along the arrow and n is the same vector turned by 90 degrees.
  const QPointF u = d / len, n(-u.y(), u.x());
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  // The tip lies 1.5 past b and the base 2.5 behind it, 5 wide. From (8, 8) to (15, 8) the tip is
  // (16.5, 8) and the base runs from (12.5, 5.5) to (12.5, 10.5); what falls off the image is
  // clipped. The pen stays off afterwards.
  p.drawPolygon(Poly({b + u * 1.5, b - u * 2.5 + n * 2.5, b - u * 2.5 - n * 2.5}));
}

// A small window: a frame with its title bar.
void Window(QPainter &p, const QRectF &r) {
  p.setPen(QPen(kInk, 1));
  p.setBrush(kPaper);
  p.drawRect(r);
  p.setBrush(kBlue);
  p.drawRect(QRectF(r.left(), r.top(), r.width(), 2.5));
}

// Two axes in the lower left corner, for the charts.
void Axes(QPainter &p) {
  p.setPen(QPen(kInk, 1));
  p.drawLine(QPointF(1.5, 1), QPointF(1.5, 14.5));
  p.drawLine(QPointF(1.5, 14.5), QPointF(15, 14.5));
}

void Smooth(QPainter &p, const QPainterPath &path, const QColor &c, double width) {
  p.setPen(QPen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  // A fill colour may still be set, as in picture 6; it would flood the area under the open curve.
  p.setBrush(Qt::NoBrush);
  p.drawPath(path);
}

void Envelope(QPainter &p) {
  p.setPen(QPen(kInk, 1));
  p.setBrush(kPaper);
  p.drawRect(QRectF(1.5, 3.5, 13, 9));
  p.drawPolyline(Poly({{1.5, 3.5}, {8, 9}, {14.5, 3.5}}));
}

void Gear(QPainter &p) {
  p.save();
  p.translate(8, 8);
  p.setPen(QPen(QColor(70, 70, 90), 1));
  p.setBrush(QColor(150, 150, 170));
  QPolygonF teeth;
  // Sixteen steps of 22.5 degrees alternate between radius 7.2 and 5.2, giving eight teeth. Each
  // step adds two points, 0.2 radians to either side, which makes tops and gaps flat; step 0 gives
  // about (7.06, -1.43) and (7.06, 1.43).
  for (int k = 0; k < 16; ++k) {
    const double a = k * M_PI / 8, r = k % 2 == 0 ? 7.2 : 5.2;
    teeth << QPointF(r * std::cos(a - 0.2), r * std::sin(a - 0.2))
          << QPointF(r * std::cos(a + 0.2), r * std::sin(a + 0.2));
  }
  p.drawPolygon(teeth);
  // The hub is filled with the ground colour, so it becomes a real hole when the ground is made
  // transparent.
  p.setBrush(QColor(TIconPainter::Ground()));
  p.drawEllipse(QPointF(0, 0), 2.2, 2.2);
  p.restore();
}

// Four arrows from or to the corners of a picture (expand, shrink).
void Corners(QPainter &p, bool out) {
  // Larger: a small picture with arrows to the corners; smaller: a large
  // one with arrows from the corners to its middle.
  Picture(p, out ? QRectF(5.5, 5.5, 5, 5) : QRectF(1.5, 1.5, 13, 13));
  // Each pair holds the point near the middle and then the one at the corner. Expanding draws from
  // first to second and shrinking swaps them, so one table serves both.
  const QPointF ends[4][2] = {{{5, 5}, {1, 1}}, {{11, 5}, {15, 1}}, {{5, 11}, {1, 15}}, {{11, 11}, {15, 15}}};
  for (const auto &e : ends)
    Pointer(p, out ? e[0] : e[1], out ? e[1] : e[0], kGreen);
}

// The head's outline seen from the side, for the pictures of the brain.
void Head(QPainter &p, const QColor &c) {
  p.setPen(QPen(kInk, 1));
  p.setBrush(c);
  p.drawEllipse(QRectF(2.5, 1.5, 11, 12));
  p.drawRect(QRectF(6.5, 12.5, 4, 3));
}

// Each index is a position in kFiles and a value of TIconManager::EImage, so a case number cannot
// change alone, while the order of the cases has no meaning. Paint() hands over a fresh painter,
// so a case starts with a thin black pen and no brush. Within a case, later shapes cover earlier
// ones.
void PaintTool(QPainter &p, int index) {
  switch (index) {
  case 2:
    Arrow(p, 180, kBlue);
    break;
  case 3:
    Arrow(p, 270, kBlue);
    break;
  case 4:
    Arrow(p, 90, kBlue);
    break;
  case 5:
    Arrow(p, 0, kBlue);
    break;
  case 7:
    Cross(p, QRectF(3, 3, 10, 10), kRed, 2.5);
    break;
  case 8:
    p.setPen(QPen(kInk, 1));
    p.setBrush(QColor(230, 230, 230));
    p.drawRect(QRectF(1.5, 1.5, 13, 13));
    Cross(p, QRectF(4.5, 4.5, 7, 7), kInk, 1.5);
    break;
  case 11:
    Page(p, QRectF(1.5, 1.5, 8, 10));
    Page(p, QRectF(6.5, 4.5, 8, 10));
    break;
  case 14:
    p.setPen(QPen(kInk, 1.2));
    p.setBrush(Qt::NoBrush);
    // Two rings form the handles of a pair of scissors, and the blades cross: the left ring's
    // blade ends on the right at (11, 1), the right ring's on the left at (5, 1).
    p.drawEllipse(QRectF(1.5, 10.5, 4, 4));
    p.drawEllipse(QRectF(10.5, 10.5, 4, 4));
    p.drawLine(QPointF(4.5, 10.5), QPointF(11, 1));
    p.drawLine(QPointF(11.5, 10.5), QPointF(5, 1));
    break;
  case 15:
    Database(p, QColor(170, 200, 240));
    Check(p, QRectF(8, 8, 8, 8), kGreen, 2);
    break;
  case 16:
    Database(p, QColor(170, 200, 240));
    // The tick's colour is the one difference from picture 15: blue here, green there.
    Check(p, QRectF(8, 8, 8, 8), kBlue, 2);
    break;
  case 18:
    Cross(p, QRectF(3, 3, 10, 10), kRed, 3);
    break;
  case 19:
    Picture(p, QRectF(1.5, 1.5, 12, 12));
    Cross(p, QRectF(8, 8, 7, 7), kRed, 2);
    break;
  case 20:
    Database(p, QColor(200, 200, 200));
    break;
  case 21:
    p.setPen(QPen(kInk, 1.2));
    // A sloping line with a short bar across each end, like a dimension line in a drawing.
    p.drawLine(QPointF(2, 13), QPointF(14, 3));
    p.drawLine(QPointF(1, 11), QPointF(4, 15));
    p.drawLine(QPointF(12, 1), QPointF(15, 5));
    break;
  case 23:
    Picture(p, QRectF(1.5, 1.5, 9, 9));
    Picture(p, QRectF(5.5, 5.5, 9, 9));
    break;
  case 24:
    p.setPen(QPen(kInk, 1));
    p.setBrush(kYellow);
    p.drawPolygon(Poly({{2, 14}, {3, 10}, {12, 1}, {15, 4}, {6, 13}}));
    break;
  case 25:
    p.setPen(QPen(kBlue, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(1.5, 3.5, 13, 9));
    break;
  case 28:
    Folder(p);
    break;
  case 29: {
    QPainterPath path;
    // Two joined curves that stop at (5, 11), short of the start at (2, 12), so the outline stays
    // open like a hand-drawn stroke.
    path.moveTo(2, 12);
    path.cubicTo(0, 2, 10, 0, 13, 5);
    path.cubicTo(16, 10, 8, 16, 5, 11);
    p.setPen(QPen(kBlue, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    break;
  }
  case 31:
    p.setPen(QPen(QColor(20, 80, 140), 1));
    p.setBrush(QColor(100, 170, 230));
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    // The narrow ellipse inside the disc reads as a meridian and the line at y = 8 as the equator.
    p.drawEllipse(QRectF(5, 1.5, 6, 13));
    p.drawLine(QPointF(1.5, 8), QPointF(14.5, 8));
    break;
  case 32:
    p.setPen(QPen(kBlue.darker(130), 1));
    p.setBrush(kBlue);
    p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
    p.setPen(Qt::white);
    {
      QFont f = p.font();
      // A pixel size keeps the mark at the same height whatever the screen's resolution, which a
      // point size would not.
      f.setPixelSize(12);
      f.setBold(true);
      p.setFont(f);
    }
    p.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter, "?");
    break;
  case 35:
    p.setPen(QPen(kBlue.darker(130), 1));
    p.setBrush(kBlue);
    p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
    p.setPen(QPen(Qt::white, 2));
    p.drawPoint(QPointF(8, 4));
    p.drawLine(QPointF(8, 7), QPointF(8, 12));
    break;
  case 38:
    Triangle(p, true);
    break;
  case 46:
    Triangle(p, false);
    break;
  case 47:
    Check(p, QRectF(1, 2, 14, 12), kGreen, 3);
    break;
  case 48:
    Folder(p);
    Arrow(p, 45, kGreen);
    break;
  case 49:
    Picture(p, QRectF(2.5, 2.5, 11, 11));
    break;
  case 57:
    p.setPen(QPen(kBlue, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(Poly({{1, 13}, {5, 3}, {9, 10}, {14, 2}}));
    break;
  case 58:
    p.setPen(QPen(kInk, 1));
    p.setBrush(QColor(180, 180, 180));
    p.drawRect(QRectF(1.5, 6.5, 13, 6));
    Page(p, QRectF(4.5, 1.5, 7, 6));
    break;
  case 60:
    p.setPen(QPen(kBlue, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(2.5, 3.5, 11, 9));
    break;
  case 61: {
    p.setPen(QPen(kGreen, 2));
    p.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. The arc
    // starts at the top (90) and runs 270 degrees round the left to three o'clock, leaving the
    // upper right quarter open for the arrowhead.
    p.drawArc(QRectF(2, 2, 12, 12), 90 * 16, 270 * 16);
    p.setBrush(kGreen);
    p.drawPolygon(Poly({{8, 0}, {12, 2}, {8, 5}}));
    break;
  }
  case 62:
    p.setPen(QPen(kInk, 1));
    p.setBrush(kBlue);
    p.drawRect(QRectF(1.5, 1.5, 13, 13));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4.5, 1.5, 7, 5));
    break;
  case 63:
    p.setPen(Qt::NoPen);
    p.setBrush(kBlue);
    for (QPointF pt :
         {QPointF(3, 4), QPointF(8, 2), QPointF(12, 6), QPointF(5, 10), QPointF(11, 12), QPointF(7, 7)})
      p.drawEllipse(pt, 1.3, 1.3);
    break;
  case 66:
    p.setPen(QPen(kRed.darker(150), 1));
    p.setBrush(kRed);
    p.drawRect(QRectF(2.5, 2.5, 11, 11));
    break;
  case 71:
    Magnifier(p, true, false);
    break;
  case 72:
    Magnifier(p, false, true);
    break;
  case 59:
    Magnifier(p, false, false);
    break;
  case 0: // anonymise: a head with a bar over the eyes
    Head(p, QColor(240, 200, 160));
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawRect(QRectF(1, 5, 14, 3));
    break;
  case 1: // arithmetic: plus, minus, times, divide
    p.setPen(QPen(kBlue, 1.5));
    p.drawLine(QPointF(1, 4), QPointF(6, 4));
    p.drawLine(QPointF(3.5, 1.5), QPointF(3.5, 6.5));
    p.drawLine(QPointF(10, 4), QPointF(15, 4));
    p.setPen(QPen(kRed, 1.5));
    p.drawLine(QPointF(1.5, 9.5), QPointF(6.5, 14.5));
    p.drawLine(QPointF(6.5, 9.5), QPointF(1.5, 14.5));
    p.drawLine(QPointF(9, 12), QPointF(15, 12));
    // With the red pen still on, its width would be added to the two dots of the division sign.
    p.setPen(Qt::NoPen);
    p.setBrush(kRed);
    p.drawEllipse(QPointF(12, 9.5), 1, 1);
    p.drawEllipse(QPointF(12, 14.5), 1, 1);
    break;
  case 6: { // brain extraction: the brain lifted out of the head
    Head(p, QColor(200, 200, 200));
    QPainterPath folds;
    folds.moveTo(5, 6);
    folds.cubicTo(6, 4, 8, 8, 9, 5);
    folds.cubicTo(10, 3, 11, 8, 11, 9);
    p.setPen(QPen(QColor(150, 60, 90), 1));
    p.setBrush(QColor(240, 150, 180));
    p.drawEllipse(QRectF(4.5, 3.5, 7, 7));
    Smooth(p, folds, QColor(150, 60, 90), 1);
    break;
  }
  case 9: // collapse: two arrows meeting at a bar
    Pointer(p, QPointF(8, 1), QPointF(8, 6), kBlue);
    Pointer(p, QPointF(8, 15), QPointF(8, 10), kBlue);
    // The bar comes last and covers the arrow tips, which reach y = 7.5 and 8.5, inside its edges
    // at 7.25 and 8.75.
    p.setPen(QPen(kInk, 1.5));
    p.drawLine(QPointF(2, 8), QPointF(14, 8));
    break;
  case 10: // compress: a page pressed from both sides
    Page(p, QRectF(5.5, 2.5, 5, 11));
    // The head adds 1.5 past the end point, so the tips touch the page exactly at its sides, x =
    // 5.5 here and x = 10.5 for the other arrow.
    Pointer(p, QPointF(0, 8), QPointF(4, 8), kRed);
    Pointer(p, QPointF(16, 8), QPointF(12, 8), kRed);
    break;
  case 12: // co-registration: two frames brought onto each other
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kRed, 1.5));
    p.drawRect(QRectF(1.5, 1.5, 9, 9));
    p.setPen(QPen(kBlue, 1.5));
    p.drawRect(QRectF(5.5, 5.5, 9, 9));
    Pointer(p, QPointF(13, 3), QPointF(9, 7), kGreen);
    break;
  case 13: { // curves: a chart with two curves
    Axes(p);
    QPainterPath a, b;
    a.moveTo(2, 12);
    a.cubicTo(6, 12, 7, 2, 14, 3);
    b.moveTo(2, 13);
    b.cubicTo(7, 13, 9, 8, 14, 9);
    Smooth(p, a, kRed, 1.2);
    Smooth(p, b, kGreen, 1.2);
    break;
  }
  case 17: // decompress: a page let out to both sides
    Page(p, QRectF(5.5, 2.5, 5, 11));
    Pointer(p, QPointF(4, 8), QPointF(0.5, 8), kGreen);
    Pointer(p, QPointF(12, 8), QPointF(15.5, 8), kGreen);
    break;
  case 22: // dock: a small window going into the side of a large one
    Window(p, QRectF(4.5, 1.5, 11, 13));
    p.setPen(QPen(kInk, 1));
    p.setBrush(QColor(170, 200, 240));
    // The pane starts at y = 4, right below the title bar (1.5 + 2.5), and ends at 14.5 together
    // with the window.
    p.drawRect(QRectF(4.5, 4, 4, 10.5));
    Pointer(p, QPointF(0, 9), QPointF(4, 9), kGreen);
    break;
  case 26: // expand image
    Corners(p, true);
    break;
  case 27: // export: a picture with an arrow going out
    Picture(p, QRectF(1.5, 1.5, 10, 10));
    Pointer(p, QPointF(8, 12), QPointF(15, 15), kGreen);
    break;
  case 30: { // Gaussian smoothing: the bell curve
    Axes(p);
    QPainterPath bell;
    bell.moveTo(2, 13.5);
    // Steps of 0.5 are exact in binary, so the loop includes x = 15 and hits the peak at x = 8.5,
    // where y = 13.5 - 11 = 2.5. At x = 2 the exponential is below 0.001, so the curve starts
    // almost flat at 13.5.
    for (double x = 2; x <= 15; x += 0.5)
      bell.lineTo(x, 13.5 - 11 * std::exp(-(x - 8.5) * (x - 8.5) / 6));
    Smooth(p, bell, kBlue, 1.2);
    break;
  }
  case 33: { // histogram: bars of different heights
    Axes(p);
    p.setPen(QPen(kBlue.darker(150), 1));
    p.setBrush(QColor(90, 150, 230));
    const double heights[] = {4, 9, 12, 7, 3};
    // The bars are 2 wide with gaps of 0.5 and stand on y = 14. Since y grows downwards, the third
    // bar, 12 high, starts at y = 2.
    for (int k = 0; k < 5; ++k)
      p.drawRect(QRectF(3 + 2.5 * k, 14 - heights[k], 2, heights[k]));
    break;
  }
  case 34: // import: an arrow coming into a picture
    Picture(p, QRectF(4.5, 4.5, 10, 10));
    Pointer(p, QPointF(0.5, 0.5), QPointF(7, 7), kGreen);
    break;
  case 36: { // interpolation: a smooth line through given points
    QPainterPath line;
    line.moveTo(1, 12);
    line.cubicTo(4, 2, 8, 2, 10, 8);
    line.cubicTo(12, 13, 14, 10, 15, 6);
    Smooth(p, line, kBlue, 1);
    p.setPen(Qt::NoPen);
    p.setBrush(kRed);
    for (QPointF pt : {QPointF(1.5, 11.5), QPointF(6, 4), QPointF(10, 8), QPointF(14.5, 7)})
      p.drawEllipse(pt, 1.5, 1.5);
    break;
  }
  case 37: { // labels: a tag with a letter
    p.setPen(QPen(QColor(150, 110, 20), 1));
    p.setBrush(kYellow);
    p.drawPolygon(Poly({{1.5, 4.5}, {11, 4.5}, {15, 8}, {11, 11.5}, {1.5, 11.5}}));
    QFont f = p.font();
    f.setPixelSize(8);
    f.setBold(true);
    p.setFont(f);
    p.setPen(kInk);
    // The text box ends at x = 11, where the tag begins to narrow, so the letter is centred on the
    // straight part.
    p.drawText(QRectF(1, 4, 10, 8), Qt::AlignCenter, "A");
    break;
  }
  case 39: // level and width: a disc half dark, half light
    p.setPen(QPen(kInk, 1));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    p.setBrush(kInk);
    // Starting at the top and turning 180 degrees anticlockwise fills the left half; the angles
    // are again in sixteenths of a degree.
    p.drawPie(QRectF(1.5, 1.5, 13, 13), 90 * 16, 180 * 16);
    break;
  case 40: { // line profile: a line over a picture and the values along it
    Picture(p, QRectF(1.5, 5.5, 13, 9));
    p.setPen(QPen(kYellow, 1));
    p.drawLine(QPointF(2, 10), QPointF(14, 10));
    QPainterPath profile;
    // The curve stays above y = 4, clear of the picture, which starts at y = 5.5.
    profile.moveTo(1, 4);
    profile.cubicTo(5, 4, 6, 0, 8, 0.5);
    profile.cubicTo(10, 1, 11, 4, 15, 4);
    Smooth(p, profile, kRed, 1.2);
    break;
  }
  case 41: // load all: a stack of pages and an arrow down into it
    // The pages go from back to front, each 2 further right and 2 further up.
    Page(p, QRectF(1.5, 5.5, 9, 9));
    Page(p, QRectF(3.5, 3.5, 9, 9));
    Page(p, QRectF(5.5, 1.5, 9, 9));
    Pointer(p, QPointF(12, 6), QPointF(12, 15), kGreen);
    break;
  case 42: // mail: an envelope
    Envelope(p);
    break;
  case 43: // maximum intensity projection: slices and the bright picture they project to
    // Each slice moves 2 right and 3 up and gets lighter, from grey 110 to 140 and 170. Later
    // slices cover earlier ones, so the topmost is the brightest.
    for (int k = 0; k < 3; ++k) {
      p.setPen(QPen(kInk, 1));
      p.setBrush(QColor(110 + 30 * k, 110 + 30 * k, 110 + 30 * k));
      p.drawPolygon(Poly({{1.5 + 2 * k, 9.5 - 3 * k},
                          {7.5 + 2 * k, 9.5 - 3 * k},
                          {5.5 + 2 * k, 14.5 - 3 * k},
                          {-0.5 + 2 * k, 14.5 - 3 * k}}));
    }
    p.setPen(QPen(kYellow.darker(120), 1.2));
    p.drawLine(QPointF(12, 1), QPointF(12, 14));
    p.drawLine(QPointF(14, 1), QPointF(14, 14));
    break;
  case 44: // movie: a strip of film
    p.setPen(QPen(kInk, 1));
    p.setBrush(kInk);
    p.drawRect(QRectF(0.5, 2.5, 15, 11));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // The holes repeat at steps of 4 from x = 1.5 to 13.5, one row above the frames and one below.
    for (int k = 0; k < 4; ++k) {
      p.drawRect(QRectF(1.5 + 4 * k, 3.5, 2, 1.5));
      p.drawRect(QRectF(1.5 + 4 * k, 11, 2, 1.5));
    }
    p.setBrush(QColor(120, 170, 230));
    p.drawRect(QRectF(1.5, 6, 6, 4));
    p.drawRect(QRectF(8.5, 6, 6, 4));
    break;
  case 45: // reformat: the three planes through one point
    p.setPen(QPen(kInk, 1));
    p.setBrush(QColor(230, 120, 120));
    p.drawRect(QRectF(0.5, 0.5, 7, 7));
    p.setBrush(QColor(120, 200, 120));
    p.drawRect(QRectF(8.5, 0.5, 7, 7));
    p.setBrush(QColor(120, 150, 230));
    p.drawRect(QRectF(0.5, 8.5, 7, 7));
    // Each yellow line lies in one of the three squares; the lower right quarter stays empty.
    p.setPen(QPen(kYellow, 1));
    p.drawLine(QPointF(4, 1), QPointF(4, 7));
    p.drawLine(QPointF(12, 1), QPointF(12, 7));
    p.drawLine(QPointF(1, 12), QPointF(7, 12));
    break;
  case 50: // open DICOM: a folder with a picture
    Folder(p);
    Picture(p, QRectF(7.5, 6.5, 7, 7));
    break;
  case 51: // open NIfTI: a folder with a brain
    Folder(p);
    p.setPen(QPen(QColor(150, 60, 90), 1));
    p.setBrush(QColor(240, 150, 180));
    p.drawEllipse(QRectF(7.5, 6.5, 7, 6));
    break;
  case 52: // open text: a folder with a written page
    Folder(p);
    Page(p, QRectF(7.5, 2.5, 7, 11));
    break;
  case 53: // options: a gear wheel
    Gear(p);
    break;
  case 54: // pan: arrows to the four sides
    Pointer(p, QPointF(8, 8), QPointF(8, 1), kInk);
    Pointer(p, QPointF(8, 8), QPointF(8, 15), kInk);
    Pointer(p, QPointF(8, 8), QPointF(1, 8), kInk);
    Pointer(p, QPointF(8, 8), QPointF(15, 8), kInk);
    break;
  case 55: // paste: a clipboard with a page on it
    p.setPen(QPen(QColor(110, 70, 20), 1));
    p.setBrush(QColor(190, 140, 70));
    p.drawRect(QRectF(1.5, 2.5, 10, 12));
    p.setBrush(QColor(200, 200, 200));
    p.drawRect(QRectF(4.5, 1.5, 4, 2));
    Page(p, QRectF(6.5, 5.5, 8, 10));
    break;
  case 56: { // perfusion: the signal's dip as the bolus passes
    Axes(p);
    QPainterPath dip;
    dip.moveTo(2, 3);
    dip.lineTo(5, 3);
    // Since y grows downwards, y = 13 is the signal's lowest point. The curve climbs back to 5,
    // not to the 3 it started from.
    dip.cubicTo(7, 3, 7, 13, 9, 13);
    dip.cubicTo(11, 13, 11, 5, 15, 5);
    Smooth(p, dip, kRed, 1.5);
    break;
  }
  case 64: // shrink image
    Corners(p, false);
    break;
  case 65: { // smooth: a rough line and its smoothed course
    p.setPen(QPen(QColor(150, 150, 150), 1));
    p.drawPolyline(Poly({{1, 9}, {3, 4}, {5, 12}, {7, 5}, {9, 11}, {11, 4}, {13, 10}, {15, 7}}));
    QPainterPath calm;
    calm.moveTo(1, 8);
    calm.cubicTo(5, 6, 10, 10, 15, 8);
    Smooth(p, calm, kBlue, 1.5);
    break;
  }
  case 67: // subtract: one picture taken from another
    Picture(p, QRectF(0.5, 0.5, 8, 8));
    Picture(p, QRectF(7.5, 7.5, 8, 8));
    p.setPen(QPen(kRed, 2));
    // The minus sign sits in the upper right corner, which the two pictures leave free.
    p.drawLine(QPointF(9, 4), QPointF(15, 4));
    break;
  case 68: // to buffer: an arrow down into a tray
    Pointer(p, QPointF(8, 0.5), QPointF(8, 9), kGreen);
    p.setPen(QPen(kInk, 1.2));
    p.setBrush(QColor(200, 200, 200));
    // The notch in the upper edge, from (5.5, 12.5) to (10.5, 12.5), makes the shape a tray. The
    // arrow's tip ends at y = 10.5, level with the rim.
    p.drawPolygon(Poly({{1.5, 10.5},
                        {4.5, 10.5},
                        {5.5, 12.5},
                        {10.5, 12.5},
                        {11.5, 10.5},
                        {14.5, 10.5},
                        {14.5, 14.5},
                        {1.5, 14.5}}));
    break;
  case 69: // transfer: sending and receiving
    Pointer(p, QPointF(1, 5), QPointF(15, 5), kGreen);
    Pointer(p, QPointF(15, 11), QPointF(1, 11), kBlue);
    break;
  case 70: // undock: a small window taken out of a large one
    Window(p, QRectF(0.5, 4.5, 11, 11));
    Window(p, QRectF(7.5, 0.5, 8, 7));
    Pointer(p, QPointF(5, 10), QPointF(9, 6), kGreen);
    break;
  default:
    break;
  }
}

} // namespace

QRgb TIconPainter::Ground() { return qRgb(255, 0, 255); }

// The names start with a slash, so a caller appends one directly to a folder without a trailing
// slash. An index outside the table gives a null string.
QString TIconPainter::FileName(int index) {
  if (index < 0 || index >= kPictureCount)
    return {};
  return QString::fromLatin1(kFiles[static_cast<size_t>(index)]);
}

// Gives a null image for an index outside the table. The format has no alpha channel; transparency
// is expressed by the ground colour, which is filled in first and shows wherever the case paints
// nothing.
QImage TIconPainter::Paint(int index) {
  if (index < 0 || index >= kPictureCount)
    return {};
  QImage img(kPictureSize, kPictureSize, QImage::Format_RGB32);
  img.fill(Ground());
  {
    // No antialiasing: the masked list makes exactly the ground colour
    // transparent, so edges must not blend into it.
    QPainter p(&img);
    // The block around this call ends the painter before the image is changed directly and
    // returned.
    PaintTool(p, index);
  }
  // The ground stays the colour of the bottom-left pixel.
  img.setPixel(0, kPictureSize - 1, Ground());
  return img;
}

bool TIconPainter::WriteAll(const QString &folder) {
  // mkpath also creates missing parent folders and succeeds when the folder already exists.
  if (!QDir().mkpath(folder))
    return false;
  // Stops at the first picture that cannot be saved; files written before it stay.
  // TIconManager::UpdateImageList builds its paths the same way, from a folder and FileName().
  for (int i = 0; i < kPictureCount; ++i)
    if (!Paint(i).save(folder + FileName(i), "BMP"))
      return false;
  return true;
}

// Unlike Paint(), this uses a real alpha channel, so antialiased edges can blend into the
// background. Pictures 1, 2 and the default serve as the message box's icon; 3, 4 and 5 go on its
// buttons.
QImage TIconPainter::PaintDialogPicture(int picture, int size) {
  QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  // The shapes are laid out on 24 units; a size of 48 doubles them, pen widths and text included.
  p.scale(size / 24.0, size / 24.0);
  QFont f = p.font();
  f.setBold(true);
  f.setPixelSize(16);
  p.setFont(f);
  switch (picture) {
  case 1: { // warning: a yellow triangle with an exclamation mark
    p.setPen(QPen(QColor(120, 90, 0), 1));
    p.setBrush(QColor(250, 200, 30));
    p.drawPolygon(Poly({{12, 1.5}, {23, 22}, {1, 22}}));
    p.setPen(QColor(30, 30, 30));
    // The text box is set low, y 5 to 23, because the triangle is wider towards its base.
    p.drawText(QRectF(0, 5, 24, 18), Qt::AlignCenter, "!");
    break;
  }
  case 2: // error: a red disc with a white cross
    p.setPen(QPen(QColor(120, 0, 0), 1));
    p.setBrush(QColor(215, 40, 40));
    p.drawEllipse(QRectF(1, 1, 22, 22));
    Cross(p, QRectF(7.5, 7.5, 9, 9), Qt::white, 2.5);
    break;
  case 3:
    Check(p, QRectF(3, 4, 18, 16), QColor(90, 210, 90), 3);
    break;
  case 4:
    Cross(p, QRectF(6, 6, 12, 12), QColor(235, 80, 80), 3);
    break;
  case 5: { // ignore: a skip arrow
    p.setPen(QPen(QColor(230, 190, 60), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(4, 12), QPointF(18, 12));
    p.drawPolyline(Poly({{13, 7}, {18, 12}, {13, 17}}));
    p.drawLine(QPointF(21, 6), QPointF(21, 18));
    break;
  }
  default: // information (and any other value): a blue disc with an "i"
    p.setPen(QPen(QColor(20, 60, 140), 1));
    p.setBrush(QColor(50, 120, 220));
    p.drawEllipse(QRectF(1, 1, 22, 22));
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
    // The round cap turns the single point into a round dot 3 units across.
    p.drawPoint(QPointF(12, 6.5));
    p.drawLine(QPointF(12, 11), QPointF(12, 18));
    break;
  }
  return img;
}
