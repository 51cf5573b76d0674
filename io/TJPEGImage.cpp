// JPEG decoding through libjpeg into the picture type.

#include "io/TBitmap.h"

#include "io/detail/IODetail.h"
#include "platform/rtl/Exception.h"

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
#include <string>
#include <utility>

namespace {

const int64_t kMaxPixels = int64_t(1) << 28;

// libjpeg reports a fatal error by calling error_exit, which must not return
// and must not throw through the C library: it jumps back to the decode.
struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf back;
  char message[JMSG_LENGTH_MAX];
};

extern "C" void OnJpegError(j_common_ptr info) {
  auto *errors = reinterpret_cast<ErrorManager *>(info->err);
  (*info->err->format_message)(info, errors->message);
  std::longjmp(errors->back, 1);
}

extern "C" void OnJpegMessage(j_common_ptr, int) {} // warnings are not shown

// Decodes bytes into `out`; false with the decoder's text in `error`. Nothing
// with a destructor lives in this frame across the jump.
bool Decode(const std::string &bytes, TBitmap &out, std::string &error) {
  jpeg_decompress_struct info;
  ErrorManager errors;
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = OnJpegError;
  errors.base.emit_message = OnJpegMessage;
  if (setjmp(errors.back)) {
    error = errors.message;
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char *>(bytes.data()),
               static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  const bool grey = info.jpeg_color_space == JCS_GRAYSCALE;
  if (!grey && info.jpeg_color_space != JCS_YCbCr && info.jpeg_color_space != JCS_RGB) {
    error = "unsupported colour space";
    jpeg_destroy_decompress(&info);
    return false;
  }
  info.out_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_start_decompress(&info);
  const int w = static_cast<int>(info.output_width), h = static_cast<int>(info.output_height);
  if (w < 1 || h < 1 || int64_t(w) * h > kMaxPixels || info.output_components != (grey ? 1 : 3)) {
    error = "picture too large";
    jpeg_destroy_decompress(&info);
    return false;
  }
  out.SetSize(w, h, grey ? TBitmap::pf8bit : TBitmap::pf24bit);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = out.ScanLine(static_cast<int>(info.output_scanline));
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

} // namespace

void TJPEGImage::LoadFromFile(const std::string &fileName) {
  const std::string bytes = io::detail::ReadFileBytes(fileName);
  TBitmap decoded;
  std::string error;
  if (!Decode(bytes, decoded, error))
    throw plat::Exception("JPEG error: " + error);
  if (decoded.PixelFormat() == TBitmap::pf8bit) {
    decoded.palette.resize(256);
    for (int i = 0; i < 256; ++i)
      decoded.palette[static_cast<size_t>(i)] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
  } else {
    // libjpeg gives red, green, blue; the picture holds blue, green, red.
    for (int y = 0; y < decoded.Height(); ++y) {
      uint8_t *p = decoded.ScanLine(y);
      for (int x = 0; x < decoded.Width(); ++x, p += 3)
        std::swap(p[0], p[2]);
    }
  }
  picture = std::move(decoded);
}
