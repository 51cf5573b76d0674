#include "platform/dicomtk/DicomNetwork.h"

#include "platform/dicomtk/DicomTransport.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcistrmb.h>
#include <dcmtk/dcmdata/dcostrma.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmnet/assoc.h>
#include <dcmtk/dcmnet/dcmtrans.h>
#include <dcmtk/dcmnet/dimse.h>
#include <dcmtk/dcmnet/dul.h>
#include <dcmtk/oflog/fileap.h>
#include <dcmtk/oflog/layout.h>
#include <dcmtk/oflog/logger.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace plat {

namespace {

const long kMaxPDU = ASC_DEFAULTMAXPDU;
// A peer's data set is read up to this size: the toolkit decodes no larger object.
const size_t kMaxDataSetBytes = size_t(kMaxDecodedPixelBytes);

// The syntaxes the toolkit reads, the one it prefers first.
const char *const kAcceptedSyntaxes[] = {
    UID_LittleEndianExplicitTransferSyntax, UID_LittleEndianImplicitTransferSyntax,
    UID_BigEndianExplicitTransferSyntax,    UID_RLELosslessTransferSyntax,
    UID_JPEGProcess1TransferSyntax,         UID_JPEGProcess2_4TransferSyntax,
    UID_JPEGProcess14SV1TransferSyntax,     UID_JPEGProcess14TransferSyntax,
    UID_JPEG2000LosslessOnlyTransferSyntax, UID_JPEG2000TransferSyntax};
const char *const kProposedSyntaxes[] = {UID_LittleEndianExplicitTransferSyntax,
                                         UID_LittleEndianImplicitTransferSyntax};
// Stored objects are forwarded losslessly only.
const char *const kProposedStorageSyntaxes[] = {
    UID_LittleEndianExplicitTransferSyntax, UID_LittleEndianImplicitTransferSyntax,
    UID_JPEGProcess14SV1TransferSyntax, UID_RLELosslessTransferSyntax};

// The memory that received data sets may take, shared by every association
// of the process.
struct ReceiveBudget {
  std::mutex lock;
  std::condition_variable givenBack;
  size_t limit = SIZE_MAX;
  size_t used = 0;
  size_t returning = 0; // of used: held by refused data sets, being freed
};

ReceiveBudget &Budget() {
  static ReceiveBudget *b = new ReceiveBudget;
  return *b;
}

// Bytes taken from the budget, given back when it goes.
class Reservation {
public:
  Reservation() = default;
  Reservation(const Reservation &) = delete;
  Reservation &operator=(const Reservation &) = delete;
  Reservation &operator=(Reservation &&other) noexcept {
    if (this != &other) {
      Release();
      fBytes = std::exchange(other.fBytes, 0);
      fRefused = std::exchange(other.fRefused, false);
    }
    return *this;
  }
  ~Reservation() { Release(); }
  // False when the budget has no room for n more: the data set is refused,
  // and what it holds is taken as coming back. Room that only the memory of
  // refused data sets still takes is waited for (the time to free it), so
  // that the others are not refused with them. A data set that stays within
  // a sixteenth of the budget may pass it by a sixteenth, so that one held
  // just short of the budget keeps no ordinary image out; a larger one
  // stops at the budget.
  bool Grow(size_t n) {
    ReceiveBudget &b = Budget();
    std::unique_lock<std::mutex> g(b.lock);
    for (;;) {
      const size_t sixteenth = b.limit / 16;
      const size_t limit = n <= sixteenth && fBytes <= sixteenth - n
                               ? b.limit + std::min(sixteenth, SIZE_MAX - b.limit)
                               : b.limit;
      if (n <= limit && b.used <= limit - n) {
        b.used += n;
        fBytes += n;
        return true;
      }
      if (n > limit || b.used - b.returning > limit - n)
        break;
      if (waiting)
        *waiting = true;
      b.givenBack.wait(g);
      if (waiting)
        *waiting = false;
    }
    if (!fRefused)
      b.returning += fBytes;
    fRefused = true;
    return false;
  }
  void Release() { Shrink(fBytes); }
  // Told while Grow waits for room (its association's progress).
  std::atomic<bool> *waiting = nullptr;
  // Gives back n bytes whose memory has gone.
  void Shrink(size_t n) {
    ReceiveBudget &b = Budget();
    {
      std::lock_guard<std::mutex> g(b.lock);
      n = std::min(n, fBytes);
      if (!n)
        return;
      b.used -= std::min(b.used, n);
      if (fRefused)
        b.returning -= std::min(b.returning, n);
      fBytes -= n;
    }
    b.givenBack.notify_all();
  }

private:
  size_t fBytes = 0;
  bool fRefused = false;
};

struct LastRequest {
  bool valid = false;
  int command = 0;
  DIC_US messageID = 0;
  std::string sopClass, sopInstance;
  T_ASC_PresentationContextID presID = 0;
};

struct Assoc {
  std::mutex use; // one call at a time on an association
  T_ASC_Association *a = nullptr;
  bool requestor = false;
  bool released = false;
  bool aborted = false;
  int appID = -1;
  int localPort = 0;
  std::vector<std::pair<std::string, TRANSFER_SYNTAX>> services; // negotiated
  size_t nextService = 0;
  LastRequest last; // read, to be answered
  DIC_US nextMessageID = 1;
  DIC_US sentID = 0; // the last request sent, for a cancel
  T_ASC_PresentationContextID sentPres = 0;
  bool sentStore = false;
  std::string sentInstance; // of the store request sent last
  // The budget the data set read last takes while its message may live:
  // until the next read (the caller has answered it by then) or the end.
  Reservation received;
  // Of an accepted association: what its peer moved; set before the
  // association is known to others, never changed.
  std::shared_ptr<detail::Progress> progress;
  ~Assoc() {
    if (a) {
      ASC_dropAssociation(a);
      ASC_destroyAssociation(&a);
    }
  }
};

struct MessageInfo {
  std::string service;
  int command = 0;
};

struct Net {
  std::mutex lock;
  std::map<int, std::shared_ptr<Assoc>> assocs;
  int nextAssoc = 1;
  std::map<int, MessageInfo> messages; // made or read here
  std::map<int, unsigned> statuses;    // of the responses read
  // The one acceptor and the port it listens on.
  T_ASC_Network *acceptor = nullptr;
  int listenPort = 0;
  T_ASC_Network *requestor = nullptr;
};

// Never destroyed: listener and handler threads may outlive static data.
Net &N() {
  static Net *n = new Net;
  return *n;
}

void NetOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The peer's address is enough; a name lookup could stall the listener.
    dcmDisableGethostbyaddr.set(OFTrue);
    // A peer that stops reading or sending in the middle of a message holds
    // a send or read no longer than this; DCMTK applies it to each socket
    // as it is made.
    detail::SetSocketTimeouts();
  });
}

