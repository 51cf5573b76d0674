#pragma once
// NServerSocket: the command server. It listens on all IPv4 addresses of the
// given port and hands every accepted connection, as an NClientSocket, to one
// handler. Connections are served side by side, each on a thread of its own,
// at most MaxConnections at a time (further ones wait in the listen backlog
// until one ends), so that a slow peer holds only its own connection. Only
// peers of the control-peer list (comma-separated numeric addresses) are
// handed over; any other connection is closed before anything is read from
// it. An error the handler raises ends that connection only.

#include "receptor/commands/NClientSocket.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class NServerSocket {
public:
  using Handler = std::function<void(std::shared_ptr<NClientSocket>)>;
  // Told the address of every peer that was turned away.
  using RefusedHandler = std::function<void(const std::string &address)>;

  static constexpr int MaxConnections = 8;

  // Raises boost::system::system_error when the port cannot be bound.
  NServerSocket(unsigned port, Handler handler, const std::string &controlPeers = "127.0.0.1,::1",
                RefusedHandler refused = nullptr);
  // Shuts the connections being served down and waits for their handlers.
  ~NServerSocket();
  NServerSocket(const NServerSocket &) = delete;
  NServerSocket &operator=(const NServerSocket &) = delete;

  // The port listened on (the system's choice when 0 was asked for).
  unsigned short Port() const;

private:
  struct Connection {
    std::shared_ptr<NClientSocket> client; // until its handler has returned
    std::thread thread;
    bool done = false;
  };

  void Run();
  void StartAccept();
  void HandleAccept(const boost::system::error_code &error, std::shared_ptr<NClientSocket::Socket> socket);
  void Serve(Connection *connection);
  // Joins the threads of connections that have ended; under fLock.
  void Reap();

  boost::asio::io_context io;
  boost::asio::ip::tcp::endpoint endpoint;
  boost::asio::ip::tcp::acceptor acceptor;
  std::string fControlPeers;
  RefusedHandler fRefused;
  Handler handler;
  std::mutex fLock;
  std::list<std::unique_ptr<Connection>> fConnections;
  int fServing = 0;
  bool fAcceptWaiting = false; // the next accept waits for a connection to end
  bool fStopping = false;
  std::thread serverThread;
};
