#pragma once
// NServerSocket: the command server. It listens on all IPv4 addresses of the
// given port and hands every accepted connection, as an NClientSocket, to one
// handler, on its own thread and strictly one connection at a time. Only
// peers of the control-peer list (comma-separated numeric addresses) are
// handed over; any other connection is closed before anything is read from
// it. An error the handler raises ends that connection only.

#include "receptor/commands/NClientSocket.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <functional>
#include <memory>
#include <string>
#include <thread>

class NServerSocket {
public:
  using Handler = std::function<void(std::shared_ptr<NClientSocket>)>;
  // Told the address of every peer that was turned away.
  using RefusedHandler = std::function<void(const std::string &address)>;

  // Raises boost::system::system_error when the port cannot be bound.
  NServerSocket(unsigned port, Handler handler, const std::string &controlPeers = "127.0.0.1,::1",
                RefusedHandler refused = nullptr);
  ~NServerSocket();
  NServerSocket(const NServerSocket &) = delete;
  NServerSocket &operator=(const NServerSocket &) = delete;

  // The port listened on (the system's choice when 0 was asked for).
  unsigned short Port() const;

private:
  void Run();
  void StartAccept();
  void HandleAccept(const boost::system::error_code &error, std::shared_ptr<NClientSocket::Socket> socket);

  boost::asio::io_context io;
  boost::asio::ip::tcp::endpoint endpoint;
  boost::asio::ip::tcp::acceptor acceptor;
  std::string fControlPeers;
  RefusedHandler fRefused;
  Handler handler;
  std::thread serverThread;
};
