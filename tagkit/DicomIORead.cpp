// DicomIO: reading standard attributes as text, raw bytes, numbers and arrays,
// from an identifier or straight from a file, and the two small writers.

#include "tagkit/DicomIO.h"

#include "platform/rtl/SysUtils.h"
#include "tagkit/DicomIONumbers.h"
#include "tagkit/TagkitDetail.h"

#include <cstring>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

using namespace plat;

namespace detail = tagkit::detail;

// ---- raw bytes

MC_STATUS DicomIO::getOtherBytes(int, unsigned long, void *userInfo, int dataSize, void *dataBuffer,
                                 int isFirst, int isLast) {
  // The toolkit calls this once per chunk of a value and hands back the block that readBytes
  // passed as user info. The chunks are gathered in block->data, with size counting the bytes
  // stored so far. An answer other than normal completion reports the failure to the toolkit.
  auto *block = static_cast<OtherBytesBlock *>(userInfo);
  if (!block)
    return MC_CANNOT_COMPLY;
  if (dataSize < 0)
    return MC_CANNOT_COMPLY;
  // The first chunk starts the block afresh. readBytes has already put the announced length in
  // capacity, so a value of that length fits without growing. A length of zero gets one step of
  // 16192 bytes instead.
  if (isFirst) {
    block->size = 0;
    if (block->capacity == 0)
      block->capacity = 16192;
    // The block's data must be null or come from new[], since it is freed here before the new
    // buffer is made.
    delete[] block->data;
    block->data = new unsigned char[size_t(block->capacity) + 1];
  }
  // the buffer holds capacity bytes and the closing zero
  int32_t capacity = block->capacity;
  // Growth goes in whole steps until the chunk fits: with a capacity of 16192, 16000 bytes stored
  // and 500 arriving, 16500 are needed and the capacity becomes 32384.
  while (capacity < block->size + dataSize)
    capacity += 16192;
  if (capacity != block->capacity) {
    auto *grown = new unsigned char[size_t(capacity) + 1];
    // The bytes gathered so far move over before the old buffer is freed.
    if (block->size > 0)
      memcpy(grown, block->data, size_t(block->size));
    delete[] block->data;
    block->data = grown;
    block->capacity = capacity;
  }
  if (dataSize > 0)
    memcpy(block->data + block->size, dataBuffer, size_t(dataSize));
  block->size += dataSize;
  // The closing zero goes into the extra byte allocated beyond capacity and is not counted in
  // size.
  if (isLast)
    block->data[block->size] = 0;
  return MC_NORMAL_COMPLETION;
}

// Fills the block through getOtherBytes. The block may own a buffer even when this returns false,
// for example when a later chunk failed, so the caller has to free block.data on both outcomes.
bool DicomIO::readBytes(int id, unsigned long tag, OtherBytesBlock &block) {
  unsigned long length = 0;
  MC_STATUS st = MC_Get_Value_Length(id, tag, 1, &length);
  if (st != MC_NORMAL_COMPLETION) {
    failRead("Failed to read size of attribute", tag, st);
    return false;
  }
  block.capacity = int32_t(length);
  block.size = 0;
  st = MC_Get_Value_To_Function(id, tag, &block, getOtherBytes);
  if (st == MC_NORMAL_COMPLETION)
    return true;
  // For raw bytes an empty or null value is a failure, unlike in the text read further down, which
  // returns true with an empty string.
  if (st == MC_EMPTY_VALUE || st == MC_NULL_VALUE)
    fLastError = "Empty tag.";
  else
    failRead("Failed to read attribute", tag, st);
  return false;
}

bool DicomIO::ReadByteAttribute(int id, unsigned long tag, std::string &value) {
  OtherBytesBlock block;
  const bool read = readBytes(id, tag, block);
  // Ownership is taken before the result is looked at, so a buffer left by a failed read is freed
  // too.
  const std::unique_ptr<unsigned char[]> owned(block.data);
  return read && detail::CatchAll(
                     false,
                     [&] {
                       // The size is given explicitly, so zero bytes inside the value are kept and
                       // do not end the string.
                       value.assign(reinterpret_cast<const char *>(block.data), size_t(block.size));
                       return true;
                     },
                     [&] { failSystem("Failed to convert attribute into a string.\nError:\n"); });
}

