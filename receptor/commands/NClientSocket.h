#pragma once
// NClientSocket: one TCP connection of the command protocol. A reader thread
// pulls incoming bytes into a buffer of less than 1 MiB (it stops receiving
// while the buffer is full, so a fast peer is held back by TCP); the protocol
// takes them out as CR LF lines or byte runs. Sends are synchronous and
// report their error code; a send that makes no progress for SendTimeoutMs
// ends with a time-out and shuts the connection down. Always held by shared
// pointer.

#include "receptor/commands/detail/LineBuffer.h"

#include <boost/asio/ip/tcp.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

class NClientSocket {
public:
  using Socket = boost::asio::ip::tcp::socket;

  // A line longer than the reader allows: the exchange cannot go on.
  class LineTooLong : public std::runtime_error {
  public:
    explicit LineTooLong(size_t limit);
  };
  // The longest line ReadLine takes unless told otherwise (bytes, without CR LF).
  static constexpr size_t MaxLineLength = 16 * 1024;
  // How long an outgoing connect, and a send that makes no progress, may take.
  static inline int ConnectTimeoutMs = 10000;
  static inline int SendTimeoutMs = 20000;

  explicit NClientSocket(std::shared_ptr<Socket> socket);
  ~NClientSocket();
  NClientSocket(const NClientSocket &) = delete;
  NClientSocket &operator=(const NClientSocket &) = delete;

  // The next complete non-empty line without its CR LF, or "" when none
  // arrives within timeoutMs (counted from the call), the peer has closed
  // the connection, or it was shut down here. Raises LineTooLong when the
  // next line is longer than maxLength (its bytes stay buffered).
  std::string ReadLine(int timeoutMs, size_t maxLength = MaxLineLength);
  // Copy up to n buffered bytes; ReceiveBuf also removes them. Never wait.
  int PeekBuf(void *dest, int n);
  int ReceiveBuf(void *dest, int n);
  int ReadFromBuffer(void *dest, int n, bool consume);
  // Whether a byte is buffered, waiting up to timeoutMs for one to arrive
  // (less once the peer has closed and nothing is left).
  bool WaitForData(int timeoutMs);

  boost::system::error_code SendText(const std::string &text);
  boost::system::error_code SendBuf(const void *bytes, size_t size);

  // The peer's address ("127.0.0.1"); raises boost::system::system_error
  // when the socket has no peer.
  std::string RemoteHost() const;
  // Whether the socket is open (it need not be connected).
  bool Active() const;
  // Ends the connection from this side, from any thread: the reader stops,
  // and waits for lines or data return at once.
  void Shutdown();
  // The bytes received and sent so far.
  uint64_t BytesMoved() const { return fMoved; }
  // How long the exchange has waited for its peer so far: in reads with
  // nothing to take and in sends the peer did not take; the time the
  // handler spends on its own work (writing files, the job log) is not in it.
  std::chrono::steady_clock::duration PeerWait() const {
    return std::chrono::steady_clock::duration(fPeerWait.load());
  }

  // An outgoing connection to a numeric IPv4 or IPv6 address (names are not
  // resolved), given up after ConnectTimeoutMs. A failed connect, or a host
  // text that is no address, gives an open socket that is not connected:
  // its reads time out, its sends fail.
  static std::shared_ptr<Socket> CreateSocket(const std::string &host, uint16_t port);

private:
  void Run();

  std::atomic<bool> stop{false};
  std::shared_ptr<Socket> socket;
  std::thread reader;
  mutable std::mutex fLock;
  std::condition_variable fChanged; // bytes arrived or were taken, or the reader ended
  receptor_core::detail::LineBuffer buffer;
  bool fReaderEnded = false;
  bool fPeerClosed = false; // the reader ended at the peer's close or reset
  std::atomic<uint64_t> fMoved{0};
  std::atomic<std::chrono::steady_clock::rep> fPeerWait{0};
  // Adds the time since `from` to the peer's waiting time.
  void Waited(std::chrono::steady_clock::time_point from);
};
