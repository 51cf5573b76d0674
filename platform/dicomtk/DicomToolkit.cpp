// The DICOM toolkit over DCMTK. Objects live in one table keyed by identifier;
// the table is locked only while an identifier is looked up, made or freed, so
// objects themselves are used by one thread at a time, as the callers promise.

#include "platform/dicomtk/DicomToolkit.h"
#include "platform/dicomtk/J2kDecoder.h"

#include "platform/rtl/SysUtils.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcdicent.h>
#include <dcmtk/dcmdata/dcdict.h>
#include <dcmtk/dcmdata/dcbytstr.h>
#include <dcmtk/dcmdata/dcmetinf.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcistrma.h>
#include <dcmtk/dcmdata/dcostrma.h>
#include <dcmtk/dcmdata/dccodec.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>
#include <dcmtk/dcmdata/dcrledrg.h>
#include <dcmtk/dcmjpeg/djdecode.h>
#include <dcmtk/dcmjpeg/djencode.h>
#include <dcmtk/dcmjpeg/djrplol.h>
#include <dcmtk/dcmjpeg/djrploss.h>
#include <dcmtk/dcmdata/dcrleerg.h>
#include <dcmtk/dcmdata/dcsequen.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmdata/dcvrat.h>
#include <dcmtk/dcmdata/dcxfer.h>
#include <dcmtk/oflog/oflog.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <exception>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace plat {

