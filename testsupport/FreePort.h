#pragma once
// A port for a server a test starts. A port the kernel hands out for a bind
// to port 0 comes from the ephemeral range, which every outgoing connection
// on the machine draws from too, so it may be taken again before the server
// binds it. These come from below that range, and a lock held on a file for
// the life of the test program keeps test programs running side by side from
// choosing the same one.

#include <arpa/inet.h>
#include <fcntl.h>
#include <mutex>
#include <netinet/in.h>
#include <random>
#include <string>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velm_test {

inline bool CanBindLoopback(int port) {
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0)
    return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  a.sin_port = htons(uint16_t(port));
  const bool ok = ::bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
  ::close(s);
  return ok;
}

inline int FreePort() {
  static std::mutex lock;
  static std::mt19937 random(std::random_device{}());
  const std::lock_guard<std::mutex> hold(lock);
  const std::string folder = "/tmp/velm-test-ports";
  if (::mkdir(folder.c_str(), 01777) == 0)
    ::chmod(folder.c_str(), 01777);
  std::uniform_int_distribution<int> pick(20000, 32000);
  for (int i = 0; i < 2000; ++i) {
    const int port = pick(random);
    const int fd =
        ::open((folder + "/" + std::to_string(port)).c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
      continue;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !CanBindLoopback(port)) {
      ::close(fd);
      continue;
    }
    return port; // the descriptor stays open: the claim ends with the program
  }
  return 0;
}

// Whether something accepts connections on the loopback port.
inline bool LoopbackAccepts(int port) {
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0)
    return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = ::connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
  ::close(s);
  return ok;
}

} // namespace velm_test
