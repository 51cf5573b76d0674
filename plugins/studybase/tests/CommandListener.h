#pragma once
// Stand-ins for the receiving service's command port in the tests, on a free
// loopback port: a server on its own thread that notes every connection's
// bytes up to its "EOT" line and answers "OK", and a one-shot listener read
// on the test's own thread.

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace studybase_test {

// A listening socket on 127.0.0.1 and its port.
inline int ListenOnLoopback(int &port, int backlog) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
  port = ntohs(a.sin_port);
  ::listen(fd, backlog);
  return fd;
}

class CommandServer {
public:
  CommandServer() {
    fListen = ListenOnLoopback(fPort, 8);
    fThread = std::thread([this] { Serve(); });
  }
  ~CommandServer() {
    fStop = true;
    fThread.join();
    ::close(fListen);
  }
  CommandServer(const CommandServer &) = delete;
  CommandServer &operator=(const CommandServer &) = delete;

  int Port() const { return fPort; }
  // What arrived, once at least `wanted` commands did (or 3 s passed): the
  // client does not wait for the server to note them.
  std::vector<std::string> Received(size_t wanted = 0) {
    for (int i = 0; i < 300; ++i) {
      {
        std::lock_guard<std::mutex> l(fMutex);
        if (fReceived.size() >= wanted)
          return fReceived;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::lock_guard<std::mutex> l(fMutex);
    return fReceived;
  }
  // Runs on the server's thread with each command's first line.
  std::function<void(const std::string &)> onCommand;

private:
  void Serve() {
    while (!fStop) {
      pollfd p{fListen, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0)
        continue;
      const int c = ::accept4(fListen, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0)
        continue;
      std::string bytes;
      char buf[256];
      while (bytes.find("EOT\r\n") == std::string::npos) {
        pollfd q{c, POLLIN, 0};
        if (::poll(&q, 1, 5000) <= 0)
          break;
        const ssize_t n = ::read(c, buf, sizeof buf);
        if (n <= 0)
          break;
        bytes.append(buf, size_t(n));
      }
      if (onCommand)
        onCommand(bytes.substr(0, bytes.find("\r\n")));
      {
        std::lock_guard<std::mutex> l(fMutex);
        fReceived.push_back(bytes);
      }
      ::send(c, "OK\r\nEOT\r\n", 9, MSG_NOSIGNAL);
      ::close(c);
    }
  }
  int fListen = -1;
  int fPort = 0;
  std::atomic<bool> fStop{false};
  std::thread fThread;
  std::mutex fMutex;
  std::vector<std::string> fReceived;
};

class OneShotListener {
public:
  OneShotListener() { fd = ListenOnLoopback(port, 4); }
  ~OneShotListener() { ::close(fd); }
  OneShotListener(const OneShotListener &) = delete;
  OneShotListener &operator=(const OneShotListener &) = delete;

  // Everything one connection sent until it closed; "" when none came within
  // `waitMs` (negative: wait as long as it takes).
  std::string Take(int waitMs = -1) const {
    if (waitMs >= 0) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, waitMs) <= 0)
        return "";
    }
    const int c = ::accept(fd, nullptr, nullptr);
    std::string got;
    char buf[64];
    ssize_t n;
    while ((n = ::read(c, buf, sizeof buf)) > 0)
      got.append(buf, size_t(n));
    ::close(c);
    return got;
  }
  int fd = -1;
  int port = 0;
};

} // namespace studybase_test
