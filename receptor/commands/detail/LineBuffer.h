#pragma once
// What the command connections do with the bytes they receive, apart from
// the sockets: the bounded buffer that lines (CR LF) and byte runs are taken
// from, and the check of a peer against the list of control peers.

#include <cstddef>
#include <string>
#include <vector>

namespace receptor_core::detail {

class LineBuffer {
public:
  // The reader receives only while fewer bytes than this are buffered.
  static constexpr size_t Capacity = 1047552;

  size_t Size() const { return fData.size() - fHead; }
  bool HasRoom() const { return Size() < Capacity; }
  void Append(const char *bytes, size_t n);
  // The next complete line without its CR LF; empty lines are dropped. False
  // (and nothing taken) when no complete non-empty line is buffered.
  bool TakeLine(std::string &line);
  enum class Take { Line, None, TooLong };
  // The same, with TooLong (nothing taken) when the next line is longer than
  // maxLength, or would be once its CR LF comes.
  Take TakeLine(std::string &line, size_t maxLength);
  // Copies up to n bytes from the front; removes them when consume is set.
  size_t Read(char *dest, size_t n, bool consume);

private:
  void Drop(size_t n);
  std::vector<char> fData;
  size_t fHead = 0;
  // Bytes after the head already known to hold no CR LF.
  size_t fScanned = 0;
};

// The addresses of a comma-separated list, each in its canonical text form;
// entries that are no numeric IPv4 or IPv6 address are left out.
std::vector<std::string> ParsePeers(const std::string &list);
// The canonical text of a numeric address (an IPv4-mapped IPv6 address as
// IPv4), "" when it is none.
std::string CanonicalAddress(const std::string &address);
// Whether the address is one of the list's.
bool PeerAllowed(const std::string &list, const std::string &address);

} // namespace receptor_core::detail
