#pragma once
// Texts of design files: the Windows-1252 bytes the files hold, the number
// form they use in every locale, and the information boxes of the readers.

#include "platform/rtl/CodePage.h"

#include <string>

namespace actmap::detail {

using plat::Utf8ToWindows1252;
using plat::Windows1252ToUtf8;

// Shortest general form up to 15 significant digits, "." as separator.
std::string FormatDesignNumber(double value);
// An information box with an OK button.
void Inform(const std::string &text);

} // namespace actmap::detail
