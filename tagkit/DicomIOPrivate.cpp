// DicomIO: private attributes, addressed by creator code, odd group and element
// byte, with a value representation imposed before each access.

#include "tagkit/DicomIO.h"

#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "tagkit/DicomIONumbers.h"
#include "tagkit/TagkitDetail.h"

#include <cstring>
#include <memory>
#include <vector>

using namespace plat;

namespace detail = tagkit::detail;

// Builds the tail that this code's error texts share. Group and element are printed in hex and the
// VR as its decimal enum value. With group 0x0029, element 0x10 and vr -1 it ends "Group: 0029,
// Element: 10)", because a negative vr means no representation was imposed and is left out.
std::string DicomIO::PrivInfo(const std::string &code, unsigned short group, unsigned char element, int vr) {
  std::string s = "(Code: " + code + ", Group: " + Format("%04X", unsigned(group)) +
                  ", Element: " + Format("%02X", unsigned(element));
  if (vr >= 0)
    s += ", VR: " + IntToStr(vr) + ")";
  else
    s += ")";
  return s;
}

// Fetches the value as raw bytes through the getOtherBytes callback instead of a text getter. The
// result is assigned by size, so zero bytes inside the data survive in the string. The output is
// untouched unless the toolkit reports normal completion.
bool DicomIO::ReadPrivateByteAttribute(int id, const std::string &code, unsigned short group,
                                       unsigned char element, std::string &value, int vr) {
  unsigned long length = 0;
  // The length of value 1 is asked for first because it becomes the capacity given to the
  // callback's block.
  MC_STATUS st = MC_Get_pValue_Length(id, code.c_str(), group, element, 1, &length);
  if (st != MC_NORMAL_COMPLETION) {
    failPrivate("Failed to read size of private attribute.\n", PrivInfo(code, group, element, vr), st);
    return false;
  }
  OtherBytesBlock block;
  block.capacity = int32_t(length);
  st = MC_Get_pValue_To_Function(id, code.c_str(), group, element, &block, getOtherBytes);
  // Ownership is taken before the status is examined, so the block's array is released on every
  // path below, including a transfer that failed.
  const std::unique_ptr<unsigned char[]> owned(block.data);
  if (st == MC_NORMAL_COMPLETION)
    return detail::CatchAll(
        false,
        [&] {
          // Pointer and size are passed together because the bytes need not end in a zero and may
          // contain some.
          value.assign(reinterpret_cast<const char *>(block.data), size_t(block.size));
          return true;
        },
        [&] { failSystem("Failed to convert private attribute into a string.\nError:\n"); });
  if (st == MC_EMPTY_VALUE)
    fLastError = "Empty tag.";
  else
    failPrivate("Failed to read private attribute.\n", PrivInfo(code, group, element, vr), st);
  return false;
}

// Imposes a representation on an attribute. Finding that representation already set counts as
// success, so a method may repeat the call with the VR that privateInfo has just reported, as the
// text fallbacks of the number readers do.
bool DicomIO::SetPrivVR(int id, const std::string &code, unsigned short group, unsigned char element,
                        int vr) {
  MC_STATUS st = MC_Set_pValue_Representation(id, code.c_str(), group, element, MC_VR(vr));
  if (st == MC_NORMAL_COMPLETION || st == MC_VR_ALREADY_SET)
    return true;
  failPrivate("Failed to set value representation to private tag.\n", PrivInfo(code, group, element, vr), st);
  return false;
}

// Ensures that the attribute exists. It tries the attribute first, adds the creator's block only
// when the toolkit says there is none, and then tries the attribute once more. An attribute that
// is already there also counts as success, which lets the write methods call this every time.
bool DicomIO::CreatePrivateTag(int id, const std::string &code, unsigned short group, unsigned char element,
                               int vr) {
  MC_STATUS st = MC_Add_Private_Attribute(id, code.c_str(), group, element, MC_VR(vr));
  if (st == MC_NO_PRIVATE_BLOCK) {
    MC_STATUS b = MC_Add_Private_Block(id, code.c_str(), group);
    if (b != MC_NORMAL_COMPLETION) {
      // The status reported here is that of adding the block, not the earlier one that merely said
      // the block was absent.
      failPrivate("Failed to add private block to file/message.\n", PrivInfo(code, group, element, vr), b,
                  "\nError: ");
      return false;
    }
    // The second attempt overwrites st, so the checks below judge this result and no longer the
    // missing block.
    st = MC_Add_Private_Attribute(id, code.c_str(), group, element, MC_VR(vr));
  }
  if (st == MC_NORMAL_COMPLETION)
    return true;
  if (st == MC_TAG_ALREADY_EXISTS) {
    // The result is ignored: an existing attribute gives true even when the new representation is
    // refused. A caller therefore cannot take a text in fLastError as proof that this method
    // failed.
    SetPrivVR(id, code, group, element, vr); // its failure text stays behind
    return true;
  }
  failPrivate("Failed to add private attribute.\n", PrivInfo(code, group, element, vr), st, "\nError: ");
  return false;
}

