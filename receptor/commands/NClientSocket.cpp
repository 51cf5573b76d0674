#include "receptor/commands/NClientSocket.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <poll.h>
#include <sys/socket.h>
#include <vector>

namespace asio = boost::asio;
using boost::system::error_code;

namespace {
const size_t kReceiveSize = 64 * 1024;
const size_t kBatchSize = 256 * 1024;
// Waits up to ms for the events on fd; false on a time-out.
bool Await(int fd, short events, int ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
            .count();
    pollfd p{fd, events, 0};
    const int r = ::poll(&p, 1, int(std::max<int64_t>(0, left)));
    if (r > 0)
      return true;
    if (r == 0 || errno != EINTR)
      return false;
  }
}

} // namespace

NClientSocket::LineTooLong::LineTooLong(size_t limit)
    : std::runtime_error("A line longer than " + std::to_string(limit) + " bytes was received.") {}

NClientSocket::NClientSocket(std::shared_ptr<Socket> s) : socket(std::move(s)) {
  // The exchanges answer each round of file bytes with a short count line:
  // held back until the peer's delayed acknowledgement, each would cost a
  // round its 40 ms.
  if (socket) {
    error_code ec;
    socket->set_option(asio::ip::tcp::no_delay(true), ec);
  }
  reader = std::thread([this] { Run(); });
}

NClientSocket::~NClientSocket() {
  Shutdown();
  if (reader.joinable())
    reader.join();
}

void NClientSocket::Shutdown() {
  stop = true;
  {
    std::lock_guard<std::mutex> g(fLock);
    if (socket) {
      error_code ec;
      socket->shutdown(Socket::shutdown_both, ec);
    }
    fChanged.notify_all();
  }
}

void NClientSocket::Run() {
  std::vector<char> area(kBatchSize);
  // The peer ended the connection (rather than it never having had one).
  bool closed = false;
  while (!stop && socket) {
    size_t room = 0;
    {
      std::unique_lock<std::mutex> g(fLock);
      fChanged.wait(g, [this] { return stop || buffer.HasRoom(); });
      room = receptor_core::detail::LineBuffer::Capacity - buffer.Size();
    }
    if (stop)
      break;
    // One receive waits for the peer; what has arrived besides is taken with
    // further receives that do not wait, so that the buffer's lock is taken
    // once per batch rather than once per receive. Only this thread adds to
    // the buffer, so the room known now is there when the batch goes in.
    error_code ec;
    size_t n = socket->receive(asio::buffer(area.data(), std::min(kReceiveSize, room)), 0, ec);
    if (ec || n == 0) {
      closed = !ec || ec == asio::error::eof || ec == asio::error::connection_reset;
      break;
    }
    bool ended = false;
    while (n < area.size() && n < room && !stop) {
      const ssize_t more = ::recv(socket->native_handle(), area.data() + n,
                                  std::min({kReceiveSize, room - n, area.size() - n}), MSG_DONTWAIT);
      if (more <= 0) {
        ended = more == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
        closed = more == 0 || errno == ECONNRESET;
        break;
      }
      n += size_t(more);
    }
    fMoved += n;
    {
      std::lock_guard<std::mutex> g(fLock);
      buffer.Append(area.data(), n);
      fChanged.notify_all();
    }
    if (ended)
      break;
  }
  std::lock_guard<std::mutex> g(fLock);
  fReaderEnded = true;
  fPeerClosed = closed;
  fChanged.notify_all();
}

std::string NClientSocket::ReadLine(int timeoutMs, size_t maxLength) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  std::unique_lock<std::mutex> g(fLock);
  for (bool last = false;;) {
    std::string line;
    switch (buffer.TakeLine(line, maxLength)) {
    case receptor_core::detail::LineBuffer::Take::Line:
      fChanged.notify_all(); // room for the reader again
      return line;
    case receptor_core::detail::LineBuffer::Take::TooLong:
      throw LineTooLong(maxLength);
    case receptor_core::detail::LineBuffer::Take::None:
      break;
    }
    // No line can be completed once the peer has closed.
    if (last || stop || fPeerClosed)
      return std::string();
    const auto from = std::chrono::steady_clock::now();
    last = fChanged.wait_until(g, deadline) == std::cv_status::timeout;
    Waited(from);
  }
}

