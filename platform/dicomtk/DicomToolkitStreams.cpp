// The DICOM toolkit over DCMTK: transfer syntaxes, and the streams between
// DCMTK and the callers' read and write callbacks (files, raw data sets).

#include "platform/dicomtk/DicomToolkitDetail.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcistrma.h>
#include <dcmtk/dcmdata/dcistrmb.h>
#include <dcmtk/dcmdata/dcmetinf.h>
#include <dcmtk/dcmdata/dcostrma.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>
#include <pthread.h>

namespace plat {

using namespace detail;

namespace {

// ---- nesting

// Data sets whose sequences nest deeper than this are refused (real files
// stay under ten levels).
constexpr size_t kMaxNesting = 256;
// The most stack one read may take.
constexpr uintptr_t kReadStack = uintptr_t(2) << 20;

uintptr_t StackHere() { return uintptr_t(__builtin_frame_address(0)); }

// The lowest address of the calling thread's stack, 0 when unknown.
uintptr_t StackFloor() {
  thread_local const uintptr_t floor = [] {
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0)
      return uintptr_t(0);
    void *low = nullptr;
    size_t size = 0;
    const bool known = pthread_attr_getstack(&attr, &low, &size) == 0;
    pthread_attr_destroy(&attr);
    return known ? uintptr_t(low) : uintptr_t(0);
  }();
  return floor;
}

// DCMTK reads sequences recursively: a data set nested deep enough ends the
// process on a stack overflow. A read may use half of the stack that its
// thread has left (at most kReadStack); every nesting level asks the
// producer for its element headers, so the read stops within a few levels of
// that budget, and the other half holds them and the way back.
class StackBudget {
public:
  StackBudget() : base_(StackHere()) {
    const uintptr_t floor = StackFloor();
    const uintptr_t left = floor && floor < base_ ? base_ - floor : kReadStack * 2;
    budget_ = std::min(kReadStack, left / 2);
  }
  bool exceeded() const {
    const uintptr_t here = StackHere();
    return here < base_ && base_ - here > budget_;
  }

private:
  uintptr_t base_;
  uintptr_t budget_;
};

// Whether sequences nest deeper than kMaxNesting in an object read, counted
// by walking the tree without recursion.
bool NestedTooDeep(DcmObject *top) {
  size_t depth = 0;
  DcmObject *container = top, *previous = nullptr;
  for (;;) {
    DcmObject *next = container->nextInContainer(previous);
    if (next && !next->isLeaf()) {
      if (next->ident() == EVR_SQ && ++depth > kMaxNesting)
        return true;
      container = next;
      previous = nullptr;
    } else if (next) {
      previous = next;
    } else {
      if (container == top)
        return false;
      if (container->ident() == EVR_SQ)
        --depth;
      previous = container;
      container = container->getParent();
      if (!container)
        return false;
    }
  }
}

// Values longer than this are skipped and loaded after the read where the
// stream can give the bytes again: a length that runs past the end is then
// found before the parser reserves it (it reserves a value's whole length
// before it reads any of it).
constexpr Uint32 kDeferAbove = 4096;

// ---- transfer syntaxes

struct SyntaxEntry {
  TRANSFER_SYNTAX code;
  const char *uid;
};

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

const char *UidOf(TRANSFER_SYNTAX ts) {
  for (const SyntaxEntry &s : kSyntaxes)
    if (s.code == ts)
      return s.uid;
  return nullptr;
}

// ---- streams

// Pulls the data of a read callback into DCMTK's parser. The parser reads
// straight out of the callback's current piece; only a short stretch is
// copied aside when the next piece is pulled: the unread rest and what lies
// just behind the read position, into which the parser may step back
// (putback).
class CallbackProducer : public DcmProducer {
public:
  using Pull = MC_STATUS (*)(void *self, int isFirst, int *size, void **data, int *isLast);
  CallbackProducer(Pull pull, void *self) : pull_(pull), self_(self) {}