namespace {

// ---------------------------------------------------------------- objects

enum class Kind { File, Message, Item };
// The four ways a value is handled here: Text through DCMTK's strings, Number through the typed
// getters and range checks, Bytes as one opaque value whatever its length, and Sequence as items
// reached by identifier. classOf picks the class from the element's value representation, and most
// read and write paths branch on it first.
enum class VClass { Text, Number, Bytes, Sequence };

// What the read calls find out about one element, so that the several calls
// that read one attribute (its count, its length, its value) ask DCMTK once.
// Valid while the element is unchanged: whatever may change an object's data
// goes through find(), which drops the object's cache.
struct ReadCache {
  // The tags and elements of a container, made on its first read: a lookup
  // then costs a short scan instead of DCMTK's search.
  struct Index {
    // The container the two lists below were built from. Null or a different container makes
    // findIndexed rebuild them, so resetting this one pointer is enough to invalidate the index.
    DcmItem *container = nullptr;
    // Runs parallel to elems: tags[k] is the tag of elems[k], in the container's own order. Both
    // are filled together in findIndexed and must stay the same length.
    std::vector<uint32_t> tags;
    std::vector<DcmElement *> elems;
  } index[2]; // meta information and data set, or the item
  // The element the fields below describe. cacheOf compares it with the element at hand and resets
  // the answers when they differ, so it acts as the key of the whole record.
  DcmElement *elem = nullptr;
  VClass cls = VClass::Text;
  signed char empty = -1; // length 0; -1: not asked yet
  bool haveCount = false;
  // Meaningful only while haveCount is true; see countOf for what counts as a value in each class.
  unsigned long count = 0;
  bool haveText = false;
  unsigned long textPos = 0;
  // The status that belongs to textPos is remembered along with the text, so asking again for a
  // value that is empty, null or past the end gives the same status without another call to DCMTK.
  int textStatus = 0;
  std::string text;
  // Resets the keys and leaves the answers as they are: with elem null, cacheOf clears the flags
  // at the next use, and with the container pointers null, findIndexed refills the lists. The
  // vectors keep their capacity, which spares an allocation when reads and writes alternate on one
  // object.
  void clear() {
    elem = nullptr;
    index[0].container = index[1].container = nullptr;
  }
};

// One entry of the identifier table. Files and messages use ff and differ mainly in kind, which
// MC_Message_To_File and MC_File_To_Message switch in place under the same identifier. Items use
// item, which points either at ownItem or into a sequence that another object owns.
struct Object {
  Kind kind = Kind::Message;
  std::unique_ptr<DcmFileFormat> ff; // files and messages
  // Null for a borrowed item. dropItemsWithin relies on this: an item the object owns itself
  // survives when some sequence is freed, while a borrowed one must leave the table with the
  // sequence.
  std::unique_ptr<DcmItem> ownItem;  // items made by MC_Open_Item
  DcmItem *item = nullptr;           // the item (own or inside a sequence)
  // The identifier of the outermost object that owns the data, not of the item in between. An item
  // read from file 5 has parent 5, and an item nested inside that item has parent 5 too, so
  // freeing the file removes both, while freeing the outer item leaves the nested one usable. It
  // is -1 for items that own themselves.
  int parent = -1;                   // object whose sequence holds a borrowed item
  std::string fileName;
  // Set by MC_Stream_To_Message, MC_Set_Message_Transfer_Syntax and MC_Duplicate_Message. For a
  // file the syntax comes from the meta information instead, see objectXfer.
  TRANSFER_SYNTAX ts = INVALID_TRANSFER_SYNTAX; // messages only; invalid = not set
  // Next value index per tag, ordered by tag; attributes are mostly read in
  // tag order, so new entries go to the end.
  struct Cursors {
    // Sorted by tag with one entry per tag; at() depends on that order for its binary search. The
    // number is the 0-based position that the next sequential read will take.
    std::vector<std::pair<uint32_t, unsigned long>> list;
    // Gives the entry of the tag or the place where it would have to be inserted. When the tag
    // lies behind the last entry, the end is returned without a search, which makes reading in
    // ascending tag order cheap.
    std::vector<std::pair<uint32_t, unsigned long>>::iterator at(uint32_t tag) {
      if (list.empty() || list.back().first < tag)
        return list.end();
      return std::lower_bound(list.begin(), list.end(), tag,
                              [](const std::pair<uint32_t, unsigned long> &p, uint32_t t) { return p.first < t; });
    }
    // Looks without inserting, so that asking for the next value of an attribute not read before
    // creates no entry. Null means that reading starts at position 0.
    unsigned long *find(uint32_t tag) {
      auto it = at(tag);
      return it != list.end() && it->first == tag ? &it->second : nullptr;
    }
    // Inserts a zero entry when there is none. The reference points into a vector, so it must be
    // used at once: a later insertion for another tag may move the entries.
    unsigned long &operator[](uint32_t tag) {
      auto it = at(tag);
      if (it == list.end() || it->first != tag)
        it = list.emplace(it, tag, 0);
      return it->second;
    }
    // Needed when an attribute is deleted or replaced by one of another representation: a later
    // read of the next value would otherwise go on at the position reached in the old values.
    void erase(uint32_t tag) {
      auto it = at(tag);
      if (it != list.end() && it->first == tag)
        list.erase(it);
    }
    void clear() { list.clear(); }
  } cursor;
  // These are stored but not called in this file. Their presence is what counts: with a
  // decompressor, frameRead decodes the frames instead of handing out the compressed bytes, and
  // with a compressor, MC_Close_Encapsulated_Value encodes the frames instead of wrapping them as
  // they are.
  MC_CodecCallback compressor = nullptr, decompressor = nullptr;
  // The 0-based frame that the next sequential encapsulated read will take. frameRead sets it to
  // one behind the frame asked for, also when that read fails afterwards.
  unsigned long nextFrame = 0;              // of the encapsulated reads
  // Frames gathered by frameWrite until MC_Close_Encapsulated_Value builds the pixel data from
  // them. The data set is not touched before that.
  std::vector<std::string> pendingFrames;   // of the encapsulated writes
  std::string service;
  int command = 0;
  // Holds the result of the last failed MC_Validate_Attribute. The caller gets a pointer to this
  // very field, so what it points at lives as long as the object and is overwritten by the next
  // failed validation.
  VAL_ERR valErr{0, MC_NORMAL_COMPLETION};
  // The element found last: callers read one attribute with several calls.
  uint32_t lastTag = 0;
  // Unlike the read cache, this pointer survives find(), so a write can reuse the element a read
  // has just found. The price is that code which frees, replaces or adds elements has to call
  // forget() itself, or a later resolve would return a dangling or outdated element.
  DcmElement *lastElem = nullptr;
  ReadCache values;
  // To be called after a change of the set of elements in the object, such as an insertion, a
  // removal or a whole new data set. Changing just the value of an existing element does not need
  // it.
  void forget() {
    lastElem = nullptr;
    values.clear();
  }
};

// The process-wide state. The lock guards the table and the library fields below alike, but not
// the contents of the objects, whose addresses stay fixed in the table because it holds them by
// pointer.
struct Registry {
  std::mutex lock;
  std::unordered_map<int, std::unique_ptr<Object>> objects;
  // Starts at 1 and grows with each insertion, so 0 is not handed out and a freed identifier is
  // not soon given to another object.
  int nextId = 1;
  // Bumped whenever an object leaves the table: a remembered lookup is stale then.
  std::atomic<unsigned long> erasures{0};
  // library state
  bool iniSet = false, initialized = false;
  std::string iniPath;
  // Section name, then key, then value, as parseIni delivers them. Names are matched exactly,
  // including upper and lower case.
  std::map<std::string, std::map<std::string, std::string>> ini;
  std::map<int, std::string> config;
  // Application identifiers and their trimmed titles. As long as one is left here,
  // MC_Library_Release refuses to release the library.
  std::map<int, std::string> apps;
  int nextApp = 1;
};

// Never destroyed: objects that are released at process end still reach it.
Registry &reg() {
  static Registry *r = new Registry;
  return *r;
}

// DCMTK reports parse warnings on the console; the program shows its own texts.
void quietOnce() {
  // Several entry points call this because a caller may create a file or a message without
  // initializing the library first. The once flag makes the repeated calls cheap and keeps the
  // codecs from being registered twice when threads start together.
  static std::once_flag once;
  std::call_once(once, [] {
    // Raises the threshold of DCMTK's log to fatal messages, before the codecs are registered and
    // before anything is parsed.
    OFLog::configure(OFLogger::FATAL_LOG_LEVEL);
    // the decoders behind the standard and RLE codecs
    DJDecoderRegistration::registerCodecs();
    DcmRLEDecoderRegistration::registerCodecs();
    // copies keep their UIDs: the callers decide about new ones
    DJEncoderRegistration::registerCodecs(ECC_lossyYCbCr, EUC_never);
    DcmRLEEncoderRegistration::registerCodecs(OFFalse);
    // Registered after the codecs, so that the matching cleanup runs at normal process end. It
    // stands inside the once block, so it is registered a single time as well.
    std::atexit([] {
      DJDecoderRegistration::cleanup();
      DcmRLEDecoderRegistration::cleanup();
      DJEncoderRegistration::cleanup();
      DcmRLEEncoderRegistration::cleanup();
    });
  });
}

// Tells whether DCMTK found its data dictionary. Without it a standard tag has no known value
// representation, and addStandard would reject the attributes it is asked to add.
bool dictionaryLoaded() { return dcmDataDict.isDictionaryLoaded(); }

// The lock covers the search only. The returned pointer is used without it, which works because an
// object is used by one thread at a time and must not be freed while a call on it is running.
Object *lookup(int id) {
  Registry &r = reg();
  std::lock_guard<std::mutex> g(r.lock);
  auto it = r.objects.find(id);
  return it == r.objects.end() ? nullptr : it->second.get();
}

// The object of an identifier for any use: its read cache is dropped, since
// the caller may change the object's data.
Object *find(int id) {
  Object *o = lookup(id);
  if (o)
    o->values.clear();
  return o;
}

// The object of an identifier for the reads of standard attributes, which
// keep the read cache. The last lookup of the thread is remembered until an
// object leaves the table.
Object *findForRead(int id) {
  struct Last {
    int id = 0;
    Object *obj = nullptr;
    unsigned long erasures = 0;
  };
  thread_local Last last;
  // The counter is read before the lookup. If an object leaves the table between the two steps,
  // the remembered entry carries the older number and fails the comparison at the next call;
  // reading it afterwards could mark a stale pointer as current.
  const unsigned long erasures = reg().erasures.load(std::memory_order_acquire);
  // A failed lookup is not reused, because an object with that identifier may be added later and
  // insertions do not change the counter.
  if (last.obj && last.id == id && last.erasures == erasures)
    return last.obj;
  Object *o = lookup(id);
  last = Last{id, o, erasures};
  return o;
}

// Takes ownership and returns the new identifier. Insertion leaves the erasure counter alone,
// since pointers remembered by findForRead stay valid when the table grows.
int insertObject(std::unique_ptr<Object> o) {
  Registry &r = reg();
  std::lock_guard<std::mutex> g(r.lock);
  int id = r.nextId++;
  if (r.nextId < 0)
    r.nextId = 1;
  r.objects.emplace(id, std::move(o));
  return id;
}

void eraseObject(int id) {
  Registry &r = reg();
  std::lock_guard<std::mutex> g(r.lock);
  // Counted up before the object is destroyed and while the lock is held, so that the lookups
  // remembered in other threads stop matching. The release order pairs with the acquire in
  // findForRead.
  r.erasures.fetch_add(1, std::memory_order_release);
  r.objects.erase(id);
  // items borrowed from this object's sequences die with it
  for (auto it = r.objects.begin(); it != r.objects.end();)
    if (it->second->parent == id)
      it = r.objects.erase(it);
    else
      ++it;
}

// Collects the items at any depth below an object. Children are recorded only if their container
// is a real sequence; the meta information and the data set below a file format, or the fragments
// of compressed pixel data, are walked through but not recorded, since no identifiers are handed
// out for them.
void itemsWithin(DcmObject *o, std::unordered_set<const DcmObject *> &out) {
  if (o->isLeaf())
    return;
  const bool sequence = o->ident() == EVR_SQ;
  for (DcmObject *c = o->nextInContainer(nullptr); c; c = o->nextInContainer(c)) {
    if (sequence)
      out.insert(c);
    itemsWithin(c, out);
  }
}

// Called before a part of an object's data is freed (an element, a data set):
// the identifiers handed out for the items inside it go with them, since the
// sequences own those items. A plain element costs nothing.
void dropItemsWithin(DcmObject *gone) {
  // Gathered before the lock is taken, as walking a large data set may take a while and needs
  // nothing from the table.
  std::unordered_set<const DcmObject *> items;
  itemsWithin(gone, items);
  if (items.empty())
    return;
  Registry &r = reg();
  std::lock_guard<std::mutex> g(r.lock);
  // Bumped even if no identifier turns out to refer to these items. That costs the threads one
  // extra lookup and does no other harm.
  r.erasures.fetch_add(1, std::memory_order_release);
  for (auto it = r.objects.begin(); it != r.objects.end();)
    if (it->second->kind == Kind::Item && !it->second->ownItem && items.count(it->second->item))
      it = r.objects.erase(it);
    else
      ++it;
}

// Chooses where a tag lives. Group 0x0002 belongs to the file meta information and other groups to
// the data set, but an item has a single container, so there the group is not looked at. For
// example 0x00020010 in a file goes to the meta information, 0x00100010 to the data set.
DcmItem *containerFor(Object &o, uint32_t tag) {
  if (o.kind == Kind::Item)
    return o.item;
  if ((tag >> 16) == 0x0002)
    return o.ff->getMetaInfo();
  return o.ff->getDataset();
}

DcmTagKey keyOf(uint32_t tag) { return DcmTagKey(Uint16(tag >> 16), Uint16(tag & 0xFFFF)); }

// Searches the top level only, since the last argument turns off the descent into sequences. An
// attribute inside an item has to be read through that item's identifier.
DcmElement *findElement(DcmItem *c, uint32_t tag) {
  DcmElement *e = nullptr;
  if (c->findAndGetElement(keyOf(tag), e, OFFalse).bad())
    return nullptr;
  return e;
}

// The element of a tag in a container through the read cache's index.
DcmElement *findIndexed(ReadCache &c, DcmItem *container, uint32_t tag) {
  // Two slots, because reads of one file may alternate between meta information and data set; with
  // one slot each switch would rebuild the lists.
  ReadCache::Index &ix = c.index[(tag >> 16) == 0x0002 ? 0 : 1];
  if (ix.container != container) {
    ix.container = container;
    ix.tags.clear();
    ix.elems.clear();
    for (DcmObject *o = container->nextInContainer(nullptr); o; o = container->nextInContainer(o)) {
      // Packs group and element into one number, as the callers write tags: (0010,0020) becomes
      // 0x00100020. This is the inverse of keyOf.
      ix.tags.push_back(uint32_t(o->getGTag()) << 16 | o->getETag());
      ix.elems.push_back(static_cast<DcmElement *>(o));
    }
  }
  for (size_t k = 0; k < ix.tags.size(); ++k)
    if (ix.tags[k] == tag)
      return ix.elems[k];
  return nullptr;
}

// Reduces DCMTK's many conditions to three statuses: success, memory exhausted as a system error,
// and everything else as a parse error. Callers that need a finer answer test for the case before
// they call DCMTK.
MC_STATUS fromCondition(const OFCondition &c) {
  if (c.good())
    return MC_NORMAL_COMPLETION;
  if (c == EC_MemoryExhausted)
    return MC_SYSTEM_ERROR;
  return MC_PARSE_ERROR;
}

// Cuts a text that is too long and terminates the result in each case. The size must be at least
// 1, because size - 1 is taken as unsigned; the callers check that first, and most also return
// MC_BUFFER_TOO_SMALL before a cut could happen.
void copyOut(const std::string &s, char *buf, int size) {
  size_t n = std::min<size_t>(s.size(), size_t(size - 1));
  memcpy(buf, s.data(), n);
  buf[n] = 0;
}

// ---------------------------------------------------------------- value representations

MC_VR toMcVr(DcmEVR evr) {
  // DCMTK has internal representations for cases the dictionary leaves open, and they are folded
  // into the nearest real one: xs into US, ox and px into OB, lt into OW, up into UL. What is not
  // listed becomes UNKNOWN_VR, which classOf then treats as plain bytes.
  switch (evr) {
  case EVR_AE: return AE;
  case EVR_AS: return AS;
  case EVR_CS: return CS;
  case EVR_DA: return DA;
  case EVR_DS: return DS;
  case EVR_DT: return DT;
  case EVR_IS: return IS;
  case EVR_LO: return LO;
  case EVR_LT: return LT;
  case EVR_PN: return PN;
  case EVR_SH: return SH;
  case EVR_ST: return ST;
  case EVR_TM: return TM;
  case EVR_UC: return UC;
  case EVR_UT: return UT;
  case EVR_UI: return UI;
  case EVR_UR: return UR;
  case EVR_SS: return SS;
  case EVR_US: case EVR_xs: return US;
  case EVR_AT: return AT;
  case EVR_SL: return SL;
  case EVR_UL: case EVR_up: return UL;
  case EVR_FL: return FL;
  case EVR_FD: return FD;
  case EVR_SV: return SV;
  case EVR_UV: return UV;
  case EVR_OB: case EVR_ox: case EVR_px: return OB;
  case EVR_OW: case EVR_lt: return OW;
  case EVR_OD: return OD;
  case EVR_OF: return OF;
  case EVR_OL: return OL;
  case EVR_OV: return OV;
  case EVR_SQ: case EVR_pixelSQ: return SQ;
  default: return UNKNOWN_VR;
  }
}

bool toEvr(int vr, DcmEVR &evr) {
  // The position in the table is the number of the MC_VR value, so the order must follow that
  // enumeration exactly. For example number 0 gives AE and number 28 gives SQ. Inserting an entry
  // in the middle would shift the meaning of the ones behind it.
  static const DcmEVR table[] = {EVR_AE, EVR_AS, EVR_CS, EVR_DA, EVR_DS, EVR_DT, EVR_IS,
                                 EVR_LO, EVR_LT, EVR_PN, EVR_SH, EVR_ST, EVR_TM, EVR_UC,
                                 EVR_UT, EVR_UI, EVR_SS, EVR_US, EVR_AT, EVR_SL, EVR_UL,
                                 EVR_FL, EVR_FD, EVR_UN, EVR_OB, EVR_OW, EVR_OD, EVR_OF,
                                 EVR_SQ, EVR_OL, EVR_UR, EVR_OV, EVR_SV, EVR_UV};
  // The number comes straight from the caller as an enumeration value, and an enumeration can hold
  // numbers without a name, so both ends of the table are checked before it is indexed.
  if (vr < 0 || vr >= int(sizeof(table) / sizeof(table[0])))
    return false;
  evr = table[vr];
  return true;
}

DcmEVR evrOf(DcmElement *e) { return e->getTag().getEVR(); }

// Looks first at what kind of object DCMTK made of the element and only then at its
// representation: an element can be a sequence object although its tag carries another
// representation, and the casts to DcmSequenceOfItems elsewhere depend on this answer.
VClass classOf(DcmElement *e) {
  if (e->ident() == EVR_SQ || e->ident() == EVR_pixelSQ)
    return VClass::Sequence;
  switch (toMcVr(evrOf(e))) {
  case SS: case US: case AT: case SL: case UL: case FL: case FD: case SV: case UV:
    return VClass::Number;
  case OB: case OW: case OD: case OF: case OL: case OV: case UNKNOWN_VR:
    return VClass::Bytes;
  case SQ:
    return VClass::Sequence;
  default:
    return VClass::Text;
  }
}

// Text VRs whose value is one text, backslashes included.
bool singleValuedText(DcmEVR evr) {
  // For these the backslash is an ordinary character. Reading takes the whole text as value 1,
  // checking does not split it, and appending a next value joins the texts instead of adding a
  // second value.
  return evr == EVR_LT || evr == EVR_ST || evr == EVR_UT || evr == EVR_UR;
}

// The raw value bytes in the machine's byte order, where the element keeps
// them (valid while the element is unchanged); holder is not used.
MC_STATUS rawView(DcmElement *e, std::string &holder, const char *&data, size_t &size) {
  VClass c = classOf(e);
  if (c == VClass::Sequence)
    return MC_INVALID_VR_FOR_TEXT;
  if (c == VClass::Text) {
    char *s = nullptr;
    Uint32 len = 0;
    if (e->getString(s, len).bad())
      return MC_PARSE_ERROR;
    // Text is copied into holder, and data then points into that copy, so for text the view lives
    // as long as the caller's holder. Binary values further down are pointed at where the element
    // keeps them.
    holder.assign(s ? s : "", s ? len : 0);
    data = holder.data();
    size = holder.size();
    return MC_NORMAL_COMPLETION;
  }
  const Uint32 len = e->getLength();
  void *p = nullptr;
  OFCondition cond;
  // The getter has to match the element's class, since DCMTK answers a getter of the wrong type
  // with an error. The typed getters also make sure that the values are in the machine's byte
  // order.
  switch (evrOf(e)) {
  case EVR_OW: case EVR_lt: case EVR_US: case EVR_xs: case EVR_AT: {
    Uint16 *v = nullptr;
    cond = e->getUint16Array(v);
    p = v;
    break;
  }
  case EVR_SS: { Sint16 *v = nullptr; cond = e->getSint16Array(v); p = v; break; }
  case EVR_UL: case EVR_up: case EVR_OL: { Uint32 *v = nullptr; cond = e->getUint32Array(v); p = v; break; }
  case EVR_SL: { Sint32 *v = nullptr; cond = e->getSint32Array(v); p = v; break; }
  case EVR_FL: case EVR_OF: { Float32 *v = nullptr; cond = e->getFloat32Array(v); p = v; break; }
  case EVR_FD: case EVR_OD: { Float64 *v = nullptr; cond = e->getFloat64Array(v); p = v; break; }
  case EVR_SV: { Sint64 *v = nullptr; cond = e->getSint64Array(v); p = v; break; }
  case EVR_UV: case EVR_OV: { Uint64 *v = nullptr; cond = e->getUint64Array(v); p = v; break; }
  default: { Uint8 *v = nullptr; cond = e->getUint8Array(v); p = v; break; }
  }
  if (cond.bad())
    return MC_PARSE_ERROR;
  data = static_cast<const char *>(p ? p : "");
  // A null array means there is no value; it is turned into an empty view with a non-null pointer,
  // so that callers can build a string from it without a test of their own.
  size = p ? len : 0;
  return MC_NORMAL_COMPLETION;
}

// Copies what rawView shows, for callers that change or replace the element while they still need
// its old value. On failure out is left as it was.
MC_STATUS rawBytes(DcmElement *e, std::string &out) {
  std::string holder;
  const char *data = nullptr;
  size_t size = 0;
  MC_STATUS st = rawView(e, holder, data, size);
  if (st == MC_NORMAL_COMPLETION)
    out.assign(data, size);
  return st;
}

// Puts raw bytes (machine byte order) as the whole value of an element.
MC_STATUS putRaw(DcmElement *e, const std::string &b) {
  OFCondition c;
  const Uint32 n = Uint32(b.size());
  switch (evrOf(e)) {
  case EVR_OW: case EVR_lt: case EVR_US: case EVR_xs: case EVR_AT:
    // The byte count must be a whole number of values: 7 bytes for a two-byte representation are
    // rejected here, since the division would otherwise drop the last byte silently. The cases
    // below do the same for widths of 4 and 8.
    if (n % 2) return MC_INVALID_VALUE_FOR_VR;
    c = e->putUint16Array(reinterpret_cast<const Uint16 *>(b.data()), n / 2);
    break;
  case EVR_SS:
    if (n % 2) return MC_INVALID_VALUE_FOR_VR;
    c = e->putSint16Array(reinterpret_cast<const Sint16 *>(b.data()), n / 2);
    break;
  case EVR_UL: case EVR_up: case EVR_OL:
    if (n % 4) return MC_INVALID_VALUE_FOR_VR;
    c = e->putUint32Array(reinterpret_cast<const Uint32 *>(b.data()), n / 4);
    break;
  case EVR_SL:
    if (n % 4) return MC_INVALID_VALUE_FOR_VR;
    c = e->putSint32Array(reinterpret_cast<const Sint32 *>(b.data()), n / 4);
    break;
  case EVR_FL: case EVR_OF:
    if (n % 4) return MC_INVALID_VALUE_FOR_VR;
    c = e->putFloat32Array(reinterpret_cast<const Float32 *>(b.data()), n / 4);
    break;
  case EVR_FD: case EVR_OD:
    if (n % 8) return MC_INVALID_VALUE_FOR_VR;
    c = e->putFloat64Array(reinterpret_cast<const Float64 *>(b.data()), n / 8);
    break;
  case EVR_SV: case EVR_UV: case EVR_OV:
    return MC_INVALID_VR_CODE;
  case EVR_SQ:
    return MC_INVALID_VR_CODE;
  default:
    // Text goes in with its explicit length, and OB and unknown representations as single bytes,
    // so no byte count is refused here.
    if (classOf(e) == VClass::Text)
      c = e->putString(b.data(), n);
    else
      c = e->putUint8Array(reinterpret_cast<const Uint8 *>(b.data()), n);
  }
  return fromCondition(c);
}

// ---- the element being read, with what is known about it

struct Target {
  Object *obj = nullptr;
  DcmItem *container = nullptr;
  DcmElement *elem = nullptr;
  uint32_t tag = 0;
  // Set only by resolveObject for reads. When it is null the answers go into local, which starts
  // empty with each call, so a write or a private read does not see what an earlier call found
  // out.
  ReadCache *cache = nullptr; // the object's, when the call keeps it
  ReadCache local;            // otherwise this call's own
};

ReadCache &cacheOf(Target &t) {
  ReadCache &c = t.cache ? *t.cache : t.local;
  // A different element than last time means that the remembered answers belong to something else.
  // The class is worked out at once because nearly every user needs it; the other answers are
  // fetched when first asked for.
  if (c.elem != t.elem) {
    c.elem = t.elem;
    c.cls = classOf(t.elem);
    c.empty = -1;
    c.haveCount = false;
    c.haveText = false;
  }
  return c;
}

VClass classOf(Target &t) { return cacheOf(t).cls; }

// The element's length is 0 (for texts: nothing but padding).
bool zeroLength(Target &t) {
  ReadCache &c = cacheOf(t);
  // The three states keep the length from being asked twice. For text the length can be costly, as
  // DCMTK may have to normalise the value first.
  if (c.empty < 0)
    c.empty = t.elem->getLength() == 0 ? 1 : 0;
  return c.empty != 0;
}

// The number of values: items of a sequence, one for bytes, else the VM;
// none for an empty value.
unsigned long countOf(Target &t) {
  ReadCache &c = cacheOf(t);
  if (!c.haveCount) {
    if (c.cls == VClass::Sequence)
      c.count = static_cast<DcmSequenceOfItems *>(t.elem)->card();
    else if (zeroLength(t))
      c.count = 0;
    else
      c.count = c.cls == VClass::Bytes ? 1 : t.elem->getVM();
    c.haveCount = true;
  }
  return c.count;
}

// One value as text (index 0-based); out points at it on success.
MC_STATUS textOf(Target &t, unsigned long pos, const std::string *&out) {
  ReadCache &c = cacheOf(t);
  // Only the text of one position is kept, which suits the usual pattern of asking for the length
  // of value n and then for value n itself.
  if (!c.haveText || c.textPos != pos) {
    c.haveText = true;
    c.textPos = pos;
    DcmElement *e = t.elem;
    // The order of these tests decides the status. Bytes and sequences have no text, an empty
    // element reports that it is empty even for a high position, and only then is the position
    // compared with the count. An empty text between backslashes, as the second value of "A\\B",
    // exists but is null.
    if (c.cls == VClass::Bytes || c.cls == VClass::Sequence)
      c.textStatus = MC_INVALID_VR_FOR_TEXT;
    else if (zeroLength(t))
      c.textStatus = MC_EMPTY_VALUE;
    else if (pos >= countOf(t))
      c.textStatus = MC_NO_MORE_VALUES;
    else if (c.cls == VClass::Text && singleValuedText(evrOf(e)) ? e->getOFStringArray(c.text, OFTrue).bad()
                                                                  : e->getOFString(c.text, pos, OFTrue).bad())
      c.textStatus = MC_PARSE_ERROR;
    else if (c.cls == VClass::Text && c.text.empty())
      c.textStatus = MC_NULL_VALUE;
    else
      c.textStatus = MC_NORMAL_COMPLETION;
  }
  out = &c.text;
  return c.textStatus;
}

// Counts with a target of its own and hence an empty cache, so the answer is right even while the
// element is being changed, as putValue does.
unsigned long valueCount(DcmElement *e) {
  Target t;
  t.elem = e;
  return countOf(t);
}

// The counterpart of valueCount for one value: it copies the text, because the cache it was read
// into ends with this call.
MC_STATUS textAt(DcmElement *e, unsigned long pos, std::string &out) {
  Target t;
  t.elem = e;
  const std::string *s = nullptr;
  MC_STATUS st = textOf(t, pos, s);
  if (st == MC_NORMAL_COMPLETION)
    out = *s;
  return st;
}

// Accepts a decimal integer with surrounding blanks and nothing else. "42 " gives 42, while "",
// "12.0" and "12a" fail, the last two because strtoll stops before the end. errno is cleared first
// because strtoll reports overflow only there.
bool parseInteger(const std::string &t, long long &v) {
  std::string s = Trim(t);
  if (s.empty())
    return false;
  errno = 0;
  char *end = nullptr;
  v = strtoll(s.c_str(), &end, 10);
  return errno == 0 && end && *end == 0;
}

// Infinities and NaN are rejected even if the conversion accepts them, so a number obtained from
// text is finite.
bool parseReal(const std::string &t, double &v) {
  std::string s = Trim(t);
  return !s.empty() && TryStrToFloat(s, v) && std::isfinite(v);
}

// Takes a value only if it is whole and within the range of T, and leaves out untouched otherwise.
// For a short, 300 passes, 70000 fails the range and 2.5 fails the comparison with its own floor.
// Nothing is rounded or wrapped.
template <class T> MC_STATUS fitInteger(long double v, T &out) {
  if (!std::isfinite(double(v)) || v != std::floor(v) ||
      v < (long double)std::numeric_limits<T>::min() || v > (long double)std::numeric_limits<T>::max())
    return MC_NOT_REPRESENTABLE;
  out = T(v);
  return MC_NORMAL_COMPLETION;
}

template <class T> MC_STATUS fitNumber(long double v, T &out) {
  if constexpr (std::is_integral_v<T>) {
    return fitInteger(v, out);
  } else {
    // Only finite values are checked against the range: 1e39 does not fit a float, whose limit is
    // about 3.4e38, and is refused instead of becoming infinite. Infinity and NaN stored in a
    // binary element pass through. A loss of digits is not reported.
    if (std::isfinite(double(v)) && std::fabs(double(v)) > double(std::numeric_limits<T>::max()))
      return MC_NOT_REPRESENTABLE;
    out = T(v);
    return MC_NORMAL_COMPLETION;
  }
}

// Reads one value as a number from either text or binary data. Text is parsed according to the
// type asked for, so a decimal string "12.0" can be read as a double but gives
// MC_NOT_REPRESENTABLE for an int.
template <class T> MC_STATUS numberAt(Target &t, unsigned long pos, T &out) {
  DcmElement *e = t.elem;
  VClass c = classOf(t);
  if (c == VClass::Sequence || c == VClass::Bytes)
    return MC_NOT_REPRESENTABLE;
  if (zeroLength(t))
    return MC_EMPTY_VALUE;
  if (pos >= countOf(t))
    return MC_NO_MORE_VALUES;
  if (c == VClass::Text) {
    const std::string *text = nullptr;
    MC_STATUS st = textOf(t, pos, text);
    if (st != MC_NORMAL_COMPLETION)
      return st;
    const std::string &s = *text;
    if constexpr (std::is_integral_v<T>) {
      long long v;
      if (!parseInteger(s, v))
        return MC_NOT_REPRESENTABLE;
      return fitInteger((long double)v, out);
    } else {
      double v;
      if (!parseReal(s, v))
        return MC_NOT_REPRESENTABLE;
      return fitNumber((long double)v, out);
    }
  }
  long double v = 0;
  OFCondition cond;
  // Each case reads with the element's own width and widens to long double, so that one range
  // check serves the different target types. An unsigned 16-bit value of 40000, for instance, is
  // refused for a short but accepted for an int.
  switch (evrOf(e)) {
  case EVR_SS: { Sint16 x; cond = e->getSint16(x, pos); v = x; break; }
  case EVR_US: case EVR_xs: { Uint16 x; cond = e->getUint16(x, pos); v = x; break; }
  case EVR_SL: { Sint32 x; cond = e->getSint32(x, pos); v = x; break; }
  case EVR_UL: case EVR_up: { Uint32 x; cond = e->getUint32(x, pos); v = x; break; }
  case EVR_FL: { Float32 x; cond = e->getFloat32(x, pos); v = x; break; }
  case EVR_FD: { Float64 x; cond = e->getFloat64(x, pos); v = x; break; }
  case EVR_SV: { Sint64 x; cond = e->getSint64(x, pos); v = x; break; }
  case EVR_UV: { Uint64 x; cond = e->getUint64(x, pos); v = x; break; }
  case EVR_AT: {
    DcmTagKey k;
    cond = static_cast<DcmAttributeTag *>(e)->getTagVal(k, pos);
    // An attribute tag read as a number has the group in the upper half: (0010,0020) gives
    // 0x00100020, which is 1048608. It fits an int only while the group is below 0x8000.
    v = (long double)((unsigned long)k.getGroup() << 16 | k.getElement());
    break;
  }
  default:
    return MC_NOT_REPRESENTABLE;
  }
  if (cond.bad())
    return MC_PARSE_ERROR;
  return fitNumber(v, out);
}

// ---- checks of text values: stored anyway, reported as warnings

MC_STATUS checkText(DcmEVR evr, const std::string &value) {
  auto parts = std::vector<std::string>();
  if (singleValuedText(evr))
    parts.push_back(value);
  else {
    size_t start = 0;
    for (;;) {
      // Cuts the text at the backslashes, keeping empty parts: "A\\B" gives "A", "" and "B".
      // Limits apply to each part and not to the whole text.
      size_t p = value.find('\\', start);
      parts.push_back(value.substr(start, p == std::string::npos ? std::string::npos : p - start));
      if (p == std::string::npos)
        break;
      start = p + 1;
    }
  }
  // Stays 0 for representations without a limit here, which switches the length test off. The
  // limits are compared with bytes, blanks included.
  size_t maxLen = 0;
  switch (evr) {
  case EVR_AE: case EVR_CS: case EVR_SH: case EVR_DS: maxLen = 16; break;
  case EVR_AS: maxLen = 4; break;
  case EVR_IS: maxLen = 12; break;
  case EVR_LO: case EVR_UI: case EVR_PN: maxLen = 64; break;
  case EVR_DA: maxLen = 8; break;
  case EVR_TM: maxLen = 16; break;
  case EVR_DT: maxLen = 26; break;
  case EVR_ST: maxLen = 1024; break;
  case EVR_LT: maxLen = 10240; break;
  default: break;
  }
  MC_STATUS result = MC_NORMAL_COMPLETION;
  for (const std::string &p : parts) {
    for (unsigned char ch : p) {
      bool ok = true;
      switch (evr) {
      case EVR_CS: ok = (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == ' ' || ch == '_'; break;
      // A zero byte is allowed because it is the padding that brings a UID to an even length.
      case EVR_UI: ok = (ch >= '0' && ch <= '9') || ch == '.' || ch == 0; break;
      case EVR_AE: case EVR_SH: case EVR_LO: case EVR_PN: ok = ch >= 0x20 || ch == 0x1B; break;
      default: break;
      }
      if (!ok)
        return MC_INVALID_CHARS_IN_VALUE;
    }
    std::string t = Trim(p);
    // An empty or blank part is a missing value and valid, so it is not put through the number
    // parsers, which reject empty text.
    if (!t.empty()) {
      long long iv;
      double dv;
      if (evr == EVR_IS && !parseInteger(t, iv))
        result = MC_INVALID_VALUE_FOR_VR;
      if (evr == EVR_DS && !parseReal(t, dv))
        result = MC_INVALID_VALUE_FOR_VR;
    }
    // Measured before trimming, so trailing blanks count: a long string of 64 characters passes,
    // and one of 64 characters plus a blank does not.
    if (maxLen && p.size() > maxLen)
      result = MC_INVALID_VALUE_FOR_VR;
  }
  return result;
}

std::string formatReal(double v, DcmEVR evr) {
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

// A value given as a number or text, to be stored into any element.
struct Value {
  enum { Text, Int, Real } type;
  std::string text;
  long long i = 0;
  double d = 0;
};

// Puts one value at pos (0..vm) of an element; pos == vm appends. replace
// drops the other values first.
MC_STATUS putValue(DcmElement *e, const Value &v, bool replace) {
  VClass c = classOf(e);
  DcmEVR evr = evrOf(e);
  if (c == VClass::Sequence)
    return MC_INVALID_VR_CODE;
  // a value that cannot be stored leaves the old ones in place
  long double num = 0;
  if (c == VClass::Number) {
    if (v.type == Value::Text) {
      long long iv;
      double dv;
      // An integer is tried first and a real number second, so "7" and "7.0" both become 7. The
      // real may still be refused below: "7.5" parses but does not fit a whole-number
      // representation.
      if (parseInteger(v.text, iv))
        num = iv;
      else if (parseReal(v.text, dv))
        num = dv;
      else
        return MC_CANNOT_CONVERT_TEXT;
    } else
      num = v.type == Value::Int ? (long double)v.i : (long double)v.d;
    MC_STATUS fits = MC_NORMAL_COMPLETION;
    // A trial run with the target type, whose result is thrown away. It has to come before the
    // clear, because a refused value must not cost the element its old ones.
    switch (evr) {
    case EVR_SS: { Sint16 x; fits = fitInteger(num, x); break; }
    case EVR_US: case EVR_xs: { Uint16 x; fits = fitInteger(num, x); break; }
    case EVR_SL: { Sint32 x; fits = fitInteger(num, x); break; }
    case EVR_UL: case EVR_up: case EVR_AT: { Uint32 x; fits = fitInteger(num, x); break; }
    case EVR_FL: { Float32 x; fits = fitNumber(num, x); break; }
    case EVR_FD: break;
    default: return MC_INVALID_VR_CODE;
    }
    if (fits != MC_NORMAL_COMPLETION)
      return fits;
  } else if (c == VClass::Bytes && v.type != Value::Text)
    return MC_INVALID_VR_CODE;
  if (replace && e->clear().bad())
    return MC_SYSTEM_ERROR;
  // Taken after the clear, so it is 0 when replacing. Otherwise it is the number of values
  // present, which is the position just behind the last.
  unsigned long pos = e->getLength() == 0 ? 0 : valueCount(e);
  if (c == VClass::Text) {
    std::string text;
    if (v.type == Value::Text)
      text = v.text;
    else if (v.type == Value::Int)
      text = IntToStr(v.i);
    else
      text = formatReal(v.d, evr);
    MC_STATUS warn = checkText(evr, text);
    OFCondition cond;
    // putString sets the whole value, so it serves the first value as well as the joined text of a
    // single-valued representation. Writing "ab" and then "cd" as next value of an LT gives
    // "abcd"; for an LO it gives "ab\cd" through the branch below.
    if (pos == 0 || singleValuedText(evr)) {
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
      return fromCondition(cond);
    return warn;
  }
  if (c == VClass::Bytes) {
    std::string old;
    // The old bytes are read and written back together with the new ones, since the raw put sets
    // the whole value. Appending in many small steps therefore copies the value each time; the
    // function callback, which gathers the pieces first, suits large values better.
    if (!replace && e->getLength() > 0 && rawBytes(e, old) != MC_NORMAL_COMPLETION)
      return MC_PARSE_ERROR;
    return putRaw(e, old + v.text);
  }
  // binary numbers, checked above
  OFCondition cond;
  MC_STATUS st = MC_NORMAL_COMPLETION;
  switch (evr) {
  // fitInteger is called again to get the value in the target type. The comparison with 1 means
  // MC_NORMAL_COMPLETION.
  case EVR_SS: { Sint16 x; if ((st = fitInteger(num, x)) == 1) cond = e->putSint16(x, pos); break; }
  case EVR_US: case EVR_xs: { Uint16 x; if ((st = fitInteger(num, x)) == 1) cond = e->putUint16(x, pos); break; }
  case EVR_SL: { Sint32 x; if ((st = fitInteger(num, x)) == 1) cond = e->putSint32(x, pos); break; }
  case EVR_UL: case EVR_up: { Uint32 x; if ((st = fitInteger(num, x)) == 1) cond = e->putUint32(x, pos); break; }
  case EVR_FL: { Float32 x; if ((st = fitNumber(num, x)) == 1) cond = e->putFloat32(x, pos); break; }
  case EVR_FD: cond = e->putFloat64(Float64(num), pos); break;
  case EVR_AT: {
    Uint32 x;
    if ((st = fitInteger(num, x)) == 1)
      cond = static_cast<DcmAttributeTag *>(e)->putTagVal(DcmTagKey(Uint16(x >> 16), Uint16(x & 0xFFFF)), pos);
    break;
  }
  default:
    return MC_INVALID_VR_CODE;
  }
  if (st != MC_NORMAL_COMPLETION)
    return st;
  return fromCondition(cond);
}

// ---------------------------------------------------------------- attribute addressing

MC_STATUS resolveObject(int id, uint32_t tag, Target &t, bool forRead = false) {
  t.obj = forRead ? findForRead(id) : find(id);
  if (!t.obj)
    return MC_INVALID_OBJECT_ID;
  t.tag = tag;
  t.container = containerFor(*t.obj, tag);
  if (forRead)
    t.cache = &t.obj->values;
  return MC_NORMAL_COMPLETION;
}

// The element of a standard attribute; reads say so with forRead and keep
// the object's read cache.
MC_STATUS resolve(int id, uint32_t tag, Target &t, bool forRead = false) {
  MC_STATUS st = resolveObject(id, tag, t, forRead);
  if (st != MC_NORMAL_COMPLETION)
    return st;
  Object &o = *t.obj;
  // The element found last is reused for reads and writes alike. This is sound as long as each
  // change to the set of elements calls forget().
  if (o.lastElem && o.lastTag == tag) {
    t.elem = o.lastElem;
    return MC_NORMAL_COMPLETION;
  }
  // Reads search the index and other calls ask DCMTK, because find() has just invalidated the
  // index and building it for a single lookup would cost more than it saves.
  t.elem = t.cache ? findIndexed(*t.cache, t.container, tag) : findElement(t.container, tag);
  if (t.elem) {
    o.lastTag = tag;
    o.lastElem = t.elem;
  }
  // A missing element is reported as MC_INVALID_TAG with obj, tag and container filled in.
  // resolveForWrite and MC_Add_Standard_Attribute go on from that state.
  return t.elem ? MC_NORMAL_COMPLETION : MC_INVALID_TAG;
}

// Removes trailing blanks and zero bytes, the two kinds of padding used to make values even.
// Leading blanks stay, and null gives an empty text.
std::string trimRight(const char *s) {
  std::string r = s ? s : "";
  while (!r.empty() && (r.back() == ' ' || r.back() == 0))
    r.pop_back();
  return r;
}

// The block number (0x10..0xFF) the creator holds in the group, or -1.
int findBlock(DcmItem *c, unsigned short group, const std::string &creator) {
  const std::string want = trimRight(creator.c_str());
  const unsigned long n = c->card();
  for (unsigned long i = 0; i < n; ++i) {
    DcmElement *e = c->getElement(i);
    const DcmTag &t = e->getTag();
    if (t.getGroup() < group)
      continue;
    // The elements are kept in tag order, so nothing behind this point can be a creator of the
    // group and the scan may stop.
    if (t.getGroup() > group || t.getElement() > 0xFF)
      break;
    if (t.getElement() < 0x10)
      continue;
    char *s = nullptr;
    if (e->getString(s).good() && trimRight(s) == want)
      return t.getElement();
  }
  return -1;
}

MC_STATUS resolvePrivateTag(int id, const char *creator, unsigned short group, unsigned char element,
                            Target &t) {
  t.obj = find(id);
  if (!t.obj)
    return MC_INVALID_OBJECT_ID;
  // A private group has an odd number, but 1, 3, 5, 7 and FFFF are excluded by the standard. Since
  // group 0x0002 is even, a private attribute of a file ends up in the data set.
  if (!(group & 1) || group == 0x0001 || group == 0x0003 || group == 0x0005 || group == 0x0007 ||
      group == 0xFFFF)
    return MC_INVALID_TAG;
  t.container = containerFor(*t.obj, uint32_t(group) << 16);
  int block = findBlock(t.container, group, creator ? creator : "");
  if (block < 0)
    return MC_NO_PRIVATE_BLOCK;
  // The block number becomes the upper byte of the element number. With the creator in (0029,0010)
  // the block is 0x10, and element 0x08 is found at (0029,1008). The same attribute can sit at
  // (0029,1108) in another file, which is why callers name the creator and not the full tag.
  t.tag = (uint32_t(group) << 16) | (uint32_t(block) << 8) | element;
  return MC_NORMAL_COMPLETION;
}

MC_STATUS resolvePrivate(int id, const char *creator, unsigned short group, unsigned char element,
                         Target &t) {
  MC_STATUS st = resolvePrivateTag(id, creator, group, element, t);
  // For a read or a write of a value, a missing creator and a missing attribute are the same
  // thing: it is not there. Calls that need to tell the two apart use resolvePrivateTag directly.
  if (st == MC_NO_PRIVATE_BLOCK)
    return MC_INVALID_TAG;
  if (st != MC_NORMAL_COMPLETION)
    return st;
  t.elem = findElement(t.container, t.tag);
  return t.elem ? MC_NORMAL_COMPLETION : MC_INVALID_TAG;
}

// ---- shared read and write paths on a resolved element

MC_STATUS attributeInfo(Target &t, MC_VR *vr, int *count) {
  if (vr)
    *vr = classOf(t) == VClass::Sequence ? SQ : toMcVr(evrOf(t.elem));
  if (count)
    *count = int(countOf(t));
  return MC_NORMAL_COMPLETION;
}

MC_STATUS valueLength(Target &t, int valueNumber, unsigned long *length) {
  if (!length)
    return MC_NULL_POINTER_PARM;
  if (valueNumber < 1)
    return MC_INVALID_ARGUMENT;
  DcmElement *e = t.elem;
  // Text of nothing but padding can land here as well. The empty value is allowed to have a length
  // so that a caller sizing a buffer gets 0 rather than an error.
  if (zeroLength(t)) { // an empty value has length 0; reading it says it is empty
    if (valueNumber > 1)
      return MC_NO_MORE_VALUES;
    *length = 0;
    return MC_NORMAL_COMPLETION;
  }
  const unsigned long pos = unsigned(valueNumber - 1);
  switch (classOf(t)) {
  case VClass::Sequence:
    return MC_INVALID_VR_FOR_TEXT;
  case VClass::Bytes:
    if (pos > 0)
      return MC_NO_MORE_VALUES;
    *length = e->getLength();
    return MC_NORMAL_COMPLETION;
  // A binary number 123 has length 3 here, not the 2 bytes it occupies. The terminating zero is
  // not included, so a buffer for the text needs one byte more.
  case VClass::Number: // the length of the value's text, so that a text buffer of it fits
  case VClass::Text: {
    const std::string *s = nullptr;
    MC_STATUS st = textOf(t, pos, s);
    if (st != MC_NORMAL_COMPLETION)
      return st;
    *length = s->size();
    return MC_NORMAL_COMPLETION;
  }
  }
  return MC_PARSE_ERROR;
}

unsigned long &cursorOf(Target &t) { return t.obj->cursor[t.tag]; }

// Reads the first value, or with next the one at the cursor. For "A\B\C" a plain read gives A and
// two further reads give B and C; a fourth returns MC_NO_MORE_VALUES. Starting with the next form
// gives A first, because a missing cursor counts as 0.
MC_STATUS stringRead(Target &t, bool next, int size, char *value) {
  if (!value || size <= 0)
    return MC_NULL_POINTER_PARM;
  unsigned long pos = 0;
  if (next) {
    const unsigned long *next = t.obj->cursor.find(t.tag);
    pos = next ? *next : 0;
    // An empty element is let through, so that it reports MC_EMPTY_VALUE further down instead of
    // MC_NO_MORE_VALUES, at each call.
    if (!zeroLength(t) && pos >= countOf(t))
      return MC_NO_MORE_VALUES;
  }
  // Moved before the value is fetched, so a value that is null or cannot be read does not hold up
  // a loop over the values. It also means that after MC_BUFFER_TOO_SMALL the next call goes on
  // with the following value.
  cursorOf(t) = pos + 1;
  const std::string *text = nullptr;
  MC_STATUS st = textOf(t, pos, text);
  if (st != MC_NORMAL_COMPLETION)
    return st;
  const std::string &s = *text;
  if (s.size() + 1 > size_t(size))
    return MC_BUFFER_TOO_SMALL;
  memcpy(value, s.data(), s.size());
  value[s.size()] = 0;
  return MC_NORMAL_COMPLETION;
}

// A sequence item read as an integer gives an item identifier.
MC_STATUS itemAt(Target &t, unsigned long pos, int &out) {
  auto *sq = static_cast<DcmSequenceOfItems *>(t.elem);
  if (sq->card() == 0)
    return MC_EMPTY_VALUE;
  if (pos >= sq->card())
    return MC_NO_MORE_VALUES;
  auto o = std::make_unique<Object>();
  o->kind = Kind::Item;
  o->item = sq->getItem(pos);
  Registry &r = reg();
  {
    std::lock_guard<std::mutex> g(r.lock);
    // The target knows its object but not the identifier, so the table is searched for it by
    // address. This makes the cost grow with the number of open objects.
    for (auto &kv : r.objects)
      if (kv.second.get() == t.obj) {
        o->parent = kv.first;
        break;
      }
    for (auto &kv : r.objects)
      if (kv.second->kind == Kind::Item && kv.second->item == o->item) {
        out = kv.first;
        return MC_NORMAL_COMPLETION;
      }
  }
  // Passes on the outermost owner for nested items, so that the parent does not depend on the
  // identifier of the item in between, which a caller may free first.
  if (t.obj->kind == Kind::Item && t.obj->parent >= 0)
    o->parent = t.obj->parent;
  out = insertObject(std::move(o));
  return MC_NORMAL_COMPLETION;
}

// Follows the same cursor rules as stringRead, and both share one cursor per tag, so text and
// number reads of one attribute can be mixed.
template <class T> MC_STATUS numberRead(Target &t, bool next, T *value) {
  if (!value)
    return MC_NULL_POINTER_PARM;
  unsigned long pos = 0;
  if (next) {
    const unsigned long *next = t.obj->cursor.find(t.tag);
    pos = next ? *next : 0;
    if (!zeroLength(t) && pos >= countOf(t))
      return MC_NO_MORE_VALUES;
  }
  cursorOf(t) = pos + 1;
  if (classOf(t) == VClass::Sequence) {
    // Only the int form can return an item, because identifiers are ints. The other types have no
    // meaning for a sequence and are refused at compile time of each instance.
    if constexpr (std::is_same_v<T, int>)
      return itemAt(t, pos, *value);
    else
      return MC_NOT_REPRESENTABLE;
  }
  // A separate variable keeps the caller's value unchanged when the read fails.
  T v;
  MC_STATUS st = numberAt(t, pos, v);
  if (st == MC_NORMAL_COMPLETION)
    *value = v;
  return st;
}

// Hands the raw value to the callback in pieces of at most 64 KiB, in machine byte order. A value
// of 150000 bytes arrives as 65536, 65536 and 18928 bytes, the first marked first and the last
// marked last. The pieces point into the element or the local copy and are valid during the
// callback.
MC_STATUS functionRead(int id, Target &t, void *user, MC_GetValueCallback cb) {
  if (!cb)
    return MC_NULL_POINTER_PARM;
  if (zeroLength(t))
    return MC_EMPTY_VALUE;
  std::string holder;
  const char *data = nullptr;
  size_t size = 0;
  MC_STATUS st = rawView(t.elem, holder, data, size);
  if (st != MC_NORMAL_COMPLETION)
    return st;
  const size_t piece = 65536;
  size_t off = 0;
  bool first = true;
  do {
    size_t n = std::min(piece, size - off);
    bool last = off + n >= size;
    MC_STATUS r = cb(id, t.tag, user, int(n), const_cast<char *>(data) + off, first, last);
    // A refusal ends the delivery at once, and the callback's own status is replaced by one common
    // status.
    if (r != MC_NORMAL_COMPLETION)
      return MC_CALLBACK_CANNOT_COMPLY;
    off += n;
    first = false;
  } while (off < size);
  return MC_NORMAL_COMPLETION;
}

// The opposite direction: pieces are gathered until the callback sets last, and then stored in one
// go. The element keeps its old value if the callback refuses, and the gathered size is checked
// against the value width only at the end, so a piece may end in the middle of a value.
MC_STATUS functionWrite(int id, Target &t, void *user, MC_SetValueCallback cb) {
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
    // An empty piece is permitted anywhere, including the last one, so a callback can signal the
    // end separately from its data.
    if (len > 0 && data)
      bytes.append(static_cast<const char *>(data), size_t(len));
    first = 0;
    if (last)
      break;
  }
  return putRaw(t.elem, bytes);
}

// Creates an empty element for a tag that the dictionary knows. A tag without a known
// representation is refused, as there would be no telling how to encode its values.
MC_STATUS addStandard(Target &t) {
  if (t.elem)
    return MC_TAG_ALREADY_EXISTS;
  if (((t.tag >> 16) & 1) && t.tag != 0xFFFFFFFF)
    return MC_INVALID_TAG; // private attributes go through their creator's block
  DcmTag tag(keyOf(t.tag));
  if (tag.getEVR() == EVR_UNKNOWN || tag.getEVR() == EVR_UN)
    return MC_INVALID_TAG;
  DcmElement *e = nullptr;
  if (DcmItem::newDicomElement(e, keyOf(t.tag)).bad() || !e)
    return MC_INVALID_TAG;
  // The container takes ownership only when the insertion succeeds, hence the delete on failure.
  if (t.container->insert(e, OFFalse).bad()) {
    delete e;
    return MC_SYSTEM_ERROR;
  }
  t.elem = e;
  // The index of the read cache was built without the new element and would report it as missing.
  t.obj->forget();
  return MC_NORMAL_COMPLETION;
}

// Writers on standard attributes add an attribute that is not there yet.
MC_STATUS resolveForWrite(int id, unsigned long tag, Target &t) {
  MC_STATUS st = resolve(id, uint32_t(tag), t);
  // Only a missing tag leads to an addition. Since addStandard refuses odd groups, writing by full
  // tag can change a private attribute that exists but does not create one.
  if (st == MC_INVALID_TAG && t.obj) {
    st = addStandard(t);
  }
  return st;
}

// Next means append and its absence means replace, which is the negated flag that putValue takes.
MC_STATUS writeValue(int id, unsigned long tag, const Value &v, bool next) {
  Target t;
  MC_STATUS st = resolveForWrite(id, tag, t);
  if (st != MC_NORMAL_COMPLETION)
    return st;
  return putValue(t.elem, v, !next);
}

// Differs from writeValue in that nothing is created: the block and the attribute must have been
// added before, because only the caller knows the representation a private attribute should have.
MC_STATUS writePrivateValue(int id, const char *creator, unsigned short group, unsigned char element,
                            const Value &v, bool next) {
  Target t;
  MC_STATUS st = resolvePrivate(id, creator, group, element, t);
  if (st != MC_NORMAL_COMPLETION)
    return st;
  return putValue(t.elem, v, !next);
}

// Null is taken as an empty text, so writing a null string leaves the attribute present without a
// value.
Value textValue(const char *s) { return Value{Value::Text, s ? s : "", 0, 0}; }
Value intValue(long long i) { return Value{Value::Int, "", i, 0}; }
Value realValue(double d) { return Value{Value::Real, "", 0, d}; }

// Item into a sequence: the sequence takes a copy of the item.
MC_STATUS putItem(Target &t, int itemID, bool next) {
  Object *it = find(itemID);
  if (!it || it->kind != Kind::Item)
    return MC_INVALID_ITEM_ID;
  // copied first: the item may be one of those that the sequence drops
  auto copy = std::make_unique<DcmItem>(*it->item);
  auto *sq = static_cast<DcmSequenceOfItems *>(t.elem);
  if (!next) {
    // The identifiers of the old items have to go before the items are freed; afterwards the walk
    // would visit freed memory.
    dropItemsWithin(sq);
    sq->clear();
  }
  if (sq->insert(copy.get()).bad())
    return MC_SYSTEM_ERROR;
  // Up to here the unique pointer frees the copy if the insertion fails. Changes made later
  // through the original item's identifier do not reach the copy in the sequence.
  copy.release(); // the sequence owns it now
  return MC_NORMAL_COMPLETION;
}

MC_STATUS writeInt(int id, unsigned long tag, int value, bool next) {
  Target t;
  MC_STATUS st = resolveForWrite(id, tag, t);
  if (st != MC_NORMAL_COMPLETION)
    return st;
  // The integer has two meanings: an item identifier if the attribute is a sequence, and a plain
  // number otherwise. The check uses the element and not the tag, so it also holds for attributes
  // just added.
  if (classOf(t.elem) == VClass::Sequence)
    return putItem(t, value, next);
  return putValue(t.elem, intValue(value), !next);
}

// ---------------------------------------------------------------- transfer syntaxes

struct SyntaxEntry {
  TRANSFER_SYNTAX code;
  const char *uid;
};

// Read in both directions, from code to UID and back, so each code and each UID stands here once.
// Being listed means that the syntax can be named; whether it can be decoded or written is decided
// elsewhere by DCMTK's codecs or the JPEG 2000 decoder.
const SyntaxEntry kSyntaxes[] = {
    {IMPLICIT_LITTLE_ENDIAN, "1.2.840.10008.1.2"},
    {EXPLICIT_LITTLE_ENDIAN, "1.2.840.10008.1.2.1"},
    {EXPLICIT_BIG_ENDIAN, "1.2.840.10008.1.2.2"},
    {DEFLATED_EXPLICIT_LITTLE_ENDIAN, "1.2.840.10008.1.2.1.99"},
    {RLE, "1.2.840.10008.1.2.5"},
    {JPEG_BASELINE, "1.2.840.10008.1.2.4.50"},
    {JPEG_EXTENDED_2_4, "1.2.840.10008.1.2.4.51"},
    {JPEG_EXTENDED_3_5, "1.2.840.10008.1.2.4.52"},
    {JPEG_SPEC_NON_HIER_6_8, "1.2.840.10008.1.2.4.53"},
    {JPEG_SPEC_NON_HIER_7_9, "1.2.840.10008.1.2.4.54"},
    {JPEG_FULL_PROG_NON_HIER_10_12, "1.2.840.10008.1.2.4.55"},
    {JPEG_FULL_PROG_NON_HIER_11_13, "1.2.840.10008.1.2.4.56"},
    {JPEG_LOSSLESS_NON_HIER_14, "1.2.840.10008.1.2.4.57"},
    {JPEG_LOSSLESS_NON_HIER_15, "1.2.840.10008.1.2.4.58"},
    {JPEG_EXTENDED_HIER_16_18, "1.2.840.10008.1.2.4.59"},
    {JPEG_EXTENDED_HIER_17_19, "1.2.840.10008.1.2.4.60"},
    {JPEG_SPEC_HIER_20_22, "1.2.840.10008.1.2.4.61"},
    {JPEG_SPEC_HIER_21_23, "1.2.840.10008.1.2.4.62"},
    {JPEG_FULL_PROG_HIER_24_26, "1.2.840.10008.1.2.4.63"},
    {JPEG_FULL_PROG_HIER_25_27, "1.2.840.10008.1.2.4.64"},
    {JPEG_LOSSLESS_HIER_28, "1.2.840.10008.1.2.4.65"},
    {JPEG_LOSSLESS_HIER_29, "1.2.840.10008.1.2.4.66"},
    {JPEG_LOSSLESS_HIER_14, "1.2.840.10008.1.2.4.70"},
    {JPEG_2000_LOSSLESS_ONLY, "1.2.840.10008.1.2.4.90"},
    {JPEG_2000, "1.2.840.10008.1.2.4.91"},
    {JPEG_LS_LOSSLESS, "1.2.840.10008.1.2.4.80"},
    {JPEG_LS_LOSSY, "1.2.840.10008.1.2.4.81"},
    {JPEG_2000_MC_LOSSLESS_ONLY, "1.2.840.10008.1.2.4.92"},
    {JPEG_2000_MC, "1.2.840.10008.1.2.4.93"},
    {MPEG2_MPML, "1.2.840.10008.1.2.4.100"},
    {MPEG2_MPHL, "1.2.840.10008.1.2.4.101"},
    {MPEG4_AVC_HP41, "1.2.840.10008.1.2.4.102"},
    {MPEG4_AVC_BD_HP41, "1.2.840.10008.1.2.4.103"},
};

// Null for a code without a UID in the table. IMPLICIT_BIG_ENDIAN is such a code, which is why
// xferOf treats it separately.
const char *uidOf(TRANSFER_SYNTAX ts) {
  for (const SyntaxEntry &s : kSyntaxes)
    if (s.code == ts)
      return s.uid;
  return nullptr;
}

E_TransferSyntax xferOf(TRANSFER_SYNTAX ts) {
  if (ts == IMPLICIT_BIG_ENDIAN)
    return EXS_BigEndianImplicit;
  const char *uid = uidOf(ts);
  return uid ? DcmXfer(uid).getXfer() : EXS_Unknown;
}

// ---------------------------------------------------------------- streams

// Pulls the data of a read callback into DCMTK's parser. The parser reads
// straight out of the callback's current piece; only a short stretch is
// copied aside when the next piece is pulled: the unread rest and what lies
// just behind the read position, into which the parser may step back
// (putback).
class CallbackProducer : public DcmProducer {
public:
  using Pull = MC_STATUS (*)(void *self, int isFirst, int *size, void **data, int *isLast);
  // self is passed back to pull unchanged. FilePull and StreamPull use it to reach the real
  // callback and its arguments, so one producer serves both callback types.
  CallbackProducer(Pull pull, void *self) : pull_(pull), self_(self) {}

  OFBool good() const override { return status_.good(); }
  OFCondition status() const override { return status_; }
  // Has to try for more data before it can answer, because an empty buffer just means that the
  // current piece is used up.
  OFBool eos() override { return remaining() == 0 && !more(); }
  // The parser suspends when fewer bytes are available than an element
  // header needs, so keep a stretch ahead of the read position.
  offile_off_t avail() override {
    // The empty body is intended: more() does the work. An empty piece that is not the last one
    // makes more() return true with nothing gained, and the loop then asks again.
    while (remaining() < kAhead && more()) {
    }
    return offile_off_t(remaining());
  }
  offile_off_t read(void *out, offile_off_t len) override { return take(static_cast<char *>(out), len); }
  offile_off_t skip(offile_off_t len) override { return take(nullptr, len); }
  void putback(offile_off_t num) override {
    // Only what is still kept behind the read position can be stepped back into. Up to kKeep bytes
    // survive the change of a piece; going further is reported as a failed stream instead of
    // reading the wrong bytes.
    if (size_t(num) > pos_) {
      status_ = EC_PutbackFailed;
      return;
    }
    pos_ -= size_t(num);
  }

  // At least n bytes available (or the data ended); for sniffing.
  const char *peek(size_t n, size_t &have) {
    while (remaining() < n && more()) {
    }
    // make the bytes contiguous
    if (pos_ < tail_.size() && remaining() > tail_.size() - pos_)
      carry(0);
    have = remaining();
    return pos_ < tail_.size() ? tail_.data() + pos_ : cur_ + (pos_ - tail_.size());
  }
  MC_STATUS callbackStatus() const { return cbStatus_; }
  std::exception_ptr exception() const { return exc_; }
  // Lets the caller tell a refusal or an exception of the callback apart from bad DICOM data,
  // which DCMTK would report in much the same way.
  bool failed() const { return cbStatus_ != MC_NORMAL_COMPLETION || exc_; }

private:
  // Bytes are numbered over tail_ followed by the current piece; pos_ is the read position.
  size_t total() const { return tail_.size() + curLen_; }
  size_t remaining() const { return total() - pos_; }

  // Moves the unread rest and up to keep bytes behind the read position
  // into tail_, so that the current piece may be replaced.
  void carry(size_t keep) {
    const size_t from = pos_ > keep ? pos_ - keep : 0;
    const size_t tailSize = tail_.size();
    // Two cases: part of the tail is still wanted, then its front is cut and the piece appended,
    // or the tail is wholly passed, then it is replaced by the wanted end of the piece. With pos_
    // at 5000, no tail and keep 1024, the copy starts at byte 3976.
    if (from < tailSize) {
      tail_.erase(tail_.begin(), tail_.begin() + std::ptrdiff_t(from));
      tail_.insert(tail_.end(), cur_, cur_ + curLen_);
    } else
      tail_.assign(cur_ + (from - tailSize), cur_ + curLen_);
    // Positions count from the start of the tail, so they shift by what was dropped from it.
    pos_ -= from;
    cur_ = nullptr;
    curLen_ = 0;
  }

  // Pulls the next piece. With a place offered (into, room), the callback may
  // read the piece straight into it; delivered then tells how many bytes it
  // put there, which count as read.
  bool more(char *into = nullptr, size_t room = 0, size_t *delivered = nullptr) {
    if (delivered)
      *delivered = 0;
    // Once the callback has said last or has failed it is not called again, however often the
    // parser asks.
    if (last_ || failed())
      return false;
    // Must happen before the pull: the callback may reuse its buffer for the next piece, and the
    // bytes still needed would be overwritten.
    carry(kKeep);
    int size = into ? int(std::min<size_t>(room, size_t(std::numeric_limits<int>::max()))) : 0;
    int last = 0;
    void *data = into;
    MC_STATUS st;
    try {
      st = pull_(self_, first_ ? 1 : 0, &size, &data, &last);
    } catch (...) {
      // The exception is held back and thrown again by openFile or MC_Stream_To_Message after the
      // parser has returned, so that it does not pass through DCMTK's code in the middle of an
      // element.
      exc_ = std::current_exception();
      status_ = EC_InvalidStream;
      return false;
    }
    first_ = false;
    if (st != MC_NORMAL_COMPLETION) {
      cbStatus_ = st;
      status_ = EC_InvalidStream;
      return false;
    }
    if (last)
      last_ = true;
    // A null pointer or a size of zero or less counts as an empty piece.
    const size_t got = size > 0 && data ? size_t(size) : 0;
    // The callback is free to ignore the offered place and return a buffer of its own. Then data
    // differs from into, the piece is handled in the ordinary way below, and take() copies it.
    if (into && data == into && got <= room) {
      // read in place: keep only the stretch behind it for putback
      const char *end = into + got;
      const size_t keep = std::min(got, kKeep);
      tail_.insert(tail_.end(), end - keep, end);
      if (tail_.size() > kKeep)
        tail_.erase(tail_.begin(), tail_.end() - std::ptrdiff_t(kKeep));
      // The bytes were delivered straight to the reader, so they count as read, and the tail holds
      // nothing but the stretch for stepping back.
      pos_ = tail_.size();
      *delivered = got;
      return got > 0 || !last_;
    }
    cur_ = static_cast<const char *>(data);
    curLen_ = got;
    // False means that the data have ended. An empty piece which is not the last returns true, and
    // the callers' loops come round again.
    return curLen_ > 0 || !last_;
  }

  // Reads, or skips when out is null, and may return less than asked when the data end. It empties
  // the tail first, then the current piece, and pulls when both are used up. Skipped data are
  // still pulled from the callback, as there is no way to seek.
  offile_off_t take(char *out, offile_off_t len) {
    offile_off_t done = 0;
    while (done < len) {
      if (remaining() == 0) {
        size_t direct = 0;
        const size_t want = size_t(len - done);
        // long values (pixel data) need not pass through the callback's buffer
        if (!(out && want >= kDirect ? more(out + done, want, &direct) : more()))
          break;
        done += offile_off_t(direct);
        continue;
      }
      size_t n;
      if (pos_ < tail_.size()) {
        n = std::min<size_t>(size_t(len - done), tail_.size() - pos_);
        if (out)
          memcpy(out + done, tail_.data() + pos_, n);
      } else {
        n = std::min<size_t>(size_t(len - done), total() - pos_);
        if (out)
          memcpy(out + done, cur_ + (pos_ - tail_.size()), n);
      }
      pos_ += n;
      done += offile_off_t(n);
    }
    return done;
  }

  // An element header, or the preamble with its magic word, fits in this.
  static constexpr size_t kAhead = 1024;
  // What stays behind the read position for the parser to step back into.
  static constexpr size_t kKeep = 1024;
  // Reads at least this long are offered to the callback to fill in place.
  static constexpr size_t kDirect = 4096;
  Pull pull_;
  void *self_;
  std::vector<char> tail_;
  const char *cur_ = nullptr;
  size_t curLen_ = 0;
  size_t pos_ = 0;
  bool first_ = true, last_ = false;
  OFCondition status_ = EC_Normal;
  MC_STATUS cbStatus_ = MC_NORMAL_COMPLETION;
  std::exception_ptr exc_;
};

class CallbackInputStream : public DcmInputStream {
public:
  explicit CallbackInputStream(CallbackProducer &p) : DcmInputStream(&p) {}
  // Values are never loaded later: the data come from a callback.
  DcmInputStreamFactory *newFactory() const override { return nullptr; }
};

// Collects what DCMTK writes, often in pieces of a few bytes, and passes it to the callback in
// larger blocks. After a failure of the callback it accepts nothing more, which makes DCMTK stop
// writing.
class CallbackConsumer : public DcmConsumer {
public:
  CallbackConsumer(MC_WriteFileCallback cb, char *name, void *user) : cb_(cb), name_(name), user_(user) {}
  OFBool good() const override { return status_.good(); }
  OFCondition status() const override { return status_; }
  OFBool isFlushed() const override { return buf_.empty(); }
  offile_off_t avail() const override { return 1 << 30; }
  offile_off_t write(const void *data, offile_off_t len) override {
    if (!good())
      return 0;
    const char *p = static_cast<const char *>(data);
    buf_.insert(buf_.end(), p, p + len);
    // The block size is a lower limit: the buffer is handed out as a whole, so one long write of
    // pixel data arrives in a single call larger than kBlock.
    if (buf_.size() >= kBlock)
      emit(false);
    return good() ? len : 0;
  }
  // Does nothing on purpose of the last flag: at this point it is not known whether more will
  // follow, so the rest waits for finish().
  void flush() override {}
  // Hands out the rest with the last flag.
  void finish() {
    // After a failure the callback is not called again. Otherwise it gets a call marked last even
    // if no bytes are left, which tells it that the output is complete.
    if (good())
      emit(true);
  }
  MC_STATUS callbackStatus() const { return cbStatus_; }
  std::exception_ptr exception() const { return exc_; }

private:
  static constexpr size_t kBlock = 16384;
  void emit(bool last) {
    MC_STATUS st;
    try {
      // The pieces are the consumer's own buffer, cleared right after the call, so the callback
      // has to use or copy the bytes before it returns.
      st = cb_(name_, user_, int(buf_.size()), buf_.data(), first_ ? 1 : 0, last ? 1 : 0);
    } catch (...) {
      exc_ = std::current_exception();
      st = MC_CANNOT_COMPLY;
    }
    first_ = false;
    buf_.clear();
    if (st != MC_NORMAL_COMPLETION) {
      cbStatus_ = st;
      status_ = EC_InvalidStream;
    }
  }
  MC_WriteFileCallback cb_;
  char *name_;
  void *user_;
  std::vector<char> buf_;
  bool first_ = true;
  OFCondition status_ = EC_Normal;
  MC_STATUS cbStatus_ = MC_NORMAL_COMPLETION;
  std::exception_ptr exc_;
};

class CallbackOutputStream : public DcmOutputStream {
public:
  explicit CallbackOutputStream(CallbackConsumer &c) : DcmOutputStream(&c) {}
};

// Binds the file callback to its name and user pointer in the form the producer expects. It lives
// on the stack of openFile for as long as the producer does.
struct FilePull {
  MC_ReadFileCallback cb;
  char *name;
  void *user;
  static MC_STATUS pull(void *self, int first, int *size, void **data, int *last) {
    auto *p = static_cast<FilePull *>(self);
    return p->cb(p->name, p->user, first, size, data, last);
  }
};

struct StreamPull {
  MC_StreamCallback cb;
  int id;
  void *user;
  static MC_STATUS pull(void *self, int first, int *size, void **data, int *last) {
    auto *p = static_cast<StreamPull *>(self);
    return p->cb(p->id, p->user, first, size, data, last);
  }
};

// The largest tag value stands for reading to the end of the data.
DcmTagKey stopKey(unsigned long stopTag) {
  return stopTag == 0xFFFFFFFFul ? DCM_UndefinedTagKey : keyOf(uint32_t(stopTag));
}

// The object of the identifier when it is of the kind asked for.
MC_STATUS objectOfKind(int id, Kind kind, MC_STATUS wrongKind, Object *&o) {
  o = find(id);
  if (!o)
    return MC_INVALID_OBJECT_ID;
  return o->kind == kind ? MC_NORMAL_COMPLETION : wrongKind;
}

// Parses into a new file format and swaps it in only when the whole read has succeeded, so a
// failed or refused read leaves the object with its former content.
MC_STATUS openFile(int fileID, void *user, unsigned long stopTag, MC_ReadFileCallback cb) {
  if (!cb)
    return MC_NULL_POINTER_PARM;
  Object *o = nullptr;
  if (MC_STATUS k = objectOfKind(fileID, Kind::File, MC_INVALID_FILE_ID, o); k != MC_NORMAL_COMPLETION)
    return k;
  // The callback takes a writable name, so it gets a terminated copy and cannot alter the object's
  // own.
  std::vector<char> name(o->fileName.begin(), o->fileName.end());
  name.push_back(0);
  FilePull fp{cb, name.data(), user};
  CallbackProducer prod(&FilePull::pull, &fp);
  size_t have = 0;
  // A DICOM file has a preamble of 128 bytes followed by the word DICM, 132 bytes in all. Looking
  // ahead leaves them in place for DCMTK, which expects to read them itself.
  const char *head = prod.peek(132, have);
  MC_STATUS result;
  if (prod.failed())
    result = MC_CALLBACK_CANNOT_COMPLY;
  else if (have < 132 || memcmp(head + 128, "DICM", 4) != 0)
    result = MC_NOT_A_DICOM_FILE;
  else {
    CallbackInputStream in(prod);
    auto ff = std::make_unique<DcmFileFormat>();
    ff->transferInit();
    OFCondition c = ff->readUntilTag(in, EXS_Unknown, EGL_noChange, 0xFFFFFFFFu, stopKey(stopTag));
    ff->transferEnd();
    // Asked before the parser's own result, because a callback that stopped delivering makes the
    // parse fail too and would be mistaken for damaged data.
    if (prod.failed())
      result = MC_CALLBACK_CANNOT_COMPLY;
    else if (c.bad())
      result = MC_PARSE_ERROR;
    else {
      // Identifiers of items in the old data set have to go while that data set still exists.
      dropItemsWithin(o->ff.get());
      o->ff = std::move(ff);
      o->cursor.clear();
      result = MC_NORMAL_COMPLETION;
      o->forget();
    }
  }
  // Thrown again only now, when the stream and the parser's objects are gone and the file object
  // is in a consistent state.
  if (prod.exception())
    std::rethrow_exception(prod.exception());
  return result;
}

// Guesses the encoding of a raw data set from its first element header.
bool sniffExplicit(const unsigned char *h, size_t n, bool &bigEndian) {
  bigEndian = false;
  if (n < 6)
    return false;
  char vr[3] = {char(h[4]), char(h[5]), 0};
  DcmVR v(vr);
  bool expl = v.isStandard() && v.getValidEVR() != EVR_UNKNOWN && strcmp(v.getVRName(), vr) == 0;
  if (expl) {
    // The group number of the first element is small, so the byte order that gives the smaller
    // number is taken. The bytes 08 00 give 8 as little and 2048 as big endian, hence little; 00
    // 08 gives the reverse.
    unsigned le = h[0] | (h[1] << 8), be = (h[0] << 8) | h[1];
    bigEndian = be < le;
  }
  return expl;
}

// ---------------------------------------------------------------- services

struct ServiceEntry {
  const char *name;
  const char *uid;
};

// Searched from the top by UID and by name. A UID that occurs twice yields the name of its first
// entry, while each name leads to its UID, so the order of the entries matters.
const ServiceEntry kServices[] = {
    {"STANDARD_MR", UID_MRImageStorage},
    {"STANDARD_ENHANCED_MR", UID_EnhancedMRImageStorage},
    {"STANDARD_ENHANCED_MR_COLOR", UID_EnhancedMRColorImageStorage},
    {"STANDARD_MR_SPECTROSCOPY", UID_MRSpectroscopyStorage},
    {"STANDARD_CT", UID_CTImageStorage},
    {"STANDARD_ENHANCED_CT", UID_EnhancedCTImageStorage},
    {"STANDARD_SEC_CAPTURE", UID_SecondaryCaptureImageStorage},
    {"STANDARD_SEC_CAPTURE_MF_BYTE", UID_MultiframeGrayscaleByteSecondaryCaptureImageStorage},
    {"STANDARD_SEC_CAPTURE_MF_WORD", UID_MultiframeGrayscaleWordSecondaryCaptureImageStorage},
    {"STANDARD_SEC_CAPTURE_MF_COLOR", UID_MultiframeTrueColorSecondaryCaptureImageStorage},
    {"STANDARD_ENCAPSULATED_PDF", UID_EncapsulatedPDFStorage},
    {"STANDARD_CR", UID_ComputedRadiographyImageStorage},
    {"STANDARD_DX_PRESENT", UID_DigitalXRayImageStorageForPresentation},
    {"STANDARD_US", UID_UltrasoundImageStorage},
    {"STANDARD_US_MF", UID_UltrasoundMultiframeImageStorage},
    {"STANDARD_NM", UID_NuclearMedicineImageStorage},
    {"STANDARD_PET", UID_PositronEmissionTomographyImageStorage},
    {"STANDARD_XA", UID_XRayAngiographicImageStorage},
    {"STANDARD_RT_IMAGE", UID_RTImageStorage},
    {"STANDARD_RT_DOSE", UID_RTDoseStorage},
    {"STANDARD_RT_STRUCTURE_SET", UID_RTStructureSetStorage},
    {"STANDARD_RT_PLAN", UID_RTPlanStorage},
    {"STANDARD_RT_ION_PLAN", UID_RTIonPlanStorage},
    {"STANDARD_BASIC_TEXT_SR", UID_BasicTextSRStorage},
    {"STANDARD_ENHANCED_SR", UID_EnhancedSRStorage},
    {"STANDARD_COMPREHENSIVE_SR", UID_ComprehensiveSRStorage},
    {"STANDARD_GRAYSCALE_SOFTCOPY_PS", UID_GrayscaleSoftcopyPresentationStateStorage},
    {"STANDARD_12_LEAD_ECG", UID_TwelveLeadECGWaveformStorage},
    {"STANDARD_RAW_DATA", UID_RawDataStorage},
    {"STANDARD_VERIFICATION", UID_VerificationSOPClass},
    {"PATIENT_ROOT_QR_FIND", UID_FINDPatientRootQueryRetrieveInformationModel},
    {"PATIENT_ROOT_QR_MOVE", UID_MOVEPatientRootQueryRetrieveInformationModel},
    {"STUDY_ROOT_QR_FIND", UID_FINDStudyRootQueryRetrieveInformationModel},
    {"STUDY_ROOT_QR_MOVE", UID_MOVEStudyRootQueryRetrieveInformationModel},
    // the names under which the anonymiser looks up the enhanced classes;
    // behind the others, so that a class still names its first service
    {"ENHANCED_MR_IMAGE", UID_EnhancedMRImageStorage},
    {"ENHANCED_CT_IMAGE", UID_EnhancedCTImageStorage},
};

const char *kDefaultMergeIni =
    "; Configuration of the DICOM toolkit: network and service lists.\n"
    "[Network]\n"
    "ListenPort = 104\n"
    "MaxAssociations = 5\n"
    "\n"
    "[Storage_SCP_Service_List]\n"
    "Services = STANDARD_MR, STANDARD_ENHANCED_MR, STANDARD_MR_SPECTROSCOPY, STANDARD_CT, "
    "STANDARD_ENHANCED_CT, STANDARD_SEC_CAPTURE, STANDARD_SEC_CAPTURE_MF_BYTE, "
    "STANDARD_SEC_CAPTURE_MF_WORD, STANDARD_SEC_CAPTURE_MF_COLOR, STANDARD_ENCAPSULATED_PDF, "
    "STANDARD_PET, STANDARD_NM, STANDARD_US, STANDARD_CR, STANDARD_GRAYSCALE_SOFTCOPY_PS\n"
    "\n"
    "[Storage_SCU_Service_List]\n"
    "Services = STANDARD_MR, STANDARD_ENHANCED_MR, STANDARD_MR_SPECTROSCOPY, STANDARD_CT, "
    "STANDARD_ENHANCED_CT, STANDARD_SEC_CAPTURE, STANDARD_SEC_CAPTURE_MF_BYTE, "
    "STANDARD_SEC_CAPTURE_MF_WORD, STANDARD_SEC_CAPTURE_MF_COLOR, STANDARD_ENCAPSULATED_PDF, "
    "STANDARD_PET, STANDARD_NM, STANDARD_US, STANDARD_CR, STANDARD_GRAYSCALE_SOFTCOPY_PS\n"
    "\n"
    "[Query_SCU_Service_List]\n"
    "Services = PATIENT_ROOT_QR_FIND, PATIENT_ROOT_QR_MOVE, STUDY_ROOT_QR_FIND, STUDY_ROOT_QR_MOVE\n";

// Blank lines and lines starting with a semicolon or a hash are skipped, and a line without an
// equals sign is ignored. The key ends at the first equals sign, so a value may contain more of
// them. A repeated key keeps its last value, and keys ahead of the first section are filed under
// an empty section name.
bool parseIni(const std::string &path, std::map<std::string, std::map<std::string, std::string>> &out) {
  std::ifstream f(path);
  if (!f)
    return false;
  out.clear();
  std::string line, section;
  while (std::getline(f, line)) {
    std::string t = Trim(line);
    if (t.empty() || t[0] == ';' || t[0] == '#')
      continue;
    if (t.front() == '[' && t.back() == ']') {
      section = Trim(t.substr(1, t.size() - 2));
      // The bare access creates the section, so one without keys still exists.
      out[section];
      continue;
    }
    size_t eq = t.find('=');
    if (eq != std::string::npos)
      out[section][Trim(t.substr(0, eq))] = Trim(t.substr(eq + 1));
  }
  return true;
}

} // namespace

// ================================================================ library

MC_STATUS MC_Set_MergeINI(const char *path) {
  if (!path)
    return MC_NULL_POINTER_PARM;
  Registry &r = reg();
  // Parsed into a local map outside the lock, so a file that cannot be opened leaves the present
  // configuration in force and other threads do not wait for the disk.
  std::map<std::string, std::map<std::string, std::string>> ini;
  if (!parseIni(path, ini))
    return MC_CONFIG_FILE_MISSING;
  std::lock_guard<std::mutex> g(r.lock);
  r.ini = std::move(ini);
  r.iniPath = path;
  r.iniSet = true;
  return MC_NORMAL_COMPLETION;
}

MC_STATUS MC_Write_Default_MergeINI(const char *path) {
  if (!path)
    return MC_NULL_POINTER_PARM;
  // Binary mode keeps the line ends as they are in the text on each platform, and truncation
  // replaces an existing file.
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << kDefaultMergeIni;
  f.close();
  // The state is tested after the close, because a full disk may show only when the buffered text
  // is written out.
  return f ? MC_NORMAL_COMPLETION : MC_SYSTEM_ERROR;
}

MC_STATUS MC_Get_MergeINI_Value(const char *section, const char *key, int size, char *value) {
  if (!section || !key || !value || size <= 0)
    return MC_NULL_POINTER_PARM;
  Registry &r = reg();
  std::lock_guard<std::mutex> g(r.lock);
  if (!r.iniSet)
    return MC_CONFIG_FILE_MISSING;
  std::string v;
  auto s = r.ini.find(section);
  if (s != r.ini.end()) {
    auto k = s->second.find(key);
    if (k != s->second.end())
      v = k->second;
  }
  // A section or key that does not exist is not an error: the value is then an empty text with
  // normal completion, so callers supply their own defaults.
  if (v.size() + 1 > size_t(size))
    return MC_BUFFER_TOO_SMALL;
  copyOut(v, value, size);
  return MC_NORMAL_COMPLETION;
}

MC_STATUS MC_Library_Initialization(void *, void *, void *) {
  quietOnce();
  Registry &r = reg();
  std::lock_guard<std::mutex> g(r.lock);
  // The order of the tests is visible to callers: a second initialization is reported as such even
  // if the configuration has gone missing. MC_Set_MergeINI has to come before the first one.
  if (r.initialized)
    return MC_LIBRARY_ALREADY_INITIALIZED;
  if (!r.iniSet)
    return MC_CONFIG_FILE_MISSING;
  // Without the dictionary every write would silently fail.
  if (!dictionaryLoaded())
    return MC_DICTIONARY_NOT_LOADED;
  r.initialized = true;
  return MC_NORMAL_COMPLETION;
}

MC_STATUS MC_Library_Release() {
  Registry &r = reg();
  std::lock_guard<std::mutex> g(r.lock);
  if (!r.initialized)
    return MC_LIBRARY_NOT_INITIALIZED;
  if (!r.apps.empty())
    return MC_STILL_REGISTERED;
  r.initialized = false;
  // The configuration file must be named again before the next initialization. Open objects are
  // not touched and stay usable.
  r.iniSet = false;
  r.config.clear();
  return MC_NORMAL_COMPLETION;
}

MC_STATUS MC_Set_String_Config_Value(int parameter, const char *value) {
  if (!value)
    return MC_NULL_POINTER_PARM;
  if (parameter != MC_CONFIG_DICTIONARY_FILE && parameter != MC_CONFIG_LOG_FILE &&
      parameter != MC_CONFIG_MSG_FILE)
    return MC_INVALID_ARGUMENT;
  Registry &r = reg();
  std::lock_guard<std::mutex> g(r.lock);
  if (!r.initialized)
    return MC_LIBRARY_NOT_INITIALIZED;
  r.config[parameter] = value;
  return MC_NORMAL_COMPLETION;
}

MC_STATUS MC_Get_String_Config_Value(int parameter, int size, char *value) {
  if (!value || size <= 0)
    return MC_NULL_POINTER_PARM;
  Registry &r = reg();
  std::lock_guard<std::mutex> g(r.lock);
  auto it = r.config.find(parameter);
  std::string v;
  // A known file parameter that was never set gives an empty text. A parameter that is neither set
  // nor known is refused.
  if (it != r.config.end())
    v = it->second;
  else if (parameter == MC_CONFIG_JPEG_COLOR_MODEL)
    v = "YBR_FULL_422"; // what the lossy colour encoder writes
  else if (parameter != MC_CONFIG_DICTIONARY_FILE && parameter != MC_CONFIG_LOG_FILE &&
           parameter != MC_CONFIG_MSG_FILE)
    return MC_INVALID_ARGUMENT;
  if (v.size() + 1 > size_t(size))
    return MC_BUFFER_TOO_SMALL;
  copyOut(v, value, size);
  return MC_NORMAL_COMPLETION;
}

MC_STATUS MC_Register_Application(int *appID, const char *aeTitle) {
  if (!appID || !aeTitle)
    return MC_NULL_POINTER_PARM;
  std::string ae = Trim(aeTitle);
  // A title has 1 to 16 characters after trimming, and no backslash, because that character
  // separates values in DICOM text.
  if (ae.empty() || ae.size() > 16 || ae.find('\\') != std::string::npos)
    return MC_INVALID_AE_TITLE;
  Registry &r = reg();
  std::lock_guard<std::mutex> g(r.lock);
  if (!r.initialized)
    return MC_LIBRARY_NOT_INITIALIZED;
  // Registering a title twice gives the first identifier again, together with a status other than
  // normal completion. There is no count of registrations, so a single release removes the title
  // for both callers.
  for (auto &kv : r.apps)
    if (kv.second == ae) {
      *appID = kv.first;
      return MC_ALREADY_REGISTERED;
    }
  *appID = r.nextApp++;
  r.apps[*appID] = ae;
  return MC_NORMAL_COMPLETION;
}

MC_STATUS MC_Release_Application(int *appID) {
  if (!appID)
    return MC_NULL_POINTER_PARM;
  Registry &r = reg();
  std::lock_guard<std::mutex> g(r.lock);
  if (r.apps.erase(*appID) == 0)
    return MC_INVALID_APPLICATION_ID;
  return MC_NORMAL_COMPLETION;
}

MC_STATUS MC_Get_Application_Title(int appID, char *aeTitle, int size) {
  if (!aeTitle || size <= 0)
    return MC_NULL_POINTER_PARM;
  Registry &r = reg();
  std::lock_guard<std::mutex> g(r.lock);
  auto it = r.apps.find(appID);
  if (it == r.apps.end())
    return MC_INVALID_APPLICATION_ID;
  if (it->second.size() + 1 > size_t(size))
    return MC_BUFFER_TOO_SMALL;
  copyOut(it->second, aeTitle, size);
  return MC_NORMAL_COMPLETION;
}

const char *MC_Error_Message(MC_STATUS s) {
  switch (s) {
  case MC_NORMAL_COMPLETION: return "Normal completion";
  case MC_ALREADY_REGISTERED: return "The application is already registered";
  case MC_CALLBACK_CANNOT_COMPLY: return "A callback function could not comply";
  case MC_CANNOT_COMPLY: return "The function cannot comply";
  case MC_EMPTY_VALUE: return "The attribute has an empty value";
  case MC_INVALID_VR_FOR_TEXT: return "The value representation cannot be read as text";
  case MC_INVALID_CHARS_IN_VALUE: return "Invalid characters in the value";
  case MC_INVALID_MESSAGE_ID: return "Invalid message identifier";
  case MC_INVALID_TAG: return "Invalid tag: the attribute is not there or not allowed";
  case MC_INVALID_TRANSFER_SYNTAX: return "Invalid transfer syntax";
  case MC_INVALID_VALUE_FOR_VR: return "The value is invalid for the value representation";
  case MC_MESSAGE_VALIDATES: return "The message validates";
  case MC_NO_MORE_VALUES: return "No more values";
  case MC_NO_PRIVATE_BLOCK: return "No private block is reserved for the creator";
  case MC_NULL_VALUE: return "The value is null";
  case MC_INVALID_CALL_STATE: return "The call is not valid in the object's present state";
  case MC_TAG_ALREADY_EXISTS: return "The attribute exists already";
  case MC_NOT_REPRESENTABLE: return "The value cannot be represented in the requested type";
  case MC_VR_ALREADY_SET: return "The attribute already has this value representation";
  case MC_LIBRARY_ALREADY_INITIALIZED: return "The library is already initialized";
  case MC_END_OF_FRAME: return "End of frame";
  case MC_INVALID_OBJECT_ID: return "Invalid object identifier";
  case MC_INVALID_FILE_ID: return "Invalid file identifier";
  case MC_INVALID_ITEM_ID: return "Invalid item identifier";
  case MC_NULL_POINTER_PARM: return "A required argument is null";
  case MC_BUFFER_TOO_SMALL: return "The buffer is too small for the value";
  case MC_NOT_A_DICOM_FILE: return "Not a DICOM file: no preamble with file meta information";
  case MC_PARSE_ERROR: return "The DICOM data could not be decoded";
  case MC_CANNOT_CONVERT_TEXT: return "The text cannot be converted to the value representation";
  case MC_CONFIG_FILE_MISSING: return "The configuration file cannot be read";
  case MC_LIBRARY_NOT_INITIALIZED: return "The library is not initialized";
  case MC_DICTIONARY_NOT_LOADED: return "The data dictionary is not loaded";
  case MC_INVALID_AE_TITLE: return "Invalid application entity title";
  case MC_INVALID_APPLICATION_ID: return "Invalid application identifier";
  case MC_STILL_REGISTERED: return "Applications are still registered";
  case MC_UNKNOWN_SERVICE: return "Unknown service";
  case MC_NO_SERVICE_SET: return "No service is set on the message";
  case MC_DOES_NOT_VALIDATE: return "The message does not validate";
  case MC_VALUE_TOO_LONG: return "The value is too long for its value representation";
  case MC_TOO_MANY_VALUES: return "The attribute has too many values";
  case MC_MISSING_VALUE: return "A required attribute is missing";
  case MC_CANNOT_WRITE_SYNTAX: return "The object cannot be encoded in its transfer syntax";
  case MC_SYSTEM_ERROR: return "System error";
  case MC_INVALID_ARGUMENT: return "Invalid argument";
  case MC_INVALID_VR_CODE: return "The value representation cannot be used here";
  default: return "Unknown status";
  }
}

void MC_Cleanup_Memory(int) {}

MC_STATUS MC_Get_Tag_Info(unsigned long tag, char *name, int size) {
  if (!name || size <= 0)
    return MC_NULL_POINTER_PARM;
  const DcmDataDictionary &dict = dcmDataDict.rdlock();
  const DcmDictEntry *e = dict.findEntry(keyOf(uint32_t(tag)), nullptr);
  // Copied while the read lock is held, since the entry belongs to the dictionary and may change
  // once the lock is released. A name that is too long for the buffer is cut, not refused.
  std::string n = e && e->getTagName() ? e->getTagName() : "";
  dcmDataDict.rdunlock();
  if (n.empty())
    return MC_INVALID_TAG;
  copyOut(n, name, size);
  return MC_NORMAL_COMPLETION;
}

// Counts files, messages and items, including the borrowed items that itemAt has given identifiers
// to. Useful to find objects that were not freed.
int MC_Open_Object_Count() {
  Registry &r = reg();
  std::lock_guard<std::mutex> g(r.lock);
  return int(r.objects.size());
}

// ================================================================ objects

MC_STATUS MC_Create_Empty_File(int *fileID, const char *fileName) {
  if (!fileID)
    return MC_NULL_POINTER_PARM;
  quietOnce();
  if (!dictionaryLoaded())
    return MC_DICTIONARY_NOT_LOADED;
  auto o = std::make_unique<Object>();
  o->kind = Kind::File;
  o->ff = std::make_unique<DcmFileFormat>();
  o->fileName = fileName ? fileName : "";
  *fileID = insertObject(std::move(o));
  return MC_NORMAL_COMPLETION;
}

MC_STATUS MC_Open_File(int, int fileID, void *userInfo, MC_ReadFileCallback callback) {
  return openFile(fileID, userInfo, 0xFFFFFFFFul, callback);
}

MC_STATUS MC_Open_File_Upto_Tag(int, int fileID, void *userInfo, unsigned long stopTag,
                                MC_ReadFileCallback callback) {
  return openFile(fileID, userInfo, stopTag, callback);
}

// The message starts without a transfer syntax; asking for it gives MC_INVALID_CALL_STATE until it
// is set or a stream is read.
MC_STATUS MC_Open_Empty_Message(int *msgID) {
  if (!msgID)
    return MC_NULL_POINTER_PARM;
  quietOnce();
  if (!dictionaryLoaded())
    return MC_DICTIONARY_NOT_LOADED;
  auto o = std::make_unique<Object>();
  o->kind = Kind::Message;
  o->ff = std::make_unique<DcmFileFormat>();
  *msgID = insertObject(std::move(o));
  return MC_NORMAL_COMPLETION;
}

// Reads a bare data set, without preamble or meta information, in the syntax the caller names. The
// first bytes are compared with that syntax, since parsing an explicit stream as implicit would
// take the representation letters for a length. As with openFile, the message changes only when
// the read succeeds.
MC_STATUS MC_Stream_To_Message(int msgID, unsigned long, unsigned long stopTag, TRANSFER_SYNTAX syntax,
                               void *userInfo, MC_StreamCallback callback) {
  if (!callback)
    return MC_NULL_POINTER_PARM;
  Object *o = nullptr;
  if (MC_STATUS k = objectOfKind(msgID, Kind::Message, MC_INVALID_MESSAGE_ID, o); k != MC_NORMAL_COMPLETION)
    return k;
  E_TransferSyntax xfer = xferOf(syntax);
  if (xfer == EXS_Unknown)
    return MC_INVALID_TRANSFER_SYNTAX;
  StreamPull sp{callback, msgID, userInfo};
  CallbackProducer prod(&StreamPull::pull, &sp);
  size_t have = 0;
  // Eight bytes are the shortest element header: tag and length, or tag, representation and short
  // length.
  const unsigned char *head = reinterpret_cast<const unsigned char *>(prod.peek(8, have));
  MC_STATUS result = MC_NORMAL_COMPLETION;
  TRANSFER_SYNTAX readAs = syntax;
  if (prod.failed())
    result = MC_CALLBACK_CANNOT_COMPLY;
  else if (have < 8)
    result = MC_PARSE_ERROR;
  else {
    bool big = false;
    bool expl = sniffExplicit(head, have, big);
    const bool wantExplicit = DcmXfer(xfer).isExplicitVR();
    if (expl != wantExplicit)
      result = MC_INVALID_TRANSFER_SYNTAX;
    else if (expl && big && syntax == EXPLICIT_LITTLE_ENDIAN) {
      // an explicit stream is taken in either byte order
      readAs = EXPLICIT_BIG_ENDIAN;
      xfer = EXS_BigEndianExplicit;
    }
  }
  if (result == MC_NORMAL_COMPLETION) {
    CallbackInputStream in(prod);
    auto ff = std::make_unique<DcmFileFormat>();
    DcmDataset *ds = ff->getDataset();
    ds->transferInit();
    OFCondition c = ds->readUntilTag(in, xfer, EGL_noChange, 0xFFFFFFFFu, stopKey(stopTag));
    ds->transferEnd();
    if (prod.failed())
      result = MC_CALLBACK_CANNOT_COMPLY;
    else if (c.bad())
      result = MC_PARSE_ERROR;
    else {
      dropItemsWithin(o->ff.get());
      o->ff = std::move(ff);
      // Records the syntax really used, so a caller who asked for explicit little endian and
      // supplied a big endian stream finds EXPLICIT_BIG_ENDIAN here.
      o->ts = readAs;
      o->cursor.clear();
      o->forget();
    }
  }
  if (prod.exception())
    std::rethrow_exception(prod.exception());
  return result;
}

// Makes an item that belongs to no sequence yet. putItem later copies it into one, and the caller
// still has to free this one.
MC_STATUS MC_Open_Item(int *itemID, const char *itemName) {
  if (!itemID || !itemName)
    return MC_NULL_POINTER_PARM;
  if (!*itemName)
    return MC_INVALID_ARGUMENT;
  auto o = std::make_unique<Object>();
  o->kind = Kind::Item;
  o->ownItem = std::make_unique<DcmItem>();
  o->item = o->ownItem.get();
  o->service = itemName;
  *itemID = insertObject(std::move(o));
  return MC_NORMAL_COMPLETION;
}

namespace {
// The kind is checked so that, for example, a message cannot be freed through MC_Free_File.
// Identifiers of items borrowed from the object become invalid with it.
MC_STATUS freeKind(int *id, Kind k, MC_STATUS wrongKind) {
  if (!id)
    return MC_NULL_POINTER_PARM;
  Object *o = find(*id);
  if (!o)
    return MC_INVALID_OBJECT_ID;
  if (o->kind != k)
    return wrongKind;
  eraseObject(*id);
  return MC_NORMAL_COMPLETION;
}
} // namespace

MC_STATUS MC_Free_File(int *fileID) { return freeKind(fileID, Kind::File, MC_INVALID_FILE_ID); }
MC_STATUS MC_Free_Message(int *msgID) { return freeKind(msgID, Kind::Message, MC_INVALID_MESSAGE_ID); }
MC_STATUS MC_Free_Item(int *itemID) { return freeKind(itemID, Kind::Item, MC_INVALID_ITEM_ID); }

// Nothing is copied: the identifier, the data set and the borrowed items stay, and only the kind
// and the name change. From then on the calls for messages refuse this identifier.
MC_STATUS MC_Message_To_File(int msgID, const char *fileName) {
  Object *o = nullptr;
  if (MC_STATUS k = objectOfKind(msgID, Kind::Message, MC_INVALID_MESSAGE_ID, o); k != MC_NORMAL_COMPLETION)
    return k;
  o->kind = Kind::File;
  o->fileName = fileName ? fileName : "";
  return MC_NORMAL_COMPLETION;
}

MC_STATUS MC_File_To_Message(int fileID) {
  Object *o = nullptr;
  if (MC_STATUS k = objectOfKind(fileID, Kind::File, MC_INVALID_FILE_ID, o); k != MC_NORMAL_COMPLETION)
    return k;
  // Meta information belongs to files, so it is cleared, and the syntax is unset with it. The data
  // set stays as it was. Without forget() the last element found could point into the cleared
  // part.
  dropItemsWithin(o->ff->getMetaInfo());
  o->ff->getMetaInfo()->clear();
  o->forget();
  o->kind = Kind::Message;
  o->ts = INVALID_TRANSFER_SYNTAX;
  return MC_NORMAL_COMPLETION;
}

MC_STATUS MC_Get_Filename(int fileID, char *fileName, int size) {
  if (!fileName || size <= 0)
    return MC_NULL_POINTER_PARM;
  Object *o = nullptr;
  if (MC_STATUS k = objectOfKind(fileID, Kind::File, MC_INVALID_FILE_ID, o); k != MC_NORMAL_COMPLETION)
    return k;
  if (o->fileName.size() + 1 > size_t(size))
    return MC_BUFFER_TOO_SMALL;
  copyOut(o->fileName, fileName, size);
  return MC_NORMAL_COMPLETION;
}

MC_STATUS MC_Reset_Filename(int fileID, const char *fileName) {
  if (!fileName)
    return MC_NULL_POINTER_PARM;
  Object *o = nullptr;
  if (MC_STATUS k = objectOfKind(fileID, Kind::File, MC_INVALID_FILE_ID, o); k != MC_NORMAL_COMPLETION)
    return k;
  o->fileName = fileName;
  return MC_NORMAL_COMPLETION;
}

MC_STATUS MC_Write_File(int fileID, int, void *userInfo, MC_WriteFileCallback callback) {
  if (!callback)
    return MC_NULL_POINTER_PARM;
  Object *o = nullptr;
  if (MC_STATUS k = objectOfKind(fileID, Kind::File, MC_INVALID_FILE_ID, o); k != MC_NORMAL_COMPLETION)
    return k;
  DcmDataset *ds = o->ff->getDataset();
  E_TransferSyntax xfer = EXS_Unknown;
  OFString uid;
  // The syntax is chosen in three steps: what the meta information names, else the one the data
  // set was read in, else explicit little endian. An unknown UID in the meta information falls
  // through to the second step.
  if (o->ff->getMetaInfo()->findAndGetOFString(DCM_TransferSyntaxUID, uid).good() && !uid.empty())
    xfer = DcmXfer(uid.c_str()).getXfer();
  if (xfer == EXS_Unknown)
    xfer = ds->getOriginalXfer();
  if (xfer == EXS_Unknown)
    xfer = EXS_LittleEndianExplicit;
  // Tested before any output, so a data set that cannot be encoded leaves the callback uncalled
  // instead of leaving a partly written file behind.
  if (!ds->canWriteXfer(xfer, ds->getOriginalXfer()))
    return MC_CANNOT_WRITE_SYNTAX;
  std::vector<char> name(o->fileName.begin(), o->fileName.end());
  name.push_back(0);
  CallbackConsumer cons(callback, name.data(), userInfo);
  OFCondition c;
  {
    CallbackOutputStream out(cons);
    o->ff->transferInit();
    c = o->ff->write(out, xfer, EET_ExplicitLength, nullptr, EGL_recalcGL, EPD_noChange, 0, 0, 0,
                     EWM_fileformat);
    o->ff->transferEnd();
    out.flush();
  }
  // Runs even when the encoding failed, so that a willing callback still gets its call marked
  // last. The failure is reported afterwards through c.
  cons.finish();
  if (cons.exception())
    std::rethrow_exception(cons.exception());
  if (cons.callbackStatus() != MC_NORMAL_COMPLETION)
    return MC_CALLBACK_CANNOT_COMPLY;
  return c.good() ? MC_NORMAL_COMPLETION : MC_SYSTEM_ERROR;
}

MC_STATUS MC_Get_Message_Transfer_Syntax(int msgID, TRANSFER_SYNTAX *syntax) {
  if (!syntax)
    return MC_NULL_POINTER_PARM;
  Object *o = nullptr;
  if (MC_STATUS k = objectOfKind(msgID, Kind::Message, MC_INVALID_MESSAGE_ID, o); k != MC_NORMAL_COMPLETION)
    return k;
  if (o->ts == INVALID_TRANSFER_SYNTAX)
    return MC_INVALID_CALL_STATE;
  *syntax = o->ts;
  return MC_NORMAL_COMPLETION;
}

// Only the label is changed; the pixel data are not converted. It decides how
// MC_Close_Encapsulated_Value will encode the frames of a message.
MC_STATUS MC_Set_Message_Transfer_Syntax(int msgID, TRANSFER_SYNTAX syntax) {
  Object *o = nullptr;
  if (MC_STATUS k = objectOfKind(msgID, Kind::Message, MC_INVALID_MESSAGE_ID, o); k != MC_NORMAL_COMPLETION)
    return k;
  if (xferOf(syntax) == EXS_Unknown)
    return MC_INVALID_TRANSFER_SYNTAX;
  o->ts = syntax;
  return MC_NORMAL_COMPLETION;
}

MC_STATUS MC_Get_Enum_From_Transfer_Syntax(const char *uid, TRANSFER_SYNTAX *syntax) {
  if (!uid || !syntax)
    return MC_NULL_POINTER_PARM;
  // The padding is removed first, so a UID can be passed on just as it was read from an element.
  std::string u = trimRight(uid);
  for (const SyntaxEntry &s : kSyntaxes)
    if (u == s.uid) {
      *syntax = s.code;
      return MC_NORMAL_COMPLETION;
    }
  return MC_INVALID_TRANSFER_SYNTAX;
}

MC_STATUS MC_Get_Transfer_Syntax_From_Enum(TRANSFER_SYNTAX syntax, char *uid, int size) {
  if (!uid || size <= 0)
    return MC_NULL_POINTER_PARM;
  const char *u = uidOf(syntax);
  if (!u)
    return MC_INVALID_TRANSFER_SYNTAX;
  if (strlen(u) + 1 > size_t(size))
    return MC_BUFFER_TOO_SMALL;
  copyOut(u, uid, size);
  return MC_NORMAL_COMPLETION;
}

MC_STATUS MC_Register_Compression_Callbacks(int id, MC_CodecCallback compressor,
                                            MC_CodecCallback decompressor) {
  Object *o = find(id);
  if (!o)
    return MC_INVALID_OBJECT_ID;
  // Items hold no pixel data for the frame functions, which refuse them as well.
  if (o->kind == Kind::Item)
    return MC_INVALID_MESSAGE_ID;
  o->compressor = compressor;
  o->decompressor = decompressor;
  return MC_NORMAL_COMPLETION;
}

MC_CodecCallback MC_Get_Registered_Decompressor(int id) {
  Object *o = find(id);
  return o ? o->decompressor : nullptr;
}

// The codecs are named by these functions; the frame code of the pixel
// layer runs the decoding that belongs to each (DCMTK's codecs, OpenJPEG).
MC_STATUS MC_Standard_Compressor(int, void **, unsigned long, void *, unsigned long *, void **, int, int, int) {
  return MC_CANNOT_COMPLY;
}
MC_STATUS MC_Standard_Decompressor(int, void **, unsigned long, void *, unsigned long *, void **, int, int, int) {
  return MC_CANNOT_COMPLY;
}
MC_STATUS MC_RLE_Compressor(int, void **, unsigned long, void *, unsigned long *, void **, int, int, int) {
  return MC_CANNOT_COMPLY;
}
MC_STATUS MC_RLE_Decompressor(int, void **, unsigned long, void *, unsigned long *, void **, int, int, int) {
  return MC_CANNOT_COMPLY;
}

MC_STATUS MC_Get_MergeCOM_Service(const char *sopClassUID, char *serviceName, int size) {
  if (!sopClassUID || !serviceName || size <= 0)
    return MC_NULL_POINTER_PARM;
  std::string u = trimRight(sopClassUID);
  for (const ServiceEntry &s : kServices)
    if (u == s.uid) {
      if (strlen(s.name) + 1 > size_t(size))
        return MC_BUFFER_TOO_SMALL;
      copyOut(s.name, serviceName, size);
      return MC_NORMAL_COMPLETION;
    }
  return MC_UNKNOWN_SERVICE;
}

MC_STATUS MC_Get_UID_From_MergeCOM_Service(const char *serviceName, char *uid, int size) {
  if (!serviceName || !uid || size <= 0)
    return MC_NULL_POINTER_PARM;
  for (const ServiceEntry &s : kServices)
    if (strcmp(serviceName, s.name) == 0) {
      if (strlen(s.uid) + 1 > size_t(size))
        return MC_BUFFER_TOO_SMALL;
      copyOut(s.uid, uid, size);
      return MC_NORMAL_COMPLETION;
    }
  return MC_UNKNOWN_SERVICE;
}

MC_STATUS MC_Set_Service_Command(int msgID, const char *serviceName, int command) {
  if (!serviceName)
    return MC_NULL_POINTER_PARM;
  Object *o = nullptr;
  if (MC_STATUS k = objectOfKind(msgID, Kind::Message, MC_INVALID_MESSAGE_ID, o); k != MC_NORMAL_COMPLETION)
    return k;
  // The name is checked against the table first, so an unknown service is reported even when the
  // command is wrong too. C_STORE_RQ is the one command accepted here.
  bool known = false;
  for (const ServiceEntry &s : kServices)
    known = known || strcmp(serviceName, s.name) == 0;
  if (!known)
    return MC_UNKNOWN_SERVICE;
  if (command != C_STORE_RQ)
    return MC_INVALID_ARGUMENT;
  o->service = serviceName;
  o->command = command;
  return MC_NORMAL_COMPLETION;
}

// Checks the form of a text value and its number of values. A missing, empty or binary attribute
// validates. The message must have a service, although the checks do not depend on which one it
// is.
MC_STATUS MC_Validate_Attribute(int msgID, unsigned long tag, VAL_ERR **errorInfo, int) {
  Object *o = nullptr;
  if (MC_STATUS k = objectOfKind(msgID, Kind::Message, MC_INVALID_MESSAGE_ID, o); k != MC_NORMAL_COMPLETION)
    return k;
  if (o->service.empty())
    return MC_NO_SERVICE_SET;
  Target t;
  MC_STATUS problem = MC_NORMAL_COMPLETION;
  // The value is checked when there is one; whether the attribute must be
  // there at all is a question of the whole message, not of one attribute.
  if (resolve(msgID, uint32_t(tag), t) == MC_NORMAL_COMPLETION && classOf(t.elem) == VClass::Text &&
      t.elem->getLength() > 0) {
    DcmEVR evr = evrOf(t.elem);
    std::string all;
    rawBytes(t.elem, all);
    // The trailing padding is removed first, so that a value filled up to even length does not
    // exceed its limit by the pad byte.
    MC_STATUS st = checkText(evr, trimRight(all.c_str()));
    if (st != MC_NORMAL_COMPLETION)
      problem = st;
    else if (!singleValuedText(evr)) {
      const DcmDataDictionary &dict = dcmDataDict.rdlock();
      const DcmDictEntry *d = dict.findEntry(keyOf(uint32_t(tag)), nullptr);
      const int maxVM = d ? d->getVMMax() : DcmVariableVM;
      dcmDataDict.rdunlock();
      // The count is compared with the dictionary's maximum: two values for an attribute that
      // allows one give MC_TOO_MANY_VALUES. A tag the dictionary does not know, or one with an
      // open maximum, is not limited. This is reached only when the characters and lengths were in
      // order.
      if (maxVM != DcmVariableVM && long(t.elem->getVM()) > maxVM)
        problem = MC_TOO_MANY_VALUES;
    }
  }
  if (problem == MC_NORMAL_COMPLETION) {
    if (errorInfo)
      *errorInfo = nullptr;
    return MC_MESSAGE_VALIDATES;
  }
  o->valErr = VAL_ERR{tag, problem};
  if (errorInfo)
    *errorInfo = &o->valErr;
  return MC_DOES_NOT_VALIDATE;
}

// ================================================================ standard attributes

MC_STATUS MC_Get_Attribute_Info(int id, unsigned long tag, MC_VR *vr, int *count) {
  Target t;
  MC_STATUS st = resolve(id, uint32_t(tag), t, true);
  return st != MC_NORMAL_COMPLETION ? st : attributeInfo(t, vr, count);
}

MC_STATUS MC_Get_Value_Count(int id, unsigned long tag, int *count) {
  if (!count)
    return MC_NULL_POINTER_PARM;
  Target t;
  MC_STATUS st = resolve(id, uint32_t(tag), t, true);
  if (st != MC_NORMAL_COMPLETION)
    return st;
  *count = int(countOf(t));
  // The count is stored in both cases; an empty attribute gives 0 together with MC_EMPTY_VALUE,
  // which sets it apart from a missing one with MC_INVALID_TAG.
  return *count == 0 ? MC_EMPTY_VALUE : MC_NORMAL_COMPLETION;
}

MC_STATUS MC_Get_Value_Length(int id, unsigned long tag, int valueNumber, unsigned long *length) {
  Target t;
  MC_STATUS st = resolve(id, uint32_t(tag), t, true);
  return st != MC_NORMAL_COMPLETION ? st : valueLength(t, valueNumber, length);
}

MC_STATUS MC_Add_Standard_Attribute(int id, unsigned long tag) {
  Target t;
  MC_STATUS st = resolve(id, uint32_t(tag), t);
  // A missing element is the expected case and goes on to addStandard; an existing one is refused
  // there because elem is set.
  if (st == MC_INVALID_OBJECT_ID)
    return st;
  return addStandard(t);
}

MC_STATUS MC_Delete_Attribute(int id, unsigned long tag) {
  Target t;
  MC_STATUS st = resolve(id, uint32_t(tag), t);
  if (st != MC_NORMAL_COMPLETION)
    return st;
  // Keep this order: the identifiers go while the items can still be walked, then the element is
  // freed, and then the pointers to it in the object are dropped.
  dropItemsWithin(t.elem);
  DcmElement *e = t.container->remove(t.elem);
  delete e;
  t.obj->forget();
  t.obj->cursor.erase(t.tag);
  return MC_NORMAL_COMPLETION;
}

// Defines the four read functions of one number type: first and next value, each by standard tag
// and by private creator. The standard ones read through the object's cache, while the private
// ones look up the creator's block anew at each call.
#define VELM_READ_PAIR(NAME, TYPE)                                                                   \
  MC_STATUS MC_Get_Value_To_##NAME(int id, unsigned long tag, TYPE *value) {                        \
    Target t;                                                                                        \
    MC_STATUS st = resolve(id, uint32_t(tag), t, true);                                              \
    return st != MC_NORMAL_COMPLETION ? st : numberRead(t, false, value);                            \
  }                                                                                                  \
  MC_STATUS MC_Get_Next_Value_To_##NAME(int id, unsigned long tag, TYPE *value) {                   \
    Target t;                                                                                        \
    MC_STATUS st = resolve(id, uint32_t(tag), t, true);                                              \
    return st != MC_NORMAL_COMPLETION ? st : numberRead(t, true, value);                             \
  }                                                                                                  \
  MC_STATUS MC_Get_pValue_To_##NAME(int id, const char *creator, unsigned short group,              \
                                    unsigned char element, TYPE *value) {                            \
    Target t;                                                                                        \
    MC_STATUS st = resolvePrivate(id, creator, group, element, t);                                   \
    return st != MC_NORMAL_COMPLETION ? st : numberRead(t, false, value);                            \
  }                                                                                                  \
  MC_STATUS MC_Get_Next_pValue_To_##NAME(int id, const char *creator, unsigned short group,         \
                                         unsigned char element, TYPE *value) {                       \
    Target t;                                                                                        \
    MC_STATUS st = resolvePrivate(id, creator, group, element, t);                                   \
    return st != MC_NORMAL_COMPLETION ? st : numberRead(t, true, value);                             \
  }

