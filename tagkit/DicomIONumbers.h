/*
 * Ties each of four C++ number types to the toolkit calls that fetch it, so that code templated on
 * the type can read first and following values, standard or private, without naming a getter. The
 * macro makes one specialization per type and only declares its text conversion; the inline
 * definitions at the end supply it. Those report in two ways: an exception from the parser passes
 * through to the caller, while false means the text parsed but its value does not fit, and leaves
 * the output untouched.
 */
#pragma once
// The toolkit getters and text conversions of each number type that the
// typed readers of DicomIO share.

#include "platform/dicomtk/DicomToolkit.h"
#include "platform/rtl/SysUtils.h"

#include <cmath>
#include <limits>
#include <string>

// Has no general definition, so using a type without a specialization fails to compile.
template <class T> struct NumberTraits;

// NAME is pasted into the four toolkit function names and must match their spelling exactly. Notes
// inside the body need the block form: the backslashes join the lines, so a line comment would
// swallow the rest.
#define VELM_NUMBER_TRAITS(T, NAME, WORD, PWORD)                                                             \
  template <> struct NumberTraits<T> {                                                                       \
    static constexpr const char *word = WORD;                                                                \
    static constexpr const char *privateWord = PWORD;                                                        \
    static plat::MC_STATUS first(int id, unsigned long tag, T *v) {                                          \
      return plat::MC_Get_Value_To_##NAME(id, tag, v);                                                       \
    }                                                                                                        \
    static plat::MC_STATUS next(int id, unsigned long tag, T *v) {                                           \
      return plat::MC_Get_Next_Value_To_##NAME(id, tag, v);                                                  \
    }                                                                                                        \
    static plat::MC_STATUS pfirst(int id, const char *c, unsigned short g, unsigned char e, T *v) {          \
      return plat::MC_Get_pValue_To_##NAME(id, c, g, e, v);                                                  \
    }                                                                                                        \
    static plat::MC_STATUS pnext(int id, const char *c, unsigned short g, unsigned char e, T *v) {           \
      return plat::MC_Get_Next_pValue_To_##NAME(id, c, g, e, v);                                             \
    }                                                                                                        \
    /* Raises for a text that is no number; false for one the type cannot hold. */                           \
    static bool fromText(const std::string &text, T &out);                                                   \
  };

VELM_NUMBER_TRAITS(short, ShortInt, "short", "short")
VELM_NUMBER_TRAITS(int, Int, "integer", "int")
VELM_NUMBER_TRAITS(float, Float, "float", "float")
VELM_NUMBER_TRAITS(double, Double, "double", "double")
#undef VELM_NUMBER_TRAITS

// The first line of the report of a text that was no number of type T.
template <class T> std::string ConvertFailure() {
  return std::string("Failed to read attribute and convert it to numerical type (") + NumberTraits<T>::word +
         "). \n";
}

inline bool NumberTraits<short>::fromText(const std::string &text, short &out) {
  int32_t v = plat::StrToInt(text);
  // Checked before narrowing: 40000 is refused here, where the cast would turn it into -25536.
  if (v < std::numeric_limits<short>::min() || v > std::numeric_limits<short>::max())
    return false;
  out = short(v);
  return true;
}
// Nothing is narrowed, so this never returns false.
inline bool NumberTraits<int>::fromText(const std::string &text, int &out) {
  out = plat::StrToInt(text);
  return true;
}
inline bool NumberTraits<float>::fromText(const std::string &text, float &out) {
  double v = plat::StrToFloat(text);
  // Only finite values are tested: 1e39 is refused, being above about 3.4e38, while infinities and
  // NaN go on to the cast, since float can represent them. Tiny values are not refused either:
  // 1e-50 becomes 0.
  if (std::isfinite(v) && std::fabs(v) > double(std::numeric_limits<float>::max()))
    return false;
  out = float(v);
  return true;
}
inline bool NumberTraits<double>::fromText(const std::string &text, double &out) {
  out = plat::StrToFloat(text);
  return true;
}
