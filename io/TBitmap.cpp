// The picture type and its Windows bitmap reader.

#include "io/TBitmap.h"

#include "io/detail/IODetail.h"
#include "platform/rtl/Exception.h"

#include <algorithm>
#include <cstring>

namespace {

const char *const kInvalidBitmap = "Bitmap image is not valid";
// Larger pictures than this are not taken: a header could otherwise ask for
// gigabytes that the file does not hold.
const int64_t kMaxPixels = int64_t(1) << 28;

// Bits each pixel takes in memory, not its colour depth: pf15bit fills 16. SetSize derives the row
// length from this.
int BitsOf(TBitmap::TPixelFormat f) {
  switch (f) {
  case TBitmap::pf1bit:
    return 1;
  case TBitmap::pf4bit:
    return 4;
  case TBitmap::pf8bit:
    return 8;
  case TBitmap::pf15bit:
  case TBitmap::pf16bit:
    return 16;
  case TBitmap::pf32bit:
    return 32;
  default:
    return 24;
  }
}

[[noreturn]] void Invalid() { throw plat::Exception(kInvalidBitmap); }

// Little-endian reads within the file; a read past its end is an invalid bitmap.
class Reader {
public:
  // Keeps a reference, so the file's bytes must outlive the reader.
  explicit Reader(const std::string &b) : bytes(b) {}
  uint32_t U16(size_t at) const {
    Need(at, 2);
    // The uint8_t casts stop bytes of 0x80 and above from being sign-extended into the upper bits.
    return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8;
  }
  uint32_t U32(size_t at) const { return U16(at) | U16(at + 2) << 16; }
  int32_t I32(size_t at) const { return static_cast<int32_t>(U32(at)); }
  const uint8_t *At(size_t at, size_t n) const {
    Need(at, n);
    return reinterpret_cast<const uint8_t *>(bytes.data()) + at;
  }
  void Need(size_t at, size_t n) const {
    // Comparing with the remaining length avoids the overflow that at + n could have; the first
    // test keeps the subtraction from wrapping.
    if (at > bytes.size() || n > bytes.size() - at)
      Invalid();
  }

private:
  const std::string &bytes;
};

// A channel under a colour mask, widened to 8 bits (the largest value 255).
uint8_t Channel(uint32_t pixel, uint32_t mask) {
  // Without this the search for the lowest set bit would never end.
  if (mask == 0)
    return 0;
  int shift = 0;
  while (!((mask >> shift) & 1u))
    ++shift;
  const uint64_t top = mask >> shift;
  const uint64_t v = (pixel & mask) >> shift;
  // Scales with rounding: under the 5-bit mask 0x7C00 top is 31, so 16 becomes (4080 + 15) / 31 =
  // 132 and 31 becomes 255. The sum is done in 64 bits because a wide mask would overflow 32.
  return static_cast<uint8_t>((v * 255 + top / 2) / top);
}

} // namespace

void TBitmap::SetSize(int w, int h, TPixelFormat f) {
  width = std::max(w, 1);
  height = std::max(h, 1);
  format = (f == pfDevice || f == pfCustom) ? pf24bit : f;
  // Rounds up to whole bytes with no further padding: 10 pixels of pf1bit take 2 bytes.
  stride = static_cast<int>((int64_t(width) * BitsOf(format) + 7) / 8);
  data.assign(static_cast<size_t>(stride) * static_cast<size_t>(height), 0);
}

void TBitmap::ConvertTo24Bit() {
  if (format == pf24bit)
    return;
  TBitmap out;
  out.SetSize(width, height, pf24bit);
  for (int y = 0; y < height; ++y) {
    const uint8_t *src = ScanLine(y);
    uint8_t *dst = out.ScanLine(y);
    for (int x = 0; x < width; ++x, dst += 3) {
      uint8_t r = 0, g = 0, b = 0;
      // An index past the table leaves r, g and b at zero, which is black.
      auto indexed = [&](int index) {
        if (index < static_cast<int>(palette.size())) {
          r = palette[static_cast<size_t>(index)].red;
          g = palette[static_cast<size_t>(index)].green;
          b = palette[static_cast<size_t>(index)].blue;
        }
      };
      switch (format) {
      case pf1bit:
        // The leftmost pixel is the highest bit: pixel 10 is bit 5 of byte 1.
        indexed((src[x / 8] >> (7 - x % 8)) & 1);
        break;
      case pf4bit:
        // Even pixels sit in the high half of the byte, odd ones in the low half.
        indexed(x % 2 ? src[x / 2] & 0x0F : src[x / 2] >> 4);
        break;
      case pf8bit:
        indexed(src[x]);
        break;
      case pf15bit:
      case pf16bit: {
        const uint32_t p = uint32_t(src[2 * x]) | uint32_t(src[2 * x + 1]) << 8;
        const bool six = format == pf16bit;
        r = Channel(p, six ? 0xF800u : 0x7C00u);
        g = Channel(p, six ? 0x07E0u : 0x03E0u);
        b = Channel(p, 0x001Fu);
        break;
      }
      case pf32bit:
        b = src[4 * x], g = src[4 * x + 1], r = src[4 * x + 2];
        break;
      default:
        break;
      }
      dst[0] = b, dst[1] = g, dst[2] = r;
    }
  }
  *this = std::move(out);
}