// The type decides what is accepted: 40000 is refused as a short and read as an int, and only the
// int form returns item identifiers for sequences.
VELM_READ_PAIR(ShortInt, short)
VELM_READ_PAIR(Int, int)
VELM_READ_PAIR(Float, float)
VELM_READ_PAIR(Double, double)
#undef VELM_READ_PAIR

MC_STATUS MC_Get_Value_To_String(int id, unsigned long tag, int size, char *value) {
  Target t;
  MC_STATUS st = resolve(id, uint32_t(tag), t, true);
  return st != MC_NORMAL_COMPLETION ? st : stringRead(t, false, size, value);
}

MC_STATUS MC_Get_Next_Value_To_String(int id, unsigned long tag, int size, char *value) {
  Target t;
  MC_STATUS st = resolve(id, uint32_t(tag), t, true);
  return st != MC_NORMAL_COMPLETION ? st : stringRead(t, true, size, value);
}

MC_STATUS MC_Get_Value_To_Function(int id, unsigned long tag, void *userInfo, MC_GetValueCallback callback) {
  Target t;
  MC_STATUS st = resolve(id, uint32_t(tag), t, true);
  return st != MC_NORMAL_COMPLETION ? st : functionRead(id, t, userInfo, callback);
}

// Replaces the values already there. An attribute known to the dictionary is created on the way if
// it is missing, as with the other setters by standard tag.
MC_STATUS MC_Set_Value_From_String(int id, unsigned long tag, const char *value) {
  return writeValue(id, tag, textValue(value), false);
}
MC_STATUS MC_Set_Next_Value_From_String(int id, unsigned long tag, const char *value) {
  return writeValue(id, tag, textValue(value), true);
}
MC_STATUS MC_Set_Value_From_ShortInt(int id, unsigned long tag, short value) {
  return writeValue(id, tag, intValue(value), false);
}
MC_STATUS MC_Set_Next_Value_From_ShortInt(int id, unsigned long tag, short value) {
  return writeValue(id, tag, intValue(value), true);
}
// The int forms take a path of their own because the number may be the identifier of an item for a
// sequence.
MC_STATUS MC_Set_Value_From_Int(int id, unsigned long tag, int value) { return writeInt(id, tag, value, false); }
MC_STATUS MC_Set_Next_Value_From_Int(int id, unsigned long tag, int value) { return writeInt(id, tag, value, true); }
MC_STATUS MC_Set_Value_From_Float(int id, unsigned long tag, float value) {
  return writeValue(id, tag, realValue(value), false);
}
MC_STATUS MC_Set_Next_Value_From_Float(int id, unsigned long tag, float value) {
  return writeValue(id, tag, realValue(value), true);
}
MC_STATUS MC_Set_Value_From_Double(int id, unsigned long tag, double value) {
  return writeValue(id, tag, realValue(value), false);
}
MC_STATUS MC_Set_Next_Value_From_Double(int id, unsigned long tag, double value) {
  return writeValue(id, tag, realValue(value), true);
}

