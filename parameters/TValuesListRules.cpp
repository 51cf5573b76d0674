/*
 * Turns numbers into short text and typed lines into a checked list of floats. FormatValue rounds
 * once and then chooses plain or exponent layout. Parse gathers the usable values first, then
 * judges the list as a whole, so several messages can come from one call.
 */
#include "parameters/TValuesListRules.h"

#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

std::string TValuesListRules::FormatValue(double value) {
  constexpr int kDigits = 4;
  if (value == 0)
    return "0";
  if (std::isnan(value))
    return "NAN";
  if (std::isinf(value))
    return value < 0 ? "-INF" : "INF";
  // Round once to the significant digits, then lay them out.
  char buf[32];
  // Rounding comes first because it can raise the exponent: 9999.6 becomes 1.000e+04 and is then
  // laid out as "1E4".
  std::snprintf(buf, sizeof buf, "%.*e", kDigits - 1, value);
  std::string s(buf);
  const bool negative = s[0] == '-';
  if (negative)
    s.erase(0, 1);
  const size_t e = s.find('e');
  const int exponent = std::atoi(s.c_str() + e + 1);
  // Drops the decimal mark by position: 2.500e-03 gives "2500", and "25" once the zeros are
  // trimmed.
  std::string digits = s.substr(0, 1) + s.substr(2, e - 2);
  while (digits.size() > 1 && digits.back() == '0')
    digits.pop_back();
  std::string out;
  if (exponent >= -5 && exponent < kDigits) {
    if (exponent >= 0) {
      std::string whole = digits.substr(0, std::min<size_t>(digits.size(), exponent + 1));
      // Puts back zeros trimmed above: 1000 has digits "1" and exponent 3, so three are added.
      whole.append(exponent + 1 - whole.size(), '0');
      out = whole;
      if (digits.size() > static_cast<size_t>(exponent + 1))
        out += "." + digits.substr(exponent + 1);
    } else {
      // Exponent -3 with digits "25" gives two zeros after the point: 0.0025.
      out = "0." + std::string(-exponent - 1, '0') + digits;
    }
  } else {
    out = digits.substr(0, 1);
    if (digits.size() > 1)
      out += "." + digits.substr(1);
    out += "E" + std::to_string(exponent);
  }
  return negative ? "-" + out : out;
}

TValuesListRules::Result TValuesListRules::Parse(const std::vector<std::string> &lines, size_t callerCount,
                                                 bool checkCount, bool requireIncreasing) {
  Result r;
  bool invalid = false;
  for (const std::string &line : lines) {
    double v = 0;
    if (!plat::TryStrToFloat(plat::Trim(line), v))
      continue; // not a number: skipped without a word
    const auto f = static_cast<float>(v);
    // Nor is a value that is no finite single-precision number.
    if (!std::isfinite(f))
      continue;
    // Compared as floats, so 16777216 and 16777217 count as equal and fail. The value is still
    // kept.
    if (requireIncreasing && !r.values.empty() && !(f > r.values.back()))
      invalid = true;
    r.values.push_back(f);
  }
  if (invalid)
    r.messages.push_back("Invalid entries. List must contain values with increasing magnitude");
  if (r.values.empty())
    r.messages.push_back("No valid values found in list");
  // A wrong count discards the values; a wrong order alone keeps them but leaves accepted false.
  if (checkCount && r.values.size() != callerCount) {
    r.messages.push_back("Incorrect number of x-values in list (" + std::to_string(r.values.size()) +
                         ").\nThe list should contain " + std::to_string(callerCount) + " entries.");
    r.values.clear();
    return r;
  }
  r.accepted = !invalid && !r.values.empty();
  return r;
}
