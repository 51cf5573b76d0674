#pragma once
// A series' thumbnail picture as a Qt image, for the windows that show one.
// Header only: pixstore itself does not use Qt.

#include "pixstore/SeriesThumbnail.h"

#include <QImage>
#include <QVector>

#include <algorithm>

inline QImage ThumbnailQImage(const ThumbnailPixels &t) {
  if (!t.image)
    return {};
  if (t.colour) {
    QImage img(t.width, t.height, QImage::Format_RGB32);
    for (int y = 0; y < t.height; ++y) {
      auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
      for (int x = 0; x < t.width; ++x) {
        const uint8_t *p = &t.bytes[3 * (size_t(y) * size_t(t.width) + size_t(x))];
        line[x] = qRgb(p[2], p[1], p[0]);
      }
    }
    return img;
  }
  QImage img(t.width, t.height, QImage::Format_Indexed8);
  img.setColorTable(QVector<QRgb>(t.table.begin(), t.table.end()));
  for (int y = 0; y < t.height; ++y)
    std::copy(t.bytes.begin() + y * t.width, t.bytes.begin() + (y + 1) * t.width, img.scanLine(y));
  return img;
}

// The thumbnail picture of the series; null when it holds no image.
inline QImage SeriesThumbnailImage(WinDomainInterface *series) {
  return ThumbnailQImage(SeriesThumbnailPixels(series));
}