void NClientSocket::Waited(std::chrono::steady_clock::time_point from) {
  fPeerWait += (std::chrono::steady_clock::now() - from).count();
}

int NClientSocket::ReadFromBuffer(void *dest, int n, bool consume) {
  if (!dest || n <= 0)
    return 0;
  std::lock_guard<std::mutex> g(fLock);
  const size_t count = buffer.Read(static_cast<char *>(dest), size_t(n), consume);
  if (consume && count > 0)
    fChanged.notify_all();
  return int(count);
}

bool NClientSocket::WaitForData(int timeoutMs) {
  std::unique_lock<std::mutex> g(fLock);
  const auto from = std::chrono::steady_clock::now();
  fChanged.wait_for(g, std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs),
                    [this] { return buffer.Size() > 0 || fReaderEnded || stop; });
  Waited(from);
  return buffer.Size() > 0;
}

int NClientSocket::PeekBuf(void *dest, int n) { return ReadFromBuffer(dest, n, false); }
int NClientSocket::ReceiveBuf(void *dest, int n) { return ReadFromBuffer(dest, n, true); }

error_code NClientSocket::SendText(const std::string &text) { return SendBuf(text.data(), text.size()); }

error_code NClientSocket::SendBuf(const void *bytes, size_t size) {
  if (!socket || !socket->is_open())
    return asio::error::bad_descriptor;
  // A peer that reads nothing fills its window: the send gives up once it
  // has made no progress for SendTimeoutMs and ends the connection, so that
  // no exchange hangs on it.
  const int fd = socket->native_handle();
  const char *p = static_cast<const char *>(bytes);
  while (size > 0) {
    const ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      fMoved += uint64_t(n);
      p += n;
      size -= size_t(n);
      continue;
    }
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (stop)
        return asio::error::operation_aborted;
      const auto from = std::chrono::steady_clock::now();
      const bool taken = Await(fd, POLLOUT, SendTimeoutMs);
      Waited(from);
      if (!taken) {
        Shutdown();
        return asio::error::timed_out;
      }
      continue;
    }
    return error_code(n < 0 ? errno : EPIPE, boost::system::system_category());
  }
  return error_code();
}

std::string NClientSocket::RemoteHost() const {
  if (!socket)
    throw boost::system::system_error(asio::error::bad_descriptor);
  const asio::ip::address a = socket->remote_endpoint().address();
  if (a.is_v6() && a.to_v6().is_v4_mapped())
    return asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6()).to_string();
  return a.to_string();
}

bool NClientSocket::Active() const { return socket && socket->is_open(); }

std::shared_ptr<NClientSocket::Socket> NClientSocket::CreateSocket(const std::string &host, uint16_t port) {
  // Outgoing sockets are used synchronously only: their context never runs.
  static asio::io_context context;
  error_code ec;
  const asio::ip::address address = asio::ip::make_address(host, ec);
  auto s = std::make_shared<Socket>(context);
  if (ec) {
    // No address, no connection: the unspecified address would reach this machine.
    s->open(asio::ip::tcp::v4(), ec);
    return s;
  }
  const asio::ip::tcp::endpoint endpoint(address, port);
  s->open(endpoint.protocol(), ec);
  if (ec)
    return s;
  // A destination that drops connection attempts silently would hold the
  // caller for the system's whole retry time (about two minutes).
  // (asio's own connect waits for as long as the system does, also on a
  // socket in non-blocking mode.)
  s->non_blocking(true, ec);
  bool connected = !ec && ::connect(s->native_handle(), endpoint.data(), endpoint.size()) == 0;
  if (!ec && !connected && errno == EINPROGRESS) {
    int error = 0;
    socklen_t length = sizeof error;
    connected = Await(s->native_handle(), POLLOUT, ConnectTimeoutMs) &&
                ::getsockopt(s->native_handle(), SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
  }
  if (!connected) {
    // Open and not connected, as after a refused connect.
    s->close(ec);
    s->open(endpoint.protocol(), ec);
    return s;
  }
  s->non_blocking(false, ec);
  return s;
}
