/*
 * Stores numbers byte by byte in a fixed order and reads them back while counting down the bytes
 * left. WriteHeader and Reader::MatchesDataset mirror each other field by field, so a change of
 * order in one needs the same change in the other. MatchesDataset begins at the length field, so
 * the caller must have consumed the magic first.
 */
#include "plugins/volumetrix/fibres/VoiStream.h"

#include "pixstore/WinDomainInterface.h"
#include "plugins/volumetrix/core/ImageVolumeHandler.h"
#include "utilities/MessageSink.h"

#include <cstring>

namespace voistream {

const char BoxMagic[MagicLength + 1] = "Velmorane-Voi";
const char RoiMagic[MagicLength + 1] = "Velmorane-Roi";

void WriteInt(std::ostream &out, int32_t v) {
  // The cast to unsigned makes the shifts and masks work on the bit pattern, so -1 is written as
  // four FF bytes.
  const uint32_t u = static_cast<uint32_t>(v);
  const char b[4] = {char(u & 0xFF), char((u >> 8) & 0xFF), char((u >> 16) & 0xFF), char((u >> 24) & 0xFF)};
  out.write(b, 4);
}

void WriteDouble(std::ostream &out, double v) {
  uint64_t u;
  std::memcpy(&u, &v, 8);
  char b[8];
  for (int i = 0; i < 8; ++i)
    b[i] = char((u >> (8 * i)) & 0xFF);
  out.write(b, 8);
}

void WriteHeader(std::ostream &out, const char *magic, ImageVolumeHandler &handler) {
  out.write(magic, MagicLength);
  WinDomainInterface *domain = handler.getDomain();
  const std::string uid = domain ? domain->getRefSeriesInsUID() : std::string();
  WriteInt(out, static_cast<int32_t>(uid.size()));
  out.write(uid.data(), static_cast<std::streamsize>(uid.size()));
  WriteInt(out, handler.getDimension(0));
  WriteInt(out, handler.getDimension(2));
}

// Measures the rest of the stream by seeking to its end and back. When the position can't be told,
// left stays 0 and a read of one byte or more fails.
Reader::Reader(std::istream &stream) : in(stream) {
  const std::streampos here = in.tellg();
  if (here == std::streampos(-1))
    return;
  in.seekg(0, std::ios::end);
  const std::streampos end = in.tellg();
  in.seekg(here);
  if (end > here)
    left = static_cast<size_t>(end - here);
}

bool Reader::ReadBytes(std::string &out, size_t n) {
  if (n > left)
    return false;
  out.resize(n);
  if (n && !in.read(out.data(), static_cast<std::streamsize>(n))) {
    // After a failed read the position is uncertain, so the count drops to 0 and later reads of
    // one byte or more fail too.
    left = 0;
    return false;
  }
  left -= n;
  return true;
}

bool Reader::ReadInt(int32_t &v) {
  std::string b;
  if (!ReadBytes(b, 4))
    return false;
  const auto *p = reinterpret_cast<const unsigned char *>(b.data());
  v = static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                           uint32_t(p[3]) << 24);
  return true;
}

bool Reader::ReadDouble(double &v) {
  std::string b;
  if (!ReadBytes(b, 8))
    return false;
  uint64_t u = 0;
  for (int i = 7; i >= 0; --i)
    u = (u << 8) | static_cast<unsigned char>(b[static_cast<size_t>(i)]);
  std::memcpy(&v, &u, 8);
  return true;
}

void ShowDatasetMismatch() {
  showGeneralMessage(
      itError, dtOK,
      "The VOI data does not match the current dataset. Please note that you can only load VOI "
      "data that was created using the same dataset.",
      "");
}

bool Reader::MatchesDataset(ImageVolumeHandler &handler) {
  int32_t length = 0, dimX = 0, dimZ = 0;
  std::string uid;
  // The chain stops at the first failure, and the test for a negative length must come before the
  // cast, which would turn -1 into a huge size.
  const bool read = ReadInt(length) && length >= 0 && ReadBytes(uid, static_cast<size_t>(length)) &&
                    ReadInt(dimX) && ReadInt(dimZ);
  WinDomainInterface *domain = handler.getDomain();
  const std::string current = domain ? domain->getRefSeriesInsUID() : std::string();
  if (!read || uid != current || dimX != handler.getDimension(0) || dimZ != handler.getDimension(2)) {
    ShowDatasetMismatch();
    return false;
  }
  return true;
}

} // namespace voistream
