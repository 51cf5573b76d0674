// DicomIO: objects, closing, generic writers, the value-supply callback and the
// error-text pieces that every member shares.

#include "tagkit/DicomIO.h"

#include "platform/rtl/SysUtils.h"

#include <cerrno>
#include <cstring>

using namespace plat;

// The copy operations are defaulted, so each copy of a DicomIO makes this toolkit call when it
// goes, not just the last one. No identifier is freed here: open objects outlive the DicomIO and
// need their own Close call.
DicomIO::~DicomIO() { MC_Cleanup_Memory(3); }

// Each pass places one digit of the group and one of the element, lowest first, so both halves
// fill from right to left: 0x7FE00010 gives "7FE0,0010".
std::string DicomIO::TagText(unsigned long tag) {
  // "%04X,%04X" by hand: a scan of many files builds one for every absent
  // attribute, and the formatter switches the locale around each text
  static const char kDigits[] = "0123456789ABCDEF";
  // Four digits, a comma and four digits with no terminating zero, which is why the string below
  // is built with an explicit length.
  char text[9];
  for (int i = 0; i < 4; ++i) {
    text[3 - i] = kDigits[(tag >> (16 + 4 * i)) & 0xF];
    text[8 - i] = kDigits[(tag >> (4 * i)) & 0xF];
  }
  text[4] = ',';
  return std::string(text, sizeof text);
}

// ---- error-text pieces

bool DicomIO::addTagPhrase(unsigned long tag, bool noBlank) {
  // The lookup comes before the first append, so a tag without a known name leaves fLastError as
  // it was, and false tells failReadValue to leave out the value number too.
  char name[64];
  if (MC_Get_Tag_Info(tag, name, 64) != MC_NORMAL_COMPLETION)
    return false;
  fLastError += " \"";
  fLastError += name;
  fLastError += noBlank ? "\"(tag: " : "\"( tag: ";
  fLastError += TagText(tag);
  fLastError += " )";
  return true;
}

void DicomIO::addStatusPhrase(MC_STATUS status) {
  fLastError += ".\nError:\n";
  fLastError += MC_Error_Message(status);
}

void DicomIO::failStatus(const char *first, MC_STATUS status) {
  fLastError = first;
  fLastError += MC_Error_Message(status);
}

void DicomIO::failTag(const char *first, unsigned long tag, MC_STATUS status) {
  fLastError = first + TagText(tag);
  fLastError += ".\n";
  fLastError += MC_Error_Message(status);
}

void DicomIO::failTag(const char *first, unsigned long tag, const std::exception &e) {
  fLastError = first + TagText(tag);
  fLastError += ".\nError:\n";
  fLastError += e.what();
}

void DicomIO::failRead(const char *first, unsigned long tag, MC_STATUS status, bool noBlank) {
  fLastError = first;
  addTagPhrase(tag, noBlank);
  addStatusPhrase(status);
}

void DicomIO::failReadValue(const char *first, unsigned long tag, int index, MC_STATUS status) {
  fLastError = first;
  if (addTagPhrase(tag))
    fLastError += ", value: " + IntToStr(index) + " )";
  addStatusPhrase(status);
}

void DicomIO::failPrivate(const char *first, const std::string &info, MC_STATUS status, const char *join) {
  fLastError = first + info;
  fLastError += join;
  fLastError += MC_Error_Message(status);
}

void DicomIO::failSystem(const std::string &first) {
  fLastError = first;
  fLastError += LastSystemError();
}

// The old text is read before the assignment replaces it, so the outer step stands first and the
// cause follows.
void DicomIO::prefixError(const char *first) { fLastError = first + fLastError; }

std::string DicomIO::LastSystemError() {
  try {
    // errno is taken before any other call can change it.
    int err = errno;
    char buf[256];
    // The GNU strerror_r may return a fixed string and leave buf unused, so only the returned
    // pointer is read.
    const char *text = strerror_r(err, buf, sizeof buf);
    return text ? text : "";
  } catch (...) {
    return "";
  }
}

// ---- objects

int DicomIO::OpenItem(const std::string &itemName, ProgressCallback, void *) {
  int id = -1;
  MC_STATUS st = MC_Open_Item(&id, itemName.c_str());
  if (st != MC_NORMAL_COMPLETION) {
    failStatus("Error when opening item: \n", st);
    return -1;
  }
  return id;
}

bool DicomIO::CloseFile(int &id) {
  MC_STATUS st = MC_Free_File(&id);
  if (st != MC_NORMAL_COMPLETION) {
    failStatus("Failed to close File.\n", st);
    return false;
  }
  return true;
}

bool DicomIO::CloseMessage(int &id) {
  MC_STATUS st = MC_Free_Message(&id);
  if (st != MC_NORMAL_COMPLETION) {
    failStatus("Failed to close Message.\n", st);
    return false;
  }
  return true;
}

bool DicomIO::CloseItem(int &id) {
  MC_STATUS st = MC_Free_Item(&id);
  if (st != MC_NORMAL_COMPLETION) {
    failStatus("Failed to close Item.\n", st);
    return false;
  }
  return true;
}