// The network's warnings and errors go to the toolkit's log file (its
// configuration value), appended; a new name starts a new file.
void UseLogFile() {
  static std::mutex lock;
  static std::string current;
  char path[1024] = {0};
  if (MC_Get_String_Config_Value(MC_CONFIG_LOG_FILE, sizeof path, path) != MC_NORMAL_COMPLETION)
    path[0] = 0;
  std::lock_guard<std::mutex> g(lock);
  if (current == path)
    return;
  current = path;
  dcmtk::log4cplus::Logger net = dcmtk::log4cplus::Logger::getInstance("dcmtk.dcmnet");
  net.removeAllAppenders();
  if (current.empty()) {
    net.setAdditivity(true);
    return;
  }
  dcmtk::log4cplus::SharedAppenderPtr file(
      new dcmtk::log4cplus::FileAppender(current.c_str(), STD_NAMESPACE ios_base::app));
  file->setLayout(OFunique_ptr<dcmtk::log4cplus::Layout>(
      new dcmtk::log4cplus::PatternLayout("%D{%Y.%m.%d %H:%M:%S} %-5p %m%n")));
  net.addAppender(file);
  net.setAdditivity(false);
  net.setLogLevel(dcmtk::log4cplus::WARN_LOG_LEVEL);
}

// Copies a text that came from a peer into a caller's buffer.
MC_STATUS CopyBounded(const std::string &s, char *out, int size) {
  if (!out || size <= 0)
    return MC_NULL_POINTER_PARM;
  if (s.size() + 1 > size_t(size))
    return MC_BUFFER_TOO_SMALL;
  std::memcpy(out, s.c_str(), s.size() + 1);
  return MC_NORMAL_COMPLETION;
}

std::string Bounded(const char *s, size_t max) {
  size_t n = 0;
  while (n < max && s[n])
    ++n;
  std::string t(s, n);
  while (!t.empty() && t.back() == ' ')
    t.pop_back();
  while (!t.empty() && t.front() == ' ')
    t.erase(0, 1);
  return t;
}

std::shared_ptr<Assoc> FindAssoc(int id) {
  Net &n = N();
  std::lock_guard<std::mutex> g(n.lock);
  auto it = n.assocs.find(id);
  return it == n.assocs.end() ? nullptr : it->second;
}

int AddAssoc(std::shared_ptr<Assoc> as) {
  Net &n = N();
  std::lock_guard<std::mutex> g(n.lock);
  const int id = n.nextAssoc++;
  n.assocs[id] = std::move(as);
  return id;
}

void EraseAssoc(int id) {
  std::shared_ptr<Assoc> gone;
  Net &n = N();
  std::lock_guard<std::mutex> g(n.lock);
  auto it = n.assocs.find(id);
  if (it != n.assocs.end()) {
    gone = std::move(it->second);
    n.assocs.erase(it);
  }
}

// Drops what is known of messages that were freed since. The messages are
// those of every association: only the object table is asked, since each
// message is in the hands of its own thread, which may be freeing it.
void PruneMessages(Net &n) {
  if (n.messages.size() + n.statuses.size() < 1024)
    return;
  auto gone = [](int id) { return !MC_Message_Is_Open(id); };
  for (auto it = n.messages.begin(); it != n.messages.end();)
    it = gone(it->first) ? n.messages.erase(it) : std::next(it);
  for (auto it = n.statuses.begin(); it != n.statuses.end();)
    it = gone(it->first) ? n.statuses.erase(it) : std::next(it);
}

void NoteMessage(int id, const std::string &service, int command) {
  Net &n = N();
  std::lock_guard<std::mutex> g(n.lock);
  PruneMessages(n);
  n.messages[id] = MessageInfo{service, command};
}

bool MessageOf(int id, MessageInfo &info) {
  Net &n = N();
  std::lock_guard<std::mutex> g(n.lock);
  auto it = n.messages.find(id);
  if (it == n.messages.end())
    return false;
  info = it->second;
  return true;
}

// The services of a list of the configuration file ("Services = A, B"), with their UIDs.
std::vector<std::pair<std::string, std::string>> ServiceList(const char *list) {
  std::vector<std::pair<std::string, std::string>> out;
  char value[8192] = {0};
  if (!list || MC_Get_MergeINI_Value(list, "Services", sizeof value, value) != MC_NORMAL_COMPLETION)
    return out;
  std::string all = value;
  size_t start = 0;
  while (start <= all.size()) {
    size_t comma = all.find(',', start);
    if (comma == std::string::npos)
      comma = all.size();
    const std::string name = Bounded(all.c_str() + start, comma - start);
    char uid[65];
    if (!name.empty() &&
        MC_Get_UID_From_MergeCOM_Service(name.c_str(), uid, sizeof uid) == MC_NORMAL_COMPLETION)
      out.emplace_back(name, uid);
    start = comma + 1;
  }
  return out;
}

std::string ServiceOf(const std::string &sopClass) {
  char name[65];
  if (MC_Get_MergeCOM_Service(sopClass.c_str(), name, sizeof name) == MC_NORMAL_COMPLETION)
    return name;
  return sopClass;
}

// The negotiated services of an association with their accepted syntaxes,
// in context order, each once.
std::vector<std::pair<std::string, TRANSFER_SYNTAX>> Negotiated(T_ASC_Parameters *params) {
  std::vector<std::pair<std::string, TRANSFER_SYNTAX>> names;
  const int n = ASC_countPresentationContexts(params);
  for (int i = 0; i < n; ++i) {
    T_ASC_PresentationContext pc;
    if (ASC_getPresentationContext(params, i, &pc).bad() || pc.resultReason != ASC_P_ACCEPTANCE)
      continue;
    const std::string name = ServiceOf(Bounded(pc.abstractSyntax, sizeof pc.abstractSyntax));
    TRANSFER_SYNTAX ts = INVALID_TRANSFER_SYNTAX;
    MC_Get_Enum_From_Transfer_Syntax(
        Bounded(pc.acceptedTransferSyntax, sizeof pc.acceptedTransferSyntax).c_str(), &ts);
    if (std::none_of(names.begin(), names.end(), [&](const auto &n) { return n.first == name; }))
      names.emplace_back(name, ts);
  }
  return names;
}

int ListenPort() {
  char value[32] = {0};
  if (MC_Get_MergeINI_Value("Network", "ListenPort", sizeof value, value) != MC_NORMAL_COMPLETION)
    return -1;
  char *end = nullptr;
  const long port = std::strtol(value, &end, 10);
  return end != value && *end == 0 && port > 0 && port <= 65535 ? int(port) : -1;
}

// A piece of a received data set, mapped apart: a piece read goes back to
// the system at once, while the message that is built from the pieces
// grows (the heap would keep it and the process's peak would be twice the
// data set).
class Piece {
public:
  static constexpr size_t kSize = size_t(1) << 20;
  Piece() {
    void *p = ::mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    fData = p == MAP_FAILED ? nullptr : static_cast<char *>(p);
  }
  // No memory to be had: the data set is dropped as one past the budget.
  bool Failed() const { return !fData; }
  Piece(Piece &&other) noexcept
      : fData(std::exchange(other.fData, nullptr)), fSize(std::exchange(other.fSize, 0)) {}
  Piece(const Piece &) = delete;
  Piece &operator=(const Piece &) = delete;
  Piece &operator=(Piece &&) = delete;
  ~Piece() {
    if (fData)
      ::munmap(fData, kSize);
  }
  size_t Append(const char *p, size_t n) {
    n = std::min(n, kSize - fSize);
    std::memcpy(fData + fSize, p, n);
    fSize += n;
    return n;
  }
  bool Full() const { return fSize == kSize; }
  char *data() const { return fData; }
  size_t size() const { return fSize; }

private:
  char *fData = nullptr;
  size_t fSize = 0;
};

