#include "receptor/commands/NServerSocket.h"

#include "receptor/commands/detail/LineBuffer.h"

#include <boost/asio/post.hpp>
#include <boost/asio/socket_base.hpp>

namespace asio = boost::asio;
using asio::ip::tcp;
using boost::system::error_code;

NServerSocket::NServerSocket(unsigned port, Handler h, const std::string &controlPeers,
                             RefusedHandler refused)
    : endpoint(tcp::v4(), static_cast<unsigned short>(port)), acceptor(io), fControlPeers(controlPeers),
      fRefused(std::move(refused)), handler(std::move(h)) {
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
  io.run();
}

void NServerSocket::StartAccept() {
  auto socket = std::make_shared<NClientSocket::Socket>(io);
  acceptor.async_accept(*socket, [this, socket](const error_code &error) { HandleAccept(error, socket); });
}

void NServerSocket::HandleAccept(const error_code &error, std::shared_ptr<NClientSocket::Socket> socket) {
  if (!error) {
    error_code ec;
    const tcp::endpoint peer = socket->remote_endpoint(ec);
    const std::string address = ec ? std::string() : peer.address().to_string();
    if (!ec && receptor_core::detail::PeerAllowed(fControlPeers, address)) {
      auto client = std::make_shared<NClientSocket>(socket);
      std::lock_guard<std::mutex> g(fLock);
      Reap();
      fConnections.push_back(std::make_unique<Connection>());
      Connection *c = fConnections.back().get();
      c->client = std::move(client);
      ++fServing;
      c->thread = std::thread([this, c] { Serve(c); });
    } else {
      socket->close(ec);
      if (fRefused) {
        try {
          fRefused(address);
        } catch (...) {
        }
      }
    }
  }
  std::lock_guard<std::mutex> g(fLock);
  if (!acceptor.is_open() || fStopping)
    return;
  if (fServing < MaxConnections)
    StartAccept();
  else
    fAcceptWaiting = true;
}

void NServerSocket::Serve(Connection *c) {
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
  std::lock_guard<std::mutex> g(fLock);
  c->done = true;
  --fServing;
  if (fAcceptWaiting && !fStopping) {
    fAcceptWaiting = false;
    asio::post(io, [this] { StartAccept(); });
  }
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
