/*
 * Encodes a picture as a BMP or JPEG file. Both paths first take a 24-bit view of it through
 * As24Bit, so the rest handles only blue, green, red rows. The BMP path lays out its header in
 * memory and writes the rows itself; the JPEG path swaps the channels and passes the rows to
 * libjpeg through Encode. The file is opened once that preparation is done, and a failed close
 * counts as a failed write.
 */
#include "io/ImageWrite.h"

#include "io/TBitmap.h"
#include "platform/rtl/Exception.h"

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>
#include <memory>
#include <vector>

namespace {

struct FileCloser {
  void operator()(std::FILE *f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

[[noreturn]] void CannotWrite(const std::string &fileName) {
  throw plat::Exception("Cannot create file \"" + fileName + "\".");
}

// Returns either the argument itself or the caller's copy, so both must outlive the reference; a
// picture already in 24 bits is not copied.
const TBitmap &As24Bit(const TBitmap &bitmap, TBitmap &copy) {
  if (bitmap.PixelFormat() == TBitmap::pf24bit)
    return bitmap;
  copy = bitmap;
  copy.ConvertTo24Bit();
  return copy;
}

void Put16(std::vector<uint8_t> &b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t> &b, uint32_t v) {
  // Low half first, which keeps all four bytes little-endian.
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

struct JpegErrors {
  // Must stay the first member: OnWriteError turns libjpeg's pointer to it back into the whole
  // struct.
  jpeg_error_mgr base;
  std::jmp_buf back;
  char message[JMSG_LENGTH_MAX];
};

extern "C" void OnWriteError(j_common_ptr info) {
  auto *e = reinterpret_cast<JpegErrors *>(info->err);
  (*info->err->format_message)(info, e->message);
  // libjpeg requires that error_exit does not return, so control jumps back to the setjmp in
  // Encode.
  std::longjmp(e->back, 1);
}

// Encodes rows of RGB bytes; false with the encoder's text. Nothing with a
// destructor lives in this frame across the jump.
bool Encode(std::FILE *out, const uint8_t *rgb, int width, int height, int quality, char *error) {
  jpeg_compress_struct info;
  JpegErrors errors;
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = OnWriteError;
  // Zero on the direct call; the branch runs only when OnWriteError jumps here with 1.
  if (setjmp(errors.back)) {
    std::strcpy(error, errors.message);
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, out);
  info.image_width = JDIMENSION(width);
  info.image_height = JDIMENSION(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(rgb + size_t(info.next_scanline) * size_t(width) * 3);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

} // namespace

void ImageWrite::SaveBMP(const TBitmap &bitmap, const std::string &fileName) {
  TBitmap copy;
  const TBitmap &b = As24Bit(bitmap, copy);
  const uint32_t w = uint32_t(b.Width()), h = uint32_t(b.Height());
  // Stored rows are rounded up to four bytes: 5 pixels are 15 bytes and take 16.
  const uint32_t row = (w * 3 + 3) & ~3u;
  std::vector<uint8_t> head;
  head.push_back('B');
  head.push_back('M');
  // The pixels start at 54, after a 14-byte file header and a 40-byte info header.
  Put32(head, 54 + row * h);
  Put32(head, 0);
  Put32(head, 54);
  Put32(head, 40);
  Put32(head, w);
  Put32(head, h); // bottom-up
  Put16(head, 1);
  Put16(head, 24);
  Put32(head, 0);
  Put32(head, row * h);
  Put32(head, 2835); // 72 dpi
  Put32(head, 2835);
  Put32(head, 0);
  Put32(head, 0);
  FilePtr f(std::fopen(fileName.c_str(), "wb"));
  if (!f || std::fwrite(head.data(), 1, head.size(), f.get()) != head.size())
    CannotWrite(fileName);
  // The padding bytes at the end stay zero, as each copy covers just w * 3 bytes.
  std::vector<uint8_t> line(row, 0);
  for (int r = int(h) - 1; r >= 0; --r) {
    std::memcpy(line.data(), b.ScanLine(r), size_t(w) * 3);
    if (std::fwrite(line.data(), 1, line.size(), f.get()) != line.size())
      CannotWrite(fileName);
  }
  // Closing flushes buffered bytes, so a full disk may show up only here; release() keeps the
  // deleter from closing twice.
  if (std::fclose(f.release()) != 0)
    CannotWrite(fileName);
}

void ImageWrite::SaveJPEG(const TBitmap &bitmap, const std::string &fileName, int quality) {
  TBitmap copy;
  const TBitmap &b = As24Bit(bitmap, copy);
  const int w = b.Width(), h = b.Height();
  std::vector<uint8_t> rgb(size_t(w) * size_t(h) * 3);
  for (int r = 0; r < h; ++r) {
    const uint8_t *from = b.ScanLine(r);
    uint8_t *to = rgb.data() + size_t(r) * size_t(w) * 3;
    for (int c = 0; c < w; ++c) {
      // The bitmap holds blue first, the encoder is told JCS_RGB.
      to[3 * c] = from[3 * c + 2];
      to[3 * c + 1] = from[3 * c + 1];
      to[3 * c + 2] = from[3 * c];
    }
  }
  FilePtr f(std::fopen(fileName.c_str(), "wb"));
  if (!f)
    CannotWrite(fileName);
  char error[JMSG_LENGTH_MAX] = {};
  if (!Encode(f.get(), rgb.data(), w, h, quality < 1 ? 1 : quality > 100 ? 100 : quality, error))
    throw plat::Exception(std::string("JPEG error: ") + error);
  if (std::fclose(f.release()) != 0)
    CannotWrite(fileName);
}