// On success the caller owns *bytes and frees it with delete[]. On failure neither output is
// touched.
bool DicomIO::ReadByteAttribute(int id, unsigned long tag, unsigned char **bytes, int &length) {
  OtherBytesBlock block;
  const bool read = readBytes(id, tag, block);
  std::unique_ptr<unsigned char[]> owned(block.data);
  if (!read)
    return false;
  *bytes = owned.release();
  // The length leaves out the closing zero that follows the data.
  length = block.size;
  return true;
}

// ---- first value as text

bool DicomIO::ReadAttribute(int id, unsigned long tag, std::string &value) {
  // Most values are short texts: one read into a buffer on the stack gives
  // them. A value that does not fit, or any other answer, takes the way
  // below, which sizes its buffer first and reports what it meets (the text
  // read here is then the same: the toolkit sizes a value's text by itself).
  {
    char text[256];
    const MC_STATUS first = MC_Get_Value_To_String(id, tag, int(sizeof text), text);
    if (first == MC_NORMAL_COMPLETION) {
      // strnlen keeps the scan inside the buffer even if no terminator was written.
      value.assign(text, strnlen(text, sizeof text));
      return true;
    }
    // An attribute that is not there fails the size read below in the same way.
    if (first == MC_INVALID_TAG) {
      failRead("Failed to read size of attribute", tag, first);
      return false;
    }
  }
  MC_VR vr = plat::UNKNOWN_VR;
  int count = 0;
  // Without a known VR the switch takes its default branch, which asks the toolkit for the length.
  if (MC_Get_Attribute_Info(id, tag, &vr, &count) != MC_NORMAL_COMPLETION)
    vr = plat::UNKNOWN_VR;
  size_t size;
  // The VRs listed here hold binary numbers and get a fixed buffer for their text: 64 or 128
  // characters and the terminator. The others are sized by the length of their first value.
  switch (vr) {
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
    MC_STATUS st = MC_Get_Value_Length(id, tag, 1, &length);
    // An empty or null value counts as read: the result is true and the text is cleared, while
    // fLastError still says that the tag was empty.
    if (st == MC_EMPTY_VALUE || st == MC_NULL_VALUE) {
      fLastError = "Empty tag.";
      value.clear();
      return true;
    }
    if (st != MC_NORMAL_COMPLETION) {
      failRead("Failed to read size of attribute", tag, st);
      return false;
    }
    // One more for the terminator: a value of 300 characters needs a buffer of 301.
    size = length + 1;
  }
  }
  std::unique_ptr<char[]> buffer(new char[size]);
  MC_STATUS st = MC_Get_Value_To_String(id, tag, int(size), buffer.get());
  if (st == MC_NORMAL_COMPLETION) {
    value.assign(buffer.get(), strnlen(buffer.get(), size));
    return true;
  }
  if (st == MC_EMPTY_VALUE || st == MC_NULL_VALUE) {
    fLastError = "Empty tag.";
    value.clear();
    return true;
  }
  // A VR that has no text form is read as raw bytes instead. If that fails as well, control goes
  // on to the general failure below, which reports the status of the text read.
  if (st == MC_INVALID_VR_FOR_TEXT) {
    std::string bytes;
    if (ReadByteAttribute(id, tag, bytes)) {
      value = bytes;
      return true;
    }
  }
  failRead("Failed to read attribute", tag, st);
  return false;
}

// ---- numbers

template <class T> bool DicomIO::convertText(const std::string &text, T &value, unsigned long tag) {
  // The result is built in a local and assigned at the end, so value keeps its old content when
  // the text is refused or raises. For a short, 70000 is refused rather than stored as 4464.
  T v;
  if (!NumberTraits<T>::fromText(text, v)) { // raises for a text that is no number
    // a number that the type cannot hold is not wrapped into it
    failRead("Failed to read attribute", tag, MC_NOT_REPRESENTABLE);
    return false;
  }
  value = v;
  return true;
}

