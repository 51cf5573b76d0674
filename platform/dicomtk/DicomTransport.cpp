#include "platform/dicomtk/DicomTransport.h"

#include <dcmtk/dcmnet/dcmlayer.h>
#include <dcmtk/dcmnet/dcmtrans.h>
#include <dcmtk/dcmnet/dul.h>
#include <dcmtk/dcmnet/dulstruc.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace plat::detail {

namespace {

using Clock = std::chrono::steady_clock;

void SetTimeouts(int fd) {
  timeval tv{};
  tv.tv_sec = SocketTimeoutSeconds;
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

// Each PDU goes out as it is written. Set here rather than through the
// variable DCMTK reads: writing the environment while other threads read it
// (the database engine does) can crash them.
void SendAtOnce(int fd) {
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// The request the gate read, for the connection being handed over.
struct Staged {
  std::mutex lock;
  int fd = -1;
  std::string bytes;
};
Staged &Stage() {
  static Staged *s = new Staged;
  return *s;
}

// Follows the PDU and PDV framing of the bytes an association reads after
// its request, to tell the values of PDV items from everything else: the
// PDU and item headers, and PDUs of other types. A PDU's length bounds its
// items, so that a malformed item never makes it lose its place.
class Framing {
public:
  // Of the n bytes at p, the value bytes of data and of command PDV items.
  void Follow(const unsigned char *p, size_t n, size_t &data, size_t &command) {
    data = command = 0;
    while (n > 0) {
      switch (fState) {
      case PduHead:
      case ItemHead: {
        const size_t k = std::min(n, size_t(6) - fHave);
        std::memcpy(fHead + fHave, p, k);
        fHave += k;
        p += k;
        n -= k;
        if (fState == ItemHead)
          fPduLeft -= k;
        if (fHave == 6)
          Headed();
        break;
      }
      case Skip:
      case Value: {
        const size_t k = size_t(std::min<uint64_t>(n, fState == Skip ? fPduLeft : fItemLeft));
        if (fState == Value)
          (fCommand ? command : data) += k;
        p += k;
        n -= k;
        fPduLeft -= k;
        fItemLeft -= std::min<uint64_t>(fItemLeft, k);
        if (fState == Skip ? fPduLeft == 0 : fItemLeft == 0)
          Next();
        break;
      }
      }
    }
  }

private:
  enum State { PduHead, ItemHead, Value, Skip };
  static uint32_t Be32(const unsigned char *b) {
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
  }
  // A PDU's or an item's six bytes of head are in.
  void Headed() {
    fHave = 0;
    if (fState == PduHead) {
      fPduLeft = Be32(fHead + 2);
      // Only a P-DATA-TF carries PDV items.
      fState = fHead[0] == 0x04 ? ItemHead : Skip;
    } else {
      // Length, presentation context and message control header.
      const uint32_t length = Be32(fHead);
      fCommand = (fHead[5] & 1) != 0;
      fItemLeft = std::min<uint64_t>(length < 2 ? 0 : length - 2, fPduLeft);
      fState = Value;
    }
    if (fState == ItemHead && fPduLeft < 6)
      fState = Skip; // too short for an item: nothing of it is value
    if ((fState == Value && fItemLeft == 0) || (fState != Value && fPduLeft == 0))
      Next();
  }
  // An item or a PDU has ended.
  void Next() {
    fHave = 0;
    if (fPduLeft == 0)
      fState = PduHead;
    else
      fState = fPduLeft < 6 ? Skip : ItemHead;
  }

  State fState = PduHead;
  unsigned char fHead[6] = {};
  size_t fHave = 0;
  uint64_t fPduLeft = 0, fItemLeft = 0;
  bool fCommand = false;
};

} // namespace

// A TCP connection that gives out the request read by the gate before it
// reads the socket again. On an accepted one, the floor holds inside a
// message: its first window starts with the message's first byte, and each
// FloorBytes of PDV values moved start the next; what it moved is told to
// its Progress.
class Connection : public DcmTCPConnection {
public:
  Connection(DcmNativeSocketType s, std::string head, bool floor)
      : DcmTCPConnection(s), fHead(std::move(head)), fFloor(floor) {
    if (floor) {
      fProgress = std::make_shared<Progress>();
      fProgress->fSocket = s;
    }
  }
  // The socket goes only once no shutdown can reach it any more, so that a
  // shutdown never meets a descriptor the system has given to another.
  ~Connection() override { Forget(); }
  void close() override {
    Forget();
    DcmTCPConnection::close();
  }
  void closeTransportConnection() override {
    Forget();
    DcmTCPConnection::closeTransportConnection();
  }
  const std::shared_ptr<Progress> &progress() const { return fProgress; }
  ssize_t read(void *buf, size_t nbyte) override {
    if (fAt >= fHead.size()) {
      if (fBroken || (fStarted && !AwaitWithinWindow())) {
        errno = ETIMEDOUT;
        return -1;
      }
      const ssize_t n = DcmTCPConnection::read(buf, nbyte);
      if (n > 0 && fFloor)
        Moved(static_cast<const unsigned char *>(buf), size_t(n));
      return n;
    }
    const size_t n = std::min(nbyte, fHead.size() - fAt);
    std::memcpy(buf, fHead.data() + fAt, n);
    fAt += n;
    if (fAt == fHead.size()) {
      std::string().swap(fHead);
      fAt = 0;
    }
    return ssize_t(n);
  }
  OFBool networkDataAvailable(int timeout) override {
    if (fAt < fHead.size())
      return OFTrue;
    if (fBroken)
      return OFFalse;
    // Inside a message the window bounds a wait, not the caller's time-out
    // for the next message.
    if (fStarted)
      return AwaitWithinWindow() ? OFTrue : OFFalse;
    return DcmTCPConnection::networkDataAvailable(timeout);
  }
  // `broken` learns of a floor not met, also when DCMTK drops the
  // connection before the message's reader asks.
  void BeginMessage(bool *broken) {
    fArmed = fFloor;
    fReport = broken;
    *broken = fBroken;
    fCommandCredited = 0;
  }
  void EndMessage() {
    fArmed = fStarted = false;
    fReport = nullptr;
    if (fProgress)
      fProgress->insideMessage = false;
  }

private:
  // The framing is followed for every byte, between messages too; only
  // inside a message do values count.
  void Moved(const unsigned char *p, size_t n) {
    size_t data = 0, command = 0;
    fFraming.Follow(p, n, data, command);
    if (!fArmed)
      return;
    const auto now = Clock::now();
    if (!fStarted) {
      fStarted = true;
      fWindow = now;
      fMoved = 0;
      fProgress->insideMessage = true;
    }
    command = std::min(command, CommandCreditBytes - fCommandCredited);
    fCommandCredited += command;
    fMoved += data + command;
    fProgress->valueBytes += data + command;
    if (fMoved >= FloorBytes) {
      fWindow = now;
      fMoved = 0;
    }
  }
  // Waits for bytes while the window lasts; false, and the floor broken, when
  // it ends first. A closed or failed socket is left to the read to tell.
  bool AwaitWithinWindow() {
    for (;;) {
      const auto left = fWindow + std::chrono::seconds(FloorSeconds) - Clock::now();
      if (left <= Clock::duration::zero()) {
        fBroken = true;
        if (fReport)
          *fReport = true;
        return false;
      }
      pollfd p{getSocket(), POLLIN, 0};
      const int n =
          ::poll(&p, 1, int(std::chrono::duration_cast<std::chrono::milliseconds>(left).count()) + 1);
      if (n > 0 || (n < 0 && errno != EINTR))
        return true;
    }
  }

  std::string fHead;
  size_t fAt = 0;
  const bool fFloor;
  bool fArmed = false, fStarted = false, fBroken = false;
  bool *fReport = nullptr;
  Clock::time_point fWindow;
  size_t fMoved = 0;
  size_t fCommandCredited = 0;
  Framing fFraming;
  std::shared_ptr<Progress> fProgress;

  void Forget() {
    if (!fProgress)
      return;
    std::lock_guard<std::mutex> g(fProgress->fLock);
    fProgress->fSocket = -1;
  }
};

namespace {

Connection *ConnectionOf(T_ASC_Association *a) {
  return a && a->DULassociation ? dynamic_cast<Connection *>(DUL_getTransportConnection(a->DULassociation))
                                : nullptr;
}

class Layer : public DcmTransportLayer {
public:
  explicit Layer(bool acceptor) : fAcceptor(acceptor) {}
  DcmTransportConnection *createConnection(DcmNativeSocketType s, OFBool secure) override {
    if (secure)
      return nullptr;
    // Also the sockets DCMTK takes over from elsewhere.
    SetTimeouts(s);
    SendAtOnce(s);
    std::string head;
    Staged &st = Stage();
    {
      std::lock_guard<std::mutex> g(st.lock);
      if (st.fd == s) {
        head.swap(st.bytes);
        st.fd = -1;
      }
    }
    return new Connection(s, std::move(head), fAcceptor);
  }

private:
  const bool fAcceptor;
};

// A caller whose association request is not yet whole.
struct Caller {
  int fd = -1;
  std::string address;
  std::string bytes;
  Clock::time_point deadline;
  bool whole = false;
};

struct Gate {
  int listener = -1;
  std::vector<Caller> callers;
};

std::mutex gGatesLock;
// Never destroyed: a listener may outlive static data.
std::map<T_ASC_Network *, std::unique_ptr<Gate>> &Gates() {
  static auto *gates = new std::map<T_ASC_Network *, std::unique_ptr<Gate>>;
  return *gates;
}

Gate &GateOf(T_ASC_Network *net) {
  std::lock_guard<std::mutex> g(gGatesLock);
  std::unique_ptr<Gate> &gate = Gates()[net];
  if (!gate) {
    gate = std::make_unique<Gate>();
    gate->listener = static_cast<PRIVATE_NETWORKKEY *>(net->network)->networkSpecific.TCP.listenSocket;
    // The gate takes every connection itself; a caller that is gone by
    // then must not block it.
    if (gate->listener >= 0)
      ::fcntl(gate->listener, F_SETFL, ::fcntl(gate->listener, F_GETFL) | O_NONBLOCK);
  }
  return *gate;
}

std::string AddressOf(const sockaddr_storage &from) {
  char text[INET6_ADDRSTRLEN] = {0};
  if (from.ss_family == AF_INET)
    ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in &>(from).sin_addr, text, sizeof text);
  else if (from.ss_family == AF_INET6)
    ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6 &>(from).sin6_addr, text, sizeof text);
  return text;
}

void Close(std::vector<Caller> &callers, size_t i) {
  ::close(callers[i].fd);
  callers.erase(callers.begin() + long(i));
}

// With every place taken, a newcomer from an address holding fewer
// unfinished callers than another takes the place of the oldest caller of
// the address holding the most (of several, the one waiting longest), so
// that callers from a few addresses cannot keep all others out. False when
// the newcomer's address holds as many as any.
bool MakeRoom(Gate &g, const std::string &address) {
  // Callers are kept in the order they came: an address's first is its oldest.
  std::map<std::string, std::pair<int, size_t>> held; // count, oldest
  for (size_t i = 0; i < g.callers.size(); ++i)
    if (!g.callers[i].whole)
      ++held.try_emplace(g.callers[i].address, 0, i).first->second.first;
  const auto own = held.find(address);
  const int mine = own == held.end() ? 0 : own->second.first;
  int most = mine;
  size_t victim = g.callers.size();
  for (const auto &[a, h] : held)
    if (h.first > most || (h.first == most && most > mine && h.second < victim)) {
      most = h.first;
      victim = h.second;
    }
  if (victim == g.callers.size())
    return false;
  Close(g.callers, victim);
  return true;
}

// Takes the callers waiting on the listen socket. One past the bounds is
// closed at once, and not reported (nor is one that made room): a flood of
// them would flood the log.
void Accept(Gate &g) {
  for (int i = 0; i < 16; ++i) {
    sockaddr_storage from{};
    socklen_t length = sizeof from;
    const int fd =
        ::accept4(g.listener, reinterpret_cast<sockaddr *>(&from), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      // Out of descriptors or memory the listen socket stays readable:
      // waiting a little keeps the gate from spinning meanwhile.
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      break;
    }
    Caller c;
    c.fd = fd;
    c.address = AddressOf(from);
    const auto same = std::count_if(g.callers.begin(), g.callers.end(),
                                    [&](const Caller &o) { return o.address == c.address; });
    if (same >= MaxUnfinishedPerAddress ||
        (g.callers.size() >= size_t(MaxUnfinished) && !MakeRoom(g, c.address))) {
      ::close(fd);
      continue;
    }
    SendAtOnce(fd);
    c.deadline = Clock::now() + std::chrono::seconds(RequestTimeoutSeconds);
    g.callers.push_back(std::move(c));
  }
}

unsigned long RequestLength(const std::string &b) {
  return (unsigned long)(unsigned char)b[2] << 24 | (unsigned long)(unsigned char)b[3] << 16 |
         (unsigned long)(unsigned char)b[4] << 8 | (unsigned long)(unsigned char)b[5];
}

// Reads what a caller sent, never past its request; false when it closed,
// failed or sent something else than an association request.
bool Read(Caller &c) {
  for (;;) {
    const size_t wanted = c.bytes.size() < 6 ? 6 : 6 + RequestLength(c.bytes);
    if (c.bytes.size() >= wanted) {
      c.whole = true;
      return true;
    }
    char buf[16384];
    const ssize_t n = ::recv(c.fd, buf, std::min(sizeof buf, wanted - c.bytes.size()), 0);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
      return true;
    if (n <= 0)
      return false;
    const bool headless = c.bytes.size() < 6;
    c.bytes.append(buf, size_t(n));
    if (headless && c.bytes.size() >= 6 && (c.bytes[0] != 0x01 || RequestLength(c.bytes) > MaxRequestBytes))
      return false;
  }
}

// Gives the first whole request to DCMTK's next receive.
bool HandOver(Gate &g) {
  auto it = std::find_if(g.callers.begin(), g.callers.end(), [](const Caller &c) { return c.whole; });
  if (it == g.callers.end())
    return false;
  const int fd = it->fd;
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  Staged &st = Stage();
  {
    std::lock_guard<std::mutex> l(st.lock);
    st.fd = fd;
    st.bytes = std::move(it->bytes);
  }
  g.callers.erase(it);
  dcmExternalSocketHandle.set(fd);
  return true;
}

} // namespace