// Collects a received data set's bytes in pieces, refusing more than the
// limit. Once the process's budget would be passed, the rest of the data
// set is still read, and dropped, so that the association can go on.
class ReceivedConsumer : public DcmConsumer {
public:
  OFBool good() const override { return fStatus.good(); }
  OFCondition status() const override { return fStatus; }
  OFBool isFlushed() const override { return OFTrue; }
  offile_off_t avail() const override {
    return fStatus.good() ? offile_off_t(kMaxDataSetBytes - std::min(kMaxDataSetBytes, total)) : 0;
  }
  offile_off_t write(const void *buf, offile_off_t len) override {
    if (!fStatus.good() || len < 0)
      return 0;
    if (size_t(len) > kMaxDataSetBytes - std::min(kMaxDataSetBytes, total)) {
      fStatus = EC_StreamNotifyClient; // any failure: the transfer is refused
      return 0;
    }
    total += size_t(len);
    const char *p = static_cast<const char *>(buf);
    for (size_t n = size_t(len); n > 0 && !dropped;) {
      if (pieces.empty() || pieces.back().Full()) {
        if (!reservation.Grow(Piece::kSize) || pieces.emplace_back().Failed()) {
          dropped = true;
          GiveBack();
          break;
        }
      }
      const size_t k = pieces.back().Append(p, n);
      p += k;
      n -= k;
    }
    return len;
  }
  void flush() override {}
  ~ReceivedConsumer() override { GiveBack(); }
  // Frees the pieces, each one's budget going back with its memory: the
  // other associations may take it while the rest is still being unmapped.
  void GiveBack() {
    while (!pieces.empty()) {
      pieces.pop_back();
      reservation.Shrink(Piece::kSize);
    }
    reservation.Release();
  }
  std::deque<Piece> pieces;
  size_t total = 0;
  bool dropped = false;
  Reservation reservation;

private:
  OFCondition fStatus = EC_Normal;
};

class ReceivedStream : public DcmOutputStream {
public:
  ReceivedStream() : DcmOutputStream(&consumer) {}
  ReceivedConsumer consumer;
};

// Hands the pieces to the reader one by one; the reader has copied what it
// still needs of a piece before it asks for the next, so each piece goes then.
struct Pieces {
  std::deque<Piece> *pieces;
  bool started = false;
};

MC_STATUS PullPiece(int, void *user, int, int *dataSize, void **dataBuffer, int *isLast) {
  Pieces &p = *static_cast<Pieces *>(user);
  if (p.started && !p.pieces->empty())
    p.pieces->pop_front();
  p.started = true;
  if (p.pieces->empty()) {
    *dataSize = 0;
    *isLast = 1;
    return MC_NORMAL_COMPLETION;
  }
  const Piece &piece = p.pieces->front();
  *dataBuffer = piece.data();
  *dataSize = int(piece.size());
  *isLast = p.pieces->size() == 1 ? 1 : 0;
  return MC_NORMAL_COMPLETION;
}

MC_STATUS CollectFile(char *, void *user, int dataSize, void *dataBuffer, int, int) {
  if (dataSize > 0)
    static_cast<std::string *>(user)->append(static_cast<const char *>(dataBuffer), size_t(dataSize));
  return MC_NORMAL_COMPLETION;
}

// A message's data set as DCMTK holds it, without the command attributes it
// carries (given back apart).
MC_STATUS ExportDataSet(int msgID, DcmFileFormat &ff, std::string &moveDestination, DIC_US &priority) {
  std::string bytes;
  MC_STATUS st = MC_Message_To_File(msgID, "");
  if (st != MC_NORMAL_COMPLETION)
    return st;
  st = MC_Write_File(msgID, 0, &bytes, &CollectFile);
  MC_File_To_Message(msgID);
  if (st != MC_NORMAL_COMPLETION)
    return st;
  DcmInputBufferStream in;
  in.setBuffer(bytes.data(), offile_off_t(bytes.size()));
  in.setEos();
  ff.transferInit();
  const OFCondition c = ff.read(in);
  ff.transferEnd();
  if (c.bad())
    return MC_PARSE_ERROR;
  DcmDataset *ds = ff.getDataset();
  OFString dest;
  if (ds->findAndGetOFString(DcmTagKey(0x0000, 0x0600), dest).good())
    moveDestination = Bounded(dest.c_str(), 16);
  Uint16 p = 0;
  if (ds->findAndGetUint16(DcmTagKey(0x0000, 0x0700), p).good())
    priority = p;
  for (unsigned long i = ds->card(); i-- > 0;) {
    DcmElement *e = ds->getElement(i);
    if (e && e->getGTag() == 0x0000)
      delete ds->remove(i);
  }
  return MC_NORMAL_COMPLETION;
}

template <size_t N> void Put(char (&field)[N], const std::string &text) {
  const size_t n = std::min(text.size(), N - 1);
  std::memcpy(field, text.data(), n);
  field[n] = 0;
}

} // namespace

// ---- acceptor

namespace {

// Binds the configured port unless it is the one listened on, then closes
// the old acceptor; holding the gate, so that no wait uses the old one, and
// Net's lock.
MC_STATUS Listen(Net &n, std::string &reason) {
  const int port = ListenPort();
  if (port < 0) {
    reason = "no valid [Network] ListenPort in the configuration";
    return MC_CONFIG_FILE_MISSING;
  }
  if (n.acceptor && n.listenPort == port)
    return MC_NORMAL_COMPLETION;
  T_ASC_Network *net = nullptr;
  const OFCondition c = ASC_initializeNetwork(NET_ACCEPTOR, port, detail::RequestTimeoutSeconds, &net);
  if (c.bad()) {
    reason = c.text();
    return MC_NETWORK_FAILURE;
  }
  detail::UseTransport(net);
  detail::CloseAcceptor(n.acceptor);
  n.acceptor = net;
  n.listenPort = port;
  return MC_NORMAL_COMPLETION;
}

} // namespace

MC_STATUS MC_Listen_On_Configured_Port(int *listening, char *reason, int reasonSize) {
  if (!listening)
    return MC_NULL_POINTER_PARM;
  NetOnce();
  UseLogFile();
  const std::unique_lock<std::mutex> gate = detail::HoldGate();
  Net &n = N();
  std::lock_guard<std::mutex> g(n.lock);
  std::string why;
  const MC_STATUS st = Listen(n, why);
  *listening = n.acceptor ? n.listenPort : 0;
  if (reason && reasonSize > 0)
    std::snprintf(reason, size_t(reasonSize), "%s", why.c_str());
  return st;
}

