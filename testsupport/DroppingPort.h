#pragma once
// A loopback port whose connection attempts go unanswered, as behind a
// firewall that drops them: its listen queue is full, so the system drops
// every further request and the caller's connect waits for its own limit.

#include "testsupport/FreePort.h"

#include <chrono>
#include <thread>

namespace velm_test {

class DroppingPort {
public:
  DroppingPort() {
    fListener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    ready = ::bind(fListener, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 && ::listen(fListener, 0) == 0;
    for (int &s : fFill) {
      s = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      (void)::connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  ~DroppingPort() {
    for (int s : fFill)
      ::close(s);
    ::close(fListener);
  }
  DroppingPort(const DroppingPort &) = delete;
  DroppingPort &operator=(const DroppingPort &) = delete;

  int port = FreePort();
  bool ready = false;

private:
  int fListener = -1;
  int fFill[3] = {-1, -1, -1};
};

} // namespace velm_test
