/*
 * Writes the AVI from front to back through put, which remembers the first failure, so a run of
 * writes needs only one check at its end. Open lays down the headers with zeros where sizes and
 * frame counts belong and keeps those file positions. Each frame call appends one chunk and notes
 * its offset and size in chunks. Close turns that list into the index, then goes back and fills in
 * the kept positions, so a file is complete only after Close.
 */
#include "platform/avi/AviWriter.h"

#include <cstring>

namespace plat {

namespace {
constexpr uint32_t kKeyFrame = 0x10; // AVIIF_KEYFRAME
constexpr uint32_t kHasIndex = 0x10; // AVIF_HASINDEX
} // namespace

AviWriter::~AviWriter() { Close(); }

// After one short write nothing more reaches the file, so later chunks cannot land at wrong
// offsets; only Open clears the failure.
bool AviWriter::put(const void *data, size_t n) {
  if (!file || failed)
    return false;
  if (std::fwrite(data, 1, n, file) != n)
    failed = true;
  return !failed;
}

// RIFF numbers are little-endian; shifting the bytes out keeps that true on any host.
bool AviWriter::put32(uint32_t v) {
  const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  return put(b, 4);
}

bool AviWriter::put16(uint16_t v) {
  const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
  return put(b, 2);
}

// Overwrites four bytes in place, then returns to the former position so that appending can go on.
bool AviWriter::patch32(long at, uint32_t v) {
  const long here = std::ftell(file);
  if (std::fseek(file, at, SEEK_SET) != 0)
    return false;
  const bool ok = put32(v);
  return std::fseek(file, here, SEEK_SET) == 0 && ok;
}

bool AviWriter::Open(const std::string &fileName, int w, int h, int fps, Codec c) {
  Close();
  if (w <= 0 || h <= 0 || fps <= 0)
    return false;
  file = std::fopen(fileName.c_str(), "wb");
  if (!file)
    return false;
  width = w;
  height = h;
  rate = fps;
  frames = 0;
  failed = false;
  codec = c;
  chunks.clear();
  // Rows round up to a multiple of 4: 33 pixels take 99 bytes, stored as 100, so 20 rows make a
  // frame of 2000.
  const uint32_t rowBytes = (uint32_t(w) * 3 + 3) & ~3u;
  frameBytes = rowBytes * uint32_t(h);

  put("RIFF", 4);
  riffSize = std::ftell(file);
  put32(0);
  put("AVI ", 4);
  // header list: main header, one stream (header and format)
  put("LIST", 4);
  // The "hdrl" tag, the main header, the stream list's own header and tag, then strh and strf,
  // each with 8 bytes of chunk header: 192. Adding a field means changing these sums.
  put32(4 + 8 + 56 + 8 + 4 + 8 + 56 + 8 + 40);
  put("hdrl", 4);
  put("avih", 4);
  put32(56);
  put32(uint32_t(1000000 / fps)); // microseconds per frame
  put32(frameBytes * uint32_t(fps));
  put32(0);
  put32(kHasIndex);
  avihFrames = std::ftell(file);
  put32(0); // total frames
  put32(0);
  put32(1); // streams
  put32(frameBytes);
  put32(uint32_t(w));
  put32(uint32_t(h));
  for (int i = 0; i < 4; ++i)
    put32(0);
  put("LIST", 4);
  put32(4 + 8 + 56 + 8 + 40);
  put("strl", 4);
  put("strh", 4);
  put32(56);
  put("vids", 4);
  // No handler for uncompressed frames.
  put32(codec == MotionJPEG ? 0x47504A4Du : 0); // "MJPG"
  put32(0);
  put16(0);
  put16(0);
  put32(0);
  put32(1);             // scale
  put32(uint32_t(fps)); // rate
  put32(0);
  strhLength = std::ftell(file);
  put32(0); // length in frames
  put32(frameBytes);
  put32(0xFFFFFFFFu); // quality
  put32(0);
  put16(0);
  put16(0);
  put16(uint16_t(w));
  put16(uint16_t(h));
  put("strf", 4);
  put32(40);
  put32(40);
  put32(uint32_t(w));
  put32(uint32_t(h)); // positive: bottom-up rows
  put16(1);
  put16(24);
  if (codec == MotionJPEG)
    put("MJPG", 4);
  else
    put32(0);
  put32(frameBytes);
  for (int i = 0; i < 4; ++i)
    put32(0);
  put("LIST", 4);
  moviSize = std::ftell(file);
  put32(0);
  // Taken before the tag is written, so the first frame's index offset is 4.
  moviStart = std::ftell(file);
  put("movi", 4);
  if (failed) {
    std::fclose(file);
    file = nullptr;
    return false;
  }
  return true;
}

bool AviWriter::WriteFrame(const uint8_t *bgr, int stride) {
  if (!file || failed || !bgr || codec != Uncompressed)
    return false;
  chunks.emplace_back(uint32_t(std::ftell(file) - moviStart), frameBytes);
  put("00db", 4);
  put32(frameBytes);
  const size_t rowBytes = size_t(width) * 3;
  std::vector<uint8_t> row((rowBytes + 3) & ~size_t(3), 0);
  // The last row goes first; the padding bytes stay zero because only rowBytes are copied over.
  for (int r = height - 1; r >= 0; --r) {
    std::memcpy(row.data(), bgr + size_t(r) * size_t(stride), rowBytes);
    put(row.data(), row.size());
  }
  if (failed)
    return false;
  ++frames;
  return true;
}

bool AviWriter::WriteJpegFrame(const uint8_t *jpeg, size_t size) {
  if (!file || failed || !jpeg || size == 0 || codec != MotionJPEG || size > 0x7FFFFFFFu)
    return false;
  chunks.emplace_back(uint32_t(std::ftell(file) - moviStart), uint32_t(size));
  put("00dc", 4);
  put32(uint32_t(size));
  put(jpeg, size);
  // Chunks start on even offsets.
  if (size % 2)
    put("", 1);
  if (failed)
    return false;
  ++frames;
  return true;
}

bool AviWriter::Close() {
  if (!file)
    return true;
  const long moviEnd = std::ftell(file);
  put("idx1", 4);
  put32(uint32_t(chunks.size() * 16));
  for (const auto &[at, size] : chunks) {
    put(codec == MotionJPEG ? "00dc" : "00db", 4);
    put32(kKeyFrame);
    put32(at);
    put32(size);
  }
  const long end = std::ftell(file);
  bool ok = !failed;
  // The call stands before "&& ok" so that each patch, and above all fclose, runs even after an
  // earlier failure.
  ok = patch32(moviSize, uint32_t(moviEnd - moviStart)) && ok;
  // The RIFF size leaves out its own tag and size field, 8 bytes.
  ok = patch32(riffSize, uint32_t(end - 8)) && ok;
  ok = patch32(avihFrames, uint32_t(frames)) && ok;
  ok = patch32(strhLength, uint32_t(frames)) && ok;
  ok = std::fclose(file) == 0 && ok;
  file = nullptr;
  return ok;
}

} // namespace plat
