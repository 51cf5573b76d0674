#pragma once
// A tagged value of one of the run-time library's variant types. Callers pass
// plain C++ values; the type code records which kind of value it was, so that
// a consumer (the settings file manager) can decide how to store it.

#include <cstdint>
#include <string>

namespace plat {

// Type codes of the variant types.
enum TVarType : uint16_t {
  varEmpty = 0x0000,
  varNull = 0x0001,
  varSmallint = 0x0002, // 16-bit signed
  varInteger = 0x0003,  // 32-bit signed
  varSingle = 0x0004,
  varDouble = 0x0005,
  varCurrency = 0x0006,
  varDate = 0x0007,
  varOleStr = 0x0008,
  varError = 0x000A,
  varBoolean = 0x000B,
  varShortInt = 0x0010, // 8-bit signed
  varByte = 0x0011,     // 8-bit unsigned
  varWord = 0x0012,     // 16-bit unsigned
  varLongWord = 0x0013, // 32-bit unsigned
  varInt64 = 0x0014,
  varUInt64 = 0x0015,
  varStrArg = 0x0048,
  varString = 0x0100, // narrow string
  varUString = 0x0102 // Unicode string
};

class Variant {
public:
  Variant() = default; // varEmpty
  Variant(bool v) : fType(varBoolean) { fInt = v ? 1 : 0; }
  Variant(signed char v) : fType(varShortInt) { fInt = v; }
  Variant(unsigned char v) : fType(varByte) { fInt = v; }
  Variant(short v) : fType(varSmallint) { fInt = v; }
  Variant(unsigned short v) : fType(varWord) { fInt = v; }
  Variant(int v) : fType(varInteger) { fInt = v; }
  Variant(unsigned int v) : fType(varLongWord) { fInt = v; }
  // long is 64 bits wide here; use int32_t for 32-bit values.
  Variant(long v) : fType(varInt64) { fInt = v; }
  Variant(long long v) : fType(varInt64) { fInt = v; }
  Variant(unsigned long v) : fType(varUInt64) { fUInt = v; }
  Variant(unsigned long long v) : fType(varUInt64) { fUInt = v; }
  Variant(float v) : fType(varSingle) { fDouble = v; }
  Variant(double v) : fType(varDouble) { fDouble = v; }
  Variant(const char *v) : fType(varUString), fText(v ? v : "") {}
  Variant(std::string v) : fType(varUString), fText(std::move(v)) {}

  static Variant Null() { return Variant(varNull); }
  // A date/time as days since 1899-12-30, and a currency amount.
  static Variant Date(double days) {
    Variant v(varDate);
    v.fDouble = days;
    return v;
  }
  static Variant Currency(double amount) {
    Variant v(varCurrency);
    v.fDouble = amount;
    return v;
  }
  // A string tagged with one of the string type codes (varOleStr, varStrArg,
  // varString, varUString).
  static Variant String(std::string text, TVarType type) {
    Variant v(type);
    v.fText = std::move(text);
    return v;
  }

  TVarType VType() const { return fType; }
  bool IsIntegral() const {
    return fType == varSmallint || fType == varInteger || fType == varShortInt || fType == varByte ||
           fType == varWord || fType == varLongWord || fType == varInt64 || fType == varBoolean;
  }
  int64_t AsInt64() const { return fType == varUInt64 ? static_cast<int64_t>(fUInt) : fInt; }
  uint64_t AsUInt64() const { return fType == varUInt64 ? fUInt : static_cast<uint64_t>(fInt); }
  double AsDouble() const;
  bool AsBool() const { return fType == varBoolean ? fInt != 0 : AsDouble() != 0; }
  // The value as text: integers in decimal, floats in the general format,
  // booleans as "True"/"False", empty and null as "".
  std::string ToString() const;

private:
  explicit Variant(TVarType t) : fType(t) {}
  TVarType fType = varEmpty;
  union {
    int64_t fInt = 0;
    uint64_t fUInt;
    double fDouble;
  };
  std::string fText;
};

} // namespace plat
