/*
 * Moves one field between memory and the ini manager. The Kind set by the SettingsField
 * constructor or factory tells load and save which type fPtr points to, so each cast here must
 * match it. The key-table loops call these methods row by row, after the section has been
 * selected.
 */
#include "parameters/SettingsField.h"

#include "platform/rtl/Variant.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <system_error>

void SettingsField::load(IniSeriesdesk &ini, const std::string &key) const {
  switch (fKind) {
  case kBool:
    ini.loadValue(key, *static_cast<bool *>(fPtr));
    break;
  case kShort:
    ini.loadValue(key, *static_cast<short *>(fPtr));
    break;
  case kUShort:
    ini.loadValue(key, *static_cast<unsigned short *>(fPtr));
    break;
  case kInt:
    ini.loadValue(key, *static_cast<int *>(fPtr));
    break;
  case kUInt: {
    // The manager has no unsigned 32-bit read: take the decimal text and cut
    // it to 32 bits, keeping the value when the text is no integer.
    std::string text;
    ini.loadValue(key, text);
    const char *begin = text.c_str();
    while (*begin == ' ' || *begin == '\t')
      ++begin;
    if (!*begin)
      break;
    char *end = nullptr;
    // strtoll sets errno on overflow but never clears it, so a stale error would reject good text.
    errno = 0;
    // Parsed as 64 bits so that the whole unsigned range fits: "4294967295" survives, "-1" becomes
    // 4294967295 by the cast below, and "12abc" leaves the field alone because parsing stops
    // before the end.
    long long v = std::strtoll(begin, &end, 10);
    while (*end == ' ' || *end == '\t')
      ++end;
    if (errno == 0 && *end == '\0')
      *static_cast<uint32_t *>(fPtr) = static_cast<uint32_t>(v);
    break;
  }
  case kFloat:
    ini.loadValue(key, *static_cast<float *>(fPtr));
    break;
  case kDouble:
    ini.loadValue(key, *static_cast<double *>(fPtr));
    break;
  case kText:
    ini.loadValue(key, *static_cast<std::string *>(fPtr));
    break;
  case kBuffer:
    ini.loadValue(key, static_cast<char *>(fPtr), fSize, fChars);
    break;
  case kEnum: {
    // fPtr has lost the enum type; fGet and fSet restore it for the conversion.
    int v = fGet(fPtr);
    ini.loadValue(key, v);
    fSet(fPtr, v);
    break;
  }
  case kMarked: {
    // Starts at the marker, not at the field's value, so an absent key and a stored -1 take the
    // same path: a field of 1 stays 1.
    int v = -1;
    ini.loadValue(key, v);
    if (v != -1)
      *static_cast<int32_t *>(fPtr) = v;
    break;
  }
  }
}

void SettingsField::save(IniSeriesdesk &ini, const std::string &key) const {
  switch (fKind) {
  case kBool:
    ini.saveValue(key, plat::Variant(*static_cast<const bool *>(fPtr)));
    break;
  case kShort:
    ini.saveValue(key, plat::Variant(*static_cast<const short *>(fPtr)));
    break;
  case kUShort:
    ini.saveValue(key, plat::Variant(*static_cast<const unsigned short *>(fPtr)));
    break;
  case kInt:
  case kMarked:
    ini.saveValue(key, plat::Variant(*static_cast<const int *>(fPtr)));
    break;
  case kUInt:
    ini.saveValue(key, plat::Variant(*static_cast<const unsigned int *>(fPtr)));
    break;
  case kFloat: {
    // Widen through the float's shortest decimal form, so that 0.1f is
    // written as "0.1" rather than as its binary value 0.100000001490116.
    const float f = *static_cast<const float *>(fPtr);
    char text[32];
    // Stays in use when either conversion fails: the plainly widened value.
    double d = f;
    auto written = std::to_chars(text, text + sizeof text, f);
    if (written.ec == std::errc())
      std::from_chars(text, written.ptr, d);
    ini.saveValue(key, plat::Variant(d));
    break;
  }
  case kDouble:
    ini.saveValue(key, plat::Variant(*static_cast<const double *>(fPtr)));
    break;
  case kText:
    ini.saveValue(key, plat::Variant(*static_cast<const std::string *>(fPtr)));
    break;
  case kBuffer:
    // strnlen stops at fSize, so a full buffer without a terminator is not read past its end.
    ini.saveValue(key, plat::Variant(std::string(static_cast<const char *>(fPtr),
                                                 strnlen(static_cast<const char *>(fPtr), fSize))));
    break;
  case kEnum:
    ini.saveValue(key, plat::Variant(static_cast<int>(fGet(fPtr))));
    break;
  }
}
