// The receiving service's command connections: bytes arriving in pieces of
// any size, taken as CR LF lines and byte runs, checked against a plain
// reading of the same bytes; and the control-peer list with a peer address.

#include "receptor/commands/detail/LineBuffer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The plain reading: the next non-empty line before a CR LF.
bool ReferenceLine(std::string &pending, std::string &line) {
  for (;;) {
    const size_t at = pending.find("\r\n");
    if (at == std::string::npos)
      return false;
    std::string text = pending.substr(0, at);
    pending.erase(0, at + 2);
    if (!text.empty()) {
      line = text;
      return true;
    }
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1)
    return 0;
  const std::string input(reinterpret_cast<const char *>(data) + 1, size - 1);
  if (data[0] & 0x80) {
    // A peer list and an address, split at the first newline.
    const size_t nl = input.find('\n');
    const std::string list = input.substr(0, nl);
    const std::string address = nl == std::string::npos ? std::string() : input.substr(nl + 1);
    const bool allowed = receptor_core::detail::PeerAllowed(list, address);
    if (allowed && receptor_core::detail::CanonicalAddress(address).empty())
      std::abort();
    return 0;
  }
  receptor_core::detail::LineBuffer buffer;
  std::string pending;
  size_t at = 0;
  unsigned step = data[0];
  std::vector<char> out(4096);
  while (at < input.size()) {
    // Each piece's length and what is taken after it come from the input.
    step = step * 1103515245u + 12345u;
    const size_t piece = std::min(input.size() - at, size_t(1 + (step >> 8) % 700));
    buffer.Append(input.data() + at, piece);
    pending.append(input, at, piece);
    at += piece;
    if ((step >> 20) % 4 == 0) {
      const size_t n = (step >> 4) % out.size();
      const bool consume = (step >> 24) & 1;
      const size_t got = buffer.Read(out.data(), n, consume);
      if (got != std::min(n, pending.size()) || pending.compare(0, got, out.data(), got) != 0)
        std::abort();
      if (consume)
        pending.erase(0, got);
    } else {
      std::string line, expected;
      for (;;) {
        const bool took = buffer.TakeLine(line);
        const bool should = ReferenceLine(pending, expected);
        if (took != should || (took && line != expected))
          std::abort();
        if (!took)
          break;
      }
    }
    if (buffer.Size() != pending.size())
      std::abort();
  }
  return 0;
}
