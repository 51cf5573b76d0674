#pragma once
// The device-independent picture the picture readers and writers hand each
// other: rows top to bottom, each row the pixels' bytes without padding, in
// one of the class library's pixel formats; 24-bit pixels are blue, green,
// red and 32-bit ones blue, green, red and a spare byte. Indexed formats
// carry their colour table. LoadFromFile reads Windows bitmap files (.bmp)
// with our own codec; TJPEGImage decodes JPEG files into one.

#include "pixstore/Palette.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class TBitmap {
public:
  enum TPixelFormat : int32_t {
    pfDevice,
    pf1bit,
    pf4bit,
    pf8bit,
    pf15bit,
    pf16bit,
    pf24bit,
    pf32bit,
    pfCustom
  };

  TBitmap() = default;

  int Width() const { return width; }
  int Height() const { return height; }
  TPixelFormat PixelFormat() const { return format; }
  // New rows of zeros; a size below 1 counts as 1. pfDevice and pfCustom are
  // held as 24 bits.
  void SetSize(int w, int h, TPixelFormat f);
  int BytesPerLine() const { return stride; }
  uint8_t *ScanLine(int row) { return data.data() + static_cast<size_t>(row) * static_cast<size_t>(stride); }
  const uint8_t *ScanLine(int row) const {
    return data.data() + static_cast<size_t>(row) * static_cast<size_t>(stride);
  }
  // Every format to 24 bits: indexed pixels through the colour table (an
  // index beyond it is black), 15 and 16 bits with their channels widened,
  // 32 bits without the spare byte. The colour table goes.
  void ConvertTo24Bit();

  // Reads a Windows bitmap file: 1, 4, 8, 16, 24 or 32 bits per pixel,
  // uncompressed or with colour masks, bottom-up or top-down. 16-bit pixels
  // with the 5-6-5 masks are pf16bit, other 16-bit ones pf15bit; masks of
  // other layouts are read into 24 bits. A file that cannot be opened raises
  // plat::EFOpenError; anything but a complete bitmap raises
  // plat::Exception "Bitmap image is not valid".
  void LoadFromFile(const std::string &fileName);

  // The colour table of the indexed formats.
  PaletteEntries palette;

private:
  int width = 1;
  int height = 1;
  TPixelFormat format = pf24bit;
  int stride = 3;
  std::vector<uint8_t> data = std::vector<uint8_t>(3);
};

// A JPEG picture decoded with libjpeg: colour pictures become 24-bit
// bitmaps, grey ones 8-bit bitmaps whose index is the grey value.
class TJPEGImage {
public:
  // Raises plat::EFOpenError for a file that cannot be opened and
  // plat::Exception "JPEG error: " and the decoder's reason for one that
  // cannot be decoded.
  void LoadFromFile(const std::string &fileName);
  void AssignTo(TBitmap &bitmap) const { bitmap = picture; }
  int Width() const { return picture.Width(); }
  int Height() const { return picture.Height(); }
  bool Grayscale() const { return picture.PixelFormat() == TBitmap::pf8bit; }

private:
  TBitmap picture;
};
