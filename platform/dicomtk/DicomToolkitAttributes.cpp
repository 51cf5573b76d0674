// The DICOM toolkit over DCMTK: standard attributes addressed by tag, and the
// read and write paths that standard and private attributes share.

#include "platform/dicomtk/DicomToolkitDetail.h"

#include <dcmtk/dcmdata/dcsequen.h>

#include <cstring>
#include <type_traits>

namespace plat {

using namespace detail;

namespace {

// Fills everything in the Target except `elem`, which Resolve looks up afterwards. Only reads get
// `cache`, the object's index of values; for a write it is not assigned here, and Resolve then
// searches the container itself.
MC_STATUS ResolveObject(int id, uint32_t tag, Target &t, bool forRead = false) {
  t.obj = forRead ? FindForRead(id) : Find(id);
  if (!t.obj)
    return MC_INVALID_OBJECT_ID;
  t.tag = tag;
  t.container = ContainerFor(*t.obj, tag);
  if (forRead)
    t.cache = &t.obj->values;
  return MC_NORMAL_COMPLETION;
}

// The zero-based position that the following Next read of this tag will take. It is kept on the
// object because a Target lives for one call only. String and number reads of a tag share it, so
// mixing the two still walks forward through one list of values.
unsigned long &CursorOf(Target &t) { return t.obj->cursor[t.tag]; }

// A sequence item read as an integer gives an item identifier.
MC_STATUS ItemAt(Target &t, unsigned long pos, int &out) {
  auto *sq = static_cast<DcmSequenceOfItems *>(t.elem);
  // An empty sequence is told apart from one read to its end: with two items, positions 0 and 1
  // give identifiers and position 2 gives MC_NO_MORE_VALUES, while with no items even position 0
  // gives MC_EMPTY_VALUE.
  if (sq->card() == 0)
    return MC_EMPTY_VALUE;
  if (pos >= sq->card())
    return MC_NO_MORE_VALUES;
  auto o = std::make_unique<Object>();
  o->kind = Kind::Item;
  // The new object points at the item inside the sequence, not at a copy, so what is written
  // through its identifier changes the enclosing data set. The pointer is good only as long as the
  // sequence keeps that item.
  o->item = sq->getItem(pos);
  Registry &r = Reg();
  {
    std::lock_guard<std::mutex> g(r.lock);
    // The registry is keyed by identifier and a Target holds just the pointer, so the owner's
    // identifier has to be found by search.
    for (auto &kv : r.objects)
      if (kv.second.get() == t.obj) {
        o->parent = kv.first;
        break;
      }
    // An item that already has an identifier gets the same one again, so reading a sequence
    // repeatedly does not pile up objects. The object prepared above is then simply discarded.
    for (auto &kv : r.objects)
      if (kv.second->kind == Kind::Item && kv.second->item == o->item) {
        out = kv.first;
        return MC_NORMAL_COMPLETION;
      }
  }
  // For an item within an item, the parent of the enclosing item is taken over, so nested items at
  // any depth name the outermost object as parent and not the item directly above them.
  if (t.obj->kind == Kind::Item && t.obj->parent >= 0)
    o->parent = t.obj->parent;
  out = InsertObject(std::move(o));
  return MC_NORMAL_COMPLETION;
}

MC_STATUS AddStandard(Target &t) {
  // Relies on a Resolve before it: `elem` tells whether the attribute exists, and `container` is
  // where a new one goes.
  if (t.elem)
    return MC_TAG_ALREADY_EXISTS;
  // Bit 16 of the tag is the lowest bit of the group number, so this catches odd groups:
  // 0x00091001 has group 0x0009 and is refused, 0x00100010 has group 0x0010 and passes.
  if (((t.tag >> 16) & 1) && t.tag != 0xFFFFFFFF)
    return MC_INVALID_TAG; // private attributes go through their creator's block
  DcmTag tag(KeyOf(t.tag));
  // The value representation comes from the data dictionary; a tag it does not know offers none to
  // create the element with.
  if (tag.getEVR() == EVR_UNKNOWN || tag.getEVR() == EVR_UN)
    return MC_INVALID_TAG;
  DcmElement *e = nullptr;
  if (DcmItem::newDicomElement(e, KeyOf(t.tag)).bad() || !e)
    return MC_INVALID_TAG;
  // OFFalse forbids replacing an element of the same tag. The container owns the element only once
  // the insert succeeds, hence the delete on failure.
  if (t.container->insert(e, OFFalse).bad()) {
    delete e;
    return MC_SYSTEM_ERROR;
  }
  t.elem = e;
  t.obj->forget();
  return MC_NORMAL_COMPLETION;
}

// Writers on standard attributes add an attribute that is not there yet.
MC_STATUS ResolveForWrite(int id, unsigned long tag, Target &t) {
  // MC_INVALID_TAG from Resolve means that the object is there but the attribute is not; the
  // Target's object and container are filled by then, which is all AddStandard needs. An unknown
  // identifier is passed back as it is.
  MC_STATUS st = Resolve(id, uint32_t(tag), t);
  if (st == MC_INVALID_TAG && t.obj) {
    st = AddStandard(t);
  }
  return st;
}

MC_STATUS WriteValue(int id, unsigned long tag, const Value &v, bool next) {
  Target t;
  MC_STATUS st = ResolveForWrite(id, tag, t);
  if (st != MC_NORMAL_COMPLETION)
    return st;
  // An attribute that was added for this write stays in the data set, even when PutValue refuses
  // the value.
  return PutValue(t.elem, v, !next);
}

// Item into a sequence: the sequence takes a copy of the item.
MC_STATUS PutItem(Target &t, int itemID, bool next) {
  // Since the sequence gets a copy, later changes through `itemID` do not reach it; to change the
  // inserted item, its own identifier must be read back from the sequence.
  Object *it = Find(itemID);
  if (!it || it->kind != Kind::Item)
    return MC_INVALID_ITEM_ID;
  // copied first: the item may be one of those that the sequence drops
  auto copy = std::make_unique<DcmItem>(*it->item);
  auto *sq = static_cast<DcmSequenceOfItems *>(t.elem);
  if (!next) {
    // Must come before clear(), which frees the items: registered objects may still point at them.
    DropItemsWithin(sq);
    sq->clear();
  }
  // Until the insert has succeeded the unique_ptr remains the owner, so a refused copy is freed on
  // return.
  if (sq->insert(copy.get()).bad())
    return MC_SYSTEM_ERROR;
  copy.release(); // the sequence owns it now
  return MC_NORMAL_COMPLETION;
}

MC_STATUS WriteInt(int id, unsigned long tag, int value, bool next) {
  Target t;
  MC_STATUS st = ResolveForWrite(id, tag, t);
  if (st != MC_NORMAL_COMPLETION)
    return st;
  // For a sequence the integer is an item identifier, the counterpart of reading one with
  // NumberRead<int>. The other typed setters go through WriteValue and have no such case.
  if (ClassOf(t.elem) == VClass::Sequence)
    return PutItem(t, value, next);
  return PutValue(t.elem, IntValue(value), !next);
}

} // namespace

namespace detail {

// Finds the element of a tag for reading or writing. When the attribute is absent it returns
// MC_INVALID_TAG with object and container already set, and ResolveForWrite and
// MC_Add_Standard_Attribute build on that.
MC_STATUS Resolve(int id, uint32_t tag, Target &t, bool forRead) {
  MC_STATUS st = ResolveObject(id, tag, t, forRead);
  if (st != MC_NORMAL_COMPLETION)
    return st;
  Object &o = *t.obj;
  // Shortcut for repeated calls on one tag, such as a first read followed by Next reads. Only
  // found elements are remembered, so an absent tag is searched for each time. Whoever removes an
  // element must clear this memory, or a freed pointer would be returned here.
  if (o.lastElem && o.lastTag == tag) {
    t.elem = o.lastElem;
    return MC_NORMAL_COMPLETION;
  }
  t.elem = t.cache ? FindIndexed(*t.cache, t.container, tag) : FindElement(t.container, tag);
  if (t.elem) {
    o.lastTag = tag;
    o.lastElem = t.elem;
  }
  return t.elem ? MC_NORMAL_COMPLETION : MC_INVALID_TAG;
}

// Removes the padding that DICOM adds to bring values to an even length: "CT " becomes "CT".
// Leading spaces stay, and null gives an empty string.
std::string TrimRight(const char *s) {
  std::string r = s ? s : "";
  while (!r.empty() && (r.back() == ' ' || r.back() == 0))
    r.pop_back();
  return r;
}

// Either output may be null when the caller wants just the other one.
MC_STATUS AttributeInfo(Target &t, MC_VR *vr, int *count) {
  if (vr)
    *vr = ClassOf(t) == VClass::Sequence ? SQ : ToMcVr(EvrOf(t.elem));
  if (count)
    *count = int(CountOf(t));
  return MC_NORMAL_COMPLETION;
}

MC_STATUS ValueLength(Target &t, int valueNumber, unsigned long *length) {
  if (!length)
    return MC_NULL_POINTER_PARM;
  if (valueNumber < 1)
    return MC_INVALID_ARGUMENT;
  DcmElement *e = t.elem;
  // With an empty attribute, value 1 has length 0 and value 2 gives MC_NO_MORE_VALUES.
  if (ZeroLength(t)) { // an empty value has length 0; reading it says it is empty
    if (valueNumber > 1)
      return MC_NO_MORE_VALUES;
    *length = 0;
    return MC_NORMAL_COMPLETION;
  }
  // Callers count values from 1, the helpers from 0.
  const unsigned long pos = unsigned(valueNumber - 1);
  switch (ClassOf(t)) {
  case VClass::Sequence:
    return MC_INVALID_VR_FOR_TEXT;
  // Binary data count as one value, whose length is that of the whole element in bytes.
  case VClass::Bytes:
    if (pos > 0)
      return MC_NO_MORE_VALUES;
    *length = e->getLength();
    return MC_NORMAL_COMPLETION;
  // The terminating zero is not counted: for "512" the length is 3, and StringRead needs a buffer
  // of 4.
  case VClass::Number: // the length of the value's text, so that a text buffer of it fits
  case VClass::Text: {
    const std::string *s = nullptr;
    MC_STATUS st = TextOf(t, pos, s);
    if (st != MC_NORMAL_COMPLETION)
      return st;
    *length = s->size();
    return MC_NORMAL_COMPLETION;
  }
  }
  return MC_PARSE_ERROR;
}

MC_STATUS StringRead(Target &t, bool next, int size, char *value) {
  if (!value || size <= 0)
    return MC_NULL_POINTER_PARM;
  unsigned long pos = 0;
  if (next) {
    // This inner `next` is the stored position and hides the flag of the same name. Without a
    // stored position a Next read starts at the first value. With two values held, the positions
    // run 0, 1 and then 2, which ends in MC_NO_MORE_VALUES and leaves the cursor where it was.
    const unsigned long *next = t.obj->cursor.find(t.tag);
    pos = next ? *next : 0;
    if (!ZeroLength(t) && pos >= CountOf(t))
      return MC_NO_MORE_VALUES;
  }
  // Moved on before the value is fetched, so after a failure such as MC_BUFFER_TOO_SMALL a Next
  // call goes to the following value; a first read returns to the beginning.
  CursorOf(t) = pos + 1;
  const std::string *text = nullptr;
  MC_STATUS st = TextOf(t, pos, text);
  if (st != MC_NORMAL_COMPLETION)
    return st;
  const std::string &s = *text;
  // Nothing is written to a buffer that is too small; the text is never cut short.
  if (s.size() + 1 > size_t(size))
    return MC_BUFFER_TOO_SMALL;
  memcpy(value, s.data(), s.size());
  value[s.size()] = 0;
  return MC_NORMAL_COMPLETION;
}

template <class T> MC_STATUS NumberRead(Target &t, bool next, T *value) {
  if (!value)
    return MC_NULL_POINTER_PARM;
  unsigned long pos = 0;
  if (next) {
    const unsigned long *next = t.obj->cursor.find(t.tag);
    pos = next ? *next : 0;
    if (!ZeroLength(t) && pos >= CountOf(t))
      return MC_NO_MORE_VALUES;
  }
  CursorOf(t) = pos + 1;
  if (ClassOf(t) == VClass::Sequence) {
    // Decided at compile time because ItemAt fills an int and would not compile for the other
    // types.
    if constexpr (std::is_same_v<T, int>)
      return ItemAt(t, pos, *value);
    else
      return MC_NOT_REPRESENTABLE;
  }
  // Read into a local first, so the caller's variable keeps its old content when the conversion
  // fails.
  T v;
  MC_STATUS st = NumberAt(t, pos, v);
  if (st == MC_NORMAL_COMPLETION)
    *value = v;
  return st;
}

// The template's body is in this source file, so other source files can link only to the types
// instantiated here; a further type needs its own line.
template MC_STATUS NumberRead<short>(Target &, bool, short *);
template MC_STATUS NumberRead<int>(Target &, bool, int *);
template MC_STATUS NumberRead<float>(Target &, bool, float *);
template MC_STATUS NumberRead<double>(Target &, bool, double *);

// Hands the raw value to the callback in pieces of at most 65536 bytes: 150000 bytes arrive as
// 65536, 65536 and 18928, the last one flagged. The callback must not write to the pieces, as the
// const_cast serves only its signature. Its own failure code is not passed on; the caller sees
// MC_CALLBACK_CANNOT_COMPLY.
MC_STATUS FunctionRead(int id, Target &t, void *user, MC_GetValueCallback cb) {
  if (!cb)
    return MC_NULL_POINTER_PARM;
  if (ZeroLength(t))
    return MC_EMPTY_VALUE;
  std::string holder;
  const char *data = nullptr;
  size_t size = 0;
  MC_STATUS st = RawView(t.elem, holder, data, size);
  if (st != MC_NORMAL_COMPLETION)
    return st;
  const size_t piece = 65536;
  size_t off = 0;
  bool first = true;
  do {
    size_t n = std::min(piece, size - off);
    bool last = off + n >= size;
    MC_STATUS r = cb(id, t.tag, user, int(n), const_cast<char *>(data) + off, first, last);
    if (r != MC_NORMAL_COMPLETION)
      return MC_CALLBACK_CANNOT_COMPLY;
    off += n;
    first = false;
  } while (off < size);
  return MC_NORMAL_COMPLETION;
}

// Collects the pieces and stores them in one go after the one flagged last, so a callback that
// fails midway leaves the element's value as it was. The loop has no other normal end: the
// callback must set the last flag at some point. A piece without data or with a length of 0 adds
// nothing.
MC_STATUS FunctionWrite(int id, Target &t, void *user, MC_SetValueCallback cb) {
  if (!cb)
    return MC_NULL_POINTER_PARM;
  std::string bytes;
  int first = 1;
  for (;;) {
    int len = 0, last = 0;
    void *data = nullptr;
    MC_STATUS r = cb(id, t.tag, first, user, &len, &data, &last);
    if (r != MC_NORMAL_COMPLETION)
      return MC_CALLBACK_CANNOT_COMPLY;
    // a value handed over in one piece goes to the element without a copy between
    if (first && last)
      return PutRaw(t.elem, len > 0 && data ? static_cast<const char *>(data) : "",
                    len > 0 && data ? size_t(len) : 0);
    // Copied at once, so the callback may reuse its buffer for the next piece.
    if (len > 0 && data)
      bytes.append(static_cast<const char *>(data), size_t(len));
    first = 0;
    if (last)
      break;
  }
  return PutRaw(t.elem, bytes);
}

} // namespace detail

// ---- standard attributes

MC_STATUS MC_Get_Attribute_Info(int id, unsigned long tag, MC_VR *vr, int *count) {
  Target t;
  MC_STATUS st = Resolve(id, uint32_t(tag), t, true);
  return st != MC_NORMAL_COMPLETION ? st : AttributeInfo(t, vr, count);
}

MC_STATUS MC_Get_Value_Count(int id, unsigned long tag, int *count) {
  if (!count)
    return MC_NULL_POINTER_PARM;
  Target t;
  MC_STATUS st = Resolve(id, uint32_t(tag), t, true);
  if (st != MC_NORMAL_COMPLETION)
    return st;
  *count = int(CountOf(t));
  // The count is stored in this case too: an empty attribute gives 0 together with MC_EMPTY_VALUE,
  // so callers must not take that status for an absent attribute, which is MC_INVALID_TAG.
  return *count == 0 ? MC_EMPTY_VALUE : MC_NORMAL_COMPLETION;
}

MC_STATUS MC_Get_Value_Length(int id, unsigned long tag, int valueNumber, unsigned long *length) {
  Target t;
  MC_STATUS st = Resolve(id, uint32_t(tag), t, true);
  return st != MC_NORMAL_COMPLETION ? st : ValueLength(t, valueNumber, length);
}

MC_STATUS MC_Add_Standard_Attribute(int id, unsigned long tag) {
  Target t;
  MC_STATUS st = Resolve(id, uint32_t(tag), t);
  // Only a bad identifier ends the call here. An absent attribute is the expected case, and one
  // that was found makes AddStandard answer MC_TAG_ALREADY_EXISTS.
  if (st == MC_INVALID_OBJECT_ID)
    return st;
  return AddStandard(t);
}

MC_STATUS MC_Delete_Attribute(int id, unsigned long tag) {
  Target t;
  MC_STATUS st = Resolve(id, uint32_t(tag), t);
  if (st != MC_NORMAL_COMPLETION)
    return st;
  // Identifiers of items inside the attribute have to go while those items still exist.
  DropItemsWithin(t.elem);
  // remove() only detaches the element and hands it back, so it is freed here.
  DcmElement *e = t.container->remove(t.elem);
  delete e;
  // Resolve has just remembered this very element, so the memory must be dropped along with it.
  // Erasing the cursor makes Next reads start at the first value if the attribute is added again.
  t.obj->forget();
  t.obj->cursor.erase(t.tag);
  return MC_NORMAL_COMPLETION;
}

// Defines the first and Next getter of one number type. Both share NumberRead, where the flag
// decides between starting over and continuing from the cursor.
#define VELM_READ_PAIR(NAME, TYPE)                                                                           \
  MC_STATUS MC_Get_Value_To_##NAME(int id, unsigned long tag, TYPE *value) {                                 \
    Target t;                                                                                                \
    MC_STATUS st = Resolve(id, uint32_t(tag), t, true);                                                      \
    return st != MC_NORMAL_COMPLETION ? st : NumberRead(t, false, value);                                    \
  }                                                                                                          \
  MC_STATUS MC_Get_Next_Value_To_##NAME(int id, unsigned long tag, TYPE *value) {                            \
    Target t;                                                                                                \
    MC_STATUS st = Resolve(id, uint32_t(tag), t, true);                                                      \
    return st != MC_NORMAL_COMPLETION ? st : NumberRead(t, true, value);                                     \
  }

