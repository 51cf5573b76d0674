/*
 * Takes CR LF lines and raw byte runs from the front of one growing buffer, and matches a peer's
 * address against a configured list. TakeLine and Read advance a head index through Drop, so taken
 * bytes stay in storage until a later Append moves the rest down or the buffer runs empty. The
 * scan mark lets TakeLine resume in a partial line instead of searching it again. Nothing here
 * locks, so the use of one buffer must be serialized by its callers.
 */
#include "receptor/commands/detail/LineBuffer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstdint>
#include <cstring>
#include <netinet/in.h>

namespace receptor_core::detail {

void LineBuffer::Append(const char *bytes, size_t n) {
  if (n == 0)
    return;
  // Taken bytes are dropped from the storage once they are half of it, so
  // that removing from the front costs no more than appending.
  if (fHead > 0 && fHead >= fData.size() / 2) {
    fData.erase(fData.begin(), fData.begin() + std::ptrdiff_t(fHead));
    fHead = 0;
  }
  fData.insert(fData.end(), bytes, bytes + n);
}

void LineBuffer::Drop(size_t n) {
  fHead += n;
  // The mark counts from the head, so it shrinks as the head moves: 10 scanned bytes less 4
  // dropped leave 6.
  fScanned = fScanned > n ? fScanned - n : 0;
  if (fHead == fData.size()) {
    fData.clear();
    fHead = 0;
  }
}

bool LineBuffer::TakeLine(std::string &line) { return TakeLine(line, SIZE_MAX) == Take::Line; }

LineBuffer::Take LineBuffer::TakeLine(std::string &line, size_t maxLength) {
  for (;;) {
    const char *begin = fData.data() + fHead;
    const size_t size = Size();
    // A CR at the end of what was scanned may pair with a later LF.
    size_t from = fScanned > 0 ? fScanned - 1 : 0;
    const char *found = nullptr;
    for (size_t i = from; i + 1 < size; ++i) {
      const char *cr = static_cast<const char *>(std::memchr(begin + i, '\r', size - 1 - i));
      if (!cr)
        break;
      if (cr[1] == '\n') {
        found = cr;
        break;
      }
      i = size_t(cr - begin);
    }
    if (!found) {
      fScanned = size;
      // With a limit of 64, 65 bytes may still be a full line and its CR, which gives None; 66
      // bytes without a CR LF cannot be, which gives TooLong.
      return size >= 2 && size - 2 >= maxLength ? Take::TooLong : Take::None;
    }
    const size_t length = size_t(found - begin);
    if (length > maxLength)
      return Take::TooLong;
    std::string text(begin, length);
    fScanned = 0;
    Drop(length + 2);
    if (!text.empty()) {
      line = std::move(text);
      return Take::Line;
    }
  }
}

size_t LineBuffer::Read(char *dest, size_t n, bool consume) {
  const size_t count = std::min(n, Size());
  if (count == 0)
    return 0;
  std::memcpy(dest, fData.data() + fHead, count);
  if (consume)
    Drop(count);
  return count;
}

std::string CanonicalAddress(const std::string &address) {
  char text[INET6_ADDRSTRLEN] = {0};
  in_addr v4;
  if (::inet_pton(AF_INET, address.c_str(), &v4) == 1)
    return ::inet_ntop(AF_INET, &v4, text, sizeof text) ? text : "";
  in6_addr v6;
  if (::inet_pton(AF_INET6, address.c_str(), &v6) != 1)
    return std::string();
  if (IN6_IS_ADDR_V4MAPPED(&v6)) {
    // The IPv4 address is the last 4 of the 16 bytes; both spellings of one peer thus give the
    // same text and match the same entry.
    std::memcpy(&v4, v6.s6_addr + 12, 4);
    return ::inet_ntop(AF_INET, &v4, text, sizeof text) ? text : "";
  }
  return ::inet_ntop(AF_INET6, &v6, text, sizeof text) ? text : "";
}

std::vector<std::string> ParsePeers(const std::string &list) {
  std::vector<std::string> peers;
  size_t start = 0;
  // The end itself is included, so an empty list or a trailing comma yields one empty entry, which
  // has no canonical form and is dropped below.
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    if (comma == std::string::npos)
      comma = list.size();
    std::string entry = list.substr(start, comma - start);
    const size_t a = entry.find_first_not_of(" \t");
    const size_t b = entry.find_last_not_of(" \t");
    entry = a == std::string::npos ? std::string() : entry.substr(a, b - a + 1);
    const std::string canonical = CanonicalAddress(entry);
    if (!canonical.empty())
      peers.push_back(canonical);
    start = comma + 1;
  }
  return peers;
}

bool PeerAllowed(const std::string &list, const std::string &address) {
  const std::string canonical = CanonicalAddress(address);
  if (canonical.empty())
    return false;
  const std::vector<std::string> peers = ParsePeers(list);
  return std::find(peers.begin(), peers.end(), canonical) != peers.end();
}

} // namespace receptor_core::detail