// Reads the value of an attribute whose representation the toolkit does not know, as one text. The
// number readers pass the result on to their text conversion.
bool DicomIO::ReadUnknownVRPrivAttrib(int id, const std::string &code, unsigned short group,
                                      unsigned char element, std::string &value) {
  // a failure to hold the value is only a failed read
  return detail::CatchAll(
      false,
      [&] {
        unsigned long length = 0;
        MC_STATUS st = MC_Get_pValue_Length(id, code.c_str(), group, element, 1, &length);
        if (st != MC_NORMAL_COMPLETION) {
          failPrivate("Failed to get length of private tag.\n", PrivInfo(code, group, element, 23), st);
          return false;
        }
        // One more than the reported length leaves room for the closing zero: a length of 8 gives
        // a buffer of 9.
        std::unique_ptr<char[]> buffer(new char[length + 1]);
        int written = 0;
        st = MC_Get_pValue_To_Buffer(id, code.c_str(), group, element, int(length + 1), buffer.get(),
                                     &written);
        if (st != MC_NORMAL_COMPLETION) {
          failPrivate("Failed to read private tag.\n", PrivInfo(code, group, element, 23), st);
          return false;
        }
        // The terminator goes where the toolkit stopped writing, since the buffer starts out
        // uninitialised. The assignment below takes a C string, so the text ends at the first zero
        // byte, unlike in ReadPrivateByteAttribute.
        buffer[size_t(written)] = 0;
        value = buffer.get();
        return true;
      },
      [] {});
}

// First step of every read: imposes the VR if one is given, then asks which VR and how many values
// the attribute has. A negative vr leaves the representation alone. Callers must branch on the
// reported VR rather than on the one they passed in.
bool DicomIO::privateInfo(int id, const std::string &code, unsigned short group, unsigned char element,
                          int vr, int &reported, int &count) {
  if (vr >= 0 && !SetPrivVR(id, code, group, element, vr))
    return false;
  MC_VR r = plat::UNKNOWN_VR;
  count = 0;
  MC_STATUS st = MC_Get_pAttribute_Info(id, code.c_str(), group, element, &r, &count);
  // Set before the status check so that the failure text below can already name the reported VR.
  reported = r;
  if (st != MC_NORMAL_COMPLETION) {
    failPrivate("Failed to get attribute information.\n", PrivInfo(code, group, element, reported), st);
    return false;
  }
  return true;
}

namespace {
// These representations are fetched as one block of bytes through the callback rather than value
// by value as text.
bool IsRawVr(int vr) { return vr == plat::OB || vr == plat::OW || vr == plat::OF; }
} // namespace

// ---- text arrays

