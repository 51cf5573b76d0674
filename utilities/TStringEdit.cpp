#include "utilities/TStringEdit.h"

#include "utilities/Clipboard.h"

#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char kFailure[] = "An error ocurred while trying to convert the number ";
const char kFailureEnd[] = " to a number";

// Optional sign, digits with at most one full stop, optional exponent; blanks
// around it. Anything else (hexadecimal, inf, nan, separators) is refused.
bool IsPlainNumber(const std::string &text) {
  const std::string t = plat::Trim(text);
  size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-'))
    ++i;
  size_t digits = 0;
  bool point = false;
  for (; i < t.size(); ++i) {
    if (t[i] >= '0' && t[i] <= '9')
      ++digits;
    else if (t[i] == '.' && !point)
      point = true;
    else
      break;
  }
  if (digits == 0)
    return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-'))
      ++i;
    size_t expDigits = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
      ++i;
      ++expDigits;
    }
    if (expDigits == 0)
      return false;
  }
  return i == t.size();
}

// The 17 significant digits of |value| and its decimal exponent X, so that
// |value| = 0.d1d2...d17 * 10^(X + 1).
void Digits17(double value, std::string &digits, int &exponent) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.16e", std::fabs(value));
  // "d.dddddddddddddddde[+-]XX"
  digits = std::string(1, buf[0]) + std::string(buf + 2, 16);
  exponent = std::atoi(std::strchr(buf, 'e') + 1);
}

// Scientific notation from up to 17 digits: "1.5E20".
std::string General17(bool negative, std::string digits, int exponent) {
  while (digits.size() > 1 && digits.back() == '0')
    digits.pop_back();
  std::string out = negative ? "-" : "";
  out += digits.substr(0, 1);
  if (digits.size() > 1)
    out += "." + digits.substr(1);
  out += "E" + std::to_string(exponent);
  return out;
}

} // namespace

double TStringEdit::ConvertToDouble(const std::string &text) {
  std::string t = text;
  for (char &c : t)
    if (c == ',')
      c = '.';
  double value = 0;
  if (!IsPlainNumber(t) || !plat::TryStrToFloat(t, value))
    throw plat::Exception(kFailure + t + kFailureEnd);
  return value;
}

std::string TStringEdit::ConvertToString(long double value) {
  const double v = static_cast<double>(value);
  return v == 0 ? std::string("0") : plat::FloatToStr(v); // no "-0"
}

std::string TStringEdit::ToStringA(long double value) { return ConvertToString(value); }

std::string TStringEdit::ConvertToString(long double value, int decimals) {
  const double v = static_cast<double>(value);
  if (!std::isfinite(v))
    return plat::FloatToStr(v);
  if (decimals < 0)
    decimals = 0;
  if (decimals > 17)
    decimals = 17;
  const bool negative = std::signbit(v);
  if (v == 0)
    return decimals > 0 ? "0." + std::string(static_cast<size_t>(decimals), '0') : "0";

  std::string digits;
  int exponent;
  Digits17(v, digits, exponent);
  if (exponent >= 17) // more than 17 integer digits
    return General17(negative, digits, exponent);

  // Place the digits on a fixed grid: integer part of (exponent + 1) digits.
  // Keep at most `decimals` fraction digits, rounding half away from zero.
  const int intDigits = exponent + 1;    // may be <= 0 for values below 1
  const int keep = intDigits + decimals; // significant digits kept
  std::string kept;
  if (keep < 0) {
    kept = "";
  } else {
    kept = digits.substr(0, static_cast<size_t>(std::min(keep, 17)));
    if (keep < 17 && digits[static_cast<size_t>(keep)] >= '5') {
      // Carry upwards through the kept digits.
      int k = static_cast<int>(kept.size()) - 1;
      while (k >= 0 && kept[static_cast<size_t>(k)] == '9') {
        kept[static_cast<size_t>(k)] = '0';
        --k;
      }
      if (k >= 0)
        ++kept[static_cast<size_t>(k)];
      else
        kept.insert(kept.begin(), '1');
      if (static_cast<int>(kept.size()) > keep) // 9.99 -> 10.0: one more integer digit
        return ConvertToString(static_cast<long double>(negative ? -1 : 1) * std::pow(10.0L, intDigits),
                               decimals);
    }
    if (keep > 17)
      kept += std::string(static_cast<size_t>(keep - 17), '0');
  }
  // kept now holds the digits from the highest integer place to the last
  // fraction place; pad at the front for values below 1.
  const int total = std::max(intDigits, 0) + decimals;
  if (static_cast<int>(kept.size()) < total)
    kept.insert(0, static_cast<size_t>(total - static_cast<int>(kept.size())), '0');
  std::string intPart = kept.substr(0, kept.size() - static_cast<size_t>(decimals));
  std::string fracPart = kept.substr(kept.size() - static_cast<size_t>(decimals));
  if (intPart.empty())
    intPart = "0";
  const bool allZero = kept.find_first_not_of('0') == std::string::npos;
  std::string out = negative && !allZero ? "-" : "";
  out += intPart;
  if (decimals > 0)
    out += "." + fracPart;
  return out;
}

std::string TStringEdit::GenerateRandomString(int length) {
  static const char kAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  std::string out;
  for (int i = 0; i < length; ++i)
    out += kAlphabet[std::rand() % 62];
  return out;
}

void TStringEdit::PasteFromClipboard() { SetText(clipboard().getText()); }

void TStringEdit::CopyToClipboard() const { clipboard().setText(Text()); }
