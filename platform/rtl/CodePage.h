#pragma once
// Texts in the Windows-1252 code page, as the files and streams of the
// Windows system hold them, and UTF-8.

#include <string>

namespace plat {

// Every byte as its character; the five bytes the code page leaves undefined
// keep their value as a code point, as the platform's own conversion does.
std::string Windows1252ToUtf8(const std::string &bytes);
// Characters outside the code page, and bytes that are no UTF-8, become '?'.
std::string Utf8ToWindows1252(const std::string &text);

} // namespace plat
