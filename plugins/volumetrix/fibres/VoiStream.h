#pragma once
// The region files of the fibre viewer: a 13-byte magic ("Velmorane-Voi"
// for boxes, "Velmorane-Roi" for outlines), then the dataset they were drawn
// on (int32 byte length and the UTF-8 bytes of the reference series UID, no
// terminator), int32 x and z dimensions, int32 region count and the regions.
// Little-endian, no padding. The reader counts the bytes left, so that a
// damaged count or length ends the read instead of asking for memory.

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>

class ImageVolumeHandler;

namespace voistream {

constexpr int MagicLength = 13;
extern const char BoxMagic[MagicLength + 1];
extern const char RoiMagic[MagicLength + 1];

void WriteInt(std::ostream &out, int32_t v);
void WriteDouble(std::ostream &out, double v);
// The dataset identity and the two dimensions of the handler's volume.
void WriteHeader(std::ostream &out, const char *magic, ImageVolumeHandler &handler);

class Reader {
public:
  explicit Reader(std::istream &in);
  bool ReadInt(int32_t &v);
  bool ReadDouble(double &v);
  // False, reading nothing, when fewer than n bytes are left.
  bool ReadBytes(std::string &out, size_t n);
  size_t Left() const { return left; }
  // Reads the identity and the dimensions and compares them with the
  // handler's volume; a mismatch shows the message of another dataset.
  bool MatchesDataset(ImageVolumeHandler &handler);
  // The dataset check and then the region count.
  bool ReadHeader(ImageVolumeHandler &handler, int32_t &count) {
    return MatchesDataset(handler) && ReadInt(count);
  }

private:
  std::istream &in;
  size_t left = 0;
};

// The message of a region file drawn on another dataset.
void ShowDatasetMismatch();

} // namespace voistream