// The kind of object need not be known: the three frees are tried in turn, and the first that
// succeeds ends the search.
bool DicomIO::CloseObject(int &id) {
  // The texts of the failed tries stay behind.
  if (CloseFile(id) || CloseMessage(id) || CloseItem(id))
    return true;
  // Replaces the text of the item try, which would mislead for an id that fits none of the three
  // kinds.
  fLastError = "Failed to close object, invalid id.";
  return false;
}

// ---- generic writers

bool DicomIO::WriteAttribute(int id, unsigned long tag, const Variant &value) {
  try {
    MC_STATUS st = MC_Add_Standard_Attribute(id, tag);
    // An attribute that is already there is no failure; its value is set anew below.
    if (st != MC_NORMAL_COMPLETION && st != MC_TAG_ALREADY_EXISTS) {
      failTag("Failed to write value to tag: ", tag, st);
      return false;
    }
    bool isNull = false;
    switch (value.VType()) {
    case varSmallint:
      st = MC_Set_Value_From_ShortInt(id, tag, short(value.AsInt64()));
      break;
    case varInteger:
      st = MC_Set_Value_From_Int(id, tag, int(value.AsInt64()));
      break;
    case varSingle:
      st = MC_Set_Value_From_Float(id, tag, float(value.AsDouble()));
      break;
    case varDouble:
      st = MC_Set_Value_From_Double(id, tag, value.AsDouble());
      break;
    case varNull:
      isNull = true;
      st = MC_Set_Value_To_NULL(id, tag);
      break;
    // Every other variant type goes through its text form.
    default:
      st = MC_Set_Value_From_String(id, tag, value.ToString().c_str());
      break;
    }
    // Complaints about characters or about the fit to the VR still count as written, so the caller
    // gets true and fLastError is not touched.
    if (st == MC_NORMAL_COMPLETION || st == MC_INVALID_CHARS_IN_VALUE || st == MC_INVALID_VALUE_FOR_VR)
      return true;
    failTag(isNull ? "Failed to set empty tag: " : "Failed to write value to tag: ", tag, st);
    return false;
  } catch (const std::exception &e) {
    failTag("Failed to write value to tag: ", tag, e);
    return false;
  }
}

bool DicomIO::WriteAttribute(int id, unsigned long tag, void *bytes, int length) {
  try {
    MC_STATUS st = MC_Add_Standard_Attribute(id, tag);
    if (st != MC_NORMAL_COMPLETION && st != MC_TAG_ALREADY_EXISTS) {
      failTag("Failed to write value to tag: ", tag, st);
      return false;
    }
    // The source lives on the stack and only points at the caller's bytes, so both must last until
    // the set call returns. With 8 bits allocated, length counts bytes.
    PixelSource source;
    source.data = bytes;
    source.count = length;
    source.bitsAllocated = 8;
    st = MC_Set_Value_From_Function(id, tag, &source, setPixelData);
    if (st != MC_NORMAL_COMPLETION) {
      failStatus("Failed to write image pixel data.\nError:\n", st);
      return false;
    }
    return true;
  } catch (const std::exception &e) {
    failTag("Failed to append value to tag: ", tag, e);
    return false;
  }
}

// Hands out the source piece by piece without copying: dataBuffer points into the caller's memory.
// The position kept in the PixelSource carries the state between calls. With 130000 bytes and the
// default piece the calls deliver 64768, 64768 and 464, the third marked as last.
MC_STATUS DicomIO::setPixelData(int, unsigned long, int isFirst, void *userInfo, int *dataSize,
                                void **dataBuffer, int *isLast) {
  auto *src = static_cast<PixelSource *>(userInfo);
  if (!src || !src->data)
    return MC_CANNOT_COMPLY;
  // Starting over here lets the same source be delivered again from its beginning.
  if (isFirst)
    src->position = 0;
  const int32_t kChunk = src->piece > 0 ? src->piece : 64768;
  // Count, position and piece are in samples; only the pointer offset and dataSize are turned into
  // bytes by width.
  const int32_t remaining = src->count - src->position;
  // An empty source yields a piece of size 0, which is also marked as last.
  const int32_t n = remaining <= kChunk ? (remaining > 0 ? remaining : 0) : kChunk;
  const int width = src->bitsAllocated == 8 ? 1 : 2;
  *dataBuffer = const_cast<char *>(static_cast<const char *>(src->data) + size_t(src->position) * width);
  *dataSize = n * width;
  src->position += n;
  // the piece that empties the source is the last one, a full chunk included
  *isLast = remaining <= kChunk ? 1 : 0;
  return MC_NORMAL_COMPLETION;
}

bool DicomIO::DeleteAttribute(int id, unsigned long tag) {
  MC_STATUS st = MC_Delete_Attribute(id, tag);
  // A tag the toolkit reports as invalid counts as deleted, so callers need not test for it first.
  if (st == MC_NORMAL_COMPLETION || st == MC_INVALID_TAG)
    return true;
  failStatus("Failed to delete tag.\nError: ", st);
  return false;
}
