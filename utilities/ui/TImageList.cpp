/*
 * Holds same-sized pictures in a vector whose positions are the indexes callers use; masking is
 * done once, in Add, so lookups just return what is stored.
 */
#include "utilities/ui/TImageList.h"

TImageList::TImageList(QObject *owner, bool masked, int width, int height)
    : QObject(owner), fMasked(masked), fWidth(width), fHeight(height) {}

void TImageList::SetSize(int width, int height) {
  if (width == fWidth && height == fHeight)
    return;
  fWidth = width;
  fHeight = height;
  // Indexes handed out earlier no longer hold after this.
  fPictures.clear();
}

int TImageList::Add(const QImage &picture) {
  // A null picture measures 0 by 0 and would otherwise pass in a list of that size.
  if (picture.isNull() || picture.width() != fWidth || picture.height() != fHeight)
    return -1;
  fPictures.push_back(fMasked ? MaskedCopy(picture) : picture.convertToFormat(QImage::Format_RGB32));
  return Count() - 1;
}

void TImageList::GetBitmap(int index, QImage &bitmap) const {
  if (index < 0 || index >= Count())
    return;
  bitmap = fPictures[static_cast<size_t>(index)];
}

QImage TImageList::Picture(int index) const {
  if (index < 0 || index >= Count())
    return {};
  return fPictures[static_cast<size_t>(index)];
}

QImage TImageList::MaskedCopy(const QImage &picture) {
  QImage out = picture.convertToFormat(QImage::Format_ARGB32);
  // With height 0 the key would be read from row -1.
  if (out.isNull())
    return out;
  // Taken before the loop, which clears this pixel too. Alpha is ignored: 0x80FF00FF and
  // 0xFFFF00FF both match key 0x00FF00FF.
  const QRgb key = out.pixel(0, out.height() - 1) & RGB_MASK;
  for (int y = 0; y < out.height(); ++y) {
    auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x)
      if ((line[x] & RGB_MASK) == key)
        line[x] = 0;
  }
  return out;
}
