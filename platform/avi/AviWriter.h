#pragma once
// A RIFF AVI writer of uncompressed 24-bit frames: one video stream, every
// frame a key frame, with the legacy index, so that common players and
// probes read it. Frames are handed in top row first, blue-green-red; the
// file stores them bottom-up with rows padded to 4 bytes. Not thread-safe:
// one writer per file.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace plat {

class AviWriter {
public:
  AviWriter() = default;
  ~AviWriter();
  AviWriter(const AviWriter &) = delete;
  AviWriter &operator=(const AviWriter &) = delete;

  // Creates (or overwrites) the file; false when it cannot be created or the
  // size or rate is not positive.
  bool Open(const std::string &fileName, int width, int height, int framesPerSecond);
  // One frame of width x height pixels, `stride` bytes per row; false when
  // the file is not open or cannot be written.
  bool WriteFrame(const uint8_t *bgr, int stride);
  // Writes the index and the final sizes; the frames written so far stay
  // readable. False when that fails. Closing a closed writer is true.
  bool Close();

  bool IsOpen() const { return file != nullptr; }
  int FrameCount() const { return frames; }

private:
  bool put(const void *data, size_t n);
  bool put32(uint32_t v);
  bool put16(uint16_t v);
  bool patch32(long at, uint32_t v);

  std::FILE *file = nullptr;
  int width = 0, height = 0, rate = 0, frames = 0;
  uint32_t frameBytes = 0;
  long riffSize = 0, avihFrames = 0, strhLength = 0, moviSize = 0, moviStart = 0;
  std::vector<uint32_t> offsets; // of each frame chunk, from the "movi" tag
  bool failed = false;
};

} // namespace plat
