// The DICOM toolkit over DCMTK: private attributes, addressed by the creator
// text of their block, an odd group and an element byte.

#include "platform/dicomtk/DicomToolkitDetail.h"

#include <cstring>

namespace plat {

using namespace detail;

namespace {

// The block number (0x10..0xFF) the creator holds in the group, or -1.
int FindBlock(DcmItem *c, unsigned short group, const std::string &creator) {
  // Both sides of the comparison go through TrimRight, so a creator stored with trailing padding
  // still matches the caller's unpadded text. The comparison is otherwise exact, including case.
  const std::string want = TrimRight(creator.c_str());
  const unsigned long n = c->card();
  for (unsigned long i = 0; i < n; ++i) {
    DcmElement *e = c->getElement(i);
    const DcmTag &t = e->getTag();
    // DcmItem keeps its elements in ascending tag order. The scan can therefore skip lower groups
    // here and stop at the first element behind the group's reservation range, without visiting
    // the rest of the data set.
    if (t.getGroup() < group)
      continue;
    if (t.getGroup() > group || t.getElement() > 0xFF)
      break;
    // Elements below 0x10, such as the group length at element 0, reserve no block.
    if (t.getElement() < 0x10)
      continue;
    char *s = nullptr;
    // If the same creator holds two blocks, the lower one wins, and attributes stored under the
    // second are not reached through this lookup.
    if (e->getString(s).good() && TrimRight(s) == want)
      return t.getElement();
  }
  return -1;
}

// Fills the target in stages: obj first, then container, and tag only once the block is known. On
// MC_NO_PRIVATE_BLOCK obj and container are already valid, and MC_Add_Private_Block relies on that
// to insert the reservation. The element itself is not looked up here.
MC_STATUS ResolvePrivateTag(int id, const char *creator, unsigned short group, unsigned char element,
                            Target &t) {
  t.obj = Find(id);
  if (!t.obj)
    return MC_INVALID_OBJECT_ID;
  // Private groups are odd, but DICOM rules out these five odd ones as well.
  if (!(group & 1) || group == 0x0001 || group == 0x0003 || group == 0x0005 || group == 0x0007 ||
      group == 0xFFFF)
    return MC_INVALID_TAG;
  // The group alone picks the container, since the block and so the full tag are not known yet.
  t.container = ContainerFor(*t.obj, uint32_t(group) << 16);
  // A null creator is looked up as an empty string, so it can't crash the std::string conversion.
  int block = FindBlock(t.container, group, creator ? creator : "");
  if (block < 0)
    return MC_NO_PRIVATE_BLOCK;
  // With group 0x0029, block 0x10 and element 0x01 this gives 0x00290000 | 0x1000 | 0x01 =
  // 0x00291001.
  t.tag = (uint32_t(group) << 16) | (uint32_t(block) << 8) | element;
  return MC_NORMAL_COMPLETION;
}

// As ResolvePrivateTag, but the attribute must exist too. A missing block and a missing element
// both come back as MC_INVALID_TAG, and on MC_NORMAL_COMPLETION t.elem is not null, so callers use
// it unchecked.
MC_STATUS ResolvePrivate(int id, const char *creator, unsigned short group, unsigned char element,
                         Target &t) {
  MC_STATUS st = ResolvePrivateTag(id, creator, group, element, t);
  if (st == MC_NO_PRIVATE_BLOCK)
    return MC_INVALID_TAG;
  if (st != MC_NORMAL_COMPLETION)
    return st;
  t.elem = FindElement(t.container, t.tag);
  return t.elem ? MC_NORMAL_COMPLETION : MC_INVALID_TAG;
}

// Shared end of the typed setters below. It writes only to an attribute that exists already, so
// the block and then the attribute have to be added first. PutValue takes the opposite flag: true
// for a plain set, false for a "next" call, which adds behind the values already there.
MC_STATUS WritePrivateValue(int id, const char *creator, unsigned short group, unsigned char element,
                            const Value &v, bool next) {
  Target t;
  MC_STATUS st = ResolvePrivate(id, creator, group, element, t);
  if (st != MC_NORMAL_COMPLETION)
    return st;
  return PutValue(t.elem, v, !next);
}

// Declared ahead because the two representation setters call it before its definition, which sits
// in the unnamed namespace reopened further down.
MC_STATUS ReplaceWithVr(Target &t, const DcmTag &tag);

} // namespace

// ---- private attributes

MC_STATUS MC_Add_Private_Block(int id, const char *creator, unsigned short group) {
  Target t;
  // Element 0 is a mere filler: only the status, object and container are used, not the tag.
  MC_STATUS st = ResolvePrivateTag(id, creator, group, 0, t);
  if (st == MC_NORMAL_COMPLETION)
    return MC_NORMAL_COMPLETION; // reserved already
  if (st != MC_NO_PRIVATE_BLOCK)
    return st;
  // Tested after the lookup, so a bad object id or group is reported ahead of a missing creator.
  if (!creator || !*creator)
    return MC_INVALID_ARGUMENT;
  // Takes the lowest free block. The counter is wider than a byte on purpose: an 8-bit one would
  // wrap from 0xFF to 0 and the loop would not end.
  for (Uint16 el = 0x10; el <= 0xFF; ++el) {
    DcmTagKey key(group, el);
    // Any element in this place counts as taken, whoever its creator is and even if its value is
    // empty.
    if (t.container->tagExists(key))
      continue;
    auto *e = DcmItem::newDicomElement(key);
    if (!e)
      return MC_SYSTEM_ERROR;
    // The container owns the element only after a successful insert. When either step fails it
    // still belongs to this function and has to be deleted here.
    if (e->putString(creator).bad() || t.container->insert(e).bad()) {
      delete e;
      return MC_SYSTEM_ERROR;
    }
    t.obj->forget();
    return MC_NORMAL_COMPLETION;
  }
  return MC_CANNOT_COMPLY; // all 240 blocks of the group are taken
}

// Creates the attribute without a value; the MC_Set_pValue functions fill it afterwards. The block
// is not reserved on the way: without it the caller gets MC_NO_PRIVATE_BLOCK, which the functions
// going through ResolvePrivate report as MC_INVALID_TAG.
MC_STATUS MC_Add_Private_Attribute(int id, const char *creator, unsigned short group, unsigned char element,
                                   MC_VR vr) {
  Target t;
  MC_STATUS st = ResolvePrivateTag(id, creator, group, element, t);
  if (st != MC_NORMAL_COMPLETION)
    return st;
  // Comes before the check of the representation, so an existing attribute is reported as such
  // even when vr is unusable.
  if (FindElement(t.container, t.tag))
    return MC_TAG_ALREADY_EXISTS;
  DcmEVR evr;
  if (!ToEvr(vr, evr))
    return MC_INVALID_VR_CODE;
  DcmTag tag(KeyOf(t.tag), DcmVR(evr));
  // The block number can differ from one object to the next, so the tag carries the creator text,
  // by which DCMTK identifies private tags in its dictionary.
  tag.setPrivateCreator(creator);
  DcmElement *e = nullptr;
  if (DcmItem::newDicomElementWithVR(e, tag).bad() || !e)
    return MC_INVALID_VR_CODE;
  if (t.container->insert(e).bad()) {
    delete e;
    return MC_SYSTEM_ERROR;
  }
  t.obj->forget();
  return MC_NORMAL_COMPLETION;
}

MC_STATUS MC_Set_pValue_Representation(int id, const char *creator, unsigned short group,
                                       unsigned char element, MC_VR vr) {
  Target t;
  MC_STATUS st = ResolvePrivate(id, creator, group, element, t);
  if (st != MC_NORMAL_COMPLETION)
    return st;
  DcmEVR evr;
  if (!ToEvr(vr, evr))
    return MC_INVALID_VR_CODE;
  // Precedes the sequence check, so asking for the representation the element already has is
  // answered with MC_VR_ALREADY_SET rather than an error about the code.
  if (ToMcVr(EvrOf(t.elem)) == vr)
    return MC_VR_ALREADY_SET;
  // ReplaceWithVr carries over values or raw bytes, and a sequence holds items instead, so there
  // is no conversion in either direction.
  if (ClassOf(t.elem) == VClass::Sequence || evr == EVR_SQ)
    return MC_INVALID_VR_CODE;
  DcmTag tag(KeyOf(t.tag), DcmVR(evr));
  tag.setPrivateCreator(creator);
  return ReplaceWithVr(t, tag);
}

MC_STATUS MC_Set_Value_Representation(int id, unsigned long tag, MC_VR vr) {
  // Only attributes whose dictionary allows more than one representation
  // ("US or SS") take one chosen by the writer.
  const DcmTag known{KeyOf(uint32_t(tag))};
  // EVR_xs is DCMTK's dictionary marker for "US or SS". The tag is judged by the dictionary, not
  // by what the object holds, so this check needs no valid id.
  if (known.getEVR() != EVR_xs)
    return MC_INVALID_VR_CODE;
  DcmEVR evr;
  if (!ToEvr(vr, evr) || (evr != EVR_US && evr != EVR_SS))
    return MC_INVALID_VR_CODE;
  Target t;
  MC_STATUS st = Resolve(id, uint32_t(tag), t);
  // Unlike the private setter, this one creates a missing attribute, empty and in the chosen
  // representation. The test of t.obj keeps out a failure that came before an object was found.
  if (st == MC_INVALID_TAG && t.obj) {
    DcmElement *e = nullptr;
    if (DcmItem::newDicomElementWithVR(e, DcmTag(KeyOf(uint32_t(tag)), DcmVR(evr))).bad() || !e)
      return MC_INVALID_VR_CODE;
    // OFFalse forbids replacing: an element already under this tag makes the insert fail instead
    // of being dropped.
    if (t.container->insert(e, OFFalse).bad()) {
      delete e;
      return MC_SYSTEM_ERROR;
    }
    t.obj->forget();
    return MC_NORMAL_COMPLETION;
  }
  if (st != MC_NORMAL_COMPLETION)
    return st;
  if (EvrOf(t.elem) == evr)
    return MC_VR_ALREADY_SET;
  return ReplaceWithVr(t, DcmTag(KeyOf(uint32_t(tag)), DcmVR(evr)));
}

namespace {

// The element of the target replaced by one of the tag's representation,
// holding the same values.
MC_STATUS ReplaceWithVr(Target &t, const DcmTag &tag) {
  // The new element is built completely on the side and swapped in last, so a failure at any
  // earlier step leaves the object with its old element and values.
  MC_STATUS st;
  std::string bytes;
  if ((st = RawBytes(t.elem, bytes)) != MC_NORMAL_COMPLETION)
    return st;
  DcmElement *e = nullptr;
  if (DcmItem::newDicomElementWithVR(e, tag).bad() || !e)
    return MC_INVALID_VR_CODE;
  const VClass from = ClassOf(t.elem), to = ClassOf(e);
  if (from != VClass::Bytes && to != VClass::Bytes) {
    // a known representation: the values are converted one by one
    const unsigned long n = ValueCount(t.elem);
    for (unsigned long k = 0; k < n; ++k) {
      std::string text;
      MC_STATUS r = TextAt(t.elem, k, text);
      // A number element has no way to hold an empty value, so it is left out and later ones move
      // up: "1", empty, "3" becomes two numbers. A text element gets an empty string instead,
      // which keeps the positions.
      if (r == MC_NULL_VALUE) {
        if (to == VClass::Number)
          continue;
        text.clear();
      } else if (r != MC_NORMAL_COMPLETION) {
        delete e;
        return r;
      }
      r = PutValue(e, TextValue(text.c_str()), false);
      // These two statuses mean a single value does not suit the new representation. They don't
      // stop the conversion; any other failure does.
      if (r != MC_NORMAL_COMPLETION && r != MC_INVALID_CHARS_IN_VALUE && r != MC_INVALID_VALUE_FOR_VR) {
        delete e;
        return r;
      }
    }
  } else {
    // bytes of an unknown representation are taken as they are
    if (to == VClass::Text) // text values end at their padding zero
      bytes = bytes.substr(0, bytes.find('\0'));
    // Text is already cut at its first zero, so the bytes 41 42 00 arrive as "AB", and a value
    // starting with a zero is empty. With nothing to store, the new element simply stays empty.
    if (!bytes.empty() && (st = PutRaw(e, bytes)) != MC_NORMAL_COMPLETION) {
      delete e;
      return st;
    }
  }
  // The insert destroys the old element, so t.elem dangles from here on and only t.tag may be
  // used.
  if (t.container->insert(e, OFTrue).bad()) { // replaces the old element
    delete e;
    return MC_SYSTEM_ERROR;
  }
  t.obj->forget();
  // The cursor entry belongs to the values of the element just replaced; a "next" read must not
  // carry on from it.
  t.obj->cursor.erase(t.tag);
  return MC_NORMAL_COMPLETION;
}

} // namespace

MC_STATUS MC_Delete_Private_Attribute(int id, const char *creator, unsigned short group,
                                      unsigned char element) {
  Target t;
  MC_STATUS st = ResolvePrivate(id, creator, group, element, t);
  if (st != MC_NORMAL_COMPLETION)
    return st;
  // Has to run while the element still exists, because it looks inside it for items.
  DropItemsWithin(t.elem);
  // remove() only detaches the element and hands it back, so freeing it is up to this function.
  delete t.container->remove(t.elem);
  t.obj->cursor.erase(t.tag);
  t.obj->forget();
  return MC_NORMAL_COMPLETION;
}

MC_STATUS MC_Get_pAttribute_Info(int id, const char *creator, unsigned short group, unsigned char element,
                                 MC_VR *vr, int *count) {
  Target t;
  MC_STATUS st = ResolvePrivate(id, creator, group, element, t);
  return st != MC_NORMAL_COMPLETION ? st : AttributeInfo(t, vr, count);
}

MC_STATUS MC_Get_pValue_Length(int id, const char *creator, unsigned short group, unsigned char element,
                               int valueNumber, unsigned long *length) {
  Target t;
  MC_STATUS st = ResolvePrivate(id, creator, group, element, t);
  return st != MC_NORMAL_COMPLETION ? st : ValueLength(t, valueNumber, length);
}

// Defines two readers for one number type, the plain one and its "Next" twin, which differ only in
// the flag given to NumberRead. ShortInt, for example, yields MC_Get_pValue_To_ShortInt and
// MC_Get_Next_pValue_To_ShortInt, both writing to a short.
#define VELM_PRIVATE_READ_PAIR(NAME, TYPE)                                                                   \
  MC_STATUS MC_Get_pValue_To_##NAME(int id, const char *creator, unsigned short group,                       \
                                    unsigned char element, TYPE *value) {                                    \
    Target t;                                                                                                \
    MC_STATUS st = ResolvePrivate(id, creator, group, element, t);                                           \
    return st != MC_NORMAL_COMPLETION ? st : NumberRead(t, false, value);                                    \
  }                                                                                                          \
  MC_STATUS MC_Get_Next_pValue_To_##NAME(int id, const char *creator, unsigned short group,                  \
                                         unsigned char element, TYPE *value) {                               \
    Target t;                                                                                                \
    MC_STATUS st = ResolvePrivate(id, creator, group, element, t);                                           \
    return st != MC_NORMAL_COMPLETION ? st : NumberRead(t, true, value);                                     \
  }

