/*
 * Reads files as raw bytes and offers small text and pixel helpers, with no DICOM library
 * involved. The functions are independent of each other and keep no state between calls.
 */
#include "io/detail/IODetail.h"

#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

namespace io::detail {

std::string ReadFileBytes(const std::string &fileName) {
  std::ifstream f(fileName, std::ios::binary);
  // An open that fails without setting errno is reported as a missing file.
  if (!f)
    throw plat::EFOpenError(
        plat::Format("Cannot open file \"%s\". %s", fileName.c_str(), std::strerror(errno ? errno : ENOENT)));
  std::ostringstream s;
  s << f.rdbuf();
  if (f.bad())
    throw plat::EFOpenError(
        plat::Format("Cannot open file \"%s\". %s", fileName.c_str(), std::strerror(EIO)));
  return s.str();
}

std::string MetaTransferSyntax(const std::string &fileName) {
  std::ifstream f(fileName, std::ios::binary);
  if (!f)
    return {};
  std::vector<char> head(65536);
  f.read(head.data(), static_cast<std::streamsize>(head.size()));
  const size_t n = static_cast<size_t>(f.gcount());
  // The 128-byte preamble, the 4-byte "DICM" mark and one 8-byte element header are the least that
  // can be parsed.
  if (n < 132 + 8 || std::memcmp(head.data() + 128, "DICM", 4) != 0)
    return {};
  // The uint8_t casts stop bytes of 0x80 and above from being sign-extended where char is signed.
  auto u16 = [&](size_t at) { return uint16_t(uint8_t(head[at]) | uint8_t(head[at + 1]) << 8); };
  auto u32 = [&](size_t at) { return uint32_t(u16(at)) | uint32_t(u16(at + 2)) << 16; };
  // The meta group is explicit VR little endian whatever the data set is.
  size_t at = 132;
  while (at + 8 <= n && u16(at) == 0x0002) {
    const uint16_t element = u16(at + 2);
    const std::string vr(head.data() + at + 4, 2);
    size_t length, value;
    // These types have two reserved bytes and a 32-bit length, a 12-byte header instead of 8. An
    // OB element at 144 with length 2 has its value at 156, and the next element starts at 158.
    if (vr == "OB" || vr == "OW" || vr == "OF" || vr == "SQ" || vr == "UT" || vr == "UN") {
      if (at + 12 > n)
        return {};
      length = u32(at + 8);
      value = at + 12;
    } else {
      length = u16(at + 6);
      value = at + 8;
    }
    // Testing length alone first keeps the sum from overflowing.
    if (length > n || value + length > n)
      return {};
    if (element == 0x0010) {
      std::string uid(head.data() + value, length);
      while (!uid.empty() && (uid.back() == '\0' || uid.back() == ' '))
        uid.pop_back();
      return uid;
    }
    at = value + length;
  }
  return {};
}

std::string Trim(const std::string &s) { return plat::Trim(s); }

void FlipUpDown(int16_t *pixels, int w, int h) {
  if (!pixels || w <= 0)
    return;
  // The middle row of an odd height stays in place, and heights below 2 change nothing.
  for (int top = 0, bottom = h - 1; top < bottom; ++top, --bottom)
    std::swap_ranges(pixels + static_cast<size_t>(top) * w, pixels + static_cast<size_t>(top + 1) * w,
                     pixels + static_cast<size_t>(bottom) * w);
}

} // namespace io::detail