MC_STATUS MC_Wait_For_Association(const char *serviceList, int timeoutSeconds, int *appID, int *assocID) {
  if (!serviceList || !appID || !assocID)
    return MC_NULL_POINTER_PARM;
  NetOnce();
  UseLogFile();
  const std::unique_lock<std::mutex> gate = detail::HoldGate();
  T_ASC_Network *net = nullptr;
  int port = 0;
  {
    Net &n = N();
    std::lock_guard<std::mutex> g(n.lock);
    // The first wait listens; later ones stay where the last listen left them.
    if (!n.acceptor) {
      std::string why;
      const MC_STATUS st = Listen(n, why);
      if (st != MC_NORMAL_COMPLETION)
        return st;
    }
    net = n.acceptor;
    port = n.listenPort;
  }
  // Callers' requests are collected side by side; DCMTK gets one only once
  // it is whole (or the connection a caller of this layer handed over).
  const bool handedOver = dcmExternalSocketHandle.get() != DCMNET_INVALID_SOCKET;
  switch (detail::AwaitRequest(net, timeoutSeconds)) {
  case detail::Arrival::None:
    return MC_TIMEOUT;
  case detail::Arrival::Dropped:
    return MC_NEGOTIATION_ABORTED;
  case detail::Arrival::Failed: {
    // The next wait listens afresh.
    Net &n = N();
    std::lock_guard<std::mutex> g(n.lock);
    if (n.acceptor == net)
      detail::CloseAcceptor(n.acceptor);
    return MC_NETWORK_FAILURE;
  }
  case detail::Arrival::Request:
    break;
  }
  T_ASC_Association *a = nullptr;
  const OFCondition c = handedOver ? ASC_receiveAssociation(net, &a, kMaxPDU, nullptr, nullptr, OFFalse,
                                                            timeoutSeconds < 0 ? DUL_BLOCK : DUL_NOBLOCK,
                                                            timeoutSeconds < 0 ? 0 : timeoutSeconds)
                                   : ASC_receiveAssociation(net, &a, kMaxPDU, nullptr, nullptr, OFFalse,
                                                            DUL_NOBLOCK, detail::RequestTimeoutSeconds);
  if (!handedOver)
    detail::EndHandover();
  auto as = std::make_shared<Assoc>();
  as->a = a;
  as->localPort = port;
  if (c.bad())
    return c == DUL_NOASSOCIATIONREQUEST ? MC_TIMEOUT : MC_NEGOTIATION_ABORTED;
  as->progress = detail::ProgressOf(a);

  std::vector<std::string> uids = {UID_VerificationSOPClass};
  for (const auto &s : ServiceList(serviceList))
    uids.push_back(s.second);
  std::vector<const char *> abstract;
  for (const std::string &u : uids)
    abstract.push_back(u.c_str());
  ASC_acceptContextsWithPreferredTransferSyntaxes(a->params, abstract.data(), int(abstract.size()),
                                                  const_cast<const char **>(kAcceptedSyntaxes),
                                                  int(sizeof kAcceptedSyntaxes / sizeof *kAcceptedSyntaxes));
  char calling[65] = {0}, called[65] = {0}, responding[65] = {0};
  ASC_getAPTitles(a->params, calling, sizeof calling, called, sizeof called, responding, sizeof responding);
  as->appID = ApplicationForTitle(Bounded(called, 16).c_str());
  *appID = as->appID;
  *assocID = AddAssoc(std::move(as));
  return MC_NORMAL_COMPLETION;
}

MC_STATUS MC_Get_Association_Info(int assocID, AssocInfo *info) {
  if (!info)
    return MC_NULL_POINTER_PARM;
  auto as = FindAssoc(assocID);
  if (!as)
    return MC_INVALID_ASSOC_ID;
  std::lock_guard<std::mutex> g(as->use);
  char calling[65] = {0}, called[65] = {0}, responding[65] = {0};
  char callingAddress[256] = {0}, calledAddress[256] = {0};
  ASC_getAPTitles(as->a->params, calling, sizeof calling, called, sizeof called, responding,
                  sizeof responding);
  ASC_getPresentationAddresses(as->a->params, callingAddress, sizeof callingAddress, calledAddress,
                               sizeof calledAddress);
  std::memset(info, 0, sizeof *info);
  Put(info->RemoteApplicationTitle, Bounded(as->requestor ? called : calling, 16));
  Put(info->LocalApplicationTitle, Bounded(as->requestor ? calling : called, 16));
  std::string address = Bounded(as->requestor ? calledAddress : callingAddress, sizeof callingAddress);
  if (as->requestor)
    address = address.substr(0, address.rfind(':'));
  Put(info->RemoteIPAddress, address);
  info->LocalPort = as->localPort;
  return MC_NORMAL_COMPLETION;
}

MC_STATUS MC_Accept_Association(int assocID) {
  auto as = FindAssoc(assocID);
  if (!as || as->requestor)
    return MC_INVALID_ASSOC_ID;
  std::lock_guard<std::mutex> g(as->use);
  if (ASC_acknowledgeAssociation(as->a).bad()) {
    as->aborted = true;
    return MC_NETWORK_FAILURE;
  }
  as->services = Negotiated(as->a->params);
  return MC_NORMAL_COMPLETION;
}

MC_STATUS MC_Reject_Association(int assocID, int reason) {
  auto as = FindAssoc(assocID);
  if (!as || as->requestor)
    return MC_INVALID_ASSOC_ID;
  T_ASC_RejectParameters rej;
  if (reason == TRANSIENT_LOCAL_LIMIT_EXCEEDED)
    rej = {ASC_RESULT_REJECTEDTRANSIENT, ASC_SOURCE_SERVICEPROVIDER_PRESENTATION_RELATED,
           ASC_REASON_SP_PRES_LOCALLIMITEXCEEDED};
  else if (reason == PERMANENT_CALLED_AE_TITLE_NOT_RECOGNIZED)
    rej = {ASC_RESULT_REJECTEDPERMANENT, ASC_SOURCE_SERVICEUSER, ASC_REASON_SU_CALLEDAETITLENOTRECOGNIZED};
  else
    rej = {ASC_RESULT_REJECTEDPERMANENT, ASC_SOURCE_SERVICEUSER, ASC_REASON_SU_NOREASON};
  {
    std::lock_guard<std::mutex> g(as->use);
    ASC_rejectAssociation(as->a, &rej);
  }
  EraseAssoc(assocID);
  return MC_NORMAL_COMPLETION;
}

// ---- requestor