VELM_PRIVATE_READ_PAIR(ShortInt, short)
VELM_PRIVATE_READ_PAIR(Int, int)
VELM_PRIVATE_READ_PAIR(Float, float)
VELM_PRIVATE_READ_PAIR(Double, double)
#undef VELM_PRIVATE_READ_PAIR

MC_STATUS MC_Get_pValue_To_String(int id, const char *creator, unsigned short group, unsigned char element,
                                  int size, char *value) {
  Target t;
  MC_STATUS st = ResolvePrivate(id, creator, group, element, t);
  return st != MC_NORMAL_COMPLETION ? st : StringRead(t, false, size, value);
}

MC_STATUS MC_Get_Next_pValue_To_String(int id, const char *creator, unsigned short group,
                                       unsigned char element, int size, char *value) {
  Target t;
  MC_STATUS st = ResolvePrivate(id, creator, group, element, t);
  return st != MC_NORMAL_COMPLETION ? st : StringRead(t, true, size, value);
}

MC_STATUS MC_Get_pValue_To_Buffer(int id, const char *creator, unsigned short group, unsigned char element,
                                  int size, void *buffer, int *written) {
  // A negative size shares the status of a null pointer. Ruling it out here also keeps the cast to
  // size_t below from turning it into a huge capacity.
  if (!buffer || !written || size < 0)
    return MC_NULL_POINTER_PARM;
  Target t;
  MC_STATUS st = ResolvePrivate(id, creator, group, element, t);
  if (st != MC_NORMAL_COMPLETION)
    return st;
  if (t.elem->getLength() == 0)
    return MC_EMPTY_VALUE;
  std::string bytes;
  if ((st = RawBytes(t.elem, bytes)) != MC_NORMAL_COMPLETION)
    return st;
  // The value is copied whole or not at all: 10 bytes into a buffer of 8 leave both buffer and
  // *written untouched. Past this check the length is at most size, so it fits the int.
  if (bytes.size() > size_t(size))
    return MC_BUFFER_TOO_SMALL;
  memcpy(buffer, bytes.data(), bytes.size());
  *written = int(bytes.size());
  return MC_NORMAL_COMPLETION;
}