// Leaves the attribute in place with length 0, unlike a deletion. A missing one is added empty.
MC_STATUS MC_Set_Value_To_NULL(int id, unsigned long tag) {
  Target t;
  MC_STATUS st = resolveForWrite(id, tag, t);
  if (st != MC_NORMAL_COMPLETION)
    return st;
  dropItemsWithin(t.elem);
  return fromCondition(t.elem->clear());
}

MC_STATUS MC_Set_Value_From_Function(int id, unsigned long tag, void *userInfo, MC_SetValueCallback callback) {
  Target t;
  MC_STATUS st = resolveForWrite(id, tag, t);
  return st != MC_NORMAL_COMPLETION ? st : functionWrite(id, t, userInfo, callback);
}

// ================================================================ encapsulated frames

namespace {

// The frame counterpart of the loop in functionRead. Its body runs at least once, so an empty
// frame gives one call with size 0 that is both first and last.
MC_STATUS deliver(int id, unsigned long tag, const uint8_t *data, size_t size, void *user,
                  MC_GetValueCallback cb) {
  const size_t piece = 65536;
  size_t off = 0;
  bool first = true;
  do {
    const size_t n = std::min(piece, size - off);
    const bool last = off + n >= size;
    if (cb(id, tag, user, int(n), const_cast<uint8_t *>(data) + off, first, last) != MC_NORMAL_COMPLETION)
      return MC_CALLBACK_CANNOT_COMPLY;
    off += n;
    first = false;
  } while (off < size);
  return MC_NORMAL_COMPLETION;
}

// Brings the pixel data into the syntax with the codec's usual parameters.
OFCondition encodeTo(DcmDataset *ds, E_TransferSyntax xfer) {
  if (xfer == EXS_JPEGProcess14SV1) {
    // The arguments are selection value 1 and point transform 0; a transform above 0 would discard
    // low bits and the result would no longer be lossless.
    DJ_RPLossless rp(1, 0);
    return ds->chooseRepresentation(xfer, &rp);
  }
  if (xfer == EXS_JPEGProcess1 || xfer == EXS_JPEGProcess2_4) {
    // The quality for both lossy processes, on the scale up to 100.
    DJ_RPLossy rp(90);
    return ds->chooseRepresentation(xfer, &rp);
  }
  return ds->chooseRepresentation(xfer, nullptr);
}

// The compressed bytes of one frame: its fragments one after the other.
MC_STATUS frameBytes(DcmPixelSequence *seq, Sint32 frames, unsigned long frame, std::vector<uint8_t> &bytes) {
  const unsigned long fragments = seq->card(); // item 0 is the offset table
  if (fragments < 2)
    return MC_PARSE_ERROR;
  Uint32 start = 0, end = Uint32(fragments);
  // When the offset table does not lead to the frame, one fragment per frame is assumed, counted
  // from 1 because item 0 is the table. Of three frames in four items, frame 1 is then item 2. A
  // single frame starts at item 1 and, as the last frame, takes every fragment up to the end.
  if (DcmCodec::determineStartFragment(Uint32(frame), frames, seq, start).bad())
    start = frames == 1 ? 1 : Uint32(frame + 1);
  if (frame + 1 < unsigned(frames)) {
    Uint32 following = 0;
    end = DcmCodec::determineStartFragment(Uint32(frame + 1), frames, seq, following).good() ? following
                                                                                              : start + 1;
  }
  bytes.clear();
  for (Uint32 k = start; k < end && k < fragments; ++k) {
    DcmPixelItem *item = nullptr;
    Uint8 *data = nullptr;
    if (seq->getItem(item, k).bad() || !item || item->getUint8Array(data).bad())
      return MC_PARSE_ERROR;
    if (data)
      bytes.insert(bytes.end(), data, data + item->getLength());
  }
  return MC_NORMAL_COMPLETION;
}

// Both syntaxes are recognised by UID, the lossless one and the general one. The multi-component
// variants are not included.
bool isJ2k(E_TransferSyntax x) {
  const char *uid = DcmXfer(x).getXferID();
  return uid && (strcmp(uid, "1.2.840.10008.1.2.4.90") == 0 || strcmp(uid, "1.2.840.10008.1.2.4.91") == 0);
}

// Delivers one frame, in one of three forms: the compressed bytes if the object has no
// decompressor, the output of DecodeJ2k for JPEG 2000, and DCMTK's decoding for the rest. Native
// pixel data give MC_INVALID_CALL_STATE.
MC_STATUS frameRead(int id, unsigned long tag, bool next, void *user, MC_GetValueCallback cb) {
  if (!cb)
    return MC_NULL_POINTER_PARM;
  quietOnce();
  Target t;
  MC_STATUS st = resolve(id, uint32_t(tag), t);
  if (st != MC_NORMAL_COMPLETION)
    return st;
  Object &o = *t.obj;
  auto *pixels = dynamic_cast<DcmPixelData *>(t.elem);
  if (!pixels || o.kind == Kind::Item)
    return MC_INVALID_TAG;
  DcmDataset *ds = o.ff->getDataset();
  DcmPixelSequence *seq = nullptr;
  E_TransferSyntax xfer = EXS_Unknown;
  const DcmRepresentationParameter *param = nullptr;
  pixels->getCurrentRepresentationKey(xfer, param);
  if (!DcmXfer(xfer).isEncapsulated() || pixels->getEncapsulatedRepresentation(xfer, param, seq).bad() || !seq)
    return MC_INVALID_CALL_STATE; // not encapsulated
  // A missing or senseless number of frames is taken as a single frame, which is what an image
  // without that attribute holds.
  Sint32 frames = 1;
  if (ds->findAndGetSint32(DCM_NumberOfFrames, frames).bad() || frames < 1)
    frames = 1;
  // The plain form starts over at frame 0, so a loop is one plain call followed by next calls
  // until MC_NO_MORE_VALUES. A next call on a fresh object also begins at frame 0.
  const unsigned long frame = next ? o.nextFrame : 0;
  o.nextFrame = frame + 1;
  if (frame >= unsigned(frames))
    return MC_NO_MORE_VALUES;

  if (!o.decompressor || isJ2k(xfer)) {
    std::vector<uint8_t> bytes;
    if ((st = frameBytes(seq, frames, frame, bytes)) != MC_NORMAL_COMPLETION)
      return st;
    if (!o.decompressor)
      return deliver(id, tag, bytes.data(), bytes.size(), user, cb);
    Uint16 bits = 16;
    ds->findAndGetUint16(DCM_BitsAllocated, bits);
    std::vector<uint8_t> decoded;
    if (!DecodeJ2k(bytes.data(), bytes.size(), bits, decoded))
      return MC_PARSE_ERROR;
    return deliver(id, tag, decoded.data(), decoded.size(), user, cb);
  }
  Uint32 size = 0;
  if (pixels->getUncompressedFrameSize(ds, size).bad() || size == 0)
    return MC_PARSE_ERROR;
  // DCMTK wants room for a pad byte behind an odd frame; the pad is not handed out
  std::vector<uint8_t> decoded(size + (size & 1));
  Uint32 startFragment = 0;
  OFString colorModel;
  const OFCondition c = pixels->getUncompressedFrame(ds, Uint32(frame), startFragment, decoded.data(),
                                                     Uint32(decoded.size()), colorModel, nullptr);
  if (c.bad())
    return MC_PARSE_ERROR;
  return deliver(id, tag, decoded.data(), size, user, cb);
}

// Replaces JPEG 2000 pixel data, which DCMTK cannot decode, by native data.
MC_STATUS decodeJ2kInPlace(DcmDataset *ds) {
  DcmElement *e = nullptr;
  if (ds->findAndGetElement(DCM_PixelData, e).bad() || !e)
    return MC_NORMAL_COMPLETION;
  auto *pixels = dynamic_cast<DcmPixelData *>(e);
  DcmPixelSequence *seq = nullptr;
  const E_TransferSyntax xfer = ds->getOriginalXfer();
  if (!pixels || pixels->getEncapsulatedRepresentation(xfer, nullptr, seq).bad() || !seq)
    return MC_PARSE_ERROR;
  Sint32 frames = 1;
  if (ds->findAndGetSint32(DCM_NumberOfFrames, frames).bad() || frames < 1)
    frames = 1;
  Uint16 bits = 16, samples = 1;
  ds->findAndGetUint16(DCM_BitsAllocated, bits);
  ds->findAndGetUint16(DCM_SamplesPerPixel, samples);
  std::vector<uint8_t> all;
  for (Sint32 f = 0; f < frames; ++f) {
    std::vector<uint8_t> bytes, decoded;
    MC_STATUS st = frameBytes(seq, frames, unsigned(f), bytes);
    if (st != MC_NORMAL_COMPLETION)
      return st;
    if (!DecodeJ2k(bytes.data(), bytes.size(), bits, decoded))
      return MC_PARSE_ERROR;
    all.insert(all.end(), decoded.begin(), decoded.end());
  }
  // Up to 8 bits the decoded bytes are stored as they are; above that they are taken as 16-bit
  // values, so the element gets half as many values as there are bytes.
  OFCondition c = bits <= 8 ? ds->putAndInsertUint8Array(DCM_PixelData, all.data(), Uint32(all.size()))
                            : ds->putAndInsertUint16Array(DCM_PixelData, reinterpret_cast<Uint16 *>(all.data()),
                                                          Uint32(all.size() / 2));
  if (c.good() && samples == 3)
    c = ds->putAndInsertString(DCM_PhotometricInterpretation, "RGB"); // decoded to red, green, blue
  if (c.bad())
    return MC_SYSTEM_ERROR;
  // The data set still carries the JPEG 2000 syntax it was read in, and has to be told that its
  // pixel data are native now before it is encoded again.
  ds->updateOriginalXfer();
  return MC_NORMAL_COMPLETION;
}

} // namespace