int DicomIO::ReadPrivateAttribute(int id, const std::string &code, unsigned short group,
                                  unsigned char element, std::string **values, int vr) {
  // Gives -1 on failure, 0 for an empty attribute, otherwise the number of strings. Only a
  // positive result sets *values, to an array from new[] that the caller must release with
  // delete[]; after 0 or -1 the pointer is as the caller left it.
  int reported = 0, count = 0;
  if (!privateInfo(id, code, group, element, vr, reported, count))
    return -1;
  // Captures by reference, so the text is built only when an error needs it and shows the VR
  // reported by the toolkit.
  auto info = [&] { return PrivInfo(code, group, element, reported); };
  if (count == 0) {
    fLastError = "Empty tag.\n" + info();
    return 0;
  }
  // Unknown and raw representations are read whole, so they give exactly one string whatever count
  // says.
  if (reported == plat::UNKNOWN_VR || IsRawVr(reported)) {
    std::string text;
    bool ok = reported == plat::UNKNOWN_VR
                  ? ReadUnknownVRPrivAttrib(id, code, group, element, text)
                  : ReadPrivateByteAttribute(id, code, group, element, text, reported);
    if (!ok)
      return -1;
    *values = new std::string[1];
    (*values)[0] = text;
    return 1;
  }
  auto fail = [&](const char *first, MC_STATUS st) {
    failPrivate(first, info(), st);
    return -1;
  };
  // Strings are gathered here first and the caller's array is allocated after the loop, because
  // skipped nulls and an early end can make the result shorter than count.
  std::vector<std::string> out;
  unsigned long length = 0;
  MC_STATUS st = MC_Get_pValue_Length(id, code.c_str(), group, element, 1, &length);
  if (st != MC_NORMAL_COMPLETION)
    return fail("Failed to get length of private tag.\n", st);
  std::vector<char> buffer(length + 1);
  st = MC_Get_pValue_To_String(id, code.c_str(), group, element, int(buffer.size()), buffer.data());
  if (st == MC_NULL_VALUE) {
    fLastError = "Empty tag.\n" + info();
    return 0;
  }
  if (st != MC_NORMAL_COMPLETION)
    return fail("Failed to read private tag.\n", st);
  out.emplace_back(buffer.data());
  // Values are numbered from 1 and the first is already read, so the loop starts at 2. The length
  // is asked for by index, but the text comes from the toolkit's own running position, and the two
  // must stay in step.
  for (int i = 2; i <= count; ++i) {
    st = MC_Get_pValue_Length(id, code.c_str(), group, element, i, &length);
    if (st == MC_NULL_VALUE) {
      // left out; step the toolkit's reading past it too
      char skip[2];
      // Without this call the next read would meet the null instead of the value whose length was
      // measured. With values A, null, C the pass for 2 only steps on, the pass for 3 reads C, and
      // the method returns 2.
      MC_Get_Next_pValue_To_String(id, code.c_str(), group, element, 2, skip);
      continue;
    }
    if (st != MC_NORMAL_COMPLETION)
      return fail("Failed to get length of private tag.\n", st);
    // The buffer only grows. Lengths 4, 10 and 3 give sizes 5, 11 and again 11.
    if (length + 1 > buffer.size())
      buffer.resize(length + 1);
    st = MC_Get_Next_pValue_To_String(id, code.c_str(), group, element, int(buffer.size()), buffer.data());
    // Running out of values before count is reached is no error; what has been gathered is
    // returned.
    if (st == MC_NO_MORE_VALUES)
      break;
    if (st != MC_NORMAL_COMPLETION)
      return fail("Failed to read private tag.\n", st);
    out.emplace_back(buffer.data());
  }
  *values = new std::string[out.size()];
  for (size_t k = 0; k < out.size(); ++k)
    (*values)[k] = std::move(out[k]);
  return int(out.size());
}

// ---- number arrays

