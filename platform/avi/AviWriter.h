#pragma once
// A RIFF AVI writer of one video stream, every frame a key frame, with the
// legacy index, so that common players and probes read it. Uncompressed
// frames are 24-bit: handed in top row first, blue-green-red, stored
// bottom-up with rows padded to 4 bytes. Motion JPEG frames are handed in
// as encoded JPEG pictures and stored as they are. Not thread-safe: one
// writer per file.

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace plat {

class AviWriter {
public:
  AviWriter() = default;
  ~AviWriter();
  AviWriter(const AviWriter &) = delete;
  AviWriter &operator=(const AviWriter &) = delete;

  enum Codec { Uncompressed, MotionJPEG };

  // Creates (or overwrites) the file; false when it cannot be created or the
  // size or rate is not positive.
  bool Open(const std::string &fileName, int width, int height, int framesPerSecond,
            Codec codec = Uncompressed);
  // One uncompressed frame of width x height pixels, `stride` bytes per row;
  // false when the file is not open, was opened for Motion JPEG or cannot be
  // written.
  bool WriteFrame(const uint8_t *bgr, int stride);
  // One encoded JPEG picture of the file's size; false when the file is not
  // open for Motion JPEG, the picture is empty or cannot be written.
  bool WriteJpegFrame(const uint8_t *jpeg, size_t size);
  // Writes the index and the final sizes; the frames written so far stay
  // readable. False when that fails. Closing a closed writer is true.
  bool Close();

  bool IsOpen() const { return file != nullptr; }
  int FrameCount() const { return frames; }
  Codec GetCodec() const { return codec; }

private:
  bool put(const void *data, size_t n);
  bool put32(uint32_t v);
  bool put16(uint16_t v);
  bool patch32(long at, uint32_t v);

  std::FILE *file = nullptr;
  int width = 0, height = 0, rate = 0, frames = 0;
  uint32_t frameBytes = 0;
  Codec codec = Uncompressed;
  long riffSize = 0, avihFrames = 0, strhLength = 0, moviSize = 0, moviStart = 0;
  // Of each frame chunk: its offset from the "movi" tag and its data size.
  std::vector<std::pair<uint32_t, uint32_t>> chunks;
  bool failed = false;
};

} // namespace plat
