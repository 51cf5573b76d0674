/*
 * Converts between numbers and text and cuts up paths, without following the environment's locale.
 * Formatting goes through VFormat, which runs vsnprintf under the "C" locale, or through to_chars;
 * reading goes through from_chars. The Try functions do the parsing and the throwing and
 * defaulting forms wrap them, so what counts as a number is decided in one place. Trimming and
 * case changes touch ASCII bytes only and leave UTF-8 sequences whole.
 */
#include "platform/rtl/SysUtils.h"

#include "platform/rtl/Exception.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <string_view>
#include <vector>

namespace plat {

namespace {

// Created at first use and kept for the life of the process, as guards and strtod_l calls share
// it.
locale_t CLocale() {
  static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return loc;
}

// Switches this thread to the "C" locale for the lifetime of the guard.
class CLocaleGuard {
public:
  // The previous locale is put back on destruction, so guards may nest, but each must end on the
  // thread that made it.
  CLocaleGuard() : fOld(uselocale(CLocale())) {}
  ~CLocaleGuard() { uselocale(fOld); }
  CLocaleGuard(const CLocaleGuard &) = delete;
  CLocaleGuard &operator=(const CLocaleGuard &) = delete;

private:
  locale_t fOld;
};

size_t LastDelimiter(const std::string &path) { return path.find_last_of("/\\"); }

} // namespace

std::string ExtractFileName(const std::string &path) {
  size_t p = LastDelimiter(path);
  return p == std::string::npos ? path : path.substr(p + 1);
}

std::string ExtractFilePath(const std::string &path) {
  size_t p = LastDelimiter(path);
  // The delimiter stays, so the folder and the name joined give the path again.
  return p == std::string::npos ? std::string() : path.substr(0, p + 1);
}

// Searches the name only, so the dot in "a.b/c" is no extension. "a.tar.gz" gives ".gz".
std::string ExtractFileExt(const std::string &path) {
  std::string name = ExtractFileName(path);
  size_t p = name.rfind('.');
  return p == std::string::npos ? std::string() : name.substr(p);
}

std::string VFormat(const char *fmt, va_list ap) {
  CLocaleGuard guard;
  char small[512];
  va_list copy;
  // A va_list is used up by one pass, so the first try works on a copy and leaves ap for the
  // second.
  va_copy(copy, ap);
  int n = std::vsnprintf(small, sizeof small, fmt, copy);
  va_end(copy);
  if (n < 0)
    return std::string();
  // n excludes the terminator: 511 characters still fit, while 512 need the second pass with 513
  // bytes.
  if (static_cast<size_t>(n) < sizeof small)
    return std::string(small, static_cast<size_t>(n));
  std::vector<char> big(static_cast<size_t>(n) + 1);
  std::vsnprintf(big.data(), big.size(), fmt, ap);
  return std::string(big.data(), static_cast<size_t>(n));
}

std::string Format(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string s = VFormat(fmt, ap);
  va_end(ap);
  return s;
}

std::string FloatToStrF(double value, int precision, int digits) {
  if (!std::isfinite(value))
    return FloatToStr(value);
  precision = std::clamp(precision, 1, 18);
  digits = std::clamp(digits, 0, 18);
  // The unrounded value decides: with precision 3, 999.9 stays in fixed form although it rounds to
  // 1000.
  if (std::fabs(value) >= std::pow(10.0, precision))
    return Format("%.*E", precision - 1, value);
  // Round to the significant digits first, then to the decimals.
  const double rounded = strtod_l(Format("%.*e", precision - 1, value).c_str(), nullptr, CLocale());
  std::string s = Format("%.*f", digits, rounded);
  // Drops the sign of a value rounded to zero: -0.004 with 2 decimals gives "0.00", not "-0.00".
  if (s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos)
    s.erase(0, 1);
  return s;
}

namespace {

std::string GeneralForm(double value, int precision, int digits) {
  precision = std::clamp(precision, 1, 18);
  digits = std::clamp(digits, 0, 4);
  // The general form of printf's %G in the C locale, without its cost:
  // scientific exactly where the exponent is below -4 or not below the
  // precision, trailing zeros dropped.
  char buffer[64];
  // At most 18 digits with sign, point, leading zeros or exponent fit the buffer easily, so r.ec
  // needs no check.
  const std::to_chars_result r =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, precision);
  const std::string_view s(buffer, static_cast<size_t>(r.ptr - buffer));
  if (s == "-0")
    return "0";
  const size_t e = s.find('e');
  if (e == std::string_view::npos)
    return std::string(s);
  std::string_view exp = s.substr(e + 1);
  const bool negative = exp[0] == '-';
  exp.remove_prefix(1);
  // Strips leading zeros but keeps the last digit. From "1.5e-07" remains "7", which is padded
  // below to "07" when digits is 2.
  exp.remove_prefix(std::min(exp.find_first_not_of('0'), exp.size() - 1));
  std::string out(s.substr(0, e));
  out += 'E';
  if (negative)
    out += '-';
  if (static_cast<int>(exp.size()) < digits)
    out.append(static_cast<size_t>(digits) - exp.size(), '0');
  out += exp;
  return out;
}

} // namespace

std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits, char decimalSeparator) {
  std::string s;
  if (!std::isfinite(value))
    s = FloatToStr(value);
  else if (format == TFloatFormat::ffGeneral)
    s = GeneralForm(value, precision, digits);
  else
    s = FloatToStrF(value, precision, digits);
  // Without digit grouping the text has at most one '.', so replacing all of them changes just the
  // separator.
  if (decimalSeparator != '.')
    std::replace(s.begin(), s.end(), '.', decimalSeparator);
  return s;
}