// Reads the first value with the toolkit call that NumberTraits picks for T. On failure value is
// left as it was.
template <class T> bool DicomIO::readNumber(int id, unsigned long tag, T &value) {
  T v{};
  MC_STATUS st = NumberTraits<T>::first(id, tag, &v);
  if (st == MC_NORMAL_COMPLETION) {
    value = v;
    return true;
  }
  // There is no number that could stand for an empty value, so this returns false where the text
  // read returns true.
  if (st == MC_EMPTY_VALUE || st == MC_NULL_VALUE) {
    fLastError = "Empty tag.";
    return false;
  }
  // The toolkit cannot give this value as a T, so it is fetched as text and converted here. The
  // conversion can raise on a text that is no number, hence the CatchAll around it.
  if (st == MC_NOT_REPRESENTABLE) {
    std::string text;
    if (!ReadAttribute(id, tag, text))
      return false;
    return detail::CatchAll(
        false, [&] { return convertText(text, value, tag); }, [&] { failSystem(ConvertFailure<T>()); });
  }
  failRead("Failed to read attribute", tag, st);
  return false;
}

// The type of value selects T, and with it the traits and the conversion message.
bool DicomIO::ReadAttribute(int id, unsigned long tag, short &value) { return readNumber(id, tag, value); }
bool DicomIO::ReadAttribute(int id, unsigned long tag, int &value) { return readNumber(id, tag, value); }
bool DicomIO::ReadAttribute(int id, unsigned long tag, float &value) { return readNumber(id, tag, value); }
bool DicomIO::ReadAttribute(int id, unsigned long tag, double &value) { return readNumber(id, tag, value); }

// ---- arrays

int DicomIO::ReadAttribute(int id, unsigned long tag, std::string **values) {
  int n = 0;
  MC_STATUS st = MC_Get_Value_Count(id, tag, &n);
  if (st == MC_EMPTY_VALUE || st == MC_NULL_VALUE || (st == MC_NORMAL_COMPLETION && n <= 0)) {
    fLastError = "Empty tag.";
    return 0;
  }
  if (st != MC_NORMAL_COMPLETION) {
    failRead("Failed to get number of values in attribute", tag, st, true);
    return -1;
  }
  std::vector<std::string> out;
  out.reserve(size_t(n));
  unsigned long length = 0;
  std::vector<char> buffer;
  // the first value as ReadAttribute above reads it: a short text at once
  char text[256];
  if (MC_Get_Value_To_String(id, tag, int(sizeof text), text) == MC_NORMAL_COMPLETION) {
    // The text is copied with a terminator because both ways of reading the first value end in the
    // same emplace_back, which takes the buffer as a C string.
    buffer.assign(text, text + strnlen(text, sizeof text));
    buffer.push_back(0);
    st = MC_NORMAL_COMPLETION;
  } else {
    st = MC_Get_Value_Length(id, tag, 1, &length);
    if (st != MC_NORMAL_COMPLETION) {
      failRead("Failed to read size of attribute", tag, st);
      return -1;
    }
    buffer.assign(length + 1, 0);
    st = MC_Get_Value_To_String(id, tag, int(length + 1), buffer.data());
  }
  // Raw bytes have no separate values here: the whole content becomes a single string and the
  // count is 1. If the bytes cannot be read, st still holds the refusal and the next test returns
  // -1.
  if (st == MC_INVALID_VR_FOR_TEXT) {
    std::string bytes;
    if (ReadByteAttribute(id, tag, bytes)) {
      *values = new std::string[1];
      (*values)[0] = bytes;
      return 1;
    }
  }
  if (st != MC_NORMAL_COMPLETION) {
    failRead("Failed to read attribute", tag, st);
    return -1;
  }
  out.emplace_back(buffer.data());
  // Values are numbered from 1 and the first is already stored. The length is asked for by number
  // but the text is taken as the next value, so both must advance together.
  for (int j = 2; j <= n; ++j) {
    st = MC_Get_Value_Length(id, tag, j, &length);
    if (st == MC_NULL_VALUE) {
      // the null value is left out; step the toolkit's reading past it too
      char skip[2];
      MC_Get_Next_Value_To_String(id, tag, 2, skip);
      continue;
    }
    if (st != MC_NORMAL_COMPLETION) {
      failReadValue("Failed to read size of attribute.", tag, j, st);
      return -1;
    }
    buffer.assign(length + 1, 0);
    st = MC_Get_Next_Value_To_String(id, tag, int(length + 1), buffer.data());
    // The toolkit ran out before the announced count; what was gathered so far is the result.
    if (st == MC_NO_MORE_VALUES)
      break;
    if (st != MC_NORMAL_COMPLETION) {
      failReadValue("Failed to read attribute", tag, j, st);
      return -1;
    }
    out.emplace_back(buffer.data());
  }
  *values = new std::string[out.size()];
  for (size_t i = 0; i < out.size(); ++i)
    (*values)[i] = std::move(out[i]);
  // This can be less than the count the toolkit gave: four values with the third one null return
  // 3.
  return int(out.size());
}

