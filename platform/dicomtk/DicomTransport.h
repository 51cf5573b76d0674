#pragma once
// The sockets under DicomNetwork.cpp (not for other layers): every
// connection DCMTK makes or takes gets send and receive time-outs, an
// acceptor's callers wait in a gate, side by side, until their whole
// association request is in, so that a caller that sends nothing, or a byte
// now and then, holds up nobody but itself, and an accepted association
// moves its messages no slower than a floor.

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmnet/assoc.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

namespace plat::detail {

// A blocked send or receive on any connection gives up after this long.
constexpr int SocketTimeoutSeconds = 10;
// A caller has this long from its connection to the last byte of its
// association request, and at most this many unfinished requests per
// address (further connections are closed at once): more than the five
// associations one scanner may open at once, which a loaded listener may
// accept before it has read any of their requests.
constexpr int RequestTimeoutSeconds = 3;
constexpr int MaxUnfinishedPerAddress = 8;
// Unfinished requests of all callers together. With all of them taken, a
// caller from an address that holds fewer than another takes the place of
// that address's oldest unfinished one.
constexpr int MaxUnfinished = 64;
// An association request is never larger than this.
constexpr unsigned long MaxRequestBytes = 1ul << 20;

// Inside a message on an association this process accepted, from its first
// byte to its last fragment, the peer moves at least FloorBytes of PDV values
// in every FloorSeconds (far below any real link), or the read fails: a peer
// that trickles its message holds an association place no longer than that.
// The time between messages does not count. Only the values of PDV items are
// counted (a PDU of empty items, or any other framing, moves nothing), those
// of a command up to CommandCreditBytes, so that a command that never ends
// cannot hold a place either. One full PDU of the announced maximum length
// (16,384 bytes, 16,378 of them value) meets the floor.
constexpr int FloorSeconds = 10;
constexpr size_t FloorBytes = 16000;
constexpr size_t CommandCreditBytes = 64 * 1024;

// Where the peer of an accepted association stands, for other threads to
// see without waiting for the one in a call on the association.
class Progress {
public:
  // PDV values moved inside messages, as the floor counts them.
  std::atomic<uint64_t> valueBytes{0};
  // A message has begun and is not yet whole.
  std::atomic<bool> insideMessage{false};
  // Its data set waits for room in the receive budget.
  std::atomic<bool> waitingForRoom{false};
  // Shuts the connection down, if it is still open: a read or a send on it,
  // under way or to come, fails at once.
  void ShutDown();

private:
  friend class Connection;
  std::mutex fLock;
  int fSocket = -1; // -1 once the connection closes it
};
// The progress of an association this process accepted (null for others);
// call while no other thread works on the association.
std::shared_ptr<Progress> ProgressOf(T_ASC_Association *a);

// Held while a message is read: the floor counts from the first byte read
// after it is made, until it goes.
class MessageFloor {
public:
  explicit MessageFloor(T_ASC_Association *a);
  ~MessageFloor();
  MessageFloor(const MessageFloor &) = delete;
  MessageFloor &operator=(const MessageFloor &) = delete;
  // The floor was not met, in this message or an earlier one: the
  // association cannot go on.
  bool Broken() const { return fBroken; }

private:
  T_ASC_Association *fAssociation;
  bool fBroken = false;
};

// The process's socket time-outs, set before its first connection.
void SetSocketTimeouts();
// The transport layer of the gate and the time-outs for a network.
void UseTransport(T_ASC_Network *net);

// Held from the wait for a request to the end of its handover, and while an
// acceptor is made or closed: DCMTK takes
// the connection through its process-wide handle (dcmExternalSocketHandle),
// which no other wait may see meanwhile. No acceptor of DCMTK but these
// waits may run in the process.
std::unique_lock<std::mutex> HoldGate();

// Closes an acceptor for good, with the callers its gate holds, and drops
// its network; call holding the gate.
void CloseAcceptor(T_ASC_Network *&net);

enum class Arrival {
  Request, // a request is whole: the next ASC_receiveAssociation takes it
  None,    // the time passed without one
  Dropped, // a caller was closed: silent too long, gone, or not asking for an association
  Failed,  // the listen socket failed: the acceptor is of no more use
};
// Waits up to timeoutSeconds (below 0: without end), holding the gate, for
// a caller whose request has arrived whole. A connection the caller of the
// network layer handed over (dcmExternalSocketHandle) is taken as it stands.
Arrival AwaitRequest(T_ASC_Network *net, int timeoutSeconds);
// After the ASC_receiveAssociation that followed a Request.
void EndHandover();

} // namespace plat::detail
