// The DICOM toolkit over DCMTK: value representations, the values of one
// element read as texts or numbers, the checks of text values, and values
// put into an element.

#include "platform/dicomtk/DicomToolkitDetail.h"

#include "platform/rtl/SysUtils.h"

#include <dcmtk/dcmdata/dcbytstr.h>
#include <dcmtk/dcmdata/dcsequen.h>
#include <dcmtk/dcmdata/dcvrat.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>

namespace plat {

namespace {

// Accepts a decimal integer with blanks around it and nothing else: "12 " gives 12, while "12.5",
// "" and a number beyond 64 bits give false. v may already be overwritten when the result is
// false, so read it only after true.
bool ParseInteger(const std::string &t, long long &v) {
  std::string s = Trim(t);
  if (s.empty())
    return false;
  // strtoll reports overflow only through errno and never resets it, so a leftover error from an
  // earlier call would otherwise reject a good number.
  errno = 0;
  char *end = nullptr;
  v = strtoll(s.c_str(), &end, 10);
  return errno == 0 && end && *end == 0;
}

// The finite test matters as much as the parse: a text that converts to infinity or NaN counts as
// no number here.
bool ParseReal(const std::string &t, double &v) {
  std::string s = Trim(t);
  return !s.empty() && TryStrToFloat(s, v) && std::isfinite(v);
}

// Takes only whole numbers within the range of T and leaves out untouched otherwise. For a 16-bit
// signed T, 12.0 gives 12, while 12.5 and 40000 give MC_NOT_REPRESENTABLE. The range is tested
// before the cast because converting an out-of-range floating value to an integer is undefined in
// C++.
template <class T> MC_STATUS FitInteger(long double v, T &out) {
  if (!std::isfinite(double(v)) || v != std::floor(v) || v < (long double)std::numeric_limits<T>::min() ||
      v > (long double)std::numeric_limits<T>::max())
    return MC_NOT_REPRESENTABLE;
  out = T(v);
  return MC_NORMAL_COMPLETION;
}

// Integer targets go through the strict whole-number test; floating targets lose precision
// silently and are refused only when a finite value exceeds the largest T, such as 1e300 for
// float. Infinity and NaN pass through to a floating target.
template <class T> MC_STATUS FitNumber(long double v, T &out) {
  if constexpr (std::is_integral_v<T>) {
    return FitInteger(v, out);
  } else {
    if (std::isfinite(double(v)) && std::fabs(double(v)) > double(std::numeric_limits<T>::max()))
      return MC_NOT_REPRESENTABLE;
    out = T(v);
    return MC_NORMAL_COMPLETION;
  }
}

// DS allows 16 characters per value, so the precision drops one digit at a time from 17 until the
// text fits; digits beyond that are lost to rounding. Other representations take the plain
// FloatToStr text.
std::string FormatReal(double v, DcmEVR evr) {
  if (evr == EVR_DS) {
    // the shortest text of at most 16 characters
    for (int prec = 17; prec >= 1; --prec) {
      std::string s = Format("%.*G", prec, v);
      if (s.size() <= 16) {
        double back;
        if (prec == 17 || !TryStrToFloat(s, back) || back == v || s.size() <= 16)
          return s;
      }
    }
  }
  return FloatToStr(v);
}

} // namespace

namespace detail {

// Several DCMTK codes share one result, because DCMTK also has internal codes for representations
// the data leaves open: xs becomes US, up becomes UL, ox and px become OB, lt becomes OW. The
// mapping therefore can't be reversed to the exact DCMTK code. EVR_UN and codes not listed end as
// UNKNOWN_VR.
MC_VR ToMcVr(DcmEVR evr) {
  switch (evr) {
  case EVR_AE:
    return AE;
  case EVR_AS:
    return AS;
  case EVR_CS:
    return CS;
  case EVR_DA:
    return DA;
  case EVR_DS:
    return DS;
  case EVR_DT:
    return DT;
  case EVR_IS:
    return IS;
  case EVR_LO:
    return LO;
  case EVR_LT:
    return LT;
  case EVR_PN:
    return PN;
  case EVR_SH:
    return SH;
  case EVR_ST:
    return ST;
  case EVR_TM:
    return TM;
  case EVR_UC:
    return UC;
  case EVR_UT:
    return UT;
  case EVR_UI:
    return UI;
  case EVR_UR:
    return UR;
  case EVR_SS:
    return SS;
  case EVR_US:
  case EVR_xs:
    return US;
  case EVR_AT:
    return AT;
  case EVR_SL:
    return SL;
  case EVR_UL:
  case EVR_up:
    return UL;
  case EVR_FL:
    return FL;
  case EVR_FD:
    return FD;
  case EVR_SV:
    return SV;
  case EVR_UV:
    return UV;
  case EVR_OB:
  case EVR_ox:
  case EVR_px:
    return OB;
  case EVR_OW:
  case EVR_lt:
    return OW;
  case EVR_OD:
    return OD;
  case EVR_OF:
    return OF;
  case EVR_OL:
    return OL;
  case EVR_OV:
    return OV;
  case EVR_SQ:
  case EVR_pixelSQ:
    return SQ;
  default:
    return UNKNOWN_VR;
  }
}

// vr is used directly as the index, so the table order must match the numeric values of the vr
// codes: 4 gives EVR_DS, 23 gives EVR_UN. An insertion in the middle would shift all later codes.
// evr stays untouched when vr is out of range.
bool ToEvr(int vr, DcmEVR &evr) {
  static const DcmEVR table[] = {EVR_AE, EVR_AS, EVR_CS, EVR_DA, EVR_DS, EVR_DT, EVR_IS, EVR_LO, EVR_LT,
                                 EVR_PN, EVR_SH, EVR_ST, EVR_TM, EVR_UC, EVR_UT, EVR_UI, EVR_SS, EVR_US,
                                 EVR_AT, EVR_SL, EVR_UL, EVR_FL, EVR_FD, EVR_UN, EVR_OB, EVR_OW, EVR_OD,
                                 EVR_OF, EVR_SQ, EVR_OL, EVR_UR, EVR_OV, EVR_SV, EVR_UV};
  if (vr < 0 || vr >= int(sizeof(table) / sizeof(table[0])))
    return false;
  evr = table[vr];
  return true;
}

// The object's own ident is asked first, so a real sequence object is classed as one whatever
// EvrOf reports. Unknown representations count as bytes, and what is left over in the second
// switch is text, so a new non-text code must be listed here explicitly.
VClass ClassOf(DcmElement *e) {
  if (e->ident() == EVR_SQ || e->ident() == EVR_pixelSQ)
    return VClass::Sequence;
  switch (ToMcVr(EvrOf(e))) {
  case SS:
  case US:
  case AT:
  case SL:
  case UL:
  case FL:
  case FD:
  case SV:
  case UV:
    return VClass::Number;
  case OB:
  case OW:
  case OD:
  case OF:
  case OL:
  case OV:
  case UNKNOWN_VR:
    return VClass::Bytes;
  case SQ:
    return VClass::Sequence;
  default:
    return VClass::Text;
  }
}

// In these representations a backslash is an ordinary character and not a separator, so CheckText
// must not split them and PutValue appends by joining texts. UC is not among them and can hold
// several values.
bool SingleValuedText(DcmEVR evr) { return evr == EVR_LT || evr == EVR_ST || evr == EVR_UT || evr == EVR_UR; }

// Gives a view of the value without copying where it can. Texts are copied into holder and data
// points there, so holder must outlive the view and stay unchanged. For numbers and bytes data
// points into the element's own buffer and is good only until the element changes. size counts
// bytes, not values. On failure data and size are not set.
MC_STATUS RawView(DcmElement *e, std::string &holder, const char *&data, size_t &size) {
  VClass c = ClassOf(e);
  if (c == VClass::Sequence)
    return MC_INVALID_VR_FOR_TEXT;
  if (c == VClass::Text) {
    char *s = nullptr;
    Uint32 len = 0;
    if (e->getString(s, len).bad())
      return MC_PARSE_ERROR;
    holder.assign(s ? s : "", s ? len : 0);
    data = holder.data();
    size = holder.size();
    return MC_NORMAL_COMPLETION;
  }
  const Uint32 len = e->getLength();
  void *p = nullptr;
  OFCondition cond;
  // DCMTK's array getters are typed and refuse an element of another kind, so the getter has to
  // match the representation. OB and unknown data fall to the byte getter.
  switch (EvrOf(e)) {
  case EVR_OW:
  case EVR_lt:
  case EVR_US:
  case EVR_xs:
  case EVR_AT: {
    Uint16 *v = nullptr;
    cond = e->getUint16Array(v);
    p = v;
    break;
  }
  case EVR_SS: {
    Sint16 *v = nullptr;
    cond = e->getSint16Array(v);
    p = v;
    break;
  }
  case EVR_UL:
  case EVR_up:
  case EVR_OL: {
    Uint32 *v = nullptr;
    cond = e->getUint32Array(v);
    p = v;
    break;
  }
  case EVR_SL: {
    Sint32 *v = nullptr;
    cond = e->getSint32Array(v);
    p = v;
    break;
  }
  case EVR_FL:
  case EVR_OF: {
    Float32 *v = nullptr;
    cond = e->getFloat32Array(v);
    p = v;
    break;
  }
  case EVR_FD:
  case EVR_OD: {
    Float64 *v = nullptr;
    cond = e->getFloat64Array(v);
    p = v;
    break;
  }
  case EVR_SV: {
    Sint64 *v = nullptr;
    cond = e->getSint64Array(v);
    p = v;
    break;
  }
  case EVR_UV:
  case EVR_OV: {
    Uint64 *v = nullptr;
    cond = e->getUint64Array(v);
    p = v;
    break;
  }
  default: {
    Uint8 *v = nullptr;
    cond = e->getUint8Array(v);
    p = v;
    break;
  }
  }
  if (cond.bad())
    return MC_PARSE_ERROR;
  // An element without a buffer yields an empty view with a non-null pointer, so callers can pass
  // it on to assign without a test of their own.
  data = static_cast<const char *>(p ? p : "");
  size = p ? len : 0;
  return MC_NORMAL_COMPLETION;
}

MC_STATUS RawBytes(DcmElement *e, std::string &out) {
  std::string holder;
  const char *data = nullptr;
  size_t size = 0;
  MC_STATUS st = RawView(e, holder, data, size);
  if (st == MC_NORMAL_COMPLETION)
    out.assign(data, size);
  return st;
}

MC_STATUS PutRaw(DcmElement *e, const std::string &b) { return PutRaw(e, b.data(), b.size()); }

// Replaces the whole value with these bytes. The typed put calls take a count of values, hence the
// divisions; a size that is no multiple of the value width is refused before the element is
// touched. Five bytes for US fail, six store three values. The 64-bit integer representations can
// be read by RawView but are refused here.
MC_STATUS PutRaw(DcmElement *e, const char *data, size_t size) {
  OFCondition c;
  const Uint32 n = Uint32(size);
  switch (EvrOf(e)) {
  case EVR_OW:
  case EVR_lt:
  case EVR_US:
  case EVR_xs:
  case EVR_AT:
    if (n % 2)
      return MC_INVALID_VALUE_FOR_VR;
    c = e->putUint16Array(reinterpret_cast<const Uint16 *>(data), n / 2);
    break;
  case EVR_SS:
    if (n % 2)
      return MC_INVALID_VALUE_FOR_VR;
    c = e->putSint16Array(reinterpret_cast<const Sint16 *>(data), n / 2);
    break;
  case EVR_UL:
  case EVR_up:
  case EVR_OL:
    if (n % 4)
      return MC_INVALID_VALUE_FOR_VR;
    c = e->putUint32Array(reinterpret_cast<const Uint32 *>(data), n / 4);
    break;
  case EVR_SL:
    if (n % 4)
      return MC_INVALID_VALUE_FOR_VR;
    c = e->putSint32Array(reinterpret_cast<const Sint32 *>(data), n / 4);
    break;
  case EVR_FL:
  case EVR_OF:
    if (n % 4)
      return MC_INVALID_VALUE_FOR_VR;
    c = e->putFloat32Array(reinterpret_cast<const Float32 *>(data), n / 4);
    break;
  case EVR_FD:
  case EVR_OD:
    if (n % 8)
      return MC_INVALID_VALUE_FOR_VR;
    c = e->putFloat64Array(reinterpret_cast<const Float64 *>(data), n / 8);
    break;
  case EVR_SV:
  case EVR_UV:
  case EVR_OV:
    return MC_INVALID_VR_CODE;
  case EVR_SQ:
    return MC_INVALID_VR_CODE;
  default:
    if (ClassOf(e) == VClass::Text)
      c = e->putString(data, n);
    else
      c = e->putUint8Array(reinterpret_cast<const Uint8 *>(data), n);
  }
  return FromCondition(c);
}

namespace {

// How DCMTK trims one value of the texts it splits at "\\" (its getOFString
// with normalize); those are read here straight off the element's bytes,
// which skips DCMTK's count of the values on each read and its copy. The
// element's own class (ident) decides, as it decides DCMTK's trimming.
enum class Pad { Dcmtk, Spaces, TrailingSpaces, TrailingNulls };

// The default takes in LT, ST, UT and UR, where a backslash is data, and also AS and UC. Returning
// Pad::Dcmtk keeps them off the raw path, so both CountOf and RawText leave them to DCMTK.
Pad PadOf(DcmElement *e) {
  switch (e->ident()) {
  case EVR_AE:
  case EVR_CS:
  case EVR_DS:
  case EVR_IS:
  case EVR_LO:
  case EVR_SH:
    return Pad::Spaces;
  case EVR_DA:
  case EVR_DT:
  case EVR_PN:
  case EVR_TM:
    return Pad::TrailingSpaces;
  case EVR_UI:
    return Pad::TrailingNulls;
  default:
    return Pad::Dcmtk;
  }
}

// The value count, as DCMTK's getVM gives it for these texts.
unsigned long RawCount(const char *s, Uint32 len) {
  if (!s || len == 0)
    return 0;
  return 1 + static_cast<unsigned long>(std::count(s, s + len, '\\'));
}

// Value pos (below the count), trimmed as DCMTK's normalizeString trims a
// single part: the padding in front, then the padding behind, where a last
// kept character that is a space goes too (DCMTK's own rule).
void RawValue(const char *s, Uint32 len, unsigned long pos, Pad trim, std::string &out) {
  size_t start = 0;
  for (unsigned long i = 0; i < pos && start < len;)
    if (s[start++] == '\\')
      ++i;
  size_t end = start;
  while (end < len && s[end] != '\\')
    ++end;
  const char pad = trim == Pad::TrailingNulls ? '\0' : ' ';
  if (trim == Pad::Spaces)
    while (start < end && s[start] == pad)
      ++start;
  size_t n = end - start;
  // The scan stops at index 0 even when that is padding too, and the last test then drops a blank
  // there, so three blanks become an empty text. In the example above last ends at 0 on the B and
  // n becomes 1. Nothing changes when no padding was found behind.
  if (n > 0) {
    size_t last = n - 1;
    while (last > 0 && s[start + last] == pad)
      --last;
    if (last != n - 1)
      n = s[start + last] == ' ' ? last : last + 1;
  }
  out.assign(s + start, n);
}

} // namespace

// Uses the caller's cache when the Target has one, else the Target's own. Only a different element
// pointer resets it, so a value changed in place is not noticed: don't keep reading through the
// same cache after changing the element. An empty of -1 means not asked yet.
ReadCache &CacheOf(Target &t) {
  ReadCache &c = t.cache ? *t.cache : t.local;
  if (c.elem != t.elem) {
    c.elem = t.elem;
    c.cls = ClassOf(t.elem);
    c.empty = -1;
    c.haveCount = false;
    c.haveText = false;
  }
  return c;
}

VClass ClassOf(Target &t) { return CacheOf(t).cls; }

bool ZeroLength(Target &t) {
  ReadCache &c = CacheOf(t);
  if (c.empty < 0)
    c.empty = t.elem->getLength() == 0 ? 1 : 0;
  return c.empty != 0;
}

// The count is worked out once per cached element. Sequences count their items, a zero-length
// element has no values, and byte data counts as one value whatever its length. The zero-length
// test must come before the byte case, or empty byte data would count as one. The raw count needs
// the same PadOf test as RawText so that count and values agree.
unsigned long CountOf(Target &t) {
  ReadCache &c = CacheOf(t);
  if (!c.haveCount) {
    if (c.cls == VClass::Sequence)
      c.count = static_cast<DcmSequenceOfItems *>(t.elem)->card();
    else if (ZeroLength(t))
      c.count = 0;
    else if (c.cls == VClass::Text && PadOf(t.elem) != Pad::Dcmtk) {
      char *s = nullptr;
      Uint32 len = 0;
      c.count = t.elem->getString(s, len).good() ? RawCount(s, len) : t.elem->getVM();
    } else
      c.count = c.cls == VClass::Bytes ? 1 : t.elem->getVM();
    c.haveCount = true;
  }
  return c.count;
}

namespace {

// Value pos of a text read off its bytes; false leaves it to DCMTK.
bool RawText(DcmElement *e, VClass cls, unsigned long pos, std::string &out) {
  if (cls != VClass::Text)
    return false;
  const Pad trim = PadOf(e);
  if (trim == Pad::Dcmtk)
    return false;
  char *s = nullptr;
  Uint32 len = 0;
  if (e->getString(s, len).bad() || !s)
    return false;
  RawValue(s, len, pos, trim, out);
  return true;
}

} // namespace

// out points into the cache, so it holds only until another position or element is read through
// it. Read it only after MC_NORMAL_COMPLETION, as the failing cases don't clear the text. Statuses
// are cached as well, so a repeated read of one position costs nothing.
MC_STATUS TextOf(Target &t, unsigned long pos, const std::string *&out) {
  ReadCache &c = CacheOf(t);
  if (!c.haveText || c.textPos != pos) {
    c.haveText = true;
    c.textPos = pos;
    DcmElement *e = t.elem;
    // The order separates three kinds of nothing: a zero-length element gives MC_EMPTY_VALUE, a
    // position past the last value MC_NO_MORE_VALUES, and an empty part between two separators
    // MC_NULL_VALUE. RawText runs first for the value itself, and single-valued texts are fetched
    // whole.
    if (c.cls == VClass::Bytes || c.cls == VClass::Sequence)
      c.textStatus = MC_INVALID_VR_FOR_TEXT;
    else if (ZeroLength(t))
      c.textStatus = MC_EMPTY_VALUE;
    else if (pos >= CountOf(t))
      c.textStatus = MC_NO_MORE_VALUES;
    else if (!RawText(e, c.cls, pos, c.text) && (c.cls == VClass::Text && SingleValuedText(EvrOf(e))
                                                     ? e->getOFStringArray(c.text, OFTrue).bad()
                                                     : e->getOFString(c.text, pos, OFTrue).bad()))
      c.textStatus = MC_PARSE_ERROR;
    else if (c.cls == VClass::Text && c.text.empty())
      c.textStatus = MC_NULL_VALUE;
    else
      c.textStatus = MC_NORMAL_COMPLETION;
  }
  out = &c.text;
  return c.textStatus;
}

// A fresh Target carries no earlier results, so the element is read as it is now. PutValue relies
// on that for the append position after it changed the element.
unsigned long ValueCount(DcmElement *e) {
  Target t;
  t.elem = e;
  return CountOf(t);
}

// The text is copied out because the cache it lives in ends with this call; out keeps its old
// content on failure.
MC_STATUS TextAt(DcmElement *e, unsigned long pos, std::string &out) {
  Target t;
  t.elem = e;
  const std::string *s = nullptr;
  MC_STATUS st = TextOf(t, pos, s);
  if (st == MC_NORMAL_COMPLETION)
    out = *s;
  return st;
}

// Texts are parsed, binary values are fetched by their own type and widened to long double, so one
// range check serves them all. Integer targets are stricter for texts: the text "12.0" is
// MC_NOT_REPRESENTABLE as int, while a binary FD of 12.0 gives 12. Failures of TextOf, such as
// MC_NULL_VALUE, are passed on.
template <class T> MC_STATUS NumberAt(Target &t, unsigned long pos, T &out) {
  DcmElement *e = t.elem;
  VClass c = ClassOf(t);
  if (c == VClass::Sequence || c == VClass::Bytes)
    return MC_NOT_REPRESENTABLE;
  if (ZeroLength(t))
    return MC_EMPTY_VALUE;
  if (pos >= CountOf(t))
    return MC_NO_MORE_VALUES;
  if (c == VClass::Text) {
    const std::string *text = nullptr;
    MC_STATUS st = TextOf(t, pos, text);
    if (st != MC_NORMAL_COMPLETION)
      return st;
    const std::string &s = *text;
    if constexpr (std::is_integral_v<T>) {
      long long v;
      if (!ParseInteger(s, v))
        return MC_NOT_REPRESENTABLE;
      return FitInteger((long double)v, out);
    } else {
      double v;
      if (!ParseReal(s, v))
        return MC_NOT_REPRESENTABLE;
      return FitNumber((long double)v, out);
    }
  }
  long double v = 0;
  OFCondition cond;
  switch (EvrOf(e)) {
  case EVR_SS: {
    Sint16 x;
    cond = e->getSint16(x, pos);
    v = x;
    break;
  }
  case EVR_US:
  case EVR_xs: {
    Uint16 x;
    cond = e->getUint16(x, pos);
    v = x;
    break;
  }
  case EVR_SL: {
    Sint32 x;
    cond = e->getSint32(x, pos);
    v = x;
    break;
  }
  case EVR_UL:
  case EVR_up: {
    Uint32 x;
    cond = e->getUint32(x, pos);
    v = x;
    break;
  }
  case EVR_FL: {
    Float32 x;
    cond = e->getFloat32(x, pos);
    v = x;
    break;
  }
  case EVR_FD: {
    Float64 x;
    cond = e->getFloat64(x, pos);
    v = x;
    break;
  }
  case EVR_SV: {
    Sint64 x;
    cond = e->getSint64(x, pos);
    v = x;
    break;
  }
  case EVR_UV: {
    Uint64 x;
    cond = e->getUint64(x, pos);
    v = x;
    break;
  }
  case EVR_AT: {
    DcmTagKey k;
    cond = static_cast<DcmAttributeTag *>(e)->getTagVal(k, pos);
    // A tag becomes one 32-bit number with the group in the upper half: group 0x0010, element
    // 0x0020 gives 0x00100020, or 1048608. That doesn't fit a short. PutValue splits it the same
    // way.
    v = (long double)((unsigned long)k.getGroup() << 16 | k.getElement());
    break;
  }
  default:
    return MC_NOT_REPRESENTABLE;
  }
  if (cond.bad())
    return MC_PARSE_ERROR;
  return FitNumber(v, out);
}

// The template body is only in this source file, so other files can link just these four types; a
// further type needs its own line here.
template MC_STATUS NumberAt<short>(Target &, unsigned long, short &);
template MC_STATUS NumberAt<int>(Target &, unsigned long, int &);
template MC_STATUS NumberAt<float>(Target &, unsigned long, float &);
template MC_STATUS NumberAt<double>(Target &, unsigned long, double &);

// Checks each backslash-separated part on its own. A forbidden character ends the check at once,
// while a bad number or length is only noted and the scan goes on, so a bad character in a later
// part wins over it.
MC_STATUS CheckText(DcmEVR evr, const std::string &value) {
  auto parts = std::vector<std::string>();
  if (SingleValuedText(evr))
    parts.push_back(value);
  else {
    size_t start = 0;
    for (;;) {
      size_t p = value.find('\\', start);
      parts.push_back(value.substr(start, p == std::string::npos ? std::string::npos : p - start));
      if (p == std::string::npos)
        break;
      start = p + 1;
    }
  }
  // Zero means no limit, which is what UC, UT and UR get. The limits are compared with bytes, so a
  // multi-byte character uses up more than one.
  size_t maxLen = 0;
  switch (evr) {
  case EVR_AE:
  case EVR_CS:
  case EVR_SH:
  case EVR_DS:
    maxLen = 16;
    break;
  case EVR_AS:
    maxLen = 4;
    break;
  case EVR_IS:
    maxLen = 12;
    break;
  case EVR_LO:
  case EVR_UI:
  case EVR_PN:
    maxLen = 64;
    break;
  case EVR_DA:
    maxLen = 8;
    break;
  case EVR_TM:
    maxLen = 16;
    break;
  case EVR_DT:
    maxLen = 26;
    break;
  case EVR_ST:
    maxLen = 1024;
    break;
  case EVR_LT:
    maxLen = 10240;
    break;
  default:
    break;
  }
  MC_STATUS result = MC_NORMAL_COMPLETION;
  for (const std::string &p : parts) {
    // Unsigned on purpose of the range tests: bytes above 0x7F, as used by extended character
    // sets, would be negative as signed char and fail ch >= 0x20. 0x1B is the escape that switches
    // character sets.
    for (unsigned char ch : p) {
      bool ok = true;
      switch (evr) {
      case EVR_CS:
        ok = (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == ' ' || ch == '_';
        break;
      case EVR_UI:
        ok = (ch >= '0' && ch <= '9') || ch == '.' || ch == 0;
        break;
      case EVR_AE:
      case EVR_SH:
      case EVR_LO:
      case EVR_PN:
        ok = ch >= 0x20 || ch == 0x1B;
        break;
      default:
        break;
      }
      if (!ok)
        return MC_INVALID_CHARS_IN_VALUE;
    }
    // The number tests see the trimmed part and let a blank one pass, but the length test below
    // counts the padding as well.
    std::string t = Trim(p);
    if (!t.empty()) {
      long long iv;
      double dv;
      if (evr == EVR_IS && !ParseInteger(t, iv))
        result = MC_INVALID_VALUE_FOR_VR;
      if (evr == EVR_DS && !ParseReal(t, dv))
        result = MC_INVALID_VALUE_FOR_VR;
    }
    // A query key may hold a date range ("yyyymmdd-yyyymmdd", 18 bytes).
    const size_t limit = evr == EVR_DA && p.find('-') != std::string::npos ? 18 : maxLen;
    if (limit && p.size() > limit)
      result = MC_INVALID_VALUE_FOR_VR;
  }
  return result;
}

// Replaces the values or appends one after the last. Numbers are tried against the target type
// before anything is cleared, then converted again when stored. For US the text "12.0" is stored
// as 12 through the real parse, "12.5" is MC_NOT_REPRESENTABLE and "abc" is
// MC_CANNOT_CONVERT_TEXT.
MC_STATUS PutValue(DcmElement *e, const Value &v, bool replace) {
  VClass c = ClassOf(e);
  DcmEVR evr = EvrOf(e);
  if (c == VClass::Sequence)
    return MC_INVALID_VR_CODE;
  // a value that cannot be stored leaves the old ones in place
  long double num = 0;
  if (c == VClass::Number) {
    if (v.type == Value::Text) {
      long long iv;
      double dv;
      // The integer parse comes first so that large whole numbers don't pass through a double and
      // lose digits.
      if (ParseInteger(v.text, iv))
        num = iv;
      else if (ParseReal(v.text, dv))
        num = dv;
      else
        return MC_CANNOT_CONVERT_TEXT;
    } else
      num = v.type == Value::Int ? (long double)v.i : (long double)v.d;
    MC_STATUS fits = MC_NORMAL_COMPLETION;
    switch (evr) {
    case EVR_SS: {
      Sint16 x;
      fits = FitInteger(num, x);
      break;
    }
    case EVR_US:
    case EVR_xs: {
      Uint16 x;
      fits = FitInteger(num, x);
      break;
    }
    case EVR_SL: {
      Sint32 x;
      fits = FitInteger(num, x);
      break;
    }
    case EVR_UL:
    case EVR_up:
    case EVR_AT: {
      Uint32 x;
      fits = FitInteger(num, x);
      break;
    }
    case EVR_FL: {
      Float32 x;
      fits = FitNumber(num, x);
      break;
    }
    case EVR_FD:
      break;
    default:
      return MC_INVALID_VR_CODE;
    }
    if (fits != MC_NORMAL_COMPLETION)
      return fits;
  } else if (c == VClass::Bytes && v.type != Value::Text)
    return MC_INVALID_VR_CODE;
  if (replace && e->clear().bad())
    return MC_SYSTEM_ERROR;
  // Taken after the clear, so a replacing call writes at 0 and an appending one at the index just
  // past the last value.
  unsigned long pos = e->getLength() == 0 ? 0 : ValueCount(e);
  if (c == VClass::Text) {
    std::string text;
    if (v.type == Value::Text)
      text = v.text;
    else if (v.type == Value::Int)
      text = IntToStr(v.i);
    else
      text = FormatReal(v.d, evr);
    // The result of the check does not stop the store: the text is written anyway and the status
    // returned at the end. A five-character AS value is thus in the element although the caller
    // gets MC_INVALID_VALUE_FOR_VR.
    MC_STATUS warn = CheckText(evr, text);
    OFCondition cond;
    // A single-valued text has no second position, so appending joins the texts: "ab" then "cd"
    // gives "abcd". Other texts get a new value at pos.
    if (pos == 0 || SingleValuedText(evr)) {
      std::string whole = text;
      if (pos > 0) {
        OFString old;
        e->getOFStringArray(old, OFFalse);
        whole = std::string(old.c_str()) + text;
      }
      cond = e->putString(whole.c_str(), Uint32(whole.size()));
    } else
      cond = static_cast<DcmByteString *>(e)->putOFStringAtPos(OFString(text.c_str(), text.size()), pos);
    if (cond.bad())
      return FromCondition(cond);
    return warn;
  }
  // PutRaw can only set the whole value, so an append reads the old bytes, joins the new ones and
  // writes all of it back. Text is the only kind of Value that gets here.
  if (c == VClass::Bytes) {
    std::string old;
    if (!replace && e->getLength() > 0 && RawBytes(e, old) != MC_NORMAL_COMPLETION)
      return MC_PARSE_ERROR;
    return PutRaw(e, old + v.text);
  }
  // binary numbers, checked above
  OFCondition cond;
  MC_STATUS st = MC_NORMAL_COMPLETION;
  switch (evr) {
  case EVR_SS: {
    Sint16 x;
    if ((st = FitInteger(num, x)) == 1)
      cond = e->putSint16(x, pos);
    break;
  }
  case EVR_US:
  case EVR_xs: {
    Uint16 x;
    if ((st = FitInteger(num, x)) == 1)
      cond = e->putUint16(x, pos);
    break;
  }
  case EVR_SL: {
    Sint32 x;
    if ((st = FitInteger(num, x)) == 1)
      cond = e->putSint32(x, pos);
    break;
  }
  case EVR_UL:
  case EVR_up: {
    Uint32 x;
    if ((st = FitInteger(num, x)) == 1)
      cond = e->putUint32(x, pos);
    break;
  }
  case EVR_FL: {
    Float32 x;
    if ((st = FitNumber(num, x)) == 1)
      cond = e->putFloat32(x, pos);
    break;
  }
  case EVR_FD:
    cond = e->putFloat64(Float64(num), pos);
    break;
  // The reverse of the packing in NumberAt: 0x00100020 splits into group 0x0010 and element
  // 0x0020.
  case EVR_AT: {
    Uint32 x;
    if ((st = FitInteger(num, x)) == 1)
      cond =
          static_cast<DcmAttributeTag *>(e)->putTagVal(DcmTagKey(Uint16(x >> 16), Uint16(x & 0xFFFF)), pos);
    break;
  }
  default:
    return MC_INVALID_VR_CODE;
  }
  if (st != MC_NORMAL_COMPLETION)
    return st;
  return FromCondition(cond);
}

} // namespace detail

} // namespace plat