VELM_READ_PAIR(ShortInt, short)
VELM_READ_PAIR(Int, int)
VELM_READ_PAIR(Float, float)
VELM_READ_PAIR(Double, double)
#undef VELM_READ_PAIR

MC_STATUS MC_Get_Value_To_String(int id, unsigned long tag, int size, char *value) {
  Target t;
  MC_STATUS st = Resolve(id, uint32_t(tag), t, true);
  return st != MC_NORMAL_COMPLETION ? st : StringRead(t, false, size, value);
}

MC_STATUS MC_Get_Next_Value_To_String(int id, unsigned long tag, int size, char *value) {
  Target t;
  MC_STATUS st = Resolve(id, uint32_t(tag), t, true);
  return st != MC_NORMAL_COMPLETION ? st : StringRead(t, true, size, value);
}

MC_STATUS MC_Get_Value_To_Function(int id, unsigned long tag, void *userInfo, MC_GetValueCallback callback) {
  Target t;
  MC_STATUS st = Resolve(id, uint32_t(tag), t, true);
  return st != MC_NORMAL_COMPLETION ? st : FunctionRead(id, t, userInfo, callback);
}

MC_STATUS MC_Set_Value_From_String(int id, unsigned long tag, const char *value) {
  return WriteValue(id, tag, TextValue(value), false);
}
MC_STATUS MC_Set_Next_Value_From_String(int id, unsigned long tag, const char *value) {
  return WriteValue(id, tag, TextValue(value), true);
}
MC_STATUS MC_Set_Value_From_ShortInt(int id, unsigned long tag, short value) {
  return WriteValue(id, tag, IntValue(value), false);
}
MC_STATUS MC_Set_Next_Value_From_ShortInt(int id, unsigned long tag, short value) {
  return WriteValue(id, tag, IntValue(value), true);
}
// Goes through WriteInt, so on a sequence attribute the value is taken as an item identifier and a
// copy of that item becomes the sequence's only one; the Next form below appends instead.
MC_STATUS MC_Set_Value_From_Int(int id, unsigned long tag, int value) {
  return WriteInt(id, tag, value, false);
}
MC_STATUS MC_Set_Next_Value_From_Int(int id, unsigned long tag, int value) {
  return WriteInt(id, tag, value, true);
}
MC_STATUS MC_Set_Value_From_Float(int id, unsigned long tag, float value) {
  return WriteValue(id, tag, RealValue(value), false);
}
MC_STATUS MC_Set_Next_Value_From_Float(int id, unsigned long tag, float value) {
  return WriteValue(id, tag, RealValue(value), true);
}
MC_STATUS MC_Set_Value_From_Double(int id, unsigned long tag, double value) {
  return WriteValue(id, tag, RealValue(value), false);
}
MC_STATUS MC_Set_Next_Value_From_Double(int id, unsigned long tag, double value) {
  return WriteValue(id, tag, RealValue(value), true);
}

// Leaves the attribute present but empty, adding it when absent, whereas MC_Delete_Attribute takes
// it out altogether. On a sequence, clear() frees the items, so their identifiers are dropped
// first.
MC_STATUS MC_Set_Value_To_NULL(int id, unsigned long tag) {
  Target t;
  MC_STATUS st = ResolveForWrite(id, tag, t);
  if (st != MC_NORMAL_COMPLETION)
    return st;
  DropItemsWithin(t.elem);
  return FromCondition(t.elem->clear());
}

// An absent attribute is added before the callback first runs, so it remains, empty, if the
// callback then fails.
MC_STATUS MC_Set_Value_From_Function(int id, unsigned long tag, void *userInfo,
                                     MC_SetValueCallback callback) {
  Target t;
  MC_STATUS st = ResolveForWrite(id, tag, t);
  return st != MC_NORMAL_COMPLETION ? st : FunctionWrite(id, t, userInfo, callback);
}

} // namespace plat
