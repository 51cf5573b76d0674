#include "app/ui/DesktopSeriesDialogs.h"

#include "pixstore/TRGBBitmap.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

namespace {

// The labels' font: the program's own, a little smaller, as small labels are.
QFont LabelFont() {
  QFont f = QApplication::font();
  f.setPointSize(8);
  return f;
}

} // namespace

void DesktopSeriesDialogs::DrawLabel(TRGBBitmap &picture, int x, int y, const std::string &text) {
  if (text.empty() || picture.pixels.size() < static_cast<size_t>(picture.width) * picture.height * 3)
    return;
  // The picture's own rows, three bytes a pixel without padding.
  QImage canvas(picture.pixels.data(), picture.width, picture.height, picture.width * 3,
                QImage::Format_BGR888);
  QPainter painter(&canvas);
  painter.setFont(LabelFont());
  painter.setPen(Qt::white);
  painter.setBrush(Qt::NoBrush);
  const QFontMetrics metrics(painter.font());
  painter.drawText(x, y + metrics.ascent(), QString::fromStdString(text));
}

int DesktopSeriesDialogs::LabelHeight(const TRGBBitmap &) { return QFontMetrics(LabelFont()).height(); }