template <class T>
int DicomIO::readPrivateNumbers(int id, const std::string &code, unsigned short group, unsigned char element,
                                T **values, int vr) {
  // Same contract as the string array: -1 for failure, 0 for empty, otherwise the count, with
  // *values set only when the result is positive and then owned by the caller. Values are read as
  // T directly, and as text where the toolkit cannot represent them as T.
  int reported = 0, count = 0;
  if (!privateInfo(id, code, group, element, vr, reported, count))
    return -1;
  auto info = [&] { return PrivInfo(code, group, element, reported); };
  if (count == 0) {
    fLastError = "Empty tag.\n" + info();
    return 0;
  }
  auto fail = [&](MC_STATUS st) {
    failPrivate("Failed to read private tag.\n", info(), st);
    return -1;
  };
  // With no known representation the typed getters are not tried; the whole text is converted into
  // a single number.
  if (reported == plat::UNKNOWN_VR) {
    std::string text;
    if (!ReadUnknownVRPrivAttrib(id, code, group, element, text))
      return -1;
    T v;
    // The result is 1 for a converted number and -1 both for a text that is no number, reported by
    // fail, and for an exception, reported by the handler. One comparison afterwards covers both
    // failures.
    const int converted = detail::CatchAll(
        -1, [&] { return NumberTraits<T>::fromText(text, v) ? 1 : fail(MC_NOT_REPRESENTABLE); },
        [&] {
          failSystem(std::string("Failed to convert value to ") + NumberTraits<T>::privateWord + ".\n" +
                     info() + "\n");
        });
    if (converted != 1)
      return -1;
    *values = new T[1];
    (*values)[0] = v;
    return 1;
  }
  std::vector<T> out;
  // Reading starts with the first-value getter, which must come before pnext in the loop below, as
  // pnext takes no index.
  T v{};
  MC_STATUS st = NumberTraits<T>::pfirst(id, code.c_str(), group, element, &v);
  if (st == MC_NULL_VALUE || st == MC_EMPTY_VALUE) {
    fLastError = "Empty tag.\n" + info();
    return 0;
  }
  // The attribute is read again from its first value, this time as strings, and each one is
  // converted. The reported VR is passed along so that the representation stays what it was.
  if (st == MC_NOT_REPRESENTABLE) {
    std::string *texts = nullptr;
    int m = ReadPrivateAttribute(id, code, group, element, &texts, reported);
    // Zero or -1 is handed on unchanged; the string overload has then set fLastError and allocated
    // nothing.
    if (m <= 0)
      return m;
    // Both arrays have owners before conversion starts, so a text that fails or throws midway
    // frees them and leaves *values alone. One bad text makes the whole read fail.
    std::unique_ptr<std::string[]> owned(texts);
    std::unique_ptr<T[]> numbers(new T[size_t(m)]);
    const int converted = detail::CatchAll(
        -1,
        [&] {
          for (int i = 0; i < m; ++i)
            if (!NumberTraits<T>::fromText(texts[i], numbers[size_t(i)]))
              return fail(MC_NOT_REPRESENTABLE);
          return 1;
        },
        [&] { failSystem(ConvertFailure<T>()); });
    if (converted != 1)
      return -1;
    *values = numbers.release();
    return m;
  }
  if (st != MC_NORMAL_COMPLETION)
    return fail(st);
  out.push_back(v);
  // A null value adds nothing and the loop goes on, so the result can be smaller than count. Any
  // other unexpected status drops the numbers gathered so far and returns -1.
  for (int i = 2; i <= count; ++i) {
    st = NumberTraits<T>::pnext(id, code.c_str(), group, element, &v);
    if (st == MC_NORMAL_COMPLETION)
      out.push_back(v);
    else if (st == MC_NO_MORE_VALUES)
      break;
    else if (st == MC_NULL_VALUE)
      continue;
    else
      return fail(st);
  }
  *values = new T[out.size()];
  std::copy(out.begin(), out.end(), *values);
  return int(out.size());
}

int DicomIO::ReadPrivateAttribute(int id, const std::string &code, unsigned short group,
                                  unsigned char element, short **values, int vr) {
  // T is deduced from the type of values, here short, which selects the NumberTraits getters and
  // the conversion; the int, float and double overloads work alike.
  return readPrivateNumbers(id, code, group, element, values, vr);
}
int DicomIO::ReadPrivateAttribute(int id, const std::string &code, unsigned short group,
                                  unsigned char element, int **values, int vr) {
  return readPrivateNumbers(id, code, group, element, values, vr);
}
int DicomIO::ReadPrivateAttribute(int id, const std::string &code, unsigned short group,
                                  unsigned char element, float **values, int vr) {
  return readPrivateNumbers(id, code, group, element, values, vr);
}
int DicomIO::ReadPrivateAttribute(int id, const std::string &code, unsigned short group,
                                  unsigned char element, double **values, int vr) {
  return readPrivateNumbers(id, code, group, element, values, vr);
}

// ---- single values