MC_STATUS MC_Open_Association(int appID, int *assocID, const char *remoteAE, int *port, const char *host,
                              const char *serviceList) {
  if (!assocID || !remoteAE || !port || !host || !serviceList)
    return MC_NULL_POINTER_PARM;
  NetOnce();
  UseLogFile();
  const std::string remote = Bounded(remoteAE, 17);
  if (remote.empty() || remote.size() > 16 || remote.find('\\') != std::string::npos)
    return MC_INVALID_AE_TITLE;
  if (*port <= 0 || *port > 65535 || !*host || std::strlen(host) > 200)
    return MC_INVALID_ARGUMENT;
  char local[65] = {0};
  if (MC_Get_Application_Title(appID, local, sizeof local) != MC_NORMAL_COMPLETION)
    return MC_INVALID_APPLICATION_ID;
  T_ASC_Network *net = nullptr;
  {
    Net &n = N();
    std::lock_guard<std::mutex> g(n.lock);
    if (!n.requestor) {
      if (ASC_initializeNetwork(NET_REQUESTOR, 0, AnswerTimeoutSeconds, &n.requestor).good())
        detail::UseTransport(n.requestor);
      else
        n.requestor = nullptr;
    }
    net = n.requestor;
  }
  if (!net)
    return MC_NETWORK_FAILURE;
  T_ASC_Parameters *params = nullptr;
  if (ASC_createAssociationParameters(&params, kMaxPDU).bad())
    return MC_SYSTEM_ERROR;
  ASC_setAPTitles(params, Bounded(local, 16).c_str(), remote.c_str(), nullptr);
  const std::string address = std::string(host) + ":" + std::to_string(*port);
  ASC_setPresentationAddresses(params, "localhost", address.c_str());
  // Proposing nothing would be refused: a local configuration error, not the peer's answer.
  const auto services = ServiceList(serviceList);
  if (services.empty()) {
    ASC_destroyAssociationParameters(&params);
    return MC_EMPTY_SERVICE_LIST;
  }
  T_ASC_PresentationContextID pid = 1;
  for (const auto &s : services) {
    if (pid > 253)
      break;
    if (dcmIsaStorageSOPClassUID(s.second.c_str(), ESSC_All))
      ASC_addPresentationContext(params, pid, s.second.c_str(),
                                 const_cast<const char **>(kProposedStorageSyntaxes),
                                 int(sizeof kProposedStorageSyntaxes / sizeof *kProposedStorageSyntaxes));
    else
      ASC_addPresentationContext(params, pid, s.second.c_str(), const_cast<const char **>(kProposedSyntaxes),
                                 int(sizeof kProposedSyntaxes / sizeof *kProposedSyntaxes));
    pid = T_ASC_PresentationContextID(pid + 2);
  }
  T_ASC_Association *a = nullptr;
  // A destination that drops connection attempts would hold the caller for
  // the system's whole retry time.
  dcmConnectionTimeout.set(ConnectTimeoutSeconds);
  const OFCondition c = ASC_requestAssociation(net, params, &a);
  auto as = std::make_shared<Assoc>();
  as->requestor = true;
  as->appID = appID;
  if (a)
    as->a = a;
  else
    ASC_destroyAssociationParameters(&params);
  if (c.bad()) {
    if (c == DUL_ASSOCIATIONREJECTED)
      return MC_ASSOCIATION_REJECTED;
    // Connected, but no whole answer came: the peer may be busy, and the
    // next attempt may find it answering.
    if (c == DUL_READTIMEOUT)
      return MC_TIMEOUT;
    // Connected, but the peer aborted or closed before it accepted.
    if (c == DUL_PEERABORTEDASSOCIATION || c == DUL_NETWORKCLOSED)
      return MC_NEGOTIATION_ABORTED;
    return MC_NETWORK_FAILURE;
  }
  as->services = Negotiated(a->params);
  *assocID = AddAssoc(std::move(as));
  return MC_NORMAL_COMPLETION;
}

MC_STATUS MC_Get_First_Acceptable_Service(int assocID, char *serviceName, int size) {
  ServiceInfo info;
  const MC_STATUS st = MC_Get_First_Acceptable_Service(assocID, &info);
  return st == MC_NORMAL_COMPLETION ? CopyBounded(info.ServiceName, serviceName, size) : st;
}

MC_STATUS MC_Get_Next_Acceptable_Service(int assocID, char *serviceName, int size) {
  ServiceInfo info;
  const MC_STATUS st = MC_Get_Next_Acceptable_Service(assocID, &info);
  return st == MC_NORMAL_COMPLETION ? CopyBounded(info.ServiceName, serviceName, size) : st;
}

MC_STATUS MC_Get_First_Acceptable_Service(int assocID, ServiceInfo *info) {
  if (!info)
    return MC_NULL_POINTER_PARM;
  auto as = FindAssoc(assocID);
  if (!as)
    return MC_INVALID_ASSOC_ID;
  std::lock_guard<std::mutex> g(as->use);
  as->nextService = 0;
  if (as->services.empty())
    return MC_NO_MORE_SERVICES;
  const MC_STATUS st = CopyBounded(as->services[0].first, info->ServiceName, sizeof info->ServiceName);
  if (st != MC_NORMAL_COMPLETION)
    return st;
  info->SyntaxType = as->services[0].second;
  as->nextService = 1;
  return st;
}

MC_STATUS MC_Get_Next_Acceptable_Service(int assocID, ServiceInfo *info) {
  if (!info)
    return MC_NULL_POINTER_PARM;
  auto as = FindAssoc(assocID);
  if (!as)
    return MC_INVALID_ASSOC_ID;
  std::lock_guard<std::mutex> g(as->use);
  if (as->nextService >= as->services.size())
    return MC_NO_MORE_SERVICES;
  const auto &s = as->services[as->nextService];
  const MC_STATUS st = CopyBounded(s.first, info->ServiceName, sizeof info->ServiceName);
  if (st != MC_NORMAL_COMPLETION)
    return st;
  info->SyntaxType = s.second;
  ++as->nextService;
  return st;
}

MC_STATUS MC_Close_Association(int *assocID) {
  if (!assocID)
    return MC_NULL_POINTER_PARM;
  auto as = FindAssoc(*assocID);
  if (!as)
    return MC_INVALID_ASSOC_ID;
  {
    std::lock_guard<std::mutex> g(as->use);
    if (!as->released && !as->aborted) {
      // An acceptor does not release; it ends what the peer left open.
      if (as->requestor)
        ASC_releaseAssociation(as->a);
      else
        ASC_abortAssociation(as->a);
    }
  }
  EraseAssoc(*assocID);
  *assocID = -1;
  return MC_NORMAL_COMPLETION;
}

namespace {

// The transport's socket, which DCMTK keeps for its subclasses.
struct TransportSocket : DcmTransportConnection {
  using DcmTransportConnection::getSocket;
};
DcmNativeSocketType SocketOf(DcmTransportConnection *t) {
  DcmNativeSocketType (DcmTransportConnection::*get)() = &TransportSocket::getSocket;
  return (t->*get)();
}

} // namespace

MC_STATUS MC_Abort_Association(int *assocID) {
  if (!assocID)
    return MC_NULL_POINTER_PARM;
  auto as = FindAssoc(*assocID);
  if (!as)
    return MC_INVALID_ASSOC_ID;
  {
    std::lock_guard<std::mutex> g(as->use);
    // DCMTK's abort waits for the peer to close, up to its time-out: a peer
    // that reads nothing (busy with a request, or stuck) would hold the
    // caller that long. The A-ABORT goes only where it fits without a wait,
    // and the connection is closed at once (when the association goes).
    if (!as->released && !as->aborted && as->a && as->a->DULassociation)
      if (DcmTransportConnection *t = DUL_getTransportConnection(as->a->DULassociation)) {
        static const unsigned char kAbort[10] = {0x07, 0, 0, 0, 0, 4, 0, 0, 0, 0};
        (void)::send(SocketOf(t), kAbort, sizeof kAbort, MSG_DONTWAIT | MSG_NOSIGNAL);
      }
  }
  EraseAssoc(*assocID);
  *assocID = -1;
  return MC_NORMAL_COMPLETION;
}

// ---- messages