MC_STATUS MC_Duplicate_Message(int srcID, int *newID, TRANSFER_SYNTAX syntax, MC_CodecCallback compressor,
                               MC_CodecCallback decompressor) {
  if (!newID)
    return MC_NULL_POINTER_PARM;
  quietOnce();
  Object *src = nullptr;
  if (MC_STATUS k = objectOfKind(srcID, Kind::Message, MC_INVALID_MESSAGE_ID, src); k != MC_NORMAL_COMPLETION)
    return k;
  const E_TransferSyntax to = xferOf(syntax);
  if (to == EXS_Unknown)
    return MC_INVALID_TRANSFER_SYNTAX;
  // The codec serves as the caller's consent to compress. A native target syntax needs none.
  if (DcmXfer(to).isEncapsulated() && !compressor)
    return MC_CANNOT_COMPLY; // compressed data need the codec that makes them
  auto o = std::make_unique<Object>();
  o->kind = Kind::Message;
  // A deep copy, so the source keeps its pixel data and syntax even if the conversion fails.
  // Names, service and cursors are not carried over.
  o->ff = std::make_unique<DcmFileFormat>(*src->ff);
  DcmDataset *ds = o->ff->getDataset();
  // Has to come first: the step below would ask DCMTK to decode the source, which it cannot do for
  // JPEG 2000.
  if (isJ2k(ds->getOriginalXfer()) && ds->tagExists(DCM_PixelData)) {
    MC_STATUS st = decodeJ2kInPlace(ds);
    if (st != MC_NORMAL_COMPLETION)
      return st;
  }
  OFCondition c = encodeTo(ds, to);
  if (c.bad() || (ds->tagExists(DCM_PixelData) && !ds->canWriteXfer(to)))
    return MC_CANNOT_WRITE_SYNTAX;
  // Without this the copy would still hold the source's pixel data beside the new ones. The next
  // line brings the data set's own syntax in line with what is left.
  ds->removeAllButCurrentRepresentations();
  ds->updateOriginalXfer();
  o->ts = syntax;
  o->compressor = compressor;
  o->decompressor = decompressor;
  *newID = insertObject(std::move(o));
  return MC_NORMAL_COMPLETION;
}