  OFBool good() const override { return status_.good(); }
  OFCondition status() const override { return status_; }
  OFBool eos() override { return tooDeep() || (remaining() == 0 && !more()); }
  // The parser suspends when fewer bytes are available than an element
  // header needs, so keep a stretch ahead of the read position.
  offile_off_t avail() override {
    if (tooDeep())
      return 0;
    while (remaining() < kAhead && more()) {
    }
    return offile_off_t(remaining());
  }
  // The parser asks avail() before every element header; reads only keep to
  // what it found.
  offile_off_t read(void *out, offile_off_t len) override {
    if (deep_)
      return 0;
    // Most reads are an element's few header bytes, inside the stretch kept
    // aside or inside the current piece.
    const size_t tail = tail_.size(), n = size_t(len);
    if (len > 0 && (pos_ < tail ? n <= tail - pos_ : n <= curLen_ - (pos_ - tail))) {
      memcpy(out, pos_ < tail ? tail_.data() + pos_ : cur_ + (pos_ - tail), n);
      pos_ += n;
      return len;
    }
    return take(static_cast<char *>(out), len);
  }
  offile_off_t skip(offile_off_t len) override { return deep_ ? 0 : take(nullptr, len); }
  void putback(offile_off_t num) override {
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
  bool failed() const { return cbStatus_ != MC_NORMAL_COMPLETION || exc_; }
  // The data nest too deep for the reader's stack: nothing more is handed out.
  bool nestedTooDeep() const { return deep_; }
  // Once the callback has handed out its last piece, the bytes from the read
  // position to the end stay where they are until the read returns, and a
  // long value may be deferred and read again from them (as from memory,
  // see MemoryInputStream); before that, nullptr.
  DcmInputStreamFactory *newFactory();

private:
  bool tooDeep() {
    if (!deep_ && stack_.exceeded()) {
      deep_ = true;
      status_ = EC_InvalidStream;
    }
    return deep_;
  }

  // Bytes are numbered over tail_ followed by the current piece; pos_ is the read position.
  size_t total() const { return tail_.size() + curLen_; }
  size_t remaining() const { return total() - pos_; }

  // Moves the unread rest and up to keep bytes behind the read position
  // into tail_, so that the current piece may be replaced.
  void carry(size_t keep) {
    const size_t from = pos_ > keep ? pos_ - keep : 0;
    const size_t tailSize = tail_.size();
    if (from < tailSize) {
      tail_.erase(tail_.begin(), tail_.begin() + std::ptrdiff_t(from));
      tail_.insert(tail_.end(), cur_, cur_ + curLen_);
    } else
      tail_.assign(cur_ + (from - tailSize), cur_ + curLen_);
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
    if (last_ || failed())
      return false;
    carry(kKeep);
    int size = into ? int(std::min<size_t>(room, size_t(std::numeric_limits<int>::max()))) : 0;
    int last = 0;
    void *data = into;
    MC_STATUS st;
    try {
      st = pull_(self_, first_ ? 1 : 0, &size, &data, &last);
    } catch (...) {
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
    const size_t got = size > 0 && data ? size_t(size) : 0;
    if (into && data == into && got <= room) {
      // read in place: keep only the stretch behind it for putback
      const char *end = into + got;
      const size_t keep = std::min(got, kKeep);
      tail_.insert(tail_.end(), end - keep, end);
      if (tail_.size() > kKeep)
        tail_.erase(tail_.begin(), tail_.end() - std::ptrdiff_t(kKeep));
      pos_ = tail_.size();
      *delivered = got;
      return got > 0 || !last_;
    }
    cur_ = static_cast<const char *>(data);
    curLen_ = got;
    return curLen_ > 0 || !last_;
  }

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
  StackBudget stack_;
  bool deep_ = false;
};

class CallbackInputStream : public DcmInputStream {
public:
  explicit CallbackInputStream(CallbackProducer &p) : DcmInputStream(&p), producer_(p) {}
  // The bytes of a deflated data set are not those the parser reads: its
  // values are read at once.
  OFCondition installCompressionFilter(E_StreamCompression filterType) override {
    inflated_ = true;
    return DcmInputStream::installCompressionFilter(filterType);
  }
  DcmInputStreamFactory *newFactory() const override { return inflated_ ? nullptr : producer_.newFactory(); }

private:
  CallbackProducer &producer_;
  bool inflated_ = false;
};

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
    if (size_t(len) >= kBlock) {
      // A long value (pixel data) goes out from where it is: a copy would
      // double the memory a large object takes while it is written.
      if (!buf_.empty())
        emit(false);
      for (size_t at = 0; good() && at < size_t(len);) {
        const size_t n = std::min(size_t(len) - at, kDirectSlice);
        emit(p + at, n, false);
        at += n;
      }
      return good() ? len : 0;
    }
    buf_.insert(buf_.end(), p, p + len);
    if (buf_.size() >= kBlock)
      emit(false);
    return good() ? len : 0;
  }
  void flush() override {}
  // Hands out the rest with the last flag.
  void finish() {
    if (good())
      emit(true);
  }
  MC_STATUS callbackStatus() const { return cbStatus_; }
  std::exception_ptr exception() const { return exc_; }

private:
  static constexpr size_t kBlock = 16384;
  static constexpr size_t kDirectSlice = size_t(16) << 20;
  void emit(bool last) {
    emit(buf_.data(), buf_.size(), last);
    buf_.clear();
  }
  void emit(const char *data, size_t size, bool last) {
    MC_STATUS st;
    try {
      st = cb_(name_, user_, int(size), const_cast<char *>(data), first_ ? 1 : 0, last ? 1 : 0);
    } catch (...) {
      exc_ = std::current_exception();
      st = MC_CANNOT_COMPLY;
    }
    first_ = false;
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

DcmTagKey StopKey(unsigned long stopTag) {
  return stopTag == 0xFFFFFFFFul ? DCM_UndefinedTagKey : KeyOf(uint32_t(stopTag));
}

// The object takes what was read in place of what it held.
void Adopt(Object &o, std::unique_ptr<DcmFileFormat> ff) {
  DropItemsWithin(o.ff.get());
  o.ff = std::move(ff);
  o.cursor.clear();
  o.forget();
}

// The message a raw data set is read into, and the syntax asked for.
MC_STATUS MessageFor(int msgID, TRANSFER_SYNTAX syntax, Object *&o, E_TransferSyntax &xfer) {
  if (MC_STATUS k = ObjectOfKind(msgID, Kind::Message, MC_INVALID_MESSAGE_ID, o); k != MC_NORMAL_COMPLETION)
    return k;
  xfer = XferOf(syntax);
  return xfer == EXS_Unknown ? MC_INVALID_TRANSFER_SYNTAX : MC_NORMAL_COMPLETION;
}

MC_STATUS OpenFile(int fileID, void *user, unsigned long stopTag, MC_ReadFileCallback cb) {
  if (!cb)
    return MC_NULL_POINTER_PARM;
  Object *o = nullptr;
  if (MC_STATUS k = ObjectOfKind(fileID, Kind::File, MC_INVALID_FILE_ID, o); k != MC_NORMAL_COMPLETION)
    return k;
  std::vector<char> name(o->fileName.begin(), o->fileName.end());
  name.push_back(0);
  FilePull fp{cb, name.data(), user};
  CallbackProducer prod(&FilePull::pull, &fp);
  size_t have = 0;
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
    OFCondition c = ff->readUntilTag(in, EXS_Unknown, EGL_noChange, kDeferAbove, StopKey(stopTag));
    ff->transferEnd();
    if (c.good() && !prod.failed() && !prod.nestedTooDeep())
      c = ff->loadAllDataIntoMemory(); // while the callback's bytes are there
    if (prod.failed())
      result = MC_CALLBACK_CANNOT_COMPLY;
    else if (c.bad() || prod.nestedTooDeep() || NestedTooDeep(ff->getDataset()))
      result = MC_PARSE_ERROR;
    else {
      Adopt(*o, std::move(ff));
      result = MC_NORMAL_COMPLETION;
    }
  }
  if (prod.exception())
    std::rethrow_exception(prod.exception());
  return result;
}

// DCMTK's buffer stream over bytes in memory, with the stack budget of the
// callback reads: the parser asks avail() before every element header. Its
// factory reads the same bytes again from where a deferred value starts.
class MemoryInputStream : public DcmInputBufferStream {
public:
  MemoryInputStream(const char *bytes, size_t size) : bytes_(bytes), size_(size) {
    setBuffer(bytes, offile_off_t(size));
    setEos();
  }
  ~MemoryInputStream() override { releaseBuffer(); }
  OFBool eos() override { return tooDeep() || DcmInputBufferStream::eos(); }
  offile_off_t avail() override { return tooDeep() ? 0 : DcmInputBufferStream::avail(); }
  offile_off_t read(void *out, offile_off_t len) override {
    return deep_ ? 0 : DcmInputBufferStream::read(out, len);
  }
  offile_off_t skip(offile_off_t len) override { return deep_ ? 0 : DcmInputBufferStream::skip(len); }
  // as CallbackInputStream: the values of a deflated data set are read at once
  OFCondition installCompressionFilter(E_StreamCompression filterType) override {
    inflated_ = true;
    return DcmInputBufferStream::installCompressionFilter(filterType);
  }
  DcmInputStreamFactory *newFactory() const override;
  bool nestedTooDeep() const { return deep_; }

private:
  bool tooDeep() {
    if (!deep_ && stack_.exceeded())
      deep_ = true;
    return deep_;
  }
  const char *bytes_;
  size_t size_;
  StackBudget stack_;
  bool deep_ = false;
  bool inflated_ = false;
};

// Reads the bytes of a memory stream again from where a deferred value starts.
class MemoryStreamFactory : public DcmInputStreamFactory {
public:
  MemoryStreamFactory(const char *bytes, size_t size) : bytes_(bytes), size_(size) {}
  DcmInputStream *create() const override { return new MemoryInputStream(bytes_, size_); }
  DcmInputStreamFactory *clone() const override { return new MemoryStreamFactory(*this); }
  DcmInputStreamFactoryType ident() const override { return DFT_DcmInputTempFileStreamFactory; }

private:
  const char *bytes_;
  size_t size_;
};

DcmInputStreamFactory *MemoryInputStream::newFactory() const {
  if (inflated_)
    return nullptr;
  const size_t at = std::min(size_, size_t(tell()));
  return new MemoryStreamFactory(bytes_ + at, size_ - at);
}

DcmInputStreamFactory *CallbackProducer::newFactory() {
  if (!last_ || failed() || deep_)
    return nullptr;
  if (pos_ < tail_.size() && curLen_ > 0)
    carry(kKeep); // the rest in one place; the last piece is never replaced
  const char *at = pos_ < tail_.size() ? tail_.data() + pos_ : cur_ + (pos_ - tail_.size());
  return new MemoryStreamFactory(at, remaining());
}

// Reads a memory stream into the object and loads its deferred values, so
// that nothing refers to the bytes afterwards.
template <class Read> OFCondition ReadFromMemory(DcmObject &into, MemoryInputStream &in, Read read) {
  into.transferInit();
  OFCondition c = read(in);
  into.transferEnd();
  if (c.good() && !in.nestedTooDeep())
    c = into.loadAllDataIntoMemory();
  return c;
}

// Guesses the encoding of a raw data set from its first element header.
bool SniffExplicit(const unsigned char *h, size_t n, bool &bigEndian) {
  bigEndian = false;
  if (n < 6)
    return false;
  char vr[3] = {char(h[4]), char(h[5]), 0};
  DcmVR v(vr);
  bool expl = v.isStandard() && v.getValidEVR() != EVR_UNKNOWN && strcmp(v.getVRName(), vr) == 0;
  if (expl) {
    unsigned le = h[0] | (h[1] << 8), be = (h[0] << 8) | h[1];
    bigEndian = be < le;
  }
  return expl;
}

// The syntax a raw data set is read in, from its first element header: the
// one asked for, or for explicit little endian also explicit big endian.
MC_STATUS ReadSyntax(const unsigned char *head, size_t have, TRANSFER_SYNTAX syntax, TRANSFER_SYNTAX &readAs,
                     E_TransferSyntax &xfer) {
  bool big = false;
  const bool expl = SniffExplicit(head, have, big);
  if (expl != DcmXfer(xfer).isExplicitVR())
    return MC_INVALID_TRANSFER_SYNTAX;
  if (expl && big && syntax == EXPLICIT_LITTLE_ENDIAN) {
    // an explicit stream is taken in either byte order
    readAs = EXPLICIT_BIG_ENDIAN;
    xfer = EXS_BigEndianExplicit;
  }
  return MC_NORMAL_COMPLETION;
}

} // namespace

namespace detail {

E_TransferSyntax XferOf(TRANSFER_SYNTAX ts) {
  if (ts == IMPLICIT_BIG_ENDIAN)
    return EXS_BigEndianImplicit;
  const char *uid = UidOf(ts);
  return uid ? DcmXfer(uid).getXfer() : EXS_Unknown;
}

} // namespace detail

// ---- streams

MC_STATUS MC_Open_File(int, int fileID, void *userInfo, MC_ReadFileCallback callback) {
  return OpenFile(fileID, userInfo, 0xFFFFFFFFul, callback);
}

MC_STATUS MC_Open_File_Upto_Tag(int, int fileID, void *userInfo, unsigned long stopTag,
                                MC_ReadFileCallback callback) {
  return OpenFile(fileID, userInfo, stopTag, callback);
}

MC_STATUS MC_Open_File_From_Memory(int fileID, const void *bytes, size_t size, unsigned long stopTag) {
  if (!bytes && size)
    return MC_NULL_POINTER_PARM;
  Object *o = nullptr;
  if (MC_STATUS k = ObjectOfKind(fileID, Kind::File, MC_INVALID_FILE_ID, o); k != MC_NORMAL_COMPLETION)
    return k;
  const char *data = static_cast<const char *>(bytes);
  if (size < 132 || memcmp(data + 128, "DICM", 4) != 0)
    return MC_NOT_A_DICOM_FILE;
  MemoryInputStream in(data, size);
  auto ff = std::make_unique<DcmFileFormat>();
  const OFCondition c = ReadFromMemory(*ff, in, [&](DcmInputStream &s) {
    return ff->readUntilTag(s, EXS_Unknown, EGL_noChange, kDeferAbove, StopKey(stopTag));
  });
  if (c.bad() || in.nestedTooDeep() || NestedTooDeep(ff->getDataset()))
    return MC_PARSE_ERROR;
  Adopt(*o, std::move(ff));
  return MC_NORMAL_COMPLETION;
}

MC_STATUS MC_Memory_To_Message(int msgID, const void *bytes, size_t size, unsigned long stopTag,
                               TRANSFER_SYNTAX syntax) {
  if (!bytes && size)
    return MC_NULL_POINTER_PARM;
  Object *o = nullptr;
  E_TransferSyntax xfer = EXS_Unknown;
  if (MC_STATUS k = MessageFor(msgID, syntax, o, xfer); k != MC_NORMAL_COMPLETION)
    return k;
  if (size < 8)
    return MC_PARSE_ERROR;
  TRANSFER_SYNTAX readAs = syntax;
  if (MC_STATUS st = ReadSyntax(static_cast<const unsigned char *>(bytes), size, syntax, readAs, xfer);
      st != MC_NORMAL_COMPLETION)
    return st;
  MemoryInputStream in(static_cast<const char *>(bytes), size);
  auto ff = std::make_unique<DcmFileFormat>();
  DcmDataset *ds = ff->getDataset();
  const OFCondition c = ReadFromMemory(*ds, in, [&](DcmInputStream &s) {
    return ds->readUntilTag(s, xfer, EGL_noChange, kDeferAbove, StopKey(stopTag));
  });
  if (c.bad() || in.nestedTooDeep() || NestedTooDeep(ds))
    return MC_PARSE_ERROR;
  Adopt(*o, std::move(ff));
  o->ts = readAs;
  return MC_NORMAL_COMPLETION;
}

MC_STATUS MC_Stream_To_Message(int msgID, unsigned long, unsigned long stopTag, TRANSFER_SYNTAX syntax,
                               void *userInfo, MC_StreamCallback callback) {
  if (!callback)
    return MC_NULL_POINTER_PARM;
  Object *o = nullptr;
  E_TransferSyntax xfer = EXS_Unknown;
  if (MC_STATUS k = MessageFor(msgID, syntax, o, xfer); k != MC_NORMAL_COMPLETION)
    return k;
  StreamPull sp{callback, msgID, userInfo};
  CallbackProducer prod(&StreamPull::pull, &sp);
  size_t have = 0;
  const unsigned char *head = reinterpret_cast<const unsigned char *>(prod.peek(8, have));
  MC_STATUS result = MC_NORMAL_COMPLETION;
  TRANSFER_SYNTAX readAs = syntax;
  if (prod.failed())
    result = MC_CALLBACK_CANNOT_COMPLY;
  else if (have < 8)
    result = MC_PARSE_ERROR;
  else
    result = ReadSyntax(head, have, syntax, readAs, xfer);
  if (result == MC_NORMAL_COMPLETION) {
    CallbackInputStream in(prod);
    auto ff = std::make_unique<DcmFileFormat>();
    DcmDataset *ds = ff->getDataset();
    ds->transferInit();
    OFCondition c = ds->readUntilTag(in, xfer, EGL_noChange, kDeferAbove, StopKey(stopTag));
    ds->transferEnd();
    if (c.good() && !prod.failed() && !prod.nestedTooDeep())
      c = ds->loadAllDataIntoMemory(); // while the callback's bytes are there
    if (prod.failed())
      result = MC_CALLBACK_CANNOT_COMPLY;
    else if (c.bad() || prod.nestedTooDeep() || NestedTooDeep(ds))
      result = MC_PARSE_ERROR;
    else {
      Adopt(*o, std::move(ff));
      o->ts = readAs;
    }
  }
  if (prod.exception())
    std::rethrow_exception(prod.exception());
  return result;
}

MC_STATUS MC_Write_File(int fileID, int, void *userInfo, MC_WriteFileCallback callback) {
  if (!callback)
    return MC_NULL_POINTER_PARM;
  Object *o = nullptr;
  if (MC_STATUS k = ObjectOfKind(fileID, Kind::File, MC_INVALID_FILE_ID, o); k != MC_NORMAL_COMPLETION)
    return k;
  DcmDataset *ds = o->ff->getDataset();
  E_TransferSyntax xfer = EXS_Unknown;
  OFString uid;
  if (o->ff->getMetaInfo()->findAndGetOFString(DCM_TransferSyntaxUID, uid).good() && !uid.empty())
    xfer = DcmXfer(uid.c_str()).getXfer();
  if (xfer == EXS_Unknown)
    xfer = ds->getOriginalXfer();
  if (xfer == EXS_Unknown)
    xfer = EXS_LittleEndianExplicit;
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
  cons.finish();
  if (cons.exception())
    std::rethrow_exception(cons.exception());
  if (cons.callbackStatus() != MC_NORMAL_COMPLETION)
    return MC_CALLBACK_CANNOT_COMPLY;
  return c.good() ? MC_NORMAL_COMPLETION : MC_SYSTEM_ERROR;
}

// ---- transfer syntaxes

MC_STATUS MC_Get_Message_Transfer_Syntax(int msgID, TRANSFER_SYNTAX *syntax) {
  if (!syntax)
    return MC_NULL_POINTER_PARM;
  Object *o = nullptr;
  if (MC_STATUS k = ObjectOfKind(msgID, Kind::Message, MC_INVALID_MESSAGE_ID, o); k != MC_NORMAL_COMPLETION)
    return k;
  if (o->ts == INVALID_TRANSFER_SYNTAX)
    return MC_INVALID_CALL_STATE;
  *syntax = o->ts;
  return MC_NORMAL_COMPLETION;
}

MC_STATUS MC_Set_Message_Transfer_Syntax(int msgID, TRANSFER_SYNTAX syntax) {
  Object *o = nullptr;
  if (MC_STATUS k = ObjectOfKind(msgID, Kind::Message, MC_INVALID_MESSAGE_ID, o); k != MC_NORMAL_COMPLETION)
    return k;
  if (XferOf(syntax) == EXS_Unknown)
    return MC_INVALID_TRANSFER_SYNTAX;
  o->ts = syntax;
  return MC_NORMAL_COMPLETION;
}

MC_STATUS MC_Get_Enum_From_Transfer_Syntax(const char *uid, TRANSFER_SYNTAX *syntax) {
  if (!uid || !syntax)
    return MC_NULL_POINTER_PARM;
  std::string u = TrimRight(uid);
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
  const char *u = UidOf(syntax);
  if (!u)
    return MC_INVALID_TRANSFER_SYNTAX;
  if (strlen(u) + 1 > size_t(size))
    return MC_BUFFER_TOO_SMALL;
  CopyOut(u, uid, size);
  return MC_NORMAL_COMPLETION;
}

} // namespace plat