std::string FloatToStr(double value) {
  if (value != value)
    return "NAN";
  if (value == std::numeric_limits<double>::infinity())
    return "INF";
  if (value == -std::numeric_limits<double>::infinity())
    return "-INF";
  // Digits beyond the 15th are lost: 0.1 + 0.2 gives "0.3", which does not read back as the same
  // double.
  std::string s = Format("%.15G", value);
  // "1.5E+20" -> "1.5E20", "1E-07" -> "1E-7"
  size_t e = s.find('E');
  if (e == std::string::npos)
    return s;
  std::string mant = s.substr(0, e);
  std::string exp = s.substr(e + 1);
  bool neg = !exp.empty() && exp[0] == '-';
  if (!exp.empty() && (exp[0] == '+' || exp[0] == '-'))
    exp.erase(0, 1);
  exp.erase(0, std::min(exp.find_first_not_of('0'), exp.size() - 1));
  return mant + "E" + (neg ? "-" : "") + exp;
}

std::string IntToStr(int64_t value) { return std::to_string(value); }

std::string Trim(const std::string &s) {
  size_t b = 0, e = s.size();
  // Control characters count as blanks too. The cast keeps bytes from 0x80 up, negative where char
  // is signed, from being trimmed.
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ')
    ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ')
    --e;
  return s.substr(b, e - b);
}

std::string UpperCase(const std::string &s) {
  std::string r = s;
  for (char &c : r)
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  return r;
}

std::string LowerCase(const std::string &s) {
  std::string r = s;
  for (char &c : r)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return r;
}

// On failure value stays untouched, which callers with a default may rely on.
bool TryStrToFloat(const std::string &text, double &value) {
  std::string t = Trim(text);
  const char *b = t.data();
  const char *e = b + t.size();
  bool neg = false;
  // from_chars accepts no '+', so the sign is taken here; the check after it refuses a second one,
  // as in "+-1".
  if (b < e && (*b == '+' || *b == '-')) {
    neg = *b == '-';
    ++b;
  }
  if (b == e || *b == '+' || *b == '-')
    return false;
  double v = 0;
  // This also reads "INF" and "NAN", so the words FloatToStr writes for such values come back.
  auto r = std::from_chars(b, e, v, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    // Underflow reads as 0 (the sign kept), overflow is no number.
    std::string tmp(b, e);
    errno = 0;
    v = strtod_l(tmp.c_str(), nullptr, CLocale());
    if (v == std::numeric_limits<double>::infinity() || v == -std::numeric_limits<double>::infinity())
      return false;
  } else if (r.ec != std::errc() || r.ptr != e) {
    return false;
  }
  value = neg ? -v : v;
  return true;
}

double StrToFloat(const std::string &text) {
  double v;
  if (!TryStrToFloat(text, v))
    throw EConvertError("'" + text + "' is not a valid floating point value");
  return v;
}

double StrToFloatDef(const std::string &text, double def) {
  double v;
  return TryStrToFloat(text, v) ? v : def;
}

// Parses the magnitude as unsigned and applies the sign last, so the sign may precede a
// hexadecimal prefix: "-$10" is -16.
bool TryStrToInt64(const std::string &text, int64_t &value) {
  std::string t = Trim(text);
  const char *b = t.data();
  const char *e = b + t.size();
  bool neg = false;
  if (b < e && (*b == '+' || *b == '-')) {
    neg = *b == '-';
    ++b;
  }
  if (b == e)
    return false;
  uint64_t u = 0;
  std::from_chars_result r;
  // The length tests ask for something after the prefix; a lone "$" or "0x" falls to the decimal
  // branch and fails there.
  if (e - b > 1 && *b == '$')
    r = std::from_chars(b + 1, e, u, 16);
  else if (e - b > 2 && b[0] == '0' && (b[1] == 'x' || b[1] == 'X'))
    r = std::from_chars(b + 2, e, u, 16);
  else
    r = std::from_chars(b, e, u, 10);
  if (r.ec != std::errc() || r.ptr != e)
    return false;
  // The negative range reaches one further: a magnitude of 2^63 is allowed only with a minus sign.
  const uint64_t limit = neg ? uint64_t(1) << 63 : (uint64_t(1) << 63) - 1;
  if (u > limit)
    return false;
  // Negating in unsigned arithmetic wraps instead of overflowing, so 2^63 correctly becomes the
  // smallest int64_t.
  value = neg ? static_cast<int64_t>(0 - u) : static_cast<int64_t>(u);
  return true;
}

// The range is checked on the 64-bit value, so "$FFFFFFFF" is 4294967295 and refused, not read as
// -1.
bool TryStrToInt(const std::string &text, int32_t &value) {
  int64_t v;
  if (!TryStrToInt64(text, v) || v < std::numeric_limits<int32_t>::min() ||
      v > std::numeric_limits<int32_t>::max())
    return false;
  value = static_cast<int32_t>(v);
  return true;
}

int64_t StrToInt64(const std::string &text) {
  int64_t v;
  if (!TryStrToInt64(text, v))
    throw EConvertError("'" + text + "' is not a valid integer value");
  return v;
}

int32_t StrToInt(const std::string &text) {
  int32_t v;
  if (!TryStrToInt(text, v))
    throw EConvertError("'" + text + "' is not a valid integer value");
  return v;
}

// Numbers outside 32 bits give def as well, not a clipped value.
int32_t StrToIntDef(const std::string &text, int32_t def) {
  int32_t v;
  return TryStrToInt(text, v) ? v : def;
}

} // namespace plat
