#pragma once
// ImageWrite: pictures to files - Windows bitmaps (24 bits, bottom-up rows)
// and JPEG files through libjpeg. Any thread; each call touches only its
// arguments. Failures raise plat::Exception naming the file.

#include <string>

class TBitmap;

class ImageWrite {
public:
  // Pixel formats other than 24 bits are written as their 24-bit form.
  static void SaveBMP(const TBitmap &bitmap, const std::string &fileName);
  // quality 1 to 100; 90 is the picture classes' default.
  static void SaveJPEG(const TBitmap &bitmap, const std::string &fileName, int quality = 90);
};