MC_STATUS MC_Read_Message(int assocID, int timeoutSeconds, int *msgID, char *serviceName, int size,
                          int *command) {
  if (!msgID || !serviceName || size <= 0 || !command)
    return MC_NULL_POINTER_PARM;
  auto as = FindAssoc(assocID);
  if (!as)
    return MC_INVALID_ASSOC_ID;
  std::lock_guard<std::mutex> g(as->use);
  if (as->released)
    return MC_ASSOCIATION_CLOSED;
  if (as->aborted)
    return MC_ASSOCIATION_ABORTED;
  // The message read last has been dealt with.
  as->received.Release();
  const T_DIMSE_BlockingMode mode = timeoutSeconds < 0 ? DIMSE_BLOCKING : DIMSE_NONBLOCKING;
  const int timeout = timeoutSeconds < 0 ? 0 : timeoutSeconds;
  T_DIMSE_Message msg;
  std::memset(&msg, 0, sizeof msg);
  T_ASC_PresentationContextID pres = 0;
  const detail::MessageFloor floor(as->a);
  DcmDataset *detail = nullptr;
  OFCondition c = DIMSE_receiveCommand(as->a, mode, timeout, &pres, &msg, &detail);
  std::unique_ptr<DcmDataset> statusDetail(detail);
  if (floor.Broken())
    return MC_TRANSFER_TOO_SLOW;
  if (c == DIMSE_NODATAAVAILABLE)
    return MC_TIMEOUT;
  if (c == DUL_PEERREQUESTEDRELEASE) {
    ASC_acknowledgeRelease(as->a);
    as->released = true;
    return MC_ASSOCIATION_CLOSED;
  }
  if (c.bad()) {
    as->aborted = true;
    return MC_ASSOCIATION_ABORTED;
  }

  LastRequest req;
  req.presID = pres;
  bool hasData = false, response = false;
  unsigned status = 0;
  int completed = -1; // a move response's completed sub-operations, when it gives them
  int cmd = 0;
  switch (msg.CommandField) {
  case DIMSE_C_ECHO_RQ:
    cmd = C_ECHO_RQ;
    req.messageID = msg.msg.CEchoRQ.MessageID;
    req.sopClass = Bounded(msg.msg.CEchoRQ.AffectedSOPClassUID, sizeof(DIC_UI));
    break;
  case DIMSE_C_STORE_RQ:
    cmd = C_STORE_RQ;
    req.messageID = msg.msg.CStoreRQ.MessageID;
    req.sopClass = Bounded(msg.msg.CStoreRQ.AffectedSOPClassUID, sizeof(DIC_UI));
    req.sopInstance = Bounded(msg.msg.CStoreRQ.AffectedSOPInstanceUID, sizeof(DIC_UI));
    hasData = msg.msg.CStoreRQ.DataSetType != DIMSE_DATASET_NULL;
    break;
  case DIMSE_C_FIND_RQ:
    cmd = C_FIND_RQ;
    req.messageID = msg.msg.CFindRQ.MessageID;
    req.sopClass = Bounded(msg.msg.CFindRQ.AffectedSOPClassUID, sizeof(DIC_UI));
    hasData = msg.msg.CFindRQ.DataSetType != DIMSE_DATASET_NULL;
    break;
  case DIMSE_C_MOVE_RQ:
    cmd = C_MOVE_RQ;
    req.messageID = msg.msg.CMoveRQ.MessageID;
    req.sopClass = Bounded(msg.msg.CMoveRQ.AffectedSOPClassUID, sizeof(DIC_UI));
    hasData = msg.msg.CMoveRQ.DataSetType != DIMSE_DATASET_NULL;
    break;
  case DIMSE_C_ECHO_RSP:
    cmd = C_ECHO_RSP;
    response = true;
    req.sopClass = Bounded(msg.msg.CEchoRSP.AffectedSOPClassUID, sizeof(DIC_UI));
    status = msg.msg.CEchoRSP.DimseStatus;
    break;
  case DIMSE_C_STORE_RSP:
    cmd = C_STORE_RSP;
    response = true;
    req.sopClass = Bounded(msg.msg.CStoreRSP.AffectedSOPClassUID, sizeof(DIC_UI));
    status = msg.msg.CStoreRSP.DimseStatus;
    // Only the answer to the request sent counts; the one that would answer
    // it may still come.
    if (!as->sentStore || msg.msg.CStoreRSP.MessageIDBeingRespondedTo != as->sentID ||
        ((msg.msg.CStoreRSP.opts & O_STORE_AFFECTEDSOPINSTANCEUID) &&
         Bounded(msg.msg.CStoreRSP.AffectedSOPInstanceUID, sizeof(DIC_UI)) != as->sentInstance))
      return MC_UNEXPECTED_RESPONSE;
    break;
  case DIMSE_C_FIND_RSP:
    cmd = C_FIND_RSP;
    response = true;
    req.sopClass = Bounded(msg.msg.CFindRSP.AffectedSOPClassUID, sizeof(DIC_UI));
    status = msg.msg.CFindRSP.DimseStatus;
    hasData = msg.msg.CFindRSP.DataSetType != DIMSE_DATASET_NULL;
    break;
  case DIMSE_C_MOVE_RSP:
    cmd = C_MOVE_RSP;
    response = true;
    req.sopClass = Bounded(msg.msg.CMoveRSP.AffectedSOPClassUID, sizeof(DIC_UI));
    status = msg.msg.CMoveRSP.DimseStatus;
    hasData = msg.msg.CMoveRSP.DataSetType != DIMSE_DATASET_NULL;
    if (msg.msg.CMoveRSP.opts & O_MOVE_NUMBEROFCOMPLETEDSUBOPERATIONS)
      completed = msg.msg.CMoveRSP.NumberOfCompletedSubOperations;
    break;
  default:
    // What follows cannot be told apart from the next command: the
    // association cannot go on.
    ASC_abortAssociation(as->a);
    as->aborted = true;
    return MC_UNEXPECTED_COMMAND;
  }
  // The syntax is that of the context the peer used, as negotiated.
  TRANSFER_SYNTAX ts = IMPLICIT_LITTLE_ENDIAN;
  T_ASC_PresentationContext pc;
  if (ASC_findAcceptedPresentationContext(as->a->params, pres, &pc).good())
    MC_Get_Enum_From_Transfer_Syntax(
        Bounded(pc.acceptedTransferSyntax, sizeof pc.acceptedTransferSyntax).c_str(), &ts);
  ReceivedStream out;
  if (as->progress)
    out.consumer.reservation.waiting = &as->progress->waitingForRoom;
  if (hasData) {
    T_ASC_PresentationContextID dataPres = 0;
    c = DIMSE_receiveDataSetInFile(as->a, mode, timeout, &dataPres, &out, nullptr, nullptr);
    if (floor.Broken())
      return MC_TRANSFER_TOO_SLOW;
    if (c.bad() || dataPres != pres) {
      ASC_abortAssociation(as->a);
      as->aborted = true;
      return c == DIMSE_NODATAAVAILABLE ? MC_TIMEOUT : MC_ASSOCIATION_ABORTED;
    }
  }
  // The request is whole: whatever its data set holds, it can be answered.
  if (!response) {
    req.valid = true;
    req.command = cmd;
    as->last = req;
  }
  const std::string service = ServiceOf(req.sopClass);
  MC_STATUS st = CopyBounded(service, serviceName, size);
  if (st != MC_NORMAL_COMPLETION)
    return st;
  *command = cmd;
  if (out.consumer.dropped)
    return MC_RECEIVE_BUDGET_EXCEEDED;
  int id = -1;
  st = MC_Open_Empty_Message(&id);
  if (st != MC_NORMAL_COMPLETION)
    return st;
  if (out.consumer.total > 0) {
    Pieces p{&out.consumer.pieces};
    st = MC_Stream_To_Message(id, 0x00080000, 0xFFFFFFFF, ts, &p, &PullPiece);
    // Whatever kept the bytes from decoding (an encoding other than the
    // context's too), the peer's data set is at fault.
    if (st != MC_NORMAL_COMPLETION)
      st = MC_PARSE_ERROR;
  } else {
    st = MC_Set_Message_Transfer_Syntax(id, ts);
  }
  OFString comment;
  if (st == MC_NORMAL_COMPLETION && response && statusDetail &&
      statusDetail->findAndGetOFString(DCM_ErrorComment, comment).good() && !comment.empty())
    st = MC_Set_Value_From_String(id, MC_ATT_ERROR_COMMENT, Bounded(comment.c_str(), 1024).c_str());
  if (st == MC_NORMAL_COMPLETION && completed >= 0)
    st = MC_Set_Value_From_Int(id, MC_ATT_NUMBER_OF_COMPLETED_SUBOPERATIONS, completed);
  if (st != MC_NORMAL_COMPLETION) {
    MC_Free_Message(&id);
    return st;
  }
  if (response) {
    Net &n = N();
    std::lock_guard<std::mutex> gn(n.lock);
    n.statuses[id] = status;
  }
  as->received = std::move(out.consumer.reservation);
  NoteMessage(id, service, cmd);
  *msgID = id;
  return MC_NORMAL_COMPLETION;
}

