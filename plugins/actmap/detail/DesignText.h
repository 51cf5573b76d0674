#pragma once
// Texts of design files: the Windows-1252 bytes the files hold, the number
// form they use in every locale, and the information boxes of the readers.

#include <string>

namespace actmap::detail {

// Every byte as its character; the five bytes the code page leaves undefined
// keep their value as a code point, as the platform's own conversion does.
std::string Windows1252ToUtf8(const std::string &bytes);
// Characters outside the code page, and bytes that are no UTF-8, become '?'.
std::string Utf8ToWindows1252(const std::string &text);
// Shortest general form up to 15 significant digits, "." as separator.
std::string FormatDesignNumber(double value);
// An information box with an OK button.
void Inform(const std::string &text);

} // namespace actmap::detail