MC_STATUS MC_List_File(int id, const char *path) {
  if (!path)
    return MC_NULL_POINTER_PARM;
  Object *o = find(id);
  if (!o)
    return MC_INVALID_OBJECT_ID;
  std::ofstream out(path, std::ios::trunc);
  if (!out)
    return MC_SYSTEM_ERROR;
  // A file is listed with its meta information, a message with its data set alone.
  if (o->kind == Kind::Item)
    o->item->print(out);
  else if (o->kind == Kind::File)
    o->ff->print(out);
  else
    o->ff->getDataset()->print(out);
  out.close();
  return out ? MC_NORMAL_COMPLETION : MC_SYSTEM_ERROR;
}

MC_STATUS MC_Get_Tag_Keyword(unsigned long tag, char *keyword, int size) {
  // the dictionary's names are the keywords
  return MC_Get_Tag_Info(tag, keyword, size);
}

namespace {

// Collects one frame from the callback and appends it to the pending ones. A plain call starts a
// new series and discards frames left from an earlier one; a next call without a started series is
// refused. If the callback refuses, its frame is not added and the earlier ones stay.
MC_STATUS frameWrite(int id, unsigned long tag, bool next, void *user, MC_SetValueCallback cb) {
  if (!cb)
    return MC_NULL_POINTER_PARM;
  Object *o = find(id);
  if (!o)
    return MC_INVALID_OBJECT_ID;
  if (o->kind == Kind::Item || tag != 0x7FE00010ul)
    return MC_INVALID_TAG;
  if (!next)
    o->pendingFrames.clear();
  else if (o->pendingFrames.empty())
    return MC_INVALID_CALL_STATE;
  std::string bytes;
  int first = 1;
  for (;;) {
    int len = 0, last = 0;
    void *data = nullptr;
    if (cb(id, tag, first, user, &len, &data, &last) != MC_NORMAL_COMPLETION)
      return MC_CALLBACK_CANNOT_COMPLY;
    if (len > 0 && data)
      bytes.append(static_cast<const char *>(data), size_t(len));
    first = 0;
    if (last)
      break;
  }
  o->pendingFrames.push_back(std::move(bytes));
  return MC_NORMAL_COMPLETION;
}

// The object's transfer syntax: the message's, or the file's meta information.
E_TransferSyntax objectXfer(Object &o) {
  if (o.kind == Kind::Message)
    return o.ts == INVALID_TRANSFER_SYNTAX ? EXS_Unknown : xferOf(o.ts);
  OFString uid;
  if (o.ff->getMetaInfo()->findAndGetOFString(DCM_TransferSyntaxUID, uid).good())
    return DcmXfer(uid.c_str()).getXfer();
  return EXS_Unknown;
}

} // namespace