// Numeric counterpart of the string array read, with the same results: a positive count and an
// array to be freed with delete[], 0 for empty, -1 for failure.
template <class T> int DicomIO::readNumbers(int id, unsigned long tag, T **values) {
  int n = 0;
  MC_STATUS st = MC_Get_Value_Count(id, tag, &n);
  if (st == MC_EMPTY_VALUE || st == MC_NULL_VALUE || (st == MC_NORMAL_COMPLETION && n <= 0)) {
    fLastError = "Empty tag.";
    return 0;
  }
  if (st != MC_NORMAL_COMPLETION) {
    failRead("Failed to get number of values in attribute", tag, st, true);
    return -1;
  }
  std::vector<T> out;
  out.reserve(size_t(n));
  T v{};
  st = NumberTraits<T>::first(id, tag, &v);
  // When the first value cannot be given as a T, the whole attribute is read as strings and each
  // one is converted.
  if (st == MC_NOT_REPRESENTABLE) {
    std::string *texts = nullptr;
    int m = ReadAttribute(id, tag, &texts);
    // Zero and -1 pass straight through; texts was not set in either case, so there is nothing to
    // free.
    if (m < 1)
      return m;
    std::unique_ptr<std::string[]> owned(texts);
    std::unique_ptr<T[]> numbers(new T[size_t(m)]);
    const bool converted = detail::CatchAll(
        false,
        [&] {
          // One text that cannot be converted fails the whole attribute. The partly filled array
          // is then freed by its owner and *values stays untouched.
          for (int i = 0; i < m; ++i)
            if (!convertText(texts[i], numbers[size_t(i)], tag))
              return false;
          return true;
        },
        [&] { failSystem(ConvertFailure<T>()); });
    if (!converted)
      return -1;
    *values = numbers.release();
    return m;
  }
  if (st != MC_NORMAL_COMPLETION) {
    failRead("Failed to read attribute", tag, st);
    return -1;
  }
  out.push_back(v);
  // The first value is already in out, so n - 1 reads remain, each continuing from where the
  // toolkit stands.
  for (int i = 1; i < n; ++i) {
    st = NumberTraits<T>::next(id, tag, &v);
    if (st == MC_NORMAL_COMPLETION)
      out.push_back(v);
    else if (st == MC_NO_MORE_VALUES)
      break;
    else if (st == MC_NULL_VALUE)
      continue; // left out
    else {
      failReadValue("Failed to read attribute", tag, i, st);
      return -1;
    }
  }
  *values = new T[out.size()];
  // The values are gathered in a vector because nulls may shorten the list; the caller's array is
  // allocated only when the final count is known.
  std::copy(out.begin(), out.end(), *values);
  return int(out.size());
}

int DicomIO::ReadAttribute(int id, unsigned long tag, short **values) { return readNumbers(id, tag, values); }
int DicomIO::ReadAttribute(int id, unsigned long tag, int **values) { return readNumbers(id, tag, values); }
int DicomIO::ReadAttribute(int id, unsigned long tag, float **values) { return readNumbers(id, tag, values); }
int DicomIO::ReadAttribute(int id, unsigned long tag, double **values) {
  return readNumbers(id, tag, values);
}

// ---- from a file by name: its header only, closed again on every path

