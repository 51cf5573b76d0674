/*
 * Drops the unwanted characters before it trims the blanks, so a blank uncovered by a dropped
 * character goes too, and tests the dot names on the trimmed result.
 */
#include "studydb/SafeFolderName.h"

namespace studydb {

std::string SafeFolderName(const std::string &part, const std::string &fallback) {
  std::string s;
  s.reserve(part.size());
  for (const char c : part) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || u < 0x20 || u == 0x7f)
      continue;
    s += c;
  }
  const auto first = s.find_first_not_of(' ');
  if (first == std::string::npos)
    return fallback;
  s = s.substr(first, s.find_last_not_of(' ') - first + 1);
  if (s == "." || s == "..")
    return fallback;
  return s;
}

} // namespace studydb
