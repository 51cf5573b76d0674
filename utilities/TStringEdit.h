#pragma once
// Numbers <-> text in one fixed notation (the full stop as decimal separator
// whatever the locale, a decimal comma also read), random alphanumeric
// strings, and the line operations of StringEdit.

#include "platform/rtl/Classes.h"

#include <string>

class TStringEdit : public plat::TStringList {
public:
  TStringEdit() = default;

  // A comma counts as decimal separator. Failure raises plat::Exception
  // "An error ocurred while trying to convert the number <text> to a number".
  static double ConvertToDouble(const std::string &text);
  // General format, 15 significant digits ("0.1", "1E-5", "1.5E20").
  static std::string ConvertToString(long double value);
  // Fixed point with `decimals` digits (at most 17) after the full stop, at
  // most 17 significant digits; integer parts beyond 17 digits in general
  // format with 17 digits. A negative `decimals` counts as 0.
  static std::string ConvertToString(long double value, int decimals);
  // As ConvertToString(value); ASCII only.
  static std::string ToStringA(long double value);
  // `length` characters drawn with rand() from digits and ASCII letters.
  static std::string GenerateRandomString(int length);

  int Add(const std::string &line) override { return plat::TStringList::Add(line); }
  void clear() { Clear(); }
  void PasteFromClipboard();
  void CopyToClipboard() const;
  void loadFromFile(const std::string &fileName) { LoadFromFile(fileName); }
  void saveToFile(const std::string &fileName) const { SaveToFile(fileName); }
  void SetLine(int index, const std::string &line) { Put(index, line); }
  std::string GetLine(int index) const { return Get(index); }
  int getCount() const { return Count(); }
};