bool DicomIO::ReadPrivateAttribute(int id, const std::string &code, unsigned short group,
                                   unsigned char element, std::string &value, int vr) {
  // Returns the first value only. An empty attribute gives false with "Empty tag." in fLastError,
  // where the array overload would return 0, so a caller here tells empty from failed only by that
  // text.
  int reported = 0, count = 0;
  if (!privateInfo(id, code, group, element, vr, reported, count))
    return false;
  auto info = [&] { return PrivInfo(code, group, element, reported); };
  if (count == 0) {
    fLastError = "Empty tag.\n" + info();
    return false;
  }
  if (reported == plat::UNKNOWN_VR)
    return ReadUnknownVRPrivAttrib(id, code, group, element, value);
  if (IsRawVr(reported))
    return ReadPrivateByteAttribute(id, code, group, element, value, reported);
  // The buffer size is fixed for binary number representations, whose stored length says nothing
  // about the length of their printed text. For the others the toolkit's length of the first value
  // is used, plus one for the terminator.
  size_t size;
  switch (reported) {
  case plat::SS:
  case plat::US:
  case plat::AT:
  case plat::FL:
    size = 65;
    break;
  case plat::SL:
  case plat::UL:
  case plat::FD:
    size = 129;
    break;
  default: {
    unsigned long length = 0;
    MC_STATUS st = MC_Get_pValue_Length(id, code.c_str(), group, element, 1, &length);
    if (st != MC_NORMAL_COMPLETION) {
      failPrivate("Failed to get length of private tag.\n", info(), st);
      return false;
    }
    size = length + 1;
  }
  }
  std::unique_ptr<char[]> buffer(new char[size]);
  MC_STATUS st = MC_Get_pValue_To_String(id, code.c_str(), group, element, int(size), buffer.get());
  if (st == MC_NULL_VALUE) {
    fLastError = "Empty tag.\n" + info();
    return false;
  }
  if (st != MC_NORMAL_COMPLETION) {
    failPrivate("Failed to read private tag.\n", info(), st);
    return false;
  }
  // strnlen limits the search for the terminator to the buffer, so the copy cannot run past its
  // end.
  value.assign(buffer.get(), strnlen(buffer.get(), size));
  return true;
}

// Reads the first value into a local v and copies it to the caller's variable only on success, so
// a failed read leaves value unchanged. The order is the typed getter, for float a detour through
// double, and last the text.
template <class T>
bool DicomIO::readPrivateNumber(int id, const std::string &code, unsigned short group, unsigned char element,
                                T &value, int vr) {
  int reported = 0, count = 0;
  if (!privateInfo(id, code, group, element, vr, reported, count))
    return false;
  auto info = [&] { return PrivInfo(code, group, element, reported); };
  if (count == 0) {
    fLastError = "Empty tag.\n" + info();
    return false;
  }
  // the text's number, or the report of a text that is none
  auto fromText = [&](const std::string &text, T &v, auto convertFailure) {
    // A text that is no number is reported as not representable, while an exception goes to the
    // handler passed in, since the two callers word that failure differently.
    return detail::CatchAll(
        false,
        [&] {
          if (NumberTraits<T>::fromText(text, v))
            return true;
          failPrivate("Failed to read private tag.\n", info(), MC_NOT_REPRESENTABLE);
          return false;
        },
        convertFailure);
  };
  T v{};
  if (reported == plat::UNKNOWN_VR) {
    std::string text;
    if (!ReadUnknownVRPrivAttrib(id, code, group, element, text))
      return false;
    if (!fromText(text, v, [&] {
          failSystem(std::string("Failed to convert value to ") + NumberTraits<T>::privateWord + ".\n" +
                     info() + "\n");
        }))
      return false;
    value = v;
    return true;
  }
  MC_STATUS st = NumberTraits<T>::pfirst(id, code.c_str(), group, element, &v);
  // A float gets a second chance: the value is read as double and narrowed, which may round it. A
  // double of 1e300 exceeds the float maximum, about 3.4e38, and NaN fails the comparison too;
  // both leave st as it was and fall through to the text route below.
  if constexpr (std::is_same_v<T, float>) {
    if (st == MC_NOT_REPRESENTABLE) {
      double d;
      if (MC_Get_pValue_To_Double(id, code.c_str(), group, element, &d) == MC_NORMAL_COMPLETION &&
          std::fabs(d) <= double(std::numeric_limits<float>::max())) {
        value = float(d);
        return true;
      }
    }
  }
  if (st == MC_NORMAL_COMPLETION) {
    value = v;
    return true;
  }
  if (st == MC_NULL_VALUE || st == MC_EMPTY_VALUE) {
    fLastError = "Empty tag.\n" + info();
    return false;
  }
  if (st == MC_NOT_REPRESENTABLE) {
    std::string text;
    // The std::string argument selects the single-string overload, and its error text stands if it
    // fails.
    if (!ReadPrivateAttribute(id, code, group, element, text, reported))
      return false;
    if (!fromText(text, v, [&] { failSystem(ConvertFailure<T>()); }))
      return false;
    value = v;
    return true;
  }
  failPrivate("Failed to read private tag.\n", info(), st);
  return false;
}