MC_STATUS MC_Get_Association_Progress(int assocID, AssociationProgress *progress) {
  if (!progress)
    return MC_NULL_POINTER_PARM;
  auto as = FindAssoc(assocID);
  if (!as || !as->progress)
    return MC_INVALID_ASSOC_ID;
  progress->valueBytes = as->progress->valueBytes;
  progress->insideMessage = as->progress->insideMessage;
  progress->waitingForRoom = as->progress->waitingForRoom;
  return MC_NORMAL_COMPLETION;
}

MC_STATUS MC_Shut_Down_Association(int assocID) {
  auto as = FindAssoc(assocID);
  if (!as || !as->progress)
    return MC_INVALID_ASSOC_ID;
  as->progress->ShutDown();
  return MC_NORMAL_COMPLETION;
}

void MC_Set_Receive_Budget(size_t bytes) {
  ReceiveBudget &b = Budget();
  std::lock_guard<std::mutex> g(b.lock);
  b.limit = bytes;
}

MC_STATUS MC_Open_Message(int *msgID, const char *serviceName, int command) {
  if (!msgID || !serviceName)
    return MC_NULL_POINTER_PARM;
  if (command != C_FIND_RQ && command != C_MOVE_RQ && command != C_CANCEL_RQ && command != C_STORE_RSP &&
      command != C_ECHO_RSP)
    return MC_INVALID_ARGUMENT;
  char uid[65];
  if (MC_Get_UID_From_MergeCOM_Service(serviceName, uid, sizeof uid) != MC_NORMAL_COMPLETION)
    return MC_UNKNOWN_SERVICE;
  int id = -1;
  const MC_STATUS st = MC_Open_Empty_Message(&id);
  if (st != MC_NORMAL_COMPLETION)
    return st;
  NoteMessage(id, serviceName, command);
  *msgID = id;
  return MC_NORMAL_COMPLETION;
}

namespace {

// A store request of a message given its service and command.
MC_STATUS SendStore(Assoc &as, int msgID, const std::string &service) {
  char uid[65];
  if (MC_Get_UID_From_MergeCOM_Service(service.c_str(), uid, sizeof uid) != MC_NORMAL_COMPLETION)
    return MC_UNKNOWN_SERVICE;
  const T_ASC_PresentationContextID pres = ASC_findAcceptedPresentationContextID(as.a, uid);
  if (pres == 0)
    return MC_UNKNOWN_SERVICE; // not negotiated
  char instance[65] = {0};
  if (MC_Get_Value_To_String(msgID, MC_ATT_AFFECTED_SOP_INSTANCE_UID, sizeof instance, instance) !=
          MC_NORMAL_COMPLETION ||
      !*instance)
    return MC_MISSING_VALUE;
  DcmDataset *ds = MC_Message_Data_Set(msgID);
  if (!ds)
    return MC_INVALID_MESSAGE_ID;
  // The command attributes go in the command set, not with the data.
  std::vector<DcmElement *> commands;
  for (unsigned long i = ds->card(); i-- > 0;) {
    DcmElement *e = ds->getElement(i);
    if (e && e->getGTag() == 0x0000)
      commands.push_back(ds->remove(i));
  }
  T_DIMSE_Message req;
  std::memset(&req, 0, sizeof req);
  const DIC_US id = as.nextMessageID++;
  req.CommandField = DIMSE_C_STORE_RQ;
  T_DIMSE_C_StoreRQ &r = req.msg.CStoreRQ;
  r.MessageID = id;
  OFStandard::strlcpy(r.AffectedSOPClassUID, uid, sizeof r.AffectedSOPClassUID);
  OFStandard::strlcpy(r.AffectedSOPInstanceUID, instance, sizeof r.AffectedSOPInstanceUID);
  r.Priority = DIMSE_PRIORITY_MEDIUM;
  r.DataSetType = DIMSE_DATASET_PRESENT;
  const OFCondition c = DIMSE_sendMessageUsingMemoryData(as.a, pres, &req, nullptr, ds, nullptr, nullptr);
  for (DcmElement *e : commands)
    ds->insert(e, true);
  if (c.bad())
    return MC_NETWORK_FAILURE;
  as.sentID = id;
  as.sentPres = pres;
  as.sentStore = true;
  as.sentInstance = instance;
  return MC_NORMAL_COMPLETION;
}

} // namespace