#define VELM_BY_FILE(OUT, RESULT, FAIL)                                                                      \
  RESULT DicomIO::ReadAttribute(const std::string &file, unsigned long tag, OUT value) {                     \
    return byFile<RESULT>(file, FAIL, [&](int id) { return ReadAttribute(id, tag, value); });                \
  }
// Each line defines an overload that runs the identifier version on the opened file. The array
// forms pass -1 as their failure result, since 0 already means an empty attribute.
VELM_BY_FILE(std::string &, bool, false)
VELM_BY_FILE(short &, bool, false)
VELM_BY_FILE(int &, bool, false)
VELM_BY_FILE(float &, bool, false)
VELM_BY_FILE(double &, bool, false)
VELM_BY_FILE(std::string **, int, -1)
VELM_BY_FILE(short **, int, -1)
VELM_BY_FILE(int **, int, -1)
VELM_BY_FILE(float **, int, -1)
VELM_BY_FILE(double **, int, -1)
#undef VELM_BY_FILE

bool DicomIO::ReadByteAttribute(const std::string &file, unsigned long tag, std::string &value) {
  return byFile<bool>(file, false, [&](int id) { return ReadByteAttribute(id, tag, value); });
}

bool DicomIO::ReadByteAttribute(const std::string &file, unsigned long tag, unsigned char **bytes,
                                int &length) {
  // The bytes are in an array of their own, so they stay valid after the file is closed.
  return byFile<bool>(file, false, [&](int id) { return ReadByteAttribute(id, tag, bytes, length); });
}

// ---- the two small writers

bool DicomIO::WriteEmptyAttribute(int id, unsigned long tag) {
  // The attribute has to exist before it can be set to null. One that is already there is
  // accepted, and its value is replaced by null.
  MC_STATUS st = MC_Add_Standard_Attribute(id, tag);
  if (st != MC_NORMAL_COMPLETION && st != MC_TAG_ALREADY_EXISTS) {
    failTag("Failed to write value to tag: ", tag, st);
    return false;
  }
  st = MC_Set_Value_To_NULL(id, tag);
  // Complaints about characters or about the VR do not count as failures here, and AddValue treats
  // them alike.
  if (st == MC_NORMAL_COMPLETION || st == MC_INVALID_CHARS_IN_VALUE || st == MC_INVALID_VALUE_FOR_VR)
    return true;
  failTag("Failed to set empty tag: ", tag, st);
  return false;
}

// Appends one value and keeps those already present, so repeated calls build up a multi-valued
// attribute in the order of the calls.
bool DicomIO::AddValue(int id, unsigned long tag, Variant value) {
  MC_STATUS st = MC_Add_Standard_Attribute(id, tag);
  if (st != MC_NORMAL_COMPLETION && st != MC_TAG_ALREADY_EXISTS) {
    failTag("Failed to append value to tag: ", tag, st);
    return false;
  }
  // The variant's own type picks the setter, so the four numeric types listed reach the toolkit as
  // numbers. Everything else is sent as text.
  switch (value.VType()) {
  case varSmallint:
    st = MC_Set_Next_Value_From_ShortInt(id, tag, short(value.AsInt64()));
    break;
  case varInteger:
    st = MC_Set_Next_Value_From_Int(id, tag, int(value.AsInt64()));
    break;
  case varSingle:
    st = MC_Set_Next_Value_From_Float(id, tag, float(value.AsDouble()));
    break;
  case varDouble:
    st = MC_Set_Next_Value_From_Double(id, tag, value.AsDouble());
    break;
  default:
    // Turning the variant into text can raise; the exception is reported against the tag and
    // becomes a false result.
    try {
      const std::string text = value.ToString();
      st = MC_Set_Next_Value_From_String(id, tag, text.c_str());
    } catch (const std::exception &e) {
      failTag("Failed to append value to tag: ", tag, e);
      return false;
    }
  }
  if (st == MC_NORMAL_COMPLETION || st == MC_INVALID_CHARS_IN_VALUE || st == MC_INVALID_VALUE_FOR_VR)
    return true;
  failTag("Failed to append value to tag: ", tag, st);
  return false;
}