bool DicomIO::ReadPrivateAttribute(int id, const std::string &code, unsigned short group,
                                   unsigned char element, short &value, int vr) {
  return readPrivateNumber(id, code, group, element, value, vr);
}
bool DicomIO::ReadPrivateAttribute(int id, const std::string &code, unsigned short group,
                                   unsigned char element, int &value, int vr) {
  return readPrivateNumber(id, code, group, element, value, vr);
}
bool DicomIO::ReadPrivateAttribute(int id, const std::string &code, unsigned short group,
                                   unsigned char element, float &value, int vr) {
  return readPrivateNumber(id, code, group, element, value, vr);
}
bool DicomIO::ReadPrivateAttribute(int id, const std::string &code, unsigned short group,
                                   unsigned char element, double &value, int vr) {
  return readPrivateNumber(id, code, group, element, value, vr);
}

// ---- by file name

#define VELM_PRIVATE_BY_FILE(OUT, RESULT, FAIL)                                                              \
  RESULT DicomIO::ReadPrivateAttribute(const std::string &file, const std::string &code,                     \
                                       unsigned short group, unsigned char element, OUT value, int vr) {     \
    return byFile<RESULT>(                                                                                   \
        file, FAIL, [&](int id) { return ReadPrivateAttribute(id, code, group, element, value, vr); });      \
  }
// Each line defines one overload by file name that runs the overload for an open id through
// byFile. The last argument is the failure result and must match that of the id overload: -1 for
// arrays, false for single values. Within the array overloads 0 still means empty.
VELM_PRIVATE_BY_FILE(std::string **, int, -1)
VELM_PRIVATE_BY_FILE(short **, int, -1)
VELM_PRIVATE_BY_FILE(int **, int, -1)
VELM_PRIVATE_BY_FILE(float **, int, -1)
VELM_PRIVATE_BY_FILE(double **, int, -1)
VELM_PRIVATE_BY_FILE(std::string &, bool, false)
VELM_PRIVATE_BY_FILE(short &, bool, false)
VELM_PRIVATE_BY_FILE(int &, bool, false)
VELM_PRIVATE_BY_FILE(float &, bool, false)
VELM_PRIVATE_BY_FILE(double &, bool, false)
#undef VELM_PRIVATE_BY_FILE

// ---- writes

namespace {

// The toolkit's typed setters of a private value: the first value, or the next one.
struct PrivateSetters {
  // The members share one signature apart from the value's type, so SetPrivateValue can write a
  // first or a following value with the same code, depending on the table it is given.
  MC_STATUS (*fromShort)(int, const char *, unsigned short, unsigned char, short);
  MC_STATUS (*fromInt)(int, const char *, unsigned short, unsigned char, int);
  MC_STATUS (*fromFloat)(int, const char *, unsigned short, unsigned char, float);
  MC_STATUS (*fromDouble)(int, const char *, unsigned short, unsigned char, double);
  MC_STATUS (*fromString)(int, const char *, unsigned short, unsigned char, const char *);
};

// Used by WritePrivateAttribute. The initialisers are matched by position, so their order must
// follow that of the struct's members.
const PrivateSetters kSetFirst = {MC_Set_pValue_From_ShortInt, MC_Set_pValue_From_Int,
                                  MC_Set_pValue_From_Float, MC_Set_pValue_From_Double,
                                  MC_Set_pValue_From_String};
// Used by AddPrivateValue, in the same member order as the table above.
const PrivateSetters kSetNext = {MC_Set_Next_pValue_From_ShortInt, MC_Set_Next_pValue_From_Int,
                                 MC_Set_Next_pValue_From_Float, MC_Set_Next_pValue_From_Double,
                                 MC_Set_Next_pValue_From_String};

// Writes the value by its type; gives "" on success, else the error part of the report.
std::string SetPrivateValue(const PrivateSetters &set, int id, const std::string &code, unsigned short group,
                            unsigned char element, const Variant &value) {
  // The Variant conversions happen inside the try, so an Exception raised by one becomes error
  // text instead of leaving the method.
  try {
    const char *c = code.c_str();
    MC_STATUS st;
    // The Variant's stored type picks the setter, not the VR of the attribute. A varInteger of 5
    // goes through fromInt even if the attribute holds text, and the conversion is left to the
    // toolkit.
    switch (value.VType()) {
    case varSmallint:
      st = set.fromShort(id, c, group, element, short(value.AsInt64()));
      break;
    case varInteger:
      st = set.fromInt(id, c, group, element, int(value.AsInt64()));
      break;
    case varSingle:
      st = set.fromFloat(id, c, group, element, float(value.AsDouble()));
      break;
    case varDouble:
      st = set.fromDouble(id, c, group, element, value.AsDouble());
      break;
    default:
      // Everything that is not one of the four number types is written as text. The temporary
      // string lives until the call has returned, so its pointer is valid throughout.
      st = set.fromString(id, c, group, element, value.ToString().c_str());
      break;
    }
    // Two complaints of the toolkit about the value itself also count as success, so callers get
    // no report of them. An empty string stands for success, which is why both error texts below
    // are never empty.
    if (st == MC_NORMAL_COMPLETION || st == MC_INVALID_CHARS_IN_VALUE || st == MC_INVALID_VALUE_FOR_VR)
      return std::string();
    return std::string("\nError: ") + MC_Error_Message(st);
  } catch (const Exception &e) {
    return "\nError:\n" + e.Message();
  }
}

} // namespace

