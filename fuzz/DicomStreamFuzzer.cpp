// A raw data set (no preamble, no file meta group) through the stream read,
// then the same reads as an opened file gets.

#include "fuzz/DicomReads.h"
#include "fuzz/FuzzSupport.h"

#include "platform/rtl/Classes.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string path = fuzzsupport::WriteInput("input.raw", data, size);
  DicomIO io;
  int header = io.OpenMessageHeader(path);
  if (header >= 0) {
    fuzzsupport::ReadCommonAttributes(io, header);
    io.CloseMessage(header);
  }
  int id = io.OpenMessage(path);
  if (id < 0)
    return 0;
  fuzzsupport::ReadCommonAttributes(io, id);
  fuzzsupport::ReadPixelsAndParse(io, id);
  io.CloseMessage(id);
  return 0;
}
