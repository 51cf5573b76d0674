#pragma once
// String, file-name and number/text helpers of the run-time library.
// Number <-> text is locale-independent: "." is the decimal separator whatever
// the environment's locale says.

#include <cstdarg>
#include <cstdint>
#include <string>

namespace plat {

// The name part of a path: everything after the last '/' or '\'.
std::string ExtractFileName(const std::string &path);
// The folder part of a path including its trailing delimiter.
std::string ExtractFilePath(const std::string &path);
// The extension including its dot, or "" when there is none.
std::string ExtractFileExt(const std::string &path);

// printf-style formatting in the "C" locale, of any length.
std::string Format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
std::string VFormat(const char *fmt, va_list ap);

// Shortest general form with 15 significant digits ("0.5", "1E20", "1.5E-7").
std::string FloatToStr(double value);
// Fixed form: the value rounded to `precision` significant digits and shown
// with exactly `digits` decimals; scientific ("1.2346E+05") when its integer
// part has more than `precision` digits. Always "." as separator.
std::string FloatToStrF(double value, int precision, int digits);

enum class TFloatFormat { ffGeneral, ffFixed };
// General form: at most `precision` significant digits, plain unless the
// value needs more than `precision` integer digits or is below 0.0001, then
// scientific with an exponent of at least `digits` digits ("1.5E-07",
// "1E20"); trailing zeros dropped. Fixed form: as the overload above.
std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits,
                        char decimalSeparator = '.');
std::string IntToStr(int64_t value);

// Text to number; surrounding blanks are allowed, anything else raises
// EConvertError with "'<text>' is not a valid floating point value" (or
// "... integer value").
double StrToFloat(const std::string &text);
bool TryStrToFloat(const std::string &text, double &value);
double StrToFloatDef(const std::string &text, double def);
int32_t StrToInt(const std::string &text);
bool TryStrToInt(const std::string &text, int32_t &value);
int32_t StrToIntDef(const std::string &text, int32_t def);
int64_t StrToInt64(const std::string &text);
bool TryStrToInt64(const std::string &text, int64_t &value);

std::string Trim(const std::string &s);
std::string UpperCase(const std::string &s);
std::string LowerCase(const std::string &s);

} // namespace plat