// The id goes along to FunctionRead besides the resolved target, as it does to FunctionWrite in
// the setter counterpart.
MC_STATUS MC_Get_pValue_To_Function(int id, const char *creator, unsigned short group, unsigned char element,
                                    void *userInfo, MC_GetValueCallback callback) {
  Target t;
  MC_STATUS st = ResolvePrivate(id, creator, group, element, t);
  return st != MC_NORMAL_COMPLETION ? st : FunctionRead(id, t, userInfo, callback);
}

// This and the setters after it differ only in how they wrap the value and in the last flag. Text
// goes in as TextValue, short and int as IntValue, float and double as RealValue; false sets the
// value, true adds the next one.
MC_STATUS MC_Set_pValue_From_String(int id, const char *creator, unsigned short group, unsigned char element,
                                    const char *value) {
  return WritePrivateValue(id, creator, group, element, TextValue(value), false);
}
MC_STATUS MC_Set_Next_pValue_From_String(int id, const char *creator, unsigned short group,
                                         unsigned char element, const char *value) {
  return WritePrivateValue(id, creator, group, element, TextValue(value), true);
}
MC_STATUS MC_Set_pValue_From_ShortInt(int id, const char *creator, unsigned short group,
                                      unsigned char element, short value) {
  return WritePrivateValue(id, creator, group, element, IntValue(value), false);
}
MC_STATUS MC_Set_Next_pValue_From_ShortInt(int id, const char *creator, unsigned short group,
                                           unsigned char element, short value) {
  return WritePrivateValue(id, creator, group, element, IntValue(value), true);
}
MC_STATUS MC_Set_pValue_From_Int(int id, const char *creator, unsigned short group, unsigned char element,
                                 int value) {
  return WritePrivateValue(id, creator, group, element, IntValue(value), false);
}
MC_STATUS MC_Set_Next_pValue_From_Int(int id, const char *creator, unsigned short group,
                                      unsigned char element, int value) {
  return WritePrivateValue(id, creator, group, element, IntValue(value), true);
}
MC_STATUS MC_Set_pValue_From_Float(int id, const char *creator, unsigned short group, unsigned char element,
                                   float value) {
  return WritePrivateValue(id, creator, group, element, RealValue(value), false);
}
MC_STATUS MC_Set_Next_pValue_From_Float(int id, const char *creator, unsigned short group,
                                        unsigned char element, float value) {
  return WritePrivateValue(id, creator, group, element, RealValue(value), true);
}
MC_STATUS MC_Set_pValue_From_Double(int id, const char *creator, unsigned short group, unsigned char element,
                                    double value) {
  return WritePrivateValue(id, creator, group, element, RealValue(value), false);
}
MC_STATUS MC_Set_Next_pValue_From_Double(int id, const char *creator, unsigned short group,
                                         unsigned char element, double value) {
  return WritePrivateValue(id, creator, group, element, RealValue(value), true);
}

MC_STATUS MC_Set_pValue_From_Function(int id, const char *creator, unsigned short group,
                                      unsigned char element, void *userInfo, MC_SetValueCallback callback) {
  Target t;
  MC_STATUS st = ResolvePrivate(id, creator, group, element, t);
  return st != MC_NORMAL_COMPLETION ? st : FunctionWrite(id, t, userInfo, callback);
}

} // namespace plat