MC_STATUS MC_Send_Request_Message(int assocID, int msgID) {
  MessageInfo info;
  if (!MessageOf(msgID, info)) {
    // Not made here: a store request of a message from a file.
    char service[65];
    int command = 0;
    const MC_STATUS st = MC_Get_Service_Command(msgID, service, sizeof service, &command);
    if (st == MC_INVALID_MESSAGE_ID)
      return st;
    if (st != MC_NORMAL_COMPLETION || command != C_STORE_RQ)
      return MC_INVALID_CALL_STATE;
    auto as = FindAssoc(assocID);
    if (!as)
      return MC_INVALID_ASSOC_ID;
    std::lock_guard<std::mutex> g(as->use);
    if (as->released)
      return MC_ASSOCIATION_CLOSED;
    if (as->aborted)
      return MC_ASSOCIATION_ABORTED;
    return SendStore(*as, msgID, service);
  }
  auto as = FindAssoc(assocID);
  if (!as)
    return MC_INVALID_ASSOC_ID;
  std::lock_guard<std::mutex> g(as->use);
  if (as->released)
    return MC_ASSOCIATION_CLOSED;
  if (as->aborted)
    return MC_ASSOCIATION_ABORTED;
  if (info.command == C_CANCEL_RQ) {
    if (!as->sentID)
      return MC_INVALID_CALL_STATE;
    const bool sent = DIMSE_sendCancelRequest(as->a, as->sentPres, as->sentID).good();
    return sent ? MC_STATUS(MC_NORMAL_COMPLETION) : MC_STATUS(MC_NETWORK_FAILURE);
  }
  if (info.command != C_FIND_RQ && info.command != C_MOVE_RQ)
    return MC_INVALID_CALL_STATE;
  char uid[65];
  if (MC_Get_UID_From_MergeCOM_Service(info.service.c_str(), uid, sizeof uid) != MC_NORMAL_COMPLETION)
    return MC_UNKNOWN_SERVICE;
  const T_ASC_PresentationContextID pres = ASC_findAcceptedPresentationContextID(as->a, uid);
  if (pres == 0)
    return MC_UNKNOWN_SERVICE; // not negotiated
  DcmFileFormat ff;
  std::string destination;
  DIC_US priority = DIMSE_PRIORITY_MEDIUM;
  MC_STATUS st = ExportDataSet(msgID, ff, destination, priority);
  if (st != MC_NORMAL_COMPLETION)
    return st;
  T_DIMSE_Message req;
  std::memset(&req, 0, sizeof req);
  const DIC_US id = as->nextMessageID++;
  if (info.command == C_FIND_RQ) {
    req.CommandField = DIMSE_C_FIND_RQ;
    req.msg.CFindRQ.MessageID = id;
    OFStandard::strlcpy(req.msg.CFindRQ.AffectedSOPClassUID, uid, sizeof req.msg.CFindRQ.AffectedSOPClassUID);
    req.msg.CFindRQ.Priority = T_DIMSE_Priority(priority);
    req.msg.CFindRQ.DataSetType = DIMSE_DATASET_PRESENT;
  } else {
    if (destination.empty())
      return MC_MISSING_VALUE;
    req.CommandField = DIMSE_C_MOVE_RQ;
    req.msg.CMoveRQ.MessageID = id;
    OFStandard::strlcpy(req.msg.CMoveRQ.AffectedSOPClassUID, uid, sizeof req.msg.CMoveRQ.AffectedSOPClassUID);
    req.msg.CMoveRQ.Priority = T_DIMSE_Priority(priority);
    req.msg.CMoveRQ.DataSetType = DIMSE_DATASET_PRESENT;
    OFStandard::strlcpy(req.msg.CMoveRQ.MoveDestination, destination.c_str(),
                        sizeof req.msg.CMoveRQ.MoveDestination);
  }
  if (DIMSE_sendMessageUsingMemoryData(as->a, pres, &req, nullptr, ff.getDataset(), nullptr, nullptr).bad())
    return MC_NETWORK_FAILURE;
  as->sentID = id;
  as->sentPres = pres;
  as->sentStore = false;
  return MC_NORMAL_COMPLETION;
}

MC_STATUS MC_Send_Response_Message(int assocID, int status, int msgID) {
  MessageInfo info;
  if (!MessageOf(msgID, info))
    return MC_INVALID_MESSAGE_ID;
  auto as = FindAssoc(assocID);
  if (!as)
    return MC_INVALID_ASSOC_ID;
  std::lock_guard<std::mutex> g(as->use);
  if (as->released)
    return MC_ASSOCIATION_CLOSED;
  if (as->aborted)
    return MC_ASSOCIATION_ABORTED;
  const LastRequest &last = as->last;
  if (status < 0 || status > 0xFFFF)
    return MC_INVALID_ARGUMENT;
  T_DIMSE_Message rsp;
  std::memset(&rsp, 0, sizeof rsp);
  if (info.command == C_STORE_RSP && last.valid && last.command == C_STORE_RQ) {
    rsp.CommandField = DIMSE_C_STORE_RSP;
    T_DIMSE_C_StoreRSP &r = rsp.msg.CStoreRSP;
    r.MessageIDBeingRespondedTo = last.messageID;
    OFStandard::strlcpy(r.AffectedSOPClassUID, last.sopClass.c_str(), sizeof r.AffectedSOPClassUID);
    OFStandard::strlcpy(r.AffectedSOPInstanceUID, last.sopInstance.c_str(), sizeof r.AffectedSOPInstanceUID);
    r.DataSetType = DIMSE_DATASET_NULL;
    r.DimseStatus = DIC_US(status);
    r.opts = O_STORE_AFFECTEDSOPCLASSUID | O_STORE_AFFECTEDSOPINSTANCEUID;
  } else if (info.command == C_ECHO_RSP && last.valid && last.command == C_ECHO_RQ) {
    rsp.CommandField = DIMSE_C_ECHO_RSP;
    T_DIMSE_C_EchoRSP &r = rsp.msg.CEchoRSP;
    r.MessageIDBeingRespondedTo = last.messageID;
    OFStandard::strlcpy(r.AffectedSOPClassUID, last.sopClass.c_str(), sizeof r.AffectedSOPClassUID);
    r.DataSetType = DIMSE_DATASET_NULL;
    r.DimseStatus = DIC_US(status);
    r.opts = O_ECHO_AFFECTEDSOPCLASSUID;
  } else {
    return MC_INVALID_CALL_STATE;
  }
  const OFCondition c =
      DIMSE_sendMessageUsingMemoryData(as->a, last.presID, &rsp, nullptr, nullptr, nullptr, nullptr);
  as->last.valid = false;
  return c.good() ? MC_STATUS(MC_NORMAL_COMPLETION) : MC_STATUS(MC_NETWORK_FAILURE);
}

// ---- values and memory

MC_STATUS MC_Get_Value_To_UInt(int id, unsigned long tag, unsigned int *value) {
  if (!value)
    return MC_NULL_POINTER_PARM;
  if (tag == MC_ATT_STATUS) {
    Net &n = N();
    std::lock_guard<std::mutex> g(n.lock);
    auto it = n.statuses.find(id);
    if (it != n.statuses.end()) {
      *value = it->second;
      return MC_NORMAL_COMPLETION;
    }
  }
  double d = 0;
  const MC_STATUS st = MC_Get_Value_To_Double(id, tag, &d);
  if (st != MC_NORMAL_COMPLETION)
    return st;
  if (!(d >= 0 && d <= double(UINT_MAX)) || std::floor(d) != d)
    return MC_NOT_REPRESENTABLE;
  *value = unsigned(d);
  return MC_NORMAL_COMPLETION;
}

MC_STATUS MC_Report_Memory(unsigned long *bytes) {
  if (!bytes)
    return MC_NULL_POINTER_PARM;
  FILE *f = std::fopen("/proc/self/statm", "r");
  if (!f)
    return MC_SYSTEM_ERROR;
  unsigned long size = 0, resident = 0;
  const int n = std::fscanf(f, "%lu %lu", &size, &resident);
  std::fclose(f);
  if (n != 2)
    return MC_SYSTEM_ERROR;
  *bytes = resident * static_cast<unsigned long>(::sysconf(_SC_PAGESIZE));
  return MC_NORMAL_COMPLETION;
}

} // namespace plat
