#pragma once
// Decodes one JPEG 2000 code stream (or JP2 file) into interleaved samples:
// bytes when bitsAllocated is 8 or less, else 16-bit words in the machine's
// byte order. DCMTK cannot read JPEG 2000; OpenJPEG does it here.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace plat {
bool DecodeJ2k(const uint8_t *data, size_t length, int bitsAllocated, std::vector<uint8_t> &out);
}
