#pragma once
// What the units of the DICOM toolkit share: the object table and its
// objects, the read cache, the element being read or written and the helpers
// that more than one unit calls. Only the toolkit's own units include this.

#include "platform/dicomtk/DicomToolkit.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcxfer.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// Hidden: the helpers stay out of the library's exported symbols, as they
// were when they were file-local, and calls among them need no symbol lookup.
#pragma GCC visibility push(hidden)

namespace plat::detail {

// ---- objects

enum class Kind { File, Message, Item };
enum class VClass { Text, Number, Bytes, Sequence };

// What the read calls find out about one element, so that the several calls
// that read one attribute (its count, its length, its value) ask DCMTK once.
// Valid while the element is unchanged: whatever may change an object's data
// goes through Find(), which drops the object's cache.
struct ReadCache {
  // The tags and elements of a container, made on its first read: a lookup
  // then costs a short scan instead of DCMTK's search.
  struct Index {
    DcmItem *container = nullptr;
    std::vector<uint32_t> tags;
    std::vector<DcmElement *> elems;
    bool sorted = false; // tags strictly ascending
  } index[2];            // meta information and data set, or the item
  DcmElement *elem = nullptr;
  VClass cls = VClass::Text;
  signed char empty = -1; // length 0; -1: not asked yet
  bool haveCount = false;
  unsigned long count = 0;
  bool haveText = false;
  unsigned long textPos = 0;
  int textStatus = 0;
  std::string text;
  void clear() {
    elem = nullptr;
    index[0].container = index[1].container = nullptr;
  }
};

struct Object {
  Kind kind = Kind::Message;
  std::unique_ptr<DcmFileFormat> ff; // files and messages
  std::unique_ptr<DcmItem> ownItem;  // items made by MC_Open_Item
  DcmItem *item = nullptr;           // the item (own or inside a sequence)
  int parent = -1;                   // object whose sequence holds a borrowed item
  std::string fileName;
  TRANSFER_SYNTAX ts = INVALID_TRANSFER_SYNTAX; // messages only; invalid = not set
  // Next value index per tag, ordered by tag; attributes are mostly read in
  // tag order, so new entries go to the end.
  struct Cursors {
    std::vector<std::pair<uint32_t, unsigned long>> list;
    std::vector<std::pair<uint32_t, unsigned long>>::iterator at(uint32_t tag) {
      if (list.empty() || list.back().first < tag)
        return list.end();
      return std::lower_bound(
          list.begin(), list.end(), tag,
          [](const std::pair<uint32_t, unsigned long> &p, uint32_t t) { return p.first < t; });
    }
    unsigned long *find(uint32_t tag) {
      auto it = at(tag);
      return it != list.end() && it->first == tag ? &it->second : nullptr;
    }
    unsigned long &operator[](uint32_t tag) {
      auto it = at(tag);
      if (it == list.end() || it->first != tag)
        it = list.emplace(it, tag, 0);
      return it->second;
    }
    void erase(uint32_t tag) {
      auto it = at(tag);
      if (it != list.end() && it->first == tag)
        list.erase(it);
    }
    void clear() { list.clear(); }
  } cursor;
  MC_CodecCallback compressor = nullptr, decompressor = nullptr;
  unsigned long nextFrame = 0;            // of the encapsulated reads
  std::vector<std::string> pendingFrames; // of the encapsulated writes
  std::string service;
  int command = 0;
  VAL_ERR valErr{0, MC_NORMAL_COMPLETION};
  // The element found last: callers read one attribute with several calls.
  uint32_t lastTag = 0;
  DcmElement *lastElem = nullptr;
  ReadCache values;
  void forget() {
    lastElem = nullptr;
    values.clear();
  }
};

struct Registry {
  std::mutex lock;
  std::unordered_map<int, std::unique_ptr<Object>> objects;
  int nextId = 1;
  // Bumped whenever an object leaves the table: a remembered lookup is stale then.
  std::atomic<unsigned long> erasures{0};
  // library state
  bool iniSet = false, initialized = false;
  std::string iniPath;
  std::map<std::string, std::map<std::string, std::string>> ini;
  std::map<int, std::string> config;
  std::map<int, std::string> apps;
};

// The object table and the library state, made on first use.
Registry &Reg();

// DCMTK set up once (quiet logging, the codecs); the data dictionary loaded.
void QuietOnce();
bool DictionaryLoaded();

Object *Lookup(int id);
// The object of an identifier for any use: its read cache is dropped, since
// the caller may change the object's data.
Object *Find(int id);
// The object of an identifier for the reads of standard attributes, which
// keep the read cache.
Object *FindForRead(int id);
int InsertObject(std::unique_ptr<Object> o);
void EraseObject(int id);
// Called before a part of an object's data is freed: the identifiers handed
// out for the items inside it go with them.
void DropItemsWithin(DcmObject *gone);
// The object of the identifier when it is of the kind asked for.
MC_STATUS ObjectOfKind(int id, Kind kind, MC_STATUS wrongKind, Object *&o);
// Whether an object of that kind has the identifier. The object itself is
// not touched: any thread may ask, also about objects another thread uses.
bool Holds(int id, Kind kind);

DcmItem *ContainerFor(Object &o, uint32_t tag);
inline DcmTagKey KeyOf(uint32_t tag) { return DcmTagKey(Uint16(tag >> 16), Uint16(tag & 0xFFFF)); }
DcmElement *FindElement(DcmItem *c, uint32_t tag);
// The element of a tag in a container through the read cache's index.
DcmElement *FindIndexed(ReadCache &c, DcmItem *container, uint32_t tag);
MC_STATUS FromCondition(const OFCondition &c);
void CopyOut(const std::string &s, char *buf, int size);

// ---- value representations

MC_VR ToMcVr(DcmEVR evr);
bool ToEvr(int vr, DcmEVR &evr);
inline DcmEVR EvrOf(DcmElement *e) { return e->getTag().getEVR(); }
VClass ClassOf(DcmElement *e);
// Text VRs whose value is one text, backslashes included.
bool SingleValuedText(DcmEVR evr);
// The raw value bytes in the machine's byte order, where the element keeps
// them (valid while the element is unchanged); holder is not used.
MC_STATUS RawView(DcmElement *e, std::string &holder, const char *&data, size_t &size);
MC_STATUS RawBytes(DcmElement *e, std::string &out);
// Puts raw bytes (machine byte order) as the whole value of an element.
MC_STATUS PutRaw(DcmElement *e, const std::string &b);
MC_STATUS PutRaw(DcmElement *e, const char *data, size_t size);

// ---- the element being read, with what is known about it

struct Target {
  Object *obj = nullptr;
  DcmItem *container = nullptr;
  DcmElement *elem = nullptr;
  uint32_t tag = 0;
  ReadCache *cache = nullptr; // the object's, when the call keeps it
  ReadCache local;            // otherwise this call's own
};

ReadCache &CacheOf(Target &t);
VClass ClassOf(Target &t);
// The element's length is 0 (for texts: nothing but padding).
bool ZeroLength(Target &t);
// The number of values: items of a sequence, one for bytes, else the VM;
// none for an empty value.
unsigned long CountOf(Target &t);
// One value as text (index 0-based); out points at it on success.
MC_STATUS TextOf(Target &t, unsigned long pos, const std::string *&out);
unsigned long ValueCount(DcmElement *e);
MC_STATUS TextAt(DcmElement *e, unsigned long pos, std::string &out);
// One value as a number (short, int, float, double).
template <class T> MC_STATUS NumberAt(Target &t, unsigned long pos, T &out);

// Checks of text values: stored anyway, reported as warnings.
MC_STATUS CheckText(DcmEVR evr, const std::string &value);

// A value given as a number or text, to be stored into any element.
struct Value {
  enum { Text, Int, Real } type;
  std::string text;
  long long i = 0;
  double d = 0;
};

inline Value TextValue(const char *s) { return Value{Value::Text, s ? s : "", 0, 0}; }
inline Value IntValue(long long i) { return Value{Value::Int, "", i, 0}; }
inline Value RealValue(double d) { return Value{Value::Real, "", 0, d}; }

// Puts one value at pos (0..vm) of an element; pos == vm appends. replace
// drops the other values first.
MC_STATUS PutValue(DcmElement *e, const Value &v, bool replace);

// ---- attribute addressing

// The element of a standard attribute; reads say so with forRead and keep
// the object's read cache.
MC_STATUS Resolve(int id, uint32_t tag, Target &t, bool forRead = false);
std::string TrimRight(const char *s);

// ---- shared read and write paths on a resolved element

MC_STATUS AttributeInfo(Target &t, MC_VR *vr, int *count);
MC_STATUS ValueLength(Target &t, int valueNumber, unsigned long *length);
MC_STATUS StringRead(Target &t, bool next, int size, char *value);
// A number (short, int, float, double); an int read of a sequence gives an item identifier.
template <class T> MC_STATUS NumberRead(Target &t, bool next, T *value);
MC_STATUS FunctionRead(int id, Target &t, void *user, MC_GetValueCallback cb);
MC_STATUS FunctionWrite(int id, Target &t, void *user, MC_SetValueCallback cb);

// ---- transfer syntaxes

E_TransferSyntax XferOf(TRANSFER_SYNTAX ts);

} // namespace plat::detail

#pragma GCC visibility pop