void SetSocketTimeouts() {
  dcmSocketSendTimeout.set(SocketTimeoutSeconds);
  dcmSocketReceiveTimeout.set(SocketTimeoutSeconds);
}

void UseTransport(T_ASC_Network *net) { ASC_setTransportLayer(net, new Layer(net->role == NET_ACCEPTOR), 1); }

MessageFloor::MessageFloor(T_ASC_Association *a) : fAssociation(a) {
  if (Connection *c = ConnectionOf(a))
    c->BeginMessage(&fBroken);
}

MessageFloor::~MessageFloor() {
  if (Connection *c = ConnectionOf(fAssociation))
    c->EndMessage();
}

void Progress::ShutDown() {
  std::lock_guard<std::mutex> g(fLock);
  if (fSocket >= 0)
    ::shutdown(fSocket, SHUT_RDWR);
}

std::shared_ptr<Progress> ProgressOf(T_ASC_Association *a) {
  Connection *c = ConnectionOf(a);
  return c ? c->progress() : nullptr;
}

std::unique_lock<std::mutex> HoldGate() {
  // One for the process: the handle and the staged request are the process's.
  static std::mutex handover;
  return std::unique_lock<std::mutex>(handover);
}

void CloseAcceptor(T_ASC_Network *&net) {
  if (!net)
    return;
  {
    std::lock_guard<std::mutex> g(gGatesLock);
    auto it = Gates().find(net);
    if (it != Gates().end()) {
      for (const Caller &c : it->second->callers)
        ::close(c.fd);
      Gates().erase(it);
    }
  }
  // Closes the listen socket too: its callers are refused from now on.
  ASC_dropNetwork(&net);
  net = nullptr;
}

