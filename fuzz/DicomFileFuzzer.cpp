// A DICOM file through DicomIO: opened whole and up to its pixel data, its
// common attributes read, its pixels read and the parser run over it.

#include "fuzz/DicomReads.h"
#include "fuzz/FuzzSupport.h"

#include "platform/rtl/Classes.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string path = fuzzsupport::WriteInput("input.dcm", data, size);
  DicomIO io;
  int header = io.OpenFileHeader(path, nullptr, nullptr, DicomTags::PixelDataGroupLength);
  if (header >= 0) {
    fuzzsupport::ReadCommonAttributes(io, header);
    io.CloseFile(header);
  }
  int id = io.OpenFile(path);
  if (id < 0)
    return 0;
  fuzzsupport::ReadCommonAttributes(io, id);
  if (io.FileToMessage(id)) {
    fuzzsupport::ReadPixelsAndParse(io, id);
    io.CloseMessage(id);
  } else {
    io.CloseFile(id);
  }
  int echoes = 0, slices = 0, dynamics = 0;
  io.MultiframeScrollSortParameters(path, &echoes, &slices, &dynamics);
  return 0;
}
