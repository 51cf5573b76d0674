/*
 * Gives a fuzz process its own scratch folder and loopback socket calls that carry on after a
 * signal. The first call of Scratch makes the folder and changes the environment, so it must come
 * before product code looks up its folders; WriteInput goes through it. The folder is removed when
 * the process exits normally.
 */
#include "fuzz/FuzzSupport.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fuzzsupport {

namespace {
std::string MakeScratch() {
  // every run writes its input and the listings there: memory when it can be
  struct stat shm;
  const char *base = std::getenv("TMPDIR");
  if (stat("/dev/shm", &shm) == 0 && S_ISDIR(shm.st_mode) && access("/dev/shm", W_OK) == 0)
    base = "/dev/shm";
  // TMPDIR is copied into this path before it is replaced below. mkdtemp fills in the X characters
  // in place, so tmpl then holds the real name.
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/velm-fuzz-XXXXXX";
  std::string dir = mkdtemp(tmpl.data()) ? tmpl : "/tmp";
  dir += "/";
  for (const char *sub : {"common", "config", "tmp", "docs"})
    mkdir((dir + sub).c_str(), 0700);
  // never the user's own folders
  setenv("VELM_COMMON_DIR", (dir + "common").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (dir + "config").c_str(), 1);
  setenv("TMPDIR", (dir + "tmp").c_str(), 1);
  setenv("XDG_DOCUMENTS_DIR", (dir + "docs").c_str(), 1);
  return dir;
}

// The scratch folder goes with the process.
struct Sweeper {
  std::string dir;
  ~Sweeper() {
    std::error_code ec;
    // When mkdtemp fails the folder is the shared /tmp/, which must not be deleted.
    if (!dir.empty() && dir != "/tmp/")
      std::filesystem::remove_all(dir, ec);
  }
};
} // namespace

const std::string &Scratch() {
  static const std::string dir = MakeScratch();
  static const Sweeper sweeper{dir};
  return dir;
}

std::string WriteInput(const char *name, const uint8_t *data, size_t size) {
  const std::string path = Scratch() + name;
  if (std::FILE *f = std::fopen(path.c_str(), "wb")) {
    if (size)
      std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  return path;
}

void ResetOnClose(int socket) {
  const linger now{1, 0};
  setsockopt(socket, SOL_SOCKET, SO_LINGER, &now, sizeof now);
}

bool Connect(int socket, const sockaddr_in &to) {
  if (::connect(socket, reinterpret_cast<const sockaddr *>(&to), sizeof to) == 0)
    return true;
  // An interrupted connect goes on in the kernel, so poll waits for it and SO_ERROR gives the
  // outcome; a writable socket alone does not mean a connected one.
  if (errno != EINTR)
    return false;
  pollfd p{socket, POLLOUT, 0};
  int ready;
  while ((ready = ::poll(&p, 1, 5000)) < 0 && errno == EINTR) {
  }
  int error = 0;
  socklen_t length = sizeof error;
  if (ready != 1 || getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
    errno = error ? error : ETIMEDOUT;
    return false;
  }
  return true;
}

int Accept(int listener) {
  int s;
  while ((s = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC)) < 0 && errno == EINTR) {
  }
  return s;
}

bool SendAll(int socket, const uint8_t *data, size_t size, int flags) {
  for (size_t sent = 0; sent < size;) {
    // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE that would end the
    // process.
    const ssize_t n = ::send(socket, data + sent, size - sent, flags | MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    sent += size_t(n);
  }
  return true;
}

} // namespace fuzzsupport
