/*
 * Decodes the bytes of a fibre tract stream into a FiberTractData in a single forward pass. A
 * Reader holds the read position and the bytes left, and each read moves both, so the order of the
 * statements in the parser is the order of the fields in the format. Sizes are checked before
 * vectors grow. Malformed input leaves by exception, so a caller gets a complete result or none.
 */
#include "plugins/anisoplug/FiberTractStream.h"

#include "platform/rtl/Exception.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace {

// Reads little-endian fields and refuses to run past the end.
class Reader {
public:
  // Borrows the bytes without copying them, so they must outlive the reader.
  Reader(const uint8_t *data, size_t size) : p(data), left(size) {}

  void Need(size_t n) const {
    if (n > left)
      throw plat::Exception("The fiber tract stream is truncated.");
  }
  uint8_t Byte() {
    Need(1);
    --left;
    return *p++;
  }
  // Built byte by byte, so neither the host's byte order nor alignment matters: the bytes 10 01 00
  // 00 (hex) give 272.
  int32_t Int() {
    Need(4);
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i)
      u |= static_cast<uint32_t>(p[i]) << (8 * i);
    p += 4;
    left -= 4;
    return static_cast<int32_t>(u);
  }
  float Float() {
    const int32_t i = Int();
    float f;
    std::memcpy(&f, &i, 4);
    return f;
  }
  std::string Text(size_t n) {
    Need(n);
    std::string s(reinterpret_cast<const char *>(p), n);
    p += n;
    left -= n;
    return s;
  }
  // A count of records of `width` bytes each that must fit what is left.
  size_t Count(size_t width) {
    const int32_t n = Int();
    // Tested before the cast, where -1 would turn into a huge size_t.
    if (n < 0)
      throw plat::Exception("The fiber tract stream holds a negative count.");
    Need(static_cast<size_t>(n) * width);
    return static_cast<size_t>(n);
  }
  size_t Left() const { return left; }

private:
  const uint8_t *p;
  size_t left;
};

} // namespace

// Flags 9 (bits 0 and 3) give 1 + 3 = 4; higher bits add nothing.
int FiberTractData::AttributeCount(int32_t flags) {
  return ((flags & 1) ? 1 : 0) + ((flags & 2) ? 1 : 0) + ((flags & 4) ? 1 : 0) + ((flags & 8) ? 3 : 0);
}

FiberTractData ParseFiberTractStream(const uint8_t *data, size_t size) {
  Reader r(data, size);
  FiberTractData d;
  if (r.Text(16) != "Velmorane-Fibers")
    throw plat::Exception("The data is not a fiber tract stream.");
  d.layout = r.Byte();
  if (d.layout != 0)
    throw plat::Exception("The fiber tract stream has a layout that is not supported.");
  const size_t uidLength = r.Count(1);
  // The stored length includes the terminator, so "abc" arrives with length 4; back() below needs
  // at least one byte.
  if (uidLength == 0)
    throw plat::Exception("The fiber tract stream has no series identifier.");
  d.uid = r.Text(uidLength);
  if (d.uid.back() != '\0')
    throw plat::Exception("The series identifier of the fiber tract stream is not terminated.");
  d.uid.pop_back();
  d.N = r.Int();
  d.S = r.Int();
  d.orientation = r.Int();
  d.sliceOrderFlag = r.Int();
  for (auto &row : d.geometry)
    for (float &v : row)
      v = r.Float();
  d.attributeFlags = r.Int();
  const int A = FiberTractData::AttributeCount(d.attributeFlags);
  const size_t tensors = r.Count(16);
  d.tensors.resize(tensors);
  for (auto &t : d.tensors) {
    t.index = r.Int();
    for (float &v : t.direction)
      v = r.Float();
  }
  // Every set holds at least its five counts and four values.
  const size_t sets = r.Count(36);
  d.sets.resize(sets);
  for (auto &set : d.sets) {
    // A fibre record is at least its point count.
    const size_t fibers = r.Count(4);
    set.pointCount = r.Int();
    set.description = r.Text(r.Count(1));
    set.faThreshold = r.Float();
    set.turningAngle = r.Float();
    set.minLength = r.Float();
    set.seedsPerVoxel = r.Float();
    set.fibers.reserve(fibers);
    for (size_t f = 0; f < fibers; ++f) {
      FiberTractData::Fiber fiber;
      // points, statistics and voxel indices of n points
      const int32_t n = r.Int();
      if (n < 0)
        throw plat::Exception("The fiber tract stream holds a negative count.");
      // Each point takes 16 bytes (three floats and its voxel index) and each attribute 8 (two
      // floats): 10 points with 4 attributes need 192. Checking the sum here keeps a damaged n
      // from sizing the vectors.
      r.Need(static_cast<size_t>(n) * 16 + static_cast<size_t>(A) * 8);
      fiber.points.resize(static_cast<size_t>(n));
      for (auto &p : fiber.points)
        for (float &v : p)
          v = r.Float();
      fiber.statistics.resize(static_cast<size_t>(2 * A));
      for (float &v : fiber.statistics)
        v = r.Float();
      fiber.voxels.resize(static_cast<size_t>(n));
      for (int32_t &v : fiber.voxels)
        v = r.Int();
      set.fibers.push_back(std::move(fiber));
    }
  }
  if (r.Left() != 0)
    throw plat::Exception("The fiber tract stream has data after its last fiber.");
  return d;
}

FiberTractData ReadFiberTractFile(const std::string &path) {
  std::ifstream file(path, std::ios::binary);
  if (!file)
    throw plat::Exception("Cannot open file \"" + path + "\"");
  // The extra parentheses keep this from being parsed as a function declaration.
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  return ParseFiberTractStream(bytes.data(), bytes.size());
}
