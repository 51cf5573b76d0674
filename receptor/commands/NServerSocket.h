#pragma once
// NServerSocket: the command server. It listens on all IPv4 addresses of the
// given port and hands every accepted connection, as an NClientSocket, to one
// handler. Connections are served side by side, each on a thread of its own,
// at most MaxConnections at a time, so that a slow peer holds only its own
// connection. Further connections are parked, accepted but unread, and
// served in arrival order as slots free (a peer may have written its command
// and closed: it is still read); past MaxParked they wait in the listen
// backlog. An exchange that has moved less than the pace's bytes per second
// of the time it waited for its peer, once it has waited the pace's window,
// is ended, so that slow peers cannot hold every slot (the time the handler
// spends on its own work is not held against the peer). Only peers of the control-peer list (comma-separated
// numeric addresses) are handed over; any other connection is closed before
// anything is read from it. An error the handler raises ends that connection
// only.

#include "receptor/commands/NClientSocket.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// The least an exchange must move (received and sent) per second of waiting
// for its peer, once it has waited the window.
struct CommandPace {
  std::chrono::milliseconds window{60000};
  uint64_t bytesPerSecond = 64 * 1024;
};

class NServerSocket {
public:
  using Handler = std::function<void(std::shared_ptr<NClientSocket>)>;
  // Told the address of every peer that was turned away.
  using RefusedHandler = std::function<void(const std::string &address)>;

  static constexpr int MaxConnections = 8;
  static constexpr size_t MaxParked = 64;

  using Pace = CommandPace;

  // Raises boost::system::system_error when the port cannot be bound, or
  // is past 65535.
  NServerSocket(unsigned port, Handler handler, const std::string &controlPeers = "127.0.0.1,::1",
                RefusedHandler refused = nullptr, Pace pace = Pace());
  // Shuts the connections being served down, closes the parked ones and
  // waits for the handlers.
  ~NServerSocket();
  NServerSocket(const NServerSocket &) = delete;
  NServerSocket &operator=(const NServerSocket &) = delete;

  // The port listened on (the system's choice when 0 was asked for); 0 once retired.
  unsigned short Port() const;
  // The peers handed over from now on (a reload of the settings); the
  // connections taken before keep being served.
  void SetControlPeers(const std::string &controlPeers);
  // Takes what waits in the listen backlog, closes the port and goes on
  // serving every connection it took: a new server on another port takes
  // over without a command that reached this one being lost.
  void Retire();
  // Retired, and every connection it took served.
  bool Finished();

private:
  struct Connection {
    std::shared_ptr<NClientSocket> client; // until its handler has returned
    bool ended = false;                    // shut down for its pace
    std::thread thread;
    bool done = false;
  };

  void Run();
  void StartAccept();
  void HandleAccept(const boost::system::error_code &error, std::shared_ptr<NClientSocket::Socket> socket);
  // Serves an accepted connection of a control peer, or parks it; closes any other.
  void Take(std::shared_ptr<NClientSocket::Socket> socket);
  // Retire's work, on the server thread.
  void Drain();
  void Serve(Connection *connection);
  // Ends the exchanges that fall behind the pace, then schedules itself again.
  void CheckPace();
  // Joins the threads of connections that have ended; under fLock.
  void Reap();

  boost::asio::io_context io;
  boost::asio::ip::tcp::endpoint endpoint;
  boost::asio::ip::tcp::acceptor acceptor;
  boost::asio::steady_timer fPaceTimer;
  std::string fControlPeers;
  RefusedHandler fRefused;
  Pace fPace;
  Handler handler;
  std::mutex fLock;
  std::list<std::unique_ptr<Connection>> fConnections;
  std::deque<std::shared_ptr<NClientSocket::Socket>> fParked;
  int fServing = 0;
  bool fAcceptWaiting = false; // the next accept waits for a parked connection to be taken
  bool fStopping = false;
  bool fRetiring = false; // accepts no more; serves what it took
  std::thread serverThread;
};
