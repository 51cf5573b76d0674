#include "receptor/commands/NServerSocket.h"

#include "receptor/commands/detail/LineBuffer.h"

#include <boost/asio/post.hpp>
#include <boost/asio/socket_base.hpp>
#include <boost/system/system_error.hpp>

#include <algorithm>
#include <cerrno>
#include <future>
#include <string>

namespace asio = boost::asio;
using asio::ip::tcp;
using boost::system::error_code;

namespace {

// A number past the last port would be wrapped onto another one.
unsigned short PortNumber(unsigned port) {
  if (port > 65535)
    throw boost::system::system_error(
        boost::system::errc::make_error_code(boost::system::errc::invalid_argument),
        "port " + std::to_string(port));
  return static_cast<unsigned short>(port);
}

} // namespace

NServerSocket::NServerSocket(unsigned port, Handler h, const std::string &controlPeers,
                             RefusedHandler refused, Pace pace)
    : endpoint(tcp::v4(), PortNumber(port)), acceptor(io), fPaceTimer(io), fControlPeers(controlPeers),
      fRefused(std::move(refused)), fPace(pace), handler(std::move(h)) {
  acceptor.open(endpoint.protocol());
  acceptor.set_option(asio::socket_base::reuse_address(true));
  acceptor.bind(endpoint);
  acceptor.listen();
  serverThread = std::thread([this] { Run(); });
}

NServerSocket::~NServerSocket() {
  {
    std::lock_guard<std::mutex> g(fLock);
    fStopping = true;
  }
  io.stop();
  if (serverThread.joinable())
    serverThread.join();
  error_code ec;
  acceptor.close(ec);
  std::list<std::unique_ptr<Connection>> connections;
  {
    std::lock_guard<std::mutex> g(fLock);
    for (const auto &c : fConnections)
      if (c->client)
        c->client->Shutdown();
    connections.swap(fConnections);
    fParked.clear();
  }
  for (const auto &c : connections)
    if (c->thread.joinable())
      c->thread.join();
}

unsigned short NServerSocket::Port() const {
  error_code ec;
  const tcp::endpoint local = acceptor.local_endpoint(ec);
  return ec ? 0 : local.port();
}

void NServerSocket::Run() {
  StartAccept();
  // The pace's timer is always pending: the context runs until it is stopped,
  // whatever the accepts wait for.
  CheckPace();
  io.run();
}

void NServerSocket::StartAccept() {
  auto socket = std::make_shared<NClientSocket::Socket>(io);
  acceptor.async_accept(*socket, [this, socket](const error_code &error) { HandleAccept(error, socket); });
}

void NServerSocket::Take(std::shared_ptr<NClientSocket::Socket> socket) {
  error_code ec;
  const tcp::endpoint peer = socket->remote_endpoint(ec);
  const std::string address = ec ? std::string() : peer.address().to_string();
  std::unique_lock<std::mutex> g(fLock);
  if (!ec && receptor_core::detail::PeerAllowed(fControlPeers, address)) {
    Reap();
    if (fServing < MaxConnections) {
      fConnections.push_back(std::make_unique<Connection>());
      Connection *c = fConnections.back().get();
      c->client = std::make_shared<NClientSocket>(socket);
      ++fServing;
      c->thread = std::thread([this, c] { Serve(c); });
    } else {
      // Unread until its turn: a peer that wrote its command and closed
      // is still heard.
      fParked.push_back(std::move(socket));
    }
    return;
  }
  g.unlock();
  socket->close(ec);
  if (fRefused) {
    try {
      fRefused(address);
    } catch (...) {
    }
  }
}

void NServerSocket::HandleAccept(const error_code &error, std::shared_ptr<NClientSocket::Socket> socket) {
  if (!error)
    Take(std::move(socket));
  std::lock_guard<std::mutex> g(fLock);
  if (!acceptor.is_open() || fStopping || fRetiring)
    return;
  if (fParked.size() < MaxParked)
    StartAccept();
  else
    fAcceptWaiting = true;
}

void NServerSocket::SetControlPeers(const std::string &controlPeers) {
  std::lock_guard<std::mutex> g(fLock);
  fControlPeers = controlPeers;
}

void NServerSocket::Retire() {
  auto drained = std::make_shared<std::promise<void>>();
  asio::post(io, [this, drained] {
    Drain();
    drained->set_value();
  });
  drained->get_future().wait();
}

void NServerSocket::Drain() {
  {
    std::lock_guard<std::mutex> g(fLock);
    fRetiring = true;
  }
  error_code ec;
  // The accept in waiting ends (it completes as cancelled); the backlog is
  // taken here, all of it, parked past the usual bound: the port closes next.
  acceptor.cancel(ec);
  acceptor.non_blocking(true, ec);
  // A connection that went before it was taken fails its accept alone; left
  // to itself, the accept would wait, without end, for the next one.
  acceptor.set_option(asio::socket_base::enable_connection_aborted(true), ec);
  for (;;) {
    auto socket = std::make_shared<NClientSocket::Socket>(io);
    acceptor.accept(*socket, ec);
    if (ec == asio::error::connection_aborted || ec.value() == EPROTO)
      continue;
    if (ec)
      break; // the backlog is empty (would block), or no descriptor is left
    Take(std::move(socket));
  }
  acceptor.close(ec);
}

bool NServerSocket::Finished() {
  std::lock_guard<std::mutex> g(fLock);
  return fRetiring && fServing == 0 && fParked.empty();
}

void NServerSocket::Serve(Connection *c) {
  for (;;) {
    std::shared_ptr<NClientSocket> client;
    {
      std::lock_guard<std::mutex> g(fLock);
      client = c->client;
    }
    try {
      handler(client);
    } catch (...) {
      // The connection's handling ends; the server goes on.
    }
    {
      std::lock_guard<std::mutex> g(fLock);
      c->client.reset();
    }
    client.reset(); // the last share: the connection closes
    // The slot goes to the longest parked connection, if any.
    std::lock_guard<std::mutex> g(fLock);
    if (!fStopping && !fParked.empty()) {
      c->client = std::make_shared<NClientSocket>(fParked.front());
      fParked.pop_front();
      c->ended = false;
    }
    if (fAcceptWaiting && !fStopping && !fRetiring && fParked.size() < MaxParked) {
      fAcceptWaiting = false;
      asio::post(io, [this] { StartAccept(); });
    }
    if (!c->client) {
      c->done = true;
      --fServing;
      return;
    }
  }
}

void NServerSocket::CheckPace() {
  using namespace std::chrono;
  {
    std::lock_guard<std::mutex> g(fLock);
    for (const auto &c : fConnections) {
      if (!c->client || c->ended)
        continue;
      const auto waited = c->client->PeerWait();
      if (waited < fPace.window)
        continue;
      const double seconds = duration<double>(waited).count();
      if (double(c->client->BytesMoved()) < double(fPace.bytesPerSecond) * seconds) {
        c->ended = true;
        c->client->Shutdown();
      }
    }
  }
  fPaceTimer.expires_after(std::clamp<milliseconds>(fPace.window / 8, milliseconds(50), milliseconds(1000)));
  fPaceTimer.async_wait([this](const error_code &error) {
    if (!error)
      CheckPace();
  });
}

void NServerSocket::Reap() {
  for (auto it = fConnections.begin(); it != fConnections.end();) {
    if ((*it)->done) {
      (*it)->thread.join();
      it = fConnections.erase(it);
    } else {
      ++it;
    }
  }
}
