// A raw data set (no preamble, no file meta group) from memory: through
// DicomIO up to its pixel data (the reader of files without meta
// information), then whole through the toolkit's stream read in two pieces
// whose boundary falls inside an element, and the same reads as an opened
// file gets, the listing with them.

#include "fuzz/DicomReads.h"
#include "fuzz/FuzzSupport.h"

#include "platform/dicomtk/DicomToolkit.h"
#include "platform/rtl/Classes.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

using namespace plat;

namespace {

// The first piece is short and odd-sized, so that an element header or value
// straddles its end; the second holds the rest (and is the last).
constexpr size_t kFirstPiece = 509;

struct Pieces {
  const uint8_t *data;
  size_t size, at = 0;
};

MC_STATUS Pull(int, void *user, int first, int *size, void **buffer, int *last) {
  Pieces &p = *static_cast<Pieces *>(user);
  if (first)
    p.at = 0;
  const size_t n = p.at == 0 ? std::min(kFirstPiece, p.size) : p.size - p.at;
  *buffer = const_cast<uint8_t *>(p.data + p.at);
  *size = int(n);
  p.at += n;
  *last = p.at >= p.size ? 1 : 0;
  return MC_NORMAL_COMPLETION;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  DicomIO io;
  int header = io.OpenFileFromMemory(data, size, DicomTags::PixelData);
  if (header >= 0) {
    fuzzsupport::ReadCommonAttributes(io, header);
    io.CloseObject(header);
  }
  int id = -1;
  if (MC_Open_Empty_Message(&id) != MC_NORMAL_COMPLETION)
    return 0;
  Pieces pieces{data, size};
  MC_STATUS st = MC_Stream_To_Message(id, 0x00080005, 0xFFFFFFFF, IMPLICIT_LITTLE_ENDIAN, &pieces, Pull);
  if (st == MC_INVALID_TRANSFER_SYNTAX)
    st = MC_Stream_To_Message(id, 0x00080005, 0xFFFFFFFF, EXPLICIT_LITTLE_ENDIAN, &pieces, Pull);
  TRANSFER_SYNTAX syntax;
  if (st == MC_NORMAL_COMPLETION && io.CheckTransferSyntax(id, syntax) >= 0) {
    fuzzsupport::ReadCommonAttributes(io, id);
    fuzzsupport::ReadPixelsAndParse(io, id, true);
  }
  io.CloseMessage(id);
  return 0;
}
