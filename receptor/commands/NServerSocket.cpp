#include "receptor/commands/NServerSocket.h"

#include "receptor/commands/detail/LineBuffer.h"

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
  io.stop();
  if (serverThread.joinable())
    serverThread.join();
  error_code ec;
  acceptor.close(ec);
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
      try {
        handler(std::make_shared<NClientSocket>(socket));
      } catch (...) {
        // The connection's handling ends; the server goes on.
      }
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
  if (acceptor.is_open())
    StartAccept();
}
