// Windows bitmaps and decoded JPEG pictures into square 16-bit images.

#include "io/ImageRead.h"

#include "io/TBitmap.h"
#include "io/detail/IODetail.h"
#include "pixstore/nImage.h"

#include <memory>

using io::detail::Layout;

// Copies a bitmap into the pixel planes of an image, grey into one plane and colour into three.
// Both loaders set the file type and give up the bitmap to assignLoadedImageTo_myimage, which
// frees it on every way out.
void ImageRead::LoadBMP_image(nImage *image) {
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->LoadFromFile(image->filePath);
  image->GetImageParameters()->fileType = FT_BMP;
  assignLoadedImageTo_myimage(image, bitmap.release());
}

void ImageRead::LoadJPEG_image(nImage *image, TBitmap *bitmap) {
  std::unique_ptr<TBitmap> owned(bitmap);
  image->GetImageParameters()->fileType = FT_JPEG;
  assignLoadedImageTo_myimage(image, owned.release());
}

void ImageRead::assignLoadedImageTo_myimage(nImage *image, TBitmap *bitmap) {
  const std::unique_ptr<TBitmap> owned(bitmap);
  const TBitmap::TPixelFormat f = bitmap->PixelFormat();
  const bool grey = f == TBitmap::pf8bit || f == TBitmap::pf16bit;
  if (!grey && f != TBitmap::pf24bit && f != TBitmap::pf32bit)
    bitmap->ConvertTo24Bit();
  // Asked again after the conversion, while f keeps the format from before it; a converted bitmap
  // thus takes the colour branch with 3 bytes per pixel.
  const int bytesPerPixel = bitmap->PixelFormat() == TBitmap::pf32bit ? 4 : 3;

  const Layout l(bitmap->Width(), bitmap->Height());
  ImagePar &p = *image->GetImageParameters();
  p.columns = static_cast<uint16_t>(l.columns);
  p.rows = static_cast<uint16_t>(l.rows);
  // The sizes must be set before Allocate, which takes no arguments.
  image->width = image->height = l.side;
  image->pixelCount = l.side * l.side;
  image->isColour = !grey;
  image->Allocate();

  for (int y = 0; y < l.rows; ++y) {
    const uint8_t *src = bitmap->ScanLine(y);
    for (int x = 0; x < l.columns; ++x) {
      const size_t at = l.At(y, x);
      if (f == TBitmap::pf8bit) {
        image->pixels[at] = src[x];
      } else if (f == TBitmap::pf16bit) {
        // The low five bits, 0..31, are spread over 0..248: 0x1F gives 31 * 8 = 248.
        image->pixels[at] = static_cast<int16_t>((src[2 * x] & 0x1F) * 8);
      } else {
        const uint8_t *px = src + x * bytesPerPixel;
        // Bitmap bytes lie in the order blue, green, red; the red ones go to pixels.
        image->pixels[at] = px[2];
        image->greenPixels[at] = px[1];
        image->bluePixels[at] = px[0];
      }
    }
  }
  // Every grey value 0..255 drawn apart: a window of width 255 from 0.
  image->imageMax = 255;
  image->imageMin = 0;
  image->windowMin = 0;
  image->windowMax = 255;
  image->windowWidth = image->defaultWindowWidth = 255;
  image->windowLevel = image->defaultWindowLevel = 127;
}