Arrival AwaitRequest(T_ASC_Network *net, int timeoutSeconds) {
  if (dcmExternalSocketHandle.get() != DCMNET_INVALID_SOCKET)
    return Arrival::Request;
  Gate &g = GateOf(net);
  if (g.listener < 0)
    return Arrival::Failed;
  const auto end =
      timeoutSeconds < 0 ? Clock::time_point::max() : Clock::now() + std::chrono::seconds(timeoutSeconds);
  for (;;) {
    if (HandOver(g))
      return Arrival::Request;
    const auto now = Clock::now();
    bool dropped = false;
    // A whole request waits for its turn, whatever its time.
    for (size_t i = g.callers.size(); i-- > 0;)
      if (!g.callers[i].whole && now >= g.callers[i].deadline) {
        Close(g.callers, i);
        dropped = true;
      }
    if (dropped)
      return Arrival::Dropped;
    if (now >= end)
      return Arrival::None;
    auto until = end;
    for (const Caller &c : g.callers)
      if (!c.whole)
        until = std::min(until, c.deadline);
    int ms = -1;
    if (until != Clock::time_point::max())
      ms = int(std::min<long long>(
          INT_MAX, std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count() + 1));
    std::vector<pollfd> fds;
    fds.push_back({g.listener, POLLIN, 0});
    for (const Caller &c : g.callers)
      fds.push_back({c.fd, POLLIN, 0});
    const int n = ::poll(fds.data(), nfds_t(fds.size()), ms);
    // A listen socket that hangs up (shut down under it) takes no caller
    // again; its accepts would fail at once, over and over.
    if ((n < 0 && errno != EINTR) || (fds[0].revents & (POLLERR | POLLNVAL | POLLHUP)))
      return Arrival::Failed;
    if (n <= 0)
      continue;
    for (size_t i = g.callers.size(); i-- > 0;)
      if ((fds[i + 1].revents & (POLLIN | POLLHUP | POLLERR)) && !Read(g.callers[i])) {
        Close(g.callers, i);
        dropped = true;
      }
    if (fds[0].revents & POLLIN)
      Accept(g);
    if (dropped)
      return Arrival::Dropped;
  }
}

void EndHandover() {
  dcmExternalSocketHandle.set(DCMNET_INVALID_SOCKET);
  Staged &st = Stage();
  std::lock_guard<std::mutex> l(st.lock);
  // DCMTK never made a connection of it.
  if (st.fd >= 0) {
    ::close(st.fd);
    st.fd = -1;
    st.bytes.clear();
  }
}

} // namespace plat::detail