MC_STATUS MC_Set_Encapsulated_Value_From_Function(int id, unsigned long tag, void *userInfo,
                                                  MC_SetValueCallback callback) {
  return frameWrite(id, tag, false, userInfo, callback);
}

MC_STATUS MC_Set_Next_Encapsulated_Value_From_Function(int id, unsigned long tag, void *userInfo,
                                                       MC_SetValueCallback callback) {
  return frameWrite(id, tag, true, userInfo, callback);
}

// Turns the pending frames into pixel data. Without a compressor they are taken as compressed
// already and wrapped one fragment each; with one they are taken as native pixels, joined and
// encoded into the object's syntax. The syntax must be set beforehand and must be an encapsulated
// one.
MC_STATUS MC_Close_Encapsulated_Value(int id, unsigned long tag) {
  quietOnce();
  Object *o = find(id);
  if (!o)
    return MC_INVALID_OBJECT_ID;
  if (o->kind == Kind::Item || tag != 0x7FE00010ul)
    return MC_INVALID_TAG;
  if (o->pendingFrames.empty())
    return MC_INVALID_CALL_STATE;
  const E_TransferSyntax xfer = objectXfer(*o);
  if (!DcmXfer(xfer).isEncapsulated())
    return MC_INVALID_TRANSFER_SYNTAX;
  std::vector<std::string> frames;
  // From here on the series is closed whatever happens: if a later step fails, a second close
  // finds no frames and returns MC_INVALID_CALL_STATE. The checks above leave the frames in place,
  // so a missing syntax can be set and the close repeated.
  frames.swap(o->pendingFrames);
  DcmDataset *ds = o->ff->getDataset();
  // The pixel data element is replaced below, so a remembered pointer to it would dangle.
  o->forget();
  OFCondition c;
  if (!o->compressor) {
    // already compressed: one fragment per frame behind an empty offset table
    auto *seq = new DcmPixelSequence(DcmTag(DCM_PixelSequenceTag));
    auto *table = new DcmPixelItem(DcmTag(DCM_Item, EVR_OB));
    c = seq->insert(table);
    for (const std::string &f : frames) {
      if (c.bad())
        break;
      auto *item = new DcmPixelItem(DcmTag(DCM_Item, EVR_OB));
      c = item->putUint8Array(reinterpret_cast<const Uint8 *>(f.data()), Uint32(f.size()));
      if (c.good())
        c = seq->insert(item);
      else
        delete item;
    }
    if (c.bad()) {
      delete seq;
      return MC_SYSTEM_ERROR;
    }
    auto *pixels = new DcmPixelData(DCM_PixelData);
    pixels->putOriginalRepresentation(xfer, nullptr, seq);
    // The flag replaces pixel data that are already there. The data set owns the new element once
    // the insertion has succeeded, and until then it is freed here.
    c = ds->insert(pixels, OFTrue);
    if (c.bad()) {
      delete pixels;
      return MC_SYSTEM_ERROR;
    }
    ds->updateOriginalXfer();
    return MC_NORMAL_COMPLETION;
  }
  // native frames, then encoded by the codec of the object's syntax
  std::string all;
  for (const std::string &f : frames)
    all += f;
  Uint16 bits = 16;
  ds->findAndGetUint16(DCM_BitsAllocated, bits);
  // Values of more than 8 bits are stored as 16-bit words, so an odd number of bytes cannot be
  // right and is refused before the data set is changed.
  if (bits > 8 && all.size() % 2)
    return MC_INVALID_VALUE_FOR_VR;
  c = bits <= 8 ? ds->putAndInsertUint8Array(DCM_PixelData, reinterpret_cast<const Uint8 *>(all.data()),
                                             Uint32(all.size()))
                : ds->putAndInsertUint16Array(DCM_PixelData, reinterpret_cast<const Uint16 *>(all.data()),
                                              Uint32(all.size() / 2));
  if (c.bad())
    return MC_SYSTEM_ERROR;
  ds->updateOriginalXfer();
  c = encodeTo(ds, xfer);
  if (c.bad() || !ds->canWriteXfer(xfer))
    return MC_CANNOT_WRITE_SYNTAX;
  ds->removeAllButCurrentRepresentations();
  // The frames went in as native data, so the data set's syntax is updated a second time after
  // encoding, now to the compressed one.
  ds->updateOriginalXfer();
  return MC_NORMAL_COMPLETION;
}

