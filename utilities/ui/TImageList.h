#pragma once
// A list of equally sized pictures, the stand-in for the class library's image
// list: menus, tool bars and buttons take their pictures from one by index.
// A masked list makes the colour of each picture's bottom-left pixel
// transparent wherever it occurs in that picture.

#include <QImage>
#include <QObject>

#include <vector>

class TImageList : public QObject {
public:
  explicit TImageList(QObject *owner = nullptr, bool masked = true, int width = 16, int height = 16);

  bool Masked() const { return fMasked; }
  int Width() const { return fWidth; }
  int Height() const { return fHeight; }
  int Count() const { return static_cast<int>(fPictures.size()); }
  void Clear() { fPictures.clear(); }
  // A new picture size empties the list.
  void SetSize(int width, int height);

  // Appends picture and returns its index, or -1 when the picture does not
  // have the list's size. A masked list stores it with its transparency.
  int Add(const QImage &picture);

  // Copies picture index into bitmap; an index the list does not hold leaves
  // bitmap unchanged.
  void GetBitmap(int index, QImage &bitmap) const;
  // The stored picture (transparent where masked); null outside the list.
  QImage Picture(int index) const;

  // picture with every pixel of its bottom-left pixel's colour transparent.
  static QImage MaskedCopy(const QImage &picture);

private:
  bool fMasked;
  int fWidth;
  int fHeight;
  std::vector<QImage> fPictures;
};
