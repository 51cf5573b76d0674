// A DICOM file through DicomIO from memory: opened whole, its common
// attributes read, its pixels read and the parser run over it (the listing is
// the stream target's). Where the whole file does not open, the part up to
// its pixel data may (damage behind them): then that is opened and read. The
// frame division reads its file by name, so only a multi-frame object is
// written out for it.

#include "fuzz/DicomReads.h"
#include "fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  DicomIO io;
  int id = io.OpenFileFromMemory(data, size);
  if (id < 0) {
    int header = io.OpenFileFromMemory(data, size, DicomTags::PixelDataGroupLength);
    if (header >= 0) {
      fuzzsupport::ReadCommonAttributes(io, header);
      io.CloseFile(header);
    }
    return 0;
  }
  fuzzsupport::ReadCommonAttributes(io, id);
  int frames = 0;
  io.ReadAttribute(id, DicomTags::NumberOfFrames, frames);
  if (io.FileToMessage(id)) {
    fuzzsupport::ReadPixelsAndParse(io, id, false);
    io.CloseMessage(id);
  } else {
    io.CloseFile(id);
  }
  if (frames > 1) {
    const std::string path = fuzzsupport::WriteInput("input.dcm", data, size);
    int echoes = 0, slices = 0, dynamics = 0;
    io.MultiframeScrollSortParameters(path, &echoes, &slices, &dynamics);
  }
  return 0;
}