MC_STATUS MC_Get_Encapsulated_Value_To_Function(int id, unsigned long tag, void *userInfo,
                                                MC_GetValueCallback callback) {
  return frameRead(id, tag, false, userInfo, callback);
}

MC_STATUS MC_Get_Next_Encapsulated_Value_To_Function(int id, unsigned long tag, void *userInfo,
                                                     MC_GetValueCallback callback) {
  return frameRead(id, tag, true, userInfo, callback);
}

// ================================================================ private attributes

MC_STATUS MC_Add_Private_Block(int id, const char *creator, unsigned short group) {
  Target t;
  // Run for its findings: a block found means that there is nothing to do, and MC_NO_PRIVATE_BLOCK
  // leaves the object and the container filled in for the reservation below.
  MC_STATUS st = resolvePrivateTag(id, creator, group, 0, t);
  if (st == MC_NORMAL_COMPLETION)
    return MC_NORMAL_COMPLETION; // reserved already
  if (st != MC_NO_PRIVATE_BLOCK)
    return st;
  if (!creator || !*creator)
    return MC_INVALID_ARGUMENT;
  // Takes the first free number from 0x10 up. The counter is 16 bits wide on purpose of the end
  // condition: in 8 bits it would wrap from 0xFF to 0 and the loop would not end.
  for (Uint16 el = 0x10; el <= 0xFF; ++el) {
    DcmTagKey key(group, el);
    if (t.container->tagExists(key))
      continue;
    auto *e = DcmItem::newDicomElement(key);
    if (!e)
      return MC_SYSTEM_ERROR;
    if (e->putString(creator).bad() || t.container->insert(e).bad()) {
      delete e;
      return MC_SYSTEM_ERROR;
    }
    t.obj->forget();
    return MC_NORMAL_COMPLETION;
  }
  return MC_CANNOT_COMPLY; // all 240 blocks of the group are taken
}

// The creator's block must exist already, otherwise MC_NO_PRIVATE_BLOCK is returned. The new
// attribute is empty, with the representation the caller gives, since the dictionary may not know
// it.
MC_STATUS MC_Add_Private_Attribute(int id, const char *creator, unsigned short group, unsigned char element,
                                   MC_VR vr) {
  Target t;
  MC_STATUS st = resolvePrivateTag(id, creator, group, element, t);
  if (st != MC_NORMAL_COMPLETION)
    return st;
  if (findElement(t.container, t.tag))
    return MC_TAG_ALREADY_EXISTS;
  DcmEVR evr;
  if (!toEvr(vr, evr))
    return MC_INVALID_VR_CODE;
  DcmTag tag(keyOf(t.tag), DcmVR(evr));
  // Records the creator on the tag, so that DCMTK can look the attribute up in its dictionary as a
  // private one.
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

// Builds a second element of the new representation, fills it from the old one and swaps the two
// at the end, so a conversion that fails leaves the attribute as it was. Sequences cannot be
// converted in either direction.
MC_STATUS MC_Set_pValue_Representation(int id, const char *creator, unsigned short group, unsigned char element,
                                       MC_VR vr) {
  Target t;
  MC_STATUS st = resolvePrivate(id, creator, group, element, t);
  if (st != MC_NORMAL_COMPLETION)
    return st;
  DcmEVR evr;
  if (!toEvr(vr, evr))
    return MC_INVALID_VR_CODE;
  if (toMcVr(evrOf(t.elem)) == vr)
    return MC_VR_ALREADY_SET;
  if (classOf(t.elem) == VClass::Sequence || evr == EVR_SQ)
    return MC_INVALID_VR_CODE;
  std::string bytes;
  if ((st = rawBytes(t.elem, bytes)) != MC_NORMAL_COMPLETION)
    return st;
  DcmTag tag(keyOf(t.tag), DcmVR(evr));
  tag.setPrivateCreator(creator);
  DcmElement *e = nullptr;
  if (DcmItem::newDicomElementWithVR(e, tag).bad() || !e)
    return MC_INVALID_VR_CODE;
  const VClass from = classOf(t.elem), to = classOf(e);
  // Two readable representations are converted by value: a text "12" becomes the number 12. If
  // either side is bytes, the raw content is carried over instead, so four bytes of an unknown
  // representation become two values of US.
  if (from != VClass::Bytes && to != VClass::Bytes) {
    // a known representation: the values are converted one by one
    const unsigned long n = valueCount(t.elem);
    for (unsigned long k = 0; k < n; ++k) {
      std::string text;
      MC_STATUS r = textAt(t.elem, k, text);
      if (r == MC_NULL_VALUE) {
        // A number has no form for a null value, so it is left out and the values behind it move
        // up by one. In text it is kept as an empty part.
        if (to == VClass::Number)
          continue;
        text.clear();
      } else if (r != MC_NORMAL_COMPLETION) {
        delete e;
        return r;
      }
      r = putValue(e, textValue(text.c_str()), false);
      // The two excepted statuses are warnings of checkText; the value has been stored in spite of
      // them.
      if (r != MC_NORMAL_COMPLETION && r != MC_INVALID_CHARS_IN_VALUE && r != MC_INVALID_VALUE_FOR_VR) {
        delete e;
        return r;
      }
    }
  } else {
    // bytes of an unknown representation are taken as they are
    if (to == VClass::Text) // text values end at their padding zero
      bytes = bytes.substr(0, bytes.find('\0'));
    if (!bytes.empty() && (st = putRaw(e, bytes)) != MC_NORMAL_COMPLETION) {
      delete e;
      return st;
    }
  }
  // The old element is freed by this insertion and t.elem must not be used afterwards. The
  // remembered pointer and the cursor are reset for the same reason.
  if (t.container->insert(e, OFTrue).bad()) { // replaces the old element
    delete e;
    return MC_SYSTEM_ERROR;
  }
  t.obj->forget();
  t.obj->cursor.erase(t.tag);
  return MC_NORMAL_COMPLETION;
}

MC_STATUS MC_Delete_Private_Attribute(int id, const char *creator, unsigned short group, unsigned char element) {
  Target t;
  MC_STATUS st = resolvePrivate(id, creator, group, element, t);
  if (st != MC_NORMAL_COMPLETION)
    return st;
  // Same order as in MC_Delete_Attribute. The creator's block stays reserved even if this was its
  // last attribute.
  dropItemsWithin(t.elem);
  delete t.container->remove(t.elem);
  t.obj->cursor.erase(t.tag);
  t.obj->forget();
  return MC_NORMAL_COMPLETION;
}

MC_STATUS MC_Get_pAttribute_Info(int id, const char *creator, unsigned short group, unsigned char element,
                                 MC_VR *vr, int *count) {
  Target t;
  MC_STATUS st = resolvePrivate(id, creator, group, element, t);
  return st != MC_NORMAL_COMPLETION ? st : attributeInfo(t, vr, count);
}

MC_STATUS MC_Get_pValue_Length(int id, const char *creator, unsigned short group, unsigned char element,
                               int valueNumber, unsigned long *length) {
  Target t;
  MC_STATUS st = resolvePrivate(id, creator, group, element, t);
  return st != MC_NORMAL_COMPLETION ? st : valueLength(t, valueNumber, length);
}

MC_STATUS MC_Get_pValue_To_String(int id, const char *creator, unsigned short group, unsigned char element,
                                  int size, char *value) {
  Target t;
  MC_STATUS st = resolvePrivate(id, creator, group, element, t);
  return st != MC_NORMAL_COMPLETION ? st : stringRead(t, false, size, value);
}

MC_STATUS MC_Get_Next_pValue_To_String(int id, const char *creator, unsigned short group,
                                       unsigned char element, int size, char *value) {
  Target t;
  MC_STATUS st = resolvePrivate(id, creator, group, element, t);
  return st != MC_NORMAL_COMPLETION ? st : stringRead(t, true, size, value);
}

// Copies the whole value in machine byte order, without a terminator, whatever its representation;
// a sequence is refused. Neither the buffer nor written is touched unless the value fits
// completely, and the cursor does not move.
MC_STATUS MC_Get_pValue_To_Buffer(int id, const char *creator, unsigned short group, unsigned char element,
                                  int size, void *buffer, int *written) {
  if (!buffer || !written || size < 0)
    return MC_NULL_POINTER_PARM;
  Target t;
  MC_STATUS st = resolvePrivate(id, creator, group, element, t);
  if (st != MC_NORMAL_COMPLETION)
    return st;
  if (t.elem->getLength() == 0)
    return MC_EMPTY_VALUE;
  std::string bytes;
  if ((st = rawBytes(t.elem, bytes)) != MC_NORMAL_COMPLETION)
    return st;
  if (bytes.size() > size_t(size))
    return MC_BUFFER_TOO_SMALL;
  memcpy(buffer, bytes.data(), bytes.size());
  *written = int(bytes.size());
  return MC_NORMAL_COMPLETION;
}

MC_STATUS MC_Get_pValue_To_Function(int id, const char *creator, unsigned short group, unsigned char element,
                                    void *userInfo, MC_GetValueCallback callback) {
  Target t;
  MC_STATUS st = resolvePrivate(id, creator, group, element, t);
  return st != MC_NORMAL_COMPLETION ? st : functionRead(id, t, userInfo, callback);
}

// The private setters change an existing attribute and do not create one. With its block or
// element missing they return MC_INVALID_TAG.
MC_STATUS MC_Set_pValue_From_String(int id, const char *creator, unsigned short group, unsigned char element,
                                    const char *value) {
  return writePrivateValue(id, creator, group, element, textValue(value), false);
}
MC_STATUS MC_Set_Next_pValue_From_String(int id, const char *creator, unsigned short group,
                                         unsigned char element, const char *value) {
  return writePrivateValue(id, creator, group, element, textValue(value), true);
}
MC_STATUS MC_Set_pValue_From_ShortInt(int id, const char *creator, unsigned short group, unsigned char element,
                                      short value) {
  return writePrivateValue(id, creator, group, element, intValue(value), false);
}
MC_STATUS MC_Set_Next_pValue_From_ShortInt(int id, const char *creator, unsigned short group,
                                           unsigned char element, short value) {
  return writePrivateValue(id, creator, group, element, intValue(value), true);
}
// Unlike the standard int setter this does not accept an item identifier: on a private sequence
// putValue returns MC_INVALID_VR_CODE.
MC_STATUS MC_Set_pValue_From_Int(int id, const char *creator, unsigned short group, unsigned char element,
                                 int value) {
  return writePrivateValue(id, creator, group, element, intValue(value), false);
}
MC_STATUS MC_Set_Next_pValue_From_Int(int id, const char *creator, unsigned short group, unsigned char element,
                                      int value) {
  return writePrivateValue(id, creator, group, element, intValue(value), true);
}
MC_STATUS MC_Set_pValue_From_Float(int id, const char *creator, unsigned short group, unsigned char element,
                                   float value) {
  return writePrivateValue(id, creator, group, element, realValue(value), false);
}
MC_STATUS MC_Set_Next_pValue_From_Float(int id, const char *creator, unsigned short group,
                                        unsigned char element, float value) {
  return writePrivateValue(id, creator, group, element, realValue(value), true);
}
MC_STATUS MC_Set_pValue_From_Double(int id, const char *creator, unsigned short group, unsigned char element,
                                    double value) {
  return writePrivateValue(id, creator, group, element, realValue(value), false);
}
MC_STATUS MC_Set_Next_pValue_From_Double(int id, const char *creator, unsigned short group,
                                         unsigned char element, double value) {
  return writePrivateValue(id, creator, group, element, realValue(value), true);
}

// The pieces are in machine byte order and together replace the whole value, so a length that is
// no multiple of the value width is refused after the last piece.
MC_STATUS MC_Set_pValue_From_Function(int id, const char *creator, unsigned short group, unsigned char element,
                                      void *userInfo, MC_SetValueCallback callback) {
  Target t;
  MC_STATUS st = resolvePrivate(id, creator, group, element, t);
  return st != MC_NORMAL_COMPLETION ? st : functionWrite(id, t, userInfo, callback);
}

} // namespace plat