// Creates the attribute or finds it present, then writes its first value. CreatePrivateTag must
// succeed first, and its own error text is kept when it does not.
bool DicomIO::WritePrivateAttribute(int id, const std::string &code, unsigned short group,
                                    unsigned char element, const Variant &value, int vr) {
  if (!CreatePrivateTag(id, code, group, element, vr))
    return false;
  std::string err = SetPrivateValue(kSetFirst, id, code, group, element, value);
  if (err.empty())
    return true;
  fLastError = "Failed to write value to private tag.\n" + PrivInfo(code, group, element, vr) + err;
  return false;
}

bool DicomIO::AddPrivateValue(int id, const std::string &code, unsigned short group, unsigned char element,
                              const Variant &value, int vr) {
  // A negative vr skips creation and goes straight to appending, for an attribute that is already
  // there. With a vr given, a missing attribute is created first.
  if (vr >= 0 && !CreatePrivateTag(id, code, group, element, vr))
    return false;
  std::string err = SetPrivateValue(kSetNext, id, code, group, element, value);
  if (err.empty())
    return true;
  fLastError = "Failed to append value to private tag.\n" + PrivInfo(code, group, element, vr) + err;
  return false;
}

// Writes a block of bytes through the setPixelData callback rather than a typed setter.
bool DicomIO::WritePrivateAttribute(int id, const std::string &code, unsigned short group,
                                    unsigned char element, void *bytes, int length, int vr) {
  if (!CreatePrivateTag(id, code, group, element, vr))
    return false;
  try {
    // The source only points at the caller's bytes and lives on this stack frame, so the buffer
    // must stay valid during the call. With 8 bits allocated, the count equals the length in
    // bytes.
    PixelSource source;
    source.data = bytes;
    source.count = length;
    source.bitsAllocated = 8;
    MC_STATUS st = MC_Set_pValue_From_Function(id, code.c_str(), group, element, &source, setPixelData);
    if (st == MC_NORMAL_COMPLETION)
      return true;
    failStatus("Failed to write data.\nError:\n", st);
    return false;
  } catch (const Exception &e) {
    fLastError = "Failed to write value to private tag.\n" + PrivInfo(code, group, element, vr);
    fLastError += "\nError:\n" + e.Message();
    return false;
  }
}

// Deleting an attribute the toolkit does not find counts as success, so a second delete of the
// same one also returns true.
bool DicomIO::DeletePrivateAttribute(int id, const std::string &code, unsigned short group,
                                     unsigned char element) {
  MC_STATUS st = MC_Delete_Private_Attribute(id, code.c_str(), group, element);
  if (st == MC_NORMAL_COMPLETION || st == MC_INVALID_TAG)
    return true;
  failStatus("Failed to delete tag.\nError: ", st);
  return false;
}
