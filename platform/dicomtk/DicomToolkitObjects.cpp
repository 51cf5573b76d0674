// The DICOM toolkit over DCMTK: the object table and the files, messages and
// items in it. Objects live in one table keyed by identifier; the table is
// locked only while an identifier is looked up, made or freed, so objects
// themselves are used by one thread at a time, as the callers promise.

#include "platform/dicomtk/DicomToolkitDetail.h"

#include <dcmtk/dcmdata/dcmetinf.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <unordered_set>

namespace plat {

using namespace detail;

namespace {

// Collects the items at every depth below o by recursion. Children of a sequence are items and go
// into the set, while children of an item are elements and are only walked through. The starting
// object itself is not added.
void ItemsWithin(DcmObject *o, std::unordered_set<const DcmObject *> &out) {
  if (o->isLeaf())
    return;
  const bool sequence = o->ident() == EVR_SQ;
  for (DcmObject *c = o->nextInContainer(nullptr); c; c = o->nextInContainer(c)) {
    if (sequence)
      out.insert(c);
    ItemsWithin(c, out);
  }
}

// The identifier in *id is left as it was. An unknown identifier gives MC_INVALID_OBJECT_ID, one
// of another kind gives wrongKind, and in the second case the object stays in the table.
MC_STATUS FreeKind(int *id, Kind k, MC_STATUS wrongKind) {
  if (!id)
    return MC_NULL_POINTER_PARM;
  Object *o = Find(*id);
  if (!o)
    return MC_INVALID_OBJECT_ID;
  if (o->kind != k)
    return wrongKind;
  EraseObject(*id);
  return MC_NORMAL_COMPLETION;
}

} // namespace

namespace detail {

// Never destroyed: objects that are released at process end still reach it.
Registry &Reg() {
  static Registry *r = new Registry;
  return *r;
}

// The pointer outlives the lock, so it holds good only until the object is erased. Null means the
// identifier is not in the table.
Object *Lookup(int id) {
  Registry &r = Reg();
  std::lock_guard<std::mutex> g(r.lock);
  auto it = r.objects.find(id);
  return it == r.objects.end() ? nullptr : it->second.get();
}

// Has a side effect: whatever earlier calls gathered in o->values is gone afterwards. Code that
// still needs those values must use FindForRead or Lookup.
Object *Find(int id) {
  Object *o = Lookup(id);
  if (o)
    o->values.clear();
  return o;
}

// The last lookup of the thread is remembered until an object leaves the table.
Object *FindForRead(int id) {
  struct Last {
    int id = 0;
    Object *obj = nullptr;
    unsigned long erasures = 0;
  };
  thread_local Last last;
  // The count is read before the lookup on purpose. If it stands at 7 and another thread then
  // erases an object, the entry is stored with 7 while the table is at 8, so the next call looks
  // up afresh instead of using a dead pointer.
  const unsigned long erasures = Reg().erasures.load(std::memory_order_acquire);
  // A failed lookup is stored as null and never matches here, so an identifier inserted later is
  // found although inserting leaves the erasure count alone.
  if (last.obj && last.id == id && last.erasures == erasures)
    return last.obj;
  Object *o = Lookup(id);
  last = Last{id, o, erasures};
  return o;
}

int InsertObject(std::unique_ptr<Object> o) {
  Registry &r = Reg();
  std::lock_guard<std::mutex> g(r.lock);
  int id = r.nextId++;
  if (r.nextId < 0)
    r.nextId = 1;
  r.objects.emplace(id, std::move(o));
  return id;
}

void EraseObject(int id) {
  Registry &r = Reg();
  std::lock_guard<std::mutex> g(r.lock);
  // Raised under the lock and before anything is freed, which makes the pointers remembered by
  // FindForRead in every thread stale. One step covers the borrowed items erased below too.
  r.erasures.fetch_add(1, std::memory_order_release);
  r.objects.erase(id);
  // items borrowed from this object's sequences die with it
  for (auto it = r.objects.begin(); it != r.objects.end();)
    if (it->second->parent == id)
      it = r.objects.erase(it);
    else
      ++it;
}

// Called before a part of an object's data is freed (an element, a data set):
// the identifiers handed out for the items inside it go with them, since the
// sequences own those items. A plain element costs nothing.
void DropItemsWithin(DcmObject *gone) {
  std::unordered_set<const DcmObject *> items;
  // The walk reads the tree and the set holds plain addresses, so this has to run while the data
  // still exist.
  ItemsWithin(gone, items);
  if (items.empty())
    return;
  Registry &r = Reg();
  std::lock_guard<std::mutex> g(r.lock);
  r.erasures.fetch_add(1, std::memory_order_release);
  // Items that own their DcmItem, as those from MC_Open_Item do, are kept; borrowed ones are
  // matched by address.
  for (auto it = r.objects.begin(); it != r.objects.end();)
    if (it->second->kind == Kind::Item && !it->second->ownItem && items.count(it->second->item))
      it = r.objects.erase(it);
    else
      ++it;
}

// Tag 0x00020010 has group 0x0002 and goes to the meta information; 0x00100010 goes to the data
// set. An item holds its elements itself, whatever the group.
DcmItem *ContainerFor(Object &o, uint32_t tag) {
  if (o.kind == Kind::Item)
    return o.item;
  if ((tag >> 16) == 0x0002)
    return o.ff->getMetaInfo();
  return o.ff->getDataset();
}

// OFFalse keeps the search at the top level of the container, so an element nested in a sequence
// is not found.
DcmElement *FindElement(DcmItem *c, uint32_t tag) {
  DcmElement *e = nullptr;
  if (c->findAndGetElement(KeyOf(tag), e, OFFalse).bad())
    return nullptr;
  return e;
}

DcmElement *FindIndexed(ReadCache &c, DcmItem *container, uint32_t tag) {
  ReadCache::Index &ix = c.index[(tag >> 16) == 0x0002 ? 0 : 1];
  // The index is rebuilt only when the container's address differs. Elements added to or removed
  // from the same container go unnoticed, so the cache must be dropped after such a change.
  if (ix.container != container) {
    ix.container = container;
    ix.tags.clear();
    ix.elems.clear();
    ix.tags.reserve(container->card());
    ix.elems.reserve(container->card());
    for (DcmObject *o = container->nextInContainer(nullptr); o; o = container->nextInContainer(o)) {
      // Group 0x0010 and element 0x0020 give 0x00100020, so comparing the numbers compares the
      // tags in DICOM order.
      ix.tags.push_back(uint32_t(o->getGTag()) << 16 | o->getETag());
      ix.elems.push_back(static_cast<DcmElement *>(o));
    }
    // DCMTK keeps a container in tag order; a lookup then halves its way.
    ix.sorted =
        std::adjacent_find(ix.tags.begin(), ix.tags.end(), std::greater_equal<uint32_t>()) == ix.tags.end();
  }
  // Sorted means strictly rising: two equal neighbours also clear the flag, and the linear scan
  // below then returns the first of them.
  if (ix.sorted) {
    // lower_bound stops at the first tag not below the one sought. With 0x00100010 and 0x00100020
    // present, 0x00100015 lands on the second, hence the test for equality.
    const auto at = std::lower_bound(ix.tags.begin(), ix.tags.end(), tag);
    return at != ix.tags.end() && *at == tag ? ix.elems[size_t(at - ix.tags.begin())] : nullptr;
  }
  for (size_t k = 0; k < ix.tags.size(); ++k)
    if (ix.tags[k] == tag)
      return ix.elems[k];
  return nullptr;
}

MC_STATUS FromCondition(const OFCondition &c) {
  if (c.good())
    return MC_NORMAL_COMPLETION;
  if (c == EC_MemoryExhausted)
    return MC_SYSTEM_ERROR;
  return MC_PARSE_ERROR;
}

void CopyOut(const std::string &s, char *buf, int size) {
  // size must be at least 1, because size - 1 turns into a huge count for 0. Longer text is cut:
  // five characters into a size of 4 leave three and the terminator.
  size_t n = std::min<size_t>(s.size(), size_t(size - 1));
  memcpy(buf, s.data(), n);
  buf[n] = 0;
}

// Tests the kind under the lock and bypasses Find, so asking does not clear the object's values.
bool Holds(int id, Kind kind) {
  Registry &r = Reg();
  std::lock_guard<std::mutex> g(r.lock);
  auto it = r.objects.find(id);
  return it != r.objects.end() && it->second->kind == kind;
}

// o is set even when the kind is wrong; callers may rely on it only after MC_NORMAL_COMPLETION.
MC_STATUS ObjectOfKind(int id, Kind kind, MC_STATUS wrongKind, Object *&o) {
  o = Find(id);
  if (!o)
    return MC_INVALID_OBJECT_ID;
  return o->kind == kind ? MC_NORMAL_COMPLETION : wrongKind;
}

} // namespace detail

// ---- objects

bool MC_Message_Is_Open(int msgID) { return Holds(msgID, Kind::Message); }

MC_STATUS MC_Create_Empty_File(int *fileID, const char *fileName) {
  if (!fileID)
    return MC_NULL_POINTER_PARM;
  QuietOnce();
  if (!DictionaryLoaded())
    return MC_DICTIONARY_NOT_LOADED;
  auto o = std::make_unique<Object>();
  o->kind = Kind::File;
  o->ff = std::make_unique<DcmFileFormat>();
  o->fileName = fileName ? fileName : "";
  *fileID = InsertObject(std::move(o));
  return MC_NORMAL_COMPLETION;
}

// A message holds a whole DcmFileFormat just as a file does, which lets the two be converted by
// changing the kind.
MC_STATUS MC_Open_Empty_Message(int *msgID) {
  if (!msgID)
    return MC_NULL_POINTER_PARM;
  QuietOnce();
  if (!DictionaryLoaded())
    return MC_DICTIONARY_NOT_LOADED;
  auto o = std::make_unique<Object>();
  o->kind = Kind::Message;
  o->ff = std::make_unique<DcmFileFormat>();
  *msgID = InsertObject(std::move(o));
  return MC_NORMAL_COMPLETION;
}

MC_STATUS MC_Open_Item(int *itemID, const char *itemName) {
  if (!itemID || !itemName)
    return MC_NULL_POINTER_PARM;
  if (!*itemName)
    return MC_INVALID_ARGUMENT;
  auto o = std::make_unique<Object>();
  o->kind = Kind::Item;
  o->ownItem = std::make_unique<DcmItem>();
  // Code that works on items reads item, whether the DcmItem is owned here or borrowed from a
  // sequence.
  o->item = o->ownItem.get();
  o->service = itemName;
  *itemID = InsertObject(std::move(o));
  return MC_NORMAL_COMPLETION;
}

MC_STATUS MC_Free_File(int *fileID) { return FreeKind(fileID, Kind::File, MC_INVALID_FILE_ID); }
MC_STATUS MC_Free_Message(int *msgID) { return FreeKind(msgID, Kind::Message, MC_INVALID_MESSAGE_ID); }
MC_STATUS MC_Free_Item(int *itemID) { return FreeKind(itemID, Kind::Item, MC_INVALID_ITEM_ID); }

int MessagesAlive() {
  Registry &r = Reg();
  std::lock_guard<std::mutex> g(r.lock);
  int n = 0;
  for (const auto &o : r.objects)
    n += o.second->kind == Kind::Message;
  return n;
}

MC_STATUS MC_Get_Service_Command(int msgID, char *serviceName, int size, int *command) {
  if (!serviceName || size <= 0 || !command)
    return MC_NULL_POINTER_PARM;
  Object *o = nullptr;
  if (MC_STATUS k = ObjectOfKind(msgID, Kind::Message, MC_INVALID_MESSAGE_ID, o); k != MC_NORMAL_COMPLETION)
    return k;
  if (o->service.empty())
    return MC_NO_SERVICE_SET;
  // The terminator counts: a name of eight characters needs a size of 9. Nothing has been written
  // to the caller's buffers at this point.
  if (o->service.size() + 1 > size_t(size))
    return MC_BUFFER_TOO_SMALL;
  CopyOut(o->service, serviceName, size);
  *command = o->command;
  return MC_NORMAL_COMPLETION;
}

DcmDataset *MC_Message_Data_Set(int msgID) {
  Object *o = nullptr;
  if (ObjectOfKind(msgID, Kind::Message, MC_INVALID_MESSAGE_ID, o) != MC_NORMAL_COMPLETION || !o->ff)
    return nullptr;
  // The caller can change the data set through the returned pointer, which the object cannot
  // notice, so remembered lookups are dropped first. The object keeps ownership of the data set.
  o->forget();
  return o->ff->getDataset();
}

MC_STATUS MC_Message_To_File(int msgID, const char *fileName) {
  Object *o = nullptr;
  if (MC_STATUS k = ObjectOfKind(msgID, Kind::Message, MC_INVALID_MESSAGE_ID, o); k != MC_NORMAL_COMPLETION)
    return k;
  // The identifier and data stay the same, but from here on the object must be freed with
  // MC_Free_File, as MC_Free_Message refuses it.
  o->kind = Kind::File;
  o->fileName = fileName ? fileName : "";
  return MC_NORMAL_COMPLETION;
}

MC_STATUS MC_File_To_Message(int fileID) {
  Object *o = nullptr;
  if (MC_STATUS k = ObjectOfKind(fileID, Kind::File, MC_INVALID_FILE_ID, o); k != MC_NORMAL_COMPLETION)
    return k;
  // Must come before clear(), which frees the elements whose items may still have identifiers.
  DropItemsWithin(o->ff->getMetaInfo());
  o->ff->getMetaInfo()->clear();
  o->forget();
  o->kind = Kind::Message;
  // A message takes its syntax from ts, not from the meta information just cleared, so it has none
  // until one is set.
  o->ts = INVALID_TRANSFER_SYNTAX;
  return MC_NORMAL_COMPLETION;
}

MC_STATUS MC_Get_Filename(int fileID, char *fileName, int size) {
  if (!fileName || size <= 0)
    return MC_NULL_POINTER_PARM;
  Object *o = nullptr;
  if (MC_STATUS k = ObjectOfKind(fileID, Kind::File, MC_INVALID_FILE_ID, o); k != MC_NORMAL_COMPLETION)
    return k;
  if (o->fileName.size() + 1 > size_t(size))
    return MC_BUFFER_TOO_SMALL;
  CopyOut(o->fileName, fileName, size);
  return MC_NORMAL_COMPLETION;
}

MC_STATUS MC_Reset_Filename(int fileID, const char *fileName) {
  if (!fileName)
    return MC_NULL_POINTER_PARM;
  Object *o = nullptr;
  if (MC_STATUS k = ObjectOfKind(fileID, Kind::File, MC_INVALID_FILE_ID, o); k != MC_NORMAL_COMPLETION)
    return k;
  // Changes the stored name alone; no file on disk is touched.
  o->fileName = fileName;
  return MC_NORMAL_COMPLETION;
}

MC_STATUS MC_List_File(int id, const char *path) {
  if (!path)
    return MC_NULL_POINTER_PARM;
  Object *o = Find(id);
  if (!o)
    return MC_INVALID_OBJECT_ID;
  std::ofstream out(path, std::ios::trunc);
  if (!out)
    return MC_SYSTEM_ERROR;
  if (o->kind == Kind::Item)
    o->item->print(out);
  else if (o->kind == Kind::File)
    o->ff->print(out);
  else
    o->ff->getDataset()->print(out);
  // Closing flushes the buffered text, so a write that fails this late, on a full disk for
  // instance, still shows in the status below.
  out.close();
  return out ? MC_NORMAL_COMPLETION : MC_SYSTEM_ERROR;
}

} // namespace plat