// Validates the header, picks a pixel format, then copies or decodes the rows. Everything is built
// in a separate bitmap and moved in at the end, so a file that is refused leaves this picture as
// it was.
void TBitmap::LoadFromFile(const std::string &fileName) {
  const std::string bytes = io::detail::ReadFileBytes(fileName);
  const Reader in(bytes);
  // 26 bytes is the file header plus the smallest info header accepted, 14 + 12.
  if (bytes.size() < 26 || bytes[0] != 'B' || bytes[1] != 'M')
    Invalid();
  const uint32_t pixelOffset = in.U32(10);
  const uint32_t headerSize = in.U32(14);
  int32_t w, h;
  uint32_t bits, compression = 0, colours = 0;
  size_t tableAt, entrySize;
  if (headerSize == 12) { // the old core header: 16-bit sizes, three-byte colours
    w = static_cast<int32_t>(in.U16(18));
    h = static_cast<int32_t>(in.U16(20));
    bits = in.U16(24);
    tableAt = 14 + 12;
    entrySize = 3;
  } else if (headerSize >= 40) {
    w = in.I32(18);
    h = in.I32(22);
    bits = in.U16(28);
    compression = in.U32(30);
    colours = in.U32(46);
    tableAt = 14 + headerSize;
    entrySize = 4;
  } else {
    Invalid();
  }
  // A negative height marks rows stored from the top. INT32_MIN is refused before the sign is
  // turned, as it has no positive counterpart.
  const bool topDown = h < 0;
  if (h == INT32_MIN)
    Invalid();
  h = topDown ? -h : h;
  if (w < 1 || h < 1 || int64_t(w) * h > kMaxPixels)
    Invalid();

  // Colour masks: after a plain info header, or inside the larger headers.
  uint32_t masks[3] = {0, 0, 0};
  const bool bitfields = compression == 3 || compression == 6;
  if (compression != 0 && !bitfields)
    Invalid(); // run-length and embedded JPEG/PNG pictures are not read
  if (bitfields) {
    if (bits != 16 && bits != 32)
      Invalid();
    // The masks begin at offset 54 in both layouts, so one read serves the plain header and the
    // larger ones.
    for (int i = 0; i < 3; ++i)
      masks[i] = in.U32(14 + 40 + 4 * size_t(i));
  } else if (bits == 16) {
    masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
  } else if (bits == 32) {
    masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
  }

  TPixelFormat f;
  // Set when the masks match no pixel format of this class; the pixels are then decoded one by one
  // to 24 bits instead of being copied.
  bool decodeMasks = false;
  switch (bits) {
  case 1:
    f = pf1bit;
    break;
  case 4:
    f = pf4bit;
    break;
  case 8:
    f = pf8bit;
    break;
  case 16:
    if (masks[0] == 0xF800 && masks[1] == 0x07E0 && masks[2] == 0x001F)
      f = pf16bit;
    else if (masks[0] == 0x7C00 && masks[1] == 0x03E0 && masks[2] == 0x001F)
      f = pf15bit;
    else
      f = pf24bit, decodeMasks = true;
    break;
  case 24:
    f = pf24bit;
    break;
  case 32:
    if (masks[0] == 0xFF0000 && masks[1] == 0xFF00 && masks[2] == 0xFF)
      f = pf32bit;
    else
      f = pf24bit, decodeMasks = true;
    break;
  default:
    Invalid();
  }

  TBitmap result;
  result.SetSize(w, h, f);
  if (bits <= 8) {
    // A count of zero, or one too large for the depth, means the full table: 16 entries for 4
    // bits.
    const size_t count = colours == 0 || colours > (1u << bits) ? size_t(1) << bits : colours;
    result.palette.resize(count);
    for (size_t i = 0; i < count; ++i) {
      // Three bytes are read whatever the entry size; the fourth byte of the longer entries is
      // ignored.
      const uint8_t *e = in.At(tableAt + i * entrySize, 3);
      result.palette[i].blue = e[0];
      result.palette[i].green = e[1];
      result.palette[i].red = e[2];
    }
  }
  // Stored rows are padded to four bytes.
  const size_t fileStride = ((size_t(w) * bits + 31) / 32) * 4;
  in.Need(pixelOffset, fileStride * size_t(h));
  for (int y = 0; y < h; ++y) {
    // Rows are kept top to bottom, so a bottom-up file of 3 rows gives its stored row 2 first.
    const uint8_t *src = in.At(pixelOffset + fileStride * size_t(topDown ? y : h - 1 - y), fileStride);
    uint8_t *dst = result.ScanLine(y);
    if (!decodeMasks) {
      // Copies result.stride bytes, the row without its file padding.
      std::memcpy(dst, src, static_cast<size_t>(result.stride));
      continue;
    }
    const int bytesPerPixel = static_cast<int>(bits / 8);
    for (int x = 0; x < w; ++x) {
      uint32_t p = 0;
      // Goes from the last byte to the first because the pixel is stored little-endian. Only 16
      // and 32-bit pixels come here, so it is 2 or 4 bytes.
      for (int k = bytesPerPixel - 1; k >= 0; --k)
        p = p << 8 | src[x * bytesPerPixel + k];
      dst[3 * x] = Channel(p, masks[2]);
      dst[3 * x + 1] = Channel(p, masks[1]);
      dst[3 * x + 2] = Channel(p, masks[0]);
    }
  }
  *this = std::move(result);
}
