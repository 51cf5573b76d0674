#pragma once
// A 64-bit FNV-1a hash of a computation's outputs: tests that hold a
// routine's results fixed over inputs too large to spell out compare one
// number, printed in hexadecimal when it differs. Values go in by their
// bytes, so a float that changes in its last bit or a zero that changes its
// sign changes the hash.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <type_traits>

namespace velm_test {

class OutputHash {
public:
  OutputHash &Bytes(const void *data, size_t size) {
    const auto *p = static_cast<const unsigned char *>(data);
    for (size_t i = 0; i < size; ++i) {
      fValue ^= p[i];
      fValue *= 0x100000001b3ull;
    }
    return *this;
  }
  // Elements as they lie in memory (numbers, padding-free structs).
  template <class T> OutputHash &Array(const T *data, size_t count) {
    static_assert(std::is_trivially_copyable_v<T>);
    return Bytes(data, count * sizeof(T));
  }
  template <class T> OutputHash &Add(const T &v) { return Array(&v, 1); }
  template <class T> OutputHash &Value(const T &v) { return Array(&v, 1); }
  OutputHash &Text(const std::string &s) {
    Value(s.size());
    return Bytes(s.data(), s.size());
  }
  OutputHash &Text(const char *s) { return Text(std::string(s)); }
  // An absent text apart from an empty one.
  OutputHash &Text(const std::optional<std::string> &s) {
    Add(int64_t(s ? 1 : 0));
    return s ? Text(*s) : *this;
  }
  uint64_t Value() const { return fValue; }
  uint64_t Get() const { return fValue; }
  // As the tests spell the values: "0x" and sixteen hex digits.
  std::string Hex() const { return HexOf(fValue); }
  static std::string HexOf(uint64_t v) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(v));
    return text;
  }

private:
  uint64_t fValue = 0xcbf29ce484222325ull;
};

} // namespace velm_test
